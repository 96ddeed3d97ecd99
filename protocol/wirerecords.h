#pragma once

// The fixed-layout records the limiter's commands carry inside the frame payload, packed, in
// wire order. All fields but ev_event_t::data are single bytes, so the records copy byte for
// byte to and from the payload; the event's little-endian data word is decoded explicitly.

#include <cstdint>

#pragma pack(push, 1)

// One asynchronous limiter event: an event code and a signed 16-bit value.
struct ev_event_t
{
    uint8_t id = 0;
    int16_t data = 0;
};

// A limiter time stamp. weekday: 0 = Monday .. 6 = Sunday; sent with the clock, ignored when
// a time stamp is read. year: year minus 2000, 0 for a year before 2000.
struct clock_time_t
{
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    uint8_t year = 0;
    uint8_t weekday = 0;
};

// The calendar layout the limiter reports (command 0x40).
struct calendar_info_t
{
    uint8_t timeslotDays = 0; // the window works with 7
    uint8_t slotsPerDay = 0; // the window works with 3
    uint8_t bypassHasTime = 0; // 0: bypasses are bypass_date_t, else bypass_point_t
    uint8_t bypassCount = 0; // the window works with 10
    uint8_t activeSlot = 0; // 0-based
    uint8_t activeDay = 0; // 0 = Monday; 7 or more: none
    uint8_t activeBypass = 0; // 0-based; 10 or more: none
};

// One timeslot of a day; a day on the wire is three of them, slot 0 first.
struct timeslot_entry_t
{
    uint8_t minute = 0;
    uint8_t hour = 0; // 0-24; 24:00 is the end of the day
    uint8_t level = 0; // reduction in dB, 0-31; 31 means mute
};

// Start or end of a bypass; an entry is its start point followed by its end point.
struct bypass_point_t
{
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t day = 0; // 0 in the start point: entry disabled
    uint8_t month = 0;
    uint8_t year = 0; // 0-99 for 2000-2099; 100: every year
};

// The date-only bypass point, used when the calendar says bypasses carry no times.
struct bypass_date_t
{
    uint8_t day = 0; // 0 in the start point: entry disabled
    uint8_t month = 0;
    uint8_t year = 0;
};

// What the limiter keeps about its last configuration (reply of command 0x20): a time stamp,
// then the installer's name in UTF-8, ended by a NUL or the end of the payload.
struct user_data_t
{
    static constexpr int MaxInstallerBytes = 50;

    clock_time_t timestamp;
    char installer[MaxInstallerBytes] = {};
};

#pragma pack(pop)

// Wire sizes the limiter's firmware expects, byte for byte.
static_assert(sizeof(ev_event_t) == 3, "ev_event_t is 3 bytes on the wire");
static_assert(sizeof(clock_time_t) == 6, "clock_time_t is 6 bytes on the wire");
static_assert(sizeof(calendar_info_t) == 7, "calendar_info_t is 7 bytes on the wire");
static_assert(sizeof(timeslot_entry_t) == 3, "timeslot_entry_t is 3 bytes on the wire");
static_assert(sizeof(bypass_point_t) == 5, "bypass_point_t is 5 bytes on the wire");
static_assert(sizeof(bypass_date_t) == 3, "bypass_date_t is 3 bytes on the wire");
static_assert(sizeof(user_data_t) == 56, "user_data_t is at most 56 bytes on the wire");
