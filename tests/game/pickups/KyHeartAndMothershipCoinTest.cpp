// Hearts refuse themselves while nobody can take one; mothership coins carry
// a loot record, fly like coins and announce nothing.
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/pickups/KyHeartPickupComponent.h"
#include "game/pickups/KyMothershipCoinPickupItemComponent.h"
#include "game/pickups/KyVacuumTargetComponent.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"

namespace
{
// Lives outside the fixture because the heart test installed in SetUp is a lambda without
// captures, which can read a global but no member.
bool g_heartWanted = false;

// A dynamic circle that can be drawn to a player. The vacuum delay is 0, so no waiting time hides
// what SearchForTarget answers.
const char* const kHeartTemplate =
    "<t><entity><collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape><primary>true</primary>"
    "<type>circle</type><radius>0.25</radius></shape></shapes></collision>"
    "<vacuumtarget serial='2'><delay>0</delay></vacuumtarget><heartpickup serial='3'/></entity></t>";
const char* const kCoinTemplate =
    "<t><entity><collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape><primary>true</primary>"
    "<type>circle</type><radius>0.25</radius></shape></shapes></collision>"
    "<vacuumtarget serial='2'/><mothershipcoinpickup serial='3'/></entity></t>";

// Sets the play clock and decides by hand whether a heart is wanted, so each refusal in these
// tests has one known cause.
class HeartAndCoinTest : public KyPickupTest::PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        g_heartWanted = false;
        // The test function is set on the class and not on one heart, so it reaches every heart
        // spawned afterwards.
        KyHeartPickupComponent::SetHeartTest([] { return g_heartWanted; });
        KyPickupUtils::SetLevelPlayTime(10.0f);
    }
    void TearDown() override
    {
        // The function would outlast this fixture, so it is cleared before the base tears down the
        // rest.
        KyHeartPickupComponent::SetHeartTest(nullptr);
        PhysicsFixture::TearDown();
    }
    // Being subscribed to the extract beam message is the outward sign that a pickup took over
    // m_vacuumOnExtract from its record.
    bool ListensForExtract(KyEntity* entity)
    {
        return Mgr()->IsSubscribed(entity->GetHandle(), KyHash::Compute("InformPlayerEnteredExtractBeam"));
    }
};

TEST_F(HeartAndCoinTest, AHeartNobodyCanTakeIsRefusedAndNotDrawnThenResumes)
{
    m_player->Teleport(Math::KyVector2(1.0f, 0.0f), true);
    KyEntity* heart = Spawn("heart", kHeartTemplate, 0.0f, 0.0f);
    ASSERT_NE(heart, nullptr);
    // Ten seconds after the spawn, a cool-down can no longer be the reason for the refusal below.
    KyPickupUtils::SetLevelPlayTime(20.0f);
    auto* component = heart->GetComponent<KyHeartPickupComponent>();
    auto* vacuum = heart->GetComponent<KyVacuumTargetComponent>();
    // A heart nobody wants answers not handled, unlike the no match a dead player gets in the next
    // test.
    EXPECT_EQ(TouchDirect(component, m_player->GetHandle()), kMsgResultNotHandled);
    EXPECT_FALSE(component->IsCollected());
    EXPECT_FALSE(vacuum->SearchForTarget());

    // A player can take one again: the same heart is drawn and collected.
    g_heartWanted = true;
    EXPECT_FALSE(vacuum->SearchForTarget());  // the cached answer is a frame behind
    // The end of the frame renews the cached answer; until then the vacuum search goes by the old
    // one.
    PostTick(false);
    ASSERT_TRUE(vacuum->SearchForTarget());
    EXPECT_EQ(TouchDirect(component, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_EQ(PlayerHeard("InformHeartPickupCollided"), 1);
    // Collecting does not delete the heart at once, so its handle can still be taken here. After
    // the next tick the heart, component and vacuum pointers must not be used.
    const KyEntityHandle handle = heart->GetHandle();
    PostTick(true);  // removed even while paused
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(HeartAndCoinTest, ADeadPlayerCollectsNeitherHeartNorCoin)
{
    // Hearts are wanted here, so the dead player is what causes the heart's refusal.
    g_heartWanted = true;
    m_queries.m_dead.push_back(m_player->GetHandle());
    KyEntity* heart = Spawn("heart", kHeartTemplate, 0.0f, 0.0f);
    KyEntity* coin = Spawn("mscoin", kCoinTemplate, 0.0f, 0.0f);
    KyPickupUtils::SetLevelPlayTime(20.0f);
    EXPECT_EQ(TouchDirect(heart->GetComponent<KyHeartPickupComponent>(), m_player->GetHandle()), kMsgResultNoMatch);
    EXPECT_EQ(TouchDirect(coin->GetComponent<KyMothershipCoinPickupItemComponent>(), m_player->GetHandle()),
              kMsgResultNoMatch);
    // The same coin is touched again once the player lives, which shows that a refused touch does
    // not use it up.
    m_queries.m_dead.clear();
    EXPECT_EQ(TouchDirect(coin->GetComponent<KyMothershipCoinPickupItemComponent>(), m_player->GetHandle()),
              kMsgResultHandled);
    EXPECT_EQ(PlayerHeard("InformPickupMothershipCoin"), 1);
}

// The random draw count serves as a probe: a repeated request that did its work again could draw
// once more, while an ignored one cannot.
TEST_F(HeartAndCoinTest, TheSameAnimStateTwiceChangesNothing)
{
    KyEntity* heart = Spawn("heart", kHeartTemplate, 0.0f, 0.0f);
    auto* component = heart->GetComponent<KyHeartPickupComponent>();
    EXPECT_TRUE(component->IsAnimActive());
    KyEntityMessage off(KyHash::Compute("RequestHeartPickupAnimActive"));
    off.SetArgument(false);
    Mgr()->SendMsgToSubscribers(off);
    EXPECT_FALSE(component->IsAnimActive());
    // Read after the first switch-off, so whatever that change drew is already included.
    const uint32_t draws = KyRandNonDetNumManager::GetInstance()->GetDrawCount();
    Mgr()->SendMsgToSubscribers(off);
    EXPECT_EQ(KyRandNonDetNumManager::GetInstance()->GetDrawCount(), draws);
}

TEST_F(HeartAndCoinTest, AMothershipCoinAsksForVacuumOnCreatorAndCopiesAndAnnouncesNoReward)
{
    // Listening starts before the spawn, so the zero at the end covers creation, the record, the
    // copy and the pickup.
    Listen("Character.InformRewardCreated");
    KyEntity* coin = Spawn("mscoin", kCoinTemplate, 0.0f, 0.0f);
    auto* component = coin->GetComponent<KyMothershipCoinPickupItemComponent>();
    KyPickupItemData data;
    data.m_vacuumOnExtract = true;
    data.m_perfLevel = 5;
    KyPickupItemDataMessage::SetData(coin->GetHandle(), data);
    // Setting the record subscribes the creator's coin at once, without a tick.
    EXPECT_TRUE(ListensForExtract(coin));

    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(component->ToSnapshot(snapshot.out, 2));
    // Four bytes go with the loot record. The seed and the record are both compared on the copy
    // below.
    ASSERT_EQ(snapshot.out.GetLength(), 4u + KyPickupItemData::kWireSize);
    KyEntity* copy = Spawn("mscoin", kCoinTemplate, 0.0f, 0.0f);
    auto* copied = copy->GetComponent<KyMothershipCoinPickupItemComponent>();
    KyMemoryInputStream truncated = snapshot.Reader(1);
    EXPECT_FALSE(copied->FromSnapshot(truncated));
    // A refused snapshot must not leave half its effect behind: the copy still does not listen for
    // the beam.
    EXPECT_FALSE(ListensForExtract(copy));
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copied->FromSnapshot(in));
    EXPECT_EQ(copied->GetSeed(), component->GetSeed());
    EXPECT_EQ(copied->GetData().m_perfLevel, 5u);
    // The copy subscribes because of the record it has just read, since nobody calls SetData on
    // it.
    EXPECT_TRUE(ListensForExtract(copy));
    KyPickupUtils::SetLevelPlayTime(20.0f);
    EXPECT_EQ(TouchDirect(copied, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_EQ(Heard("Character.InformRewardCreated"), 0);
}

// Hearts carry the loot record as coins do: a field of the record and the subscription that
// follows from it must both reach the copy.
TEST_F(HeartAndCoinTest, AHeartRecordTravelsInItsCreationSnapshot)
{
    KyEntity* heart = Spawn("heart", kHeartTemplate, 0.0f, 0.0f);
    KyPickupItemData data;
    data.m_vacuumOnExtract = true;
    data.m_deltaTier = 3;
    KyPickupItemDataMessage::SetData(heart->GetHandle(), data);
    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(heart->GetComponent<KyHeartPickupComponent>()->ToSnapshot(snapshot.out, 2));
    KyEntity* copy = Spawn("heart", kHeartTemplate, 0.0f, 0.0f);
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copy->GetComponent<KyHeartPickupComponent>()->FromSnapshot(in));
    EXPECT_EQ(copy->GetComponent<KyHeartPickupComponent>()->GetData().m_deltaTier, 3);
    EXPECT_TRUE(ListensForExtract(copy));
}
}  // namespace
