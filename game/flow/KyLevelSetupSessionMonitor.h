#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "engine/core/KyCallbackList.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "game/menus/KyLevelSetupMenus.h"

class IKyNetPlayer;
class KyGameSessionManagerBase;
class KyGameUser;
class KyGameUserJoinMonitor;
class KyGameUserManagerBase;
class KyLockboxLevelMenu;
class KyMenuManager;
class KyNodeMapMenu;
class KyPlayerSetupMenu;
class KyReadyTimerServices;

// A countdown after which the group leaves the node map or the lockbox level.
struct KyLevelSetupExitTimer
{
    int32_t state = 0;  // 0 idle, 1 counting down, 2 expired
    float timeLeft = 0.0f;
    float broadcastTimer = 0.0f;
    uint8_t allReady = 0;
};

// The session messages of the level-setup screens that the monitor reads and
// writes (bodies after the four-byte header).
namespace KyLevelSetupMessages
{
constexpr uint8_t kMsgBeginJoin = 32;
constexpr uint8_t kMsgLevelCreation = 33;
constexpr uint8_t kMsgTransition = 44;
constexpr uint8_t kMsgExitPostMissionLockbox = 45;
constexpr uint8_t kMsgExitTimer = 123;
constexpr uint8_t kMsgUserState = 127;
constexpr uint8_t kMsgSetupChoice = 130;
constexpr uint8_t kMsgSetupChoiceSeen = 131;
constexpr uint32_t kExitTimerSize = 12;   // kind, flags, 2 zero bytes, f32 time
constexpr uint32_t kTransitionSize = 6;   // flags, value
constexpr uint32_t kUserStateSize = 6;    // user index (< 4), status bits
constexpr uint32_t kSetupChoiceSize = 6;  // x, y
constexpr uint32_t kSetupChoiceSeenSize = 8;

struct ExitTimer
{
    uint8_t kind = 0;  // 0 node map, 1 lockbox
    uint8_t flags = 0; // bit 0 counting, bit 2 all ready
    float timeLeft = 0.0f;
};
void WriteExitTimer(const ExitTimer& body, uint8_t (&out)[kExitTimerSize]);
// The longest countdown the host runs (a vote nobody is ready for, on the map
// or in the lockbox).
constexpr float kMaxExitTimerSeconds = 35.0f;
// False for a short or mistyped message, a kind above 1 or a time outside 0
// to kMaxExitTimerSeconds.
bool ReadExitTimer(const uint8_t* message, ExitTimer& out);
// One layout for every sender of the user state: the index (0-3) and the status bits.
void WriteUserState(uint8_t userIndex, uint8_t status, uint8_t (&out)[kUserStateSize]);
bool ReadUserState(const uint8_t* message, uint8_t& userIndex, uint8_t& status);
// A received message of that type whose header promises at least size bytes.
bool CheckMessage(const uint8_t* message, uint8_t type, uint32_t size);
}  // namespace KyLevelSetupMessages

// While the players are between levels (player setup, node map, lockbox
// levels) this is the session's switchboard for those screens: it passes the
// screens' session messages to them, runs the countdowns after which the
// group leaves the node map or the lockbox level, keeps the four ready votes,
// lets users join or leave hold, and applies on a client the transitions the
// host orders once the matching screen is up. Embedded in the run-mission
// state; game thread only.
class KyLevelSetupSessionMonitor : public IKyLevelSetupMenuHost
{
public:
    static constexpr float kAllReadySeconds = 4.0f;
    static constexpr float kNotReadySeconds = KyLevelSetupMessages::kMaxExitTimerSeconds;
    static constexpr float kLockboxVoteSeconds = KyLevelSetupMessages::kMaxExitTimerSeconds;
    static constexpr float kSkipThreshold = 0.0625f;
    static constexpr float kSkipTime = 0.0078125f;
    static constexpr float kCountingBroadcast = 0.25f;
    static constexpr float kIdleBroadcast = 5.0f;
    static constexpr float kBroadcastRestart = 16.0f;
    static constexpr float kHoldReleaseDelay = 2.0f;
    static constexpr float kDeckRefusalInterval = 2.0f;
    using Query = bool (*)(void* owner);

    KyLevelSetupSessionMonitor(KyGameSessionManagerBase* sessions, KyMenuManager* menus, KyGameUserManagerBase* users,
                               KyGameUserJoinMonitor* joins);
    ~KyLevelSetupSessionMonitor() override;
    KyLevelSetupSessionMonitor(const KyLevelSetupSessionMonitor&) = delete;
    KyLevelSetupSessionMonitor& operator=(const KyLevelSetupSessionMonitor&) = delete;

    // Hooks 0 (player setup showing), 1 (its lockbox selection), 2 (a lockbox level on top).
    KyCallbackList<int32_t, int32_t>& GetTransitionHook(int32_t hook) { return m_hooks[hook < 0 ? 0 : (hook > 2 ? 2 : hook)]; }
    KyCallbackList<>& GetAbandonHook() { return m_abandon; }
    void SetLockboxOnTopQuery(void* owner, Query query)
    {
        m_lockboxOwner = owner;
        m_lockboxOnTop = query;
    }

    void EnterLevelSetupStates(int32_t kind);
    // logMissing: log when not entered (the run-mission state's second exit).
    void ExitLevelSetupStates(bool logMissing = true);
    void Update(float dt);
    bool IsInLevelSetupStates() const { return m_inLevelSetup; }
    int32_t GetSetupKind() const { return m_setupKind; }
    void SetPendingTransition(uint8_t flags, uint8_t value);
    bool HasPendingTransition() const { return m_pendingTransition; }
    uint8_t GetPendingTransitionFlags() const { return m_pendingFlags; }
    uint8_t GetPendingTransitionValue() const { return m_pendingValue; }
    bool HasPendingLockboxExit() const { return m_pendingLockboxExit; }
    // "NodeMapMenu" in the menu layers, when registered: refresh it (code 3,
    // no node: a resume on the map the profiles hold; 1 or 2: the group is on
    // its way to the level or the lockbox level at the node), reset its
    // cursor, drop the entries it still had pending.
    void RefreshNodeMapMenu(int32_t code = 3, int32_t x = -1, int32_t y = -1);
    void ResetNodeMapMenu();
    void ClearNodeMapPendingEntries();
    void OpenSessionAndActivateJoinMonitor();
    void UpdateProfileForRejoinLevel(KyGameUserBase* user);

    const KyLevelSetupExitTimer& GetNodeMapTimer() const { return m_nodeMapTimer; }
    const KyLevelSetupExitTimer& GetLockboxTimer() const { return m_lockboxTimer; }
    const KyLevelSetupExitTimer& GetLockboxVoteTimer() const { return m_lockboxVoteTimer; }
    KyGameMenuReadyTimer::ReadyState& GetReadyState(int32_t index) { return *m_ready[index & 3]; }
    float GetHoldReleaseDelay() const { return m_holdReleaseDelay; }
    // The remembered times of a node: {all ready, otherwise}; -1 when none.
    std::pair<float, float> GetNodeTimes(int32_t node) const;

    // --- Session messages -----------------------------------------------------------
    bool OnMenuSessionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnExitPostMissionLockboxLevel(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnExitTimerMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnUserStateMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnSetupChoiceMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnIgnoredMessage(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*) { return true; }

    // --- The screens' questions (IKyLevelSetupMenuHost) -------------------------------
    void OnMenuReadyMessage(const uint8_t* body, uint32_t size, int32_t senderUser) override;
    int32_t GetNodeMapReadyFlag(int32_t slot) const override;
    void SetNodeMapReadyFlag(int32_t slot, int32_t value) override;
    bool RequestNodeMapReady(int32_t slot) override;
    void ClearNodeMapReady(int32_t slot) override;
    void OnNodeMapAbandonMission() override { OnAbandonMission(); }
    void OnNodeMapExitStarted() override;
    bool IsInLevelSetup() const override { return m_inLevelSetup; }
    void OnNodeMapRebuilt(uint32_t seed, const std::vector<uint16_t>& lockboxCells) override;
    void OnAdvanceFromLockboxLevelToNodeMap() override;
    void SetLockboxReadyFlag(int32_t state, int32_t slot, int32_t value) override;
    bool IsLockboxVoteFinished() const override { return false; }
    bool AreAllLocalUsersLockboxReady() const override;
    bool IsLockboxUserReady(int32_t slot) const override;
    void OnLockboxShopStatesModified() override;

    void OnAbandonMission();

private:
    bool IsHost() const;
    bool IsNetworkSessionActive() const;
    bool IsLockboxOnTop() const { return m_lockboxOnTop != nullptr && m_lockboxOnTop(m_lockboxOwner); }
    bool IsNodeMapShowing() const;
    bool IsPlayerSetupShowing() const;
    bool LockboxExitAllowed() const;
    void SubscribeSessionMessages(bool on);
    void ConnectMenus(bool on);
    void StopReadyStates();
    void ClearTimers();
    void RecordNodeTime();
    void UpdateNodeMapExitTimer(float dt);
    void UpdateLockboxExitTimer(float dt);
    void UpdateLockboxVoteTimer(float dt);
    void ShowCountdowns();
    void UpdatePendingMessages();
    void ReleaseHeldUsers(float dt);
    // The mothership deck after a mission is up (the post-mission setup
    // states with the lockbox level on top): it takes nobody in.
    bool IsDeckUp() const { return m_inLevelSetup && m_setupKind == 1 && IsLockboxOnTop(); }
    // Host, deck up: every machine whose users wait on hold hears that its
    // join is refused, again every kDeckRefusalInterval while they wait (a
    // machine still on its way into the session may miss the first).
    void RefuseJoinsOnDeck(float dt);
    // The post-mission setup states whose lockbox level is no longer on top:
    // the group went on from the deck to the node map.
    bool HasLeftDeck() const
    {
        return m_inLevelSetup && m_setupKind == 1 && m_lockboxOnTop != nullptr && !IsLockboxOnTop();
    }
    // From the deck on to the node map the monitor serves the map as one
    // entered there: kind 0, joins taken in again.
    void LeaveDeck();
    void BroadcastTimer(KyLevelSetupExitTimer& timer, uint8_t kind, float dt);
    void InvokeHook(int32_t hook, int32_t x, int32_t y) { m_hooks[hook].Invoke(x, y); }
    void SetJoinMonitor(bool active);
    static void OnUserLeaving(void* self, KyGameUserBase* user);
    static void OnUserJoined(void* self, KyGameUserBase* user);
    static void OnOnHoldChanged(void* self, KyGameUser* user, bool onHold);

    KyCallbackList<int32_t, int32_t> m_hooks[3];
    KyCallbackList<> m_abandon;
    void* m_lockboxOwner = nullptr;
    Query m_lockboxOnTop = nullptr;
    KyGameSessionManagerBase* m_sessions;
    KyMenuManager* m_menus;
    KyGameUserManagerBase* m_users;
    KyGameUserJoinMonitor* m_joins;
    std::unique_ptr<KyReadyTimerServices> m_readyServices;
    KyPlayerSetupMenu* m_playerSetupMenu = nullptr;
    KyNodeMapMenu* m_nodeMapMenu = nullptr;
    KyLockboxLevelMenu* m_lockboxMenu = nullptr;
    bool m_inLevelSetup = false;
    bool m_subscribed = false;
    KyLevelSetupExitTimer m_nodeMapTimer;
    KyLevelSetupExitTimer m_lockboxTimer;
    KyLevelSetupExitTimer m_lockboxVoteTimer;
    std::map<int32_t, std::pair<float, float>> m_nodeTimes;
    std::unique_ptr<KyGameMenuReadyTimer::ReadyState> m_ready[4];
    int32_t m_setupKind = -1;
    float m_holdReleaseDelay = 0.0f;
    float m_deckRefusalTimer = 0.0f;
    // A client that saw every player stand ready to leave the lockbox level
    // asked its menu to leave once; its flags stay up for the host.
    bool m_clientLockboxExitRequested = false;
    bool m_pendingTransition = false;
    uint8_t m_pendingFlags = 0;
    uint8_t m_pendingValue = 0;
    bool m_pendingLockboxExit = false;
};
