// pvledger loan add / edit / delete, settle, reopen: the loans module's writes from a console.
#include "LedgerCommand.h"
#include "LoanCommand.h"

#include "Database.h"

using namespace loancli;

namespace {
// add needs the required ones; edit changes those given.
const CliOption kLoanOptions[] = {
    {"LOANID", nullptr, "借贷的 nID（edit、delete；delete 可给多个）", kCliPositional},
    {"--action", "lend|borrow", "lend 借给别人，borrow 向别人借（add 必需）", kCliRequired},
    {"--person", "NAME", "对方的名字（add 必需）", kCliRequired},
    {"--amount", "金额", "借贷金额（add 必需）", kCliRequired},
    {"--date", "YYYY-MM-DD", "借贷日期（add 必需）", kCliRequired},
    {"--due", "YYYY-MM-DD", "预计还款日期（add 必需；edit 不给时保持原样，没有的仍然没有）", kCliRequired},
    {"--account", "ID", "账户的 nID：启用的、借贷编辑器中可选的账户；现金不记借贷（add 必需）", kCliRequired},
    {"--currency", "ID", "币种的 nID；add 不给时用本位币"},
    {"--remark", "备注", "备注文字"},
    {"--opening", "金额@YYYY-MM-DD", "账户在该币种下还没有开户记录时，以这个金额和日期开户"},
};
const CliOption kSettleOptions[] = {
    {"LOANID", nullptr, "要结清的借贷的 nID；结清后它不再计入合计", kCliPositional},
};
const CliOption kReopenOptions[] = {
    {"LOANID", nullptr, "要取消结清的借贷的 nID", kCliPositional},
};

// Accepts exactly these two words, in lower case; "Lend" is refused with the message below.
int ParseAction(const QString& text)
{
    if (text == QLatin1String("lend"))
        return loans::kActionLent;
    if (text == QLatin1String("borrow"))
        return loans::kActionBorrowed;
    throw BadArgument(QStringLiteral("--action 应为 lend（借给别人）或 borrow（向别人借），不是“%1”。").arg(text));
}

// The main currency as the loan editor chooses it: the last main row in display order.
std::int32_t MainCurrency(Connection& conn)
{
    Statement st(conn, "SELECT nID FROM [Currency] WHERE bMain=TRUE ORDER BY nSerial DESC, nID DESC LIMIT 1");
    // A ledger with no main currency is refused rather than given a guess, and the message points
    // to --currency as the way out.
    if (!st.Step())
        throw Refusal{QStringLiteral("数据库中没有主币种：请用 --currency 指定借贷的币种。")};
    return st.GetLong(0);
}

// The options given, over the loan as it stands.
void Apply(const Options& o, loans::LoanInput& in)
{
    // Each option given overwrites its own field and leaves the others alone: with only --due
    // 2026-07-01, nothing but dtIntRe changes. --opening has no branch here because ParseOpening
    // reads it from the same options.
    for (const auto& [key, value] : o) {
        if (key == QLatin1String("--action"))
            in.nAction = ParseAction(value);
        else if (key == QLatin1String("--person"))
            in.sPerson = value;
        else if (key == QLatin1String("--amount"))
            in.nInOut = ParseAmount(value, QStringLiteral("金额"));
        else if (key == QLatin1String("--date"))
            in.dtDate = ParseDate(value, QStringLiteral("借贷日期"));
        else if (key == QLatin1String("--due"))
            in.dtIntRe = ParseDate(value, QStringLiteral("预计还款日期"));
        else if (key == QLatin1String("--account"))
            in.nAccountID = ParseId(value, QStringLiteral("帐户 "));
        else if (key == QLatin1String("--currency"))
            in.nCurrID = ParseId(value, QStringLiteral("币种 "));
        else if (key == QLatin1String("--remark"))
            in.sRemark = value;
    }
}

// Reads and checks every option before RunLoanCommand is called, so a mistyped date or amount
// never gets as far as the ledger.
int LoanAdd(const QStringList& args)
{
    if (args.isEmpty())
        throw BadArgument(QStringLiteral("loan add 缺少数据库文件 PATH。"));
    const Options o = ParseOptions(args, 1, kLoanOptions);
    // Only add demands the required options. LoanEdit reads the same table without this call,
    // which is what lets it take just the values to change.
    RequireOptions(o, kLoanOptions, QStringLiteral("loan add"));
    loans::LoanInput in;
    Apply(o, in);
    const Opening opening = ParseOpening(o);
    return RunLoanCommand(args[0], opening, [&](IOTableOper& oper, Connection& conn, CommitOutput& out) {
        // The default currency has to be looked up in the ledger, so it can't be settled with the
        // other values above and waits for the connection.
        if (!o.count(QStringLiteral("--currency")))
            in.nCurrID = MainCurrency(conn);
        const loans::WriteResult r = loans::AddLoan(oper, in, false);
        // Must come before the line with the nID, so that a number is put out only for a loan that
        // was written.
        RequireWritten(r, QStringLiteral("借贷记录"));
        out.Line(QString::number(r.nID));
    });
}

// Lays the given options over the stored loan and writes the whole loan back. The options are
// applied twice: first to an empty input, merely to check them, then to the loan as read.
int LoanEdit(const QStringList& args)
{
    // Comes first because args[1] is read right after it.
    RequirePathAndId(args, QStringLiteral("loan edit"), QStringLiteral("借贷的 LOANID"));
    const std::int32_t id = ParseId(args[1], QStringLiteral("借贷 nID "));
    const Options o = ParseOptions(args, 2, kLoanOptions);
    RequireChange(o, QStringLiteral("loan edit"));
    loans::LoanInput probe;
    Apply(o, probe);  // every value checked before the database is opened
    const Opening opening = ParseOpening(o);
    return RunLoanCommand(args[0], opening, [&](IOTableOper& oper, Connection&, CommitOutput&) {
        loans::StoredLoan stored;
        // The loan is read through the same oper that writes it, and an unknown ID is refused
        // before any change.
        if (!loans::ReadLoan(oper, id, stored))
            throw Refusal{QStringLiteral("没有 nID 为 %1 的借贷记录。").arg(id)};
        // Starting from the stored values is what keeps the fields not named on the command line.
        // An empty LoanInput would overwrite them.
        loans::LoanInput in = stored.input;
        // The test that follows compares values, not the options given. Repeating --action lend on
        // a loan that is already lent therefore passes even when it has repayments.
        Apply(o, in);
        // The editor offers no change of action or currency once a loan has repayments.
        if (stored.bHasReturns && (in.nAction != stored.input.nAction || in.nCurrID != stored.input.nCurrID))
            throw Refusal{QStringLiteral("借贷 %1 已有还款记录，不能修改 --action 和 --currency；借贷记录没有修改。")
                              .arg(id)};
        RequireWritten(loans::EditLoan(oper, id, in, false), QStringLiteral("借贷记录"), true);
    });
}

// Takes one or more IDs and goes over them twice, first to look and then to delete, so a wrong
// number at the end of the list is noticed before the first loan is gone.
int LoanDelete(const QStringList& args)
{
    RequirePathAndId(args, QStringLiteral("loan delete"), QStringLiteral("借贷的 LOANID"));
    const std::vector<std::int32_t> ids = ParseIds(args, 1, QStringLiteral("借贷 nID "));
    return RunLoanCommand(args[0], Opening{}, [&](IOTableOper& oper, Connection&, CommitOutput&) {
        // Every loan must exist before any is deleted.
        for (const std::int32_t id : ids) {
            // Read only to learn whether the loan exists; its contents aren't used.
            loans::StoredLoan stored;
            if (!loans::ReadLoan(oper, id, stored))
                throw Refusal{QStringLiteral("没有 nID 为 %1 的借贷记录，没有删除任何借贷。").arg(id)};
        }
        // Reached only when every ID was found. Each result is checked before the next loan is
        // deleted.
        for (const std::int32_t id : ids)
            RequireWritten(loans::DeleteLoan(oper, id));
    });
}

// Hands over the three handlers, which take PATH at index 0 and throw their refusals without a
// Refusable of their own.
int Loan(const QStringList& args)
{
    return RunAddEditDelete(QStringLiteral("loan"), args, LoanAdd, LoanEdit, LoanDelete);
}

// Shared by settle and reopen, which differ only in the call made at the end. Unlike the loan
// handlers it is reached directly from the command, so it wraps itself in Refusable.
int Settlement(const QStringList& args, bool settle)
{
    return Refusable([&] {
        // Exactly one loan is taken, where delete accepts several. args[2] is read only when there
        // are more than two arguments, so the index is valid.
        if (args.size() != 2)
            throw BadArgument(args.size() < 2 ? QStringLiteral("缺少数据库文件 PATH 或借贷的 LOANID。")
                                              : QStringLiteral("只接受一笔借贷：“%1”是多余的参数。").arg(args[2]));
        const std::int32_t id = ParseId(args[1], QStringLiteral("借贷 nID "));
        // Neither command has an --opening option, so an empty Opening is passed on, as in
        // LoanDelete.
        return RunLoanCommand(args[0], Opening{}, [&](IOTableOper& oper, Connection&, CommitOutput&) {
            RequireWritten(settle ? loans::SettleLoan(oper, id) : loans::ReopenLoan(oper, id));
        });
    });
}

int Settle(const QStringList& args)
{
    return Settlement(args, true);
}

int Reopen(const QStringList& args)
{
    return Settlement(args, false);
}
}  // namespace

// One registration covers add, edit and delete, so its help text spells out the two further forms,
// and the option table is shared by all three.
PV_LEDGER_COMMAND(regLoan, "loan",
                  "add PATH %1  添加借贷，输出它的 nID\n"
                  "  pvledger loan edit PATH LOANID [同上的选项]  修改借贷（未给出的保持不变）\n"
                  "  pvledger loan delete PATH LOANID...  删除借贷及其还款",
                  Loan, kLoanOptions, nullptr,
                  "pvledger loan add 家庭.pvd --action lend --person 张三 --amount 500 --date 2026-03-01 --due 2026-06-01 --account 1\n"
                  "pvledger loan edit 家庭.pvd 3 --due 2026-07-01\n"
                  "pvledger loan delete 家庭.pvd 3");
// settle and reopen are commands of their own rather than words after "loan", so PATH is their
// first argument.
PV_LEDGER_COMMAND(regSettle, "settle", "PATH LOANID  结清借贷", Settle, kSettleOptions, nullptr, "pvledger settle 家庭.pvd 3");
PV_LEDGER_COMMAND(regReopen, "reopen", "PATH LOANID  取消结清", Reopen, kReopenOptions, nullptr, "pvledger reopen 家庭.pvd 3");
