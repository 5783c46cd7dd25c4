/*
 * Builds the dialogs in which the user keeps accounts, currencies and income and expense
 * categories, plus the small editor forms they open. A base dialog owns the tree widget, the
 * button column and the keyboard handling, while the derived dialogs fill the rows from the
 * database and supply the handlers. Rows carry their id and kind as item data, and the handlers
 * read the selection from there. Most writes go through Change(), which shows a refusal or else
 * rebuilds the list, reselects the row and calls the host's callback. Editors run their write from
 * accept(), so a refused one leaves the typed values on screen.
 */
#include "BaseDataDialogs.h"

#include "BaseData.h"
#include "Database.h"
#include "IOTableOper.h"
#include "UserPrompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <vector>

using namespace basedata;

namespace {
// The row data sits in column 0. For a kind's root in the category tree this role holds 1 (income)
// or 0 (expense) instead of a database id, so check kKindRole before using it as an id.
constexpr int kIdRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;  // tree: 0 a kind's root, 1 a category, 2 a sub-category
// Accounts and categories keep their enabled flag here; the currency list stores its main-currency
// flag in the same role.
constexpr int kEnabledRole = Qt::UserRole + 2;

// The second button is the default, so a stray Enter answers No. Only an explicit Yes returns
// true; closing the box any other way counts as No.
bool AskNo(QWidget* parent, const QString& text)
{
    return PVMessageBox(parent, text, MsgIcon::Question, MsgButtons::YesNo, MsgDefault::Second) == IDYES;
}

QLineEdit* NameEdit(QWidget* parent, const QString& text, int max)
{
    auto* e = new QLineEdit(text, parent);
    // Longer text is refused with a message when saved, never cut here.
    e->setMaxLength(max + 20);
    return e;
}
}  // namespace

// ---------------------------------------------------------------- editors

BaseDataEditor::BaseDataEditor(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    auto* form = new QFormLayout;
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Enter in any field is 确定, wherever the focus went with Tab.
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    // The form has to be the first item of this layout: FormOf() fetches it by index 0 and casts
    // without checking.
    v->addLayout(form);
    v->addWidget(box);
}

// Without a callback the editor just closes. With one, the write runs while the dialog is still
// open, and false skips QDialog::accept(), so exec() goes on and the user can correct the input.
void BaseDataEditor::accept()
{
    if (!m_onOk || m_onOk())
        QDialog::accept();
}

// Works only on a BaseDataEditor, whose constructor puts a QVBoxLayout on the dialog and the form
// first in it. The casts are static, so another dialog or a changed layout order would give a bad
// pointer.
static QFormLayout* FormOf(QDialog* d)
{
    return static_cast<QFormLayout*>(static_cast<QVBoxLayout*>(d->layout())->itemAt(0)->layout());
}

void BaseDataEditor::setVisible(bool visible)
{
    // Only the step from hidden to shown sets up the order; by then the derived constructor or the
    // caller has added its rows. A repeated show leaves the focus where the user put it.
    if (visible && !isVisible()) {
        // The buttons are made before the fields the editors add, so by creation they would come
        // first: the editor opened on 确定, and Tab went to 取消, where Enter closed it unsaved.
        std::vector<QWidget*> chain;
        const QFormLayout* form = FormOf(this);
        for (int row = 0; row < form->rowCount(); ++row) {
            // A row has either a field beside its label or one widget across both columns, so both
            // roles are asked and the absent one gives a null item.
            for (auto role : {QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
                const QLayoutItem* item = form->itemAt(row, role);
                QWidget* w = item ? item->widget() : nullptr;
                // Plain labels take no Tab focus and drop out here, such as the example text and
                // the rate hint of the currency editor.
                if (w && (w->focusPolicy() & Qt::TabFocus))
                    chain.push_back(w);
            }
        }
        const auto* box = findChild<QDialogButtonBox*>();
        for (QAbstractButton* b : box->buttons())
            chain.push_back(b);
        // Links neighbours pairwise: for name, kind, 确定, 取消 the loop makes three calls, name to
        // kind, kind to 确定, 确定 to 取消.
        for (std::size_t i = 1; i < chain.size(); ++i)
            setTabOrder(chain[i - 1], chain[i]);
        if (!chain.empty())
            chain.front()->setFocus();
    }
    QDialog::setVisible(visible);
}

CurrencyEditor::CurrencyEditor(const QString& title, QWidget* parent) : BaseDataEditor(title, parent)
{
    QFormLayout* form = FormOf(this);
    name = NameEdit(this, QString(), kMaxNameLength);
    name->setObjectName(QStringLiteral("name"));
    sign = NameEdit(this, QString(), kMaxSignLength);
    sign->setObjectName(QStringLiteral("sign"));
    format = new QComboBox(this);
    format->setObjectName(QStringLiteral("format"));
    // The number of the format travels as item data, and that is what gets saved. The texts start
    // empty because UpdateExample() writes them from the current sign.
    for (int f = kFormatMin; f <= kFormatMax; ++f)
        format->addItem(QString(), f);
    rate = new QLineEdit(this);
    rate->setObjectName(QStringLiteral("rate"));
    // Six decimals match the lower bound 0.000001. The C locale below fixes the decimal separator
    // to a point, whatever the system's regional settings are.
    auto* validator = new QDoubleValidator(0.000001, kMaxRate, 6, rate);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    rate->setValidator(validator);
    example = new QLabel(this);
    example->setObjectName(QStringLiteral("example"));
    form->addRow(QStringLiteral("名称(&N)："), name);
    form->addRow(QStringLiteral("符号(&S)："), sign);
    form->addRow(QStringLiteral("显示格式(&F)："), format);
    form->addRow(QStringLiteral("示例："), example);
    form->addRow(QStringLiteral("汇率(&R)："), rate);
    form->addRow(new QLabel(QStringLiteral("汇率：1 个单位的这一币种值多少本位币。"), this));
    // Connected after the combo box is filled, so adding the items triggers no updates; the direct
    // call below does the first one, when all the widgets it touches exist.
    connect(sign, &QLineEdit::textChanged, this, &CurrencyEditor::UpdateExample);
    connect(format, &QComboBox::currentIndexChanged, this, &CurrencyEditor::UpdateExample);
    UpdateExample();
}

// The sign appears in the example of each format, so a change of sign rewrites all the item texts,
// not just the label. Setting item texts leaves the current index alone, so this does not trigger
// itself through currentIndexChanged.
void CurrencyEditor::UpdateExample()
{
    const QString s = sign->text().trimmed();
    for (int i = 0; i < format->count(); ++i)
        format->setItemText(i, QStringLiteral("%1：%2").arg(format->itemData(i).toInt()).arg(FormatExample(format->itemData(i).toInt(), s)));
    example->setText(FormatExample(format->currentData().toInt(), s));
}

// ---------------------------------------------------------------- the list dialogs

BaseDataDialog::BaseDataDialog(Connection& conn, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_changed(std::move(changed))
{
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    // Key events of the list pass through eventFilter() first, which gives Insert, Delete, Enter
    // and Ctrl+Up/Down their meaning here.
    m_list->installEventFilter(this);
    m_buttons = new QWidget(this);
    auto* v = new QVBoxLayout(m_buttons);
    v->setContentsMargins(0, 0, 0, 0);
    auto* h = new QHBoxLayout(this);
    h->addWidget(m_list, 1);
    h->addWidget(m_buttons);
    // The lambda calls the virtual function at the time of the signal, so a derived dialog's own
    // version runs once its constructor body has begun.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { OnEdit(); });
    resize(560, 360);
}

// The name becomes the object name by which Button() finds it again, so it must be unique within a
// dialog. Buttons appear from top to bottom in the order of the calls.
QPushButton* BaseDataDialog::AddButton(const char* name, const QString& text, const std::function<void()>& handler)
{
    auto* b = new QPushButton(text, m_buttons);
    b->setObjectName(QLatin1String(name));
    // Otherwise QDialog would let Enter press one of these buttons.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, handler] {
        handler();
        // The click may have taken the focus to the button; giving it back keeps the list's keys
        // working for the next step.
        m_list->setFocus();
    });
    static_cast<QVBoxLayout*>(m_buttons->layout())->addWidget(b);
    return b;
}

// Call it last in the derived constructor. Reload() needs the derived Refill(), which is not
// reachable from the base constructor, and the derived UpdateButtons() uses buttons by name
// without a null check.
void BaseDataDialog::FinishLayout()
{
    auto* v = static_cast<QVBoxLayout*>(m_buttons->layout());
    v->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), m_buttons);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(close);
    Reload();
    // Refill() leaves nothing selected, so the first row is chosen. In the category tree that is
    // the income root, for which edit, delete and the like stay disabled.
    if (m_list->topLevelItemCount() > 0 && !m_list->currentItem())
        m_list->setCurrentItem(m_list->topLevelItem(0));
    m_list->setFocus();
    UpdateButtons();
}

// Refill() destroys the rows, so the selection and any QTreeWidgetItem pointer held by a caller
// are gone afterwards. Copy ids and texts out first and select again by id.
void BaseDataDialog::Reload()
{
    Refill();
    // Columns as wide as their texts, the last taking the rest: at the default width of each the
    // account list ran past its right edge.
    for (int c = 0; c + 1 < m_list->columnCount(); ++c) {
        // The loop stops before the last column: with the five account columns it fits indexes 0
        // to 3.
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, m_list->columnWidth(c) + 12);  // a gap before the next column
    }
}

// Null when the dialog has no button of that name, which the base UpdateButtons() relies on.
QPushButton* BaseDataDialog::Button(const char* name) const
{
    return m_buttons->findChild<QPushButton*>(QLatin1String(name));
}

// A root of the category tree also answers here, with 1 for income and 0 for expense. The category
// handlers therefore look at kKindRole and do not trust a nonzero result.
std::int32_t BaseDataDialog::CurrentID() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->data(0, kIdRole).toInt() : 0;
}

// Selects the first match and scrolls to it; without a match the selection stays as it is.
// SelectID(1, 1) passes over the income root, which also holds 1 but has kind 0, and over a
// sub-category with id 1, which has kind 2.
void BaseDataDialog::SelectID(std::int32_t id, int kind)
{
    for (QTreeWidgetItemIterator it(m_list); *it; ++it) {
        const int k = (*it)->data(0, kKindRole).toInt();
        if ((*it)->data(0, kIdRole).toInt() == id && k != 0 && (kind == 0 || k == kind)) {
            m_list->setCurrentItem(*it);
            m_list->scrollToItem(*it);
            return;
        }
    }
}

// Refusals are expected outcomes: the message is shown, the list is left alone and false goes
// back, which keeps an editor open. A database error is not recoverable here and goes to
// ReportErrorAndExit(). On success the list is rebuilt before the host is told.
bool BaseDataDialog::Change(const std::function<void()>& write)
{
    try {
        write();
    } catch (const basedata::Refusal& r) {
        PVMessageBox(this, r.text(), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    } catch (const LedgerRefusal& r) {
        PVMessageBox(this, r.text(), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    // Id and kind are read before Reload() destroys the row. If the write deleted that row,
    // SelectID() finds nothing and the caller has to choose another.
    const std::int32_t keep = CurrentID();
    const int kind = m_list->currentItem() ? m_list->currentItem()->data(0, kKindRole).toInt() : 0;
    Reload();
    SelectID(keep, kind);
    if (m_changed)
        m_changed();
    return true;
}

// Returning true swallows the event. For Enter this matters: the list would otherwise also emit
// itemActivated, and the editor could open twice.
bool BaseDataDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride before it looks for a shortcut, and a widget that accepts it gets
    // the key as ordinary input. Ignoring it here, without passing it on to the list, lets the
    // shortcut lookup go ahead.
    if (watched == m_list && event->type() == QEvent::ShortcutOverride
        && (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)) {
        // The list's type-ahead search would take Alt+letter: leave it to the buttons' mnemonics.
        event->ignore();
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Button texts end in a marked letter, as in 删除(&D). Alt+D gives Key_D - Key_A = 3, so the
        // letter is D and the text searched for is "(&D)".
        if ((key->modifiers() & Qt::AltModifier) && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
            // Alt+letter that reached the list (no shortcut took it): the button of that mnemonic.
            const QString mark = QStringLiteral("(&%1)").arg(QChar(u'A' + (key->key() - Qt::Key_A)));
            for (QPushButton* b : m_buttons->findChildren<QPushButton*>()) {
                // Disabled buttons are passed over, so a key cannot start what the button itself
                // would refuse. If nothing matches, the key goes on to the switch below.
                if (b->isEnabled() && b->text().contains(mark)) {
                    b->click();
                    return true;
                }
            }
        }
        // These keys call the handlers directly and bypass the enabled state of the buttons, which
        // is why the handlers check the selection themselves.
        switch (key->key()) {
        case Qt::Key_Insert: OnAdd(); return true;
        case Qt::Key_Delete: OnDelete(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: OnEdit(); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Without Ctrl the arrows fall through to the list and move the selection as usual.
            if (ctrl) {
                OnMove(key->key() == Qt::Key_Up ? -1 : 1);
                return true;
            }
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The names cover accounts and currencies together; a dialog lacking one of the buttons simply
// skips it.
void BaseDataDialog::UpdateButtons()
{
    const bool any = CurrentID() != 0;
    for (const char* n : {"edit", "delete", "toggle", "up", "down", "main"}) {
        if (QPushButton* b = Button(n))
            b->setEnabled(any);
    }
}

// ---------------------------------------------------------------- accounts

namespace {
// The widgets belong to the editor they were made for, so the struct is valid only as long as that
// editor lives.
struct AccountForm {
    QLineEdit* name;
    QLineEdit* code;
    QComboBox* kind;
};

AccountForm MakeAccountForm(BaseDataEditor& d, const Account& a)
{
    QFormLayout* form = FormOf(&d);
    AccountForm f{NameEdit(&d, a.sName, kMaxNameLength), NameEdit(&d, a.sCode, kMaxCodeLength), new QComboBox(&d)};
    f.name->setObjectName(QStringLiteral("name"));
    f.code->setObjectName(QStringLiteral("code"));
    f.kind->setObjectName(QStringLiteral("kind"));
    for (const AccountKind& k : AccountKinds())
        f.kind->addItem(QString::fromUtf16(k.name), k.nType);
    // A type missing from AccountKinds() gets its own entry. Without it nothing would be selected,
    // and saving would turn the empty item data into type 0.
    if (f.kind->findData(a.nType) < 0)
        f.kind->addItem(AccountKindName(a.nType), a.nType);
    f.kind->setCurrentIndex(f.kind->findData(a.nType));
    form->addRow(QStringLiteral("名称(&N)："), f.name);
    form->addRow(QStringLiteral("帐号(&C)："), f.code);
    form->addRow(QStringLiteral("类型(&T)："), f.kind);
    return f;
}
}  // namespace

AccountsDialog::AccountsDialog(Connection& conn, std::function<void()> changed, QWidget* parent)
    : BaseDataDialog(conn, std::move(changed), parent)
{
    setWindowTitle(QStringLiteral("帐户"));
    m_list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("帐号"), QStringLiteral("类型"),
                             QStringLiteral("状态"), QStringLiteral("记录数")});
    AddButton("add", QStringLiteral("添加(&A)…"), [this] { OnAdd(); });
    AddButton("edit", QStringLiteral("修改(&E)…"), [this] { OnEdit(); });
    AddButton("delete", QStringLiteral("删除(&D)"), [this] { OnDelete(); });
    AddButton("toggle", QStringLiteral("停用(&S)"), [this] { OnToggle(); });
    AddButton("up", QStringLiteral("上移(&U)"), [this] { OnMove(-1); });
    // The mnemonic is W because D already belongs to 删除; eventFilter() clicks the first enabled
    // button with the letter, so the letters must differ within a dialog.
    AddButton("down", QStringLiteral("下移(&W)"), [this] { OnMove(1); });
    FinishLayout();
}

void AccountsDialog::Refill()
{
    m_list->clear();
    for (const Account& a : Accounts(m_conn)) {
        auto* item = new QTreeWidgetItem(m_list, {a.sName, a.sCode, AccountKindName(a.nType),
                                                  a.bEnable ? QStringLiteral("启用") : QStringLiteral("停用"),
                                                  QString::number(a.movements)});
        item->setData(0, kIdRole, a.nID);
        // Any nonzero kind would do in a flat list, but SelectID() skips kind 0.
        item->setData(0, kKindRole, 1);
        item->setData(0, kEnabledRole, a.bEnable);
        // The 5 is the number of header labels set in the constructor; a new column has to be
        // counted here as well.
        if (!a.bEnable)
            for (int c = 0; c < 5; ++c)
                item->setForeground(c, palette().color(QPalette::Disabled, QPalette::Text));
    }
}

// The caption names the action, not the state: a disabled account shows 启用, an enabled one or no
// selection shows 停用.
void AccountsDialog::UpdateButtons()
{
    BaseDataDialog::UpdateButtons();
    const QTreeWidgetItem* item = m_list->currentItem();
    Button("toggle")->setText(item && !item->data(0, kEnabledRole).toBool() ? QStringLiteral("启用(&S)")
                                                                           : QStringLiteral("停用(&S)"));
}

void AccountsDialog::OnAdd()
{
    BaseDataEditor d(QStringLiteral("添加帐户"), this);
    const AccountForm f = MakeAccountForm(d, Account{});
    std::int32_t added = 0;
    // The write runs inside exec() and fills added through the reference. Change() reselects the
    // row that was current before, so the new account is selected only after the editor has
    // closed.
    d.m_onOk = [&] {
        return Change([&] {
            added = AddAccount(m_conn, {f.name->text(), f.code->text(), f.kind->currentData().toInt()});
        });
    };
    if (d.exec() == QDialog::Accepted)
        SelectID(added);
}

void AccountsDialog::OnEdit()
{
    const std::int32_t id = CurrentID();
    if (id == 0)
        return;
    Account a;
    // The row shows the type only as text, so the account is looked up again to get its type
    // number for the form.
    for (const Account& x : Accounts(m_conn))
        if (x.nID == id)
            a = x;
    BaseDataEditor d(QStringLiteral("修改帐户"), this);
    const AccountForm f = MakeAccountForm(d, a);
    d.m_onOk = [&] {
        return Change([&] { EditAccount(m_conn, id, {f.name->text(), f.code->text(), f.kind->currentData().toInt()}); });
    };
    d.exec();
}

// Calls Delete() directly instead of through Change(), because a refusal may carry the offer to
// disable the account, which Change() would reduce to a plain message.
void AccountsDialog::OnDelete()
{
    const std::int32_t id = CurrentID();
    if (id == 0)
        return;
    const QString name = m_list->currentItem()->text(0);
    if (!AskNo(this, QStringLiteral("确实要删除帐户“%1”吗？").arg(name)))
        return;
    try {
        Delete(m_conn, basedata::List::Account, id);
    } catch (const basedata::Refusal& r) {
        // Three ways out: the account can be disabled and the user agrees, so Change() does that
        // and refreshes; the user declines and nothing more happens; or disabling is no option and
        // only the message is shown.
        if (r.canDisable() && AskNo(this, r.text() + QStringLiteral("\n\n是否停用帐户“%1”？").arg(name)))
            Change([&] { SetEnabled(m_conn, basedata::List::Account, id, false); });
        else if (!r.canDisable())
            PVMessageBox(this, r.text(), MsgIcon::Warning, MsgButtons::Ok);
        return;
    } catch (const LedgerRefusal& r) {
        PVMessageBox(this, r.text(), MsgIcon::Warning, MsgButtons::Ok);
        return;
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    // Reached only after a successful delete, so the refresh and the notice that Change() would
    // give are done here. The old row is gone and the first one is selected.
    Reload();
    if (m_changed)
        m_changed();
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void AccountsDialog::OnToggle()
{
    const std::int32_t id = CurrentID();
    if (id == 0)
        return;
    // Read before the write, since the row does not survive the reload inside Change().
    const bool enable = !m_list->currentItem()->data(0, kEnabledRole).toBool();
    Change([&] { SetEnabled(m_conn, basedata::List::Account, id, enable); });
    UpdateButtons();
}

// A step of -1 goes up and 1 goes down. Change() selects the same account again by id, so repeated
// presses carry one account along.
void AccountsDialog::OnMove(int step)
{
    const std::int32_t id = CurrentID();
    if (id != 0)
        Change([&] { Move(m_conn, basedata::List::Account, id, step); });
}

// ---------------------------------------------------------------- currencies

CurrenciesDialog::CurrenciesDialog(Connection& conn, std::function<void()> changed, QWidget* parent)
    : BaseDataDialog(conn, std::move(changed), parent)
{
    setWindowTitle(QStringLiteral("币种"));
    m_list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("符号"), QStringLiteral("示例"),
                             QStringLiteral("汇率"), QStringLiteral("本位币"), QStringLiteral("记录数")});
    AddButton("add", QStringLiteral("添加(&A)…"), [this] { OnAdd(); });
    AddButton("edit", QStringLiteral("修改(&E)…"), [this] { OnEdit(); });
    AddButton("delete", QStringLiteral("删除(&D)"), [this] { OnDelete(); });
    AddButton("main", QStringLiteral("设为本位币(&M)…"), [this] { OnMakeMain(); });
    AddButton("up", QStringLiteral("上移(&U)"), [this] { OnMove(-1); });
    AddButton("down", QStringLiteral("下移(&W)"), [this] { OnMove(1); });
    FinishLayout();
}

void CurrenciesDialog::Refill()
{
    m_list->clear();
    for (const Currency& c : Currencies(m_conn)) {
        auto* item = new QTreeWidgetItem(m_list, {c.sName, c.sSign, FormatExample(c.nShowFormat, c.sSign),
                                                  RateText(c.fRate), c.bMain ? QStringLiteral("是") : QString(),
                                                  QString::number(c.movements)});
        item->setData(0, kIdRole, c.nID);
        item->setData(0, kKindRole, 1);
        item->setData(0, kEnabledRole, c.bMain);  // here: the main one
    }
}

// The base enables this button for any selected row; here it is narrowed to a currency that is not
// the main one yet.
void CurrenciesDialog::UpdateButtons()
{
    BaseDataDialog::UpdateButtons();
    const QTreeWidgetItem* item = m_list->currentItem();
    Button("main")->setEnabled(item && !item->data(0, kEnabledRole).toBool());
}

void CurrenciesDialog::OnAdd()
{
    CurrencyEditor d(QStringLiteral("添加币种"), this);
    std::int32_t added = 0;
    d.m_onOk = [&] {
        // The validator still lets unfinished text stand, such as an empty field, so the rate is
        // parsed again. On failure false is returned before any write, and the editor stays open
        // with the focus in the rate.
        const std::optional<double> rate = ParseRate(d.rate->text());
        if (!rate) {
            PVMessageBox(&d, QStringLiteral("汇率无效：应为大于 0、不超过 %1 的数。").arg(RateText(kMaxRate)), MsgIcon::Warning);
            d.rate->setFocus();
            return false;
        }
        return Change([&] {
            added = AddCurrency(m_conn, {d.name->text(), d.sign->text(), d.format->currentData().toInt(), *rate});
        });
    };
    if (d.exec() == QDialog::Accepted)
        SelectID(added);
}

void CurrenciesDialog::OnEdit()
{
    const std::int32_t id = CurrentID();
    if (id == 0)
        return;
    Currency c;
    for (const Currency& x : Currencies(m_conn))
        if (x.nID == id)
            c = x;
    CurrencyEditor d(QStringLiteral("修改币种"), this);
    d.name->setText(c.sName);
    d.sign->setText(c.sSign);
    const int fi = d.format->findData(c.nShowFormat);
    // A stored format outside the offered range selects the first entry, and that entry is what 确定
    // then saves.
    d.format->setCurrentIndex(fi < 0 ? 0 : fi);
    d.rate->setText(RateText(c.fRate));
    d.rate->setEnabled(!c.bMain);  // the main currency's rate is 1
    d.m_onOk = [&] {
        // The rate starts empty and is filled only for a currency other than the main one whose
        // rate was really changed.
        CurrencyInput in{d.name->text(), d.sign->text(), d.format->currentData().toInt(), std::nullopt};
        bool recompute = false;
        if (!c.bMain) {
            const std::optional<double> rate = ParseRate(d.rate->text());
            if (!rate) {
                PVMessageBox(&d, QStringLiteral("汇率无效：应为大于 0、不超过 %1 的数。").arg(RateText(kMaxRate)),
                             MsgIcon::Warning);
                d.rate->setFocus();
                return false;
            }
            if (*rate != c.fRate) {
                in.fRate = *rate;
                // The question comes only when there are records to convert: with 0 movements the
                // condition ends there and recompute stays false. Answering No does not cancel the
                // edit; the new rate is still saved, just without recomputing.
                recompute = c.movements > 0
                    && AskNo(&d, QStringLiteral("币种“%1”已有 %2 笔记录。是否按新汇率重新换算它们的本位币金额？\n\n"
                                                "选“否”时已有记录保持记入时的换算金额。")
                                     .arg(c.sName)
                                     .arg(c.movements));
            }
        }
        return Change([&] { EditCurrency(m_conn, id, in, recompute); });
    };
    d.exec();
}

void CurrenciesDialog::OnDelete()
{
    const std::int32_t id = CurrentID();
    if (id == 0)
        return;
    if (!AskNo(this, QStringLiteral("确实要删除币种“%1”吗？").arg(m_list->currentItem()->text(0))))
        return;
    // No disabling is offered for currencies, so Change() can handle a refusal with its message.
    // After a successful delete it finds no row to reselect, hence the first one.
    if (Change([&] { Delete(m_conn, basedata::List::Currency, id); }) && m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

void CurrenciesDialog::OnMakeMain()
{
    const std::int32_t id = CurrentID();
    if (id == 0)
        return;
    const QString name = m_list->currentItem()->text(0);
    if (!AskNo(this, QStringLiteral("确实要把“%1”设为本位币吗？\n\n所有币种的汇率都将改为对“%1”的汇率。").arg(name)))
        return;
    // Only the first question can cancel. By this point the change goes ahead, and No merely
    // leaves recompute false.
    const bool recompute = AskNo(this, QStringLiteral("是否按新的汇率重新换算所有已有记录的本位币金额？\n\n"
                                                      "选“否”时已有记录保持记入时的换算金额。"));
    Change([&] { SetMainCurrency(m_conn, id, recompute); });
    UpdateButtons();
}

void CurrenciesDialog::OnMove(int step)
{
    const std::int32_t id = CurrentID();
    if (id != 0)
        Change([&] { Move(m_conn, basedata::List::Currency, id, step); });
}

// ---------------------------------------------------------------- categories

CategoriesDialog::CategoriesDialog(Connection& conn, std::function<void()> changed, QWidget* parent)
    : BaseDataDialog(conn, std::move(changed), parent)
{
    setWindowTitle(QStringLiteral("收支类别"));
    m_list->setRootIsDecorated(true);
    m_list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("状态"), QStringLiteral("记录数")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    AddButton("add", QStringLiteral("添加类别(&A)…"), [this] { OnAdd(); });
    AddButton("addsub", QStringLiteral("添加子类别(&B)…"), [this] { OnAddSub(); });
    AddButton("edit", QStringLiteral("修改(&E)…"), [this] { OnEdit(); });
    AddButton("delete", QStringLiteral("删除(&D)"), [this] { OnDelete(); });
    AddButton("toggle", QStringLiteral("停用(&S)"), [this] { OnToggle(); });
    AddButton("up", QStringLiteral("上移(&U)"), [this] { OnMove(-1); });
    AddButton("down", QStringLiteral("下移(&W)"), [this] { OnMove(1); });
    FinishLayout();
}

// False also for a kind's root and for no selection, so it does not by itself prove that a
// sub-category is selected.
bool CategoriesDialog::CurrentIsCategory() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    return item && item->data(0, kKindRole).toInt() == 1;
}

void CategoriesDialog::Refill()
{
    m_list->clear();
    // Index 0 is income and 1 is expense, while the value stored in a root is the other way round:
    // roots[0] holds 1 and roots[1] holds 0.
    QTreeWidgetItem* roots[2] = {new QTreeWidgetItem(m_list, {QStringLiteral("收入")}),
                                 new QTreeWidgetItem(m_list, {QStringLiteral("支出")})};
    for (int i = 0; i < 2; ++i) {
        roots[i]->setData(0, kIdRole, i == 0 ? 1 : 0);  // the kind: 1 income
        roots[i]->setData(0, kKindRole, 0);
    }
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    // Maps each category id to its row, so the second loop can hang a sub-category under its
    // parent without searching the tree. The categories have to be in place first.
    std::map<std::int32_t, QTreeWidgetItem*> cats;
    for (const Category& c : Categories(m_conn)) {
        auto* item = new QTreeWidgetItem(roots[c.income ? 0 : 1],
                                         {c.sName, c.enabled ? QString() : QStringLiteral("停用"), QString::number(c.movements)});
        item->setData(0, kIdRole, c.nID);
        item->setData(0, kKindRole, 1);
        item->setData(0, kEnabledRole, c.enabled);
        if (!c.enabled)
            item->setForeground(0, grey);
        cats[c.nID] = item;
    }
    for (const SubCategory& s : SubCategories(m_conn)) {
        const auto parent = cats.find(s.nParentID);
        // A sub-category whose parent is not among the listed categories is left out of the tree.
        if (parent == cats.end())
            continue;
        auto* item = new QTreeWidgetItem(parent->second, {s.sName, s.enabled ? QString() : QStringLiteral("停用"),
                                                          QString::number(s.movements)});
        item->setData(0, kIdRole, s.nID);
        item->setData(0, kKindRole, 2);
        item->setData(0, kEnabledRole, s.enabled);
        if (!s.enabled)
            item->setForeground(0, grey);
    }
    // Newly made rows start collapsed, so each rebuild has to open them again.
    m_list->expandAll();
}

// Does not call the base version, which would enable the buttons on the income root because its
// stored value is 1. Here -1 means no selection and 0 a root, so above 0 leaves categories and
// sub-categories.
void CategoriesDialog::UpdateButtons()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    const int kind = item ? item->data(0, kKindRole).toInt() : -1;
    for (const char* n : {"edit", "delete", "toggle", "up", "down"})
        Button(n)->setEnabled(kind > 0);
    Button("addsub")->setEnabled(kind > 0);
    Button("toggle")->setText(kind > 0 && !item->data(0, kEnabledRole).toBool() ? QStringLiteral("启用(&S)")
                                                                               : QStringLiteral("停用(&S)"));
}

void CategoriesDialog::OnAdd()
{
    // Under the kind of what is selected; expense when nothing is.
    QTreeWidgetItem* item = m_list->currentItem();
    // Climbs from a sub-category through its category to the root, which alone holds the income or
    // expense value.
    while (item && item->parent())
        item = item->parent();
    bool income = item && item->data(0, kIdRole).toInt() == 1;
    BaseDataEditor d(QStringLiteral("添加收支类别"), this);
    auto* kind = new QComboBox(&d);
    kind->setObjectName(QStringLiteral("kind"));
    kind->addItem(QStringLiteral("收入"), true);
    kind->addItem(QStringLiteral("支出"), false);
    kind->setCurrentIndex(income ? 0 : 1);
    QLineEdit* name = NameEdit(&d, QString(), kMaxNameLength);
    name->setObjectName(QStringLiteral("name"));
    FormOf(&d)->addRow(QStringLiteral("名称(&N)："), name);
    FormOf(&d)->addRow(QStringLiteral("收入或支出(&K)："), kind);
    std::int32_t added = 0;
    d.m_onOk = [&] { return Change([&] { added = AddCategory(m_conn, kind->currentData().toBool(), name->text()); }); };
    // The kind is passed because a sub-category may have the same number as the new category.
    if (d.exec() == QDialog::Accepted)
        SelectID(added, 1);
}

void CategoriesDialog::OnAddSub()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || item->data(0, kKindRole).toInt() == 0)
        return;
    // With a sub-category selected, the new one becomes its sibling, under the same category.
    if (item->data(0, kKindRole).toInt() == 2)
        item = item->parent();
    // Copied as a number because the write reloads the tree while the editor is still open, after
    // which item no longer exists; the callback must not touch it.
    const std::int32_t parent = item->data(0, kIdRole).toInt();
    BaseDataEditor d(QStringLiteral("添加子类别"), this);
    QLineEdit* name = NameEdit(&d, QString(), kMaxNameLength);
    name->setObjectName(QStringLiteral("name"));
    FormOf(&d)->addRow(QStringLiteral("类别："), new QLabel(item->text(0), &d));
    FormOf(&d)->addRow(QStringLiteral("名称(&N)："), name);
    std::int32_t added = 0;
    d.m_onOk = [&] { return Change([&] { added = AddSubCategory(m_conn, parent, name->text()); }); };
    if (d.exec() == QDialog::Accepted)
        SelectID(added, 2);
}

void CategoriesDialog::OnEdit()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // Enter and double-click reach this on a root too, and a root has no record behind it to
    // change.
    if (!item || item->data(0, kKindRole).toInt() == 0)
        return;
    const std::int32_t id = item->data(0, kIdRole).toInt();
    const bool category = item->data(0, kKindRole).toInt() == 1;
    BaseDataEditor d(category ? QStringLiteral("修改收支类别") : QStringLiteral("修改子类别"), this);
    QLineEdit* name = NameEdit(&d, item->text(0), kMaxNameLength);
    name->setObjectName(QStringLiteral("name"));
    FormOf(&d)->addRow(QStringLiteral("名称(&N)："), name);
    QComboBox* parent = nullptr;
    std::int32_t oldParent = 0;
    if (!category) {
        // A sub-category can go under another category of its kind.
        oldParent = item->parent()->data(0, kIdRole).toInt();
        parent = new QComboBox(&d);
        parent->setObjectName(QStringLiteral("category"));
        // The chain sub-category, category, root is sure to exist, since Refill() creates
        // sub-categories only under a category. Taking the root's children limits the choice to
        // the same kind.
        QTreeWidgetItem* root = item->parent()->parent();
        for (int i = 0; i < root->childCount(); ++i)
            parent->addItem(root->child(i)->text(0), root->child(i)->data(0, kIdRole));
        parent->setCurrentIndex(parent->findData(oldParent));
        FormOf(&d)->addRow(QStringLiteral("所属类别(&P)："), parent);
    }
    d.m_onOk = [&] {
        return Change([&] {
            // Renaming and moving share one transaction, committed only after both have gone
            // through; a refusal thrown by either one skips Commit() and reaches Change().
            Transaction tx(m_conn);
            if (category) {
                RenameCategory(m_conn, id, name->text());
            } else {
                RenameSubCategory(m_conn, id, name->text());
                // The move runs only when another category was chosen, so a plain rename does not
                // touch the parent.
                if (parent->currentData().toInt() != oldParent)
                    MoveSubCategory(m_conn, id, parent->currentData().toInt());
            }
            tx.Commit();
        });
    };
    d.exec();
}

void CategoriesDialog::OnDelete()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || item->data(0, kKindRole).toInt() == 0)
        return;
    const std::int32_t id = item->data(0, kIdRole).toInt();
    // The kind of the row decides which list the id belongs to; the same number can mean a
    // category in one and a sub-category in the other.
    const basedata::List list = item->data(0, kKindRole).toInt() == 1 ? basedata::List::Category : basedata::List::SubCategory;
    const QString name = item->text(0);
    if (!AskNo(this, QStringLiteral("确实要删除%1“%2”吗？").arg(ListNoun(list), name)))
        return;
    try {
        Delete(m_conn, list, id);
    } catch (const basedata::Refusal& r) {
        if (r.canDisable() && AskNo(this, r.text() + QStringLiteral("\n\n是否停用“%1”？").arg(name)))
            Change([&] { SetEnabled(m_conn, list, id, false); });
        else if (!r.canDisable())
            PVMessageBox(this, r.text(), MsgIcon::Warning, MsgButtons::Ok);
        return;
    } catch (const LedgerRefusal& r) {
        PVMessageBox(this, r.text(), MsgIcon::Warning, MsgButtons::Ok);
        return;
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    // The row still exists here, as nothing has been reloaded on this path, but it will not after
    // Reload(). So the parent's id and kind are taken out first.
    QTreeWidgetItem* parent = item->parent();
    const std::int32_t parentId = parent ? parent->data(0, kIdRole).toInt() : 0;
    const bool parentIsCategory = parent && parent->data(0, kKindRole).toInt() == 1;
    Reload();
    // After deleting a sub-category its category is selected, so work can go on there. A deleted
    // category has only a root above it, and no row is reselected.
    if (parentIsCategory)
        SelectID(parentId, 1);
    if (m_changed)
        m_changed();
}

void CategoriesDialog::OnToggle()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || item->data(0, kKindRole).toInt() == 0)
        return;
    const basedata::List list = item->data(0, kKindRole).toInt() == 1 ? basedata::List::Category : basedata::List::SubCategory;
    const std::int32_t id = item->data(0, kIdRole).toInt();
    // The list, the id and the new state are all taken from the row before Change() rebuilds the
    // tree.
    const bool enable = !item->data(0, kEnabledRole).toBool();
    Change([&] { SetEnabled(m_conn, list, id, enable); });
    UpdateButtons();
}

// Change() restores the selection by id and kind, so the moved row stays current and can be moved
// again at once.
void CategoriesDialog::OnMove(int step)
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || item->data(0, kKindRole).toInt() == 0)
        return;
    const basedata::List list = item->data(0, kKindRole).toInt() == 1 ? basedata::List::Category : basedata::List::SubCategory;
    const std::int32_t id = item->data(0, kIdRole).toInt();
    Change([&] { Move(m_conn, list, id, step); });
}
