/*
 * Keeps the descriptors read from the limiter and encodes or decodes their values for 0x06
 * requests and 0x05 replies, updating the stored entry each time.
 */
#include "protocol/limitersettinglist.h"

#include <algorithm>

namespace
{
// Both bytes of the value are written whatever the entry's width.
constexpr int ValueBytes = 2;
}

bool CLimiterSettingList::AllValid() const
{
    return std::all_of(m_Settings.cbegin(), m_Settings.cend(),
                       [](const CLimiterSetting& Setting) { return Setting.valid; });
}

bool CLimiterSettingList::EncodeSettingValue(CAppSendReport& Request, uint8_t Index, int16_t Value)
{
    if (Index >= m_Settings.count() || Request.GetDataSize() < ValueBytes)
        return false;
    CLimiterSetting& Setting = m_Settings[Index];
    Request.SetU16(0, static_cast<uint16_t>(Value));
    // The value's width goes only into cnt; rc carries the setting index.
    Request.SetCnt(Setting.IsWord() ? 2 : 1);
    Request.SetRc(Index);
    Setting.value = Value;
    return true;
}

bool CLimiterSettingList::EncodeSettingValueMasked(CAppSendReport& Request, uint8_t Index,
                                                   int16_t Value)
{
    if (Index >= m_Settings.count())
        return false;
    // An 8-bit entry keeps only the low byte, so -1 becomes 255.
    if (!m_Settings.at(Index).IsWord())
        Value = static_cast<int16_t>(Value & 0xFF);
    return EncodeSettingValue(Request, Index, Value);
}

bool CLimiterSettingList::DecodeSettingValue(CAppReplyReport Reply, uint8_t Index, int16_t* pOut)
{
    *pOut = CLimiterSetting::InvalidValue;
    if (Index >= m_Settings.count())
        return false;
    const int Cnt = Reply.GetCnt();
    // Both value bytes must have arrived, within the report's capacity.
    if (Cnt < 2 || Cnt > Reply.GetDataSize())
        return false;
    *pOut = static_cast<int16_t>(Reply.GetU16(0));
    m_Settings[Index].value = *pOut;
    return true;
}
