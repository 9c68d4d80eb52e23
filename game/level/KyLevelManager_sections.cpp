// The level manager's sections, its tick, the end of a level and the exit requests.
#include <cmath>
#include <cstdio>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStackPairs.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/camera/KyCameraUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/online/IKyGameFlow.h"
#include "game/level/IKyLevelAudio.h"
#include "game/level/KyLevelManager_local.h"
#include "game/level/IKyAchievementQueue.h"
#include "game/level/KyStoryAction.h"
#include "game/level/IKyLevelStory.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/level/KyPickupUtils.h"

namespace
{
// These ids are hashes of the message names, worked out at compile time. Sender and subscriber
// meet by the id alone, so it is the string that has to agree on both sides; the constant's own
// name plays no part.
constexpr uint32_t kSectionsMsgDestroyEphemeral = KyHash::Compute("DestroyEphemeral");
constexpr uint32_t kSectionsMsgSectionEntitiesCreated = KyHash::Compute("InformLevelSectionEntitiesCreated");
constexpr uint32_t kSectionsMsgEndLevelSection = KyHash::Compute("InformEndLevelSection");
constexpr uint32_t kSectionsMsgResetNetworking = KyHash::Compute("ResetNetworkingData");
constexpr uint32_t kSectionsMsgPushOverrideControl = KyHash::Compute("PushOverridePlayerControl");
constexpr uint32_t kSectionsMsgRefreshCameraTargets = KyHash::Compute("RequestRefreshCameraTargets");
constexpr uint32_t kSectionsMsgSnapCamera = KyHash::Compute("RequestSnapCameraToTargetPos");
constexpr uint32_t kSectionsMsgQueryExtracted = KyHash::Compute("QueryExtracted");
constexpr uint32_t kSectionsMsgQueryDeathNoRevive = KyHash::Compute("QueryInDeathNoReviveState");
constexpr uint32_t kSectionsMsgQueryInDeath = KyHash::Compute("QueryInDeathState");
constexpr uint32_t kSectionsMsgLaunchPodActive = KyHash::Compute("PlayerLaunchPodModeActive");
constexpr uint32_t kSectionsMsgQueryAllUsersInLevel = KyHash::Compute("QueryAllUsersInLevel");
constexpr uint32_t kSectionsMsgQueryMissionCompleteAnim = KyHash::Compute("QueryMissionComplteAnimComplete");
constexpr uint32_t kSectionsMsgQueryBonusVictoryAnim = KyHash::Compute("QueryBonusVictoryAnimComplete");
constexpr uint32_t kSectionsMsgQueryGameOverAnim = KyHash::Compute("QueryGameOverAnimComplete");
constexpr uint32_t kSectionsMsgPendingFail = KyHash::Compute("InformPendingFailLevel");
constexpr uint32_t kSectionsMsgPendingMissionComplete = KyHash::Compute("InformPendingMissionComplete");
constexpr uint32_t kSectionsMsgPendingBonusVictory = KyHash::Compute("InformPendingVictoryBonusLevel");
constexpr uint32_t kSectionsMsgSendRemove = KyHash::Compute("ApplyLevelModifier");

// Type byte of the session message that carries the next section's index. The types 165, 166 and
// 167, sent from UpdateLevelEnd, announce a failure, a completed mission and a bonus victory.
constexpr uint8_t kSectionsMsgAdvanceSection = 168;
// How often a level in play logs its players (KyLevelManager::ReportPlayers).
constexpr float kSectionsPlayerReportSeconds = 60.0f;
// Seconds an advance request has to stand before Tick turns it into exit mode 2.
constexpr float kSectionsAdvanceHold = 0.1f;
// Seconds on the end timer before the level may be left: this one without a network session, the
// next one with it.
constexpr float kSectionsOfflineWait = 0.1f;
constexpr float kSectionsOnlineWait = 10.0f;
// Past this many seconds a completed or failed level is left even if its closing animation never
// reports that it is done.
constexpr float kSectionsLongestWait = 15.0f;
// Seconds of played time between two updates of achievement kind 4; the turn of a played minute
// brings one early.
constexpr float kSectionsAchievementInterval = 10.0f;

// Sends a message that carries no argument. Without an entity manager it does nothing, so callers
// need no check of their own.
void SectionsBroadcast(KyEntityMgr* entities, uint32_t id)
{
    if (entities == nullptr)
        return;
    KyEntityMessage message(id);
    entities->SendMsgToSubscribers(message);
}

// A bool query to the subscribers (false when nobody answers).
bool SectionsQueryBool(KyEntityMgr* entities, uint32_t id)
{
    if (entities == nullptr)
        return false;
    KyEntityMessage message(id);
    // The argument doubles as the answer: it starts at false and a subscriber overwrites it, so
    // silence reads as no.
    message.SetArgument<bool>(false);
    entities->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

// A bool query to one entity: true only when it answers true.
bool SectionsQueryEntity(KyEntityMgr* entities, const KyEntityHandle& handle, uint32_t id)
{
    // There is no null check here: both callers, ReportPlayers and UpdateLevelEnd, return early
    // without an entity manager.
    KyEntityMessage message(id);
    message.SetArgument<bool>(false);
    // Both parts are needed: the entity must have handled the message and left true in it. An
    // entity that doesn't know the query therefore counts as no.
    return entities->SendMsg(handle, message) == kMsgResultHandled && message.GetArgument<bool>();
}

void SectionsQueueAchievement(IKyAchievementQueue* achievements, uint32_t kind)
{
    if (achievements != nullptr)
        achievements->QueueUpdate(kind);
}
}  // namespace

// Without the user manager this machine doesn't count as host, so host-only work such as
// UpdateLevelEnd stays off.
bool KyLevelManager::IsHost() const { return m_context.users != nullptr && m_context.users->IsHost(); }

bool KyLevelManager::IsNetworkSessionActive() const { return m_link != nullptr && m_link->IsNetworkSessionActive(); }

bool KyLevelManager::IsLoadingScreenShowing() const
{
    return m_context.loadingScreen != nullptr && m_context.loadingScreen->IsShowing();
}

// Sends a bare notice that consists of its type and header. The result is false both without a
// link and when the link fails to send; UpdateLevelEnd ignores it and sets its announced flag
// either way.
bool KyLevelManager::SendPendingMessage(uint8_t type, int32_t target, IKyNetPlayer* receiver)
{
    uint8_t message[5] = {};
    KyLevelManagerDefs::WriteSessionHeader(message, type, sizeof(message), true);
    return m_link != nullptr && m_link->SendMessage(message, target, receiver);
}

// Switches the live section, with -1 for none. The old section is wound down completely while
// m_currentSection still names it, then the index changes, and only then is the new section set
// up. Asking for the section that is already live does nothing, so a restart has to go through -1.
void KyLevelManager::ActivateLevelSection(int32_t index)
{
    static constexpr const char* kFunction = "KyLevelManager::ActivateLevelSection";
    if (index == m_currentSection)
        return;
    // With three sections the accepted values are -1, 0, 1 and 2. A rejected index leaves the live
    // section untouched, as nothing has been torn down yet.
    if (index < -1 || index >= GetSectionCount())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid level section activated: %d (there are %u sections)",
              index, unsigned(m_sections.size()));
        return;
    }
    SectionsBroadcast(m_context.entities, kSectionsMsgDestroyEphemeral);
    if (m_currentSection >= 0)
    {
        // Comes before the modifiers and ceiling names are dealt with, so that subscribers and the
        // OnSectionEnd action still find the section whole.
        EndPlayLevelSection(m_currentSection);
        if (m_currentSection < GetSectionCount())
        {
            KyLevelSectionData& old = m_sections[size_t(m_currentSection)];
            if (m_context.entities != nullptr)
                for (const KyLevelModifier& modifier : old.levelModifiers)
                {
                    KyEntityMessage message(kSectionsMsgSendRemove);
                    // The message holds a pointer into the old section's own list, so that list
                    // must not change while the subscribers are being called.
                    message.SetArgument<const KyLevelModifier*>(&modifier);
                    message.SetResult<bool>(false);
                    m_context.entities->SendMsgToSubscribers(message);
                }
            if (old.level.Get() != nullptr)
                old.level->UnregisterCeilingNames();
        }
    }
    // From here on GetCurrentLevel and the calls below refer to the new section, which is why the
    // old one had to be finished first.
    m_currentSection = index;
    // The level utilities answer about the live section's level.
    KyLevelUtils::SetCurrentLevel(GetCurrentLevel());
    if (index >= 0)
    {
        KyLevelSectionData& section = m_sections[size_t(index)];
        if (section.level.Get() != nullptr)
        {
            section.level->RegisterCeilingNames();
            section.level->RefreshChunkEntitiesAuthority();
        }
        // Reset before the section's entities are created, so that they start with a section time
        // of zero.
        m_timeSinceSectionStart = 0.0f;
        CreateLevelSectionEntities();
    }
    if (m_context.entities != nullptr)
    {
        // Also sent when the index is -1, so subscribers have to expect a message that names no
        // section.
        KyEntityMessage message(kSectionsMsgSectionEntitiesCreated);
        message.SetArgument<int32_t>(m_currentSection);
        m_context.entities->SendMsgToSubscribers(message);
    }
    // A request made during the old section must not carry over, or Tick would advance the new
    // section as well.
    m_advanceRequested.exchange(0);
    if (m_currentSection >= 0 && !m_sections[size_t(m_currentSection)].storyActions.empty() &&
        !StartSectionStoryAction("OnSectionStart", KyEntityHandle()))
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Failed to start OnSectionStart story action");
    // A section entered before the level has started gets no loot here. The level's seed is passed
    // on together with the section index.
    if (m_currentSection >= 0 && m_levelStarted != 0)
        SpawnInitialLoot(m_currentSection, m_levelSeed);
}

// Looks the action up by name among the live section's actions. False covers a missing story
// system, no live section and an empty action list, as well as a start that the story system
// refused.
bool KyLevelManager::StartSectionStoryAction(const char* name, const KyEntityHandle& requester)
{
    const KyLevelSectionData* section = GetSection(m_currentSection);
    if (m_context.story == nullptr || section == nullptr || section->storyActions.empty())
        return false;
    return m_context.story->StartAction(section->storyActions, name, requester);
}

// Tells the subscribers first and then starts the OnSectionEnd action. It takes the index as a
// parameter and changes no section state itself; ActivateLevelSection does that afterwards. An
// action that doesn't start is only logged.
void KyLevelManager::EndPlayLevelSection(int32_t index)
{
    if (m_context.entities != nullptr)
    {
        KyEntityMessage message(kSectionsMsgEndLevelSection);
        message.SetArgument<int32_t>(index);
        m_context.entities->SendMsgToSubscribers(message);
    }
    const KyLevelSectionData* section = GetSection(index);
    if (m_context.story != nullptr && section != nullptr && !section->storyActions.empty() &&
        !m_context.story->StartAction(section->storyActions, "OnSectionEnd", KyEntityHandle()))
        KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::EndPlayLevelSection",
              "Failed to start OnSectionEnd story action");
}

bool KyLevelManager::HasNextSection() const
{
    // With three sections this holds for 0 and 1 but not for 2, the last. With no live section
    // (-1) it is false too, so the index plus one is a valid section whenever the answer is true.
    return m_currentSection >= 0 && m_currentSection < GetSectionCount() - 1;
}

// Leaves the live section, frees its level and maps, and hands the next index to the state that
// creates chunks. It returns before the new section exists: the creation state machine, updated
// from Tick, does the rest. False means that nothing was changed.
bool KyLevelManager::RequestAdvanceToNextSection()
{
    // The creation machine must be idle, since the chunk state's fields are overwritten below and
    // a creation still under way would be working with them.
    if (!HasNextSection() || m_creation == nullptr || m_createChunks == nullptr ||
        !m_creation->IsTopState(KyLevelManagerDefs::kIdleState))
        return false;
    // Worked out now, because deactivating the section below sets m_currentSection to -1.
    const int32_t next = m_currentSection + 1;
    if (IsHost())
    {
        uint8_t message[8] = {};
        KyLevelManagerDefs::WriteSessionHeader(message, kSectionsMsgAdvanceSection, sizeof(message), false);
        // The low byte of the index is widened to a signed 32-bit value and written lowest byte
        // first after the four header bytes: section 2 goes out as 2, 0, 0, 0.
        const int32_t body = int32_t(int8_t(next & 0xFF));
        message[4] = uint8_t(body);
        message[5] = uint8_t(body >> 8);
        message[6] = uint8_t(body >> 16);
        message[7] = uint8_t(body >> 24);
        // Without a network session there is nobody to inform: the send
        // finds no way out, and that is no failure.
        if ((m_link == nullptr || !m_link->SendMessage(message, kSendTargetAllIfHost, nullptr)) &&
            IsNetworkSessionActive())
            KyLog(kLogError, g_logChannelDefault, "KyLevelManager::RequestAdvanceToNextSection",
                  "Failed to inform remote users to advance section.");
    }
    // Cleared before the old section goes, so that its readiness isn't taken for that of the next
    // one.
    m_sectionReady = 0;
    if (m_context.entities != nullptr)
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        for (int32_t i = 0; i < players.count; ++i)
        {
            // Done for every player character before the section goes. The two messages are
            // separate objects and their results are not looked at, so a character that handles
            // neither doesn't hold up the advance.
            KyEntityMessage reset(kSectionsMsgResetNetworking);
            m_context.entities->SendMsg(players.handles[i], reset);
            KyEntityMessage push(kSectionsMsgPushOverrideControl);
            m_context.entities->SendMsg(players.handles[i], push);
        }
    }
    // Kept for the clean-up below, as the next call resets m_currentSection.
    const int32_t old = m_currentSection;
    // Must come before the level is released: deactivation still uses it to unregister its ceiling
    // names and to end the section's play.
    ActivateLevelSection(-1);
    KyLevelSectionData& section = m_sections[size_t(old)];
    section.level = nullptr;
    for (KyLevelMap& map : section.levelMaps)
        map.Clear();
    section.levelMaps.clear();

    // The state's inputs have to be in place before ChangeState, which may enter the state at
    // once.
    m_createChunks->m_sectionIndex = next;
    m_createChunks->m_informAdvance = 1;
    m_createChunks->m_applyWeather = 1;
    m_createChunks->m_hideLoadingScreen = 1;
    m_creation->ChangeState(KyLevelManagerDefs::kCreateChunksState);
    return true;
}

// The first request wins and stays until m_exitMode is back at -1, as DestroyLevel sets it. If
// mode 1 is pending after a creation error, a later request for mode 3 is logged and answered with
// false.
bool KyLevelManager::RequestExitMode(ExitMode mode)
{
    if (m_exitMode == -1)
    {
        m_exitMode = mode;
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, "KyLevelManager::RequestExitMode",
          "Failed to request exit mode %d because there is already a request for exit mode %d", mode, m_exitMode);
    return false;
}

// One step of the level. Creation runs first, so that a section it brings up is ticked in the same
// step; then come the clocks, creation errors, the level's end, the section advance, videos, and
// the join, profile and lost item updates. Exit requests are only recorded in m_exitMode here, not
// carried out.
void KyLevelManager::Tick(float dt, bool paused)
{
    if (m_creation != nullptr)
        m_creation->Update(dt);
    if (KyLevel* level = GetCurrentLevel())
    {
        // Holds a reference for the length of the call: should something in the level's tick drop
        // the section's own pointer, the level still lives until the tick returns.
        KySmartPointer<KyLevel> hold(level);
        level->Tick(dt, paused);
    }
    // The section's own entities wait for the level's templates; once the
    // level has started they are all loaded.
    if (!m_pendingSectionEntities.empty())
        CreatePendingSectionEntities(m_levelStarted != 0);
    if (m_levelStatus == 1)
    {
        // Runs on while paused, unlike m_playedTime below, which stands still during a pause and
        // while m_playedTimeLock is above zero.
        m_levelTime += dt;
        KyPickupUtils::SetLevelPlayTime(m_levelTime);
        if (m_levelStarted != 0)
        {
            if (!paused && m_playedTimeLock <= 0)
            {
                // Taken before dt is added, to notice the turn of a minute. Going from 59.99 to
                // 60.01 seconds changes the floor from 0 to 1, and the update is queued even if
                // the ten-second timer has only reached 3.
                const float minutes = std::floor(m_playedTime / 60.0f);
                m_playedTime += dt;
                m_achievementTimer += dt;
                if (m_achievementTimer >= kSectionsAchievementInterval || std::floor(m_playedTime / 60.0f) != minutes)
                {
                    SectionsQueueAchievement(m_context.achievements, 4);
                    m_achievementTimer = 0.0f;
                }
            }
            m_timeSinceSectionStart += dt;
            m_timeSinceLevelStart += dt;
            // In its first two seconds, a machine that isn't the network host and finds the
            // session paused keeps refreshing and snapping the camera to its targets, as paused
            // play would not bring it there.
            if (m_timeSinceLevelStart < 2.0f && m_link != nullptr && !m_link->IsNetworkHost() &&
                m_link->IsSessionPaused() && m_context.entities != nullptr)
            {
                SectionsBroadcast(m_context.entities, kSectionsMsgRefreshCameraTargets);
                KyEntityMessage snap(kSectionsMsgSnapCamera);
                snap.SetArgument<bool>(true);
                m_context.entities->SendMsgToSubscribers(snap);
            }
        }
    }
    // Only a level that isn't in play yet gets here. Setting the status to 1 keeps this from
    // repeating on the next tick, and the exit request makes UpdateLevelEnd and the advance check
    // below stand back.
    if (m_levelStatus == 0 && m_creation != nullptr && m_creation->IsTopState(KyLevelManagerDefs::kErrorState))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::Tick", "An error occurred while creating the level.");
        m_creation->ChangeState(KyLevelManagerDefs::kIdleState);
        RequestExitMode(1);
        m_levelStatus = 1;
    }
    ReportPlayers(dt);
    // Runs before the advance check, so that when a level ends in the same tick as an advance
    // falls due, the end gets the one exit request there is room for.
    UpdateLevelEnd(dt, paused);

    if (m_levelStatus == 1 && m_exitMode == -1 && m_sections.size() > 1 && HasNextSection() && IsHost() &&
        !IsLoadingScreenShowing())
    {
        // The request has to be seen on successive ticks until the timer passes 0.1 seconds; if it
        // is withdrawn before that, the count starts again at zero. Once mode 2 is recorded, the
        // check on m_exitMode keeps this block from asking twice.
        if (m_advanceRequested.load() != 0)
        {
            m_advanceTimer += dt;
            if (m_advanceTimer > kSectionsAdvanceHold)
                RequestExitMode(2);
        }
        else
        {
            m_advanceTimer = 0.0f;
        }
    }

    // A video flag still set while the video menu is no longer active means that the video has
    // ended. The level's audio is resumed once and all three flags are cleared, so this doesn't
    // run again until another video sets one.
    if ((m_introVideo | m_outroVideo | m_inLevelVideo) != 0 && m_context.menus != nullptr &&
        !m_context.menus->IsMenuActive("VideoMenu"))
    {
        if (KyLevel* level = GetCurrentLevel())
            level->SetAudioSuspended(false);
        IKyGameFlow* game = IKyGameFlow::Peek();
        KySoundTrackManager* tracks = game != nullptr ? game->GetSoundTrackManager() : nullptr;
        // Only an intro on level type 4 brings in this music; after other videos the level's
        // resumed audio is all that changes.
        if (m_introVideo != 0 && m_levelType == 4 && tracks != nullptr)
        {
            tracks->PlayMenuMusic("nodemap", false, -1.0f);
            if (KyAudioManager* audio = KyAudioManager::PeekInstance())
                audio->SetMusicParameter("nodemap", 1.0f, true);
        }
        m_introVideo = m_outroVideo = m_inLevelVideo = 0;
    }

    UpdateJoinInProgress();
    UpdateSaveProfiles(dt);
    UpdateBroadcastLostItems(dt);
}

// Returns the count the subscribers leave in the message, or 0 when nobody answers. UpdateLevelEnd
// holds the level open while it is above 1.
uint8_t KyLevelManager::AskAllUsersInLevel(KyEntityMgr& entities)
{
    KyEntityMessage query(kSectionsMsgQueryAllUsersInLevel);
    query.SetArgument<uint8_t>(0);
    entities.SendMsgToSubscribers(query);
    return query.GetArgument<uint8_t>();
}

// Called on each host tick that gets as far as counting players, so it logs only when something
// differs from the last report.
void KyLevelManager::ReportLevelEndHold(const LevelEndHold& hold)
{
    // One byte for each mask, so that a single comparison covers all four. Players 0x3 with slot 0
    // extracted (0x1) and slot 1 out of lives (0x2) give 0x00020103. The user count doesn't fit
    // and is compared separately.
    const uint32_t key = uint32_t(hold.players) | uint32_t(hold.extracted) << 8 | uint32_t(hold.outOfLives) << 16 |
                         uint32_t(hold.dying) << 24;
    if (key == m_levelEndHeld && hold.usersInLevel == m_levelEndUsersInLevel)
        return;
    m_levelEndHeld = key;
    m_levelEndUsersInLevel = hold.usersInLevel;
    // By player slot: a level that runs on past its players' lives shows here
    // which player the host still counts in it, or which user it waits for.
    KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::UpdateLevelEnd",
          "Level end on the host: players 0x%x, extracted 0x%x, in no revive 0x%x, dying 0x%x, users in the level %u",
          unsigned(hold.players), unsigned(hold.extracted), unsigned(hold.outOfLives), unsigned(hold.dying),
          unsigned(hold.usersInLevel));
}

// Writes a snapshot of the players to the log about once a minute. It has no host check, so
// clients write their own view too.
void KyLevelManager::ReportPlayers(float dt)
{
    // Counts before the checks and isn't reset when they fail. If 70 seconds pass before the level
    // is in play, the first report comes on its first tick.
    m_playerReportTimer += dt;
    if (m_levelStatus != 1 || m_exitMode != -1 || m_context.entities == nullptr ||
        m_playerReportTimer < kSectionsPlayerReportSeconds)
        return;
    m_playerReportTimer = 0.0f;
    // Each player character as this machine sees it: whose it is, how it
    // stands and where, so that the machines' views of a level that runs on
    // can be set side by side.
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    char text[640];
    // The view the screen's edges keep this machine's own players inside.
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    if (const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
        camera->GetBounds(left, right, top, bottom);
    // snprintf returns the length the full text would have had, not what fitted. If 600 characters
    // are in and the next entry needs 90, length becomes 690, the loop stops at its size check,
    // and the text is cut but still terminated.
    int length = std::snprintf(text, sizeof(text), "Players at %.0f s of the level, the view %.0f to %.0f:",
                               double(m_levelTime), double(left), double(right));
    for (int32_t i = 0; i < players.count && length > 0 && size_t(length) < sizeof(text); ++i)
    {
        const KyEntityHandle& handle = players.handles[i];
        KyEntity* entity = handle.Get();
        if (entity == nullptr)
        {
            length += std::snprintf(text + length, sizeof(text) - size_t(length), " [gone]");
            continue;
        }
        KyEntityMessage pod(kSectionsMsgLaunchPodActive);
        // Being handled is the whole answer here; unlike the other queries, no argument is read
        // back.
        const bool inPod = m_context.entities->SendMsg(handle, pod) == kMsgResultHandled;
        const KyHealthComponent* health = entity->GetComponent<KyHealthComponent>();
        // Without a health component -1 is logged, which keeps a missing component apart from a
        // health of 0.
        const double shown = health != nullptr ? double(health->GetHealth()) : -1.0;
        // A player the launch pod brings back has no health until it lands:
        // "reviving", not "alive", so that a dead player never reads as a
        // living one at 0.
        const char* state = SectionsQueryEntity(m_context.entities, handle, kSectionsMsgQueryExtracted) ? "extracted"
                            : SectionsQueryEntity(m_context.entities, handle, kSectionsMsgQueryDeathNoRevive)
                                ? "in no revive"
                            : SectionsQueryEntity(m_context.entities, handle, kSectionsMsgQueryInDeath) ? "dying"
                            : inPod && health != nullptr && !(shown > 0.0)                              ? "reviving"
                                                                                                       : "alive";
        const KyCharacterStateMachineComponent* machine = entity->GetComponent<KyCharacterStateMachineComponent>();
        const char* top = machine != nullptr ? machine->GetTopStateName() : nullptr;
        const Math::KyVector3& at = entity->GetWorldPosition();
        const KyEntityAuthorityState authority = entity->GetAuthorityState();
        // Health below one is written to the hundredth: a player left with a
        // sliver reads apart from one at none.
        length += std::snprintf(text + length, sizeof(text) - size_t(length), " [slot %d %s %s (%s)%s, health %.*f of %.0f, at %.0f %.0f]",
                                int(KyGameEntityUtils::GetPlayerIndex(handle)),
                                authority == kEntityAuthorityLocal || authority == kEntityAuthorityRequested ? "local"
                                                                                                             : "remote",
                                state, top != nullptr ? top : "", inPod ? " in the launch pod" : "", shown > 0.0 && shown < 1.0 ? 2 : 0, shown,
                                health != nullptr ? double(health->GetMaxHealth()) : -1.0, double(at.x), double(at.y));
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::ReportPlayers", "%s", text);
    // The state machines' busiest pair of states since the level began: one
    // that flaps (goes to and fro many times a second) shows here.
    const KyStateStackBusiestPair busiest = KyStateStackPairs::GetBusiestPair();
    if (busiest.m_changes != 0)
        KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::ReportPlayers",
              "state machines: at most %u changes between '%s' and '%s' within a minute", busiest.m_changes,
              busiest.m_from.CStr(), busiest.m_to.CStr());
    // What carries each riding player: the mount's network id, its name (the
    // template it was made from), whose it is and where. Only the entity's own
    // fields are read: a mount may be of any kind, or on its way out.
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle mountHandle = KyCharacterUtils::GetMount(players.handles[i]);
        // The handle is tested before it is resolved, and a mount that no longer resolves is
        // skipped like a player on foot.
        const KyEntity* mount = mountHandle.IsValid() ? mountHandle.Get() : nullptr;
        if (mount == nullptr)
            continue;
        const KyEntityAuthorityState authority = mount->GetAuthorityState();
        KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::ReportPlayers",
              "Player slot %d rides network id %d (%s, %s), at %.0f %.0f",
              int(KyGameEntityUtils::GetPlayerIndex(players.handles[i])), int(mountHandle.GetNetworkId()),
              mount->GetName().IsEmpty() ? "no name" : mount->GetName().CStr(),
              authority == kEntityAuthorityLocal || authority == kEntityAuthorityRequested ? "local" : "remote",
              double(mount->GetPosition().x), double(mount->GetPosition().y));
    }
}

// Decides on the host when and how the level is left. Each tick it sorts the players into
// extracted, out of lives and gone, waits until nobody is left to play on, then announces the
// outcome to all machines and requests the exit once the timer and the closing animation allow it.
// A single extracted player makes it a completion; otherwise a bonus level ends in victory and any
// other in failure.
void KyLevelManager::UpdateLevelEnd(float dt, bool paused)
{
    if (m_levelStatus != 1 || m_exitMode != -1 || !IsHost() || m_context.entities == nullptr)
        return;
    // While the loading screen is up the players' states don't count yet. An end started by a
    // story action is the exception and goes ahead behind the screen.
    if (IsLoadingScreenShowing() && (m_pendingEnd & kEndLevelStoryAction) == 0)
        return;
    KyEntityMgr* entities = m_context.entities;

    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    int32_t extracted = 0;
    int32_t dead = 0;
    int32_t gone = 0;
    LevelEndHold hold;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle& handle = players.handles[i];
        const int32_t slot = KyGameEntityUtils::GetPlayerIndex(handle);
        // One bit per player slot: slot 2 gives 0x4. If the slot is outside 0 to 7, the position
        // in the list stands in, and the mask with 7 keeps the shift within a byte.
        const uint8_t bit = uint8_t(1u << ((slot >= 0 && slot < 8 ? slot : i) & 7));
        hold.players |= bit;
        // A stale handle counts as finished, or a character that has vanished would keep the level
        // open for good. The queries below are therefore only sent to valid handles.
        if (!handle.IsValid())
            ++gone;
        else if (SectionsQueryEntity(entities, handle, kSectionsMsgQueryExtracted))
        {
            ++extracted;
            hold.extracted |= bit;
        }
        else if (SectionsQueryEntity(entities, handle, kSectionsMsgQueryDeathNoRevive))
        {
            ++dead;
            hold.outOfLives |= bit;
        }
        else if (SectionsQueryEntity(entities, handle, kSectionsMsgQueryInDeath))
            hold.dying |= bit;
    }
    hold.usersInLevel = AskAllUsersInLevel(*entities);
    ReportLevelEndHold(hold);
    // An outcome is pending from the moment this machine announces it, not just once the message
    // has been handled. That keeps the announcement from going out again on every tick.
    const bool failPending = (m_pendingEnd & (kPendingFail | kAnnouncedFail)) != 0;
    const bool bonusPending = (m_pendingEnd & (kPendingBonusVictory | kAnnouncedBonusVictory)) != 0;
    const bool completePending = (m_pendingEnd & (kPendingMissionComplete | kAnnouncedMissionComplete)) != 0;
    // Three players, one extracted, one out of lives and one gone, add up to 3 and pass; with one
    // still dying the sum is 2 and the timer starts over. Once an outcome is pending this test is
    // skipped, so a late revival doesn't call it off.
    if (extracted + dead + gone < players.count && !failPending && !bonusPending && !completePending)
    {
        m_endLevelTimer = 0.0f;
        return;
    }
    // Without any player character nothing has ended yet.
    if (players.count == 0 && !failPending && !bonusPending && !completePending)
    {
        m_endLevelTimer = 0.0f;
        return;
    }
    // The characters may be finished while other users are still reported in the level; the timer
    // stays at zero until the count falls to 1 or less.
    if (hold.usersInLevel > 1)
    {
        m_endLevelTimer = 0.0f;
        return;
    }
    const bool bonus = KyLevelUtils::GetLevelType() == 1 || m_levelType == 1;
    // A pause freezes the timer, but the choices below still run with the value it has.
    if (!paused)
    {
        // Zero marks the first counted step, so the update is queued when the countdown starts and
        // not on each tick of it.
        if (m_endLevelTimer == 0.0f && (extracted > 0 || bonus))
            SectionsQueueAchievement(m_context.achievements, 8);
        m_endLevelTimer += dt;
    }
    const float wait = IsNetworkSessionActive() ? kSectionsOnlineWait : kSectionsOfflineWait;

    if (extracted > 0)
    {
        // Such a level is left without any announcement or animation, as soon as the short wait is
        // over, even in a network session.
        if (m_hqLevel == 0)
        {
            if (m_endLevelTimer >= kSectionsOfflineWait)
                RequestExitMode(3);
        }
        else if (m_endStoryOnCompletion != 0)
        {
            // The loading screen can only be showing here when the end came from a story action,
            // since the check near the top returns otherwise.
            RequestExitMode(IsLoadingScreenShowing() ? 4 : 3);
        }
        else if (completePending)
        {
            const bool done = SectionsQueryBool(entities, kSectionsMsgQueryMissionCompleteAnim);
            // In a network session an animation that is done after 4 seconds still waits until 10;
            // one that never reports is cut off just past 15. Offline, 0.1 seconds and the
            // finished animation are enough.
            if ((done && m_endLevelTimer >= wait) || m_endLevelTimer > kSectionsLongestWait)
                RequestExitMode(3);
        }
        else
        {
            // First pass of a completion: announce it and mark it. The next tick finds
            // completePending true and takes the branch above.
            SendPendingMessage(166, kSendTargetAllIfHost, nullptr);
            m_pendingEnd |= kAnnouncedMissionComplete;
        }
    }
    else if (bonus)
    {
        if (bonusPending)
        {
            // The short wait applies here with or without a network session; the animation's
            // answer sets the pace.
            if (SectionsQueryBool(entities, kSectionsMsgQueryBonusVictoryAnim) && m_endLevelTimer >= kSectionsOfflineWait)
                RequestExitMode(3);
        }
        else
        {
            SendPendingMessage(167, kSendTargetAllIfHost, nullptr);
            m_pendingEnd |= kAnnouncedBonusVictory;
        }
    }
    else if (failPending)
    {
        const bool done = SectionsQueryBool(entities, kSectionsMsgQueryGameOverAnim);
        // Same timing as for a completed mission, but with exit mode 5.
        if ((done && m_endLevelTimer >= wait) || m_endLevelTimer > kSectionsLongestWait)
            RequestExitMode(5);
    }
    else
    {
        SendPendingMessage(165, kSendTargetAllIfHost, nullptr);
        m_pendingEnd |= kAnnouncedFail;
    }
}

// Puts the level into its failed state on this machine. The flag set at the end makes it run once:
// a second notice would otherwise restart the music and queue the achievement update again.
void KyLevelManager::OnPendingFailLevel()
{
    if ((m_pendingEnd & kPendingFail) != 0)
        return;
    SectionsBroadcast(m_context.entities, kSectionsMsgPendingFail);
    if (KyLevel* level = GetCurrentLevel())
        level->SetMusicEnabled(false);
    IKyGameFlow* game = IKyGameFlow::Peek();
    // All music is stopped before the fail track starts; the other way round, the stop would
    // silence that track as well.
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->StopAllMusic(0.0f);
    if (KySoundTrackManager* tracks = game != nullptr ? game->GetSoundTrackManager() : nullptr)
        tracks->PlayMenuMusic("fail", false, -1.0f);
    SectionsQueueAchievement(m_context.achievements, 1024);
    // Replaces the announced flag with the received one in a single assignment, so that the
    // failure stays pending throughout.
    m_pendingEnd = uint8_t((m_pendingEnd & ~kAnnouncedFail) | kPendingFail);
}

// The notice's arrival is all that matters: no field of it is read, and true is returned even for
// a repeat.
bool KyLevelManager::OnPendingFailMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)message, (void)from, (void)to;
    OnPendingFailLevel();
    return true;
}

// Unlike the failure, this has no guard against repeats, so a second notice is broadcast again.
// The flag it leaves lets UpdateLevelEnd go on to wait for the animation.
bool KyLevelManager::OnPendingMissionCompleteMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)message, (void)from, (void)to;
    SectionsBroadcast(m_context.entities, kSectionsMsgPendingMissionComplete);
    m_pendingEnd = uint8_t((m_pendingEnd & ~kAnnouncedMissionComplete) | kPendingMissionComplete);
    return true;
}

bool KyLevelManager::OnPendingBonusVictoryMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)message, (void)from, (void)to;
    SectionsBroadcast(m_context.entities, kSectionsMsgPendingBonusVictory);
    m_pendingEnd = uint8_t((m_pendingEnd & ~kAnnouncedBonusVictory) | kPendingBonusVictory);
    return true;
}

void KyLevelManager::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // The level's planes are drawn by the layers; the level object draws nothing itself.
    (void)renderer, (void)context;
}

void KyLevelManager::FinishCameraBlends()
{
    if (KyLevel* level = GetCurrentLevel())
        level->FinishCameraBlends();
}

void KyLevelManager::RefreshCameraTargets()
{
    if (KyLevel* level = GetCurrentLevel())
        level->RefreshCameraTargets();
}

// When no level is live the result is false and out keeps what the caller put in it.
bool KyLevelManager::GetLevelRange(KyLevelRange& out) const
{
    const KyLevel* level = GetCurrentLevel();
    if (level == nullptr)
        return false;
    out = level->GetLevelRange();
    return true;
}

// Moves the playlist on only if the section uses soundtrack mode 0 and its level has really played
// a song from it, so a section left before the music began doesn't use one up. It reads the live
// section, so it has to be called before that section is deactivated.
void KyLevelManager::AdvanceSectionSoundtrack()
{
    const KyLevelSectionData* section = GetSection(m_currentSection);
    if (section == nullptr || section->level.Get() == nullptr || section->soundtrackMode != 0 ||
        !section->level->HasPlayedSong(section->soundtrack.CStr()))
        return;
    // The next level played with this soundtrack starts on its next song.
    if (m_context.levelAudio != nullptr)
        m_context.levelAudio->AdvanceGameplayPlaylist(section->soundtrack.CStr());
}

// Takes the level down and returns the manager to having none. The live section is deactivated
// first, because that still needs the section list, its level and its story actions, all of which
// are freed right after.
void KyLevelManager::DestroyLevel()
{
    if (m_currentSection != -1)
        ActivateLevelSection(-1);
    for (KyLevelSectionData& section : m_sections)
    {
        section.level = nullptr;
        for (KyLevelMap& map : section.levelMaps)
            map.Clear();
        section.levelMaps.clear();
        // The section owns its story actions through plain pointers, so they have to be deleted
        // here; clearing the list alone would leak them.
        for (KyStoryAction* action : section.storyActions)
            delete action;
        section.storyActions.clear();
    }
    m_sections.clear();
    // No van of this level stays registered as parked for the next one.
    KyFbiVanStateMachineComponent::ClearVanRegistry();
    // Status and exit mode go back to -1, so that the next level can accept an exit request again.
    m_levelStatus = -1;
    m_exitMode = -1;
    DestroyMessageReceiver();
    UnregisterSessionHandlers();
    ReleaseUtilityEntity(m_hudEntity, "Level.LevelHud");
    m_currencyTracker = nullptr;
    ReleaseUtilityEntity(m_utilEntity, "Level.UtilEntity");
    ReleaseUtilityEntity(m_decalUtilEntity, "Level.DecalUtilEntity");
}
