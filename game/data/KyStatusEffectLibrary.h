#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "game/data/KyStatusEffectTypes.h"

class KyGameSessionIdRegistry;
class KyResourceManager;

// Every status effect template of the game by the KyHash of its name. A value
// store: users copy a template out. Filled on the loader thread while the
// loading flag is set; read on the game thread after the load has completed.
class KyStatusEffectLibrary
{
public:
    static constexpr int32_t kIdCategory = 0;

    KyStatusEffectLibrary() = default;

    // Adds the template, or replaces the one under the same hash with a
    // message ("Overwriting" for the same name, "Hashmap clash" for another).
    void AddTemplate(const KyStatusEffectTemplate& effect);
    // Copies the template of that name out; false (out unchanged) when there is none.
    bool FindTemplate(const char* name, KyStatusEffectTemplate& out) const;
    // The template at a position of ascending name hash; index below the count.
    const KyStatusEffectTemplate& GetTemplateAt(uint32_t index) const;
    uint32_t GetTemplateCount() const { return static_cast<uint32_t>(m_templates.size()); }

    void SetLoading(bool loading) { m_loading.exchange(loading ? 1 : 0); }
    bool IsLoading() const { return m_loading.load() != 0; }

    // Gives every template its one-byte network id, 1, 2, 3, ... in ascending
    // name hash order, so that every machine numbers the same file alike.
    void RegisterNetworkIds(KyGameSessionIdRegistry& registry) const;

private:
    std::map<uint32_t, KyStatusEffectTemplate> m_templates;
    std::atomic<uint8_t> m_loading{0};
};
