// Fixture helpers shared by the tests: real databases in temp folders, a recording responder.
#pragma once

#include "Database.h"
#include "UserPrompt.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <vector>

// A fresh temp folder; settings (PVSet.ini) are redirected into it for its lifetime.
class TestDir {
public:
    TestDir();
    ~TestDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A new database file made by the real schema code; withContent adds the starting content.
// With PV_TEST_ENGINE=pg the database is a fresh one on the test server (PV_TEST_PG) instead,
// dropped when the test program ends; TestDatabaseName(path) then names it.
ConnectionPtr MakeTestDatabase(const QString& path, bool withContent = true);
// The name a test opens its database by: the path, or the server database made for it.
QString TestDatabaseName(const QString& path);
// What a test compares to see that nothing was written: the file's bytes, or on the server every
// row of every table as committed (read on a connection of its own).
QByteArray TestDatabaseBytes(const QString& path);
// The test server's URI (PV_TEST_PG, or the file PV_TEST_PG_ENV names, which also sets PGPASSFILE);
// empty when the run has none.
QString TestServerUri();
// True when the tests run on the server engine (PV_TEST_ENGINE=pg).
bool TestOnServer();
// A new empty database on the test server, dropped when the test program ends; its name.
QString MakeServerDatabase();
// The name of a new ledger that the test (or a program it starts, pvledger) makes itself: the
// path, or with PV_TEST_ENGINE=pg a fresh empty database on the test server.
QString TestLedgerName(const QString& path);
// A trigger as another program could add to table: on is "BEFORE INSERT", "AFTER UPDATE OF sRemark"…,
// when a condition on OLD/NEW or empty; it runs statement (in the program's dialect) or, when
// refusal is given, fails the write with that text. Made in the engine's own language.
void AddTestTrigger(Connection& conn, const QString& name, const QString& on, const QString& table,
                    const QString& when, const QString& statement, const QString& refusal = QString());
void DropTestTrigger(Connection& conn, const QString& name, const QString& table);

// Skips a test that is about files (their bytes, cuts, crashes, backups) when it runs on the server.
#define SKIP_ON_SERVER(why)                                                         \
    do {                                                                            \
        if (TestOnServer())                                                         \
            GTEST_SKIP() << "about database files, not the server engine: " << why; \
    } while (0)
// A test database of many pages (rows movements with long remarks), closed again; its bytes.
QByteArray MakeManyPagesDatabase(const QString& path, int rows);
// Flips the lowest bit of the row id kept in one entry of a leaf page of index (a closed file):
// the pages stay well formed, so SQLite's quick check passes while its integrity check reports
// "row … missing from index …". False when the index has no such entry.
bool FlipBitInIndex(const QString& path, const QString& index);

// Installs a responder for its lifetime: records every question, answers from a queue
// (IDOK / first button when the queue is empty).
class RecordingResponder {
public:
    RecordingResponder();
    ~RecordingResponder();
    void push(UserAnswer a) { m_answers.push_back(std::move(a)); }
    void push(int result) { m_answers.push_back(UserAnswer{result, {}}); }
    const std::vector<UserQuestion>& questions() const { return m_questions; }
    QString lastText() const { return m_questions.empty() ? QString() : m_questions.back().text; }

private:
    std::vector<UserQuestion> m_questions;
    std::deque<UserAnswer> m_answers;
    UserResponder m_previous;
};
