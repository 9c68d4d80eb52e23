/*
 * Holds the state of a node map run: the grid, the nodes visited, the path taken through the rows,
 * flags, hazard picks, patrols, shops and modifiers. SetSize has to come before the path is
 * recorded, since the path gets one row more than the grid's height. RecordPathStep then fills the
 * rows, and SetVisitedAlongPath turns them into visited bits numbered by width * row + column.
 * Patrols and progressive rule states are built from a playlist found by its id. Empty entries are
 * marked by values such as -1 for picks and column 255 for path rows.
 */
#include "game/profile/KyGameUserNodeMapInfo.h"

#include <algorithm>

#include "engine/core/KyHashUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"

namespace
{
// Limits the value before narrowing it; a bare cast would wrap and turn 200 into -56 instead of
// 127.
int8_t NodeMapClampToInt8(int32_t value)
{
    return static_cast<int8_t>(std::clamp(value, -128, 127));
}
}  // namespace

KyGameUserNodeMapInfo::KyGameUserNodeMapInfo()
{
    m_shopStates.reserve(kMaxShopStates);
    m_activeMissionBoosts.reserve(20);
    // Gives the path its rows from the start, so row lookups work before a size has been set.
    ResetPath();
}

void KyGameUserNodeMapInfo::Reset()
{
    // Clears the map, path, flags and picks for a new run. Shop states, boosts, patrols and
    // progressive rule states are not touched here; the last two are rebuilt by their own
    // functions.
    m_genDiff = -1;
    m_genMissions = -1;
    m_bossMissionInfo = tBossMissionInfo();
    m_genMissionCurRun = 0;
    m_genMcEnabled = false;
    m_randSeed = 0;
    m_versionHashId = 0;
    m_startX = -1;
    m_startY = -1;
    m_startSpan = 0;
    m_pendingX = -1;
    m_pendingY = -1;
    m_pendingSpan = 0;
    m_width = 0;
    m_height = 0;
    m_initPerfScoreOnGen = 0;
    m_avgPerfScorePerLevel = 1000;
    m_pendingObjective = kInvalidHash;
    m_cinematic = 0;
    m_nodeMapModifiers.clear();
    m_deadMiniBoss = -1;
    ClearLastHazardPicks();
    ClearPendingHazardPicks();
    std::fill(std::begin(m_visited), std::end(m_visited), 0u);
    // Must follow the zeroing of m_height, from which the path takes its length: at height 0 one
    // empty row remains.
    ResetPath();
    std::fill(std::begin(m_recentObjectives), std::end(m_recentObjectives), kInvalidHash);
    ClearFlagLocations();
}

bool KyGameUserNodeMapInfo::SetSize(int32_t width, int32_t height)
{
    // Stored files and peers give these values; a grid beyond the visited
    // set could neither be marked nor bound the path's length.
    if (width < 0 || height < 0 || width > kVisitedBits || height > kVisitedBits ||
        static_cast<int64_t>(width) * height > kVisitedBits)
        return false;
    m_width = width;
    m_height = height;
    // Keeps the rows already recorded that still fit. Visited bits are not moved, though, and a
    // new width changes which node each bit stands for.
    ResizePath();
    return true;
}

uint32_t KyGameUserNodeMapInfo::GetRecentObjective(int32_t index) const
{
    return index >= 0 && index < 4 ? m_recentObjectives[index] : kInvalidHash;
}

void KyGameUserNodeMapInfo::PushRecentObjective(uint32_t hash)
{
    // Shifts from the back so that no entry is overwritten before it has been copied: a, b, c, d
    // with e pushed becomes e, a, b, c, and d drops out.
    for (int32_t i = 3; i > 0; --i)
        m_recentObjectives[i] = m_recentObjectives[i - 1];
    m_recentObjectives[0] = hash;
}

int32_t KyGameUserNodeMapInfo::GetLastHazardPick(int32_t index) const
{
    return index == 0 || index == 1 ? m_lastHazardPicks[index] : -1;
}

void KyGameUserNodeMapInfo::SetPendingHazardPick(int32_t index, int32_t pick)
{
    if (index == 0 || index == 1)
        m_pendingHazardPicks[index] = pick;
}

int32_t KyGameUserNodeMapInfo::GetPendingHazardPick(int32_t index) const
{
    return index == 0 || index == 1 ? m_pendingHazardPicks[index] : -1;
}

int32_t KyGameUserNodeMapInfo::CountLastHazardPicks() const
{
    // Assumes the picks are filled from the front: a first entry below 0 counts as none, even if
    // the second one is set.
    return m_lastHazardPicks[0] < 0 ? 0 : m_lastHazardPicks[1] < 0 ? 1 : 2;
}

int32_t KyGameUserNodeMapInfo::CountPendingHazardPicks() const
{
    return m_pendingHazardPicks[0] < 0 ? 0 : m_pendingHazardPicks[1] < 0 ? 1 : 2;
}

bool KyGameUserNodeMapInfo::IsLastHazardPick(int32_t value) const
{
    // Free entries hold -1, so callers should ask about real picks, which are 0 or higher.
    return m_lastHazardPicks[0] == value || m_lastHazardPicks[1] == value;
}

bool KyGameUserNodeMapInfo::IsPendingHazardPick(int32_t value) const
{
    return m_pendingHazardPicks[0] == value || m_pendingHazardPicks[1] == value;
}

void KyGameUserNodeMapInfo::ClearLastHazardPicks()
{
    m_lastHazardPicks[0] = -1;
    m_lastHazardPicks[1] = -1;
}

void KyGameUserNodeMapInfo::ClearPendingHazardPicks()
{
    m_pendingHazardPicks[0] = -1;
    m_pendingHazardPicks[1] = -1;
}

void KyGameUserNodeMapInfo::CommitPendingHazardPicks()
{
    // Moves the pending picks into the history, newest first. With last picks 1, 2 and pending 3,
    // 7, the first step gives 3, 1 and the second 7, 3. A pending -1 pushes nothing, so older
    // picks survive. Both pending entries end up empty.
    for (int32_t i = 0; i < 2; ++i)
    {
        if (m_pendingHazardPicks[i] >= 0)
        {
            m_lastHazardPicks[1] = m_lastHazardPicks[0];
            m_lastHazardPicks[0] = m_pendingHazardPicks[i];
        }
        m_pendingHazardPicks[i] = -1;
    }
}

bool KyGameUserNodeMapInfo::IsVisited(int32_t node) const
{
    // Nodes outside the set read as not visited, so callers may ask about neighbours beyond the
    // grid's edge.
    if (node < 0 || node >= kVisitedBits)
        return false;
    // Each word holds 32 nodes: node 37 is bit 5 of word 1.
    return ((m_visited[node / 32] >> (node % 32)) & 1u) != 0;
}

void KyGameUserNodeMapInfo::SetVisited(int32_t node, bool on)
{
    if (node < 0 || node >= kVisitedBits)
        return;
    const uint32_t bit = 1u << (node % 32);
    m_visited[node / 32] = on ? (m_visited[node / 32] | bit) : (m_visited[node / 32] & ~bit);
}

int32_t KyGameUserNodeMapInfo::CountVisited() const
{
    int32_t count = 0;
    for (uint32_t word : m_visited)
        count += __builtin_popcount(word);
    return count;
}

void KyGameUserNodeMapInfo::SetVisitedAlongPath()
{
    // Marks the columns crossed in each entered row, both ends included. With width 10, row 3,
    // column 5 and span -2, these are nodes 33, 34 and 35.
    for (int32_t row = 0; row < GetPathRowCount(); ++row)
    {
        const tPathRow& entry = m_path[static_cast<size_t>(row)];
        if (entry.column == 255)
            continue;
        const int32_t from = entry.column;
        const int32_t to = from + entry.span;
        // A negative span runs to the left, so the ends are put in order first.
        for (int32_t column = std::min(from, to); column <= std::max(from, to); ++column)
        {
            // A span reaching left of column 0 gives negative node numbers:
            // they are no nodes of the grid.
            const int32_t node = m_width * row + column;
            if (node >= 0 && node < kVisitedBits)
                SetVisited(node, true);
        }
    }
}

void KyGameUserNodeMapInfo::ResetPath()
{
    // Clearing first makes the rows fresh; resize alone would keep the old steps.
    m_path.clear();
    m_path.resize(static_cast<size_t>(m_height) + 1);
}

void KyGameUserNodeMapInfo::ResizePath() { m_path.resize(static_cast<size_t>(m_height) + 1); }

bool KyGameUserNodeMapInfo::GetPathRow(int32_t row, int32_t& column, int32_t& span) const
{
    if (row < 0 || row >= GetPathRowCount())
        return false;
    // For a row inside the path the outputs are filled even if it was not entered, and the result
    // is then false. For a row outside they stay unchanged.
    const tPathRow& entry = m_path[static_cast<size_t>(row)];
    column = entry.column;
    span = entry.span;
    return entry.column != 255;
}

bool KyGameUserNodeMapInfo::SetPathRow(int32_t row, uint8_t column, int8_t span)
{
    if (row < 0 || row >= GetPathRowCount())
        return false;
    // Writes the raw values without the adjustments of RecordPathStep; column 255 turns the row
    // back into one not entered.
    m_path[static_cast<size_t>(row)].column = column;
    m_path[static_cast<size_t>(row)].span = span;
    return true;
}

int32_t KyGameUserNodeMapInfo::GetLastEnteredPathRow() const
{
    // Searches from the end, so gaps in earlier rows do not matter. An empty path gives -1.
    for (int32_t row = GetPathRowCount() - 1; row >= 0; --row)
    {
        if (m_path[static_cast<size_t>(row)].column != 255)
            return row;
    }
    return -1;
}

void KyGameUserNodeMapInfo::RecordPathStep(int32_t column, int32_t row, int32_t span)
{
    // Column 255 marks a row not entered, so it is no column to record.
    if (column < 0 || row < 0 || row >= GetPathRowCount() || column >= 255)
        return;
    tPathRow& entry = m_path[static_cast<size_t>(row)];
    if (entry.column != 255)
    {
        const int32_t entered = entry.column;
        // A step within a row already entered keeps the entry column and changes how far the path
        // runs along the row. Moving left onto a wide node stops at its near side: entered at 6,
        // column 2 with span 3 covers 2 to 4, so the stored span is -2.
        entry.span = NodeMapClampToInt8(span > 1 && column < entered ? (column - entered) + span - 1 : column - entered);
        return;
    }
    entry.column = static_cast<uint8_t>(column);
    entry.span = 0;
    // Without an entered row before it there is nothing to connect to, so the column stands as
    // given.
    if (row == 0 || m_path[static_cast<size_t>(row) - 1].column == 255)
        return;
    tPathRow& previous = m_path[static_cast<size_t>(row) - 1];
    const int32_t previousColumn = previous.column;
    // The column where the path leaves the previous row; the cases below join the new row to it.
    const int32_t leftAt = previousColumn + previous.span;
    if (row + 1 == GetPathRowCount())
    {
        // The extra last row is entered straight from where the path left the one before, whatever
        // column was passed. The limit of 254 keeps 255 free as the mark for an unentered row.
        entry.column = static_cast<uint8_t>(std::clamp(leftAt, 0, 254));
        return;
    }
    // The last column the node covers: column 2 with span 3 ends at 4.
    const int32_t far = span >= 1 ? column + span - 1 : column;
    if (leftAt < column)
    {
        // The node lies to the right, so the previous row is stretched to its first column: from 3
        // to 5 gives a span of 2.
        previous.span = NodeMapClampToInt8(column - previousColumn);
        return;
    }
    if (far < leftAt)
    {
        // The node lies to the left, so it is entered at its last column. With the previous row at
        // 7 and a node covering 2 to 4, the entry is 4 and the previous span -3.
        entry.column = static_cast<uint8_t>(std::clamp(far, 0, 254));
        previous.span = NodeMapClampToInt8(far - previousColumn);
        return;
    }
    // The exit already lies within the node, so the path goes straight on: leaving at 4 into a
    // node covering 3 to 5 enters at 4, not at 3.
    if (span > 1)
        entry.column = static_cast<uint8_t>(std::clamp(leftAt, 0, 254));
}

int32_t KyGameUserNodeMapInfo::GetPathDrawPointCount() const
{
    int32_t count = 0;
    for (const tPathRow& entry : m_path)
    {
        // An entered row needs 16 points and 2 more for each column crossed in either direction,
        // so a span of -3 gives 22.
        if (entry.column != 255)
            count += 16 + 2 * std::abs(static_cast<int32_t>(entry.span));
    }
    return count;
}

bool KyGameUserNodeMapInfo::GetFlagLocation(int32_t slot, int32_t& user, int32_t& pos, KyUuid& owner) const
{
    if (slot < 0 || slot >= kFlagSlots)
        return false;
    const tFlagLocation& flag = m_flags[slot];
    // The outputs are filled for an empty slot too; the result tells whether they hold a flag.
    user = flag.user;
    pos = flag.pos;
    owner = flag.owner;
    return flag.user >= 0;
}

void KyGameUserNodeMapInfo::BlankFlagSlot(int32_t slot) { m_flags[slot] = tFlagLocation(); }

void KyGameUserNodeMapInfo::SetFlagLocation(int32_t slot, int32_t user, int32_t pos, const KyUuid& owner)
{
    if (slot < 0 || slot >= kFlagSlots)
        return;
    // A negative user means no flag, so the whole slot is blanked and no old position or owner
    // stays behind.
    if (user < 0)
    {
        BlankFlagSlot(slot);
        return;
    }
    tFlagLocation& flag = m_flags[slot];
    // Limited to the small stored types before the cast: user 200 is kept as 127 and position 300
    // as 255.
    flag.user = static_cast<int8_t>(std::min(user, 127));
    flag.pos = static_cast<uint8_t>(std::clamp(pos, 0, 255));
    flag.owner = owner;
}

void KyGameUserNodeMapInfo::ClearFlagLocation(int32_t slot)
{
    if (slot >= 0 && slot < kFlagSlots)
        BlankFlagSlot(slot);
}

void KyGameUserNodeMapInfo::ClearFlagLocations()
{
    for (int32_t slot = 0; slot < kFlagSlots; ++slot)
        BlankFlagSlot(slot);
}

void KyGameUserNodeMapInfo::RemoveFlagLocationAt(int32_t slot)
{
    if (slot < 0 || slot >= kFlagSlots)
        return;
    // Moves the later flags down by one to close the gap, then blanks the last slot, which would
    // otherwise hold its flag twice.
    for (int32_t i = slot; i + 1 < kFlagSlots; ++i)
        m_flags[i] = m_flags[i + 1];
    BlankFlagSlot(kFlagSlots - 1);
}

void KyGameUserNodeMapInfo::RemoveFlagLocationAtPosition(int32_t pos)
{
    for (int32_t slot = 0; slot < kFlagSlots; ++slot)
    {
        // Stops after the first match, as the removal has shifted the slots this loop is walking
        // over.
        if (m_flags[slot].pos == pos)
        {
            RemoveFlagLocationAt(slot);
            return;
        }
    }
}

void KyGameUserNodeMapInfo::RemoveFlagLocationsOfUser(int32_t user)
{
    if (user < 0)
        return;
    int32_t kept = 0;
    for (int32_t slot = 0; slot < kFlagSlots; ++slot)
    {
        // Packs the flags to keep towards the front in their old order. The write position is
        // never ahead of the read position, so no unread slot is lost.
        if (m_flags[slot].user >= 0 && m_flags[slot].user != user)
            m_flags[kept++] = m_flags[slot];
    }
    for (; kept < kFlagSlots; ++kept)
        BlankFlagSlot(kept);
}

uint32_t KyGameUserNodeMapInfo::HashFlagLocations() const
{
    uint32_t hash = 0;
    for (const tFlagLocation& flag : m_flags)
    {
        // User and position are hashed as single bytes, each result seeding the next, so slot
        // order counts and padding does not. The owner is left out: a change of owner alone gives
        // the same hash.
        const uint8_t user = static_cast<uint8_t>(flag.user);
        hash = KyHashUtils::HashLittle(&user, 1, hash);
        hash = KyHashUtils::HashLittle(&flag.pos, 1, hash);
    }
    return hash;
}

void KyGameUserNodeMapInfo::RemapFlagLocationUsers(const std::vector<tFlagOwnerIndex>& owners)
{
    int32_t kept = 0;
    for (int32_t slot = 0; slot < kFlagSlots; ++slot)
    {
        tFlagLocation flag = m_flags[slot];
        // User numbers can differ between sessions, so flags are matched again by owner. One
        // without a valid owner, or whose owner is not in the list, is dropped, and the rest close
        // up. If slot 0 has an unknown owner and slot 1 belongs to user 2 in the list, slot 0 ends
        // up with that flag under user 2.
        if (flag.user < 0 || !flag.owner.IsValid())
            continue;
        for (const tFlagOwnerIndex& entry : owners)
        {
            if (entry.owner == flag.owner)
            {
                flag.user = static_cast<int8_t>(std::clamp(entry.user, 0, 127));
                m_flags[kept++] = flag;
                break;
            }
        }
    }
    for (; kept < kFlagSlots; ++kept)
        BlankFlagSlot(kept);
}

void KyGameUserNodeMapInfo::GeneratePatrols(uint32_t seed, uint32_t missions, uint32_t playlistId)
{
    // Old patrols go first, so a missing playlist or one without rules leaves none.
    m_removedPatrols.clear();
    m_patrols.clear();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    const KyLevelPlaylist* playlist = library != nullptr ? library->GetPlaylistById(playlistId) : nullptr;
    if (playlist == nullptr || playlist->GetPatrols().empty())
        return;
    KyRandNumGenerator<KyRandomSeed> generator;
    // The draws follow rule order from this seed, so the same seed, missions and playlist give the
    // same patrols. Adding a draw or reordering the rules changes the outcome for existing seeds.
    generator.Reseed(seed);
    for (const KyPatrolRule& rule : playlist->GetPatrols())
    {
        const uint32_t first = static_cast<uint32_t>(rule.missionRange.min);
        const uint32_t span = static_cast<uint32_t>(rule.missionRange.max) - first;
        // Tests both ends with unsigned values. For a range of 3 to 5 the span is 2: 5 missions
        // give 2 and pass, 6 give 3 and are skipped. A skipped rule uses no draw.
        if (missions < first || missions - first > span)
            continue;
        const float chance = std::max(rule.percentChance, 0.0f);
        // A chance of 30 accepts remainders 0 to 29, and 100 or more accepts them all. The upper
        // limit is the largest float below 2 to the power of 32, so the conversion cannot
        // overflow.
        if (generator.Draw() % 100u >= static_cast<uint32_t>(std::min(chance, 4294967040.0f)))
            continue;
        const uint32_t countSpan = static_cast<uint32_t>(rule.count.max) - static_cast<uint32_t>(rule.count.min);
        uint32_t count = static_cast<uint32_t>(std::max(rule.count.min, 0));
        // The maximum itself is not reached: a minimum of 1 and a maximum of 4 give 1 to 3. A span
        // under 2 leaves no choice and takes no draw.
        if (countSpan >= 2)
            count += generator.Draw() % countSpan;
        for (uint32_t i = 0; i < count; ++i)
        {
            tPatrol patrol;
            patrol.id = rule.id;
            m_patrols.push_back(patrol);
            if (m_patrols.size() > 7)
                break;
        }
    }
}

void KyGameUserNodeMapInfo::InitProgressiveRuleStates(uint32_t playlistId)
{
    m_progRuleStates.clear();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    const KyLevelPlaylist* playlist = library != nullptr ? library->GetPlaylistById(playlistId) : nullptr;
    if (playlist == nullptr)
        return;
    m_progRuleStates.reserve(playlist->m_progressiveRules.size());
    // Adds one state per rule in the same order, so a rule and its state share an index.
    for (const KyProgressiveModPlacementRule& rule : playlist->m_progressiveRules)
    {
        tProgRuleState state;
        state.percent = rule.initialPercent;
        state.enabled = true;
        m_progRuleStates.push_back(state);
    }
}

void KyGameUserNodeMapInfo::RemovePendingPatrols(int32_t, int32_t)
{
    for (size_t i = 0; i < m_patrols.size(); ++i)
    {
        if ((m_patrolsPendingRemoval & (1u << (i % 32))) == 0)
            continue;
        tPatrol& patrol = m_patrols[i];
        // Records the removal once: a patrol already in state 2 is not added to the removed list
        // again. It stays in m_patrols, which keeps the indices in line with the pending bits.
        if (patrol.state != 2)
        {
            tRemovedPatrol removed;
            removed.id = patrol.id;
            removed.x = patrol.x;
            removed.y = patrol.y;
            m_removedPatrols.push_back(removed);
        }
        patrol.state = 2;
    }
}

int32_t KyGameUserNodeMapInfo::ActivatePatrols()
{
    int32_t changed = 0;
    for (tPatrol& patrol : m_patrols)
    {
        // Patrols in state 1, 2 or 255 keep it. The count covers those changed by this call, so
        // calling again at once returns 0.
        if (patrol.state != 1 && patrol.state != 2 && patrol.state != 255)
        {
            patrol.state = 1;
            ++changed;
        }
    }
    return changed;
}

bool KyGameUserNodeMapInfo::AddNodeMapModifier(const tNodeMapModifier& modifier)
{
    if (static_cast<int32_t>(m_nodeMapModifiers.size()) < kMaxNodeMapModifiers)
    {
        m_nodeMapModifiers.push_back(modifier);
        return true;
    }
    // When full, the new modifier is refused and the list stays as it was; the log names both the
    // new id and the ones held.
    const char* const function = "KyGameUserNodeMapInfo::AddNodeMapModifier";
    KyLog(kLogError, g_logChannelDefault, function, "Trying to add node map modifier when collection is full");
    KyLog(kLogError, g_logChannelDefault, function, "Adding modifier id 0x%x", modifier.modIdHash);
    KyLog(kLogError, g_logChannelDefault, function, "Existing modifiers:");
    for (const tNodeMapModifier& held : m_nodeMapModifiers)
        KyLog(kLogError, g_logChannelDefault, function, "  node map modifier id 0x%x", held.modIdHash);
    return false;
}

KyGameUserNodeMapInfo::tShopState* KyGameUserNodeMapInfo::FindShopState(int32_t x, int32_t y)
{
    for (tShopState& state : m_shopStates)
    {
        if (state.x == x && state.y == y)
            return &state;
    }
    return nullptr;
}

KyGameUserNodeMapInfo::tShopState* KyGameUserNodeMapInfo::FindOrAddShopState(int32_t x, int32_t y, bool create)
{
    // An existing entry is returned even if the list is full. Null means that none was found and
    // none may be added. The pointer leads into the vector, so use it before the list changes.
    if (tShopState* found = FindShopState(x, y))
        return found;
    if (!create || static_cast<int32_t>(m_shopStates.size()) >= kMaxShopStates)
        return nullptr;
    tShopState state;
    state.x = NodeMapClampToInt8(x);
    state.y = NodeMapClampToInt8(y);
    m_shopStates.push_back(state);
    return &m_shopStates.back();
}

void KyGameUserNodeMapInfo::CompactShopStates()
{
    // Drops the entries at -1, -1, keeps the others in order and then appends one default entry,
    // so the list is never empty afterwards.
    m_shopStates.erase(std::remove_if(m_shopStates.begin(), m_shopStates.end(),
                                      [](const tShopState& state) { return state.x == -1 && state.y == -1; }),
                       m_shopStates.end());
    m_shopStates.push_back(tShopState());
}

bool KyGameUserNodeMapInfo::ShopStatesEqual(const tShopState& a, const tShopState& b)
{
    // The item states and palettes are compared by content, after the cheaper position and heart
    // count.
    return a.x == b.x && a.y == b.y && a.numPurchasedHearts == b.numPurchasedHearts && a.itemStates == b.itemStates &&
           a.purchasedPalettes == b.purchasedPalettes;
}
