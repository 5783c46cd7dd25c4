// A small real ledger for the record query: movements written as rows, a sink that keeps what it gets.
#pragma once

#include "Database.h"
#include "DemandQuery.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <vector>

// Keeps every call of the query, in order.
class RecordingSink : public demand::IDemandSink {
public:
    void BeginQuery() override { ++begun; }
    void SetRowCount(int n) override
    {
        ++counted;
        rowCount = n;
    }
    void SetRow(int index, demand::DemandRow& row) override
    {
        indexes.push_back(index);
        rows.push_back(row);
    }
    void EndQuery(const demand::DemandStatus& s) override
    {
        ++ended;
        status = s;
    }
    // Assigning a fresh sink sets the counters back to zero and rowCount to -1 and drops the kept
    // rows, so the next query on the same sink can be checked alone.
    void Clear() { *this = RecordingSink(); }

    // rowCount starts at -1, so a query that announced zero rows differs from one that announced
    // nothing.
    int begun = 0, counted = 0, ended = 0, rowCount = -1;
    std::vector<int> indexes;
    std::vector<demand::DemandRow> rows;
    demand::DemandStatus status;
};

// The tests fill this by position, as in {20090101, 1, 150000}, so a new field belongs at the end,
// with a default.
struct Movement {
    std::int32_t date;
    std::int32_t type;
    std::int32_t amount;
    std::int32_t account = 1;
    std::int32_t curr = 1;
    std::int32_t subSort = -1;
    QString remark = QString();
    double conversion = 0.0;  // 0: amount × 0.01
};

// The starting content has currency 1 (人民币 ¥), account 1 (银行储蓄卡), categories 1 and 2
// (income; sub-categories 1..4) and 3..5 (expense; sub-categories 5..12).
class DemandFixture : public ::testing::Test {
protected:
    TestDir dir;
    QString path = dir.file("query.pvd");
    ConnectionPtr conn = MakeTestDatabase(path);
    // Grows with each Add and never restarts within a test, so rows of one day keep their
    // insertion order under the default sort.
    int serial = 0;

    std::int64_t Add(const Movement& m)
    {
        Statement st(*conn,
                     "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,"
                     "fConversionInOut,nSurplus) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,0)");
        st.Bind(m.date, std::int32_t(++serial), m.type, m.amount, m.account, m.curr, m.subSort);
        // A null QString is stored as SQL NULL, while an empty but non-null one goes in as text.
        if (m.remark.isNull())
            st.BindAt(8, nullptr);
        else
            st.BindAt(8, m.remark);
        st.BindAt(9, m.conversion != 0.0 ? m.conversion : m.amount * 0.01);
        st.Run();
        return conn->LastInsertRowId();
    }
    void AddDollar()
    {
        // The id is left to the database; the tests count on it being 2.
        conn->Execute("INSERT INTO [Currency] (sName,sSign,nShowFormat,bMain,nSerial,fRate) VALUES ('美元','$',5,0,2,7.0)");
    }
    demand::DemandStatus Run(const QString& condition, RecordingSink& sink,
                             const QString& order = demand::DefaultOrderClause())
    {
        return demand::RunDemand(*conn, condition, order, sink);
    }
    QByteArray Bytes() const { return TestDatabaseBytes(path); }
};
