// pvledger loans PATH [--person NAME | --unnamed] [--currency ID]
#include "LedgerCommand.h"

#include "Database.h"
#include "LoanData.h"
#include "Schema.h"

namespace {
int Loans(const QStringList& args)
{
    const QString usage = QStringLiteral("用法：pvledger loans PATH [--person NAME | --unnamed] [--currency ID]");
    if (args.isEmpty()) {
        LedgerError(usage);
        return 2;
    }
    QString filter;
    bool personGiven = false;
    bool oneCurrency = false;
    std::int32_t currId = -1;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--person") && i + 1 < args.size() && !personGiven) {
            filter = loans::PersonCondition(loans::kOnePerson, args[++i]);
            personGiven = true;
        } else if (a == QLatin1String("--unnamed") && !personGiven) {
            filter = loans::PersonCondition(loans::kUnnamedPersons, QString());
            personGiven = true;
        } else if (a == QLatin1String("--currency") && i + 1 < args.size()) {
            bool ok = false;
            currId = args[++i].toInt(&ok);
            if (!ok || currId < 1) {
                LedgerError(QStringLiteral("币种编号“%1”无效。").arg(args[i]));
                return 2;
            }
            oneCurrency = true;
        } else {
            LedgerError(QStringLiteral("无法识别的参数“%1”。\n%2").arg(a, usage));
            return 2;
        }
    }
    try {
        Connection conn(args[0], Connection::OpenMode::ReadOnly);
        VerifySchema(conn);
        Recordset rs;
        const loans::TotalsText totals =
            loans::RunLoanList(rs, &conn, oneCurrency, currId, filter, [](const loans::LoanRow& row) {
                QStringList cells;
                for (int c = 1; c <= 9; ++c)
                    cells << row.cells[std::size_t(c)];
                LedgerOut(cells.join(QLatin1Char('\t')));
            });
        LedgerOut(totals.uncollected);
        LedgerOut(totals.owed);
    } catch (const DbError& e) {
        LedgerDbError(e);
        return 1;
    }
    return 0;
}
}  // namespace

PV_LEDGER_COMMAND(regLoans, "loans", "PATH [--person NAME | --unnamed] [--currency ID]  借贷列表与合计", Loans,
                  "--person NAME   只列出与这个人的借贷\n"
                  "--unnamed       只列出没有填写对方的借贷\n"
                  "--currency ID   只列出这个币种（nID）的借贷；不给时合计折算为本位币",
                  "pvledger loans 家庭.pvd --person 张三 --currency 1");
