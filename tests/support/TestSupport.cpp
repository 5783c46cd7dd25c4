#include "TestSupport.h"

#include "Profile.h"
#include "Schema.h"

TestDir::TestDir()
{
    SetProgramDirectoryOverride(m_dir.path() + QLatin1Char('/'));
}

TestDir::~TestDir()
{
    SetProgramDirectoryOverride(QString());
}

ConnectionPtr MakeTestDatabase(const QString& path, bool withContent)
{
    auto conn = std::make_shared<Connection>(path, Connection::OpenMode::Create);
    CreateSchema(*conn);
    if (withContent)
        AddStartingContent(*conn);
    return conn;
}

RecordingResponder::RecordingResponder()
{
    m_previous = SetUserResponder([this](const UserQuestion& q) {
        m_questions.push_back(q);
        if (m_answers.empty())
            return UserAnswer{q.buttons == MsgButtons::YesNo || q.buttons == MsgButtons::YesNoCancel ? IDYES : IDOK, {}};
        UserAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    });
}

RecordingResponder::~RecordingResponder()
{
    SetUserResponder(m_previous);
}
