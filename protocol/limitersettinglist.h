#pragma once

#include "protocol/appreplyreport.h"
#include "protocol/appsendreport.h"
#include "protocol/limitersetting.h"

#include <QList>
#include <cstdint>

// The limiter's setting descriptors in index order: an entry's position is its setting index.
class CLimiterSettingList
{
public:
    CLimiterSettingList() = default;

    int Count() const { return m_Settings.count(); }
    const CLimiterSetting& At(int Index) const { return m_Settings.at(Index); }
    CLimiterSetting& operator[](int Index) { return m_Settings[Index]; }
    const CLimiterSetting& operator[](int Index) const { return m_Settings.at(Index); }
    void Append(const CLimiterSetting& Setting) { m_Settings.append(Setting); }
    void Clear() { m_Settings.clear(); }

    // True when every entry was read whole; true for an empty list.
    bool AllValid() const;

    // Fill a 0x06 request's rc and payload for entry Index and keep Value in the entry. Both
    // payload bytes are written; cnt is 1 or 2 from the entry's type. False (request and entry
    // untouched) for an index beyond the list or a request without room for both bytes.
    bool EncodeSettingValue(CAppSendReport& Request, uint8_t Index, int16_t Value);
    // The same, with the value cut to its low byte first for an 8-bit entry.
    bool EncodeSettingValueMasked(CAppSendReport& Request, uint8_t Index, int16_t Value);
    // Takes the value of a 0x05 reply; *pOut is 2 unless it succeeds.
    bool DecodeSettingValue(CAppReplyReport Reply, uint8_t Index, int16_t* pOut);

private:
    QList<CLimiterSetting> m_Settings;
};
