// Opening a database for a pvledger command, and saying in one Chinese line why it failed.
#include "LedgerCommand.h"

#include "Database.h"
#include "DatabaseName.h"
#include "DbEngine.h"
#include "DbError.h"
#include "DbFileCheck.h"
#include "LedgerCheck.h"
#include "Localization.h"
#include "QueryGuard.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <unistd.h>

namespace {
// The engine's codes for a full disk and for a folder where no journal can be made, which the
// data layer's failure kinds do not tell apart.
constexpr std::uint32_t kFull = 13;
constexpr std::uint32_t kReadOnlyDirectory = 8u | (6u << 8);
constexpr std::uint32_t kCorrupt = 11u;
// The longest name of one file or folder the file systems here take.
constexpr int kMaxNameBytes = 255;

[[noreturn]] void Refuse(const QString& path, const QString& why)
{
    throw DbError(DB_E_CANTOPEN, QStringLiteral("“%1”：%2").arg(path, why));
}

// What SQLite and the file system would refuse with an English phrase or none at all.
void CheckPathShape(const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    for (const QString& part : file.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.toUtf8().size() > kMaxNameBytes)
            Refuse(path, QStringLiteral("文件名“%1…”太长：一个文件或文件夹的名字最多 %2 个字节。")
                             .arg(part.left(16))
                             .arg(kMaxNameBytes));
    }
    const int bytes = int(file.toUtf8().size());
    if (bytes >= MaxDatabasePathBytes())
        Refuse(path, QStringLiteral("路径太长：完整路径有 %1 个字节，数据库最多接受 %2 个字节。请把文件移到较短的路径下。")
                         .arg(bytes)
                         .arg(MaxDatabasePathBytes() - 1));
}

void CheckFolderWritable(const QString& path, bool creating)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        Refuse(path, QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    if (!folder.isWritable())
        Refuse(path, (creating ? QStringLiteral("所在的文件夹“%1”是只读的，无法在其中建立文件。")
                                : QStringLiteral("所在的文件夹“%1”是只读的：写入时要在其中建立日志文件，本次操作没有保存任何内容。"))
                         .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
}

// A write on a damaged file makes the damage grow: a writing command first runs SQLite's
// integrity check (its quick check does not see a row missing from an index), unless the file
// is exactly as it was when it last passed (IntegrityPassRemembered).
void RefuseDamagedFile(Connection& conn, const QString& path)
{
    if (IntegrityPassRemembered(path))
        return;
    QStringList problems;
    try {
        problems = DatabaseProblems(conn, DbCheckDepth::Full, 3);
    } catch (const DbError& e) {
        if ((e.code() & 0xFFu) != kCorrupt)
            throw;
        problems << e.description();  // too damaged for the check to walk it
    }
    if (problems.isEmpty())
        return;
    throw DbError(kCorrupt,
                  QStringLiteral("“%1”：数据库文件已损坏（完整性检查：%2），本次操作没有写入任何内容。"
                                 "请用 pvledger repair 写出一个修复后的副本，或从备份恢复")
                      .arg(path, problems.first().simplified()));
}

QString WithFullStop(QString text)
{
    static const QString stops = QStringLiteral("。！？");
    if (!text.isEmpty() && !stops.contains(text.back()))
        text += QStringLiteral("。");
    return text;
}
}  // namespace

namespace {
// A server's failure: its text already names the server (never the password) and says what was
// kept; the server's own words for whoever keeps it follow on a line of their own.
QString DescribeServerError(const DbError& e, const QString& name, bool writing)
{
    const QString server = LedgerDisplayName(name);
    if (e.IsBusy())
        return writing ? QStringLiteral("服务器数据库“%1”正被另一台电脑修改，本次操作没有保存任何内容，请稍后再试。").arg(server)
                       : QStringLiteral("服务器数据库“%1”正被另一台电脑修改，请稍后再试。").arg(server);
    const QString detail = e.description().trimmed();
    if (detail.contains(server))
        return detail;
    QString reason = detail.isEmpty() ? LocalizeSystemPhrases(SystemTextForCode(e.code())) : detail;
    // The data layer names a database as it was given; the line names it once, as shown.
    const QString prefix = QStringLiteral("“%1”：").arg(name);
    if (reason.startsWith(prefix))
        reason = reason.mid(prefix.size());
    return QStringLiteral("服务器数据库“%1”：%2").arg(server, WithFullStop(reason));
}
}  // namespace

QString DescribeFileError(const DbError& e, const QString& path, bool writing)
{
    if (IsServerDatabase(path))
        return DescribeServerError(e, path, writing);
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (e.IsBusy())
        return writing ? QStringLiteral("数据库“%1”正被其他程序使用（已锁定），本次操作没有保存任何内容，请稍后再试。").arg(file)
                       : QStringLiteral("数据库“%1”正被其他程序使用（已锁定），请稍后再试。").arg(file);
    QString detail = e.description();
    // The data layer names the file as it was given; the line names it once, in full.
    for (const QString& named : {path, file}) {
        const QString prefix = QStringLiteral("“%1”：").arg(named);
        if (detail.startsWith(prefix))
            detail = detail.mid(prefix.size());
    }
    detail = LocalizeSystemPhrases(detail).simplified();
    const bool engineCode = e.code() < 0x10000u;
    const DbFailure kind = FailureKind(e);
    QString reason;
    if (engineCode && e.code() == kReadOnlyDirectory)
        reason = QStringLiteral("所在的文件夹是只读的，无法在其中建立日志文件，本次操作没有保存任何内容。");
    else if (kind == DbFailure::NotADatabase)
        reason = QStringLiteral("这不是家庭账本的数据库文件（也可能已加密或损坏）。");
    else if (engineCode && (e.code() & 0xFFu) == kFull)
        reason = QStringLiteral("磁盘已满，本次操作没有保存任何内容。");
    else if (kind == DbFailure::ReadOnly && writing && !detail.contains(QStringLiteral("只读")))
        reason = QStringLiteral("文件是只读的，无法写入，本次操作没有保存任何内容。");
    else if (kind == DbFailure::NoPermission && detail.isEmpty())
        reason = QStringLiteral("没有访问这个文件的权限。");
    else
        reason = detail.isEmpty() ? LocalizeSystemPhrases(SystemTextForCode(e.code())) : detail;
    return QStringLiteral("数据库“%1”：%2").arg(file, WithFullStop(reason));
}

void LedgerFileError(const DbError& e, const QString& path, bool writing)
{
    LedgerError(DescribeFileError(e, path, writing));
}

std::shared_ptr<Connection> OpenLedger(const QString& path, bool writing)
{
    if (IsServerDatabase(path)) {
        // The server keeps its storage sound and makes its backups itself: none of the file's
        // checks apply, and there is no file whose check could be remembered.
        auto conn = std::make_shared<Connection>(path, writing ? Connection::OpenMode::ReadWrite
                                                               : Connection::OpenMode::ReadOnly);
        if (writing)
            AddMissingIndexes(*conn);
        return conn;
    }
    CheckPathShape(path);
    const QFileInfo info(path);
    if (!info.exists())
        Refuse(path, QStringLiteral("文件不存在。"));
    if (!info.isFile())
        Refuse(path, QStringLiteral("这不是一个文件。"));
    if (!info.isReadable())
        Refuse(path, QStringLiteral("没有读取这个文件的权限。"));
    if (writing) {
        if (!info.isWritable())
            Refuse(path, QStringLiteral("文件是只读的，无法写入，本次操作没有保存任何内容。"));
        CheckFolderWritable(path, false);
    }
    if (!writing)
        return std::make_shared<Connection>(path, Connection::OpenMode::ReadOnly);
    auto opened = std::make_unique<Connection>(path, Connection::OpenMode::ReadWrite);
    RefuseDamagedFile(*opened, path);
    AddMissingIndexes(*opened);
    // Whatever the command writes on a file that passed leaves it sound: remembered once closed.
    const QString file = info.absoluteFilePath();
    return std::shared_ptr<Connection>(opened.release(), [file](Connection* c) {
        delete c;
        RememberIntegrityPass(file);
    });
}

void CheckNewLedgerPath(const QString& path)
{
    if (IsServerDatabase(path))
        throw DbError(DB_E_CANTOPEN, QStringLiteral("这里要写一个新的数据库文件，不能是服务器数据库。"));
    CheckPathShape(path);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        Refuse(path, QStringLiteral("文件已经存在，不会覆盖它。请换一个文件名。"));
    CheckFolderWritable(path, true);
}

QStringList LedgerTables()
{
    return {QStringLiteral("InOut"),     QStringLiteral("Account"),     QStringLiteral("Currency"),
            QStringLiteral("InExpSort"), QStringLiteral("InExpSubSort"), QStringLiteral("System"),
            QStringLiteral("Loanbook"),  QStringLiteral("LNReturn"),    QStringLiteral("ImportedRow"),
            QStringLiteral("ImportRule"), QStringLiteral("ImportMapping")};
}

QStringList LedgerTablesIn(Connection& conn, const QString&)
{
    QStringList out;
    for (const QString& table : LedgerTables()) {
        if (HasTable(conn, table))
            out << table;
    }
    return out;
}

void CreateLedger(const QString& name, const std::function<void(Connection& conn)>& fill)
{
    if (!IsServerDatabase(name)) {
        CheckNewLedgerPath(name);
        CreateNewDatabase(name, fill);
        return;
    }
    Connection conn(name, Connection::OpenMode::ReadWrite);
    Transaction tx(conn);
    const QStringList there = LedgerTablesIn(conn, name);
    if (!there.isEmpty())
        throw DbError(DB_E_CANTOPEN, QStringLiteral("服务器数据库“%1”中已经有账本的表（%2），不会改动它。请换一个空的数据库。")
                                         .arg(LedgerDisplayName(name), there.join(QStringLiteral("、"))));
    CreateSchema(conn);
    AddStartingContent(conn);
    if (fill)
        fill(conn);
    tx.Commit();
}

namespace {
const char kInterrupted[] = "查询已中断（Ctrl+C）。\n";

// Inside the engine Ctrl+C stops the read through its guard, which says so; elsewhere (or when
// the read does not end within a second) the line is written here and the program ends.
extern "C" void EndOnSignal(int)
{
    (void)!::write(2, kInterrupted, sizeof kInterrupted - 1);
    ::_exit(1);
}

extern "C" void OnInterrupt(int sig)
{
    if (QueryGuard::ActiveCount() > 0 && !QueryGuard::InterruptRequested()) {
        QueryGuard::InterruptAll();
        ::alarm(1);
        return;
    }
    EndOnSignal(sig);
}

// Ctrl+C during a read: a Chinese line and status 1. A read changes nothing, so ending is safe.
class ReadInterrupt {
public:
    ReadInterrupt()
    {
        struct sigaction sa {};
        sa.sa_handler = &OnInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &m_oldInt);
        sa.sa_handler = &EndOnSignal;
        ::sigaction(SIGALRM, &sa, &m_oldAlarm);
    }
    ~ReadInterrupt()
    {
        ::alarm(0);
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGALRM, &m_oldAlarm, nullptr);
    }

private:
    struct sigaction m_oldInt {}, m_oldAlarm {};
};
}  // namespace

int RunLedgerRead(const QString& path, const std::function<int(Connection& conn)>& body, bool verifySchema)
{
    const ReadInterrupt interrupt;
    int status = 1;
    try {
        const std::shared_ptr<Connection> conn = OpenLedger(path, false);
        // Every read of the command: a value, the temporary storage and the time it may take are bounded.
        QueryGuard guard(*conn);
        status = guard.Run([&] {
            if (verifySchema)
                VerifySchema(*conn);
            return body(*conn);
        });
    } catch (const DbError& e) {
        if (QueryGuard::InterruptRequested())
            ;  // said once, below
        else if (IsQueryStop(e))
            LedgerError(QStringLiteral("数据库“%1”：%2").arg(LedgerDisplayName(path), e.description()));
        else
            LedgerFileError(e, path);
        status = 1;
    }
    if (QueryGuard::InterruptRequested()) {
        ::alarm(0);
        LedgerError(QString::fromUtf8(kInterrupted).trimmed());
        return 1;
    }
    return status;
}

bool RequireCurrency(Connection& conn, const QString& path, std::int32_t id)
{
    Statement st(conn, "SELECT count(*) FROM [Currency] WHERE nID=?1");
    st.Bind(id);
    if (st.Step() && st.GetLong(0) > 0)
        return true;
    LedgerError(QStringLiteral("数据库“%1”中没有 nID 为 %2 的币种（--currency %2）。")
                    .arg(LedgerDisplayName(path))
                    .arg(id));
    return false;
}
