// The node-map generator's layout: the trade-show start row, lockboxes, empty
// blocks, the start row, the row fill and the HQ row, each drawing from the
// neighbourhood's own counting generator in a fixed order; then the
// placement rules and the forced placement (KyNodeMapMenuNeighborhood_rules.cpp).
#include "game/menus/KyNodeMapMenuNeighborhood_local.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"

namespace
{
// Rows 1 and up of a range (a bound below 1 is raised to 1).
void NeighborhoodRowRange(const KyLevelPlaylistRange& range, int32_t& lo, int32_t& hi)
{
    // Row 0 is kept out because the start row has its own pass. A range of 0 to 3 becomes 1 to 3.
    // A negative bound is not open here, unlike in NeighborhoodRowAllowed: -1 to -1 becomes row 1
    // alone.
    lo = std::max(range.min, 1);
    hi = std::max(range.max, 1);
}

// A negative bound of a level's row range leaves that side open.
bool NeighborhoodRowAllowed(const KyLevelPlaylistRange& range, int32_t y)
{
    // A minimum of -1 with a maximum of 3 admits rows 0 to 3; -1 on both sides admits every row.
    return (range.min < 0 || y >= range.min) && (range.max < 0 || y <= range.max);
}
}  // namespace

KyNodeMapMenuNeighborhood::KyNodeMapMenuNeighborhood(uint32_t seed) { m_generator.Reseed(seed); }

KyNodeMapMenuNeighborhood::~KyNodeMapMenuNeighborhood() { ReleaseDisplay(); }

// Drops the previous map and sets the grid size, with the HQ row counted in height. The boss
// preview override is reset here too, so it has to be set after this call and before Build, which
// applies it while levels are being picked.
void KyNodeMapMenuNeighborhood::PrepareToBuild(int32_t width, int32_t height)
{
    ReleaseBlockClips();
    ClearPathClips();
    m_nodes.clear();
    m_cells.clear();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    SetBossPreviewOverride("");
}

bool KyNodeMapMenuNeighborhood::PrepareToBuild(const std::function<bool(const char*)>& areaHasCell)
{
    // Calling an empty std::function would throw, so it is turned away before the grid is
    // measured.
    if (!areaHasCell)
        return false;
    int32_t width = 0;
    int32_t rows = 0;
    if (!KyNodeMapMenuUtils::MeasureGrid(areaHasCell, width, rows))
    {
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenuNeighborhood::PrepareToBuild",
              "Failed to get node map dimensions");
        return false;
    }
    // The measured rows are block rows; one more is added for the HQ row. Five measured rows give
    // a height of 6, and Build later takes the 1 off again.
    PrepareToBuild(width, rows + 1);
    return true;
}

bool KyNodeMapMenuNeighborhood::PrepareToBuild(KyMovieClipObject* area)
{
    if (area == nullptr)
        return false;
    return PrepareToBuild([area](const char* name) { return area->GetChildByName(name).IsValid(); });
}

// Null and the empty string both switch the override off.
void KyNodeMapMenuNeighborhood::SetBossPreviewOverride(const char* text)
{
    m_bossPreviewOverride = text != nullptr ? text : "";
    m_hasBossPreviewOverride = !m_bossPreviewOverride.IsEmpty();
}

void KyNodeMapMenuNeighborhood::ApplyBossPreviewOverride(KyLevelModifier& modifier) const
{
    static constexpr uint32_t kBossPreview = KyHash::Compute("enablebosspreview");
    // With no override set, the modifier keeps the instance name it was generated with.
    if (m_hasBossPreviewOverride && modifier.statId == kBossPreview)
        modifier.instanceName = m_bossPreviewOverride;
}

// m_cells holds an index into m_nodes for each cell, or -1 for a free one, so every column of a
// wide block yields the same node. Coordinates off the map give null, which lets callers probe x -
// 1 or y + 1 without checking bounds first. The pointer refers into m_nodes and does not outlive a
// reallocation or clear of that vector.
const KyNodeMapMenuNeighborhood::Node* KyNodeMapMenuNeighborhood::GetNode(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return nullptr;
    // In a map 5 wide, cell (2, 3) is 2 + 3 * 5 = 17. The size test below also covers the time
    // between PrepareToBuild and Build, when the dimensions are set but m_cells is still empty.
    const size_t cell = size_t(x + y * m_width);
    if (cell >= m_cells.size() || m_cells[cell] < 0)
        return nullptr;
    return &m_nodes[size_t(m_cells[cell])];
}

KyNodeMapMenuNeighborhood::Node* KyNodeMapMenuNeighborhood::MutableNode(int32_t x, int32_t y)
{
    return const_cast<Node*>(GetNode(x, y));
}

int32_t KyNodeMapMenuNeighborhood::CountLockboxes() const
{
    int32_t count = 0;
    for (const Node& node : m_nodes)
        count += node.lockbox ? 1 : 0;
    return count;
}

// A free cell or one off the map is neither an empty block nor a level block, so this and
// IsLevelBlock can both be false for the same cell.
bool KyNodeMapMenuNeighborhood::IsEmptyBlock(int32_t x, int32_t y) const
{
    const Node* node = GetNode(x, y);
    return node != nullptr && !node->levelNode;
}

bool KyNodeMapMenuNeighborhood::IsLevelBlock(int32_t x, int32_t y) const
{
    const Node* node = GetNode(x, y);
    return node != nullptr && node->levelNode;
}

// Returns the block next to (x, y) in a direction, or null. The cell itself may still be free:
// GetCellBlockKind relies on that while the map is half filled.
const KyNodeMapMenuNeighborhood::Node* KyNodeMapMenuNeighborhood::GetNeighbor(int32_t x, int32_t y,
                                                                              int32_t direction) const
{
    const Node* block = GetNode(x, y);
    if (direction == kTowardHq || direction == kTowardStart)
    {
        const int32_t row = direction == kTowardHq ? y + 1 : y - 1;
        const Node* next = GetNode(x, row);
        // A narrow block takes whatever stands directly in the next row, even an empty block or
        // nothing. A block of span 3 at x = 2 tries columns 2, 3 and 4 and, if no level is found,
        // returns what column 4 held. Columns are counted from x, so the search matches the span
        // when x is the block's left column.
        if ((next != nullptr && next->levelNode) || block == nullptr || block->span < 2)
            return next;
        // A wide block looks along its span for a level in that row.
        for (int32_t step = 1; step < block->span; ++step)
        {
            next = GetNode(x + step, row);
            if (next != nullptr && next->levelNode)
                return next;
        }
        return next;
    }
    if (direction != kLeft && direction != kRight)
        return nullptr;
    if (y == 0 && block != nullptr && block->unvisited && block->marked)
    {
        // Across the start row the cursor moves from one marked block to the next.
        if (direction == kLeft)
        {
            for (int32_t column = block->gridX - 1; column >= 0; --column)
                if (const Node* node = GetNode(column, 0); node != nullptr && node->marked)
                    return node;
            return nullptr;
        }
        // The walk jumps over whole blocks; the minimum step of 1 keeps it moving even if a span
        // were 0.
        for (int32_t column = block->gridX + std::max(block->span, 1); column < m_width;)
        {
            const Node* node = GetNode(column, 0);
            if (node != nullptr && node->marked)
                return node;
            column = node != nullptr ? node->gridX + std::max(node->span, 1) : column + 1;
        }
        return nullptr;
    }
    // Cells of the same block are skipped. From a held cell the next different cell is returned,
    // even when it is free and so null. From a free cell block is null, so free cells are skipped
    // instead and the nearest placed block is found: with columns 2 and 3 free and column 1 held,
    // looking left from 3 gives the block at 1.
    const int32_t step = direction == kLeft ? -1 : 1;
    for (int32_t column = x + step; column >= 0 && column < m_width; column += step)
    {
        const Node* node = GetNode(column, y);
        if (node != block)
            return node;
    }
    return nullptr;
}

// Decides whether a free cell must take a level, an empty block or either, from what already
// stands around it. The tests run in priority order and the first match wins, so moving one
// changes the layout.
int32_t KyNodeMapMenuNeighborhood::GetCellBlockKind(int32_t x, int32_t y) const
{
    const Node* previous = GetNode(x, y - 1);
    const bool previousLevel = previous != nullptr && previous->levelNode;
    // Edge columns are always decided one way or the other: a level after a level in the previous
    // row, otherwise a copy of an empty inner neighbour, otherwise a level. In a map one column
    // wide the inner neighbour is off the map, which gives a level.
    if (x == 0 || x == m_width - 1)
    {
        if (previousLevel)
            return kKindLevel;
        return IsEmptyBlock(x == 0 ? 1 : x - 1, y) ? kKindEmpty : kKindLevel;
    }
    const bool previousEmpty = previous != nullptr && !previous->levelNode;
    const bool nextEmpty = IsEmptyBlock(x, y + 1);
    auto isLevel = [](const Node* node) { return node != nullptr && node->levelNode; };
    auto isEmpty = [](const Node* node) { return node != nullptr && !node->levelNode; };
    // 1. Below a level, the cell keeps that level's neighbours reachable.
    if (previousLevel && (!isLevel(GetNeighbor(x, y - 1, kLeft)) || !isLevel(GetNeighbor(x, y - 1, kRight))))
        return kKindLevel;
    // 2. Above an empty block, empty blocks continue an empty run beside it.
    if (nextEmpty)
        return isEmpty(GetNeighbor(x, y, kLeft)) || isEmpty(GetNeighbor(x, y, kRight)) ? kKindEmpty : kKindLevel;
    // 3 and 4. A level beside the cell walled in above or below by empty blocks needs a level here.
    auto walledIn = [this, y](const Node* side) {
        int32_t below = 0;
        int32_t above = 0;
        for (int32_t column = side->gridX; column < side->gridX + side->span; ++column)
        {
            below += IsEmptyBlock(column, y + 1) ? 1 : 0;
            above += IsEmptyBlock(column, y - 1) ? 1 : 0;
        }
        return below == side->span || above == side->span;
    };
    const Node* left = GetNode(x - 1, y);
    if (isLevel(left) && walledIn(left))
        return kKindLevel;
    const Node* right = GetNode(x + 1, y);
    // The right cell is usually still free during the left-to-right fill, so an empty block
    // diagonal to this cell stands in as the warning that whatever comes there may be closed in.
    if (right == nullptr && (IsEmptyBlock(x + 1, y + 1) || IsEmptyBlock(x + 1, y - 1)))
        return kKindLevel;
    if (isLevel(right) && walledIn(right))
        return kKindLevel;
    // 5. Between two empty blocks and next to one above or below: empty.
    if (isEmpty(left) && isEmpty(right) && (previousEmpty || nextEmpty))
        return kKindEmpty;
    // Gather filters on neither sign of span for this kind, so the weights decide.
    return kKindEither;
}

// Counts free cells from x to the right, stopping at the first held cell or the map's edge; this
// is the widest block that fits.
int32_t KyNodeMapMenuNeighborhood::FreeRun(int32_t x, int32_t y) const
{
    int32_t run = 0;
    while (x + run < m_width && GetNode(x + run, y) == nullptr)
        ++run;
    return run;
}

// Searches a diamond, counting rows plus columns and leaving out the centre. At distance 2 a
// lockbox two columns away in the same row counts, while one two columns and one row away does
// not. A distance of 0 or less turns the spacing off.
bool KyNodeMapMenuNeighborhood::LockboxWithin(int32_t x, int32_t y, int32_t distance) const
{
    if (distance <= 0)
        return false;
    for (int32_t dy = -distance; dy <= distance; ++dy)
        for (int32_t dx = -(distance - std::abs(dy)); dx <= distance - std::abs(dy); ++dx)
        {
            if (dx == 0 && dy == 0)
                continue;
            const Node* node = GetNode(x + dx, y + dy);
            if (node != nullptr && node->lockbox)
                return true;
        }
    return false;
}

// Collects the levels that may stand in row y and returns the sum of their weights. The order of
// configure.levels is kept, because ConfigureNode walks the list to turn a roll into a level;
// reordering it changes the map for the same seed. A run of 0 drops the width test.
int32_t KyNodeMapMenuNeighborhood::Gather(const Layout& layout, int32_t y, int32_t run, int32_t kind, bool lockbox,
                                          int32_t frameList, std::vector<const KyLevelPlaylistLevel*>& out) const
{
    out.clear();
    int32_t total = 0;
    const KyNodeConfigureInfo& configure = layout.configure;
    for (const KyLevelPlaylistLevel* level : configure.levels)
    {
        if (level == nullptr || level->weight <= 0)
            continue;
        if ((run != 0 && std::abs(level->span) > run) || level->lockbox != lockbox ||
            !NeighborhoodRowAllowed(level->rowRange, y))
            continue;
        // The sign of span tells the two sorts apart: negative is an empty block, and its size is
        // the width.
        if ((kind == kKindLevel && level->span < 0) || (kind == kKindEmpty && level->span >= 0))
            continue;
        // A placement group without an entry in placementGroups has no limit. One with a limit of
        // 2 drops out once two of its levels are placed.
        const auto limit = configure.placementGroups.find(level->placeGroup);
        if (limit != configure.placementGroups.end())
        {
            const auto used = layout.groupCounts.find(level->placeGroup);
            if (used != layout.groupCounts.end() && used->second >= limit->second)
                continue;
        }
        const std::vector<KyStringFixed<64>>* frames = frameList == kFramesNewUser     ? &configure.newUserStartFrames
                                                       : frameList == kFramesTradeshow ? &configure.tradeshowStartFrames
                                                                                       : nullptr;
        // An empty frame list restricts nothing, rather than ruling out every level.
        if (frames != nullptr && !frames->empty() &&
            std::find(frames->begin(), frames->end(), level->frame) == frames->end())
            continue;
        out.push_back(level);
        total += level->weight;
    }
    return total;
}

// Picks a block for the cell and enters it under each column it covers. A return of 0 means
// nothing fitted: the cell stays free and no draw was taken, so callers can go on to the next
// cell.
int32_t KyNodeMapMenuNeighborhood::Place(Layout& layout, int32_t x, int32_t y, int32_t kind, bool lockbox,
                                         int32_t frameList)
{
    std::vector<const KyLevelPlaylistLevel*> candidates;
    const int32_t total = Gather(layout, y, FreeRun(x, y), kind, lockbox, frameList, candidates);
    Node node;
    const int32_t span = ConfigureNode(layout, node, x, y, total, candidates, layout.groupCounts);
    if (span <= 0)
        return 0;
    const int32_t index = int32_t(m_nodes.size());
    m_nodes.push_back(std::move(node));
    for (int32_t column = x; column < std::min(x + span, m_width); ++column)
        m_cells[size_t(column + y * m_width)] = index;
    return span;
}

// Picks one candidate and fills in the node, returning its width or 0 when there was nothing to
// pick. Grid position and glow are set either way. The counts raised are those passed in, whereas
// Gather reads the ones in the layout; Place passes the layout's own.
int32_t KyNodeMapMenuNeighborhood::ConfigureNode(Layout& layout, Node& node, int32_t x, int32_t y,
                                                 int32_t totalWeight,
                                                 const std::vector<const KyLevelPlaylistLevel*>& candidates,
                                                 std::map<uint32_t, int32_t>& groupCounts)
{
    // A weighted pick; one candidate, or a total below 2, takes no draw.
    const KyLevelPlaylistLevel* taken = nullptr;
    if (totalWeight > 0 && !candidates.empty())
    {
        if (candidates.size() == 1)
            taken = candidates.front();
        else
        {
            // With weights 3, 2 and 5 and a roll of 4, the first level fails (3 is not above 4)
            // and leaves 1, then the second wins because 2 is above 1.
            int32_t roll = totalWeight >= 2 ? m_generator.RandIndex(totalWeight) : 0;
            for (const KyLevelPlaylistLevel* level : candidates)
            {
                if (level->weight > roll)
                {
                    taken = level;
                    break;
                }
                roll -= level->weight;
            }
        }
    }
    if (taken != nullptr)
    {
        node.span = std::abs(taken->span);
        node.levelNode = taken->span > 0;
        node.lockbox = taken->lockbox;
        const int32_t cell = x + y * m_width;
        // A cell past the stored visited bits has no bit to read and counts as unvisited; the
        // bound is tested first so that IsVisited is not asked about it.
        node.unvisited = cell >= KyGameUserNodeMapInfo::kVisitedBits || !layout.info.IsVisited(cell);
        node.marked = false;
        node.frame = taken->frame;
        node.levelFile = taken->file;
        node.enemyCategoryBlacklist = taken->enemyCategoryBlacklist;
        // The level's own modifiers come from the game's shared generator:
        // they are not part of the map's counted draws.
        node.levelModifiers.clear();
        KyLevelPlaylist::GenerateLevelModifiers(*taken, *KyRandNumManager::GetInstance(), node.levelModifiers);
        for (KyLevelModifier& modifier : node.levelModifiers)
            ApplyBossPreviewOverride(modifier);
        // Counts are kept just for groups with a limit, the same ones Gather looks up.
        const auto limit = layout.configure.placementGroups.find(taken->placeGroup);
        if (limit != layout.configure.placementGroups.end())
            ++groupCounts[taken->placeGroup];
    }
    node.gridX = x;
    node.gridY = y;
    SetGlow(node);
    return taken != nullptr ? node.span : 0;
}

// Blocks glow toward the HQ row the higher they stand, and toward the start row the lower.
void KyNodeMapMenuNeighborhood::SetGlow(Node& node) const
{
    const int32_t rows = m_height - 1;
    if (rows < 2)
    {
        node.glow[0] = 0.5f;
        node.glow[1] = 0.5f;
        return;
    }
    // With a height of 6 there are 5 block rows and the divisor is 4. Row 2 then gets 2/4 = 0.5
    // toward the HQ and 1 - 1/4 = 0.75 toward the start. Row 0 would give 1.25 for the latter,
    // hence the clamp.
    const float span = float(rows - 1);
    node.glow[0] = std::clamp(float(node.gridY) / span, 0.0f, 1.0f);
    node.glow[1] = std::clamp(1.0f - float(node.gridY - 1) / span, 0.0f, 1.0f);
}

// Offers the free cells of a row range to place in shuffled order until count blocks have been
// accepted. The count is the caller's own and is lowered in place; whatever is left over at the
// end found no cell.
void KyNodeMapMenuNeighborhood::VisitRangeCells(const KyLevelPlaylistRange& range, int32_t& count,
                                                const std::function<bool(int32_t, int32_t)>& place)
{
    if (count <= 0 || m_width <= 0)
        return;
    int32_t lo = 0;
    int32_t hi = 0;
    NeighborhoodRowRange(range, lo, hi);
    if (hi < lo)
        return;
    // The shuffle covers the full range, including held cells and rows beyond the map, so the
    // generator's use here depends on the range and width and not on what is already placed. A
    // count of 0 returns earlier and takes no draw.
    std::vector<uint32_t> order(static_cast<size_t>(m_width * (hi - lo + 1)));
    m_generator.Permutation(order.data(), int32_t(order.size()));
    const int32_t rows = m_height - 1;
    for (size_t k = 0; k < order.size() && count > 0; ++k)
    {
        // With lo = 2 and a width of 5, a shuffled value of 7 becomes cell 17, which is column 2
        // of row 3.
        const int32_t i = lo * m_width + int32_t(order[k]);
        const int32_t x = i % m_width;
        const int32_t y = i / m_width;
        // The range may reach past the block rows; those cells take nothing.
        if (y < rows && GetNode(x, y) == nullptr && place(x, y))
            --count;
    }
}

void KyNodeMapMenuNeighborhood::PlaceLockboxes(Layout& layout)
{
    const bool newUser = layout.info.m_genDiff < 4;
    const KyLevelPlaylistRange& range = newUser ? layout.configure.newUserLockboxRange : layout.configure.lockboxRange;
    // The spacing test comes before Place, so a cell too near another lockbox uses no draw and
    // leaves the count as it was.
    VisitRangeCells(range, layout.lockboxCount, [&](int32_t x, int32_t y) {
        return !LockboxWithin(x, y, layout.configure.lockboxSpace) &&
               Place(layout, x, y, kKindLevel, true, kFramesAny) > 0;
    });
}

void KyNodeMapMenuNeighborhood::PlaceEmptyBlocks(Layout& layout)
{
    VisitRangeCells(layout.configure.emptyNodeRowRange, layout.emptyCount, [&](int32_t x, int32_t y) {
        if (x == 0 || x == m_width - 1)
            return false;
        // Empty blocks may not touch at the corners, and none goes directly beside a level, which
        // at this stage can be a lockbox. Straight above, below or beside another empty block is
        // allowed.
        if (IsEmptyBlock(x - 1, y - 1) || IsEmptyBlock(x + 1, y - 1) || IsEmptyBlock(x - 1, y + 1) ||
            IsEmptyBlock(x + 1, y + 1) || IsLevelBlock(x - 1, y) || IsLevelBlock(x + 1, y))
            return false;
        return Place(layout, x, y, kKindEmpty, false, kFramesAny) > 0;
    });
}

// Fills the start row in shuffled column order and reports each attempt to placed, even one that
// put nothing down. The callback may lower layout.startRowCount, which is read again for every
// column, so the switch from levels to empty blocks happens during the walk.
void KyNodeMapMenuNeighborhood::VisitStartRow(Layout& layout, bool awayFromLockboxes, int32_t frameList,
                                              const std::function<void(int32_t, int32_t)>& placed)
{
    std::vector<uint32_t> order(static_cast<size_t>(m_width));
    m_generator.Permutation(order.data(), m_width);
    for (uint32_t column : order)
    {
        const int32_t c = int32_t(column);
        // A wide block set down earlier in the walk may already cover this column.
        if (GetNode(c, 0) != nullptr)
            continue;
        // A level while levels are still wanted, unless an empty block stands
        // above the cell (or, when asked, a lockbox near it).
        int32_t kind = kKindEmpty;
        if (layout.startRowCount > 0 && !IsEmptyBlock(c, 1) &&
            !(awayFromLockboxes && LockboxWithin(c, 1, layout.configure.lockboxSpace)))
            kind = kKindLevel;
        placed(c, Place(layout, c, 0, kind, false, frameList));
    }
}

void KyNodeMapMenuNeighborhood::PlaceStartRow(Layout& layout)
{
    // With no start levels wanted the row is left alone and no shuffle is drawn.
    if (layout.startRowCount == 0 || m_width <= 0)
        return;
    const int32_t frames =
        layout.configure.newUserPerformanceLevel >= layout.info.m_genDiff ? kFramesNewUser : kFramesAny;
    VisitStartRow(layout, false, frames, [&](int32_t c, int32_t span) {
        // The wanted count is in columns, not blocks: from 3, a level of span 2 leaves 1, and
        // another of span 2 stops at 0. The remaining columns are then offered empty blocks.
        if (span > 0 && GetNode(c, 0)->levelNode)
            layout.startRowCount = std::max(layout.startRowCount - span, 0);
    });
}

// Fills what is still free in the rows between the start row and the HQ row. Working upward and
// from left to right matters, since GetCellBlockKind judges a cell by the previous row and the
// blocks to its left.
void KyNodeMapMenuNeighborhood::FillRows(Layout& layout)
{
    const int32_t rows = m_height - 1;
    for (int32_t y = 1; y < rows; ++y)
        for (int32_t x = 0; x < m_width;)
        {
            if (const Node* held = GetNode(x, y))
            {
                x = held->gridX + std::max(held->span, 1);
                continue;
            }
            const int32_t span = Place(layout, x, y, GetCellBlockKind(x, y), false, kFramesAny);
            // When nothing fits, the cell stays free and the walk moves on by one column; a step
            // of 0 would loop forever.
            x += std::max(span, 1);
        }
}

// The HQ is one block as wide as the map, so every column of the last row leads to it. Its cells
// are written without a check, which holds because the range and fill passes stop below that row.
void KyNodeMapMenuNeighborhood::PlaceHq(const KyNodeConfigureInfo& configure)
{
    Node hq;
    hq.gridX = 0;
    hq.gridY = m_height - 1;
    hq.span = m_width;
    hq.levelNode = true;
    hq.frame = "hq";
    hq.levelFile = configure.hqLevelFile;
    hq.levelModifiers = configure.generatedModifiers;
    hq.glow[0] = 1.0f;
    hq.glow[1] = 0.0f;
    const int32_t index = int32_t(m_nodes.size());
    m_nodes.push_back(hq);
    for (int32_t column = 0; column < m_width; ++column)
        m_cells[size_t(column + hq.gridY * m_width)] = index;
}

// Builds the whole map from the current size and generator state; PrepareToBuild must have set the
// size. On bad dimensions it returns with the old nodes already gone, so GetNode gives null
// everywhere.
void KyNodeMapMenuNeighborhood::Build(const KyLevelPlaylist& playlist, KyGameUserNodeMapInfo& info,
                                      const KyNodeConfigureInfo& configure)
{
    ReleaseBlockClips();
    m_nodes.clear();
    m_cells.clear();
    m_hasFirstTradeshowNode = false;
    const int32_t rows = m_height - 1;
    if (m_width <= 0 || rows <= 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenuNeighborhood::Build",
              "Invalid nodemap dimensions (%d, %d) to build neighborhood", m_width, rows);
        return;
    }
    if (m_width > kMaxColumns || rows > kMaxBlockRows)
    {
        // Larger maps would overrun the visited-cell bits and the exit
        // message's 4-bit coordinates: refused, the map stays empty.
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenuNeighborhood::Build",
              "Refused a node map of %d x %d (at most %d columns and %d block rows)", m_width, rows, kMaxColumns,
              kMaxBlockRows);
        return;
    }
    m_genMissionCurRun = info.m_genMissionCurRun;
    UpdateRowNumbers();
    // Blocks set down by Place cover at least one cell each and the HQ adds one more, so appending
    // them does not reallocate the vector.
    m_nodes.reserve(size_t(m_width * rows + 1));
    m_cells.assign(size_t(m_width * m_height), -1);
    Layout layout{playlist, info, configure, 0, 0, 0, {}};
    layout.lockboxCount = configure.lockboxCount;
    layout.emptyCount = configure.emptyNodeCount;
    layout.startRowCount = configure.startRowNodeCount;
    // These steps share one generator, so swapping two of them changes every later draw for the
    // same seed. Lockboxes and empty blocks go before the row fill because it plans around them,
    // and the start row looks at row 1 for both reasons of reachability and spacing.
    PlaceTradeshowStartRow(layout);
    PlaceLockboxes(layout);
    PlaceEmptyBlocks(layout);
    PlaceStartRow(layout);
    FillRows(layout);
    PlaceHq(configure);
    // Rules run once the grid is full, HQ included, so they can work on blocks that already stand.
    for (const KyModPlacementRule& rule : configure.modPlacementRules)
        PlaceRule(layout, rule);
    RemoveExhaustedHazardPicks(layout);
    EnforceNodeMapModifiers(layout);
    // Icons are refreshed after the rules, the hazard clean-up and the enforced modifiers, so they
    // reflect the final state of each block.
    for (Node& node : m_nodes)
        RefreshRuleModifierIcons(node);
    // Patrols draw from their own generator: the same on every machine, not counted.
    Generator patrols;
    // The added 1 keeps step 0 from turning the seed into 0. With a seed of 7, step 0 gives 7 and
    // step 2 gives 21, so patrols change with the step while the blocks' own draws stay the same.
    patrols.Reseed(m_generator.GetSeed() * (info.m_currentPatrolStep + 1u));
    PlacePatrols(layout, info, patrols);
    AddPatrolModifiers(layout, info);
    AddDeadMinibossMarkers(layout, info);
    AddProgressiveRuleIcons(playlist, info);
    // The blocks' clips and icons (nothing while the map area is not bound).
    CreateBlockClips();
}

// A progressive rule standing on a block shows its icon there.
void KyNodeMapMenuNeighborhood::AddProgressiveRuleIcons(const KyLevelPlaylist& playlist,
                                                        const KyGameUserNodeMapInfo& info)
{
    // Rule i belongs to state i; the shorter list sets the limit in case the saved states and the
    // playlist differ in length.
    const size_t count = std::min(playlist.m_progressiveRules.size(), info.m_progRuleStates.size());
    for (size_t i = 0; i < count; ++i)
    {
        const KyGameUserNodeMapInfo::tProgRuleState& state = info.m_progRuleStates[i];
        // A negative coordinate counts as not standing on the map, and a position outside the grid
        // gives null from MutableNode, so neither adds an icon.
        Node* node = state.enabled && state.activeX >= 0 && state.activeY >= 0 ? MutableNode(state.activeX, state.activeY)
                                                                                : nullptr;
        if (node != nullptr && !playlist.m_progressiveRules[i].icon.IsEmpty())
            node->extraIcons.push_back(playlist.m_progressiveRules[i].icon);
    }
}

// Lists the blocks with an entry in at least one of their three widget lists. The pointers refer
// into m_nodes and are stale after the next PrepareToBuild or Build.
void KyNodeMapMenuNeighborhood::GetWidgetNodes(std::vector<const Node*>& out) const
{
    out.clear();
    for (const auto& node : m_nodes)
        if (!node.widgets[0].empty() || !node.widgets[1].empty() || !node.widgets[2].empty())
            out.push_back(&node);
}
