// The ledger core on a real ledger: every kind of movement stored as its rows, changed and
// deleted as a whole, the invariants after each step, pairs never half written, loans' movements
// refused. Rows are read straight from the table.
#include "LedgerCheck.h"
#include "LedgerCore.h"
#include "LedgerFixture.h"

#include <QFile>
#include <atomic>
#include <functional>
#include <thread>

using namespace ledger;

namespace {
// Answers every opening question with 0 on 2008-01-01, or declines the nth question on.
class CountingAsker : public IOpeningAsker {
public:
    explicit CountingAsker(int declineFrom = 1 << 30) : m_declineFrom(declineFrom) {}
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t& nAmount, std::int32_t& nDate) override
    {
        nAmount = 0;
        nDate = 20080101;
        return ++asked < m_declineFrom;
    }
    int asked = 0;

private:
    int m_declineFrom;
};

struct Expected {
    std::int32_t type, account, curr, subsort;
    std::int64_t inout;
    double conversion;
};

std::string Describe(const MovementInput& in)
{
    return "kind " + std::to_string(int(in.kind)) + " date " + std::to_string(in.nDate) + " acct "
         + std::to_string(in.nAccountID) + " curr " + std::to_string(in.nCurrID) + " amount "
         + std::to_string(in.nAmount) + " sub " + std::to_string(in.nSubSortID) + " to "
         + std::to_string(in.nToAccountID) + "/" + std::to_string(in.nToCurrID) + "/" + std::to_string(in.nToAmount)
         + " remark " + in.sRemark.toStdString();
}

// The fields that matter for the kind.
bool SameMovement(const MovementInput& a, const MovementInput& b)
{
    if (a.kind != b.kind || a.nDate != b.nDate || a.nAccountID != b.nAccountID || a.nCurrID != b.nCurrID
        || a.nAmount != b.nAmount || a.sRemark != b.sRemark)
        return false;
    switch (a.kind) {
    case MoveKind::Expense:
    case MoveKind::Income:
        return a.nSubSortID == b.nSubSortID;
    case MoveKind::Transfer:
        return a.nToAccountID == b.nToAccountID;
    case MoveKind::Exchange:
        return (a.nToAccountID < 0 ? a.nAccountID : a.nToAccountID) == (b.nToAccountID < 0 ? b.nAccountID : b.nToAccountID)
            && a.nToCurrID == b.nToCurrID && a.nToAmount == b.nToAmount;
    case MoveKind::Single:
        return a.nType == b.nType && a.nSubSortID == b.nSubSortID;
    default:
        return true;
    }
}

// Sub-categories of the starting content: 1 基本工资 (income), 5 早餐 (expense).
constexpr std::int32_t kSalary = 1, kBreakfast = 5;
constexpr std::int32_t kDay = 20080301;

class LedgerCore : public LedgerFixture {
public:
    CountingAsker asker;

    void SetUp() override
    {
        LedgerFixture::SetUp();
        ASSERT_EQ(Open(bank, kCny, 100000, 20080101), 20080101);
        ASSERT_EQ(Open(card, kCny, 50000, 20080101), 20080101);
        ASSERT_EQ(Open(0, kCny, 20000, 20080101), 20080101);
        ASSERT_EQ(Open(bank, usd, 100000, 20080101), 20080101);
        // Rows around the movements under test, so that every change walks a chain.
        for (const std::int32_t account : {bank, card, std::int32_t(0)}) {
            oper.AddInOut(account, kCny, -500, 20080201, kBreakfast, "", 1);
            oper.AddInOut(account, kCny, -700, 20080401, kBreakfast, "", 1);
        }
        oper.AddInOut(card, kCny, 0, 20080410, -1, "", kSettlementType);
        oper.SetOpeningAsker(&asker);
    }

    static MovementInput Input(MoveKind kind, std::int32_t account, std::int32_t curr, std::int32_t amount)
    {
        MovementInput in;
        in.kind = kind;
        in.nDate = kDay;
        in.nAccountID = account;
        in.nCurrID = curr;
        in.nAmount = amount;
        in.sRemark = QStringLiteral("备注");
        return in;
    }

    MovementInput Expense(std::int32_t amount = 1234)
    {
        MovementInput in = Input(MoveKind::Expense, bank, kCny, amount);
        in.nSubSortID = kBreakfast;
        return in;
    }
    MovementInput Income()
    {
        MovementInput in = Input(MoveKind::Income, bank, kCny, 8800);
        in.nSubSortID = kSalary;
        return in;
    }
    MovementInput Transfer(std::int32_t amount = 3000)
    {
        MovementInput in = Input(MoveKind::Transfer, bank, kCny, amount);
        in.nToAccountID = card;
        return in;
    }
    MovementInput Deposit(MoveKind kind = MoveKind::Deposit) { return Input(kind, bank, kCny, 2000); }
    MovementInput Exchange(std::int32_t toAccount = -1)
    {
        MovementInput in = Input(MoveKind::Exchange, bank, kCny, 7250);
        in.nToCurrID = usd;
        in.nToAmount = 1000;
        in.nToAccountID = toAccount;
        return in;
    }
    MovementInput Settle() { return Input(MoveKind::Settle, bank, kCny, 50000); }

    void ExpectLedgerSound()
    {
        const LedgerCheckResult check = CheckLedger(*conn);
        for (const LedgerViolation& v : check.violations)
            ADD_FAILURE() << FormatViolation(v).toStdString();
        ExpectClean();
    }

    // Both legs of a pair side by side in the day order, first leg first.
    void ExpectPaired(const std::vector<std::int32_t>& ids)
    {
        if (ids.size() != 2)
            return;
        const LedgerRow a = Row(ids[0]), b = Row(ids[1]);
        EXPECT_EQ(a.date, b.date);
        EXPECT_EQ(b.serial, a.serial + 1);
        EXPECT_EQ(b.type, a.type + kPairOffset);
    }

    // What ReadMovement gives back for every leg is what was written.
    void ExpectStored(const std::vector<std::int32_t>& ids, const MovementInput& in)
    {
        for (const std::int32_t id : ids) {
            const auto stored = ReadMovement(*conn, id);
            ASSERT_TRUE(stored) << id;
            ASSERT_EQ(stored->legs.size(), ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i)
                EXPECT_EQ(stored->legs[i].nID, ids[i]);
            EXPECT_TRUE(SameMovement(stored->input, in)) << Describe(stored->input) << "\n  vs " << Describe(in);
        }
    }

    void ExpectEveryKindStored(const std::function<MoveResult(const MovementInput&)>& add);
    void ExpectRefusalsSaid(const std::function<MoveResult(const MovementInput&)>& add);

    QByteArray FileBytes() const
    {
        return TestDatabaseBytes(dir.file("ledger.pvd"));
    }
};
}  // namespace

// Every kind added through `add` (AddMovement, or one MovementBatch) is stored as its rows.
void LedgerCore::ExpectEveryKindStored(const std::function<MoveResult(const MovementInput&)>& add)
{
    struct Case {
        const char* name;
        std::function<MovementInput(LedgerCore&)> input;
        std::vector<Expected> rows;
    };
    const std::int32_t b = bank, c = card, w = wallet, u = usd;
    const Case cases[] = {
        // First, while the balance on the day is 100000 - 500: the settlement row takes the difference.
        {"settlement", [](LedgerCore& f) { return f.Settle(); }, {{2, b, kCny, -1, 50000 - 99500, -495.0}}},
        {"expense", [](LedgerCore& f) { return f.Expense(); }, {{1, b, kCny, kBreakfast, -1234, -12.34}}},
        {"income", [](LedgerCore& f) { return f.Income(); }, {{1, b, kCny, kSalary, 8800, 88.0}}},
        {"transfer", [](LedgerCore& f) { return f.Transfer(); },
         {{4, b, kCny, -1, -3000, -30.0}, {101, c, kCny, -1, 3000, 30.0}}},
        {"deposit", [](LedgerCore& f) { return f.Deposit(); },
         {{3, b, kCny, -1, 2000, 20.0}, {100, 0, kCny, -1, -2000, -20.0}}},
        {"withdrawal", [](LedgerCore& f) { return f.Deposit(MoveKind::Withdraw); },
         {{3, b, kCny, -1, -2000, -20.0}, {100, 0, kCny, -1, 2000, 20.0}}},
        // Each leg converted at its own currency's rate.
        {"exchange", [](LedgerCore& f) { return f.Exchange(); },
         {{6, b, kCny, -1, -7250, -72.5}, {103, b, u, -1, 1000, 10.0 * kUsdRate}}},
        {"exchange into another account", [w](LedgerCore& f) { return f.Exchange(w); },
         {{6, b, kCny, -1, -7250, -72.5}, {103, w, u, -1, 1000, 10.0 * kUsdRate}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const MovementInput in = k.input(*this);
        const MoveResult r = add(in);
        ASSERT_TRUE(r.Ok()) << r.message.toStdString();
        ASSERT_EQ(r.nIDs.size(), k.rows.size());
        for (std::size_t i = 0; i < k.rows.size(); ++i) {
            const LedgerRow row = Row(r.nIDs[i]);
            const Expected& e = k.rows[i];
            EXPECT_EQ(row.type, e.type) << i;
            EXPECT_EQ(row.account, e.account) << i;
            EXPECT_EQ(row.curr, e.curr) << i;
            EXPECT_EQ(row.subsort, e.subsort) << i;
            EXPECT_EQ(row.inout, e.inout) << i;
            EXPECT_DOUBLE_EQ(row.conversion, e.conversion) << i;
            EXPECT_EQ(row.date, kDay);
            EXPECT_EQ(row.remark, QStringLiteral("备注"));
        }
        if (k.rows.front().type == kSettlementType) {
            EXPECT_EQ(Row(r.nIDs[0]).surplus, 50000);
        }
        ExpectPaired(r.nIDs);
        ExpectStored(r.nIDs, in);
        ExpectLedgerSound();
    }
    // The wallet's dollars had no opening row: asked once, and placed before both legs.
    EXPECT_EQ(asker.asked, 1);
}

TEST_F(LedgerCore, EveryKindIsStoredAsItsRows)
{
    ExpectEveryKindStored([&](const MovementInput& in) { return AddMovement(oper, in); });
}

TEST_F(LedgerCore, EveryKindThroughABatchIsStoredAsItsRows)
{
    MovementBatch batch(oper);
    ExpectEveryKindStored([&](const MovementInput& in) { return batch.Add(in); });
}

TEST_F(LedgerCore, EditsChangeBothLegsAndKeepTheLedger)
{
    using Make = std::function<MovementInput(LedgerCore&)>;
    using Change = std::function<void(LedgerCore&, MovementInput&)>;
    const std::pair<const char*, Make> bases[] = {
        {"expense", [](LedgerCore& f) { return f.Expense(); }},
        {"transfer", [](LedgerCore& f) { return f.Transfer(); }},
        {"deposit", [](LedgerCore& f) { return f.Deposit(); }},
        {"exchange", [](LedgerCore& f) { return f.Exchange(); }},
        {"settlement", [](LedgerCore& f) { return f.Settle(); }},
    };
    const std::pair<const char*, Change> changes[] = {
        {"amount", [](LedgerCore&, MovementInput& in) { in.nAmount += 111; in.nToAmount += 7; }},
        {"remark", [](LedgerCore&, MovementInput& in) { in.sRemark = QStringLiteral("改过"); }},
        {"date back", [](LedgerCore&, MovementInput& in) { in.nDate = 20080115; }},
        {"date forward past a settlement", [](LedgerCore&, MovementInput& in) { in.nDate = 20080420; }},
        {"account", [](LedgerCore& f, MovementInput& in) { in.nAccountID = f.wallet; }},
        {"currency", [](LedgerCore& f, MovementInput& in) {
             if (in.kind == MoveKind::Exchange)
                 std::swap(in.nCurrID, in.nToCurrID);
             else
                 in.nCurrID = f.usd;
         }},
        {"kind: income", [](LedgerCore&, MovementInput& in) {
             in = Input(MoveKind::Income, in.nAccountID, in.nCurrID, 4200);
             in.nSubSortID = kSalary;
         }},
        {"kind: transfer", [](LedgerCore& f, MovementInput& in) {
             in = Input(MoveKind::Transfer, f.card, f.kCny, 999);
             in.nToAccountID = f.bank;
         }},
        {"kind: withdrawal", [](LedgerCore& f, MovementInput& in) { in = Input(MoveKind::Withdraw, f.card, f.kCny, 50); }},
        {"kind: exchange", [](LedgerCore& f, MovementInput& in) { in = f.Exchange(f.card); }},
        {"kind: settlement", [](LedgerCore&, MovementInput& in) { in = Input(MoveKind::Settle, in.nAccountID, in.nCurrID, 123); }},
    };
    for (const auto& [baseName, make] : bases) {
        for (const auto& [changeName, change] : changes) {
            for (const std::size_t via : {std::size_t(0), std::size_t(1)}) {
                SCOPED_TRACE(std::string(baseName) + " / " + changeName + " via leg " + std::to_string(via));
                const MovementInput before = make(*this);
                const MoveResult added = AddMovement(oper, before);
                ASSERT_TRUE(added.Ok()) << added.message.toStdString();
                if (via >= added.nIDs.size())
                    continue;
                MovementInput after = before;
                change(*this, after);
                if (after.kind == MoveKind::Transfer && after.nToAccountID == after.nAccountID)
                    after.nToAccountID = card;
                if (after.kind == MoveKind::Deposit && after.nAccountID == 0)
                    continue;
                const MoveResult edited = EditMovement(oper, added.nIDs[via], after);
                ASSERT_TRUE(edited.Ok()) << edited.message.toStdString();
                EXPECT_EQ(edited.nIDs.size(), LegsOf(after).size());
                for (const std::int32_t old : added.nIDs)
                    if (std::find(edited.nIDs.begin(), edited.nIDs.end(), old) == edited.nIDs.end()) {
                        EXPECT_FALSE(Exists(old)) << old;
                    }
                ExpectPaired(edited.nIDs);
                ExpectStored(edited.nIDs, after);
                if (after.kind == MoveKind::Settle) {
                    EXPECT_EQ(Row(edited.nIDs[0]).surplus, after.nAmount);
                }
                ExpectLedgerSound();
                // And away again: the ledger is as if neither had been written, but for opening rows.
                const MoveResult gone = DeleteMovement(oper, edited.nIDs.back());
                ASSERT_TRUE(gone.Ok()) << gone.message.toStdString();
                for (const std::int32_t id : edited.nIDs)
                    EXPECT_FALSE(Exists(id));
                ExpectLedgerSound();
            }
        }
    }
}

TEST_F(LedgerCore, DeletingAPairByEitherLegUndoesTheAdd)
{
    const std::function<MovementInput(LedgerCore&)> makes[] = {
        [](LedgerCore& f) { return f.Expense(); }, [](LedgerCore& f) { return f.Transfer(); },
        [](LedgerCore& f) { return f.Deposit(MoveKind::Withdraw); }, [](LedgerCore& f) { return f.Exchange(); },
        [](LedgerCore& f) { return f.Settle(); }};
    for (const auto& make : makes) {
        for (const std::size_t via : {std::size_t(0), std::size_t(1)}) {
            const std::vector<LedgerRow> before = All();
            const MoveResult added = AddMovement(oper, make(*this));
            ASSERT_TRUE(added.Ok()) << added.message.toStdString();
            const MoveResult gone = DeleteMovement(oper, added.nIDs[std::min(via, added.nIDs.size() - 1)]);
            ASSERT_TRUE(gone.Ok()) << gone.message.toStdString();
            EXPECT_EQ(gone.nIDs, added.nIDs);
            EXPECT_EQ(All(), before);
            ExpectLedgerSound();
        }
    }
}

TEST_F(LedgerCore, APairIsNeverHalfWritten)
{
    const MoveResult t = AddMovement(oper, Transfer());
    ASSERT_TRUE(t.Ok());
    const std::vector<LedgerRow> rows = All();

    // The ledger refuses the second leg: the card's balance would leave the 32-bit range.
    const QString raise = QString("UPDATE InOut SET nSurplus = nSurplus + %2 WHERE nAccountID=%1 AND nCurrID=1; "
                                  "UPDATE InOut SET nInOut = nInOut + %2 WHERE nAccountID=%1 AND nCurrID=1 AND nType=0");
    conn->Execute(raise.arg(card).arg(2147000000));
    const std::vector<LedgerRow> high = All();
    const QByteArray highBytes = FileBytes();
    MovementInput more = Transfer(2000000);
    MoveResult r = EditMovement(oper, t.nIDs[0], more);
    EXPECT_EQ(r.outcome, MoveOutcome::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("超出可记录的范围"))) << r.message.toStdString();
    EXPECT_EQ(All(), high);
    EXPECT_EQ(FileBytes(), highBytes);
    r = AddMovement(oper, more);
    EXPECT_EQ(r.outcome, MoveOutcome::Refused);
    EXPECT_EQ(All(), high);
    conn->Execute(raise.arg(card).arg(-2147000000));
    ASSERT_EQ(All(), rows);

    // A database failure on the second leg (a trigger refuses it): both legs stay as they were.
    oper.SetDatabaseErrorsThrow(true);
    AddTestTrigger(*conn, "NoSecondLeg", "BEFORE UPDATE", "InOut", "OLD.nType = 101", {}, "拒绝");
    AddTestTrigger(*conn, "NoNewSecondLeg", "BEFORE INSERT", "InOut", "NEW.nType = 101", {}, "拒绝");
    const std::vector<LedgerRow> withTriggers = All();
    const QByteArray triggerBytes = FileBytes();
    for (const MovementInput& change : {Transfer(4000), [&] { MovementInput m = Transfer(); m.nDate = 20080320; return m; }()}) {
        EXPECT_THROW(EditMovement(oper, t.nIDs[1], change), DbError);
        EXPECT_EQ(All(), withTriggers);
        EXPECT_EQ(FileBytes(), triggerBytes);
        ExpectClean();
    }
    EXPECT_THROW(AddMovement(oper, Transfer()), DbError);
    EXPECT_EQ(All(), withTriggers);
    EXPECT_EQ(FileBytes(), triggerBytes);
    DropTestTrigger(*conn, "NoSecondLeg", "InOut");
    DropTestTrigger(*conn, "NoNewSecondLeg", "InOut");
    EXPECT_EQ(All(), rows);
}

TEST_F(LedgerCore, ADeclinedOpeningLeavesNoOpeningRowBehind)
{
    // Two chains without an opening row: the first question is answered, the second declined.
    CountingAsker second(2);
    oper.SetOpeningAsker(&second);
    const std::vector<LedgerRow> rows = All();
    MovementInput in = Exchange(wallet);
    in.nAccountID = wallet;
    MoveResult r = AddMovement(oper, in);
    EXPECT_EQ(r.outcome, MoveOutcome::Declined);
    EXPECT_EQ(second.asked, 2);
    EXPECT_EQ(All(), rows);
    ExpectClean();

    // Dated before the chain's opening: nothing written, the dates said.
    in = Transfer();
    in.nDate = 20071231;
    r = AddMovement(oper, in);
    EXPECT_EQ(r.outcome, MoveOutcome::BeforeOpening);
    EXPECT_TRUE(r.message.contains(QStringLiteral("2008-01-01"))) << r.message.toStdString();
    EXPECT_EQ(All(), rows);
}

// Every refusal of the ledger's rules through `add` says why and writes nothing.
void LedgerCore::ExpectRefusalsSaid(const std::function<MoveResult(const MovementInput&)>& add)
{
    struct Case {
        const char* name;
        std::function<MovementInput(LedgerCore&)> input;
        const char* says;
    };
    const Case cases[] = {
        {"no sub-category", [](LedgerCore& f) { auto in = f.Expense(); in.nSubSortID = -1; return in; }, "请选择收支类别"},
        {"an income category for an expense", [](LedgerCore& f) { auto in = f.Expense(); in.nSubSortID = kSalary; return in; },
         "收入类别"},
        {"an unknown sub-category", [](LedgerCore& f) { auto in = f.Income(); in.nSubSortID = 999; return in; }, "999"},
        {"amount 0", [](LedgerCore& f) { return f.Expense(0); }, "大于 0"},
        {"negative transfer", [](LedgerCore& f) { return f.Transfer(-5); }, "大于 0"},
        {"transfer to the same account", [](LedgerCore& f) { auto in = f.Transfer(); in.nToAccountID = f.bank; return in; },
         "不能相同"},
        {"deposit from cash to cash", [](LedgerCore& f) { auto in = f.Deposit(); in.nAccountID = 0; return in; }, "现金以外"},
        {"exchange within one currency", [](LedgerCore& f) { auto in = f.Exchange(); in.nToCurrID = f.kCny; return in; },
         "不能相同"},
        {"exchange of nothing", [](LedgerCore& f) { auto in = f.Exchange(); in.nToAmount = 0; return in; }, "兑入"},
        {"unknown account", [](LedgerCore& f) { auto in = f.Transfer(); in.nToAccountID = 77; return in; }, "77"},
        {"unknown currency", [](LedgerCore& f) { auto in = f.Deposit(); in.nCurrID = 66; return in; }, "66"},
        {"invalid date", [](LedgerCore& f) { auto in = f.Deposit(); in.nDate = 20080231; return in; }, "日期无效"},
        {"an opening row by hand", [](LedgerCore& f) { auto in = f.Deposit(); in.kind = MoveKind::Single; in.nType = 0; return in; },
         "开户"},
    };
    const std::vector<LedgerRow> rows = All();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MoveResult r = add(c.input(*this));
        EXPECT_EQ(r.outcome, MoveOutcome::Refused);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.says))) << r.message.toStdString();
        EXPECT_EQ(All(), rows);
        ExpectClean();
    }
    // A disabled account is not offered for a new movement.
    MovementInput in = Transfer();
    in.nToAccountID = wallet;
    const MoveResult r = add(in);
    EXPECT_EQ(r.outcome, MoveOutcome::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("已停用"))) << r.message.toStdString();
    EXPECT_EQ(All(), rows);
}

TEST_F(LedgerCore, RefusalsSayWhyAndWriteNothing)
{
    conn->Execute(QString("UPDATE Account SET bEnable=0 WHERE nID=%1").arg(wallet));
    ExpectRefusalsSaid([&](const MovementInput& in) { return AddMovement(oper, in); });
    // A disabled account is not offered for a new movement, but one that used it keeps it.
    MovementInput in = Transfer();
    in.nToAccountID = wallet;
    conn->Execute(QString("UPDATE Account SET bEnable=1 WHERE nID=%1").arg(wallet));
    const MoveResult t = AddMovement(oper, in);
    ASSERT_TRUE(t.Ok());
    conn->Execute(QString("UPDATE Account SET bEnable=0 WHERE nID=%1").arg(wallet));
    in.nAmount = 4100;
    EXPECT_TRUE(EditMovement(oper, t.nIDs[1], in).Ok());
}

TEST_F(LedgerCore, ABatchRefusesWhatAddMovementRefuses)
{
    conn->Execute(QString("UPDATE Account SET bEnable=0 WHERE nID=%1").arg(wallet));
    MovementBatch batch(oper);
    ExpectRefusalsSaid([&](const MovementInput& in) { return batch.Add(in); });
    // The same batch goes on writing after its refusals.
    const MoveResult r = batch.Add(Expense());
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    ExpectStored(r.nIDs, Expense());
    ExpectLedgerSound();
}

namespace {
// Answers with 0 on 2008-01-01 for every chain but those in one currency, which it declines.
class DecliningCurrency : public IOpeningAsker {
public:
    explicit DecliningCurrency(std::int32_t curr) : m_curr(curr) {}
    bool AskOpening(std::int32_t, std::int32_t nCurrID, std::int32_t, std::int32_t& nAmount, std::int32_t& nDate) override
    {
        ++asked;
        nAmount = 0;
        nDate = 20080101;
        return nCurrID != m_curr;
    }
    int asked = 0;

private:
    std::int32_t m_curr;
};
}  // namespace

TEST_F(LedgerCore, ABatchAsksForEachChainsOpeningOnce)
{
    DecliningCurrency decline(usd);
    oper.SetOpeningAsker(&decline);
    auto openings = [&](std::int32_t account, std::int32_t curr) {
        return Query("WHERE nType=0 AND nAccountID=" + std::to_string(account) + " AND nCurrID=" + std::to_string(curr))
            .size();
    };
    MovementBatch batch(oper);

    // The wallet's yuan opened by the first exchange, but its dollars declined: nothing of it
    // stays, and the yuan's opening is not taken for granted afterwards.
    MovementInput exchange = Exchange(wallet);
    exchange.nAccountID = wallet;
    const std::vector<LedgerRow> before = All();
    MoveResult r = batch.Add(exchange);
    EXPECT_EQ(r.outcome, MoveOutcome::Declined);
    EXPECT_EQ(decline.asked, 2);
    EXPECT_EQ(All(), before);

    // Many movements on the wallet's yuan: asked once more, opened once, every one written.
    for (int i = 0; i < 5; ++i) {
        MovementInput in = Expense(100 + i);
        in.nAccountID = wallet;
        r = batch.Add(in);
        ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    }
    MovementInput in = Transfer();
    in.nToAccountID = wallet;
    ASSERT_TRUE(batch.Add(in).Ok());
    EXPECT_EQ(decline.asked, 3);
    EXPECT_EQ(openings(wallet, kCny), 1u);

    // The declined dollars are declined again without a question.
    in = Income();
    in.nAccountID = wallet;
    in.nCurrID = usd;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(batch.Add(in).outcome, MoveOutcome::Declined);
    EXPECT_EQ(decline.asked, 3);
    EXPECT_EQ(openings(wallet, usd), 0u);

    // Before a known opening: refused with both dates, as AddMovement does.
    in = Expense();
    in.nAccountID = wallet;
    in.nDate = 20071231;
    r = batch.Add(in);
    EXPECT_EQ(r.outcome, MoveOutcome::BeforeOpening);
    EXPECT_TRUE(r.message.contains(QStringLiteral("2008-01-01"))) << r.message.toStdString();
    ExpectLedgerSound();
}

TEST_F(LedgerCore, ABatchNeverWritesHalfAPair)
{
    MovementBatch batch(oper);
    ASSERT_TRUE(batch.Add(Transfer()).Ok());
    const QString raise = QString("UPDATE InOut SET nSurplus = nSurplus + %2 WHERE nAccountID=%1 AND nCurrID=1; "
                                  "UPDATE InOut SET nInOut = nInOut + %2 WHERE nAccountID=%1 AND nCurrID=1 AND nType=0");
    conn->Execute(raise.arg(card).arg(2147000000));
    const std::vector<LedgerRow> high = All();
    const QByteArray highBytes = FileBytes();
    const MoveResult r = batch.Add(Transfer(2000000));
    EXPECT_EQ(r.outcome, MoveOutcome::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("超出可记录的范围"))) << r.message.toStdString();
    EXPECT_EQ(All(), high);
    EXPECT_EQ(FileBytes(), highBytes);
    // A lone leg the ledger refuses is refused alike.
    MovementInput in = Income();
    in.nAccountID = card;
    in.nAmount = 2000000;
    EXPECT_EQ(batch.Add(in).outcome, MoveOutcome::Refused);
    EXPECT_EQ(All(), high);
    conn->Execute(raise.arg(card).arg(-2147000000));
    ExpectLedgerSound();
}

TEST_F(LedgerCore, ALoansMovementIsTheLoansModulesToChange)
{
    MovementInput single = Input(MoveKind::Single, bank, kCny, -20000);
    single.nType = 5;
    const MoveResult loanMove = AddMovement(oper, single);
    single.nType = 102;
    single.nAmount = 5000;
    const MoveResult repayMove = AddMovement(oper, single);
    single.nType = 5;
    const MoveResult orphan = AddMovement(oper, single);
    ASSERT_TRUE(loanMove.Ok() && repayMove.Ok() && orphan.Ok());
    conn->Execute(QString("INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (0, 0, '张三', "
                          "'2008-06-01', %1)").arg(loanMove.nIDs[0]));
    const std::int32_t loan = std::int32_t(conn->LastInsertRowId());
    conn->Execute(QString("INSERT INTO LNReturn (nLNID, nInOutID) VALUES (%1, %2)").arg(loan).arg(repayMove.nIDs[0]));
    const std::int32_t ret = std::int32_t(conn->LastInsertRowId());

    const std::vector<LedgerRow> rows = All();
    for (const std::int32_t id : {loanMove.nIDs[0], repayMove.nIDs[0]}) {
        MovementInput edit = Expense();
        MoveResult r = EditMovement(oper, id, edit);
        EXPECT_EQ(r.outcome, MoveOutcome::Refused);
        EXPECT_TRUE(r.message.contains(QStringLiteral("借贷管理"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("修改")));
        EXPECT_EQ(id == loanMove.nIDs[0] ? r.nLoanID : r.nReturnID, id == loanMove.nIDs[0] ? loan : ret);
        r = DeleteMovement(oper, id);
        EXPECT_EQ(r.outcome, MoveOutcome::Refused);
        EXPECT_TRUE(r.message.contains(QStringLiteral("请在借贷管理中删除"))) << r.message.toStdString();
        EXPECT_EQ(All(), rows);
    }
    // A loan-typed movement that no loan points at may only go.
    const MoveResult r = EditMovement(oper, orphan.nIDs[0], Expense());
    EXPECT_EQ(r.outcome, MoveOutcome::Refused);
    EXPECT_EQ(All(), rows);
    EXPECT_TRUE(DeleteMovement(oper, orphan.nIDs[0]).Ok());
    ExpectLedgerSound();
}

TEST_F(LedgerCore, OpeningRowsStayFirst)
{
    const std::int32_t opening = Query("WHERE nType=0 ORDER BY nID LIMIT 1").front().id;
    auto stored = ReadMovement(*conn, opening);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->input.kind, MoveKind::Single);
    MovementInput in = stored->input;
    in.nDate = 20080102;
    EXPECT_EQ(EditMovement(oper, opening, in).outcome, MoveOutcome::Refused);
    in = stored->input;
    in.nAmount += 100;
    in.sRemark = QStringLiteral("开户");
    EXPECT_TRUE(EditMovement(oper, opening, in).Ok());
    EXPECT_EQ(DeleteMovement(oper, opening).outcome, MoveOutcome::Refused);
    ExpectLedgerSound();
}

TEST_F(LedgerCore, OneLegsChangeMovesThePair)
{
    const MoveResult t = AddMovement(oper, Transfer());
    const MoveResult d = AddMovement(oper, Deposit());
    const MoveResult x = AddMovement(oper, Exchange());
    ASSERT_TRUE(t.Ok() && d.Ok() && x.Ok());
    struct Case {
        const char* name;
        std::int32_t id;
        LegChange change;
        std::function<void(LedgerCore&, MovementInput&)> expect;  // on the stored movement; null: refused
    };
    LegChange amountIn, amountOut, dateAndRemark, cashElsewhere, subsort, exchangeIn, flip;
    amountIn.amount = 4500;
    amountOut.amount = -4500;
    dateAndRemark.date = 20080310;
    dateAndRemark.remark = QStringLiteral("一起");
    cashElsewhere.account = card;
    subsort.subsort = kBreakfast;
    exchangeIn.amount = 1200;
    flip.amount = -2000;
    const Case cases[] = {
        {"the receiving leg's amount", t.nIDs[1], amountIn, [](LedgerCore&, MovementInput& in) { in.nAmount = 4500; }},
        {"the sending leg's amount", t.nIDs[0], amountOut, [](LedgerCore&, MovementInput& in) { in.nAmount = 4500; }},
        {"a positive sending leg", t.nIDs[0], amountIn, nullptr},
        {"date and remark from the second leg", t.nIDs[1], dateAndRemark,
         [](LedgerCore&, MovementInput& in) { in.nDate = 20080310; in.sRemark = QStringLiteral("一起"); }},
        {"cash side to an account", d.nIDs[1], cashElsewhere, nullptr},
        {"a sub-category on a pair", d.nIDs[0], subsort, nullptr},
        {"a deposit turned withdrawal", d.nIDs[0], flip,
         [](LedgerCore&, MovementInput& in) { in.kind = MoveKind::Withdraw; }},
        {"the exchange's second amount alone", x.nIDs[1], exchangeIn,
         [](LedgerCore&, MovementInput& in) { in.nToAmount = 1200; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = ReadMovement(*conn, c.id);
        ASSERT_TRUE(stored);
        QString why;
        const auto in = ApplyLegChange(*stored, c.change, &why);
        if (!c.expect) {
            if (in)
                EXPECT_EQ(EditMovement(oper, c.id, *in).outcome, MoveOutcome::Refused);
            else
                EXPECT_FALSE(why.isEmpty());
            continue;
        }
        ASSERT_TRUE(in) << why.toStdString();
        MovementInput want = stored->input;
        c.expect(*this, want);
        EXPECT_TRUE(SameMovement(*in, want)) << Describe(*in);
        const MoveResult r = EditMovement(oper, c.id, *in);
        ASSERT_TRUE(r.Ok()) << r.message.toStdString();
        ExpectStored(r.nIDs, want);
        ExpectLedgerSound();
    }
}

// Two writers, each on its own connection, posting back-dated movements into the same chains at
// the same moment: each posting either written whole or refused as busy (to be tried again),
// none lost, none twice on one (nDate, nSerial), every running balance right afterwards.
TEST_F(LedgerCore, TwoWritersPostingIntoOneChainAtOnce)
{
    const auto count = [&](const char* sql) {
        Statement st(*conn, sql);
        return st.Step() ? st.GetInt64(0) : -1;
    };
    const std::int64_t rowsBefore = count("SELECT count(*) FROM InOut");
    constexpr int kPosts = 60;
    struct Writer {
        std::int32_t amount;
        std::vector<std::int32_t> ids;
        int busy = 0;
        std::string failure;
    };
    Writer writers[2] = {{100}, {3}};
    std::atomic<int> ready{0};
    const QString name = TestDatabaseName(dir.file("ledger.pvd"));
    const auto run = [&](Writer& w) {
        try {
            ConnectionPtr own = std::make_shared<Connection>(name);
            RecordsetPtr ownRs = std::make_shared<Recordset>();
            IOTableOper ownOper(own, ownRs);
            ++ready;
            while (ready.load() < 2) {
            }
            for (int i = 0; i < kPosts; ++i) {
                // Dates before the chain's last rows: every post moves the balances after it.
                MovementInput in = Input(i % 3 == 2 ? MoveKind::Transfer : MoveKind::Expense, bank, kCny, w.amount);
                in.nDate = 20080210 + (i * 7) % 19;
                if (in.kind == MoveKind::Transfer)
                    in.nToAccountID = card;
                else
                    in.nSubSortID = kBreakfast;
                try {
                    const MoveResult r = AddMovement(ownOper, in);
                    if (!r.Ok()) {
                        w.failure = "refused: " + r.message.toStdString();
                        return;
                    }
                    w.ids.insert(w.ids.end(), r.nIDs.begin(), r.nIDs.end());
                } catch (const DbError& e) {
                    if (!e.IsBusy()) {
                        w.failure = e.description().toStdString();
                        return;
                    }
                    ++w.busy;
                }
            }
        } catch (const DbError& e) {
            w.failure = e.description().toStdString();
        }
    };
    std::thread a(run, std::ref(writers[0])), b(run, std::ref(writers[1]));
    a.join();
    b.join();
    std::size_t written = 0;
    for (const Writer& w : writers) {
        EXPECT_EQ(w.failure, "");
        EXPECT_GT(w.ids.size(), 0u);  // a writer kept waiting now and then, never shut out
        written += w.ids.size();
        for (const std::int32_t id : w.ids) {
            const LedgerRow row = Row(id);
            EXPECT_EQ(std::abs(row.inout), w.amount) << id;
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM InOut"), rowsBefore + std::int64_t(written));
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT nDate, nSerial FROM InOut GROUP BY nDate, nSerial "
                    "HAVING count(*) > 1) AS d"), 0);
    ExpectLedgerSound();
}

// A writer that waits on another longer than the bound is told to try again, with nothing written.
TEST_F(LedgerCore, AWriterKeptWaitingTooLongIsToldToRetry)
{
    const auto count = [&] {
        Statement st(*conn, "SELECT count(*) FROM InOut");
        return st.Step() ? st.GetInt64(0) : -1;
    };
    const std::int64_t before = count();
    Connection other(TestDatabaseName(dir.file("ledger.pvd")));
    Transaction holding(other);
    Statement(other, "UPDATE InOut SET sRemark = sRemark WHERE nID = 1").Run();
    MovementInput in = Input(MoveKind::Transfer, bank, kCny, 100);
    in.nToAccountID = card;
    try {
        AddMovement(oper, in);
        ADD_FAILURE() << "written past the other writer";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsBusy()) << e.description().toStdString();
    }
    holding.Rollback();
    EXPECT_EQ(count(), before);
    ExpectLedgerSound();
}
