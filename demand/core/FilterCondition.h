// The filter pane's condition: tree node kinds, their fragments, the date range, account and currency terms.
#pragma once

#include "demandcore_export.h"

#include <QDate>
#include <QString>
#include <cstdint>

namespace demand {

// Kinds of the filter tree's nodes.
enum FilterKind : std::int16_t {
    kFilterAll = 1,          // 所有记录
    kFilterInOut = 2,        // 收支
    kFilterIncome = 3,       // 收入
    kFilterExpense = 4,      // 支出
    kFilterSettle = 5,       // 结算
    kFilterTransfer = 9,     // 存取款、转帐
    kFilterExchange = 10,    // 兑换
    kFilterLoanRepay = 11,   // 借贷、还款
    kFilterLoan = 12,        // 借贷
    kFilterRepay = 13,       // 还款
    kFilterCategory = 100,   // a category, nID its id
    kFilterSubCategory = 101 // a sub-category, nID its id
};

// Item data of a tree node.
struct FilterNode {
    std::int32_t nID = 0;
    std::int16_t nKind = 0;
};

// The fixed nodes in the order they are inserted; parent is an index into this table, -1 the root.
struct FixedFilterNode {
    int stringId;
    const char* text;  // UTF-8
    int parent;
    int image;
    std::int16_t kind;
};
constexpr int kFixedFilterNodeCount = 10;
DEMANDCORE_EXPORT const FixedFilterNode* FixedFilterNodes();
// Indexes in that table of the parents of categories: income ones under 收入, the others under 支出.
constexpr int kIncomeNodeIndex = 2;
constexpr int kExpenseNodeIndex = 3;
constexpr int kCategoryImage = 10;

// Item data of the account and currency lists' "all" entries.
constexpr std::int32_t kAllItems = -1;
constexpr int IDS_ALL_ACCOUNTS = 23504;    // "【现金、全部银行帐户】"
constexpr int IDS_ALL_CURRENCIES = 23505;  // "【全部币种】"
constexpr int IDS_CHOOSE_ACCOUNT = 23704;  // "请选择帐户。"

// The fragment a node adds after the date range ("" for kind 1 and for kinds not listed).
DEMANDCORE_EXPORT QString FilterFragment(const FilterNode& node);
// "(nDate>=yyyymmdd AND nDate<=yyyymmdd)" followed directly by the node's fragment.
DEMANDCORE_EXPORT QString BuildCondition(const QDate& start, const QDate& end, const FilterNode& node);

// The list choices as the pane reads them: whether an item is selected, and its item data.
struct FilterChoice {
    bool hasAccount = true;
    std::int64_t accountData = kAllItems;
    bool hasCurrency = true;
    std::int64_t currencyData = kAllItems;
};
// What RunFilterQuery hands to Demand: the built condition, in brackets with " AND " and the
// account term (item data 0 or more) and the currency term (item data above 0) when there are any.
DEMANDCORE_EXPORT QString FilterQueryCondition(const QString& built, const FilterChoice& choice);

// The pane's first dates: now minus 30 days, and now.
DEMANDCORE_EXPORT QDate DefaultStartDate(const QDate& today);

}  // namespace demand
