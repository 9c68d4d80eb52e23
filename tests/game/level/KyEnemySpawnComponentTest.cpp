/*
 * Checks how spawn points are read, written and found, and how the game-mode director reacts to
 * requests and level modifiers. Spawn points are built from XML on entities of their own, and
 * searches reach them through messages that matching components answer by adding to a result list.
 * The director is driven by messages to subscribers, while a second entity records each mode
 * change it announces. Both halves rely on the entity manager set up by the fixture, so components
 * have to be initialised before a message is sent.
 */
#include "game/level/KyEnemySpawnComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <vector>

#include "engine/entity/messages/KySpawnMessage.h"
#include "game/level/KyPlayerSpawnMessage.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
class EnemySpawnTest : public KyEntityTest::EntityFixture
{
protected:
    // The entity is placed at x, y, and the position in the XML is an offset from there: entity x
    // 4 with XML x 2 is found at world x 6.
    KyEnemySpawnComponent* Make(const char* xml, float x = 0.0f, float y = 0.0f)
    {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
        auto* spawn = new KyEnemySpawnComponent();
        EXPECT_TRUE(spawn->ReadXml(doc.RootElement()));
        auto* entity = new KyEntity();
        entity->SetPosition(x, y);
        entity->AddComponent(spawn);
        entity->InitializeComponents();
        return spawn;
    }
};

TEST_F(EnemySpawnTest, ReadingResetsTheZOffsetAndNamesTheEntryAnimation)
{
    KyEnemySpawnComponent* plain = Make("<enemyspawn><position><y>4</y></position></enemyspawn>");
    // A missing entry animation is looked up as an empty name, which is logged as unknown and
    // falls back to 5.
    EXPECT_EQ(plain->GetEntryAnimation(), 5u);
    EXPECT_EQ(m_log.Count("Unknown spawn entry mode "), 1);
    EXPECT_EQ(plain->GetX(), 0.0f);
    EXPECT_EQ(plain->GetY(), 4.0f);

    tinyxml2::XMLDocument doc;
    doc.Parse("<enemyspawn><entryanimation>parachute</entryanimation><category>player</category>"
              "<weight>2</weight><enemytype>grunt</enemytype></enemyspawn>");
    // The second XML has no z offset, so reading puts the default back over this 7. The position
    // is treated differently: it is missing too, yet the y of 4 from the first read is still there
    // when the component is written below.
    plain->SetZOffset(7);
    plain->ReadXml(doc.RootElement());
    EXPECT_EQ(plain->GetZOffset(), KyEnemySpawnComponent::kDefaultZOffset);
    EXPECT_EQ(plain->GetEntryAnimation(), 7u);
    EXPECT_EQ(plain->GetCategory(), KyEnemySpawnComponent::kCategoryPlayer);
    // Names are case-sensitive: "dead" gives 8 in the next test, while "Dead" is unknown and gives
    // the fallback 5.
    EXPECT_EQ(KyEnemySpawnComponent::StringToEntryAnimation("Dead"), 5u);
    EXPECT_EQ(m_log.Count("Unknown spawn entry mode Dead"), 1);
    int32_t category = 1;
    EXPECT_FALSE(KyEnemySpawnComponent::StringToCategory("Enemy", category));
    // An unknown category returns false and leaves the caller's value alone.
    EXPECT_EQ(category, 1);

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("entity");
    out.InsertFirstChild(root);
    ASSERT_TRUE(plain->WriteXml(root));
    // Compact output has no line breaks or indents, so the whole text can be compared in one go.
    tinyxml2::XMLPrinter printer(nullptr, true);
    out.Print(&printer);
    EXPECT_STREQ(printer.CStr(),
                 "<entity><enemyspawn><position><x>0</x><y>4</y></position><entryanimation>parachute</entryanimation>"
                 "<category>player</category><weight>2</weight><zoffset>-250</zoffset><enemytype>grunt</enemytype>"
                 "</enemyspawn></entity>");
}

TEST_F(EnemySpawnTest, EachCategoryAnswersItsOwnQuestion)
{
    Make("<enemyspawn><category>powerupkid</category></enemyspawn>", 3.0f, 4.0f);
    Make("<enemyspawn><category>player</category><weight>4</weight><entryanimation>dead</entryanimation>"
         "</enemyspawn>", 5.0f, 6.0f);
    Make("<enemyspawn><category>extract</category></enemyspawn>");
    std::vector<KyPowerupSpawnMessage::tSpawnInfo> powerups;
    EXPECT_EQ(KyPowerupSpawnMessage::FindPowerupSpawns(powerups), 1u);
    ASSERT_EQ(powerups.size(), 1u);
    EXPECT_EQ(powerups[0].position.x, 3.0f);
    std::vector<KyPlayerSpawnMessage::tSpawnInfo> players;
    // The return value is not the number of spawns: one spawn of weight 4 gives 5, with a single
    // entry in the list.
    EXPECT_EQ(KyPlayerSpawnMessage::FindPlayerSpawns(players), 5u);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].entryAnimation, 8);
    // All three spawns lie within 100 of the origin, so the empty result comes from their
    // categories and not from the distance.
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo info(Math::KyVector2(0.0f, 0.0f), 100.0f);
    KyFindEnemySpawnsMessage::Send(info, 0.0f);
    EXPECT_TRUE(info.results.empty());
}

TEST_F(EnemySpawnTest, EnemySearchesScoreByDistanceSpeedAndSide)
{
    Make("<enemyspawn><position><x>2</x></position><entryanimation>left</entryanimation>"
         "<enemytype>grunt</enemytype></enemyspawn>",
         4.0f, 0.0f);  // world x 6
    struct Case
    {
        float speed;
        float expected;
    };
    // Squared distance over squared radius plus 1: 36 / 101, about 0.356.
    const float q = 36.0f / (100.0f + 1.0f);
    // Up to a speed of 4.5 near spawns score higher: 0.644 * 50 + 100 is about 132.2. At a speed
    // of 5 far ones do: 0.356 * 50 + 100 is about 117.8. For this "left" spawn only the speed of
    // -5 doubles that, to about 235.6.
    const Case cases[] = {{0.0f, (1.0f - q) * 50.0f + 100.0f},
                          {4.5f, (1.0f - q) * 50.0f + 100.0f},
                          {-5.0f, (q * 50.0f + 100.0f) * 2.0f},
                          {5.0f, q * 50.0f + 100.0f}};
    for (const Case& c : cases)
    {
        KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo info(Math::KyVector2(0.0f, 0.0f), 10.0f);
        // Kept far from the spawn so that it has no effect on the scores.
        info.avoidPoint = Math::KyVector2(-100.0f, -100.0f);
        KyFindEnemySpawnsMessage::Send(info, c.speed);
        ASSERT_EQ(info.results.size(), 1u);
        EXPECT_FLOAT_EQ(info.results[0].weight, c.expected) << c.speed;
        EXPECT_EQ(info.results[0].position.x, 6.0f);
        EXPECT_EQ(info.results[0].kind, 3);
        EXPECT_STREQ(info.results[0].name.CStr(), "grunt");
    }
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo last(Math::KyVector2(0.0f, 0.0f), 10.0f);
    // With the avoid point right on the spawn, the spawn is still listed, but its weight drops to
    // 1 from the 132.2 it has at speed 0.
    last.avoidPoint = Math::KyVector2(6.0f, 0.0f);
    KyFindEnemySpawnsMessage::Send(last, 0.0f);
    ASSERT_EQ(last.results.size(), 1u);
    EXPECT_EQ(last.results[0].weight, 1.0f);
    // The spawn is 6 away, just outside a radius of 5.9.
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo far(Math::KyVector2(0.0f, 0.0f), 5.9f);
    KyFindEnemySpawnsMessage::Send(far, 0.0f);
    EXPECT_TRUE(far.results.empty());
}

class GameModeDirectorTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        auto* entity = new KyEntity();
        m_director = new KyGameModeDirectorComponent();
        entity->AddComponent(m_director);
        entity->InitializeComponents();
        auto* listener = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("l", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("GameModeChanged"))
                m_changes.push_back({m.GetArgument<uint32_t>(), m.GetResult<uint32_t>()});
            return kMsgResultHandled;
        };
        listener->AddComponent(recorder);
        Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("GameModeChanged"));
    }
    void Send(const char* name, uint32_t mode = 0)
    {
        KyEntityMessage message{KyHash(name)};
        message.SetArgument(mode);
        // Sent to subscribers and not to the director itself, so the tests also depend on the
        // director having subscribed during initialisation.
        Mgr()->SendMsgToSubscribers(message);
    }
    void Modifier(const char* type, bool applied)
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(type);
        KyEntityMessage message{KyHash("ApplyLevelModifier")};
        message.SetArgument<const KyLevelModifier*>(&modifier);
        // The result tells whether the modifier is being applied (true) or withdrawn (false).
        message.SetResult(applied);
        Mgr()->SendMsgToSubscribers(message);
    }
    KyGameModeDirectorComponent* m_director = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> m_changes;
};

TEST_F(GameModeDirectorTest, ModesChangeByRequestAndModifiersAndAreAnnouncedAfterTheStart)
{
    EXPECT_EQ(m_director->GetCurrentGameMode(), 1u);
    // The mode changes at once, but the announcement is held back until LevelStart, which then
    // reports 3 with 1 as the mode before.
    Send("RequestChangeGameMode", 3);
    EXPECT_EQ(m_director->GetCurrentGameMode(), 3u);
    EXPECT_TRUE(m_changes.empty());  // not started yet
    Send("LevelStart");
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_EQ(m_changes[0], std::make_pair(3u, 1u));

    Modifier("setleveltype", true);
    EXPECT_EQ(m_director->GetCurrentGameMode(), 2u);
    EXPECT_EQ(m_director->GetPreviousGameMode(), 3u);
    EXPECT_EQ(m_changes.size(), 1u);  // modifiers announce nothing

    Modifier("disableintel", true);
    // While intel is disabled a request for mode 1 is ignored. The same request works once the
    // modifier has been withdrawn.
    Send("RequestChangeGameMode", 1);
    EXPECT_EQ(m_director->GetCurrentGameMode(), 2u);
    Modifier("disableintel", false);
    Send("RequestChangeGameMode", 1);
    EXPECT_EQ(m_director->GetCurrentGameMode(), 1u);
    // Only the granted request was announced, which brings the count from 1 to 2.
    EXPECT_EQ(m_changes.size(), 2u);

    // With intel disabled, a level in mode 1 goes to mode 2.
    Modifier("disableintel", true);
    EXPECT_EQ(m_director->GetCurrentGameMode(), 2u);
    EXPECT_EQ(m_director->GetPreviousGameMode(), 1u);

    KyEntityMessage total{KyHash("GetGameModesTotal")};
    EXPECT_EQ(m_director->HandleMessage(total), kMsgResultHandled);
    EXPECT_EQ(total.GetResult<uint32_t>(), 4u);
}
}  // namespace
