/*
 * Writes loans and repayments together with the InOut movements they point to through nInOutID,
 * and reads them back for editing. An add or edit checks its input and the stored rows, gives the
 * entered amount its posting sign, asks the ledger about the opening date, and then changes
 * movement and record in one transaction. Refusals come back as a WriteResult with a text, while
 * database errors are thrown. Settling changes nothing but nOK, yet a settled loan blocks adding,
 * editing and deleting its repayments. The readers at the end reverse the posting sign.
 */
#include "LoanWrites.h"

#include "Database.h"
#include "IOTableOper.h"
#include "MoneyText.h"

#include <limits>
#include <optional>

namespace loans {

namespace {
// STR 20700 and STR 20704: the opening row was added, the record was not.
const char16_t kLoanBeforeOpening[] = u"已成功添加帐户开户金额。\n\n但添加借贷记录失败，记录日期早于开户日期。";
const char16_t kRepayBeforeOpening[] = u"已成功添加帐户开户金额。\n\n但添加还款记录失败，记录日期早于开户日期。";
const char16_t kCash[] = u"现金";

// A missing connection is thrown as a database error, not returned as a refusal, so the functions
// below can use the reference without a test.
Connection& Conn(IOTableOper& oper)
{
    if (!oper.m_pConnection)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有打开的数据库连接。"));
    return *oper.m_pConnection;
}

// An add has no row yet and keeps the -1; edits and deletes pass the id of the record they were
// asked to change.
WriteResult Refused(QString text, std::int32_t id = -1)
{
    WriteResult r;
    r.outcome = WriteOutcome::Refused;
    r.nID = id;
    r.message = std::move(text);
    return r;
}

// The amount as posted: lent loans and repayments of borrowed loans leave the account.
std::optional<std::int32_t> Signed(std::int32_t entered, bool negate)
{
    // Widened first because the lowest 32-bit value has no 32-bit opposite: negating -2147483648
    // gives 2147483648, which the range test turns into an empty result instead of an overflow.
    const std::int64_t v = negate ? -std::int64_t(entered) : std::int64_t(entered);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(v);
}

// Runs body(r) in one transaction and commits it. A refusal of the ledger's rolls it back and
// comes back Refused with its text and refusedID; a database error is thrown after the rollback.
template <class Body>
WriteResult InTransaction(Connection& conn, WriteResult r, std::int32_t refusedID, Body&& body)
{
    try {
        // The transaction object lives inside the try block, so it is gone before the handler
        // builds its result. The handler drops r, and with it the ids body may have set for rows
        // that were rolled back.
        Transaction tx(conn);
        body(r);
        tx.Commit();
    } catch (const LedgerRefusal& e) {
        return Refused(e.text(), refusedID);
    }
    return r;
}

// True when sql, a count(*) with the one parameter id, counts any row.
bool CountsAny(Connection& conn, const char* sql, std::int32_t id)
{
    Statement st(conn, sql);
    st.Bind(id);
    // A count(*) gives one row even when nothing matches, so the result of Step needs no test.
    st.Step();
    return st.GetLong(0) > 0;
}

// An account the editors offer: enabled, of a kind 1 to 100.
bool AccountOffered(Connection& conn, std::int32_t account)
{
    return CountsAny(conn, "SELECT count(*) FROM Account WHERE nID=?1 AND bEnable=TRUE AND nType>=1 AND nType<=100",
                     account);
}

bool CurrencyExists(Connection& conn, std::int32_t curr)
{
    return CountsAny(conn, "SELECT count(*) FROM [Currency] WHERE nID=?1", curr);
}

// The loan's nOK; empty when there is no such loan.
std::optional<bool> ReadSettled(Connection& conn, std::int32_t loanID)
{
    Statement st(conn, "SELECT nOK FROM Loanbook WHERE nID=?1");
    st.Bind(loanID);
    if (!st.Step())
        return std::nullopt;
    return st.GetByte(0) != 0;
}

bool HasOpeningRow(Connection& conn, std::int32_t account, std::int32_t curr)
{
    // The opening row comes first in its chain, so the walk of the chain index stops at once.
    Statement st(conn, "SELECT 1 FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nType=?3 LIMIT 1");
    st.Bind(account, curr, std::int32_t(kOpeningType));
    return st.Step();
}

QString AccountRefusal(std::int32_t account, const QString& what)
{
    return QStringLiteral("帐户 %1 不存在、已停用或不可选择，%2没有保存。").arg(account).arg(what);
}

QString CurrencyRefusal(std::int32_t curr, const QString& what)
{
    // Below 1 is no currency at all (none chosen, or no main currency), not a currency "-1".
    if (curr < 1)
        return QStringLiteral("没有选择币种，%1没有保存。").arg(what);
    return QStringLiteral("币种 %1 不存在，%2没有保存。").arg(curr).arg(what);
}

// The ledger's question before a posting. Empty: go on. Otherwise the result to return.
// A date before the opening is refused saying only what happened: STR 20700/20704 when the
// opening row was just added for an add, else the dates and that nothing was saved or changed.
std::optional<WriteResult> AskOpening(IOTableOper& oper, std::int32_t account, std::int32_t curr,
                                      std::int32_t date, bool bOneCurrency, bool loan, bool adding,
                                      std::int32_t id, std::int32_t& openingDate)
{
    Connection& conn = Conn(oper);
    // Read before the ledger is asked, since that call can add the opening row; afterwards an old
    // row and a new one would look the same.
    const bool hadOpening = HasOpeningRow(conn, account, curr);
    try {
        // This runs before the record's own transaction begins, so an opening row added here stays
        // even if the record is refused later. The messages below therefore mention it.
        openingDate = oper.TestAndAddStartMoney(account, curr, date, bOneCurrency);
    } catch (const LedgerRefusal& e) {
        return Refused(e.text(), id);
    }
    // A negative answer ends the write as Declined, with no message set here.
    if (openingDate < 0) {
        WriteResult r;
        r.outcome = WriteOutcome::Declined;
        r.nID = id;
        return r;
    }
    // A record dated on the opening day itself is accepted; an earlier one falls through to the
    // BeforeOpening result.
    if (openingDate <= date)
        return std::nullopt;
    WriteResult r;
    r.outcome = WriteOutcome::BeforeOpening;
    r.nID = id;
    r.nOpeningDate = openingDate;
    if (adding && !hadOpening) {
        r.message = QString::fromUtf16(loan ? kLoanBeforeOpening : kRepayBeforeOpening);
        return r;
    }
    const QString what = loan ? QStringLiteral("借贷") : QStringLiteral("还款");
    const QString reason = (adding ? QStringLiteral("添加%1记录失败，记录日期 %2 早于开户日期 %3。\n\n%1记录没有保存。")
                                   : QStringLiteral("修改%1记录失败，记录日期 %2 早于开户日期 %3。\n\n%1记录没有修改。"))
                               .arg(what, FormatDateInt(date), FormatDateInt(openingDate));
    // An add without an earlier opening row has already returned, so the prefix is for edits:
    // nothing of the record changed, but the opening row was added and the text has to say so.
    r.message = hadOpening ? reason : QStringLiteral("已成功添加帐户开户金额。\n\n但") + reason;
    return r;
}

// The stored state that the checks compare with. The account and currency come from the loan's
// movement, as Loanbook itself holds just the link to it.
struct LoanHead {
    std::int32_t action = 0;
    std::int32_t inOutID = -1;
    std::int32_t account = 0;
    std::int32_t curr = -1;
    bool settled = false;
    bool noDue = false;  // dateIntRe is NULL
};

// The loan's Loanbook row and its movement's chain; false when either is missing.
bool ReadHead(Connection& conn, std::int32_t loanID, LoanHead& h)
{
    Statement st(conn, "SELECT nAction, nInOutID, nOK, nAccountID, nCurrID, dateIntRe IS NULL FROM Loanbook "
                       "LEFT JOIN InOut ON Loanbook.nInOutID = InOut.nID WHERE Loanbook.nID=?1");
    st.Bind(loanID);
    // A NULL account means that the LEFT JOIN found no movement. Such a loan counts as missing
    // here, because without its movement there is no account or currency to compare or reuse.
    if (!st.Step() || st.IsNull(3))
        return false;
    h.action = st.GetByte(0);
    h.inOutID = st.GetLong(1);
    h.settled = st.GetByte(2) != 0;
    h.account = st.GetLong(3);
    h.curr = st.GetLong(4);
    h.noDue = st.GetLong(5) != 0;
    return true;
}

QString NoLoan(std::int32_t loanID)
{
    return QStringLiteral("没有 nID 为 %1 的借贷记录。").arg(loanID);
}

QString NoRepayment(std::int32_t id)
{
    return QStringLiteral("没有 nID 为 %1 的还款记录。").arg(id);
}

QString SettledRefusal(std::int32_t loanID, const QString& what)
{
    return QStringLiteral("借贷 %1 已结清，不能%2还款记录；请先取消结清。").arg(loanID).arg(what);
}

QString PlainDate(const QDate& d)
{
    return FormatDateText(d);
}
}  // namespace

WriteResult AddLoan(IOTableOper& oper, const LoanInput& in, bool bOneCurrency)
{
    Connection& conn = Conn(oper);
    const QString what = QStringLiteral("借贷记录");
    // The input checks come before AskOpening because that step can already write an opening row,
    // which a bad date, account, currency or amount must not leave behind.
    if (!in.dtDate.isValid() || !in.dtIntRe.isValid())
        return Refused(QStringLiteral("借贷日期或预计还款日期无效，借贷记录没有保存。"));
    if (!AccountOffered(conn, in.nAccountID))
        return Refused(AccountRefusal(in.nAccountID, what));
    if (!CurrencyExists(conn, in.nCurrID))
        return Refused(CurrencyRefusal(in.nCurrID, what));
    // Lending takes money out of the account: 100.00 lent is entered as 10000 and posted as
    // -10000, while the same sum borrowed is posted as 10000.
    const auto amount = Signed(in.nInOut, in.nAction == kActionLent);
    if (!amount)
        return Refused(QStringLiteral("借贷金额超出可记录的范围，借贷记录没有保存。"));

    const std::int32_t d = DateToDateInt(in.dtDate);
    std::int32_t opening = 0;
    if (auto stop = AskOpening(oper, in.nAccountID, in.nCurrID, d, bOneCurrency, true, true, -1, opening))
        return *stop;
    const QString person = in.sPerson.trimmed();

    WriteResult r;
    r.nOpeningDate = opening;
    return InTransaction(conn, r, -1, [&](WriteResult& w) {
        // The movement goes first because the Loanbook row needs its id. If the insert then fails,
        // the transaction takes the movement back as well.
        const std::int32_t m = oper.AddInOut(in.nAccountID, in.nCurrID, *amount, d, -1, in.sRemark, kLoanMoveType);
        Statement st(conn, "INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (?1, 0, ?2, ?3, ?4)");
        st.Bind(std::int32_t(in.nAction == kActionLent ? 0 : 1), person, PlainDate(in.dtIntRe), m);
        st.Run();
        // Read straight after the Loanbook insert; another insert in between would change the
        // value.
        w.nID = std::int32_t(conn.LastInsertRowId());
        w.nInOutID = m;
    });
}

WriteResult EditLoan(IOTableOper& oper, std::int32_t nLoanID, const LoanInput& in, bool bOneCurrency)
{
    Connection& conn = Conn(oper);
    const QString what = QStringLiteral("借贷记录的修改");
    LoanHead old;
    if (!ReadHead(conn, nLoanID, old))
        return Refused(NoLoan(nLoanID), nLoanID);
    // A loan stored without a due date keeps none unless one is given.
    if (!in.dtDate.isValid() || (!in.dtIntRe.isValid() && !old.noDue))
        return Refused(QStringLiteral("借贷日期或预计还款日期无效，借贷记录没有修改。"), nLoanID);
    const int action = in.nAction == kActionLent ? 0 : 1;
    // Repayments were posted in the loan's currency and with a sign that follows its action.
    // Turning a lent loan into a borrowed one would make a stored repayment of 3000 read as -3000,
    // so both are frozen once a repayment exists.
    if ((action != old.action || in.nCurrID != old.curr) &&
        CountsAny(conn, "SELECT count(*) FROM LNReturn WHERE nLNID=?1", nLoanID))
        return Refused(QStringLiteral("借贷 %1 已有还款记录，不能改变它的行为和币种；借贷记录没有修改。").arg(nLoanID),
                       nLoanID);
    // Just a changed account is tested, so a loan on an account that has since been disabled can
    // still have its other fields edited. The currency test below works the same way.
    if (in.nAccountID != old.account && !AccountOffered(conn, in.nAccountID))
        return Refused(AccountRefusal(in.nAccountID, what), nLoanID);
    if (in.nCurrID != old.curr && !CurrencyExists(conn, in.nCurrID))
        return Refused(CurrencyRefusal(in.nCurrID, what), nLoanID);
    const auto amount = Signed(in.nInOut, action == 0);
    if (!amount)
        return Refused(QStringLiteral("借贷金额超出可记录的范围，借贷记录没有修改。"), nLoanID);

    const std::int32_t d = DateToDateInt(in.dtDate);
    std::int32_t opening = 0;
    if (auto stop = AskOpening(oper, in.nAccountID, in.nCurrID, d, bOneCurrency, true, false, nLoanID, opening))
        return *stop;
    const QString person = in.sPerson.trimmed();

    WriteResult r;
    r.nID = nLoanID;
    r.nOpeningDate = opening;
    r.bSettled = old.settled;
    return InTransaction(conn, r, nLoanID, [&](WriteResult& w) {
        // The loan is linked to whatever movement id EditInOut returns, not assumed to keep the
        // old one.
        const std::int32_t m =
            oper.EditInOut(old.inOutID, in.nAccountID, in.nCurrID, *amount, d, -1, in.sRemark);
        Statement st(conn, "UPDATE Loanbook SET nAction=?1, sPerson=?2, dateIntRe=?3, nInOutID=?4 WHERE nID=?5");
        // An invalid due date gets this far just for a loan that had none, and is bound as NULL so
        // that it still has none.
        st.Bind(std::int32_t(action), person, in.dtIntRe.isValid() ? QVariant(PlainDate(in.dtIntRe)) : QVariant(), m,
                nLoanID);
        st.Run();
        w.nInOutID = m;
    });
}

WriteResult DeleteLoan(IOTableOper& oper, std::int32_t nLoanID)
{
    Connection& conn = Conn(oper);
    // A plain count is used instead of ReadHead, so a loan whose movement is missing is not
    // reported as nonexistent. The settled flag does not prevent deletion.
    if (!CountsAny(conn, "SELECT count(*) FROM Loanbook WHERE nID=?1", nLoanID))
        return Refused(NoLoan(nLoanID), nLoanID);
    WriteResult r;
    r.nID = nLoanID;
    return InTransaction(conn, r, nLoanID, [&](WriteResult&) {
        // The ids are collected first and the statement is closed by its block, so no query on
        // LNReturn is still running while the movements are deleted.
        std::vector<std::int32_t> moves;
        {
            Statement st(conn, "SELECT nInOutID FROM LNReturn WHERE nLNID=?1 ORDER BY nID");
            st.Bind(nLoanID);
            while (st.Step())
                moves.push_back(st.GetLong(0));
        }
        // The movements go before the LNReturn rows, and the loan's own movement before its
        // Loanbook row. A refusal by the ledger at any of them rolls back the whole deletion, so
        // no half of a loan remains.
        for (const std::int32_t m : moves)
            oper.DeleteInOut(m);
        Statement(conn, "DELETE FROM LNReturn WHERE nLNID=?1").Bind(nLoanID).Run();
        std::int32_t own = -1;
        {
            // The link has to be read while the Loanbook row still exists.
            Statement st(conn, "SELECT nInOutID FROM Loanbook WHERE nID=?1");
            st.Bind(nLoanID);
            st.Step();
            own = st.GetLong(0);
        }
        oper.DeleteInOut(own);
        Statement(conn, "DELETE FROM Loanbook WHERE nID=?1").Bind(nLoanID).Run();
    });
}

WriteResult AddRepayment(IOTableOper& oper, const RepayInput& in, bool bOneCurrency)
{
    Connection& conn = Conn(oper);
    const QString what = QStringLiteral("还款记录");
    LoanHead loan;
    if (!ReadHead(conn, in.nLoanID, loan))
        return Refused(NoLoan(in.nLoanID));
    // The loan must be reopened before its repayments can change; EditRepayment and
    // DeleteRepayment hold to the same rule.
    if (loan.settled)
        return Refused(SettledRefusal(in.nLoanID, QStringLiteral("添加")));
    if (!in.dtDate.isValid())
        return Refused(QStringLiteral("还款日期无效，还款记录没有保存。"));
    if (!AccountOffered(conn, in.nAccountID))
        return Refused(AccountRefusal(in.nAccountID, what));
    // RepayInput's currency is not asked for: a repayment takes the loan's. That currency's row
    // may have gone since the loan was stored, hence the test.
    if (!CurrencyExists(conn, loan.curr))
        return Refused(CurrencyRefusal(loan.curr, what));
    // The sign is the reverse of the loan's: 30.00 paid back on a borrowed loan is posted as
    // -3000, on a lent loan as 3000. This is what lets the totals net the two by adding stored
    // amounts.
    const auto amount = Signed(in.nInOut, loan.action == 1);
    if (!amount)
        return Refused(QStringLiteral("还款金额超出可记录的范围，还款记录没有保存。"));

    const std::int32_t d = DateToDateInt(in.dtDate);
    std::int32_t opening = 0;
    if (auto stop = AskOpening(oper, in.nAccountID, loan.curr, d, bOneCurrency, false, true, -1, opening))
        return *stop;

    WriteResult r;
    r.nOpeningDate = opening;
    r.bSettled = false;
    return InTransaction(conn, r, -1, [&](WriteResult& w) {
        const std::int32_t m = oper.AddInOut(in.nAccountID, loan.curr, *amount, d, -1, in.sRemark, kRepayMoveType);
        Statement(conn, "INSERT INTO LNReturn (nLNID, nInOutID) VALUES (?1, ?2)").Bind(in.nLoanID, m).Run();
        w.nID = std::int32_t(conn.LastInsertRowId());
        w.nInOutID = m;
    });
}

namespace {
struct RepayHead {
    std::int32_t loanID = -1;
    std::int32_t inOutID = -1;
    std::int32_t account = 0;
};

bool ReadRepayHead(Connection& conn, std::int32_t id, RepayHead& h)
{
    Statement st(conn, "SELECT nLNID, nInOutID, nAccountID FROM LNReturn "
                       "LEFT JOIN InOut ON LNReturn.nInOutID = InOut.nID WHERE LNReturn.nID=?1");
    st.Bind(id);
    // As with ReadHead, a NULL account shows that the movement is missing, and the repayment is
    // then treated as not found.
    if (!st.Step() || st.IsNull(2))
        return false;
    h.loanID = st.GetLong(0);
    h.inOutID = st.GetLong(1);
    h.account = st.GetLong(2);
    return true;
}
}  // namespace

WriteResult EditRepayment(IOTableOper& oper, std::int32_t nReturnID, const RepayInput& in, bool bOneCurrency)
{
    Connection& conn = Conn(oper);
    RepayHead rep;
    if (!ReadRepayHead(conn, nReturnID, rep))
        return Refused(NoRepayment(nReturnID), nReturnID);
    // The loan supplies the settled flag, the currency and the direction of the amount; the
    // input's own nLoanID is not used, so an edit cannot move a repayment to another loan.
    LoanHead loan;
    if (!ReadHead(conn, rep.loanID, loan))
        return Refused(NoLoan(rep.loanID), nReturnID);
    if (loan.settled)
        return Refused(SettledRefusal(rep.loanID, QStringLiteral("修改")), nReturnID);
    if (!in.dtDate.isValid())
        return Refused(QStringLiteral("还款日期无效，还款记录没有修改。"), nReturnID);
    // The currency stays the loan's, so a changed account is the one reference left to test.
    if (in.nAccountID != rep.account && !AccountOffered(conn, in.nAccountID))
        return Refused(AccountRefusal(in.nAccountID, QStringLiteral("还款记录的修改")), nReturnID);
    const auto amount = Signed(in.nInOut, loan.action == 1);
    if (!amount)
        return Refused(QStringLiteral("还款金额超出可记录的范围，还款记录没有修改。"), nReturnID);

    const std::int32_t d = DateToDateInt(in.dtDate);
    std::int32_t opening = 0;
    if (auto stop = AskOpening(oper, in.nAccountID, loan.curr, d, bOneCurrency, false, false, nReturnID, opening))
        return *stop;

    WriteResult r;
    r.nID = nReturnID;
    r.nOpeningDate = opening;
    return InTransaction(conn, r, nReturnID, [&](WriteResult& w) {
        const std::int32_t m = oper.EditInOut(rep.inOutID, in.nAccountID, loan.curr, *amount, d, -1, in.sRemark);
        // The repayment follows the movement id that EditInOut returned, in the same transaction
        // as the edit itself.
        Statement(conn, "UPDATE LNReturn SET nInOutID=?1 WHERE nID=?2").Bind(m, nReturnID).Run();
        w.nInOutID = m;
    });
}

WriteResult DeleteRepayment(IOTableOper& oper, std::int32_t nReturnID)
{
    Connection& conn = Conn(oper);
    RepayHead rep;
    {
        // Read without the InOut join, so a repayment whose movement is missing still gets as far
        // as the deletion.
        Statement st(conn, "SELECT nLNID, nInOutID FROM LNReturn WHERE nID=?1");
        st.Bind(nReturnID);
        if (!st.Step())
            return Refused(NoRepayment(nReturnID), nReturnID);
        rep.loanID = st.GetLong(0);
        rep.inOutID = st.GetLong(1);
    }
    // A repayment whose loan no longer exists gives an empty optional, counts as not settled and
    // may be deleted.
    if (ReadSettled(conn, rep.loanID).value_or(false))
        return Refused(SettledRefusal(rep.loanID, QStringLiteral("删除")), nReturnID);
    WriteResult r;
    r.nID = nReturnID;
    return InTransaction(conn, r, nReturnID, [&](WriteResult&) {
        oper.DeleteInOut(rep.inOutID);
        Statement(conn, "DELETE FROM LNReturn WHERE nID=?1").Bind(nReturnID).Run();
    });
}

namespace {
// An empty want toggles the stored state, while true or false asks for that state. For a settled
// loan an empty want gives next = false, and an explicit true is refused because nothing would
// change. The repaid sum is not compared with the loan, so settling does not depend on full
// repayment.
WriteResult SetSettled(IOTableOper& oper, std::int32_t nLoanID, std::optional<bool> want)
{
    Connection& conn = Conn(oper);
    const std::optional<bool> stored = ReadSettled(conn, nLoanID);
    if (!stored)
        return Refused(NoLoan(nLoanID), nLoanID);
    const bool settled = *stored;
    const bool next = want.value_or(!settled);
    if (want && next == settled)
        return Refused(settled ? QStringLiteral("借贷 %1 已经结清。").arg(nLoanID)
                               : QStringLiteral("借贷 %1 没有结清，不用取消结清。").arg(nLoanID),
                       nLoanID);
    // One statement makes the whole change, so no transaction is opened around it.
    Statement(conn, "UPDATE Loanbook SET nOK=?1 WHERE nID=?2").Bind(std::int32_t(next ? 1 : 0), nLoanID).Run();
    WriteResult r;
    r.nID = nLoanID;
    r.bSettled = next;
    return r;
}
}  // namespace

WriteResult SettleLoan(IOTableOper& oper, std::int32_t nLoanID)
{
    return SetSettled(oper, nLoanID, true);
}

WriteResult ReopenLoan(IOTableOper& oper, std::int32_t nLoanID)
{
    return SetSettled(oper, nLoanID, false);
}

WriteResult ToggleSettled(IOTableOper& oper, std::int32_t nLoanID)
{
    return SetSettled(oper, nLoanID, std::nullopt);
}

// Returns the loan in the form the editor enters it, so that passing it to EditLoan unchanged
// posts the same amount again. A NULL due date becomes an invalid QDate, which EditLoan accepts
// for such a loan. When no row is found, out keeps its old content.
bool ReadLoan(IOTableOper& oper, std::int32_t nLoanID, StoredLoan& out)
{
    Connection& conn = Conn(oper);
    Statement st(conn, "SELECT nAction, sPerson, dateIntRe, nDate, nInOut, nAccountID, nCurrID, sRemark, nOK, "
                       "(SELECT nInOutID FROM Loanbook WHERE Loanbook.nID=v_Loanbook.nID), "
                       "(SELECT count(*) FROM LNReturn WHERE nLNID=v_Loanbook.nID) FROM v_Loanbook WHERE nID=?1");
    st.Bind(nLoanID);
    if (!st.Step())
        return false;
    out = StoredLoan{};
    out.nID = nLoanID;
    LoanInput& in = out.input;
    in.nAction = st.GetByte(0) == 0 ? kActionLent : kActionBorrowed;
    in.sPerson = st.GetText(1, true);
    // Read as the loan list reads it, so the editor starts from the due date the list shows.
    in.dtIntRe = st.IsNull(2) ? QDate() : st.GetDate(2);
    in.dtDate = DateIntToDate(st.GetLong(3));
    // Undoes Signed: a lent loan stored as -10000 is returned as 10000. The negation is done in 64
    // bits before narrowing.
    const std::int64_t stored = st.GetLong(4);
    in.nInOut = std::int32_t(in.nAction == kActionLent ? -stored : stored);
    in.nAccountID = st.GetLong(5);
    in.nCurrID = st.GetLong(6);
    in.sRemark = st.GetText(7, true);
    out.bSettled = st.GetByte(8) != 0;
    out.nInOutID = st.GetLong(9);
    // Tells the caller whether EditLoan will hold the action and currency fixed.
    out.bHasReturns = st.GetLong(10) > 0;
    return true;
}

bool ReadRepayment(IOTableOper& oper, std::int32_t nReturnID, StoredRepayment& out)
{
    Connection& conn = Conn(oper);
    Statement st(conn, "SELECT nLNID, nInOutID, nDate, nInOut, nAccountID, nCurrID, sRemark, nAction "
                       "FROM v_LNReturn WHERE nID=?1");
    st.Bind(nReturnID);
    if (!st.Step())
        return false;
    // Cleared once the row is known to exist, so values from an earlier read do not survive while
    // a failed read leaves out alone.
    out = StoredRepayment{};
    out.nID = nReturnID;
    out.input.nLoanID = st.GetLong(0);
    out.nInOutID = st.GetLong(1);
    out.input.dtDate = DateIntToDate(st.GetLong(2));
    // Here a nonzero action, a borrowed loan, is the negated case: its repayment stored as -3000
    // comes back as 3000.
    const std::int64_t stored = st.GetLong(3);
    out.input.nInOut = std::int32_t(st.GetShort(7) != 0 ? -stored : stored);
    out.input.nAccountID = st.GetLong(4);
    out.nCurrID = st.GetLong(5);
    out.input.sRemark = st.GetText(6, true);
    return true;
}

std::vector<RepaymentRow> ReadRepaymentRows(IOTableOper& oper, std::int32_t nLoanID)
{
    Connection& conn = Conn(oper);
    // The LEFT JOINs keep repayments whose account or currency row is missing; the loop below
    // gives those a substitute text or format. A loan without repayments yields an empty vector.
    Statement st(conn,
                 "SELECT v_LNReturn.*, Account.sName AS sBBName,nShowFormat, sSign FROM (v_LNReturn LEFT JOIN Account "
                 "ON v_LNReturn.nAccountID=Account.nID) LEFT JOIN [Currency] ON v_LNReturn.nCurrID=[Currency].nID "
                 "WHERE nLNID=?1 ORDER BY nDate");
    st.Bind(nLoanID);
    std::vector<RepaymentRow> rows;
    // The column positions are looked up once by name, so the loop does not depend on the order in
    // which the view lists its columns.
    const int cDate = st.ColumnIndex("nDate"), cInOut = st.ColumnIndex("nInOut"), cAction = st.ColumnIndex("nAction"),
              cFormat = st.ColumnIndex("nShowFormat"), cSign = st.ColumnIndex("sSign"),
              cName = st.ColumnIndex("sBBName"), cAccount = st.ColumnIndex("nAccountID"),
              cRemark = st.ColumnIndex("sRemark"), cID = st.ColumnIndex("nID");
    while (st.Step()) {
        RepaymentRow row;
        row.nID = st.GetLong(cID);
        row.nDate = st.GetLong(cDate);
        row.cells[1] = FormatDateInt(row.nDate);
        // Turned positive as in ReadRepayment; both the numeric amount and the text cell use this
        // value, so they agree in sign.
        std::int64_t amount = st.GetLong(cInOut);
        if (st.GetShort(cAction) != 0)
            amount = -amount;
        row.nAmount = amount;
        // A repayment whose currency row is gone shows the plain grouped amount.
        const bool noCurrency = st.IsNull(cFormat);
        row.nShowFormat = noCurrency ? std::int16_t(1) : st.GetShort(cFormat);
        row.sSign = noCurrency ? QString() : st.GetText(cSign, true);
        row.cells[2] = FormatMoneyText(row.nShowFormat, row.sSign, double(amount) * 0.01);
        // An account id below 1 shows as cash, and so does an account whose name cannot be found.
        // The id is tested first, so a name joined to such an id is not used.
        row.cells[3] = st.GetLong(cAccount) < 1 || st.IsNull(cName) ? QString::fromUtf16(kCash) : st.GetText(cName);
        row.cells[4] = st.GetText(cRemark, true);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace loans
