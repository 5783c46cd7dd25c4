// How the programs name a ledger: a file path, or a server database (postgresql://user@host/db).
#pragma once

#include <QString>

// True when name is a server database rather than a file.
bool IsServerDatabase(const QString& name);

// What keeps a server name from being used; None for a usable one and for every file name.
enum class ServerNameFault { None, Password, Malformed };
ServerNameFault CheckServerName(const QString& name);
// Why the name is refused, in Chinese; never repeats the name, which may hold the password.
QString ServerNameFaultText(ServerNameFault fault);

// The ledger as messages and titles show it: user@host:port/db for a server (never a password),
// the absolute path for a file.
QString LedgerDisplayName(const QString& name);
// The short form for a window title: the server form, or the file's name.
QString LedgerTitleName(const QString& name);

// The parts of a server name as the connect dialog asks for them. An empty host is the local
// socket; port 0 the server's default; sslmode empty leaves TLS to libpq's negotiation.
struct ServerNameParts {
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString sslmode;
};
// postgresql://[user@]host[:port]/database[?sslmode=…], each part percent-encoded.
QString BuildServerName(const ServerNameParts& parts);
