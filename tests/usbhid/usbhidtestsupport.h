#pragma once

// Shared pieces of the device-layer tests: virtual devices as the limiter and its neighbours
// look, and a data handler that records what the read thread hands it.

#include "platform/virtualhid.h"
#include "usbhid/usbhid.h"
#include "usbhid/usbhidpipedatahandler.h"
#include "usbhid/usbhidreport.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbhidtest
{
using Bytes = std::vector<BYTE>;

// How long a test waits for what must come: long enough for a busy machine, and the wait ends
// as soon as it has come.
constexpr int ArrivalMs = 10000;

inline platform::CVirtualHidSetup Setup(USHORT VendorID = 0x1209, USHORT ProductID = 0x0010)
{
    platform::CVirtualHidSetup S;
    S.VendorID = VendorID;
    S.ProductID = ProductID;
    S.Strings = {{1, "Maker"}, {2, "Limiter"}, {3, "SN0001"}};
    return S;
}

inline std::unique_ptr<platform::CVirtualHid> MakeDevice(const platform::CVirtualHidSetup& S)
{
    return std::make_unique<platform::CVirtualHid>(S);
}

inline SP_DEVINFO_DATA DevInfoOf(const platform::CVirtualHid& Device)
{
    SP_DEVINFO_DATA Data{};
    Data.cbSize = sizeof(Data);
    Data.ClassGuid = GUID_DEVCLASS_HIDCLASS;
    Data.DevInst = Device.DevInst();
    return Data;
}

inline bool OpenOn(CUsbHid& Interface, const platform::CVirtualHid& Device)
{
    return Interface.Open(Device.Path().c_str(), DevInfoOf(Device)) == UsbHidResult::Ok;
}

// An input report whose data bytes all carry Value, so that a torn or stale buffer shows.
inline Bytes Filled(BYTE Value, size_t Length = 65)
{
    Bytes Report(Length, Value);
    Report[0] = 0;
    return Report;
}

inline bool IsUniform(const Bytes& Report)
{
    for (size_t i = 2; i < Report.size(); ++i)
    {
        if (Report[i] != Report[1])
            return false;
    }
    return true;
}

// Copies every report it gets (the read thread's report object is reused).
class CRecordingHandler : public CUsbHidPipeDataHandler
{
public:
    bool OnData(CUsbHidReport& Report) override
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        m_Reports.emplace_back(Report.GetBuffer(), Report.GetBuffer() + Report.GetBufferSize());
        return true;
    }

    size_t Count() const
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        return m_Reports.size();
    }

    std::vector<Bytes> Reports() const
    {
        std::lock_guard<std::mutex> Lock(m_Mutex);
        return m_Reports;
    }

    bool WaitForCount(size_t Wanted, int TimeoutMs = ArrivalMs) const
    {
        return QTest::qWaitFor([&] { return Count() >= Wanted; }, TimeoutMs);
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Bytes> m_Reports;
};
}
