// CSchemeAttrDlg_Dem: the scheme properties dialog — the caption to edit, the path to read.
#pragma once

#include "demand_export.h"

#include <QDialog>
#include <QString>

class QLineEdit;

class DEMAND_EXPORT CSchemeAttrDlg_Dem : public QDialog {
public:
    explicit CSchemeAttrDlg_Dem(QWidget* parent = nullptr);
    ~CSchemeAttrDlg_Dem() override;

    // IDOK ("保存") or IDCANCEL ("退出"); on IDOK m_strName holds the edited name.
    int DoModal();

    QString m_strName;
    QString m_strPath;

    // Builds the dialog from template 23019 and fills the edits (DoModal's first step).
    bool InitDialog();
    QLineEdit* NameEdit() const { return m_pName; }
    QLineEdit* PathEdit() const { return m_pPath; }
    // Takes the edited name back, as "保存" does.
    void OnOK() { DoDataExchange(true); }

private:
    void DoDataExchange(bool save);
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pPath = nullptr;
};
