// Bounds the reads on a connection while it lives: a value may not grow past a cap, the
// temporary storage of one query past another, and the work can be stopped (a cancel, Ctrl+C,
// a time limit). A stopped or refused read throws DbError with a Chinese reason.
#pragma once

#include "pvframe_export.h"

#include "DbError.h"

#include <QString>
#include <cstdint>
#include <functional>

class Connection;
namespace pgsql {
class Session;
}

// A read stopped on purpose: 取消, Ctrl+C or a time limit (the code ADO gives a cancelled command).
constexpr std::uint32_t DB_E_CANCELED = 0x80040E4Eu;
// A read refused by a cap: a value too long, too much temporary storage, a condition too long or too deep.
constexpr std::uint32_t DB_E_QUERYLIMIT = 0x80040E57u;

// True for the two codes above: the program's own refusal, not a fault of the file.
PVFRAME_EXPORT bool IsQueryStop(const DbError& e);

class PVFRAME_EXPORT QueryGuard {
public:
    struct Limits {
        std::int64_t maxValueBytes = 16 * 1024 * 1024;  // one text or blob, and one statement's text
        // Temporary storage (sorting, lists of a sub-query, a recursive WITH) is kept in memory and
        // measured there; 0 gives the default for the file: 64 MiB and four times its size.
        // On a server it bounds the result the client holds (each value's bytes and 16 a value,
        // per statement) and, where the role may set it, the server's temp_file_limit; the
        // default there follows the database's size the same way.
        std::int64_t maxTempBytes = 0;
        std::int64_t timeoutMs = 0;  // 0: none
    };
    enum class Stop { None, Cancelled, Interrupted, TimedOut, TempFull };

    explicit QueryGuard(Connection& connection);
    QueryGuard(Connection& connection, const Limits& limits);
    ~QueryGuard();
    QueryGuard(const QueryGuard&) = delete;
    QueryGuard& operator=(const QueryGuard&) = delete;

    // Stops the read under way; a later read of this guard stops at its first check.
    void Cancel();
    // Called about every 50 ms while the engine works, with the time since the guard began:
    // the wait dialog's chance to show itself and to take a click. It must not use the connection.
    void SetTick(std::function<void(std::int64_t elapsedMs)> tick);

    // Why the guard (or one around it) stopped the work; None when it did not.
    Stop Stopped() const;
    const Limits& Effective() const { return m_limits; }

    // A failure of the guarded work as the user should read it: a stop or a cap with its reason
    // in Chinese (DB_E_CANCELED, DB_E_QUERYLIMIT); anything else unchanged.
    DbError Explain(const DbError& e) const;
    // Runs work, throwing Explain of any DbError it throws.
    template <class Work>
    auto Run(Work&& work) -> decltype(work())
    {
        try {
            return work();
        } catch (const DbError& e) {
            throw Explain(e);
        }
    }

    // Async-signal-safe: stops every guarded read of the process (a SIGINT handler calls it).
    static void InterruptAll() noexcept;
    static bool InterruptRequested() noexcept;
    // Clears a request of InterruptAll (tests; a program ends after it).
    static void ClearInterrupt() noexcept;
    // How many guards are alive in the process; async-signal-safe.
    static int ActiveCount() noexcept;

private:
    friend struct QueryGuardEngine;
    bool Check();
    void Install();

    Connection& m_conn;
    Limits m_limits;
    QueryGuard* m_outer = nullptr;  // the guard this one is nested in, on the same connection
    std::function<void(std::int64_t)> m_tick;
    std::int64_t m_start = 0;      // steady clock, ms
    std::int64_t m_lastTick = 0;
    std::int64_t m_memoryBase = 0; // the engine's memory in use when the guard began
    int m_oldLength = -1, m_oldSqlLength = -1;
    pgsql::Session* m_server = nullptr;  // the connection's server session, when it has one
    std::int64_t m_serverTempBytes = 0;  // the server's temp_file_limit under this guard; 0: none
    std::int64_t m_oldTempFileKb = -1;   // to put back when this guard set it
    bool m_setTempFile = false;
    bool m_cancel = false;
    mutable Stop m_stop = Stop::None;  // Explain records a stop the server made at its temp_file_limit
};

// Why the database refused a query, in Chinese with the engine's detail after ("没有名为“x”的列",
// "列名“nID”不明确…", "查询条件嵌套太深…"); a stop or cap of a guard gives its own reason.
PVFRAME_EXPORT QString QueryErrorText(const DbError& e);
