// The level modifiers of a chosen block: its rules, its own modifiers, the
// patrols that catch it, the progressive rules standing on it, the node-map
// buffs and its hazards, and the objective playlist of its level. Every draw
// that shapes them comes from a local generator seeded from map values, so
// every machine assembles the same list for the same block.
#include <algorithm>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/online/KyBuildMode.h"

namespace
{
using Generator = KyRandNumGenerator<KyRandomSeed>;
using Node = KyNodeMapMenuDataTypes::CityBlockNode;

// Each caller gets a generator of its own, started from a seed. Draws made elsewhere cannot shift
// its sequence, and the same seed gives the same draws again.
Generator LocalGenerator(uint32_t seed)
{
    Generator generator;
    generator.Reseed(seed);
    return generator;
}

// True if at least one of the names is in the list. The comparison is exact and case-sensitive,
// and an empty list or no names gives false.
bool NameListed(const std::vector<KyStringFixed<64>>& list, const std::vector<KyStringFixed<64>>& names)
{
    for (const KyStringFixed<64>& name : names)
        for (const KyStringFixed<64>& entry : list)
            if (std::string(entry.CStr()) == name.CStr())
                return true;
    return false;
}

// A patrol or rule kept off a block by a modifier the block's level already has.
bool ExcludedByLevelModifiers(const std::vector<KyModifierExclusion>& exclusions, const Node& node)
{
    for (const KyModifierExclusion& exclusion : exclusions)
    {
        // Only exclusions of kind 0 compare against level modifiers here. The type text must match
        // exactly, so an empty type matches only an empty text, unlike in DoesRuleApplyToNode,
        // where it matches every text.
        if (exclusion.kind != 0)
            continue;
        for (const KyLevelModifier& modifier : node.levelModifiers)
            if (modifier.statId == exclusion.levelModifier &&
                std::string(modifier.paramText.CStr()) == exclusion.levelModifierType.CStr())
                return true;
    }
    return false;
}
}  // namespace

// Tries the playlist already set on the menu, then the one whose id is stored with the node map,
// then the library's default. Null is possible without a library, so the callers test for it.
const KyLevelPlaylist* KyNodeMapMenu::GetMapPlaylist() const
{
    if (m_mapPlaylist != nullptr)
        return m_mapPlaylist;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    if (library == nullptr)
        return nullptr;
    const uint32_t id = m_nodeMapInfo.m_versionHashId;
    // Id 0 stands for no stored playlist and skips the lookup. An id the library does not know
    // falls back to the default as well.
    const KyLevelPlaylist* playlist = id != 0 ? library->GetPlaylistById(id) : nullptr;
    return playlist != nullptr ? playlist : library->GetDefaultPlaylist();
}

uint32_t KyNodeMapMenu::GetVisitedCellCount() const
{
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // number. The rule seeds below multiply by this count plus one.
    return uint32_t(std::max(m_nodeMapInfo.CountVisited(), 0));
}

// The shared upper bound for every loop over progressive rules. It keeps the rule index inside
// pending.instances and keeps 1u << i inside the 8-bit masks, so loops that write to the pending
// record must use it and not the size of the list.
int32_t KyNodeMapMenu::GetProgressiveRuleCount(const KyLevelPlaylist& playlist)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::GetProgressiveRuleCount";
    const int32_t count = int32_t(playlist.m_progressiveRules.size());
    // The pending record keeps four instances and 8-bit masks: the rest are left out.
    if (count > kMaxProgressiveRules)
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignoring %d progressive rules past the first %d",
              count - kMaxProgressiveRules, kMaxProgressiveRules);
    return std::min(count, kMaxProgressiveRules);
}

// Turns a playlist entry into a finished modifier. The result is false if the generator function
// fails, and the callers then leave the entry out. Without a node there is no enemy blacklist and
// no score for the row.
bool KyNodeMapMenu::GenerateModifier(const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry, Generator& generator, const Node* node,
                                     bool withScores, KyLevelModifier& out) const
{
    static const std::vector<uint32_t> kNoBlacklist;
    static const KyLevelModifier::TextList kNone;
    const uint32_t perfA = withScores ? m_nodeMapInfo.m_initPerfScoreOnGen : 0u;
    // The second score grows with the row: at an average of 200 per level, a block in row 3 gets
    // 600 and a block in row 0 gets 0.
    const uint32_t perfB =
        withScores && node != nullptr ? uint32_t(node->gridY) * m_nodeMapInfo.m_avgPerfScorePerLevel : 0u;
    return KyLevelModifier::GenerateLevelModifier(out, generator, node != nullptr ? node->enemyCategoryBlacklist : kNoBlacklist,
                                                  KyHash::Compute(entry.name.CStr()), entry.instance.CStr(),
                                                  KyHash::Compute(entry.instancelist.CStr()), 0, kNone, kNone,
                                                  withScores, perfA, perfB);
}

// Replaces each "pickhazard" request in the list by the modifiers of one drawn hazard. It has to
// run after the other parts have added theirs, since requests and "excludehazard" entries may come
// from any of them.
void KyNodeMapMenu::AddHazardModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::AddHazardModifiers";
    KyGameUserNodeMapInfo& info = m_nodeMapInfo;
    // Cleared before the first return, so picks made for another block do not stay behind when
    // this one asks for none.
    info.ClearPendingHazardPicks();
    const uint32_t pickId = KyHash::Compute("pickhazard");
    // The requests are taken out of the list while they are counted; the count is the number of
    // hazards to draw.
    const auto picks = std::erase_if(modifiers, [pickId](const KyLevelModifier& m) { return m.statId == pickId; });
    if (picks == 0)
        return;
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    if (playlist == nullptr || playlist->m_hazards.empty())
        return;
    const std::vector<KyLevelPlaylistHazard>& hazards = playlist->m_hazards;
    std::vector<bool> excluded(hazards.size(), false);
    const uint32_t excludeId = KyHash::Compute("excludehazard");
    for (const KyLevelModifier& modifier : modifiers)
    {
        if (modifier.statId != excludeId)
            continue;
        // An exclusion names its hazard by text, and the hash of that text is compared with the
        // hazard ids.
        const uint32_t hash = KyHash::Compute(modifier.paramText.CStr());
        for (size_t i = 0; i < hazards.size(); ++i)
            if (hazards[i].id == hash)
            {
                excluded[i] = true;
                break;
            }
    }
    // The exclusions have done their work and are not passed on to the level.
    std::erase_if(modifiers, [excludeId](const KyLevelModifier& m) { return m.statId == excludeId; });
    // The seed differs for each block of the grid: with a random seed of 1000 and a width of 7,
    // block (2,3) gives 1000 + 21 + 2 = 1023. One generator serves all requests, so their order
    // affects the result.
    Generator generator = LocalGenerator(info.m_randSeed + uint32_t(node.gridY) * uint32_t(info.GetWidth()) +
                                         uint32_t(node.gridX));
    for (size_t request = 0; request < picks; ++request)
    {
        // Built anew for each request, because the filter below removes entries from it.
        std::vector<int32_t> candidates;
        for (size_t i = 0; i < hazards.size(); ++i)
            if (!excluded[i])
                candidates.push_back(int32_t(i));
        if (candidates.empty())
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction,
                  "Trying to pick hazards, but there are no acceptable hazards for this node!");
            KyLog(kLogDebug, g_logChannelDefault, kFunction, "No hazard was able to be picked at this time");
            continue;
        }
        // A stored pick that names no hazard of this playlist is not one of them.
        int32_t used = info.CountPendingHazardPicks();
        for (int32_t last = 0; last < 2; ++last)
            if (const int32_t pick = info.GetLastHazardPick(last); pick >= 0 && size_t(pick) < hazards.size())
                ++used;
        int32_t pick = -1;
        // Hazards used last or already picked for this block are held back only while there are
        // more candidates than used picks. With three candidates and two used, at least one
        // remains; with two and two the filter is skipped and a hazard may repeat, so the list
        // cannot run empty here.
        if (used > 0 && used < int32_t(candidates.size()))
        {
            const auto held = [&info](int32_t index) {
                return info.IsLastHazardPick(index) || info.IsPendingHazardPick(index);
            };
            std::erase_if(candidates, held);
        }
        if (!candidates.empty())
            pick = candidates[size_t(generator.RandIndex(int32_t(candidates.size())))];
        if (pick < 0)
        {
            KyLog(kLogDebug, g_logChannelDefault, kFunction, "No hazard was able to be picked at this time");
            continue;
        }
        const int32_t current = info.CountPendingHazardPicks();
        // The record has room for two pending picks. A third request is reported and ends the
        // loop, and its hazard adds nothing.
        if (current >= 2)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to add %d hazards to node", current + 1);
            break;
        }
        // Stored before the next request is handled, which then counts this pick and can hold it
        // back.
        info.SetPendingHazardPick(current, pick);
        AddHazardGroupModifiers(node, hazards[size_t(pick)].modifiers, generator, modifiers);
    }
}

void KyNodeMapMenu::AddHazardGroupModifiers(const Node& node, const KyGameObjectiveDataTypes::KyLevelModifierSet& group,
                                            Generator& generator, std::vector<KyLevelModifier>& modifiers)
{
    // The hazard's entries draw from the same generator as the pick itself, so changing the order
    // or number of entries also changes the picks that follow.
    for (const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry : group)
    {
        KyLevelModifier modifier;
        if (GenerateModifier(entry, generator, &node, true, modifier))
            modifiers.push_back(modifier);
    }
}

void KyNodeMapMenu::AddNodeLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers) const
{
    modifiers.insert(modifiers.end(), node.levelModifiers.begin(), node.levelModifiers.end());
}

void KyNodeMapMenu::AddRuleModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers) const
{
    modifiers.insert(modifiers.end(), node.ruleModifiers.begin(), node.ruleModifiers.end());
}

// First rolls the patrols listed on the block itself. Only a block with no patrol entries goes on
// to look at patrols standing on reachable neighbours. The indices of patrols that added something
// go to usedPatrols, from which AssembleLevelModifiers builds its mask.
void KyNodeMapMenu::AddPatrolLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers,
                                            std::vector<int32_t>& usedPatrols,
                                            const std::vector<KyStringFixed<64>>& activeRules)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::AddPatrolLevelModifiers";
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    if (playlist == nullptr)
        return;
    const std::vector<KyGameUserNodeMapInfo::tPatrol>& patrols = m_nodeMapInfo.GetPatrols();
    // The seed moves with the patrol step, so the same block rolls differently once the patrols
    // have moved on. At step 2 with a map seed of 100, block (1,4) gets 3 * 100 + 4 + 1 = 305.
    const uint32_t seed =
        (m_nodeMapInfo.m_currentPatrolStep + 1) * m_map.GetGenerator().GetSeed() + uint32_t(node.gridY) +
        uint32_t(node.gridX);
    // Finds the rule for a patrol, or null if the playlist has none by that name, if a progressive
    // rule active on this block disables it, or if the block's own level modifiers exclude it.
    const auto usable = [&](const KyGameUserNodeMapInfo::tPatrol& patrol) -> const KyPatrolRule* {
        const KyPatrolRule* rule = playlist->FindPatrolByName(patrol.id.CStr());
        if (rule == nullptr || NameListed(rule->disabledByRules, activeRules) ||
            ExcludedByLevelModifiers(rule->exclusions, node))
            return nullptr;
        return rule;
    };
    const auto add = [&](const KyNodeMapMenuDataTypes::PatrolModifier& entry) {
        modifiers.push_back(entry.modifier);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Added patrol modifier stat id 0x%x type %s amount %s to node %d,%d",
              entry.modifier.statId, entry.modifier.paramText.CStr(), entry.modifier.amountText.CStr(), node.gridX,
              node.gridY);
        // A patrol with several modifiers is listed once.
        if (std::find(usedPatrols.begin(), usedPatrols.end(), entry.patrol) == usedPatrols.end())
            usedPatrols.push_back(entry.patrol);
    };
    Generator generator = LocalGenerator(seed);
    // One roll per patrol, shared by all its entries; -1 means not rolled yet. A roll of 40 adds
    // the patrol's entries with a chance of 50 and leaves out those with 30.
    std::vector<int32_t> rolls(patrols.size(), -1);
    const size_t before = modifiers.size();
    for (const KyNodeMapMenuDataTypes::PatrolModifier& entry : node.patrolModifiers)
    {
        // Entries without a usable patrol are skipped before the roll and use up no number.
        if (entry.patrol < 0 || size_t(entry.patrol) >= patrols.size() || usable(patrols[size_t(entry.patrol)]) == nullptr)
            continue;
        int32_t& roll = rolls[size_t(entry.patrol)];
        if (roll < 0)
            roll = generator.RandIndex(100);
        if (roll < int32_t(entry.mainPercentChance))
            add(entry);
    }
    // A block with patrol entries stops here even if none of its rolls succeeded, so a failed roll
    // does not open the way for a neighbour's patrol.
    if (modifiers.size() != before || !node.patrolModifiers.empty() || node.gridY >= m_nodeMapInfo.GetHeight())
        return;
    // A block without a patrol of its own may be caught by a neighbour's.
    Generator neighbours = LocalGenerator(seed);
    std::vector<const Node*> reachable;
    // The last flag is the one CollectNodesAtDistance calls includeBackward, so blocks behind this
    // one count as neighbours too.
    m_map.GetReachableNodes(node.gridX, node.gridY, false, true, reachable);
    for (const Node* block : reachable)
        for (const KyGameUserNodeMapInfo::tPatrol& patrol : patrols)
        {
            if (patrol.x != block->gridX || patrol.y != block->gridY)
                continue;
            const KyPatrolRule* rule = usable(patrol);
            if (rule == nullptr)
                continue;
            // Every usable patrol standing on a neighbour takes one number, in the order of blocks
            // and then patrols. That order is part of the result.
            if (neighbours.RandIndex(100) >= int32_t(rule->percentChance))
                continue;
            // The catch succeeded, but the block has nothing to hand over: its other patrols are
            // not tried and the search goes on with the next block.
            if (block->patrolModifiers.empty())
                break;
            // All patrol entries of the neighbour are taken without a roll against their own
            // chance, and the first successful catch ends the search.
            for (const KyNodeMapMenuDataTypes::PatrolModifier& entry : block->patrolModifiers)
                add(entry);
            return;
        }
}

// Lists the rules that count as present on block (x, y): those whose stored place is there and
// those just placed there in pending. It needs the result of ChooseProgressiveRuleLocations, or
// newly placed rules would be missed.
void KyNodeMapMenu::CollectActiveRuleNames(int32_t x, int32_t y, const KyGameUserNodeMapInfo::tProgRuleStateChanges& pending,
                                           std::vector<KyStringFixed<64>>& out) const
{
    out.clear();
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    if (playlist == nullptr)
        return;
    // Bounded by the stored states as well, since a saved map may hold fewer states than the
    // playlist has rules.
    const int32_t count = std::min(GetProgressiveRuleCount(*playlist), int32_t(m_nodeMapInfo.m_progRuleStates.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        const KyGameUserNodeMapInfo::tProgRuleState& state = m_nodeMapInfo.m_progRuleStates[size_t(i)];
        const bool active = state.activeX == x && state.activeY == y;
        const bool placed = pending.instances[i][0] == x && pending.instances[i][1] == y;
        const KyStringFixed<64>& name = playlist->m_progressiveRules[size_t(i)].name;
        // Two rules may share a name; the list keeps it once.
        if ((active || placed) && !NameListed(out, {name}))
            out.push_back(name);
    }
}

// Applies the rules that stand on this block and notes in pending what should happen to each
// afterwards. The pending record must already hold the chosen places, and it goes to
// SetRuleStateChanges only after this call.
void KyNodeMapMenu::AddProgressiveLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers,
                                                 KyGameUserNodeMapInfo::tProgRuleStateChanges& pending)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::AddProgressiveLevelModifiers";
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    if (playlist == nullptr)
        return;
    const int32_t count = GetProgressiveRuleCount(*playlist);
    for (int32_t i = 0; i < count; ++i)
    {
        if (size_t(i) >= m_nodeMapInfo.m_progRuleStates.size())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Number of Node map rule states did not match playlist rule count");
            continue;
        }
        const KyProgressiveModPlacementRule& rule = playlist->m_progressiveRules[size_t(i)];
        const KyGameUserNodeMapInfo::tProgRuleState& state = m_nodeMapInfo.m_progRuleStates[size_t(i)];
        // Having a place is not enough: the rule must still be enabled and the row must lie within
        // its trigger range, both ends included.
        if (!state.enabled || node.gridY < rule.triggerRowRange.min || node.gridY > rule.triggerRowRange.max)
            continue;
        const bool active = state.activeX == node.gridX && state.activeY == node.gridY;
        const bool placed = pending.instances[i][0] == node.gridX && pending.instances[i][1] == node.gridY;
        if (!active && !placed)
            continue;
        // A fresh generator for each rule, so one rule's draws do not shift another's. With a map
        // seed of 10, rule index 1 and 4 visited blocks the seed is 10 * 2 * 5 = 100; larger
        // products wrap around as unsigned values.
        Generator generator = LocalGenerator(m_map.GetGenerator().GetSeed() * uint32_t(i + 1) * (GetVisitedCellCount() + 1));
        ApplyProgressiveRule(generator, rule, node, modifiers);
        // A rule that applies once is marked for disabling, the others for a reset. Rule index 2
        // sets bit 0x4 in one of the two masks.
        if (rule.applyOnce)
            pending.disableMask = uint8_t(pending.disableMask | (1u << i));
        else
            pending.resetMask = uint8_t(pending.resetMask | (1u << i));
    }
}

bool KyNodeMapMenu::ApplyProgressiveRule(Generator& generator, const KyProgressiveModPlacementRule& rule, const Node&,
                                         std::vector<KyLevelModifier>& modifiers) const
{
    // Returning early avoids a draw from an empty range. A rule without variants is no failure,
    // and the result is true on both paths.
    if (rule.variants.empty())
        return true;
    const KyGameObjectiveDataTypes::KyLevelModifierSet& variant =
        rule.variants[size_t(generator.RandIndex(int32_t(rule.variants.size())))];
    for (const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry : variant)
    {
        KyLevelModifier modifier;
        // No node and no scores are passed, so a rule's modifiers do not depend on the block's
        // blacklist or row.
        if (GenerateModifier(entry, generator, nullptr, false, modifier))
            modifiers.push_back(modifier);
    }
    return true;
}

// Each stored "applyalienbuff" record becomes an "alienbuff" modifier whose instance is the
// record's string0. Records with another id are ignored.
void KyNodeMapMenu::AddLevelModifiersFromNodeMapModifiers(std::vector<KyLevelModifier>& modifiers) const
{
    if (GetMapPlaylist() == nullptr)
        return;
    const uint32_t buffId = KyHash::Compute("applyalienbuff");
    for (const KyGameUserNodeMapInfo::tNodeMapModifier& record : m_nodeMapInfo.GetNodeMapModifiers())
    {
        if (record.modIdHash != buffId)
            continue;
        KyGameObjectiveDataTypes::KyLevelPlaylistModifier entry;
        entry.name = "alienbuff";
        entry.instance = record.string0;
        KyLevelModifier modifier;
        if (GenerateModifier(entry, *KyRandNumManager::GetInstance(), nullptr, false, modifier))
            modifiers.push_back(modifier);
    }
}

// --- Progressive rule locations ---------------------------------------------------------------

void KyNodeMapMenu::ChooseProgressiveRuleLocations(const Node& node, uint32_t genDifficulty,
                                                   uint32_t performanceLevel,
                                                   KyGameUserNodeMapInfo::tProgRuleStateChanges& pending) const
{
    // For each rule in turn: skip it if it is not due, roll its chance, then look for a block. The
    // outcome goes only into pending; the method is const and the stored states stay as they are
    // until AssembleLevelModifiers hands the record over.
    static constexpr const char* kFunction = "KyNodeMapMenu::ChooseProgressiveRuleLocations";
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    if (playlist == nullptr)
        return;
    const int32_t count = GetProgressiveRuleCount(*playlist);
    const std::vector<KyGameUserNodeMapInfo::tProgRuleState>& states = m_nodeMapInfo.m_progRuleStates;
    for (int32_t i = 0; i < count; ++i)
    {
        const KyProgressiveModPlacementRule& rule = playlist->m_progressiveRules[size_t(i)];
        // In build mode 1 "bosspreview" gets no place, and "checkpoint" gets none while the
        // current block carries a "label" modifier with the text "subway". Both leave before any
        // bit in pending is set.
        if (KyBuildMode::Get() == 1)
        {
            if (std::string(rule.name.CStr()) == "bosspreview")
                continue;
            static constexpr uint32_t kLabel = KyHash::Compute("label");
            const bool subway = std::any_of(node.levelModifiers.begin(), node.levelModifiers.end(),
                                            [](const KyLevelModifier& modifier) {
                                                return modifier.statId == kLabel &&
                                                       std::string(modifier.paramText.CStr()) == "subway";
                                            });
            if (subway && std::string(rule.name.CStr()) == "checkpoint")
                continue;
        }
        if (size_t(i) >= states.size())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Number of Node map rule states did not match playlist rule count");
            continue;
        }
        const KyGameUserNodeMapInfo::tProgRuleState& state = states[size_t(i)];
        // Rules that are disabled or not active for this row, difficulty and performance level
        // leave no trace in pending.
        if (!state.enabled || !rule.IsActive(node.gridY, genDifficulty, performanceLevel))
            continue;
        Generator generator =
            LocalGenerator(m_map.GetGenerator().GetSeed() * uint32_t(i + 1) * (GetVisitedCellCount() + 1));
        const int32_t roll = generator.RandIndex(100);
        // A negative percentage becomes 0 first, because converting a negative float to an
        // unsigned type is undefined. Fractions are cut off, so 35.9 counts as 35.
        uint32_t chance = state.percent > 0.0f ? uint32_t(state.percent) : 0u;
        // On the last row where the rule may spawn, the chance becomes 100. The roll lies between
        // 0 and 99, so it cannot fail there.
        if (rule.forceApplyToTopRow && node.gridY == rule.spawnRowRange.max)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  "Artificially increasing chance of progressive level mod %s on top row", rule.name.CStr());
            chance = 100;
        }
        const uint8_t bit = uint8_t(1u << i);
        // With a chance of 35 a roll of 34 passes and 35 does not. A rule that already has a place
        // on the map is not placed again, however the roll went. In both cases only the incMask
        // bit is set.
        if (uint32_t(roll) >= chance || (state.activeX >= 0 && state.activeY >= 0))
        {
            pending.incMask = uint8_t(pending.incMask | bit);
            continue;
        }
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Choosing location for progressive rule %s",
              rule.name.CStr());
        int32_t x = -1;
        int32_t y = -1;
        // Continues with the generator that made the roll. If no block fits, the rule is treated
        // like one whose roll failed.
        if (!ChooseProgressiveRuleLocation(generator, rule, node.gridX, node.gridY, rule.spawnDistance.min,
                                           rule.spawnDistance.max, rule.spawnRowRange.min, rule.spawnRowRange.max, x,
                                           y))
        {
            pending.incMask = uint8_t(pending.incMask | bit);
            continue;
        }
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully chose location for progressive rule %s:%d,%d",
              rule.name.CStr(), x, y);
        pending.instances[i][0] = int8_t(x);
        pending.instances[i][1] = int8_t(y);
        // For a place on another block the disable or reset bit is set here. For a place on the
        // current block this is left to AddProgressiveLevelModifiers, which sets the same bit when
        // it applies the rule.
        if (x != node.gridX || y != node.gridY)
        {
            if (rule.applyOnce)
                pending.disableMask = uint8_t(pending.disableMask | bit);
            else
                pending.resetMask = uint8_t(pending.resetMask | bit);
        }
    }
    // A rule gives up a place that an incompatible rule holds.
    for (int32_t f = 0; f < count; ++f)
    {
        // Works on the pending record itself, so a place given up by an earlier rule is already
        // gone when later rules are compared.
        int8_t* placed = pending.instances[f];
        if (placed[0] < 0 || placed[1] < 0)
            continue;
        const KyProgressiveModPlacementRule& rule = playlist->m_progressiveRules[size_t(f)];
        for (int32_t i = 0; i < count && size_t(i) < states.size(); ++i)
        {
            if (i == f)
                continue;
            const KyGameUserNodeMapInfo::tProgRuleState& other = states[size_t(i)];
            const int8_t* own = pending.instances[i];
            const bool ownUnset = own[0] < 0 || own[1] < 0;
            const bool ownHere = own[0] == placed[0] && own[1] == placed[1];
            const bool activeHere = other.activeX == placed[0] && other.activeY == placed[1];
            const bool noActive = other.activeX < 0 || other.activeY < 0;
            // Rule i holds the place in two cases: it already stands there and is not being placed
            // elsewhere, or it stands nowhere and has just been placed there. A rule that stands
            // on (2,4) but has a new place on (3,5) does not hold (2,4).
            const bool occupies = (activeHere && (ownUnset || ownHere)) || (noActive && ownHere);
            // The conflict goes one way: only the names in this rule's own disabledByRules make it
            // yield.
            if (!occupies || !NameListed(rule.disabledByRules, {playlist->m_progressiveRules[size_t(i)].name}))
                continue;
            // Both coordinates go back to -1, and the reset and disable bits go with them;
            // otherwise the rule would be changed for a placement that no longer exists.
            placed[0] = placed[1] = -1;
            pending.resetMask = uint8_t(pending.resetMask & ~(1u << f));
            pending.disableMask = uint8_t(pending.disableMask & ~(1u << f));
            break;
        }
    }
}

// Gathers blocks at each allowed distance, drops those the rule cannot use and draws one of the
// rest. On failure the result is false and both outputs are -1.
bool KyNodeMapMenu::ChooseProgressiveRuleLocation(Generator& generator, const KyProgressiveModPlacementRule& rule,
                                                  int32_t x, int32_t y, int32_t minDistance, int32_t maxDistance,
                                                  int32_t minRow, int32_t maxRow, int32_t& outX, int32_t& outY) const
{
    static constexpr const char* kFunction = "KyNodeMapMenu::ChooseProgressiveRuleLocation";
    outX = outY = -1;
    const char* name = rule.name.CStr();
    std::vector<const Node*> candidates;
    // Both ends are included, and each distance is walked separately from the start. A block
    // reached at several distances is kept once, so it does not gain a better chance in the draw.
    for (int32_t distance = minDistance; distance <= maxDistance; ++distance)
    {
        std::vector<const Node*> reached;
        CollectNodesAtDistance(x, y, distance, false, nullptr, reached);
        for (const Node* block : reached)
        {
            // Lower rows are always refused. The starting block is refused only if the minimum
            // distance is above 0, so a rule with a minimum of 0 can land on the current block.
            if ((minDistance > 0 && block->gridX == x && block->gridY == y) || block->gridY < y)
                KyLog(kLogStatus, g_logChannelDefault, kFunction,
                      "Rejecting (%d,%d) for rule %s distance %d because it's on lower row than current (%d,%d)",
                      block->gridX, block->gridY, name, distance, x, y);
            else if (block->gridY < minRow || block->gridY > maxRow)
                KyLog(kLogStatus, g_logChannelDefault, kFunction,
                      "Rejecting (%d,%d) for rule %s distance %d because its row is outside spawn row range %d->%d",
                      block->gridX, block->gridY, name, distance, minRow, maxRow);
            else if (std::find(candidates.begin(), candidates.end(), block) == candidates.end())
            {
                KyLog(kLogStatus, g_logChannelDefault, kFunction, "Adding block (%d,%d) for rule %s distance %d",
                      block->gridX, block->gridY, name, distance);
                candidates.push_back(block);
            }
        }
    }
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const Node* block) { return IsInvalidRuleCandidate(*block, rule); }),
                     candidates.end());
    // Returns before the draw, which needs at least one candidate.
    if (candidates.empty())
        return false;
    std::string considered = "considering blocks:";
    for (const Node* block : candidates)
        considered += "(" + std::to_string(block->gridX) + "," + std::to_string(block->gridY) + ")";
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "%s", considered.c_str());
    // The order of the candidates decides which block a number stands for, so a change in the walk
    // or in the filters also changes the chosen places.
    const Node* chosen = candidates[size_t(generator.RandIndex(int32_t(candidates.size())))];
    outX = chosen->gridX;
    outY = chosen->gridY;
    return true;
}

// Walks the map step by step and adds the blocks where exactly the given number of steps ends.
// With distance 2, each neighbour is entered with 1 and its neighbours with 0, and only those last
// ones are added.
void KyNodeMapMenu::CollectNodesAtDistance(int32_t x, int32_t y, int32_t distance, bool includeBackward,
                                           const Node* cameFrom, std::vector<const Node*>& out) const
{
    const Node* here = m_map.GetNode(x, y);
    if (distance <= 0)
    {
        // A position without a block adds nothing, and a block reached by several ways is added
        // once.
        if (here != nullptr && here != cameFrom && std::find(out.begin(), out.end(), here) == out.end())
            out.push_back(here);
        return;
    }
    std::vector<const Node*> reachable;
    m_map.GetReachableNodes(x, y, true, includeBackward, reachable);
    // Does not step straight back to where it came from, and enters neither visited blocks nor row
    // 0. Only the block just left is barred, so with backward steps a longer way round may return
    // to an earlier one.
    for (const Node* next : reachable)
        if (next != cameFrom && next->unvisited && next->gridY != 0)
            CollectNodesAtDistance(next->gridX, next->gridY, distance - 1, includeBackward, here, out);
}

// A candidate falls out if it is a lockbox, if the rule itself does not apply to it, or if a
// patrol on it is disabled by the rule.
bool KyNodeMapMenu::IsInvalidRuleCandidate(const Node& node, const KyProgressiveModPlacementRule& rule) const
{
    static constexpr const char* kFunction = "KyNodeMapMenu::IsInvalidRuleCandidate";
    if (node.lockbox)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Removing lockbox (%d,%d)", node.gridX, node.gridY);
        return true;
    }
    if (!DoesRuleApplyToNode(&node, rule))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Removing (%d,%d) because rule does not apply", node.gridX,
              node.gridY);
        return true;
    }
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    const std::vector<KyGameUserNodeMapInfo::tPatrol>& patrols = m_nodeMapInfo.GetPatrols();
    for (const KyNodeMapMenuDataTypes::PatrolModifier& entry : node.patrolModifiers)
    {
        // Entries whose patrol cannot be looked up are passed over, so they do not keep a rule off
        // the block.
        if (playlist == nullptr || entry.patrol < 0 || size_t(entry.patrol) >= patrols.size())
            continue;
        const KyPatrolRule* patrol = playlist->FindPatrolByName(patrols[size_t(entry.patrol)].id.CStr());
        // The same disabledByRules list drops patrols in AddPatrolLevelModifiers. Refusing the
        // block here keeps a new rule from pushing out a patrol that is already on it.
        if (patrol != nullptr && NameListed(patrol->disabledByRules, {rule.name}))
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Removing (%d,%d) because patrol excludes rule",
                  node.gridX, node.gridY);
            return true;
        }
    }
    return false;
}

// Checks the spawn rows, both ends included, and then the rule's exclusions of kind 0 against the
// block's rule and level modifiers. One match is enough to refuse, and a null node is refused too.
bool KyNodeMapMenu::DoesRuleApplyToNode(const Node* node, const KyProgressiveModPlacementRule& rule)
{
    if (node == nullptr || node->gridY < rule.spawnRowRange.min || node->gridY > rule.spawnRowRange.max)
        return false;
    for (const KyModifierExclusion& item : rule.exclusions)
    {
        if (item.kind != 0)
            continue;
        for (const std::vector<KyLevelModifier>* list : {&node->ruleModifiers, &node->levelModifiers})
            for (const KyLevelModifier& modifier : *list)
                if (modifier.statId == item.levelModifier &&
                    (item.levelModifierType.IsEmpty() ||
                     std::string(modifier.paramText.CStr()) == item.levelModifierType.CStr()))
                    return false;
    }
    return true;
}

// Builds the complete list for a block from scratch and also updates m_nodeMapInfo and
// m_usedPatrolMask. The order matters: places are chosen before the active names are collected,
// those names decide which patrols may appear, and the hazards come last because they replace
// requests left by the steps before.
void KyNodeMapMenu::AssembleLevelModifiers(const Node& node, std::vector<KyLevelModifier>& modifiers)
{
    modifiers.clear();
    KyGameUserNodeMapInfo::tProgRuleStateChanges pending;
    // The level set-up's own choice of where the due rules go next.
    ChooseProgressiveRuleLocations(node, uint32_t(m_nodeMapInfo.m_genDiff), 1u, pending);
    std::vector<KyStringFixed<64>> activeRules;
    // Includes rules placed on this block a moment ago, so they can already keep a patrol away.
    CollectActiveRuleNames(node.gridX, node.gridY, pending, activeRules);
    AddRuleModifiers(node, modifiers);
    AddNodeLevelModifiers(node, modifiers);
    std::vector<int32_t> usedPatrols;
    AddPatrolLevelModifiers(node, modifiers, usedPatrols, activeRules);
    // Patrols 0 and 3 give 0x9. Indices from 32 up do not fit the mask and are left out, though
    // their modifiers stay in the list.
    uint32_t usedMask = 0;
    for (int32_t index : usedPatrols)
        if (index >= 0 && index < 32)
            usedMask |= 1u << index;
    m_usedPatrolMask = usedMask;
    AddProgressiveLevelModifiers(node, modifiers, pending);
    // Handed over only now, because the call above has added the disable and reset bits for rules
    // applied on this block.
    m_nodeMapInfo.SetRuleStateChanges(pending);
    AddLevelModifiersFromNodeMapModifiers(modifiers);
    AddHazardModifiers(node, modifiers);
}

// Looks for a list in three places: the headquarters list for the last row, the list of the
// block's level, and the placement rules if those give nothing. The chosen list then goes through
// a weighted draw that holds back recent playlists. "misc.xml" is the answer when no list can be
// found.
KyStringFixed<64> KyNodeMapMenu::ChooseObjectivePlaylist(const Node& node) const
{
    static constexpr const char* kFunction = "KyNodeMapMenu::ChooseObjectivePlaylist";
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    if (playlist == nullptr)
        return "misc.xml";
    std::vector<KyWeightedObjectivePlaylist> list;
    // Rows count from 0, so on a map 8 rows high row 7 takes the headquarters list and the level
    // file is not looked up.
    if (node.gridY >= m_map.GetGridHeight() - 1)
        list = playlist->m_hqObjectivePlaylists;
    else if (const KyLevelPlaylistLevel* level = playlist->FindLevelByFile(node.levelFile.CStr()))
        list = level->objectivePlaylists;
    // Also reached when the headquarters list or the level's own list is empty. The first
    // placement rule that fits row, mission count and difficulty wins, so the order of the rules
    // matters.
    if (list.empty())
    {
        const KyGameUserNodeMapInfo& info = m_nodeMapInfo;
        for (const KyObjectivePlaylistPlacementRule& rule : playlist->GetObjectivePlacementRules())
            if (node.gridY >= rule.rowRange.min && node.gridY <= rule.rowRange.max &&
                info.m_genMissions >= rule.missionRange.min && info.m_genMissions <= rule.missionRange.max &&
                uint32_t(info.m_genDiff) >= rule.generationPerfMin && uint32_t(info.m_genDiff) <= rule.generationPerfMax)
            {
                list = rule.objectivePlaylists;
                break;
            }
        if (list.empty())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to choose an objective playlist");
            return "misc.xml";
        }
    }
    // Up to four recent playlists, without unset entries and without repeats.
    std::vector<uint32_t> excluded;
    for (int32_t i = 0; i < 4; ++i)
        if (const uint32_t hash = m_nodeMapInfo.GetRecentObjective(i);
            hash != KyGameUserNodeMapInfo::kInvalidHash && std::find(excluded.begin(), excluded.end(), hash) == excluded.end())
            excluded.push_back(hash);
    // Boss entries get their real file name before the draw, because recent playlists are
    // recognised by the hash of that name. Clearing the boss mark keeps an entry from being
    // resolved a second time.
    for (KyWeightedObjectivePlaylist& entry : list)
    {
        entry.file = ResolveObjectivePlaylistName(playlist, m_nodeMapInfo.m_bossMissionInfo, entry);
        entry.boss = false;
    }
    return ChooseObjectivePlaylistFromList(*KyRandNumManager::GetInstance(), list, excluded);
}

// An ordinary entry keeps its file. A boss entry takes the objective playlist of the boss that the
// progress points to, and the name is empty if there is no playlist or no such boss.
KyStringFixed<64> KyNodeMapMenu::ResolveObjectivePlaylistName(const KyLevelPlaylist* playlist,
                                                              const KyGameUserNodeMapInfo::tBossMissionInfo& progress,
                                                              const KyWeightedObjectivePlaylist& entry)
{
    if (!entry.boss)
        return entry.file;
    if (playlist == nullptr)
        return "";
    const int32_t boss = KyNodeMapMenuUtils::GetBossIndex(progress, playlist->GetBossSettings());
    // The index is checked against the settings before use, since GetBossIndex may give one that
    // does not name a boss.
    if (boss < 0 || size_t(boss) >= playlist->GetBossSettings().size())
        return "";
    return playlist->GetBossSettings()[size_t(boss)].objectivePlaylist;
}

KyStringFixed<64> KyNodeMapMenu::ChooseObjectivePlaylistFromList(Generator& generator,
                                                                 const std::vector<KyWeightedObjectivePlaylist>& list,
                                                                 const std::vector<uint32_t>& excluded)
{
    if (list.empty())
        return "misc.xml";
    // A longer list is cut at its first entries.
    const size_t count = std::min(list.size(), size_t(kMaxObjectivePlaylists));
    // A single entry is returned without a draw, even if it was played recently.
    if (count == 1)
        return list.front().file;
    std::vector<int32_t> weights(count, 0);
    int32_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t hash = KyHash::Compute(list[i].file.CStr());
        // Every recent playlist is kept back, not only the last one.
        const bool recent = std::find(excluded.begin(), excluded.end(), hash) != excluded.end();
        // Recent playlists and negative weights count as 0, so they add nothing to the total and
        // cannot be hit below.
        weights[i] = recent ? 0 : std::max(list[i].weight, 0);
        total += weights[i];
    }
    int32_t r = generator.RandIndex(total);
    // Weights 3, 0 and 5 make a total of 8. A draw of 2 takes the first entry; a draw of 3 becomes
    // 0 after the first, passes the second, whose weight is 0, and takes the third.
    for (size_t i = 0; i < count; ++i)
    {
        if (r < weights[i])
            return list[i].file;
        r -= weights[i];
    }
    // Reached when all weights are 0, for instance because every playlist is recent: a draw of 0
    // is below none of them, and the first entry is used after all.
    return list.front().file;
}
