// The gameplay camera controller: framing, zoom, shake, snap and tethering.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "tests/game/level/camera/KyGameplayCameraTestSupport.h"

namespace
{
constexpr float kTick = 1.0f / 60.0f;

// The world x whose screen x is sx in a view of 1280 pixels centred on 0 at zoom 1.
float WorldXAtScreen(float sx) { return -KyCameraWorldFixture::kViewWidth * 0.5f + sx / 96.0f; }

// Packs the two inputs a controller message takes: the first goes in as the argument, the second
// in the result slot, which here carries a value to the controller rather than an answer back.
void Send(KyGameplayCameraControllerV2Component& controller, const char* name, float first = 0.0f,
          float second = 0.0f)
{
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument<float>(first);
    message.SetResult<float>(second);
    controller.HandleMessage(message);
}
}  // namespace

class GameplayCameraControllerTest : public KyCameraWorldFixture
{
};

TEST_F(GameplayCameraControllerTest, TheRightDeadZoneClosesAQuarterOfTheOvershootUpToOneUnitPerTick)
{
    // The right dead zone edge is 0.6 * 1280 = 768 pixels. An overshoot of 300 closes 75 pixels,
    // or 75 / 96 = 0.78 units; 500 would close 125 pixels, or 1.30 units, and is held to 1; -100
    // lands at 668, between the edges at 512 and 768, and moves nothing.
    const struct
    {
        float overshootPixels;
        float expectedX;
    } cases[] = {{300.0f, 75.0f / 96.0f}, {500.0f, 1.0f}, {-100.0f, 0.0f}};
    for (const auto& entry : cases)
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        AddPlayer(0, WorldXAtScreen(768.0f + entry.overshootPixels), 0.0f);
        KyGameplayCameraControllerV2Component controller;
        // The player has to exist by now, because the targets are checked before the first tick.
        // MakeController also reinitialises the cameras, so each round starts from fresh ones.
        MakeController(controller);
        ASSERT_EQ(controller.GetTargets().size(), 1u);
        controller.Tick(kTick);
        EXPECT_NEAR(controller.GetDesiredX(), entry.expectedX, 1e-4f) << entry.overshootPixels;
        EXPECT_FLOAT_EQ(controller.GetDesiredZoom(), 1.0f);  // one target: the default zoom
        // The camera glides a tenth of the way.
        EXPECT_NEAR(controller.GetCameraState().x, entry.expectedX * 0.1f, 1e-4f);
    }
}

TEST_F(GameplayCameraControllerTest, ATargetBeyondTheOuterRectangleZoomsOutOneHundredthPerTick)
{
    AddPlayer(0, 0.0f, 0.0f);
    // The outer rectangle ends at 0.9 * 1280 = 1152 pixels, so this player stands 48 pixels beyond
    // it. Two targets are needed, since a single one gives the default zoom.
    AddPlayer(1, WorldXAtScreen(1200.0f), 0.0f);
    KyGameplayCameraControllerV2Component controller;
    MakeController(controller);
    ASSERT_EQ(controller.GetTargets().size(), 2u);
    controller.Tick(kTick);
    EXPECT_FLOAT_EQ(controller.GetDesiredZoom(), 0.99f);
    controller.Tick(kTick);
    // The step is taken from the desired zoom, not from the camera's own. After one tick the
    // camera has only reached about 0.999, and stepping from there would give 0.989.
    EXPECT_FLOAT_EQ(controller.GetDesiredZoom(), 0.98f);
    // Zooming out moves a tenth of the gap per tick.
    EXPECT_LT(controller.GetCameraState().zoom, 1.0f);
}

TEST_F(GameplayCameraControllerTest, ASnapRequestedNowMovesTheCameraWithinTheCall)
{
    const float x = WorldXAtScreen(1000.0f);
    AddPlayer(0, x, 0.0f);
    KyGameplayCameraControllerV2Component controller;
    MakeController(controller);
    KyEntityMessage snap(KyHash::Compute("RequestSnapCameraToTargetPos"));
    // True asks for the snap at once, which is why the position is checked before any tick. The
    // player is at (1000 - 640) / 96 = 3.75 units, further than the dead zone step and the glide
    // could bring the camera in one tick.
    snap.SetArgument<bool>(true);
    controller.HandleMessage(snap);
    EXPECT_FLOAT_EQ(controller.GetCameraState().x, x);
    EXPECT_EQ(controller.GetCameraState().jumped, 1);
    controller.Tick(kTick);
    // The jump mark lasts until the next tick, so a reader has to look at it before then.
    EXPECT_EQ(controller.GetCameraState().jumped, 0);
}

TEST_F(GameplayCameraControllerTest, AShakeStartsAtItsMagnitudeAndFadesLinearly)
{
    AddPlayer(0, 0.0f, 0.0f);
    KyGameplayCameraControllerV2Component controller;
    MakeController(controller);
    // The shake lasts 2 seconds with a magnitude of 0.5. A tick uses the time elapsed before it,
    // so the first shows the full 0.5, the second 0.5 * (1 - 0.5 / 2) = 0.375, and the fifth
    // nothing.
    Send(controller, "ShakeCamera", 2.0f, 0.5f);
    float x = controller.GetCameraState().x;
    float y = controller.GetCameraState().y;
    for (float amplitude : {0.5f, 0.375f, 0.25f, 0.125f, 0.0f})
    {
        controller.Tick(0.5f);
        // Without the shake the camera would glide a tenth (x) and a half (y) toward (0, 0).
        const float dx = controller.GetCameraState().x - x * 0.9f;
        const float dy = controller.GetCameraState().y - y * 0.5f;
        // Only the length of the offset is compared, so the shake may point in any direction.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), amplitude, 1e-4f);
        // The shaken position is kept, because the next tick glides from where the shake left the
        // camera.
        x = controller.GetCameraState().x;
        y = controller.GetCameraState().y;
    }
}

TEST_F(GameplayCameraControllerTest, RemotePlayersWeighLessOrNotAtAllAsTheTetherSays)
{
    AddPlayer(0, 0.0f, 0.0f);
    AddPlayer(1, 2.0f, 0.0f);
    KyGameplayCameraSettings settings = PlainSettings();
    // This setting alone keeps the remote player as a target but cuts its weight to 0.2. The
    // message sent further down removes it altogether.
    settings.tetherRemotePlayers = false;
    KyGameplayCameraControllerV2Component controller;
    MakeController(controller, settings);
    ASSERT_EQ(controller.GetTargets().size(), 2u);
    EXPECT_FLOAT_EQ(controller.GetTargets()[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(controller.GetTargets()[1].weight, 0.2f);

    KyEntityMessage untether(KyHash::Compute("RequestGameplayCameraEnableTetherRemotePlayers"));
    untether.SetArgument<bool>(false);
    controller.HandleMessage(untether);
    Send(controller, "PostTick", kTick);
    ASSERT_EQ(controller.GetTargets().size(), 1u);
    EXPECT_EQ(controller.GetTargets()[0].entity, KyGameEntityUtils::GetPlayerEntityHandle(0));
}

TEST_F(GameplayCameraControllerTest, EqualZoomLimitsGiveAZoomFractionOfOne)
{
    AddPlayer(0, 0.0f, 0.0f);
    KyGameplayCameraSettings settings = PlainSettings();
    // With equal limits the range is zero, and a plain (zoom - min) / (max - min) would be 0 / 0,
    // a NaN. The answer has to be 1 instead.
    settings.minZoom = settings.maxZoom = 1.0f;
    KyGameplayCameraControllerV2Component controller;
    MakeController(controller, settings);
    Send(controller, "PostTick", kTick);
    KyGameplayCameraState state;
    KyEntityMessage query(KyHash::Compute("QueryGameplayCameraState"));
    query.SetArgument<KyGameplayCameraState*>(&state);
    controller.HandleMessage(query);
    EXPECT_FLOAT_EQ(state.zoomFraction, 1.0f);
}

TEST_F(GameplayCameraControllerTest, ASecondRequestForATargetKeepsTheFirstAndRemovalTakesItOut)
{
    AddPlayer(0, 0.0f, 0.0f);
    auto* prop = new KyEntity();
    KyGameplayCameraControllerV2Component controller;
    MakeController(controller);
    KyCameraTargetData data;
    data.entity = prop->GetHandle();
    data.weight = 0.5f;
    // Sends one request and then a PostTick, so that the target list is read after the controller
    // has processed it. The flag in the result slot chooses between adding (true) and removing
    // (false).
    auto request = [&](float weight, bool add)
    {
        data.weight = weight;
        KyEntityMessage message(KyHash::Compute("RequestSetCameraTarget"));
        message.SetArgument<KyCameraTargetData*>(&data);
        message.SetResult<bool>(add);
        controller.HandleMessage(message);
        Send(controller, "PostTick", kTick);
    };
    request(0.5f, true);
    request(0.9f, true);
    ASSERT_EQ(controller.GetTargets().size(), 2u);
    // The player holds index 0 and the prop index 1. The weight of 0.9 from the repeated request
    // is dropped, not merged.
    EXPECT_FLOAT_EQ(controller.GetTargets()[1].weight, 0.5f);
    request(0.5f, false);
    EXPECT_EQ(controller.GetTargets().size(), 1u);
}
