// pvledger copy FROM TO: a whole ledger from a file to a server database, or back.
#include "LedgerCommand.h"

#include "Database.h"
#include "DatabaseName.h"
#include "Schema.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
const CliOption kCopyOptions[] = {
    {"FROM", nullptr, "要复制的账本（只读取，不改动）：文件或 postgresql://…", kCliPositional},
    {"TO", nullptr, "新的账本：一个还不存在的文件，或服务器上一个没有账本表的数据库", kCliPositional},
};

struct CopiedTable {
    QString name;
    std::int64_t rows = 0;
};

// The source read as one state, so that a program writing into it meanwhile cannot give a copy
// with half a posting: a file's read transaction; on a server the writers' own transaction, whose
// lock holds every other writer back until the copy has been read (they are told to retry).
class ReadSnapshot {
public:
    ReadSnapshot(Connection& conn, bool server) : m_conn(conn), m_server(server)
    {
        if (m_server)
            m_conn.BeginTrans();
        else
            m_conn.Execute(QStringLiteral("BEGIN"));
    }
    ~ReadSnapshot()
    {
        try {
            if (m_server)
                m_conn.RollbackTrans();
            else
                m_conn.Execute(QStringLiteral("COMMIT"));
        } catch (const DbError&) {
            // Only read: ending the snapshot cannot lose anything.
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection& m_conn;
    bool m_server;
};

QString SqlName(const QString& table)
{
    // The old dialect's brackets around the name it reserves; the server's translation drops them.
    return table == QLatin1String("Currency") ? QStringLiteral("[Currency]") : table;
}

// One value as read, to be written with the others of its batch.
struct CopiedValue {
    Statement::Kind kind = Statement::Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    QString text;
};

// Copies every row of table, keys and all, many rows to one insert (a server answers each
// statement over the network: one a row would make a large ledger's copy take minutes). To a
// server every value goes as text and the server reads it as the column's type (a flag, a date,
// a double), which is how the program writes them.
std::int64_t CopyRows(Connection& from, Connection& to, const QString& table, bool toServer)
{
    Statement read(from, QStringLiteral("SELECT * FROM %1 ORDER BY nID").arg(SqlName(table)));
    std::int64_t rows = 0;
    QStringList columns;
    int n = 0, batch = 1;
    std::vector<CopiedValue> pending;
    std::unique_ptr<Statement> full;
    // Writes the pending rows; the keys are kept (on a server the engine tells it so for an
    // insert that names nID).
    const auto flush = [&] {
        const int count = n ? int(pending.size()) / n : 0;
        if (count == 0)
            return;
        std::unique_ptr<Statement> part;
        Statement* write = nullptr;
        if (count == batch && full) {
            write = full.get();
        } else {
            QStringList tuples;
            for (int r = 0; r < count; ++r) {
                QStringList marks;
                for (int c = 0; c < n; ++c)
                    marks << QStringLiteral("?%1").arg(r * n + c + 1);
                tuples << QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            auto made = std::make_unique<Statement>(
                to, QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                        .arg(SqlName(table), columns.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", "))));
            write = made.get();
            if (count == batch)
                full = std::move(made);
            else
                part = std::move(made);
        }
        write->Reset();
        for (int i = 0; i < int(pending.size()); ++i) {
            const CopiedValue& v = pending[std::size_t(i)];
            const int at = i + 1;
            switch (v.kind) {
            case Statement::Kind::Null: write->BindAt(at, nullptr); break;
            case Statement::Kind::Integer:
                if (toServer)
                    write->BindAt(at, QString::number(v.integer));
                else
                    write->BindAt(at, v.integer);
                break;
            case Statement::Kind::Real:
                if (toServer)
                    write->BindAt(at, QString::number(v.real, 'g', 17));
                else
                    write->BindAt(at, v.real);
                break;
            case Statement::Kind::Text: write->BindAt(at, v.text); break;
            }
        }
        write->Run();
        rows += count;
        pending.clear();
    };
    while (read.Step()) {
        if (columns.isEmpty()) {
            n = read.ColumnCount();
            for (int c = 0; c < n; ++c)
                columns << read.ColumnName(c);
            batch = std::max(1, 900 / std::max(1, n));  // well within either engine's count of values
        }
        for (int c = 0; c < n; ++c) {
            CopiedValue v;
            v.kind = read.KindOf(c);
            switch (v.kind) {
            case Statement::Kind::Null: break;
            case Statement::Kind::Integer: v.integer = read.GetInt64(c); break;
            case Statement::Kind::Real: v.real = read.GetDouble(c); break;
            case Statement::Kind::Text: v.text = read.GetText(c, true); break;
            }
            pending.push_back(std::move(v));
        }
        if (int(pending.size()) >= batch * n)
            flush();
    }
    flush();
    return rows;
}

int Copy(const QStringList& args)
{
    if (args.size() < 2)
        return LedgerUsageError(args.isEmpty() ? QStringLiteral("copy 缺少要复制的账本 FROM 和新的账本 TO。")
                                               : QStringLiteral("copy 缺少新的账本 TO。"));
    if (args.size() > 2)
        return LedgerUsageError(QStringLiteral("copy 只接受 FROM 和 TO：“%1”是多余的参数。").arg(args[2]));
    const QString source = args[0], target = args[1];
    if (LedgerDisplayName(source) == LedgerDisplayName(target))
        return LedgerUsageError(QStringLiteral("copy 的 FROM 和 TO 是同一个账本“%1”。").arg(LedgerDisplayName(source)));
    const bool fromServer = IsServerDatabase(source), toServer = IsServerDatabase(target);
    std::shared_ptr<Connection> from;
    QStringList tables;
    try {
        from = OpenLedger(source, false);
        VerifySchema(*from);
        tables = LedgerTablesIn(*from, source);
    } catch (const DbError& e) {
        LedgerFileError(e, source);
        return 1;
    }
    std::vector<CopiedTable> copied;
    bool readingSource = false;
    try {
        const ReadSnapshot snapshot(*from, fromServer);
        CreateLedger(target, [&](Connection& to) {
            // One transaction on the target: a failure anywhere leaves no ledger there at all.
            Transaction tx(to);
            // The new ledger's starting rows and identifier give way to the copied ones.
            for (const QString& table : LedgerTables())
                to.Execute(QStringLiteral("DELETE FROM %1").arg(SqlName(table)));
            for (const QString& table : tables) {
                readingSource = true;
                const std::int64_t rows = CopyRows(*from, to, table, toServer);
                readingSource = false;
                copied.push_back({table, rows});
            }
            // The server's key counters go on after the copied keys, as a file's do by themselves.
            if (toServer) {
                for (const QString& table : LedgerTables())
                    Statement(to, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'nid'), "
                                                 "coalesce(max(nID), 1), max(nID) IS NOT NULL) FROM %2")
                                      .arg(table.toLower(), SqlName(table)))
                        .Run();
            }
            tx.Commit();
        });
    } catch (const DbError& e) {
        // The source is only read: a failure reading it is said naming it, any other naming the target.
        if (readingSource && !e.description().contains(LedgerDisplayName(target)))
            LedgerFileError(e, source);
        else
            LedgerFileError(e, target, true);
        LedgerError(QStringLiteral("没有复制任何内容：“%1”没有建立账本。").arg(LedgerDisplayName(target)));
        return 1;
    }
    QStringList counts;
    for (const CopiedTable& t : copied)
        counts << QStringLiteral("%1 %2 行").arg(t.name).arg(t.rows);
    LedgerOut(QStringLiteral("已把账本“%1”复制到“%2”：%3。")
                  .arg(LedgerDisplayName(source), LedgerDisplayName(target), counts.join(QStringLiteral("，"))));
    return 0;
}
}  // namespace

PV_LEDGER_COMMAND(regCopy, "copy", "FROM TO           把整个账本复制到一个新文件或服务器上的空数据库（一个事务，编号不变）", Copy,
                  kCopyOptions, "（FROM 不改动；TO 已有文件或已有账本的表时什么也不写。密码从 ~/.pgpass 或 PGPASSWORD 读取）",
                  "pvledger copy 家庭.pvd postgresql://jia@nas.local/jiating\n"
                  "pvledger copy postgresql://jia@nas.local/jiating 家庭-副本.pvd");
