#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/profile/KyGameUserNodeMapInfo.h"

class KyCameraOrthographic;
class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;
class KyEntity;
class KyFlashRenderDelegate;
class KyScreenFontRenderDelegate;
class KyMenuItemButtonHelp;
class KyPlayerSetupTimerMenuItem;
class KyPlayerInfoMenuItem;
class KyStateStack;
class IBaseState;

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

    // The how-to's line on the controls, naming the keys or buttons that move
    // the pin and vote on the local user's device (-1: the first user with
    // menu input).
    static KyStringFixed<256> HowToControlsLine(int32_t user);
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
    // On a client, a block (44, bit 0x01) is the host's word that the group
    // leaves for it: it becomes the pending block and the cursors stay; the
    // level goes on once the host's level choice (33) is here. (-1, -1):
    // go on to the pending level now.
    virtual void ExitToLevel(int32_t x, int32_t y);
    void OnRemoteExitToLevel(int32_t x, int32_t y);
    bool IsLeavingForHostsBlock() const { return m_remoteExitToLevel; }
    // Back on the map (not voting, no flag) sends every local player to the
    // player setup, and accept brings that player back; once every local
    // player asks for it the machine goes, the host telling the others to
    // follow (44, bit 0x02). The others go through ExitToPlayerSetup.
    virtual void ExitToPlayerSetup();
    bool IsUserInPlayerSetup(int32_t user) const;
    // The group leaves for the lockbox block (on a client the host's 44, bit
    // 0x04, names it): every machine leaves by itself for a chosen lockbox
    // once its count has run.
    virtual void ExitToLockbox(int32_t x, int32_t y);
    // The selected lockbox (else one chosen by the votes) becomes the group's
    // block on every local profile, the cursors stand on it and the lockbox
    // level follows with the block's playlist entry. False without one.
    bool HostOrClientExitToLockboxLevel();
    // The selected block as the group sets out for it: its ring, the select
    // sound (a lockbox's own; another block's only when the accept sound is
    // more than a second old), the route drawn on to it and, for a lockbox
    // once a player here knows the hideout (or with nobody to ask), the
    // celebration. The seconds the exit count waits on (1.0 while celebrating).
    float PlaySelectedNodeFeedback();
    static constexpr float kCelebrateSeconds = 1.0f;
    static constexpr float kSelectSoundDelaySeconds = 1.0f;
    static constexpr const char* kLockboxSelectSound = "sound_ui_lockbox_map_select";
    static constexpr const char* kSelectSound = "sound_ui_select";
    // The screen over the map ("nodemap.alienscreen"): "celebrate" shows and
    // the music's "nodemap" parameter goes to 1 (0 when it ends).
    void SetCelebrate(bool on);
    bool IsCelebrating() const { return m_celebrating; }
    KyMovieClipObject* GetScreenItem() const { return m_screenItem.Get(); }
    // The screen's texts: the aggression meter's label, then the legend's three.
    static constexpr int32_t kScreenTextCount = 4;
    const KyScreenFontRenderDelegate* GetScreenText(int32_t index) const;
    // The aggression meter ("aggression" of the screen) each frame: the
    // share of the meter left, 1 - the players' aggression as a fraction of
    // the AI's scale (1 without AI settings).
    float GetAggressionMeterShare() const;
    void UpdateAggressionMeter();
    // The city-block panel ("cityblock"): the block the camera looks at (the
    // player's last move, else the group's block) at the label of its level
    // and 1 (still to take) or 0; hidden over the HQ or no block.
    void RefreshCityBlockPanel();
    // The prompts of the player setup and the guide ("MenuPlayerSetup",
    // "MenuRightBumper") show while the map is idle: no count, no exit, no
    // cinematic, no loading screen. A tap on one acts as back or the guide.
    bool ArePromptsShown() const;
    KyMenuItemButtonHelp* GetSetupPrompt() const { return m_setupButton.Get(); }
    KyMenuItemButtonHelp* GetGuidePrompt() const { return m_guideButton.Get(); }
    bool TapScreenPrompt(int32_t user, float x, float y);
    // The guide button's signs ("guidebutton" of the screen): "notify0" while
    // a local player's inventory holds new items, "notify1" while the guide
    // holds new items a local player has not claimed.
    bool HasNewInventoryItems() const { return m_hasNewItems; }
    bool HasNewGuideItems() const { return m_guideHasNewItems; }
    // The loot the group carries ("loot" of the screen): the most any player
    // holds in its two pending lists, and the most in its two secured lists.
    void GetLootCounts(int32_t& loot, int32_t& secured) const;
    void UpdateLootDisplay(int32_t loot, int32_t secured);
    // The two lost-on-death texts of the loot panel; in a language other than
    // the first they stand on its "secureloottext" ("text1", "text2") instead
    // of its own words.
    static constexpr int32_t kLostOnDeathTextCount = 2;
    const KyScreenFontRenderDelegate* GetLostOnDeathText(int32_t index) const;
    // A player of this machine holding the player-setup input for longer than
    // this takes every local player to the player setup, once a hold.
    static constexpr float kSetupHoldSeconds = 0.1f;
    // The group back on a lockbox block may go into its lockbox level again:
    // a player of this machine ready on it starts the lockbox timer; when it
    // runs out this machine leaves for that lockbox by itself. While it runs
    // an accept elsewhere is refused and a second accept on the lockbox ends
    // it at once; nobody left ready on the lockbox, or the exit count, stops it.
    static constexpr float kLockboxTimerSeconds = 4.0f;
    bool IsUserOnCurrentLockbox(int32_t user) const;
    KyPlayerSetupTimerMenuItem* GetLockboxTimerItem() const { return m_lockboxTimerItem.Get(); }
    // The exit timer shows the session monitor's count to leave.
    void ShowCountdown(bool running, float seconds) override;
    KyPlayerSetupTimerMenuItem* GetExitTimerItem() const { return m_exitTimerItem.Get(); }
    // The host's choice shown on a client (message 44, bits 0x08 and 0x10):
    // the block is marked and the players' cursors stay while the group
    // waits for the host's level.
    virtual void ExitToShowSelectLevel(int32_t x, int32_t y);
    virtual void ExitToShowSelectLockbox(int32_t x, int32_t y);
    // Message 44 from the host: flags and the block (x | y << 4); false for a
    // block outside the 16 x 16 the message can name.
    static constexpr uint8_t kMsgExit = 44;
    static constexpr uint32_t kExitSize = 6;
    static constexpr uint8_t kExitToLevel = 0x01;
    static constexpr uint8_t kExitToPlayerSetup = 0x02;
    static constexpr uint8_t kExitShowSelectLevel = 0x08;
    static constexpr uint8_t kExitShowSelectLockbox = 0x10;
    static bool WriteExit(uint8_t flags, int32_t x, int32_t y, uint8_t (&out)[kExitSize]);
    // While the host counts down to the chosen block it asks the others every
    // 0.5 s whether they show it (130: x, y clamped to [-64, 64], FF FF for
    // none); the count runs only while every remote player's machine has
    // answered (131: the bits of the users on the answering machine).
    static constexpr uint8_t kMsgQueryReady = 130;
    static constexpr uint32_t kQueryReadySize = 6;
    static constexpr uint8_t kMsgReadyReply = 131;
    static constexpr uint32_t kReadyReplySize = 8;
    static constexpr float kQueryReadySeconds = 0.5f;
    static void WriteQueryReady(int32_t x, int32_t y, uint8_t (&out)[kQueryReadySize]);
    // The host takes from a reply only the bits of the sender's own players.
    bool OnReceiveReadyReply(const uint8_t* message, IKyNetPlayer* from);
    bool AreRemoteUsersReady() const;
    uint32_t GetReadyReplyBits() const { return m_readyReplyBits; }
    // The block the group leaves for ({-1, -1} until chosen).
    int32_t GetSelectedX() const { return m_selected[0]; }
    int32_t GetSelectedY() const { return m_selected[1]; }
    virtual void AbandonMission() { m_leaveMission.Invoke(); }
    // The vote's countdown ended: the host chooses the block from the votes
    // and leaves for it once the exit count has run.
    virtual void InformExitTimerFinished();
    // code 1, 2 or 3 (3: the map the profiles hold, on resuming) and a node
    // (x, y; -1 none). Codes 1 and 2 tell the next visit that the group is on
    // its way to the level or the lockbox level at (x, y) (its entry request).
    // A mission resumed where the host's profile left it on the player setup
    // (node-map mode 2) goes on straight to the player setup (entry kind 3);
    // one left on the map stays on the map.
    virtual void Refresh(int32_t code, int32_t x, int32_t y);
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
    // The map area the blocks are laid out on (its grid): the game's is the
    // shipped "nodemap.area"; a benchmark binds the largest one. The name
    // must outlive the menu.
    void SetAreaClip(const char* exportName) { m_areaClip = exportName; }
    // The playlist the map is built from whatever the information names
    // (null: the design data's, by the information's version id); it must
    // outlive the menu.
    void SetPlaylistOverride(const KyLevelPlaylist* playlist) { m_playlistOverride = playlist; }
    // The working copy of the node-map information the map was built from.
    const KyGameUserNodeMapInfo& GetNodeMapInfo() const { return m_nodeMapInfo; }

    // Builds the map for the information (the playlist by its version id,
    // else the default one), checks its draws and tells the listeners.
    void CreateNodeWidgets(const KyLevelPlaylist& playlist, KyGameUserNodeMapInfo& info);
    // Rewrites the game's node-map summary (what the minimaps draw and the
    // peers receive) from the built map; the cell count, 0 without a game
    // flow holding a summary or without a map.
    int32_t UpdateNodeMapSummary(const KyLevelPlaylist& playlist);
    // The summary of the built map into the given one: per cell status << 8 |
    // level index (status 3 the pending block, 1 the HQ and the blocks
    // reachable from the pending one, 2 the travelled path; level 254 the HQ,
    // 255 a level not in the playlist), the icons of the reachable blocks and
    // the route's arrows (with the selected block's step). The cell count.
    int32_t WriteNodeMapSummary(const KyLevelPlaylist& playlist, KyNodeMapSummary& out) const;
    // The route's arrows from the start row up to the pending block.
    void BuildPathRecords(std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord>& out) const;
    static void BuildPathRecords(const KyGameUserNodeMapInfo& info, int32_t rows,
                                 std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord>& out);
    uint32_t GetDrawCount() const { return m_drawCount; }
    // The map last seen (the game's summary, as the previous screen left it,
    // kept as the visit begins); false when there is none.
    bool RebuildOldNeighborhood();
    bool BuildOldNeighborhood(const KyLevelPlaylist& playlist, const KyNodeMapSummary& summary);
    // The host's mission selection and run as the shown map knows them: a
    // changed selection chooses the patrols' minibosses and the boss preview
    // again and gives the HQ its level for it; a changed run renumbers the
    // rows. True when the map changed. The host reads its own player's every
    // half second, a client takes the host's from its node-map information.
    bool RefreshFromHostUser(const KyGameUserNodeMapInfo::tBossMissionInfo& selection, uint32_t missionRun);
    static constexpr float kHostUserRefreshSeconds = 0.5f;
    const KyNodeMapMenuNeighborhood& GetOldNeighborhood() const { return m_oldMap; }
    // The entrance cinematic ("nodemap.cinematic" at its label, "intro" or
    // "cycle", stopped): this visit's map draws into "anim" > "neighborhood"
    // and the map seen last into "anim" > "oldhood". Each attach first
    // detaches its delegate. False without the clip.
    bool ShowCinematic(const char* label);
    void AttachNeighborhoodDelegate(bool attach);
    void AttachOldNeighborhoodDelegate(bool attach);
    // Detaches both maps from the cinematic clip, releases the old map and the clip.
    void ClearOldNeighborhood();
    KyMovieClipObject* GetOldMapItem() const { return m_oldMapItem.Get(); }
    const KyFlashRenderDelegate* GetNeighborhoodDelegate() const { return m_neighborhoodDelegate.get(); }
    const KyFlashRenderDelegate* GetOldNeighborhoodDelegate() const { return m_oldNeighborhoodDelegate.get(); }
    // The cinematic's caption while it plays (null otherwise).
    const KyScreenFontRenderDelegate* GetCinematicCaption() const;
    static constexpr float kCinematicFramesPerSecond = 30.0f;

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
    // The progressive rules due at the chosen block get their next places a
    // few blocks ahead (or here), into a fresh pending record: a rule not
    // placed (not due, already placed, no block fits) sets its increment
    // bit; a rule placed elsewhere its reset bit, or its disable bit when it
    // applies once. A place an incompatible rule holds is given up again.
    void ChooseProgressiveRuleLocations(const Node& node, uint32_t genDifficulty, uint32_t performanceLevel,
                                        KyGameUserNodeMapInfo::tProgRuleStateChanges& pending) const;
    bool ChooseProgressiveRuleLocation(Generator& generator, const KyProgressiveModPlacementRule& rule, int32_t x,
                                       int32_t y, int32_t minDistance, int32_t maxDistance, int32_t minRow,
                                       int32_t maxRow, int32_t& outX, int32_t& outY) const;
    // The blocks reached from (x, y) in exactly that many steps over unvisited blocks above row 0.
    void CollectNodesAtDistance(int32_t x, int32_t y, int32_t distance, bool includeBackward, const Node* cameFrom,
                                std::vector<const Node*>& out) const;
    bool IsInvalidRuleCandidate(const Node& node, const KyProgressiveModPlacementRule& rule) const;
    static bool DoesRuleApplyToNode(const Node* node, const KyProgressiveModPlacementRule& rule);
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
    // A boss entry names the objective playlist of the boss the progress
    // chooses (empty without such a boss); any other entry its own file.
    static KyStringFixed<64> ResolveObjectivePlaylistName(const KyLevelPlaylist* playlist,
                                                          const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                                                          const KyWeightedObjectivePlaylist& entry);
    // The patrols the last assembled list took, one bit per patrol index below 32.
    uint32_t GetUsedPatrolMask() const { return m_usedPatrolMask; }
    // The playlist the map was built from (else by the information's version id, else the default one).
    const KyLevelPlaylist* GetMapPlaylist() const;
    // The information's working copy (tests set up picks, rule states and modifiers).
    KyGameUserNodeMapInfo& EditNodeMapInfo() { return m_nodeMapInfo; }
    KyNodeMapMenuNeighborhood& EditMap() { return m_map; }

    // --- The menu's own state machine (KyNodeMapMenu_states.cpp) ---
    // Each visit goes: wait for the level-setup session monitor, share the
    // node-map information until every player holds it, the entrance
    // cinematic while the map is made, the one-time prompts (tutorial, a map
    // other than the first build's, each local player's permadeath notice,
    // the mothership reminders), then the map runs until the group leaves:
    // to a level (after the profile exchange), to a lockbox level or to the
    // player setup. Changes that need no time between them are carried out
    // within one update.
    static constexpr int32_t kNestedStateCount = 18;
    static const char* const kNestedStateNames[kNestedStateCount];
    void ChangeNestedState(const char* name);
    bool IsNestedStateActiveOrPending(const char* name) const;
    // The top state's registered name ("" before the first update).
    const char* GetNestedStateName() const;
    // The registered names in order (a test reads the machine's registration).
    void GetRegisteredStateNames(std::vector<const char*>& out) const;
    bool IsIdleDuringLockboxLevel() const;
    bool IsActiveAndReady() const { return m_isActive && m_isScreenReady; }
    bool CanAnswerReadyQuery() const;
    bool IsExiting() const;
    // The level's loading screen is coming up over the map.
    bool IsWaitingForLevelLoading() const { return m_waitingForLevelLoading; }
    static constexpr int32_t kLevelLoadingKind = 1;
    // The animation files are requested; IsLoaded runs the machine and answers
    // once they are in.
    void Load() override;
    bool IsLoaded() override;
    void Unload();
    bool AreAnimFilesLoaded() const { return m_animFilesLoaded; }
    // How the group arrives (set by the mission flow before the map shows):
    // 1 on its way to the level at (x, y), 2 to the lockbox level at (x, y),
    // 3 straight to the player setup; 0 a normal visit.
    struct EntryRequest
    {
        int32_t kind = 0;
        int32_t x = -1;
        int32_t y = -1;
    };
    void SetEntryRequest(int32_t kind, int32_t x, int32_t y) { m_entryRequest = {kind, x, y}; }
    const EntryRequest& GetEntryRequest() const { return m_entryRequest; }
    // Whether the level-setup session monitor is connected; by default the
    // monitor's link (SetHost) answers once it is in its level-setup states.
    // Null: nobody answers and the machine waits.
    using SessionMonitorQuery = bool (*)(void* context);
    void SetSessionMonitorConnectedDelegate(SessionMonitorQuery query, void* context)
    {
        m_isSessionMonitorConnected = query;
        m_sessionMonitorContext = context;
    }
    // The entry request's block becomes the selected one when none is.
    void EnsureSelectedNode();
    // The profile exchange before a level gives up waiting after this long.
    static constexpr float kProfileExchangeSeconds = 30.0f;
    static constexpr uint8_t kProfileExchangeId = 30;
    // A host migration while the profiles go round before the level: the new
    // host takes over the group's block (else the votes') and its level.
    // False when it knows no block to go to: the group is back on the map,
    // the loading screen asked to go, to choose again.
    bool HandleHostMigrationDuringExchangeProfiles();
    // The level the host hands the flow once the profiles are exchanged.
    bool HasHostLevelChoice() const { return m_hostChoicePending; }
    const KyNodeMapLevelChoice& GetHostLevelChoice() const { return m_hostChoice; }
    // The prompts' answers so far (a permadeath notice counts once answered).
    int32_t GetAnsweredPermadeathPrompts() const { return m_answeredPermadeathPrompts; }
    // The first line of a permadeath notice: the text with the player's name
    // in its one "%s"; a text with any other conversion is shown, then the name.
    static void FormatPermadeathLine(const char* text, const char* name, char* out, size_t size);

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
        bool placingFlag = false;  // the stick moves the flag, not the figure
        bool inSetup = false;      // the user asked for the player setup
        float setupHeld = 0.0f;    // how long the setup input is held; -1 once the hold acted
        int32_t flagX = -1;
        int32_t flagY = -1;
    };
    // The cursor of a user, null when it has none.
    const Cursor* GetCursor(int32_t user) const;
    // The name-tag card of the user's cursor (the player information item in
    // its "nametag" mode, drawn at the user's player-setup place over the
    // map), null when the user has no cursor.
    KyPlayerInfoMenuItem* GetCursorCard(int32_t user) const;
    // The blocks the group may go to next.
    void GetSelectableNodes(std::vector<const Node*>& out) const;
    // A user may move and vote: the map shows, no exit is under way and the
    // user has a cursor.
    bool CanUserAct(int32_t user) const;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    // Start opens the pause menu with the choice to change equipment, which
    // takes every local player to the setup.
    bool OnStart(int32_t user) override;
    static void OnChangeEquipmentChosen(void* self, int32_t user);
    // Asks the player setup for the user and every other local player not yet
    // there (a voter only with withVoters, the vote withdrawn); true when one went.
    bool SendLocalUsersToSetup(int32_t user, bool withVoters);
    void WithdrawVote(Cursor& cursor);
    // A tap or click: on a block the user may choose it moves the user's
    // cursor there and votes; while voting only a tap on the user's own
    // block counts (as accept). False off the map's blocks.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnTapAt(int32_t user, float x, float y);
    // The block drawn under the menu point (the map where the camera shows it), null for none.
    const Node* NodeAtMenuPoint(float x, float y) const;
    // The pointer over the map: near an edge of the view it pans the camera
    // (a local player, while the map runs and the camera follows the
    // cursors); over a block open to the player it moves the cursor there.
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    bool OnPointerAt(int32_t user, float x, float y);
    // The right stick pans the camera.
    bool OnRightStick(int32_t user, const float* xy) override;
    // The camera over the map (at rest until the map is built). Map points
    // are the map's blocks at rest about the view centre.
    const KyNodeMapCameraController& GetCamera() const { return m_camera; }
    // The camera's view (1280 x 720 about its centre) is drawn scaled into
    // the screen's frame for the map, right of the column that holds the
    // alert meter, the players' cards and the legend, under the loot bar.
    static constexpr float kMapFrameScale = 0.8f;
    static constexpr float kMapFrameLeft = 300.0f;
    static constexpr float kMapFrameTop = 56.0f;
    static void MapViewToScreen(float vx, float vy, float& sx, float& sy)
    {
        sx = kMapFrameLeft + vx * kMapFrameScale;
        sy = kMapFrameTop + vy * kMapFrameScale;
    }
    static void ScreenToMapView(float sx, float sy, float& vx, float& vy)
    {
        vx = (sx - kMapFrameLeft) / kMapFrameScale;
        vy = (sy - kMapFrameTop) / kMapFrameScale;
    }
    // The blocks the group's block opens to (it, its marked neighbours in
    // its row and the marked blocks above it), grown into the bounds given;
    // false when the group stands on no block.
    bool GetStartFrameBounds(KyNodeMapCameraController::Bounds& bounds) const;
    // Back from the player setup, the camera is put on the cursors at once.
    void SnapCameraToCursors();
    bool IsEnteredFromPlayerSetup() const { return m_enteredFromPlayerSetup; }
    // The guide opens over the map for the user who asked (the players'
    // statistics count it).
    bool OnRightBumper(int32_t user) override;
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
    static bool WriteUserCursor(int32_t user, int32_t x, int32_t y, uint8_t (&out)[kUserCursorSize],
                                bool flagShown = false, int32_t flagX = -1, int32_t flagY = -1);
    // A peer's cursor: taken only for a user that plays on the sending
    // machine, and only onto a block of the map.
    bool OnReceiveUserCursor(const uint8_t* message, IKyNetPlayer* from);
    bool IsExitCountdownRunning() const { return m_exitCountdown >= 0.0f; }
    // Message 127 goes with each cursor: the user and what keeps the user busy.
    static constexpr uint8_t kMsgUserStatus = 127;
    static constexpr uint32_t kUserStatusSize = 6;
    static constexpr uint8_t kUserStatusOnMap = 0x02;
    static constexpr uint8_t kUserStatusPaused = 0x08;  // the pause menu or the guide
    static constexpr uint8_t kUserStatusPrompt = 0x10;  // a prompt, or menu layer 2
    static uint8_t UserStatusBits();

    // --- The node-map information between the peers (KyNodeMapMenu_exchange.cpp) ---
    // Every machine builds the map from the host's information: the host sends
    // it to all, a client to the host (seed 0 while it has none, which makes
    // the host answer at once). Bytes 64-65 carry the users known to hold it.
    static constexpr uint8_t kMsgNodeMapInfo = 43;
    static constexpr uint32_t kNodeMapInfoSize = 980;
    static constexpr float kInfoResendSeconds = 2.0f;
    bool SendPopulateNodeRandGenSeed();
    // The host takes from a client only the bits of that client's own players,
    // and only while the client holds the host's seed; a client takes the
    // host's information only from the host.
    bool OnReceiveNodeMapInfo(const uint8_t* message, IKyNetPlayer* from);
    // The host's map from its first local user's information, its players flagged.
    void HostReloadNodeMapInfo();
    void FlagLocalUsersExchanged();
    bool HaveAllUsersExchangedInfo() const;
    uint16_t GetExchangedUsersMask() const { return m_exchangedUsersMask; }
    // Every player held the same information once: the cursors may act.
    bool HasExchangedInfo() const { return m_infoExchanged; }
    // The information the map was built from (what message 43 carries).
    const KyGameUserNodeMapInfo& GetBuiltFromInfo() const { return m_builtFrom; }

    // --- The flag queue: up to four blocks the players point out to each other ---
    // A client's flag goes to the host (128), the host sends the queue (129)
    // when it changes and this often besides.
    static constexpr uint8_t kMsgAddFlag = 128;
    static constexpr uint8_t kMsgFlagQueue = 129;
    static constexpr uint32_t kAddFlagSize = 6;
    static constexpr uint32_t kFlagQueueSize = 12;
    static constexpr float kFlagQueueResendSeconds = 1.75f;
    static constexpr float kFlagQueueSaveSeconds = 0.375f;
    // The user flags the block of that grid index: a block already flagged
    // loses its flag, a fifth flag drops the oldest. False when the user has
    // no profile to own the flag.
    bool AddToFlagQueue(int32_t user, int32_t node);
    // Message 129 of the queue: an empty entry is (FF, 00).
    static void WriteFlagQueue(const KyGameUserNodeMapInfo& info, uint8_t (&out)[kFlagQueueSize]);
    void SendFlagQueue();
    // The host takes a flag only for a player of the sending machine, and
    // only on a level block not yet visited.
    bool OnReceiveAddFlag(const uint8_t* message, IKyNetPlayer* from);
    // A client takes the host's queue for the players it knows.
    bool OnReceiveFlagQueue(const uint8_t* message, IKyNetPlayer* from);
    bool HasFlagQueueChanged() const { return m_flagQueueChanged; }
    // Flag mode on or off: the stick then moves the flag.
    bool OnRPadLeft(int32_t user) override;
    // The flags as the map shows them ("nodemap.flag"): one per queue entry
    // at its block, and each flag a cursor is placing at its block. Hidden
    // when empty; null without the clip (or before the map is built).
    void PlaceFlagClips();
    KyMovieClipObject* GetQueueFlagClip(int32_t slot) const;
    KyMovieClipObject* GetCursorFlagClip(int32_t cursor) const;

private:
    class BaseState;
    class LoadState;
    class PostLoadState;
    class WaitSessionMonitorConnectedState;
    class ExchangeInfoState;
    class CinematicState;
    class PromptStateBase;
    class CheckTutorialPromptState;
    class CheckLevelMismatchPromptState;
    class CheckPermadeathPromptState;
    class CheckMothershipMessagesState;
    class RunState;
    class ExchangeProfilesBeforeLevelState;
    class ExitToLevelState;
    class ExitToPlayerSetupState;
    class ExitToShowSelectLevelState;
    class ExitToShowSelectLockboxState;
    class IdleDuringLockboxLevelState;
    class GoToPlayerSetupOnEntryState;
    void CreateStates();
    void RenderNestedStates(KyRenderer* renderer, KyRenderContext* context);
    // The prompt states (KyNodeMapMenu_prompts.cpp).
    IBaseState* NewTutorialPromptState();
    IBaseState* NewLevelMismatchPromptState();
    IBaseState* NewPermadeathPromptState();
    IBaseState* NewMothershipMessagesState();
    // The host without a node map (a mission begun past the setup) has no
    // block to choose: it goes on to the playlist's first placed level.
    void HostLeaveWithoutMap();
    // One update of the machine, then the changes it asked for with no time between.
    void UpdateNestedStates(float dt);
    bool IsSessionMonitorConnected() const;
    static bool IsLevelSetupHostConnected(void* self);
    // The prompt states' ending: by the entry request, the normal successor or an exit.
    void ChooseStateAfterPrompts(const char* successor);
    // The countdowns' way out: the host's to the selected block's level.
    bool HostExitToLevel();
    // The way to a level goes under the level's loading screen (the kind with
    // hints): the profile exchange starts once it covers the map, at once
    // when a loading screen shows already or none can be shown.
    void LeaveForLevelUnderLoadingScreen();
    static void OnLevelLoadingCovered(void* self, int32_t phase);
    void StopWaitingForLevelLoading();
    bool m_waitingForLevelLoading = false;
    // The parts of a frame that run in every state while the map shows.
    void TickMapScreen(float dt);
    // The RunState's part: the players' requests and the vote's end.
    void TickRunState(float dt);
    void ResetCursors();
    void AssignCursors();
    Cursor* FindCursor(int32_t user);
    void FindStartNode(int32_t& x, int32_t& y) const;
    bool MoveCursor(int32_t user, int32_t direction);
    const Node* SelectableNodeAt(int32_t x, int32_t y) const;
    void ShowHostsChoice(int32_t x, int32_t y, bool lockbox);
    // Every local player asked for the player setup: true when the machine goes there.
    bool TickPlayerSetupRequest();
    void SendLocalCursors(bool onlyChanged);
    // A local cursor or its flag moved: sent again with the changed ones, with
    // the navigation sound. Always true (the input was taken).
    bool CursorMoved(Cursor& cursor);
    void SyncLocalVotes();
    void SetChoiceFromCursor(const Cursor& cursor);
    bool HostExitToNode(const Node& node);
    void PrepareHostLevelChoice(const Node& node);
    void MoveGroupOntoLockbox(const Node& node);
    static int32_t GetProgressiveRuleCount(const KyLevelPlaylist& playlist);
    uint32_t GetVisitedCellCount() const;
    bool GenerateModifier(const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry, Generator& generator,
                          const Node* node, bool withScores, KyLevelModifier& out) const;
    // From the first local user's information, or from the given one.
    void BuildMap(const KyGameUserNodeMapInfo* given = nullptr);
    bool IsSessionClient() const;
    const Node* FlaggableNodeAt(int32_t x, int32_t y) const;
    bool PlaceFlag(Cursor& cursor);
    void TickFlagQueue(float dt);
    // The host's count down to the chosen block: false while it waits for the others.
    bool TickQueryPeersReady(float dt);
    void CheckMapDraws(KyGameUserManagerBase* users, KyGameUserNodeMapInfo& info);
    void LogBuiltMap() const;
    void CreateFlagClips();
    void ReleaseFlagClips();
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
    KyGameUserNodeMapInfo m_builtFrom;
    uint16_t m_exchangedUsersMask = 0;
    bool m_infoExchanged = false;
    float m_flagQueueSendTimer = 0.0f;
    float m_queryReadyTimer = 0.0f;
    float m_hostUserRefreshTimer = 0.0f;
    uint32_t m_readyReplyBits = 0;
    float m_flagQueueSaveTimer = 0.0f;
    bool m_flagQueueChanged = false;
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
    bool m_remoteExitToLevel = false;
    bool m_exitTimerFinished = false;
    bool m_levelCreationReceived = false;
    bool m_guideItemsChanged = false;
    bool m_mapMismatch = false;
    int32_t m_answeredPermadeathPrompts = 0;
    std::unique_ptr<KyStateStack> m_stateStack;
    EntryRequest m_entryRequest;
    SessionMonitorQuery m_isSessionMonitorConnected = nullptr;
    void* m_sessionMonitorContext = nullptr;
    bool m_isActive = false;
    bool m_isScreenReady = false;
    bool m_animFilesLoaded = false;
    bool m_updatingStates = false;
    // The host's choice, handed to the flow once the profiles are exchanged.
    KyNodeMapLevelChoice m_hostChoice;
    bool m_hostChoicePending = false;
    static inline const KyGlobalSettingsDefs::NodeMapCamera* s_settings = nullptr;
    bool m_mapBuilt = false;
    const char* m_areaClip = "nodemap.area";
    const KyLevelPlaylist* m_playlistOverride = nullptr;
    KyNodeMapMenuNeighborhood m_map{0};
    KyNodeMapMenuNeighborhood m_oldMap{0};
    KyMovieClipHandle m_oldMapItem;
    std::unique_ptr<KyFlashRenderDelegate> m_neighborhoodDelegate;
    std::unique_ptr<KyFlashRenderDelegate> m_oldNeighborhoodDelegate;
    KyMovieClipHandle m_queueFlagClips[KyGameUserNodeMapInfo::kFlagSlots];
    KyMovieClipHandle m_cursorFlagClips[kCursorCount];
    // Each cursor's name-tag card, made when the cursor gets its user.
    KySmartPointer<KyPlayerInfoMenuItem> m_cursorCards[kCursorCount];
    void UpdateCursorCards(float dt);
    KyNodeMapCameraController m_camera;
    KyMovieClipHandle m_screenItem;
    // The night under the map's frame and the panels ("nodemap.backdrop").
    KyMovieClipHandle m_backdropItem;
    bool m_celebrating = false;
    // Since the last accept sound (a second at first); runs while the map runs.
    float m_selectFeedbackTime = 1.0f;
    void CreateScreenItem();
    void ReleaseScreenItem();
    void ReleaseScreenTexts();
    void ReleaseScreenPrompts();
    void TickScreenItems(float dt);
    void RenderScreenItems(KyRenderer* renderer, KyRenderContext* context);
    KySmartPointer<KyMenuItemButtonHelp> m_setupButton;
    KySmartPointer<KyMenuItemButtonHelp> m_guideButton;
    KySmartPointer<KyPlayerSetupTimerMenuItem> m_exitTimerItem;
    KySmartPointer<KyPlayerSetupTimerMenuItem> m_lockboxTimerItem;
    // The run rules of the lockbox timer; true once the group leaves by it.
    bool UpdateLockboxTimer();
    std::unique_ptr<KyScreenFontRenderDelegate> m_screenTexts[kScreenTextCount];
    std::unique_ptr<KyScreenFontRenderDelegate> m_lostOnDeathTexts[kLostOnDeathTextCount];
    bool m_hasNewItems = false;
    bool m_guideHasNewItems = false;
    void CreateLostOnDeathTexts();
    void RefreshNewItemSigns();
    void RefreshGuideSigns();
    void TickSetupHold(float dt);
    int32_t m_cameraFocus[2] = {-1, -1};
    // The camera aims at the start block, bounded by the map's extent.
    void ResetCamera();
    // A map not yet set out on (the whole start row open) holds the camera
    // over the whole map until the group leaves.
    bool m_cameraHoldRequest = false;
    bool m_enteredFromPlayerSetup = false;
    void TickCamera(float dt);
    bool GetCursorBounds(KyNodeMapCameraController::Bounds& out) const;
    bool IsLocalUser(int32_t user) const;
    void RenderCursorCards(KyRenderer* renderer, KyRenderContext* context);

public:
    // Where the card of the order-th of `cards` players stands (its item's
    // place) and at what scale.
    static void GetCursorCardPlace(int32_t order, int32_t cards, float& x, float& y, float& scale);
    // The card's drawing reaches this far left of and above its place (at
    // full size), and its column starts under the alert meter.
    static constexpr float kCardCornerX = 135.0f;
    static constexpr float kCardCornerY = 295.0f;
    static constexpr float kCardColumnLeft = 25.0f;
    static constexpr float kCardColumnTop = 96.0f;
    static constexpr float kCardPitch = 230.0f;

private:
    // Render's drawing, in the screen's own frame; screen is the camera that
    // shows that frame (null without a camera).
    void RenderInScreenFrame(KyRenderer* renderer, KyRenderContext* context, KyCameraOrthographic* screen);
    void RenderMap(KyRenderer* renderer, KyRenderContext* context);
    void ReleaseCursorCards();
};
