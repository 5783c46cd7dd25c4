// pvledger create PATH / pvledger info PATH
#include "LedgerCommand.h"
#include "DatabaseName.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "Schema.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {
// Create checks its arguments by hand and doesn't hand this table to ReadOptions, so an option
// added here also needs its own handling in Create.
const CliOption kCreateOptions[] = {
    {"PATH", nullptr, "新数据库的文件名；已有同名文件时什么也不写。\n"
                      "也可以是服务器上一个空的数据库：postgresql://用户@服务器:端口/数据库\n"
                      "（密码从 ~/.pgpass 或 PGPASSWORD 读取，不写在名字里）", kCliPositional},
};
// The --json switch is the one entry here that isn't positional, which lets the callback in Info
// set its flag without looking at the option's name. A second switch would need a test there, as
// Parse in the import command does.
const CliOption kInfoOptions[] = {
    {"PATH", nullptr, "要查看的数据库（只读打开）：文件或 postgresql://…", kCliPositional},
    {"--json", nullptr, "输出一个 JSON 文档：同样的各行文字，另有其中的编号、名称和数目"},
};
const CliStyle kInfoStyle{"无法识别的参数“%1”。"};

// info's lines, each with the values it shows, for the plain listing and for --json alike.
struct InfoLine {
    QString text;
    QJsonObject values;
};

// Builds the plain lines and the JSON document side by side in one pass over the database, then
// prints just one of them. Create also ends by calling it, with its own argument list.
int Info(const QStringList& args)
{
    // ReadOptions starts at index 1 below, so the PATH at index 0 has to be checked here, before
    // it is used.
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        return LedgerUsageError(QStringLiteral("info 缺少数据库文件 PATH。"));
    bool json = false;
    // A bad option comes back as a status other than 0 and ends the command before the database is
    // opened.
    const int refused = Refusable([&] {
        ReadOptions(args, 1, kInfoOptions, 1, kInfoStyle, [&](const CliOption&, const QString&) { json = true; });
        return 0;
    });
    if (refused != 0)
        return refused;
    const QString file = LedgerDisplayName(args[0]);
    QJsonObject doc{{"database", file}};
    QJsonArray currencies, accounts, sorts;
    QStringList lines{QStringLiteral("数据库：%1").arg(file)};
    // The callback only collects. Printing waits until the status is known to be 0, so a query
    // that fails halfway leaves no partial listing on the console.
    const int status = RunLedgerRead(args[0], [&](Connection& conn) {
        Recordset rs;
        rs.Open(QStringLiteral("SELECT sValue FROM System WHERE sKey='ID'"), &conn);
        // A ledger without this row isn't refused: the listing then has no such line and the JSON
        // has no "id" key.
        if (!rs.IsEOF()) {
            const QString id = rs.GetText("sValue", true);
            lines << QStringLiteral("标识：%1").arg(id);
            doc.insert("id", id);
        }
        // One Recordset serves the queries in turn, each closed before the next is opened.
        rs.Close();
        rs.Open(QStringLiteral("SELECT * FROM [Currency] ORDER BY nSerial, nID"), &conn);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString line = QStringLiteral("币种 %1：%2 %3%4 汇率 %5")
                                     .arg(rs.GetLong("nID"))
                                     .arg(rs.GetText("sName"), rs.GetText("sSign", true),
                                          rs.GetBool("bMain") ? QStringLiteral("（本位币）") : QString())
                                     .arg(rs.GetDouble("fRate"));
            // The same text goes into the plain listing and the JSON entry, so a change of wording
            // above reaches both.
            lines << line;
            currencies.append(QJsonObject{{"text", line},
                                          {"nID", rs.GetLong("nID")},
                                          {"name", rs.GetText("sName")},
                                          {"sign", rs.GetText("sSign", true)},
                                          {"main", rs.GetBool("bMain")},
                                          {"rate", rs.GetDouble("fRate")}});
        }
        rs.Close();
        rs.Open(QStringLiteral("SELECT * FROM Account ORDER BY nSerial, nID"), &conn);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const QString line = QStringLiteral("账户 %1：%2 类型 %3%4")
                                     .arg(rs.GetLong("nID"))
                                     .arg(rs.GetText("sName", true))
                                     .arg(rs.GetLong("nType"))
                                     .arg(rs.GetBool("bEnable") ? QString() : QStringLiteral("（停用）"));
            lines << line;
            accounts.append(QJsonObject{{"text", line},
                                        {"nID", rs.GetLong("nID")},
                                        {"name", rs.GetText("sName", true)},
                                        {"type", rs.GetLong("nType")},
                                        {"enabled", rs.GetBool("bEnable")}});
        }
        rs.Close();
        // The inner query folds the subsorts of one sort into a single text joined by "、". It
        // yields NULL for a sort that has none, and the sort is still listed.
        rs.Open(QStringLiteral("SELECT s.sName AS sSort, s.nType AS nType, (SELECT group_concat(sName, '、') FROM "
                               "InExpSubSort WHERE nParentID=s.nID) AS sSubs FROM InExpSort s ORDER BY s.nSerial, s.nID"),
                &conn);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Type 0 is income and every other value counts as expense, so a sort with nType 1 is
            // listed under 支出.
            const bool income = rs.GetShort("nType") == 0;
            const QString subs = rs.GetText("sSubs", true);
            // The three texts go into one arg call, which replaces all markers in a single pass.
            // With chained calls, a "%3" inside a sort's name would be taken for a marker.
            const QString line = QStringLiteral("%1类别：%2（%3）")
                                     .arg(income ? QStringLiteral("收入") : QStringLiteral("支出"), rs.GetText("sSort"), subs);
            lines << line;
            // Splitting an empty text would give a list holding one empty string, so a sort
            // without subsorts is given an empty list explicitly. "早餐、午餐" becomes two entries, an
            // empty text becomes [].
            sorts.append(QJsonObject{{"text", line},
                                     {"income", income},
                                     {"name", rs.GetText("sSort")},
                                     {"subsorts", QJsonArray::fromStringList(
                                                      subs.isEmpty() ? QStringList() : subs.split(QStringLiteral("、")))}});
        }
        rs.Close();
        // A SELECT of plain subqueries without FROM gives exactly one row, even when the three
        // tables are empty, so the values are read without an IsEOF test.
        rs.Open(QStringLiteral("SELECT (SELECT count(*) FROM InOut) AS nMoves, (SELECT count(*) FROM Loanbook) AS "
                               "nLoans, (SELECT count(*) FROM LNReturn) AS nReturns"),
                &conn);
        const QString counts = QStringLiteral("收支记录：%1 条；借贷：%2 笔；还款：%3 笔")
                                   .arg(rs.GetLong("nMoves"))
                                   .arg(rs.GetLong("nLoans"))
                                   .arg(rs.GetLong("nReturns"));
        lines << counts;
        doc.insert("counts", QJsonObject{{"text", counts},
                                         {"movements", rs.GetLong("nMoves")},
                                         {"loans", rs.GetLong("nLoans")},
                                         {"repayments", rs.GetLong("nReturns")}});
        rs.Close();
        return 0;
    });
    if (status != 0)
        return status;
    if (json) {
        // The arrays go in only now because insert stores the array as it is at that moment.
        // Inserted before the queries ran, they would stay empty in the document.
        doc.insert("currencies", currencies);
        doc.insert("accounts", accounts);
        doc.insert("sorts", sorts);
        LedgerJsonOut(doc);
    } else {
        // VisibleText is applied on the way to the console only; the "text" values in the JSON
        // keep the names as they were read.
        for (const QString& line : lines)
            LedgerOut(VisibleText(line));
    }
    return 0;
}

// Makes the ledger, then shows it through Info as confirmation. Exactly one argument gets past the
// checks, so Info always runs here without options and prints the plain listing.
int Create(const QStringList& args)
{
    // An option where PATH belongs is a mistake, not a file name (./--json names such a file).
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--")))
        return LedgerUsageError(QStringLiteral("create 缺少新数据库的文件名 PATH。"));
    if (args.size() > 1)
        return LedgerUsageError(QStringLiteral("create 只接受一个文件名：“%1”是多余的参数。").arg(args[1]));
    try {
        CreateLedger(args[0]);
    } catch (const DbError& e) {
        // A DbError ends the command with 1 before the success line is printed.
        LedgerFileError(e, args[0], true);
        return 1;
    }
    LedgerOut(QStringLiteral("已创建新的家庭账本数据库。"));
    // The exit status is the one from Info, so a failed read here gives an error status although
    // the database has already been created.
    return Info(args);
}
}  // namespace

PV_LEDGER_COMMAND(regCreate, "create", "PATH            新建一个数据库（不覆盖已有文件）", Create, kCreateOptions,
                  "（新数据库含本位币“人民币”、一个银行账户和几个收支类别，随后显示它的内容）",
                  "pvledger create 家庭.pvd\npvledger create postgresql://jia@nas.local/jiating");
PV_LEDGER_COMMAND(regInfo, "info", "PATH %1     显示数据库的币种、账户、类别和记录数", Info, kInfoOptions, nullptr,
                  "pvledger info 家庭.pvd");
