/*
 * Reads, edits, orders, merges and deletes the ledger's accounts, currencies, categories and
 * sub-categories in SQLite. Each writing entry point opens a Transaction, checks its rows and
 * input, writes, and commits last; a Refusal carrying a message for the user leaves before Commit.
 * For a sub-category the sign of nSerial says whether it is listed and the magnitude gives its
 * place, so code that renumbers or re-parents one has to carry the sign along. InOut records refer
 * to accounts, currencies and sub-categories by id, and Delete counts them before it removes a
 * row.
 */
#include "BaseData.h"

#include "Database.h"
#include "MoneyText.h"

#include <algorithm>
#include <cmath>

namespace basedata {

namespace {

// The lists' tables and how a row of each is named in messages.
const char* TableOf(List list)
{
    // These names are spliced into SQL text, since a table name cannot be a bound parameter. They
    // must stay fixed strings and never come from input.
    switch (list) {
    case List::Account: return "Account";
    case List::Currency: return "[Currency]";
    case List::Category: return "InExpSort";
    case List::SubCategory: return "InExpSubSort";
    }
    return "";
}

// Covers the C0 range, DEL with the C1 range (0x7F to 0x9F), and Unicode format characters such as
// the zero-width space U+200B, which would make two names look alike yet compare as different.
bool HasControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.category() == QChar::Other_Format;
    });
}

// A text as it is kept: trimmed, no control characters, not longer than max (refused, never cut).
QString CheckedText(const QString& raw, const QString& what, int max, bool mayBeEmpty)
{
    // Trimming comes first, so a line break at either end is dropped silently while one in the
    // middle is refused, and a text of blanks only counts as empty.
    const QString text = raw.trimmed();
    if (text.isEmpty() && !mayBeEmpty)
        throw Refusal(QStringLiteral("%1不能为空。").arg(what));
    if (HasControl(text))
        throw Refusal(QStringLiteral("%1中不能有换行、制表符等控制字符。").arg(what));
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // takes two of the allowed length.
    if (text.size() > max)
        throw Refusal(QStringLiteral("%1“%2…”太长：最多 %3 个字，现在有 %4 个。")
                          .arg(what, text.left(12))
                          .arg(max)
                          .arg(text.size()));
    return text;
}

// The first column of the statement's first row, 0 for none or NULL; sql takes ?1 = a, or nothing.
std::int64_t Scalar(Connection& conn, const char* sql, std::optional<std::int32_t> a = std::nullopt)
{
    Statement st(conn, sql);
    // Bind only when an argument was given: a statement without ?1 has no parameter to take it.
    if (a)
        st.BindAt(1, *a);
    // An aggregate such as max() over no rows still returns one row, holding NULL, so the NULL
    // test is needed as well as the test on Step.
    return st.Step() && !st.IsNull(0) ? st.GetInt64(0) : 0;
}

[[noreturn]] void NotFound(List list, std::int32_t id)
{
    throw Refusal(QStringLiteral("没有 nID 为 %1 的%2。").arg(id).arg(ListNoun(list)));
}

// Also serves as the existence check: callers that ignore the result rely on it to refuse an
// unknown id before they write.
QString NameOf(Connection& conn, List list, std::int32_t id)
{
    Statement st(conn, QStringLiteral("SELECT sName FROM %1 WHERE nID=?1").arg(QLatin1String(TableOf(list))));
    st.Bind(id);
    if (!st.Step())
        NotFound(list, id);
    return st.GetText(0, true);
}

std::int64_t AccountUses(Connection& conn, std::int32_t id)
{
    return Scalar(conn, "SELECT count(*) FROM InOut WHERE nAccountID=?1", id);
}
std::int64_t CurrencyUses(Connection& conn, std::int32_t id)
{
    return Scalar(conn, "SELECT count(*) FROM InOut WHERE nCurrID=?1", id);
}
std::int64_t SubUses(Connection& conn, std::int32_t id)
{
    return Scalar(conn, "SELECT count(*) FROM InOut WHERE nSubSortID=?1", id);
}
// InOut is matched through nSubSortID, so a category's uses are the sum over the sub-categories
// under it.
std::int64_t CategoryUses(Connection& conn, std::int32_t id)
{
    return Scalar(conn,
                  "SELECT count(*) FROM InOut WHERE nSubSortID IN (SELECT nID FROM InExpSubSort WHERE nParentID=?1)",
                  id);
}

// Income (true) or expense; a missing category is refused.
bool IsIncome(Connection& conn, std::int32_t category)
{
    Statement st(conn, "SELECT nType FROM InExpSort WHERE nID=?1");
    st.Bind(category);
    if (!st.Step())
        NotFound(List::Category, category);
    // Only 0 means income; any other nType counts as expense, and the SQL in this code that tests
    // nType=0 follows the same rule.
    return st.GetLong(0) == 0;
}

// Refuses an unknown sub-category, so a returned parent id always comes from an existing row.
std::int32_t ParentOf(Connection& conn, std::int32_t sub)
{
    Statement st(conn, "SELECT nParentID FROM InExpSubSort WHERE nID=?1");
    st.Bind(sub);
    if (!st.Step())
        NotFound(List::SubCategory, sub);
    return st.GetLong(0);
}

// Names are compared exactly, as typed.
void RefuseDuplicate(Connection& conn, List list, const QString& name, std::int32_t self, std::int32_t scope = 0)
{
    // self is the row being renamed, left out so that keeping its own name is no clash; adds pass
    // 0. scope is 0 for income or 1 for expense with a category, the parent id with a
    // sub-category, and is unused for the other two lists.
    QString sql;
    switch (list) {
    case List::Account: sql = QStringLiteral("SELECT count(*) FROM Account WHERE sName=?1 AND nID<>?2"); break;
    case List::Currency: sql = QStringLiteral("SELECT count(*) FROM [Currency] WHERE sName=?1 AND nID<>?2"); break;
    case List::Category:
        // Compares two truth values, so all nonzero types fall together: a row with nType 2
        // matches scope 1 because both sides are false. The same name may therefore exist once as
        // income and once as expense.
        sql = QStringLiteral("SELECT count(*) FROM InExpSort WHERE sName=?1 AND nID<>?2 AND (nType=0)=(?3=0)");
        break;
    case List::SubCategory:
        sql = QStringLiteral("SELECT count(*) FROM InExpSubSort WHERE sName=?1 AND nID<>?2 AND nParentID=?3");
        break;
    }
    Statement st(conn, sql);
    st.Bind(name, self);
    // Only these two queries contain ?3; SQLite reports a range error when a parameter that is not
    // in the statement is bound.
    if (list == List::Category || list == List::SubCategory)
        st.BindAt(3, scope);
    if (st.Step() && st.GetInt64(0) > 0) {
        if (list == List::SubCategory)
            throw Refusal(QStringLiteral("类别“%1”下已有名为“%2”的子类别。").arg(NameOf(conn, List::Category, scope), name));
        if (list == List::Category)
            throw Refusal(QStringLiteral("已有名为“%1”的%2类别。").arg(name, scope == 0 ? QStringLiteral("收入")
                                                                                    : QStringLiteral("支出")));
        throw Refusal(QStringLiteral("已有名为“%1”的%2。").arg(name, ListNoun(list)));
    }
}

QString CheckedName(const QString& raw, List list)
{
    return CheckedText(raw, ListNoun(list) + QStringLiteral("名称"), kMaxNameLength, false);
}

// The rows of one list in display order: ids and serials. A sub-category's list puts the listed
// (nSerial > 0) before the unlisted; their serials keep that sign when renumbered.
struct Place {
    std::int32_t id;
    bool listed;
};
// Takes the id of one row and returns that row with its siblings: for a category those of the same
// kind, for a sub-category those under the same parent. Accounts and currencies form one list
// each, so id is not used for them.
std::vector<Place> Places(Connection& conn, List list, std::int32_t id)
{
    QString sql;
    std::int32_t scope = 0;
    switch (list) {
    case List::Account: sql = QStringLiteral("SELECT nID, 1 FROM Account ORDER BY nSerial, nID"); break;
    case List::Currency: sql = QStringLiteral("SELECT nID, 1 FROM [Currency] ORDER BY nSerial, nID"); break;
    case List::Category:
        scope = IsIncome(conn, id) ? 0 : 1;
        sql = QStringLiteral("SELECT nID, 1 FROM InExpSort WHERE (nType=0)=(?1=0) ORDER BY nSerial, nID");
        break;
    case List::SubCategory:
        scope = ParentOf(conn, id);
        // Unlisted rows have serials of 0 or below, so the first key sorts them last and abs()
        // then orders them by magnitude. Serials 2, -3, 1, -4 come out as 1, 2, -3, -4. nID
        // settles ties.
        sql = QStringLiteral("SELECT nID, nSerial>0 FROM InExpSubSort WHERE nParentID=?1 "
                             "ORDER BY nSerial<=0, abs(nSerial), nID");
        break;
    }
    Statement st(conn, sql);
    if (list == List::Category || list == List::SubCategory)
        st.BindAt(1, scope);
    std::vector<Place> out;
    while (st.Step())
        out.push_back({st.GetLong(0), st.GetLong(1) != 0});
    return out;
}

// Rewrites serials to run from 1 without gaps in the given order. Two listed rows followed by two
// unlisted ones become 1, 2, -3, -4: the count runs on across both groups and only the sign
// differs.
void Renumber(Connection& conn, List list, const std::vector<Place>& places)
{
    // The last condition skips rows that already hold the right serial, so swapping two neighbours
    // in a gapless list writes just two rows.
    Statement st(conn, QStringLiteral("UPDATE %1 SET nSerial=?1 WHERE nID=?2 AND nSerial<>?1")
                           .arg(QLatin1String(TableOf(list))));
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::int32_t serial = std::int32_t(i + 1);
        st.Bind(places[i].listed ? serial : -serial, places[i].id).Run();
    }
}

// One past the highest serial in use. In an empty table max() is NULL, which Scalar turns into 0,
// so the first row gets 1.
std::int32_t NextSerial(Connection& conn, List list, std::int32_t scope = 0)
{
    switch (list) {
    case List::Account: return std::int32_t(Scalar(conn, "SELECT max(nSerial) FROM Account") + 1);
    case List::Currency: return std::int32_t(Scalar(conn, "SELECT max(nSerial) FROM [Currency]") + 1);
    // Taken over income and expense together, so a kind can have gaps: with income up to 3 and
    // expense up to 5, a new income category gets 6. Order within the kind is still right, and
    // Renumber closes the gaps.
    case List::Category: return std::int32_t(Scalar(conn, "SELECT max(nSerial) FROM InExpSort") + 1);
    case List::SubCategory:
        // abs() counts the unlisted rows too. With serials 1, 2 and -3 the result is 4; a plain
        // max() would give 3, the magnitude already taken by the unlisted row.
        return std::int32_t(std::max<std::int64_t>(
                                0, Scalar(conn, "SELECT max(abs(nSerial)) FROM InExpSubSort WHERE nParentID=?1", scope))
                            + 1);
    }
    return 1;
}

// what is the verb placed in the message. Both ids go through IsIncome, so an unknown category is
// refused here as well.
void RequireSameKind(Connection& conn, std::int32_t a, std::int32_t b, const QString& what)
{
    if (IsIncome(conn, a) != IsIncome(conn, b))
        throw Refusal(QStringLiteral("收入类别和支出类别不能互相%1。").arg(what));
}

// Has to be read right after the INSERT, because another insert on the same connection replaces
// the value.
std::int32_t LastId(Connection& conn)
{
    return std::int32_t(conn.LastInsertRowId());
}
}  // namespace

// ---------------------------------------------------------------- texts

QString ListNoun(List list)
{
    switch (list) {
    case List::Account: return QStringLiteral("帐户");
    case List::Currency: return QStringLiteral("币种");
    case List::Category: return QStringLiteral("收支类别");
    case List::SubCategory: return QStringLiteral("子类别");
    }
    return QString();
}

// Built once on first use and shared; callers get a reference that stays good for the life of the
// program.
const std::vector<AccountKind>& AccountKinds()
{
    static const std::vector<AccountKind> kinds = {
        {1, u"储蓄卡"}, {2, u"信用卡"}, {3, u"现金类"}, {4, u"网络支付"}, {5, u"投资"}, {6, u"其他"},
    };
    return kinds;
}

// A number outside the table still gets a text: 9 gives “类型 9”. This also covers the 0 that
// Accounts reports for a NULL type.
QString AccountKindName(int nType)
{
    for (const AccountKind& k : AccountKinds()) {
        if (k.nType == nType)
            return QString::fromUtf16(k.name);
    }
    return QStringLiteral("类型 %1").arg(nType);
}

// The sample is negative, above a thousand and has a fraction, so one text can show how a format
// treats the sign, the digits and the decimals.
QString FormatExample(int nShowFormat, const QString& sign)
{
    return FormatMoneyText(std::int16_t(nShowFormat), sign, -1234.5);
}

std::optional<double> ParseRate(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0.0 || v > kMaxRate)
        return std::nullopt;
    return v;
}

// Six decimals at most, with trailing zeros removed: 6.5 goes from 6.500000 to 6.5, and 1 goes
// from 1.000000 through “1.” to 1.
QString RateText(double rate)
{
    QString s = QString::number(rate, 'f', 6);
    // Cannot eat into the whole part, because six decimals always put a point in the text and the
    // loop stops there: 100 stays 100.
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// ---------------------------------------------------------------- lists

std::vector<Account> Accounts(Connection& conn)
{
    // The subquery counts each account's records in the same pass, so no further query per row is
    // needed. nID breaks ties between equal serials and keeps the order stable.
    Statement st(conn, "SELECT nID, sName, sCode, nType, bEnable, nSerial, "
                       "(SELECT count(*) FROM InOut WHERE nAccountID=Account.nID) FROM Account ORDER BY nSerial, nID");
    std::vector<Account> out;
    while (st.Step()) {
        Account a;
        a.nID = st.GetLong(0);
        a.sName = st.GetText(1, true);
        a.sCode = st.GetText(2, true);
        // NULL columns are read as 0, and a NULL bEnable as disabled, so an incomplete row is
        // still listed.
        a.nType = st.IsNull(3) ? 0 : st.GetLong(3);
        a.bEnable = !st.IsNull(4) && st.GetLong(4) != 0;
        a.nSerial = st.IsNull(5) ? 0 : st.GetLong(5);
        a.movements = st.GetInt64(6);
        out.push_back(a);
    }
    return out;
}

std::vector<Currency> Currencies(Connection& conn)
{
    Statement st(conn, "SELECT nID, sName, sSign, nShowFormat, fRate, bMain, nSerial, "
                       "(SELECT count(*) FROM InOut WHERE nCurrID=[Currency].nID) FROM [Currency] "
                       "ORDER BY nSerial, nID");
    std::vector<Currency> out;
    while (st.Step()) {
        Currency c;
        c.nID = st.GetLong(0);
        c.sName = st.GetText(1, true);
        c.sSign = st.GetText(2, true);
        c.nShowFormat = st.IsNull(3) ? 0 : st.GetLong(3);
        // A NULL rate becomes 0.0, a value that CheckedRate never lets in, so callers can tell it
        // from a real one.
        c.fRate = st.IsNull(4) ? 0.0 : st.GetDouble(4);
        c.bMain = !st.IsNull(5) && st.GetLong(5) != 0;
        c.nSerial = st.IsNull(6) ? 0 : st.GetLong(6);
        c.movements = st.GetInt64(7);
        out.push_back(c);
    }
    return out;
}

std::vector<Category> Categories(Connection& conn)
{
    // Income comes first, then expense. Beside the record count, two subqueries fetch how many
    // sub-categories there are and how many of them are listed, which together decide enabled
    // below.
    Statement st(conn, "SELECT nID, sName, nType, nSerial, "
                       "(SELECT count(*) FROM InOut WHERE nSubSortID IN "
                       "  (SELECT nID FROM InExpSubSort WHERE nParentID=InExpSort.nID)), "
                       "(SELECT count(*) FROM InExpSubSort WHERE nParentID=InExpSort.nID), "
                       "(SELECT count(*) FROM InExpSubSort WHERE nParentID=InExpSort.nID AND nSerial>0) "
                       "FROM InExpSort ORDER BY nType<>0, nSerial, nID");
    std::vector<Category> out;
    while (st.Step()) {
        Category c;
        c.nID = st.GetLong(0);
        c.sName = st.GetText(1, true);
        c.income = !st.IsNull(2) && st.GetLong(2) == 0;
        c.nSerial = st.IsNull(3) ? 0 : st.GetLong(3);
        c.movements = st.GetInt64(4);
        c.subCategories = st.GetInt64(5);
        // A category's state is derived from its sub-categories: one listed is enough, and a
        // category without any counts as enabled. With three sub-categories and none listed it is
        // disabled.
        c.enabled = c.subCategories == 0 || st.GetInt64(6) > 0;
        out.push_back(c);
    }
    return out;
}

// A parent id of 0 returns the sub-categories of every category, grouped by parent. Within a
// parent the listed come first, then the unlisted, the same order that Places uses.
std::vector<SubCategory> SubCategories(Connection& conn, std::int32_t nParentID)
{
    Statement st(conn, "SELECT nID, nParentID, sName, nSerial, "
                       "(SELECT count(*) FROM InOut WHERE nSubSortID=InExpSubSort.nID) FROM InExpSubSort "
                       "WHERE ?1=0 OR nParentID=?1 ORDER BY nParentID, nSerial<=0, abs(nSerial), nID");
    st.Bind(nParentID);
    std::vector<SubCategory> out;
    while (st.Step()) {
        SubCategory s;
        s.nID = st.GetLong(0);
        s.nParentID = st.GetLong(1);
        s.sName = st.GetText(2, true);
        s.nSerial = st.IsNull(3) ? 0 : st.GetLong(3);
        // Zero, negative and NULL serials all mean unlisted.
        s.enabled = s.nSerial > 0;
        s.movements = st.GetInt64(4);
        out.push_back(s);
    }
    return out;
}

// ---------------------------------------------------------------- accounts

namespace {
// Returns the value it was given, so the check can stand inside an expression that binds it.
int CheckedKind(int nType)
{
    if (nType < kAccountKindMin || nType > kAccountKindMax)
        throw Refusal(QStringLiteral("帐户类型 %1 无效：应为 %2 到 %3。").arg(nType).arg(kAccountKindMin).arg(kAccountKindMax));
    return nType;
}
}  // namespace

// A missing name is treated as empty and so refused; a missing code is stored empty and a missing
// type becomes 1. The account starts enabled and last in the list.
std::int32_t AddAccount(Connection& conn, const AccountInput& in)
{
    Transaction tx(conn);
    const QString name = CheckedName(in.sName.value_or(QString()), List::Account);
    const QString code = CheckedText(in.sCode.value_or(QString()), QStringLiteral("帐号"), kMaxCodeLength, true);
    const int kind = CheckedKind(in.nType.value_or(1));
    RefuseDuplicate(conn, List::Account, name, 0);
    Statement(conn, "INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES (?1, ?2, ?3, 1, ?4)")
        .Bind(name, code, std::int32_t(kind), NextSerial(conn, List::Account))
        .Run();
    const std::int32_t id = LastId(conn);
    tx.Commit();
    return id;
}

// Fields left unset in the input keep their stored value. The given ones are checked and written
// one after another, and Commit is reached only when all of them have passed.
void EditAccount(Connection& conn, std::int32_t nID, const AccountInput& in)
{
    Transaction tx(conn);
    // Called for its refusal: an UPDATE with an unknown id would change no row and report no
    // error.
    NameOf(conn, List::Account, nID);
    if (in.sName) {
        const QString name = CheckedName(*in.sName, List::Account);
        RefuseDuplicate(conn, List::Account, name, nID);
        Statement(conn, "UPDATE Account SET sName=?1 WHERE nID=?2").Bind(name, nID).Run();
    }
    if (in.sCode) {
        const QString code = CheckedText(*in.sCode, QStringLiteral("帐号"), kMaxCodeLength, true);
        Statement(conn, "UPDATE Account SET sCode=?1 WHERE nID=?2").Bind(code, nID).Run();
    }
    if (in.nType)
        Statement(conn, "UPDATE Account SET nType=?1 WHERE nID=?2").Bind(std::int32_t(CheckedKind(*in.nType)), nID).Run();
    tx.Commit();
}

// ---------------------------------------------------------------- currencies

namespace {
int CheckedFormat(int f)
{
    if (f < kFormatMin || f > kFormatMax)
        throw Refusal(QStringLiteral("显示格式 %1 无效：应为 %2 到 %3。").arg(f).arg(kFormatMin).arg(kFormatMax));
    return f;
}

// Applies the same limits as ParseRate, for rates that reach the database calls as numbers and not
// as text.
double CheckedRate(double r)
{
    if (!std::isfinite(r) || r <= 0.0 || r > kMaxRate)
        throw Refusal(QStringLiteral("汇率无效：应为大于 0、不超过 %1 的数。").arg(RateText(kMaxRate)));
    return r;
}

// Passing 0 recomputes the records of all currencies. The rate is read from the table, so callers
// must store the new rate first. With nInOut 12345 and a rate of 6.5 the result is 123.45 × 6.5 =
// 802.425; the 100.0 keeps SQLite from dividing integers, which would give 123. Records whose
// currency row is gone are skipped, since the subquery would set them to NULL.
void RecomputeConversions(Connection& conn, std::int32_t nCurrID)
{
    // The ledger's own conversion: hundredths / 100 × the currency's rate.
    Statement(conn, "UPDATE InOut SET fConversionInOut = nInOut / 100.0 * "
                    "(SELECT fRate FROM [Currency] WHERE nID=InOut.nCurrID) "
                    "WHERE (?1=0 OR nCurrID=?1) AND nCurrID IN (SELECT nID FROM [Currency])")
        .Bind(nCurrID)
        .Run();
}
}  // namespace

// The rate has no default and must be valid even when the currency turns out to be the first main
// one and the value is then replaced by 1.
std::int32_t AddCurrency(Connection& conn, const CurrencyInput& in)
{
    Transaction tx(conn);
    const QString name = CheckedName(in.sName.value_or(QString()), List::Currency);
    const QString sign = CheckedText(in.sSign.value_or(QString()), QStringLiteral("币种符号"), kMaxSignLength, true);
    const int format = CheckedFormat(in.nShowFormat.value_or(1));
    if (!in.fRate)
        throw Refusal(QStringLiteral("新币种需要它对本位币的汇率。"));
    double rate = CheckedRate(*in.fRate);
    RefuseDuplicate(conn, List::Currency, name, 0);
    // With no main currency in the table the new one takes that role, so the first currency added
    // becomes the main one.
    const bool none = Scalar(conn, "SELECT count(*) FROM [Currency] WHERE bMain") == 0;
    if (none)
        rate = 1.0;  // the main currency is its own measure
    Statement(conn, "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(name, sign, std::int32_t(format), std::int32_t(none ? 1 : 0), NextSerial(conn, List::Currency), rate)
        .Run();
    const std::int32_t id = LastId(conn);
    tx.Commit();
    return id;
}

// Works like EditAccount, with two more rules: the main currency's rate stays 1, and recompute is
// accepted only together with a rate.
void EditCurrency(Connection& conn, std::int32_t nID, const CurrencyInput& in, bool recompute)
{
    Transaction tx(conn);
    NameOf(conn, List::Currency, nID);
    const bool isMain = Scalar(conn, "SELECT bMain FROM [Currency] WHERE nID=?1", nID) != 0;
    if (in.sName) {
        const QString name = CheckedName(*in.sName, List::Currency);
        RefuseDuplicate(conn, List::Currency, name, nID);
        Statement(conn, "UPDATE [Currency] SET sName=?1 WHERE nID=?2").Bind(name, nID).Run();
    }
    if (in.sSign) {
        const QString sign = CheckedText(*in.sSign, QStringLiteral("币种符号"), kMaxSignLength, true);
        Statement(conn, "UPDATE [Currency] SET sSign=?1 WHERE nID=?2").Bind(sign, nID).Run();
    }
    if (in.nShowFormat)
        Statement(conn, "UPDATE [Currency] SET nShowFormat=?1 WHERE nID=?2")
            .Bind(std::int32_t(CheckedFormat(*in.nShowFormat)), nID)
            .Run();
    if (in.fRate) {
        const double rate = CheckedRate(*in.fRate);
        // Setting exactly 1 on the main currency is let through, so a form can send back the
        // unchanged rate.
        if (isMain && rate != 1.0)
            throw Refusal(QStringLiteral("本位币的汇率总是 1：要换算到另一个币种，请把那个币种设为本位币。"));
        Statement(conn, "UPDATE [Currency] SET fRate=?1 WHERE nID=?2").Bind(rate, nID).Run();
    }
    // Runs after the rate has been written, because RecomputeConversions reads it back from the
    // table.
    if (recompute) {
        if (!in.fRate)
            throw Refusal(QStringLiteral("只有修改汇率时才能重新换算已有记录。"));
        RecomputeConversions(conn, nID);
    }
    tx.Commit();
}

// Makes nID the measure for all other rates. With rates A 1, B 7 and C 8, choosing B gives A 1/7,
// B 1 and C 8/7. Without recompute, the conversions stored in InOut stay as they were.
void SetMainCurrency(Connection& conn, std::int32_t nID, bool recompute)
{
    Transaction tx(conn);
    const QString name = NameOf(conn, List::Currency, nID);
    const bool isMain = Scalar(conn, "SELECT bMain FROM [Currency] WHERE nID=?1", nID) != 0;
    const bool others = Scalar(conn, "SELECT count(*) FROM [Currency] WHERE bMain AND nID<>?1", nID) > 0;
    // A currency that is already main is still processed when another row is also marked main,
    // which then loses its mark, or when the caller wants the records recomputed.
    if (isMain && !others && !recompute)
        throw Refusal(QStringLiteral("币种“%1”已经是本位币。").arg(name));
    Statement rateOf(conn, "SELECT fRate FROM [Currency] WHERE nID=?1");
    rateOf.Bind(nID);
    // The result needs no test, as NameOf above has already found the row.
    rateOf.Step();
    // Read before the UPDATE, which changes this very rate. A NULL becomes 0.0 and is refused
    // next, so the division below never meets a zero or NULL base.
    const double base = rateOf.IsNull(0) ? 0.0 : rateOf.GetDouble(0);
    if (!std::isfinite(base) || base <= 0.0)
        throw Refusal(QStringLiteral("币种“%1”的汇率无效，无法以它为本位币重新表示其他汇率：请先修改它的汇率。").arg(name));
    // One unit of each currency was worth fRate of the old main one, that is fRate / base of the new.
    Statement(conn, "UPDATE [Currency] SET fRate = CASE WHEN nID=?1 THEN 1.0 ELSE fRate / ?2 END, "
                    "bMain = (nID=?1)")
        .Bind(nID, base)
        .Run();
    // Every rate has changed, so 0 is passed to cover the records of all currencies.
    if (recompute)
        RecomputeConversions(conn, 0);
    tx.Commit();
}

// ---------------------------------------------------------------- categories

std::int32_t AddCategory(Connection& conn, bool income, const QString& rawName)
{
    Transaction tx(conn);
    const QString name = CheckedName(rawName, List::Category);
    // The last argument is the scope, here the same 0 or 1 that is stored as nType: the name has
    // to be unique within its kind only.
    RefuseDuplicate(conn, List::Category, name, 0, income ? 0 : 1);
    Statement(conn, "INSERT INTO InExpSort (sName, nType, nSerial) VALUES (?1, ?2, ?3)")
        .Bind(name, std::int32_t(income ? 0 : 1), NextSerial(conn, List::Category))
        .Run();
    const std::int32_t id = LastId(conn);
    tx.Commit();
    return id;
}

void RenameCategory(Connection& conn, std::int32_t nID, const QString& rawName)
{
    Transaction tx(conn);
    // Read first because the duplicate check needs the kind; it also refuses an unknown category.
    const bool income = IsIncome(conn, nID);
    const QString name = CheckedName(rawName, List::Category);
    RefuseDuplicate(conn, List::Category, name, nID, income ? 0 : 1);
    Statement(conn, "UPDATE InExpSort SET sName=?1 WHERE nID=?2").Bind(name, nID).Run();
    tx.Commit();
}

std::int32_t AddSubCategory(Connection& conn, std::int32_t nParentID, const QString& rawName)
{
    Transaction tx(conn);
    // Called only to refuse an unknown parent; either kind is accepted.
    IsIncome(conn, nParentID);
    const QString name = CheckedName(rawName, List::SubCategory);
    RefuseDuplicate(conn, List::SubCategory, name, 0, nParentID);
    // NextSerial is positive, so a new sub-category starts as listed, with a serial beyond those
    // of its siblings.
    Statement(conn, "INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (?1, ?2, ?3)")
        .Bind(nParentID, name, NextSerial(conn, List::SubCategory, nParentID))
        .Run();
    const std::int32_t id = LastId(conn);
    tx.Commit();
    return id;
}

void RenameSubCategory(Connection& conn, std::int32_t nID, const QString& rawName)
{
    Transaction tx(conn);
    // Names need to be unique under one parent only, so the parent is looked up as the scope of
    // the check.
    const std::int32_t parent = ParentOf(conn, nID);
    const QString name = CheckedName(rawName, List::SubCategory);
    RefuseDuplicate(conn, List::SubCategory, name, nID, parent);
    Statement(conn, "UPDATE InExpSubSort SET sName=?1 WHERE nID=?2").Bind(name, nID).Run();
    tx.Commit();
}

// Puts a sub-category last under another category of the same kind. Its records need no change,
// since they refer to the sub-category's id. A name already present there is refused, unlike in
// MergeCategory, which joins the two.
void MoveSubCategory(Connection& conn, std::int32_t nID, std::int32_t nNewParentID)
{
    Transaction tx(conn);
    const std::int32_t parent = ParentOf(conn, nID);
    IsIncome(conn, nNewParentID);
    if (parent == nNewParentID)
        throw Refusal(QStringLiteral("子类别“%1”已经在类别“%2”下。")
                          .arg(NameOf(conn, List::SubCategory, nID), NameOf(conn, List::Category, parent)));
    RequireSameKind(conn, parent, nNewParentID, QStringLiteral("移动子类别"));
    RefuseDuplicate(conn, List::SubCategory, NameOf(conn, List::SubCategory, nID), nID, nNewParentID);
    // Taken while the row is still under its old parent, so it does not count itself. If the new
    // parent holds 1, 2 and -3, a listed row arrives as 4 and an unlisted one as -4.
    const std::int32_t serial = NextSerial(conn, List::SubCategory, nNewParentID);
    Statement(conn, "UPDATE InExpSubSort SET nParentID=?1, nSerial=CASE WHEN nSerial>0 THEN ?2 ELSE -?2 END "
                    "WHERE nID=?3")
        .Bind(nNewParentID, serial, nID)
        .Run();
    tx.Commit();
}

void MergeSubCategory(Connection& conn, std::int32_t nFrom, std::int32_t nInto)
{
    Transaction tx(conn);
    // Both lookups come before the comparison of the ids, so an unknown id is reported as missing
    // even when it is given twice.
    const std::int32_t from = ParentOf(conn, nFrom);
    const std::int32_t into = ParentOf(conn, nInto);
    if (nFrom == nInto)
        throw Refusal(QStringLiteral("不能把子类别合并到它自己。"));
    RequireSameKind(conn, from, into, QStringLiteral("合并"));
    // Records are moved before the row is deleted, so none is left pointing to a sub-category that
    // no longer exists. nInto keeps its name, place and listed state.
    Statement(conn, "UPDATE InOut SET nSubSortID=?1 WHERE nSubSortID=?2").Bind(nInto, nFrom).Run();
    Statement(conn, "DELETE FROM InExpSubSort WHERE nID=?1").Bind(nFrom).Run();
    tx.Commit();
}

// Empties nFrom into nInto and then deletes it. Say nInto has Food (1) and Rent (2), and nFrom has
// Food and an unlisted Fuel: the records of the second Food go to the first, and Fuel moves over
// with serial -3.
void MergeCategory(Connection& conn, std::int32_t nFrom, std::int32_t nInto)
{
    Transaction tx(conn);
    IsIncome(conn, nFrom);
    IsIncome(conn, nInto);
    if (nFrom == nInto)
        throw Refusal(QStringLiteral("不能把类别合并到它自己。"));
    RequireSameKind(conn, nFrom, nInto, QStringLiteral("合并"));
    // The list is a finished vector, so moving and deleting rows inside the loop does not disturb
    // the walk.
    for (const SubCategory& s : SubCategories(conn, nFrom)) {
        Statement same(conn, "SELECT nID FROM InExpSubSort WHERE nParentID=?1 AND sName=?2");
        same.Bind(nInto, s.sName);
        // A sub-category of the same name exists in the target: only the records are carried over,
        // and the target's row keeps its own listed state.
        if (same.Step()) {
            const std::int32_t target = same.GetLong(0);
            Statement(conn, "UPDATE InOut SET nSubSortID=?1 WHERE nSubSortID=?2").Bind(target, s.nID).Run();
            Statement(conn, "DELETE FROM InExpSubSort WHERE nID=?1").Bind(s.nID).Run();
            continue;
        }
        // Asked again for each row, so that rows moved earlier in the loop are counted and the
        // moved ones follow one another in their old order.
        const std::int32_t serial = NextSerial(conn, List::SubCategory, nInto);
        Statement(conn, "UPDATE InExpSubSort SET nParentID=?1, nSerial=?2 WHERE nID=?3")
            .Bind(nInto, s.enabled ? serial : -serial, s.nID)
            .Run();
    }
    // Comes last, when each sub-category has been either moved or deleted and nothing refers to
    // nFrom as its parent.
    Statement(conn, "DELETE FROM InExpSort WHERE nID=?1").Bind(nFrom).Run();
    tx.Commit();
}

// ---------------------------------------------------------------- any list

void SetEnabled(Connection& conn, List list, std::int32_t nID, bool enable)
{
    Transaction tx(conn);
    // Refuses an unknown id for every list, and supplies the name for the message about an empty
    // category.
    const QString name = NameOf(conn, list, nID);
    switch (list) {
    case List::Account:
        Statement(conn, "UPDATE Account SET bEnable=?1 WHERE nID=?2").Bind(std::int32_t(enable ? 1 : 0), nID).Run();
        break;
    case List::Currency:
        throw Refusal(QStringLiteral("币种不能停用：不再使用的币种，在没有记录使用它时可以删除。"));
    case List::SubCategory: {
        const std::int32_t parent = ParentOf(conn, nID);
        const std::int64_t serial = Scalar(conn, "SELECT nSerial FROM InExpSubSort WHERE nID=?1", nID);
        // Nothing to do when the state is already right; going on would send a listed row to the
        // end. With serials 1, 2, 3, disabling the second stores -2, and enabling it again stores
        // 4, not 2.
        if ((serial > 0) == enable)
            break;
        // A listed one goes last among the listed; an unlisted one keeps its place, negated.
        const std::int64_t next = enable ? NextSerial(conn, List::SubCategory, parent) : -std::max<std::int64_t>(1, serial);
        Statement(conn, "UPDATE InExpSubSort SET nSerial=?1 WHERE nID=?2").Bind(next, nID).Run();
        break;
    }
    case List::Category: {
        const std::vector<SubCategory> subs = SubCategories(conn, nID);
        // A category's state comes from its sub-categories alone, so without any there is nothing
        // to switch.
        if (subs.empty())
            throw Refusal(QStringLiteral("类别“%1”下没有子类别：没有可以%2的。")
                              .arg(name, enable ? QStringLiteral("启用") : QStringLiteral("停用")));
        for (const SubCategory& s : subs) {
            // Only those in the other state are touched, each through a call that opens its own
            // Transaction inside this one. Enabling 1, -2, -3 gives 1, 4, 5: the walk goes by
            // magnitude, so the unlisted ones keep their order among themselves.
            if (s.enabled != enable)
                SetEnabled(conn, List::SubCategory, s.nID, enable);
        }
        break;
    }
    }
    tx.Commit();
}

// Swaps a row with its neighbour and returns false when there is none to swap with. Only the sign
// of step matters: any negative value moves up by one place, anything else, 0 included, moves down
// by one.
bool Move(Connection& conn, List list, std::int32_t nID, int step)
{
    Transaction tx(conn);
    NameOf(conn, list, nID);
    std::vector<Place> places = Places(conn, list, nID);
    const auto at = std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.id == nID; });
    const std::ptrdiff_t i = at - places.begin();
    // A signed type, because moving the first row up gives -1, which the check below has to see as
    // out of range before it is used as an index.
    const std::ptrdiff_t j = i + (step < 0 ? -1 : 1);
    // A sub-category moves among the listed or among the unlisted, not across.
    if (j < 0 || j >= std::ptrdiff_t(places.size()) || places[std::size_t(j)].listed != at->listed)
        return false;
    std::swap(places[std::size_t(i)], places[std::size_t(j)]);
    // The whole list is renumbered instead of exchanging two serials, since equal serials would
    // leave the order unchanged after an exchange.
    Renumber(conn, list, places);
    tx.Commit();
    return true;
}

// Removes a row only when no InOut record uses it. The two extra arguments of Refusal carry the
// number of uses and whether the message suggests disabling instead.
void Delete(Connection& conn, List list, std::int32_t nID)
{
    Transaction tx(conn);
    const QString name = NameOf(conn, list, nID);
    switch (list) {
    case List::Account: {
        const std::int64_t uses = AccountUses(conn, nID);
        if (uses > 0) {
            // Decides the end of the message: disabling is suggested only for an account that is
            // still enabled.
            const bool enabled = Scalar(conn, "SELECT bEnable FROM Account WHERE nID=?1", nID) != 0;
            throw Refusal(QStringLiteral("帐户“%1”有 %2 笔收支记录使用，不能删除。%3")
                              .arg(name)
                              .arg(uses)
                              .arg(enabled ? QStringLiteral("可以改为停用：停用的帐户保留它的记录和余额，只是不再供新记录选择。")
                                           : QStringLiteral("它已经停用。")),
                          uses, enabled);
        }
        break;
    }
    case List::Currency: {
        // Checked before the uses, so the main currency is refused even when no record refers to
        // it.
        if (Scalar(conn, "SELECT bMain FROM [Currency] WHERE nID=?1", nID) != 0)
            throw Refusal(QStringLiteral("币种“%1”是本位币，不能删除：请先把另一个币种设为本位币。").arg(name));
        const std::int64_t uses = CurrencyUses(conn, nID);
        // Passes false because SetEnabled refuses currencies, so disabling is no way out here.
        if (uses > 0)
            throw Refusal(QStringLiteral("币种“%1”有 %2 笔收支记录使用，不能删除。").arg(name).arg(uses), uses, false);
        break;
    }
    case List::Category: {
        const std::int64_t uses = CategoryUses(conn, nID);
        const std::int64_t subs = Scalar(conn, "SELECT count(*) FROM InExpSubSort WHERE nParentID=?1", nID);
        // Uses are tested before the sub-categories: used sub-categories could not be deleted
        // either, so the advice to delete them first would lead nowhere.
        if (uses > 0)
            throw Refusal(QStringLiteral("类别“%1”的子类别有 %2 笔收支记录使用，不能删除。"
                                         "可以改为停用，或把它合并到另一个类别。")
                              .arg(name)
                              .arg(uses),
                          uses, true);
        if (subs > 0)
            throw Refusal(QStringLiteral("类别“%1”下还有 %2 个子类别，不能删除：请先删除它们或把它们移到别的类别下。")
                              .arg(name)
                              .arg(subs));
        break;
    }
    case List::SubCategory: {
        const std::int64_t uses = SubUses(conn, nID);
        if (uses > 0) {
            // A positive serial means listed, and only then can disabling still be suggested.
            const bool listed = Scalar(conn, "SELECT nSerial FROM InExpSubSort WHERE nID=?1", nID) > 0;
            throw Refusal(QStringLiteral("子类别“%1”有 %2 笔收支记录使用，不能删除。%3")
                              .arg(name)
                              .arg(uses)
                              .arg(listed ? QStringLiteral("可以改为停用，或把它合并到另一个子类别。")
                                          : QStringLiteral("它已经停用。")),
                          uses, listed);
        }
        break;
    }
    }
    // Reached only when the checks for the list have passed. The gap left in the serials does no
    // harm: order depends on their sequence, and the next Move through this list closes it.
    Statement(conn, QStringLiteral("DELETE FROM %1 WHERE nID=?1").arg(QLatin1String(TableOf(list)))).Bind(nID).Run();
    tx.Commit();
}

}  // namespace basedata
