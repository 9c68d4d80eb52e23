// The level HUD's intros, prompts and banners: the level and bonus intros, the
// begin-level and bonus-wave how-to prompts and the join-error prompt shown
// through "PromptMenu", the end-of-mission banners and the round countdown.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyLocalizationStringIds.h"
#include "game/mission/hud/IKyPromptBox.h"
#include "game/online/IKyGameFlow.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

using namespace KyLevelHudLocal;

// The damage messages' no-damage switch, declared here rather than through the
// whole damage message header.
namespace KyDamageMessage
{
void SetNoDamagePromptActive(const KyEntityHandle& sender, const KyEntityHandle& target, bool value);
}  // namespace KyDamageMessage

namespace
{
constexpr int32_t kIntroDepth = 100;
constexpr int32_t kIntroTextDepth = 101;
constexpr float kIntroLabelScale = 0.7f;
constexpr const char* kPromptMenuName = "PromptMenu";
constexpr int16_t kPromptKindBeginLevel = 3;
constexpr int16_t kPromptKindBeginLevelPage2 = 4;
constexpr int16_t kPromptKindBonusWave = 6;
constexpr int16_t kPromptKindJoinError = 9;
// The OK label ("ksiOK") and, online, how long the prompt waits for answers
// and from when its countdown shows, in seconds.
constexpr int32_t kPromptOkLabel = 4;
constexpr float kPromptOnlineDismiss = 15.0f;
constexpr float kPromptOnlineTimerShown = 5.99f;
constexpr int32_t kMountChainLimit = 8;

constexpr uint32_t kIntroMsgQueryStoryActionsActive = KyHash::Compute("QueryStoryActionsActive");
constexpr uint32_t kIntroMsgRoundCountdownFinished = KyHash::Compute("RoundCountdownFinished");
constexpr uint32_t kIntroMsgRequestExitToFrontEnd = KyHash::Compute("RequestExitToFrontEnd");

const char* const kBeginPromptPage1[4] = {"ksiTutorialBeginLevelPrompt1", "ksiTutorialBeginLevelPrompt2",
                                          "ksiTutorialBeginLevelPrompt3", "ksiTutorialBeginLevelPrompt4"};
const char* const kBeginPromptPage2[4] = {"ksiTutorialBeginLevelPromptA1", "ksiTutorialBeginLevelPromptA2",
                                          "ksiTutorialBeginLevelPromptA3", "ksiTutorialBeginLevelPromptA4"};
const char* const kBonusPromptLines[4] = {"", "", "", ""};
const char* const kJoinErrorLines[4] = {"ksiJoinErrorLoadingLevel1", "ksiJoinErrorLoadingLevel2",
                                        "ksiJoinErrorLoadingLevel3", "ksiJoinErrorLoadingLevel4"};

// The current language's text of a key; the key itself when it has none.
const char* IntroText(const char* key)
{
    // A null or empty key gives an empty string and never a null pointer, so ShowPrompt can hand
    // over its four texts unchecked.
    if (key == nullptr || key[0] == 0)
        return "";
    const int32_t id = KyLocalizationUtils::FindStringId(key);
    // A negative id means the key is unknown. It has to be caught before the cast, which would
    // turn -1 into 4294967295 and pass that on as a string id.
    const char* text = id >= 0 ? KyLocalizationUtils::GetText(uint32_t(id)) : nullptr;
    return text != nullptr ? text : key;
}

// Gives null both when there is no menu manager and when the menu registered under the name does
// not implement IKyPromptBox, because the dynamic_cast fails then. ShowPrompt turns either case
// into a plain false.
IKyPromptBox* FindPromptMenu()
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    return menus != nullptr ? dynamic_cast<IKyPromptBox*>(menus->FindRegisteredMenu(kPromptMenuName)) : nullptr;
}

// An intro clip: stopped on frame 1, holding its last frame once played,
// hidden and still until its delay has run.
void CreateIntroClip(KyEntity* entity, KyMovieClipHandle& handle, const char* name)
{
    // Leaving here creates nothing, and an intro without a clip is skipped by UpdateIntro, so a
    // missing export costs the animation and nothing else.
    if (!KyMovieClipHandle::IsExportedClip(name))
        return;
    KyMovieClipHandle::NewMovieClip(handle, name);
    KyMovieClipObject* node = handle.Get();
    if (node == nullptr)
        return;
    // Half the screen size on both axes centres the clip: on a 1280 by 720 screen it lands at
    // (640, 360).
    node->SetPositionXYZ(Math::KyVector3(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f));
    node->GotoAndStop(1, true);
    // Holding the last frame is what lets UpdateIntro notice the end: the clip stops there instead
    // of looping, and IsPlaying turns false.
    node->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
    node->SetVisible(false);
    node->SetActive(false);
    entity->AddChild(node, kIntroDepth);
}

// The label is returned with a reference held for the caller, on top of whatever the entity keeps
// as its parent. DestroyIntroLabel gives that reference back, so each label made here has to end
// there. It starts hidden and without text; UpdateIntro fills it in when the level intro starts.
KyMenuItemLabel* CreateIntroLabel(KyEntity* entity)
{
    auto* label = new KyMenuItemLabel(0);
    label->AddRef();
    label->SetScale(kIntroLabelScale, kIntroLabelScale);
    label->SetVisible(false);
    entity->AddChild(label, kIntroTextDepth);
    return label;
}

// Takes the pointer by reference and nulls it, so a second call on the same label does nothing.
// The order matters: the label leaves its parent first, and the reference from CreateIntroLabel is
// dropped last, since the object may be gone after that.
void DestroyIntroLabel(KyMenuItemLabel*& label)
{
    if (label == nullptr)
        return;
    if (label->GetParent() != nullptr)
        label->GetParent()->RemoveChild(label);
    // Destroy is called only while the entity manager exists; during a late teardown the label
    // just loses its parent and its reference.
    if (KyEntityMgr::PeekInstance() != nullptr)
        label->Destroy();
    label->Release();
    label = nullptr;
}

// Undoes StartBanner. Clearing the active flag is the essential part, because StartBanner refuses
// a clip that is still active; the rewind to frame 1 leaves no trace of the cancelled run.
void HideBanner(const KyMovieClipHandle& handle)
{
    KyMovieClipObject* node = handle.Get();
    if (node == nullptr || !node->IsActive())
        return;
    node->SetVisible(false);
    node->SetActive(false);
    node->GotoAndStop(1, true);
}

// Shows and starts a banner that is not already showing; false when it was.
bool StartBanner(const KyMovieClipHandle& handle)
{
    KyMovieClipObject* node = handle.Get();
    // The active flag doubles as the "already showing" mark, so a repeated message neither
    // restarts the animation nor, for the fail banner, plays the sound again.
    if (node == nullptr || node->IsActive())
        return false;
    node->SetVisible(true);
    node->SetActive(true);
    node->GotoAndPlay(1);
    return true;
}
}  // namespace

KyMovieClipObject* KyLevelHudComponent::GetIntermissionClip() const { return m_intermissionClip.Get(); }
KyMovieClipObject* KyLevelHudComponent::GetMissionCompleteClip() const { return m_missionCompleteClip.Get(); }

// --- intros ---

void KyLevelHudComponent::ShowLevelIntro()
{
    KyScopedLock lock(m_lock);
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // Any earlier level intro is torn down first, so calling this again starts over with a fresh
    // clip and fresh labels instead of leaking the old ones.
    DestroyIntro(m_levelIntro);
    m_levelIntro.kind = 0;
    // State 0 is waiting for the delay, 1 is playing, 2 is parked by a pending prompt and -1 is no
    // intro at all. Kind 0 is the level intro with its two labels and modifier icons; kind 1 is
    // the bonus intro, which is only a clip.
    m_levelIntro.state = 0;
    m_levelIntro.delay = 0.0f;
    CreateIntroClip(entity, m_levelIntro.clip, "hud.levelintro");
    m_levelIntro.title = CreateIntroLabel(entity);
    m_levelIntro.subtitle = CreateIntroLabel(entity);
}

void KyLevelHudComponent::StartBonusIntro()
{
    // In wave mode the call is ignored, so neither the wave HUD nor the intro is started again.
    if (m_waveMode)
        return;
    StartWaveHud();
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    KyScopedLock lock(m_lock);
    DestroyIntro(m_bonusIntro);
    m_bonusIntro.kind = 1;
    m_bonusIntro.state = 0;
    m_bonusIntro.delay = 0.0f;
    CreateIntroClip(entity, m_bonusIntro.clip, "hud.intro.bonus");
}

// Advances one intro per tick. Nothing moves before the level has started, while a story action
// runs, or while the bonus prompt is still waiting to appear, so the intro's delay does not run
// down behind any of these.
void KyLevelHudComponent::UpdateIntros(float dt)
{
    KyScopedLock lock(m_lock);
    if (!m_levelStarted)
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage story(kIntroMsgQueryStoryActionsActive);
        // The argument is preset to false and subscribers overwrite it with their answer, so when
        // nobody answers the intro goes ahead.
        story.SetArgument(false);
        entities->SendMsgToSubscribers(story);
        if (story.GetArgument<bool>())
            return;  // the intro waits for the story
    }
    if (m_bonusPromptPending || m_bonusPromptDelay > 0.0f)
        return;
    // The bonus intro takes precedence whenever it exists; the level intro gets its turn only
    // while the bonus state is -1.
    KyLevelHudIntro& intro = m_bonusIntro.state != -1 ? m_bonusIntro : m_levelIntro;
    UpdateIntro(intro, m_hide[kHideIntro] <= 0, dt);
}

// Moves the title and subtitle onto the clip's "txt0" and "txt1" anchors inside "sign". The labels
// are children of the entity and not of the clip, so they do not follow the animation by
// themselves and this has to run on every tick of the level intro.
void KyLevelHudComponent::PlaceIntroLabels(KyLevelHudIntro& intro)
{
    KyMovieClipRef sign = Child(intro.clip.Get(), "sign");
    if (!sign.IsValid())
        return;
    KyMenuItemLabel* labels[2] = {intro.title, intro.subtitle};
    const char* anchors[2] = {"txt0", "txt1"};
    for (int32_t i = 0; i < 2; ++i)
    {
        const KyMovieClipRef anchor = sign.GetChild(anchors[i]);
        if (labels[i] == nullptr || !anchor.IsValid())
            continue;
        const Math::KyVector2 at = ScreenPosition(anchor);
        labels[i]->SetPosition(at.x, at.y);
    }
}

void KyLevelHudComponent::UpdateIntro(KyLevelHudIntro& intro, bool active, float dt)
{
    KyMovieClipObject* clip = intro.clip.Get();
    if (clip == nullptr)
        return;
    // A raised intro hide destroys the intro instead of pausing it, so it does not come back when
    // the hide is lowered.
    if (!active)
    {
        DestroyIntro(intro);
        return;
    }
    if (intro.state == 0)
    {
        // The delay counts up. With a kIntroDelay of 1.0 and ticks of 0.4 it would reach 0.4, 0.8
        // and then 1.2, and the clip would start on the third tick.
        intro.delay += dt;
        if (intro.delay < kIntroDelay)
            return;
        intro.state = 1;
        clip->SetVisible(true);
        clip->SetActive(true);
        clip->GotoAndPlay(1);
        if (intro.kind == 0)
        {
            if (intro.title != nullptr)
            {
                intro.title->SetTextKey("ksiLevelIntroText0");
                intro.title->SetVisible(true);
            }
            if (intro.subtitle != nullptr)
            {
                // One or more active modifiers select the danger wording; an empty list selects
                // the normal one.
                intro.subtitle->SetTextKey(m_modifiers.empty() ? "ksiLevelIntroText1Normal"
                                                               : "ksiLevelIntroText1Danger");
                intro.subtitle->SetVisible(true);
            }
            UpdateModifierIcons(Child(clip, "modifiers"));
            PlaceIntroLabels(intro);
        }
    }
    else if (intro.state == 1)
    {
        // The clip has reached its held last frame. The intro is destroyed here, which sets its
        // state to -1 and, after a bonus intro, lets UpdateIntros go on to the level intro.
        if (!clip->IsPlaying())
        {
            clip->SetVisible(false);
            clip->SetActive(false);
            DestroyIntro(intro);
            return;
        }
        if (intro.kind == 0)
        {
            UpdateModifierIcons(Child(clip, "modifiers"));
            PlaceIntroLabels(intro);
        }
    }
}

void KyLevelHudComponent::DestroyIntro(KyLevelHudIntro& intro)
{
    // The state is reset even when there is no clip, so this may be called on an intro that was
    // never created or has already ended.
    intro.state = -1;
    // A clip that is still attached must also be taken out of its parent's child list; one without
    // a parent only needs its handle released.
    if (KyMovieClipObject* clip = intro.clip.Get(); clip != nullptr && clip->GetParent() != nullptr)
        intro.clip.RemoveFromParentAndRelease();
    else
        intro.clip.Release();
    DestroyIntroLabel(intro.title);
    DestroyIntroLabel(intro.subtitle);
}

// --- prompts ---

int32_t KyLevelHudComponent::CountSessionUsers() const
{
    int32_t count = 0;
    for (int32_t i = 0; m_userManager != nullptr && i < m_userManager->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = m_userManager->GetActiveGameUser(i);
        if (user != nullptr && user->GetPeerId() != nullptr)
            ++count;
    }
    return count;
}

bool KyLevelHudComponent::AnyPlayerOnGround() const
{
    // A non-negative override replaces the check: 0 forces "nobody on the ground" and anything
    // above forces "somebody is". A negative value asks the actual player characters, and one with
    // ground contact is enough.
    if (m_groundOverride >= 0)
        return m_groundOverride != 0;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        if (KyGameEntityUtils::HasGroundContact(players.handles[i]))
            return true;
    return false;
}

// Does nothing when no game flow exists. Each prompt passes its own bit, and the handler that
// closes the prompt has to clear the same one.
void KyLevelHudComponent::SetPauseBlock(uint32_t bits, bool set)
{
    if (IKyGameFlow* game = IKyGameFlow::Peek())
        game->SetPauseBlock(set, bits);
}

void KyLevelHudComponent::CheckBeginLevelPrompt()
{
    // Both fields are reset before the checks, so a call that finds no need for the prompt also
    // cancels a wait left from an earlier call.
    m_beginPromptPending = false;
    m_beginPromptDelay = 0.0f;
    if (m_userManager == nullptr || m_hide[kHideBeginPrompt] > 0 || !AnyLocalUserNeedsPrompt(true))
        return;
    m_beginPromptPending = true;
    KyScopedLock lock(m_lock);
    for (KyLevelHudIntro* intro : {&m_levelIntro, &m_bonusIntro})
        if (intro->state != -1)
            intro->state = 2;
}

void KyLevelHudComponent::CheckBonusWavePrompt()
{
    m_bonusPromptPending = false;
    m_bonusPromptDelay = 0.0f;
    if (!m_waveMode || m_userManager == nullptr || m_hide[kHideBonusPrompt] >= 1 || !AnyLocalUserNeedsPrompt(false))
        return;
    m_bonusPromptPending = true;
    KyScopedLock lock(m_lock);
    // Only the level intro is parked. The bonus intro keeps its state and is merely held back by
    // UpdateIntros until the prompt's delay has run out.
    if (m_levelIntro.state != -1)
        m_levelIntro.state = 2;
}

// Fills and opens the shared prompt menu and returns whether it opened. Callers raise pause
// blocks, hides and protection only after a true result, because the answer callback is what takes
// them down again. The callback receives this component as its first argument, so it must still
// exist when the prompt is answered. The array parameter accepts exactly four lines; any other
// size fails to compile.
bool KyLevelHudComponent::ShowPrompt(const char* const (&lines)[4], void (*answer)(void*, int32_t), int16_t kind,
                                     bool howTo, bool multiUser)
{
    IKyPromptBox* prompt = FindPromptMenu();
    if (prompt == nullptr)
        return false;
    const char* texts[4];
    for (int32_t i = 0; i < 4; ++i)
        texts[i] = IntroText(lines[i]);
    prompt->SetupPrompt(4, texts, answer, this, 0);
    prompt->SetMultiUser(multiUser);
    if (multiUser)
    {
        // The countdown starts with the first vote; the missing votes then count as OK.
        KyPromptVoteOptions vote;
        vote.startCountdownOnFirstVote = true;
        vote.timeoutMode = 1;
        vote.mixedAnswer = 0;
        vote.countdownSeconds = 3.0f;
        prompt->SetVoteOptions(vote);
    }
    KyPromptSettings settings;
    settings.kind = kind;
    settings.okLabelId = kPromptOkLabel;
    // How-to prompts get the animation anchor and, in a network session, a time limit, so one idle
    // player cannot hold up the others. Offline they stay open until answered. The join error
    // passes false and gets neither.
    if (howTo)
    {
        settings.anchorClip = "howtoanim";
        const KyGameSessionManagerBase* sessions = KyGameServices::Get().m_sessionManager;
        if (sessions != nullptr && sessions->IsNetworkSessionActive())
        {
            settings.dismissTime = kPromptOnlineDismiss;
            settings.timerShowTime = kPromptOnlineTimerShown;
        }
    }
    return prompt->Show(settings, kPromptMenuName);
}

void KyLevelHudComponent::ShowBeginLevelPrompt()
{
    const bool multiUser = CountSessionUsers() > 1;
    if (!ShowPrompt(kBeginPromptPage1,
                    [](void* self, int32_t) { static_cast<KyLevelHudComponent*>(self)->OnBeginPromptPage1Closed(); },
                    kPromptKindBeginLevel, true, multiUser))
        return;
    // From here on the prompt is open, so protection, pause block and hides are raised together.
    // They span both pages and are taken down in OnBeginPromptClosed.
    SetNoDamagePrompt(true);
    SetPauseBlock(kPauseBlockBeginPrompt, true);
    // The flag records that this prompt holds one count on each hide counter. Without it a second
    // raise would add another count that the single lowering on close could not remove.
    if (!m_beginPromptHides)
    {
        const HideCounter raised[] = {kHideIntel, kHideCompasses};
        AddHide(raised, 2, 1);
        m_beginPromptHides = true;
    }
    UpdateIntelMeterVisibility();
    // Users are marked when the first page opens, not when the prompt is closed.
    KyGameUserProfileUtils::SetViewObjectiveForUsers(1, true);
}

// The pause block is dropped between the pages and raised again only if the second one opens.
// Damage protection and the hides are not touched, so they carry over from the first page.
void KyLevelHudComponent::OnBeginPromptPage1Closed()
{
    SetPauseBlock(kPauseBlockBeginPrompt, false);
    const bool multiUser = CountSessionUsers() > 1;
    if (ShowPrompt(kBeginPromptPage2,
                   [](void* self, int32_t) { static_cast<KyLevelHudComponent*>(self)->OnBeginPromptClosed(); },
                   kPromptKindBeginLevelPage2, true, multiUser))
    {
        SetPauseBlock(kPauseBlockBeginPrompt, true);
        return;
    }
    // The second page did not open: nothing will close it, so the first
    // page's protection and hides end here.
    OnBeginPromptClosed();
}

// Ends everything ShowBeginLevelPrompt raised. It runs as the second page's answer and also
// directly when that page fails to open. The hides are lowered only if the flag says they were
// raised, so the counters cannot drop below the other holders' counts.
void KyLevelHudComponent::OnBeginPromptClosed()
{
    SetNoDamagePrompt(false);
    SetPauseBlock(kPauseBlockBeginPrompt, false);
    if (m_beginPromptHides)
    {
        const HideCounter raised[] = {kHideIntel, kHideCompasses};
        AddHide(raised, 2, -1);
        m_beginPromptHides = false;
    }
}

void KyLevelHudComponent::ShowBonusWavePrompt()
{
    const bool multiUser = CountSessionUsers() > 1;
    // If the menu does not open, nothing is raised and the users are not marked as having seen the
    // prompt.
    if (ShowPrompt(kBonusPromptLines,
                   [](void* self, int32_t) { static_cast<KyLevelHudComponent*>(self)->OnBonusPromptClosed(); },
                   kPromptKindBonusWave, true, multiUser))
    {
        SetNoDamagePrompt(true);
        if (!m_bonusPromptHides)
        {
            const HideCounter raised = kHideCompasses;
            AddHide(&raised, 1, 1);
            m_bonusPromptHides = true;
        }
        SetPauseBlock(kPauseBlockBonusPrompt, true);
        KyGameUserProfileUtils::SetViewedBonusForUsers(1, true);
    }
    // Outside the branch on purpose of the flow: the wave's intro sound plays whether or not the
    // prompt opened.
    PlayBannerSound("sb_bonuswave_intro");
}

void KyLevelHudComponent::OnBonusPromptClosed()
{
    SetNoDamagePrompt(false);
    if (m_bonusPromptHides)
    {
        const HideCounter raised = kHideCompasses;
        AddHide(&raised, 1, -1);
        m_bonusPromptHides = false;
    }
    SetPauseBlock(kPauseBlockBonusPrompt, false);
}

void KyLevelHudComponent::OnJoinErrorClosed()
{
    SetNoDamagePrompt(false);
    SetPauseBlock(kPauseBlockJoinError, false);
    // Acknowledging the error is what requests the exit to the front end, so the request goes out
    // only after the prompt has been answered.
    Broadcast(kIntroMsgRequestExitToFrontEnd);
}

void KyLevelHudComponent::SetNoDamagePrompt(bool active)
{
    if (m_userManager == nullptr)
        return;
    // Story hides of both prompts keep the players open to damage; ending the
    // protection never waits for them, so a prompt closed under raised hides
    // cannot leave the players unhurtable.
    if (active && m_hide[kHideBeginPrompt] > 0 && m_hide[kHideBonusPrompt] > 0)
        return;
    m_noDamagePrompt = active;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        const int32_t index = KyGameEntityUtils::GetPlayerIndex(players.handles[i]);
        const KyGameUserBase* user = index >= 0 ? m_userManager->GetActiveGameUser(index) : nullptr;
        // Only players controlled by a local user with a loaded profile are switched here; the
        // characters of remote users are passed over.
        if (KyLevelHudLocal::IsLocalUser(user) && KyGameUserProfileUtils::GetLoadedProfile(user) != nullptr)
            KyDamageMessage::SetNoDamagePromptActive(GetEntityHandle(), players.handles[i], active);
    }
}

// Runs in two stages: first it waits for a player to land, then it counts the delay down, and it
// returns true on the one tick where the delay runs out. With a wait of 2.0 and ticks of 0.5, the
// landing tick sets 2.0 and returns false, the next three leave 1.5, 1.0 and 0.5, and the fourth
// returns true. The wait must be above zero, because a delay of 0 means that nothing is scheduled.
bool KyLevelHudComponent::TickPromptDelay(bool& pending, float& delay, float wait, bool blocked, float dt) const
{
    if (pending)
    {
        // The wait starts with the first landing.
        if (AnyPlayerOnGround())
        {
            pending = false;
            delay = wait;
        }
        return false;
    }
    // A block freezes the countdown where it is without resetting it. The landing stage above is
    // not affected by blocks.
    if (!(delay > 0.0f) || blocked)
        return false;
    delay -= dt;
    if (delay > 0.0f)
        return false;
    delay = 0.0f;
    return true;
}

void KyLevelHudComponent::TickPrompts(float dt)
{
    const IKyGameFlow* game = IKyGameFlow::Peek();
    // A missing game flow counts as blocked, so no how-to prompt comes up without one.
    const bool blocked = game == nullptr || game->IsPauseBlocked();
    // The hide is tested first, and while it is raised TickPromptDelay is not called at all:
    // neither the landing nor the delay makes progress until it is lowered.
    if (m_hide[kHideBeginPrompt] < 1 &&
        TickPromptDelay(m_beginPromptPending, m_beginPromptDelay, kBeginPromptDelay, blocked, dt))
        ShowBeginLevelPrompt();
    if (m_hide[kHideBonusPrompt] < 1 &&
        TickPromptDelay(m_bonusPromptPending, m_bonusPromptDelay, kBonusPromptDelay, blocked, dt))
        ShowBonusWavePrompt();
    KyScopedLock lock(m_lock);
    if (m_joinErrorPending && m_musicDelay > kJoinErrorDelay)
    {
        // Cleared before the attempt, so the join error is tried once even if the menu cannot be
        // opened.
        m_joinErrorPending = false;
        // The prompt is opened before the game flow is tested, so it appears without one too and
        // only the pause block is left out.
        if (ShowPrompt(kJoinErrorLines,
                       [](void* self, int32_t) { static_cast<KyLevelHudComponent*>(self)->OnJoinErrorClosed(); },
                       kPromptKindJoinError, false, false) &&
            game != nullptr)
            SetPauseBlock(kPauseBlockJoinError, true);
    }
}

// --- banners and the round countdown ---

void KyLevelHudComponent::PlayBannerSound(const char* name)
{
    // Counts the fail sounds requested through this method; other names are played without being
    // counted.
    if (std::strcmp(name, "sb_hud_mission_fail") == 0)
        ++m_gameOverSounds;
    KyAudioUtils::PlaySound(name);
}

void KyLevelHudComponent::TickBanners()
{
    // The mission-complete banner's unlocked-mutation line is printed by the
    // engine in every language: the clip draws no words of its own.
    KyMovieClipObject* complete = m_missionCompleteClip.Get();
    if (complete == nullptr || !complete->IsVisible())
        return;
    const KyMovieClipRef text = complete->GetChildByPath("mutationunlocked.mutationunlockedtext");
    // The text child may come and go with the clip's timeline. It is bound once when it appears,
    // and the target is cleared when it is gone, so the text object does not hold on to a removed
    // clip and can bind again later.
    if (text.IsValid() && m_mutationUnlockedText.GetOwnerClip() == nullptr)
        m_mutationUnlockedText.SetTarget(text.GetClip());
    else if (!text.IsValid())
        m_mutationUnlockedText.SetTarget(nullptr);
}

void KyLevelHudComponent::TickCountdown()
{
    KyMovieClipObject* clip = m_intermissionClip.Get();
    // The running flag keeps the finish from being announced again, since the clip stays on its
    // last frame afterwards.
    if (!m_countdownRunning || clip == nullptr)
        return;
    // Frames count from 1, so the last frame equals the frame count: a clip of 90 frames finishes
    // at frame 90, not 89.
    if (clip->GetCurrentFrame() < clip->GetFrameCount())
        return;
    clip->Stop();
    clip->SetVisible(false);
    // Cleared before the broadcast, so a receiver that triggers a new countdown right away does
    // not have its flag wiped here.
    m_countdownRunning = false;
    Broadcast(kIntroMsgRoundCountdownFinished);
}

// Returns handled for every id listed, even when the banner was already showing or its clip is
// missing, and -1 for an id that is not one of these. The labels are hashes computed at compile
// time, so two names with the same hash would be refused by the compiler as duplicate cases.
int32_t KyLevelHudComponent::HandleIntroMessage(KyEntityMessage& message, uint32_t id)
{
    switch (id)
    {
    case KyHash::Compute("InformPendingFailLevel"):
        // The sound is tied to an actual start, so repeated fail messages add neither a second
        // sound nor another count in m_gameOverSounds.
        if (StartBanner(m_gameOverClip))
            PlayBannerSound("sb_hud_mission_fail");
        return kMsgResultHandled;
    case KyHash::Compute("InformPendingVictoryBonusLevel"):
        StartBanner(m_bonusVictoryClip);
        return kMsgResultHandled;
    case KyHash::Compute("InformPendingMissionComplete"):
        StartBanner(m_missionCompleteClip);
        return kMsgResultHandled;
    case KyHash::Compute("CancelPendingFailLevel"):
        HideBanner(m_gameOverClip);
        return kMsgResultHandled;
    case KyHash::Compute("CancelPendingMissionComplete"):
        HideBanner(m_missionCompleteClip);
        return kMsgResultHandled;
    case KyHash::Compute("TriggerRoundCountdown"):
        if (KyMovieClipObject* clip = m_intermissionClip.Get())
        {
            // It holds its last frame, so the end is seen whenever the HUD ticks.
            clip->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
            clip->SetVisible(true);
            // A trigger during a running countdown starts it again from frame 1, and only that
            // later run reaches the end and is announced.
            clip->GotoAndPlay(1);
            m_countdownRunning = true;
        }
        return kMsgResultHandled;
    default:
        (void)message;
        return -1;
    }
}
