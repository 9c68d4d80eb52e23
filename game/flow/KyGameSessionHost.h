#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "engine/resource/IKyGameSessionManager.h"
#include "engine/resource/storage/IKyGamePreferencesHost.h"
#include "game/online/IKySessionPauseHost.h"
#include "game/online/KyGameSessionMessageDispatcher.h"

class KyGameManager;
class KyGameUserManagerBase;

// What the engine-side services (preferences, the session pause agreement, the
// override package loader) need of the game's session: answered from the
// game manager's play mode, its game user manager and the session manager of
// the game services (none: no network session). Placeholder until the session
// layer's manager implements these itself: nothing raises the user events or
// delivers game messages to the dispatcher yet, base users carry no platform or online id, and
// the session-wide pause is stored without telling the clients. Game thread
// only, except the override package's step 2 (see ApplyOverridePackage).
class KyGameSessionHost : public IKyGamePreferencesHost, public IKySessionPauseHost, public IKyGameSessionManager
{
public:
    static constexpr uint32_t kNetworkVersion = 59;

    // (object, context, package id, step) for every announced override package step.
    using OverridePackageListener = void (*)(void* object, int32_t context, int32_t packageId, int32_t step);

    KyGameSessionHost(const KyGameManager* game, KyGameUserManagerBase* users);
    ~KyGameSessionHost() override = default;
    KyGameSessionHost(const KyGameSessionHost&) = delete;
    KyGameSessionHost& operator=(const KyGameSessionHost&) = delete;

    // --- Preferences ---
    uint32_t GetPlayMode() const override;
    int32_t GetNumLocalUsers() const override;
    int32_t GetNumUserSlots() const override;
    KyGameUserBase* GetLocalGameUser(int32_t slot) const override;
    KyGameUserBase* GetActiveGameUser(int32_t index) const override;
    int32_t GetLocalSlotOfUser(const KyGameUserBase* user) const override;
    bool GetPlatformUserId(const KyGameUserBase* user, uint64_t& id) const override;
    int32_t GetSessionPlayerIndex(const KyGameUserBase* user) const override;
    bool GetNetworkPlayer(const KyGameUserBase* user, uint64_t& onlineId, bool& isLocal) const override;
    KyGameUserEventList* GetUserChangedEvents() override { return &m_userChanged; }
    KyGameUserEventList* GetPlayerJoinedEvents() override { return &m_playerJoined; }
    KyGameUserEventList* GetPlayerLeavingEvents() override { return &m_playerLeaving; }
    KyGameUserEventList* GetPlayerLeftEvents() override { return &m_playerLeft; }
    bool IsVoiceChatAvailable() const override;
    void SetPlayerMuting(uint64_t onlineId, bool mute) override;
    void SetVoiceChatEnabled(bool enabled) override;
    void SetPushToTalk(bool enabled) override;

    // --- Session pause agreement ---
    bool IsNetworkHost() const override;
    bool IsNetworkSessionActive() const override;
    bool IsSessionPaused() const override { return m_sessionPaused; }
    void SetSessionPaused(bool paused) override;
    void SendMessage(const uint8_t* message, uint32_t size, int32_t target, uint32_t sendFlags) override;
    void AddMessageHandler(uint8_t type, void* object, MessageHandler handler) override;
    void RemoveMessageHandler(uint8_t type, void* object, MessageHandler handler) override;
    UserListeners& GetPeerConnectedPlayerListeners() override { return m_peerConnected; }
    UserListeners& GetPlayerLeavingListeners() override { return m_playerLeaving; }
    UserListeners& GetNewHostListeners() override { return m_newHost; }
    // The game's message dispatcher: received game messages go to the
    // handlers of their type through it.
    KyGameSessionMessageDispatcher& GetDispatcher() { return m_dispatcher; }

    // --- Override packages ---
    // Steps 1 and 3 on the game thread, step 2 on the announcing job's worker.
    void ApplyOverridePackage(int32_t context, int32_t packageId, int32_t step) override;
    uint32_t GetNetworkVersion() const override { return kNetworkVersion; }
    int32_t GetActiveOverridePackage() const { return m_activeOverridePackage.load(); }
    // Listeners are added before the loader starts and removed after it ends.
    void AddOverridePackageListener(void* object, OverridePackageListener listener);
    void RemoveOverridePackageListener(void* object, OverridePackageListener listener);

private:
    // A handler of the pause agreement's form, subscribed to the dispatcher
    // through this record (kept at a fixed address while subscribed).
    struct PauseHandler
    {
        KyGameSessionHost* m_host;
        uint8_t m_type;
        void* m_object;
        MessageHandler m_handler;
    };
    static bool DispatchToPauseHandler(void* record, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    struct PackageListener
    {
        void* m_object;
        OverridePackageListener m_listener;
    };

    const KyGameManager* m_game;
    KyGameUserManagerBase* m_users;
    KyGameUserEventList m_userChanged;
    KyGameUserEventList m_playerJoined;
    KyGameUserEventList m_playerLeaving;
    KyGameUserEventList m_playerLeft;
    UserListeners m_peerConnected;
    UserListeners m_newHost;
    KyGameSessionMessageDispatcher m_dispatcher;
    std::list<PauseHandler> m_pauseHandlers;
    std::vector<PackageListener> m_packageListeners;
    bool m_sessionPaused = false;
    std::atomic<int32_t> m_activeOverridePackage{0};
};
