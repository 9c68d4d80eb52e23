// The node-map generator after its layout: placement rules give level
// modifiers to blocks in their rows, a block that could pick no hazard loses
// its pick, the user's node-map modifiers force lockboxes and rule blocks,
// and the trade-show build starts on its own start row. Every build from the
// same seed gives the same map and takes the same number of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/data/KyLevelModifierChanceDataManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using Node = KyNodeMapMenuNeighborhood::Node;

// A test sets levels, rules, playlist and user information in the members and then calls Build,
// which makes a new map from them. The members keep their values between builds, so a test that
// builds twice compares like with like unless it changes one.
class KyNodeMapRulesTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        m_configure.hqLevelFile = "hq.xml";
        m_info.m_genDiff = 5;
        // The configuration holds pointers to these entries, and one test keeps the address of an
        // entry across further builds. Reserving up front keeps the addresses good while levels
        // are added, up to sixteen.
        m_levels.reserve(16);
        AddLevel("street", 1);
        AddLevel("plaza", 2, 50);
        // The stat that Rule() hands out by default, with no limit to how many a block may carry.
        AddStat("fog", kLevelModifierParamFloat, {""});
    }

    void AddLevel(const char* frame, int32_t span, int32_t weight = 100, bool lockbox = false)
    {
        m_levels.push_back(KyNodeMapTestLevel(frame, span, weight, lockbox));
    }
    // A modifier stat whose instances carry these type texts (one of weight 1 each).
    void AddStat(const char* stat, int32_t paramType, const std::vector<std::string>& types, int32_t nodeLimit = -1)
    {
        // The stat needs its metadata as well as its chance list, since the parameter type comes
        // from the first and the instances from the second.
        AddMetadata(stat, paramType, kLevelModifierParamFloat);
        KyLevelModifierGenerationData data;
        data.idHash = KyHash::Compute(stat);
        data.nodeLimit = nodeLimit;
        KyLevelModifierChanceList list;
        list.name = "main";
        list.nameHash = KyHash::Compute("main");
        for (const std::string& type : types)
        {
            KyLevelModifierChanceInstance instance;
            instance.icon = stat;
            // Equal weights, so no instance is favoured when an entry leaves the choice open.
            instance.weight = 1.0f;
            instance.typeText = type.c_str();
            // The type runs from 1 to 2 and so costs a draw, while the amount's equal ends fix it
            // at 1. The draw counts checked further down depend on that difference.
            instance.type.m_from.f = 1.0f;
            instance.type.m_to.f = 2.0f;
            instance.amount.m_from.f = 1.0f;
            instance.amount.m_to.f = 1.0f;
            list.instances.push_back(instance);
        }
        data.lists.push_back(list);
        m_design.GetLevelModifierChanceDataManager()->AddLevelModifierGenerationData(data);
    }
    static KyGameObjectiveDataTypes::KyLevelPlaylistModifier Entry(const char* name, const char* instance = "")
    {
        KyGameObjectiveDataTypes::KyLevelPlaylistModifier entry;
        entry.name = name;
        entry.instance = instance;
        return entry;
    }
    // A rule of one set with one fog entry; tests that need more replace modifierSets or add
    // conditions afterwards.
    static KyModPlacementRule Rule(const char* id, KyLevelPlaylistRange count, KyLevelPlaylistRange rows)
    {
        KyModPlacementRule rule;
        rule.id = id;
        rule.maxAllowed = count;
        rule.rowRange = rows;
        rule.maxAcceptedModifiers = -1;
        rule.modifierSets = {{Entry("fog")}};
        return rule;
    }
    KyNodeMapMenuNeighborhood& Build(uint32_t seed, int32_t width = 8, int32_t height = 6)
    {
        // The pointer list is made anew for each build, so levels a test has added or dropped
        // since the last one are taken into account.
        m_configure.levels.clear();
        for (const KyLevelPlaylistLevel& level : m_levels)
            if (level.weight > 0)
                m_configure.levels.push_back(&level);
        m_playlist.ReserveLevels(m_levels.size());
        // Replaces the previous map, so every Node pointer and map reference from an earlier Build
        // is dead after this. Tests that compare two builds keep strings or counts instead.
        m_built = std::make_unique<KyNodeMapMenuNeighborhood>(seed);
        // The map gets its size and the boss preview before Build runs, as Build is where the
        // blocks and their modifiers are made.
        m_built->PrepareToBuild(width, height);
        m_built->SetBossPreviewOverride(m_bossPreview.c_str());
        // The user information is written to as well as read: patrols get their new places and
        // states here, so a test has to reset them before it repeats a build.
        m_built->Build(m_playlist, m_info, m_configure);
        return *m_built;
    }
    // Returns pointers into the map's own nodes, good until the next Build. A block is listed once
    // for each matching id it holds, so the size counts placements and not distinct blocks.
    static std::vector<const Node*> Carrying(const KyNodeMapMenuNeighborhood& map, const char* ruleId)
    {
        std::vector<const Node*> out;
        for (const Node& node : map.GetNodes())
            for (uint32_t id : node.ruleIds)
                if (id == KyHash::Compute(ruleId))
                    out.push_back(&node);
        return out;
    }
    // What a map is, block by block, with the modifiers it carries.
    static std::string Describe(const KyNodeMapMenuNeighborhood& map)
    {
        // Draw counts are part of the text, so two maps that look alike but used the generator
        // differently still compare as different.
        std::string text;
        for (const Node& node : map.GetNodes())
        {
            text += std::to_string(node.gridX) + "," + std::to_string(node.gridY) + " " + node.frame.CStr();
            for (const KyLevelModifier& modifier : node.ruleModifiers)
                text += " " + std::to_string(modifier.statId) + ":" + std::to_string(modifier.paramValue.f);
            text += node.lockbox ? " L;" : ";";
        }
        // The cast is there because the generator's accessor is not const; the draw count is read
        // and nothing is changed.
        return text + " draws " + std::to_string(const_cast<KyNodeMapMenuNeighborhood&>(map).GetGenerator().GetDrawCount());
    }

    std::vector<KyLevelPlaylistLevel> m_levels;
    KyNodeConfigureInfo m_configure{8};
    KyGameUserNodeMapInfo m_info;
    KyLevelPlaylist m_playlist;
    std::unique_ptr<KyNodeMapMenuNeighborhood> m_built;
    std::string m_bossPreview;
};

TEST_F(KyNodeMapRulesTest, ARuleGivesItsModifiersToItsCountOfLevelBlocksInItsRowsTheSameWayEveryTime)
{
    AddLevel("vault", 1, 100, true);
    // The lockboxes are confined to row 2, the very row the rule works in, so the rule has
    // lockboxes in its way that it must pass over.
    m_configure.lockboxCount = 2;
    m_configure.lockboxRange = {2, 2};
    m_configure.newUserLockboxRange = {2, 2};
    // Both ranges are closed: exactly two blocks, all in row 2. Any other count or row is then an
    // error and not chance.
    m_configure.modPlacementRules = {Rule("foggy", {2, 2}, {2, 2})};
    const std::string first = Describe(Build(7));
    const std::vector<const Node*> foggy = Carrying(*m_built, "foggy");
    ASSERT_EQ(foggy.size(), 2u);
    for (const Node* node : foggy)
    {
        EXPECT_EQ(node->gridY, 2);
        EXPECT_TRUE(node->levelNode);
        EXPECT_FALSE(node->lockbox) << "lockboxes never take a rule";
        ASSERT_EQ(node->ruleModifiers.size(), 1u);
        EXPECT_EQ(node->ruleModifiers[0].statId, KyHash::Compute("fog"));
    }
    // The nodes in foggy belong to the first map and must not be used from here on; the comparison
    // works on the copied text.
    EXPECT_EQ(Describe(Build(7)), first) << "the same seed, the same map and draw count";
    EXPECT_NE(Describe(Build(8)), first);
}

// The count is drawn before any test; a rule whose tests fail takes no
// permutation, one that passes takes width - 1 draws for its one row.
TEST_F(KyNodeMapRulesTest, ARuleDrawsItsCountFirstAndItsCellsOnlyWhenItsTestsPass)
{
    // The count without any rule, from the same seed, is the base that each case's extra draws are
    // measured against.
    const uint32_t base = Build(3).GetGenerator().GetDrawCount();
    struct Case
    {
        const char* name;
        KyLevelPlaylistRange count;
        bool needsCoins;
        uint32_t extra;
        size_t carrying;
    };
    // Fixed counts of 0 and 2 need no draw. The range {1, 2} costs one even though the coin test
    // then fails, so extra is 1 while no block carries the rule.
    for (const Case& c : {Case{"none allowed", {0, 0}, false, 0, 0}, Case{"two of two", {2, 2}, true, 0, 0},
                          Case{"one or two, coins needed", {1, 2}, true, 1, 0}})
    {
        SCOPED_TRACE(c.name);
        KyModPlacementRule rule = Rule("foggy", c.count, {1, 1});
        rule.requiresMothershipCoins = c.needsCoins;
        m_configure.modPlacementRules = {rule};
        EXPECT_EQ(Build(3).GetGenerator().GetDrawCount(), base + c.extra);
        EXPECT_EQ(Carrying(*m_built, "foggy").size(), c.carrying);
    }
    // Passing: the count, then a permutation of the row's 8 cells; one set and
    // a fixed amount leave the modifier's own draws to its type.
    m_configure.modPlacementRules = {Rule("foggy", {1, 1}, {1, 1})};
    // Shuffling a row of 8 cells takes 7 draws, and the fixed count of {1, 1} takes none. The
    // check is a lower bound because the type's range from 1 to 2 adds draws of its own.
    EXPECT_GE(Build(3).GetGenerator().GetDrawCount(), base + 7);
    EXPECT_EQ(Carrying(*m_built, "foggy").size(), 1u);
}

TEST_F(KyNodeMapRulesTest, ABlockAtItsModifiersLimitOrInTheRulesSkippedFramesIsPassedOver)
{
    // Eight blocks from three rows, asked for twice by listing the rule twice, so a second pass
    // meets blocks that already carry fog.
    KyModPlacementRule rule = Rule("foggy", {8, 8}, {1, 3});
    // Frames to skip are given as hashes, and the wide plaza blocks are thereby closed to the
    // rule.
    rule.skipNodes = {KyHash::Compute("plaza")};
    m_configure.modPlacementRules = {rule, rule};
    Build(11);
    const std::vector<const Node*> foggy = Carrying(*m_built, "foggy");
    ASSERT_FALSE(foggy.empty());
    for (const Node* node : foggy)
    {
        EXPECT_STREQ(node->frame.CStr(), "street");
        // Two passes of the rule can leave at most two fogs on one block.
        EXPECT_LE(node->ruleModifiers.size(), 2u);
    }
    // With a limit of one haze a block, the second pass finds no block to take more.
    AddStat("haze", kLevelModifierParamFloat, {""}, 1);
    // Both copies of the rule have to change; with fog left in one of them a block could still end
    // up with two modifiers.
    for (KyModPlacementRule& hazy : m_configure.modPlacementRules)
        hazy.modifierSets = {{Entry("haze")}};
    Build(11);
    EXPECT_FALSE(Carrying(*m_built, "foggy").empty());
    // Checks the whole map and not only the blocks of the rule, so a second haze would be found
    // wherever it went.
    for (const Node& node : m_built->GetNodes())
        EXPECT_LE(node.ruleModifiers.size(), 1u) << node.gridX << "," << node.gridY;
}

TEST_F(KyNodeMapRulesTest, AHazardPickWithNothingLeftToPickIsRemoved)
{
    AddStat("pickhazard", kLevelModifierParamString, {"any"});
    AddStat("excludehazard", kLevelModifierParamString, {"h0", "h1", "h2"});
    // The order matters: a last pick is stored as an index into this list, so index 3 means h3 and
    // index 4 means h4.
    for (const char* id : {"h0", "h1", "h2", "h3", "h4"})
    {
        KyLevelPlaylistHazard hazard;
        hazard.id = KyHash::Compute(id);
        m_playlist.m_hazards.push_back(hazard);
    }
    KyModPlacementRule rule = Rule("hazards", {1, 1}, {1, 1});
    // The pick comes before the exclusions in the set, so whether a hazard is left for it can only
    // be told once the whole set is on the block.
    rule.modifierSets = {{Entry("pickhazard", "any"), Entry("excludehazard", "h0"), Entry("excludehazard", "h1"),
                          Entry("excludehazard", "h2")}};
    m_configure.modPlacementRules = {rule};
    // Counts over the whole map, so a pick that turned up on some other block would show too.
    auto picks = [](const KyNodeMapMenuNeighborhood& map) {
        int32_t count = 0;
        for (const Node& node : map.GetNodes())
            for (const KyLevelModifier& modifier : node.ruleModifiers)
                count += modifier.statId == KyHash::Compute("pickhazard") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(picks(Build(5)), 1) << "no last picks: hazards are left";
    // Both last picks are among the two hazards the block does not exclude.
    m_info.SetPendingHazardPick(0, 3);
    m_info.SetPendingHazardPick(1, 4);
    m_info.CommitPendingHazardPicks();
    EXPECT_EQ(picks(Build(5)), 0);
    ASSERT_EQ(Carrying(*m_built, "hazards").size(), 1u);
    // Four modifiers less the pick: the block keeps its place under the rule, and only the pick
    // that could not be met goes.
    EXPECT_EQ(Carrying(*m_built, "hazards")[0]->ruleModifiers.size(), 3u) << "the exclusions stay";
}

// A last pick that names no hazard of the playlist is no pick: with one real
// pick left among the two free hazards, the block keeps its hazard pick.
TEST_F(KyNodeMapRulesTest, ALastHazardPickOutsideThePlaylistsHazardsIsIgnored)
{
    AddStat("pickhazard", kLevelModifierParamString, {"any"});
    AddStat("excludehazard", kLevelModifierParamString, {"h0", "h1", "h2"});
    for (const char* id : {"h0", "h1", "h2", "h3", "h4"})
    {
        KyLevelPlaylistHazard hazard;
        hazard.id = KyHash::Compute(id);
        m_playlist.m_hazards.push_back(hazard);
    }
    KyModPlacementRule rule = Rule("hazards", {1, 1}, {1, 1});
    rule.modifierSets = {{Entry("pickhazard", "any"), Entry("excludehazard", "h0"), Entry("excludehazard", "h1"),
                          Entry("excludehazard", "h2")}};
    m_configure.modPlacementRules = {rule};
    m_info.SetPendingHazardPick(0, 3);
    // There are five hazards, so index 40 names none. Last pick 3 rules out h3 and the block rules
    // out h0 to h2, which leaves h4 to pick.
    m_info.SetPendingHazardPick(1, 40);
    m_info.CommitPendingHazardPicks();
    Build(5);
    ASSERT_EQ(Carrying(*m_built, "hazards").size(), 1u);
    // The pick and its three exclusions make four; counting 40 as a real pick would have left
    // three.
    EXPECT_EQ(Carrying(*m_built, "hazards")[0]->ruleModifiers.size(), 4u) << "the pick stays";
}

// The boss preview the menu hands over replaces the preview objective of
// every "enablebosspreview" modifier the build makes; without one they keep theirs.
TEST_F(KyNodeMapRulesTest, TheBossPreviewOverrideNamesTheBossesPreviewObjective)
{
    AddStat("enablebosspreview", kLevelModifierParamString, {"own"});
    // Two blocks, so that the override is seen to reach every modifier of the kind and not the
    // first alone.
    KyModPlacementRule rule = Rule("preview", {2, 2}, {1, 3});
    rule.modifierSets = {{Entry("enablebosspreview", "own")}};
    m_configure.modPlacementRules = {rule};
    for (const char* preview : {"", "obj_boss_preview"})
    {
        // Kept in the fixture because Build passes on its character pointer, which has to stay
        // good while the map uses it.
        m_bossPreview = preview;
        Build(8);
        const std::vector<const Node*> blocks = Carrying(*m_built, "preview");
        ASSERT_EQ(blocks.size(), 2u);
        for (const Node* node : blocks)
        {
            ASSERT_EQ(node->ruleModifiers.size(), 1u);
            // Without an override the check is merely that the other case's name has not leaked
            // in; it does not pin the objective the modifier keeps.
            if (*preview == 0)
                EXPECT_STRNE(node->ruleModifiers[0].instanceName.CStr(), "obj_boss_preview");
            else
                EXPECT_STREQ(node->ruleModifiers[0].instanceName.CStr(), preview);
        }
    }
}

TEST_F(KyNodeMapRulesTest, NodeMapModifiersForceLockboxesAndRuleBlocksThatTheLayoutFellShortOf)
{
    // Weight 0 makes Build leave the level out of the configuration, so the layout cannot choose
    // it. Forcing finds it through the playlist, which is why it is added there as well.
    AddLevel("vault", 1, 0, true);  // the playlist's lockbox level, never placed at random
    m_playlist.AddLevel(m_levels.back());
    m_playlist.m_lockboxCount = {1, 1};
    m_configure.newUserLockboxRange = {1, 4};
    m_configure.lockboxRange = {1, 4};
    KyModPlacementRule rule = Rule("foggy", {3, 3}, {1, 2});
    // The failed condition stops the ordinary pass altogether, so every block of the rule seen
    // later must have been forced.
    rule.requiresMothershipCoins = true;  // never placed by the rule pass
    m_configure.modPlacementRules = {rule};
    Build(21);
    // The first build shows that without the user's modifiers nothing is forced, even though the
    // playlist has a minimum of one lockbox.
    EXPECT_EQ(m_built->CountLockboxes(), 0);
    EXPECT_TRUE(Carrying(*m_built, "foggy").empty());

    KyCapturingLogListener log;
    KyGameUserNodeMapInfo::tNodeMapModifier lockboxes;
    lockboxes.modIdHash = KyHash::Compute("deltalockboxcount");
    lockboxes.param0 = 2;
    ASSERT_TRUE(m_info.AddNodeMapModifier(lockboxes));
    // This modifier names the rule and leaves its delta alone, so the rule's own minimum of three
    // is what gets promised.
    KyGameUserNodeMapInfo::tNodeMapModifier rules;
    rules.modIdHash = KyHash::Compute("deltamaxallowed");
    rules.ruleIdHash = KyHash::Compute("foggy");
    ASSERT_TRUE(m_info.AddNodeMapModifier(rules));
    const std::string first = Describe(Build(21));
    // The playlist's minimum of 1 and the delta of 2 make 3.
    EXPECT_EQ(m_built->CountLockboxes(), 3) << "the playlist's minimum plus the modifiers' two";
    for (const Node& node : m_built->GetNodes())
    {
        if (!node.lockbox)
            continue;
        EXPECT_STREQ(node.frame.CStr(), "vault");
        // Looks at all four sides. A missing neighbour at the edge of the map is fine; a second
        // lockbox next to this one is not.
        for (int32_t direction = 0; direction < 4; ++direction)
        {
            const Node* beside = m_built->GetNeighbor(node.gridX, node.gridY, direction);
            EXPECT_FALSE(beside != nullptr && beside->lockbox) << "forced lockboxes keep apart";
        }
    }
    EXPECT_EQ(Carrying(*m_built, "foggy").size(), 3u) << "the rule's minimum";
    // Three lockboxes and three rule blocks, one message each. This is counted before the next
    // build, which would log its own six to the same listener.
    EXPECT_EQ(log.Count("Forcing "), 6);
    EXPECT_EQ(Describe(Build(21)), first);
}

// Forced lockboxes that cannot be placed: a promise of 0 forces nothing; a
// playlist without a lockbox level or rows where none may stand retries its
// three lockboxes in each of at most 10 passes and never places one.
TEST_F(KyNodeMapRulesTest, ForcedLockboxesThatCannotBePlacedGiveUpAfterTenPasses)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> deltas;
        bool lockboxLevel;
        KyLevelPlaylistRange rows;
        int32_t attempts;
        const char* failure;
    };
    // Deltas are summed first: 2 and -2 promise nothing, so there is no attempt. A promise of 3
    // tried in 10 passes gives 30 attempts. Rows {9, 9} lie above a map of 6 rows, so no block
    // there can qualify.
    for (const Case& c : {Case{"promises summing to 0", {2, -2}, true, {1, 4}, 0, nullptr},
                          Case{"no lockbox level", {3}, false, {1, 4}, 30, "Failed to convert node to lockbox"},
                          Case{"no row may hold one", {3}, true, {9, 9}, 30,
                               "Failed to place lockbox (no candidates have sufficient score)"}})
    {
        SCOPED_TRACE(c.name);
        // Goes back to street and plaza, dropping a vault left by an earlier case. The playlist
        // and the user's modifiers are cleared too, or the deltas would add up from case to case.
        m_levels.resize(2);
        m_playlist = KyLevelPlaylist();
        m_info.ClearNodeMapModifiers();
        if (c.lockboxLevel)
        {
            AddLevel("vault", 1, 0, true);
            m_playlist.AddLevel(m_levels.back());
        }
        // Both lockbox ranges are set alike, so the case holds whichever of them the build goes
        // by.
        m_configure.lockboxRange = c.rows;
        m_configure.newUserLockboxRange = c.rows;
        for (int32_t delta : c.deltas)
        {
            KyGameUserNodeMapInfo::tNodeMapModifier modifier;
            modifier.modIdHash = KyHash::Compute("deltalockboxcount");
            modifier.param0 = delta;
            ASSERT_TRUE(m_info.AddNodeMapModifier(modifier));
        }
        KyCapturingLogListener log;
        Build(21);
        EXPECT_EQ(m_built->CountLockboxes(), 0);
        EXPECT_EQ(log.Count("Attempting to force place lockbox"), c.attempts);
        // Each attempt must fail for the same stated reason, so the number of failures equals the
        // number of attempts. The case with nothing to force has no reason to count.
        if (c.failure != nullptr)
        {
            EXPECT_EQ(log.Count(c.failure), c.attempts);
        }
    }
}

TEST_F(KyNodeMapRulesTest, TheTradeShowStartRowTakesItsCountOfShowLevelsEachWithALockboxAbove)
{
    AddLevel("show", 1, 100);
    AddLevel("vault", 1, 100, true);
    AddLevel("gap", -1, 100);
    m_configure.tradeshowStartFrames = {"show"};
    // Equal ends fix the number of show blocks at two, although the start row below asks for 8
    // blocks.
    m_configure.tradeshowLevelCount = {2, 2};
    // Index 2 is "show", after the street and plaza added in SetUp. The address stays good across
    // builds because the list was reserved.
    m_configure.tradeshowFirstLevel = &m_levels[2];
    m_configure.startRowNodeCount = 8;
    // All the trade-show settings are in place but the mode is off, so this is an ordinary map and
    // its draw count serves for comparison at the end.
    const uint32_t ordinary = Build(4).GetGenerator().GetDrawCount();
    EXPECT_EQ(m_built->GetFirstTradeshowNode(), nullptr) << "only the trade-show build";

    m_configure.tradeshowMode = true;
    const std::string first = Describe(Build(4));
    int32_t shows = 0;
    for (int32_t x = 0; x < 8; ++x)
    {
        // Only the trade-show frames stand in the start row.
        const Node* start = m_built->GetNode(x, 0);
        // An empty cell is allowed, since two blocks do not fill a row of eight; what does stand
        // there must be a show level.
        if (start == nullptr)
            continue;
        ASSERT_TRUE(start->levelNode) << x;
        ++shows;
        EXPECT_STREQ(start->frame.CStr(), "show");
        // The lockbox must be in row 1 of the same column, so the group meets it straight from its
        // start.
        const Node* above = m_built->GetNode(x, 1);
        ASSERT_NE(above, nullptr);
        EXPECT_TRUE(above->lockbox);
    }
    EXPECT_EQ(shows, 2);
    ASSERT_NE(m_built->GetFirstTradeshowNode(), nullptr);
    EXPECT_STREQ(m_built->GetFirstTradeshowNode()->frame.CStr(), "show");
    // The first trade-show block is a node of its own, so a walk over the grid does not meet it
    // and it has to be asked for by its accessor.
    EXPECT_EQ(m_built->GetNode(0, 0) == m_built->GetFirstTradeshowNode(), false) << "kept outside the grid";
    EXPECT_EQ(Describe(Build(4)), first);
    EXPECT_NE(m_built->GetGenerator().GetDrawCount(), ordinary);

    // Created after the good builds, so the one message counted comes from the build without a
    // first level.
    KyCapturingLogListener log;
    m_configure.tradeshowFirstLevel = nullptr;
    Build(4);
    EXPECT_EQ(log.Count("Failed to set FirstTradeShowLevel"), 1);
    EXPECT_EQ(m_built->GetFirstTradeshowNode(), nullptr);
}

TEST_F(KyNodeMapRulesTest, BlocksGlowTowardTheHqTheHigherTheyStand)
{
    Build(2, 8, 6);
    for (const Node& node : m_built->GetNodes())
    {
        // In a map of 6 rows, row 5 is the top one and has fixed values: full in the first glow,
        // none in the second.
        if (node.gridY == 5)
        {
            EXPECT_FLOAT_EQ(node.glow[0], 1.0f);
            EXPECT_FLOAT_EQ(node.glow[1], 0.0f);
            continue;
        }
        // The first glow rises and the second falls with the row. Row 2 has 2 / 4 = 0.5 and 1 - 1
        // / 4 = 0.75. Row 0 would give 1.25 in the second, so it is cut to 1.
        EXPECT_FLOAT_EQ(node.glow[0], std::min(1.0f, float(node.gridY) / 4.0f)) << node.gridY;
        EXPECT_FLOAT_EQ(node.glow[1], std::min(1.0f, 1.0f - float(node.gridY - 1) / 4.0f)) << node.gridY;
    }
    // The divisor of 4 above is the height less two, which would be 0 here. The single block row
    // gets 0.5 instead of a division by zero.
    Build(2, 8, 2);  // one block row
    for (const Node& node : m_built->GetNodes())
    {
        if (node.gridY == 0)
        {
            EXPECT_FLOAT_EQ(node.glow[0], 0.5f);
        }
    }
}

// Patrols: a new one takes a level block within its start rows and columns;
// one due to move steps along the blocks a player could reach and never rests
// on a lockbox; the block under it carries its modifiers. Its own generator
// follows the map's seed and the patrol step.
class KyNodeMapPatrolTest : public KyNodeMapRulesTest
{
protected:
    // Starts in rows 1 and 2 and columns 2 to 5, may roam rows 0 to 4 over the full width of 8,
    // and takes exactly two steps a move. Tests narrow one of these to make it the deciding limit.
    KyPatrolRule Patrol(const char* id)
    {
        KyPatrolRule rule;
        rule.id = id;
        rule.startRow = {1, 2};
        rule.startColumn = {2, 5};
        rule.rowRange = {0, 4};
        rule.columnRange = {0, 7};
        rule.moveRange = {2, 2};
        rule.mainPercentChance = 40.0f;
        return rule;
    }
    // State 255 with the place (-1, -1) is a new patrol still to be put on the map. State 1 with a
    // real place is one due to move, and a build leaves either at 0 once it is done.
    void AddPatrol(const char* id, uint8_t state = 255, int8_t x = -1, int8_t y = -1)
    {
        KyGameUserNodeMapInfo::tPatrol patrol;
        patrol.id = id;
        patrol.state = state;
        patrol.x = x;
        patrol.y = y;
        m_info.GetPatrols().push_back(patrol);
    }
    // Places and states in list order, for comparing whole builds. The small integers are widened
    // by to_string and come out as numbers, not characters.
    std::string Patrols() const
    {
        std::string text;
        for (const auto& patrol : m_info.GetPatrols())
            text += std::to_string(patrol.x) + "," + std::to_string(patrol.y) + ":" + std::to_string(patrol.state) + " ";
        return text;
    }
};

TEST_F(KyNodeMapPatrolTest, NewPatrolsTakeDistinctLevelBlocksInTheirStartRangesAndCarryTheirModifiers)
{
    KyPatrolRule rule = Patrol("guards");
    rule.modifierSets = {{Entry("fog")}};
    m_playlist.AddPatrol(rule);
    AddPatrol("guards");
    AddPatrol("guards");
    // The playlist has no rule of this name, so the build has nothing to place it by.
    AddPatrol("nobody");
    const uint32_t before = Build(6).GetGenerator().GetDrawCount();
    const std::string placed = Patrols();
    // Refers to the list inside the user information, which Build updates in place, so no new
    // lookup is needed to see later states.
    const auto& patrols = m_info.GetPatrols();
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(patrols[i].state, 0);
        EXPECT_GE(patrols[i].y, 1);
        EXPECT_LE(patrols[i].y, 2);
        const Node* node = m_built->GetNode(patrols[i].x, patrols[i].y);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->levelNode);
        EXPECT_GE(node->gridX, 2);
        EXPECT_LE(node->gridX, 5);
        // Checked before the first entry is read, as a block without the patrol's modifiers would
        // have an empty list.
        ASSERT_FALSE(node->patrolModifiers.empty());
        EXPECT_EQ(node->patrolModifiers[0].modifier.statId, KyHash::Compute("fog"));
        EXPECT_FLOAT_EQ(node->patrolModifiers[0].mainPercentChance, 40.0f);
    }
    // The two share a rule and start ranges, so nothing but the placement itself keeps them off
    // the same block.
    EXPECT_NE(m_built->GetNode(patrols[0].x, patrols[0].y), m_built->GetNode(patrols[1].x, patrols[1].y));
    EXPECT_EQ(patrols[2].state, 255) << "a patrol the playlist does not know stays new";

    // The same seed and step place them the same, and the map's own draws are untouched.
    for (auto& patrol : m_info.GetPatrols())
        patrol = {patrol.id, -1, -1, 255};
    EXPECT_EQ(Build(6).GetGenerator().GetDrawCount(), before);
    EXPECT_EQ(Patrols(), placed);
}

TEST_F(KyNodeMapPatrolTest, AMovingPatrolStepsItsCountAndNeverRestsOnALockboxOrOutsideItsColumns)
{
    AddLevel("vault", 1, 100, true);
    // Four lockboxes in rows 1 to 4, around the patrol's start in row 2, so its way is likely to
    // meet one.
    m_configure.lockboxCount = 4;
    m_configure.lockboxRange = {1, 4};
    KyPatrolRule rule = Patrol("guards");
    // The start in column 3 is the last one allowed, so any step to the right would break the
    // limit.
    rule.columnRange = {0, 3};
    m_playlist.AddPatrol(rule);
    std::vector<std::string> ends;
    for (uint32_t step = 0; step < 6; ++step)
    {
        m_info.GetPatrols().clear();
        // The seed stays 9 for all six builds, so the map is the same and the differing ends come
        // from the step alone.
        m_info.m_currentPatrolStep = step;
        AddPatrol("guards", 1, 3, 2);
        Build(9);
        const auto& patrol = m_info.GetPatrols()[0];
        EXPECT_EQ(patrol.state, 0);
        const Node* node = m_built->GetNode(patrol.x, patrol.y);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->lockbox);
        EXPECT_GE(node->gridX, 0);
        // Checked on the block's own column, which for a wide block is the one it is stored at.
        EXPECT_LE(node->gridX, 3) << "outside the patrol's columns";
        ends.push_back(Patrols());
    }
    // Sorted first because unique drops only neighbouring duplicates; what remains is the number
    // of different ends among the six.
    std::sort(ends.begin(), ends.end());
    EXPECT_GT(std::unique(ends.begin(), ends.end()) - ends.begin(), 1) << "the patrol step changes the moves";
}

// A patrol's last move never ends where a progressive rule it gives way to
// stands; a rule it does not name is no bar.
TEST_F(KyNodeMapPatrolTest, APatrolsLastMoveKeepsOffTheProgressiveRulesItGivesWayTo)
{
    KyPatrolRule rule = Patrol("guards");
    // With a single step the first move is also the last, so the rule for the end of the move is
    // tested directly.
    rule.moveRange = {1, 1};
    rule.disabledByRules = {"storm"};
    m_playlist.AddPatrol(rule);
    KyProgressiveModPlacementRule storm;
    storm.name = "storm";
    KyProgressiveModPlacementRule fog;
    fog.name = "fog";
    m_playlist.m_progressiveRules = {storm, fog};
    // One state for each progressive rule, in the same order: index 0 is storm and index 1 is fog.
    m_info.m_progRuleStates.resize(2);
    // Listed 1 puts storm, which the patrol gives way to, on the block; listed 0 puts fog there,
    // which it does not name.
    for (int32_t listed = 0; listed < 2; ++listed)
    {
        int32_t endsOnRule = 0;
        for (uint32_t step = 0; step < 12; ++step)
        {
            m_info.GetPatrols().clear();
            m_info.m_currentPatrolStep = step;
            AddPatrol("guards", 1, 3, 2);
            // The rule stands on the block right of the patrol's start.
            Build(9);
            // The first build is only for finding this block. A plaza is two columns wide, so the
            // neighbour need not be in column 4, and the map has to be asked.
            const Node* target = m_built->GetNeighbor(3, 2, KyNodeMapMenuNeighborhood::kRight);
            ASSERT_NE(target, nullptr);
            KyGameUserNodeMapInfo::tProgRuleState& state = m_info.m_progRuleStates[listed == 1 ? 0 : 1];
            // The place is copied now, since target dies with this map in the next Build. The same
            // seed brings the same block back there.
            state.activeX = int8_t(target->gridX);
            state.activeY = int8_t(target->gridY);
            // Clears the other rule's state, so exactly one of the two is active in a step.
            m_info.m_progRuleStates[listed == 1 ? 1 : 0] = {};
            // The first build has already moved the patrol and set it to 0, so it is put back at
            // its start and due to move.
            m_info.GetPatrols().clear();
            AddPatrol("guards", 1, 3, 2);
            Build(9);
            const auto& patrol = m_info.GetPatrols()[0];
            endsOnRule += m_built->GetNode(patrol.x, patrol.y) == m_built->GetNode(state.activeX, state.activeY) ? 1 : 0;
        }
        if (listed == 1)
            EXPECT_EQ(endsOnRule, 0) << "a listed rule's place is never the end of the move";
        else
            EXPECT_GT(endsOnRule, 0) << "an unlisted rule is no bar";
    }
}

TEST_F(KyNodeMapPatrolTest, AMinibossPatrolCarriesAnotherBossesMinibossAndAFallenOneLeavesAMarker)
{
    std::vector<KyLevelPlaylistBossSettings> bosses(3);
    const char* const names[] = {"agent", "robot", "beast"};
    for (size_t i = 0; i < 3; ++i)
    {
        bosses[i].miniBossObjective = (std::string("miniboss_") + names[i]).c_str();
        bosses[i].miniBossIcon = names[i];
        bosses[i].deadMiniBossIcon = (std::string("dead_") + names[i]).c_str();
    }
    m_playlist.SetBossSettings(bosses);
    KyPatrolRule rule = Patrol("boss");
    rule.modifierSets = {{Entry("enableminiboss")}};
    m_playlist.AddPatrol(rule);
    // A count of 2 is still in the first pass through the list, so the boss is index 2, "beast".
    // That leaves agent and robot to choose from.
    m_info.m_bossMissionInfo.bossMissions = 2;  // the current boss is the third
    AddPatrol("boss");
    Build(13);
    const auto& patrol = m_info.GetPatrols()[0];
    const Node* node = m_built->GetNode(patrol.x, patrol.y);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->patrolModifiers.size(), 1u);
    const std::string objective = node->patrolModifiers[0].modifier.instanceName.CStr();
    EXPECT_TRUE(objective == "miniboss_agent" || objective == "miniboss_robot") << objective;
    EXPECT_EQ(node->patrolModifiers[0].modifier.statId, KyHash::Compute("enableminiboss"));

    // With one eligible boss that is the current one, there is none to carry.
    EXPECT_EQ(KyNodeMapMenuNeighborhood::ChooseMinibossSetting(m_playlist, 5, 1, 0), -1);
    EXPECT_EQ(KyNodeMapMenuNeighborhood::ChooseMinibossSetting(m_playlist, 5, 1, 2), 0);

    // The patrol is beaten: its block shows the fallen mini-boss.
    const int8_t x = patrol.x;
    const int8_t y = patrol.y;
    m_info.SetPatrolsPendingRemoval(1u);
    m_info.RemovePendingPatrols(x, y);
    // Index 1 in the boss settings, hence the robot's objective and its "dead_" icon on the fallen
    // block.
    m_info.m_deadMiniBoss = 1;
    Build(13);
    const Node* fallen = m_built->GetNode(x, y);
    ASSERT_NE(fallen, nullptr);
    // Exactly one entry: the marker replaces what the patrol carried and is not added to it.
    ASSERT_EQ(fallen->patrolModifiers.size(), 1u) << "the removed patrol's own modifiers are gone";
    EXPECT_STREQ(fallen->patrolModifiers[0].modifier.instanceName.CStr(), "miniboss_robot");
    EXPECT_STREQ(fallen->patrolModifiers[0].icon.CStr(), "dead_robot");
}
}  // namespace

namespace
{
TEST_F(KyNodeMapPatrolTest, AChangedBossCountChoosesTheMinibossesAgainOrDropsThem)
{
    std::vector<KyLevelPlaylistBossSettings> bosses(3);
    const char* const names[] = {"agent", "robot", "beast"};
    for (size_t i = 0; i < 3; ++i)
    {
        bosses[i].miniBossObjective = (std::string("miniboss_") + names[i]).c_str();
        bosses[i].miniBossIcon = names[i];
    }
    m_playlist.SetBossSettings(bosses);
    KyPatrolRule rule = Patrol("boss");
    rule.modifierSets = {{Entry("enableminiboss")}};
    m_playlist.AddPatrol(rule);
    m_info.m_bossMissionInfo.bossMissions = 2;
    AddPatrol("boss");
    Build(13);
    const auto& patrol = m_info.GetPatrols()[0];
    // RefreshMinibosses changes this map in place, so node stays good through all the calls below,
    // which it would not after a new Build.
    KyNodeMapMenuNeighborhood& map = *m_built;
    const Node* node = map.GetNode(patrol.x, patrol.y);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->patrolModifiers.size(), 1u);

    // No boss count: no setting is eligible, the miniboss and its icon go.
    EXPECT_TRUE(map.RefreshMinibosses(0, m_playlist, m_info));
    EXPECT_STREQ(node->patrolModifiers[0].modifier.instanceName.CStr(), "");
    EXPECT_STREQ(node->patrolModifiers[0].icon.CStr(), "");
    EXPECT_FALSE(map.RefreshMinibosses(0, m_playlist, m_info)) << "nothing changes twice";
    // Counts that make more settings eligible choose one of them (never the current boss).
    for (int32_t count = 1; count <= 3; ++count)
    {
        SCOPED_TRACE(count);
        map.RefreshMinibosses(count, m_playlist, m_info);
        // A copy with the count under test, because the count is handed to RefreshMinibosses
        // directly and the stored one stays at 2.
        KyGameUserNodeMapInfo::tBossMissionInfo progress = m_info.m_bossMissionInfo;
        progress.bossMissions = count;
        const int32_t boss = KyNodeMapMenuUtils::GetBossIndex(progress, m_playlist.GetBossSettings());
        const std::string objective = node->patrolModifiers[0].modifier.instanceName.CStr();
        if (count == 1 && boss == 0)
            EXPECT_EQ(objective, "");
        else
        {
            ASSERT_FALSE(objective.empty());
            EXPECT_NE(objective, std::string("miniboss_") + names[boss]);
            // The icon and the objective must come from the same setting, or the map would show
            // one mini-boss and the level bring another.
            EXPECT_EQ(std::string("miniboss_") + node->patrolModifiers[0].icon.CStr(), objective);
            const int32_t eligible = count;
            bool within = false;
            // Settings below the count are the eligible ones, so a count of 2 allows indices 0 and
            // 1.
            for (int32_t i = 0; i < eligible; ++i)
                within |= objective == std::string("miniboss_") + names[i];
            EXPECT_TRUE(within) << objective;
        }
    }
}
}  // namespace
