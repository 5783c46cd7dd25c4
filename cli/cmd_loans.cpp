// pvledger loans PATH [--person NAME | --unnamed] [--currency ID] [--json]
#include "LedgerCommand.h"

#include "Database.h"
#include "LoanData.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {
QString IsoDate(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QJsonObject LoanJson(const loans::LoanRow& row)
{
    QJsonArray cells;
    for (int c = 1; c <= 9; ++c)
        cells.append(row.cells[std::size_t(c)]);
    QJsonObject o{{"nID", row.id},
                  {"cells", cells},
                  {"date", IsoDate(row.date)},
                  {"action", row.cells[2]},
                  {"lent", row.lent},
                  {"person", row.cells[3]},
                  {"amountHundredths", qint64(row.amount)},
                  {"due", IsoDate(row.due)},
                  {"repaidHundredths", row.hasRepaid ? QJsonValue(qint64(row.repaid)) : QJsonValue()},
                  {"settled", row.settled},
                  {"account", row.cells[8]},
                  {"remark", row.cells[9]},
                  {"background", row.back.name(QColor::HexRgb)},
                  {"textColor", row.text.name(QColor::HexRgb)}};
    return o;
}

int Loans(const QStringList& args)
{
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        return LedgerUsageError(QStringLiteral("loans 缺少数据库文件 PATH。"));
    QString filter;
    QString personChoice;
    bool personGiven = false;
    bool unnamed = false;
    bool oneCurrency = false;
    bool json = false;
    std::int32_t currId = -1;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"));
        if ((a == QLatin1String("--person") || a == QLatin1String("--unnamed")) && personGiven) {
            return LedgerUsageError(QStringLiteral("--person 和 --unnamed 只能给出其中一个，且只给一次。"));
        } else if (a == QLatin1String("--person")) {
            if (!hasValue)
                return LedgerUsageError(QStringLiteral("选项 --person 缺少对方的名字。"));
            personChoice = args[++i];
            filter = loans::PersonCondition(loans::kOnePerson, personChoice);
            personGiven = true;
        } else if (a == QLatin1String("--unnamed")) {
            filter = loans::PersonCondition(loans::kUnnamedPersons, QString());
            personGiven = true;
            unnamed = true;
        } else if (a == QLatin1String("--currency")) {
            if (!hasValue)
                return LedgerUsageError(QStringLiteral("选项 --currency 缺少币种编号。"));
            bool ok = false;
            currId = args[++i].toInt(&ok);
            if (!ok || currId < 1)
                return LedgerUsageError(QStringLiteral("--currency 的币种编号“%1”无效：应为正整数。").arg(args[i]));
            oneCurrency = true;
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else {
            return LedgerUsageError(QStringLiteral("无法识别的参数“%1”。").arg(a));
        }
    }
    return RunLedgerRead(args[0], [&](Connection& conn) {
        if (oneCurrency && !RequireCurrency(conn, args[0], currId))
            return 1;
        Recordset rs;
        QJsonArray rows;
        const loans::TotalsText totals =
            loans::RunLoanList(rs, &conn, oneCurrency, currId, filter, [&](const loans::LoanRow& row) {
                if (json) {
                    rows.append(LoanJson(row));
                    return;
                }
                QStringList cells;
                for (int c = 1; c <= 9; ++c)
                    cells << VisibleText(row.cells[std::size_t(c)]);
                LedgerOut(cells.join(QLatin1Char('\t')));
            });
        if (json) {
            LedgerJsonOut(QJsonObject{
                {"database", QFileInfo(args[0]).absoluteFilePath()},
                {"currency", oneCurrency ? QJsonValue(currId) : QJsonValue()},
                {"person", personGiven && !unnamed ? QJsonValue(personChoice) : QJsonValue()},
                {"unnamed", unnamed},
                {"loans", rows},
                {"status", QJsonObject{{"uncollected", totals.uncollected},
                                       {"owed", totals.owed},
                                       {"uncollectedHundredths", qint64(totals.uncollectedHundredths)},
                                       {"owedHundredths", qint64(totals.owedHundredths)}}}});
            return 0;
        }
        LedgerOut(VisibleText(totals.uncollected));
        LedgerOut(VisibleText(totals.owed));
        return 0;
    });
}
}  // namespace

PV_LEDGER_COMMAND(regLoans, "loans", "PATH [--person NAME | --unnamed] [--currency ID] [--json]  借贷列表与合计", Loans,
                  "--person NAME   只列出与这个人的借贷\n"
                  "--unnamed       只列出没有填写对方的借贷\n"
                  "--currency ID   只列出这个币种（nID）的借贷；不给时合计折算为本位币\n"
                  "--json          输出一个 JSON 文档：同样的行、单元格和合计文字，另有以分为单位的金额和 ISO 日期",
                  "pvledger loans 家庭.pvd --person 张三 --currency 1");
