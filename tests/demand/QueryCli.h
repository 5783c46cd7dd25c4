// pvledger query run as a real program from the same bin/ folder, and the in-process sink that
// prints rows and totals as it does.
#pragma once

#include "DemandQuery.h"

#include <QColor>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

struct QueryCliResult {
    int code = -1;        // -2 when it crashed
    QStringList lines;    // standard output, without the last line's newline
    QString err;
};

// pvledger query args.
inline QueryCliResult RunPvledgerQuery(const QStringList& args)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + "/pvledger");
    p.setArguments(QStringList{"query"} + args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    QueryCliResult r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (!r.lines.isEmpty() && r.lines.back().isEmpty())
        r.lines.removeLast();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The rows and totals as pvledger prints them.
class LineSink : public demand::IDemandSink {
public:
    QStringList lines;
    void SetRow(int, demand::DemandRow& row) override
    {
        QStringList cells{row.back.name(QColor::HexRgb)};
        for (const QString& c : row.cells)
            cells << c;
        lines << cells.join('\t');
    }
    void EndQuery(const demand::DemandStatus& s) override { lines << s.income << s.expense << s.balance; }
};
