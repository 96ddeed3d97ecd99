/*
 * A watcher thread waits up to Seconds for done. The destructor sets done under the mutex,
 * notifies and joins, which ends the wait early.
 */
#include "tests/support/hangguard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

CHangGuard::CHangGuard(int Seconds, std::string What)
    : watcher([this, Seconds, What = std::move(What)] {
          std::unique_lock<std::mutex> Lock(mutex);
          if (over.wait_for(Lock, std::chrono::seconds(Seconds), [this] { return done; }))
              return;
          std::fprintf(stderr, "FAIL!  : still blocked after %d s: %s\n", Seconds, What.c_str());
          std::fflush(stderr);
          // _Exit skips atexit handlers and static destructors, which a blocked step could stall.
          std::_Exit(EXIT_FAILURE);
      })
{}

CHangGuard::~CHangGuard()
{
    {
        std::lock_guard<std::mutex> Lock(mutex);
        done = true;
    }
    over.notify_all();
    watcher.join();
}
