// The HUD compass: arrows taken in from their owners' descriptions, placed at
// the screen edge or over their targets, sized, faded and thinned out, and
// the full-screen arrow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/game/level/camera/KyGameplayCameraTestSupport.h"  // player characters
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyLevelRange.h"
#include "game/mission/hud/KyLevelHudCompassComponent.h"
#include "game/mission/hud/KyLevelHudObjectiveComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
class LevelHudCompassTest : public HudFixture
{
protected:
    void BeforeHud() override
    {
        m_camera.SetSize(1280.0f / 96.0f, 720.0f / 96.0f);
        m_camera.SetZoom(1.0f);
        m_camera.SetPosition(0.0f, 0.0f);
        m_camera.UpdateMatrices();
        m_stub = std::make_unique<KyActiveCameraStub>();
        m_stub->Set(&m_camera);
    }
    void SetUp() override
    {
        HudFixture::SetUp();
        m_compass = new KyLevelHudCompassComponent();
        m_entity->AddComponent(m_compass);
        m_compass->PostInitialize();
    }
    void TearDown() override
    {
        m_stub.reset();
        HudFixture::TearDown();
    }
    static KyUpdateCompassMessage::UpdateCompassData Arrow(int32_t list, uint32_t index, float x, float y)
    {
        KyUpdateCompassMessage::UpdateCompassData data;
        data.list = list;
        data.entry = index;
        data.active = true;
        data.target = Math::KyVector3(x, y, 0.0f);
        data.reference = reinterpret_cast<const void*>(uintptr_t(list * 16 + index + 1));
        return data;
    }
    int32_t Update(const KyUpdateCompassMessage::UpdateCompassData& data)
    {
        KyEntityMessage message(KyHash::Compute("UpdateCompass"));
        message.SetArgument<const KyUpdateCompassMessage::UpdateCompassData*>(&data);
        return m_compass->HandleMessage(message);
    }
    KyMovieClipObject* Clip(int32_t list, int32_t index) { return m_compass->GetArrow(list, index)->clip.Get(); }
    // The level wraps over x 0 to 100.
    void WrapOverAHundred()
    {
        m_range.m_left = 0.0f;
        m_range.m_right = 100.0f;
        m_range.m_width = 100.0f;
        m_compass->SetLevelRange(&m_range);
    }

    KyCameraOrthographic m_camera;
    std::unique_ptr<KyActiveCameraStub> m_stub;
    KyLevelHudCompassComponent* m_compass = nullptr;
    KyLevelRange m_range;
};
}  // namespace

TEST_F(LevelHudCompassTest, ArrowsOutsideTheListsAreRefused)
{
    ASSERT_NE(Clip(0, 3), nullptr) << "four player arrows from the shipped clip";
    EXPECT_EQ(Update(Arrow(0, 4, 1.0f, 1.0f)), 2) << "a fifth player arrow";
    EXPECT_EQ(Update(Arrow(2, 1, 1.0f, 1.0f)), 2) << "one intel arrow";
    EXPECT_EQ(Update(Arrow(4, 0, 1.0f, 1.0f)), 2);
    EXPECT_EQ(Update(Arrow(-1, 0, 1.0f, 1.0f)), 2);
    KyEntityMessage empty(KyHash::Compute("UpdateCompass"));
    EXPECT_EQ(m_compass->HandleMessage(empty), 2);
    EXPECT_EQ(Update(Arrow(1, 3, 1.0f, 1.0f)), 1);
    EXPECT_TRUE(m_compass->GetArrow(1, 3)->active);
}

TEST_F(LevelHudCompassTest, FullScreenDirectionsAt45Degrees)
{
    const struct
    {
        float dx, dy;
        const char* word;
    } cases[] = {{0, 1, "down"}, {1, 1.2f, "down"}, {1, 0.5f, "right"}, {-1, -0.5f, "left"}, {0.2f, -3, "up"}};
    for (const auto& c : cases)
        EXPECT_STREQ(KyLevelHudCompassComponent::DirectionWord(c.dx, c.dy, 45.0f, false), c.word) << c.dx << "," << c.dy;
    EXPECT_STREQ(KyLevelHudCompassComponent::DirectionWord(0, 1, 45.0f, true), "leftorange");
    EXPECT_STREQ(KyLevelHudCompassComponent::DirectionWord(2, 1, 45.0f, true), "rightorange");
}

TEST_F(LevelHudCompassTest, FadeAndScaleFollowTheDistance)
{
    EXPECT_NEAR(KyLevelHudCompassComponent::ArrowAlpha(20.0f, 17.0f), 0.75f, 0.005f);
    EXPECT_EQ(KyLevelHudCompassComponent::ArrowAlpha(20.0f, 20.0f), 0.0f);
    EXPECT_EQ(KyLevelHudCompassComponent::ArrowAlpha(20.0f, 16.0f), 1.0f);
    EXPECT_EQ(KyLevelHudCompassComponent::ArrowAlpha(0.0f, 5.0f), 0.0f);
    EXPECT_EQ(KyLevelHudCompassComponent::ArrowAlpha(-1.0f, 500.0f), 1.0f);

    const KyCompassArrowSettings grows =
        KyCompassArrowSettings::FromDesign(180, 180, 180, 0.75f, 1.0f, 4.0f, 50.0f, 4.0f, 50.0f);
    const KyCompassArrowSettings shrinks =
        KyCompassArrowSettings::FromDesign(180, 180, 180, 0.75f, 1.0f, 50.0f, 4.0f, 4.0f, 50.0f);
    const float cases[][3] = {{0, 0.75f, 1.0f}, {4, 0.75f, 1.0f}, {27, 0.875f, 0.875f}, {50, 1.0f, 0.75f},
                              {80, 1.0f, 0.75f}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(KyLevelHudCompassComponent::ArrowScale(grows, c[0]), c[1]) << c[0];
        EXPECT_FLOAT_EQ(KyLevelHudCompassComponent::ArrowScale(shrinks, c[0]), c[2]) << c[0];
    }
}

TEST_F(LevelHudCompassTest, ArrowsStandAtTheEdgeOrOverTheirTarget)
{
    // Far to the right at the camera's height: it glides from the target to the
    // border within 2 s, pointing right.
    Update(Arrow(1, 0, 40.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
        m_compass->OnPostTick(1.0f);
    KyMovieClipObject* clip = Clip(1, 0);
    EXPECT_NEAR(clip->GetPosition().x, 1280.0f - 180.0f, 0.5f);
    EXPECT_NEAR(clip->GetPosition().y, 360.0f, 0.5f);
    EXPECT_EQ(clip->GetCurrentFrame(), 26) << "a quarter turn";
    const KyCompassArrow* arrow = m_compass->GetArrow(1, 0);
    const int32_t n = int32_t(arrow->distance);
    EXPECT_NEAR(arrow->distance, 40.0f - (1280.0f - 180.0f - 640.0f) / 96.0f - 1.0f, 0.1f);
    EXPECT_EQ(clip->GetChildByPath("numbers.timerones").GetCurrentFrame() % 10, n % 10);
    EXPECT_TRUE(clip->IsVisible());
    EXPECT_FALSE(arrow->onScreen);

    // At the centre: over the target, and the borders drop once it is on screen.
    Update(Arrow(1, 1, 0.0f, 0.0f));
    m_compass->OnPostTick(0.0f);
    EXPECT_NEAR(Clip(1, 1)->GetPosition().x, 640.0f, 0.5f);
    EXPECT_TRUE(m_compass->GetArrow(1, 1)->onScreen);
    KyUpdateCompassMessage::UpdateCompassData edge = Arrow(1, 1, -6.0f, 0.0f);  // 576 px left: inside the border
    Update(edge);
    for (int i = 0; i < 3; ++i)
        m_compass->OnPostTick(1.0f);
    EXPECT_LT(Clip(1, 1)->GetPosition().x, 180.0f) << "on screen, no border";

    // Inactive: hidden on the next tick, vertical nudge cleared.
    KyUpdateCompassMessage::UpdateCompassData off = Arrow(1, 0, 40.0f, 0.0f);
    off.active = false;
    m_compass->GetArrow(1, 0)->verticalNudge = 12.0f;
    Update(off);
    EXPECT_EQ(m_compass->GetArrow(1, 0)->verticalNudge, 0.0f);
    m_compass->OnPostTick(0.0f);
    EXPECT_FALSE(Clip(1, 0)->IsVisible());
}

// The arrow's turn and its distance's digits follow the target from tick to
// tick, and are set back after something else moved them.
TEST_F(LevelHudCompassTest, TheArrowsTurnAndDigitsFollowItsTargetEachTick)
{
    auto shownDistance = [this]() {
        const KyMovieClipRef numbers = Clip(1, 0)->GetChildByPath("numbers");
        const char* const names[] = {"timerhundreds", "timertens", "timerones"};
        int32_t value = 0;
        for (int32_t d = 3 - numbers.GetCurrentFrame(); d < 3; ++d)
            value = value * 10 + numbers.GetChild(names[d]).GetCurrentFrame() % 10;
        return value;
    };
    const struct
    {
        float x;
        uint16_t frame;
    } steps[] = {{40.0f, 26}, {41.0f, 26}, {52.5f, 26}, {150.0f, 26}, {150.0f, 26}, {-30.0f, 76}, {20.0f, 26}};
    for (const auto& step : steps)
    {
        Update(Arrow(1, 0, step.x, 0.0f));
        for (int i = 0; i < 3; ++i)
            m_compass->OnPostTick(1.0f);
        EXPECT_EQ(Clip(1, 0)->GetCurrentFrame(), step.frame) << step.x;
        EXPECT_EQ(shownDistance(), std::clamp(int32_t(m_compass->GetArrow(1, 0)->distance), 0, 999)) << step.x;
    }
    Clip(1, 0)->GotoAndStop(5, true);
    Clip(1, 0)->GetChildByPath("numbers").GotoFrame(3, true);
    Clip(1, 0)->GetChildByPath("numbers.timerones").GotoFrame(1, true);
    m_compass->OnPostTick(1.0f);
    EXPECT_EQ(Clip(1, 0)->GetCurrentFrame(), 26) << "set back";
    EXPECT_EQ(shownDistance(), int32_t(m_compass->GetArrow(1, 0)->distance)) << "set back";
}

TEST_F(LevelHudCompassTest, OfTwoArrowsCloseTogetherTheFartherHides)
{
    Update(Arrow(1, 0, 40.0f, 0.0f));
    Update(Arrow(1, 1, 60.0f, 0.1f));  // the same edge point, 20 units farther
    for (int i = 0; i < 3; ++i)
        m_compass->OnPostTick(1.0f);
    EXPECT_TRUE(Clip(1, 0)->IsVisible());
    EXPECT_FALSE(Clip(1, 1)->IsVisible());
    Update(Arrow(3, 0, 30.0f, 0.0f));  // nearer, but the extraction arrow gives way
    for (int i = 0; i < 3; ++i)
        m_compass->OnPostTick(1.0f);
    EXPECT_FALSE(Clip(3, 0)->IsVisible());
}

TEST_F(LevelHudCompassTest, AWrappingLevelPointsAtTheNearerImage)
{
    WrapOverAHundred();
    m_camera.SetPosition(95.0f, 0.0f);
    m_camera.UpdateMatrices();
    Update(Arrow(1, 0, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_compass->GetArrow(1, 0)->target.x, 105.0f);
    Update(Arrow(1, 1, 90.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_compass->GetArrow(1, 1)->target.x, 90.0f) << "already the nearer one";
}

TEST_F(LevelHudCompassTest, AboutHalfALevelAwayTheArrowKeepsItsSideUntilTheOtherImageIsClearlyNearer)
{
    WrapOverAHundred();
    // The target at 0 stands 50 away both ways from a camera at 50; the
    // camera walks across that point and back, a step each update.
    struct Step
    {
        float camera;
        float pointedAt;
    };
    const Step steps[] = {
        {49.0f, 0.0f},     // nearer on the left
        {51.0f, 0.0f},     // the right image 2 nearer: kept left
        {52.5f, 100.0f},   // 5 nearer: turns right
        {50.5f, 100.0f},   // back over half-way: kept right
        {49.0f, 100.0f},   // the left image 2 nearer: kept right
        {47.5f, 0.0f},     // 5 nearer: turns left
        {25.0f, 0.0f},
    };
    for (const Step& step : steps)
    {
        m_camera.SetPosition(step.camera, 0.0f);
        m_camera.UpdateMatrices();
        Update(Arrow(1, 0, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(m_compass->GetArrow(1, 0)->target.x, step.pointedAt) << "camera at " << step.camera;
    }
    // An arrow made anew takes the nearer image, whatever side it had before.
    KyUpdateCompassMessage::UpdateCompassData off = Arrow(1, 0, 0.0f, 0.0f);
    off.active = false;
    Update(off);
    m_camera.SetPosition(51.0f, 0.0f);
    m_camera.UpdateMatrices();
    Update(Arrow(1, 0, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_compass->GetArrow(1, 0)->target.x, 100.0f);
}

TEST_F(LevelHudCompassTest, TutorialLayoutFadesTheExtractionArrowUntilRemoved)
{
    KyLevelModifier modifier;
    modifier.statId = KyHash::Compute("usetutorialhud");
    KyEntityMessage message(KyHash::Compute("ApplyLevelModifier"));
    message.SetArgument<const KyLevelModifier*>(&modifier);
    message.SetResult(true);
    m_compass->HandleMessage(message);
    EXPECT_EQ(m_compass->GetArrow(3, 0)->fadeDistance, 20.0f);
    EXPECT_FALSE(m_compass->GetArrow(3, 0)->wrapAround);
    message.SetResult(false);
    m_compass->HandleMessage(message);
    EXPECT_EQ(m_compass->GetArrow(3, 0)->fadeDistance, -1.0f);
    EXPECT_TRUE(m_compass->GetArrow(3, 0)->wrapAround);
}

TEST_F(LevelHudCompassTest, TheFullScreenArrowFollowsTheIntelWithoutObjectives)
{
    Update(Arrow(2, 0, -30.0f, -1.5f));
    KyEntityMessage show(KyHash::Compute("ShowObjectiveFullScreenCompass"));
    m_compass->HandleMessage(show);
    EXPECT_TRUE(m_compass->IsFullScreenShown());
    m_compass->OnPostTick(0.0f);
    KyStringFixed<64> label;
    m_compass->GetFullScreenClip()->GetFrameLabelText(label);
    EXPECT_STREQ(label.CStr(), "left");
    EXPECT_TRUE(m_compass->GetFullScreenClip()->IsVisible());
    bool visible = false;
    KyEntityMessage query(KyHash::Compute("QueryObjectiveFullScreenCompassVisible"));
    query.SetArgument<bool*>(&visible);
    m_compass->HandleMessage(query);
    EXPECT_TRUE(visible);
    KyEntityMessage hide(KyHash::Compute("HideObjectiveFullScreenCompass"));
    m_compass->HandleMessage(hide);
    EXPECT_FALSE(m_compass->GetFullScreenClip()->IsVisible());
}

TEST_F(LevelHudCompassTest, TheLevelHudPointsThePlayerArrowsAtThePlayers)
{
    KyGameEntityUtils::ClearPlayerCharacters();
    KySmartPointer<KyEntity> player(new KyEntity());
    auto* control = new KyPlayerControlComponent();
    control->SetPlayerIndex(2);
    player->AddComponent(control);
    player->SetPosition(3.0f, 1.0f);
    KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), 2);
    Mgr()->SubscribeToMsg(m_entity->GetHandle(), KyHash::Compute("UpdateCompassVector"));
    PostTick(0.1f);
    const KyCompassArrow* arrow = m_compass->GetArrow(0, 0);
    EXPECT_TRUE(arrow->active);
    EXPECT_EQ(arrow->playerSlot, 2);
    EXPECT_FLOAT_EQ(arrow->target.x, 3.0f);
    EXPECT_FALSE(m_compass->GetArrow(0, 1)->active) << "no second player";
    Send("PushHidePlayerCompasses");
    PostTick(0.1f);
    EXPECT_FALSE(m_compass->GetArrow(0, 0)->active);
    KyGameEntityUtils::ClearPlayerCharacters();
    player->Destroy();
}

// The extraction arrow shows the level's last objective done, as the level
// answers the compass, only while the extraction is open too (the answer
// counts the HUD's icons, which can run out while objectives are still to
// come): its "extract" frame, and its needle's label once the arrow ticks.
TEST_F(LevelHudCompassTest, TheExtractionArrowShowsReadyOnlyWithTheLastObjectiveDoneAndTheExtractionOpen)
{
    KySmartPointer<KyEntity> level(new KyEntity());
    bool done = false;
    bool open = false;
    auto* objectives = new KyEntityTest::RecordingComponent("objectives", 1);
    objectives->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("QueryLastObjectiveCompleted"))
            *message.GetArgument<bool*>() = done;
        else if (message.GetId() == KyHash::Compute("QueryExtractAvailable"))
            *message.GetArgument<bool*>() = open;
        else
            return 2;
        return 1;
    };
    level->AddComponent(objectives);
    Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("QueryLastObjectiveCompleted"));
    Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("QueryExtractAvailable"));
    Update(Arrow(3, 0, 0.0f, 0.0f));  // on screen
    // In the order a level goes through them; the answer about the last
    // objective, once true, is kept.
    const struct
    {
        bool done, open, ready;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases)
    {
        done = c.done;
        open = c.open;
        m_compass->OnPostTick(0.1f);  // asks at the end of the tick
        m_compass->OnPostTick(0.1f);  // and places the arrow with the answers
        m_compass->Tick(0.0f);
        KyMovieClipObject* clip = Clip(3, 0);
        ASSERT_TRUE(clip->IsVisible()) << c.done << c.open;
        EXPECT_EQ(clip->GetChildByName("extract").GetCurrentFrame(), c.ready ? 2 : 1) << c.done << c.open;
        KyStringFixed<64> label;
        clip->GetChildByName("needle").GetCurrentFrameLabel(label);
        EXPECT_STREQ(label.CStr(), c.ready ? "extractbigger" : "extract") << c.done << c.open;
    }
    level->Destroy();
}

// A player arrow carries its player's head, over the arrow's "head" anchor,
// remade for another player and released with the arrow.
TEST_F(LevelHudCompassTest, PlayerArrowsWearTheirPlayersHead)
{
    m_compass->OnPostTick(0.0f);
    EXPECT_EQ(m_compass->GetArrow(0, 1)->headClip.Get(), nullptr);
    KyGameUserManagerBase users;  // the game's users: without them no heads are drawn
    KyGameServices::Get().m_userManager = &users;
    m_compass->PostInitialize();
    KyUpdateCompassMessage::UpdateCompassData data = Arrow(0, 1, 30.0f, 0.0f);  // off screen to the right
    data.number = 2;
    Update(data);
    m_compass->OnPostTick(0.1f);
    KyCompassArrow* arrow = m_compass->GetArrow(0, 1);
    ASSERT_TRUE(Clip(0, 1)->IsVisible());
    KyMovieClipObject* head = arrow->headClip.Get();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(arrow->headSlot, 2);
    EXPECT_EQ(head->GetChildByName("duvev.hat0").GetCurrentFrame(), 1) << "no hat equipped: the first";
    const Math::KyVector2 anchor = KyLevelHudLocal::ScreenPosition(Clip(0, 1)->GetChildByName("head"));
    EXPECT_FLOAT_EQ(head->GetPosition().x, anchor.x);
    EXPECT_FLOAT_EQ(head->GetPosition().y, anchor.y);

    data.number = 3;
    Update(data);
    m_compass->OnPostTick(0.1f);
    EXPECT_EQ(arrow->headSlot, 3) << "another player: its own head";
    EXPECT_NE(arrow->headClip.Get(), nullptr);
    data.active = false;
    Update(data);
    m_compass->OnPostTick(0.1f);
    EXPECT_EQ(arrow->headClip.Get(), nullptr) << "no arrow, no head";
}

namespace
{
// The objective panel beside the compass on the HUD entity, under a camera at
// the origin, as the level builds them.
class LevelHudObjectiveWithCompassTest : public HudFixture
{
protected:
    void BeforeHud() override
    {
        m_camera.SetSize(1280.0f / 96.0f, 720.0f / 96.0f);
        m_camera.SetZoom(1.0f);
        m_camera.SetPosition(0.0f, 0.0f);
        m_camera.UpdateMatrices();
        m_stub = std::make_unique<KyActiveCameraStub>();
        m_stub->Set(&m_camera);
    }
    void SetUp() override
    {
        HudFixture::SetUp();
        m_compass = new KyLevelHudCompassComponent();
        m_entity->AddComponent(m_compass);
        m_compass->PostInitialize();
        m_objective = new KyLevelHudObjectiveComponent();
        m_entity->AddComponent(m_objective);
        m_objective->PostInitialize();
    }
    void TearDown() override
    {
        m_stub.reset();
        HudFixture::TearDown();
    }
    KyMovieClipRef Needle() { return m_objective->GetPanel()->GetChildByName("needle"); }

    KyCameraOrthographic m_camera;
    std::unique_ptr<KyActiveCameraStub> m_stub;
    KyLevelHudCompassComponent* m_compass = nullptr;
    KyLevelHudObjectiveComponent* m_objective = nullptr;
};
}  // namespace

TEST_F(LevelHudObjectiveWithCompassTest, TheNeedlePointsAtTheClosestObjective)
{
    m_objective->ShowDisplay(KyLevelHudObjectiveComponent::Display(), true);
    EXPECT_FALSE(Needle().IsVisible()) << "no objective on the compass";
    EXPECT_EQ(Needle().GetCurrentFrame(), 1);

    KyUpdateCompassMessage::UpdateCompassData data;
    data.list = 1;
    data.entry = 0;
    data.active = true;
    data.target = Math::KyVector3(0.0f, 50.0f, 0.0f);  // far below the view
    data.reference = &data;
    KyEntityMessage update(KyHash::Compute("UpdateCompass"));
    update.SetArgument<const KyUpdateCompassMessage::UpdateCompassData*>(&data);
    m_compass->HandleMessage(update);
    m_objective->ShowDisplay(KyLevelHudObjectiveComponent::Display(), true);
    ASSERT_TRUE(Needle().IsVisible());
    const uint16_t down = Needle().GetCurrentFrame();
    EXPECT_NEAR(down, 51, 2) << "half a turn: down";

    data.target = Math::KyVector3(-80.0f, 0.0f, 0.0f);  // far to the left
    m_compass->HandleMessage(update);
    m_objective->ShowDisplay(KyLevelHudObjectiveComponent::Display(), true);
    EXPECT_NEAR(Needle().GetCurrentFrame(), 76, 2) << "three quarters: left";
}

TEST_F(LevelHudObjectiveWithCompassTest, TheTextStandsAtTheLeftTextAnchorNarrowedToItsWidth)
{
    Math::KyVector2 at(0.0f, 0.0f);
    float size = 0.0f;
    EXPECT_FALSE(m_objective->GetTextPlacement(at, size)) << "no text";
    m_objective->SetDisplayText("Find the intel");
    ASSERT_TRUE(m_objective->GetTextPlacement(at, size));
    const Math::KyVector2 anchor = KyLevelHudLocal::ScreenPosition(m_objective->GetPanel()->GetChildByName("lefttext"));
    EXPECT_FLOAT_EQ(at.x, anchor.x);
    EXPECT_FLOAT_EQ(at.y, anchor.y);
    EXPECT_LE(size, KyLevelHudObjectiveComponent::kTextSize);
    KyLevelHudObjectiveComponent::Display hidden;
    hidden.hudStyle = 5;
    m_objective->ShowDisplay(hidden, true);
    EXPECT_FALSE(m_objective->GetTextPlacement(at, size)) << "a hidden panel draws no text";
}

// What the compass draws, as a person reads it off the screen: an arrow held
// at the border on its target's side (each side and a corner), one over its
// target once that is on screen, and the extraction arrow fading out with its
// distance in the tutorial's layout.
TEST_F(LevelHudCompassTest, TheDrawnArrowsStandOnTheirTargetsSide)
{
    const struct
    {
        const char* name;
        int32_t list;
        float tx, ty;
        bool fades;
        bool drawn;
        float x, y;
        bool atEdge;
        const char* icon;
        float dirX, dirY, alpha;
    } cases[] = {
        {"right", 1, 40.0f, 0.0f, false, true, 1100.0f, 360.0f, true, "objective", 1.0f, 0.0f, 1.0f},
        {"left", 1, -40.0f, 0.0f, false, true, 180.0f, 360.0f, true, "objective", -1.0f, 0.0f, 1.0f},
        {"below", 1, 0.0f, 30.0f, false, true, 640.0f, 540.0f, true, "objective", 0.0f, 1.0f, 1.0f},
        {"above", 1, 0.0f, -30.0f, false, true, 640.0f, 180.0f, true, "objective", 0.0f, -1.0f, 1.0f},
        {"below right", 1, 40.0f, 40.0f, false, true, 1100.0f, 540.0f, true, "objective", 0.7f, 0.7f, 1.0f},
        {"on screen", 1, 2.0f, 1.0f, false, true, 832.0f, 456.0f, false, "onscreen", 0.0f, 0.0f, 1.0f},
        {"extract, near", 3, 21.0f, 0.0f, true, true, 1100.0f, 360.0f, true, "extract", 1.0f, 0.0f, 1.0f},
        {"extract, fading", 3, 25.0f, 0.0f, true, true, 1100.0f, 360.0f, true, "extract", 1.0f, 0.0f, 0.2f},
        {"extract, faded out", 3, 30.0f, 0.0f, true, false, 0.0f, 0.0f, false, "", 0.0f, 0.0f, 0.0f},
    };
    // Found on the HUD entity, as a reader of the screen finds it.
    EXPECT_EQ(KyLevelHudCompassComponent::Find(m_entity.Get()), m_compass);
    EXPECT_EQ(KyLevelHudCompassComponent::Find(nullptr), nullptr);
    EXPECT_EQ(KyLevelHudCompassComponent::FindInLevel(nullptr), nullptr);
    std::vector<KyCompassDrawnArrow> drawn;
    EXPECT_EQ(m_compass->GetDrawnArrows(drawn), 0u) << "nothing active";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_compass->PostInitialize();  // fresh arrows
        m_compass->GetArrow(3, 0)->fadeDistance = c.fades ? 20.0f : -1.0f;
        Update(Arrow(c.list, 0, c.tx, c.ty));
        for (int i = 0; i < 3; ++i)
            m_compass->OnPostTick(1.0f);
        m_compass->Tick(0.0f);
        ASSERT_EQ(m_compass->GetDrawnArrows(drawn), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        const KyCompassDrawnArrow& a = drawn[0];
        EXPECT_EQ(a.list, c.list);
        EXPECT_NEAR(a.x, c.x, 1.0f);
        EXPECT_NEAR(a.y, c.y, 1.0f);
        EXPECT_EQ(a.atEdge, c.atEdge);
        EXPECT_STREQ(a.icon.CStr(), c.icon);
        if (c.atEdge)
        {
            EXPECT_NEAR(a.dirX, c.dirX, 0.1f);
            EXPECT_NEAR(a.dirY, c.dirY, 0.1f);
        }
        EXPECT_NEAR(a.alpha, c.alpha, 0.05f);
        EXPECT_EQ(a.distance >= 0, c.list != 3) << "the extraction arrow shows no distance";
    }
}

// The full-screen reminder plays its one-second animation and ends by itself,
// then lets the requests an objective keeps sending go for a rest before it
// shows again; the objective's edge arrow is drawn through all of it.
TEST_F(LevelHudCompassTest, TheFullScreenReminderPlaysOnceThenRestsBesideTheEdgeArrow)
{
    Update(Arrow(1, 0, 30.0f, 0.0f));
    KyEntityMessage show(KyHash::Compute("ShowObjectiveFullScreenCompass"));
    std::vector<KyCompassDrawnArrow> drawn;
    const auto step = [&](float dt) {
        m_compass->HandleMessage(show);  // as an objective asks while its target is off screen
        m_compass->OnPostTick(dt);
        KyMovieClipObject::SetClipStepAdvance();
        m_compass->Tick(dt);
        KyMovieClipObject::SetClipStepNone();
        EXPECT_EQ(m_compass->GetDrawnArrows(drawn), 1u) << "the edge arrow";
    };
    step(1.0f / 30.0f);
    ASSERT_TRUE(m_compass->IsFullScreenShown());
    EXPECT_TRUE(m_compass->GetFullScreenClip()->IsVisible());
    int shownSteps = 1;
    while (m_compass->IsFullScreenShown() && shownSteps < 100)
    {
        step(1.0f / 30.0f);
        shownSteps += m_compass->IsFullScreenShown() ? 1 : 0;
    }
    EXPECT_NEAR(shownSteps, 30, 2) << "one second at 30 frames";
    EXPECT_FALSE(m_compass->GetFullScreenClip()->IsVisible());
    for (int i = 0; i < int(KyLevelHudCompassComponent::kFullScreenRestSeconds * 30.0f) - 2; ++i)
    {
        step(1.0f / 30.0f);
        ASSERT_FALSE(m_compass->IsFullScreenShown()) << "resting, step " << i;
    }
    for (int i = 0; i < 4 && !m_compass->IsFullScreenShown(); ++i)
        step(1.0f / 30.0f);
    EXPECT_TRUE(m_compass->IsFullScreenShown()) << "shown again after the rest";
}

// Senders that name no target (a defended beacon's marker, the props') leave
// every arrow of their list with the same empty identity: the full-screen
// arrow keeps to the one it chose, not to a hidden one at the origin.
TEST_F(LevelHudCompassTest, TheFullScreenArrowKeepsToItsArrowWhenTheTargetsHaveNoIdentity)
{
    m_camera.SetPosition(-15.0f, 0.0f);
    m_camera.UpdateMatrices();
    for (uint32_t index = 0; index < 4; ++index)
    {
        KyUpdateCompassMessage::UpdateCompassData data = Arrow(1, index, -40.0f, 0.0f);
        data.reference = nullptr;
        data.active = index == 0;
        if (index > 0)
            data.target = Math::KyVector3(0.0f, 0.0f, 0.0f);
        Update(data);
    }
    KyEntityMessage show(KyHash::Compute("ShowObjectiveFullScreenCompass"));
    m_compass->HandleMessage(show);
    for (int i = 0; i < 3; ++i)
    {
        m_compass->OnPostTick(1.0f / 30.0f);
        KyStringFixed<64> label;
        m_compass->GetFullScreenClip()->GetFrameLabelText(label);
        EXPECT_STREQ(label.CStr(), "left") << "tick " << i;
    }
}
