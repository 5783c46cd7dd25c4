/*
 * Lets the user enter or change one loan and hands the choices back as a LoanInput; the dialog
 * itself writes nothing to the database. The caller sets the connection, the recordset and m_nID
 * before DoModal. OnInitDialog then fills the lists and, for an existing loan, loads the stored
 * values into members, from which DoDataExchange sets the widgets. OnOK goes the other way, from
 * widgets to members, and the caller passes Input() to a writer, whose outcome ReportWriteResult
 * shows.
 */
#include "LoanEditDlg.h"

#include "DbError.h"
#include "IOTableOper.h"
#include "LoanbookModule.h"
#include "UserPrompt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

using namespace ln;

CDatePicker::CDatePicker(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
}

bool CDatePicker::focusNextPrevChild(bool next)
{
    // The spin box would walk its sections first; a date picker hands the focus on directly.
    return QWidget::focusNextPrevChild(next);
}

void FillAccountCombo(QComboBox* combo, Connection& conn)
{
    Statement st(conn, "SELECT nID, sName FROM Account WHERE bEnable=1 AND (nType>=?1 AND nType<=?2) "
                       "ORDER BY nSerial, nID");
    st.Bind(std::int32_t(1), std::int32_t(100));
    while (st.Step())
        combo->addItem(st.GetText(1, true), st.GetLong(0));
}

int AccountIndexOf(const QComboBox* combo, std::int32_t nAccountID)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == nAccountID)
            return i;
    }
    return -1;
}

bool ReportWriteResult(QWidget* parent, const loans::WriteResult& result)
{
    // The message decides whether a box appears and Ok() what is returned, so a caller has to stop
    // on false whether or not something was shown.
    if (!result.message.isEmpty())
        PVMessageBox(parent, result.message, MsgIcon::None, MsgButtons::Ok);
    return result.Ok();
}

CLoanEditDlg::CLoanEditDlg(bool bOneCurrency, QWidget* pParent)
    : CAmountAccountDlg(bOneCurrency ? IDD_LOANEDIT_ONE : IDD_LOANEDIT, pParent),
      m_dtDate(QDate::currentDate()),
      m_dtIntRe(QDate::currentDate())
{
}

CLoanEditDlg::~CLoanEditDlg() = default;

QWidget* CLoanEditDlg::MakeCustomItem(const DlgItemRes& item)
{
    // The two date items become CDatePicker objects, kept for DoDataExchange; other custom items
    // are left to MakeOkCancel.
    switch (item.id) {
    case IDC_DATE: return m_dtpDate = new CDatePicker(this);
    case IDC_INTRE_DATE: return m_dtpIntRe = new CDatePicker(this);
    default: return MakeOkCancel(item);
    }
}

void CLoanEditDlg::OnItemsCreated()
{
    m_cboCurrency = qobject_cast<QComboBox*>(GetDlgItem(IDC_CURRENCY));
    m_radLent = qobject_cast<QRadioButton*>(GetDlgItem(IDC_RADIO_LENT));
    m_radBorrowed = qobject_cast<QRadioButton*>(GetDlgItem(IDC_RADIO_BORROWED));
    m_edtPerson = qobject_cast<QLineEdit*>(GetDlgItem(IDC_PERSON));
    m_edtRemark = qobject_cast<QLineEdit*>(GetDlgItem(IDC_REMARK));
    CAmountAccountDlg::OnItemsCreated();
}

void CLoanEditDlg::DoDataExchange(bool bSaveAndValidate)
{
    // The amount and the currency are not exchanged here: OnOK gets them through
    // TakeAmountAndAccount and from the currency list.
    if (bSaveAndValidate) {
        m_dtDate = m_dtpDate->date();
        m_dtIntRe = m_dtpIntRe->date();
        m_strPerson = m_edtPerson->text();
        m_strRemark = m_edtRemark->text();
        m_nAction = m_radLent->isChecked() ? 0 : m_radBorrowed->isChecked() ? 1 : -1;
        m_nAccountIndex = m_cboAccount->currentIndex();
    } else {
        m_dtpDate->setDate(m_dtDate);
        m_dtpIntRe->setDate(m_dtIntRe);
        m_edtPerson->setText(m_strPerson);
        m_edtRemark->setText(m_strRemark);
        m_radLent->setChecked(m_nAction == 0);
        m_radBorrowed->setChecked(m_nAction == 1);
        m_cboAccount->setCurrentIndex(m_nAccountIndex);
    }
}

bool CLoanEditDlg::OnInitDialog()
{
    CreateControls();
    try {
        // The accounts come first because LoadLoan stores the loan's account as an index into this
        // list. The currencies come last because FillCurrencyCombo selects m_nCurrID, which
        // LoadLoan may just have set.
        FillAccountCombo(m_cboAccount, *m_pConnection);
        if (m_nID < 1) {
            m_nAccountIndex = 0;
            m_edtMoney.SetValue(0);
        } else {
            LoadLoan();
        }
        DoDataExchange(false);
        // Kept so that OnOK can put the action back for a loan with returns.
        m_nOldAction = m_nAction;
        FillCurrencyCombo();
        if (m_bHasReturns) {
            m_cboCurrency->setEnabled(false);
            m_radLent->setEnabled(false);
            m_radBorrowed->setEnabled(false);
        }
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    // The first control that takes Tab starts with the focus.
    if (QWidget* first = m_dtpDate)
        first->setFocus(Qt::TabFocusReason);
    return true;
}

void CLoanEditDlg::LoadLoan()
{
    IOTableOper reader(m_pConnection, m_pRecordset);
    loans::StoredLoan loan;
    // A loan that is gone opens empty; the write then reports it.
    if (!loans::ReadLoan(reader, m_nID, loan))
        return;
    m_dtDate = loan.input.dtDate;
    m_nAction = loan.input.nAction;
    m_strPerson = loan.input.sPerson;
    m_dtIntRe = loan.input.dtIntRe;
    m_nCurrID = loan.input.nCurrID;
    m_strRemark = loan.input.sRemark;
    // nInOut counts hundredths: 12345 is shown as 123.45.
    m_edtMoney.SetValue(loan.input.nInOut * 0.01);
    // An account disabled since then is not in the list; the index is -1 and the combo shows no
    // selection.
    m_nAccountIndex = AccountIndexOf(m_cboAccount, loan.input.nAccountID);
    m_bHasReturns = loan.bHasReturns;
}

void CLoanEditDlg::FillCurrencyCombo()
{
    std::int32_t nMain = -1;
    Statement st(*m_pConnection, "SELECT nID, sName, bMain FROM [Currency] ORDER BY nSerial, nID");
    while (st.Step()) {
        m_cboCurrency->addItem(st.GetText(1, true), st.GetLong(0));
        // If several rows are marked as main, the last in list order wins; if none is, nMain stays
        // -1.
        if (!st.IsNull(2) && st.GetBool(2))
            nMain = st.GetLong(0);
    }
    // The list opens wide enough to read every name; the closed field grows to the right, within
    // the dialog, to show the widest name whole ("人民币" does not fit the template's width).
    m_cboCurrency->view()->setMinimumWidth(m_cboCurrency->view()->sizeHintForColumn(0) + 8);
    m_cboCurrency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Keeps 6 pixels free at the right edge. In a dialog 300 wide with the field at x = 200, room
    // is 94, so a hint of 110 is cut to 94.
    const int room = width() - m_cboCurrency->x() - 6;
    const int wanted = std::min(room, m_cboCurrency->sizeHint().width());
    if (wanted > m_cboCurrency->width())
        m_cboCurrency->resize(wanted, m_cboCurrency->height());
    // A loan that brings no currency of its own starts with the main one.
    if (m_nCurrID < 1)
        m_nCurrID = nMain;
    // A loan whose currency row is gone keeps that currency and names it, rather than none (-1).
    if (m_nID >= 1 && m_nCurrID >= 1 && m_cboCurrency->findData(m_nCurrID) < 0)
        m_cboCurrency->addItem(QStringLiteral("币种 %1（已删除）").arg(m_nCurrID), m_nCurrID);
    m_cboCurrency->setCurrentIndex(m_cboCurrency->findData(m_nCurrID));
}

void CLoanEditDlg::OnOK()
{
    DoDataExchange(true);
    // The action of a loan with returns must not change, even if the disabled radio buttons read
    // differently; the old value goes back into both member and widgets.
    if (m_bHasReturns && m_nAction != m_nOldAction) {
        m_nAction = m_nOldAction;
        DoDataExchange(false);
    }
    // On false the dialog stays open with the user's entries.
    if (!TakeAmountAndAccount())
        return;
    // With returns, m_nCurrID stays as LoadLoan set it.
    if (!m_bHasReturns) {
        const int sel = m_cboCurrency->currentIndex();
        m_nCurrID = sel < 0 ? -1 : m_cboCurrency->itemData(sel).toInt();
    }
    accept();
}

void CLoanEditDlg::OnDestroy()
{
    // Drops this dialog's references; the caller's own pointers keep the connection and recordset
    // alive.
    m_pRecordset.reset();
    m_pConnection.reset();
}

loans::LoanInput CLoanEditDlg::Input() const
{
    // Reads plain members and no widgets, so callers can use it after DoModal has returned.
    loans::LoanInput in;
    in.nAction = m_nAction;
    in.sPerson = m_strPerson;
    in.nInOut = m_nInOut;
    in.dtDate = m_dtDate;
    in.dtIntRe = m_dtIntRe;
    in.nAccountID = m_nAccountID;
    in.nCurrID = m_nCurrID;
    in.sRemark = m_strRemark;
    return in;
}
