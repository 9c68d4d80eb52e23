/*
 * Turns story actions about players into entity messages, except for the net sync switch, which
 * sets a component directly. Each Start does its work and then sets m_done, even when the target
 * was invalid and only an error was logged, so a parent waiting on IsComplete is not held up. The
 * helpers at the top hold the routes: to the action entity, to the subscribers, or one message per
 * registered player. What happens without a valid action entity differs between the actions, so
 * look at the route before changing one.
 */
#include "game/story/KyPlayerStoryActions.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyNetworkPositionComponent.h"

namespace
{
constexpr const char* kPlayerRideInvalid = "Failed to enable/disable ride because entity is invalid for this action";

// Without a context this gives a default handle, which the callers then test like any other with
// IsValid or GetIndex.
KyEntityHandle PlayerActionEntity(const KyStoryAction& action)
{
    return action.GetContext() != nullptr ? action.GetContext()->actionEntity : KyEntityHandle();
}

void PlayerBroadcast(KyEntityMessage& message)
{
    // PeekInstance may give null, in which case the message is dropped silently; the action that
    // sent it still completes.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
}

void PlayerSendTo(const KyEntityHandle& target, KyEntityMessage& message)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsg(target, message);
}

// The argument's type is deduced from the caller's value: bool for the switches, uint32_t for the
// control word, float for the jump speed and KyEntityHandle for the ride requests. Changing the
// type of an m_setting therefore also changes the type stored in the message.
template <class T>
KyEntityMessage PlayerMessage(const char* name, const T& argument)
{
    KyEntityMessage message{KyHash(name)};
    message.SetArgument<T>(argument);
    return message;
}

KyEntityMessage PlayerMessage(const char* name) { return KyEntityMessage{KyHash(name)}; }

// To the action entity when it is valid, else to every subscriber, with the
// matching log line.
void PlayerSendOrBroadcast(const KyStoryAction& action, KyEntityMessage& message, const char* function,
                           const char* sendingFormat, const char* broadcastingFormat, const uint32_t* word)
{
    // The formats must fit word: when it is given, sendingFormat takes the word and then the
    // entity index, and broadcastingFormat takes the word. When it is null, sendingFormat takes
    // only the index and broadcastingFormat is printed as plain text.
    const KyEntityHandle target = PlayerActionEntity(action);
    if (target.IsValid())
    {
        if (word != nullptr)
            KyLog(kLogStatus, g_logChannelDefault, function, sendingFormat, *word, unsigned(target.GetIndex()));
        else
            KyLog(kLogStatus, g_logChannelDefault, function, sendingFormat, unsigned(target.GetIndex()));
        PlayerSendTo(target, message);
        return;
    }
    if (word != nullptr)
        KyLog(kLogStatus, g_logChannelDefault, function, broadcastingFormat, *word);
    else
        KyLog(kLogStatus, g_logChannelDefault, function, "%s", broadcastingFormat);
    PlayerBroadcast(message);
}

// The ride requests: for a specific action entity (index not 0) when it is
// valid, else an error; without one, once for every registered player.
void PlayerRideRequest(const KyStoryAction& action, const char* function, const char* name, const bool* value)
{
    const KyEntityHandle target = PlayerActionEntity(action);
    // Even a request for one player is broadcast; the handle in the argument tells subscribers
    // whom it concerns. As the argument is taken by the handle, the optional bool travels in the
    // message's result instead.
    const auto send = [&](const KyEntityHandle& player) {
        KyEntityMessage message = PlayerMessage(name, player);
        if (value != nullptr)
            message.SetResult<bool>(*value);
        PlayerBroadcast(message);
    };
    // Index and validity are tested separately on purpose of the outcome: a handle with a nonzero
    // index that is no longer valid logs an error and stops here. Testing only IsValid would let
    // such a handle fall through and change riding for all players.
    if (target.GetIndex() != 0)
    {
        if (target.IsValid())
            send(target);
        else
            KyLog(kLogError, g_logChannelDefault, function, "%s", kPlayerRideInvalid);
        return;
    }
    // With two registered players this sends two broadcasts, each naming one of them; with none it
    // sends nothing and logs nothing.
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        send(players.handles[i]);
}

template <class T>
T* PlayerCloneBase(const T& from)
{
    // A failed allocation gives null rather than an exception, and Clone passes that null on, so
    // callers must be ready for it. KyCompositeStoryAction and KyStoryActionList refuse a null
    // child.
    T* copy = new (std::nothrow) T();
    if (copy != nullptr)
        copy->CopyBaseFrom(from);
    return copy;
}
}  // namespace

// The done flag is copied too, so a clone of an action that has already run reports complete
// before its own Start.
#define KY_PLAYER_STORY_CLONE(ClassName)                       \
    KyStoryAction* ClassName::Clone() const                    \
    {                                                          \
        ClassName* copy = PlayerCloneBase(*this);              \
        if (copy != nullptr)                                   \
            copy->m_done = m_done;                             \
        return copy;                                           \
    }
#define KY_PLAYER_STORY_CLONE_WITH(ClassName)                  \
    KyStoryAction* ClassName::Clone() const                    \
    {                                                          \
        ClassName* copy = PlayerCloneBase(*this);              \
        if (copy != nullptr)                                   \
        {                                                      \
            copy->m_setting = m_setting;                       \
            copy->m_done = m_done;                             \
        }                                                      \
        return copy;                                           \
    }

// The choice of macro must follow the class's declaration. KY_PLAYER_STORY_CLONE_WITH does not
// compile for a class without m_setting, but the plain macro compiles for one that has it and
// would leave the clone with the default setting.
KY_PLAYER_STORY_CLONE_WITH(KyEnablePlayerControlStoryAction)
KY_PLAYER_STORY_CLONE_WITH(KyPushOverridePlayerControlStoryAction)
KY_PLAYER_STORY_CLONE(KyPopOverridePlayerControlStoryAction)
KY_PLAYER_STORY_CLONE(KyClearOverridePlayerControlStoryAction)
KY_PLAYER_STORY_CLONE_WITH(KyIgnorePlayerMoveLimitsStoryAction)
KY_PLAYER_STORY_CLONE_WITH(KyPushEnableRideStoryAction)
KY_PLAYER_STORY_CLONE(KyPopEnableRideStoryAction)
KY_PLAYER_STORY_CLONE(KyClearEnableRideStoryAction)
KY_PLAYER_STORY_CLONE_WITH(KyPushOverridePlayerJumpStoryAction)
KY_PLAYER_STORY_CLONE(KyPopOverridePlayerJumpStoryAction)
KY_PLAYER_STORY_CLONE(KyClearOverridePlayerJumpStoryAction)
KY_PLAYER_STORY_CLONE_WITH(KyHidePlayerGlowStoryAction)
KY_PLAYER_STORY_CLONE(KyCancelDigStoryAction)
KY_PLAYER_STORY_CLONE_WITH(KySuspendPlayerNetSyncStoryAction)

// --- control ------------------------------------------------------------------

void KyEnablePlayerControlStoryAction::Start()
{
    // The action entity plays no part here: the request goes to the subscribers even when the
    // story has one.
    KyEntityMessage message = PlayerMessage("RequestEnablePlayerControl", m_setting);
    PlayerBroadcast(message);
    KyLog(kLogStatus, g_logChannelDefault, "KyEnablePlayerControlStoryAction::Start",
          "Broadcast message to set player control enabled to %u", unsigned(m_setting));
    m_done = true;
}

void KyPushOverridePlayerControlStoryAction::Start()
{
    // The address of m_setting is passed only for the log lines; the message already carries its
    // own argument.
    KyEntityMessage message = PlayerMessage("PushOverridePlayerControl", m_setting);
    PlayerSendOrBroadcast(*this, message, "KyPushOverridePlayerControlStoryAction::Start",
                          "Sending push override player control message (%u) to entity handle %u",
                          "Broadcasting push override player control message (%u)", &m_setting);
    m_done = true;
}

void KyPopOverridePlayerControlStoryAction::Start()
{
    KyEntityMessage message = PlayerMessage("PopOverridePlayerControl");
    PlayerSendOrBroadcast(*this, message, "KyPopOverridePlayerControlStoryAction::Start",
                          "Sending pop override player control message to entity handle %u",
                          "Broadcasting pop override player control message", nullptr);
    m_done = true;
}

void KyClearOverridePlayerControlStoryAction::Start()
{
    KyEntityMessage message = PlayerMessage("ClearOverridePlayerControl");
    PlayerSendOrBroadcast(*this, message, "KyClearOverridePlayerControlStoryAction::Start",
                          "Sending clear override player control message to entity handle %u",
                          "Broadcasting clear override player control message", nullptr);
    m_done = true;
}

void KyIgnorePlayerMoveLimitsStoryAction::Start()
{
    KyEntityMessage message = PlayerMessage("RequestIgnorePlayerMoveLimits", m_setting);
    PlayerBroadcast(message);
    KyLog(kLogStatus, g_logChannelDefault, "KyIgnorePlayerMoveLimitsStoryAction::Start",
          "Broadcast message to set player move limits ignored to %u", unsigned(m_setting));
    m_done = true;
}

// --- riding -------------------------------------------------------------------

void KyPushEnableRideStoryAction::Start()
{
    // Passing the address marks the value as present, so false is sent as a real setting; pop and
    // clear pass null and send no value.
    PlayerRideRequest(*this, "KyPushEnableRideStoryAction::Start", "RequestPushEnableRide", &m_setting);
    m_done = true;
}

void KyPopEnableRideStoryAction::Start()
{
    PlayerRideRequest(*this, "KyPopEnableRideStoryAction::Start", "RequestPopEnableRide", nullptr);
    m_done = true;
}

void KyClearEnableRideStoryAction::Start()
{
    // Without a specific entity one message covers all players, in place of one per player. With a
    // nonzero index PlayerRideRequest takes its single-entity path, including the error for an
    // invalid handle, and never reaches its loop over the players.
    const KyEntityHandle target = PlayerActionEntity(*this);
    if (target.GetIndex() == 0)
    {
        KyEntityMessage message = PlayerMessage("RequestAllEnableRideAllPlayers");
        PlayerBroadcast(message);
    }
    else
        PlayerRideRequest(*this, "KyClearEnableRideStoryAction::Start", "RequestClearEnableRide", nullptr);
    m_done = true;
}

// --- jumping ------------------------------------------------------------------

void KyPushOverridePlayerJumpStoryAction::Start()
{
    const KyEntityHandle target = PlayerActionEntity(*this);
    // A jump speed is pushed for one entity only. There is no fallback to a broadcast, so without
    // a valid action entity nothing is sent.
    if (target.IsValid())
    {
        KyEntityMessage message = PlayerMessage("RequestPushOverrideJump", m_setting);
        PlayerSendTo(target, message);
    }
    else
        KyLog(kLogError, g_logChannelDefault, "KyPushOverridePlayerJumpStoryAction::Start",
              "Failed to push jump parameters because entity is invalid for this action");
    m_done = true;
}

void KyPopOverridePlayerJumpStoryAction::Start()
{
    const KyEntityHandle target = PlayerActionEntity(*this);
    if (target.IsValid())
    {
        KyEntityMessage message = PlayerMessage("RequestPopOverrideJump");
        PlayerSendTo(target, message);
    }
    else
        KyLog(kLogError, g_logChannelDefault, "KyPopOverridePlayerJumpStoryAction::Start",
              "Failed to pop jump parameters because entity is invalid for this action");
    m_done = true;
}

void KyClearOverridePlayerJumpStoryAction::Start()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyClearOverridePlayerJumpStoryAction::Start",
          "Broadcasting clear override player jump message");
    // Unlike push and pop, clearing ignores the action entity and reaches every subscriber.
    KyEntityMessage message = PlayerMessage("RequestClearOverrideJump");
    PlayerBroadcast(message);
    m_done = true;
}

// --- character switches ---------------------------------------------------------

void KyHidePlayerGlowStoryAction::Start()
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        // A registered handle may no longer be valid; such a player is skipped and the others
        // still get their message.
        if (!players.handles[i].IsValid())
            continue;
        // Built anew for each player, because sending takes the message by non-const reference.
        KyEntityMessage message = PlayerMessage("HideGlow", m_setting);
        PlayerSendTo(players.handles[i], message);
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyHidePlayerGlowStoryAction::Start", "Sent messages to set hide glow to %u",
          unsigned(m_setting));
    m_done = true;
}

void KyCancelDigStoryAction::Start()
{
    // Digging is cancelled for one character, so a missing or invalid action entity is an error
    // and not a request to all players.
    const KyEntityHandle target = PlayerActionEntity(*this);
    if (target.IsValid())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyCancelDigStoryAction::Start",
              "Sending cancel dig message to entity handle %u", unsigned(target.GetIndex()));
        KyEntityMessage message = PlayerMessage("RequestCancelDig");
        PlayerSendTo(target, message);
    }
    else
        KyLog(kLogError, g_logChannelDefault, "KyCancelDigStoryAction::Start",
              "This story action must be specific to an entity");
    m_done = true;
}

void KySuspendPlayerNetSyncStoryAction::Start()
{
    // A direct switch: the players' position smoothing stops (or resumes) at
    // once, without a message; players without the component are skipped.
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        // Both steps can give null, an invalid handle here and a missing component below, and
        // either one skips just this player.
        KyEntity* player = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
        if (auto* position = player != nullptr ? player->GetComponent<KyNetworkPositionComponent>() : nullptr)
            position->SetSuspended(m_setting);
    }
    m_done = true;
}
