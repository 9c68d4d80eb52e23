#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyMissionData.h"
#include "game/menus/KyNodeMapSummary.h"
#include "game/profile/KyGameUserNodeMapInfo.h"

class KyMovieClipObject;
class KyScreenFontRenderDelegate;
class KyRenderContext;
class KyRenderer;

// The node-map generator's input: what a playlist and a user's node-map
// information make of the map.
struct KyNodeConfigureInfo
{
    explicit KyNodeConfigureInfo(int32_t startRowNodes = 0) { Reset(startRowNodes); }
    // A full first row of that many nodes, performance level 1, no counts, ranges or lists.
    void Reset(int32_t startRowNodes);
    KyModPlacementRule* FindModPlacementRuleById(uint32_t hash);

    KyStringFixed<64> hqLevelFile;
    std::vector<KyWeightedObjectivePlaylist> hqObjectivePlaylists;
    std::vector<KyStringFixed<64>> newUserStartFrames;
    std::vector<const KyLevelPlaylistLevel*> levels;
    int32_t startRowNodeCount = 0;
    int32_t newUserPerformanceLevel = 1;
    int32_t lockboxCount = 0;
    int32_t lockboxSpace = 0;
    int32_t emptyNodeCount = 0;
    KyLevelPlaylistRange lockboxRange;
    KyLevelPlaylistRange newUserLockboxRange;
    KyLevelPlaylistRange emptyNodeRowRange;
    std::map<uint32_t, int32_t> placementGroups;
    std::vector<KyModPlacementRule> modPlacementRules;
    std::vector<KyStringFixed<64>> tradeshowStartFrames;
    KyLevelPlaylistRange tradeshowLevelCount;
    const KyLevelPlaylistLevel* tradeshowFirstLevel = nullptr;
    // The trade-show start row replaces the ordinary one (the trade-show build).
    bool tradeshowMode = false;
    std::vector<KyLevelModifier> generatedModifiers;
};

namespace KyNodeMapMenuDataTypes
{
// A widget on a node as the map shows it: the label of its clip's current
// frame and that of its "anim"/"miniboss" child (empty when the clip does not resolve).
struct NodeWidget
{
    KyStringFixed<64> clipLabel;
    KyStringFixed<64> miniBossLabel;
};

// A level modifier a patrol carries onto the block under it: the patrol's
// record index, the definition's main chance and the icon that marks it.
struct PatrolModifier
{
    KyLevelModifier modifier;
    KyStringFixed<64> icon;
    int32_t patrol = -1;
    float mainPercentChance = 0.0f;
};

struct CityBlockNode
{
    int32_t gridX = 0;
    int32_t gridY = 0;
    int32_t span = 0;        // columns covered from gridX
    bool levelNode = false;  // a level; otherwise an empty filler block
    bool lockbox = false;
    bool unvisited = true;
    bool marked = false;   // a block the players may move to now
    bool hasRule = false;  // chosen by the placement rule being placed
    KyStringFixed<64> frame;
    KyStringFixed<64> levelFile;
    std::vector<NodeWidget> widgets[3];
    // The level's own modifiers, those placement rules gave the block, and
    // the hashes of the rules that gave them.
    std::vector<KyLevelModifier> levelModifiers;
    std::vector<KyLevelModifier> ruleModifiers;
    std::vector<PatrolModifier> patrolModifiers;
    std::vector<uint32_t> ruleIds;
    std::vector<uint32_t> enemyCategoryBlacklist;
    // The icons shown besides the modifiers' (the playlist's extra icon,
    // progressive rules standing here), by their "nodemap.icons" labels.
    std::vector<KyStringFixed<64>> extraIcons;
    // The marked blocks a cursor moves to from here, by direction (toward
    // the HQ row, toward the start row, left, right): indices into the
    // map's block list, -1 none.
    int32_t routeLinks[4] = {-1, -1, -1, -1};
    // How strongly the block glows toward the HQ row and toward the start row.
    float glow[2] = {0.5f, 0.5f};
    // The path arrows the block shows: bit 0 "arrowthrough", 1 "arrowleft",
    // 2 "arrowright", 3 "arrowup", 4-9 "arrowup2" to "arrowup7".
    uint32_t arrowBits = 0;
};

// One arrow of the shown route: "center", "up", "right" or "left" at a cell.
struct NodeMapPathRecord
{
    KyStringFixed<64> direction;
    int32_t x = 0;
    int32_t y = 0;
};
}  // namespace KyNodeMapMenuDataTypes

// The node-map generator: a grid of city blocks, each a level, a lockbox
// level or an empty filler block, and one HQ block across the last row.
// Lockboxes, empty blocks, the start row and then the remaining rows are laid
// out in that order from the configured levels; every layout decision draws
// from the generator, in a fixed order, so that every machine builds the
// same map from the same seed and takes the same number of draws.
class KyFlashRenderDelegate;

class KyNodeMapMenuNeighborhood
{
public:
    using Generator = KyRandNumGenerator<KyRandomSeed>;
    using Node = KyNodeMapMenuDataTypes::CityBlockNode;
    // What a cell asks of the block placed there.
    enum eBlockKind
    {
        kKindLevel = 0,
        kKindEither = 1,
        kKindEmpty = 2
    };
    // Directions of GetNeighbor: toward the HQ row, toward the start row, left, right.
    enum eDirection
    {
        kTowardHq = 0,
        kTowardStart = 1,
        kLeft = 2,
        kRight = 3
    };

    // The largest grid a map may have: the user's visited cells are 256 bits
    // and the exit message carries a column and a row in 4 bits each.
    static constexpr int32_t kMaxColumns = 16;
    static constexpr int32_t kMaxBlockRows = 15;

    explicit KyNodeMapMenuNeighborhood(uint32_t seed);
    ~KyNodeMapMenuNeighborhood();
    // The map owns its clips: it is not copied.
    KyNodeMapMenuNeighborhood(const KyNodeMapMenuNeighborhood&) = delete;
    KyNodeMapMenuNeighborhood& operator=(const KyNodeMapMenuNeighborhood&) = delete;
    // The grid the map area holds: width columns and height rows, the last
    // of them the HQ row (the default map is 8 wide with rows 0-5).
    void PrepareToBuild(int32_t width = 8, int32_t height = 6);
    // The grid read from the map area's cells ("x%02dy%02d": the columns of
    // row 0 and the block rows of column 0; the HQ row comes on top). False
    // without the area; "Failed to get node map dimensions" when it holds no cells.
    bool PrepareToBuild(const std::function<bool(const char* cellName)>& areaHasCell);
    bool PrepareToBuild(KyMovieClipObject* area);
    // The boss's preview objective that "enablebosspreview" modifiers show in
    // place of their own (an empty text clears it). PrepareToBuild clears it.
    void SetBossPreviewOverride(const char* text);
    const char* GetBossPreviewOverride() const { return m_bossPreviewOverride.CStr(); }
    // Whether (x, y) is where an active progressive rule named in the list stands.
    static bool IsProgressiveRuleLocation(int32_t x, int32_t y, const KyLevelPlaylist& playlist,
                                          const KyGameUserNodeMapInfo& info,
                                          const std::vector<KyStringFixed<64>>& names);
    // Also places and moves the information's patrols, writing their records back.
    void Build(const KyLevelPlaylist& playlist, KyGameUserNodeMapInfo& info, const KyNodeConfigureInfo& configure);
    Generator& GetGenerator() { return m_generator; }
    const Generator& GetGenerator() const { return m_generator; }
    int32_t GetGridWidth() const { return m_width; }
    int32_t GetGridHeight() const { return m_height; }
    const std::vector<Node>& GetNodes() const { return m_nodes; }
    std::vector<Node>& GetNodes() { return m_nodes; }
    void GetWidgetNodes(std::vector<const Node*>& out) const;
    // The block covering the cell, or null (also outside the grid).
    const Node* GetNode(int32_t x, int32_t y) const;
    const Node* GetNeighbor(int32_t x, int32_t y, int32_t direction) const;
    // What the row fill asks of the cell: a level, an empty block or either.
    int32_t GetCellBlockKind(int32_t x, int32_t y) const;
    // The first trade-show level's block, made outside the grid; null without one.
    const Node* GetFirstTradeshowNode() const { return m_hasFirstTradeshowNode ? &m_firstTradeshowNode : nullptr; }
    int32_t CountLockboxes() const;
    // The blocks a player (or a patrol) may move to from the cell.
    void GetReachableNodes(int32_t x, int32_t y, bool allowLockbox, bool includeBackward,
                           std::vector<const Node*>& out) const;
    // The boss setting whose mini-boss a patrol carries, other than the current boss; -1 for none.
    static int32_t ChooseMinibossSetting(const KyLevelPlaylist& playlist, uint32_t seed, int32_t bossMissions,
                                         int32_t bossIndex);

    // --- The map's display (KyNodeMapMenuNeighborhood_display.cpp) ---
    // Binds the map area clip ("nodemap.area") and reads the grid from it;
    // false when the clip is not loaded or holds no cells.
    bool PrepareToBuildFromArea(const char* areaClip = "nodemap.area");
    KyMovieClipObject* GetAreaClip() const { return m_areaClip.Get(); }
    // The run the row numbers count from; the numbers are redrawn.
    void SetGenMissionCurRun(uint32_t run);
    uint32_t GetGenMissionCurRun() const { return m_genMissionCurRun; }
    // Row r shows run * (rows + 1) + 1 + r in its seven-segment digits; the
    // first shown digit wears the crown on the HQ row and the indicator above 999.
    void UpdateRowNumbers();
    void ShowPickStart(bool show);
    // Each block's clip ("nodemap.cityblock") and the icons of its rule and
    // patrol modifiers ("nodemap.icons", fallen minibosses "dead.miniboss").
    void CreateBlockClips();
    KyMovieClipObject* GetBlockClip(const Node& node) const;
    // The clips of the block's icons (its modifiers', then its extra icons), in the order they draw.
    void GetIconClips(const Node& node, std::vector<KyMovieClipObject*>& out) const;
    // Marks the blocks a player may move to from the cell (its unvisited
    // level neighbours left, right and above, with their arrows and the
    // links a cursor follows between them), or the start row's unvisited
    // level blocks when the cell is an unvisited start block. With the
    // playlist, its "addextraicon" icon goes on the blocks within its range.
    // True when it marked the whole start row (a map not yet set out on:
    // the camera then holds back over the whole map).
    bool HighlightMovesFrom(int32_t x, int32_t y, const KyLevelPlaylist* playlist = nullptr);
    void HighlightStartRow();
    // The marked block a cursor on the cell moves to in the direction: the
    // linked one, else the neighbour there when it is marked; null otherwise.
    const Node* GetMarkedNeighbor(int32_t x, int32_t y, int32_t direction) const;
    // The playlist's extra icon on the block when enough of its modifiers
    // are of the listed types; false when it takes none.
    bool AddExtraIcon(Node& node, const KyLevelPlaylist& playlist);
    // The icon of every active progressive rule on the block it stands on
    // (run by each build).
    void AddProgressiveRuleIcons(const KyLevelPlaylist& playlist, const KyGameUserNodeMapInfo& info);
    // Sorts the block's rule modifiers by stat id (every machine alike) and
    // makes its icons again when it has a clip; a weapon unlock without an
    // icon name shows the weapon's drawing.
    void RefreshRuleModifierIcons(Node& node);
    // The badge of a miniboss ("boss" with the face of that label); none for an empty name.
    KyMovieClipHandle MakeMinibossIcon(const char* name) const;
    // The patrols' minibosses chosen again for another boss count (the
    // host's mission selection changed): each takes the new setting's
    // objective and icon, or none. True when a block changed.
    bool RefreshMinibosses(int32_t bossMissions, const KyLevelPlaylist& playlist, const KyGameUserNodeMapInfo& info);
    // Every "enablebosspreview" modifier of every block takes the override's text.
    void ApplyBossPreviewOverrideToAll();
    // The map drawn from a summary (a map seen earlier, no generation): its
    // level blocks by their playlist entries, their statuses and icons, the HQ.
    // False when the summary has no grid or the area is not loaded.
    bool BuildFromSummary(const KyLevelPlaylist& playlist, const KyNodeMapSummary& summary);
    // The texts drawn into the area: the start prompt's and, in languages
    // other than the first, the HQ's name (null until the area is bound).
    const KyScreenFontRenderDelegate* GetPickStartLabel() const { return m_pickStartLabel.get(); }
    const KyScreenFontRenderDelegate* GetHqLabel() const { return m_hqLabel.get(); }
    // The bit of the up arrow a column inside a block shows.
    static uint32_t UpArrowBitForColumn(int32_t column, int32_t nodeX, int32_t span);
    // A cell's place in the area; the HQ row lies one row beyond the last
    // block row (or at "hq" when there are not two rows below it).
    bool GetCellPosition(int32_t x, int32_t y, float& px, float& py) const;
    // The middle of the block covering the cell (the HQ's "hq").
    bool GetBlockCentre(int32_t x, int32_t y, float& px, float& py) const;
    void BuildPathClips(const std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord>& records);
    void ClearPathClips();
    size_t GetPathClipCount() const { return m_pathClips.size(); }
    KyMovieClipObject* GetPathClip(size_t index) const;
    // One frame of the map: the area, then every block with its clip in the
    // state its cursors give it (a cursor cell is (x, y)) and its icons.
    void DrawBlocks(KyRenderer* renderer, KyRenderContext* context, const Node* selected,
                    const std::vector<std::pair<int32_t, int32_t>>& cursors);
    // The route's path clips over the area.
    void DrawAreaAndPatrols(KyRenderer* renderer, KyRenderContext* context);
    // A render delegate's callback (the object is the map): the map drawn at
    // the place the delegate stands in, without cursors.
    static void RenderAtDelegate(void* object, KyRenderer* renderer, KyRenderContext* context,
                                 KyFlashRenderDelegate* delegate);
    // The map has its area and blocks to show.
    bool HoldsMap() const { return m_areaClip.Get() != nullptr && !m_nodes.empty(); }
    // The cells whose blocks carry patrols, as the last DrawBlocks found them.
    const std::vector<int32_t>& GetPatrolDrawCells() const { return m_patrolDrawCells; }
    // Releases the block, icon, path and area clips.
    void ReleaseDisplay();

    // Which frame list a start-row cell draws from.
    enum eFrameList
    {
        kFramesAny = 0,
        kFramesNewUser = 1,
        kFramesTradeshow = 2
    };

private:
    struct Layout;
    using ModifierCounts = std::map<uint32_t, int32_t>;
    using NeighbourTexts = std::map<uint32_t, KyLevelModifier::TextList>;
    Node* MutableNode(int32_t x, int32_t y);
    int32_t FreeRun(int32_t x, int32_t y) const;
    bool LockboxWithin(int32_t x, int32_t y, int32_t distance) const;
    int32_t Gather(const Layout& layout, int32_t y, int32_t run, int32_t kind, bool lockbox, int32_t frameList,
                   std::vector<const KyLevelPlaylistLevel*>& out) const;
    // Places a block at the empty cell from the candidates; its span, 0 when none was taken.
    int32_t Place(Layout& layout, int32_t x, int32_t y, int32_t kind, bool lockbox, int32_t frameList);
    // Takes one of the candidates (a weighted pick) into the block; its span, 0 when none was taken.
    int32_t ConfigureNode(Layout& layout, Node& node, int32_t x, int32_t y, int32_t totalWeight,
                          const std::vector<const KyLevelPlaylistLevel*>& candidates,
                          std::map<uint32_t, int32_t>& groupCounts);
    void SetGlow(Node& node) const;
    void PlaceTradeshowStartRow(Layout& layout);
    // Places a block in each empty start-row cell in a drawn order (width - 1
    // draws), telling placed the column and the span it took (0 for none).
    void VisitStartRow(Layout& layout, bool awayFromLockboxes, int32_t frameList,
                       const std::function<void(int32_t, int32_t)>& placed);
    void BuildFirstTradeshowNode(const Layout& layout);
    // Placement rules, the pick-hazard clean-up and the forced placement.
    void PlaceRule(Layout& layout, const KyModPlacementRule& rule);
    bool CanNodeTakeRule(const Node& node, const KyModPlacementRule& rule) const;
    static void CountRuleModifierTypes(const Node& node, ModifierCounts& out);
    void CollectNeighbourModifierValues(const Node& node, NeighbourTexts& out) const;
    static bool FilterModifierSets(const KyLevelModifierSets& sets, const ModifierCounts& counts,
                                   KyLevelModifierSets& out);
    void GenerateRuleModifiers(const Layout& layout, const KyLevelModifierSets& sets, ModifierCounts& counts,
                               const NeighbourTexts& neighbours, Node& node);
    void ApplyGuardSets(const Layout& layout, const Node& node, const KyModPlacementRule& rule);
    void RemoveExhaustedHazardPicks(const Layout& layout);
    void EnforceNodeMapModifiers(Layout& layout);
    bool ForcePlaceLockbox(Layout& layout);
    void ForcePlaceRule(Layout& layout, const KyModPlacementRule& rule);
    int32_t ScoreForcedCandidate(const Layout& layout, const Node& node, const KyModPlacementRule* rule) const;
    void ConvertNodeToLockbox(Layout& layout, Node& node);
    void ApplyRuleToNode(const Layout& layout, Node& node, const KyModPlacementRule& rule);
    // Patrols and dead mini-bosses.
    void PlacePatrols(const Layout& layout, KyGameUserNodeMapInfo& info, Generator& patrolGenerator);
    void StepPatrol(const Layout& layout, KyGameUserNodeMapInfo::tPatrol& patrol, const KyPatrolRule& rule,
                    Generator& generator, bool lastMove);
    void ApplyBossPreviewOverride(KyLevelModifier& modifier) const;
    void AddPatrolModifiers(const Layout& layout, KyGameUserNodeMapInfo& info);
    void AddDeadMinibossMarkers(const Layout& layout, const KyGameUserNodeMapInfo& info);
    // Visits the empty cells of the range's block rows (from row 1) in a
    // drawn order while count is above 0; each visit that places uses one.
    void VisitRangeCells(const KyLevelPlaylistRange& range, int32_t& count,
                         const std::function<bool(int32_t, int32_t)>& place);
    void PlaceLockboxes(Layout& layout);
    void PlaceEmptyBlocks(Layout& layout);
    void PlaceStartRow(Layout& layout);
    void FillRows(Layout& layout);
    void PlaceHq(const KyNodeConfigureInfo& configure);
    bool IsEmptyBlock(int32_t x, int32_t y) const;
    bool IsLevelBlock(int32_t x, int32_t y) const;

    struct BlockClips
    {
        KyMovieClipHandle clip;
        std::vector<KyMovieClipHandle> icons;
        std::vector<KyMovieClipHandle> extras;  // the extra icons, drawn after the others
    };
    KyMovieClipHandle NewIconClip(const char* label, const char* miniboss) const;
    KyMovieClipHandle NewRuleIconClip(const KyLevelModifier& modifier) const;
    void CreateBlockIcons(size_t index);
    void LinkRoute(Node* from, int32_t direction, const Node* to);
    void UpdateHqLabel();
    void ReleaseBlockClips();
    void SetUpBlockClip(size_t index, bool marked);
    void RefreshBlockClip(size_t index, bool selected);
    void RowGlow(int32_t y, float (&glow)[2]) const;
    void MarkBlock(Node& node, uint32_t arrowBits);
    bool GetAreaChildPosition(const char* name, float& px, float& py) const;

    Generator m_generator;
    uint32_t m_genMissionCurRun = 0;
    KyMovieClipHandle m_areaClip;
    std::vector<BlockClips> m_blockClips;  // per block of m_nodes
    std::vector<KyMovieClipHandle> m_pathClips;
    std::vector<int32_t> m_patrolDrawCells;
    std::unique_ptr<KyScreenFontRenderDelegate> m_pickStartLabel;
    std::unique_ptr<KyScreenFontRenderDelegate> m_hqLabel;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<Node> m_nodes;
    std::vector<int32_t> m_cells;  // per cell the index of its block in m_nodes, -1 when empty
    Node m_firstTradeshowNode;
    bool m_hasFirstTradeshowNode = false;
    KyStringFixed<64> m_bossPreviewOverride;
    bool m_hasBossPreviewOverride = false;
};

// A level playlist turned into the node map between missions: the
// generator's configuration, the current boss of the endless boss cycle, the
// node-map modifiers users bought, the mini-map and the grid helpers. Every
// machine runs these on the same data and seeds, so the order of draws is fixed.
namespace KyNodeMapMenuUtils
{
using Generator = KyRandNumGenerator<KyRandomSeed>;
// An optional filter of mini-boss icons: (clip label, mini-boss label) -> true to leave out.
using IconFilter = std::function<bool(const char* clipLabel, const char* miniBossLabel)>;
// The eligible bosses of a later cycle are kept in tables of this size.
constexpr int32_t kMaxCycleBosses = 16;

// A ranged draw: min, plus one counted draw modulo the range's size when it holds two or more.
int32_t DrawInRange(Generator& generator, const KyLevelPlaylistRange& range);
// "x%02dy%02d" of (x, y).
void FormatGridName(int32_t x, int32_t y, KyStringFixed<16>& out);
int32_t GetNodeIndex(const KyGameUserNodeMapInfo& info, int32_t x, int32_t y);
// x + y * width, or -1 outside columns 0..width-1 and rows 0..maxRow.
int32_t GetGridIndex(int32_t width, int32_t maxRow, int32_t x, int32_t y);
// Width and height of the consecutive "x%02dy%02d" cells that exist.
bool MeasureGrid(const std::function<bool(const char* cellName)>& hasCell, int32_t& width, int32_t& height);
bool MeasureGrid(KyMovieClipObject* clip, int32_t& width, int32_t& height);
// The boss of the cycle for the counter: the first pass in list order, then
// shuffled cycles of the bosses not limited to the first cycle; -1 without bosses.
int32_t GetBossIndex(const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                     const std::vector<KyLevelPlaylistBossSettings>& bosses);
// The HQ block's level: the door level of the boss of the cycle reached, and
// the count of boss missions done, by which the level knows whether winning
// it ends the story (the HQ of the playlist's last boss does).
void SetHqLevelChoice(const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                      const std::vector<KyLevelPlaylistBossSettings>& bosses, KyNodeMapLevelChoice& choice);
bool ApplyBossPreview(const KyLevelPlaylist* playlist, const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                      KyLevelModifier& modifier);
void ConfigureNodeInfoFromPlaylist(uint16_t algorithmId, int32_t gridWidth, Generator& generator,
                                   const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                                   const KyLevelPlaylist* playlist, KyNodeConfigureInfo& info);
void ApplyNodeMapModifierToNodeConfigureInfo(const std::vector<KyGameUserNodeMapInfo::tNodeMapModifier>& modifiers,
                                             KyNodeConfigureInfo& info);
// Builds the user's map exactly as every machine does: the generator seeded
// with the map seed, the grid of the map area (while the area clip is not
// loaded, the information's width and block rows, else 8 x 5), the playlist's configuration with the user's
// node-map modifiers and the boss's preview, then the layout. With clips the
// map keeps its area and makes its blocks' clips for showing. The area is
// the export named (the game's "nodemap.area").
void BuildNeighborhood(const KyLevelPlaylist& playlist, KyGameUserNodeMapInfo& info,
                       KyNodeMapMenuNeighborhood& neighborhood, bool withClips = false,
                       const char* areaClip = "nodemap.area");
// The summary of a map as the node map menu writes it (cells, statuses,
// the icons of the blocks reachable from the pending one and of the blocks
// carrying patrols), built on the stack from the information's seed; false
// (the summary cleared) without a playlist.
bool BuildNodeMapSummary(const KyLevelPlaylist* playlist, const KyGameUserNodeMapInfo& info, KyNodeMapSummary& summary,
                         const IconFilter& filter = IconFilter());
// Steps shared with the menu: the cells of a built map (without its route)
// and the blocks reachable from the pending block.
void FillNodeMapSummary(const KyNodeMapMenuNeighborhood& map, const KyGameUserNodeMapInfo& info,
                        const KyLevelPlaylist& playlist, KyNodeMapSummary& summary, const IconFilter& filter);
void FindReachableNodes(const KyNodeMapMenuNeighborhood& map, const KyGameUserNodeMapInfo& info,
                        KyNodeMapSummary& summary, const IconFilter& filter);
// The icons of a block (rule, patrol and extra icons; patrols only) as (cell, minimap icon) pairs.
void CollectMiniBossIcons(const KyNodeMapMenuDataTypes::CityBlockNode& node, int32_t cellIndex,
                          KyNodeMapSummary& summary, const IconFilter& filter);
void AddPatrolIconsToSummary(const KyNodeMapMenuDataTypes::CityBlockNode& node, int32_t cellIndex,
                             KyNodeMapSummary& summary, const IconFilter& filter);
}  // namespace KyNodeMapMenuUtils

// The node map's camera: where the view over the map is centred (in the
// menu's 1280 x 720 points, the map drawn about the view centre when the
// camera rests there) and the zoom it steers toward. It holds while the
// map's entrance runs, closes in on the start block, then follows the
// cursors; a player pans with the right stick or by holding the pointer near
// an edge of the view, and the view stays within the map's extent. The
// tuning is the global settings' "nodemap" > "camera" block (all 0: the
// camera never moves).
class KyNodeMapCameraController
{
public:
    // The tuning values, in the settings' order.
    enum Tuning
    {
        kAnchorOffsetY, kInitialZoom, kTargetZoom, kZoomDelayTime, kResetDelayTime, kZoomJump, kZoomStep,
        kIdealLeashRangeX, kIdealLeashRangeY, kAdjustZoomBufferX, kPlayerMoveStep, kAnchorMoveStep,
        kAnchorInitMoveStep, kAnchorTargetMoveStep, kPlayerMoveSpeedMult, kMinMoveStep, kCameraWaveSpeed,
        kCameraWaveX, kCameraWaveY, kFreshMapCamOffsetX, kFreshMapCamOffsetY, kTuningCount
    };
    // 0 none, 1 frame the cursors, 2 back to the start view, 3 hold, 4 close
    // in on the target, 5 follow and pan.
    enum Mode
    {
        kModeNone = 0, kModeFrameCursors = 1, kModeReturnToStart = 2, kModeHold = 3, kModeZoomToTarget = 4,
        kModeFollow = 5
    };
    // A pointer this near an edge of the view pans that way.
    static constexpr float kEdgePanPixels = 64.0f;
    static constexpr float kViewWidth = 1280.0f;
    static constexpr float kViewHeight = 720.0f;
    // The cursors' blocks: the leftmost and rightmost x and the topmost y.
    struct Bounds
    {
        float left = 0.0f;
        float right = 0.0f;
        float top = 0.0f;
    };

    void SetTuning(const float* values);
    float GetTuning(int32_t index) const { return m_tuning[index]; }
    // The camera at rest (the view centre), zoom "initialzoom", no mode.
    void Create();
    // The map's extent (map points: the map at rest about the view centre);
    // the view, at the camera's zoom, stays within it.
    void SetExtent(float left, float right, float top, float bottom);
    // The centres a view of that zoom may take within the extent (left,
    // right, top, bottom); across a side narrower than the view, its middle.
    static void LimitsForExtent(float left, float right, float top, float bottom, float zoom, float& minX,
                                float& maxX, float& minY, float& maxY);
    // A fresh start: held for "zoomdelaytime" (or framing the cursors with a
    // hold request), aimed at the start block's place when there is one.
    // Without the request, the start frame (the blocks the start block opens
    // to, seeded with the anchor) puts the aim between its sides, and with
    // "adjustzoombufferx" the target zoom comes no closer than shows them
    // with that much to spare.
    void Reset(bool hasStart, float startX, float startY, bool holdRequest, const Bounds* startFrame = nullptr);
    // One frame: the mode's step, then the sway. The cursors' bounds come
    // widened by the start frame when startFrame is set.
    void Tick(float dt, const Bounds* cursors, bool exiting, bool running, bool startFrame = false);
    // Straight onto the cursors (the map shown again after the player
    // setup): the target zoom at once, the aim on the cursors unless they
    // are within the leash, the camera at its goal; nothing with a hold
    // request.
    void SnapToCursors(const Bounds* cursors, bool startFrame);
    bool HasHoldRequest() const { return m_holdRequest; }
    // The pointer at a view point: near an edge (within 64 points) it pans
    // that way while in mode 5 (true); elsewhere the pan stops (false).
    bool OnPointer(float x, float y);
    // The right stick pans in mode 5 (true).
    bool OnRightStick(float x, float y);
    void SetHoldRequest(bool hold) { m_holdRequest = hold; }

    int32_t GetMode() const { return m_cameraMode; }
    bool IsCreated() const { return m_created; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetZoom() const { return m_zoom; }
    float GetTargetZoom() const { return m_cameraZoom; }
    float GetGoalX() const { return m_cameraGoal[0]; }
    float GetGoalY() const { return m_cameraGoal[1]; }
    float GetAnchorX() const { return m_cameraAnchor[0]; }
    float GetAnchorY() const { return m_cameraAnchor[1]; }
    int32_t GetPanDirectionX() const { return m_panDirection[0]; }
    int32_t GetPanDirectionY() const { return m_panDirection[1]; }
    float GetSwayAngle() const { return m_swayAngle; }
    // The zoom the map is drawn at (1 before the tuning gives one).
    float GetViewZoom() const { return m_zoom > 0.0f ? m_zoom : 1.0f; }
    // The view's look point: the camera plus its sway.
    float GetViewX() const { return m_x + m_swayOffset[0]; }
    float GetViewY() const { return m_y + m_swayOffset[1]; }
    // A map point to the screen point that shows it, and back.
    void MapToView(float mx, float my, float& vx, float& vy) const;
    void ViewToMap(float vx, float vy, float& mx, float& my) const;

private:
    void LimitPoint(float& x, float& y) const;
    // Toward the goal by max(distance x step, "minmovestep"), stopping there; true once there.
    bool MoveTowardGoal(float step);
    void MoveZoomToward(float zoom);
    void FollowCursors(const Bounds& cursors, bool startFrame);
    // The cursors are within the leash of the target: from the start
    // frame's sides when it applied, else halfway to the middle of the view's
    // column limits.
    bool IsWithinLeash(const Bounds& cursors, bool startFrame) const;
    bool IsAtGoal() const { return m_x == m_cameraGoal[0] && m_y == m_cameraGoal[1]; }

    float m_tuning[kTuningCount] = {};
    bool m_created = false;
    bool m_holdRequest = false;
    int32_t m_cameraMode = kModeNone;
    float m_cameraHoldTime = 0.0f;
    float m_cameraTarget[2] = {};
    float m_cameraAnchor[2] = {};
    float m_cameraGoal[2] = {};
    float m_cameraZoom = 0.0f;
    float m_x = kViewWidth * 0.5f;
    float m_y = kViewHeight * 0.5f;
    float m_zoom = 0.0f;
    float m_extent[4] = {0.0f, kViewWidth, 0.0f, kViewHeight};
    int32_t m_panDirection[2] = {};
    float m_panStick[2] = {};
    float m_panResetTime = 0.0f;
    float m_swayAngle = 0.0f;
    float m_swayOffset[2] = {};
};
