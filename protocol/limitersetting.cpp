/*
 * Decodes a 0x04 reply into one setting descriptor and marks it valid only when the whole fixed
 * part arrived.
 */
#include "protocol/limitersetting.h"

#include <QByteArray>

CLimiterSetting::CLimiterSetting(const CAppReplyReport& Reply)
{
    const int Cnt = Reply.GetCnt();
    // cnt must cover the 10 fixed bytes and stay within the report's capacity; otherwise the
    // defaults stay and valid stays false.
    if (Cnt < HeaderSize || Cnt > Reply.GetDataSize())
        return;

    value = static_cast<int16_t>(Reply.GetU16(0));
    type = Reply.GetU8(2);
    reserved3 = Reply.GetU8(3);
    reserved4 = Reply.GetU8(4);
    minimum = static_cast<int16_t>(Reply.GetU16(5));
    maximum = static_cast<int16_t>(Reply.GetU16(7));
    reserved9 = Reply.GetU8(9);

    // The name is everything past the fixed part: cnt 22 gives a 12-byte name read from payload
    // position 10.
    QByteArray Name(Cnt - HeaderSize, '\0');
    Reply.GetBytes(HeaderSize, Name.data(), static_cast<uint8_t>(Name.size()));
    // A name that fills the payload up to its last byte has no terminator.
    if (!Name.isEmpty() && Name.back() == '\0')
        Name.truncate(Name.indexOf('\0'));
    name = QString::fromLatin1(Name.constData(), Name.size());
    valid = true;
}

bool CLimiterSetting::IsWordType(uint8_t Type)
{
    return Type >= 3 && Type <= 6;
}
