// The chosen block's level modifiers: the hazard picks against the earlier
// ones and the two-pick limit, the patrols that catch a block (one roll per
// patrol record), the progressive rules standing on it and the objective
// playlist of its level.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/menus/KyNodeMapMenu.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"

namespace
{
using Node = KyNodeMapMenu::Node;

KyLevelModifier Modifier(const char* stat, const char* type)
{
    KyLevelModifier modifier;
    modifier.statId = KyHash::Compute(stat);
    modifier.paramText = type;
    return modifier;
}

class KyNodeMapLevelModifiersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyNodeMapClips::Load();
        m_playlist.AddLevel(KyNodeMapTestLevel("city", 1, 100, false));
        for (const char* hazard : {"fire", "gas", "ice"})
        {
            KyLevelPlaylistHazard entry;
            entry.id = KyHash::Compute(hazard);
            m_playlist.m_hazards.push_back(entry);
        }
        m_info.m_randSeed = 4357;
        m_menu = std::make_unique<KyNodeMapMenu>(nullptr, nullptr);
        KyNodeMapTestConnect(*m_menu);
        m_menu->CreateNodeWidgets(m_playlist, m_info);
        m_node.gridX = 2;
        m_node.gridY = 1;
        m_node.span = 1;
        m_node.levelNode = true;
    }
    void TearDown() override
    {
        m_menu.reset();
        KyNodeMapClips::Unload();
    }
    KyGameUserNodeMapInfo& Info() { return m_menu->EditNodeMapInfo(); }

    KyLevelPlaylist m_playlist;
    KyGameUserNodeMapInfo m_info;
    std::unique_ptr<KyNodeMapMenu> m_menu;
    Node m_node;
};

// The picks a block's hazard requests make, against the picks of the last
// levels and the exclusions the block carries.
TEST_F(KyNodeMapLevelModifiersTest, HazardRequestsPickAtMostTwoHazardsAwayFromTheEarlierPicks)
{
    struct Case
    {
        const char* name;
        int32_t requests;
        std::vector<const char*> excluded;
        std::vector<int32_t> earlier;  // committed picks, oldest first
        int32_t pick0, pick1;
        int32_t failures, noCandidates;
    };
    const Case cases[] = {
        {"three requests take two picks", 3, {}, {}, -2, -2, 1, 0},
        {"one candidate left", 1, {"fire", "ice"}, {}, 1, -1, 0, 0},
        {"an earlier pick is passed over", 1, {"fire"}, {2}, 1, -1, 0, 0},
        {"as many earlier picks as candidates keep both", 1, {"fire"}, {1, 2}, -3, -1, 0, 0},
        {"an earlier pick outside the hazards is ignored", 1, {"fire"}, {1, 99}, 2, -1, 0, 0},
        {"nothing left to pick", 1, {"fire", "gas", "ice"}, {}, -1, -1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Info().ClearLastHazardPicks();
        for (int32_t pick : c.earlier)
        {
            Info().SetPendingHazardPick(0, pick);
            Info().CommitPendingHazardPicks();
        }
        std::vector<KyLevelModifier> modifiers;
        for (int32_t i = 0; i < c.requests; ++i)
            modifiers.push_back(Modifier("pickhazard", ""));
        for (const char* name : c.excluded)
            modifiers.push_back(Modifier("excludehazard", name));
        KyCapturingLogListener log;
        m_menu->AddHazardModifiers(m_node, modifiers);
        EXPECT_TRUE(modifiers.empty()) << "requests and exclusions are used up";
        EXPECT_EQ(log.Count("Failed to add 3 hazards to node"), c.failures);
        EXPECT_EQ(log.Count("there are no acceptable hazards"), c.noCandidates);
        const int32_t first = Info().GetPendingHazardPick(0);
        const int32_t second = Info().GetPendingHazardPick(1);
        if (c.pick0 == -2)
        {
            EXPECT_GE(first, 0);
            EXPECT_GE(second, 0);
            EXPECT_NE(first, second) << "a hazard already picked is not picked again";
        }
        else if (c.pick0 == -3)
        {
            EXPECT_TRUE(first == 1 || first == 2) << first;
        }
        else
        {
            EXPECT_EQ(first, c.pick0);
        }
        if (c.pick0 != -2)
        {
            EXPECT_EQ(second, c.pick1);
        }
    }
    // Without a request the exclusions stay for the level.
    std::vector<KyLevelModifier> modifiers{Modifier("excludehazard", "gas")};
    m_menu->AddHazardModifiers(m_node, modifiers);
    EXPECT_EQ(modifiers.size(), 1u);
    EXPECT_EQ(Info().CountPendingHazardPicks(), 0);
}

// The same block picks the same hazards on every machine.
TEST_F(KyNodeMapLevelModifiersTest, TheSameBlockPicksTheSameHazardsEveryTime)
{
    std::vector<int32_t> picks;
    for (int32_t round = 0; round < 2; ++round)
    {
        std::vector<KyLevelModifier> modifiers{Modifier("pickhazard", "")};
        m_menu->AddHazardModifiers(m_node, modifiers);
        picks.push_back(Info().GetPendingHazardPick(0));
    }
    EXPECT_EQ(picks[0], picks[1]);
}

// A patrol record is rolled once for the block; each of its entries compares
// that roll with its own chance. A block whose own patrols all missed does
// not look at its neighbours'.
TEST_F(KyNodeMapLevelModifiersTest, APatrolRecordIsRolledOnceAndEachEntryComparesItsOwnChance)
{
    KyPatrolRule rule;
    rule.id = "agentpatrol";
    rule.percentChance = 100.0f;
    m_playlist.AddPatrol(rule);
    KyGameUserNodeMapInfo::tPatrol patrol;
    patrol.id = "agentpatrol";
    patrol.x = 2;
    patrol.y = 1;
    patrol.state = 0;
    Info().GetPatrols().assign(1, patrol);
    KyNodeMapMenuDataTypes::PatrolModifier sure;
    sure.modifier = Modifier("spawnpatrol", "agents");
    sure.patrol = 0;
    sure.mainPercentChance = 100.0f;
    KyNodeMapMenuDataTypes::PatrolModifier never = sure;
    never.modifier = Modifier("spawnpatrol", "tanks");
    never.mainPercentChance = 0.0f;
    m_node.patrolModifiers = {sure, never};
    KyCapturingLogListener log;
    std::vector<KyLevelModifier> modifiers;
    std::vector<int32_t> used;
    m_menu->AddPatrolLevelModifiers(m_node, modifiers, used, {});
    ASSERT_EQ(modifiers.size(), 1u);
    EXPECT_EQ(std::string(modifiers[0].paramText.CStr()), "agents");
    EXPECT_EQ(used, std::vector<int32_t>{0});
    EXPECT_EQ(log.Count("Added patrol modifier stat id"), 1);

    // A progressive rule standing on the block keeps the patrol away.
    rule.disabledByRules = {"lockdown"};
    m_playlist.ClearPatrols();
    m_playlist.AddPatrol(rule);
    modifiers.clear();
    used.clear();
    m_menu->AddPatrolLevelModifiers(m_node, modifiers, used, {"lockdown"});
    EXPECT_TRUE(modifiers.empty());
    EXPECT_TRUE(used.empty());
}

// Progressive rules apply where they stand and are marked for reset; the
// pending record has room for four, so a fifth rule is logged and left out.
TEST_F(KyNodeMapLevelModifiersTest, ProgressiveRulesApplyWhereTheyStandAndAtMostFourAreRead)
{
    for (int32_t i = 0; i < 5; ++i)
    {
        KyProgressiveModPlacementRule rule;
        rule.name = ("rule" + std::to_string(i)).c_str();
        rule.triggerRowRange = {0, 4};
        rule.applyOnce = i == 1;
        m_playlist.m_progressiveRules.push_back(rule);
        KyGameUserNodeMapInfo::tProgRuleState state;
        state.enabled = i != 2;  // rule 2 is switched off
        state.activeX = 2;
        state.activeY = 1;
        if (i == 3)
            state.activeX = 5;  // rule 3 stands elsewhere
        Info().m_progRuleStates.push_back(state);
    }
    KyCapturingLogListener log;
    KyGameUserNodeMapInfo::tProgRuleStateChanges pending;
    std::vector<KyLevelModifier> modifiers;
    m_menu->AddProgressiveLevelModifiers(m_node, modifiers, pending);
    EXPECT_EQ(pending.resetMask, 0x01) << "rule 0; the switched-off rule 2 and rule 3 elsewhere set nothing";
    EXPECT_EQ(pending.disableMask, 0x02) << "rule 1 applies once";
    EXPECT_EQ(log.Count("Ignoring 1 progressive rules past the first 4"), 1);
    std::vector<KyStringFixed<64>> names;
    m_menu->CollectActiveRuleNames(2, 1, pending, names);
    ASSERT_EQ(names.size(), 3u) << "rules 0, 1 and 2 stand at (2, 1); the fifth is never read";
    EXPECT_EQ(std::string(names[2].CStr()), "rule2");
}

// Where the due progressive rules go next from the chosen block: a rule
// whose roll falls under its chance and that stands nowhere yet is placed
// at a block of its distance (the block itself at distance 0, which sets no
// reset bit), a rule not placed sets its increment bit, and a place held by
// an incompatible rule is given up. The same inputs give the same places.
TEST_F(KyNodeMapLevelModifiersTest, DueProgressiveRulesArePlacedAheadOrMarkedForIncrement)
{
    const KyNodeMapMenuNeighborhood* map = m_menu->GetBuiltMap();
    ASSERT_NE(map, nullptr);
    const Node* from = nullptr;
    for (const Node& node : map->GetNodes())
        if (from == nullptr && node.gridY == 1 && node.levelNode && !node.lockbox && node.unvisited)
            from = &node;
    ASSERT_NE(from, nullptr);
    struct Case
    {
        const char* name;
        float percent;
        bool active;
        int32_t minDistance, maxDistance;
        int32_t minRow, maxRow;
        bool applyOnce;
        int32_t inc, reset, disable;
        int32_t distance;  // 0 the block itself, 1 ahead, -1 no place
    };
    const Case cases[] = {
        {"here at distance 0", 100.0f, false, 0, 0, 0, 8, false, 0, 0, 0, 0},
        {"one block ahead", 100.0f, false, 1, 1, 0, 8, false, 0, 1, 0, 1},
        {"ahead, applied once", 100.0f, false, 1, 2, 0, 8, true, 0, 0, 1, 1},
        {"no chance", 0.0f, false, 0, 2, 0, 8, false, 1, 0, 0, -1},
        {"already standing", 100.0f, true, 0, 2, 0, 8, false, 1, 0, 0, -1},
        {"no block in the spawn rows", 100.0f, false, 1, 2, 7, 8, false, 1, 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_playlist.m_progressiveRules.clear();
        Info().m_progRuleStates.clear();
        KyProgressiveModPlacementRule rule;
        rule.name = "fog";
        rule.triggerRowRange = {0, 8};
        rule.spawnRowRange = {c.minRow, c.maxRow};
        rule.spawnDistance = {c.minDistance, c.maxDistance};
        rule.applyOnce = c.applyOnce;
        m_playlist.m_progressiveRules.push_back(rule);
        KyGameUserNodeMapInfo::tProgRuleState state;
        state.enabled = true;
        state.percent = c.percent;
        if (c.active)
            state.activeX = state.activeY = 3;
        Info().m_progRuleStates.push_back(state);
        KyGameUserNodeMapInfo::tProgRuleStateChanges pending;
        m_menu->ChooseProgressiveRuleLocations(*from, 0, 1, pending);
        EXPECT_EQ(pending.incMask, c.inc);
        EXPECT_EQ(pending.resetMask, c.reset);
        EXPECT_EQ(pending.disableMask, c.disable);
        if (c.distance < 0)
        {
            EXPECT_EQ(pending.instances[0][0], -1);
            continue;
        }
        const Node* placed = map->GetNode(pending.instances[0][0], pending.instances[0][1]);
        ASSERT_NE(placed, nullptr);
        std::vector<const Node*> reached;
        for (int32_t d = c.minDistance; d <= c.maxDistance; ++d)
            m_menu->CollectNodesAtDistance(from->gridX, from->gridY, d, false, nullptr, reached);
        EXPECT_NE(std::find(reached.begin(), reached.end(), placed), reached.end()) << "within its distances";
        EXPECT_EQ(placed == from, c.distance == 0);
        EXPECT_GE(placed->gridY, from->gridY) << "never on a lower row";
        EXPECT_FALSE(placed->lockbox);
        KyGameUserNodeMapInfo::tProgRuleStateChanges again;
        m_menu->ChooseProgressiveRuleLocations(*from, 0, 1, again);
        EXPECT_EQ(again.instances[0][0], pending.instances[0][0]);
        EXPECT_EQ(again.instances[0][1], pending.instances[0][1]);
    }

    // "fog" placed on the block gives it up to "storm", which stands there
    // and which it cannot share a block with.
    m_playlist.m_progressiveRules.clear();
    Info().m_progRuleStates.clear();
    for (const char* name : {"fog", "storm"})
    {
        KyProgressiveModPlacementRule rule;
        rule.name = name;
        rule.triggerRowRange = {0, 8};
        rule.spawnRowRange = {0, 8};
        if (std::string(name) == "fog")
            rule.disabledByRules = {"storm"};
        m_playlist.m_progressiveRules.push_back(rule);
        KyGameUserNodeMapInfo::tProgRuleState state;
        state.enabled = true;
        state.percent = 100.0f;
        if (std::string(name) == "storm")
        {
            state.activeX = int8_t(from->gridX);
            state.activeY = int8_t(from->gridY);
        }
        Info().m_progRuleStates.push_back(state);
    }
    KyGameUserNodeMapInfo::tProgRuleStateChanges pending;
    m_menu->ChooseProgressiveRuleLocations(*from, 0, 1, pending);
    EXPECT_EQ(pending.instances[0][0], -1) << "the incompatible rule holds the block";
    EXPECT_EQ(pending.incMask, 0x02) << "storm stands already";
    m_playlist.m_progressiveRules[0].disabledByRules.clear();
    m_menu->ChooseProgressiveRuleLocations(*from, 0, 1, pending = {});
    EXPECT_EQ(pending.instances[0][0], from->gridX) << "compatible: both stand there";

    // A lockbox is never a rule's place; a required modifier's text keeps a rule off.
    Node lockbox = *from;
    lockbox.lockbox = true;
    EXPECT_TRUE(m_menu->IsInvalidRuleCandidate(lockbox, m_playlist.m_progressiveRules[0]));
    KyModifierExclusion item;
    item.kind = 0;
    item.levelModifier = KyHash::Compute("weather");
    item.levelModifierType = "rain";
    KyProgressiveModPlacementRule wet = m_playlist.m_progressiveRules[0];
    wet.exclusions = {item};
    Node block = *from;
    EXPECT_TRUE(KyNodeMapMenu::DoesRuleApplyToNode(&block, wet));
    block.levelModifiers.push_back(Modifier("weather", "rain"));
    EXPECT_FALSE(KyNodeMapMenu::DoesRuleApplyToNode(&block, wet));
    EXPECT_FALSE(KyNodeMapMenu::DoesRuleApplyToNode(nullptr, wet));
}

TEST_F(KyNodeMapLevelModifiersTest, TheObjectivePlaylistIsAWeightedPickAwayFromTheRecentOnes)
{
    const auto entry = [](const char* file, int32_t weight) {
        KyWeightedObjectivePlaylist playlist;
        playlist.file = file;
        playlist.weight = weight;
        return playlist;
    };
    struct Case
    {
        const char* name;
        std::vector<KyWeightedObjectivePlaylist> list;
        std::vector<const char*> recent;
        const char* expected;
    };
    const Case cases[] = {
        {"the only weighted entry", {entry("a.xml", 0), entry("b.xml", 5)}, {}, "b.xml"},
        {"no entries", {}, {}, "misc.xml"},
        {"all weigh nothing", {entry("a.xml", 0), entry("b.xml", 0)}, {}, "a.xml"},
        {"a later recent playlist is kept back too", {entry("a.xml", 5), entry("b.xml", 5)}, {"c.xml", "b.xml"}, "a.xml"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> recent;
        for (const char* name : c.recent)
            recent.push_back(KyHash::Compute(name));
        for (uint32_t seed : {1u, 2u, 3u, 4u})
        {
            KyNodeMapMenu::Generator generator;
            generator.Reseed(seed);
            EXPECT_EQ(std::string(KyNodeMapMenu::ChooseObjectivePlaylistFromList(generator, c.list, recent).CStr()),
                      c.expected)
                << c.name << " seed " << seed;
        }
    }
    // A list past 64 entries is read up to its 64th.
    std::vector<KyWeightedObjectivePlaylist> longList(70, entry("early.xml", 0));
    longList.back() = entry("late.xml", 9);
    KyNodeMapMenu::Generator generator;
    EXPECT_EQ(std::string(KyNodeMapMenu::ChooseObjectivePlaylistFromList(generator, longList, {}).CStr()), "early.xml");
}
}  // namespace
