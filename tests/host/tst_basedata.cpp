// The user's lists kept through the base-data core, on a real ledger with movements posted by the
// ledger itself: each change as it lands, each refusal with the file's bytes unchanged.
#include "BaseData.h"
#include "LedgerCheck.h"
#include "LedgerFixture.h"

#include <QFile>
#include <functional>

using namespace basedata;

namespace {
QByteArray Bytes(const QString& path)
{
    const QByteArray bytes = TestDatabaseBytes(path);
    // Without this check two failed reads would compare equal, and a test for unchanged bytes
    // would pass without having looked at the file.
    EXPECT_FALSE(bytes.isEmpty());
    return bytes;
}

// The new database's rows, by name.
constexpr std::int32_t kBank = 1;
constexpr std::int32_t kSalary = 1;    // 工资收入 (income)
constexpr std::int32_t kInvest = 2;    // 投资收益 (income)
constexpr std::int32_t kFood = 3;      // 餐饮 (expense)
constexpr std::int32_t kTraffic = 4;   // 交通 (expense)
// Sub-category ids are numbered apart from category ids, so kBasicPay and kSalary are both 1.
// Movements carry the sub-category id in nSubSortID, never the category's.
constexpr std::int32_t kBasicPay = 1;  // 基本工资 under 工资收入
constexpr std::int32_t kBonus = 2;     // 奖金
constexpr std::int32_t kBreakfast = 5; // 早餐 under 餐饮
constexpr std::int32_t kLunch = 6;     // 午餐
constexpr std::int32_t kBus = 8;       // 公交地铁 under 交通
}  // namespace

class BaseDataTest : public LedgerFixture {
public:
    QString path() const { return dir.file("ledger.pvd"); }

    void SetUp() override
    {
        // The base class runs first because it fills in card and usd, which the postings below
        // need.
        LedgerFixture::SetUp();
        // The postings give the bank account five rows in kCny and the card two in usd, counting
        // the opening rows. By sub-category there are two for kLunch and one each for kBus,
        // kBreakfast and kBasicPay. The usage counts expected in the tests come from these
        // numbers, so adding a posting here changes them.
        Open(kBank, kCny, 100000, 20240101);
        Open(card, usd, 5000, 20240101);
        oper.AddInOut(kBank, kCny, -1250, 20240105, kLunch, "午饭", 1);
        oper.AddInOut(kBank, kCny, -800, 20240106, kLunch, "", 1);
        oper.AddInOut(kBank, kCny, -300, 20240106, kBus, "", 1);
        oper.AddInOut(card, usd, -2000, 20240107, kBreakfast, "", 1);
        oper.AddInOut(kBank, kCny, 500000, 20240110, kBasicPay, "", 1);
    }

    void ExpectLedgerClean()
    {
        // Goes over the whole ledger, and each violation becomes a failure of its own with its
        // text, so one run shows them all.
        const LedgerCheckResult r = CheckLedgerFile(*conn);
        for (const LedgerViolation& v : r.violations)
            ADD_FAILURE() << FormatViolation(v).toStdString();
        // Exactly one main currency is a rule of the file: both none and two fail here. A test
        // that clears bMain on purpose cannot call this until a main currency is set again.
        EXPECT_EQ(SqlCount("SELECT count(*) FROM [Currency] WHERE bMain"), 1);
        ExpectClean();
    }

    std::int64_t SqlCount(const QString& sql)
    {
        Statement st(*conn, sql);
        // -1 stands for no row at all, which keeps a missing record apart from a stored 0 or a
        // count of 0.
        return st.Step() ? st.GetInt64(0) : -1;
    }
    QString SqlString(const QString& sql)
    {
        Statement st(*conn, sql);
        // The marker makes a missing row differ from a row whose text is empty.
        return st.Step() ? st.GetText(0, true) : QStringLiteral("<none>");
    }
    double SqlDouble(const QString& sql)
    {
        Statement st(*conn, sql);
        return st.Step() ? st.GetDouble(0) : -1;
    }
    // Each movement's conversion as the ledger would post it at today's rates.
    std::int64_t ConversionsOffRate()
    {
        // The comparison is exact, so the formula has to keep the ledger's order of arithmetic:
        // divide by 100.0, then multiply by the rate. A movement whose currency row is missing
        // compares with NULL and is not counted; finding such rows is not this query's job.
        return SqlCount("SELECT count(*) FROM InOut WHERE fConversionInOut <> "
                        "nInOut / 100.0 * (SELECT fRate FROM [Currency] WHERE nID=InOut.nCurrID)");
    }
};

// Runs a table of forbidden changes against the one ledger. Since every refused case must leave
// the file unchanged, the cases do not depend on each other's order, and a new one can be added
// anywhere.
TEST_F(BaseDataTest, RefusalsSayWhyAndLeaveTheFileAsItWas)
{
    // One character over the limit, the shortest name that has to be refused for its length.
    const QString longName(kMaxNameLength + 1, QChar(u'长'));
    struct Case {
        const char* name;
        std::function<void(Connection&)> change;
        // A fragment of the message, not the whole of it. It should be the part that tells this
        // reason from the others, since a change can be refused for more than one.
        const char16_t* says;
    };
    // A local copy, so the lambdas below capture the number by value and not the fixture through
    // this.
    const std::int32_t usdId = usd;
    // The numbers in the messages follow from SetUp. The bank account has 5 uses, its opening row
    // among them. kFood has 3, two lunches and one breakfast, counted through its sub-categories.
    // kInvest has no movements but still holds two sub-categories, which is a separate reason for
    // refusing.
    const Case cases[] = {
        {"empty account name", [](Connection& c) { AddAccount(c, {QStringLiteral("  "), {}, {}}); }, u"帐户名称不能为空"},
        {"duplicate account name (trimmed)",
         [](Connection& c) { AddAccount(c, {QStringLiteral(" 银行储蓄卡 "), {}, {}}); }, u"已有名为“银行储蓄卡”的帐户"},
        {"rename onto another account", [](Connection& c) { EditAccount(c, 2, {QStringLiteral("钱包"), {}, {}}); },
         u"已有名为“钱包”的帐户"},
        {"name too long", [=](Connection& c) { AddAccount(c, {longName, {}, {}}); }, u"太长"},
        {"control character", [](Connection& c) { AddAccount(c, {QStringLiteral("a\tb"), {}, {}}); }, u"控制字符"},
        {"kind out of range", [](Connection& c) { AddAccount(c, {QStringLiteral("新卡"), {}, 101}); }, u"帐户类型 101 无效"},
        {"no such account", [](Connection& c) { EditAccount(c, 99, {QStringLiteral("x"), {}, {}}); },
         u"没有 nID 为 99 的帐户"},
        {"account in use", [](Connection& c) { Delete(c, List::Account, kBank); }, u"有 5 笔收支记录使用，不能删除"},
        {"currency without a rate",
         [](Connection& c) { AddCurrency(c, {QStringLiteral("欧元"), QStringLiteral("€"), 1, {}}); }, u"汇率"},
        {"currency rate zero",
         [](Connection& c) { AddCurrency(c, {QStringLiteral("欧元"), QStringLiteral("€"), 1, 0.0}); }, u"汇率无效"},
        {"format out of range",
         [](Connection& c) { AddCurrency(c, {QStringLiteral("欧元"), QStringLiteral("€"), 7, 7.8}); }, u"显示格式 7 无效"},
        {"duplicate currency",
         [](Connection& c) { AddCurrency(c, {QStringLiteral("美元"), QStringLiteral("$"), 1, 7.0}); }, u"已有名为“美元”的币种"},
        {"main currency's rate", [](Connection& c) { EditCurrency(c, kCny, {{}, {}, {}, 2.0}, false); }, u"本位币的汇率总是 1"},
        {"delete main currency", [](Connection& c) { Delete(c, List::Currency, kCny); }, u"是本位币，不能删除"},
        {"delete used currency", [=](Connection& c) { Delete(c, List::Currency, usdId); }, u"有 2 笔收支记录使用"},
        {"disable a currency", [=](Connection& c) { SetEnabled(c, List::Currency, usdId, false); }, u"币种不能停用"},
        {"already main", [](Connection& c) { SetMainCurrency(c, kCny, false); }, u"已经是本位币"},
        {"recompute without a rate", [=](Connection& c) { EditCurrency(c, usdId, {QStringLiteral("美金"), {}, {}, {}}, true); },
         u"只有修改汇率时"},
        {"duplicate category of its kind", [](Connection& c) { AddCategory(c, false, QStringLiteral("交通")); },
         u"已有名为“交通”的支出类别"},
        {"category with used sub-categories", [](Connection& c) { Delete(c, List::Category, kFood); },
         u"有 3 笔收支记录使用"},
        {"category with unused sub-categories", [](Connection& c) { Delete(c, List::Category, kInvest); },
         u"下还有 2 个子类别"},
        {"duplicate sub-category", [](Connection& c) { AddSubCategory(c, kFood, QStringLiteral("午餐")); },
         u"类别“餐饮”下已有名为“午餐”的子类别"},
        {"sub-category under no category", [](Connection& c) { AddSubCategory(c, 77, QStringLiteral("x")); },
         u"没有 nID 为 77 的收支类别"},
        {"sub-category in use", [](Connection& c) { Delete(c, List::SubCategory, kLunch); }, u"有 2 笔收支记录使用"},
        {"move across kinds", [](Connection& c) { MoveSubCategory(c, kLunch, kSalary); }, u"收入类别和支出类别不能互相"},
        {"move onto a same name", [](Connection& c) {
             // The first two calls succeed, because 午餐 and 午餐2 are different names under 交通. The
             // rename then collides, so this case is refused after two writes have already been
             // made, and the unchanged bytes prove that those were undone.
             AddSubCategory(c, kTraffic, QStringLiteral("午餐2"));
             MoveSubCategory(c, kLunch, kTraffic);
             RenameSubCategory(c, kLunch, QStringLiteral("午餐2"));
         }, u"已有名为“午餐2”"},
        {"merge across kinds", [](Connection& c) { MergeCategory(c, kSalary, kFood); }, u"收入类别和支出类别不能互相合并"},
        {"merge into itself", [](Connection& c) { MergeSubCategory(c, kLunch, kLunch); }, u"合并到它自己"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Taken anew for each case, before the transaction opens.
        const QByteArray before = Bytes(path());
        try {
            // The whole attempt as one write: a refusal midway undoes what came before it.
            Transaction tx(*conn);
            // A refusal thrown here leaves the try block, so tx is destroyed without a commit
            // before the catch body runs. The bytes are therefore compared after the rollback.
            k.change(*conn);
            tx.Commit();
            // Reached when the change went through. The failure is recorded and the checks below
            // still run; the byte comparison then shows whether the file was altered too.
            ADD_FAILURE() << "not refused";
        } catch (const Refusal& r) {
            EXPECT_TRUE(r.text().contains(QString::fromUtf16(k.says))) << r.text().toStdString();
        }
        // Comparing bytes instead of chosen rows catches a change in any table, including ones
        // this test knows nothing about.
        EXPECT_EQ(Bytes(path()), before);
        ExpectLedgerClean();
    }
}

// Follows one new account from adding to deleting, then does the same with an account that has
// been used. The steps build on each other, so the list positions and counts hold only in this
// order.
TEST_F(BaseDataTest, AccountsAreAddedChangedOrderedAndDisabledKeepingTheirBalances)
{
    const std::int32_t id = AddAccount(*conn, {QStringLiteral("  支付宝 "), QStringLiteral("13800000000"), 4});
    std::vector<Account> list = Accounts(*conn);
    // Bank, card and wallet from the fixture, plus the new one, which is listed last.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().nID, id);
    // The blanks around the given name are gone: names are trimmed before they are stored, which
    // is also why a padded duplicate is refused in the test above.
    EXPECT_EQ(list.back().sName, QStringLiteral("支付宝"));
    EXPECT_EQ(list.back().sCode, QStringLiteral("13800000000"));
    EXPECT_EQ(list.back().nType, 4);
    EXPECT_EQ(AccountKindName(list.back().nType), QStringLiteral("网络支付"));
    ExpectLedgerClean();

    // What is not given stays.
    EditAccount(*conn, id, {QStringLiteral("支付宝余额"), {}, {}});
    EXPECT_EQ(SqlString(QStringLiteral("SELECT sName || '|' || sCode || '|' || nType FROM Account WHERE nID=%1").arg(id)),
              QStringLiteral("支付宝余额|13800000000|4"));

    // One step up swaps the new account with wallet, its neighbour: from index 3 to 2, with wallet
    // now at 3. The result says whether anything moved.
    EXPECT_TRUE(Move(*conn, List::Account, id, -1));
    list = Accounts(*conn);
    EXPECT_EQ(list[2].nID, id);
    EXPECT_EQ(list[3].nID, wallet);
    EXPECT_FALSE(Move(*conn, List::Account, kBank, -1));  // already first
    ExpectLedgerClean();

    // Whole rows are kept for comparison, so disabling the account may not touch a balance, a
    // conversion or a remark.
    const auto before = Chain(kBank, kCny);
    SetEnabled(*conn, List::Account, kBank, false);
    EXPECT_EQ(SqlCount("SELECT bEnable FROM Account WHERE nID=1"), 0);
    EXPECT_EQ(Chain(kBank, kCny), before);
    ExpectLedgerClean();
    try {
        Delete(*conn, List::Account, kBank);
        ADD_FAILURE() << "deleted while used";
    } catch (const Refusal& r) {
        // A refusal carries its count as a number besides the text: the opening row and the four
        // bank postings.
        EXPECT_EQ(r.uses(), 5);
        EXPECT_FALSE(r.canDisable());  // it already is
    }
    SetEnabled(*conn, List::Account, kBank, true);
    EXPECT_EQ(SqlCount("SELECT bEnable FROM Account WHERE nID=1"), 1);

    // Deleted once nothing uses it any more.
    Delete(*conn, List::Account, id);
    // The new account never had a movement, so it can go even though others are in use.
    EXPECT_EQ(Accounts(*conn).size(), 3u);
    // An opening row alone is enough to count as use, hence the single use expected below. The
    // ASSERT stops the test if the row was not added, since the later steps read it back.
    const std::int32_t opened = Open(wallet, kCny, 100, 20240101);
    ASSERT_GT(opened, 0);
    try {
        Delete(*conn, List::Account, wallet);
        ADD_FAILURE() << "deleted while used";
    } catch (const Refusal& r) {
        EXPECT_EQ(r.uses(), 1);
        // Unlike the bank account above, wallet is still enabled, so disabling it remains open as
        // the alternative to deleting.
        EXPECT_TRUE(r.canDisable());
    }
    // Takes away the chain's one row through the ledger itself, after which the same Delete that
    // was refused goes through. Bank and card are left.
    oper.DeleteInOut(Chain(wallet, kCny).front().id);
    Delete(*conn, List::Account, wallet);
    EXPECT_EQ(SqlCount("SELECT count(*) FROM Account"), 2);
    ExpectLedgerClean();
}

// Changing a rate and restating the old movements are separate decisions. Without the flag the new
// rate is stored and the posted conversions keep their old values.
TEST_F(BaseDataTest, RateChangeRecomputesOnlyWhenAsked)
{
    const auto conversions = [&] {
        return SqlDouble(QStringLiteral("SELECT sum(fConversionInOut) FROM InOut WHERE nCurrID=%1").arg(usd));
    };
    const double posted = conversions();
    // The opening 50.00 less the 20.00 spent gives 30.00 usd, at 7.25 a sum of 217.5.
    EXPECT_DOUBLE_EQ(posted, (5000 - 2000) / 100.0 * kUsdRate);

    struct Case {
        double rate;
        bool recompute;
        double expected;
    };
    // The cases run in order on one ledger, and each starts from what the last one left. At 7.0
    // the sum stays 217.5; 7.1 with recompute makes it 213; 6.5 without leaves 213; 6.5 again with
    // recompute gives 195. The last pair shows that recomputing works even when the rate given
    // equals the stored one.
    const Case cases[] = {{7.0, false, posted}, {7.1, true, 30 * 7.1}, {6.5, false, 30 * 7.1}, {6.5, true, 30 * 6.5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rate);
        const auto cny = Chain(kBank, kCny);
        // The empty fields leave name, sign and format as they are; just the rate is given.
        EditCurrency(*conn, usd, {{}, {}, {}, k.rate}, k.recompute);
        EXPECT_DOUBLE_EQ(SqlDouble(QStringLiteral("SELECT fRate FROM [Currency] WHERE nID=%1").arg(usd)), k.rate);
        // A tolerance is needed because the sum is built from separately rounded rows, 50 * 7.1
        // and -20 * 7.1, and need not equal 30 * 7.1 to the last bit.
        EXPECT_NEAR(conversions(), k.expected, 1e-9);
        EXPECT_EQ(Chain(kBank, kCny), cny);  // other currencies untouched
        ExpectLedgerClean();
    }
    // Holds because the final case recomputed; after the first or third case the usd rows would be
    // counted here.
    EXPECT_EQ(ConversionsOffRate(), 0);
}

// Making another currency main divides all rates by the new main's old rate. With usd as main, 1
// becomes 1 / 7.25, about 0.1379, the euro's 7.975 becomes 1.1, and usd itself becomes 1.
TEST_F(BaseDataTest, ChangingTheMainCurrencyRestatesEveryRate)
{
    // Added with a rate while a main currency exists, so it does not become main. It has no
    // movements, which is what allows it to be deleted at the end.
    const std::int32_t eur = AddCurrency(*conn, {QStringLiteral("欧元"), QStringLiteral("€"), 5, 7.975});
    EXPECT_EQ(SqlCount("SELECT bMain FROM [Currency] WHERE sName='欧元'"), 0);
    // Each pass ends by making kCny main again, so the second starts from the same rates up to
    // rounding. The pass without recompute comes first, while the stored conversions are still
    // those posted in SetUp.
    for (bool recompute : {false, true}) {
        SCOPED_TRACE(recompute);
        const QByteArray before = Bytes(path());
        const double stored = SqlDouble("SELECT sum(fConversionInOut) FROM InOut");
        SetMainCurrency(*conn, usd, recompute);
        EXPECT_EQ(SqlCount("SELECT count(*) FROM [Currency] WHERE bMain"), 1);
        EXPECT_EQ(SqlCount(QStringLiteral("SELECT bMain FROM [Currency] WHERE nID=%1").arg(usd)), 1);
        EXPECT_DOUBLE_EQ(SqlDouble(QStringLiteral("SELECT fRate FROM [Currency] WHERE nID=%1").arg(usd)), 1.0);
        EXPECT_NEAR(SqlDouble("SELECT fRate FROM [Currency] WHERE nID=1"), 1.0 / kUsdRate, 1e-12);
        EXPECT_NEAR(SqlDouble(QStringLiteral("SELECT fRate FROM [Currency] WHERE nID=%1").arg(eur)), 7.975 / kUsdRate,
                    1e-12);
        if (recompute) {
            // Covers the kCny movements too, whose conversions must now follow the rate 1 / 7.25.
            EXPECT_EQ(ConversionsOffRate(), 0);
            // At rate 1 the usd movements convert to their own amount, 50.00 - 20.00.
            EXPECT_NEAR(SqlDouble(QStringLiteral("SELECT sum(fConversionInOut) FROM InOut WHERE nCurrID=%1").arg(usd)),
                        30.0, 1e-9);
        } else {
            // Exact equality is right here, since no movement may have been written. The next
            // check makes sure that the file did change, as the currency rows must have.
            EXPECT_DOUBLE_EQ(SqlDouble("SELECT sum(fConversionInOut) FROM InOut"), stored);
            EXPECT_NE(Bytes(path()), before);
        }
        ExpectLedgerClean();
        SetMainCurrency(*conn, kCny, recompute);  // and back
        // Dividing by 1 / 7.25 need not give back exactly 7.25, so going there and back is
        // compared with a tolerance.
        EXPECT_NEAR(SqlDouble(QStringLiteral("SELECT fRate FROM [Currency] WHERE nID=%1").arg(usd)), kUsdRate, 1e-9);
        ExpectLedgerClean();
    }
    // A main currency may be deleted once it no longer is main and nothing uses it.
    SetMainCurrency(*conn, eur, false);
    // The euro has no movements, so being the main currency is what stands in the way. Once kCny
    // has taken over again the same call succeeds.
    EXPECT_THROW(Delete(*conn, List::Currency, eur), Refusal);
    SetMainCurrency(*conn, kCny, false);
    Delete(*conn, List::Currency, eur);
    EXPECT_EQ(Currencies(*conn).size(), 2u);
    ExpectLedgerClean();
}

// In a file without a main currency there is nothing for a rate to refer to, so the currency added
// next takes that place and its given rate of 0.93 is replaced by 1.
TEST_F(BaseDataTest, AFileWithoutMainCurrencyGetsTheNewOneAsMain)
{
    // Written straight to the table, because the core offers no call that leaves the file without
    // a main currency.
    conn->Execute("UPDATE [Currency] SET bMain=0");
    const std::int32_t id = AddCurrency(*conn, {QStringLiteral("港币"), QStringLiteral("HK$"), 2, 0.93});
    EXPECT_EQ(SqlCount("SELECT count(*) FROM [Currency] WHERE bMain"), 1);
    EXPECT_DOUBLE_EQ(SqlDouble(QStringLiteral("SELECT fRate FROM [Currency] WHERE nID=%1").arg(id)), 1.0);
}

// Walks through the rules of the two-level list: names are unique within their parent or kind,
// order is kept by nSerial, and a category's enabled state comes from its sub-categories. Later
// steps rely on the entries made first.
TEST_F(BaseDataTest, CategoriesAndSubCategoriesAreKept)
{
    const std::int32_t medical = AddCategory(*conn, false, QStringLiteral("医疗"));
    const std::int32_t clinic = AddSubCategory(*conn, medical, QStringLiteral("门诊"));
    const std::int32_t drugs = AddSubCategory(*conn, medical, QStringLiteral("药品"));
    // The same name may stand under income and under expense, and under two categories.
    AddCategory(*conn, true, QStringLiteral("医疗"));
    AddSubCategory(*conn, kFood, QStringLiteral("门诊"));
    std::vector<SubCategory> subs = SubCategories(*conn, medical);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].nID, clinic);
    // nSerial counts within one category, so the second sub-category of a new one gets 2, whatever
    // the others hold.
    EXPECT_EQ(subs[1].nSerial, 2);

    RenameSubCategory(*conn, drugs, QStringLiteral(" 药费 "));
    EXPECT_EQ(SubCategories(*conn, medical)[1].sName, QStringLiteral("药费"));
    // drugs now stands before clinic, so the disabling below has to move it from first place to
    // the end.
    EXPECT_TRUE(Move(*conn, List::SubCategory, drugs, -1));
    EXPECT_EQ(SubCategories(*conn, medical)[0].nID, drugs);

    // Disabled: no longer listed (nSerial 0 or below), kept at the end; enabled again last among the listed.
    SetEnabled(*conn, List::SubCategory, drugs, false);
    subs = SubCategories(*conn, medical);
    EXPECT_EQ(subs[0].nID, clinic);
    EXPECT_FALSE(subs[1].enabled);
    EXPECT_LE(subs[1].nSerial, 0);
    // A disabled entry is no neighbour to swap with, although it is still returned after clinic.
    EXPECT_FALSE(Move(*conn, List::SubCategory, clinic, 1));  // the only listed one
    SetEnabled(*conn, List::SubCategory, drugs, true);
    EXPECT_GT(SubCategories(*conn, medical)[1].nSerial, 0);

    // A category is disabled through its sub-categories.
    SetEnabled(*conn, List::Category, kFood, false);
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InExpSubSort WHERE nParentID=3 AND nSerial>0"), 0);
    // The income 医疗 has no sub-categories at all and still counts as enabled; having none listed
    // is not enough, there must be some and all of them disabled.
    for (const Category& c : Categories(*conn))
        EXPECT_EQ(c.enabled, c.nID != kFood) << c.sName.toStdString();
    SetEnabled(*conn, List::Category, kFood, true);
    // All four come back, including the 门诊 added under 餐饮 above.
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InExpSubSort WHERE nParentID=3 AND nSerial>0"), 4);

    // Categories order within their kind.
    EXPECT_TRUE(Move(*conn, List::Category, kInvest, -1));
    std::vector<Category> cats = Categories(*conn);
    EXPECT_EQ(cats[0].nID, kInvest);
    EXPECT_TRUE(cats[0].income);
    // Income categories stand before it in the file's numbering, yet it cannot move up: the order
    // never crosses from one kind to the other.
    EXPECT_FALSE(Move(*conn, List::Category, kFood, -1));  // first expense category

    // Delete: allowed once unused.
    Delete(*conn, List::SubCategory, clinic);
    Delete(*conn, List::SubCategory, drugs);
    Delete(*conn, List::Category, medical);
    // The one left is the income category of the same name, so the delete went by id and kind and
    // not by name.
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InExpSort WHERE sName='医疗'"), 1);
    ExpectLedgerClean();
}

// Moving changes a sub-category's parent, while merging repoints its movements and removes it.
// Neither may alter an amount or a balance, which the string taken at the start checks after the
// merges.
TEST_F(BaseDataTest, MovingAndMergingRepointEveryMovementAndKeepTheBalances)
{
    // nSubSortID is left out on purpose, since it is what a merge changes. The inner ORDER BY
    // keeps the text the same from call to call, so two strings can be compared directly.
    const auto balances = [&] {
        return SqlString("SELECT group_concat(r) FROM (SELECT nID || ':' || nSurplus || ':' || nInOut AS r FROM InOut ORDER BY nID)");
    };
    const QString kept = balances();

    MoveSubCategory(*conn, kLunch, kTraffic);
    EXPECT_EQ(SqlCount("SELECT nParentID FROM InExpSubSort WHERE nID=6"), kTraffic);
    // The two lunches still carry id 6: they follow to 交通 through the sub-category's parent,
    // without being written.
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InOut WHERE nSubSortID=6"), 2);
    ExpectLedgerClean();

    MergeSubCategory(*conn, kLunch, kBus);
    // The two lunches join the one bus fare already there.
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InOut WHERE nSubSortID=8"), 3);
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InExpSubSort WHERE nID=6"), 0);
    ExpectLedgerClean();

    // 交通 into 餐饮: its 公交地铁 moves over; a same-named one would take the movements.
    AddSubCategory(*conn, kFood, QStringLiteral("公交地铁"));
    // Looked up before the merge, while the parent still tells this one from kBus, which has the
    // same name under 交通.
    const std::int32_t target = std::int32_t(SqlCount("SELECT nID FROM InExpSubSort WHERE nParentID=3 AND sName='公交地铁'"));
    const std::int32_t taxi = std::int32_t(SqlCount("SELECT nID FROM InExpSubSort WHERE sName='打车'"));
    // Both ways of merging a sub-category occur in this one call. 公交地铁 exists on both sides, so
    // its three movements go to the one under 餐饮; 打车 has no namesake there, so it keeps its id and
    // just gets a new parent.
    MergeCategory(*conn, kTraffic, kFood);
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InExpSort WHERE nID=4"), 0);
    EXPECT_EQ(SqlCount(QStringLiteral("SELECT count(*) FROM InOut WHERE nSubSortID=%1").arg(target)), 3);
    EXPECT_EQ(SqlCount(QStringLiteral("SELECT nParentID FROM InExpSubSort WHERE nID=%1").arg(taxi)), kFood);
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InExpSubSort WHERE nParentID=4"), 0);
    // No movement may point at a sub-category that was removed. -1 is exempt because it refers to
    // no row in InExpSubSort.
    EXPECT_EQ(SqlCount("SELECT count(*) FROM InOut WHERE nSubSortID NOT IN (SELECT nID FROM InExpSubSort) "
                       "AND nSubSortID<>-1"),
              0);
    EXPECT_EQ(balances(), kept);
    ExpectLedgerClean();

    // Income into income: 奖金 (unused) and 基本工资 go under 投资收益.
    MergeCategory(*conn, kSalary, kInvest);
    // No names collide here, so both sub-categories keep their ids, the used one and the unused
    // one alike.
    EXPECT_EQ(SqlCount("SELECT nParentID FROM InExpSubSort WHERE nID=1"), kInvest);
    EXPECT_EQ(SqlCount("SELECT nParentID FROM InExpSubSort WHERE nID=2"), kInvest);
    EXPECT_EQ(balances(), kept);
    ExpectLedgerClean();
    (void)kBonus;
}

TEST(BaseDataTexts, RatesAndFormatExamples)
{
    // Blanks around the number are accepted, as they are around names.
    EXPECT_EQ(ParseRate(QStringLiteral(" 7.25 ")), 7.25);
    // nan, inf and 1e7 are here because a number parser may well accept them; being readable as a
    // number is not enough for a rate.
    for (const char* bad : {"", "0", "-1", "abc", "nan", "inf", "1e7"})
        EXPECT_FALSE(ParseRate(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(RateText(7.25), QStringLiteral("7.25"));
    EXPECT_EQ(RateText(1.0), QStringLiteral("1"));
    // 1 / 7.25 is 0.13793103..., so the text is a shortened form, and reading it back does not
    // give the stored rate exactly.
    EXPECT_EQ(RateText(1.0 / 7.25), QStringLiteral("0.137931"));
    // The sample amount is negative and above a thousand, so it shows the place of the minus sign,
    // the grouping and the decimals at once. Format 1 puts the sign before the amount, format 6
    // after it with a blank.
    EXPECT_EQ(FormatExample(1, QStringLiteral("¥")), QStringLiteral("¥-1,234.50"));
    EXPECT_EQ(FormatExample(6, QStringLiteral("€")), QStringLiteral("-1,234.50 €"));
    EXPECT_EQ(AccountKindName(6), QStringLiteral("其他"));
    // A kind without a name still gets a text with its number, so a file holding such a value can
    // be shown.
    EXPECT_EQ(AccountKindName(42), QStringLiteral("类型 42"));
}
