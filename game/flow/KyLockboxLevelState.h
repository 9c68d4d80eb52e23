#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/menus/KyLevelSetupMenus.h"

class KyEntityLibrary;
struct KyAiDirectorSettings;
class KyLockboxLevelMenu;
class KyStateStack;

// The lockbox level: a small playable level with the mothership shop, built
// through the level manager between two levels (mid-mission) or after a
// mission (post-mission). It builds the level, loads the templates the level
// and the shop need, opens the shop, keeps the peers told of its users while
// it runs and, after a mission, regenerates the node map with a handshake in
// which every peer confirms the host's new map.
class KyLockboxLevelState : public KyRunMissionSubState, public IKyLockboxLevelMenuOwner
{
public:
    using Query = bool (*)(void* owner);
    using VisibilityQuery = bool (*)(void* owner, int32_t userIndex);
    using CreateCharacter = KyEntity* (*)(void* owner, KyGameUserBase* user);
    static constexpr uint8_t kMsgUserState = 127;
    static constexpr uint8_t kMsgRegeneratedNodeMap = 142;
    static constexpr uint8_t kMsgNodeMapReady = 143;
    static constexpr float kFirstBroadcast = 2.0f;
    static constexpr float kBroadcastInterval = 1.0f;
    static constexpr float kRegenerateInterval = 2.0f;
    // One-byte template ids run from 1 to this.
    static constexpr size_t kMaxTemplateIds = 255;

    KyLockboxLevelState(KyGameManager* game, KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                        KyMenuManager* menus, bool postMission);
    ~KyLockboxLevelState() override;

    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char*) override { Shutdown(); }
    void OnDestroy() override { Shutdown(); }
    bool CanPause(KyMenuManager* menus) override;
    bool CanUserPause(KyMenuManager* menus, KyGameUserBase* user) override;
    bool IsLockboxLevel() override { return true; }
    bool AllowsExitToMap() override { return !m_isPostMission; }
    bool IsReadyToExtract() override;

    void SetEntityLibrary(KyEntityLibrary* library);
    void SetLevelManager(KyLevelManager* level) { m_levelManager = level; }
    void SetCharacterManager(KyCharacterManager* characters) { m_characterManager = characters; }
    void SetPostMission(bool postMission) { m_isPostMission = postMission; }
    void SetMissionData(const KyMissionData& mission, int32_t value, bool variant);
    bool GetEntryVariant() const { return m_entryVariant; }
    // After a post-mission visit: the node map is regenerated before the
    // players leave; false without a nested machine.
    bool RequestRegenerateNodeMap();
    void ForwardUserPause(int32_t userIndex);
    void SetIsExitRequested(void* owner, Query query) { m_exitOwner = owner, m_isExitRequested = query; }
    void SetQueryStateVisibility(void* owner, VisibilityQuery query) { m_visibilityOwner = owner, m_visibility = query; }
    void SetCreatePlayerCharacter(void* owner, CreateCharacter create) { m_createOwner = owner, m_create = create; }

    // The template names a lockbox level loads: the fixed names, then the
    // level's, each once.
    static void CollectTemplateNames(const std::vector<KyStringFixed<64>>& levelNames,
                                     std::vector<KyStringFixed<64>>& out);
    // Appends, each once, the character template of every AI category that a
    // spawner of the level names, then those of the helpful AIs.
    static void CollectEnemyTemplateNames(const KyAiDirectorSettings* ai, std::vector<KyStringFixed<64>>& out);
    // How far from the level's origin the enemy spawners are looked for.
    static constexpr float kEnemySpawnSearchRadius = 200.0f;
    // Registers the names under one-byte ids 1, 2, 3... of category 2; names
    // past 255 get no id (logged). False without a registry.
    static bool RegisterTemplateIds(const std::vector<KyStringFixed<64>>& names);
    // Message 142: the host's node-map information as the whole node-map
    // block. Reading fails (the record untouched) for another message or a
    // body of another size.
    static std::vector<uint8_t> WriteRegeneratedNodeMap(const KyGameUserNodeMapInfo& info);
    static bool ReadRegeneratedNodeMap(const uint8_t* message, KyGameUserNodeMapInfo& info);

    KyCallbackList<>& GetLevelStartedEvent() { return m_levelStarted; }
    KyCallbackList<>& GetErrorExitEvent() { return m_errorExit; }
    KyCallbackList<>& GetLevelEndedEvent() { return m_levelEnded; }
    KyCallbackList<>& GetEntityLoadStartedEvent() { return m_entityLoadStarted; }
    KyCallbackList<>& GetLevelShutDownEvent() { return m_levelShutDown; }
    KyCallbackList<>& GetExitRequestedEvent() { return m_exitRequested; }
    KyCallbackList<>& GetNodeMapRegeneratedEvent() { return m_nodeMapRegenerated; }
    KyCallbackList<KyEntity*, bool, bool>& GetPlayerCharacterCreatedEvent() { return m_playerCreated; }

    // The shop's questions (IKyLockboxLevelMenuOwner).
    bool QueryStateVisibility(int32_t userIndex) override;
    bool IsPostMission() const override { return m_isPostMission; }
    KyEntity* CreatePlayerCharacter(KyGameUserBase* user) override;

    const char* GetNestedStateName() const;
    int32_t GetPhase() const;
    bool IsEntered() const { return m_isEntered; }
    const KyMissionData& GetMissionData() const { return m_missionData; }

    // For the nested states.
    void ChangeNestedState(const char* name, bool immediate = false);
    KyLevelManager* GetLevelManager() const { return m_levelManager; }
    KyEntityLibrary* GetEntityLibrary() const { return m_entityLibrary.Get(); }
    KyGameUserManagerBase* GetUsers() const { return m_gameUserManager; }
    KyGameSessionManagerBase* GetSessions() const { return m_sessionManager; }
    KyMenuManager* GetMenus() const { return m_menuManager; }
    KyLockboxLevelMenu* GetShopMenu() const { return m_lockboxMenu; }
    bool BeginLoadEntities();
    // The armory's lockbox items less those the shop offers; false without
    // the shop menu or the armory.
    bool CollectInitialLootItems(std::vector<uint32_t>& out) const;
    void FinishCreation();
    void BroadcastUsersVisible(bool visible);
    void BroadcastUserStates();
    void SubscribeUserLeft(bool on);
    bool IsHost() const;

    // Session messages of the regeneration.
    bool OnRegeneratedNodeMapMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnNodeMapReadyMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    void RaiseNodeMapRegenerated() { m_nodeMapRegenerated.Invoke(); }

private:
    class BaseState;
    class LoadState;
    class CreateLevelState;
    class RunState;
    class RegenerateNodeMap;

    void CreateNestedStates();
    void Shutdown();
    void OnLevelStarted();
    void EnableLocalCreateRemoveRanges();
    static void OnCommitLockbox(void* self, KyGameUserBase* user, int32_t a, int32_t b);
    static void OnShopExit(void* self);
    static void OnUserLeft(void* self, KyGameUserBase* user);

    KyCallbackList<> m_levelStarted;
    KyCallbackList<> m_errorExit;
    KyCallbackList<> m_levelEnded;
    KyCallbackList<> m_entityLoadStarted;
    KyCallbackList<> m_levelShutDown;
    KyCallbackList<> m_exitRequested;
    KyCallbackList<> m_nodeMapRegenerated;
    KyCallbackList<KyEntity*, bool, bool> m_playerCreated;
    void* m_visibilityOwner = nullptr;
    VisibilityQuery m_visibility = nullptr;
    void* m_exitOwner = nullptr;
    Query m_isExitRequested = nullptr;
    void* m_createOwner = nullptr;
    CreateCharacter m_create = nullptr;
    KyGameManager* m_gameManager;
    KyGameUserManagerBase* m_gameUserManager;
    KyGameSessionManagerBase* m_sessionManager;
    KyMenuManager* m_menuManager;
    KyCharacterManager* m_characterManager = nullptr;
    KyStateStack* m_nestedStates = nullptr;
    KyLevelManager* m_levelManager = nullptr;
    KySmartPointer<KyEntityLibrary> m_entityLibrary;
    KyLockboxLevelMenu* m_lockboxMenu = nullptr;
    KyMissionData m_missionData;
    int32_t m_levelValue = -1;
    bool m_entryVariant = false;
    bool m_hasMissionData = false;
    bool m_isPostMission;
    bool m_isEntered = false;
    bool m_userLeftSubscribed = false;
};
