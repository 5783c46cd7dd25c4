// The condition lines of the query-condition control and the condition text built from them: plain code, no window.
// Their file format is SchemeFile.h.
#pragma once

#include "ktdemandcore_export.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ktdemand {

// Field kinds as the module declares them.
enum FieldKind : std::int16_t {
    KindText = 1,
    KindFlatList = 5,
    KindTreeList = 6,
    KindDate = 101,
    KindAmount = 102,
};

enum class Connector { And, Or };

// Every operator a line can hold; which ones a field offers depends on its kind.
enum class Op {
    None,
    Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual, Between,  // date, amount
    Is, IsNot, OneOf,                                                  // lists
    Contains, NotContains, TextEquals, StartsWith, IsEmpty,            // text
};

KTDEMANDCORE_EXPORT bool IsKnownKind(int kind);
inline bool IsNumberKind(int kind) { return kind == KindDate || kind == KindAmount; }
inline bool IsListKind(int kind) { return kind == KindFlatList || kind == KindTreeList; }
// The operators of a kind, in the order the control offers them.
KTDEMANDCORE_EXPORT std::vector<Op> OperatorsFor(int kind);
KTDEMANDCORE_EXPORT bool OperatorFits(int kind, Op op);
// "等于", "介于", "包含", ...
KTDEMANDCORE_EXPORT QString OperatorText(Op op);
// Stable token stored in scheme files ("eq", "between", ...), and back (Op::None when unknown).
KTDEMANDCORE_EXPORT QString OperatorToken(Op op);
KTDEMANDCORE_EXPORT Op OperatorFromToken(const QString& token);
// Values an operator takes: 0 (is empty), 1, 2 (between), or any number ≥ 1 (one of): -1.
KTDEMANDCORE_EXPORT int OperatorArity(Op op);
KTDEMANDCORE_EXPORT QString ConnectorText(Connector c);  // "并且" / "或者"

struct ConditionField {
    QString caption;
    QString name;  // column name placed in the condition text; declared by the module, never typed
    int kind = KindText;
};

// One entry of a value list: a selectable value, or (tree lists) a group node.
struct ValueNode {
    QString text;
    std::int32_t value = 0;
    bool group = false;
    int parent = -1;  // index of the parent node in the same list, -1 at the top
};

// A value a list line refers to: by what it was when chosen, resolved against the lists.
struct ListChoice {
    std::int32_t value = 0;
    bool group = false;
    QString text;           // as shown when chosen; kept for a value that no longer exists
    int node = -1;          // index into the field's list; -1 when missing
};

struct ConditionLine {
    Connector connector = Connector::And;  // to the line before; ignored on the first line
    int level = 0;
    int field = -1;  // index into the fields, -1 not chosen yet
    Op op = Op::None;
    // Date: yyyymmdd; amount: hundredths. Index 1 used by Between.
    std::int32_t number[2] = {0, 0};
    bool numberSet[2] = {false, false};
    QString text;                     // text kind
    std::vector<ListChoice> choices;  // list kinds
};

constexpr int kMaxLevel = 16;

// Fields, value lists and lines, with the operations of the control's dispatch table that
// do not need a window.
struct GroupShape;  // how a group of lines is bracketed, found before it is written

class KTDEMANDCORE_EXPORT ConditionModel {
public:
    // Declares a field; false for an unknown kind, an empty or repeated name.
    bool AddField(const QString& caption, const QString& name, int kind);
    // The field's value list is its position among the declared fields.
    bool AddListValue(int list, const QString& text, std::int32_t value);
    // Node handles are index + 1 so that 0 stays "the top"; -1/0 on a bad list or parent.
    std::int32_t AddTreeNode(int list, const QString& text, std::int32_t value, std::int32_t parent);
    std::int32_t AddTreeValue(int list, const QString& text, std::int32_t value, std::int32_t parent);

    // Forgets the fields and their lists but keeps the lines, for a declaration made again in the
    // same order after the lists' rows changed; ResolveChoices then finds each chosen value anew
    // and shows it by its current text (a value that is gone keeps its old text, marked missing).
    void ForgetFields();
    void ResolveChoices();

    int AddItem();
    int InsertItem(int index);  // before index; appends when index is out of range
    bool DeleteItem(int index);
    void Clear();
    // A line goes at most one level deeper than the line above it, never below 0.
    bool IncreaseLevel(int index);
    bool DecreaseLevel(int index);

    // Validates every line and builds the condition text; on failure the text is empty and
    // ErrorText explains the first fault.
    bool CheckCondition();
    const QString& Condition() const { return m_condition; }
    const QString& ErrorText() const { return m_error; }
    void SetErrorText(const QString& text) { m_error = text; }

    const std::vector<ConditionField>& Fields() const { return m_fields; }
    int FieldIndex(const QString& name) const;
    const std::vector<ValueNode>& List(int list) const;
    // The selectable values a choice stands for (a group: every value beneath it).
    std::vector<std::int32_t> ValuesOf(int list, const ListChoice& choice) const;
    // Finds the node for (value, group, text): a value by its id, a group by id and text.
    int FindNode(int list, std::int32_t value, bool group, const QString& text) const;

    int Count() const { return int(m_lines.size()); }
    const ConditionLine& Line(int i) const { return m_lines[std::size_t(i)]; }
    ConditionLine& Line(int i) { return m_lines[std::size_t(i)]; }
    const std::vector<ConditionLine>& Lines() const { return m_lines; }
    void SetLines(std::vector<ConditionLine> lines) { m_lines = std::move(lines); }

    // Setting the field resets operator and values; setting the operator keeps values that fit.
    void SetField(int index, int field);
    void SetOperator(int index, Op op);
    // The value cell as the control shows it.
    QString ValueText(int index) const;

private:
    std::int32_t AddTreeEntry(int list, const QString& text, std::int32_t value, std::int32_t parent, bool group);
    QString LineExpression(const ConditionLine& line, int row, QString& error) const;
    QString LineFault(const ConditionLine& line, int row) const;
    bool WriteGroup(std::size_t& at, int level, const std::vector<GroupShape>& shapes, QString& out,
                    QString& error) const;

    std::vector<ConditionField> m_fields;
    std::vector<std::vector<ValueNode>> m_lists;
    std::vector<ConditionLine> m_lines;
    QString m_condition;
    QString m_error;
};

}  // namespace ktdemand
