/*
 * Lists the people found in the loans, finds the entry to select and renames a person. A person
 * exists here only as the sPerson text of Loanbook rows, so the list is a DISTINCT query and a
 * rename is an UPDATE of those rows. Entries carry their kind in data, which selection tests
 * instead of trusting the label.
 */
#include "PersonData.h"

#include "Database.h"
#include "LoanData.h"

namespace loans {

QString PersonListSql(bool oneCurrency, std::int32_t currId)
{
    // The join is there to reach nCurrID: a loan without a matching InOut row has NULL there, so
    // the WHERE drops it despite the LEFT JOIN.
    if (oneCurrency)
        return QString::asprintf("SELECT DISTINCT sPerson FROM Loanbook LEFT JOIN InOut ON "
                                 "Loanbook.nInOutID=InOut.nID WHERE nCurrID=%d ORDER BY sPerson",
                                 currId);
    return QStringLiteral("SELECT DISTINCT sPerson FROM Loanbook ORDER BY sPerson");
}

std::vector<PersonEntry> ReadPersonEntries(Recordset& rs, Connection* conn, bool oneCurrency, std::int32_t currId)
{
    std::vector<PersonEntry> entries;
    entries.push_back({QStringLiteral("【全部借款人员】"), kAllPersons, true});
    bool unnamed = false;
    rs.Open(PersonListSql(oneCurrency, currId), conn);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString name = rs.GetText("sPerson", true);
        if (name.isEmpty())
            unnamed = true;  // NULL and "" are one unnamed person
        else
            entries.push_back({name, kOnePerson, false});
    }
    rs.Close();
    // Added after the loop, so it comes last and only once even when both NULL and "" were read.
    if (unnamed)
        entries.push_back({QStringLiteral("[无名称的人员]"), kUnnamedPersons, true});
    return entries;
}

int PersonSelection(const std::vector<PersonEntry>& entries, int mode, const QString& name)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PersonEntry& e = entries[i];
        if (mode == 1 && e.data == kAllPersons)
            return int(i);
        if (mode == 0 && e.data == kOnePerson && !name.isEmpty() && e.text == name)
            return int(i);
        if (mode == 0 && e.data == kUnnamedPersons && name.isEmpty())
            return int(i);
    }
    return -1;
}

RenameResult RenamePerson(Recordset& rs, Connection* conn, const QString& oldText, const QString& newText,
                          QString* newName)
{
    const QString oldName = oldText.trimmed();
    const QString name = newText.trimmed();
    // Set before the first return, so the caller gets the trimmed name for Unchanged and Duplicate
    // too.
    if (newName)
        *newName = name;
    // "Ann " changed to " Ann" trims to "Ann" on both sides and ends here, before any query.
    if (name.isEmpty() || name == oldName)
        return RenameResult::Unchanged;
    // Renaming onto a name in use would merge two people's loans, and no later rename could tell
    // them apart.
    rs.Open(QStringLiteral("SELECT * FROM Loanbook WHERE sPerson='%1' LIMIT 1").arg(SqlQuote(name)), conn);
    const bool taken = !rs.IsEOF();
    rs.Close();
    if (taken)
        return RenameResult::Duplicate;
    conn->BeginTrans();
    // The entry's own text, as its condition lists it: a name stored with blanks by another program
    // must not rename the loans of the person whose name is its trimmed form.
    conn->Execute(
        QStringLiteral("UPDATE Loanbook SET sPerson='%1' WHERE sPerson='%2'").arg(SqlQuote(name), SqlQuote(oldText)));
    conn->CommitTrans();
    return RenameResult::Renamed;
}

QString DuplicatePersonMessage(const QString& name)
{
    return QStringLiteral("人员名称“%1”已存在。").arg(name);
}

}  // namespace loans
