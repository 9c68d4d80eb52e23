/*
 * Tests the running level: taking chunk entities over into planes, hiding and wrapping chunks
 * round the camera, ceilings, name lookup, blur, music, ambient sound and messages. The fixture
 * supplies layers, cameras and a fake audio object that logs its calls as text, so the sound tests
 * compare lists of strings. A test makes its level first, hands plane roots to it where it needs
 * them, then drives it with Tick or messages. Layers, cameras and audio reach the level as plain
 * pointers and must outlive it. The last tests use the real audio class, with or without managers
 * behind it.
 */
#include "game/level/KyLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyLayer.h"
#include "game/data/KyGlobalSettings.h"
#include "game/components/KyGameLayerManager.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyForegroundBlurComponent.h"
#include "game/level/KyLevelAudio.h"
#include "engine/media/KySoundTrackManager.h"
#include "tools/KySoundWriter.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyWraparoundComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/camera/KyGameCameraManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"

namespace
{
// The largest finite float: a plane without chunks keeps its bounds at this value, with left and
// top positive, right and bottom negative.
constexpr float kLevelTestMax = 3.4028235e38f;

// A level over the game's screen layers with one gameplay camera 20 wide.
class LevelTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_graphics = std::make_unique<KyLevelTest::ChunkGraphics>();
        m_layers.Initialize();
        m_cameras.InitCameras(20.0f, 10.0f);
        m_camera = m_cameras.GetCamera(0);
        // Centred at 5 and 20 wide, the camera sees x from -5 to 15; the visibility flags expected
        // below follow from this unless a test moves it.
        m_camera->SetPosition(5.0f, 5.0f);
    }
    void TearDown() override
    {
        m_level = nullptr;
        EntityFixture::TearDown();
        m_graphics.reset();  // after the entities that hold clips
    }
    // The level made before is released when m_level is reassigned, so references from an earlier
    // call must not be used after a second one. The new level is built before the old one goes.
    KyLevel& MakeLevel(int32_t planes, KyGamePostProcessManager* blur = nullptr)
    {
        m_level = new KyLevel(&m_layers, &m_cameras, &m_audio, Mgr(), blur, nullptr, planes);
        return *m_level;
    }
    void AddPlane(int32_t index, int32_t chunks, float width, KyLevelPlaneSettings settings = {},
                  int32_t prefabs = 1)
    {
        // The temporary root lives until the end of this statement; that is enough because the
        // level moves the prefabs out of it.
        m_level->AddLevelPlaneRoot(index, KyLevelTest::MakePlaneRoot(chunks, width, prefabs).Get(), "rocks",
                                   settings, true, KyGameLayerManager::kLayerDefault);
    }
    std::vector<int> VisibleFlags(int32_t plane)
    {
        std::vector<int> flags;
        for (const KyLevelChunkRecord& chunk : m_level->GetPlane(plane)->chunks)
            flags.push_back(chunk.visible);
        return flags;
    }

    KyGameLayerManager m_layers{nullptr};
    KyGameCameraManager m_cameras;
    KyCameraOrthographic* m_camera = nullptr;
    KyLevelTest::FakeLevelAudio m_audio;
    KySmartPointer<KyLevel> m_level;
    std::unique_ptr<KyLevelTest::ChunkGraphics> m_graphics;
};

TEST_F(LevelTest, PlanesTakeOverTheChunkEntitiesPrefabs)
{
    KyLevel& level = MakeLevel(2);
    KySmartPointer<KyDisplayNodeObject> root = KyLevelTest::MakePlaneRoot(4, 10.0f);
    KyEntity* chunkEntity = KyDynamicCast<KyEntity>(root->GetFirstChild());
    level.AddLevelPlaneRoot(0, root.Get(), "rocks", KyLevelPlaneSettings{0.5f, 1.0f, 0.0f, 0.0f, 3}, true, 1);
    KyLevelPlaneSettings parallax;
    parallax.cameraScaleX = 0.5f;
    AddPlane(1, 2, 10.0f, parallax);

    const KyLevelPlane& ground = *level.GetPlane(0);
    EXPECT_FLOAT_EQ(ground.bounds.m_left, 0.0f);
    EXPECT_FLOAT_EQ(ground.bounds.m_right, 40.0f);
    EXPECT_FLOAT_EQ(ground.bounds.m_top, 0.0f);
    EXPECT_FLOAT_EQ(ground.bounds.m_bottom, 10.0f);
    EXPECT_TRUE(ground.bounds.m_valid);
    // Plane 0 gets no node of its own, even with parallax: its entities go straight into the layer.
    EXPECT_EQ(ground.rootNode.Get(), nullptr);
    ASSERT_EQ(ground.chunks.size(), 4u);
    EXPECT_STREQ(ground.chunks[2].chunkName.CStr(), "chunk2");
    EXPECT_FLOAT_EQ(ground.chunks[2].worldBounds.m_left, 20.0f);
    EXPECT_EQ(ground.chunks[2].entities.size(), 1u);
    EXPECT_EQ(ground.chunks[2].entities[0]->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(1)));
    EXPECT_FALSE(chunkEntity->IsAlive());
    EXPECT_EQ(root->GetChildCount(), 0);

    const KyLevelPlane& far = *level.GetPlane(1);
    ASSERT_NE(far.rootNode.Get(), nullptr);
    EXPECT_EQ(far.chunks[0].entities[0]->GetParent(), far.rootNode.Get());
    EXPECT_EQ(level.GetLevelEntities().size(), 6u);

    // Plane 1's own two chunks reach to 20; linked to plane 0 it takes 40 * 0.5 / 0.5 = 40 from
    // the parallax scales of both.
    level.LinkPlaneBounds(1, 0);
    EXPECT_FLOAT_EQ(far.bounds.m_right, 40.0f);  // scale 0.5 / 0.5

    EXPECT_EQ(level.FindChunkOfEntity(ground.chunks[3].entities[0].Get()), &ground.chunks[3]);
    EXPECT_EQ(level.FindChunkOfEntity(nullptr), nullptr);
}

// An entity of the level destroyed before the level goes (as a placed enemy
// leaves at the level's end) is taken out once: its components hear of their
// removal once, and none of them unsubscribes again without a handle.
TEST_F(LevelTest, AnEntityDestroyedBeforeTheLevelIsTakenOutOnce)
{
    KyLevel& level = MakeLevel(1);
    AddPlane(0, 2, 10.0f);
    ASSERT_EQ(level.GetLevelEntities().size(), 2u);
    KyEntityTest::Journal journal;
    KyEntity* gone = level.GetLevelEntities()[0].Get();
    KyEntity* kept = level.GetLevelEntities()[1].Get();
    gone->AddComponent(new KyEntityTest::RecordingComponent("gone", 0, &journal));
    kept->AddComponent(new KyEntityTest::RecordingComponent("kept", 0, &journal));
    gone->Destroy();
    // The component hears of it within Destroy, before the frame ends. When the level goes, a
    // second entry for the same entity would show that it was taken out again.
    EXPECT_EQ(journal, (KyEntityTest::Journal{"gone.RemoveEntity"}));
    m_level = nullptr;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "gone.RemoveEntity"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "kept.RemoveEntity"), 1);
    EndFrame();  // the components go while the journal lives
}

TEST_F(LevelTest, BadPlaneAndChunkIndicesAreRefused)
{
    KyLevel& level = MakeLevel(1);
    for (int32_t index : {1, -1})
    {
        KySmartPointer<KyDisplayNodeObject> refused = KyLevelTest::MakePlaneRoot(2, 10.0f);
        level.AddLevelPlaneRoot(index, refused.Get(), "", KyLevelPlaneSettings(), true, 1);
        EXPECT_EQ(refused->GetChildCount(), 2);  // the caller keeps what was refused
        refused->RemoveAllChildren(true);
    }
    EXPECT_EQ(m_log.Count("Invalid plane index 1 (max planes is 1)"), 1);
    EXPECT_EQ(m_log.Count("Invalid plane index -1 (max planes is 1)"), 1);
    EXPECT_TRUE(level.GetLevelEntities().empty());

    // A chunk entity whose index lies outside the plane's records is left out.
    KySmartPointer<KyDisplayNodeObject> root = KyLevelTest::MakePlaneRoot(2, 10.0f);
    KyEntity* second = KyDynamicCast<KyEntity>(root->GetFirstChild()->GetNextSibling());
    auto* chunk = second->GetComponent<KyLevelChunkComponent>();
    KyLevelChunkInfo info = chunk->GetChunkInfo();
    // Two chunks give two records, so 7 is out of range; record 1 then keeps its initial index of
    // -1, while chunk 0 is filled in as usual.
    info.chunkIndex = 7;
    chunk->SetChunkInfo(info);
    level.AddLevelPlaneRoot(0, root.Get(), "", KyLevelPlaneSettings(), true, 1);
    EXPECT_EQ(m_log.Count("has index 7 outside the plane's 2 chunks"), 1);
    EXPECT_EQ(level.GetPlane(0)->chunks[0].chunkIndex, 0);
    EXPECT_EQ(level.GetPlane(0)->chunks[1].chunkIndex, -1);
}

TEST_F(LevelTest, APlaneWithoutChunksHasInvertedBoundsAndIsSkipped)
{
    KyLevel& level = MakeLevel(1);
    // Bounds grow from inverted extremes, so with no chunk to widen them left stays above right.
    // m_valid is true all the same and doesn't tell an empty plane from a filled one.
    AddPlane(0, 0, 10.0f);
    const KyBounds2D& bounds = level.GetPlane(0)->bounds;
    EXPECT_FLOAT_EQ(bounds.m_left, kLevelTestMax);
    EXPECT_FLOAT_EQ(bounds.m_top, kLevelTestMax);
    EXPECT_FLOAT_EQ(bounds.m_right, -kLevelTestMax);
    EXPECT_FLOAT_EQ(bounds.m_bottom, -kLevelTestMax);
    EXPECT_TRUE(bounds.m_valid);
    level.Tick(0.1f, false);
    // The width is 0 and not the difference of the extremes, which would overflow to minus
    // infinity.
    EXPECT_FLOAT_EQ(level.GetLevelRange().m_width, 0.0f);
    EXPECT_FLOAT_EQ(level.GetLevelRange().m_top, kLevelTestMax);
}

TEST_F(LevelTest, GraphicBoundsCoverTheClipsShapesWhereTheEntityIsInTheWorld)
{
    KyBounds2D box{1.0f, 2.0f, 3.0f, 4.0f, true};
    KyEntityUtils::GetGraphicBounds(nullptr, box);
    EXPECT_FALSE(box.m_valid);

    // A 16-unit strip in a chunk at x 16, its clip hung under the prefab.
    KyEntity* chunk = new KyEntity();
    chunk->SetPosition(16.0f, 0.0f);
    auto* prefab = new KyLevelPrefabEntity();
    chunk->AddChild(prefab, 0);
    KyEntityUtils::GetGraphicBounds(prefab, box);
    EXPECT_FALSE(box.m_valid);  // no graphic yet
    m_graphics->AddBox(prefab, 16.0f, 2.0f);
    KyEntityUtils::GetGraphicBounds(prefab, box);
    ASSERT_TRUE(box.m_valid);
    EXPECT_FLOAT_EQ(box.m_left, 16.0f);
    EXPECT_FLOAT_EQ(box.m_right, 32.0f);
    EXPECT_FLOAT_EQ(box.m_top, 0.0f);
    EXPECT_FLOAT_EQ(box.m_bottom, 2.0f);

    // Every graphic counts, and the box follows the entity when it moves or
    // grows; a graphic whose clip is not exported adds nothing.
    m_graphics->AddBox(prefab, 4.0f, 20.0f);
    auto* missing = new KyGraphicComponent();
    prefab->AddComponent(missing);
    missing->SetGraphicName("nosuchclip");
    missing->CreateGraphic();
    // The two boxes together are 16 by 20. Doubled in x that is 32 by 20, and from the chunk's
    // position of (-8, 1) it reaches to x 24 and y 21.
    chunk->SetPosition(-8.0f, 1.0f);
    prefab->SetScale(2.0f, 1.0f);
    KyEntityUtils::GetGraphicBounds(prefab, box);
    ASSERT_TRUE(box.m_valid);
    EXPECT_FLOAT_EQ(box.m_left, -8.0f);
    EXPECT_FLOAT_EQ(box.m_right, 24.0f);
    EXPECT_FLOAT_EQ(box.m_top, 1.0f);
    EXPECT_FLOAT_EQ(box.m_bottom, 21.0f);
    chunk->Destroy();
}

TEST_F(LevelTest, OnlyTheChunkWhoseGraphicsAreInViewStaysVisible)
{
    // Two 16-wide chunks, the camera (20 wide) over the second one only.
    KyLevel& level = MakeLevel(1);
    AddPlane(0, 2, 16.0f);
    const KyLevelPlane& plane = *level.GetPlane(0);
    EXPECT_FLOAT_EQ(plane.chunks[1].visibleBounds.m_left, 16.0f);
    EXPECT_FLOAT_EQ(plane.chunks[1].visibleBounds.m_right, 32.0f);
    // The view is now 18 to 38. Chunk 0 ends at 16 and is hidden: its prefab leaves the layer but
    // stays in the chunk's record, so it can be put back later. Chunk 1, at 16 to 32, is in view.
    m_camera->SetPosition(28.0f, 5.0f);
    level.Tick(0.0f, false);
    EXPECT_EQ(VisibleFlags(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(plane.chunks[0].entities[0]->GetParent(), nullptr);
    EXPECT_EQ(plane.chunks[1].entities[0]->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(1)));
}

TEST_F(LevelTest, EightChunksAreTestedForVisibilityPerTick)
{
    KyLevel& level = MakeLevel(1);
    AddPlane(0, 20, 10.0f);
    level.Tick(0.0f, false);
    // The cursor starts past chunk 0: chunks 1-8 were tested; only chunk 1 is in view.
    const std::vector<int> flags = VisibleFlags(0);
    EXPECT_EQ(std::vector<int>(flags.begin(), flags.begin() + 9), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0}));
    // Chunks 9 to 19 haven't been tested yet and keep the visible flag they started with.
    EXPECT_EQ(std::count(flags.begin() + 9, flags.end(), 1), 11);
    const KyLevelChunkRecord& hidden = level.GetPlane(0)->chunks[5];
    EXPECT_EQ(hidden.entities[0]->GetParent(), nullptr);
    // Three ticks make 24 tests, enough to pass each of the 20 chunks once.
    level.Tick(0.0f, false);
    level.Tick(0.0f, false);
    // Chunks 19-11 were wrapped to the left of the camera: only 0, 1 and 19 (at -10) are in view.
    const std::vector<int> settled = VisibleFlags(0);
    EXPECT_EQ(std::count(settled.begin(), settled.end(), 1), 3);
    EXPECT_EQ(settled[19], 1);
    // The plane is 200 wide, so the last chunk moves from 190 to 190 - 200 = -10 and covers the
    // view's left part, -5 to 0.
    EXPECT_FLOAT_EQ(level.GetPlane(0)->chunks[19].offset[0], -10.0f);
    EXPECT_EQ(level.GetPlane(0)->chunks[19].entities[0]->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(1)));
}

TEST_F(LevelTest, AChunkInViewIsNeverWrappedButTheOneBeyondIs)
{
    KyLevel& level = MakeLevel(1);
    AddPlane(0, 3, 10.0f);
    // The view is 16 to 36 and the plane 30 wide. Measured by left edges, chunk 0 is 26 from the
    // camera and would be 4 away at 30; chunk 1 is 16 away and would be 14 away at 40. So distance
    // alone would move both, and being in view is what holds chunk 1 back.
    m_camera->SetPosition(26.0f, 5.0f);
    level.Tick(0.0f, false);
    const KyLevelPlane& plane = *level.GetPlane(0);
    // Chunk 0 was out of view and nearer when shifted: it moved one width on.
    EXPECT_FLOAT_EQ(plane.chunks[0].offset[0], 30.0f);
    EXPECT_FLOAT_EQ(plane.chunks[0].entities[0]->GetPosition().x, 30.0f);
    // Chunk 1 would be nearer too but is in view: it stays.
    EXPECT_FLOAT_EQ(plane.chunks[1].offset[0], 10.0f);
    EXPECT_EQ(plane.wrapStart, 1);
    // The range runs from the ring's first chunk to its last, not between the extremes.
    const KyLevelRange& range = level.GetLevelRange();
    // Chunk 1 starts at 10 and chunk 0, now last, ends at 30 + 10 = 40, so the width is still 30.
    EXPECT_FLOAT_EQ(range.m_left, 10.0f);
    EXPECT_FLOAT_EQ(range.m_right, 40.0f);
    EXPECT_FLOAT_EQ(range.m_width, 30.0f);
    EXPECT_FLOAT_EQ(range.m_bottom, 10.0f);
}

TEST_F(LevelTest, ACameraJumpRewrapsPlaneZeroInABoundedNumberOfPasses)
{
    KyLevel& level = MakeLevel(1);
    AddPlane(0, 200, 10.0f);
    // Each pass tests 127 of the 200 chunks; the passes are capped, so the
    // cursor ends where the capped count puts it.
    level.WrapPlaneToCameraX(1.0e7f);
    // The cursor moves on before each test, so it counts the tests made: after two passes it would
    // stand at 254 % 200 = 54. The jump covers 5000 plane widths of 2000, so the cap is what
    // bounds the work.
    EXPECT_EQ(level.GetPlane(0)->visibilityCursor, (127 * KyLevel::kMaxJumpPasses) % 200);
    EXPECT_FLOAT_EQ(m_camera->GetPositionX(), 5.0f);

    // A plane without width is not wrapped at all.
    KyLevel& flat = MakeLevel(1);
    AddPlane(0, 3, 0.0f);
    // A shift by a width of 0 brings no chunk nearer, so such a plane is left alone; the cursor at
    // 0 shows that no chunk was tested.
    flat.WrapPlaneToCameraX(50.0f);
    EXPECT_EQ(flat.GetPlane(0)->visibilityCursor, 0);
    EXPECT_FLOAT_EQ(m_camera->GetPositionX(), 5.0f);
}

TEST_F(LevelTest, CeilingsSpanPlaneZeroInFourNamedQuarters)
{
    KyLevel& none = MakeLevel(1);
    AddPlane(0, 4, 10.0f);
    // A height of 0 means no ceilings, which leaves the slots null; registering names then has to
    // cope with that.
    none.CreateCeilings(0.0f);
    for (int32_t i = 0; i < KyLevel::kCeilingCount; ++i)
        EXPECT_EQ(none.GetCeiling(i), nullptr);
    none.RegisterCeilingNames();
    none.SetChunkEntitiesAuthority(2);
    EXPECT_EQ(none.GetPlane(0)->chunks[0].entities[0]->GetAuthorityState(), kEntityAuthorityRemote);

    KyLevel& level = MakeLevel(1);
    AddPlane(0, 4, 10.0f);
    level.CreateCeilings(-50.0f);
    for (int32_t i = 0; i < KyLevel::kCeilingCount; ++i)
    {
        KyEntity* ceiling = level.GetCeiling(i);
        ASSERT_NE(ceiling, nullptr);
        EXPECT_EQ(ceiling->GetName(), KyStringFixed<64>(("Level.Ceiling" + std::to_string(i)).c_str()));
        // The plane is 40 wide, so each quarter is 10 and the ceilings stand at 0, 10, 20 and 30.
        EXPECT_FLOAT_EQ(ceiling->GetPosition().x, 10.0f * float(i));
        EXPECT_FLOAT_EQ(ceiling->GetPosition().y, -50.0f);
        EXPECT_NE(ceiling->GetComponent<KyWraparoundComponent>(), nullptr);
        EXPECT_EQ(ceiling->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(1)));
    }
    // A ceiling has its name from creation but can't be looked up by it until RegisterCeilingNames
    // adds it to the search map.
    EXPECT_TRUE(Mgr()->GetEntityByName("Level.Ceiling0", true).IsNull());
    level.RegisterCeilingNames();
    EXPECT_EQ(Mgr()->GetEntityByName("Level.Ceiling2", true).Get(), level.GetCeiling(2));
    // A name since taken by another entity keeps its entry.
    Mgr()->RemoveEntityFromSearchMap("Level.Ceiling1", level.GetCeiling(1)->GetHandle());
    KySmartPointer<KyEntity> other(new KyEntity());
    other->SetName("Level.Ceiling1");
    Mgr()->AddEntityToSearchMap(other->GetHandle());
    // Ceiling 1's name now leads to other, so removal has to match the entity as well as the name;
    // going by name alone would drop other's entry.
    level.UnregisterCeilingNames();
    EXPECT_TRUE(Mgr()->GetEntityByName("Level.Ceiling2", true).IsNull());
    EXPECT_EQ(Mgr()->GetEntityByName("Level.Ceiling1", true).Get(), other.Get());
}

TEST_F(LevelTest, EntitiesBeyondTheBlurMarkerGetForegroundBlur)
{
    KyGameComponentUtils::RegisterComponentTypes();
    KyGamePostProcessManager postProcess(nullptr, &m_layers);
    KyForegroundBlurComponent::InstallOn(postProcess);
    KyLevel& level = MakeLevel(1, &postProcess);
    KySmartPointer<KyDisplayNodeObject> root = KyLevelTest::MakePlaneRoot(2, 10.0f);
    // Walks the root's children to the chunk wanted and returns its first prefab. It works only
    // before AddLevelPlaneRoot, which empties the root; deep and marker are therefore taken before
    // that call and hold their own references.
    auto prefabOf = [&root](int chunk) {
        KyDisplayNodeObject* node = root->GetFirstChild();
        for (int i = 0; i < chunk; ++i)
            node = node->GetNextSibling();
        return static_cast<KyLevelPrefabEntity*>(node->GetFirstChild());
    };
    // 800 is the limit and isn't beyond it: 801 gets the blur component, 800 doesn't.
    prefabOf(0)->SetBaseDepth(801);
    prefabOf(1)->SetBaseDepth(800);
    KySmartPointer<KyLevelPrefabEntity> deep(prefabOf(0));
    KySmartPointer<KyLevelPrefabEntity> marker(prefabOf(1));
    level.AddLevelPlaneRoot(0, root.Get(), "", KyLevelPlaneSettings(), true, 1);
    EXPECT_EQ(deep->GetDepth(), 801);
    EXPECT_NE(deep->GetComponent<KyForegroundBlurComponent>(), nullptr);
    EXPECT_EQ(marker->GetComponent<KyForegroundBlurComponent>(), nullptr);
    // postProcess is local to the test and the level points to it, so the level must go before it
    // does; TearDown would be too late.
    m_level = nullptr;
}

TEST_F(LevelTest, NamedPrefabEntitiesAreFoundByExactName)
{
    KyLevel& level = MakeLevel(1);
    KySmartPointer<KyDisplayNodeObject> root = KyLevelTest::MakePlaneRoot(3, 10.0f);
    KyDisplayNodeObject* chunk = root->GetFirstChild();
    // Chunks 0 and 2 share the name and chunk 1 is given none, so the single lookup gives one of
    // the two and the list gets two handles.
    static_cast<KyLevelPrefabEntity*>(chunk->GetFirstChild())->SetLevelEntityName("door");
    static_cast<KyLevelPrefabEntity*>(chunk->GetNextSibling()->GetNextSibling()->GetFirstChild())->SetLevelEntityName("door");
    level.AddLevelPlaneRoot(0, root.Get(), "", KyLevelPlaneSettings(), true, 1);
    ASSERT_NE(level.FindPrefabEntityByName("door"), nullptr);
    EXPECT_EQ(level.FindPrefabEntityByName("Door"), nullptr);
    std::vector<KyEntityHandle> handles;
    EXPECT_TRUE(level.FindPrefabEntitiesByName("door", &handles));
    EXPECT_EQ(handles.size(), 2u);
    EXPECT_FALSE(level.FindPrefabEntitiesByName("window", &handles));
    EXPECT_FALSE(level.FindPrefabEntitiesByName("door", nullptr));
}

TEST_F(LevelTest, SoundtrackFollowsLevelTypeAndOverrides)
{
    KyLevel& level = MakeLevel(0);
    // A new soundtrack stops the music before it switches the playlist; the override changes
    // further down log no stop.
    level.SetMusicSoundtrack("forest", kLevelSoundTrackSequence);
    EXPECT_EQ(m_audio.m_calls, (std::vector<std::string>{"stopmusic", "playlist forest"}));
    m_audio.m_calls.clear();
    // The same name and mode again: no stop, and the playlist is not touched.
    level.SetMusicSoundtrack("forest", kLevelSoundTrackSequence);
    EXPECT_TRUE(m_audio.m_calls.empty());

    KyLevelOverrideSoundtrack ignored{KyStringFixed<64>("boss"), kLevelSoundTrackIgnored};
    KyEntityMessage add(KyHash::Compute("AddOverrideSoundtrack"));
    // The soundtrack travels as a pointer in the result slot, so the local it points to must exist
    // while the message is handled.
    add.SetArgument<int32_t>(0);
    add.SetResult<const KyLevelOverrideSoundtrack*>(&ignored);
    EXPECT_EQ(level.HandleMessage(add), kMsgResultHandled);
    EXPECT_TRUE(m_audio.m_calls.empty());
    EXPECT_STREQ(level.GetCurrentSoundtrackName().CStr(), "forest");

    KyLevelOverrideSoundtrack boss{KyStringFixed<64>("boss"), kLevelSoundTrackBossIndex};
    add.SetResult<const KyLevelOverrideSoundtrack*>(&boss);
    level.HandleMessage(add);
    EXPECT_EQ(m_audio.m_calls, (std::vector<std::string>{"playlist boss", "boss -1"}));
    m_audio.m_calls.clear();
    KyEntityMessage remove(KyHash::Compute("RemoveOverrideSoundtrack"));
    remove.SetArgument<int32_t>(0);
    level.HandleMessage(remove);
    EXPECT_EQ(m_audio.m_calls, (std::vector<std::string>{"playlist forest"}));
    m_audio.m_calls.clear();

    level.SetLevelType(1);
    EXPECT_STREQ(level.GetCurrentSoundtrackName().CStr(), "bonuslevel");
    // Type 0 has no soundtrack of its own and doesn't bring the earlier one back: bonuslevel stays
    // until type 2 replaces it.
    level.SetLevelType(0);
    EXPECT_STREQ(level.GetCurrentSoundtrackName().CStr(), "bonuslevel");
    level.SetLevelType(2);
    EXPECT_STREQ(level.GetCurrentSoundtrackName().CStr(), "checkpointlevel");
    EXPECT_EQ(KyLevelUtils::GetLevelType(), 2);

    KyEntityMessage empty(KyHash::Compute("SetMusicSoundtrack"));
    empty.SetArgument<const char*>("");
    EXPECT_EQ(level.HandleMessage(empty), kMsgResultNotHandled);
}

TEST_F(LevelTest, MusicIntensityStepsAtMostOncePerTick)
{
    KyGlobalSettings settings;
    settings.m_musicParamName = "intensity";
    settings.m_musicParamTimes = {1.0f, 2.0f, 3.0f};
    // The global pointer leads to a local object, so it is set back to null at the end of the
    // test.
    KyLevelUtils::SetGlobalSettings(&settings);
    KyLevel& level = MakeLevel(0);
    level.SetMusicSoundtrack("forest", 0);
    m_audio.m_calls.clear();
    level.Tick(5.0f, false);  // music not enabled: nothing runs
    EXPECT_TRUE(m_audio.m_calls.empty());
    KyEntityMessage enable(KyHash::Compute("RequestEnableLevelMusic"));
    Mgr()->SendMsgToSubscribers(enable);
    // Five seconds are past all three times 1, 2 and 3, yet the step goes up by one: the log has
    // intensity 1, not 3.
    level.Tick(5.0f, false);
    EXPECT_EQ(m_audio.m_calls, (std::vector<std::string>{"play", "param intensity 1"}));
    EXPECT_TRUE(level.HasPlayedSong("song1"));
    level.Tick(0.0f, false);
    level.Tick(0.0f, true);
    level.Tick(0.0f, false);
    level.Tick(0.0f, false);
    // The later ticks add no time and still raise the step, up to 3, the number of times in the
    // settings.
    EXPECT_EQ(level.GetMusicIntensityStep(), 3);
    KyLevelUtils::SetGlobalSettings(nullptr);
}

TEST_F(LevelTest, AmbientSoundStartsOnceTheLevelHasStarted)
{
    KyLevel& level = MakeLevel(0);
    level.SetAmbientSound("wind");
    level.SetAmbientParams({{KyStringFixed<64>("gust"), 2.0f}});
    // Before LevelStart a tick plays nothing, and a parameter message has no sound to go to, so it
    // isn't handled.
    level.Tick(0.1f, false);
    EXPECT_TRUE(level.GetAmbientSoundHandle().IsNone());
    KyEntityMessage param(KyHash::Compute("SetAmbientSoundParam"));
    param.SetArgument<const char*>("gust");
    param.SetResult<float>(1.0f);
    EXPECT_EQ(level.HandleMessage(param), kMsgResultNotHandled);

    KyEntityMessage start(KyHash::Compute("LevelStart"));
    Mgr()->SendMsgToSubscribers(start);
    level.Tick(0.1f, false);
    // The sound is picked from the bank wind, and the parameters set earlier are passed on right
    // after it starts.
    EXPECT_EQ(m_audio.m_calls, (std::vector<std::string>{"ambient wind.1", "soundparam gust 2"}));
    EXPECT_EQ(level.HandleMessage(param), kMsgResultHandled);
    // Once a sound plays, a parameter the audio side turns down gives a no-match result, which
    // differs from the not-handled of having no sound.
    m_audio.m_acceptParameters = false;
    EXPECT_EQ(level.HandleMessage(param), kMsgResultNoMatch);
}

TEST_F(LevelTest, SectionBroadcastsCarryTheirPayloads)
{
    KySmartPointer<KyEntity> listener(new KyEntity());
    std::vector<uint32_t> categories;
    KyLevelSetObjectivePlaylistStruct playlist;
    auto* component = new KyEntityTest::RecordingComponent("listener", 0);
    component->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("SetEnemyCategoryBlacklist"))
            categories = *m.GetArgument<const std::vector<uint32_t>*>();
        else
            playlist = m.GetArgument<KyLevelSetObjectivePlaylistStruct>();
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(component);
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("SetEnemyCategoryBlacklist"));
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("SetObjectivePlaylist"));
    KyLevel::SendEnemyCategoryBlacklist({4, 9});
    KyLevel::SendSetObjectivePlaylist("objectives_b", 0x12345678u ^ 5u, 3, -2);
    EXPECT_EQ(categories, (std::vector<uint32_t>{4, 9}));
    EXPECT_STREQ(playlist.name.CStr(), "objectives_b");
    EXPECT_EQ(playlist.seed, 0x12345678u ^ 5u);
    EXPECT_EQ(playlist.valueA, 3);
    EXPECT_EQ(playlist.valueB, -2);
}

TEST_F(LevelTest, TheReceiverAnswersNotHandledOnceTheLevelIsGone)
{
    KyLevel& level = MakeLevel(0);
    // Holds its own reference, so the receiver outlives the level and messages can still reach it.
    KySmartPointer<KyEntity> receiver(level.GetMessageReceiver());
    KyEntityMessage type(KyHash::Compute("GetLevelType"));
    EXPECT_EQ(receiver->HandleMessage(type), kMsgResultHandled);
    KyEntityMessage multiplier(KyHash::Compute("SetMultiplayerPerformancePointMultiplier"));
    multiplier.SetArgument<float>(1.5f);
    EXPECT_EQ(receiver->HandleMessage(multiplier), kMsgResultHandled);
    EXPECT_FLOAT_EQ(level.GetPerformancePointMultiplier(), 1.5f);
    m_level = nullptr;
    EXPECT_EQ(receiver->HandleMessage(type), kMsgResultNotHandled);
    // With no level left to answer, the type is -1, which is distinct from the valid type 0.
    EXPECT_EQ(KyLevelUtils::GetLevelType(), -1);
}
}  // namespace

namespace
{
TEST(LevelAudioTest, WithoutManagersNothingPlays)
{
    // Each manager pointer may be null: questions answer false, null, an empty name or the none
    // handle, and the stop and play calls at the end just return.
    KyLevelAudio audio(nullptr, nullptr, nullptr);
    EXPECT_FALSE(audio.HasSoundTrack());
    EXPECT_FALSE(audio.HasAmbientAudio());
    EXPECT_EQ(audio.PickSoundInBank("wind"), nullptr);
    EXPECT_TRUE(audio.PlayManagedSound("wind.1").IsNone());
    EXPECT_FALSE(audio.IsSoundPlaying(IKyLevelAudio::Handle{1, 1}));
    EXPECT_FALSE(audio.SetSoundParameter(IKyLevelAudio::Handle{1, 1}, "gust", 1.0f));
    EXPECT_STREQ(audio.GetCurrentSongName(), "");
    audio.StopAllMusic(-1.0f);
    audio.PlayGameplayMusic();
}

TEST(LevelAudioTest, AdvancingAGameplayPlaylistMovesToItsNextSongAndWraps)
{
    KyTempFolder data;
    data.Write("music/a.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 8192), 48000));
    data.Write("design/audio/soundtrack.xml",
               std::string("<soundtrack><music type=\"gameplay\" name=\"default\">"
                           "<track value=\"m1\"/><track value=\"m2\"/></music></soundtrack>"));
    KyResourceManager::GetInstance()->ScanForResources(data.Path().c_str(), data.Path().c_str(), 0);
    ASSERT_TRUE(KyAudioManager::GetInstance()->Initialize(false));
    // Both keys use the same file but are registered apart, so their sound ids differ, and the ids
    // tell the songs apart below.
    for (const char* key : {"m1", "m2"})
        ASSERT_FALSE(KyIsNoSound(KyAudioManager::GetInstance()->RegisterMusic(key, "a.wav", 1, false, false, false, false)));
    {
        // The inner scope ends the soundtrack manager and the audio object before the audio
        // manager is destroyed below.
        KySoundTrackManager tracks(nullptr);
        ASSERT_TRUE(tracks.Load("design\\audio\\soundtrack.xml"));
        KySoundTrackGameplay* playlist = tracks.FindGameplayPlaylist("default");
        ASSERT_NE(playlist, nullptr);
        ASSERT_EQ(playlist->m_playOrder.size(), 2u);
        KyLevelAudio audio(nullptr, nullptr, &tracks);
        std::vector<uint32_t> songs;
        for (int i = 0; i < 3; ++i)
        {
            audio.AdvanceGameplayPlaylist("default");
            songs.push_back(playlist->m_currentSoundId);
        }
        // The order of the two songs is left open: it's enough that the second differs from the
        // first and the third advance comes back to it.
        EXPECT_NE(songs[0], songs[1]);
        EXPECT_EQ(songs[0], songs[2]) << "back to the first after the last";
        audio.AdvanceGameplayPlaylist("nothing");  // an unknown playlist: nothing
    }
    KyAudioManager::DestroyInstance();
    KyResourceManager::DestroyInstance();
}

TEST(LevelAudioTest, TheAmbientSoundIsKeptAmongTheAudioManagersManagedSounds)
{
    KyTempFolder data;
    data.Write("sounds/wind.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(48000, 16384), 48000));
    KyResourceManager::GetInstance()->ScanForResources(data.Path().c_str(), data.Path().c_str(), 0);
    {
        // A manager of its own, passed to the audio object directly; the scope ends it before the
        // resource manager goes.
        KyAudioManager manager;
        ASSERT_TRUE(manager.Initialize(false));
        ASSERT_NE(manager.RegisterSound("wind", "wind.wav", 0, false, false, false, false), kNoSound);
        KyLevelAudio audio(&manager, nullptr, nullptr);
        // The sound is registered as a plain one-shot, yet it must show up in the manager's
        // playing list, where StopAllSounds then ends it.
        const IKyLevelAudio::Handle handle = audio.PlayManagedSound("wind");
        ASSERT_FALSE(handle.IsNone());
        EXPECT_EQ(manager.GetPlayingListSize(), 1u) << "a plain one-shot sound is managed only when asked";
        // Managed sounds end with the others when all sounds are stopped.
        manager.StopAllSounds();
        EXPECT_EQ(manager.GetPlayingListSize(), 0u);
    }
    KyResourceManager::DestroyInstance();
}
}  // namespace
