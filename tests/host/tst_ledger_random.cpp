// Thousands of random adds, edits and deletes; after every step the table must equal a model
// that recomputes every balance from scratch, and the invariant check must find nothing.
#include "LedgerCheck.h"
#include "LedgerFixture.h"
#include "MoneyText.h"

#include <map>
#include <optional>
#include <random>
#include <sstream>

namespace {
// The ledger as a list of movements. Balances are never stored: they are recomputed from the
// amounts in date order, with each settlement row holding its stated balance.
class Model {
public:
    struct Move {
        std::int32_t date, serial, type, account, curr, subsort;
        std::int64_t amount;  // rows of any type but 2
        std::int64_t stated;  // settlement rows
        QString remark;
    };
    std::map<std::int32_t, Move> moves;  // by nID

    std::int32_t NextSerial(std::int32_t date) const
    {
        std::int32_t s = -1;
        for (const auto& [id, m] : moves)
            if (m.date == date)
                s = std::max(s, m.serial);
        return s + 1;
    }

    // Balance of the chain after every row before (date, serial), or nothing when there is none.
    std::optional<std::int64_t> BalanceBefore(std::int32_t account, std::int32_t curr, std::int32_t date,
                                              std::int32_t serial) const
    {
        std::optional<std::int64_t> result;
        for (const auto& [id, e] : Expected())
            if (e.account == account && e.curr == curr && std::pair(e.date, e.serial) < std::pair(date, serial))
                result = e.surplus;  // Expected() is in chain order
        return result;
    }

    void Add(std::int32_t id, std::int32_t account, std::int32_t curr, std::int64_t amount, std::int32_t date,
             std::int32_t subsort, const QString& remark, std::int32_t type)
    {
        const std::int32_t serial = NextSerial(date);
        Move m{date, serial, type, account, curr, subsort, amount, 0, remark};
        if (type == 2)
            m.stated = BalanceBefore(account, curr, date, serial).value() + amount;
        moves[id] = m;
    }

    void Edit(std::int32_t id, std::int32_t newID, std::int32_t account, std::int32_t curr, std::int64_t amount,
              std::int32_t date, std::int32_t subsort, const QString& remark)
    {
        Move m = moves.at(id);
        if (date != m.date) {
            moves.erase(id);
            Add(newID, account, curr, amount, date, subsort, remark, m.type);
            return;
        }
        m.account = account;
        m.curr = curr;
        m.amount = amount;
        m.subsort = subsort;
        m.remark = remark;
        moves.erase(id);
        if (m.type == 2)
            m.stated = BalanceBefore(account, curr, m.date, m.serial).value() + amount;
        moves[id] = m;
    }

    struct Expect {
        std::int32_t id, date, serial, type, account, curr;
        std::int64_t inout, surplus;
    };
    // Every row with its amount and balance, chain by chain in date order.
    std::vector<std::pair<std::int32_t, Expect>> Expected() const
    {
        std::vector<Expect> rows;
        for (const auto& [id, m] : moves)
            rows.push_back(Expect{id, m.date, m.serial, m.type, m.account, m.curr, m.amount, 0});
        std::sort(rows.begin(), rows.end(), [](const Expect& a, const Expect& b) {
            return std::tie(a.account, a.curr, a.date, a.serial) < std::tie(b.account, b.curr, b.date, b.serial);
        });
        std::vector<std::pair<std::int32_t, Expect>> out;
        std::int64_t running = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Expect& e = rows[i];
            if (i == 0 || rows[i - 1].account != e.account || rows[i - 1].curr != e.curr)
                running = 0;
            if (e.type == 2) {
                e.inout = moves.at(e.id).stated - running;
                running = moves.at(e.id).stated;
            } else {
                running += e.inout;
            }
            e.surplus = running;
            out.emplace_back(e.id, e);
        }
        return out;
    }
};

class LedgerRandom : public LedgerFixture, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    Model model;
    std::mt19937 rng{GetParam()};
    std::vector<std::pair<std::int32_t, std::int32_t>> chains;

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    std::int32_t RandomDate()
    {
        return DateToDateInt(QDate(2008, 1, 1).addDays(Uniform(0, 120)));
    }
    QString RandomRemark()
    {
        static const char* const remarks[] = {"", "超市", "O'Brien 的书", "房租", "工资"};
        return QString::fromUtf8(remarks[Uniform(0, 4)]);
    }
    std::int16_t RandomType()
    {
        static const std::int16_t types[] = {1, 1, 1, 1, 2, 3, 4, 5, 6, 100, 101, 102, 103};
        return types[Uniform(0, 12)];
    }

    // Non-opening rows, the only ones a step may move or delete.
    std::vector<std::int32_t> Movable() const
    {
        std::vector<std::int32_t> ids;
        for (const auto& [id, m] : model.moves)
            if (m.type != 0)
                ids.push_back(id);
        return ids;
    }

    std::string Step(int step)
    {
        std::ostringstream what;
        const int kind = Uniform(0, 99);
        const auto movable = Movable();
        if (kind < 40 || movable.empty()) {
            const auto [a, c] = chains[std::size_t(Uniform(0, int(chains.size()) - 1))];
            const std::int64_t x = Uniform(-50000, 50000);
            const std::int32_t d = RandomDate();
            const std::int16_t t = RandomType();
            const QString r = RandomRemark();
            what << "add " << a << "," << c << " " << x << " on " << d << " type " << t;
            const std::int32_t id = oper.AddInOut(a, c, std::int32_t(x), d, step, r, t);
            EXPECT_EQ(model.moves.count(id), 0u) << "an nID used twice";
            model.Add(id, a, c, x, d, step, r, t);
        } else if (kind < 55) {
            const std::int32_t id = movable[std::size_t(Uniform(0, int(movable.size()) - 1))];
            what << "delete " << id;
            oper.DeleteInOut(id);
            model.moves.erase(id);
        } else {
            // Any row may change amount and remark; only movements may change date or chain.
            std::vector<std::int32_t> all;
            for (const auto& [id, m] : model.moves)
                all.push_back(id);
            const bool anyRow = kind < 65;
            const auto& pool = anyRow || movable.empty() ? all : movable;
            const std::int32_t id = pool[std::size_t(Uniform(0, int(pool.size()) - 1))];
            const Model::Move m = model.moves.at(id);
            std::int32_t a = m.account, c = m.curr, d = m.date;
            std::int64_t x = m.type == 2 ? Uniform(-20000, 20000) : m.amount;
            QString r = m.remark;
            const int change = anyRow || m.type == 0 ? Uniform(0, 2) : Uniform(0, 6);
            if (change == 0 || change == 4 || change == 6)
                x = Uniform(-50000, 50000);
            if (change == 1)
                r = RandomRemark() + QString::number(step);
            if (change == 3 || change == 4)
                d = RandomDate();
            if (change == 5 || change == 6) {
                std::tie(a, c) = chains[std::size_t(Uniform(0, int(chains.size()) - 1))];
                // A move needs a row of the new chain before the movement's place.
                if (!model.BalanceBefore(a, c, m.date, m.serial))
                    std::tie(a, c) = std::pair(m.account, m.curr);
            }
            what << "edit " << id << " (type " << m.type << ") to " << a << "," << c << " " << x << " on " << d
                 << " remark " << r.toStdString();
            const std::int32_t newID = oper.EditInOut(id, a, c, std::int32_t(x), d, step, r);
            if (d != m.date) {
                EXPECT_NE(newID, id);
                EXPECT_EQ(model.moves.count(newID), 0u);
            } else {
                EXPECT_EQ(newID, id);
            }
            model.Edit(id, newID, a, c, x, d, step, r);
        }
        return what.str();
    }

    void Compare()
    {
        ExpectClean();
        const auto rows = All();
        const auto expected = model.Expected();
        ASSERT_EQ(rows.size(), expected.size());
        std::map<std::int32_t, Model::Expect> byId(expected.begin(), expected.end());
        for (const LedgerRow& row : rows) {
            SCOPED_TRACE(testing::Message() << "nID " << row.id);
            EXPECT_EQ(byId.count(row.id), 1u) << "unexpected row " << row;
            if (byId.count(row.id) != 1u || model.moves.count(row.id) != 1u)
                continue;
            const Model::Expect& e = byId.at(row.id);
            const Model::Move& m = model.moves.at(row.id);
            EXPECT_EQ(row.date, e.date) << row;
            EXPECT_EQ(row.serial, e.serial) << row;
            EXPECT_EQ(row.type, e.type) << row;
            EXPECT_EQ(row.account, e.account) << row;
            EXPECT_EQ(row.curr, e.curr) << row;
            EXPECT_EQ(row.inout, e.inout) << row;
            EXPECT_EQ(row.surplus, e.surplus) << row;
            EXPECT_EQ(row.conversion, double(e.inout) / 100.0 * Rate(e.curr)) << row;
            if (m.type != 0) {
                EXPECT_EQ(row.subsort, m.subsort) << row;
                EXPECT_EQ(row.remark, m.remark) << row;
            }
        }
        for (const LedgerViolation& v : CheckLedger(*conn).violations)
            ADD_FAILURE() << FormatViolation(v).toStdString();
    }
};
}  // namespace

TEST_P(LedgerRandom, EveryStepKeepsEveryBalance)
{
    // Commits need not reach the disk for this test; the posting logic is the same.
    conn->Execute("PRAGMA synchronous=OFF");
    chains = {{bank, kCny}, {card, kCny}, {wallet, kCny}, {bank, usd}, {0, kCny}};
    for (const auto& [a, c] : chains) {
        SCOPED_TRACE(testing::Message() << "account " << a << " currency " << c);
        const std::int32_t amount = Uniform(0, 500000);
        const std::int32_t opened = Open(a, c, amount, 20080101);
        EXPECT_EQ(opened, 20080101);
        if (opened != 20080101)
            continue;
        const std::int32_t id = Chain(a, c).front().id;
        model.moves[id] = Model::Move{20080101, model.NextSerial(20080101), 0, a, c, -1, amount, 0, QString()};
    }
    // The random steps need every chain opened.
    ASSERT_FALSE(HasFailure());
    // A few settlement rows from the start, so that walks stop early from the first step.
    for (int i = 0; i < 6; ++i) {
        const auto [a, c] = chains[std::size_t(i % chains.size())];
        const std::int32_t d = RandomDate();
        const std::int32_t id = oper.AddInOut(a, c, 1000 * i, d, -1, "结算", 2);
        model.Add(id, a, c, 1000 * i, d, -1, "结算", 2);
    }
    Compare();
    for (int step = 1; step <= 2500; ++step) {
        const std::string what = Step(step);
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        Compare();
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LedgerRandom, ::testing::Values(1u, 20080507u));
