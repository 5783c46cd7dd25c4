/*
 * Reads the ledger's rows for listing and the current balances of its chains. ReadRegister joins a
 * fixed SELECT with one condition per filter field, binds the four values and passes the rows one
 * at a time to the caller's function. ReadAccountBalances collects accounts and currencies first,
 * then looks up the last row of each combination. Account 0 gets its name from the code in both,
 * not from the Account table.
 */
#include "LedgerRegister.h"

#include "Database.h"

#include <string>


namespace ledger {

namespace {
constexpr std::int32_t kCash = 0;

// The other leg of a pair stands beside its leg in the day order (LedgerCore.h): found through
// the (nDate, nSerial) index.
const char kRegister[] =
    "SELECT I.nID, I.nDate, I.nType, I.nAccountID, I.nCurrID, I.nInOut, I.nSurplus, I.fConversionInOut, I.sRemark, "
    "A.sName, S.sName, B.sName, P.nID, P.nAccountID, PA.sName, C.nShowFormat, C.sSign "
    "FROM InOut I "
    "LEFT JOIN Account A ON A.nID = I.nAccountID "
    "LEFT JOIN InExpSubSort B ON B.nID = I.nSubSortID AND I.nType = 1 "
    "LEFT JOIN InExpSort S ON S.nID = B.nParentID "
    "LEFT JOIN [Currency] C ON C.nID = I.nCurrID "
    "LEFT JOIN InOut P ON P.nDate = I.nDate AND ("
    "  (I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) OR "
    "  (I.nType IN (100, 101, 103) AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97)) "
    "LEFT JOIN Account PA ON PA.nID = P.nAccountID "
    "WHERE ";
// The conditions are fixed texts chosen by which filters are set, so that SQLite can read one
// chain, or a range of days, through its index; the values are always bound.
const char kAnyAccount[] = "?1 < 0 ";
// Both forms of a condition use the same parameter number, so ?1 to ?4 occur in every combination
// and one Bind call fits them all. The account forms carry no AND and must come first after WHERE.
const char kOneAccount[] = "I.nAccountID = ?1 ";
const char kAnyCurrency[] = "AND ?2 < 0 ";
const char kOneCurrency[] = "AND I.nCurrID = ?2 ";
const char kAnyFrom[] = "AND ?3 = 0 ";
const char kFrom[] = "AND I.nDate >= ?3 ";
const char kAnyTo[] = "AND ?4 = 0 ";
const char kTo[] = "AND I.nDate <= ?4 ";
const char kOrder[] = "ORDER BY I.nDate, I.nSerial";

QString AccountName(const Statement& st, int idCol, int nameCol)
{
    if (st.GetLong(idCol) == 0)
        return QStringLiteral("现金");
    return st.IsNull(nameCol) ? QString() : st.GetText(nameCol);
}
}  // namespace

// One RegisterRow is reused for the whole run, so onRow must copy what it wants to keep. Each
// field is assigned on each pass, so nothing carries over from the row before.
void ReadRegister(Connection& conn, const RegisterFilter& filter, const std::function<void(const RegisterRow&)>& onRow)
{
    std::string sql = kRegister;
    // Account 0 is a real filter value, so only a negative id means all; for the dates it is 0.
    sql += filter.nAccountID >= 0 ? kOneAccount : kAnyAccount;
    sql += filter.nCurrID >= 0 ? kOneCurrency : kAnyCurrency;
    sql += filter.nFrom != 0 ? kFrom : kAnyFrom;
    sql += filter.nTo != 0 ? kTo : kAnyTo;
    sql += kOrder;
    Statement st(conn, sql);
    st.Bind(filter.nAccountID, filter.nCurrID, filter.nFrom, filter.nTo);
    RegisterRow r;
    while (st.Step()) {
        r.nID = st.GetLong(0);
        r.nDate = st.GetLong(1);
        r.nType = st.GetShort(2);
        r.nAccountID = st.GetLong(3);
        r.nCurrID = st.GetLong(4);
        r.nInOut = st.GetLong(5);
        r.nSurplus = st.GetLong(6);
        r.fConversionInOut = st.GetDouble(7);
        r.sRemark = st.GetText(8, true);
        r.sAccount = AccountName(st, 3, 9);
        r.sSort = st.GetText(10, true);
        r.sSubSort = st.GetText(11, true);
        // WHERE tests only I, so the other leg is found even when the account filter keeps it off
        // the list: a type 3 row at serial 5 pairs with a type 100 row at serial 6 of that day.
        r.bPaired = !st.IsNull(12);
        r.sOtherAccount = r.bPaired ? AccountName(st, 13, 14) : QString();
        const bool currency = !st.IsNull(15);
        r.nShowFormat = currency ? st.GetShort(15) : std::int16_t(1);
        r.sSign = currency ? st.GetText(16, true) : QString();
        onRow(r);
    }
}

std::vector<AccountBalances> ReadAccountBalances(Connection& conn, std::int32_t nCurrID)
{
    std::vector<AccountBalances> out;
    // Cash heads the list unconditionally; the query below skips nID 0 so that it cannot appear
    // twice.
    out.push_back({kCash, QStringLiteral("现金"), {}});
    {
        Statement st(conn, "SELECT nID, sName FROM Account WHERE bEnable <> 0 AND nID <> 0 ORDER BY nSerial, nID");
        while (st.Step())
            out.push_back({st.GetLong(0), st.GetText(1, true), {}});
    }
    struct Curr {
        std::int32_t id;
        std::int16_t format;
        QString sign;
    };
    std::vector<Curr> currencies;
    {
        Statement st(conn, "SELECT nID, nShowFormat, sSign FROM [Currency] WHERE (?1 < 0 OR nID = ?1) "
                           "ORDER BY nSerial, nID");
        st.Bind(nCurrID);
        while (st.Step())
            currencies.push_back({st.GetLong(0), st.GetShort(1), st.GetText(2, true)});
    }
    // The last row of each chain, one lookup on the chain index each: accounts × currencies rows
    // read, however long the ledger.
    Statement last(conn, "SELECT nSurplus FROM InOut WHERE nAccountID = ?1 AND nCurrID = ?2 "
                         "ORDER BY nDate DESC, nSerial DESC LIMIT 1");
    for (AccountBalances& a : out) {
        for (const Curr& c : currencies) {
            // One prepared statement serves each lookup, so it is reset before new values are
            // bound. A chain without rows adds no entry, while one whose balance is 0 is still
            // listed.
            last.Reset();
            last.Bind(a.nAccountID, c.id);
            if (last.Step())
                a.balances.push_back({c.id, last.GetLong(0), c.format, c.sign});
        }
    }
    return out;
}

}  // namespace ledger
