// The level playlist record: its content fingerprint, its validation and its
// lookups; and the level library's chunk sets and chunk keys.
#include "game/data/KyLevelPlaylist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyLevelLibrary.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"

namespace
{
// A playlist with something in every part of the fingerprint.
KyLevelPlaylist LevelPlaylistSample()
{
    KyLevelPlaylist playlist;
    playlist.m_startRow = 2;
    playlist.m_lockboxSpace = 3;
    playlist.m_lockboxCount = {1, 4};
    playlist.m_emptyNodeRowRange = {2, 6};
    playlist.m_newUserStartFrames.emplace_back("start");
    KyLevelPlaylistLevel level;
    level.file = "city.lvl";
    level.frame = "city";
    // The level needs both a frame and a span to count as placed and so enter the fingerprint. The
    // tests below leave out one or the other to show that.
    level.span = 1;
    level.rowRange = {0, 5};
    KyGameObjectiveDataTypes::KyLevelPlaylistModifier fog;
    fog.name = "fog";
    // The braces build one set that holds one modifier.
    level.modifierSets = {{fog}};
    playlist.AddLevel(level);
    KyModPlacementRule rule;
    rule.id = "storms";
    rule.rowRange = {2, 4};
    rule.modifierSets = {{fog}};
    playlist.m_modPlacementRules.push_back(rule);
    KyProgressiveModPlacementRule progressive;
    progressive.name = "heat";
    progressive.initialPercent = 10.0f;
    progressive.triggerRowRange = {1, 3};
    playlist.m_progressiveRules.push_back(progressive);
    playlist.AddPlacementGroup("downtown", 2);
    KyPatrolRule patrol;
    patrol.id = "vans";
    patrol.count = {1, 3};
    playlist.AddPatrol(patrol);
    KyLevelPlaylistBossSettings boss;
    boss.objectivePlaylist = "boss.xml";
    boss.miniBossObjective = "miniboss";
    playlist.SetBossSettings({boss});
    // Validation looks for a rich presence entry for each level file, so without this one the
    // sample would not be valid.
    playlist.AddRichPresenceEntry({KyStringFixed<64>("city.lvl"), KyStringFixed<64>("ksiCity")});
    playlist.AddObjectivePlaylist("standard.xml");
    return playlist;
}

TEST(KyLevelPlaylistTest, TheIdFollowsTheContentThatMakesTheMap)
{
    // Each call builds a new playlist, so this compares the content of two separate objects and
    // not one object with itself.
    const uint32_t base = LevelPlaylistSample().ComputeId();
    EXPECT_EQ(LevelPlaylistSample().ComputeId(), base) << "equal content, equal id";
    EXPECT_NE(base, KyLevelPlaylist().ComputeId());

    // Changes that leave the id: a range minimum, a level that is never
    // placed (no span or no frame), the objective playlists.
    const std::vector<std::pair<const char*, std::function<void(KyLevelPlaylist&)>>> same = {
        {"lockbox count minimum", [](KyLevelPlaylist& p) { p.m_lockboxCount.min = 0; }},
        {"empty row minimum", [](KyLevelPlaylist& p) { p.m_emptyNodeRowRange.min = 0; }},
        {"unplaced level",
         [](KyLevelPlaylist& p) {
             // This level has a frame but is given no span, so it is not placed.
             KyLevelPlaylistLevel level;
             level.file = "extra.lvl";
             level.frame = "extra";
             p.AddLevel(level);
         }},
        {"level without frame",
         [](KyLevelPlaylist& p) {
             // The opposite case: a span but no frame, which is also not placed.
             KyLevelPlaylistLevel level;
             level.file = "extra.lvl";
             level.span = 2;
             p.AddLevel(level);
         }},
        {"objective playlists", [](KyLevelPlaylist& p) { p.AddObjectivePlaylist("other.xml"); }},
        {"modifier rule row minimum", [](KyLevelPlaylist& p) { p.m_modPlacementRules[0].rowRange.min = 0; }},
        {"HQ objective playlists",
         [](KyLevelPlaylist& p) { p.m_hqObjectivePlaylists.push_back({KyStringFixed<64>("hq.xml"), 1, false}); }},
        {"HQ file and modifier sets",
         [](KyLevelPlaylist& p) {
             // The HQ gets the level's own modifier sets, so real content is added and the id
             // still must not move.
             p.m_hqFile = "hq.lvl";
             p.SetHqModifierSets(p.GetLevels()[0].modifierSets);
         }},
        {"hazards", [](KyLevelPlaylist& p) { p.m_hazards.push_back({KyHash::Compute("lava"), {}}); }},
        {"extra icon",
         [](KyLevelPlaylist& p) {
             // Both the icon and its count are set, since a count or an icon alone might have no
             // effect to detect.
             p.m_extraIcon = "star";
             p.m_extraIconCount = 2;
         }},
        {"trade-show start",
         [](KyLevelPlaylist& p) {
             p.m_tradeshowFirstLevel = "city";
             p.m_tradeshowLevelCount = {1, 3};
         }},
    };
    // Every change is made to a new sample, so the changes cannot add up or cancel each other out.
    // The name is printed to show which one failed.
    for (const auto& change : same)
    {
        KyLevelPlaylist playlist = LevelPlaylistSample();
        change.second(playlist);
        EXPECT_EQ(playlist.ComputeId(), base) << change.first;
    }
    // Changes that move it: a maximum, the numbers, a placed level, a
    // patrol's count minimum (a patrol's ranges enter whole), the bosses, the
    // rich presence, the start frames.
    const std::vector<std::pair<const char*, std::function<void(KyLevelPlaylist&)>>> differ = {
        {"lockbox count maximum", [](KyLevelPlaylist& p) { p.m_lockboxCount.max = 5; }},
        {"start row", [](KyLevelPlaylist& p) { p.m_startRow = 3; }},
        {"placed level",
         [](KyLevelPlaylist& p) {
             // The same level as in the unplaced case above, now with a span of 1. That single
             // difference places it and moves the id.
             KyLevelPlaylistLevel level;
             level.file = "extra.lvl";
             level.frame = "extra";
             level.span = 1;
             p.AddLevel(level);
         }},
        {"patrol count minimum",
         [](KyLevelPlaylist& p) {
             // The rule is copied before the list is cleared, because clearing removes the
             // original. The copy goes back with its count changed from 1 to 3 into 0 to 3.
             KyPatrolRule patrol = p.GetPatrols()[0];
             patrol.count.min = 0;
             p.ClearPatrols();
             p.AddPatrol(patrol);
         }},
        {"boss grade mode",
         [](KyLevelPlaylist& p) {
             // The settings are replaced as a whole list, so the test copies the list, changes the
             // first boss and sets it again.
             std::vector<KyLevelPlaylistBossSettings> bosses = p.GetBossSettings();
             bosses[0].firstCycleKillStatGradeMode = 1;
             p.SetBossSettings(bosses);
         }},
        {"rich presence", [](KyLevelPlaylist& p) { p.ClearRichPresenceEntries(); }},
        {"placement group", [](KyLevelPlaylist& p) { p.AddPlacementGroup("uptown", 1); }},
        {"start frames", [](KyLevelPlaylist& p) { p.m_newUserStartFrames.clear(); }},
        {"a level's modifier sets",
         [](KyLevelPlaylist& p) {
             // The level is copied out, changed and added again. Just the modifier's instance
             // differs, which shows that the id covers the contents of the sets and not merely
             // their names.
             KyLevelPlaylistLevel level = p.GetLevels()[0];
             level.modifierSets[0][0].instance = "thick";
             p.ClearLevels();
             p.AddLevel(level);
         }},
        {"a level's modifier split into two sets",
         [](KyLevelPlaylist& p) {
             // The single set with "fog" becomes two sets with "fog" each.
             KyLevelPlaylistLevel level = p.GetLevels()[0];
             level.modifierSets.push_back(level.modifierSets[0]);
             p.ClearLevels();
             p.AddLevel(level);
         }},
        {"modifier rule row maximum", [](KyLevelPlaylist& p) { p.m_modPlacementRules[0].rowRange.max = 9; }},
        {"modifier rule id", [](KyLevelPlaylist& p) { p.m_modPlacementRules[0].id = "gales"; }},
        {"modifier rule guard set", [](KyLevelPlaylist& p) { p.m_modPlacementRules[0].guardSets = {{}}; }},
        {"progressive percent", [](KyLevelPlaylist& p) { p.m_progressiveRules[0].initialPercent = 11.0f; }},
        {"progressive exclusion",
         [](KyLevelPlaylist& p) { p.m_progressiveRules[0].exclusions.push_back(KyModifierExclusion()); }},
        {"no progressive rule", [](KyLevelPlaylist& p) { p.m_progressiveRules.clear(); }},
    };
    // The same scheme as the loop above, but here every change has to give a different id.
    for (const auto& change : differ)
    {
        KyLevelPlaylist playlist = LevelPlaylistSample();
        change.second(playlist);
        EXPECT_NE(playlist.ComputeId(), base) << change.first;
    }
}

TEST(KyLevelPlaylistTest, ValidationNeedsARichPresenceIdForEveryLevelFile)
{
    // The listener must exist before the calls whose messages are counted below.
    KyCapturingLogListener log;
    KyLevelPlaylist playlist = LevelPlaylistSample();
    EXPECT_TRUE(playlist.Validate());
    KyLevelPlaylistLevel level;
    // This level has no rich presence entry, so it is the one that makes validation fail and is
    // named in the log.
    level.file = "hideout.lvl";
    playlist.AddLevel(level);
    // A level without a file name joins the list as well. The empty lookups below show that such a
    // level cannot be found by an empty name.
    KyLevelPlaylistLevel unnamed;
    playlist.AddLevel(unnamed);
    EXPECT_FALSE(playlist.Validate());
    EXPECT_EQ(log.Count("Failed to find rich presence id for level filename hideout.lvl"), 1);
    EXPECT_EQ(playlist.GetLevels().size(), 3u) << "nothing is removed";
    EXPECT_EQ(playlist.FindLevelIndexByFrame("city"), 0);
    // The two added levels have no frame, yet an empty frame matches neither of them: the search
    // treats it as not found.
    EXPECT_EQ(playlist.FindLevelIndexByFrame(""), -1);
    EXPECT_EQ(playlist.FindLevelByFile("hideout.lvl"), &playlist.GetLevels()[1]);
    // The last level has an empty file name, but an empty search still finds nothing.
    EXPECT_EQ(playlist.FindLevelByFile(""), nullptr);
    // FindLevel goes by the file name and leads to the rich presence entry, here the id that the
    // sample gave for city.lvl.
    EXPECT_STREQ(playlist.FindLevel("city.lvl")->richPresenceId.CStr(), "ksiCity");
    EXPECT_NE(playlist.FindPatrolByName("vans"), nullptr);
    // Patrol names compare by case, unlike the lookups by hash.
    EXPECT_EQ(playlist.FindPatrolByName("Vans"), nullptr);
}

// The setup rules' modifier placements, hazards, the extra icon, the trade-show
// start and the HQ as a playlist file gives them.
TEST(KyLevelPlaylistTest, TheFileGivesTheModifierRulesHazardsHqAndTradeShowStart)
{
    KyCapturingLogListener log;
    KyTempFolder folder;
    // The text holds several irregular values on purpose: ranges with min above max, an empty node
    // frame, a current level range where it is not supported, an exclusion of unknown type, and
    // modifiers that name progressive rules both inside and outside a placement rule.
    folder.Write("levels.xml", R"(<levels>
  <setuprules>
    <modifierplacement>
      <modplacementrule><id>storms</id><rowrange><min>5</min><max>9</max></rowrange>
        <modifierset><set><levelmodifier><name>fog</name>
          <disabledbyprogressiverules><name>heat</name></disabledbyprogressiverules></levelmodifier></set></modifierset>
        <skipnodes><nodeframe>city</nodeframe><nodeframe></nodeframe></skipnodes>
        <currentperflevelrange><min>1</min><max>2</max></currentperflevelrange>
      </modplacementrule>
      <progressivemodplacementrule><name>heat</name><initialpercent>5</initialpercent>
        <triggerrowrange><min>4</min><max>2</max></triggerrowrange>
        <genperflevelrange><min>1</min><max>3</max></genperflevelrange>
        <excludes><exclude><type>levelmodifier</type><levelmodifier>fog</levelmodifier></exclude>
          <exclude><type>other</type></exclude></excludes>
        <variants><set><levelmodifier><name>hot</name></levelmodifier></set></variants>
      </progressivemodplacementrule>
    </modifierplacement>
    <hazards><hazard><id>lava</id><levelmodifier><name>burn</name>
      <disabledbyprogressiverules><name>heat</name></disabledbyprogressiverules></levelmodifier></hazard></hazards>
    <addextraicon><range>3</range><count>2</count><icon>star</icon><modifiers><name>fog</name></modifiers></addextraicon>
    <startrow_tradeshow><frame>a</frame><frame>b</frame><firstlevel>city</firstlevel>
      <count><min>4</min><max>2</max></count></startrow_tradeshow>
  </setuprules>
  <hq><file>hq.lvl</file><objectiveplaylists><objectiveplaylist><file>hq.xml</file></objectiveplaylist>
    <objectiveplaylist><bossobjectiveplaylist/><weight>3</weight></objectiveplaylist></objectiveplaylists>
    <modifierset><set><levelmodifier><name>calm</name></levelmodifier></set></modifierset></hq>
  <level><file>city.lvl</file><frame>city</frame><span>1</span>
    <modifierset><set><levelmodifier><name>fog</name>
      <disabledbyprogressiverules><name>heat</name></disabledbyprogressiverules></levelmodifier></set></modifierset>
  </level>
  <richpresence><levels><level><file>city.lvl</file><id>ksiCity</id></level></levels></richpresence>
</levels>)");
    KyResourceManager resources;
    // The scan comes after the file is written, so that the file is there to be found.
    resources.ScanForResources(folder.Path().c_str(), folder.Path().c_str(), 0);
    KyLevelPlaylist playlist;
    ASSERT_TRUE(KyLevelPlaylistSerializer::LoadPlaylistFile(&resources, "levels.xml", 0, &playlist));

    ASSERT_EQ(playlist.m_modPlacementRules.size(), 1u);
    // The lookup takes the hash of the id and returns a pointer into the playlist's own list, as
    // the next check shows. Such a pointer does not outlast changes to that list.
    const KyModPlacementRule* rule = playlist.FindModPlacementRuleById(KyHash::Compute("storms"));
    ASSERT_EQ(rule, &playlist.m_modPlacementRules[0]);
    // The file gives no guard range, so it is derived from the row range of 5 to 9: the minimum
    // becomes 5 - 1 = 4 and the maximum stays 9.
    EXPECT_EQ(rule->guardRange.min, 4) << "a row below the rule's rows";
    EXPECT_EQ(rule->guardRange.max, 9);
    // A missing mission range has the largest 32-bit value as its maximum, so in effect it has no
    // upper end.
    EXPECT_EQ(rule->missionRange.max, 2147483647);
    ASSERT_EQ(rule->skipNodes.size(), 1u) << "an empty frame is not kept";
    ASSERT_EQ(rule->modifierSets.size(), 1u);
    EXPECT_EQ(rule->modifierSets[0][0].disabledByProgressiveRules.size(), 1u) << "kept inside a placement rule";
    // The tag is reported and the rule is still kept.
    EXPECT_EQ(log.Count("currentperflevelrange is specified in a modplacementrule but is only supported for "
                        "progressivemodplacementrule"),
              1);
    EXPECT_EQ(playlist.FindModPlacementRuleById(KyHash::Compute("gales")), nullptr);

    ASSERT_EQ(playlist.m_progressiveRules.size(), 1u);
    const KyProgressiveModPlacementRule& heat = playlist.m_progressiveRules[0];
    // The file has 4 as min and 2 as max. The reader swaps them, so the trigger rows are 2 to 4.
    EXPECT_EQ(heat.triggerRowRange.min, 2) << "swapped into order";
    ASSERT_EQ(heat.exclusions.size(), 2u);
    // The type "levelmodifier" reads as kind 0. The unknown type of the second exclusion reads as
    // -1, and that entry is kept, not dropped.
    EXPECT_EQ(heat.exclusions[0].kind, 0);
    EXPECT_EQ(heat.exclusions[0].levelModifier, KyHash::Compute("fog"));
    EXPECT_EQ(heat.exclusions[1].kind, -1);
    EXPECT_EQ(heat.variants.size(), 1u);
    // Row 3 lies within the trigger rows 2 to 4 and generation level 2 within 1 to 3. The rule has
    // no current level range, so the last argument does not rule it out.
    EXPECT_TRUE(heat.IsActive(3, 2, 0));
    EXPECT_FALSE(heat.IsActive(5, 2, 0)) << "outside the trigger rows";
    // The row fits, but level 4 is above the range of 1 to 3.
    EXPECT_FALSE(heat.IsActive(3, 4, 0)) << "above the generation level";
    // Row 2 and level 1 are the lowest values allowed. The last argument is the largest unsigned
    // 32-bit number, which would turn into -1 and fall below a range starting at 0 if it were
    // compared as signed.
    EXPECT_TRUE(heat.IsActive(2, 1, 4294967295u)) << "bounds inclusive, levels unsigned";

    ASSERT_EQ(playlist.m_hazards.size(), 1u);
    EXPECT_EQ(playlist.m_hazards[0].id, KyHash::Compute("lava"));
    ASSERT_EQ(playlist.m_hazards[0].modifiers.size(), 1u);
    EXPECT_TRUE(playlist.m_hazards[0].modifiers[0].disabledByProgressiveRules.empty()) << "dropped outside the rules";
    EXPECT_EQ(playlist.m_extraIconRange, 3);
    EXPECT_EQ(playlist.m_extraIconCount, 2);
    EXPECT_STREQ(playlist.m_extraIcon.CStr(), "star");
    // The names of the icon's modifiers are kept as hashes, not as text.
    EXPECT_EQ(playlist.m_extraIconModifiers, std::vector<uint32_t>{KyHash::Compute("fog")});
    EXPECT_EQ(playlist.m_tradeshowStartFrames.size(), 2u);
    EXPECT_STREQ(playlist.m_tradeshowFirstLevel.CStr(), "city");
    // The count is written as 4 to 2 and is swapped like the trigger rows.
    EXPECT_EQ(playlist.m_tradeshowLevelCount.min, 2);
    EXPECT_EQ(playlist.m_tradeshowLevelCount.max, 4);
    EXPECT_STREQ(playlist.m_hqFile.CStr(), "hq.lvl");
    ASSERT_EQ(playlist.m_hqObjectivePlaylists.size(), 2u);
    EXPECT_EQ(playlist.m_hqObjectivePlaylists[0].weight, 1) << "1 under the HQ";
    // This entry has no file name. The boss tag alone is enough to keep it.
    EXPECT_TRUE(playlist.m_hqObjectivePlaylists[1].boss);
    EXPECT_EQ(playlist.m_hqObjectivePlaylists[1].weight, 3);
    EXPECT_EQ(playlist.GetHqModifierSets().size(), 1u);
    ASSERT_EQ(playlist.GetLevels().size(), 1u);
    ASSERT_EQ(playlist.GetLevels()[0].modifierSets.size(), 1u);
    // The level's modifier names "heat" in the file, but that list survives just inside a
    // placement rule, so here it is empty.
    EXPECT_TRUE(playlist.GetLevels()[0].modifierSets[0][0].disabledByProgressiveRules.empty());
    // The load stores the id of the finished content, so computing it afresh must give the same
    // number.
    EXPECT_EQ(playlist.GetId(), playlist.ComputeId());
}

TEST(KyLevelPlaylistTest, PlacementGroupsRefuseEmptyAndRepeatedIds)
{
    KyCapturingLogListener log;
    KyLevelPlaylist playlist;
    // The first limit for an id wins: "downtown" keeps 2, the later 7 is refused with a message,
    // and so is the empty id.
    playlist.AddPlacementGroup("downtown", 2);
    playlist.AddPlacementGroup("downtown", 7);
    playlist.AddPlacementGroup("", 1);
    ASSERT_EQ(playlist.GetPlacementGroups().size(), 1u);
    EXPECT_EQ(playlist.GetPlacementGroups().at(KyHash::Compute("downtown")), 2);
    EXPECT_EQ(log.Count("Found duplicate placement group id 'downtown'"), 1);
    EXPECT_EQ(log.Count("Invalid id for placement group ''"), 1);
    playlist.AddObjectivePlaylist("a.xml");
    // A repeated objective playlist is skipped as well, leaving one entry.
    playlist.AddObjectivePlaylist("a.xml");
    EXPECT_EQ(playlist.GetObjectivePlaylists().size(), 1u);
}

TEST(KyLevelLibraryNamesTest, ChunkNamesDifferingInCaseAreOneChunkAndChunkSetsAreFoundExactly)
{
    KyCapturingLogListener log;
    KyLevelLibrary library;
    EXPECT_TRUE(library.IsOwnerCheckSet()) << "set until a start-up job has filled it";
    KyLevelChunkMetadata chunk;
    chunk.name = "Street_A";
    EXPECT_TRUE(library.AddChunkMetadata(chunk));
    // Chunks are keyed by a hash that ignores case, so the new spelling is a duplicate. The first
    // entry stays, and the lookup in capitals below still returns it under its original spelling.
    chunk.name = "street_a";
    EXPECT_FALSE(library.AddChunkMetadata(chunk));
    EXPECT_EQ(log.Count("Trying to add a duplicate entry in chunk metadata for chunk name street_a"), 1);
    EXPECT_EQ(library.GetChunkMetadataCount(), 1u);
    EXPECT_STREQ(library.FindChunkMetadata(KyHash::Compute("STREET_A"))->name.CStr(), "Street_A");

    KyLevelChunkSet set;
    set.name = "downtown";
    library.AddChunkSet(set);
    // Chunk sets compare by exact spelling, so this one is stored next to "downtown" and is found
    // at index 1.
    set.name = "Downtown";
    library.AddChunkSet(set);
    ASSERT_NE(library.FindChunkSet("Downtown"), nullptr);
    EXPECT_EQ(library.FindChunkSet("Downtown"), &library.GetChunkSets()[1]);
    EXPECT_EQ(library.FindChunkSet("uptown"), nullptr);
    EXPECT_EQ(library.FindChunkSet(nullptr), nullptr);
    EXPECT_EQ(KyLevelLibrary::GetChunkTagCount(), 32u);
    // The valid tag numbers are 0 to 31. Reading number 32 gives an empty name and writing it is
    // refused.
    EXPECT_STREQ(library.GetChunkTagName(32), "");
    EXPECT_FALSE(library.SetChunkTagName(32, "x"));
    library.SetOwnerCheck(false);
    EXPECT_FALSE(library.IsOwnerCheckSet());
}

// Reads one playlist text through a resource folder, as the library does.
struct PlaylistFileRead
{
    explicit PlaylistFileRead(const std::string& text)
    {
        // The file has to be written before the folder is scanned.
        m_folder.Write("levels.xml", text);
        m_resources.ScanForResources(m_folder.Path().c_str(), m_folder.Path().c_str(), 0);
    }
    bool Load(KyLevelPlaylist& playlist, int32_t index = 0)
    {
        return KyLevelPlaylistSerializer::LoadPlaylistFile(&m_resources, "levels.xml", index, &playlist);
    }
    // The folder is declared before the resource manager, so it is created first and destroyed
    // last, and the files outlive the manager that reads them.
    KyTempFolder m_folder;
    KyResourceManager m_resources;
};

TEST(KyLevelPlaylistReaderTest, AnEmptyRootLogsTheMissingSetupRulesAndStillReads)
{
    KyCapturingLogListener log;
    PlaylistFileRead file("<levels/>");
    KyLevelPlaylist playlist;
    // A value from before the load, to show that this setting goes back to 0 when the file does
    // not give it.
    playlist.m_lockboxSpace = 7;
    ASSERT_TRUE(file.Load(playlist));
    EXPECT_EQ(log.Count("failed to find setup rules in levels.xml"), 1);
    EXPECT_EQ(playlist.m_lockboxSpace, 0);
    EXPECT_TRUE(playlist.GetLevels().empty());
    EXPECT_TRUE(playlist.GetPatrols().empty());
    EXPECT_TRUE(playlist.GetBossSettings().empty());
    EXPECT_EQ(playlist.m_startRow, 0);
    // Without a start row for new users the performance level is 1, not 0.
    EXPECT_EQ(playlist.m_newUserPerformanceLevel, 1);

    // The text parses but has the wrong root, which is logged. The next text closes its tags in
    // the wrong order and fails in the parser, and the last call fails for want of a resource
    // manager.
    PlaylistFileRead wrongRoot("<level/>");
    EXPECT_FALSE(wrongRoot.Load(playlist));
    EXPECT_EQ(log.Count("Failed to find levels root tag in levels.xml."), 1);
    PlaylistFileRead broken("<levels><setuprules></levels>");
    EXPECT_FALSE(broken.Load(playlist));
    EXPECT_FALSE(KyLevelPlaylistSerializer::LoadPlaylistFile(nullptr, "levels.xml", 0, &playlist));
}

TEST(KyLevelPlaylistReaderTest, SetupRulePairsLevelDefaultsAndPlacementRuleWeights)
{
    KyCapturingLogListener log;
    // Most values here are left out, reversed or zero, so that the defaults and corrections show
    // up in the checks below.
    PlaylistFileRead file(R"(<levels>
  <setuprules>
    <startrow>0</startrow><startrow_newuser><perflevel>0</perflevel><frame>a</frame></startrow_newuser>
    <lockboxcount><min>5</min><max>2</max></lockboxcount>
    <lockboxrange><min>0</min><max>0</max></lockboxrange>
    <placeempty><count><max>3</max></count></placeempty>
    <placelimit><group><limit>4</limit></group><group><id>downtown</id></group></placelimit>
    <patrols><patrol><id>a</id><count>3</count><startrow><min>2</min><max>5</max></startrow>
      <moverange><min>1</min></moverange></patrol></patrols>
  </setuprules>
  <objectiveplaylists>
    <objectiveplaylist><file>a.xml</file></objectiveplaylist><objectiveplaylist><file>a.xml</file></objectiveplaylist>
    <objectiveplaylist><bossobjectiveplaylist/><file>b.xml</file></objectiveplaylist>
  </objectiveplaylists>
  <objectiveplaylistplacementrules>
    <objectiveplaylistplacementrule><rowrange><min>4</min><max>1</max></rowrange>
      <objectiveplaylists><objectiveplaylist><file>a.xml</file></objectiveplaylist>
        <objectiveplaylist><weight>9</weight></objectiveplaylist>
        <objectiveplaylist><bossobjectiveplaylist/></objectiveplaylist></objectiveplaylists>
      <currentperflevelrange><min>1</min></currentperflevelrange></objectiveplaylistplacementrule>
    <objectiveplaylistplacementrule><objectiveplaylists><objectiveplaylist/></objectiveplaylists>
    </objectiveplaylistplacementrule>
    <objectiveplaylistplacementrule/>
  </objectiveplaylistplacementrules>
  <level><file>city.lvl</file><lockbox>-1</lockbox>
    <objectiveplaylists><objectiveplaylist><file>a.xml</file></objectiveplaylist></objectiveplaylists></level>
  <level><file>b.lvl</file><weight>7</weight><lockbox>2</lockbox><rowrange><max>3</max></rowrange></level>
  <level><file>c.lvl</file><lockbox/></level>
</levels>)");
    KyLevelPlaylist playlist;
    // Set before the load, because the file gives 0 to 0 for this range and the test needs a value
    // that can be seen to survive.
    playlist.m_lockboxRange = {8, 9};
    ASSERT_TRUE(file.Load(playlist));
    EXPECT_EQ(log.Count("failed to find setup rules"), 0);
    EXPECT_EQ(playlist.m_startRow, 0);
    // The file says 0, but the lowest level in use is 1.
    EXPECT_EQ(playlist.m_newUserPerformanceLevel, 1);
    // Written as 5 to 2 and swapped into 2 to 5.
    EXPECT_EQ(playlist.m_lockboxCount.min, 2);
    EXPECT_EQ(playlist.m_lockboxCount.max, 5);
    EXPECT_EQ(playlist.m_lockboxRange.min, 8) << "a pair of zeros leaves the value";
    EXPECT_EQ(playlist.m_emptyNodeCount.max, 3);
    // The group without an id is reported and skipped. The group without a limit is kept, with a
    // limit of 0.
    EXPECT_EQ(log.Count("Failed to parse id for place limit group"), 1);
    ASSERT_EQ(playlist.GetPlacementGroups().size(), 1u);
    EXPECT_EQ(playlist.GetPlacementGroups().at(KyHash::Compute("downtown")), 0);

    ASSERT_EQ(playlist.GetPatrols().size(), 1u);
    const KyPatrolRule& patrol = playlist.GetPatrols()[0];
    // A single number stands for both ends of the range, so a count of 3 becomes 3 to 3.
    EXPECT_EQ(patrol.count.min, 3);
    EXPECT_EQ(patrol.count.max, 3);
    EXPECT_EQ(patrol.startRow.min, 2);
    EXPECT_EQ(patrol.startRow.max, 5);
    EXPECT_EQ(patrol.moveRange.max, 0) << "a min without max changes nothing";
    EXPECT_EQ(log.Count("Failed to find tag max"), 1);
    EXPECT_EQ(patrol.missionRange.max, 2147483647);

    // The repeated a.xml is taken once. The boss tag on b.xml is reported as unsupported here, but
    // its file is still added, which makes two.
    EXPECT_EQ(playlist.GetObjectivePlaylists().size(), 2u);
    EXPECT_EQ(log.Count("bossobjectiveplaylist is not supported in the collection of objective playlists"), 1);
    ASSERT_EQ(playlist.GetObjectivePlacementRules().size(), 1u) << "rules without references are not added";
    const KyObjectivePlaylistPlacementRule& rule = playlist.GetObjectivePlacementRules()[0];
    // Written as 4 to 1 and swapped into 1 to 4.
    EXPECT_EQ(rule.rowRange.min, 1);
    EXPECT_EQ(rule.rowRange.max, 4);
    EXPECT_EQ(rule.missionRange.max, 2147483647);
    // Of the three entries, a.xml stays, the one with nothing but a weight goes, and the one with
    // the boss tag stays without a file.
    ASSERT_EQ(rule.objectivePlaylists.size(), 2u) << "an entry without file is dropped unless a boss entry";
    // The default weight depends on the place: 0 in a placement rule, but 1 under a level, as
    // checked below, and 1 under the HQ.
    EXPECT_EQ(rule.objectivePlaylists[0].weight, 0);
    EXPECT_TRUE(rule.objectivePlaylists[1].boss);
    EXPECT_EQ(log.Count("currentperflevelrange is specified in a objectiveplaylistplacementrule"), 1);

    ASSERT_EQ(playlist.GetLevels().size(), 3u);
    const KyLevelPlaylistLevel& city = playlist.GetLevels()[0];
    // The level gives no weight, and 100 is the default.
    EXPECT_EQ(city.weight, 100);
    // -1024 is what an end of the row range holds when the file does not give it. The second level
    // shows that each end is handled by itself: its max is 3 while its min stays -1024.
    EXPECT_EQ(city.rowRange.min, -1024);
    EXPECT_EQ(city.rowRange.max, -1024);
    // 0xFFFFFFFF means that the level names no placement group.
    EXPECT_EQ(city.placeGroup, 0xFFFFFFFFu);
    EXPECT_FALSE(city.lockbox) << "-1 leaves the flag";
    ASSERT_EQ(city.objectivePlaylists.size(), 1u);
    EXPECT_EQ(city.objectivePlaylists[0].weight, 1);
    EXPECT_EQ(playlist.GetLevels()[1].weight, 7);
    // The value 2 sets the flag, so the number does not have to be 1.
    EXPECT_TRUE(playlist.GetLevels()[1].lockbox);
    EXPECT_EQ(playlist.GetLevels()[1].rowRange.min, -1024);
    EXPECT_EQ(playlist.GetLevels()[1].rowRange.max, 3);
    // An empty tag leaves the flag unset, as -1 does.
    EXPECT_FALSE(playlist.GetLevels()[2].lockbox);
    // The missing rich presence id is logged, yet the load above returned true, so this check does
    // not reject the file.
    EXPECT_EQ(log.Count("Failed to find rich presence id for level filename city.lvl"), 1);
}

TEST(KyLevelPlaylistReaderTest, BossSettingsWarnAboutTheLockboxAfterTheLastBoss)
{
    struct Case
    {
        const char* bosses;
        int set;      // "has postlockboxlevel set" warnings
        int missing;  // "does not have" warnings
        const char* missingText;
    };
    // A boss before the last has its level ignored, and the last one should have it. In the first
    // case boss 0 has the level and gets the first warning, while boss 2, the last of three, lacks
    // it and gets the second. A single boss is also the last. In the third case the last boss has
    // the level, and that boss 0 lacks it is no matter.
    const Case cases[] = {
        {"<boss><postlockboxlevel>x</postlockboxlevel></boss><boss/><boss/>", 1, 1, "Boss 2 setting does not have"},
        {"<boss/>", 0, 1, "Boss 0 setting does not have"},
        {"<boss/><boss><postlockboxlevel>x</postlockboxlevel></boss>", 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        // A new listener for each case, so the counts start from zero.
        KyCapturingLogListener log;
        PlaylistFileRead file(std::string("<levels><setuprules/><bosses>") + c.bosses + "</bosses></levels>");
        KyLevelPlaylist playlist;
        ASSERT_TRUE(file.Load(playlist));
        EXPECT_EQ(log.Count("Boss 0 setting has postlockboxlevel set, but it will be ignored"), c.set) << c.bosses;
        EXPECT_EQ(log.Count("setting does not have postlockboxlevel set"), c.missing) << c.bosses;
        if (c.missing != 0)
        {
            // The number in the text shows that the warning is about the last boss and not an
            // earlier one.
            EXPECT_EQ(log.Count(c.missingText), 1) << c.bosses;
        }
    }
    // There are no setup rules here, which is logged but does not stop the bosses from being read.
    PlaylistFileRead file("<levels><bosses><boss><bossoutrovideo>v</bossoutrovideo><onlyfirstcycle>true"
                          "</onlyfirstcycle><firstcyclekillstatgrademode>PassNoPass</firstcyclekillstatgrademode>"
                          "<postlockboxlevel>lock.lvl</postlockboxlevel></boss></bosses></levels>");
    KyLevelPlaylist playlist;
    ASSERT_TRUE(file.Load(playlist));
    ASSERT_EQ(playlist.GetBossSettings().size(), 1u);
    EXPECT_STREQ(playlist.GetBossSettings()[0].bossOutroVideo.CStr(), "v");
    EXPECT_STREQ(playlist.GetBossSettings()[0].postLockboxLevel.CStr(), "lock.lvl");
    EXPECT_TRUE(playlist.GetBossSettings()[0].onlyFirstCycle);
    EXPECT_EQ(playlist.GetBossSettings()[0].firstCycleKillStatGradeMode, -1) << "names compare by case";
}

// A listener that tries to read a second playlist while the first is being
// read (when the first logs its missing setup rules).
class ReentrantPlaylistReader : public KyLogListener
{
public:
    explicit ReentrantPlaylistReader(PlaylistFileRead& file) : m_file(file)
    {
        // The mask has every bit set, so the listener is not limited to some of the messages.
        KySingleton<KyLogManager>::GetInstance()->AddListener(this, ~uint64_t(0));
    }
    // The listener must be taken off the list before the object is gone, or the log manager would
    // keep a pointer to it.
    ~ReentrantPlaylistReader() override { KySingleton<KyLogManager>::GetInstance()->RemoveListener(this); }
    void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char* text) override
    {
        // Just the message about missing setup rules starts a second read. It is logged while the
        // first read is still under way, which is the moment the test needs.
        if (std::string(text).find("failed to find setup rules") == std::string::npos)
            return;
        // Counted before the nested read, so if that read got far enough to log the same message,
        // the count would show it.
        ++m_attempts;
        m_secondResult = m_file.Load(m_second, 3);
    }
    PlaylistFileRead& m_file;
    KyLevelPlaylist m_second;
    int m_attempts = 0;
    // Starts as true, so that finding false later proves that the nested read ran and was refused.
    bool m_secondResult = true;
};

TEST(KyLevelPlaylistReaderTest, ASecondReadWhileOneIsBusyFailsAndChangesNothing)
{
    // The text leaves out the setup rules on purpose, because their missing message is what
    // triggers the listener.
    PlaylistFileRead file("<levels><level><file>a.lvl</file></level></levels>");
    // Created before the load, to hear its messages, and after the file, so that it is destroyed
    // before the file it refers to.
    ReentrantPlaylistReader reader(file);
    KyLevelPlaylist playlist;
    ASSERT_TRUE(file.Load(playlist));
    // Exactly one attempt means that the nested read was refused before it came to its own check
    // for setup rules.
    ASSERT_EQ(reader.m_attempts, 1);
    EXPECT_FALSE(reader.m_secondResult);
    EXPECT_TRUE(reader.m_second.GetLevels().empty());
    EXPECT_EQ(playlist.GetLevels().size(), 1u);
    // Once the first read is over the reader is free again.
    KyLevelPlaylist again;
    EXPECT_TRUE(file.Load(again));
    // This load logs the message as well, so the listener tries once more, and the outer read
    // succeeds again.
    EXPECT_EQ(reader.m_attempts, 2);
}

class PlaylistModifierTest : public KyObjectiveTest::ObjectiveFixture
{
};

// A playlist level's modifier sets become level modifiers: each entry is drawn
// from its instance list with its instance as the type; entries that name no
// known modifier or type are left out.
TEST_F(PlaylistModifierTest, APlaylistLevelsModifierSetsBecomeItsModifiers)
{
    // Parameter and amount are both text, so the chosen instance shows up in the text fields
    // checked at the end.
    AddMetadata("hazard", kLevelModifierParamString, kLevelModifierParamString);
    KyLevelModifierChanceInstance spinners;
    spinners.weight = 1.0f;
    spinners.typeText = spinners.amountText = "spinners";
    // Copied to keep the same weight, so the two instances differ just in their texts.
    KyLevelModifierChanceInstance shooters = spinners;
    shooters.typeText = shooters.amountText = "shooters";
    KyLevelModifierGenerationData generation;
    // The record is built by hand and not by the loader, so the hashes of the modifier and of the
    // list have to be filled in next to the names.
    generation.idHash = KyHash::Compute("hazard");
    KyLevelModifierChanceList list;
    list.name = "city";
    list.nameHash = KyHash::Compute("city");
    list.instances = {spinners, shooters};
    generation.lists.push_back(list);
    // The generation data goes into the design data's own manager, since the call below is given
    // no manager to draw from.
    m_design.GetLevelModifierChanceDataManager()->AddLevelModifierGenerationData(generation);
    KyLevelPlaylistLevel level;
    auto entry = [](const char* name, const char* instance) {
        KyGameObjectiveDataTypes::KyLevelPlaylistModifier modifier;
        modifier.name = name;
        modifier.instance = instance;
        modifier.instancelist = "city";
        return modifier;
    };
    // Two sets with two entries each. "nosuchmodifier" has no metadata and "lasers" is not in the
    // instance list, so one entry is left from each set.
    level.modifierSets = {{entry("hazard", "shooters"), entry("nosuchmodifier", "x")},
                          {entry("hazard", "spinners"), entry("hazard", "lasers")}};
    std::vector<KyLevelModifier> modifiers(1);  // appended after what is there
    KyRandNumGenerator<KyRandomSeed> generator;
    // Each entry names the instance it wants, so the expected result is fixed although a random
    // generator is passed in.
    KyLevelPlaylist::GenerateLevelModifiers(level, generator, modifiers);
    // One modifier was there before and two were added. They follow the order of the sets,
    // "shooters" and then "spinners".
    ASSERT_EQ(modifiers.size(), 3u);
    EXPECT_EQ(modifiers[1].statId, KyHash::Compute("hazard"));
    EXPECT_STREQ(modifiers[1].paramText.CStr(), "shooters");
    EXPECT_STREQ(modifiers[1].amountText.CStr(), "shooters") << "the template the hazard manager adds";
    EXPECT_STREQ(modifiers[2].amountText.CStr(), "spinners");
}
}  // namespace
