// Runs the real pvledger from the tests' bin/ folder and keeps what it said; reads and changes
// the database file straight through SQLite, beside the program under test.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vector>

struct LedgerResult {
    int code = -1;
    QString out, err;
};

// env: variables set for this run only, on top of the test's own environment.
inline LedgerResult RunLedger(const QStringList& args, const QStringList& env = {})
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + "/pvledger");
    p.setArguments(args);
    if (!env.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& v : env)
            e.insert(v.section('=', 0, 0), v.section('=', 1));
        p.setProcessEnvironment(e);
    }
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    LedgerResult r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The environment that makes pvledger see a disk with `bytes` free (the test VFS preloaded).
inline QStringList DiskWithFreeBytes(qint64 bytes)
{
    return {"LD_PRELOAD=" + QCoreApplication::applicationDirPath() + "/libpvfulldisk.so",
            "PV_TEST_DISK_FREE=" + QString::number(bytes)};
}

// The file's bytes, to show that a refused command wrote nothing.
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Opens the file read-only, hands each row of sql to onRow, and closes it again.
inline void ForEachSqlRow(const QString& path, const QString& sql, const std::function<void(sqlite3_stmt*)>& onRow)
{
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sql.toStdString();
    while (st && sqlite3_step(st) == SQLITE_ROW)
        onRow(st);
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// The first column of the first row as an integer; -1 when there is no row.
inline std::int64_t SqlScalar(const QString& path, const QString& sql)
{
    std::int64_t v = -1;
    bool first = true;
    ForEachSqlRow(path, sql, [&](sqlite3_stmt* st) {
        if (first)
            v = sqlite3_column_int64(st, 0);
        first = false;
    });
    return v;
}

// Every column of the first row as integers; empty when there is no row.
inline std::vector<std::int64_t> SqlFirstRow(const QString& path, const QString& sql)
{
    std::vector<std::int64_t> row;
    bool first = true;
    ForEachSqlRow(path, sql, [&](sqlite3_stmt* st) {
        if (first)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row.push_back(sqlite3_column_int64(st, i));
        first = false;
    });
    return row;
}

// Every row as its cells' text joined by '|', the rows joined by '\n'.
inline QString SqlText(const QString& path, const QString& sql)
{
    QStringList rows;
    ForEachSqlRow(path, sql, [&](sqlite3_stmt* st) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        rows << cells.join('|');
    });
    return rows.join('\n');
}

// Runs sql (one statement or several) on the file, as another program would change it.
inline void SqlExec(const QString& path, const QString& sql)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}
