#pragma once

// Private to the defend, survival, destroy-prop and obtain-item objectives:
// their factory for the objective manager and the small pieces they share.
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyEntity;
class KyEntityHandle;
class KyHash;
class KyEntityMessage;
class KyGameObjectiveInstance;
class KyGameObjectiveTemplate;
class KyInputStream;
class KyLevelPoiTrackerComponent;
class KyOutputStream;
namespace KyGameObjectiveDataTypes
{
struct KyObjectiveConfig;
struct KyObjectiveTemplateParams;
}
namespace KyUpdateCompassMessage
{
struct CompassTexts;
}
struct KyLevelRange;

namespace KyDefendObjectiveKinds
{
// The running objective of the template's kind when it is one of these kinds
// ("defendobject", "defendcharacter", "survival", "destroyprop",
// "obtainenemyitem"); null for any other.
KyGameObjectiveInstance* Make(const KyGameObjectiveTemplate& objectiveTemplate,
                              const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float timePercent);

// Seconds as signed 8.8 fixed point, clamped to the 16-bit range (NaN as 0).
void WriteTime(KyOutputStream& stream, float seconds);
float ReadTime(KyInputStream& stream);
// Reads that check each byte first, so a snapshot cut anywhere is seen:
// false (and nothing taken) at the end of the stream.
bool CheckedRead8(KyInputStream& stream, uint8_t& value);
bool CheckedRead32(KyInputStream& stream, uint32_t& value);
bool CheckedReadTime(KyInputStream& stream, float& seconds);
// The tracked-entity tail of a snapshot: a count byte, that many 32-bit
// network ids, then the target's 32-bit id; false when cut short.
bool CheckedReadTrackedIds(KyInputStream& stream, std::vector<int32_t>& networkIds, int32_t& target);
// part / whole, 0 when the whole is 0 or the result is not finite.
float SafeRatio(float part, float whole);
// part / whole clamped to [0, 0.95] (0 for a zero whole).
float ClampedProgress(float part, float whole);
// The localised text of the key; empty without a text for it.
KyStringFixed<64> LocalisedLabel(const char* key);
// Compass marker 0 of list 1 shown at the position with the visibility mode
// and the objective's compass override; markers 1 to 3 hidden.
void ShowCompassTarget(int32_t visibilityMode, bool borderAdjustment, float x, float y, float z,
                       const KyUpdateCompassMessage::CompassTexts* compassOverride);
// One marker of list 1 per entity that resolves, in list order (more than
// four when there are more), each with the objective's compass override; the
// markers left below 4 hidden.
void ShowCompassMarkers(const std::vector<KyEntityHandle>& entities, int32_t visibilityMode, bool borderAdjustment,
                        const KyUpdateCompassMessage::CompassTexts* compassOverride);
// All four markers of list 1 hidden.
void HideCompassMarkers(bool borderAdjustment);
// The template's compass override: its needle clips and border widths.
KyUpdateCompassMessage::CompassTexts MakeCompassOverride(const KyGameObjectiveDataTypes::KyObjectiveTemplateParams& params);
// Undoes on the entity each listed buff that the buff library knows (the
// template's "removebuffonend"); nothing without a library.
void RemoveEndBuffs(const KyEntityHandle& entity, const std::vector<KyStringFixed<64>>& buffs);

// Asks the AI director to trigger each rule ("RequestTriggerEnemySpawnRule"),
// then to start each timer rule ("RequestTriggerSpawnRuleTimer"), in list
// order; the director appends the started instances' ids to instanceIds.
void TriggerAmbientRules(const std::vector<KyStringFixed<64>>& rules, const std::vector<KyStringFixed<64>>& timerRules,
                         std::vector<KyHash>& instanceIds);
// "RemoveSpawnRuleInstance" for each id, in order (the list keeps them).
void RemoveRuleInstances(const std::vector<KyHash>& instanceIds);

// The objective manager's victory explosion at the point.
void PlayVictoryExplosion(float x, float y);

// Where interest points can be placed: the level's range and the camera.
struct PlacementView
{
    const KyLevelRange* range = nullptr;
    float cameraX = 0.0f;
    float cameraY = 0.0f;
};
// False, with the warning of the missing one (level or camera) naming what,
// when either is missing.
bool GetPlacementView(const char* function, const char* what, PlacementView& view);
// The level's high-point tracker; null, with a warning under function, when
// the level has none.
const KyLevelPoiTrackerComponent* FindPoiTracker(const char* function);
// Grows box (min x, min y, max x, max y around the entity's own origin) by
// the entity's graphic bounds when it has any.
void MergeGraphicBounds(KyEntity* entity, float (&box)[4]);
// An enemy the objective spawned stays while it runs: no retreat (held with
// kind 7) and no memento. With a retreat end, one that cannot retreat is
// logged under the function's name.
void HoldSpawnedEnemy(const KyEntityHandle& handle, bool retreatAtEnd, const char* function);
// The retreat end: each valid enemy may retreat again and is sent away (kind 5).
void SendEndRetreat(const std::vector<KyEntityHandle>& enemies);
// "Trigger" at the target: when the trigger's source is the target and the
// entity that entered is one of the enemies, the objective fails on the host
// and every enemy is removed ("RequestRemoveObjectiveEntity"); answers 1, else
// 2. The caller checks that the objective runs in target mode.
int32_t FailOnTargetTrigger(KyGameObjectiveInstance& objective, KyEntityMessage& message, const KyEntityHandle& target,
                            const std::vector<KyEntityHandle>& enemies);
// "DamageApplyDamage" to one of the enemies counts as the attacker's
// contribution: 1 when added, 0 for another victim or no record.
int32_t AddDamageContribution(KyGameObjectiveInstance& objective, KyEntityMessage& message,
                              const std::vector<KyEntityHandle>& enemies);
// The timer the enemies show instead of the objective's own: one
// "OverrideObjectiveTimer" (two floats preset to -1) goes to each valid
// enemy in turn, each may overwrite it; true with (remaining, total) when
// both ended at 0 or more.
bool QueryOverrideTimer(const std::vector<KyEntityHandle>& enemies, float& remaining, float& total);
// The enemies walking to the target: each one farther than the catch-up
// distance from every player (wrapped x) is told to wait ("RequestWait" 1.0).
// While the nearest stands within 1.5 units of the target, nearTime grows by
// dt, else it restarts at 0; true once it passes 4 s (the target is reached).
bool ApproachTarget(const std::vector<KyEntityHandle>& enemies, const KyEntity& target, float catchUpDistance,
                    float dt, float& nearTime);
// Whether the box placed at the entity overlaps the active camera's view
// (edges touching count); false without a camera.
bool IsBoxOnScreen(const KyEntity* entity, const float (&box)[4]);
// Whether one of the entities that resolve stands inside the active camera's
// view (edges included), as the compass sees them: then no arrow points at
// them and no reminder is wanted. False without a camera or such an entity.
bool IsAnyOnScreen(const std::vector<KyEntityHandle>& entities);
}  // namespace KyDefendObjectiveKinds
