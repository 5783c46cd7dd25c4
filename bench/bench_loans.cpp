// The loans view's refresh (UpdateGrid) on a ledger of 20,000 loans and 100,000 repayments,
// against running its three statements alone (open, step to the end, close) in the same run.
//
// BM_UpdateGridOverStatements measures both in each round, taking turns going first, and reports
// the median ratio with min and max (goal: at most 1.5 for all persons). Both are run for all
// persons in all currencies and for one person in one currency.
#include "Database.h"
#include "LedgerCheck.h"
#include "LoanData.h"
#include "LoanbookDlg_LN.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "Profile.h"
#include "Schema.h"

#include <QApplication>
#include <QTemporaryDir>
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kLoans = 20'000;
constexpr int kRepaymentsPerLoan = 5;
const char* const kPersons[] = {"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十", "O'Neil", ""};
constexpr int kPersonCount = int(sizeof kPersons / sizeof kPersons[0]);

struct Movement {
    std::int32_t date;
    int order;      // creation order: ties on a date keep it
    int chain;
    std::int32_t amount;
    int type;       // 0 opening, 5 loan, 102 repayment
    int loan;       // index of its loan, -1 for an opening row
    std::int64_t id = 0;
};

struct Chain {
    std::int32_t account, curr;
    double rate;
    std::int64_t balance = 0;
};

// A ledger that keeps its invariants: every chain opens first, balances run per chain in
// (date, serial) order, serials count up per day over the whole table.
void FillLoans(Connection& conn)
{
    conn.Execute("INSERT INTO [Currency] (sName,sSign,nShowFormat,bMain,nSerial,fRate) VALUES ('美元','$',1,0,2,7.0)");
    std::vector<Chain> chains = {{1, 1, 1.0}, {0, 1, 1.0}, {1, 2, 7.0}};
    std::mt19937 rng(20080507u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    const QDate start(2010, 1, 1);
    std::vector<Movement> moves;
    int order = 0;
    for (int c = 0; c < int(chains.size()); ++c)
        moves.push_back({DateToDateInt(start), order++, c, 1'000'000'000, 0, -1});
    struct LoanPlan {
        int action, person, chain;
        std::int32_t due;
        bool settled;
    };
    std::vector<LoanPlan> plans;
    plans.reserve(kLoans);
    for (int i = 0; i < kLoans; ++i) {
        const int action = pick(0, 1);
        const int chain = pick(0, 9) < 7 ? pick(0, 1) : 2;
        const QDate day = start.addDays(1 + i / 8);
        const std::int32_t amount = pick(10, 2000) * 100;
        moves.push_back({DateToDateInt(day), order++, chain, action == 0 ? -amount : amount, 5, i});
        // Five repayments a week apart; a settled loan is paid back in full.
        const bool settled = pick(0, 9) < 3;
        const std::int32_t part = settled ? amount / kRepaymentsPerLoan : pick(1, amount / 100) * 10;
        for (int k = 1; k <= kRepaymentsPerLoan; ++k)
            moves.push_back({DateToDateInt(day.addDays(7 * k)), order++, chain, action == 1 ? -part : part, 102, i});
        plans.push_back({action, pick(0, kPersonCount - 1), chain, DateToDateInt(day.addDays(pick(30, 365))), settled});
    }
    std::sort(moves.begin(), moves.end(),
              [](const Movement& a, const Movement& b) { return a.date != b.date ? a.date < b.date : a.order < b.order; });

    Transaction tx(conn);
    Statement inout(conn,
        "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,fConversionInOut,nSurplus) "
        "VALUES (?1,?2,?3,?4,?5,?6,-1,?7,?8,?9)");
    std::int32_t day = 0;
    int serial = 0;
    for (Movement& m : moves) {
        serial = m.date == day ? serial + 1 : 0;
        day = m.date;
        Chain& c = chains[std::size_t(m.chain)];
        c.balance = m.type == 0 ? m.amount : c.balance + m.amount;
        inout.Bind(m.date, std::int32_t(serial), std::int32_t(m.type), m.amount, c.account, c.curr);
        if (m.type == 5)
            inout.BindAt(7, "借贷");
        else
            inout.BindAt(7, nullptr);
        inout.BindAt(8, double(m.amount) * 0.01 * c.rate);
        inout.BindAt(9, c.balance);
        inout.Run();
        m.id = conn.LastInsertRowId();
    }

    std::vector<std::int64_t> loanMove(kLoans), loanId(kLoans);
    for (const Movement& m : moves)
        if (m.type == 5)
            loanMove[std::size_t(m.loan)] = m.id;
    Statement loan(conn, "INSERT INTO Loanbook (nAction,nOK,sPerson,dateIntRe,nInOutID) VALUES (?1,?2,?3,?4,?5)");
    for (int i = 0; i < kLoans; ++i) {
        const LoanPlan& p = plans[std::size_t(i)];
        loan.Bind(std::int32_t(p.action), std::int32_t(p.settled ? 1 : 0));
        if (i % 97 == 0)
            loan.BindAt(3, nullptr);  // a few written elsewhere without a name
        else
            loan.BindAt(3, kPersons[p.person]);
        loan.BindAt(4, FormatDateText(DateIntToDate(p.due)));
        loan.BindAt(5, loanMove[std::size_t(i)]);
        loan.Run();
        loanId[std::size_t(i)] = conn.LastInsertRowId();
    }
    Statement ret(conn, "INSERT INTO LNReturn (nLNID,nInOutID) VALUES (?1,?2)");
    for (const Movement& m : moves) {
        if (m.type != 102)
            continue;
        ret.Bind(loanId[std::size_t(m.loan)], m.id).Run();
    }
    tx.Commit();
}

struct LoansLedger {
    QTemporaryDir dir;
    ConnectionPtr conn;

    LoansLedger()
    {
        SetProgramDirectoryOverride(dir.path() + QLatin1Char('/'));  // the view's PVSet.ini stays in here
        const QString path = dir.filePath("loans.pvd");
        CreateNewDatabase(path);
        conn = std::make_shared<Connection>(path);
        FillLoans(*conn);
        const LedgerCheckResult check = CheckLedger(*conn);
        if (!check.violations.empty()) {
            std::fprintf(stderr, "bench ledger broken: %s\n", qPrintable(FormatViolation(check.violations.front())));
            std::abort();
        }
    }
};

LoansLedger& Ledger()
{
    static LoansLedger ledger;
    return ledger;
}

// Filter cases: 0 all persons, all currencies; 1 one person in the main currency.
struct Filter {
    bool oneCurrency;
    std::int32_t currId;
    QString person;
};
Filter FilterOf(std::int64_t arg)
{
    if (arg == 0)
        return {false, -1, QString()};
    return {true, 1, loans::PersonCondition(loans::kOnePerson, QStringLiteral("张三"))};
}

// The view on the ledger with the filter applied (the person condition set through the list's entry).
struct View {
    QWidget host;
    std::unique_ptr<CLoanbookDlg_LN> dlg;

    explicit View(const Filter& f)
    {
        CPVVariant& v = PVGetVariant();
        v.m_pConnection = Ledger().conn;
        v.m_bOneCurrency = f.oneCurrency;
        v.m_nCurrID = f.currId;
        host.resize(1000, 700);
        dlg = std::make_unique<CLoanbookDlg_LN>(&host);
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, 1000, 640);
        if (!f.person.isEmpty()) {
            KEditListBox& list = dlg->PersonList();
            for (int i = 0; i < list.GetCount(); ++i) {
                QString text;
                list.GetText(i, text);
                if (text == QStringLiteral("张三"))
                    list.SetCurSel(i);
            }
            dlg->OnSelchangeList();
        }
    }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double TimeStatements(const Filter& f)
{
    Recordset& rs = *PVGetVariant().m_pRecordset;
    Connection* conn = Ledger().conn.get();
    const auto t0 = std::chrono::steady_clock::now();
    for (const QString& sql : {loans::LoanListSql(f.oneCurrency, f.currId, f.person),
                               loans::RepaymentSql(f.oneCurrency, f.currId, f.person),
                               loans::DisplayCurrencySql(f.currId)}) {
        rs.Open(sql, conn);
        while (!rs.IsEOF())
            rs.MoveNext();
        rs.Close();
    }
    return Seconds(std::chrono::steady_clock::now() - t0);
}

double TimeUpdateGrid(View& view)
{
    const auto t0 = std::chrono::steady_clock::now();
    view.dlg->UpdateGrid(true);
    return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_Statements(benchmark::State& state)
{
    const Filter f = FilterOf(state.range(0));
    Ledger();
    for (auto _ : state)
        state.SetIterationTime(TimeStatements(f));
}

void BM_UpdateGrid(benchmark::State& state)
{
    View view(FilterOf(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(TimeUpdateGrid(view));
    state.counters["rows"] = view.dlg->Grid().GetRows() - 1;
}

// Both in each round, taking turns going first, so the ratio comes from the same machine state.
void BM_UpdateGridOverStatements(benchmark::State& state)
{
    const Filter f = FilterOf(state.range(0));
    View view(f);
    double statements = 0, refresh = 0;
    RoundFigures ratios;
    for (auto _ : state) {
        if (ratios.EvenRound()) {
            statements = TimeStatements(f);
            refresh = TimeUpdateGrid(view);
        } else {
            refresh = TimeUpdateGrid(view);
            statements = TimeStatements(f);
        }
        ratios.Add(refresh / statements);
        state.SetIterationTime(statements + refresh);
    }
    state.SetLabel(state.range(0) == 0 ? "all persons, all currencies" : "one person, one currency");
    state.counters["statements_ms"] = statements * 1e3;
    state.counters["update_grid_ms"] = refresh * 1e3;
    ratios.Report(state, "time_ratio");
}

BENCHMARK(BM_Statements)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateGrid)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateGridOverStatements)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv)
{
    const int rc = RunWidgetBenchmarks(argc, argv);
    PVGetVariant().m_pConnection.reset();
    return rc;
}
