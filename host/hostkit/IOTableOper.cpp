#include "IOTableOper.h"

#include "DbEngine.h"
#include "DbError.h"
#include "MoneyText.h"
#include "UserPrompt.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace {
// STR 20502: the start of every broken-ledger message, followed directly by its code.
const char16_t kBrokenLedger[] = u"发生异常错误：";

constexpr std::int64_t kLongMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMaxSerial = std::numeric_limits<std::int16_t>::max();
// A write-back whose row is gone fails as a recordset's Update reports it.
constexpr std::uint32_t kRowGone = E_FAIL;

// Raised inside an operation; the operation rolls back, shows the text and ends the program.
struct LedgerStop {
    QString text;
};

LedgerStop Broken(const char* code)
{
    return LedgerStop{QString::fromUtf16(kBrokenLedger) + QLatin1String(code)};
}

bool FitsLong(std::int64_t v)
{
    return v >= kLongMin && v <= kLongMax;
}

LedgerRefusal BalanceOutOfRange(Connection& conn, std::int32_t account, std::int32_t curr)
{
    const ChainNames names = NamesOfChain(conn, account, curr);
    return LedgerRefusal(QStringLiteral("记录未保存：帐户“%1”在币种“%2”下的余额将超出可记录的范围"
                                        "（-21,474,836.48 至 21,474,836.47）。")
                             .arg(names.account, names.currency));
}

double Conversion(std::int64_t hundredths, double rate)
{
    return double(hundredths) / 100.0 * rate;
}

// A statement about one chain around a position: ?1 account, ?2 currency, ?3 date, ?4 serial.
// A NULL or a value beyond 32 bits read from it where the ledger needs a long fails as a read
// through the recordset would.
struct ChainStatement : Statement {
    ChainStatement(Connection& conn, const char* sql, std::int32_t account, std::int32_t curr, std::int32_t date,
                   std::int32_t serial)
        : Statement(conn, sql)
    {
        Bind(account, curr, date, serial);
    }
};
}  // namespace

// The names the user knows a chain's account and currency by. An account without its row is cash
// (below 1) or its number; a currency without its row its number; a failed read the numbers.
ChainNames NamesOfChain(Connection& conn, std::int32_t account, std::int32_t curr)
{
    ChainNames n{account < 1 ? QStringLiteral("现金") : QString::number(account), QString::number(curr)};
    try {
        Statement a(conn, "SELECT sName FROM Account WHERE nID=?1 AND sName IS NOT NULL AND sName<>''");
        a.Bind(account);
        if (a.Step())
            n.account = a.GetText(0);
        Statement c(conn, "SELECT sName FROM [Currency] WHERE nID=?1 AND sName IS NOT NULL AND sName<>''");
        c.Bind(curr);
        if (c.Step())
            n.currency = c.GetText(0);
    } catch (const DbError&) {
        // The names only help the message along; the numbers say the same.
    }
    return n;
}


// ---------------------------------------------------------------- who is asked for an opening row

namespace {
class ResponderAsker : public IOpeningAsker {
public:
    bool AskOpening(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nPresetDate, std::int32_t& nAmount,
                    std::int32_t& nDate) override
    {
        return AskOpeningQuestion(OpeningQuestionText(QString::number(nAccountID), QString::number(nCurrID)),
                                  nAccountID, nCurrID, nPresetDate, nAmount, nDate);
    }

    bool AskOpeningQuestion(const QString& question, std::int32_t nAccountID, std::int32_t nCurrID,
                            std::int32_t nPresetDate, std::int32_t& nAmount, std::int32_t& nDate) override
    {
        UserQuestion q;
        q.kind = QStringLiteral("opening");
        q.text = question;
        q.caption = QStringLiteral("开户金额");
        q.buttons = MsgButtons::OkCancel;
        q.fields = {{QStringLiteral("account"), nAccountID},
                    {QStringLiteral("currency"), nCurrID},
                    {QStringLiteral("date"), nPresetDate}};
        UserAnswer a;
        if (!AskResponder(q, a)) {
            std::fprintf(stderr, "%s\n",
                         QStringLiteral("没有可以显示的窗口，无法询问开户金额；没有添加开户金额。").toUtf8().constData());
            return false;
        }
        if (a.result == IDCANCEL)
            return false;
        nAmount = a.fields.value(QStringLiteral("amount"), 0).toInt();
        nDate = a.fields.value(QStringLiteral("date"), nPresetDate).toInt();
        return true;
    }
};

IOpeningAsker*& InstalledAsker()
{
    static IOpeningAsker* asker = nullptr;
    return asker;
}
}  // namespace

QString OpeningQuestionText(const QString& accountName, const QString& currencyName)
{
    return QStringLiteral("帐户“%1”在币种“%2”下还没有开户金额。\n请输入开户金额和开户日期：")
        .arg(accountName, currencyName);
}

IOpeningAsker& ResponderOpeningAsker()
{
    static ResponderAsker asker;
    return asker;
}

IOpeningAsker& HostOpeningAsker()
{
    return InstalledAsker() ? *InstalledAsker() : ResponderOpeningAsker();
}

void SetHostOpeningAsker(IOpeningAsker* asker)
{
    InstalledAsker() = asker;
}

// ---------------------------------------------------------------- posting

// The rows after a position up to and including the first settlement row, as read before any
// write: the walk is checked as a whole, then written.
struct IOTableOper::Walk {
    std::int32_t account = 0;
    std::int32_t curr = 0;
    std::int32_t date = 0;
    std::int32_t serial = 0;
    std::int64_t delta = 0;
    std::int64_t plainCount = 0;  // rows before the settlement row (or to the chain's end)
    bool byRow = false;           // an update trigger watches the order: written row by row
    std::vector<std::int32_t> plainIDs;  // those rows in order, kept only when written row by row
    bool settled = false;        // the walk ends at a settlement row
    std::int32_t settleID = 0;
    std::int32_t settleDate = 0;
    std::int32_t settleSerial = 0;
    std::int32_t settleInOut = 0;  // its new nInOut
};

// One row of InOut. The operations read account to type before they change a row; a posting
// inserts all of it.
struct IOTableOper::Movement {
    std::int32_t account = 0;
    std::int32_t curr = 0;
    std::int32_t date = 0;
    std::int16_t serial = 0;
    std::int32_t amount = 0;
    std::int16_t type = 0;
    std::int32_t surplus = 0;  // the chain's balance after it
    std::int32_t subSort = -1;
    QString remark;
};

IOTableOper::IOTableOper(ConnectionPtr& pConnection, RecordsetPtr& pRecordset)
    : m_pRecordset(pRecordset), m_pConnection(pConnection)
{
}

IOTableOper::~IOTableOper() = default;

Connection& IOTableOper::Conn() const
{
    if (!m_pConnection)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有打开的数据库连接。"));
    return *m_pConnection;
}

void IOTableOper::RollBackTo(int depthBefore)
{
    try {
        if (m_pConnection && m_pConnection->TransactionDepth() > depthBefore)
            m_pConnection->RollbackTrans();
    } catch (...) {
        // A refusal goes on with the caller's own transaction; a failure ends the program and
        // the connection drops whatever is left uncommitted.
    }
}

void IOTableOper::Fail(const QString& text, int depthBefore)
{
    RollBackTo(depthBefore);
    ReportLedgerErrorAndExit(text);
}

template <class Body>
auto IOTableOper::Guarded(Body&& body)
{
    const int depth = m_pConnection ? m_pConnection->TransactionDepth() : 0;
    try {
        return body();
    } catch (const DbError& e) {
        if (m_bDatabaseErrorsThrow) {
            RollBackTo(depth);
            throw;
        }
        Fail(e.description(), depth);
    } catch (const LedgerStop& s) {
        Fail(s.text, depth);
    } catch (const LedgerRefusal&) {
        // Undo what this operation began; the caller's own transaction stays the caller's.
        RollBackTo(depth);
        throw;
    }
}

std::int16_t IOTableOper::GetMaxSerial(std::int32_t nDate)
{
    try {
        Statement st(Conn(), "SELECT nSerial FROM InOut WHERE nDate=?1 ORDER BY nSerial DESC LIMIT 1");
        st.Bind(nDate);
        return st.Step() ? st.GetShort(0) : std::int16_t(-1);
    } catch (const DbError& e) {
        // No transaction of its own: nothing to roll back.
        if (m_bDatabaseErrorsThrow)
            throw;
        Fail(e.description(), std::numeric_limits<int>::max());
    }
}

// The next serial of the date; a full date refuses the posting rather than wrap the short.
std::int16_t IOTableOper::NextSerial(std::int32_t nDate)
{
    const std::int32_t next = std::int32_t(GetMaxSerial(nDate)) + 1;
    if (next > kMaxSerial)
        throw LedgerRefusal(QStringLiteral("记录未保存：%1 这一天已有 %2 条记录，不能再添加。")
                                .arg(FormatDateInt(nDate))
                                .arg(kMaxSerial + 1));
    return std::int16_t(next);
}

bool IOTableOper::HasUpdateTriggers()
{
    return TriggerCount(Conn(), QStringLiteral("InOut")) > 0;
}

double IOTableOper::RateOf(std::int32_t nCurrID)
{
    Statement st(Conn(), "SELECT fRate FROM [Currency] WHERE nID=?1");
    st.Bind(nCurrID);
    if (!st.Step())
        throw LedgerRefusal(QStringLiteral("记录未保存：币种 %1 不存在。").arg(nCurrID));
    return st.GetDouble(0);
}

// Reads the rows of the chain after (nDate, nSerial) in date order, stopping at the first
// settlement row, and checks that every new value fits before anything is written.
IOTableOper::Walk IOTableOper::PlanWalk(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate,
                                        std::int32_t nSerial, std::int64_t delta)
{
    Walk w;
    w.account = nAccountID;
    w.curr = nCurrID;
    w.date = nDate;
    w.serial = nSerial;
    w.delta = delta;
    if (delta == 0)
        return w;
    ChainStatement st(Conn(),
                      "SELECT nID, nType, nInOut, nSurplus, nDate, nSerial FROM InOut "
                      "WHERE nAccountID=?1 AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4) "
                      "ORDER BY nDate, nSerial",
                      nAccountID, nCurrID, nDate, nSerial);
    std::int64_t lo = kLongMax, hi = kLongMin;
    while (st.Step()) {
        if (st.GetLong(1) == kSettlementType) {
            const std::int64_t inout = std::int64_t(st.GetLong(2)) - delta;
            if (!FitsLong(inout))
                throw BalanceOutOfRange(Conn(), nAccountID, nCurrID);
            w.settled = true;
            w.settleID = st.GetLong(0);
            w.settleDate = st.GetLong(4);
            w.settleSerial = st.GetLong(5);
            w.settleInOut = std::int32_t(inout);
            break;
        }
        const std::int64_t s = st.GetLong(3);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        if (w.plainCount++ == 0)
            w.byRow = HasUpdateTriggers();
        if (w.byRow)
            w.plainIDs.push_back(st.GetLong(0));
    }
    if (w.plainCount > 0 && (!FitsLong(lo + delta) || !FitsLong(hi + delta)))
        throw BalanceOutOfRange(Conn(), nAccountID, nCurrID);
    return w;
}

// Writes a planned walk: every row before the settlement row gets nSurplus + delta, in place,
// once, in date order, and the settlement row absorbs the change in nInOut.
void IOTableOper::ApplyWalk(const Walk& w)
{
    if (w.delta == 0)
        return;
    Connection& conn = Conn();
    if (w.byRow) {
        // A trigger sees the order of the updates: write row by row in the walk's order.
        Statement st(conn, "UPDATE InOut SET nSurplus = nSurplus + ?1 WHERE nID=?2");
        for (const std::int32_t id : w.plainIDs)
            st.Bind(w.delta, id).Run();
    } else if (w.plainCount > 0) {
        // Nothing can watch the order: one range update, which SQLite runs as a single pass
        // over the chain index, in date order, several times faster than one statement per row.
        ChainStatement st(conn,
                          w.settled ? "UPDATE InOut SET nSurplus = nSurplus + ?5 WHERE nAccountID=?1 "
                                      "AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4) "
                                      "AND (nDate, nSerial) < (?6, ?7)"
                                    : "UPDATE InOut SET nSurplus = nSurplus + ?5 WHERE nAccountID=?1 "
                                      "AND nCurrID=?2 AND (nDate, nSerial) > (?3, ?4)",
                          w.account, w.curr, w.date, w.serial);
        if (w.settled) {
            st.BindAt(6, w.settleDate);
            st.BindAt(7, w.settleSerial);
        }
        st.BindAt(5, w.delta);
        st.Run();
    }
    if (w.settled) {
        const double conversion = Conversion(w.settleInOut, RateOf(w.curr));
        Statement(conn, "UPDATE InOut SET nInOut=?1, fConversionInOut=?2 WHERE nID=?3")
            .Bind(w.settleInOut, conversion, w.settleID)
            .Run();
    }
}

std::int32_t IOTableOper::InsertRow(const Movement& m, double fConversion)
{
    Connection& conn = Conn();
    Statement(conn, "INSERT INTO InOut (nDate, nSerial, nInOut, nSurplus, nType, nAccountID, nCurrID, nSubSortID, "
                    "sRemark, fConversionInOut) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
        .Bind(m.date, m.serial, m.amount, m.surplus, m.type, m.account, m.curr, m.subSort, m.remark, fConversion)
        .Run();
    return std::int32_t(conn.LastInsertRowId());
}

void IOTableOper::UpdateRow(Statement& update)
{
    if (update.Run() == 0)
        throw DbError(kRowGone, QStringLiteral("要更新的行已不存在。"));
}

IOTableOper::Movement IOTableOper::ReadMovement(std::int32_t nID, const char* code)
{
    Statement st(Conn(), "SELECT nAccountID, nCurrID, nDate, nSerial, nInOut, nType FROM InOut WHERE nID=?1");
    st.Bind(nID);
    if (!st.Step())
        throw Broken(code);
    Movement m;
    m.account = st.GetLong(0);
    m.curr = st.GetLong(1);
    m.date = st.GetLong(2);
    m.serial = st.GetShort(3);
    m.amount = st.GetLong(4);
    m.type = st.GetShort(5);
    return m;
}

std::int32_t IOTableOper::BalanceAfter(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate,
                                       std::int32_t nSerial, std::int32_t nInOut, const char* code)
{
    ChainStatement before(Conn(),
                          "SELECT nSurplus FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 "
                          "AND (nDate, nSerial) < (?3, ?4) ORDER BY nDate DESC, nSerial DESC LIMIT 1",
                          nAccountID, nCurrID, nDate, nSerial);
    if (!before.Step())
        throw Broken(code);
    const std::int64_t balance = std::int64_t(before.GetLong(0)) + nInOut;
    if (!FitsLong(balance))
        throw BalanceOutOfRange(Conn(), nAccountID, nCurrID);
    return std::int32_t(balance);
}

bool IOTableOper::OpensLaterThatDay(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate,
                                    std::int32_t nSerial)
{
    Connection& conn = Conn();
    Statement st(conn, "SELECT (SELECT count(*) FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 "
                       "AND (nDate, nSerial) < (?3, ?4)), "
                       "(SELECT nType FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 ORDER BY nDate, nSerial LIMIT 1), "
                       "(SELECT nDate FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 ORDER BY nDate, nSerial LIMIT 1)");
    st.Bind(nAccountID, nCurrID, nDate, nSerial);
    st.Step();
    return st.GetLong(0) == 0 && !st.IsNull(1) && st.GetLong(1) == kOpeningType && st.GetLong(2) == nDate;
}

std::int32_t IOTableOper::PostRow(const Movement& m)
{
    const Walk walk = PlanWalk(m.account, m.curr, m.date, m.serial, m.amount);
    const double rate = RateOf(m.curr);
    ApplyWalk(walk);
    return InsertRow(m, Conversion(m.amount, rate));
}

std::int32_t IOTableOper::AddInOut(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nInOut,
                                   std::int32_t nDate, std::int32_t nSubSortID, const QString& sRemark,
                                   std::int16_t nType)
{
    return Guarded([&] {
        const std::int16_t serial = NextSerial(nDate);
        Connection& conn = Conn();
        conn.BeginTrans();
        // The new row goes last on its date, so the rows before it are those dated on or before it.
        const std::int32_t balance = BalanceAfter(nAccountID, nCurrID, nDate, serial, nInOut, "493028");
        const std::int32_t id = PostRow({nAccountID, nCurrID, nDate, serial, nInOut, nType, balance, nSubSortID, sRemark});
        conn.CommitTrans();
        return id;
    });
}

void IOTableOper::DeleteInOut(std::int32_t nID)
{
    Guarded([&] {
        Connection& conn = Conn();
        conn.BeginTrans();
        const Movement m = ReadMovement(nID, "2337267");
        ApplyWalk(PlanWalk(m.account, m.curr, m.date, m.serial, -std::int64_t(m.amount)));
        std::int32_t rowID = 0;
        {
            Statement row(conn, "SELECT nID FROM InOut WHERE nDate=?1 AND nSerial=?2");
            row.Bind(m.date, m.serial);
            if (!row.Step())
                throw Broken("2337268");
            rowID = row.GetLong(0);
        }
        Statement(conn, "DELETE FROM InOut WHERE nID=?1").Bind(rowID).Run();
        conn.CommitTrans();
    });
}

std::int32_t IOTableOper::EditInOut(std::int32_t nID, std::int32_t nAccountID, std::int32_t nCurrID,
                                    std::int32_t nInOut, std::int32_t nDate, std::int32_t nSubSortID,
                                    const QString& sRemark)
{
    return Guarded([&] {
        Connection& conn = Conn();
        conn.BeginTrans();
        const Movement m = ReadMovement(nID, "2337268");

        if (nDate != m.date) {
            // A new date is a new place in the day order: the movement goes last on that date.
            DeleteInOut(nID);
            const std::int32_t newID = AddInOut(nAccountID, nCurrID, nInOut, nDate, nSubSortID, sRemark, m.type);
            conn.CommitTrans();
            return newID;
        }

        const bool sameChain = nAccountID == m.account && nCurrID == m.curr;
        if (!sameChain && OpensLaterThatDay(nAccountID, nCurrID, m.date, m.serial)) {
            // The new chain's opening row was added on this date after the movement (an opening
            // dated the day of the move): the movement goes after it, last on the date, as a
            // change of date would place it.
            DeleteInOut(nID);
            const std::int32_t newID = AddInOut(nAccountID, nCurrID, nInOut, nDate, nSubSortID, sRemark, m.type);
            conn.CommitTrans();
            return newID;
        }

        if (sameChain && nInOut == m.amount) {
            Statement update(conn, "UPDATE InOut SET sRemark=?1, nSubSortID=?2 WHERE nID=?3");
            update.Bind(sRemark, nSubSortID, nID);
            UpdateRow(update);
            conn.CommitTrans();
            return nID;
        }

        if (sameChain) {
            const std::int64_t delta = std::int64_t(nInOut) - m.amount;
            std::int64_t surplus = 0;
            {
                Statement row(conn, "SELECT nSurplus FROM InOut WHERE nID=?1");
                row.Bind(nID);
                if (!row.Step())
                    throw Broken("2337268");
                surplus = std::int64_t(row.GetLong(0)) + delta;
            }
            if (!FitsLong(surplus))
                throw BalanceOutOfRange(Conn(), m.account, m.curr);
            const Walk walk = PlanWalk(m.account, m.curr, m.date, m.serial, delta);
            const double rate = RateOf(m.curr);
            Statement update(conn, "UPDATE InOut SET sRemark=?1, nSubSortID=?2, nInOut=?3, nSurplus=?4, "
                                   "fConversionInOut=?5 WHERE nID=?6");
            update.Bind(sRemark, nSubSortID, nInOut, std::int32_t(surplus), Conversion(nInOut, rate), nID);
            UpdateRow(update);
            ApplyWalk(walk);
            conn.CommitTrans();
            return nID;
        }

        // Same date, another chain: the movement keeps its date, serial and type. Everything is
        // read and checked first; the writes then follow in their order.
        const std::int32_t newSurplus = BalanceAfter(nAccountID, nCurrID, m.date, m.serial, nInOut, "665870");
        const Walk toNew = PlanWalk(nAccountID, nCurrID, m.date, m.serial, nInOut);
        const Walk fromOld = PlanWalk(m.account, m.curr, m.date, m.serial, -std::int64_t(m.amount));
        const double rate = RateOf(nCurrID);

        {
            Statement update(conn, "UPDATE InOut SET sRemark=?1, nSubSortID=?2 WHERE nID=?3");
            update.Bind(sRemark, nSubSortID, nID);
            UpdateRow(update);
        }
        ApplyWalk(toNew);
        ApplyWalk(fromOld);
        std::int32_t rowID = 0;
        {
            ChainStatement row(conn, "SELECT nID FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nDate=?3 AND nSerial=?4",
                               m.account, m.curr, m.date, m.serial);
            if (!row.Step())
                throw Broken("6547843");
            rowID = row.GetLong(0);
        }
        Statement update(conn, "UPDATE InOut SET nAccountID=?1, nCurrID=?2, nInOut=?3, nSurplus=?4, "
                               "fConversionInOut=?5 WHERE nID=?6");
        update.Bind(nAccountID, nCurrID, nInOut, newSurplus, Conversion(nInOut, rate), rowID);
        UpdateRow(update);
        conn.CommitTrans();
        return nID;
    });
}

std::int32_t IOTableOper::TestAndAddStartMoney(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate,
                                               bool bOneCurrency)
{
    // The one-currency flag only narrows what the host shows; the opening row is the same.
    (void)bOneCurrency;
    return Guarded([&]() -> std::int32_t {
        Connection& conn = Conn();
        {
            Statement opening(conn, "SELECT nDate FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nType=?3 "
                                    "ORDER BY nDate, nSerial LIMIT 1");
            opening.Bind(nAccountID, nCurrID, kOpeningType);
            if (opening.Step())
                return opening.GetLong(0);
        }

        std::int32_t amount = 0;
        std::int32_t date = nDate;
        const ChainNames names = NamesOfChain(conn, nAccountID, nCurrID);
        if (!OpeningAsker().AskOpeningQuestion(OpeningQuestionText(names.account, names.currency), nAccountID,
                                               nCurrID, nDate, amount, date))
            return -1;
        if (!DateIntToDate(date).isValid() || date < 10000101) {
            PVMessageBox(nullptr, QStringLiteral("开户日期无效。"), MsgIcon::Warning);
            return -1;
        }
        // The opening row must stay first in its chain: a new row goes last on its date, so
        // it has to be dated before every row the chain already has.
        std::int32_t first = 0;
        {
            Statement earliest(conn, "SELECT nDate FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 "
                                     "ORDER BY nDate, nSerial LIMIT 1");
            earliest.Bind(nAccountID, nCurrID);
            if (earliest.Step())
                first = earliest.GetLong(0);
        }
        if (first != 0 && date >= first) {
            PVMessageBox(nullptr,
                         QStringLiteral("开户日期必须早于该帐户在这一币种下的第一条记录（%1）。\n\n没有添加开户金额。")
                             .arg(FormatDateInt(first)),
                         MsgIcon::Warning);
            return -1;
        }

        const std::int16_t serial = NextSerial(date);
        conn.BeginTrans();
        // Rows already in the chain (from elsewhere) now stand on top of the opening amount.
        PostRow({nAccountID, nCurrID, date, serial, amount, kOpeningType, amount, -1, QString()});
        conn.CommitTrans();
        return date;
    });
}
