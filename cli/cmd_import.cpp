// pvledger import: a bill or bank statement read, categorised and checked for rows imported before
// as the import dialog does it, then every row to import written in one transaction.
#include "LedgerCommand.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "ImportRules.h"
#include "ImportTables.h"
#include "MoneyText.h"
#include "StatementImport.h"
#include "StatementReaders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace {
// Parse matches these entries by name, so a new option needs a branch there too; without one its
// value would be dropped.
const CliOption kImportOptions[] = {
    {"PATH", nullptr, "数据库文件", kCliPositional},
    {"FILE", nullptr, "账单或对账单文件：支付宝、微信支付的账单，银行的 CSV、OFX/QFX 或 QIF", kCliPositional},
    {"--account", "ID", "记入的帐户（必需；0 为现金）", kCliRequired},
    {"--currency", "ID", "记入的币种；默认本位币"},
    {"--format", "FORMAT", "alipay、wechat、csv、ofx 或 qif；默认从文件的内容识别"},
    {"--mapping", "NAME", "通用 CSV 的列对应方案（在日常记账的导入对话框中设定并按名称保存）"},
    {"--subsort", "ID", "没有规则匹配的行记入的收支子类别（它所属方向的默认）；\n另一方向取第一个子类别"},
    {"--dry-run", nullptr, "只列出将要导入和跳过的行，不写入"},
    {"--json", nullptr, "以 JSON 输出"},
};

// What the command line said, before any of it is compared with a ledger. An empty optional means
// the option was not given, which must stay distinct from 0, a valid account number.
struct Options {
    QString path, file;
    std::optional<std::int32_t> account, currency, subsort;
    // Unknown stands for "not given" and makes MakePlan work out the format.
    bill::BillFormat format = bill::BillFormat::Unknown;
    std::optional<QString> mapping;
    bool dryRun = false, json = false;
};

// Judges the command line alone and throws BadArgument at the first fault, without touching the
// database or the bill. Whether the IDs and the file exist is left to MakePlan.
Options Parse(const QStringList& args)
{
    Options o;
    QStringList positional;
    ReadOptions(args, 0, kImportOptions, 1, CliStyle{}, [&](const CliOption& option, const QString& value) {
        const QString key = option.Name();
        if (key == QLatin1String("--account"))
            o.account = ParseId(value, QStringLiteral("--account 的帐户编号"));
        else if (key == QLatin1String("--currency"))
            o.currency = ParseId(value, QStringLiteral("--currency 的币种编号"));
        else if (key == QLatin1String("--subsort"))
            o.subsort = ParseId(value, QStringLiteral("--subsort 的类别编号"));
        else if (key == QLatin1String("--format")) {
            o.format = bill::FormatFromName(value);
            // Unknown also means that no format was given, so a misspelt name must be refused
            // here. Let through, it would silently fall back to recognising the format from the
            // content.
            if (o.format == bill::BillFormat::Unknown)
                throw BadArgument(QStringLiteral("--format 的格式“%1”无效：应为 alipay、wechat、csv、ofx 或 qif。").arg(value));
        } else if (key == QLatin1String("--mapping"))
            o.mapping = value;
        else if (key == QLatin1String("--dry-run"))
            o.dryRun = true;
        else if (key == QLatin1String("--json"))
            o.json = true;
    }, &positional);
    if (positional.size() < 2)
        throw BadArgument(positional.isEmpty() ? QStringLiteral("import 缺少数据库文件 PATH 和账单文件 FILE。")
                                               : QStringLiteral("import 缺少账单文件 FILE。"));
    if (positional.size() > 2)
        throw BadArgument(QStringLiteral("import 只导入一个文件：“%1”是多余的参数。").arg(positional[2]));
    // Tests whether the option was given, not its value, so --account 0 passes.
    if (!o.account)
        throw BadArgument(QStringLiteral("import 需要 --account。"));
    // --mapping without --format is accepted, and MakePlan then reads the file as CSV. Only a
    // contradiction such as --format ofx with a mapping is refused.
    if (o.mapping && o.format != bill::BillFormat::Unknown && o.format != bill::BillFormat::Csv)
        throw BadArgument(QStringLiteral("--mapping 只用于通用 CSV（--format csv）。"));
    o.path = positional[0];
    o.file = positional[1];
    return o;
}

// The plan of the file on this ledger; a refusal names what is wrong (the file and line for the file's faults).
bill::ImportPlan MakePlan(Connection& conn, const Options& o)
{
    // Account 0 is cash and is accepted without a row in Account; any other number must be found
    // there.
    if (*o.account != 0) {
        Statement st(conn, "SELECT count(*) FROM Account WHERE nID=?1");
        st.Bind(*o.account);
        if (!st.Step() || st.GetInt64(0) == 0)
            throw Refusal{QStringLiteral("没有 nID 为 %1 的帐户（--account %1）。").arg(*o.account)};
    }
    // The -1 never gets into the plan: both branches below either set a currency or throw.
    std::int32_t curr = -1;
    if (o.currency) {
        Statement st(conn, "SELECT count(*) FROM [Currency] WHERE nID=?1");
        st.Bind(*o.currency);
        if (!st.Step() || st.GetInt64(0) == 0)
            throw Refusal{QStringLiteral("没有 nID 为 %1 的币种（--currency %1）。").arg(*o.currency)};
        curr = *o.currency;
    } else {
        // Should several currencies be marked as main, the one with the lowest nSerial wins, then
        // the lowest nID.
        Statement st(conn, "SELECT nID FROM [Currency] WHERE bMain<>0 ORDER BY nSerial, nID LIMIT 1");
        if (!st.Step())
            throw Refusal{QStringLiteral("数据库中没有本位币：请用 --currency 指定币种。")};
        curr = st.GetLong(0);
    }

    const QFileInfo info(o.file);
    // isFile is false for a missing path as well, so existence is tested first to give that case
    // its own message.
    if (!info.exists())
        throw Refusal{QStringLiteral("账单文件“%1”不存在。").arg(o.file)};
    if (!info.isFile())  // a folder, a device or a pipe: nothing to read to an end
        throw Refusal{QStringLiteral("“%1”不是普通文件，不能作为账单读取。").arg(o.file)};
    // The format is settled in three steps: the one given, else CSV if a mapping was named, else
    // what the content shows. The file with --mapping alone is therefore never put through
    // recognition.
    bill::BillFormat format = o.format;
    if (format == bill::BillFormat::Unknown)
        format = o.mapping ? bill::BillFormat::Csv : bill::RecogniseFormat(o.file);
    if (format == bill::BillFormat::Unknown)
        throw Refusal{QStringLiteral("无法从内容识别账单文件“%1”的格式：请用 --format 指定（通用 CSV 还需要 --mapping）。")
                          .arg(o.file)};
    // Stays empty for every format but CSV. The reader and the source name below both take it in
    // that state.
    std::optional<bill::CsvMapping> mapping;
    if (format == bill::BillFormat::Csv) {
        if (!o.mapping)
            throw Refusal{QStringLiteral("通用 CSV 文件“%1”需要 --mapping 给出列对应方案的名称。").arg(o.file)};
        mapping = bill::ReadMapping(conn, *o.mapping);
        // An unknown name is refused together with the names that are stored, so the user can pick
        // one without opening the dialog.
        if (!mapping) {
            const QStringList names = bill::MappingNames(conn);
            throw Refusal{names.isEmpty()
                              ? QStringLiteral("数据库中没有名为“%1”的列对应方案（还没有保存任何方案）。").arg(*o.mapping)
                              : QStringLiteral("数据库中没有名为“%1”的列对应方案；已有：%2。")
                                    .arg(*o.mapping, names.join(QStringLiteral("、")))};
        }
    }

    bill::ReadResult read = bill::ReadStatementFile(o.file, format, mapping);
    // The reader's own message is preferred since it can say where the file is at fault; the
    // general one is used only when the reader left none.
    if (!read.ok)
        throw Refusal{read.sError.isEmpty() ? QStringLiteral("无法读取账单文件“%1”。").arg(o.file) : read.sError};

    const std::vector<bill::SubSortInfo> subsorts = bill::ReadSubSorts(conn);
    bill::ImportTarget target;
    target.nAccountID = *o.account;
    target.nCurrID = curr;
    // The defaults for both directions are set first, so --subsort below has to replace only one
    // of them.
    target.nExpenseSubSortID = bill::FirstSubSort(subsorts, false);
    target.nIncomeSubSortID = bill::FirstSubSort(subsorts, true);
    target.sSource = bill::SourceName(format, mapping ? mapping->sName : QString());
    // The type of the parent sort decides which default the given subsort replaces. With --subsort
    // 12 under a sort of type 1, the expense default becomes 12 and income keeps its first
    // subsort; under type 0 it is the other way round.
    if (o.subsort) {
        Statement st(conn, "SELECT A.nType FROM InExpSubSort B JOIN InExpSort A ON A.nID = B.nParentID WHERE B.nID=?1");
        st.Bind(*o.subsort);
        if (!st.Step())
            throw Refusal{QStringLiteral("没有 nID 为 %1 的收支子类别（--subsort %1）。").arg(*o.subsort)};
        (st.GetInt64(0) == 0 ? target.nIncomeSubSortID : target.nExpenseSubSortID) = *o.subsort;
    }
    // The rows are moved into the plan, so read.rows must not be used after this call.
    return bill::BuildPlan(conn, o.file, std::move(read.rows), target, bill::ReadRules(conn), subsorts);
}

// Falls back to the number as text when the id isn't in the list, so a row with an unknown subsort
// 12 shows "12" rather than an empty cell.
QString SubSortName(const std::vector<bill::SubSortInfo>& subsorts, std::int32_t id)
{
    for (const bill::SubSortInfo& s : subsorts)
        if (s.nID == id)
            return s.sName;
    return QString::number(id);
}

// One row as the command lists it; nID -1 for a row not written.
struct Listed {
    // Index into both plan.rows and plan.plan: the statement row and the decision about it share
    // one position.
    int row;
    std::int32_t nID;
};

// Writes the result of a dry run or a real import, as JSON or as tab-separated lines. A null out
// sends the text straight to the console; otherwise it goes through the CommitOutput, which
// belongs to the write.
void Print(const bill::ImportPlan& plan, const std::vector<bill::SubSortInfo>& subsorts, const std::vector<Listed>& rows,
           bool dryRun, bool json, int imported, int skipped, CommitOutput* out)
{
    auto say = [&](const QString& line) { out ? out->Line(line) : LedgerOut(line); };
    const QString summary = dryRun ? QStringLiteral("将导入 %1 条，跳过 %2 条").arg(imported).arg(skipped)
                                   : bill::SummaryText(imported, skipped);
    if (json) {
        QJsonArray array;
        for (const Listed& l : rows) {
            const bill::StatementRow& r = plan.rows[std::size_t(l.row)];
            const bill::PlanRow& p = plan.plan[std::size_t(l.row)];
            // nInOut carries the amount in hundredths as it is stored, whereas the plain listing
            // divides by 100: 1234 here is 12.34 there.
            QJsonObject o{{"line", r.nLine},
                          {"date", FormatDateInt(DateToDateInt(r.when.date()))},
                          {"nInOut", double(r.nAmount)},
                          {"counterparty", r.sCounterparty},
                          {"description", r.sDescription},
                          {"nSubSortID", p.nSubSortID},
                          {"category", SubSortName(subsorts, p.nSubSortID)},
                          {"nAccountID", p.nAccountID},
                          {"status", bill::StatusText(r)},
                          {"mark", bill::MarkText(p.mark)},
                          {"import", p.bTicked && p.mark != bill::DuplicateMark::Imported}};
            // A row that was not written gets a JSON null, so the internal -1 doesn't show up in
            // the output as if it were an ID.
            o.insert(QStringLiteral("nID"), l.nID >= 0 ? QJsonValue(l.nID) : QJsonValue());
            array.append(o);
        }
        const QJsonObject doc{{"rows", array}, {"imported", imported}, {"skipped", skipped}, {"dryRun", dryRun},
                              {"summary", summary}};
        // toJson ends the indented text with a line break, which trimmed takes off before the text
        // is passed on as one line.
        if (out)
            out->Line(QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Indented)).trimmed());
        else
            LedgerJsonOut(doc);
        return;
    }
    for (const Listed& l : rows) {
        const bill::StatementRow& r = plan.rows[std::size_t(l.row)];
        const bill::PlanRow& p = plan.plan[std::size_t(l.row)];
        // The same test as the "import" value in the JSON branch; the two must stay alike or the
        // two outputs would disagree about a row. The tick alone isn't enough, since a row marked
        // Imported is shown as skipped even when ticked.
        const bool importing = p.bTicked && p.mark != bill::DuplicateMark::Imported;
        QString state = importing ? QStringLiteral("导入") : QStringLiteral("跳过");
        // The duplicate mark takes precedence over the status from the bill. If both are empty, a
        // skipped row is shown without a reason.
        const QString why = !bill::MarkText(p.mark).isEmpty() ? bill::MarkText(p.mark) : bill::StatusText(r);
        if (!importing && !why.isEmpty())
            state += QStringLiteral("（%1）").arg(why);
        QStringList cells;
        // Only a real import has IDs to show, so its lines have six cells and those of a dry run
        // five. A script reading them must allow for the shift by one column.
        if (!dryRun)
            cells << QString::number(l.nID);
        cells << state << FormatDateInt(DateToDateInt(r.when.date())) << FormatGroupedAmount(double(r.nAmount) / 100.0)
              << VisibleText(SubSortName(subsorts, p.nSubSortID)) << VisibleText(bill::RemarkOf(r));
        say(cells.join(QLatin1Char('\t')));
    }
    say(summary);
}

// Both paths build their plan with MakePlan, so a dry run meets the same refusals over accounts,
// currencies, formats and mappings as the real import. They differ in the connection used and in
// whether WriteImport is called.
int Import(const QStringList& args)
{
    return Refusable([&] {
        const Options o = Parse(args);
        if (o.dryRun) {
            return RunLedgerRead(o.path, [&](Connection& conn) {
                // Turns a refusal from MakePlan into the status that this callback returns. The
                // callback for writing returns nothing and lets the exception leave it instead.
                return Refusable([&] {
                    const bill::ImportPlan plan = MakePlan(conn, o);
                    std::vector<Listed> rows;
                    // A dry run lists the whole plan, skipped rows included, whereas the real
                    // import lists the rows that WriteImport reports.
                    for (int i = 0; i < int(plan.rows.size()); ++i)
                        rows.push_back({i, -1});
                    // Whatever isn't ticked counts as skipped: 10 rows with 7 ticked give 7 and 3.
                    const int imported = plan.Ticked();
                    Print(plan, bill::ReadSubSorts(conn), rows, true, o.json, imported, int(plan.rows.size()) - imported,
                          nullptr);
                    return 0;
                });
            });
        }
        return RunLedgerWrite(o.path, [&](IOTableOper& oper, Connection& conn, CommitOutput& out) {
            // The plan is made on the connection that writes, so its duplicate marks come from the
            // same ledger the rows go into.
            const bill::ImportPlan plan = MakePlan(conn, o);
            // A chain without an opening row opens with 0 on its first imported day, told once committed.
            OptionAsker asker(Opening{}, &out);
            // asker is a local object that oper refers to during the write. The pointer is taken
            // back right after WriteImport, ahead of the check that may throw, so that oper
            // doesn't keep it past the object's life.
            oper.SetOpeningAsker(&asker);
            const bill::ImportOutcome r = bill::WriteImport(oper, plan);
            oper.SetOpeningAsker(nullptr);
            // Throwing leaves the callback before Print, so a refused import lists no rows as
            // written.
            if (!r.ok)
                throw Refusal{r.message};
            std::vector<Listed> rows;
            // nIDs and nRows run in parallel: record nIDs[k] was made from plan row nRows[k].
            for (std::size_t k = 0; k < r.nIDs.size(); ++k)
                rows.push_back({r.nRows[k], r.nIDs[k]});
            Print(plan, bill::ReadSubSorts(conn), rows, false, o.json, r.nImported, r.nSkipped, &out);
        });
    });
}
}  // namespace

PV_LEDGER_COMMAND(regImport, "import", "PATH FILE %1  导入账单：每行输出一条新记录的 nID、日期、金额、类别和备注，最后是“已导入 N 条，跳过 M 条”",
                  Import, kImportOptions,
                  "已经导入过的交易（同一来源的同一交易号）不再导入；没有交易号的行与已有记录日期、金额、帐户和文字相同时\n"
                  "标为“可能重复”，不导入；交易关闭、不计收支的行也不导入。全部行在一个事务中写入，任何一行被拒绝时什么也不写入",
                  "pvledger import 家庭.pvd 支付宝账单.csv --account 1 --dry-run\n"
                  "pvledger import 家庭.pvd 招商银行.csv --account 1 --format csv --mapping 招商银行 --subsort 12");
