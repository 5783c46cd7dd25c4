// Condition lines to condition text, run on a real ledger: every kind and operator, groups, literal text, faults.
#include "ConditionFixture.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace condfix;

namespace {

// Turns lists of condition lines into SQL text with ConditionModel and judges the result in two
// ways: by the rows it selects on a filled ledger and by the exact text. Each test loads lines
// with Build, calls CheckCondition, and only then reads Condition() on success or ErrorText() on
// failure. The last test compares the model's grouping with a slower recursive one on random
// input.
constexpr Connector AND = Connector::And;
constexpr Connector OR = Connector::Or;

class ConditionOnLedger : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = MakeTestDatabase(m_dir.file(QStringLiteral("ledger.pvd")));
        FillLedger(*m_conn);
        Declare(m_model, *m_conn);
    }
    // Declared first so that it is destroyed last: the connection to the file in this directory is
    // released before the directory object goes.
    TestDir m_dir;
    ConnectionPtr m_conn;
    ConditionModel m_model;
};

TEST_F(ConditionOnLedger, LinesBuildConditionsThatSelectTheExpectedRows)
{
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        // One model serves all the cases, so Build has to replace the lines of the case before.
        Build(m_model, c.lines);
        EXPECT_TRUE(m_model.CheckCondition()) << m_model.ErrorText().toStdString();
        EXPECT_EQ(RunCondition(*m_conn, m_model.Condition()), c.expected) << m_model.Condition().toStdString();
    }
}

TEST_F(ConditionOnLedger, NestedExampleReadsAsParentheses)
{
    Build(m_model, kRunCases[kNestedExample].lines);
    ASSERT_TRUE(m_model.CheckCondition());
    // The range and the group below it form one operand before the account is joined. The quote in
    // it's is doubled, as an SQL string literal requires.
    EXPECT_EQ(m_model.Condition(),
              QStringLiteral("((nDate>=20240101 AND nDate<=20241231) AND (InExpSort.nID IN (3) OR instr(InOut.sRemark,'it''s')>0))"
                             " AND nAccountID IN (1)"));
}

TEST_F(ConditionOnLedger, RemarkWithSqlCharactersMatchesOnlyItself)
{
    // The text holds a quote and a bracket that would end a literal, a statement, a comment sign
    // and the LIKE wildcards. It is stored through Bind, so the row contains it unchanged.
    const QString nasty = QStringLiteral("x'); DROP TABLE InOut; -- 100%_");
    Statement(*m_conn, "INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, nSurplus)"
                       " VALUES (20240801, 99, 1, -1, 1, 1, 5, ?, 0)").Bind(nasty).Run();
    Build(m_model, {{AND, 0, "InOut.sRemark", Op::TextEquals, {}, "x'); DROP TABLE InOut; -- 100%_"}});
    ASSERT_TRUE(m_model.CheckCondition());
    EXPECT_EQ(RunCondition(*m_conn, m_model.Condition()), std::vector<int>{9});
    // Under LIKE, % and _ would be wildcards. Contains is written with instr, as the nested
    // example shows, so they match only themselves.
    Build(m_model, {{AND, 0, "InOut.sRemark", Op::Contains, {}, "100%_"}});
    ASSERT_TRUE(m_model.CheckCondition());
    EXPECT_EQ(RunCondition(*m_conn, m_model.Condition()), std::vector<int>{9});
    EXPECT_EQ(RunCondition(*m_conn, QStringLiteral("1=1")).size(), 9u);  // the table is still there
}

struct FaultCase {
    const char* name;
    std::vector<LineSpec> lines;
    const char* expected;  // part of the explanation
    int patchLevelOfLine = -1;  // set this line's level directly (the control itself refuses it)
    int patchLevel = 0;
};

// Dates are numbers in the form yyyymmdd: 20240231 would be 31 February. The missing account 77 is
// reported by the name its line carries.
const FaultCase kFaults[] = {
    {"no lines", {}, "没有查询条件"},
    {"no field", {{AND, 0, "", Op::None}}, "第1行：请选择字段"},
    {"date without value", {{AND, 0, "nDate", Op::Equal}}, "请输入“日期”的值"},
    {"between with one value", {{AND, 0, "nInOut", Op::Between, {5}}}, "请输入“金额”的值"},
    {"between reversed", {{AND, 0, "nDate", Op::Between, {20241231, 20240101}}}, "起始值大于结束值"},
    {"not a date", {{AND, 0, "nDate", Op::Equal, {20240231}}}, "不是有效的日期"},
    {"list without value", {{AND, 0, "nAccountID", Op::Is}}, "请选择“帐户”的值"},
    {"missing account", {{AND, 0, "nAccountID", Op::Is, {}, "", {{77, false, "旧卡"}}}}, "“旧卡”已不存在"},
    {"text without value", {{AND, 0, "InOut.sRemark", Op::Contains}}, "请输入“备注”的内容"},
    {"text with line break", {{AND, 0, "InOut.sRemark", Op::Contains, {}, "a\nb"}}, "控制字符"},
    {"second line faulty", {{AND, 0, "nDate", Op::Equal, {20240101}}, {OR, 0, "nInOut", Op::Less}}, "第2行"},
    {"first line indented", {{AND, 0, "nDate", Op::Equal, {20240101}}}, "第1行不能右移", 0, 1},
    {"two levels at once",
     {{AND, 0, "nDate", Op::Equal, {20240101}}, {AND, 0, "nDate", Op::Equal, {20240101}}},
     "第2行：比上一行右移了不止一级",
     1,
     2},
};

TEST_F(ConditionOnLedger, CheckConditionExplainsEveryFault)
{
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        Build(m_model, c.lines);
        if (c.patchLevelOfLine >= 0)
            m_model.Line(c.patchLevelOfLine).level = c.patchLevel;
        EXPECT_FALSE(m_model.CheckCondition());
        // A failed check has to leave the condition empty, so that no partial text can be run.
        EXPECT_TRUE(m_model.Condition().isEmpty());
        EXPECT_TRUE(m_model.ErrorText().contains(QString::fromUtf8(c.expected))) << m_model.ErrorText().toStdString();
    }
}

TEST_F(ConditionOnLedger, LevelsMoveOneStepAtATime)
{
    Build(m_model, {{AND, 0, "nDate", Op::Equal, {20240101}}, {AND, 0, "nDate", Op::Equal, {20240102}}});
    EXPECT_FALSE(m_model.IncreaseLevel(0));  // nothing above to group with
    EXPECT_TRUE(m_model.IncreaseLevel(1));
    EXPECT_FALSE(m_model.IncreaseLevel(1));  // at most one deeper than the line above
    EXPECT_EQ(m_model.Line(1).level, 1);
    EXPECT_TRUE(m_model.DecreaseLevel(1));
    EXPECT_FALSE(m_model.DecreaseLevel(1));
    EXPECT_EQ(m_model.Line(1).level, 0);
}

TEST_F(ConditionOnLedger, FieldsMustBePlainColumnNames)
{
    // A model of its own starts without the fields that SetUp declares, so the first nDate is not
    // yet a repeat.
    ConditionModel m;
    EXPECT_TRUE(m.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), KindDate));
    EXPECT_FALSE(m.AddField(QStringLiteral("x"), QStringLiteral("nDate"), KindDate));          // repeated
    // The column name goes into the condition text as it stands, so an expression here would
    // become part of the SQL.
    EXPECT_FALSE(m.AddField(QStringLiteral("x"), QStringLiteral("1=1 OR nID"), KindText));     // not a column
    EXPECT_FALSE(m.AddField(QStringLiteral("x"), QStringLiteral("sRemark"), 7));               // unknown kind
}

}  // namespace

namespace {
// The grouping as it was first written (re-wrapping the text so far at each connector change),
// over the lines' own expressions: the reference the one-pass text must equal.
QString ReferenceGroup(const std::vector<LineSpec>& specs, const QStringList& items, std::size_t& at, int level)
{
    QString acc;
    bool first = true, haveLast = false;
    Connector last = AND;
    // The position is shared with the recursive calls, so a child group moves it past its own
    // lines and the loop goes on with the next line of this level.
    while (at < specs.size() && specs[at].level == level) {
        const LineSpec& line = specs[at];
        QString item = items[int(at)];
        ++at;
        if (at < specs.size() && specs[at].level == level + 1) {
            // The connector of a group's first line joins the whole group to the line above it;
            // inside the group it is not used. Lines a, then AND b and OR c one level deeper, give
            // (a AND (b OR c)).
            const Connector inner = specs[at].connector;
            const QString child = ReferenceGroup(specs, items, at, level + 1);
            item = "(" + item + (inner == AND ? " AND " : " OR ") + child + ")";
        }
        if (first) {
            acc = item;
            first = false;
            continue;
        }
        // Lines combine strictly from top to bottom, not by SQL precedence: a OR b AND c becomes
        // (a OR b) AND c.
        if (haveLast && line.connector != last)
            acc = "(" + acc + ")";
        acc += (line.connector == AND ? " AND " : " OR ") + item;
        last = line.connector;
        haveLast = true;
    }
    // The outermost level gets no brackets, and neither does a group of a single line, which has
    // nothing to keep together.
    return level == 0 || !haveLast ? acc : "(" + acc + ")";
}
}  // namespace

// Random levels (deep ones too) and connectors: the text is the reference grouping's, and it
// still selects rows on the ledger.
TEST_F(ConditionOnLedger, OnePassTextEqualsTheReferenceGrouping)
{
    // The fixed seed makes every run draw the same sequence, so a failing round can be repeated.
    std::mt19937 random(20240101u);
    // The specs are built from c_str() pointers into these strings, so the list is completed first
    // and then left unchanged. Its 80 entries cover the at most 60 lines of a round.
    std::vector<std::string> texts;
    for (int i = 0; i < 80; ++i)
        texts.push_back("t" + std::to_string(i));
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + int(random() % 60);
        std::vector<LineSpec> specs;
        for (int i = 0; i < n; ++i) {
            const int previous = i == 0 ? 0 : specs.back().level;
            // Gives 0 to previous + 1: after level 3 the next line may have 0 to 4. It can drop
            // any distance but rise by only one, which CheckCondition demands.
            const int level = i == 0 ? 0 : int(random() % std::uint32_t(previous + 2));
            specs.push_back({random() % 2 ? OR : AND, level, "InOut.sRemark", Op::Contains, {}, texts[std::size_t(i)].c_str()});
        }
        QStringList items;
        for (const LineSpec& s : specs) {
            // Each line is checked alone at level 0 to get its bare expression, so the comparison
            // below is about the grouping only.
            Build(m_model, {{AND, 0, s.field, s.op, {}, s.text}});
            ASSERT_TRUE(m_model.CheckCondition());
            items << m_model.Condition();
        }
        std::size_t at = 0;
        const QString expected = ReferenceGroup(specs, items, at, 0);
        Build(m_model, specs);
        ASSERT_TRUE(m_model.CheckCondition()) << m_model.ErrorText().toStdString();
        ASSERT_EQ(m_model.Condition(), expected) << "round " << round;
        // Six of the 300 rounds are also run. Their rows are not compared; the point is that the
        // database accepts the deeply bracketed text.
        if (round % 50 == 0)
            RunCondition(*m_conn, m_model.Condition());  // valid SQL
    }
}
