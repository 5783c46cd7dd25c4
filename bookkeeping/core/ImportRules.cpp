/*
 * Loads category rules from the ledger, picks the one that decides a statement row, and keeps the
 * list in order. ReadRules and ReadSubSorts give the two lists that FirstMatch needs: the rules to
 * try, and the sub-categories that tell whether a rule's target is income or expense.
 * RuleFromCorrection turns a user's choice into a rule and Learn puts it at the head of the list
 * in memory; it is stored when WriteRules replaces the table. Position in the vector is the
 * priority, so the order must survive every step.
 */
#include "ImportRules.h"

#include "Database.h"
#include "ImportTables.h"

#include <algorithm>

namespace bill {

namespace {
bool TextMatches(const QString& value, RuleMatch match, const QString& text)
{
    // An empty text is contained in every string, so without this a blank rule would claim every
    // row.
    if (text.isEmpty())
        return false;
    // Equals trims the row's value but not the rule's text, which must come already trimmed, and
    // it minds case. For the text "KFC", " KFC " is equal and "kfc store" contains it, but "kfc"
    // is not equal.
    return match == RuleMatch::Equals ? value.trimmed() == text : value.contains(text, Qt::CaseInsensitive);
}

const SubSortInfo* FindSubSort(const std::vector<SubSortInfo>& subsorts, std::int32_t id)
{
    // The pointer returned goes into the caller's vector and holds only while that vector is
    // unchanged.
    const auto it = std::find_if(subsorts.begin(), subsorts.end(), [&](const SubSortInfo& s) { return s.nID == id; });
    return it == subsorts.end() ? nullptr : &*it;
}
}  // namespace

bool CategoryRule::Matches(const StatementRow& row) const
{
    switch (field) {
    case RuleField::Counterparty:
        return TextMatches(row.sCounterparty, match, sText);
    case RuleField::Description:
        return TextMatches(row.sDescription, match, sText);
    case RuleField::Either:
        return TextMatches(row.sCounterparty, match, sText) || TextMatches(row.sDescription, match, sText);
    }
    return false;
}

std::vector<SubSortInfo> ReadSubSorts(Connection& conn)
{
    std::vector<SubSortInfo> out;
    // Type 0 is income, and (A.nType <> 0) is 0 for it, so income sorts first; the ids settle
    // equal serials. A sub-category with nSerial 0 or below is left out, and FirstMatch then
    // passes over a rule that names it.
    Statement st(conn, "SELECT B.nID, A.sName, B.sName, A.nType FROM InExpSubSort B JOIN InExpSort A ON A.nID = B.nParentID "
                       "WHERE B.nSerial > 0 ORDER BY (A.nType <> 0), A.nSerial, A.nID, B.nSerial, B.nID");
    while (st.Step()) {
        SubSortInfo s;
        s.nID = st.GetLong(0);
        s.sName = QStringLiteral("%1：%2").arg(st.GetText(1, true), st.GetText(2, true));
        s.bIncome = st.GetInt64(3) == 0;
        out.push_back(s);
    }
    return out;
}

std::vector<CategoryRule> ReadRules(Connection& conn)
{
    std::vector<CategoryRule> out;
    if (!HasImportTables(conn))
        return out;
    Statement st(conn, "SELECT nID, nField, nMatch, sText, nSubSortID, nAccountID FROM ImportRule ORDER BY nSerial, nID");
    while (st.Step()) {
        CategoryRule r;
        r.nID = st.GetLong(0);
        const int field = st.GetLong(1);
        // A code outside the enum falls back to Counterparty, and to Contains for the match, so
        // such a row still loads as a rule.
        r.field = field == 1 ? RuleField::Description : field == 2 ? RuleField::Either : RuleField::Counterparty;
        r.match = st.GetLong(2) == 1 ? RuleMatch::Equals : RuleMatch::Contains;
        r.sText = st.GetText(3, true);
        r.nSubSortID = st.GetLong(4);
        r.nAccountID = st.GetLong(5);
        out.push_back(r);
    }
    return out;
}

void WriteRules(Connection& conn, const std::vector<CategoryRule>& rules)
{
    Transaction tx(conn);
    EnsureImportTables(conn);
    conn.Execute(QStringLiteral("DELETE FROM ImportRule"));
    // Serials are given by position from 1, which is what ReadRules sorts by. The nID of each rule
    // is not written, so ids from an earlier read must not be relied on afterwards.
    std::int32_t serial = 1;
    for (const CategoryRule& r : rules) {
        Statement(conn, "INSERT INTO ImportRule (nSerial, nField, nMatch, sText, nSubSortID, nAccountID) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .Bind(serial++, std::int32_t(r.field), std::int32_t(r.match), r.sText, r.nSubSortID, r.nAccountID)
            .Run();
    }
    tx.Commit();
}

std::optional<CategoryRule> FirstMatch(const std::vector<CategoryRule>& rules, const std::vector<SubSortInfo>& subsorts,
                                       const StatementRow& row)
{
    const bool income = row.nAmount >= 0;
    for (const CategoryRule& r : rules) {
        const SubSortInfo* s = FindSubSort(subsorts, r.nSubSortID);
        // A rule of the wrong direction is passed over without ending the search: a refund of +500
        // from a shop whose first rule names an expense can still be taken by a later rule for
        // income.
        if (s && s->bIncome == income && r.Matches(row))
            return r;
    }
    return std::nullopt;
}

std::optional<CategoryRule> RuleFromCorrection(const StatementRow& row, std::int32_t nSubSortID)
{
    CategoryRule r;
    // nAccountID keeps its -1, so a learned rule sets the category and leaves the account to the
    // import.
    r.match = RuleMatch::Equals;
    r.nSubSortID = nSubSortID;
    if (!row.sCounterparty.trimmed().isEmpty()) {
        r.field = RuleField::Counterparty;
        r.sText = row.sCounterparty.trimmed();
    } else if (!row.sDescription.trimmed().isEmpty()) {
        r.field = RuleField::Description;
        r.sText = row.sDescription.trimmed();
    } else {
        return std::nullopt;
    }
    return r;
}

void Learn(std::vector<CategoryRule>& rules, const CategoryRule& learned)
{
    // The sub-category is not compared: correcting the same counterparty again replaces the old
    // answer. The learned rule must not be an element of this vector, because erasing moves the
    // elements while it is still being compared.
    rules.erase(std::remove_if(rules.begin(), rules.end(),
                               [&](const CategoryRule& r) {
                                   return r.field == learned.field && r.match == learned.match && r.sText == learned.sText;
                               }),
                rules.end());
    rules.insert(rules.begin(), learned);
}

QString RuleText(const CategoryRule& rule, const std::vector<SubSortInfo>& subsorts)
{
    const QString field = rule.field == RuleField::Counterparty ? QStringLiteral("交易对方")
                          : rule.field == RuleField::Description ? QStringLiteral("商品说明")
                                                                 : QStringLiteral("交易对方或商品说明");
    const QString match = rule.match == RuleMatch::Equals ? QStringLiteral("等于") : QStringLiteral("包含");
    const SubSortInfo* s = FindSubSort(subsorts, rule.nSubSortID);
    // One arg() call with all four values fills the places in a single pass, so a "%1" inside the
    // rule's own text is shown as it stands. A sub-category that is not in the list is shown by
    // its number.
    QString text = QStringLiteral("%1%2“%3” → %4")
                       .arg(field, match, rule.sText, s ? s->sName : QStringLiteral("类别 %1").arg(rule.nSubSortID));
    if (rule.nAccountID >= 0)
        text += QStringLiteral("（帐户 %1）").arg(rule.nAccountID);
    return text;
}

}  // namespace bill
