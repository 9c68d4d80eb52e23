/*
 * Wraps entity messages and the rich presence manager in free functions. A query puts pointers to
 * the caller's or its own storage into a message and sends it to the subscribers; a handler fills
 * that storage through the answering functions here, and the sender uses it once the send returns.
 * Both sides must agree on which slot, argument or result, holds what and on its exact type. The
 * presence functions instead call the manager obtained from the game flow.
 */
#include "game/mission/camera/KyCameraMessages.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameRichPresenceManager.h"

namespace
{
constexpr uint32_t kSendersMsgWallLeftX = KyHash::Compute("GetCheckpointWallLeftTargetX");
constexpr uint32_t kSendersMsgWallRightX = KyHash::Compute("GetCheckpointWallRightTargetX");
constexpr uint32_t kSendersMsgArenaSpawn = KyHash::Compute("QueryArenaWallSpawnData");
constexpr uint32_t kSendersMsgReInitialize = KyHash::Compute("ReInitializeForMovement");
constexpr uint32_t kSendersMsgFindObjectives = KyHash::Compute("FindObjectives");
constexpr uint32_t kSendersMsgFindProps = KyHash::Compute("FindPropsByPropId");
constexpr uint32_t kSendersMsgShakeCamera = KyHash::Compute("ShakeCamera");

// x changes only when a handler has set the flag, so a caller's default survives an unanswered
// query. Both pointers refer to locals of this call, so a handler must write during the send and
// not keep them.
bool QueryTargetX(uint32_t id, float& x)
{
    float answer = 0.0f;
    bool answered = false;
    KyEntityMessage message(id);
    message.SetArgument<float*>(&answer);
    message.SetResult<bool*>(&answered);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    if (answered)
        x = answer;
    return answered;
}

KyGameRichPresenceManager* SendersPresence()
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr ? game->GetRichPresenceManager() : nullptr;
}
}  // namespace

namespace KyArenaWallMessage
{
bool GetCheckpointWallLeftTargetX(float& x) { return QueryTargetX(kSendersMsgWallLeftX, x); }

bool GetCheckpointWallRightTargetX(float& x) { return QueryTargetX(kSendersMsgWallRightX, x); }

// Receiving side of QueryTargetX. Without the flag the sender discards the value; if several
// subscribers answer, the last one wins.
void AnswerTargetX(KyEntityMessage& message, float x)
{
    if (float* out = message.GetArgument<float*>())
        *out = x;
    if (bool* answered = message.GetResult<bool*>())
        *answered = true;
}

bool QuerySpawnData(SpawnData& data)
{
    data = SpawnData();
    KyEntityMessage message(kSendersMsgArenaSpawn);
    message.SetArgument<SpawnData*>(&data);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    // An answer is recognised by first differing from its default, so a handler that writes the
    // default there counts as no answer, whatever else it filled in.
    return data.first != SpawnData().first;
}

void ReInitializeForMovement(const SpawnData& data, const KyEntityHandle& target)
{
    if (!target.IsValid())
        return;
    KyEntityMessage message(kSendersMsgReInitialize);
    message.SetArgument<const SpawnData*>(&data);
    KyEntityMgr::GetInstance()->SendMsg(target, message);
}
}  // namespace KyArenaWallMessage

namespace KyFindObjectiveEntitiesMessage
{
// Found entities are appended through AddEntity and out is not cleared, so entries already in it
// stay. Without an entity manager it is left unchanged.
void FindObjectives(std::vector<tEntityInfo>& out)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kSendersMsgFindObjectives);
    message.SetArgument<std::vector<tEntityInfo>*>(&out);
    entities->SendMsgToSubscribers(message);
}

void AddEntity(KyEntityMessage& message, const KyEntityHandle& entity, int32_t value)
{
    if (auto* list = message.GetArgument<std::vector<tEntityInfo>*>())
        list->push_back({entity, value});
}
}  // namespace KyFindObjectiveEntitiesMessage

namespace KyPropMessage
{
void FindPropsByPropId(const char* propId, std::vector<KyEntityHandle>& out)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kSendersMsgFindProps);
    message.SetArgument<const char*>(propId != nullptr ? propId : "");
    // The id occupies the argument slot, so the list travels in the result slot, where
    // AddFoundProp looks for it.
    message.SetResult<std::vector<KyEntityHandle>*>(&out);
    entities->SendMsgToSubscribers(message);
}

void AddFoundProp(KyEntityMessage& message, const KyEntityHandle& prop)
{
    if (auto* list = message.GetResult<std::vector<KyEntityHandle>*>())
        list->push_back(prop);
}

const char* GetPropId(const KyEntityMessage& message)
{
    const char* id = message.GetArgument<const char*>();
    return id != nullptr ? id : "";
}
}  // namespace KyPropMessage

namespace KyGameplayCameraMessage
{
void ShakeCamera(float duration, float magnitude)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kSendersMsgShakeCamera);
    message.SetArgument<float>(duration);
    // The result slot carries a second input here, not a reply: duration is in the argument,
    // magnitude in the result.
    message.SetResult<float>(magnitude);
    entities->SendMsgToSubscribers(message);
}
}  // namespace KyGameplayCameraMessage

namespace KyRichPresenceUtils
{
// On false, kind and text keep their old values, so check the return value before using them.
bool GetPresence(int32_t& kind, const char*& text)
{
    const KyGameRichPresenceManager* presence = SendersPresence();
    if (presence == nullptr)
        return false;
    kind = presence->GetSituation();
    text = presence->GetName();
    return true;
}

// False means either that there is no manager or that SetSituation returned false.
bool SetPresence(int32_t kind, const char* text)
{
    KyGameRichPresenceManager* presence = SendersPresence();
    return presence != nullptr && presence->SetSituation(kind, text);
}

void SetLevelTypeFlag(bool bonusLevel)
{
    if (KyGameRichPresenceManager* presence = SendersPresence())
        presence->SetBonusLevel(bonusLevel);
}

void SetWatchingVideo(bool watching)
{
    if (KyGameRichPresenceManager* presence = SendersPresence())
        presence->SetVideo(watching);
}
}  // namespace KyRichPresenceUtils
