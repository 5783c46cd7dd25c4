/*
 * Wraps SQLite's default VFS: calls are forwarded to the real one, while write, truncate, sync and
 * delete first pass through a shared counter that can end the process. Install must run before a
 * database is opened, and Arm sets the operation to stop at. RunInChild does both in a forked
 * process, so the exit hits the child alone, and the count comes back to the parent through a
 * pipe. The counter is plain global state, so the child works on its own copy.
 */
#include "CrashVfs.h"

#include <cstring>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace crashvfs {
namespace {

std::int64_t g_armedAt = 0;
When g_when = When::Before;
std::int64_t g_count = 0;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// Called before each counted operation; returns whether the process ends right after it.
bool Tick()
{
    // Counting goes on while disarmed, so a run with n = 0 measures how many operations there are
    // to stop at. Armed at 3, operations 1 and 2 pass and the third ends the process.
    ++g_count;
    if (g_armedAt > 0 && g_count >= g_armedAt) {
        if (g_when == When::Before)
            _exit(kCrashExit);
        return true;
    }
    return false;
}

// The real call is an argument, so it has already finished when this body runs; that makes the
// exit fall after the operation. Callers keep Tick's result in a local first, because the order in
// which arguments are evaluated is not fixed.
int Then(bool end, int rc)
{
    if (end)
        _exit(kCrashExit);
    return rc;
}

// SQLite sees only the base, which must stay the first member for the casts from sqlite3_file* to
// hold.
struct CrashFile {
    sqlite3_file base;
    sqlite3_file* real;  // lives right after this struct
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<CrashFile*>(f)->real; }

int Close(sqlite3_file* f)
{
    sqlite3_file* r = Real(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), buf, n, off); }
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    const bool end = Tick();
    return Then(end, Real(f)->pMethods->xWrite(Real(f), buf, n, off));
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    const bool end = Tick();
    return Then(end, Real(f)->pMethods->xTruncate(Real(f), size));
}
int Sync(sqlite3_file* f, int flags)
{
    const bool end = Tick();
    return Then(end, Real(f)->pMethods->xSync(Real(f), flags));
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

// Version 1 only: no memory mapping and no shared memory, so every change goes through Write.
const sqlite3_io_methods kMethods = {
    1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReserved, FileControl, SectorSize,
    DeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr,  // xShmMap, xShmLock, xShmBarrier, xShmUnmap (version 2)
    nullptr, nullptr};                   // xFetch, xUnfetch (version 3)

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* cf = reinterpret_cast<CrashFile*>(f);
    cf->real = reinterpret_cast<sqlite3_file*>(cf + 1);
    // Zeroed so that pMethods reads as null if the real xOpen fails before setting it.
    std::memset(cf->real, 0, std::size_t(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, cf->real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so this mirrors what
    // the real file reports.
    cf->base.pMethods = cf->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    const bool end = Tick();
    return Then(end, g_real->xDelete(g_real, name, syncDir));
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* msg) { g_real->xDlError(g_real, n, msg); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }

}  // namespace

void Install()
{
    // A second pass would find this VFS as the default and make it forward to itself.
    if (g_real)
        return;
    g_real = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 adds xCurrentTimeInt64; the system call hooks of version 3 are left out.
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file: the wrapper, then the real VFS's own file object.
    g_vfs.szOsFile = int(sizeof(CrashFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "pvcrash";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 1);
}

void Arm(std::int64_t n, When when)
{
    g_armedAt = n;
    g_when = when;
    g_count = 0;
}

std::int64_t Count() { return g_count; }

ChildResult RunInChild(std::int64_t n, When when, const std::function<void()>& body)
{
    int fds[2];
    ChildResult result;
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        Install();
        Arm(n, when);
        int status = 0;
        try {
            body();
        } catch (...) {
            status = 3;
        }
        // Copied first, because Arm sets the counter back to zero.
        const std::int64_t count = g_count;
        Arm(0);
        if (status == 0 && write(fds[1], &count, sizeof count) != ssize_t(sizeof count))
            status = 4;
        // Skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(status);
    }
    // With the parent's write end still open, the read below would never see end of file when the
    // child dies without writing.
    close(fds[1]);
    std::int64_t count = -1;
    // A child that was stopped or threw sends nothing, so the read returns 0 and count stays -1.
    if (read(fds[0], &count, sizeof count) == ssize_t(sizeof count))
        result.count = count;
    close(fds[0]);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0) {
    }
    // An exit by the VFS gives 77, a SIGKILL gives -9.
    result.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -WTERMSIG(ws);
    return result;
}

}  // namespace crashvfs
