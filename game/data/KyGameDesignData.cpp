/*
 * Builds the design data stores together, lends out pointers to them and publishes one installed
 * instance through an atomic pointer. The constructor creates the stores inside a private record
 * whose member order fixes both how they are built and how they are torn down. The static Find
 * functions go from the installed instance to one of its stores and answer null when nothing is
 * installed. Lookups by hash or id pass through to the store concerned and turn a miss into false
 * or null. ValidateAndRegisterModifierIds and FinishLoading belong after the stores are filled,
 * because they work on what has been loaded by then.
 */
#include "game/data/KyGameDesignData.h"

#include "engine/core/KyHash.h"

#include <atomic>
#include <memory>

#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "game/data/KyCollisionMaterialEntry.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyDeathStateInfo.h"
#include "game/data/KyDesignLootManager.h"
#include "game/data/KyDecalLibrary.h"
#include "game/data/KyDestructibleLibrary.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KyGuideSettings.h"
#include "game/data/KyHazardLibrary.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/data/KyRelicLibrary.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyVoiceLibrary.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/data/KyLevelLibrary.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyMissionObjectiveDataManager.h"
#include "game/data/KyScoreDataManager.h"
#include "game/data/KyStoryLibrary.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/data/KyLevelModifierChanceDataManager.h"
#include "game/data/KyLootDataManager.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/data/KyPowerupDataManager.h"
#include "game/data/KyQuirksDataManager.h"
#include "game/data/KyRewardDataManager.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// Does not own the object it points to. The atomic covers the pointer alone, so it gives no
// locking for the stores behind it.
std::atomic<KyGameDesignData*> g_designData{nullptr};
}

// Owns the stores. Members are initialised in the order they are declared, whatever the order of
// the initialiser list, so a store that takes another's pointer must be declared after it.
// Destruction runs backwards, which keeps the stores passed as arguments alive until their users
// are gone.
struct KyGameDesignData::Parts
{
    // The stat modifiers, the armory and the buffs receive the id registry's raw pointer, so the
    // registry has to exist before them. The cast on KySerialize::FromXML picks the overload that
    // matches EntryReader; make_unique could not deduce which one is meant from the bare name. The
    // loot manager comes last because it is given four of the other members.
    Parts()
        : m_idRegistry(std::make_unique<KyGameSessionIdRegistry>()),
          m_globalSettings(std::make_unique<KyGlobalSettings>()),
          m_goreLibrary(std::make_unique<KyGoreLibrary>()),
          m_statModifiers(std::make_unique<KyStatModifierDataManager>(m_idRegistry.get())),
          m_statusEffects(std::make_unique<KyStatusEffectLibrary>()),
          m_armory(std::make_unique<KyArmoryLibrary>(m_idRegistry.get())),
          m_aiSettings(std::make_unique<KyAiDirectorSettings>()),
          m_levelModifiers(std::make_unique<KyLevelModifierDataManager>()),
          m_objectives(std::make_unique<KyGameObjectiveDataManager>()),
          m_loot(std::make_unique<KyLootDataManager>()),
          m_rewards(std::make_unique<KyRewardDataManager>()),
          m_dropRates(std::make_unique<KyDropRateDataManager>()),
          m_deathInfo(std::make_unique<KyDeathStateInfoLibrary>()),
          m_lifeforms(std::make_unique<KyLifeformLibrary>()),
          m_levelLibrary(std::make_unique<KyLevelLibrary>()),
          m_levelPlaylists(std::make_unique<KyLevelPlaylistLibrary>()),
          m_weather(std::make_unique<KyWeatherLibrary>()),
          m_hazards(std::make_unique<KyHazardLibrary>()),
          m_destructibles(std::make_unique<KyDestructibleLibrary>()),
          m_buffs(std::make_unique<KyBuffLibrary>(m_idRegistry.get())),
          m_relics(std::make_unique<KyRelicLibrary>()),
          m_levelModifierChances(std::make_unique<KyLevelModifierChanceDataManager>()),
          m_quirks(std::make_unique<KyQuirksDataManager>()),
          m_powerups(std::make_unique<KyPowerupDataManager>()),
          m_missionObjectives(std::make_unique<KyMissionObjectiveDataManager>()),
          m_score(std::make_unique<KyScoreDataManager>()),
          m_performanceScore(std::make_unique<KyPerformanceScoreDataManager>()),
          m_decals(std::make_unique<KyDecalLibrary>()),
          m_story(std::make_unique<KyStoryLibrary>()),
          m_guide(std::make_unique<KyGuideSettings>()),
          m_mothershipCoins(std::make_unique<KyMothershipCoinSettings>()),
          m_voices(std::make_unique<KyVoiceLibrary>()),
          m_collisionMaterials(std::make_unique<KyCollisionMaterialLibrary>(
              static_cast<KyCollisionMaterialLibrary::EntryReader>(&KySerialize::FromXML))),
          m_armorySlot(m_armory.get()),
          m_lootManager(KyMakeDesignLootManager(m_loot.get(), &m_armorySlot, m_statModifiers.get(), m_dropRates.get()),
                        &KyFreeDesignLootManager)
    {
    }

    // Declared first, so it is destroyed last, after the three stores that were constructed with
    // its pointer.
    std::unique_ptr<KyGameSessionIdRegistry> m_idRegistry;
    std::unique_ptr<KyGlobalSettings> m_globalSettings;
    std::unique_ptr<KyGoreLibrary> m_goreLibrary;
    std::unique_ptr<KyStatModifierDataManager> m_statModifiers;
    std::unique_ptr<KyStatusEffectLibrary> m_statusEffects;
    // Has to stay above m_armorySlot, which copies this pointer during construction.
    std::unique_ptr<KyArmoryLibrary> m_armory;
    std::unique_ptr<KyAiDirectorSettings> m_aiSettings;
    std::unique_ptr<KyLevelModifierDataManager> m_levelModifiers;
    std::unique_ptr<KyGameObjectiveDataManager> m_objectives;
    std::unique_ptr<KyLootDataManager> m_loot;
    std::unique_ptr<KyRewardDataManager> m_rewards;
    std::unique_ptr<KyDropRateDataManager> m_dropRates;
    std::unique_ptr<KyDeathStateInfoLibrary> m_deathInfo;
    std::unique_ptr<KyLifeformLibrary> m_lifeforms;
    std::unique_ptr<KyLevelLibrary> m_levelLibrary;
    std::unique_ptr<KyLevelPlaylistLibrary> m_levelPlaylists;
    std::unique_ptr<KyWeatherLibrary> m_weather;
    std::unique_ptr<KyHazardLibrary> m_hazards;
    std::unique_ptr<KyDestructibleLibrary> m_destructibles;
    std::unique_ptr<KyBuffLibrary> m_buffs;
    std::unique_ptr<KyRelicLibrary> m_relics;
    std::unique_ptr<KyLevelModifierChanceDataManager> m_levelModifierChances;
    std::unique_ptr<KyQuirksDataManager> m_quirks;
    std::unique_ptr<KyPowerupDataManager> m_powerups;
    std::unique_ptr<KyMissionObjectiveDataManager> m_missionObjectives;
    std::unique_ptr<KyScoreDataManager> m_score;
    std::unique_ptr<KyPerformanceScoreDataManager> m_performanceScore;
    std::unique_ptr<KyDecalLibrary> m_decals;
    std::unique_ptr<KyStoryLibrary> m_story;
    std::unique_ptr<KyGuideSettings> m_guide;
    std::unique_ptr<KyMothershipCoinSettings> m_mothershipCoins;
    std::unique_ptr<KyVoiceLibrary> m_voices;
    std::unique_ptr<KyCollisionMaterialLibrary> m_collisionMaterials;
    // A second, non-owning pointer to the armory. The loot manager's factory is given the address
    // of this member, not its value, so the record must stay at one place in memory and the slot
    // must be set before m_lootManager is built. Replacing m_armory would not update it.
    KyArmoryLibrary* m_armorySlot;
    // Made by a factory function, so it is released by the matching free function instead of
    // delete; the deleter is a function pointer and has to be supplied at construction. Being the
    // last member it goes first on destruction, while the loot, stat modifier, drop rate and
    // armory stores still exist.
    std::unique_ptr<KyLootManager, void (*)(KyLootManager*)> m_lootManager;
};

// All the stores exist once this returns, but the object is not visible to PeekInstance until
// SetInstance is called with it.
KyGameDesignData::KyGameDesignData() : m_parts(new Parts()) {}

KyGameDesignData::~KyGameDesignData()
{
    // compare_exchange_strong takes the expected value by reference and overwrites it on failure,
    // so it needs a variable of its own; "this" cannot be passed directly.
    KyGameDesignData* self = this;
    // Withdraws the object only if it is the installed one. With A and B alive and B installed,
    // destroying A finds B in the slot, fails the comparison and leaves B in place. It comes
    // before the delete so that PeekInstance no longer hands out this object while its stores are
    // being destroyed.
    g_designData.compare_exchange_strong(self, nullptr);
    delete m_parts;
}

// The plain getters lend pointers that stay owned by the record: callers must not delete them or
// keep them past the destruction of this object. The stores made with make_unique are not replaced
// anywhere in this class, so their addresses hold for its whole life.
KyGameSessionIdRegistry* KyGameDesignData::GetIdRegistry() { return m_parts->m_idRegistry.get(); }
KyGlobalSettings* KyGameDesignData::GetGlobalSettings() { return m_parts->m_globalSettings.get(); }
KyGoreLibrary* KyGameDesignData::GetGoreLibrary() { return m_parts->m_goreLibrary.get(); }
KyStatModifierDataManager* KyGameDesignData::GetStatModifierDataManager() { return m_parts->m_statModifiers.get(); }

// On a miss the value is left untouched, so a caller can set its default beforehand and ignore the
// result.
bool KyGameDesignData::FindStatModifierTunable(uint32_t nameHash, float& value)
{
    const KyStatModifierDataManager* manager = GetStatModifierDataManager();
    const KyStatModifierTunableVar* var = manager != nullptr ? manager->FindStatModifierTunableVar(nameHash) : nullptr;
    if (var == nullptr)
        return false;
    value = var->value;
    return true;
}

bool KyGameDesignData::AddStatModifierTunable(const char* name, float value)
{
    KyStatModifierDataManager* manager = GetStatModifierDataManager();
    if (manager == nullptr || name == nullptr)
        return false;
    KyStatModifierTunableVar var;
    // The hash must come from the same function that callers of FindStatModifierTunable use for
    // their key, or the variable would be stored but not found.
    var.nameHash = KyHash::Compute(name);
    var.name = name;
    var.value = value;
    return manager->AddStatModifierTunableVar(var);
}
KyStatusEffectLibrary* KyGameDesignData::GetStatusEffectLibrary() { return m_parts->m_statusEffects.get(); }
KyArmoryLibrary* KyGameDesignData::GetArmoryLibrary() { return m_parts->m_armory.get(); }
KyAiDirectorSettings* KyGameDesignData::GetAiDirectorSettings() { return m_parts->m_aiSettings.get(); }
KyLevelModifierDataManager* KyGameDesignData::GetLevelModifierDataManager() { return m_parts->m_levelModifiers.get(); }
KyGameObjectiveDataManager* KyGameDesignData::GetObjectiveDataManager() { return m_parts->m_objectives.get(); }
KyLootDataManager* KyGameDesignData::GetLootDataManager() { return m_parts->m_loot.get(); }
KyRewardDataManager* KyGameDesignData::GetRewardDataManager() { return m_parts->m_rewards.get(); }
KyDropRateDataManager* KyGameDesignData::GetDropRateDataManager() { return m_parts->m_dropRates.get(); }
KyDeathStateInfoLibrary* KyGameDesignData::GetDeathStateInfoLibrary() { return m_parts->m_deathInfo.get(); }
KyLifeformLibrary* KyGameDesignData::GetLifeformLibrary() { return m_parts->m_lifeforms.get(); }
KyLevelLibrary* KyGameDesignData::GetLevelLibrary() { return m_parts->m_levelLibrary.get(); }
KyLevelPlaylistLibrary* KyGameDesignData::GetLevelPlaylistLibrary() { return m_parts->m_levelPlaylists.get(); }
KyWeatherLibrary* KyGameDesignData::GetWeatherLibrary() { return m_parts->m_weather.get(); }
KyHazardLibrary* KyGameDesignData::GetHazardLibrary() { return m_parts->m_hazards.get(); }
KyDestructibleLibrary* KyGameDesignData::GetDestructibleLibrary() { return m_parts->m_destructibles.get(); }
KyBuffLibrary* KyGameDesignData::GetBuffLibrary() { return m_parts->m_buffs.get(); }
KyCollisionMaterialLibrary* KyGameDesignData::GetCollisionMaterialLibrary() { return m_parts->m_collisionMaterials.get(); }
KyVoiceLibrary* KyGameDesignData::GetVoiceLibrary() { return m_parts->m_voices.get(); }
KyMothershipCoinSettings* KyGameDesignData::GetMothershipCoinSettings() { return m_parts->m_mothershipCoins.get(); }
KyGuideSettings* KyGameDesignData::GetGuideSettings() { return m_parts->m_guide.get(); }
KyStoryLibrary* KyGameDesignData::GetStoryLibrary() { return m_parts->m_story.get(); }
KyDecalLibrary* KyGameDesignData::GetDecalLibrary() { return m_parts->m_decals.get(); }
KyPerformanceScoreDataManager* KyGameDesignData::GetPerformanceScoreDataManager() { return m_parts->m_performanceScore.get(); }
KyScoreDataManager* KyGameDesignData::GetScoreDataManager() { return m_parts->m_score.get(); }
KyMissionObjectiveDataManager* KyGameDesignData::GetMissionObjectiveDataManager() { return m_parts->m_missionObjectives.get(); }
KyPowerupDataManager* KyGameDesignData::GetPowerupDataManager() { return m_parts->m_powerups.get(); }
KyQuirksDataManager* KyGameDesignData::GetQuirksDataManager() { return m_parts->m_quirks.get(); }
KyLevelModifierChanceDataManager* KyGameDesignData::GetLevelModifierChanceDataManager() { return m_parts->m_levelModifierChances.get(); }
KyRelicLibrary* KyGameDesignData::GetRelicLibrary() { return m_parts->m_relics.get(); }

// Null has two causes here: the id is unknown, or the relic exists but has an empty icon label.
// Callers need only one check before drawing.
const char* KyGameDesignData::FindRelicIcon(uint32_t relicId)
{
    const KyRelicLibrary* relics = GetRelicLibrary();
    const KyRelicData* relic = relics != nullptr ? relics->FindRelic(relicId) : nullptr;
    return relic != nullptr && !relic->m_icon.IsEmpty() ? relic->m_icon.CStr() : nullptr;
}

// Unlike FindRelicIcon, an empty text is not turned into null: a known relic without a name yields
// an empty string, so null means that the relic itself was not found.
const char* KyGameDesignData::FindRelicName(uint32_t relicId)
{
    const KyRelicLibrary* relics = GetRelicLibrary();
    const KyRelicData* relic = relics != nullptr ? relics->FindRelic(relicId) : nullptr;
    return relic != nullptr ? relic->m_name.CStr() : nullptr;
}

// Fills all four outputs or none of them: the lookup is settled before the first assignment. The
// two texts are pointers from the metadata's own strings, not copies made for the caller.
bool KyGameDesignData::FindStatModifierInfo(uint32_t statHash, const char*& name, const char*& display,
                                            int32_t& paramType, bool& lowerIsBetter)
{
    const KyStatModifierDataManager* stats = GetStatModifierDataManager();
    const KyStatModifierMetadata* metadata = stats != nullptr ? stats->FindStatModifierMetadata(statHash) : nullptr;
    if (metadata == nullptr)
        return false;
    name = metadata->statName.CStr();
    display = metadata->display.CStr();
    paramType = metadata->paramType;
    lowerIsBetter = metadata->negative;
    return true;
}

KyLootManager* KyGameDesignData::GetLootManager() { return m_parts->m_lootManager.get(); }

// Reads the instance pointer once into a local, so the null check and the call use the same object
// even if another thread installs or withdraws an instance in between. The other static Find
// functions follow the same pattern.
KyLootManager* KyGameDesignData::FindLootManager()
{
    KyGameDesignData* data = PeekInstance();
    return data != nullptr ? data->GetLootManager() : nullptr;
}

KyGameDesignData* KyGameDesignData::PeekInstance() { return g_designData.load(); }

// Only swaps the pointer: the previous instance is neither deleted nor told, and the new one still
// belongs to whoever created it.
void KyGameDesignData::SetInstance(KyGameDesignData* instance) { g_designData.store(instance); }

KyStatModifierDataManager* KyGameDesignData::FindStatModifierDataManager()
{
    KyGameDesignData* data = PeekInstance();
    return data != nullptr ? data->GetStatModifierDataManager() : nullptr;
}

KyLevelModifierDataManager* KyGameDesignData::FindLevelModifierDataManager()
{
    KyGameDesignData* data = PeekInstance();
    return data != nullptr ? data->GetLevelModifierDataManager() : nullptr;
}

KyGameObjectiveDataManager* KyGameDesignData::FindObjectiveDataManager()
{
    KyGameDesignData* data = PeekInstance();
    return data != nullptr ? data->GetObjectiveDataManager() : nullptr;
}

// Needs the stats, loot, level modifiers and chances loaded, since it compares them with each
// other.
void KyGameDesignData::ValidateAndRegisterModifierIds()
{
    KyStatModifierDataManager* stats = GetStatModifierDataManager();
    if (KyLootDataManager* loot = GetLootDataManager(); loot != nullptr && stats != nullptr)
        loot->Validate(*stats);
    KyLevelModifierDataManager* modifiers = GetLevelModifierDataManager();
    if (KyLevelModifierChanceDataManager* chances = GetLevelModifierChanceDataManager())
    {
        if (modifiers != nullptr)
            chances->Validate(*modifiers);
        // Runs after the chances were checked against the modifiers, and draws on the same id
        // registry that the stat modifiers, armory and buffs were built with.
        chances->RegisterSessionIds(modifiers, GetIdRegistry());
    }
}

// Clears the flag of ten stores without null checks, relying on the constructor having made each
// of them. The setters take either a bool or a number, and both false and 0 mean finished. The
// objective manager is not in the list: it has separate load-pending flags with their own setters.
// A new store with a loading flag has to be added here by hand.
void KyGameDesignData::FinishLoading()
{
    GetStatModifierDataManager()->SetLoading(false);
    GetArmoryLibrary()->SetLoading(0);
    GetLevelModifierDataManager()->SetLoading(0);
    GetLevelModifierChanceDataManager()->SetLoading(0);
    GetLootDataManager()->SetLoading(false);
    GetRewardDataManager()->SetLoading(0);
    GetDropRateDataManager()->SetLoading(0);
    GetPowerupDataManager()->SetLoading(0);
    GetQuirksDataManager()->SetLoading(0);
    GetPerformanceScoreDataManager()->SetLoading(0);
}
