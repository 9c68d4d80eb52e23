/*
 * Builds spawn-related messages around records on the sender's stack: the message carries only a
 * pointer, handlers answer while the send call runs, and the sender reads the answers afterwards.
 * For an enemy search, Send broadcasts the info, each spawn point replies through AddEnemySpawn,
 * and ComputeSpawnWeight decides whether and how strongly it counts. Spawn requests return one
 * handle through their record, while power-up searches fill the caller's list and keep a running
 * sum in the message result. Drop events and lightning rod states go out with no answer read back.
 * Handlers must not keep pointers to these records, because they die when the send function
 * returns.
 */
#include "engine/entity/messages/KySpawnMessage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
// Each id is the hash of the exact text, so changing a single letter, or the leading C of the drop
// event, gives a different id that subscribers to the old one no longer match.
constexpr uint32_t kMsgFindEnemySpawns = KyHash::Compute("FindEnemySpawns");
constexpr uint32_t kMsgRequestSpawnEnemy = KyHash::Compute("RequestSpawnEnemy");
constexpr uint32_t kMsgFindPowerupSpawns = KyHash::Compute("FindPowerupSpawns");
constexpr uint32_t kMsgTriggerDropEvent = KyHash::Compute("CTriggerDropEvent");
constexpr uint32_t kMsgInformLightningRodState = KyHash::Compute("InformLightningRodState");

// Equal within a relative tolerance of 1e-6 (absolute below magnitude 1).
bool NearlyEqual(float a, float b)
{
    // The floor of 1 keeps the tolerance from shrinking to nothing near zero: values around 0.5
    // may differ by 1e-6, values around 2000 by 0.002.
    const float scale = std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= 1e-6f * scale;
}

// Accepts the two ends in either order. A value on an end is not between, and nothing is when both
// ends are equal.
bool StrictlyBetween(float x, float a, float b) { return (a < x && x < b) || (b < x && x < a); }

const KyRequestSpawnEnemyMessageDefs::MessageData* RequestData(const KyEntityMessage& message)
{
    return message.GetArgument<KyRequestSpawnEnemyMessageDefs::MessageData*>();
}
}  // namespace

namespace KyFindEnemySpawnsMessage
{
// The avoid point and the reference entities are not parameters; a caller that wants them sets
// them before Send.
tFindEnemySpawnsInfo::tFindEnemySpawnsInfo(const Math::KyVector2& searchCentre, float searchRadius)
    : centre(searchCentre), radius(searchRadius), referenceEntities(KySpareVectors<KyEntityHandle>::Take()),
      results(KySpareVectors<tFoundSpawn>::Take(kReservedResults))
{
}

// The results leave with the info, so a caller must copy what it needs from them before the info
// goes out of scope.
tFindEnemySpawnsInfo::~tFindEnemySpawnsInfo()
{
    KySpareVectors<KyEntityHandle>::Give(std::move(referenceEntities));
    KySpareVectors<tFoundSpawn>::Give(std::move(results));
}

void Send(tFindEnemySpawnsInfo& info, float movement)
{
    KyEntityMessage message(kMsgFindEnemySpawns);
    // Answers are appended straight to the caller's info. Nothing clears the list here, so sending
    // the same info twice keeps the first answers and adds the second ones.
    message.SetArgument(&info);
    // The result slot carries an input here. Every responder reads the movement from it, so a
    // handler that overwrote it would change the weights of those asked later.
    message.SetResult(movement);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

float ComputeSpawnWeight(const tFindEnemySpawnsInfo& info, float movement, const Math::KyVector2& position,
                         const float* referenceXs, size_t referenceCount)
{
    const float dx = position.x - info.centre.x;
    const float dy = position.y - info.centre.y;
    const float d2 = dx * dx + dy * dy;
    const float r2 = info.radius * info.radius;
    // Squared distances avoid a square root and a point exactly on the radius still counts. The
    // negated test also turns away a NaN distance, which a plain greater-than test would let
    // through.
    if (!(d2 <= r2))
        return -1.0f;
    // The avoid point still answers, but with 1 against the 100 or more of any other point in
    // range. Returning here also keeps it from being doubled below.
    if (NearlyEqual(position.x, info.avoidPoint.x) && NearlyEqual(position.y, info.avoidPoint.y))
        return 1.0f;

    // The added 1 keeps the division valid for a radius of 0. With radius 10 and distance 5, f is
    // 25 / 101, about 0.25.
    const float f = d2 / (r2 + 1.0f);
    // Slow movement favours near points and fast movement far ones. For f of about 0.25 that gives
    // roughly 137.6 when slow and 112.4 when fast; a magnitude of exactly 4.5 counts as slow.
    float weight = std::fabs(movement) <= kMovementThreshold ? 100.0f + 50.0f * (1.0f - f) : 100.0f + 50.0f * f;

    bool ahead = false;
    // The handle list decides the branch, not referenceCount. If references were given but none
    // resolves, the count is 0, the loop does not run and no point is doubled.
    if (!info.referenceEntities.empty())
    {
        // One match is enough, and several do not double again. With the centre at x 0 and a
        // reference at x 10, a point at x 4 is doubled, while points at -4 or 12 are not.
        for (size_t i = 0; i < referenceCount && !ahead; ++i)
            ahead = StrictlyBetween(position.x, info.centre.x, referenceXs[i]);
    }
    else
    {
        // Without references the horizontal offset from the centre and the movement value must
        // have opposite signs. A movement of 0 or a point level with the centre in x doubles
        // nothing.
        ahead = (position.x > info.centre.x && movement < 0.0f) || (position.x < info.centre.x && movement > 0.0f);
    }
    return ahead ? weight * 2.0f : weight;
}

bool AddEnemySpawn(KyEntityMessage& message, const Math::KyVector2& position, int32_t kind, int32_t entityValue,
                   const char* name)
{
    // The id is checked before the argument is read, because other messages carry pointers to
    // other record types.
    if (message.GetId() != kMsgFindEnemySpawns)
        return false;
    tFindEnemySpawnsInfo* info = message.GetArgument<tFindEnemySpawnsInfo*>();
    if (info == nullptr)
        return false;
    // The positions are looked up afresh for each answering spawn point, so they follow the
    // references as they are at that moment.
    std::vector<float> referenceXs;
    referenceXs.reserve(info->referenceEntities.size());
    for (const KyEntityHandle& reference : info->referenceEntities)
        if (KyEntity* entity = reference.Get())
            referenceXs.push_back(entity->GetWorldPosition().x);
    // Handles that no longer resolve still count as given: the rule then
    // compares against the entities that remain.
    const float weight =
        ComputeSpawnWeight(*info, message.GetResult<float>(), position, referenceXs.data(), referenceXs.size());
    // Only out-of-range points weigh below zero, so the sign alone tells them apart.
    if (weight < 0.0f)
        return false;
    tFoundSpawn found;
    found.position = position;
    found.kind = kind;
    found.entityValue = entityValue;
    found.name = name != nullptr ? name : "";
    found.weight = weight;
    info->results.push_back(found);
    return true;
}
}  // namespace KyFindEnemySpawnsMessage

namespace KyRequestSpawnEnemyMessageDefs
{
// The record stays in this frame during the broadcast so that a handler can write the enemy into
// it through SetSpawnedEnemy. If several handlers do, the last one is returned.
KyEntityHandle Send(const char* categoryName, int32_t count, bool respectCategoryLimit, bool hostOnly,
                    const Math::KyVector2& position, uint32_t options, const char* secondName)
{
    MessageData data;
    data.categoryName = categoryName != nullptr ? categoryName : "";
    data.count = count;
    data.secondName = secondName != nullptr ? secondName : "";
    data.respectCategoryLimit = respectCategoryLimit;
    data.hostOnly = hostOnly;
    data.position = position;
    data.options = options;
    KyEntityMessage message(kMsgRequestSpawnEnemy);
    message.SetArgument(&data);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return data.spawnedEnemy;
}

void SetSpawnedEnemy(const KyEntityHandle& enemy, KyEntityMessage& message)
{
    // The message id is not checked, so this may be called only with a spawn request; another
    // message's argument would be taken for the wrong record.
    if (MessageData* data = message.GetArgument<MessageData*>())
        data->spawnedEnemy = KyEntityHandle(enemy.GetIndex(), enemy.GetNetworkId());
}

bool RefuseInWorldTick(const KyEntityMessage& message)
{
    // True means the request was refused and logged, and the calling handler must stop there. A
    // request without the flag passes silently.
    if (!message.HasFlag(KyEntityMessage::kFlagInWorldTick))
        return false;
    KyLog(kLogError, g_logChannelDefault, "KyAiDirectorComponent::HandleRequestSpawnEnemyMessage",
          "Request spawn enemy message cannot require a thread-safe handler");
    return true;
}

// The text belongs to the sender's record, so a handler that needs it after the send must copy it.
// Like the getters below, this falls back to a default value when there is no record.
const char* GetCategoryName(const KyEntityMessage& message)
{
    const MessageData* data = RequestData(message);
    return data != nullptr ? data->categoryName.CStr() : "";
}
const char* GetSecondName(const KyEntityMessage& message)
{
    const MessageData* data = RequestData(message);
    return data != nullptr ? data->secondName.CStr() : "";
}
int32_t GetCount(const KyEntityMessage& message)
{
    const MessageData* data = RequestData(message);
    return data != nullptr ? data->count : 0;
}
bool GetRespectCategoryLimit(const KyEntityMessage& message)
{
    const MessageData* data = RequestData(message);
    return data != nullptr && data->respectCategoryLimit;
}
bool GetHostOnly(const KyEntityMessage& message)
{
    const MessageData* data = RequestData(message);
    return data != nullptr && data->hostOnly;
}
Math::KyVector2 GetPosition(const KyEntityMessage& message)
{
    const MessageData* data = RequestData(message);
    return data != nullptr ? data->position : Math::KyVector2();
}
uint32_t GetOptions(const KyEntityMessage& message)
{
    const MessageData* data = RequestData(message);
    return data != nullptr ? data->options : 0u;
}
}  // namespace KyRequestSpawnEnemyMessageDefs

namespace KyPowerupSpawnMessage
{
uint32_t FindPowerupSpawns(std::vector<tSpawnInfo>& spawns)
{
    // Cleared before the manager check, so old entries never survive, even when the function
    // returns early with 0.
    spawns.clear();
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return 0;
    KyEntityMessage message(kMsgFindPowerupSpawns);
    message.SetArgument(&spawns);
    // The sum must start as an unsigned 0, since AddPowerupSpawn reads the slot as an unsigned int
    // and adds to it.
    message.SetResult(0u);
    manager->SendMsgToSubscribers(message);
    return message.GetResult<unsigned int>();
}

void AddPowerupSpawn(KyEntityMessage& message, const Math::KyVector2& position, uint32_t weight)
{
    auto* spawns = message.GetArgument<std::vector<tSpawnInfo>*>();
    if (spawns == nullptr)
        return;
    // List and sum grow together: weights 3 and 5 leave two entries and a result of 8. A weight of
    // 0 adds an entry but leaves the sum as it was.
    spawns->push_back({position, weight});
    message.SetResult(message.GetResult<unsigned int>() + weight);
}
}  // namespace KyPowerupSpawnMessage

namespace KyTriggerDropEventMessageDefs
{
void Send(const KyEntityHandle& source, int32_t dropType, float amountFactor, bool honourPickupSuppression)
{
    // The values are matched to the fields by position, so reordering the struct's fields means
    // reordering them here too.
    TriggerDropEventData data{source, dropType, amountFactor, honourPickupSuppression};
    KyEntityMessage message(kMsgTriggerDropEvent);
    message.SetArgument(&data);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}
}  // namespace KyTriggerDropEventMessageDefs

namespace KyInformLightningRodStateMessage
{
void Send(const KyEntityHandle& target, KyHash rodId, int32_t state)
{
    // Unlike the broadcasts above, this goes to a single entity, and the helper's null covers both
    // an unusable target and a missing manager.
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    tInformInfo info{target, rodId, state};
    KyEntityMessage message(kMsgInformLightningRodState);
    message.SetArgument(&info);
    manager->SendMsg(target, message);
}
}  // namespace KyInformLightningRodStateMessage
