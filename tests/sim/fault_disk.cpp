/*
 * Wraps SQLite's default VFS in a pass-through layer whose write, truncate, sync and delete calls
 * can be refused according to a process-wide fault switch. install registers the wrapper as the
 * default VFS, so each database opened afterwards gets a File whose own io-methods forward to the
 * real file stored right behind it. setFault flips the switch at any time, and g_refused counts
 * the refusals. Reads, locks and shared memory always pass through.
 */
#include "tests/sim/fault_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace tulmo::sim {

namespace {

// Atomic, since the simulation sets the switch while file calls read it, possibly from another
// thread.
std::atomic<DiskFault> g_fault{DiskFault::None};
// Counts each refused call across all installs; install never resets it.
std::atomic<unsigned long> g_refused{0};
// Set once by install; its non-null value makes later installs return early.
sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_vfs;

// An open file: our methods first, the real layer's file after them.
struct File {
    sqlite3_file base;
    // The real file starts right after our header: install sizes szOsFile as sizeof(File) plus the
    // real layer's size, and this + 1 points there.
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *Of(sqlite3_file *file)
{
    // Valid because SQLite gives xOpen a buffer of szOsFile bytes and passes the same pointer
    // back, with base as its first member.
    return reinterpret_cast<File *>(file);
}

int Refused()
{
    // Returns 0 when writes may proceed, so callers can use the result as a condition.
    const DiskFault fault = g_fault.load();
    if (fault == DiskFault::None)
        return SQLITE_OK;
    ++g_refused;
    // A full disk and a failing one differ only in the code returned; both count as refused.
    return fault == DiskFault::Full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

int Close(sqlite3_file *file)
{
    return Of(file)->real()->pMethods->xClose(Of(file)->real());
}
int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return Of(file)->real()->pMethods->xRead(Of(file)->real(), buffer, amount, offset);
}
int Write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = Refused())
        return rc;
    return Of(file)->real()->pMethods->xWrite(Of(file)->real(), buffer, amount, offset);
}
int Truncate(sqlite3_file *file, sqlite3_int64 size)
{
    if (const int rc = Refused())
        return rc == SQLITE_FULL ? SQLITE_IOERR_TRUNCATE : rc;
    return Of(file)->real()->pMethods->xTruncate(Of(file)->real(), size);
}
int Sync(sqlite3_file *file, int flags)
{
    // Only IoError fails syncs; Sync does not consult Refused, so a full disk still lets them
    // through.
    if (g_fault.load() == DiskFault::IoError) {
        ++g_refused;
        return SQLITE_IOERR_FSYNC;
    }
    return Of(file)->real()->pMethods->xSync(Of(file)->real(), flags);
}
int FileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return Of(file)->real()->pMethods->xFileSize(Of(file)->real(), size);
}
int Lock(sqlite3_file *file, int level)
{
    return Of(file)->real()->pMethods->xLock(Of(file)->real(), level);
}
int Unlock(sqlite3_file *file, int level)
{
    return Of(file)->real()->pMethods->xUnlock(Of(file)->real(), level);
}
int CheckReservedLock(sqlite3_file *file, int *out)
{
    return Of(file)->real()->pMethods->xCheckReservedLock(Of(file)->real(), out);
}
int FileControl(sqlite3_file *file, int op, void *arg)
{
    return Of(file)->real()->pMethods->xFileControl(Of(file)->real(), op, arg);
}
int SectorSize(sqlite3_file *file)
{
    return Of(file)->real()->pMethods->xSectorSize(Of(file)->real());
}
int DeviceCharacteristics(sqlite3_file *file)
{
    return Of(file)->real()->pMethods->xDeviceCharacteristics(Of(file)->real());
}
int ShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return Of(file)->real()->pMethods->xShmMap(Of(file)->real(), region, size, extend, out);
}
int ShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return Of(file)->real()->pMethods->xShmLock(Of(file)->real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file *file)
{
    Of(file)->real()->pMethods->xShmBarrier(Of(file)->real());
}
int ShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return Of(file)->real()->pMethods->xShmUnmap(Of(file)->real(), deleteFlag);
}

// Version 2: no memory mapping, so every write passes through Write.
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *ours = Of(file);
    // Zeroing leaves the real file's pMethods null if the real open does not set it, which the
    // check below reads.
    std::memset(ours, 0, sizeof(File));
    // The real layer opens into the space just behind our header.
    const int rc = g_real->xOpen(g_real, name, ours->real(), flags, outFlags);
    // SQLite calls xClose only when pMethods is set.
    ours->base.pMethods = ours->real()->pMethods ? &kMethods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs *, const char *name, int syncDir)
{
    // Deletes fail only under IoError; a full disk lets them through.
    if (g_fault.load() == DiskFault::IoError) {
        ++g_refused;
        return SQLITE_IOERR_DELETE;
    }
    return g_real->xDelete(g_real, name, syncDir);
}
int Access(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
void *DlOpen(sqlite3_vfs *, const char *name)
{
    return g_real->xDlOpen(g_real, name);
}
void DlError(sqlite3_vfs *, int size, char *out)
{
    g_real->xDlError(g_real, size, out);
}
void (*DlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}
void DlClose(sqlite3_vfs *, void *handle)
{
    g_real->xDlClose(g_real, handle);
}
int Randomness(sqlite3_vfs *, int size, char *out)
{
    return g_real->xRandomness(g_real, size, out);
}
int Sleep(sqlite3_vfs *, int micro)
{
    return g_real->xSleep(g_real, micro);
}
int CurrentTime(sqlite3_vfs *, double *out)
{
    return g_real->xCurrentTime(g_real, out);
}
int GetLastError(sqlite3_vfs *, int size, char *out)
{
    // The real layer may leave this slot empty, and 0 is returned then.
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

} // namespace

void FaultDisk::install()
{
    // Each install starts with no fault, even when the layer is already in place.
    g_fault = DiskFault::None;
    if (g_real)
        return;
    // Ensures the default VFS exists before it is looked up.
    sqlite3_initialize();
    // The current default VFS becomes the target that all calls forward to.
    g_real = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof(g_vfs));
    // Version 2 covers the methods set below, up to xCurrentTimeInt64; the memset leaves the later
    // slots null.
    g_vfs.iVersion = 2;
    // Room for our header plus the real layer's own file structure, which real() relies on.
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "tulmo-sim-disk";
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
    // The second argument makes this the default VFS, so the store opens its file through it
    // without naming it.
    sqlite3_vfs_register(&g_vfs, 1);
}

void FaultDisk::setFault(DiskFault fault)
{
    // Takes effect on the next file call, including for files already open.
    g_fault = fault;
}

DiskFault FaultDisk::fault()
{
    return g_fault.load();
}

unsigned long FaultDisk::refusedWrites()
{
    // Cumulative since the process started, not since the last install.
    return g_refused.load();
}

} // namespace tulmo::sim
