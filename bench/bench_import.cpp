// The statement import against the bare posting, and the preview against the bare read.
//
// Import: a 100,000-row generic CSV imported (read, planned, written in one transaction, committed)
// into a copy of a 100,000-movement demo ledger, against 100,000 AddInOut of the same rows in one
// transaction on another copy. The rows are dated after the ledger's last day, some a day, so both
// sides post at the end of the chain. The sides alternate (which goes first changes each round);
// each round reports the ratio, the counters give the median with min and max.
//
// Preview: reading and parsing the file against reading, parsing, planning it on the ledger and
// showing it in the dialog's table.
#include "BenchSupport.h"
#include "Database.h"
#include "DemoLedger.h"
#include "IOTableOper.h"
#include "ImportDlg_BK.h"
#include "ImportRules.h"
#include "ImportTables.h"
#include "MoneyText.h"
#include "StatementImport.h"
#include "StatementReaders.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
// Account and currency of every row on both sides: Target hands them to the plan, BareSide passes
// them straight to AddInOut.
constexpr std::int32_t kBank = 1, kCurr = 1;
constexpr int kRows = 100000;
constexpr int kRowsPerDay = 50;

// Answers every request for an opening balance with false and leaves both reference arguments
// untouched, so a timed import runs without a dialog.
struct NoOpening : IOpeningAsker {
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t&, std::int32_t&) override { return false; }
};

// The input shared by both benchmarks. After the constructor nothing here writes to base: the
// import benchmark works on fresh copies and the preview opens it read-only, so every round starts
// from the same ledger.
struct Fixture {
    QTemporaryDir dir;
    QString base, csv;
    bill::CsvMapping mapping;
    std::int32_t expenseSub = -1, incomeSub = -1;

    Fixture()
    {
        base = dir.filePath("base.pvd");
        const DemoSummary sum = MakeDemoLedger(base, kRows);
        // The zero-based column numbers must match the order of the header and fields written to
        // the CSV below.
        mapping.sName = QStringLiteral("基准银行");
        mapping.nDateColumn = 0;
        mapping.nAmountColumn = 1;
        mapping.nDescriptionColumn = 2;
        mapping.nCounterpartyColumn = 3;
        mapping.nTransactionNoColumn = 4;
        {
            // The mapping goes into base so that every copy carries it. The block ends the
            // connection before Copy duplicates the file.
            Connection conn(base);
            bill::WriteMapping(conn, mapping);
            const std::vector<bill::SubSortInfo> subs = bill::ReadSubSorts(conn);
            expenseSub = bill::FirstSubSort(subs, false);
            incomeSub = bill::FirstSubSort(subs, true);
        }
        csv = dir.filePath("statement.csv");
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        out << "日期,金额,说明,交易对方,流水号\n";
        // Starting the day after the ledger's last movement keeps every new row behind the
        // existing chain; 100,000 rows at 50 a day cover 2,000 days.
        const QDate first = DateIntToDate(sum.lastDate).addDays(1);
        for (int i = 0; i < kRows; ++i) {
            const QDate d = first.addDays(i / kRowsPerDay);
            // Every seventh row is income, the rest are expenses, and none is zero. For i = 7 this
            // gives 150007, written as 1500.07; for i = 1 it gives -1037, written as -10.37. The
            // largest product, 99999 * 37, still fits an int.
            const int cents = (i % 7 == 0) ? 150000 + i % 1000 : -(1000 + (i * 37) % 20000);
            out << d.toString(QStringLiteral("yyyy-MM-dd")) << ','
                << QString::number(cents / 100.0, 'f', 2) << ','
                << QStringLiteral("商品%1").arg(i % 500) << ','
                << QStringLiteral("商户%1").arg(i % 300) << ','
                << QStringLiteral("T%1").arg(i, 8, 10, QLatin1Char('0')) << '\n';
        }
    }

    QString Copy(const QString& name) const
    {
        const QString path = dir.filePath(name);
        // QFile::copy does not overwrite an existing file. Without the removal a later round would
        // run on the ledger that the round before had already posted to.
        QFile::remove(path);
        QFile::copy(base, path);
        return path;
    }

    bill::ImportTarget Target() const
    {
        bill::ImportTarget t;
        t.nAccountID = kBank;
        t.nCurrID = kCurr;
        t.nExpenseSubSortID = expenseSub;
        t.nIncomeSubSortID = incomeSub;
        t.sSource = bill::SourceName(bill::BillFormat::Csv, mapping.sName);
        return t;
    }
};

// Built on the first call and then shared. Both benchmarks call it ahead of their loops, so making
// the ledger and the CSV is not part of any round.
Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

struct Ratios {
    std::vector<double> values;
    void Report(benchmark::State& state, const char* name) const
    {
        // Sorts a copy, so the values keep their round order. The median is the element at size /
        // 2: v[4] of nine rounds, the upper of the two middle ones for an even count.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.empty())
            return;
        state.counters[std::string(name) + "_median"] = v[v.size() / 2];
        state.counters[std::string(name) + "_min"] = v.front();
        state.counters[std::string(name) + "_max"] = v.back();
    }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The whole import as pvledger does it: the file read, the plan, the write, the commit.
Clock::duration ImportSide(const Fixture& f, benchmark::State& state)
{
    const QString path = f.Copy("import.pvd");
    ConnectionPtr conn = std::make_shared<Connection>(path);
    RecordsetPtr rs = std::make_shared<Recordset>();
    IOTableOper oper(conn, rs);
    NoOpening no;
    oper.SetOpeningAsker(&no);
    // The ledger copy, the connection and the operator are ready before the clock starts, as in
    // BareSide, so neither side is charged for them.
    const auto t0 = Clock::now();
    bill::ReadResult read = bill::ReadStatementFile(f.csv, bill::BillFormat::Csv, f.mapping, {},
                                                    bill::ReadLimits{});
    if (!read.ok) {
        state.SkipWithError(read.sError.toStdString().c_str());
        return {};
    }
    const bill::ImportPlan plan = bill::BuildPlan(*conn, f.csv, std::move(read.rows), f.Target(), bill::ReadRules(*conn),
                                                  bill::ReadSubSorts(*conn));
    Transaction tx(*conn);
    const bill::ImportOutcome out = bill::WriteImport(oper, plan);
    // A partial import would set less work against the full bare posting, so anything but all
    // kRows rows ends the run with an error.
    if (!out.ok || out.nImported != kRows) {
        state.SkipWithError(out.message.toStdString().c_str());
        return {};
    }
    tx.Commit();
    return Clock::now() - t0;
}

// The same rows posted bare: AddInOut each, one transaction.
Clock::duration BareSide(const Fixture& f, const std::vector<bill::StatementRow>& rows)
{
    const QString path = f.Copy("bare.pvd");
    ConnectionPtr conn = std::make_shared<Connection>(path);
    RecordsetPtr rs = std::make_shared<Recordset>();
    IOTableOper oper(conn, rs);
    const auto t0 = Clock::now();
    Transaction tx(*conn);
    // The rows arrive already parsed, so only posting and commit are timed. The sign picks the
    // same sub-sort that Target gives the import for income or expense.
    for (const bill::StatementRow& r : rows)
        oper.AddInOut(kBank, kCurr, std::int32_t(r.nAmount), DateToDateInt(r.when.date()),
                      r.nAmount >= 0 ? f.incomeSub : f.expenseSub, bill::RemarkOf(r), 1);
    tx.Commit();
    return Clock::now() - t0;
}

void BM_ImportAgainstAddInOut(benchmark::State& state)
{
    const Fixture& f = TheFixture();
    bill::ReadResult read = bill::ReadStatementFile(f.csv, bill::BillFormat::Csv, f.mapping);
    if (!read.ok || int(read.rows.size()) != kRows) {
        state.SkipWithError(read.sError.isEmpty() ? "rows missing" : read.sError.toStdString().c_str());
        return;
    }
    std::vector<bill::StatementRow> rows = std::move(read.rows);
    // Date order lets each bare post land at the end of the chain; the stable sort keeps rows with
    // equal times in file order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.when < b.when; });
    Ratios ratio;
    Clock::duration tImport{}, tBare{};
    int round = 0;
    for (auto _ : state) {
        Clock::duration imp{}, bare{};
        if (round++ % 2 == 0) {
            imp = ImportSide(f, state);
            bare = BareSide(f, rows);
        } else {
            bare = BareSide(f, rows);
            imp = ImportSide(f, state);
        }
        // Import over bare, so 1.0 means equal cost. Dividing within a round lets a slow spell of
        // the machine weigh on both sides.
        ratio.values.push_back(Seconds(imp) / Seconds(bare));
        tImport += imp;
        tBare += bare;
    }
    // The times in seconds are means over the rounds, while the ratio is a median, so their
    // quotient need not equal import_ratio_median.
    const double n = double(state.iterations());
    state.counters["import_s"] = Seconds(tImport) / n;
    state.counters["addinout_s"] = Seconds(tBare) / n;
    ratio.Report(state, "import_ratio");
}
// The benchmark's own real time covers both sides and the file copies; the counters hold the
// separate figures. The odd count gives a true middle round.
BENCHMARK(BM_ImportAgainstAddInOut)->Iterations(9)->UseRealTime()->Unit(benchmark::kSecond);

void BM_PreviewAgainstRead(benchmark::State& state)
{
    const Fixture& f = TheFixture();
    ConnectionPtr conn = std::make_shared<Connection>(f.base, Connection::OpenMode::ReadOnly);
    Ratios ratio;
    Clock::duration tRead{}, tPreview{};
    int round = 0;
    for (auto _ : state) {
        auto readOnly = [&] {
            const auto t0 = Clock::now();
            const bill::ReadResult r = bill::ReadStatementFile(f.csv, bill::BillFormat::Csv, f.mapping);
            benchmark::DoNotOptimize(r.rows.data());
            return Clock::now() - t0;
        };
        // Repeats the whole read, so whatever the ratio shows above 1 is the cost of planning and
        // showing.
        auto preview = [&] {
            const auto t0 = Clock::now();
            bill::ReadResult r = bill::ReadStatementFile(f.csv, bill::BillFormat::Csv, f.mapping);
            const std::vector<bill::SubSortInfo> subs = bill::ReadSubSorts(*conn);
            // Declared before the view, so the view is destroyed first and never outlives its
            // model.
            ImportPreviewModel model;
            model.SetPlan(bill::BuildPlan(*conn, f.csv, std::move(r.rows), f.Target(), bill::ReadRules(*conn), subs), subs);
            QTableView view;
            view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            view.resize(900, 500);
            view.setModel(&model);
            view.show();
            QApplication::processEvents();
            // Grabbing renders the table, so painting is counted. The elapsed time is taken before
            // the view and the model are destroyed, which leaves their teardown out.
            benchmark::DoNotOptimize(view.grab());
            return Clock::now() - t0;
        };
        Clock::duration a{}, b{};
        if (round++ % 2 == 0) {
            a = readOnly();
            b = preview();
        } else {
            b = preview();
            a = readOnly();
        }
        ratio.values.push_back(Seconds(b) / Seconds(a));
        tRead += a;
        tPreview += b;
    }
    const double n = double(state.iterations());
    state.counters["read_s"] = Seconds(tRead) / n;
    state.counters["preview_s"] = Seconds(tPreview) / n;
    ratio.Report(state, "preview_ratio");
}
BENCHMARK(BM_PreviewAgainstRead)->Iterations(7)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
