// pvledger query PATH CONDITION | --filter [...]  — the record query's rows, colours and totals.
#include "LedgerCommand.h"

#include "Database.h"
#include "DemandCondition.h"
#include "DemandQuery.h"
#include "FilterCondition.h"
#include "SchemeFields.h"
#include "Schema.h"

#include <QDate>

namespace {

const char* const kUsage =
    "PATH CONDITION [--sort ID] [--desc]  |  PATH --scheme FILE.dem [--sort ID] [--desc]  |  PATH --filter [--node NAME|KIND] [--category ID] [--subcategory ID] "
    "[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--account ID] [--currency ID] [--sort ID] [--desc]  "
    "记录查询（ID：1027 日期 1028 金额 1029 分类 1031 帐户 1032 币种；--account 0 为现金）";

// Each row as one line: its background as #rrggbb, then its seven cells, tab-separated.
class PrintSink : public demand::IDemandSink {
public:
    void SetRow(int, demand::DemandRow& row) override
    {
        QString line = row.back.name(QColor::HexRgb);
        for (const QString& cell : row.cells) {
            line += QLatin1Char('\t');
            line += cell;
        }
        LedgerOut(line);
    }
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
    const QString usage = QStringLiteral("用法：pvledger query ") + QString::fromUtf8(kUsage);
    if (args.size() < 2) {
        LedgerError(usage);
        return 2;
    }
    const bool filter = args[1] == QLatin1String("--filter");
    const bool scheme = args[1] == QLatin1String("--scheme");
    if (scheme && args.size() < 3) {
        LedgerError(usage);
        return 2;
    }
    const QString schemeFile = scheme ? args[2] : QString();
    QString condition = filter || scheme ? QString() : args[1];
    demand::SortOrder order;
    bool descending = false;
    demand::FilterNode node{0, demand::kFilterAll};
    bool nodeGiven = false;
    const QDate today = QDate::currentDate();
    QDate from = demand::DefaultStartDate(today), to = today;
    demand::FilterChoice choice;
    auto bad = [&](const QString& what) {
        LedgerError(QStringLiteral("无法识别的参数“%1”。\n%2").arg(what, usage));
        return 2;
    };
    for (int i = scheme ? 3 : 2; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        std::int32_t n = 0;
        if (a == QLatin1String("--desc")) {
            descending = true;
        } else if (a == QLatin1String("--sort") && hasValue) {
            if (!ParseInt(args[++i], n) || demand::OrderClause(n, true).isNull()) {
                LedgerError(QStringLiteral("排序编号“%1”无效（1027、1028、1029、1031 或 1032）。").arg(args[i]));
                return 2;
            }
            order.Apply(n);
        } else if (!filter) {
            return bad(a);
        } else if (a == QLatin1String("--node") && hasValue && !nodeGiven) {
            if (!ParseNode(args[++i], node)) {
                LedgerError(QStringLiteral("没有名为“%1”的节点。").arg(args[i]));
                return 2;
            }
            nodeGiven = true;
        } else if ((a == QLatin1String("--category") || a == QLatin1String("--subcategory")) && hasValue
                   && !nodeGiven) {
            if (!ParseInt(args[++i], n)) {
                LedgerError(QStringLiteral("分类编号“%1”无效。").arg(args[i]));
                return 2;
            }
            node = demand::FilterNode{n, a == QLatin1String("--category") ? demand::kFilterCategory
                                                                           : demand::kFilterSubCategory};
            nodeGiven = true;
        } else if ((a == QLatin1String("--from") || a == QLatin1String("--to")) && hasValue) {
            const QDate d = QDate::fromString(args[++i], Qt::ISODate);
            if (!d.isValid()) {
                LedgerError(QStringLiteral("日期“%1”无效（YYYY-MM-DD）。").arg(args[i]));
                return 2;
            }
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (a == QLatin1String("--account") && hasValue) {
            if (!ParseInt(args[++i], n) || n < 0) {
                LedgerError(QStringLiteral("帐户编号“%1”无效。").arg(args[i]));
                return 2;
            }
            choice.accountData = n;
        } else if (a == QLatin1String("--currency") && hasValue) {
            if (!ParseInt(args[++i], n) || n < 1) {
                LedgerError(QStringLiteral("币种编号“%1”无效。").arg(args[i]));
                return 2;
            }
            choice.currencyData = n;
        } else {
            return bad(a);
        }
    }
    if (descending)
        order.Apply(demand::ID_TAXIS_DESCENDING);
    if (filter) {
        condition = demand::FilterQueryCondition(demand::BuildCondition(from, to, node), choice);
        LedgerOut(condition);
    }
    try {
        Connection conn(args[0], Connection::OpenMode::ReadOnly);
        VerifySchema(conn);
        if (scheme) {
            QString error;
            condition = SchemeCondition(conn, schemeFile, error);
            if (condition.isEmpty()) {
                LedgerError(error);
                return 1;
            }
            LedgerOut(condition);
        }
        PrintSink sink;
        const demand::DemandStatus status = demand::RunDemand(conn, condition, order.Clause(), sink);
        LedgerOut(status.income);
        LedgerOut(status.expense);
        LedgerOut(status.balance);
    } catch (const DbError& e) {
        LedgerDbError(e);
        return 1;
    }
    return 0;
}
}  // namespace

PV_LEDGER_COMMAND(regQuery, "query", kUsage, Query);
