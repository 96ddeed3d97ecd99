#pragma once

#include <cstdint>

// One HID report as the HID stack exchanges it: byte 0 is the report ID, the report data
// follows. A value type: copies copy bytes, never share the buffer.
class CUsbHidReport
{
public:
    CUsbHidReport();
    explicit CUsbHidReport(uint8_t DataSize);
    CUsbHidReport(const CUsbHidReport& Other);
    virtual ~CUsbHidReport();

    CUsbHidReport& operator=(const CUsbHidReport& Other);

    // Copies the other report's bytes. A destination at least as long keeps its own length
    // and its bytes past the copied ones.
    void Assign(const CUsbHidReport& Other);

    // Keeps the contents only when the size is unchanged; otherwise a zeroed buffer. A buffer
    // never gets smaller than one byte (the report ID).
    void Resize(uint16_t BufferSize);
    void SetReportDataSize(uint8_t DataSize);

    void SetReportId(uint8_t Id);
    uint8_t GetReportId() const;

    uint8_t* GetReportData();
    const uint8_t* GetReportData() const;
    // nullptr for an offset outside the report data.
    uint8_t* GetReportDataAt(uint8_t Offset);
    // The data size is 8-bit: a buffer above 256 bytes reports 255.
    uint8_t GetReportDataSize() const;

    uint8_t* GetBuffer();
    const uint8_t* GetBuffer() const;
    uint16_t GetBufferSize() const;

private:
    uint8_t* m_pBuffer = nullptr;
    uint16_t m_BufferSize = 0;
};
