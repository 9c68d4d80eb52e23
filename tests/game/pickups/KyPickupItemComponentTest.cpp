/*
 * Drives pickup components through the messages they meet in play and checks both the answer and
 * the side effects. Each test makes a pickup on its own entity, moves the level play time, sends
 * touches with Touch or TouchDirect, and reads the outcome from IsCollected and from the messages
 * recorded by the fixture's player and listener. Collecting and removing are separate steps: a
 * touch marks the pickup collected, and a later unpaused PostTick takes its entity away. The play
 * time has to pass the cool-down before a touch can count.
 */
#include "game/pickups/KyPickupItemComponent.h"

#include "game/actors/KySpawnPickupItemMessage.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
class PickupItemTest : public KyPickupTest::Fixture
{
protected:
    KyPickupItemComponent* MakePickup(KyEntity*& entity, const char* xml = "<pickupitem/>")
    {
        return Make<KyPickupItemComponent>(xml, entity);
    }
};

TEST_F(PickupItemTest, TouchesCountOnlyAfterTheCooldownAndOnlyOnEntry)
{
    KyEntity* entity = nullptr;
    KyPickupItemComponent* pickup = MakePickup(entity);
    const KyEntityHandle player = m_player->GetHandle();

    // The pickup was made at play time 0 and the cool-down is 0.75 s, so 0.74 is refused and
    // exactly 0.75 is accepted: the limit itself counts as passed.
    KyPickupUtils::SetLevelPlayTime(0.74f);
    EXPECT_EQ(Touch(entity, player), kMsgResultNotHandled);
    KyPickupUtils::SetLevelPlayTime(0.75f);
    // The cool-down is over here, so only the leave flag can be the cause of this refusal.
    EXPECT_EQ(Touch(entity, player, KyTriggerMessage::kFlagLeft), kMsgResultNotHandled);
    EXPECT_FALSE(pickup->IsCollected());
    EXPECT_EQ(Touch(entity, player), kMsgResultHandled);
    EXPECT_TRUE(pickup->IsCollected());
    EXPECT_EQ(PlayerHeard("InformPickupItem"), 1);

    // A second touch and a later report from another machine change nothing.
    EXPECT_EQ(Touch(entity, player), kMsgResultNotHandled);
    KyEntityMessage remote(KyHash::Compute("RemotePickupItem"));
    remote.SetArgument(player);
    EXPECT_EQ(entity->HandleMessage(remote), kMsgResultNotHandled);
    EXPECT_EQ(PlayerHeard("InformPickupItem"), 1);
}

TEST_F(PickupItemTest, TheCooldownIsZeroWithoutGlobalSettings)
{
    KyEntity* entity = nullptr;
    MakePickup(entity);
    KyPickupUtils::SetLevelPlayTime(0.5f);
    EXPECT_EQ(Touch(entity, m_player->GetHandle()), kMsgResultNotHandled);
    // Play time stays at 0.5 s, below the default 0.75 s, so the changed answer comes from the
    // missing settings alone.
    KyLevelUtils::SetGlobalSettings(nullptr);
    EXPECT_EQ(Touch(entity, m_player->GetHandle()), kMsgResultHandled);
}

TEST_F(PickupItemTest, AMountCreditsItsRiderAndAnUnriddenOneIsRefused)
{
    KyPickupUtils::SetLevelPlayTime(5.0f);
    KyEntity* entity = nullptr;
    KyPickupItemComponent* pickup = MakePickup(entity);
    // Five seconds separate making and touching, far more than 0.75 s, so the refusal that follows
    // is about the mount and not about the cool-down.
    KyPickupUtils::SetLevelPlayTime(10.0f);
    // m_rider is still a default handle, so the mount answers its rider query with nobody.
    // TouchDirect is needed to see kMsgResultNoMatch itself.
    EXPECT_EQ(TouchDirect(pickup, m_mount->GetHandle()), kMsgResultNoMatch);
    EXPECT_FALSE(pickup->IsCollected());
    m_rider = m_player->GetHandle();
    EXPECT_EQ(Touch(entity, m_mount->GetHandle()), kMsgResultHandled);
    EXPECT_EQ(PlayerHeard("InformPickupItem"), 1);
}

TEST_F(PickupItemTest, ACollectedPickupLeavesAtTheFirstUnpausedPostTick)
{
    KyEntity* entity = nullptr;
    KyPickupItemComponent* pickup = MakePickup(entity);
    KyPickupUtils::SetLevelPlayTime(1.0f);
    const KyEntityHandle handle = entity->GetHandle();
    PostTick(false);
    EXPECT_TRUE(handle.IsValid());  // nothing to remove yet
    ASSERT_EQ(Touch(entity, m_player->GetHandle()), kMsgResultHandled);
    // A paused tick must keep the collected state as well as the entity, or the pickup could be
    // taken twice.
    PostTick(true);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_TRUE(pickup->IsCollected());
    PostTick(false);
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(PickupItemTest, DataIsSetQueriedAnnouncedAndTravelsInTheCreationSnapshot)
{
    // Subscribing comes before SetData, because the announcement is counted from the messages the
    // listener receives.
    Listen("Character.InformRewardCreated");
    KyEntity* entity = nullptr;
    MakePickup(entity);
    KyPickupItemData data;
    data.m_perfLevel = 7;
    data.m_deltaTier = -2;
    data.m_event = 200;
    data.m_uuid.Create();
    KyPickupItemDataMessage::SetData(entity->GetHandle(), data);
    EXPECT_EQ(Heard("Character.InformRewardCreated"), 1);
    KyPickupItemData answer;
    ASSERT_TRUE(KyPickupItemDataMessage::QueryData(entity->GetHandle(), &answer));
    EXPECT_EQ(answer.m_perfLevel, 7u);
    EXPECT_EQ(answer.m_event, 200);

    // The wire form carries the event as a signed byte: 200 travels as 127.
    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(entity->GetComponent<KyPickupItemComponent>()->ToSnapshot(snapshot.out, 2));
    // The refused call must write nothing: the length checked next still equals one record.
    EXPECT_FALSE(entity->GetComponent<KyPickupItemComponent>()->ToSnapshot(snapshot.out, 0));
    ASSERT_EQ(snapshot.out.GetLength(), KyPickupItemData::kWireSize);
    KyEntity* copy = nullptr;
    KyPickupItemComponent* copied = MakePickup(copy);
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copied->FromSnapshot(in));
    EXPECT_EQ(copied->GetData().m_event, 127);
    EXPECT_EQ(copied->GetData().m_deltaTier, -2);
    EXPECT_TRUE(copied->GetData().m_uuid.IsValid());
    // Reading a snapshot announces the reward as setting the data does, so the count goes from 1
    // to 2. The full record below makes it 3, and the truncated one adds nothing.
    EXPECT_EQ(Heard("Character.InformRewardCreated"), 2);

    // -1 reads back as -1; a truncated record is refused and changes nothing.
    KyPickupItemData none;
    uint8_t wire[KyPickupItemData::kWireSize];
    none.ToStream(wire);
    KyMemoryInputStream back(wire, sizeof(wire));
    ASSERT_TRUE(copied->FromSnapshot(back));
    EXPECT_EQ(copied->GetData().m_event, -1);
    // One byte short of kWireSize.
    KyMemoryInputStream truncated = snapshot.Reader(1);
    EXPECT_FALSE(copied->FromSnapshot(truncated));
    EXPECT_EQ(copied->GetData().m_event, -1);
    EXPECT_EQ(Heard("Character.InformRewardCreated"), 3);
}

TEST_F(PickupItemTest, AMissionBoostGivesNothingToTheCollectorButIsCollectedAndRemoved)
{
    KyEntity* entity = nullptr;
    auto* boost = Make<KyMissionBoostPickupItemComponent>("<missionboostpickupitem/>", entity);
    KyPickupUtils::SetLevelPlayTime(1.0f);
    EXPECT_EQ(Touch(entity, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_TRUE(boost->IsCollected());
    EXPECT_EQ(PlayerHeard("InformPickupItem"), 0);
    // The handle is taken before the tick, since the entity pointer must not be used once the
    // entity is removed.
    const KyEntityHandle handle = entity->GetHandle();
    PostTick(false);
    EXPECT_FALSE(handle.IsValid());
}
}  // namespace
