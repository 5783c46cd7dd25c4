// Demo data: a new household ledger with N movements over several years, every invariant holding.
#pragma once

#include <QString>
#include <cstdint>

class Connection;

struct DemoSummary {
    std::int64_t movements = 0;
    std::int64_t openings = 0;
    std::int64_t settlements = 0;
    std::int64_t loans = 0;
    std::int64_t repayments = 0;
    std::int64_t pairs = 0;  // transfers, deposits and exchanges (two rows each)
    std::int32_t firstDate = 0;
    std::int32_t lastDate = 0;
};

// Fills a database that has the schema and the starting content and no movements yet:
// adds a second currency and accounts, then exactly `movements` InOut rows (opening rows
// included) with their Loanbook and LNReturn rows, in one transaction. Balances are kept
// in memory; the same seed gives the same ledger.
DemoSummary FillDemoLedger(Connection& conn, std::int64_t movements, std::uint32_t seed = 20080507u);

// Creates path (refusing an existing file) and fills it; a server name (postgresql://…) must
// name an empty database.
DemoSummary MakeDemoLedger(const QString& path, std::int64_t movements, std::uint32_t seed = 20080507u);
