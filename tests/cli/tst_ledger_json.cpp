// pvledger's --json listings parsed back: the same rows, cells and status texts as the plain
// listing, and numbers that agree with the database and with the money texts.
#include "DemandQuery.h"
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// One demo ledger is made for the whole suite and shared, so the tests run nothing but listings on
// it; the test that needs odd remarks makes a ledger of its own. Json() runs a command twice,
// plain and with --json, and the tests walk the two results side by side by position. Row() asks
// the database directly, so numbers are held against what is stored and not just against the other
// listing.
class LedgerJson : public ::testing::Test {
public:
    static inline TestDir* dir = nullptr;
    static inline QString db;

    static void SetUpTestSuite()
    {
        dir = new TestDir;
        db = TestLedgerName(dir->file("demo.pvd"));
        ASSERT_EQ(RunLedger({"demo", db, "2000"}).code, 0);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // The JSON document of a command and its plain lines.
    static QJsonObject Json(const QStringList& args, QStringList& plain)
    {
        // These checks are EXPECT because ASSERT needs a function returning void. After a failed
        // run or parse the caller still gets an object, an empty one if the text was no JSON
        // object, and its own comparisons go on from there.
        const LedgerResult p = RunLedger(args);
        EXPECT_EQ(p.code, 0) << p.err.toStdString();
        // The newline that ends the output would otherwise leave an empty last entry, and the
        // tests count lines and index from the end.
        plain = p.out.split('\n', Qt::SkipEmptyParts);
        const LedgerResult j = RunLedger(args + QStringList{"--json"});
        EXPECT_EQ(j.code, 0) << j.err.toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(j.out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_TRUE(doc.isObject());
        return doc.object();
    }

    // The columns of the first row, in the order of the SELECT. Callers use at(0), which throws on
    // an empty result, or check the size before indexing.
    static std::vector<std::int64_t> Row(const QString& sql) { return SqlFirstRow(db, sql); }
};

// "1,234.56" for 123456 and -123456: the digits a money text must show for the hundredths.
QString Digits(std::int64_t hundredths)
{
    // The sign is dropped and no currency sign is added, so callers look for the result inside a
    // money text with contains().
    const std::int64_t a = hundredths < 0 ? -hundredths : hundredths;
    // The English locale groups the whole part by thousands, and the remainder is padded to two
    // digits: 123405 gives "1,234" and ".05", and 5 gives "0.05".
    return QLocale(QLocale::English).toString(qlonglong(a / 100)) + QString::asprintf(".%02lld", (long long)(a % 100));
}

// 20240305 splits into 2024, 202403 % 100 = 3 and 5, giving "2024-03-05". A number that is no
// date, such as 0, gives an empty text.
QString Iso(std::int64_t yyyymmdd)
{
    return QDate(int(yyyymmdd / 10000), int(yyyymmdd / 100 % 100), int(yyyymmdd % 100)).toString(Qt::ISODate);
}

// Rebuilds a plain line from a row's cells. A cell that is not a JSON string becomes an empty
// text, so a number written where a text belongs shows up as a mismatch.
QString Joined(const QJsonArray& cells)
{
    QStringList texts;
    for (const QJsonValue& v : cells)
        texts << v.toString();
    return texts.join('\t');
}
}  // namespace

TEST_F(LedgerJson, InfoHasEveryLineAndItsValues)
{
    QStringList plain;
    const QJsonObject o = Json({"info", db}, plain);
    QStringList texts;
    // The order of the keys matters: the texts are compared as one list with the plain lines, so
    // the sections must follow one another as they are printed, with the counts last.
    for (const char* key : {"currencies", "accounts", "sorts"})
        for (const QJsonValue& v : o[key].toArray())
            texts << v["text"].toString();
    texts << o["counts"]["text"].toString();
    // The plain listing starts with the file and the database's id.
    EXPECT_EQ(texts, plain.mid(2));
    EXPECT_TRUE(plain.value(0).endsWith(o["database"].toString()));
    // The counts come from the tables themselves, so an error shared by both listings would still
    // show.
    EXPECT_EQ(o["counts"]["movements"].toInteger(), Row("SELECT count(*) FROM InOut").at(0));
    EXPECT_EQ(o["counts"]["loans"].toInteger(), Row("SELECT count(*) FROM Loanbook").at(0));
    const QJsonObject first = o["currencies"].toArray().first().toObject();
    EXPECT_TRUE(first["text"].toString().contains(first["name"].toString()));
}

TEST_F(LedgerJson, LoansHaveTheSameRowsAndNumbersForTheirTexts)
{
    // The options go after "loans" and the ledger's path; the name just labels a failure.
    struct Case {
        const char* name;
        QStringList options;
    };
    const Case cases[] = {{"all", {}}, {"one currency", {"--currency", "1"}}, {"one person", {"--person", "张三"}},
                          {"unnamed", {"--unnamed"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList plain;
        const QJsonObject o = Json(QStringList{"loans", db} + c.options, plain);
        const QJsonArray loans = o["loans"].toArray();
        // A plain listing has one line a loan and then two status lines, so 3 loans make 5 lines.
        EXPECT_EQ(loans.size() + 2, plain.size());
        // The size check above does not stop the test, so the loop is bounded by both lists.
        for (int i = 0; i < loans.size() && i < plain.size(); ++i) {
            const QJsonObject l = loans[i].toObject();
            EXPECT_EQ(Joined(l["cells"].toArray()), plain[i]);
            // nInOut of a loan lent is negative in the ledger; the list shows it positive.
            const std::vector<std::int64_t> db = Row(
                QString("SELECT i.nInOut, i.nDate, l.nAction FROM Loanbook l JOIN InOut i ON i.nID=l.nInOutID "
                        "WHERE l.nID=%1").arg(l["nID"].toInt()));
            // Stops before the indexing below if the loan has no row joined to its movement.
            // Within the loop db is this row, not the ledger's path.
            ASSERT_EQ(db.size(), 3u);
            // nAction 0 is a loan lent: a stored -5000 must be listed as 5000. For other loans the
            // stored number is listed unchanged.
            EXPECT_EQ(l["amountHundredths"].toInteger(), db[2] == 0 ? -db[0] : db[0]);
            EXPECT_EQ(l["lent"].toBool(), db[2] == 0);
            EXPECT_EQ(l["date"].toString(), Iso(db[1]));
            EXPECT_TRUE(l["cells"][3].toString().contains(Digits(l["amountHundredths"].toInteger())));
            EXPECT_EQ(l["due"].toString(), l["cells"][4].toString());
            // An explicit null means there is no number to compare. A missing key is undefined
            // rather than null, so it would still be checked, as 0.00.
            if (!l["repaidHundredths"].isNull()) {
                EXPECT_TRUE(l["cells"][5].toString().contains(Digits(l["repaidHundredths"].toInteger())));
            }
            // The flag has no text of its own to match; it must be true exactly when the seventh
            // cell has something in it.
            EXPECT_EQ(l["settled"].toBool(), !l["cells"][6].toString().isEmpty());
        }
        const QJsonObject s = o["status"].toObject();
        // The status lines are found from the end, whatever the number of loans. value() gives an
        // empty text if the listing is too short, where an index would be out of range.
        EXPECT_EQ(s["uncollected"].toString(), plain.value(plain.size() - 2));
        EXPECT_EQ(s["owed"].toString(), plain.value(plain.size() - 1));
        EXPECT_TRUE(s["uncollected"].toString().contains(Digits(s["uncollectedHundredths"].toInteger())));
        EXPECT_TRUE(s["owed"].toString().contains(Digits(s["owedHundredths"].toInteger())));
    }
}

TEST_F(LedgerJson, QueryRowsAndTotals)
{
    // A condition as written, one with a descending sort, and one built from filter options. The
    // sorted one also shows that both listings keep the same order, since rows are compared by
    // position.
    const QStringList commands[] = {
        {"query", db, "1=1"},
        {"query", db, "nInOut<0", "--sort", "1028", "--desc"},
        {"query", db, "--filter", "--from", "2000-01-01", "--to", "2100-01-01", "--currency", "1"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        QStringList plain;
        const QJsonObject o = Json(command, plain);
        const bool filter = command.contains("--filter");
        // With --filter the plain listing first prints the condition it built. That line is taken
        // off so that row i is again plain[i].
        if (filter) {
            EXPECT_EQ(o["condition"].toString(), plain.value(0));
            plain.removeFirst();
        }
        const QJsonArray rows = o["rows"].toArray();
        // Without a row the loop below would check nothing and still pass.
        EXPECT_GT(rows.size(), 0);
        // Income, expense and balance each take a line after the rows.
        EXPECT_EQ(rows.size() + 3, plain.size());
        std::int64_t income = 0, expense = 0;
        for (int i = 0; i < rows.size() && i < plain.size(); ++i) {
            const QJsonObject r = rows[i].toObject();
            // The plain line puts the background before the cells, while the JSON keeps it as a
            // value beside them.
            EXPECT_EQ(r["background"].toString() + '\t' + Joined(r["cells"].toArray()), plain[i]);
            EXPECT_EQ(r["date"].toString(), r["cells"][0].toString());
            const std::int64_t amount = r["amountHundredths"].toInteger();
            EXPECT_TRUE(r["cells"][1].toString().contains(Digits(amount))) << r["cells"][1].toString().toStdString();
            // Whether a row is income, expense or neither depends on its type and amount together.
            // Rows that are neither stay out of both sums.
            const demand::Counts counts = demand::CountsAs(r["type"].toInt(), std::int32_t(amount));
            if (counts == demand::Counts::Income)
                income += amount;
            else if (counts == demand::Counts::Expense)
                expense += amount;
            EXPECT_EQ(r["cells"][4].toString(), demand::TypeLabel(r["type"].toInt(), std::int32_t(amount)));
        }
        const QJsonObject s = o["status"].toObject();
        EXPECT_EQ(s["income"].toString(), plain.value(plain.size() - 3));
        EXPECT_EQ(s["expense"].toString(), plain.value(plain.size() - 2));
        EXPECT_EQ(s["balance"].toString(), plain.value(plain.size() - 1));
        for (const char* key : {"income", "expense", "balance"})
            EXPECT_TRUE(s[key].toString().contains(Digits(s[QString(key) + "Hundredths"].toInteger()))) << key;
        // The expense is given as a positive number, so it is subtracted: income 10000 and expense
        // 2500 make a balance of 7500.
        EXPECT_EQ(s["balanceHundredths"].toInteger(),
                  s["incomeHundredths"].toInteger() - s["expenseHundredths"].toInteger());
        // Adding up the rows' amounts gives a meaningful total just when they share a currency, so
        // mixed listings skip this comparison.
        if (!s["mixedCurrencies"].toBool()) {
            EXPECT_EQ(s["incomeHundredths"].toInteger(), income);
            // The sum here keeps the rows' signs: -1250 and -300 add up to -1550, against a listed
            // expense of 1550.
            EXPECT_EQ(s["expenseHundredths"].toInteger(), -expense);
        }
    }
}

TEST_F(LedgerJson, RepaymentsOfALoan)
{
    // The loan with the most repayments gives the most rows to compare; the lowest nLNID settles a
    // tie, so the choice is the same on every run.
    const std::int64_t loan =
        Row("SELECT nLNID FROM LNReturn GROUP BY nLNID ORDER BY count(*) DESC, nLNID LIMIT 1").at(0);
    QStringList plain;
    const QJsonObject o = Json({"repayments", db, QString::number(loan)}, plain);
    EXPECT_EQ(o["loan"].toInteger(), loan);
    const QJsonArray rows = o["repayments"].toArray();
    EXPECT_GT(rows.size(), 0);
    // This listing has no status lines, so lines and rows match one to one.
    EXPECT_EQ(rows.size(), plain.size());
    for (int i = 0; i < rows.size() && i < plain.size(); ++i) {
        const QJsonObject r = rows[i].toObject();
        EXPECT_EQ(Joined(r["cells"].toArray()), plain[i]);
        const std::vector<std::int64_t> db =
            Row(QString("SELECT i.nInOut, i.nDate, l.nAction FROM LNReturn r JOIN InOut i ON i.nID=r.nInOutID "
                        "JOIN Loanbook l ON l.nID=r.nLNID WHERE r.nID=%1").arg(r["nID"].toInt()));
        ASSERT_EQ(db.size(), 3u);
        // The opposite case from the loans listing: here the sign is turned for loans with nAction
        // other than 0, where repaying takes money out. A repayment of a loan lent is listed as
        // stored.
        EXPECT_EQ(r["amountHundredths"].toInteger(), db[2] != 0 ? -db[0] : db[0]);
        EXPECT_EQ(r["date"].toString(), Iso(db[1]));
        EXPECT_TRUE(r["cells"][1].toString().contains(Digits(r["amountHundredths"].toInteger())));
    }
}

// The listings are written a row at a time; the document is still exactly the one the whole
// QJsonDocument writer makes of the same content, with rows, with one and with none.
TEST_F(LedgerJson, StreamedDocumentsAreWhatTheWholeDocumentWriterWrites)
{
    const std::int64_t loan = Row("SELECT nLNID FROM LNReturn GROUP BY nLNID ORDER BY count(*) DESC LIMIT 1")[0];
    const std::int64_t one = Row("SELECT nID FROM InOut ORDER BY nID LIMIT 1")[0];
    // As conditions, "1" holds for every row and "0" for none; the nID condition leaves a single
    // row. These are the places where commas and empty arrays are written differently.
    const QStringList cases[] = {
        {"query", db, "1"},
        {"query", db, QString("InOut.nID=%1").arg(one)},
        {"query", db, "0"},
        {"query", db, "--filter", "--from", "2000-01-01", "--to", "2100-01-01", "--node", "收支"},
        {"loans", db},
        {"loans", db, "--currency", "1"},
        {"loans", db, "--person", "没有这个人"},
        {"register", db},
        {"register", db, "--account", "0", "--currency", "1"},
        {"register", db, "--from", "1990-01-01", "--to", "1990-01-31"},
        {"repayments", db, QString::number(loan)},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const LedgerResult r = RunLedger(args + QStringList{"--json"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QByteArray streamed = r.out.toUtf8();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(streamed, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // Parsing and writing again gives the document writer's own form of the content.
        // QJsonObject keeps its keys sorted, so the streamed keys must come in that order too, and
        // indentation and the final newline must match byte for byte.
        EXPECT_EQ(streamed, doc.toJson(QJsonDocument::Indented));
    }
}

// Rows written straight to text escape as the document writer escapes: quotes, backslashes,
// every control character, DEL, characters of two, three and four bytes.
TEST_F(LedgerJson, StreamedTextsEscapeAsTheDocumentWriter)
{
    // This test changes remarks, so it must not use the suite's shared ledger.
    TestDir own;
    const QString file = TestLedgerName(own.file("odd.pvd"));
    ASSERT_EQ(RunLedger({"demo", file, "60"}).code, 0);
    QString odd = QStringLiteral("引号\" 反斜杠\\ /斜杠 é ¥ 😀 \x7f");
    // Adds U+0001 to U+001F, 31 characters in a row; NUL is left out.
    for (char16_t c = 1; c < 0x20; ++c)
        odd += QChar(c);
    // A quote inside an SQL text is written twice. replace() changes the string it is called on,
    // hence the copy.
    SqlExec(file, QStringLiteral("UPDATE InOut SET sRemark = '%1' WHERE nID IN (SELECT nID FROM InOut LIMIT 5)")
                      .arg(QString(odd).replace("'", "''")));
    // Runs after the first update, so the last movement ends with NULL even if it was among the
    // five. A remark that is missing is then listed along with the odd ones.
    SqlExec(file, "UPDATE InOut SET sRemark = NULL WHERE nID = (SELECT max(nID) FROM InOut)");
    for (const QStringList& args : {QStringList{"query", file, "1"}, QStringList{"register", file}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const LedgerResult r = RunLedger(args + QStringList{"--json"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QByteArray streamed = r.out.toUtf8();
        const QJsonDocument doc = QJsonDocument::fromJson(streamed);
        ASSERT_TRUE(doc.isObject());
        EXPECT_EQ(streamed, doc.toJson(QJsonDocument::Indented));
        // Looks for the escaped spelling, a backslash and u0001, in the raw bytes. Without it the
        // comparison above could pass on a listing that left the remark out.
        EXPECT_TRUE(streamed.contains("\\u0001\\u0002")) << "the odd remark is listed";
    }
}
