// pvledger loans PATH [--person NAME | --unnamed] [--currency ID] [--json]
#include "LedgerCommand.h"
#include "DatabaseName.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "LoanData.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace {
// The same table feeds ReadOptions and the command's registration. A new option also needs its own
// branch in the callback in Loans, because the last branch there takes whatever is left as --json.
const CliOption kLoansOptions[] = {
    {"--person", "NAME", "只列出与这个人的借贷", 0, 1, "对方的名字"},
    {"--unnamed", nullptr, "只列出没有填写对方的借贷", kCliOr},
    {"--currency", "ID", "只列出这个币种（nID）的借贷；不给时合计折算为本位币", 0, 1, "币种编号"},
    {"--json", nullptr, "输出一个 JSON 文档：同样的行、单元格和合计文字，另有以分为单位的金额和 ISO 日期"},
};
// A name beginning with "--" is taken for a forgotten value.
const CliStyle kLoansStyle{"无法识别的参数“%1”。", "选项 %1 缺少%2。", false};

QString IsoDate(const QDate& d)
{
    // An invalid date becomes an empty string in the JSON rather than null, so "date" and "due"
    // are strings in each row.
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QJsonObject LoanJson(const loans::LoanRow& row)
{
    QJsonArray cells;
    // Index 0 is left out here and in the text output, so the first JSON cell is row.cells[1]. The
    // keys "action", "person", "account" and "remark" repeat row cells 2, 3, 8 and 9.
    for (int c = 1; c <= 9; ++c)
        cells.append(row.cells[std::size_t(c)]);
    // "repaidHundredths" is null when hasRepaid is false, which keeps that case apart from a
    // repaid amount of 0.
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
    // An option in the place of PATH counts as a missing path, so "loans --json" is refused here
    // and not tried as a file name.
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        return LedgerUsageError(QStringLiteral("loans 缺少数据库文件 PATH。"));
    QString filter;
    QString personChoice;
    bool personGiven = false;
    bool unnamed = false;
    bool oneCurrency = false;
    bool json = false;
    std::int32_t currId = -1;
    // All options are checked before the database is opened. The lambda returns 0 for a good
    // command line, so any other value is the exit status of a refusal.
    const int refused = Refusable([&] {
        ReadOptions(args, 1, kLoansOptions, 1, kLoansStyle, [&](const CliOption& o, const QString& value) {
            const QString name = o.Name();
            // Both options share personGiven, so a second one is refused whether it repeats the
            // first or contradicts it.
            if (name == QLatin1String("--person") || name == QLatin1String("--unnamed")) {
                if (personGiven)
                    throw BadArgument(QStringLiteral("--person 和 --unnamed 只能给出其中一个，且只给一次。"));
                personGiven = true;
                unnamed = name == QLatin1String("--unnamed");
                personChoice = value;
                // Without either option the filter stays empty and no condition on the person is
                // passed to RunLoanList.
                filter = unnamed ? loans::PersonCondition(loans::kUnnamedPersons, QString())
                                 : loans::PersonCondition(loans::kOnePerson, value);
            } else if (name == QLatin1String("--currency")) {
                bool ok = false;
                currId = value.toInt(&ok);
                // toInt clears ok for text that is no number or does not fit an int; the second
                // test refuses 0 and negative numbers.
                if (!ok || currId < 1)
                    throw BadArgument(QStringLiteral("--currency 的币种编号“%1”无效：应为正整数。").arg(value));
                oneCurrency = true;
            } else {
                json = true;
            }
        });
        return 0;
    });
    if (refused != 0)
        return refused;
    return RunLedgerRead(args[0], [&](Connection& conn) {
        if (oneCurrency && !RequireCurrency(conn, args[0], currId))
            return 1;
        Recordset rs;
        // The keys before "loans" are known now; "status" follows the rows.
        QJsonObject document{{"database", LedgerDisplayName(args[0])},
                             {"currency", oneCurrency ? QJsonValue(currId) : QJsonValue()},
                             {"person", personGiven && !unnamed ? QJsonValue(personChoice) : QJsonValue()},
                             {"unnamed", unnamed},
                             {"loans", QJsonArray()}};
        // The stream exists only with --json, and its presence is what the row callback and the
        // ending below test to choose the output form.
        std::optional<LedgerJsonStream> stream;
        if (json)
            stream.emplace(document, QStringLiteral("loans"));
        // Rows are written one at a time as the list runs; the totals come back once it has
        // finished, so they follow the rows in both forms.
        const loans::TotalsText totals =
            loans::RunLoanList(rs, &conn, oneCurrency, currId, filter, [&](const loans::LoanRow& row) {
                if (stream) {
                    stream->Row(LoanJson(row));
                    return;
                }
                QStringList cells;
                // Text output passes each cell through VisibleText, while the JSON carries the
                // cells as they are.
                for (int c = 1; c <= 9; ++c)
                    cells << VisibleText(row.cells[std::size_t(c)]);
                LedgerOut(cells.join(QLatin1Char('\t')));
            });
        if (stream) {
            // The "loans" array in this object is still empty, since the rows went straight to the
            // stream; the object is handed over again for the keys that follow them.
            document.insert("status", QJsonObject{{"uncollected", totals.uncollected},
                                                  {"owed", totals.owed},
                                                  {"uncollectedHundredths", qint64(totals.uncollectedHundredths)},
                                                  {"owedHundredths", qint64(totals.owedHundredths)}});
            stream->End(document);
            return 0;
        }
        LedgerOut(VisibleText(totals.uncollected));
        LedgerOut(VisibleText(totals.owed));
        return 0;
    });
}
}  // namespace

PV_LEDGER_COMMAND(regLoans, "loans", "PATH %1  借贷列表与合计", Loans, kLoansOptions, nullptr,
                  "pvledger loans 家庭.pvd --person 张三 --currency 1");
