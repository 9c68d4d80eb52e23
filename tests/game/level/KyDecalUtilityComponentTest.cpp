// The decal utility: receiver registry and grid, request handling, the decal
// ring, depth and material choice, edge fitting and gore.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderTarget.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "game/data/KyDecalLibrary.h"
#include "game/level/KyAttachToCameraComponent.h"
#include "game/level/KyDecalReceiverComponent.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "game/level/KyDecalUtilityComponent_local.h"
#include "game/online/KyLevelRange.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "engine/anim/KyVxaPaletteResolver.h"
#include "engine/render/KyGLRendererTestSupport.h"
#include "engine/resource/KyResourceManager.h"
#include "game/components/KyGraphicComponent.h"
#include "game/mission/chat/KyTextChat.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tools/KySwfTagWriter.h"
#include "tools/KyVxaWriter.h"

namespace
{
// The tests index the grid as column + row * 32, so a range of 320 by 320 makes each cell 10 units
// square: x 15 falls into column 1 and x 100 into column 10.
constexpr KyLevelRange kDecalTestRange{0.0f, 320.0f, 320.0f, 0.0f, 80.0f};

// Fixture with one utility component and any number of receivers. A test adds its templates and
// receivers, calls Ready to hand them over, files requests with Create and turns them into decals
// with PostTick. Without atlases, as here, a decal carries a live clip as its child.
class DecalUtilityTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_clips.Init();
        m_clips.Shape(10, 4.0f, 4.0f);
        // The 4 x 4 shape is placed at (-2, -2), so the clip is centred on its own origin and a
        // decal at x 50 covers 48..52.
        m_clips.Sprite(1, 2, {{10, "", -2.0f, -2.0f}});
        m_clips.Export("splat", 1);
        m_utilEntity = new KyEntity();
        m_util = new KyDecalUtilityComponent();
        m_utilEntity->AddComponent(m_util);
        m_utilEntity->InitializeComponents();
    }
    void TearDown() override
    {
        // Receivers withdraw from the utility when their entity is destroyed, so they go while the
        // utility is still there. The clips are shut down last, after the entities and decals that
        // use them.
        for (KyEntity* entity : m_entities)
            entity->Destroy();
        m_utilEntity->Destroy();
        EndFrame();
        KyEntityMgr::DestroyInstance();
        m_clips.Shutdown();
    }
    // Each material is a name with the depth offset it adds to the receiver's own depth. Call this
    // before Ready, which passes the library to the utility.
    void AddTemplate(const char* id, const char* type, float cooldown,
                     const std::vector<std::pair<const char*, int32_t>>& materials, uint8_t flags = 0x05)
    {
        KyDecalTemplate decal;
        decal.id = id;
        decal.receiverType = type;
        decal.coolDown = cooldown;
        for (const auto& [name, z] : materials)
        {
            KyDecalMaterial material;
            material.material = KyHash::Compute(name);
            material.clip = "splat";
            material.depthOffset = z;
            material.flags = flags;
            decal.materials.push_back(material);
        }
        m_library.AddTemplate(decal);
    }
    // The rectangle has no offset or rotation, so x and y are its centre, and z is set as an
    // absolute depth. The entity owns the returned receiver; m_entities remembers the entity for
    // TearDown.
    KyDecalReceiverComponent* AddReceiver(float x, float y, float width, float height, const char* material = "",
                                          int32_t z = 0, uint8_t edges = 0, bool withOther = true)
    {
        auto* entity = new KyEntity();
        entity->SetPosition(x, y);
        auto* receiver = new KyDecalReceiverComponent();
        receiver->SetRect(width, height, 0.0f, 0.0f, 0.0f);
        receiver->SetReceiverType("wall");
        receiver->SetMaterial(material);
        receiver->SetZ(z, true);
        receiver->SetEdgeMask(edges);
        entity->AddComponent(receiver);
        // An entity with nothing but a receiver is hidden and deactivated once the section is
        // created, so a second component keeps it visible by default.
        if (withOther)
            entity->AddComponent(new KyAttachToCameraComponent());  // any component that is not a receiver
        // The receiver announces itself to the utility as its entity comes up, so its surface is
        // set before this call.
        entity->InitializeComponents();
        m_entities.push_back(entity);
        return receiver;
    }
    void Ready()
    {
        // A test that added a template of its own gets no default, and then "blood" exists only if
        // the test added it.
        if (m_library.GetCount() == 0)
            AddTemplate("blood", "wall", 0.0f, {{"", 0}});
        m_util->BuildTemplates(&m_library);
        m_util->HandleSectionEntitiesCreated(&kDecalTestRange);
    }
    // Returns whether the request was accepted, which is not yet a decal: that is made in the next
    // PostTick and can still be dropped there. Equal left and right with equal top and bottom ask
    // for a single point.
    bool Create(float left, float top, float right, float bottom, const char* id = "blood", bool gore = false)
    {
        KyDecalMessageDefs::MessageData data;
        data.area = {left, top, right, bottom, true};
        data.decalName = id;
        data.flag = gore;
        return m_util->HandleCreateDecalMessage(data);
    }

    KyClipTestBuilder m_clips;
    KyDecalLibrary m_library;
    KyEntity* m_utilEntity = nullptr;
    KyDecalUtilityComponent* m_util = nullptr;
    std::vector<KyEntity*> m_entities;
};

TEST_F(DecalUtilityTest, ReceiversRegisterIntoTheGridAndLeaveItClean)
{
    KyDecalReceiverComponent* a = AddReceiver(15.0f, 15.0f, 10.0f, 10.0f);
    AddReceiver(100.0f, 50.0f, 4.0f, 4.0f);
    EXPECT_EQ(m_util->GetReceiverCount(), 2u);
    // Registering merely records the receivers. The grid needs the level's range and is built when
    // the section's entities are announced.
    EXPECT_FALSE(m_util->IsGridBuilt());
    Ready();
    ASSERT_TRUE(m_util->IsGridBuilt());
    // Receiver a covers x 10..20, y 10..20: columns 1-2, rows 1-2.
    EXPECT_EQ(m_util->GetGridCellSize(1 + 1 * 32), 1u);
    EXPECT_EQ(m_util->GetGridCellSize(2 + 2 * 32), 1u);
    EXPECT_EQ(m_util->GetGridCellSize(3 + 1 * 32), 0u);
    // The second receiver covers x 98..102 and y 48..52, so it spans columns 9-10 and rows 4-5.
    EXPECT_EQ(m_util->GetGridCellSize(10 + 4 * 32), 1u);
    // Unregistering the first record shifts the second: the grid must follow.
    m_util->UnregisterReceiver(a);
    EXPECT_EQ(m_util->GetGridCellSize(1 + 1 * 32), 0u);
    EXPECT_EQ(m_util->GetGridCellSize(10 + 4 * 32), 1u);
    // Finds the remaining receiver through the grid, which would fail if the cell still held its
    // former position in the registry.
    EXPECT_TRUE(Create(100.0f, 50.0f, 100.0f, 50.0f));

    // A level without width or height builds no grid.
    const KyLevelRange flat{0.0f, 0.0f, 0.0f, 0.0f, 80.0f};
    // This also takes down the grid built earlier, so the request that was accepted a moment ago
    // is now refused.
    m_util->HandleSectionEntitiesCreated(&flat);
    EXPECT_FALSE(m_util->IsGridBuilt());
    EXPECT_FALSE(Create(100.0f, 50.0f, 100.0f, 50.0f));
}

TEST_F(DecalUtilityTest, RequestsBecomeDecalsAtTheNextTick)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f, "", 7);
    // Builds the grid but no templates, so the refusal below comes from the templates alone.
    m_util->HandleSectionEntitiesCreated(&kDecalTestRange);
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f)) << "no templates before the level's animations";
    Ready();
    // A name without a template is refused right away instead of waiting for the tick.
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f, "nothing"));
    // A single point that misses every receiver gets no nearest-receiver search.
    EXPECT_FALSE(Create(150.0f, 40.0f, 150.0f, 40.0f));
    // An area beside the receiver finds it through the nearest search.
    EXPECT_TRUE(Create(62.0f, 38.0f, 70.0f, 42.0f));
    EXPECT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    // Accepted requests wait in the pending list; the display objects do not exist until PostTick
    // places them.
    EXPECT_EQ(m_util->GetPendingCount(), 2u);
    EXPECT_EQ(m_util->GetDecalCount(), 0);
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetPendingCount(), 0u);
    ASSERT_EQ(m_util->GetDecalCount(), 2);
    // Decals are indexed by age with 0 the oldest, so index 1 is the second request, the one at
    // the point. Its depth is the receiver's 7 plus the material's offset 0.
    KyDisplayNodeObject* decal = m_util->GetDecal(1);
    EXPECT_EQ(decal->GetDepth(), 7);
    EXPECT_FLOAT_EQ(decal->GetPosition().x, 50.0f);
    EXPECT_EQ(decal->GetChildCount(), 1);
    m_util->ClearDecals();
    EXPECT_EQ(m_util->GetDecalCount(), 0);
}

TEST_F(DecalUtilityTest, TheRingEvictsTheOldest)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    KyDisplayNodeObject* first = m_util->GetDecal(0);
    // One decal is already placed, so 127 more fill the ring to exactly 128 and the first one must
    // still be there.
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 128);
    EXPECT_EQ(m_util->GetDecal(0), first);
    KyDisplayNodeObject* second = m_util->GetDecal(1);
    // Age 11 is noted before the overflow. The 129th decal pushes out age 0 and the ten after it
    // push out ages 1 to 10, which leaves this one as the oldest.
    KyDisplayNodeObject* twelfth = m_util->GetDecal(11);
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));  // the 129th
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecalCount(), 128);
    EXPECT_EQ(m_util->GetDecal(0), second);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecal(0), twelfth);  // the next 10 requests evict the 10 oldest

    // The pending list never holds more than the ring could place.
    int accepted = 0;
    // The ring is already full here, yet 128 requests are still accepted: the limit counts what is
    // pending and not what is placed. The tick then replaces the whole ring.
    for (int i = 0; i < 200; ++i)
        accepted += Create(50.0f, 40.0f, 50.0f, 40.0f) ? 1 : 0;
    EXPECT_EQ(accepted, 128);
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecalCount(), 128);
}

TEST_F(DecalUtilityTest, TheBestDepthWinsAndMaterialsNeedAnEntry)
{
    // The offsets count towards the choice: at x 50 the three overlapping receivers offer 4 + 2 =
    // 6, 9 + 3 = 12 and 1 + 2 = 3, and the 12 wins.
    AddTemplate("blood", "wall", 0.0f, {{"metal", 2}, {"stone", 3}});
    // A decal that lands only where its centre lies on a receiver (no mask).
    AddTemplate("spot", "wall", 0.0f, {{"metal", 0}, {"stone", 0}}, 0x00);
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f, "metal", 4);
    AddReceiver(52.0f, 40.0f, 20.0f, 20.0f, "stone", 9);
    AddReceiver(54.0f, 40.0f, 20.0f, 20.0f, "metal", 1);
    AddReceiver(200.0f, 40.0f, 20.0f, 20.0f, "wood", 1);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 1);
    EXPECT_EQ(m_util->GetDecal(0)->GetDepth(), 9 + 3);
    // A receiver whose material has no entry is no candidate.
    const auto errors = [this] {
        // Counts the message at error level only, whereas m_log.Count below counts it at any
        // level. The pair tells a fault in the data from an ordinary miss.
        int n = 0;
        for (const auto& line : m_log.Snapshot())
            n += line.level == kLogError && line.text.find("Failed to find valid z") != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_FALSE(Create(200.0f, 40.0f, 200.0f, 40.0f));
    EXPECT_EQ(m_log.Count("Failed to find valid z for decal receivers"), 1);
    EXPECT_EQ(errors(), 1) << "a material without an entry is the data's fault";
    // Beside a receiver whose material has its entry, off its bounds: no
    // decal, and nothing wrong with the data.
    EXPECT_FALSE(Create(65.0f, 40.0f, 65.0f, 40.0f, "spot"));
    EXPECT_EQ(m_log.Count("Failed to find valid z for decal receivers"), 2);
    EXPECT_EQ(errors(), 1);
}

TEST_F(DecalUtilityTest, CooldownCountsFromTheCreatedDecal)
{
    AddTemplate("blood", "wall", 2.0f, {{"", 0}});
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    // The cooldown also holds before the first decal: no time has passed yet, so the request is
    // refused until 2 seconds have been ticked.
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(2.0f);
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(1.5f);  // created here: the time starts again
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    // The 1.5 seconds of the tick that created the decal already count, so 1.5 + 0.5 reaches the
    // cooldown of 2, and reaching it exactly is enough.
    m_util->PostTick(0.5f);
    EXPECT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
}

TEST_F(DecalUtilityTest, GoreToggleHidesGoreDecalsOnly)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    // The gore decal is requested first and so becomes age 0; the plain one is age 1.
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "blood", true));
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "blood", false));
    m_util->PostTick(0.016f);
    KyEntityMessage off(KyHash::Compute("Gore.InformChangedGoreEnabled"));
    off.SetArgument<bool>(false);
    EXPECT_EQ(m_util->HandleMessage(off), kMsgResultHandled);
    EXPECT_FALSE(m_util->GetDecal(0)->IsVisible());
    EXPECT_TRUE(m_util->GetDecal(1)->IsVisible());
    // Switching gore off hides the decal but keeps it in the ring, so the same object shows again.
    // The setter and the message lead to the same state.
    m_util->SetGoreEnabled(true);
    EXPECT_TRUE(m_util->GetDecal(0)->IsVisible());
}

TEST_F(DecalUtilityTest, ReceiverOnlyEntitiesAreHidden)
{
    // The last argument leaves the receiver as the entity's only component.
    KyDecalReceiverComponent* alone = AddReceiver(50.0f, 40.0f, 20.0f, 20.0f, "", 0, 0, false);
    KyDecalReceiverComponent* shared = AddReceiver(150.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    EXPECT_FALSE(alone->GetEntityHandle().Get()->IsVisible());
    // Hidden is not enough: the entity is deactivated as well. The receiver itself stays
    // registered and its entity handle stays valid.
    EXPECT_FALSE(alone->GetEntityHandle().Get()->IsActive());
    EXPECT_TRUE(shared->GetEntityHandle().Get()->IsVisible());
}

TEST_F(DecalUtilityTest, EdgedDecalsArePushedInsideOrDropped)
{
    // Receiver 50..70 x 30..50 with its minimum-x edge masked; the 4x4 decal at x 51 crosses it.
    AddReceiver(60.0f, 40.0f, 20.0f, 20.0f, "", 0, KyDecalReceiverComponent::kEdgeMinX);
    // Receiver of 2 x 2 with all edges masked: a 4 x 4 decal can never fit.
    AddReceiver(200.0f, 40.0f, 2.0f, 2.0f, "", 0, 0x0F);
    Ready();
    // The decal would cover x 49..53 and stick out by 1 over the masked edge at 50. Moving its
    // centre from 51 to 52 makes it cover 50..54.
    ASSERT_TRUE(Create(51.0f, 40.0f, 51.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 1);
    EXPECT_NEAR(m_util->GetDecal(0)->GetPosition().x, 52.0f, 1e-4f);
    // The request itself is accepted, since the edge fitting runs at the tick. The count then
    // stays at 1 because the decal is dropped there.
    ASSERT_TRUE(Create(200.0f, 40.0f, 200.0f, 40.0f));
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecalCount(), 1);
}

TEST_F(DecalUtilityTest, TeleportedReceiversCarryTheirDecals)
{
    KyDecalReceiverComponent* receiver = AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    // The new position comes first and the old one second: (80, 45) from (50, 40). Decals on the
    // receiver move by the difference, +30 and +5.
    const float moved[4] = {80.0f, 45.0f, 50.0f, 40.0f};
    // The return value is not the number of decals moved: one decal follows here and 2 is
    // returned.
    EXPECT_EQ(m_util->HandleReceiverTeleported(receiver, moved), 2);
    EXPECT_FLOAT_EQ(m_util->GetDecal(0)->GetPosition().x, 80.0f);
    EXPECT_FLOAT_EQ(m_util->GetDecal(0)->GetPosition().y, 45.0f);
}
}  // namespace

namespace
{
TEST_F(DecalUtilityTest, MessagesReachTheUtility)
{
    // Receivers announce themselves and withdraw through their entity's life.
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    KyDecalReceiverComponent* leaving = AddReceiver(150.0f, 40.0f, 20.0f, 20.0f);
    EXPECT_EQ(m_util->GetReceiverCount(), 2u);
    leaving->GetEntityHandle().Get()->Destroy();
    // Takes the destroyed entity out of the list so that TearDown does not destroy it again. This
    // works because it was the last one added.
    m_entities.pop_back();
    // The receiver is gone from the registry at once, without waiting for the end of the frame.
    EXPECT_EQ(m_util->GetReceiverCount(), 1u);

    // A null library is tolerated. Ready then adds the default template and builds from the
    // fixture's own library.
    m_util->BuildTemplates(nullptr);  // no game library in this test
    Ready();
    // Goes through the message system instead of calling the component, so it also proves that the
    // utility is subscribed.
    KyDecalMessageDefs::CreateDecal({50.0f, 40.0f, 50.0f, 40.0f, true}, "blood", false);
    EXPECT_EQ(m_util->GetPendingCount(), 1u);
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    // The elapsed time travels as the message's argument, as PostTick takes it directly in the
    // other tests.
    tick.SetArgument<float>(0.016f);
    EXPECT_EQ(m_util->HandleMessage(tick), kMsgResultHandled);
    EXPECT_EQ(m_util->GetDecalCount(), 1);
    KyEntityMessage clear(KyHash::Compute("ClearDecals"));
    EXPECT_EQ(m_util->HandleMessage(clear), kMsgResultHandled);
    EXPECT_EQ(m_util->GetDecalCount(), 0);
}
}  // namespace

namespace
{
// Records the quads drawn, with their corners and texture coordinates.
class QuadRecordingContext : public KyNullRenderContext
{
public:
    // A copy of one draw together with the state in force at that moment, since texture and
    // stencil change again before a test looks at them.
    struct Quad
    {
        Math::KyVector3 corners[4];
        Math::KyVector2 uvs[4];
        KyTexture* texture;
        int32_t stencil;
    };
    void DrawQuad(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                  const Math::KyVector3& p3, const Math::KyVector2& uv0, const Math::KyVector2& uv1,
                  const Math::KyVector2& uv2, const Math::KyVector2& uv3) override
    {
        // The base class is still called, so its own handling of the draw goes on as if nothing
        // were recorded.
        KyNullRenderContext::DrawQuad(p0, p1, p2, p3, uv0, uv1, uv2, uv3);
        quads.push_back({{p0, p1, p2, p3}, {uv0, uv1, uv2, uv3}, m_texture, GetStencilStateIndex()});
    }
    bool SetTexture(uint32_t stage, KyTexture* texture) override
    {
        // Remembers the latest texture whatever its stage, so a null set later also counts and a
        // following quad is recorded without one.
        m_texture = texture;
        return KyNullRenderContext::SetTexture(stage, texture);
    }
    std::vector<Quad> quads;

private:
    KyTexture* m_texture = nullptr;
};

// Texture decals on a device without a screen: atlases are real render
// targets of the null device.
class DecalAtlasTest : public DecalUtilityTest
{
protected:
    // The device comes up before the base fixture makes the utility, and the atlases follow once
    // the utility exists. They are real render targets and need both.
    void SetUp() override
    {
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(32, 32, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        DecalUtilityTest::SetUp();
        // Art of 256 and 257 pixels square, with its origin at the top left.
        m_clips.Shape(20, 256.0f, 256.0f);
        m_clips.Sprite(21, 1, {{20, ""}});
        m_clips.Export("splat256", 21);
        m_clips.Shape(22, 257.0f, 257.0f);
        m_clips.Sprite(23, 1, {{22, ""}});
        m_clips.Export("splat257", 23);
        // Added here because many of these tests bring further templates, and Ready supplies
        // "blood" only to an empty library.
        AddTemplate("blood", "wall", 0.0f, {{"", 0}});
        // A back buffer width of 1920 with limits of 4096 gives 64 small cells of 128 pixels in
        // atlas 0 and 36 large cells of 341 pixels in each of atlases 1 and 2.
        m_util->CreateAtlases(1920, 4096, 4096);
        m_context.SetActive(true);
    }
    void TearDown() override
    {
        // The utility and its decals let go of the atlases while the device still exists; the
        // device goes last.
        DecalUtilityTest::TearDown();
        PlatformDirectX::Destroy();
    }
    // As these tests use the flags, 0x05 gives an atlas cell masked by the receiver, 0x04 an atlas
    // cell without a mask and 0x03 a live clip.
    void AddSizedTemplate(const char* id, const char* clip, uint8_t flags = 0x05)
    {
        KyDecalTemplate decal;
        decal.id = id;
        decal.receiverType = "wall";
        KyDecalMaterial material;
        material.clip = clip;
        material.flags = flags;
        decal.materials.push_back(material);
        m_library.AddTemplate(decal);
    }
    KyDecalUtility::TextureDecal* Texture(int32_t age)
    {
        // Null when the decal is a live clip, which the tests use to tell the two kinds apart.
        // Check the result before using it where the kind is in doubt.
        return dynamic_cast<KyDecalUtility::TextureDecal*>(m_util->GetDecal(age));
    }
    // Counts the cells in use. The occupancy is a bit field with one bit per cell, so two decals
    // in atlas 0 give 2.
    int32_t Occupied(int32_t atlas)
    {
        int32_t bits = 0;
        for (uint8_t byte : m_util->GetState().atlases[atlas].occupancy)
            for (int32_t bit = 0; bit < 8; ++bit)
                bits += (byte >> bit) & 1;
        return bits;
    }

    QuadRecordingContext m_context;
};

TEST_F(DecalAtlasTest, AtlasLayoutsFollowTheBackBufferWithinTheTextureLimits)
{
    struct Case
    {
        uint32_t backBuffer, maxWidth, maxHeight;
        int32_t width0, cell0, cells0, width1, cell1, cells1;
    };
    // The small atlas has 8 cells across: 1024 / 128. The large ones have 6, with the width
    // rounded down: 2048 / 6 = 341, 4096 / 6 = 682 and 1024 / 6 = 170. In the narrow, tall case
    // 4096 / 170 gives 24 rows, so 6 x 24 = 144 cells are cut to 64.
    const Case cases[] = {
        {1920, 4096, 4096, 1024, 128, 64, 2048, 341, 36},
        {1280, 4096, 4096, 1024, 128, 64, 2048, 341, 36},
        {3840, 4096, 4096, 2048, 256, 64, 4096, 682, 36},
        {7680, 4096, 4096, 2048, 256, 64, 4096, 682, 36},  // never more than twice the reference
        {1920, 1024, 1024, 1024, 128, 64, 1024, 170, 36},
        // A texture limit narrower than tall: more rows, but at most 64 remembered cells.
        {1920, 1024, 4096, 1024, 128, 64, 1024, 170, 64},
        // No back buffer width: no atlases at all.
        {0, 4096, 4096, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.backBuffer << " " << c.maxWidth << "x" << c.maxHeight);
        // Each call replaces the atlases of the previous one, including those from SetUp, so the
        // cases do not build on each other.
        m_util->CreateAtlases(c.backBuffer, c.maxWidth, c.maxHeight);
        const KyDecalUtilityState& s = m_util->GetState();
        EXPECT_EQ(s.layouts[0].width, c.width0);
        EXPECT_EQ(s.layouts[0].cellWidth, c.cell0);
        EXPECT_EQ(m_util->GetAtlasCellCount(0), c.cells0);
        // Atlases 1 and 2 share one layout; the second is there to take the overflow of the first.
        for (int32_t a = 1; a < 3; ++a)
        {
            EXPECT_EQ(s.layouts[a].width, c.width1);
            EXPECT_EQ(s.layouts[a].cellWidth, c.cell1);
            EXPECT_EQ(m_util->GetAtlasCellCount(a), c.cells1);
            // One bit per cell, rounded up to whole bytes: 36 cells need (36 + 7) / 8 = 5 bytes,
            // and 64 cells need 8.
            EXPECT_EQ(s.atlases[a].byteCount, (c.cells1 + 7) / 8);
        }
    }
}

TEST_F(DecalAtlasTest, TextureDecalsTakeTheLowestFreeCellAndGiveItBack)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 2);
    KyDecalUtility::TextureDecal* first = Texture(0);
    KyDecalUtility::TextureDecal* second = Texture(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetAtlasIndex(), 0);
    EXPECT_EQ(first->GetCellIndex(), 0);
    EXPECT_EQ(second->GetCellIndex(), 1);
    EXPECT_EQ(first->GetTexture(), m_util->GetState().atlases[0].target->GetTexture());
    // Cell 1 covers pixels 128..256 of the 1024 wide texture, so u runs from 0.125 to 0.25, while
    // v stays in the first row at 0..0.125.
    EXPECT_FLOAT_EQ(second->uv.m_minX, 0.125f);
    EXPECT_FLOAT_EQ(second->uv.m_maxX, 0.25f);
    EXPECT_FLOAT_EQ(second->uv.m_minY, 0.0f);
    EXPECT_FLOAT_EQ(second->uv.m_maxY, 0.125f);
    // The 4 x 4 frame at -2..2: a square of 4 around the point.
    EXPECT_FLOAT_EQ(first->worldBounds.m_minX, 48.0f);
    EXPECT_FLOAT_EQ(first->worldBounds.m_maxY, 42.0f);
    EXPECT_EQ(first->GetChildCount(), 0) << "no live clip";
    // The decals are placed, but their cells are still to be painted. PostTick only queues the
    // draws, and RenderPendingTextureDraws carries them out.
    EXPECT_EQ(m_util->GetPendingTextureDrawCount(), 2u);
    EXPECT_EQ(Occupied(0), 2);

    m_util->ClearDecals();
    EXPECT_EQ(Occupied(0), 0);
    // The slot must forget its clip too. Remembered slots are drawn again after a device reset,
    // and a freed one must not come back.
    EXPECT_EQ(m_util->GetState().atlases[0].slots[0].clip.GetId(), 0u);
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    EXPECT_EQ(Texture(0)->GetCellIndex(), 0);
}

// The memory of as many texture decals as the ring holds is kept from the
// making of the atlases on: decals take it and give it back as they go, so
// the first time the ring fills in play takes nothing from the heap.
TEST_F(DecalAtlasTest, TextureDecalsTakeTheMemoryKeptForThemWhenTheAtlasesWereMade)
{
    using KyDecalUtility::TextureDecal;
    const size_t ring = size_t(KyDecalUtilityComponent::kRingCapacity);
    // 64 + 36 + 36 = 136 cells, so the atlases have room for the ring's 128 decals and each of
    // those could be a texture decal.
    ASSERT_GE(m_util->GetAtlasCellCount(0) + m_util->GetAtlasCellCount(1) + m_util->GetAtlasCellCount(2),
              int32_t(ring));
    // The count belongs to the class and not to one utility, so the later checks compare with this
    // starting value instead of a fixed number.
    const size_t kept = TextureDecal::RecycledBlocksKept();
    EXPECT_GE(kept, ring);
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 3);
    // Each live texture decal has taken one block from the store, and clearing the decals gives
    // the blocks back.
    EXPECT_EQ(TextureDecal::RecycledBlocksKept(), kept - 3);
    m_util->ClearDecals();
    m_util->PostTick(0.016f);
    EXPECT_EQ(TextureDecal::RecycledBlocksKept(), kept);
    // Atlases made again (a device reset) keep no more than they did.
    m_util->CreateAtlases(1920, 4096, 4096);
    EXPECT_EQ(TextureDecal::RecycledBlocksKept(), kept);
}

TEST_F(DecalAtlasTest, MovieClipMaterialsAndADevicelessUtilityKeepLiveClips)
{
    AddSizedTemplate("clipped", "splat", 0x03);
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    // The atlases exist here, so it is the material's flags that choose the live clip.
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "clipped"));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 1);
    EXPECT_EQ(Texture(0), nullptr);
    EXPECT_EQ(m_util->GetDecal(0)->GetChildCount(), 1);
    EXPECT_EQ(m_util->GetPendingTextureDrawCount(), 0u);

    // A back buffer width of 0 makes no atlases. The ordinary "blood" template, which would take a
    // cell otherwise, now falls back to a live clip.
    m_util->CreateAtlases(0, 4096, 4096);
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 2);
    EXPECT_EQ(Texture(1), nullptr);
    EXPECT_EQ(m_util->GetDecal(1)->GetChildCount(), 1);
}

TEST_F(DecalAtlasTest, LargeArtFillsAtlasOneThenTwoThenEvictsTheOldest)
{
    AddSizedTemplate("edge", "splat256");
    // One pixel past the limit: art of 257 pixels goes to the large atlases, while 256 still fits
    // the small one.
    AddSizedTemplate("large", "splat257");
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "edge"));
    m_util->PostTick(0.016f);
    EXPECT_EQ(Texture(0)->GetAtlasIndex(), 0) << "256 pixels are still small";
    // Frees the ring as well, so the ages below start at the first large decal.
    m_util->ClearDecals();

    // 72 is twice the 36 cells of a large atlas. Ages 0..35 fill atlas 1 and ages 36..71 fill
    // atlas 2, each from cell 0 to cell 35.
    for (int i = 0; i < 72; ++i)
        ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "large"));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 72);
    EXPECT_EQ(Texture(0)->GetAtlasIndex(), 1);
    EXPECT_EQ(Texture(35)->GetAtlasIndex(), 1);
    EXPECT_EQ(Texture(36)->GetAtlasIndex(), 2);
    EXPECT_EQ(Texture(71)->GetCellIndex(), 35);
    // Cell 35 of atlas 1 starts at (5 x 341, 5 x 341) of the 2048 texture.
    EXPECT_FLOAT_EQ(Texture(35)->uv.m_minX, 1705.0f / 2048.0f);
    EXPECT_FLOAT_EQ(Texture(35)->uv.m_maxY, 2046.0f / 2048.0f);
    KyDisplayNodeObject* secondOldest = m_util->GetDecal(1);

    // Both large atlases are full: the oldest decal gives its cell back once.
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "large"));
    m_util->PostTick(0.016f);
    // The ring has room for 128, so this eviction comes from the lack of cells and not from the
    // ring. One decal leaves and one arrives.
    EXPECT_EQ(m_util->GetDecalCount(), 72);
    EXPECT_EQ(m_util->GetDecal(0), secondOldest);
    // The newcomer takes the cell the oldest decal gave up, cell 0 of atlas 1, although its
    // neighbours in age sit in atlas 2.
    EXPECT_EQ(Texture(71)->GetAtlasIndex(), 1);
    EXPECT_EQ(Texture(71)->GetCellIndex(), 0);
    EXPECT_EQ(Occupied(1), 36);
    EXPECT_EQ(Occupied(2), 36);
}

TEST_F(DecalAtlasTest, PendingCellsAreClearedMaskedAndDrawnOnce)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    AddSizedTemplate("plain", "splat", 0x04);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));           // masked by its receiver
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "plain"));  // unmasked
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetPendingTextureDrawCount(), 2u);
    m_util->RenderPendingTextureDraws(nullptr, &m_context);
    // Drawing empties the queue, so a cell is painted once and then reused by each frame that
    // shows it.
    EXPECT_EQ(m_util->GetPendingTextureDrawCount(), 0u);
    // A clearing quad per cell and the receiver's shape for the masked one;
    // the test clip itself has no mesh to draw.
    ASSERT_EQ(m_context.quads.size(), 3u);
    // The receiver (40..60 x 30..50) around the point (50, 40), in cell pixels.
    const QuadRecordingContext::Quad& shape = m_context.quads[1];
    // The mask is drawn relative to the decal's point: 40 - 50 = -10 and 30 - 40 = -10, with the
    // opposite corner at 60 - 50 = 10.
    EXPECT_NEAR(shape.corners[0].x, -10.0f, 1e-4f);
    EXPECT_NEAR(shape.corners[0].y, -10.0f, 1e-4f);
    EXPECT_NEAR(shape.corners[2].x, 10.0f, 1e-4f);
    EXPECT_EQ(m_context.GetRenderTargetEntry().m_target, nullptr) << "back on the screen";
    // Cameras and stencil states are pushed while the cells are drawn. Both stacks must be back at
    // zero, or what is drawn next would inherit them.
    EXPECT_EQ(m_context.GetCameraDepth(), 0);
    EXPECT_EQ(m_context.GetStencilStateDepth(), 0);

    // Nothing pending: nothing drawn.
    m_util->RenderPendingTextureDraws(nullptr, &m_context);
    EXPECT_EQ(m_context.quads.size(), 3u);
}

TEST_F(DecalAtlasTest, TheDecalDrawsItsCellAsOneRotatedQuad)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    KyDecalUtility::TextureDecal* decal = Texture(0);
    // The turn is applied to the quad on the screen, while the cell and its texture coordinates
    // stay as they were.
    decal->SetRotation(90.0f);
    decal->Render(nullptr, &m_context);
    ASSERT_EQ(m_context.quads.size(), 1u);
    const QuadRecordingContext::Quad& quad = m_context.quads[0];
    EXPECT_EQ(quad.texture, decal->GetTexture());
    // The corner at (-2, -2) from the point turns to (2, -2).
    EXPECT_NEAR(quad.corners[0].x, 52.0f, 1e-4f);
    EXPECT_NEAR(quad.corners[0].y, 38.0f, 1e-4f);
    // Corner 2 is the far corner of the cell: cell 0 ends at 128 / 1024 = 0.125 both ways.
    EXPECT_FLOAT_EQ(quad.uvs[2].x, 0.125f);
    EXPECT_FLOAT_EQ(quad.uvs[2].y, 0.125f);

    // Without a texture (device lost) it draws nothing.
    m_util->OnDeviceLost();
    EXPECT_EQ(decal->GetTexture(), nullptr);
    decal->Render(nullptr, &m_context);
    EXPECT_EQ(m_context.quads.size(), 1u);
}

TEST_F(DecalAtlasTest, AfterADeviceResetEveryRememberedCellIsDrawnAgain)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    AddSizedTemplate("large", "splat257");
    AddSizedTemplate("clipped", "splat", 0x03);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    m_util->ClearDecals();  // cells 0 and 1 freed: not drawn again
    // Takes cell 0 again, so a slot that was freed and reused must be remembered once and with its
    // new clip. The large decal sits in atlas 1, and the clipped one uses no cell.
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "large"));
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "clipped"));
    m_util->PostTick(0.016f);
    // Empties the queue, so the draws counted after the reset come from the reset alone.
    m_util->RenderPendingTextureDraws(nullptr, &m_context);
    ASSERT_EQ(m_util->GetDecalCount(), 3);

    m_util->OnDeviceLost();
    EXPECT_EQ(m_util->GetAtlasCellCount(0), 0);
    EXPECT_EQ(Texture(0)->GetTexture(), nullptr);
    m_util->OnDeviceReset();
    // One draw for each occupied cell, the small one and the large one. The live clip has no cell
    // and needs no repainting.
    EXPECT_EQ(m_util->GetPendingTextureDrawCount(), 2u);
    const KyDecalUtilityState& s = m_util->GetState();
    EXPECT_EQ(s.textureDraws[0].atlas, 0);
    EXPECT_EQ(s.textureDraws[1].atlas, 1);
    EXPECT_EQ(s.textureDraws[1].cellWidth, 341);
    EXPECT_EQ(Occupied(0), 1);
    EXPECT_EQ(Occupied(1), 1);
    // The render targets are new objects after the reset, so each texture decal must be pointed at
    // the new texture of its atlas.
    EXPECT_EQ(Texture(0)->GetTexture(), s.atlases[0].target->GetTexture());
    EXPECT_EQ(Texture(1)->GetTexture(), s.atlases[1].target->GetTexture());
    EXPECT_EQ(m_util->GetDecal(2)->GetChildCount(), 1) << "the live clip is untouched";
    m_context.quads.clear();
    m_util->RenderPendingTextureDraws(nullptr, &m_context);
    // Both cells are masked, so each takes a clearing quad and a receiver shape: 2 x 2 = 4.
    EXPECT_EQ(m_context.quads.size(), 4u);
}
}  // namespace

// Texture decals on an OpenGL device: the clip frame is drawn into an atlas
// cell through the stencil of its receiver and the decal shows the cell on
// the screen, clipped to the receiver's rectangle.
namespace
{
constexpr uint32_t kDecalGLBlack = 0xFF000000u;
constexpr uint32_t kDecalGLRed = 0xFFFF0000u;
// A range of 64 by 48 world units, in step with a screen where one unit is one pixel.
constexpr KyLevelRange kDecalGLRange{0.0f, 64.0f, 64.0f, 0.0f, 48.0f};

// The exported clip "splat": a red square of 20 pixels centred on the origin.
std::vector<uint8_t> BuildSplat()
{
    KyVxaWriter vxa;
    // This colour has red in its lowest byte, while the constants compared with the screen have it
    // in the third, so 0xFF0000FF here is read back as 0xFFFF0000.
    vxa.m_shapes.push_back(KyVxaWriter::Square(1, 20.0f, 0xFF0000FFu, "red square"));
    KySwfTagWriter splat;
    KySwfTagWriter::Place square;
    square.m_depth = 1;
    square.m_characterId = 1;
    square.m_hasMatrix = true;
    // A pixel is 20 twips, so -200 moves the 20 pixel square by -10 and centres it on the clip's
    // origin.
    square.m_translateX = -10 * 20;  // twips
    square.m_translateY = -10 * 20;
    splat.PlaceObject(square).ShowFrame().End();
    // The sprite has id 2 and one frame, and the export below gives that id the name the template
    // asks for.
    vxa.m_sprites.push_back({2, 1, splat.m_bytes});
    vxa.m_exports.push_back({"splat", 2});
    return vxa.Build();
}

// The screen is the back buffer pixel for pixel and a world unit is a pixel.
// A receiver 10 wide and 20 tall is centred on (32, 24); the decal's 20 x 20
// square is centred there too.
class KyDecalUtilityGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        // An early return leaves the entity pointers null, which TearDown has to allow for.
        if (!StartDevice())
            return;
        // The file must be on disk before the scan, and the scan must come before the clip is
        // loaded by its resource name.
        m_data.Write("anim/splat/splat.vxa", BuildSplat());
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        if (!StartRenderer(PixelParams()))
            return;
        KyVxaPaletteResolver::Install();
        KyMenuAnimData::LoadFile("anim/splat", "splat");
        ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("splat"));

        // The game's chat registers the stencil states decals mask with.
        m_chat = std::make_unique<KyTextChat>(nullptr, nullptr, nullptr, m_renderer.get());

        // Starts from an entity manager of its own, with nothing left over from whatever ran
        // before.
        KyEntityMgr::DestroyInstance();
        KyEntityMgr::GetInstance()->InitializeEntityTable(16);
        m_utilEntity = new KyEntity();
        m_util = new KyDecalUtilityComponent();
        m_utilEntity->AddComponent(m_util);
        m_utilEntity->InitializeComponents();
        // No test here calls CreateAtlases. Attaching the renderer provides the atlases and links
        // the utility to the device's lost and restored callbacks.
        m_util->AttachRenderer(m_renderer.get());

        m_receiverEntity = new KyEntity();
        m_receiverEntity->SetPosition(32.0f, 24.0f);
        auto* receiver = new KyDecalReceiverComponent();
        // 10 x 20 around (32, 24) covers x 27..37 and y 14..34, half the width of the decal's
        // square, so the mask's effect shows on both sides.
        receiver->SetRect(10.0f, 20.0f, 0.0f, 0.0f, 0.0f);
        receiver->SetReceiverType("wall");
        m_receiverEntity->AddComponent(receiver);
        m_receiverEntity->InitializeComponents();

        KyDecalTemplate decal;
        decal.id = "blood";
        decal.receiverType = "wall";
        // Flags and material keep their defaults, which here give a masked texture decal on a
        // receiver without a material.
        KyDecalMaterial material;
        material.clip = "splat";
        decal.materials.push_back(material);
        m_library.AddTemplate(decal);
        m_util->BuildTemplates(&m_library);
        m_util->HandleSectionEntitiesCreated(&kDecalGLRange);
    }
    void TearDown() override
    {
        // The receiver withdraws first, while the utility is still there. The null checks cover a
        // SetUp that stopped early.
        if (m_receiverEntity != nullptr)
            m_receiverEntity->Destroy();
        if (m_utilEntity != nullptr)
            m_utilEntity->Destroy();
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        // The chat was given the renderer's pointer, so it goes before StopRenderer.
        m_chat.reset();
        KyMenuAnimData::ReleaseClips();
        KyVxaPaletteResolver::Uninstall();
        KyFlashObjectAllocator::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        StopRenderer();
    }
    // The request placed at the next tick.
    void PlaceDecal()
    {
        KyDecalMessageDefs::MessageData data;
        data.area = {32.0f, 24.0f, 32.0f, 24.0f, true};
        data.decalName = "blood";
        ASSERT_TRUE(m_util->HandleCreateDecalMessage(data));
        // The request becomes a decal here, but its atlas cell stays unpainted until the first
        // Frame.
        m_util->PostTick(1.0f / 60.0f);
        ASSERT_EQ(m_util->GetDecalCount(), 1);
    }
    // One frame: the pre-render pass the layer manager announces, then the decal.
    void Frame()
    {
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        KyEntityMessage preRender(KyHash::Compute("InformPreRenderLayers"));
        preRender.SetArgument<KyRenderer*>(m_renderer.get());
        // The render context travels in the result slot and the renderer in the argument, and the
        // handler needs both to paint the pending cells.
        preRender.SetResult<KyRenderContext*>(m_context);
        m_util->HandleMessage(preRender);
        // The decal is drawn after the pre-render pass, since it samples the cell that the pass
        // has just painted.
        m_util->GetDecal(0)->Render(m_renderer.get(), m_context);
        // Sends the batched quads out so that the pixels can be read straight away. EndFrame is
        // left to the test, which reads the screen first.
        m_context->FlushBatch();
    }
    uint32_t Pixel(int32_t x, int32_t y) { return ReadPixel(*m_device, x, y); }

    KyTempFolder m_data;
    std::unique_ptr<KyTextChat> m_chat;
    KyDecalLibrary m_library;
    KyEntity* m_utilEntity = nullptr;
    KyDecalUtilityComponent* m_util = nullptr;
    KyEntity* m_receiverEntity = nullptr;
};

TEST_F(KyDecalUtilityGLTest, ATextureDecalShowsItsFrameClippedToItsReceiver)
{
    PlaceDecal();
    // A null here would mean that the decal fell back to a live clip and the atlas path was not
    // tested at all.
    auto* decal = dynamic_cast<KyDecalUtility::TextureDecal*>(m_util->GetDecal(0));
    ASSERT_NE(decal, nullptr);
    ASSERT_NE(decal->GetTexture(), nullptr);
    Frame();
    // Inside the receiver (27..37 x 14..34) and the square (22..42 x 14..34).
    EXPECT_EQ(Pixel(32, 24), kDecalGLRed);
    // This point and the next lie near opposite corners of the receiver, so a mask that is shifted
    // or too small would show.
    EXPECT_EQ(Pixel(29, 16), kDecalGLRed);
    EXPECT_EQ(Pixel(35, 32), kDecalGLRed);
    // Inside the square but beside the receiver: masked away.
    EXPECT_EQ(Pixel(24, 24), kDecalGLBlack);
    EXPECT_EQ(Pixel(40, 24), kDecalGLBlack);
    // Outside the square.
    EXPECT_EQ(Pixel(32, 38), kDecalGLBlack);
    m_renderer->EndFrame(1.0f / 60.0f);
    EXPECT_EQ(m_util->GetPendingTextureDrawCount(), 0u);

    // The cell is drawn once: the next frame shows it without drawing again.
    Frame();
    EXPECT_EQ(Pixel(32, 24), kDecalGLRed);
    EXPECT_EQ(Pixel(24, 24), kDecalGLBlack);
    m_renderer->EndFrame(1.0f / 60.0f);
}

TEST_F(KyDecalUtilityGLTest, AfterTheDeviceIsResetTheCellIsDrawnAgain)
{
    PlaceDecal();
    // Paints the cell once, so the draw found pending after the reset is a new one.
    Frame();
    m_renderer->EndFrame(1.0f / 60.0f);
    // The renderer's own device callbacks reach the utility.
    m_renderer->GetDeviceLostListeners().Invoke();
    auto* decal = dynamic_cast<KyDecalUtility::TextureDecal*>(m_util->GetDecal(0));
    EXPECT_EQ(decal->GetTexture(), nullptr);
    // Makes the atlases again and queues the remembered cell; the decal has its texture back at
    // once, though the cell is painted in the next Frame.
    m_renderer->GetDeviceRestoredListeners().Invoke();
    ASSERT_NE(decal->GetTexture(), nullptr);
    EXPECT_EQ(m_util->GetPendingTextureDrawCount(), 1u);
    Frame();
    EXPECT_EQ(Pixel(32, 24), kDecalGLRed);
    EXPECT_EQ(Pixel(24, 24), kDecalGLBlack);
    m_renderer->EndFrame(1.0f / 60.0f);
}
}  // namespace

namespace
{
TEST_F(KyDecalUtilityGLTest, AReceiverUsingItsGraphicAddsTheGraphicsShapeToTheMask)
{
    // The receiver's entity shows the 20 x 20 square as its graphic: the mask
    // becomes the rectangle and the square together.
    auto* graphic = new KyGraphicComponent();
    // The same clip serves as the decal's art and as the receiver's graphic, so the square mask
    // covers the whole decal.
    graphic->SetGraphicName("splat");
    m_receiverEntity->AddComponent(graphic);
    graphic->CreateGraphic();
    ASSERT_NE(graphic->GetClip(), nullptr);
    auto* receiver = m_receiverEntity->GetComponent<KyDecalReceiverComponent>();
    // Switched on before the decal is placed, so that the cell is painted with the wider mask from
    // the start.
    ASSERT_TRUE(receiver->SetPropertyString(KyHash::Compute("usegraphicmask"), "true"));
    PlaceDecal();
    Frame();
    EXPECT_EQ(Pixel(32, 24), kDecalGLRed);
    // x 24 and x 40 lie outside the receiver's 27..37 but inside the square's 22..42. They stay
    // black with the rectangle alone and turn red through the graphic.
    EXPECT_EQ(Pixel(24, 24), kDecalGLRed);
    EXPECT_EQ(Pixel(40, 24), kDecalGLRed);
    // y 38 lies below both shapes, which end at 34, so the wider mask must not let anything
    // through here.
    EXPECT_EQ(Pixel(32, 38), kDecalGLBlack);
    m_renderer->EndFrame(1.0f / 60.0f);
}
}  // namespace
