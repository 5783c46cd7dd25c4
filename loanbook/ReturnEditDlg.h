// CReturnEditDlg: the modal repayment editor — date, amount, account, remark of one repayment.
#pragma once

#include "AmountEdit.h"
#include "LoanWrites.h"
#include "QXButton.h"
#include "loanbook_export.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <map>

class CDatePicker;
class IOTableOper;
class QComboBox;
class QLineEdit;

class LOANBOOK_EXPORT CReturnEditDlg : public QDialog {
public:
    explicit CReturnEditDlg(QWidget* pParent = nullptr);
    ~CReturnEditDlg() override;

    // Builds the window from template 20012, runs OnInitDialog and the modal loop: IDOK or IDCANCEL.
    int DoModal();
    // The buttons' ids: 1 OK, 2 Cancel. False for any other id.
    bool OnCommand(int id);

    IOTableOper* m_pIOOper = nullptr;  // queries run on its connection; set before DoModal
    std::int32_t m_nID = -1;           // the repayment changed; below 1 a new one
    std::int32_t m_nAccountID = 0;
    std::int32_t m_nInOut = 0;         // hundredths in the positive sense, set by OK

    // The user's choices in the writers' terms (the loan left for the caller); after IDOK.
    loans::RepayInput Input() const;

    QWidget* GetDlgItem(int id) const;
    CAmountEdit& AmountEdit() { return m_edtMoney; }
    QComboBox* AccountCombo() const { return m_cboAccount; }

protected:
    void DoDataExchange(bool bSaveAndValidate);
    bool OnInitDialog();
    void OnOK();

private:
    bool Create();

    CQXButton m_btnOK;
    CQXButton m_btnCancel;
    QComboBox* m_cboAccount = nullptr;
    CAmountEdit m_edtMoney;
    QString m_strRemark;
    QDate m_dtDate;
    int m_nAccountIndex = -1;

    std::map<int, QWidget*> m_items;
    CDatePicker* m_dtpDate = nullptr;
    QLineEdit* m_edtRemark = nullptr;
    bool m_created = false;
};
