/*
 * Lets the user narrow a query by account, currency, tree node and date range, and passes the
 * resulting condition to m_pDemandDlg. Create builds the widgets from the dialog template and
 * connects them, then OnInitDialog fills the tree and both lists from the database. After that a
 * choice in the tree or a list, or a click on the refresh button, ends in RunFilterQuery. Tree
 * items carry the address of a heap FilterNode in their item data, and the tree does not own these
 * nodes, so they have to be freed before the items go. m_ppConnection must be set before Create,
 * because the fill methods dereference it.
 */
#include "FilterDlg_Dem.h"

#include "DemandDlg_Dem.h"
#include "DemandModule.h"
#include "PVVariant.h"
#include "QXButton.h"
#include "UserPrompt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <utility>

using namespace dem;
using demand::FilterNode;

namespace {
// Under kNodeRole an item keeps its FilterNode's address as a quintptr; InsertNode allocates the
// node and FreeNodeData deletes it.
constexpr int kNodeRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kImageWidth = 17;
constexpr int kImageHeight = 16;

QTreeWidget* NewTree(QWidget* parent, int id, const QRect& rect)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QString::number(id));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setIconSize(QSize(kImageWidth, kImageHeight));
    tree->header()->setStretchLastSection(true);
    tree->setGeometry(rect);
    return tree;
}

// The list's chosen item and its data, as the condition needs them.
void ReadChoice(const QComboBox& list, bool& has, std::int64_t& data)
{
    // A list with nothing chosen has index -1: has becomes false and data falls back to kAllItems.
    has = list.currentIndex() >= 0;
    data = has ? list.currentData().toLongLong() : demand::kAllItems;
}
}  // namespace

CFilterDlg_Dem::CFilterDlg_Dem() : QWidget(nullptr) { hide(); }

// DestroyWindow runs while the tree still exists; the child widgets are deleted later, by the
// QWidget base. After an earlier DestroyWindow this call does nothing.
CFilterDlg_Dem::~CFilterDlg_Dem() { DestroyWindow(); }

// Fails without a template or a parent, and on a second call. m_created is never reset, so a
// destroyed pane cannot be created again either.
bool CFilterDlg_Dem::Create(QWidget* parent)
{
    const DlgTemplateRes* tmpl = DemandResources().Dialog(IDD_FILTER);
    if (!tmpl || !parent || m_created)
        return false;
    setParent(parent);
    hide();
    setFont(QFont(tmpl->fontFamily, tmpl->pointSize));
    std::map<int, QWidget*> items = BuildDialogItems(this, *tmpl, [this](int id) {
        if (id == IDC_CANCEL)
            OnCancel();
    });
    // at() throws when the template lacks one of the two lists, so both ids must stay in template
    // 23003.
    m_pAccount = static_cast<QComboBox*>(items.at(IDC_FILTER_ACCOUNT));
    m_pCurrency = static_cast<QComboBox*>(items.at(IDC_FILTER_CURRENCY));
    // The closed list's height comes from its size hint instead of the template; resizeEvent then
    // keeps that height and changes the width alone.
    for (QComboBox* list : {m_pAccount, m_pCurrency})
        list->resize(list->width(), list->sizeHint().height());
    for (const DlgItemRes& item : tmpl->items) {
        const QRect rect = DialogUnitsToPixels(item.rect, font());
        if (item.id == IDC_FILTER_TREE) {
            m_pTree = NewTree(this, item.id, rect);
        } else if (item.id == IDC_FILTER_TREE_UNUSED) {
            m_pTreeUnused = NewTree(this, item.id, rect);
            m_pTreeUnused->hide();
        } else if (item.id == IDC_FILTER_REFRESH) {
            m_pRefresh = new CQXButton(item.text, this);
            m_pRefresh->setObjectName(QString::number(item.id));
            m_pRefresh->setGeometry(rect);
        }
    }
    resize(DialogUnitsToPixels(tmpl->rect, font()).size());
    m_created = true;

    // Only the user's choices run a query; filling and preselecting the lists does not.
    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelchangedTree(); });
    // activated is emitted for the user's choices and not for setCurrentIndex, so the lists can be
    // preselected without a blocker. The tree's itemSelectionChanged has no such distinction,
    // which is why RefillLists and RestoreTreeState block its signals.
    connect(m_pAccount, &QComboBox::activated, this, [this] { OnSelchangeAccount(); });
    connect(m_pCurrency, &QComboBox::activated, this, [this] { OnSelchangeCurrency(); });
    connect(m_pRefresh, &QPushButton::clicked, this, [this] { OnButtonRefresh(); });
    return OnInitDialog();
}

bool CFilterDlg_Dem::OnInitDialog()
{
    m_pRefresh->CreateBmp();

    const QPixmap strip = DemandResources().Bitmap(IDB_FILTER_TREE);
    // Black pixels of the strip become transparent.
    QPixmap images = strip;
    images.setMask(strip.createMaskFromColor(Qt::black));
    m_imageList.clear();
    // Cuts the strip into whole images and drops a narrower rest: a strip 40 pixels wide gives
    // images at x = 0 and 17, as one at 34 would need 51 pixels.
    for (int x = 0; x + kImageWidth <= images.width(); x += kImageWidth)
        m_imageList.emplace_back(images.copy(x, 0, kImageWidth, kImageHeight));

    m_dlgDate.Create(this);
    m_dlgDate.show();

    try {
        FillTree();
        FillAccountList();
        FillCurrencyList();
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }

    // The all-items entry is appended after the database rows, so its position varies and it is
    // looked up by its data.
    m_pAccount->setCurrentIndex(m_pAccount->findData(QVariant::fromValue<qlonglong>(demand::kAllItems)));
    const CPVVariant& v = DemandVariant();
    // With a single currency the list is set to m_nCurrID and then hidden. RunFilterQuery still
    // reads the hidden list, so the currency stays part of the condition.
    const qlonglong currency = v.m_bOneCurrency ? v.m_nCurrID : demand::kAllItems;
    m_pCurrency->setCurrentIndex(m_pCurrency->findData(QVariant::fromValue(currency)));
    if (v.m_bOneCurrency)
        m_pCurrency->hide();
    return true;
}

// A null parent makes a top-level item. An image outside m_imageList leaves the item without an
// icon, yet the number is stored for ImageOf. The new FilterNode belongs to the item until
// FreeNodeData deletes it.
QTreeWidgetItem* CFilterDlg_Dem::InsertNode(const QString& text, QTreeWidgetItem* parent, int image,
                                           std::int16_t nKind, std::int32_t nID)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
    item->setText(0, text);
    if (image >= 0 && image < int(m_imageList.size()))
        item->setIcon(0, m_imageList[std::size_t(image)]);
    auto* node = new FilterNode;
    node->nID = nID;
    node->nKind = nKind;
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    item->setData(0, kImageRole, image);
    return item;
}

void CFilterDlg_Dem::FillTree()
{
    const demand::FixedFilterNode* fixed = demand::FixedFilterNodes();
    std::vector<QTreeWidgetItem*> inserted;
    for (int i = 0; i < demand::kFixedFilterNodeCount; ++i) {
        const demand::FixedFilterNode& f = fixed[i];
        // A parent is given as an index into the nodes already inserted, so in the fixed table a
        // parent has to stand before its children; a negative index means top level.
        QTreeWidgetItem* parent = f.parent < 0 ? nullptr : inserted[std::size_t(f.parent)];
        inserted.push_back(InsertNode(DemandResources().String(f.stringId), parent, f.image, f.kind));
    }
    inserted.front()->setExpanded(true);

    Connection& conn = **m_ppConnection;
    // Maps a category's database id to its tree item, so that the second query can hang
    // sub-categories under it. The categories therefore have to be read first.
    std::map<std::int32_t, QTreeWidgetItem*> categories;
    {
        // Equal serials in the order the rows were added, on a server as in a file (here and below).
        Statement st(conn, "SELECT * FROM InExpSort ORDER BY nSerial, nID");
        const int type = st.ColumnIndex("nType"), name = st.ColumnIndex("sName"), id = st.ColumnIndex("nID");
        while (st.Step()) {
            const bool income = demand::IsIncomeCategory(st, type);
            const QString sName = st.GetText(name);
            const std::int32_t nID = st.GetLong(id);
            QTreeWidgetItem* parent = inserted[income ? demand::kIncomeNodeIndex : demand::kExpenseNodeIndex];
            categories[nID] = InsertNode(sName, parent, demand::kCategoryImage, demand::kFilterCategory, nID);
        }
    }
    {
        // Sub-categories whose serial is zero or negative are left out by the query itself.
        Statement st(conn, "SELECT * FROM InExpSubsort WHERE nSerial>0 ORDER BY nSerial, nID");
        const int parentId = st.ColumnIndex("nParentID"), name = st.ColumnIndex("sName"), id = st.ColumnIndex("nID");
        while (st.Step()) {
            // A sub-category whose category is not listed stays out of the tree.
            const auto it = categories.find(st.GetLong(parentId));
            if (it == categories.end())
                continue;
            const std::int32_t nID = st.GetLong(id);
            InsertNode(st.GetText(name), it->second, demand::kCategoryImage, demand::kFilterSubCategory, nID);
        }
    }
}

void CFilterDlg_Dem::FillAccountList()
{
    // RefillLists calls this again on a filled list, so the old entries have to go first.
    m_pAccount->clear();
    Statement st(**m_ppConnection, "SELECT * FROM [Account] WHERE bEnable=TRUE ORDER BY nSerial, nID");
    const int name = st.ColumnIndex("sName"), id = st.ColumnIndex("nID");
    // The id is widened to qlonglong, the type that ReadChoice reads back and that the all-items
    // entry uses as well.
    while (st.Step())
        m_pAccount->addItem(st.GetText(name, true), QVariant::fromValue<qlonglong>(st.GetLong(id)));
    m_pAccount->addItem(DemandResources().String(IDS_ALL_ACCOUNTS), QVariant::fromValue<qlonglong>(demand::kAllItems));
}

void CFilterDlg_Dem::FillCurrencyList()
{
    m_pCurrency->clear();
    Statement st(**m_ppConnection, "SELECT * FROM [Currency] ORDER BY nSerial, nID");
    const int name = st.ColumnIndex("sName"), id = st.ColumnIndex("nID");
    while (st.Step())
        m_pCurrency->addItem(st.GetText(name), QVariant::fromValue<qlonglong>(st.GetLong(id)));
    m_pCurrency->addItem(DemandResources().String(IDS_ALL_CURRENCIES),
                         QVariant::fromValue<qlonglong>(demand::kAllItems));
}

const FilterNode* CFilterDlg_Dem::NodeOf(const QTreeWidgetItem* item)
{
    // Gives null for a null item and also for an item whose role was cleared, because an empty
    // QVariant converts to 0.
    return item ? reinterpret_cast<const FilterNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

int CFilterDlg_Dem::ImageOf(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

QTreeWidgetItem* CFilterDlg_Dem::SelectedNode() const
{
    const QList<QTreeWidgetItem*> selected = m_pTree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

// UpdateData has to run before the two date members are read. Without a selected node a default
// FilterNode takes its place; RunFilterQuery never gets that far, so this concerns direct callers.
QString CFilterDlg_Dem::BuildCondition()
{
    m_dlgDate.UpdateData(true);
    const FilterNode* node = NodeOf(SelectedNode());
    return demand::BuildCondition(m_dlgDate.m_dateStart.date(), m_dlgDate.m_dateEnd.date(),
                                  node ? *node : FilterNode{});
}

void CFilterDlg_Dem::RunFilterQuery()
{
    // m_created is tested first because SelectedNode dereferences m_pTree, which is null before
    // Create. Without a selected node no query runs, even when an account or currency was just
    // chosen.
    if (!m_created || m_destroyed || !SelectedNode())
        return;
    const QString built = BuildCondition();
    demand::FilterChoice choice;
    ReadChoice(*m_pAccount, choice.hasAccount, choice.accountData);
    ReadChoice(*m_pCurrency, choice.hasCurrency, choice.currencyData);
    if (m_pDemandDlg)
        m_pDemandDlg->FilterDemand(demand::FilterQueryCondition(built, choice));
}

// The signal also comes when the selection becomes empty; RunFilterQuery then returns without a
// query.
void CFilterDlg_Dem::OnSelchangedTree()
{
    if (m_pAccount->currentIndex() < 0) {
        PVMessageBox(this, DemandResources().String(IDS_CHOOSE_ACCOUNT), MsgIcon::None, MsgButtons::Ok);
        return;
    }
    RunFilterQuery();
}

void CFilterDlg_Dem::OnSelchangeAccount()
{
    if (m_pAccount->currentIndex() >= 0)
        RunFilterQuery();
}

void CFilterDlg_Dem::OnSelchangeCurrency() { RunFilterQuery(); }

void CFilterDlg_Dem::OnButtonRefresh() { RunFilterQuery(); }

void CFilterDlg_Dem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_pTree)
        return;
    const int cx = event->size().width();
    const int cy = event->size().height();
    // The layout works from both ends: the lists from the top, the button and dates from the
    // bottom, and the tree takes the rest. With cy = 400 and a button 24 high, top is 368, the
    // date pane starts at 281 and ends 7 pixels above the button; with TreeTop at 60 the tree gets
    // 281 - 6 - 60 = 215.
    m_pAccount->setGeometry(1, 1, cx - 1, m_pAccount->height());
    m_pCurrency->setGeometry(1, m_pAccount->geometry().bottom() + 1 + 5, cx - 1, m_pCurrency->height());
    const int top = cy - m_pRefresh->height() - 8;
    m_pRefresh->move(cx - m_pRefresh->width() - 5, top);
    m_dlgDate.setGeometry(2, top - 87, cx - 2, 80);
    m_pTree->setGeometry(1, TreeTop(), cx - 1, m_dlgDate.y() - 6 - TreeTop());
}

int CFilterDlg_Dem::TreeTop() const
{
    // isHidden reports the list's own state, whereas isVisible would also be false whenever the
    // pane itself is hidden. In single-currency mode the tree thus moves up below the account
    // list.
    const QComboBox* lower = m_pCurrency->isHidden() ? m_pAccount : m_pCurrency;
    return lower->geometry().bottom() + 1 + 6;
}

QSize CFilterDlg_Dem::minimumSizeHint() const
{
    if (!m_pTree)
        return {};
    constexpr int kTreeRows = 3;
    // With a font 16 high the three rows take 3 * 18 + 4 = 58. Given TreeTop at 60 and a button 24
    // high, the result is 60 + 58 + 6 + 87 + 24 + 8 = 243. The numbers must follow those in
    // resizeEvent.
    const int tree = kTreeRows * (QFontMetrics(m_pTree->font()).height() + 2) + 4;
    // Below the tree as resizeEvent lays it out: the gap, the date pane, the refresh button.
    return {0, TreeTop() + tree + 6 + 87 + m_pRefresh->height() + 8};
}

void CFilterDlg_Dem::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape is accepted here, so it does not travel on to the parent widget.
        OnCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Clearing the role after the delete makes NodeOf return null, so a later pass over the same item
// deletes nothing twice.
void CFilterDlg_Dem::FreeNodeData(QTreeWidgetItem* item)
{
    delete NodeOf(item);
    item->setData(0, kNodeRole, QVariant());
    for (int i = 0; i < item->childCount(); ++i)
        FreeNodeData(item->child(i));
}

std::vector<QTreeWidgetItem*> CFilterDlg_Dem::AllItems() const
{
    std::vector<QTreeWidgetItem*> items;
    std::vector<QTreeWidgetItem*> todo;
    // Pushed in reverse, the items come off the stack in display order: A with children A1 and A2,
    // followed by B, gives A, A1, A2, B.
    for (int i = m_pTree->topLevelItemCount() - 1; i >= 0; --i)
        todo.push_back(m_pTree->topLevelItem(i));
    while (!todo.empty()) {
        QTreeWidgetItem* item = todo.back();
        todo.pop_back();
        items.push_back(item);
        for (int i = item->childCount() - 1; i >= 0; --i)
            todo.push_back(item->child(i));
    }
    return items;
}

// Packs the kind into the upper 32 bits and the id into the lower: kind 2 with id 5 gives
// 8589934597. The cast to quint32 keeps a negative id from overwriting the kind with sign bits.
qint64 CFilterDlg_Dem::NodeKey(const QTreeWidgetItem* item)
{
    const FilterNode* n = NodeOf(item);
    return n ? (qint64(n->nKind) << 32) | quint32(n->nID) : qint64(-1);
}

CFilterDlg_Dem::TreeState CFilterDlg_Dem::SaveTreeState() const
{
    TreeState state;
    if (!m_pTree)
        return state;
    state.selected = NodeKey(SelectedNode());
    for (QTreeWidgetItem* item : AllItems()) {
        if (item->isExpanded())
            state.expanded.push_back(NodeKey(item));
    }
    return state;
}

void CFilterDlg_Dem::RestoreTreeState(const TreeState& state)
{
    if (!m_pTree)
        return;
    // Reselecting runs no query.
    const QSignalBlocker block(m_pTree);
    for (QTreeWidgetItem* item : AllItems()) {
        const qint64 k = NodeKey(item);
        if (std::find(state.expanded.begin(), state.expanded.end(), k) != state.expanded.end())
            item->setExpanded(true);
        // Key -1 stands for no node, so a state saved without a selection selects nothing here.
        if (k == state.selected && k != -1)
            m_pTree->setCurrentItem(item);
    }
}

void CFilterDlg_Dem::RefillLists()
{
    if (!m_created || m_destroyed)
        return;
    // The state has to be taken before the nodes are freed, because the keys are computed from
    // them.
    const TreeState tree = SaveTreeState();
    const QVariant account = m_pAccount->currentData();
    const QVariant currency = m_pCurrency->currentData();
    {
        // Filling and reselecting run no query.
        const QSignalBlocker block(m_pTree);
        // clear() deletes the items but not the nodes they point to, so the nodes go first.
        for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
            FreeNodeData(m_pTree->topLevelItem(i));
        m_pTree->clear();
        try {
            FillTree();
            FillAccountList();
            FillCurrencyList();
        } catch (const DbError& e) {
            ReportErrorAndExit(e);
        }
    }
    RestoreTreeState(tree);
    // A disabled account or a removed currency is no longer listed: all of them instead.
    const QVariant all = QVariant::fromValue<qlonglong>(demand::kAllItems);
    // setCurrentIndex does not emit activated, so this step starts no query either.
    for (const auto& [list, chosen] : {std::pair{m_pAccount, account}, std::pair{m_pCurrency, currency}}) {
        const int index = list->findData(chosen);
        list->setCurrentIndex(index >= 0 ? index : list->findData(all));
    }
}

void CFilterDlg_Dem::DestroyWindow()
{
    if (!m_created || m_destroyed)
        return;
    // Set first, this flag turns away RunFilterQuery and RefillLists from here on, which would
    // otherwise use the connection pointer cleared below.
    m_destroyed = true;
    {
        const QSignalBlocker block(m_pTree);
        for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
            FreeNodeData(m_pTree->topLevelItem(i));
    }
    m_imageList.clear();
    m_ppConnection = nullptr;
    m_ppRecordset = nullptr;
}
