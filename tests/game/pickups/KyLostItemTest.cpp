// Dropped guns are flung from the global settings; lost items hide, show up
// with their drawn velocity and give the item back by its id.
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/pickups/KyLostItemComponents.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"

namespace
{
const char* const kLostTemplate =
    "<t><entity><collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape><primary>true</primary>"
    "<type>circle</type><radius>0.2</radius></shape></shapes></collision><lostitem serial='2'>"
    "<initialvelocity><x><min>2</min><max>2</max></x><y><min>-6</min><max>-4</max></y></initialvelocity>"
    "<autovacuumonextract>true</autovacuumonextract></lostitem></entity></t>";

class LostItemTest : public KyPickupTest::PhysicsFixture
{
};

TEST_F(LostItemTest, ADroppedGunWithoutVelocityStillMovesLeftByTheMinimumSpeed)
{
    KyDroppedEquipmentComponent::tParams params;
    float spin = 0.0f;
    const uint32_t before = KyRandNumManager::GetInstance()->GetDrawCount();
    const Math::KyVector2 v = KyDroppedEquipmentComponent::ThrowVelocity(
        params, Math::KyVector2(3.0f, 5.0f), Math::KyVector2(3.0f, 5.0f), 2.0f, 4.0f, 4.0f, spin);
    EXPECT_FLOAT_EQ(v.x, -3.0f);
    EXPECT_FLOAT_EQ(v.y, -5.0f);
    EXPECT_FLOAT_EQ(std::fabs(spin), 4.0f);
    // Equal bounds: only the spin's direction is drawn.
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), before + 1);
    params.m_velocityX = 1.5f;
    params.m_velocityY = 2.0f;
    const Math::KyVector2 right = KyDroppedEquipmentComponent::ThrowVelocity(
        params, Math::KyVector2(3.0f, 5.0f), Math::KyVector2(3.0f, 5.0f), 2.0f, 4.0f, 4.0f, spin);
    EXPECT_FLOAT_EQ(right.x, 6.0f);
    EXPECT_FLOAT_EQ(right.y, -9.0f);
}

TEST_F(LostItemTest, ALostItemStaysHiddenForItsDrawnDelayThenFliesOff)
{
    KyPickupUtils::SetLevelPlayTime(2.0f);
    KyEntity* item = Spawn("lost", kLostTemplate, 0.0f, 0.0f);
    ASSERT_NE(item, nullptr);
    auto* lost = item->GetComponent<KyLostItemComponent>();
    EXPECT_FALSE(item->IsVisible());
    EXPECT_GE(lost->GetReleaseTime(), 2.0f);
    EXPECT_LE(lost->GetReleaseTime(), 2.5f);
    EXPECT_FLOAT_EQ(lost->GetReleaseVelocity().x, 2.0f);
    EXPECT_GE(lost->GetReleaseVelocity().y, -6.0f);
    EXPECT_LE(lost->GetReleaseVelocity().y, -4.0f);
    const float release = lost->GetReleaseTime();
    KyPickupUtils::SetLevelPlayTime(release - 0.01f);
    PostTick(false);
    EXPECT_FALSE(item->IsVisible());
    KyPickupUtils::SetLevelPlayTime(release);
    PostTick(true);  // not while paused
    EXPECT_FALSE(item->IsVisible());
    PostTick(false);
    EXPECT_TRUE(item->IsVisible());
    EXPECT_FLOAT_EQ(lost->GetReleaseTime(), -1.0f);
    EXPECT_FLOAT_EQ(item->GetComponent<KyComponentCollision>()->GetLinearVelocity().x, 2.0f);
}

TEST_F(LostItemTest, CollectingGivesTheItemBackByItsIdAndCopiesKeepTheId)
{
    KyEntity* item = Spawn("lost", kLostTemplate, 0.0f, 0.0f);
    auto* lost = item->GetComponent<KyLostItemComponent>();
    KySpawnPickupItemMessage::tLostItemId id;
    for (int i = 0; i < 16; ++i)
        id.bytes[i] = uint8_t(i * 7);
    id.valid = true;
    KyEntityMessage set(KyHash::Compute("SetLostItemData"));
    set.SetArgument(static_cast<const void*>(&id));
    set.SetResult(true);
    Mgr()->SendMsg(item->GetHandle(), set);
    EXPECT_TRUE(lost->IsSpecialItem());
    EXPECT_TRUE(lost->GetUuid().IsValid());
    EXPECT_EQ(lost->GetUuid().m_data[3], 21);

    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(lost->ToSnapshot(snapshot.out, 2));
    EXPECT_EQ(snapshot.out.GetLength(), KyLostItemComponent::kSnapshotSize);
    KyEntity* copy = Spawn("lost", kLostTemplate, 0.0f, 0.0f);
    auto* copied = copy->GetComponent<KyLostItemComponent>();
    KyMemoryInputStream truncated = snapshot.Reader(1);
    EXPECT_FALSE(copied->FromSnapshot(truncated));
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copied->FromSnapshot(in));
    EXPECT_TRUE(copied->GetUuid() == lost->GetUuid());
    EXPECT_TRUE(copied->IsSpecialItem());

    KySpawnPickupItemMessage::tLostItemId recovered;
    Listen("RecoverLostItem");
    m_onHeard = [&](KyEntityMessage& m) {
        if (const auto* record = m.GetArgument<const KySpawnPickupItemMessage::tLostItemId*>())
            recovered = *record;
        return kMsgResultHandled;
    };
    KyPickupUtils::SetLevelPlayTime(10.0f);
    EXPECT_EQ(TouchDirect(copied, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_TRUE(recovered.valid);
    EXPECT_EQ(recovered.bytes[15], uint8_t(15 * 7));
    EXPECT_EQ(PlayerHeard("InformSpecialItemAcquired"), 1);
    EXPECT_EQ(TouchDirect(copied, m_player->GetHandle()), kMsgResultNotHandled);
}
}  // namespace
