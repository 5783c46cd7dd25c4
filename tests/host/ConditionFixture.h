// A small ledger and a condition model declared as the scheme pane declares it, for the condition tests.
#pragma once

#include "Database.h"
#include "DemandCondition.h"
#include "TestSupport.h"

#include <QString>
#include <initializer_list>
#include <map>
#include <vector>

namespace condfix {

using namespace ktdemand;

// Movements: id, date, type, amount, account, currency, sub-category, remark (null when nullptr).
struct Movement {
    // Dates are whole numbers written yyyymmdd, so comparing them as numbers gives calendar order.
    // Amounts are signed. Account 0 and sub-category -1 match no row on purpose, which gives the
    // tests movements without an account or a category.
    int date, type, amount, account, currency, sub;
    // nullptr is stored as NULL and "" as an empty text. The is-empty case expects both, rows 5
    // and 7.
    const char* remark;
};

// Ids of rows 1..8 as inserted (see the table in the .cpp of each test).
inline const Movement kMovements[] = {
    {20231231, 1, -1000, 1, 1, 5, "old"},
    {20240105, 1, -2550, 1, 1, 6, "it's lunch"},
    {20240210, 1, 500000, 1, 1, 1, "salary"},
    {20240315, 1, -3000, 2, 1, 8, "50% off_bus"},
    {20240601, 1, -12000, 1, 2, 11, nullptr},
    {20241231, 1, -800, 0, 1, 7, "a;b--c"},
    {20250101, 3, 10000, 1, 1, -1, ""},
    {20240720, 1, -700, 1, 1, 6, "50X offabus"},
};

// Needs a newly made database: the movements and the test cases name rows by id, and those ids
// come from the order of insertion. A second call on the same ledger would add the rows again
// under other ids.
inline void FillLedger(Connection& c)
{
    // Becomes account 2, after the one the new file already holds; movement 4 and the choices for
    // 钱包 use that id.
    Statement(c, "INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('钱包', '', 1, 1, 2)").Run();
    Statement(c, "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial) VALUES ('美元', '$', 1, 0, 2)").Run();
    // Runs on across all dates, so the serials follow the order of the table and are not counted
    // per day.
    int serial = 1;
    for (const Movement& m : kMovements) {
        Statement s(c, "INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, nSurplus)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)");
        // Fills the first seven placeholders in order. The eighth, the remark, is bound by its
        // position, counted from 1, because it may be null.
        s.Bind(std::int32_t(m.date), std::int32_t(serial++), std::int32_t(m.type), std::int32_t(m.amount),
               std::int32_t(m.account), std::int32_t(m.currency), std::int32_t(m.sub));
        if (m.remark)
            s.BindAt(8, QString::fromUtf8(m.remark));
        else
            s.BindAt(8, nullptr);
        s.Run();
    }
}

// The seven fields and four lists as the scheme pane declares them, read from the database.
inline void Declare(ConditionModel& m, Connection& c)
{
    // The order of these calls fixes the field numbers used below, counted from 0: 2 is the
    // category, 3 the sub-category, 4 the account and 5 the currency. Inserting a field in between
    // would send the values to the wrong lists. The lists are read from the database at this
    // moment, so the ledger has to be filled first for 钱包 and 美元 to appear.
    m.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), KindDate);
    m.AddField(QStringLiteral("金额"), QStringLiteral("nInOut"), KindAmount);
    m.AddField(QStringLiteral("分类"), QStringLiteral("InExpSort.nID"), KindTreeList);
    m.AddField(QStringLiteral("细类"), QStringLiteral("InExpSubSort.nID"), KindTreeList);
    m.AddField(QStringLiteral("帐户"), QStringLiteral("nAccountID"), KindFlatList);
    m.AddField(QStringLiteral("币种"), QStringLiteral("nCurrID"), KindFlatList);
    m.AddField(QStringLiteral("备注"), QStringLiteral("InOut.sRemark"), KindText);
    // Both top nodes of a tree carry the value 1, so only their text tells them apart. In the
    // sub-category tree the node of category 1, 工资收入, has that value too. This is why a choice is
    // looked up by value, group and text together.
    const int A = m.AddTreeNode(2, QStringLiteral("收入"), 1, 0), B = m.AddTreeNode(2, QStringLiteral("支出"), 1, 0);
    const int C = m.AddTreeNode(3, QStringLiteral("收入"), 1, 0), D = m.AddTreeNode(3, QStringLiteral("支出"), 1, 0);
    // Maps a category id to its node in the sub-category tree, so that the second query can hang
    // each sub-category under its parent.
    std::map<int, int> nodes;
    Statement s(c, "SELECT nID, sName, nType FROM InExpSort ORDER BY nSerial");
    while (s.Step()) {
        const int id = s.GetLong(0);
        const bool expense = s.GetLong(2) != 0;
        // A category is a value that can be picked in the category tree, but a node with children
        // in the sub-category tree, so it is added twice.
        m.AddTreeValue(2, s.GetText(1), id, expense ? B : A);
        nodes[id] = m.AddTreeNode(3, s.GetText(1), id, expense ? D : C);
    }
    Statement sub(c, "SELECT nID, sName, nParentID FROM InExpSubSort WHERE nSerial>0 ORDER BY nSerial");
    // A sub-category whose parent was not read above is left out. Without the count check, nodes[]
    // would create an entry of 0, the parent number used for top nodes.
    while (sub.Step())
        if (nodes.count(sub.GetLong(2)))
            m.AddTreeValue(3, sub.GetText(1), sub.GetLong(0), nodes[sub.GetLong(2)]);
    // Disabled accounts do not get into the list; 钱包 is inserted as enabled, so the cases can
    // choose it.
    Statement acc(c, "SELECT nID, sName FROM Account WHERE bEnable=TRUE ORDER BY nSerial");
    while (acc.Step())
        m.AddListValue(4, acc.GetText(1), acc.GetLong(0));
    Statement cur(c, "SELECT nID, sName FROM [Currency] ORDER BY nSerial");
    while (cur.Step())
        m.AddListValue(5, cur.GetText(1), cur.GetLong(0));
}

// The joined statement the record query runs, ordered by id so results compare as lists.
inline std::vector<int> RunCondition(Connection& c, const QString& condition)
{
    // The left joins keep movements that have no match: row 6 has no account and row 7 no
    // category, and the is-not cases expect them. The condition goes in as SQL text and must not
    // be empty, or WHERE would have nothing after it. It needs no brackets of its own, because
    // only ORDER BY follows. A percent sign inside it does no harm, since arg is applied just
    // once.
    const QString sql = QStringLiteral(
        "SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS sBBName,"
        "[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON InExpSort.nID = "
        "InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON InOut.nAccountID = "
        "[Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE %1 ORDER BY InOut.nID").arg(condition);
    Statement s(c, sql);
    std::vector<int> ids;
    // nID is unambiguous here: InOut.* supplies it, and the ids of the joined tables are not
    // selected.
    while (s.Step())
        ids.push_back(s.GetLong("nID"));
    return ids;
}

// One line as a test writes it: a choice is (value, group, text) and resolved against the lists.
struct Choice {
    // An id from the list, not unique by itself: in the category tree 1 is the value of 工资收入 and
    // also of both top nodes.
    int value;
    // True picks a node and with it everything below: 支出 as a group selects rows 1, 2, 4, 5, 6 and
    // 8.
    bool group;
    const char* text;
};
struct LineSpec {
    // Joins the line to what stands before it, so on the first line it has no effect. Within a
    // level the lines are taken from top to bottom, without AND going first: before 20240105 OR
    // after 20241231 gives rows 1 and 7, and AND amount above 0 then leaves only 7.
    Connector connector;
    // Depth of nesting, 0 being the outermost. In the three-level case the deeper lines combine to
    // rows 2, 3, 5 and 8 first, and the level 0 test for a negative amount then drops row 3.
    int level;
    // The column name given to AddField, not the caption; it must match exactly one of the
    // declared names.
    const char* field;
    Op op;
    // One number for a comparison, two for Between as lower and upper bound, both included; left
    // empty for lists and text.
    std::vector<int> numbers = {};
    const char* text = "";
    std::vector<Choice> choices = {};
};

// Replaces the lines of the model and leaves its declared fields and lists in use, so Declare has
// to run once before the first call, and one model can serve many cases.
inline void Build(ConditionModel& m, const std::vector<LineSpec>& specs)
{
    m.Clear();
    for (const LineSpec& s : specs) {
        const int i = m.AddItem();
        // The field has to be set before the choices are added, because FindNode below searches
        // the list of l.field.
        m.SetField(i, m.FieldIndex(QString::fromLatin1(s.field)));
        m.SetOperator(i, s.op);
        // Taken after AddItem and dropped at the end of the pass, so adding the next line cannot
        // leave the reference dangling.
        ConditionLine& l = m.Line(i);
        l.connector = s.connector;
        l.level = s.level;
        // A line has room for two numbers and further ones are ignored. numberSet marks a number
        // as given, which keeps a real 0, as in amount > 0, apart from one not filled in.
        for (std::size_t k = 0; k < s.numbers.size() && k < 2; ++k) {
            l.number[k] = s.numbers[k];
            l.numberSet[k] = true;
        }
        l.text = QString::fromUtf8(s.text);
        for (const Choice& c : s.choices) {
            const QString t = QString::fromUtf8(c.text);
            l.choices.push_back({c.value, c.group, t, m.FindNode(l.field, c.value, c.group, t)});
        }
    }
}

namespace runcases {
// Short names for the table below. They stay inside runcases, since only kRunCases and RunCase are
// brought out of it.
constexpr Connector AND = Connector::And;
constexpr Connector OR = Connector::Or;

// Lines and the fixture rows (ids) they select.
struct RunCase {
    const char* name;
    std::vector<LineSpec> lines;
    // Must be in ascending order, because RunCondition returns ids sorted and the lists are
    // compared element by element. An empty list means that no row may match, as for SALARY
    // against the remark salary.
    std::vector<int> expected;
};

// Fixture rows (ids 1..8): see kMovements. Category ids: 1 工资收入, 3 餐饮, 4 交通; sub-category 6 午餐.
inline const RunCase kRunCases[] = {
    {"date =", {{AND, 0, "nDate", Op::Equal, {20240105}}}, {2}},
    {"date <>", {{AND, 0, "nDate", Op::NotEqual, {20240105}}}, {1, 3, 4, 5, 6, 7, 8}},
    {"date >", {{AND, 0, "nDate", Op::Greater, {20241231}}}, {7}},
    {"date >=", {{AND, 0, "nDate", Op::GreaterEqual, {20241231}}}, {6, 7}},
    {"date <", {{AND, 0, "nDate", Op::Less, {20240105}}}, {1}},
    {"date <=", {{AND, 0, "nDate", Op::LessEqual, {20240105}}}, {1, 2}},
    {"date between", {{AND, 0, "nDate", Op::Between, {20240101, 20241231}}}, {2, 3, 4, 5, 6, 8}},
    {"amount =", {{AND, 0, "nInOut", Op::Equal, {-2550}}}, {2}},
    {"amount <>", {{AND, 0, "nInOut", Op::NotEqual, {-2550}}}, {1, 3, 4, 5, 6, 7, 8}},
    {"amount >", {{AND, 0, "nInOut", Op::Greater, {0}}}, {3, 7}},
    {"amount >=", {{AND, 0, "nInOut", Op::GreaterEqual, {-800}}}, {3, 6, 7, 8}},
    {"amount <", {{AND, 0, "nInOut", Op::Less, {-3000}}}, {5}},
    {"amount <=", {{AND, 0, "nInOut", Op::LessEqual, {-3000}}}, {4, 5}},
    {"amount between", {{AND, 0, "nInOut", Op::Between, {-3000, -800}}}, {1, 2, 4, 6}},
    {"category is value", {{AND, 0, "InExpSort.nID", Op::Is, {}, "", {{3, false, "餐饮"}}}}, {1, 2, 6, 8}},
    {"category is group 支出", {{AND, 0, "InExpSort.nID", Op::Is, {}, "", {{1, true, "支出"}}}}, {1, 2, 4, 5, 6, 8}},
    {"category is group 收入", {{AND, 0, "InExpSort.nID", Op::Is, {}, "", {{1, true, "收入"}}}}, {3}},
    {"category is not (no category counts)", {{AND, 0, "InExpSort.nID", Op::IsNot, {}, "", {{3, false, "餐饮"}}}}, {3, 4, 5, 7}},
    {"category one of", {{AND, 0, "InExpSort.nID", Op::OneOf, {}, "", {{4, false, "交通"}, {1, false, "工资收入"}}}}, {3, 4}},
    {"sub-category is value", {{AND, 0, "InExpSubSort.nID", Op::Is, {}, "", {{6, false, "午餐"}}}}, {2, 8}},
    {"sub-category is category node", {{AND, 0, "InExpSubSort.nID", Op::Is, {}, "", {{3, true, "餐饮"}}}}, {1, 2, 6, 8}},
    {"sub-category is top node", {{AND, 0, "InExpSubSort.nID", Op::Is, {}, "", {{1, true, "收入"}}}}, {3}},
    {"sub-category is not", {{AND, 0, "InExpSubSort.nID", Op::IsNot, {}, "", {{6, false, "午餐"}}}}, {1, 3, 4, 5, 6, 7}},
    {"sub-category one of", {{AND, 0, "InExpSubSort.nID", Op::OneOf, {}, "", {{5, false, "早餐"}, {7, false, "晚餐"}}}}, {1, 6}},
    {"account is", {{AND, 0, "nAccountID", Op::Is, {}, "", {{1, false, "银行储蓄卡"}}}}, {1, 2, 3, 5, 7, 8}},
    {"account is not", {{AND, 0, "nAccountID", Op::IsNot, {}, "", {{1, false, "银行储蓄卡"}}}}, {4, 6}},
    {"account one of", {{AND, 0, "nAccountID", Op::OneOf, {}, "", {{1, false, "银行储蓄卡"}, {2, false, "钱包"}}}}, {1, 2, 3, 4, 5, 7, 8}},
    {"currency is", {{AND, 0, "nCurrID", Op::Is, {}, "", {{2, false, "美元"}}}}, {5}},
    {"remark contains quote", {{AND, 0, "InOut.sRemark", Op::Contains, {}, "it's"}}, {2}},
    {"remark contains % literally", {{AND, 0, "InOut.sRemark", Op::Contains, {}, "50%"}}, {4}},
    {"remark contains _ literally", {{AND, 0, "InOut.sRemark", Op::Contains, {}, "off_bus"}}, {4}},
    {"remark contains ; and --", {{AND, 0, "InOut.sRemark", Op::Contains, {}, "a;b--c"}}, {6}},
    {"remark contains all of ' ; -- % _", {{AND, 0, "InOut.sRemark", Op::Contains, {}, "'; --%_"}}, {}},
    {"remark does not contain (null counts)", {{AND, 0, "InOut.sRemark", Op::NotContains, {}, "50"}}, {1, 2, 3, 5, 6, 7}},
    {"remark equals", {{AND, 0, "InOut.sRemark", Op::TextEquals, {}, "salary"}}, {3}},
    {"remark equals is exact", {{AND, 0, "InOut.sRemark", Op::TextEquals, {}, "SALARY"}}, {}},
    {"remark starts with %", {{AND, 0, "InOut.sRemark", Op::StartsWith, {}, "50%"}}, {4}},
    {"remark is empty", {{AND, 0, "InOut.sRemark", Op::IsEmpty}}, {5, 7}},
    {"flat AND",
     {{AND, 0, "nDate", Op::Between, {20240101, 20241231}}, {AND, 0, "nAccountID", Op::Is, {}, "", {{1, false, "银行储蓄卡"}}}},
     {2, 3, 5, 8}},
    {"flat OR",
     {{AND, 0, "InExpSort.nID", Op::Is, {}, "", {{3, false, "餐饮"}}}, {OR, 0, "InOut.sRemark", Op::Contains, {}, "salary"}},
     {1, 2, 3, 6, 8}},
    {"mixed connectors read top to bottom",
     {{AND, 0, "nDate", Op::Less, {20240105}}, {OR, 0, "nDate", Op::Greater, {20241231}}, {AND, 0, "nInOut", Op::Greater, {0}}},
     {7}},
    {"nested: (2024 AND (餐饮 OR it's)) AND 银行储蓄卡",
     {{AND, 0, "nDate", Op::Between, {20240101, 20241231}},
      {AND, 1, "InExpSort.nID", Op::Is, {}, "", {{3, false, "餐饮"}}},
      {OR, 1, "InOut.sRemark", Op::Contains, {}, "it's"},
      {AND, 0, "nAccountID", Op::Is, {}, "", {{1, false, "银行储蓄卡"}}}},
     {2, 8}},
    {"nested OR group under AND",
     {{AND, 0, "nInOut", Op::Less, {0}},
      {OR, 1, "nDate", Op::Less, {20240101}},
      {AND, 0, "nAccountID", Op::Is, {}, "", {{2, false, "钱包"}}}},
     {4}},
    {"three levels",
     {{AND, 0, "nInOut", Op::Less, {0}},
      {AND, 1, "nDate", Op::Between, {20240101, 20241231}},
      {OR, 2, "InOut.sRemark", Op::Contains, {}, "it's"},
      {AND, 1, "nAccountID", Op::Is, {}, "", {{1, false, "银行储蓄卡"}}}},
     {2, 5, 8}},
};

}  // namespace runcases
using runcases::kRunCases;
using runcases::RunCase;
// The example of the nested groups: (2024 AND (餐饮 OR it's)) AND 银行储蓄卡.
constexpr int kNestedExample = 41;

}  // namespace condfix
