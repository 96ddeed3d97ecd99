#pragma once

// Held by main for the program's whole run. Dead keys need no fix under Qt 5 on Linux or
// Windows, so it does nothing; it stays so that main keeps its shape on every platform.
class CFixDeadkeysOnLinux
{
public:
    virtual ~CFixDeadkeysOnLinux();
};
