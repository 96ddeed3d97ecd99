/*
 * Owns one heap buffer of at least one byte, byte 0 the report ID and the rest the report data;
 * every constructor leaves a buffer in place, so the accessors never meet null. Copies go through
 * Assign, which grows the buffer but never shrinks it.
 */
#include "usbhid/usbhidreport.h"

#include <algorithm>
#include <cstring>

CUsbHidReport::CUsbHidReport()
{
    Resize(1);
}

CUsbHidReport::CUsbHidReport(uint8_t DataSize)
{
    SetReportDataSize(DataSize);
}

CUsbHidReport::CUsbHidReport(const CUsbHidReport& Other)
{
    // A 1-byte buffer first, which Assign then grows to the other report's size.
    Resize(1);
    Assign(Other);
}

CUsbHidReport::~CUsbHidReport()
{
    delete[] m_pBuffer;
}

CUsbHidReport& CUsbHidReport::operator=(const CUsbHidReport& Other)
{
    Assign(Other);
    return *this;
}

void CUsbHidReport::Assign(const CUsbHidReport& Other)
{
    if (&Other == this)
        return;
    // Compared on whole buffer sizes, so buffers above 256 bytes never overflow the copy.
    if (m_pBuffer == nullptr || m_BufferSize < Other.m_BufferSize)
        Resize(Other.m_BufferSize);
    std::memcpy(m_pBuffer, Other.m_pBuffer, Other.m_BufferSize);
}

void CUsbHidReport::Resize(uint16_t BufferSize)
{
    BufferSize = std::max<uint16_t>(BufferSize, 1);
    if (m_pBuffer != nullptr && m_BufferSize == BufferSize)
        return;
    delete[] m_pBuffer;
    m_BufferSize = BufferSize;
    // The () zeroes the new buffer.
    m_pBuffer = new uint8_t[BufferSize]();
}

void CUsbHidReport::SetReportDataSize(uint8_t DataSize)
{
    // One byte is added for the ID: DataSize 8 gives a 9-byte buffer, and DataSize 255 gives 256.
    Resize(static_cast<uint16_t>(DataSize + 1));
}

void CUsbHidReport::SetReportId(uint8_t Id)
{
    m_pBuffer[0] = Id;
}

uint8_t CUsbHidReport::GetReportId() const
{
    return m_pBuffer[0];
}

uint8_t* CUsbHidReport::GetReportData()
{
    return m_pBuffer + 1;
}

const uint8_t* CUsbHidReport::GetReportData() const
{
    return m_pBuffer + 1;
}

uint8_t* CUsbHidReport::GetReportDataAt(uint8_t Offset)
{
    // Offset 0 is the first data byte, buffer byte 1.
    return Offset < GetReportDataSize() ? m_pBuffer + 1 + Offset : nullptr;
}

uint8_t CUsbHidReport::GetReportDataSize() const
{
    // Example: a 300-byte buffer gives 255; a 1-byte buffer gives 0.
    return static_cast<uint8_t>(std::min<int>(m_BufferSize - 1, 255));
}

uint8_t* CUsbHidReport::GetBuffer()
{
    return m_pBuffer;
}

const uint8_t* CUsbHidReport::GetBuffer() const
{
    return m_pBuffer;
}

uint16_t CUsbHidReport::GetBufferSize() const
{
    return m_BufferSize;
}
