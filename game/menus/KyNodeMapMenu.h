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
// Every player then moves a cursor over the blocks the group may go to next
// and votes with accept (back takes the vote away); once the vote's countdown
// ends the host draws the block from the votes and, after a short count,
// goes on to that block's level with its modifiers and objective playlist.
// A client follows the host's level choice.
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
    // The peers' ready votes ("NodeMapMenu" menu messages) go to the session's switchboard.
    void OnUserJoined(KyGameUserBase* user) override;
    void OnUserLeaving(KyGameUserBase* user) override;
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
    // The vote's countdown ended: the host chooses the block from the votes
    // and leaves for it once the exit count has run.
    virtual void InformExitTimerFinished();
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

    // --- The chosen block's level modifiers (KyNodeMapMenu_modifiers.cpp) ---
    using Generator = KyRandNumGenerator<KyRandomSeed>;
    using Node = KyNodeMapMenuDataTypes::CityBlockNode;
    // The pending record has room for four progressive rules.
    static constexpr int32_t kMaxProgressiveRules = 4;
    static constexpr int32_t kMaxObjectivePlaylists = 64;
    // Every source in order (rules, the level's own, patrols, progressive
    // rules, node-map buffs, hazards) into a cleared list.
    void AssembleLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers);
    // Turns the "pickhazard" requests into at most two hazards of the playlist.
    void AddHazardModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers);
    void AddHazardGroupModifiers(const Node& node, const KyGameObjectiveDataTypes::KyLevelModifierSet& group,
                                 Generator& generator, std::vector<KyLevelModifier>& modifiers);
    void AddNodeLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers) const;
    void AddRuleModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers) const;
    void AddPatrolLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers,
                                 std::vector<int32_t>& usedPatrols, const std::vector<KyStringFixed<64>>& activeRules);
    void CollectActiveRuleNames(int32_t x, int32_t y, const KyGameUserNodeMapInfo::tProgRuleStateChanges& pending,
                                std::vector<KyStringFixed<64>>& out) const;
    void AddProgressiveLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers,
                                      KyGameUserNodeMapInfo::tProgRuleStateChanges& pending);
    bool ApplyProgressiveRule(Generator& generator, const KyProgressiveModPlacementRule& rule, const Node& node,
                              std::vector<KyLevelModifier>& modifiers) const;
    void AddLevelModifiersFromNodeMapModifiers(std::vector<KyLevelModifier>& modifiers) const;
    // The objective playlist of the block's level ("misc.xml" when none is found).
    KyStringFixed<64> ChooseObjectivePlaylist(const Node& node) const;
    static KyStringFixed<64> ChooseObjectivePlaylistFromList(Generator& generator,
                                                            const std::vector<KyWeightedObjectivePlaylist>& list,
                                                            const std::vector<uint32_t>& excluded);
    // The patrols the last assembled list took, one bit per patrol index below 32.
    uint32_t GetUsedPatrolMask() const { return m_usedPatrolMask; }
    // The playlist the map was built from (else by the information's version id, else the default one).
    const KyLevelPlaylist* GetMapPlaylist() const;
    // The information's working copy (tests set up picks, rule states and modifiers).
    KyGameUserNodeMapInfo& EditNodeMapInfo() { return m_nodeMapInfo; }
    KyNodeMapMenuNeighborhood& EditMap() { return m_map; }

    // --- Cursors, votes and the way out (KyNodeMapMenu_run.cpp) ---
    static constexpr int32_t kCursorCount = 4;
    // The count between the host's choice and the level's start.
    static constexpr float kExitCountdownSeconds = 0.75f;
    struct Cursor
    {
        int32_t user = -1;  // the game-user index; -1 a free cursor
        int32_t x = -1;
        int32_t y = -1;
        bool ready = false;  // voting for the block under it
        bool sent = false;   // its place went out to the peers
    };
    // The cursor of a user, null when it has none.
    const Cursor* GetCursor(int32_t user) const;
    // The blocks the group may go to next.
    void GetSelectableNodes(std::vector<const Node*>& out) const;
    // A user may move and vote: the map shows, no exit is under way and the
    // user has a cursor.
    bool CanUserAct(int32_t user) const;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    // A user votes while ready: a local user by its own accept, a remote
    // user by the ready vote its machine sent.
    bool IsUserVoting(const Cursor& cursor) const;
    const Node* ChooseNodeByVotes();

    // --- The cursors between the peers ---
    static constexpr uint8_t kMsgUserCursor = 125;
    static constexpr uint32_t kUserCursorSize = 12;
    // Each machine sends its users' cursors when they move and this often besides.
    static constexpr float kCursorResendSeconds = 2.0f;
    // Message 125 of a cursor (no flag cursor: bytes 4-7 are 00 FF FF FF; no
    // figure slot: byte 1 is FF); false for a user above 255.
    static bool WriteUserCursor(int32_t user, int32_t x, int32_t y, uint8_t (&out)[kUserCursorSize]);
    // A peer's cursor: taken only for a user that plays on the sending
    // machine, and only onto a block of the map.
    bool OnReceiveUserCursor(const uint8_t* message, IKyNetPlayer* from);
    bool IsExitCountdownRunning() const { return m_exitCountdown >= 0.0f; }

private:
    void ResetCursors();
    void AssignCursors();
    Cursor* FindCursor(int32_t user);
    void FindStartNode(int32_t& x, int32_t& y) const;
    bool MoveCursor(int32_t user, int32_t direction);
    const Node* SelectableNodeAt(int32_t x, int32_t y) const;
    void TickRun(float dt);
    void SendLocalCursors(bool onlyChanged);
    void SyncLocalVotes();
    void SetChoiceFromCursor(const Cursor& cursor);
    bool HostExitToNode(const Node& node);
    static int32_t GetProgressiveRuleCount(const KyLevelPlaylist& playlist);
    uint32_t GetVisitedCellCount() const;
    bool GenerateModifier(const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry, Generator& generator,
                          const Node* node, bool withScores, KyLevelModifier& out) const;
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
    uint32_t m_drawCount = 0;
    uint32_t m_usedPatrolMask = 0;
    Cursor m_cursors[kCursorCount];
    int32_t m_selected[2] = {-1, -1};
    float m_exitCountdown = -1.0f;
    float m_cursorSendTimer = 0.0f;
    const KyLevelPlaylist* m_mapPlaylist = nullptr;  // the playlist the map was built from
    bool m_exitUnderWay = false;
    bool m_exitTimerFinished = false;
    bool m_levelCreationReceived = false;
    bool m_guideItemsChanged = false;
    bool m_mapMismatch = false;
    static inline const KyGlobalSettingsDefs::NodeMapCamera* s_settings = nullptr;
    bool m_mapBuilt = false;
    KyNodeMapMenuNeighborhood m_map{0};
};
