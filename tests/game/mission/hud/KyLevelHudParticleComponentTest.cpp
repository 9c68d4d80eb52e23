// The HUD's pick-up particles: the queue, the slots, the clips per player and
// their flight into the counters.
#include <gtest/gtest.h>

#include <memory>

#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/mission/hud/KyLevelHudParticleComponent.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
// Runs the particle component beside a real level HUD and steps it by hand. The base fixture calls
// BeforeHud, so the camera and two users are in place before the HUD exists; SetUp then adds the
// component to the finished entity. Each test broadcasts a pick-up message through Pickup, which
// may queue requests, and OnPostTick turns due requests into slots and moves those in flight. Time
// advances only by the delta given to OnPostTick, so a tick of 0 starts what is due without moving
// the clock.
class LevelHudParticleTest : public HudFixture
{
protected:
    void BeforeHud() override
    {
        // Size and zoom are set before UpdateMatrices, which builds from them; here the view is
        // about 13.33 by 7.5 units.
        m_camera.SetSize(1280.0f / 96.0f, 720.0f / 96.0f);
        m_camera.SetZoom(1.0f);
        m_camera.UpdateMatrices();
        m_stub = std::make_unique<KyActiveCameraStub>();
        m_stub->Set(&m_camera);
        for (int32_t i = 0; i < 2; ++i)
            m_manager.m_users[i] = &m_users[i];
        KyGameServices::Get().m_userManager = &m_manager;
    }
    void SetUp() override
    {
        HudFixture::SetUp();
        // The base SetUp has already run InitializeComponents, so this late component needs its
        // PostInitialize called by hand.
        m_particles = new KyLevelHudParticleComponent();
        m_entity->AddComponent(m_particles);
        m_particles->PostInitialize();
    }
    void TearDown() override
    {
        m_stub.reset();
        HudFixture::TearDown();
        // The heart test's profiles are locals of its body and are gone by now, so the pointers
        // are only cleared, never deleted.
        for (auto& user : m_users)
            user.m_profile = nullptr;
    }
    void Pickup(const char* name, int32_t kindOrExtra = -1, int32_t amount = 1)
    {
        // The position and the loot struct live on this stack and travel by pointer, so a receiver
        // has to read them during the send.
        Math::KyVector3 at(1.0f, 0.5f, 0.0f);
        KyLootHudParticleStruct loot{&at, kindOrExtra, amount};
        KyEntityMessage message(KyHash::Compute(name));
        // Only this message carries the loot struct; for the others the kind and amount arguments
        // are ignored and the bare position is sent.
        if (std::string(name) == "InformPickupTaken")
            message.SetArgument<KyLootHudParticleStruct*>(&loot);
        else
            message.SetArgument<Math::KyVector3*>(&at);
        Mgr()->SendMsgToSubscribers(message);
    }
    int32_t CountKind(int32_t kind) const
    {
        // Compares the kind alone and doesn't ask whether a slot is in use.
        int32_t n = 0;
        for (int32_t i = 0; i < KyLevelHudParticleComponent::kSlotCount; ++i)
            n += m_particles->GetSlot(i).kind == kind ? 1 : 0;
        return n;
    }

    KyCameraOrthographic m_camera;
    std::unique_ptr<KyActiveCameraStub> m_stub;
    KyGameUserManagerBase m_manager;
    KyGameUserBase m_users[2];
    KyLevelHudParticleComponent* m_particles = nullptr;
};
}  // namespace

TEST_F(LevelHudParticleTest, IntelPapersLeaveInABurstATenthOfASecondApart)
{
    for (int round = 0; round < 6; ++round)
    {
        // Requests pile up over the rounds because nothing ticks, so each burst is checked from
        // its own offset. The clock stands still too: a burst of three is due at +0, +0.1 and
        // +0.2.
        const size_t before = m_particles->GetRequests().size();
        Pickup("InformIntelPickupTaken");
        const auto& requests = m_particles->GetRequests();
        const size_t n = requests.size() - before;
        EXPECT_GE(n, 2u);
        EXPECT_LE(n, 4u);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(requests[before + i].time, m_particles->GetClock() + 0.1f * float(i), 1e-5f);
    }
    const size_t queued = m_particles->GetRequests().size();
    m_particles->OnPostTick(0.0f);
    EXPECT_EQ(CountKind(0), 6) << "the first paper of each burst is due at once";
    for (int32_t i = 0; i < KyLevelHudParticleComponent::kSlotCount; ++i)
    {
        const KyHudParticleSlot& slot = m_particles->GetSlot(i);
        if (slot.kind != 0)
            continue;
        EXPECT_GE(slot.startVelocity.x, -2000.0f);
        EXPECT_LE(slot.startVelocity.x, 2000.0f);
        EXPECT_GE(slot.startVelocity.y, 0.0f);
        EXPECT_LE(slot.startVelocity.y, 2000.0f);
    }
    // A burst has at most four papers, the last due at +0.3, so this one tick makes every
    // remaining request due. Those that find no free slot are discarded rather than kept for
    // later.
    m_particles->OnPostTick(0.3f);
    EXPECT_EQ(m_particles->GetUsedCount(), 16) << "sixteen slots, the rest skipped";
    EXPECT_TRUE(m_particles->GetRequests().empty());
    EXPECT_GT(queued, 16u);
}

TEST_F(LevelHudParticleTest, CurrencyClipsFollowTheAmountAndFlyToTheCounter)
{
    Pickup("InformPickupTaken", 4, 1);
    m_particles->OnPostTick(0.0f);
    ASSERT_EQ(CountKind(4), 2) << "one per present player";
    EXPECT_EQ(m_particles->GetSlot(0).clip.Get()->GetFrameCount(), 1) << "duvev.pickup.currency";
    // The first pair still holds slots 0 and 1, so this pick-up starts at slot 2. The frame count
    // tells the two clips apart: one frame for an amount of 1, two for 5.
    Pickup("InformPickupTaken", 4, 5);
    m_particles->OnPostTick(0.0f);
    EXPECT_EQ(m_particles->GetSlot(2).clip.Get()->GetFrameCount(), 2) << "duvev.pickup.currency.5";
    // The level HUD answers where its coin counter is: the clips close in and arrive.
    for (int i = 0; i < 200 && m_particles->GetUsedCount() > 0; ++i)
        m_particles->OnPostTick(1.0f / 60.0f);
    EXPECT_EQ(m_particles->GetUsedCount(), 0);
}

TEST_F(LevelHudParticleTest, HeartsGoOnlyToPlayersWithRoomForThem)
{
    KyGameUserProfile roomy;
    KyGameUserProfile full;
    KyInventoryItem heart;
    heart.InitKind(KyInventoryItem::kHeartItem);
    // This fills the second player to the cap, while the first has no heart, so only player 0
    // should get a clip.
    full.GetInventory().AddHeartPickup(heart);  // the cap is 1 without difficulty settings
    m_users[0].m_profile = &roomy;
    m_users[1].m_profile = &full;
    Pickup("InformHeartPickupTaken");
    m_particles->OnPostTick(0.0f);
    EXPECT_EQ(CountKind(3), 1);
    EXPECT_EQ(m_particles->GetSlot(0).player, 0);
}

TEST_F(LevelHudParticleTest, UnknownKindsAreDroppedAndUnknownTargetsEndTheFlight)
{
    // A kind without a clip must leave the queue as well as take no slot, or it would be tried
    // again on later ticks.
    Pickup("InformPickupTaken", 5, 1);
    m_particles->OnPostTick(0.0f);
    EXPECT_EQ(m_particles->GetUsedCount(), 0);
    EXPECT_TRUE(m_particles->GetRequests().empty());
    Pickup("RequestSpawnLockboxLevelCoin");
    m_particles->OnPostTick(0.0f);
    EXPECT_EQ(m_particles->GetUsedCount(), 0) << "no lockbox level answers where its coins go: released at once";
    EXPECT_TRUE(m_particles->GetRequests().empty());
}

namespace
{
class LevelHudParticleWithoutClipsTest : public LevelHudParticleTest
{
protected:
    // The base SetUp reads this before making the HUD: the clip pools are still sized, but the
    // animation file isn't loaded, so no HUD clip can be found by name.
    bool WithAnimation() const override { return false; }
};
}  // namespace

TEST_F(LevelHudParticleWithoutClipsTest, AClipThatCannotBeMadeFreesItsSlot)
{
    Pickup("InformPickupTaken", 1, 1);
    m_particles->OnPostTick(0.0f);
    EXPECT_EQ(m_particles->GetUsedCount(), 0);
    // The failed clip must also stay silent in the log, not just give its slot back.
    EXPECT_EQ(m_log.Count("Unknown exported clip"), 0);
}
