// CLoanEditDlg: the modal loan editor — date, action, amount, currency, person, repayment date, account, remark.
#pragma once

#include "Database.h"
#include "DbError.h"
#include "LoanWrites.h"
#include "TemplateDlg.h"
#include "loanbook_export.h"

#include <QDate>
#include <QDateEdit>
#include <QString>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QRadioButton;

// The editors' date field. Tab leaves it at once, as from a date picker; the arrow keys move
// between year, month and day.
class LOANBOOK_EXPORT CDatePicker : public QDateEdit {
public:
    explicit CDatePicker(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

// Fills an editor's account list: the enabled accounts of kinds 1 to 100 in their order, the
// account's nID as item data.
LOANBOOK_EXPORT void FillAccountCombo(QComboBox* combo, Connection& conn);
// The first item whose data is nAccountID, -1 when none.
LOANBOOK_EXPORT int AccountIndexOf(const QComboBox* combo, std::int32_t nAccountID);

// Shows a write's refusal in a message box (OK only, no icon); true when it was written.
LOANBOOK_EXPORT bool ReportWriteResult(QWidget* parent, const loans::WriteResult& result);

// Runs one write of a command. A database error has rolled the write back; it is shown and ends
// the program with status 1, as every command's database failure does.
template <class Write>
loans::WriteResult RunWrite(Write&& write)
{
    try {
        return write();
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
}

class LOANBOOK_EXPORT CLoanEditDlg : public CAmountAccountDlg {
public:
    // Template 20010 when the host works in one currency (no currency choice), else 20013.
    explicit CLoanEditDlg(bool bOneCurrency, QWidget* pParent = nullptr);
    ~CLoanEditDlg() override;

    std::int32_t m_nCurrID = -1;
    std::int32_t m_nID = -1;    // the loan changed; below 1 a new loan
    RecordsetPtr m_pRecordset;
    ConnectionPtr m_pConnection;

    // The user's choices in the writers' terms; meaningful after IDOK.
    loans::LoanInput Input() const;

    bool HasReturns() const { return m_bHasReturns; }
    QComboBox* CurrencyCombo() const { return m_cboCurrency; }

protected:
    QWidget* MakeCustomItem(const DlgItemRes& item) override;
    void OnItemsCreated() override;
    void DoDataExchange(bool bSaveAndValidate);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;
    void FillCurrencyCombo();

private:
    void LoadLoan();

    QComboBox* m_cboCurrency = nullptr;
    QDate m_dtDate;
    QDate m_dtIntRe;
    QString m_strPerson;
    QString m_strRemark;
    int m_nAction = 0;  // 0 lent (20010), 1 borrowed (20011), -1 neither checked
    int m_nOldAction = 0;
    bool m_bHasReturns = false;

    CDatePicker* m_dtpDate = nullptr;
    CDatePicker* m_dtpIntRe = nullptr;
    QRadioButton* m_radLent = nullptr;
    QRadioButton* m_radBorrowed = nullptr;
    QLineEdit* m_edtPerson = nullptr;
    QLineEdit* m_edtRemark = nullptr;
};
