// pvledger demo PATH N
#include "LedgerCommand.h"

#include "Database.h"
#include "DemoLedger.h"
#include "MoneyText.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {
// Demo checks both arguments itself. The range named in the text for N is repeated in its test and
// in its message, so the three must change together.
const CliOption kDemoOptions[] = {
    {"PATH", nullptr, "新数据库的文件名；已有同名文件时什么也不写。也可以是服务器上一个空的数据库：postgresql://…", kCliPositional},
    {"N", nullptr, "收支记录数，0 到 50000000；另有借贷和还款", kCliPositional},
};

// Checks the count of arguments and the range of N before anything is created, then fills the new
// ledger from the callback of CreateLedger.
int Demo(const QStringList& args)
{
    if (args.size() < 2)
        return LedgerUsageError(args.isEmpty() ? QStringLiteral("demo 缺少新数据库的文件名 PATH 和记录数 N。")
                                               : QStringLiteral("demo 缺少记录数 N。"));
    if (args.size() > 2)
        return LedgerUsageError(QStringLiteral("demo 只接受 PATH 和 N：“%1”是多余的参数。").arg(args[2]));
    bool ok = false;
    // ok turns false for an empty text, for "1e3" and for a number beyond 64 bits. "-1" does
    // parse, which is why the range is tested as well.
    const qlonglong n = args[1].toLongLong(&ok);
    // The days of the span hold at most 32768 rows each; 50 million rows stay far below that.
    if (!ok || n < 0 || n > 50000000)
        return LedgerUsageError(QStringLiteral("记录数 N“%1”无效：应为 0 到 50000000 之间的整数。").arg(args[1]));
    // Started before CreateLedger, so the time reported covers making the database as well as
    // filling it.
    QElapsedTimer timer;
    timer.start();
    try {
        // A new file, or an empty server database, as create makes one.
        DemoSummary s;
        // The summary is set through the reference inside the callback and read once CreateLedger
        // has returned. A DbError skips the report and ends with 1.
        CreateLedger(args[0], [&](Connection& conn) { s = FillDemoLedger(conn, n); });
        // Each arg call fills the lowest marker left, so the calls must keep the order of %1 to
        // %9. Without movements there is no first or last day and "-" stands in for both. An
        // elapsed 2540 ms shows as 2.5.
        LedgerOut(QStringLiteral("已生成 %1 条收支记录（%2 至 %3）：开户 %4 条，结算 %5 条，成对记录 %6 对，借贷 %7 笔，还款 %8 笔；用时 %9 秒。")
                      .arg(s.movements)
                      .arg(s.movements ? FormatDateInt(s.firstDate) : QStringLiteral("-"),
                           s.movements ? FormatDateInt(s.lastDate) : QStringLiteral("-"))
                      .arg(s.openings)
                      .arg(s.settlements)
                      .arg(s.pairs)
                      .arg(s.loans)
                      .arg(s.repayments)
                      .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    } catch (const DbError& e) {
        LedgerFileError(e, args[0], true);
        return 1;
    }
    return 0;
}
}  // namespace

PV_LEDGER_COMMAND(regDemo, "demo", "PATH N            新建一个含 N 条收支记录的演示数据库", Demo, kDemoOptions,
                  nullptr, "pvledger demo 演示.pvd 1000");
