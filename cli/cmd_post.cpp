// pvledger post / edit / delete: one movement through the ledger posting, as the loans module posts.
#include "LedgerCommand.h"
#include "LedgerWrite.h"

#include "Database.h"
#include "IOTableOper.h"
#include "LedgerCore.h"
#include "MoneyText.h"

#include <QRegularExpression>
#include <optional>

namespace {
// ParseOptions turns these options into values, and PostInput then decides which of them a command
// line needs or may not have, since that depends on --kind. A row added here also needs a branch
// in ParseOptions.
const CliOption kPostOptions[] = {
    {"--kind", "KIND", "expense、income、transfer、deposit、withdraw、exchange 或 settle：\n按种类记一笔（金额为正，种类决定正负；成对的记录两条一起记入）"},
    {"--account", "ID", "账户的 nID（必需）；转账时为转出的账户，存取时为现金以外的账户", kCliRequired},
    {"--currency", "ID", "币种的 nID（必需）；兑换时为兑出的币种", kCliRequired},
    {"--amount", "金额", "金额：不给 --kind 时收入为正、支出为负，如 -12.50；给了 --kind 时为正数"},
    {"--date", "YYYY-MM-DD", "日期（必需）", kCliRequired},
    {"--type", "N", "不给 --kind 时的记录类型，默认 1（收支）；2 结算，3/100 存取，4/101 转出/转入，\n5 借贷，102 还款，6/103 兑换出/入"},
    {"--remark", "备注", "备注文字"},
    {"--subsort", "ID", "收支子类别的 nID（--kind expense、income 时必需）"},
    {"--to-account", "ID", "转入的账户（--kind transfer）；兑入的账户（--kind exchange，默认同 --account）"},
    {"--to-currency", "ID", "兑入的币种（--kind exchange）"},
    {"--to-amount", "金额", "兑入的金额（--kind exchange）"},
    {"--balance", "金额", "结算：这一天该账户在该币种下的余额（--kind settle）"},
    {"--opening", "金额@YYYY-MM-DD", "账户在该币种下还没有开户记录时，以这个金额和日期开户（默认 0、记录日期）"},
};
// No single change is required, but Edit refuses a command line that gives none. An --opening
// alone does not count, as it is no part of the change.
const CliOption kEditOptions[] = {
    {"NID", nullptr, "要修改的收支记录的 nID；成对记录（转账、存取、兑换）的任一条，两条一起修改", kCliPositional},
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
// Delete reads its arguments itself without ReadOptions, so this table serves the registration
// only.
const CliOption kDeleteOptions[] = {
    {"NID", nullptr, "要删除的收支记录的 nID；成对记录的任一条，两条一起删除；其后的余额随之改正\n（借贷和还款的收支记录用 pvledger loan delete、repay delete 删除）",
     kCliPositional},
};

// What a post or edit command line gave, already parsed. An empty optional means the option was
// absent, which differs from a given zero: "--amount 0" sets amount to 0.
struct Options {
    std::optional<std::int32_t> account, currency, amount, date, subsort, toAccount, toCurrency, toAmount, balance;
    std::optional<std::int16_t> type;
    std::optional<QString> remark, kind;
    // Stays default-constructed without --opening, and is handed to the OptionAsker either way.
    Opening opening;
};

// post's own wording: an amount may carry an exponent, a date any year.
std::int32_t ParseAmount(const QString& text, const QString& what = QStringLiteral("金额"))
{
    // The pattern accepts "-12.50", ".5", "5." and "1e3", with blanks around them, and refuses "",
    // "1,000" and "0x10". It sets no limit on size, so "1e99" passes here and is left to
    // AmountInRange.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!number.match(text).hasMatch())
        throw BadArgument(QStringLiteral("%1“%2”不是数字。").arg(what, text));
    return AmountInRange(text, what);
}

std::int32_t ParseDate(const QString& text, const QString& what = QStringLiteral("日期"))
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Two checks are needed: the shape refuses short forms such as "2026-3-1", and isValid refuses
    // days that do not exist, such as "2026-02-30".
    if (!shape.match(text).hasMatch() || !d.isValid())
        throw BadArgument(QStringLiteral("%1“%2”无效：应为 YYYY-MM-DD。").arg(what, text));
    return DateToDateInt(d);
}

std::int16_t ParseType(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // The types --type may give. 0 is left out on purpose and gets its own message below, because
    // an opening record comes from --opening.
    static const int known[] = {1, 2, 3, 4, 5, 6, 100, 101, 102, 103};
    if (ok && std::find(std::begin(known), std::end(known), v) != std::end(known))
        return std::int16_t(v);
    // toInt also returns 0 for text such as "abc", so ok must be tested too; otherwise that text
    // would get the message about opening records.
    if (ok && v == 0)
        throw BadArgument(QStringLiteral("--type 0 是开户记录，由 --opening 给出。"));
    throw BadArgument(QStringLiteral("--type 的类型“%1”无效：应为 1、2、3、4、5、6、100、101、102 或 103。").arg(text));
}

Options ParseOptions(const QStringList& args, int from, CliOptions table)
{
    // Shared by Post, which starts at argument 1 after PATH, and Edit, which starts at 2 after
    // PATH and NID. The table passed in decides which options are accepted. The chain below has no
    // final else, so an option in a table without a branch here would be dropped silently.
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
        else if (key == QLatin1String("--kind"))
            o.kind = value;
        else if (key == QLatin1String("--to-account"))
            o.toAccount = ParseId(value, QStringLiteral("--to-account 的帐户编号"));
        else if (key == QLatin1String("--to-currency"))
            o.toCurrency = ParseId(value, QStringLiteral("--to-currency 的币种编号"));
        else if (key == QLatin1String("--to-amount"))
            o.toAmount = ParseAmount(value, QStringLiteral("--to-amount 的金额"));
        else if (key == QLatin1String("--balance"))
            o.balance = ParseAmount(value, QStringLiteral("--balance 的金额"));
        else if (key == QLatin1String("--opening")) {
            // For "100.00@2026-03-01" at is 6, so left(6) is the amount "100.00" and mid(7) the
            // date. With nothing before the sign, ParseAmount gets an empty text and refuses it.
            const int at = value.lastIndexOf(QLatin1Char('@'));
            if (at < 0)
                throw BadArgument(QStringLiteral("--opening 的值“%1”应为 金额@YYYY-MM-DD。").arg(value));
            o.opening = Opening{ParseAmount(value.left(at), QStringLiteral("--opening 的金额")),
                                ParseDate(value.mid(at + 1), QStringLiteral("--opening 的日期"))};
        }
    });
    return o;
}

// The kinds of --kind, and which options each needs besides --account, --currency and --date.
struct KindSpec {
    // The exact text after --kind; PostInput compares it case-sensitively.
    const char* name;
    ledger::MoveKind kind;
    // Each flag says that the kind needs that option and may have it. The exchange flag stands for
    // --to-currency and --to-amount together, and also allows --to-account without requiring it.
    bool amount, subsort, toAccount, exchange, balance;
};
// The flags follow the order amount, subsort, toAccount, exchange, balance. Settle has no amount
// because its figure comes from --balance. MoveKind::Single has no row: it is what PostInput uses
// when --kind is absent.
const KindSpec kKinds[] = {
    {"expense", ledger::MoveKind::Expense, true, true, false, false, false},
    {"income", ledger::MoveKind::Income, true, true, false, false, false},
    {"transfer", ledger::MoveKind::Transfer, true, false, true, false, false},
    {"deposit", ledger::MoveKind::Deposit, true, false, false, false, false},
    {"withdraw", ledger::MoveKind::Withdraw, true, false, false, false, false},
    {"exchange", ledger::MoveKind::Exchange, true, false, false, true, false},
    {"settle", ledger::MoveKind::Settle, false, false, false, false, true},
};

// The movement a post command line asks for; refuses (status 2) an option missing or out of place.
ledger::MovementInput PostInput(const Options& o)
{
    ledger::MovementInput in;
    // The fallbacks for date, account and currency do not get out of this function, since both
    // paths below throw when one of the three is missing. The -1 for the subcategory does: it
    // means none was given.
    in.nDate = o.date.value_or(0);
    in.nAccountID = o.account.value_or(0);
    in.nCurrID = o.currency.value_or(-1);
    in.sRemark = o.remark.value_or(QString());
    in.nSubSortID = o.subsort.value_or(-1);
    if (!o.kind) {
        // These four have a meaning only for a kind, so they are refused by name here rather than
        // ignored.
        const std::pair<const char*, bool> kindOnly[] = {{"--to-account", bool(o.toAccount)},
                                                         {"--to-currency", bool(o.toCurrency)},
                                                         {"--to-amount", bool(o.toAmount)},
                                                         {"--balance", bool(o.balance)}};
        for (const auto& [name, given] : kindOnly)
            if (given)
                throw BadArgument(QStringLiteral("选项 %1 只能和 --kind 一起用。").arg(QLatin1String(name)));
        if (!o.account || !o.currency || !o.amount || !o.date)
            throw BadArgument(QStringLiteral("post 需要 --account、--currency、--amount 和 --date。"));
        // A single record keeps the sign the user typed and the type from --type. "--amount
        // -35.80" without --type thus becomes one negative record of kIncomeExpenseType.
        in.kind = ledger::MoveKind::Single;
        in.nAmount = *o.amount;
        in.nType = o.type.value_or(ledger::kIncomeExpenseType);
        return in;
    }
    // Stays null when no name matches, which is how an unknown kind is noticed after the loop.
    const KindSpec* spec = nullptr;
    for (const KindSpec& k : kKinds)
        if (*o.kind == QLatin1String(k.name))
            spec = &k;
    if (!spec)
        throw BadArgument(QStringLiteral("--kind 的种类“%1”无效：应为 expense、income、transfer、deposit、withdraw、"
                                         "exchange 或 settle。").arg(*o.kind));
    const QString kind = QStringLiteral("--kind ") + QLatin1String(spec->name);
    // --to-account belongs to both transfer and exchange but is needed only for transfer, so this
    // table and the one of needed options differ there. --type belongs to no kind, since the kind
    // itself settles the record types.
    const std::pair<const char*, std::pair<bool, bool>> options[] = {
        // option, {given, belongs to the kind}
        {"--amount", {bool(o.amount), spec->amount}},
        {"--subsort", {bool(o.subsort), spec->subsort}},
        {"--to-account", {bool(o.toAccount), spec->toAccount || spec->exchange}},
        {"--to-currency", {bool(o.toCurrency), spec->exchange}},
        {"--to-amount", {bool(o.toAmount), spec->exchange}},
        {"--balance", {bool(o.balance), spec->balance}},
        {"--type", {bool(o.type), false}},
    };
    // Misplaced options are refused before missing ones are looked for, and the message names the
    // first one found.
    for (const auto& [name, state] : options)
        if (state.first && !state.second)
            throw BadArgument(QStringLiteral("%1 不用选项 %2。").arg(kind, QLatin1String(name)));
    // Missing options are collected so that one message names them all. "--kind transfer --account
    // 1 --currency 1 --date 2026-03-01" is answered with --amount and --to-account together.
    QStringList missing;
    const std::pair<const char*, bool> needed[] = {
        {"--account", !o.account},
        {"--currency", !o.currency},
        {"--amount", spec->amount && !o.amount},
        {"--subsort", spec->subsort && !o.subsort},
        {"--to-account", spec->toAccount && !o.toAccount},
        {"--to-currency", spec->exchange && !o.toCurrency},
        {"--to-amount", spec->exchange && !o.toAmount},
        {"--balance", spec->balance && !o.balance},
        {"--date", !o.date},
    };
    for (const auto& [name, lacking] : needed)
        if (lacking)
            missing << QLatin1String(name);
    if (!missing.isEmpty())
        throw BadArgument(QStringLiteral("%1 还需要 %2。").arg(kind, missing.join(QStringLiteral("、"))));
    in.kind = spec->kind;
    // The checks above guarantee the value used: balance is set for settle, and amount for each of
    // the other kinds. The settle balance travels in nAmount.
    in.nAmount = spec->balance ? *o.balance : o.amount.value_or(0);
    // Stays -1 for an exchange without --to-account, and for kinds that have no second account.
    in.nToAccountID = o.toAccount.value_or(-1);
    in.nToCurrID = o.toCurrency.value_or(-1);
    in.nToAmount = o.toAmount.value_or(0);
    return in;
}

// The core's answer on the command line: a refusal says why (a loan's movement naming the
// command that changes it); a write prints the nID of every leg, first leg first, once committed.
void Answer(const ledger::MoveResult& r, bool deleting, CommitOutput& out)
{
    if (!r.Ok()) {
        QString text = r.message;
        const QString verb = deleting ? QStringLiteral("delete") : QStringLiteral("edit");
        // An id of 0 or more marks the movement as belonging to a loan or a repayment; the message
        // then gains the command to use instead, with that id filled in.
        if (r.nLoanID >= 0)
            text += QStringLiteral("命令行中请用 pvledger loan %1 %2。").arg(verb).arg(r.nLoanID);
        else if (r.nReturnID >= 0)
            text += QStringLiteral("命令行中请用 pvledger repay %1 %2。").arg(verb).arg(r.nReturnID);
        // Thrown before any id is written to out, so a refused movement prints no nID.
        throw Refusal{text};
    }
    // A deletion prints nothing, as the ids it would name no longer exist.
    if (!deleting)
        for (const std::int32_t id : r.nIDs)
            out.Line(QString::number(id));
}

// The opening question answered from --opening for the write's duration.
struct AskerScope {
    // The asker lives inside this object and oper gets its address, so the scope must be a named
    // local that outlasts the ledger call. An unnamed temporary would take the asker away again at
    // once.
    AskerScope(IOTableOper& oper, const Options& o, CommitOutput& out) : m_oper(oper), m_asker(o.opening, &out)
    {
        oper.SetOpeningAsker(&m_asker);
    }
    // Runs also when Answer throws, so oper is not left pointing at a destroyed asker.
    ~AskerScope() { m_oper.SetOpeningAsker(nullptr); }
    IOTableOper& m_oper;
    OptionAsker m_asker;
};

int Post(const QStringList& args)
{
    return Refusable([&] {
        if (args.isEmpty())
            throw BadArgument(QStringLiteral("post 缺少数据库文件 PATH。"));
        const Options o = ParseOptions(args, 1, kPostOptions);
        // The whole command line is parsed and checked before RunLedgerWrite, so a bad one is
        // refused without touching the database.
        const ledger::MovementInput in = PostInput(o);
        return RunLedgerWrite(args[0], [&](IOTableOper& oper, Connection&, CommitOutput& out) {
            // Must come before the AddMovement call, which may ask for the opening while it runs.
            AskerScope asking(oper, o, out);
            Answer(ledger::AddMovement(oper, in), false, out);
        });
    });
}

int Edit(const QStringList& args)
{
    return Refusable([&] {
        // Guards the use of args[0] and args[1] below; the message depends on whether PATH is
        // missing as well.
        if (args.size() < 2)
            throw BadArgument(args.isEmpty() ? QStringLiteral("edit 缺少数据库文件 PATH 和记录的 NID。")
                                             : QStringLiteral("edit 缺少要修改的记录的 NID。"));
        const std::int32_t id = ParseId(args[1], QStringLiteral("记录的 NID "));
        const Options o = ParseOptions(args, 2, kEditOptions);
        // Reached only for a type that ParseType knows: "--type 2" is refused here, while "--type
        // 9" already got ParseType's own message.
        if (o.type)
            throw BadArgument(QStringLiteral("修改记录不能改变它的类型（--type）。"));
        // The optionals are copied as they are, so a field the user left out stays empty in the
        // change.
        ledger::LegChange change;
        change.account = o.account;
        change.currency = o.currency;
        change.amount = o.amount;
        change.date = o.date;
        change.subsort = o.subsort;
        change.remark = o.remark;
        if (change.Empty())
            throw BadArgument(QStringLiteral("edit 没有要修改的内容。"));
        return RunLedgerWrite(args[0], [&](IOTableOper& oper, Connection& conn, CommitOutput& out) {
            // The stored movement is read inside the write, and the change is laid over it to give
            // the complete input that EditMovement takes.
            const std::optional<ledger::StoredMovement> stored = ledger::ReadMovement(conn, id);
            if (!stored)
                throw Refusal{QStringLiteral("没有 nID 为 %1 的收支记录。").arg(id)};
            // Set by ApplyLegChange when it returns nothing, and then used as the text of the
            // refusal.
            QString why;
            const std::optional<ledger::MovementInput> in = ledger::ApplyLegChange(*stored, change, &why);
            if (!in)
                throw Refusal{why};
            // Needed here as in Post, because moving a record to another account or currency can
            // raise the opening question.
            AskerScope asking(oper, o, out);
            Answer(ledger::EditMovement(oper, id, *in), false, out);
        });
    });
}

int Delete(const QStringList& args)
{
    return Refusable([&] {
        // Exactly PATH and NID are accepted. Any third argument is named as superfluous, even one
        // that looks like an option.
        if (args.size() != 2)
            throw BadArgument(args.size() < 2 ? QStringLiteral("delete 缺少数据库文件 PATH 或记录的 NID。")
                                              : QStringLiteral("delete 只删除一条记录：“%1”是多余的参数。").arg(args[2]));
        const std::int32_t id = ParseId(args[1], QStringLiteral("记录的 NID "));
        return RunLedgerWrite(args[0], [&](IOTableOper& oper, Connection&, CommitOutput& out) {
            // The true makes Answer print no ids and name the delete commands in a refusal. No
            // opening asker is set for a deletion.
            Answer(ledger::DeleteMovement(oper, id), true, out);
        });
    });
}
}  // namespace

// The first two examples record the same expense in the two ways of giving a sign: -35.80 without
// --kind, and 35.80 with --kind expense.
PV_LEDGER_COMMAND(regPost, "post", "PATH %1  记入一笔收支（成对的两条），每行输出一条记录的 nID", Post, kPostOptions, nullptr,
                  "pvledger post 家庭.pvd --account 1 --currency 1 --amount -35.80 --date 2026-03-01 --remark 午饭\n"
                  "pvledger post 家庭.pvd --kind expense --account 1 --currency 1 --amount 35.80 --subsort 6 --date 2026-03-01\n"
                  "pvledger post 家庭.pvd --kind deposit --account 1 --currency 1 --amount 500 --date 2026-03-02");
PV_LEDGER_COMMAND(regEdit, "edit", "PATH NID %1  修改一笔收支（成对的两条一起），每行输出修改后的一条记录的 nID", Edit, kEditOptions,
                  "至少给出一项；记录类型不能修改；借贷和还款的收支记录用 pvledger loan edit、repay edit 修改",
                  "pvledger edit 家庭.pvd 12 --amount -40 --remark 晚饭");
PV_LEDGER_COMMAND(regDelete, "delete", "PATH NID          删除一笔收支（成对的两条一起）", Delete, kDeleteOptions, nullptr,
                  "pvledger delete 家庭.pvd 12");
