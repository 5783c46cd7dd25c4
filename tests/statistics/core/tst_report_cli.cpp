// pvledger report: the core's figures as text and as JSON, and the command lines it refuses.
#include "LedgerRun.h"
#include "TestSupport.h"

#include "DemoLedger.h"
#include "LedgerTotals.h"
#include "ReportCore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace report;

namespace {

// Runs the pvledger command and the report core on one and the same ledger, so the core's figures
// serve as the expected output. Each test has its own directory and its own demo ledger, made in
// SetUp before the test body runs. The refusal cases compare exit code and message instead and
// need no figures from Core.
class ReportCli : public ::testing::Test {
protected:
    TestDir dir;
    // Built from dir, so dir has to stay declared above it: members are initialised in the order
    // of declaration.
    QString db = TestLedgerName(dir.file("report.pvd"));
    void SetUp() override { MakeDemoLedger(db, 3000); }

    // The connection lives for this one call, and the Report returned is used after it is gone.
    Report Core(Kind kind, const ReportChoice& c)
    {
        Connection conn(db, Connection::OpenMode::ReadOnly);
        return ComputeReport(conn, kind, c);
    }
};

TEST_F(ReportCli, JsonHoldsTheCoresFigures)
{
    // Has to say the same as the command line below. The core takes days as yyyymmdd integers, so
    // 2016-01-01 there is 20160101 here.
    ReportChoice c;
    c.nFrom = 20160101;
    c.nTo = 20161231;
    c.nCurrID = 1;
    const LedgerResult res =
        RunLedger({"report", db, "--by", "month", "--from", "2016-01-01", "--to", "2016-12-31", "--currency", "1", "--json"});
    ASSERT_EQ(res.code, 0) << res.err.toStdString();
    // Output that is not JSON gives an empty object here, and the check for 12 rows then ends the
    // test.
    const QJsonObject doc = QJsonDocument::fromJson(res.out.toUtf8()).object();
    const Report r = Core(Kind::ByPeriod, c);
    const QJsonArray rows = doc["rows"].toArray();
    ASSERT_EQ(rows.size(), 12);
    // Both counts are asserted before the loop, which indexes the two lists in step up to 11.
    ASSERT_EQ(r.periods.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const QJsonObject o = rows[i].toObject();
        const PeriodRow& p = r.periods[std::size_t(i)];
        EXPECT_EQ(o["label"].toString(), p.sLabel);
        EXPECT_EQ(o["incomeHundredths"].toInteger(), p.nIncome);
        EXPECT_EQ(o["expenseHundredths"].toInteger(), p.nExpense);
        EXPECT_EQ(o["balanceHundredths"].toInteger(), p.nBalance);
        // The last argument asks for the expense side of period i.
        EXPECT_EQ(o["expenseCondition"].toString(), ConditionFor(r, Kind::ByPeriod, i, true));
    }
    EXPECT_EQ(doc["from"].toString(), QString("2016-01-01"));
    EXPECT_EQ(doc["to"].toString(), QString("2016-12-31"));
    EXPECT_EQ(doc["totals"].toObject()["incomeHundredths"].toInteger(), r.nIncome);
    EXPECT_EQ(doc["totals"].toObject()["lentHundredths"].toInteger(), r.apart.nLent);

    // The condition of a figure, given to pvledger query, lists its movements with its total.
    const LedgerResult q = RunLedger({"query", db, rows[2].toObject()["expenseCondition"].toString(), "--totals", "--json"});
    // Row 2 is March 2016, as the rows count from January at 0.
    ASSERT_EQ(q.code, 0) << q.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(q.out.toUtf8()).object()["status"].toObject()["expenseHundredths"].toInteger(),
              r.periods[2].nExpense);
}

TEST_F(ReportCli, TextForEachKind)
{
    // The choice c keeps its defaults and serves the categories and the balances; yearly differs
    // from it in the period alone.
    ReportChoice c, yearly;
    yearly.period = Period::Year;
    const Report byYear = Core(Kind::ByPeriod, yearly);
    const Report categories = Core(Kind::ByCategory, c);
    const Report balances = Core(Kind::Balances, c);
    // The commands below name no currency, so the figures are shown in currency 1 with its sign.
    const auto money = [&](std::int64_t v) { return ledger::HundredthsText(1, "¥", v); };
    const struct {
        QStringList args;
        QStringList lines;  // lines the output holds
    } cases[] = {
        {{"--by", "year"},
         {"期间\t收入\t支出\t期末余额",
          byYear.periods[0].sLabel + "\t" + money(byYear.periods[0].nIncome) + "\t" + money(byYear.periods[0].nExpense)
              + "\t" + money(byYear.periods[0].nBalance),
          "收入：" + money(byYear.nIncome), "支出：" + money(byYear.nExpense), "借出：" + money(byYear.apart.nLent),
          "结算差额：" + money(byYear.apart.nSettled)}},
        {{"--by", "category"},
         {"类别\t支出\t占比\t笔数", categories.categories[0].sName + "\t" + money(categories.categories[0].nAmount) + "\t"
                                      + QString::asprintf("%.1f%%", categories.categories[0].fShare * 100) + "\t"
                                      + QString::number(categories.categories[0].nCount)}},
        {{"--by", "account"}, {"期末\t现金\t" + balances.accountNames[1], balances.balances.back().sLabel}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        const LedgerResult res = RunLedger(QStringList{"report", db} + k.args);
        ASSERT_EQ(res.code, 0) << res.err.toStdString();
        const QStringList out = res.out.split('\n');
        // A line counts as found when some output line starts with it. That lets the account case
        // give the first columns of the header and just the label of the last row.
        for (const QString& line : k.lines)
            EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const QString& l) { return l.startsWith(line); }))
                << line.toStdString() << "\n" << res.out.toStdString();
    }
}

TEST_F(ReportCli, RefusedCommandLines)
{
    const struct {
        QStringList args;
        // Code 2 goes with a command line wrong in itself, such as a missing --by or 30 February.
        // Code 1 goes with one that reads well but fails against the ledger: currency 99, category
        // 999, a file that does not exist.
        int code;
        // A part of the message, not the whole; the literal is read as UTF-8 before the search.
        const char* says;
    } cases[] = {
        {{"report", db}, 2, "缺少 --by"},
        {{"report", db, "--by", "day"}, 2, "统计方式“day”无效"},
        {{"report", db, "--by", "subcategory"}, 2, "需要 --category"},
        {{"report", db, "--by", "month", "--category", "3"}, 2, "只用于 --by subcategory"},
        {{"report", db, "--by", "month", "--from", "2016-02-30"}, 2, "日期“2016-02-30”无效"},
        {{"report", db, "--by", "month", "--from", "2017-01-01", "--to", "2016-01-01"}, 2, "开始日期晚于结束日期"},
        {{"report", db, "--by", "month", "--currency", "99"}, 1, "99"},
        {{"report", db, "--by", "subcategory", "--category", "999"}, 1, "999"},
        {{"report", dir.file("none.pvd"), "--by", "month"}, 1, "不存在"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        const LedgerResult res = RunLedger(k.args);
        EXPECT_EQ(res.code, k.code);
        EXPECT_TRUE(res.err.contains(QString::fromUtf8(k.says))) << res.err.toStdString();
        // A refusal writes to the error stream alone, so a script reading the output gets no
        // partial report.
        EXPECT_TRUE(res.out.isEmpty()) << res.out.toStdString();
    }
}

}  // namespace
