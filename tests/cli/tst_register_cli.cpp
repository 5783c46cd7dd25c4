// pvledger register on a demo ledger against the table read beside it: the rows in
// the day order, the other account of each pair, the running balances of one chain, and the
// three totals as the record query sums them.
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

namespace {
// "收入：1,234.50" in hundredths.
std::int64_t Hundredths(const QString& status)
{
    // Everything after the first full-width colon is kept; a text without one gives an empty
    // string, which reads as 0.
    QString n = status.section(QStringLiteral("："), 1);
    n.remove(',');
    // Rounded, not truncated: 0.29 * 100.0 is slightly below 29 in binary and a plain cast would
    // give 28.
    return std::llround(n.toDouble() * 100.0);
}

// The three vectors run in parallel, one entry per row in register order. The sums are in
// hundredths, and expense keeps its sign, so it is zero or negative.
struct Expected {
    std::vector<std::int64_t> ids, surplus;
    std::vector<QString> other;  // the other leg's account name, "" for no pair
    std::int64_t income = 0, expense = 0;
};

class RegisterCli : public ::testing::Test {
public:
    // Shared by the tests of the suite and filled once in SetUpTestSuite, so a test that changes
    // rows has to work on a copy.
    static inline TestDir dir;
    static inline QString db;

    static void SetUpTestSuite()
    {
        db = TestLedgerName(dir.file("register.pvd"));
        ASSERT_EQ(RunLedger({"demo", db, "3000"}).code, 0);
    }

    // The register computed from the table alone.
    static Expected Compute(const QString& where)
    {
        Expected e;
        std::int64_t inc = 0, exp = 0, incConv = 0, expConv = 0;
        std::set<std::int64_t> currencies;
        // The two legs of a pair sit on the same day with neighbouring serials, their types 97
        // apart: type 3 at serial 7 belongs to type 100 at serial 8, and each finds the other.
        // Type 102 is left out, and a row without a partner gets NULL. Account 0 is named by a
        // literal instead of a lookup in Account.
        const QString sql =
            "SELECT I.nID, I.nType, I.nInOut, I.nSurplus, I.fConversionInOut, I.nCurrID, "
            "(SELECT CASE WHEN P.nAccountID = 0 THEN '现金' ELSE (SELECT sName FROM Account WHERE nID = P.nAccountID) END "
            " FROM InOut P WHERE P.nDate = I.nDate AND ((I.nType IN (3, 4, 6) AND P.nSerial = I.nSerial + 1 AND P.nType = I.nType + 97) "
            " OR (I.nType > 99 AND I.nType <> 102 AND P.nSerial = I.nSerial - 1 AND P.nType = I.nType - 97))) "
            "FROM InOut I WHERE " + where + " ORDER BY I.nDate, I.nSerial";
        ForEachSqlRow(db, sql, [&](const SqlRow& row) {
            e.ids.push_back(row.Int(0));
            const std::int64_t type = row.Int(1), x = row.Int(2);
            e.surplus.push_back(row.Int(3));
            // Each row is rounded before it is summed: two conversions of 0.004 add up to 0
            // hundredths, not 1.
            const std::int64_t conv = std::llround(row.Double(4) * 100.0);
            currencies.insert(row.Int(5));
            e.other.push_back(row.IsNull(6) ? QString() : row.Text(6));
            // Only types 1 and 2 count towards the totals. The sign of nInOut picks the side, for
            // the converted sum too.
            if (type == 1 || type == 2) {
                (x >= 0 ? inc : exp) += x;
                (x >= 0 ? incConv : expConv) += conv;
            }
        });
        // Rows of every type count here, so a single transfer in a second currency is enough to
        // switch both totals to the converted sums.
        const bool mixed = currencies.size() > 1;
        e.income = mixed ? incConv : inc;
        e.expense = mixed ? expConv : exp;
        return e;
    }
};
}  // namespace

TEST_F(RegisterCli, RowsBalancesAndTotalsMatchTheTable)
{
    struct Case {
        QStringList options;
        QString where;
        // True when account and currency are both fixed; only then is a running balance expected.
        bool oneChain;
    };
    // Each where must select exactly the rows its options do; BETWEEN makes both end dates
    // inclusive.
    const Case cases[] = {
        {{"--account", "1", "--currency", "1"}, "I.nAccountID = 1 AND I.nCurrID = 1", true},
        {{"--account", "0", "--currency", "1", "--from", "2016-01-01", "--to", "2016-06-30"},
         "I.nAccountID = 0 AND I.nCurrID = 1 AND I.nDate BETWEEN 20160101 AND 20160630", true},
        {{"--currency", "2"}, "I.nCurrID = 2", false},
        {{"--account", "4"}, "I.nAccountID = 4", false},
        {{"--from", "2017-01-01"}, "I.nDate >= 20170101", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const Expected e = Compute(c.where);
        // An empty selection would let the row loops pass without checking anything.
        ASSERT_FALSE(e.ids.empty());
        const LedgerResult r = RunLedger(QStringList{"register", db, "--json"} + c.options);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
        const QJsonArray rows = doc["rows"].toArray();
        ASSERT_EQ(std::size_t(rows.size()), e.ids.size());
        for (std::size_t i = 0; i < e.ids.size(); ++i) {
            const QJsonObject row = rows[int(i)].toObject();
            ASSERT_EQ(row["nID"].toInteger(), e.ids[i]) << i;
            if (c.oneChain)
                EXPECT_EQ(row["nSurplus"].toInteger(), e.surplus[i]) << i;
            else
                EXPECT_TRUE(row["balance"].isNull()) << i;
            if (!e.other[i].isEmpty()) {
                EXPECT_EQ(row["detail"].toString(), e.other[i]) << i;
            }
        }
        const QJsonObject status = doc["status"].toObject();
        EXPECT_EQ(Hundredths(status["income"].toString()), e.income);
        // The status shows expense as a positive figure, while the table's sum is negative.
        EXPECT_EQ(Hundredths(status["expense"].toString()), -e.expense);
        EXPECT_EQ(Hundredths(status["balance"].toString()), e.income + e.expense);

        // The text form: the same rows tab-separated, then the three totals.
        const LedgerResult t = RunLedger(QStringList{"register", db} + c.options);
        ASSERT_EQ(t.code, 0);
        const QStringList lines = t.out.split('\n', Qt::SkipEmptyParts);
        // Three more lines than rows, for the totals; SkipEmptyParts drops the empty piece after
        // the last newline.
        ASSERT_EQ(std::size_t(lines.size()), e.ids.size() + 3);
        for (std::size_t i = 0; i < e.ids.size(); ++i) {
            const QStringList cells = lines[int(i)].split('\t');
            ASSERT_EQ(cells.size(), 7) << lines[int(i)].toStdString();
            // The balance column stays present but empty outside a single chain, so the cell count
            // is 7 either way.
            EXPECT_EQ(cells[5].isEmpty(), !c.oneChain);
        }
        EXPECT_EQ(lines[lines.size() - 3], status["income"].toString());
        EXPECT_EQ(lines[lines.size() - 1], status["balance"].toString());
    }
}

TEST_F(RegisterCli, ARemarkCannotBreakTheColumns)
{
    const QString copy = CopyLedger(db, dir.file("remark.pvd"));
    // C++ turns these escapes into a real tab and newline before SQLite stores them; the output
    // must show them as backslash sequences.
    SqlExec(copy, "UPDATE InOut SET sRemark = 'a\tb\nc' WHERE nID = (SELECT min(nID) FROM InOut WHERE nAccountID = 1)");
    const LedgerResult t = RunLedger({"register", copy, "--account", "1", "--currency", "1"});
    ASSERT_EQ(t.code, 0);
    EXPECT_TRUE(t.out.contains("a\\tb\\nc")) << t.out.left(400).toStdString();
    for (const QString& line : t.out.split('\n', Qt::SkipEmptyParts).mid(0, 5))
        if (!line.startsWith(QStringLiteral("收入"))) {
            // Six tabs make seven cells; a raw tab would add one, and a raw newline would split
            // the row.
            EXPECT_EQ(line.count('\t'), 6) << line.toStdString();
        }
    EXPECT_EQ(RunLedger({"register", copy, "--currency", "99"}).code, 1);
    // February 30 is no calendar date and ends with code 2, unlike the currency above, which ends
    // with 1.
    EXPECT_EQ(RunLedger({"register", copy, "--from", "2017-02-30"}).code, 2);
}
