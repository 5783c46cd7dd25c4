// The person list's entries and renames on a small real database.
#include "Database.h"
#include "LoanData.h"
#include "PersonData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Runs the person list's reading, selection and renaming against real tables in a temporary
// database. Loan writes the rows, loans::ReadPersonEntries and loans::RenamePerson work on them
// through the shared recordset and connection, and Texts and Count read the outcome back.
// Googletest builds a new fixture for each test, so rows and serial numbers start afresh.
class PersonFixture : public ::testing::Test {
protected:
    // Declared before conn, whose initializer takes the file path from it; members are destroyed
    // in reverse order, so rs and conn go before the directory.
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("p.pvd"));
    Recordset rs;
    int serial = 0;

    // Loan rows straight into the tables: the list reads only names and currencies.
    void Loan(const char* person, int curr)
    {
        // The movement goes in first because the Loanbook row stores its id, taken from
        // LastInsertRowId right after this insert.
        conn->Execute(QString("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus) VALUES "
                              "(20240101,%1,5,-100,1,%2,-100)")
                          .arg(serial++)
                          .arg(curr));
        // A null pointer becomes SQL NULL and "" an empty string, the two kinds of missing name
        // that the list merges into one entry.
        const QString name = person ? QString("'%1'").arg(SqlQuote(QString::fromUtf8(person))) : QString("NULL");
        conn->Execute(QString("INSERT INTO Loanbook (nAction,nOK,sPerson,dateIntRe,nInOutID) VALUES (0,0,%1,"
                              "'2024-02-01',%2)")
                          .arg(name)
                          .arg(conn->LastInsertRowId()));
    }

    QStringList Texts(bool one = false, int curr = -1)
    {
        QStringList out;
        for (const auto& e : loans::ReadPersonEntries(rs, conn.get(), one, curr))
            out << e.text;
        return out;
    }

    int Count(const QString& where)
    {
        rs.Open("SELECT count(*) AS n FROM Loanbook WHERE " + where, conn.get());
        const int n = rs.GetLong("n");
        rs.Close();
        return n;
    }
};
}  // namespace

TEST_F(PersonFixture, EntriesAndSelection)
{
    EXPECT_EQ(Texts(), QStringList{"【全部借款人员】"});
    Loan(nullptr, 1);
    Loan("", 1);
    EXPECT_EQ(Texts(), (QStringList{"【全部借款人员】", "[无名称的人员]"}));
    Loan("O'Neil", 1);
    Loan("张三", 1);
    Loan("李四", 2);
    const auto entries = loans::ReadPersonEntries(rs, conn.get(), false, -1);
    // The head entry, three names, and one entry shared by both nameless loans.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries.front().readOnly);
    EXPECT_EQ(entries.back().data, loans::kUnnamedPersons);
    EXPECT_TRUE(entries.back().readOnly);
    // With 1 as the second argument the head entry is chosen although 张三 is listed; with 0 the
    // name decides.
    EXPECT_EQ(loans::PersonSelection(entries, 1, "张三"), 0);
    EXPECT_EQ(entries[std::size_t(loans::PersonSelection(entries, 0, "O'Neil"))].text, QString("O'Neil"));
    EXPECT_EQ(loans::PersonSelection(entries, 0, ""), 4);
    EXPECT_EQ(loans::PersonSelection(entries, 0, "已删除的人"), -1);  // gone: no selection

    // In one currency, a person with loans only in others is not listed.
    EXPECT_FALSE(Texts(true, 1).contains("李四"));
    EXPECT_TRUE(Texts(true, 2).contains("李四"));

    // The unnamed entry's condition lists both the NULL and the empty name.
    rs.Open("SELECT count(*) AS n FROM Loanbook WHERE " + loans::PersonCondition(loans::kUnnamedPersons, ""), conn.get());
    EXPECT_EQ(rs.GetLong("n"), 2);
    rs.Close();
}

TEST_F(PersonFixture, RenameAcrossCurrenciesAndRefusals)
{
    Loan("O'Neil", 1);
    Loan("O'Neil", 2);
    Loan("张三", 1);
    QString name;
    // The new name is trimmed before it is stored and handed back.
    EXPECT_EQ(loans::RenamePerson(rs, conn.get(), "O'Neil", "  O'Brien  ", &name), loans::RenameResult::Renamed);
    EXPECT_EQ(name, QString("O'Brien"));
    EXPECT_EQ(Count("sPerson='O''Brien'"), 2);  // every currency
    EXPECT_EQ(Count("sPerson='O''Neil'"), 0);

    EXPECT_EQ(loans::RenamePerson(rs, conn.get(), "O'Brien", " 张三 ", &name), loans::RenameResult::Duplicate);
    EXPECT_EQ(loans::DuplicatePersonMessage(name), QString("人员名称“张三”已存在。"));
    EXPECT_EQ(Count("sPerson='O''Brien'"), 2);
    EXPECT_EQ(loans::RenamePerson(rs, conn.get(), "O'Brien", "   ", &name), loans::RenameResult::Unchanged);
    // Both names are trimmed before they are compared, so these two count as equal.
    EXPECT_EQ(loans::RenamePerson(rs, conn.get(), " O'Brien", "O'Brien ", &name), loans::RenameResult::Unchanged);
    // Refused and unchanged renames too must leave the shared recordset closed and no transaction
    // open.
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(conn->TransactionDepth(), 0);
}

TEST_F(PersonFixture, RenameOfABlankPaddedNameChangesOnlyThatEntrysLoans)
{
    // Another program stored " Bob" beside "Bob": editing the " Bob" entry must leave Bob alone.
    Loan("Bob", 1);
    Loan(" Bob", 1);
    // The last argument may be null when the caller has no use for the final name.
    EXPECT_EQ(loans::RenamePerson(rs, conn.get(), " Bob", "Rob", nullptr), loans::RenameResult::Renamed);
    EXPECT_EQ(Count("sPerson='Rob'"), 1);
    EXPECT_EQ(Count("sPerson=' Bob'"), 0);
    EXPECT_EQ(Count("sPerson='Bob'"), 1);
}
