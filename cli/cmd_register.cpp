// pvledger register: the register of an account as the bookkeeping module lists it, then the
// totals as the record query computes them.
#include "LedgerCommand.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "LedgerRegister.h"
#include "LedgerTotals.h"
#include "MoneyText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>
#include <QRegularExpression>

namespace {
// The same table goes to ReadOptions and to the registration at the end. Register's callback
// matches the names again as strings, so a new entry also needs a branch there or its value is
// dropped.
const CliOption kRegisterOptions[] = {
    {"PATH", nullptr, "数据库文件", kCliPositional},
    {"--account", "ID", "只列这个账户（0 为现金）；默认全部账户"},
    {"--currency", "ID", "只列这个币种；默认全部币种"},
    {"--from", "YYYY-MM-DD", "起始日期（含）"},
    {"--to", "YYYY-MM-DD", "截止日期（含）"},
    {"--json", nullptr, "以 JSON 输出"},
};

// Turns the text of a date option into the integer form the filter holds. The option name is used
// only in the error message.
std::int32_t RegisterDate(const QString& text, const char* option)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The pattern insists on four, two and two digits, so 2026-3-1 is refused. The validity test
    // catches what a pattern cannot, such as 2026-02-30.
    if (!shape.match(text).hasMatch() || !d.isValid())
        throw BadArgument(QStringLiteral("%1 的日期“%2”无效：应为 YYYY-MM-DD。").arg(QLatin1String(option), text));
    return DateToDateInt(d);
}

// Fills a filter from the options, then does all reading and printing inside the RunLedgerRead
// callback. Parsing sits inside the Refusable lambda too, because a wrong argument is reported by
// throwing BadArgument.
int Register(const QStringList& args)
{
    return Refusable([&] {
        ledger::RegisterFilter filter;
        bool json = false;
        QStringList positional;
        // Reading starts at index 0 and words that are not options collect in positional, so PATH
        // may stand before or after the options.
        ReadOptions(args, 0, kRegisterOptions, 1, CliStyle{}, [&](const CliOption& option, const QString& value) {
            const QString key = option.Name();
            if (key == QLatin1String("--account"))
                filter.nAccountID = ParseId(value, QStringLiteral("--account 的帐户编号"));
            else if (key == QLatin1String("--currency"))
                filter.nCurrID = ParseId(value, QStringLiteral("--currency 的币种编号"));
            else if (key == QLatin1String("--from"))
                filter.nFrom = RegisterDate(value, "--from");
            else if (key == QLatin1String("--to"))
                filter.nTo = RegisterDate(value, "--to");
            else if (key == QLatin1String("--json"))
                json = true;
        }, &positional);
        // positional[1] is touched only when the list is not empty and its size is not 1, so it
        // exists whenever the second message is built.
        if (positional.size() != 1)
            throw BadArgument(positional.isEmpty() ? QStringLiteral("register 缺少数据库文件 PATH。")
                                                   : QStringLiteral("register 只读一个数据库文件：“%1”是多余的参数。")
                                                         .arg(positional[1]));
        const QString path = positional.front();
        return RunLedgerRead(path, [&](Connection& conn) {
            // An unknown currency ends the command with 1 before the JSON stream is opened, so no
            // half document is left behind.
            if (filter.nCurrID >= 0 && !RequireCurrency(conn, path, filter.nCurrID))
                return 1;
            ledger::Totals totals;
            std::optional<LedgerJsonStream> stream;
            // The stream exists only with --json. Its head holds an empty "rows" array, and the
            // rows are written one by one in that place.
            if (json)
                stream.emplace(QJsonObject{{"rows", QJsonArray()}}, QStringLiteral("rows"));
            // One element is reused for every row. In text mode there is no stream to ask for an
            // indent and the element stays unused, so 0 will do.
            JsonElement element(stream ? stream->ElementIndent() : 0);
            // Text rows wait here until the whole register has been read, so a read that throws
            // prints none of them. JSON rows go to the stream at once.
            QStringList lines;
            ledger::ReadRegister(conn, filter, [&](const ledger::RegisterRow& r) {
                // The record query's totals: incomes and expenses and settlements, converted when currencies mix.
                totals.Add(r.nType, r.nInOut, r.fConversionInOut, r.nCurrID);
                // A paired entry shows the account on its other side; any other entry shows its
                // subcategory.
                const QString detail = r.bPaired ? r.sOtherAccount : r.sSubSort;
                // nInOut counts hundredths: 12345 becomes 123.45 before formatting. JSON also
                // carries the integer, so a reader need not parse the formatted text.
                const QString amount = FormatMoneyText(r.nShowFormat, r.sSign, double(r.nInOut) * 0.01);
                // A running balance is given only when the filter selects one chain. Otherwise the
                // text is empty but still joined below, so each line keeps its seven columns.
                const QString balance =
                    filter.OneChain() ? FormatMoneyText(r.nShowFormat, r.sSign, double(r.nSurplus) * 0.01) : QString();
                const QString label = ledger::TypeLabel(r.nType, r.nInOut);
                if (json) {
                    // Keys in sorted order, as the document writes them.
                    element.Text("amount", amount);
                    // Null instead of a missing key gives every row the same set of keys, here and
                    // for nSurplus below.
                    if (filter.OneChain())
                        element.Text("balance", balance);
                    else
                        element.Null("balance");
                    element.Text("category", r.sSort)
                        .Text("date", FormatDateInt(r.nDate))
                        .Text("detail", detail)
                        .Text("label", label)
                        .Int("nID", r.nID)
                        .Int("nInOut", r.nInOut);
                    if (filter.OneChain())
                        element.Int("nSurplus", r.nSurplus);
                    else
                        element.Null("nSurplus");
                    element.Text("remark", r.sRemark);
                    stream->RowText(element.Finish());
                } else {
                    // Names and remarks from the ledger pass through VisibleText for the console;
                    // the JSON branch writes them as read.
                    lines << QStringList{FormatDateInt(r.nDate), label, VisibleText(r.sSort), VisibleText(detail),
                                         amount, balance, VisibleText(r.sRemark)}
                                 .join(QLatin1Char('\t'));
                }
            });
            // The totals are complete only now, after the callback has added each row.
            const ledger::TotalsText status = totals.Texts();
            if (json) {
                // The closing document repeats the empty "rows" of the head and adds "status",
                // which could not be known when the stream was opened.
                stream->End(QJsonObject{{"rows", QJsonArray()},
                                        {"status", QJsonObject{{"income", status.income},
                                                                 {"expense", status.expense},
                                                                 {"balance", status.balance}}}});
                return 0;
            }
            for (const QString& line : lines)
                LedgerOut(line);
            LedgerOut(status.income);
            LedgerOut(status.expense);
            LedgerOut(status.balance);
            return 0;
        });
    });
}
}  // namespace

// The note on balances describes the OneChain tests in Register; change them together.
PV_LEDGER_COMMAND(regRegister, "register", "PATH %1  列出帐户的收支明细和余额，然后是收入、支出、节余", Register,
                  kRegisterOptions, "余额只在选定一个账户和一个币种时列出",
                  "pvledger register 家庭.pvd --account 1 --currency 1 --from 2026-03-01 --to 2026-03-31");
