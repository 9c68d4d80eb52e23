// The launch pod, the screen edges and the push walls of the player's alien,
// on the platform level of the play tests, seen through a stub camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyPlayerPushWallComponent.h"
#include "game/profile/KyPickupCollection.h"
#include "tests/game/actors/KyFlowTestSupport.h"
#include "game/online/KyReplicationRecords.h"
#include "tests/game/actors/KyPlayerPlayTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

using namespace KyPlayerCharacterTest;
using namespace KyPlayerPlayTestLocal;

namespace
{
using ForwardRecorder = KyFlowTest::ReplicationRecorder;

// Copies the screen-edge pushes its entity receives.
class PushCatcher : public KyComponentBase
{
public:
    PushCatcher() : KyComponentBase(100) {}
    const char* GetTypeName() const override { return "pushcatcher"; }
    // Each push is copied by value because the message carries just a pointer to it, and the tests
    // look at the pushes after the tick that sent them. A caught push is not claimed here: the
    // base class gives the answer, as for every other message.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        using Info = KyControlCharacterMessage::tPushByScreenEdgeInfo;
        if (message.GetId() == KyHash::Compute("PushByXScreenEdge"))
            m_x.push_back(*message.GetPointerArgument<Info>());
        if (message.GetId() == KyHash::Compute("PushByYScreenEdge"))
            m_y.push_back(*message.GetPointerArgument<Info>());
        return KyComponentBase::HandleMessage(message);
    }
    // Needed between cases that share one catcher, since the checks count the pushes and read the
    // first one.
    void Clear()
    {
        m_x.clear();
        m_y.clear();
    }
    std::vector<KyControlCharacterMessage::tPushByScreenEdgeInfo> m_x, m_y;
};

// Runs the player's control with a user, a replication recorder and a camera of the fixture's own,
// and starts each test from an idle player with an empty message record. The edge values are
// copied once in SetUp, so a test that moves the camera must not take them for the new edges;
// their difference, the view's height, still holds.
class LaunchPodTest : public PlayerPlayTest
{
protected:
    void SetUp() override
    {
        PlayerPlayTest::SetUp();
        m_recorder = new RecorderComponent();
        m_player->AddComponent(m_recorder);
        m_users.m_users[0] = &m_user;
        // The services are global and get plain pointers to members of this fixture, so TearDown
        // has to null both before the fixture goes away.
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_replicationManager = &m_replication;
        // The control keeps the test's pad: the user has none of its own.
        m_control->SetGamePad(&m_pad);
        m_camera.SetSize(16.0f, 9.0f);
        m_camera.SetPosition(0.0f, kPlatformY - 3.0f);
        m_cameraStub = std::make_unique<KyActiveCameraStub>();
        m_cameraStub->Set(&m_camera);
        // Size and position have to be set first, because the bounds are computed from them here
        // and kept as plain numbers.
        m_camera.GetBounds(m_left, m_right, m_top, m_bottom);
        // Half a second of frames lets the player come to rest on the platform; the tests rely on
        // starting from idle.
        for (int i = 0; i < 30; ++i)
            FrameKeepingPad();
        ASSERT_EQ(Top(), "idle");
        // Drops what was recorded while the player settled, so that the counts in a test start
        // from zero.
        m_recorder->m_received.clear();
    }
    void TearDown() override
    {
        // The global services must let go of m_users and m_replication while these still exist.
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_replicationManager = nullptr;
        m_cameraStub.reset();
        PlayerPlayTest::TearDown();
    }
    // A frame after which the control still samples the test's pad.
    void FrameKeepingPad()
    {
        Frame();
        m_control->SetGamePad(&m_pad);
    }
    KyPlayerLaunchPod& Pod() { return m_control->GetLaunchPod(); }
    // Counts an attack message when both its argument and its 16-bit result match, so other
    // attacks sent through the same message are left out.
    int Booms() const
    {
        int booms = 0;
        for (const KyEntityMessage& m : m_recorder->Named("ArmoryGenerateGrenadeAttack"))
            booms += m.GetArgument<uint32_t>() == KyHash::Compute("launchpod_boom") && m.GetResult<uint16_t>() == 64;
        return booms;
    }
    // Counts full heals alone: a request for any percent other than exactly 100 adds nothing.
    int Heals() const
    {
        int heals = 0;
        for (const KyEntityMessage& m : m_recorder->Named("RequestHealPercent"))
            heals += m.GetArgument<float>() == 100.0f;
        return heals;
    }
    // Frames until the pod's mode is the one given; the count.
    int FramesUntilMode(int32_t mode, int limit = 1000)
    {
        // Gives 0 when the mode is already reached. A mode that never comes ends the loop at the
        // limit, so the caller's frame check fails instead of the test hanging.
        int frames = 0;
        while (Pod().GetMode() != mode && frames < limit)
        {
            FrameKeepingPad();
            ++frames;
        }
        return frames;
    }
    // A right or left wall at x.
    KyPlayerPushWallComponent* AddWall(float x, bool left)
    {
        auto* wall = new KyEntity();
        m_entities.push_back(wall->GetHandle());
        auto* push = new KyPlayerPushWallComponent();
        // The element has to be read before the entity is initialized. Leaving out leftwall makes
        // a right wall, which holds things to its left.
        ReadFrom(*push, std::string("<playerpushwall><startactive>true</startactive>") +
                            (left ? "<leftwall>true</leftwall>" : "") + "</playerpushwall>");
        wall->AddComponent(push);
        wall->SetPosition(x, 0.0f);
        wall->InitializeComponents();
        // A tick of zero length gives the wall its first update before anything asks for it,
        // without moving time on.
        push->Tick(0.0f);
        return push;
    }

    RecorderComponent* m_recorder = nullptr;
    KyGameUserManagerBase m_users;
    KyGameUserBase m_user;
    ForwardRecorder m_replication;
    // Declared before m_cameraStub, which holds a pointer to it, so the camera is destroyed after
    // the stub.
    KyCameraOrthographic m_camera;
    std::unique_ptr<KyActiveCameraStub> m_cameraStub;
    // y grows downwards: m_top is the smaller of the two heights, and a point inside the view lies
    // at m_top plus something.
    float m_left = 0.0f, m_right = 0.0f, m_top = 0.0f, m_bottom = 0.0f;
};
}  // namespace

// At 60 frames a second the six seconds of aiming are 360 frames and the travel is 60 more. The
// order of the checks matters: the launch itself forwards one message and makes no boom, while the
// heal and the boom have both come once the mode is off again.
TEST_F(LaunchPodTest, AimingLastsSixSecondsHereAndEightElsewhereThenThePodTravelsOneSecond)
{
    KyEntityMessage force(KyHash::Compute("PlayerForceLaunchPodModeActive"));
    ASSERT_EQ(m_control->HandleMessage(force), kMsgResultHandled);
    EXPECT_EQ(Pod().GetMode(), KyPlayerLaunchPod::kModeAiming);
    EXPECT_FLOAT_EQ(Pod().GetTimer(), 6.0f);
    ASSERT_EQ(m_recorder->Count("CharacterRequestLaunchPodState"), 1);
    EXPECT_EQ(m_recorder->Named("CharacterRequestLaunchPodState")[0].GetArgument<int32_t>(), 1);
    KyEntityMessage active(KyHash::Compute("PlayerLaunchPodModeActive"));
    EXPECT_EQ(m_control->HandleMessage(active), kMsgResultHandled);

    EXPECT_NEAR(FramesUntilMode(KyPlayerLaunchPod::kModeTravelling), 360, 1);
    // The launch tells the peers once, reliably: game message 85 at the aim.
    ASSERT_EQ(m_replication.m_forwards.size(), 1u);
    EXPECT_EQ(m_replication.m_forwards[0].messageType, 85);
    EXPECT_EQ(Booms(), 0);
    EXPECT_NEAR(FramesUntilMode(KyPlayerLaunchPod::kModeOff), 60, 1);
    EXPECT_EQ(Heals(), 1);
    EXPECT_EQ(Booms(), 1);
    // The same question was answered as handled during the aim; with the pod off it finds no
    // match, so the result code itself tells whether the mode is on.
    EXPECT_EQ(m_control->HandleMessage(active), kMsgResultNoMatch);

    // A copy controlled elsewhere waits two seconds more for its launch.
    KyEntityMessage peer(KyHash::Compute("InformAuthPeer"));
    // From here on the control acts as a copy whose owner is elsewhere, and the same forced start
    // now gives it 8 seconds instead of 6.
    peer.SetArgument<int32_t>(2);
    m_control->HandleMessage(peer);
    m_control->HandleMessage(force);
    EXPECT_FLOAT_EQ(Pod().GetTimer(), 8.0f);
}

TEST_F(LaunchPodTest, ALaunchButtonOnTheFirstAimTickLaunchesAtTheCharacter)
{
    // Taken before the pod starts, so the aim is compared with where the character stood when the
    // aiming began.
    const float x = m_player->GetPosition().x;
    KyEntityMessage force(KyHash::Compute("PlayerForceLaunchPodModeActive"));
    m_control->HandleMessage(force);
    // Pressed before any frame has run, so the very first aim tick already sees the button.
    Press(kShoot);
    FrameKeepingPad();
    EXPECT_EQ(Pod().GetMode(), KyPlayerLaunchPod::kModeTravelling);
    EXPECT_FLOAT_EQ(Pod().GetAim().x, x);
}

TEST_F(LaunchPodTest, TheAimStaysInsideTheInsetViewAndBesideThePushWalls)
{
    KyEntityMessage force(KyHash::Compute("PlayerForceLaunchPodModeActive"));
    m_control->HandleMessage(force);
    m_pad.GetAction(kMoveRight).m_down = true;
    m_pad.GetAction(kMoveUp).m_down = true;
    // 150 frames are 2.5 seconds, and with the 10 further down 160 in all, well under the 360
    // after which the pod would launch by itself and end the aiming.
    for (int i = 0; i < 150; ++i)
        FrameKeepingPad();
    // The aim stops 0.375 short of both edges. Both directions are held at once, so one run checks
    // the two limits together.
    EXPECT_FLOAT_EQ(Pod().GetAim().x, m_right - 0.375f);
    EXPECT_FLOAT_EQ(Pod().GetAim().y, m_top + 0.375f);

    // A right wall two units left of the view's edge holds the aim back.
    AddWall(m_right - 2.0f, false);
    for (int i = 0; i < 10; ++i)
        FrameKeepingPad();
    // The wall's own x is the limit here, without the inset of 0.375 that the view's edge has.
    EXPECT_FLOAT_EQ(Pod().GetAim().x, m_right - 2.0f);
}

TEST_F(LaunchPodTest, APeerLaunchAtANonFinitePointIsDropped)
{
    KyEntityMessage peer(KyHash::Compute("InformAuthPeer"));
    peer.SetArgument<int32_t>(2);
    m_control->HandleMessage(peer);
    KyEntityMessage force(KyHash::Compute("PlayerForceLaunchPodModeActive"));
    m_control->HandleMessage(force);
    KyRemoteRequest request;
    // One bad coordinate is enough to have the whole point refused; the y of 3 is a normal number.
    request.point = Math::KyVector2(std::numeric_limits<float>::quiet_NaN(), 3.0f);
    KyEntityMessage trigger(KyHash::Compute("PlayerTriggerLaunchPod"));
    trigger.SetArgument<const KyRemoteRequest*>(&request);
    EXPECT_EQ(m_control->HandleMessage(trigger), kMsgResultNotHandled);
    EXPECT_EQ(Pod().GetMode(), KyPlayerLaunchPod::kModeAiming);
    // The message holds a pointer to this request, so changing the point here changes what the
    // second send carries; the argument need not be set again.
    request.point = Math::KyVector2(3.0f, 4.0f);
    EXPECT_EQ(m_control->HandleMessage(trigger), kMsgResultHandled);
    EXPECT_EQ(Pod().GetMode(), KyPlayerLaunchPod::kModeTravelling);
    // Accepting the launch moves the character to the launch point at once, while the pod is still
    // travelling.
    EXPECT_FLOAT_EQ(m_player->GetPosition().x, 3.0f);
}

TEST_F(LaunchPodTest, TheAimTravelsToThePeersAndACopyTakesItUp)
{
    KyFakeNetChannel channel;
    KyEntityMessage force(KyHash::Compute("PlayerForceLaunchPodModeActive"));
    m_control->HandleMessage(force);
    m_pad.GetAction(kMoveRight).m_down = true;
    for (int i = 0; i < 10; ++i)
        FrameKeepingPad();
    ASSERT_FALSE(channel.m_sent.empty());
    const KyFakeNetChannel::Sent& sent = channel.m_sent.back();
    EXPECT_EQ(sent.kind, m_control->GetSerial());
    // Nine bytes are one leading byte, which is 0, then x in bytes 1 to 4 and y in bytes 5 to 8,
    // both as raw floats. The helper below builds its bodies with the same layout.
    ASSERT_EQ(sent.body.size(), 9u);
    EXPECT_EQ(sent.body[0], 0);
    float x = 0.0f;
    // Copied bytewise because the float starts at an odd offset, where reading it through a float
    // pointer would not be valid.
    std::memcpy(&x, &sent.body[1], sizeof(x));
    EXPECT_FLOAT_EQ(x, Pod().GetAim().x);
    // A still aim sends nothing more.
    m_pad.GetAction(kMoveRight).m_down = false;
    // One frame after the button is released lets the last movement's event go out before the
    // count is taken.
    FrameKeepingPad();
    const size_t events = channel.m_sent.size();
    FrameKeepingPad();
    EXPECT_EQ(channel.m_sent.size(), events);

    // A copy controlled elsewhere: the first aim is taken as it is; a
    // non-finite or cut aim changes nothing.
    auto aim = [](float ax, float ay) {
        std::vector<uint8_t> body(9, 0);
        std::memcpy(&body[1], &ax, sizeof(ax));
        std::memcpy(&body[5], &ay, sizeof(ay));
        return body;
    };
    KyEntityMessage peer(KyHash::Compute("InformAuthPeer"));
    peer.SetArgument<int32_t>(2);
    m_control->HandleMessage(peer);
    m_control->HandleMessage(force);
    const uint8_t serial = uint8_t(m_control->GetSerial());
    // Three events come due in the same frame: a good aim, one with a NaN for x, and one of 3
    // bytes instead of 9. The aim ending at (3, 4) shows that the two bad ones, though later, did
    // not replace the good one.
    channel.Store(5, serial, aim(3.0f, 4.0f));
    channel.Store(6, serial, aim(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    channel.Store(7, serial, {0, 1, 2});
    channel.m_playback = 7;
    FrameKeepingPad();
    EXPECT_FLOAT_EQ(Pod().GetAim().x, 3.0f);
    EXPECT_FLOAT_EQ(Pod().GetAim().y, 4.0f);
    // Later aims are followed, not jumped to.
    channel.Store(8, serial, aim(5.0f, 4.0f));
    channel.m_playback = 8;
    FrameKeepingPad();
    // One frame after the target moves from 3 to 5 the aim has to lie strictly between them: it
    // has started to move but has not arrived.
    EXPECT_GT(Pod().GetAim().x, 3.0f);
    EXPECT_LT(Pod().GetAim().x, 5.0f);
}

TEST_F(LaunchPodTest, PlayersBeyondTheViewArePushedBackInsideWithThreeUnitsOfSlackBelow)
{
    auto* catcher = new PushCatcher();
    m_player->AddComponent(catcher);
    using Info = KyControlCharacterMessage::tPushByScreenEdgeInfo;
    // The expected pushes follow from the positions. One unit past the right edge gives a highPush
    // of 1, and two units past the left edge a lowPush of 2. Downwards the bottom edge is first
    // widened by one unit, then three units are free: 2 below gives nothing, 4 below gives 4 - 3 =
    // 1.
    struct Case
    {
        const char* what;
        float x, y;
        int xPushes, yPushes;
        Info x1, y1;
    } cases[] = {
        {"right, 2 below the widened bottom", m_right + 1.0f, m_bottom + 1.0f + 2.0f, 1, 0, {0.0f, 1.0f, kDt, 1}, {}},
        {"4 below", 0.0f, m_bottom + 1.0f + 4.0f, 0, 1, {}, {0.0f, 1.0f, kDt, 1}},
        {"left", m_left - 2.0f, kPlatformY - 0.6f, 1, 0, {2.0f, 0.0f, kDt, 1}, {}},
    };
    for (const Case& c : cases)
    {
        catcher->Clear();
        m_player->SetPosition(c.x, c.y);
        // The post tick is called directly, without a whole frame, so the player is still exactly
        // where the case put it when the edges are measured.
        PostTick(*m_control, kDt);
        ASSERT_EQ(catcher->m_x.size(), size_t(c.xPushes)) << c.what;
        ASSERT_EQ(catcher->m_y.size(), size_t(c.yPushes)) << c.what;
        // Compares the x push and then the y push with the same code. An empty list is skipped,
        // because its size was already checked against the expected count above.
        for (const auto& [got, want] : {std::pair(catcher->m_x, c.x1), std::pair(catcher->m_y, c.y1)})
            if (!got.empty())
            {
                EXPECT_NEAR(got[0].lowPush, want.lowPush, 1e-4f) << c.what;
                EXPECT_NEAR(got[0].highPush, want.highPush, 1e-4f) << c.what;
                EXPECT_EQ(got[0].screenEdge, want.screenEdge) << c.what;
            }
    }
    // A wall's push is not the screen's: its flag is 0.
    AddWall(-1.0f, true);
    catcher->Clear();
    // The player is well inside the view here, so the one push comes from the wall: from -3 up to
    // the left wall at -1 is a lowPush of 2.
    m_player->SetPosition(-3.0f, kPlatformY - 0.6f);
    PostTick(*m_control, kDt);
    ASSERT_EQ(catcher->m_x.size(), 1u);
    EXPECT_NEAR(catcher->m_x[0].lowPush, 2.0f, 1e-4f);
    EXPECT_EQ(catcher->m_x[0].screenEdge, 0);
}

// The camera's centre is placed half a view height plus one unit below the player, which puts the
// top edge at the player's y plus 1. SetUp's m_top and m_bottom no longer describe this view; just
// their difference is used.
TEST_F(LaunchPodTest, AboveTheViewThePlayerDropsThroughAfterOneSecond)
{
    // The view's top one unit below the player on the platform.
    m_camera.SetPosition(0.0f, m_player->GetPosition().y + 1.0f + (m_bottom - m_top) * 0.5f);
    int frames = 0;
    while (!m_control->IsForcedDropDown() && frames < 120)
    {
        FrameKeepingPad();
        ++frames;
    }
    // One second is 60 frames, and the flag is seen about one frame later. A drop that never comes
    // stops the loop at 120 and fails here.
    EXPECT_NEAR(frames, 61, 1);
}

// The view is 16 units wide and centred on 60, so a player at 30 is far outside it. This pod comes
// without an aiming phase and sets the player down at the camera's x.
TEST_F(LaunchPodTest, OutOfViewForSixSecondsAnInstantPodBringsThePlayerBackWithoutHealing)
{
    m_camera.SetPosition(60.0f, kPlatformY - 3.0f);
    m_player->Teleport(Math::KyVector2(30.0f, kFloorY - 0.6f), true);
    int frames = 0;
    while (Pod().GetMode() == KyPlayerLaunchPod::kModeOff && frames < 600)
    {
        // Puts x back to 30 every frame while leaving y to the fall, so nothing can bring the
        // player towards the view before the time has run out.
        m_player->Teleport(Math::KyVector2(30.0f, m_player->GetPosition().y), false);
        FrameKeepingPad();
        ++frames;
    }
    ASSERT_EQ(Pod().GetMode(), KyPlayerLaunchPod::kModeTravelling);
    EXPECT_NEAR(frames, 361, 2);
    EXPECT_FLOAT_EQ(m_player->GetPosition().x, 60.0f);
    // This pod's boom comes with its start, unlike the aimed pod's, which comes at landing. The
    // count is checked again after landing to show that no second one follows.
    EXPECT_EQ(Booms(), 1);
    FrameKeepingPad();
    EXPECT_EQ(Pod().GetMode(), KyPlayerLaunchPod::kModeOff);
    EXPECT_EQ(Heals(), 0);
    EXPECT_EQ(Booms(), 1);
    // The pod that has just landed did not heal, but the setting is back to true afterwards, so
    // the skipped heal does not carry over to the next pod.
    EXPECT_TRUE(Pod().GetHealOnLanding());
}

namespace
{
// A mount that drives on by itself: it gives its rider a seat half a unit
// above its own position and answers nothing else.
class DrivingMountSeat : public KyComponentBase
{
public:
    DrivingMountSeat() : KyComponentBase(50) {}
    const char* GetTypeName() const override { return "drivingmountseat"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Any other message gets no match from this component, so it adds nothing to the mount but
        // the seat.
        if (message.GetId() != KyHash::Compute("QueryMountRideInfo"))
            return kMsgResultNoMatch;
        // A query without a place for the answer is still reported as handled; nothing is written
        // then.
        if (auto* info = message.GetArgument<KyDuvevRideMessage::tMountRideInfo*>())
        {
            info->anchorX = GetEntity()->GetPosition().x;
            // Minus 0.5 is upwards, since y grows downwards.
            info->anchorY = GetEntity()->GetPosition().y - 0.5f;
        }
        return kMsgResultHandled;
    }
};
}  // namespace

// A mount of this machine that drives right on its own carries its rider to
// the view's right edge and no farther: past the edge the ride ends there and
// the rider is pushed back like a walking player, while a rider just over the
// edge, within the half unit that still counts as in view, rides on.
TEST_F(LaunchPodTest, ARiderCarriedPastTheViewsEdgeLosesItsMountThereAndStaysInView)
{
    auto* catcher = new PushCatcher();
    m_player->AddComponent(catcher);
    // The mount is kept at seatY + 0.5 and its seat is 0.5 above it, so the ride leaves the
    // player's height as it was and just x changes.
    const float seatY = m_player->GetPosition().y;
    KyEntity* mount = new KyEntity();
    m_entities.push_back(mount->GetHandle());
    mount->AddComponent(new KyCharacterComponent());
    mount->AddComponent(new DrivingMountSeat());
    mount->SetPosition(0.0f, seatY + 0.5f);
    mount->InitializeComponents();
    // The test is about a mount this machine controls, so that is made sure of before the ride
    // starts.
    ASSERT_EQ(mount->GetAuthorityState(), kEntityAuthorityLocal);
    ASSERT_TRUE(KyCharacterUtils::Mount(m_player->GetHandle(), mount->GetHandle()));
    m_machine->ChangeState("ride");
    ASSERT_EQ(Top(), "ride");

    // Parked just over the edge: still in view, still riding, not pushed.
    mount->Teleport(Math::KyVector2(m_right + 0.3f, seatY + 0.5f), true);
    for (int i = 0; i < 10; ++i)
        FrameKeepingPad();
    EXPECT_EQ(KyCharacterUtils::GetMount(m_player->GetHandle()).GetIndex(), mount->GetHandle().GetIndex());
    EXPECT_TRUE(catcher->m_x.empty());

    // Driving right at 6.5 units a second for five seconds, from the middle.
    mount->Teleport(Math::KyVector2(0.0f, seatY + 0.5f), true);
    // One frame takes the rider back to the middle with the mount, so the farthest x does not
    // start from the earlier place beyond the edge.
    FrameKeepingPad();
    float farthest = m_player->GetPosition().x;
    for (int i = 0; i < 300; ++i)
    {
        // The mount is moved whether or not anyone rides it, so it drives on after the ride has
        // ended.
        mount->Teleport(Math::KyVector2(mount->GetPosition().x + 6.5f * kDt, seatY + 0.5f), false);
        FrameKeepingPad();
        farthest = std::max(farthest, m_player->GetPosition().x);
    }
    // 300 steps of 6.5 / 60 take the mount to 32.5, while the view's half width of 8 plus 20 is
    // 28. The mount really left the view, so the rider stayed behind because it lost its seat.
    EXPECT_GT(mount->GetPosition().x, m_right + 20.0f);
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_player->GetHandle()).IsValid());
    EXPECT_NE(Top(), "ride");
    ASSERT_FALSE(catcher->m_x.empty());
    // A positive highPush is the push for something past the right side, and a screenEdge of 1
    // says that it came from the view and not from a push wall.
    EXPECT_GT(catcher->m_x.front().highPush, 0.0f);
    EXPECT_EQ(catcher->m_x.front().screenEdge, 1);
    // Never more than a step beyond the edge and its half unit of grace.
    EXPECT_LT(farthest, m_right + 0.5f + 6.5f * kDt * 2.0f);
    EXPECT_LT(m_player->GetPosition().x, m_right + 1.0f);
}

// --- push walls ---------------------------------------------------------------------

class PlayerPushWallTest : public KyEntityTest::EntityFixture
{
protected:
    KyPlayerPushWallComponent* Wall(const std::string& children, float x)
    {
        auto* entity = new KyEntity();
        auto* wall = new KyPlayerPushWallComponent();
        // A wall is inactive unless the children passed in contain startactive.
        ReadFrom(*wall, "<playerpushwall>" + children + "</playerpushwall>");
        entity->AddComponent(wall);
        entity->SetPosition(x, 0.0f);
        entity->InitializeComponents();
        wall->Tick(0.0f);
        return wall;
    }
    // The message carries a pointer to the local area, and each subscribed wall narrows it in
    // place during the send. With no active wall the area comes back as it went in.
    static Math::KyAABB Query(const Math::KyAABB& start)
    {
        Math::KyAABB area = start;
        KyEntityMessage query(KyHash::Compute("QueryPushWalls"));
        query.SetArgument<Math::KyAABB*>(&area);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(query);
        return area;
    }
};

TEST_F(PlayerPushWallTest, ActiveWallsNarrowTheAreaAndLeaveTwoUnitsOpen)
{
    // The boxes are written as minX, minY, maxX, maxY. In the first case the left wall at 10
    // raises minX past maxX = 5, so maxX is moved to 10 + 2 = 12. In the fourth the right wall at
    // 1 lowers maxX below minX = 2, so minX becomes 1 - 2 = -1. In the last the offset moves the
    // wall to 10 - 4 = 6.
    struct Case
    {
        const char* xml;
        float x;
        Math::KyAABB in, out;
    } cases[] = {
        {"<leftwall>true</leftwall>", 10.0f, {0, 0, 5, 0}, {10, 0, 12, 0}},
        {"<leftwall>true</leftwall>", -3.0f, {0, 0, 5, 0}, {0, 0, 5, 0}},   // behind the area: nothing
        {"", 10.0f, {0, 0, 20, 0}, {0, 0, 10, 0}},
        {"", 1.0f, {2, 0, 20, 0}, {-1, 0, 1, 0}},
        {"<offsetx>-4</offsetx>", 10.0f, {0, 0, 20, 0}, {0, 0, 6, 0}},
    };
    for (const Case& c : cases)
    {
        KyPlayerPushWallComponent* wall = Wall(std::string("<startactive>true</startactive>") + c.xml, c.x);
        const Math::KyAABB got = Query(c.in);
        EXPECT_FLOAT_EQ(got.m_minX, c.out.m_minX) << c.xml << " " << c.x;
        EXPECT_FLOAT_EQ(got.m_maxX, c.out.m_maxX) << c.xml << " " << c.x;
        // The walls stay in the world through the loop, so each must be switched off or it would
        // narrow the next case's area as well. The query after it shows that the wall no longer
        // answers.
        KyEntityMessage off(KyHash::Compute("SetPushWallActive"));
        off.SetArgument(false);
        EXPECT_EQ(wall->HandleMessage(off), kMsgResultHandled);
        EXPECT_FLOAT_EQ(Query(c.in).m_maxX, c.in.m_maxX);
    }
}

TEST_F(PlayerPushWallTest, PropertiesChangeTheFlagsButSubscribeOnlyOnActivation)
{
    KyPlayerPushWallComponent* wall = Wall("<leftwall>true</leftwall><usecollisioncenter>true</usecollisioncenter>", 4.0f);
    // Without a collision component the wall measures from the owner.
    EXPECT_FLOAT_EQ(wall->GetWallX(), 4.0f);
    EXPECT_TRUE(wall->SetProperty(KyHash::Compute("startactive"), "1"));
    EXPECT_TRUE(wall->IsActive());
    // An answering left wall at 4 would have raised minX to 4. The property changed the flag
    // alone.
    EXPECT_FLOAT_EQ(Query({0, 0, 5, 0}).m_minX, 0.0f);  // not subscribed yet
    KyEntityMessage set(KyHash::Compute("SetProperty"));
    set.SetArgument<uint32_t>(KyHash::Compute("OffsetX"));
    // When setting, the result slot carries the new value as text; when getting, further down, it
    // carries a pointer to the buffer that receives the text.
    set.SetResult<const char*>("1.5");
    EXPECT_EQ(wall->HandleMessage(set), kMsgResultHandled);
    set.SetArgument<uint32_t>(KyHash::Compute("Height"));
    // The same message with a name the wall does not know is reported as not handled.
    EXPECT_EQ(wall->HandleMessage(set), kMsgResultNotHandled);
    KyStringFixed<64> text;
    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument<uint32_t>(KyHash::Compute("LeftWall"));
    get.SetResult<KyStringFixed<64>*>(&text);
    EXPECT_EQ(wall->HandleMessage(get), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "true");

    // The property has already set the active flag, so the wall is switched off first to make the
    // following switch on a real activation.
    KyEntityMessage off(KyHash::Compute("SetPushWallActive"));
    off.SetArgument(false);
    wall->HandleMessage(off);
    off.SetArgument(true);
    wall->HandleMessage(off);
    wall->Tick(0.0f);
    // The position 4 plus the offset 1.5 set through the message gives 5.5.
    EXPECT_FLOAT_EQ(Query({0, 0, 5, 0}).m_minX, 5.5f);

    // What it writes it reads back.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("entity");
    document.InsertEndChild(root);
    ASSERT_TRUE(wall->WriteXml(root));
    // The copy belongs to no entity; reading its element and answering for its properties need
    // none.
    KyPlayerPushWallComponent copy;
    copy.ReadXml(root->FirstChildElement("playerpushwall"));
    EXPECT_TRUE(copy.IsActive());
    EXPECT_TRUE(copy.IsLeftWall());
    copy.GetProperty(KyHash::Compute("OffsetX"), text);
    EXPECT_FLOAT_EQ(std::stof(text.CStr()), 1.5f);
}

// --- the player's pickup modifiers -----------------------------------------------------

TEST(PlayerPickupModifiersTest, CoinDigitsShowOneForNoneAndAtMostNine)
{
    const uint32_t counts[] = {0, 1, 8, 9, 25};
    // Matched to counts by index. The frame is the count held between 1 and 9, so 0 shares frame 1
    // with 1, and 25 ends at 9.
    const uint16_t frames[] = {1, 1, 8, 9, 9};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(KyPickupCollection::CoinDigitFrame(counts[i]), frames[i]) << counts[i];
}

TEST(PlayerPickupModifiersTest, ModifiersSumAndRemovalsAreNotClamped)
{
    KyPlayerControlComponent control;
    ApplyStat(control, IntStat("hazardzonelootspawn", 3), true);
    ApplyStat(control, Stat("deltaboostfindchance", 2.5f), true);
    // This removes a value that was never applied, which gives 2.5 - 4 = -1.5. The sums may go
    // below zero so that adding and removing cancel out in whichever order they come.
    ApplyStat(control, Stat("deltaboostfindchance", 4.0f), false);
    ApplyStat(control, IntStat("deltaheartcap", 1), false);
    ApplyStat(control, IntStat("nolives", 1), true);
    const KyPlayerPickupModifiers& m = control.GetPickupModifiers();
    EXPECT_EQ(m.hazardZoneLoot, 3);
    EXPECT_FLOAT_EQ(m.boostFindChanceDelta, -1.5f);
    // A removal with nothing applied before it: 0 - 1.
    EXPECT_EQ(m.heartCapDelta, -1);
    KyEntityMessage noLives(KyHash::Compute("HasNoLivesModifier"));
    EXPECT_EQ(control.HandleMessage(noLives), kMsgResultHandled);
}

TEST(PlayerPickupModifiersTest, TwoPlayersWithHazardZoneLootThreeGiveThreeThenFour)
{
    KyPlayerControlComponent first, second, without;
    ApplyStat(first, IntStat("hazardzonelootspawn", 3), true);
    ApplyStat(second, IntStat("hazardzonelootspawn", 3), true);
    KyEntityMessage ask(KyHash::Compute("GetInitialLootToSpawn"));
    // One message is passed from player to player and its argument is the running total, so the
    // order of the calls matters. The player without the modifier is asked while the total is 0
    // and leaves it there.
    ask.SetArgument(int32_t(0));
    EXPECT_EQ(without.HandleMessage(ask), kMsgResultNotHandled);
    EXPECT_EQ(first.HandleMessage(ask), kMsgResultHandled);
    EXPECT_EQ(ask.GetArgument<int32_t>(), 3);
    second.HandleMessage(ask);
    // The second player finds 3 already there and raises it by one, not by its own 3, which would
    // have made 6.
    EXPECT_EQ(ask.GetArgument<int32_t>(), 4);
}
