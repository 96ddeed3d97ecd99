// The wake-up every platform wait sleeps on: a wake-up is never lost, whichever comes first.

#include "platform/parker.h"

#include "tests/platform/platformtest.h"

#include <atomic>
#include <chrono>
#include <thread>

using platform::detail::CParker;
using Clock = std::chrono::steady_clock;

namespace
{

// A wake-up sent before the sleep is kept for it.
PT_TEST(unparkBeforeParkIsKept)
{
    CParker Parker;
    Parker.Unpark();
    const auto Start = Clock::now();
    Parker.ParkUntil(Start + std::chrono::seconds(5));
    CHECK(Clock::now() - Start < std::chrono::seconds(1));
    // Taken: the next sleep lasts until its deadline.
    const auto Again = Clock::now();
    Parker.ParkUntil(Again + std::chrono::milliseconds(20));
    CHECK(Clock::now() - Again >= std::chrono::milliseconds(20));
}

// Two wake-ups before a sleep are one token, not two.
PT_TEST(tokensDoNotAddUp)
{
    CParker Parker;
    Parker.Unpark();
    Parker.Unpark();
    Parker.Park();
    const auto Start = Clock::now();
    Parker.ParkUntil(Start + std::chrono::milliseconds(20));
    CHECK(Clock::now() - Start >= std::chrono::milliseconds(20));
}

// Two threads hand a turn back and forth; each sleeps until the other passes it. A lost wake-up
// hangs the test, a wrong one shows as a turn taken out of order.
PT_TEST(handOverBetweenThreads)
{
    CParker Ping, Pong;
    std::atomic<int> Turn{0};
    constexpr int Rounds = 20000;
    std::atomic<bool> InOrder{true};
    std::thread Other([&] {
        for (int i = 0; i < Rounds; ++i)
        {
            while (Turn.load() % 2 == 0)
                Pong.Park();
            InOrder = InOrder && Turn.load() == 2 * i + 1;
            Turn.fetch_add(1);
            Ping.Unpark();
        }
    });
    for (int i = 0; i < Rounds; ++i)
    {
        Turn.fetch_add(1);
        Pong.Unpark();
        while (Turn.load() % 2 == 1)
            Ping.Park();
    }
    Other.join();
    CHECK_EQ(Turn.load(), 2 * Rounds);
    CHECK(InOrder);
}

} // namespace

PT_MAIN()
