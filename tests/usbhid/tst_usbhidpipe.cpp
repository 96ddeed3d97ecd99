// The pipe's read thread on virtual devices: delivery, starting and stopping, unplug, a stress
// run of starts and stops against a flood of input reports, and exit() while threads read.

#include "platform/testswitches.h"
#include "tests/usbhid/usbhidtestsupport.h"
#include "usbhid/usbhidpipe.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

using namespace usbhidtest;

namespace
{
// A handler that does nothing but count, for the stress run.
class CCountingHandler : public CUsbHidPipeDataHandler
{
public:
    bool OnData(CUsbHidReport& Report) override
    {
        if (!IsUniform(Bytes(Report.GetBuffer(), Report.GetBuffer() + Report.GetBufferSize())))
            ++Torn;
        ++Count;
        return true;
    }
    std::atomic<unsigned> Count{0};
    std::atomic<unsigned> Torn{0};
};

// Records the reports, but keeps the read thread in its first OnData until released.
class CHoldingHandler : public CRecordingHandler
{
public:
    bool OnData(CUsbHidReport& Report) override
    {
        {
            std::unique_lock<std::mutex> Lock(m_Gate);
            m_Held = true;
            m_Changed.notify_all();
            m_Changed.wait(Lock, [this] { return m_Released; });
        }
        return CRecordingHandler::OnData(Report);
    }

    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> Lock(m_Gate);
        return m_Changed.wait_for(Lock, std::chrono::milliseconds(ArrivalMs),
                                  [this] { return m_Held; });
    }

    void Release()
    {
        std::lock_guard<std::mutex> Lock(m_Gate);
        m_Released = true;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Gate;
    std::condition_variable m_Changed;
    bool m_Held = false;
    bool m_Released = false;
};

std::unique_ptr<CUsbHidPipe> OpenPipe(const platform::CVirtualHid& Device)
{
    auto pPipe = std::make_unique<CUsbHidPipe>();
    return OpenOn(*pPipe, Device) ? std::move(pPipe) : nullptr;
}

// The read thread has issued its read and waits in it.
bool WaitUntilReading(const platform::CVirtualHid& Device)
{
    return QTest::qWaitFor([&] { return Device.PendingReadCount() > 0; }, ArrivalMs);
}

// As the window attaches its handler: set the pipe, start, and wait until the thread reads.
bool StartReading(CUsbHidPipeDataHandler& Handler, CUsbHidPipe* pPipe,
                  const platform::CVirtualHid& Device)
{
    Handler.SetPipe(pPipe);
    return Handler.Start() && WaitUntilReading(Device);
}
}

class TestUsbHidPipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void deliversEveryReportInOrder();
    void burstWhileHandlerHoldsTheThreadArrivesComplete();
    void secondStartWhileRunningChangesNothing();
    void startNeedsPipeAndHandler();
    void stopClearsHandlerPipeOnce();
    void restartsAfterStop();
    void unplugWhileWaitingDeliversNothingMoreAndStops();
    void closeWhileWaitingLeavesThreadIdleUntilStopped();
    void destroyingPipeWithWaitingThreadEndsItFirst();
    void handlerDestroyedAfterStopIsNotReachedAgain();
    void stopLeavesHandlerAttachedToAnotherPipe();
    void startStopUnderInputFlood();
    void exitEndsTheOtherReadThreadsFirst_data();
    void exitEndsTheOtherReadThreadsFirst();
};

void TestUsbHidPipe::initTestCase()
{
    platform::SetRealDevicesEnabled(false);
}

void TestUsbHidPipe::deliversEveryReportInOrder()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    CRecordingHandler Handler;
    Handler.SetPipe(pPipe.get());
    QVERIFY(Handler.Start());
    QCOMPARE(Handler.GetPipe(), pPipe.get());
    QVERIFY(WaitUntilReading(*pDevice));

    for (BYTE i = 1; i <= 20; ++i)
        QVERIFY(pDevice->PushInputReport(Filled(i)));
    QVERIFY(Handler.WaitForCount(20));
    const std::vector<Bytes> Reports = Handler.Reports();
    for (size_t i = 0; i < Reports.size(); ++i)
    {
        QCOMPARE(Reports[i].size(), size_t(65));
        QCOMPARE(Reports[i][0], BYTE(0));
        QCOMPARE(Reports[i][1], BYTE(i + 1));
        QVERIFY(IsUniform(Reports[i]));
    }

    pPipe->StopReadThread();
    QCOMPARE(Handler.GetPipe(), nullptr);
    QCOMPARE(pDevice->PendingReadCount(), 0u);
    QVERIFY(pDevice->PushInputReport(Filled(99)));
    QTest::qWait(50);
    QCOMPARE(Handler.Count(), size_t(20));
}

void TestUsbHidPipe::burstWhileHandlerHoldsTheThreadArrivesComplete()
{
    // Far more than the 32 reports a handle buffers unless told otherwise: the read handle
    // buffers all 200 while the thread is busy with the report before them.
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    CHoldingHandler Handler;
    // A failed check must not leave the thread held: the pipe could not stop it.
    const auto Release = qScopeGuard([&] { Handler.Release(); });
    QVERIFY(StartReading(Handler, pPipe.get(), *pDevice));
    QVERIFY(pDevice->PushInputReport(Filled(0)));
    QVERIFY(Handler.WaitUntilHeld());
    for (int i = 1; i <= 200; ++i)
        QVERIFY(pDevice->PushInputReport(Filled(BYTE(i))));

    Handler.Release();
    QVERIFY(Handler.WaitForCount(201));
    const std::vector<Bytes> Reports = Handler.Reports();
    for (size_t i = 0; i < Reports.size(); ++i)
        QCOMPARE(Reports[i][1], BYTE(i));
    pPipe->StopReadThread();
}

void TestUsbHidPipe::secondStartWhileRunningChangesNothing()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    CRecordingHandler First;
    CRecordingHandler Second;
    QVERIFY(StartReading(First, pPipe.get(), *pDevice));

    QVERIFY(!First.Start());
    Second.SetPipe(pPipe.get());
    QVERIFY(!Second.Start());
    QVERIFY(!pPipe->StartReadThread(&Second));
    QCOMPARE(pDevice->PendingReadCount(), 1u);

    // Still the first handler that receives, through the one thread.
    QVERIFY(pDevice->PushInputReport(Filled(7)));
    QVERIFY(First.WaitForCount(1));
    QTest::qWait(20);
    QCOMPARE(First.Count(), size_t(1));
    QCOMPARE(Second.Count(), size_t(0));
    pPipe->StopReadThread(); // before the handlers go
}

void TestUsbHidPipe::startNeedsPipeAndHandler()
{
    CRecordingHandler Handler;
    QVERIFY(!Handler.Start());
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    QVERIFY(!pPipe->StartReadThread(nullptr));
    QCOMPARE(pDevice->PendingReadCount(), 0u);
}

void TestUsbHidPipe::stopClearsHandlerPipeOnce()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    pPipe->StopReadThread(); // no handler stored: nothing at all

    CRecordingHandler Handler;
    Handler.SetPipe(pPipe.get());
    QVERIFY(Handler.Start());
    pPipe->StopReadThread();
    QCOMPARE(Handler.GetPipe(), nullptr);
    // Stopped, the pipe has forgotten the handler: a second stop leaves it alone.
    Handler.SetPipe(pPipe.get());
    pPipe->StopReadThread();
    QCOMPARE(Handler.GetPipe(), pPipe.get());
    QVERIFY(pPipe->IsOpen());
}

void TestUsbHidPipe::restartsAfterStop()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    CRecordingHandler Handler;
    for (BYTE Round = 1; Round <= 3; ++Round)
    {
        QVERIFY(StartReading(Handler, pPipe.get(), *pDevice));
        QVERIFY(pDevice->PushInputReport(Filled(Round)));
        QVERIFY(Handler.WaitForCount(Round));
        pPipe->StopReadThread();
    }
    QCOMPARE(Handler.Reports().back()[1], BYTE(3));
}

void TestUsbHidPipe::unplugWhileWaitingDeliversNothingMoreAndStops()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    CRecordingHandler Handler;
    Handler.SetPipe(pPipe.get());
    QVERIFY(Handler.Start());
    QVERIFY(pDevice->PushInputReport(Filled(1)));
    QVERIFY(Handler.WaitForCount(1));
    QVERIFY(WaitUntilReading(*pDevice));

    // The pending read ends without data; it is not handed on, and the next read cannot be
    // issued on the dead handle.
    pDevice->Unplug();
    QTRY_COMPARE(pDevice->PendingReadCount(), 0u);
    QVERIFY(!pDevice->PushInputReport(Filled(2)));
    pDevice->Replug();
    QVERIFY(pDevice->PushInputReport(Filled(3)));
    QTest::qWait(50);
    QCOMPARE(Handler.Count(), size_t(1));

    pPipe->StopReadThread();
    QCOMPARE(Handler.GetPipe(), nullptr);
}

void TestUsbHidPipe::closeWhileWaitingLeavesThreadIdleUntilStopped()
{
    // As a removal event does to an interface whose thread runs.
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    CRecordingHandler Handler;
    QVERIFY(StartReading(Handler, pPipe.get(), *pDevice));
    QCOMPARE(pPipe->Close(), UsbHidResult::Ok);
    QTRY_COMPARE(pDevice->PendingReadCount(), 0u);

    // Re-opened, the interface buffers its reports; the idle thread does not read them, a
    // new start does.
    QVERIFY(OpenOn(*pPipe, *pDevice));
    QVERIFY(pDevice->PushInputReport(Filled(1)));
    QTest::qWait(30);
    QCOMPARE(Handler.Count(), size_t(0));
    pPipe->StopReadThread();
    Handler.SetPipe(pPipe.get());
    QVERIFY(Handler.Start());
    QVERIFY(pDevice->PushInputReport(Filled(2)));
    QVERIFY(Handler.WaitForCount(2));
    QCOMPARE(Handler.Reports().at(0)[1], BYTE(1));
    QCOMPARE(Handler.Reports().at(1)[1], BYTE(2));
    pPipe->StopReadThread();
}

void TestUsbHidPipe::destroyingPipeWithWaitingThreadEndsItFirst()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    CRecordingHandler Handler;
    QVERIFY(StartReading(Handler, pPipe.get(), *pDevice));

    pPipe.reset();
    QCOMPARE(Handler.GetPipe(), nullptr);
    QCOMPARE(pDevice->PendingReadCount(), 0u);
    QCOMPARE(pDevice->OpenHandleCount(), 0u);
    QCOMPARE(Handler.Count(), size_t(0));
}

void TestUsbHidPipe::handlerDestroyedAfterStopIsNotReachedAgain()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);
    {
        CRecordingHandler Handler;
        Handler.SetPipe(pPipe.get());
        QVERIFY(Handler.Start());
        pPipe->StopReadThread();
    }
    // The handler is gone; stopping again (as the destructor does) must not touch it.
    pPipe->StopReadThread();
    pPipe.reset();
}

void TestUsbHidPipe::stopLeavesHandlerAttachedToAnotherPipe()
{
    auto pDevice = MakeDevice(Setup());
    auto pOld = OpenPipe(*pDevice);
    auto pNew = OpenPipe(*pDevice);
    QVERIFY(pOld && pNew);
    CRecordingHandler Handler;
    Handler.SetPipe(pOld.get());
    QVERIFY(Handler.Start());
    Handler.SetPipe(pNew.get());
    pOld.reset();
    QCOMPARE(Handler.GetPipe(), pNew.get());
    QVERIFY(Handler.Start());
    QVERIFY(WaitUntilReading(*pDevice));
    QVERIFY(pDevice->PushInputReport(Filled(5)));
    QVERIFY(Handler.WaitForCount(1));
    pNew->StopReadThread();
}

void TestUsbHidPipe::startStopUnderInputFlood()
{
    auto pDevice = MakeDevice(Setup());
    auto pPipe = OpenPipe(*pDevice);
    QVERIFY(pPipe);

    std::atomic<bool> Flooding{true};
    std::thread Flood([&] {
        BYTE Value = 0;
        while (Flooding)
        {
            pDevice->PushInputReport(Filled(++Value));
            if (Value % 16 == 0)
                std::this_thread::yield();
        }
    });

    CCountingHandler Handler;
    constexpr int Rounds = 300;
    for (int Round = 0; Round < Rounds; ++Round)
    {
        Handler.SetPipe(pPipe.get());
        QVERIFY(Handler.Start());
        // Some rounds stop at once, others after reports have gone through.
        if (Round % 3 != 0)
        {
            const unsigned Before = Handler.Count;
            QVERIFY(QTest::qWaitFor([&] { return Handler.Count > Before; }, ArrivalMs));
        }
        pPipe->StopReadThread();
        QCOMPARE(Handler.GetPipe(), nullptr);
    }
    Flooding = false;
    Flood.join();

    QCOMPARE(Handler.Torn.load(), 0u);
    QCOMPARE(pDevice->PendingReadCount(), 0u);
    const unsigned After = Handler.Count;
    QVERIFY(pDevice->PushInputReport(Filled(1)));
    QTest::qWait(20);
    QCOMPARE(Handler.Count.load(), After);
    qInfo("%u reports delivered over %d starts", After, Rounds);
}

void TestUsbHidPipe::exitEndsTheOtherReadThreadsFirst_data()
{
    QTest::addColumn<QString>("From");
    QTest::newRow("main thread") << "main";
    QTest::newRow("thread of its own") << "other";
    QTest::newRow("read thread") << "reader";
}

// exit() while two pipes read a stream of reports: by the time the static destructors run,
// every read thread but the exiting one has ended. Many runs, a few at a time, as where exit()
// meets a read thread varies from run to run.
void TestUsbHidPipe::exitEndsTheOtherReadThreadsFirst()
{
    QFETCH(QString, From);
    constexpr int Runs = 100;
    constexpr size_t AtOnce = 6;
    int Started = 0, Unclean = 0, LastCode = 0;
    std::deque<std::unique_ptr<QProcess>> Running;
    while (Started < Runs || !Running.empty())
    {
        while (Started < Runs && Running.size() < AtOnce)
        {
            Running.push_back(std::make_unique<QProcess>());
            Running.back()->setProcessChannelMode(QProcess::ForwardedChannels);
            Running.back()->start(EXIT_HELPER, {From});
            ++Started;
        }
        QProcess& Helper = *Running.front();
        QVERIFY2(Helper.waitForFinished(30000), "a helper did not end");
        if (Helper.exitStatus() != QProcess::NormalExit || Helper.exitCode() != 0)
        {
            ++Unclean;
            LastCode = Helper.exitStatus() == QProcess::NormalExit ? Helper.exitCode() : -1;
        }
        Running.pop_front();
    }
    if (Unclean != 0)
        qWarning("%d of %d runs ended uncleanly, the last with %d (3: a read thread ran on)",
                 Unclean, Runs, LastCode);
    QCOMPARE(Unclean, 0);
}

QTEST_GUILESS_MAIN(TestUsbHidPipe)
#include "tst_usbhidpipe.moc"
