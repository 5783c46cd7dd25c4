// pvledger repay add / edit / delete and repayments: a loan's repayments from a console.
#include "LedgerCommand.h"
#include "DatabaseName.h"
#include "LoanCommand.h"

#include "Database.h"
#include "IOTableOper.h"
#include "MoneyText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>

using namespace loancli;

namespace {
// add needs the required ones; edit changes those given.
const CliOption kRepayOptions[] = {
    {"LOANID", nullptr, "还款所属借贷的 nID（add）", kCliPositional},
    {"REPAYID", nullptr, "还款的 nID（edit、delete；delete 可给多个）", kCliPositional},
    {"--amount", "金额", "还款金额（add 必需）", kCliRequired},
    {"--date", "YYYY-MM-DD", "还款日期（add 必需）", kCliRequired},
    {"--account", "ID", "还款的账户 nID：启用的、还款编辑器中可选的账户；现金不记还款（add 必需）", kCliRequired},
    {"--remark", "备注", "备注文字"},
    {"--opening", "金额@YYYY-MM-DD", "账户在该币种下还没有开户记录时，以这个金额和日期开户"},
};
// --json is the only switch here, and the callback in Repayments relies on that: it sets json
// without looking at the option.
const CliOption kRepaymentsOptions[] = {
    {"LOANID", nullptr, "借贷的 nID（见 pvledger loans 的 --json 输出）", kCliPositional},
    {"--json", nullptr, "输出一个 JSON 文档：同样的行和单元格，另有以分为单位的金额和 ISO 日期"},
};
// --json may stand anywhere, before PATH too.
const CliStyle kRepaymentsStyle{"无法识别的参数“%1”。"};

// Writes only the options that were given and leaves the other fields of in alone. RepayAdd can
// thus fill an empty input, and RepayEdit can lay changes over a stored one. --opening matches no
// branch because ParseOpening reads it from the same options.
void Apply(const Options& o, loans::RepayInput& in)
{
    for (const auto& [key, value] : o) {
        if (key == QLatin1String("--amount"))
            in.nInOut = ParseAmount(value, QStringLiteral("金额"));
        else if (key == QLatin1String("--date"))
            in.dtDate = ParseDate(value, QStringLiteral("还款日期"));
        else if (key == QLatin1String("--account"))
            in.nAccountID = ParseId(value, QStringLiteral("帐户 "));
        else if (key == QLatin1String("--remark"))
            in.sRemark = value;
    }
}

// Checks and parses the whole command line before RunLoanCommand gets the path, so a mistyped
// option never reaches the ledger. args[0] is PATH, args[1] the loan, and options start at index
// 2.
int RepayAdd(const QStringList& args)
{
    RequirePathAndId(args, QStringLiteral("repay add"), QStringLiteral("借贷的 LOANID"));
    loans::RepayInput in;
    in.nLoanID = ParseId(args[1], QStringLiteral("借贷 nID "));
    const Options o = ParseOptions(args, 2, kRepayOptions);
    // The table marks amount, date and account as required. Only add asks for this check; edit
    // uses the same table without it.
    RequireOptions(o, kRepayOptions, QStringLiteral("repay add"));
    Apply(o, in);
    return RunLoanCommand(args[0], ParseOpening(o), [&](IOTableOper& oper, Connection&, CommitOutput& out) {
        const loans::WriteResult r = loans::AddRepayment(oper, in, false);
        // This must come before the output line, or the nID of a record that was not written would
        // be printed.
        RequireWritten(r, QStringLiteral("还款记录"));
        // The nID is handed to CommitOutput and not printed directly with LedgerOut.
        out.Line(QString::number(r.nID));
    });
}

// Reads the stored repayment, lays the given options over it and writes the result back. The
// parsing runs twice, once before the ledger is used and once on the stored values.
int RepayEdit(const QStringList& args)
{
    RequirePathAndId(args, QStringLiteral("repay edit"), QStringLiteral("还款的 REPAYID"));
    const std::int32_t id = ParseId(args[1], QStringLiteral("还款 nID "));
    const Options o = ParseOptions(args, 2, kRepayOptions);
    RequireChange(o, QStringLiteral("repay edit"));
    // The probe is thrown away. Applying the options to it makes a bad amount or date fail before
    // RunLoanCommand is called.
    loans::RepayInput probe;
    Apply(o, probe);
    return RunLoanCommand(args[0], ParseOpening(o), [&](IOTableOper& oper, Connection&, CommitOutput&) {
        loans::StoredRepayment stored;
        if (!loans::ReadRepayment(oper, id, stored))
            throw Refusal{QStringLiteral("没有 nID 为 %1 的还款记录。").arg(id)};
        // Starting from the stored values keeps what was not named. With --amount 250 on a
        // repayment of 200, the date, account and remark stay as they were.
        loans::RepayInput in = stored.input;
        Apply(o, in);
        RequireWritten(loans::EditRepayment(oper, id, in, false), QStringLiteral("还款记录"), true);
    });
}

// Takes one or more ids after PATH and works in two passes, first looking up all of them and then
// deleting.
int RepayDelete(const QStringList& args)
{
    RequirePathAndId(args, QStringLiteral("repay delete"), QStringLiteral("还款的 REPAYID"));
    const std::vector<std::int32_t> ids = ParseIds(args, 1, QStringLiteral("还款 nID "));
    // Deleting takes no options, so the opening passed on is an empty one.
    return RunLoanCommand(args[0], Opening{}, [&](IOTableOper& oper, Connection&, CommitOutput&) {
        // Every id is looked up before the first delete. An unknown one therefore stops the
        // command while the message that nothing was deleted is still true.
        for (const std::int32_t id : ids) {
            loans::StoredRepayment stored;
            if (!loans::ReadRepayment(oper, id, stored))
                throw Refusal{QStringLiteral("没有 nID 为 %1 的还款记录，没有删除任何还款。").arg(id)};
        }
        // A refusal of any (a settled loan) rolls back those deleted before it.
        for (const std::int32_t id : ids)
            RequireWritten(loans::DeleteRepayment(oper, id));
    });
}

// The three handlers expect PATH as args[0], without the add, edit or delete word.
int Repay(const QStringList& args)
{
    return RunAddEditDelete(QStringLiteral("repay"), args, RepayAdd, RepayEdit, RepayDelete);
}

// The repayment grid's rows: cells 1 to 4, tab-separated, or one JSON document.
int Repayments(const QStringList& args)
{
    return Refusable([&] {
        QStringList positional;
        bool json = false;
        ReadOptions(args, 0, kRepaymentsOptions, 1, kRepaymentsStyle,
                    [&](const CliOption&, const QString&) { json = true; }, &positional);
        // The check runs on the collected words and not on args, because --json may come first and
        // shift the positions.
        RequirePathAndId(positional, QStringLiteral("repayments"), QStringLiteral("借贷的 LOANID"));
        if (positional.size() > 2)
            throw BadArgument(QStringLiteral("无法识别的参数“%1”。").arg(positional[2]));
        const std::int32_t id = ParseId(positional[1], QStringLiteral("借贷的 LOANID "));
        return RunLedgerRead(positional[0], [&](Connection& db) {
            // The loans core reads through a ledger object; nothing here writes.
            ConnectionPtr conn(&db, [](Connection*) {});
            RecordsetPtr rs = std::make_shared<Recordset>();
            // The ledger object wants shared pointers, but db belongs to the caller. The empty
            // deleter given to conn keeps it from destroying db at the end of this scope, so
            // neither conn nor oper may be kept beyond it.
            IOTableOper oper(conn, rs);
            loans::StoredLoan stored;
            // Without this test an unknown loan would look the same as a loan that has no
            // repayments.
            if (!loans::ReadLoan(oper, id, stored))
                throw Refusal{QStringLiteral("数据库“%1”中没有 nID 为 %2 的借贷记录。")
                                  .arg(LedgerDisplayName(positional[0]))
                                  .arg(id)};
            // The same document opens and closes the stream, since no key in it depends on the
            // rows.
            const QJsonObject document{{"database", LedgerDisplayName(positional[0])},
                                       {"loan", id},
                                       {"repayments", QJsonArray()}};
            std::optional<LedgerJsonStream> stream;
            if (json)
                stream.emplace(document, QStringLiteral("repayments"));
            for (const loans::RepaymentRow& row : loans::ReadRepaymentRows(oper, id)) {
                // Both outputs use these four cells in this order. Index 3 of the row is the
                // account and index 4 the remark, which the JSON repeats under their own keys.
                const QStringList cells{row.cells[1], row.cells[2], row.cells[3], row.cells[4]};
                // The text branch must end in continue: the stream is empty without --json, and
                // the code below uses it unchecked.
                if (!json) {
                    QStringList shown;
                    for (const QString& cell : cells)
                        shown << VisibleText(cell);
                    LedgerOut(shown.join(QLatin1Char('\t')));
                    continue;
                }
                const QDate date = DateIntToDate(row.nDate);
                // The cells hold display text; the amount is repeated as whole hundredths, so 200
                // appears as 20000. A date that does not convert gives an empty string, not a
                // missing key.
                stream->Row(QJsonObject{{"nID", row.nID},
                                        {"cells", QJsonArray::fromStringList(cells)},
                                        {"date", date.isValid() ? date.toString(Qt::ISODate) : QString()},
                                        {"amountHundredths", qint64(row.nAmount)},
                                        {"account", row.cells[3]},
                                        {"remark", row.cells[4]}});
            }
            if (stream)
                stream->End(document);
            return 0;
        });
    });
}
}  // namespace

// The usage lines for edit and delete sit in this one text because Repay handles all three words
// under a single registered command.
PV_LEDGER_COMMAND(regRepay, "repay",
                  "add PATH LOANID %1  添加还款，输出它的 nID\n"
                  "  pvledger repay edit PATH REPAYID [同上的选项]  修改还款\n"
                  "  pvledger repay delete PATH REPAYID...  删除还款",
                  Repay, kRepayOptions, nullptr,
                  "pvledger repay add 家庭.pvd 3 --amount 200 --date 2026-04-01 --account 1\n"
                  "pvledger repay edit 家庭.pvd 7 --amount 250\n"
                  "pvledger repay delete 家庭.pvd 7");
PV_LEDGER_COMMAND(regRepayments, "repayments", "PATH LOANID %1  一笔借贷的还款列表", Repayments, kRepaymentsOptions,
                  nullptr, "pvledger repayments 家庭.pvd 3");
