// Enumeration and the device manager on virtual devices: the filter, grouping interfaces into
// physical devices, tree order, re-enumeration, the 8-bit limits, claiming (with a second
// process holding a claim) and device-change notification; on a prepared hidraw tree, the line
// that names a node the user may not open.

#include "platform/testswitches.h"
#include "tests/support/hidrawfixture.h"
#include "tests/usbhid/usbhidtestsupport.h"
#include "usbhid/usbhidmanager.h"
#include "usbhid/usbhidpipe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace usbhidtest;

namespace
{
using DevicePtr = std::unique_ptr<platform::CVirtualHid>;

// Which virtual device a manager's interface is: write through it and see who gets it.
const platform::CVirtualHid* Identify(CUsbHid* pInterface,
                                      const std::vector<const platform::CVirtualHid*>& Devices)
{
    // Snapshots every virtual device's output-report counter, writes one prepared report through
    // the interface, then returns the first device whose counter moved. For example, counters {4,
    // 7} becoming {4, 8} after the write yields Devices[1]. It returns nullptr when the write
    // fails or no counter changed.
    std::vector<size_t> Before;
    for (const platform::CVirtualHid* pDevice : Devices)
        Before.push_back(pDevice->Counters().OutputReports);
    CUsbHidReport Report;
    pInterface->PrepareOutputReport(&Report);
    // A failed write (1000 ms timeout) gives the same nullptr as no match, so any comparison
    // against an expected device fails either way.
    if (pInterface->Write(Report, 1000) != UsbHidResult::Ok)
        return nullptr;
    for (size_t i = 0; i < Devices.size(); ++i)
    {
        if (Devices[i]->Counters().OutputReports != Before[i])
            return Devices[i];
    }
    return nullptr;
}

// Interfaces given the same Physical name share one physical DevInst, as the grouping test checks.
// Listing is the position in the enumeration list and Tree the position in the device-tree walk.
// Tree defaults to 0.
platform::CVirtualHidSetup Interface(const std::string& Physical, int Number, int Listing,
                                     int Tree = 0)
{
    platform::CVirtualHidSetup S = Setup();
    S.PhysicalDevice = Physical;
    S.InterfaceNumber = Number;
    S.ListingOrder = Listing;
    S.TreeOrder = Tree;
    return S;
}

// Single-interface limiters A, B, C, ... listed and placed in the tree in that order.
std::vector<DevicePtr> Lettered(int Count)
{
    std::vector<DevicePtr> Devices;
    // Device i is named 'A' + i, with interface 0 and listing and tree position i. For Count 3
    // that gives A(0,0), B(1,1) and C(2,2).
    for (int i = 0; i < Count; ++i)
        Devices.push_back(MakeDevice(Interface(std::string(1, char('A' + i)), 0, i, i)));
    return Devices;
}

// The manager's devices by the letters of Lettered, in list order.
QString Letters(const CUsbHidManager& Manager, const std::vector<DevicePtr>& Devices)
{
    // For each manager device in index order, appends the letter of the virtual device with the
    // same physical DevInst. A device with no match adds nothing, so the result can be shorter
    // than the device count.
    QString Left;
    for (int i = 0; i < Manager.GetDeviceCount(); ++i)
    {
        for (size_t d = 0; d < Devices.size(); ++d)
        {
            if (Manager.GetDevice(uint8_t(i))->GetDevInst() == Devices[d]->PhysicalDevInst())
                Left += QChar(char('A' + d));
        }
    }
    return Left;
}

// A second process that claims a device by its mutex name, and holds it until told to stop.
class CClaimHolder
{
public:
    bool Start(DEVINST DevInst)
    {
        // The DevInst is formatted in lowercase hex, so 0x2a gives "claimdevice_2a". The test
        // relies on this being the name the manager's claim uses.
        const QString Name = QString("claimdevice_%1").arg(DevInst, 0, 16);
        // Relaunches this same test binary. main sends "--hold-claim" to HoldClaim before any Qt
        // object or test runs.
        m_Process.start(QCoreApplication::applicationFilePath(), {"--hold-claim", Name});
        // Succeeds only if the helper started, wrote a line within 5 s, and that line is
        // "claimed". A helper that finds the mutex already present exits with 1 without printing,
        // so waitForReadyRead fails.
        return m_Process.waitForStarted(5000) && m_Process.waitForReadyRead(5000)
               && m_Process.readLine().trimmed() == "claimed";
    }
    ~CClaimHolder()
    {
        // Closing the helper's stdin ends its getline loop, so it releases the mutex and exits. It
        // is killed if it has not finished after 5 s.
        m_Process.closeWriteChannel();
        if (!m_Process.waitForFinished(5000))
            m_Process.kill();
    }

private:
    // Started by Start. The destructor ends the process whether or not Start succeeded.
    QProcess m_Process;
};

int HoldClaim(const char* pName)
{
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, pName);
    // ERROR_ALREADY_EXISTS means someone else already holds the name, so the helper reports
    // failure rather than claiming.
    if (hMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
        return 1;
    // Flushed at once, because the parent waits for this line before it checks any claim.
    std::printf("claimed\n");
    std::fflush(stdout);
    std::string Line;
    // Blocks until stdin reaches end of file, keeping the mutex held the whole time.
    while (std::getline(std::cin, Line))
    {}
    CloseHandle(hMutex);
    return 0;
}

// Enumerates the limiters among the virtual devices.
bool FindLimiters(CUsbHidManager& Manager)
{
    // According to the filter rows below, an ID of 0 and empty text match anything and selector -1
    // accepts every device. Enumerate returns 0 on success.
    Manager.SetFilter(0x1209, 0x0010, QString(), QString(), -1);
    return Manager.Enumerate() == 0;
}

// Limiters A to D found by two managers of this process; claims of the other one stand for
// another process's.
struct CClaimScene
{
    // Members are built in declaration order, so the devices exist before either manager
    // enumerates. They are destroyed in reverse, managers first.
    std::vector<DevicePtr> Devices = Lettered(4);
    CUsbHidManager Manager;
    CUsbHidManager Other;
    // Short-circuits: Other is not enumerated if Manager's enumeration fails.
    bool Found() { return FindLimiters(Manager) && FindLimiters(Other); }
};

// Warnings written while a capture is installed.
QStringList g_Warnings;
// Keeps only warnings and drops every other message type without passing it to the previous
// handler.
void CaptureWarning(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    if (Type == QtWarningMsg)
        g_Warnings.append(Message);
}

DEV_BROADCAST_HDR Header(DWORD DeviceType)
{
    // Zero-initialised, so only the size and device type are set.
    DEV_BROADCAST_HDR Header{};
    Header.dbch_size = sizeof(Header);
    Header.dbch_devicetype = DeviceType;
    return Header;
}

HANDLE Window()
{
    // A function-static object gives a handle that is non-null and the same on every call, so
    // repeated registrations pass one value.
    static int Recipient;
    return &Recipient;
}
}

class TestUsbHidManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void filterDecidesWhatIsFound_data();
    void filterDecidesWhatIsFound();
    void interfacesOfOneDeviceGroupInListingOrder_data();
    void interfacesOfOneDeviceGroupInListingOrder();
    void devicesFollowTheTreeWalk_data();
    void devicesFollowTheTreeWalk();
    void enumerateTwiceStopsAndClosesTheFirstPipes();
    void indexesAtTheCountAreRefused();
    void stopsAddingAt255Devices();
    void stopsAddingAt255InterfacesOfOneDevice();
    void deniedNodeIsNamedOnceAcrossEnumerations();

    void claimDevicesSkipsDeviceClaimedElsewhere();
    void claimModes_data();
    void claimModes();
    void removesAdjacentDevicesClaimedElsewhere();

    void notificationResults();
    void removalThenArrivalReportChanges();
};

void TestUsbHidManager::initTestCase()
{
    // Only the virtual devices each test creates are seen. The denied-node test switches real
    // devices on for its own run and off again.
    platform::SetRealDevicesEnabled(false);
}

void TestUsbHidManager::filterDecidesWhatIsFound_data()
{
    QTest::addColumn<int>("vendorID");
    QTest::addColumn<int>("productID");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("found");
    // Present: the limiter (0x1209/0x0010 "Limiter", second name "Lock"), another device of the
    // maker (0x1209/0x0020), a mouse of a skipped vendor (0x046D, strings "Limiter" too), and a
    // keyboard that opens only with access 0.
    QTest::newRow("accept all") << 0 << 0 << ""
                                << "" << -1 << 3;
    // Selector 0 finds nothing even with every other field left as a wildcard.
    QTest::newRow("selector 0") << 0 << 0 << ""
                                << "" << 0 << 0;
    QTest::newRow("selector 5") << 0x1209 << 0x0010 << ""
                                << "" << 5 << 0;
    // Vendor 0x1209 with any product finds the limiter and the 0x0020 device. The keyboard shares
    // the limiter's IDs but is refused, so the count is 2.
    QTest::newRow("vendor") << 0x1209 << 0 << ""
                            << "" << -1 << 2;
    QTest::newRow("vendor and product") << 0x1209 << 0x0010 << ""
                                        << "" << -1 << 1;
    QTest::newRow("product id only") << 0 << 0x0020 << ""
                                     << "" << -1 << 1;
    QTest::newRow("no such vendor") << 0x4242 << 0 << ""
                                    << "" << -1 << 0;
    QTest::newRow("product text") << 0 << 0 << "Limiter"
                                  << "" << -1 << 1;
    QTest::newRow("product text is case-sensitive") << 0 << 0 << "limiter"
                                                    << "" << -1 << 0;
    QTest::newRow("second name") << 0 << 0 << ""
                                 << "Lock" << -1 << 1;
    // The product matches the limiter, but "Lack" differs from its second name "Lock", so nothing
    // is found.
    QTest::newRow("second name differs") << 0 << 0 << "Limiter"
                                         << "Lack" << -1 << 0;
}

void TestUsbHidManager::filterDecidesWhatIsFound()
{
    QFETCH(int, vendorID);
    QFETCH(int, productID);
    QFETCH(QString, product);
    QFETCH(QString, secondName);
    QFETCH(int, selector);
    QFETCH(int, found);

    platform::CVirtualHidSetup Limiter = Setup(0x1209, 0x0010);
    // Index 5 holds the second name that the filter's secondName column is compared against.
    Limiter.Strings[5] = "Lock";
    platform::CVirtualHidSetup Other = Setup(0x1209, 0x0020);
    Other.Strings[2] = "Other";
    platform::CVirtualHidSetup Mouse = Setup(0x046D, 0x0010);
    Mouse.Strings[5] = "Lock";
    platform::CVirtualHidSetup Keyboard = Setup(0x1209, 0x0010);
    // This device cannot be opened for reading and writing, which is how enumeration meets a node
    // the user has no access to.
    Keyboard.OpensOnlyWithAccess0 = true;
    const DevicePtr Devices[] = {MakeDevice(Limiter), MakeDevice(Other), MakeDevice(Mouse),
                                 MakeDevice(Keyboard)};

    CUsbHidManager Manager;
    Manager.SetFilter(uint16_t(vendorID), uint16_t(productID), product, secondName,
                      int8_t(selector));
    // Refused like a node without the udev rule, the keyboard (with the limiter's IDs) is
    // named when the filter's IDs would take it (a new path each row).
    if ((vendorID == 0 || vendorID == 0x1209) && (productID == 0 || productID == 0x0010))
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^No read/write access to HID device "
                                                + QRegularExpression::escape(
                                                    QString::fromStdString(Devices[3]->Path()))));
    // Enumerate still returns 0 when the keyboard is refused: the refusal only produces the
    // warning.
    QCOMPARE(Manager.Enumerate(), 0);
    QCOMPARE(Manager.GetDeviceCount(), found);
    // Whatever did not match was closed again.
    unsigned Handles = 0;
    // Each found device accounts for 3 open handles, so found 2 means 6. Devices that were opened
    // but did not match must have been closed again.
    for (const DevicePtr& pDevice : Devices)
        Handles += pDevice->OpenHandleCount();
    QCOMPARE(Handles, unsigned(3 * found));
    QCOMPARE(Devices[3]->OpenHandleCount(), 0u);
}

void TestUsbHidManager::interfacesOfOneDeviceGroupInListingOrder_data()
{
    QTest::addColumn<bool>("secondListedFirst");
    QTest::newRow("listed as numbered") << false;
    QTest::newRow("listed in reverse") << true;
}

void TestUsbHidManager::interfacesOfOneDeviceGroupInListingOrder()
{
    QFETCH(bool, secondListedFirst);
    // Interface 0 is listed first or second depending on the row, so the grouping cannot depend on
    // interface numbers matching listing order.
    const DevicePtr pFirst = MakeDevice(Interface("limiter", 0, secondListedFirst ? 2 : 1));
    const DevicePtr pSecond = MakeDevice(Interface("limiter", 1, secondListedFirst ? 1 : 2));
    QCOMPARE(pFirst->PhysicalDevInst(), pSecond->PhysicalDevInst());

    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), 1);
    CUsbHidDevice* pDevice = Manager.GetDevice(0);
    QCOMPARE(pDevice->GetInterfaceCount(), 2);
    // The grouped device takes the physical DevInst that both interfaces share.
    QCOMPARE(pDevice->GetDevInst(), pFirst->PhysicalDevInst());
    QCOMPARE(pDevice->GetDeviceInfo().Product, QString("Limiter"));
    // An index equal to the interface count is refused.
    QCOMPARE(pDevice->GetInterface(2), nullptr);

    const std::vector<const platform::CVirtualHid*> Both = {pFirst.get(), pSecond.get()};
    const platform::CVirtualHid* pListedFirst = secondListedFirst ? pSecond.get() : pFirst.get();
    const platform::CVirtualHid* pListedSecond = secondListedFirst ? pFirst.get() : pSecond.get();
    // Interface order follows the listing. In the reversed row, interface 0 of the manager's
    // device is pSecond.
    QCOMPARE(Identify(pDevice->GetInterface(0), Both), pListedFirst);
    QCOMPARE(Identify(pDevice->GetInterface(1), Both), pListedSecond);
}

void TestUsbHidManager::devicesFollowTheTreeWalk_data()
{
    QTest::addColumn<QVector<int>>("listing");
    QTest::addColumn<QVector<int>>("tree");
    // Three single-interface devices A, B, C: their listing positions and tree positions.
    QTest::newRow("listing matches tree") << QVector<int>{1, 2, 3} << QVector<int>{1, 2, 3};
    QTest::newRow("listing reversed") << QVector<int>{3, 2, 1} << QVector<int>{1, 2, 3};
    QTest::newRow("tree reversed") << QVector<int>{1, 2, 3} << QVector<int>{3, 2, 1};
    // Only the tree position decides the index. Here A has tree 3 and goes to index 2, B has tree
    // 1 and goes to index 0, and C has tree 2 and goes to index 1, whatever the listing order.
    QTest::newRow("shuffled") << QVector<int>{2, 3, 1} << QVector<int>{3, 1, 2};
}

void TestUsbHidManager::devicesFollowTheTreeWalk()
{
    QFETCH(QVector<int>, listing);
    QFETCH(QVector<int>, tree);
    std::vector<DevicePtr> Devices;
    for (int i = 0; i < 3; ++i)
        Devices.push_back(
            MakeDevice(Interface(std::string(1, char('A' + i)), 0, listing[i], tree[i])));

    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // Tree positions start at 1, while indexes start at 0.
        const int Position = tree[i] - 1;
        QCOMPARE(Manager.GetDevice(uint8_t(Position))->GetDevInst(), Devices[i]->PhysicalDevInst());
    }
}

void TestUsbHidManager::enumerateTwiceStopsAndClosesTheFirstPipes()
{
    const DevicePtr pDevice = MakeDevice(Setup());
    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), 1);

    // As the window attaches its handler to the first interface of the first device.
    CRecordingHandler Handler;
    // The cast assumes the manager's interfaces are CUsbHidPipe objects, as the window relies on.
    auto pPipe = static_cast<CUsbHidPipe*>(Manager.GetDevice(0)->GetInterface(0));
    Handler.SetPipe(pPipe);
    QVERIFY(Handler.Start());
    // Waits until the read thread has a read pending, so the second Enumerate has a running thread
    // to stop.
    QVERIFY(QTest::qWaitFor([&] { return pDevice->PendingReadCount() > 0; }, ArrivalMs));
    // One open interface holds 3 handles of the virtual device.
    QCOMPARE(pDevice->OpenHandleCount(), 3u);

    // Re-enumerating stops the handler's thread, detaches the handler and drops the pending read
    // before the old pipe closes.
    QCOMPARE(Manager.Enumerate(), 0);
    QCOMPARE(Handler.GetPipe(), nullptr);
    QCOMPARE(pDevice->PendingReadCount(), 0u);
    QCOMPARE(Manager.GetDeviceCount(), 1);
    QCOMPARE(pDevice->OpenHandleCount(), 3u); // the second call's pipe only
    // The new pipe has no thread started, so a pushed report reaches no handler within 20 ms.
    QVERIFY(pDevice->PushInputReport(Filled(1)));
    QTest::qWait(20);
    QCOMPARE(Handler.Count(), size_t(0));

    // Removing every device closes every interface, leaving no handles open.
    Manager.RemoveAllDevices();
    QCOMPARE(Manager.GetDeviceCount(), 0);
    QCOMPARE(pDevice->OpenHandleCount(), 0u);
}

void TestUsbHidManager::indexesAtTheCountAreRefused()
{
    const DevicePtr pA = MakeDevice(Interface("A", 0, 1, 1));
    const DevicePtr pB = MakeDevice(Interface("B", 0, 2, 2));
    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), 2);
    // Index 2 equals the count of 2, so get, remove and move are all refused and the list keeps
    // both devices.
    QCOMPARE(Manager.GetDevice(2), nullptr);
    QVERIFY(!Manager.RemoveDevice(2));
    QVERIFY(!Manager.MoveDevice(2, 0));
    QCOMPARE(Manager.GetDeviceCount(), 2);

    // Moving index 1 to 0 gives the order B, A. Removing index 0 then removes B and closes its
    // handles.
    QVERIFY(Manager.MoveDevice(1, 0));
    QCOMPARE(Manager.GetDevice(0)->GetDevInst(), pB->PhysicalDevInst());
    QVERIFY(Manager.RemoveDevice(0));
    QCOMPARE(Manager.GetDeviceCount(), 1);
    QCOMPARE(Manager.GetDevice(0)->GetDevInst(), pA->PhysicalDevInst());
    QCOMPARE(pB->OpenHandleCount(), 0u);
}

void TestUsbHidManager::stopsAddingAt255Devices()
{
    std::vector<DevicePtr> Devices;
    // Two more devices than the limit of 255, so the limit itself is exercised.
    for (int i = 0; i < 257; ++i)
        Devices.push_back(MakeDevice(Setup()));

    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), CUsbHidManager::MaxDevices);
    // 254 is the last valid index when the manager holds 255 devices.
    QCOMPARE(Manager.GetDevice(254) != nullptr, true);
    unsigned Handles = 0;
    for (const DevicePtr& pDevice : Devices)
        Handles += pDevice->OpenHandleCount();
    // 3 × 255 = 765 handles. The two devices left over must hold none.
    QCOMPARE(Handles, 3u * CUsbHidManager::MaxDevices); // the rest were closed again
    // A full manager refuses another device with -1.
    QCOMPARE(Manager.AddDevice(), -1);
}

void TestUsbHidManager::stopsAddingAt255InterfacesOfOneDevice()
{
    std::vector<DevicePtr> Devices;
    // 257 interfaces of one physical "hub", numbered and listed 0 to 256.
    for (int i = 0; i < 257; ++i)
        Devices.push_back(MakeDevice(Interface("hub", i, i)));

    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), 1);
    CUsbHidDevice* pDevice = Manager.GetDevice(0);
    QCOMPARE(pDevice->GetInterfaceCount(), CUsbHidDevice::MaxInterfaces);
    QVERIFY(pDevice->GetInterface(254) != nullptr);
    unsigned Handles = 0;
    for (const DevicePtr& pVirtual : Devices)
        Handles += pVirtual->OpenHandleCount();
    // 3 × 255 handles: the two surplus interfaces were opened during enumeration and closed again.
    QCOMPARE(Handles, 3u * CUsbHidDevice::MaxInterfaces); // the rest were closed again

    // Refused, the interface stays the caller's.
    auto pSurplus = std::make_unique<CUsbHidPipe>();
    // On -1 the device does not take the interface, so pSurplus still owns it and frees it.
    QCOMPARE(pDevice->AddInterface(pSurplus.get()), -1);
    QCOMPARE(pDevice->GetInterfaceCount(), CUsbHidDevice::MaxInterfaces);
}

void TestUsbHidManager::deniedNodeIsNamedOnceAcrossEnumerations()
{
    // A limiter with two hidraw nodes: one the user may open, one without the udev rule's
    // access. Two connect ticks' enumerations name the denied node once, the other never.
    QTemporaryDir Tree;
    // A sysfs and dev tree is built inside a temporary directory and stands in for the real roots
    // while the enumerations run.
    QVERIFY(Tree.isValid());
    const std::string Root = Tree.path().toStdString();
    const std::string Usb = "pci0000:00/0000:00:14.0/usb1/1-3";
    hidrawfixture::AddUsbDevice(Root, Usb, "1209", "0010");
    hidrawfixture::AddInterface(Root, Usb, "1-3:1.0", "0003:1209:0010.0001",
                                "0003:00001209:00000010", hidrawfixture::PlainDescriptor,
                                "hidraw0");
    hidrawfixture::AddInterface(Root, Usb, "1-3:1.1", "0003:1209:0010.0002",
                                "0003:00001209:00000010", hidrawfixture::PlainDescriptor,
                                "hidraw1");
    // A keyboard refused the same way is none of the limiter's business: not named.
    const std::string Keyboard = "pci0000:00/0000:00:14.0/usb1/1-4";
    hidrawfixture::AddUsbDevice(Root, Keyboard, "046d", "c31c");
    hidrawfixture::AddInterface(Root, Keyboard, "1-4:1.0", "0003:046D:C31C.0003",
                                "0003:0000046D:0000C31C", hidrawfixture::PlainDescriptor,
                                "hidraw2");
    const std::string Open = Root + "/dev/hidraw0", Denied = Root + "/dev/hidraw1";
    // hidraw0 is readable and writable by everyone, while hidraw1 and the keyboard's hidraw2 have
    // every permission bit removed.
    QCOMPARE(chmod(Root.c_str(), 0755), 0);
    QCOMPARE(chmod(Open.c_str(), 0666), 0);
    QCOMPARE(chmod(Denied.c_str(), 0), 0);
    QCOMPARE(chmod((Root + "/dev/hidraw2").c_str(), 0), 0);

    // Saved so the guard can put both roots back, together with the real-device switch and the
    // message handler.
    const std::string SysfsRoot = platform::SysfsRoot(), DevRoot = platform::DevRoot();
    platform::SetSysfsRoot(Root + "/sys");
    platform::SetDevRoot(Root + "/dev");
    platform::SetRealDevicesEnabled(true);
    g_Warnings.clear();
    const QtMessageHandler Previous = qInstallMessageHandler(CaptureWarning);
    // Root opens every node: the enumerations run as an unprivileged user.
    const bool Privileged = geteuid() == 0;
    // Runs on every exit from the test, including an early return from a failed check, so later
    // tests see the virtual-only setup again.
    const auto Restore = qScopeGuard([&] {
        if (Privileged)
            QVERIFY(seteuid(0) == 0);
        qInstallMessageHandler(Previous);
        platform::SetRealDevicesEnabled(false);
        platform::SetSysfsRoot(SysfsRoot);
        platform::SetDevRoot(DevRoot);
    });
    if (Privileged)
        QVERIFY(seteuid(65534) == 0);

    CUsbHidManager Manager;
    // The same manager enumerates twice, as two connect ticks would. Each time only hidraw0
    // becomes an interface.
    for (int Tick = 0; Tick < 2; ++Tick)
    {
        QVERIFY(FindLimiters(Manager));
        QCOMPARE(Manager.GetDeviceCount(), 1);
        QCOMPARE(Manager.GetDevice(0)->GetInterfaceCount(), 1);
    }
    Manager.RemoveAllDevices();

    // Exactly one warning across both ticks: the denied node is named once, and the keyboard's
    // denied node is never named.
    QCOMPARE(g_Warnings.size(), 1);
    const QString Line = g_Warnings.first();
    QVERIFY2(Line.contains(QString::fromStdString(Denied)), qPrintable(Line));
    QVERIFY2(Line.contains("README.md, \"Device access\""), qPrintable(Line));
    QVERIFY2(Line.contains("udev rule"), qPrintable(Line));
    // The warning must stay a single line.
    QVERIFY2(!Line.contains('\n'), qPrintable(Line));
}

void TestUsbHidManager::claimDevicesSkipsDeviceClaimedElsewhere()
{
    std::vector<DevicePtr> Devices = Lettered(3);
    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), 3);

    CClaimHolder Holder;
    // The helper process holds A's claim name, so A counts as claimed by another process.
    QVERIFY(Holder.Start(Devices[0]->PhysicalDevInst()));
    QCOMPARE(Manager.IsDeviceClaimedElsewhere(0), 1);
    QCOMPARE(Manager.IsDeviceClaimedElsewhere(1), 0);
    // Index 3 equals the count of 3, so it gives -1 rather than 0 or 1.
    QCOMPARE(Manager.IsDeviceClaimedElsewhere(3), -1);

    // Wanting one device in mode 2: A is claimed elsewhere and skipped, B is claimed, and both A
    // and C are removed, leaving only B.
    QCOMPARE(Manager.ClaimDevices(1, 2), 1);
    QCOMPARE(Manager.GetDeviceCount(), 1);
    QCOMPARE(Manager.GetDevice(0)->GetDevInst(), Devices[1]->PhysicalDevInst());
    QCOMPARE(Devices[0]->OpenHandleCount(), 0u);
    QCOMPARE(Devices[2]->OpenHandleCount(), 0u);
    // Claimed here, so not elsewhere; a second manager in this process sees it taken.
    QCOMPARE(Manager.IsDeviceClaimedElsewhere(0), 0);
    QVERIFY(!Manager.GetDevice(0)->IsClaimedElsewhere());
}

void TestUsbHidManager::claimModes_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("remaining"); // devices left, by letter; C is claimed elsewhere
    // -1 wants every device. Three can be claimed because C is held by Other, and mode 0 removes
    // nothing.
    QTest::newRow("all, mode 0") << -1 << 0 << 3 << "ABCD";
    QTest::newRow("all, mode 1") << -1 << 1 << 3 << "ABD";
    QTest::newRow("two, mode 0") << 2 << 0 << 2 << "ABCD";
    // A and B are claimed. Mode 2 removes C and D, so only the claimed devices remain.
    QTest::newRow("two, mode 2") << 2 << 2 << 2 << "AB";
    // A and B are claimed, C is skipped and removed, and D becomes the third claim.
    QTest::newRow("three, mode 2") << 3 << 2 << 3 << "ABD";
    // Wanting five still yields 3 and removes only C, the one claimed elsewhere.
    QTest::newRow("five, mode 1") << 5 << 1 << 3 << "ABD";
}

void TestUsbHidManager::claimModes()
{
    QFETCH(int, wanted);
    QFETCH(int, mode);
    QFETCH(int, result);
    QFETCH(QString, remaining);
    CClaimScene Scene;
    QVERIFY(Scene.Found());

    // The other manager holds C: its named mutex exists, so C cannot be claimed.
    QVERIFY(Scene.Other.GetDevice(2)->Claim(true));
    // Claiming again through the same device that already holds the claim still succeeds.
    QVERIFY(Scene.Other.GetDevice(2)->Claim(true)); // already held

    QCOMPARE(Scene.Manager.ClaimDevices(wanted, mode), result);
    QCOMPARE(Letters(Scene.Manager, Scene.Devices), remaining);
}

void TestUsbHidManager::removesAdjacentDevicesClaimedElsewhere()
{
    CClaimScene Scene;
    QVERIFY(Scene.Found());

    // The other manager holds B and C: removing B moves C into its index, which is looked
    // at too.
    QVERIFY(Scene.Other.GetDevice(1)->Claim(true));
    QVERIFY(Scene.Other.GetDevice(2)->Claim(true));

    // After B is removed, C moves to index 1. It is checked there and removed too, so the count is
    // 2 and A, D remain.
    QCOMPARE(Scene.Manager.RemoveDevicesClaimedElsewhere(), uint8_t(2));
    QCOMPARE(Letters(Scene.Manager, Scene.Devices), QString("AD"));
    // This manager closed its own handles on B. The other manager's 3 remain.
    QCOMPARE(Scene.Devices[1]->OpenHandleCount(), 3u); // the other manager's pipe only
}

void TestUsbHidManager::notificationResults()
{
    CUsbHidManager Manager;
    const DEV_BROADCAST_HDR Interface = Header(DBT_DEVTYP_DEVICEINTERFACE);
    const DEV_BROADCAST_HDR Volume = Header(DBT_DEVTYP_VOLUME);
    // Before registration, every event gives NotRegistered.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEARRIVAL, &Interface), UsbHidResult::NotRegistered);
    QCOMPARE(Manager.UnregisterNotification(), UsbHidResult::NotRegistered);
    // A null window is refused before anything is registered, so the next call still succeeds.
    QCOMPARE(Manager.RegisterNotification(nullptr), UsbHidResult::NoWindow);
    QCOMPARE(Manager.RegisterNotification(Window()), UsbHidResult::Ok);
    QCOMPARE(Manager.RegisterNotification(Window()), UsbHidResult::AlreadyRegistered);

    // An event that is neither an arrival nor a removal completion is reported as OtherEvent.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEQUERYREMOVE, &Interface), UsbHidResult::OtherEvent);
    // An arrival whose header is not a device interface changes nothing.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEARRIVAL, &Volume), UsbHidResult::NoChange);
    // The manager holds no devices here, and an interface arrival gives StillAbsent.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEARRIVAL, &Interface), UsbHidResult::StillAbsent);

    QCOMPARE(Manager.UnregisterNotification(), UsbHidResult::Ok);
    QCOMPARE(Manager.UnregisterNotification(), UsbHidResult::NotRegistered);
    // Registered again and left so: the destructor unregisters.
    QCOMPARE(Manager.RegisterNotification(Window()), UsbHidResult::Ok);
}

void TestUsbHidManager::removalThenArrivalReportChanges()
{
    const DevicePtr pLimiter = MakeDevice(Interface("A", 0, 1, 1));
    const DevicePtr pOther = MakeDevice(Interface("B", 0, 2, 2));
    CUsbHidManager Manager;
    QVERIFY(FindLimiters(Manager));
    QCOMPARE(Manager.GetDeviceCount(), 2);
    QCOMPARE(Manager.RegisterNotification(Window()), UsbHidResult::Ok);
    const DEV_BROADCAST_HDR Event = Header(DBT_DEVTYP_DEVICEINTERFACE);
    CUsbHid* pInterface = Manager.GetDevice(0)->GetInterface(0);

    // A removal event while everything is still present gives NoChange.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, &Event), UsbHidResult::NoChange);

    pLimiter->Unplug();
    // Only the unplugged limiter's interface is closed. B's interface stays open.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, &Event), UsbHidResult::Changed);
    QVERIFY(!pInterface->IsOpen());
    QCOMPARE(pLimiter->OpenHandleCount(), 0u);
    QVERIFY(Manager.GetDevice(1)->GetInterface(0)->IsOpen());
    // An arrival while the limiter is still unplugged gives StillAbsent.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEARRIVAL, &Event), UsbHidResult::StillAbsent);

    pLimiter->Replug();
    // Replugged, the same interface object is opened again on the limiter, as Identify confirms.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEARRIVAL, &Event), UsbHidResult::Changed);
    QVERIFY(pInterface->IsOpen());
    QCOMPARE(pLimiter->OpenHandleCount(), 3u);
    QCOMPARE(Identify(pInterface, {pLimiter.get(), pOther.get()}), pLimiter.get());
    // Nothing is left missing, so a further arrival gives NoChange.
    QCOMPARE(Manager.OnDeviceChange(DBT_DEVICEARRIVAL, &Event), UsbHidResult::NoChange);
}

int main(int argc, char* argv[])
{
    // The second process of the claim test.
    if (argc == 3 && std::strcmp(argv[1], "--hold-claim") == 0)
        return HoldClaim(argv[2]);

    QCoreApplication App(argc, argv);
    // Claims live in the runtime folder: a private one keeps this run apart from any other
    // process that claims devices (the helper process inherits it).
    QTemporaryDir RuntimeDir;
    if (!RuntimeDir.isValid())
        return 1;
    // Set before any test runs, so every claim of this run, and of the helper that inherits the
    // environment, lands in the private directory.
    qputenv("XDG_RUNTIME_DIR", RuntimeDir.path().toLocal8Bit());
    TestUsbHidManager Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_usbhidmanager.moc"
