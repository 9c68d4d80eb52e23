// The node-map generator after the layout: the trade-show start row, the
// placement rules with their guard sets, the clean-up of hazard picks that
// could pick nothing, and the forced placement that keeps the promises of the
// user's node-map modifiers. Every draw here is taken on the neighbourhood's
// counting generator, so that every machine takes the same number.
#include "game/menus/KyNodeMapMenuNeighborhood_local.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/objective/KyLevelModifierUtils.h"

namespace
{
// The first two hashes are compared with the stat ids of modifiers on blocks, the last two with
// the modIdHash of node-map modifiers.
constexpr uint32_t kModPickHazard = KyHash::Compute("pickhazard");
constexpr uint32_t kModExcludeHazard = KyHash::Compute("excludehazard");
constexpr uint32_t kNodeModDeltaLockboxCount = KyHash::Compute("deltalockboxcount");
constexpr uint32_t kNodeModDeltaMaxAllowed = KyHash::Compute("deltamaxallowed");
// Ends the repetition in EnforceNodeMapModifiers when a shortage cannot be filled, for instance
// because no block qualifies.
constexpr int32_t kMaxForcePasses = 10;
// Scores start at 0 and only go down, so a single penalty of this size brings a block to the limit
// at which ForcePlaceLockbox refuses it.
constexpr int32_t kForceDisqualified = -10000;

// The 64-bit parameters let signed and unsigned 32-bit values be compared without wrapping. Both
// ends count as inside.
bool NeighborhoodInRange(int64_t value, int64_t lo, int64_t hi) { return value >= lo && value <= hi; }

KyStringFixed<64> NeighborhoodModifierText(const KyLevelModifier& modifier)
{
    KyStringFixed<64> text;
    // Without a type text the parameter text stands in. The repeat checks and the hazard
    // exclusions both go through here, so they see the same text for the same modifier.
    if (!KyLevelModifier::GetTypeText(modifier, text))
        text = modifier.paramText;
    return text;
}

// Whether the node-map modifier asks for more blocks of a rule this block carries.
bool NeighborhoodNodeHasModifierRule(const KyGameUserNodeMapInfo::tNodeMapModifier& modifier,
                                     const KyNodeMapMenuNeighborhood::Node& node, const KyNodeConfigureInfo& configure)
{
    if (modifier.modIdHash != kNodeModDeltaMaxAllowed)
        return false;
    for (const KyModPlacementRule& rule : configure.modPlacementRules)
        if (KyHash::Compute(rule.id.CStr()) == modifier.ruleIdHash)
        {
            // PlaceRule records no empty ids, so a rule without an id is reported as not carried.
            if (rule.id.IsEmpty())
                return false;
            const uint32_t id = KyHash::Compute(rule.id.CStr());
            return std::find(node.ruleIds.begin(), node.ruleIds.end(), id) != node.ruleIds.end();
        }
    return false;
}
}  // namespace

// --- Trade-show start row -----------------------------------------------------------

void KyNodeMapMenuNeighborhood::BuildFirstTradeshowNode(const Layout& layout)
{
    // Cleared before anything can fail and set again once the node is complete, so a missing level
    // does not leave the node of an earlier call marked as present.
    m_hasFirstTradeshowNode = false;
    const KyLevelPlaylistLevel* level = layout.configure.tradeshowFirstLevel;
    if (level == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenuNeighborhood::BuildFirstTradeshowNode",
              "Failed to set FirstTradeShowLevel");
        return;
    }
    // Not in the grid; its modifiers come from the shared generator, not the map's.
    Node node;
    node.frame = level->frame;
    node.levelFile = level->file;
    // The sign of span tells the kind and its size the width: 2 gives a two-column level, -2 a
    // two-column block that is not a level.
    node.span = std::abs(level->span);
    node.levelNode = level->span > 0;
    node.unvisited = true;
    node.lockbox = level->lockbox;
    node.enemyCategoryBlacklist = level->enemyCategoryBlacklist;
    KyLevelPlaylist::GenerateLevelModifiers(*level, *KyRandNumManager::GetInstance(), node.levelModifiers);
    m_firstTradeshowNode = std::move(node);
    m_hasFirstTradeshowNode = true;
}

// The layout's startRowCount is the running tally here: it is set from the draw, lowered by the
// callback as levels are placed, and zeroed at the end so that nothing of it reaches later
// placement.
void KyNodeMapMenuNeighborhood::PlaceTradeshowStartRow(Layout& layout)
{
    if (!layout.configure.tradeshowMode)
    {
        m_hasFirstTradeshowNode = false;
        return;
    }
    BuildFirstTradeshowNode(layout);
    const int32_t count = KyNodeMapMenuUtils::DrawInRange(m_generator, layout.configure.tradeshowLevelCount);
    if (count < 1 || m_width <= 0)
        return;
    layout.startRowCount = count;
    std::vector<int32_t> offsets;  // where in each start block the players would stand; kept for nothing else
    VisitStartRow(layout, true, kFramesTradeshow, [&](int32_t c, int32_t span) {
        const Node* placed = span > 0 ? GetNode(c, 0) : nullptr;
        if (placed == nullptr || !placed->levelNode)
            return;
        layout.startRowCount = std::max(layout.startRowCount - 1, 0);
        // The draw has to stay although nothing reads the offsets: it moves m_generator on, and
        // without it the later draws would come out differently.
        offsets.push_back(c + m_generator.RandIndex(span));
        // Together with the 1 taken above, a level uses up as many as its span. A tally of 5 and a
        // span of 2 go to 4 and then 3; a tally of 1 stops at 0.
        layout.startRowCount = std::max(layout.startRowCount - (span - 1), 0);
        // Each start level has a lockbox right above it.
        if (m_height - 1 > 1 && GetNode(c, 1) == nullptr)
            Place(layout, c, 1, kKindLevel, true, kFramesAny);
    });
    layout.startRowCount = 0;
}

// --- Placement rules ----------------------------------------------------------------

bool KyNodeMapMenuNeighborhood::CanNodeTakeRule(const Node& node, const KyModPlacementRule& rule) const
{
    // hasRule concerns the current rule: PlaceRule clears it on all blocks beforehand, and
    // GenerateRuleModifiers sets it.
    if (!node.levelNode || node.lockbox || node.hasRule)
        return false;
    // A negative limit means no limit. The modifiers already present are compared, so with a limit
    // of 2 a block holding 2 is still accepted and one holding 3 is not.
    if (rule.maxAcceptedModifiers >= 0 && int32_t(node.ruleModifiers.size()) > rule.maxAcceptedModifiers)
        return false;
    const uint32_t frame = KyHash::Compute(node.frame.CStr());
    return std::find(rule.skipNodes.begin(), rule.skipNodes.end(), frame) == rule.skipNodes.end();
}

// Level modifiers are not counted, so they do not use up a stat's limit.
void KyNodeMapMenuNeighborhood::CountRuleModifierTypes(const Node& node, ModifierCounts& out)
{
    out.clear();
    for (const KyLevelModifier& modifier : node.ruleModifiers)
        ++out[modifier.statId];
}

// Gathers the rule modifiers' texts on adjoining blocks by stat, for GenerateRuleModifiers to pass
// on as the adjacent list. It has to run shortly before generating, because each placement can
// change what the neighbours hold.
void KyNodeMapMenuNeighborhood::CollectNeighbourModifierValues(const Node& node, NeighbourTexts& out) const
{
    out.clear();
    std::vector<const Node*> around;
    // A wide neighbour can touch several columns; the search keeps its texts from being listed
    // twice.
    auto add = [&around](const Node* other) {
        if (other != nullptr && std::find(around.begin(), around.end(), other) == around.end())
            around.push_back(other);
    };
    add(GetNode(node.gridX - 1, node.gridY));
    // The right-hand side begins after the full width: a block at column 3 with span 2 has columns
    // 2 and 5 beside it.
    add(GetNode(node.gridX + node.span, node.gridY));
    for (int32_t column = node.gridX; column < node.gridX + node.span; ++column)
    {
        if (node.gridY + 1 < m_height - 1)
            add(GetNode(column, node.gridY + 1));
        if (node.gridY > 0)
            add(GetNode(column, node.gridY - 1));
    }
    for (const Node* other : around)
        for (const KyLevelModifier& modifier : other->ruleModifiers)
            out[modifier.statId].push_back(NeighborhoodModifierText(modifier));
}

// Returns whether out holds a set to draw from. With no counts the sets are copied without looking
// at limits.
bool KyNodeMapMenuNeighborhood::FilterModifierSets(const KyLevelModifierSets& sets, const ModifierCounts& counts,
                                                   KyLevelModifierSets& out)
{
    out.clear();
    if (counts.empty())
    {
        out = sets;
        return !out.empty();
    }
    // A set stays while one of its names may still be used on the block.
    for (const auto& set : sets)
        for (const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry : set)
        {
            const uint32_t stat = KyHash::Compute(entry.name.CStr());
            const auto used = counts.find(stat);
            const int32_t limit = KyLevelModifierUtils::GetNodeLimit(stat);
            // A negative limit means unlimited, and a stat not counted yet has 0 uses. With a
            // limit of 1 and 1 used this entry fails, but the whole set stays if another of its
            // entries is still free.
            if (limit < 0 || (used != counts.end() ? used->second : 0) < limit)
            {
                out.push_back(set);
                // Without this, a set with two free entries would be listed twice and drawn more
                // often.
                break;
            }
        }
    return !out.empty();
}

// Draws one set and generates its entries in order, raising the caller's counts as it goes, so
// that each entry takes account of those before it.
void KyNodeMapMenuNeighborhood::GenerateRuleModifiers(const Layout& layout, const KyLevelModifierSets& sets,
                                                      ModifierCounts& counts, const NeighbourTexts& neighbours,
                                                      Node& node)
{
    // An empty list takes no draw and leaves hasRule as it was.
    if (sets.empty())
        return;
    const auto& set = sets[size_t(m_generator.RandIndex(int32_t(sets.size())))];
    const uint32_t performance = uint32_t(int64_t(layout.info.m_avgPerfScorePerLevel) * node.gridY);
    for (const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry : set)
    {
        const uint32_t stat = KyHash::Compute(entry.name.CStr());
        int32_t& count = counts[stat];
        // Rebuilt for each entry from the block itself, so a text added by the previous entry of
        // this set is already in it.
        KyLevelModifier::TextList sameType;
        for (const KyLevelModifier& modifier : node.ruleModifiers)
            if (modifier.statId == stat)
            {
                const KyStringFixed<64> text = NeighborhoodModifierText(modifier);
                if (!text.IsEmpty())
                    sameType.push_back(text);
            }
        static const KyLevelModifier::TextList kNone;
        const auto near = neighbours.find(stat);
        const KyLevelModifier::TextList& adjacent = near != neighbours.end() ? near->second : kNone;
        KyLevelModifier modifier;
        const uint32_t list = KyHash::Compute(entry.instancelist.CStr());
        // A failed entry adds nothing and does not raise the count; the rest of the set still gets
        // its turn.
        if (!KyLevelModifier::GenerateLevelModifier(modifier, m_generator, node.enemyCategoryBlacklist, stat,
                                                    entry.instance.CStr(), list, count, sameType, adjacent, true,
                                                    layout.info.m_initPerfScoreOnGen, performance))
            continue;
        ++count;
        // Done before push_back, which copies the modifier; a later change would not reach the
        // block.
        ApplyBossPreviewOverride(modifier);
        node.ruleModifiers.push_back(modifier);
    }
    // Set even if no entry succeeded, so the block is not tried again for this rule.
    node.hasRule = true;
}

// Puts guard modifiers on the blocks beside the given one and in row gridY - 1. Guards do not
// receive the rule's id here, so this does not make EnforceNodeMapModifiers count them as carrying
// the rule.
void KyNodeMapMenuNeighborhood::ApplyGuardSets(const Layout& layout, const Node& node, const KyModPlacementRule& rule)
{
    if (rule.guardSets.empty())
        return;
    std::vector<std::pair<int32_t, int32_t>> cells = {{node.gridX - 1, node.gridY}, {node.gridX + node.span, node.gridY}};
    const int32_t above = node.gridY - 1;
    // The guard range is tested for this row alone; the side cells are listed regardless of it.
    if (NeighborhoodInRange(above, rule.guardRange.min, rule.guardRange.max))
        for (int32_t column = node.gridX; column < node.gridX + node.span; ++column)
            cells.emplace_back(column, above);
    for (const auto& [x, y] : cells)
    {
        Node* guard = MutableNode(x, y);
        // A wide block can be listed under several cells. The first visit that generates on it
        // sets hasRule, and this test then turns the others away.
        if (guard == nullptr || !CanNodeTakeRule(*guard, rule))
            continue;
        ModifierCounts counts;
        CountRuleModifierTypes(*guard, counts);
        KyLevelModifierSets kept;
        if (!FilterModifierSets(rule.guardSets, counts, kept))
            continue;
        NeighbourTexts neighbours;
        // Collected anew for each guard, since the guarded block and earlier guards have received
        // modifiers by now.
        CollectNeighbourModifierValues(*guard, neighbours);
        GenerateRuleModifiers(layout, kept, counts, neighbours, *guard);
    }
}

// Visits the cells of the rule's rows in random order until the drawn number of blocks is reached
// or the cells run out. Fewer blocks than drawn is a normal result; EnforceNodeMapModifiers can
// add more for rules that a node-map modifier names.
void KyNodeMapMenuNeighborhood::PlaceRule(Layout& layout, const KyModPlacementRule& rule)
{
    if (rule.modifierSets.empty())
        return;
    // Drawn before the conditions below, so a rule that then fails them has still taken this draw.
    int32_t count = KyNodeMapMenuUtils::DrawInRange(m_generator, rule.maxAllowed);
    const KyGameUserNodeMapInfo& info = layout.info;
    if (count <= 0 || !NeighborhoodInRange(info.m_genDiff, rule.generationPerfMin, rule.generationPerfMax) ||
        !NeighborhoodInRange(std::max(info.m_genMissions, 0), rule.missionRange.min, rule.missionRange.max) ||
        (rule.requiresMothershipCoins && !info.m_genMcEnabled))
        return;
    // Rows 2 to 4 on a grid 6 wide give 18 cells. Working in 64 bits keeps a very wide range from
    // overflowing. The next test drops the whole rule, without trimming, when its range is
    // reversed or holds more cells than the grid.
    const int64_t cells = (int64_t(rule.rowRange.max) - rule.rowRange.min + 1) * m_width;
    if (cells <= 0 || cells > int64_t(m_cells.size()))
        return;
    // Marks left by the previous rule would shut its blocks out of this one.
    for (Node& node : m_nodes)
        node.hasRule = false;
    std::vector<uint32_t> order(static_cast<size_t>(cells));
    m_generator.Permutation(order.data(), int32_t(cells));
    std::vector<const Node*> chosen;
    for (uint32_t k : order)
    {
        // Turns the shuffled number into a cell: with width 6 and first row 2, k = 7 gives 19,
        // which is column 1 of row 3.
        const int32_t i = rule.rowRange.min * m_width + int32_t(k);
        Node* node = MutableNode(i % m_width, i / m_width);
        if (node == nullptr || !CanNodeTakeRule(*node, rule))
            continue;
        if (rule.lockboxSpace > 0)
        {
            bool near = false;
            // Scans the block's area widened by the space on each side. A block at column 3 with
            // span 2 and a space of 1 covers columns 2 to 5, one row up and one row down.
            for (int32_t dy = -rule.lockboxSpace; dy <= rule.lockboxSpace && !near; ++dy)
                for (int32_t dx = -rule.lockboxSpace; dx <= node->span - 1 + rule.lockboxSpace && !near; ++dx)
                {
                    const Node* other = GetNode(node->gridX + dx, node->gridY + dy);
                    near = other != nullptr && other != node && other->lockbox;
                }
            if (near)
                continue;
        }
        if (rule.ruleSpace > 0)
        {
            const int32_t v = rule.ruleSpace;
            // Blocks are too close when their rows differ by at most v and their columns overlap
            // once widened by v. With v = 1, a one-column block at column 4 is rejected for a
            // chosen block in the same row ending at column 3, but not for one ending at column 2.
            // Guards are not in chosen.
            const bool close = std::any_of(chosen.begin(), chosen.end(), [&](const Node* other) {
                return other->gridY >= node->gridY - v && other->gridY <= node->gridY + v &&
                       other->gridX <= node->gridX + node->span - 1 + v && other->gridX + other->span - 1 >= node->gridX - v;
            });
            if (close)
                continue;
        }
        ModifierCounts counts;
        CountRuleModifierTypes(*node, counts);
        NeighbourTexts neighbours;
        CollectNeighbourModifierValues(*node, neighbours);
        KyLevelModifierSets kept;
        // A block with no usable set is passed over without lowering count.
        if (!FilterModifierSets(rule.modifierSets, counts, kept))
            continue;
        // The block comes before its guards: hasRule is then set on it, and its new texts are
        // among the neighbour texts the guards collect.
        GenerateRuleModifiers(layout, kept, counts, neighbours, *node);
        ApplyGuardSets(layout, *node, rule);
        chosen.push_back(node);
        if (!rule.id.IsEmpty())
        {
            // This id ties the block to the node-map modifiers: both the forced-placement score
            // and the count of carrying blocks look for it.
            const uint32_t id = KyHash::Compute(rule.id.CStr());
            if (std::find(node->ruleIds.begin(), node->ruleIds.end(), id) == node->ruleIds.end())
                node->ruleIds.push_back(id);
        }
        if (--count <= 0)
            break;
    }
}

// --- Hazard picks -------------------------------------------------------------------

// A block that asks to pick a hazard loses that ask when every hazard its
// exclusions leave is one of the last picks: nothing would be left to pick.
void KyNodeMapMenuNeighborhood::RemoveExhaustedHazardPicks(const Layout& layout)
{
    const std::vector<KyLevelPlaylistHazard>& hazards = layout.playlist.m_hazards;
    std::vector<const Node*> seen;
    for (int32_t y = 0; y < m_height - 1; ++y)
        for (int32_t x = 0; x < m_width; ++x)
        {
            Node* node = MutableNode(x, y);
            if (node == nullptr || std::find(seen.begin(), seen.end(), node) != seen.end())
                continue;
            seen.push_back(node);
            bool picks = false;
            std::set<uint32_t> excluded;
            // Both lists are read together, since the ask may be in one and the exclusions in the
            // other.
            for (const auto* list : {&node->ruleModifiers, &node->levelModifiers})
                for (const KyLevelModifier& modifier : *list)
                {
                    picks = picks || modifier.statId == kModPickHazard;
                    if (modifier.statId != kModExcludeHazard)
                        continue;
                    const uint32_t name = KyHash::Compute(NeighborhoodModifierText(modifier).CStr());
                    // Names that match no hazard of the playlist are left out because the set's
                    // size is subtracted from the playlist's number further down. Being a set, it
                    // counts a hazard excluded twice once.
                    for (const KyLevelPlaylistHazard& hazard : hazards)
                        if (hazard.id == name)
                            excluded.insert(hazard.id);
                }
            // Without a known exclusion the ask stays, whatever the last picks are.
            if (!picks || excluded.empty())
                continue;
            // A last pick that names no hazard of the playlist is ignored: it
            // neither counts as a pick nor as an excluded one.
            int32_t lastPicks = 0;
            int32_t excludedPicks = 0;
            for (int32_t i = 0; i < layout.info.CountLastHazardPicks(); ++i)
            {
                const int32_t pick = layout.info.GetLastHazardPick(i);
                if (pick < 0 || pick >= int32_t(hazards.size()))
                    continue;
                ++lastPicks;
                if (excluded.count(hazards[size_t(pick)].id) != 0)
                    ++excludedPicks;
            }
            // With 5 hazards and 2 excluded, 3 are left. If 1 of 4 last picks is excluded, the
            // other 3 match those 3 and the ask goes. With 3 last picks, 1 of them excluded, 2 is
            // not 3 and the ask stays.
            if (int32_t(hazards.size()) - int32_t(excluded.size()) != lastPicks - excludedPicks)
                continue;
            for (auto* list : {&node->ruleModifiers, &node->levelModifiers})
                list->erase(std::remove_if(list->begin(), list->end(),
                                           [](const KyLevelModifier& m) { return m.statId == kModPickHazard; }),
                            list->end());
        }
}

// --- Forced placement ---------------------------------------------------------------

int32_t KyNodeMapMenuNeighborhood::ScoreForcedCandidate(const Layout& layout, const Node& node,
                                                        const KyModPlacementRule* rule) const
{
    int32_t score = 0;
    const auto& modifiers = layout.info.GetNodeMapModifiers();
    // Each node-map modifier whose rule the block already carries costs 100, which steers forced
    // changes towards blocks that serve no such modifier yet.
    for (const auto& modifier : modifiers)
        if (NeighborhoodNodeHasModifierRule(modifier, node, layout.configure))
            score -= 100;
    // For a rule the row range is a preference: a block outside it loses 500 but remains a
    // candidate. A block in range that serves one modifier, at -100, beats a bare one out of range
    // at -500. The lockbox tests further down do not apply.
    if (rule != nullptr)
        return score - (NeighborhoodInRange(node.gridY, rule->rowRange.min, rule->rowRange.max) ? 0 : 500);
    auto isLockbox = [](const Node* other) { return other != nullptr && other->lockbox; };
    if (isLockbox(GetNeighbor(node.gridX, node.gridY, kTowardHq)) ||
        isLockbox(GetNeighbor(node.gridX, node.gridY, kTowardStart)))
        score += kForceDisqualified;
    // An m_genDiff of 3 still uses the new-user rows; 4 uses the general ones.
    const KyLevelPlaylistRange& rows =
        layout.info.m_genDiff < 4 ? layout.configure.newUserLockboxRange : layout.configure.lockboxRange;
    if (!NeighborhoodInRange(node.gridY, rows.min, rows.max))
        score += kForceDisqualified;
    if (isLockbox(GetNeighbor(node.gridX, node.gridY, kLeft)) || isLockbox(GetNeighbor(node.gridX, node.gridY, kRight)))
        score += kForceDisqualified;
    return score;
}

namespace
{
// Candidates sorted by descending score (stable, so every machine takes the
// same order); one draw picks among those tied at the best score.
template <class Generator>
int32_t NeighborhoodPickBest(std::vector<std::pair<int32_t, int32_t>>& scored, Generator& generator)
{
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // The list must not be empty, as front() needs an element. Scores of 0, 0 and -100 give tied =
    // 2, so the draw is between the first two.
    int32_t tied = 0;
    while (tied < int32_t(scored.size()) && scored[size_t(tied)].second == scored.front().second)
        ++tied;
    // The result is a position in the newly sorted list, not a block index; callers read the block
    // index from the pair found there.
    return generator.RandIndex(tied);
}
}  // namespace

// Empties the block and configures it again as a lockbox in the same cells. A block that is no
// level, or is a lockbox already, is left alone.
void KyNodeMapMenuNeighborhood::ConvertNodeToLockbox(Layout& layout, Node& node)
{
    if (!node.levelNode || node.lockbox)
        return;
    node.widgets[0].clear();
    node.widgets[1].clear();
    node.widgets[2].clear();
    node.levelModifiers.clear();
    node.ruleModifiers.clear();
    std::vector<const KyLevelPlaylistLevel*> candidates;
    // The search stops at the first lockbox level, so the candidate list has one entry, or none if
    // the playlist has no such level.
    for (const KyLevelPlaylistLevel& level : layout.playlist.GetLevels())
        if (level.lockbox)
        {
            candidates.push_back(&level);
            break;
        }
    std::map<uint32_t, int32_t> groups;
    const int32_t span = node.span;
    if (ConfigureNode(layout, node, node.gridX, node.gridY, 100, candidates, groups) == 0)
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenuNeighborhood::ConvertNodeToLockbox",
              "Failed to convert node to lockbox");
    // The grid keeps the block's cells.
    node.span = span;
}

bool KyNodeMapMenuNeighborhood::ForcePlaceLockbox(Layout& layout)
{
    static constexpr const char* kFunction = "KyNodeMapMenuNeighborhood::ForcePlaceLockbox";
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Attempting to force place lockbox");
    std::vector<std::pair<int32_t, int32_t>> scored;  // (block index, score)
    // Candidates are one-column levels outside the last row. Their index in m_nodes is stored with
    // the score because sorting loses the original position.
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].levelNode && !m_nodes[i].lockbox && m_nodes[i].span == 1 && m_nodes[i].gridY < m_height - 1)
            scored.emplace_back(int32_t(i), ScoreForcedCandidate(layout, m_nodes[i], nullptr));
    if (scored.empty())
        return false;
    const auto& [index, score] = scored[size_t(NeighborhoodPickBest(scored, m_generator))];
    // This is the best score, so a refusal means that all candidates are disqualified. A score of
    // -100 passes; -10000 and -10100 do not. The draw has been taken by then in either case.
    if (score <= kForceDisqualified)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Failed to place lockbox (no candidates have sufficient score)");
        return false;
    }
    Node& node = m_nodes[size_t(index)];
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Forcing %d,%d to be a lockbox (score=%d)", node.gridX, node.gridY,
          score);
    ConvertNodeToLockbox(layout, node);
    return true;
}

// Passes on all the rule's sets, without the limit filter that PlaceRule applies. The id is
// recorded whatever was generated, and EnforceNodeMapModifiers counts by that id.
void KyNodeMapMenuNeighborhood::ApplyRuleToNode(const Layout& layout, Node& node, const KyModPlacementRule& rule)
{
    ModifierCounts counts;
    CountRuleModifierTypes(node, counts);
    NeighbourTexts neighbours;
    CollectNeighbourModifierValues(node, neighbours);
    GenerateRuleModifiers(layout, rule.modifierSets, counts, neighbours, node);
    const uint32_t id = KyHash::Compute(rule.id.CStr());
    if (std::find(node.ruleIds.begin(), node.ruleIds.end(), id) == node.ruleIds.end())
        node.ruleIds.push_back(id);
}

// Unlike with lockboxes there is no lowest score: if the best block lies outside the rule's rows,
// it is used all the same.
void KyNodeMapMenuNeighborhood::ForcePlaceRule(Layout& layout, const KyModPlacementRule& rule)
{
    static constexpr const char* kFunction = "KyNodeMapMenuNeighborhood::ForcePlaceRule";
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Attempting to force place rule");
    std::vector<std::pair<int32_t, int32_t>> scored;
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].levelNode && !m_nodes[i].lockbox && m_nodes[i].gridY < m_height - 1)
            scored.emplace_back(int32_t(i), ScoreForcedCandidate(layout, m_nodes[i], &rule));
    if (scored.empty())
        return;
    const auto& [index, score] = scored[size_t(NeighborhoodPickBest(scored, m_generator))];
    Node& node = m_nodes[size_t(index)];
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Forcing %d,%d to be place rule %s (score=%d)", node.gridX,
          node.gridY, rule.id.CStr(), score);
    ApplyRuleToNode(layout, node, rule);
}

// Forces whatever is short, then counts again in a new pass. Lockboxes come first within a pass,
// since converting a block clears its modifiers and could wipe out a rule just placed on it.
void KyNodeMapMenuNeighborhood::EnforceNodeMapModifiers(Layout& layout)
{
    const auto& modifiers = layout.info.GetNodeMapModifiers();
    int32_t extra = 0;
    // Several modifiers add up: amounts of 1 and 2 give 3. Opposite amounts can cancel out, and
    // the lockbox part is then skipped.
    for (const auto& modifier : modifiers)
        if (modifier.modIdHash == kNodeModDeltaLockboxCount)
            extra += modifier.param0;
    for (int32_t pass = 0; pass < kMaxForcePasses; ++pass)
    {
        bool forced = false;
        if (extra != 0)
        {
            const int32_t needed = layout.playlist.m_lockboxCount.min + extra;
            const int32_t count = CountLockboxes();
            // With a playlist minimum of 2, an extra of 1 and 1 lockbox present, needed is 3 and
            // two placements are tried. A failed try is not repeated until the next pass.
            for (int32_t i = count; i < needed; ++i)
                ForcePlaceLockbox(layout);
            // Records that a shortage was found, not that it was filled, so even a successful pass
            // is followed by another that recounts.
            forced = forced || count < needed;
        }
        for (const auto& modifier : modifiers)
        {
            if (modifier.modIdHash != kNodeModDeltaMaxAllowed)
                continue;
            const KyModPlacementRule* rule = nullptr;
            for (const KyModPlacementRule& candidate : layout.configure.modPlacementRules)
                if (KyHash::Compute(candidate.id.CStr()) == modifier.ruleIdHash)
                {
                    rule = &candidate;
                    break;
                }
            // A modifier that names no known rule is passed over.
            if (rule == nullptr)
                continue;
            int32_t carrying = 0;
            for (const Node& node : m_nodes)
                carrying += std::count(node.ruleIds.begin(), node.ruleIds.end(), modifier.ruleIdHash) != 0 ? 1 : 0;
            // With a minimum of 3 and 1 block carrying the rule, two are forced. If nothing scores
            // better, a block that already carries it can be chosen again; the number then does
            // not rise, and the next pass finds the shortage once more.
            for (int32_t i = carrying; i < rule->maxAllowed.min; ++i)
                ForcePlaceRule(layout, *rule);
            forced = forced || carrying < rule->maxAllowed.min;
        }
        if (!forced)
            break;
    }
}
