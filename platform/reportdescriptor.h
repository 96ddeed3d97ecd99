#pragma once

// What the layer needs of a HID report descriptor: the report lengths as Windows reports them
// in HIDP_CAPS and whether report IDs are used. Input comes from devices: never trusted.

#include "platform/win32.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace platform
{

struct CReportDescriptorInfo
{
    USAGE UsagePage = 0;
    USAGE Usage = 0;
    // Largest report of each kind in bytes plus the report ID byte (also without report IDs);
    // 0 when the descriptor has no report of that kind.
    USHORT InputReportByteLength = 0;
    USHORT OutputReportByteLength = 0;
    USHORT FeatureReportByteLength = 0;
    USHORT NumberLinkCollectionNodes = 0;
    bool UsesReportIds = false;
    // Data bits per report ID (ID 0 when the descriptor uses no IDs), for each kind.
    std::map<BYTE, std::uint32_t> InputBits;
    std::map<BYTE, std::uint32_t> OutputBits;
    std::map<BYTE, std::uint32_t> FeatureBits;
};

// False for a malformed descriptor (cut item, bad report ID, unbalanced push/pop or collections,
// reports longer than 65534 bytes); Info then holds nothing useful.
bool ParseReportDescriptor(const BYTE* pData, std::size_t Size, CReportDescriptorInfo& Info);

} // namespace platform
