/*
 * Looks up the model code a limiter reports in a fixed five-row table, and derives captions,
 * unlock availability and firmware checks from that row and the firmware byte. A code not in the
 * table gives no row, so callers must handle null.
 */
#include "app/modeltable.h"

#include "protocol/systeminfo.h"

namespace
{
// clang-format off
const model_facts_t Models[] = {
    // code name       caption     peak-limiter caption  timeslots zpr3   mic    lock
    {0,    "ZPR2",    "ZPR2",     nullptr,              false,    false, false, false},
    {1,    "ZPR2TS",  "ZPR2TS",   "ZPR2-SPORT",         true,     false, false, false},
    {2,    "ZPR3",    "ZPR3",     nullptr,              false,    true,  true,  false},
    {3,    "ZPR3TS",  "ZPR3TS",   nullptr,              true,     true,  true,  false},
    {4,    "ZPRLOCK", "ZPR LOCK", nullptr,              true,     true,  false, true},
};
// clang-format on

constexpr uint8_t FirmwareWithReduction = 45;
constexpr uint8_t FirmwareNeedingUpdate = 40;
} // namespace

const model_facts_t* FindModel(uint8_t Code)
{
    for (const model_facts_t& Model : Models)
        if (Model.code == Code)
            return &Model;
    return nullptr;
}

QString ModelCaption(const model_facts_t& Model, uint8_t Features)
{
    // The peak-limiter caption is used only when the row has one (only code 1 does) and the
    // feature bit is set.
    if (Model.pPeakLimiterCaption != nullptr && (Features & CSystemInfo::FeaturePeakLimiter) != 0)
        return QString::fromLatin1(Model.pPeakLimiterCaption);
    return QString::fromLatin1(Model.pCaption);
}

bool UnlockAvailable(uint8_t Code)
{
    const model_facts_t* pModel = FindModel(Code);
    // Unknown codes give false, and so do models without timeslots, such as codes 0 and 2.
    return pModel != nullptr && pModel->timeslots;
}

QString FirmwareText(uint8_t Sw)
{
    // Tens go before the dot and units after it, so 123 gives "v12.3".
    return QString("Firmware: v%1.%2").arg(Sw / 10).arg(Sw % 10);
}

bool ReductionVisible(uint8_t Sw)
{
    return Sw >= FirmwareWithReduction;
}

bool NeedsFirmwareWarning(uint8_t Sw)
{
    // Only the byte 40 matches: 39 or 41 show no warning page.
    return Sw == FirmwareNeedingUpdate;
}
