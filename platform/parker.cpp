#include "platform/parker.h"

#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace detail
{

void CParker::Park()
{
    Sleep(nullptr);
}

void CParker::ParkUntil(std::chrono::steady_clock::time_point Deadline)
{
    Sleep(&Deadline);
}

void CParker::Sleep(const std::chrono::steady_clock::time_point* pDeadline)
{
    // Notified -> Empty: the token is taken. Empty -> Parked: sleep until Unpark swaps it.
    if (m_State.fetch_sub(1, std::memory_order_acquire) == Notified)
        return;
    timespec Until{};
    if (pDeadline)
    {
        // steady_clock is CLOCK_MONOTONIC, which FUTEX_WAIT_BITSET takes as an absolute time.
        const auto Ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(pDeadline->time_since_epoch())
                .count();
        Until.tv_sec = static_cast<time_t>(Ns / 1000000000);
        Until.tv_nsec = static_cast<long>(Ns % 1000000000);
    }
    // Woken, timed out or interrupted: whatever happened, the caller looks again.
    syscall(SYS_futex, reinterpret_cast<int*>(&m_State), FUTEX_WAIT_BITSET_PRIVATE, Parked,
            pDeadline ? &Until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
    m_State.exchange(Empty, std::memory_order_acquire);
}

void CParker::Unpark()
{
    if (m_State.exchange(Notified, std::memory_order_release) == Parked)
        syscall(SYS_futex, reinterpret_cast<int*>(&m_State), FUTEX_WAKE_PRIVATE, 1, nullptr,
                nullptr, 0);
}

} // namespace detail
} // namespace platform
