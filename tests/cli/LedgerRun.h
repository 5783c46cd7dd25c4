// Runs the real pvledger from the tests' bin/ folder and keeps what it said; reads and changes
// its ledger beside the program under test: a file straight through SQLite, a server database
// (the tests' run with PV_TEST_ENGINE=pg) through the program's own data layer, with the
// statements written as for a file.
#pragma once

#include "Database.h"
#include "DbEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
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

// Several writers at once: each runs the shell script with $1 the pvledger beside the tests, its
// own values after it, and two files last — OK, where the script writes a line for each command
// that succeeded, and BAD, where it writes each refusal ended by a line "--". What each wrote.
struct WriterOutcome {
    QStringList lines, refusals;
};
inline std::vector<WriterOutcome> RunWritersAtOnce(const char* script, const std::vector<QStringList>& values,
                                                   const QString& folder)
{
    const QString pvledger = QCoreApplication::applicationDirPath() + "/pvledger";
    std::vector<std::unique_ptr<QProcess>> processes;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const QString files = folder + QStringLiteral("/writer%1").arg(k);
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start("/bin/sh", QStringList{"-c", script, "sh", pvledger} + values[k] +
                                               QStringList{files + ".ok", files + ".bad"});
    }
    std::vector<WriterOutcome> out;
    for (std::size_t k = 0; k < values.size(); ++k) {
        QProcess& p = *processes[k];
        EXPECT_TRUE(p.waitForFinished(600000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString files = folder + QStringLiteral("/writer%1").arg(k);
        QFile ok(files + ".ok"), bad(files + ".bad");
        EXPECT_TRUE(ok.open(QIODevice::ReadOnly));
        EXPECT_TRUE(bad.open(QIODevice::ReadOnly));
        out.push_back({QString::fromUtf8(ok.readAll()).split('\n', Qt::SkipEmptyParts),
                       QString::fromUtf8(bad.readAll()).split("--\n", Qt::SkipEmptyParts)});
    }
    return out;
}

// The environment that makes pvledger see a disk with `bytes` free (the test VFS preloaded).
inline QStringList DiskWithFreeBytes(qint64 bytes)
{
    return {"LD_PRELOAD=" + QCoreApplication::applicationDirPath() + "/libpvfulldisk.so",
            "PV_TEST_DISK_FREE=" + QString::number(bytes)};
}

// The ledger as pvledger's messages name it: the file's full path, or user@host:port/db.
inline QString ShownName(const QString& ledger)
{
    return IsServerDatabaseName(ledger) ? DatabaseDisplayName(ledger) : QFileInfo(ledger).absoluteFilePath();
}

// The file's bytes, to show that a refused command wrote nothing.
inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// What shows that a refused command wrote nothing: a file's bytes, or every committed row of a
// server database.
inline QByteArray LedgerBytes(const QString& ledger)
{
    return IsServerDatabaseName(ledger) ? TestDatabaseBytes(ledger) : FileBytes(ledger);
}

// One row of a result, read the same on both engines.
class SqlRow {
public:
    int Count() const { return int(m_cells.size()); }
    bool IsNull(int c) const { return m_cells.at(std::size_t(c)).isNull(); }
    std::int64_t Int(int c) const { return m_cells.at(std::size_t(c)).toLongLong(); }
    double Double(int c) const { return m_cells.at(std::size_t(c)).toDouble(); }
    // The cell as SQLite prints it ("" for NULL).
    QString Text(int c) const { return m_texts.at(c); }

    void Add(const QVariant& value, const QString& text)
    {
        m_cells.push_back(value);
        m_texts << text;
    }

private:
    std::vector<QVariant> m_cells;
    QStringList m_texts;
};

// Opens the ledger read-only, hands each row of sql to onRow, and closes it again.
inline void ForEachSqlRow(const QString& ledger, const QString& sql, const std::function<void(const SqlRow&)>& onRow)
{
    if (IsServerDatabaseName(ledger)) {
        try {
            Connection conn(ledger, Connection::OpenMode::ReadOnly);
            Statement st(conn, sql);
            while (st.Step()) {
                SqlRow row;
                for (int c = 0; c < st.ColumnCount(); ++c) {
                    switch (st.KindOf(c)) {
                    case Statement::Kind::Null: row.Add(QVariant(), QString()); break;
                    case Statement::Kind::Integer:
                        row.Add(QVariant(qlonglong(st.GetInt64(c))), QString::number(st.GetInt64(c)));
                        break;
                    case Statement::Kind::Real: {
                        QString text = QString::number(st.GetDouble(c), 'g', 15);
                        if (!text.contains('.') && !text.contains('e') && !text.contains('n'))
                            text += QStringLiteral(".0");  // as SQLite prints a whole real
                        row.Add(QVariant(st.GetDouble(c)), text);
                        break;
                    }
                    case Statement::Kind::Text: row.Add(QVariant(st.GetText(c)), st.GetText(c)); break;
                    }
                }
                onRow(row);
            }
        } catch (const DbError& e) {
            ADD_FAILURE() << sql.toStdString() << ": " << e.description().toStdString();
        }
        return;
    }
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(ledger.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sql.toStdString();
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        SqlRow row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: row.Add(QVariant(), text); break;
            case SQLITE_INTEGER: row.Add(QVariant(qlonglong(sqlite3_column_int64(st, c))), text); break;
            case SQLITE_FLOAT: row.Add(QVariant(sqlite3_column_double(st, c)), text); break;
            default: row.Add(QVariant(text), text); break;
            }
        }
        onRow(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// The first column of the first row as an integer; -1 when there is no row.
inline std::int64_t SqlScalar(const QString& ledger, const QString& sql)
{
    std::int64_t v = -1;
    bool first = true;
    ForEachSqlRow(ledger, sql, [&](const SqlRow& row) {
        if (first)
            v = row.Int(0);
        first = false;
    });
    return v;
}

// Every column of the first row as integers; empty when there is no row.
inline std::vector<std::int64_t> SqlFirstRow(const QString& ledger, const QString& sql)
{
    std::vector<std::int64_t> out;
    bool first = true;
    ForEachSqlRow(ledger, sql, [&](const SqlRow& row) {
        if (first)
            for (int i = 0; i < row.Count(); ++i)
                out.push_back(row.Int(i));
        first = false;
    });
    return out;
}

// Every row as its cells' text joined by '|', the rows joined by '\n'.
inline QString SqlText(const QString& ledger, const QString& sql)
{
    QStringList rows;
    ForEachSqlRow(ledger, sql, [&](const SqlRow& row) {
        QStringList cells;
        for (int c = 0; c < row.Count(); ++c)
            cells << row.Text(c);
        rows << cells.join('|');
    });
    return rows.join('\n');
}

// Runs sql (one statement or several) on the ledger, as another program would change it.
inline void SqlExec(const QString& ledger, const QString& sql)
{
    if (IsServerDatabaseName(ledger)) {
        try {
            Connection conn(ledger);
            conn.Execute(sql);
        } catch (const DbError& e) {
            ADD_FAILURE() << sql.toStdString() << ": " << e.description().toStdString();
        }
        return;
    }
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(ledger.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

// A copy of a whole ledger under another name: the file copied, or on the server a fresh
// database the ledger is copied into by pvledger copy. The copy's name.
inline QString CopyLedger(const QString& ledger, const QString& path)
{
    if (!IsServerDatabaseName(ledger)) {
        EXPECT_TRUE(QFile::copy(ledger, path)) << path.toStdString();
        return path;
    }
    const QString copy = MakeServerDatabase();
    const LedgerResult r = RunLedger({"copy", ledger, copy});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return copy;
}
