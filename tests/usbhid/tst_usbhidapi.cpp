// The run-time loader: reference counting, failure paths and the narrowing string forwarders,
// through the platform's modules and virtual devices.

#include "platform/testswitches.h"
#include "tests/usbhid/usbhidtestsupport.h"
#include "usbhid/usbhid.h"
#include "usbhid/usbhidapi.h"
#include "usbhid/usbhidmanager.h"

#include <QtTest>

#include <cstring>

using namespace usbhidtest;

namespace
{
// The three modules the loader takes. Each holds one reference while the API is loaded, so the sum
// is 3 when loaded and 0 when not.
const char* const Modules[] = {"hid.dll", "cfgmgr32.dll", "setupapi.dll"};

// A handle without read or write access, as the HidD_ string calls need.
HANDLE OpenForQueries(const platform::CVirtualHid& Device)
{
    return CreateFileA(Device.Path().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

unsigned LoadedModuleReferences()
{
    unsigned Sum = 0;
    for (const char* pModule : Modules)
        Sum += platform::ModuleReferenceCount(pModule);
    return Sum;
}
}

class TestUsbHidApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fiveHoldersLoadOnceAndFreeWithTheLast_data();
    void fiveHoldersLoadOnceAndFreeWithTheLast();
    void failedLoadLeavesNothingLoaded_data();
    void failedLoadLeavesNothingLoaded();
    void holderOfAFailedLoadDoesNotUnloadOthers();

    void narrowsStrings_data();
    void narrowsStrings();
    void narrowingStaysInsideTheBuffer();
    void failedStringCallLeavesEmptyString();

    void grandparentIsThePhysicalDevice();
};

void TestUsbHidApi::initTestCase()
{
    platform::SetRealDevicesEnabled(false);
    // Nothing may be loaded before the first test.
    QCOMPARE(LoadedModuleReferences(), 0u);
}

void TestUsbHidApi::cleanup()
{
    // Runs after every test function. It clears the failure hooks and checks that the test left no
    // reference and the API unloaded, so a test that calls LoadHidApi must end with UnloadHidApi.
    platform::ResetModuleHooks();
    QCOMPARE(LoadedModuleReferences(), 0u);
    QVERIFY(!IsHidApiLoaded());
}

void TestUsbHidApi::fiveHoldersLoadOnceAndFreeWithTheLast_data()
{
    // Holders 0 and 1 are managers, 2 to 4 interfaces; the order in which they are destroyed.
    QTest::addColumn<QVector<int>>("destroyOrder");
    QTest::newRow("managers first") << QVector<int>{0, 1, 2, 3, 4};
    QTest::newRow("interfaces first") << QVector<int>{2, 3, 4, 0, 1};
    QTest::newRow("interleaved") << QVector<int>{3, 0, 4, 1, 2};
}

void TestUsbHidApi::fiveHoldersLoadOnceAndFreeWithTheLast()
{
    QFETCH(QVector<int>, destroyOrder);

    std::unique_ptr<CUsbHidManager> Managers[2];
    std::unique_ptr<CUsbHid> Interfaces[3];
    // Managers and interfaces are made interleaved. However many hold the API, each module is
    // loaded once, with a reference count of 1.
    Managers[0] = std::make_unique<CUsbHidManager>();
    Interfaces[0] = std::make_unique<CUsbHid>();
    Managers[1] = std::make_unique<CUsbHidManager>();
    Interfaces[1] = std::make_unique<CUsbHid>();
    Interfaces[2] = std::make_unique<CUsbHid>();

    QVERIFY(IsHidApiLoaded());
    for (const char* pModule : Modules)
        QCOMPARE(platform::ModuleReferenceCount(pModule), 1u);

    for (int i = 0; i < destroyOrder.size(); ++i)
    {
        const int Holder = destroyOrder.at(i);
        if (Holder < 2)
            Managers[Holder].reset();
        else
            Interfaces[Holder - 2].reset();
        // The API stays loaded at three references until the last holder goes. With destroyOrder
        // {2, 3, 4, 0, 1} it unloads only when manager 1 is reset.
        const bool Last = i == destroyOrder.size() - 1;
        QCOMPARE(IsHidApiLoaded(), !Last);
        QCOMPARE(LoadedModuleReferences(), Last ? 0u : 3u);
    }
    // No forwarder ran after its module was freed.
    QCOMPARE(platform::CallsIntoUnloadedModules(), 0u);
}

void TestUsbHidApi::failedLoadLeavesNothingLoaded_data()
{
    // An empty entry point: the whole module fails to load.
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("entryPoint");
    QTest::newRow("first hid entry") << "hid.dll"
                                     << "HidD_GetAttributes";
    QTest::newRow("last hid entry") << "hid.dll"
                                    << "HidD_SetFeature";
    QTest::newRow("cfgmgr entry") << "cfgmgr32.dll"
                                  << "CM_Get_Parent";
    QTest::newRow("last setupapi entry") << "setupapi.dll"
                                         << "SetupDiDestroyDeviceInfoList";
    QTest::newRow("setupapi missing") << "setupapi.dll"
                                      << "";
}

void TestUsbHidApi::failedLoadLeavesNothingLoaded()
{
    QFETCH(QString, module);
    QFETCH(QString, entryPoint);
    auto pDevice = MakeDevice(Setup());

    // An empty entry point makes the whole module fail to load. Otherwise only that one entry
    // point is hidden, and the load fails the same way.
    if (entryPoint.isEmpty())
        platform::SetModuleLoadFails(module.toStdString(), true);
    else
        platform::SetEntryPointHidden(module.toStdString(), entryPoint.toStdString(), true);
    // Taken as a baseline: the holders below must add no call into an unloaded module.
    const unsigned CallsBefore = platform::CallsIntoUnloadedModules();

    QVERIFY(!LoadHidApi());
    QVERIFY(!IsHidApiLoaded());
    // Whichever module failed, none of the three keeps a reference.
    QCOMPARE(LoadedModuleReferences(), 0u);

    // Holders made now see no device, and no forwarder calls a missing address.
    {
        CUsbHidManager Manager;
        Manager.SetFilter(0, 0, QString(), QString(), -1);
        // Enumerate returns 1 here even with the API unloaded, and it finds no device.
        QCOMPARE(Manager.Enumerate(), 1);
        QCOMPARE(Manager.GetDeviceCount(), 0);
        CUsbHid Interface;
        QCOMPARE(Interface.Open(pDevice->Path().c_str(), DevInfoOf(*pDevice)),
                 UsbHidResult::OpenFailed);
        QVERIFY(!Interface.IsOpen());
        QCOMPARE(Interface.CheckPresent(), UsbHidResult::NotPresent);
    }
    QCOMPARE(platform::CallsIntoUnloadedModules(), CallsBefore);
    QCOMPARE(pDevice->OpenHandleCount(), 0u);

    // The failure took no reference: once the module is back, one load and one unload balance.
    platform::ResetModuleHooks();
    QVERIFY(LoadHidApi());
    // Three references after the retry show that the failed load kept none; UnloadHidApi then
    // brings the count back to zero for cleanup's check.
    QCOMPARE(LoadedModuleReferences(), 3u);
    UnloadHidApi();
}

void TestUsbHidApi::holderOfAFailedLoadDoesNotUnloadOthers()
{
    // The interface is made while hid.dll cannot load, so its own load fails.
    platform::SetModuleLoadFails("hid.dll", true);
    auto pFailed = std::make_unique<CUsbHid>();
    platform::ResetModuleHooks();

    CUsbHidManager Manager;
    QVERIFY(IsHidApiLoaded());
    // Destroying the holder whose load failed leaves the manager's load and its three references
    // in place.
    pFailed.reset();
    QVERIFY(IsHidApiLoaded());
    QCOMPARE(LoadedModuleReferences(), 3u);
}

void TestUsbHidApi::narrowsStrings_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("narrowed");
    QTest::newRow("ascii") << QByteArray("Hello") << QByteArray("Hello");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    // Code points up to U+00FF narrow to their single byte: é (U+00E9) becomes 0xE9.
    QTest::newRow("latin-1 e acute") << QByteArray("Caf\xc3\xa9!") << QByteArray("Caf\xe9!");
    QTest::newRow("u+00ff") << QByteArray("\xc3\xbf") << QByteArray("\xff");
    // The low byte of U+0100 is 0, which ends the narrowed string after ab.
    QTest::newRow("u+0100 ends the string") << QByteArray("ab\xc4\x80"
                                                          "cd")
                                            << QByteArray("ab");
    // U+0141 narrows to its low byte 0x41, the letter A.
    QTest::newRow("u+0141 keeps its low byte") << QByteArray("\xc5\x81x") << QByteArray("Ax");
}

void TestUsbHidApi::narrowsStrings()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, narrowed);
    platform::CVirtualHidSetup S = Setup();
    // HidD_GetManufacturerString returns index 1 here; index 7 is read through
    // HidD_GetIndexedString.
    S.Strings[1] = utf8.toStdString();
    S.Strings[7] = utf8.toStdString();
    auto pDevice = MakeDevice(S);
    QVERIFY(LoadHidApi());
    HANDLE hDevice = OpenForQueries(*pDevice);
    QVERIFY(hDevice != INVALID_HANDLE_VALUE);

    char Buffer[256];
    // Filled with x so that a leftover byte can't pass for the terminator that the check at
    // narrowed.size() requires.
    std::memset(Buffer, 'x', sizeof(Buffer));
    QVERIFY(UsbHidApi::HidD_GetManufacturerString(hDevice, Buffer, sizeof(Buffer)));
    QCOMPARE(QByteArray(Buffer), narrowed);
    QCOMPARE(Buffer[narrowed.size()], '\0');

    std::memset(Buffer, 'x', sizeof(Buffer));
    QVERIFY(UsbHidApi::HidD_GetIndexedString(hDevice, 7, Buffer, sizeof(Buffer)));
    QCOMPARE(QByteArray(Buffer), narrowed);

    CloseHandle(hDevice);
    UnloadHidApi();
}

void TestUsbHidApi::narrowingStaysInsideTheBuffer()
{
    platform::CVirtualHidSetup S = Setup();
    S.Strings[1] = "Hello, limiter";
    auto pDevice = MakeDevice(S);
    QVERIFY(LoadHidApi());
    HANDLE hDevice = OpenForQueries(*pDevice);
    QVERIFY(hDevice != INVALID_HANDLE_VALUE);

    // Room for four UTF-16 units; the bytes behind the given length must stay untouched.
    char Buffer[16];
    std::memset(Buffer, 0x7f, sizeof(Buffer));
    // The length given is 8, half the buffer; bytes 8 to 15 show whether anything was written past
    // it.
    UsbHidApi::HidD_GetManufacturerString(hDevice, Buffer, 8);
    const QByteArray Result(Buffer);
    // At most four characters fit, and they must be the start of the string.
    QVERIFY2(Result.size() <= 4, Result.constData());
    QVERIFY(QByteArray("Hello, limiter").startsWith(Result));
    for (size_t i = 8; i < sizeof(Buffer); ++i)
        QCOMPARE(int(Buffer[i]), 0x7f);

    CloseHandle(hDevice);
    UnloadHidApi();
}

void TestUsbHidApi::failedStringCallLeavesEmptyString()
{
    platform::CVirtualHidSetup S = Setup();
    // With no serial string both calls fail, and each must still leave an empty string in the
    // buffer.
    S.Strings.erase(3); // no serial number
    auto pDevice = MakeDevice(S);
    QVERIFY(LoadHidApi());
    HANDLE hDevice = OpenForQueries(*pDevice);

    char Buffer[256];
    std::memset(Buffer, 'x', sizeof(Buffer));
    QVERIFY(!UsbHidApi::HidD_GetSerialNumberString(hDevice, Buffer, sizeof(Buffer)));
    QCOMPARE(Buffer[0], '\0');
    std::memset(Buffer, 'x', sizeof(Buffer));
    QVERIFY(!UsbHidApi::HidD_GetIndexedString(hDevice, 9, Buffer, sizeof(Buffer)));
    QCOMPARE(Buffer[0], '\0');

    CloseHandle(hDevice);
    UnloadHidApi();

    // Not loaded: the forwarder fails the same way without calling anything.
    std::memset(Buffer, 'x', sizeof(Buffer));
    // After UnloadHidApi the forwarder writes the empty string and returns false without entering
    // any module.
    QVERIFY(!UsbHidApi::HidD_GetProductString(hDevice, Buffer, sizeof(Buffer)));
    QCOMPARE(Buffer[0], '\0');
    QCOMPARE(platform::CallsIntoUnloadedModules(), 0u);
}

void TestUsbHidApi::grandparentIsThePhysicalDevice()
{
    platform::CVirtualHidSetup S = Setup();
    S.PhysicalDevice = "limiter";
    auto pDevice = MakeDevice(S);
    QVERIFY(LoadHidApi());

    // Preset to 1, so the check shows that GetGrandparentDevInst wrote the result.
    DEVINST Grandparent = 1;
    GetGrandparentDevInst(&Grandparent, pDevice->DevInst());
    QCOMPARE(Grandparent, pDevice->PhysicalDevInst());

    DEVINST Root = 0;
    // A null device ID locates the root of the device tree.
    QCOMPARE(UsbHidApi::CM_Locate_DevNodeA(&Root, nullptr, 0), CONFIGRET(CR_SUCCESS));
    Grandparent = 1;
    GetGrandparentDevInst(&Grandparent, Root);
    // The root has no grandparent, so 0 is written over the preset 1.
    QCOMPARE(Grandparent, DEVINST(0));

    UnloadHidApi();
}

// Builds main with a core application; the moc include supplies the code for the Q_OBJECT class
// defined in this file.
QTEST_GUILESS_MAIN(TestUsbHidApi)
#include "tst_usbhidapi.moc"
