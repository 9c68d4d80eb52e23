#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "game/data/KyMissionData.h"

class IKyNetPlayer;
class KyCharacterManager;
class KyEntity;
class KyEntityCreationData;
class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;
class KyGameManager;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyLevelManager;
class KyMenuManager;
class KyMetricsManager;
struct KyRichPresenceLevel;
struct KyNetPeerId;

// The run-mission state's sub-state names.
namespace KyRunMissionStateNames
{
constexpr const char* kIdle = "RunMissionGameState.IdleState";
constexpr const char* kLoadLevel = "RunMissionGameState.LoadLevelState";
constexpr const char* kStartLevel = "RunMissionGameState.StartLevelState";
constexpr const char* kRunLevel = "RunMissionGameState.RunLevelState";
constexpr const char* kNodeMap = "RunMissionGameState.NodeMapState";
constexpr const char* kPlayerSetup = "RunMissionGameState.PlayerSetupState";
constexpr const char* kPostLevel = "RunMissionGameState.PostLevelState";
constexpr const char* kPostLevelMetrics = "RunMissionGameState.PostLevelMetricsState";
constexpr const char* kFailLevel = "RunMissionGameState.FailLevelState";
constexpr const char* kCompleteMission = "RunMissionGameState.CompleteMissionState";
constexpr const char* kMidMissionLockbox = "RunMissionGameState.MidMissionLockboxLevelState";
constexpr const char* kPostMissionLockbox = "RunMissionGameState.PostMissionLockboxLevelState";
constexpr const char* kExitSynopsis = "RunMissionGameState.ExitSynopsisState";
constexpr const char* kSurvey = "RunMissionGameState.Survey";
constexpr const char* kEndStory = "RunMissionGameState.EndStory";
constexpr const char* kThanksForPlaying = "RunMissionGameState.ThanksForPlaying";
}  // namespace KyRunMissionStateNames

// The base of every sub-state of a running mission: the questions the
// mission asks of the sub-state on top (may the game pause, may this user
// pause, is this a lockbox level...). A plain one is the idle sub-state.
class KyRunMissionSubState : public KyBaseEmptyState
{
public:
    // A pad held longer than this keeps its user from pausing over a real menu.
    static constexpr float kPauseHoldSeconds = 0.1f;

    virtual bool CanPause(KyMenuManager* menus);
    virtual bool CanUserPause(KyMenuManager* menus, KyGameUserBase* user);
    virtual bool IsLockboxLevel() { return false; }
    virtual bool AllowsExitToMap() { return false; }
    virtual bool IsReadyToExtract() { return true; }

protected:
    // A screen whose menu is not registered: logged, and the state goes on by
    // itself on its next tick (TakeGoOnWithoutMenu answers true once) instead
    // of waiting for the menu's done event, which never comes.
    void GoOnWithoutMenu(const char* state, const char* menu);
    bool TakeGoOnWithoutMenu()
    {
        const bool go = m_goOnWithoutMenu;
        m_goOnWithoutMenu = false;
        return go;
    }

private:
    bool m_goOnWithoutMenu = false;
};

// The synopsis the players see when they leave a mission; shown once the
// machine has left its network session.
class KyExitSynopsisState : public KyRunMissionSubState
{
public:
    KyExitSynopsisState(KyGameManager* game, KyMenuManager* menus, KyGameSessionManagerBase* sessions,
                        KyGameUserManagerBase* users = nullptr)
        : m_game(game), m_menus(menus), m_sessions(sessions), m_users(users)
    {
    }
    void OnEnter(const char*) override { m_showPending = true; }
    void Tick(float dt) override;
    void OnExit(const char*) override { CloseSynopsis(); }
    void OnDestroy() override { CloseSynopsis(); }

    // 0 back to the front end, 1 quit the program.
    void SetExitReason(int32_t reason) { m_exitReason = reason; }
    int32_t GetExitReason() const { return m_exitReason; }
    // The synopsis menu's confirmation.
    void OnSynopsisDone();
    KyCallbackList<>& GetDoneEvent() { return m_done; }

private:
    // The mission's statistics of every user with a profile, in the synopsis menu.
    void ShowSynopsis();
    void CloseSynopsis();
    static void OnMenuDone(void* self) { static_cast<KyExitSynopsisState*>(self)->OnSynopsisDone(); }

    KyCallbackList<> m_done;
    KyGameManager* m_game;
    KyMenuManager* m_menus;
    KyGameSessionManagerBase* m_sessions;
    KyGameUserManagerBase* m_users;
    int32_t m_exitReason = -1;
    bool m_showPending = false;
};

// The beta build's survey screen.
class KySurveyState : public KyRunMissionSubState
{
public:
    explicit KySurveyState(KyMenuManager* menus) : m_menus(menus) {}
    void OnEnter(const char*) override;
    void OnExit(const char*) override { CloseSurvey(); }
    void OnDestroy() override { CloseSurvey(); }
    bool CanPause(KyMenuManager*) override { return false; }

    // 1 mission complete, 2 level failed, 3 otherwise.
    void SetMode(int32_t mode) { m_mode = mode; }
    void OnSurveyDone() { m_done.Invoke(m_mode); }
    KyCallbackList<int32_t>& GetDoneEvent() { return m_done; }
    int32_t GetMode() const { return m_mode; }

private:
    void CloseSurvey();
    static void OnMenuDone(void* self);

    KyCallbackList<int32_t> m_done;
    KyMenuManager* m_menus;
    int32_t m_mode = -1;
};

// The screen that ends a completed story: pushes "ThanksForPlayingMenu" with
// the completion code shown and raises its done event when the menu closes.
class KyThanksForPlayingState : public KyRunMissionSubState
{
public:
    explicit KyThanksForPlayingState(KyMenuManager* menus) : m_menus(menus) {}
    void OnEnter(const char*) override;
    void OnExit(const char*) override { CloseMenu(); }
    void OnDestroy() override { CloseMenu(); }
    bool CanPause(KyMenuManager*) override { return false; }
    KyCallbackList<>& GetDoneEvent() { return m_done; }

private:
    void CloseMenu();
    static void OnMenuClosed(void* self);

    KyCallbackList<> m_done;
    KyMenuManager* m_menus;
    bool m_subscribed = false;
};

// One tick between the load and the run of a level: passes on whether this
// machine joined a level in play.
class KyStartLevelState : public KyRunMissionSubState
{
public:
    void OnEnter(const char*) override { m_entered = true; }
    void Tick(float) override
    {
        if (m_entered)
            m_finished.Invoke(m_startedDuringJoin);
    }
    void OnExit(const char*) override { m_startedDuringJoin = false; }

    void SetStartedDuringJoin(bool joined) { m_startedDuringJoin = joined; }
    KyCallbackList<bool>& GetFinishedEvent() { return m_finished; }

private:
    KyCallbackList<bool> m_finished;
    bool m_entered = false;
    bool m_startedDuringJoin = false;
};

// On top while the players play a level: tells the other machines that this
// one is in the level, keeps the players' status, answers the peers'
// requests and builds the entities the host replicates to this machine.
class KyRunLevelState : public KyRunMissionSubState
{
public:
    // Between two "in level" broadcasts.
    static constexpr float kInLevelInterval = 5.0f;

    // How a player character enters the level: a character that starts dead
    // lies dead where it appears and never comes in the launch pod; one placed
    // on a spawn with an entry of its own enters that way; any other comes in
    // the launch pod when asked (else without an entry).
    struct PlayerEntry
    {
        uint32_t animation = 0;
        uint8_t launchPod = 0;
    };
    static PlayerEntry ChoosePlayerEntry(bool startDead, bool launchPod, bool spawnFound, int32_t spawnAnimation);
    // Where the character of the user of that index comes into the level: a
    // player spawn of the level drawn from the seed; without one, for a user
    // of another machine its camera there (the camera tracker's) or its
    // character's position, else (and for a user of this machine) the
    // gameplay camera's position or the first player character's. The
    // position then moves on by 1 in x, at most 8 times, while another player
    // character stands within 1 of it in x.
    struct SpawnPosition
    {
        bool found = false;
        bool atSpawnPoint = false;
        float position[2] = {0.0f, 0.0f};
        int32_t animation = -1;
    };
    static SpawnPosition FindPlayerSpawnPosition(KyGameUserManagerBase* users, int32_t index, uint32_t seed);
    // Makes the character of the user of that index on this machine (the
    // host's job) where FindPlayerSpawnPosition says; null when it cannot
    // or no position was found.
    static KyEntity* CreatePlayerCharacterForUser(int32_t index, bool launchPod, bool startDead, uint32_t seed);

    struct PlayerStatus
    {
        uint8_t present = 0;
        uint8_t extracted = 0;
        uint8_t dead = 0;
        uint8_t inLevel = 0;
    };

    KyRunLevelState(KyGameManager* game, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                    KyMetricsManager* metrics, KyMenuManager* menus);
    ~KyRunLevelState() override;

    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
    void OnDestroy() override;

    void SetStartOptions(bool tutorial, bool startedDuringJoin)
    {
        m_tutorial = tutorial;
        m_startedDuringJoin = startedDuringJoin;
    }
    void SetLevelCreationData(const KyMissionData& mission) { m_mission = mission; }
    void SetLevelManager(KyLevelManager* level) { m_level = level; }
    void SetCharacterManager(KyCharacterManager* characters) { m_characters = characters; }
    void SetEndVideoWait() { m_endVideoWait = true; }
    bool IsEndVideoWait() const { return m_endVideoWait; }

    // The replication manager's request to build an entity the host announced
    // (player, enemy, one of the level's two global entities, generic).
    KyEntity* CreateReplicatedEntity(int32_t networkId, const KyEntityCreationData& record, const KyNetPeerId* peer);

    const PlayerStatus& GetPlayerStatus(int32_t index) const { return m_status[index & 3]; }
    uint8_t GetUsersInLevelMask() const { return m_usersInLevel; }
    float GetInLevelTimer() const { return m_inLevelTimer; }
    // A machine that joins the running level asked who has loaded: the host
    // says it plays the level on its next tick, not at its next broadcast
    // (which a busy host sends long after the joiner stopped waiting).
    void OnJoinerSyncQuery()
    {
        if (!m_exited && IsHost())
            m_inLevelTimer = kInLevelInterval;
    }

    KyCallbackList<>& GetLevelLeftEvent() { return m_levelLeft; }
    KyCallbackList<>& GetLevelEndedEvent() { return m_levelEnded; }
    KyCallbackList<>& GetEndVideoFinishedEvent() { return m_endVideoFinished; }

    // A user leaves the running level: its character and its bit go, the
    // level hears of it. A user without an index removes nothing.
    void OnUserLeft(KyGameUserBase* user);
    // A user finished joining the running level: its profile takes over the
    // host's mission, the level hears of it and a local user counts as in it.
    void OnUserCompletedJoining(KyGameUserBase* user);
    // A user joining the mission takes over the first host user's mission
    // state in its profile (compareNode: the running level, where a user back
    // on the host's node keeps what it had there; never between levels).
    static void UpdateRejoiningProfile(KyGameUserManagerBase* users, KyGameUserBase* user, const char* function,
                                       bool compareNode);
    static void InformUserLeaving(KyGameUserBase* user, KyGameUserManagerBase* users, KyCharacterManager* characters,
                                  KyLevelManager* level);
    KyCallbackList<KyGameUserBase*>& GetUserLeftEvent() { return m_userLeft; }
    // A player character another machine announced was built here.
    KyCallbackList<KyEntity*>& GetReplicatedPlayerCreatedEvent() { return m_replicatedPlayerCreated; }

    // The receiver's entry point ("QueryAllUsersInLevel").
    int32_t HandleMessage(KyEntityMessage& message);

    // Session message handlers.
    bool OnRequestBeginJoinMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestReplicatedEntitiesMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestLevelEntityStatesMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnRequestCompleteSnapshotsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnHeartCountsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnHostInLevelMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnClientInLevelMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

private:
    // The rich presence entry of a level file in the current level playlist.
    static const KyRichPresenceLevel* FindRichPresenceLevel(const char* levelFile);
    void SubscribeSessionMessages(bool on);
    void BroadcastInLevel();
    void RefreshPlayerStatus();
    void UpdateProfilePlayTime(float dt);
    bool IsHost() const;
    uint8_t LocalUsersMask() const;
    void Leave(bool full);
    // A local user joining the running level without a character gets one
    // (made here on the host, asked of the host elsewhere), started dead as
    // the outcome of its last leave says.
    void CreateJoinedPlayerCharacter(KyGameUserBase* user);
    uint8_t ChooseStartDead(KyGameUserBase* user);
    int32_t CountSessionUsers() const;
    static void OnSessionUserLeaving(void* self, KyGameUserBase* user);
    static void OnSessionUserJoined(void* self, KyGameUserBase* user);

    KyCallbackList<> m_levelLeft;
    KyCallbackList<> m_levelEnded;
    KyCallbackList<> m_endVideoFinished;
    KyCallbackList<KyGameUserBase*> m_userLeft;
    KyCallbackList<KyEntity*> m_replicatedPlayerCreated;
    KyGameManager* m_game;
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    KyMetricsManager* m_metrics;
    KyMenuManager* m_menus;
    KyLevelManager* m_level = nullptr;
    KyCharacterManager* m_characters = nullptr;
    KyMissionData m_mission;
    float m_inLevelTimer = 0.0f;
    bool m_handlersSubscribed = false;
    bool m_exited = true;
    bool m_endVideoWait = false;
    bool m_tutorial = false;
    bool m_richPresenceSet = false;
    bool m_startedDuringJoin = false;
    PlayerStatus m_status[4];
    uint8_t m_usersInLevel = 0;
    KyEntityMessageReceiver<KyRunLevelState>* m_receiver = nullptr;
};
