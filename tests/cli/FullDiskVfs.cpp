// A test-only SQLite VFS, preloaded into the real pvledger (LD_PRELOAD), that behaves as a disk
// with PV_TEST_DISK_FREE bytes free: a write that would grow a file beyond them fails with
// SQLITE_FULL, as the engine reports ENOSPC, and writes nothing. Without the variable it does
// nothing. Nothing in the product knows of it.
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace {

// The VFS that was the default when Install ran. The wrappers below pass it on instead of their
// own first argument, because its methods expect their own sqlite3_vfs object.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
// Bytes that may still be added, one budget shared by all files opened through this VFS. Write
// takes from it; Truncate and Delete give nothing back.
sqlite3_int64 g_free = 0;

// SQLite handles this as a plain sqlite3_file*, so base has to stay the first member for the casts
// in Real and Open to hold.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;  // lives right after this struct
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int Close(sqlite3_file* f)
{
    sqlite3_file* r = Real(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), buf, n, off); }
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    // The size is asked anew on each write, so only bytes past the current end count and
    // overwriting existing pages stays possible with no budget left.
    sqlite3_int64 size = 0;
    const int rc = Real(f)->pMethods->xFileSize(Real(f), &size);
    if (rc != SQLITE_OK)
        return rc;
    // With size 4096, writing 4096 bytes at offset 0 costs 0, at offset 4096 costs 4096, and at
    // offset 8192 costs 8192, since the skipped gap counts too.
    const sqlite3_int64 growth = off + n > size ? off + n - size : 0;
    // Growth equal to the remaining budget still passes. The test comes before the deduction and
    // the real write, so a refused write changes neither the budget nor the file.
    if (growth > g_free)
        return SQLITE_FULL;
    g_free -= growth;
    return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg)
{
    // A size hint would grow the file past the free space without a write.
    if (op == SQLITE_FCNTL_SIZE_HINT)
        return SQLITE_OK;
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

// Version 1 only: no memory mapping and no shared memory, so every change goes through Write.
const sqlite3_io_methods kMethods = {1,    Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReserved,
                                     FileControl, SectorSize, DeviceCharacteristics};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* sf = reinterpret_cast<ShimFile*>(f);
    sf->real = reinterpret_cast<sqlite3_file*>(sf + 1);
    // Zeroed so that pMethods reads as null below if the real xOpen fails without setting it.
    std::memset(sf->real, 0, std::size_t(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, sf->real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open, so this mirrors the
    // real file's state: a half-opened real file still gets closed, an unopened one is left alone.
    sf->base.pMethods = sf->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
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

// Runs when the library is loaded, before main, so the VFS is in place before the program opens a
// database.
__attribute__((constructor)) void Install()
{
    const char* free = std::getenv("PV_TEST_DISK_FREE");
    // An empty value counts as unset, but "0" does not: it installs the VFS with no room for
    // growth.
    if (!free || !*free)
        return;
    g_free = std::strtoll(free, nullptr, 10);
    // Must come before the registration below, after which the default would be g_vfs itself and
    // every call would recurse.
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real)
        return;
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file handle, so it must cover the shim and the real
    // file object that Open places behind it.
    g_vfs.szOsFile = int(sizeof(ShimFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "pvfulldisk";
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
    // The 1 makes this the default VFS, so connections that name none go through it. SQLite keeps
    // the pointer, which is why g_vfs has static storage.
    sqlite3_vfs_register(&g_vfs, 1);
}

}  // namespace
