/*
 * Checks for and creates the import's tables, and keeps the named CSV mappings in one of them.
 * Reads ask HasImportTables first and come back empty on a file without the tables, while
 * WriteMapping calls EnsureImportTables inside its own transaction. ReadMapping takes its columns
 * by position, so its SELECT list and the GetText and GetLong numbers must change together.
 */
#include "ImportTables.h"

#include "Database.h"
#include "DbEngine.h"
#include "Schema.h"

namespace bill {

bool HasImportTables(Connection& conn)
{
    // All three must exist: a file with only some of them is treated as having none.
    return HasTable(conn, QStringLiteral("ImportedRow")) && HasTable(conn, QStringLiteral("ImportRule"))
           && HasTable(conn, QStringLiteral("ImportMapping"));
}

void EnsureImportTables(Connection& conn)
{
    if (HasImportTables(conn))
        return;
    // The tables are looked for again after the call, since a true result alone is not taken as
    // proof that they are there.
    if (!AddMissingIndexes(conn) || !HasImportTables(conn))
        throw DbError(DB_E_ERROR, QStringLiteral("“%1”：无法在数据库中建立导入所需的表。").arg(conn.Path()));
}

QStringList MappingNames(Connection& conn)
{
    QStringList out;
    if (!HasImportTables(conn))
        return out;
    Statement st(conn, "SELECT sName FROM ImportMapping ORDER BY sName");
    while (st.Step())
        out << st.GetText(0);
    return out;
}

std::optional<CsvMapping> ReadMapping(Connection& conn, const QString& name)
{
    if (!HasImportTables(conn))
        return std::nullopt;
    Statement st(conn, "SELECT sName, sEncoding, sSeparator, nSkipRows, nDateColumn, sDateFormat, nAmountColumn, "
                       "nIncomeColumn, nExpenseColumn, nDescriptionColumn, nCounterpartyColumn, nTransactionNoColumn "
                       "FROM ImportMapping WHERE sName=?1");
    st.Bind(name);
    // An unknown name gives the same nullopt as a file without tables, so the caller cannot tell
    // the two apart.
    if (!st.Step())
        return std::nullopt;
    CsvMapping m;
    m.sName = st.GetText(0);
    m.sEncoding = st.GetText(1);
    const QString sep = st.GetText(2);
    // An empty separator reads as a comma, and only the first character of a longer one counts.
    m.cSeparator = sep.isEmpty() ? QLatin1Char(',') : sep.front();
    m.nSkipRows = st.GetLong(3);
    m.nDateColumn = st.GetLong(4);
    m.sDateFormat = st.GetText(5);
    m.nAmountColumn = st.GetLong(6);
    m.nIncomeColumn = st.GetLong(7);
    m.nExpenseColumn = st.GetLong(8);
    m.nDescriptionColumn = st.GetLong(9);
    m.nCounterpartyColumn = st.GetLong(10);
    m.nTransactionNoColumn = st.GetLong(11);
    return m;
}

void WriteMapping(Connection& conn, const CsvMapping& m)
{
    Transaction tx(conn);
    EnsureImportTables(conn);
    // Deleting first makes the insert a replacement, and also does no harm when the name is new.
    // Both belong to one transaction, so the old mapping is not given up before the new one is in.
    Statement(conn, "DELETE FROM ImportMapping WHERE sName=?1").Bind(m.sName).Run();
    Statement(conn, "INSERT INTO ImportMapping (sName, sEncoding, sSeparator, nSkipRows, nDateColumn, sDateFormat, "
                    "nAmountColumn, nIncomeColumn, nExpenseColumn, nDescriptionColumn, nCounterpartyColumn, "
                    "nTransactionNoColumn) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
        .Bind(m.sName, m.sEncoding, QString(m.cSeparator), std::int32_t(m.nSkipRows), std::int32_t(m.nDateColumn),
              m.sDateFormat, std::int32_t(m.nAmountColumn), std::int32_t(m.nIncomeColumn),
              std::int32_t(m.nExpenseColumn), std::int32_t(m.nDescriptionColumn),
              std::int32_t(m.nCounterpartyColumn), std::int32_t(m.nTransactionNoColumn))
        .Run();
    tx.Commit();
}

}  // namespace bill
