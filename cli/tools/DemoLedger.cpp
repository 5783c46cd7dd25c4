/*
 * Fills a ledger with pseudo-random but consistent bookkeeping rows, either in a database already
 * open or in one created for it. Control goes from the two functions at the end into a single run
 * that adds accounts and a currency, opens each balance, then takes random steps until the
 * requested number of rows is written. Every InOut row passes through Post, which advances the
 * running balance, the serial and the row count together. Loans and repayments add rows of their
 * own that refer to the InOut row just posted, so the posting has to come first.
 */
#include "DemoLedger.h"

#include "Database.h"
#include "DbEngine.h"
#include "MoneyText.h"
#include "Schema.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {
// One balance line: an account in one currency. The same account can appear twice, as the savings
// account does with the main currency and with dollars. The balance is in hundredths and is kept
// in memory, so each row can store its surplus without a query.
struct Chain {
    std::int32_t account;
    std::int32_t curr;
    std::int64_t balance = 0;
    bool opened = false;
    bool forLoans = false;  // an account the loan and repayment editors offer
};

// A loan not yet fully repaid. Repay lowers the outstanding amount and drops the entry once
// nothing is left, so an entry here has something still to pay.
struct OpenLoan {
    std::int64_t id;
    std::int32_t curr;
    int action;               // 0 lent, 1 borrowed
    std::int64_t outstanding; // hundredths, positive
};

// NewLoan picks from these with the fixed range 0 to 5, and IncomeOrExpense picks remarks with 0
// to 9: change those bounds together with the lengths. Names are bound as parameters, so the quote
// in one of them needs no escaping.
const char* const kPersons[] = {"张三", "李四", "王五", "赵六", "O'Brien", ""};
const char* const kRemarks[] = {"", "超市", "房租", "工资", "水电费", "聚餐", "打车", "网购", "利息", "书籍"};

// Good for one run only: Setup appends to the chains, rates and categories, and the written count
// is not set back to zero.
class Generator {
public:
    Generator(Connection& conn, std::uint32_t seed) : m_conn(conn), m_rng(seed) {}

    DemoSummary Run(std::int64_t total)
    {
        Setup();
        m_total = total;
        // About eight rows a day, but never under three or over eight years of 365 days: 10,000
        // rows give 1,250 days, while 1,000,000 rows are held to 2,920 days and so come out at
        // about 342 a day.
        m_days = std::clamp<std::int64_t>(total / 8, 3 * 365, 8 * 365);
        m_start = QDate(2015, 1, 1);
        m_sum.firstDate = DateToDateInt(m_start);
        // Held for the whole run: a borrowed statement stays in the cache however many others come.
        m_insert = std::make_unique<Statement>(m_conn,
            "INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, "
            "fConversionInOut, nSurplus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        // Every chain opens on the first day, so no movement can come before its opening row.
        AdvanceDate();
        // A total smaller than the number of chains ends the run here, with some chains unopened.
        // Whenever Step runs, all of them have their opening row.
        for (std::size_t c = 0; c < m_chains.size() && Left() > 0; ++c) {
            const bool foreign = m_chains[c].curr != 1;
            Post(c, 0, Amount(foreign ? 50000 : 500000, foreign ? 2000000 : 20000000), -1, "开户金额");
            m_chains[c].opened = true;
            ++m_sum.openings;
        }
        // A step writes one or two rows, and two only when at least two are left, so the count
        // ends exactly on the total.
        while (Left() > 0)
            Step();
        m_sum.movements = m_written;
        m_sum.lastDate = m_date;
        return m_sum;
    }

private:
    std::int64_t Left() const { return m_total - m_written; }

    // Both ends are included, and lo must not exceed hi; callers check the balance first so that
    // their upper bound stays above the lower. Each draw moves the generator on, so adding or
    // reordering draws changes all later data for the same seed. The standard does not fix the
    // distribution's algorithm, so another standard library may give other rows.
    std::int64_t Amount(std::int64_t lo, std::int64_t hi)
    {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(m_rng);
    }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p; }
    // The list must not be empty, or the upper bound would be -1. Setup guarantees this for both
    // category lists.
    template <class T>
    const T& Pick(const std::vector<T>& v)
    {
        return v[std::size_t(Amount(0, std::int64_t(v.size()) - 1))];
    }

    void Exec(const char* sql) { m_conn.Execute(QString::fromUtf8(sql)); }

    // The integers take places 1 to n in the order given, and the text, if there is one, takes
    // place n + 1. The result is the new row's id.
    std::int64_t Insert(const char* sql, std::initializer_list<std::int64_t> ints, const char* text = nullptr)
    {
        Statement st(m_conn, sql);
        int i = 1;
        for (std::int64_t v : ints)
            st.BindAt(i++, v);
        if (text)
            st.BindAt(i, text);
        st.Run();
        return m_conn.LastInsertRowId();
    }

    void Setup()
    {
        Exec("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
             "VALUES ('美元', '$', 1, 0, 2, 7.1)");
        // Each id has to be read before the next insert, which would replace it.
        const std::int32_t usd = std::int32_t(m_conn.LastInsertRowId());
        Exec("INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('工资卡', '6222 0001', 1, 1, 2)");
        const std::int32_t salary = std::int32_t(m_conn.LastInsertRowId());
        Exec("INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('信用卡', '4392 0002', 2, 1, 3)");
        const std::int32_t credit = std::int32_t(m_conn.LastInsertRowId());
        Exec("INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('外币账户', '6013 0003', 1, 1, 4)");
        const std::int32_t foreign = std::int32_t(m_conn.LastInsertRowId());

        Recordset rs;
        rs.Open(QStringLiteral("SELECT nID, fRate, bMain FROM [Currency] ORDER BY nID"), &m_conn);
        std::int32_t main = 1;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const std::int32_t id = rs.GetLong("nID");
            // The table is indexed directly by currency id, so gaps between ids are filled with a
            // rate of 1.0.
            if (m_rates.size() <= std::size_t(id))
                m_rates.resize(std::size_t(id) + 1, 1.0);
            m_rates[std::size_t(id)] = rs.GetDouble("fRate");
            if (rs.GetBool("bMain"))
                main = id;
        }
        rs.Close();
        rs.Open(QStringLiteral("SELECT nID FROM Account WHERE nID NOT IN (%1, %2, %3) ORDER BY nID LIMIT 1")
                    .arg(salary).arg(credit).arg(foreign),
                &m_conn);
        // The savings account is the lowest-numbered one that was there before the three added
        // above; one is inserted only when the ledger had none.
        std::int32_t savings = 0;
        if (!rs.IsEOF())
            savings = rs.GetLong("nID");
        rs.Close();
        if (savings == 0) {
            Exec("INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('银行储蓄卡', '', 1, 1, 1)");
            savings = std::int32_t(m_conn.LastInsertRowId());
        }
        m_main = main;
        m_usd = usd;
        // Cash (account 0) has no Account row.
        const std::pair<std::int32_t, std::int32_t> chains[] = {
            {0, main}, {savings, main}, {salary, main}, {credit, main}, {savings, usd}, {foreign, usd}};
        // The order matters: cash must land at index 0, where Step looks for it.
        for (const auto& [a, c] : chains)
            m_chains.push_back(Chain{a, c});
        // Loans and repayments only on accounts their editors offer (enabled, of a kind 1 to 100;
        // never cash), so that every demo loan can be opened and changed there.
        for (Chain& chain : m_chains) {
            Statement st(m_conn, "SELECT count(*) FROM Account WHERE nID=?1 AND bEnable=TRUE AND nType>=1 AND nType<=100");
            st.Bind(chain.account);
            chain.forLoans = st.Step() && st.GetLong(0) > 0;
        }

        rs.Open(QStringLiteral("SELECT InExpSubSort.nID AS nID, InExpSort.nType AS nType FROM InExpSubSort "
                               "JOIN InExpSort ON InExpSubSort.nParentID = InExpSort.nID ORDER BY InExpSubSort.nID"),
                &m_conn);
        for (; !rs.IsEOF(); rs.MoveNext())
            (rs.GetShort("nType") == 0 ? m_incomeSubs : m_expenseSubs).push_back(rs.GetLong("nID"));
        rs.Close();
        // The -1 stands in when the ledger has no category of this kind, the same value that rows
        // without a category carry.
        if (m_incomeSubs.empty())
            m_incomeSubs.push_back(-1);
        if (m_expenseSubs.empty())
            m_expenseSubs.push_back(-1);
    }

    // The day of the next row: rows spread evenly over the span, in order.
    void AdvanceDate()
    {
        // Multiplying before dividing keeps the fraction: with 10,000 rows over 1,250 days, the
        // row after 4,000 written falls on day 500. The written count stays below the total, so
        // the last day is still inside the span.
        const std::int32_t d = DateToDateInt(m_start.addDays(m_written * m_days / std::max<std::int64_t>(m_total, 1)));
        if (d != m_date) {
            m_date = d;
            // Serials count from 0 within each day, so date and serial together give the order of
            // posting.
            m_serial = 0;
        }
    }

    // Writes one movement and returns its row id. The amount is signed, positive into the chain;
    // for type 2 the amount passed in is ignored and worked out from the balance.
    std::int64_t Post(std::size_t chain, int type, std::int64_t amount, std::int32_t subsort, const char* remark)
    {
        Chain& c = m_chains[chain];
        if (type == 2) {
            // A settlement states the balance: here the balance rounded down to whole hundreds.
            const std::int64_t stated = (c.balance / 10000) * 10000;
            // A balance of 1,234,567 is stated as 1,230,000, giving a movement of -4,567; a
            // balance already on a whole hundred gives 0.
            amount = stated - c.balance;
        }
        c.balance += amount;
        Statement& st = *m_insert;
        // The statement is reused for every row, so all ten places are set each time, the remark
        // included even when it is null. This call fills the first seven.
        st.Bind(m_date, m_serial, std::int32_t(type), amount, c.account, c.curr, subsort);
        if (remark && *remark)
            st.BindAt(8, remark);
        else if (Chance(0.5))
            st.BindAt(8, nullptr);
        else
            st.BindAt(8, "");
        // The converted amount is in whole units, not hundredths: -10,000 at a rate of 7.1 is
        // stored as about -710.
        st.BindAt(9, double(amount) / 100.0 * m_rates[std::size_t(c.curr)]);
        st.BindAt(10, c.balance);
        st.Run();
        ++m_serial;
        ++m_written;
        return m_conn.LastInsertRowId();
    }

    // Draws until a chain fits, so it would loop forever if none did. Repay can ask for a loan
    // chain safely in this respect because the loan itself was posted to one in the same currency.
    std::size_t ChainOf(std::int32_t curr, bool forLoans = false)
    {
        for (;;) {
            const std::size_t c = std::size_t(Amount(0, std::int64_t(m_chains.size()) - 1));
            if (m_chains[c].curr == curr && (m_chains[c].forLoans || !forLoans))
                return c;
        }
    }

    // The chain at c, or the next one a loan may be posted to.
    std::size_t LoanChainFrom(std::size_t c) const
    {
        // Ends because the salary account added in Setup is enabled and of kind 1, so at least one
        // chain qualifies.
        while (!m_chains[c].forLoans)
            c = (c + 1) % m_chains.size();
        return c;
    }

    // Nothing flows into a chain above this (500,000.00): balances stay far inside 32 bits.
    static constexpr std::int64_t kFull = 50000000;
    // Tested before a posting, so one inflow may still carry a balance past the limit. The largest
    // is an exchange of 1,000,000 at 7.1, which adds 7,100,000.
    bool Full(std::size_t c) const { return m_chains[c].balance > kFull; }

    // Income when the chain runs low, expense when it runs high.
    void IncomeOrExpense(std::size_t c)
    {
        const std::int64_t b = m_chains[c].balance;
        // An expense is at most 80,000 and is taken only from 100,000 upwards, so it leaves at
        // least 20,000 and cannot make the balance negative.
        const bool income = b < 100000 ? true : Full(c) ? false : Chance(0.35);
        const char* remark = kRemarks[Amount(0, 9)];
        if (income)
            Post(c, 1, Amount(10000, 800000), Pick(m_incomeSubs), remark);
        else
            Post(c, 1, -Amount(500, 80000), Pick(m_expenseSubs), remark);
    }

    // One roll from 0 to 99 picks the kind of movement by bands. A choice the balances do not
    // allow becomes a single income or expense row. With one row left the paired kinds are
    // skipped, and any roll below 21 then falls to the settlement.
    void Step()
    {
        AdvanceDate();
        const std::int64_t left = Left();
        const int roll = int(Amount(0, 99));
        if (left >= 2 && roll < 10) {  // transfer between two accounts of one currency
            const std::size_t from = ChainOf(m_main);
            std::size_t to = ChainOf(m_main);
            if (to == from || m_chains[from].balance < 10000)
                return IncomeOrExpense(from);
            if (Full(to))
                return IncomeOrExpense(to);
            // At most half the balance moves, capped at 5,000.00. The check for 10,000 above keeps
            // the upper bound at 5,000 or more, well over the lower one.
            const std::int64_t x = Amount(100, std::min<std::int64_t>(m_chains[from].balance / 2, 500000));
            Post(from, 4, -x, -1, "转账");
            Post(to, 101, x, -1, "转账");
            ++m_sum.pairs;
        } else if (left >= 2 && roll < 15) {  // deposit into or withdrawal from a bank account, against cash
            const std::size_t bank = ChainOf(m_main);
            const std::size_t cash = 0;
            if (bank == cash)
                return IncomeOrExpense(bank);
            // Money goes from the fuller side to the other. The bank row is posted first either
            // way, and the two amounts cancel out.
            const bool deposit = m_chains[cash].balance > m_chains[bank].balance;
            const std::size_t src = deposit ? cash : bank;
            if (m_chains[src].balance < 10000)
                return IncomeOrExpense(src);
            if (Full(deposit ? bank : cash))
                return IncomeOrExpense(deposit ? bank : cash);
            const std::int64_t x = Amount(100, std::min<std::int64_t>(m_chains[src].balance / 2, 300000));
            Post(bank, 3, deposit ? x : -x, -1, deposit ? "存入" : "取出");
            Post(cash, 100, deposit ? -x : x, -1, deposit ? "存入" : "取出");
            ++m_sum.pairs;
        } else if (left >= 2 && roll < 19) {  // currency exchange
            const bool buy = Chance(0.5);
            const std::size_t from = ChainOf(buy ? m_main : m_usd);
            const std::size_t to = ChainOf(buy ? m_usd : m_main);
            if (m_chains[from].balance < 100000)
                return IncomeOrExpense(from);
            if (Full(to))
                return IncomeOrExpense(to);
            const std::int64_t x = Amount(1000, std::min<std::int64_t>(m_chains[from].balance / 3, 1000000));
            const double rate = m_rates[std::size_t(m_usd)];
            // The rate is main currency per dollar, and fractions of a hundredth are dropped:
            // 10,000 buys 1,408 at 7.1.
            const std::int64_t y = buy ? std::int64_t(double(x) / rate) : std::int64_t(double(x) * rate);
            Post(from, 6, -x, -1, "兑换");
            Post(to, 103, y, -1, "兑换");
            ++m_sum.pairs;
        } else if (roll < 21) {
            Post(std::size_t(Amount(0, std::int64_t(m_chains.size()) - 1)), 2, 0, -1, "结算");
            ++m_sum.settlements;
        } else if (roll < 24) {
            NewLoan();
        } else if (roll < 28 && !m_loans.empty()) {
            Repay();
        } else {
            IncomeOrExpense(std::size_t(Amount(0, std::int64_t(m_chains.size()) - 1)));
        }
    }

    void NewLoan()
    {
        const std::size_t c = LoanChainFrom(std::size_t(Amount(0, std::int64_t(m_chains.size()) - 1)));
        // Lending needs more than 2,000.00 in the chain; a full chain then always lends, others do
        // so six times in ten. Otherwise the loan is borrowed.
        const int action = m_chains[c].balance > 200000 && (Full(c) || Chance(0.6)) ? 0 : 1;
        if (action == 1 && Full(c))
            return IncomeOrExpense(c);
        const std::int64_t x = action == 0 ? Amount(1000, std::min<std::int64_t>(m_chains[c].balance / 4, 2000000))
                                           : Amount(10000, 2000000);
        const std::int64_t movement = Post(c, 5, action == 0 ? -x : x, -1, "借贷");
        const QString due = FormatDateText(DateIntToDate(m_date).addDays(Amount(30, 365)));
        const char* person = kPersons[Amount(0, 5)];
        Statement(m_conn, "INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (?1, 0, ?2, ?3, ?4)")
            .Bind(std::int32_t(action), person, due, movement)
            .Run();
        // The id read here is that of the Loanbook row, the latest insert, while movement holds
        // the id of the InOut row.
        m_loans.push_back(OpenLoan{m_conn.LastInsertRowId(), m_chains[c].curr, action, x});
        ++m_sum.loans;
    }

    void Repay()
    {
        const std::size_t k = std::size_t(Amount(0, std::int64_t(m_loans.size()) - 1));
        OpenLoan loan = m_loans[k];
        // The repayment may go through another account than the loan did, as long as the currency
        // is the same.
        const std::size_t c = ChainOf(loan.curr, true);
        // A borrowed loan is paid back from the account: keep the account above water.
        std::int64_t x = Chance(0.4) ? loan.outstanding : Amount(1, loan.outstanding);
        if ((loan.action == 1 && m_chains[c].balance < x) || (loan.action == 0 && Full(c)))
            return IncomeOrExpense(c);
        const std::int64_t movement = Post(c, 102, loan.action == 0 ? x : -x, -1, "还款");
        Insert("INSERT INTO LNReturn (nLNID, nInOutID) VALUES (?1, ?2)", {loan.id, movement});
        ++m_sum.repayments;
        // The change is made on a copy, which is either written back or, at zero, dropped along
        // with its entry after the loan is marked as settled.
        loan.outstanding -= x;
        if (loan.outstanding <= 0) {
            Statement(m_conn, "UPDATE Loanbook SET nOK=1 WHERE nID=?1").Bind(loan.id).Run();
            m_loans.erase(m_loans.begin() + std::ptrdiff_t(k));
        } else {
            m_loans[k] = loan;
        }
    }

    Connection& m_conn;
    std::mt19937 m_rng;
    DemoSummary m_sum;
    std::vector<Chain> m_chains;
    std::vector<double> m_rates;
    std::vector<std::int32_t> m_incomeSubs, m_expenseSubs;
    std::vector<OpenLoan> m_loans;
    std::int32_t m_main = 1, m_usd = 2;
    std::unique_ptr<Statement> m_insert;
    std::int64_t m_total = 0, m_written = 0, m_days = 1;
    QDate m_start;
    std::int32_t m_date = 0;
    std::int32_t m_serial = 0;
};
}  // namespace

DemoSummary FillDemoLedger(Connection& conn, std::int64_t movements, std::uint32_t seed)
{
    Transaction tx(conn);
    // The commit comes only after the whole run, so an exception on the way skips it.
    DemoSummary s = Generator(conn, seed).Run(movements);
    tx.Commit();
    return s;
}

DemoSummary MakeDemoLedger(const QString& path, std::int64_t movements, std::uint32_t seed)
{
    DemoSummary summary;
    if (IsServerDatabaseName(path)) {
        // An empty server database (Create refuses one with a ledger), made whole in one transaction.
        Connection conn(path, Connection::OpenMode::Create);
        // FillDemoLedger opens a second Transaction while this one is alive, so this path depends
        // on the class allowing them to nest.
        Transaction tx(conn);
        CreateSchema(conn);
        AddStartingContent(conn);
        summary = FillDemoLedger(conn, movements, seed);
        tx.Commit();
        return summary;
    }
    // The callback stores its result through a reference to the local summary, so it has to run
    // before this call returns.
    CreateNewDatabase(path, [&](Connection& conn) { summary = FillDemoLedger(conn, movements, seed); });
    return summary;
}
