/*
 * Takes a bill file through to the ledger: the dialog reads it on a worker thread into m_rows,
 * builds a plan from those rows and the chosen account, currency and default categories, shows the
 * plan in a sortable table, and writes the ticked rows. A read must succeed first, because
 * OnTargetChanged does nothing while m_readPath is empty. A later change of target rebuilds the
 * plan from m_rows without reading the file again, which drops ticks and categories set by hand.
 * m_rules is shared by plan building, the learning of corrections and the rules dialog, which
 * edits its own copy and hands it back on acceptance.
 */
#include "FileDialogs.h"
#include "ImportDlg_BK.h"

#include "Database.h"
#include "IOTableOper.h"
#include "ImportTables.h"
#include "MoneyText.h"
#include "UserPrompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

using namespace bill;

namespace {
// text holds UTF-8 bytes, so it goes through QString::fromUtf8 wherever it is shown.
struct FormatChoice {
    BillFormat format;
    const char* text;
};
// The Unknown entry stands for recognising the format from the file; ReadFile leaves it out when
// it has to ask the user. The texts must stay distinct, because ReadFile finds the user's answer
// again by its text.
const FormatChoice kFormats[] = {
    {BillFormat::Unknown, "自动识别"}, {BillFormat::Alipay, "支付宝账单"}, {BillFormat::WeChat, "微信支付账单"},
    {BillFormat::Csv, "通用 CSV（按方案）"}, {BillFormat::Ofx, "OFX/QFX"}, {BillFormat::Qif, "QIF"},
};

// An empty selection gives -1. Without the test the invalid data would turn into 0, which is the
// id of 现金 in the account box.
std::int32_t DataOf(const QComboBox* box) { return box->currentIndex() < 0 ? -1 : box->currentData().toInt(); }

// An id that is not in the box leaves the selection as it was; in a box just filled that is its
// first item.
void Select(QComboBox* box, std::int32_t id)
{
    const int i = box->findData(id);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// Refills the box with the sub-categories of one direction, in the order of the list given, with
// the id as item data so that DataOf and Select can work with ids.
void FillSubSorts(QComboBox* box, const std::vector<SubSortInfo>& subsorts, bool income)
{
    box->clear();
    for (const SubSortInfo& s : subsorts)
        if (s.bIncome == income)
            box->addItem(s.sName, s.nID);
}

// The category column's editor: the sub-categories of the row's own direction.
class CategoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Both pointers are borrowed and must be set before a cell is edited, since the editor
    // functions use them without a test. The view hands over indexes of the sorted proxy, while
    // the plan is addressed by source row, so both are needed.
    ImportPreviewModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* box = new QComboBox(parent);
        // After sorting, the row on screen differs from the row in the plan. If source row 7 is
        // shown at the top, index.row() is 0 and the mapping gives back 7.
        const int row = proxy->mapToSource(index).row();
        // An amount of zero counts as income, the same split that ApplyRules and the amount's
        // colour use.
        FillSubSorts(box, model->SubSorts(), model->Plan().rows[std::size_t(row)].nAmount >= 0);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const int row = proxy->mapToSource(index).row();
        Select(static_cast<QComboBox*>(editor), model->Plan().plan[std::size_t(row)].nSubSortID);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& index) const override
    {
        // m is the view's model, the proxy, and so is index; no mapping is done here because the
        // proxy passes the call on to ImportPreviewModel::setData with the source index.
        m->setData(index, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
    }
};
}  // namespace

// ---- The preview's model ------------------------------------------------------------------

ImportPreviewModel::ImportPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

// Replaces the whole table. m_byHand holds row numbers of the plan before, which mean nothing in
// the new one, so it is emptied inside the same reset. TicksChanged comes after the reset has
// ended, so that UpdateCount reads the new plan.
void ImportPreviewModel::SetPlan(ImportPlan plan, std::vector<SubSortInfo> subsorts)
{
    beginResetModel();
    m_plan = std::move(plan);
    m_subsorts = std::move(subsorts);
    m_byHand.clear();
    endResetModel();
    emit TicksChanged();
}

void ImportPreviewModel::TickAll(bool ticked)
{
    // Rows marked Imported end up unticked even when ticking everything, in line with flags and
    // setData, which refuse a tick on them.
    for (PlanRow& p : m_plan.plan)
        p.bTicked = ticked && p.mark != DuplicateMark::Imported;
    // With no rows the last index would be at row -1 and invalid, so the signal is left out.
    if (!m_plan.plan.empty())
        emit dataChanged(index(0, Tick), index(rowCount() - 1, Tick), {Qt::CheckStateRole});
    emit TicksChanged();
}

// Recomputes the category of the rows not corrected by hand, from nothing: a row whose rule was
// deleted falls back to the default category instead of keeping the old one. Ticks are left alone,
// unlike in a rebuild through SetPlan.
void ImportPreviewModel::ApplyRules(const std::vector<CategoryRule>& rules)
{
    const ImportTarget& t = m_plan.target;
    for (std::size_t i = 0; i < m_plan.rows.size(); ++i) {
        if (m_byHand.contains(int(i)))
            continue;
        PlanRow& p = m_plan.plan[i];
        const StatementRow& row = m_plan.rows[i];
        const std::optional<CategoryRule> r = FirstMatch(rules, m_subsorts, row);
        p.bByRule = bool(r);
        // A rule's category wins; otherwise the sign picks the default. With nAmount -2550 and no
        // match the row gets nExpenseSubSortID and bByRule is false; with +2550 it gets
        // nIncomeSubSortID.
        p.nSubSortID = r ? r->nSubSortID : row.nAmount >= 0 ? t.nIncomeSubSortID : t.nExpenseSubSortID;
    }
    if (!m_plan.plan.empty())
        emit dataChanged(index(0, Category), index(rowCount() - 1, Category));
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_plan.rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// A sub-category missing from the list is shown by its number, so that the row does not look
// unassigned; a negative id means none and shows blank.
QString ImportPreviewModel::SubSortName(std::int32_t id) const
{
    for (const SubSortInfo& s : m_subsorts)
        if (s.nID == id)
            return s.sName;
    return id < 0 ? QString() : QString::number(id);
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // rows and plan run in parallel: the same position holds what was read from the file and what
    // is to be done with it.
    const StatementRow& r = m_plan.rows[std::size_t(index.row())];
    const PlanRow& p = m_plan.plan[std::size_t(index.row())];
    const int col = index.column();
    if (role == Qt::CheckStateRole && col == Tick)
        return p.bTicked && p.mark != DuplicateMark::Imported ? Qt::Checked : Qt::Unchecked;
    // The proxy sorts by this role to compare values instead of text. Amounts of 9.00 and 100.00
    // compare as 900 and 10000; as text, 100.00 would come first. Columns without a value of their
    // own sort by the text they show.
    if (role == kSortRole) {
        switch (col) {
        case Tick:
            return int(p.bTicked);
        case Date:
            return r.when;
        case Amount:
            return qlonglong(r.nAmount);
        default:
            return data(index, Qt::DisplayRole);
        }
    }
    if (role == Qt::TextAlignmentRole && col == Amount)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && col == Amount)
        return QColor(r.nAmount >= 0 ? QColor(0, 0, 255) : QColor(255, 0, 0));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (col) {
    case Date:
        // A time of exactly midnight is taken as no time given, so the date stands alone;
        // 2024-03-05 00:00 shows as 2024-03-05, while 08:30 on that day keeps its time.
        return r.when.toString(r.when.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"));
    case Amount:
        // nAmount counts hundredths, so 12345 is formatted as 123.45.
        return FormatGroupedAmount(double(r.nAmount) / 100.0);
    case Counterparty:
        return r.sCounterparty;
    case Description:
        return r.sDescription;
    case Category:
        return SubSortName(p.nSubSortID);
    case Status:
        return StatusText(r);
    case Mark:
        return MarkText(p.mark);
    default:
        return {};
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The names are looked up by column number, so their order and count must follow the Column
    // values of the model; a new column needs a name here, or the lookup runs past the array.
    static const char* const names[] = {"导入", "日期", "金额", "交易对方", "说明", "类别", "状态", "重复"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(names[section]) : QVariant();
}

Qt::ItemFlags ImportPreviewModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    const PlanRow& p = m_plan.plan[std::size_t(index.row())];
    // A row marked Imported keeps its box, as data still gives it a check state, but the user
    // cannot change it.
    if (index.column() == Tick && p.mark != DuplicateMark::Imported)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == Category)
        f |= Qt::ItemIsEditable;
    return f;
}

// Handles the two things the user can change, the tick and the category. Returning false tells the
// view that nothing changed, and no signal is sent in those cases.
bool ImportPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    PlanRow& p = m_plan.plan[std::size_t(index.row())];
    if (index.column() == Tick && role == Qt::CheckStateRole) {
        if (p.mark == DuplicateMark::Imported)
            return false;
        p.bTicked = value.toInt() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit TicksChanged();
        return true;
    }
    if (index.column() == Category && role == Qt::EditRole) {
        const std::int32_t id = value.toInt();
        // Closing the editor on the category it opened with is no correction: the row stays open
        // to the rules and OnCorrected does not ask about learning.
        if (id < 0 || id == p.nSubSortID)
            return false;
        SetCategory(m_plan, index.row(), id);
        // The row must be noted before CategoryCorrected is sent. OnCorrected runs within that
        // emit and may call ApplyRules, which would otherwise treat this row like the rest and
        // could overwrite the choice just made.
        m_byHand.insert(index.row());
        emit dataChanged(index, index);
        emit CategoryCorrected(index.row());
        return true;
    }
    return false;
}

// ---- The dialog ---------------------------------------------------------------------------

CImportDlg_BK::CImportDlg_BK(Connection& conn, IOTableOper& oper, std::int32_t nAccountID, std::int32_t nCurrID,
                             bool bOneCurrency, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_oper(oper), m_bOneCurrency(bOneCurrency)
{
    setWindowTitle(QStringLiteral("导入账单"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("file"));
    auto* browse = new QPushButton(QStringLiteral("浏览(&B)…"), this);
    auto* read = new QPushButton(QStringLiteral("读取(&R)"), this);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(read);
    auto* fileLabel = new QLabel(QStringLiteral("文件(&F)："), this);
    fileLabel->setBuddy(m_file);
    form->addRow(fileLabel, fileRow);

    auto* formatRow = new QHBoxLayout;
    m_format = new QComboBox(this);
    // The format is stored as an int in the item data, which is what Select and ReadFile look for.
    for (const FormatChoice& f : kFormats)
        m_format->addItem(QString::fromUtf8(f.text), int(f.format));
    m_mapping = new QComboBox(this);
    m_mapping->setMinimumContentsLength(12);
    m_mappingButton = new QPushButton(QStringLiteral("设定方案(&M)…"), this);
    formatRow->addWidget(m_format);
    formatRow->addWidget(new QLabel(QStringLiteral("CSV 方案："), this));
    formatRow->addWidget(m_mapping, 1);
    formatRow->addWidget(m_mappingButton);
    form->addRow(QStringLiteral("格式："), formatRow);

    // Rows of their own, so that the labels' keys reach them.
    m_account = new QComboBox(this);
    m_currency = new QComboBox(this);
    form->addRow(QStringLiteral("记入帐户(&A)："), m_account);
    form->addRow(QStringLiteral("币种(&C)："), m_currency);

    auto* defaultRow = new QHBoxLayout;
    m_expense = new QComboBox(this);
    m_income = new QComboBox(this);
    defaultRow->addWidget(m_expense, 1);
    defaultRow->addWidget(new QLabel(QStringLiteral("收入默认类别："), this));
    defaultRow->addWidget(m_income, 1);
    form->addRow(QStringLiteral("支出默认类别："), defaultRow);

    m_model = new ImportPreviewModel(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(ImportPreviewModel::kSortRole);
    m_view = new QTableView(this);
    m_view->setModel(m_proxy);
    m_view->setSortingEnabled(true);
    // Switching sorting on sorts at once by the header's current column. Column -1 takes that
    // back, so the rows keep the order of the file until a header is clicked.
    m_view->sortByColumn(-1, Qt::AscendingOrder);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::EditKeyPressed);
    // Fixed row heights: 50,000 rows are laid out without measuring each.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Seven widths for eight columns: the last one stretches to fill what is left.
    const int widths[] = {40, 120, 90, 150, 180, 130, 80};
    for (int c = 0; c < int(std::size(widths)); ++c)
        m_view->setColumnWidth(c, widths[c]);
    auto* delegate = new CategoryDelegate(m_view);
    delegate->model = m_model;
    delegate->proxy = m_proxy;
    // The view does not take ownership of a delegate; it is freed with the view because the view
    // is its parent.
    m_view->setItemDelegateForColumn(ImportPreviewModel::Category, delegate);
    layout->addWidget(m_view, 1);

    auto* bottom = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("全选(&S)"), this);
    auto* none = new QPushButton(QStringLiteral("全不选(&N)"), this);
    auto* rules = new QPushButton(QStringLiteral("规则(&U)…"), this);
    m_count = new QLabel(this);
    m_import = new QPushButton(QStringLiteral("导入(&I)"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    bottom->addWidget(all);
    bottom->addWidget(none);
    bottom->addWidget(rules);
    bottom->addWidget(m_count, 1);
    bottom->addWidget(m_import);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    // In a dialog, buttons become auto-default by themselves, and Enter in the file field would
    // press one of them besides reading the file through returnPressed.
    for (QPushButton* b : {browse, read, all, none, rules, m_mappingButton, cancel})
        b->setAutoDefault(false);
    m_import->setAutoDefault(false);

    try {
        // 现金 is account 0 and is put in by hand at the top; the query leaves out id 0 so that it
        // does not appear twice.
        m_account->addItem(QStringLiteral("现金"), 0);
        {
            Statement st(m_conn, "SELECT nID, sName FROM Account WHERE bEnable <> 0 AND nID <> 0 ORDER BY nSerial, nID");
            while (st.Step())
                m_account->addItem(st.GetText(1, true), st.GetLong(0));
        }
        std::int32_t main = -1;
        {
            Statement st(m_conn, "SELECT nID, sName, bMain FROM [Currency] ORDER BY nSerial, nID");
            while (st.Step()) {
                m_currency->addItem(st.GetText(1, true), st.GetLong(0));
                // The first currency flagged as main wins. If none is flagged, main stays -1,
                // Select finds nothing and the first currency remains chosen.
                if (st.GetBool(2) && main < 0)
                    main = st.GetLong(0);
            }
        }
        // A negative account falls back to 现金, and a currency of 0 or less to the main one. The
        // boxes must be filled before this, as Select looks for the id among their items.
        Select(m_account, nAccountID >= 0 ? nAccountID : 0);
        Select(m_currency, nCurrID > 0 ? nCurrID : main);
        m_subsorts = ReadSubSorts(m_conn);
        m_rules = ReadRules(m_conn);
        FillSubSorts(m_expense, m_subsorts, false);
        FillSubSorts(m_income, m_subsorts, true);
        FillMappings();
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }

    connect(browse, &QPushButton::clicked, this, &CImportDlg_BK::OnBrowse);
    connect(read, &QPushButton::clicked, this, [this] { ReadFile(); });
    connect(m_file, &QLineEdit::returnPressed, this, [this] { ReadFile(); });
    connect(all, &QPushButton::clicked, this, [this] { m_model->TickAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { m_model->TickAll(false); });
    connect(rules, &QPushButton::clicked, this, &CImportDlg_BK::OnRules);
    connect(m_mappingButton, &QPushButton::clicked, this, &CImportDlg_BK::OnMapping);
    connect(m_import, &QPushButton::clicked, this, &CImportDlg_BK::OnImport);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_model, &ImportPreviewModel::TicksChanged, this, &CImportDlg_BK::UpdateCount);
    connect(m_model, &ImportPreviewModel::CategoryCorrected, this, &CImportDlg_BK::OnCorrected);
    // activated is sent for a choice by the user, not for a change made by code, so filling and
    // selecting in the boxes does not rebuild the plan.
    for (QComboBox* box : {m_account, m_currency, m_expense, m_income})
        connect(box, &QComboBox::activated, this, &CImportDlg_BK::OnTargetChanged);
    // No plan exists yet, so this leaves the count blank and the import button disabled.
    UpdateCount();
}

CImportDlg_BK::~CImportDlg_BK() = default;

// Reloads the scheme names and keeps the one chosen before, found by its name. If it is gone, the
// first name is selected; with no schemes the box is empty.
void CImportDlg_BK::FillMappings()
{
    const QString current = m_mapping->currentText();
    m_mapping->clear();
    m_mapping->addItems(MappingNames(m_conn));
    const int i = m_mapping->findText(current);
    if (i >= 0)
        m_mapping->setCurrentIndex(i);
}

void CImportDlg_BK::OnBrowse()
{
    const QString path = AskOpenFileName(this, QStringLiteral("选择账单文件"), m_file->text(),
                                                      QStringLiteral("账单文件 (*.csv *.txt *.xlsx *.ofx *.qfx *.qif);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    m_file->setText(path);
    ReadFile();
}

// Reads the file on a worker thread while a local event loop keeps the window alive. The call
// still blocks its caller until the worker has finished, and a cancel takes the same way out: the
// reader is told to stop and its result is returned as it stands.
ReadResult CImportDlg_BK::ReadWithProgress(const QString& path, BillFormat format, const std::optional<CsvMapping>& mapping)
{
    // These are written on one thread and read on the other, hence atomic. result needs no such
    // care, because it is read after wait has returned. The worker holds references to these
    // locals, so the function must not return before the worker has ended.
    std::atomic<qint64> done{0}, total{QFileInfo(path).size()};
    std::atomic<bool> cancel{false};
    ReadResult result;
    QThread* worker = QThread::create([&] {
        result = ReadStatementFile(path, format, mapping, [&](qint64 d, qint64 t) {
            done = d;
            total = t;
            // The reader learns of a cancel here, as false, the next time it reports progress.
            return !cancel.load();
        });
    });
    QProgressDialog progress(QStringLiteral("正在读取“%1”…").arg(QFileInfo(path).fileName()), QStringLiteral("取消"), 0,
                             1000, this);
    progress.setWindowTitle(QStringLiteral("导入账单"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // Both are switched off so that reaching 1000 does not hide or reset the dialog while the
    // worker is still busy.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QEventLoop loop;
    QTimer tick;
    // The worker must not touch widgets, so the bar polls its counters every 50 ms.
    connect(&tick, &QTimer::timeout, &progress, [&] {
        const qint64 t = total.load();
        // Progress is in thousandths: 3,000,000 of 12,000,000 bytes gives 250. A total of 0 shows
        // 0 instead of dividing by it, and a count beyond the total is held at 1000.
        progress.setValue(t > 0 ? int(std::min<qint64>(1000, done.load() * 1000 / t)) : 0);
    });
    connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancel = true; });
    // The signal comes from the worker's thread and is queued to this one, so a worker that
    // finishes before exec starts still ends the loop.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    tick.start(50);
    worker->start();
    loop.exec();
    // finished is sent shortly before the thread is really over, and destroying a QThread that
    // still runs ends the program.
    worker->wait();
    delete worker;
    return result;
}

// Reads the file named in the field and shows its plan. The members are replaced after a
// successful read, so a refusal, a cancel or a failed read leaves the earlier preview in place.
bool CImportDlg_BK::ReadFile()
{
    const QString path = m_file->text().trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        PVMessageBox(this, path.isEmpty() ? QStringLiteral("请选择要导入的账单文件。")
                                          : QStringLiteral("文件“%1”不存在。").arg(path),
                     MsgIcon::Information, MsgButtons::Ok);
        return false;
    }
    auto format = BillFormat(m_format->currentData().toInt());
    if (format == BillFormat::Unknown) {
        format = RecogniseFormat(path);
        if (format == BillFormat::Unknown) {
            // Not sure from the content: the user says.
            QStringList names;
            for (const FormatChoice& f : kFormats)
                if (f.format != BillFormat::Unknown)
                    names << QString::fromUtf8(f.text);
            bool ok = false;
            const QString chosen = QInputDialog::getItem(
                this, QStringLiteral("导入账单"),
                QStringLiteral("无法从内容确定“%1”的格式，请选择：").arg(QFileInfo(path).fileName()), names, 0, false, &ok);
            if (!ok)
                return false;
            // The answer is found by its text in m_format. Its position in names would be one off,
            // since names lacks the Unknown entry.
            format = BillFormat(m_format->itemData(m_format->findText(chosen)).toInt());
        }
        // The box keeps the format found, so reading again goes straight to it until 自动识别 is
        // chosen once more.
        Select(m_format, int(format));
    }
    std::optional<CsvMapping> mapping;
    if (format == BillFormat::Csv) {
        try {
            mapping = ReadMapping(m_conn, m_mapping->currentText());
        } catch (const DbError& e) {
            ReportErrorAndExit(e);
        }
        if (!mapping) {
            PVMessageBox(this, QStringLiteral("通用 CSV 需要一个列对应方案：请先用“设定方案…”设定并保存。"),
                         MsgIcon::Information, MsgButtons::Ok);
            return false;
        }
    }
    ReadResult read = ReadWithProgress(path, format, mapping);
    if (!read.ok) {
        PVMessageBox(this, read.sError.isEmpty() ? QStringLiteral("无法读取“%1”。").arg(path) : read.sError,
                     MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    m_rows = std::move(read.rows);
    m_readPath = path;
    m_readFormat = format;
    // Format and scheme are kept as they were for this read. Target names the source from them, so
    // changing the boxes afterwards does not relabel rows already read.
    m_readMapping = mapping ? mapping->sName : QString();
    OnTargetChanged();
    return true;
}

// The ids come from the boxes as they stand now, with -1 for an empty box, while the source
// belongs to the last read.
ImportTarget CImportDlg_BK::Target() const
{
    ImportTarget t;
    t.nAccountID = DataOf(m_account);
    t.nCurrID = DataOf(m_currency);
    t.nExpenseSubSortID = DataOf(m_expense);
    t.nIncomeSubSortID = DataOf(m_income);
    t.sSource = SourceName(m_readFormat, m_readMapping);
    return t;
}

// Runs after a read, after a change of account, currency or default category, and after a failed
// import. It builds the plan anew, so duplicate marks fit the target now chosen.
void CImportDlg_BK::OnTargetChanged()
{
    if (m_readPath.isEmpty())
        return;
    try {
        m_model->SetPlan(BuildPlan(m_conn, m_readPath, m_rows, Target(), m_rules, m_subsorts), m_subsorts);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
}

void CImportDlg_BK::UpdateCount()
{
    const ImportPlan& plan = m_model->Plan();
    const int ticked = plan.Ticked();
    m_count->setText(plan.rows.empty() ? QString()
                                       : QStringLiteral("共 %1 行，勾选 %2 行").arg(plan.rows.size()).arg(ticked));
    // The import button follows the ticks, so unticking the last row disables it.
    m_import->setEnabled(ticked > 0);
}

// Offers to turn a correction by hand into a rule. row is a row of the plan, not of the sorted
// view. When no rule can be made from the row, nothing is asked and the correction stands for that
// row alone.
void CImportDlg_BK::OnCorrected(int row)
{
    const ImportPlan& plan = m_model->Plan();
    const StatementRow& r = plan.rows[std::size_t(row)];
    const std::optional<CategoryRule> rule = RuleFromCorrection(r, plan.plan[std::size_t(row)].nSubSortID);
    if (!rule)
        return;
    const QString question = QStringLiteral("记住这个分类吗？\n\n以后%1").arg(RuleText(*rule, m_subsorts));
    if (PVMessageBox(this, question, MsgIcon::Question, MsgButtons::YesNo) != IDYES)
        return;
    Learn(m_rules, *rule);
    try {
        WriteRules(m_conn, m_rules);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    // Other rows that fit the new rule follow at once; rows corrected by hand keep their category.
    m_model->ApplyRules(m_rules);
}

// The dialog works on copies, so cancelling leaves m_rules untouched. Afterwards the rules are
// applied to the plan in place, which keeps ticks and corrections by hand.
void CImportDlg_BK::OnRules()
{
    CImportRulesDlg_BK dlg(m_rules, m_subsorts, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_rules = dlg.Rules();
    try {
        WriteRules(m_conn, m_rules);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    m_model->ApplyRules(m_rules);
}

// Edits the scheme now selected, or a blank one when none is stored under that name. The fields
// are copied back into m after acceptance, then stored under the name typed.
void CImportDlg_BK::OnMapping()
{
    CsvMapping m;
    try {
        if (const auto stored = ReadMapping(m_conn, m_mapping->currentText()))
            m = *stored;
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("通用 CSV 方案"));
    auto* form = new QFormLayout(&dlg);
    auto* name = new QLineEdit(m.sName, &dlg);
    auto* encoding = new QComboBox(&dlg);
    encoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("GB18030")});
    encoding->setCurrentText(m.sEncoding);
    auto* separator = new QLineEdit(QString(m.cSeparator), &dlg);
    separator->setMaxLength(1);
    auto* dateFormat = new QLineEdit(m.sDateFormat, &dlg);
    auto spin = [&](int value, int min) {
        auto* s = new QSpinBox(&dlg);
        s->setRange(min, 200);
        s->setSpecialValueText(QStringLiteral("无"));
        s->setValue(value);
        return s;
    };
    // Columns counted from 1 on screen; 0 is none.
    QSpinBox* skip = spin(m.nSkipRows, 0);
    // Zero skipped lines is a real number here, so the 无 shown for the lowest value is taken off
    // again.
    skip->setSpecialValueText(QString());
    // Stored columns count from 0 with -1 for none: -1 shows as 无, 0 as 1 and 4 as 5. The values
    // are taken back by subtracting 1 after acceptance.
    QSpinBox* date = spin(m.nDateColumn + 1, 0);
    QSpinBox* amount = spin(m.nAmountColumn + 1, 0);
    QSpinBox* income = spin(m.nIncomeColumn + 1, 0);
    QSpinBox* expense = spin(m.nExpenseColumn + 1, 0);
    QSpinBox* description = spin(m.nDescriptionColumn + 1, 0);
    QSpinBox* counterparty = spin(m.nCounterpartyColumn + 1, 0);
    QSpinBox* number = spin(m.nTransactionNoColumn + 1, 0);
    form->addRow(QStringLiteral("方案名称（银行）："), name);
    form->addRow(QStringLiteral("编码："), encoding);
    form->addRow(QStringLiteral("分隔符："), separator);
    form->addRow(QStringLiteral("表头前跳过的行数："), skip);
    form->addRow(QStringLiteral("日期列："), date);
    form->addRow(QStringLiteral("日期格式："), dateFormat);
    form->addRow(QStringLiteral("金额列（收入为正）："), amount);
    form->addRow(QStringLiteral("或 收入列："), income);
    form->addRow(QStringLiteral("和 支出列："), expense);
    form->addRow(QStringLiteral("说明列："), description);
    form->addRow(QStringLiteral("交易对方列："), counterparty);
    form->addRow(QStringLiteral("交易号列："), number);
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // dlg.accept is called here and not connected directly, so that a refused entry leaves the
    // dialog open with what was typed.
    connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        const bool oneAmount = amount->value() > 0;
        const bool twoAmounts = income->value() > 0 && expense->value() > 0;
        QString why;
        if (name->text().trimmed().isEmpty())
            why = QStringLiteral("请给方案起一个名称，例如银行的名称。");
        else if (date->value() == 0)
            why = QStringLiteral("请指定日期所在的列。");
        else if (oneAmount == twoAmounts)
            why = QStringLiteral("请指定一个金额列，或者收入和支出两列（二者选一）。");
        else if (separator->text().isEmpty())
            why = QStringLiteral("请指定分隔符。");
        if (!why.isEmpty()) {
            PVMessageBox(&dlg, why, MsgIcon::Information, MsgButtons::Ok);
            return;
        }
        dlg.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m.sName = name->text().trimmed();
    m.sEncoding = encoding->currentText();
    // front needs a non-empty text, which the check before acceptance ensures.
    m.cSeparator = separator->text().front();
    m.nSkipRows = skip->value();
    m.sDateFormat = dateFormat->text().trimmed();
    m.nDateColumn = date->value() - 1;
    m.nAmountColumn = amount->value() - 1;
    // A single amount column wins, and the pair is stored as none, so a stored scheme describes
    // its amounts in one way.
    m.nIncomeColumn = m.nAmountColumn >= 0 ? -1 : income->value() - 1;
    m.nExpenseColumn = m.nAmountColumn >= 0 ? -1 : expense->value() - 1;
    m.nDescriptionColumn = description->value() - 1;
    m.nCounterpartyColumn = counterparty->value() - 1;
    m.nTransactionNoColumn = number->value() - 1;
    try {
        WriteMapping(m_conn, m);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    FillMappings();
    // The names must be reloaded first: a new scheme's name can be selected only once it is in the
    // list.
    m_mapping->setCurrentText(m.sName);
    // A scheme is of use for CSV alone, so the format is switched to match; the file itself is
    // read when the user asks for it.
    Select(m_format, int(BillFormat::Csv));
}

// Writes the ticked rows. Success closes the dialog with m_summary and m_written filled for the
// caller; a refusal or a cancel leaves it open.
void CImportDlg_BK::OnImport()
{
    const ImportPlan& plan = m_model->Plan();
    const int total = plan.Ticked();
    if (total == 0)
        return;
    QProgressDialog progress(QStringLiteral("正在导入 %1 条记录…").arg(total), QStringLiteral("取消"), 0, total, this);
    progress.setWindowTitle(QStringLiteral("导入账单"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    ImportOutcome out;
    try {
        // The write runs on this thread. For a window-modal progress dialog setValue also handles
        // pending events, which is how a click on 取消 gets noticed between rows; the false returned
        // then asks the write to stop.
        out = WriteImport(m_oper, plan, m_bOneCurrency, [&](int done, int) {
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    // Takes the progress dialog away before a message is shown over the window.
    progress.reset();
    if (!out.ok) {
        PVMessageBox(this, out.message, MsgIcon::Warning, MsgButtons::Ok);
        // The ledger is as it was; the marks are read again (another program may have imported meanwhile).
        OnTargetChanged();
        return;
    }
    m_summary = SummaryText(out.nImported, out.nSkipped);
    m_written = out.nIDs;
    PVMessageBox(this, m_summary, MsgIcon::Information, MsgButtons::Ok);
    accept();
}

// ---- The rules dialog ---------------------------------------------------------------------

CImportRulesDlg_BK::CImportRulesDlg_BK(std::vector<CategoryRule> rules, std::vector<SubSortInfo> subsorts, QWidget* parent)
    : QDialog(parent), m_rules(std::move(rules)), m_subsorts(std::move(subsorts))
{
    setWindowTitle(QStringLiteral("分类规则"));
    resize(560, 360);
    auto* layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    layout->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {"添加(&A)…", [this] { OnAdd(); }},   {"修改(&E)…", [this] { OnEdit(); }},
        {"删除(&D)", [this] { OnDelete(); }}, {"上移(&U)", [this] { OnMove(-1); }},
        {"下移(&W)", [this] { OnMove(1); }},
    };
    // Each button gets its own copy of the handler, so the table may go when the constructor
    // returns.
    for (const auto& [text, handler] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        side->addWidget(b);
    }
    side->addStretch(1);
    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    side->addWidget(box);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    Fill(0);
}

// Rebuilds the list from m_rules in the same order; the handlers rely on this to use the list's
// row as an index into m_rules.
void CImportRulesDlg_BK::Fill(int select)
{
    m_list->clear();
    for (const CategoryRule& r : m_rules)
        m_list->addItem(RuleText(r, m_subsorts));
    // The row wanted is held within the list: after deleting the last of three rules, select is 2
    // and becomes 1. An empty list has to be left out, as clamp would get an upper bound of -1
    // below its lower bound of 0.
    if (!m_rules.empty())
        m_list->setCurrentRow(std::clamp(select, 0, int(m_rules.size()) - 1));
}

// Fills a dialog from rule and writes back on acceptance; a cancel returns false with rule
// unchanged. OnAdd uses it with a default rule, OnEdit with a copy of the stored one.
bool CImportRulesDlg_BK::EditRule(CategoryRule& rule)
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("分类规则"));
    auto* form = new QFormLayout(&dlg);
    auto* field = new QComboBox(&dlg);
    field->addItem(QStringLiteral("交易对方"), int(RuleField::Counterparty));
    field->addItem(QStringLiteral("商品说明"), int(RuleField::Description));
    field->addItem(QStringLiteral("交易对方或商品说明"), int(RuleField::Either));
    Select(field, int(rule.field));
    auto* match = new QComboBox(&dlg);
    match->addItem(QStringLiteral("包含"), int(RuleMatch::Contains));
    match->addItem(QStringLiteral("等于"), int(RuleMatch::Equals));
    Select(match, int(rule.match));
    auto* text = new QLineEdit(rule.sText, &dlg);
    auto* subsort = new QComboBox(&dlg);
    // A rule may lead to either direction, so both are listed, and the prefix tells apart
    // sub-categories of the same name.
    for (const SubSortInfo& s : m_subsorts)
        subsort->addItem((s.bIncome ? QStringLiteral("收入 · ") : QStringLiteral("支出 · ")) + s.sName, s.nID);
    Select(subsort, rule.nSubSortID);
    form->addRow(QStringLiteral("字段："), field);
    form->addRow(QStringLiteral("条件："), match);
    form->addRow(QStringLiteral("文字："), text);
    form->addRow(QStringLiteral("归入类别："), subsort);
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // A text of blanks counts as empty, since the text is trimmed when it is stored.
        if (text->text().trimmed().isEmpty() || subsort->currentIndex() < 0) {
            PVMessageBox(&dlg, QStringLiteral("请填写文字并选择类别。"), MsgIcon::Information, MsgButtons::Ok);
            return;
        }
        dlg.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    rule.field = RuleField(field->currentData().toInt());
    rule.match = RuleMatch(match->currentData().toInt());
    rule.sText = text->text().trimmed();
    rule.nSubSortID = subsort->currentData().toInt();
    return true;
}

void CImportRulesDlg_BK::OnAdd()
{
    CategoryRule r;
    if (!EditRule(r))
        return;
    m_rules.push_back(r);
    // A new rule goes to the end and is selected, so 上移 can move it up at once.
    Fill(int(m_rules.size()) - 1);
}

void CImportRulesDlg_BK::OnEdit()
{
    const int i = m_list->currentRow();
    // Nothing is selected when the list is empty, and currentRow is then -1.
    if (i < 0 || i >= int(m_rules.size()))
        return;
    CategoryRule r = m_rules[std::size_t(i)];
    if (EditRule(r)) {
        m_rules[std::size_t(i)] = r;
        Fill(i);
    }
}

void CImportRulesDlg_BK::OnDelete()
{
    const int i = m_list->currentRow();
    if (i < 0 || i >= int(m_rules.size()))
        return;
    // The second button, No, is the default, so a hasty Enter does not delete the rule.
    if (PVMessageBox(this, QStringLiteral("删除这条规则吗？\n\n%1").arg(RuleText(m_rules[std::size_t(i)], m_subsorts)),
                     MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second)
        != IDYES)
        return;
    m_rules.erase(m_rules.begin() + i);
    Fill(i);
}

void CImportRulesDlg_BK::OnMove(int by)
{
    const int i = m_list->currentRow();
    const int j = i + by;
    // Both ends are tested: 上移 on the first rule gives j = -1, 下移 on the last gives j equal to the
    // size. With nothing selected i is -1 and 下移 gives j = 0, which looks valid, so i needs its
    // own test.
    if (i < 0 || j < 0 || j >= int(m_rules.size()))
        return;
    std::swap(m_rules[std::size_t(i)], m_rules[std::size_t(j)]);
    // The selection follows the moved rule, so pressing the button again moves the same one
    // further.
    Fill(j);
}
