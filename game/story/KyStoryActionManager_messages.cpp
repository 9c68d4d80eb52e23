// The story action manager's messages: enable-ride stacks, sound instances,
// the exit vote, held animations and the HUD switches.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KyAudioControl.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActionDataTypes.h"
#include "game/story/KyStoryActionManager.h"
#include "game/story/KyStoryActionManager_local.h"

using namespace KyStoryActionManagerMsg;

namespace
{
constexpr int32_t kStoryHudLayer = 3;  // "layerhud"
// TickEnableRide sets this again on each tick while riding is barred, so it only has to bridge the
// gap between ticks.
constexpr float kStoryCannotRideSeconds = 0.5f;

// A user counts with either a platform user or a session player index; a slot with neither is left
// out of the exit vote.
bool StoryUserInPlay(const KyGameUserBase* user)
{
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() >= 0);
}

void StoryBroadcast(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}
}  // namespace

// Several messages use the result slot as a second input or as a pointer to the answer, so each
// case must read the slots exactly as its sender filled them.
int32_t KyStoryActionManager::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kInstallListener:
        InstallTriggerListener(message.GetPointerArgument<KyStoryActionDataTypes::InstallStoryActionTriggerListenerData>());
        return kMsgResultHandled;
    case kUninstallListener:
        UninstallTriggerListener(
            message.GetPointerArgument<KyStoryActionDataTypes::UninstallStoryActionTriggerListenerData>());
        return kMsgResultHandled;
    case kTrigger:
        // Only entering fires listeners; other trigger flags are accepted and ignored.
        if (KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagEntered)
            FireTriggerListeners(KyTriggerMessage::GetSourceHandle(message), KyTriggerMessage::GetOtherHandle(message));
        return kMsgResultHandled;
    case kRegisterSound:
        RegisterSoundInstance(message.GetPointerArgument<KyStoryActionDataTypes::RegisterStoryActionSoundInstanceData>());
        return kMsgResultHandled;
    case kStopSound:
        StopSoundInstance(message.GetArgument<const char*>());
        return kMsgResultHandled;
    case kFindSound:
    {
        // The answer is cleared before the search, so an unknown name yields a default handle and
        // not whatever the sender had there. A null name is looked up as an empty one.
        const char* name = message.GetArgument<const char*>();
        KySoundPlayHandle* answer = message.GetResult<KySoundPlayHandle*>();
        if (answer != nullptr)
        {
            *answer = KySoundPlayHandle();
            const uint32_t hash = KyHash::Compute(name != nullptr ? name : "");
            const auto found = std::find_if(m_sounds.begin(), m_sounds.end(),
                                            [&](const SoundInstance& sound) { return sound.name == hash; });
            if (found != m_sounds.end())
                *answer = found->sound;
        }
        return kMsgResultHandled;
    }
    // Ends what belongs to the section: sounds, countdown and vote. Root actions are left running
    // here and are removed by kPreDestroyLevel.
    case kEndLevelSection:
        StopAllSounds();
        DestroyExitCountdown();
        ResetExitVote();
        return kMsgResultHandled;
    case kQueryRootRunning:
    {
        const char* name = message.GetArgument<const char*>();
        // A null name answers false, and a missing answer pointer still counts as handled.
        if (bool* answer = message.GetResult<bool*>())
            *answer = name != nullptr && std::any_of(m_running.begin(), m_running.end(), [&](const RunningRoot& root) {
                          return std::strcmp(root.action->GetName(), name) == 0;
                      });
        return kMsgResultHandled;
    }
    case kQueryActive:
        // The answer goes back in the argument slot. A root started since the last Tick is not
        // reflected yet, as only Tick updates the flag.
        message.SetArgument<bool>(m_storyActionsActive.load());
        return kMsgResultHandled;
    case kPushEnableRide:
        // The result of the push is dropped, so a full stack is logged but still reported as
        // handled.
        PushEnableRide(message.GetArgument<KyEntityHandle>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kPopEnableRide:
        return PopEnableRide(message.GetArgument<KyEntityHandle>());
    case kClearEnableRide:
    {
        EnableRideStack* stack = FindRideStack(message.GetArgument<KyEntityHandle>());
        if (stack == nullptr)
            return kMsgResultNoMatch;
        // Only empties the stack; the next TickEnableRide erases the entry.
        stack->top = -1;
        return kMsgResultHandled;
    }
    case kAllEnableRide:
        m_rideStacks.clear();
        return kMsgResultHandled;
    case kSetExitVote:
        if (const KyEntityHandle* player = message.GetPointerArgument<KyEntityHandle>())
        {
            const int32_t slot = KyGameEntityUtils::GetPlayerIndex(*player);
            // Players outside slots 0 to 3, including the negative index of a non-player, have no
            // vote to set.
            if (slot >= 0 && slot < 4)
                m_exitVotes[slot] = message.GetResult<bool>();
        }
        return kMsgResultHandled;
    case kClearExitVotes:
        // Withdraws the votes but leaves the concluded and forcing state alone, unlike
        // ResetExitVote.
        std::fill(std::begin(m_exitVotes), std::end(m_exitVotes), false);
        return kMsgResultHandled;
    case kHoldAtEnd:
        // An entity already held is not added twice, so UpdateHoldAtEnd handles it once per tick.
        if (const KyEntityHandle* entity = message.GetPointerArgument<KyEntityHandle>())
            if (std::none_of(m_heldEntities.begin(), m_heldEntities.end(),
                             [&](const KyEntityHandle& held) { return held.GetIndex() == entity->GetIndex(); }))
                m_heldEntities.push_back(*entity);
        return kMsgResultHandled;
    case kCompasses:
        RelayHudSwitch(m_compassesEnabled, message.GetArgument<bool>(), kPopHideCompasses, kPushHideCompasses);
        return kMsgResultHandled;
    case kHudVisible:
        RelayHudSwitch(m_hudVisible, message.GetArgument<bool>(), kPopHideHud, kPushHideHud);
        return kMsgResultHandled;
    case kBeginPrompt:
        RelayHudSwitch(m_beginLevelPromptEnabled, message.GetArgument<bool>(), kPopHideBeginPrompt, kPushHideBeginPrompt);
        return kMsgResultHandled;
    case kHudInitialized:
        // Only the stored states return to shown, with no pop messages sent. The next request to
        // hide is then a real change and sends its push.
        m_compassesEnabled = m_hudVisible = m_beginLevelPromptEnabled = true;
        return kMsgResultHandled;
    case kPreDestroyLevel:
        RemoveAllRootActions();
        return kMsgResultHandled;
    default:
        return kMsgResultNotHandled;
    }
}

void KyStoryActionManager::RelayHudSwitch(bool& stored, bool enabled, uint32_t popMessage, uint32_t pushMessage)
{
    // Only changes are sent, which keeps pushes and pops paired: from true, the requests false,
    // false, true send one push and one pop. Without this test a repeated false would push twice
    // against a single pop.
    if (stored == enabled)
        return;
    stored = enabled;
    StoryBroadcast(enabled ? popMessage : pushMessage);
}

// --- enable-ride stacks -------------------------------------------------------

KyStoryActionManager::EnableRideStack* KyStoryActionManager::FindRideStack(const KyEntityHandle& player)
{
    // The pointer goes into m_rideStacks and holds only until that vector next grows or is erased
    // from.
    for (EnableRideStack& stack : m_rideStacks)
        if (stack.player.GetIndex() == player.GetIndex())
            return &stack;
    return nullptr;
}

bool KyStoryActionManager::PushEnableRide(const KyEntityHandle& player, bool value)
{
    EnableRideStack* stack = FindRideStack(player);
    if (stack == nullptr)
    {
        m_rideStacks.push_back(EnableRideStack());
        stack = &m_rideStacks.back();
        stack->player = player;
    }
    // top is the index of the newest entry, -1 when empty. With 8 entries the last valid top is 7,
    // so the ninth push is refused and the stack keeps its values.
    if (stack->top >= kMaxEnableRideEntries - 1)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionManager::PushEnableRide",
              "Enable ride stack overflow (max %d entries)", int(kMaxEnableRideEntries));
        return false;
    }
    ++stack->top;
    stack->values[stack->top] = value;
    return true;
}

int32_t KyStoryActionManager::PopEnableRide(const KyEntityHandle& player)
{
    EnableRideStack* stack = FindRideStack(player);
    // A player without a stack gives no match; a stack that is already empty but not yet erased
    // logs an underflow and counts as handled.
    if (stack == nullptr)
        return kMsgResultNoMatch;
    if (stack->top < 0)
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionManager::PopEnableRide", "Enable ride stack underflow");
    else
        --stack->top;
    return kMsgResultHandled;
}

void KyStoryActionManager::TickEnableRide()
{
    // Must run before the loop, which indexes values with top: an empty stack would read
    // values[-1]. It also drops the stacks of players that no longer exist.
    std::erase_if(m_rideStacks, [](const EnableRideStack& stack) { return stack.top < 0 || !stack.player.IsValid(); });
    for (const EnableRideStack& stack : m_rideStacks)
    {
        // Only the newest entry decides. After pushing false and then true the player may ride;
        // popping the true uncovers the false, and the next tick dismounts the player again.
        if (stack.values[stack.top])
            continue;
        KyDuvevRideMessage::ForceDismount(stack.player, false, Math::KyVector2());
        KyDuvevRideMessage::SetCannotRideTimer(stack.player, kStoryCannotRideSeconds);
    }
}

// --- sound instances ----------------------------------------------------------

void KyStoryActionManager::RegisterSoundInstance(const void* record)
{
    const auto* data = static_cast<const KyStoryActionDataTypes::RegisterStoryActionSoundInstanceData*>(record);
    if (data == nullptr)
        return;
    const uint32_t hash = KyHash::Compute(data->instanceName.CStr());
    // Unnamed sounds skip the duplicate check, so any number may be listed. StopSoundInstance
    // refuses an empty name, which leaves them to StopAllSounds.
    if (!data->instanceName.IsEmpty() &&
        std::any_of(m_sounds.begin(), m_sounds.end(), [&](const SoundInstance& sound) { return sound.name == hash; }))
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionManager::RegisterSoundInstance",
              "Trying to register duplicate sound instance '%s'", data->instanceName.CStr());
        return;
    }
    m_sounds.push_back({hash, data->sound, data->entity});
}

void KyStoryActionManager::StopSoundInstance(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    const uint32_t hash = KyHash::Compute(name);
    const auto found =
        std::find_if(m_sounds.begin(), m_sounds.end(), [&](const SoundInstance& sound) { return sound.name == hash; });
    if (found == m_sounds.end())
        return;
    // A sound registered with an entity is stopped by a request to that entity, sent in the
    // receiver's name; one without an entity is stopped directly.
    if (found->entity.GetIndex() != 0)
        KySoundMessage::RequestStopSound(m_receiver != nullptr ? m_receiver->GetHandle() : KyEntityHandle(),
                                         found->entity, found->sound);
    else
        KyAudioControl::StopSound(found->sound);
    m_sounds.erase(found);
}

void KyStoryActionManager::StopAllSounds()
{
    // Every sound is stopped directly here, even those tied to an entity, so this does not depend
    // on an entity handling a request.
    for (const SoundInstance& sound : m_sounds)
        KyAudioControl::StopSound(sound.sound);
    m_sounds.clear();
}

// --- exit vote ----------------------------------------------------------------

void KyStoryActionManager::ResetExitVote()
{
    // Besides the votes this clears m_votesConcluded, which otherwise keeps UpdateExitVotes from
    // ever counting again.
    std::fill(std::begin(m_exitVotes), std::end(m_exitVotes), false);
    m_votesConcluded = false;
    m_forcingExit = false;
    m_forcingExitTime = 0.0f;
}

void KyStoryActionManager::DestroyExitCountdown()
{
    if (m_exitCountdown == nullptr)
        return;
    // The countdown's Destroy takes its clip down and leaves the layer.
    m_exitCountdown->Destroy();
    m_exitCountdown->Release();
    // Cleared so that the next vote builds a new item, and so that a repeated call does nothing.
    m_exitCountdown = nullptr;
}

// Runs the vote in stages. Say three users are in play and one votes: a 10 second countdown
// starts, hidden until 5 seconds remain. When it expires, the two others are asked to exit and
// forcing begins. AllExitVotes is requested once all three have voted, or after 10 more seconds of
// forcing while at least one vote stands.
void KyStoryActionManager::UpdateExitVotes(float dt)
{
    if (m_forcingExit)
        m_forcingExitTime += dt;
    if (m_votesConcluded || m_users == nullptr)
        return;
    bool inPlay[4] = {};
    int32_t players = 0;
    int32_t votes = 0;
    for (int32_t slot = 0; slot < m_users->GetUserCount(); ++slot)
    {
        if (!StoryUserInPlay(m_users->GetActiveGameUser(slot)))
            continue;
        ++players;
        if (slot < 4)
        {
            inPlay[slot] = true;
            votes += m_exitVotes[slot] ? 1 : 0;
        }
    }
    // Withdrawing the last vote drops the countdown, so a later vote starts from the full time.
    if (players == 0 || votes == 0)
    {
        DestroyExitCountdown();
        return;
    }
    if (votes == players || (m_forcingExit && m_forcingExitTime >= kForcedExitSeconds))
    {
        RequestStoryAction("AllExitVotes", KyEntityHandle());
        // From here on the function returns early, so the request is made once until
        // ResetExitVote.
        m_votesConcluded = true;
        DestroyExitCountdown();
        return;
    }
    if (m_exitCountdown == nullptr)
    {
        m_exitCountdown = new (std::nothrow) KyPlayerSetupTimerMenuItem();
        // A failed allocation is tolerated: the vote stands and the next tick tries again.
        if (m_exitCountdown == nullptr)
            return;
        m_exitCountdown->AddRef();
        // The game's layer manager is the one it was given; the HUD layer
        // shows the countdown (without layers it is kept but shown nowhere).
        if (m_layers != nullptr)
            KyLevelUtils::AddToGameLayer(m_exitCountdown, kStoryHudLayer, 0);
    }
    // An idle countdown is given its full time and kept hidden; on later ticks it is shown once
    // the remaining time is down to the visible part.
    if (!m_exitCountdown->IsActive())
    {
        m_exitCountdown->SetTime(kExitCountdownSeconds);
        m_exitCountdown->SetVisible(false);
    }
    else if (m_exitCountdown->GetRemainingTime() <= kExitCountdownVisibleSeconds)
        m_exitCountdown->SetVisible(true);
    if (!m_exitCountdown->IsExpired())
        return;
    m_exitCountdown->SetVisible(false);
    // The expired countdown stays around while forcing, and this return keeps the exit requests
    // from being sent again on each tick.
    if (m_forcingExit)
        return;
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        // Only users in play who have not voted are asked; their votes still have to arrive
        // through kSetExitVote.
        if (!inPlay[slot] || m_exitVotes[slot])
            continue;
        const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(slot);
        if (player.IsValid())
            RequestStoryAction("ForcePlayerToExit", player);
    }
    m_forcingExit = true;
    // The forced wait is measured from here, by the dt added at the top of each later call.
    m_forcingExitTime = 0.0f;
}

// --- held animations ----------------------------------------------------------

void KyStoryActionManager::UpdateHoldAtEnd()
{
    // Returning true takes the entity off the list, so each hold is used once: it ends when the
    // clip is stopped or when there is nothing left to watch.
    std::erase_if(m_heldEntities, [](const KyEntityHandle& handle) {
        KyEntity* entity = handle.Get();
        const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
        KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
        if (clip == nullptr)
            return true;
        KyMovieClipRef guy = clip->GetChildByPath("guy");
        // A clip that is already stopped needs no hold and is released at whatever frame it stands
        // on.
        if (!guy.IsValid() || !guy.IsPlaying())
            return true;
        // Stopping on the last frame freezes the pose: a 24-frame clip is left alone through frame
        // 23 and stopped at 24, before it can play on from there.
        if (guy.GetCurrentFrame() == guy.GetTotalFrames())
        {
            guy.Stop();
            return true;
        }
        return false;
    });
}
