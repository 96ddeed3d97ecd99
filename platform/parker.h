#pragma once

// One thread's wake-up, on a Linux futex. Unpark leaves a token that Park takes, so a wake-up
// sent between the sleeper's last look at its condition and its sleep is kept, not lost; the
// sleeper looks again either way.
//
// Why not a condition variable on the platform lock: glibc hands the mutex back to a woken
// waiter marked as contended, so every wait cost the next unlock a futex system call, and
// waking a thread while the lock is held made it wake only to block on the lock.

#include <atomic>
#include <chrono>

namespace platform
{
namespace detail
{

class CParker
{
public:
    // Until unparked (returns at once if a token is waiting). May return early: look again.
    void Park();
    // The same, until Deadline at the latest.
    void ParkUntil(std::chrono::steady_clock::time_point Deadline);
    // From any thread; a system call only when the thread is asleep.
    void Unpark();

private:
    enum : int
    {
        Parked = -1,
        Empty = 0,
        Notified = 1
    };
    void Sleep(const std::chrono::steady_clock::time_point* pDeadline);
    std::atomic<int> m_State{Empty};
};

} // namespace detail
} // namespace platform
