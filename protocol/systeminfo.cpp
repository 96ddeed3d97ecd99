/*
 * Unpacks the 16-byte system record field by field, packs it back in the same order, and formats
 * the versions and the serial number from it.
 */
#include "protocol/systeminfo.h"

#include <cstring>

namespace
{
constexpr int SerialYearBase = 2004;
}

CSystemInfo::~CSystemInfo() = default;

void CSystemInfo::SetBytes(const uint8_t* pBytes)
{
    siv = pBytes[0];
    sw = pBytes[1];
    hw = pBytes[2];
    features = pBytes[3];
    // The serial number is little-endian: bytes E9 03 give 1001.
    serialNumber = static_cast<uint16_t>(pBytes[4] | (pBytes[5] << 8));
    serialPeriod = pBytes[6];
    serialYear = pBytes[7];
    modelCode = pBytes[8];
    std::memcpy(reserved, pBytes + 9, sizeof(reserved));
}

void CSystemInfo::GetBytes(uint8_t* pBytes) const
{
    pBytes[0] = siv;
    pBytes[1] = sw;
    pBytes[2] = hw;
    pBytes[3] = features;
    pBytes[4] = static_cast<uint8_t>(serialNumber & 0xFF);
    pBytes[5] = static_cast<uint8_t>(serialNumber >> 8);
    pBytes[6] = serialPeriod;
    pBytes[7] = serialYear;
    pBytes[8] = modelCode;
    std::memcpy(pBytes + 9, reserved, sizeof(reserved));
}

bool CSystemInfo::IsValid() const
{
    return siv == 0;
}

uint8_t CSystemInfo::GetFirmwareVersion() const
{
    return IsValid() ? sw : 0;
}

uint8_t CSystemInfo::GetHardwareVersion() const
{
    return IsValid() ? hw : 0;
}

QString CSystemInfo::GetSerialNumberString() const
{
    if (!IsValid())
        return QStringLiteral("0000-00-00000");
    // Year byte 20, period 5 and number 1001 give "2024-05-01001".
    return QString::asprintf("%04d-%02d-%05d", serialYear + SerialYearBase, serialPeriod,
                             serialNumber);
}

QString CSystemInfo::ToString() const
{
    // Unlike the getters, this prints without testing siv. sw 44 prints as 4.4, and the feature
    // field always reads "standard".
    return QString::asprintf(
        "siv:\t%d\t\tsw:\t%d.%d\nhw:\t%d.%d\t\tfeat.:\t%s\nserial:\t%04d%02d%05d", siv, sw / 10,
        sw % 10, hw / 10, hw % 10, "standard", serialYear + SerialYearBase, serialPeriod,
        serialNumber);
}
