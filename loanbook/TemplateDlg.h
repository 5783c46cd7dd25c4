// Bases of the loans module's modal dialogs: CTemplateDlg builds one from its template and
// routes its buttons; CAmountAccountDlg adds what both editors have — OK and Cancel, the amount
// field and the account list.
#pragma once

#include "AmountEdit.h"
#include "ModuleResources.h"
#include "QXButton.h"
#include "loanbook_export.h"

#include <QDialog>
#include <cstdint>
#include <map>

class QComboBox;

class QEvent;

// Enter (or the keypad's Enter) pressed without Ctrl, Alt or Shift: on a list's row it opens
// the row, as a double click does.
LOANBOOK_EXPORT bool IsRowOpenKey(const QEvent* event);

class LOANBOOK_EXPORT CTemplateDlg : public QDialog {
public:
    ~CTemplateDlg() override;

    // Builds the window, runs OnInitDialog and the modal loop, then OnDestroy: IDOK or IDCANCEL.
    int DoModal();
    // Every command source ends here; false for an unknown id.
    virtual bool OnCommand(int id) = 0;

    int TemplateId() const { return m_nTemplate; }
    // The created widget of a template item, or null.
    QWidget* GetDlgItem(int id) const;

protected:
    CTemplateDlg(int templateId, QWidget* pParent);

    // The window from the template, once; false when the template is missing.
    bool Create();
    // A custom item of the template; null makes an etched frame.
    virtual QWidget* MakeCustomItem(const DlgItemRes& item) = 0;
    // The items exist, OnInitDialog has not run yet.
    virtual void OnItemsCreated() {}
    virtual bool OnInitDialog() = 0;
    // The modal loop has ended.
    virtual void OnDestroy() {}

    std::map<int, QWidget*> m_items;

private:
    const int m_nTemplate;
    bool m_created = false;
};

class LOANBOOK_EXPORT CAmountAccountDlg : public CTemplateDlg {
public:
    ~CAmountAccountDlg() override;

    // The buttons' ids: 1 OK, 2 Cancel. False for any other id.
    bool OnCommand(int id) override;

    std::int32_t m_nAccountID = 0;
    std::int32_t m_nInOut = 0;  // hundredths in the positive sense, set by OK

    CAmountEdit& AmountEdit() { return m_edtMoney; }
    QComboBox* AccountCombo() const { return m_cboAccount; }

protected:
    using CTemplateDlg::CTemplateDlg;

    // The template's OK or Cancel item as the dialog's own button (OK the default); null for others.
    QWidget* MakeOkCancel(const DlgItemRes& item);
    // Takes the account list and puts the amount field in its placeholder's place.
    void OnItemsCreated() override;
    // The buttons' pictures and the amount field's keypad.
    void CreateControls();
    virtual void OnOK() = 0;
    // The chosen account and the typed amount into m_nAccountID and m_nInOut; false, with the
    // message shown and the focus on the list while no account is chosen, or on the amount while
    // it is empty, zero or beyond what the ledger can store.
    bool TakeAmountAndAccount();

    CQXButton m_btnOK;
    CQXButton m_btnCancel;
    CAmountEdit m_edtMoney;
    QComboBox* m_cboAccount = nullptr;
    int m_nAccountIndex = -1;
};
