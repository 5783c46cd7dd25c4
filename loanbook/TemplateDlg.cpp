/*
 * Builds a dialog's widgets from a numbered template, runs it modally and reports IDOK or
 * IDCANCEL. DoModal sets the order: Create fills m_items through BuildModuleDialog, OnItemsCreated
 * lets a subclass look up or replace widgets, OnInitDialog prepares them, and OnDestroy follows
 * the modal loop. The amount-and-account base supplies its own button and amount members for that
 * map and checks both inputs before it publishes them.
 */
#include "TemplateDlg.h"

#include "LoanbookModule.h"
#include "ModuleDlg.h"
#include "MoneyText.h"
#include "UserPrompt.h"

#include <QComboBox>
#include <QKeyEvent>
#include <optional>

using namespace ln;

bool IsRowOpenKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Keypad Enter carries KeypadModifier, which is masked out here so that it still counts as
    // pressed without modifiers.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && held == Qt::NoModifier;
}

CTemplateDlg::CTemplateDlg(int templateId, QWidget* pParent) : QDialog(pParent), m_nTemplate(templateId) {}

CTemplateDlg::~CTemplateDlg() = default;

int CTemplateDlg::DoModal()
{
    if (!Create())
        return IDCANCEL;
    const int result = exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    OnDestroy();
    return result;
}

bool CTemplateDlg::Create()
{
    // A later call keeps the existing widgets and does not run OnInitDialog again.
    if (m_created)
        return true;
    m_items = BuildModuleDialog(
        this, m_nTemplate, [this](const DlgItemRes& item) { return MakeCustomItem(item); },
        [this](int id) { OnCommand(id); });
    if (m_items.empty())
        return false;
    OnItemsCreated();
    m_created = true;
    return OnInitDialog();
}

QWidget* CTemplateDlg::GetDlgItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

CAmountAccountDlg::~CAmountAccountDlg() = default;

bool CAmountAccountDlg::OnCommand(int id)
{
    if (id == IDC_OK) {
        OnOK();
        return true;
    }
    if (id == IDC_CANCEL) {
        reject();
        return true;
    }
    return false;
}

QWidget* CAmountAccountDlg::MakeOkCancel(const DlgItemRes& item)
{
    if (item.id != IDC_OK && item.id != IDC_CANCEL)
        return nullptr;
    // The buttons are members, destroyed before the QDialog base; by then they have left the
    // parent's child list, so Qt does not delete them a second time.
    CQXButton& b = item.id == IDC_OK ? m_btnOK : m_btnCancel;
    b.setParent(this);
    b.setText(item.text);
    b.setDefault(item.id == IDC_OK);
    return &b;
}

void CAmountAccountDlg::OnItemsCreated()
{
    m_cboAccount = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACCOUNT));
    m_edtMoney.Attach(GetDlgItem(IDC_AMOUNT));
    // Without this entry GetDlgItem(IDC_AMOUNT) would go on returning the template's widget
    // instead of the live field.
    m_items[IDC_AMOUNT] = &m_edtMoney;
}

void CAmountAccountDlg::CreateControls()
{
    m_btnOK.CreateBmp();
    m_btnCancel.CreateBmp();
    m_edtMoney.CreateCalculator();
}

bool CAmountAccountDlg::TakeAmountAndAccount()
{
    if (m_nAccountIndex == -1) {
        PVMessageBox(this, LoanbookResources().String(IDS_CHOOSE_ACCOUNT), MsgIcon::None, MsgButtons::Ok);
        m_cboAccount->setFocus();
        return false;
    }
    // An amount the ledger cannot hold is refused, never stored cut; the typed text stays.
    const std::optional<std::int32_t> amount = ParseAmountInRange(m_edtMoney.text());
    if (!amount) {
        PVMessageBox(this, AmountOutOfRangeMessage(), MsgIcon::None, MsgButtons::Ok);
        m_edtMoney.setFocus();
        return false;
    }
    // Nothing or nothing but zeros would store a loan or repayment of nothing.
    if (*amount == 0) {
        PVMessageBox(this, QStringLiteral("请输入金额：金额不能为空，也不能为零。"), MsgIcon::None, MsgButtons::Ok);
        m_edtMoney.setFocus();
        return false;
    }
    // Both results are assigned after the last check, so a refused OK leaves the previous values
    // in place.
    m_nInOut = *amount;
    m_nAccountID = m_cboAccount->itemData(m_nAccountIndex).toInt();
    return true;
}
