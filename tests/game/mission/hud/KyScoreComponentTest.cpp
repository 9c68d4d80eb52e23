/*
 * Sends death notices for an entity with a score component and checks the score event that comes
 * out: its name, the player credited and the multiplier. The fixture points the global game
 * services at its own users, profiles and difficulty table, and registers each player under the
 * same index as its user. Kill informs the victim, and the listener subscribed to "AddScore"
 * copies what arrives into m_seen for the tests to read. A death event has to be set first, by
 * ReadXml or by message, or a kill leaves m_seen empty.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/core/KyTypeRecord.h"
#include "game/flow/KyGameComponentUtils.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/mission/hud/KyScoreComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"  // the health component
#include "tests/game/profile/KyProfileTestSupport.h"  // the profiles

using namespace KyEntityTest;

namespace
{
// One "AddScore" message, copied by value because the info pointer comes out of a message that the
// recorder does not keep.
struct ScoreSeen
{
    KyHash name;
    KyEntityHandle scorer;
    float multiplier;
};

// A victim with health and a score component, two players, a hazard and a
// listener of "AddScore" as the score trackers are.
class ScoreComponentTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            // Users, profiles and players share one index: a category set on m_profiles[1] has to
            // be the one that counts when m_players[1] is the killer.
            m_profiles[i].SetValid(true);
            m_users[i].m_profile = &m_profiles[i];
            m_users[i].m_sessionPlayerIndex = i;
            m_userManager.m_users[i] = &m_users[i];
            m_players[i] = NewPlayer(i);
        }
        KyGameServices::Get().m_userManager = &m_userManager;
        KyGameServices::Get().m_difficultySettings = m_difficulty;

        m_listener = new KyEntity();
        auto* recorder = new RecordingComponent("listener", 0);
        recorder->m_onMessage = [this](KyEntityMessage& message) {
            // GetAddScoreInfo gives null for a message that carries no score, so nothing but score
            // events reaches m_seen.
            if (const auto* info = KyAddScoreMessage::GetAddScoreInfo(message))
                m_seen.push_back({info->scoreName, info->scorer, info->multiplier});
            return kMsgResultHandled;
        };
        m_listener->AddComponent(recorder);
        Mgr()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute("AddScore"));

        m_victim = new KyEntity();
        m_health = new KyHealthComponent();
        m_victim->AddComponent(m_health);
        m_score = new KyScoreComponent();
        m_victim->AddComponent(m_score);
        // Runs after both components are attached, so the score component is initialized on an
        // entity that already has its health component.
        m_victim->InitializeComponents();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        // The services hold pointers to m_userManager and m_difficulty, which end with the
        // fixture, so they are reset to defaults before another test can use them.
        KyGameServices::Get() = KyGameServices();
        EntityFixture::TearDown();
    }
    KyEntity* NewPlayer(int32_t playerIndex)
    {
        auto* entity = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(playerIndex);
        entity->AddComponent(control);
        // The registry slot and the control component's index must agree, since both stand for the
        // same player.
        KyGameEntityUtils::SetPlayerCharacterSlot(entity->GetHandle(), playerIndex);
        return entity;
    }
    // As the kill code tells the dying entity.
    void Kill(const KyEntityHandle& killer)
    {
        KyGameEntityUtils::InformDeath(m_victim->GetHandle(), killer, 0, 0, nullptr, 0);
    }
    bool ReadXml(const char* text)
    {
        tinyxml2::XMLDocument document;
        document.Parse(text);
        // A text without a root element makes RootElement null, and ReadXml answers false for
        // null, so the caller's ASSERT_TRUE catches a bad literal.
        return m_score->ReadXml(document.RootElement());
    }

    KyGameUserManagerBase m_userManager;
    KyGameUserBase m_users[2];
    KyGameUserProfile m_profiles[2];
    // Friendly, normal, insane: score boosts 0 %, 25 %, 50 %.
    KyDifficultySettingsEntry m_difficulty[3] = {{100.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 25.0f}, {100.0f, 0.0f, 50.0f}};
    KyEntity* m_players[2] = {};
    KySmartPointer<KyEntity> m_listener;
    KySmartPointer<KyEntity> m_victim;
    // m_health and m_score are plain views of components added to m_victim; the fixture does not
    // delete them.
    KyHealthComponent* m_health = nullptr;
    KyScoreComponent* m_score = nullptr;
    std::vector<ScoreSeen> m_seen;
};
}  // namespace

TEST_F(ScoreComponentTest, MultiplierIsHealthScalingPlusTheKillersDifficultyBonus)
{
    ASSERT_TRUE(ReadXml("<score serial='4'><death>kill</death></score>"));
    // The expected multiplier is maximum / base plus the category's boost / 100. For base 40,
    // maximum 60 and category 2 that is 60 / 40 + 50 / 100 = 2.0.
    const struct
    {
        float base, maximum;
        uint32_t category;
        float multiplier;
    } cases[] = {
        {50.0f, 100.0f, 0, 2.0f},   // doubled by scaling, no bonus
        {50.0f, 50.0f, 1, 1.25f},   // unscaled, normal's bonus
        {40.0f, 60.0f, 2, 2.0f},    // 1.5 + insane's 0.5
        {50.0f, 100.0f, 3, 2.0f},   // an unknown category has no bonus
        {0.0f, 30.0f, 0, 1.0f},     // no base maximum: unscaled, never a division by zero
        {0.0f, 30.0f, 2, 1.5f},
    };
    for (const auto& c : cases)
    {
        // The same victim is used for every row, so the events of the row before must go or the
        // count of one would fail.
        m_seen.clear();
        // The maximum comes first and the base second, the reverse of the order in the table.
        m_health->SetCreationHealth(c.maximum, c.base);
        m_health->SetMaxHealth(c.maximum, false);
        m_profiles[1].SetDifficultyCategory(c.category);
        Kill(m_players[1]->GetHandle());
        ASSERT_EQ(m_seen.size(), 1u) << c.base << " " << c.maximum;
        EXPECT_EQ(m_seen[0].name, KyHash("kill"));
        EXPECT_EQ(m_seen[0].scorer, m_players[1]->GetHandle());
        EXPECT_FLOAT_EQ(m_seen[0].multiplier, c.multiplier) << c.base << " " << c.maximum << " " << c.category;
    }
}

TEST_F(ScoreComponentTest, KillsByNonPlayersSendNothing)
{
    ASSERT_TRUE(ReadXml("<score><death>kill</death></score>"));
    // Three killers that are no player: an entity without components, one with health, and a null
    // handle.
    KySmartPointer<KyEntity> enemy(new KyEntity());
    KySmartPointer<KyEntity> hazard(new KyEntity());
    hazard->AddComponent(new KyHealthComponent());
    Kill(enemy->GetHandle());
    Kill(hazard->GetHandle());
    Kill(KyEntityHandle());
    EXPECT_TRUE(m_seen.empty());
    // A player's kill of the same victim still scores, which shows that the silence above was due
    // to the killers and not to a missing death event.
    Kill(m_players[0]->GetHandle());
    EXPECT_EQ(m_seen.size(), 1u);
}

TEST_F(ScoreComponentTest, DeathEventComesFromTheLastDeathElementOrTheMessage)
{
    // Without a "death" child nothing is sent until a message names an event.
    ASSERT_TRUE(ReadXml("<score serial='1'><other>x</other></score>"));
    EXPECT_FALSE(m_score->HasDeathEvent());
    Kill(m_players[0]->GetHandle());
    EXPECT_TRUE(m_seen.empty());

    KyEntityMessage set(KyHash::Compute("Score.SetDeathEvent"));
    // The name goes in as a KyHash here and as a plain uint32_t further down; the handler has to
    // accept both argument types.
    set.SetArgument(KyHash("elite"));
    EXPECT_EQ(m_victim->HandleMessage(set), kMsgResultHandled);
    Kill(m_players[0]->GetHandle());
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].name, KyHash("elite"));

    // The plain value works too; 0 means no event.
    KyEntityMessage clear(KyHash::Compute("Score.SetDeathEvent"));
    clear.SetArgument(uint32_t(0));
    m_victim->HandleMessage(clear);
    Kill(m_players[0]->GetHandle());
    // The count is still the one from the "elite" kill, so the cleared event sent nothing.
    EXPECT_EQ(m_seen.size(), 1u);

    // The later element replaces the earlier one, but the empty third element does not wipe out
    // "second".
    ASSERT_TRUE(ReadXml("<score><death>first</death><death>second</death><death/></score>"));
    EXPECT_EQ(m_score->GetDeathEvent(), KyHash("second"));
    EXPECT_FALSE(m_score->ReadXml(nullptr));

    // Clones keep the event.
    KyGameComponentUtils::RegisterComponentTypes();
    // Cloning happens between registering and unregistering the component types, so the types are
    // known while the copy is made.
    KyComponentBase* clone = KyScoreComponent::Clone(m_score);
    KyGameComponentUtils::UnregisterComponentTypes();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(static_cast<KyScoreComponent*>(clone)->GetDeathEvent(), KyHash("second"));
    // The clone was never added to an entity, so the test has to delete it itself.
    delete clone;
}

TEST_F(ScoreComponentTest, ShippedEnemyScoresAKill)
{
    // The agents the director spawns carry the score component, made by the
    // game's factory from the template's element.
    tinyxml2::XMLDocument document;
    // Reads the real data file from the source tree, so changing the grunt's score element can
    // fail this test without any code change.
    ASSERT_EQ(document.LoadFile(KY_SOURCE_DIR "/data/design/character/agent_grunt.xml"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* entity = document.RootElement()->FirstChildElement("entity");
    ASSERT_NE(entity, nullptr);
    const tinyxml2::XMLElement* element = entity->FirstChildElement("score");
    ASSERT_NE(element, nullptr);
    KyGameComponentUtils::RegisterComponentTypes();
    KyComponentBase* made = KyComponentFactory::CreateComponent("score");
    KyGameComponentUtils::UnregisterComponentTypes();
    ASSERT_NE(made, nullptr);
    // The kind is checked before the static_cast below, which checks nothing at run time.
    ASSERT_TRUE(KyIsKindOf<KyScoreComponent>(made));
    ASSERT_TRUE(made->ReadXml(element));
    auto* score = static_cast<KyScoreComponent*>(made);
    EXPECT_EQ(score->GetDeathEvent(), KyHash("kill"));

    KySmartPointer<KyEntity> agent(new KyEntity());
    agent->AddComponent(new KyHealthComponent());
    agent->AddComponent(score);
    agent->InitializeComponents();
    // The agent dies here and not m_victim, whose score component has no death event in this test.
    KyGameEntityUtils::InformDeath(agent->GetHandle(), m_players[1]->GetHandle(), 0, 0, nullptr, 0);
    ASSERT_EQ(m_seen.size(), 1u);
    // No category is set on the profile, so 1.25 is 1.0 for unscaled health plus the 25 % entry,
    // which the test expects a fresh profile to use.
    EXPECT_FLOAT_EQ(m_seen[0].multiplier, 1.25f);
}
