#include "LedgerRegister.h"

#include "Database.h"

#include <map>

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
    "WHERE (?1 < 0 OR I.nAccountID = ?1) AND (?2 < 0 OR I.nCurrID = ?2) "
    "AND (?3 = 0 OR I.nDate >= ?3) AND (?4 = 0 OR I.nDate <= ?4) "
    "ORDER BY I.nDate, I.nSerial";

QString AccountName(const Statement& st, int idCol, int nameCol)
{
    if (st.GetLong(idCol) == 0)
        return QStringLiteral("现金");
    return st.IsNull(nameCol) ? QString() : st.GetText(nameCol);
}
}  // namespace

void ReadRegister(Connection& conn, const RegisterFilter& filter, const std::function<void(const RegisterRow&)>& onRow)
{
    Statement st(conn, kRegister);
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
    std::map<std::int32_t, std::size_t> index;
    out.push_back({kCash, QStringLiteral("现金"), {}});
    index[kCash] = 0;
    {
        Statement st(conn, "SELECT nID, sName FROM Account WHERE bEnable <> 0 AND nID <> 0 ORDER BY nSerial, nID");
        while (st.Step()) {
            index[st.GetLong(0)] = out.size();
            out.push_back({st.GetLong(0), st.GetText(1, true), {}});
        }
    }
    // The last row of each chain by the day order, through the (nDate, nSerial) order once.
    Statement st(conn,
                 "SELECT L.nAccountID, L.nCurrID, L.nSurplus, C.nShowFormat, C.sSign FROM ("
                 "  SELECT nAccountID, nCurrID, nSurplus, ROW_NUMBER() OVER ("
                 "    PARTITION BY nAccountID, nCurrID ORDER BY nDate DESC, nSerial DESC) AS k "
                 "  FROM InOut WHERE (?1 < 0 OR nCurrID = ?1)) L "
                 "LEFT JOIN [Currency] C ON C.nID = L.nCurrID "
                 "WHERE L.k = 1 ORDER BY L.nAccountID, C.nSerial, L.nCurrID");
    st.Bind(nCurrID);
    while (st.Step()) {
        auto it = index.find(st.GetLong(0));
        if (it == index.end())
            continue;  // a disabled account is not listed
        const bool currency = !st.IsNull(3);
        out[it->second].balances.push_back({st.GetLong(1), st.GetLong(2),
                                            currency ? st.GetShort(3) : std::int16_t(1),
                                            currency ? st.GetText(4, true) : QString()});
    }
    return out;
}

}  // namespace ledger
