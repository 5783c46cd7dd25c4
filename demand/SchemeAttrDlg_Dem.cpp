/*
 * Shows a scheme's name for editing and its path for reading. DoModal first puts the question to a
 * responder and opens the window if none answers and windows can be shown; InitDialog then builds
 * the edits, and OnOK brings the name back into m_strName.
 */
#include "SchemeAttrDlg_Dem.h"

#include "DemandModule.h"
#include "UserPrompt.h"

#include <QLineEdit>

using namespace dem;

CSchemeAttrDlg_Dem::CSchemeAttrDlg_Dem(QWidget* parent) : QDialog(parent) {}

CSchemeAttrDlg_Dem::~CSchemeAttrDlg_Dem() = default;

void CSchemeAttrDlg_Dem::DoDataExchange(bool save)
{
    if (save) {
        m_strName = m_pName->text();
        return;
    }
    m_pName->setText(m_strName);
    m_pPath->setText(m_strPath);
}

bool CSchemeAttrDlg_Dem::InitDialog()
{
    const DlgTemplateRes* tmpl = DemandResources().Dialog(IDD_SCHEME_ATTR);
    // Once m_pName is set the edits exist, so a repeated call succeeds without building them
    // twice; a missing template on the first call gives false.
    if (!tmpl || m_pName)
        return m_pName != nullptr;
    setWindowTitle(tmpl->caption);
    setFont(QFont(tmpl->fontFamily, tmpl->pointSize));
    setFixedSize(DialogUnitsToPixels(tmpl->rect, font()).size());
    auto items = BuildDialogItems(this, *tmpl, [this](int id) { id == 1 ? accept() : reject(); });
    m_pName = qobject_cast<QLineEdit*>(items[IDC_ATTR_NAME]);
    m_pPath = qobject_cast<QLineEdit*>(items[IDC_ATTR_PATH]);
    m_pPath->setReadOnly(true);
    DoDataExchange(false);
    return true;
}

int CSchemeAttrDlg_Dem::DoModal()
{
    UserQuestion q;
    q.kind = QStringLiteral("schemeattr");
    q.caption = QStringLiteral("查询方案属性");
    q.fields = {{QStringLiteral("name"), m_strName}, {QStringLiteral("path"), m_strPath}};
    UserAnswer a;
    if (AskResponder(q, a)) {
        // An answer without a name field leaves m_strName as it was.
        if (a.result == IDOK)
            m_strName = a.fields.value(QStringLiteral("name"), m_strName).toString();
        return a.result == IDOK ? IDOK : IDCANCEL;
    }
    if (!CanShowWindows())
        return IDCANCEL;

    if (!InitDialog())
        return IDCANCEL;
    if (exec() != QDialog::Accepted)
        return IDCANCEL;
    OnOK();
    return IDOK;
}
