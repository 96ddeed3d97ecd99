// Real HID devices through Linux hidraw: enumeration from sysfs, I/O on /dev/hidrawN.

#include "platform/internal.h"
#include "platform/testswitches.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform
{

namespace
{

std::atomic<bool> g_RealEnabled{true};
detail::CLasting<std::mutex> g_RootLockStore;
std::mutex& g_RootLock = g_RootLockStore.Value;
detail::CLasting<std::string> g_SysfsRootStore{"/sys"};
std::string& g_SysfsRoot = g_SysfsRootStore.Value;
detail::CLasting<std::string> g_DevRootStore{"/dev"};
std::string& g_DevRoot = g_DevRootStore.Value;
// One scan at a time, so a device is registered once.
detail::CLasting<std::mutex> g_ScanLockStore;
std::mutex& g_ScanLock = g_ScanLockStore.Value;

// What the last scan saw, guarded by g_ScanLock. The kernel's uevent counter moves with every
// device added or removed, so while it, the roots and the gone count stand still the listing
// holds. The counter moves just before a removal shows in sysfs: a listing that old is redone.
struct CScanStamp
{
    bool Valid = false;
    std::string Sys, Dev, Seqnum;
    unsigned long long Gone = 0;
    std::chrono::steady_clock::time_point When;
};
detail::CLasting<CScanStamp> g_LastScanStore;
CScanStamp& g_LastScan = g_LastScanStore.Value;
constexpr auto MaxScanAge = std::chrono::seconds(1);

} // namespace

void SetRealDevicesEnabled(bool Enabled)
{
    {
        std::lock_guard<std::mutex> ScanLock(g_ScanLock);
        g_LastScan.Valid = false;
    }
    g_RealEnabled = Enabled;
    detail::CLock Lock;
    detail::TreeChanged();
}
bool RealDevicesEnabled()
{
    return g_RealEnabled.load();
}

void SetSysfsRoot(const std::string& Root)
{
    std::lock_guard<std::mutex> Lock(g_RootLock);
    g_SysfsRoot = Root;
}
void SetDevRoot(const std::string& Root)
{
    std::lock_guard<std::mutex> Lock(g_RootLock);
    g_DevRoot = Root;
}
std::string SysfsRoot()
{
    std::lock_guard<std::mutex> Lock(g_RootLock);
    return g_SysfsRoot;
}
std::string DevRoot()
{
    std::lock_guard<std::mutex> Lock(g_RootLock);
    return g_DevRoot;
}

namespace detail
{

namespace
{

// Sysfs attributes are plain files: anything else (a link, a FIFO that would block the open or
// the read, a device node) is not read. The descriptor, or -1.
int OpenSysfsFile(const std::string& Path)
{
    const int Fd = open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    struct stat St;
    if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))
    {
        close(Fd);
        return -1;
    }
    return Fd;
}

bool ReadSysfsFile(const std::string& Path, std::string& Content, std::size_t Limit = 65536)
{
    const int Fd = OpenSysfsFile(Path);
    if (Fd < 0)
        return false;
    std::vector<char> Buffer(Limit);
    std::size_t Size = 0;
    ssize_t Got = 0;
    while (Size < Limit)
    {
        Got = read(Fd, Buffer.data() + Size, Limit - Size);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break;
        Size += static_cast<std::size_t>(Got);
    }
    close(Fd);
    if (Got < 0)
        return false;
    Content.assign(Buffer.data(), Size);
    return true;
}

void TrimLineEnd(std::string& Line)
{
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
        Line.pop_back();
}

bool ReadLine(const std::string& Path, std::string& Line)
{
    if (!ReadSysfsFile(Path, Line, 4096))
        return false;
    TrimLineEnd(Line);
    return true;
}

// The kernel's uevent counter, read through a descriptor kept open: a pread costs a fifth of an
// open, a read and a close, and every presence check looks at the counter. Sysfs rewrites the
// file in place, so the descriptor sees every move. A tree that replaces or removes the file
// (a scratch tree) is noticed by IsCurrent, which the scan asks before it lists again.
// Guarded by g_ScanLock.
class CCounterFile
{
public:
    // The counter below the sysfs root Sys; false when it cannot be read. A descriptor opened
    // below another root is closed first; a failed read tries once more with a new descriptor.
    bool Read(const std::string& Sys, std::string& Value)
    {
        if (m_Fd >= 0 && Sys != m_Sys)
            Close();
        for (int Attempt = 0; Attempt < 2; ++Attempt)
        {
            if (m_Fd < 0)
            {
                m_Sys = Sys;
                m_Fd = OpenSysfsFile(Path());
                if (m_Fd < 0)
                    return false;
            }
            char Buffer[64]; // a decimal 64-bit number and its line end
            ssize_t Got;
            do
                Got = pread(m_Fd, Buffer, sizeof(Buffer), 0);
            while (Got < 0 && errno == EINTR);
            if (Got >= 0)
            {
                Value.assign(Buffer, static_cast<std::size_t>(Got));
                TrimLineEnd(Value);
                return true;
            }
            Close();
        }
        return false;
    }

    // False when the kept descriptor no longer names the file at the counter's path.
    bool IsCurrent() const
    {
        if (m_Fd < 0)
            return true;
        struct stat Kept, AtPath;
        return fstat(m_Fd, &Kept) == 0 && lstat(Path().c_str(), &AtPath) == 0
               && Kept.st_dev == AtPath.st_dev && Kept.st_ino == AtPath.st_ino;
    }

    void Close()
    {
        if (m_Fd >= 0)
            close(m_Fd);
        m_Fd = -1;
    }

private:
    std::string Path() const { return m_Sys + "/kernel/uevent_seqnum"; }
    std::string m_Sys;
    int m_Fd = -1;
};
CLasting<CCounterFile> g_CounterStore;
CCounterFile& g_Counter = g_CounterStore.Value;

std::string Parent(const std::string& Path)
{
    const auto Slash = Path.find_last_of('/');
    return Slash == std::string::npos || Slash == 0 ? std::string("/") : Path.substr(0, Slash);
}

std::string RealPath(const std::string& Path)
{
    char Buffer[PATH_MAX];
    return realpath(Path.c_str(), Buffer) ? std::string(Buffer) : std::string();
}

bool Exists(const std::string& Path)
{
    struct stat St;
    return stat(Path.c_str(), &St) == 0;
}

DWORD ErrorFromErrno(int Error)
{
    switch (Error)
    {
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOENT:
        case ENXIO: return ERROR_FILE_NOT_FOUND;
        case ENODEV:
        case EIO:
        case ESHUTDOWN:
        case EPIPE: return ERROR_DEVICE_NOT_CONNECTED;
        case EBUSY: return ERROR_SHARING_VIOLATION;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        default: return ERROR_GEN_FAILURE;
    }
}

// What the scan learns of one hidraw node.
struct CFound
{
    std::string Node; // "hidraw3"
    std::string Path; // DevRoot + "/hidraw3"
    std::string HidDir; // sysfs folder of the HID device
    std::string Relative; // HidDir below <sysfs>/devices
};

struct CHidrawDevice : CDevice
{
    std::string m_HidDir;
    std::string m_UsbDir; // empty for HID devices not on USB
    BYTE m_StringIndex[3] = {0, 0, 0}; // iManufacturer, iProduct, iSerialNumber
    std::string m_HidName, m_HidUniq;
    CReportDescriptorInfo m_Descriptor;

    DWORD OpenFile(CFile& File) override
    {
        int Flags = O_NONBLOCK | O_CLOEXEC;
        if (File.m_Access == 0)
        {
            // Attributes, strings and capabilities come from sysfs; an fd (if we may have one)
            // serves feature reports only.
            if (!Exists(m_Path))
                return ERROR_FILE_NOT_FOUND;
            File.m_Fd = open(m_Path.c_str(), O_RDONLY | Flags);
            return ERROR_SUCCESS;
        }
        const bool Read = File.m_Access & GENERIC_READ, Write = File.m_Access & GENERIC_WRITE;
        Flags |= Read && Write ? O_RDWR : Read ? O_RDONLY : O_WRONLY;
        File.m_Fd = open(m_Path.c_str(), Flags);
        if (File.m_Fd < 0)
            return ErrorFromErrno(errno);
        return ERROR_SUCCESS;
    }

    void CloseFile(CLock& Lock, CFile& File) override
    {
        File.m_Stop = true;
        Wake(File);
        if (File.m_Worker.joinable())
        {
            Lock.unlock();
            File.m_Worker.join();
            Lock.lock();
        }
        if (File.m_Fd >= 0)
            close(File.m_Fd);
        if (File.m_WakeFd >= 0)
            close(File.m_WakeFd);
        File.m_Fd = File.m_WakeFd = -1;
    }

    static void Wake(CFile& File)
    {
        if (File.m_WakeFd >= 0)
        {
            const std::uint64_t One = 1;
            ssize_t Ignored = write(File.m_WakeFd, &One, sizeof(One));
            (void)Ignored;
        }
    }

    // The worker starts with a file's first transfer; without its wake-up descriptor it could
    // never be stopped, so then the transfer fails.
    DWORD PrepareIo(CFile& File) override
    {
        if (File.m_Worker.joinable())
            return ERROR_SUCCESS;
        File.m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (File.m_WakeFd < 0)
            return ErrorFromErrno(errno);
        CFile* pFile = &File;
        try
        {
            File.m_Worker = std::thread([this, pFile] { Work(*pFile); });
        }
        catch (const std::system_error&)
        {
            close(File.m_WakeFd);
            File.m_WakeFd = -1;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        return ERROR_SUCCESS;
    }

    void StartRead(CFile& File, const COpPtr& pOp) override
    {
        if (!File.m_Input.empty())
        {
            std::vector<BYTE> Report = std::move(File.m_Input.front());
            File.m_Input.pop_front();
            Complete(pOp, ERROR_SUCCESS, Report.data(), static_cast<DWORD>(Report.size()));
            return;
        }
        Wake(File);
    }

    void StartWrite(CFile& File, const COpPtr&) override { Wake(File); }

    // Report bytes on the wire: a numbered report is as long as that report, not the longest.
    std::size_t WireLength(const std::map<BYTE, std::uint32_t>& Bits, const BYTE* pReport,
                           std::size_t Length) const
    {
        if (!m_Descriptor.UsesReportIds)
            return Length;
        auto It = Bits.find(pReport[0]);
        return It == Bits.end() ? Length : std::min<std::size_t>(Length, 1 + (It->second + 7) / 8);
    }

    // The per-handle worker: reads while a read is pending, performs writes in order.
    void Work(CFile& File)
    {
        const std::size_t InputLength = m_Caps.InputReportByteLength;
        std::vector<BYTE> Buffer(InputLength + 1);
        CLock Lock;
        while (!File.m_Stop)
        {
            COpPtr pWrite;
            for (const auto& pOp : File.m_Writes)
                if (!pOp->Taken)
                {
                    pWrite = pOp;
                    break;
                }
            if (pWrite)
            {
                pWrite->Taken = true;
                std::vector<BYTE> Data = pWrite->Data;
                const int Fd = File.m_Fd;
                Lock.unlock();
                const ssize_t Written = write(
                    Fd, Data.data(), WireLength(m_Descriptor.OutputBits, Data.data(), Data.size()));
                const int Error = errno;
                Lock.lock();
                if (Written < 0 && ErrorFromErrno(Error) == ERROR_DEVICE_NOT_CONNECTED)
                    DeviceGone(*this);
                else
                    Complete(pWrite, Written < 0 ? ErrorFromErrno(Error) : ERROR_SUCCESS, nullptr,
                             0);
                continue;
            }
            const bool WantRead = !File.m_Reads.empty() && !File.m_Dead;
            pollfd Fds[2] = {{WantRead ? File.m_Fd : -1, POLLIN, 0}, {File.m_WakeFd, POLLIN, 0}};
            Lock.unlock();
            const int Ready = poll(Fds, 2, -1);
            if (Fds[1].revents & POLLIN)
            {
                std::uint64_t Count;
                ssize_t Ignored = read(File.m_WakeFd, &Count, sizeof(Count));
                (void)Ignored;
            }
            ssize_t Got = -1;
            int Error = 0;
            const bool Hangup = Ready > 0 && (Fds[0].revents & (POLLERR | POLLHUP | POLLNVAL));
            if (Ready > 0 && (Fds[0].revents & POLLIN))
            {
                // hidraw leaves out the ID byte of unnumbered reports: Windows puts a 0 there.
                const std::size_t Offset = m_Descriptor.UsesReportIds ? 0 : 1;
                Buffer.assign(Buffer.size(), 0);
                Got = read(File.m_Fd, Buffer.data() + Offset, InputLength - Offset);
                Error = errno;
                if (Got > 0)
                    Got += static_cast<ssize_t>(Offset);
            }
            Lock.lock();
            if (File.m_Stop)
                break;
            if (Got > 0)
            {
                std::vector<BYTE> Report(Buffer.begin(),
                                         Buffer.begin() + static_cast<std::ptrdiff_t>(InputLength));
                DeliverInput(File, Report, nullptr);
            }
            else if (Hangup || Got == 0
                     || (Got < 0 && Fds[0].revents && Error != EAGAIN && Error != EINTR))
            {
                // Gone (or not a hidraw node at all: end of file).
                DeviceGone(*this);
            }
        }
    }

    bool GetString(int Kind, ULONG Index, std::string& Text, DWORD& Error) override
    {
        {
            CLock Lock;
            if (!m_Present)
            {
                Error = ERROR_DEVICE_NOT_CONNECTED;
                return false;
            }
        }
        static const char* const Files[3] = {"manufacturer", "product", "serial"};
        int Which = Kind;
        if (Kind == 3)
        {
            Which = -1;
            for (int i = 0; i < 3; ++i)
                if (Index != 0 && m_StringIndex[i] == Index)
                    Which = i;
        }
        Error = ERROR_INVALID_PARAMETER;
        if (Which < 0)
            return false;
        if (m_UsbDir.empty())
        {
            if (Which == 1 && !m_HidName.empty())
                Text = m_HidName;
            else if (Which == 2 && !m_HidUniq.empty())
                Text = m_HidUniq;
            else
                return false;
            return true;
        }
        return ReadLine(m_UsbDir + "/" + Files[Which], Text);
    }

    bool FeatureIoctl(CFile& File, BYTE* pBuffer, ULONG Length, bool Set, DWORD& Error)
    {
        // A copy of the descriptor: a CloseHandle on another thread may close the handle's own fd
        // meanwhile, and its number could then name some other file.
        int Fd;
        {
            CLock Lock;
            if (File.m_Fd < 0)
            {
                Error = ERROR_ACCESS_DENIED;
                return false;
            }
            Fd = fcntl(File.m_Fd, F_DUPFD_CLOEXEC, 0);
        }
        if (Fd < 0)
        {
            Error = ErrorFromErrno(errno);
            return false;
        }
        const std::size_t Wire =
            Set ? WireLength(m_Descriptor.FeatureBits, pBuffer, Length) : Length;
        const int Result = Set ? ioctl(Fd, HIDIOCSFEATURE(Wire), pBuffer)
                               : ioctl(Fd, HIDIOCGFEATURE(Wire), pBuffer);
        const int IoctlError = errno;
        close(Fd);
        if (Result < 0)
        {
            Error = ErrorFromErrno(IoctlError);
            return false;
        }
        if (!Set && static_cast<ULONG>(Result) < Length)
            std::fill(pBuffer + Result, pBuffer + Length, 0);
        return true;
    }

    bool GetFeature(CFile& File, BYTE* pBuffer, ULONG Length, DWORD& Error) override
    {
        return FeatureIoctl(File, pBuffer, Length, false, Error);
    }

    bool SetFeature(CFile& File, const BYTE* pBuffer, ULONG Length, DWORD& Error) override
    {
        std::vector<BYTE> Copy(pBuffer, pBuffer + Length); // the ioctl takes a writable buffer
        return FeatureIoctl(File, Copy.data(), Length, true, Error);
    }
};

std::vector<CFound> ListHidraw()
{
    std::vector<CFound> List;
    const std::string Sys = SysfsRoot(), Dev = DevRoot();
    const std::string Devices = RealPath(Sys + "/devices");
    DIR* pDir = opendir((Sys + "/class/hidraw").c_str());
    if (!pDir || Devices.empty())
    {
        if (pDir)
            closedir(pDir);
        return List;
    }
    while (dirent* pEntry = readdir(pDir))
    {
        const std::string Name = pEntry->d_name;
        if (Name.compare(0, 6, "hidraw") != 0)
            continue;
        const std::string Real = RealPath(Sys + "/class/hidraw/" + Name);
        // .../<hid device>/hidraw/hidrawN, and it must lie below <sysfs>/devices
        const std::string HidDir = Parent(Parent(Real));
        if (Real.empty() || HidDir.compare(0, Devices.size() + 1, Devices + "/") != 0)
            continue;
        List.push_back({Name, Dev + "/" + Name, HidDir, HidDir.substr(Devices.size() + 1)});
    }
    closedir(pDir);
    std::sort(List.begin(), List.end(), [](const CFound& A, const CFound& B) {
        return A.Node.size() != B.Node.size() ? A.Node.size() < B.Node.size() : A.Node < B.Node;
    });
    return List;
}

std::shared_ptr<CHidrawDevice> Describe(const CFound& Found)
{
    auto pDevice = std::make_shared<CHidrawDevice>();
    pDevice->m_Real = true;
    pDevice->m_Path = Found.Path;
    pDevice->m_HidDir = Found.HidDir;

    std::string Uevent;
    ReadSysfsFile(Found.HidDir + "/uevent", Uevent);
    std::istringstream Lines(Uevent);
    std::string Line;
    unsigned Bus = 0, Vendor = 0, Product = 0;
    while (std::getline(Lines, Line))
    {
        if (Line.compare(0, 7, "HID_ID=") == 0)
            std::sscanf(Line.c_str() + 7, "%x:%x:%x", &Bus, &Vendor, &Product);
        else if (Line.compare(0, 9, "HID_NAME=") == 0)
            pDevice->m_HidName = Line.substr(9);
        else if (Line.compare(0, 9, "HID_UNIQ=") == 0)
            pDevice->m_HidUniq = Line.substr(9);
    }
    pDevice->m_Attributes.Size = sizeof(HIDD_ATTRIBUTES);
    pDevice->m_Attributes.VendorID = static_cast<USHORT>(Vendor);
    pDevice->m_Attributes.ProductID = static_cast<USHORT>(Product);

    const std::string UsbInterface = Parent(Found.HidDir), UsbDevice = Parent(UsbInterface);
    std::string Text;
    if (Exists(UsbInterface + "/bInterfaceNumber") && ReadLine(UsbDevice + "/idVendor", Text))
    {
        pDevice->m_UsbDir = UsbDevice;
        if (ReadLine(UsbDevice + "/bcdDevice", Text))
            pDevice->m_Attributes.VersionNumber =
                static_cast<USHORT>(std::strtoul(Text.c_str(), nullptr, 16));
        std::string Descriptors;
        if (ReadSysfsFile(UsbDevice + "/descriptors", Descriptors, 18) && Descriptors.size() >= 17)
            for (int i = 0; i < 3; ++i)
                pDevice->m_StringIndex[i] = static_cast<BYTE>(Descriptors[14 + i]);
    }

    std::string Descriptor;
    CReportDescriptorInfo& Info = pDevice->m_Descriptor;
    pDevice->m_CapsValid =
        ReadSysfsFile(Found.HidDir + "/report_descriptor", Descriptor, 4096)
        && ParseReportDescriptor(reinterpret_cast<const BYTE*>(Descriptor.data()),
                                 Descriptor.size(), Info);
    pDevice->m_Caps.Usage = Info.Usage;
    pDevice->m_Caps.UsagePage = Info.UsagePage;
    pDevice->m_Caps.InputReportByteLength = Info.InputReportByteLength;
    pDevice->m_Caps.OutputReportByteLength = Info.OutputReportByteLength;
    pDevice->m_Caps.FeatureReportByteLength = Info.FeatureReportByteLength;
    pDevice->m_Caps.NumberLinkCollectionNodes = Info.NumberLinkCollectionNodes;

    // The tree: every folder from below <sysfs>/devices down to the HID device.
    std::string Key = "R";
    std::size_t Start = 0;
    while (Start <= Found.Relative.size())
    {
        std::size_t End = Found.Relative.find('/', Start);
        if (End == std::string::npos)
            End = Found.Relative.size();
        const std::string Part = Found.Relative.substr(Start, End - Start);
        Key += "\x1f" + Part;
        pDevice->m_Chain.push_back({Key, 0, 0, 0, Part});
        Start = End + 1;
    }
    return pDevice;
}

} // namespace

void ScanRealDevices()
{
    if (!RealDevicesEnabled())
        return;
    std::lock_guard<std::mutex> ScanLock(g_ScanLock);
    CScanStamp Stamp;
    Stamp.Sys = SysfsRoot();
    Stamp.Dev = DevRoot();
    Stamp.When = Clock::now();
    // Read before listing, so that a device added meanwhile moves it past what is kept.
    Stamp.Valid = g_Counter.Read(Stamp.Sys, Stamp.Seqnum);
    const CScanStamp& Last = g_LastScan;
    if (Stamp.Valid && Last.Valid && Stamp.Seqnum == Last.Seqnum && Stamp.Sys == Last.Sys
        && Stamp.Dev == Last.Dev && Stamp.When - Last.When < MaxScanAge)
    {
        CLock Lock;
        if (g_RealGoneCount == Last.Gone)
            return;
    }
    if (!g_Counter.IsCurrent())
    {
        g_Counter.Close();
        Stamp.Valid = g_Counter.Read(Stamp.Sys, Stamp.Seqnum);
    }
    const std::vector<CFound> Found = ListHidraw();
    std::vector<CFound> New;
    {
        CLock Lock;
        for (const auto& pDevice : AllDevices())
        {
            if (!pDevice->m_Real)
                continue;
            auto* pHidraw = static_cast<CHidrawDevice*>(pDevice.get());
            const bool Still = std::any_of(Found.begin(), Found.end(), [&](const CFound& F) {
                return F.Path == pHidraw->m_Path && F.HidDir == pHidraw->m_HidDir;
            });
            if (!Still || !pDevice->m_Present)
                UnregisterDevice(pDevice); // a device that comes back is a new device
        }
        for (const auto& F : Found)
            if (!FindDevicePath(F.Path))
                New.push_back(F);
    }
    std::vector<std::shared_ptr<CHidrawDevice>> Described;
    for (const auto& F : New)
        Described.push_back(Describe(F));
    CLock Lock;
    for (std::size_t i = 0; i < Described.size(); ++i)
    {
        Described[i]->m_Sequence = NextSequence();
        Described[i]->m_ListingGroup = 0;
        Described[i]->m_ListingOrder =
            std::strtoll(New[i].Node.c_str() + 6, nullptr, 10); // hidraw number
        RegisterDevice(Described[i]);
    }
    // After the unregistering above, which counts as gone. A device gone since is not present
    // and stays so until it comes back, which the counter shows.
    Stamp.Gone = g_RealGoneCount;
    g_LastScan = Stamp;
}

std::shared_ptr<CDevice> OpenRealPath(const std::string& Path)
{
    ScanRealDevices();
    CLock Lock;
    auto pDevice = FindDevicePath(Path);
    return pDevice && pDevice->m_Real ? pDevice : nullptr;
}

} // namespace detail
} // namespace platform
