/*
 * Edits the lines of a query condition, keeps them in scheme files and runs them. Create builds
 * the controls, then OnInitDialog declares the fields and loads the scheme list; SetHost belongs
 * before it, since both need the database connection. Buttons and menu choices pass through
 * OnCommand, and RefreshScheme hands a checked condition to m_demand. m_records owns the
 * SchemeItem objects while the list rows hold their addresses, so a row has to go before its
 * record does. m_pCurrent points to the record whose file SaveScheme writes, and is null when the
 * lines belong to no listed scheme.
 */
#include "SchemeDlg_Dem.h"

#include "ConditionControl.h"
#include "DbError.h"
#include "DemandModule.h"
#include "FileDialogs.h"
#include "KTDemandCtrl.h"
#include "ModuleDlg.h"
#include "QXButton.h"
#include "SchemeAttrDlg_Dem.h"
#include "SchemeFields.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

using namespace dem;

namespace {

// LoadFile and both SaveFile calls get the same ident and version, so a change here affects
// reading existing files as well as writing new ones.
const QString kIdent = QStringLiteral("KestrinDemandData");
constexpr int kVersion = 1;
// Under this role a list row keeps the address of its SchemeItem as a quintptr; m_records owns the
// object.
constexpr int kRecordRole = Qt::UserRole + 7;
// How a condition line is added: the condition menu, by the right button or the menu key.
constexpr char kAddLineHint[] = "右键单击或按菜单键添加条件";
const QString kFilter = QStringLiteral("查询文件(*.dem)|*.dem|所有文件(*.*)|*.*|");

// "查询文件(*.dem)|*.dem|..." as the file dialog's filter list.
QString QtFilter(const QString& filter)
{
    // The parts alternate between description and pattern, and the descriptions at even positions
    // are kept because they already contain the pattern in brackets. kFilter splits into four
    // parts, of which 0 and 2 remain, joined by ";;".
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(QStringLiteral(";;"));
}

// The common file dialog: open mode takes existing files only; save mode asks before overwriting.
// Empty on Cancel. A name without extension gets ".dem".
QString AskSchemeFile(bool open)
{
    // The path comes from the responder if it answers, otherwise from a file dialog if windows can
    // be shown. With neither it stays empty, which callers treat like Cancel.
    UserQuestion q;
    q.kind = open ? QStringLiteral("openfile") : QStringLiteral("savefile");
    q.fields = {{QStringLiteral("filter"), kFilter}, {QStringLiteral("defaultExt"), QStringLiteral("dem")}};
    if (!open)
        q.fields.insert(QStringLiteral("options"),
                        QStringList{QStringLiteral("OFN_OVERWRITEPROMPT"), QStringLiteral("OFN_CREATEPROMPT"),
                                    QStringLiteral("OFN_HIDEREADONLY")});
    QString path;
    UserAnswer a;
    if (AskResponder(q, a)) {
        if (a.result != IDOK)
            return QString();
        path = a.fields.value(QStringLiteral("path")).toString();
    } else if (CanShowWindows()) {
        QFileDialog dlg(nullptr);
        dlg.setNameFilter(QString());
        dlg.setNameFilters(QtFilter(kFilter).split(QStringLiteral(";;")));
        dlg.setDefaultSuffix(QStringLiteral("dem"));
        dlg.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dlg.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        UseProgramFileDialog(dlg);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        path = dlg.selectedFiles().front();
    }
    if (path.isEmpty())
        return QString();
    // Applies to a responder's path too, which no dialog has completed: "plan" becomes "plan.dem",
    // "plan.txt" stays, and so does "plan." with its closing dot.
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(QLatin1Char('.')))
        path += QStringLiteral(".dem");
    // Checked after the extension was added, so that the test and the message concern the file
    // that would really be opened.
    if (open && !QFileInfo(path).isFile()) {
        PVMessageBox(nullptr, QStringLiteral("文件“%1”不存在。").arg(path), MsgIcon::Warning);
        return QString();
    }
    return path;
}

// The file title as the dialog reports it: the name without its extension.
QString FileTitle(const QString& path) { return QFileInfo(path).completeBaseName(); }

// Draws a row from the SchemeItem behind it instead of the row's own text. Renaming a scheme or
// exchanging two records therefore needs no change to the row texts, just a repaint.
class SchemeListDelegate : public QStyledItemDelegate {
public:
    SchemeListDelegate(CSchemeDlg_Dem& pane, QListWidget& list) : QStyledItemDelegate(&list), m_pane(pane), m_list(list) {}

    void paint(QPainter* dc, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* item = reinterpret_cast<const SchemeItem*>(index.data(kRecordRole).value<quintptr>());
        if (!item)
            return;
        dc->save();
        const bool selected = option.state & QStyle::State_Selected;
        dc->fillRect(option.rect, selected ? QColor(180, 170, 210) : m_list.palette().brush(QPalette::Base));
        QFont font = m_pane.font();
        // Compares addresses, not paths: if one file is listed twice, just the entry that is
        // current appears bold and dark red.
        const bool current = item == m_pane.CurrentScheme();
        if (current)
            font.setWeight(QFont::Bold);
        dc->setFont(font);
        dc->setPen(current ? QColor(128, 0, 0) : QColor(68, 68, 68));
        dc->setBackgroundMode(Qt::TransparentMode);
        const QRect text = option.rect.adjusted(2, 0, 0, 0);
        // Works on a copy, so line breaks in a caption become spaces on screen while the stored
        // caption keeps them.
        QString caption = item->sCaption;
        caption.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        dc->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        dc->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), QFontMetrics(m_pane.font()).height() + 4);
    }

private:
    CSchemeDlg_Dem& m_pane;
    QListWidget& m_list;
};

}  // namespace

CSchemeDlg_Dem::CSchemeDlg_Dem(const QString& hostDir, QWidget* parent) : QWidget(parent), m_strHostDir(hostDir) {}

CSchemeDlg_Dem::~CSchemeDlg_Dem() { DestroyWindow(); }

void CSchemeDlg_Dem::SetHost(ConnectionPtr* ppConnection, RecordsetPtr* ppRecordset,
                             std::function<void(const QString&)> demand)
{
    m_ppConnection = ppConnection;
    m_ppRecordset = ppRecordset;
    m_demand = std::move(demand);
}

QWidget* CSchemeDlg_Dem::GetDlgItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

// Returns false without a template or when the pane already exists.
bool CSchemeDlg_Dem::Create(QWidget* parent)
{
    const DlgTemplateRes* tmpl = DemandResources().Dialog(IDD_SCHEME);
    if (!tmpl || m_created)
        return false;
    setParent(parent);
    hide();
    setFont(QFont(tmpl->fontFamily, tmpl->pointSize));
    setGeometry(DialogUnitsToPixels(tmpl->rect, font()));
    m_items = BuildDialogItems(this, *tmpl, [this](int id) { OnCommand(id); });
    for (const DlgItemRes& item : tmpl->items) {
        // The loop creates the custom items itself and adds them to m_items next to those from
        // BuildDialogItems, so GetDlgItem finds both sorts. A custom item with an id not handled
        // here is skipped.
        if (item.kind != DlgItemKind::Custom)
            continue;
        QWidget* w = nullptr;
        if (item.id == IDC_DEMAND_CTRL) {
            w = m_pCtrl = new CKTDemandCtrl(this);
        } else if (item.id == IDC_SCHEME_SAVE || item.id == IDC_SCHEME_REFRESH) {
            auto* b = new CQXButton(item.text, this);
            const int id = item.id;
            connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
            (id == IDC_SCHEME_SAVE ? m_pSave : m_pRefresh) = b;
            w = b;
        } else if (item.id == IDC_SCHEME_LIST) {
            m_pList = new QListWidget(this);
            m_pList->setItemDelegate(new SchemeListDelegate(*this, *m_pList));
            m_pList->setUniformItemSizes(true);
            m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
            m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
            connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { SelectScheme(); });
            w = m_pList;
        }
        if (!w)
            continue;
        w->setObjectName(QString::number(item.id));
        w->setGeometry(DialogUnitsToPixels(item.rect, font()));
        w->setVisible(item.style & DS_VISIBLE);
        m_items[item.id] = w;
    }
    if (auto* line = qobject_cast<QLabel*>(GetDlgItem(IDC_SCHEME_LINE))) {
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);  // the grey separator
        m_pLine = line;
    }
    // Both the views and their viewports are watched, because in Qt's scroll areas keys arrive at
    // the view and mouse events at the viewport. eventFilter relies on this difference.
    m_pCtrl->Control()->View()->installEventFilter(this);
    m_pCtrl->Control()->View()->viewport()->installEventFilter(this);
    m_pList->installEventFilter(this);
    m_pList->viewport()->installEventFilter(this);
    m_created = true;
    return OnInitDialog();
}

bool CSchemeDlg_Dem::OnInitDialog()
{
    const ModuleResources& res = DemandResources();
    m_pSave->CreateBmp();
    m_pRefresh->CreateBmp();
    m_pCtrl->Control()->SetPlaceholderText(QString::fromUtf8(kAddLineHint));
    try {
        // Without a database the pane offers no fields and keeps no list.
        if (m_ppConnection && *m_ppConnection) {
            Connection& conn = **m_ppConnection;
            ReadDatabaseID(conn);
            DeclareFields(conn);
        }
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    m_menuBitmap = res.Bitmap(IDB_MENU_ICONS);
    m_conditionMenu.SetIcons(&m_menuBitmap, 24);
    m_schemeMenu.SetIcons(&m_menuBitmap, 24);
    m_conditionMenu.SetInitMenuPopup([this](QMenu*) { OnInitConditionMenu(); });
    m_schemeMenu.SetInitMenuPopup([this](QMenu*) { OnInitSchemeMenu(); });
    // Comes after ReadDatabaseID because the list file's path is built from m_strDatabaseID.
    LoadSchemeList();
    return true;
}

// A missing ID row is raised as a DbError, so OnInitDialog handles it in the same place as a
// failed query.
void CSchemeDlg_Dem::ReadDatabaseID(Connection& conn)
{
    Statement st(conn, "SELECT * FROM System WHERE sKey='ID'");
    if (!st.Step())
        throw DbError(1, QStringLiteral("数据库中没有标识（System 表的 ID 行）。"));
    m_strDatabaseID = st.GetText("sValue");
}

void CSchemeDlg_Dem::DeclareFields(Connection& conn)
{
    const ModuleResources& res = DemandResources();
    scheme::DeclareSchemeFields(conn, *m_pCtrl, [&res](int id) { return res.String(id); });
}

void CSchemeDlg_Dem::RefreshFieldLists()
{
    if (!m_created || !m_ppConnection || !*m_ppConnection)
        return;
    Connection& conn = **m_ppConnection;
    // The DbError is caught inside the callback, so it does not unwind through RedeclareFields.
    m_pCtrl->Control()->RedeclareFields([&] {
        try {
            DeclareFields(conn);
        } catch (const DbError& e) {
            ReportErrorAndExit(e);
        }
    });
}

void CSchemeDlg_Dem::DestroyWindow()
{
    if (!m_created)
        return;
    // Reset first, so the destructor's call after an explicit one does nothing. The rows are
    // cleared before m_records because they hold addresses of its objects, which the delegate
    // reads while painting.
    m_created = false;
    m_pCurrent = nullptr;
    if (m_pList)
        m_pList->clear();
    m_records.clear();
    m_ppConnection = nullptr;
    m_ppRecordset = nullptr;
    m_conditionMenu.DestroyMenu();
    m_schemeMenu.DestroyMenu();
    // The menus were given the address of m_menuBitmap, so they let go of it before the bitmap is
    // replaced.
    m_conditionMenu.SetIcons(nullptr, 24);
    m_schemeMenu.SetIcons(nullptr, 24);
    m_menuBitmap = QPixmap();
}

// ---- Commands ------------------------------------------------------------------------------

bool CSchemeDlg_Dem::OnCommand(int id)
{
    // Shared by the buttons, both popup menus and the list's Enter key; the result tells whether
    // the id was known.
    switch (id) {
    case IDC_SCHEME_SAVE:
    case ID_SCHEME_SAVE: SaveScheme(); return true;
    case ID_SCHEME_SAVEAS: SaveSchemeAs(); return true;
    case IDC_SCHEME_REFRESH: RefreshScheme(); return true;
    case ID_COND_ADD: OnAddLine(); return true;
    case ID_COND_INSERT: OnInsertLine(); return true;
    case ID_COND_DELETE: OnDeleteLine(); return true;
    case ID_COND_LEFT: OnLeftLine(); return true;
    case ID_COND_RIGHT: OnRightLine(); return true;
    case ID_COND_CLEAR: OnClearLines(); return true;
    case ID_SCHEME_SELECT: SelectScheme(); return true;
    case ID_SCHEME_NEW: OnNewScheme(); return true;
    case ID_SCHEME_READ: OnReadScheme(); return true;
    case ID_SCHEME_REMOVE: OnRemoveScheme(); return true;
    case ID_SCHEME_UP: OnMoveUp(); return true;
    case ID_SCHEME_DOWN: OnMoveDown(); return true;
    case ID_SCHEME_ATTR: OnSchemeAttr(); return true;
    case 1:
    case 2: return true;  // the template's hidden OK and Cancel: Enter and Esc never close the pane
    default: return false;
    }
}

void CSchemeDlg_Dem::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();  // OnCancel: nothing
        return;
    }
    QWidget::keyPressEvent(event);
}

// Selecting the index that AddItem returns makes the new line the target of the next insert,
// delete or level command.
void CSchemeDlg_Dem::OnAddLine() { m_pCtrl->SetCurSel(m_pCtrl->AddItem(1)); }

void CSchemeDlg_Dem::OnInsertLine()
{
    const std::int32_t s = m_pCtrl->GetCurSel();
    // Without a selection there is no position to insert at, so the line is added as OnAddLine
    // does, but without being selected.
    if (s == -1)
        m_pCtrl->AddItem(1);
    else
        m_pCtrl->InsertItem(s, 1);
}

void CSchemeDlg_Dem::OnDeleteLine()
{
    const std::int32_t s = m_pCtrl->GetCurSel();
    if (s >= 0)
        m_pCtrl->DeleteItem(s, 1);
}

void CSchemeDlg_Dem::OnLeftLine()
{
    const std::int32_t s = m_pCtrl->GetCurSel();
    if (s >= 0)
        m_pCtrl->DecreaseLevel(s);
}

void CSchemeDlg_Dem::OnRightLine()
{
    const std::int32_t s = m_pCtrl->GetCurSel();
    if (s >= 0)
        m_pCtrl->IncreaseLevel(s);
}

// The second button, No, is the default, and any answer but Yes leaves the lines alone. Unlike
// OnNewScheme this keeps m_pCurrent, so the next save still goes to the current scheme's file.
void CSchemeDlg_Dem::OnClearLines()
{
    if (PVMessageBox(this, DemandResources().String(IDS_CLEAR_ASK), MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second) == IDYES)
        m_pCtrl->Clear(1);
}

void CSchemeDlg_Dem::RefreshScheme()
{
    // Nothing to run: say how a line comes, rather than leave the click unanswered.
    if (m_pCtrl->GetItemCount() == 0) {
        PVMessageBox(this, QStringLiteral("还没有查询条件：%1。").arg(QString::fromUtf8(kAddLineHint)),
                     MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // The condition is fetched once the check has passed; otherwise the control's error text is
    // shown and m_demand is not called.
    if (m_pCtrl->CheckCondition()) {
        if (m_demand)
            m_demand(m_pCtrl->GetCondition());
        return;
    }
    PVMessageBox(this, m_pCtrl->GetErrorText(), MsgIcon::Stop, MsgButtons::Ok);
}

// ---- Menus and the message filter ----------------------------------------------------------

void CSchemeDlg_Dem::ShowConditionMenu(const QPoint& globalPos)
{
    const MenuRes* res = DemandResources().Menu(IDR_MENU_CONDITION);
    if (!res || res->items.empty())
        return;
    // The menu is loaded anew each time and destroyed after use. OnInitConditionMenu sets which
    // entries are enabled when it pops up.
    m_conditionMenu.LoadMenu(ResourceMenuEntries(res->items.front().popup));
    const QColor black(0, 0, 0);
    m_conditionMenu.SetItemIcon(ID_COND_ADD, 0, black);
    m_conditionMenu.SetItemIcon(ID_COND_DELETE, 1, black);
    m_conditionMenu.SetItemIcon(ID_COND_CLEAR, 2, QColor(255, 0, 0));
    m_conditionMenu.SetItemIcon(ID_COND_LEFT, 3, black);
    m_conditionMenu.SetItemIcon(ID_COND_RIGHT, 4, black);
    m_conditionMenu.SetItemIcon(ID_COND_INSERT, 7, black);
    m_conditionMenu.SetItemIcon(ID_SCHEME_SAVE, 8, black);
    const int id = m_conditionMenu.TrackPopupMenu(globalPos, this);
    m_conditionMenu.DestroyMenu();
    // An id of 0 means nothing was chosen. The command runs after DestroyMenu, so a message box or
    // dialog it opens does not appear while the menu is still loaded.
    if (id != 0)
        OnCommand(id);
}

void CSchemeDlg_Dem::ShowSchemeMenu(const QPoint& globalPos)
{
    const MenuRes* res = DemandResources().Menu(IDR_MENU_SCHEME);
    if (!res || res->items.empty())
        return;
    m_schemeMenu.LoadMenu(ResourceMenuEntries(res->items.front().popup));
    const int id = m_schemeMenu.TrackPopupMenu(globalPos, this);
    m_schemeMenu.DestroyMenu();
    if (id != 0)
        OnCommand(id);
}

void CSchemeDlg_Dem::OnInitConditionMenu()
{
    const bool noSel = m_pCtrl->GetCurSel() < 0;
    for (int id : {ID_COND_DELETE, ID_COND_LEFT, ID_COND_RIGHT, ID_COND_INSERT})
        m_conditionMenu.EnableMenuItem(id, !noSel);
    const bool empty = m_pCtrl->GetItemCount() == 0;
    for (int id : {ID_COND_CLEAR, IDC_SCHEME_REFRESH})
        m_conditionMenu.EnableMenuItem(id, !empty);
}

void CSchemeDlg_Dem::OnInitSchemeMenu()
{
    const int sel = SelectedIndex();
    const bool none = sel < 0;
    for (int id : {ID_SCHEME_SELECT, ID_SCHEME_REMOVE, ID_SCHEME_UP, ID_SCHEME_DOWN, ID_SCHEME_ATTR})
        m_schemeMenu.EnableMenuItem(id, !none);
    // With three entries, row 0 cannot move up and row 2 cannot move down; a single entry can do
    // neither. These lines have to follow the loop above, which enables both commands for any
    // selection.
    if (sel == 0)
        m_schemeMenu.EnableMenuItem(ID_SCHEME_UP, false);
    if (!none && sel == m_pList->count() - 1)
        m_schemeMenu.EnableMenuItem(ID_SCHEME_DOWN, false);
    // Starting a new scheme is offered while there is a current one to leave.
    m_schemeMenu.EnableMenuItem(ID_SCHEME_NEW, m_pCurrent != nullptr);
}

namespace {

// The middle of the part of an item that shows in the viewport, on the screen; null when none shows.
QPoint VisibleCentre(const QWidget* viewport, const QRect& item)
{
    const QRect shown = item & viewport->rect();
    return shown.isEmpty() ? QPoint() : viewport->mapToGlobal(shown.center());
}

}  // namespace

QPoint CSchemeDlg_Dem::ConditionMenuPoint() const
{
    QTableView* view = m_pCtrl->Control()->View();
    // Prefers the current cell, then the first column of the selected line, and falls back to the
    // control's top left corner when neither is in view.
    QModelIndex at = view->currentIndex();
    if (!at.isValid() && m_pCtrl->GetCurSel() >= 0)
        at = view->model()->index(m_pCtrl->GetCurSel(), 0);
    const QPoint p = at.isValid() ? VisibleCentre(view->viewport(), view->visualRect(at)) : QPoint();
    return p.isNull() ? m_pCtrl->mapToGlobal(QPoint(0, 0)) : p;
}

QPoint CSchemeDlg_Dem::SchemeMenuPoint() const
{
    QListWidgetItem* at = m_pList->currentItem();
    const QPoint p = at ? VisibleCentre(m_pList->viewport(), m_pList->visualItemRect(at)) : QPoint();
    return p.isNull() ? m_pList->mapToGlobal(QPoint(0, 0)) : p;
}

bool CSchemeDlg_Dem::eventFilter(QObject* watched, QEvent* event)
{
    // Events can arrive while Create is still building the controls, so the pointers are tested
    // before use.
    QTableView* view = m_pCtrl ? m_pCtrl->Control()->View() : nullptr;
    const bool onCondition = view && (watched == view || watched == view->viewport());
    const bool onList = m_pList && (watched == m_pList || watched == m_pList->viewport());
    if (event->type() == QEvent::ContextMenu) {
        // The menu key; the mouse route is the right-button release below. A cell editor with a
        // menu of its own (a text's copy and paste) keeps it; the others pass the key up to here.
        auto* ce = static_cast<QContextMenuEvent*>(event);
        // A context menu event caused by the mouse falls through, so a right click opens the menu
        // once, on the button's release.
        if (ce->reason() == QContextMenuEvent::Keyboard && (onCondition || onList)) {
            ce->accept();
            if (onCondition)
                ShowConditionMenu(ConditionMenuPoint());
            else
                ShowSchemeMenu(SchemeMenuPoint());
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && (onCondition || onList)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_F10 && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            // Shift+F10 is the menu key on desktops whose windowing sends no menu event for it:
            // the focused widget gets the one the menu key would give it.
            QWidget* fw = QApplication::focusWidget();
            if (!fw)
                fw = static_cast<QWidget*>(watched);
            const QPoint pos = fw->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, pos, fw->mapToGlobal(pos), ke->modifiers());
            QApplication::sendEvent(fw, &menu);
            return true;
        }
    }
    // Releases count on the viewports alone. The event is not consumed, so the view still does its
    // own handling after the menu has closed.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            if (view && watched == view->viewport())
                ShowConditionMenu(me->globalPosition().toPoint());
            else if (m_pList && watched == m_pList->viewport())
                ShowSchemeMenu(me->globalPosition().toPoint());
        }
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Only the table and the list themselves: inside an open cell editor Delete edits the text.
        if (view && watched == view) {
            OnDeleteLine();
            return true;
        }
        if (m_pList && watched == m_pList) {
            OnRemoveScheme();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && m_pList && watched == m_pList) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out; with
        // Ctrl, Shift or Alt the key is left to the list.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Enter on an entry selects the scheme as a double click does; the focused entry
            // counts even when the focus arrived without selecting it.
            if (QListWidgetItem* at = m_pList->currentItem(); at && !at->isSelected())
                m_pList->setCurrentItem(at, QItemSelectionModel::ClearAndSelect);
            OnCommand(ID_SCHEME_SELECT);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Layout --------------------------------------------------------------------------------

void CSchemeDlg_Dem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_pCtrl)
        return;
    const int cx = width(), cy = height();
    const QRect c = m_pCtrl->geometry();
    // The height is chosen so that the lower edge stays where it was: with bottom() at 205 it is
    // 200, which covers 6 to 205.
    m_pCtrl->setGeometry(6, 6, cx - 6, c.bottom() + 1 - 6);
    QRect r = m_pRefresh->geometry();
    r.moveRight(cx - 1);
    m_pRefresh->setGeometry(r);
    // In a narrow pane the buttons give way instead of overlapping. At cx = 100 with both 60 wide,
    // refresh spans 40 to 99 and stays, while save would span 6 to 65 and is hidden.
    m_pRefresh->setVisible(r.left() > 0);
    QRect s = m_pSave->geometry();
    s.moveLeft(6);
    m_pSave->setGeometry(s);
    m_pSave->setVisible(s.right() < r.left());
    if (m_pLine) {
        const QRect l = m_pLine->geometry();
        m_pLine->setGeometry(8, l.top(), cx - 10, l.height());
    }
    const QRect lr = m_pList->geometry();
    m_pList->setGeometry(6, lr.top(), cx - 6, cy - 6 - lr.top());
}

// ---- The scheme list -----------------------------------------------------------------------

QString CSchemeDlg_Dem::SchemeListPath() const { return SchemeListFilePath(m_strHostDir, m_strDatabaseID); }

// An index outside the list gives null, since QListWidget::item returns null for it.
SchemeItem* CSchemeDlg_Dem::Record(int index) const
{
    QListWidgetItem* it = m_pList->item(index);
    return it ? reinterpret_cast<SchemeItem*>(it->data(kRecordRole).value<quintptr>()) : nullptr;
}

const SchemeItem* CSchemeDlg_Dem::ItemAt(int index) const { return Record(index); }

// Changes which record a row stands for and leaves the row's own text as it is; the index must
// name an existing row.
void CSchemeDlg_Dem::SetRecord(int index, SchemeItem* item)
{
    m_pList->item(index)->setData(kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
}

int CSchemeDlg_Dem::CurrentSchemeIndex() const
{
    // The loop does not start when m_pCurrent is null, so no scheme being current also gives -1.
    for (int i = 0; m_pCurrent && i < m_pList->count(); ++i)
        if (Record(i) == m_pCurrent)
            return i;
    return -1;
}

// Marks a scheme as current without loading its file. Index and path both have to match, so an
// index remembered from a list that has since changed is refused.
bool CSchemeDlg_Dem::SetCurrentScheme(int index, const QString& path)
{
    SchemeItem* item = index >= 0 ? Record(index) : nullptr;
    if (!item || item->sPath != path)
        return false;
    m_pCurrent = item;
    m_pList->viewport()->update();
    return true;
}

int CSchemeDlg_Dem::SelectedIndex() const
{
    const QList<QListWidgetItem*> sel = m_pList->selectedItems();
    return sel.isEmpty() ? -1 : m_pList->row(sel.front());
}

void CSchemeDlg_Dem::AddSchemeEntry(const QString& path, const QString& caption)
{
    // Held by unique_ptr, a record keeps its address when m_records grows, which the rows and
    // m_pCurrent depend on.
    m_records.push_back(std::make_unique<SchemeItem>(SchemeItem{path, caption}));
    auto* it = new QListWidgetItem(caption, m_pList);
    it->setData(kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(m_records.back().get())));
}

void CSchemeDlg_Dem::LoadSchemeList()
{
    for (const SchemeItem& item : ReadSchemeList(SchemeListPath(), DemandResources().String(IDS_DATA_LOST)))
        AddSchemeEntry(item.sPath, item.sCaption);
}

void CSchemeDlg_Dem::WriteSchemeList()
{
    // The order is taken from the rows, not from m_records, because moving an entry exchanges
    // addresses between rows and leaves m_records untouched.
    std::vector<const SchemeItem*> items;
    for (int i = 0; i < m_pList->count(); ++i)
        items.push_back(Record(i));
    QString error;
    if (!::WriteSchemeList(SchemeListPath(), items, &error))
        PVMessageBox(this, error, MsgIcon::Warning);
}

// Clears the lines before loading, so whatever was on screen is gone even when the file cannot be
// read.
void CSchemeDlg_Dem::SelectScheme()
{
    const int sel = SelectedIndex();
    if (sel < 0)
        return;
    SchemeItem* item = Record(sel);
    m_pCtrl->Clear(0);
    if (m_pCtrl->LoadFile(item->sPath, kIdent, kVersion)) {
        m_pCurrent = item;
    } else {
        // The lines now on screen are not the current scheme's: saving must not write them over its file.
        m_pCurrent = nullptr;
        m_pCtrl->update();
        PVMessageBox(this, DemandResources().String(IDS_SELECT_ERROR) + QStringLiteral("\r\n\r\n") + m_pCtrl->GetErrorText(),
                     MsgIcon::Stop);
    }
    m_pList->viewport()->update();
}

void CSchemeDlg_Dem::OnNewScheme()
{
    // With no current scheme the next save asks for a file, so the emptied lines do not replace
    // the scheme that was open before.
    m_pCurrent = nullptr;
    m_pCtrl->Clear(1);
    m_pList->viewport()->update();
}

void CSchemeDlg_Dem::OnReadScheme()
{
    const QString path = AskSchemeFile(true);
    if (path.isEmpty())
        return;
    // The file is listed but not loaded; its lines reach the control when the entry is selected.
    AddSchemeEntry(path, FileTitle(path));
    WriteSchemeList();
}

void CSchemeDlg_Dem::OnRemoveScheme()
{
    const int sel = SelectedIndex();
    if (sel < 0)
        return;
    if (PVMessageBox(this, DemandResources().String(IDS_REMOVE_ASK), MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second) != IDYES)
        return;
    SchemeItem* item = Record(sel);
    // Removing the current scheme also empties the control; any other entry leaves the lines on
    // screen alone. The scheme's file is not deleted.
    if (item == m_pCurrent) {
        m_pCurrent = nullptr;
        m_pCtrl->Clear(1);
    }
    // The row goes before the record it points to. The erase then uses item as an address to
    // compare with, and nothing reads through it afterwards.
    delete m_pList->takeItem(sel);
    std::erase_if(m_records, [item](const std::unique_ptr<SchemeItem>& r) { return r.get() == item; });
    if (m_pList->count() > 0)
        m_pList->setCurrentRow(std::min(sel, m_pList->count() - 1));
    else
        m_pList->clearSelection();
    WriteSchemeList();
}

void CSchemeDlg_Dem::OnMoveUp()
{
    const int sel = SelectedIndex();
    if (sel <= 0)
        return;
    // The rows stay in place and exchange their records: moving row 2 up puts its record in row 1
    // and the other in row 2. m_pCurrent needs no change, as it names a record and not a row.
    SchemeItem* a = Record(sel);
    SetRecord(sel, Record(sel - 1));
    SetRecord(sel - 1, a);
    WriteSchemeList();
    m_pList->setCurrentRow(sel - 1);
}

void CSchemeDlg_Dem::OnMoveDown()
{
    const int sel = SelectedIndex();
    // Covers an empty selection as well as the last row, so sel + 1 below is an existing row.
    if (sel < 0 || sel >= m_pList->count() - 1)
        return;
    SchemeItem* a = Record(sel);
    SetRecord(sel, Record(sel + 1));
    SetRecord(sel + 1, a);
    WriteSchemeList();
    m_pList->setCurrentRow(sel + 1);
}

void CSchemeDlg_Dem::OnSchemeAttr()
{
    const int sel = SelectedIndex();
    if (sel < 0)
        return;
    SchemeItem* item = Record(sel);
    CSchemeAttrDlg_Dem dlg;
    dlg.m_strName = item->sCaption;
    dlg.m_strPath = item->sPath;
    if (dlg.DoModal() != IDOK)
        return;
    // Changes the caption in the record and in the list file, not the name of the scheme's own
    // file. The delegate reads the caption from the record, so a repaint is enough.
    item->sCaption = dlg.m_strName;
    WriteSchemeList();
    m_pList->viewport()->update();
}

void CSchemeDlg_Dem::SaveScheme()
{
    // Without a current scheme there is no file to write to, so the user is asked for one.
    if (!m_pCurrent) {
        SaveSchemeAs();
        return;
    }
    if (!m_pCtrl->SaveFile(m_pCurrent->sPath, kIdent, kVersion, QString()))
        PVMessageBox(this, m_pCtrl->GetErrorText());
}

void CSchemeDlg_Dem::SaveSchemeAs()
{
    const QString path = AskSchemeFile(false);
    if (path.isEmpty())
        return;
    // Writing comes first, so a failed save leaves both the list and the current scheme as they
    // were.
    if (!m_pCtrl->SaveFile(path, kIdent, kVersion, QString())) {
        PVMessageBox(this, m_pCtrl->GetErrorText());
        return;
    }
    // A file already listed keeps its one entry; either way the saved scheme is the current one,
    // so that the next 保存方案 writes it again instead of asking for a file.
    int index = -1;
    // The first entry that names the same file wins and keeps its caption. The list file is
    // written again just when an entry was added.
    for (int i = 0; i < m_pList->count() && index < 0; ++i)
        if (SameSchemeFile(Record(i)->sPath, path))
            index = i;
    if (index < 0) {
        AddSchemeEntry(path, FileTitle(path));
        index = m_pList->count() - 1;
        WriteSchemeList();
    }
    m_pCurrent = Record(index);
    m_pList->viewport()->update();
}
