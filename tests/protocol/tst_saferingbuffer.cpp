/*
 * Exercises a fixed-capacity ring buffer shared between threads, using the int ring with 100 slots
 * as well as smaller rings of ints and of reports. The tests check how the read and write indices
 * and the high-water mark move through push, pop, wraparound and clear. They also check both
 * policies for pushing onto a full ring. Timing tests show that a pop with a limit either returns
 * at once, waits out its timeout, or is woken by a push from another thread.
 */
#include "protocol/appreplyreport.h"
#include "protocol/saferingbuffer.h"

#include <QElapsedTimer>
#include <QtTest>

#include <thread>

namespace
{
using CIntRing = CSafeRingbuffer<int, 100>;

// Pushes Count consecutive values starting at First; a failed QVERIFY here ends only this helper
// and marks the test failed.
void Fill(CIntRing& Ring, int Count, int First = 1)
{
    for (int i = 0; i < Count; ++i)
        QVERIFY(Ring.Push(First + i));
}
} // namespace

class TestSafeRingbuffer : public QObject
{
    Q_OBJECT

private slots:
    void emptiesBackToIndexZero()
    {
        CIntRing Ring;
        QVERIFY(Ring.Push(1));
        QVERIFY(Ring.Push(2));
        int Out = 0;
        QVERIFY(Ring.Pop(Out, 0));
        QCOMPARE(Out, 1);
        QCOMPARE(Ring.GetReadIndex(), uint16_t(1));
        QVERIFY(Ring.Pop(Out, 0));
        QCOMPARE(Out, 2);
        QCOMPARE(Ring.GetCount(), uint16_t(0));
        // Emptying the ring resets both indices to 0 rather than leaving them at 2, while the
        // high-water mark keeps the peak of 2.
        QCOMPARE(Ring.GetReadIndex(), uint16_t(0));
        QCOMPARE(Ring.GetWriteIndex(), uint16_t(0));
        QCOMPARE(Ring.GetHighWaterMark(), uint16_t(2));
    }

    void fullRing_data()
    {
        QTest::addColumn<bool>("dropNew");
        QTest::addColumn<int>("firstPopped");
        QTest::addColumn<int>("lastPopped");
        // When the ring is full, drop-new rejects 101 and keeps 1..100, while overwrite replaces 1
        // with 101 so the pops run 2..101; Push returns false in both cases.
        QTest::newRow("drop new") << true << 1 << 100;
        QTest::newRow("overwrite oldest") << false << 2 << 101;
    }
    void fullRing()
    {
        QFETCH(bool, dropNew);
        QFETCH(int, firstPopped);
        QFETCH(int, lastPopped);
        CIntRing Ring;
        Ring.SetDropNewWhenFull(dropNew);
        Fill(Ring, 100);
        QCOMPARE(Ring.Push(101), false);
        QCOMPARE(Ring.GetCount(), uint16_t(100));
        // A full ring has equal read and write indices, just like an empty one; only the count
        // tells the two apart.
        QCOMPARE(Ring.GetReadIndex(), Ring.GetWriteIndex());

        int Out = 0;
        QVERIFY(Ring.Pop(Out, 0));
        QCOMPARE(Out, firstPopped);
        int Last = Out;
        int Popped = 1;
        while (Ring.Pop(Out, 0))
        {
            QCOMPARE(Out, Last + 1);
            Last = Out;
            ++Popped;
        }
        QCOMPARE(Popped, 100);
        QCOMPARE(Last, lastPopped);
        QCOMPARE(Ring.GetHighWaterMark(), uint16_t(100));
    }

    void wrapsAroundKeepingOrder()
    {
        // Three slots with one item always held: each round pushes i and pops i-1, so both indices
        // cycle 0,1,2 and the write index stays one ahead modulo 3.
        CSafeRingbuffer<int, 3> Ring;
        QVERIFY(Ring.Push(0));
        int Out = -1;
        for (int i = 1; i <= 10; ++i)
        {
            QVERIFY(Ring.Push(i));
            QVERIFY(Ring.Pop(Out, 0));
            QCOMPARE(Out, i - 1);
            QCOMPARE(Ring.GetCount(), uint16_t(1));
            QCOMPARE(Ring.GetWriteIndex(), uint16_t((Ring.GetReadIndex() + 1) % 3));
        }
    }

    void clearDiscardsHeldItems()
    {
        CIntRing Ring;
        Fill(Ring, 5);
        Ring.Clear();
        QCOMPARE(Ring.GetCount(), uint16_t(0));
        QCOMPARE(Ring.GetWriteIndex(), uint16_t(0));
        int Out = 0;
        QVERIFY(!Ring.Pop(Out, 0));
        QVERIFY(Ring.Push(42));
        QVERIFY(Ring.Pop(Out, 0));
        QCOMPARE(Out, 42);
        // Clear empties the ring but keeps the peak of 5 as the high-water mark.
        QCOMPARE(Ring.GetHighWaterMark(), uint16_t(5));
    }

    void popTimesOut()
    {
        CIntRing Ring;
        int Out = 7;
        QElapsedTimer Timer;
        Timer.start();
        QVERIFY(!Ring.Pop(Out, 0));
        QVERIFY(Timer.elapsed() < 50);
        Timer.restart();
        QVERIFY(!Ring.Pop(Out, 100));
        // A timeout of 100 ms must wait about that long, allowing 1 ms of timer rounding; Out
        // stays 7 because a failed pop leaves it untouched.
        QVERIFY(Timer.elapsed() >= 99);
        QCOMPARE(Out, 7);
    }

    void popWakesOnPush()
    {
        CIntRing Ring;
        std::thread Producer([&Ring] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Ring.Push(5);
        });
        QElapsedTimer Timer;
        Timer.start();
        int Out = 0;
        // Long enough for a busy machine: the push ends the wait, not the limit.
        const bool Got = Ring.Pop(Out, 10000);
        const qint64 Elapsed = Timer.elapsed();
        Producer.join();
        QVERIFY(Got);
        QCOMPARE(Out, 5);
        // Finishing well under the 10 s limit shows that the push, not the timeout, ended the
        // wait.
        QVERIFY(Elapsed < 9000);
    }

    // One producer, one consumer, a ring far smaller than the traffic: nothing is lost or
    // reordered while the producer retries on a full ring.
    void producerAndConsumerKeepOrder()
    {
        CSafeRingbuffer<CAppReplyReport, 8> Ring;
        constexpr int Items = 5000;
        std::thread Producer([&Ring] {
            for (int i = 0; i < Items; ++i)
            {
                CAppReplyReport Report;
                Report.Resize(65);
                Report.SetU16(0, static_cast<uint16_t>(i));
                // Eight slots cannot hold 5000 reports, so Push fails whenever the ring is full
                // and the producer yields and retries.
                while (!Ring.Push(Report))
                    std::this_thread::yield();
            }
        });
        CAppReplyReport Out;
        int Expected = 0;
        // The loop stops at a 2 s timeout or at the first out-of-order value, so Expected counts
        // only the reports that arrived in order.
        while (Expected < Items && Ring.Pop(Out, 2000))
        {
            if (Out.GetU16(0) != Expected)
                break;
            ++Expected;
        }
        Producer.join();
        QCOMPARE(Expected, Items);
        QCOMPARE(Out.GetBufferSize(), uint16_t(65));
    }
};

QTEST_GUILESS_MAIN(TestSafeRingbuffer)
#include "tst_saferingbuffer.moc"
