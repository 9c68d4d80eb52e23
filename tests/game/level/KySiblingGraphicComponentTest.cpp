/*
 * Checks a component that shows a clip in a game layer instead of under its entity, and moves that
 * clip along on each unpaused PostTick. Make() reads an entity from XML, which also initialises
 * the component, so the clip can be examined at once, while later changes to the entity need a
 * Tick() to show. The layers reach the component through KyGameServices, which SetUp must fill
 * before the first Make(). The two tests cover following, copying and removal, then the choice of
 * the start frame.
 */
#include "game/level/KySiblingGraphicComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "game/level/KyLevelLayers_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyGameLayerManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// Entities with a sibling graphic read from XML, the clips "door" (5 frames)
// and "dot" (1 frame), and the game's layers.
class SiblingGraphicTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(2, 5);
        m_clips.Export("door", 2);
        m_clips.Sprite(3, 1);
        m_clips.Export("dot", 3);
        m_layers.Initialize();
        // Published after Initialize(), so the default layer exists when a component looks for it.
        // TearDown clears the pointer because m_layers belongs to the fixture and dies with it.
        KyGameServices::Get().m_layerManager = &m_layers;
    }
    void TearDown() override
    {
        KyGameServices::Get().m_layerManager = nullptr;
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    KyEntity* Make(const std::string& body, int32_t depth = 100)
    {
        const std::string text = "<entity><siblinggraphic serial=\"1\">" + body + "</siblinggraphic></entity>";
        tinyxml2::XMLDocument document;
        document.Parse(text.c_str());
        auto* entity = new KyEntity();
        // Must come before ReadXml, which creates the clip: the first depth check expects 100 - 3
        // = 97 without any tick.
        entity->SetDepth(depth);
        EXPECT_TRUE(entity->ReadXml(document.RootElement()));  // also initialises the components
        return entity;
    }
    void Tick(bool paused = false)
    {
        KyEntityMessage tick{KyHash("PostTick")};
        tick.SetArgument(1.0f / 60.0f);
        tick.SetResult(paused);
        Mgr()->SendMsgToSubscribers(tick);
    }

    KyClipTestBuilder m_clips;
    KyGameLayerManager m_layers{nullptr};
};

TEST_F(SiblingGraphicTest, LivesInTheDefaultLayerAndFollowsThePositionOnly)
{
    KyLayer* layer = m_layers.GetLayer(KySiblingGraphicComponent::kDefaultLayer);
    // The count before the clip is added; after Destroy() the layer must be back to it.
    const int32_t before = layer->GetChildCount();
    KyEntity* entity = Make("<asset>door</asset><zoffset>-3</zoffset><playback>holdonframe</playback>");
    auto* sibling = entity->GetComponent<KySiblingGraphicComponent>();
    ASSERT_NE(sibling, nullptr);
    KyMovieClipObject* clip = sibling->GetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(KySiblingGraphicComponent::kDefaultLayer)));
    EXPECT_EQ(clip->GetDepth(), 97);
    // "holdonframe" is read as play mode 3; without a playback element the mode is 4, as the next
    // test shows.
    EXPECT_EQ(clip->GetPlayMode(), 3);
    EXPECT_NE(clip->GetClipFlags() & KyMovieClipObject::kClipWorldUnits, 0);

    // Four properties change, but just two carry over: position is copied and depth becomes 120 -
    // 3 = 117, while scale and rotation keep their defaults.
    entity->SetPosition(5.0f, -2.0f);
    entity->SetScale(2.0f, 2.0f);
    entity->SetRotation(30.0f);
    entity->SetDepth(120);
    Tick(true);  // paused: nothing follows
    EXPECT_EQ(clip->GetPosition().x, 0.0f);
    Tick();
    EXPECT_EQ(clip->GetPosition().x, 5.0f);
    EXPECT_EQ(clip->GetPosition().y, -2.0f);
    EXPECT_EQ(clip->GetScale().x, 1.0f);
    EXPECT_EQ(clip->GetRotation(), 0.0f);
    EXPECT_EQ(clip->GetDepth(), 117);

    // A copy takes the settings, not the clip; removal takes the clip away.
    std::unique_ptr<KyComponentBase> copy(KySiblingGraphicComponent::Clone(sibling));
    auto* copied = static_cast<KySiblingGraphicComponent*>(copy.get());
    EXPECT_EQ(copied->GetDepthOffset(), -3);
    EXPECT_EQ(copied->GetPlayMode(), 3);
    EXPECT_EQ(copied->GetClip(), nullptr);
    entity->Destroy();
    EXPECT_EQ(layer->GetChildCount(), before);
    EXPECT_EQ(sibling->GetClip(), nullptr);
    // The component has no clip any more, and a tick must cope with that.
    Tick();
}

TEST_F(SiblingGraphicTest, RandomStopStartsOnARandomFrameAndPlaysOn)
{
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    // The start frame is random, so the test counts draws from the generator instead of expecting
    // a given frame. Creating the clip must use exactly one.
    const uint32_t draws = random->GetDrawCount();
    KyEntity* door = Make("<asset>door</asset><worldspace>0</worldspace><occluder>false</occluder>");
    auto* sibling = door->GetComponent<KySiblingGraphicComponent>();
    EXPECT_EQ(sibling->GetPlayMode(), 4);
    EXPECT_FALSE(sibling->IsWorldSpace());
    EXPECT_FALSE(sibling->IsOccluder());
    KyMovieClipObject* clip = sibling->GetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(random->GetDrawCount(), draws + 1);
    // Frames count from 1, so a five-frame clip may start anywhere from 1 to 5.
    EXPECT_GE(clip->GetCurrentFrame(), 1);
    EXPECT_LE(clip->GetCurrentFrame(), 5);
    EXPECT_TRUE(clip->IsPlaying());
    // The flag is clear because worldspace is 0; the first test leaves the element out and finds
    // it set.
    EXPECT_EQ(clip->GetClipFlags() & KyMovieClipObject::kClipWorldUnits, 0);

    KyEntity* dot = Make("<asset>dot</asset><playback>randomplay</playback>");
    // With a single frame, any random choice has to end on frame 1.
    EXPECT_EQ(dot->GetComponent<KySiblingGraphicComponent>()->GetClip()->GetCurrentFrame(), 1);

    // Nothing to show: no asset, or no registered export.
    EXPECT_EQ(Make("<zoffset>2</zoffset>")->GetComponent<KySiblingGraphicComponent>()->GetClip(), nullptr);
    EXPECT_EQ(Make("<asset>barrel</asset>")->GetComponent<KySiblingGraphicComponent>()->GetClip(), nullptr);
}
}  // namespace
