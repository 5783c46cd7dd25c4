/*
 * Tells server database names from file paths and handles each kind its own way: libpq parses a
 * server name to check it and pgsql::DisplayName shows it, while a path goes through QFileInfo.
 * CheckServerName yields the fault that ServerNameFaultText puts into words. BuildServerName works
 * the other way, joining separate parts into one URI without checking the result.
 */
#include "DatabaseName.h"

#include "pg/PgEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstring>
#include <libpq-fe.h>

bool IsServerDatabase(const QString& name)
{
    return pgsql::IsServerName(name);
}

ServerNameFault CheckServerName(const QString& name)
{
    if (!IsServerDatabase(name))
        return ServerNameFault::None;
    // libpq's own reading of the name: what it would connect with is what is checked.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(name.toUtf8().constData(), &error);
    if (error)
        PQfreemem(error);  // may quote the name, password and all: never shown
    if (!options)
        return ServerNameFault::Malformed;
    ServerNameFault fault = ServerNameFault::None;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!std::strcmp(o->keyword, "password") && o->val && *o->val)
            fault = ServerNameFault::Password;
    }
    PQconninfoFree(options);
    return fault;
}

QString ServerNameFaultText(ServerNameFault fault)
{
    switch (fault) {
    case ServerNameFault::Password:
        return QStringLiteral("服务器数据库的名字里写了密码：本程序不接受写在名字里的密码（它会留在命令历史、进程列表和窗口标题里）。"
                              "请去掉名字中的密码，把它写进 ~/.pgpass（权限 600），或用环境变量 PGPASSWORD 或服务文件提供。");
    case ServerNameFault::Malformed:
        return QStringLiteral("服务器数据库的名字写得不对，读不出服务器和数据库：应写成 postgresql://用户@服务器:端口/数据库。");
    case ServerNameFault::None: break;
    }
    return QString();
}

QString LedgerDisplayName(const QString& name)
{
    if (IsServerDatabase(name))
        return pgsql::DisplayName(name);
    return QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
}

QString LedgerTitleName(const QString& name)
{
    if (IsServerDatabase(name))
        return pgsql::DisplayName(name);
    return QFileInfo(name).fileName();
}

QString BuildServerName(const ServerNameParts& parts)
{
    // Escapes separators inside a part, so they cannot split the URI: user a@b becomes a%40b.
    const auto encode = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    QString name = QStringLiteral("postgresql://");
    if (!parts.user.isEmpty())
        name += encode(parts.user) + QLatin1Char('@');
    const QString host = parts.host.trimmed();
    // An IPv6 address goes in brackets, so that its colons are not read as the port's.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        name += QLatin1Char('[') + host + QLatin1Char(']');
    else
        name += encode(host);
    // Zero or a negative port is left out; host ::1 with port 5432 gives [::1]:5432.
    if (parts.port > 0)
        name += QLatin1Char(':') + QString::number(parts.port);
    name += QLatin1Char('/') + encode(parts.database);
    if (!parts.sslmode.isEmpty())
        name += QStringLiteral("?sslmode=") + encode(parts.sslmode);
    return name;
}
