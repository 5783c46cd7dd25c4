// pvledger account / currency / category / subcategory, the real binary on real ledgers: each
// refusal one Chinese line, status 1 and the ledger as it was; each change lands and the ledger
// check stays clean.
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
// Every test gets its own folder and its own demo ledger, so one test's changes never reach
// another. The tests name demo rows by fixed id (account 2, currency 2, subcategory 6), so they
// depend on what the demo command writes.
class BaseDataCli : public ::testing::Test {
public:
    // Must stay declared before db: members are initialised in order of declaration, and db's
    // initialiser asks dir for the path.
    QTemporaryDir dir;
    QString db = TestLedgerName(dir.filePath("家庭.pvd"));

    // A fatal failure here keeps the test body from running, so no test works on a ledger that was
    // not made.
    void SetUp() override
    {
        ASSERT_EQ(RunLedger({"demo", db, "60"}).code, 0);
    }

    // Runs a command that must succeed, and silently: any text on stderr fails the test even with
    // status 0. The ledger goes in at index 2, so args needs at least the command and its action:
    // {account, list, --json} runs as account list LEDGER --json. The result is returned for
    // callers that read the printed id or list.
    LedgerResult Ok(const QStringList& args)
    {
        QStringList full = args;
        full.insert(2, db);
        const LedgerResult r = RunLedger(full);
        EXPECT_EQ(r.code, 0) << full.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(r.err, QString()) << full.join(' ').toStdString();
        return r;
    }

    // Called after changes. Besides the program's own check, it reads the table directly to see
    // that exactly one currency is marked as the main one.
    void ExpectChecked()
    {
        const LedgerResult r = RunLedger({"check", db});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(SqlScalar(db, "SELECT count(*) FROM [Currency] WHERE bMain"), 1);
    }

    // Gives -1 when the query has no row, and 0 for a NULL, such as a sum over no rows.
    std::int64_t Scalar(const QString& sql) { return SqlScalar(db, sql); }
};
}  // namespace

TEST_F(BaseDataCli, RefusalsAreOneLineStatusOneAndWriteNothing)
{
    // The refusals quote how many movements use the row, so the expected numbers are counted in
    // the ledger and not fixed here.
    const QString accountUses = QString::number(Scalar("SELECT count(*) FROM InOut WHERE nAccountID=1"));
    const QString usdUses = QString::number(Scalar("SELECT count(*) FROM InOut WHERE nCurrID=2"));
    // The most used subcategory is sure to have movements, which also puts its parent category in
    // use; deleting either must be refused.
    const QString usedSub = QString::number(
        Scalar("SELECT nSubSortID FROM InOut WHERE nSubSortID>0 GROUP BY nSubSortID ORDER BY count(*) DESC LIMIT 1"));
    const QString usedCategory = QString::number(Scalar("SELECT nParentID FROM InExpSubSort WHERE nID=" + usedSub));
    // says need only be part of the message, so some cases give the full sentence and others just
    // the telling words.
    struct Case {
        QStringList args;  // PATH goes after the first two
        QString says;
    };
    // All cases run on the same ledger and can do so in any order, since each must leave it as it
    // was.
    const Case cases[] = {
        {{"account", "add", "--name", "  "}, "帐户名称不能为空。"},
        {{"account", "add", "--name", "工资卡"}, "已有名为“工资卡”的帐户。"},
        {{"account", "add", "--name", "新卡", "--kind", "0"}, "帐户类型 0 无效：应为 1 到 100。"},
        {{"account", "edit", "9", "--name", "x"}, "没有 nID 为 9 的帐户。"},
        {{"account", "edit", "2", "--name", "信用卡"}, "已有名为“信用卡”的帐户。"},
        {{"account", "delete", "1"}, "帐户“银行储蓄卡”有 " + accountUses + " 笔收支记录使用，不能删除。"},
        {{"currency", "add", "--name", "欧元", "--sign", "€", "--rate", "0"}, "汇率无效"},
        {{"currency", "add", "--name", "欧元", "--sign", "€", "--rate", "7", "--format", "0"}, "显示格式 0 无效"},
        {{"currency", "add", "--name", "美元", "--sign", "$", "--rate", "7"}, "已有名为“美元”的币种。"},
        {{"currency", "edit", "1", "--rate", "2"}, "本位币的汇率总是 1"},
        {{"currency", "delete", "1"}, "是本位币，不能删除"},
        {{"currency", "delete", "2"}, "币种“美元”有 " + usdUses + " 笔收支记录使用，不能删除。"},
        {{"currency", "disable", "2"}, "币种不能停用"},
        {{"currency", "main", "1"}, "币种“人民币”已经是本位币。"},
        {{"category", "add", "--expense", "--name", "餐饮"}, "已有名为“餐饮”的支出类别。"},
        {{"category", "merge", "1", "3"}, "收入类别和支出类别不能互相合并。"},
        {{"category", "delete", usedCategory}, "笔收支记录使用，不能删除。"},
        {{"subcategory", "add", "--category", "3", "--name", "午餐"}, "类别“餐饮”下已有名为“午餐”的子类别。"},
        {{"subcategory", "add", "--category", "99", "--name", "x"}, "没有 nID 为 99 的收支类别。"},
        {{"subcategory", "move", "6", "--category", "1"}, "收入类别和支出类别不能互相移动子类别。"},
        {{"subcategory", "move", "6", "--category", "3"}, "已经在类别“餐饮”下"},
        {{"subcategory", "merge", "6", "6"}, "不能把子类别合并到它自己。"},
        {{"subcategory", "delete", usedSub}, "笔收支记录使用，不能删除。"},
    };
    for (const Case& k : cases) {
        QStringList args = k.args;
        args.insert(2, db);
        SCOPED_TRACE(args.join(' ').toStdString());
        // Taken anew for each case, so a case that does write fails alone and does not make the
        // later ones fail too.
        const QByteArray before = LedgerBytes(db);
        const LedgerResult r = RunLedger(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, QString());
        EXPECT_TRUE(r.err.contains(k.says)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(LedgerBytes(db), before);
    }
    // A delete refused while used offers the disable command.
    const LedgerResult r = RunLedger({"account", "delete", db, "1"});
    EXPECT_TRUE(r.err.contains("pvledger account disable")) << r.err.toStdString();
}

TEST_F(BaseDataCli, WrongCommandLinesAreStatusTwo)
{
    // x.pvd is only a placeholder that the test never creates: these must fail on their arguments
    // alone. A kind of "x" is not a number and gives status 2, while the well-formed but
    // out-of-range kind 0 in the test above gives status 1.
    const QStringList cases[] = {
        {"account"},
        {"account", "frob", "x.pvd"},
        {"account", "add"},
        {"account", "add", "x.pvd"},  // --name missing
        {"account", "add", "x.pvd", "--name", "a", "--kind", "x"},
        {"account", "edit", "x.pvd", "2"},
        {"account", "delete", "x.pvd", "1", "2"},
        {"currency", "edit", "x.pvd", "2", "--recompute"},
        {"currency", "add", "x.pvd", "--name", "a", "--sign", "b", "--rate", "abc"},
        {"category", "add", "x.pvd", "--name", "a"},
        {"category", "add", "x.pvd", "--income", "--expense", "--name", "a"},
        {"subcategory", "merge", "x.pvd", "6"},
        {"account", "list", "x.pvd", "--name", "a"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const LedgerResult r = RunLedger(args);
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("用法：pvledger " + args[0])) << r.err.toStdString();
    }
}

TEST_F(BaseDataCli, AccountsAreKeptAndListed)
{
    const LedgerResult added = Ok({"account", "add", "--name", " 支付宝 ", "--code", "138", "--kind", "4"});
    const std::int64_t id = Scalar("SELECT max(nID) FROM Account");
    EXPECT_EQ(added.out, QString::number(id) + "\n");
    Ok({"account", "edit", QString::number(id), "--name", "支付宝余额"});
    Ok({"account", "disable", "2"});
    ExpectChecked();

    const LedgerResult list = Ok({"account", "list"});
    // The edit gave only a name, so the code 138 and kind 4 from the add must still be there.
    EXPECT_TRUE(list.out.contains(QString::number(id) + "\t支付宝余额\t138\t网络支付\t启用\t0 笔\n")) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains("2\t工资卡\t6222 0001\t储蓄卡\t停用\t")) << list.out.toStdString();

    const LedgerResult json = Ok({"account", "list", "--json"});
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).object().value("accounts").toArray();
    // The four demo accounts and the new one. The disabled account 2 keeps its place at index 1,
    // and the new account comes last.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1].toObject().value("enabled").toBool(), false);
    EXPECT_EQ(rows[4].toObject().value("kindName").toString(), "网络支付");
    EXPECT_EQ(rows[0].toObject().value("movements").toInt(), Scalar("SELECT count(*) FROM InOut WHERE nAccountID=1"));

    // Allowed because the new account has no movements; a used one is refused.
    Ok({"account", "delete", QString::number(id)});
    EXPECT_EQ(Scalar("SELECT count(*) FROM Account"), 4);
    ExpectChecked();
}

TEST_F(BaseDataCli, RatesAndTheMainCurrency)
{
    // The converted amounts are reals in whole units; summed, multiplied by 100 and rounded, they
    // compare exactly with the integer hundredths in nInOut. At rate 8, 1234 hundredths convert to
    // 98.72, read here as 9872, which is 1234 * 8.
    const auto usdConversions = [&] {
        return Scalar("SELECT CAST(round(sum(fConversionInOut) * 100) AS INTEGER) FROM InOut WHERE nCurrID=2");
    };
    const std::int64_t usdHundredths = Scalar("SELECT sum(nInOut) FROM InOut WHERE nCurrID=2");
    const std::int64_t posted = usdConversions();

    Ok({"currency", "edit", "2", "--rate", "8"});
    EXPECT_EQ(usdConversions(), posted);  // history stays as posted
    // The rate is already 8, so this shows that --recompute rewrites the old conversions even when
    // the rate itself does not change.
    Ok({"currency", "edit", "2", "--rate", "8", "--recompute"});
    EXPECT_EQ(usdConversions(), usdHundredths * 8);
    ExpectChecked();

    const LedgerResult eur = Ok({"currency", "add", "--name", "欧元", "--sign", "€", "--format", "6", "--rate", "9.6"});
    EXPECT_EQ(eur.out, "3\n");
    EXPECT_TRUE(Ok({"currency", "list"}).out.contains("3\t欧元\t€\t6\t9.6\t\t-1,234.50 €\t0 笔\n"));

    // Changing the main currency divides the rates by the new main one's old rate, the 8 set
    // above: 9.6 / 8 = 1.2 is read as 1200 thousandths, and 1 / 8 = 0.125 as 125. The dollar's own
    // rate becomes 1, so its conversions equal its amounts.
    Ok({"currency", "main", "2", "--recompute"});
    EXPECT_EQ(Scalar("SELECT nID FROM [Currency] WHERE bMain"), 2);
    EXPECT_EQ(Scalar("SELECT CAST(round(fRate * 1000) AS INTEGER) FROM [Currency] WHERE nID=3"), 1200);
    EXPECT_EQ(Scalar("SELECT CAST(round(fRate * 1000) AS INTEGER) FROM [Currency] WHERE nID=1"), 125);
    EXPECT_EQ(usdConversions(), usdHundredths);
    ExpectChecked();
    const QJsonArray rows =
        QJsonDocument::fromJson(Ok({"currency", "list", "--json"}).out.toUtf8()).object().value("currencies").toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].toObject().value("main").toBool());
    EXPECT_EQ(rows[2].toObject().value("example").toString(), "-1,234.50 €");

    // Currency 3 can go: it has no movements and is not the main currency.
    Ok({"currency", "delete", "3"});
    ExpectChecked();
}

TEST_F(BaseDataCli, CategoriesMoveAndMergeWithEveryMovement)
{
    const LedgerResult medical = Ok({"category", "add", "--expense", "--name", "医疗"});
    // The add prints the new id and a line end; trimmed, it serves as an argument and inside the
    // SQL below.
    const QString med = medical.out.trimmed();
    const QString clinic = Ok({"subcategory", "add", "--category", med, "--name", "门诊"}).out.trimmed();
    EXPECT_EQ(Scalar("SELECT nParentID FROM InExpSubSort WHERE nID=" + clinic), med.toLongLong());

    // Counted before the move and merge, because afterwards the movements of 6 and 7 can no longer
    // be told apart.
    const std::int64_t lunch = Scalar("SELECT count(*) FROM InOut WHERE nSubSortID=6");
    const std::int64_t dinner = Scalar("SELECT count(*) FROM InOut WHERE nSubSortID=7");
    Ok({"subcategory", "move", "6", "--category", med});
    // The first id is merged into the second: 7 disappears and its movements pass to 6.
    Ok({"subcategory", "merge", "7", "6"});
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut WHERE nSubSortID=6"), lunch + dinner);
    EXPECT_EQ(Scalar("SELECT count(*) FROM InExpSubSort WHERE nID=7"), 0);
    ExpectChecked();

    const std::int64_t traffic = Scalar("SELECT count(*) FROM InOut WHERE nSubSortID IN (8, 9)");
    // Merging a category keeps its subcategories: 8 and 9 come under the new category with their
    // movements, and only category 4 itself goes. The new category then holds the movements of 6,
    // 8 and 9; the clinic subcategory has none to add.
    Ok({"category", "merge", "4", med});
    EXPECT_EQ(Scalar("SELECT count(*) FROM InExpSort WHERE nID=4"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut WHERE nSubSortID IN (SELECT nID FROM InExpSubSort WHERE nParentID=" + med + ")"),
              lunch + dinner + traffic);
    ExpectChecked();

    Ok({"subcategory", "disable", "8"});
    Ok({"category", "edit", med, "--name", "医疗保健"});
    const QJsonArray subs = QJsonDocument::fromJson(Ok({"subcategory", "list", "--category", med, "--json"}).out.toUtf8())
                                .object()
                                .value("subcategories")
                                .toArray();
    // The clinic one, 6, 8 and 9; 7 went in the merge. Being disabled puts 8 after 9.
    ASSERT_EQ(subs.size(), 4);
    EXPECT_EQ(subs[3].toObject().value("nID").toInt(), 8);  // disabled ones last
    EXPECT_FALSE(subs[3].toObject().value("enabled").toBool());
    EXPECT_EQ(subs[0].toObject().value("categoryName").toString(), "医疗保健");
    Ok({"subcategory", "enable", "8"});
    // The clinic subcategory never had a movement, so its deletion is not refused.
    Ok({"subcategory", "delete", clinic});
    ExpectChecked();
}
