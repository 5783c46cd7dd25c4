#include "Schema.h"

#include "Database.h"
#include "DbEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
CREATE INDEX idx_InOut_AccountDate ON InOut (nAccountID, nDate);
-- The settlement rows of each chain alone: a posting finds the first one after it in one seek.
CREATE INDEX idx_InOut_Settlement ON InOut (nAccountID, nCurrID, nDate, nSerial) WHERE nType = 2;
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

// Indexes and tables later versions added: made on an older file when it is opened for writing,
// and on a new one with the rest. Only speed and the statement import depend on them, so a
// read-only open goes without (the import reads a file without them as one never imported into).
const char* const kAddedIndexes[] = {
    // One account over a date range in every currency: without it the planner walks the whole
    // account on the chain index and sorts.
    "CREATE INDEX IF NOT EXISTS idx_InOut_AccountDate ON InOut (nAccountID, nDate)",
    // A posting's walk ends at the chain's next settlement row: without it, finding that row reads
    // the rest of the chain.
    "CREATE INDEX IF NOT EXISTS idx_InOut_Settlement ON InOut (nAccountID, nCurrID, nDate, nSerial) WHERE nType = 2",
    // Every movement a statement import wrote, by its source and the source's own number: a row
    // already imported is never imported twice.
    "CREATE TABLE IF NOT EXISTS ImportedRow (nID INTEGER PRIMARY KEY AUTOINCREMENT, sSource TEXT NOT NULL, "
    "sTransactionNo TEXT NOT NULL, nInOutID INTEGER NOT NULL, UNIQUE (sSource, sTransactionNo))",
    "CREATE INDEX IF NOT EXISTS idx_ImportedRow_InOut ON ImportedRow (nInOutID)",
    // The import's category rules, applied in nSerial order.
    "CREATE TABLE IF NOT EXISTS ImportRule (nID INTEGER PRIMARY KEY AUTOINCREMENT, nSerial INTEGER NOT NULL, "
    "nField INTEGER NOT NULL, nMatch INTEGER NOT NULL, sText TEXT NOT NULL, nSubSortID INTEGER NOT NULL, "
    "nAccountID INTEGER NOT NULL DEFAULT -1)",
    // The column mappings of generic CSV statements, one per bank, by name.
    "CREATE TABLE IF NOT EXISTS ImportMapping (nID INTEGER PRIMARY KEY AUTOINCREMENT, sName TEXT NOT NULL UNIQUE, "
    "sEncoding TEXT NOT NULL, sSeparator TEXT NOT NULL, nSkipRows INTEGER NOT NULL, nDateColumn INTEGER NOT NULL, "
    "sDateFormat TEXT NOT NULL, nAmountColumn INTEGER NOT NULL, nIncomeColumn INTEGER NOT NULL, "
    "nExpenseColumn INTEGER NOT NULL, nDescriptionColumn INTEGER NOT NULL, nCounterpartyColumn INTEGER NOT NULL, "
    "nTransactionNoColumn INTEGER NOT NULL)",
};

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
    for (const char* sql : kAddedIndexes)
        conn.Execute(QString::fromUtf8(sql));
    SetServerStorage(conn);
    CreateServerFunctions(conn);
    // Each database gets its own identifier; scheme lists are named after it.
    Statement(conn, "INSERT INTO System (sKey, sValue) VALUES ('ID', ?)")
        .Bind(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
        .Run();
    tx.Commit();
}

bool AddMissingIndexes(Connection& conn)
{
    try {
        Transaction tx(conn);
        for (const char* sql : kAddedIndexes)
            conn.Execute(QString::fromUtf8(sql));
        CreateServerFunctions(conn);
        tx.Commit();
    } catch (const DbError&) {
        return false;  // rolled back; the file reads the same without them
    }
    return true;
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

namespace {
// Makes a new file appear at `to` only if nothing is there: never replaces an existing file.
bool RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// The directory entry made by the rename reaches the disk only with the directory's sync.
void SyncDirectory(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void SyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}  // namespace

void CreateNewDatabase(const QString& path, const std::function<void(Connection&)>& fill)
{
    const QFileInfo target(path);
    if (target.exists())
        throw DbError(DB_E_CANTOPEN, QStringLiteral("“%1”：文件已存在，不会覆盖。").arg(path));
    // Built whole in a hidden file beside the target, then renamed into place: a crash leaves
    // either no database at all or a complete one, never a file without tables.
    const QString dir = target.absolutePath();
    const QString temp = QDir(dir).filePath(
        QStringLiteral(".%1.%2.creating").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
    const auto removeTemp = [&] {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
    };
    try {
        {
            Connection conn(temp, Connection::OpenMode::Create);
            Transaction tx(conn);
            CreateSchema(conn);
            AddStartingContent(conn);
            tx.Commit();
            if (fill)
                fill(conn);
        }
        SyncFile(temp);
    } catch (...) {
        removeTemp();
        throw;
    }
    if (!RenameNoReplace(QFile::encodeName(temp), QFile::encodeName(target.absoluteFilePath()))) {
        const int err = errno;
        removeTemp();
        if (err == EEXIST)
            throw DbError(DB_E_CANTOPEN, QStringLiteral("“%1”：文件已存在，不会覆盖。").arg(path));
        throw DbError(DB_E_CANTOPEN, QStringLiteral("“%1”：无法把新数据库移到这里：%2")
                                           .arg(path, QString::fromLocal8Bit(std::strerror(err))));
    }
    SyncDirectory(dir);
}

namespace {
// Every column of every table the schema makes: the program reads them all, so a file missing
// one is refused when it is opened rather than when a command first reads it.
const std::vector<std::pair<QString, QStringList>>& RequiredColumns()
{
    static const std::vector<std::pair<QString, QStringList>> columns = [] {
        std::vector<std::pair<QString, QStringList>> out;
        Connection scratch(QStringLiteral(":memory:"), Connection::OpenMode::Create);
        scratch.Execute(QString::fromUtf8(kSchema));
        Statement tables(scratch, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' "
                                  "ORDER BY rowid");
        while (tables.Step()) {
            const QString table = tables.GetText(0);
            QStringList names;
            Statement cols(scratch, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
            cols.Bind(table);
            while (cols.Step())
                names << cols.GetText(0);
            out.emplace_back(table, names);
        }
        return out;
    }();
    return columns;
}
}  // namespace

void VerifySchema(Connection& conn)
{
    QStringList present;
    for (const QString& t : TablesAndViews(conn))
        present << t.toLower();
    for (const QString& t : RequiredTables()) {
        if (!present.contains(t.toLower()))
            throw DbError(DB_E_ERROR,
                          QStringLiteral("“%1”不是家庭账本数据库：缺少表“%2”。").arg(conn.Path(), t));
    }
    for (const auto& [table, columns] : RequiredColumns()) {
        QStringList have;
        for (const QString& c : TableColumns(conn, table))
            have << c.toLower();
        for (const QString& c : columns) {
            if (!have.contains(c.toLower()))
                throw DbError(DB_E_ERROR, QStringLiteral("“%1”不是完整的家庭账本数据库：表“%2”缺少列“%3”。")
                                                .arg(conn.Path(), table, c));
        }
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
