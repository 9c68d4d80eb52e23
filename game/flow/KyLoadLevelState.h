#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/flow/KyRunMissionSubStates.h"

class KyEntityLibrary;
class KyGameSessionReplicationManager;
class KyStateStack;

// The start options the run-mission state hands the load.
struct KyLoadLevelOptions
{
    int32_t levelType = -1;
    uint8_t hqLevel = 0;
    int8_t startSection = -1;
    uint8_t newMission = 0;
};

// Takes the players from a mission record to a level that exists: the level
// manager builds the level, the level's entity templates are loaded and
// given ids that every machine agrees on, the player characters are made,
// the intro video plays, and every machine has finished loading. A machine
// joining a level in play takes another road through the same nested states
// ("IdleState", "CreateLevelState", "ErrorState", "InitializeEntitiesState",
// "WaitForHostInLevelState", "CreateInitialPlayerEntitiesState",
// "CreatePlayerEntitiesInProgressState", "ShowIntroVideoState",
// "CompleteLoadState", "ExchangeProfiles").
class KyLoadLevelState : public KyRunMissionSubState
{
public:
    // Join-in-progress waits and the resend intervals of 161 and 163.
    static constexpr float kJoinTimeout = 10.0f;
    static constexpr float kResendInterval = 1.0f;

    // The nested states (defined with the load).
    class BaseState;
    class IdleState;
    class CreateLevelState;
    class ErrorState;
    class InitializeEntitiesState;
    class WaitForHostInLevelState;
    class CreateInitialPlayerEntitiesState;
    class CreatePlayerEntitiesInProgressState;
    class ShowIntroVideoState;
    class CompleteLoadState;
    class ExchangeProfilesState;

    KyLoadLevelState(KyGameManager* game, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions);
    ~KyLoadLevelState() override;

    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char*) override { Leave(); }
    void OnDestroy() override { Leave(); }

    // A user rejoining a level pays one heart item when their profile says
    // so, and the host hears the user's heart counts (message 50).
    void HandleRejoinInProgress();
    void SetLevelCreationData(const KyMissionData& mission) { m_mission = mission; }
    const KyMissionData& GetLevelCreationData() const { return m_mission; }
    void SetLoadOptions(const KyLoadLevelOptions& options) { m_options = options; }
    void SetEntityLibrary(KyEntityLibrary* library);
    KyEntityLibrary* GetEntityLibrary() const { return m_library.Get(); }
    void SetCharacterManager(KyCharacterManager* characters) { m_characters = characters; }
    void SetLevelManager(KyLevelManager* level) { m_level = level; }
    void SetJoinInProgress(bool join) { m_joinInProgress = join; }
    bool IsJoinInProgress() const { return m_joinInProgress; }
    // Message 162's mask of users whose machine has its template ids.
    void AddUsersInitializedMask(uint32_t mask) { m_usersInitialized |= mask; }

    // Queues a change of the nested stack (logged).
    void ChangeState(const char* name);
    // The nested state on top (null before the first update).
    const char* GetNestedStateName() const;
    // The names whose ids InitializeEntitiesState registered, in id order.
    const std::vector<KyStringFixed<64>>& GetTemplateNames() const { return m_templateNames; }

    // Events and delegates the run-mission state connects.
    KyCallbackList<>& GetTemplateIdsRegisteredEvent() { return m_templateIdsRegistered; }
    KyCallbackList<bool>& GetLoadFinishedEvent() { return m_loadFinished; }
    using LocalLoadDone = void (*)(void* object);
    using AllPeersLoaded = bool (*)(void* object);
    void SetLocalLoadDone(void* object, LocalLoadDone function)
    {
        m_localLoadDoneObject = object;
        m_localLoadDone = function;
    }
    void SetAllPeersLoaded(void* object, AllPeersLoaded function)
    {
        m_allPeersLoadedObject = object;
        m_allPeersLoaded = function;
    }

    bool OnHostInLevelMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

private:
    void Leave();
    void CreateNestedStates();
    bool IsHost() const;
    bool IsNetworkSessionActive() const;
    // True once every remote user's machine reported its template ids; resends 161.
    bool AreRemoteUsersInitialized(float dt);
    bool IsLoadAcknowledged(float dt);
    void NotifyLocalLoadDone();
    void CreateInitialPlayers();
    void FailDisconnect(const char* function, const char* text);
    void FinishLoad(bool error);
    void RequestCreateMissingLocalPlayerCharacters();
    void RequestReplicatedEntities();
    bool AllPlayerCharactersExist() const;
    // A user leaving a join in progress takes its pending creations along.
    void DropPendingCreations(KyGameUserBase* user);
    KyGameSessionReplicationManager* Replication() const;
    static void OnSessionUserLeaving(void* self, KyGameUserBase* user);

    KyCallbackList<> m_templateIdsRegistered;
    KyCallbackList<bool> m_loadFinished;
    void* m_localLoadDoneObject = nullptr;
    LocalLoadDone m_localLoadDone = nullptr;
    void* m_allPeersLoadedObject = nullptr;
    AllPeersLoaded m_allPeersLoaded = nullptr;
    KyGameManager* m_game;
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    KyLevelManager* m_level = nullptr;
    KyCharacterManager* m_characters = nullptr;
    KyStateStack* m_nested = nullptr;
    KyMissionData m_mission;
    KySmartPointer<KyEntityLibrary> m_library;
    std::vector<KyStringFixed<64>> m_templateNames;
    uint32_t m_usersInitialized = 0;
    float m_syncResendTimer = 0.0f;
    float m_completionResendTimer = 0.0f;
    KyLoadLevelOptions m_options;
    bool m_physicsHeld = false;
    bool m_hostInLevel = false;
    bool m_joinInProgress = false;
    bool m_layersHeld = false;
    bool m_entered = false;
};
