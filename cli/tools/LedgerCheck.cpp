/*
 * Walks a ledger database with SELECT statements and turns each broken rule into a violation
 * holding a table, a row id and a Chinese message. One Checker serves one run: its check methods
 * call Add on a shared result, and Run hands that result out at the end. The four row checks run
 * for both entry points, and the structural checks join them for a whole file. The second half is
 * separate from this: it keeps a small text record in the user's cache folder, matched by file
 * identity and path, so that a caller can skip an integrity check already passed.
 */
#include "LedgerCheck.h"

#include "Database.h"
#include "DbEngine.h"
#include "MoneyText.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <sys/stat.h>

namespace {
// Values of nType that the checks treat specially. The SQL in CheckUnlinkedMovements spells 5 and
// 102 out as literals, so a change here must be made there too.
constexpr int kOpening = 0;
constexpr int kSettlement = 2;
constexpr int kLoan = 5;
constexpr int kRepayment = 102;

// Amounts are whole hundredths in the database and in all comparisons; the division happens for
// display only. 123456 is passed on as 1234.56.
QString Money(std::int64_t hundredths)
{
    return FormatGroupedAmount(double(hundredths) / 100.0);
}

// Filled by ReadRow. The id is always set, but a column that is not an integer leaves its field
// unset, so the other fields may be used only when ReadRow returned true.
struct Row {
    std::int64_t id;
    std::int64_t account, curr, date, serial, type, inout, surplus;
};

// Serves for a single Run, which moves the collected result out of the object.
class Checker {
public:
    // Keeps a reference, so the connection must outlive the checker.
    explicit Checker(Connection& conn) : m_conn(conn) {}

    LedgerCheckResult Run(bool wholeFile)
    {
        // The order of these calls is the order of the violations in the result. CheckChains also
        // counts movements and chains, so it has to run even when only the links are of interest.
        CheckDayOrder();
        CheckChains();
        CheckLoans();
        CheckRepayments();
        if (wholeFile) {
            CheckUnlinkedMovements();
            CheckDayIndex();
            CheckCurrencies();
            CheckForeignObjects();
        }
        // A member is not moved implicitly on return; without std::move the whole violation list
        // would be copied.
        return std::move(m_result);
    }

private:
    // An id of -1 marks a fault that belongs to no single row; FormatViolation then leaves the id
    // out.
    void Add(const char* table, std::int64_t id, const QString& text)
    {
        m_result.violations.push_back(LedgerViolation{QString::fromLatin1(table), id, text});
    }

    // Rows sharing one (nDate, nSerial): each is reported with the others it collides with.
    void CheckDayOrder()
    {
        // The inner query finds the places held more than once and the join brings back their
        // rows. A null date or serial never satisfies the equality, so such rows do not appear
        // here; ReadRow reports them. The ordering puts colliding rows next to each other, which
        // the grouping below depends on.
        Statement st(m_conn,
                     "SELECT a.nID, a.nDate, a.nSerial FROM InOut a JOIN (SELECT nDate, nSerial FROM InOut "
                     "GROUP BY nDate, nSerial HAVING count(*) > 1) d ON a.nDate = d.nDate AND a.nSerial = d.nSerial "
                     "ORDER BY a.nDate, a.nSerial, a.nID");
        struct Dup {
            std::int64_t id, date, serial;
        };
        std::vector<Dup> group;
        // Gives one violation per member of the group. If nIDs 4, 9 and 12 share a place, 4 is
        // reported with 9 and 12, 9 with 4 and 12, and 12 with 4 and 9.
        auto flush = [&] {
            for (const Dup& d : group) {
                QStringList others;
                for (const Dup& o : group)
                    if (o.id != d.id)
                        others << QString::number(o.id);
                Add("InOut", d.id, QStringLiteral("日期 %1 序号 %2 与 nID %3 重复")
                                       .arg(FormatDateInt(std::int32_t(d.date)))
                                       .arg(d.serial)
                                       .arg(others.join(QStringLiteral("、"))));
            }
            group.clear();
        };
        while (st.Step()) {
            Dup d{st.GetInt64(0), LenientInt(st, 1), LenientInt(st, 2)};
            // A different date or serial means the previous group is complete and can be reported
            // before this row starts the next one.
            if (!group.empty() && (group.front().date != d.date || group.front().serial != d.serial))
                flush();
            group.push_back(d);
        }
        // The last group has no following row to close it. With no duplicates the group is empty
        // and nothing is added.
        flush();
    }

    // The checker reports odd values instead of failing on them: a value that is not a number reads as 0.
    static std::int64_t LenientInt(const Statement& st, int col)
    {
        // Text that holds a number is still converted, so "12" reads as 12. A null reads as 0,
        // which is why callers that must tell null from 0 test for it separately.
        return st.KindOf(col) == Statement::Kind::Integer ? st.GetInt64(col) : st.GetValue(col).toLongLong();
    }

    // Returns false when a column is not an integer or is out of range, since the balance
    // arithmetic cannot use such a row. A negative serial or an impossible date is reported too
    // but still returns true, because the amounts remain usable.
    bool ReadRow(const Statement& st, Row& r)
    {
        r.id = st.GetInt64(0);
        // These names, the field pointers below and columns 1 to 7 of the SELECT in CheckChains
        // run in the same order; a column added to one must be added to all three.
        static const char* const names[] = {"nAccountID", "nCurrID", "nDate", "nSerial", "nType", "nInOut", "nSurplus"};
        std::int64_t* fields[] = {&r.account, &r.curr, &r.date, &r.serial, &r.type, &r.inout, &r.surplus};
        bool ok = true;
        for (int c = 0; c < 7; ++c) {
            const Statement::Kind t = st.KindOf(c + 1);
            if (t != Statement::Kind::Integer) {
                Add("InOut", r.id, t == Statement::Kind::Null ? QStringLiteral("字段 %1 为空").arg(QLatin1String(names[c]))
                                                    : QStringLiteral("字段 %1 不是整数").arg(QLatin1String(names[c])));
                // The loop goes on after a fault, so a row with several bad columns gets a
                // violation for each.
                ok = false;
                continue;
            }
            *fields[c] = st.GetInt64(c + 1);
            // Positions 3 and 4 are nSerial and nType, held to 16 bits; the other five are held to
            // 32. A serial of 32768 is therefore reported, while an amount of 32768 is not.
            const bool isShort = c == 3 || c == 4;
            const std::int64_t lo = isShort ? INT16_MIN : INT32_MIN, hi = isShort ? INT16_MAX : INT32_MAX;
            if (*fields[c] < lo || *fields[c] > hi) {
                Add("InOut", r.id, QStringLiteral("字段 %1 的值 %2 超出%3的范围")
                                       .arg(QLatin1String(names[c]))
                                       .arg(*fields[c])
                                       .arg(isShort ? QStringLiteral("短整数") : QStringLiteral("长整数")));
                ok = false;
            }
        }
        // Leaving here keeps the date cast below from cutting down a value that does not fit in 32
        // bits.
        if (!ok)
            return false;
        if (r.serial < 0)
            Add("InOut", r.id, QStringLiteral("序号 %1 小于 0").arg(r.serial));
        if (!DateIntToDate(std::int32_t(r.date)).isValid())
            Add("InOut", r.id, QStringLiteral("日期 %1 不是有效的日期").arg(r.date));
        return true;
    }

    // One pass over the chain index: every chain in (nDate, nSerial) order.
    void CheckChains()
    {
        // Sorting by account and currency first makes each chain one unbroken run of rows, so a
        // single pass with a few variables is enough. nID settles the order of rows that share a
        // date and serial, which keeps the report repeatable.
        Statement st(m_conn,
                     "SELECT nID, nAccountID, nCurrID, nDate, nSerial, nType, nInOut, nSurplus FROM InOut "
                     "ORDER BY nAccountID, nCurrID, nDate, nSerial, nID");
        // Needed besides the account and currency because both start at 0, and account 0 is a real
        // one (cash): without the flag a first chain with those values would not be seen as new.
        bool inChain = false;
        std::int64_t account = 0, curr = 0;
        bool havePrev = false, opened = false;
        std::int64_t prev = 0, firstID = 0, openingID = 0, openingDate = 0;
        // Rows met before any opening row. They are held back because the fault to report depends
        // on whether an opening row turns up later in the chain.
        std::vector<std::int64_t> beforeOpening;
        // Reports a chain without an opening row once, against its first row, instead of once per
        // row. It reads account and curr by reference, so it must run before they take the next
        // chain's values.
        auto endChain = [&] {
            if (inChain && !opened)
                Add("InOut", firstID, QStringLiteral("帐户 %1 币种 %2 的记录没有开户记录（类型 0）").arg(account).arg(curr));
        };
        while (st.Step()) {
            // Counts every row read, including those that are malformed or belong to no chain.
            ++m_result.movements;
            Row r;
            const bool ok = ReadRow(st, r);
            if (st.KindOf(1) != Statement::Kind::Integer || st.KindOf(2) != Statement::Kind::Integer)
                continue;  // no chain to place it in; reported above
            const std::int64_t a = st.GetInt64(1), c = st.GetInt64(2);
            // A change of account or currency ends one chain and starts another. Everything known
            // about the previous chain is reset, so that no balance is carried across.
            if (!inChain || a != account || c != curr) {
                endChain();
                inChain = true;
                ++m_result.chains;
                account = a;
                curr = c;
                havePrev = false;
                opened = false;
                firstID = r.id;
                beforeOpening.clear();
            }
            // The balance of a malformed row is unknown, so the next row is not compared with it
            // and simply becomes the new starting point. This keeps one bad row from causing a
            // second, misleading report.
            if (!ok) {
                havePrev = false;
                continue;
            }
            if (!opened) {
                if (r.type == kOpening) {
                    opened = true;
                    openingID = r.id;
                    openingDate = r.date;
                    // Now that the opening row is known, the rows held back can be reported with
                    // its nID and date. With rows 7 and 8 ahead of opening row 3, both 7 and 8 are
                    // named as standing before 3.
                    for (std::int64_t id : beforeOpening)
                        Add("InOut", id, QStringLiteral("排在开户记录（nID %1，%2）之前")
                                             .arg(openingID)
                                             .arg(FormatDateInt(std::int32_t(openingDate))));
                    beforeOpening.clear();
                } else {
                    beforeOpening.push_back(r.id);
                }
            }
            if (havePrev) {
                // Both branches test the same equation but blame a different number. After a
                // balance of 500.00, a row with amount -20.00 and balance 470.00 is told, as a
                // settlement, that its amount should be -30.00; as any other type, that its
                // balance should be 480.00.
                if (r.type == kSettlement) {
                    if (r.inout != r.surplus - prev)
                        Add("InOut", r.id, QStringLiteral("结算记录的金额 %1 应为结算余额 %2 减上一条余额 %3，即 %4")
                                               .arg(Money(r.inout), Money(r.surplus), Money(prev),
                                                    Money(r.surplus - prev)));
                } else if (r.surplus != prev + r.inout) {
                    Add("InOut", r.id, QStringLiteral("余额 %1 应为上一条余额 %2 加金额 %3，即 %4")
                                           .arg(Money(r.surplus), Money(prev), Money(r.inout),
                                                Money(prev + r.inout)));
                }
            } else if (r.type == kOpening && r.surplus != r.inout) {
                // Applies only when there is no previous balance to add to. An opening row that
                // follows other readable rows has gone through the running-balance test above
                // instead.
                Add("InOut", r.id, QStringLiteral("开户记录的余额 %1 应等于其金额 %2")
                                       .arg(Money(r.surplus), Money(r.inout)));
            }
            // The stored balance is carried on, not the computed one, so a single error is not
            // repeated down the chain. With amounts 100, 40, 10 and balances 100, 150, 160 only
            // the second row is reported, because 150 + 10 is 160.
            prev = r.surplus;
            havePrev = true;
        }
        // The last chain has no following row to end it; for an empty table this does nothing.
        endChain();
    }

    // Every row of `table` points with nInOutID at a movement of `type`. The statement gives the
    // row's nID, its nInOutID, whether that movement exists and its nType, then anything `more` reads.
    template <class More>
    void CheckLinks(const char* sql, const char* table, const QString& owner, int type, const QString& typeName,
                    More more)
    {
        // The statement must use a LEFT JOIN from the checked table. An inner join would drop the
        // very rows whose movement is missing.
        Statement st(m_conn, sql);
        while (st.Step()) {
            const std::int64_t id = st.GetInt64(0);
            // A null link is shown as empty rather than as 0, which would read like a real nID.
            const QString target = st.IsNull(1) ? QStringLiteral("（空）") : QString::number(LenientInt(st, 1));
            // Existence is tested before the type, because a missing movement has a null nType
            // that reads as 0 and would be reported as a wrong type.
            if (!LenientInt(st, 2))
                Add(table, id, QStringLiteral("%1所指的收支记录 nID %2 不存在").arg(owner, target));
            else if (LenientInt(st, 3) != type)
                Add(table, id, QStringLiteral("%1所指的收支记录 nID %2 类型为 %3，应为 %4（%5）")
                                   .arg(owner, target)
                                   .arg(LenientInt(st, 3))
                                   .arg(type)
                                   .arg(typeName));
            // Runs whether or not the link above held, so one row can give two violations.
            more(st, id);
        }
    }

    void CheckLoans()
    {
        // Loans have nothing further to verify, so the extra step is empty.
        CheckLinks("SELECT l.nID, l.nInOutID, i.nID IS NOT NULL, i.nType FROM Loanbook l "
                   "LEFT JOIN InOut i ON i.nID = l.nInOutID ORDER BY l.nID",
                   "Loanbook", QStringLiteral("借贷"), kLoan, QStringLiteral("借贷"), [](const Statement&, std::int64_t) {});
    }

    void CheckRepayments()
    {
        // Columns 4 and 5 are for the extra step: the loan's nID for the message, and whether that
        // loan exists.
        CheckLinks("SELECT r.nID, r.nInOutID, i.nID IS NOT NULL, i.nType, r.nLNID, "
                   "EXISTS (SELECT 1 FROM Loanbook l WHERE l.nID = r.nLNID) FROM LNReturn r "
                   "LEFT JOIN InOut i ON i.nID = r.nInOutID ORDER BY r.nID",
                   "LNReturn", QStringLiteral("还款"), kRepayment, QStringLiteral("还款"),
                   [this](const Statement& st, std::int64_t id) {
                       if (!LenientInt(st, 5))
                           Add("LNReturn", id, QStringLiteral("所还的借贷 nID %1 不存在").arg(LenientInt(st, 4)));
                   });
    }

    // The other direction: a loan or repayment movement that no Loanbook or LNReturn row points at
    // (its row deleted, or pointed elsewhere) is money the loans view no longer shows.
    void CheckUnlinkedMovements()
    {
        // Account is joined with LEFT JOIN so that a movement on cash, or on an account with no
        // row, is still listed; its name is then empty and the text falls back to the number.
        Statement st(m_conn,
                     "SELECT i.nID, i.nType, i.nDate, i.nAccountID, a.sName, i.nInOut FROM InOut i "
                     "LEFT JOIN Account a ON a.nID = i.nAccountID "
                     "WHERE (i.nType = 5 AND NOT EXISTS (SELECT 1 FROM Loanbook l WHERE l.nInOutID = i.nID)) "
                     "OR (i.nType = 102 AND NOT EXISTS (SELECT 1 FROM LNReturn r WHERE r.nInOutID = i.nID)) "
                     "ORDER BY i.nID");
        while (st.Step()) {
            const bool loan = LenientInt(st, 1) == kLoan;
            const std::int64_t account = LenientInt(st, 3);
            const QString name = st.GetText(4, true);
            // Account 0 is shown as cash; any other is shown by number, with the name added when
            // there is one.
            const QString accountText = account == 0 ? QStringLiteral("现金")
                                        : name.isEmpty() ? QStringLiteral("帐户 %1").arg(account)
                                                         : QStringLiteral("帐户 %1（%2）").arg(account).arg(name);
            Add("InOut", st.GetInt64(0),
                QStringLiteral("%1收支记录（日期 %2，%3，金额 %4）没有%5记录指向它")
                    .arg(loan ? QStringLiteral("借贷") : QStringLiteral("还款"))
                    .arg(FormatDateInt(std::int32_t(LenientInt(st, 2))))
                    .arg(accountText)
                    .arg(Money(LenientInt(st, 5)))
                    .arg(loan ? QStringLiteral("借贷（Loanbook）") : QStringLiteral("还款（LNReturn）")));
        }
    }

    // Without the unique (nDate, nSerial) index nothing stops two movements taking one place in the
    // day order; a file can lose it (dropped, or renamed and remade plain) and still pass every check.
    void CheckDayIndex()
    {
        // Each engine describes its indexes differently, so each has its own lookup. Both stop at
        // the first index that fits and add the same violation when none does.
        if (IsOnServer(m_conn)) {
            // The server's catalogue: each unique index of the table with the definition it keeps.
            Statement st(m_conn, "SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                                 "AND tablename = 'inout'");
            while (st.Step()) {
                // Lower case and single spaces make the text comparable. The definition must end
                // with exactly these two columns: an index with a third column, the columns
                // reversed or a WHERE clause does not match, since it would not enforce the same
                // rule.
                const QString def = st.GetText(0, true).toLower().simplified();
                if (def.startsWith(QLatin1String("create unique index")) && def.endsWith(QLatin1String("(ndate, nserial)")))
                    return;
            }
            Add("Schema", -1, QStringLiteral("InOut 上没有 (nDate, nSerial) 的唯一索引：同一天的两条记录可能用同一个序号"));
            return;
        }
        QStringList indexes;
        {
            // The names are collected first and the statement is closed before each index is
            // looked into. The column name unique is an SQL keyword and has to stay quoted.
            Statement st(m_conn, "SELECT name, \"unique\" FROM pragma_index_list('InOut')");
            while (st.Step())
                if (LenientInt(st, 1))
                    indexes << st.GetText(0);
        }
        for (const QString& index : indexes) {
            QStringList columns;
            // seqno is the position of a column within the index, so the list keeps the index's
            // own order.
            Statement st(m_conn, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
            st.Bind(index);
            while (st.Step())
                columns << st.GetText(0, true).toLower();
            // The list must match in length and order. A unique index on (nDate, nSerial, nID)
            // would still let two movements share a place, so it does not count.
            if (columns == QStringList{QStringLiteral("ndate"), QStringLiteral("nserial")})
                return;
        }
        Add("Schema", -1, QStringLiteral("InOut 上没有 (nDate, nSerial) 的唯一索引：同一天的两条记录可能用同一个序号"));
    }

    void CheckCurrencies()
    {
        // The CASE yields null for a currency that is not main, and count skips nulls, so the
        // second number is the count of main currencies.
        Statement st(m_conn, "SELECT count(*), count(CASE WHEN bMain THEN 1 END) FROM [Currency]");
        // An aggregate without GROUP BY gives one row even for an empty table, so the result of
        // Step is not tested.
        st.Step();
        // Tested first, because an empty table also has no main currency and would otherwise get
        // the less fitting message.
        if (st.GetInt64(0) == 0)
            Add("Currency", -1, QStringLiteral("没有任何币种：收支记录的金额无法显示，也无法换算"));
        else if (st.GetInt64(1) == 0)
            Add("Currency", -1, QStringLiteral("没有本位币（bMain 为真的币种）：各币种的合计无法换算"));
    }

    // Views and triggers are the program's own: a view of the same name defined otherwise changes
    // what the loans view reads, and a trigger changes what every write does.
    void CheckForeignObjects()
    {
        if (IsOnServer(m_conn)) {
            CheckForeignServerObjects();
            return;
        }
        // Views are compared with this list, while the presence of a trigger is enough to report
        // it.
        const QMap<QString, QString> own = OwnViews();
        Statement st(m_conn, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('view', 'trigger') ORDER BY type, name");
        while (st.Step()) {
            const QString type = st.GetText(0), name = st.GetText(1, true);
            if (type == QLatin1String("trigger")) {
                Add("Schema", -1, QStringLiteral("触发器 %1 不是本程序建立的：每次写入时它都会执行").arg(name));
                continue;
            }
            // Names are matched in lower case, as SQLite ignores the case of object names.
            const auto it = own.find(name.toLower());
            if (it == own.end())
                Add("Schema", -1, QStringLiteral("视图 %1 不是本程序建立的").arg(name));
            else if (Normalized(st.GetText(2, true)) != it.value())
                Add("Schema", -1, QStringLiteral("视图 %1 的定义与本程序的不同：借贷和还款可能读错").arg(name));
        }
    }

    // The server keeps a view's definition in its own words, so only foreign names are told there.
    void CheckForeignServerObjects()
    {
        const QMap<QString, QString> own = OwnViews();
        {
            // information_schema.triggers has one row for each event, so a trigger on both insert
            // and update would be listed twice without DISTINCT.
            Statement st(m_conn, "SELECT DISTINCT trigger_name FROM information_schema.triggers "
                                 "WHERE trigger_schema = current_schema() ORDER BY trigger_name");
            while (st.Step())
                Add("Schema", -1, QStringLiteral("触发器 %1 不是本程序建立的：每次写入时它都会执行").arg(st.GetText(0, true)));
        }
        Statement st(m_conn, "SELECT table_name FROM information_schema.views WHERE table_schema = current_schema() "
                             "ORDER BY table_name");
        while (st.Step()) {
            const QString name = st.GetText(0, true);
            if (!own.contains(name.toLower()))
                Add("Schema", -1, QStringLiteral("视图 %1 不是本程序建立的").arg(name));
        }
    }

    // Line breaks and indentation do not count as a difference between two definitions; letter
    // case does.
    static QString Normalized(const QString& sql) { return sql.simplified(); }

    // The views exactly as the schema code makes them, read back from a database made in memory.
    static QMap<QString, QString> OwnViews()
    {
        // Reading the definitions back from CreateSchema means that a changed view needs no second
        // copy here. Keys are in lower case because the lookups are too.
        QMap<QString, QString> views;
        Connection mem(QStringLiteral(":memory:"), Connection::OpenMode::Create);
        CreateSchema(mem);
        Statement st(mem, "SELECT name, sql FROM sqlite_master WHERE type = 'view'");
        while (st.Step())
            views.insert(st.GetText(0).toLower(), Normalized(st.GetText(1, true)));
        return views;
    }

    Connection& m_conn;
    LedgerCheckResult m_result;
};
}  // namespace

LedgerCheckResult CheckLedger(Connection& conn)
{
    // Only the row checks; a new Checker for each call means nothing is left over from an earlier
    // run.
    return Checker(conn).Run(false);
}

LedgerCheckResult CheckLedgerFile(Connection& conn)
{
    // The row checks followed by the checks on links, structure and currencies.
    return Checker(conn).Run(true);
}

QString FormatViolation(const LedgerViolation& v)
{
    if (v.nID < 0)
        return QStringLiteral("%1：%2").arg(v.table, v.text);
    return QStringLiteral("%1 nID %2：%3").arg(v.table).arg(v.nID).arg(v.text);
}

namespace {
// The record: one line per file, its identity and its canonical path; the newest last.
constexpr qint64 kMaxRecordBytes = 64 * 1024;
// When a new record goes over this number, the oldest is dropped.
constexpr int kMaxRecords = 64;

// An empty result means there is nowhere to keep records: nothing is remembered and each later
// check is made in full. With XDG_CACHE_HOME unset and HOME at /home/u the path is
// /home/u/.cache/pvledger/checked.
QString CheckRecordPath()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // The XDG rules say that a relative path is to be ignored, so it is treated as if it were not
    // set.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            return QString();
        base = home + QStringLiteral("/.cache");
    }
    return base + QStringLiteral("/pvledger/checked");
}

// Empty when the file cannot be read.
QString FileIdentity(const QString& path)
{
    // The identity combines what the file system knows of the file with a counter read from its
    // content. The first four parts are device, inode, size and modification time.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // An SQLite file begins with a 100-byte header whose bytes 24 to 27 are the change counter.
    // Bytes 00 00 00 2a give "0000002a"; a file shorter than the header gives "none".
    const QByteArray header = f.read(100);
    const QByteArray counter = header.size() == 100 ? header.mid(24, 4).toHex() : QByteArray("none");
    return QStringLiteral("%1:%2:%3:%4.%5:%6")
        .arg(qulonglong(st.st_dev))
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec))
        .arg(QString::fromLatin1(counter));
}

// No path, no file or an unreadable file all give an empty list, which callers treat as nothing
// remembered.
QStringList ReadCheckRecords()
{
    QFile f(CheckRecordPath());
    if (f.fileName().isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(kMaxRecordBytes)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The path is resolved through symbolic links, so a ledger opened through a link gives the same
// line as one opened directly. The identity contains no tab, so the first tab always separates the
// two parts.
QString RecordLine(const QString& identity, const QString& path)
{
    return identity + QLatin1Char('\t') + QFileInfo(path).canonicalFilePath();
}

}  // namespace

bool IntegrityPassRemembered(const QString& path)
{
    const QString identity = FileIdentity(path);
    // The whole line must match, identity and path together: a changed file fails on the first
    // part, a hard link under another name on the second. An unreadable file counts as not
    // remembered.
    return !identity.isEmpty() && ReadCheckRecords().contains(RecordLine(identity, path));
}

void RememberIntegrityPass(const QString& path)
{
    // Taken at the moment of the call, so the call belongs after the last write; a later change
    // gives another identity and the record no longer matches.
    const QString identity = FileIdentity(path);
    const QString file = CheckRecordPath();
    if (identity.isEmpty() || file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QStringList lines;
    // Drops the file's earlier record, so that a file has one line and moves to the end as the
    // newest. The tab in the comparison makes the whole path match: without it /a.db would also
    // remove the record of /home/a.db.
    for (const QString& line : ReadCheckRecords())
        if (!line.endsWith(QLatin1Char('\t') + canonical))
            lines << line;
    lines << RecordLine(identity, path);
    while (lines.size() > kMaxRecords)
        lines.removeFirst();
    // QSaveFile writes to a temporary file and replaces the old one on commit, so a failed write
    // leaves the former records in place.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        out.commit();
    }
}

