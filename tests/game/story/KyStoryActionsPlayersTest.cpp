// The player formation, per-player root action and armory story actions.
#include <map>

#include "engine/core/KyVector3.h"
#include "game/story/KyStoryActions_Players.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Parses story actions from XML, runs them against players and markers placed at known
// coordinates, and checks the resulting positions, log lines and messages. Level entity names
// resolve through the map that SetUp hands to the finder by address, so tests can add entities to
// it afterwards. Storing and teleporting share no action object: the formation passes between them
// as text variables in the KyStoryActionContext, so both need the same context and the same
// prefix. The start-player-action and armory tests check which messages their recorders heard.
class StoryPlayersActionsTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        LevelFinder(&m_levelEntities);
    }
    KyEntity* Marker(const char* name, float x, float y)
    {
        auto* entity = new KyEntity();
        entity->SetPosition(x, y);
        m_levelEntities[name] = entity;
        return entity;
    }
    KyEntity* PlayerAt(int32_t slot, float x, float y)
    {
        KyEntity* player = Player(slot, x);
        player->SetPosition(x, y);
        return player;
    }
    // Starts a clone of the parsed action and expects it to be complete straight after Start, with
    // no Tick. Both objects die on return, so whatever a later Run depends on has to live in the
    // context or in the entities. The ASSERT leaves this helper alone; the calling test carries on
    // after a failed parse.
    void Run(const std::string& xml, KyStoryActionContext* context)
    {
        auto parsed = Parse(xml);
        ASSERT_NE(parsed, nullptr) << xml;
        std::unique_ptr<KyStoryAction> clone(parsed->Clone());
        clone->SetContext(context);
        clone->Start();
        EXPECT_TRUE(clone->IsComplete()) << xml;
    }
    static std::string Store(const char* relativeTo)
    {
        return std::string("<storeallplayerpositions><variableprefix value='intro'/><relativelevelentity value='") +
               relativeTo + "'/></storeallplayerpositions>";
    }
    static std::string Teleport(const char* to)
    {
        return std::string("<teleportplayers><position><levelentity value='") + to +
               "'/><variableprefix value='intro'/></position></teleportplayers>";
    }

};

TEST_F(StoryPlayersActionsTest, StoredFormationIsRebuiltAroundTheDestinationInTheSameRun)
{
    Marker("before", 5.0f, 0.0f);
    Marker("after", 100.0f, 0.0f);
    KyEntity* first = PlayerAt(0, 10.0f, 2.0f);
    KyEntity* second = PlayerAt(1, 12.0f, 2.0f);
    KyStoryActionContext run;
    Run(Store("before"), &run);
    // The variable holds the offset from the marker, not the world position: 10 - 5 = 5 and 2 - 0
    // = 2. The teleport adds it to the new marker, giving 100 + 5 = 105, and 100 + 7 = 107 for the
    // second player.
    EXPECT_STREQ(run.variables[KyStringFixed<64>("intro.p0")].CStr(), "5.000000,2.000000");
    EXPECT_EQ(m_log.Count("Stored all player positions to environment variable intro"), 1);
    Run(Teleport("after"), &run);
    EXPECT_FLOAT_EQ(first->GetPosition().x, 105.0f);
    EXPECT_FLOAT_EQ(first->GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(second->GetPosition().x, 107.0f);
    EXPECT_FLOAT_EQ(second->GetPosition().y, 2.0f);

    // Another root action run has its own variables: nobody moves.
    KyStoryActionContext other;
    // The destination differs from the last one so that a leaked formation would show: the first
    // player would land at 5 + 5 = 10 instead of staying at 105.
    Run(Teleport("before"), &other);
    EXPECT_FLOAT_EQ(first->GetPosition().x, 105.0f);
    // Without a context nothing is stored or moved, and both still complete.
    Run(Store("before"), nullptr);
    Run(Teleport("before"), nullptr);
    EXPECT_FLOAT_EQ(second->GetPosition().x, 107.0f);
}

TEST_F(StoryPlayersActionsTest, TeleportReadsTheFirstTwoNumbersAndSkipsShortVariables)
{
    Marker("spot", 1.0f, 1.0f);
    KyEntity* one = PlayerAt(0, 0.0f, 0.0f);
    KyEntity* two = PlayerAt(1, 0.0f, 0.0f);
    KyStoryActionContext run;
    run.variables[KyStringFixed<64>("intro.p0")] = "4";
    // Empty parts are dropped, so this reads as 3 and 4, and the 9 is ignored. Around the marker
    // at (1, 1) that gives (4, 5).
    run.variables[KyStringFixed<64>("intro.p1")] = "3,,4,9";
    Run(Teleport("spot"), &run);
    EXPECT_FLOAT_EQ(one->GetPosition().x, 0.0f) << "one part: left in place";
    EXPECT_FLOAT_EQ(two->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(two->GetPosition().y, 5.0f);
    // A missing destination makes the offsets absolute.
    Run(Teleport("nowhere"), &run);
    // Player two stood at (4, 5) before this run, so landing on exactly (3, 4) also shows that
    // offsets are not added to the player's current position.
    EXPECT_FLOAT_EQ(two->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(two->GetPosition().y, 4.0f);
}

TEST_F(StoryPlayersActionsTest, TheNestedClipAnswerReplacesTheEntityPosition)
{
    KyEntity* ship = Marker("ship", 100.0f, 0.0f);
    auto* graphic = new KyEntityTest::RecordingComponent("graphic", 0);
    std::string askedClip;
    // The lambda writes to askedClip by reference, so that string has to outlive the teleport run
    // below.
    graphic->m_onMessage = [&askedClip](KyEntityMessage& m) -> int32_t {
        if (m.GetId() != KyHash::Compute("GetNestedClipWorldPos"))
            return kMsgResultNotHandled;
        // The argument carries the clip name, while the result slot holds a pointer to a vector,
        // so the answer is written through it.
        askedClip = m.GetArgument<KyStringFixed<64>>().CStr();
        *m.GetResult<Math::KyVector3*>() = Math::KyVector3(40.0f, 3.0f, 0.0f);
        return kMsgResultHandled;
    };
    ship->AddComponent(graphic);
    KyEntity* player = PlayerAt(0, 0.0f, 0.0f);
    KyStoryActionContext run;
    run.variables[KyStringFixed<64>("intro.p0")] = "1,1";
    Run("<teleportplayers><position><levelentity value='ship' instanceclip='hatch'/><variableprefix value='intro'/>"
        "</position></teleportplayers>",
        &run);
    EXPECT_EQ(askedClip, "hatch");
    // The clip answer (40, 3) plus the offset (1, 1) gives (41, 4). Using the ship's own position
    // would have given (101, 1).
    EXPECT_FLOAT_EQ(player->GetPosition().x, 41.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().y, 4.0f);
}

TEST_F(StoryPlayersActionsTest, StartPlayerActionStartsOneRunPerPlayer)
{
    Recorder({"RequestStoryAction"}, true);
    const KyEntityHandle players[] = {Player(0)->GetHandle(), Player(1)->GetHandle(), Player(2)->GetHandle()};
    Run("<startplayeraction value='wave'/>", nullptr);
    const auto heard = Named("RequestStoryAction");
    ASSERT_EQ(heard.size(), 3u);
    // Index by index comparison also fixes the order: message i has to carry the handle of the
    // player in slot i.
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ(heard[i].text, "wave");
        EXPECT_EQ(heard[i].handle.GetIndex(), players[i].GetIndex());
    }
    EXPECT_EQ(m_log.Count("Starting action wave on all player entities"), 1);

    // Built directly rather than parsed, so no action name is set. Start then logs the problem,
    // still completes, and the message count stays at three.
    KyStartPlayerActionStoryAction empty;
    empty.Start();
    EXPECT_TRUE(empty.IsComplete());
    EXPECT_EQ(m_log.Count("Invalid action"), 1);
    EXPECT_EQ(Named("RequestStoryAction").size(), 3u);
}

TEST_F(StoryPlayersActionsTest, ArmoryFiresOnlyWhenRunHereAndGivenAGrenade)
{
    KyEntity* armory = Recorder({"Armory.ChangeGrenade", "CharacterControlGrenade"}, false);
    m_levelEntities["turret"] = armory;
    struct Row
    {
        const char* xml;
        KyEntityAuthorityState authority;
        std::vector<std::string> expected;
    };
    // An empty grenade value and an absent grenade element differ: the empty one still sends
    // CharacterControlGrenade, the absent one sends nothing. Local and requested authority both
    // let the action fire, while remote authority silences it even with a valid grenade.
    const Row rows[] = {
        {"<activatearmory><entity value='turret'/><grenade value='frag'/></activatearmory>", kEntityAuthorityLocal,
         {"Armory.ChangeGrenade", "CharacterControlGrenade"}},
        {"<activatearmory><entity value='turret'/><grenade value=''/></activatearmory>", kEntityAuthorityRequested,
         {"CharacterControlGrenade"}},
        {"<activatearmory><entity value='turret'/><grenade value='frag'/></activatearmory>", kEntityAuthorityRemote, {}},
        {"<activatearmory><entity value='turret'/></activatearmory>", kEntityAuthorityLocal, {}},
        {"<activatearmory><entity value='gone'/><grenade value='frag'/></activatearmory>", kEntityAuthorityLocal, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.xml);
        m_heard.clear();
        armory->SetAuthorityState(row.authority);
        Run(row.xml, nullptr);
        std::vector<std::string> heard;
        for (const auto& entry : m_heard)
            heard.push_back(entry.name);
        // Comparing whole vectors checks order as well as content, so Armory.ChangeGrenade has to
        // arrive before CharacterControlGrenade.
        EXPECT_EQ(heard, row.expected);
    }
}
}  // namespace
