// A small real ledger for the posting tests: two currencies, three accounts, rows read back
// straight from the table (never through the posting code).
#pragma once

#include "IOTableOper.h"
#include "TestSupport.h"

#include <QString>
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

// Answers the opening question with fixed values, and counts the questions.
class FixedOpeningAsker : public IOpeningAsker {
public:
    // accept defaults to true, so a test that wants the question declined has to pass false as the
    // third argument.
    FixedOpeningAsker(std::int32_t amount, std::int32_t date, bool accept = true)
        : m_amount(amount), m_date(date), m_accept(accept) {}
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t& nAmount, std::int32_t& nDate) override
    {
        // Counted before the answer is given, so a declined question counts as well. The amount
        // and date are filled in even when the result is false.
        ++asked;
        nAmount = m_amount;
        nDate = m_date;
        return m_accept;
    }
    int asked = 0;

private:
    std::int32_t m_amount, m_date;
    bool m_accept;
};

// One InOut row as Query reads it. The zero defaults matter: Row hands back such an object when
// the id is not found.
struct LedgerRow {
    std::int32_t id = 0, date = 0, serial = 0, type = 0, account = 0, curr = 0, subsort = 0;
    std::int64_t inout = 0, surplus = 0;
    double conversion = 0;
    QString remark;
    bool remarkNull = false;
    // conversion is compared exactly, without a tolerance, so comparing a chain before and after
    // an operation shows even a tiny rewrite. remarkNull takes part too, which makes a remark
    // going from NULL to empty text a difference.
    bool operator==(const LedgerRow& o) const
    {
        return id == o.id && date == o.date && serial == o.serial && type == o.type && account == o.account
            && curr == o.curr && subsort == o.subsort && inout == o.inout && surplus == o.surplus
            && conversion == o.conversion && remark == o.remark && remarkNull == o.remarkNull;
    }
};

// Lets gtest print a row when a comparison fails. subsort and the remark are not printed, so two
// rows that look alike in the output can still be unequal.
inline std::ostream& operator<<(std::ostream& os, const LedgerRow& r)
{
    return os << "{id " << r.id << " " << r.date << "/" << r.serial << " type " << r.type << " chain " << r.account
              << "," << r.curr << " inout " << r.inout << " surplus " << r.surplus << " conv " << r.conversion
              << "}";
}

class LedgerFixture : public ::testing::Test {
public:
    static constexpr std::int32_t kCny = 1;
    static constexpr double kUsdRate = 7.25;

    TestDir dir;
    // Members are built in the order declared: dir has to exist before this line asks it for a
    // path, and conn and rs before oper takes them. Destruction runs backwards, so dir goes last.
    ConnectionPtr conn = MakeTestDatabase(dir.file("ledger.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    IOTableOper oper{conn, rs};
    std::int32_t usd = 0;
    // bank is the account a new database already holds; the other two get their ids in SetUp.
    std::int32_t bank = 1, card = 0, wallet = 0;

    void SetUp() override
    {
        // The 7.25 in this text has to stay equal to kUsdRate, which Rate and the expected
        // conversions use.
        conn->Execute("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                      "VALUES ('美元', '$', 1, 0, 2, 7.25)");
        // Read straight after the insert, because the next INSERT on this connection replaces the
        // value.
        usd = std::int32_t(conn->LastInsertRowId());
        conn->Execute("INSERT INTO Account (sName, nType, bEnable, nSerial) VALUES ('信用卡', 2, 1, 2)");
        card = std::int32_t(conn->LastInsertRowId());
        conn->Execute("INSERT INTO Account (sName, nType, bEnable, nSerial) VALUES ('钱包', 1, 1, 3)");
        wallet = std::int32_t(conn->LastInsertRowId());
    }

    double Rate(std::int32_t curr) const { return curr == usd ? kUsdRate : 1.0; }

    // Adds the chain's opening row through the ledger, answering the question with these values.
    std::int32_t Open(std::int32_t account, std::int32_t curr, std::int32_t amount, std::int32_t date)
    {
        FixedOpeningAsker asker(amount, date);
        oper.SetOpeningAsker(&asker);
        const std::int32_t r = oper.TestAndAddStartMoney(account, curr, date, false);
        // asker lives on this function's stack, so the ledger must let go of the pointer before
        // returning.
        oper.SetOpeningAsker(nullptr);
        return r;
    }

    // A row written as another program would: straight into the table.
    std::int32_t InsertRaw(std::int32_t date, std::int32_t serial, std::int32_t type, std::int64_t inout,
                           std::int64_t surplus, std::int32_t account, std::int32_t curr)
    {
        // The surplus is stored as given and not worked out from the chain. The conversion is
        // derived from hundredths: 5000 in usd becomes 50.00 * 7.25 = 362.5, while the same amount
        // in kCny stays 50.
        Statement(*conn,
                  "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,fConversionInOut,"
                  "nSurplus) VALUES (?1,?2,?3,?4,?5,?6,-1,'',?7,?8)")
            .Bind(date, serial, type, inout, account, curr, double(inout) / 100.0 * Rate(curr), surplus)
            .Run();
        return std::int32_t(conn->LastInsertRowId());
    }

    std::vector<LedgerRow> Query(const std::string& where)
    {
        // The column order here fixes the indexes used by the Get calls below, so a new column
        // belongs at the end. The where text is appended as it stands and may be just an ORDER BY,
        // as All does.
        const std::string sql = "SELECT nID,nDate,nSerial,nType,nAccountID,nCurrID,nSubSortID,nInOut,nSurplus,"
                                "fConversionInOut,sRemark FROM InOut " + where;
        Statement st(*conn, sql);
        std::vector<LedgerRow> rows;
        while (st.Step()) {
            LedgerRow r;
            r.id = st.GetLong(0);
            r.date = st.GetLong(1);
            r.serial = st.GetLong(2);
            r.type = st.GetLong(3);
            r.account = st.GetLong(4);
            r.curr = st.GetLong(5);
            r.subsort = st.GetLong(6);
            r.inout = st.GetInt64(7);
            r.surplus = st.GetInt64(8);
            r.conversion = st.GetDouble(9);
            r.remarkNull = st.IsNull(10);
            r.remark = st.GetText(10, true);
            rows.push_back(r);
        }
        return rows;
    }

    std::vector<LedgerRow> Chain(std::int32_t account, std::int32_t curr)
    {
        // nSerial orders the rows that share a date.
        return Query("WHERE nAccountID=" + std::to_string(account) + " AND nCurrID=" + std::to_string(curr)
                     + " ORDER BY nDate, nSerial");
    }
    std::vector<LedgerRow> All() { return Query("ORDER BY nID"); }
    LedgerRow Row(std::int32_t id)
    {
        auto rows = Query("WHERE nID=" + std::to_string(id));
        // EXPECT does not stop the function, so a missing id is reported and the caller still gets
        // a default row; front() on an empty vector would be undefined.
        EXPECT_EQ(rows.size(), 1u) << "nID " << id;
        return rows.empty() ? LedgerRow{} : rows.front();
    }
    bool Exists(std::int32_t id) { return !Query("WHERE nID=" + std::to_string(id)).empty(); }

    // After every operation: the shared recordset is closed and no transaction is left open.
    void ExpectClean()
    {
        EXPECT_FALSE(rs->IsOpen());
        EXPECT_EQ(conn->TransactionDepth(), 0);
    }
};
