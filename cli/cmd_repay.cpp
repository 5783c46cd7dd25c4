// pvledger repay add / edit / delete and repayments: a loan's repayments from a console.
#include "LedgerCommand.h"
#include "LoanCommand.h"

#include "Database.h"
#include "IOTableOper.h"
#include "Schema.h"

using namespace loancli;

namespace {
const QStringList kRepayOptions = {"--amount", "--date", "--account", "--remark", "--opening"};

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

int RepayAdd(const QStringList& args)
{
    if (args.size() < 2)
        throw BadArgument(QStringLiteral("用法：pvledger repay add PATH LOANID --amount 金额 --date YYYY-MM-DD "
                                         "--account ID [--remark 备注] [--opening 金额@YYYY-MM-DD]"));
    loans::RepayInput in;
    in.nLoanID = ParseId(args[1], QStringLiteral("借贷 nID "));
    const Options o = ParseOptions(args, 2, kRepayOptions);
    for (const char* required : {"--amount", "--date", "--account"})
        if (!o.count(QString::fromLatin1(required)))
            throw BadArgument(QStringLiteral("repay add 需要 %1。").arg(QLatin1String(required)));
    Apply(o, in);
    return RunLoanCommand(args[0], ParseOpening(o), [&](IOTableOper& oper, Connection&, QStringList& out) {
        const loans::WriteResult r = loans::AddRepayment(oper, in, false);
        RequireWritten(r, QStringLiteral("还款记录"));
        out << QString::number(r.nID);
    });
}

int RepayEdit(const QStringList& args)
{
    if (args.size() < 2)
        throw BadArgument(QStringLiteral("用法：pvledger repay edit PATH REPAYID [--amount 金额] [--date YYYY-MM-DD] "
                                         "[--account ID] [--remark 备注] [--opening 金额@YYYY-MM-DD]"));
    const std::int32_t id = ParseId(args[1], QStringLiteral("还款 nID "));
    const Options o = ParseOptions(args, 2, kRepayOptions);
    if (o.empty() || (o.size() == 1 && o.count(QStringLiteral("--opening"))))
        throw BadArgument(QStringLiteral("repay edit 没有要修改的内容。"));
    loans::RepayInput probe;
    Apply(o, probe);
    return RunLoanCommand(args[0], ParseOpening(o), [&](IOTableOper& oper, Connection&, QStringList&) {
        loans::StoredRepayment stored;
        if (!loans::ReadRepayment(oper, id, stored))
            throw Refusal{QStringLiteral("没有 nID 为 %1 的还款记录。").arg(id)};
        loans::RepayInput in = stored.input;
        Apply(o, in);
        RequireWritten(loans::EditRepayment(oper, id, in, false), QStringLiteral("还款记录"), true);
    });
}

int RepayDelete(const QStringList& args)
{
    if (args.size() < 2)
        throw BadArgument(QStringLiteral("用法：pvledger repay delete PATH REPAYID..."));
    const std::vector<std::int32_t> ids = ParseIds(args, 1, QStringLiteral("还款 nID "));
    return RunLoanCommand(args[0], Opening{}, [&](IOTableOper& oper, Connection&, QStringList&) {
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

int Repay(const QStringList& args)
{
    return Refusable([&] {
        const QString sub = args.value(0);
        const QStringList rest = args.mid(1);
        if (sub == QLatin1String("add"))
            return RepayAdd(rest);
        if (sub == QLatin1String("edit"))
            return RepayEdit(rest);
        if (sub == QLatin1String("delete"))
            return RepayDelete(rest);
        throw BadArgument(QStringLiteral("用法：pvledger repay add|edit|delete PATH ..."));
    });
}

// The repayment grid's rows: cells 1 to 4, tab-separated.
int Repayments(const QStringList& args)
{
    return Refusable([&] {
        if (args.size() != 2)
            throw BadArgument(QStringLiteral("用法：pvledger repayments PATH LOANID"));
        const std::int32_t id = ParseId(args[1], QStringLiteral("借贷 nID "));
        try {
            ConnectionPtr conn = std::make_shared<Connection>(args[0], Connection::OpenMode::ReadOnly);
            VerifySchema(*conn);
            RecordsetPtr rs = std::make_shared<Recordset>();
            IOTableOper oper(conn, rs);
            loans::StoredLoan stored;
            if (!loans::ReadLoan(oper, id, stored))
                throw Refusal{QStringLiteral("没有 nID 为 %1 的借贷记录。").arg(id)};
            for (const loans::RepaymentRow& row : loans::ReadRepaymentRows(oper, id))
                LedgerOut(QStringList{row.cells[1], row.cells[2], row.cells[3], row.cells[4]}.join(QLatin1Char('\t')));
        } catch (const DbError& e) {
            LedgerDbError(e);
            return 1;
        }
        return 0;
    });
}
}  // namespace

PV_LEDGER_COMMAND(regRepay, "repay",
                  "add PATH LOANID --amount 金额 --date YYYY-MM-DD --account ID [--remark 备注] "
                  "[--opening 金额@YYYY-MM-DD]  添加还款，输出它的 nID\n"
                  "  pvledger repay edit PATH REPAYID [同上的选项]  修改还款\n"
                  "  pvledger repay delete PATH REPAYID...  删除还款",
                  Repay);
PV_LEDGER_COMMAND(regRepayments, "repayments", "PATH LOANID  一笔借贷的还款列表", Repayments);
