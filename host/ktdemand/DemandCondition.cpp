/*
 * Turns a table of condition lines into one SQL condition text, or into a message naming the first
 * row that keeps it from being built. Fields are declared first and their value lists filled by
 * field index; the lines then refer to fields and list nodes by position. Line edits change the
 * stored lines and leave problems such as a missing value to CheckCondition. That method checks
 * each line with LineFault, then the levels, then has GroupShapes count brackets and WriteGroup
 * write the text from LineExpression. The later steps index without further checks, so they rely
 * on this order.
 */
#include "DemandCondition.h"

#include "Database.h"
#include "MoneyText.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace ktdemand {

namespace {

// The arity is the number of values an operator takes, with -1 for any number of them. The sql
// pointer is null where LineExpression builds the text in a form of its own.
struct OpInfo {
    Op op;
    const char* token;
    const char* text;
    const char* sql;  // comparison operator of the number kinds
    int arity;
};

// Tokens must stay unique because OperatorFromToken returns the first match. Display texts need
// not be: Equal and TextEquals both show the same words, so a text cannot be turned back into an
// operator.
const OpInfo kOps[] = {
    {Op::Equal, "eq", "等于", "=", 1},
    {Op::NotEqual, "ne", "不等于", "<>", 1},
    {Op::Greater, "gt", "大于", ">", 1},
    {Op::GreaterEqual, "ge", "大于等于", ">=", 1},
    {Op::Less, "lt", "小于", "<", 1},
    {Op::LessEqual, "le", "小于等于", "<=", 1},
    {Op::Between, "between", "介于", nullptr, 2},
    {Op::Is, "is", "是", nullptr, 1},
    {Op::IsNot, "isnot", "不是", nullptr, 1},
    {Op::OneOf, "oneof", "是其中之一", nullptr, -1},
    {Op::Contains, "contains", "包含", nullptr, 1},
    {Op::NotContains, "notcontains", "不包含", nullptr, 1},
    {Op::TextEquals, "equals", "等于", nullptr, 1},
    {Op::StartsWith, "startswith", "开头是", nullptr, 1},
    {Op::IsEmpty, "empty", "为空", nullptr, 0},
};

// Gives null for an operator without a table row, such as Op::None; the text, token and arity
// lookups below each turn that into a fallback.
const OpInfo* Info(Op op)
{
    for (const OpInfo& i : kOps)
        if (i.op == op)
            return &i;
    return nullptr;
}

// Only plain (optionally table-qualified) column names may stand in the condition text.
bool IsPlainColumnName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return re.match(name).hasMatch();
}

// Tabs and line breaks count as control characters here, since both lie below 0x20.
bool HasControlChar(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Rows are counted from 0 in the code and from 1 in messages, so row 0 reads as 第1行.
QString Row(int row) { return QStringLiteral("第%1行：").arg(row + 1); }

// Amounts are whole hundredths: 12345 becomes "123.45" and -5 becomes "-0.05". A double holds
// every 32-bit integer exactly, so only the division rounds, far below the two decimals shown.
QString AmountText(std::int32_t hundredths)
{
    return QString::number(double(hundredths) / 100.0, 'f', 2);
}

QString Quoted(const QString& text) { return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\''); }

}  // namespace

// AddField accepts only these kinds. A kind added here also needs operators in OperatorsFor,
// because SetField takes the first element of that list without testing for an empty one.
bool IsKnownKind(int kind)
{
    return kind == KindText || kind == KindFlatList || kind == KindTreeList || kind == KindDate || kind == KindAmount;
}

// The order matters: SetField gives a line the first operator as its default, so Equal for
// numbers, Is for lists and Contains for text.
std::vector<Op> OperatorsFor(int kind)
{
    if (IsNumberKind(kind))
        return {Op::Equal, Op::NotEqual, Op::Greater, Op::GreaterEqual, Op::Less, Op::LessEqual, Op::Between};
    if (IsListKind(kind))
        return {Op::Is, Op::IsNot, Op::OneOf};
    if (kind == KindText)
        return {Op::Contains, Op::NotContains, Op::TextEquals, Op::StartsWith, Op::IsEmpty};
    return {};
}

bool OperatorFits(int kind, Op op)
{
    const std::vector<Op> ops = OperatorsFor(kind);
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

QString OperatorText(Op op)
{
    const OpInfo* i = Info(op);
    return i ? QString::fromUtf8(i->text) : QString();
}

QString OperatorToken(Op op)
{
    const OpInfo* i = Info(op);
    return i ? QString::fromLatin1(i->token) : QStringLiteral("none");
}

// Matching is exact and case-sensitive; an unknown token, "none" included, gives Op::None, which
// fits no kind.
Op OperatorFromToken(const QString& token)
{
    for (const OpInfo& i : kOps)
        if (token == QLatin1String(i.token))
            return i.op;
    return Op::None;
}

int OperatorArity(Op op)
{
    const OpInfo* i = Info(op);
    return i ? i->arity : 0;
}

QString ConnectorText(Connector c) { return c == Connector::And ? QStringLiteral("并且") : QStringLiteral("或者"); }

// ---- Fields and value lists ----------------------------------------------------------------

bool ConditionModel::AddField(const QString& caption, const QString& name, int kind)
{
    // The name goes into the SQL unquoted, so the pattern check here is what keeps other text out
    // of the column position. A name already declared is refused, which keeps FieldIndex
    // unambiguous.
    if (!IsKnownKind(kind) || !IsPlainColumnName(name) || FieldIndex(name) >= 0)
        return false;
    m_fields.push_back({caption, name, kind});
    // Lists run parallel to fields: list 2 belongs to field 2, and a field without list values
    // simply has an empty list.
    m_lists.resize(m_fields.size());
    return true;
}

int ConditionModel::FieldIndex(const QString& name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return int(i);
    return -1;
}

// An index out of range gives a shared empty list, so callers can loop over or measure the result
// without checking first. The reference points into m_lists and must not be kept while fields are
// added or forgotten.
const std::vector<ValueNode>& ConditionModel::List(int list) const
{
    static const std::vector<ValueNode> empty;
    return list >= 0 && std::size_t(list) < m_lists.size() ? m_lists[std::size_t(list)] : empty;
}

bool ConditionModel::AddListValue(int list, const QString& text, std::int32_t value)
{
    if (list < 0 || std::size_t(list) >= m_lists.size())
        return false;
    m_lists[std::size_t(list)].push_back({text, value, false, -1});
    return true;
}

std::int32_t ConditionModel::AddTreeNode(int list, const QString& text, std::int32_t value, std::int32_t parent)
{
    return AddTreeEntry(list, text, value, parent, true);
}

std::int32_t ConditionModel::AddTreeValue(int list, const QString& text, std::int32_t value, std::int32_t parent)
{
    return AddTreeEntry(list, text, value, parent, false);
}

// A group or a value under parent, which is the top (0) or a group's handle.
std::int32_t ConditionModel::AddTreeEntry(int list, const QString& text, std::int32_t value, std::int32_t parent,
                                          bool group)
{
    if (list < 0 || std::size_t(list) >= m_lists.size())
        return 0;
    auto& nodes = m_lists[std::size_t(list)];
    // A handle is the node's index plus one, so 0 can mean the top as a parent and failure as a
    // result. The first group added returns 1; a value added under 1 stores parent index 0.
    // Because a parent must already exist, it lies before its children, and walks up the parents
    // come to an end at -1.
    if (parent < 0 || std::size_t(parent) > nodes.size() || (parent > 0 && !nodes[std::size_t(parent - 1)].group))
        return 0;
    nodes.push_back({text, value, group, parent - 1});
    return std::int32_t(nodes.size());
}

// A chosen value yields itself, a chosen group the values at any depth below it. With group 0,
// group 1 under it and value 2 under group 1, choosing node 0 walks from 2 to 1 to 0 and takes the
// value. A group without values, or a node out of range, gives an empty result.
std::vector<std::int32_t> ConditionModel::ValuesOf(int list, const ListChoice& choice) const
{
    const auto& nodes = List(list);
    std::vector<std::int32_t> out;
    if (choice.node < 0 || std::size_t(choice.node) >= nodes.size())
        return out;
    if (!nodes[std::size_t(choice.node)].group) {
        out.push_back(nodes[std::size_t(choice.node)].value);
        return out;
    }
    // Every value anywhere beneath the node: walk each value's parents up to the node.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].group)
            continue;
        for (int p = nodes[i].parent; p >= 0; p = nodes[std::size_t(p)].parent) {
            if (p == choice.node) {
                out.push_back(nodes[i].value);
                break;
            }
        }
    }
    return out;
}

// Returns the first match or -1. The text is ignored for plain values, so a value whose caption
// has changed is still found.
int ConditionModel::FindNode(int list, std::int32_t value, bool group, const QString& text) const
{
    const auto& nodes = List(list);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const ValueNode& n = nodes[i];
        if (n.group != group || n.value != value)
            continue;
        // Group nodes may share a value (the two top nodes do): their text tells them apart.
        if (group && n.text != text)
            continue;
        return int(i);
    }
    return -1;
}

// ---- Lines ---------------------------------------------------------------------------------

int ConditionModel::AddItem()
{
    m_lines.emplace_back();
    // The new line takes the level of the line before it and so joins that line's group; the very
    // first line keeps the default level.
    if (m_lines.size() > 1)
        m_lines.back().level = m_lines[m_lines.size() - 2].level;
    return int(m_lines.size()) - 1;
}

int ConditionModel::InsertItem(int index)
{
    // An index outside the lines appends instead of failing, so the caller must use the returned
    // index as the row.
    if (index < 0 || index >= Count())
        return AddItem();
    ConditionLine line;
    // Taking the level of the line it pushes down keeps the steps between levels valid: inserting
    // at the second of levels 0, 1 gives 0, 1, 1.
    line.level = m_lines[std::size_t(index)].level;
    m_lines.insert(m_lines.begin() + index, line);
    return index;
}

// The lines below keep their levels. Deleting the middle one of levels 0, 1, 2 leaves 0, 2, which
// CheckCondition refuses until the last line is moved left.
bool ConditionModel::DeleteItem(int index)
{
    if (index < 0 || index >= Count())
        return false;
    m_lines.erase(m_lines.begin() + index);
    return true;
}

// The lines stay and still hold field indexes and node positions of the old declaration. Declare
// the fields again in the same order, then call ResolveChoices, before using lines: SetOperator
// and ValueText index m_fields with nothing but a test for a negative field.
void ConditionModel::ForgetFields()
{
    m_fields.clear();
    m_lists.clear();
}

void ConditionModel::ResolveChoices()
{
    for (ConditionLine& l : m_lines) {
        // A line whose field index no longer exists loses its field and choices, and LineFault
        // then asks for a field.
        if (l.field < 0 || std::size_t(l.field) >= m_fields.size()) {
            l.field = -1;
            l.choices.clear();
            continue;
        }
        for (ListChoice& c : l.choices) {
            // Nodes are positions and may shift when a list is read afresh, so each is looked up
            // again by value, kind of node and, for groups, text. A choice not found keeps its old
            // text with node -1, which lets ValueText and LineFault name what is gone.
            c.node = FindNode(l.field, c.value, c.group, c.text);
            if (c.node >= 0)
                c.text = List(l.field)[std::size_t(c.node)].text;
        }
    }
}

void ConditionModel::Clear()
{
    m_lines.clear();
    m_condition.clear();
}

bool ConditionModel::IncreaseLevel(int index)
{
    if (index <= 0 || index >= Count())
        return false;
    ConditionLine& l = m_lines[std::size_t(index)];
    // A line may end up at most one level deeper than the line above. Below a line at level 1, a
    // line at 1 can move to 2, but one already at 2 is refused.
    if (l.level > m_lines[std::size_t(index - 1)].level || l.level >= kMaxLevel)
        return false;
    ++l.level;
    return true;
}

// Only this line moves. Taking the middle one of levels 0, 1, 2 down gives 0, 0, 2, and
// CheckCondition then reports the third line.
bool ConditionModel::DecreaseLevel(int index)
{
    if (index < 0 || index >= Count() || m_lines[std::size_t(index)].level == 0)
        return false;
    --m_lines[std::size_t(index)].level;
    return true;
}

void ConditionModel::SetField(int index, int field)
{
    if (index < 0 || index >= Count())
        return;
    ConditionLine& l = m_lines[std::size_t(index)];
    // Choosing the same field again must not wipe the operator and values already entered.
    if (l.field == field)
        return;
    const Connector c = l.connector;
    const int level = l.level;
    // Values and operator of the old field may not suit the new kind, so the line starts afresh
    // and only its place in the grouping, connector and level, is carried over.
    l = ConditionLine();
    l.connector = c;
    l.level = level;
    l.field = field >= 0 && std::size_t(field) < m_fields.size() ? field : -1;
    if (l.field >= 0)
        l.op = OperatorsFor(m_fields[std::size_t(l.field)].kind).front();
}

void ConditionModel::SetOperator(int index, Op op)
{
    if (index < 0 || index >= Count())
        return;
    ConditionLine& l = m_lines[std::size_t(index)];
    if (l.field < 0 || !OperatorFits(m_fields[std::size_t(l.field)].kind, op))
        return;
    l.op = op;
    // Leaving Between marks the end value as not set, so a later return to Between asks for it
    // again instead of reusing a number the user no longer sees.
    if (op != Op::Between)
        l.numberSet[1] = false;
    // Only OneOf may hold several choices; going from it to Is with three chosen keeps the first.
    if (op != Op::OneOf && l.choices.size() > 1)
        l.choices.resize(1);
}

// This is display text, not SQL, and works on unfinished lines: a number not yet set shows as
// blank, also on either side of a Between.
QString ConditionModel::ValueText(int index) const
{
    if (index < 0 || index >= Count())
        return QString();
    const ConditionLine& l = m_lines[std::size_t(index)];
    if (l.field < 0 || l.op == Op::IsEmpty)
        return QString();
    const int kind = m_fields[std::size_t(l.field)].kind;
    if (IsNumberKind(kind)) {
        auto one = [&](int i) {
            if (!l.numberSet[i])
                return QString();
            return kind == KindDate ? FormatDateInt(l.number[i]) : AmountText(l.number[i]);
        };
        return l.op == Op::Between ? one(0) + QStringLiteral(" 至 ") + one(1) : one(0);
    }
    if (IsListKind(kind)) {
        QStringList parts;
        for (const ListChoice& c : l.choices)
            parts << (c.node < 0 ? c.text + QStringLiteral("（已不存在）") : c.text);
        return parts.join(QStringLiteral("、"));
    }
    return l.text;
}

// ---- Condition text ------------------------------------------------------------------------

QString ConditionModel::LineFault(const ConditionLine& l, int row) const
{
    if (l.field < 0 || std::size_t(l.field) >= m_fields.size())
        return Row(row) + QStringLiteral("请选择字段。");
    const ConditionField& f = m_fields[std::size_t(l.field)];
    if (!OperatorFits(f.kind, l.op))
        return Row(row) + QStringLiteral("请为“%1”选择条件。").arg(f.caption);
    if (IsNumberKind(f.kind)) {
        const int n = OperatorArity(l.op);
        for (int i = 0; i < n; ++i) {
            if (!l.numberSet[i])
                return Row(row) + QStringLiteral("请输入“%1”的值。").arg(f.caption);
            if (f.kind == KindDate && !DateIntToDate(l.number[i]).isValid())
                return Row(row) + QStringLiteral("“%1”不是有效的日期。").arg(l.number[i]);
        }
        // Equal bounds pass, since Between includes both ends.
        if (l.op == Op::Between && l.number[0] > l.number[1])
            return Row(row) + QStringLiteral("“%1”的起始值大于结束值。").arg(f.caption);
        return QString();
    }
    if (IsListKind(f.kind)) {
        if (l.choices.empty())
            return Row(row) + QStringLiteral("请选择“%1”的值。").arg(f.caption);
        if (l.op != Op::OneOf && l.choices.size() != 1)
            return Row(row) + QStringLiteral("“%1”只能选择一个值。").arg(f.caption);
        for (const ListChoice& c : l.choices)
            if (c.node < 0 || std::size_t(c.node) >= List(l.field).size())
                return Row(row) + QStringLiteral("“%1”已不存在，请重新选择。").arg(c.text);
        return QString();
    }
    if (l.op != Op::IsEmpty) {
        if (l.text.isEmpty())
            return Row(row) + QStringLiteral("请输入“%1”的内容。").arg(f.caption);
        if (HasControlChar(l.text))
            return Row(row) + QStringLiteral("“%1”的内容含有换行或控制字符。").arg(f.caption);
    }
    return QString();
}

// Call it only for a line that passed LineFault: the field index is used unchecked, and the sql
// pointer is non-null only because the operator fits a number kind and Between is handled first.
QString ConditionModel::LineExpression(const ConditionLine& l, int row, QString& error) const
{
    const ConditionField& f = m_fields[std::size_t(l.field)];
    const QString& F = f.name;
    if (IsNumberKind(f.kind)) {
        if (l.op == Op::Between)
            return QStringLiteral("(%1>=%2 AND %1<=%3)").arg(F).arg(l.number[0]).arg(l.number[1]);
        return F + QString::fromLatin1(Info(l.op)->sql) + QString::number(l.number[0]);
    }
    if (IsListKind(f.kind)) {
        // The set removes duplicates when a group and a value inside it are both chosen, and gives
        // the numbers in ascending order, so the same choices produce the same text in whatever
        // order they were picked.
        std::set<std::int32_t> values;
        for (const ListChoice& c : l.choices)
            for (std::int32_t v : ValuesOf(l.field, c))
                values.insert(v);
        QStringList items;
        for (std::int32_t v : values)
            items << QString::number(v);
        const QString set = items.join(QLatin1Char(','));
        // A chosen group may hold no values, and an empty IN list is not standard SQL, so a
        // constant stands in: excluding nothing is true, matching nothing is false. NOT IN yields
        // NULL for a NULL column, hence the extra test that keeps rows without a value.
        if (l.op == Op::IsNot)
            return items.isEmpty() ? QStringLiteral("(1=1)")
                                   : QStringLiteral("(%1 IS NULL OR %1 NOT IN (%2))").arg(F, set);
        return items.isEmpty() ? QStringLiteral("(1=0)") : QStringLiteral("%1 IN (%2)").arg(F, set);
    }
    // Text is compared as it stands: instr() and = know no wildcards.
    const QString q = Quoted(l.text);
    switch (l.op) {
    case Op::Contains: return QStringLiteral("instr(%1,%2)>0").arg(F, q);
    case Op::NotContains: return QStringLiteral("(%1 IS NULL OR instr(%1,%2)=0)").arg(F, q);
    case Op::TextEquals: return QStringLiteral("%1=%2").arg(F, q);
    case Op::StartsWith: return QStringLiteral("instr(%1,%2)=1").arg(F, q);
    case Op::IsEmpty: return QStringLiteral("(%1 IS NULL OR %1='')").arg(F);
    default: break;
    }
    error = Row(row) + QStringLiteral("条件无效。");
    return QString();
}

// A run of lines at one level; a line followed by deeper lines groups with them in parentheses.
// Mixed connectors read from top to bottom: "a AND b OR c" is "(a AND b) OR c".
// What writing a group needs before its first member: the connector changes that each wrap
// the text so far in brackets ("((a OR b) AND c) OR d" opens with two), and whether it has more
// than one member. Indexed by the group's first line; one pass, with the open group per level.
struct GroupShape {
    int wraps = 0;
    int members = 0;
    Connector last = Connector::And;
};

namespace {
// For a, OR b, AND c, OR d at one level, the third and fourth lines each differ from the connector
// before, so wraps becomes 2. The first member's connector is not counted, as it joins the group
// to its parent line. Levels must have been checked beforehand: open is indexed by them directly.
std::vector<GroupShape> GroupShapes(const std::vector<ConditionLine>& lines)
{
    std::vector<GroupShape> shapes(lines.size());
    std::vector<std::size_t> open;  // the first line of the open group of each level
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t level = std::size_t(lines[i].level);
        if (i == 0 || lines[i - 1].level < lines[i].level) {
            // Resizing also drops entries of deeper groups that have ended, so a later group at
            // such a depth gets its own first line.
            open.resize(level + 1);
            open[level] = i;  // a group begins below the line before
        }
        GroupShape& g = shapes[open[level]];
        if (g.members >= 2 && lines[i].connector != g.last)
            ++g.wraps;
        if (g.members >= 1)
            g.last = lines[i].connector;
        ++g.members;
    }
    return shapes;
}

QLatin1String JoinText(Connector c) { return c == Connector::And ? QLatin1String(" AND ") : QLatin1String(" OR "); }
}  // namespace

// Each group is written once, straight into out: the brackets its connector changes need are
// counted beforehand (GroupShapes), so no text is wrapped and copied again.
bool ConditionModel::WriteGroup(std::size_t& at, int level, const std::vector<GroupShape>& shapes, QString& out,
                                QString& error) const
{
    // The shape is stored under the group's first line, so it must be fetched before at moves on.
    const GroupShape& shape = shapes[at];
    const bool wrapWhole = level != 0 && shape.members >= 2;
    if (wrapWhole)
        out += QLatin1Char('(');
    out += QString(shape.wraps, QLatin1Char('('));
    int member = 0;
    Connector last = Connector::And;
    while (at < m_lines.size() && m_lines[at].level == level) {
        const ConditionLine& line = m_lines[at];
        if (member >= 1) {
            // Closes one of the brackets opened up front, under the same test GroupShapes counts
            // with; changing one without the other unbalances the text.
            if (member >= 2 && line.connector != last)
                out += QLatin1Char(')');
            out += JoinText(line.connector);
            last = line.connector;
        }
        const QString item = LineExpression(line, int(at), error);
        // Failure is recognised by the error text alone, so it must be empty on entry;
        // CheckCondition clears it.
        if (!error.isEmpty())
            return false;
        ++at;
        const bool nested = at < m_lines.size() && m_lines[at].level == level + 1;
        if (nested)
            out += QLatin1Char('(');
        out += item;
        if (nested) {
            out += JoinText(m_lines[at].connector);
            if (!WriteGroup(at, level + 1, shapes, out, error))
                return false;
            out += QLatin1Char(')');
        }
        ++member;
    }
    if (wrapWhole)
        out += QLatin1Char(')');
    return true;
}

bool ConditionModel::CheckCondition()
{
    // Cleared first and set again only on success, so a failed check leaves no earlier condition
    // behind.
    m_condition.clear();
    m_error.clear();
    if (m_lines.empty()) {
        m_error = QStringLiteral("没有查询条件。");
        return false;
    }
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const QString fault = LineFault(m_lines[i], int(i));
        if (!fault.isEmpty()) {
            m_error = fault;
            return false;
        }
    }
    if (m_lines.front().level != 0) {
        m_error = QStringLiteral("第1行不能右移：它前面没有可以归组的条件。");
        return false;
    }
    // WriteGroup descends only into a line exactly one level deeper. A jump from 0 to 2 would end
    // its loop early and leave lines unwritten, so it is refused here with the row named.
    for (std::size_t i = 1; i < m_lines.size(); ++i) {
        if (m_lines[i].level < 0 || m_lines[i].level > m_lines[i - 1].level + 1) {
            m_error = Row(int(i)) + QStringLiteral("比上一行右移了不止一级，无法归组，请左移它。");
            return false;
        }
    }
    std::size_t at = 0;
    QString text;
    const std::vector<GroupShape> shapes = GroupShapes(m_lines);
    // Writing must also have used up the lines; a remainder means the levels did not group, and no
    // partial condition is kept.
    if (!WriteGroup(at, 0, shapes, text, m_error) || at != m_lines.size()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("条件的等级无法归组。");
        return false;
    }
    m_condition = text;
    return true;
}

}  // namespace ktdemand
