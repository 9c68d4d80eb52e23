/*
 * Exercises the helpers that place, turn, animate and dress an entity through its graphic
 * component. The fixtures build small clips from tag streams, show them on real entities and
 * compare frame numbers, playing flags and scales with worked tables. EquipmentDisplayTest adds a
 * character with guns and a hat to the base fixture, while PlayerHatDisplayTest sets up its own
 * resources and clip tables to run the same dressing code on the shipped player. Entities that
 * show a clip are noted in m_shown, because they have to be destroyed before the clip data is shut
 * down.
 */
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyGameEntityUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Entities whose graphic component shows an exported clip built from tag
// streams: a root clip holding the display clip "guy", which holds a
// "perpetual" child.
class DisplayUtilsTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_clips.Init();
    }
    void TearDown() override
    {
        // A clip and its entity hold each other until the entity is destroyed.
        for (const KyEntityHandle& handle : m_shown)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        EndFrame();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }

    // An entity whose first graphic component shows the exported clip.
    KyEntity* EntityShowing(const char* exported)
    {
        auto* entity = new KyEntity();
        // The handle is noted here, so every entity made through this method is destroyed in
        // TearDown.
        m_shown.push_back(entity->GetHandle());
        auto* graphic = new KyGraphicComponent();
        // The name is set first, then the component joins the entity, and only then is the graphic
        // created from that name.
        graphic->SetGraphicName(exported);
        entity->AddComponent(graphic);
        graphic->CreateGraphic();
        return entity;
    }

    // An entity whose graphic clip holds "guy" (guyFrames frames) holding
    // "perpetual" (perpetualFrames frames).
    KyEntity* MakeEntity(uint16_t guyFrames, uint16_t perpetualFrames, const char* childName = "guy")
    {
        // Each entity takes three sprite ids and a name of its own: the first uses 10 to 12 and
        // exports "root10", the next 13 to 15 and "root13". This way one test can build many
        // entities with different frame counts.
        const uint16_t base = m_nextId;
        m_nextId = uint16_t(m_nextId + 3);
        // Built from the inside out: the child is defined before the clip that places it.
        m_clips.Sprite(base, perpetualFrames);
        m_clips.Sprite(uint16_t(base + 1), guyFrames, {{base, "perpetual"}});
        // Another childName than "guy" gives a clip without a display clip, which several tests
        // use for the missing case.
        m_clips.Sprite(uint16_t(base + 2), 1, {{uint16_t(base + 1), childName}});
        const std::string name = "root" + std::to_string(base);
        m_clips.Export(name.c_str(), uint16_t(base + 2));
        KyEntity* entity = EntityShowing(name.c_str());
        KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(entity->GetHandle());
        EXPECT_NE(node, nullptr);
        if (node != nullptr)
            node->GetClip()->SetPlaying(true);
        return entity;
    }
    static KyMovieClipRef GuyRef(const KyEntity* entity)
    {
        // Resolves the display clip through the helper under test, so a failure here points at
        // GetEntityMovieClip and not at the caller's own check.
        KyMovieClipRef guy;
        EXPECT_TRUE(KyGameEntityUtils::GetEntityMovieClip(guy, entity->GetHandle()));
        return guy;
    }
    static KyFlashMovieClip* Guy(const KyEntity* entity) { return GuyRef(entity).GetClip(); }
    static KyFlashMovieClip* Perpetual(KyFlashMovieClip* guy) { return KyClipTestBuilder::FindChild(guy, "perpetual"); }

    KyClipTestBuilder m_clips;
    std::vector<KyEntityHandle> m_shown;
    uint16_t m_nextId = 10;
};

TEST_F(DisplayUtilsTest, RotationModesGiveTheDirectionsAngle)
{
    struct Case
    {
        int32_t mode;
        Math::KyVector2 direction;
        float degrees;
    };
    // By angle means the direction's angle plus 90: (1, 0) is 0 + 90 and (0, 1) is 90 + 90. Within
    // half means the slope of the line without regard to its sense, from -90 to 90, so (-1, 1) and
    // (1, -1) both give -45. The tiny x of 1e-7 checks a slope that is almost vertical.
    const Case cases[] = {
        {KyGameEntityUtils::kRotateByAngle, {1.0f, 0.0f}, 90.0f},
        {KyGameEntityUtils::kRotateByAngle, {0.0f, 1.0f}, 180.0f},
        {KyGameEntityUtils::kRotateWithinHalf, {-1.0f, 1.0f}, -45.0f},
        {KyGameEntityUtils::kRotateWithinHalf, {1.0f, -1.0f}, -45.0f},
        {KyGameEntityUtils::kRotateWithinHalf, {1.0f, 1.0f}, 45.0f},
        {KyGameEntityUtils::kRotateWithinHalf, {0.0f, -3.0f}, -90.0f},
        {KyGameEntityUtils::kRotateWithinHalf, {1e-7f, 3.0f}, 90.0f},
        {0, {1.0f, 1.0f}, 12.0f},  // unchanged
    };
    for (const Case& c : cases)
    {
        auto* entity = new KyEntity();
        // The starting rotation of 12 is what mode 0 has to leave in place.
        entity->SetRotation(12.0f);
        // The return value is the face-left flag that was passed in, not a sign of success.
        EXPECT_TRUE(KyGameEntityUtils::PlaceEntityAlongDirection({5.0f, 6.0f}, c.direction, true, 7, c.mode,
                                                                 entity->GetHandle()));
        EXPECT_NEAR(entity->GetRotation(), c.degrees, 1e-4f) << c.mode << " " << c.direction.x << "," << c.direction.y;
        EXPECT_EQ(entity->GetPosition().x, 5.0f);
        EXPECT_EQ(entity->GetPosition().y, 6.0f);
        EXPECT_EQ(entity->GetDepth(), 7);
        EXPECT_LT(entity->GetScale().x, 0.0f);  // turned to face left
    }
}

TEST_F(DisplayUtilsTest, PlacementTurnsOnlyWhenTheFacingDiffers)
{
    auto* entity = new KyEntity();
    // A scale of -2 shows that turning changes only the sign. It stays -2 when the entity faces
    // left already and becomes 2, not 1, when it turns right.
    entity->SetScaleX(-2.0f);
    KyGameEntityUtils::PlaceEntityAlongDirection({}, {1.0f, 0.0f}, true, 0, 0, entity->GetHandle());
    EXPECT_EQ(entity->GetScale().x, -2.0f);
    EXPECT_FALSE(KyGameEntityUtils::PlaceEntityAlongDirection({}, {1.0f, 0.0f}, false, 0, 0, entity->GetHandle()));
    EXPECT_EQ(entity->GetScale().x, 2.0f);
    // A handle that does not resolve only answers the flag.
    EXPECT_TRUE(KyGameEntityUtils::PlaceEntityAlongDirection({}, {}, true, 0, 1, KyEntityHandle()));
}

TEST_F(DisplayUtilsTest, FacingFollowsTheSignOfTheXScale)
{
    auto* entity = new KyEntity();
    const KyEntityHandle h = entity->GetHandle();
    EXPECT_EQ(KyGameEntityUtils::GetEntityFacing(h), KyGameEntityUtils::kFacingRight);
    // Only a negative x scale is left; zero counts as right, and so does a handle that does not
    // resolve.
    entity->SetScaleX(0.0f);
    EXPECT_EQ(KyGameEntityUtils::GetEntityFacing(h), KyGameEntityUtils::kFacingRight);
    entity->SetScaleX(-1.0f);
    EXPECT_EQ(KyGameEntityUtils::GetEntityFacing(h), KyGameEntityUtils::kFacingLeft);
    EXPECT_EQ(KyGameEntityUtils::GetEntityFacing(KyEntityHandle()), KyGameEntityUtils::kFacingRight);

    struct Case
    {
        float scale;
        uint8_t mode;
        bool faceLeft;
        float expected;
    };
    // The table pairs each mode with entities that face the named side already and with ones that
    // do not. An entity that is on the wanted side keeps its scale and is not flipped a second
    // time.
    const Case cases[] = {
        {1.0f, 1, true, -1.0f},   // mode 1 faces the named side
        {-1.0f, 1, true, -1.0f},
        {-1.0f, 1, false, 1.0f},
        {1.0f, 1, false, 1.0f},
        {1.0f, 2, true, 1.0f},    // other modes face the other side
        {-1.0f, 2, true, 1.0f},
        {1.0f, 2, false, -1.0f},
        {1.0f, 0, true, 1.0f},    // mode 0 does nothing
    };
    for (const Case& c : cases)
    {
        entity->SetScaleX(c.scale);
        KyGameEntityUtils::SetEntityFacing(h, c.mode, c.faceLeft);
        EXPECT_EQ(entity->GetScale().x, c.expected) << c.scale << " " << int(c.mode) << " " << c.faceLeft;
    }
}

TEST_F(DisplayUtilsTest, AnimationAtEndOnlyOnTheLastFrameAndThenStopped)
{
    // Four frames for the display clip, so frame 3 is the last one that is not the end.
    KyEntity* entity = MakeEntity(4, 3);
    const KyEntityHandle h = entity->GetHandle();
    KyFlashMovieClip* guy = Guy(entity);
    ASSERT_NE(guy, nullptr);
    EXPECT_EQ(KyGameEntityUtils::GetEntityTotalFrames(h), 4);

    guy->gotoAndPlay(uint16_t(3));
    guy->SetPlaying(true);
    EXPECT_EQ(KyGameEntityUtils::GetEntityCurrentFrame(h), 3);
    EXPECT_FALSE(KyGameEntityUtils::IsEntityAnimationAtEnd(h));
    EXPECT_TRUE(guy->IsPlaying());
    EXPECT_FALSE(KyGameEntityUtils::IsEntityAnimationStopped(h));

    // StepFrame moves to frame 4 and the clip is still playing, so the stop seen further down is
    // the work of the query alone.
    guy->StepFrame();
    ASSERT_EQ(guy->GetCurrentFrame(), 4);
    ASSERT_TRUE(guy->IsPlaying());
    // The query has a side effect: it stops a clip that has reached its last frame. That is why
    // the stopped query is asked after it and why the order of the two matters.
    EXPECT_TRUE(KyGameEntityUtils::IsEntityAnimationAtEnd(h));
    EXPECT_FALSE(guy->IsPlaying());
    EXPECT_TRUE(KyGameEntityUtils::IsEntityAnimationStopped(h));

    // Without a graphic component every query is neutral.
    auto* bare = new KyEntity();
    // No graphic at all answers false to both queries, unlike the clip without "guy" below, which
    // answers true to both.
    EXPECT_FALSE(KyGameEntityUtils::IsEntityAnimationAtEnd(bare->GetHandle()));
    EXPECT_FALSE(KyGameEntityUtils::IsEntityAnimationStopped(bare->GetHandle()));
    EXPECT_EQ(KyGameEntityUtils::GetEntityCurrentFrame(bare->GetHandle()), 0);
    // A graphic clip without "guy" reads as an empty clip: frame 0 of 0,
    // which is its end, and not playing.
    KyEntity* guyless = MakeEntity(4, 3, "anim");
    KyMovieClipRef none;
    EXPECT_FALSE(KyGameEntityUtils::GetEntityMovieClip(none, guyless->GetHandle()));
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(KyGameEntityUtils::GetEntityCurrentFrame(guyless->GetHandle()), 0);
    EXPECT_TRUE(KyGameEntityUtils::IsEntityAnimationAtEnd(guyless->GetHandle()));
    EXPECT_TRUE(KyGameEntityUtils::IsEntityAnimationStopped(guyless->GetHandle()));
}

// The one-look stop at the end leaves each drawing as the two queries asked
// one after the other do, and answers as the second of them.
TEST_F(DisplayUtilsTest, StopAtEndActsAndAnswersAsAtEndThenStopped)
{
    struct Case
    {
        const char* what;
        uint16_t frame;  // 0: no graphic component
        bool playing;
        const char* childName;
    };
    const Case cases[] = {
        {"playing before the end", 2, true, "guy"},   {"playing on the last frame", 4, true, "guy"},
        {"stopped before the end", 2, false, "guy"},  {"stopped on the last frame", 4, false, "guy"},
        {"no display clip", 1, true, "anim"},          {"no graphic", 0, true, "guy"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two equal entities per case: the first is asked the two queries in turn, the second gets
        // the single call. The results and the clips left behind are then compared.
        KyEntity* pair[2] = {};
        for (KyEntity*& entity : pair)
        {
            if (c.frame == 0)
            {
                // Frame 0 stands for an entity without a graphic component. It is noted in m_shown
                // by hand because it does not go through EntityShowing.
                entity = new KyEntity();
                m_shown.push_back(entity->GetHandle());
                continue;
            }
            entity = MakeEntity(4, 3, c.childName);
            KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(entity->GetHandle());
            ASSERT_NE(node, nullptr);
            // Looked up by the case's own child name, so the case without "guy" sets up and
            // compares its "anim" clip instead.
            KyFlashMovieClip* guy = KyClipTestBuilder::FindChild(node->GetClip(), c.childName);
            ASSERT_NE(guy, nullptr);
            guy->gotoAndPlay(c.frame);
            guy->SetPlaying(c.playing);
        }
        KyGameEntityUtils::IsEntityAnimationAtEnd(pair[0]->GetHandle());
        const bool expected = KyGameEntityUtils::IsEntityAnimationStopped(pair[0]->GetHandle());
        // Starts as true, so the case without a graphic passes only if the call writes false.
        bool drawn = true;
        EXPECT_EQ(KyGameEntityUtils::StopEntityAnimationAtEnd(pair[1]->GetHandle(), &drawn), expected);
        EXPECT_EQ(drawn, c.frame != 0);
        if (c.frame == 0)
            continue;
        // The clips are fetched again after the calls, and both frame and playing flag have to
        // agree between the two entities.
        const KyFlashMovieClip* shown[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(pair[i]->GetHandle());
            shown[i] = KyClipTestBuilder::FindChild(node->GetClip(), c.childName);
            ASSERT_NE(shown[i], nullptr);
        }
        EXPECT_EQ(shown[1]->GetCurrentFrame(), shown[0]->GetCurrentFrame());
        EXPECT_EQ(shown[1]->IsPlaying(), shown[0]->IsPlaying());
    }
}

TEST_F(DisplayUtilsTest, StopAndResumeKeepTheFrame)
{
    KyEntity* entity = MakeEntity(4, 3);
    KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(entity->GetHandle());
    ASSERT_NE(node, nullptr);
    KyGameEntityUtils::StopEntityAnimation(entity->GetHandle());
    EXPECT_FALSE(node->IsPlaying());
    KyGameEntityUtils::ResumeEntityAnimation(entity->GetHandle());
    EXPECT_TRUE(node->IsPlaying());
    // Stopping and resuming go through the graphic's root clip, and neither moves it off frame 1.
    EXPECT_EQ(node->GetCurrentFrame(), 1);
}

TEST_F(DisplayUtilsTest, PerpetualChildStartsAtTheTickOffsetAndNeverOnTheLastFrame)
{
    // Read once, as nothing in this test advances the animation tick between here and the last
    // comparison.
    const uint32_t tick = KyMovieClipObject::GetAnimationTick();
    struct Case
    {
        uint16_t frames;
        uint16_t offset;
    };
    // The sum of offset and tick is taken modulo one less than the frame count, so the last frame
    // is out of reach. At tick 0, nine frames and offset 100 give 100 % 8 + 1 = 5. With two frames
    // the remainder is always 0 and the start is always frame 1.
    const Case cases[] = {{2, 0}, {2, 7}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {9, 100}};
    for (const Case& c : cases)
    {
        KyEntity* entity = MakeEntity(4, c.frames);
        KyFlashMovieClip* perpetual = Perpetual(Guy(entity));
        ASSERT_NE(perpetual, nullptr);
        perpetual->SetPlaying(true);
        KyGameEntityUtils::StartPerpetualAnimation(GuyRef(entity), c.offset);
        const uint32_t expected = (c.offset + tick) % (c.frames - 1u) + 1u;
        EXPECT_EQ(perpetual->GetCurrentFrame(), expected) << c.frames << " " << c.offset;
        EXPECT_LT(perpetual->GetCurrentFrame(), c.frames);
        EXPECT_TRUE(perpetual->IsPlaying());  // moved without stopping
        if (c.frames == 2)
        {
            EXPECT_EQ(perpetual->GetCurrentFrame(), 1);
        }
    }
    // A one-frame child and a null clip are left alone.
    KyEntity* single = MakeEntity(4, 1);
    // With one frame the divisor would be zero, so the helper has to leave such a child where it
    // is.
    KyFlashMovieClip* perpetual = Perpetual(Guy(single));
    const uint16_t before = perpetual->GetCurrentFrame();
    KyGameEntityUtils::StartPerpetualAnimation(GuyRef(single), 5);
    EXPECT_EQ(perpetual->GetCurrentFrame(), before);
    // Nothing to compare here; the call has to return without touching a clip.
    KyGameEntityUtils::StartPerpetualAnimation(KyMovieClipRef(), 5);
}

TEST_F(DisplayUtilsTest, RandomAnimFrameDrawsFromTheCosmeticGeneratorOnly)
{
    // The fixed seed makes the 30 draws repeatable, both for the replay further down and for the
    // check that every frame comes up.
    KyRandNonDetNumManager::GetInstance()->Reseed(77);
    // The count of the game's own generator must not move. A cosmetic draw from it would shift
    // every later game draw.
    const uint32_t gameDraws = KyRandNumManager::GetInstance()->GetDrawCount();
    std::vector<uint16_t> frames;
    for (int i = 0; i < 30; ++i)
    {
        KyEntity* entity = MakeEntity(6, 2, "anim");
        KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(entity->GetHandle());
        KyFlashMovieClip* anim = node->GetChildByName("anim").GetClip();
        // Stopped first, so the playing flag below shows that the helper started the clip again.
        anim->SetPlaying(false);
        ASSERT_TRUE(KyGameEntityUtils::PlayRandomAnimFrame(entity));
        EXPECT_TRUE(anim->IsPlaying());
        frames.push_back(anim->GetCurrentFrame());
    }
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), gameDraws);
    // The same cosmetic seed gives the same frames; every frame 1-6 comes up.
    KyRandNonDetNumManager::GetInstance()->Reseed(77);
    for (uint16_t frame : frames)
    {
        EXPECT_EQ(KyRandNonDetNumManager::GetInstance()->RandIndex(6) + 1, frame);
    }
    std::vector<uint16_t> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));

    // One frame: frame 1 without a draw; no "anim" child or no clip: false.
    KyEntity* single = MakeEntity(1, 2, "anim");
    // Counted just before the call, so that the one-frame clip is seen to start without using up a
    // number.
    const uint32_t draws = KyRandNonDetNumManager::GetInstance()->GetDrawCount();
    EXPECT_TRUE(KyGameEntityUtils::PlayRandomAnimFrame(single));
    EXPECT_EQ(KyRandNonDetNumManager::GetInstance()->GetDrawCount(), draws);
    EXPECT_FALSE(KyGameEntityUtils::PlayRandomAnimFrame(MakeEntity(3, 2, "guy")));
    EXPECT_FALSE(KyGameEntityUtils::PlayRandomAnimFrame(new KyEntity()));
    EXPECT_FALSE(KyGameEntityUtils::PlayRandomAnimFrame(nullptr));
}

TEST_F(DisplayUtilsTest, PlayingALabelHoldsItsFrameAndTellsTheEntity)
{
    // Root frames: 1 "idle" (places "blink", removed on 2), 2, 3 "run"
    // (places "legs"), 4. The nested clips have 5 frames each.
    m_clips.Sprite(200, 5);
    m_clips.Sprite(201, 5);
    // The last two numbers of a placement are the frame where the child appears and the frame that
    // removes it, with 0 for never. "blink" lives on frame 1 only and "legs" from frame 3 to the
    // end.
    m_clips.Sprite(202, 4, {{200, "blink", 0, 0, 1, 2}, {201, "legs", 0, 0, 3, 0}}, {"idle", "", "run", ""});
    m_clips.Export("runner", 202);
    KyEntity* entity = EntityShowing("runner");
    const KyEntityHandle h = entity->GetHandle();
    std::vector<uint8_t> changes;  // flags of each "AnimationChanged"
    auto* listener = new RecordingComponent("listener", 5);
    // The flags are recorded and not just counted, because the message has to be marked as coming
    // from the entity itself.
    listener->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == KyHash("AnimationChanged").GetValue())
            changes.push_back(message.GetFlags());
        return int32_t(kMsgResultHandled);
    };
    entity->AddComponent(listener);
    KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(h);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), entity);
    // Set playing first, so the hold on the label's frame below is seen to come from the call.
    node->GetClip()->SetPlaying(true);

    // The root holds on the label's frame; the clips placed there play on.
    KyGameEntityUtils::PlayEntityAnimation(h, "run", false);
    EXPECT_EQ(node->GetCurrentFrame(), 3);
    EXPECT_FALSE(node->IsPlaying());
    KyFlashMovieClip* legs = KyClipTestBuilder::FindChild(node->GetClip(), "legs");
    ASSERT_NE(legs, nullptr);
    EXPECT_TRUE(legs->IsPlaying());
    EXPECT_EQ(changes, (std::vector<uint8_t>{KyEntityMessage::kFlagFromOwnEntity}));

    // Without restart a clip already on the label keeps its nested clips where
    // they are; with restart they start over.
    legs->StepFrame();
    legs->StepFrame();
    ASSERT_EQ(legs->GetCurrentFrame(), 3);
    KyGameEntityUtils::PlayEntityAnimation(h, "run", false);
    // The child is looked up again after each call and not read through the old pointer, since
    // going back to a label may place a new clip.
    EXPECT_EQ(KyClipTestBuilder::FindChild(node->GetClip(), "legs")->GetCurrentFrame(), 3);
    KyGameEntityUtils::PlayEntityAnimation(h, "run", true);
    EXPECT_EQ(node->GetCurrentFrame(), 3);
    EXPECT_EQ(KyClipTestBuilder::FindChild(node->GetClip(), "legs")->GetCurrentFrame(), 1);

    // A label on frame 1 restarts by way of frame 2.
    KyGameEntityUtils::PlayEntityAnimation(h, "idle", false);
    KyFlashMovieClip* blink = KyClipTestBuilder::FindChild(node->GetClip(), "blink");
    ASSERT_NE(blink, nullptr);
    blink->StepFrame();
    ASSERT_EQ(blink->GetCurrentFrame(), 2);
    // Frame 2 removes "blink", so stepping there and back places it again at frame 1. A jump from
    // frame 1 to frame 1 would leave it on frame 2.
    KyGameEntityUtils::PlayEntityAnimation(h, "idle", true);
    EXPECT_EQ(node->GetCurrentFrame(), 1);
    EXPECT_EQ(KyClipTestBuilder::FindChild(node->GetClip(), "blink")->GetCurrentFrame(), 1);
    // Three calls for "run" and two for "idle". The entity is told each time, even when the clip
    // was on the label already.
    EXPECT_EQ(changes.size(), 5u);

    EXPECT_TRUE(KyGameEntityUtils::EntityHasFrameLabel(h, "run"));
    EXPECT_FALSE(KyGameEntityUtils::EntityHasFrameLabel(h, "jump"));

    // No clip, no graphic component or no entity: nothing happens, nobody is told.
    auto* bare = new KyEntity();
    // A graphic component that was given no name has no clip, which is a different case from
    // having no component.
    bare->AddComponent(new KyGraphicComponent());
    auto* bareListener = new RecordingComponent("bare", 5);
    bool told = false;
    bareListener->m_onMessage = [&](KyEntityMessage&) {
        told = true;
        return int32_t(kMsgResultHandled);
    };
    bare->AddComponent(bareListener);
    KyGameEntityUtils::PlayEntityAnimation(bare->GetHandle(), "run", true);
    KyGameEntityUtils::PlayEntityAnimation(KyEntityHandle(), "run", true);
    EXPECT_FALSE(told);
    EXPECT_FALSE(KyGameEntityUtils::EntityHasFrameLabel(bare->GetHandle(), "run"));
}

TEST_F(DisplayUtilsTest, ChildClipOffsetIsTheNestedClipsOriginFromTheEntity)
{
    // guy at (2, 1) holds "muzzle" at (12, -5) and "gunarm" at (3, 4), which
    // holds "tip" at (10, 0).
    m_clips.Sprite(300, 1);
    m_clips.Sprite(301, 1, {{300, "tip", 10.0f, 0.0f}});
    m_clips.Sprite(302, 1, {{300, "muzzle", 12.0f, -5.0f}, {301, "gunarm", 3.0f, 4.0f}});
    m_clips.Sprite(303, 1, {{302, "guy", 2.0f, 1.0f}});
    m_clips.Export("gunner", 303);
    KyEntity* entity = EntityShowing("gunner");
    // A position away from the origin shows that the result is measured from the entity: 100 and
    // 50 do not appear in the expected values.
    entity->SetPosition(100.0f, 50.0f);
    const KyEntityHandle h = entity->GetHandle();

    struct Case
    {
        const char* child;
        float scaleX;
        float x, y;
    };
    // Offsets add up along the nesting. The muzzle is at (2 + 12, 1 - 5) = (14, -4) and the tip at
    // (2 + 3 + 10, 1 + 4 + 0) = (15, 5). A negative x scale turns 14 into -14 and leaves y alone.
    const Case cases[] = {
        {nullptr, 1.0f, 14.0f, -4.0f},   // "muzzle" by default
        {"tip", 1.0f, 15.0f, 5.0f},      // found at any depth
        {nullptr, -1.0f, -14.0f, -4.0f}, // facing left mirrors it
    };
    for (const Case& c : cases)
    {
        entity->SetScaleX(c.scaleX);
        // Starts at a value that no case expects, so a call that returns true without writing
        // would fail.
        Math::KyVector2 offset(-1.0f, -1.0f);
        ASSERT_TRUE(KyGameEntityUtils::GetChildClipOffset(h, offset, c.child)) << (c.child ? c.child : "muzzle");
        EXPECT_NEAR(offset.x, c.x, 1e-3f) << (c.child ? c.child : "muzzle") << " " << c.scaleX;
        EXPECT_NEAR(offset.y, c.y, 1e-3f) << (c.child ? c.child : "muzzle") << " " << c.scaleX;
    }

    // No such clip, no graphic clip, no entity: false and the output untouched.
    Math::KyVector2 untouched(7.0f, 8.0f);
    EXPECT_FALSE(KyGameEntityUtils::GetChildClipOffset(h, untouched, "barrel"));
    // The helper takes a single instance name at any depth. A dotted path is not followed and
    // counts as not found.
    EXPECT_FALSE(KyGameEntityUtils::GetChildClipOffset(h, untouched, "guy.muzzle"));
    auto* bare = new KyEntity();
    bare->AddComponent(new KyGraphicComponent());
    EXPECT_FALSE(KyGameEntityUtils::GetChildClipOffset(bare->GetHandle(), untouched));
    EXPECT_FALSE(KyGameEntityUtils::GetChildClipOffset(KyEntityHandle(), untouched));
    EXPECT_EQ(untouched.x, 7.0f);
    EXPECT_EQ(untouched.y, 8.0f);
}

// A character clip to dress: root > "guy" > "gunarm" > gun (symbol
// "duvev.gun1"), "arm" > gun, "visor" and a hat (symbol "duvev.hat0",
// instance "lid") with a "perpetual" child. Without the gun arm the
// gun sits in "backpack" instead.
class EquipmentDisplayTest : public DisplayUtilsTest
{
protected:
    // A prime number of start frames (n - 1), so that the clip's offset shows.
    static constexpr uint16_t kPerpetualFrames = 200;

    void SetUp() override
    {
        DisplayUtilsTest::SetUp();
        m_clips.Sprite(400, kPerpetualFrames);                  // perpetual
        m_clips.Sprite(401, 4);                                 // gun
        m_clips.Sprite(402, 4, {{400, "perpetual"}});           // hat
        m_clips.Sprite(403, 4);                                 // visor
        // These symbol names belong to the sprite itself, whereas "held", "carried" and "lid" name
        // single placements of it. The cases below depend on the two kinds of name being
        // different.
        m_clips.SetExportName(401, "duvev.gun1");
        m_clips.SetExportName(402, "duvev.hat0");
        m_clips.Sprite(404, 1, {{401, "held"}});                // gun arm
        // The same gun sprite is placed in the gun arm and in the arm, so an entry for its symbol
        // has two clips to change.
        m_clips.Sprite(405, 1, {{401, "carried"}});             // arm
        m_clips.Sprite(406, 1, {{404, "gunarm"}, {405, "arm"}, {402, "lid"}, {403, "visor"}});
        m_clips.Sprite(407, 1, {{406, "guy"}});
        m_clips.Export("hero", 407);
        m_clips.Sprite(408, 1, {{401, "carried"}});             // backpack
        m_clips.Sprite(409, 1, {{408, "backpack"}, {402, "lid"}});
        m_clips.Sprite(410, 1, {{409, "guy"}});
        m_clips.Export("armless", 410);
    }

    KyMovieClipObject* Dressed(const char* exported, const std::vector<KyEquipmentDisplayData>& infos)
    {
        // The entity is noted for TearDown, so the returned node stays valid to the end of the
        // test although nobody keeps the entity here.
        KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(EntityShowing(exported)->GetHandle());
        EXPECT_NE(node, nullptr);
        KyGameEntityUtils::ApplyEquipmentDisplayInfos(infos, node);
        return node;
    }
    static KyEquipmentDisplayData Info(const char* name, bool named, bool hidden, uint8_t frame, bool perpetual = false)
    {
        KyEquipmentDisplayData info;
        info.attachmentName = name;
        // This flag chooses how the name is looked up: set for the symbol a clip was placed from,
        // clear for its instance name.
        info.useNamedClip = named ? 1 : 0;
        info.hidden = hidden ? 1 : 0;
        info.frame = frame;
        info.perpetual = perpetual ? 1 : 0;
        return info;
    }
    // "frame/shown" of the clip at the path of instance names.
    static std::string State(KyMovieClipObject* node, const char* path)
    {
        // Looks the clip up by instance names from the root, independent of the lookup that the
        // entries use.
        const KyFlashMovieClip* clip = node->GetChildByPath(path).GetClip();
        if (clip == nullptr)
            return "missing";
        // Visibility is read from the clip's own flag. A clip that is hidden still has a frame,
        // and the cases check both.
        const bool shown = (clip->GetClipFlags() & KyFlashMovieClip::kClipVisible) != 0;
        return std::to_string(clip->GetCurrentFrame()) + (shown ? "/shown" : "/hidden");
    }
};

TEST_F(EquipmentDisplayTest, EachEntryMovesAndShowsTheClipItNames)
{
    struct Case
    {
        const char* label;
        const char* exported;
        std::vector<KyEquipmentDisplayData> infos;
        std::vector<std::pair<const char*, const char*>> expected;  // path, state
    };
    // Each case dresses a fresh entity, so "1/shown" means that no entry reached the clip. A
    // symbol given as an instance name, or the other way round, therefore has to leave the hat at
    // "1/shown".
    const Case cases[] = {
        {"the gun shows on the gun arm and on the arm", "hero", {Info("duvev.gun1", true, false, 3)},
         {{"guy.gunarm.held", "3/shown"}, {"guy.arm.carried", "3/shown"}}},
        {"a hidden gun hides in both places", "hero", {Info("duvev.gun1", true, true, 2)},
         {{"guy.gunarm.held", "2/hidden"}, {"guy.arm.carried", "2/hidden"}}},
        {"without a gun arm the gun is found like any symbol", "armless", {Info("duvev.gun1", true, true, 2)},
         {{"guy.backpack.carried", "2/hidden"}}},
        {"by the symbol it was placed from", "hero", {Info("duvev.hat0", true, false, 4)},
         {{"guy.lid", "4/shown"}, {"guy.visor", "1/shown"}}},
        {"an instance name names no symbol", "hero", {Info("lid", true, true, 3)}, {{"guy.lid", "1/shown"}}},
        {"by instance name", "hero", {Info("visor", false, true, 2)}, {{"guy.visor", "2/hidden"}}},
        {"a symbol names no instance", "hero", {Info("duvev.hat0", false, true, 3)}, {{"guy.lid", "1/shown"}}},
        {"in list order, the last entry wins", "hero", {Info("visor", false, true, 2), Info("visor", false, false, 3)},
         {{"guy.visor", "3/shown"}}},
        {"frame 0 is the last frame", "hero", {Info("visor", false, false, 0)}, {{"guy.visor", "4/shown"}}},
    };
    for (const Case& c : cases)
    {
        KyMovieClipObject* node = Dressed(c.exported, c.infos);
        for (const auto& [path, state] : c.expected)
            EXPECT_EQ(State(node, path), state) << c.label << ": " << path;
    }
    // Without a node there is nothing to dress, and the call has to return quietly.
    KyGameEntityUtils::ApplyEquipmentDisplayInfos({Info("visor", false, true, 2)}, nullptr);
}

TEST_F(EquipmentDisplayTest, PerpetualEntriesStartTheirChildAtTheClipsOffset)
{
    KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(EntityShowing("hero")->GetHandle());
    ASSERT_NE(node, nullptr);
    KyFlashMovieClip* perpetual = node->GetChildByPath("guy.lid.perpetual").GetClip();
    ASSERT_NE(perpetual, nullptr);
    perpetual->GotoFrame(kPerpetualFrames, false);  // the last frame, which a start never picks
    perpetual->SetPlaying(true);

    // The same entry without the perpetual flag moves the hat to frame 2 but leaves the child on
    // frame 200, so the second call alone is the cause of the new start.
    KyGameEntityUtils::ApplyEquipmentDisplayInfos({Info("duvev.hat0", true, false, 2, false)}, node);
    EXPECT_EQ(perpetual->GetCurrentFrame(), kPerpetualFrames);
    KyGameEntityUtils::ApplyEquipmentDisplayInfos({Info("duvev.hat0", true, false, 2, true)}, node);
    // The start offset is the low 16 bits of the node's address, so two characters dressed on the
    // same tick need not run in step. The sum is formed in 32 bits and cannot wrap, as two 16-bit
    // numbers add up to at most 131070.
    const uint32_t offset = uint16_t(reinterpret_cast<uintptr_t>(node));
    const uint32_t tick = uint16_t(KyMovieClipObject::GetAnimationTick());
    // The result lies between 1 and 199. The child was put on frame 200 above, so a call that did
    // nothing cannot match it.
    const uint32_t expected = (offset + tick) % (kPerpetualFrames - 1u) + 1u;
    EXPECT_EQ(perpetual->GetCurrentFrame(), expected);
    EXPECT_TRUE(perpetual->IsPlaying());
}

TEST_F(DisplayUtilsTest, ContactQueriesWithoutCollisionAreFalse)
{
    auto* entity = new KyEntity();
    const KyEntityHandle h = entity->GetHandle();
    // An entity without a collision component counts as touching nothing. The last query takes the
    // entity itself and has to accept null.
    EXPECT_FALSE(KyGameEntityUtils::IsCollisionFlagSet(h));
    EXPECT_FALSE(KyGameEntityUtils::IsTouchingWall(h));
    EXPECT_FALSE(KyGameEntityUtils::IsMovingIntoWall(h, 1.0f));
    EXPECT_FALSE(KyGameEntityUtils::IsEntityMovingIntoWall(nullptr, 1.0f));
}

// A character's equipment frame stats name the clip they move; the frame
// travels as a byte (0 is the clip's last frame) and any other stat asks for
// nothing.
TEST(EquipmentFrameStatTest, EachFrameStatNamesItsClipAndOtherStatsNone)
{
    const struct
    {
        const char* stat;
        const char* clip;  // null: not a frame stat
    } cases[] = {
        {"headframe", "headclip"}, {"shoulderframe", "armor"}, {"backpackframe", "pack"}, {"headclip", nullptr},
        {"maxhealth", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stat);
        KyEquipmentDisplayData display;
        // Preset so that a refused stat is seen to leave the output alone, both the name here and
        // the frame of 0 checked below.
        display.attachmentName = "untouched";
        const bool asked = KyGameEntityUtils::EquipmentDisplayForFrameStat(KyHash::Compute(c.stat), 7, display);
        EXPECT_EQ(asked, c.clip != nullptr);
        EXPECT_STREQ(display.attachmentName.CStr(), c.clip != nullptr ? c.clip : "untouched");
        EXPECT_EQ(display.frame, c.clip != nullptr ? 7 : 0);
        EXPECT_EQ(display.hidden, 0);
    }
    KyEquipmentDisplayData wide;
    // The frame is cut to a byte: 258 - 256 = 2. By the same cut a value of 256 would become 0,
    // which asks for the last frame.
    ASSERT_TRUE(KyGameEntityUtils::EquipmentDisplayForFrameStat(KyHash::Compute("backpackframe"), 258, wide));
    EXPECT_EQ(wide.frame, 2);
}
}  // namespace

// The worn hat on the shipped player clip: the player's template lists the
// three hat pieces, the clip holds them, and the equipment display puts each
// on the worn hat's frame through the poses (no hat until one is worn).
namespace
{
// In the order in which the template lists them, since the test compares the two lists entry by
// entry.
constexpr const char* kPieces[] = {"duvev.hat0", "duvev.hat1", "duvev.hat2"};

class PlayerHatDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        // Any allocator left by an earlier test is dropped first, so that Init sets the pool sizes
        // on a fresh one. The shipped clip needs far more objects than the hand-made clips.
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 2048;
        sizes.m_graphics = 4096;
        sizes.m_colorTransforms = 2048;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        // The tables get their capacity before the file is loaded, because loading and creating
        // the clip fill them.
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/duvev", "duvev");
        KyMovieClipHandle::NewMovieClip(m_handle, "duvev");
    }
    void TearDown() override
    {
        // The handle lets go of the clip first, then the finished nodes are processed. The tables
        // and the clip manager follow, and the allocator that the clips' objects come from goes
        // last.
        m_handle.Release();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyFlashObjectAllocator::DestroyInstance();
    }
    // The equipment list of the shipped player template.
    static std::vector<KyEquipmentDisplayData> TemplateItems()
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.LoadFile(KY_SOURCE_DIR "/data/design/character/duvev.xml"), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement* root = document.RootElement();
        const tinyxml2::XMLElement* element = nullptr;
        // Goes down from the root through the first child of each level until an element has an
        // equipment display directly below it. The depth of the template is thus left open, but
        // later siblings are not searched.
        for (const tinyxml2::XMLElement* e = root; e != nullptr && element == nullptr; e = e->FirstChildElement())
            element = e->FirstChildElement("equipmentdisplay");
        KyEquipmentDisplayComponent display;
        EXPECT_TRUE(display.ReadXml(element)) << "the player's template has an equipment display";
        // Returned as a copy, because the component that read the items ends with this method.
        return display.GetItems();
    }
    // The frame each hat piece shows (0 for a piece the clip lacks).
    std::vector<int> PieceFrames()
    {
        std::vector<int> frames;
        for (const char* piece : kPieces)
        {
            // The pieces are found by the symbol they were placed from, the same kind of name the
            // template's entries use.
            KyMovieClipRef clip = m_handle.Get()->FindDescendantBySecondName(piece);
            // A hidden piece counts as 0 just like a missing one, so a match on the frame also
            // proves that the piece can be seen.
            frames.push_back(clip.IsValid() && clip.IsVisible() ? int(clip.GetCurrentFrame()) : 0);
        }
        return frames;
    }

    KyMovieClipHandle m_handle;
};
}  // namespace

TEST_F(PlayerHatDisplayTest, TheWornHatShowsOnEveryPieceThroughThePoses)
{
    ASSERT_NE(m_handle.Get(), nullptr);
    std::vector<KyEquipmentDisplayData> items = TemplateItems();
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_STREQ(items[i].attachmentName.CStr(), kPieces[i]);
        EXPECT_EQ(items[i].useNamedClip, 1);
    }
    KyMovieClipObject* alien = m_handle.Get();
    // The last frame of a hat piece is the empty one, so its number equals the frame count. At
    // least three frames are needed for frame 2, used below, to be a real hat.
    const uint16_t none = alien->FindDescendantBySecondName(kPieces[0]).GetTotalFrames();
    ASSERT_GE(none, 3) << "a frame per hat and the empty last one";
    // The entries are applied just as the template gives them, which has to put all three pieces
    // on the empty last frame.
    KyGameEntityUtils::ApplyEquipmentDisplayInfos(items, alien);
    EXPECT_EQ(PieceFrames(), std::vector<int>(3, none)) << "no hat until one is worn";

    // The crown (hats.xml frame 2), kept through a run, a jump and a roll.
    for (KyEquipmentDisplayData& item : items)
        item.frame = 2;
    for (const char* pose : {"idle", "run", "jump", "roll", "land"})
    {
        alien->GotoAndPlayLabel(pose);
        // Dressed again after each change of pose, since a jump to another label may place the
        // pieces anew at their first frame.
        KyGameEntityUtils::ApplyEquipmentDisplayInfos(items, alien);
        // The pieces hold their frame while the pose plays on.
        for (int tick = 0; tick < 4; ++tick)
        {
            // Checked before each tick, so the first round covers the pose as it was just dressed
            // and the other three cover it while it plays.
            EXPECT_EQ(PieceFrames(), std::vector<int>(3, 2)) << pose << " tick " << tick;
            alien->Tick(1.0f / 30.0f);
        }
    }
}
