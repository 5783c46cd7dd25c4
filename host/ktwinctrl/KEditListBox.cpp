#include "KEditListBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {
constexpr int kDataRole = Qt::UserRole;
constexpr int kReadOnlyRole = Qt::UserRole + 1;
constexpr int kTextPadX = 6;
constexpr int kRowPadY = 4;

QColor Mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Paints the entries: banded rows, the selection, and read-only entries on a tinted ground
// in italics so that they read as headings rather than names one can change.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), option.fontMetrics.height() + 2 * kRowPadY};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QPalette& pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const bool active = option.state & QStyle::State_Active;
        const bool readOnly = index.data(kReadOnlyRole).toBool();
        const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;

        QColor ground = (index.row() % 2) ? pal.color(QPalette::AlternateBase) : pal.color(QPalette::Base);
        if (readOnly)
            ground = Mix(pal.color(QPalette::Base), pal.color(QPalette::Button), 0.6);
        QColor ink = pal.color(QPalette::Text);
        if (readOnly)
            ink = Mix(pal.color(QPalette::Text), pal.color(QPalette::Base), 0.35);
        if (selected) {
            ground = pal.color(group, QPalette::Highlight);
            if (!active)  // a list without focus keeps its choice visible but quiet
                ground = Mix(ground, pal.color(QPalette::Base), 0.45);
            ink = active ? pal.color(group, QPalette::HighlightedText) : pal.color(QPalette::Text);
        }

        p->save();
        p->fillRect(option.rect, ground);
        QFont font = option.font;
        font.setItalic(readOnly);
        p->setFont(font);
        p->setPen(ink);
        const QRect textRect = option.rect.adjusted(kTextPadX, 0, -kTextPadX, 0);
        const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if ((option.state & QStyle::State_HasFocus) && active && !selected) {
            p->setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

    // A name cut at the list's width shows whole when the mouse rests on it; others show nothing.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QFont font = option.font;
        font.setItalic(index.data(kReadOnlyRole).toBool());
        const QString text = index.data(Qt::DisplayRole).toString();
        const int room = option.rect.width() - 2 * kTextPadX;
        if (!text.isEmpty() && QFontMetrics(font).horizontalAdvance(text) > room) {
            QToolTip::showText(event->globalPos(), text, view, option.rect);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
};

// Our own calls move the selection too; only the user's changes are reported.
class Quiet {
public:
    explicit Quiet(int& depth) : m_depth(depth) { ++m_depth; }
    ~Quiet() { --m_depth; }

private:
    int& m_depth;
};
}  // namespace

KEditListBox::KEditListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // the list runs its own editor
    setUniformItemSizes(true);
    setItemDelegate(new EntryDelegate(this));

    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_quiet == 0)
            emit SelChange();
    });
    // Entries going away under an open editor would leave it naming the wrong entry.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (m_editItem >= first && m_editItem <= last)
                    CancelEdit();
            });
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { CancelEdit(); });
}

KEditListBox::~KEditListBox()
{
    // Our children (the model, the editor) go after this body; nothing they send on the way
    // may reach the owner or the editor any more.
    m_callback = nullptr;
    m_editItem = -1;
    disconnect(model(), nullptr, this, nullptr);
    if (m_editor)
        m_editor->removeEventFilter(this);
}

void KEditListBox::SetInterface(IKEditListBox* callback) { m_callback = callback; }

void KEditListBox::ResetContent()
{
    Quiet quiet(m_quiet);
    CancelEdit();
    clear();
}

int KEditListBox::AddString(const QString& text)
{
    Quiet quiet(m_quiet);
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setData(kDataRole, QVariant::fromValue<qint64>(0));
    item->setData(kReadOnlyRole, false);
    addItem(item);
    return count() - 1;
}

int KEditListBox::GetCount() const { return count(); }

int KEditListBox::SetItemData(int row, std::intptr_t data)
{
    if (!Valid(row))
        return -1;
    item(row)->setData(kDataRole, QVariant::fromValue<qint64>(data));
    return 0;
}

std::intptr_t KEditListBox::GetItemData(int row) const
{
    if (!Valid(row))
        return -1;
    return static_cast<std::intptr_t>(item(row)->data(kDataRole).toLongLong());
}

int KEditListBox::SetItemReadOnly(int row, int readOnly)
{
    if (!Valid(row))
        return -1;
    item(row)->setData(kReadOnlyRole, readOnly != 0);
    if (readOnly && row == m_editItem)
        CancelEdit();
    return 0;
}

bool KEditListBox::IsItemReadOnly(int row) const
{
    return Valid(row) && item(row)->data(kReadOnlyRole).toBool();
}

int KEditListBox::GetText(int row, QString& text) const
{
    if (!Valid(row))
        return -1;
    text = item(row)->text();
    return static_cast<int>(text.size());
}

int KEditListBox::SetItemText(int row, const QString& text)
{
    if (!Valid(row))
        return -1;
    item(row)->setText(text);
    return 0;
}

int KEditListBox::GetCurSel() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int KEditListBox::SetCurSel(int row)
{
    Quiet quiet(m_quiet);
    if (!Valid(row)) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return -1;
    }
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(row));
    return row;
}

void KEditListBox::SetRedraw(bool redraw)
{
    setUpdatesEnabled(redraw);
    if (redraw)
        viewport()->update();
}

bool KEditListBox::EditItem(int row)
{
    if (IsEditing())
        EndEdit(true);
    if (!Valid(row) || IsItemReadOnly(row))
        return false;

    if (!m_editor) {
        m_editor = new QLineEdit(viewport());
        m_editor->installEventFilter(this);
        m_editor->hide();
    }
    m_editItem = row;
    scrollToItem(item(row));
    m_editor->setFont(font());
    m_editor->setText(item(row)->text());
    m_editor->selectAll();
    PlaceEditor();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void KEditListBox::CancelEdit() { EndEdit(false); }

void KEditListBox::EndEdit(bool commit)
{
    if (m_editItem < 0 || m_ending)
        return;
    m_ending = true;
    const int row = m_editItem;
    const QString text = m_editor->text();
    m_editItem = -1;
    // Hand the focus back before hiding, or it would wander to the next widget of the window.
    if (m_editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_editor->hide();
    m_ending = false;

    // The editor is closed before the owner hears of it: the owner may ask the user something
    // or refill the list, and a second end of the same edit must not follow.
    if (commit && m_callback)
        m_callback->On_EditListBox_EndItemEdit(this, row, text);
}

void KEditListBox::PlaceEditor()
{
    if (!m_editor || m_editItem < 0)
        return;
    const QRect r = visualItemRect(item(m_editItem));
    const int h = std::max(r.height(), m_editor->sizeHint().height());
    m_editor->setGeometry(r.x(), r.y() + (r.height() - h) / 2, r.width(), h);
}

void KEditListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        const int row = GetCurSel() >= 0 ? GetCurSel() : currentRow();
        if (Valid(row) && !IsItemReadOnly(row))
            EditItem(row);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void KEditListBox::mousePressEvent(QMouseEvent* event)
{
    // A list box keeps its choice when a click falls below the last entry; the item views'
    // default would clear it, and the owner would lose its person.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void KEditListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && !IsItemReadOnly(index.row()))
        EditItem(index.row());
}

void KEditListBox::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    PlaceEditor();
}

void KEditListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    PlaceEditor();
}

bool KEditListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor || m_editItem < 0)
        return QListWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Enter and Escape belong to the editor, not to the dialog's default button or shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EndEdit(true);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            EndEdit(false);
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // The editor's own context menu and a trip to another window leave the edit open.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            EndEdit(true);
        break;
    }
    default:
        break;
    }
    return QListWidget::eventFilter(watched, event);
}
