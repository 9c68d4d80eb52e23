#pragma once

// The AI director's spawning records: spawn-rule instances and their stagger
// requests, the orders a trigger hands to each enemy, mementos and recycle
// requests, and the state the spawning update keeps between frames. Read by
// the director's spawning sources, the benchmark and the tests; the
// director's own header only names these types.
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"

struct KyAiSpawnRule;
struct KyAiDirectorSettings;
namespace KyFindEnemySpawnsMessage
{
struct tFoundSpawn;
}

// The spawn record of one enemy: the character manager builds the enemy from
// it and hands it to the enemy's common component. Of the director's fields,
// the entry animation travels as spawnValue2, the depth as spawnValue1, the
// slots taken as definitionValue1 (negative: the category's), the kill-wave
// slots as definitionValue3, order flag A as spawnFlag3, order flag B as
// spawnFlag2, disable tripping as definitionFlag, allowed retreat as
// retreatReceiver, carries item as itemCarrierFull and palette after buffs as
// latePalette.
using KyEnemySpawnData = KyEnemyCharacterSpawnInfo;
// Entry animation 5: the enemy appears where it stands.
constexpr uint32_t KyEnemySpawnEntryNone = 5;
constexpr uint32_t KyEnemySpawnEntryParachute = 7;

// "RequestTriggerSpawnRuleTimer": a special rule instance for the requester.
struct KyRequestTriggerSpawnRuleWithTimerData
{
    KyStringFixed<64> ruleName;
    KyEntityHandle requester;
    bool carriesItem = false;
    std::vector<KyStringFixed<64>> buffNames;
};

// "RequestSpawnEnemyCategory": one enemy of the category for an objective.
struct spawnEnemyCategoryWithBuffAndPalette
{
    uint32_t categoryHash = 0xFFFFFFFFu;
    std::vector<KyStringFixed<64>> buffNames;
    KyStringFixed<64> palette;
    bool useSpawnPoints = false;
};

// A place where an enemy may spawn: a spawn point's answer or one the director
// makes up (an empty category: the director chooses).
struct KyAiDirectorComponent::SpawnPoint
{
    Math::KyVector2 position;
    int32_t entryAnimation = 0;
    int32_t depth = 0;
    KyStringFixed<64> category;
    bool objectiveRelated = false;
    float weight = 100.0f;
};

// One running spawn rule. Stagger requests name their instance by id, which
// no other instance of the program run ever gets.
struct KyAiDirectorComponent::SpawnRuleInstance
{
    const KyAiSpawnRule* rule = nullptr;
    int32_t categoryChoice = -1;
    uint32_t nameHash = 0xFFFFFFFFu;
    float chance = 0.0f;
    float rollTimer = 0.0f;
    float lifetime = 0.0f;
    bool carriesItem = false;
    bool waitingForStagger = false;
    bool buffNamesSent = false;
    // 0 roll failed, 1 spawn interval not elapsed, 2 triggered, 3 boss count not met.
    int32_t lastResult = 0;
    KyEntityHandle requester;
    std::vector<KyStringFixed<64>> buffNames;
    uint32_t id = 0;
    KyStringFixed<64> name;
};

// What a trigger hands down to every enemy it spawns.
struct KyAiDirectorComponent::SpawnRuleOrder
{
    bool flagA = true;
    bool keepEntry = true;
    bool flagB = true;
    bool explicitPosition = false;
    bool carriesItem = false;
    std::vector<KyStringFixed<64>> buffNames;
    KyStringFixed<64> palette;
    int32_t depth = 0;
    int32_t categoryChoice = -1;
    KyEntityHandle requester;
    Math::KyVector2 position;
    // Made for a request message, not by a rule's own roll.
    bool requested = false;
};

// A trigger whose enemies come one per interval. instanceId 0: made by a
// request message, no instance waits for it.
struct KyAiDirectorComponent::StaggerRequest
{
    uint32_t spawned = 0;
    uint32_t total = 0;
    float timer = 0.0f;
    float interval = 0.0f;
    SpawnRuleOrder order;
    const KyAiSpawnRule* rule = nullptr;
    uint32_t instanceId = 0;
};

// An enemy that fell behind the players: one of its category comes back here
// when they return before the memento expires.
struct KyAiDirectorComponent::Memento
{
    Math::KyVector2 position;
    KyStringFixed<64> category;
    float respawnDistanceSquared = 0.0f;
    float timeLeft = 0.0f;
};

// A fresh standard enemy that enters at the far edge of the view after a delay.
struct KyAiDirectorComponent::RecycleRequest
{
    Math::KyVector2 position;
    float delay = 0.0f;
};

// The category a standard or recycle spawn chose, with its chance in percent.
struct KyAiDirectorComponent::ChosenCategory
{
    KyStringFixed<64> name;
    float chance = 0.0f;
};

// A stepped move of the spawn interval from one value to another.
struct KyAiDirectorSpawnIntervalStep
{
    float from = 0.0f;
    float to = 0.0f;
    uint32_t step = 1;
    uint32_t steps = 1;
};

// The spawning update's state between frames.
struct KyAiDirectorComponent::SpawnState
{
    std::vector<SpawnRuleInstance> defaultInstances;
    std::vector<SpawnRuleInstance> specialInstances;
    bool defaultRulesAdded = false;
    std::vector<StaggerRequest> staggerRequests;
    std::vector<StaggerRequest> specialStaggerRequests;
    std::vector<Memento> mementos;
    std::vector<RecycleRequest> recycleRequests;
    // A spawn's stat modifiers, gathered and handed to its record: kept
    // between spawns with their room, so that a spawn allocates nothing.
    std::vector<KyStatModifier> spawnModifiers;
    std::vector<KyEnemyStatModifier> spawnStats;

    float slotsTaken = 0.0f;
    int32_t slotCapDelta = 0;
    int32_t hardMaxDelta = 0;
    float standardSpawnTimeDelta = 0.0f;
    float ruleRollTimeDelta = 0.0f;
    std::vector<std::pair<uint32_t, float>> categoryChanceAdjustments;
    // {chance in percent, buff name}; the buff library holds the buff.
    std::vector<std::pair<float, KyStringFixed<64>>> levelBuffs;
    std::vector<uint32_t> removedHordes;
    std::vector<uint32_t> softBannedCategories;
    // The categories whose first enemy a spawn rule has sent in this level
    // (each is logged once, when it comes).
    std::vector<uint32_t> sentCategories;
    // How the spawn that runs now came (a spawn outside every marked road
    // is a request): its enemy registers with it.
    SpawnOrigin spawningOrigin = SpawnOrigin::kRequested;
    // Level time to the next census of the crowd in the log.
    float censusTimer = 60.0f;

    float spawnIntervalStepTimer = 0.0f;
    float spawnIntervalRefreshTimer = 0.0f;
    std::vector<KyAiDirectorSpawnIntervalStep> spawnIntervalSteps;
    float ruleSyncTimer = 0.1f;

    std::vector<KyStatModifier> perfLevelModifiers;
    bool perfLevelModifiersCached = false;
    Math::KyVector2 lastSpawnPosition{1.17549435e-38f, 1.17549435e-38f};
    uint32_t nextInstanceId = 1;
    // The slot total of the running spawning update: every rule, stagger and
    // standard spawn asks for it, and it changes only when an enemy is
    // registered or unregistered (which drops it). Off: summed at each ask.
    bool reuseSlotTotal = true;
    bool inSpawningUpdate = false;
    bool slotTotalValid = false;
    float slotTotal = 0.0f;
};

namespace KyAiDirectorLocal
{
// Marks how the spawns made while it lives came; the mark before it comes
// back when it goes.
class SpawnOriginScope
{
public:
    using Origin = KyAiDirectorComponent::SpawnOrigin;
    SpawnOriginScope(Origin& mark, Origin origin) : m_mark(mark), m_before(mark) { m_mark = origin; }
    ~SpawnOriginScope() { m_mark = m_before; }
    SpawnOriginScope(const SpawnOriginScope&) = delete;
    SpawnOriginScope& operator=(const SpawnOriginScope&) = delete;

private:
    Origin& m_mark;
    Origin m_before;
};

// A spawn point's answer to "FindEnemySpawns" as the director's record.
KyAiDirectorComponent::SpawnPoint ToSpawnPoint(const KyFindEnemySpawnsMessage::tFoundSpawn& found);
// The power-up points of a level start, at most count of them: each chosen by
// a synchronised draw over the weights still left, its weight then spent, so
// that no point is used twice. The indices in the order chosen.
std::vector<int32_t> ChoosePowerupPoints(std::vector<uint32_t> weights, int32_t count);
}

// The character templates that the level's enemy spawners within the radius
// of the origin name (each AI category's once, in spawner order), then the
// helpful AIs', appended to out unless listed already. Nothing without settings.
void KyAiDirectorCollectSpawnerTemplates(const KyAiDirectorSettings* ai, float radius,
                                         std::vector<KyStringFixed<64>>& out);
