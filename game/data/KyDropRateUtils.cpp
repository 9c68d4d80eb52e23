/*
 * Maps drop event names to numbers and back through one table, and makes two kinds of random pick.
 * A reward kind comes from a generator the caller passes in, a power-up from the shared
 * random-number manager and the weights held in KyDropRateDataManager.
 */
#include "game/data/KyDropRateUtils.h"

#include <cstring>

#include "engine/core/KyRandNumManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyDropRateDataManager.h"

namespace
{
// Each word and each value occurs once in the table, so the name and number lookups undo each
// other and the order does not change a result.
struct EventWord
{
    const char* word;
    int32_t value;
};

// In the order the words are tried.
constexpr EventWord kEvents[] = {
    {"playerkillsenemy", 0},
    {"objectivecomplete", 1},
    {"finalobjectivecomplete", 2},
    {"finalobjectivebosscomplete", 3},
    {"playerkillsboss", 4},
    {"playerkillsminiboss", 5},
    {"playerdefeatspreviewboss", 6},
    {"playerkillsfinalboss", 7},
    {"playerdamageboss", 8},
    {"playerdamagevan", 9},
    {"missionobjectivecomplete", 10},
    {"playerkillsenemy_coin", 11},
    {"introhazardmodifier", 13},
    {"killdestructible", 12},
    {"kidwhispersmc", 14},
    {"levelstartloot", 15},
    {"tuttask_juice", 16},
    {"finalbonusobjectivecomplete", 17},
};
}  // namespace

namespace KyDropRateUtils
{
int32_t ParseDropEvent(const char* text)
{
    if (text == nullptr)
        return -1;
    for (const EventWord& entry : kEvents)
        if (std::strcmp(text, entry.word) == 0)
            return entry.value;
    return -1;
}

const char* GetDropEventName(int32_t event)
{
    for (const EventWord& entry : kEvents)
        if (entry.value == event)
            return entry.word;
    return "";
}

int32_t ChooseRandomRewardKind(KyRandNumGenerator<KyRandomSeed>& generator)
{
    // Dividing by the mask scales the draw to a fraction: 0.2 gives 3, 0.5 gives 0 and 0.9 gives
    // 1.
    const float x = float(generator.Draw()) / float(generator.GetMask());
    if (x < 0.33333334f)
        return 3;
    if (x < 0.6666667f)
        return 0;
    return 1;
}

KyStringFixed<64> ChoosePowerup(int32_t tableId)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return ChoosePowerup(tableId, design != nullptr ? design->GetDropRateDataManager() : nullptr);
}

KyStringFixed<64> ChoosePowerup(int32_t tableId, const KyDropRateDataManager* data)
{
    // The table id is compared with the event number of the drop rates, not with their hashed
    // eventId.
    const KyDropRateData* table = data != nullptr ? data->FindDropRateData(tableId) : nullptr;
    if (table == nullptr || table->powerupWeights.empty())
        return KyStringFixed<64>();
    float sum = 0.0f;
    for (const KyDropPowerupWeight& entry : table->powerupWeights)
        sum += entry.weight;
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const float x = float(random->Draw()) / float(random->GetMask()) * 100.0f;
    float total = 0.0f;
    for (const KyDropPowerupWeight& entry : table->powerupWeights)
    {
        // Weights need not add up to 100, as each is turned into its percentage of the sum.
        // Weights 1 and 3 give running totals of 25 and 100, so a draw of 30 passes over the first
        // entry and picks the second.
        total += entry.weight / sum * 100.0f;
        if (x <= total)
            return entry.id;
    }
    return KyStringFixed<64>();
}
}
