// The node-map utilities: a level playlist turned into the world map's configuration.
#include "game/menus/KyNodeMapMenuUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyBuildMode.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"

namespace
{
// Turns a level playlist and a player's saved map state into a built world map, packs that map
// into a compact summary of cells and icons, and moves the camera that looks at it.
// BuildNeighborhood seeds one generator, fixes the grid, fills a KyNodeConfigureInfo from the
// playlist, applies the map modifiers to it and then builds, so the order of draws decides the
// result. FillNodeMapSummary reads the built nodes into cells, and FindReachableNodes then walks
// outward from the pending block to mark reachable ones and gather icons. The camera controller
// stands apart: it needs tuning, Create and Reset before Tick can steer it through its modes.
constexpr const char* kNodeMapModifierFunction = "KyNodeMapMenuUtils::ApplyNodeMapModifierToNodeConfigureInfo";

// min + (draw & mask) mod span, one counted draw; min without a draw for a span of 1 or less.
int32_t NodeMapIconIndex(const char* main, const char* sub)
{
    // Linear search for the icon whose main and sub labels both match exactly; the position in the
    // table is the icon's number. Missing design data and an unknown pair both give -1, so callers
    // must test the sign before storing it.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelModifierDataManager* data = design != nullptr ? design->GetLevelModifierDataManager() : nullptr;
    if (data == nullptr)
        return -1;
    const auto& icons = data->GetMinimapIcons();
    for (size_t i = 0; i < icons.size(); ++i)
        if (std::strcmp(icons[i].main.CStr(), main) == 0 && std::strcmp(icons[i].sub.CStr(), sub) == 0)
            return int32_t(i);
    return -1;
}
}  // namespace

// --- Records ------------------------------------------------------------------------------

void KyNodeConfigureInfo::Reset(int32_t startRowNodes)
{
    hqLevelFile = "";
    hqObjectivePlaylists.clear();
    newUserStartFrames.clear();
    levels.clear();
    // The caller's width stands until ConfigureNodeInfoFromPlaylist lowers it to the playlist's
    // own start row count.
    startRowNodeCount = startRowNodes;
    newUserPerformanceLevel = 1;
    lockboxCount = 0;
    lockboxSpace = 0;
    emptyNodeCount = 0;
    lockboxRange = KyLevelPlaylistRange();
    newUserLockboxRange = KyLevelPlaylistRange();
    emptyNodeRowRange = KyLevelPlaylistRange();
    placementGroups.clear();
    modPlacementRules.clear();
    tradeshowStartFrames.clear();
    tradeshowLevelCount = KyLevelPlaylistRange();
    tradeshowFirstLevel = nullptr;
    generatedModifiers.clear();
}

// Rules are found by the hash of their id, since node map modifiers carry hashes and no text. The
// first match wins. The pointer leads into modPlacementRules and is good only until that list
// changes.
KyModPlacementRule* KyNodeConfigureInfo::FindModPlacementRuleById(uint32_t hash)
{
    for (KyModPlacementRule& rule : modPlacementRules)
        if (KyHash::Compute(rule.id.CStr()) == hash)
            return &rule;
    return nullptr;
}

void KyNodeMapSummary::Clear()
{
    cells.clear();
    miniBossIcons.clear();
    paths.clear();
    bossIndex = 0;
    bossCounter = 0;
    missionsGenerated = 0;
    width = 0;
    height = 0;
}

namespace
{
constexpr const char* kNodeMapDirectionNames[4] = {"center", "up", "right", "left"};
}  // namespace

// Rows here are the block rows without the HQ's. Negative sizes count as zero, which still leaves
// one cell.
void KyNodeMapSummary::Resize(int32_t w, int32_t rows)
{
    width = std::max(w, 0);
    height = std::max(rows, 0);
    // One cell per block position plus a single last cell for the whole HQ row: 5 columns by 6
    // rows make 31 cells, with the HQ at index 30.
    const size_t count = size_t(width) * size_t(height) + 1;
    // 0x00FF reads as status 0 with level 255, a cell that no node has filled. A vector's resize
    // gives this value to new elements only, so a summary used before must go through Clear first
    // or old cells survive.
    cells.resize(count, 0x00FF);
    miniBossIcons.reserve(2 * count);
}

// Row height is accepted as the HQ row, and every column in it shares the last cell. On a 5 by 6
// summary (2, 3) gives 17, while (0, 6) and (4, 6) both give 30.
int32_t KyNodeMapSummary::GetIndex(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width || y > height)
        return -1;
    return y == height ? width * height : x + y * width;
}

// Inverse of GetIndex, except that the HQ cell comes back with column 0 whatever column went in:
// on a 5 by 6 summary 17 gives (2, 3) and 30 gives (0, 6). On failure x and y are left as they
// were.
bool KyNodeMapSummary::GetCoordinates(int32_t index, int32_t& x, int32_t& y) const
{
    if (width <= 0 || index < 0 || index > width * height)
        return false;
    if (index == width * height)
    {
        x = 0;
        y = height;
        return true;
    }
    y = index / width;
    x = index % width;
    return true;
}

// A null or unknown name falls back to 0, the same answer as "center", so the result can't tell a
// bad name from that one.
int32_t KyNodeMapSummary::DirectionFromName(const char* name)
{
    for (int32_t i = 0; name != nullptr && i < 4; ++i)
        if (std::strcmp(name, kNodeMapDirectionNames[i]) == 0)
            return i;
    return 0;
}

// Position in the name table is the direction's number, so reordering the table changes both
// conversions together. Out of range gives empty text, never null.
const char* KyNodeMapSummary::DirectionName(int32_t index)
{
    return index >= 0 && index < 4 ? kNodeMapDirectionNames[index] : "";
}

// --- Utilities ------------------------------------------------------------------------------

void KyNodeMapMenuUtils::FormatGridName(int32_t x, int32_t y, KyStringFixed<16>& out)
{
    char text[16];
    // Two digits at least, padded with zeros: (3, 12) becomes "x03y12". MeasureGrid looks clip
    // children up by this exact text, so the format must match the names in the art.
    std::snprintf(text, sizeof(text), "x%02dy%02d", x, y);
    out = text;
}

// maxRow is inclusive. Unlike KyNodeMapSummary::GetIndex, the top row keeps its columns apart:
// with width 5 and maxRow 6, (4, 6) gives 34 here and 30 in the summary. The two kinds of index
// can't be mixed.
int32_t KyNodeMapMenuUtils::GetGridIndex(int32_t width, int32_t maxRow, int32_t x, int32_t y)
{
    if (x < 0 || x >= width || y < 0 || y > maxRow)
        return -1;
    return x + y * width;
}

// The information's height counts block rows without the HQ's, so passing it as the inclusive last
// row lets the HQ row through as well.
int32_t KyNodeMapMenuUtils::GetNodeIndex(const KyGameUserNodeMapInfo& info, int32_t x, int32_t y)
{
    return GetGridIndex(info.GetWidth(), info.GetHeight(), x, y);
}

// Counts cells along row 0 and then along column 0, each until the first missing name, so a gap
// hides whatever lies beyond it and the interior is not checked. Both outputs are zeroed first, so
// a failed measurement leaves no stale size.
bool KyNodeMapMenuUtils::MeasureGrid(const std::function<bool(const char*)>& hasCell, int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    if (!hasCell)
        return false;
    KyStringFixed<16> name;
    // The name is formatted again after each step, so the test looks at the next cell and the loop
    // ends with width equal to the number found. With x00y00 to x04y00 present, width ends at 5.
    // The cap of 100 keeps the numbers within two digits and ends the loop if the test accepts
    // everything.
    for (FormatGridName(0, 0, name); width < 100 && hasCell(name.CStr()); FormatGridName(width, 0, name))
        ++width;
    for (FormatGridName(0, 0, name); height < 100 && hasCell(name.CStr()); FormatGridName(0, height, name))
        ++height;
    return width > 0 && height > 0;
}

// The same measurement with a clip's children as the cells. A null clip is answered here because
// the test below would call through it.
bool KyNodeMapMenuUtils::MeasureGrid(KyMovieClipObject* clip, int32_t& width, int32_t& height)
{
    if (clip == nullptr)
    {
        width = 0;
        height = 0;
        return false;
    }
    return MeasureGrid([clip](const char* name) { return clip->GetChildByName(name).IsValid(); }, width, height);
}

// Picks the boss for a mission counter. The first pass goes through the list in order; later
// cycles go through shuffles of the bosses not limited to the first cycle. Nothing is stored
// between calls: each shuffle is rebuilt from the seed and the cycle number, so the same progress
// and settings give the same boss.
int32_t KyNodeMapMenuUtils::GetBossIndex(const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                                         const std::vector<KyLevelPlaylistBossSettings>& bosses)
{
    const int32_t count = int32_t(bosses.size());
    if (count == 0)
        return -1;
    // A lone boss is returned whatever the counter, even a negative one; with more bosses a
    // negative counter gives -1.
    if (count == 1)
        return 0;
    const int32_t counter = progress.bossMissions;
    if (counter < 0)
        return -1;
    if (counter < count)
        return counter;
    int32_t eligible[kMaxCycleBosses];
    int32_t eligibleCount = 0;
    // Past sixteen the cycle's tables are full: the rest stay out of later cycles.
    for (int32_t i = 0; i < count && eligibleCount < kMaxCycleBosses; ++i)
        if (!bosses[size_t(i)].onlyFirstCycle)
            eligible[eligibleCount++] = i;
    // With every boss limited to the first pass there is nothing to shuffle, and the division
    // below would be by zero.
    if (eligibleCount == 0)
        return 0;
    // Example: 4 bosses, the first of them limited to the first cycle, leave 3 eligible. Counter 8
    // gives k = 4, so cycle 1 and position 1: the second entry of the second shuffle.
    const int32_t k = counter - count;
    const int32_t cycle = k / eligibleCount;
    const int32_t position = k % eligibleCount;
    Generator generator;
    uint32_t permutation[kMaxCycleBosses];
    // Before the first shuffle comes the ordered pass, which ended on the last boss in the list.
    int32_t previousLast = count - 1;
    if (cycle != 0)
    {
        // Rebuilds the previous cycle's shuffle just to learn its last entry. Cycle c uses the
        // seed times c + 2, so the one before it uses c + 1. Changing either factor changes the
        // boss order of maps already in progress.
        generator.Reseed(uint32_t(cycle + 1) * progress.bossSeqSeed);
        generator.Permutation(permutation, eligibleCount);
        previousLast = eligible[permutation[eligibleCount - 1]];
    }
    generator.Reseed(uint32_t(cycle + 2) * progress.bossSeqSeed);
    generator.Permutation(permutation, eligibleCount);
    // When this shuffle would open with the boss that closed the previous one, its first two
    // entries trade places. With a single eligible boss there is nothing to trade.
    if (eligibleCount > 1 && eligible[permutation[0]] == previousLast)
        std::swap(permutation[0], permutation[1]);
    return eligible[permutation[position]];
}

// Both values describe the same progress: the boss's place in the settings, which is -1 when there
// is none, and the raw mission counter, which keeps growing past the number of bosses.
void KyNodeMapMenuUtils::SetHqLevelChoice(const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                                          const std::vector<KyLevelPlaylistBossSettings>& bosses,
                                          KyNodeMapLevelChoice& choice)
{
    choice.hqDoorLevelIndex = GetBossIndex(progress, bosses);
    choice.playlistLevelIndex = progress.bossMissions;
}

// The result tells the caller whether to keep the modifier. Anything but a boss preview passes
// unchanged; a preview is kept only when the current boss has an objective to show, and that
// objective then replaces its instance name.
bool KyNodeMapMenuUtils::ApplyBossPreview(const KyLevelPlaylist* playlist,
                                          const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                                          KyLevelModifier& modifier)
{
    if (modifier.statId != KyHash::Compute("enablebosspreview"))
        return true;
    if (KyBuildMode::Get() == 1 || playlist == nullptr)
        return false;
    const int32_t boss = GetBossIndex(progress, playlist->GetBossSettings());
    if (boss < 0 || playlist->GetBossSettings()[size_t(boss)].previewObjective.IsEmpty())
        return false;
    modifier.instanceName = playlist->GetBossSettings()[size_t(boss)].previewObjective;
    return true;
}

// Both ends are included: for 2 to 5 the span is 4, and a draw of 11 gives 2 + 3 = 5. A span of 1
// or less, a reversed range included, returns min without drawing. Widening a fixed range in the
// data therefore adds a draw and shifts every later one from the same generator.
int32_t KyNodeMapMenuUtils::DrawInRange(Generator& generator, const KyLevelPlaylistRange& range)
{
    const int64_t span = int64_t(range.max) - int64_t(range.min) + 1;
    if (span <= 1)
        return range.min;
    return range.min + int32_t(generator.Draw() % uint32_t(span));
}

// Refills info from scratch, so anything set on it earlier is lost, and map modifiers must be
// applied afterwards. Draws come in a fixed order: lockbox count, empty node count, then the HQ's
// modifiers. A null playlist leaves the reset defaults and draws nothing.
void KyNodeMapMenuUtils::ConfigureNodeInfoFromPlaylist(uint16_t algorithmId, int32_t gridWidth, Generator& generator,
                                                       const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                                                       const KyLevelPlaylist* playlist, KyNodeConfigureInfo& info)
{
    info.Reset(std::max(gridWidth, 0));
    if (playlist == nullptr)
        return;
    // A start row of 0 means the full grid width; otherwise it can only lower the count. On a grid
    // 5 wide, 3 gives 3 and 8 gives 5.
    if (playlist->m_startRow != 0)
        info.startRowNodeCount = int32_t(std::min(uint32_t(playlist->m_startRow), uint32_t(info.startRowNodeCount)));
    info.newUserPerformanceLevel = playlist->m_newUserPerformanceLevel;
    info.lockboxCount = KyNodeMapMenuUtils::DrawInRange(generator, playlist->m_lockboxCount);
    info.lockboxSpace = playlist->m_lockboxSpace;
    info.lockboxRange = playlist->m_lockboxRange;
    info.newUserLockboxRange = playlist->m_newUserLockboxRange;
    info.emptyNodeCount = KyNodeMapMenuUtils::DrawInRange(generator, playlist->m_emptyNodeCount);
    info.emptyNodeRowRange = playlist->m_emptyNodeRowRange;
    info.hqLevelFile = playlist->m_hqFile;
    info.hqObjectivePlaylists = playlist->m_hqObjectivePlaylists;
    info.newUserStartFrames = playlist->m_newUserStartFrames;
    info.levels.reserve(playlist->GetLevels().size());
    info.placementGroups = playlist->GetPlacementGroups();
    info.modPlacementRules = playlist->m_modPlacementRules;
    info.tradeshowStartFrames = playlist->m_tradeshowStartFrames;
    info.tradeshowLevelCount = playlist->m_tradeshowLevelCount;
    info.tradeshowFirstLevel = nullptr;
    // Both the list and tradeshowFirstLevel hold pointers into the playlist's own levels, so the
    // playlist must outlive info and keep its level list unchanged.
    for (const KyLevelPlaylistLevel& level : playlist->GetLevels())
    {
        if (level.frame.IsEmpty() || level.span == 0)
            continue;
        // Only levels with a positive weight join the pool. The trade-show opening level is looked
        // for among the rest, so a weighted level with that frame stays an ordinary one; if
        // several match, the last is kept.
        if (level.weight > 0)
            info.levels.push_back(&level);
        else if (!playlist->m_tradeshowFirstLevel.IsEmpty() && level.frame == playlist->m_tradeshowFirstLevel)
            info.tradeshowFirstLevel = &level;
    }
    const KyLevelPlaylistLevel* hqLevel = nullptr;
    if (progress.bossMissions >= 0 && !playlist->GetBossSettings().empty())
    {
        const int32_t boss = GetBossIndex(progress, playlist->GetBossSettings());
        if (boss >= 0)
        {
            const KyLevelPlaylistBossSettings& settings = playlist->GetBossSettings()[size_t(boss)];
            // The boss index equals the counter only during the ordered first pass. With 3 bosses,
            // counter 2 gives boss 2 and its story level; from counter 3 on, the index stays below
            // 3 and can't match, so the regular HQ level is used.
            const bool firstPass = boss == progress.bossMissions && !settings.storyHqLevel.IsEmpty();
            const KyStringFixed<64>& file = firstPass ? settings.storyHqLevel : settings.hqLevel;
            // The boss's own level stands at the HQ; when the playlist also
            // lists it as a level, that entry's modifier sets go with it.
            if (!file.IsEmpty())
                info.hqLevelFile = file;
            // Stays null when the playlist does not list that file as a level; the playlist's
            // general HQ modifier sets then apply.
            hqLevel = playlist->FindLevelByFile(file.CStr());
        }
    }
    // With an algorithm id the map's own draws stay untouched by the modifiers.
    Generator copy = generator;
    // The copy starts where the two range draws left off and is dropped on return, so the caller's
    // generator stands right after those draws. With algorithm id 0 the modifiers draw from the
    // caller's generator itself, and a change to the sets moves the rest of the map.
    Generator& modifierGenerator = algorithmId != 0 ? copy : generator;
    const KyLevelModifierSets& sets = hqLevel != nullptr ? hqLevel->modifierSets : playlist->GetHqModifierSets();
    const std::vector<uint32_t> blacklist;
    KyLevelModifier::TextList inUse;
    KyLevelModifier::TextList adjacent;
    for (const auto& set : sets)
        for (const auto& reference : set)
        {
            KyLevelModifier modifier;
            // A reference that yields no modifier is skipped, and the remaining ones are still
            // tried.
            if (!KyLevelModifier::GenerateLevelModifier(modifier, modifierGenerator, blacklist,
                                                        KyHash::Compute(reference.name.CStr()),
                                                        reference.instance.CStr(),
                                                        KyHash::Compute(reference.instancelist.CStr()), -1, inUse,
                                                        adjacent, true, 0, 12000))
                continue;
            // Boss previews get their objective here, or are left out when there is none to show.
            if (ApplyBossPreview(playlist, progress, modifier))
                info.generatedModifiers.push_back(modifier);
        }
}

// Modifiers act in list order on what ConfigureNodeInfoFromPlaylist left in info, so several on
// the same count or rule add up. Kinds are told apart by name hash; a missing rule or unknown kind
// is logged and the rest still run.
void KyNodeMapMenuUtils::ApplyNodeMapModifierToNodeConfigureInfo(
    const std::vector<KyGameUserNodeMapInfo::tNodeMapModifier>& modifiers, KyNodeConfigureInfo& info)
{
    for (const auto& modifier : modifiers)
    {
        if (modifier.modIdHash == KyHash::Compute("deltalockboxcount"))
        {
            // A large negative change stops at zero: 2 lockboxes with -5 leave 0.
            info.lockboxCount = std::max(0, info.lockboxCount + modifier.param0);
        }
        else if (modifier.modIdHash == KyHash::Compute("deltamaxallowed"))
        {
            KyModPlacementRule* rule = info.FindModPlacementRuleById(modifier.ruleIdHash);
            if (rule == nullptr)
            {
                KyLog(kLogError, g_logChannelDefault, kNodeMapModifierFunction,
                      "Failed to find placement rule specified in deltamaxallowed node map modifier (rule id hash is "
                      "0x%x)",
                      modifier.ruleIdHash);
                continue;
            }
            // Both ends move by the same amount and stop at zero: 2 to 5 with -3 becomes 0 to 2.
            // Sorting the pair afterwards keeps min at or below max even if the rule had them
            // reversed: 4 and 1 with +1 give 5 and 2, stored as 2 to 5.
            const int32_t a = std::max(0, rule->maxAllowed.min + modifier.param0);
            const int32_t b = std::max(0, rule->maxAllowed.max + modifier.param0);
            rule->maxAllowed.min = std::min(a, b);
            rule->maxAllowed.max = std::max(a, b);
        }
        else if (modifier.modIdHash == KyHash::Compute("overrideinstances"))
        {
            KyModPlacementRule* rule = info.FindModPlacementRuleById(modifier.ruleIdHash);
            if (rule == nullptr)
            {
                KyLog(kLogError, g_logChannelDefault, kNodeMapModifierFunction,
                      "Failed to find placement rule specified in overrideinstances node map modifier (rule id hash "
                      "is 0x%x)",
                      modifier.ruleIdHash);
                continue;
            }
            // Every reference in every set of the rule gets the same instance; names and instance
            // lists stay as they were.
            for (auto& set : rule->modifierSets)
                for (auto& reference : set)
                    reference.instance = modifier.string0;
        }
        else if (modifier.modIdHash != KyHash::Compute("applyalienbuff"))
        {
            KyLog(kLogError, g_logChannelDefault, kNodeMapModifierFunction, "Unknown node map modifier hash 0x%x",
                  modifier.modIdHash);
        }
    }
}

void KyNodeMapMenuUtils::BuildNeighborhood(const KyLevelPlaylist& playlist, KyGameUserNodeMapInfo& info,
                                           KyNodeMapMenuNeighborhood& neighborhood, bool withClips,
                                           const char* areaClip)
{
    // The seed is set again here because a caller may hand over a neighborhood whose generator has
    // already been drawn from. All draws that shape the map start from this point.
    neighborhood.GetGenerator().Reseed(info.m_randSeed);
    // Without the area, the grid the information names (else the default one).
    if (!neighborhood.PrepareToBuildFromArea(areaClip))
    {
        // The neighborhood counts the HQ's row and the information does not, hence the + 1 here
        // and the - 1 when the size is written back: 5 by 6 in the information is a 5 by 7 grid,
        // which returns as 5 by 6.
        if (info.GetWidth() > 0 && info.GetHeight() > 0)
            neighborhood.PrepareToBuild(info.GetWidth(), info.GetHeight() + 1);
        else
            neighborhood.PrepareToBuild();
    }
    else if (!withClips)
        neighborhood.ReleaseDisplay();
    // The information takes the grid it is built on (the block rows below
    // the HQ's), so that its path keeps a row for each of them. The build's
    // draws do not depend on it: every machine sizes it alike.
    if (neighborhood.GetGridWidth() > 0 && neighborhood.GetGridHeight() > 0)
        info.SetSize(neighborhood.GetGridWidth(), neighborhood.GetGridHeight() - 1);
    // The boss's preview objective shows on the blocks that preview it
    // (not in the trade-show build, whose boss is chosen elsewhere).
    if (KyBuildMode::Get() != 1)
    {
        // Without a boss the override is not touched.
        const int32_t boss = GetBossIndex(info.m_bossMissionInfo, playlist.GetBossSettings());
        if (boss >= 0)
            neighborhood.SetBossPreviewOverride(playlist.GetBossSettings()[size_t(boss)].previewObjective.CStr());
    }
    // The width given here is provisional: ConfigureNodeInfoFromPlaylist resets the record to the
    // neighborhood's grid width.
    KyNodeConfigureInfo configure(info.GetWidth());
    ConfigureNodeInfoFromPlaylist(info.m_valAlg, neighborhood.GetGridWidth(), neighborhood.GetGenerator(),
                                  info.m_bossMissionInfo, &playlist, configure);
    // Must come after the playlist fill, which replaces the counts and rules these changes act on,
    // and before Build, which receives the finished configuration.
    ApplyNodeMapModifierToNodeConfigureInfo(info.GetNodeMapModifiers(), configure);
    // The trade-show build starts its maps on the trade-show start row.
    configure.tradeshowMode = KyBuildMode::Get() == 1 && !configure.tradeshowStartFrames.empty();
    neighborhood.Build(playlist, info, configure);
}

// A null playlist returns false with the summary already emptied, so old contents can't pass for a
// result.
bool KyNodeMapMenuUtils::BuildNodeMapSummary(const KyLevelPlaylist* playlist, const KyGameUserNodeMapInfo& nodeMapInfo,
                                             KyNodeMapSummary& summary, const IconFilter& filter)
{
    summary.Clear();
    if (playlist == nullptr)
        return false;
    // BuildNeighborhood writes the grid size into the information, so it works on a copy and the
    // caller's stays unchanged.
    KyGameUserNodeMapInfo info = nodeMapInfo;
    KyNodeMapMenuNeighborhood neighborhood(info.m_randSeed);
    BuildNeighborhood(*playlist, info, neighborhood);
    FillNodeMapSummary(neighborhood, info, *playlist, summary, filter);
    return true;
}

// Expects a map already built from this information and playlist, and a cleared summary, since
// Resize leaves existing cells alone. Each cell packs status in the high byte and level in the low
// one: status 2 with level 7 is 0x0207.
void KyNodeMapMenuUtils::FillNodeMapSummary(const KyNodeMapMenuNeighborhood& map, const KyGameUserNodeMapInfo& info,
                                            const KyLevelPlaylist& playlist, KyNodeMapSummary& summary,
                                            const IconFilter& filter)
{
    const int32_t width = map.GetGridWidth();
    const int32_t rows = map.GetGridHeight() - 1;
    summary.Resize(width, rows);
    // The field is one unsigned byte, so -1 for no boss becomes 0 and reads like the first boss.
    summary.bossIndex = uint8_t(std::clamp(GetBossIndex(info.m_bossMissionInfo, playlist.GetBossSettings()), 0, 255));
    summary.bossCounter = uint32_t(info.m_bossMissionInfo.bossMissions);
    summary.missionsGenerated = info.m_genMissionCurRun;
    for (const KyNodeMapMenuDataTypes::CityBlockNode& node : map.GetNodes())
    {
        // A node wider than one column fills just the cell of its gridX; its other columns keep
        // the empty value. Nodes that hold no level are passed over.
        const int32_t cell = summary.GetIndex(node.gridX, node.gridY);
        if (!node.levelNode || cell < 0)
            continue;
        uint32_t status = 0;
        // Order matters: the pending test comes first, so a pending HQ gets 3 and not the HQ's
        // usual 1. Status 0 is what the walk in FindReachableNodes later raises to 1.
        if (node.gridX == info.m_pendingX && node.gridY == info.m_pendingY)
            status = 3;
        else if (node.gridY == rows)
            status = 1;
        else
        {
            // A node on the path when the path's row covers any of its columns.
            const int32_t last = node.gridX + std::max(node.span - 1, 0);
            for (int32_t column = node.gridX; column <= last && status == 0; ++column)
                if (KyGameMenuUtils::IsColumnOnPath(column, node.gridY, info))
                    status = 2;
        }
        // 254 stays for the HQ row, which has no playlist frame looked up. For blocks, 255 stands
        // for a frame the playlist does not know or an index too large for the byte.
        uint32_t level = 254;
        if (node.gridY < rows)
        {
            const int32_t index = playlist.FindLevelIndexByFrame(node.frame.CStr());
            level = index < 0 || index > 255 ? 255u : uint32_t(index);
        }
        summary.cells[size_t(cell)] = uint16_t(status << 8 | level);
    }
    // Runs last because the walk reads the statuses written above to tell which blocks are still
    // unreached.
    FindReachableNodes(map, info, summary, filter);
}

// A walk from the pending block over the blocks beside it and above it:
// each unreached level block it meets becomes reachable, once, with its
// icons; the blocks the walk never reached show only their patrols.
void KyNodeMapMenuUtils::FindReachableNodes(const KyNodeMapMenuNeighborhood& map, const KyGameUserNodeMapInfo& info,
                                            KyNodeMapSummary& summary, const IconFilter& filter)
{
    using Node = KyNodeMapMenuDataTypes::CityBlockNode;
    const int32_t width = map.GetGridWidth();
    const int32_t rows = map.GetGridHeight() - 1;
    const int32_t startX = info.m_pendingX;
    const int32_t startY = info.m_pendingY;
    // Without a pending block inside the block rows there is nowhere to start, and the summary
    // gets no icons at all, patrols included.
    if (startX < 0 || startX >= width || startY < 0 || startY >= rows)
        return;
    // Holds the nodes the walk has not visited; what remains at the end gets its patrol icons in
    // the last loop.
    std::vector<const Node*> left;
    for (const Node& node : map.GetNodes())
        left.push_back(&node);
    auto take = [&left](const Node* node) {
        const auto found = std::find(left.begin(), left.end(), node);
        if (found == left.end())
            return false;
        left.erase(found);
        return true;
    };
    std::vector<const Node*> queue;
    if (const Node* start = map.GetNode(startX, startY))
        queue.push_back(start);
    // Breadth-first: the queue grows while it is read, so the loop goes by index, as push_back may
    // move the storage. The block reference is to the node itself and not to the queue's slot, so
    // it stays good.
    for (size_t next = 0; next < queue.size(); ++next)
    {
        const Node& block = *queue[next];
        // Removing a visited node keeps its patrols from being added a second time by the last
        // loop.
        take(&block);
        const int32_t span = std::max(block.span, 1);
        std::vector<std::pair<int32_t, int32_t>> cells;
        // Neighbours are the cell to the left, the cell just past the span on the right, and one
        // cell above each covered column. Going up stops below the HQ row, and the walk never
        // steps down a row.
        if (block.gridX > 0)
            cells.emplace_back(block.gridX - 1, block.gridY);
        if (block.gridX + span < width)
            cells.emplace_back(block.gridX + span, block.gridY);
        if (block.gridY + 1 < rows)
            for (int32_t column = block.gridX; column < block.gridX + span; ++column)
                cells.emplace_back(column, block.gridY + 1);
        for (const auto& [x, y] : cells)
        {
            const Node* node = map.GetNode(x, y);
            // The cell comes from the node's own gridX, not from x, so the columns of a wide block
            // all lead to the one cell FillNodeMapSummary wrote.
            const int32_t cell = node != nullptr ? summary.GetIndex(node->gridX, node->gridY) : -1;
            if (cell < 0)
                continue;
            uint16_t& value = summary.cells[size_t(cell)];
            // A non-zero status means the block is pending, on the path or already met. This keeps
            // a block from being queued twice and so ends the walk; blocks on the path are not
            // walked through.
            if ((value >> 8) != 0)
                continue;
            // Raises the status to 1 and keeps the level: 0x0007 becomes 0x0107.
            value = uint16_t(0x100 | (value & 0xFF));
            CollectMiniBossIcons(*node, cell, summary, filter);
            queue.push_back(node);
        }
    }
    // Includes blocks on the path that the walk turned away from, as well as any node in the HQ
    // row, whose cell is the summary's last.
    for (const Node* node : left)
        if (const int32_t cell = summary.GetIndex(node->gridX, node->gridY); cell >= 0)
            AddPatrolIconsToSummary(*node, cell, summary, filter);
}

namespace
{
// Appends one icon, or nothing when the label is missing, the icon table lacks the pair, or the
// filter returns true; an unset filter lets everything through. Repeated icons on a cell are all
// kept.
void NodeMapAddSummaryIcon(const char* label, const char* sub, int32_t cell, KyNodeMapSummary& summary,
                           const KyNodeMapMenuUtils::IconFilter& filter)
{
    // Cell and icon are each stored in one byte, so numbers above 255 are dropped here and below;
    // cut down to a byte they would point at another cell or icon.
    if (label == nullptr || *label == 0 || cell < 0 || cell > 255)
        return;
    const int32_t icon = NodeMapIconIndex(label, sub);
    if (icon < 0 || icon > 255 || (filter && filter(label, sub)))
        return;
    summary.miniBossIcons.push_back({uint8_t(cell), uint8_t(icon)});
}

// A patrol's icon as the map shows it: a miniboss's face in the "boss" badge.
void NodeMapAddPatrolIcons(const KyNodeMapMenuDataTypes::CityBlockNode& node, int32_t cell, KyNodeMapSummary& summary,
                           const KyNodeMapMenuUtils::IconFilter& filter)
{
    // For a miniboss entry the main label is fixed and the entry's own icon is the sub label; any
    // other patrol is looked up by its instance name.
    static constexpr uint32_t kEnableMiniboss = KyHash::Compute("enableminiboss");
    for (const KyNodeMapMenuDataTypes::PatrolModifier& entry : node.patrolModifiers)
    {
        if (entry.modifier.statId == kEnableMiniboss)
            NodeMapAddSummaryIcon("boss", entry.icon.CStr(), cell, summary, filter);
        else
            NodeMapAddSummaryIcon(entry.modifier.instanceName.CStr(), "", cell, summary, filter);
    }
}
}  // namespace

// Gives the walk's leftover blocks their patrols without the rule and extra icons that
// CollectMiniBossIcons adds for reachable ones.
void KyNodeMapMenuUtils::AddPatrolIconsToSummary(const KyNodeMapMenuDataTypes::CityBlockNode& node, int32_t cellIndex,
                                                 KyNodeMapSummary& summary, const IconFilter& filter)
{
    NodeMapAddPatrolIcons(node, cellIndex, summary, filter);
}

// The block's icons in the order the map draws them: its rule modifiers,
// its patrols, then its extra icons.
void KyNodeMapMenuUtils::CollectMiniBossIcons(const KyNodeMapMenuDataTypes::CityBlockNode& node, int32_t cellIndex,
                                              KyNodeMapSummary& summary, const IconFilter& filter)
{
    for (const KyLevelModifier& modifier : node.ruleModifiers)
        NodeMapAddSummaryIcon(modifier.instanceName.CStr(), "", cellIndex, summary, filter);
    NodeMapAddPatrolIcons(node, cellIndex, summary, filter);
    for (const KyStringFixed<64>& extra : node.extraIcons)
        NodeMapAddSummaryIcon(extra.CStr(), "", cellIndex, summary, filter);
}

// The array must hold kTuningCount values in the order of the tuning indices; null sets them all
// to zero. Create copies the initial zoom from here, so tuning has to be set before it.
void KyNodeMapCameraController::SetTuning(const float* values)
{
    for (int32_t i = 0; i < kTuningCount; ++i)
        m_tuning[i] = values != nullptr ? values[i] : 0.0f;
}

// Places the camera at the middle of one view at the initial zoom. In kModeNone, Tick moves only
// the sway; Reset is what starts the camera's modes.
void KyNodeMapCameraController::Create()
{
    m_created = true;
    m_x = kViewWidth * 0.5f;
    m_y = kViewHeight * 0.5f;
    m_zoom = m_tuning[kInitialZoom];
    m_cameraMode = kModeNone;
}

// Sorts each pair, so the limits can rely on left not exceeding right and top not exceeding
// bottom.
void KyNodeMapCameraController::SetExtent(float left, float right, float top, float bottom)
{
    m_extent[0] = std::min(left, right);
    m_extent[1] = std::max(left, right);
    m_extent[2] = std::min(top, bottom);
    m_extent[3] = std::max(top, bottom);
}

// Finds where the camera's centre may stand so that the view stays inside the extent. Half a view
// covers fewer map units as zoom grows: at zoom 2 the inset is a quarter of kViewWidth on each
// side. A zoom of 0 or less counts as 1.
void KyNodeMapCameraController::LimitsForExtent(float left, float right, float top, float bottom, float zoom,
                                                float& minX, float& maxX, float& minY, float& maxY)
{
    const float scale = zoom > 0.0f ? 1.0f / zoom : 1.0f;
    minX = left + kViewWidth * 0.5f * scale;
    maxX = right - kViewWidth * 0.5f * scale;
    // When the extent is smaller than the view the limits cross, so both become the middle. This
    // centres the map, and std::clamp in LimitPoint needs min not above max.
    if (minX > maxX)
        minX = maxX = (left + right) * 0.5f;
    minY = top + kViewHeight * 0.5f * scale;
    maxY = bottom - kViewHeight * 0.5f * scale;
    if (minY > maxY)
        minY = maxY = (top + bottom) * 0.5f;
}

void KyNodeMapCameraController::LimitPoint(float& x, float& y) const
{
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    LimitsForExtent(m_extent[0], m_extent[1], m_extent[2], m_extent[3], GetViewZoom(), minX, maxX, minY, maxY);
    x = std::clamp(x, minX, maxX);
    y = std::clamp(y, minY, maxY);
}

// At zoom 2, a point 10 map units right of the view position lands 20 to the right of the screen's
// centre. ViewToMap undoes exactly this, so the two must change together.
void KyNodeMapCameraController::MapToView(float mx, float my, float& vx, float& vy) const
{
    vx = kViewWidth * 0.5f + (mx - GetViewX()) * GetViewZoom();
    vy = kViewHeight * 0.5f + (my - GetViewY()) * GetViewZoom();
}

void KyNodeMapCameraController::ViewToMap(float vx, float vy, float& mx, float& my) const
{
    mx = GetViewX() + (vx - kViewWidth * 0.5f) / GetViewZoom();
    my = GetViewY() + (vy - kViewHeight * 0.5f) / GetViewZoom();
}

// Sets up a new run of the camera without moving it: position and zoom stay where they are for
// Tick to ease. The target is where the cursors want the camera, the anchor trails the target, and
// the goal is the point the camera itself moves to.
void KyNodeMapCameraController::Reset(bool hasStart, float startX, float startY, bool holdRequest,
                                      const Bounds* startFrame)
{
    m_holdRequest = holdRequest;
    m_panDirection[0] = m_panDirection[1] = 0;
    m_panStick[0] = m_panStick[1] = 0.0f;
    const float centreX = kViewWidth * 0.5f;
    const float centreY = kViewHeight * 0.5f;
    m_cameraTarget[0] = m_cameraAnchor[0] = m_cameraGoal[0] = centreX;
    m_cameraTarget[1] = m_cameraAnchor[1] = m_cameraGoal[1] = centreY;
    // A held request waits in kModeFrameCursors until the exit begins; otherwise the camera holds
    // for the delay and then zooms in.
    m_cameraMode = holdRequest ? kModeFrameCursors : kModeHold;
    m_cameraHoldTime = m_tuning[kZoomDelayTime];
    m_panResetTime = 0.0f;
    m_cameraZoom = m_tuning[kTargetZoom];
    if (hasStart)
    {
        m_cameraTarget[0] = m_cameraAnchor[0] = startX;
        m_cameraTarget[1] = m_cameraAnchor[1] = startY + m_tuning[kAnchorOffsetY];
    }
    // A start frame is centred between its sides, and the zoom drops if the frame would not fit:
    // when frame plus buffer is twice the view's width, the zoom is at most 0.5. It is never
    // raised above the target zoom.
    if (!holdRequest && hasStart && startFrame != nullptr)
    {
        m_cameraTarget[0] = m_cameraAnchor[0] = (startFrame->left + startFrame->right) * 0.5f;
        const float buffer = m_tuning[kAdjustZoomBufferX];
        if (buffer > 0.0f && startFrame->right > startFrame->left)
            m_cameraZoom = std::min(m_cameraZoom, kViewWidth / (startFrame->right - startFrame->left + buffer));
    }
    // A held request looks at the fresh-map position and not at the start, so anchor and goal are
    // overwritten; the target keeps the start for later.
    if (holdRequest)
    {
        m_cameraAnchor[0] = centreX + m_tuning[kFreshMapCamOffsetX];
        m_cameraAnchor[1] = centreY + m_tuning[kFreshMapCamOffsetY];
        m_cameraGoal[0] = m_cameraAnchor[0];
        m_cameraGoal[1] = m_cameraAnchor[1];
        LimitPoint(m_cameraGoal[0], m_cameraGoal[1]);
    }
    // With no delay and no change of zoom the goal is set to the limited anchor at once; otherwise
    // the later modes of Tick set it.
    if (m_tuning[kZoomDelayTime] <= 0.0f && m_tuning[kTargetZoom] == m_tuning[kInitialZoom])
    {
        m_cameraGoal[0] = m_cameraAnchor[0];
        m_cameraGoal[1] = m_cameraAnchor[1];
        LimitPoint(m_cameraGoal[0], m_cameraGoal[1]);
    }
}

// Covers a share of the remaining distance on each call, but at least the minimum step, so it
// arrives and does not creep forever. With step 0.1 and minimum 2, 100 away moves 10, 10 away
// moves 2, and 1.5 away lands exactly. Returns true on landing. The share is per call and is not
// scaled by time.
bool KyNodeMapCameraController::MoveTowardGoal(float step)
{
    const float dx = m_cameraGoal[0] - m_x;
    const float dy = m_cameraGoal[1] - m_y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float move = std::max(distance * step, m_tuning[kMinMoveStep]);
    // Also catches a distance of zero, which would otherwise divide by zero below.
    if (move >= distance)
    {
        m_x = m_cameraGoal[0];
        m_y = m_cameraGoal[1];
        return true;
    }
    if (move > 0.0f)
    {
        m_x += dx / distance * move;
        m_y += dy / distance * move;
    }
    return false;
}

// Eases by a share of the difference and takes the exact value once within the jump threshold:
// from 1 toward 2 with step 0.1 and threshold 0.05 it goes to 1.1, and from 1.96 straight to 2.
void KyNodeMapCameraController::MoveZoomToward(float zoom)
{
    const float difference = zoom - m_zoom;
    m_zoom = std::abs(difference) > m_tuning[kZoomJump] ? m_zoom + difference * m_tuning[kZoomStep] : zoom;
}

// Tells whether the cursors are still close enough to the target for it to stay put, which keeps
// small cursor moves from dragging the camera.
bool KyNodeMapCameraController::IsWithinLeash(const Bounds& cursors, bool startFrame) const
{
    float leashX = m_tuning[kIdealLeashRangeX];
    float leashY = m_tuning[kIdealLeashRangeY];
    if (m_cameraZoom > m_tuning[kInitialZoom] && m_cameraZoom > 0.0f)
    {
        // Both ranges scale with the inverse of the zoom: at camera zoom 1.5 they are 0.75 of
        // their tuned size.
        leashX *= 1.125f / m_cameraZoom;
        leashY *= 1.125f / m_cameraZoom;
    }
    float distance = 0.0f;
    if (startFrame)
        distance = std::max(std::abs(cursors.left - m_cameraTarget[0]), std::abs(cursors.right - m_cameraTarget[0]));
    else
    {
        // Halfway between each cursor edge and the middle of the column limits.
        float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
        LimitsForExtent(m_extent[0], m_extent[1], m_extent[2], m_extent[3], GetViewZoom(), minX, maxX, minY, maxY);
        const float middle = (minX + maxX) * 0.5f;
        // Averaging with the middle halves each edge's offset from it: with the middle at 600, a
        // cursor edge at 800 is measured as 700. The farther of the two edges decides.
        distance = std::max(std::abs((cursors.left + middle) * 0.5f - m_cameraTarget[0]),
                            std::abs((cursors.right + middle) * 0.5f - m_cameraTarget[0]));
    }
    // The vertical leash is one-sided. y grows downward, so the cursors may rise above the target
    // by up to leashY, but any drop below it breaks the leash.
    const float above = m_cameraTarget[1] - (cursors.top + m_tuning[kAnchorOffsetY]);
    return distance <= leashX && above >= 0.0f && above <= leashY;
}

// Jumps to where easing would have ended. Cursors within the leash leave the anchor alone, so the
// camera lands on the existing anchor. It does nothing during a held request, whose view must stay
// put.
void KyNodeMapCameraController::SnapToCursors(const Bounds* cursors, bool startFrame)
{
    if (!m_created || m_holdRequest)
        return;
    m_zoom = m_cameraZoom;
    if (cursors != nullptr && !IsWithinLeash(*cursors, startFrame))
    {
        m_cameraTarget[0] = m_cameraAnchor[0] = (cursors->left + cursors->right) * 0.5f;
        m_cameraTarget[1] = m_cameraAnchor[1] = cursors->top + m_tuning[kAnchorOffsetY];
    }
    // The mode is unchanged, so a camera still in kModeHold leaves it on its next running Tick.
    m_cameraHoldTime = 0.0f;
    m_cameraGoal[0] = m_cameraAnchor[0];
    m_cameraGoal[1] = m_cameraAnchor[1];
    LimitPoint(m_cameraGoal[0], m_cameraGoal[1]);
    m_x = m_cameraGoal[0];
    m_y = m_cameraGoal[1];
}

// First of two smoothing stages: the target jumps when the leash breaks, the anchor eases after
// it, and Tick then eases the camera toward the limited anchor.
void KyNodeMapCameraController::FollowCursors(const Bounds& cursors, bool startFrame)
{
    if (!IsWithinLeash(cursors, startFrame))
    {
        m_cameraTarget[0] = (cursors.left + cursors.right) * 0.5f;
        m_cameraTarget[1] = cursors.top + m_tuning[kAnchorOffsetY];
    }
    const float dx = m_cameraTarget[0] - m_cameraAnchor[0];
    const float dy = m_cameraTarget[1] - m_cameraAnchor[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    const float move = std::max(length * m_tuning[kAnchorTargetMoveStep], m_tuning[kMinMoveStep]);
    if (move >= length)
    {
        m_cameraAnchor[0] = m_cameraTarget[0];
        m_cameraAnchor[1] = m_cameraTarget[1];
    }
    else if (move > 0.0f)
    {
        m_cameraAnchor[0] += dx / length * move;
        m_cameraAnchor[1] += dy / length * move;
    }
}

// One step of the camera. Without a held request the modes run from hold to zoom to follow. With
// one, follow turns to the return to the start, which ends in framing the cursors until exiting
// sends it to the zoom again.
void KyNodeMapCameraController::Tick(float dt, const Bounds* cursors, bool exiting, bool running, bool startFrame)
{
    if (!m_created)
        return;
    switch (m_cameraMode)
    {
    // Keeps anchor and goal on the cursors but does not move the camera, so the later zoom starts
    // toward an up-to-date place.
    case kModeFrameCursors:
        if (exiting)
        {
            m_cameraHoldTime = 0.0f;
            m_cameraMode = kModeZoomToTarget;
        }
        if (cursors != nullptr)
        {
            m_cameraTarget[0] = m_cameraAnchor[0] = (cursors->left + cursors->right) * 0.5f;
            m_cameraTarget[1] = m_cameraAnchor[1] = cursors->top + m_tuning[kAnchorOffsetY];
        }
        m_cameraGoal[0] = m_cameraAnchor[0];
        m_cameraGoal[1] = m_cameraAnchor[1];
        LimitPoint(m_cameraGoal[0], m_cameraGoal[1]);
        break;
    case kModeReturnToStart:
    {
        MoveZoomToward(m_tuning[kInitialZoom]);
        m_cameraGoal[0] = kViewWidth * 0.5f + m_tuning[kFreshMapCamOffsetX];
        m_cameraGoal[1] = kViewHeight * 0.5f + m_tuning[kFreshMapCamOffsetY];
        LimitPoint(m_cameraGoal[0], m_cameraGoal[1]);
        const bool there = MoveTowardGoal(m_tuning[kAnchorInitMoveStep]);
        // The zoom only has to come within 0.1875 of its size (under 0.1875 away for an initial
        // zoom of 1), but the position must have landed.
        if (std::abs(m_zoom - m_tuning[kInitialZoom]) < m_tuning[kInitialZoom] * 0.1875f && there)
            m_cameraMode = kModeFrameCursors;
        break;
    }
    case kModeHold:
        // The delay counts down only while running, so time spent otherwise does not shorten it.
        if (running)
        {
            m_cameraHoldTime -= dt;
            if (m_cameraHoldTime <= 0.0f)
                m_cameraMode = kModeZoomToTarget;
        }
        break;
    case kModeZoomToTarget:
    {
        MoveZoomToward(m_cameraZoom);
        m_cameraGoal[0] = m_cameraAnchor[0];
        m_cameraGoal[1] = m_cameraAnchor[1];
        LimitPoint(m_cameraGoal[0], m_cameraGoal[1]);
        const bool there = MoveTowardGoal(m_tuning[kAnchorTargetMoveStep]);
        // The tolerance comes from the tuned target zoom, while the difference is taken from
        // m_cameraZoom, which a wide start frame may have lowered. Clearing the pan input lets
        // follow begin from rest.
        if (std::abs(m_zoom - m_cameraZoom) < m_tuning[kTargetZoom] * 0.1875f && there)
        {
            m_panDirection[0] = m_panDirection[1] = 0;
            m_panStick[0] = m_panStick[1] = 0.0f;
            m_cameraMode = kModeFollow;
        }
        break;
    }
    case kModeFollow:
    {
        if (cursors != nullptr)
            FollowCursors(*cursors, startFrame);
        float stick[2] = {m_panStick[0], m_panStick[1]};
        // Pointer panning at the screen's edge replaces the stick while the reset delay runs.
        if ((m_panDirection[0] != 0 || m_panDirection[1] != 0) && m_panResetTime > 0.0f)
        {
            stick[0] = float(m_panDirection[0]);
            stick[1] = float(m_panDirection[1]);
        }
        // Read before the timer is lowered, so the whole tick uses one answer. Three cases follow:
        // input moves the goal from the current position, no input within the delay holds the
        // camera still, and after the delay it eases back to the anchor and zoom.
        const bool panning = m_panResetTime > 0.0f;
        if (stick[0] != 0.0f || stick[1] != 0.0f)
        {
            // The stick's share of half the view each second (up the stick, up the screen).
            const float zoom = m_zoom > 0.0f ? m_zoom : 1.0f;
            // Dividing by zoom keeps the speed on screen the same at any zoom. With dt 0.1,
            // multiplier 1, zoom 2 and a full stick, scale is 0.05 and the goal lies 0.025 of the
            // view's width away.
            const float scale = dt * m_tuning[kPlayerMoveSpeedMult] / zoom;
            m_cameraGoal[0] = m_x + scale * kViewWidth * 0.5f * stick[0];
            m_cameraGoal[1] = m_y - scale * kViewHeight * 0.5f * stick[1];
        }
        else if (!panning)
        {
            MoveZoomToward(m_cameraZoom);
            m_cameraGoal[0] = m_cameraAnchor[0];
            m_cameraGoal[1] = m_cameraAnchor[1];
        }
        else
        {
            m_cameraGoal[0] = m_x;
            m_cameraGoal[1] = m_y;
        }
        LimitPoint(m_cameraGoal[0], m_cameraGoal[1]);
        MoveTowardGoal(panning ? m_tuning[kPlayerMoveStep] : m_tuning[kAnchorMoveStep]);
        m_panResetTime -= dt;
        // Checked after the move, so a request arriving during follow takes effect on the next
        // tick.
        if (m_holdRequest && !exiting)
            m_cameraMode = kModeReturnToStart;
        break;
    }
    default:
        break;
    }
    // Stick input lasts one tick and must be sent again for the next; the pointer's direction
    // stays until OnPointer changes it or the delay runs out.
    m_panStick[0] = m_panStick[1] = 0.0f;
    if (dt > 0.0f)
    {
        m_swayAngle += dt * m_tuning[kCameraWaveSpeed];
        // Taking off one full turn keeps the angle small without a jump in the sway, as cosine and
        // sine repeat there.
        if (m_swayAngle > 6.2831855f)
            m_swayAngle -= 6.2831855f;
    }
    // The sway is kept apart from m_x and m_y, so easing and arrival tests are not disturbed by
    // it.
    m_swayOffset[0] = std::cos(m_swayAngle) * m_tuning[kCameraWaveX];
    m_swayOffset[1] = std::sin(m_swayAngle) * m_tuning[kCameraWaveY];
}

// Turns a pointer near the screen's edge into a pan direction, with 1 for up as on the stick.
// Moving off the edge clears the direction but not the delay, so the camera rests where it is
// until the delay ends. Returns true only when it pans.
bool KyNodeMapCameraController::OnPointer(float x, float y)
{
    if (!m_created || m_cameraMode != kModeFollow)
        return false;
    const int32_t horizontal = x < kEdgePanPixels ? -1 : x > kViewWidth - kEdgePanPixels ? 1 : 0;
    const int32_t vertical = y < kEdgePanPixels ? 1 : y > kViewHeight - kEdgePanPixels ? -1 : 0;
    m_panDirection[0] = horizontal;
    m_panDirection[1] = vertical;
    if (horizontal == 0 && vertical == 0)
        return false;
    m_panResetTime = m_tuning[kResetDelayTime];
    return true;
}

// Adds up, so several calls before one Tick combine. Any call in follow mode restarts the delay, a
// centred stick included.
bool KyNodeMapCameraController::OnRightStick(float x, float y)
{
    if (!m_created || m_cameraMode != kModeFollow)
        return false;
    m_panStick[0] += x;
    m_panStick[1] += y;
    m_panResetTime = m_tuning[kResetDelayTime];
    return true;
}
