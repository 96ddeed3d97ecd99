// libFuzzer target: report descriptors come from devices, so the parser must take any bytes.
#include "platform/reportdescriptor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t Size)
{
    platform::CReportDescriptorInfo Info;
    if (platform::ParseReportDescriptor(pData, Size, Info))
    {
        // What a valid result promises: lengths are 0 or the ID byte plus at least nothing.
        if ((Info.InputBits.empty() != (Info.InputReportByteLength == 0))
            || (Info.OutputBits.empty() != (Info.OutputReportByteLength == 0))
            || (Info.FeatureBits.empty() != (Info.FeatureReportByteLength == 0)))
            __builtin_trap();
    }
    return 0;
}
