// One ledger open in the host: its check for damage in the background, read-only when the check
// fails, and a backup copy before the first write.
#pragma once

#include "Database.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QThread;
class QWidget;
struct DbFileCheck;

// The backups folder: "Backup/" in the host's data folder.
QString BackupDirectory();
// [Host] BackupCount in PVSet.ini: how many backups of one database are kept (10 when unset);
// 0 turns backups off.
int BackupKeepCount();

struct BackupEntry {
    QString path;
    QString database;  // the file name the backup was made of, without its suffix
    QDateTime made;
    qint64 size = 0;
};
// The backups in BackupDirectory(), newest first; only those of databasePath when it is given.
std::vector<BackupEntry> ListBackups(const QString& databasePath = QString());
// Copies the database into BackupDirectory() as "<name>-<yyyyMMdd>-<HHmmss>.<suffix>" (a number
// added when that is taken), then deletes its backups beyond the newest keep. Returns the copy's
// path; throws DbError when no copy was made.
QString MakeBackup(const QString& databasePath, int keep);

class DatabaseSession : public QObject {
    Q_OBJECT
public:
    enum class State { Checking, Passed, Damaged, NotChecked };

    // Starts the check of conn's file on a worker thread and stands before every write of conn.
    DatabaseSession(const ConnectionPtr& conn, QWidget* window);
    ~DatabaseSession() override;

    State CheckState() const { return m_state; }
    bool IsReadOnly() const { return m_state == State::Damaged; }
    // SQLite's lines about the damage, when the check failed.
    const QStringList& Problems() const { return m_problems; }
    // Returns once the check has ended; the window goes on painting meanwhile.
    void WaitForCheck();

    // What a refused write says, and what the host says when the check fails.
    static QString ReadOnlyRefusalText();
    QString DamageMessage() const;

signals:
    void CheckEnded();
    // The check found damage: from now on the database is read-only.
    void BecameReadOnly();

private:
    struct Worker;
    void OnCheckEnded();
    void BeforeWrite();
    void BackUp();

    std::weak_ptr<Connection> m_conn;
    QString m_path;
    QWidget* m_window;
    std::shared_ptr<Worker> m_worker;
    QThread* m_thread = nullptr;
    State m_state = State::Checking;
    QStringList m_problems;
    bool m_backupDone = false;
    bool m_applying = false;
};
