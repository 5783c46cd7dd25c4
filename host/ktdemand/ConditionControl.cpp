/*
 * Edits a list of condition lines in a four-column table: connector, field, operator and value.
 * ConditionModel holds the declared fields and the lines, ConditionTableModel shows them to the
 * view, and ConditionDelegate writes edits straight into a line and then reports the row as
 * changed. ConditionControl joins these and offers its operations by number through Invoke;
 * CKTDemandCtrl wraps those numbers in typed methods. Operations that replace lines or fields
 * first let go of the current cell, which commits and closes its editor, and reset the table
 * around the change.
 */
#include "ConditionControl.h"

#include "AmountEdit.h"
#include "KTDemandCtrl.h"
#include "MoneyText.h"
#include "SchemeFile.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace ktdemand {

namespace {
// The item role under which the checked list keeps a node's index. The single-choice combo keeps
// the same index in its default data role.
constexpr int kNodeRole = Qt::UserRole + 1;

// Counts the steps from node i up to a node whose parent is negative. A top node gives 0; a node
// whose parent's parent is a top node gives 2.
int Depth(const std::vector<ValueNode>& nodes, int i)
{
    int d = 0;
    for (int p = nodes[std::size_t(i)].parent; p >= 0; p = nodes[std::size_t(p)].parent)
        ++d;
    return d;
}

// Nodes in tree order (each node followed by what lies beneath it), as the lists show them.
std::vector<int> TreeOrder(const std::vector<ValueNode>& nodes)
{
    std::vector<int> out;
    // Each call scans all nodes for those with the given parent, so siblings keep their declared
    // order. Only groups are descended into. With node 0 a group at the top, node 1 a top value
    // and node 2 a value under node 0, the order is 0, 2, 1.
    std::function<void(int)> walk = [&](int parent) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].parent == parent) {
                out.push_back(int(i));
                if (nodes[i].group)
                    walk(int(i));
            }
        }
    };
    walk(-1);
    return out;
}

// Indents by two full-width spaces per level, so a node at depth 2 starts after four of them, and
// puts a group's text in brackets to set it apart from plain values.
QString NodeLabel(const std::vector<ValueNode>& nodes, int i)
{
    const ValueNode& n = nodes[std::size_t(i)];
    return QString(Depth(nodes, i) * 2, QChar(0x3000)) + (n.group ? QStringLiteral("【%1】").arg(n.text) : n.text);
}

// Two pickers side by side for "between", one otherwise.
template <class Edit>
class PairEditor : public QWidget {
public:
    // The pair stands one above the other: the cell is narrow, and it opens two rows high.
    PairEditor(QWidget* parent, bool pair, const std::function<Edit*(QWidget*)>& make) : QWidget(parent)
    {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        first = make(this);
        lay->addWidget(first);
        if (pair) {
            second = make(this);
            lay->addWidget(second);
        }
        // The view gives focus to the editor widget it was handed; the proxy passes it on to the
        // first picker. The filled background keeps the cell's own text from showing through.
        setFocusProxy(first);
        setAutoFillBackground(true);
    }
    Edit* first = nullptr;
    // Stays null unless the operator is Between; the delegate tests it to know whether there is a
    // second end.
    Edit* second = nullptr;
};

// The table, and on it while it has no line the hint of how to add one.
class ConditionTableView : public QTableView {
public:
    using QTableView::QTableView;
    QString placeholder;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        if (placeholder.isEmpty() || (model() && model()->rowCount() > 0))
            return;
        // Painted on the viewport after the base class has drawn the empty table, with a margin of
        // 6 pixels on each side.
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, placeholder);
    }
};

// Makes, fills and reads the cell editors. The editor type follows from the column and, for a
// value, from the field's kind and the operator. MakeEditor, setEditorData and setModelData each
// repeat that choice and cast the widget accordingly, so a new kind or another editor type has to
// be added to all three.
class ConditionDelegate : public QStyledItemDelegate {
public:
    ConditionDelegate(ConditionTableModel& table, QObject* parent) : QStyledItemDelegate(parent), m_table(table) {}

    // The value of a cell still being edited counts for a check or a save started from a menu.
    void CommitOpenEditor()
    {
        // The view answers commitData by calling setModelData; the editor stays open and the user
        // can go on typing.
        if (m_open)
            emit commitData(m_open);
    }

    // A list editor has no menu of its own: the menu key passes on to the table (and its owner's
    // menu), as on the table itself. Text, date and amount editors keep their edit menus.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::ContextMenu && qobject_cast<QComboBox*>(object)
            && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            // Returning true keeps the combo from handling the event, while ignoring it leaves it
            // unaccepted, so Qt offers it to the parent widgets in turn.
            event->ignore();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Forgotten before the base class disposes of the widget, which may happen later from the
        // event loop; CommitOpenEditor then cannot commit an editor that is already closed. The
        // comparison protects a newer editor that has opened meanwhile.
        if (m_open == editor)
            m_open = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Wraps MakeEditor so that each of its many returns is recorded in m_open at one place.
        QWidget* editor = MakeEditor(parent, index);
        m_open = editor;
        return editor;
    }

    QWidget* MakeEditor(QWidget* parent, const QModelIndex& index) const
    {
        ConditionModel& m = m_table.Lines();
        const ConditionLine& l = m.Line(index.row());
        switch (index.column()) {
        case ConditionTableModel::ColConnector: {
            auto* c = new QComboBox(parent);
            // The order matters: setEditorData and setModelData take index 0 as And and index 1 as
            // Or.
            c->addItems({ConnectorText(Connector::And), ConnectorText(Connector::Or)});
            return c;
        }
        case ConditionTableModel::ColField: {
            // One entry per declared field in declared order, so the combo's index is the field's
            // index in the line.
            auto* c = new QComboBox(parent);
            for (const ConditionField& f : m.Fields())
                c->addItem(f.caption);
            return c;
        }
        case ConditionTableModel::ColOperator: {
            // The operators offered depend on the field's kind, so a position in this list does
            // not identify one. The operator itself travels as item data and is looked up by it.
            auto* c = new QComboBox(parent);
            for (Op op : OperatorsFor(m.Fields()[std::size_t(l.field)].kind))
                c->addItem(OperatorText(op), int(op));
            return c;
        }
        default: break;
        }
        // Operator and value cells can be edited only once a field is chosen, as flags() has it,
        // so l.field is a usable index here.
        const int kind = m.Fields()[std::size_t(l.field)].kind;
        const bool pair = l.op == Op::Between;
        if (kind == KindDate) {
            return new PairEditor<QDateEdit>(parent, pair, [](QWidget* p) {
                auto* d = new QDateEdit(p);
                d->setCalendarPopup(true);
                d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
                return d;
            });
        }
        if (kind == KindAmount)
            return new PairEditor<CAmountEdit>(parent, pair, [](QWidget* p) {
                auto* a = new CAmountEdit(p);
                a->CreateCalculator();
                return a;
            });
        if (kind == KindText)
            return new QLineEdit(parent);
        // What remains are kinds whose values come from a declared list or tree of nodes.
        const auto& nodes = m.List(l.field);
        if (l.op == Op::OneOf) {
            // Several values: a checked list that opens below the cell.
            auto* list = new QListWidget(parent);
            for (int i : TreeOrder(nodes)) {
                auto* item = new QListWidgetItem(NodeLabel(nodes, i), list);
                item->setData(kNodeRole, i);
                // Without the selectable flag a row is just its check box; the check states alone
                // make up the answer.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            return list;
        }
        // One value: each entry carries its node index as data, since tree order differs from the
        // node order of the list.
        auto* c = new QComboBox(parent);
        for (int i : TreeOrder(nodes))
            c->addItem(NodeLabel(nodes, i), i);
        return c;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QRect r = option.rect;
        // A row's height would show hardly one entry, so the checked list is at least 150 pixels
        // high.
        if (qobject_cast<QListWidget*>(editor))
            r.setHeight(std::max(r.height(), 150));
        // The connector's column is as wide as its drop-down, which stays in it, off the field
        // beside it; a text cell scrolls as it is typed in; the pair of 介于 has its row two
        // lines high.
        if (index.column() != ConditionTableModel::ColConnector && !qobject_cast<QLineEdit*>(editor)) {
            // The field, operator and value columns fit their texts, not a drop-down's arrow or a
            // whole date: an open drop-down, picker or list grows over its neighbours to its own
            // width, inside the table.
            const QRect room = editor->parentWidget()->rect();
            // With a cell 40 wide at x 120, a hint of 110 and a table 200 wide, the editor becomes
            // 110 wide and moves left to x 90, ending at the table's right edge. A hint of 300
            // would be cut to 200.
            r.setWidth(std::min(std::max(r.width(), editor->sizeHint().width()), room.width()));
            if (r.right() > room.right())
                r.moveRight(room.right());
        }
        editor->setGeometry(r);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        ConditionModel& m = m_table.Lines();
        const ConditionLine& l = m.Line(index.row());
        switch (index.column()) {
        case ConditionTableModel::ColConnector:
            static_cast<QComboBox*>(editor)->setCurrentIndex(l.connector == Connector::And ? 0 : 1);
            return;
        case ConditionTableModel::ColField:
            // An unset field is negative, which leaves the combo without a selection; setModelData
            // then changes nothing unless one is picked.
            static_cast<QComboBox*>(editor)->setCurrentIndex(l.field);
            return;
        case ConditionTableModel::ColOperator: {
            auto* c = static_cast<QComboBox*>(editor);
            // findData gives -1 for an operator that is not offered, and the combo then shows
            // none.
            c->setCurrentIndex(c->findData(int(l.op)));
            return;
        }
        default: break;
        }
        const int kind = m.Fields()[std::size_t(l.field)].kind;
        if (kind == KindDate) {
            auto* e = static_cast<PairEditor<QDateEdit>*>(editor);
            const QDate today = QDate::currentDate();
            // An unset date starts at today, and an unset second end starts at the first one's
            // date. setModelData marks whatever the pickers show as set, so a commit without a
            // change stores these defaults.
            e->first->setDate(l.numberSet[0] ? DateIntToDate(l.number[0]) : today);
            if (e->second)
                e->second->setDate(l.numberSet[1] ? DateIntToDate(l.number[1]) : e->first->date());
        } else if (kind == KindAmount) {
            auto* e = static_cast<PairEditor<CAmountEdit>*>(editor);
            // Amounts are kept in hundredths: 1250 is shown as 12.50. For an unset number the
            // editor is left as it was created, so that unset is not shown as a zero.
            if (l.numberSet[0])
                e->first->SetValue(l.number[0] / 100.0);
            if (e->second && l.numberSet[1])
                e->second->SetValue(l.number[1] / 100.0);
        } else if (kind == KindText) {
            static_cast<QLineEdit*>(editor)->setText(l.text);
        } else if (auto* list = qobject_cast<QListWidget*>(editor)) {
            // Choices are matched by node index, not by text or value, so two nodes with the same
            // text are told apart.
            for (int r = 0; r < list->count(); ++r) {
                const int node = list->item(r)->data(kNodeRole).toInt();
                bool on = false;
                for (const ListChoice& c : l.choices)
                    on = on || c.node == node;
                list->item(r)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            }
        } else {
            auto* c = static_cast<QComboBox*>(editor);
            // No choice, or one whose node is negative because its value is not in the list,
            // leaves the combo empty. A combo shows one value, so only the first choice counts.
            c->setCurrentIndex(l.choices.empty() || l.choices[0].node < 0 ? -1 : c->findData(l.choices[0].node));
        }
    }

    // Writes into the ConditionLine itself and not through the table model passed in, which is why
    // RowChanged has to follow: it is what repaints the row and refits its height. Field and
    // operator go through SetField and SetOperator, the other columns set the line's members
    // directly.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        ConditionModel& m = m_table.Lines();
        const int row = index.row();
        ConditionLine& l = m.Line(row);
        switch (index.column()) {
        case ConditionTableModel::ColConnector:
            // Any index other than 1, including no selection, counts as And.
            l.connector = static_cast<QComboBox*>(editor)->currentIndex() == 1 ? Connector::Or : Connector::And;
            break;
        case ConditionTableModel::ColField:
            // A list left without a choice changes nothing.
            if (static_cast<QComboBox*>(editor)->currentIndex() >= 0)
                m.SetField(row, static_cast<QComboBox*>(editor)->currentIndex());
            break;
        case ConditionTableModel::ColOperator:
            if (static_cast<QComboBox*>(editor)->currentIndex() >= 0)
                m.SetOperator(row, Op(static_cast<QComboBox*>(editor)->currentData().toInt()));
            break;
        default: {
            const int kind = m.Fields()[std::size_t(l.field)].kind;
            if (kind == KindDate) {
                auto* e = static_cast<PairEditor<QDateEdit>*>(editor);
                l.number[0] = DateToDateInt(e->first->date());
                l.numberSet[0] = true;
                // The second number is written only when the editor was built as a pair; otherwise
                // the line's second number is not touched here.
                if (e->second) {
                    l.number[1] = DateToDateInt(e->second->date());
                    l.numberSet[1] = true;
                }
            } else if (kind == KindAmount) {
                auto* e = static_cast<PairEditor<CAmountEdit>*>(editor);
                // Read as every amount field of the suite reads its text.
                auto take = [&](CAmountEdit* a, int i) {
                    // Blank text means unset, with the number put to 0; "0" means a set amount of
                    // zero. "12.50" is stored as 1250.
                    l.numberSet[i] = !a->text().trimmed().isEmpty();
                    l.number[i] = l.numberSet[i] ? ParseAmountText(a->text()) : 0;
                };
                take(e->first, 0);
                if (e->second)
                    take(e->second, 1);
            } else if (kind == KindText) {
                l.text = static_cast<QLineEdit*>(editor)->text();
            } else {
                const auto& nodes = m.List(l.field);
                auto* combo = qobject_cast<QComboBox*>(editor);
                if (combo && combo->currentIndex() < 0)
                    break;  // nothing chosen: a value marked missing stays as it is
                // The choices are replaced as a whole. A checked list with nothing checked
                // therefore leaves the line without a value.
                l.choices.clear();
                // Copies value, group flag and text out of the node, along with its index. An
                // index outside the current list adds nothing.
                auto choose = [&](int node) {
                    if (node < 0 || std::size_t(node) >= nodes.size())
                        return;
                    const ValueNode& n = nodes[std::size_t(node)];
                    l.choices.push_back({n.value, n.group, n.text, node});
                };
                if (auto* list = qobject_cast<QListWidget*>(editor)) {
                    for (int r = 0; r < list->count(); ++r)
                        if (list->item(r)->checkState() == Qt::Checked)
                            choose(list->item(r)->data(kNodeRole).toInt());
                } else {
                    choose(combo->currentData().toInt());
                }
            }
            break;
        }
        }
        // Reached from each branch, also when nothing was taken over; an extra notice does no more
        // than repaint and refit.
        m_table.RowChanged(row);
    }

private:
    ConditionTableModel& m_table;
    // Mutable because Qt's virtuals for creating and destroying editors are const. The QPointer
    // turns null by itself if the widget is deleted by another route.
    mutable QPointer<QWidget> m_open;
};
}  // namespace

ConditionTableModel::ConditionTableModel(ConditionModel& model, QObject* parent)
    : QAbstractTableModel(parent), m_model(model)
{
}

// A flat table: a valid parent is a cell, and cells have no children, hence 0 here and in
// columnCount.
int ConditionTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_model.Count(); }

int ConditionTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColCount; }

QVariant ConditionTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_model.Count())
        return QVariant();
    const ConditionLine& l = m_model.Line(index.row());
    // Other roles, such as font, colour or alignment, are left to the view's defaults.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    // The first line has nothing before it to be joined to, so its connector is kept in the model
    // but not shown.
    case ColConnector: return index.row() == 0 ? QString() : ConnectorText(l.connector);
    case ColField: {
        // The level shows as an opening bracket per step, as the condition text groups it; an unset
        // field asks without brackets, which the narrow column would cut to "（…".
        const QString indent(l.level, QLatin1Char('('));
        return l.field < 0 ? indent + QStringLiteral("请选择") : indent + m_model.Fields()[std::size_t(l.field)].caption;
    }
    case ColOperator: return l.field < 0 ? QString() : OperatorText(l.op);
    case ColValue: {
        // The two ends of 介于 on the two lines of its row.
        QString text = m_model.ValueText(index.row());
        // Only the displayed text is split; the tooltip keeps both ends on one line.
        if (role == Qt::DisplayRole && l.op == Op::Between)
            text.replace(QStringLiteral(" 至 "), QStringLiteral("\n"));
        return text;
    }
    default: return QVariant();
    }
}

QVariant ConditionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Rows are numbered from 1 on screen, while the indexes passed to the methods start at 0.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case ColConnector: return QStringLiteral("连接");
    case ColField: return QStringLiteral("字段");
    case ColOperator: return QStringLiteral("条件");
    case ColValue: return QStringLiteral("值");
    default: return QVariant();
    }
}

Qt::ItemFlags ConditionTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const ConditionLine& l = m_model.Line(index.row());
    // The delegate relies on this rule: no connector on the first line, no operator or value
    // before a field is chosen, and no value for an operator that takes none. Loosening it would
    // let MakeEditor index the fields with a negative number.
    const bool editable = (index.column() == ColConnector && index.row() > 0) || index.column() == ColField
        || (index.column() == ColOperator && l.field >= 0)
        || (index.column() == ColValue && l.field >= 0 && l.op != Op::IsEmpty && l.op != Op::None);
    return editable ? f | Qt::ItemIsEditable : f;
}

// The new row's number is the count before the insertion. The view must hear of the row before and
// after the model changes, so lines are to be added through this class and not on ConditionModel
// directly while the view shows it.
int ConditionTableModel::AddItem()
{
    const int row = m_model.Count();
    beginInsertRows(QModelIndex(), row, row);
    m_model.AddItem();
    endInsertRows();
    return row;
}

int ConditionTableModel::InsertItem(int index)
{
    // An index outside the lines appends instead of failing: with three lines, both -1 and 3 give
    // the new line row 3. The caller learns the real row from the result.
    if (index < 0 || index >= m_model.Count())
        return AddItem();
    beginInsertRows(QModelIndex(), index, index);
    m_model.InsertItem(index);
    endInsertRows();
    // The connector cell of the old first line becomes visible.
    RowChanged(index + 1);
    return index;
}

bool ConditionTableModel::DeleteItem(int index)
{
    if (index < 0 || index >= m_model.Count())
        return false;
    beginRemoveRows(QModelIndex(), index, index);
    m_model.DeleteItem(index);
    endRemoveRows();
    // The line that moved up may now be the first, whose connector cell must turn blank. After
    // removing the last line there is none to refresh.
    if (index < m_model.Count())
        RowChanged(index);
    return true;
}

// Changes nothing itself; it makes the view drop its rows, editors and selection and read the
// model again. Callers use it on both sides of a change to the model that no row signal announces.
void ConditionTableModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void ConditionTableModel::RowChanged(int row)
{
    // A row outside the lines is ignored, so callers may pass on an index they have not checked.
    // The notice covers all columns, because a new field can change the operator and value too.
    if (row >= 0 && row < m_model.Count())
        emit dataChanged(index(row, 0), index(row, ColCount - 1));
}

}  // namespace ktdemand

using namespace ktdemand;

ConditionControl::ConditionControl(QWidget* parent) : QWidget(parent)
{
    m_table = new ConditionTableModel(m_model, this);
    m_view = new ConditionTableView(this);
    m_view->setModel(m_table);
    // Other methods fetch this delegate back with itemDelegate() and cast it to ConditionDelegate,
    // so another type must not be set on the view.
    m_view->setItemDelegate(new ConditionDelegate(*m_table, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab walks the cells and opens each one's editor, as in a spreadsheet.
    m_view->setTabKeyNavigation(true);
    // CurrentChanged opens an editor when a cell becomes current; this is what lets Tab go from
    // editor to editor.
    m_view->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    // The default minimum of many styles is wider than the short texts here and would override the
    // widths FitColumns sets.
    m_view->horizontalHeader()->setMinimumSectionSize(16);
    m_view->horizontalHeader()->setSectionResizeMode(ConditionTableModel::ColValue, QHeaderView::Stretch);
    // The viewport is watched rather than this widget, since its size also changes when the
    // vertical scroll bar comes or goes.
    m_view->viewport()->installEventFilter(this);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // These two signals share one signature and fit in a loop; the two below have others. Each may
    // bring a row whose height is not right yet: a changed operator can turn a line into a Between
    // line or back.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_table, signal, this, [this] { FitRows(); });
    connect(m_table, &QAbstractItemModel::dataChanged, this, [this] { FitRows(); });
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] { FitRows(); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_view);
    setFocusProxy(m_view);
}

ConditionControl::~ConditionControl() = default;

// The pane is narrow: the connector gets what its drop-down needs, field and operator what their
// texts need (an unset field's "请选择" whole), the value the rest.
void ConditionControl::FitColumns()
{
    const QFontMetrics fm(m_view->font());
    const int pad = 10;
    // Building a combo to measure it is costly on each resize, so its width is kept until the
    // view's font changes.
    if (m_connectorFont != m_view->font() || m_connectorWidth <= 0) {
        // Never shown; it is there to ask the current style how wide a combo with these two texts
        // would be.
        QComboBox probe;
        probe.setFont(m_view->font());
        probe.addItems({ConnectorText(Connector::And), ConnectorText(Connector::Or)});
        m_connectorWidth = std::max(probe.sizeHint().width(), fm.horizontalAdvance(QStringLiteral("并且")) + pad);
        m_connectorFont = m_view->font();
    }
    // Measured on sample texts, not on the lines present, so the columns do not jump while lines
    // are edited. A longer field caption or deeper level is cut in its cell, with the tooltip
    // giving it whole.
    const int widths[3] = {m_connectorWidth,
                           std::max(fm.horizontalAdvance(QStringLiteral("((细类")),
                                    fm.horizontalAdvance(QStringLiteral("请选择"))) + pad,
                           fm.horizontalAdvance(QStringLiteral("不等于")) + pad};
    for (int c = 0; c < 3; ++c)
        if (m_view->columnWidth(c) != widths[c])
            m_view->setColumnWidth(c, widths[c]);
}

// A line of 介于 is two lines high, one for each end, so that its pair of pickers stays in it.
void ConditionControl::FitRows()
{
    // With the default height of 22, a Between line becomes 44 high and goes back to 22 when its
    // operator changes.
    const int line = m_view->verticalHeader()->defaultSectionSize();
    for (int row = 0; row < m_model.Count(); ++row) {
        const int want = m_model.Line(row).op == Op::Between ? 2 * line : line;
        if (m_view->rowHeight(row) != want)
            m_view->setRowHeight(row, want);
    }
}

void ConditionControl::SetPlaceholderText(const QString& text)
{
    // The cast holds because the constructor makes m_view a ConditionTableView. The hint is a
    // plain member, so the viewport has to be told to repaint.
    static_cast<ConditionTableView*>(m_view)->placeholder = text;
    m_view->viewport()->update();
}

QString ConditionControl::PlaceholderText() const { return static_cast<ConditionTableView*>(m_view)->placeholder; }

bool ConditionControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only looks on: the event goes on to the base class and the viewport still handles it.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    return QWidget::eventFilter(watched, event);
}

// The selected row, or -1 when none is. Single selection of whole rows means there is at most one.
int ConditionControl::CurSel() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ConditionControl::SetCurSel(int row)
{
    // A row outside the lines, such as -1, clears the selection instead of being refused.
    if (row < 0 || row >= m_model.Count()) {
        m_view->clearSelection();
        return;
    }
    // Makes the field cell current as well as selecting its row; with the CurrentChanged trigger
    // this can open the field's editor.
    m_view->selectionModel()->setCurrentIndex(m_table->index(row, ConditionTableModel::ColField),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The one entry for numbered calls. A wrong number of arguments or an unknown number leaves a
// message in the model's error text and returns an invalid QVariant, which the typed methods of
// CKTDemandCtrl turn into 0, false or an empty string.
QVariant ConditionControl::Invoke(int dispId, const QVariantList& a)
{
    auto need = [&](int n) {
        if (a.size() == n)
            return true;
        m_model.SetErrorText(QStringLiteral("调度号 %1 的参数个数不对。").arg(dispId));
        return false;
    };
    auto I = [&](int i) { return a[i].toInt(); };
    auto S = [&](int i) { return a[i].toString(); };
    switch (KTDemandDispId(dispId)) {
    case KTDemandDispId::AddField:
        return need(4) ? QVariant(m_model.AddField(S(0), S(1), I(2))) : QVariant();
    case KTDemandDispId::AddListValue:
        return need(3) ? QVariant(m_model.AddListValue(I(0), S(1), I(2))) : QVariant();
    case KTDemandDispId::AddItem:
        return need(1) ? QVariant(std::int32_t(m_table->AddItem())) : QVariant();
    case KTDemandDispId::DeleteItem: {
        if (!need(2))
            return QVariant();
        const int row = I(0);
        // Read before the current cell is let go, since that and the removal both affect the
        // selection.
        const bool wasSelected = CurSel() == row;
        // Commits and closes an open editor while its row number still means the same line; after
        // the removal it could write into the one that moved up.
        m_view->setCurrentIndex(QModelIndex());
        if (m_table->DeleteItem(row) && wasSelected)
            SetCurSel(std::min(row, m_model.Count() - 1));
        return QVariant();
    }
    case KTDemandDispId::GetCurSel: return QVariant(std::int32_t(CurSel()));
    case KTDemandDispId::SetCurSel:
        if (need(1))
            SetCurSel(I(0));
        return QVariant();
    case KTDemandDispId::DecreaseLevel: {
        if (!need(1))
            return QVariant();
        const bool done = m_model.DecreaseLevel(I(0));
        // The row is refreshed whether or not the level changed; an index without a line is
        // ignored by RowChanged.
        m_table->RowChanged(I(0));
        return QVariant(std::int16_t(done ? 1 : 0));
    }
    case KTDemandDispId::IncreaseLevel: {
        if (!need(1))
            return QVariant();
        const bool done = m_model.IncreaseLevel(I(0));
        m_table->RowChanged(I(0));
        return QVariant(std::int16_t(done ? 1 : 0));
    }
    // Built from the stored lines. A value still in an open editor is not part of it until
    // committed, which CheckCondition does first.
    case KTDemandDispId::GetCondition: return QVariant(m_model.Condition());
    case KTDemandDispId::AddTreeNode:
        return need(4) ? QVariant(m_model.AddTreeNode(I(0), S(1), I(2), I(3))) : QVariant();
    case KTDemandDispId::AddTreeValue:
        return need(4) ? QVariant(m_model.AddTreeValue(I(0), S(1), I(2), I(3))) : QVariant();
    case KTDemandDispId::SaveFile:
        if (!need(4))
            return QVariant();
        static_cast<ConditionDelegate*>(m_view->itemDelegate())->CommitOpenEditor();
        return QVariant(SaveSchemeFile(m_model, S(0), S(1), I(2)));
    case KTDemandDispId::LoadFile: {
        if (!need(3))
            return QVariant();
        // The editor must be gone before the lines are replaced, or it could commit into a line of
        // the loaded scheme.
        m_view->setCurrentIndex(QModelIndex());
        m_table->Reset();
        const bool ok = LoadSchemeFile(m_model, S(0), S(1), I(2));
        // Runs after a failed load too, so that the view shows whatever the model then holds.
        m_table->Reset();
        return QVariant(ok);
    }
    case KTDemandDispId::GetErrorText: return QVariant(m_model.ErrorText());
    case KTDemandDispId::GetItemCount: return QVariant(std::int32_t(m_model.Count()));
    case KTDemandDispId::Clear:
        if (!need(1))
            return QVariant();
        // The same order as for loading: close the editor, reset, change the lines, reset.
        m_view->setCurrentIndex(QModelIndex());
        m_table->Reset();
        m_model.Clear();
        m_table->Reset();
        return QVariant();
    case KTDemandDispId::CheckCondition:
        static_cast<ConditionDelegate*>(m_view->itemDelegate())->CommitOpenEditor();
        return QVariant(m_model.CheckCondition());
    case KTDemandDispId::InsertItem:
        return need(2) ? QVariant(std::int32_t(m_table->InsertItem(I(0)))) : QVariant();
    }
    // Reached only by a number without a case, since each case returns.
    m_model.SetErrorText(QStringLiteral("未知的调度号 %1。").arg(dispId));
    return QVariant();
}

namespace {
// LinesText writes and SetLinesText reads with this identifier and version 1; the two must stay in
// step.
const QString kLinesIdent = QStringLiteral("KTDemandControlLines");
}

// The lines as scheme text in memory, where SaveFile writes a file. An open editor is committed
// but not closed, so taking the text does not disturb the user.
QByteArray ConditionControl::LinesText()
{
    static_cast<ConditionDelegate*>(m_view->itemDelegate())->CommitOpenEditor();
    return WriteSchemeText(m_model, kLinesIdent, 1);
}

bool ConditionControl::SetLinesText(const QByteArray& text)
{
    m_view->setCurrentIndex(QModelIndex());
    m_table->Reset();
    QString error;
    // The reader reports through its own error string, which is copied to the model on failure so
    // that GetErrorText can return it. On success an earlier error text is not overwritten here.
    const bool ok = ReadSchemeText(m_model, text, kLinesIdent, 1, error);
    if (!ok)
        m_model.SetErrorText(error);
    m_table->Reset();
    return ok;
}

// Replaces the declared fields and their lists while the lines stay. The callback has to declare
// the fields anew, and it runs while the model has none.
void ConditionControl::RedeclareFields(const std::function<void()>& declare)
{
    // The open edit is stored while the old fields and lists still exist, because setModelData
    // looks its values up in them.
    static_cast<ConditionDelegate*>(m_view->itemDelegate())->CommitOpenEditor();
    const int current = CurSel();
    m_view->setCurrentIndex(QModelIndex());
    m_table->Reset();
    m_model.ForgetFields();
    declare();
    // Choices refer to nodes by index, and the lists may have been built differently, so they are
    // resolved only after declare() has filled them and before the view reads the lines again.
    m_model.ResolveChoices();
    m_table->Reset();
    // Selects by row number, as the reset has dropped the selection; with no row selected before,
    // none is selected now.
    if (current >= 0 && current < m_model.Count())
        SetCurSel(current);
}

// ---- The wrapper ---------------------------------------------------------------------------

CKTDemandCtrl::CKTDemandCtrl(QWidget* parent) : QWidget(parent), m_pCtrl(new ConditionControl(this))
{
    setFocusProxy(m_pCtrl);
}

CKTDemandCtrl::~CKTDemandCtrl() = default;

// There is no layout here, so the inner control is stretched over the whole area by hand on each
// resize.
void CKTDemandCtrl::resizeEvent(QResizeEvent*) { m_pCtrl->setGeometry(rect()); }

// The typed methods below all pass through here; their argument lists must match the count that
// Invoke expects for the number.
QVariant CKTDemandCtrl::InvokeHelper(KTDemandDispId id, const QVariantList& args) { return m_pCtrl->Invoke(int(id), args); }

bool CKTDemandCtrl::AddField(const QString& caption, const QString& name, std::int16_t kind, std::int32_t reserved)
{
    return InvokeHelper(KTDemandDispId::AddField, {caption, name, kind, reserved}).toBool();
}
bool CKTDemandCtrl::AddListValue(std::int16_t list, const QString& text, std::int32_t value)
{
    return InvokeHelper(KTDemandDispId::AddListValue, {list, text, value}).toBool();
}
std::int32_t CKTDemandCtrl::AddItem(std::int16_t flag) { return InvokeHelper(KTDemandDispId::AddItem, {flag}).toInt(); }
void CKTDemandCtrl::DeleteItem(std::int32_t index, std::int16_t flag) { InvokeHelper(KTDemandDispId::DeleteItem, {index, flag}); }
std::int32_t CKTDemandCtrl::GetCurSel() { return InvokeHelper(KTDemandDispId::GetCurSel, {}).toInt(); }
void CKTDemandCtrl::SetCurSel(std::int32_t index) { InvokeHelper(KTDemandDispId::SetCurSel, {index}); }
std::int16_t CKTDemandCtrl::DecreaseLevel(std::int32_t index)
{
    // Invoke returns 1 for a changed level and 0 otherwise; a failed call also reads as 0.
    return std::int16_t(InvokeHelper(KTDemandDispId::DecreaseLevel, {index}).toInt());
}
std::int16_t CKTDemandCtrl::IncreaseLevel(std::int32_t index)
{
    return std::int16_t(InvokeHelper(KTDemandDispId::IncreaseLevel, {index}).toInt());
}
QString CKTDemandCtrl::GetCondition() { return InvokeHelper(KTDemandDispId::GetCondition, {}).toString(); }
std::int32_t CKTDemandCtrl::AddTreeNode(std::int16_t list, const QString& text, std::int32_t value, std::int32_t parent)
{
    return InvokeHelper(KTDemandDispId::AddTreeNode, {list, text, value, parent}).toInt();
}
std::int32_t CKTDemandCtrl::AddTreeValue(std::int16_t list, const QString& text, std::int32_t value, std::int32_t parent)
{
    return InvokeHelper(KTDemandDispId::AddTreeValue, {list, text, value, parent}).toInt();
}
bool CKTDemandCtrl::SaveFile(const QString& path, const QString& ident, std::int32_t version, const QString& extra)
{
    return InvokeHelper(KTDemandDispId::SaveFile, {path, ident, version, extra}).toBool();
}
bool CKTDemandCtrl::LoadFile(const QString& path, const QString& ident, std::int32_t version)
{
    return InvokeHelper(KTDemandDispId::LoadFile, {path, ident, version}).toBool();
}
QString CKTDemandCtrl::GetErrorText() { return InvokeHelper(KTDemandDispId::GetErrorText, {}).toString(); }
std::int32_t CKTDemandCtrl::GetItemCount() { return InvokeHelper(KTDemandDispId::GetItemCount, {}).toInt(); }
void CKTDemandCtrl::Clear(std::int16_t flag) { InvokeHelper(KTDemandDispId::Clear, {flag}); }
bool CKTDemandCtrl::CheckCondition() { return InvokeHelper(KTDemandDispId::CheckCondition, {}).toBool(); }
std::int32_t CKTDemandCtrl::InsertItem(std::int32_t index, std::int16_t flag)
{
    return InvokeHelper(KTDemandDispId::InsertItem, {index, flag}).toInt();
}
