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

private:
    void DoDataExchange(bool save);
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pPath = nullptr;
};
