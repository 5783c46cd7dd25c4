/*
 * Works out what each statement row would become in the ledger, then posts the chosen ones as a
 * unit. BuildPlan gives every row an account, a category, a duplicate mark and a tick, from the
 * rules and from what the ledger already holds. The caller may then change ticks and categories in
 * the plan; the ledger is untouched until WriteImport posts the ticked rows oldest first and
 * records their transaction numbers under the source. Those numbers are what the next BuildPlan
 * recognises. Amounts are hundredths, and zero or more counts as income throughout.
 */
#include "StatementImport.h"

#include "Database.h"
#include "IOTableOper.h"
#include "ImportTables.h"
#include "LedgerCore.h"
#include "MoneyText.h"
#include "StatementReaders.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

namespace bill {

namespace {
bool Fits(std::int64_t v)
{
    // The range is the same on both sides and leaves out -2147483648, because WriteImport turns an
    // expense positive and 2147483648 does not fit in 32 bits.
    return v >= -std::int64_t(std::numeric_limits<std::int32_t>::max()) && v <= std::numeric_limits<std::int32_t>::max();
}

// The text of a movement matches a row: the remark it would get, or the row's counterparty or
// description inside it (a movement typed by hand).
bool TextMatches(const QString& remark, const StatementRow& row, const QString& wouldBe)
{
    // Two empty texts are equal as well, so a movement without a remark matches a row without text
    // on date and amount alone.
    if (remark == wouldBe)
        return true;
    const QString who = row.sCounterparty.trimmed();
    const QString what = row.sDescription.trimmed();
    // The empty checks are needed because every remark contains the empty string, which would make
    // any movement of that day and amount a match.
    return (!who.isEmpty() && remark.contains(who)) || (!what.isEmpty() && remark.contains(what));
}

struct DayAmount {
    std::int32_t date;
    std::int64_t amount;
    bool operator==(const DayAmount& o) const { return date == o.date && amount == o.amount; }
};
// Must cover the same fields as operator==, or equal keys could land in different places and be
// missed.
size_t qHash(const DayAmount& k, size_t seed = 0) { return ::qHashMulti(seed, k.date, k.amount); }

// The numbers of the movements written, recorded after the postings, some hundred an insert:
// one insert per row beside its posting cost as much again as the posting (its statement, the
// source's sequence, two indexes, and pages that crowd the posting's out of the cache).
class ImportedRows {
public:
    ImportedRows(Connection& conn, const QString& source) : m_conn(conn), m_source(source) {}

    void Reserve(std::size_t n) { m_rows.reserve(n); }
    void Add(const QString& no, std::int32_t nInOutID) { m_rows.emplace_back(no, nInOutID); }

    // Sends what Add has collected; without this call it is lost with the object. WriteImport
    // calls it before the commit, so movements and their numbers are kept or dropped together.
    void Write()
    {
        std::string full;
        for (std::size_t from = 0; from < m_rows.size(); from += kPerInsert) {
            const std::size_t n = std::min(kPerInsert, m_rows.size() - from);
            // 450 rows go as 200, 200 and 50: the text is built for the first group, used again
            // for the second and built anew for the shorter last one.
            if (n < kPerInsert || full.empty())
                full = Sql(n);
            Statement st(m_conn, full);
            st.BindAt(1, m_source);
            for (std::size_t k = 0; k < n; ++k) {
                st.BindAt(int(2 + 2 * k), m_rows[from + k].first);
                st.BindAt(int(3 + 2 * k), m_rows[from + k].second);
            }
            st.Run();
        }
        m_rows.clear();
    }

private:
    static std::string Sql(std::size_t n)
    {
        std::string sql = "INSERT INTO ImportedRow (sSource, sTransactionNo, nInOutID) VALUES ";
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0)
                sql += ", ";
            // ?1 is the source, shared by all rows. Row 0 takes ?2 and ?3, row 199 takes ?400 and
            // ?401; the numbering must stay the same as in Write.
            sql += "(?1, ?" + std::to_string(2 + 2 * k) + ", ?" + std::to_string(3 + 2 * k) + ")";
        }
        return sql;
    }

    // A full insert binds 401 values, so raising this has to stay within the database's limit on
    // parameters.
    static constexpr std::size_t kPerInsert = 200;
    Connection& m_conn;
    const QString m_source;
    std::vector<std::pair<QString, std::int32_t>> m_rows;
};

QString LineText(const ImportPlan& plan, const StatementRow& row)
{
    return QStringLiteral("“%1”第 %2 行：").arg(QFileInfo(plan.sFile).fileName()).arg(row.nLine);
}
}  // namespace

int ImportPlan::Ticked() const
{
    // The same test by which WriteImport picks its rows: a tick on a row marked Imported does not
    // count.
    return int(std::count_if(plan.begin(), plan.end(),
                             [](const PlanRow& p) { return p.bTicked && p.mark != DuplicateMark::Imported; }));
}

QString SourceName(BillFormat format, const QString& mappingName)
{
    const QString name = FormatName(format);
    // The mapping is part of a CSV source, so equal numbers in the files of two banks do not
    // clash. Importing under another mapping name starts a separate record.
    return format == BillFormat::Csv ? name + QLatin1Char(':') + mappingName : name;
}

QString RemarkOf(const StatementRow& row)
{
    QStringList parts;
    for (const QString& p : {row.sCounterparty, row.sDescription, row.sRemark}) {
        const QString t = p.simplified();
        // Counterparty "Cafe", description "Cafe" and remark "lunch" give "Cafe lunch". BuildPlan
        // compares this text with stored remarks, so another way of joining would miss movements
        // posted earlier.
        if (!t.isEmpty() && !parts.contains(t))
            parts << t;
    }
    return parts.join(QLatin1Char(' '));
}

QString StatusText(const StatementRow& row)
{
    switch (row.state) {
    case RowState::Done:
        return {};
    case RowState::Closed:
        return row.sStatus.isEmpty() ? QStringLiteral("交易关闭") : row.sStatus;
    case RowState::Refund:
        return row.sStatus.isEmpty() ? QStringLiteral("退款") : row.sStatus;
    case RowState::OwnTransfer:
        // The statement's own status is not used here, unlike for the closed and refunded states.
        return QStringLiteral("不计收支");
    }
    return {};
}

QString MarkText(DuplicateMark mark)
{
    switch (mark) {
    case DuplicateMark::None:
        return {};
    case DuplicateMark::Imported:
        return QStringLiteral("已导入");
    case DuplicateMark::Possible:
        return QStringLiteral("可能重复");
    }
    return {};
}

std::int32_t FirstSubSort(const std::vector<SubSortInfo>& subsorts, bool income)
{
    for (const SubSortInfo& s : subsorts)
        if (s.bIncome == income)
            return s.nID;
    return -1;
}

ImportPlan BuildPlan(Connection& conn, QString file, std::vector<StatementRow> rows, const ImportTarget& target,
                     const std::vector<CategoryRule>& rules, const std::vector<SubSortInfo>& subsorts)
{
    ImportPlan plan;
    plan.sFile = std::move(file);
    plan.target = target;
    plan.rows = std::move(rows);
    // Row i and plan entry i belong together from here on; reordering or removing in one list
    // alone would post rows under the wrong category.
    plan.plan.resize(plan.rows.size());

    // The numbers on record for this source, read once.
    QSet<QString> imported;
    const bool tables = HasImportTables(conn);
    if (tables) {
        // Only numbers of this source count. Without the tables the set starts empty, and just
        // repeats within the file are found.
        Statement st(conn, "SELECT sTransactionNo FROM ImportedRow WHERE sSource=?1");
        st.Bind(target.sSource);
        while (st.Step())
            imported.insert(st.GetText(0));
    }

    // Starts with first above last, so when every row has a number the range stays empty and the
    // second pass is skipped.
    std::int32_t first = std::numeric_limits<std::int32_t>::max(), last = 0;
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const StatementRow& row = plan.rows[i];
        PlanRow& p = plan.plan[i];
        p.nAccountID = target.nAccountID;
        const bool income = row.nAmount >= 0;
        if (const std::optional<CategoryRule> rule = FirstMatch(rules, subsorts, row)) {
            p.nSubSortID = rule->nSubSortID;
            // A rule without an account leaves the target's account in place.
            if (rule->nAccountID >= 0)
                p.nAccountID = rule->nAccountID;
            p.bByRule = true;
        } else {
            // These defaults serve when no rule both matches and fits the direction.
            p.nSubSortID = income ? target.nIncomeSubSortID : target.nExpenseSubSortID;
        }
        const QString no = row.sTransactionNo.trimmed();
        if (!no.isEmpty()) {
            if (imported.contains(no))
                p.mark = DuplicateMark::Imported;
            else
                imported.insert(no);  // a second row of the same number in the file is the same trade
        } else {
            const std::int32_t d = DateToDateInt(row.when.date());
            first = std::min(first, d);
            last = std::max(last, d);
        }
        // Closed trades, own transfers and zero amounts start unticked. WriteImport does not look
        // at the state, so a tick set by hand posts them all the same.
        p.bTicked = p.mark == DuplicateMark::None && row.nAmount != 0
            && (row.state == RowState::Done || row.state == RowState::Refund);
    }

    // Rows without a number: the movements of their accounts over their dates, read once per account.
    if (first <= last) {
        QHash<std::int32_t, QMultiHash<DayAmount, QString>> byAccount;
        for (std::size_t i = 0; i < plan.rows.size(); ++i) {
            const StatementRow& row = plan.rows[i];
            PlanRow& p = plan.plan[i];
            if (!row.sTransactionNo.trimmed().isEmpty())
                continue;
            // The account comes from the plan, as a rule may have changed it. An account without
            // movements still gets an empty entry below, so it is not read a second time.
            if (!byAccount.contains(p.nAccountID)) {
                QMultiHash<DayAmount, QString>& m = byAccount[p.nAccountID];
                Statement st(conn, "SELECT nDate, nInOut, sRemark FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 "
                                   "AND nDate BETWEEN ?3 AND ?4");
                // The range spans all rows without a number, not just this one, so that a single
                // read serves each later row of the same account.
                st.Bind(p.nAccountID, target.nCurrID, first, last);
                while (st.Step())
                    m.insert(DayAmount{st.GetLong(0), st.GetInt64(1)}, st.GetText(2, true));
            }
            const QMultiHash<DayAmount, QString>& m = byAccount[p.nAccountID];
            const DayAmount key{DateToDateInt(row.when.date()), row.nAmount};
            const QString wouldBe = RemarkOf(row);
            // Entries with an equal key lie next to each other, so the loop tries every movement
            // of that day and amount and stops at the first other key.
            for (auto it = m.constFind(key); it != m.cend() && it.key() == key; ++it) {
                if (TextMatches(it.value(), row, wouldBe)) {
                    // Unlike Imported this only takes the tick away: the user can set it again,
                    // and WriteImport then posts the row.
                    p.mark = DuplicateMark::Possible;
                    p.bTicked = false;
                    break;
                }
            }
        }
    }
    return plan;
}

void SetCategory(ImportPlan& plan, int i, std::int32_t nSubSortID)
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned
    // value and is caught as well.
    PlanRow& p = plan.plan.at(std::size_t(i));
    p.nSubSortID = nSubSortID;
    p.bByRule = false;
}

QString SummaryText(int nImported, int nSkipped)
{
    return QStringLiteral("已导入 %1 条，跳过 %2 条").arg(nImported).arg(nSkipped);
}

ImportOutcome WriteImport(IOTableOper& oper, const ImportPlan& plan, bool bOneCurrency, const ImportProgress& progress)
{
    if (!oper.m_pConnection)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有打开的数据库连接。"));
    Connection& conn = *oper.m_pConnection;
    ImportOutcome out;

    // Oldest first: an opening row asked for is dated on the first movement, and the day order
    // follows the times of the statement.
    std::vector<std::size_t> order;
    order.reserve(plan.rows.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i)
        if (plan.plan[i].bTicked && plan.plan[i].mark != DuplicateMark::Imported)
            order.push_back(i);
    // Stable, so rows with the same time keep the order of the statement.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return plan.rows[a].when < plan.rows[b].when; });
    const int total = int(order.size());

    // Gives back a new outcome, so ids of postings that are not kept never reach the caller. Each
    // refusal leaves before tx.Commit.
    auto refuse = [&](QString text) {
        ImportOutcome r;
        r.message = std::move(text);
        return r;
    };

    Transaction tx(conn);
    EnsureImportTables(conn);
    // Declared after tx, so on an early return it is destroyed while the transaction still exists.
    ledger::MovementBatch batch(oper, bOneCurrency);
    ImportedRows record(conn, plan.target.sSource);
    record.Reserve(order.size());
    QSet<QString> written;
    written.reserve(total);
    out.nIDs.reserve(order.size());
    out.nRows.reserve(order.size());
    int done = 0;
    for (const std::size_t i : order) {
        const StatementRow& row = plan.rows[i];
        const PlanRow& p = plan.plan[i];
        const QDate day = row.when.date();
        if (!day.isValid())
            return refuse(LineText(plan, row) + QStringLiteral("日期无效，没有导入任何记录。"));
        // Must come before the amount is narrowed to 32 bits below, which would otherwise change
        // it without notice.
        if (!Fits(row.nAmount))
            return refuse(LineText(plan, row) + QStringLiteral("金额 %1 超出可记录的范围，没有导入任何记录。")
                                                    .arg(FormatGroupedAmount(double(row.nAmount) / 100.0)));
        const QString no = row.sTransactionNo.trimmed();
        if (!no.isEmpty()) {
            // One look-up: the set grows unless the number is in it already.
            const qsizetype before = written.size();
            written.insert(no);
            // The set did not grow, so this number was posted earlier in the run. The row is left
            // out of nIDs and so counts as skipped.
            if (written.size() == before) {
                ++done;
                continue;
            }
        }
        ledger::MovementInput in;
        in.kind = row.nAmount >= 0 ? ledger::MoveKind::Income : ledger::MoveKind::Expense;
        // The sign moves into the kind: -2500 is posted as an expense of 2500.
        in.nAmount = std::int32_t(row.nAmount >= 0 ? row.nAmount : -row.nAmount);
        in.nDate = DateToDateInt(day);
        in.nAccountID = p.nAccountID;
        in.nCurrID = plan.target.nCurrID;
        in.nSubSortID = p.nSubSortID;
        in.sRemark = RemarkOf(row);
        const ledger::MoveResult r = batch.Add(in);
        if (!r.Ok())
            return refuse(LineText(plan, row) + r.message + QStringLiteral("没有导入任何记录。"));
        out.nIDs.push_back(r.nIDs.front());
        // Runs parallel to nIDs: the entry at the same position is the statement row that the
        // movement came from.
        out.nRows.push_back(int(i));
        if (!no.isEmpty())
            record.Add(no, r.nIDs.front());
        ++done;
        // Asked after every 256th row and after the last. The commit comes later, so a false even
        // at the last row still cancels everything.
        if (progress && (done % 256 == 0 || done == total) && !progress(done, total))
            return refuse(QStringLiteral("导入已取消，没有导入任何记录。"));
    }
    record.Write();
    tx.Commit();
    out.ok = true;
    out.nImported = int(out.nIDs.size());
    // Everything in the file that was not posted: unticked, already imported or repeated. With 10
    // rows and 7 posted it is 3.
    out.nSkipped = int(plan.rows.size()) - out.nImported;
    return out;
}

}  // namespace bill
