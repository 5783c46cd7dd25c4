// How a ledger is named: server names told from files, a password in a server name found however
// it is written, names shown without it, and the connect dialog's parts built into a name that
// libpq reads back as typed.
#include "DatabaseName.h"
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(DatabaseName, APasswordInAServerNameIsFoundHoweverItIsWritten)
{
    struct Case {
        const char* name;
        ServerNameFault fault;
    };
    const Case cases[] = {
        {"postgresql://jia@nas.local/ledger", ServerNameFault::None},
        {"postgresql://jia@nas.local:5433/ledger?sslmode=verify-full", ServerNameFault::None},
        {"postgres://nas/ledger", ServerNameFault::None},
        {"postgresql://jia:s3cret@nas/ledger", ServerNameFault::Password},
        {"postgres://jia:s3cret@nas:5433/ledger", ServerNameFault::Password},
        {"postgresql://nas/ledger?password=s3cret", ServerNameFault::Password},
        {"postgresql://nas/ledger?sslmode=require&password=s3cret", ServerNameFault::Password},
        {"postgresql://jia:%73%33cret@nas/ledger", ServerNameFault::Password},
        // A colon that belongs to the user's name (written encoded) is no password.
        {"postgresql://jia%3Ax@nas/ledger", ServerNameFault::None},
        {"postgresql://nas/ledger?nosuchoption=1", ServerNameFault::Malformed},
        {"postgresql://nas/ledger?password", ServerNameFault::Malformed},
        // A server name all the same, but libpq reads its scheme in lower case only.
        {"POSTGRESQL://jia@nas/ledger", ServerNameFault::Malformed},
        // Files, whatever they look like.
        {"/home/jia/家庭.pvd", ServerNameFault::None},
        {"jia:s3cret@nas.pvd", ServerNameFault::None},
        {"postgresql:ledger.pvd", ServerNameFault::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckServerName(QString::fromUtf8(c.name)), c.fault) << c.name;
    EXPECT_TRUE(IsServerDatabase(QStringLiteral("postgresql://nas/ledger")));
    EXPECT_FALSE(IsServerDatabase(QStringLiteral("postgresql:ledger.pvd")));
    for (ServerNameFault f : {ServerNameFault::Password, ServerNameFault::Malformed})
        EXPECT_FALSE(ServerNameFaultText(f).isEmpty());
}

TEST(DatabaseName, NamesAreShownWithoutAPassword)
{
    struct Case {
        const char* name;
        const char* display;
        const char* title;
    };
    const Case cases[] = {
        {"postgresql://jia@nas.local:5433/ledger", "jia@nas.local:5433/ledger", "jia@nas.local:5433/ledger"},
        {"postgresql://jia:s3cret@nas/ledger", "jia@nas/ledger", "jia@nas/ledger"},
        {"postgresql://nas/ledger?password=s3cret&sslmode=require", "nas/ledger", "nas/ledger"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LedgerDisplayName(QString::fromUtf8(c.name)), QString::fromUtf8(c.display)) << c.name;
        EXPECT_EQ(LedgerTitleName(QString::fromUtf8(c.name)), QString::fromUtf8(c.title)) << c.name;
    }
    TestDir dir;
    const QString file = dir.file(QStringLiteral("家庭.pvd"));
    EXPECT_EQ(LedgerDisplayName(file), QDir::toNativeSeparators(file));
    EXPECT_EQ(LedgerTitleName(file), QStringLiteral("家庭.pvd"));
}

TEST(DatabaseName, TheDialogsPartsMakeANameLibpqReadsBackAsTyped)
{
    struct Case {
        ServerNameParts parts;
        const char* name;
        const char* display;
    };
    const Case cases[] = {
        {{QStringLiteral("nas.local"), 5433, QStringLiteral("ledger"), QStringLiteral("jia"), QString()},
         "postgresql://jia@nas.local:5433/ledger", "jia@nas.local:5433/ledger"},
        {{QString(), 0, QStringLiteral("ledger"), QString(), QString()}, "postgresql:///ledger", "localhost/ledger"},
        {{QStringLiteral("::1"), 5432, QStringLiteral("家庭"), QStringLiteral("jia"), QStringLiteral("require")},
         "postgresql://jia@[::1]:5432/%E5%AE%B6%E5%BA%AD?sslmode=require", "jia@::1:5432/家庭"},
        {{QStringLiteral(" nas "), 0, QStringLiteral("a/b?c"), QStringLiteral("a@b:c"), QStringLiteral("verify-full")},
         "postgresql://a%40b%3Ac@nas/a%2Fb%3Fc?sslmode=verify-full", "a@b:c@nas/a/b?c"},
    };
    for (const Case& c : cases) {
        const QString name = BuildServerName(c.parts);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        // A user name with a colon stays a user name: never read as a password.
        EXPECT_EQ(CheckServerName(name), ServerNameFault::None) << c.name;
        EXPECT_EQ(LedgerDisplayName(name), QString::fromUtf8(c.display)) << c.name;
    }
}
