// Runs the real pvledger from the tests' bin/ folder and keeps what it said.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

struct LedgerResult {
    int code = -1;
    QString out, err;
};

inline LedgerResult RunLedger(const QStringList& args)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + "/pvledger");
    p.setArguments(args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    LedgerResult r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
