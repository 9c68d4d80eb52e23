// Dropped guns are flung from the global settings; lost items hide, show up
// with their drawn velocity and give the item back by its id.
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/pickups/KyLostItemComponents.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"

namespace
{
// The x bounds are equal, so a test can expect exactly 2 for the drawn x speed. The y bounds
// differ, so a drawn y can only be checked against the range from -6 to -4. Changing either pair
// means changing the numbers in the hidden-delay test too.
const char* const kLostTemplate =
    "<t><entity><collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape><primary>true</primary>"
    "<type>circle</type><radius>0.2</radius></shape></shapes></collision><lostitem serial='2'>"
    "<initialvelocity><x><min>2</min><max>2</max></x><y><min>-6</min><max>-4</max></y></initialvelocity>"
    "<autovacuumonextract>true</autovacuumonextract></lostitem></entity></t>";

class LostItemTest : public KyPickupTest::PhysicsFixture
{
};

// Stands in the dropped gun's template and keeps what the dropper told it.
class DropRecorder : public KyComponentBase
{
public:
    DropRecorder() : KyComponentBase(0) {}
    static KyComponentBase* Create() { return new DropRecorder(); }
    // The source component is ignored because a recorder holds no state of its own. What it hears
    // goes into a static list, so it makes no difference which clone ends up in the spawned
    // entity.
    static KyComponentBase* Clone(const KyComponentBase*) { return new DropRecorder(); }
    const char* GetTypeName() const override { return "droprecorder"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // The struct is copied out of the message, so the record stays usable after the send has
        // returned. Other messages, and a deferred message with another argument type, leave the
        // list alone but are still reported as handled.
        if (message.GetId() == KyHash::Compute("InformSpawnEntityDeferred"))
            if (const auto* params = message.Argument().Cast<KyDroppedEquipmentComponent::tParams>())
                s_received.push_back(*params);
        return kMsgResultHandled;
    }
    // Shared by every recorder and kept for the life of the process, so a test must clear it
    // before it counts entries.
    static inline std::vector<KyDroppedEquipmentComponent::tParams> s_received;
};

TEST_F(LostItemTest, ADroppedGunWithoutVelocityStillMovesLeftByTheMinimumSpeed)
{
    KyDroppedEquipmentComponent::tParams params;
    float spin = 0.0f;
    // The generator is shared and has its own history, so only the difference from this count
    // means something.
    const uint32_t before = KyRandNumManager::GetInstance()->GetDrawCount();
    const Math::KyVector2 v = KyDroppedEquipmentComponent::ThrowVelocity(
        params, Math::KyVector2(3.0f, 5.0f), Math::KyVector2(3.0f, 5.0f), 2.0f, 4.0f, 4.0f, spin);
    EXPECT_FLOAT_EQ(v.x, -3.0f);
    EXPECT_FLOAT_EQ(v.y, -5.0f);
    // The sign of the spin is random while its size is fixed by the equal bounds 4 and 4, hence
    // the absolute value.
    EXPECT_FLOAT_EQ(std::fabs(spin), 4.0f);
    // Equal bounds: only the spin's direction is drawn.
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), before + 1);
    params.m_velocityX = 1.5f;
    params.m_velocityY = 2.0f;
    // With a thrower's velocity the results fit 3 + 1.5 * 2 = 6 for x and -(5 + 2 * 2) = -9 for y.
    // The bounds give the base speed, the factor 2 scales the given velocity, and a positive x now
    // sends the gun right.
    const Math::KyVector2 right = KyDroppedEquipmentComponent::ThrowVelocity(
        params, Math::KyVector2(3.0f, 5.0f), Math::KyVector2(3.0f, 5.0f), 2.0f, 4.0f, 4.0f, spin);
    EXPECT_FLOAT_EQ(right.x, 6.0f);
    EXPECT_FLOAT_EQ(right.y, -9.0f);
}

TEST_F(LostItemTest, ALostItemStaysHiddenForItsDrawnDelayThenFliesOff)
{
    // The clock is set before the spawn because the release time is a point on the level clock,
    // not a duration: spawned at 2.0, the item must come out between 2.0 and 2.5.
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
    // The release moment itself already counts as due. The paused tick has to come first, since
    // after an unpaused one the item is out and the pause could no longer be observed.
    KyPickupUtils::SetLevelPlayTime(release);
    PostTick(true);  // not while paused
    EXPECT_FALSE(item->IsVisible());
    PostTick(false);
    EXPECT_TRUE(item->IsVisible());
    // Once the item is released its time reads -1, so a value from the earlier range cannot be
    // mistaken for a pending release.
    EXPECT_FLOAT_EQ(lost->GetReleaseTime(), -1.0f);
    EXPECT_FLOAT_EQ(item->GetComponent<KyComponentCollision>()->GetLinearVelocity().x, 2.0f);
}

TEST_F(LostItemTest, CollectingGivesTheItemBackByItsIdAndCopiesKeepTheId)
{
    KyEntity* item = Spawn("lost", kLostTemplate, 0.0f, 0.0f);
    auto* lost = item->GetComponent<KyLostItemComponent>();
    KySpawnPickupItemMessage::tLostItemId id;
    // Sixteen different values, at most 15 * 7 = 105, fit a byte and reveal swapped or shifted
    // positions. Byte 3, for example, must read 3 * 7 = 21.
    for (int i = 0; i < 16; ++i)
        id.bytes[i] = uint8_t(i * 7);
    id.valid = true;
    KyEntityMessage set(KyHash::Compute("SetLostItemData"));
    // Only the address of the id travels in the message, so the local must live until the send
    // returns.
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
    // The failing read uses the same copy as the good one, so the good read also shows that a
    // refused snapshot leaves the component usable.
    KyMemoryInputStream truncated = snapshot.Reader(1);
    EXPECT_FALSE(copied->FromSnapshot(truncated));
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copied->FromSnapshot(in));
    EXPECT_TRUE(copied->GetUuid() == lost->GetUuid());
    EXPECT_TRUE(copied->IsSpecialItem());

    KySpawnPickupItemMessage::tLostItemId recovered;
    Listen("RecoverLostItem");
    // The handler copies the record into a local captured by reference, so the id can be examined
    // after the touch is over.
    m_onHeard = [&](KyEntityMessage& m) {
        if (const auto* record = m.GetArgument<const KySpawnPickupItemMessage::tLostItemId*>())
            recovered = *record;
        return kMsgResultHandled;
    };
    KyPickupUtils::SetLevelPlayTime(10.0f);
    // The copy is touched, not the original, so the recovered id has gone through the whole chain
    // of message, snapshot, second component and recovery message.
    EXPECT_EQ(TouchDirect(copied, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_TRUE(recovered.valid);
    EXPECT_EQ(recovered.bytes[15], uint8_t(15 * 7));
    EXPECT_EQ(PlayerHeard("InformSpecialItemAcquired"), 1);
    // A second touch is refused, which keeps one item from being given back twice.
    EXPECT_EQ(TouchDirect(copied, m_player->GetHandle()), kMsgResultNotHandled);
}
}  // namespace

TEST_F(LostItemTest, AnAgentsDroppedGunShowsItsGunAndTakesTheThrowItWasGiven)
{
    KyComponentFactory::RegisterCreateFunction("droprecorder", &DropRecorder::Create);
    KyComponentFactory::RegisterCloneFunction("droprecorder", &DropRecorder::Clone);
    // The recorder's template takes the name of the shipped gun's template, so the agent's drop
    // spawns the recorder without any change to the dropping code.
    m_templates.Add("fbi_droppedgun", "<t><entity><droprecorder serial='1'/></entity></t>");
    DropRecorder::s_received.clear();
    tinyxml2::XMLDocument document;
    document.Parse("<equipmentdisplay><items><item><instanceclip>fbi.gun</instanceclip><frame>3</frame></item>"
                   "</items></equipmentdisplay>");
    auto* display = new KyEquipmentDisplayComponent();
    ASSERT_TRUE(display->ReadXml(document.RootElement()));
    KyEntity* agent = MakeEntity();
    agent->AddComponent(display);
    agent->InitializeComponents();
    KySpawnDroppedGunMessage::tDroppedGunInfo info;
    info.offsetY = -0.5f;
    info.values[0] = 1.5f;
    info.values[1] = 2.0f;
    info.layerOffset = 1;
    info.facingLeft = 1;
    KySpawnDroppedGunMessage::Send(agent->GetHandle(), &info);
    // The size is asserted before the reference to element 0 is taken. That reference would dangle
    // if a later push made the vector grow, so finish with it before sending again.
    ASSERT_EQ(DropRecorder::s_received.size(), 1u);
    const KyDroppedEquipmentComponent::tParams& params = DropRecorder::s_received[0];
    EXPECT_EQ(params.m_frame, 3);
    EXPECT_FLOAT_EQ(params.m_velocityX, 1.5f);
    EXPECT_FLOAT_EQ(params.m_velocityY, 2.0f);
    EXPECT_TRUE(params.m_flip);
    // A gun of frame 0 is no gun: nothing drops.
    display->FindItem("fbi.gun")->frame = 0;
    // The same info is sent again, so the display item's frame is the only thing that differs from
    // the drop that worked.
    KySpawnDroppedGunMessage::Send(agent->GetHandle(), &info);
    EXPECT_EQ(DropRecorder::s_received.size(), 1u);
}
