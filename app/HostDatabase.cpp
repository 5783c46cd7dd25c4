#include "HostDatabase.h"

#include "DatabaseName.h"
#include "Localization.h"
#include "Profile.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

namespace {

// The short reason for a failure code, in the user's words.
QString ReasonFor(const DbError& e)
{
    switch (FailureKind(e)) {
    case DbFailure::Locked: return QStringLiteral("数据库正被其他程序使用（已锁定）。");
    case DbFailure::ReadOnly: return QStringLiteral("文件是只读的，无法写入。");
    case DbFailure::NotADatabase: return QStringLiteral("文件不是数据库文件。");
    case DbFailure::Corrupt: return QStringLiteral("数据库文件已损坏。");
    case DbFailure::NoPermission: return QStringLiteral("没有访问该文件的权限。");
    case DbFailure::Other: break;
    }
    return QString();
}

QString Describe(const DbError& e, const QString& path)
{
    QString detail = e.description();
    // The data layer prefixes the path; the message names the file on its own line already.
    const QString prefix = QStringLiteral("“%1”：").arg(path);
    if (detail.startsWith(prefix))
        detail = detail.mid(prefix.size());
    detail = LocalizeSystemPhrases(detail);
    // "X：X" where two layers each put the same words in front.
    for (int colon = detail.indexOf(QChar(0xFF1A)); colon > 0; colon = detail.indexOf(QChar(0xFF1A))) {
        if (!detail.mid(colon + 1).startsWith(detail.left(colon)))
            break;
        detail = detail.mid(colon + 1);
    }
    const QString reason = ReasonFor(e);
    if (reason.isEmpty())
        return detail;
    if (detail.isEmpty())
        return reason;
    // The data layer's own text is already in the user's words and says more; a system text
    // it passes on untranslated goes after the reason.
    const bool ownWords = std::any_of(detail.begin(), detail.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    if (ownWords)
        return detail.endsWith(QChar(0x3002)) || detail.endsWith(QChar(0xFF09)) ? detail : detail + QChar(0x3002);
    return reason + QStringLiteral("\n（") + detail + QStringLiteral("）");
}

}  // namespace

QString DefaultDatabasePath() { return DataDirectory() + QStringLiteral("Default.pvd"); }

QString EnsureDefaultDatabase()
{
    const QString path = DefaultDatabasePath();
    if (QFileInfo::exists(path))
        return QString();
    errno = 0;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("无法创建文件夹“%1”：%2")
            .arg(QFileInfo(path).absolutePath(), WriteFailureReason(errno, QString()));
    try {
        CreateNewDatabase(path);
    } catch (const DbError& e) {
        return Describe(e, path);
    }
    return QString();
}

namespace {
// A server database: no file to look at first. The password comes from where libpq reads it;
// one written into the name is refused before the name is used or shown anywhere.
OpenedDatabase OpenServerDatabase(const QString& name)
{
    OpenedDatabase result;
    if (const ServerNameFault fault = CheckServerName(name); fault != ServerNameFault::None) {
        result.reason = ServerNameFaultText(fault);
        return result;
    }
    try {
        auto conn = std::make_shared<Connection>(name, Connection::OpenMode::ReadWrite);
        VerifySchema(*conn);
        Transaction(*conn).Rollback();
        result.connection = std::move(conn);
    } catch (const DbError& e) {
        result.reason = Describe(e, name);
    }
    return result;
}
}  // namespace

OpenedDatabase OpenLedgerDatabase(const QString& path)
{
    if (IsServerDatabase(path))
        return OpenServerDatabase(path);
    OpenedDatabase result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.reason = QStringLiteral("文件不存在。");
        return result;
    }
    if (!info.isFile()) {
        result.reason = QStringLiteral("这不是一个文件。");
        return result;
    }
    // Every save makes its journal beside the file: in a folder that cannot be written the first
    // posting would fail, so say so now.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isWritable()) {
        result.reason = QStringLiteral("所在的文件夹“%1”是只读的：保存时要在其中建立日志文件，无法写入。")
                            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
        return result;
    }
    try {
        auto conn = std::make_shared<Connection>(path, Connection::OpenMode::ReadWrite);
        VerifySchema(*conn);
        // A writer elsewhere holding the file would fail the first posting; find out now.
        Transaction(*conn).Rollback();
        result.connection = std::move(conn);
    } catch (const DbError& e) {
        result.reason = Describe(e, path);
    }
    return result;
}
