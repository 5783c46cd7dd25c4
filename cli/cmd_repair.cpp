// pvledger repair PATH OUT
#include "LedgerCommand.h"

#include "Database.h"
#include "DatabaseName.h"
#include "DbFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Only the registration uses this table. Repair takes both arguments by position and has no
// switches.
const CliOption kRepairOptions[] = {
    {"PATH", nullptr, "损坏的数据库（只读取，不改动）", kCliPositional},
    {"OUT", nullptr, "副本的文件名；已有同名文件时什么也不写", kCliPositional},
};

// Messages show the absolute path, so they name the file whatever the working directory is.
QString Native(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// Deletes what a failed repair would leave behind. Results are ignored, since the journal usually
// does not exist.
void RemoveCopy(const QString& out)
{
    // SQLite names a rollback journal by adding -journal to the database name. A stray one could
    // be taken for the journal of a later file with this name.
    QFile::remove(out + QStringLiteral("-journal"));
    QFile::remove(out);
}

// Copies the source, rebuilds the indexes in the copy and keeps it only if the second check finds
// nothing. Only that path returns 0.
int Repair(const QStringList& args)
{
    if (args.size() < 2)
        return LedgerUsageError(args.isEmpty() ? QStringLiteral("repair 缺少要修复的数据库文件 PATH 和副本的文件名 OUT。")
                                               : QStringLiteral("repair 缺少副本的文件名 OUT。"));
    if (args.size() > 2)
        return LedgerUsageError(QStringLiteral("repair 只接受 PATH 和 OUT：“%1”是多余的参数。").arg(args[2]));
    const QString path = args[0], out = args[1];
    // This comes before the file tests, since the name of a server database is not a file on disk.
    if (IsServerDatabase(path)) {
        LedgerError(QStringLiteral("服务器数据库“%1”：repair 只修复数据库文件；服务器数据库的存储和备份由服务器自己负责。")
                        .arg(LedgerDisplayName(path)));
        return 1;
    }
    const QFileInfo source(path);
    if (!source.isFile()) {
        LedgerError(QStringLiteral("数据库“%1”：%2").arg(Native(path), source.exists() ? QStringLiteral("这不是一个文件。")
                                                                                    : QStringLiteral("文件不存在。")));
        return 1;
    }
    try {
        // Nothing has been written yet, so a refusal here must not call RemoveCopy: OUT may be
        // somebody's existing file.
        CheckNewLedgerPath(out);
    } catch (const DbError& e) {
        LedgerFileError(e, out, true);
        return 1;
    }
    // The copy is made page by page on a read-only connection: the damaged file stays as it is.
    try {
        BackupDatabaseFile(path, out);
    } catch (const DbError& e) {
        // The error may concern either file; it is put down to OUT only when its text contains
        // that path.
        LedgerFileError(e, e.description().contains(out) ? out : path);
        return 1;
    }
    QStringList before, after;
    try {
        // The connection lives inside the try block, so it is closed before the handler or the
        // later branch deletes the file. Windows refuses to delete an open one.
        Connection conn(out, Connection::OpenMode::ReadWrite);
        // This check has to precede REINDEX, which would wipe out the index damage to be reported.
        before = DatabaseProblems(conn, DbCheckDepth::Full, 20);
        // Every index is made again from its table; a table's own damage stays and the check says so.
        conn.Execute(QStringLiteral("REINDEX"));
        after = DatabaseProblems(conn, DbCheckDepth::Full, 20);
    } catch (const DbError& e) {
        RemoveCopy(out);
        LedgerError(QStringLiteral("无法修复“%1”：%2 没有留下副本。")
                        .arg(Native(path), DescribeFileError(e, out, true)));
        return 1;
    }
    for (const QString& line : before)
        LedgerOut(QStringLiteral("修复前：%1").arg(line));
    // What is still wrong after the rebuild lies in the tables, which REINDEX only reads. The copy
    // is therefore dropped.
    if (!after.isEmpty()) {
        RemoveCopy(out);
        for (const QString& line : after)
            LedgerOut(QStringLiteral("重建索引后：%1").arg(line));
        LedgerError(QStringLiteral("无法修复“%1”：重建索引后副本仍未通过完整性检查（损坏的是表本身），没有留下副本。请从备份恢复。")
                        .arg(Native(path)));
        return 1;
    }
    LedgerOut(QStringLiteral("已写出修复后的副本“%1”：索引已重建，完整性检查（integrity_check）：ok。原文件“%2”没有改动。")
                  .arg(Native(out), Native(path)));
    return 0;
}
}  // namespace

PV_LEDGER_COMMAND(regRepair, "repair", "PATH OUT         把 PATH 修复后的副本写到 OUT（重建索引并检查），不改动 PATH", Repair,
                  kRepairOptions, nullptr, "pvledger repair 家庭.pvd 家庭-修复.pvd");
