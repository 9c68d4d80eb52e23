#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyLevelModifierDataManager.h"

namespace KyGameObjectiveDataTypes
{
// Extraction and intel settings of the objectives file.
struct KyObjectiveConfig
{
    bool valid = true;
    uint32_t objectivesBeforeExtractMin = 0;
    uint32_t objectivesBeforeExtractMax = 0;
    float extractAreaTime = 0.0f;
    float extractObjectDistanceMin = 0.0f;
    float extractObjectDistanceMax = 0.0f;
    float defaultHighPoiPercent = 100.0f;
    float intelPerObjective = 0.0f;
    float chanceOfIntel = 0.0f;
    float extractAreaFallbackWidth = 2.25f;
    float afterExtractDeltaTimePercent = 0.0f;
    float minAfterExtractDeltaTimePercent = 0.0f;
    float fullScreenCompassVerticalAngleThreshold = 45.0f;
};

// One child element of a template as (name, text).
struct KyObjectiveProperty
{
    KyStringFixed<64> name;
    KyStringFixed<64> value;
};

using KyObjectivePropertyList = std::vector<KyObjectiveProperty>;

constexpr float kLargestFloat = 3.4028235e38f;

// The common data of one objective template.
struct KyObjectiveTemplateParams
{
    uint32_t typeHash = 0xFFFFFFFFu;
    uint32_t scoreEventHash = 0xFFFFFFFFu;
    KyStringFixed<64> id;
    KyStringFixed<64> soundtrack;
    KyStringFixed<64> arenaLeftWallEntity;
    KyStringFixed<64> arenaRightWallEntity;
    KyStringFixed<64> overridePalette;
    KyStringFixed<64> richPresenceId;
    double performanceScore = 0.0;
    float weight = 1.0f;
    float arenaWallOffsetX = 0.0f;
    float highPoiPercent = 100.0f;
    uint32_t minHeartsOnCompletion = 0;
    bool autoExtract = false;
    bool createVictoryExplosion = false;
    bool arenaWalls = false;
    bool usePositiveCountdown = false;
    bool isBoss = false;
    bool finalBoss = false;
    bool showIncomingBossUi = false;
    bool playObjectiveEndAnim = true;
    bool enableHorizontalBorderAdjustment = true;
    bool spawnLevelShopOnComplete = false;
    int32_t hudStyle = 0;
    double performanceRequired = 0.0;
    std::vector<KyLevelModifier> levelModifiers;
    std::vector<KyStringFixed<64>> buffs;
    std::vector<KyStringFixed<64>> removeBuffsOnEnd;
    // Needle off screen local, on screen local, off screen remote, on screen remote.
    KyStringFixed<0> compassClips[4];
    float compassBorderPixelsH = kLargestFloat;
    float compassBorderPixelsV = kLargestFloat;
    int32_t reminderMode = 0;
};

// One "template" element as read, before it becomes params.
struct KyObjectiveDefinition
{
    KyStringFixed<64> id;
    KyStringFixed<64> type;
    KyStringFixed<64> scoreEvent;
    KyStringFixed<64> soundtrack;
    KyStringFixed<64> arenaLeftWallEntity;
    KyStringFixed<64> arenaRightWallEntity;
    KyStringFixed<64> overridePalette;
    KyStringFixed<64> richPresenceId;
    double performanceScore = 0.0;
    float weight = 0.0f;
    float arenaWallOffsetX = 0.0f;
    float highPoiPercent = 0.0f;
    uint32_t minHeartsOnCompletion = 0;
    bool autoExtract = false;
    bool createVictoryExplosion = false;
    bool arenaWalls = false;
    bool usePositiveCountdown = false;
    bool isBoss = false;
    bool finalBoss = false;
    bool showIncomingBossUi = false;
    bool playObjectiveEndAnim = false;
    bool enableHorizontalBorderAdjustment = false;
    bool spawnLevelShopOnComplete = false;
    KyObjectivePropertyList properties;
    std::vector<KyLevelModifier> levelModifiers;
    std::vector<KyStringFixed<64>> removeBuffsOnEnd;
    std::vector<KyStringFixed<64>> buffs;
    int32_t hudStyle = 0;
    double performanceRequired = 0.0;
    KyStringFixed<0> compassClips[4];
    float compassBorderPixelsH = kLargestFloat;
    float compassBorderPixelsV = kLargestFloat;
    int32_t reminderMode = 0;
};

// One entry of a level modifier list as read: id, "type" text, "amount" text.
struct KyLevelModifierListEntry
{
    KyStringFixed<64> id;
    KyStringFixed<64> type;
    KyStringFixed<64> amount;
};

// One "element" of an objective set.
struct KyObjectiveSetElement
{
    KyStringFixed<64> id;
    float weight = 1.0f;
    int32_t minPerfLevel = -1;
    int32_t maxPerfLevel = -1;
};

// One "levelmodifier" of a level playlist's modifier set.
struct KyLevelPlaylistModifier
{
    KyStringFixed<64> name;
    KyStringFixed<64> instance;
    KyStringFixed<64> instancelist;
    std::vector<KyStringFixed<64>> disabledByProgressiveRules;
};

using KyLevelModifierSet = std::vector<KyLevelPlaylistModifier>;

// Which objective templates a mission may run, and how.
struct KyObjectivePlaylist
{
    int32_t mode = 0;  // 0 random, 1 sequential
    bool acceptTunableObjectiveAmount = true;
    int32_t objectivesBeforeExtractMin = -1;
    int32_t objectivesBeforeExtractMax = -1;
    bool sequentialAdvanceOnFail = false;
    bool sequentialLoop = false;
    std::vector<KyStringFixed<64>> objectiveIds;
    std::vector<std::vector<KyObjectiveSetElement>> objectiveSets;
    // Per entry of "objectives" in order: 0 the next id, 1 the next set.
    std::vector<uint32_t> entryKinds;
    std::vector<KyStringFixed<64>> awardEvents;
    std::vector<KyLevelModifierSet> modifierSets;
};
}  // namespace KyGameObjectiveDataTypes
