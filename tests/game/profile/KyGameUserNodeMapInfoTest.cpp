/*
 * Exercises the node map record on its own: a test fills a fresh record through its setters, then
 * checks what the getters, the log or the written XML give back. The limits get the closest look,
 * since the collections here refuse or clamp what does not fit, and removing an entry closes the
 * gap it leaves. Path steps build on the rows entered before them, and the visited bits are
 * derived from those rows, so the order of the calls matters in these tests. The last test sends
 * the record through XML and back over stale contents.
 */
#include "game/profile/KyGameUserNodeMapInfo.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
KyGameUserNodeMapInfo::tNodeMapModifier NodeMapTestModifier(uint32_t id)
{
    // Only the id is set; the other fields stay as constructed, which is enough because the
    // refusal log names modifiers by id.
    KyGameUserNodeMapInfo::tNodeMapModifier modifier;
    modifier.modIdHash = id;
    return modifier;
}
}  // namespace

TEST(GameUserNodeMapInfoTest, TheEleventhModifierIsRefusedWithWhatIsHeld)
{
    KyProfileTestLog log;
    KyGameUserNodeMapInfo info;
    // Fills the list exactly to its capacity with ids 0x10 to 0x19. The log must still be empty
    // after the tenth, so the lines counted below all come from the refused call.
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(info.AddNodeMapModifier(NodeMapTestModifier(0x10 + i)));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(info.AddNodeMapModifier(NodeMapTestModifier(0xAB)));
    EXPECT_EQ(info.GetNodeMapModifiers().size(), 10u);
    const std::vector<std::string> texts = log.Texts();
    // Three heading lines plus one for each of the ten held modifiers. The list therefore starts
    // at index 3 with 0x10 and ends at index 12 with 0x10 + 9 = 0x19.
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[0], "Trying to add node map modifier when collection is full");
    EXPECT_EQ(texts[1], "Adding modifier id 0xab");
    EXPECT_EQ(texts[2], "Existing modifiers:");
    EXPECT_EQ(texts[3], "  node map modifier id 0x10");
    EXPECT_EQ(texts[12], "  node map modifier id 0x19");
    EXPECT_EQ(log.lines[0].level, kLogError);
    EXPECT_EQ(log.lines[0].function, "KyGameUserNodeMapInfo::AddNodeMapModifier");
}

TEST(GameUserNodeMapInfoTest, ShopStatesAreCappedAndCompactedWithANewBlankOne)
{
    KyGameUserNodeMapInfo info;
    // With the last argument false a missing state is not created, so the eight adds below start
    // from an empty list.
    EXPECT_EQ(info.FindOrAddShopState(1, 1, false), nullptr);
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_NE(info.FindOrAddShopState(i, 0, true), nullptr) << i;
    // A ninth position is refused even though adding is allowed, while a position already held is
    // still found in the full list.
    EXPECT_EQ(info.FindOrAddShopState(9, 9, true), nullptr);
    EXPECT_EQ(info.FindOrAddShopState(3, 0, true), info.FindShopState(3, 0));

    KyGameUserNodeMapInfo compact;
    compact.FindOrAddShopState(2, 3, true)->itemStates[0] = 7;
    // Position (-1, -1) marks a blank entry. Its two hearts are there to show that compaction does
    // not carry them over: the blank entry found afterwards has none.
    compact.FindOrAddShopState(-1, -1, true)->numPurchasedHearts = 2;
    compact.FindOrAddShopState(4, 1, true);
    compact.CompactShopStates();
    // The entries with a real position keep their order, (2, 3) then (4, 1), and one blank entry
    // with default contents closes the list.
    const auto& states = compact.GetShopStates();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].x, 2);
    EXPECT_EQ(states[0].itemStates[0], 7);
    EXPECT_EQ(states[1].x, 4);
    EXPECT_EQ(states[2].x, -1);
    EXPECT_EQ(states[2].y, -1);
    EXPECT_EQ(states[2].numPurchasedHearts, 0);
    EXPECT_EQ(states[2].itemStates, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_FALSE(KyGameUserNodeMapInfo::ShopStatesEqual(states[0], states[1]));
    EXPECT_TRUE(KyGameUserNodeMapInfo::ShopStatesEqual(states[2], KyGameUserNodeMapInfo::tShopState()));
}

TEST(GameUserNodeMapInfoTest, PathStepsJoinTheRows)
{
    KyGameUserNodeMapInfo info;
    ASSERT_TRUE(info.SetSize(8, 4));
    ASSERT_EQ(info.GetPathRowCount(), 5);
    int32_t column = 0, span = 0;

    // A row already entered at column 4.
    info.RecordPathStep(4, 1, 1);
    // The step covers columns 2 to 4. The row keeps its start at 4, and the span is measured from
    // there to the block's far end, which is again column 4.
    info.RecordPathStep(2, 1, 3);
    ASSERT_TRUE(info.GetPathRow(1, column, span));
    EXPECT_EQ(span, 0);  // (2 - 4) + 3 - 1
    // A one-wide step to the right gives 6 - 4 = 2; the start column is still 4.
    info.RecordPathStep(6, 1, 1);
    info.GetPathRow(1, column, span);
    EXPECT_EQ(span, 2);

    // Row 2 entered right of where row 1 was left: row 1 is extended.
    info.RecordPathStep(7, 2, 1);
    info.GetPathRow(1, column, span);
    EXPECT_EQ(column + span, 7);
    // Row 3 entered by a wide block left of that: it starts at the block's far end.
    info.RecordPathStep(3, 3, 2);
    info.GetPathRow(3, column, span);
    EXPECT_EQ(column, 4);
    info.GetPathRow(2, column, span);
    EXPECT_EQ(column + span, 4);
    // The last row starts where the row before was left.
    info.RecordPathStep(0, 4, 1);
    info.GetPathRow(4, column, span);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(info.GetLastEnteredPathRow(), 4);

    // A negative column and a row past the last one are both ignored, so row 0 still counts as not
    // entered.
    info.RecordPathStep(-1, 0, 1);
    info.RecordPathStep(1, 5, 1);
    EXPECT_FALSE(info.GetPathRow(0, column, span));
    EXPECT_FALSE(info.GetPathRow(-1, column, span));
}

TEST(GameUserNodeMapInfoTest, TheGridStaysWithinTheVisitedBits)
{
    KyGameUserNodeMapInfo info;
    // The limit is 256 nodes, but the product alone cannot decide it. 0 x 100000000 has no nodes
    // yet a huge row count, and 65536 x 65536 wraps to 0 in 32 bits; both must be refused.
    const struct
    {
        int32_t width, height;
        bool accepted;
    } sizes[] = {{16, 16, true}, {16, 17, false}, {-1, 4, false}, {4, -1, false},
                 {0, 100000000, false}, {65536, 65536, false}, {256, 1, true}, {0, 0, true}};
    for (const auto& c : sizes)
    {
        KyGameUserNodeMapInfo sized;
        EXPECT_EQ(sized.SetSize(c.width, c.height), c.accepted) << c.width << "x" << c.height;
        // Holds for the refused sizes too: none of them may leave an oversized row count behind.
        // 257 is a height of 256 plus the extra path row.
        EXPECT_LE(sized.GetPathRowCount(), 257);
    }

    // Width 16, height 16: the last path row's nodes are 256 and beyond; a
    // row from a file whose span reaches left of column 0 gives negative
    // node numbers. Neither is marked.
    ASSERT_TRUE(info.SetSize(16, 16));
    info.RecordPathStep(14, 16, 1);
    info.RecordPathStep(15, 16, 1);
    info.RecordPathStep(3, 2, 1);
    // Row 2 starts at column 3 and is left at column 2. Its nodes are 2 * 16 + 2 = 34 and 2 * 16 +
    // 3 = 35, so a negative span has to be walked leftwards.
    info.RecordPathStep(2, 2, 1);  // span -1: nodes 34 and 35
    ASSERT_TRUE(info.SetPathRow(0, 2, -10));  // nodes -8 to 2
    info.SetVisitedAlongPath();
    for (int32_t node : {0, 1, 2, 34, 35})
        EXPECT_TRUE(info.IsVisited(node)) << node;
    // Three nodes from row 0 and two from row 2. The count would show a stray bit that the checks
    // of single nodes miss.
    EXPECT_EQ(info.CountVisited(), 5);
    EXPECT_FALSE(info.IsVisited(256));
    // Setting a node outside the grid directly is ignored as well, so the count does not move.
    info.SetVisited(-1, true);
    info.SetVisited(300, true);
    EXPECT_EQ(info.CountVisited(), 5);
}

TEST(GameUserNodeMapInfoTest, HazardPicksCommitLatestFirst)
{
    KyGameUserNodeMapInfo info;
    info.SetPendingHazardPick(0, 1);
    info.CommitPendingHazardPicks();
    info.SetPendingHazardPick(0, 2);
    info.CommitPendingHazardPicks();
    // Two picks pending at once. Until the commit the last picks still read 2 and 1, the results
    // of the two earlier commits.
    info.SetPendingHazardPick(0, 5);
    info.SetPendingHazardPick(1, 7);
    EXPECT_EQ(info.GetLastHazardPick(0), 2);
    EXPECT_EQ(info.GetLastHazardPick(1), 1);
    // Pending slot 1 counts as later than slot 0, so 7 comes out ahead of 5. Both older picks are
    // pushed out, and index 2 reads -1.
    info.CommitPendingHazardPicks();
    EXPECT_EQ(info.GetLastHazardPick(0), 7);
    EXPECT_EQ(info.GetLastHazardPick(1), 5);
    EXPECT_EQ(info.CountPendingHazardPicks(), 0);
    EXPECT_EQ(info.GetLastHazardPick(2), -1);
}

TEST(GameUserNodeMapInfoTest, FlagSlotsStayPacked)
{
    KyGameUserNodeMapInfo info;
    KyUuid owner;
    owner.Create();
    info.SetFlagLocation(0, 1, 10, owner);
    info.SetFlagLocation(1, 2, 20, owner);
    info.SetFlagLocation(2, 1, 30, owner);
    // Values too large for a slot are clamped, not refused: user 300 becomes 127 and position 400
    // becomes 255.
    info.SetFlagLocation(3, 300, 400, owner);
    // Index 4 is past the four slots, so this call stores nothing.
    info.SetFlagLocation(4, 1, 1, owner);
    int32_t user = 0, pos = 0;
    KyUuid read;
    ASSERT_TRUE(info.GetFlagLocation(3, user, pos, read));
    EXPECT_EQ(user, 127);
    EXPECT_EQ(pos, 255);
    EXPECT_FALSE(info.GetFlagLocation(4, user, pos, read));
    const uint32_t hash = info.HashFlagLocations();

    // User 1 holds slots 0 and 2. With both gone, the flag at position 20 moves from slot 1 to 0
    // and the clamped one from slot 3 to 1.
    info.RemoveFlagLocationsOfUser(1);
    ASSERT_TRUE(info.GetFlagLocation(0, user, pos, read));
    EXPECT_EQ(pos, 20);
    ASSERT_TRUE(info.GetFlagLocation(1, user, pos, read));
    EXPECT_EQ(user, 127);
    EXPECT_FALSE(info.GetFlagLocation(2, user, pos, read));
    EXPECT_NE(info.HashFlagLocations(), hash);
    info.RemoveFlagLocationAtPosition(20);
    ASSERT_TRUE(info.GetFlagLocation(0, user, pos, read));
    EXPECT_EQ(user, 127);
}

TEST(GameUserNodeMapInfoTest, FlagsFollowTheirOwnersToNewUserIndexes)
{
    KyGameUserNodeMapInfo info;
    KyUuid a, b, gone;
    a.Create();
    b.Create();
    gone.Create();
    info.SetFlagLocation(0, 0, 10, gone);
    info.SetFlagLocation(1, 1, 20, b);
    info.SetFlagLocation(2, 2, 30, KyUuid());  // no owner: dropped
    info.SetFlagLocation(3, 3, 40, a);
    // Flags are matched by owner, not by their old user index. The owner missing from the list
    // loses its flag, and the new indexes are clamped to 0 to 127, so 500 becomes 127 and -4
    // becomes 0.
    info.RemapFlagLocationUsers({{a, 500}, {b, -4}});
    int32_t user = 0, pos = 0;
    KyUuid owner;
    ASSERT_TRUE(info.GetFlagLocation(0, user, pos, owner));
    EXPECT_EQ(pos, 20);
    EXPECT_EQ(user, 0);
    ASSERT_TRUE(info.GetFlagLocation(1, user, pos, owner));
    EXPECT_EQ(pos, 40);
    EXPECT_EQ(user, 127);
    EXPECT_TRUE(owner == a);
    EXPECT_FALSE(info.GetFlagLocation(2, user, pos, owner));
    // The position was 40 before this read, so a read of an empty slot returns false but still
    // writes 255 to the output.
    EXPECT_EQ(pos, 255);
    EXPECT_FALSE(info.GetFlagLocation(3, user, pos, owner));
}

namespace
{
std::string NodeMapWritten(const KyGameUserNodeMapInfo& info) { return KyProfileTestWritten(info, "nodemap"); }

// Reads into the record as it stands, without clearing it first, so the caller decides which old
// values the text has to replace. A parse failure ends this helper, not the calling test.
void NodeMapRead(KyGameUserNodeMapInfo& info, const std::string& text)
{
    // The document is destroyed on return, so the record must not keep pointers into it.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    info.FromXML(document.RootElement());
}

// Every value of the stored form set to one that is not the writer's skip
// value (and the hazard picks and recent objectives with a gap before a set
// entry).
const char kNodeMapEveryField[] =
    "<nodemap><gendiff>3</gendiff><genmissions>7</genmissions><bossmissions>2</bossmissions>"
    "<bossseqseed>12345</bossseqseed><genmissioncurrun>4</genmissioncurrun><genmcenabled>true</genmcenabled>"
    "<randseed>99</randseed><versionhashid>77</versionhashid><startx>1</startx><starty>2</starty>"
    "<startspan>3</startspan><pendingx>2</pendingx><pendingy>1</pendingy><pendingspan>-1</pendingspan>"
    "<nodemapwidth>4</nodemapwidth><nodemapheight>3</nodemapheight><initperfscoreongen>50</initperfscoreongen>"
    "<avgperfscoreperlevel>900</avgperfscoreperlevel><pendingobj>4242</pendingobj>"
    "<currentpatrolstep>2</currentpatrolstep><patrolspendingremoval>5</patrolspendingremoval>"
    "<progrulestatechanges><progrulespendinginc>1</progrulespendinginc><progrulespendingreset>2</progrulespendingreset>"
    "<progrulespendingdisable>4</progrulespendingdisable><progrulespendinginstances>"
    "<progrulependinginstance><index>2</index><x>3</x><y>1</y></progrulependinginstance>"
    "</progrulespendinginstances></progrulestatechanges>"
    "<occupyinglockbox>true</occupyinglockbox><cinematic>6</cinematic><deadminiboss>3</deadminiboss>"
    "<valrand>31</valrand><valalg>2</valalg><lasthazardpick>-1</lasthazardpick><lasthazardpick>5</lasthazardpick>"
    "<visited>1</visited><visited>2</visited><visited>3</visited><visited>4</visited><visited>5</visited>"
    "<visited>6</visited><visited>7</visited><visited>8</visited>"
    "<path>513</path><path>767</path><path>256</path>"
    "<patrol><x>1</x><y>2</y><id>guard</id><state>1</state></patrol>"
    "<rempatrol><x>3</x><y>0</y><id>gone</id></rempatrol>"
    "<progrulestate><percent>25.5</percent><enabled>false</enabled><activex>2</activex><activey>1</activey></progrulestate>"
    "<recentobj>11</recentobj><recentobj>4294967295</recentobj><recentobj>13</recentobj>"
    "<flagloc><owner>AAECAwQFBgcICQoLDA0ODw==</owner><user>1</user><pos>9</pos></flagloc>"
    "<nodemapmodifiers><nodemapmodifier><modidhash>1</modidhash><ruleidhash>2</ruleidhash><guideidhash>3</guideidhash>"
    "<param0>-4</param0><string0>text</string0></nodemapmodifier></nodemapmodifiers>"
    "<shopstates><shopstate><x>1</x><y>1</y><numpurchasedhearts>2</numpurchasedhearts>"
    "<itemstates><itemstate>3</itemstate><itemstate>255</itemstate></itemstates><ppals><ppal>8</ppal></ppals>"
    "</shopstate></shopstates><activemissionboosts><missionboost>21</missionboost></activemissionboosts>"
    "<prevcompobj><obj>22</obj></prevcompobj></nodemap>";
}  // namespace

// Written, read into a record that held other values and written again, the
// stored form is the same: every value reads back as written, the writer's
// left-out -1 (no missions generated yet) and 0 of the generation difference
// included, so a profile saved, loaded and saved is the profile it was.
TEST(GameUserNodeMapInfoTest, EveryValueReadsBackAsWritten)
{
    KyGameUserNodeMapInfo full;
    NodeMapRead(full, kNodeMapEveryField);
    const std::string fullText = NodeMapWritten(full);
    // Each child of the source is in what the record writes.
    tinyxml2::XMLDocument source;
    source.Parse(kNodeMapEveryField);
    // Because no source value is one the writer skips, a field the reader missed would stay at its
    // default and its element would be absent from the output. Comparing two written texts alone
    // would not show that loss.
    for (const tinyxml2::XMLElement* child = source.RootElement()->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        EXPECT_NE(fullText.find(std::string("<") + child->Name() + ">"), std::string::npos) << child->Name();
    EXPECT_EQ(full.m_genMissions, 7);
    // The text holds 3, so the stored value is one below the field. A difference of 0 therefore
    // corresponds to -1, the value the writer leaves out.
    EXPECT_EQ(full.m_genDiff, 4);

    KyGameUserNodeMapInfo blank;
    blank.m_genDiff = 0;
    const std::string blankText = NodeMapWritten(blank);
    const struct
    {
        const char* what;
        const std::string& text;
    } kCases[] = {{"every field set", fullText}, {"the defaults", blankText}};
    for (const auto& c : kCases)
    {
        // Tries both texts over both earlier contents. Blank over full is the hard case: an
        // element missing from the text must reset its field, not leave the old value standing.
        for (const std::string& before : {fullText, blankText})
        {
            KyGameUserNodeMapInfo read;
            NodeMapRead(read, before);
            NodeMapRead(read, c.text);
            EXPECT_EQ(NodeMapWritten(read), c.text) << c.what;
        }
    }
    // Repeats blank over full and checks the fields directly, since equal texts do not show which
    // value an omitted element was read as.
    KyGameUserNodeMapInfo read;
    NodeMapRead(read, fullText);
    NodeMapRead(read, blankText);
    EXPECT_EQ(read.m_genMissions, -1);
    EXPECT_EQ(read.m_bossMissionInfo.bossMissions, -1);
    EXPECT_EQ(read.m_genDiff, 0);
    EXPECT_FALSE(read.HasStart());
}
