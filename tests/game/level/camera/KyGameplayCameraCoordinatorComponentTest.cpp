// The camera coordinator's slots, cross-fades and cinematics, and the camera
// tracker's shared positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyCameraTrackerComponent.h"
#include "game/level/camera/KyGameplayCameraCoordinatorComponent.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/game/level/camera/KyGameplayCameraTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
constexpr float kPi = 3.14159265359f;

// The covered flag travels in the result slot. While it is true the coordinator's blend clock
// doesn't advance, whatever dt says.
void PostTick(KyComponentBase& component, float dt, bool covered = false)
{
    KyEntityMessage message(KyHash::Compute("PostTick"));
    message.SetArgument<float>(dt);
    message.SetResult<bool>(covered);
    component.HandleMessage(message);
}
}  // namespace

// Sets up a coordinator on a level entity with one local player and two settings that differ only
// in default zoom, 1.0 for "default" and 0.75 for "wide", so a test can tell from that zoom which
// one a controller uses.
class GameplayCameraCoordinatorTest : public KyCameraWorldFixture
{
protected:
    void SetUp() override
    {
        KyCameraWorldFixture::SetUp();
        m_cameras.SetGameplayCameraSettings("default", PlainSettings());
        KyGameplayCameraSettings wide = PlainSettings();
        wide.defaultZoom = 0.75f;
        m_cameras.SetGameplayCameraSettings("wide", wide);
        AddPlayer(0, 1.0f, 0.0f);
        // Counts the settings announcements.
        m_listener = new KyEntity();
        auto* ear = new KyEntityTest::RecordingComponent("ear", 0);
        ear->m_onMessage = [this](KyEntityMessage& message)
        {
            if (message.GetId() == KyHash::Compute("InformGameplayCameraSettingsChanged"))
                ++m_announcements;
            return int32_t(kMsgResultHandled);
        };
        m_listener->AddComponent(ear);
        // The subscription has to come before the level entity is initialised, because the first
        // announcement goes out during that step and would otherwise be missed.
        Mgr()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute("InformGameplayCameraSettingsChanged"));
        m_levelEntity = new KyEntity();
        m_coordinator = new KyGameplayCameraCoordinatorComponent();
        m_coordinator->SetCameraManager(&m_cameras);
        m_levelEntity->AddComponent(m_coordinator);
        // Comes last, once the settings, the player and the camera manager are all in place for
        // the coordinator to start from.
        m_levelEntity->InitializeComponents();
    }

    // Returns whether the coordinator accepted the request; an unknown settings id gives false.
    // The data lives on the stack, so the pointer in the message is good only during the call.
    bool Blend(const char* id, float duration)
    {
        KyBlendToCameraData data;
        data.settingsId = id;
        KyEntityMessage message(KyHash::Compute("RequestBlendToCamera"));
        message.SetArgument<KyBlendToCameraData*>(&data);
        message.SetResult<float>(duration);
        return m_coordinator->HandleMessage(message) == 1;
    }
    // Starts a cinematic at the fixed point (3, 1), or ends the running one when the mode is
    // kModeNone. The answer is not passed on; the tests look at the slot weights and the
    // controllers instead.
    void Cinematic(int32_t mode, float blendTime)
    {
        KyCinematicCameraData data;
        data.mode = mode;
        data.x = 3.0f;
        data.y = 1.0f;
        data.blendTime = blendTime;
        bool answer = false;
        KyEntityMessage message(KyHash::Compute("RequestCinematicCamera"));
        message.SetArgument<KyCinematicCameraData*>(&data);
        message.SetResult<bool*>(&answer);
        m_coordinator->HandleMessage(message);
    }

    KyEntity* m_listener = nullptr;
    KyEntity* m_levelEntity = nullptr;
    KyGameplayCameraCoordinatorComponent* m_coordinator = nullptr;
    int32_t m_announcements = 0;
};

TEST_F(GameplayCameraCoordinatorTest, SettingsAreAnnouncedTwicePerLevelAndTheCrossFadeEasesInAndOut)
{
    EXPECT_EQ(m_announcements, 1);
    EXPECT_EQ(m_coordinator->GetSlotWeight(0), 1.0f);
    // A weight of -1 marks a slot that is not in use, as distinct from a slot in use with a weight
    // of 0.
    EXPECT_EQ(m_coordinator->GetSlotWeight(1), -1.0f);
    PostTick(*m_coordinator, 0.0f);
    PostTick(*m_coordinator, 0.0f);
    // Two frames add just one announcement, so it is not repeated every frame.
    EXPECT_EQ(m_announcements, 2);

    ASSERT_TRUE(Blend("wide", 2.0f));
    // The refused request must also leave the running blend alone, which the weights in the loop
    // below confirm.
    EXPECT_FALSE(Blend("nosuch", 2.0f));
    for (float elapsed : {0.5f, 1.0f, 1.5f})
    {
        PostTick(*m_coordinator, 0.5f);
        // The weight follows half a cosine wave: with a duration of 2 seconds it is 0.146 after
        // 0.5, 0.5 after 1.0 and 0.854 after 1.5. The two weights add up to 1 throughout.
        const float s = (1.0f - std::cos(kPi * elapsed / 2.0f)) * 0.5f;
        EXPECT_NEAR(m_coordinator->GetSlotWeight(1), s, 1e-5f) << elapsed;
        EXPECT_NEAR(m_coordinator->GetSlotWeight(0), 1.0f - s, 1e-5f) << elapsed;
    }
    PostTick(*m_coordinator, 0.5f, true);  // covered: the clock stands
    // Still the weight for 1.5 of 2 seconds, 0.854, although another 0.5 was passed in.
    EXPECT_NEAR(m_coordinator->GetSlotWeight(1), (1.0f - std::cos(kPi * 0.75f)) * 0.5f, 1e-5f);
    PostTick(*m_coordinator, 0.5f);
    // The clock now reaches 2 seconds and the blend closes: the old slot is given up with -1 and
    // the duration returns to 0, which stands for no blend.
    EXPECT_EQ(m_coordinator->GetSlotWeight(0), -1.0f);
    EXPECT_EQ(m_coordinator->GetSlotWeight(1), 1.0f);
    EXPECT_EQ(m_coordinator->GetBlendDuration(), 0.0f);
    EXPECT_FLOAT_EQ(m_coordinator->GetController(1)->GetCurrentSettings().defaultZoom, 0.75f);
    EXPECT_EQ(m_announcements, 2);  // a blend announces nothing

    // The gameplay camera shows the weighted state.
    m_coordinator->Tick(1.0f / 60.0f);
    const auto& state = m_coordinator->GetController(1)->GetCameraState();
    EXPECT_FLOAT_EQ(m_cameras.GetCamera(0)->GetPositionX(), state.x);
    EXPECT_FLOAT_EQ(m_cameras.GetCamera(0)->GetZoom(), state.zoom);
}

// The story's gameplay camera broadcasts "RequestCameraSettings": the level's
// coordinator hears it and its active controller changes settings.
TEST_F(GameplayCameraCoordinatorTest, ABroadcastSettingsRequestReachesTheActiveController)
{
    auto request = [](const char* id, float duration) {
        KyEntityMessage message(KyHash::Compute("RequestCameraSettings"));
        message.SetArgument<const char*>(id);
        message.SetResult<float>(duration);
        // Goes through the entity manager's subscriptions rather than straight to the coordinator,
        // so the test also covers that the coordinator has subscribed.
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    };
    // No blend has run, so slot 0 is the active one. With a duration of 0 the settings change
    // within the call and no tick is needed.
    request("wide", 0.0f);
    EXPECT_FLOAT_EQ(m_coordinator->GetController(0)->GetCurrentSettings().defaultZoom, 0.75f);
    // An unknown id keeps the settings in force.
    request("nosuch", 0.0f);
    EXPECT_FLOAT_EQ(m_coordinator->GetController(0)->GetCurrentSettings().defaultZoom, 0.75f);
    request("default", 0.0f);
    EXPECT_FLOAT_EQ(m_coordinator->GetController(0)->GetCurrentSettings().defaultZoom, 1.0f);
}

TEST_F(GameplayCameraCoordinatorTest, CinematicsPlayOnTheOtherSlotAndEndingOneFadesBackOverOneSecond)
{
    Cinematic(KyCinematicCameraData::kModeCutToPoint, 0.0f);
    // A blend time of 0 gives the other slot full weight at once, without a PostTick.
    EXPECT_EQ(m_coordinator->GetSlotWeight(1), 1.0f);
    EXPECT_TRUE(m_coordinator->GetController(1)->IsCinematicActive());
    m_coordinator->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(m_cameras.GetCamera(0)->GetPositionX(), 3.0f);

    Cinematic(KyCinematicCameraData::kModeNone, 5.0f);
    // The 5 seconds asked for are not used; the fade back takes 1 second.
    EXPECT_EQ(m_coordinator->GetBlendDuration(), 1.0f);
    EXPECT_EQ(m_coordinator->GetBlendFrom(), 1);
    EXPECT_EQ(m_coordinator->GetBlendTo(), 0);
    // A single step of the full second finishes the fade, which frees slot 1 and ends the
    // cinematic on its controller.
    PostTick(*m_coordinator, 1.0f);
    EXPECT_EQ(m_coordinator->GetSlotWeight(0), 1.0f);
    EXPECT_EQ(m_coordinator->GetSlotWeight(1), -1.0f);
    EXPECT_FALSE(m_coordinator->GetController(1)->IsCinematicActive());

    // An immediate end also tells the ended controller, so that no inactive
    // controller keeps a cinematic.
    Cinematic(KyCinematicCameraData::kModeHold, 0.0f);
    EXPECT_TRUE(m_coordinator->GetController(1)->IsCinematicActive());
    Cinematic(KyCinematicCameraData::kModeNone, 0.0f);
    EXPECT_EQ(m_coordinator->GetSlotWeight(0), 1.0f);
    EXPECT_FALSE(m_coordinator->GetController(1)->IsCinematicActive());
    Cinematic(KyCinematicCameraData::kModeCutToPoint, 0.0f);
    // Slot 1 can be taken again right after an immediate end, which shows that nothing of the
    // earlier cinematic still holds it.
    EXPECT_EQ(m_coordinator->GetSlotWeight(1), 1.0f);
}

// A host with a remote player: the tracker's message 62 and the positions it keeps.
class CameraTrackerTest : public KyCameraWorldFixture
{
protected:
    void SetUp() override
    {
        KyCameraWorldFixture::SetUp();
        // The clock is static and outlives each test, so it has to be set back here.
        s_now = 0;
        m_gameUsers.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_gameUsers.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(&m_localPlayer);
        m_gameUsers.GetLocalGameUserIncludingOnHold(0)->SetSessionPlayerIndex(0);
        m_gameUsers.GetRemoteGameUser(0)->SetNetworkPlayer(m_remotePlayer.get());
        m_gameUsers.GetRemoteGameUser(0)->SetSessionPlayerIndex(1);
        m_net.m_inSession = 1;
        m_net.m_hostPlayer = &m_localPlayer;
        // The host flag is worked out from the session, so the session state and host player are
        // set first.
        m_gameUsers.RecomputeHostFlag();
        m_session.Initialize(&m_net);
        // Replaces the plain user manager that the base fixture registered with the one holding
        // the networked users.
        KyGameServices::Get().m_userManager = &m_gameUsers;
        KyGameServices::Get().m_sessionManager = &m_session;
        m_session.Update(0.0f);
        m_levelEntity = new KyEntity();
        m_tracker = new KyCameraTrackerComponent();
        m_tracker->SetCameraManager(&m_cameras);
        m_tracker->SetClock([] { return s_now; });
        m_levelEntity->AddComponent(m_tracker);
        m_levelEntity->InitializeComponents();
    }
    void TearDown() override
    {
        // The tracker's entity goes while the users and the session are still registered. The
        // services are then emptied before the users are released, so that they never point at
        // released users.
        m_levelEntity->Destroy();
        EndFrame();
        KyGameServices::Get() = KyGameServices();
        m_gameUsers.ReleaseUsers();
        KyCameraWorldFixture::TearDown();
    }
    // Builds the tracker's message for a position. It serves both as input from another player and
    // as the expected bytes of what the tracker sends.
    std::vector<uint8_t> Position(float x, float y)
    {
        std::vector<uint8_t> message(KyCameraTrackerComponent::kMessageSize);
        KyCameraTrackerComponent::WriteCameraPosition(x, y, message.data());
        return message;
    }

    // Time in milliseconds. Being static, it can be read by the clock lambda without a capture.
    static inline uint64_t s_now = 0;
    // Both fake players record their sends here. It is declared before them, so it is destroyed
    // after them.
    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_localPlayer{&m_sent, 1, true, true};
    std::unique_ptr<KyFakeNetPlayer> m_remotePlayer = std::make_unique<KyFakeNetPlayer>(&m_sent, 10, false, false);
    KyGameUserManager m_gameUsers;
    KyFakeNet m_net;
    KyGameSessionManagerBase m_session{&m_gameUsers};
    KyEntity* m_levelEntity = nullptr;
    KyCameraTrackerComponent* m_tracker = nullptr;
};

TEST_F(CameraTrackerTest, ThePositionGoesOutEveryTwoSecondsAndOldOrBrokenOnesAreDropped)
{
    KyActiveCameraStub active;
    active.Set(m_cameras.GetCamera(0));
    m_cameras.GetCamera(0)->SetPosition(4.0f, -2.0f);
    PostTick(*m_tracker, 1.9f);
    EXPECT_TRUE(m_sent.empty());
    // 1.9 + 0.1 reaches the 2 second interval, and exactly one message goes out.
    PostTick(*m_tracker, 0.1f);
    ASSERT_EQ(m_sent.size(), 1u);
    const std::vector<uint8_t>& bytes = m_sent[0].bytes;
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(bytes.data()), 62);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(bytes.data()), 12u);
    EXPECT_EQ(bytes, Position(4.0f, -2.0f));
    // The host records its own camera and answers it as the host's.
    ASSERT_EQ(m_tracker->GetEntries().size(), 1u);
    EXPECT_EQ(m_tracker->GetHostCameraX(), 4.0f);

    s_now = 500;
    EXPECT_TRUE(m_tracker->ReceiveCameraPosition(Position(7.0f, 8.0f).data(), m_remotePlayer.get()));
    // A NaN or an infinite coordinate is refused, although the sender is a known player.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(m_tracker->ReceiveCameraPosition(Position(bad, 1.0f).data(), m_remotePlayer.get()));
    // This player belongs to none of the users, so even a valid position from it is refused.
    KyFakeNetPlayer stranger(&m_sent, 99, false, false);
    EXPECT_FALSE(m_tracker->ReceiveCameraPosition(Position(1.0f, 1.0f).data(), &stranger));
    // One entry for the host and one for the remote player; the refused positions added none.
    ASSERT_EQ(m_tracker->GetEntries().size(), 2u);

    // Starts at a value the tracker was never given, so the check below shows that the query
    // really wrote its answer.
    Math::KyVector2 answer(-1.0f, -1.0f);
    KyEntityMessage query(KyHash::Compute("CameraTrackerQueryUserCameraPosition"));
    query.SetArgument<int32_t>(m_tracker->GetEntries()[1].userIndex);
    query.SetResult<Math::KyVector2*>(&answer);
    m_tracker->HandleMessage(query);
    EXPECT_EQ(answer.x, 7.0f);

    // 9.9 s old stays, 10.5 s old goes.
    s_now = 10400;
    // The host's entry dates from 0 and is 10.4 s old, so it goes; the remote one dates from 500
    // and stays. Age comes from the clock, not from dt, and a dt of 0 keeps the send interval from
    // running, so the host doesn't record its own camera anew.
    PostTick(*m_tracker, 0.0f);
    EXPECT_EQ(m_tracker->GetEntries().size(), 1u);
    s_now = 11000;
    PostTick(*m_tracker, 0.0f);
    EXPECT_TRUE(m_tracker->GetEntries().empty());
}

TEST_F(CameraTrackerTest, AClientWithoutTheHostsPositionAnswersTheOrigin)
{
    // Makes the remote player the host and this machine a client.
    m_net.m_hostPlayer = m_remotePlayer.get();
    m_gameUsers.m_host = false;
    // Away from the origin, so that the zeros expected below can't be this camera's position.
    m_cameras.GetCamera(0)->SetPosition(4.0f, -2.0f);
    PostTick(*m_tracker, 0.1f);
    Math::KyVector2 host(-1.0f, -1.0f);
    KyEntityMessage query(KyHash::Compute("QueryHostCameraPosition"));
    query.SetArgument<Math::KyVector2*>(&host);
    m_tracker->HandleMessage(query);
    EXPECT_EQ(host.x, 0.0f);
    EXPECT_EQ(host.y, 0.0f);
    EXPECT_TRUE(m_tracker->ReceiveCameraPosition(Position(6.0f, 5.0f).data(), m_remotePlayer.get()));
    PostTick(*m_tracker, 0.1f);
    // The same message is sent again; its argument still points at host, which now receives the
    // position the remote host sent.
    m_tracker->HandleMessage(query);
    EXPECT_EQ(host.x, 6.0f);
    EXPECT_EQ(host.y, 5.0f);
}
