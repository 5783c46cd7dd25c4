// Loans and repayments posted through the real ledger, as the loan and repayment editors post them.
#pragma once

#include "Database.h"
#include "IOTableOper.h"

#include <QString>
#include <cstdint>
#include <gtest/gtest.h>

// Answers the opening-balance question with a zero opening on 2020-01-01.
struct FixedOpening : IOpeningAsker {
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t& amount, std::int32_t& date) override
    {
        amount = 0;
        date = 20200101;
        return true;
    }
};

class LoanPoster {
public:
    LoanPoster(ConnectionPtr& conn, RecordsetPtr& rs) : m_conn(conn), m_rs(rs), m_ledger(conn, rs)
    {
        m_ledger.SetOpeningAsker(&m_opening);
    }

    // A loan: the amount entered positive, posted negative when lent (action 0). Returns its nID.
    std::int32_t Loan(int action, const QString& person, std::int32_t hundredths, std::int32_t date, int curr = 1,
                      int account = 1)
    {
        EXPECT_GT(m_ledger.TestAndAddStartMoney(account, curr, date, false), 0);
        m_conn->BeginTrans();
        const std::int32_t move =
            m_ledger.AddInOut(account, curr, action == 0 ? -hundredths : hundredths, date, -1, "备注", 5);
        m_conn->Execute(QString("INSERT INTO Loanbook (nAction,nOK,sPerson,dateIntRe,nInOutID) VALUES (%1,0,'%2',"
                                "'2030-01-01',%3)")
                            .arg(action)
                            .arg(SqlQuote(person))
                            .arg(move));
        const auto id = std::int32_t(m_conn->LastInsertRowId());
        m_conn->CommitTrans();
        return id;
    }

    // A repayment of the loan: positive for a lent loan, negative for a borrowed one.
    void Repay(std::int32_t loan, std::int32_t hundredths, std::int32_t date)
    {
        m_rs->Open(QString("SELECT * FROM v_Loanbook WHERE nID=%1").arg(loan), m_conn.get());
        const int action = m_rs->GetByte("nAction");
        const std::int32_t account = m_rs->GetLong("nAccountID"), curr = m_rs->GetLong("nCurrID");
        m_rs->Close();
        m_conn->BeginTrans();
        const std::int32_t move =
            m_ledger.AddInOut(account, curr, action == 1 ? -hundredths : hundredths, date, -1, QString(), 102);
        m_conn->Execute(QString("INSERT INTO LNReturn (nLNID,nInOutID) VALUES (%1,%2)").arg(loan).arg(move));
        m_conn->CommitTrans();
    }

private:
    ConnectionPtr& m_conn;
    RecordsetPtr& m_rs;
    IOTableOper m_ledger;
    FixedOpening m_opening;
};
