// CReturnEditDlg: the modal repayment editor — date, amount, account, remark of one repayment.
#pragma once

#include "LoanWrites.h"
#include "TemplateDlg.h"
#include "loanbook_export.h"

#include <QDate>
#include <QString>
#include <cstdint>

class CDatePicker;
class IOTableOper;
class QComboBox;
class QLineEdit;

// Built from template 20012.
class LOANBOOK_EXPORT CReturnEditDlg : public CAmountAccountDlg {
public:
    explicit CReturnEditDlg(QWidget* pParent = nullptr);
    ~CReturnEditDlg() override;

    IOTableOper* m_pIOOper = nullptr;  // queries run on its connection; set before DoModal
    std::int32_t m_nID = -1;           // the repayment changed; below 1 a new one
    std::int32_t m_nLoanID = -1;       // the loan repaid: a new repayment starts on its account

    // The user's choices in the writers' terms (the loan left for the caller); after IDOK.
    loans::RepayInput Input() const;

protected:
    QWidget* MakeCustomItem(const DlgItemRes& item) override;
    void OnItemsCreated() override;
    void DoDataExchange(bool bSaveAndValidate);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    QString m_strRemark;
    QDate m_dtDate;

    CDatePicker* m_dtpDate = nullptr;
    QLineEdit* m_edtRemark = nullptr;
};
