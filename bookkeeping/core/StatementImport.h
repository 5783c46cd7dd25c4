// The import of statement rows into the ledger: the plan (which rows are ticked, their guessed
// category, which were imported before or may be duplicates) and the write, every ticked row
// through the ledger core in one transaction, so that a refusal anywhere writes nothing.
#pragma once

#include "bookkeepingcore_export.h"
#include "ImportRules.h"
#include "StatementRow.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class Connection;
class IOTableOper;

namespace bill {

enum class DuplicateMark {
    None,
    Imported,  // 已导入: its source and number are on record (or came earlier in the same file): always skipped
    Possible,  // 可能重复: no number, but a movement of that date, amount, account and text exists: unticked
};

struct ImportTarget {
    std::int32_t nAccountID = 0;
    std::int32_t nCurrID = -1;
    std::int32_t nExpenseSubSortID = -1;  // unmatched expense rows
    std::int32_t nIncomeSubSortID = -1;   // unmatched income rows
    QString sSource;                      // SourceName: what the numbers are unique within
};

struct PlanRow {
    bool bTicked = false;
    std::int32_t nSubSortID = -1;
    std::int32_t nAccountID = 0;
    DuplicateMark mark = DuplicateMark::None;
    bool bByRule = false;  // the category came from a rule
};

struct ImportPlan {
    QString sFile;  // named in messages
    ImportTarget target;
    std::vector<StatementRow> rows;
    std::vector<PlanRow> plan;  // one per row, in the same order

    BOOKKEEPINGCORE_EXPORT int Ticked() const;
};

// What the numbers of a source are unique within: the format, and a generic CSV's mapping name.
BOOKKEEPINGCORE_EXPORT QString SourceName(BillFormat format, const QString& mappingName = {});
// The remark an imported movement gets: counterparty, description and the source's remark.
BOOKKEEPINGCORE_EXPORT QString RemarkOf(const StatementRow& row);
// The status column: the source's own word for a closed trade, a refund, a transfer between one's
// own balances; empty for a trade done.
BOOKKEEPINGCORE_EXPORT QString StatusText(const StatementRow& row);
BOOKKEEPINGCORE_EXPORT QString MarkText(DuplicateMark mark);

// The first listed sub-category of that direction, -1 when the ledger has none.
BOOKKEEPINGCORE_EXPORT std::int32_t FirstSubSort(const std::vector<SubSortInfo>& subsorts, bool income);

// Rules applied in order, unmatched rows given the target's default of their direction; rows
// already imported, closed trades, transfers between one's own balances, zero amounts and possible
// duplicates unticked. Reads the ledger, writes nothing.
BOOKKEEPINGCORE_EXPORT ImportPlan BuildPlan(Connection& conn, QString file, std::vector<StatementRow> rows,
                                            const ImportTarget& target, const std::vector<CategoryRule>& rules,
                                            const std::vector<SubSortInfo>& subsorts);

// The category of row i changed (the preview's correction): kept, the mark of a rule dropped.
BOOKKEEPINGCORE_EXPORT void SetCategory(ImportPlan& plan, int i, std::int32_t nSubSortID);

struct ImportOutcome {
    bool ok = false;
    int nImported = 0;
    int nSkipped = 0;
    QString message;                 // Chinese: the refusal naming the file and line; empty when ok
    std::vector<std::int32_t> nIDs;  // the new movements, in the order written (by date)
    std::vector<int> nRows;          // the plan's row of each, beside nIDs
};

// Progress of the write: (rows written, rows to write); false cancels (nothing is written).
using ImportProgress = std::function<bool(int done, int total)>;

// Writes every ticked row that is not 已导入, oldest first, each through a ledger::MovementBatch
// (AddMovement's rules, the opening question once per chain), and records its number; all in one
// transaction (inside the caller's, if one is open). A refusal (the ledger's, a value that does
// not fit, a cancel) rolls all of it back and comes back not ok; a database error is thrown after
// the rollback.
BOOKKEEPINGCORE_EXPORT ImportOutcome WriteImport(IOTableOper& oper, const ImportPlan& plan, bool bOneCurrency = false,
                                                 const ImportProgress& progress = {});

// "已导入 N 条，跳过 M 条"
BOOKKEEPINGCORE_EXPORT QString SummaryText(int nImported, int nSkipped);

}  // namespace bill
