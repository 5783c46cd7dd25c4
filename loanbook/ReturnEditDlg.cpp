#include "ReturnEditDlg.h"

#include "DbError.h"
#include "IOTableOper.h"
#include "LoanEditDlg.h"
#include "LoanbookModule.h"
#include "ModuleDlg.h"
#include "MoneyText.h"
#include "UserPrompt.h"

#include <QComboBox>
#include <QLineEdit>

using namespace ln;

CReturnEditDlg::CReturnEditDlg(QWidget* pParent) : QDialog(pParent), m_dtDate(QDate::currentDate()) {}

CReturnEditDlg::~CReturnEditDlg() = default;

int CReturnEditDlg::DoModal()
{
    if (!Create())
        return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CReturnEditDlg::Create()
{
    if (m_created)
        return true;
    m_items = BuildModuleDialog(
        this, IDD_RETURNEDIT,
        [this](const DlgItemRes& item) -> QWidget* {
            switch (item.id) {
            case IDC_RETURN_DATE: return m_dtpDate = new CDatePicker(this);
            case IDC_OK:
            case IDC_CANCEL: {
                CQXButton& b = item.id == IDC_OK ? m_btnOK : m_btnCancel;
                b.setParent(this);
                b.setText(item.text);
                b.setDefault(item.id == IDC_OK);
                return &b;
            }
            default: return nullptr;
            }
        },
        [this](int id) { OnCommand(id); });
    if (m_items.empty())
        return false;
    m_cboAccount = qobject_cast<QComboBox*>(GetDlgItem(IDC_ACCOUNT));
    m_edtRemark = qobject_cast<QLineEdit*>(GetDlgItem(IDC_REMARK));
    m_edtMoney.Attach(GetDlgItem(IDC_AMOUNT));
    m_items[IDC_AMOUNT] = &m_edtMoney;
    m_created = true;
    return OnInitDialog();
}

QWidget* CReturnEditDlg::GetDlgItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

bool CReturnEditDlg::OnCommand(int id)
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

void CReturnEditDlg::DoDataExchange(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_strRemark = m_edtRemark->text();
        m_dtDate = m_dtpDate->date();
        m_nAccountIndex = m_cboAccount->currentIndex();
    } else {
        m_edtRemark->setText(m_strRemark);
        m_dtpDate->setDate(m_dtDate);
        m_cboAccount->setCurrentIndex(m_nAccountIndex);
    }
}

bool CReturnEditDlg::OnInitDialog()
{
    m_btnOK.CreateBmp();
    m_btnCancel.CreateBmp();
    m_edtMoney.CreateCalculator();
    try {
        FillAccountCombo(m_cboAccount, *m_pIOOper->m_pConnection);
        if (m_nID < 1) {
            m_edtMoney.SetValue(0);
            m_nAccountIndex = 0;
        } else {
            loans::StoredRepayment repayment;
            // A repayment that is gone opens empty; the write then reports it.
            if (loans::ReadRepayment(*m_pIOOper, m_nID, repayment)) {
                m_dtDate = repayment.input.dtDate;
                m_strRemark = repayment.input.sRemark;
                m_edtMoney.SetValue(repayment.input.nInOut * 0.01);
                m_nAccountIndex = AccountIndexOf(m_cboAccount, repayment.input.nAccountID);
            }
        }
        DoDataExchange(false);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    m_dtpDate->setFocus(Qt::TabFocusReason);
    return true;
}

void CReturnEditDlg::OnOK()
{
    DoDataExchange(true);
    if (m_nAccountIndex == -1) {
        PVMessageBox(this, LoanbookResources().String(IDS_CHOOSE_ACCOUNT), MsgIcon::None, MsgButtons::Ok);
        m_cboAccount->setFocus();
        return;
    }
    m_nInOut = ParseAmountText(m_edtMoney.text());
    m_nAccountID = m_cboAccount->itemData(m_nAccountIndex).toInt();
    accept();
}

loans::RepayInput CReturnEditDlg::Input() const
{
    loans::RepayInput in;
    in.nInOut = m_nInOut;
    in.dtDate = m_dtDate;
    in.nAccountID = m_nAccountID;
    in.sRemark = m_strRemark;
    return in;
}
