// The program's statements as the server engine takes them.
#include "pg/SqlDialect.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* sqlite;
    const char* postgres;
};

TEST(SqlDialect, RewritesWhatTheServerDoesNotTake)
{
    const Case cases[] = {
        // names: brackets, backquotes and double quotes go; names folded by the server stay one name
        {"SELECT * FROM [Currency] WHERE nID=?1", "SELECT * FROM Currency WHERE nID=$1"},
        {"DELETE FROM \"InOut\" WHERE nID=?", "DELETE FROM InOut WHERE nID=$1"},
        {"SELECT `sName` FROM [Account]", "SELECT sName FROM Account"},
        {"SELECT x AS [a b] FROM t", "SELECT x AS \"a b\" FROM t"},
        // parameters: numbered and bare, mixed as SQLite numbers them
        {"INSERT INTO t (a,b,c) VALUES (?,?,?)", "INSERT INTO t (a,b,c) VALUES ($1,$2,$3)"},
        {"SELECT ?2, ?, ?1", "SELECT $2, $3, $1"},
        // flags are integer columns
        {"SELECT * FROM [Account] WHERE bEnable=TRUE ORDER BY nSerial",
         "SELECT * FROM Account WHERE bEnable=1 ORDER BY nSerial"},
        {"SELECT * FROM [Currency] WHERE bMain=true", "SELECT * FROM Currency WHERE bMain=1"},
        {"UPDATE [Currency] SET bMain=FALSE", "UPDATE Currency SET bMain=0"},
        // functions
        {"SELECT nID FROM InOut WHERE instr(sRemark,?1)>0", "SELECT nID FROM InOut WHERE strpos(sRemark,$1)>0"},
        {"SELECT group_concat(sName, '、') FROM InExpSubSort", "SELECT string_agg(CAST(sName AS text), '、') FROM InExpSubSort"},
        {"SELECT group_concat(nID || ':' || f(a, b)) FROM InOut", "SELECT string_agg(CAST(nID || ':' || f(a, b) AS text), ',') FROM InOut"},
        {"SELECT group_concat(nID) FROM InOut", "SELECT string_agg(CAST(nID AS text), ',') FROM InOut"},
        {"SELECT instr FROM t", "SELECT instr FROM t"},  // a column of that name is no call
        // TOP
        {"SELECT TOP 1 nID FROM InOut ORDER BY nDate DESC", "SELECT  nID FROM InOut ORDER BY nDate DESC LIMIT 1"},
        {"SELECT TOP 1 * FROM InOut;", "SELECT  * FROM InOut LIMIT 1;"},
        {"SELECT * FROM [InOut] ORDER BY rowid", "SELECT * FROM InOut ORDER BY nID"},
        // text and comments are kept as written, quotes and brackets inside them too
        {"SELECT '[x] \"y\" ? TRUE it''s' AS v", "SELECT '[x] \"y\" ? TRUE it''s' AS v"},
        {"SELECT 1 -- [a] ?\n, 2", "SELECT 1 -- [a] ?\n, 2"},
        // what SQLite takes as a condition or a number and the server does not
        {"SELECT * FROM InOut WHERE 1 ORDER BY nDate", "SELECT * FROM InOut WHERE (1<>0) ORDER BY nDate"},
        {"SELECT count(*) FROM [Currency] WHERE bMain AND nID<>?1",
         "SELECT count(*) FROM Currency WHERE (bMain<>0) AND nID<>$1"},
        {"SELECT count(CASE WHEN C.bMain THEN 1 END) FROM [Currency] C",
         "SELECT count(CASE WHEN (C.bMain<>0) THEN 1 END) FROM Currency C"},
        {"SELECT * FROM t WHERE n BETWEEN 1 AND 5", "SELECT * FROM t WHERE n BETWEEN 1 AND 5"},
        {"SELECT * FROM t WHERE bMain=1 AND x=2", "SELECT * FROM t WHERE bMain=1 AND x=2"},
        {"UPDATE [Currency] SET bMain = (nID=?1)", "UPDATE Currency SET bMain = (nID=$1)::integer"},
        {"SELECT nID FROM InExpSort WHERE (nType = 0) = ?1", "SELECT nID FROM InExpSort WHERE (nType = 0)::integer = $1"},
        {"SELECT nID FROM t WHERE (a<>b) <> 0 AND x IN (1, 2)", "SELECT nID FROM t WHERE (a<>b)::integer <> 0 AND x IN (1, 2)"},
        {"SELECT max(a) = 1 FROM t WHERE coalesce(x, 0) = ?1", "SELECT max(a) = 1 FROM t WHERE coalesce(x, 0) = $1"},
        {"SELECT coalesce(max(nCurrID IS NULL),0), max(nDate) FROM InOut",
         "SELECT coalesce(max((nCurrID IS NULL)::integer),0), max(nDate) FROM InOut"},
        {"SELECT sum(CASE WHEN a=1 THEN 2 END) FROM t", "SELECT sum(CASE WHEN a=1 THEN 2 END) FROM t"},
        {"SELECT x FROM (SELECT x FROM t) WHERE x>0", "SELECT x FROM (SELECT x FROM t) AS pv_q1 WHERE x>0"},
        {"SELECT x FROM (SELECT x FROM t) q", "SELECT x FROM (SELECT x FROM t) q"},
        {"SELECT * FROM ((a LEFT JOIN b ON a.i=b.i) LEFT JOIN c ON c.i=a.i)",
         "SELECT * FROM ((a LEFT JOIN b ON a.i=b.i) LEFT JOIN c ON c.i=a.i)"},
        // an alias of the select list named in WHERE is the column it stands for
        {"SELECT InOut.*, InExpSort.sName AS sSortName FROM InOut, InExpSort WHERE sSortName IS NOT NULL "
         "ORDER BY sSortName",
         "SELECT InOut.*, InExpSort.sName AS sSortName FROM InOut, InExpSort WHERE InExpSort.sName IS NOT NULL "
         "ORDER BY sSortName"},
        // the schema
        {"CREATE TABLE [Currency] (nID INTEGER PRIMARY KEY AUTOINCREMENT, fRate REAL NOT NULL DEFAULT 1.0)",
         "CREATE TABLE Currency (nID integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, fRate double precision NOT NULL "
         "DEFAULT 1.0)"},
        {"SELECT CAST(x AS REAL) FROM t", "SELECT CAST(x AS REAL) FROM t"},  // REAL is a type name only in the schema
        // the file's planner hints: the server plans by itself
        {"SELECT nDate FROM InOut NOT INDEXED WHERE nDate>=20150101", "SELECT nDate FROM InOut WHERE nDate>=20150101"},
        {"SELECT nID FROM InOut INDEXED BY idx_InOut_Day WHERE nDate=?1", "SELECT nID FROM InOut WHERE nDate=$1"},
        {"SELECT a FROM [InOut] i NOT INDEXED, t", "SELECT a FROM InOut i, t"},
        {"SELECT a FROM t WHERE x IS NOT NULL", "SELECT a FROM t WHERE x IS NOT NULL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pgsql::ToPostgres(c.sqlite).sql, c.postgres) << c.sqlite;
}

TEST(SqlDialect, TellsTheEngineWhatAnInsertNeeds)
{
    const auto plain = pgsql::ToPostgres("INSERT INTO [InOut] (nDate, nSerial) VALUES (?1, ?2)");
    EXPECT_TRUE(plain.bInsert);
    EXPECT_EQ(plain.sInsertTable, "inout");
    EXPECT_FALSE(plain.bExplicitKey);
    EXPECT_EQ(plain.nParams, 2);

    const auto keyed = pgsql::ToPostgres("INSERT INTO Account (nID, sName) VALUES (3, 'x')");
    EXPECT_TRUE(keyed.bExplicitKey);
    EXPECT_EQ(keyed.sql, "INSERT INTO Account (nID, sName) OVERRIDING SYSTEM VALUE VALUES (3, 'x')");
    EXPECT_EQ(keyed.sInsertTable, "account");

    const auto select = pgsql::ToPostgres("SELECT nID FROM InOut");
    EXPECT_FALSE(select.bInsert);
    EXPECT_EQ(select.nParams, 0);
}

}  // namespace
