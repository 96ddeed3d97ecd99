// One HID interface on virtual devices: open and close, presence, timed writes, the device
// information with its skipped vendors and slow reads, and device-change events.

#include "platform/testswitches.h"
#include "tests/usbhid/usbhidtestsupport.h"
#include "usbhid/usbhid.h"
#include "usbhid/usbhidapi.h"

#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace usbhidtest;

namespace
{
// A device with one interface open on it, and a report prepared for output.
struct COpenInterface
{
    // The constructor opens the interface and stores the outcome in Ok rather than failing, so
    // each test must QVERIFY(Open.Ok) before it uses Interface. Report is prepared even when the
    // open failed.
    COpenInterface()
        : pDevice(MakeDevice(Setup()))
    {
        Ok = OpenOn(Interface, *pDevice);
        Interface.PrepareOutputReport(&Report);
    }
    // Declared before Interface, so the device is built before the open and destroyed only after
    // Interface.
    std::unique_ptr<platform::CVirtualHid> pDevice;
    CUsbHid Interface;
    CUsbHidReport Report;
    bool Ok = false;
};

// Shows the handles on which the driver's input buffer count is set.
class CInspectableHid : public CUsbHid
{
public:
    // Reads the base class's handle members, which CUsbHid must leave reachable to subclasses;
    // driverIsAskedToBuffer200Reports queries both.
    HANDLE DeviceHandle() const { return m_hDevice; }
    HANDLE ReadHandle() const { return m_hRead; }
};
}

class TestUsbHid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void opensWithThreeHandlesAndClosesThem();
    void accessZeroOnlyPathNeverOpens();
    void closeOnClosedInterfaceChangesNothing();
    void openOnOpenInterfaceReplacesIt();
    void prepareReportsSizeToCapabilities();
    void driverIsAskedToBuffer200Reports_data();
    void driverIsAskedToBuffer200Reports();

    void writeDeliversTheOutputReport();
    void writeOnClosedInterfaceWritesNothing();
    void writeTimesOutAfterLimitAndIsCancelled();
    void writeWhoseCompletionFailsIsNotReportedAsDone();
    void timedReadGetsReportOrTimesOut();
    void readEndedByUnplugIsNotReportedAsDone();
    void featureReportsTravel();

    void deviceInfoSecondName_data();
    void deviceInfoSecondName();
    void skippedVendorsGetNoStringRequest_data();
    void skippedVendorsGetNoStringRequest();
    void slowReadIsRecorded();

    void removalClosesAndArrivalReopens();
};

void TestUsbHid::initTestCase()
{
    // Real devices are switched off once, before the first test, so the tests run against the
    // virtual devices they make.
    platform::SetRealDevicesEnabled(false);
}

void TestUsbHid::opensWithThreeHandlesAndClosesThem()
{
    auto pDevice = MakeDevice(Setup());
    CUsbHid Interface;
    // Before any open the interface reports NotPresent, the same answer it gives again after
    // Close.
    QCOMPARE(Interface.CheckPresent(), UsbHidResult::NotPresent);
    QVERIFY(OpenOn(Interface, *pDevice));
    QVERIFY(Interface.IsOpen());
    QCOMPARE(pDevice->OpenHandleCount(), 3u);
    QCOMPARE(Interface.CheckPresent(), UsbHidResult::Ok);
    // The parent instance that the open interface reports is the virtual device's physical node.
    QCOMPARE(Interface.GetParentDevInst(), pDevice->PhysicalDevInst());

    QCOMPARE(Interface.Close(), UsbHidResult::Ok);
    QVERIFY(!Interface.IsOpen());
    QCOMPARE(pDevice->OpenHandleCount(), 0u);
    QCOMPARE(Interface.CheckPresent(), UsbHidResult::NotPresent);
}

void TestUsbHid::accessZeroOnlyPathNeverOpens()
{
    platform::CVirtualHidSetup S = Setup();
    S.OpensOnlyWithAccess0 = true;
    auto pDevice = MakeDevice(S);
    CUsbHid Interface;
    QCOMPARE(Interface.Open(pDevice->Path().c_str(), DevInfoOf(*pDevice)),
             UsbHidResult::OpenFailed);
    QVERIFY(!Interface.IsOpen());
    // Refused for access, the device still says who it is.
    uint16_t VendorID = 0, ProductID = 0;
    QVERIFY(Interface.WasAccessDenied(VendorID, ProductID));
    QCOMPARE(VendorID, S.VendorID);
    QCOMPARE(ProductID, S.ProductID);
    QCOMPARE(pDevice->OpenHandleCount(), 0u);
    CUsbHidReport Report;
    // An interface that never opened returns NotOpen even for an unprepared report, so NotOpen
    // comes before the unprepared-report refusal that gives IoFailed in
    // writeDeliversTheOutputReport.
    QCOMPARE(Interface.Write(Report, 200), UsbHidResult::NotOpen);
}

void TestUsbHid::closeOnClosedInterfaceChangesNothing()
{
    auto pDevice = MakeDevice(Setup());
    CUsbHid Interface;
    // Close on a never-opened interface and a second Close both return NotOpen, and the handle
    // count stays at zero.
    QCOMPARE(Interface.Close(), UsbHidResult::NotOpen);
    QVERIFY(OpenOn(Interface, *pDevice));
    QCOMPARE(Interface.Close(), UsbHidResult::Ok);
    QCOMPARE(Interface.Close(), UsbHidResult::NotOpen);
    QCOMPARE(Interface.CheckPresent(), UsbHidResult::NotPresent);
    QCOMPARE(pDevice->OpenHandleCount(), 0u);
}

void TestUsbHid::openOnOpenInterfaceReplacesIt()
{
    auto pFirst = MakeDevice(Setup());
    auto pSecond = MakeDevice(Setup());
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pFirst));
    // A second Open on the same object releases every handle on the first device before it holds
    // three on the second.
    QVERIFY(OpenOn(Interface, *pSecond));
    QCOMPARE(pFirst->OpenHandleCount(), 0u);
    QCOMPARE(pSecond->OpenHandleCount(), 3u);
    QCOMPARE(Interface.GetParentDevInst(), pSecond->PhysicalDevInst());
}

void TestUsbHid::prepareReportsSizeToCapabilities()
{
    platform::CVirtualHidSetup S = Setup();
    S.InputReportByteLength = 33;
    S.OutputReportByteLength = 65;
    S.FeatureReportByteLength = 9;
    auto pDevice = MakeDevice(S);
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));

    // With a null report the Prepare calls only return the capability length: 65, 33 and 9 here.
    QCOMPARE(Interface.PrepareOutputReport(nullptr), uint16_t(65));
    QCOMPARE(Interface.PrepareInputReport(nullptr), uint16_t(33));
    QCOMPARE(Interface.PrepareFeatureReport(nullptr), uint16_t(9));

    CUsbHidReport Report;
    Interface.PrepareOutputReport(&Report);
    QCOMPARE(Report.GetBufferSize(), uint16_t(65));
    Report.GetReportData()[0] = 0x42;
    Interface.PrepareOutputReport(&Report); // same length: contents stay
    QCOMPARE(Report.GetReportData()[0], uint8_t(0x42));
    // Switching from 65 to 9 bytes clears the data, so byte 0 reads 0 instead of 0x42.
    Interface.PrepareFeatureReport(&Report);
    QCOMPARE(Report.GetBufferSize(), uint16_t(9));
    QCOMPARE(Report.GetReportData()[0], uint8_t(0));
}

void TestUsbHid::driverIsAskedToBuffer200Reports_data()
{
    QTest::addColumn<bool>("readHandle");
    // Each handle has a buffer of its own; the read thread drains the read handle's.
    QTest::newRow("device handle") << false;
    QTest::newRow("read handle") << true;
}

void TestUsbHid::driverIsAskedToBuffer200Reports()
{
    QFETCH(bool, readHandle);
    auto pDevice = MakeDevice(Setup());
    CInspectableHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));
    ULONG Count = 0;
    // HidD_GetNumInputBuffers reads back the count set on the chosen handle; both rows must give
    // 200.
    QVERIFY(UsbHidApi::HidD_GetNumInputBuffers(
        readHandle ? Interface.ReadHandle() : Interface.DeviceHandle(), &Count));
    QCOMPARE(Count, ULONG(200));
}

void TestUsbHid::writeDeliversTheOutputReport()
{
    COpenInterface Open;
    QVERIFY(Open.Ok);
    Open.Report.GetReportData()[0] = 0x10;
    // GetReportData() starts one byte into the 65-byte buffer. Data bytes 0 and 63 therefore go
    // out as wire bytes 1 and 64, and wire byte 0 stays 0.
    Open.Report.GetReportData()[63] = 0x99;
    QCOMPARE(Open.Interface.Write(Open.Report, 200), UsbHidResult::Ok);

    // QTRY_COMPARE polls until the log holds the report, so the report need not be there yet when
    // Write returns.
    QTRY_COMPARE(Open.pDevice->OutputLog().size(), size_t(1));
    const Bytes Sent = Open.pDevice->OutputLog().front();
    QCOMPARE(Sent.size(), size_t(65));
    QCOMPARE(Sent[0], BYTE(0));
    QCOMPARE(Sent[1], BYTE(0x10));
    QCOMPARE(Sent[64], BYTE(0x99));

    // WriteSync sends the same prepared report; the log then holds two entries.
    QCOMPARE(Open.Interface.WriteSync(Open.Report), UsbHidResult::Ok);
    QTRY_COMPARE(Open.pDevice->OutputLog().size(), size_t(2));

    // A report that was never prepared is refused instead of being read past its end.
    CUsbHidReport Short;
    QCOMPARE(Open.Interface.Write(Short, 200), UsbHidResult::IoFailed);
    // The synchronous path refuses the unprepared report with its own code, SyncWriteFailed.
    QCOMPARE(Open.Interface.WriteSync(Short), UsbHidResult::SyncWriteFailed);
}

void TestUsbHid::writeOnClosedInterfaceWritesNothing()
{
    COpenInterface Open;
    QVERIFY(Open.Ok);
    Open.Interface.Close();
    QCOMPARE(Open.Interface.Write(Open.Report, 200), UsbHidResult::NotOpen);
    QCOMPARE(Open.Interface.WriteSync(Open.Report), UsbHidResult::NotOpen);
    // The device counted no output report, so neither call reached it after Close.
    QCOMPARE(Open.pDevice->Counters().OutputReports, 0u);
}

void TestUsbHid::writeTimesOutAfterLimitAndIsCancelled()
{
    COpenInterface Open;
    QVERIFY(Open.Ok);

    // Every write now stays pending, so only the 200 ms limit can end this one.
    Open.pDevice->SetWritesStayPending(true);
    QElapsedTimer Timer;
    Timer.start();
    QCOMPARE(Open.Interface.Write(Open.Report, 200), UsbHidResult::WriteTimeout);
    // The elapsed time is printed when the check fails, to show how early the time-out came.
    QVERIFY2(Timer.elapsed() >= 200, qPrintable(QString::number(Timer.elapsed())));
    // Cancelled and ended before Write returned: nothing is left pending on the record.
    QCOMPARE(Open.pDevice->PendingWriteCount(), 0u);
    QCOMPARE(Open.pDevice->Counters().CancelledWrites, 1u);

    // The record and event are fit for the next write.
    Open.pDevice->SetWritesStayPending(false);
    Open.Report.GetReportData()[0] = 0x21;
    QCOMPARE(Open.Interface.Write(Open.Report, ArrivalMs), UsbHidResult::Ok);
    QTRY_COMPARE(Open.pDevice->OutputLog().size(), size_t(1));
    // Wire byte 1 carries data byte 0, so 0x21 there shows that the new contents went out.
    QCOMPARE(Open.pDevice->OutputLog().front()[1], BYTE(0x21));
}

void TestUsbHid::writeWhoseCompletionFailsIsNotReportedAsDone()
{
    COpenInterface Open;
    QVERIFY(Open.Ok);

    // The write is pending when the device goes away: its event is signalled, but the write
    // failed.
    Open.pDevice->SetWritesStayPending(true);
    // Waits until the device holds a pending write before it unplugs, so the unplug always lands
    // while Write is waiting.
    std::thread Unplugger([&] {
        while (Open.pDevice->PendingWriteCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Open.pDevice->Unplug();
    });
    // The 5000 ms limit leaves room for the unplug to end the write before any time-out.
    const int Result = Open.Interface.Write(Open.Report, 5000);
    // Joined before the checks: a failing QCOMPARE returns from the test, and destroying a thread
    // that can still be joined calls std::terminate.
    Unplugger.join();
    QCOMPARE(Result, UsbHidResult::IoFailed);
    // The result is IoFailed, not Ok, and the device logged no output report, though the write's
    // event was signalled.
    QCOMPARE(Open.pDevice->Counters().OutputReports, 0u);

    // Refused at once afterwards.
    QCOMPARE(Open.Interface.Write(Open.Report, 200), UsbHidResult::IoFailed);
}

void TestUsbHid::timedReadGetsReportOrTimesOut()
{
    auto pDevice = MakeDevice(Setup());
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));
    CUsbHidReport Report;
    // With nothing pushed, a 50 ms read times out and leaves no read pending on the device.
    QCOMPARE(Interface.Read(Report, 50), UsbHidResult::ReadTimeout);
    QCOMPARE(pDevice->PendingReadCount(), 0u);

    QVERIFY(pDevice->PushInputReport(Filled(0x5A)));
    // The pushed report comes back with buffer size 65 and 0x5A in data byte 0.
    QCOMPARE(Interface.Read(Report, ArrivalMs), UsbHidResult::Ok);
    QCOMPARE(Report.GetBufferSize(), uint16_t(65));
    QCOMPARE(Report.GetReportData()[0], uint8_t(0x5A));

    pDevice->Unplug();
    // After an unplug the read reports NotPresent and also closes the interface.
    QCOMPARE(Interface.Read(Report, 50), UsbHidResult::NotPresent);
    QVERIFY(!Interface.IsOpen());
}

void TestUsbHid::readEndedByUnplugIsNotReportedAsDone()
{
    auto pDevice = MakeDevice(Setup());
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));
    // Unplugs only once the read is pending on the device, so the unplug ends the read rather than
    // coming before it.
    std::thread Unplugger([&] {
        while (pDevice->PendingReadCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pDevice->Unplug();
    });
    CUsbHidReport Report;
    const int Result = Interface.Read(Report, 5000);
    Unplugger.join();
    // The read that the unplug ended returns IoFailed; only the next read finds the device gone.
    QCOMPARE(Result, UsbHidResult::IoFailed);

    // The next read finds the device gone and closes the interface.
    QCOMPARE(Interface.Read(Report, 50), UsbHidResult::NotPresent);
    QVERIFY(!Interface.IsOpen());
}

void TestUsbHid::featureReportsTravel()
{
    platform::CVirtualHidSetup S = Setup();
    S.FeatureReportByteLength = 5;
    auto pDevice = MakeDevice(S);
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));

    CUsbHidReport Report;
    Interface.PrepareFeatureReport(&Report);
    QCOMPARE(Interface.GetFeature(Report), UsbHidResult::GetFeatureFailed); // none set yet
    // The stored feature report has five bytes, the feature length. Data index 3 maps to its byte
    // 4, which holds the value 4.
    pDevice->SetFeatureReport({0, 1, 2, 3, 4});
    QCOMPARE(Interface.GetFeature(Report), UsbHidResult::Ok);
    QCOMPARE(Report.GetReportData()[3], uint8_t(4));

    Report.GetReportData()[0] = 9;
    QCOMPARE(Interface.SetFeature(Report), UsbHidResult::Ok);
    QCOMPARE(pDevice->FeatureLog().size(), size_t(1));
    // The sent feature report carries data byte 0, the value 9, as its wire byte 1.
    QCOMPARE(pDevice->FeatureLog().front()[1], BYTE(9));

    Interface.Close();
    // Once the interface is closed, both feature calls return NotOpen.
    QCOMPARE(Interface.SetFeature(Report), UsbHidResult::NotOpen);
    QCOMPARE(Interface.GetFeature(Report), UsbHidResult::NotOpen);
}

void TestUsbHid::deviceInfoSecondName_data()
{
    QTest::addColumn<int>("productIndex");
    QTest::addColumn<QString>("string5");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("secondName");
    // Product string at index 2: the second name is string 5.
    QTest::newRow("product is string 2") << 2 << "Lock"
                                         << "Limiter"
                                         << "Lock";
    // An empty string5 in the data means string 5 is left unset on the device, so the second name
    // comes out empty.
    QTest::newRow("product is string 2, no string 5") << 2 << ""
                                                      << "Limiter"
                                                      << "";
    // Product string elsewhere: Product is string 2, the second name the product string.
    QTest::newRow("product is string 4") << 4 << "Lock"
                                         << "Limiter"
                                         << "Other";
}

void TestUsbHid::deviceInfoSecondName()
{
    QFETCH(int, productIndex);
    QFETCH(QString, string5);
    QFETCH(QString, product);
    QFETCH(QString, secondName);
    // Maker, SN0001 and the string 2 product Limiter come from Setup's defaults. The test adds
    // only string 4 and, when the row gives one, string 5.
    platform::CVirtualHidSetup S = Setup(0x1209, 0x0010);
    S.VersionNumber = 0x0203;
    S.Strings[4] = "Other";
    if (!string5.isEmpty())
        S.Strings[5] = string5.toStdString();
    // ProductIndex picks the string the device names as its product. At 4 it points at Other,
    // which becomes the second name while Product stays string 2.
    S.ProductIndex = ULONG(productIndex);
    auto pDevice = MakeDevice(S);
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));

    CUsbHidDeviceInfo Info;
    Interface.GetDeviceInfo(Info);
    QCOMPARE(Info.VendorID, uint16_t(0x1209));
    QCOMPARE(Info.ProductID, uint16_t(0x0010));
    QCOMPARE(Info.VersionNumber, uint16_t(0x0203));
    QCOMPARE(Info.Manufacturer, QString("Maker"));
    QCOMPARE(Info.SerialNumber, QString("SN0001"));
    QCOMPARE(Info.Product, product);
    QCOMPARE(Info.SecondName, secondName);
}

void TestUsbHid::skippedVendorsGetNoStringRequest_data()
{
    QTest::addColumn<int>("vendorID");
    // Twenty-two vendor IDs, one row each, named by hex value, for example 0x0000.
    const int Skipped[] = {0x0D62, 0x045E, 0x04F2, 0x04EB, 0x046D, 0x05B8, 0x056A, 0x06CB,
                           0x0C40, 0x258A, 0x0603, 0x0000, 0xBEEF, 0x04B4, 0x04B3, 0x0911,
                           0x04F3, 0x048D, 0x413C, 0x0B05, 0x248A, 0xE0FF};
    for (int VendorID : Skipped)
        QTest::addRow("0x%04x", VendorID) << VendorID;
}

void TestUsbHid::skippedVendorsGetNoStringRequest()
{
    QFETCH(int, vendorID);
    auto pDevice = MakeDevice(Setup(USHORT(vendorID), 0x1234));
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));
    // The counters are cleared after the open, so the checks below count only GetDeviceInfo's
    // requests: one attribute request and no string request.
    pDevice->ResetCounters();

    CUsbHidDeviceInfo Info;
    Interface.GetDeviceInfo(Info);
    QCOMPARE(Info.VendorID, uint16_t(vendorID));
    QCOMPARE(Info.ProductID, uint16_t(0x1234));
    QVERIFY(Info.Manufacturer.isEmpty());
    QVERIFY(Info.Product.isEmpty());
    QVERIFY(Info.SecondName.isEmpty());
    QVERIFY(Info.SerialNumber.isEmpty());
    QCOMPARE(pDevice->Counters().StringRequests, 0u);
    QCOMPARE(pDevice->Counters().AttributeRequests, 1u);

    // An info that already holds strings keeps them: they are neither asked for nor cleared.
    CUsbHidDeviceInfo Earlier;
    Earlier.Manufacturer = "Maker";
    Earlier.Product = "Limiter";
    Earlier.SecondName = "Lock";
    Earlier.SerialNumber = "SN0001";
    Interface.GetDeviceInfo(Earlier);
    QCOMPARE(Earlier.VendorID, uint16_t(vendorID));
    QCOMPARE(Earlier.Manufacturer, QString("Maker"));
    QCOMPARE(Earlier.Product, QString("Limiter"));
    QCOMPARE(Earlier.SecondName, QString("Lock"));
    QCOMPARE(Earlier.SerialNumber, QString("SN0001"));
    // Still no string request after the second call.
    QCOMPARE(pDevice->Counters().StringRequests, 0u);
}

void TestUsbHid::slowReadIsRecorded()
{
    // Five string requests of 300 ms each; string 5 is absent, so the second name is empty.
    platform::CVirtualHidSetup S = Setup(0x1209, 0x00AB);
    auto pDevice = MakeDevice(S);
    CUsbHid Interface;
    QVERIFY(OpenOn(Interface, *pDevice));

    // SlowDeviceReports collects one text per slow device-information read; clearing it means
    // earlier tests leave nothing in it.
    SlowDeviceReports.clear();
    CUsbHidDeviceInfo Fast;
    Interface.GetDeviceInfo(Fast);
    // The undelayed read records nothing.
    QVERIFY(SlowDeviceReports.isEmpty());

    // A 300 ms delay on each of the five string requests makes the read take about 1500 ms, above
    // the 1000 ms the check below needs.
    pDevice->SetStringDelay(std::chrono::milliseconds(300));
    CUsbHidDeviceInfo Slow;
    Interface.GetDeviceInfo(Slow);
    QCOMPARE(SlowDeviceReports.size(), 1);
    const QStringList Lines = SlowDeviceReports.first().split('\n');
    // Six lines: the time, three strings, and the vendor and product IDs.
    QCOMPARE(Lines.size(), 6);
    QRegularExpression Time("^Get device information response time: (\\d+) ms$");
    const QRegularExpressionMatch Match = Time.match(Lines.at(0));
    QVERIFY2(Match.hasMatch(), qPrintable(Lines.at(0)));
    QVERIFY(Match.captured(1).toInt() > 1000);
    QCOMPARE(Lines.at(1), QString("    Maker"));
    QCOMPARE(Lines.at(2), QString("    Limiter"));
    QCOMPARE(Lines.at(3), QString("    <unknown>"));
    // The IDs appear in decimal and as four lowercase hex digits: 0x1209 is 4617 and 0x00AB is
    // 171.
    QCOMPARE(Lines.at(4), QString("    VID=4617 (0x1209)"));
    QCOMPARE(Lines.at(5), QString("    PID=171 (0x00ab)"));
}

void TestUsbHid::removalClosesAndArrivalReopens()
{
    auto pDevice = MakeDevice(Setup());
    CUsbHid Interface;
    QCOMPARE(Interface.OnDeviceChange(DBT_DEVICEARRIVAL),
             UsbHidResult::StillAbsent); // never opened
    QVERIFY(OpenOn(Interface, *pDevice));

    // While the device is still plugged in, removal and arrival events both return NoChange.
    QCOMPARE(Interface.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE), UsbHidResult::NoChange);
    QCOMPARE(Interface.OnDeviceChange(DBT_DEVICEARRIVAL), UsbHidResult::NoChange);

    pDevice->Unplug();
    // A removal after the unplug closes the interface and returns NotPresent; a second removal
    // finds it closed and returns NotOpen.
    QCOMPARE(Interface.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE), UsbHidResult::NotPresent);
    QVERIFY(!Interface.IsOpen());
    QCOMPARE(Interface.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE), UsbHidResult::NotOpen);
    // An arrival while the device is still unplugged returns StillAbsent, as before the first
    // open.
    QCOMPARE(Interface.OnDeviceChange(DBT_DEVICEARRIVAL), UsbHidResult::StillAbsent);

    pDevice->Replug();
    // After the replug, an arrival reopens on the same device: it is present, has its physical
    // node as parent and can write.
    QCOMPARE(Interface.OnDeviceChange(DBT_DEVICEARRIVAL), UsbHidResult::Reopened);
    QVERIFY(Interface.IsOpen());
    QCOMPARE(Interface.CheckPresent(), UsbHidResult::Ok);
    QCOMPARE(Interface.GetParentDevInst(), pDevice->PhysicalDevInst());
    CUsbHidReport Report;
    Interface.PrepareOutputReport(&Report);
    QCOMPARE(Interface.Write(Report, 200), UsbHidResult::Ok);
    QTRY_COMPARE(pDevice->OutputLog().size(), size_t(1));
}

// Builds main with a core application and no GUI; the moc include below supplies the Q_OBJECT code
// for this class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUsbHid)
#include "tst_usbhid.moc"
