// The level manager's utility entities, HUD, section entities, weather
// hand-over and the initial loot of a section.
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/level/KyLevelUtils_lists.h"
#include "game/level/IKyLevelEntityBuilder.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyEntityCreationData.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyStatusEffectLibraryComponent.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/components/KyGameLayerManager.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/level/KyLevelManager_local.h"
#include "game/level/KyHazardManagerComponent.h"
#include "game/level/KyDamageNumberManagerComponent.h"
#include "game/level/KyLevelModifierCacheComponent.h"
#include "game/level/KyLevelUtilityComponents.h"
#include "game/level/KyMultiplayerTuningComponent.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/profile/KyDropTemplateLibrary.h"

namespace
{
// Hashed at compile time. SpawnInitialLoot sends this message once for each drop whose roll
// succeeds and finds a place, and its subscribers do the spawning.
constexpr uint32_t kEntitiesMsgSpawnLevelStartLoot = KyHash::Compute("SpawnLevelStartLoot");
using Part = IKyLevelEntityBuilder::Part;

// Gives the component its serial and puts it on the list, which keeps the order in which
// EntitiesMake adds components. The typed pointer comes back so that the caller can configure the
// component before the entity initializes it.
template <class T>
T* EntitiesAdd(std::vector<KyComponentBase*>& list, uint32_t serial)
{
    T* component = new T();
    component->SetSerial(serial);
    list.push_back(component);
    return component;
}

// A component the builder makes from above the level, added in its place of
// the entity's order; left out without a builder.
KyComponentBase* EntitiesAddPart(std::vector<KyComponentBase*>& list, const IKyLevelEntityBuilder* builder, Part part,
                                 uint32_t serial)
{
    KyComponentBase* component = builder != nullptr ? builder->CreatePart(part) : nullptr;
    // A builder may also return null for a single part. Nothing is pushed then, so EntitiesMake
    // never meets a null component.
    if (component == nullptr)
        return nullptr;
    component->SetSerial(serial);
    list.push_back(component);
    return component;
}

KySmartPointer<KyEntity> EntitiesMake(const char* name, const std::vector<KyComponentBase*>& components)
{
    KySmartPointer<KyEntity> entity(new KyEntity());
    entity->SetAutoSyncPosition(false);
    entity->SetName(name);
    for (KyComponentBase* component : components)
        entity->AddComponent(component);
    // Runs once, after the loop has added the whole list, so no component is initialized here
    // while a later one is still missing. Anything a component needs while initializing must be
    // set before EntitiesMake is called.
    entity->InitializeComponents();
    return entity;
}
}  // namespace

void KyLevelManager::CreateDecalUtilEntity()
{
    std::vector<KyComponentBase*> components;
    EntitiesAdd<KyDecalUtilityComponent>(components, 1);
    // Assigning the pointer alone would only drop this manager's reference. The old entity has to
    // be destroyed explicitly to leave the world. This entity does not go through
    // RegisterGlobalEntity, so it gets no layer, network id or search map entry from here.
    if (m_decalUtilEntity.Get() != nullptr && m_decalUtilEntity->IsAlive())
        m_decalUtilEntity->Destroy();
    m_decalUtilEntity = EntitiesMake("Level.DecalUtilEntity", components);
}

// Puts a level-wide entity in its layer, lets the host number and replicate it, then enters it in
// the search map. The host determines the network id first, because the log line reads it and the
// replication follows from it.
void KyLevelManager::RegisterGlobalEntity(KyEntity* entity, const char* name, const char* logFormat)
{
    // The layer is picked by comparing the name, so the string CreateHud passes must stay exactly
    // the same as this one. Any other name lands in the default layer.
    if (m_context.layers != nullptr)
        m_context.layers->AddToLayer(std::strcmp(name, "Level.LevelHud") == 0 ? KyGameLayerManager::kLayerHud
                                                                              : KyGameLayerManager::kLayerDefault,
                                     entity, 0);
    if (IsHost() && m_context.entities != nullptr)
    {
        m_context.entities->DetermineEntityNetworkIdForEntity("LevelGlobalEntities", entity);
        KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::RegisterGlobalEntity", logFormat, entity->GetNetworkId());
        KyGameUserBase* host = m_context.users != nullptr ? m_context.users->GetFirstSessionLocalUser() : nullptr;
        KyGameSessionReplicationManager* replication = KyLevelManagerDefs::ReplicationOf(m_context.session);
        // Replication needs both a local session user, whose peer id goes with the entity, and a
        // replication manager. Without either one, the entity keeps its network id but is not
        // replicated from here.
        if (host != nullptr && replication != nullptr)
        {
            KyEntityCreationData data(2);
            if (uint32_t* hash = data.GetGlobalNameHash())
                *hash = KyHash::Compute(name);
            replication->AddReplicatedEntity(entity->GetHandle(), data, host->GetPeerId());
        }
    }
    // Done on host and client alike, outside the host block.
    if (m_context.entities != nullptr)
        m_context.entities->AddEntityToSearchMap(entity->GetHandle());
}

KyComponentBase* KyLevelManager::CreateUtilEntity(const KyLevelSectionData& section, const KyColorTransform& tint)
{
    const IKyLevelEntityBuilder* builder = m_context.entityBuilder;
    std::vector<KyComponentBase*> components;
    // Serial and list position are independent: the AI director is added first with serial 4, the
    // objective tracker second with serial 3, and several components share 0. Because the serials
    // are fixed numbers, a part the builder leaves out does not shift those of the others.
    EntitiesAdd<KyAiDirectorComponent>(components, 4);
    EntitiesAddPart(components, builder, Part::kObjectiveTracker, 3);
    EntitiesAdd<KyStatusEffectLibraryComponent>(components, 0);
    EntitiesAddPart(components, builder, Part::kScoreTracker, 1);
    KyComponentBase* currency = EntitiesAddPart(components, builder, Part::kCurrencyTracker, 2);
    EntitiesAddPart(components, builder, Part::kEntityCreator, 0);
    EntitiesAdd<KyMultiplayerTuningComponent>(components, 5);
    EntitiesAdd<KyGameModeDirectorComponent>(components, 0);
    EntitiesAdd<KyDamageNumberManagerComponent>(components, 0);
    EntitiesAddPart(components, builder, Part::kPoiTracker, 0);
    EntitiesAdd<KyLevelModifierCacheComponent>(components, 0);
    auto* weather = EntitiesAdd<KyWeatherManagerComponent>(components, 0);
    auto* hazards = EntitiesAdd<KyHazardManagerComponent>(components, 0);
    auto* destructibles = EntitiesAdd<KyDestructibleManagerComponent>(components, 0);
    auto* gore = EntitiesAdd<KyGoreUtilityComponent>(components, 0);
    EntitiesAddPart(components, builder, Part::kReminderUtility, 6);
    EntitiesAddPart(components, builder, Part::kLevelShopUtility, 7);
    EntitiesAddPart(components, builder, Part::kEnemyGuideExistTracker, 0);

    // The managers get their libraries, cameras and tint while they are still loose components,
    // since EntitiesMake below initializes them.
    ApplyWeather(section, tint, weather);
    hazards->Configure(m_context.hazardLibrary, m_context.cameras, m_context.users, m_context.hazardGlobalValue,
                       m_levelSeed);
    hazards->SetDefaultSurfaceDepth(KyGameCollisionUtil::GetCharacterZ());
    destructibles->m_library = m_context.destructibleLibrary;
    destructibles->m_layers = m_context.layers;
    gore->Configure(m_context.preferences, m_context.lifeformLibrary);

    // The previous utility entity goes before its successor is made and registered under the same
    // name.
    if (m_utilEntity.Get() != nullptr && m_utilEntity->IsAlive())
        m_utilEntity->Destroy();
    m_utilEntity = EntitiesMake("Level.UtilEntity", components);
    RegisterGlobalEntity(m_utilEntity.Get(), "Level.UtilEntity", "Assigned util entity net id %d");
    // A plain pointer to a component of the new utility entity, null when the builder made no
    // tracker. CurrentCurrency then counts 0.
    m_currencyTracker = currency;
    return m_currencyTracker;
}

void KyLevelManager::CreateHud()
{
    const IKyLevelEntityBuilder* builder = m_context.entityBuilder;
    std::vector<KyComponentBase*> components;
    // All the HUD's components come from the builder. Without one the list stays empty, yet the
    // entity is still made and registered.
    EntitiesAddPart(components, builder, Part::kHud, 1);
    EntitiesAddPart(components, builder, Part::kHudObjective, 2);
    EntitiesAddPart(components, builder, Part::kHudCompass, 3);
    EntitiesAddPart(components, builder, Part::kHudParticle, 4);
    if (m_hudEntity.Get() != nullptr && m_hudEntity->IsAlive())
        m_hudEntity->Destroy();
    m_hudEntity = EntitiesMake("Level.LevelHud", components);
    RegisterGlobalEntity(m_hudEntity.Get(), "Level.LevelHud", "Assigned level hud entity net id %d");
}

void KyLevelManager::ReleaseUtilityEntity(KySmartPointer<KyEntity>& entity, const char* name)
{
    (void)name;
    if (entity.Get() == nullptr)
        return;
    // Destroy takes the entity out of the search map, its parent and the world.
    if (entity->IsAlive())
        entity->Destroy();
    // The parameter refers to the manager's own pointer, so a second call finds it null and
    // returns at the top.
    entity = nullptr;
}

void KyLevelManager::CreateLevelSectionEntities()
{
    // Cleared before the section is looked up, so that names left from an earlier section are not
    // made later when the current index has no section.
    m_pendingSectionEntities.clear();
    const KyLevelSectionData* section = GetSection(m_currentSection);
    if (section == nullptr)
        return;
    m_pendingSectionEntities = section->entityFiles;
    CreatePendingSectionEntities(false);
}

// Walks the pending names once and keeps those still without a template, in their order. With A, B
// and C pending and only B not loaded, A and C are made now and the next call tries B alone.
void KyLevelManager::CreatePendingSectionEntities(bool final)
{
    // The back screen layer: a section's own entities are its backdrop (sky,
    // skyline) or have no look at all.
    constexpr int32_t kSectionEntityLayer = 0;
    std::vector<KyStringFixed<64>> waiting;
    for (const KyStringFixed<64>& name : m_pendingSectionEntities)
    {
        // With final set the template check is skipped: each remaining name is tried, a failure is
        // logged below, and the waiting list ends up empty.
        if (!final && !KyGameEntityUtils::HasLevelTemplate(name.CStr()))
        {
            waiting.push_back(name);
            continue;
        }
        const float position[2] = {0.0f, 0.0f};
        // A name that reaches this call is not put back on the waiting list, so a failed creation
        // is logged once and not tried again.
        if (KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, 0, name.CStr(), kSectionEntityLayer,
                                                                          true, KyAnyValue()) == nullptr)
            KyLog(kLogError, g_logChannelDefault, "KyLevelManager::CreateLevelSectionEntities",
                  "Failed to create level entity %s", name.CStr());
    }
    m_pendingSectionEntities.swap(waiting);
}

void KyLevelManager::CollectSectionEntityNames(std::vector<KyStringFixed<64>>& out) const
{
    // Gathers the names of all sections, not just the current one. A name used by two sections
    // appears twice.
    out.clear();
    for (const KyLevelSectionData& section : m_sections)
        out.insert(out.end(), section.entityFiles.begin(), section.entityFiles.end());
}

void KyLevelManager::ApplyWeather(const KyLevelSectionData& section, const KyColorTransform& tint,
                                  KyWeatherManagerComponent* weather) const
{
    if (weather == nullptr)
        return;
    weather->m_library = m_context.weatherLibrary;
    weather->m_particles = m_context.particles;
    weather->m_cameras = m_context.cameras;
    weather->m_layers = m_context.layers;
    weather->m_ceilingHeight = section.ceilingY;
    weather->m_tint = tint;
    std::vector<KyStringFixed<64>> names;
    for (uint32_t index : section.chosenWeather)
    {
        // The chosen values are indices into the section's weather list. One beyond its end is
        // skipped rather than read.
        if (index >= section.weather.size())
            continue;
        const KyLevelWeatherData& entry = section.weather[index];
        // The entry's own name stands unless a selection value picks a variation. The first match
        // in the order of the selection values wins.
        KyStringFixed<64> name = entry.name;
        bool decided = false;
        for (const KyLevelSelectionValue& value : section.selectionValues)
        {
            for (const KyLevelWeatherVariation& variation : entry.variations)
            {
                if (!(variation.name == value.name))
                    continue;
                // The value indexes the variation's set: 1 in a set of three takes the second
                // name. With 3 or -1 nothing is decided and the search goes on.
                if (value.value >= 0 && value.value < int32_t(variation.set.size()))
                {
                    name = variation.set[size_t(value.value)];
                    decided = true;
                    break;
                }
            }
            // The break above leaves only the variation loop, so the flag is needed to stop the
            // outer one too.
            if (decided)
                break;
        }
        if (!name.IsEmpty())
            names.push_back(name);
    }
    // Comes after the library, layers and tint are set, and is called even when no name was
    // collected.
    weather->RegisterWeatherSystems(names);
}

// Rolls the drops of the section's template and sends one message for each. The generator starts
// afresh from the seed, so the same seed, template and level range give the same rolls and places.
void KyLevelManager::SpawnInitialLoot(int32_t sectionIndex, uint32_t seed)
{
    const KyLevelSectionData* section = GetSection(sectionIndex);
    if (m_context.dropTemplates == nullptr || section == nullptr || section->level.Get() == nullptr ||
        m_context.entities == nullptr)
        return;
    const KyLevelRange& range = section->level->GetLevelRange();
    // The negated comparison turns away an empty or reversed range, and also one with a NaN edge.
    if (!(range.m_right > range.m_left))
        return;
    const char* name = section->levelStartDropTemplate.IsEmpty() ? "default" : section->levelStartDropTemplate.CStr();
    const KyDropTemplate* drop = m_context.dropTemplates->Find(KyHash::Compute(name));
    if (drop == nullptr)
        return;

    // The stretches of the level where a drop may still land, at first the whole width. The list
    // is shared by all entries, so a spaced drop also keeps later entries away.
    std::vector<KyLevelUtils::tInterval> free;
    free.reserve(32);
    free.push_back({range.m_left, range.m_right});
    // Stands in for the place of a drop: the message carries its handle, and it is moved before
    // each send. The early returns all lie above, so the carrier is always destroyed at the end.
    KySmartPointer<KyEntity> carrier(new KyEntity());
    KyEntityMessage message(kEntitiesMsgSpawnLevelStartLoot);
    message.SetArgument<KyEntityHandle>(carrier->GetHandle());
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);

    for (const KyDropTemplateEntry& entry : drop->entries)
    {
        if (entry.spacing < 0.0f || entry.chances.empty())
            continue;
        // The chances form a chain, and the first failed roll ends the entry. With 100 and 50, the
        // first drop always comes (draws run from 0 to 99) and a second follows for draws 0 to 49.
        for (float chance : entry.chances)
        {
            const uint32_t draw = generator.Draw() % 100u;
            if (float(draw) >= chance)
                break;
            const float y = range.m_top + 5.0f;
            float x = 0.0f;
            // Without a point only this entry ends; the following ones still get their turn.
            if (!KyLevelUtils::RandomPointInIntervals(generator, free, x))
                break;
            KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::SpawnInitialLoot", "Spawning initial loot at %f,%f",
                  double(x), double(y));
            carrier->SetPosition(x, y);
            // The message holds a pointer to the library's entry, not a copy of it.
            message.SetResult<const KyDropTemplateEntry*>(&entry);
            m_context.entities->SendMsgToSubscribers(message);
            // An entry with spacing 0 reserves nothing, so later drops may land on the same spot.
            if (entry.spacing > 0.0f)
            {
                std::vector<KyLevelUtils::tInterval> cut;
                if (!KyLevelUtils::SplitWrappedInterval({x - entry.spacing, x + entry.spacing}, range.m_left, range.m_right,
                                                        cut))
                    break;
                // The free ranges keep what lies outside every cut piece.
                std::vector<KyLevelUtils::tInterval> next;
                for (const KyLevelUtils::tInterval& part : free)
                {
                    // Each free stretch is trimmed by one cut after another. From 0 to 100, a cut
                    // of 40 to 60 leaves 0 to 40 and 60 to 100; a further cut of 50 to 80 leaves 0
                    // to 40 and 80 to 100.
                    std::vector<KyLevelUtils::tInterval> pieces{part};
                    for (const KyLevelUtils::tInterval& c : cut)
                    {
                        std::vector<KyLevelUtils::tInterval> kept;
                        for (const KyLevelUtils::tInterval& p : pieces)
                        {
                            // Merely touching is no overlap, so a piece that begins where the cut
                            // ends stays whole.
                            if (c.to <= p.from || c.from >= p.to)
                            {
                                kept.push_back(p);
                                continue;
                            }
                            // Both tests can hold, which splits the piece in two. When neither
                            // does, the cut covers the piece and it disappears. The strict
                            // comparisons keep out pieces of zero width.
                            if (c.from > p.from)
                                kept.push_back({p.from, c.from});
                            if (c.to < p.to)
                                kept.push_back({c.to, p.to});
                        }
                        pieces.swap(kept);
                    }
                    next.insert(next.end(), pieces.begin(), pieces.end());
                }
                free.swap(next);
            }
        }
    }
    if (carrier->IsAlive())
        carrier->Destroy();
}
