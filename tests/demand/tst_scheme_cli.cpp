// pvledger query --scheme: a scheme file run as the scheme pane's refresh runs it, printed as pvledger query prints.
#include "DemandQuery.h"
#include "DemoLedger.h"
#include "QueryCli.h"
#include "SchemeFile.h"
#include "SchemeFields.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ktdemand;

namespace {

// Runs the query command with --scheme on a demo ledger and compares what it prints with the same
// condition run in-process. The fixture opens the ledger file read-only and declares the scheme
// fields from it into m_model. SaveNested fills that model and writes it to a file, so the model
// still holds the condition that the printed output must match. The refusal test checks exit codes
// and messages instead.
const QString kIdent = QStringLiteral("KestrinDemandData");

// Gives DeclareSchemeFields the calls it makes and forwards them to the model; AddField drops its
// last argument, which the model has no parameter for.
struct Fields {
    ConditionModel& m;
    bool AddField(const QString& c, const QString& n, std::int16_t k, std::int32_t) { return m.AddField(c, n, k); }
    std::int32_t AddTreeNode(int l, const QString& t, std::int32_t v, std::int32_t p) { return m.AddTreeNode(l, t, v, p); }
    std::int32_t AddTreeValue(int l, const QString& t, std::int32_t v, std::int32_t p) { return m.AddTreeValue(l, t, v, p); }
    bool AddListValue(int l, const QString& t, std::int32_t v) { return m.AddListValue(l, t, v); }
};

class SchemeCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ledger has to exist before the read-only connection can open it.
        m_demo = MakeDemoLedger(m_db, 800);
        m_conn = std::make_unique<Connection>(m_db, Connection::OpenMode::ReadOnly);
        Fields f{m_model};
        scheme::DeclareSchemeFields(*m_conn, f, scheme::SchemeFieldText);
    }
    // date in the ledger's first year AND (category group 支出 OR remark contains "'") — a level-1 group.
    QString SaveNested()
    {
        m_model.Clear();
        for (int i = 0; i < 3; ++i)
            m_model.AddItem();
        m_model.SetField(0, 0);
        m_model.SetOperator(0, Op::Between);
        m_model.Line(0).number[0] = m_demo.firstDate;
        // Dates are yyyymmdd integers, so adding 10000 moves one year on: 20240101 becomes
        // 20250101.
        m_model.Line(0).number[1] = m_demo.firstDate + 10000;
        m_model.Line(0).numberSet[0] = m_model.Line(0).numberSet[1] = true;
        m_model.SetField(1, 2);
        m_model.IncreaseLevel(1);
        const int expense = m_model.FindNode(2, 1, true, QStringLiteral("支出"));
        m_model.Line(1).choices.push_back({1, true, QStringLiteral("支出"), expense});
        m_model.SetField(2, 6);
        m_model.Line(2).connector = Connector::Or;
        m_model.IncreaseLevel(2);
        // A lone quote has to survive the file and be doubled inside the SQL literal.
        m_model.Line(2).text = QStringLiteral("'");
        const QString path = m_dir.file(QStringLiteral("nested.dem"));
        EXPECT_TRUE(SaveSchemeFile(m_model, path, kIdent, 1));
        return path;
    }
    // pvledger query on the demo ledger.
    QueryCliResult Run(const QStringList& args) { return RunPvledgerQuery(QStringList{m_db} + args); }
    TestDir m_dir;
    // Uses m_dir, so it must stay declared after it.
    QString m_db = TestLedgerName(m_dir.file(QStringLiteral("demo.pvd")));
    std::unique_ptr<Connection> m_conn;
    ConditionModel m_model;
    DemoSummary m_demo;
};

TEST_F(SchemeCli, PrintsTheConditionThenWhatTheQueryGives)
{
    const QString file = SaveNested();
    ASSERT_TRUE(m_model.CheckCondition());
    const QString condition = m_model.Condition();
    const struct {
        QStringList options;
        std::vector<int> commands;
    } cases[] = {
        {{}, {}},
        {{"--sort", "1028"}, {1028}},
        {{"--sort", "1031", "--desc"}, {1031, 1026}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QueryCliResult r = Run(QStringList{"--scheme", file} + c.options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        LineSink sink;
        // A new runner for each case, so that no sort choice carries over from the one before.
        demand::DemandRunner runner(m_conn.get(), sink);
        for (int id : c.commands)
            runner.OnMenuTaxis(id);
        runner.Demand(condition);
        // Keeps the comparison below from passing on two empty results.
        EXPECT_GT(sink.lines.size(), 3);
        EXPECT_EQ(r.lines, QStringList{condition} + sink.lines);
    }
}

TEST_F(SchemeCli, RefusesBadOrIncompleteSchemesWithTheirExplanation)
{
    const QString bad = m_dir.file(QStringLiteral("bad.dem"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SELECT * FROM InOut; --\n");
    f.close();
    m_model.Clear();
    // A line with no field can be saved; it fails only when the condition is checked.
    m_model.AddItem();
    const QString incomplete = m_dir.file(QStringLiteral("incomplete.dem"));
    ASSERT_TRUE(SaveSchemeFile(m_model, incomplete, kIdent, 1));
    const struct {
        QStringList args;
        int code;
        // Code 1 means the scheme could not be used, 2 that the arguments were wrong. The last
        // case has both faults and must give 2, so arguments are judged first.
        const char* error;
    } cases[] = {
        {{"--scheme", bad}, 1, "不是查询方案文件"},
        {{"--scheme", m_dir.file(QStringLiteral("absent.dem"))}, 1, "无法读取"},
        {{"--scheme", incomplete}, 1, "第1行：请选择字段"},
        {{"--scheme"}, 2, "用法"},
        {{"--scheme", incomplete, "--node", "收入"}, 2, "无法识别的参数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QueryCliResult r = Run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << r.err.toStdString();
    }
}

}  // namespace
