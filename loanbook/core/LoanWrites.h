// Writing loans and repayments: each add, change and delete is one transaction on the ledger's
// connection, posted through IOTableOper. The loan editor, the repayment list, pvledger and the
// tests all write through these functions; the dialogs only collect the user's choices.
#pragma once

#include "loanbookcore_export.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

class IOTableOper;

namespace loans {

// Movement types the loans module posts.
constexpr std::int16_t kLoanMoveType = 5;
constexpr std::int16_t kRepayMoveType = 102;

// nAction of a loan.
constexpr int kActionLent = 0;     // "借给别人": the movement leaves the account (stored negative)
constexpr int kActionBorrowed = 1;  // "向别人借": the movement enters the account (stored positive)

// What the loan editor hands back.
struct LoanInput {
    int nAction = kActionLent;
    QString sPerson;           // as typed; stored without leading and trailing blanks
    std::int32_t nInOut = 0;   // hundredths in the positive sense, as entered (ParseAmountText)
    QDate dtDate;              // loan date
    QDate dtIntRe;             // expected repayment date
    std::int32_t nAccountID = 0;
    std::int32_t nCurrID = -1;
    QString sRemark;           // stored as typed
};

// What the repayment editor hands back. The currency is always the loan's.
struct RepayInput {
    std::int32_t nLoanID = 0;  // the loan repaid; read by AddRepayment only
    std::int32_t nInOut = 0;   // hundredths in the positive sense, as entered
    QDate dtDate;
    std::int32_t nAccountID = 0;
    QString sRemark;
};

enum class WriteOutcome {
    Written,        // committed
    Declined,       // no opening row and none added (the opening question declined): nothing written, no message
    BeforeOpening,  // the date is before the account's opening date: `message` says so; an opening row
                    // the ledger just added stays, nothing else is written
    Refused,        // refused by a rule (unknown record, settled loan, kept action or currency, the
                    // ledger's own refusal...): `message` says why; everything the command wrote is rolled back
};

// A database error is thrown as DbError after the command's transaction has been rolled back;
// the dialogs end the program with it (ReportErrorAndExit) as every command does. The ledger's
// own refusals (LedgerRefusal) never escape: they come back as Refused with their text.
struct WriteResult {
    WriteOutcome outcome = WriteOutcome::Written;
    std::int32_t nID = -1;         // the loan or repayment (the new one after an add)
    std::int32_t nInOutID = -1;    // the movement that now carries it (-1 after a delete or a settle)
    std::int32_t nOpeningDate = 0; // opening date of the movement's chain, yyyymmdd, when it was asked
    bool bSettled = false;         // nOK after SettleLoan/ReopenLoan/ToggleSettled
    QString message;               // the text to show (Chinese); empty for Written and Declined

    bool Ok() const { return outcome == WriteOutcome::Written; }
};

// Adding: TestAndAddStartMoney before the transaction (STR 20700 when the loan is dated before
// the opening date), then AddInOut (type 5, lent negative) and the Loanbook row (nOK 0).
LOANBOOKCORE_EXPORT WriteResult AddLoan(IOTableOper& oper, const LoanInput& in, bool bOneCurrency);

// Changing: a loan that has repayments keeps its action and currency (a different one is
// refused); EditInOut's returned id is stored in nInOutID; nOK is left as it was. A loan stored
// without a due date keeps none when in.dtIntRe is not a valid date.
LOANBOOKCORE_EXPORT WriteResult EditLoan(IOTableOper& oper, std::int32_t nLoanID, const LoanInput& in,
                                         bool bOneCurrency);

// Deleting, one transaction: the repayments' movements first, their LNReturn rows, then the
// loan's movement and its Loanbook row.
LOANBOOKCORE_EXPORT WriteResult DeleteLoan(IOTableOper& oper, std::int32_t nLoanID);

// Adding a repayment to in.nLoanID: in the loan's currency, +amount for a lent loan, -amount for a
// borrowed one, type 102 (STR 20704 when dated before the opening date). A settled loan is refused.
LOANBOOKCORE_EXPORT WriteResult AddRepayment(IOTableOper& oper, const RepayInput& in, bool bOneCurrency);

// Changing a repayment (in.nLoanID is ignored); a settled loan is refused.
LOANBOOKCORE_EXPORT WriteResult EditRepayment(IOTableOper& oper, std::int32_t nReturnID, const RepayInput& in,
                                              bool bOneCurrency);

// Deleting one repayment and its movement in one transaction; a settled loan is refused.
LOANBOOKCORE_EXPORT WriteResult DeleteRepayment(IOTableOper& oper, std::int32_t nReturnID);

// Settling (nOK 1) and reopening (nOK 0); no ledger change. Settling a settled loan or reopening an
// open one is refused with a message. ToggleSettled is the repayment list's 结清/取消结清 button.
LOANBOOKCORE_EXPORT WriteResult SettleLoan(IOTableOper& oper, std::int32_t nLoanID);
LOANBOOKCORE_EXPORT WriteResult ReopenLoan(IOTableOper& oper, std::int32_t nLoanID);
LOANBOOKCORE_EXPORT WriteResult ToggleSettled(IOTableOper& oper, std::int32_t nLoanID);

// A stored loan read back in the editor's terms (amount positive), for the editor and pvledger.
struct StoredLoan {
    std::int32_t nID = -1;
    LoanInput input;
    std::int32_t nInOutID = -1;
    bool bSettled = false;
    bool bHasReturns = false;
};
// false when there is no such loan (or its movement is gone).
LOANBOOKCORE_EXPORT bool ReadLoan(IOTableOper& oper, std::int32_t nLoanID, StoredLoan& out);

struct StoredRepayment {
    std::int32_t nID = -1;
    RepayInput input;          // nLoanID filled
    std::int32_t nInOutID = -1;
    std::int32_t nCurrID = -1;
};
LOANBOOKCORE_EXPORT bool ReadRepayment(IOTableOper& oper, std::int32_t nReturnID, StoredRepayment& out);

// The repayment grid of a loan, cells 1 to 4 of each data row in FillReturnGrid's order
// (date, amount as money text, account or "现金", remark), with each row's nID.
struct RepaymentRow {
    std::int32_t nID = -1;
    QString cells[5];          // [0] unused (the marker column)
    std::int32_t nDate = 0;    // cell 1 as yyyymmdd
    std::int64_t nAmount = 0;  // cell 2 in hundredths, with the sign it shows
    std::int16_t nShowFormat = 1;  // the money text of cell 2 (plain when the currency is gone)
    QString sSign;
};
LOANBOOKCORE_EXPORT std::vector<RepaymentRow> ReadRepaymentRows(IOTableOper& oper, std::int32_t nLoanID);

}  // namespace loans
