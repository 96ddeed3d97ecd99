/*
 * Reads and writes the limiter's frame inside a HID report's data buffer: three header bytes (cmd,
 * rc, cnt) followed by the payload. HasHeader guards every header access and Fits guards every
 * payload access, so a short report or an access past the capacity reads 0 or nullptr and writes
 * nothing. The typed getters and setters all go through GetLe and SetLe, which build and split
 * little-endian values one byte at a time.
 */
#include "protocol/appreplyreport.h"

#include <cstring>

namespace
{
// Offsets are into the report data as GetReportData returns it; the payload starts right after
// these three header bytes.
constexpr int HeaderSize = 3;
constexpr int CmdByte = 0;
constexpr int RcByte = 1;
constexpr int CntByte = 2;
}

CAppReplyReport& CAppReplyReport::operator=(const CUsbHidReport& Other)
{
    Assign(Other);
    return *this;
}

bool CAppReplyReport::HasHeader() const
{
    return GetReportDataSize() >= HeaderSize;
}

uint8_t CAppReplyReport::GetCmd() const
{
    return HasHeader() ? GetReportData()[CmdByte] : 0;
}

uint8_t CAppReplyReport::GetRc() const
{
    return HasHeader() ? GetReportData()[RcByte] : 0;
}

uint8_t CAppReplyReport::GetCnt() const
{
    return HasHeader() ? GetReportData()[CntByte] : 0;
}

void CAppReplyReport::SetCmd(uint8_t Cmd)
{
    if (HasHeader())
        GetReportData()[CmdByte] = Cmd;
}

void CAppReplyReport::SetRc(uint8_t Rc)
{
    if (HasHeader())
        GetReportData()[RcByte] = Rc;
}

void CAppReplyReport::SetCnt(uint8_t Cnt)
{
    if (HasHeader())
        GetReportData()[CntByte] = Cnt;
}

int CAppReplyReport::GetDataSize() const
{
    // There is no HasHeader test here: a 2-byte report gives -1, and that makes every Fits test
    // fail.
    return GetReportDataSize() - HeaderSize;
}

uint8_t* CAppReplyReport::GetData()
{
    return HasHeader() ? GetReportData() + HeaderSize : nullptr;
}

uint8_t* CAppReplyReport::GetDataAt(uint8_t pos)
{
    return Fits(pos, 1) ? GetReportData() + HeaderSize + pos : nullptr;
}

bool CAppReplyReport::Fits(uint8_t pos, int len) const
{
    // pos + len is computed in int, so it cannot wrap at 255. With 10 data bytes the capacity is
    // 7: pos 5 with len 2 fits, pos 6 with len 2 does not.
    return HasHeader() && pos + len <= GetDataSize();
}

uint32_t CAppReplyReport::GetLe(uint8_t pos, int len) const
{
    if (!Fits(pos, len))
        return 0;
    const uint8_t* p = GetReportData() + HeaderSize + pos;
    uint32_t Value = 0;
    // The value is built from the last byte down, so payload bytes 34 12 at pos give 0x1234.
    for (int i = len - 1; i >= 0; --i)
        Value = (Value << 8) | p[i];
    return Value;
}

uint8_t CAppReplyReport::SetLe(uint8_t pos, uint32_t Value, int len)
{
    if (Fits(pos, len))
    {
        uint8_t* p = GetReportData() + HeaderSize + pos;
        for (int i = 0; i < len; ++i, Value >>= 8)
            p[i] = static_cast<uint8_t>(Value & 0xFF);
    }
    return static_cast<uint8_t>(pos + len);
}

uint8_t CAppReplyReport::GetU8(uint8_t pos) const
{
    return static_cast<uint8_t>(GetLe(pos, 1));
}

uint16_t CAppReplyReport::GetU16(uint8_t pos) const
{
    return static_cast<uint16_t>(GetLe(pos, 2));
}

uint32_t CAppReplyReport::GetU32(uint8_t pos) const
{
    return GetLe(pos, 4);
}

void CAppReplyReport::GetBytes(uint8_t pos, void* pDest, uint8_t len) const
{
    // This returns before Fits, so a zero length never touches pDest.
    if (len == 0)
        return;
    if (Fits(pos, len))
        std::memcpy(pDest, GetReportData() + HeaderSize + pos, len);
    else
        std::memset(pDest, 0, len);
}

uint8_t CAppReplyReport::SetU8(uint8_t pos, uint8_t Value)
{
    return SetLe(pos, Value, 1);
}

uint8_t CAppReplyReport::SetU16(uint8_t pos, uint16_t Value)
{
    return SetLe(pos, Value, 2);
}

uint8_t CAppReplyReport::SetU32(uint8_t pos, uint32_t Value)
{
    return SetLe(pos, Value, 4);
}

uint8_t CAppReplyReport::SetBytes(uint8_t pos, const void* pSource, uint8_t len)
{
    if (Fits(pos, len) && len > 0)
        std::memcpy(GetReportData() + HeaderSize + pos, pSource, len);
    return static_cast<uint8_t>(pos + len);
}
