#include <gtest/gtest.h>

#include <string>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashRuntimeParser.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyEngineParams.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformShader.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
// A headless engine on the null graphics device with the game's shader table,
// as the game starts it, so that the animation runtime is wired as in the game.
class EngineAnimationStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScanProgramData();
        PlatformKyEngine::SetHeadless(true);
        const float border[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float game[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_params = GameShaderParams(0, 0, border, game);
        m_params.m_windowWidth = 640;
        m_params.m_windowHeight = 360;
        m_params.m_flags = kEngineParamWindowMode | kEngineParamDoNotBlockWhenLost;
        m_params.m_textureTableCapacity = 32;
        m_params.m_movieClipTableCapacity = 16;
        m_params.m_instancedMovieClipTableCapacity = 8;
        m_params.m_vxaMeshTableCapacity = 64;
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        m_params.m_dataFolders.push_back({data.c_str(), data.c_str()});
        PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);
        m_engine = PlatformKyEngine::Create(m_params);
        KyGameThread::SetCurrent();
    }
    void TearDown() override
    {
        KyGameThread::Clear();
        PlatformKyEngine::Destroy();
        PlatformShader::SetConstantRegistrationCallback(nullptr);
        PlatformKyEngine::SetHeadless(false);
    }

    // A node with a pooled clip, registered in the instance table and then
    // handed to the deferred release.
    static void ReleaseANodeDeferred()
    {
        KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        ASSERT_NE(clip, nullptr);
        KyMovieClipObject* node = new KyMovieClipObject();
        node->SetClip(clip);
        clip->Release();
        KyMovieClipHandle handle;
        ASSERT_TRUE(KyInstanceMovieClipReferenceTable::GetInstance()->Add(node, handle));
        KyMovieClipHandle::ReleaseDeferred(handle);
        EXPECT_EQ(handle.GetId(), 0u);
    }

    KyEngineParams m_params;
    PlatformKyEngine* m_engine = nullptr;
};

TEST_F(EngineAnimationStartupTest, StartUpWiresTheRuntimeAndEndRunTakesItDown)
{
    ASSERT_NE(m_engine, nullptr);
    KyFlashObjectAllocator* pools = KyFlashObjectAllocator::PeekInstance();
    ASSERT_NE(pools, nullptr);
    EXPECT_TRUE(pools->IsInitialized());
    // The game's limits of live animation objects.
    EXPECT_EQ(pools->GetSizes().m_movieClips, 150000u);
    EXPECT_EQ(pools->GetSizes().m_graphics, 100000u);
    EXPECT_EQ(pools->GetSizes().m_colorTransforms, 100000u);
    EXPECT_EQ(pools->GetSizes().m_bitmaps, 100u);
    EXPECT_EQ(pools->GetSizes().m_plainObjects, 200u);
    EXPECT_NE(KyFlashMovieClipMgr::PeekInstance(), nullptr);
    EXPECT_NE(KyFlashRuntimeParser::GetTextureLoader(), nullptr);  // the device renderer's loader
    EXPECT_EQ(KyTextureReferenceTable::GetInstance()->GetCapacity(), 32u);
    EXPECT_EQ(KyVxaReferenceTable::GetInstance()->GetCapacity(), 64u);
    EXPECT_EQ(KyInstanceMovieClipReferenceTable::GetInstance()->GetCapacity(), 8u);

    // Deferred release is on: the node waits in the list until the flush.
    ReleaseANodeDeferred();
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 1u);
    EXPECT_EQ(KyInstanceMovieClipReferenceTable::GetInstance()->GetCount(), 1u);
    KyMovieClipHandle::FlushDeferredReleases();
    EXPECT_EQ(KyInstanceMovieClipReferenceTable::GetInstance()->GetCount(), 0u);
    EXPECT_EQ(pools->CountUsedMovieClips(), 0u);  // the node's clip went back to its pool

    // A node still waiting at shutdown is released while its pool exists.
    ReleaseANodeDeferred();
    EXPECT_EQ(pools->CountUsedMovieClips(), 1u);
    m_engine->EndRun();
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 0u);
    EXPECT_EQ(KyFlashObjectAllocator::PeekInstance(), nullptr);
    EXPECT_EQ(KyFlashMovieClipMgr::PeekInstance(), nullptr);
    EXPECT_EQ(KyFlashRuntimeParser::GetTextureLoader(), nullptr);
    EXPECT_FALSE(KyTextureReferenceTable::HasInstance());
    EXPECT_FALSE(KyVxaReferenceTable::HasInstance());
    EXPECT_FALSE(KyInstanceMovieClipReferenceTable::HasInstance());
    EXPECT_FALSE(KyMovieClipReferenceTable::HasInstance());
}

// The pools' shutdown callbacks flush the deferred releases before the pools
// are freed, whoever destroys them: a node released afterwards would hand its
// clip back to freed memory.
TEST_F(EngineAnimationStartupTest, ThePoolsFlushDeferredReleasesBeforeTheyGo)
{
    ASSERT_NE(m_engine, nullptr);
    ReleaseANodeDeferred();
    ReleaseANodeDeferred();
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 2u);
    KyFlashObjectAllocator::DestroyInstance();
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 0u);
    EXPECT_EQ(KyInstanceMovieClipReferenceTable::GetInstance()->GetCount(), 0u);
    m_engine->EndRun();
    EXPECT_EQ(KyFlashMovieClipMgr::PeekInstance(), nullptr);
}
}  // namespace
