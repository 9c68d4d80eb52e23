/*
 * Provides the shared tools of several objective kinds: creating the instance, packing snapshot
 * fields, showing compass markers, and messaging spawned enemies. The functions keep no state of
 * their own; lists, timers and boxes belong to the calling objective and are passed in. Most work
 * on entities goes out as messages through the entity manager, and is skipped when there is none.
 * Some functions form pairs: WriteTime with the time readers, TriggerAmbientRules with
 * RemoveRuleInstances, and HoldSpawnedEnemy with SendEndRetreat.
 */
#include "game/objective/KyDefendObjectiveKinds_local.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyRetreatMessageReceiverComponent.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/objective/KyDefendCharacterGameObjectiveInstance.h"
#include "game/objective/KyDefendObjectGameObjectiveInstance.h"
#include "game/objective/KyDestroyPropGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/objective/KyObtainEnemyItemGameObjectiveInstance.h"
#include "game/objective/KySurvivalGameObjectiveInstance.h"

namespace KyDefendObjectiveKinds
{
// Picks the class by the hash of the type name. The caller receives a newly allocated instance, or
// null for a type that is not listed here. The hashes are case labels, so two names with the same
// hash would not compile.
KyGameObjectiveInstance* Make(const KyGameObjectiveTemplate& objectiveTemplate,
                              const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float timePercent)
{
    (void)config;
    switch (objectiveTemplate.GetParams().typeHash)
    {
    case KyHash::Compute("defendobject"):
        return new KyDefendObjectGameObjectiveInstance(objectiveTemplate, timePercent);
    case KyHash::Compute("defendcharacter"):
        return new KyDefendCharacterGameObjectiveInstance(objectiveTemplate, timePercent);
    case KyHash::Compute("survival"):
        return new KySurvivalGameObjectiveInstance(objectiveTemplate, timePercent);
    case KyHash::Compute("destroyprop"):
        return new KyDestroyPropGameObjectiveInstance(objectiveTemplate, timePercent);
    case KyHash::Compute("obtainenemyitem"):
        return new KyObtainEnemyItemGameObjectiveInstance(objectiveTemplate, timePercent);
    default:
        return nullptr;
    }
}

// Stores seconds as a signed 16-bit number in steps of 1/256: 12.5 is sent as 3200. The range is
// -128 to just under 128 seconds, so 200 arrives as about 127.996.
void WriteTime(KyOutputStream& stream, float seconds)
{
    // NaN is replaced first, because clamp would let it through and converting it to an integer is
    // undefined.
    const float scaled = std::isnan(seconds) ? 0.0f : std::clamp(seconds * 256.0f, -32768.0f, 32767.0f);
    stream.WriteU16(uint16_t(int16_t(scaled)));
}

// The cast to a signed type comes before the division, so negative times survive: 0xFF00 reads as
// -1.
float ReadTime(KyInputStream& stream) { return float(int16_t(stream.ReadU16())) / 256.0f; }

// At the end of the stream it returns false and leaves value as it was; the other checked readers
// are built on this.
bool CheckedRead8(KyInputStream& stream, uint8_t& value)
{
    if (stream.IsEndOfStream())
        return false;
    value = stream.ReadU8();
    return true;
}

// Reads a count byte, that many 32-bit ids, and then the target's id. Ids are appended without
// clearing the list. When the stream ends early, those already read stay in the list and target is
// unchanged.
bool CheckedReadTrackedIds(KyInputStream& stream, std::vector<int32_t>& networkIds, int32_t& target)
{
    uint8_t count = 0;
    if (!CheckedRead8(stream, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t id = 0;
        if (!CheckedRead32(stream, id))
            return false;
        networkIds.push_back(int32_t(id));
    }
    uint32_t read = 0;
    if (!CheckedRead32(stream, read))
        return false;
    target = int32_t(read);
    return true;
}

bool CheckedRead32(KyInputStream& stream, uint32_t& value)
{
    uint32_t read = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        uint8_t byte = 0;
        if (!CheckedRead8(stream, byte))
            return false;
        // The lowest byte comes first: 0x34, 0x12, 0, 0 gives 0x1234. The result is handed over
        // only once all four bytes are there.
        read |= uint32_t(byte) << shift;
    }
    value = read;
    return true;
}

bool CheckedReadTime(KyInputStream& stream, float& seconds)
{
    uint8_t low = 0, high = 0;
    if (!CheckedRead8(stream, low) || !CheckedRead8(stream, high))
        return false;
    // Low byte first, then the same scale as WriteTime: 0x80 and 0x0C form 3200, which is 12.5
    // seconds.
    seconds = float(int16_t(uint16_t(low | (high << 8)))) / 256.0f;
    return true;
}

float SafeRatio(float part, float whole)
{
    if (whole == 0.0f)
        return 0.0f;
    const float ratio = part / whole;
    // Catches what the zero test does not, such as NaN input or an overflow from a tiny whole.
    return std::isfinite(ratio) ? ratio : 0.0f;
}

// Held to 0.95 at most, so progress alone cannot show a full bar; a caller that wants 1.0 on
// success sets it itself.
float ClampedProgress(float part, float whole) { return std::clamp(SafeRatio(part, whole), 0.0f, 0.95f); }

KyStringFixed<64> LocalisedLabel(const char* key) { return KyGameObjectiveUtils::LocalizedText(key); }

namespace
{
// Sends one compass entry with the settings these objectives have in common; callers vary only the
// entry, visibility, mode, place and texts.
void DefendKindsMarker(uint32_t entry, const void* reference, bool shown, int32_t mode, bool borderAdjustment,
                       const Math::KyVector3& at, const KyUpdateCompassMessage::CompassTexts* compassOverride)
{
    const uint32_t palette[2] = {0, 0};
    KyUpdateCompassMessage::Broadcast(1, entry, reference, shown, false, mode, borderAdjustment, at, KyBounds2D(),
                                      Math::KyVector3(0.0f, 0.0f, 0.0f), palette, -1, compassOverride);
}

void DefendKindsHideFrom(uint32_t first, bool borderAdjustment)
{
    // The objectives use entries 0 to 3. Hiding from 1 clears 1, 2 and 3, and starting at 4 or
    // above sends nothing.
    for (uint32_t entry = first; entry < 4; ++entry)
        DefendKindsMarker(entry, nullptr, false, 1, borderAdjustment, Math::KyVector3(0.0f, 0.0f, 0.0f), nullptr);
}
}  // namespace

void ShowCompassTarget(int32_t visibilityMode, bool borderAdjustment, float x, float y, float z,
                       const KyUpdateCompassMessage::CompassTexts* compassOverride)
{
    DefendKindsMarker(0, nullptr, true, visibilityMode, borderAdjustment, Math::KyVector3(x, y, z), compassOverride);
    // Entries left over from an earlier call with more markers are hidden, so that only entry 0
    // stays.
    DefendKindsHideFrom(1, borderAdjustment);
}

void ShowCompassMarkers(const std::vector<KyEntityHandle>& entities, int32_t visibilityMode, bool borderAdjustment,
                        const KyUpdateCompassMessage::CompassTexts* compassOverride)
{
    uint32_t marker = 0;
    for (const KyEntityHandle& handle : entities)
        if (const KyEntity* entity = handle.Get())
            DefendKindsMarker(marker++, nullptr, true, visibilityMode, borderAdjustment, entity->GetPosition(),
                              compassOverride);
    DefendKindsHideFrom(marker, borderAdjustment);
}

void HideCompassMarkers(bool borderAdjustment) { DefendKindsHideFrom(0, borderAdjustment); }

KyUpdateCompassMessage::CompassTexts MakeCompassOverride(const KyGameObjectiveDataTypes::KyObjectiveTemplateParams& params)
{
    KyUpdateCompassMessage::CompassTexts texts;
    for (int32_t k = 0; k < 4; ++k)
        texts.labels[k] = params.compassClips[k].CStr();
    texts.values[0] = params.compassBorderPixelsH;
    texts.values[1] = params.compassBorderPixelsV;
    return texts;
}

// Names the library does not know are skipped, and nothing happens without a library or with a
// null entity.
void RemoveEndBuffs(const KyEntityHandle& entity, const std::vector<KyStringFixed<64>>& buffs)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyBuffLibrary* library = design != nullptr ? design->GetBuffLibrary() : nullptr;
    if (library == nullptr || entity.IsNull())
        return;
    for (const KyStringFixed<64>& name : buffs)
        if (const KyBuffTemplate* buff = library->FindBuff(name.CStr()))
            buff->RemoveBuff(entity);
}

// Plain rules are triggered and forgotten. Timer rules report the ids of their instances into
// instanceIds, which the caller keeps so that RemoveRuleInstances can stop them later.
void TriggerAmbientRules(const std::vector<KyStringFixed<64>>& rules, const std::vector<KyStringFixed<64>>& timerRules,
                         std::vector<KyHash>& instanceIds)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const KyStringFixed<64>& rule : rules)
    {
        KyAiDirectorComponent::RequestSpawnInfo info;
        info.ruleName = rule;
        KyEntityMessage message(KyHash::Compute("RequestTriggerEnemySpawnRule"));
        // The message carries a pointer to a local that ends with this loop pass, so a receiver
        // must copy what it wants to keep.
        message.SetArgument(&info);
        entities->SendMsgToSubscribers(message);
    }
    for (const KyStringFixed<64>& rule : timerRules)
    {
        KyRequestTriggerSpawnRuleWithTimerData data;
        data.ruleName = rule;
        KyEntityMessage message(KyHash::Compute("RequestTriggerSpawnRuleTimer"));
        message.SetArgument(data);
        // Receivers write straight into the caller's list. It is not cleared here, so ids from
        // earlier calls remain.
        message.SetResult<std::vector<KyHash>*>(&instanceIds);
        entities->SendMsgToSubscribers(message);
    }
}

// The list itself is not changed; a caller that triggers rules again has to empty it first, or old
// ids are sent once more.
void RemoveRuleInstances(const std::vector<KyHash>& instanceIds)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const KyHash& id : instanceIds)
    {
        KyEntityMessage message(KyHash::Compute("RemoveSpawnRuleInstance"));
        message.SetArgument(id);
        entities->SendMsgToSubscribers(message);
    }
}

// Supplies the level range and camera centre needed to place something. On false the reason is
// logged and the view may be only partly filled, so it must not be used.
bool GetPlacementView(const char* function, const char* what, PlacementView& view)
{
    view.range = KyLevelUtils::GetLevelRange();
    if (view.range == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, function,
              "level plane info data missing. Interest points could not be generated for %s", what);
        return false;
    }
    // The edges of the view are needed only to make the call; the placement uses just the centre.
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (!KyObjectiveServices::Get().getActiveCameraView(view.cameraX, view.cameraY, minX, maxX, minY, maxY))
    {
        KyLog(kLogWarning, g_logChannelDefault, function,
              "default layer camera data missing. Interest points could not be generated for %s", what);
        return false;
    }
    return true;
}

// A missing tracker is logged but is no failure by itself: the caller gets null and can place
// without high points.
const KyLevelPoiTrackerComponent* FindPoiTracker(const char* function)
{
    const KyLevelPoiTrackerComponent* tracker = KyLevelPoiTrackerComponent::Find();
    if (tracker == nullptr)
        KyLog(kLogWarning, g_logChannelDefault, function, "failed to find level poi tracker");
    return tracker;
}

// Grows the box to cover the entity's current graphic and never shrinks it. Without valid bounds
// the box stays as it is.
void MergeGraphicBounds(KyEntity* entity, float (&box)[4])
{
    KyBounds2D bounds;
    KyEntityUtils::GetGraphicBounds(entity, bounds);
    if (!bounds.m_valid)
        return;
    const Math::KyVector3& at = entity->GetPosition();
    // Edges are stored relative to the entity's position, so the box can be tested wherever it
    // moves later. At x 100 with a graphic from 98 to 103, a box of -0.1 to 0.1 becomes -2 to 3.
    box[0] = std::min(box[0], bounds.m_left - at.x);
    box[1] = std::min(box[1], bounds.m_top - at.y);
    box[2] = std::max(box[2], bounds.m_right - at.x);
    box[3] = std::max(box[3], bounds.m_bottom - at.y);
}

namespace
{
// T is deduced from the call, so false travels as a bool and a request struct as that struct.
template <class T>
void DefendKindsSend(const KyEntityHandle& target, const char* name, const T& argument)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(argument);
        entities->SendMsg(target, message);
    }
}
}  // namespace

// Keeps a new enemy in the fight: retreating is forbidden, then a request with retreat set to
// false is sent. SendEndRetreat reverses both at the end.
void HoldSpawnedEnemy(const KyEntityHandle& handle, bool retreatAtEnd, const char* function)
{
    DefendKindsSend(handle, "SetAllowedToRetreat", false);
    KyRetreatRequestData hold;
    hold.reason = 7;
    hold.side = -1;
    hold.retreat = false;
    DefendKindsSend(handle, "RequestRetreat", hold);
    DefendKindsSend(handle, "EnableCreateMemento", false);
    // This check only reports the missing component; the enemy has already been held.
    if (retreatAtEnd)
        if (KyEntity* entity = handle.Get();
            entity != nullptr && entity->GetComponent<KyRetreatMessageReceiverComponent>() == nullptr)
            KyLog(kLogError, g_logChannelDefault, function, "Objective entity does not have retreatreceiver component");
}

void SendEndRetreat(const std::vector<KyEntityHandle>& enemies)
{
    for (const KyEntityHandle& handle : enemies)
        if (handle.IsValid())
        {
            // Permission goes first because HoldSpawnedEnemy took it away, and the retreat request
            // follows.
            DefendKindsSend(handle, "SetAllowedToRetreat", true);
            KyRetreatRequestData retreat;
            retreat.reason = 5;
            retreat.side = 0;
            retreat.retreat = true;
            DefendKindsSend(handle, "RequestRetreat", retreat);
        }
}

namespace
{
bool DefendKindsListed(const std::vector<KyEntityHandle>& enemies, const KyEntityHandle& handle)
{
    // Null handles are ruled out on both sides, so an empty slot in the list cannot match an empty
    // handle.
    return !handle.IsNull() && std::any_of(enemies.begin(), enemies.end(), [&](const KyEntityHandle& enemy) {
        return !enemy.IsNull() && enemy.GetIndex() == handle.GetIndex();
    });
}
}  // namespace

// Reacts only when a listed enemy enters the trigger that belongs to the target; any other trigger
// message is returned as not handled. Only the host fails the objective, but the removal requests
// for the enemies are sent wherever this runs.
int32_t FailOnTargetTrigger(KyGameObjectiveInstance& objective, KyEntityMessage& message, const KyEntityHandle& target,
                            const std::vector<KyEntityHandle>& enemies)
{
    if (KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered || target.IsNull() ||
        KyTriggerMessage::GetSourceHandle(message).GetIndex() != target.GetIndex() ||
        !DefendKindsListed(enemies, KyTriggerMessage::GetOtherHandle(message)))
        return kMsgResultNotHandled;
    if (objective.IsHost())
        objective.Fail();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (const KyEntityHandle& handle : enemies)
        {
            KyEntityMessage remove(KyHash::Compute("RequestRemoveObjectiveEntity"));
            remove.SetArgument(handle);
            entities->SendMsgToSubscribers(remove);
        }
    return kMsgResultHandled;
}

int32_t AddDamageContribution(KyGameObjectiveInstance& objective, KyEntityMessage& message,
                              const std::vector<KyEntityHandle>& enemies)
{
    const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
    // Damage to anything outside the list earns nothing and is reported as no match.
    if (hit == nullptr || !DefendKindsListed(enemies, hit->victim))
        return kMsgResultNoMatch;
    objective.AddContribution(hit->attacker, hit->damage);
    return kMsgResultHandled;
}

// Lets an enemy replace the objective's timer. One message is passed to each valid enemy in turn,
// and one that wants to override it writes the remaining time into the argument and the total into
// the result.
bool QueryOverrideTimer(const std::vector<KyEntityHandle>& enemies, float& remaining, float& total)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage timer(KyHash::Compute("OverrideObjectiveTimer"));
    timer.SetArgument(-1.0f);
    // Minus one marks an unanswered field. Both must be zero or more to count, so remaining and
    // total stay untouched after a partial answer.
    timer.SetResult(-1.0f);
    for (const KyEntityHandle& handle : enemies)
        if (handle.IsValid())
            entities->SendMsg(handle, timer);
    if (timer.GetArgument<float>() < 0.0f || timer.GetResult<float>() < 0.0f)
        return false;
    remaining = timer.GetArgument<float>();
    total = timer.GetResult<float>();
    return true;
}

// Makes enemies wait when no player is within catchUpDistance, and tells when one has stayed at
// the target long enough. nearTime belongs to the caller and must be kept between calls.
bool ApproachTarget(const std::vector<KyEntityHandle>& enemies, const KyEntity& target, float catchUpDistance,
                    float dt, float& nearTime)
{
    constexpr float kArrivalDistance = 1.5f;
    constexpr float kArrivalTime = 4.0f;
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
        return false;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    float playerXs[KyPlayerHandleArray::kCapacity];
    int32_t playerCount = 0;
    for (int32_t i = 0; i < players.count && i < KyPlayerHandleArray::kCapacity; ++i)
        if (const KyEntity* player = players.handles[i].Get())
            playerXs[playerCount++] = KyMathUtils::Wrap(player->GetPosition().x, range->m_left, range->m_right);
    const float targetX = target.GetPosition().x;
    // With no living enemy this value remains, which counts as far away and resets nearTime.
    float nearest = KyGameObjectiveDataTypes::kLargestFloat;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (const KyEntityHandle& handle : enemies)
    {
        const KyEntity* entity = handle.Get();
        if (entity == nullptr)
            continue;
        nearest = std::min(nearest, std::fabs(entity->GetPosition().x - targetX));
        const float x = KyMathUtils::Wrap(entity->GetPosition().x, range->m_left, range->m_right);
        const bool playerNear = std::any_of(playerXs, playerXs + playerCount,
                                            [&](float px) { return std::fabs(px - x) <= catchUpDistance; });
        // With no players at all the test is false for each enemy, so all of them are told to
        // wait. The request is sent again on every call while nobody is near.
        if (!playerNear && entities != nullptr)
        {
            KyEntityMessage wait(KyHash::Compute("RequestWait"));
            wait.SetArgument(1.0f);
            entities->SendMsg(handle, wait);
        }
    }
    if (nearest >= kArrivalDistance)
    {
        // The stay must be unbroken: one call with the nearest enemy at 1.5 or more starts it
        // again.
        nearTime = 0.0f;
        return false;
    }
    nearTime += dt;
    // Strictly more than four seconds: with steps of 0.5, the eighth call reaches 4.0 and returns
    // false, and the ninth returns true.
    return nearTime > kArrivalTime;
}

bool IsBoxOnScreen(const KyEntity* entity, const float (&box)[4])
{
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (entity == nullptr || !KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return false;
    const Math::KyVector3& at = entity->GetPosition();
    // An overlap test in which touching edges count: with the view ending at x 20, an entity at 21
    // with a box from -1 to 1 is on screen.
    return at.x + box[0] <= maxX && at.x + box[2] >= minX && at.y + box[1] <= maxY && at.y + box[3] >= minY;
}

// Tests only each entity's position, not its size, so one whose position is just outside does not
// count even if part of it reaches into view. Handles without a living entity are skipped.
bool IsAnyOnScreen(const std::vector<KyEntityHandle>& entities)
{
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return false;
    for (const KyEntityHandle& handle : entities)
        if (const KyEntity* entity = handle.Get())
        {
            const Math::KyVector3& at = entity->GetPosition();
            if (at.x >= minX && at.x <= maxX && at.y >= minY && at.y <= maxY)
                return true;
        }
    return false;
}
}  // namespace KyDefendObjectiveKinds
