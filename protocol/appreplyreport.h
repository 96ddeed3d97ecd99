#pragma once

#include "usbhid/usbhidreport.h"

#include <QMetaType>
#include <cstdint>

// The limiter's frame inside a HID report's data: cmd, rc, cnt, then cnt payload bytes,
// multi-byte values little-endian.
//
// Accesses never leave the buffer: a header field of a report with fewer than 3 data bytes,
// or a payload access not wholly inside the capacity, reads 0 and writes nothing. Setters
// still return the position they would have reached, so a request's cnt shows an overflow.
class CAppReplyReport : public CUsbHidReport
{
public:
    CAppReplyReport() = default;
    CAppReplyReport(const CAppReplyReport&) = default;
    CAppReplyReport& operator=(const CAppReplyReport&) = default;
    CAppReplyReport& operator=(const CUsbHidReport& Other);

    uint8_t GetCmd() const;
    uint8_t GetRc() const;
    uint8_t GetCnt() const;
    void SetCmd(uint8_t Cmd);
    void SetRc(uint8_t Rc);
    void SetCnt(uint8_t Cnt);

    // Payload capacity: report data size minus the 3 header bytes (negative without a frame).
    int GetDataSize() const;
    // nullptr where the report has no frame, or pos is outside the capacity.
    uint8_t* GetData();
    uint8_t* GetDataAt(uint8_t pos);

    uint8_t GetU8(uint8_t pos) const;
    uint16_t GetU16(uint8_t pos) const;
    uint32_t GetU32(uint8_t pos) const;
    void GetBytes(uint8_t pos, void* pDest, uint8_t len) const;

    uint8_t SetU8(uint8_t pos, uint8_t Value);
    uint8_t SetU16(uint8_t pos, uint16_t Value);
    uint8_t SetU32(uint8_t pos, uint32_t Value);
    uint8_t SetBytes(uint8_t pos, const void* pSource, uint8_t len);

private:
    bool HasHeader() const;
    bool Fits(uint8_t pos, int len) const;
    uint32_t GetLe(uint8_t pos, int len) const;
    uint8_t SetLe(uint8_t pos, uint32_t Value, int len);
};

Q_DECLARE_METATYPE(CAppReplyReport)
