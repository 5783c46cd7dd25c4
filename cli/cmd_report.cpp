// pvledger report PATH --by month|week|year|category|subcategory|account [...]  — the statistics
// module's figures from the same core.
#include "LedgerCommand.h"
#include "DatabaseName.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "LedgerTotals.h"
#include "MoneyText.h"
#include "ReportCore.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace {

// ParseReport matches these names again by hand, so a new option needs an entry here and a branch
// there. --by is marked required, yet ParseReport also checks for it itself, with a message that
// lists the possible values.
const CliOption kReportOptions[] = {
    {"--by", "month|week|year|category|subcategory|account",
     "按月、周、年列出收入、支出和期末余额；按类别、子类别列出支出（或收入）；按帐户列出各期末余额", kCliRequired, 1,
     "统计方式"},
    {"--from", "YYYY-MM-DD", "开始日期（默认最早的记录）", 0, 1, "日期"},
    {"--to", "YYYY-MM-DD", "结束日期（默认最晚的记录）", 0, 1, "日期"},
    {"--account", "ID", "帐户（nID；0 为现金；默认全部帐户）", 0, 1, "帐户编号"},
    {"--currency", "ID", "币种（nID；默认全部币种，按 fConversionInOut 折算为本位币）", 0, 1, "币种编号"},
    {"--category", "ID", "--by subcategory：要展开的收支类别（nID）", 0, 1, "类别编号"},
    {"--income", nullptr, "--by category、subcategory：统计收入而不是支出"},
    {"--json", nullptr, "输出一个 JSON 文档：同样的数字（以分为单位）、ISO 日期，以及每个数字背后记录的查询条件"},
};
const CliStyle kReportStyle{"无法识别的参数“%1”。", "选项 %1 缺少%2。", false};

// The checked command line. ParseReport fills it, and Report only reads it afterwards.
struct ReportRequest {
    QString path;
    // This default never decides a report, because a command line without --by is refused.
    report::Kind kind = report::Kind::ByPeriod;
    // The word as typed, kept for the "by" key of the JSON; the computation uses kind and the
    // period in choice.
    QString by;
    report::ReportChoice choice;
    // Records that --category was given, so the later checks need not know which nSortID means
    // none.
    bool categoryGiven = false;
    bool json = false;
};

// Accepts only text that is entirely a number in the int range: 12a and 3000000000 both fail and
// leave out at 0. The lower limit is left to the caller, as an account may be 0 while a currency
// or category starts at 1.
bool ParseId(const QString& text, std::int32_t& out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok;
}

// Reads single options in the callback and tests their combinations only after the loop, because
// --category may stand before the --by it belongs to.
ReportRequest ParseReport(const QStringList& args)
{
    // PATH has to come first here. A first word that begins with two hyphens is taken as an
    // option, which means the path was left out.
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        throw BadArgument(QStringLiteral("report 缺少数据库文件 PATH。"));
    ReportRequest q;
    q.path = args[0];
    bool byGiven = false;
    ReadOptions(args, 1, kReportOptions, 1, kReportStyle, [&](const CliOption& o, const QString& v) {
        const QString a = o.Name();
        std::int32_t n = 0;
        if (a == QLatin1String("--by")) {
            byGiven = true;
            q.by = v;
            using report::Kind;
            using report::Period;
            struct By {
                const char* name;
                Kind kind;
                Period period;
            };
            // Each word sets a kind and a period together: week gives ByPeriod with Week, while
            // account gives Balances with Month, so its balances are listed by month.
            static const By kinds[] = {{"month", Kind::ByPeriod, Period::Month},
                                       {"week", Kind::ByPeriod, Period::Week},
                                       {"year", Kind::ByPeriod, Period::Year},
                                       {"category", Kind::ByCategory, Period::Month},
                                       {"subcategory", Kind::BySubCategory, Period::Month},
                                       {"account", Kind::Balances, Period::Month}};
            for (const By& b : kinds)
                if (v == QLatin1String(b.name)) {
                    q.kind = b.kind;
                    q.choice.period = b.period;
                    // This leaves the callback, not ParseReport, and the next option is read.
                    // Reaching the end of the loop means that no word matched.
                    return;
                }
            throw BadArgument(QStringLiteral("--by 的统计方式“%1”无效：应为 month、week、year、category、subcategory 或 account。").arg(v));
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            const QDate d = QDate::fromString(v, Qt::ISODate);
            // The year limits keep the integer date at eight digits, so that 2026-03-01 becomes
            // 20260301 and two dates can be compared as plain numbers.
            if (!d.isValid() || d.year() < 1000 || d.year() > 9999)
                throw BadArgument(QStringLiteral("%1 的日期“%2”无效：应为 YYYY-MM-DD。").arg(a, v));
            (a == QLatin1String("--from") ? q.choice.nFrom : q.choice.nTo) = DateToDateInt(d);
        } else if (a == QLatin1String("--account")) {
            // The failed parse is tested as well as the sign, since ParseId leaves 0 in n on
            // failure and 0 is a valid account here, namely cash.
            if (!ParseId(v, n) || n < 0)
                throw BadArgument(QStringLiteral("--account 的帐户编号“%1”无效：应为 0（现金）或正整数。").arg(v));
            q.choice.nAccountID = n;
        } else if (a == QLatin1String("--currency")) {
            if (!ParseId(v, n) || n < 1)
                throw BadArgument(QStringLiteral("--currency 的币种编号“%1”无效：应为正整数。").arg(v));
            q.choice.nCurrID = n;
        } else if (a == QLatin1String("--category")) {
            if (!ParseId(v, n) || n < 1)
                throw BadArgument(QStringLiteral("--category 的类别编号“%1”无效：应为正整数。").arg(v));
            q.choice.nSortID = n;
            q.categoryGiven = true;
        } else if (a == QLatin1String("--income")) {
            q.choice.bExpense = false;
        } else if (a == QLatin1String("--json")) {
            q.json = true;
        }
    });
    if (!byGiven)
        throw BadArgument(QStringLiteral("report 缺少 --by：month、week、year、category、subcategory 或 account。"));
    // A subcategory report opens up one category and needs to know which. The next test refuses
    // the reverse case, so that a category is not silently ignored by another kind of report.
    if (q.kind == report::Kind::BySubCategory && !q.categoryGiven)
        throw BadArgument(QStringLiteral("--by subcategory 需要 --category ID：要展开的收支类别。"));
    if (q.kind != report::Kind::BySubCategory && q.categoryGiven)
        throw BadArgument(QStringLiteral("--category 只用于 --by subcategory。"));
    // Equal dates pass and give a report of a single day. A bound that was not given takes part
    // with its default from ReportChoice.
    if (q.choice.nFrom > q.choice.nTo)
        throw BadArgument(QStringLiteral("开始日期晚于结束日期。"));
    return q;
}

// Turns 20260301 into 2026-03-01. An integer that makes no valid date gives an empty string, so
// the JSON key stays present.
QString IsoDate(std::int32_t yyyymmdd)
{
    const QDate d = DateIntToDate(yyyymmdd);
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// Builds the "totals" object in hundredths, with loans, repayments and settlements apart from
// income and expense. The casts are needed because std::int64_t and qint64 can be different types
// of equal size, which leaves the choice of QJsonValue constructor ambiguous.
QJsonObject ApartJson(const report::Report& r)
{
    return QJsonObject{{"incomeHundredths", qint64(r.nIncome)},
                       {"expenseHundredths", qint64(r.nExpense)},
                       {"lentHundredths", qint64(r.apart.nLent)},
                       {"borrowedHundredths", qint64(r.apart.nBorrowed)},
                       {"repaidHundredths", qint64(r.apart.nRepaid)},
                       {"settledHundredths", qint64(r.apart.nSettled)}};
}

// Parses the request, checks that the named currency and category exist, computes the report once
// and then prints it as JSON or as text. Both forms read the same result, so their figures agree.
int Report(const QStringList& args)
{
    return Refusable([&] {
        const ReportRequest q = ParseReport(args);
        return RunLedgerRead(q.path, [&](Connection& conn) {
            // Runs only when a currency was chosen, since --currency accepts nothing below 1. As
            // with the category below, a failure returns 1 before any output.
            if (q.choice.nCurrID >= 1 && !RequireCurrency(conn, q.path, q.choice.nCurrID))
                return 1;
            if (q.categoryGiven) {
                Statement st(conn, "SELECT count(*) FROM InExpSort WHERE nID=?1");
                st.Bind(q.choice.nSortID);
                // count(*) yields a row even when nothing matches, so it is the 0 in that row that
                // tells of an unknown category.
                if (!st.Step() || st.GetInt64(0) == 0) {
                    LedgerError(QStringLiteral("“%1”中没有编号为 %2 的收支类别。")
                                    .arg(LedgerDisplayName(q.path))
                                    .arg(q.choice.nSortID));
                    return 1;
                }
            }
            const report::Report r = report::ComputeReport(conn, q.kind, q.choice);
            // Every amount in the text output goes through this, so all share the currency sign
            // and number format that the report chose.
            const auto money = [&](std::int64_t v) { return ledger::HundredthsText(r.nShowFormat, r.sCurrSign, v); };
            using report::Kind;

            if (q.json) {
                // Keys up to "rows" are final in the head; the rest follow the rows.
                QJsonObject head{{"database", LedgerDisplayName(q.path)},
                                 {"by", q.by},
                                 {"account", q.choice.nAccountID >= 0 ? QJsonValue(q.choice.nAccountID) : QJsonValue()},
                                 {"currency", q.choice.nCurrID >= 0 ? QJsonValue(q.choice.nCurrID) : QJsonValue()},
                                 {"category", q.categoryGiven ? QJsonValue(q.choice.nSortID) : QJsonValue()},
                                 {"expense", q.choice.bExpense},
                                 {"from", IsoDate(r.nFrom)},
                                 {"rows", QJsonArray()}};
                // Names the accounts once in the head. The balances in each row carry no ids and
                // are matched to this list by position.
                if (q.kind == Kind::Balances) {
                    QJsonArray accounts;
                    for (std::size_t a = 0; a < r.accounts.size(); ++a)
                        accounts.append(QJsonObject{{"nID", r.accounts[a]}, {"name", r.accountNames[a]}});
                    head.insert("accounts", accounts);
                }
                // The head has to be complete by now, including "accounts", because the stream
                // starts from it.
                LedgerJsonStream stream(head, QStringLiteral("rows"));
                // Both kinds have one row per period and share these keys; Balances adds an array
                // to each row.
                if (q.kind == Kind::ByPeriod || q.kind == Kind::Balances) {
                    for (std::size_t i = 0; i < r.periods.size(); ++i) {
                        const report::PeriodRow& p = r.periods[i];
                        // The conditions are asked for as ByPeriod even in a Balances report,
                        // because the row number i counts periods in both. The last argument picks
                        // income (false) or expense (true).
                        QJsonObject o{{"label", p.sLabel},
                                      {"start", IsoDate(p.nStart)},
                                      {"end", IsoDate(p.nEnd)},
                                      {"incomeHundredths", qint64(p.nIncome)},
                                      {"expenseHundredths", qint64(p.nExpense)},
                                      {"balanceHundredths", qint64(p.nBalance)},
                                      {"incomeCount", p.nIncomeCount},
                                      {"expenseCount", p.nExpenseCount},
                                      {"incomeCondition", report::ConditionFor(r, Kind::ByPeriod, int(i), false)},
                                      {"expenseCondition", report::ConditionFor(r, Kind::ByPeriod, int(i), true)}};
                        // periods and balances run in parallel: entry i of each describes the same
                        // period.
                        if (q.kind == Kind::Balances) {
                            QJsonArray balances;
                            for (std::int64_t b : r.balances[i].balances)
                                balances.append(qint64(b));
                            o.insert("accountBalancesHundredths", balances);
                        }
                        stream.Row(o);
                    }
                } else {
                    for (std::size_t i = 0; i < r.categories.size(); ++i) {
                        const report::CategoryRow& c = r.categories[i];
                        // The share is written as a fraction, so a quarter is 0.25 here and 25.0%
                        // in the text output. The condition follows bExpense, like the amounts in
                        // the row.
                        stream.Row(QJsonObject{{"nID", c.nID},
                                               {"name", c.sName},
                                               {"amountHundredths", qint64(c.nAmount)},
                                               {"share", c.fShare},
                                               {"count", c.nCount},
                                               {"condition", report::ConditionFor(r, q.kind, int(i), q.choice.bExpense)}});
                    }
                }
                // QJsonObject keeps its keys sorted, and the three added here all sort after
                // "rows". A new key that sorts before "rows" must go into the head instead, as
                // that part is settled when the stream is opened.
                QJsonObject document = head;
                document.insert("to", IsoDate(r.nTo));
                document.insert("shownCurrency", r.nShownCurrID);
                document.insert("totals", ApartJson(r));
                stream.End(document);
                return 0;
            }

            if (q.kind == Kind::ByPeriod) {
                LedgerOut(QStringLiteral("期间\t收入\t支出\t期末余额"));
                for (const report::PeriodRow& p : r.periods)
                    LedgerOut(QStringList{p.sLabel, money(p.nIncome), money(p.nExpense), money(p.nBalance)}.join('\t'));
            } else if (q.kind == Kind::Balances) {
                // One column per account stands between the period label and the total, so three
                // accounts give five columns. Only the account names come from the ledger, hence
                // VisibleText for them alone.
                QStringList header{QStringLiteral("期末")};
                for (const QString& name : r.accountNames)
                    header << VisibleText(name);
                header << QStringLiteral("合计");
                LedgerOut(header.join('\t'));
                for (const report::BalanceRow& b : r.balances) {
                    QStringList line{b.sLabel};
                    // The values come in the order of the names in the header; nothing here checks
                    // that the two lists are equally long.
                    for (std::int64_t v : b.balances)
                        line << money(v);
                    // The total is taken from the report and not added up from the columns.
                    line << money(b.nTotal);
                    LedgerOut(line.join('\t'));
                }
            } else {
                // The heading has to follow bExpense, since the same rows hold expenses or incomes
                // depending on --income.
                LedgerOut(q.choice.bExpense ? QStringLiteral("类别\t支出\t占比\t笔数") : QStringLiteral("类别\t收入\t占比\t笔数"));
                for (const report::CategoryRow& c : r.categories)
                    LedgerOut(QStringList{VisibleText(c.sName), money(c.nAmount),
                                          QString::asprintf("%.1f%%", c.fShare * 100.0), QString::number(c.nCount)}
                                  .join('\t'));
            }
            // These six lines close every kind of text report and match the six keys of ApartJson
            // one for one. A figure added to one belongs in the other.
            LedgerOut(QStringLiteral("收入：") + money(r.nIncome));
            LedgerOut(QStringLiteral("支出：") + money(r.nExpense));
            LedgerOut(QStringLiteral("借出：") + money(r.apart.nLent));
            LedgerOut(QStringLiteral("借入：") + money(r.apart.nBorrowed));
            LedgerOut(QStringLiteral("还款：") + money(r.apart.nRepaid));
            LedgerOut(QStringLiteral("结算差额：") + money(r.apart.nSettled));
            return 0;
        });
    });
}
}  // namespace

// The note tells users why lending, borrowing, repayments and settlement differences have closing
// lines of their own and are not part of income or expense.
PV_LEDGER_COMMAND(regReport, "report", "PATH %1  收支统计：按期间、类别或帐户", Report, kReportOptions,
                  "转帐、存取款、兑换不算收入或支出；借贷、还款和结算差额另列。",
                  "pvledger report 家庭.pvd --by month --from 2026-01-01 --to 2026-12-31\n"
                  "pvledger report 家庭.pvd --by subcategory --category 3 --currency 1");
