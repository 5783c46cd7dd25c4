/*
 * Edits one repayment in a modal dialog without writing it to the database. OnInitDialog fills the
 * account list and loads a stored repayment, or the defaults for a new one, into the members, then
 * DoDataExchange copies them to the controls. OnOK runs the exchange the other way and closes only
 * when the amount and account are accepted. The caller then collects the values through Input and
 * does the write itself.
 */
#include "ReturnEditDlg.h"

#include "DbError.h"
#include "IOTableOper.h"
#include "LoanEditDlg.h"
#include "LoanbookModule.h"

#include <QComboBox>
#include <QLineEdit>

using namespace ln;

CReturnEditDlg::CReturnEditDlg(QWidget* pParent)
    : CAmountAccountDlg(IDD_RETURNEDIT, pParent), m_dtDate(QDate::currentDate())
{
}

CReturnEditDlg::~CReturnEditDlg() = default;

QWidget* CReturnEditDlg::MakeCustomItem(const DlgItemRes& item)
{
    if (item.id == IDC_RETURN_DATE)
        return m_dtpDate = new CDatePicker(this);
    return MakeOkCancel(item);
}

void CReturnEditDlg::OnItemsCreated()
{
    m_edtRemark = qobject_cast<QLineEdit*>(GetDlgItem(IDC_REMARK));
    CAmountAccountDlg::OnItemsCreated();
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
    CreateControls();
    try {
        // The list must be filled first, because AccountIndexOf below searches it for the account.
        FillAccountCombo(m_cboAccount, *m_pIOOper->m_pConnection);
        if (m_nID < 1) {
            m_edtMoney.SetValue(0);
            // The money mostly goes back through the loan's own account; the first one when it is
            // not offered (cash, or disabled since).
            loans::StoredLoan loan;
            const int index = m_nLoanID >= 1 && loans::ReadLoan(*m_pIOOper, m_nLoanID, loan)
                ? AccountIndexOf(m_cboAccount, loan.input.nAccountID)
                : -1;
            m_nAccountIndex = index >= 0 ? index : 0;
        } else {
            loans::StoredRepayment repayment;
            // A repayment that is gone opens empty; the write then reports it.
            if (loans::ReadRepayment(*m_pIOOper, m_nID, repayment)) {
                m_dtDate = repayment.input.dtDate;
                m_strRemark = repayment.input.sRemark;
                // Amounts are stored in hundredths: 12345 is shown as 123.45.
                m_edtMoney.SetValue(repayment.input.nInOut * 0.01);
                m_nAccountIndex = AccountIndexOf(m_cboAccount, repayment.input.nAccountID);
            }
        }
        // Date, remark and account reach their controls only here, so this comes after both
        // branches have set the members.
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
    // On false the dialog stays open with the entries kept.
    if (!TakeAmountAndAccount())
        return;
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
