// CreateMutexA / ReleaseMutex. A named mutex exists across processes while any process holds
// a handle: each process keeps a shared flock on a lock file under the user's runtime folder;
// "already exists" means another holder's lock is there (or this process has it open).

#include "platform/internal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace detail
{

namespace
{

struct CNamedLock
{
    int Fd = -1;
    std::string Name;
    ~CNamedLock();
};

CLasting<std::mutex> g_NamedLockStore;
std::mutex& g_NamedLock = g_NamedLockStore.Value; // guards NamedLocks and the create sequence

CNamedLock::~CNamedLock()
{
    if (Fd >= 0)
        close(Fd); // drops the flock
}

struct CMutexObject : CWaitable
{
    CMutexObject()
        : CWaitable(EKind::Mutex)
    {}
    std::thread::id m_Owner;
    unsigned m_Count = 0;
    std::shared_ptr<CNamedLock> m_pNamed;
    bool TryTake() override
    {
        const auto Self = std::this_thread::get_id();
        if (m_Count != 0 && m_Owner != Self)
            return false;
        m_Owner = Self;
        ++m_Count;
        return true;
    }
};

// In-process objects of the named mutexes, so that a second CreateMutexA gets the same object.
std::map<std::string, std::weak_ptr<CMutexObject>>& NamedObjects()
{
    static CLasting<std::map<std::string, std::weak_ptr<CMutexObject>>> Map;
    return Map.Value;
}

// A folder only this user can use, opened without following links: $XDG_RUNTIME_DIR/limiter,
// else /tmp/limiter-<uid>. -1 with errno when it is missing, foreign or open to others.
int OpenPrivateFolder()
{
    std::string Base;
    const char* pRuntime = std::getenv("XDG_RUNTIME_DIR");
    std::string Name;
    if (pRuntime && *pRuntime == '/')
    {
        Base = pRuntime;
        Name = "limiter";
    }
    else
    {
        Base = "/tmp";
        Name = "limiter-" + std::to_string(getuid());
    }
    const int BaseFd = open(Base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (BaseFd < 0)
        return -1;
    if (mkdirat(BaseFd, Name.c_str(), 0700) != 0 && errno != EEXIST)
    {
        close(BaseFd);
        return -1;
    }
    const int Fd = openat(BaseFd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(BaseFd);
    if (Fd < 0)
        return -1;
    struct stat St;
    if (fstat(Fd, &St) != 0 || St.st_uid != getuid() || (St.st_mode & 077) != 0)
    {
        close(Fd);
        errno = EACCES;
        return -1;
    }
    return Fd;
}

// Mutex names may hold any character but '\'; the file name keeps [A-Za-z0-9_.-] and escapes
// everything else, so a name can never leave the folder.
std::string FileName(const std::string& Name)
{
    static const char Hex[] = "0123456789abcdef";
    std::string File = "mutex-";
    for (unsigned char C : Name)
    {
        if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_'
            || C == '-' || C == '.')
            File += static_cast<char>(C);
        else
        {
            File += '%';
            File += Hex[C >> 4];
            File += Hex[C & 15];
        }
    }
    return File;
}

// Opens the lock of a name for this process. Existed = another process holds it.
std::shared_ptr<CNamedLock> OpenNamedLock(const std::string& Name, bool& Existed, DWORD& Error)
{
    const int Folder = OpenPrivateFolder();
    if (Folder < 0)
    {
        Error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // Creations are serialised through the folder's own lock, so that the exclusive probe below
    // never meets another process's probe.
    flock(Folder, LOCK_EX);
    auto pLock = std::make_shared<CNamedLock>();
    pLock->Name = Name;
    pLock->Fd =
        openat(Folder, FileName(Name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (pLock->Fd < 0)
    {
        // Escaping can make a name that Windows takes too long for a file name.
        Error = errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_ACCESS_DENIED;
        flock(Folder, LOCK_UN);
        close(Folder);
        return nullptr;
    }
    Existed = flock(pLock->Fd, LOCK_EX | LOCK_NB) != 0;
    flock(pLock->Fd, LOCK_SH); // holders only ever keep shared locks
    flock(Folder, LOCK_UN);
    close(Folder);
    return pLock;
}

} // namespace
} // namespace detail
} // namespace platform

using namespace platform::detail;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName)
{
    std::shared_ptr<CMutexObject> pMutex;
    bool Existed = false;
    if (lpName && *lpName)
    {
        const std::string Name = lpName;
        if (Name.size() >= MAX_PATH)
        {
            SetError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        if (Name.find('\\') != std::string::npos)
        { // no namespaces ("Global\", "Local\")
            SetError(ERROR_PATH_NOT_FOUND);
            return nullptr;
        }
        std::lock_guard<std::mutex> NamedLock(g_NamedLock);
        pMutex = NamedObjects()[Name].lock();
        if (pMutex)
        {
            Existed = true;
        }
        else
        {
            DWORD Error = ERROR_SUCCESS;
            auto pLock = OpenNamedLock(Name, Existed, Error);
            if (!pLock)
            {
                SetError(Error);
                return nullptr;
            }
            pMutex = std::make_shared<CMutexObject>();
            pMutex->m_pNamed = pLock;
            NamedObjects()[Name] = pMutex;
        }
    }
    else
    {
        pMutex = std::make_shared<CMutexObject>();
    }
    CLock Lock;
    if (bInitialOwner && !Existed)
        pMutex->TryTake();
    HANDLE Handle = AddHandle(pMutex);
    SetError(Existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return Handle;
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    CLock Lock;
    auto pObject = FindAs<CMutexObject>(hMutex, EKind::Mutex);
    if (!pObject)
    {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pObject->m_Count == 0 || pObject->m_Owner != std::this_thread::get_id())
    {
        SetError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (--pObject->m_Count == 0)
    {
        pObject->m_Owner = std::thread::id();
        pObject->WakeWaiters();
    }
    return TRUE;
}
