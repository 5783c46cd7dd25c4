/*
 * Edits the parts of a server database name in a form and returns them as ServerNameParts. The
 * fields start from a preset, Parts() reads them back, and the dialog's own Accept() holds it open
 * until a database is named. ServerNamePartsOf() works the other way, splitting a name into the
 * same parts, so its result fits as a preset. The form has no password field, only a note on where
 * the password is read from.
 */
#include "ServerConnectDialog.h"

#include "UserPrompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
// The sslmode choices: 默认 leaves TLS to what libpq negotiates.
struct SslChoice {
    const char* text;
    // Kept as the combo item's data and returned by Parts(); text is only what the user sees.
    const char* mode;
};
const SslChoice kSslChoices[] = {{"默认", ""}, {"require", "require"}, {"verify-full", "verify-full"}};
}  // namespace

ServerConnectDialog::ServerConnectDialog(const ServerNameParts& preset, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("连接服务器数据库"));
    auto* form = new QFormLayout;
    m_host = new QLineEdit(preset.host, this);
    m_host->setObjectName(QStringLiteral("serverHost"));
    m_host->setPlaceholderText(QStringLiteral("空白为本机"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("serverPort"));
    // The range has to be set before the value: a QSpinBox stops at 99 by default and would cut
    // 5432 down to that. The minimum, 0, is also the value shown as the special text.
    m_port->setRange(0, 65535);
    // 0 leaves the port to the server's default (5432) or PGPORT.
    m_port->setSpecialValueText(QStringLiteral("默认"));
    m_port->setValue(preset.port);
    m_database = new QLineEdit(preset.database, this);
    m_database->setObjectName(QStringLiteral("serverDatabase"));
    m_user = new QLineEdit(preset.user, this);
    m_user->setObjectName(QStringLiteral("serverUser"));
    m_sslmode = new QComboBox(this);
    m_sslmode->setObjectName(QStringLiteral("serverSslMode"));
    for (const SslChoice& c : kSslChoices)
        m_sslmode->addItem(QString::fromUtf8(c.text), QString::fromLatin1(c.mode));
    // findData() gives -1 for a mode that is not in the list; max() turns that into the first
    // choice, which Parts() then returns in place of the preset's mode.
    m_sslmode->setCurrentIndex(std::max(0, m_sslmode->findData(preset.sslmode)));
    form->addRow(QStringLiteral("服务器(&S)："), m_host);
    form->addRow(QStringLiteral("端口(&P)："), m_port);
    form->addRow(QStringLiteral("数据库(&D)："), m_database);
    form->addRow(QStringLiteral("用户(&U)："), m_user);
    form->addRow(QStringLiteral("加密(&E)："), m_sslmode);
    auto* note = new QLabel(QStringLiteral("密码不在这里输入，也不会被保存：程序从 ~/.pgpass（权限 600）"
                                           "或环境变量 PGPASSWORD 读取密码。"),
                            this);
    note->setObjectName(QStringLiteral("passwordNote"));
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("连接"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Goes to the dialog's own Accept() rather than QDialog::accept(), so the check on the
    // database name comes first.
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerConnectDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

// Blanks around the typed texts are dropped, and the mode comes from the item's data, not its
// label. A port left at its special text comes back as 0.
ServerNameParts ServerConnectDialog::Parts() const
{
    ServerNameParts p;
    p.host = m_host->text().trimmed();
    p.port = m_port->value();
    p.database = m_database->text().trimmed();
    p.user = m_user->text().trimmed();
    p.sslmode = m_sslmode->currentData().toString();
    return p;
}

void ServerConnectDialog::Accept()
{
    // Tested after trimming, so a name of spaces counts as empty. Host, user and port may stay
    // unset.
    if (Parts().database.isEmpty()) {
        PVMessageBox(this, QStringLiteral("请填写数据库的名字。"), MsgIcon::Warning, MsgButtons::Ok);
        m_database->setFocus();
        return;
    }
    accept();
}

ServerNameParts ServerNamePartsOf(const QString& name)
{
    ServerNameParts p;
    // A name that is not a server's gives default parts, so the caller need not test it first.
    if (!IsServerDatabase(name))
        return p;
    const QUrl url(name);
    p.host = url.host();
    // QUrl::port() is -1 when the name has no port; that becomes 0, the form's default entry.
    p.port = std::max(0, url.port());
    // Drops the leading slash of the path: "/ledger" gives "ledger".
    p.database = url.path().mid(1);
    p.user = url.userName();
    p.sslmode = QUrlQuery(url).queryItemValue(QStringLiteral("sslmode"));
    return p;
}
