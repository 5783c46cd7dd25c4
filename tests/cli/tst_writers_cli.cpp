// Several pvledger processes writing into one chain at once — back-dated postings and new loans,
// on one file or (PV_TEST_ENGINE=pg) one server database: every id a program reported is there
// with its amount, every refusal says to retry and names the database, no (nDate, nSerial) twice,
// every running balance right and `pvledger check` clean.
#include "LedgerRun.h"
#include "Statement.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// One writer: `rounds` commands, a posting and a loan taking turns, each on a day of February
// chosen so the writers keep inserting before each other's rows. Each line of OK is "P id" or
// "L id"; each refusal is written to BAD and ended by "--" (see RunWritersAtOnce).
const char kWriter[] = R"SH(
p=$1; db=$2; amount=$3; person=$4; rounds=$5; seed=$6; ok=$7; bad=$8; i=0
: > "$ok"; : > "$bad"
while [ $i -lt "$rounds" ]; do
  d=$(printf '2020-02-%02d' $(( (i * 11 + seed) % 28 + 1 )))
  if [ $((i % 2)) -eq 0 ]; then
    kind=P; set -- post "$db" --account 1 --currency 1 --amount "$amount" --date "$d"
  else
    kind=L; set -- loan add "$db" --action borrow --person "$person" --amount "$amount" --date "$d" \
                   --due 2020-06-30 --account 1 --currency 1
  fi
  if id=$("$p" "$@" 2>"$bad.last"); then
    echo "$kind $id" >> "$ok"
  else
    { cat "$bad.last"; echo "--"; } >> "$bad"
  fi
  i=$((i + 1))
done
)SH";

std::int64_t Scalar(Connection& c, const QString& sql)
{
    Statement st(c, sql);
    return st.Step() ? st.GetInt64(0) : -1;
}

class Writers : public ::testing::TestWithParam<int> {};

TEST_P(Writers, WritingIntoOneChainAtOnce)
{
    const int count = GetParam();
    const int rounds = 40;
    TestDir dir;
    const QString path = dir.file("shared.pvd");
    MakeTestDatabase(path).reset();
    const QString db = TestDatabaseName(path);
    // The chain's opening row, then one posting the writers insert before.
    const LedgerResult first = RunLedger({"post", db, "--account", "1", "--currency", "1", "--amount", "0",
                                          "--date", "2020-03-01", "--opening", "0@2020-01-01"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();

    struct Writer {
        QString amount;
        std::int64_t cents = 0;
        QString person;
    };
    std::vector<Writer> writers;
    std::vector<QStringList> values;
    for (int k = 0; k < count; ++k) {
        Writer w;
        w.cents = 100 * (k + 1) + k + 1;  // 1.01, 2.02, …: a sum shows whose rows are missing
        w.amount = QStringLiteral("%1.%2").arg(k + 1).arg(k + 1, 2, 10, QLatin1Char('0'));
        w.person = QStringLiteral("写入者%1").arg(k + 1);
        values.push_back({db, w.amount, w.person, QString::number(rounds), QString::number(k * 5)});
        writers.push_back(std::move(w));
    }
    const std::vector<WriterOutcome> outcomes = RunWritersAtOnce(kWriter, values, dir.path());

    Connection c(db, Connection::OpenMode::ReadOnly);
    std::int64_t expected = 0, movements = 0, loans = 0;
    const QString where = TestOnServer() ? QStringLiteral("127.0.0.1") : QFileInfo(path).absoluteFilePath();
    for (int k = 0; k < count; ++k) {
        const Writer& w = writers[std::size_t(k)];
        SCOPED_TRACE(w.person.toStdString());
        const QStringList& lines = outcomes[std::size_t(k)].lines;
        const QStringList& refusals = outcomes[std::size_t(k)].refusals;
        EXPECT_EQ(lines.size() + refusals.size(), rounds);
        EXPECT_GT(lines.size(), 0);
        for (const QString& line : lines) {
            bool isNumber = false;
            const int id = line.section(' ', 1).toInt(&isNumber);
            ASSERT_TRUE(isNumber) << line.toStdString();
            if (line.startsWith('P')) {
                EXPECT_EQ(Scalar(c, QStringLiteral("SELECT nInOut FROM InOut WHERE nID = %1").arg(id)), w.cents)
                    << line.toStdString();
            } else {
                // A borrowed sum comes into the account: its movement is the loan's, with the amount.
                EXPECT_EQ(Scalar(c, QStringLiteral("SELECT InOut.nInOut FROM Loanbook JOIN InOut ON InOut.nID = "
                                                   "Loanbook.nInOutID WHERE Loanbook.nID = %1")
                                        .arg(id)),
                          w.cents)
                    << line.toStdString();
                ++loans;
            }
            expected += w.cents;
            ++movements;
        }
        for (const QString& refusal : refusals) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("重试")) || refusal.contains(QStringLiteral("锁定")))
                << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(where)) << refusal.toStdString();
        }
    }
    EXPECT_EQ(Scalar(c, "SELECT count(*) FROM InOut"), 2 + movements);
    EXPECT_EQ(Scalar(c, "SELECT count(*) FROM Loanbook"), loans);
    EXPECT_EQ(Scalar(c, "SELECT count(*) FROM (SELECT nDate FROM InOut GROUP BY nDate, nSerial "
                        "HAVING count(*) > 1) twice"),
              0);
    // Each running balance is the one before it plus the row's amount (the check below says so too,
    // but this names the first wrong row).
    Statement chain(c, "SELECT nID, nInOut, nSurplus FROM InOut WHERE nAccountID = 1 AND nCurrID = 1 "
                       "ORDER BY nDate, nSerial");
    std::int64_t balance = 0;
    while (chain.Step()) {
        balance += chain.GetInt64(1);
        ASSERT_EQ(chain.GetInt64(2), balance) << "row " << chain.GetInt64(0);
    }
    EXPECT_EQ(balance, expected);
    const LedgerResult check = RunLedger({"check", db});
    EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, Writers, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "Programs"; });
}  // namespace
