// Second process of the named-mutex test: creates the mutex, says whether it existed, holds it
// until its standard input closes.
#include "platform/win32.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HANDLE Mutex = CreateMutexA(nullptr, FALSE, argv[1]);
    if (!Mutex)
        return 3;
    std::printf("%s\n", GetLastError() == ERROR_ALREADY_EXISTS ? "existed" : "created");
    std::fflush(stdout);
    char C;
    while (read(0, &C, 1) > 0)
    {}
    CloseHandle(Mutex);
    return 0;
}
