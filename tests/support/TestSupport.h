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
ConnectionPtr MakeTestDatabase(const QString& path, bool withContent = true);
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
