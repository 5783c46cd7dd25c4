// A database of its own on the test run's PostgreSQL server (PV_TEST_PG, started by
// scripts/test.sh), made empty for one test and dropped after it. Tests that need a server skip
// with SKIP_WITHOUT_SERVER() when the run has none. Links libpq.
#pragma once

#include "TestSupport.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <libpq-fe.h>

class ServerDatabase {
public:
    // The test server's own database name (postgresql://pvtest@127.0.0.1:PORT/postgres); empty without one.
    static QString ServerUri() { return TestServerUri(); }

    // tag: a few lower-case letters saying which test the database is for.
    explicit ServerDatabase(const char* tag)
    {
        static std::atomic<int> counter{0};
        m_db = QStringLiteral("pvt_%1_%2_%3")
                   .arg(QLatin1String(tag))
                   .arg(QCoreApplication::applicationPid())
                   .arg(++counter);
        Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_db));
        m_ok = Admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(m_db));
    }
    ~ServerDatabase() { Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_db)); }
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    bool Made() const { return m_ok; }
    // postgresql://pvtest@127.0.0.1:PORT/<this database>
    QString Name() const
    {
        QString uri = ServerUri();
        return uri.left(uri.lastIndexOf(QLatin1Char('/')) + 1) + m_db;
    }
    const QString& DatabaseName() const { return m_db; }

    // Runs sql in this database; each row's cells joined by '|', the rows by '\n'. A failure
    // fails the test and gives the server's message.
    QString Query(const QString& sql) const { return Run(Name(), sql); }

private:
    bool Admin(const QString& sql) const
    {
        QString error;
        Run(ServerUri(), sql, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return error.isEmpty();
    }
    static QString Run(const QString& uri, const QString& sql, QString* error = nullptr)
    {
        PGconn* c = PQconnectdb(uri.toUtf8().constData());
        QString out, failure;
        if (PQstatus(c) != CONNECTION_OK) {
            failure = QString::fromUtf8(PQerrorMessage(c));
        } else {
            PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
            PGresult* r = PQexec(c, sql.toUtf8().constData());
            if (PQresultStatus(r) == PGRES_TUPLES_OK) {
                QStringList rows;
                for (int i = 0; i < PQntuples(r); ++i) {
                    QStringList cells;
                    for (int j = 0; j < PQnfields(r); ++j)
                        cells << QString::fromUtf8(PQgetvalue(r, i, j));
                    rows << cells.join(QLatin1Char('|'));
                }
                out = rows.join(QLatin1Char('\n'));
            } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                failure = QString::fromUtf8(PQresultErrorMessage(r));
            }
            PQclear(r);
        }
        PQfinish(c);
        if (error)
            *error = failure;
        else
            EXPECT_TRUE(failure.isEmpty()) << sql.toStdString() << ": " << failure.toStdString();
        return out;
    }
    QString m_db;
    bool m_ok = false;
};

#define SKIP_WITHOUT_SERVER()                                                                               \
    do {                                                                                                     \
        if (ServerDatabase::ServerUri().isEmpty())                                                           \
            GTEST_SKIP() << "no test server: neither PV_TEST_PG nor the fixture's PV_TEST_PG_ENV names one"; \
    } while (0)
