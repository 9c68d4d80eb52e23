// Patrols on the node map: new patrols are placed on level blocks, moving
// patrols take a few steps along the blocks a player could reach, the blocks
// under patrols carry the patrols' level modifiers (a mini-boss among them),
// and the blocks of removed patrols whose mini-boss fell show a marker. The
// draws come from generators seeded from the user's values, so every machine
// makes the same moves without counting them against the map's draws.
#include "game/menus/KyNodeMapMenuNeighborhood_local.h"

#include <algorithm>
#include <utility>

#include "engine/core/KyHash.h"
#include "game/menus/KyGameMenuUtils_playlist.h"

namespace
{
// Entry names are matched by hash, so this value has to come from the same function that is
// applied to them below.
constexpr uint32_t kModEnableMiniboss = KyHash::Compute("enableminiboss");

// Returns the first rule with this id, or null when the playlist has none; callers then pass over
// the patrol. The pointer refers into the playlist's own list and must not outlive it.
const KyPatrolRule* NeighborhoodFindPatrol(const KyLevelPlaylist& playlist, const KyStringFixed<64>& id)
{
    for (const KyPatrolRule& rule : playlist.GetPatrols())
        if (rule.id == id)
            return &rule;
    return nullptr;
}

// Both ends count as inside: with 2 to 4, the values 2, 3 and 4 pass. A range whose min exceeds
// its max accepts nothing.
bool NeighborhoodWithin(int32_t value, const KyLevelPlaylistRange& range)
{
    return value >= range.min && value <= range.max;
}

bool NeighborhoodHasMiniboss(const KyPatrolRule& rule)
{
    for (const auto& set : rule.modifierSets)
        for (const auto& entry : set)
            if (KyHash::Compute(entry.name.CStr()) == kModEnableMiniboss)
                return true;
    return false;
}

// Whether one of the block's level modifiers is one the patrol keeps away from.
bool NeighborhoodExcluded(const KyNodeMapMenuNeighborhood::Node& node, const KyPatrolRule& rule)
{
    // An exclusion needs both the stat id and the type text to match, so a modifier with the same
    // id but another type does not keep the patrol away.
    for (const KyModifierExclusion& exclusion : rule.exclusions)
        for (const KyLevelModifier& modifier : node.levelModifiers)
        {
            KyStringFixed<64> type;
            KyLevelModifier::GetTypeText(modifier, type);
            if (modifier.statId == exclusion.levelModifier && type == exclusion.levelModifierType)
                return true;
        }
    return false;
}
}  // namespace

// Appends to out without clearing it, and adds a block once even when several columns lead to it.
// StepPatrol draws an index into this list, so changing the order (sides, then ahead and behind
// for each column) would change the patrols' moves.
void KyNodeMapMenuNeighborhood::GetReachableNodes(int32_t x, int32_t y, bool allowLockbox, bool includeBackward,
                                                  std::vector<const Node*>& out) const
{
    const Node* block = GetNode(x, y);
    if (block == nullptr)
        return;
    auto qualifies = [allowLockbox](const Node* node) {
        return node != nullptr && node->levelNode && (allowLockbox || !node->lockbox);
    };
    auto add = [&out](const Node* node) {
        if (std::find(out.begin(), out.end(), node) == out.end())
            out.push_back(node);
    };
    // In row 0 the whole row counts, the patrol's own block included if it is a level, so a step
    // there can end where it began.
    if (y > 0)
    {
        for (int32_t direction : {kLeft, kRight})
            if (const Node* side = GetNeighbor(x, y, direction); qualifies(side))
                add(side);
    }
    else
    {
        // From the start row every start level is in reach.
        for (int32_t column = 0; column < m_width; ++column)
            if (const Node* node = GetNode(column, 0); node != nullptr && node->levelNode)
                add(node);
    }
    // Starts from the block's own gridX because x may be any of its columns. A block at column 3
    // with span 2 looks ahead and behind from columns 3 and 4.
    for (int32_t column = block->gridX; column < block->gridX + block->span; ++column)
    {
        if (const Node* ahead = GetNode(column, y + 1); qualifies(ahead))
            add(ahead);
        if (const Node* behind = GetNode(column, y - 1); includeBackward && qualifies(behind))
            add(behind);
    }
}

// Rules and states are paired by index, so just the part that both lists have is searched. A state
// with a negative coordinate matches no place.
bool KyNodeMapMenuNeighborhood::IsProgressiveRuleLocation(int32_t x, int32_t y, const KyLevelPlaylist& playlist,
                                                          const KyGameUserNodeMapInfo& info,
                                                          const std::vector<KyStringFixed<64>>& names)
{
    const size_t count = std::min(playlist.m_progressiveRules.size(), info.m_progRuleStates.size());
    for (size_t i = 0; i < count; ++i)
    {
        const KyGameUserNodeMapInfo::tProgRuleState& state = info.m_progRuleStates[i];
        if (state.activeX < 0 || state.activeY < 0 || state.activeX != x || state.activeY != y)
            continue;
        // A rule that is not in names does not end the search, since another one may be active on
        // the same block.
        if (std::find(names.begin(), names.end(), playlist.m_progressiveRules[i].name) != names.end())
            return true;
    }
    return false;
}

// Moves the patrol by one block or leaves it where it is; the caller has to compare positions to
// learn which. Steps before the last may go onto lockboxes, and going back a row is allowed in
// both cases.
void KyNodeMapMenuNeighborhood::StepPatrol(const Layout& layout, KyGameUserNodeMapInfo::tPatrol& patrol,
                                           const KyPatrolRule& rule, Generator& generator, bool lastMove)
{
    std::vector<const Node*> candidates;
    GetReachableNodes(patrol.x, patrol.y, !lastMove, true, candidates);
    // The last move ends inside the patrol's columns and off the places of
    // the progressive rules the patrol gives way to.
    if (lastMove)
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const Node* node) {
                                            return !NeighborhoodWithin(node->gridX, rule.columnRange) ||
                                                   IsProgressiveRuleLocation(node->gridX, node->gridY, layout.playlist,
                                                                             layout.info, rule.disabledByRules);
                                        }),
                         candidates.end());
    // With no way out there is no move, and no draw is taken.
    if (candidates.empty())
        return;
    // One draw gives the starting point and the loop goes round from there, so a block outside the
    // row range costs no second draw. With 3 candidates and a draw of 2, the order tried is 2, 0,
    // 1.
    const int32_t first = generator.RandIndex(int32_t(candidates.size()));
    for (size_t k = 0; k < candidates.size(); ++k)
    {
        const Node* node = candidates[(size_t(first) + k) % candidates.size()];
        if (NeighborhoodWithin(node->gridY, rule.rowRange))
        {
            patrol.x = int8_t(node->gridX);
            patrol.y = int8_t(node->gridY);
            return;
        }
    }
}

// Works by patrol state: 255 waits for a place, 1 is due to move, 0 rests on a block, and 2 has
// its modifiers taken off the map. Placing comes first and sets the state to 0, so a patrol placed
// in this call does not also move in it.
void KyNodeMapMenuNeighborhood::PlacePatrols(const Layout& layout, KyGameUserNodeMapInfo& info, Generator& generator)
{
    std::vector<KyGameUserNodeMapInfo::tPatrol>& patrols = info.GetPatrols();
    if (patrols.empty())
        return;
    // The level blocks of the block rows, each once, row by row.
    std::vector<const Node*> blocks;
    for (int32_t y = 0; y < m_height - 1; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if (const Node* node = GetNode(x, y); node != nullptr && !node->levelFile.IsEmpty() &&
                                                  std::find(blocks.begin(), blocks.end(), node) == blocks.end())
                blocks.push_back(node);
    std::vector<uint32_t> order(blocks.size());
    // The order is drawn whenever there are blocks, even if no patrol waits for a place, so the
    // moves further down start from the same point of the generator either way.
    if (!blocks.empty())
        generator.Permutation(order.data(), int32_t(blocks.size()));
    // Keeps two patrols placed in this call off the same block.
    std::vector<bool> taken(blocks.size(), false);
    for (KyGameUserNodeMapInfo::tPatrol& patrol : patrols)
    {
        const KyPatrolRule* rule = NeighborhoodFindPatrol(layout.playlist, patrol.id);
        // A patrol without a rule in the playlist is left as it is. One that finds no fitting
        // block also keeps state 255, so a later call can try it again.
        if (patrol.state != 255 || rule == nullptr)
            continue;
        for (uint32_t k : order)
        {
            const Node* node = blocks[k];
            if (taken[k] || !NeighborhoodWithin(node->gridY, rule->startRow) ||
                !NeighborhoodWithin(node->gridX, rule->startColumn))
                continue;
            patrol.x = int8_t(node->gridX);
            patrol.y = int8_t(node->gridY);
            patrol.state = 0;
            taken[k] = true;
            break;
        }
    }
    for (KyGameUserNodeMapInfo::tPatrol& patrol : patrols)
    {
        const KyPatrolRule* rule = NeighborhoodFindPatrol(layout.playlist, patrol.id);
        if (patrol.state != 1 || rule == nullptr)
            continue;
        // The maximum itself is never drawn; a plain value gives that many moves.
        const int32_t moves = rule->moveRange.min + generator.RandIndex(rule->moveRange.max - rule->moveRange.min);
        // A first value of -1 means that no step has ended on a good block yet.
        std::pair<int8_t, int8_t> good = {-1, -1};
        for (int32_t j = 0; j < moves; ++j)
        {
            // StepPatrol may leave the patrol in place, so the old position is kept for
            // comparison: a step that went nowhere does not record a good block.
            const std::pair<int8_t, int8_t> before = {patrol.x, patrol.y};
            StepPatrol(layout, patrol, *rule, generator, j == moves - 1);
            const Node* node = GetNode(patrol.x, patrol.y);
            if (node != nullptr && std::make_pair(patrol.x, patrol.y) != before && !node->lockbox && node->levelNode &&
                !NeighborhoodExcluded(*node, *rule) &&
                !IsProgressiveRuleLocation(patrol.x, patrol.y, layout.playlist, info, rule->disabledByRules))
                good = {patrol.x, patrol.y};
        }
        // A patrol never rests on a lockbox: it goes back to its last good block.
        const Node* rest = GetNode(patrol.x, patrol.y);
        // Say step 1 ends on a good block at 2,3, step 2 on a lockbox at 2,4, and the last step
        // finds nothing inside the column range: the patrol returns to 2,3. Without a good block
        // it stays where it is.
        if ((rest == nullptr || rest->lockbox || !rest->levelNode) && good.first >= 0)
        {
            patrol.x = good.first;
            patrol.y = good.second;
        }
        // AddPatrolModifiers looks for state 0, so it is set even when the patrol did not move.
        patrol.state = 0;
    }
    for (Node& node : m_nodes)
        node.patrolModifiers.erase(std::remove_if(node.patrolModifiers.begin(), node.patrolModifiers.end(),
                                                  [&patrols](const KyNodeMapMenuDataTypes::PatrolModifier& entry) {
                                                      return entry.patrol < 0 || entry.patrol >= int32_t(patrols.size()) ||
                                                             patrols[size_t(entry.patrol)].state == 2;
                                                  }),
                                   node.patrolModifiers.end());
}

// Returns an index into the boss settings that differs from bossIndex, or -1 when there is none.
// The generator is local and reseeded, so the same arguments give the same choice on each call.
int32_t KyNodeMapMenuNeighborhood::ChooseMinibossSetting(const KyLevelPlaylist& playlist, uint32_t seed,
                                                         int32_t bossMissions, int32_t bossIndex)
{
    const std::vector<KyLevelPlaylistBossSettings>& bosses = playlist.GetBossSettings();
    std::vector<int32_t> eligible;
    // A negative mission count is raised to 0 first; cast directly, it would become a huge
    // unsigned number.
    KyGameMenuUtils::GetMiniBossEntryIndices(bosses, uint32_t(std::max(bossMissions, 0)), eligible);
    if (eligible.empty())
        return -1;
    if (eligible.size() == 1)
        return eligible.front() != bossIndex ? eligible.front() : -1;
    Generator generator;
    generator.Reseed(seed);
    // Shuffles from the end: with 3 entries, index 2 is swapped with a draw below 3, then index 1
    // with a draw below 2. At least two entries are certain here, so the second can stand in when
    // the first is the boss itself.
    for (int32_t j = int32_t(eligible.size()) - 1; j >= 1; --j)
        std::swap(eligible[size_t(j)], eligible[size_t(generator.RandIndex(j + 1))]);
    return eligible[0] != bossIndex ? eligible[0] : eligible[1];
}

// Relies on state 0 and the stored position, both set by PlacePatrols, so it belongs after that
// call. The entries of all the rule's sets are tried, not those of one drawn set.
void KyNodeMapMenuNeighborhood::AddPatrolModifiers(const Layout& layout, KyGameUserNodeMapInfo& info)
{
    const std::vector<KyGameUserNodeMapInfo::tPatrol>& patrols = info.GetPatrols();
    const int32_t boss = KyNodeMapMenuUtils::GetBossIndex(info.m_bossMissionInfo, layout.playlist.GetBossSettings());
    for (size_t i = 0; i < patrols.size(); ++i)
    {
        const KyGameUserNodeMapInfo::tPatrol& patrol = patrols[i];
        Node* node = patrol.state == 0 ? MutableNode(patrol.x, patrol.y) : nullptr;
        const KyPatrolRule* rule = NeighborhoodFindPatrol(layout.playlist, patrol.id);
        if (node == nullptr || rule == nullptr || rule->modifierSets.empty())
            continue;
        Generator generator;
        // With a seed of its own, what one patrol draws does not depend on how many draws another
        // took. Index 1, 4 missions and a map seed of 100 give 105.
        generator.Reseed(uint32_t(i) + uint32_t(std::max(info.m_genMissions, 0)) + info.m_randSeed);
        // The product is formed in 64 bits before the cut to 32. An average of 300 in row 4 gives
        // 1200.
        const uint32_t performance = uint32_t(int64_t(info.m_avgPerfScorePerLevel) * node->gridY);
        // Starts from the patrol modifiers already on the block, so a second patrol there
        // continues the first one's counts.
        ModifierCounts counts;
        for (const KyNodeMapMenuDataTypes::PatrolModifier& entry : node->patrolModifiers)
            ++counts[entry.modifier.statId];
        for (const auto& set : rule->modifierSets)
            for (const auto& entry : set)
            {
                KyNodeMapMenuDataTypes::PatrolModifier added;
                // Through this index PlacePatrols can later drop the entry, once the patrol's
                // state is 2.
                added.patrol = int32_t(i);
                added.mainPercentChance = rule->mainPercentChance;
                const uint32_t stat = KyHash::Compute(entry.name.CStr());
                if (stat == kModEnableMiniboss)
                {
                    // The seed leaves out the patrol's index, so all mini-boss patrols of one
                    // build get the same setting, and the patrol's own generator is not advanced.
                    const int32_t setting = ChooseMinibossSetting(
                        layout.playlist, uint32_t(info.m_bossMissionInfo.bossMissions) + info.m_randSeed,
                        info.m_bossMissionInfo.bossMissions, boss);
                    // Skips this entry alone; the others in the sets are still tried.
                    if (setting < 0)
                        continue;
                    const KyLevelPlaylistBossSettings& settings = layout.playlist.GetBossSettings()[size_t(setting)];
                    added.modifier.statId = kModEnableMiniboss;
                    added.modifier.instanceName = settings.miniBossObjective;
                    added.icon = settings.miniBossIcon;
                }
                else
                {
                    // A reference into counts, created as 0 for a new stat, so a success raises
                    // the number that the next entry of this stat sees.
                    int32_t& count = counts[stat];
                    const KyLevelModifier::TextList none;
                    if (!KyLevelModifier::GenerateLevelModifier(added.modifier, generator, node->enemyCategoryBlacklist,
                                                                stat, entry.instance.CStr(),
                                                                KyHash::Compute(entry.instancelist.CStr()), count, none,
                                                                none, true, info.m_initPerfScoreOnGen, performance))
                        continue;
                    ++count;
                }
                node->patrolModifiers.push_back(added);
            }
    }
}

void KyNodeMapMenuNeighborhood::AddDeadMinibossMarkers(const Layout& layout, const KyGameUserNodeMapInfo& info)
{
    const std::vector<KyLevelPlaylistBossSettings>& bosses = layout.playlist.GetBossSettings();
    // An index outside the settings, such as a negative one, means there is no fallen mini-boss to
    // mark.
    if (info.m_deadMiniBoss < 0 || info.m_deadMiniBoss >= int32_t(bosses.size()))
        return;
    const KyLevelPlaylistBossSettings& settings = bosses[size_t(info.m_deadMiniBoss)];
    const std::vector<KyGameUserNodeMapInfo::tRemovedPatrol>& removed = info.GetRemovedPatrols();
    for (size_t i = 0; i < removed.size(); ++i)
    {
        Node* node = MutableNode(removed[i].x, removed[i].y);
        const KyPatrolRule* rule = NeighborhoodFindPatrol(layout.playlist, removed[i].id);
        if (node == nullptr || rule == nullptr || !NeighborhoodHasMiniboss(*rule))
            continue;
        KyNodeMapMenuDataTypes::PatrolModifier marker;
        // Here the index counts in the removed list, not in the list of current patrols that
        // AddPatrolModifiers uses.
        marker.patrol = int32_t(i);
        marker.modifier.instanceName = settings.miniBossObjective;
        marker.icon = settings.deadMiniBossIcon;
        node->patrolModifiers.push_back(marker);
    }
}
