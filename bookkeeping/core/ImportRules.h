// The import's category rules: counterparty or description contains / equals a text → a
// sub-category (and optionally the account the row goes to), tried in order. Kept in the ledger's
// own file (table ImportRule), since the sub-categories and accounts they name are its rows.
#pragma once

#include "bookkeepingcore_export.h"
#include "StatementRow.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class Connection;

namespace bill {

enum class RuleField { Counterparty = 0, Description = 1, Either = 2 };
enum class RuleMatch { Contains = 0, Equals = 1 };

struct CategoryRule {
    std::int32_t nID = -1;  // -1 until stored
    RuleField field = RuleField::Counterparty;
    RuleMatch match = RuleMatch::Contains;
    QString sText;
    std::int32_t nSubSortID = -1;
    std::int32_t nAccountID = -1;  // the account the row is posted to; -1 the import's own

    bool Matches(const StatementRow& row) const;
};

// A sub-category with what the rules need to know of it: income or expense.
struct SubSortInfo {
    std::int32_t nID = -1;
    QString sName;        // "类别：子类别"
    bool bIncome = false;
};

// Every sub-category of the ledger, income ones first, each in display order.
BOOKKEEPINGCORE_EXPORT std::vector<SubSortInfo> ReadSubSorts(Connection& conn);

// The rules in their order; none on a file that has no rule table yet.
BOOKKEEPINGCORE_EXPORT std::vector<CategoryRule> ReadRules(Connection& conn);
// Replaces the stored rules by these, in this order, in one transaction (the rule dialog's 确定).
BOOKKEEPINGCORE_EXPORT void WriteRules(Connection& conn, const std::vector<CategoryRule>& rules);

// The first rule (in order) that matches the row and whose sub-category fits the row's direction
// (an income row takes no expense category); nullopt when none does.
BOOKKEEPINGCORE_EXPORT std::optional<CategoryRule> FirstMatch(const std::vector<CategoryRule>& rules,
                                                              const std::vector<SubSortInfo>& subsorts,
                                                              const StatementRow& row);

// The rule a correction of this row to nSubSortID teaches: the counterparty equal to the row's,
// or, without one, the description equal to it. nullopt when the row has neither.
BOOKKEEPINGCORE_EXPORT std::optional<CategoryRule> RuleFromCorrection(const StatementRow& row, std::int32_t nSubSortID);
// Puts a learned rule first, so that it decides the rows it was learned from; an equal rule
// already there (field, match and text) is replaced.
BOOKKEEPINGCORE_EXPORT void Learn(std::vector<CategoryRule>& rules, const CategoryRule& learned);

// The rule as the rule dialog lists it: 交易对方包含“美团” → 餐饮：午餐.
BOOKKEEPINGCORE_EXPORT QString RuleText(const CategoryRule& rule, const std::vector<SubSortInfo>& subsorts);

}  // namespace bill
