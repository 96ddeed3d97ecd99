/*
 * Walks a HID report descriptor item by item, keeping the global state (usage page, report size,
 * count and ID) with its push and pop stack, and adds size times count bits to the current report
 * ID's total for each Input, Output or Feature item. The first usage seen before the first
 * top-level collection becomes the descriptor's usage and page. Long items are skipped whole. A
 * cut item, a reserved item type, a bad report ID, too deep a push, a pop with nothing pushed or
 * unbalanced collections all fail. Finish then turns each kind's largest per-ID total into the
 * byte length that HIDP_CAPS reports.
 */
#include "platform/reportdescriptor.h"

#include <vector>

namespace platform
{

namespace
{

// The global items the walk uses; Push saves a whole copy and Pop restores it, report ID included.
struct CGlobals
{
    std::uint32_t UsagePage = 0;
    std::uint32_t ReportSize = 0;
    std::uint32_t ReportCount = 0;
    std::uint32_t ReportId = 0;
};

// A deeper push fails the parse, so a descriptor made of pushes cannot grow Stack without bound.
constexpr std::size_t MaxPushDepth = 32;
constexpr std::uint64_t MaxReportBits = 65534ull * 8; // keeps length + ID byte within USHORT

// The largest ID's bits rounded up to bytes, plus one byte for the report ID even when IDs are
// unused: 20 bits give 3 + 1 = 4. With no report of this kind, Length is 0.
bool Finish(const std::map<BYTE, std::uint32_t>& Bits, USHORT& Length)
{
    std::uint64_t Largest = 0;
    for (const auto& Entry : Bits)
        if (Entry.second > Largest)
            Largest = Entry.second;
    if (Bits.empty())
    {
        Length = 0;
        return true;
    }
    const std::uint64_t Bytes = (Largest + 7) / 8 + 1;
    if (Bytes > 0xFFFF)
        return false;
    Length = static_cast<USHORT>(Bytes);
    return true;
}

} // namespace

bool ParseReportDescriptor(const BYTE* pData, std::size_t Size, CReportDescriptorInfo& Info)
{
    Info = CReportDescriptorInfo();
    // A null pointer is accepted only with Size 0, which parses as an empty descriptor.
    if (!pData && Size)
        return false;
    CGlobals Globals;
    std::vector<CGlobals> Stack;
    std::uint32_t LastUsage = 0;
    unsigned LastUsageSize = 0;
    bool HaveUsage = false;
    bool TopUsageTaken = false;
    int Depth = 0;
    unsigned Collections = 0;

    std::size_t Pos = 0;
    while (Pos < Size)
    {
        const BYTE Prefix = pData[Pos];
        if (Prefix == 0xFE)
        { // long item: size byte, tag byte, data
            // The prefix, size and tag bytes must all be there before the size byte is read; the
            // long item's data is skipped unparsed.
            if (Size - Pos < 3)
                return false;
            const std::size_t DataSize = pData[Pos + 1];
            if (Size - Pos - 3 < DataSize)
                return false;
            Pos += 3 + DataSize;
            continue;
        }
        static const unsigned Sizes[4] = {0, 1, 2, 4};
        // The low two bits give the data size, with 3 meaning four bytes; data is little-endian,
        // so the bytes 34 12 give 0x1234.
        const unsigned DataSize = Sizes[Prefix & 3];
        // Pos < Size here, so the subtraction cannot wrap.
        if (Size - Pos - 1 < DataSize)
            return false;
        std::uint32_t Value = 0;
        for (unsigned i = 0; i < DataSize; ++i)
            Value |= static_cast<std::uint32_t>(pData[Pos + 1 + i]) << (8 * i);
        const unsigned Type = (Prefix >> 2) & 3;
        const unsigned Tag = Prefix >> 4;
        Pos += 1 + DataSize;

        if (Type == 0)
        { // main
            std::map<BYTE, std::uint32_t>* pBits = nullptr;
            switch (Tag)
            {
                case 0x8: pBits = &Info.InputBits; break;
                case 0x9: pBits = &Info.OutputBits; break;
                case 0xB: pBits = &Info.FeatureBits; break;
                case 0xA: // collection
                    // Only the first top-level collection sets the usage. A four-byte usage
                    // carries its page in the high half: 0x000C0001 gives page 0x000C and usage
                    // 0x0001.
                    if (Depth == 0 && !TopUsageTaken)
                    {
                        TopUsageTaken = true;
                        if (HaveUsage)
                        {
                            Info.Usage = static_cast<USAGE>(LastUsage & 0xFFFF);
                            Info.UsagePage = static_cast<USAGE>(
                                LastUsageSize == 4 ? LastUsage >> 16 : Globals.UsagePage);
                        }
                    }
                    ++Depth;
                    // Capped so that the USHORT cast after the loop keeps the count.
                    if (Collections < 0xFFFF)
                        ++Collections;
                    break;
                case 0xC: // end collection
                    if (Depth == 0)
                        return false;
                    --Depth;
                    break;
                default: break;
            }
            if (pBits)
            {
                const std::uint64_t Add =
                    static_cast<std::uint64_t>(Globals.ReportSize) * Globals.ReportCount;
                // Bits add up per report ID across items: size 8 with count 3, then size 1 with
                // count 8, gives 32 bits for that ID.
                std::uint64_t Total = (*pBits)[static_cast<BYTE>(Globals.ReportId)];
                Total += Add;
                if (Total > MaxReportBits)
                    return false;
                (*pBits)[static_cast<BYTE>(Globals.ReportId)] = static_cast<std::uint32_t>(Total);
            }
            HaveUsage = false; // locals end with every main item
        }
        else if (Type == 1)
        { // global
            switch (Tag)
            {
                case 0x0: Globals.UsagePage = Value; break;
                case 0x7: Globals.ReportSize = Value; break;
                case 0x8:
                    // An ID must fit the single ID byte, and 0 is not a valid ID.
                    if (Value == 0 || Value > 0xFF)
                        return false;
                    Globals.ReportId = Value;
                    Info.UsesReportIds = true;
                    break;
                case 0x9: Globals.ReportCount = Value; break;
                case 0xA:
                    if (Stack.size() >= MaxPushDepth)
                        return false;
                    Stack.push_back(Globals);
                    break;
                case 0xB:
                    if (Stack.empty())
                        return false;
                    Globals = Stack.back();
                    Stack.pop_back();
                    break;
                default: break;
            }
        }
        else if (Type == 2)
        { // local
            // Only the first usage since the last main item is kept.
            if (Tag == 0x0 && !HaveUsage)
            {
                HaveUsage = true;
                LastUsage = Value;
                LastUsageSize = DataSize;
            }
        }
        else
        {
            return false; // reserved item type
        }
    }
    // A collection left open at the end fails just as an extra end does.
    if (Depth != 0)
        return false;
    Info.NumberLinkCollectionNodes = static_cast<USHORT>(Collections);
    return Finish(Info.InputBits, Info.InputReportByteLength)
           && Finish(Info.OutputBits, Info.OutputReportByteLength)
           && Finish(Info.FeatureBits, Info.FeatureReportByteLength);
}

} // namespace platform
