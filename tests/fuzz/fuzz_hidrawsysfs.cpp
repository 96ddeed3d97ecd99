// libFuzzer target: the hidraw backend lists devices from sysfs, whose files hold whatever the
// kernel, a driver or a device put there. Each input builds a scratch sysfs and dev tree: up to
// three hidraw entries over two USB devices of two interfaces each, with fuzzed uevent, report
// descriptor, version, device descriptor and string files. The Win32 calls then list, open and
// describe the entries as the device layer does, and what they report is checked against the
// files.
//
// Input: a count byte (entries: count % 4), then three entries (a shape byte, a name), two USB
// devices (a presence byte, a name number, the version, descriptor and three string files) and
// four interfaces (a presence byte, the uevent and report-descriptor files). A file is a 16-bit
// length and its bytes; bytes past the end of the input read as 0.
#include "platform/reportdescriptor.h"
#include "platform/testswitches.h"
#include "platform/win32.h"
#include "tests/support/hidapi.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

using bytes_t = std::string;

void Check(bool Condition)
{
    if (!Condition)
        __builtin_trap();
}

CHidApi g_Api;
std::string g_Base; // two roots below it, used in turn
int g_Turn = 0;

constexpr int EntryCount = 3;
constexpr int UsbCount = 2;
constexpr int InterfaceCount = 2;
constexpr std::size_t MaxFile = 5000; // beyond the 4096 bytes a descriptor or a line is read
constexpr std::size_t MaxName = 24;
constexpr ULONG StringBuffer = 256;

struct reader_t
{
    const uint8_t* pData;
    std::size_t Size;
    std::size_t Pos = 0;

    uint8_t Byte() { return Pos < Size ? pData[Pos++] : 0; }
    uint16_t Word()
    {
        const uint16_t Low = Byte();
        return static_cast<uint16_t>(Low | (Byte() << 8));
    }
    bytes_t File(std::size_t Limit)
    {
        const std::size_t Want = Word() % (Limit + 1);
        const std::size_t Len = std::min(Want, Size - std::min(Pos, Size));
        bytes_t Bytes(reinterpret_cast<const char*>(pData) + std::min(Pos, Size), Len);
        Pos += Len;
        return Bytes;
    }
};

// Link shapes of a class/hidraw entry.
enum class link_t
{
    Node, // ../../devices/<hid device>/hidraw/<node>, as the kernel makes it
    Absolute, // the same node through an absolute path
    Dangling, // to nothing
    Outside, // to a node that does not lie below devices
    HidrawFolder, // to <hid device>/hidraw: the interface folder is taken as the HID device
    HidFolder, // to the HID device's folder itself
};

struct entry_t
{
    int Usb = 0;
    int Interface = 0;
    link_t Link = link_t::Node;
    bool DevNode = true;
    std::string Name;
};

// USB device presence bits; bits 1 to 5 are the five files of usb_t in order.
constexpr uint8_t HasIdVendor = 0x01, HasInterfaceNumber = 0x40;
constexpr uint8_t HasFile(int File)
{
    return static_cast<uint8_t>(0x02 << File);
}
// Interface presence bits.
constexpr uint8_t HasUevent = 0x01, HasReportDescriptor = 0x02, PlainUevent = 0x04;

struct usb_t
{
    uint8_t Present = 0;
    std::string Name;
    bytes_t Files[5]; // bcdDevice, descriptors, manufacturer, product, serial
};
const char* const UsbFiles[5] = {"bcdDevice", "descriptors", "manufacturer", "product", "serial"};

struct interface_t
{
    uint8_t Present = 0;
    bytes_t Uevent;
    bytes_t ReportDescriptor;
    // A plain uevent: these values, a printable name and uniq; else the uevent is raw bytes.
    uint16_t Vendor = 0, Product = 0;
    std::string HidName, HidUniq;
};

struct input_t
{
    std::vector<entry_t> Entries;
    usb_t Usb[UsbCount];
    interface_t Interfaces[UsbCount][InterfaceCount];
};

std::string Printable(const bytes_t& Bytes)
{
    std::string Text = Bytes.substr(0, 60);
    for (char& C : Text)
        C = static_cast<char>(0x20 + static_cast<uint8_t>(C) % 0x5F);
    return Text;
}

input_t ReadInput(const uint8_t* pData, std::size_t Size)
{
    reader_t In{pData, Size};
    input_t Input;
    const int Count = In.Byte() % (EntryCount + 1);
    for (int i = 0; i < EntryCount; ++i)
    {
        const uint8_t Shape = In.Byte();
        entry_t Entry;
        Entry.Usb = Shape & 1;
        Entry.Interface = (Shape >> 1) & 1;
        Entry.Link = static_cast<link_t>(((Shape >> 2) & 7) % 6);
        Entry.DevNode = (Shape & 0x20) == 0;
        // Any byte but the separator and NUL; names without the prefix are not listed.
        std::string Suffix = In.File(MaxName);
        std::replace(Suffix.begin(), Suffix.end(), '/', '_');
        std::replace(Suffix.begin(), Suffix.end(), '\0', '_');
        Entry.Name = ((Shape & 0x40) ? "x" : "hidraw") + Suffix;
        if (i < Count)
            Input.Entries.push_back(Entry);
    }
    // Digit runs that order naturally and as text differently.
    static const int Numbers[8] = {1, 2, 3, 9, 10, 11, 19, 100};
    for (int u = 0; u < UsbCount; ++u)
    {
        usb_t& Usb = Input.Usb[u];
        Usb.Present = In.Byte();
        Usb.Name = "1-" + std::to_string(Numbers[In.Byte() % 8]);
        for (bytes_t& File : Usb.Files)
            File = In.File(MaxFile);
    }
    if (Input.Usb[1].Name == Input.Usb[0].Name)
        Input.Usb[1].Name += "0";
    for (auto& Row : Input.Interfaces)
        for (interface_t& Interface : Row)
        {
            Interface.Present = In.Byte();
            Interface.Uevent = In.File(MaxFile);
            Interface.ReportDescriptor = In.File(MaxFile);
            if (Interface.Present & PlainUevent)
            {
                const bytes_t Raw = Interface.Uevent;
                reader_t Fields{reinterpret_cast<const uint8_t*>(Raw.data()), Raw.size()};
                Interface.Vendor = Fields.Word();
                Interface.Product = Fields.Word();
                const bytes_t Rest = Raw.substr(std::min<std::size_t>(4, Raw.size()));
                Interface.HidName = Printable(Rest.substr(0, Rest.size() / 2));
                Interface.HidUniq = Printable(Rest.substr(Rest.size() / 2));
                char Id[64];
                std::snprintf(Id, sizeof(Id), "HID_ID=0003:%08X:%08X\n", Interface.Vendor,
                              Interface.Product);
                Interface.Uevent = std::string("DRIVER=hid-generic\n") + Id + "HID_NAME="
                                   + Interface.HidName + "\nHID_UNIQ=" + Interface.HidUniq + "\n";
            }
        }
    return Input;
}

// The folder and what is missing above it; the deepest first, as most of the path exists.
void MakeDirs(const std::string& Path)
{
    if (mkdir(Path.c_str(), 0755) == 0 || errno != ENOENT)
        return;
    const std::size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos || Slash == 0)
        return;
    MakeDirs(Path.substr(0, Slash));
    mkdir(Path.c_str(), 0755);
}

void Put(const std::string& Path, const bytes_t& Content)
{
    const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(Fd >= 0);
    Check(write(Fd, Content.data(), Content.size()) == static_cast<ssize_t>(Content.size()));
    close(Fd);
}

int RemoveOne(const char* pPath, const struct stat*, int Flag, struct FTW*)
{
    return Flag == FTW_DP ? rmdir(pPath) : unlink(pPath);
}

void RemoveTree(const std::string& Root)
{
    struct stat St;
    if (lstat(Root.c_str(), &St) == 0)
        nftw(Root.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

const char* const Bus = "pci0000:00/0000:00:14.0/usb1";

std::string UsbDir(const input_t& Input, int u)
{
    return std::string(Bus) + "/" + Input.Usb[u].Name;
}
std::string InterfaceDir(const input_t& Input, int u, int k)
{
    return UsbDir(Input, u) + "/" + Input.Usb[u].Name + ":1." + std::to_string(k);
}
std::string HidDir(const input_t& Input, int u, int k)
{
    return InterfaceDir(Input, u, k) + "/0003:1209:0010.000" + std::to_string(2 * u + k + 1);
}

// The entries that went into the tree (a name given twice goes in once).
std::vector<entry_t> BuildTree(const std::string& Root, const input_t& Input)
{
    const std::string Devices = Root + "/sys/devices/";
    // Only what an entry leads to: every folder costs its time.
    bool Used[UsbCount][InterfaceCount] = {};
    for (const entry_t& Entry : Input.Entries)
        Used[Entry.Usb][Entry.Interface] = true;
    for (int u = 0; u < UsbCount; ++u)
    {
        if (!Used[u][0] && !Used[u][1])
            continue;
        const usb_t& Usb = Input.Usb[u];
        const std::string Dir = Devices + UsbDir(Input, u);
        MakeDirs(Dir);
        if (Usb.Present & HasIdVendor)
            Put(Dir + "/idVendor", "1209\n");
        for (int f = 0; f < 5; ++f)
            if (Usb.Present & HasFile(f))
                Put(Dir + "/" + UsbFiles[f], Usb.Files[f]);
        for (int k = 0; k < InterfaceCount; ++k)
        {
            if (!Used[u][k])
                continue;
            const interface_t& Interface = Input.Interfaces[u][k];
            const std::string Hid = Devices + HidDir(Input, u, k);
            MakeDirs(Hid + "/hidraw");
            if (Usb.Present & HasInterfaceNumber)
                Put(Devices + InterfaceDir(Input, u, k) + "/bInterfaceNumber",
                    "0" + std::to_string(k) + "\n");
            if (Interface.Present & HasUevent)
                Put(Hid + "/uevent", Interface.Uevent);
            if (Interface.Present & HasReportDescriptor)
                Put(Hid + "/report_descriptor", Interface.ReportDescriptor);
        }
    }
    MakeDirs(Root + "/sys/class/hidraw");
    MakeDirs(Root + "/dev");
    std::vector<entry_t> Made;
    for (const entry_t& Entry : Input.Entries)
    {
        const std::string Node = "/hidraw/" + Entry.Name;
        const std::string Hid = HidDir(Input, Entry.Usb, Entry.Interface);
        std::string Target;
        switch (Entry.Link)
        {
            case link_t::Node: Target = "../../devices/" + Hid + Node; break;
            case link_t::Absolute: Target = Devices + Hid + Node; break;
            case link_t::Dangling: Target = "../../devices/nowhere" + Node; break;
            case link_t::Outside:
                Target = Root + "/sys/elsewhere/" + Hid + Node;
                MakeDirs(Target);
                break;
            case link_t::HidrawFolder: Target = "../../devices/" + Hid + "/hidraw"; break;
            case link_t::HidFolder: Target = "../../devices/" + Hid; break;
        }
        MakeDirs(Devices + Hid + Node);
        if (symlink(Target.c_str(), (Root + "/sys/class/hidraw/" + Entry.Name).c_str()) != 0)
        {
            Check(errno == EEXIST);
            continue;
        }
        if (Entry.DevNode)
            Put(Root + "/dev/" + Entry.Name, bytes_t());
        Made.push_back(Entry);
    }
    return Made;
}

bool Listed(const entry_t& Entry)
{
    return Entry.Name.compare(0, 6, "hidraw") == 0 && Entry.Link != link_t::Dangling
           && Entry.Link != link_t::Outside;
}

bool Proper(const entry_t& Entry)
{
    return Entry.Link == link_t::Node || Entry.Link == link_t::Absolute;
}

// What a line file gives: at most 4096 bytes, without the line end.
bytes_t LineOf(const bytes_t& File)
{
    bytes_t Line = File.substr(0, 4096);
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
        Line.pop_back();
    return Line;
}

// A HID string as the layer hands it out: zero-terminated UTF-16 within the buffer.
void CheckTerminated(const BYTE* pBuffer, ULONG Length)
{
    std::size_t Units = 0;
    while (2 * Units + 1 < Length && (pBuffer[2 * Units] || pBuffer[2 * Units + 1]))
        ++Units;
    Check(2 * Units + 1 < Length);
}

// ASCII text must come out as it is, cut to the buffer and at a NUL.
void CheckString(const BYTE* pBuffer, ULONG Length, const bytes_t& Expected)
{
    CheckTerminated(pBuffer, Length);
    const bool Ascii = std::all_of(Expected.begin(), Expected.end(),
                                   [](char C) { return static_cast<uint8_t>(C) < 0x80; });
    if (!Ascii)
        return;
    const bytes_t Cut =
        Expected.substr(0, std::min<std::size_t>(Expected.find('\0'), Length / 2 - 1));
    Check(CHidApi::Narrow(pBuffer, Length) == Cut);
}

// One string of a listed device; Text: the file's line, or nothing when the call must fail.
void CheckStringCall(platform::PFN_HidD_GetString Get, HANDLE Handle, bool Present,
                     const bytes_t& Text, ULONG Length)
{
    BYTE Buffer[StringBuffer];
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    const bool Got = Get(Handle, Buffer, Length);
    Check(Got == Present);
    if (Got)
        CheckString(Buffer, Length, Text);
}

void CheckDevice(const input_t& Input, const entry_t& Entry, HANDLE Handle, ULONG Length)
{
    const usb_t& Usb = Input.Usb[Entry.Usb];
    const interface_t& Interface = Input.Interfaces[Entry.Usb][Entry.Interface];
    // Only the kernel's own shape finds the HID device's files.
    const bool Files = Proper(Entry);
    const bool OnUsb = Files && (Usb.Present & HasInterfaceNumber) && (Usb.Present & HasIdVendor);

    HIDD_ATTRIBUTES Attributes = {};
    Check(g_Api.GetAttributes(Handle, &Attributes));
    Check(Attributes.Size == sizeof(HIDD_ATTRIBUTES));
    if (!Files || !(Interface.Present & HasUevent))
        Check(Attributes.VendorID == 0 && Attributes.ProductID == 0);
    else if (Interface.Present & PlainUevent)
        Check(Attributes.VendorID == Interface.Vendor && Attributes.ProductID == Interface.Product);
    if (OnUsb && (Usb.Present & HasFile(0)))
        Check(Attributes.VersionNumber
              == static_cast<USHORT>(std::strtoul(LineOf(Usb.Files[0]).c_str(), nullptr, 16)));
    else
        Check(Attributes.VersionNumber == 0);

    PHIDP_PREPARSED_DATA pPreparsed = nullptr;
    platform::CReportDescriptorInfo Info;
    const bytes_t Descriptor = Interface.ReportDescriptor.substr(0, 4096);
    const bool Parsed =
        Files && (Interface.Present & HasReportDescriptor)
        && platform::ParseReportDescriptor(reinterpret_cast<const BYTE*>(Descriptor.data()),
                                           Descriptor.size(), Info);
    Check(g_Api.GetPreparsedData(Handle, &pPreparsed) == Parsed);
    if (Parsed)
    {
        HIDP_CAPS Caps = {};
        Check(g_Api.GetCaps(pPreparsed, &Caps) == HIDP_STATUS_SUCCESS);
        Check(Caps.UsagePage == Info.UsagePage && Caps.Usage == Info.Usage);
        Check(Caps.InputReportByteLength == Info.InputReportByteLength);
        Check(Caps.OutputReportByteLength == Info.OutputReportByteLength);
        Check(Caps.FeatureReportByteLength == Info.FeatureReportByteLength);
        Check(Caps.NumberLinkCollectionNodes == Info.NumberLinkCollectionNodes);
        Check(g_Api.FreePreparsedData(pPreparsed));
    }

    // The three strings: the USB device's files, else the uevent's name and uniq.
    const bool Plain =
        Files && (Interface.Present & HasUevent) && (Interface.Present & PlainUevent);
    const platform::PFN_HidD_GetString Getters[3] = {
        g_Api.GetManufacturerString, g_Api.GetProductString, g_Api.GetSerialNumberString};
    bytes_t Texts[3];
    bool Present[3] = {false, false, false};
    for (int s = 0; s < 3; ++s)
    {
        if (OnUsb)
        {
            Present[s] = (Usb.Present & HasFile(2 + s)) != 0;
            Texts[s] = LineOf(Usb.Files[2 + s]);
            CheckStringCall(Getters[s], Handle, Present[s], Texts[s], Length);
        }
        else if (Plain || s == 0)
        {
            Texts[s] = s == 1 ? Interface.HidName : s == 2 ? Interface.HidUniq : bytes_t();
            Present[s] = !Texts[s].empty();
            CheckStringCall(Getters[s], Handle, Present[s], Texts[s], Length);
        }
        else
        {
            // A raw uevent: whatever name it holds, the call must end well.
            BYTE Buffer[StringBuffer];
            if (Getters[s](Handle, Buffer, Length))
                CheckTerminated(Buffer, Length);
        }
    }

    // Indexed strings: the device descriptor's three indexes name the three files.
    BYTE Indexes[3] = {0, 0, 0};
    const bytes_t& DeviceDescriptor = Usb.Files[1];
    const bool HasIndexes = OnUsb && (Usb.Present & HasFile(1)) && DeviceDescriptor.size() >= 17;
    if (HasIndexes)
        for (int s = 0; s < 3; ++s)
            Indexes[s] = static_cast<BYTE>(DeviceDescriptor[14 + s]);
    const ULONG Asked[] = {0, 1, 2, 3, Indexes[0], Indexes[1], Indexes[2], 0x100U + Indexes[0]};
    for (const ULONG Index : Asked)
    {
        int Which = -1;
        for (int s = 0; s < 3; ++s)
            if (Index != 0 && Indexes[s] == Index)
                Which = s;
        BYTE Buffer[StringBuffer];
        const bool Got = g_Api.GetIndexedString(Handle, Index, Buffer, Length);
        Check(Got == (Which >= 0 && Present[Which]));
        if (Got)
            CheckString(Buffer, Length, Texts[Which]);
    }
}

// The tree walk: every listed device's node once; interfaces of one USB device share the node
// two levels up, those of two devices do not.
void CheckTree(const std::vector<entry_t>& Order, const std::vector<CHidApi::CListed>& List)
{
    const std::vector<DEVINST> Walk = g_Api.Walk();
    for (std::size_t i = 0; i < List.size(); ++i)
    {
        Check(std::count(Walk.begin(), Walk.end(), List[i].DevInst) == 1);
        if (!Proper(Order[i]))
            continue;
        const DEVINST Grand = g_Api.Grandparent(List[i].DevInst);
        Check(Grand != 0);
        for (std::size_t j = 0; j < i; ++j)
        {
            if (!Proper(Order[j]))
                continue;
            const bool SameInterface =
                Order[i].Usb == Order[j].Usb && Order[i].Interface == Order[j].Interface;
            Check((List[i].DevInst == List[j].DevInst) == SameInterface);
            Check((g_Api.Grandparent(List[j].DevInst) == Grand) == (Order[i].Usb == Order[j].Usb));
        }
    }
}

void CleanUp()
{
    RemoveTree(g_Base);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* pShm = "/dev/shm";
    struct stat St;
    std::string Template =
        std::string(stat(pShm, &St) == 0 && access(pShm, W_OK) == 0 ? pShm : "/tmp")
        + "/fuzz_hidrawsysfs.XXXXXX";
    Check(mkdtemp(&Template[0]) != nullptr);
    g_Base = Template;
    std::atexit(CleanUp);
    platform::SetRealDevicesEnabled(true);
    Check(g_Api.Load());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t Size)
{
    const input_t Input = ReadInput(pData, Size);
    // Roots in turn: every entry is a new device under a path the last input did not use.
    const std::string Root = g_Base + "/" + std::to_string(g_Turn);
    g_Turn ^= 1;
    RemoveTree(Root);
    const std::vector<entry_t> Made = BuildTree(Root, Input);
    platform::SetSysfsRoot(Root + "/sys");
    platform::SetDevRoot(Root + "/dev");

    // Listing order: the number after "hidraw", then the order of the folder listing (shorter
    // names first, then by name).
    std::vector<entry_t> Order;
    for (const entry_t& Entry : Made)
        if (Listed(Entry))
            Order.push_back(Entry);
    std::sort(Order.begin(), Order.end(), [](const entry_t& A, const entry_t& B) {
        const long long NumberA = std::strtoll(A.Name.c_str() + 6, nullptr, 10);
        const long long NumberB = std::strtoll(B.Name.c_str() + 6, nullptr, 10);
        return std::make_tuple(NumberA, A.Name.size(), A.Name)
               < std::make_tuple(NumberB, B.Name.size(), B.Name);
    });

    const std::vector<CHidApi::CListed> List = g_Api.List();
    Check(List.size() == Order.size());
    for (std::size_t i = 0; i < List.size(); ++i)
        Check(List[i].Path == Root + "/dev/" + Order[i].Name);

    // Odd buffer lengths too: the strings must end within any buffer.
    const ULONG Length = 2 + (Size > 0 ? pData[Size - 1] : 0) % (StringBuffer - 1);
    for (std::size_t i = 0; i < List.size(); ++i)
    {
        HANDLE Handle = CreateFileA(List[i].Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        Check((Handle != INVALID_HANDLE_VALUE) == Order[i].DevNode);
        if (Handle == INVALID_HANDLE_VALUE)
            continue;
        CheckDevice(Input, Order[i], Handle, Length);
        Check(CloseHandle(Handle));
    }
    CheckTree(Order, List);
    return 0;
}
