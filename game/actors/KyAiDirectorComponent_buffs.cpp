// The buffs a spawned enemy gets: the level's buffs by chance, the library's
// buffs by their enemy chance (or forced by name), never two of one name or
// alias, without the pairs the settings call incompatible. Compiled on its own:
// it reads the design data's buff records, which the placeholder buff class
// of the character manager's sources would clash with in a joined unit.
#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/actors/KyAiDirectorComponent_local.h"

namespace
{
// Whether the buff may go to the category: any category when the hash is
// invalid; else the buff's category list, or when it has none, its blacklist.
bool BuffsAdmits(const KyBuffTemplate& buff, uint32_t categoryHash)
{
    if (categoryHash == KyHash::kInvalid)
        return true;
    if (!buff.categories.empty())
        return std::find(buff.categories.begin(), buff.categories.end(), categoryHash) != buff.categories.end();
    return std::find(buff.enemyBlacklist.begin(), buff.enemyBlacklist.end(), categoryHash) ==
           buff.enemyBlacklist.end();
}
}  // namespace

bool KyAiDirectorComponent::IsLevelBuffApplicableToCategory(const char* name, uint32_t categoryHash,
                                                            float chance) const
{
    const KyBuffTemplate* buff = m_buffLibrary != nullptr ? m_buffLibrary->FindBuff(name) : nullptr;
    if (buff == nullptr || (chance <= 0.0f && buff->enemyChance <= 0.0f))
        return false;
    return BuffsAdmits(*buff, categoryHash);
}

bool KyAiDirectorComponent::IsBuffIncompatible(const char* candidate,
                                               const std::vector<KyStringFixed<64>>& chosen) const
{
    const KyBuffTemplate* buff = m_buffLibrary != nullptr ? m_buffLibrary->FindBuff(candidate) : nullptr;
    for (const KyStringFixed<64>& name : chosen)
    {
        if (std::strcmp(name.CStr(), candidate) == 0)
            return true;
        if (buff == nullptr || buff->alias.IsEmpty())
            continue;
        const KyBuffTemplate* other = m_buffLibrary->FindBuff(name.CStr());
        if (other != nullptr && !other->alias.IsEmpty() && other->alias == buff->alias)
            return true;
    }
    return false;
}

void KyAiDirectorComponent::RemoveIncompatibleBuffs(std::vector<KyStringFixed<64>>& chosen) const
{
    if (m_settings == nullptr || chosen.size() < 2)
        return;
    for (const KyAiIncompatibleBuff& entry : m_settings->incompatiblebuffs)
    {
        if (std::find(chosen.begin(), chosen.end(), entry.buff) == chosen.end())
            continue;
        for (const KyStringFixed<64>& excluded : entry.excludebuffs)
            chosen.erase(std::remove(chosen.begin(), chosen.end(), excluded), chosen.end());
    }
}

void KyAiDirectorComponent::AddSpawnBuffs(const KyAiEnemyCategory& category, std::vector<KyStringFixed<64>>& names,
                                          const KyStringFixed<64>* forcedBuff) const
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const uint32_t hash = KyHash::Compute(category.name.CStr());
    for (const auto& [chance, name] : m_spawn->levelBuffs)
    {
        if (!IsLevelBuffApplicableToCategory(name.CStr(), hash, chance))
            continue;
        if (random->RandUnit() < chance / 100.0f && !IsBuffIncompatible(name.CStr(), names))
            names.push_back(name);
    }
    if (m_buffLibrary != nullptr)
        for (const KyBuffTemplate& buff : m_buffLibrary->GetBuffs())
        {
            if (forcedBuff != nullptr && *forcedBuff == buff.name)
            {
                // Forced: no roll, but never a second buff of the name or alias.
                if (!IsBuffIncompatible(buff.name.CStr(), names))
                    names.push_back(buff.name);
                continue;
            }
            if (buff.enemyChance <= 0.0f || !BuffsAdmits(buff, hash) || IsBuffIncompatible(buff.name.CStr(), names))
                continue;
            if (buff.enemyChance > random->RandUnit())
                names.push_back(buff.name);
        }
    RemoveIncompatibleBuffs(names);
}
