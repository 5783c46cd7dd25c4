#include "TestSupport.h"

#include "Profile.h"
#include "Schema.h"

#include <QFile>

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

QByteArray MakeManyPagesDatabase(const QString& path, int rows)
{
    {
        ConnectionPtr c = MakeTestDatabase(path);
        for (int i = 0; i < rows; ++i)
            c->Execute(QStringLiteral("INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSurplus, "
                                      "sRemark) VALUES (20080101, %1, 1, 1, 1, 1, 1, '一条足够长的备注，让文件多占几页')")
                           .arg(i));
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
