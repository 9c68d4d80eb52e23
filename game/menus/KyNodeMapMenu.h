#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/profile/KyGameUserNodeMapInfo.h"

class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;
class KyEntity;

// "NodeMapMenu": the world map between missions, on layer 0; the game cannot
// be paused while it is stacked. On entry it builds the first local user's
// map (the same on every machine: the draw count is compared with the one
// the map was first built with), makes the blocks' clips, keeps the map's
// summary, marks the moves open from the pending block and draws the map.
// Until its states, cursors and peer exchange come, the host's menu goes on
// by itself on its first tick to the map's start level (else the next level
// of the playlist), and a client waits for the host's choice.
class KyNodeMapMenu : public KyLevelSetupMenu
{
public:
    // The highest node-map algorithm id this build knows.
    static constexpr uint16_t kMaxNodeMapAlgorithm = 1;
    // The message the menu listens for: the guide's unclaimed new items changed.
    static constexpr const char* kGuideItemsMessage = "UpdatedLocalUsersLastGuideVisitUnclaimedNewItems";

    KyNodeMapMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyNodeMapMenu() override;
    void OnEnter(const char* previousState) override;
    // The map's clips go with the screen: none outlives the clip tables.
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    bool AllowsPause() override { return false; }
    bool OnSessionMessage(uint8_t type, const uint8_t* message, IKyNetPlayer* from) override;
    // The host's level choice (message 33): on a client, from the current
    // host, it becomes the pending mission and the menu goes on to that
    // level on its next tick. False on the host.
    bool OnReceiveLevelCreationData(const uint8_t* message, IKyNetPlayer* from);
    bool HasReceivedLevelCreationData() const { return m_levelCreationReceived; }
    // What the menu's message receiver passes on.
    int32_t HandleMessage(KyEntityMessage& message);
    bool HasGuideItemsChanged() const { return m_guideItemsChanged; }
    // The receiver subscribed for the menu (null without an entity manager).
    KyEntity* GetMessageReceiver() const;

    // The six events, in the menu's order.
    KyCallbackList<const KyNodeMapLevelChoice&>& GetHostAdvanceEvent() { return m_hostAdvance; }
    KyCallbackList<>& GetClientAdvanceEvent() { return m_clientAdvance; }
    KyCallbackList<int32_t>& GetLockboxEvent() { return m_lockbox; }
    KyCallbackList<bool>& GetPlayerSetupEvent() { return m_playerSetup; }
    KyCallbackList<int32_t>& GetExitEvent() { return m_exit; }
    KyCallbackList<>& GetLeaveMissionEvent() { return m_leaveMission; }
    // Once per build: the map's seed and its lockbox cells, each column + (row << 8).
    KyCallbackList<uint32_t, const std::vector<uint16_t>&>& GetNodeMapBuiltEvent() { return m_onNodeMapBuilt; }
    // A build whose draw count differs from the one the map was first built
    // with (expected, actual): the players' maps differ. The node map's
    // level-mismatch prompt answers it.
    KyCallbackList<uint32_t, uint32_t>& GetMapMismatchEvent() { return m_onMapMismatch; }
    bool HasMapMismatch() const { return m_mapMismatch; }

    virtual bool HasUserChosenLevelNode(int32_t slot) const;
    virtual bool HasUserChosenLockboxNode(int32_t slot) const;
    virtual int32_t GetChosenNodeId() const { return m_chosenNode; }
    virtual bool IsExitUnderWay() const { return m_exitUnderWay; }
    virtual bool CanExitToPlayerSetup() const { return true; }
    virtual void ExitToLevel(int32_t x, int32_t y);
    virtual void ExitToPlayerSetup();
    virtual void ExitToLockbox(int32_t x, int32_t y);
    virtual void ExitToShowSelectLevel(int32_t, int32_t) {}
    virtual void ExitToShowSelectLockbox(int32_t, int32_t) {}
    virtual void AbandonMission() { m_leaveMission.Invoke(); }
    virtual void InformExitTimerFinished() { m_exitTimerFinished = true; }
    // code 1, 2 or 3 (3: the map the profiles hold, on resuming) and a node (x, y; -1 none).
    virtual void Refresh(int32_t code, int32_t x, int32_t y)
    {
        m_refreshCode = code;
        m_refreshNode[0] = x;
        m_refreshNode[1] = y;
        ++m_refreshCount;
    }
    virtual void ResetCursor() { ++m_cursorResets; }
    virtual void ClearPendingEntries() { ++m_pendingEntryClears; }
    virtual void PostModifyNodeMapShopStates() {}
    virtual int32_t GetFirstHostBossMissionCount() const { return -1; }

    // The choice the players make (the map screen sets it).
    void SetUserChoice(int32_t slot, int32_t kind, int32_t nodeId);
    bool WasExitTimerFinished() const { return m_exitTimerFinished; }
    int32_t GetRefreshCode() const { return m_refreshCode; }
    int32_t GetRefreshX() const { return m_refreshNode[0]; }
    int32_t GetRefreshY() const { return m_refreshNode[1]; }
    int32_t GetRefreshCount() const { return m_refreshCount; }
    int32_t GetCursorResetCount() const { return m_cursorResets; }
    int32_t GetPendingEntryClearCount() const { return m_pendingEntryClears; }
    // Off: the host waits for a choice (tests, the real screen).
    void SetAdvanceOnFirstTick(bool on) { m_advanceOnFirstTick = on; }
    // The level the host's menu goes on to next (an index of the playlist).
    void SetNextPlaylistLevel(int32_t index) { m_nextLevel = index; }
    int32_t GetNextPlaylistLevel() const { return m_nextLevel; }
    // The global settings' node-map block (its camera), handed over once the
    // settings file is read; null until then and after shutdown.
    static void SetNodeMapSettings(const KyGlobalSettingsDefs::NodeMapCamera* settings) { s_settings = settings; }
    static const KyGlobalSettingsDefs::NodeMapCamera* GetNodeMapSettings() { return s_settings; }
    // The map the screen shows: the first local user's node map, built on
    // entry when that user has one.
    const KyNodeMapMenuNeighborhood* GetBuiltMap() const { return m_mapBuilt ? &m_map : nullptr; }
    // The working copy of the node-map information the map was built from.
    const KyGameUserNodeMapInfo& GetNodeMapInfo() const { return m_nodeMapInfo; }

    // Builds the map for the information (the playlist by its version id,
    // else the default one), checks its draws and tells the listeners.
    void CreateNodeWidgets(const KyLevelPlaylist& playlist, KyGameUserNodeMapInfo& info);
    // The map in small for the minimaps and peers: per cell status << 8 |
    // level index (status 3 the pending block, 1 the HQ and the blocks
    // reachable from the pending one, 2 the travelled path; level 254 the
    // HQ, 255 a level not in the playlist), the icons of the reachable
    // blocks and the route's arrows. The cell count; 0 without a map.
    int32_t UpdateNodeMapSummary(const KyLevelPlaylist& playlist);
    const KyMiniMapRecord& GetNodeMapSummary() const { return m_summary; }
    // The route's arrows from the start row up to the pending block.
    void BuildPathRecords(std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord>& out) const;
    uint32_t GetDrawCount() const { return m_drawCount; }

private:
    void AdvanceToNextPlaylistLevel();
    void BuildMap();
    void CheckMapDraws(KyGameUserManagerBase* users, KyGameUserNodeMapInfo& info);
    void FindReachableNodes();
    void LogBuiltMap() const;
    void CreateMessageReceiver();
    void DestroyMessageReceiver();

    KyCallbackList<const KyNodeMapLevelChoice&> m_hostAdvance;
    KyCallbackList<> m_clientAdvance;
    KyCallbackList<int32_t> m_lockbox;
    KyCallbackList<bool> m_playerSetup;
    KyCallbackList<int32_t> m_exit;
    KyCallbackList<> m_leaveMission;
    KyCallbackList<uint32_t, const std::vector<uint16_t>&> m_onNodeMapBuilt;
    KyCallbackList<uint32_t, uint32_t> m_onMapMismatch;
    KyEntityMessageReceiver<KyNodeMapMenu>* m_messageReceiver = nullptr;
    KyGameUserNodeMapInfo m_nodeMapInfo;
    KyMiniMapRecord m_summary;
    int32_t m_choiceKind[10] = {};  // 0 none, 1 level node, 2 lockbox node
    int32_t m_chosenNode = -1;
    int32_t m_refreshCode = 0;
    int32_t m_refreshNode[2] = {-1, -1};
    int32_t m_refreshCount = 0;
    int32_t m_cursorResets = 0;
    int32_t m_pendingEntryClears = 0;
    int32_t m_nextLevel = 1;
    uint32_t m_drawCount = 0;
    bool m_exitUnderWay = false;
    bool m_exitTimerFinished = false;
    bool m_advancePending = false;
    bool m_advanceOnFirstTick = true;
    bool m_levelCreationReceived = false;
    bool m_guideItemsChanged = false;
    bool m_mapMismatch = false;
    static inline const KyGlobalSettingsDefs::NodeMapCamera* s_settings = nullptr;
    bool m_mapBuilt = false;
    KyNodeMapMenuNeighborhood m_map{0};
};
