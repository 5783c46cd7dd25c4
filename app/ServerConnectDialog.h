// 文件 › 连接服务器数据库…: the server, port, database and user of a ledger on a database server.
// There is no password field: libpq reads the password from ~/.pgpass, PGPASSWORD or a service
// file, so the program never holds, stores or shows it.
#pragma once

#include "DatabaseName.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

class ServerConnectDialog : public QDialog {
    Q_OBJECT
public:
    // The fields start from preset (the server database open now, say).
    explicit ServerConnectDialog(const ServerNameParts& preset, QWidget* parent = nullptr);

    ServerNameParts Parts() const;
    // postgresql://… as built from the fields.
    QString Name() const { return BuildServerName(Parts()); }

    QLineEdit* HostEdit() const { return m_host; }
    QSpinBox* PortBox() const { return m_port; }
    QLineEdit* DatabaseEdit() const { return m_database; }
    QLineEdit* UserEdit() const { return m_user; }
    QComboBox* SslModeCombo() const { return m_sslmode; }

private:
    void Accept();
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QComboBox* m_sslmode;
};

// The fields of a server name (postgresql://user@host:port/db?sslmode=…); empty when it is none.
ServerNameParts ServerNamePartsOf(const QString& name);
