// libFuzzer target: every report the limiter sends passes through OnData on the read thread, so
// it must take any length and bytes, and its reply ring must keep exactly what a ring would.
// Input: a mode byte (bit 0: drop the new reply when full), then records of an op byte
// (bit 0: take one reply afterwards), a 16-bit buffer size and that many report bytes.
#include "protocol/appdatahandler.h"
#include "usbhid/usbhidreport.h"

#include <QCoreApplication>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace
{

using bytes_t = std::vector<uint8_t>;

void Check(bool Condition)
{
    if (!Condition)
        __builtin_trap();
}

class CProbe : public QObject
{
    Q_OBJECT

public:
    int dataCount = 0;
    bool lastStored = false;
    std::vector<ev_event_t> events;
    std::vector<bytes_t> debugs;

public slots:
    void OnDataAvailable(CAppDataHandler*, bool Stored)
    {
        ++dataCount;
        lastStored = Stored;
    }
    void OnEvent(CAppDataHandler*, ev_event_t Event) { events.push_back(Event); }
    void OnDebug(CAppDataHandler*, CAppReplyReport Report)
    {
        debugs.emplace_back(Report.GetBuffer(), Report.GetBuffer() + Report.GetBufferSize());
    }
};

struct fixture_t
{
    CAppDataHandler handler;
    CProbe probe;
    int mode = -1;
};

fixture_t* g_pFixture = nullptr;

// The ring hands back a slot that may be longer than the report it took: compare the prefix.
bool HoldsPrefix(const CAppReplyReport& Reply, const bytes_t& Bytes)
{
    return Reply.GetBufferSize() >= Bytes.size()
           && std::memcmp(Reply.GetBuffer(), Bytes.data(), Bytes.size()) == 0;
}

void PopOne(std::deque<bytes_t>& Model)
{
    CAppReplyReport Reply;
    const bool Got = g_pFixture->handler.ReadReply(Reply, 0);
    Check(Got == !Model.empty());
    if (Got)
    {
        Check(HoldsPrefix(Reply, Model.front()));
        Model.pop_front();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    static QCoreApplication App(*pArgc, *pArgv);
    g_pFixture = new fixture_t;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t Size)
{
    if (Size < 1)
        return 0;
    fixture_t& F = *g_pFixture;
    const bool DropNew = (pData[0] & 1) != 0;
    // The handler lives across inputs, as on a connection; only a mode change reconnects.
    if (F.mode != static_cast<int>(DropNew))
    {
        F.handler.Init(&F.probe, SLOT(OnDataAvailable(CAppDataHandler*, bool)),
                       SLOT(OnEvent(CAppDataHandler*, ev_event_t)),
                       SLOT(OnDebug(CAppDataHandler*, CAppReplyReport)), DropNew);
        F.mode = static_cast<int>(DropNew);
    }

    std::deque<bytes_t> Model;
    std::size_t Pos = 1;
    while (Pos + 3 <= Size)
    {
        const uint8_t Op = pData[Pos];
        const std::size_t Want = (pData[Pos + 1] | (pData[Pos + 2] << 8)) % 300;
        Pos += 3;
        const std::size_t Len = std::min(Want, Size - Pos);
        bytes_t Bytes(pData + Pos, pData + Pos + Len);
        Pos += Len;

        CUsbHidReport Report;
        Report.Resize(static_cast<uint16_t>(Bytes.size()));
        if (!Bytes.empty())
            std::memcpy(Report.GetBuffer(), Bytes.data(), Bytes.size());
        if (Bytes.empty())
            Bytes.push_back(0);

        // The frame as the handler sees it: a header needs 3 report data bytes.
        const int DataSize = std::min<int>(static_cast<int>(Bytes.size()) - 1, 255);
        const bool HasHeader = DataSize >= 3;
        const uint8_t Cmd = HasHeader ? Bytes[1] : 0;

        F.probe.dataCount = 0;
        F.probe.events.clear();
        F.probe.debugs.clear();
        const bool Result = F.handler.OnData(Report);

        if (Cmd == CAppDataHandler::CmdEventReport)
        {
            const int Whole = std::min<int>(Bytes[3], DataSize - 3) / 3;
            Check(Result);
            Check(F.probe.dataCount == 0 && F.probe.debugs.empty());
            Check(static_cast<int>(F.probe.events.size()) == Whole);
            for (int i = 0; i < Whole; ++i)
            {
                const ev_event_t& E = F.probe.events[i];
                Check(E.id == Bytes[4 + 3 * i]);
                Check(static_cast<uint16_t>(E.data)
                      == (Bytes[5 + 3 * i] | (Bytes[6 + 3 * i] << 8)));
            }
        }
        else if (Cmd == CAppDataHandler::CmdDebugReport)
        {
            Check(Result);
            Check(F.probe.dataCount == 0 && F.probe.events.empty());
            Check(F.probe.debugs.size() == 1 && F.probe.debugs[0].size() >= Bytes.size()
                  && std::memcmp(F.probe.debugs[0].data(), Bytes.data(), Bytes.size()) == 0);
        }
        else
        {
            Check(F.probe.dataCount == 1 && F.probe.events.empty() && F.probe.debugs.empty());
            Check(F.probe.lastStored == Result);
            if (Model.size() < CAppDataHandler::ReplyRingSize)
            {
                Check(Result);
                Model.push_back(Bytes);
            }
            else
            {
                Check(!Result);
                if (!DropNew)
                {
                    Model.pop_front();
                    Model.push_back(Bytes);
                }
            }
        }
        if (Op & 1)
            PopOne(Model);
    }

    // Drain what this input queued, so the next one starts from an empty ring.
    while (!Model.empty())
        PopOne(Model);
    PopOne(Model);
    return 0;
}

#include "fuzz_appdatahandler.moc"
