/*
 * Turns the arguments of commands with add, edit and delete forms into checked values, and runs
 * their writes. RunAddEditDelete picks the handler by the first word; ParseOptions maps each given
 * option to its text, which the Require functions and ParseOpening then examine. RunLoanCommand
 * hands the opening to RunLedgerWrite, and RequireWritten turns a write that did not happen into a
 * Refusal. The helpers throw instead of returning errors, so they must run under Refusable or
 * inside a write body.
 */
#include "LoanCommand.h"

#include "Database.h"
#include "IOTableOper.h"
#include "LedgerCommand.h"
#include "LedgerWrite.h"
#include "MoneyText.h"

#include <QRegularExpression>
#include <algorithm>

namespace loancli {

std::int32_t ParseAmount(const QString& text, const QString& what)
{
    // The form is checked before the range, so that malformed text gets status 2 and a number too
    // large gets status 1. "12.", ".5" and "-0.01" pass; "1,234", "1e3" and "." do not.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (!number.match(text).hasMatch())
        throw BadArgument(QStringLiteral("%1“%2”不是金额。").arg(what, text));
    return AmountInRange(text, what);
}

QDate ParseDate(const QString& text, const QString& what)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The pattern demands exactly 4, 2 and 2 digits, and isValid refuses days the calendar lacks:
    // 2023-02-29 has the shape but is no date.
    if (!shape.match(text).hasMatch() || !d.isValid() || d.year() < 1000)
        throw BadArgument(QStringLiteral("%1“%2”不是有效的日期（YYYY-MM-DD）。").arg(what, text));
    return d;
}

Options ParseOptions(const QStringList& args, int from, CliOptions table)
{
    Options o;
    // ReadOptions refuses repeats, so no entry is overwritten. An option without a value is stored
    // as empty text: test for it with count, not by its value.
    ReadOptions(args, from, table, 1, CliStyle{},
                [&](const CliOption& option, const QString& value) { o[option.Name()] = value; });
    return o;
}

void RequireOptions(const Options& o, CliOptions table, const QString& command)
{
    for (const CliOption& option : table) {
        if ((option.flags & kCliRequired) && !o.count(option.Name()))
            throw BadArgument(QStringLiteral("%1 需要 %2。").arg(command, option.Name()));
    }
}

Opening ParseOpening(const Options& o)
{
    Opening opening;
    const auto it = o.find(QStringLiteral("--opening"));
    if (it == o.end())
        return opening;
    // "100.50@2024-01-31" splits at index 6 into 10050 hundredths and the date; "@2024-01-31"
    // leaves an empty amount, which ParseAmount refuses.
    const int at = it->second.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        throw BadArgument(QStringLiteral("--opening 应为 金额@YYYY-MM-DD。"));
    opening.amount = ParseAmount(it->second.left(at), QStringLiteral("开户金额"));
    opening.date = DateToDateInt(ParseDate(it->second.mid(at + 1), QStringLiteral("开户日期")));
    return opening;
}

// Call this inside the write body, since the rollback depends on the throw passing through
// RunLedgerWrite. A new WriteOutcome needs its own case: without one the function returns as if
// the record were written.
void RequireWritten(const loans::WriteResult& r, const QString& record, bool change)
{
    const QString notWritten = record + (change ? QStringLiteral("没有修改。") : QStringLiteral("没有保存。"));
    switch (r.outcome) {
    case loans::WriteOutcome::Written:
        return;
    case loans::WriteOutcome::Declined:
        throw Refusal{QStringLiteral("没有开户记录，") + notWritten};
    case loans::WriteOutcome::BeforeOpening:
        // The whole command is rolled back, the opening row included: say so, not the dialogs' text.
        throw Refusal{QStringLiteral("记录日期早于帐户的开户日期 %1，").arg(FormatDateInt(r.nOpeningDate)) + notWritten};
    case loans::WriteOutcome::Refused:
        // One line: the dialogs' paragraph breaks become a blank.
        throw Refusal{r.message.simplified()};
    }
}

int RunLoanCommand(const QString& path, const Opening& opening, const LedgerWriteBody& body)
{
    // oper keeps a pointer to asker, so asker is declared here, where it outlives the whole
    // RunLedgerWrite call.
    OptionAsker asker(opening);
    // The whole command is one transaction: a refused write leaves the file as it was, the
    // opening row the ledger may have added for it included.
    return RunLedgerWrite(path, [&](IOTableOper& oper, Connection& conn, CommitOutput& out) {
        asker.SetOutput(&out);
        oper.SetOpeningAsker(&asker);
        body(oper, conn, out);
    });
}

void RequirePathAndId(const QStringList& args, const QString& command, const QString& what)
{
    if (args.size() < 2)
        throw BadArgument(args.isEmpty() ? QStringLiteral("%1 缺少数据库文件 PATH 和%2。").arg(command, what)
                                         : QStringLiteral("%1 缺少%2。").arg(command, what));
}

void RequireChange(const Options& o, const QString& command)
{
    // --opening alone is no change: it only answers for a missing opening row.
    if (o.empty() || (o.size() == 1 && o.count(QStringLiteral("--opening"))))
        throw BadArgument(QStringLiteral("%1 没有要修改的内容。").arg(command));
}

int RunAddEditDelete(const QString& command, const QStringList& args, Subcommand add, Subcommand edit,
                     Subcommand del)
{
    return Refusable([&] {
        // value(0) gives an empty string when args is empty, which ends in the "missing" refusal
        // below.
        const QString sub = args.value(0);
        const QStringList rest = args.mid(1);
        if (sub == QLatin1String("add"))
            return add(rest);
        if (sub == QLatin1String("edit"))
            return edit(rest);
        if (sub == QLatin1String("delete"))
            return del(rest);
        throw BadArgument(sub.isEmpty() ? QStringLiteral("%1 缺少 add、edit 或 delete。").arg(command)
                                        : QStringLiteral("%1 的“%2”无效：应为 add、edit 或 delete。").arg(command, sub));
    });
}

std::vector<std::int32_t> ParseIds(const QStringList& args, int from, const QString& what)
{
    std::vector<std::int32_t> ids;
    for (int i = from; i < args.size(); ++i) {
        const std::int32_t id = ParseId(args[i], what);
        // Repeats are dropped and the first order is kept: 3 5 3 gives 3, 5.
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    if (ids.empty())
        throw BadArgument(QStringLiteral("没有给出%1。").arg(what.trimmed()));
    return ids;
}

}  // namespace loancli
