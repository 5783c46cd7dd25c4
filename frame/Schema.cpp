#include "Schema.h"

#include "Database.h"

#include <QFile>
#include <QUuid>

namespace {
const char* const kSchema = R"SQL(
CREATE TABLE InOut (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    nDate INTEGER NOT NULL,
    nSerial INTEGER NOT NULL,
    nType INTEGER NOT NULL,
    nInOut INTEGER NOT NULL,
    nAccountID INTEGER NOT NULL,
    nCurrID INTEGER NOT NULL,
    nSubSortID INTEGER NOT NULL DEFAULT -1,
    sRemark TEXT,
    fConversionInOut REAL NOT NULL DEFAULT 0,
    nSurplus INTEGER NOT NULL
);
CREATE TABLE Account (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    sName TEXT,
    sCode TEXT,
    nType INTEGER NOT NULL DEFAULT 1,
    bEnable INTEGER NOT NULL DEFAULT 1,
    nSerial INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE [Currency] (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    sName TEXT NOT NULL,
    sSign TEXT NOT NULL DEFAULT '',
    nShowFormat INTEGER NOT NULL DEFAULT 1,
    bMain INTEGER NOT NULL DEFAULT 0,
    nSerial INTEGER NOT NULL DEFAULT 0,
    fRate REAL NOT NULL DEFAULT 1.0
);
CREATE TABLE InExpSort (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    sName TEXT NOT NULL,
    nType INTEGER NOT NULL DEFAULT 1,
    nSerial INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE InExpSubSort (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    nParentID INTEGER NOT NULL,
    sName TEXT NOT NULL,
    nSerial INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE System (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    sKey TEXT NOT NULL UNIQUE,
    sValue TEXT
);
CREATE TABLE Loanbook (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    nAction INTEGER NOT NULL DEFAULT 0,
    nOK INTEGER NOT NULL DEFAULT 0,
    sPerson TEXT,
    dateIntRe DATE,
    nInOutID INTEGER NOT NULL
);
CREATE TABLE LNReturn (
    nID INTEGER PRIMARY KEY AUTOINCREMENT,
    nLNID INTEGER NOT NULL,
    nInOutID INTEGER NOT NULL
);

-- A chain (account, currency) in date and serial order; the day order over all chains.
CREATE INDEX idx_InOut_Chain ON InOut (nAccountID, nCurrID, nDate, nSerial);
CREATE UNIQUE INDEX idx_InOut_Day ON InOut (nDate, nSerial);
CREATE INDEX idx_LNReturn_Loan ON LNReturn (nLNID);
CREATE INDEX idx_Loanbook_InOut ON Loanbook (nInOutID);
CREATE INDEX idx_LNReturn_InOut ON LNReturn (nInOutID);

CREATE VIEW v_Loanbook AS
SELECT Loanbook.nID AS nID, Loanbook.nAction AS nAction, Loanbook.nOK AS nOK,
       Loanbook.sPerson AS sPerson, Loanbook.dateIntRe AS dateIntRe,
       InOut.nDate AS nDate, InOut.nInOut AS nInOut, InOut.nAccountID AS nAccountID,
       InOut.nCurrID AS nCurrID, InOut.sRemark AS sRemark,
       InOut.fConversionInOut AS fConversionInOut
FROM Loanbook INNER JOIN InOut ON Loanbook.nInOutID = InOut.nID;

CREATE VIEW v_LNReturn AS
SELECT LNReturn.nID AS nID, LNReturn.nLNID AS nLNID, LNReturn.nInOutID AS nInOutID,
       InOut.nDate AS nDate, InOut.nInOut AS nInOut, InOut.nAccountID AS nAccountID,
       InOut.nCurrID AS nCurrID, InOut.sRemark AS sRemark, Loanbook.nAction AS nAction
FROM (LNReturn INNER JOIN InOut ON LNReturn.nInOutID = InOut.nID)
     INNER JOIN Loanbook ON LNReturn.nLNID = Loanbook.nID;

PRAGMA user_version = 1;
)SQL";

struct SortSeed {
    const char* name;
    int type;  // 0 income, 1 expense
    std::initializer_list<const char*> subs;
};
}  // namespace

QStringList RequiredTables()
{
    return {QStringLiteral("InOut"),       QStringLiteral("Account"),    QStringLiteral("Currency"),
            QStringLiteral("InExpSort"),   QStringLiteral("InExpSubSort"), QStringLiteral("System"),
            QStringLiteral("Loanbook"),    QStringLiteral("LNReturn"),   QStringLiteral("v_Loanbook"),
            QStringLiteral("v_LNReturn")};
}

void CreateSchema(Connection& conn)
{
    Transaction tx(conn);
    conn.Execute(QString::fromUtf8(kSchema));
    // Each database gets its own identifier; scheme lists are named after it.
    Statement(conn, "INSERT INTO System (sKey, sValue) VALUES ('ID', ?)")
        .Bind(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
        .Run();
    tx.Commit();
}

void AddStartingContent(Connection& conn)
{
    Transaction tx(conn);
    conn.Execute(QStringLiteral(
        "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
        "VALUES ('人民币', '¥', 1, 1, 1, 1.0)"));
    conn.Execute(QStringLiteral(
        "INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('银行储蓄卡', '', 1, 1, 1)"));
    const SortSeed seeds[] = {
        {"工资收入", 0, {"基本工资", "奖金"}},
        {"投资收益", 0, {"利息", "股息"}},
        {"餐饮", 1, {"早餐", "午餐", "晚餐"}},
        {"交通", 1, {"公交地铁", "打车"}},
        {"居家", 1, {"水电燃气", "房租", "日用品"}},
    };
    int serial = 1;
    for (const SortSeed& s : seeds) {
        Statement(conn, "INSERT INTO InExpSort (sName, nType, nSerial) VALUES (?, ?, ?)")
            .Bind(s.name, std::int32_t(s.type), std::int32_t(serial++))
            .Run();
        const std::int64_t parent = conn.LastInsertRowId();
        std::int32_t sub = 1;
        for (const char* name : s.subs)
            Statement(conn, "INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (?, ?, ?)")
                .Bind(parent, name, sub++)
                .Run();
    }
    tx.Commit();
}

void CreateNewDatabase(const QString& path)
{
    bool created = false;
    try {
        Connection conn(path, Connection::OpenMode::Create);
        created = true;
        Transaction tx(conn);
        CreateSchema(conn);
        AddStartingContent(conn);
        tx.Commit();
    } catch (const DbError&) {
        // Only a file this call made is removed; an existing file is never touched.
        if (created)
            QFile::remove(path);
        throw;
    }
}

void VerifySchema(Connection& conn)
{
    Recordset rs;
    rs.Open(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view')"), &conn);
    QStringList present;
    while (!rs.IsEOF()) {
        present << rs.GetText("name").toLower();
        rs.MoveNext();
    }
    rs.Close();
    for (const QString& t : RequiredTables()) {
        if (!present.contains(t.toLower()))
            throw DbError(DB_E_ERROR,
                          QStringLiteral("“%1”不是家庭账本数据库：缺少表“%2”。").arg(conn.Path(), t));
    }
}

QString SanitizeFileNamePart(const QString& id)
{
    QString out;
    out.reserve(id.size());
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"')
            || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|')
            || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        out += bad ? QLatin1Char('_') : c;
    }
    // No "..", and no leading dot: the result stays one plain name inside its folder.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    if (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    if (out.size() > 100)
        out.truncate(100);
    if (out.trimmed().isEmpty())
        out = QStringLiteral("_");
    return out;
}
