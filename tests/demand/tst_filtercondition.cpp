// The filter pane's conditions: every node kind, the account and currency terms, and what each node finds.
#include "DemandFixture.h"

#include "FilterCondition.h"

#include <functional>
#include <set>

using namespace demand;

namespace {
// Both ends are inclusive. The expected strings below spell these dates out as 20090101 and
// 20090131, so the constants and the strings have to change together.
const QDate kJan1(2009, 1, 1);
const QDate kJan31(2009, 1, 31);
}  // namespace

// Compares the text character by character, including the missing space before AND after the date
// bracket, so even an equivalent rewording of the SQL fails.
TEST(FilterCondition, EveryNodeKind)
{
    // The first number of a node is an ID that only the category and subcategory kinds use: {12,
    // kFilterSubCategory} ends in InExpSubSort.nID=12, while the 5 in {5, 7} leaves no trace.
    // Kinds covering two types bracket their OR, or the second type would match on any date.
    const struct {
        FilterNode node;
        const char* condition;
    } cases[] = {
        {{0, kFilterAll}, "(nDate>=20090101 AND nDate<=20090131)"},
        {{0, kFilterInOut}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=1"},
        {{0, kFilterIncome}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=1 AND nInOut>=0"},
        {{0, kFilterExpense}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=1 AND nInOut<0"},
        {{0, kFilterSettle}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=2"},
        {{0, kFilterTransfer}, "(nDate>=20090101 AND nDate<=20090131)AND(InOut.nType=4 OR InOut.nType=101)"},
        {{0, kFilterExchange}, "(nDate>=20090101 AND nDate<=20090131)AND(InOut.nType=6 OR InOut.nType=103)"},
        {{0, kFilterLoanRepay}, "(nDate>=20090101 AND nDate<=20090131)AND(InOut.nType=5 OR InOut.nType=102)"},
        {{0, kFilterLoan}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=5"},
        {{0, kFilterRepay}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=102"},
        {{4, kFilterCategory}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=1 AND InExpSort.nID=4"},
        {{12, kFilterSubCategory}, "(nDate>=20090101 AND nDate<=20090131)AND InOut.nType=1 AND InExpSubSort.nID=12"},
        {{5, 7}, "(nDate>=20090101 AND nDate<=20090131)"},  // a kind without a fragment adds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.node.nKind);
        EXPECT_EQ(BuildCondition(kJan1, kJan31, c.node), QString::fromUtf8(c.condition));
    }
}

// With no term to add, the built condition comes back unchanged. Otherwise it is wrapped in one
// more pair of brackets and the terms follow, account before currency, so they narrow the whole
// condition.
TEST(FilterCondition, AccountAndCurrencyTerms)
{
    const QString expense = BuildCondition(kJan1, kJan31, {0, kFilterExpense});
    const QString dates = BuildCondition(kJan1, kJan31, {0, kFilterAll});
    // A choice holds a flag and an ID for the account, then the same for the currency. A false
    // flag cancels its ID, as {false, 3, false, 2} shows. Zero differs between the two: account 0
    // is a real account and gives a term, currency 0 gives none, so the account check cannot be a
    // plain test for non-zero.
    const struct {
        const char* name;
        QString built;
        FilterChoice choice;
        QString condition;
    } cases[] = {
        {"the example", expense, {true, 3, true, kAllItems},
         "((nDate>=20090101 AND nDate<=20090131)AND InOut.nType=1 AND nInOut<0) AND nAccountID=3"},
        {"dates only, no AND", dates, {true, kAllItems, true, kAllItems}, dates},
        {"currency only", dates, {true, kAllItems, true, 2}, "((nDate>=20090101 AND nDate<=20090131)) AND nCurrID=2"},
        {"both", dates, {true, 3, true, 2},
         "((nDate>=20090101 AND nDate<=20090131)) AND nAccountID=3 AND nCurrID=2"},
        {"cash is account 0", dates, {true, 0, true, kAllItems},
         "((nDate>=20090101 AND nDate<=20090131)) AND nAccountID=0"},
        {"currency 0 adds nothing", dates, {true, kAllItems, true, 0}, dates},
        {"no list selection adds nothing", dates, {false, 3, false, 2}, dates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilterQueryCondition(c.built, c.choice), c.condition);
    }
}

TEST(FilterCondition, DefaultDatesAndFixedNodes)
{
    // A day in January makes the default start cross the year end: 20 December to 19 January, 31
    // days counting both ends. The empty choice adds no term, so only the date range is left.
    const QDate today(2009, 1, 19);
    EXPECT_EQ(FilterQueryCondition(BuildCondition(DefaultStartDate(today), today, {0, kFilterAll}), {}),
              QString("(nDate>=20081220 AND nDate<=20090119)"));
    const FixedFilterNode* fixed = FixedFilterNodes();
    // parent is an index into this same table, -1 for the root: 收入 at index 2 hangs under 收支 at
    // index 1, which hangs under index 0. Each parent stands before its children. The kinds are
    // written as plain numbers so that a changed constant is noticed.
    const struct {
        const char* text;
        int parent;
        int image;
        std::int16_t kind;
    } expected[kFixedFilterNodeCount] = {
        {"所有记录", -1, 0, 1}, {"收支", 0, 1, 2},        {"收入", 1, 2, 3},   {"支出", 1, 3, 4},
        {"结算", 0, 4, 5},      {"存取款、转帐", 0, 5, 9}, {"兑换", 0, 11, 10}, {"借贷、还款", 0, 8, 11},
        {"借贷", 7, 8, 12},     {"还款", 7, 9, 13},
    };
    for (int i = 0; i < kFixedFilterNodeCount; ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(QString::fromUtf8(fixed[i].text), QString::fromUtf8(expected[i].text));
        // The label exists both in the table and as a string resource looked up by ID, and the two
        // must agree.
        EXPECT_EQ(CoreString(fixed[i].stringId), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(fixed[i].parent, expected[i].parent);
        EXPECT_EQ(fixed[i].image, expected[i].image);
        EXPECT_EQ(fixed[i].kind, expected[i].kind);
    }
    // These constants are positions in the table, 2 and 3, so a node inserted ahead of them would
    // shift what they point at.
    EXPECT_EQ(QString::fromUtf8(fixed[kIncomeNodeIndex].text), QString("收入"));
    EXPECT_EQ(QString::fromUtf8(fixed[kExpenseNodeIndex].text), QString("支出"));
}

// Each node's condition run on a ledger with every type: it finds exactly the movements it names.
TEST_F(DemandFixture, EachNodeFindsItsMovements)
{
    // Done first because the rows below refer to currency 2 and account 3.
    AddDollar();
    conn->Execute("INSERT INTO Account (nID, sName, nSerial) VALUES (3, '信用卡', 3)");
    struct Row {
        int type, amount, account, curr, sub, date;
    };
    // The type 0 row sits on the inclusive first day and only 所有记录 finds it; the last row, on 1
    // February, must never be found. A sub of -1 marks a movement without a subcategory.
    const Row rows[] = {
        {1, 500, 1, 1, 1, 20090105},   {1, -300, 1, 1, 5, 20090106}, {1, -200, 3, 1, 12, 20090107},
        {1, -100, 0, 2, 8, 20090108},  {2, 50, 1, 1, -1, 20090109},  {3, 1000, 0, 1, -1, 20090110},
        {100, -1000, 1, 1, -1, 20090110}, {4, -700, 1, 1, -1, 20090111}, {101, 700, 3, 1, -1, 20090111},
        {5, -900, 1, 1, -1, 20090112}, {102, 400, 1, 1, -1, 20090113}, {6, -710, 1, 1, -1, 20090114},
        {103, 100, 1, 2, -1, 20090114}, {0, 9999, 1, 1, -1, 20090101}, {1, 100, 1, 1, 1, 20090201},
    };
    // Each row carries its own array index as text in the last field, which comes back in cell 6
    // and identifies it. r has to be a reference, since the index is its address minus the start
    // of the array. Add takes the date first, unlike Row.
    for (const Row& r : rows)
        Add({r.date, r.type, r.amount, r.account, r.curr, r.sub, QString::number(&r - rows)});
    // The upper bound is enough because no row is earlier than 1 January.
    auto inJan = [](const Row& r) { return r.date <= 20090131; };
    // Category of each subcategory, indexed by subcategory ID, with slot 0 as filler. Subcategory
    // 5 maps to 3, so the -300 row is the one 餐饮 should find. The sub > 0 test has to come before
    // the lookup, or -1 would read ahead of the array.
    const int kCategoryOfSub[13] = {0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5};
    // wanted restates each node as a plain check on the row, independent of the SQL. For 信用卡支出 it
    // keeps the -200 row of account 3 and drops that account's incoming 700, which is type 101.
    const struct {
        const char* name;
        FilterNode node;
        FilterChoice choice;
        std::function<bool(const Row&)> wanted;
    } cases[] = {
        {"所有记录", {0, kFilterAll}, {}, inJan},
        {"收支", {0, kFilterInOut}, {}, [&](const Row& r) { return inJan(r) && r.type == 1; }},
        {"收入", {0, kFilterIncome}, {}, [&](const Row& r) { return inJan(r) && r.type == 1 && r.amount >= 0; }},
        {"支出", {0, kFilterExpense}, {}, [&](const Row& r) { return inJan(r) && r.type == 1 && r.amount < 0; }},
        {"结算", {0, kFilterSettle}, {}, [&](const Row& r) { return inJan(r) && r.type == 2; }},
        {"存取款、转帐", {0, kFilterTransfer}, {}, [&](const Row& r) { return inJan(r) && (r.type == 4 || r.type == 101); }},
        {"兑换", {0, kFilterExchange}, {}, [&](const Row& r) { return inJan(r) && (r.type == 6 || r.type == 103); }},
        {"借贷、还款", {0, kFilterLoanRepay}, {}, [&](const Row& r) { return inJan(r) && (r.type == 5 || r.type == 102); }},
        {"借贷", {0, kFilterLoan}, {}, [&](const Row& r) { return inJan(r) && r.type == 5; }},
        {"还款", {0, kFilterRepay}, {}, [&](const Row& r) { return inJan(r) && r.type == 102; }},
        {"餐饮", {3, kFilterCategory}, {},
         [&](const Row& r) { return inJan(r) && r.type == 1 && r.sub > 0 && kCategoryOfSub[r.sub] == 3; }},
        {"日用品", {12, kFilterSubCategory}, {}, [&](const Row& r) { return inJan(r) && r.type == 1 && r.sub == 12; }},
        {"现金", {0, kFilterAll}, {true, 0, true, kAllItems}, [&](const Row& r) { return inJan(r) && r.account == 0; }},
        {"信用卡支出", {0, kFilterExpense}, {true, 3, true, kAllItems},
         [&](const Row& r) { return inJan(r) && r.type == 1 && r.amount < 0 && r.account == 3; }},
        {"美元", {0, kFilterAll}, {true, kAllItems, true, 2}, [&](const Row& r) { return inJan(r) && r.curr == 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        Run(FilterQueryCondition(BuildCondition(kJan1, kJan31, c.node), c.choice), sink);
        // Sets, so the order in which the query returns its rows plays no part.
        std::set<QString> found, wanted;
        for (const DemandRow& r : sink.rows)
            found.insert(r.cells[6]);
        for (const Row& r : rows)
            if (c.wanted(r))
                wanted.insert(QString::number(&r - rows));
        EXPECT_EQ(found, wanted);
        // A case that matches no row would prove nothing, so each must want at least one.
        EXPECT_FALSE(wanted.empty());
    }
}
