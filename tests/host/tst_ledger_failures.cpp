// How the ledger ends the program: a broken ledger shows "发生异常错误：" and its code, a refused
// posting and a database failure show their text alone; always the stop icon and exit code 1.
#include "LedgerFixture.h"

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
         f.conn->Execute(QString("CREATE TRIGGER Gone AFTER UPDATE OF nSurplus ON InOut BEGIN "
                                 "DELETE FROM InOut WHERE nID=%1; END").arg(f.early));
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
         f.conn->Execute("CREATE TRIGGER Gone AFTER UPDATE OF sRemark ON InOut BEGIN "
                         "DELETE FROM InOut WHERE nID=NEW.nID; END");
         f.oper.EditInOut(f.early, f.card, f.kCny, 1000, 20080110, -1, "搬走");
     },
     "发生异常错误：6547843"},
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
     "记录未保存：帐户 2 在币种 1 下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"LaterBalanceAboveRange",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, 0);
         f.oper.AddInOut(f.card, f.kCny, 2147000000, 20080301, -1, "", 1);
         f.oper.AddInOut(f.card, f.kCny, 1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户 2 在币种 1 下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"BalanceBelowRange",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, -2147000000);
         f.oper.AddInOut(f.card, f.kCny, -1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户 2 在币种 1 下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"SettlementAbsorbsBeyondRange",
     [](LedgerFailure& f) {
         f.OpenAt(f.card, 0);
         f.oper.AddInOut(f.card, f.kCny, -2147000000, 20080301, -1, "", 2);
         f.oper.AddInOut(f.card, f.kCny, 1000000, 20080201, -1, "", 1);
     },
     "记录未保存：帐户 2 在币种 1 下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"EditedAmountBeyondRange",
     [](LedgerFailure& f) { f.oper.EditInOut(f.early, f.bank, f.kCny, 2147483647, 20080110, -1, ""); },
     "记录未保存：帐户 1 在币种 1 下的余额将超出可记录的范围（-21,474,836.48 至 21,474,836.47）。"},
    {"DatabaseFailureShowsTheDescriptionAlone",
     [](LedgerFailure& f) {
         f.conn->Execute("CREATE TRIGGER Full BEFORE INSERT ON InOut BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
         f.oper.AddInOut(f.bank, f.kCny, 100, 20080201, -1, "", 1);
     },
     "磁盘已满"},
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
