#pragma once

// The disk sync or the close of the files written in one folder fails with EIO while an object
// of this class lives, as a USB stick or a network share reports a write it could not finish.
// The test executable itself defines fdatasync, fsync and close, so the toolkit's calls come
// here too; every call the fault does not name goes on to the C library.

#include <QString>

class CDiskFault
{
public:
    enum fault_t
    {
        Sync, // fdatasync and fsync fail, having done nothing
        Close, // close closes the descriptor, then reports the failure
    };

    // Files opened for writing in Folder or below it; the lock files by which copies take
    // turns are left alone.
    CDiskFault(fault_t Fault, const QString& Folder);
    ~CDiskFault();
    CDiskFault(const CDiskFault&) = delete;
    CDiskFault& operator=(const CDiskFault&) = delete;

    // The calls failed so far.
    static int Failed();
};
