// libFuzzer target: setting descriptors and setting values come from the limiter, so their
// decoders must take any reply. Input: a count byte, then that many descriptor replies and one
// value reply, each a 16-bit buffer size and its bytes, and last an index byte.
#include "protocol/appreplyreport.h"
#include "protocol/limitersetting.h"
#include "protocol/limitersettinglist.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

void Check(bool Condition)
{
    if (!Condition)
        __builtin_trap();
}

struct reader_t
{
    const uint8_t* pData;
    std::size_t Size;
    std::size_t Pos = 0;

    uint8_t Byte() { return Pos < Size ? pData[Pos++] : 0; }

    CAppReplyReport Report()
    {
        // Two input bytes give the buffer size, taken mod 300, so it lies in 0..299 whatever the
        // bytes are.
        const std::size_t Want = (Byte() | (Byte() << 8)) % 300;
        // The size is cut to the bytes still left: a wanted 200 with 50 left gives a 50-byte
        // report, and past the end of the input it gives 0.
        const std::size_t Len = std::min(Want, Size - std::min(Pos, Size));
        CAppReplyReport Reply;
        Reply.Resize(static_cast<uint16_t>(Len));
        if (Len > 0)
            std::memcpy(Reply.GetBuffer(), pData + Pos, Len);
        Pos += Len;
        return Reply;
    }
};

// A setting may count as valid only when its cnt covers the header and fits the buffer. Otherwise
// it must hold the invalid value and type, zero limits and no name.
void CheckSetting(const CLimiterSetting& S, const CAppReplyReport& Reply)
{
    const int Cnt = Reply.GetCnt();
    const bool Whole = Cnt >= CLimiterSetting::HeaderSize && Cnt <= Reply.GetDataSize();
    Check(S.valid == Whole);
    if (!S.valid)
    {
        Check(S.value == CLimiterSetting::InvalidValue && S.type == CLimiterSetting::InvalidType);
        Check(S.minimum == 0 && S.maximum == 0 && S.name.isEmpty());
        return;
    }
    // The fields start after the reply's 4 leading bytes. Each 16-bit field is compared as
    // unsigned, so a signed member matches its raw bytes.
    const uint8_t* p = Reply.GetBuffer() + 4;
    Check(static_cast<uint16_t>(S.value) == (p[0] | (p[1] << 8)));
    Check(S.type == p[2] && S.reserved3 == p[3] && S.reserved4 == p[4] && S.reserved9 == p[9]);
    Check(static_cast<uint16_t>(S.minimum) == (p[5] | (p[6] << 8)));
    Check(static_cast<uint16_t>(S.maximum) == (p[7] | (p[8] << 8)));
    Check(S.name.size() <= Cnt - CLimiterSetting::HeaderSize);
    Check(S.IsWord() == (S.type >= 3 && S.type <= 6));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    static QCoreApplication App(*pArgc, *pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t Size)
{
    reader_t In{pData, Size};
    CLimiterSettingList List;
    // The count byte selects 0 to 7 descriptors.
    const int Count = In.Byte() % 8;
    for (int i = 0; i < Count; ++i)
    {
        const CAppReplyReport Reply = In.Report();
        const CLimiterSetting Setting(Reply);
        CheckSetting(Setting, Reply);
        List.Append(Setting);
    }

    const CAppReplyReport Reply = In.Report();
    const uint8_t Index = In.Byte();
    // The copy taken before decoding shows which entries the decode changed.
    const CLimiterSettingList Before = List;
    int16_t Value = 0;
    const bool Decoded = List.DecodeSettingValue(Reply, Index, &Value);
    const int Cnt = Reply.GetCnt();
    // A value decodes only for an index inside the list and a cnt of at least 2 within the buffer.
    // With 3 descriptors, index 5 always fails.
    Check(Decoded == (Index < Count && Cnt >= 2 && Cnt <= Reply.GetDataSize()));
    if (Decoded)
    {
        Check(static_cast<uint16_t>(Value) == Reply.GetU16(0));
        Check(List.At(Index).value == Value);
    }
    else
    {
        Check(Value == CLimiterSetting::InvalidValue);
    }
    for (int i = 0; i < Count; ++i)
    {
        // A decode may change only the indexed entry's value. It never changes any entry's
        // validity or name.
        if (!Decoded || i != Index)
            Check(List.At(i).value == Before.At(i).value);
        Check(List.At(i).valid == Before.At(i).valid && List.At(i).name == Before.At(i).name);
    }
    return 0;
}
