/*
 * Runs the level's timed prompts: one control reminder chosen from the players' statistics, the
 * general's clip, and the destroy-prop clip. Messages mostly just set flags or raise a counter;
 * the post tick acts on them, so prompts start and end there. The kind in m_kind admits one prompt
 * at a time, and FinishPrompt frees it and tells the subscribers. On the host, general and
 * destroy-prop prompts are also sent as network events, which the other machines replay at the end
 * of their tick. Labels are separate menu items that follow named anchors inside the clip.
 */
#include "game/mission/hud/KyReminderUtilityComponent.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/online/KyGameServices.h"
#include "game/online/IKyGameFlow.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyMissionData.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyProfileStatistics.h"

using namespace KyLevelHudLocal;

namespace
{
// Being constexpr, it can form the case labels in HandleMessage, where two names with the same
// hash would fail to compile.
constexpr uint32_t RH(const char* name) { return KyHash::Compute(name); }

// Each name here has a case in HandleMessage. A new message needs both: without an entry here it
// is not subscribed, and without a case it falls through to the base class.
const char* const kReminderSubscriptions[] = {"PostTick",           "LevelStart",         "RequestDisableReminder",
                                              "ApplyLevelModifier", "PreviewBossIncoming", "ShowRetreatGeneral",
                                              "ShowTheGeneral",     "ShowDestroyPropReminder"};

struct MoveRow
{
    const char* action;
    const char* texts[4];
};
// The row number is the move index used throughout: in the tallies, in the profile's
// reminderCooldowns and in the three helpers below. The four texts follow the label order: first
// line, second line, hold left, hold right.
constexpr MoveRow kMoves[KyReminderUtilityComponent::kMoveCount] = {
    {"Dodge", {"ksiReminderRoll0", "ksiReminderRoll1", "ksiReminderRollHoldLeft", "ksiReminderRollHoldRight"}},
    {"Dodge", {"ksiReminderDig0", "ksiReminderDig1", "ksiReminderDigHoldLeft", "ksiReminderDigHoldRight"}},
    {"Shoot",
     {"ksiReminderChargeShot0", "ksiReminderChargeShot1", "ksiReminderChargeShotHoldLeft",
      "ksiReminderChargeShotHoldRight"}},
};

// The profile's record of a move: levels since it was used, and reminders shown.
int32_t LevelsSince(const KyLifetimeStats::tReminderStats& stats, int32_t move)
{
    // Any index other than 0 or 1 reads the charge shot's record, so callers must stay within the
    // rows of kMoves.
    return move == 0 ? stats.levelsSinceRoll : (move == 1 ? stats.levelsSinceDig : stats.levelsSinceChargeShot);
}

// Returns a reference into the profile's statistics, so ShowControlReminder raises the stored
// count directly through it.
int32_t& ReminderCount(KyLifetimeStats::tReminderStats& stats, int32_t move)
{
    return move == 0 ? stats.rollReminderCount : (move == 1 ? stats.digReminderCount : stats.chargeReminderCount);
}

// The player's uses of the move in this mission's metrics.
uint32_t MetricsCount(const KyPlayerMetrics& metrics, int32_t move)
{
    return move == 0 ? metrics.rolls : (move == 1 ? metrics.digs : metrics.chargeShots);
}

// A user of the session: one with a platform user or a session player index.
bool InSession(const KyGameUserBase* user)
{
    // Index -1 stands for no session player; a user with neither that index nor a platform user is
    // left out of the count that a move must satisfy.
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}

void Broadcast(KyEntityMessage& message)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SendMsgToSubscribers(message);
}

void SendReminderFinished(bool retreat)
{
    KyEntityMessage message(RH("ReminderFinishedPlaying"));
    // Listeners can tell a retreat from other prompts by this hash; the others carry a
    // default-constructed one.
    message.SetArgument<KyHash>(retreat ? KyHash("TheGeneralCommandBossRetreat") : KyHash());
    Broadcast(message);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyReminderUtilityComponent, KyComponentBase::GetStaticType())

KyReminderUtilityComponent::KyReminderUtilityComponent(int32_t priority) : KyComponentBase(priority) {}

KyReminderUtilityComponent::~KyReminderUtilityComponent() = default;

KyComponentBase* KyReminderUtilityComponent::Create() { return new (std::nothrow) KyReminderUtilityComponent(); }

KyComponentBase* KyReminderUtilityComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

const char* KyReminderUtilityComponent::GetMoveAction(int32_t move)
{
    // Out-of-range moves give null, which CreateReminderLabels uses to stop before it builds
    // anything.
    return move >= 0 && move < kMoveCount ? kMoves[move].action : nullptr;
}

const char* KyReminderUtilityComponent::GetMoveText(int32_t move, int32_t line)
{
    return move >= 0 && move < kMoveCount && line >= 0 && line < 4 ? kMoves[move].texts[line] : nullptr;
}

// --- life ---

void KyReminderUtilityComponent::SetServices(const KyReminderSettings& settings, KyGameUserManagerBase* users,
                                             KyMetricsManager* metrics)
{
    // Either pointer may be null. Without a user manager this machine does not count as host and
    // no control reminder is chosen; without metrics the check for moves already used is skipped.
    m_settings = settings;
    m_gameUserManager = users;
    m_metricsManager = metrics;
}

void KyReminderUtilityComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || GetEntityHandle().IsNull())
        return;
    // Subscribing and unsubscribing walk the same table, so the two cannot drift apart.
    for (const char* name : kReminderSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
    }
}

void KyReminderUtilityComponent::PostInitialize()
{
    const IKyGameFlow* game = IKyGameFlow::Peek();
    KyReminderSettings settings;
    KyLevelUtils::GetReminderSettings(settings);
    SetServices(settings, KyGameServices::Get().m_userManager,
                game != nullptr ? game->GetMetricsManager() : nullptr);
    m_waitingForTrigger = false;
    m_bossIncomingPending = false;
    m_kind = kKindNone;
    m_triggerTimer = 0.0f;
    m_removeCountdown = 0.0f;
    m_pauseCount = 0;
    Subscribe(true);
    // Clears the mark that ShowControlReminder sets to 1 once it has chosen a move.
    KyGameUserProfileUtils::SetReminderShownForAllUsers(0);
}

void KyReminderUtilityComponent::RemoveEntity()
{
    // The subscriptions go first, while the entity handle is still there to name them; the base
    // class removal comes last.
    Subscribe(false);
    DestroyReminderLabels();
    ReleaseReminderClip();
    KyComponentBase::RemoveEntity();
}

// --- messages ---

int32_t KyReminderUtilityComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case RH("PostTick"):
        // The tick carries its time step as the argument and the covered flag in the result slot.
        HandlePostTickMessage(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case RH("LevelStart"):
        m_waitingForTrigger = true;
        return kMsgResultHandled;
    case RH("RequestDisableReminder"):
        m_enabled = false;
        return kMsgResultHandled;
    case RH("ApplyLevelModifier"):
        HandleApplyLevelModifier(message);
        return kMsgResultHandled;
    case RH("PreviewBossIncoming"):
        return HandlePreviewBossIncoming(message);
    case RH("ShowRetreatGeneral"):
        HandleShowRetreatGeneralMessage(message);
        return kMsgResultHandled;
    case RH("ShowTheGeneral"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        RequestGeneral(false, true);
        return kMsgResultHandled;
    // Show and hide have a flag each because they wait for different states: a show waits until no
    // prompt is active, a hide until the destroy-prop prompt is.
    case RH("ShowDestroyPropReminder"):
        (message.GetArgument<bool>() ? m_destroyPropShowRequest : m_destroyPropHideRequest) = true;
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

void KyReminderUtilityComponent::RequestGeneral(bool isSad, bool retreat)
{
    // The flags are set before the count rises, so the tick that notices the new count shows this
    // request. A later request before that tick overwrites them.
    m_generalIsSad = isSad;
    m_generalIsRetreat = retreat;
    m_generalRequests.fetch_add(1);
}

void KyReminderUtilityComponent::HandleShowRetreatGeneralMessage(KyEntityMessage& message)
{
    const bool isSad = message.GetArgument<bool>();
    KyLog(kLogStatus, g_logChannelDefault, "KyReminderUtilityComponent::HandleShowRetreatGeneralMessage",
          "Show retreat general isSad=%u", isSad ? 1u : 0u);
    message.SetFlag(KyEntityMessage::kFlagHandled);
    RequestGeneral(isSad, true);
}

void KyReminderUtilityComponent::HandleApplyLevelModifier(KyEntityMessage& message)
{
    const auto* modifier = message.GetArgument<const KyLevelModifier*>();
    if (modifier == nullptr)
        return;
    const bool applied = message.GetResult<bool>();
    // A count rather than a flag, so that overlapping modifiers work: after two are applied and
    // one is removed it is 1, and the trigger timer still stands.
    if (modifier->statId == RH("pauseremindertime"))
        m_pauseCount += applied ? 1 : -1;
    else if (modifier->statId == RH("enableminiboss"))
        m_bossPreviewEnabled = false;
    else if (modifier->statId == RH("enablebosspreview"))
        m_bossPreviewEnabled = !modifier->instanceName.IsEmpty();
}

int32_t KyReminderUtilityComponent::HandlePreviewBossIncoming(KyEntityMessage& message)
{
    // With previews off the message is reported as not handled and no prompt is requested.
    if (!m_bossPreviewEnabled)
        return kMsgResultNotHandled;
    // Subscribers may write false through the pointer to hold the prompt back; if nobody answers,
    // it is shown.
    bool show = true;
    KyEntityMessage ask(RH("ShouldShowHudMessage"));
    ask.SetArgument<bool*>(&show);
    Broadcast(ask);
    if (show)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        RequestGeneral(false, false);
    }
    // FinishPrompt reads this and answers with IncomingBossDone, unless the last general prompt
    // was a retreat one.
    m_bossIncomingPending = true;
    return kMsgResultHandled;
}

// --- the tick ---

bool KyReminderUtilityComponent::IsHost() const { return m_gameUserManager != nullptr && m_gameUserManager->IsHost(); }

void KyReminderUtilityComponent::HandlePostTickMessage(float dt, bool covered)
{
    // Stops everything below, so timers, clip updates and network events all stand still while the
    // HUD is covered.
    if (!m_enabled || covered)
        return;
    if (m_waitingForTrigger && m_pauseCount <= 0)
    {
        m_triggerTimer += dt;
        if (m_triggerTimer >= m_settings.triggerTime)
        {
            // The trigger is spent even if another prompt is active or no move qualifies, so each
            // LevelStart leads to one attempt at most.
            if (m_kind == kKindNone)
                ShowControlReminder();
            m_waitingForTrigger = false;
        }
    }
    // The countdown is tested too because an ended prompt has already reset m_kind while its clip
    // still waits for removal.
    if (m_kind != kKindNone || m_removeCountdown > 0.0f)
        UpdateReminderClip(dt);
    const uint32_t requests = m_generalRequests.load();
    // The signed view of the difference keeps working when the counter wraps: served 4294967295
    // and requests 0 differ by 1. Several requests between two ticks, say served 3 and requests 5,
    // give one showing with the latest flags.
    if (requests - m_generalRequestsServed != 0 && int32_t(requests - m_generalRequestsServed) > 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyReminderUtilityComponent::HandlePostTickMessage",
              "Showing general clip isSad=%u retreat=%u", m_generalIsSad ? 1u : 0u, m_generalIsRetreat ? 1u : 0u);
        // The host sends the event and shows the clip itself. Other machines show it at once from
        // their own message; a host's event that arrives while it plays is dropped as already
        // active.
        if (IsHost())
            SendShowTheGeneralClip(m_generalIsSad, m_generalIsRetreat);
        else
            LocalShowTheGeneralClip(m_generalIsSad, m_generalIsRetreat);
        m_generalRequestsServed = requests;
    }
    if (m_destroyPropShowRequest && m_kind == kKindNone)
    {
        // On a machine that is not the host this does nothing but the request is still cleared;
        // there the prompt comes with the host's event.
        RequestDestroyPropReminder(true);
        m_destroyPropShowRequest = false;
    }
    if (m_destroyPropHideRequest && m_kind == kKindDestroyProp)
    {
        RequestDestroyPropReminder(false);
        m_destroyPropHideRequest = false;
    }
    // The host has already shown its prompts when sending them, so replaying events is left to the
    // others.
    if (!IsHost())
        ApplyNetEvents();
}

// Picks the move to remind of from every session user's statistics and starts its clip. Returns
// the move index, or -1 if none qualifies; the index is returned even when the clip could not be
// started, since the statistics have been updated by then.
int32_t KyReminderUtilityComponent::ShowControlReminder()
{
    if (m_gameUserManager == nullptr)
        return -1;
    const int32_t overallCooldown = m_settings.overallCooldown;
    const int32_t maxPerItem = m_settings.maxPerItem;
    const int32_t levelsToTrigger = m_settings.numLevelsToTrigger;
    const int32_t perItemCooldown = m_settings.perItemCooldown;
    const int32_t perItemCooldownCount = m_settings.perItemCooldownCount;

    // 1. The session's users.
    KyGameUserBase* users[KyGameUserManagerBase::kMaxUsers] = {};
    int32_t userIndexes[KyGameUserManagerBase::kMaxUsers] = {};
    int32_t userCount = 0;
    for (int32_t i = 0; i < m_gameUserManager->GetUserCount() && userCount < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        KyGameUserBase* user = m_gameUserManager->GetActiveGameUser(i);
        if (!InSession(user))
            continue;
        // The manager's index is kept beside the user because the metrics are looked up by it, and
        // skipped users make it differ from the position in this array.
        userIndexes[userCount] = i;
        users[userCount++] = user;
    }
    // 2-3. The eligible moves of each local user with a valid profile, and
    // the per-move cooldowns counted down.
    int32_t tally[kMoveCount] = {};
    for (int32_t u = 0; u < userCount; ++u)
    {
        KyGameUserBase* user = users[u];
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
        if (!user->IsNetPlayerLocal() || profile == nullptr)
            continue;
        KyLifetimeStats::tReminderStats& stats = KyGameUserProfileUtils::GetLifetimeStats(*profile).reminders;
        // The overall cooldown blocks only the tally; the per-move cooldowns below count down
        // regardless.
        if (stats.levelsSinceReminder >= overallCooldown)
        {
            const KyPlayerMetrics* metrics =
                m_metricsManager != nullptr ? m_metricsManager->GetPlayerStats(userIndexes[u]) : nullptr;
            for (int32_t move = 0; move < kMoveCount; ++move)
            {
                // A player who has already used the move in this mission needs no reminder of it.
                if (metrics != nullptr && MetricsCount(*metrics, move) > 0)
                    continue;
                if (ReminderCount(stats, move) < maxPerItem && LevelsSince(stats, move) >= levelsToTrigger &&
                    stats.reminderCooldowns[move] <= 0)
                    ++tally[move];
            }
        }
        // Counted down after the test above, once per call. A cooldown of 2 therefore blocks this
        // call and the next, and the move is free again on the third.
        for (int32_t& cooldown : stats.reminderCooldowns)
            if (cooldown > 0)
                --cooldown;
    }
    // 4-5. Every user of the session must be able to take the move; the
    // first in move order wins. A remote user, or one without a profile,
    // therefore blocks every move.
    int32_t chosen = -1;
    // With two users and tallies of 1, 2 and 2, move 0 fails and move 1 is taken. The test for
    // more than zero matters when there are no users, as 0 >= 0 would otherwise choose move 0.
    for (int32_t move = 0; move < kMoveCount && chosen < 0; ++move)
        if (tally[move] > 0 && tally[move] >= userCount)
            chosen = move;
    if (chosen < 0)
        return -1;
    // 6. The reminder counts, and the move's cooldown every so many reminders.
    for (int32_t u = 0; u < userCount; ++u)
    {
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(users[u]);
        if (profile == nullptr)
            continue;
        KyLifetimeStats::tReminderStats& stats = KyGameUserProfileUtils::GetLifetimeStats(*profile).reminders;
        // With perItemCooldownCount at 3, the counts 3, 6 and 9 start the cooldown and those
        // between do not. It is set after this call's countdown, so it loses nothing yet.
        const int32_t count = ++ReminderCount(stats, chosen);
        // A count of reminders below 1 means the move never waits.
        if (perItemCooldownCount >= 1 && count % perItemCooldownCount == 0)
            stats.reminderCooldowns[chosen] = perItemCooldown;
    }
    // 7-9.
    KyGameUserProfileUtils::SetReminderShownForAllUsers(1);
    // Set before the clip starts, because FinishPrompt looks at the kind and then resets it on the
    // failure path.
    m_kind = kKindControl;
    if (!StartClip("hud.reminder"))
    {
        FinishPrompt();
        return chosen;
    }
    CreateReminderLabels(chosen);
    return chosen;
}

bool KyReminderUtilityComponent::StartClip(const char* name)
{
    // The old clip leaves the HUD first, so at most one is held. On false no clip is shown, and
    // each caller then ends its prompt through FinishPrompt.
    ReleaseReminderClip();
    if (KyMovieClipHandle::IsExportedClip(name))
        KyMovieClipHandle::NewMovieClip(m_clip, name);
    KyMovieClipObject* clip = m_clip.Get();
    if (clip == nullptr)
        return false;
    AddToHudLayer(clip, kHudDepth);
    // The clip is centred: a 1280 by 720 screen gives (640, 360).
    clip->SetPositionXYZ(Math::KyVector3(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f, 0.0f));
    return true;
}

void KyReminderUtilityComponent::FinishPrompt()
{
    // The sad general's end was already announced when his clip started, so a second message is
    // not sent here. This test needs the kind, which is why m_kind is reset last.
    if (m_kind != kKindSadGeneral)
        SendReminderFinished(m_generalRetreat);
    if (m_bossIncomingPending)
    {
        if (!m_generalRetreat)
        {
            KyEntityMessage done(RH("IncomingBossDone"));
            Broadcast(done);
        }
        m_bossIncomingPending = false;
    }
    m_kind = kKindNone;
}

void KyReminderUtilityComponent::UpdateReminderClip(float dt)
{
    KyMovieClipObject* clip = m_clip.Get();
    if (m_kind != kKindNone && clip != nullptr && clip->GetClip() != nullptr)
    {
        // Repeated each update so that the labels keep up with anchors animated inside the clip;
        // it is also what first makes them visible.
        PlaceReminderLabels(clip);
        if (clip->IsPlaying() && clip->IsVisible())
        {
            if (clip->GetCurrentFrame() == clip->GetFrameCount())
            {
                // Removal runs on this short countdown. With a step of 1/60 s the block below
                // removes the clip in this same call; with 1/120 s it takes one more.
                m_removeCountdown = 1.0f / 60.0f;
                clip->Stop();
                FinishPrompt();
            }
            else
            {
                KyMovieClipRef icon = clip->FindDescendantByName("icon");
                if (icon.IsValid())
                {
                    // Read before the jump to the label, so that an icon that was playing is
                    // started again afterwards.
                    const bool playing = icon.IsPlaying();
                    icon.GotoLabel(m_kind == kKindSadGeneral ? "retreat" : (m_generalRetreat ? "victory" : "intro"),
                                   false);
                    if (playing)
                        icon.Play();
                }
            }
        }
    }
    if (m_removeCountdown > 0.0f)
    {
        m_removeCountdown -= dt;
        if (m_removeCountdown <= 0.0f)
        {
            m_removeCountdown = 0.0f;
            DestroyReminderLabels();
            ReleaseReminderClip();
        }
    }
}

void KyReminderUtilityComponent::LocalShowTheGeneralClip(bool isSad, bool retreat)
{
    // A request that meets an active prompt is dropped, not queued.
    if (m_kind != kKindNone)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyReminderUtilityComponent::LocalShowTheGeneralClip",
              "Reminder is already active");
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyReminderUtilityComponent::LocalShowTheGeneralClip",
          "Playing general clip isSad=%u retreat=%u", isSad ? 1u : 0u, retreat ? 1u : 0u);
    // An ended prompt still waiting for its removal goes now.
    DestroyReminderLabels();
    // Without this reset, the countdown of the previous prompt would go on and remove the new
    // clip.
    m_removeCountdown = 0.0f;
    m_generalRetreat = retreat;
    m_kind = isSad ? kKindSadGeneral : kKindGeneral;
    // Listeners are released at the start of the sad clip instead of at its end; FinishPrompt
    // skips its own message for this kind.
    if (isSad)
        SendReminderFinished(true);
    if (!StartClip(isSad ? "hud.reminder.boss.retreat" : "hud.reminder.boss"))
    {
        // Nothing to wait for: the prompt ends at once, so that the level's
        // later prompts and the boss waiting for it are not held up.
        FinishPrompt();
        return;
    }
    // The pointer is not null here, because StartClip returned true only after checking it.
    m_clip.Get()->GotoAndPlay(1);
    CreateGeneralLabels(isSad, retreat);
    KyAudioUtils::PlaySoundByName("sb_hud_general");
}

void KyReminderUtilityComponent::LocalShowDestroyPropReminder(bool show)
{
    // Hiding removes the clip directly and does not go through FinishPrompt, so no finished
    // message is sent. A hide without this prompt, or a show during another, changes nothing.
    if (m_kind == kKindDestroyProp && !show)
    {
        ReleaseReminderClip();
        m_kind = kKindNone;
        return;
    }
    if (m_kind != kKindNone || !show)
        return;
    DestroyReminderLabels();
    m_removeCountdown = 0.0f;
    m_kind = kKindDestroyProp;
    if (!StartClip("hud.reminder2.mutationtank.ALT"))
    {
        FinishPrompt();
        return;
    }
    m_clip.Get()->GotoAndPlay(1);
}

// --- network ---

bool KyReminderUtilityComponent::SendEvent(const uint8_t* data, size_t size)
{
    // The owner and the component's serial, narrowed to one byte, address the event;
    // ApplyNetEvents replays with the same pair.
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* owner = GetEntity();
    return channel != nullptr && owner != nullptr && channel->Send(*owner, uint8_t(GetSerial()), data, size);
}

void KyReminderUtilityComponent::SendShowTheGeneralClip(bool isSad, bool retreat)
{
    if (GetEntity() == nullptr || !IsHost())
        return;
    // Byte 0 is the event kind, byte 1 sad, byte 2 retreat. ApplyNetEvent reads the same layout,
    // so the two must change together.
    const uint8_t body[3] = {kEventGeneral, uint8_t(isSad ? 1 : 0), uint8_t(retreat ? 1 : 0)};
    SendEvent(body, sizeof(body));
    // The host shows the prompt whatever SendEvent returned, so a missing channel does not
    // suppress it locally.
    LocalShowTheGeneralClip(isSad, retreat);
}

void KyReminderUtilityComponent::SendDestroyPropReminder(bool show)
{
    if (GetEntity() == nullptr || !IsHost())
        return;
    const uint8_t body[2] = {kEventDestroyProp, uint8_t(show ? 1 : 0)};
    SendEvent(body, sizeof(body));
    LocalShowDestroyPropReminder(show);
}

void KyReminderUtilityComponent::RequestDestroyPropReminder(bool show)
{
    if (IsHost())
        SendDestroyPropReminder(show);
}

bool KyReminderUtilityComponent::ApplyNetEvent(const uint8_t* data, size_t size)
{
    // Two bytes are the shortest event, a kind and one flag; the general's needs a third and is
    // refused below if that is absent.
    if (data == nullptr || size < 2)
        return false;
    if (data[0] == kEventGeneral && size >= 3)
    {
        LocalShowTheGeneralClip(data[1] != 0, data[2] != 0);
        return true;
    }
    if (data[0] == kEventDestroyProp)
    {
        LocalShowDestroyPropReminder(data[1] != 0);
        return true;
    }
    return false;
}

void KyReminderUtilityComponent::ApplyNetEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || GetEntity() == nullptr)
        return;
    // Replay takes at most eight events a tick and leaves the rest for the next.
    m_lastEventFrame = KyComponentNetEvents::Replay(
        *channel, GetEntityHandle(), uint8_t(GetSerial()), m_lastEventFrame,
        [](void* self, const uint8_t* data, size_t size) {
            // The lambda captures nothing, so the component reaches it as the self pointer, passed
            // as the last argument of Replay.
            static_cast<KyReminderUtilityComponent*>(self)->ApplyNetEvent(data, size);
        },
        this);
}

// --- labels and clip ---

void KyReminderUtilityComponent::CreateReminderLabels(int32_t move)
{
    const char* action = GetMoveAction(move);
    if (action == nullptr)
        return;
    // Old labels go before the slots are overwritten, or their references would be lost.
    DestroyReminderLabels();
    // The lines stay centred; the hold texts end and start at the glyph.
    constexpr int32_t kAlignments[4] = {2, 2, 0, 1};
    for (int32_t line = 0; line < 4; ++line)
    {
        auto* label = new KyMenuItemLabel(KyHash::Compute(GetMoveText(move, line)));
        // This reference belongs to the component and is given back by Release in
        // DestroyReminderLabels.
        label->AddRef();
        label->SetScale(0.75f, 0.75f);
        label->SetAlignment(kAlignments[line]);
        // Stays hidden until PlaceReminderLabels finds its anchor, so it does not flash at a
        // default position.
        label->SetVisible(false);
        AddToHudLayer(label, kLabelDepth);
        m_labels[line] = label;
    }
    m_button = new KyMenuItemButtonHelp(KyHash::Compute(action), 0, nullptr, nullptr);
    m_button->AddRef();
    // It belongs to no menu, so it must draw without one on top.
    m_button->SetOnlyWhenMenuOnTop(false);
    m_button->SetScale(0.6f, 0.6f);
    m_button->SetVisible(false);
    AddToHudLayer(m_button, kLabelDepth);
    if (KyButtonHelp* glyph = m_button->GetGlyph())
    {
        glyph->SetStateFlag(KyButtonHelp::kStateCycleBindings, true);
        for (int32_t i = 0; m_gameUserManager != nullptr && i < m_gameUserManager->GetUserCount(); ++i)
        {
            const KyGameUserBase* user = m_gameUserManager->GetActiveGameUser(i);
            // Only players on this machine are added, by their index in the user manager.
            if (user != nullptr && user->IsNetPlayerLocal())
                glyph->AddShownUser(i);
        }
    }
}

const char* KyReminderUtilityComponent::GetGeneralText(bool isSad, bool retreat)
{
    // Sad takes precedence: its text is the same whatever the retreat flag says.
    if (isSad)
        return "ksiHUDGeneralRetreat";
    return retreat ? "ksiHUDGeneralVictory" : "ksiHUDGeneralBossIncoming";
}

void KyReminderUtilityComponent::CreateGeneralLabels(bool isSad, bool retreat)
{
    DestroyReminderLabels();
    // Only slots 0 and 1 are filled, for the anchors line1 and line2; the hold labels and the
    // button stay null and are skipped when placing.
    const char* texts[2] = {kGeneralNameText, GetGeneralText(isSad, retreat)};
    const float scales[2] = {0.6f, 0.75f};
    for (int32_t line = 0; line < 2; ++line)
    {
        auto* label = new KyMenuItemLabel(KyHash::Compute(texts[line]));
        label->AddRef();
        label->SetScale(scales[line], scales[line]);
        label->SetAlignment(2);
        label->SetVisible(false);
        AddToHudLayer(label, kLabelDepth);
        m_labels[line] = label;
    }
}

void KyReminderUtilityComponent::PlaceReminderLabels(KyMovieClipObject* clip)
{
    // The order must match kAnchors, since an item and its anchor are paired by position.
    KyMenuItem* items[5] = {m_labels[0], m_labels[1], m_labels[2], m_labels[3], m_button};
    constexpr const char* kAnchors[5] = {"line1", "line2", "holdleft", "holdright", "button"};
    // The control reminder's anchors are in its speech bubble, the
    // general's in his band (the clip itself).
    const KyMovieClipRef bubble =
        clip != nullptr ? clip->FindDescendantBySecondName("hud.reminder.speechbub") : KyMovieClipRef();
    for (int32_t i = 0; i < 5; ++i)
    {
        if (items[i] == nullptr)
            continue;
        const KyMovieClipRef anchor = bubble.IsValid()   ? bubble.GetChild(kAnchors[i])
                                      : clip != nullptr ? clip->GetChildByName(kAnchors[i])
                                                        : KyMovieClipRef();
        if (anchor.IsValid())
        {
            const Math::KyVector2 at = ScreenPosition(anchor);
            items[i]->SetPosition(at.x, at.y);
        }
        // An item whose anchor is missing is hidden instead of staying at its last place.
        items[i]->SetVisible(anchor.IsValid());
    }
}

void KyReminderUtilityComponent::DestroyReminderLabels()
{
    // Without an entity manager the items are not destroyed, but they still leave the layer and
    // lose this component's reference.
    const bool alive = KyEntityMgr::PeekInstance() != nullptr;
    KyMenuItem* items[5] = {m_labels[0], m_labels[1], m_labels[2], m_labels[3], m_button};
    for (KyMenuItem* item : items)
    {
        if (item == nullptr)
            continue;
        RemoveFromHudLayer(item);
        if (alive)
            item->Destroy();
        // Comes last, as the item may be freed once this reference is gone.
        item->Release();
    }
    // With the slots cleared, a repeated call finds nothing to do; several paths call this without
    // checking whether labels exist.
    for (KyMenuItemLabel*& label : m_labels)
        label = nullptr;
    m_button = nullptr;
}

void KyReminderUtilityComponent::ReleaseReminderClip()
{
    // The clip is taken off the layer while the handle can still resolve it; after Release there
    // would be no object to remove.
    if (KyMovieClipObject* clip = m_clip.Get())
        RemoveFromHudLayer(clip);
    m_clip.Release();
}
