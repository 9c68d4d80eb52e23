#include "game/profile/KyLootUtils.h"

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyLootDataManager.h"

namespace
{
const KyLootDataManager* LootUtilsLootData()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetLootDataManager() : nullptr;
}
}  // namespace

namespace KyLootUtils
{
uint32_t GetTierIdByName(const char* name)
{
    const KyLootDataManager* loot = LootUtilsLootData();
    if (loot == nullptr || loot->GetTiers().empty())
        return 0xFFFFFFFFu;
    const uint32_t hash = KyHash::Compute(name != nullptr ? name : "");
    for (const KyLootTier& tier : loot->GetTiers())
    {
        if (tier.idHash == hash)
            return hash;
    }
    return loot->GetTiers().front().idHash;
}

KyStringFixed<64> GetTierName(uint32_t tierId)
{
    if (const KyLootDataManager* loot = LootUtilsLootData())
    {
        for (const KyLootTier& tier : loot->GetTiers())
        {
            if (tier.idHash == tierId)
                return tier.id;
        }
    }
    return KyStringFixed<64>();
}

KyStringFixed<64> GetRelicName(uint32_t relicId)
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    const KyRelicLibrary* library = data != nullptr ? data->GetRelicLibrary() : nullptr;
    const KyRelicData* relic = library != nullptr ? library->FindRelic(relicId) : nullptr;
    return relic != nullptr ? relic->m_name : KyStringFixed<64>();
}
}  // namespace KyLootUtils
