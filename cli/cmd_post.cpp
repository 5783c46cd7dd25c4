// pvledger post / edit / delete: one movement through the ledger posting, as the loans module posts.
#include "LedgerCommand.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "IOTableOper.h"
#include "LoanWrites.h"
#include "MoneyText.h"

#include <QRegularExpression>
#include <optional>

namespace {
const CliOption kPostOptions[] = {
    {"--account", "ID", "账户的 nID（必需）", kCliRequired},
    {"--currency", "ID", "币种的 nID（必需）", kCliRequired},
    {"--amount", "金额", "金额，收入为正、支出为负，如 -12.50（必需）", kCliRequired},
    {"--date", "YYYY-MM-DD", "日期（必需）", kCliRequired},
    {"--type", "N", "记录类型，默认 1（收支）；2 结算，3/100 存取，4/101 转出/转入，\n5 借贷，102 还款，6/103 兑换出/入"},
    {"--remark", "备注", "备注文字"},
    {"--subsort", "ID", "收支子类别的 nID"},
    {"--opening", "金额@YYYY-MM-DD", "账户在该币种下还没有开户记录时，以这个金额和日期开户（默认 0、记录日期）"},
};
const CliOption kEditOptions[] = {
    {"NID", nullptr, "要修改的收支记录的 nID", kCliPositional},
    {"--account", "ID", "改到另一个账户"},
    {"--currency", "ID", "改到另一个币种"},
    {"--amount", "金额", "新的金额"},
    {"--date", "YYYY-MM-DD", "新的日期"},
    {"--remark", "备注", "新的备注"},
    {"--subsort", "ID", "新的收支子类别"},
    {"--opening", "金额@YYYY-MM-DD", "改到的账户和币种还没有开户记录时用它开户"},
    // Read so that the refusal says a record keeps its type.
    {"--type", "N", nullptr, kCliHidden},
};
const CliOption kDeleteOptions[] = {
    {"NID", nullptr, "要删除的收支记录的 nID；其后的余额随之改正\n（借贷和还款的收支记录用 pvledger loan delete、repay delete 删除）",
     kCliPositional},
};

struct Options {
    std::optional<std::int32_t> account, currency, amount, date, subsort;
    std::optional<std::int16_t> type;
    std::optional<QString> remark;
    Opening opening;
};

// post's own wording: an amount may carry an exponent, a date any year.
std::int32_t ParseAmount(const QString& text, const QString& what = QStringLiteral("金额"))
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!number.match(text).hasMatch())
        throw BadArgument(QStringLiteral("%1“%2”不是数字。").arg(what, text));
    return AmountInRange(text, what);
}

std::int32_t ParseDate(const QString& text, const QString& what = QStringLiteral("日期"))
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!shape.match(text).hasMatch() || !d.isValid())
        throw BadArgument(QStringLiteral("%1“%2”无效：应为 YYYY-MM-DD。").arg(what, text));
    return DateToDateInt(d);
}

std::int16_t ParseType(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    static const int known[] = {1, 2, 3, 4, 5, 6, 100, 101, 102, 103};
    if (ok && std::find(std::begin(known), std::end(known), v) != std::end(known))
        return std::int16_t(v);
    if (ok && v == 0)
        throw BadArgument(QStringLiteral("--type 0 是开户记录，由 --opening 给出。"));
    throw BadArgument(QStringLiteral("--type 的类型“%1”无效：应为 1、2、3、4、5、6、100、101、102 或 103。").arg(text));
}

Options ParseOptions(const QStringList& args, int from, CliOptions table)
{
    Options o;
    ReadOptions(args, from, table, 1, CliStyle{}, [&](const CliOption& option, const QString& value) {
        const QString key = option.Name();
        if (key == QLatin1String("--account"))
            o.account = ParseId(value, QStringLiteral("--account 的帐户编号"));
        else if (key == QLatin1String("--currency"))
            o.currency = ParseId(value, QStringLiteral("--currency 的币种编号"));
        else if (key == QLatin1String("--amount"))
            o.amount = ParseAmount(value, QStringLiteral("--amount 的金额"));
        else if (key == QLatin1String("--date"))
            o.date = ParseDate(value, QStringLiteral("--date 的日期"));
        else if (key == QLatin1String("--type"))
            o.type = ParseType(value);
        else if (key == QLatin1String("--remark"))
            o.remark = value;
        else if (key == QLatin1String("--subsort"))
            o.subsort = ParseId(value, QStringLiteral("--subsort 的类别编号"));
        else if (key == QLatin1String("--opening")) {
            const int at = value.lastIndexOf(QLatin1Char('@'));
            if (at < 0)
                throw BadArgument(QStringLiteral("--opening 的值“%1”应为 金额@YYYY-MM-DD。").arg(value));
            o.opening = Opening{ParseAmount(value.left(at), QStringLiteral("--opening 的金额")),
                                ParseDate(value.mid(at + 1), QStringLiteral("--opening 的日期"))};
        }
    });
    return o;
}

template <class... Ids>
std::int64_t CountOf(Connection& conn, const char* sql, Ids... ids)
{
    Statement st(conn, sql);
    st.Bind(std::int64_t(ids)...);
    return st.Step() ? st.GetInt64(0) : 0;
}

void RequireKnown(Connection& conn, std::int32_t account, std::int32_t currency, std::int32_t subsort)
{
    if (account != 0 && CountOf(conn, "SELECT count(*) FROM Account WHERE nID=?1", account) == 0)
        throw Refusal{QStringLiteral("没有 nID 为 %1 的帐户。").arg(account)};
    if (CountOf(conn, "SELECT count(*) FROM [Currency] WHERE nID=?1", currency) == 0)
        throw Refusal{QStringLiteral("没有 nID 为 %1 的币种。").arg(currency)};
    if (subsort != -1 && CountOf(conn, "SELECT count(*) FROM InExpSubSort WHERE nID=?1", subsort) == 0)
        throw Refusal{QStringLiteral("没有 nID 为 %1 的收支类别。").arg(subsort)};
}

// The id of the first row of sql (one parameter), -1 when there is none.
std::int64_t FirstId(Connection& conn, const char* sql, std::int32_t id)
{
    Statement st(conn, sql);
    st.Bind(id);
    return st.Step() ? st.GetInt64(0) : -1;
}

// A loan's or a repayment's movement changes only with its loan or repayment: their own commands
// keep the Loanbook and LNReturn rows, the settled mark and the loan's currency right. A movement
// of those types that nothing points at any more may only be deleted.
void RefuseLoanMovement(Connection& conn, std::int32_t id, std::int16_t type, bool deleting)
{
    const QString verb = deleting ? QStringLiteral("删除") : QStringLiteral("修改");
    const QString sub = deleting ? QStringLiteral("delete") : QStringLiteral("edit");
    const std::int64_t loan = FirstId(conn, "SELECT nID FROM Loanbook WHERE nInOutID=?1", id);
    if (loan >= 0)
        throw Refusal{QStringLiteral("nID %1 是借贷 %2 的收支记录，只能随借贷一起%3：请用 pvledger loan %4。")
                          .arg(id)
                          .arg(loan)
                          .arg(verb, sub)};
    const std::int64_t repay = FirstId(conn, "SELECT nID FROM LNReturn WHERE nInOutID=?1", id);
    if (repay >= 0)
        throw Refusal{QStringLiteral("nID %1 是还款 %2 的收支记录，只能随还款一起%3：请用 pvledger repay %4。")
                          .arg(id)
                          .arg(repay)
                          .arg(verb, sub)};
    if (!deleting && (type == loans::kLoanMoveType || type == loans::kRepayMoveType))
        throw Refusal{QStringLiteral("nID %1 是%2类型的收支记录，却没有%2指向它：不能修改，只能删除"
                                     "（借贷用 pvledger loan edit，还款用 pvledger repay edit 修改）。")
                          .arg(id)
                          .arg(type == loans::kLoanMoveType ? QStringLiteral("借贷") : QStringLiteral("还款"))};
}

struct Movement {
    std::int32_t account, currency, amount, date, subsort;
    std::int16_t type;
    QString remark;
};

Movement ReadMovement(IOTableOper& oper, std::int32_t id)
{
    Recordset& rs = *oper.m_pRecordset;
    rs.Open(QString::asprintf("SELECT * FROM InOut WHERE nID=%d", id), oper.m_pConnection.get());
    if (rs.IsEOF()) {
        rs.Close();
        throw Refusal{QStringLiteral("没有 nID 为 %1 的收支记录。").arg(id)};
    }
    Movement m{rs.GetLong("nAccountID"), rs.GetLong("nCurrID"), rs.GetLong("nInOut"), rs.GetLong("nDate"),
               rs.GetLong("nSubSortID"), rs.GetShort("nType"), rs.GetText("sRemark", true)};
    rs.Close();
    return m;
}

// The chain must already open on or before the date; a missing opening row is added first,
// from --opening when given.
void RequireOpening(IOTableOper& oper, const Options& o, std::int32_t account, std::int32_t currency,
                    std::int32_t date, CommitOutput& out)
{
    OptionAsker asker(o.opening, &out);
    oper.SetOpeningAsker(&asker);
    const std::int32_t opening = oper.TestAndAddStartMoney(account, currency, date, false);
    oper.SetOpeningAsker(nullptr);
    if (opening < 0)
        throw Refusal{QStringLiteral("帐户 %1 在币种 %2 下没有开户记录，记录未保存。").arg(account).arg(currency)};
    if (opening > date)
        throw Refusal{QStringLiteral("记录日期 %1 早于开户日期 %2，记录未保存。")
                          .arg(FormatDateInt(date), FormatDateInt(opening))};
}

int Post(const QStringList& args)
{
    return Refusable([&] {
        if (args.isEmpty())
            throw BadArgument(QStringLiteral("post 缺少数据库文件 PATH。"));
        const Options o = ParseOptions(args, 1, kPostOptions);
        if (!o.account || !o.currency || !o.amount || !o.date)
            throw BadArgument(QStringLiteral("post 需要 --account、--currency、--amount 和 --date。"));
        return RunLedgerWrite(args[0], [&](IOTableOper& oper, Connection& conn, CommitOutput& out) {
            const std::int32_t subsort = o.subsort.value_or(-1);
            RequireKnown(conn, *o.account, *o.currency, subsort);
            RequireOpening(oper, o, *o.account, *o.currency, *o.date, out);
            const std::int32_t id = oper.AddInOut(*o.account, *o.currency, *o.amount, *o.date, subsort,
                                                  o.remark.value_or(QString()), o.type.value_or(std::int16_t(1)));
            out.Line(QString::number(id));
        });
    });
}

int Edit(const QStringList& args)
{
    return Refusable([&] {
        if (args.size() < 2)
            throw BadArgument(args.isEmpty() ? QStringLiteral("edit 缺少数据库文件 PATH 和记录的 NID。")
                                             : QStringLiteral("edit 缺少要修改的记录的 NID。"));
        const std::int32_t id = ParseId(args[1], QStringLiteral("记录的 NID "));
        const Options o = ParseOptions(args, 2, kEditOptions);
        if (o.type)
            throw BadArgument(QStringLiteral("修改记录不能改变它的类型（--type）。"));
        if (!o.account && !o.currency && !o.amount && !o.date && !o.remark && !o.subsort)
            throw BadArgument(QStringLiteral("edit 没有要修改的内容。"));
        return RunLedgerWrite(args[0], [&](IOTableOper& oper, Connection& conn, CommitOutput& out) {
            const Movement old = ReadMovement(oper, id);
            RefuseLoanMovement(conn, id, old.type, false);
            Movement m = old;
            m.account = o.account.value_or(old.account);
            m.currency = o.currency.value_or(old.currency);
            m.amount = o.amount.value_or(old.amount);
            m.date = o.date.value_or(old.date);
            m.subsort = o.subsort.value_or(old.subsort);
            m.remark = o.remark.value_or(old.remark);
            RequireKnown(conn, m.account, m.currency, m.subsort);
            const bool moves = m.date != old.date || m.account != old.account || m.currency != old.currency;
            if (old.type == kOpeningType && moves)
                throw Refusal{QStringLiteral("开户记录必须留在它的记录链的最前面：只能修改它的金额、备注和类别。")};
            RequireOpening(oper, o, m.account, m.currency, m.date, out);
            const bool otherChain = m.account != old.account || m.currency != old.currency;
            if (otherChain && m.date == old.date
                && CountOf(conn, "SELECT count(*) FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND "
                                 "(nDate, nSerial) < (SELECT nDate, nSerial FROM InOut WHERE nID=?3)",
                           m.account, m.currency, id) == 0)
                throw Refusal{QStringLiteral("帐户 %1 在币种 %2 下没有排在这条记录之前的记录（开户日期须早于 %3），"
                                             "记录未保存。")
                                  .arg(m.account)
                                  .arg(m.currency)
                                  .arg(FormatDateInt(m.date))};
            const std::int32_t newID = oper.EditInOut(id, m.account, m.currency, m.amount, m.date, m.subsort, m.remark);
            out.Line(QString::number(newID));
        });
    });
}

int Delete(const QStringList& args)
{
    return Refusable([&] {
        if (args.size() != 2)
            throw BadArgument(args.size() < 2 ? QStringLiteral("delete 缺少数据库文件 PATH 或记录的 NID。")
                                              : QStringLiteral("delete 只删除一条记录：“%1”是多余的参数。").arg(args[2]));
        const std::int32_t id = ParseId(args[1], QStringLiteral("记录的 NID "));
        return RunLedgerWrite(args[0], [&](IOTableOper& oper, Connection& conn, CommitOutput& out) {
            const Movement m = ReadMovement(oper, id);
            RefuseLoanMovement(conn, id, m.type, true);
            if (m.type == kOpeningType
                && CountOf(conn, "SELECT count(*) FROM InOut WHERE nAccountID=?1 AND nCurrID=?2", m.account,
                           m.currency) > 1)
                throw Refusal{QStringLiteral("nID %1 是开户记录，它的记录链中还有其他记录，不能删除。").arg(id)};
            oper.DeleteInOut(id);
        });
    });
}
}  // namespace

PV_LEDGER_COMMAND(regPost, "post", "PATH %1  记入一条收支记录，输出它的 nID", Post, kPostOptions, nullptr,
                  "pvledger post 家庭.pvd --account 1 --currency 1 --amount -35.80 --date 2026-03-01 --remark 午饭");
PV_LEDGER_COMMAND(regEdit, "edit", "PATH NID %1  修改一条收支记录，输出修改后的 nID", Edit, kEditOptions,
                  "至少给出一项；记录类型不能修改；借贷和还款的收支记录用 pvledger loan edit、repay edit 修改",
                  "pvledger edit 家庭.pvd 12 --amount -40 --remark 晚饭");
PV_LEDGER_COMMAND(regDelete, "delete", "PATH NID          删除一条收支记录", Delete, kDeleteOptions, nullptr,
                  "pvledger delete 家庭.pvd 12");
