/*
 * Tests two things that attach to characters: items stuck in a ring around an entity, and a
 * battery that shields the targets nearest to it. The first fixture drives one container with add
 * and remove messages and reads the ring back through FindRing. The second puts a battery near
 * three targets and lets recorders on the entities listen to its messages, so a test sees both the
 * battery's list and its effect on each target. Tests call UpdateAuthority themselves, so time
 * moves in steps they choose.
 */
#include "game/actors/KyShieldBatteryComponent.h"
#include "game/actors/KyStickyItemContainerComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include <tinyxml2.h>

#include "engine/entity/messages/KyStickyItemMessage.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
using KyEntityTest::RecordingComponent;

constexpr uint32_t kGoo = KyHash::Compute("goo");

class StickyItemTest : public KyEntityTest::EntityFixture
{
protected:
    // The clip is exported before any item is added, since an add names it by its export name. No
    // radius is given in the XML, so the placement test checks the default one.
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_clips.Init();
        m_clips.Sprite(1, 1);
        m_clips.Export("goo_blob", 1);
        m_entity = new KyEntity();
        m_entity->SetPosition(2.0f, 3.0f);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse("<stickyitemcontainer><placeclip>anchor</placeclip></stickyitemcontainer>"),
                  tinyxml2::XML_SUCCESS);
        m_sticky = new KyStickyItemContainerComponent();
        ASSERT_TRUE(m_sticky->ReadXml(document.RootElement()));
        m_entity->AddComponent(m_sticky);
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        m_entity->Destroy();
        EndFrame();
        m_clips.Shutdown();
        EntityFixture::TearDown();
    }
    void Add(uint32_t key, float x, float y, int32_t count)
    {
        KyStickyItemMessage::Add(m_entity->GetHandle(), key, "goo_blob", Math::KyVector2(x, y), count);
    }
    // Counts the occupied slots, which can be fewer than the ring's size. The ring must exist, as
    // FindRing's result is used without a null check.
    int32_t Held(uint32_t key) const
    {
        int32_t held = 0;
        for (const auto& slot : m_sticky->FindRing(key)->slots)
            held += slot.clip.Get() != nullptr;
        return held;
    }

    KyClipTestBuilder m_clips;
    KyEntity* m_entity = nullptr;
    KyStickyItemContainerComponent* m_sticky = nullptr;
};

TEST_F(StickyItemTest, TheFirstCountFixesARingAndRemovalsFollowPlacement)
{
    Add(kGoo, 5.0f, 3.0f, 3);
    ASSERT_NE(m_sticky->FindRing(kGoo), nullptr);
    EXPECT_EQ(m_sticky->FindRing(kGoo)->slots.size(), 3u);
    // That makes five adds. The count of 5 does not widen the ring of 3; later items reuse its
    // slots, and the cursor ends at 5 mod 3 = 2.
    for (int32_t i = 0; i < 4; ++i)
        Add(kGoo, 5.0f, 3.0f, 5);
    EXPECT_EQ(m_sticky->FindRing(kGoo)->slots.size(), 3u);
    EXPECT_EQ(Held(kGoo), 3);
    EXPECT_EQ(m_sticky->FindRing(kGoo)->addCursor, 2u);

    KyStickyItemMessage::Remove(m_entity->GetHandle(), kGoo, nullptr, 2);
    EXPECT_EQ(Held(kGoo), 1);
    KyStickyItemMessage::RemoveAll(m_entity->GetHandle(), kGoo);
    EXPECT_EQ(Held(kGoo), 0);
    EXPECT_EQ(m_sticky->FindRing(kGoo)->slots.size(), 3u);
    KyStickyItemMessage::Remove(m_entity->GetHandle(), kGoo, nullptr, 2);  // a free slot: nothing
    EXPECT_EQ(m_sticky->FindRing(kGoo)->removeCursor, 0u);
    Add(kGoo, 5.0f, 3.0f, 3);
    // The add cursor stood at 2 before the ring was emptied. An item in slot 0 and a cursor of 1
    // show that placement began again at the first slot.
    EXPECT_NE(m_sticky->FindRing(kGoo)->slots[0].clip.Get(), nullptr);
    EXPECT_EQ(m_sticky->FindRing(kGoo)->addCursor, 1u);

    // Unknown clips, empty groups and a count of 0 add nothing.
    KyStickyItemMessage::Add(m_entity->GetHandle(), kGoo + 1, "nosuchclip", Math::KyVector2(), 2);
    // The ring for the unknown clip does exist, with empty slots, or Held could not read it. A
    // count of 0 below differs: it creates no ring at all.
    EXPECT_EQ(Held(kGoo + 1), 0);
    Add(kGoo + 2, 0.0f, 0.0f, 0);
    EXPECT_EQ(m_sticky->FindRing(kGoo + 2), nullptr);
}

TEST_F(StickyItemTest, AnItemSitsOnTheRadiusTowardTheHitAndMirroredCharactersMirrorTheAngle)
{
    // The direction from (2, 3) to the hit is (5, 0); scaled to the radius of 0.5 that makes the
    // offset (0.5, 0), however far off the hit was.
    Add(kGoo, 7.0f, 3.0f, 2);
    const auto& first = m_sticky->FindRing(kGoo)->slots[0];
    EXPECT_NEAR(first.offset.x, 0.5f, 1e-5f);
    EXPECT_NEAR(first.offset.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(first.clip.Get()->GetRotation(), 90.0f);
    EXPECT_EQ(first.clip.Get()->GetParent(), m_entity);

    m_entity->SetScale(-1.0f, 1.0f);
    Add(kGoo, 7.0f, 3.0f, 2);
    const auto& second = m_sticky->FindRing(kGoo)->slots[1];
    // The same world hit now gives a local offset of -0.5, which the parent's x scale of -1 turns
    // back to +0.5. Without the flip the item would appear on the side away from the hit.
    EXPECT_NEAR(second.offset.x, -0.5f, 1e-5f);
    EXPECT_NEAR(second.offset.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(second.clip.Get()->GetRotation(), 90.0f);
}

TEST_F(StickyItemTest, ItemsFollowTheAnchorExceptWhilePaused)
{
    // The character's clip holds "guy", which holds the anchor 48 pixels right.
    m_clips.Sprite(10, 1);
    m_clips.SetExportName(10, "anchor");
    m_clips.Sprite(11, 1, {{10, "spot", 48.0f, 0.0f}});
    m_clips.Sprite(12, 1, {{11, "guy"}});
    m_clips.Export("body", 12);
    auto* graphic = new KyGraphicComponent();
    graphic->SetGraphicName("body");
    m_entity->AddComponent(graphic);
    graphic->CreateGraphic();
    Add(kGoo, 50.0f, 3.0f, 1);
    const auto tick = [&](bool paused) {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(0.016f);
        message.SetResult(paused);
        Mgr()->SendMsg(m_entity->GetHandle(), message);
    };
    tick(false);
    const KyMovieClipObject* clip = m_sticky->FindRing(kGoo)->slots[0].clip.Get();
    ASSERT_NE(clip, nullptr);
    const Math::KyVector3 placed = clip->GetPosition();
    m_entity->SetPosition(12.0f, 3.0f);
    tick(true);
    // The entity has moved from x 2 to 12, yet a paused tick leaves the clip exactly where it was;
    // the next unpaused tick picks up the move.
    EXPECT_EQ(clip->GetPosition().x, placed.x);
    tick(false);
    EXPECT_NE(clip->GetPosition().x, placed.x);
}

TEST_F(StickyItemTest, TheAnchorClipIsRequired)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<stickyitemcontainer><placeminradius>1</placeminradius></stickyitemcontainer>"),
              tinyxml2::XML_SUCCESS);
    KyStickyItemContainerComponent other;
    EXPECT_FALSE(other.ReadXml(document.RootElement()));
    EXPECT_EQ(m_log.Count("Failed to find tag placeclip"), 1);
}

// A battery and three targets on a line, at distances 3, 1 and 2.
class ShieldBatteryTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_batteryEntity = new KyEntity();
        m_battery = new KyShieldBatteryComponent();
        m_battery->SetConfiguration(2, 5.0f, 1.0f);
        m_batteryEntity->AddComponent(m_battery);
        auto* listener = new RecordingComponent("battery", 50);
        listener->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("RequestDisableDespawnDueToShieldBattery"))
                m_despawnBlocked = m.GetArgument<bool>();
            return int32_t(kMsgResultNotHandled);
        };
        m_batteryEntity->AddComponent(listener);
        m_batteryEntity->InitializeComponents();
        // The x values are not sorted, so index order and distance order differ: nearest first,
        // the targets are 1, 2 and 0.
        for (float x : {3.0f, 1.0f, 2.0f})
        {
            auto* entity = new KyEntity();
            entity->SetPosition(x, 0.0f);
            entity->AddComponent(new KyShieldBatteryTargetComponent());
            auto* recorder = new RecordingComponent("target", 50);
            recorder->m_onMessage = [this, entity](KyEntityMessage& m) {
                // Keeps a running sum per target; the message's result says whether the modifier
                // is added or taken away. 768 means one active shield, 0 none or a released one,
                // and 1536 would mean a target shielded twice.
                if (m.GetId() == KyHash::Compute("ApplyStatModifierNotTracked"))
                    if (const KyStatModifier* modifier = m.GetPointerArgument<KyStatModifier>())
                        if (modifier->stat == KyHash::Compute("deltadeflectchance"))
                            m_deflect[entity] += (m.GetResult<bool>() ? 1.0f : -1.0f) * modifier->GetFloat();
                return int32_t(kMsgResultNotHandled);
            };
            entity->AddComponent(recorder);
            entity->InitializeComponents();
            m_targets.push_back(entity);
        }
    }

    KyEntity* m_batteryEntity = nullptr;
    KyShieldBatteryComponent* m_battery = nullptr;
    std::vector<KyEntity*> m_targets;
    std::map<const KyEntity*, float> m_deflect;
    bool m_despawnBlocked = false;
};

TEST_F(ShieldBatteryTest, TheNearestTargetsAreShieldedInOrderEverySearchInterval)
{
    // The first update searches at once and then sets the timer, so the full 0.375 is left below
    // although 0.1 was passed in.
    m_battery->UpdateAuthority(0.1f);
    ASSERT_EQ(m_battery->GetTargets().size(), 2u);
    EXPECT_EQ(m_battery->GetTargets()[0], m_targets[1]->GetHandle());
    EXPECT_EQ(m_battery->GetTargets()[1], m_targets[2]->GetHandle());
    EXPECT_EQ(m_deflect[m_targets[1]], 768.0f);
    EXPECT_EQ(m_deflect[m_targets[0]], 0.0f);
    EXPECT_TRUE(m_despawnBlocked);
    EXPECT_FLOAT_EQ(m_battery->GetSearchTimer(), 0.375f);

    // A target that leaves the range is released at the next search, not before.
    m_targets[1]->SetPosition(9.0f, 0.0f);
    // 0.375 - 0.3 leaves 0.075, so no search runs and the far target is still listed. The next 0.1
    // takes the timer past zero.
    m_battery->UpdateAuthority(0.3f);
    EXPECT_EQ(m_battery->GetTargets().size(), 2u);
    m_battery->UpdateAuthority(0.1f);
    ASSERT_EQ(m_battery->GetTargets().size(), 2u);
    EXPECT_EQ(m_battery->GetTargets()[0], m_targets[2]->GetHandle());
    EXPECT_EQ(m_battery->GetTargets()[1], m_targets[0]->GetHandle());
    EXPECT_EQ(m_deflect[m_targets[1]], 0.0f);
    // Freed, it cannot be found again until its refresh has run out.
    EXPECT_GT(m_targets[1]->GetComponent<KyShieldBatteryTargetComponent>()->GetRefreshTimer(), 0.0f);

    KyEntityMessage death(KyHash::Compute("InformDeath"));
    m_battery->HandleMessage(death);
    EXPECT_TRUE(m_battery->GetTargets().empty());
    EXPECT_FALSE(m_despawnBlocked);
    EXPECT_EQ(m_deflect[m_targets[2]], 0.0f);
}

// A target riding a mount is not offered; once it gets off it can be found.
TEST_F(ShieldBatteryTest, ATargetRidingAMountIsPassedOver)
{
    auto* mount = new KyEntity();
    // Both sides of a mount get a character component. The target was initialised in SetUp
    // already, so PostInitialize is called here by hand.
    for (KyEntity* entity : {m_targets[1], mount})
    {
        auto* character = new KyCharacterComponent();
        entity->AddComponent(character);
        character->PostInitialize();
    }
    ASSERT_TRUE(KyCharacterUtils::Mount(m_targets[1]->GetHandle(), mount->GetHandle()));
    m_battery->UpdateAuthority(0.1f);
    ASSERT_EQ(m_battery->GetTargets().size(), 2u);
    EXPECT_EQ(m_battery->GetTargets()[0], m_targets[2]->GetHandle());
    EXPECT_EQ(m_battery->GetTargets()[1], m_targets[0]->GetHandle());
}

TEST_F(ShieldBatteryTest, ARangeOfZeroNeverSearches)
{
    m_battery->SetConfiguration(2, 0.0f, 1.0f);
    m_battery->UpdateAuthority(1.0f);
    EXPECT_TRUE(m_battery->GetTargets().empty());
}

TEST_F(ShieldBatteryTest, TargetEventsAreBoundedAndCheckedAgainstTheirBody)
{
    std::vector<int32_t> ids(70);
    for (int32_t i = 0; i < 70; ++i)
        ids[i] = 1000 + i;
    std::vector<uint8_t> bytes;
    KyShieldBatteryComponent::WriteTargetEvent(ids, bytes);
    // One byte of kind, one of count and 4 for each id: 2 + 4 * 63 = 254. The last 7 of the 70 ids
    // are dropped, so the final one read is 1000 + 62 = 1062.
    ASSERT_EQ(bytes.size(), 2u + 4u * 63u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 63);
    std::vector<int32_t> read;
    ASSERT_TRUE(KyShieldBatteryComponent::ParseTargetEvent(bytes.data(), uint32_t(bytes.size()), read));
    ASSERT_EQ(read.size(), 63u);
    EXPECT_EQ(read[62], 1062);

    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(KyShieldBatteryComponent::ParseTargetEvent(cut.data(), uint32_t(cut.size()), read));
    // Here the length does match the count, 2 + 4 * 64 = 258, so it is the limit of 63 that
    // rejects it.
    std::vector<uint8_t> tooMany(2 + 4 * 64, 0);
    tooMany[1] = 64;
    EXPECT_FALSE(KyShieldBatteryComponent::ParseTargetEvent(tooMany.data(), uint32_t(tooMany.size()), read));
    EXPECT_EQ(m_log.Count("Dropped shield battery event with 64 targets in 258 bytes"), 1);
    const uint8_t otherKind[2] = {1, 0};
    EXPECT_FALSE(KyShieldBatteryComponent::ParseTargetEvent(otherKind, 2, read));
}

TEST(ShieldBatteryReplay, AFullWindowOfEventsLeavesItsLastFrameForTheNextTick)
{
    uint32_t frames[8];
    for (uint32_t i = 0; i < 8; ++i)
        frames[i] = 11 + i;  // one event on each of frames 11..18
    uint32_t next = 0;
    // The eight entries fill the window, so frame 18 may have further events that did not fit. It
    // is held back whole: 7 events are played and next becomes 17.
    EXPECT_EQ(KyShieldBatteryComponent::ReplayWindow(frames, 8, 30, next), 7u);
    EXPECT_EQ(next, 17u);  // frame 18 and whatever follows come next tick
    frames[6] = 18;
    // The frames are now 11 to 16, 18, 18. Both events on 18 wait, and next is 18 - 1 = 17, not
    // the last frame played, 16.
    EXPECT_EQ(KyShieldBatteryComponent::ReplayWindow(frames, 8, 30, next), 6u);
    EXPECT_EQ(next, 17u);
    for (uint32_t& frame : frames)
        frame = 20;  // eight on one frame: all of them
    // Holding the last frame back here would leave nothing to play, and the window would never
    // move on.
    EXPECT_EQ(KyShieldBatteryComponent::ReplayWindow(frames, 8, 30, next), 8u);
    EXPECT_EQ(next, 20u);
    EXPECT_EQ(KyShieldBatteryComponent::ReplayWindow(frames, 3, 30, next), 3u);
    EXPECT_EQ(next, 30u);
}

TEST_F(ShieldBatteryTest, AReplayedListReleasesAndActivatesTheDifferences)
{
    m_battery->ApplyTargetList({m_targets[0]->GetHandle(), m_targets[1]->GetHandle()});
    EXPECT_EQ(m_deflect[m_targets[0]], 768.0f);
    EXPECT_TRUE(m_despawnBlocked);
    // Target 0 is missing from the new list and is released, target 2 is new and is activated, and
    // target 1 is in both, so its sum stays at 768 instead of doubling.
    m_battery->ApplyTargetList({m_targets[1]->GetHandle(), m_targets[2]->GetHandle()});
    EXPECT_EQ(m_deflect[m_targets[0]], 0.0f);
    EXPECT_EQ(m_deflect[m_targets[1]], 768.0f);
    EXPECT_EQ(m_deflect[m_targets[2]], 768.0f);
    m_battery->ApplyTargetList({});
    EXPECT_FALSE(m_despawnBlocked);
}
}  // namespace
