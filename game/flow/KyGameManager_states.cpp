// The game manager's game states and the services around them: the state
// stack and its seven states, the menu manager's place in the menu layer,
// the pause rule and the pause screen's effect, the audio levels, the build
// mode, invitations and the return to the front end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyDigitalBinding.h"
#include "engine/input/KyGameUserBase.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyDisplayNodeProxy.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyFlowTrace.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/flow/KyGameManager_local.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyGameStates.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/flow/KyStartupGameState.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "net/IKyNet.h"
#include "platform/online/PlatformOnline.h"

namespace
{
// InitializeMenus adds the menu message handler under this id and ShutdownMenus removes it under
// the same one, so both calls have to keep sharing the constant.
constexpr uint32_t kGameManagerMenuMessage = 119;
// The pause screen: the brightness and blur it fades to, 10 % a tick.
constexpr float kGameManagerPausedBrightness = 0.25f;
// At this step the brightness takes eight ticks from 1.0 down to 0.25, the last one cut short at
// the target, and the blur takes about ten ticks from 0 to 1.
constexpr float kGameManagerEffectStep = 0.1f;
// Ducked music and sound effects, approached 5 % of the way each tick.
constexpr float kGameManagerDuckedLevel = 0.25f;
// A share of the remaining distance, not a fixed amount: from 1.0 toward 0.25 the first tick gives
// 0.9625 and the second about 0.927, so the change slows as it nears the level. It counts ticks,
// not seconds.
constexpr float kGameManagerFadeRate = 0.05f;
// The audio groups of the preferences' volumes.
enum GameManagerAudioGroup : int32_t
{
    // The values are passed straight to the audio manager as channel numbers, so they can't be
    // renumbered on their own.
    kGroupEffects = 0,
    kGroupMusic = 1,
    // Gets the same preference volume as kGroupEffects but without m_audioFade, so sounds in this
    // group keep their level while the others are ducked.
    kGroupEffectsUnfaded = 2,
    kGroupInterface = 3,
    kGroupVoiceChat = 4,
    kGroupNarrator = 5,
    kGroupVideo = 6,
};

// Moves value toward target by at most step and stops exactly on the target: 0.95 toward 1.0 by
// 0.1 gives 1.0, not 1.05. UpdatePostProcessEffects relies on that exact landing to notice that
// nothing changes any more. The step must not be negative.
float GameManagerApproach(float value, float target, float step)
{
    if (value < target)
        return std::min(value + step, target);
    return std::max(value - step, target);
}

}  // namespace

// --- Session services of the states and menus --------------------------------

IKyMenuSessionLink* KyGameManager::GetMenuSessionLink() const { return m_sessionManager; }

// The result is null both without a session manager and with one of another class, so callers have
// to check it.
IKyGameSessionManager* KyGameManager::GetOverridePackageSession() const
{
    // Override packages are the game's session manager's; a test's plain base has none.
    return dynamic_cast<KyGameSessionManager*>(m_sessionManager);
}

// A true answer also means that m_sessionManager is not null; IsGamePaused uses the pointer on the
// strength of that.
bool KyGameManager::IsNetworkSessionActive() const
{
    return m_sessionManager != nullptr && m_sessionManager->IsNetworkSessionActive();
}

// Cleans up after a session whose network state shows it is over while players are still listed.
// It does nothing once the player count is zero.
void KyGameManager::WindDownEndedSession()
{
    IKyNet* net = m_sessionManager != nullptr ? m_sessionManager->GetNetworkSystem() : nullptr;
    if (net == nullptr || net->GetPlayerCount() == 0)
        return;
    // The state is read once, before the matchmaking can be reset, so both tests below judge the
    // same value even if the reset changes the network state.
    const uint32_t state = net->GetState();
    auto* sessions = dynamic_cast<KyGameSessionManager*>(m_sessionManager);
    KyGameSessionMatchMaking* matchMaking = sessions != nullptr ? sessions->GetMatchMaking() : nullptr;
    // A matchmaking that is already leaving is left alone, as a reset would start it over in the
    // middle of that.
    if (matchMaking != nullptr && (state == 4 || state == 7) &&
        matchMaking->GetState() != KyGameSessionMatchMaking::kSessionMatchMakingLeavingBeforeStartingState)
        matchMaking->Reset();
    // This goes through the base session manager, so it also works when the cast above gave null
    // and there is no matchmaking.
    if (state == 0)
        m_sessionManager->LeaveSession(0);
}

bool KyGameManager::IsNetworkSessionIdle() const
{
    // Having no session manager or no network system counts as idle, so a caller waiting for this
    // to become true is not held up without a network.
    IKyNet* net = m_sessionManager != nullptr ? m_sessionManager->GetNetworkSystem() : nullptr;
    if (net == nullptr)
        return true;
    const uint32_t state = net->GetState();
    // These are the same three states that WindDownEndedSession acts in, but here the player list
    // must be empty too: state 4 with one player left is not idle yet.
    return (state == 0 || state == 4 || state == 7) && net->GetPlayerCount() == 0;
}

bool KyGameManager::HasSessionInvite() const { return m_sessionManager != nullptr && m_sessionManager->HasInvite(); }

// --- Game states ---------------------------------------------------------

void KyGameManager::CreateGameStates()
{
    // The stack belongs to the game manager until DestroyGameStates deletes it. The states below
    // receive the current values of m_gameUsers, m_sessionManager and m_preferences, so those
    // members must be set before this runs.
    m_gameStates = new KyStateStack();
    KyMenuManager* menus = KyMenuManager::GetInstance();
    m_gameStates->AddState(KyGameStateNames::kEmpty, new KyBaseEmptyState());
    m_gameStates->AddState(KyGameStateNames::kStartup,
                           new KyStartupGameState(this, m_gameUsers, m_sessionManager, m_preferences));
    m_gameStates->AddState(KyGameStateNames::kFrontEnd,
                           new KyFrontEndGameState(m_sessionManager, this, m_gameUsers, menus));
    m_gameStates->AddState(KyGameStateNames::kTransitionToFrontEnd, new KyTransitionToFrontEndGameState(this));
    m_gameStates->AddState(KyGameStateNames::kRunMission,
                           new KyRunMissionGameState(this, m_gameUsers, m_sessionManager, menus));
    m_gameStates->AddState(KyGameStateNames::kPause, new KyPauseGameState(this, menus));
    m_gameStates->AddState(KyGameStateNames::kExit, new KyExitGameState());
    // The watchers only record names for the trace; the states and menus work the same without
    // them.
    KyFlowTrace::WatchGameStates(m_gameStates);
    KyFlowTrace::WatchMenuLayers(menus);
}

void KyGameManager::DestroyGameStates()
{
    // DestroyGameStates clears the pointer at its end, so a second call stops here.
    if (m_gameStates == nullptr)
        return;
    for (const char* name : {KyGameStateNames::kEmpty, KyGameStateNames::kStartup, KyGameStateNames::kFrontEnd,
                             KyGameStateNames::kTransitionToFrontEnd, KyGameStateNames::kRunMission,
                             KyGameStateNames::kPause})
        m_gameStates->RemoveState(name);
    delete m_gameStates;
    // The state helpers below all test this pointer. Once it is null, changes and pushes are
    // ignored and queries answer false or null.
    m_gameStates = nullptr;
}

void KyGameManager::ChangeGameState(const char* name)
{
    // Without a stack the request is dropped silently; it is not kept for a stack created later.
    if (m_gameStates != nullptr)
        m_gameStates->ChangeState(name, 0.0f, false);
}

void KyGameManager::PushGameState(const char* name)
{
    if (m_gameStates != nullptr)
        m_gameStates->PushState(name, 0.0f, false);
}

void KyGameManager::RemoveGameState(const char* name)
{
    // Asking for a state that is not in the stack does nothing, so callers needn't check first.
    if (m_gameStates != nullptr && m_gameStates->IsStateInStack(name))
        m_gameStates->QueueRemoveState(name, 0.0f, false);
}

bool KyGameManager::IsGameStateInStack(const char* name) const
{
    return m_gameStates != nullptr && m_gameStates->IsStateInStack(name);
}

IBaseState* KyGameManager::FindGameState(const char* name) const
{
    // Finds the state object by its registered name, whether or not it is on top.
    // UpdatePostProcessEffects casts the result to the class that CreateGameStates registered
    // under that name.
    return m_gameStates != nullptr ? m_gameStates->FindState(name) : nullptr;
}

const char* KyGameManager::GetTopGameStateName() const
{
    return m_gameStates != nullptr ? m_gameStates->GetTopStateName() : nullptr;
}

KyOnlinePopupMenu* KyGameManager::GetOnlinePopup() const
{
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    // Null covers three cases: no menu manager, no menu registered under this name, or one of
    // another class.
    return menus != nullptr ? dynamic_cast<KyOnlinePopupMenu*>(menus->FindRegisteredMenu("OnlinePopupMenu")) : nullptr;
}

bool KyGameManager::IsTopGameState(const char* name) const
{
    const char* top = GetTopGameStateName();
    // The names are compared as text, so the caller's string need not be the constant itself. A
    // missing stack or a null name on either side counts as no match.
    return top != nullptr && name != nullptr && std::strcmp(top, name) == 0;
}

// --- Menus -----------------------------------------------------------------

void KyGameManager::InitializeMenus()
{
    KyMenuManager* menus = KyMenuManager::GetInstance();
    menus->SetUserList(m_gameUsers);
    KyGameMenuUtils::RegisterRootMenus(m_gameUsers, m_sessionManager);
    // A set m_menuNode also marks the menus as initialized: ShutdownMenus does nothing while it is
    // null.
    m_menuNode = new MenuManagerDisplayNodeProxy(menus, this);
    if (m_layers != nullptr)
        m_layers->AddToLayer(KyGameLayerManager::kLayerMenu, m_menuNode.Get(), 0);
    if (KyGameSessionMessageDispatcher* dispatcher =
            m_sessionManager != nullptr ? m_sessionManager->GetDispatcher() : nullptr)
        dispatcher->AddHandler<KyGameManager, &KyGameManager::OnMenuInteractionMessage>(kGameManagerMenuMessage, this);
    // The lookup is a plain function without an object pointer, which is why DescribeActionBinding
    // finds the game through PeekInstance.
    KyButtonHelp::SetBindingLookup(&KyGameManager::DescribeActionBinding);
    // The list entry holds a pointer to this object, so ShutdownMenus has to remove it with the
    // same function and object before the game manager goes away.
    if (m_sessionManager != nullptr)
        m_sessionManager->GetGameInviteList().Add(&KyGameManager::OnInviteEvent, this);
    if (m_joinMonitor != nullptr)
        m_joinMonitor->SetMenuManager(menus);
}

void KyGameManager::ShutdownMenus()
{
    if (m_menuNode.Get() == nullptr)
        return;
    if (m_sessionManager != nullptr)
        m_sessionManager->GetGameInviteList().Remove(&KyGameManager::OnInviteEvent, this);
    // The lookup is cleared only if it is still this class's own; one that something else has
    // installed since then stays.
    if (KyButtonHelp::GetBindingLookup() == &KyGameManager::DescribeActionBinding)
        KyButtonHelp::SetBindingLookup(nullptr);
    if (KyGameSessionMessageDispatcher* dispatcher =
            m_sessionManager != nullptr ? m_sessionManager->GetDispatcher() : nullptr)
        dispatcher->RemoveHandler<KyGameManager, &KyGameManager::OnMenuInteractionMessage>(kGameManagerMenuMessage,
                                                                                            this);
    // The join monitor was given the menu manager's pointer, which would dangle after the
    // DestroyInstance call below.
    if (m_joinMonitor != nullptr)
        m_joinMonitor->SetMenuManager(nullptr);
    if (KyMenuManager* menus = KyMenuManager::PeekInstance())
    {
        menus->SetUserList(nullptr);
        KyGameMenuUtils::UnregisterMenus();
    }
    // The proxy node was built around the menu manager, so it leaves the layer and is released
    // before the manager is destroyed.
    if (m_layers != nullptr)
        m_layers->RemoveFromLayer(KyGameLayerManager::kLayerMenu, m_menuNode.Get());
    m_menuNode = nullptr;
    KyMenuManager::DestroyInstance();
}

bool KyGameManager::OnMenuInteractionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The menus' ready votes name the sender by its session user, as for the
    // item messages.
    return KyGameSessionUtils::DeliverMenuMessage(message, from);
}

bool KyGameManager::DescribeActionBinding(uint32_t action, int32_t user, int32_t bindingIndex, int32_t deviceHint,
                                          KyButtonHelpBinding& out)
{
    // The result is reset first, so a caller that gets false finds a default binding and not
    // values from an earlier query.
    out = KyButtonHelpBinding();
    KyGameManager* game = PeekInstance();
    KyGameUserManagerBase* users = game != nullptr ? game->m_gameUsers : nullptr;
    if (users == nullptr)
        return false;
    KyGameUserBase* owner = nullptr;
    // A negative user means whoever can be found: the first local user with a "menu" pad. A
    // specific user without that pad fails at once and does not fall back to the shared pad.
    if (user < 0)
    {
        for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers && owner == nullptr; ++i)
        {
            KyGameUserBase* candidate = users->GetLocalUser(i);
            if (candidate != nullptr && candidate->FindGamePad("menu") != nullptr)
                owner = candidate;
        }
    }
    else
    {
        owner = users->GetLocalUser(user);
        if (owner == nullptr || owner->FindGamePad("menu") == nullptr)
            return false;
    }
    // The order is the priority: the "menu" pad answers before "DuvevGamePad". With no owner only
    // the first slot is filled, from the menu manager's shared pad, and the null one is skipped.
    const KyBaseGamePad* pads[2] = {};
    if (owner != nullptr)
    {
        pads[0] = owner->FindGamePad("menu");
        pads[1] = owner->FindGamePad("DuvevGamePad");
    }
    else if (KyMenuManager* menus = KyMenuManager::PeekInstance())
    {
        pads[0] = &menus->GetSharedPad();
    }
    for (const KyBaseGamePad* pad : pads)
    {
        KyInputOrigin origin;
        // A negative binding index is read as 0, the first binding. An origin with a negative kind
        // counts as no answer, and the next pad is tried.
        if (pad == nullptr || !pad->DescribeActionNth(action, deviceHint, uint32_t(std::max(bindingIndex, 0)), &origin) ||
            origin.m_kind < 0)
            continue;
        out.m_family = origin.m_kind;
        out.m_padType = origin.m_controllerType;
        // What m_code holds depends on the kind: for a device image it is the address of a name
        // and is cast back to a string, otherwise it is a plain number. Mixing the two up would
        // turn a number into a bad pointer.
        if (origin.m_kind == KyButtonHelpBinding::kDeviceImage)
            out.m_name = reinterpret_cast<const char*>(origin.m_code);
        else
            out.m_value = int32_t(origin.m_code);
        return true;
    }
    // The diagonal moves have no binding of their own: their glyphs are named.
    static const struct
    {
        uint32_t m_action;
        const char* m_glyph;
    } kDiagonals[] = {{KyHash::Compute("MoveUpLeft"), "upleft"},
                      {KyHash::Compute("MoveUpRight"), "upright"},
                      {KyHash::Compute("MoveDownLeft"), "downleft"},
                      {KyHash::Compute("MoveDownRight"), "downright"}};
    // Reached only when no pad described the action, so a real binding takes precedence. The hash
    // of "MoveUpLeft", for example, yields the named glyph "upleft".
    for (const auto& diagonal : kDiagonals)
    {
        if (diagonal.m_action != action)
            continue;
        out.m_family = KyButtonHelpBinding::kNamedGlyph;
        out.m_name = diagonal.m_glyph;
        return true;
    }
    return false;
}

// --- Pause -----------------------------------------------------------------

bool KyGameManager::IsGamePaused() const
{
    // The order of the checks decides. With ContiguousMenu active the game runs even if the pause
    // state is in the stack, unless LockboxLevelMenu is active as well, in which case the later
    // checks get their say.
    if (KyMenuManager* menus = KyMenuManager::PeekInstance())
    {
        // A contiguous menu runs the game behind it (the lockbox shop page
        // excepted); the video menu stops it.
        if (menus->IsMenuActive("ContiguousMenu") && !menus->IsMenuActive("LockboxLevelMenu"))
            return false;
        if (menus->IsMenuActive("VideoMenu"))
            return true;
    }
    // In a network session the session alone decides; a local pause state or HUD prompt does not
    // stop the game on this machine.
    if (IsNetworkSessionActive())
        return m_sessionManager->IsSessionPaused();
    // The level HUD's prompts (the opening pages, the bonus wave, a join
    // error) hold the level while they wait: its clock, enemies and hazards
    // go on once they are answered.
    if (IsPaused() || IsPauseBlocked())
        return true;
    // The pause state counts anywhere in the stack, while the pause screen's effect in
    // UpdatePostProcessEffects wants it on top.
    return IsGameStateInStack(KyGameStateNames::kPause);
}

void KyGameManager::UpdatePostProcessEffects()
{
    KyGamePostProcessManager* post = m_postProcess;
    if (post == nullptr)
        return;
    if (m_gameStates != nullptr)
    {
        // These are the values for normal play. Whenever the pause state is not on top, the effect
        // eases back toward them at the usual step.
        float brightnessTarget = 1.0f, blurTarget = 0.0f, step = kGameManagerEffectStep;
        if (IsTopGameState(KyGameStateNames::kPause))
        {
            const auto* pause = static_cast<const KyPauseGameState*>(FindGameState(KyGameStateNames::kPause));
            const float fade = pause != nullptr ? pause->GetResumeFade() : 0.0f;
            // The 0.75 is 1 minus kGameManagerPausedBrightness, so a fade of 1 matches the paused
            // look of 0.25 and blur 1; the two must change together. A fade of 0.5 gives
            // brightness 0.625 and blur 0.5. The step of 1 lets the values reach these targets in
            // one tick.
            if (fade > 0.0f)
            {
                // Resuming: the values follow the fade at once.
                brightnessTarget = 1.0f - 0.75f * fade;
                blurTarget = fade;
                step = 1.0f;
            }
            else
            {
                brightnessTarget = kGameManagerPausedBrightness;
                blurTarget = 1.0f;
            }
        }
        // The current values are read back from the post-process manager, not kept here, so a
        // change made elsewhere becomes the new starting point. What this code calls brightness is
        // that manager's saturation factor.
        const float brightness = GameManagerApproach(post->GetSaturationFactor(), brightnessTarget, step);
        const float blurBlend = GameManagerApproach(post->GetBlurBlendFloor(), blurTarget, step);
        const float blurSize = GameManagerApproach(post->GetBlurSizeFloor(), blurTarget, step);
        // Exact comparison works because GameManagerApproach returns the target itself on arrival.
        // Once all three values have settled, the parameters are no longer set and applied every
        // tick.
        if (brightness != post->GetSaturationFactor() || blurBlend != post->GetBlurBlendFloor() ||
            blurSize != post->GetBlurSizeFloor())
        {
            post->SetEffectValues(brightness, blurBlend, blurSize);
            post->ApplyParams();
        }
    }
    // Runs even when no value changed and when there is no state stack.
    post->UpdateLayerNodes();
}

// --- Audio -----------------------------------------------------------------

void KyGameManager::UpdateAudioLevels()
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    if (audio == nullptr || m_preferences == nullptr)
        return;
    const KySystemPreferences& system = m_preferences->GetSystemPreferences();
    const KyGamePreferences& shared = m_preferences->GetSharedPreferences();
    // While a hold is set, all volumes and the fade itself stay as they are. The fade then resumes
    // from where it stopped, so releasing the hold causes no jump in it.
    if (m_audioHold == 0)
    {
        const float target = audio->HasDuckingSource() ? kGameManagerDuckedLevel : 1.0f;
        // The fade is carried from tick to tick and multiplied into music and effects only;
        // narrator, interface, voice chat and video keep their preference levels.
        m_audioFade += (target - m_audioFade) * kGameManagerFadeRate;
        audio->SetMasterVolume(system.m_masterVolume);
        audio->SetChannelVolume(kGroupMusic, shared.m_musicVolume * m_audioFade);
        audio->SetChannelVolume(kGroupEffects, shared.m_sfxVolume * m_audioFade);
        audio->SetChannelVolume(kGroupNarrator, shared.m_narratorVolume);
        audio->SetChannelVolume(kGroupInterface, shared.m_uiVolume);
        audio->SetChannelVolume(kGroupVoiceChat, shared.m_voiceChatVolume);
        audio->SetChannelVolume(kGroupEffectsUnfaded, shared.m_sfxVolume);
        audio->SetChannelVolume(kGroupVideo, shared.m_videoVolume);
        // The video player gets the master volume multiplied in here: a master of 0.5 and a video
        // volume of 0.8 give 0.4.
        if (KyVideoManager* video = KyVideoManager::PeekInstance())
            video->SetVolume(system.m_masterVolume * shared.m_videoVolume);
    }
    // Outside the hold check, so a change of this preference takes effect even while the volumes
    // are held.
    audio->SetPauseOnFocusLoss(shared.m_muteWhenOutOfFocus != 0);
}

void KyGameManager::StopAllMusic(float fade)
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->StopAllMusic(fade);
}

void KyGameManager::StopGameAudio()
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    if (audio == nullptr)
        return;
    audio->StopAllSounds();
    // The music channel is not in this list; ReturnToFrontEnd stops it in a loop of its own.
    for (int32_t group : {kGroupEffectsUnfaded, kGroupNarrator, kGroupEffects})
        audio->StopChannel(group);
}

// --- Build mode and the front end ------------------------------------------------

int32_t KyGameManager::GetBuildMode() { return KyBuildMode::Get(); }

void KyGameManager::SetBuildMode(int32_t mode) { KyBuildMode::Set(mode); }

void KyGameManager::ResetBuildMode() { KyBuildMode::Reset(); }

bool KyGameManager::IsBuildModeChosen() { return KyBuildMode::IsChosen(); }

void KyGameManager::ChooseTradeshowBoss()
{
    // (objective template, boss name) of the three bosses a show may end with.
    static constexpr const char* kBosses[3][2] = {
        {"fortress_megabot_1", ""},
        {"boss_installball", "fbi_boss_installball"},
        {"boss_wasp", "fbi_boss_wasp"},
    };
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    // The remainder keeps the index within the three rows: a masked draw of 7 gives 1, the
    // "boss_installball" row. The divisor must follow the table if rows are added.
    const uint32_t index = (random->Draw() & random->GetMask()) % 3u;
    m_tradeshowBossObjective = KyHash::Compute(kBosses[index][0]);
    // Copies at most the size of the member and always ends it with a zero, so a longer name would
    // be cut and not run over.
    std::snprintf(m_tradeshowBossName, sizeof(m_tradeshowBossName), "%s", kBosses[index][1]);
}

// Sets off the whole way back: the popup for an accepted invitation, sound, pending loads, the
// pause state, the matchmaking and finally the state change.
void KyGameManager::ReturnToFrontEnd(int32_t reason)
{
    // Stored before the early return below, so the reason is recorded even when no state change
    // follows.
    m_returnReason = reason;
    // An accepted invitation (4): the online popup joins the invited session.
    if (KyOnlinePopupMenu* popup = GetOnlinePopup();
        reason == 4 && popup != nullptr && m_sessionManager != nullptr && m_sessionManager->HasInvite())
    {
        // The action is set before the menu is pushed, so the popup already has its task when it
        // opens. If the popup is active already, it only receives the new action.
        popup->SetRequestedAction(KyOnlinePopupMenu::kActionJoinInvite);
        if (KyMenuManager* menus = KyMenuManager::PeekInstance(); menus != nullptr && !menus->IsMenuActive("OnlinePopupMenu"))
            menus->PushMenu("OnlinePopupMenu");
    }
    // During start-up there is no game to leave, so the rest is skipped; the popup request made
    // above still stands.
    if (m_gameStates == nullptr || IsTopGameState(KyGameStateNames::kStartup))
        return;
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
    {
        audio->StopAllSounds();
        for (int32_t group : {kGroupMusic, kGroupEffectsUnfaded, kGroupNarrator})
            audio->StopChannel(group);
    }
    // Waits for resource creation to finish before the states change, so no load started by the
    // old state is still running when it is left.
    if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
        creator->WaitUntilIdle();
    m_userErrorsArmed = false;
    m_gameStates->QueueRemoveState(KyGameStateNames::kPause, 0.0f, true);
    // The way back leaves the session this machine is in: the matchmaking
    // starts over (its leave takes this machine's players out of the room,
    // so the other machines see them go). The network layer has no
    // peer-to-peer switch to set back, so that half of the reset is none.
    if (auto* sessions = dynamic_cast<KyGameSessionManager*>(m_sessionManager))
        if (KyGameSessionMatchMaking* matchMaking = sessions->GetMatchMaking())
            matchMaking->Reset();
    // This second pass also stops kGroupEffects, which the loop above leaves out, and anything
    // that started while the loads were awaited.
    StopGameAudio();
    // When the front end is already on top, the way leads through the transition state instead of
    // changing the front end to itself.
    if (IsTopGameState(KyGameStateNames::kFrontEnd))
        m_gameStates->ChangeState(KyGameStateNames::kTransitionToFrontEnd, 0.0f, true);
    else
        m_gameStates->ChangeState(KyGameStateNames::kFrontEnd, 0.0f, true);
    if (m_notifications != nullptr)
        m_notifications->Clear();
}

bool KyGameManager::HandOverUserToFrontEnd(KyGameUser* user)
{
    // On failure nothing has been changed: neither the invite users nor the keep flag is touched.
    if (user == nullptr || user->GetPlatformUser() == nullptr)
        return false;
    SetInviteUsers(user, user->GetPlatformUser());
    // Without this flag a reset of the user could drop the platform user that the front end has
    // just been given.
    user->SetKeepPlatformUserOnReset(true);
    return true;
}

// --- Invitations -------------------------------------------------------------

void KyGameManager::OnInviteEvent(void* self, const KyNetInviteInfo* invite)
{
    // The list calls with a plain object pointer; a null invitation is ignored here, so
    // OnInviteReceived can take a reference.
    if (invite != nullptr)
        static_cast<KyGameManager*>(self)->OnInviteReceived(*invite);
}

void KyGameManager::OnInviteReceived(const KyNetInviteInfo& invite)
{
    // Start-up cannot take an invitation: it is dropped, not kept for later.
    if (IsTopGameState(KyGameStateNames::kStartup))
        return;
    // Only one invitation is kept: a newer one replaces one still waiting. UpdatePendingInvite
    // picks it up later, when the menus allow it.
    m_invitePending = true;
    m_pendingInvite = invite;
}

void KyGameManager::ClearPendingInvite()
{
    m_invitePending = false;
    m_pendingInvite = KyNetInviteInfo();
}

void KyGameManager::ConfigureUsersForAcceptingInvite(const KyNetInviteInfo& invite)
{
    if (m_gameUsers == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameManager::ConfigureUsersForAcceptingInvite",
              "User manager is invalid");
        return;
    }
    // Looks for the local user whose Steam id the invitation is addressed to and stops at the
    // first match. Empty slots are skipped, and if nobody matches, no user is changed.
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        auto* user = dynamic_cast<KyGameUser*>(m_gameUsers->GetLocalUser(i));
        PlatformUser* platform = user != nullptr ? user->GetPlatformUser() : nullptr;
        if (platform != nullptr && platform->GetSteamId() == invite.userId)
        {
            SetInviteUsers(user, platform);
            user->SetAcceptingInvite(true);
            return;
        }
    }
}

void KyGameManager::OnAcceptInviteCovered(void* self, int32_t phase)
{
    auto* game = static_cast<KyGameManager*>(self);
    // Only phase 0 leads on; other phases leave the callback in place for a later one.
    if (phase != 0 || game->m_loadingScreen == nullptr)
        return;
    // Removed before going on, so one acceptance returns to the front end once. It also leaves the
    // list free, which OnAcceptInvitePromptClosed requires before it uses the loading screen
    // again.
    game->m_loadingScreen->GetCallbacks().Remove(&KyGameManager::OnAcceptInviteCovered, self);
    game->ReturnToFrontEnd(4);
}

void KyGameManager::UpdatePendingInvite()
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    // Returning early anywhere here leaves the invitation pending, so the next call tries again.
    if (!m_invitePending || menus == nullptr || m_gameStates == nullptr)
        return;
    if (IsTopGameState(KyGameStateNames::kFrontEnd))
    {
        // At the first menus the invitation is taken at once.
        if (menus->IsMenuOnTop("MainMenu") || menus->IsMenuOnTop("InitialInteractiveMenu"))
        {
            // The calls below work on a copy, so a change to m_pendingInvite can't alter the
            // invitation under them.
            const KyNetInviteInfo invite = m_pendingInvite;
            ConfigureUsersForAcceptingInvite(invite);
            ReturnToFrontEnd(4);
            ClearPendingInvite();
            return;
        }
        if (menus->IsMenuOnTop("ContiguousMenu") && !menus->IsMenuOnTop("PlayerStagingMenu"))
            return;
    }
    if (IsTopGameState(KyGameStateNames::kStartup) || IsTopGameState(KyGameStateNames::kTransitionToFrontEnd))
        return;
    // The prompt waits while a loading screen shows, layer 2 is active or the test settings are on
    // top.
    if ((m_loadingScreen != nullptr && m_loadingScreen->IsShowing()) || menus->IsLayerActive(2) ||
        menus->IsMenuOnTop("TestSettingsMenu"))
        return;
    if (menus->IsMenuActive("AcceptGameInvite"))
    {
        // A screen opened over the prompt takes it away.
        const int32_t promptDepth = menus->GetMenuDepth("AcceptGameInvite");
        for (const char* covering : {"NodeMapMenu", "PostLevelV2Menu", "LockboxLevelMenu"})
        {
            const int32_t depth = menus->GetMenuDepth(covering);
            // A smaller depth is nearer the top and a negative one means the menu is not there:
            // with the prompt at depth 1, a NodeMapMenu at 0 covers it and one at 2 does not.
            if (depth >= 0 && depth < promptDepth)
            {
                menus->RemoveMenu("AcceptGameInvite");
                break;
            }
        }
        // Returns whether or not the prompt was removed, so a second prompt is never put over an
        // open one.
        return;
    }
    // A yes/no question; its answer goes to OnAcceptInvitePromptClosed.
    KyGameMenuUtils::ShowAcceptGameInvitePrompt(menus, &KyGameManager::OnAcceptInvitePromptAnswer, this);
}

void KyGameManager::OnAcceptInvitePromptAnswer(void* self, int32_t answer)
{
    static_cast<KyGameManager*>(self)->OnAcceptInvitePromptClosed(answer);
}

void KyGameManager::OnAcceptInvitePromptClosed(int32_t answer)
{
    // The invitation may have been taken or cleared while the prompt was open; a late answer then
    // has no effect.
    if (!m_invitePending)
        return;
    // Answer 0 accepts and every other value declines. Declining also clears the session manager's
    // own invite flag, which ReturnToFrontEnd checks separately from m_invitePending.
    if (answer != 0)
    {
        ClearPendingInvite();
        if (m_sessionManager != nullptr)
            m_sessionManager->ClearHasInvite();
        return;
    }
    const KyNetInviteInfo invite = m_pendingInvite;
    ConfigureUsersForAcceptingInvite(invite);
    ClearPendingInvite();
    // The loading screen is used as a cover only if nobody else is showing it or waiting on its
    // callbacks. The callback goes in before Show, so an early phase 0 is not missed, and
    // OnAcceptInviteCovered then does the return.
    if (m_loadingScreen != nullptr && !m_loadingScreen->IsShowing() && m_loadingScreen->GetCallbacks().IsEmpty())
    {
        m_loadingScreen->GetCallbacks().Add(&KyGameManager::OnAcceptInviteCovered, this);
        m_loadingScreen->Show(0);
    }
    else
    {
        // No cover is available, so the return happens at once.
        ReturnToFrontEnd(4);
    }
}

// --- Flow trace ------------------------------------------------------------
// Top-state watchers on the game's stacks and the menu layers (KyFlowTrace.h).

namespace
{
// The watchers keep the addresses of the first two strings, so they are globals that outlive the
// calls that register them.
std::string g_flowLastState;
std::string g_flowLastSubState;
std::string g_flowLastMenu;

// The first argument must be the std::string registered with the watcher; it holds the last name
// logged for that kind of stack. A null name or a repeat of the last one logs nothing.
void FlowTraceOnState(void* last, const char* name)
{
    auto* kept = static_cast<std::string*>(last);
    if (name == nullptr || *kept == name)
        return;
    *kept = name;
    KyLog(kLogStatus, g_logChannelDefault, "KyFlowTrace", "state: %s", name);
}

std::string g_flowPendingMenu;

// A menu that comes on top is logged when the frame settles (KyFlowTrace::EndFrame):
// a contiguous screen restacks all of its pages in one frame, and only the
// page left on top is one the player sees.
void FlowTraceOnMenu(void*, const char* name)
{
    // Each change overwrites the one before, so only the frame's last menu remains for EndFrame.
    if (name != nullptr)
        g_flowPendingMenu = name;
}
}  // namespace

void KyFlowTrace::WatchGameStates(KyStateStack* states)
{
    if (states != nullptr)
        states->SetTopWatcher(&FlowTraceOnState, &g_flowLastState);
}

void KyFlowTrace::WatchSubStates(KyStateStack* subStates)
{
    // A string of its own keeps sub-state names from being compared with the main states; all
    // sub-state stacks watched this way share it.
    if (subStates != nullptr)
        subStates->SetTopWatcher(&FlowTraceOnState, &g_flowLastSubState);
}

void KyFlowTrace::WatchMenuLayers(KyMenuManager* menus)
{
    if (menus == nullptr)
        return;
    // Every layer reports to the same pending name, whichever layer the menu is on.
    // FlowTraceOnMenu ignores its first argument, so null is passed.
    for (int32_t layer = 0; layer < KyMenuManager::kLayerCount; ++layer)
        if (KyStateStack* stack = menus->GetLayer(layer))
            stack->SetTopWatcher(&FlowTraceOnMenu, nullptr);
}

void KyFlowTrace::EndFrame()
{
    // The pending name is not cleared after logging; this comparison prevents it from being logged
    // again each frame. A frame that goes from one menu to another and back logs nothing.
    if (g_flowPendingMenu.empty() || g_flowPendingMenu == g_flowLastMenu)
        return;
    g_flowLastMenu = g_flowPendingMenu;
    KyLog(kLogStatus, g_logChannelDefault, "KyFlowTrace", "menu: %s", g_flowLastMenu.c_str());
}

// These pointers refer to the strings' own storage and hold only until the next name is stored;
// copy the text to keep it. The text is empty until something has been logged.
const char* KyFlowTrace::GetLastState() { return g_flowLastState.c_str(); }
const char* KyFlowTrace::GetLastSubState() { return g_flowLastSubState.c_str(); }
const char* KyFlowTrace::GetLastMenu() { return g_flowLastMenu.c_str(); }
