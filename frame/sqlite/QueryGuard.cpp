#include "QueryGuard.h"

#include "Database.h"
#include "pg/PgEngine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>

// The engine's handle under a Connection, for the guard alone.
struct QueryGuardEngine {
    static sqlite3* Handle(Connection& c) { return reinterpret_cast<sqlite3*>(c.m_db); }
    static pgsql::Session* Server(Connection& c) { return c.m_server; }
    static int OnProgress(void* guard) { return static_cast<QueryGuard*>(guard)->Check() ? 1 : 0; }
};

namespace {
// Lock-free, so that a signal handler may touch them.
std::atomic<bool> g_interrupt{false};
std::atomic<int> g_active{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The innermost guard of each connection.
std::mutex g_mutex;
std::unordered_map<const void*, QueryGuard*>& Innermost()
{
    static std::unordered_map<const void*, QueryGuard*> map;
    return map;
}

// Virtual machine steps between two checks: some microseconds of work.
constexpr int kCheckEvery = 1000;
constexpr std::int64_t kTickMs = 50;
constexpr std::int64_t kMiB = 1024 * 1024;

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int ToIntLimit(std::int64_t bytes)
{
    return int(std::clamp<std::int64_t>(bytes, 1, INT_MAX));
}

QString MiB(std::int64_t bytes)
{
    return QString::number(double(bytes) / double(kMiB), 'f', bytes % kMiB ? 1 : 0);
}
}  // namespace

namespace {
// The server's reason: its primary message, the last line of the description.
QString ServerReason(const DbError& e)
{
    const QString text = e.description().trimmed();
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
}

// The server's parser gives up on a condition nested too deep with its "memory exhausted".
bool ServerParserTooDeep(const DbError& e)
{
    return e.sqlState() == QLatin1String("42601")
        && ServerReason(e).startsWith(QLatin1String("memory exhausted"), Qt::CaseInsensitive);
}

// Limits of the server (class 54) and its resources running out (class 53): caps like the guard's own.
bool IsServerLimit(const DbError& e)
{
    return e.sqlState().startsWith(QLatin1String("54")) || e.sqlState().startsWith(QLatin1String("53"))
        || ServerParserTooDeep(e);
}

// A condition the server refused, by its SQLSTATE: the class in Chinese, then the part of the
// server's message that names what is wrong. The server's messages follow its locale, so a message
// in other words keeps the class and shows the server's whole message.
QString ServerErrorText(const DbError& e)
{
    const QString state = e.sqlState();
    const QString reason = ServerReason(e);
    if (ServerParserTooDeep(e))
        return QStringLiteral("查询条件嵌套太深，服务器无法执行。");
    static const struct {
        const char* state;    // an SQLSTATE, or its class of two characters
        const char* english;  // the server's words in its default locale; null: any message
        const char* chinese;  // %1: what the words name, or the whole message
    } kStates[] = {
        {"42601", "^syntax error at or near \"(.*)\"$", "语法错误，出错处：%1"},
        {"42601", "^syntax error at end of input$", "条件不完整"},
        {"42601", "^subquery must return only one column$", "子查询返回了多列，只能返回 1 列"},
        {"42601", nullptr, "语法错误：%1"},
        {"42703", "^column \"?(.+?)\"? does not exist$", "没有这一列：%1"},
        {"42703", nullptr, "没有这一列：%1"},
        {"42P01", "^missing FROM-clause entry for table \"(.+)\"$", "没有这个表：%1"},
        {"42P01", "^relation \"(.+)\" does not exist$", "没有这个表：%1"},
        {"42P01", nullptr, "没有这个表：%1"},
        {"42702", "^column reference \"(.+)\" is ambiguous$",
         "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：%1"},
        {"42702", nullptr, "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：%1"},
        {"42883", "^function (.+) does not exist$", "没有这个函数，或函数的参数类型不对：%1"},
        {"42883", "^operator does not exist: (.+)$", "类型不符，不能这样比较或运算：%1"},
        {"42883", nullptr, "没有这个函数或运算：%1"},
        {"42804", nullptr, "类型不符：%1"},
        {"42846", nullptr, "类型不符，不能转换：%1"},
        {"42803", nullptr, "合计函数不能用在查询条件中：%1"},
        {"42P20", nullptr, "窗口函数不能用在查询条件中：%1"},
        {"21000", nullptr, "子查询返回了多行，只能返回 1 行"},
        {"22012", nullptr, "除数为零"},
        {"22P02", "^invalid input syntax for type \\w+(?: \\w+)*: \"(.*)\"$", "类型不符，不是有效的数值：%1"},
        {"22P02", nullptr, "类型不符：%1"},
        {"22003", nullptr, "数值超出范围：%1"},
        {"22008", nullptr, "日期或时间超出范围：%1"},
        {"22007", nullptr, "日期或时间的格式不对：%1"},
        {"22", nullptr, "条件中的值有误：%1"},
        {"54001", nullptr, "查询条件嵌套太深，服务器无法执行"},
        {"54000", nullptr, "查询超出了服务器的限制（例如一个值太大），已停止：%1"},
        {"54", nullptr, "查询条件太复杂，超出了服务器的限制：%1"},
        {"53100", nullptr, "服务器的磁盘空间不足，查询已停止"},
        {"53200", nullptr, "服务器内存不足，查询已停止"},
        {"53400", nullptr, "查询需要的临时空间超过了服务器的上限，已停止"},
        {"53", nullptr, "服务器的资源不足，查询已停止：%1"},
        {"25006", nullptr, "查询条件不能修改数据库"},
        {"42501", nullptr, "服务器不允许这个操作：%1"},
        {"42", nullptr, "服务器拒绝了这个条件：%1"},
    };
    for (const auto& c : kStates) {
        const QLatin1String code(c.state);
        if (code.size() == 2 ? !state.startsWith(code) : state != code)
            continue;
        QString detail = reason;
        if (c.english) {
            const QRegularExpression re(QString::fromUtf8(c.english), QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = re.match(reason);
            if (!m.hasMatch())
                continue;
            detail = m.captured(1);
        }
        const QString chinese = QString::fromUtf8(c.chinese);
        return (chinese.contains(QLatin1String("%1")) ? chinese.arg(detail) : chinese) + QStringLiteral("。");
    }
    // Not the condition's fault (a lost connection, another writer): the engine's whole text says why.
    const QString text = e.description().trimmed();
    return text.isEmpty() ? QStringLiteral("数据库拒绝了这个条件。") : QStringLiteral("数据库拒绝了这个条件：%1").arg(text);
}
}  // namespace

bool IsQueryStop(const DbError& e)
{
    return e.code() == DB_E_CANCELED || e.code() == DB_E_QUERYLIMIT;
}

QueryGuard::QueryGuard(Connection& connection) : QueryGuard(connection, Limits{}) {}

QueryGuard::QueryGuard(Connection& connection, const Limits& limits) : m_conn(connection), m_limits(limits)
{
    m_server = QueryGuardEngine::Server(connection);
    if (m_limits.maxTempBytes <= 0 && !m_server)
        m_limits.maxTempBytes = 64 * kMiB + 4 * std::max<qint64>(0, QFileInfo(connection.Path()).size());
    Install();
}

void QueryGuard::Install()
{
    if (pgsql::Session* server = m_server) {
        // On a server the guard is asked while the client waits for the answer and the rows
        // arrive, and a stop cancels the statement there; the server also ends a statement past
        // the time limit by itself. What the client holds of a result is measured as it comes;
        // the server's temporary files are bounded by its temp_file_limit, which this role may
        // lower only when it is a superuser or was granted SET on it: otherwise the one the
        // server's keeper set (if any) holds, and an endless condition ends at the time limit,
        // a cancel or Ctrl+C.
        const pgsql::Session::TempStorage temp = server->ReadTempStorage();
        if (m_limits.maxTempBytes <= 0)
            m_limits.maxTempBytes = 64 * kMiB + 4 * std::max<std::int64_t>(0, temp.databaseBytes);
        std::int64_t kb = std::max<std::int64_t>(1, m_limits.maxTempBytes / 1024);
        if (temp.tempFileLimitKb >= 0)
            kb = std::min(kb, temp.tempFileLimitKb);
        if (temp.maySetTempFileLimit && kb != temp.tempFileLimitKb) {
            server->SetTempFileLimit(kb);
            m_oldTempFileKb = temp.tempFileLimitKb;
            m_setTempFile = true;
            m_serverTempBytes = kb * 1024;
        } else {
            m_serverTempBytes = temp.tempFileLimitKb >= 0 ? temp.tempFileLimitKb * 1024 : 0;
        }
        {
            const std::lock_guard<std::mutex> lock(g_mutex);
            QueryGuard*& top = Innermost()[server];
            m_outer = top;
            top = this;
        }
        m_start = m_lastTick = NowMs();
        server->SetInterruptCheck([this] { return Check(); });
        server->SetMaxValueBytes(m_limits.maxValueBytes);
        // The server's own limit a little later than the guard's, in case the client is not heard.
        if (m_limits.timeoutMs > 0)
            server->ExecRaw(("SET statement_timeout = " + std::to_string(m_limits.timeoutMs + 2000)).c_str());
        g_active.fetch_add(1);
        return;
    }
    sqlite3* db = QueryGuardEngine::Handle(m_conn);
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        QueryGuard*& top = Innermost()[db];
        m_outer = top;
        top = this;
    }
    // Temporary storage in memory, where the guard can measure it: in files it would grow
    // unseen until the disk is full. Changing it fails only inside a transaction on TEMP tables,
    // which the program never makes; the setting then stays and the other limits still hold.
    if (!m_outer) {
        sqlite3_stmt* st = nullptr;
        int store = -1;
        if (sqlite3_prepare_v2(db, "PRAGMA temp_store", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            store = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (store != 2)
            sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    }
    m_start = m_lastTick = NowMs();
    m_memoryBase = sqlite3_memory_used();
    m_oldLength = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, ToIntLimit(m_limits.maxValueBytes));
    m_oldSqlLength = sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, ToIntLimit(m_limits.maxValueBytes));
    sqlite3_progress_handler(db, kCheckEvery, &QueryGuardEngine::OnProgress, this);
    g_active.fetch_add(1);
}

QueryGuard::~QueryGuard()
{
    if (pgsql::Session* server = m_server) {
        QueryGuard* outer = m_outer;
        if (outer)
            server->SetInterruptCheck([outer] { return outer->Check(); });
        else
            server->SetInterruptCheck({});
        server->SetMaxValueBytes(outer ? outer->m_limits.maxValueBytes : 0);
        if (m_limits.timeoutMs > 0) {
            const std::int64_t left = outer && outer->m_limits.timeoutMs > 0
                ? std::max<std::int64_t>(1, outer->m_limits.timeoutMs + 2000 - (NowMs() - outer->m_start)) : 0;
            try {
                server->ExecRaw(("SET statement_timeout = " + std::to_string(left)).c_str());
            } catch (const DbError&) {
                // A transaction that failed keeps it until its rollback, which undoes it.
            }
        }
        if (m_setTempFile) {
            try {
                server->SetTempFileLimit(m_oldTempFileKb);
            } catch (const DbError&) {
                // As above.
            }
        }
        {
            const std::lock_guard<std::mutex> lock(g_mutex);
            if (outer)
                Innermost()[server] = outer;
            else
                Innermost().erase(server);
        }
        g_active.fetch_sub(1);
        return;
    }
    sqlite3* db = QueryGuardEngine::Handle(m_conn);
    if (m_outer)
        sqlite3_progress_handler(db, kCheckEvery, &QueryGuardEngine::OnProgress, m_outer);
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, m_oldLength);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, m_oldSqlLength);
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (m_outer)
            Innermost()[db] = m_outer;
        else
            Innermost().erase(db);
    }
    g_active.fetch_sub(1);
}

void QueryGuard::Cancel() { m_cancel = true; }

void QueryGuard::SetTick(std::function<void(std::int64_t)> tick) { m_tick = std::move(tick); }

QueryGuard::Stop QueryGuard::Stopped() const
{
    for (const QueryGuard* g = this; g; g = g->m_outer)
        if (g->m_stop != Stop::None)
            return g->m_stop;
    return Stop::None;
}

// True when the work must stop; the reason is kept in this guard and in the one it came from.
bool QueryGuard::Check()
{
    if (m_stop != Stop::None)
        return true;
    const auto stop = [this](QueryGuard* g, Stop why) {
        g->m_stop = why;
        m_stop = why;
        return true;
    };
    if (g_interrupt.load())
        return stop(this, Stop::Interrupted);
    const std::int64_t now = NowMs();
    // On a server: what the client holds of the result under way.
    const std::int64_t memory = m_server ? m_server->ResultBytes() : sqlite3_memory_used();
    QueryGuard* ticker = nullptr;
    for (QueryGuard* g = this; g; g = g->m_outer) {
        if (g->m_cancel)
            return stop(g, Stop::Cancelled);
        if (g->m_limits.timeoutMs > 0 && now - g->m_start >= g->m_limits.timeoutMs)
            return stop(g, Stop::TimedOut);
        if (memory - g->m_memoryBase > g->m_limits.maxTempBytes)
            return stop(g, Stop::TempFull);
        if (!ticker && g->m_tick)
            ticker = g;
    }
    if (ticker && now - ticker->m_lastTick >= kTickMs) {
        ticker->m_lastTick = now;
        ticker->m_tick(now - ticker->m_start);
        for (QueryGuard* g = this; g; g = g->m_outer)
            if (g->m_cancel)
                return stop(g, Stop::Cancelled);
        if (g_interrupt.load())
            return stop(this, Stop::Interrupted);
    }
    return false;
}

DbError QueryGuard::Explain(const DbError& e) const
{
    if (IsQueryStop(e))
        return e;
    if (m_server && e.code() == pgsql::kTempFileLimit && Stopped() == Stop::None) {
        // The server stopped it at its temp_file_limit: this guard's cap, or a lower one of the server's keeper.
        m_stop = Stop::TempFull;
        return DbError(DB_E_QUERYLIMIT, QStringLiteral("查询需要的临时空间超过了 %1 MB 的上限，已停止。")
                                            .arg(MiB(m_serverTempBytes > 0 ? m_serverTempBytes : m_limits.maxTempBytes)));
    }
    // The limits of the guard that stopped the work, for the figures in the reason.
    const QueryGuard* by = this;
    for (const QueryGuard* g = this; g; g = g->m_outer)
        if (g->m_stop != Stop::None)
            by = g;
    switch (Stopped()) {
    case Stop::Cancelled: return DbError(DB_E_CANCELED, QStringLiteral("查询已取消。"));
    case Stop::Interrupted: return DbError(DB_E_CANCELED, QStringLiteral("查询已中断（Ctrl+C）。"));
    case Stop::TimedOut:
        return DbError(DB_E_CANCELED, QStringLiteral("查询超过了 %1 秒的时限，已停止。")
                                          .arg(QString::number(double(by->m_limits.timeoutMs) / 1000.0)));
    case Stop::TempFull:
        return DbError(DB_E_QUERYLIMIT, QStringLiteral("查询需要的临时空间超过了 %1 MB 的上限，已停止。")
                                            .arg(MiB(by->m_limits.maxTempBytes)));
    case Stop::None: break;
    }
    if (QueryGuardEngine::Server(m_conn)) {
        // Stopped by the server itself: its own time limit (statement_timeout) or an administrator.
        if ((e.code() & 0xFFu) == SQLITE_INTERRUPT && e.code() <= 0xFFFFu)
            return DbError(DB_E_CANCELED, QStringLiteral("查询被服务器停止了：超过了服务器的时限，或被管理员取消。"));
        if (IsServerLimit(e))
            return DbError(DB_E_QUERYLIMIT, QueryErrorText(e));
        return e;
    }
    switch (e.code() & 0xFFu) {
    case SQLITE_INTERRUPT: return DbError(DB_E_CANCELED, QStringLiteral("查询被中断。"));
    case SQLITE_TOOBIG:
        if (e.description().contains(QLatin1String("statement too long"), Qt::CaseInsensitive))
            return DbError(DB_E_QUERYLIMIT, QStringLiteral("查询条件太长：一条查询最多 %1 MB。").arg(MiB(m_limits.maxValueBytes)));
        return DbError(DB_E_QUERYLIMIT,
                       QStringLiteral("查询中的一个值超过了 %1 MB 的上限，已停止。").arg(MiB(m_limits.maxValueBytes)));
    case SQLITE_NOMEM: return DbError(DB_E_QUERYLIMIT, QStringLiteral("内存不足，查询已停止。"));
    case SQLITE_ERROR: {
        // The engine's own depth limits: a cap like the others, not a fault of the condition's words.
        static const QRegularExpression deep(QStringLiteral("^(Expression tree is too large|parser stack overflow)"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (deep.match(e.description()).hasMatch())
            return DbError(DB_E_QUERYLIMIT, QueryErrorText(e));
        return e;
    }
    default: return e;
    }
}

void QueryGuard::InterruptAll() noexcept { g_interrupt.store(true); }
bool QueryGuard::InterruptRequested() noexcept { return g_interrupt.load(); }
void QueryGuard::ClearInterrupt() noexcept { g_interrupt.store(false); }
int QueryGuard::ActiveCount() noexcept { return g_active.load(); }

QString QueryErrorText(const DbError& e)
{
    const QString text = e.description().trimmed();
    if (IsQueryStop(e))
        return text;
    if (!e.sqlState().isEmpty())
        return ServerErrorText(e);
    // The engine's phrases a condition can meet, each with the part that names what is wrong.
    static const struct {
        const char* english;
        const char* chinese;
    } kPhrases[] = {
        {"^no such column: (.+)$", "没有这一列：%1"},
        {"^no such table: (.+)$", "没有这个表：%1"},
        {"^no such function: (.+)$", "没有这个函数：%1"},
        {"^ambiguous column name: (.+)$", "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：%1"},
        {"^near \"(.*)\": syntax error$", "语法错误，出错处：%1"},
        {"^unrecognized token: \"?(.*?)\"?$", "无法识别的符号：%1"},
        {"^incomplete input$", "条件不完整"},
        {"^wrong number of arguments to function (.+)$", "函数的参数个数不对：%1"},
        {"^misuse of aggregate(?: function)?:? (.+)$", "合计函数不能用在查询条件中：%1"},
        {"^misuse of window function (.+)$", "窗口函数不能用在查询条件中：%1"},
        {"^not authorized$", "不允许的操作（例如加载扩展）"},
        {"^Expression tree is too large \\(maximum depth (\\d+)\\)$", "查询条件嵌套太深：最多 %1 层"},
        {"^parser stack overflow$", "查询条件嵌套太深"},
        {"^too many terms in compound SELECT$", "查询条件中的 SELECT 太多"},
        {"^sub-select returns (\\d+) columns - expected 1$", "子查询返回了多列，只能返回 1 列：%1 列"},
        {"^row value misused$", "括号中的多个值用法不对"},
        {"^circular reference: (.+)$", "循环引用：%1"},
        {"^too many SQL variables$", "条件中的参数太多"},
        {"^integer overflow$", "整数溢出"},
        {"^attempt to write a readonly database$", "查询条件不能修改数据库"},
        {"^string or blob too big$", "查询中的一个值太大"},
        {"^out of memory$", "内存不足"},
        {"^interrupted$", "查询被中断"},
    };
    const auto match = [](const auto& phrases, const QString& line) {
        for (const auto& p : phrases) {
            const QRegularExpression re(QString::fromUtf8(p.english), QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = re.match(line);
            if (!m.hasMatch())
                continue;
            QString out = QString::fromUtf8(p.chinese);
            for (int i = 1; i <= m.lastCapturedIndex(); ++i)
                out = out.arg(m.captured(i));
            return out + QStringLiteral("。");
        }
        return QString();
    };
    if (const QString found = match(kPhrases, text); !found.isEmpty())
        return found;
    if (text.isEmpty())
        return QStringLiteral("数据库拒绝了这个条件。");
    return QStringLiteral("数据库拒绝了这个条件：%1").arg(text);
}
