/*
 * Shows a form for one ledger movement, checks what was typed and hands it to a write callback
 * supplied by the caller. The constructor builds the fields and loads accounts, currencies and
 * recent remarks; Start then presets them for a new or an existing movement. A change of kind
 * decides which rows are visible and reloads the categories, which in turn reload the
 * sub-categories. Saving first collects the form into a MovementInput and then calls the callback;
 * the dialog itself reads the database but writes only through that callback. A refused save
 * leaves the dialog open with its contents.
 */
#include "EntryDlg_BK.h"

#include "AmountEdit.h"
#include "Database.h"
#include "MoneyText.h"
#include "QXButton.h"
#include "UserPrompt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using ledger::MoveKind;

namespace {
// Splits a yyyymmdd integer: 20240315 gives 20240315 / 10000 = 2024, 202403 % 100 = 3 and 20240315
// % 100 = 15.
QDate DateOf(std::int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }

// Selects by the stored id, not by the text; a value the list does not hold leaves the current
// selection as it was.
void SelectData(QComboBox* box, int value)
{
    const int i = box->findData(value);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// Returns -1 when nothing is selected, which stays distinct from 0, the id of cash in the account
// lists.
int DataOf(const QComboBox* box) { return box->currentIndex() < 0 ? -1 : box->currentData().toInt(); }

// A currency without a row yields 0.0, which UpdateRate takes as "no rate known".
double RateOf(Connection& conn, int nCurrID)
{
    Statement st(conn, "SELECT fRate FROM [Currency] WHERE nID = ?1");
    st.Bind(nCurrID);
    return st.Step() ? st.GetDouble(0) : 0.0;
}
}  // namespace

// Indexed by the position in the kind box, so the order must match the labels added in the
// constructor. Withdraw has no entry of its own: it shares the Deposit position and is told apart
// by the direction box.
const MoveKind CEntryDlg_BK::kKinds[6] = {MoveKind::Expense, MoveKind::Income,   MoveKind::Transfer,
                                          MoveKind::Deposit, MoveKind::Exchange, MoveKind::Settle};

CEntryDlg_BK::CEntryDlg_BK(Connection& conn, std::int32_t nHostCurrID, Write write, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_write(std::move(write))
{
    setWindowTitle(QStringLiteral("记一笔"));
    // One width for every kind, so that the dialog does not jump as the kind changes.
    setMinimumWidth(440);
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds a label and field to the next grid row. labelOut hands back the label so that
    // OnKindChanged can hide or reword it; beside puts a second widget, here a currency box, in
    // the same cell.
    auto addRow = [&](const QString& label, QWidget* field, QLabel** labelOut = nullptr, QWidget* beside = nullptr) {
        auto* l = new QLabel(label, this);
        l->setBuddy(field);
        grid->addWidget(l, row, 0, Qt::AlignRight);
        if (beside) {
            auto* h = new QHBoxLayout;
            h->addWidget(field, 1);
            h->addWidget(beside);
            grid->addLayout(h, row, 1);
        } else {
            grid->addWidget(field, row, 1);
        }
        if (labelOut)
            *labelOut = l;
        ++row;
    };

    m_kind = new QComboBox(this);
    // Same order as kKinds; a kind added to one must be added at the same place in the other.
    for (const char* k : {"支出", "收入", "转账", "存取", "兑换", "结算"})
        m_kind->addItem(QString::fromUtf8(k));
    addRow(QStringLiteral("类型"), m_kind);

    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    addRow(QStringLiteral("日期"), m_date);

    m_direction = new QComboBox(this);
    // The item data are MoveKind values, which Kind() casts straight back.
    m_direction->addItem(QStringLiteral("存入（现金存入帐户）"), int(MoveKind::Deposit));
    m_direction->addItem(QStringLiteral("取出（从帐户取出现金）"), int(MoveKind::Withdraw));
    addRow(QStringLiteral("存取"), m_direction, &m_directionLabel);

    m_amount = new CAmountEdit(this);
    m_amount->CreateCalculator();
    m_curr = new QComboBox(this);
    addRow(QStringLiteral("金额"), m_amount, &m_amountLabel, m_curr);

    m_toAmount = new CAmountEdit(this);
    m_toAmount->CreateCalculator();
    m_toCurr = new QComboBox(this);
    addRow(QStringLiteral("兑入金额"), m_toAmount, &m_toAmountLabel, m_toCurr);
    m_rate = new QLabel(this);
    m_rate->setWordWrap(true);
    // The rate text has no label, so it bypasses addRow and must advance the row itself.
    grid->addWidget(m_rate, row++, 1);

    m_sort = new QComboBox(this);
    addRow(QStringLiteral("分类"), m_sort, &m_sortLabel);
    m_subSort = new QComboBox(this);
    addRow(QStringLiteral("细类"), m_subSort, &m_subSortLabel);

    m_account = new QComboBox(this);
    addRow(QStringLiteral("帐户"), m_account, &m_accountLabel);
    m_toAccount = new QComboBox(this);
    addRow(QStringLiteral("转入帐户"), m_toAccount, &m_toAccountLabel);

    m_remark = new QComboBox(this);
    m_remark->setEditable(true);
    // Without NoInsert, Return in the editable box would add the typed text to the list of past
    // remarks.
    m_remark->setInsertPolicy(QComboBox::NoInsert);
    addRow(QStringLiteral("备注"), m_remark);

    auto* buttons = new QHBoxLayout;
    m_ok = new CQXButton(QStringLiteral("确定"), this);
    m_again = new CQXButton(QStringLiteral("再记一笔"), this);
    m_cancel = new CQXButton(QStringLiteral("取消"), this);
    m_ok->setDefault(true);
    // Buttons in a dialog are auto-default, so a focused one would otherwise take over the default
    // role from the confirm button.
    m_again->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    for (CQXButton* b : {m_ok, m_again, m_cancel}) {
        b->CreateBmp();
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row, 0, 1, 2);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_again, &QPushButton::clicked, this, [this] { OnAgain(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The choices the ledger offers.
    m_account->addItem(QStringLiteral("现金"), 0);
    // Cash is added by hand as id 0 and comes first; the query below leaves out nID 0 so that it
    // is not listed twice.
    m_toAccount->addItem(QStringLiteral("现金"), 0);
    {
        Statement st(m_conn, "SELECT nID, sName FROM Account WHERE bEnable <> 0 AND nID <> 0 ORDER BY nSerial, nID");
        while (st.Step()) {
            m_account->addItem(st.GetText(1, true), st.GetLong(0));
            m_toAccount->addItem(st.GetText(1, true), st.GetLong(0));
        }
    }
    int mainCurr = -1;
    {
        Statement st(m_conn, "SELECT nID, sName, bMain FROM [Currency] ORDER BY nSerial, nID");
        while (st.Step()) {
            m_curr->addItem(st.GetText(1, true), st.GetLong(0));
            m_toCurr->addItem(st.GetText(1, true), st.GetLong(0));
            // Only the first currency flagged as main counts, in the list's own order.
            if (st.GetLong(2) != 0 && mainCurr < 0)
                mainCurr = st.GetLong(0);
        }
    }
    // The host's currency wins if it is a real one (above 0), else the main currency. If neither
    // is found, the first item stays selected.
    SelectData(m_curr, nHostCurrID > 0 ? nHostCurrID : mainCurr);
    {
        // The last remarks typed, newest first; read from the newest rows only.
        Statement st(m_conn,
                     "SELECT sRemark FROM (SELECT sRemark, nID FROM InOut ORDER BY nID DESC LIMIT 500) "
                     "WHERE sRemark <> '' GROUP BY sRemark ORDER BY MAX(nID) DESC LIMIT 10");
        while (st.Step())
            m_remark->addItem(st.GetText(0, true));
        // Filling the box selects its first item, so the selection and the text are cleared to
        // start with an empty remark.
        m_remark->setCurrentIndex(-1);
        m_remark->setEditText(QString());
    }

    // Connected only after the boxes are filled, so the filling does not run these handlers; the
    // closing call to OnKindChanged sets up the first layout instead.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { OnKindChanged(); });
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this] { FillSubSorts(); });
    connect(m_amount, &QLineEdit::textChanged, this, [this] { UpdateRate(); });
    connect(m_toAmount, &QLineEdit::textChanged, this, [this] { UpdateRate(); });
    connect(m_curr, &QComboBox::currentIndexChanged, this, [this] { UpdateRate(); });
    connect(m_toCurr, &QComboBox::currentIndexChanged, this, [this] { UpdateRate(); });
    OnKindChanged();
}

CEntryDlg_BK::~CEntryDlg_BK() = default;

QLineEdit* CEntryDlg_BK::RemarkEdit() const { return m_remark->lineEdit(); }

QDate CEntryDlg_BK::LastDate() const { return m_date->date(); }

// The kind to be written, as opposed to the one shown: with the deposit entry chosen, the
// direction box decides between Deposit and Withdraw.
MoveKind CEntryDlg_BK::Kind() const
{
    const int i = m_kind->currentIndex();
    const MoveKind k = kKinds[i < 0 ? 0 : i];
    if (k == MoveKind::Deposit)
        return MoveKind(DataOf(m_direction));
    return k;
}

// Presets the form from a movement. Zero or negative ids and dates that mean "not given" leave the
// constructor's choice in place, and amounts and the remark are loaded only when editing.
void CEntryDlg_BK::Start(const ledger::MovementInput& in, bool editing)
{
    m_editing = editing;
    setWindowTitle(editing ? QStringLiteral("修改") : QStringLiteral("记一笔"));
    // Recording another one makes no sense while changing an existing movement; OnAgain refuses it
    // as well.
    m_again->setVisible(!editing);
    // Withdraw is not in kKinds, so the search below would find nothing without this mapping.
    const MoveKind shown = in.kind == MoveKind::Withdraw ? MoveKind::Deposit : in.kind;
    for (int i = 0; i < 6; ++i)
        if (kKinds[i] == shown)
            m_kind->setCurrentIndex(i);
    SelectData(m_direction, int(in.kind == MoveKind::Withdraw ? MoveKind::Withdraw : MoveKind::Deposit));
    if (in.nDate > 0)
        m_date->setDate(DateOf(in.nDate));
    if (in.nCurrID > 0)
        SelectData(m_curr, in.nCurrID);
    SelectData(m_account, in.nAccountID);
    // An exchange within one account carries no second account (-1, as Collect writes it), so the
    // box then shows the same account on both sides.
    if (in.nToAccountID >= 0)
        SelectData(m_toAccount, in.nToAccountID);
    else if (in.kind == MoveKind::Exchange)
        SelectData(m_toAccount, in.nAccountID);
    if (in.nToCurrID > 0)
        SelectData(m_toCurr, in.nToCurrID);
    if (editing) {
        // The ledger counts in hundredths: 12345 is shown as 123.45.
        m_amount->SetValue(in.nAmount / 100.0);
        if (in.kind == MoveKind::Exchange)
            m_toAmount->SetValue(in.nToAmount / 100.0);
        m_remark->setEditText(in.sRemark);
    }
    if (in.nSubSortID >= 0) {
        // The category of the sub-category, then the sub-category itself.
        Statement st(m_conn, "SELECT nParentID FROM InExpSubSort WHERE nID = ?1");
        st.Bind(in.nSubSortID);
        if (st.Step())
            SelectData(m_sort, st.GetLong(0));
        SelectData(m_subSort, in.nSubSortID);
    }
    // Called directly because setting the kind box to the index it already has emits no signal.
    OnKindChanged();
    // OnKindChanged has just refilled the sub-category list through FillSorts and FillSubSorts,
    // which dropped the earlier selection, so it is made again.
    if (in.nSubSortID >= 0)
        SelectData(m_subSort, in.nSubSortID);
    m_amount->setFocus();
}

// Adapts the form to the chosen kind: visibility, label wording, categories, rate and size.
void CEntryDlg_BK::OnKindChanged()
{
    const int i = m_kind->currentIndex();
    // Reads the table rather than Kind(), which may return Withdraw and would then hide the
    // direction box that has to stay visible.
    const MoveKind k = kKinds[i < 0 ? 0 : i];
    const bool category = k == MoveKind::Expense || k == MoveKind::Income;
    const bool exchange = k == MoveKind::Exchange;
    const bool second = k == MoveKind::Transfer || exchange;
    for (QWidget* w : {static_cast<QWidget*>(m_sortLabel), static_cast<QWidget*>(m_sort),
                       static_cast<QWidget*>(m_subSortLabel), static_cast<QWidget*>(m_subSort)})
        w->setVisible(category);
    m_directionLabel->setVisible(k == MoveKind::Deposit);
    m_direction->setVisible(k == MoveKind::Deposit);
    m_toAmountLabel->setVisible(exchange);
    m_toAmount->setVisible(exchange);
    m_toCurr->setVisible(exchange);
    m_rate->setVisible(exchange);
    m_toAccountLabel->setVisible(second);
    m_toAccount->setVisible(second);
    m_amountLabel->setText(k == MoveKind::Settle ? QStringLiteral("结算余额")
                                                 : exchange ? QStringLiteral("兑出金额") : QStringLiteral("金额"));
    m_accountLabel->setText(k == MoveKind::Transfer ? QStringLiteral("转出帐户")
                                                    : exchange ? QStringLiteral("兑出帐户") : QStringLiteral("帐户"));
    m_toAccountLabel->setText(exchange ? QStringLiteral("兑入帐户") : QStringLiteral("转入帐户"));
    // The other kinds leave the hidden category lists untouched, so a return to the same category
    // kind finds its choice again.
    if (category)
        FillSorts();
    UpdateRate();
    adjustSize();
}

// Rebuilds the categories for income or expense and keeps the selected one if the new list has it;
// otherwise the first remains selected.
void CEntryDlg_BK::FillSorts()
{
    // Income categories are those of type 0; every other type is an expense's.
    const bool income = Kind() == MoveKind::Income;
    const int keep = DataOf(m_sort);
    // Clearing and refilling would each trigger FillSubSorts; with signals blocked it runs once,
    // by the explicit call at the end.
    m_sort->blockSignals(true);
    m_sort->clear();
    // The inner comparison yields 1 or 0 and is matched with the parameter: type 2 gives 0 and is
    // listed when 0 is bound, for expenses.
    Statement st(m_conn, "SELECT nID, sName FROM InExpSort WHERE (nType = 0) = ?1 ORDER BY nSerial, nID");
    st.Bind(income ? 1 : 0);
    while (st.Step())
        m_sort->addItem(st.GetText(1, true), st.GetLong(0));
    if (keep >= 0)
        SelectData(m_sort, keep);
    m_sort->blockSignals(false);
    FillSubSorts();
}

void CEntryDlg_BK::FillSubSorts()
{
    // Cleared before the parent is checked, so having no category leaves an empty list, which
    // Collect later rejects as a missing sub-category.
    m_subSort->clear();
    const int parent = DataOf(m_sort);
    if (parent < 0)
        return;
    Statement st(m_conn, "SELECT nID, sName FROM InExpSubSort WHERE nParentID = ?1 ORDER BY nSerial, nID");
    st.Bind(parent);
    while (st.Step())
        m_subSort->addItem(st.GetText(1, true), st.GetLong(0));
}

void CEntryDlg_BK::UpdateRate()
{
    // Visibility alone is not enough: before the dialog is on screen isVisible() is false even for
    // an exchange, so the kind is checked too.
    if (!m_rate->isVisible() && Kind() != MoveKind::Exchange)
        return;
    // The rate the two amounts give, beside the rate the ledger keeps for each currency.
    const std::optional<std::int32_t> a = ParseAmountInRange(m_amount->text());
    const std::optional<std::int32_t> b = ParseAmountInRange(m_toAmount->text());
    QString text;
    // Both amounts are in hundredths, so the factor cancels: 100.00 against 720.00 is 72000 /
    // 10000 = 7.2000. Missing, unparsable or non-positive amounts give no line, which also avoids
    // dividing by zero.
    if (a && b && *a > 0 && *b > 0)
        text = QStringLiteral("汇率：1 %1 = %2 %3").arg(m_curr->currentText(), QString::number(double(*b) / *a, 'f', 4),
                                                         m_toCurr->currentText());
    const double from = RateOf(m_conn, DataOf(m_curr)), to = RateOf(m_conn, DataOf(m_toCurr));
    // Rates of 7.2 and 1 give 7.2 / 1 = 7.2000 units of the second currency for one of the first.
    // The line is left out if either rate is unknown.
    if (from > 0 && to > 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QStringLiteral("（帐本汇率 1 %1 = %2 %3）")
                    .arg(m_curr->currentText(), QString::number(from / to, 'f', 4), m_toCurr->currentText());
    }
    m_rate->setText(text);
}

// Turns the form into a movement. The checks stop at the first failure, returning false with the
// reason in why and the focus on the field to correct. The input is reset first, so fields the
// kind does not use keep their defaults.
bool CEntryDlg_BK::Collect(ledger::MovementInput& in, QString& why)
{
    in = ledger::MovementInput();
    in.kind = Kind();
    in.nDate = DateToDateInt(m_date->date());
    in.nAccountID = DataOf(m_account);
    in.nCurrID = DataOf(m_curr);
    in.sRemark = m_remark->currentText().trimmed();
    const bool settle = in.kind == MoveKind::Settle;
    // Shared by both amounts. A settlement states a balance, so it may be zero or negative, while
    // the other kinds need a positive amount: -5 passes for a settlement and is refused for an
    // expense.
    auto amountOf = [&](CAmountEdit* edit, std::int32_t& out) {
        const QString text = edit->text().trimmed();
        // A lone minus sign is a number only begun, so it counts as no amount rather than as one
        // out of range.
        if (text.isEmpty() || text == QLatin1String("-")) {
            why = settle ? QStringLiteral("请输入结算余额。") : QStringLiteral("请输入金额。");
            edit->setFocus();
            return false;
        }
        const std::optional<std::int32_t> v = ParseAmountInRange(text);
        if (!v) {
            why = AmountOutOfRangeMessage();
            edit->setFocus();
            return false;
        }
        if (!settle && *v == 0) {
            // The amount edit shows an empty field as 0.00 once it loses the focus: both are "no amount".
            why = QStringLiteral("请输入金额：金额不能为 0。");
            edit->setFocus();
            return false;
        }
        if (!settle && *v < 0) {
            why = QStringLiteral("金额必须大于 0：收支的方向由类型决定。");
            edit->setFocus();
            return false;
        }
        out = *v;
        return true;
    };
    if (!amountOf(m_amount, in.nAmount))
        return false;
    switch (in.kind) {
    case MoveKind::Expense:
    case MoveKind::Income:
        in.nSubSortID = DataOf(m_subSort);
        // DataOf gives -1 for an empty list. The focus goes to the category box when there are no
        // categories at all, otherwise to the sub-category.
        if (in.nSubSortID < 0) {
            why = QStringLiteral("请选择细类。");
            (m_sort->count() == 0 ? m_sort : m_subSort)->setFocus();
            return false;
        }
        break;
    case MoveKind::Transfer:
        in.nToAccountID = DataOf(m_toAccount);
        if (in.nToAccountID == in.nAccountID) {
            why = QStringLiteral("转出和转入的帐户不能相同。");
            m_toAccount->setFocus();
            return false;
        }
        break;
    case MoveKind::Exchange: {
        if (!amountOf(m_toAmount, in.nToAmount))
            return false;
        in.nToCurrID = DataOf(m_toCurr);
        if (in.nToCurrID == in.nCurrID) {
            why = QStringLiteral("兑换的两种币种不能相同。");
            m_toCurr->setFocus();
            return false;
        }
        const int to = DataOf(m_toAccount);
        // An exchange inside one account is stored as -1: accounts 3 and 3 give -1, 3 and 5 give
        // 5. Start undoes this when the movement is edited.
        in.nToAccountID = to == in.nAccountID ? -1 : to;
        break;
    }
    // Deposit, Withdraw and Settle use no fields beyond the common ones read above.
    default:
        break;
    }
    return true;
}

// Returns true only after the callback reports success. The callback runs only on input that
// Collect accepted, and the recorded ids and the count change only on success.
bool CEntryDlg_BK::Save()
{
    ledger::MovementInput in;
    QString why;
    if (!Collect(in, why)) {
        PVMessageBox(this, why, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    const ledger::MoveResult result = m_write(in);
    if (!result.Ok()) {
        // Declined, before the opening, or refused by the ledger: what was typed stays.
        if (!result.message.isEmpty())
            PVMessageBox(this, result.message, MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // Holds the ids of the latest write only, while the counter adds up across repeated entries.
    m_lastIDs = result.nIDs;
    ++m_written;
    return true;
}

void CEntryDlg_BK::OnOk()
{
    if (Save())
        accept();
}

// Saves and stays open for the next movement; when the save fails, nothing is cleared and the
// input can be corrected.
void CEntryDlg_BK::OnAgain()
{
    if (m_editing || !Save())
        return;
    // The next one keeps the date, the kind and the accounts.
    m_amount->clear();
    m_toAmount->clear();
    m_remark->setEditText(QString());
    m_amount->setFocus();
}

// Return and Enter save from whichever field passes the key on. The keypad's Enter carries
// KeypadModifier, so that flag is masked out; with Ctrl, Shift or Alt the key goes to QDialog, as
// do all other keys, Escape included.
void CEntryDlg_BK::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OnOk();
        return;
    }
    QDialog::keyPressEvent(event);
}
