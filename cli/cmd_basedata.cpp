// pvledger account / currency / category / subcategory: the user's lists kept from a console,
// through the same base-data core as the host's dialogs.
#include "LedgerCommand.h"
#include "DatabaseName.h"
#include "LedgerWrite.h"

#include "BaseData.h"
#include "Database.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <map>

using namespace basedata;

namespace {
// Group bits: 1 add/edit, 2 list, 4 the rate's recompute, 8 move, 16 the kind of a category.
const CliOption kAccountOptions[] = {
    {"PATH", nullptr, "数据库文件", kCliPositional},
    {"ID", nullptr, "帐户的 nID（edit、disable、enable、delete）", kCliPositional},
    {"--name", "NAME", "帐户名称（add 必需）；前后的空格不算", kCliRequired, 1, "帐户名称"},
    {"--code", "TEXT", "帐号（卡号等），可以为空", 0, 1, "帐号"},
    {"--kind", "N", "类型：1 储蓄卡，2 信用卡，3 现金类，4 网络支付，5 投资，6 其他\n（1 到 100 都可以）；add 不给时为 1", 0, 1,
     "类型"},
    {"--json", nullptr, "list：输出一个 JSON 文档", 0, 2},
};
// Bit 4 is apart from bit 1 so that add, which reads group 1 alone, does not take --recompute,
// edit takes 1 | 4, and main takes 4 alone. --format is not marked required: an add without it
// leaves the choice to the core.
const CliOption kCurrencyOptions[] = {
    {"PATH", nullptr, "数据库文件", kCliPositional},
    {"ID", nullptr, "币种的 nID（edit、main、disable、enable、delete）", kCliPositional},
    {"--name", "NAME", "币种名称（add 必需）", kCliRequired, 1, "币种名称"},
    {"--sign", "SIGN", "金额前后的符号，如 ¥、$（add 必需）", kCliRequired, 1, "符号"},
    {"--format", "1-6", "显示格式：1 ¥-1,234.50  2 ¥ -1,234.50  3 -¥1,234.50\n4 -¥ 1,234.50  5 -1,234.50¥  6 -1,234.50 ¥；add 不给时为 1",
     0, 1, "显示格式"},
    {"--rate", "R", "对本位币的汇率：1 个单位值多少本位币（add 必需）", kCliRequired, 1, "汇率"},
    {"--recompute", nullptr, "edit --rate、main：按新汇率重新换算已有记录的本位币金额\n（不给时已有记录保持原样）", 0, 4},
    {"--json", nullptr, "list：输出一个 JSON 文档", 0, 2},
};
// The kind has its own bit 16 because only add takes it; edit reads group 1 and so cannot turn an
// expense category into an income one. The required mark on --income stands for the pair, which
// RequireGiven does not understand: CategoryCommand checks the pair itself and passes RequireGiven
// group 1 only.
const CliOption kCategoryOptions[] = {
    {"PATH", nullptr, "数据库文件", kCliPositional},
    {"ID", nullptr, "类别的 nID（edit、disable、enable、delete）；merge 为 FROM INTO", kCliPositional},
    {"--income", nullptr, "收入类别（add 时与 --expense 二选一）", kCliRequired, 16},
    {"--expense", nullptr, "支出类别", kCliOr, 16},
    {"--name", "NAME", "类别名称（add、edit 必需）", kCliRequired, 1, "类别名称"},
    {"--json", nullptr, "list：输出一个 JSON 文档", 0, 2},
};
// --category sits in group 8 so that each subcommand can combine it freely: add needs 1 | 8, move
// needs 8 alone, and list reads 2 | 8 as an optional filter. The required mark takes effect only
// where RequireGiven is called with that bit.
const CliOption kSubCategoryOptions[] = {
    {"PATH", nullptr, "数据库文件", kCliPositional},
    {"ID", nullptr, "子类别的 nID（edit、move、disable、enable、delete）；merge 为 FROM INTO", kCliPositional},
    {"--category", "ID", "所属类别的 nID（add 必需；move 必需；list 只列这个类别的）", kCliRequired, 8, "类别编号"},
    {"--name", "NAME", "子类别名称（add 必需）", kCliRequired, 1, "子类别名称"},
    {"--json", nullptr, "list：输出一个 JSON 文档", 0, 2},
};

// One parsed command line. positional[0] is PATH and the ids follow from index 1; options are
// keyed by the name with its dashes, as in "--name". The write bodies capture it by reference, so
// it has to live until Write returns.
struct Args {
    QStringList positional;
    std::map<QString, QString> options;
    // Tells a given option from an absent one, even when its value is empty; flags such as --json
    // are only ever asked for this way.
    bool Has(const char* name) const { return options.count(QLatin1String(name)) > 0; }
    // An absent option and one given as an empty string both come back empty, so a caller to whom
    // the difference matters asks Has first.
    QString Value(const char* name) const
    {
        const auto it = options.find(QLatin1String(name));
        return it == options.end() ? QString() : it->second;
    }
};

// What follows the subcommand: `ids` numbers after PATH exactly, and the options of `groups`.
Args Read(const QString& command, const QStringList& args, CliOptions table, unsigned groups, int ids,
          const char* idsText)
{
    Args a;
    // Reading starts at index 1 because args[0] is still the subcommand word. Should the same
    // option be handed over twice, the later value replaces the earlier one.
    ReadOptions(args, 1, table, groups, CliStyle{},
                [&](const CliOption& o, const QString& value) { a.options[o.Name()] = value; }, &a.positional);
    if (a.positional.isEmpty())
        throw BadArgument(QStringLiteral("%1 缺少数据库文件 PATH。").arg(command));
    // PATH was tested just above, so with ids = 0 this cannot fire and the empty idsText that add
    // and list pass is never printed. For a merge, ids is 2: "merge 家庭.pvd 4" leaves two
    // positionals where three are needed, and is refused as lacking FROM and INTO.
    if (a.positional.size() < 1 + ids)
        throw BadArgument(QStringLiteral("%1 缺少%2。").arg(command, QString::fromUtf8(idsText)));
    // The first argument too many is the one named: with ids = 1 the indexes 0 and 1 are taken, so
    // positional[2] is reported.
    if (a.positional.size() > 1 + ids)
        throw BadArgument(QStringLiteral("“%1”是多余的参数。").arg(a.positional[1 + ids]));
    return a;
}

// Throws for the first missing option in table order, looking only at options that are marked
// required and share a bit with groups. A currency add with neither --sign nor --rate therefore
// hears about --sign. Only presence is tested: an empty value counts as given and goes on to the
// core.
void RequireGiven(const Args& a, CliOptions table, unsigned groups, const QString& command)
{
    for (const CliOption& o : table) {
        if ((o.flags & kCliRequired) && (o.groups & groups) && !(o.flags & kCliPositional) && !a.Has(o.name))
            throw BadArgument(QStringLiteral("%1 需要 %2。").arg(command, o.Name()));
    }
}

// Index 1 is the first id, since 0 is PATH. The index is not checked here: Read must have been
// called with ids of at least i.
std::int32_t Id(const Args& a, int i, const char* what)
{
    return ParseId(a.positional[i], QString::fromUtf8(what));
}

// Numbers such as --kind, --format and --category go through the same parser as an nID, with the
// option's name in the error text. Callers make sure the option is there first, by Has or
// RequireGiven.
int Int(const Args& a, const char* option)
{
    return ParseId(a.Value(option), QStringLiteral("%1 的值").arg(QLatin1String(option)));
}

double Rate(const Args& a)
{
    bool ok = false;
    const double v = a.Value("--rate").trimmed().toDouble(&ok);
    if (!ok)
        throw BadArgument(QStringLiteral("--rate 的值“%1”不是数。").arg(a.Value("--rate")));
    return v;
}

// One write of the core in the command's transaction; its refusal is the command's, one line.
int Write(const QString& path, const QString& command, const std::function<void(Connection&, CommitOutput&)>& body)
{
    // The exception is translated inside the body, so it still leaves the body as an exception and
    // the write does not end normally. Both Refusal types must be written qualified: with "using
    // namespace basedata" in force the bare name would be ambiguous. A DbError is not caught here
    // and passes through.
    return RunLedgerWrite(path, [&](IOTableOper&, Connection& conn, CommitOutput& out) {
        try {
            body(conn, out);
        } catch (const basedata::Refusal& r) {
            QString text = r.text();
            // The hint needs the bare command word: a refused "account delete" then suggests
            // "pvledger account disable". That is why callers pass cmd and not the "account
            // delete" form they give to Read.
            if (r.canDisable())
                text += QStringLiteral("（停用：pvledger %1 disable 文件 nID）").arg(command);
            throw ::Refusal{text};
        }
    });
}

QJsonObject Document(const QString& path, const char* key, const QJsonArray& rows)
{
    // The same envelope for every list: the ledger's display name, and the rows under a key of the
    // list's own. A list without rows still has its key, holding an empty array.
    return QJsonObject{{"database", LedgerDisplayName(path)}, {QLatin1String(key), rows}};
}

QString YesNo(bool enabled)
{
    return enabled ? QStringLiteral("启用") : QStringLiteral("停用");
}

// disable, enable, delete: the same for every list.
int RunState(List list, const QString& command, const QString& sub, const QStringList& args, CliOptions table)
{
    // Group 0 matches no option, so these three take PATH and one nID and nothing else.
    const Args a = Read(command + QLatin1Char(' ') + sub, args, table, 0, 1, "nID");
    const std::int32_t id = Id(a, 1, "nID ");
    return Write(a.positional[0], command, [&](Connection& conn, CommitOutput&) {
        // Only delete and enable are compared; whatever else arrives is carried out as disable.
        // Callers must therefore have passed sub through IsState, and a new word added there needs
        // its own branch here.
        if (sub == QLatin1String("delete"))
            Delete(conn, list, id);
        else
            SetEnabled(conn, list, id, sub == QLatin1String("enable"));
    });
}

bool IsState(const QString& sub)
{
    return sub == QLatin1String("disable") || sub == QLatin1String("enable") || sub == QLatin1String("delete");
}

// An empty sub means that the command was given no subcommand, because value(0) of an empty list
// is an empty string. The list in subs is typed by hand at each call and has to follow the
// branches above it.
int UnknownSub(const QString& command, const QString& sub, const char* subs)
{
    return LedgerUsageError(sub.isEmpty() ? QStringLiteral("%1 缺少子命令（%2）。").arg(command, QString::fromUtf8(subs))
                                          : QStringLiteral("未知的子命令“%1”：应为 %2。").arg(sub, QString::fromUtf8(subs)));
}

// ---------------------------------------------------------------- account

AccountInput AccountFrom(const Args& a)
{
    // Only options that were given touch the input; the other fields stay as AccountInput sets
    // them up. That lets add and edit share this function: edit keeps what was not named, and add
    // falls back to the core's defaults.
    AccountInput in;
    if (a.Has("--name"))
        in.sName = a.Value("--name");
    // Has, not a test for an empty value, decides: --code "" sets an empty number, while leaving
    // --code out does not touch the field.
    if (a.Has("--code"))
        in.sCode = a.Value("--code");
    if (a.Has("--kind"))
        in.nType = Int(a, "--kind");
    return in;
}

// Each branch parses and checks its arguments before it calls Write or RunLedgerRead, so a
// mistyped command is refused before the ledger is opened. The refusals are thrown, and Refusable
// around the whole body turns them into the exit status. The other three commands are built the
// same way.
int AccountCommand(const QStringList& all)
{
    const QString cmd = QStringLiteral("account");
    const QString sub = all.value(0);
    const QStringList args = all;
    return Refusable([&]() -> int {
        if (sub == QLatin1String("add")) {
            const Args a = Read(QStringLiteral("account add"), args, kAccountOptions, 1, 0, "");
            RequireGiven(a, kAccountOptions, 1, QStringLiteral("account add"));
            const AccountInput in = AccountFrom(a);
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput& out) {
                // The new nID goes to the write's CommitOutput and not straight to LedgerOut, so a
                // script does not read an id from an add that was rolled back.
                out.Line(QString::number(AddAccount(conn, in)));
            });
        }
        if (sub == QLatin1String("edit")) {
            const Args a = Read(QStringLiteral("account edit"), args, kAccountOptions, 1, 1, "帐户的 nID");
            const std::int32_t id = Id(a, 1, "帐户 nID ");
            // Read took group 1 only, so whatever is in the map is a change to make, and an empty
            // map means that there is nothing to do.
            if (a.options.empty())
                throw BadArgument(QStringLiteral("account edit 没有给出要修改的内容（--name、--code、--kind）。"));
            const AccountInput in = AccountFrom(a);
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput&) { EditAccount(conn, id, in); });
        }
        if (IsState(sub))
            return RunState(List::Account, cmd, sub, args, kAccountOptions);
        if (sub == QLatin1String("list")) {
            const Args a = Read(QStringLiteral("account list"), args, kAccountOptions, 2, 0, "");
            const bool json = a.Has("--json");
            return RunLedgerRead(a.positional[0], [&](Connection& conn) {
                // Text rows are printed as they come, while JSON rows are gathered and printed
                // once after the loop, since the output has to be a single document. An account
                // list with no rows prints nothing as text, but a whole document with an empty
                // array as JSON.
                QJsonArray rows;
                for (const Account& x : Accounts(conn)) {
                    if (json) {
                        // JSON carries the names as read, where the text form passes them through
                        // VisibleText. The qint64 cast picks one QJsonValue constructor, whatever
                        // integer type the count has.
                        rows.append(QJsonObject{{"nID", x.nID}, {"name", x.sName}, {"code", x.sCode},
                                                {"kind", x.nType}, {"kindName", AccountKindName(x.nType)},
                                                {"enabled", x.bEnable}, {"serial", x.nSerial},
                                                {"movements", qint64(x.movements)}});
                        continue;
                    }
                    // The columns are separated by tabs and stand in the order the command's help
                    // announces; scripts may count on it, so change both together.
                    LedgerOut(QStringList{QString::number(x.nID), VisibleText(x.sName), VisibleText(x.sCode),
                                          AccountKindName(x.nType), YesNo(x.bEnable),
                                          QStringLiteral("%1 笔").arg(x.movements)}
                                  .join(QLatin1Char('\t')));
                }
                if (json)
                    LedgerJsonOut(Document(a.positional[0], "accounts", rows));
                return 0;
            });
        }
        return UnknownSub(cmd, sub, "add、edit、disable、enable、delete、list");
    });
}

// ---------------------------------------------------------------- currency

CurrencyInput CurrencyFrom(const Args& a)
{
    // As in AccountFrom, a field is set only when its option was given. --format and --rate can
    // throw here, which is why this runs before Write.
    CurrencyInput in;
    if (a.Has("--name"))
        in.sName = a.Value("--name");
    if (a.Has("--sign"))
        in.sSign = a.Value("--sign");
    if (a.Has("--format"))
        in.nShowFormat = Int(a, "--format");
    if (a.Has("--rate"))
        in.fRate = Rate(a);
    return in;
}

int CurrencyCommand(const QStringList& args)
{
    const QString cmd = QStringLiteral("currency");
    const QString sub = args.value(0);
    return Refusable([&]() -> int {
        if (sub == QLatin1String("add")) {
            const Args a = Read(QStringLiteral("currency add"), args, kCurrencyOptions, 1, 0, "");
            RequireGiven(a, kCurrencyOptions, 1, QStringLiteral("currency add"));
            const CurrencyInput in = CurrencyFrom(a);
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput& out) {
                out.Line(QString::number(AddCurrency(conn, in)));
            });
        }
        if (sub == QLatin1String("edit")) {
            const Args a = Read(QStringLiteral("currency edit"), args, kCurrencyOptions, 1 | 4, 1, "币种的 nID");
            const std::int32_t id = Id(a, 1, "币种 nID ");
            // --recompute by itself changes nothing, so it does not count: "edit PATH 2
            // --recompute" has one option and is refused here. With --name added there are two,
            // which passes this test and is stopped by the next one, since no new rate was given.
            // "--rate 7.1 --recompute" passes both.
            if (a.options.empty() || (a.options.size() == 1 && a.Has("--recompute")))
                throw BadArgument(QStringLiteral("currency edit 没有给出要修改的内容（--name、--sign、--format、--rate）。"));
            if (a.Has("--recompute") && !a.Has("--rate"))
                throw BadArgument(QStringLiteral("--recompute 只能与 --rate 一起给出。"));
            const CurrencyInput in = CurrencyFrom(a);
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput&) {
                EditCurrency(conn, id, in, a.Has("--recompute"));
            });
        }
        if (sub == QLatin1String("main")) {
            // Only group 4 is read: --recompute is the one option here, and it may be left out, so
            // there is no RequireGiven. Without it the existing records keep their amounts in the
            // base currency.
            const Args a = Read(QStringLiteral("currency main"), args, kCurrencyOptions, 4, 1, "币种的 nID");
            const std::int32_t id = Id(a, 1, "币种 nID ");
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput&) {
                SetMainCurrency(conn, id, a.Has("--recompute"));
            });
        }
        // Currencies share this path although they have no disabled state: disable and enable
        // still go to SetEnabled, and the refusal comes back from the core.
        if (IsState(sub))
            return RunState(List::Currency, cmd, sub, args, kCurrencyOptions);
        if (sub == QLatin1String("list")) {
            const Args a = Read(QStringLiteral("currency list"), args, kCurrencyOptions, 2, 0, "");
            const bool json = a.Has("--json");
            return RunLedgerRead(a.positional[0], [&](Connection& conn) {
                QJsonArray rows;
                for (const Currency& x : Currencies(conn)) {
                    if (json) {
                        rows.append(QJsonObject{{"nID", x.nID}, {"name", x.sName}, {"sign", x.sSign},
                                                {"format", x.nShowFormat}, {"rate", x.fRate}, {"main", x.bMain},
                                                {"serial", x.nSerial}, {"example", FormatExample(x.nShowFormat, x.sSign)},
                                                {"movements", qint64(x.movements)}});
                        continue;
                    }
                    // Eight columns in every row: a currency that is not the main one gets an
                    // empty field instead of none, so the columns after it keep their places.
                    // There is no state column, as currencies cannot be disabled.
                    LedgerOut(QStringList{QString::number(x.nID), VisibleText(x.sName), VisibleText(x.sSign),
                                          QString::number(x.nShowFormat), RateText(x.fRate),
                                          x.bMain ? QStringLiteral("本位币") : QString(),
                                          VisibleText(FormatExample(x.nShowFormat, x.sSign)),
                                          QStringLiteral("%1 笔").arg(x.movements)}
                                  .join(QLatin1Char('\t')));
                }
                if (json)
                    LedgerJsonOut(Document(a.positional[0], "currencies", rows));
                return 0;
            });
        }
        return UnknownSub(cmd, sub, "add、edit、main、disable、enable、delete、list");
    });
}

// ---------------------------------------------------------------- category

int CategoryCommand(const QStringList& args)
{
    const QString cmd = QStringLiteral("category");
    const QString sub = args.value(0);
    return Refusable([&]() -> int {
        if (sub == QLatin1String("add")) {
            const Args a = Read(QStringLiteral("category add"), args, kCategoryOptions, 1 | 16, 0, "");
            // Equality catches both mistakes at once: neither given (false == false) and both
            // given (true == true). Past this line exactly one is there, so --income alone decides
            // the kind.
            if (a.Has("--income") == a.Has("--expense"))
                throw BadArgument(QStringLiteral("category add 需要 --income 或 --expense 之一。"));
            // Group 1 and not 1 | 16: with bit 16 the required mark on --income would refuse "add
            // PATH --expense --name 医疗", which is a complete command.
            RequireGiven(a, kCategoryOptions, 1, QStringLiteral("category add"));
            const bool income = a.Has("--income");
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput& out) {
                out.Line(QString::number(AddCategory(conn, income, a.Value("--name"))));
            });
        }
        if (sub == QLatin1String("edit")) {
            const Args a = Read(QStringLiteral("category edit"), args, kCategoryOptions, 1, 1, "类别的 nID");
            const std::int32_t id = Id(a, 1, "类别 nID ");
            // The name is all that edit can change, so requiring it takes the place of the
            // "nothing to change" test the other edits have.
            RequireGiven(a, kCategoryOptions, 1, QStringLiteral("category edit"));
            return Write(a.positional[0], cmd,
                         [&](Connection& conn, CommitOutput&) { RenameCategory(conn, id, a.Value("--name")); });
        }
        if (sub == QLatin1String("merge")) {
            const Args a = Read(QStringLiteral("category merge"), args, kCategoryOptions, 0, 2, "类别的 FROM 和 INTO");
            // The order matters, because FROM is the one that disappears: "merge PATH 4 3" moves
            // what 4 holds into 3 and deletes 4.
            const std::int32_t from = Id(a, 1, "类别 nID ");
            const std::int32_t into = Id(a, 2, "类别 nID ");
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput&) { MergeCategory(conn, from, into); });
        }
        if (IsState(sub))
            return RunState(List::Category, cmd, sub, args, kCategoryOptions);
        if (sub == QLatin1String("list")) {
            const Args a = Read(QStringLiteral("category list"), args, kCategoryOptions, 2, 0, "");
            const bool json = a.Has("--json");
            return RunLedgerRead(a.positional[0], [&](Connection& conn) {
                QJsonArray rows;
                for (const Category& x : Categories(conn)) {
                    const QString kind = x.income ? QStringLiteral("收入") : QStringLiteral("支出");
                    if (json) {
                        rows.append(QJsonObject{{"nID", x.nID}, {"name", x.sName}, {"income", x.income},
                                                {"enabled", x.enabled}, {"serial", x.nSerial},
                                                {"subcategories", qint64(x.subCategories)},
                                                {"movements", qint64(x.movements)}});
                        continue;
                    }
                    LedgerOut(QStringList{QString::number(x.nID), kind, VisibleText(x.sName), YesNo(x.enabled),
                                          QStringLiteral("%1 个子类别").arg(x.subCategories),
                                          QStringLiteral("%1 笔").arg(x.movements)}
                                  .join(QLatin1Char('\t')));
                }
                if (json)
                    LedgerJsonOut(Document(a.positional[0], "categories", rows));
                return 0;
            });
        }
        return UnknownSub(cmd, sub, "add、edit、merge、disable、enable、delete、list");
    });
}

// ---------------------------------------------------------------- subcategory

int SubCategoryCommand(const QStringList& args)
{
    const QString cmd = QStringLiteral("subcategory");
    const QString sub = args.value(0);
    return Refusable([&]() -> int {
        if (sub == QLatin1String("add")) {
            const Args a = Read(QStringLiteral("subcategory add"), args, kSubCategoryOptions, 1 | 8, 0, "");
            // Both bits are needed, so that the parent is required as well as the name. When both
            // are missing, --category is the one reported, as it comes first in the table.
            RequireGiven(a, kSubCategoryOptions, 1 | 8, QStringLiteral("subcategory add"));
            const std::int32_t parent = Int(a, "--category");
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput& out) {
                out.Line(QString::number(AddSubCategory(conn, parent, a.Value("--name"))));
            });
        }
        if (sub == QLatin1String("edit")) {
            const Args a = Read(QStringLiteral("subcategory edit"), args, kSubCategoryOptions, 1 | 8, 1, "子类别的 nID");
            const std::int32_t id = Id(a, 1, "子类别 nID ");
            if (a.options.empty())
                throw BadArgument(QStringLiteral("subcategory edit 没有给出要修改的内容（--name、--category）。"));
            // The number is parsed before Write, so a bad one is refused without opening the
            // ledger. The optional keeps "not given" apart from any value.
            const std::optional<std::int32_t> parent =
                a.Has("--category") ? std::optional<std::int32_t>(Int(a, "--category")) : std::nullopt;
            return Write(a.positional[0], cmd, [&](Connection& conn, CommitOutput&) {
                // Rename and move share one transaction: if the move is refused, the exception
                // undoes the rename too, and "edit PATH 9 --name 夜宵 --category 3" takes effect
                // whole or not at all.
                if (a.Has("--name"))
                    RenameSubCategory(conn, id, a.Value("--name"));
                if (parent)
                    MoveSubCategory(conn, id, *parent);
            });
        }
        if (sub == QLatin1String("move")) {
            const Args a = Read(QStringLiteral("subcategory move"), args, kSubCategoryOptions, 8, 1, "子类别的 nID");
            const std::int32_t id = Id(a, 1, "子类别 nID ");
            RequireGiven(a, kSubCategoryOptions, 8, QStringLiteral("subcategory move"));
            const std::int32_t parent = Int(a, "--category");
            return Write(a.positional[0], cmd,
                         [&](Connection& conn, CommitOutput&) { MoveSubCategory(conn, id, parent); });
        }
        if (sub == QLatin1String("merge")) {
            const Args a = Read(QStringLiteral("subcategory merge"), args, kSubCategoryOptions, 0, 2, "子类别的 FROM 和 INTO");
            const std::int32_t from = Id(a, 1, "子类别 nID ");
            const std::int32_t into = Id(a, 2, "子类别 nID ");
            return Write(a.positional[0], cmd,
                         [&](Connection& conn, CommitOutput&) { MergeSubCategory(conn, from, into); });
        }
        if (IsState(sub))
            return RunState(List::SubCategory, cmd, sub, args, kSubCategoryOptions);
        if (sub == QLatin1String("list")) {
            const Args a = Read(QStringLiteral("subcategory list"), args, kSubCategoryOptions, 2 | 8, 0, "");
            const bool json = a.Has("--json");
            // 0 means no filter: it skips the existence check below and is handed to SubCategories
            // as it is.
            const std::int32_t parent = a.Has("--category") ? Int(a, "--category") : 0;
            return RunLedgerRead(a.positional[0], [&](Connection& conn) {
                // The categories are read first for two uses: to check the filter, and to give
                // each row its parent's name without a query per row.
                std::map<std::int32_t, Category> cats;
                for (const Category& c : Categories(conn))
                    cats[c.nID] = c;
                // An unknown category ends with an error and status 1; otherwise a mistyped id
                // would look like a category without subcategories.
                if (parent != 0 && !cats.count(parent)) {
                    LedgerError(QStringLiteral("没有 nID 为 %1 的收支类别。").arg(parent));
                    return 1;
                }
                QJsonArray rows;
                for (const SubCategory& x : SubCategories(conn, parent)) {
                    // count comes before the lookup because operator[] would insert an empty
                    // category for a missing key. A row whose parent is not found is still listed,
                    // with an empty name.
                    const QString parentName = cats.count(x.nParentID) ? cats[x.nParentID].sName : QString();
                    if (json) {
                        rows.append(QJsonObject{{"nID", x.nID}, {"name", x.sName}, {"category", x.nParentID},
                                                {"categoryName", parentName}, {"enabled", x.enabled},
                                                {"serial", x.nSerial}, {"movements", qint64(x.movements)}});
                        continue;
                    }
                    LedgerOut(QStringList{QString::number(x.nID), QString::number(x.nParentID), VisibleText(parentName),
                                          VisibleText(x.sName), YesNo(x.enabled), QStringLiteral("%1 笔").arg(x.movements)}
                                  .join(QLatin1Char('\t')));
                }
                if (json)
                    LedgerJsonOut(Document(a.positional[0], "subcategories", rows));
                return 0;
            });
        }
        return UnknownSub(cmd, sub, "add、edit、move、merge、disable、enable、delete、list");
    });
}
}  // namespace

// The placeholders follow the group bits: %1 is filled from bit 1, %2 from 2, %3 from 4, %4 from 8
// and %5 from 16. The first line starts after the command's name, while the later ones spell out
// "pvledger account" themselves.
PV_LEDGER_COMMAND(regAccount, "account",
                  "add PATH %1  添加帐户，输出它的 nID\n"
                  "  pvledger account edit PATH ID [同上的选项]  修改帐户（未给出的保持不变）\n"
                  "  pvledger account disable|enable|delete PATH ID  停用、启用、删除（只能删除没有记录使用的）\n"
                  "  pvledger account list PATH %2  列出帐户：nID、名称、帐号、类型、状态、记录数",
                  AccountCommand, kAccountOptions, "停用的帐户保留它的记录和余额，只是不再供新记录选择。",
                  "pvledger account add 家庭.pvd --name 工资卡 --code 6222000011112222 --kind 1\n"
                  "pvledger account disable 家庭.pvd 2\n"
                  "pvledger account list 家庭.pvd --json");
PV_LEDGER_COMMAND(regCurrency, "currency",
                  "add PATH %1  添加币种，输出它的 nID\n"
                  "  pvledger currency edit PATH ID [同上的选项] %3  修改币种（未给出的保持不变）\n"
                  "  pvledger currency main PATH ID %3  设为本位币：其他币种的汇率都按它重新表示\n"
                  "  pvledger currency disable|enable|delete PATH ID  删除（只能删除没有记录使用的非本位币）\n"
                  "  pvledger currency list PATH %2  列出币种：nID、名称、符号、格式、汇率、本位币、示例、记录数",
                  CurrencyCommand, kCurrencyOptions, "币种没有停用状态：disable、enable 总是被拒绝。",
                  "pvledger currency add 家庭.pvd --name 美元 --sign $ --format 1 --rate 7.25\n"
                  "pvledger currency edit 家庭.pvd 2 --rate 7.1 --recompute\n"
                  "pvledger currency main 家庭.pvd 2");
PV_LEDGER_COMMAND(regCategory, "category",
                  "add PATH %5 %1  添加收支类别，输出它的 nID\n"
                  "  pvledger category edit PATH ID %1  改名\n"
                  "  pvledger category merge PATH FROM INTO  把 FROM 的子类别和记录并入 INTO，删除 FROM\n"
                  "  pvledger category disable|enable|delete PATH ID  停用、启用它的全部子类别；删除空类别\n"
                  "  pvledger category list PATH %2  列出类别",
                  CategoryCommand, kCategoryOptions, nullptr,
                  "pvledger category add 家庭.pvd --expense --name 医疗\n"
                  "pvledger category merge 家庭.pvd 4 3");
// add and move use %4, where --category is required; edit and list write it out in brackets
// because they take it as optional.
PV_LEDGER_COMMAND(regSubCategory, "subcategory",
                  "add PATH %4 %1  添加子类别，输出它的 nID\n"
                  "  pvledger subcategory edit PATH ID [--name NAME] [--category ID]  改名或移到另一个类别\n"
                  "  pvledger subcategory move PATH ID %4  移到另一个同为收入或支出的类别\n"
                  "  pvledger subcategory merge PATH FROM INTO  把 FROM 的记录改记到 INTO，删除 FROM\n"
                  "  pvledger subcategory disable|enable|delete PATH ID\n"
                  "  pvledger subcategory list PATH [--category ID] %2  列出子类别",
                  SubCategoryCommand, kSubCategoryOptions, nullptr,
                  "pvledger subcategory add 家庭.pvd --category 3 --name 夜宵\n"
                  "pvledger subcategory move 家庭.pvd 9 --category 3\n"
                  "pvledger subcategory merge 家庭.pvd 7 6");
