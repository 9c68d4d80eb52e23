/*
 * Keeps status effect templates in a map ordered by the hash of their names, and that one order
 * serves lookup, access by position and network numbering. Adding a template can therefore shift
 * the positions of others, so ids are to be registered after the library is filled.
 */
#include "game/data/KyStatusEffectLibrary.h"

#include <iterator>

#include "engine/core/KyAssert.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyGameSessionIdRegistry.h"

void KyStatusEffectLibrary::AddTemplate(const KyStatusEffectTemplate& effect)
{
    const KyHash key(effect.name.CStr());
    // A name without a valid hash is dropped without a message.
    if (!key.IsValid())
        return;
    auto it = m_templates.find(key.GetValue());
    if (it != m_templates.end())
    {
        if (it->second.name == effect.name)
            KyLog(kLogError, g_logChannelDefault, "KyStatusEffectLibrary::AddTemplate", "Overwriting '%s'",
                  effect.name.CStr());
        else
            KyLog(kLogError, g_logChannelDefault, "KyStatusEffectLibrary::AddTemplate", "Hashmap clash '%s' == '%s'",
                  it->second.name.CStr(), effect.name.CStr());
        // The later template wins in both cases.
        it->second = effect;
        return;
    }
    m_templates.emplace(key.GetValue(), effect);
}

bool KyStatusEffectLibrary::FindTemplate(const char* name, KyStatusEffectTemplate& out) const
{
    const KyHash key(name);
    if (!key.IsValid())
        return false;
    auto it = m_templates.find(key.GetValue());
    if (it == m_templates.end())
        return false;
    out = it->second;
    return true;
}

const KyStatusEffectTemplate& KyStatusEffectLibrary::GetTemplateAt(uint32_t index) const
{
    KY_ASSERT(index < m_templates.size());
    // Map iterators step one entry at a time, so the cost grows with the index.
    return std::next(m_templates.begin(), index)->second;
}

void KyStatusEffectLibrary::RegisterNetworkIds(KyGameSessionIdRegistry& registry) const
{
    registry.ClearCategory(kIdCategory);
    uint32_t position = 0;
    for (const auto& entry : m_templates)
    {
        // The first refusal ends the numbering; templates with higher hashes then get no id.
        if (!registry.RegisterSequentialId(kIdCategory, position++, entry.second.name.CStr()))
            break;
    }
}
