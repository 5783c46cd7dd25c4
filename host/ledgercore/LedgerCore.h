// The ledger's own rules above the posting: every kind of movement added, changed and deleted as
// a whole (both legs of a pair together), one transaction each, each leg through IOTableOper.
// pvledger, the bookkeeping module and the tests write movements through these functions; the
// callers only collect the user's choices and show the refusals.
//
// How a pair is kept: its two legs stand side by side in the day order, the first leg (type 3, 4
// or 6) at (nDate, nSerial) and the second (its type + 97: 100, 101 or 103) at (nDate, nSerial+1).
// A new pair is posted first leg first, so the ledger places the legs so; every change keeps them
// so. A leg with no such neighbour is a movement of its own.
#pragma once

#include "ledgercore_export.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Connection;
class IOTableOper;

namespace ledger {

// Movement types of InOut besides the opening (0) and the settlement (2) rows.
constexpr std::int16_t kIncomeExpenseType = 1;
constexpr std::int16_t kDepositType = 3;         // the account's side; cash's side is 100
constexpr std::int16_t kTransferOutType = 4;     // the receiving side is 101
constexpr std::int16_t kExchangeOutType = 6;     // the receiving side is 103
constexpr std::int16_t kPairOffset = 97;         // second leg's type = first leg's + 97
constexpr std::int32_t kCashAccount = 0;

enum class MoveKind {
    Expense,   // type 1, amount stored negative, a sub-category of an expense category
    Income,    // type 1, positive, a sub-category of an income category
    Transfer,  // 4: -amount on nAccountID, 101: +amount on nToAccountID, one currency
    Deposit,   // 3: +amount on nAccountID, 100: -amount on cash
    Withdraw,  // 3: -amount on nAccountID, 100: +amount on cash
    Exchange,  // 6: -amount in nCurrID, 103: +nToAmount in nToCurrID (on nToAccountID, else nAccountID)
    Settle,    // 2: the chain's balance on that date is nAmount
    Single,    // one row of nType with the signed nAmount as given (pvledger post --type, a lone leg)
};

// What the caller hands in. Amounts in hundredths.
struct MovementInput {
    MoveKind kind = MoveKind::Expense;
    std::int32_t nDate = 0;          // yyyymmdd
    std::int32_t nAccountID = kCashAccount;
    std::int32_t nCurrID = -1;
    std::int32_t nAmount = 0;        // above 0, the kind gives the sign; Settle: the balance; Single: signed
    std::int32_t nSubSortID = -1;    // Expense and Income (required); Single as stored; pairs none (-1)
    std::int32_t nToAccountID = -1;  // Transfer: the receiving account; Exchange: -1 is nAccountID
    std::int32_t nToCurrID = -1;     // Exchange
    std::int32_t nToAmount = 0;      // Exchange: above 0
    std::int16_t nType = kIncomeExpenseType;  // Single only
    QString sRemark;                 // both legs of a pair carry it
};

// One stored row of a movement.
struct MovementLeg {
    std::int32_t nID = -1;
    std::int32_t nDate = 0;
    std::int32_t nSerial = 0;
    std::int16_t nType = 0;
    std::int32_t nAccountID = 0;
    std::int32_t nCurrID = 0;
    std::int32_t nInOut = 0;
    std::int32_t nSurplus = 0;
    std::int32_t nSubSortID = -1;
    QString sRemark;
};

struct StoredMovement {
    std::vector<MovementLeg> legs;  // first leg first; one for a movement that is no pair
    int given = 0;                  // the index in legs of the nID asked for
    MovementInput input;            // the movement in the caller's terms (amounts positive)
    std::int32_t nLoanID = -1;      // the loan whose movement it is
    std::int32_t nReturnID = -1;    // the repayment whose movement it is
};

enum class MoveOutcome {
    Written,        // committed
    Declined,       // a chain had no opening row and the question was declined: nothing written
    BeforeOpening,  // dated before a chain's opening date: nothing written (an opening row just asked for neither)
    Refused,        // a rule or the ledger refused: `message` says why; nothing written
};

// A database error is thrown as DbError after everything has been rolled back. The ledger's own
// refusals (LedgerRefusal) never escape: they come back as Refused with their text.
struct MoveResult {
    MoveOutcome outcome = MoveOutcome::Written;
    std::vector<std::int32_t> nIDs;  // the legs after the write, first leg first (the deleted ones after a delete)
    QString message;                 // Chinese, for every outcome but Written
    std::int32_t nLoanID = -1;       // refused: the movement is this loan's
    std::int32_t nReturnID = -1;     // refused: the movement is this repayment's

    bool Ok() const { return outcome == MoveOutcome::Written; }
};

// The movement that row nID belongs to (both legs of a pair); empty when there is no such row.
LEDGERCORE_EXPORT std::optional<StoredMovement> ReadMovement(Connection& conn, std::int32_t nID);

// The rows a movement is posted as, first leg first (nID -1, nSurplus 0). A settlement's nInOut
// is left to the posting (it depends on the balance before it).
LEDGERCORE_EXPORT std::vector<MovementLeg> LegsOf(const MovementInput& in);

// Adding: the opening question for every chain first (through oper's asker), then each leg
// through AddInOut; all of it one transaction, so a refusal leaves no opening row either.
LEDGERCORE_EXPORT MoveResult AddMovement(IOTableOper& oper, const MovementInput& in, bool bOneCurrency = false);

// Many movements added one after another (a statement import): each Add keeps every rule of
// AddMovement and comes back as AddMovement would, but what the rules read of accounts, currencies
// and sub-categories is read once per batch, and each chain's opening is found (or asked for) once:
// a chain whose question was declined is declined again without asking. A movement of one leg on
// a chain already known is posted straight through AddInOut, which is atomic on its own; the rest
// get a transaction of their own, as AddMovement gives them. The batch writes only InOut: it must
// not outlive a change of the accounts, currencies or sub-categories, nor a rollback of the
// caller's transaction around movements it added.
class LEDGERCORE_EXPORT MovementBatch {
public:
    explicit MovementBatch(IOTableOper& oper, bool bOneCurrency = false);
    ~MovementBatch();
    MovementBatch(const MovementBatch&) = delete;
    MovementBatch& operator=(const MovementBatch&) = delete;

    MoveResult Add(const MovementInput& in);

private:
    struct State;
    IOTableOper& m_oper;
    bool m_bOneCurrency;
    std::unique_ptr<State> m_state;
};

// Changing the movement that row nID belongs to, both legs of a pair. The same kind changes its
// legs in place through EditInOut (a new date gives new nIDs); another kind replaces them.
// A loan's or a repayment's movement is refused, as is moving an opening row.
LEDGERCORE_EXPORT MoveResult EditMovement(IOTableOper& oper, std::int32_t nID, const MovementInput& in,
                                          bool bOneCurrency = false);

// Deleting the movement that row nID belongs to, both legs of a pair, in one transaction.
LEDGERCORE_EXPORT MoveResult DeleteMovement(IOTableOper& oper, std::int32_t nID);

// A change of one leg's own fields (pvledger edit NID --amount ...), as stored: the amount signed.
struct LegChange {
    std::optional<std::int32_t> account, currency, amount, date, subsort;
    std::optional<QString> remark;
    bool Empty() const { return !account && !currency && !amount && !date && !subsort && !remark; }
};

// The movement after the change of its leg stored.given: a lone row changes alone (kind Single);
// a pair moves together: the date and the remark go to both legs, the amount and the currency of
// a transfer or a deposit too (the other leg with the opposite sign), those of an exchange stay
// each leg's own. Refused (the text in `refusal`) when the change makes no movement of the kind.
LEDGERCORE_EXPORT std::optional<MovementInput> ApplyLegChange(const StoredMovement& stored, const LegChange& change,
                                                              QString* refusal);

}  // namespace ledger
