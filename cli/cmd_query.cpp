// pvledger query PATH CONDITION | --filter [...]  — the record query's rows, colours and totals.
#include "LedgerCommand.h"
#include "DatabaseName.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "DbError.h"
#include "DemandQuery.h"
#include "FilterCondition.h"
#include "SchemeFile.h"
#include "SchemeFields.h"

#include "MoneyText.h"
#include "QueryGuard.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// The groups of the table: the options every query takes, the two that stand for the condition
// right after PATH, and those of --filter.
enum : unsigned { kAnyQuery = 1u, kSchemeMode = 2u, kFilterMode = 4u, kFilterOption = 8u };

// The markers follow the order of the group bits: %1 the options of any query, %2 --scheme, %3
// --filter and %4 the options of --filter.
const char* const kUsage = "PATH CONDITION %1  |  PATH %2 %1  |  PATH %3 %4 %1  "
                           "记录查询（ID：1027 日期 1028 金额 1029 分类 1031 帐户 1032 币种；--account 0 为现金）";

// ParseQuery looks for the condition, --scheme and --filter itself at the argument after PATH, and
// does not pass their groups to ReadOptions. A new option needs a row here and a branch in
// ParseQuery's callback.
const CliOption kQueryOptions[] = {
    {"CONDITION", nullptr, "查询条件（WHERE 之后的部分），如 nInOut<0", kCliPositional},
    {"--scheme", "FILE.dem", "用查询方案文件中的条件", kCliRequired, kSchemeMode},
    {"--filter", nullptr, "用记录查询的筛选：以下选项给出节点、日期范围、帐户和币种", kCliRequired, kFilterMode},
    {"--node", "NAME|KIND", "固定节点（名称或编号），如 收入", 0, kFilterOption},
    {"--category", "ID", "收支类别（nID）", 0, kFilterOption},
    {"--subcategory", "ID", "收支子类别（nID）", 0, kFilterOption},
    {"--from", "YYYY-MM-DD", "开始日期（默认一个月前）", 0, kFilterOption},
    {"--to", "YYYY-MM-DD", "结束日期（默认今天）", 0, kFilterOption},
    {"--account", "ID", "帐户（nID；0 为现金）", 0, kFilterOption},
    {"--currency", "ID", "币种（nID）", 0, kFilterOption},
    {"--sort", "ID", "排序：1027 日期，1028 金额，1029 分类，1031 帐户，1032 币种", 0, kAnyQuery},
    {"--desc", nullptr, "降序", 0, kAnyQuery},
    {"--timeout", "SECONDS", "查询最多运行的秒数，超时即停止（默认不限；Ctrl+C 随时可以中断）", 0, kAnyQuery},
    {"--totals", nullptr, "只输出三项合计（收入、支出、节余），不列出记录：由一条汇总语句算出，与列出记录时的合计相同", 0, kAnyQuery},
    {"--json", nullptr, "输出一个 JSON 文档：同样的行、单元格和合计文字，另有以分为单位的金额和 ISO 日期", 0, kAnyQuery},
};
// The second text covers a missing value and a repeated option alike; ParseQuery also uses it for
// a second node.
const CliStyle kQueryStyle{"无法识别的参数“%1”。", "选项 %1 缺少%2（或只能给出一次）。"};

// A valid date of the years 1000 to 9999 as its ten ISO characters; false for any other value.
bool IsoDateDigits(std::int32_t yyyymmdd, char out[11])
{
    const QDate date = DateIntToDate(yyyymmdd);
    // The limit on the year keeps it at exactly four digits, so the text is ten characters and
    // fits out with its terminator. When this returns false, out has not been written.
    if (!date.isValid() || date.year() < 1000 || date.year() > 9999)
        return false;
    std::snprintf(out, 11, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return true;
}

// yyyymmdd as ISO text, "" for no valid date; written from the digits in the common case.
QString IsoDate(std::int32_t yyyymmdd)
{
    const QDate date = DateIntToDate(yyyymmdd);
    if (!date.isValid())
        return QString();
    // Other years go through Qt, since the buffer below has room for a four-digit year only.
    if (date.year() < 1000 || date.year() > 9999)
        return date.toString(Qt::ISODate);
    char buf[11];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(buf, 10);
}

// Each row as one line: its background as #rrggbb, then its seven cells, tab-separated.
class PrintSink : public demand::IDemandSink {
public:
    // json: the document's rows go to it one by one.
    explicit PrintSink(LedgerJsonStream* json) : m_json(json), m_element(json ? json->ElementIndent() : 0) {}

    // Called once for each row while the query runs, so rows are written as they come and not
    // collected. The row number is not used.
    void SetRow(int, demand::DemandRow& row) override
    {
        if (m_json) {
            // Keys in sorted order, as the document writes them.
            // The colour as #rrggbb, written from its channels as QColor::name writes it.
            static const char hex[] = "0123456789abcdef";
            // Each channel gives two hex digits, high half first: 200 is 12 * 16 + 8, so it
            // becomes "c8".
            const QRgb rgb = row.back.rgb();
            const int channels[] = {qRed(rgb), qGreen(rgb), qBlue(rgb)};
            // Seven characters with no terminator, which is why the length is passed along with it
            // below.
            char colour[7] = {'#'};
            for (int i = 0; i < 3; ++i) {
                colour[1 + 2 * i] = hex[channels[i] >> 4];
                colour[2 + 2 * i] = hex[channels[i] & 0xf];
            }
            // One element object is refilled for each row. Its keys must be added in alphabetical
            // order (amountHundredths, background, cells, date, type), so a new key has to go in
            // at its sorted place.
            m_element.Int("amountHundredths", row.nInOut).Ascii("background", colour, 7);
            m_element.Texts("cells", row.cells.data(), row.cells.data() + row.cells.size());
            char date[11];
            // The usual date avoids building a QString. The other branch serves years outside 1000
            // to 9999 and invalid dates, which come out as an empty string.
            if (IsoDateDigits(row.nDate, date))
                m_element.Ascii("date", date, 10);
            else
                m_element.Text("date", IsoDate(row.nDate));
            m_element.Int("type", row.nType);
            m_json->RowText(m_element.Finish());
            return;
        }
        // The text form has eight columns, the colour first. Cells pass through VisibleText here,
        // while the JSON form takes them unchanged.
        QString line = row.back.name(QColor::HexRgb);
        for (const QString& cell : row.cells) {
            line += QLatin1Char('\t');
            line += VisibleText(cell);
        }
        LedgerOut(line);
    }

private:
    // Null selects the text form. The stream belongs to Query, which declares it before the sink
    // so that it outlives it.
    LedgerJsonStream* m_json;
    // Used only with a stream; without one it is built with an indent of 0 and left alone.
    JsonElement m_element;
};

// The scheme pane's fields and lists, declared on a condition model without a window.
struct ModelFields {
    // A reference, so the model must outlive this adapter. The methods pass their calls on to it,
    // except that AddField drops its last argument.
    ktdemand::ConditionModel& m;
    bool AddField(const QString& caption, const QString& name, std::int16_t kind, std::int32_t) { return m.AddField(caption, name, kind); }
    std::int32_t AddTreeNode(int list, const QString& text, std::int32_t value, std::int32_t parent)
    {
        return m.AddTreeNode(list, text, value, parent);
    }
    std::int32_t AddTreeValue(int list, const QString& text, std::int32_t value, std::int32_t parent)
    {
        return m.AddTreeValue(list, text, value, parent);
    }
    bool AddListValue(int list, const QString& text, std::int32_t value) { return m.AddListValue(list, text, value); }
};

// The condition of a scheme file as the scheme pane's refresh builds it; empty with the reason on failure.
QString SchemeCondition(Connection& conn, const QString& file, QString& error)
{
    ktdemand::ConditionModel model;
    ModelFields fields{model};
    // The fields must be declared before the file is loaded into the model. Their lists come from
    // the open database, which is why a scheme cannot be read during argument parsing.
    scheme::DeclareSchemeFields(conn, fields, scheme::SchemeFieldText);
    // Loading and checking both leave their reason in ErrorText; the check is skipped when loading
    // fails, so the first reason is the one reported.
    if (!ktdemand::LoadSchemeFile(model, file, QStringLiteral("KestrinDemandData"), 1)
        || !model.CheckCondition()) {
        error = model.ErrorText();
        return QString();
    }
    return model.Condition();
}

// The condition as a message names it, on one line: a long one (a scheme of many lines) by its start and length.
QString ConditionNamed(const QString& condition)
{
    // Counted after simplified() has turned line breaks and runs of blanks into single spaces. A
    // text of exactly 120 characters is shown whole; one of 300 shows its first 120 and the number
    // 300.
    constexpr int kShown = 120;
    const QString one = condition.simplified();
    if (one.size() <= kShown)
        return QStringLiteral("“%1”").arg(one);
    return QStringLiteral("“%1…”（共 %2 个字符）").arg(one.left(kShown)).arg(one.size());
}

bool ParseInt(const QString& text, std::int32_t& out)
{
    bool ok = false;
    // On failure out becomes 0, so callers must go by the returned bool and not by the value.
    out = text.toInt(&ok);
    return ok;
}

// A fixed node by its text or its kind number.
bool ParseNode(const QString& text, demand::FilterNode& node)
{
    const demand::FixedFilterNode* fixed = demand::FixedFilterNodes();
    std::int32_t kind = 0;
    // Text that reads as a number is compared with the kinds only, and other text with the names
    // only, which must match exactly. When nothing matches, node keeps its value.
    const bool number = ParseInt(text, kind);
    for (int i = 0; i < demand::kFixedFilterNodeCount; ++i) {
        if ((number && fixed[i].kind == kind) || (!number && text == QString::fromUtf8(fixed[i].text))) {
            node = demand::FilterNode{0, fixed[i].kind};
            return true;
        }
    }
    return false;
}

QJsonObject StatusJson(const demand::DemandStatus& status, const demand::DemandTotals& totals)
{
    // Expense is held as a negative sum, so adding it gives the balance, and it is negated for
    // output. Income 50000 and expense -12000 give expenseHundredths 12000 and balanceHundredths
    // 38000.
    const std::int64_t income = totals.ShownIncome(), expense = totals.ShownExpense();
    return QJsonObject{{"income", status.income},
                       {"expense", status.expense},
                       {"balance", status.balance},
                       {"incomeHundredths", qint64(income)},
                       {"expenseHundredths", qint64(-expense)},
                       {"balanceHundredths", qint64(income + expense)},
                       {"mixedCurrencies", totals.mixedCurrencies}};
}

// The document's keys before "rows": known before the query runs.
QJsonObject JsonHead(const QString& file, const QString& condition)
{
    // Called once to begin the stream and again to end it, so both calls must get the same file
    // and condition. QJsonObject keeps its keys sorted, which puts "condition" and "database"
    // before "rows" and the later "status" after it.
    return QJsonObject{{"database", file}, {"condition", condition}, {"rows", QJsonArray()}};
}

// What the command line asks: the condition itself, a scheme file's, or the filter's.
struct QueryRequest {
    QString path;
    QString condition;  // empty for a scheme, read once the database is open
    QString schemeFile;
    // At most one of filter and scheme is true; with both false the condition is the user's own
    // text.
    bool filter = false;
    bool scheme = false;
    demand::SortOrder order;
    demand::FilterChoice choice;
    bool json = false;
    bool totalsOnly = false;
    QueryGuard::Limits limits;
};

QueryRequest ParseQuery(const QStringList& args)
{
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        throw BadArgument(QStringLiteral("query 缺少数据库文件 PATH。"));
    // Anything beginning with "--" other than the two modes is refused as a missing condition, so
    // "query FILE --json" does not run with "--json" as its condition.
    if (args.size() < 2 || (args[1].startsWith(QLatin1String("--")) && args[1] != QLatin1String("--filter")
                            && args[1] != QLatin1String("--scheme")))
        throw BadArgument(QStringLiteral("query 缺少查询条件：在 PATH 后给出条件、--scheme 或 --filter。"));
    QueryRequest q;
    q.path = args[0];
    q.filter = args[1] == QLatin1String("--filter");
    q.scheme = args[1] == QLatin1String("--scheme");
    if (q.scheme && args.size() < 3)
        throw BadArgument(QStringLiteral("选项 --scheme 缺少查询方案文件。"));
    q.schemeFile = q.scheme ? args[2] : QString();
    if (!q.filter && !q.scheme)
        q.condition = args[1];
    // Kept aside until all options are read, so that --desc works the same before and after
    // --sort.
    bool descending = false;
    demand::FilterNode node{0, demand::kFilterAll};
    bool nodeGiven = false;
    // Read once, so both default dates start from the same day even if midnight passes in between.
    const QDate today = QDate::currentDate();
    QDate from = demand::DefaultStartDate(today), to = today;
    // The node, date, account and currency options are accepted only with --filter; a literal
    // condition or a scheme leaves their group out.
    const unsigned groups = q.filter ? kAnyQuery | kFilterOption : kAnyQuery;
    // Options begin at argument 3 after PATH, --scheme and its file, and at 2 in the other modes.
    ReadOptions(args, q.scheme ? 3 : 2, kQueryOptions, groups, kQueryStyle, [&](const CliOption& o, const QString& v) {
        const QString a = o.Name();
        std::int32_t n = 0;
        if (a == QLatin1String("--desc")) {
            descending = true;
        } else if (a == QLatin1String("--json")) {
            q.json = true;
        } else if (a == QLatin1String("--totals")) {
            q.totalsOnly = true;
        } else if (a == QLatin1String("--sort")) {
            // A sort number is valid when OrderClause has a clause for it, so the list of numbers
            // is not repeated in this test.
            if (!ParseInt(v, n) || demand::OrderClause(n, true).isNull())
                throw BadArgument(
                    QStringLiteral("--sort 的排序编号“%1”无效：应为 1027、1028、1029、1031 或 1032。").arg(v));
            q.order.Apply(n);
        } else if (a == QLatin1String("--timeout")) {
            bool ok = false;
            const double seconds = v.toDouble(&ok);
            if (!ok || !(seconds > 0) || seconds > 86400 * 365)
                throw BadArgument(QStringLiteral("--timeout 的秒数“%1”无效：应为大于 0 的数。").arg(v));
            // 1.5 becomes 1500. A tiny value such as 0.0001 would round to 0 and is raised to 1
            // millisecond.
            q.limits.timeoutMs = std::max<std::int64_t>(1, std::llround(seconds * 1000));
        } else if (a == QLatin1String("--node") || a == QLatin1String("--category")
                   || a == QLatin1String("--subcategory")) {
            // One node: a second is refused as the option given again.
            if (nodeGiven)
                throw BadArgument(MissingValueText(kQueryStyle, o));
            nodeGiven = true;
            if (a == QLatin1String("--node")) {
                if (!ParseNode(v, node))
                    throw BadArgument(QStringLiteral("--node：没有名为“%1”的节点。").arg(v));
            } else {
                if (!ParseInt(v, n))
                    throw BadArgument(QStringLiteral("%1 的分类编号“%2”无效：应为整数。").arg(a, v));
                // A category and a subcategory use the same kind of number, so the option's name
                // decides which of the two the node means.
                node = demand::FilterNode{n, a == QLatin1String("--category") ? demand::kFilterCategory
                                                                               : demand::kFilterSubCategory};
            }
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            const QDate d = QDate::fromString(v, Qt::ISODate);
            if (!d.isValid())
                throw BadArgument(QStringLiteral("%1 的日期“%2”无效：应为 YYYY-MM-DD。").arg(a, v));
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (a == QLatin1String("--account")) {
            // 0 is accepted because it stands for cash, unlike the currency below, which must be
            // at least 1.
            if (!ParseInt(v, n) || n < 0)
                throw BadArgument(QStringLiteral("--account 的帐户编号“%1”无效：应为 0（现金）或正整数。").arg(v));
            q.choice.accountData = n;
        } else if (a == QLatin1String("--currency")) {
            if (!ParseInt(v, n) || n < 1)
                throw BadArgument(QStringLiteral("--currency 的币种编号“%1”无效：应为正整数。").arg(v));
            q.choice.currencyData = n;
        }
    });
    if (descending)
        q.order.Apply(demand::ID_TAXIS_DESCENDING);
    // Built only after all options are read, since dates, node, account and currency may come in
    // any order. A scheme's condition stays empty until Query has the database open.
    if (q.filter)
        q.condition = demand::FilterQueryCondition(demand::BuildCondition(from, to, node), q.choice);
    return q;
}

// The database refusing the condition (its own error, a write, more than one statement) or a cap
// refusing it names the condition; a stop, a busy or damaged file is said as such.
bool RefusesCondition(const DbError& e)
{
    const std::uint32_t code = e.code();
    // Tested first, so that a query the user stopped or a busy database is not blamed on the
    // condition.
    if (code == DB_E_CANCELED || e.IsBusy())
        return false;
    // The low byte is compared for DB_E_ERROR so that its extended codes count too; the other
    // codes must match in full.
    return code == DB_E_QUERYLIMIT || (code & 0xFFu) == DB_E_ERROR || code == DB_E_READONLY || code == DB_E_MISUSE;
}

int Query(const QStringList& args)
{
    return Refusable([&] {
        QueryRequest q = ParseQuery(args);
        const QString file = LedgerDisplayName(q.path);
        return RunLedgerRead(q.path, [&](Connection& conn) {
            // Created before the first use of the connection and kept to the end of the lambda, so
            // the limit also covers the currency check and the reading of a scheme.
            const QueryGuard timeLimit(conn, q.limits);
            if (q.choice.currencyData >= 1 && !RequireCurrency(conn, q.path, std::int32_t(q.choice.currencyData)))
                return 1;
            if (q.scheme) {
                QString error;
                q.condition = SchemeCondition(conn, q.schemeFile, error);
                // An empty condition is how SchemeCondition reports failure. It must stop here,
                // before the condition is printed or run.
                if (q.condition.isEmpty()) {
                    LedgerError(QStringLiteral("查询方案“%1”：%2")
                                    .arg(QFileInfo(q.schemeFile).absoluteFilePath(), error.simplified()));
                    return 1;
                }
            }
            // The user has not seen a condition built from a filter or a scheme, so the text form
            // prints it first. The JSON form has it under "condition".
            if ((q.filter || q.scheme) && !q.json)
                LedgerOut(VisibleText(q.condition));
            std::optional<LedgerJsonStream> stream;
            // With --totals there are no rows to stream, so that document is written in one piece
            // further down.
            if (q.json && !q.totalsOnly)
                stream.emplace(JsonHead(file, q.condition), QStringLiteral("rows"));
            PrintSink sink(stream ? &*stream : nullptr);
            demand::DemandTotals totals;
            demand::DemandStatus status;
            try {
                if (q.totalsOnly) {
                    // No rows reach the sink on this path; the three texts are derived from the
                    // totals.
                    totals = demand::RunDemandTotals(conn, q.condition);
                    status = totals.Texts();
                } else {
                    // The sink receives the rows during this call. The texts are its result, and
                    // the figures for the JSON status come back through &totals.
                    status = demand::RunDemand(conn, q.condition, q.order.Clause(), sink, &totals);
                }
            } catch (const DbError& e) {
                // Errors that do not concern the condition are rethrown unchanged and leave this
                // lambda as DbError.
                if (!RefusesCondition(e))
                    throw;
                LedgerError(QStringLiteral("查询条件%1无效：%2").arg(ConditionNamed(q.condition), QueryErrorText(e).simplified()));
                return 1;
            }
            if (q.json && q.totalsOnly) {
                LedgerJsonOut(QJsonObject{{"database", file}, {"condition", q.condition}, {"status", StatusJson(status, totals)}});
                return 0;
            }
            if (stream) {
                QJsonObject document = JsonHead(file, q.condition);
                document.insert("status", StatusJson(status, totals));
                stream->End(document);
                return 0;
            }
            // The text form ends with income, expense and balance, in this order and one on each
            // line, with or without rows before them.
            LedgerOut(VisibleText(status.income));
            LedgerOut(VisibleText(status.expense));
            LedgerOut(VisibleText(status.balance));
            return 0;
        });
    });
}
}  // namespace

PV_LEDGER_COMMAND(regQuery, "query", kUsage, Query, kQueryOptions, nullptr,
                  "pvledger query 家庭.pvd --filter --from 2026-01-01 --to 2026-03-31 --sort 1028 --desc\n"
                  "pvledger query 家庭.pvd \"nInOut<0\"");
