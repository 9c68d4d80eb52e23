// The AI director turning categories into enemies: the spawn itself (placement,
// names, palette, gun, buffs, scaling, tagging, vehicle), the standard spawns
// at the level's spawn points, the spawn requests of objectives and story
// scripts, and the mementos and recycles of enemies left behind.
#include <algorithm>
#include <cmath>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyEnemyCommonComponent.h"
#include "game/actors/KyGun.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/KyAnyValue.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/components/KyLevelQueries.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KyGamePerformance.h"

namespace
{
constexpr const char* kSpawnStandardFn = "KyAiDirectorComponent::StandardSpawnEnemy";
constexpr uint32_t kSpawnMsgInformTriggered = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t kSpawnMsgIsInRetreat = KyHash::Compute("IsInRetreat");
constexpr uint32_t kSpawnMsgAllowedMemento = KyHash::Compute("IsAllowedToCreateMemento");
constexpr uint32_t kSpawnMsgAllowedRecycle = KyHash::Compute("IsAllowedToRecycle");
constexpr uint32_t kSpawnDeltaHealth = KyHash::Compute("deltahealth");
constexpr uint32_t kSpawnDeltaDamage = KyHash::Compute("deltadamage");
// Radius handed to the spawn point query, both for standard spawns and for category requests.
constexpr float kSpawnSearchRadius = 15.0f;

KyRandNumManager* SpawnRandom()
{
    return KyRandNumManager::GetInstance();
}

// Clears the top bit so that the seed stays non-negative when it is held as a signed 32-bit value.
// Each call uses up one draw of the shared generator.
uint32_t SpawnSeed()
{
    return SpawnRandom()->Draw() & 0x7FFFFFFFu;
}

// The tolerance grows with the values but has a floor: 0.000001 for values up to 1, and about
// 0.001 for values near 1000.
bool SpawnNearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= std::max({1.0f, std::fabs(a), std::fabs(b)}) * 1e-6f;
}

KyStatModifier SpawnFloatModifier(uint32_t stat, float value)
{
    KyStatModifier modifier;
    modifier.stat = stat;
    modifier.SetFloat(value);
    return modifier;
}

// Returns a pointer into the list, valid only until the list grows or is cleared; null when the
// stat is not there.
KyStatModifier* SpawnFirst(std::vector<KyStatModifier>& list, uint32_t stat)
{
    for (KyStatModifier& entry : list)
        if (entry.stat == stat)
            return &entry;
    return nullptr;
}

// The weighted pick among the first eight candidates.
size_t SpawnPickCandidate(const std::vector<KyFindEnemySpawnsMessage::tFoundSpawn>& candidates)
{
    // Callers pass a list that is not empty. Weights are cut to whole numbers, so 2.7 counts as 2
    // and 0.9 as 0, and negative ones become 0 before the cast to unsigned.
    const size_t n = std::min<size_t>(8, candidates.size());
    uint32_t weights[8] = {};
    for (size_t i = 0; i < n; ++i)
        weights[i] = uint32_t(std::max(0.0f, candidates[i].weight));
    return size_t(SpawnRandom()->RandWeightedIndex(weights, int32_t(n)));
}

// The mode's entry of a category's chances (0 for a missing one).
float SpawnChance(const KyAiEnemyCategory& category, int32_t mode)
{
    // Mode 0 counts as missing too, so the first entry of the list is not used.
    if (mode <= 0 || size_t(mode) >= category.spawnchance.size())
        return 0.0f;
    return category.spawnchance[size_t(mode)];
}
}  // namespace

namespace KyAiDirectorLocal
{
// Carries the query's general fields over to what they mean for a spawn: kind is the entry
// animation, entityValue the depth and name the category. An empty name leaves the choice of
// category to the director.
KyAiDirectorComponent::SpawnPoint ToSpawnPoint(const KyFindEnemySpawnsMessage::tFoundSpawn& found)
{
    KyAiDirectorComponent::SpawnPoint point;
    point.position = found.position;
    point.entryAnimation = found.kind;
    point.depth = found.entityValue;
    point.category = found.name;
    point.weight = found.weight;
    return point;
}
}  // namespace KyAiDirectorLocal

// The component's own performance object goes before the game's. With neither the value is 0, and
// categories that require more than that are refused.
double KyAiDirectorComponent::GetPerformanceValue() const
{
    if (m_performance != nullptr)
        return m_performance->GetPerformance();
    if (IKyGameFlow* game = IKyGameFlow::Peek())
        if (const KyGamePerformance* performance = game->GetGamePerformance())
            return performance->GetPerformance();
    return 0.0;
}

// Searches the settings by name and gives null for an empty name or missing settings; SpawnEnemy
// accepts that null, so callers may pass the result straight on.
const KyAiEnemyCategory* KyAiDirectorComponent::FindCategoryByName(const char* name) const
{
    if (name == nullptr || *name == '\0' || m_settings == nullptr)
        return nullptr;
    return m_settings->FindEnemy(name);
}

// Starts by resetting the whole record, so whatever was set before the call is lost. Callers
// therefore set the spawn method, camera focus, palette and buffs afterwards.
void KyAiDirectorComponent::FillSpawnDataFromSpawnPoint(KyEnemyCharacterSpawnInfo& data, const SpawnPoint& point)
{
    data = KyEnemyCharacterSpawnInfo();
    data.positionX = point.position.x;
    data.positionY = point.position.y;
    data.spawnValue2 = uint32_t(point.entryAnimation);
    data.spawnValue1 = uint32_t(point.depth);
    data.objectiveRelated = point.objectiveRelated;
    data.spawnSeed = SpawnSeed();
}

// The single point where a finished record becomes an entity. A factory set on the director takes
// the place of the game's own creation; both get the network id range chosen by the flag.
KyEntity* KyAiDirectorComponent::CreateEnemyFromRecord(KyEnemyCharacterSpawnInfo& data)
{
    const char* range = m_useLocalCreateRemoveNetworkIdRange ? "LocalCreateRemoveEntities" : "DynamicEntities";
    if (m_enemyFactory != nullptr)
        return m_enemyFactory(m_enemyFactoryContext, data, range);
    return KyGameEntityUtils::CreateEnemyCharacterOnLocalPeer(data, range);
}

namespace
{
// `count` agents of the category alive at once, attached to nothing: the
// template's components with their states and the components a spawn adds.
void MakeAgentClones(const KyEntityTemplate& character, const KyAiEnemyCategory& category, int32_t count,
                     std::vector<KyComponentBase*>& clones)
{
    // The list may already hold clones of earlier categories; remembering where the new ones begin
    // keeps their start-up blocks from being made twice.
    const size_t first = clones.size();
    for (int32_t i = 0; i < count; ++i)
    {
        character.CloneComponents(clones);
        // An empty name means the component is not wanted, and a name the factory cannot make is
        // passed over, so neither leaves a null in the list.
        for (const char* added : {category.brain.CStr(), KyEnemyCommonComponent::kTypeName,
                                  category.allowedretreat ? "retreatreceiver" : ""})
            if (added[0] != '\0')
                if (KyComponentBase* component = KyComponentFactory::CreateComponent(added))
                    clones.push_back(component);
    }
    // Runs after all agents are cloned, so that components and start-up blocks exist together, as
    // they would with that many agents alive.
    for (size_t i = first; i < clones.size(); ++i)
        clones[i]->MakeStartUpBlocks();
}

// The agents whose memory is kept for each place of the register: the live
// one and those that left it but still lie in the level.
constexpr int32_t kAgentsKeptPerPlace = 3;
// The record lists of an agent's gun that hold records, and their room.
constexpr int32_t kGunRecordListsPerAgent = 6;
// Room for records in each list handed to the gun's reservation.
constexpr size_t kGunRecordRoom = 8;

// Clearing after the deletes leaves no dangling pointers and lets the same list serve the next
// category.
void DeleteClones(std::vector<KyComponentBase*>& clones)
{
    for (KyComponentBase* clone : clones)
        delete clone;
    clones.clear();
}
}  // namespace

// The clones are made only to be deleted again: what counts is the memory kept from them. Nothing
// is spawned or registered, and without a template library or categories the call does nothing.
void KyAiDirectorComponent::ReserveAgentMemory()
{
    KyEntityTemplateSource* library = KyGameServices::Get().m_levelTemplates;
    if (library == nullptr || m_categories == nullptr)
        return;
    // With a cap of 10, a category limited to 2 gets 3 * 2 = 6 clones and an unlimited one 3 * 10
    // = 30, while the guns reserve 6 * 30 = 180 record lists.
    const int32_t cap = GetHardMaximum();
    // The categories with a cap of their own are kept alive together, under
    // the others made one category at a time: every size then keeps what the
    // capped ones take together and what the most demanding other takes for
    // the whole cap, which covers any mix the register may hold.
    std::vector<KyComponentBase*> capped;
    std::vector<KyComponentBase*> clones;
    for (bool cappedPass : {true, false})
        for (const KyAiEnemyCategory& category : *m_categories)
        {
            // A maxcount of 0 means no limit of its own. A limit at or above the director's cap
            // restricts nothing and is handled as unlimited too.
            const bool hasCap = category.maxcount != 0 && int32_t(category.maxcount) < cap;
            if (hasCap != cappedPass || category.character.IsEmpty())
                continue;
            const KyEntityTemplate* character = library->FindTemplate(category.character.CStr());
            if (character == nullptr || !character->HasPrototype())
                continue;
            // More than the count: the agents gone from the register (dead
            // and lying, or on their way out) keep their components while
            // their places are filled again, a wave or two of them.
            MakeAgentClones(*character, category, kAgentsKeptPerPlace * (hasCap ? int32_t(category.maxcount) : cap),
                            cappedPass ? capped : clones);
            // In the first pass this list is empty and the capped clones stay alive. In the second
            // it frees one category before the next is made, so that their memory is reused and
            // not added up.
            DeleteClones(clones);
        }
    // Must wait until both passes are over, since the capped clones have to be alive beneath the
    // others.
    DeleteClones(capped);
    // Their guns' record lists: a few lists of each agent's gun hold records.
    KyGun::ReserveRecordRoom(size_t(kGunRecordListsPerAgent) * size_t(kAgentsKeptPerPlace * cap), kGunRecordRoom);
}

// Picks the modifiers for the current performance level, blends them towards the next range and
// caches the result. A null answer is not cached, so a call made before settings or performance
// exist is simply tried again later. The pointer leads into the spawn state and must not be kept
// beyond a change there.
const std::vector<KyStatModifier>* KyAiDirectorComponent::GetPerformanceLevelModifiers()
{
    SpawnState& s = *m_spawn;
    if (s.perfLevelModifiersCached)
        return &s.perfLevelModifiers;
    if (m_settings == nullptr)
        return nullptr;
    const KyGamePerformance* performance = m_performance;
    if (performance == nullptr)
        if (IKyGameFlow* game = IKyGameFlow::Peek())
            performance = game->GetGamePerformance();
    if (performance == nullptr)
        return nullptr;
    const float level = float(performance->GetPerformance());
    const auto& ranges = m_settings->perflevelranges;
    // The list size stands for "none found". The loop keeps the last range whose minimum is not
    // above the level, so the ranges must be in rising order: with minimums 0, 10 and 20, level 14
    // chooses the second.
    size_t chosen = ranges.size();
    for (size_t i = 0; i < ranges.size(); ++i)
        if (float(ranges[i].minperflevel) <= level)
            chosen = i;
    if (chosen == ranges.size())
        return nullptr;
    s.perfLevelModifiers = ranges[chosen].modifiers;
    // The last range has no successor and is used as it stands.
    if (chosen + 1 < ranges.size())
    {
        const KyAiPerfLevelRange& next = ranges[chosen + 1];
        const float span = float(next.minperflevel - ranges[chosen].minperflevel);
        // Level 14 between minimums 10 and 20 gives t = 0.4, so a modifier of 50 that becomes 100
        // in the next range counts as 70. Equal minimums would divide by zero, hence the test.
        const float t = span != 0.0f ? (level - float(ranges[chosen].minperflevel)) / span : 0.0f;
        for (KyStatModifier& modifier : s.perfLevelModifiers)
            for (const KyStatModifier& other : next.modifiers)
                if (other.stat == modifier.stat)
                {
                    // Whole-number stats stay whole, with the blended part cut towards zero: from
                    // 5 to 8 at t = 0.4 the step is 1.2, which gives 6. Stats found only in the
                    // next range are not added.
                    if (KyStatModifier::GetParamType(modifier.stat) == 1)
                        modifier.SetInt(modifier.GetInt() + int32_t(float(other.GetInt() - modifier.GetInt()) * t));
                    else
                        modifier.SetFloat(modifier.GetFloat() + (other.GetFloat() - modifier.GetFloat()) * t);
                    break;
                }
    }
    s.perfLevelModifiersCached = true;
    return &s.perfLevelModifiers;
}

// The order matters. Performance, multiplayer and aggression changes are gathered first, then a
// health override replaces the gathered health entry, and only after that is the ganged-up
// multiplier applied, so it acts on the override as well.
void KyAiDirectorComponent::ApplySpawnScaling(const KyAiEnemyCategory& category, KyEnemyCharacterSpawnInfo& data,
                                              std::vector<KyStatModifier>& modifiers)
{
    if (const std::vector<KyStatModifier>* perf = GetPerformanceLevelModifiers())
        for (const KyStatModifier& modifier : *perf)
            AddOrCombineModifierToList(modifiers, modifier);
    // A boss has its own health and damage percentages and gets 0 for the performance-level one.
    // Entries of 0 are skipped, so they add no empty modifier.
    const std::pair<uint32_t, float> scaling[] = {
        {kSpawnDeltaHealth, category.isboss ? m_mpBossHealthPercentage : m_mpEnemyHealthPercentage},
        {kSpawnDeltaHealth, category.isboss ? 0.0f : m_mpEnemyPerfLevelHealthPercent},
        {kSpawnDeltaDamage, category.isboss ? m_mpBossDeltaDamagePercentage : m_mpEnemyDeltaDamagePercentage}};
    for (const auto& [stat, value] : scaling)
        if (value != 0.0f)
            AddOrCombineModifierToList(modifiers, SpawnFloatModifier(stat, value));
    if (category.acceptaggressionmodifiers)
        GetAggressionModifiers(modifiers);
    // Replaces the value of the first health entry; where the list has none, nothing is added.
    if (data.healthOverride != 0.0f)
        if (KyStatModifier* health = SpawnFirst(modifiers, kSpawnDeltaHealth))
            health->SetFloat(data.healthOverride);
    // A negative value means that the caller gave no slot count, so the category's own is filled
    // in.
    if (data.definitionValue1 < 0.0f)
        if (const KyAiEnemyCategory* own = FindCategoryByHash(KyHash::Compute(category.name.CStr())))
            data.definitionValue1 = own->slotstaken;
    if (category.gangeduponenemy)
    {
        // Scales the percentage already there, then adds the multiplier's own share. With health
        // 40 and a multiplier of 1.5, 40 becomes 60 and 50 is added; summed, that is 110, the same
        // as 1.4 * 1.5 = 2.1 times the health.
        if (KyStatModifier* health = SpawnFirst(modifiers, kSpawnDeltaHealth))
            health->SetFloat(health->GetFloat() * m_gangedUpOnHealthMultiplier);
        AddOrCombineModifierToList(modifiers,
                                   SpawnFloatModifier(kSpawnDeltaHealth, (m_gangedUpOnHealthMultiplier - 1.0f) * 100.0f));
    }
}

namespace
{
// A spawn's own record (a local of the director's) lists its buffs and stat
// changes while the enemy is made: its lists take spares, and give them back
// when the record goes (the character keeps what it needs of them), so that
// a wave's spawns take no lists from the heap.
class SpawnRecordLists
{
public:
    // Takes a spare only for a list that has no room yet, and remembers which ones it took, so
    // that lists the caller brought along are not given away. Declare it after the record: it
    // holds a reference and must be destroyed first.
    explicit SpawnRecordLists(KyEnemyCharacterSpawnInfo& data)
        : m_data(data), m_buffs(data.buffNames.capacity() == 0), m_stats(data.statModifiers.capacity() == 0)
    {
        if (m_buffs)
            data.buffNames = KySpareVectors<KyStringFixed<64>>::Take(kBuffRoom);
        if (m_stats)
            data.statModifiers = KySpareVectors<KyEnemyStatModifier>::Take(kStatRoom);
    }
    // Gives back whatever lists the record holds at that moment, which is why SpawnEnemy has to
    // swap the director's kept list out of the record before it returns.
    ~SpawnRecordLists()
    {
        if (m_buffs)
            KySpareVectors<KyStringFixed<64>>::Give(std::move(m_data.buffNames));
        if (m_stats)
            KySpareVectors<KyEnemyStatModifier>::Give(std::move(m_data.statModifiers));
    }
    // A copy would give the same lists back a second time.
    SpawnRecordLists(const SpawnRecordLists&) = delete;
    SpawnRecordLists& operator=(const SpawnRecordLists&) = delete;

private:
    static constexpr size_t kBuffRoom = 8;
    static constexpr size_t kStatRoom = 16;
    KyEnemyCharacterSpawnInfo& m_data;
    bool m_buffs;
    bool m_stats;
};
}  // namespace

// Turns a category and a partly filled record into a registered enemy. The caller supplies
// position, seed and method; the steps here overwrite or extend the rest, and the record stays
// changed afterwards. A null category is an accepted input and gives null. The result is also null
// when the creation fails, and then nothing is registered.
KyEntity* KyAiDirectorComponent::SpawnEnemy(const KyAiEnemyCategory* category, KyEnemyCharacterSpawnInfo& data,
                                            const KyStringFixed<64>* forcedBuff)
{
    if (category == nullptr)
        return nullptr;
    // The parachute roll is drawn only for categories that allow it: with a chance of 25, a draw
    // of 0.20 (20) opens the parachute and one of 0.60 (60) does not.
    KyRandNumManager* random = SpawnRandom();
    // 1-2. Parachute and placement by the spawn scheme.
    if (category->allowedparachute && m_settings != nullptr &&
        m_settings->parachutechance >= random->RandUnit() * 100.0f)
        data.spawnValue2 = KyEnemySpawnEntryParachute;
    // True as well when the spawn point itself asked for a parachute, whatever the roll gave.
    const bool parachute = data.spawnValue2 == KyEnemySpawnEntryParachute;
    Math::KyVector2 position(data.positionX, data.positionY);
    const int32_t scheme = category->spawnscheme.type;
    // An enemy placed on the ground just outside the view is told which edge
    // it comes in at: -1 from the right (it runs left into view), 1 from the left.
    int32_t enteringSide = 0;
    // The sky comes first: a parachute overrules schemes 2 to 4, since an enemy that drops in
    // needs a place above.
    if (scheme == 1 || parachute)
    {
        // Requests that name a focus are placed around that point; the others leave the reference
        // point to FindSkyPosition.
        if (data.cameraFocusGiven)
            FindSkyPositionForFocus(position, *category, data.cameraFocusX, data.cameraFocusY);
        else
            FindSkyPosition(position, *category);
    }
    else if (scheme == 2 && !category->spawnscheme.allowedinxview)
    {
        // The search moves the position and reports the side: true stands for the right edge. The
        // entry animation is dropped because the enemy comes in from outside the view.
        enteringSide = FindOffscreenGroundPosition(position) ? -1 : 1;
        data.spawnValue2 = KyEnemySpawnEntryNone;
    }
    else if (scheme == 3)
        DetermineSpawnSideFromCategory(position, *category);
    else if (scheme == 4)
        data.spawnValue2 = KyEnemySpawnEntryNone;
    // The chosen position must be back in the record before the vehicle and the enemy are made
    // from it.
    data.positionX = position.x;
    data.positionY = position.y;

    // 3, 5, 6. What the category names.
    data.enemyDefinitionName = category->name;
    data.characterName = category->character;
    data.aiBrainName = category->brain;
    data.headFrame = category->headframe;
    data.shoulderFrame = category->shoulderframe;
    data.backpackFrame = category->backpackframe;
    data.retreatReceiver = category->allowedretreat;
    data.definitionFlag = category->disabletripping ? 1 : 0;
    data.boss = category->isboss;
    data.despawnDistance = category->despawndistance;
    data.definitionValue3 = category->killwaveslots;
    data.zoningDistance[0] = category->zoningdistance.base;
    data.zoningDistance[1] = category->zoningdistance.span;
    if (!category->buff.IsEmpty())
        data.buffNames.push_back(category->buff);
    // 7-8. Palette and gun, each with equal chances.
    if (!category->palettes.empty())
    {
        // Overwrites a palette name the caller may have set; a tag request further down can in
        // turn replace this one.
        data.paletteName = category->palettes[size_t(random->RandIndex(int32_t(category->palettes.size())))];
        if (category->paletteoverridesbuffs)
            data.latePalette = true;
    }
    if (!category->guns.empty())
        data.gunId = category->guns[size_t(random->RandIndex(int32_t(category->guns.size())))];
    // 9. The category's own modifiers.
    std::vector<KyStatModifier>& modifiers = m_spawn->spawnModifiers;
    // The list lives in the spawn state and is reused by each spawn, so its contents count only
    // until they are copied into the record below.
    modifiers.clear();
    for (const KyStatModifier& modifier : category->modifiers)
        AddOrCombineModifierToList(modifiers, modifier);
    // 10. Objective-target tagging by the latest request.
    if (category->objectivetarget)
    {
        // For these categories the flag is decided here alone; a value set by the caller does not
        // survive.
        data.objectiveTarget = false;
        // The tag requests are read under the director's lock, held until the chosen one has been
        // used, because the reference points into the list.
        KyAiDirectorLocal::DirectorLock lock(m_lock);
        if (!m_tagRequests.empty())
        {
            const TagRequest& request = m_tagRequests.back();
            // With no living target the chance is 100 whatever the request says, so that the
            // objective does not run out of targets. While one lives, a request with chance 0 tags
            // nobody.
            const float chance = IsAnyLivingObjectiveTarget() ? request.tagChance : 100.0f;
            if (chance > 0.0f && chance > random->RandUnit() * 100.0f)
            {
                data.objectiveTarget = true;
                if (!request.palette.IsEmpty())
                {
                    data.paletteName = request.palette;
                    data.latePalette = true;
                }
                // Added behind the buffs already listed, so the category's own buff and the
                // caller's stay.
                data.buffNames.insert(data.buffNames.end(), request.buffNames.begin(), request.buffNames.end());
            }
        }
    }
    // 11-13. Level buffs, library buffs and the incompatible pairs.
    AddSpawnBuffs(*category, data.buffNames, forcedBuff);
    // 14-19. Performance, multiplayer and aggression scaling, slots.
    ApplySpawnScaling(*category, data, modifiers);
    // The record borrows the kept list for its creation and gives it back.
    data.statModifiers.swap(m_spawn->spawnStats);
    // The kept list comes back from the previous spawn with its old entries still in it; clearing
    // removes them but keeps the room.
    data.statModifiers.clear();
    for (const KyStatModifier& modifier : modifiers)
    {
        KyEnemyStatModifier stat;
        stat.id = modifier.stat;
        // The record holds every value as a float, so stats of integer type are read as integers
        // first and then converted.
        stat.value = KyStatModifier::GetParamType(modifier.stat) == 1 ? float(modifier.GetInt()) : modifier.GetFloat();
        data.statModifiers.push_back(stat);
    }
    // 20. The vehicle the enemy rides.
    if (!category->vehicle.IsEmpty() && m_settings != nullptr)
        for (const KyAiNamedCharacter& vehicle : m_settings->vehicles)
            if (vehicle.name == category->vehicle)
            {
                // The vehicle is made before the enemy because the record has to carry its handle.
                // If its creation fails, the enemy is spawned without one; the search ends at the
                // first matching name either way.
                const float at[2] = {data.positionX, data.positionY};
                if (KyEntity* entity = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(
                        at, int32_t(data.spawnValue1), vehicle.character.CStr(), 1, false, true, KyAnyValue()))
                    data.vehicle = entity->GetHandle();
                break;
            }
    // 21-22. Create and register.
    KyEntity* enemy = CreateEnemyFromRecord(data);
    // Returns the kept list to the spawn state and the record's own list to the record. It must
    // happen on failure too, so it stands before the null test.
    m_spawn->spawnStats.swap(data.statModifiers);
    data.statModifiers.clear();
    if (enemy != nullptr)
    {
        // Registered under the hash of the category name.
        RegisterActiveEnemy(KyHash::Compute(category->name.CStr()), enemy->GetHandle());
        if (enteringSide != 0)
        {
            // The side can only be told to an existing enemy, so it goes out as a message after
            // the creation; 0 means there is nothing to tell.
            KyEntityMessage side(KyHash::Compute("InformUserData"));
            side.SetArgument(enteringSide);
            enemy->HandleMessage(side);
        }
        // This extra health is added to the living enemy and not through the record, so the
        // override and the ganged-up multiplier do not touch it.
        if (m_deltaEnemyHp != 0.0f)
        {
            const KyStatModifier health = SpawnFloatModifier(kSpawnDeltaHealth, m_deltaEnemyHp);
            KyStatModifierMessage::Add(enemy->GetHandle(), health);
        }
    }
    // 23. A boss is reported whether or not it came.
    if (category->isboss)
        KyMetricsPlayerStatsMessage::InformBossSpawned();
    return enemy;
}

// --- Standard spawns --------------------------------------------------------

KyEntity* KyAiDirectorComponent::StandardSpawnEnemy(ChosenCategory& chosen)
{
    // Searches around the player group and passes on its horizontal speed, so that the query can
    // take the movement into account.
    return StandardSpawnAround(chosen, m_playerGroupPosition, m_playerGroupVelocity.x);
}

KyEntity* KyAiDirectorComponent::StandardSpawnEnemy(ChosenCategory& chosen, float x, float y)
{
    // A fixed place has no movement of its own, hence 0.
    return StandardSpawnAround(chosen, Math::KyVector2(x, y), 0.0f);
}

// Finds a spawn point, chooses a category for it and spawns. A null result has several causes: no
// point and no flyer, no category to pick, too little performance, or a failed creation. The
// chosen category and chance are filled in for the last two, so they do not prove that an enemy
// came.
KyEntity* KyAiDirectorComponent::StandardSpawnAround(ChosenCategory& chosen, const Math::KyVector2& centre,
                                                     float movement)
{
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo query(centre, kSpawnSearchRadius);
    query.avoidPoint = m_spawn->lastSpawnPosition;
    KyFindEnemySpawnsMessage::Send(query, movement);
    auto& candidates = query.results;
    if (candidates.empty())
    {
        // Without spawn points only a flyer can still come. Its made-up candidate has a name and a
        // weight but no position, so the category's spawn scheme has to place it.
        const KyAiEnemyCategory* flyer = PickFlyerCategory();
        if (flyer == nullptr)
            return nullptr;
        KyFindEnemySpawnsMessage::tFoundSpawn madeUp;
        madeUp.name = flyer->name;
        madeUp.weight = 100.0f;
        candidates.push_back(madeUp);
    }
    size_t index = SpawnPickCandidate(candidates);
    // Avoids using the same point twice in a row: it is moved to the back and the draw repeated
    // once. With more than eight candidates it thereby leaves the eight that are drawn from. A
    // single candidate is used even if it repeats.
    if (candidates.size() >= 2 && SpawnNearlyEqual(candidates[index].position.x, m_spawn->lastSpawnPosition.x) &&
        SpawnNearlyEqual(candidates[index].position.y, m_spawn->lastSpawnPosition.y))
    {
        std::swap(candidates[index], candidates.back());
        index = SpawnPickCandidate(candidates);
    }
    const SpawnPoint point = KyAiDirectorLocal::ToSpawnPoint(candidates[index]);
    const KyAiEnemyCategory* category = nullptr;
    float chance = 0.0f;
    // A point that names a category fixes the choice, reported as chance 100. If the name is
    // unknown, the weighted pick below takes over and sets its own chance.
    if (!point.category.IsEmpty())
    {
        category = FindCategoryByHash(KyHash::Compute(point.category.CStr()));
        chance = 100.0f;
    }
    if (category == nullptr)
    {
        category = PickStandardCategory(chance);
        if (category == nullptr)
            return nullptr;
    }
    chosen.name = category->name;
    chosen.chance = chance;
    if (GetPerformanceValue() < double(category->GetPerformanceRequired()))
        return nullptr;
    KyEnemyCharacterSpawnInfo data;
    const SpawnRecordLists lists(data);
    FillSpawnDataFromSpawnPoint(data, point);
    data.spawnMethod = "Standard";
    // Opened before SpawnEnemy and alive until the return, so that the origin holds while the
    // enemy is created and registered.
    const KyAiDirectorLocal::SpawnOriginScope origin(m_spawn->spawningOrigin, SpawnOrigin::kHeldToCap);
    // Scheme 1 places the enemy in the sky, so the depth of the ground point is not used.
    if (category->spawnscheme.type == 1)
        data.spawnValue1 = 0;
    KyEntity* enemy = SpawnEnemy(category, data, nullptr);
    // Stores the point's position and not where the enemy ended up, because the next call compares
    // it with candidate points. A failed spawn leaves the old one in place.
    if (enemy != nullptr)
        m_spawn->lastSpawnPosition = point.position;
    return enemy;
}

// Draws one random number and walks the shares of the eligible categories until their sum passes
// it. The chance is written, as a percentage, only when a category is returned; on null it keeps
// the caller's value.
const KyAiEnemyCategory* KyAiDirectorComponent::PickStandardCategory(float& chance)
{
    const int32_t mode = GetCurrentGameMode(true);
    const float r = SpawnRandom()->RandUnit();
    const auto& banned = m_spawn->softBannedCategories;
    KySpareVectors<const KyAiEnemyCategory*>::Scoped eligibleList;
    std::vector<const KyAiEnemyCategory*>& eligible = eligibleList.List();
    eligible.reserve(m_categories->size());  // one block the first time, not one a doubling
    // Summed over the eligible categories only, so the shares are spread anew when some are banned
    // or at their limit.
    float total = 0.0f;
    for (const KyAiEnemyCategory& category : *m_categories)
        if (IsCategoryBelowMaxCount(category) &&
            std::find(banned.begin(), banned.end(), KyHash::Compute(category.name.CStr())) == banned.end())
        {
            eligible.push_back(&category);
            total += SpawnChance(category, mode);
        }
    const auto& adjustments = m_spawn->categoryChanceAdjustments;
    float cumulative = 0.0f;
    if (adjustments.empty())
    {
        for (const KyAiEnemyCategory* category : eligible)
        {
            // With chances 20, 30 and 50 and a draw of 0.4, the sum goes 0.2, then 0.5, so the
            // second category is returned with a chance of 30.
            const float c = SpawnChance(*category, mode);
            if (total <= 0.0f || c <= 0.0f)
                continue;
            const float p = c / total;
            cumulative += p;
            if (cumulative > r)
            {
                chance = p * 100.0f;
                return category;
            }
        }
        // Reached when no eligible category has a chance in this mode, or when rounding leaves the
        // sum just short of the draw.
        return nullptr;
    }
    KySpareVectors<float>::Scoped deltaList;
    std::vector<float>& deltas = deltaList.List();
    // A spare list may come with old contents, so each delta is set to 0 here.
    deltas.assign(eligible.size(), 0.0f);
    float adjusted = 0.0f;   // A: the sum of the deltas
    float unadjusted = 0.0f; // U: the chances without an adjustment
    for (size_t i = 0; i < eligible.size(); ++i)
    {
        const float c = SpawnChance(*eligible[i], mode);
        const uint32_t hash = KyHash::Compute(eligible[i]->name.CStr());
        auto entry = std::find_if(adjustments.begin(), adjustments.end(),
                                  [hash](const std::pair<uint32_t, float>& a) { return a.first == hash; });
        if (entry == adjustments.end())
        {
            unadjusted += c;
            continue;
        }
        float g = 0.0f;
        if (total > 0.0f)
        {
            const float f = c / total;
            // Keeps each share between 0 and 1: a category at 0.8 asking for +0.3 gets only +0.2,
            // and one at 0.1 asking for -0.3 loses only 0.1.
            g = entry->second > 0.0f ? std::min(entry->second, 1.0f - f) : std::max(entry->second, -f);
        }
        deltas[i] = g;
        adjusted += g;
    }
    // With chances 50, 30 and 20 and +0.2 for the first, the shares become 0.7, then 0.3 - 30/50 *
    // 0.2 = 0.18 and 0.2 - 20/50 * 0.2 = 0.12, which again add up to 1.
    for (size_t i = 0; i < eligible.size(); ++i)
    {
        const float c = SpawnChance(*eligible[i], mode);
        const float g = deltas[i];
        const float f = total > 0.0f && c > 0.0f ? c / total : 0.0f;
        float l = f + g;
        // The categories without an adjustment give up what the others gained,
        // in proportion to their chances; with none of them left (U = 0)
        // there is nobody to take it from.
        if (l > 0.0f && g <= 0.0f && unadjusted != 0.0f)
            l -= (c / unadjusted) * adjusted;
        // Skipping shares of 0 or less keeps the running sum from falling, which the walk depends
        // on.
        if (l <= 0.0f)
            continue;
        cumulative += l;
        if (cumulative > r)
        {
            chance = l * 100.0f;
            return eligible[i];
        }
    }
    return nullptr;
}

// The same walk over flyers only. Category limits still hold, but soft bans and chance adjustments
// are not looked at here. Null when no flyer is free or none has a chance in this mode.
const KyAiEnemyCategory* KyAiDirectorComponent::PickFlyerCategory()
{
    const int32_t mode = GetCurrentGameMode(true);
    const float r = SpawnRandom()->RandUnit();
    std::vector<const KyAiEnemyCategory*> flyers;
    float total = 0.0f;
    for (const KyAiEnemyCategory& category : *m_categories)
        if (category.isflyer && IsCategoryBelowMaxCount(category))
        {
            flyers.push_back(&category);
            total += SpawnChance(category, mode);
        }
    float cumulative = 0.0f;
    for (const KyAiEnemyCategory* category : flyers)
    {
        if (total <= 0.0f)
            break;
        const float e = SpawnChance(*category, mode) / total;
        if (e <= 0.0f)
            continue;
        cumulative += e;
        if (r < cumulative)
            return category;
    }
    return nullptr;
}

// --- Spawn requests ---------------------------------------------------------

int32_t KyAiDirectorComponent::HandleRequestSpawnEnemyMessage(KyEntityMessage& message)
{
    // Tested before anything is read or drawn, so a refused message has no effect at all.
    if (KyRequestSpawnEnemyMessageDefs::RefuseInWorldTick(message))
        return kMsgResultNoMatch;
    // The const is cast away because the answer goes back into the sender's own structure, as
    // spawnedEnemy.
    KyRequestSpawnEnemyMessageDefs::MessageData* request =
        const_cast<KyRequestSpawnEnemyMessageDefs::MessageData*>(
            message.GetPointerArgument<KyRequestSpawnEnemyMessageDefs::MessageData>());
    if (request == nullptr)
        return kMsgResultNotHandled;
    KyEnemyCharacterSpawnInfo data;
    const SpawnRecordLists lists(data);
    data.positionX = request->position.x;
    data.positionY = request->position.y;
    // The request's options and count fill the two fields that a spawn point fills with its depth
    // and entry animation.
    data.spawnValue1 = request->options;
    data.spawnValue2 = uint32_t(request->count);
    // Host-only requests are refused on other machines, but only where a user manager exists;
    // without one the request goes through.
    if (request->hostOnly && KyGameServices::Get().m_userManager != nullptr && !IsHost())
        return kMsgResultNotHandled;
    data.spawnSeed = SpawnSeed();
    data.spawnMethod = "Special Request";
    // The name is an enemy category of the settings (what objectives and
    // story scripts ask for) or a character template (what a level's spawner
    // names); only a category has a limit to respect.
    const char* name = request->categoryName.CStr();
    // Points into the request, which outlives this call; null means that no buff is forced.
    const KyStringFixed<64>* forcedBuff = request->secondName.IsEmpty() ? nullptr : &request->secondName;
    KyEntity* enemy = nullptr;
    // Categories are tried first, so a category hides a character template of the same name.
    if (const KyAiEnemyCategory* category = FindCategoryByName(name))
    {
        if (!request->respectCategoryLimit || IsCategoryBelowMaxCount(*category))
            enemy = SpawnEnemy(category, data, forcedBuff);
    }
    else
        enemy = SpawnEnemyFromTemplate(name, data, forcedBuff);
    // An empty handle tells the sender that nothing was spawned. The message counts as handled
    // even then, so the sender must look at the handle and not at the result.
    request->spawnedEnemy = enemy != nullptr ? enemy->GetHandle() : KyEntityHandle();
    return kMsgResultHandled;
}

// Skips all of SpawnEnemy: no placement, scaling, tagging or level buffs. The name is checked
// against the character manager first, so an unknown one ends in a warning and not in a creation
// attempt.
KyEntity* KyAiDirectorComponent::SpawnEnemyFromTemplate(const char* name, KyEnemyCharacterSpawnInfo& data,
                                                        const KyStringFixed<64>* forcedBuff)
{
    const KyCharacterManager* characters = KyGameServices::Get().m_characterManager;
    if (name == nullptr || *name == '\0' || characters == nullptr ||
        characters->FindCharacterTemplate(name) == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyAiDirectorComponent::HandleRequestSpawnEnemyMessage",
              "Unknown enemy '%s': neither an enemy category nor a character template", name != nullptr ? name : "");
        return nullptr;
    }
    // The template is the whole enemy: it stands where it was asked to, as
    // its entry animation says, with nothing of a category added.
    data.characterName = name;
    if (forcedBuff != nullptr)
        data.buffNames.push_back(*forcedBuff);
    KyEntity* enemy = CreateEnemyFromRecord(data);
    // Registered under the hash of the template name, since there is no category to name.
    if (enemy != nullptr)
        RegisterActiveEnemy(KyHash::Compute(name), enemy->GetHandle());
    return enemy;
}

namespace
{
// Tells the requester which enemy it got; a failed spawn or an invalid requester sends nothing.
void SpawnInformOne(const KyEntityHandle& requester, KyEntity* enemy)
{
    if (enemy == nullptr || !requester.IsValid())
        return;
    // The message carries a pointer to this local list, so a receiver that wants to keep the
    // handles must copy them during the call.
    KyAiDirectorComponent::HandleList handles{enemy->GetHandle()};
    KyEntityMessage inform(kSpawnMsgInformTriggered);
    inform.SetArgument<KyAiDirectorComponent::HandleList*>(&handles);
    inform.SetResult<int32_t>(-1);
    KyAiDirectorLocal::Send(requester, inform);
}
}  // namespace

// Spawns a category for an objective, on the host only; elsewhere the message is reported as not
// matched. Once on the host the answer is handled even if nothing could be spawned, and the
// requester learns of a success through SpawnInformOne.
int32_t KyAiDirectorComponent::HandleRequestSpawnEnemyCategoryMessage(KyEntityMessage& message)
{
    if (KyGameServices::Get().m_userManager == nullptr || !IsHost())
        return kMsgResultNoMatch;
    // The payload may come by value or by pointer; both forms are tried.
    const spawnEnemyCategoryWithBuffAndPalette* payload = message.Argument().Cast<spawnEnemyCategoryWithBuffAndPalette>();
    if (payload == nullptr)
        payload = message.GetPointerArgument<spawnEnemyCategoryWithBuffAndPalette>();
    if (payload == nullptr)
        return kMsgResultHandled;
    // The requester's handle travels in the message's result field, so it is read from there.
    const KyEntityHandle requester = message.GetResult<KyEntityHandle>();
    const Math::KyVector2 group = m_playerGroupPosition;
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo query(group, kSpawnSearchRadius);
    // Without this flag the query is not sent and its results stay empty, which leads to the
    // camera-based place below.
    if (payload->useSpawnPoints)
    {
        query.avoidPoint = m_spawn->lastSpawnPosition;
        KyFindEnemySpawnsMessage::Send(query, 0.0f);
    }
    KyEnemyCharacterSpawnInfo data;
    const SpawnRecordLists lists(data);
    const KyAiEnemyCategory* category = FindCategoryByHash(payload->categoryHash);
    if (query.results.empty())
    {
        float cameraX = 0.0f;
        if (KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
            cameraX = camera->GetPositionX();
        // Comes in on the side of the camera where the group stands: with the camera at 10, a
        // group at 12 gives 27 and a group at 8 gives -7. Without a camera, 0 serves as its
        // position.
        data.positionX = group.x >= cameraX ? group.x + 15.0f : group.x - 15.0f;
        data.positionY = group.y - 4.0f;
        data.objectiveRelated = true;
        data.spawnSeed = SpawnSeed();
    }
    else
        FillSpawnDataFromSpawnPoint(data, KyAiDirectorLocal::ToSpawnPoint(query.results[SpawnPickCandidate(query.results)]));
    data.spawnMethod = "Objective Recycle";
    // Set after the record is filled, which would reset it. The focus makes a sky placement look
    // around the player group.
    data.cameraFocusGiven = true;
    data.cameraFocusX = group.x;
    data.cameraFocusY = group.y;
    if (!payload->palette.IsEmpty())
        data.paletteName = payload->palette;
    data.buffNames.insert(data.buffNames.end(), payload->buffNames.begin(), payload->buffNames.end());
    // An unknown category hash arrives here as null and ends in the logged failure below.
    KyEntity* enemy = SpawnEnemy(category, data, nullptr);
    if (enemy != nullptr)
        SpawnInformOne(requester, enemy);
    else
        KyLog(kLogStatus, g_logChannelDefault, "KyAiDirectorComponent::HandleRequestSpawnEnemyCategoryMessage",
              "Failed to spawn enemy");
    return kMsgResultHandled;
}

// Spawns a category at the place a story script names, on the host only. The focus is the spawn
// place itself and not the player group, so an enemy from the sky comes down around the scripted
// point. A failure gives the requester no message.
int32_t KyAiDirectorComponent::HandleRequestStorySpawnEnemyCategoryMessage(KyEntityMessage& message)
{
    if (KyGameServices::Get().m_userManager == nullptr || !IsHost())
        return kMsgResultNoMatch;
    const simpleSpawnStruct* payload = message.GetPointerArgument<simpleSpawnStruct>();
    if (payload == nullptr)
        payload = message.Argument().Cast<simpleSpawnStruct>();
    if (payload == nullptr)
        return kMsgResultHandled;
    KyEnemyCharacterSpawnInfo data;
    const SpawnRecordLists lists(data);
    data.spawnMethod = "Story";
    data.positionX = payload->x;
    data.positionY = payload->y;
    data.cameraFocusGiven = true;
    data.cameraFocusX = payload->x;
    data.cameraFocusY = payload->y;
    data.objectiveRelated = true;
    data.spawnSeed = SpawnSeed();
    KyEntity* enemy = SpawnEnemy(FindCategoryByHash(KyHash::Compute(payload->name.CStr())), data, nullptr);
    SpawnInformOne(message.GetResult<KyEntityHandle>(), enemy);
    return kMsgResultHandled;
}

// Starts the cooldown, during which recycle requests stand still, and forgets the mementos, so
// enemies left behind before the objective do not return from them. Recycle requests are kept. The
// staggered spawns are dropped only in levels of type 1.
int32_t KyAiDirectorComponent::HandleObjectiveCompleteImmediateMessage()
{
    m_spawnCooldownTimer = m_settings != nullptr ? m_settings->postobjectivecooldown : 0.0f;
    m_spawn->mementos.clear();
    if (KyLevelUtils::GetLevelType() == 1)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyAiDirectorComponent::HandleObjectiveCompleteImmediateMessage",
              "Clearing staggered enemy collections after objective complete in bonus level");
        m_spawn->staggerRequests.clear();
        m_spawn->specialStaggerRequests.clear();
    }
    return kMsgResultHandled;
}

// --- Mementos and recycling -------------------------------------------------

void KyAiDirectorComponent::RecordRemovedEnemy(const KyEntityHandle& handle)
{
    // The handle must still resolve, so this has to run before the entity is gone. One enemy can
    // leave a memento, a recycle request, both or neither.
    KyEntity* enemy = KyAiDirectorLocal::Resolve(handle);
    if (enemy == nullptr || m_settings == nullptr)
        return;
    // These questions are answered by the result code: handled means yes. An enemy in retreat
    // leaves nothing behind.
    KyEntityMessage retreat(kSpawnMsgIsInRetreat);
    if (KyAiDirectorLocal::Send(handle, retreat) == kMsgResultHandled)
        return;
    const Math::KyVector2 at(enemy->GetPosition().x, enemy->GetPosition().y);
    KyEntityMessage category(KyAiDirectorLocal::kMsgGetAICategory);
    // Gives the entity an empty name to write its category into.
    category.SetArgument(KyStringFixed<64>());
    if (KyAiDirectorLocal::Send(handle, category) == kMsgResultHandled)
    {
        KyEntityMessage allowed(kSpawnMsgAllowedMemento);
        if (KyAiDirectorLocal::Send(handle, allowed) == kMsgResultHandled)
        {
            Memento memento;
            memento.position = at;
            memento.category = category.GetArgument<KyStringFixed<64>>();
            // Kept squared so that the update can compare without a root: a distance of 20 is
            // stored as 400. Distance and lifetime are fixed here, and later changes of the
            // settings do not reach this memento.
            memento.respawnDistanceSquared = m_settings->mementorespawndist * m_settings->mementorespawndist;
            memento.timeLeft = m_settings->mementoexpirationtime;
            m_spawn->mementos.push_back(memento);
        }
    }
    KyEntityMessage recycle(kSpawnMsgAllowedRecycle);
    if (KyAiDirectorLocal::Send(handle, recycle) != kMsgResultHandled || m_settings->recyclechance <= 0.0f)
        return;
    KyRandNumManager* random = SpawnRandom();
    // With a chance of 30, a draw of 0.25 (25) goes on and one of 0.45 (45) ends here.
    if (m_settings->recyclechance < random->RandUnit() * 100.0f)
        return;
    // The clamp keeps the delay inside the configured range: from 4 to 10, a draw of 0.5 gives 7.
    const float r2 = std::clamp(random->RandUnit(), 0.0f, 1.0f);
    RecycleRequest request;
    request.position = at;
    request.delay =
        m_settings->recycledelay.m_from + (m_settings->recycledelay.m_to - m_settings->recycledelay.m_from) * r2;
    m_spawn->recycleRequests.push_back(request);
}

// Brings back remembered enemies when the player group comes near, and ages the others. Only the
// host does this.
void KyAiDirectorComponent::UpdateMementos(float dt)
{
    if (KyGameServices::Get().m_userManager == nullptr || !IsHost())
        return;
    auto& mementos = m_spawn->mementos;
    // Runs from the back, so erasing an entry does not shift those still to be visited.
    for (size_t i = mementos.size(); i-- > 0;)
    {
        const float dx = mementos[i].position.x - m_playerGroupPosition.x;
        const float dy = mementos[i].position.y - m_playerGroupPosition.y;
        // A memento comes back only into a free slot; until then it waits
        // (its time runs on).
        if (dx * dx + dy * dy <= mementos[i].respawnDistanceSquared && IsOkayToSpawnEnemy(true))
        {
            // Copied because the erase destroys the entry. It is removed before the spawn, so each
            // memento gets one attempt, whether or not an enemy comes of it.
            const Memento memento = mementos[i];
            mementos.erase(mementos.begin() + std::ptrdiff_t(i));
            KyEnemyCharacterSpawnInfo data;
            const SpawnRecordLists lists(data);
            data.positionX = memento.position.x;
            data.positionY = memento.position.y;
            data.spawnMethod = "Memento";
            const KyAiDirectorLocal::SpawnOriginScope origin(m_spawn->spawningOrigin, SpawnOrigin::kHeldToCap);
            if (SpawnEnemy(FindCategoryByName(memento.category.CStr()), data, nullptr) != nullptr)
                m_retreatCheckMode = 2;
            // The entry at this index is gone, so the ageing below must not run for it.
            continue;
        }
        mementos[i].timeLeft -= dt;
        if (mementos[i].timeLeft <= 0.0f)
            mementos.erase(mementos.begin() + std::ptrdiff_t(i));
    }
}

// Lets each request wait out its delay and a free slot, then tries once to bring in an enemy at
// the edge of the view. During the spawn cooldown the delays do not run down either.
void KyAiDirectorComponent::UpdateRecycleRequests(float dt)
{
    if (m_spawnCooldownTimer > 0.0f)
        return;
    auto& requests = m_spawn->recycleRequests;
    for (size_t i = requests.size(); i-- > 0;)
    {
        requests[i].delay -= dt;
        // A recycled enemy comes back only into a free slot; until then the
        // request waits.
        if (requests[i].delay > 0.0f || !IsOkayToSpawnEnemy(true))
            continue;
        // From here on the request is used up: without a camera, ground or a fitting category it
        // is not tried again.
        const RecycleRequest request = requests[i];
        requests.erase(requests.begin() + std::ptrdiff_t(i));
        KyCameraOrthographic camera;
        if (!KyCameraUtils::CopyActiveCamera(0.0f, camera))
            continue;
        const Math::KyAABB view = camera.GetViewRect();
        const float centre = (view.m_minX + view.m_maxX) * 0.5f;
        // The enemy returns on the opposite side, 1.5 outside the view. With a view from 0 to 20,
        // one left at 14 comes back at -1.5 and one left at 6 at 21.5.
        const float x = request.position.x > centre ? view.m_minX - 1.5f : view.m_maxX + 1.5f;
        // The hit list is a shared member, so hits of an earlier cast must go first.
        m_rayHits.clear();
        CastRayFan(Math::KyVector2(x, request.position.y - 11.5f), Math::KyVector2(x, request.position.y - 11.5f), 1,
                   Math::KyVector2(0.0f, 60.0f), 3, true);
        if (m_rayHits.empty())
            continue;
        // Several hits mean several heights to stand on, and one is drawn; a single hit needs no
        // draw.
        const size_t hit = m_rayHits.size() >= 2 ? size_t(SpawnSeed() % uint32_t(m_rayHits.size())) : 0;
        ChosenCategory chosen;
        if (RecycleSpawnEnemy(chosen, x, m_rayHits[hit].point.y) != nullptr)
            m_retreatCheckMode = 2;
    }
}

// Draws a category up to three times, because a pick may be missing or need more performance than
// there is. The first that fits is final, even if its spawn fails. Unlike the standard spawn, the
// chosen category is filled in only when one fits.
KyEntity* KyAiDirectorComponent::RecycleSpawnEnemy(ChosenCategory& chosen, float x, float y)
{
    SpawnPoint point;
    point.position = Math::KyVector2(x, y);
    KyEnemyCharacterSpawnInfo data;
    const SpawnRecordLists lists(data);
    // The made-up point has a position only, so entry animation and depth keep their defaults.
    FillSpawnDataFromSpawnPoint(data, point);
    data.spawnMethod = "Recycle";
    const KyAiDirectorLocal::SpawnOriginScope origin(m_spawn->spawningOrigin, SpawnOrigin::kHeldToCap);
    for (int32_t attempt = 0; attempt < 3; ++attempt)
    {
        float chance = 0.0f;
        const KyAiEnemyCategory* category = PickStandardCategory(chance);
        if (category == nullptr || GetPerformanceValue() < double(category->GetPerformanceRequired()))
            continue;
        chosen.name = category->name;
        chosen.chance = chance;
        return SpawnEnemy(category, data, nullptr);
    }
    return nullptr;
}

// Appends the character templates that the spawn points and the helpful AI can call for, each
// once, also against names already in the list. The query is centred on the origin, so the radius
// has to reach all the spawn points that matter.
void KyAiDirectorCollectSpawnerTemplates(const KyAiDirectorSettings* ai, float radius,
                                         std::vector<KyStringFixed<64>>& out)
{
    if (ai == nullptr)
        return;
    auto addOnce = [&out](const KyStringFixed<64>& name) {
        if (!name.IsEmpty() && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    };
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo query(Math::KyVector2(0.0f, 0.0f), radius);
    KyFindEnemySpawnsMessage::Send(query, 0.0f);
    for (const auto& spawn : query.results)
    {
        // A point names a category, while the caller needs the character behind it. Points with an
        // empty or unknown name add nothing.
        const uint32_t hash = KyHash::Compute(spawn.name.CStr());
        const auto category = std::find_if(ai->categories.begin(), ai->categories.end(),
                                           [hash](const KyAiEnemyCategory& c) { return c.nameHash == hash; });
        if (category != ai->categories.end())
            addOnce(category->character);
    }
    // Helpers are added whatever the query found, since they are listed in the settings and not at
    // spawn points.
    for (const auto& helper : ai->helpfulai)
        addOnce(helper.character);
}
