/*
 * Interposes fdatasync, fsync and close. While a CDiskFault is armed, calls on descriptors open
 * for writing below one folder report EIO, and every other call goes to the next definition found
 * by dlsym(RTLD_NEXT). The constructor stores the canonical folder, resets the counter and only
 * then arms. Hit decides each call.
 */
#include "tests/support/diskfault.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// No fault while negative.
std::atomic<int> armed{-1};
std::atomic<int> failed{0};
std::mutex folderMutex;
QByteArray folder; // canonical, with a trailing slash

template <typename function_t>
function_t* Next(const char* pName)
{
    return reinterpret_cast<function_t*>(dlsym(RTLD_NEXT, pName));
}

bool EndsWith(const char* pText, size_t Length, const char* pEnd)
{
    const size_t EndLength = strlen(pEnd);
    return Length >= EndLength && memcmp(pText + Length - EndLength, pEnd, EndLength) == 0;
}

// Whether this call on Fd is to fail; nothing here closes a descriptor.
bool Hit(CDiskFault::fault_t Fault, int Fd)
{
    // The acquire load pairs with the constructor's release store, so a call that sees the fault
    // armed also sees its folder.
    if (armed.load(std::memory_order_acquire) != Fault)
        return false;
    const int Flags = fcntl(Fd, F_GETFL);
    // O_ACCMODE masks the access bits, so O_WRONLY and O_RDWR descriptors can fail and read-only
    // ones never do.
    if (Flags < 0 || (Flags & O_ACCMODE) == O_RDONLY)
        return false;
    char Link[64];
    char Path[PATH_MAX];
    snprintf(Link, sizeof(Link), "/proc/self/fd/%d", Fd);
    const ssize_t Length = readlink(Link, Path, sizeof(Path));
    // readlink does not terminate its result, and a length that fills the whole buffer may be cut
    // short, so it is refused.
    if (Length <= 0 || Length >= static_cast<ssize_t>(sizeof(Path)))
        return false;
    if (EndsWith(Path, static_cast<size_t>(Length), ".lock"))
        return false;
    std::lock_guard<std::mutex> Guard(folderMutex);
    // Only names strictly below the folder match: with folder "/tmp/x/", "/tmp/x/a" fails while
    // "/tmp/xy/a" does not.
    if (!folder.isEmpty() && Length > folder.size()
        && memcmp(Path, folder.constData(), static_cast<size_t>(folder.size())) == 0)
    {
        failed.fetch_add(1);
        return true;
    }
    return false;
}

int Sync(int (*pNext)(int), int Fd)
{
    if (Hit(CDiskFault::Sync, Fd))
    {
        errno = EIO;
        return -1;
    }
    return pNext(Fd);
}
} // namespace

extern "C" int fdatasync(int Fd)
{
    static int (*const pNext)(int) = Next<int(int)>("fdatasync");
    return Sync(pNext, Fd);
}

extern "C" int fsync(int Fd)
{
    static int (*const pNext)(int) = Next<int(int)>("fsync");
    return Sync(pNext, Fd);
}

extern "C" int close(int Fd)
{
    static int (*const pNext)(int) = Next<int(int)>("close");
    const bool Fail = Hit(CDiskFault::Close, Fd);
    // The real close runs whatever the decision, so the descriptor is released even when EIO is
    // reported.
    const int Result = pNext(Fd);
    if (Fail && Result == 0)
    {
        errno = EIO;
        return -1;
    }
    return Result;
}

CDiskFault::CDiskFault(fault_t Fault, const QString& Folder)
{
    {
        std::lock_guard<std::mutex> Guard(folderMutex);
        folder = QFile::encodeName(QDir(Folder).canonicalPath()) + '/';
    }
    failed.store(0);
    armed.store(Fault, std::memory_order_release);
}

CDiskFault::~CDiskFault()
{
    armed.store(-1, std::memory_order_release);
}

int CDiskFault::Failed()
{
    return failed.load();
}
