// How the ledger fails: a broken ledger shows "发生异常错误：" and its code and a database failure
// its text alone, with the stop icon and exit code 1; a posting its own rules refuse rolls back
// what the operation wrote and throws LedgerRefusal with its text, and the program goes on.
#include "LedgerFixture.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
struct FailureCase {
    const char* name;
    std::function<void(class LedgerFailure&)> run;
    const char* message;  // the whole text of the message box
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class LedgerFailure : public LedgerFixture, public ::testing::WithParamInterface<FailureCase> {
public:
    std::int32_t early = 0, late = 0;

    void SetUp() override
    {
        LedgerFixture::SetUp();
        ASSERT_EQ(Open(bank, kCny, 100000, 20080101), 20080101);
        early = oper.AddInOut(bank, kCny, 1000, 20080110, -1, "", 1);
        late = oper.AddInOut(bank, kCny, 1000, 20080120, -1, "", 1);
    }

    void FillDay(std::int32_t date)
    {
        conn->BeginTrans();
        for (int s = 0; s < 32768; ++s)
            InsertRaw(date, s, 1, 0, 0, wallet, kCny);
        conn->CommitTrans();
    }

    void OpenAt(std::int32_t account, std::int32_t amount) { ASSERT_EQ(Open(account, kCny, amount, 20080101), 20080101); }
};

// In the child: shows what the message box was asked to show, so the parent's regex can see it.
void PrintStopBoxes()
{
    SetUserResponder([](const UserQuestion& q) {
        std::fprintf(stderr, "[%s]%s[end]\n", q.icon == MsgIcon::Stop ? "stop" : "other", q.text.toUtf8().constData());
        return UserAnswer{IDOK, {}};
    });
}

const FailureCase kCases[] = {
    {"AddToChainWithoutRows", [](LedgerFailure& f) { f.oper.AddInOut(f.card, f.kCny, 100, 20080505, -1, "", 1); },
     "发生异常错误：493028"},
    {"AddBeforeOpening", [](LedgerFailure& f) { f.oper.AddInOut(f.bank, f.kCny, 100, 20071231, -1, "", 1); },
     "发生异常错误：493028"},
    {"DeleteUnknownId", [](LedgerFailure& f) { f.oper.DeleteInOut(99999); }, "发生异常错误：2337267"},
    {"DeleteRowGoneMidway",
     [](LedgerFailure& f) {
         // As a database written by another program could behave: the row vanishes during the walk.
         AddTestTrigger(*f.conn, "Gone", "AFTER UPDATE OF nSurplus", "InOut", {},
                        QString("DELETE FROM InOut WHERE nID=%1").arg(f.early));
         f.oper.DeleteInOut(f.early);
     },
     "发生异常错误：2337268"},
    {"EditUnknownId", [](LedgerFailure& f) { f.oper.EditInOut(99999, f.bank, f.kCny, 1, 20080101, -1, ""); },
     "发生异常错误：2337268"},
    {"MoveToChainWithNothingBefore",
     [](LedgerFailure& f) { f.oper.EditInOut(f.early, f.card, f.kCny, 1000, 20080110, -1, ""); },
     "发生异常错误：665870"},
    {"MoveRowGoneMidway",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, 0);
         AddTestTrigger(*f.conn, "Gone", "AFTER UPDATE OF sRemark", "InOut", {}, "DELETE FROM InOut WHERE nID=NEW.nID");
         f.oper.EditInOut(f.early, f.card, f.kCny, 1000, 20080110, -1, "搬走");
     },
     "发生异常错误：6547843"},
    {"DatabaseFailureShowsTheDescriptionAlone",
     [](LedgerFailure& f) {
         AddTestTrigger(*f.conn, "Full", "BEFORE INSERT", "InOut", {}, {}, "磁盘已满");
         f.oper.AddInOut(f.bank, f.kCny, 100, 20080201, -1, "", 1);
     },
     "磁盘已满"},
};

const FailureCase kRefusals[] = {
    {"AddToFullDay",
     [](LedgerFailure& f) {
         f.FillDay(20080505);
         f.oper.AddInOut(f.bank, f.kCny, 100, 20080505, -1, "", 1);
     },
     "记录未保存：2008-05-05 这一天已有 32768 条记录，不能再添加。"},
    {"EditDateIntoFullDay",
     [](LedgerFailure& f) {
         f.FillDay(20080505);
         f.oper.EditInOut(f.early, f.bank, f.kCny, 1000, 20080505, -1, "");
     },
     "记录未保存：2008-05-05 这一天已有 32768 条记录，不能再添加。"},
    {"OpeningOnFullDay",
     [](LedgerFailure& f) {
         f.FillDay(20071231);
         f.Open(f.card, f.kCny, 0, 20071231);
     },
     "记录未保存：2007-12-31 这一天已有 32768 条记录，不能再添加。"},
    {"NewBalanceAboveRange",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, 2147000000);
         f.oper.AddInOut(f.card, f.kCny, 1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户“信用卡”在币种“人民币”下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"LaterBalanceAboveRange",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, 0);
         f.oper.AddInOut(f.card, f.kCny, 2147000000, 20080301, -1, "", 1);
         f.oper.AddInOut(f.card, f.kCny, 1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户“信用卡”在币种“人民币”下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"BalanceBeyondRangeFurtherOn",
     [](LedgerFailure& f) {
         // The first later balance fits and is written before a further one does not: both undone.
         f.OpenAt(f.card, 0);
         f.oper.AddInOut(f.card, f.kCny, 5, 20080301, -1, "", 1);
         f.oper.AddInOut(f.card, f.kCny, 2147000000, 20080302, -1, "", 1);
         f.oper.AddInOut(f.card, f.kCny, -7, 20080303, -1, "", 1);
         f.oper.AddInOut(f.card, f.kCny, 1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户“信用卡”在币种“人民币”下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"BalanceBelowRange",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, -2147000000);
         f.oper.AddInOut(f.card, f.kCny, -1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户“信用卡”在币种“人民币”下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"SettlementAbsorbsBeyondRange",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, 0);
         f.oper.AddInOut(f.card, f.kCny, -2147000000, 20080301, -1, "", 2);
         f.oper.AddInOut(f.card, f.kCny, 1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户“信用卡”在币种“人民币”下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"EditedAmountBeyondRange",
     [](LedgerFailure& f) { f.oper.EditInOut(f.early, f.bank, f.kCny, 2147483647, 20080110, -1, ""); },
     "记录未保存：帐户“银行储蓄卡”在币种“人民币”下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
};
}  // namespace

TEST_P(LedgerFailure, StopsWithItsMessageAndExitCodeOne)
{
    const FailureCase& c = GetParam();
    const std::string pattern = std::string("\\[stop\\]") + c.message + "\\[end\\]";
    EXPECT_EXIT(
        {
            PrintStopBoxes();
            c.run(*this);
            std::fprintf(stderr, "returned normally\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), pattern);
}

INSTANTIATE_TEST_SUITE_P(Cases, LedgerFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A refusal inside the caller's transaction: the caller's own work stays, the operation's is gone,
// the shared recordset is closed, and the ledger reads as before.
class LedgerRefusalCase : public LedgerFailure {};

TEST_P(LedgerRefusalCase, RollsBackItsOwnWorkAndThrowsItsMessage)
{
    const FailureCase& c = GetParam();
    RecordingResponder responder;
    conn->BeginTrans();
    const std::int32_t mine = oper.AddInOut(bank, kCny, 5, 20080115, -1, "调用者的记录", 1);
    const auto before = All();
    try {
        c.run(*this);
        ADD_FAILURE() << "no refusal";
    } catch (const LedgerRefusal& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8(c.message));
    }
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_EQ(conn->TransactionDepth(), 1);
    // Whatever the case set up before the refused operation (openings, full days) stays, so only
    // the rows that were there before are compared.
    auto after = All();
    for (const LedgerRow& r : before) {
        SCOPED_TRACE(r.id);
        auto it = std::find_if(after.begin(), after.end(), [&](const LedgerRow& a) { return a.id == r.id; });
        if (it == after.end())
            ADD_FAILURE() << "row gone: " << r;
        else
            EXPECT_EQ(*it, r);
    }
    conn->CommitTrans();
    EXPECT_TRUE(Exists(mine));
    for (const UserQuestion& q : responder.questions())
        EXPECT_FALSE(q.text.startsWith(QStringLiteral("记录未保存"))) << "the ledger showed the refusal itself";
}

INSTANTIATE_TEST_SUITE_P(Refusals, LedgerRefusalCase, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Moving a movement, on its own date, to a chain whose opening row the user just dated that same
// day: the opening row came last on the day, so the movement follows it (a new nID, last on the
// date) instead of ending the program with 665870.
TEST_F(LedgerFailure, MoveOnTheDayOfANewOpeningPostsAfterTheOpening)
{
    ASSERT_EQ(Open(card, kCny, 700, 20080110), 20080110);
    const auto openingRow = Chain(card, kCny).front();
    const std::int32_t moved = oper.EditInOut(early, card, kCny, 1000, 20080110, -1, "搬到信用卡");
    ExpectClean();
    EXPECT_NE(moved, early);
    EXPECT_FALSE(Exists(early));
    const auto cardChain = Chain(card, kCny);
    ASSERT_EQ(cardChain.size(), 2u);
    EXPECT_EQ(cardChain[0], openingRow);
    EXPECT_EQ(cardChain[1].id, moved);
    EXPECT_EQ(cardChain[1].date, 20080110);
    EXPECT_GT(cardChain[1].serial, openingRow.serial);
    EXPECT_EQ(cardChain[1].type, 1);
    EXPECT_EQ(cardChain[1].surplus, 1700);
    EXPECT_EQ(cardChain[1].remark, QStringLiteral("搬到信用卡"));
    const auto bankChain = Chain(bank, kCny);
    ASSERT_EQ(bankChain.size(), 2u);  // the opening and the later movement, now without the moved one
    EXPECT_EQ(bankChain[1].id, late);
    EXPECT_EQ(bankChain[1].surplus, 101000);
}
