// pvledger demo PATH N
#include "LedgerCommand.h"

#include "Database.h"
#include "DemoLedger.h"
#include "MoneyText.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {
int Demo(const QStringList& args)
{
    if (args.size() != 2) {
        LedgerError(QStringLiteral("用法：pvledger demo PATH N"));
        return 2;
    }
    bool ok = false;
    const qlonglong n = args[1].toLongLong(&ok);
    // The days of the span hold at most 32768 rows each; 50 million rows stay far below that.
    if (!ok || n < 0 || n > 50000000) {
        LedgerError(QStringLiteral("记录数“%1”无效：应为 0 到 50000000 之间的整数。").arg(args[1]));
        return 2;
    }
    if (QFileInfo::exists(args[0])) {
        LedgerError(QStringLiteral("“%1”已经存在，不会覆盖它。请换一个文件名。").arg(args[0]));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        const DemoSummary s = MakeDemoLedger(args[0], n);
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
        LedgerError(QStringLiteral("无法生成演示数据：%1").arg(e.description()));
        return 1;
    }
    return 0;
}
}  // namespace

PV_LEDGER_COMMAND(regDemo, "demo", "PATH N            新建一个含 N 条收支记录的演示数据库", Demo,
                  "PATH  新数据库的文件名；已有同名文件时什么也不写\n"
                  "N     收支记录数，0 到 50000000；另有借贷和还款",
                  "pvledger demo 演示.pvd 1000");
