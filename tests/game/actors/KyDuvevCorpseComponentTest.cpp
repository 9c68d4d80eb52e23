// The corpse an alien leaves: its slowed throw, its fall phases, its removal
// and which user it belongs to.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/entity/KyComponentFactory.h"
#include "game/actors/KyDuvevCorpseComponent.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;

namespace
{
// With this step 60 ticks make one second, which the tick counts below rely on.
constexpr float kCorpseDt = 1.0f / 60.0f;

// Builds corpses from XML and records the messages their entity receives. NewCorpse overwrites
// m_entity and m_recorder, so with two corpses alive the earlier one is reached through its
// returned pointer.
class CorpseTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // The names registered here are the element names in NewCorpse's XML, so this has to
        // happen before an entity is built.
        KyComponentFactory::RegisterCreateFunction("aliencorpse", &KyDuvevCorpseComponent::Create);
        KyComponentFactory::RegisterCreateFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Create);
        KyComponentFactory::RegisterCreateFunction("graphic", &KyGraphicComponent::Create);
    }
    // The settings text becomes the content of the aliencorpse element; an empty string leaves the
    // component on its defaults.
    KyDuvevCorpseComponent* NewCorpse(const std::string& settings, const Math::KyVector2& at = {0.0f, 0.0f})
    {
        m_entity = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                         "<shapes><shape><primary>true</primary><category>enemycollide</category>"
                         "<mask>platform</mask><type>circle</type><radius>0.5</radius></shape></shapes></collision>"
                         "<graphic serial='2'/><equipmentdisplay serial='3'/><aliencorpse serial='4'>" +
                             settings + "</aliencorpse>",
                         at);
        // The recorder joins before the caller runs Setup, so it also hears the messages that
        // Setup itself sends.
        m_recorder = new RecorderComponent();
        m_entity->AddComponent(m_recorder);
        return m_entity->GetComponent<KyDuvevCorpseComponent>();
    }
    KyEntity* m_entity = nullptr;
    RecorderComponent* m_recorder = nullptr;
};

// Collects the gravity values in order of arrival. The value travels in the message's result slot,
// while the argument is expected to be 0.
std::vector<float> GravityChanges(const RecorderComponent& recorder)
{
    std::vector<float> out;
    for (const KyEntityMessage& m : recorder.Named("ChangeGravityPercent"))
    {
        EXPECT_EQ(m.GetArgument<int32_t>(), 0);
        out.push_back(m.GetResult<float>());
    }
    return out;
}
}  // namespace

TEST_F(CorpseTest, ASlowedCorpseHalvesItsThrowAndFallsAtAQuarterGravityForOneSecond)
{
    KyDuvevCorpseComponent* corpse = NewCorpse("<slowamount>25</slowamount><slowtime>1</slowtime>");
    KyDuvevCorpseSetupInfo info;
    info.velocity = Math::KyVector2(3.0f, -8.0f);
    info.userIndex = 1;
    KyEquipmentDisplayData hat;
    hat.attachmentName = "duvev.hat0";
    hat.frame = 4;
    info.equipment.push_back(hat);
    info.scale = Math::KyVector2(-1.0f, 1.0f);
    corpse->Setup(info);
    // Negative y is up. The throw is halved, -8 to -4, whatever the slow amount of 25, which sets
    // the gravity share instead: 25 / 100 = 0.25.
    EXPECT_FLOAT_EQ(CollisionOf(m_entity)->GetLinearVelocity().y, -4.0f);
    EXPECT_LT(m_entity->GetScale().x, 0.0f);
    EXPECT_EQ(m_entity->GetComponent<KyEquipmentDisplayComponent>()->GetItems().size(), 1u);
    EXPECT_EQ(GravityChanges(*m_recorder), std::vector<float>{0.25f});
    int ticks = 0;
    // Runs until the second gravity message arrives. The cap of 120 ticks, two seconds, keeps a
    // corpse that never sends it from looping forever.
    while (GravityChanges(*m_recorder).size() < 2 && ticks < 120)
    {
        corpse->Tick(kCorpseDt);
        ++ticks;
    }
    // One tick of slack, because 1/60 is not exact in binary and sixty of them may sum to just
    // under or over a second.
    EXPECT_NEAR(ticks, 60, 1);
    EXPECT_EQ(GravityChanges(*m_recorder), (std::vector<float>{0.25f, -1.0f}));
    // The slide brakes to a stop.
    EXPECT_EQ(CollisionOf(m_entity)->GetLinearVelocity().x, 0.0f);
}

TEST_F(CorpseTest, WithoutASlowNeitherGravityNorTheThrowChange)
{
    // Zero amount, zero time, and neither given: the slow needs both values, and lacking one
    // leaves the full -8 throw and sends no gravity message.
    for (const char* settings : {"<slowamount>0</slowamount><slowtime>1</slowtime>",
                                 "<slowamount>25</slowamount><slowtime>0</slowtime>", ""})
    {
        KyDuvevCorpseComponent* corpse = NewCorpse(settings);
        KyDuvevCorpseSetupInfo info;
        info.velocity = Math::KyVector2(0.0f, -8.0f);
        corpse->Setup(info);
        EXPECT_FLOAT_EQ(CollisionOf(m_entity)->GetLinearVelocity().y, -8.0f) << settings;
        EXPECT_TRUE(GravityChanges(*m_recorder).empty()) << settings;
    }
}

TEST_F(CorpseTest, ItFallsInOrderAndGoesTwentySecondsAfterLanding)
{
    BuildGround(-10.0f, 10.0f, 3.0f);
    KyDuvevCorpseComponent* corpse = NewCorpse("<upwardspeed>6</upwardspeed>");
    KyDuvevCorpseSetupInfo info;
    corpse->Setup(info);
    // The setup velocity is left at its default, so the upward speed of 6 alone gives -6.
    EXPECT_FLOAT_EQ(CollisionOf(m_entity)->GetLinearVelocity().y, -6.0f);
    std::vector<int32_t> phases{corpse->GetPhase()};
    int ticks = 0;
    while (!corpse->IsRemoveRequested() && ticks < 60 * 30)
    {
        corpse->Tick(kCorpseDt);
        Step();
        // Storing a phase only when it changes turns the ticks into a sequence; a phase that came
        // back would show up as a further entry.
        if (corpse->GetPhase() != phases.back())
            phases.push_back(corpse->GetPhase());
        ++ticks;
    }
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(corpse->IsRemoveRequested());
    // Twenty seconds are 1200 ticks. The upper bound of 1380 leaves three seconds for the flight
    // up and down before the count starts at landing.
    EXPECT_LT(ticks, 60 * 23);
    EXPECT_GT(ticks, 60 * 20);
    // Removal takes two steps after the request: PostTick and then the release of pending
    // entities. The handle is taken beforehand because the entity pointer must not be used
    // afterwards.
    const KyEntityHandle handle = m_entity->GetHandle();
    PostTick(*corpse, kCorpseDt);
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(CorpseTest, OnlyItsOwnUserLeavingRemovesIt)
{
    KyDuvevCorpseComponent* first = NewCorpse("");
    KyDuvevCorpseSetupInfo info;
    info.userIndex = 2;
    first->Setup(info);
    KyDuvevCorpseComponent* faux = NewCorpse("");
    // A default setup leaves the user index at -1, which is why the query for -1 below finds this
    // corpse.
    faux->Setup(KyDuvevCorpseSetupInfo());
    for (int32_t user : {-1, 2, 3})
    {
        bool found = false;
        KyEntityMessage query(KyHash::Compute("QueryCorpseWithUserIndex"));
        query.SetArgument(user);
        // The corpses answer by writing through this pointer, so found starts as false in each
        // round and stays so when nobody matches, as for user 3.
        query.SetResult(&found);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(query);
        EXPECT_EQ(found, user != 3) << user;
    }
    KyEntityMessage leaving(KyHash::Compute("InformUserLeaving"));
    // Unlike the query above, this message carries the user index in its result slot and not in
    // the argument.
    leaving.SetResult<int32_t>(3);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(leaving);
    EXPECT_FALSE(first->IsRemoveRequested());
    leaving.SetResult<int32_t>(2);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(leaving);
    EXPECT_TRUE(first->IsRemoveRequested());
    EXPECT_FALSE(faux->IsRemoveRequested());
}
