#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyGameSessionIdRegistry;

// The value type of a stat: 0 float ("float"), 1 integer ("int"), -1 anything else.
enum KyStatParamType : int32_t
{
    kStatParamInvalid = -1,
    kStatParamFloat = 0,
    kStatParamInt = 1,
};

// A named tuning value of the stat modifiers.
struct KyStatModifierTunableVar
{
    uint32_t nameHash = 0xFFFFFFFFu;
    KyStringFixed<64> name;
    float value = 0.0f;
};

// What the game knows about one stat: its name, how it is shown and how it behaves.
struct KyStatModifierMetadata
{
    uint32_t statHash = 0xFFFFFFFFu;
    KyStringFixed<64> statName;
    KyStringFixed<64> display;
    KyStringFixed<64> icon;
    int32_t paramType = kStatParamFloat;
    float displayMaxCumulative = 3.4028235e38f;
    bool negative = false;
    bool displayNegative = false;
    bool displayMultiplier = false;
    bool isEnemyDamageNumber = false;
    bool isDuvevDamageNumber = false;
    bool newProfile = true;
    bool ineffectiveDisadvantage = false;
    bool hideAsPassiveRelicModifier = false;
    bool special = false;
    bool negativePercentDisplayLimit = false;
};

// The stat vocabulary of the game: tunable variables and the metadata of
// every stat, kept sorted by stat hash, with two lists derived from them.
// Filled once at start-up on the loader thread; read-only afterwards. No lock.
class KyStatModifierDataManager
{
public:
    static constexpr int32_t kStatIdCategory = 3;

    explicit KyStatModifierDataManager(KyGameSessionIdRegistry* idRegistry = nullptr) : m_idRegistry(idRegistry) {}

    void SetIdRegistry(KyGameSessionIdRegistry* idRegistry) { m_idRegistry = idRegistry; }

    // Set from construction until the start-up loader has read the stats on
    // its thread and the game thread has seen it finish; the duplicate tests
    // of the inventory ignore modifiers until then.
    void SetLoading(bool loading) { m_loading.store(loading ? 1 : 0); }
    bool IsLoaded() const { return m_loading.load() == 0; }

    // Empties the derived lists (their storage stays); the tunables and the metadata stay.
    void ClearStatLists();
    // Each keeps its vector sorted by key; a key already held is refused
    // (false, logged) and the first record of the key stays.
    bool AddStatModifierTunableVar(const KyStatModifierTunableVar& var);
    bool AddStatModifierMetadata(const KyStatModifierMetadata& metadata);
    // Binary searches; null when unknown.
    const KyStatModifierMetadata* FindStatModifierMetadata(uint32_t statHash) const;
    const KyStatModifierTunableVar* FindStatModifierTunableVar(uint32_t nameHash) const;
    // Rebuilds the derived lists in metadata order and, with an id registry,
    // gives every stat its one-byte id 1, 2, 3, ... in that order.
    void BuildStatLists();

    uint32_t GetMetadataCount() const { return static_cast<uint32_t>(m_metadata.size()); }
    // In stat hash order; null past the end.
    const KyStatModifierMetadata* GetMetadataAt(uint32_t index) const
    {
        return index < m_metadata.size() ? &m_metadata[index] : nullptr;
    }
    const std::vector<KyStatModifierMetadata>& GetMetadata() const { return m_metadata; }
    const std::vector<KyStatModifierTunableVar>& GetTunableVars() const { return m_tunables; }
    // Stats not applied to new profiles.
    const std::vector<uint32_t>& GetNonNewProfileStats() const { return m_notNewProfileStats; }
    // Stats whose disadvantage is ineffective.
    const std::vector<uint32_t>& GetIneffectiveDisadvantageStats() const { return m_ineffectiveDisadvantageStats; }

private:
    std::vector<KyStatModifierTunableVar> m_tunables;
    std::vector<KyStatModifierMetadata> m_metadata;
    std::vector<uint32_t> m_notNewProfileStats;
    std::vector<uint32_t> m_ineffectiveDisadvantageStats;
    KyGameSessionIdRegistry* m_idRegistry;
    std::atomic<uint8_t> m_loading{1};
};
