#pragma once

#include "protocol/appreplyreport.h"
#include "protocol/appsendreport.h"
#include "protocol/limitersettinglist.h"
#include "protocol/resyncrule.h"
#include "protocol/saferingbuffer.h"
#include "protocol/systeminfo.h"
#include "protocol/wirerecords.h"
#include "usbhid/usbhidpipedatahandler.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>

Q_DECLARE_METATYPE(ev_event_t)

class CUsbHidReport;

// The tool's one endpoint of the limiter protocol. On the read thread it sorts incoming
// reports into events, debug reports and replies; on the GUI thread it runs one request/reply
// transaction at a time. Every command function returns true only when the reply echoed the
// command with rc 1 and passed the command's own length test; outputs are written only then.
class CAppDataHandler : public QObject, public CUsbHidPipeDataHandler
{
    Q_OBJECT

public:
    static constexpr int ReplyRingSize = 100;
    static constexpr int WriteTimeoutMs = 200;
    static constexpr int ReplyTimeoutMs = 1000;
    // The limits the transactions wait with: the two above, unless tests set longer ones so
    // that a busy machine meets none. The program never sets them.
    static int WriteLimitMs();
    static int ReplyLimitMs();
    static void SetLimitsMs(int WriteMs, int ReplyMs);
    // Guards command 0xB6 against a stray write.
    static constexpr uint32_t GuardWordB6 = 0x36424D5AU;
    // Frame command codes the limiter sends on its own.
    static constexpr uint8_t CmdEventReport = 0xE0;
    static constexpr uint8_t CmdDebugReport = 0xEF;

    CAppDataHandler();
    ~CAppDataHandler() override;

    // Fresh connections of the three signals to the receiver's slots (SLOT() notation).
    void Init(QObject* pReceiver, const char* DataSlot, const char* EventSlot,
              const char* DebugSlot, bool DropNewWhenFull);

    // In step: clears the ring, writes the request and takes the oldest reply. After a time-out
    // or a reply to another command, an echo goes first, and replies are taken or dropped as
    // CResyncRule says, so that a late reply never passes for a later request's.
    bool Transact(const CAppSendReport& Request, CAppReplyReport& Reply, int TimeoutMs);
    bool WriteRequest(const CAppSendReport& Request, int TimeoutMs);
    bool ReadReply(CAppReplyReport& Reply, int TimeoutMs);

    // Read thread: true unless a reply met a full ring.
    bool OnData(CUsbHidReport& Report) override;

    // Replies in the ring that no transaction took; for diagnostics and tests.
    int GetQueuedReplyCount() const { return m_ReplyRing.GetCount(); }

    void SetAbortFlag();

    const CSystemInfo& GetSystemInfo() const { return m_SystemInfo; }

    // System information (0x00).
    bool ReadSystemInfo();

    // Clock and user data.
    bool GetClock(QDateTime& DateTime);
    bool SetClock(const QDateTime& DateTime);
    bool SendEchoCommand(const void* pData, uint8_t len, CAppReplyReport& Reply);
    bool GetUserData(QDateTime& Timestamp, QString& Installer);
    bool SetUserData(const QString& Installer);
    bool SetByte30(uint8_t Value);

    // Calendar: days 0 = Monday .. 6, bypass entries by index.
    bool GetCalendarInfo(calendar_info_t* pInfo);
    bool GetTimeslots(uint8_t Day, void* pBuffer9);
    bool SetTimeslots(uint8_t Day, timeslot_entry_t Slot0, timeslot_entry_t Slot1,
                      timeslot_entry_t Slot2);
    bool CommitTimeslots();
    bool GetBypass(uint8_t Index, void* pBuffer10);
    bool GetBypassDateOnly(uint8_t Index, void* pBuffer6);
    bool SetBypass(uint8_t Index, bypass_point_t Start, bypass_point_t End);
    bool SetBypassDateOnly(uint8_t Index, bypass_date_t Start, bypass_date_t End);
    bool CommitBypasses();

    // Live limiter and peak-limiter values.
    bool SetLimiterThreshold(int16_t Value);
    bool SetLimiterOutput(int16_t Value);
    bool SetLimiterControlFlags(uint16_t Flags);
    bool SetPeakLimiterThresholdOffset(uint8_t Value);
    bool SetPeakLimiterTriggerLevel(uint8_t Value);
    bool SetPeakLimiterReductionLevel(uint8_t Value);
    bool SetPeakLimiterAttackTime(int16_t Value);
    bool SetPeakLimiterReleaseTime(uint16_t Value, bool Enabled);

    // Low-level commands, sent as given.
    bool SetByteB0(uint8_t Value);
    bool SetByteB1(uint8_t Value);
    bool SetByteB2(uint8_t Value);
    bool SetByteB3(uint8_t Value);
    bool SetWordByteB4(uint16_t Word, uint8_t Value);
    bool SetWordB5(int16_t Value);
    bool SendGuardedB6(uint8_t Value);
    bool SetWordB7(int16_t Value);
    bool SetByteB8(uint8_t Value);
    bool SetVolume(int16_t Value);

    bool SendByteCommand(uint8_t Cmd, uint8_t Value, uint8_t Rc);
    bool SendWordCommand(uint8_t Cmd, int16_t Value, uint8_t Rc);

    // One output report of raw payload bytes, no transaction.
    bool WriteRaw(const void* pData, int len, int TimeoutMs);

    // Setting descriptors (0x04 to 0x06).
    bool ReadSettings(CLimiterSettingList& List);
    bool GetSettingValue(CLimiterSettingList& List, uint8_t Index, int16_t* pOut);
    bool SetSetting(CLimiterSettingList& List, uint8_t Index, int16_t Value);
    bool SetSettingUnmasked(CLimiterSettingList& List, uint8_t Index, int16_t Value);

    // Written and read only by the window.
    bool connected = false;

signals:
    void sig_DataAvailable(CAppDataHandler* pAppDataHandler, bool Succes);
    void sig_AsyncEvent(CAppDataHandler* pAppDataHandler, ev_event_t Event);
    void sig_AsyncDebug(CAppDataHandler* pAppDataHandler, CAppReplyReport Report);

private:
    // Presence check and a zeroed request carrying Cmd and Rc; false when the interface is gone.
    bool PrepareRequest(CAppSendReport& Request, uint8_t Cmd, uint8_t Rc);
    // One transaction with the accept rule: the reply echoes the command with rc 1. A request
    // without room in its output report for the header or for cnt payload bytes is not sent.
    bool Exchange(const CAppSendReport& Request, CAppReplyReport& Reply);
    // A request without payload whose reply must carry exactly Expected payload bytes.
    bool Fetch(uint8_t Cmd, uint8_t Rc, int Expected, CAppReplyReport& Reply);
    // A request with the given payload whose reply carries nothing to test.
    bool SendPayload(uint8_t Cmd, uint8_t Rc, const void* pPayload, int len);
    bool SetSettingValue(CLimiterSettingList& List, uint8_t Index, int16_t Value, bool Masked);
    // Out of step: the echo with the rule's token, after what waited in the ring. True when the
    // rule lets the request go.
    bool Resync(int TimeoutMs);
    // Writes a report within the write limit and tells the rule.
    bool Send(const CAppSendReport& Report);
    // Replies as the rule sorts them, until it takes one (left in Reply), lets the request go
    // after the echo, or the wait ends. True unless the transaction fails.
    bool Await(int TimeoutMs, CAppReplyReport& Reply);

    CSystemInfo m_SystemInfo;
    CSafeRingbuffer<CAppReplyReport, ReplyRingSize> m_ReplyRing;
    bool m_AbortFlag = false;
    CResyncRule m_Resync;
};
