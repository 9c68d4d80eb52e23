// Texture decals on an OpenGL device: the clip frame is drawn into an atlas
// cell through the stencil of its receiver and the decal shows the cell on
// the screen, clipped to the receiver's rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyVxaPaletteResolver.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/data/KyDecalLibrary.h"
#include "game/level/KyDecalReceiverComponent.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "game/level/KyDecalUtilityComponent_local.h"
#include "game/level/KyGraphicComponent.h"
#include "game/level/KyLevelRange.h"
#include "game/mission/chat/KyTextChat.h"
#include "engine/render/KyGLRendererTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tools/KySwfTagWriter.h"
#include "tools/KyVxaWriter.h"

namespace
{
constexpr uint32_t kDecalGLBlack = 0xFF000000u;
constexpr uint32_t kDecalGLRed = 0xFFFF0000u;
constexpr KyLevelRange kDecalGLRange{0.0f, 64.0f, 64.0f, 0.0f, 48.0f};

// The exported clip "splat": a red square of 20 pixels centred on the origin.
std::vector<uint8_t> BuildSplat()
{
    KyVxaWriter vxa;
    vxa.m_shapes.push_back(KyVxaWriter::Square(1, 20.0f, 0xFF0000FFu, "red square"));
    KySwfTagWriter splat;
    KySwfTagWriter::Place square;
    square.m_depth = 1;
    square.m_characterId = 1;
    square.m_hasMatrix = true;
    square.m_translateX = -10 * 20;  // twips
    square.m_translateY = -10 * 20;
    splat.PlaceObject(square).ShowFrame().End();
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
        if (!StartDevice())
            return;
        m_data.Write("anim/splat/splat.vxa", BuildSplat());
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        if (!StartRenderer(PixelParams()))
            return;
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 32;
        sizes.m_graphics = 32;
        sizes.m_colorTransforms = 16;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(16);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(32);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
        KyVxaPaletteResolver::Install();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/splat", "splat");
        ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("splat"));

        // The game's chat registers the stencil states decals mask with.
        m_chat = std::make_unique<KyTextChat>(nullptr, nullptr, nullptr, m_renderer.get());

        KyEntityMgr::DestroyInstance();
        KyEntityMgr::GetInstance()->InitializeEntityTable(16);
        m_utilEntity = new KyEntity();
        m_util = new KyDecalUtilityComponent();
        m_utilEntity->AddComponent(m_util);
        m_utilEntity->InitializeComponents();
        m_util->AttachRenderer(m_renderer.get());

        m_receiverEntity = new KyEntity();
        m_receiverEntity->SetPosition(32.0f, 24.0f);
        auto* receiver = new KyDecalReceiverComponent();
        receiver->SetRect(10.0f, 20.0f, 0.0f, 0.0f, 0.0f);
        receiver->SetReceiverType("wall");
        m_receiverEntity->AddComponent(receiver);
        m_receiverEntity->InitializeComponents();

        KyDecalTemplate decal;
        decal.id = "blood";
        decal.receiverType = "wall";
        KyDecalMaterial material;
        material.clip = "splat";
        decal.materials.push_back(material);
        m_library.AddTemplate(decal);
        m_util->BuildTemplates(&m_library);
        m_util->HandleSectionEntitiesCreated(&kDecalGLRange);
    }
    void TearDown() override
    {
        if (m_receiverEntity != nullptr)
            m_receiverEntity->Destroy();
        if (m_utilEntity != nullptr)
            m_utilEntity->Destroy();
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        m_chat.reset();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaPaletteResolver::Uninstall();
        KyVxaReferenceTable::DestroyInstance();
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
        m_util->PostTick(1.0f / 60.0f);
        ASSERT_EQ(m_util->GetDecalCount(), 1);
    }
    // One frame: the pre-render pass the layer manager announces, then the decal.
    void Frame()
    {
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        KyEntityMessage preRender(KyHash::Compute("InformPreRenderLayers"));
        preRender.SetArgument<KyRenderer*>(m_renderer.get());
        preRender.SetResult<KyRenderContext*>(m_context);
        m_util->HandleMessage(preRender);
        m_util->GetDecal(0)->Render(m_renderer.get(), m_context);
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
    auto* decal = dynamic_cast<KyDecalUtility::TextureDecal*>(m_util->GetDecal(0));
    ASSERT_NE(decal, nullptr);
    ASSERT_NE(decal->GetTexture(), nullptr);
    Frame();
    // Inside the receiver (27..37 x 14..34) and the square (22..42 x 14..34).
    EXPECT_EQ(Pixel(32, 24), kDecalGLRed);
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
    Frame();
    m_renderer->EndFrame(1.0f / 60.0f);
    // The renderer's own device callbacks reach the utility.
    m_renderer->GetDeviceLostListeners().Invoke();
    auto* decal = dynamic_cast<KyDecalUtility::TextureDecal*>(m_util->GetDecal(0));
    EXPECT_EQ(decal->GetTexture(), nullptr);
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
    graphic->SetGraphicName("splat");
    m_receiverEntity->AddComponent(graphic);
    graphic->CreateGraphic();
    ASSERT_NE(graphic->GetClip(), nullptr);
    auto* receiver = m_receiverEntity->GetComponent<KyDecalReceiverComponent>();
    ASSERT_TRUE(receiver->SetPropertyString(KyHash::Compute("usegraphicmask"), "true"));
    PlaceDecal();
    Frame();
    EXPECT_EQ(Pixel(32, 24), kDecalGLRed);
    EXPECT_EQ(Pixel(24, 24), kDecalGLRed);
    EXPECT_EQ(Pixel(40, 24), kDecalGLRed);
    EXPECT_EQ(Pixel(32, 38), kDecalGLBlack);
    m_renderer->EndFrame(1.0f / 60.0f);
}
}  // namespace
