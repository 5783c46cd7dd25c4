// pvledger query PATH CONDITION | --filter [...]  — the record query's rows, colours and totals.
#include "LedgerCommand.h"

#include "Database.h"
#include "DemandCondition.h"
#include "DemandQuery.h"
#include "FilterCondition.h"
#include "SchemeFields.h"

#include "MoneyText.h"
#include "QueryGuard.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

const char* const kUsage =
    "PATH CONDITION [--sort ID] [--desc] [--json] [--timeout SECONDS]  |  PATH --scheme FILE.dem [--sort ID] [--desc] [--json] [--timeout SECONDS]  |  PATH --filter [--node NAME|KIND] [--category ID] [--subcategory ID] "
    "[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--account ID] [--currency ID] [--sort ID] [--desc] [--json] [--timeout SECONDS]  "
    "记录查询（ID：1027 日期 1028 金额 1029 分类 1031 帐户 1032 币种；--account 0 为现金）";

// Each row as one line: its background as #rrggbb, then its seven cells, tab-separated.
class PrintSink : public demand::IDemandSink {
public:
    explicit PrintSink(bool json) : m_json(json) {}
    QJsonArray rows;

    void SetRow(int, demand::DemandRow& row) override
    {
        if (m_json) {
            QJsonArray cells;
            for (const QString& cell : row.cells)
                cells.append(cell);
            const QDate date = DateIntToDate(row.nDate);
            rows.append(QJsonObject{{"background", row.back.name(QColor::HexRgb)},
                                    {"cells", cells},
                                    {"date", date.isValid() ? date.toString(Qt::ISODate) : QString()},
                                    {"amountHundredths", row.nInOut},
                                    {"type", row.nType}});
            return;
        }
        QString line = row.back.name(QColor::HexRgb);
        for (const QString& cell : row.cells) {
            line += QLatin1Char('\t');
            line += VisibleText(cell);
        }
        LedgerOut(line);
    }

private:
    bool m_json;
};

// The scheme pane's fields and lists, declared on a condition model without a window.
struct ModelFields {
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
    scheme::DeclareSchemeFields(conn, fields, scheme::SchemeFieldText);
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
    constexpr int kShown = 120;
    const QString one = condition.simplified();
    if (one.size() <= kShown)
        return QStringLiteral("“%1”").arg(one);
    return QStringLiteral("“%1…”（共 %2 个字符）").arg(one.left(kShown)).arg(one.size());
}

bool ParseInt(const QString& text, std::int32_t& out)
{
    bool ok = false;
    out = text.toInt(&ok);
    return ok;
}

// A fixed node by its text or its kind number.
bool ParseNode(const QString& text, demand::FilterNode& node)
{
    const demand::FixedFilterNode* fixed = demand::FixedFilterNodes();
    std::int32_t kind = 0;
    const bool number = ParseInt(text, kind);
    for (int i = 0; i < demand::kFixedFilterNodeCount; ++i) {
        if ((number && fixed[i].kind == kind) || (!number && text == QString::fromUtf8(fixed[i].text))) {
            node = demand::FilterNode{0, fixed[i].kind};
            return true;
        }
    }
    return false;
}

int Query(const QStringList& args)
{
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        return LedgerUsageError(QStringLiteral("query 缺少数据库文件 PATH。"));
    if (args.size() < 2 || (args[1].startsWith(QLatin1String("--")) && args[1] != QLatin1String("--filter")
                            && args[1] != QLatin1String("--scheme")))
        return LedgerUsageError(QStringLiteral("query 缺少查询条件：在 PATH 后给出条件、--scheme 或 --filter。"));
    const bool filter = args[1] == QLatin1String("--filter");
    const bool scheme = args[1] == QLatin1String("--scheme");
    if (scheme && args.size() < 3)
        return LedgerUsageError(QStringLiteral("选项 --scheme 缺少查询方案文件。"));
    const QString schemeFile = scheme ? args[2] : QString();
    QString condition = filter || scheme ? QString() : args[1];
    demand::SortOrder order;
    bool descending = false;
    demand::FilterNode node{0, demand::kFilterAll};
    bool nodeGiven = false;
    const QDate today = QDate::currentDate();
    QDate from = demand::DefaultStartDate(today), to = today;
    demand::FilterChoice choice;
    bool json = false;
    QueryGuard::Limits limits;
    auto bad = [&](const QString& what) {
        static const QStringList valued{"--sort",     "--node", "--category", "--subcategory", "--from",
                                        "--to",       "--account", "--currency"};
        if (what == QLatin1String("--timeout") || (valued.contains(what) && (filter || what == QLatin1String("--sort"))))
            return LedgerUsageError(QStringLiteral("选项 %1 缺少值（或只能给出一次）。").arg(what));
        return LedgerUsageError(QStringLiteral("无法识别的参数“%1”。").arg(what));
    };
    for (int i = scheme ? 3 : 2; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        std::int32_t n = 0;
        if (a == QLatin1String("--desc")) {
            descending = true;
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--sort") && hasValue) {
            if (!ParseInt(args[++i], n) || demand::OrderClause(n, true).isNull()) {
                return LedgerUsageError(
                    QStringLiteral("--sort 的排序编号“%1”无效：应为 1027、1028、1029、1031 或 1032。").arg(args[i]));
            }
            order.Apply(n);
        } else if (a == QLatin1String("--timeout") && hasValue && limits.timeoutMs == 0) {
            bool ok = false;
            const double seconds = args[++i].toDouble(&ok);
            if (!ok || !(seconds > 0) || seconds > 86400 * 365)
                return LedgerUsageError(QStringLiteral("--timeout 的秒数“%1”无效：应为大于 0 的数。").arg(args[i]));
            limits.timeoutMs = std::max<std::int64_t>(1, std::llround(seconds * 1000));
        } else if (!filter) {
            return bad(a);
        } else if (a == QLatin1String("--node") && hasValue && !nodeGiven) {
            if (!ParseNode(args[++i], node)) {
                return LedgerUsageError(QStringLiteral("--node：没有名为“%1”的节点。").arg(args[i]));
            }
            nodeGiven = true;
        } else if ((a == QLatin1String("--category") || a == QLatin1String("--subcategory")) && hasValue
                   && !nodeGiven) {
            if (!ParseInt(args[++i], n)) {
                return LedgerUsageError(QStringLiteral("%1 的分类编号“%2”无效：应为整数。").arg(a, args[i]));
            }
            node = demand::FilterNode{n, a == QLatin1String("--category") ? demand::kFilterCategory
                                                                           : demand::kFilterSubCategory};
            nodeGiven = true;
        } else if ((a == QLatin1String("--from") || a == QLatin1String("--to")) && hasValue) {
            const QDate d = QDate::fromString(args[++i], Qt::ISODate);
            if (!d.isValid()) {
                return LedgerUsageError(QStringLiteral("%1 的日期“%2”无效：应为 YYYY-MM-DD。").arg(a, args[i]));
            }
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (a == QLatin1String("--account") && hasValue) {
            if (!ParseInt(args[++i], n) || n < 0) {
                return LedgerUsageError(
                    QStringLiteral("--account 的帐户编号“%1”无效：应为 0（现金）或正整数。").arg(args[i]));
            }
            choice.accountData = n;
        } else if (a == QLatin1String("--currency") && hasValue) {
            if (!ParseInt(args[++i], n) || n < 1) {
                return LedgerUsageError(QStringLiteral("--currency 的币种编号“%1”无效：应为正整数。").arg(args[i]));
            }
            choice.currencyData = n;
        } else {
            return bad(a);
        }
    }
    if (descending)
        order.Apply(demand::ID_TAXIS_DESCENDING);
    if (filter)
        condition = demand::FilterQueryCondition(demand::BuildCondition(from, to, node), choice);
    const QString file = QFileInfo(args[0]).absoluteFilePath();
    return RunLedgerRead(args[0], [&](Connection& conn) {
        const QueryGuard timeLimit(conn, limits);
        if (choice.currencyData >= 1 && !RequireCurrency(conn, args[0], std::int32_t(choice.currencyData)))
            return 1;
        if (scheme) {
            QString error;
            condition = SchemeCondition(conn, schemeFile, error);
            if (condition.isEmpty()) {
                LedgerError(QStringLiteral("查询方案“%1”：%2")
                                .arg(QFileInfo(schemeFile).absoluteFilePath(), error.simplified()));
                return 1;
            }
        }
        if ((filter || scheme) && !json)
            LedgerOut(condition);
        PrintSink sink(json);
        demand::DemandTotals totals;
        demand::DemandStatus status;
        try {
            status = demand::RunDemand(conn, condition, order.Clause(), sink, &totals);
        } catch (const DbError& e) {
            // The database refusing the condition (SQLite's error, a write, more than one statement)
            // or a cap refusing it names the condition; a stop, a busy or damaged file is said as such.
            if (e.code() == DB_E_CANCELED || e.IsBusy()
                || (e.code() != DB_E_QUERYLIMIT && (e.code() & 0xFFu) != 1u && e.code() != 8u && e.code() != 21u))
                throw;
            LedgerError(QStringLiteral("查询条件%1无效：%2").arg(ConditionNamed(condition), QueryErrorText(e).simplified()));
            return 1;
        }
        if (json) {
            const std::int64_t income = totals.ShownIncome(), expense = totals.ShownExpense();
            LedgerJsonOut(QJsonObject{
                {"database", file},
                {"condition", condition},
                {"rows", sink.rows},
                {"status", QJsonObject{{"income", status.income},
                                       {"expense", status.expense},
                                       {"balance", status.balance},
                                       {"incomeHundredths", qint64(income)},
                                       {"expenseHundredths", qint64(-expense)},
                                       {"balanceHundredths", qint64(income + expense)},
                                       {"mixedCurrencies", totals.mixedCurrencies}}}});
            return 0;
        }
        LedgerOut(status.income);
        LedgerOut(status.expense);
        LedgerOut(status.balance);
        return 0;
    });
}
}  // namespace

PV_LEDGER_COMMAND(regQuery, "query", kUsage, Query,
                  "CONDITION              查询条件（WHERE 之后的部分），如 nInOut<0\n"
                  "--scheme FILE.dem      用查询方案文件中的条件\n"
                  "--filter               用记录查询的筛选：以下选项给出节点、日期范围、帐户和币种\n"
                  "--node NAME|KIND       固定节点（名称或编号），如 收入\n"
                  "--category ID          收支类别（nID）\n"
                  "--subcategory ID       收支子类别（nID）\n"
                  "--from YYYY-MM-DD      开始日期（默认一个月前）\n"
                  "--to YYYY-MM-DD        结束日期（默认今天）\n"
                  "--account ID           帐户（nID；0 为现金）\n"
                  "--currency ID          币种（nID）\n"
                  "--sort ID              排序：1027 日期，1028 金额，1029 分类，1031 帐户，1032 币种\n"
                  "--desc                 降序\n"
                  "--timeout SECONDS      查询最多运行的秒数，超时即停止（默认不限；Ctrl+C 随时可以中断）\n"
                  "--json                 输出一个 JSON 文档：同样的行、单元格和合计文字，另有以分为单位的金额和 ISO 日期",
                  "pvledger query 家庭.pvd --filter --from 2026-01-01 --to 2026-03-31 --sort 1028 --desc\n"
                  "pvledger query 家庭.pvd \"nInOut<0\"");
