/*
 * Chooses the generator behind loot draws, translates between tier ids and indices, and writes
 * rolled numbers into modifiers. RandomFloat and RandomPermutation draw from the top pushed
 * generator, or from the manager's own when none is pushed. Pushes and pops have to pair up, or
 * later draws come from the wrong generator. The tier lookups return a default value when there is
 * no loot data.
 */
#include "game/profile/KyLootManager.h"

#include <cstdint>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyLootDataManager.h"
#include "game/data/KyDesignLootManager.h"

KyLootManager::KyLootManager(const KyLootDataManager* lootData, KyArmoryLibrary* const* armorySlot,
                             const KyStatModifierDataManager* statModifiers, const KyDropRateDataManager* dropRates)
    : m_lootData(lootData), m_armorySlot(armorySlot), m_statModifiers(statModifiers), m_dropRates(dropRates)
{
    m_baseGenerator.Reseed(kDefaultSeed);
    for (Generator& slot : m_overrideGenerators)
        slot.Reseed(kDefaultSeed);
    // Differs from run to run unless game code has reseeded the global generator.
    m_baseGenerator.Reseed(KyRandNumManager::GetInstance()->Draw());
}

void KyLootManager::PushOverrideGenerator(const Generator& generator)
{
    // m_overrideTop is the index of the top entry and -1 when the stack is empty, so with four
    // slots a push is refused once it is 3. A pop made for a refused push would remove an earlier
    // generator.
    if (m_overrideTop >= kStackSize - 1)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootManager::PushOverrideGenerator", "stack overflow");
        return;
    }
    m_overrideGenerators[++m_overrideTop] = generator;
}

void KyLootManager::PopOverrideGenerator()
{
    if (m_overrideTop < 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootManager::PopOverrideGenerator", "stack underflow");
        return;
    }
    // Puts the slot back into the state the constructor gave it.
    m_overrideGenerators[m_overrideTop--].Reseed(kDefaultSeed);
}

KyLootManager::Generator& KyLootManager::GetCurrentGenerator()
{
    return m_overrideTop >= 0 ? m_overrideGenerators[m_overrideTop] : m_baseGenerator;
}

KyLootManager::Generator& KyLootManager::GetOverrideOrGlobalGenerator()
{
    if (m_overrideTop >= 0)
        return m_overrideGenerators[m_overrideTop];
    return *KyRandNumManager::GetInstance();
}

float KyLootManager::RandomFloat(const char* /*caller*/, float low, float high)
{
    return GetCurrentGenerator().RandRange(low, high);
}

void KyLootManager::RandomPermutation(uint32_t* out, int32_t count) { GetCurrentGenerator().Permutation(out, count); }

int32_t KyLootManager::GetTierCount() const
{
    return m_lootData != nullptr ? static_cast<int32_t>(m_lootData->GetTierCount()) : 0;
}

uint32_t KyLootManager::GetTierId(int32_t tier) const
{
    const KyLootTier* held = m_lootData != nullptr && tier >= 0 ? m_lootData->GetTier(static_cast<uint32_t>(tier)) : nullptr;
    return held != nullptr ? held->idHash : 0xFFFFFFFFu;
}

int32_t KyLootManager::GetTierIndex(uint32_t tierId) const
{
    // m_lootData needs no null test here: without it the count is 0 and the loop does not run.
    for (int32_t i = 0; i < GetTierCount(); ++i)
        if (m_lootData->GetTier(static_cast<uint32_t>(i))->idHash == tierId)
            return i;
    return 0;
}

int32_t KyLootManager::GetTierIndexForPerformanceLevel(uint32_t level) const
{
    return m_lootData != nullptr ? static_cast<int32_t>(m_lootData->GetTierIndexForPerformanceLevel(level)) : 0;
}

// Type 1 cuts toward zero: 2.9 gives 2 and -2.9 gives -2. The comparisons are negated so that NaN,
// which fails any ordered comparison, enters the first branch and is stored as 0. The upper bound
// is 2147483648 because a float cannot hold INT32_MAX; the next float below, 2147483520, still
// fits.
void KyLootManager::SetModifierValue(KyStatModifier& modifier, int32_t paramType, float value)
{
    if (paramType == 0)
        modifier.SetFloat(value);
    else if (paramType == 1)
    {
        // Truncation of a value outside the integer range is undefined; such
        // design values saturate.
        if (!(value > -2147483648.0f))
            modifier.SetInt(value != value ? 0 : INT32_MIN);
        else if (!(value < 2147483648.0f))
            modifier.SetInt(INT32_MAX);
        else
            modifier.SetInt(static_cast<int32_t>(value));
    }
}

KyLootManager* KyMakeDesignLootManager(const KyLootDataManager* lootData, KyArmoryLibrary* const* armorySlot,
                                       const KyStatModifierDataManager* statModifiers,
                                       const KyDropRateDataManager* dropRates)
{
    return new KyLootManager(lootData, armorySlot, statModifiers, dropRates);
}

void KyFreeDesignLootManager(KyLootManager* manager) { delete manager; }
