// The enemy and spawning story actions: the spawn point, the naming of what
// the director spawned, and the messages to named enemies.
#include <map>

#include "game/story/KyStoryActions_Enemy.h"
#include "game/story/KyStoryActions_Enemy_local.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Puts a fake director and recording enemies around the story actions. An action broadcasts its
// request, the director stores it together with the requester's handle, and Report sends spawned
// entities back to that handle, either from within the request or later when a test calls it.
class StoryEnemyActionsTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        LevelFinder(&m_levelEntities);
        // The director: notes each story spawn request and reports the
        // entities it "spawned" (m_toReport) to the requester at once.
        auto* director = new KyEntity();
        auto* ai = new KyEntityTest::RecordingComponent("director", 0);
        ai->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() == KyHash::Compute("RequestStorySpawnEnemyCategory"))
            {
                // The cast gives null when the argument has another type; such a request is not
                // noted in m_spawns, so the size checks in the tests catch it.
                const simpleSpawnStruct* spawn = m.Argument().Cast<simpleSpawnStruct>();
                if (spawn != nullptr)
                    m_spawns.push_back(*spawn);
                // The message's result slot is used here as input: it carries the handle that the
                // report has to go to.
                m_requester = m.GetResult<KyEntityHandle>();
                // The report is delivered while the action is still sending its request, so the
                // answer is already stored when Run returns.
                if (!m_toReport.empty())
                    m_reportAnswer = Report(m_toReport);
                return kMsgResultHandled;
            }
            if (m.GetId() == KyHash::Compute("Ai.EngageLull"))
            {
                // The flag travels as the argument and the reason in the result slot; both are
                // kept as a pair so one comparison checks them together.
                m_lulls.emplace_back(m.GetArgument<bool>(), m.GetResult<int32_t>());
                return kMsgResultHandled;
            }
            return kMsgResultNotHandled;
        };
        director->AddComponent(ai);
        // The broadcasts reach the director through these subscriptions, so their ids must match
        // the ones tested in the handler above.
        Mgr()->SubscribeToMsg(director->GetHandle(), KyHash::Compute("RequestStorySpawnEnemyCategory"));
        Mgr()->SubscribeToMsg(director->GetHandle(), KyHash::Compute("Ai.EngageLull"));
    }

    // The director's report of spawned entities to the last requester.
    int32_t Report(std::vector<KyEntityHandle> spawned)
    {
        KyEntityMessage inform(KyHash::Compute("InformTriggeredRequestedSpawnRule"));
        // The message points at this function's own copy of the list, which lives only until the
        // return, so the receiver has to finish with it during SendMsg.
        inform.SetArgument<std::vector<KyEntityHandle>*>(&spawned);
        return Mgr()->SendMsg(m_requester, inform);
    }
    // An enemy that records the messages a story sends it; registered under
    // the name when one is given.
    KyEntity* Enemy(const char* name)
    {
        // The recorder notes which messages arrived, to be read through Named and m_heard; the
        // second component below notes what they carried.
        KyEntity* enemy = Recorder({"RequestRetreat", "EnemyCommon.AllowDespawn", "RequestEnableAllowAttack",
                                    "Story.RequestAttack", "OverrideTargetGroundXPosition"},
                                   false);
        auto* values = new KyEntityTest::RecordingComponent("values", 20);
        values->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            // Payloads are sorted by type and not by message id, so any message carrying a bool
            // lands in m_flags. Tests that look at several messages have to allow for that.
            if (const KyRetreatRequestData* retreat = m.Argument().Cast<KyRetreatRequestData>())
                m_retreats.push_back(*retreat);
            if (const bool* flag = m.Argument().Cast<bool>())
                m_flags.push_back(*flag);
            if (const KyStringFixed<64>* text = m.Argument().Cast<KyStringFixed<64>>())
                m_texts.push_back(text->CStr());
            // Not handled is returned even after a payload was stored, so this component observes
            // without answering for the enemy.
            return kMsgResultNotHandled;
        };
        enemy->AddComponent(values);
        // An enemy without a name stays out of the search map, which is the state a naming spawn
        // action looks for.
        if (name != nullptr)
        {
            enemy->SetName(name);
            Mgr()->AddEntityToSearchMap(enemy->GetHandle());
        }
        return enemy;
    }

    std::map<std::string, KyEntity*> m_levelEntities;
    std::vector<simpleSpawnStruct> m_spawns;
    std::vector<std::pair<bool, int32_t>> m_lulls;
    // While this is empty the director stays quiet and a test chooses the moment by calling Report
    // itself.
    std::vector<KyEntityHandle> m_toReport;
    // Overwritten by each spawn request, so Report reaches the most recent action and no earlier
    // one.
    KyEntityHandle m_requester;
    // Set only when the director reports by itself; a direct call to Report returns its answer
    // instead.
    int32_t m_reportAnswer = 0;
    std::vector<KyRetreatRequestData> m_retreats;
    std::vector<bool> m_flags;
    std::vector<std::string> m_texts;
};

// By default the offset is added to the midpoint of the players: (10 + 20) / 2 + 2 = 17. An
// absolute position takes the offset alone, giving 2. A level entity adds its own place: 40 + 1 =
// 41 and 3 + 0 = 3. When the named entity is not found, the offset is used as it is, and the
// failure is logged.
TEST_F(StoryEnemyActionsTest, SpawnPointFollowsThePositionMode)
{
    Player(0, 10.0f);
    Player(1, 20.0f);
    KyEntity* gate = new KyEntity();
    gate->SetPosition(40.0f, 3.0f);
    m_levelEntities["gate"] = gate;
    struct Row
    {
        const char* xml;
        float x;
        float y;
        const char* log;
    };
    for (const Row& row : {Row{"<spawnenemycategory><entity value='grunts'/><x value='2'/><y "
                               "value='-1'/></spawnenemycategory>",
                               17.0f, -1.0f, nullptr},
                           Row{"<spawnenemycategory><entity value='grunts'/><absolutepos "
                               "value='true'/><x value='2'/>"
                               "</spawnenemycategory>",
                               2.0f, 0.0f, nullptr},
                           Row{"<spawnenemycategory><entity value='grunts'/><levelentitypos "
                               "value='gate'/><x value='1'/>"
                               "</spawnenemycategory>",
                               41.0f, 3.0f, nullptr},
                           Row{"<spawnenemycategory><entity value='grunts'/><levelentitypos "
                               "value='nowhere'/><x value='1'/>"
                               "</spawnenemycategory>",
                               1.0f, 0.0f, "Failed to find level entity with name nowhere"},
                           Row{"<spawnenemycategory><entity value='grunts'/><entitypos "
                               "value='ghost'/><y value='4'/>"
                               "</spawnenemycategory>",
                               0.0f, 4.0f, "Failed to find entity with name ghost"}})
    {
        SCOPED_TRACE(row.xml);
        // Each row expects exactly one request, so those of earlier rows have to go.
        m_spawns.clear();
        auto action = Run(row.xml);
        ASSERT_NE(action, nullptr);
        // A failed position lookup does not cancel the spawn; the request still goes out once.
        ASSERT_EQ(m_spawns.size(), 1u);
        EXPECT_STREQ(m_spawns[0].name.CStr(), "grunts");
        EXPECT_FLOAT_EQ(m_spawns[0].x, row.x);
        EXPECT_FLOAT_EQ(m_spawns[0].y, row.y);
        EXPECT_EQ(m_spawns[0].depth, 0);
        if (row.log != nullptr)
        {
            EXPECT_EQ(m_log.Count(row.log), 1);
        }
    }
    // One broadcast for each of the five rows, including the two whose position entity was not
    // found.
    EXPECT_EQ(m_log.Count("Broadcast message to spawn enemy category grunts"), 5);
}

TEST_F(StoryEnemyActionsTest, SpawnCompletesWhenItsEnemyIsNamedAndDespawnIsHandledOnlyWhileRunning)
{
    // No name, despawn allowed: done in Start.
    auto plain = Run("<spawnenemycategory><entity value='grunts'/></spawnenemycategory>");
    EXPECT_TRUE(plain->IsComplete());

    // No name, despawn forbidden: the enemies reported now are told, done on
    // the first tick; a later report is left alone.
    KyEntity* early = Enemy(nullptr);
    // Set before Run, so the director reports this enemy from inside the action's own request.
    m_toReport = {early->GetHandle()};
    auto keep = Run("<spawnenemycategory><entity value='grunts'/><allowdespawn "
                    "value='false'/></spawnenemycategory>");
    // The action was still running when the report came in, so it accepted it and passed the
    // despawn setting on to the enemy.
    EXPECT_EQ(m_reportAnswer, int32_t(kMsgResultHandled));
    EXPECT_FALSE(keep->IsComplete());
    ASSERT_EQ(Named("EnemyCommon.AllowDespawn").size(), 1u);
    EXPECT_EQ(Named("EnemyCommon.AllowDespawn")[0].receiver, early->GetHandle().GetIndex());
    ASSERT_EQ(m_flags.size(), 1u);
    EXPECT_FALSE(m_flags[0]);
    keep->Tick(0.1f);
    EXPECT_TRUE(keep->IsComplete());
    KyEntity* late = Enemy(nullptr);
    // No spawn was requested since, so this goes to the same, now finished action; the message
    // count must stay at 1.
    Report({late->GetHandle()});
    EXPECT_EQ(Named("EnemyCommon.AllowDespawn").size(), 1u) << "a finished action leaves later reports alone";

    // A name: waits until an entity is registered under it; the reported
    // enemy is renamed and registered, one already registered keeps its name.
    m_toReport.clear();
    KyEntity* veteran = Enemy("veteran");
    auto named = Run("<spawnenemycategory><entity value='boss'/><name "
                     "value='bigguy'/></spawnenemycategory>");
    named->Tick(0.1f);
    EXPECT_FALSE(named->IsComplete());
    KyEntity* fresh = Enemy(nullptr);
    // Having a name is not enough to keep it: this enemy was never entered in the search map, so
    // the action may still rename it.
    fresh->SetName("unregistered");
    // The registered enemy comes first in the list on purpose of order: it must be passed over
    // without using up the name, which then goes to the second.
    EXPECT_EQ(Report({veteran->GetHandle(), fresh->GetHandle()}), int32_t(kMsgResultHandled));
    EXPECT_STREQ(veteran->GetName().CStr(), "veteran");
    EXPECT_STREQ(fresh->GetName().CStr(), "bigguy");
    EXPECT_EQ(Mgr()->GetEntityByName("bigguy", true), fresh->GetHandle());
    EXPECT_FALSE(named->IsComplete()) << "completion is seen on a tick";
    // The tick finds "bigguy" in the search map, and that ends the wait.
    named->Tick(0.1f);
    EXPECT_TRUE(named->IsComplete());
}

TEST_F(StoryEnemyActionsTest, ReceiverOutlivingItsActionAnswersNotHandled)
{
    auto action = Run("<spawnenemycategory><entity value='grunts'/><name "
                      "value='x'/></spawnenemycategory>");
    // Run returns the action through a general pointer; the concrete type is needed to ask for its
    // receiver handle.
    auto* spawn = dynamic_cast<KySpawnEnemyCategoryStoryAction*>(action.get());
    ASSERT_NE(spawn, nullptr);
    // Copied now, because the spawn pointer is no longer usable once the action is reset, while
    // the handle can still be tested.
    const KyEntityHandle receiver = spawn->GetReceiverHandle();
    ASSERT_EQ(receiver, m_requester);
    KyEntityMessage other(KyHash::Compute("PostTick"));
    // Even with its action alive, the receiver leaves messages it does not know unhandled.
    EXPECT_EQ(Mgr()->SendMsg(receiver, other), int32_t(kMsgResultNotHandled));

    KyEntity* enemy = Enemy(nullptr);
    // From here until EndFrame the receiver has lost its action. A report in that gap must not be
    // handled, and the enemy must not be renamed to "x".
    action.reset();
    EXPECT_NE(Report({enemy->GetHandle()}), int32_t(kMsgResultHandled));
    EXPECT_STRNE(enemy->GetName().CStr(), "x");
    EndFrame();
    EXPECT_FALSE(receiver.IsValid()) << "the receiver entity is destroyed with its action";
}

// For a retreat, "left" gives side 2 and "right" gives side 1, while "up" and an empty scheme both
// give 0. The other actions then show when each message is sent: in Start for most, on the first
// tick for the attack permission.
TEST_F(StoryEnemyActionsTest, NamedEnemiesGetTheirMessages)
{
    Enemy("e");
    struct Row
    {
        const char* scheme;
        int32_t side;
    };
    for (const Row& row : {Row{"left", 2}, Row{"right", 1}, Row{"up", 0}, Row{"", 0}})
    {
        SCOPED_TRACE(row.scheme);
        m_retreats.clear();
        auto retreat = Run(std::string("<retreat><entity value='e'/><scheme value='") + row.scheme + "'/></retreat>");
        ASSERT_NE(retreat, nullptr);
        EXPECT_TRUE(retreat->IsComplete());
        ASSERT_EQ(m_retreats.size(), 1u);
        EXPECT_EQ(m_retreats[0].reason, int32_t(kRetreatReasonStory));
        EXPECT_EQ(m_retreats[0].side, row.side);
        EXPECT_TRUE(m_retreats[0].retreat);
    }

    // The comparison below covers the whole list, so it must hold nothing but what the attack
    // action sends.
    m_flags.clear();
    auto attack = Run("<enableallowenemyattack><entity value='e'/></enableallowenemyattack>");
    EXPECT_TRUE(Named("RequestEnableAllowAttack").empty()) << "sent on the first tick, not in Start";
    EXPECT_FALSE(attack->IsComplete());
    attack->Tick(0.1f);
    EXPECT_TRUE(attack->IsComplete());
    ASSERT_EQ(Named("RequestEnableAllowAttack").size(), 1u);
    EXPECT_EQ(m_flags, std::vector<bool>{true});

    // The XML names no attack, yet the request is still sent and one text payload is recorded.
    auto request = Run("<requestattack value='e'/>");
    EXPECT_TRUE(request->IsComplete());
    EXPECT_EQ(m_texts, std::vector<std::string>{""});

    auto target = Run("<overridetargetposition "
                      "value='e'><x>4.5</x><y>-2</y></overridetargetposition>");
    EXPECT_TRUE(target->IsComplete());
    EXPECT_EQ(Named("OverrideTargetGroundXPosition").size(), 1u);
    EXPECT_EQ(m_log.Count("Sending local override target position ( 4.500000, "
                          "-2.000000 ) to entity handle"),
              1);

    // Names that match nothing: silent, complete after one attempt.
    const size_t heard = m_heard.size();
    for (const char* xml :
         {"<overridetargetposition value='ghost'/>", "<retreat><entity value='ghost'/><scheme/></retreat>",
          "<allowdespawn><entity value='ghost'/><allow "
          "value='true'/></allowdespawn>",
          "<requestattack value='ghost'><attack "
          "value='slam'/></requestattack>"})
    {
        SCOPED_TRACE(xml);
        auto action = Run(xml);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->IsComplete());
    }
    EXPECT_EQ(m_heard.size(), heard);
}

// The switch is inverted on its way to the director: spawning off engages the lull (true),
// spawning on releases it (false). Both carry the story reason.
TEST_F(StoryEnemyActionsTest, EnemySpawningSwitchesTheDirectorsLull)
{
    auto off = Run("<enableenemyspawning value='false'/>");
    auto on = Run("<enableenemyspawning value='true'/>");
    EXPECT_TRUE(off->IsComplete());
    EXPECT_TRUE(on->IsComplete());
    // The two entries are indexed next, so the size is asserted first; their order follows the two
    // runs, off and then on.
    ASSERT_EQ(m_lulls.size(), 2u);
    EXPECT_EQ(m_lulls[0], std::make_pair(true, int32_t(kRetreatReasonStory)));
    EXPECT_EQ(m_lulls[1], std::make_pair(false, int32_t(kRetreatReasonStory)));
    // The flag is logged as a number, so enabling appears as 1.
    EXPECT_EQ(m_log.Count("Broadcast message to set enemy spawning enabled to 1"), 1);
}
}  // namespace
