#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/IBaseState.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/data/KyMissionData.h"

class IKyNetPlayer;
class PlatformUser;
class KyCharacterManager;
class KyEntity;
class KyEntityCreationData;
class KyEntityLibrary;
class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;
class KyCompleteMissionState;
class KyEndStoryState;
class KyExitSynopsisState;
class KyFailLevelState;
class KyLevelSetupSessionMonitor;
class KyLockboxLevelState;
class KyNodeMapState;
class KyPlayerSetupState;
class KyPostLevelMetricsState;
class KyPostLevelState;
struct KyNodeMapLevelChoice;
class KyGameManager;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyLevelManager;
class KyLoadLevelState;
class KyMenuManager;
class KyRunLevelState;
class KyRunMissionReplicationLinks;
class KyRunMissionSubState;
class KyStartLevelState;
class KyEntityHandle;
class KyStateStack;
class KySurveyState;
class KyThanksForPlayingState;
struct KyNetPeerId;
struct KyPostLevelStatsData;
namespace KyRunMissionMessages
{
struct LevelExit;
}

// The game state "GSRunMission": one mission from its first level back to the
// front end. Entering it creates the level manager, the entity library and
// the character manager and a stack of sub-states (load level, start level,
// run level and the screens between levels); every tick it runs the
// sub-states and the level and turns the level's exit requests into the
// level-exit message that every machine of the session handles alike.
class KyRunMissionGameState : public IBaseState
{
public:
    // Run flags.
    static constexpr uint8_t kFlagExtract = 0x01;
    static constexpr uint8_t kFlagFail = 0x02;
    static constexpr uint8_t kFlagMissionComplete = 0x04;
    static constexpr uint8_t kFlagMissionFailed = 0x08;
    static constexpr uint8_t kFlagExitToFrontEnd = 0x10;
    static constexpr uint8_t kFlagUsersSynchronised = 0x20;
    static constexpr uint8_t kFlagMaskExchange = 0x40;
    static constexpr uint8_t kFlagStoryExtract = 0x80;
    // Ticks between entering a level-setup sub-state and starting its monitor.
    static constexpr int32_t kSetupDelayTicks = 4;

    KyRunMissionGameState(KyGameManager* game, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                          KyMenuManager* menus);
    ~KyRunMissionGameState() override;
    KyRunMissionGameState(const KyRunMissionGameState&) = delete;
    KyRunMissionGameState& operator=(const KyRunMissionGameState&) = delete;

    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    // A level joined from a front-end screen: that screen leaves (see m_leaveFrontEndScreen).
    void LeaveFrontEndScreen();
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* next) override;
    void OnSuspend(const char*) override {}
    void OnResume(const char*) override {}
    void OnDestroy() override { Exit(3); }

    // 0 continue a mission, 1 and 2 load a level, 3 and 4 restart a lockbox level.
    void Enter(int32_t mode);
    // 0 leave normally, 1 restart, 2 leave for the front end, 3 destroy.
    void Exit(int32_t type);
    void DestroyLevel();
    // Changes the sub-state (see the transitions of the sub-state stack).
    void ChangeState(const char* name);
    // The setup kind of a sub-state name: 0 node map, 1 player setup, 2 and 3
    // the lockbox levels; -1 for every other name.
    static int32_t GetLevelSetupKind(const char* name);

    // 1 handled, 2 not handled.
    int32_t HandleMessage(KyEntityMessage& message);

    // Fills the pending mission with the first level of the default level
    // playlist (a new game), for the way into a level that needs no staging
    // screens; false (nothing changed) without a playlist with a level.
    static bool SetUpFirstPlaylistMission();
    // The same for the tutorial level, with a fresh seed (always true).
    static bool SetUpTutorialMission();
    // The checkpoint level with its own objective playlist, as a new game.
    static bool SetUpCheckpointMission();
    // The default level playlist's bonus level (the first level whose
    // modifiers set the level type "bonus"), with its modifiers and its own
    // objective playlist, as a new game; false (nothing changed) without one.
    static bool SetUpBonusMission();
    // The boss level "level_NAME.xml" with its objective playlist
    // "NAME.xml", as a new game (always true: a missing file is the level
    // load's to report).
    static bool SetUpBossMission(const char* boss);
    // The default level playlist's first level of that file, chosen as the
    // node map chooses a block's level (its modifiers, its own objective
    // playlist), as a new game; false (logged, nothing changed) when the
    // playlist has no such level.
    static bool SetUpPlaylistLevelMission(const char* levelFile);
    // The front end going straight into a level covers the level's load with
    // the loading screen and asks the mission to hide it (it waits on no
    // callback) when the level starts to run. A cover the start-up left up
    // over its last loads is taken over as it stands.
    static void CoverLevelLoad(KyGameManager* game);
    static bool IsLevelLoadCovered() { return s_levelLoadCovered; }
    // Seats the first person at the machine in the first free local slot
    // when nobody is seated (as the join prompt does) and puts the seated
    // player in a local session when there is a network system; the slot,
    // -1 when nobody could be seated. A player without a profile gets the
    // profile of save slot 0 ("user1.dat", a new one when there is none),
    // loaded through the join monitor and saved by the save monitor like a
    // joined player's; without storage it plays a new profile unsaved.
    static int32_t SeatFirstLocalPlayer(KyGameManager* game);
    // The person the front end's join monitor seated (-1 when nobody is)
    // gets their controls, and no profile: the save-slot choice gives one
    // before a game (on the staging screen, or before the online popup).
    static int32_t SeatJoinedLocalPlayer(KyGameManager* game);
    // The join that seated that person has run to its end.
    static bool IsJoinedPlayerSettled(const KyGameManager* game, int32_t slot);
    // False while the seated player's profile is still on its way; then the
    // player holds a valid profile (a new unsaved one when loading failed)
    // with its default items equipped.
    static bool IsSeatedPlayerReady(KyGameManager* game, int32_t slot);

    // --- Checks of the tick ------------------------------------------------------
    void CheckPause();
    void CheckExtract();
    void CheckFail();
    void CheckRestartLevel();
    // The pause menu's "ksiExitToMap" choice in the mid-mission lockbox level:
    // the pause ends and the lockbox level hears which user chose it.
    static void OnPauseExitToMap(void* self, int32_t user);
    // The level-exit message's effect on this machine.
    void HandleLevelExit(const KyRunMissionMessages::LevelExit& body);
    void Extract();
    void OnExitRequested(int32_t user, bool showSynopsis);
    void OnLeaveMissionRequested();
    void ExitToSynopsis(int32_t reason);
    // Some session user's profile played a level of the current mission to its end.
    bool HasMissionProgress() const;
    // True when the host's profile needs a new mission: it holds none in
    // progress, or one whose level playlist this game does not know (then
    // `reset` is set, the old mission is to be abandoned first). A map that
    // no level was won on yet is in progress only while the mission stands
    // on it (node-map mode 1 or 2).
    bool CheckHostMission(bool& reset) const;
    // The profiles move to a new mission: the old one abandoned first when
    // `reset` is set, a node map generated for it and a new identifier given.
    void StartNewMission(bool reset);
    // The host's profile left the mission on its node map (node-map mode 1
    // or 2): entering the mission again resumes there.
    bool IsHostNodeMapResume() const;
    // Entering the node map when the mission goes on: a resume refreshes the
    // map; otherwise a transition the staging screens left pending is handed
    // to the level-setup monitor, which applies it once the map shows.
    void ContinueOnNodeMap();
    // A change to another sub-state. Into the results, the player setup screen
    // or the node map (the hand-overs between levels) the local profiles are
    // saved first, the last two noting that the mission stands between its
    // levels (node-map mode 2 or 1); a level loaded clears that mode.
    void HandOverTo(const char* name);
    // Every local profile saved now, changed or not, and waited for: the
    // hand-overs between the screens of a mission call it, so that a run that
    // ends between two screens finds the profiles as the last one left them.
    void SaveLocalProfiles() const;
    // The post-mission lockbox level (the mothership) after a mission: its
    // record, on a new seed, becomes the pending mission. Its shop's entry
    // variant is set when this is not the first entry (after a failure).
    void EnterPostMissionLockboxLevel(bool firstEntry);
    // The leave-level outcome of the local users (heart, penalties, saves),
    // once per level.
    void SettleProfilesOnLeavingLevel();

    // --- Level-modifier buffs ----------------------------------------------------
    // A stat modifier of a buff that a level modifier puts on (or takes off)
    // the players.
    struct BuffApplication
    {
        KyStatModifier modifier;
        bool apply = true;
    };
    const std::vector<BuffApplication>& GetBuffApplications() const { return m_buffApplications; }
    // Sends every collected buff application to every player character.
    void ApplyLevelModifierBuffs();
    // The same for one character (one made after the level started).
    void ApplyLevelModifierBuffsTo(const KyEntityHandle& character) const;

    // --- Session messages ------------------------------------------------------
    bool OnLevelExitMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnNextSectionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // 169: the timers of the sender's users start (3 s) or stop.
    bool OnUserTimerMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnLevelLoadedQueryMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnLevelLoadedAnswerMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnReadyUsersMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestCreatePlayerCharacter(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestPlayerStatsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnPlayerStatsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestQuirkMetricsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnQuirkMetricsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // 170 on the host: the game manager's mini-map record goes back to the sender.
    bool OnRequestMiniMapInfo(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // 171 from the host: its mini-map replaces the game manager's record.
    bool OnMiniMapMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // On the host: the game manager's mini-map record becomes the map of the
    // host profile's node map (what 171 answers); false when there is none.
    bool FillHostMiniMap();
    // A client asks the host for the mission's mini-map (170); false when it could not be sent.
    bool RequestMiniMapInfo();
    // The post-level exchange: the masks start at the local users, the local
    // records go out and the other machines are asked for theirs.
    void RequestPostLevelRemotePlayerStats();
    void RequestPostLevelRemotePlayerQuirkMetricsData();
    const KyPostLevelStatsData& GetPostLevelStats() const { return *m_postLevelStats; }
    KyPostLevelStatsData& GetPostLevelStats() { return *m_postLevelStats; }
    uint32_t GetStatsMask() const { return m_statsMask; }
    // Whether the mask (of the statistics or the quirk metrics) holds the
    // record of every remote user of the session; false before any was asked for.
    bool HasEveryRemoteUsersRecord(uint32_t mask) const;
    uint32_t GetQuirkMask() const { return m_quirkMask; }

    // --- Between levels (KyRunMissionGameState_setup.cpp) ---------------------------
    // The host's choice of the next level on the node map: the pending
    // mission is filled, the peers hear of it and the level loads.
    void OnHostAdvanceFromNodeMapToLevel(const KyNodeMapLevelChoice& choice);
    // A client's way on from the node map: the level of the pending mission
    // that the host's choice filled loads. Nothing on the host.
    void OnClientAdvanceFromNodeMapToLevel();
    // After the post-level metrics: the survey, the end of the mission or the node map.
    void ChooseAfterPostLevelMetrics(bool skipped, bool complete, bool hqBossMission, bool failed);
    // Whether the user's preferences say the survey is still to be answered.
    bool IsSurveyUnanswered(const KyGameUserBase* user) const;
    KyPostLevelState* GetPostLevelState() const { return m_postLevel; }
    KyNodeMapState* GetNodeMapState() const { return m_nodeMap; }
    KyLockboxLevelState* GetLockboxLevelState(bool postMission) const
    {
        return postMission ? m_postMissionLockbox : m_midMissionLockbox;
    }
    KyLevelSetupSessionMonitor* GetSetupMonitor() const { return m_setupMonitor; }

    // --- Queries -----------------------------------------------------------------
    KyLevelManager* GetLevelManager() const { return m_level; }
    KyCharacterManager* GetCharacterManager() const { return m_characters; }
    KyEntityLibrary* GetEntityLibrary() const { return m_library.Get(); }
    KyStateStack* GetSubStates() const { return m_subStates; }
    const char* GetSubStateName() const;
    bool IsSubStateOnTop(const char* name) const;
    KyLoadLevelState* GetLoadLevelState() const { return m_loadLevel; }
    KyRunLevelState* GetRunLevelState() const { return m_runLevel; }
    uint8_t GetFlags() const { return m_flags; }
    int32_t GetSetupDelay() const { return m_setupDelay; }
    // The kind the level setup monitor runs with, -1 while it does not run.
    int32_t GetSetupMonitorKind() const { return m_setupMonitorKind; }
    uint32_t GetReadyUserMask() const { return m_readyUsers; }
    // The user timers of indices 0-3, counted down by the tick: a user whose
    // timer runs shows in the lockbox level (message 169 starts them).
    static constexpr int32_t kTimedUsers = 4;
    static constexpr float kUserTimerSeconds = 3.0f;
    float GetUserTimer(int32_t index) const { return index >= 0 && index < kTimedUsers ? m_userTimers[index] : 0.0f; }
    // Sets the timer of every active session user of indices 0-3 that is not leaving.
    void SetUserTimers(float seconds);
    // The lockbox levels' question whether a user's character shows: its
    // timer runs and its character does not say otherwise.
    static bool IsUserTimerRunning(void* self, int32_t index);
    bool IsRestartPending() const { return m_restartPending != 0; }
    // The results of the last level that ended.
    const KyLevelResultsData& GetLevelResults() const { return m_results; }
    // Raises the high score of every session user's profile (leaving users
    // skipped) to the level score when it is better; answers the best high
    // score the profiles held before.
    static int64_t UpdateProfileHighScore(KyGameUserManagerBase* users, int64_t levelScore);

private:
    void CreateSubStates();
    void DestroySubStates();
    void SubscribeSessionMessages(bool on);
    void CreateMessageReceiver();
    void DestroyMessageReceiver();
    bool IsHost() const;
    bool IsNetworkSessionActive() const;
    bool IsLevelSubStateOnTop() const;
    bool IsLockboxOnTop() const;
    // Asks for the extraction when the named lockbox level is the one on top.
    void RequestLockboxExit(const char* function, const char* lockboxState, bool afterVideo);
    KyRunMissionSubState* GetTopSubState() const;
    // Sends the level-exit message to every machine; offline it is handled here.
    bool SendLevelExit(const KyRunMissionMessages::LevelExit& body, const char* function, const char* error);
    uint8_t MetricsFlag() const;
    uint32_t LocalUserMask() const;
    bool AreAllPeersReady();
    // The user of that index when it plays on the sender's machine.
    bool IsRemoteUserOf(int32_t index, const IKyNetPlayer* from) const;
    void SendPostLevelLocal(uint8_t type);
    void ExtractOrLeaveLevel(bool failed);
    // The level's results and the profile updates of its end, without the
    // screens after it.
    void SettleLevelEnd(bool failed);
    // Some current profile carries the death penalty (every player was down).
    bool IsDeathPenaltyPending() const;
    // A level left while the death penalty is pending ends as it would have:
    // a bonus level as played (its node done, the finds kept), any other as
    // failed; the level is recorded in every profile.
    void ExtractLevelLeftEarly();
    // The level's record in the metrics ends (a bonus level as a success).
    void RecordMissionResultMetrics();
    // The profile changes of a level's end: the gun a level modifier unlocks,
    // the tutorial's flags, the high score (not for a tutorial).
    void UpdateProfilesForLevelEnd(bool failed);
    // The level's lost items and the mini-boss a level modifier named.
    void FillLevelEndResults(KyLevelResultsData& results) const;
    // A level left while its end video plays was finished: it is recorded in
    // every profile, its node counts as played and the loot is the players'.
    void FinishExtractionOnExit();
    // The level's answer to "PlayerStatsIsHqLevel" (false unanswered).
    static bool IsHqLevel();
    // Whether a headquarters level (hqLevel, the level's answer above) is the
    // one whose boss ends the story, from the level's answer to
    // "QueryBossMissionCountDuringLevel" (0 unanswered).
    static bool IsBossMissionLevel(bool hqLevel);
    // The first byte of the level's answer to "QueryLevelManagerState" (0 unanswered).
    static uint8_t GetLevelManagerState();
    // The post-level record's fields of the level as a whole.
    void FillPostLevelLevelFields(bool failed, bool hqLevel, bool bossMissionLevel);
    void StartSetupMonitor(int32_t kind);
    void StopSetupMonitor();
    // The between-levels sub-states, made with the others (KyRunMissionGameState_setup.cpp).
    void CreateBetweenLevelStates();
    void ForgetBetweenLevelStates();
    void HandBetweenLevelManagers();
    void EnterPostLevel();
    // Into the post-level screens of a level the others played (pending kind 6).
    void JoinPostLevel();
    static void OnPostLevelDone(void* self);
    static void OnMetricsDone(void* self, bool skipped, bool complete, bool hqBossMission, bool failed);
    static void FillPostLevelStats(void* self, KyPostLevelStatsData& out);
    static bool AreRemoteStatsIn(void* self);
    static bool AreRemoteQuirksIn(void* self);
    static void OnFailDone(void* self);
    static void OnSurveyDone(void* self, int32_t result);
    static void OnCompleteDone(void* self, bool showEndStory);
    static void OnEndStoryDone(void* self);
    static void OnThanksForPlayingDone(void* self);
    static void OnNodeMapHostAdvance(void* self, const KyNodeMapLevelChoice& choice);
    static void OnNodeMapClientAdvance(void* self);
    void LoadLevelFromNodeMap(const KyMissionData& mission);
    static void OnNodeMapLockboxChosen(void* self, int32_t index);
    static void OnNodeMapPlayerSetupChosen(void* self, bool automatic);
    static void OnExitChosen(void* self, int32_t user, bool synopsis);
    static void OnLeaveMissionChosen(void* self);
    static void OnPlayerSetupDone(void* self);
    static void OnLockboxErrorExit(void* self);
    static void OnLevelEnded(void* self);
    static void OnRequestExitMidMissionLockboxLevel(void* self);
    static void OnRequestExitPostMissionLockboxLevel(void* self);
    static void OnNodeMapRegenerated(void* self);
    static void OnLockboxEntityLoadStarted(void* self);
    static void OnLockboxShutDown(void* self);
    static void OnMidMissionLockboxStarted(void* self);
    static void OnMonitorTransition(void* self, int32_t x, int32_t y);
    static void OnMonitorLockboxTransition(void* self, int32_t x, int32_t y);
    void ReturnToNodeMapOnItsWay(int32_t code, int32_t x, int32_t y);
    static void OnMonitorAbandon(void* self);
    static bool IsLockboxOnTopQuery(void* self);

    static void OnLoadFinished(void* self, bool startedDuringJoin);
    static void OnStartFinished(void* self, bool startedDuringJoin);
    static inline bool s_levelLoadCovered = false;
    static void OnTemplateIdsRegistered(void* self);
    static void OnLocalLoadDone(void* self);
    static bool AreAllPeersLoaded(void* self);
    static void OnSynopsisDone(void* self);
    static void OnRunLevelUserLeft(void* self, KyGameUserBase* user);
    static void OnReplicatedPlayerCreated(void* self, KyEntity* character);
    static void OnExtractShown(void* self, int32_t phase);
    static void OnFailShown(void* self, int32_t phase);
    static void OnRestartShown(void* self, int32_t phase);
    static void OnNextSectionShown(void* self, int32_t phase);
    static KyEntity* CreateReplicatedEntity(void* self, int32_t networkId, const KyEntityCreationData& record,
                                            const KyNetPeerId* peer);

    KyGameManager* m_game;
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    KyMenuManager* m_menus;
    KyStateStack* m_subStates = nullptr;
    KyLevelManager* m_level = nullptr;
    KyCharacterManager* m_characters = nullptr;
    KySmartPointer<KyEntityLibrary> m_library;
    class LevelTemplates;
    // Owned (made and deleted by this state; raw pointers keep <memory> out
    // of a header many sources include).
    LevelTemplates* m_templates = nullptr;
    KyLoadLevelState* m_loadLevel = nullptr;
    KyStartLevelState* m_startLevel = nullptr;
    KyRunLevelState* m_runLevel = nullptr;
    KyExitSynopsisState* m_exitSynopsis = nullptr;
    KySurveyState* m_survey = nullptr;
    KyThanksForPlayingState* m_thanksForPlaying = nullptr;
    KyNodeMapState* m_nodeMap = nullptr;
    KyPlayerSetupState* m_playerSetup = nullptr;
    KyPostLevelState* m_postLevel = nullptr;
    KyPostLevelMetricsState* m_postLevelMetrics = nullptr;
    KyFailLevelState* m_failLevel = nullptr;
    KyCompleteMissionState* m_completeMission = nullptr;
    KyEndStoryState* m_endStory = nullptr;
    KyLockboxLevelState* m_midMissionLockbox = nullptr;
    KyLockboxLevelState* m_postMissionLockbox = nullptr;
    KyLevelSetupSessionMonitor* m_setupMonitor = nullptr;  // owned
    // The level section and the tracked entities the session's replication reads.
    KyRunMissionReplicationLinks* m_replicationLinks = nullptr;  // owned
    KyLevelResultsData m_results;
    // The file of the level last created: the quit report names it on the
    // screens after the level too, when the pending mission has moved on.
    KyStringFixed<64> m_playedLevelFile;
    KyPostLevelStatsData* m_postLevelStats = nullptr;  // owned, never null
    uint32_t m_statsMask = 0;
    uint32_t m_quirkMask = 0;
    std::vector<KyEntity*> m_orphans;
    std::vector<BuffApplication> m_buffApplications;
    KyEntityMessageReceiver<KyRunMissionGameState>* m_receiver = nullptr;
    uint8_t m_flags = 0;
    bool m_pauseLatch = true;
    // A level joined in progress from a front-end screen (the main menu or
    // staging): that screen leaves once the popup that found the session has.
    bool m_leaveFrontEndScreen = false;
    bool m_sessionHandlers = false;
    bool m_entered = false;
    bool m_profilesSettled = false;
    int32_t m_pausingUser = -1;
    uint32_t m_readyUsers = 0;
    int32_t m_nesting = 0;
    int32_t m_setupDelay = 0;
    int32_t m_setupKind = -1;
    int32_t m_setupMonitorKind = -1;
    uint8_t m_restartPending = 0;
    uint32_t m_restartSeed = 0;
    uint8_t m_restartByte = 255;
    float m_userTimers[kTimedUsers] = {};
};
