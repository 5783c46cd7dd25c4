#include "DatabaseSession.h"

#include "DatabaseName.h"
#include "DbFileCheck.h"
#include "IOTableOper.h"
#include "Profile.h"
#include "Schema.h"
#include "UserPrompt.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace {
constexpr int kDefaultKeep = 10;
// A check that ends sooner shows no progress window at all.
constexpr int kProgressDelayMs = 300;

const QRegularExpression& BackupName()
{
    static const QRegularExpression re(QStringLiteral("^(.+)-(\\d{8})-(\\d{6})(?:-(\\d+))?\\.([^.]+)$"));
    return re;
}
}  // namespace

QString BackupDirectory() { return DataDirectory() + QStringLiteral("Backup/"); }

int BackupKeepCount()
{
    return std::max(0, ProfileGetInt(SettingsFilePath(), QStringLiteral("Host"), QStringLiteral("BackupCount"), kDefaultKeep));
}

std::vector<BackupEntry> ListBackups(const QString& databasePath)
{
    const QString only = databasePath.isEmpty() ? QString() : QFileInfo(databasePath).completeBaseName();
    struct Found {
        BackupEntry entry;
        QString stamp;
        int number;
    };
    std::vector<Found> found;
    const QFileInfoList files = QDir(BackupDirectory()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files) {
        const QRegularExpressionMatch m = BackupName().match(f.fileName());
        if (!m.hasMatch() || (!only.isEmpty() && m.captured(1) != only))
            continue;
        const QString stamp = m.captured(2) + m.captured(3);
        const QDateTime made = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
        if (!made.isValid())
            continue;
        found.push_back({BackupEntry{f.absoluteFilePath(), m.captured(1), made, f.size()}, stamp, m.captured(4).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    std::vector<BackupEntry> out;
    for (Found& f : found)
        out.push_back(std::move(f.entry));
    return out;
}

QString MakeBackup(const QString& databasePath, int keep)
{
    const QString dir = BackupDirectory();
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
        throw DbError(DB_E_CANTOPEN, QStringLiteral("“%1”：无法建立备份文件夹。").arg(QDir::toNativeSeparators(dir)));
    const QFileInfo db(databasePath);
    const QString suffix = db.suffix().isEmpty() ? QStringLiteral("pvd") : db.suffix();
    const QString stem = db.completeBaseName() + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = dir + stem + QLatin1Char('.') + suffix;
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = dir + stem + QStringLiteral("-%1.").arg(n) + suffix;
    BackupDatabaseFile(databasePath, target);
    const std::vector<BackupEntry> all = ListBackups(databasePath);
    for (std::size_t i = std::size_t(std::max(keep, 1)); i < all.size(); ++i)
        QFile::remove(all[i].path);
    return target;
}

// What the worker thread shares with the session; it outlives either of them as needed.
struct DatabaseSession::Worker {
    std::atomic<bool> cancel{false};
    DbFileCheck result;
};

DatabaseSession::DatabaseSession(const ConnectionPtr& conn, QWidget* window)
    : m_conn(conn), m_path(conn->Path()), m_window(window), m_worker(std::make_shared<Worker>())
{
    if (IsServerDatabase(m_path)) {
        // The server keeps its storage sound and makes its backups: nothing to check or copy here.
        m_state = State::Passed;
        m_backupDone = true;
        AddMissingIndexes(*conn);
        return;
    }
    conn->SetBeforeWriteHook([this] { BeforeWrite(); });
    // On a connection of its own: the window stays usable for reading while a large file is checked.
    std::shared_ptr<Worker> worker = m_worker;
    const QString path = m_path;
    m_thread = QThread::create([worker, path] {
        worker->result = CheckDatabaseFile(path, DbCheckDepth::Full, &worker->cancel);
    });
    connect(m_thread, &QThread::finished, this, &DatabaseSession::OnCheckEnded, Qt::QueuedConnection);
    m_thread->start(QThread::LowPriority);
}

DatabaseSession::~DatabaseSession()
{
    if (const ConnectionPtr conn = m_conn.lock())
        conn->SetBeforeWriteHook({});
    m_worker->cancel = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void DatabaseSession::OnCheckEnded()
{
    if (m_state != State::Checking)
        return;
    const DbFileCheck& r = m_worker->result;
    if (r.Passed()) {
        m_state = State::Passed;
        // Only once the file is known sound: an older one gets the indexes it lacks.
        if (const ConnectionPtr conn = m_conn.lock()) {
            m_applying = true;
            AddMissingIndexes(*conn);
            m_applying = false;
        }
    } else if (r.finished && !r.problems.isEmpty()) {
        m_state = State::Damaged;
        m_problems = r.problems;
        // The connection itself refuses writes from now on, should one get past the hook.
        if (const ConnectionPtr conn = m_conn.lock()) {
            m_applying = true;
            try {
                conn->Execute(QStringLiteral("PRAGMA query_only=1"));
            } catch (const DbError&) {
                // The hook refuses every write all the same.
            }
            m_applying = false;
        }
    } else {
        // Not read to its end (another program held the file, say): no damage found, none assumed.
        m_state = State::NotChecked;
    }
    emit CheckEnded();
    if (m_state == State::Damaged)
        emit BecameReadOnly();
}

void DatabaseSession::WaitForCheck()
{
    if (m_state != State::Checking)
        return;
    QEventLoop loop;
    connect(this, &DatabaseSession::CheckEnded, &loop, &QEventLoop::quit);
    QProgressDialog progress(QStringLiteral("正在检查数据库文件是否完好，请稍候…"), QString(), 0, 0, m_window);
    progress.setWindowTitle(QStringLiteral("检查数据库"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.reset();
    QTimer::singleShot(kProgressDelayMs, &progress, [&progress] { progress.show(); });
    // Keys and clicks wait until the check has ended; painting and the check's own result go on.
    if (m_state == State::Checking)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString DatabaseSession::ReadOnlyRefusalText()
{
    return QStringLiteral("数据库文件已损坏，已以只读方式打开：这次修改没有保存。\n\n"
                          "请用“pvledger repair 文件 副本”写出一个修复后的副本，或用“文件 › 恢复备份…”打开一个备份。");
}

QString DatabaseSession::DamageMessage() const
{
    return QStringLiteral("数据库文件“%1”没有通过完整性检查，文件已损坏（SQLite：%2）。\n\n"
                          "为了不让损坏扩大，数据库已以只读方式打开：可以查看，不能保存任何修改。\n\n"
                          "请退出本程序后用“pvledger repair 文件 副本”写出一个修复后的副本并打开它，"
                          "或用“文件 › 恢复备份…”打开一个备份。")
        .arg(QDir::toNativeSeparators(m_path), m_problems.mid(0, 3).join(QStringLiteral("；")));
}

void DatabaseSession::BeforeWrite()
{
    if (m_applying)
        return;
    WaitForCheck();
    if (m_state == State::Damaged)
        throw LedgerRefusal(ReadOnlyRefusalText());
    if (!m_backupDone) {
        m_backupDone = true;
        BackUp();
    }
}

void DatabaseSession::BackUp()
{
    const int keep = BackupKeepCount();
    if (keep <= 0)
        return;
    try {
        MakeBackup(m_path, keep);
    } catch (const DbError& e) {
        // Reported once (this runs once a session); the write itself goes on.
        PVMessageBox(m_window,
                     QStringLiteral("写入前没有能备份数据库“%1”：\n%2\n\n这次的修改照常保存；本次打开期间不再提示。")
                         .arg(QDir::toNativeSeparators(m_path), e.description()),
                     MsgIcon::Warning, MsgButtons::Ok);
    }
}
