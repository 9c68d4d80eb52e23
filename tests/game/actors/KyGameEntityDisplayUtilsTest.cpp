#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyGameEntityUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tools/KySwfTagWriter.h"

using namespace KyEntityTest;

namespace
{
// Hands out the clip node the test gave each entity.
class FakeClipSource : public KyGraphicClipSource
{
public:
    KyMovieClipObject* GetGraphicClip(const KyEntity& entity) const override
    {
        auto it = m_clips.find(&entity);
        return it != m_clips.end() ? it->second : nullptr;
    }
    std::map<const KyEntity*, KyMovieClipObject*> m_clips;
};

// Entities and animation clips built from tag streams: a root clip holding the
// display clip "guy", which holds a "perpetual" child.
class DisplayUtilsTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 512;
        sizes.m_graphics = 8;
        sizes.m_colorTransforms = 8;
        sizes.m_bitmaps = 2;
        sizes.m_plainObjects = 2;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        m_parser = std::make_unique<KyFlashParser>();
        KyGameEntityUtils::SetGraphicClipSource(&m_source);
    }
    void TearDown() override
    {
        KyGameEntityUtils::SetGraphicClipSource(nullptr);
        m_nodes.clear();
        m_parser.reset();
        KyFlashObjectAllocator::DestroyInstance();
        EntityFixture::TearDown();
    }

    KyFlashMovieClip* DefineSprite(uint16_t id, uint16_t frames, const std::vector<uint8_t>& timeline)
    {
        KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        clip->SetDefinition(m_parser.get(), id, frames);
        clip->CopyTimeline(timeline.data(), uint32_t(timeline.size()));
        m_parser->SetDefining(true);
        clip->PreParse();
        m_parser->SetDefining(false);
        m_parser->SetLoaded(true);
        m_parser->AddCharacter(id, clip);
        clip->Release();
        return clip;
    }
    static std::vector<uint8_t> Frames(uint16_t count, int32_t childId = -1, const char* childName = nullptr)
    {
        KySwfTagWriter w;
        if (childId >= 0)
        {
            KySwfTagWriter::Place p;
            p.m_depth = 1;
            p.m_characterId = childId;
            p.m_name = childName;
            w.PlaceObject(p);
        }
        for (uint16_t f = 0; f < count; ++f)
            w.ShowFrame();
        w.End();
        return w.m_bytes;
    }

    // An entity whose graphic clip holds "guy" (guyFrames frames) holding
    // "perpetual" (perpetualFrames frames).
    KyEntity* MakeEntity(uint16_t guyFrames, uint16_t perpetualFrames, const char* childName = "guy")
    {
        const uint16_t base = m_nextId;
        m_nextId = uint16_t(m_nextId + 3);
        DefineSprite(base, perpetualFrames, Frames(perpetualFrames));
        DefineSprite(uint16_t(base + 1), guyFrames, Frames(guyFrames, base, "perpetual"));
        KyFlashMovieClip* root = DefineSprite(uint16_t(base + 2), 1, Frames(1, base + 1, childName));
        KySmartPointer<KyMovieClipObject> node(new KyMovieClipObject());
        KyFlashCharacter* instance = root->Instance();
        node->SetClip(static_cast<KyFlashMovieClip*>(instance));
        instance->Release();
        node->GetClip()->GotoFrame(1, false);
        node->GetClip()->SetPlaying(true);
        auto* entity = new KyEntity();
        m_source.m_clips[entity] = node.Get();
        m_nodes.push_back(node);
        return entity;
    }
    static KyFlashMovieClip* Guy(const KyEntity* entity)
    {
        KyFlashMovieClip* guy = nullptr;
        EXPECT_TRUE(KyGameEntityUtils::GetEntityMovieClip(guy, entity->GetHandle()));
        return guy;
    }
    static KyFlashMovieClip* Perpetual(KyFlashMovieClip* guy)
    {
        const uint16_t id = guy->GetParser()->GetNameTable().FindName("perpetual");
        return static_cast<KyFlashMovieClip*>(guy->GetDisplayList().FindChildByName(int16_t(id)));
    }

    FakeClipSource m_source;
    std::unique_ptr<KyFlashParser> m_parser;
    std::vector<KySmartPointer<KyMovieClipObject>> m_nodes;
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
        entity->SetRotation(12.0f);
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

    guy->StepFrame();
    ASSERT_EQ(guy->GetCurrentFrame(), 4);
    ASSERT_TRUE(guy->IsPlaying());
    EXPECT_TRUE(KyGameEntityUtils::IsEntityAnimationAtEnd(h));
    EXPECT_FALSE(guy->IsPlaying());
    EXPECT_TRUE(KyGameEntityUtils::IsEntityAnimationStopped(h));

    // Without a graphic clip every query is neutral.
    auto* bare = new KyEntity();
    EXPECT_FALSE(KyGameEntityUtils::IsEntityAnimationAtEnd(bare->GetHandle()));
    EXPECT_FALSE(KyGameEntityUtils::IsEntityAnimationStopped(bare->GetHandle()));
    EXPECT_EQ(KyGameEntityUtils::GetEntityCurrentFrame(bare->GetHandle()), 0);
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
    EXPECT_EQ(node->GetCurrentFrame(), 1);
}

TEST_F(DisplayUtilsTest, PerpetualChildStartsAtTheTickOffsetAndNeverOnTheLastFrame)
{
    const uint32_t tick = KyMovieClipObject::GetAnimationTick();
    struct Case
    {
        uint16_t frames;
        uint16_t offset;
    };
    const Case cases[] = {{2, 0}, {2, 7}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {9, 100}};
    for (const Case& c : cases)
    {
        KyEntity* entity = MakeEntity(4, c.frames);
        KyFlashMovieClip* guy = Guy(entity);
        KyFlashMovieClip* perpetual = Perpetual(guy);
        ASSERT_NE(perpetual, nullptr);
        perpetual->SetPlaying(true);
        KyGameEntityUtils::StartPerpetualAnimation(guy, c.offset);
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
    KyFlashMovieClip* perpetual = Perpetual(Guy(single));
    const uint16_t before = perpetual->GetCurrentFrame();
    KyGameEntityUtils::StartPerpetualAnimation(Guy(single), 5);
    EXPECT_EQ(perpetual->GetCurrentFrame(), before);
    KyGameEntityUtils::StartPerpetualAnimation(nullptr, 5);
}

TEST_F(DisplayUtilsTest, RandomAnimFrameDrawsFromTheCosmeticGeneratorOnly)
{
    KyRandNonDetNumManager::GetInstance()->Reseed(77);
    const uint32_t gameDraws = KyRandNumManager::GetInstance()->GetDrawCount();
    std::vector<uint16_t> frames;
    for (int i = 0; i < 30; ++i)
    {
        KyEntity* entity = MakeEntity(6, 2, "anim");
        KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(entity->GetHandle());
        KyFlashMovieClip* anim = node->GetChildClipByName("anim");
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
    const uint32_t draws = KyRandNonDetNumManager::GetInstance()->GetDrawCount();
    EXPECT_TRUE(KyGameEntityUtils::PlayRandomAnimFrame(single));
    EXPECT_EQ(KyRandNonDetNumManager::GetInstance()->GetDrawCount(), draws);
    EXPECT_FALSE(KyGameEntityUtils::PlayRandomAnimFrame(MakeEntity(3, 2, "guy")));
    EXPECT_FALSE(KyGameEntityUtils::PlayRandomAnimFrame(new KyEntity()));
    EXPECT_FALSE(KyGameEntityUtils::PlayRandomAnimFrame(nullptr));
}

TEST_F(DisplayUtilsTest, ContactQueriesWithoutCollisionAreFalse)
{
    auto* entity = new KyEntity();
    const KyEntityHandle h = entity->GetHandle();
    EXPECT_FALSE(KyGameEntityUtils::IsCollisionFlagSet(h));
    EXPECT_FALSE(KyGameEntityUtils::IsTouchingWall(h));
    EXPECT_FALSE(KyGameEntityUtils::IsMovingIntoWall(h, 1.0f));
    EXPECT_FALSE(KyGameEntityUtils::IsEntityMovingIntoWall(nullptr, 1.0f));
}
}  // namespace
