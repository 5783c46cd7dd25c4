// The statement import on a small real ledger: the category rules (order, direction, learning,
// editing), never twice (numbers on record, fuzzy duplicates), one transaction (a refusal in the
// middle leaves the file byte for byte), the ledger's invariants after an import, and the tables
// an older file gets when opened for writing.
#include "ImportRules.h"
#include "ImportTables.h"
#include "LedgerCheck.h"
#include "LedgerFixture.h"
#include "Schema.h"
#include "StatementImport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace bill;

namespace {
// Sub-categories of the starting content.
constexpr std::int32_t kSalary = 1, kBreakfast = 5, kLunch = 6, kDinner = 7, kTaxi = 9, kDaily = 12;

// Amounts are in hundredths of the currency, negative for money going out, so -2350 is an expense
// of 23.50. The time must be written to the minute; text in another form gives an invalid
// QDateTime, and nothing here checks for that. Without a number or state the row is an ordinary
// completed trade with no transaction number, which is the kind the fuzzy duplicate check looks
// at.
StatementRow Stmt(const char* when, std::int64_t amount, const char* who, const char* what, const char* no = "",
                 RowState state = RowState::Done)
{
    StatementRow r;
    r.when = QDateTime::fromString(QString::fromUtf8(when), QStringLiteral("yyyy-MM-dd HH:mm"));
    r.nAmount = amount;
    r.sCounterparty = QString::fromUtf8(who);
    r.sDescription = QString::fromUtf8(what);
    r.sTransactionNo = QString::fromUtf8(no);
    r.state = state;
    // The counter is shared by the whole test process, so line numbers rise from call to call but
    // do not start at 1 in each test. A test built on these rows can't expect a particular line
    // number.
    static int line = 0;
    r.nLine = ++line;
    return r;
}

// Most tests leave the account at -1, so the rule names no account of its own. Passing a real
// account ID makes matching rows go there instead of to the target account.
CategoryRule Rule(RuleField field, RuleMatch match, const char* text, std::int32_t subsort, std::int32_t account = -1)
{
    CategoryRule r;
    r.field = field;
    r.match = match;
    r.sText = QString::fromUtf8(text);
    r.nSubSortID = subsort;
    r.nAccountID = account;
    return r;
}

// On a server there is no single local file to read, so the fixture's helper supplies the bytes to
// compare. The check on opening is an EXPECT because an ASSERT can't be used in a function that
// returns a value. A failed open therefore goes on and gives an empty array, and the caller has to
// make sure it did not compare two empty results.
QByteArray Bytes(const QString& path)
{
    if (TestOnServer())
        return TestDatabaseBytes(path);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Tests change target between calls to Plan to import into another account or under another source
// name. Each test gets a fresh fixture, so such a change never reaches the next test.
class ImportTest : public LedgerFixture {
public:
    std::vector<SubSortInfo> subsorts;
    ImportTarget target;

    // The base SetUp has to run first, because conn and the account IDs used below come from it.
    // The last step opens the bank chain with 1000.00 on 2024-01-01. That opening row is the
    // single InOut row the later counts start from, and rows dated before it are refused. Only
    // bank gets an opening here; the test of the opening question relies on wallet and card having
    // none.
    void SetUp() override
    {
        LedgerFixture::SetUp();
        subsorts = ReadSubSorts(*conn);
        target.nAccountID = bank;
        target.nCurrID = kCny;
        target.nExpenseSubSortID = kDaily;
        target.nIncomeSubSortID = kSalary;
        target.sSource = SourceName(BillFormat::Alipay);
        ASSERT_EQ(Open(bank, kCny, 100000, 20240101), 20240101);
    }

    // The plan reflects the database and target as they are at the moment of the call, so a plan
    // built before an import knows nothing of the numbers that import records. Tests that check
    // duplicates therefore build a new one each time. No file bill.csv is created: the rows are
    // handed over ready made, and the path serves as the name that refusal messages quote.
    ImportPlan Plan(std::vector<StatementRow> rows, const std::vector<CategoryRule>& rules = {})
    {
        return BuildPlan(*conn, dir.file("bill.csv"), std::move(rows), target, rules, subsorts);
    }

    // A table name can't be bound as a parameter, so it is put into the statement text; the
    // callers pass literals. The result of Step is not checked because count(*) without grouping
    // gives one row even for an empty table.
    std::int64_t Count(const char* table)
    {
        Statement st(*conn, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        st.Step();
        return st.GetInt64(0);
    }

    // Each violation is added as its own failure, so one run lists all of them instead of stopping
    // at the first.
    void ExpectSound()
    {
        const LedgerCheckResult check = CheckLedgerFile(*conn);
        for (const LedgerViolation& v : check.violations)
            ADD_FAILURE() << FormatViolation(v).toStdString();
    }
};

// The rows are deliberately out of date order and mix the four states, and the tests address them
// by position. Rows 0, 1 and 3 are ticked by default; row 2 is closed and row 4 is an own
// transfer. Adding or moving a row means changing the index checks and the expected counts of 3
// imported and 2 skipped.
std::vector<StatementRow> Bill()
{
    return {
        Stmt("2024-03-05 12:10", -2350, "美团外卖", "午餐套餐", "A001"),
        Stmt("2024-03-01 08:02", -800, "滴滴出行", "快车", "A002"),
        Stmt("2024-03-03 19:30", -5600, "海底捞", "晚餐", "A003", RowState::Closed),
        Stmt("2024-03-04 09:00", 1200, "美团外卖", "退款", "A004", RowState::Refund),
        Stmt("2024-03-06 10:00", -10000, "余额宝", "转入", "A005", RowState::OwnTransfer),
    };
}
}  // namespace

TEST_F(ImportTest, RulesApplyInOrderAndOnlyWhereTheCategoryFitsTheDirection)
{
    // The order of this list is part of the test. A row of 美团外卖 with the description 晚餐 fits both
    // the second and the third rule and must get kDinner, because the second comes first. The
    // first rule also fits it, but names a sub-category that does not exist and so must be passed
    // over without ending the search.
    const std::vector<CategoryRule> rules = {
        Rule(RuleField::Counterparty, RuleMatch::Contains, "美团", 9999),  // its sub-category is gone: matches nothing
        Rule(RuleField::Description, RuleMatch::Contains, "晚餐", kDinner),
        Rule(RuleField::Counterparty, RuleMatch::Contains, "美团", kLunch),
        Rule(RuleField::Counterparty, RuleMatch::Equals, "美团外卖", kBreakfast),  // never reached: the one above wins
        Rule(RuleField::Either, RuleMatch::Contains, "快车", kTaxi),
        Rule(RuleField::Counterparty, RuleMatch::Equals, "滴滴", kBreakfast),  // equals is not contains
        Rule(RuleField::Counterparty, RuleMatch::Equals, "海底捞", kDinner),
        Rule(RuleField::Description, RuleMatch::Contains, "kfc", kLunch),
    };
    struct Case {
        StatementRow row;
        std::int32_t subsort;
        // False means that no rule applied and the sub-category is the target's default for the
        // row's direction: kDaily for an expense, kSalary for an income.
        bool byRule;
    } cases[] = {
        {Stmt("2024-03-05 12:10", -2350, "美团外卖", "午餐套餐"), kLunch, true},
        {Stmt("2024-03-05 19:10", -4000, "美团外卖", "晚餐"), kDinner, true},
        {Stmt("2024-03-01 08:02", -800, "滴滴出行", "快车"), kTaxi, true},
        {Stmt("2024-03-01 08:02", -800, "滴滴打车", "顺风车"), kDaily, false},  // "滴滴" equals no longer
        // An income row takes no expense category: the refund falls through to the income default.
        {Stmt("2024-03-04 09:00", 1200, "美团外卖", "退款"), kSalary, false},
        {Stmt("2024-03-03 19:30", -5600, " 海底捞 ", "火锅"), kDinner, true},  // equals the trimmed text
        {Stmt("2024-03-02 12:00", -3000, "肯德基", "KFC 套餐"), kLunch, true},  // contains ignores case
    };
    std::vector<StatementRow> rows;
    for (const Case& c : cases)
        rows.push_back(c.row);
    const ImportPlan plan = Plan(rows, rules);
    // Results are matched to cases by index, which relies on BuildPlan keeping the rows in the
    // order they were given, whatever their dates. The index is printed with a failure because the
    // cases have no names.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(plan.plan[i].nSubSortID, cases[i].subsort) << i;
        EXPECT_EQ(plan.plan[i].bByRule, cases[i].byRule) << i;
    }
}

TEST_F(ImportTest, ARuleMayPostItsRowsToAnotherAccount)
{
    // The target account is bank, so finding card in the plan shows that the account came from the
    // rule. The amount is negative because kTaxi is an expense category and the rule would not
    // apply to an income row.
    const ImportPlan plan = Plan({Stmt("2024-03-05 12:10", -2350, "加油站", "92号")},
                                 {Rule(RuleField::Counterparty, RuleMatch::Contains, "加油", kTaxi, card)});
    EXPECT_EQ(plan.plan[0].nAccountID, card);
    EXPECT_EQ(plan.plan[0].nSubSortID, kTaxi);
}

TEST_F(ImportTest, ACorrectionTeachesARuleThatComesFirstAndReplacesItsEqual)
{
    // The second rule has the same field, match and text as the one about to be learned, with
    // another category. Learn must remove it and put the new rule at the front, so the size stays
    // 2 and 美团 moves to second place. If the new rule were appended instead, the broader 美团 rule
    // would catch the row first and the correction would have no effect.
    std::vector<CategoryRule> rules = {Rule(RuleField::Counterparty, RuleMatch::Contains, "美团", kLunch),
                                       Rule(RuleField::Counterparty, RuleMatch::Equals, "美团外卖", kDinner)};
    // The blanks around the counterparty are intended: the learned text must be the trimmed 美团外卖,
    // and the row as written must still match it in the last plan.
    const StatementRow row = Stmt("2024-03-05 07:10", -900, " 美团外卖 ", "豆浆");
    const std::optional<CategoryRule> learned = RuleFromCorrection(row, kBreakfast);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->field, RuleField::Counterparty);
    EXPECT_EQ(learned->match, RuleMatch::Equals);
    EXPECT_EQ(learned->sText, QStringLiteral("美团外卖"));
    Learn(rules, *learned);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].nSubSortID, kBreakfast);
    EXPECT_EQ(rules[1].sText, QStringLiteral("美团"));
    EXPECT_EQ(Plan({row}, rules).plan[0].nSubSortID, kBreakfast);

    // Without a counterparty the description is learned; with neither there is nothing to learn.
    const auto byDescription = RuleFromCorrection(Stmt("2024-03-05 07:10", -900, "", "地铁充值"), kTaxi);
    ASSERT_TRUE(byDescription);
    EXPECT_EQ(byDescription->field, RuleField::Description);
    EXPECT_FALSE(RuleFromCorrection(Stmt("2024-03-05 07:10", -900, "", ""), kTaxi));
}

TEST_F(ImportTest, EditedRulesAreStoredInTheirOrderAndReadBack)
{
    EXPECT_TRUE(ReadRules(*conn).empty());
    // The first text contains a quote and a complete SQL statement. It has to be stored as plain
    // text; if it were spliced into the INSERT, the InOut table would be dropped and the count at
    // the end of the test would fail.
    std::vector<CategoryRule> rules = {Rule(RuleField::Either, RuleMatch::Contains, "x'); DROP TABLE InOut;--", kTaxi),
                                       Rule(RuleField::Counterparty, RuleMatch::Equals, "美团", kLunch, card)};
    WriteRules(*conn, rules);
    // Moved up, one changed, one deleted, one added: the dialog writes the list as it stands.
    std::swap(rules[0], rules[1]);
    rules[0].nSubSortID = kDinner;
    rules.pop_back();
    rules.push_back(Rule(RuleField::Description, RuleMatch::Contains, "咖啡", kBreakfast));
    // Writing replaces the stored list as a whole. After the swap, the change, the removal and the
    // addition, the list is 美团 with kDinner, then 咖啡. Reading back exactly two rules shows that
    // nothing of the first write remains, and their order shows that the position is stored too.
    WriteRules(*conn, rules);
    const std::vector<CategoryRule> back = ReadRules(*conn);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].sText, QStringLiteral("美团"));
    EXPECT_EQ(back[0].nSubSortID, kDinner);
    EXPECT_EQ(back[0].nAccountID, card);
    EXPECT_EQ(back[0].match, RuleMatch::Equals);
    EXPECT_EQ(back[1].field, RuleField::Description);
    EXPECT_EQ(back[1].sText, QStringLiteral("咖啡"));
    EXPECT_EQ(Count("InOut"), 1);
}

TEST_F(ImportTest, CsvMappingsAreRememberedByName)
{
    // The single amount column is left at its default of -1 because this mapping uses separate
    // income and expense columns. The check further down that it comes back as -1 makes sure that
    // a column not in use is not turned into column 0, which is a real column.
    CsvMapping m;
    m.sName = QStringLiteral("招商银行");
    m.sEncoding = QStringLiteral("GB18030");
    m.cSeparator = QLatin1Char(';');
    m.nSkipRows = 3;
    m.nDateColumn = 0;
    m.sDateFormat = QStringLiteral("yyyyMMdd");
    m.nIncomeColumn = 2;
    m.nExpenseColumn = 3;
    m.nDescriptionColumn = 4;
    m.nCounterpartyColumn = 5;
    WriteMapping(*conn, m);
    m.nSkipRows = 4;  // stored again under its name: replaced
    WriteMapping(*conn, m);
    EXPECT_EQ(MappingNames(*conn), QStringList{QStringLiteral("招商银行")});
    const std::optional<CsvMapping> back = ReadMapping(*conn, QStringLiteral("招商银行"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sEncoding, m.sEncoding);
    EXPECT_EQ(back->cSeparator, m.cSeparator);
    EXPECT_EQ(back->nSkipRows, 4);
    EXPECT_EQ(back->sDateFormat, m.sDateFormat);
    EXPECT_EQ(back->nAmountColumn, -1);
    EXPECT_EQ(back->nIncomeColumn, 2);
    EXPECT_EQ(back->nExpenseColumn, 3);
    EXPECT_EQ(back->nCounterpartyColumn, 5);
    EXPECT_FALSE(ReadMapping(*conn, QStringLiteral("工商银行")));
}

TEST_F(ImportTest, ClosedTradesAndOwnTransfersAreUntickedRefundsAreIncome)
{
    // No rules are passed, so the sub-categories in the chain below are the target's defaults:
    // kDaily for the ride and kSalary for the refund, which counts as income because its amount is
    // positive.
    const ImportPlan plan = Plan(Bill());
    const bool ticked[] = {true, true, false, true, false};
    for (std::size_t i = 0; i < std::size(ticked); ++i)
        EXPECT_EQ(plan.plan[i].bTicked, ticked[i]) << i;
    EXPECT_EQ(StatusText(plan.rows[2]), QStringLiteral("交易关闭"));
    EXPECT_EQ(StatusText(plan.rows[4]), QStringLiteral("不计收支"));

    const ImportOutcome out = WriteImport(oper, plan);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(SummaryText(out.nImported, out.nSkipped), QStringLiteral("已导入 3 条，跳过 2 条"));
    // Oldest first, each an income or expense of its category, the remark from the row's texts.
    const std::vector<LedgerRow> chain = Chain(bank, kCny);
    // This must be an ASSERT, since the lines below index up to chain[3]. Element 0 is the opening
    // row from SetUp, followed by the three imported rows sorted by date although the bill lists 5
    // March first. The last balance is 100000 - 800 + 1200 - 2350 = 98050.
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[1].date, 20240301);
    EXPECT_EQ(chain[1].inout, -800);
    EXPECT_EQ(chain[1].subsort, kDaily);
    EXPECT_EQ(chain[1].remark, QStringLiteral("滴滴出行 快车"));
    EXPECT_EQ(chain[2].inout, 1200);
    EXPECT_EQ(chain[2].subsort, kSalary);
    EXPECT_EQ(chain[3].inout, -2350);
    EXPECT_EQ(chain[3].surplus, 100000 - 800 + 1200 - 2350);
    ExpectSound();
    ExpectClean();
}

TEST_F(ImportTest, TheSameFileImportedTwiceAddsNothingTheSecondTime)
{
    ASSERT_TRUE(WriteImport(oper, Plan(Bill())).ok);
    const std::vector<LedgerRow> before = All();
    const std::int64_t recorded = Count("ImportedRow");
    EXPECT_EQ(recorded, 3);

    // This plan is built after the first import, so its three imported rows are marked. The closed
    // trade and the transfer were not written the first time, their numbers were not recorded, and
    // they still count as new.
    ImportPlan again = Plan(Bill());
    for (std::size_t i = 0; i < again.rows.size(); ++i) {
        const bool wasImported = i == 0 || i == 1 || i == 3;
        EXPECT_EQ(again.plan[i].mark, wasImported ? DuplicateMark::Imported : DuplicateMark::None) << i;
    }
    // Even ticked by hand, a row on record is skipped.
    for (PlanRow& p : again.plan)
        p.bTicked = true;
    // All five rows are ticked and three are on record, so two are written. From then on all five
    // numbers are recorded, which is why the third round finds nothing to import and reports five
    // skipped.
    const ImportOutcome out = WriteImport(oper, again);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    // The closed trade and the transfer, ticked by hand, are what is new.
    EXPECT_EQ(out.nImported, 2);
    EXPECT_EQ(All().size(), before.size() + 2);

    const ImportOutcome third = WriteImport(oper, Plan(Bill()));
    ASSERT_TRUE(third.ok);
    EXPECT_EQ(third.nImported, 0);
    EXPECT_EQ(SummaryText(third.nImported, third.nSkipped), QStringLiteral("已导入 0 条，跳过 5 条"));
    EXPECT_EQ(Count("ImportedRow"), 5);
    ExpectSound();
}

TEST_F(ImportTest, ANumberTwiceInOneFileIsOneTradeAndOtherSourcesHaveTheirOwnNumbers)
{
    // Nothing of these rows is in the database yet, so the marks on the second and third come from
    // comparing the rows of the file with each other. The first one keeps None and is the one that
    // gets imported.
    ImportPlan plan = Plan({Stmt("2024-03-05 12:10", -2350, "美团外卖", "午餐", "A001"),
                            Stmt("2024-03-05 12:10", -2350, "美团外卖", "午餐", "A001"),
                            Stmt("2024-03-05 12:10", -2350, "美团外卖", "午餐", " A001 ")});
    EXPECT_EQ(plan.plan[0].mark, DuplicateMark::None);
    EXPECT_EQ(plan.plan[1].mark, DuplicateMark::Imported);
    EXPECT_EQ(plan.plan[2].mark, DuplicateMark::Imported);  // the number as written, spaces around it
    ASSERT_EQ(WriteImport(oper, plan).nImported, 1);
    // A number counts only together with its source, so A001 from another source is a different
    // trade. The row also equals the movement just written in day, amount and text, and still gets
    // None: a row that has its own number is judged by that number and not by likeness.
    target.sSource = SourceName(BillFormat::WeChat);
    EXPECT_EQ(Plan({Stmt("2024-03-05 12:10", -2350, "美团外卖", "午餐", "A001")}).plan[0].mark, DuplicateMark::None);
    target.sSource = SourceName(BillFormat::Alipay);
    EXPECT_EQ(Plan({Stmt("2024-03-05 12:10", -2350, "美团外卖", "午餐", " A001")}).plan[0].mark, DuplicateMark::Imported);
}

TEST_F(ImportTest, ARowWithoutANumberLikeAMovementOnRecordIsAPossibleDuplicate)
{
    target.sSource = SourceName(BillFormat::Csv, QStringLiteral("招商银行"));
    // The rows here have no transaction number, so this import leaves no number to recognise them
    // by. The later marks have to come from comparing with the movements themselves.
    ASSERT_TRUE(WriteImport(oper, Plan({Stmt("2024-03-05 00:00", -2350, "美团外卖", "午餐")})).ok);
    // Typed by hand earlier: same day, amount and account, the counterparty in the remark.
    ASSERT_GT(oper.AddInOut(bank, kCny, -800, 20240306, kTaxi, QStringLiteral("打车 滴滴出行"), 1), 0);

    struct Case {
        StatementRow row;
        DuplicateMark mark;
    } cases[] = {
        {Stmt("2024-03-05 00:00", -2350, "美团外卖", "午餐"), DuplicateMark::Possible},
        {Stmt("2024-03-06 00:00", -800, "滴滴出行", "快车"), DuplicateMark::Possible},
        {Stmt("2024-03-05 00:00", -2351, "美团外卖", "午餐"), DuplicateMark::None},   // another amount
        {Stmt("2024-03-04 00:00", -2350, "美团外卖", "午餐"), DuplicateMark::None},   // another day
        {Stmt("2024-03-05 00:00", -2350, "肯德基", "汉堡"), DuplicateMark::None},     // another text
    };
    std::vector<StatementRow> rows;
    for (const Case& c : cases)
        rows.push_back(c.row);
    const ImportPlan plan = Plan(rows);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(plan.plan[i].mark, cases[i].mark) << i;
        EXPECT_EQ(plan.plan[i].bTicked, cases[i].mark == DuplicateMark::None) << i;
    }
    EXPECT_EQ(MarkText(plan.plan[0].mark), QStringLiteral("可能重复"));
    // In another account it is no duplicate.
    target.nAccountID = wallet;
    // The same row was Possible a moment ago for bank. The comparison looks at movements of the
    // account the row would be posted to, and wallet has none.
    EXPECT_EQ(Plan({cases[0].row}).plan[0].mark, DuplicateMark::None);
}

TEST_F(ImportTest, ARefusalInTheMiddleLeavesTheFileByteForByte)
{
    // A first import makes the tables; the file is then closed and its bytes taken.
    ASSERT_TRUE(WriteImport(oper, Plan({Stmt("2024-02-01 10:00", -100, "便利店", "水", "B000")})).ok);
    const QString path = conn->Path();
    // Guards the comparisons below. If the bytes could not be read, both sides would be empty and
    // equal, and the test would pass without having compared anything.
    ASSERT_FALSE(Bytes(path).isEmpty());

    struct Case {
        const char* name;
        // The change is made after the plan was built, so the choices BuildPlan made no longer
        // protect the row and WriteImport has to find the fault itself. Each change hits row 1,
        // which has good rows on both sides. It is an income of 200, which is why kLunch does not
        // fit it, and 3000000000 is above 2147483647, the largest signed 32-bit number.
        std::function<void(ImportPlan&)> spoil;
    } cases[] = {
        {"an income row given an expense category", [](ImportPlan& p) { SetCategory(p, 1, kLunch); }},
        {"an account that does not exist", [](ImportPlan& p) { p.plan[1].nAccountID = 99; }},
        {"an amount beyond the ledger's range", [](ImportPlan& p) { p.rows[1].nAmount = 3000000000LL; }},
        {"a date before the chain's opening", [](ImportPlan& p) {
             p.rows[1].when = QDateTime(QDate(2023, 12, 31), QTime(9, 0));
         }},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Bytes(path);
        ImportPlan plan = Plan({Stmt("2024-03-01 10:00", -100, "一", "", "C1"), Stmt("2024-03-02 10:00", 200, "二", "", "C2"),
                                Stmt("2024-03-03 10:00", -300, "三", "", "C3")});
        c.spoil(plan);
        const ImportOutcome out = WriteImport(oper, plan);
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_TRUE(out.message.contains(QStringLiteral("第 "))) << c.name << ": " << out.message.toStdString();
        EXPECT_TRUE(out.message.contains(QStringLiteral("bill.csv"))) << out.message.toStdString();
        // A depth of 0 shows that the refused import closed its transaction. One left open would
        // take in the work of the next case and spoil its comparison.
        EXPECT_EQ(conn->TransactionDepth(), 0) << c.name;
        EXPECT_EQ(Bytes(path), bytes) << c.name;
    }
    // A cancel half way writes nothing either.
    const QByteArray bytes = Bytes(path);
    std::vector<StatementRow> many;
    // qPrintable gives a pointer into a temporary that lives until the end of this statement. That
    // is long enough, because Stmt copies the text into a QString.
    for (int i = 0; i < 600; ++i)
        many.push_back(Stmt("2024-04-01 10:00", -(i + 1), "商店", "", qPrintable(QStringLiteral("D%1").arg(i))));
    int calls = 0;
    // The callback says whether to go on. It returns false at the second call at the latest, or
    // already at the first if that reports nothing done yet, so the import is stopped long before
    // all 600 rows are through.
    const ImportOutcome cancelled = WriteImport(oper, Plan(many), false, [&](int done, int) { return ++calls < 2 && done; });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.message, QStringLiteral("导入已取消，没有导入任何记录。"));
    EXPECT_EQ(Bytes(path), bytes);
    EXPECT_EQ(Count("ImportedRow"), 1);
}

TEST_F(ImportTest, AnImportInsideTheCallersTransactionGoesWithItsRollback)
{
    {
        // WriteImport runs inside a transaction it did not start and must not commit it. After the
        // rollback the movements are gone, leaving the opening row, and so are the recorded
        // numbers. If those stayed, the bill could never be imported again, since its rows would
        // be marked as already imported.
        Transaction outer(*conn);
        ASSERT_TRUE(WriteImport(oper, Plan(Bill())).ok);
        outer.Rollback();
    }
    EXPECT_EQ(Count("InOut"), 1);
    EXPECT_EQ(Plan(Bill()).plan[0].mark, DuplicateMark::None);
}

TEST_F(ImportTest, AChainWithoutAnOpeningRowIsOpenedOnTheEarliestRow)
{
    // Stands in for the dialog. It accepts the proposed date, so the date of the opening row shows
    // what the import proposed, and it counts the questions. Returning false stands for the user
    // declining.
    struct DateAsker : IOpeningAsker {
        bool AskOpening(std::int32_t, std::int32_t, std::int32_t preset, std::int32_t& amount, std::int32_t& date) override
        {
            ++asked;
            amount = 5000;
            date = preset;
            return answer;
        }
        int asked = 0;
        bool answer = true;
    } dated;
    oper.SetOpeningAsker(&dated);
    target.nAccountID = wallet;
    const ImportOutcome out = WriteImport(oper, Plan({Stmt("2024-05-09 10:00", -100, "甲", ""), Stmt("2024-05-02 10:00", -200, "乙", ""),
                                                      Stmt("2024-05-05 10:00", 300, "丙", "")}));
    // The asker is a local object that oper knows by pointer. It is taken away before the ASSERT
    // below, which could leave the test early and let oper keep a pointer to an object that no
    // longer exists.
    oper.SetOpeningAsker(nullptr);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    const std::vector<LedgerRow> chain = Chain(wallet, kCny);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0].date, 20240502);
    EXPECT_EQ(chain[0].type, 0);
    // The rows are posted by date after the opening: 5000 - 200 = 4800, + 300 = 5100, - 100 =
    // 5000. The first row of the file is the latest one, so the opening on 2 May shows that the
    // earliest date was searched for and not simply the first taken.
    EXPECT_EQ(chain.back().surplus, 5000 - 200 + 300 - 100);
    EXPECT_EQ(dated.asked, 1);
    ExpectSound();

    // Declined: asked once for the whole file, nothing written.
    target.nAccountID = card;
    dated.asked = 0;
    dated.answer = false;
    oper.SetOpeningAsker(&dated);
    const std::int64_t before = Count("InOut");
    const ImportOutcome declined = WriteImport(oper, Plan({Stmt("2024-05-02 10:00", -100, "甲", ""),
                                                           Stmt("2024-05-03 10:00", -200, "乙", "")}));
    oper.SetOpeningAsker(nullptr);
    EXPECT_FALSE(declined.ok);
    EXPECT_TRUE(declined.message.contains(QStringLiteral("没有开户记录"))) << declined.message.toStdString();
    EXPECT_EQ(dated.asked, 1);
    EXPECT_EQ(Count("InOut"), before);
}

TEST_F(ImportTest, EveryNumberOfALongBillIsRecordedOnceWithItsMovement)
{
    // More rows than one insert of numbers takes, and a plan made by hand that holds a number twice.
    std::vector<StatementRow> rows;
    for (int i = 0; i < 450; ++i)
        rows.push_back(Stmt("2024-06-01 10:00", -(i + 1), "商店", "", qPrintable(QStringLiteral("L%1").arg(i))));
    ImportPlan plan = Plan(rows);
    // rows and plan run in parallel, so both get one more element. The plan entry is a copy of the
    // first, ticked and unmarked, so the writer is not told that L7 occurs twice and has to notice
    // it while writing. The row is dated a day later and has another amount, so taking it by
    // mistake would show in the counts.
    plan.rows.push_back(Stmt("2024-06-02 10:00", -999, "商店", "", "L7"));
    plan.plan.push_back(plan.plan.front());
    const ImportOutcome out = WriteImport(oper, plan);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    EXPECT_EQ(out.nImported, 450);
    EXPECT_EQ(Count("ImportedRow"), 450);
    // Row i has the number L followed by i and the amount -(i + 1), so the number can be worked
    // out from the movement: L7 has -8, and 8 - 1 = 7. The join therefore counts only numbers
    // linked to their own movement, and a shift between the two lists when inserting in batches
    // would lower the count.
    Statement st(*conn, "SELECT count(*) FROM ImportedRow JOIN InOut ON InOut.nID = ImportedRow.nInOutID "
                        "WHERE ImportedRow.sTransactionNo = 'L' || (-InOut.nInOut - 1)");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.GetInt64(0), 450);
    const ImportPlan again = Plan(rows);
    EXPECT_EQ(again.Ticked(), 0);
    ExpectSound();
}

TEST(ImportTables, AnOlderFileGetsThemWhenOpenedForWritingAndNothingElseChanges)
{
    SKIP_ON_SERVER("an older file's schema, read from sqlite_master");
    TestDir dir;
    const QString path = dir.file("old.pvd");
    // Writes out the schema entries and the full contents of six tables as text, in a fixed order
    // so that two dumps can be compared. The import tables and their indexes are left out because
    // they are what is expected to change.
    auto dump = [](Connection& c) {
        QStringList out;
        Statement st(c, "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'Import%' "
                        "AND name NOT LIKE 'idx_Imported%' AND name NOT LIKE 'sqlite_%' ORDER BY name");
        while (st.Step())
            out << st.GetText(0) + st.GetText(1) + st.GetText(2, true);
        for (const char* t : {"InOut", "Account", "Currency", "InExpSort", "InExpSubSort", "System"}) {
            Statement rows(c, QStringLiteral("SELECT * FROM [%1] ORDER BY nID").arg(QLatin1String(t)));
            while (rows.Step()) {
                QString line;
                for (int i = 0; i < rows.ColumnCount(); ++i)
                    line += rows.GetValue(i).toString() + QLatin1Char('|');
                out << line;
            }
        }
        return out;
    };
    QStringList before;
    {
        ConnectionPtr conn = MakeTestDatabase(path);
        EXPECT_TRUE(HasImportTables(*conn));  // a new file has them from the start
        // Dropping the three tables turns a new file into one as it was before imports existed.
        // Reading rules and mapping names must then give empty lists and not fail, since a file
        // may be read before it is ever opened for writing.
        conn->Execute("DROP TABLE ImportedRow");
        conn->Execute("DROP TABLE ImportRule");
        conn->Execute("DROP TABLE ImportMapping");
        EXPECT_FALSE(HasImportTables(*conn));
        EXPECT_TRUE(ReadRules(*conn).empty());  // read as a file never imported into
        EXPECT_TRUE(MappingNames(*conn).isEmpty());
        before = dump(*conn);
    }
    // The first connection was closed at the end of the block above, so this one meets the file as
    // a newly opened one would. Despite its name, AddMissingIndexes also creates the import
    // tables, as the next check shows.
    Connection conn(path);
    ASSERT_TRUE(AddMissingIndexes(conn));
    EXPECT_TRUE(HasImportTables(conn));
    EXPECT_EQ(dump(conn), before);
    VerifySchema(conn);
}
