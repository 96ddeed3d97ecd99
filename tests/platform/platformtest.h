/*
 * Tests register themselves before main: each PT_TEST defines a static CRegister whose constructor
 * appends the test's name and function to a list held in a function-local static. RunAll walks
 * that list in registration order. It clears the shared failure flag before each test and reads it
 * afterwards. CHECK and CHECK_EQ set the flag through Fail and return from the test at the first
 * failed check. The process exits with 1 when any test failed and 0 otherwise.
 */
#pragma once

// A minimal test runner for the platform tests. QtTest would start its watchdog QThread, and
// Debian's uninstrumented Qt then makes ThreadSanitizer report races inside Qt; these tests must
// stay free of Qt so that the ThreadSanitizer run checks only our code.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace platformtest
{

struct CTest
{
    const char* pName;
    void (*pFunction)();
};

// A function-local static rather than a namespace-scope one: CRegister objects run during static
// initialization, possibly before a global list would be constructed, and the first call here
// builds the list on demand.
inline std::vector<CTest>& Tests()
{
    static std::vector<CTest> List;
    return List;
}

// One flag for the test that is running; RunAll resets it before each test, so a failure never
// carries into the next one.
inline bool& Failed()
{
    static bool Flag = false;
    return Flag;
}

struct CRegister
{
    CRegister(const char* pName, void (*pFunction)()) { Tests().push_back({pName, pFunction}); }
};

template <class T>
std::string Show(const T& Value)
{
    std::ostringstream Out;
    Out << Value;
    return Out.str();
}
// Without this overload a byte would stream as a character: 0x41 would show as "A", here it shows
// as "65".
inline std::string Show(unsigned char Value)
{
    return Show(static_cast<unsigned>(Value));
}
// Each byte in hex followed by a space, without leading zeros: {0x01, 0x1f} shows as "1 1f ".
inline std::string Show(const std::vector<unsigned char>& Bytes)
{
    std::ostringstream Out;
    for (unsigned char B : Bytes)
        Out << std::hex << static_cast<unsigned>(B) << ' ';
    return Out.str();
}
inline std::string Show(void* pValue)
{
    return Show(reinterpret_cast<std::uintptr_t>(pValue));
}

inline void Fail(const char* pFile, int Line, const std::string& What)
{
    std::fprintf(stderr, "FAIL %s:%d: %s\n", pFile, Line, What.c_str());
    Failed() = true;
}

// argv[1], when given, selects the tests whose names contain it as a substring; "Counter" runs
// every test with that in its name, and with no match nothing runs and the result is 0.
inline int RunAll(int argc, char** argv)
{
    int Failures = 0;
    for (const CTest& Test : Tests())
    {
        if (argc > 1 && std::strstr(Test.pName, argv[1]) == nullptr)
            continue;
        Failed() = false;
        Test.pFunction();
        std::fprintf(stderr, "%s %s\n", Failed() ? "FAIL!" : "PASS ", Test.pName);
        Failures += Failed() ? 1 : 0;
    }
    std::fprintf(stderr, "%d failed\n", Failures);
    return Failures ? 1 : 0;
}

} // namespace platformtest

// The forward declaration lets the registrar take the function's address before its body follows;
// both are static, so Name must be unique within one source file.
#define PT_TEST(Name)                                                                              \
    static void Name();                                                                            \
    static platformtest::CRegister Register_##Name(#Name, &Name);                                  \
    static void Name()

// Both end the running test on failure (they return from it).
#define CHECK(Condition)                                                                           \
    do                                                                                             \
    {                                                                                              \
        if (!(Condition))                                                                          \
        {                                                                                          \
            platformtest::Fail(__FILE__, __LINE__, #Condition);                                    \
            return;                                                                                \
        }                                                                                          \
    } while (0)

// Each argument is evaluated once into a local, so an expression with side effects runs only once
// even though its value is also printed; both types need operator== and a Show overload.
#define CHECK_EQ(Actual, Expected)                                                                 \
    do                                                                                             \
    {                                                                                              \
        const auto ActualValue_ = (Actual);                                                        \
        const auto ExpectedValue_ = (Expected);                                                    \
        if (!(ActualValue_ == ExpectedValue_))                                                     \
        {                                                                                          \
            platformtest::Fail(__FILE__, __LINE__,                                                 \
                               std::string(#Actual " == " #Expected ": got ")                      \
                                   + platformtest::Show(ActualValue_) + ", expected "              \
                                   + platformtest::Show(ExpectedValue_));                          \
            return;                                                                                \
        }                                                                                          \
    } while (0)

#define PT_MAIN()                                                                                  \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return platformtest::RunAll(argc, argv);                                                   \
    }
