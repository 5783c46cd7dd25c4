// Loan writes against the bare ledger: adding a loan and then a repayment dated a year back in a
// 100,000-movement demo ledger, each against one AddInOut of the same movement in the same loop.
#include "Database.h"
#include "DemoLedger.h"
#include "IOTableOper.h"
#include "LoanWrites.h"
#include "MoneyText.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {
constexpr std::int32_t kAccount = 1, kCurr = 1;

// Never asked on the demo's chains (each opens on its first day); declines if it is.
struct NoOpening : IOpeningAsker {
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t&, std::int32_t&) override { return false; }
};

struct DemoBook {
    QTemporaryDir dir;
    ConnectionPtr conn;
    RecordsetPtr rs = std::make_shared<Recordset>();
    std::unique_ptr<IOTableOper> oper;
    NoOpening opening;
    QDate yearBack;

    explicit DemoBook(int movements)
    {
        const QString path = dir.filePath("bench.pvd");
        const DemoSummary sum = MakeDemoLedger(path, movements);
        conn = std::make_shared<Connection>(path);
        oper = std::make_unique<IOTableOper>(conn, rs);
        oper->SetOpeningAsker(&opening);
        yearBack = DateIntToDate(sum.lastDate).addYears(-1);
    }
};

DemoBook& Book(int movements)
{
    static std::unique_ptr<DemoBook> book;
    if (!book)
        book = std::make_unique<DemoBook>(movements);
    return *book;
}

// Per iteration: AddLoan, AddRepayment of it (timed), DeleteLoan (not timed); then AddInOut of the
// same two movements (timed) and their DeleteInOut (not timed). The ledger is the same each time.
void BM_LoanWritesAgainstAddInOut(benchmark::State& state)
{
    DemoBook& b = Book(int(state.range(0)));
    loans::LoanInput loan;
    loan.nAction = loans::kActionLent;
    loan.sPerson = QStringLiteral("张三");
    loan.nInOut = 50000;
    loan.dtDate = b.yearBack;
    loan.dtIntRe = b.yearBack.addMonths(6);
    loan.nAccountID = kAccount;
    loan.nCurrID = kCurr;
    loan.sRemark = QStringLiteral("借款");
    loans::RepayInput repay;
    repay.nInOut = 20000;
    repay.dtDate = b.yearBack.addDays(1);
    repay.nAccountID = kAccount;
    repay.sRemark = QStringLiteral("还款");
    const std::int32_t loanDate = DateToDateInt(loan.dtDate), repayDate = DateToDateInt(repay.dtDate);

    using Clock = std::chrono::steady_clock;
    Clock::duration tLoan{}, tRepay{}, tMoveLoan{}, tMoveRepay{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const loans::WriteResult l = loans::AddLoan(*b.oper, loan, false);
        const auto t1 = Clock::now();
        repay.nLoanID = l.nID;
        const loans::WriteResult r = loans::AddRepayment(*b.oper, repay, false);
        const auto t2 = Clock::now();
        if (!l.Ok() || !r.Ok()) {
            state.SkipWithError("a loan write was refused");
            break;
        }
        loans::DeleteLoan(*b.oper, l.nID);

        const auto t3 = Clock::now();
        const std::int32_t m1 = b.oper->AddInOut(kAccount, kCurr, -loan.nInOut, loanDate, -1, loan.sRemark,
                                                 loans::kLoanMoveType);
        const auto t4 = Clock::now();
        const std::int32_t m2 = b.oper->AddInOut(kAccount, kCurr, repay.nInOut, repayDate, -1, repay.sRemark,
                                                 loans::kRepayMoveType);
        const auto t5 = Clock::now();
        b.oper->DeleteInOut(m2);
        b.oper->DeleteInOut(m1);

        tLoan += t1 - t0;
        tRepay += t2 - t1;
        tMoveLoan += t4 - t3;
        tMoveRepay += t5 - t4;
    }
    const double n = double(state.iterations());
    auto ms = [&](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    state.counters["loan_ms"] = ms(tLoan);
    state.counters["addinout_loan_ms"] = ms(tMoveLoan);
    state.counters["loan_ratio"] = double(tLoan.count()) / double(tMoveLoan.count());
    state.counters["repay_ms"] = ms(tRepay);
    state.counters["addinout_repay_ms"] = ms(tMoveRepay);
    state.counters["repay_ratio"] = double(tRepay.count()) / double(tMoveRepay.count());
}
BENCHMARK(BM_LoanWritesAgainstAddInOut)->Arg(100000)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
