#pragma once

// Ends the test process with a failure when a step outlives a deadline, for a step that would
// otherwise block for good (a read that never ends) and stall the whole run.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CHangGuard
{
public:
    CHangGuard(int Seconds, std::string What);
    // The step is over: the guard stands down.
    ~CHangGuard();
    CHangGuard(const CHangGuard&) = delete;
    CHangGuard& operator=(const CHangGuard&) = delete;

private:
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;
    std::thread watcher;
};
