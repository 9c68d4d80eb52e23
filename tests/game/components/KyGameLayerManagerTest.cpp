/*
 * Checks how the game's seven layers are ticked and drawn, by putting nodes in them that write
 * down what they see when they are called. TickLayers fetches the cameras from the camera manager
 * and ticks the layers in order, the first three as world layers inside a world tick; Render then
 * draws them in the same order with those cameras. The first fixture does this over a live entity
 * manager and a plain renderer and compares journals. The second uses a null device with the
 * post-process chain and records which target each layer draws to.
 */
#include "game/components/KyGameLayerManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/online/KyGameUserManagerBase.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/render/KyLayerTestSupport.h"

namespace
{
using KyLayerTest::RecordingNode;
using KyLayerTest::ScopedJobSystem;
using NodePtr = KySmartPointer<RecordingNode>;

TEST(GameLayerNamesTest, NamesParseExactlyAndEverythingElseIsTheDefaultLayer)
{
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {
        {"layerbelowdefault", 0}, {"layerdefault", 1},       {"layerabovedefault", 2},  {"layerhud", 3},
        {"layermenu", 4},         {"layerloadingscreen", 5}, {"layerdebugoverlay", 6},  {"firstpostprocesslayer", 0},
        {"lastpostprocesslayer", 2}, {"LAYERHUD", 1},        {"layerhud ", 1},          {"", 1},
        {nullptr, 1},
    };
    // Names are matched exactly: capitals, a trailing space, an empty text and null all give layer
    // 1. The two post-process names are second names for layers 0 and 2, the ends of the world
    // range.
    for (const auto& c : cases)
        EXPECT_EQ(KyGameLayerManager::ParseLayerName(c.name), c.index) << (c.name ? c.name : "(null)");
}

// The game's layers over a fresh entity manager, with a user manager and
// cameras in slots 0 and 2.
class GameLayerManagerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first, so that the entity manager exists before the layers are set
        // up.
        EntityFixture::SetUp();
        m_layers.Initialize();
        m_cameras.InitCameras(12.0f, 7.0f);
        // These pointers are taken once. A test that calls InitCameras again has to ask m_cameras
        // for the new ones.
        m_gameplayCamera = m_cameras.GetCamera(0);
        m_hudCamera = m_cameras.GetCamera(2);
    }
    void TearDown() override
    {
        for (NodePtr& node : m_nodes)
            node = nullptr;
        EntityFixture::TearDown();
    }

    // One recording node in each layer, logging "tick<i>" and "render<i>" with
    // the camera in force.
    void AddNodeToEveryLayer()
    {
        for (int32_t i = 0; i < KyGameLayerManager::kLayerCount; ++i)
        {
            NodePtr node(new RecordingNode(i));
            node->m_onTick = [this, i](RecordingNode*) { m_journal.push_back("tick" + std::to_string(i)); };
            node->m_onRender = [this, i](RecordingNode*, KyRenderContext* context) {
                m_journal.push_back("render" + std::to_string(i));
                m_renderCameras.push_back(context->GetCurrentCamera());
            };
            // A failed ASSERT in a helper only leaves the helper, so the calling test would run on
            // with fewer nodes.
            ASSERT_TRUE(m_layers.AddToLayer(i, node.Get(), 0));
            m_nodes.push_back(node);
        }
    }

    KyGameUserManagerBase m_users;
    KyGameLayerManager m_layers{&m_users};
    KyGameCameraManager m_cameras;
    KyCameraOrthographic* m_gameplayCamera = nullptr;
    KyCameraOrthographic* m_hudCamera = nullptr;
    KyRenderer m_renderer;
    std::vector<NodePtr> m_nodes;
    std::vector<std::string> m_journal;
    std::vector<KyCameraBase*> m_renderCameras;
};

TEST_F(GameLayerManagerTest, SevenLayersTickAndRenderInOrderWithTheirCameras)
{
    ASSERT_EQ(m_layers.GetLayerCount(), 7);
    // A slot of -1 means the layer takes no camera from the manager and draws with the one the
    // context already has.
    const int32_t slots[] = {0, 0, 0, 2, -1, -1, -1};
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(m_layers.GetLayerCameraSlot(i), slots[i]) << i;
        EXPECT_EQ(m_layers.GetLayer(i)->IsParallelTick(), i < 3) << i;
        EXPECT_EQ(m_layers.GetLayer(i)->GetMultipassCapacity(), i == 1 ? 24 : 0) << i;
    }
    EXPECT_EQ(m_layers.GetLayerCameraSlot(7), -1);
    AddNodeToEveryLayer();

    // Without a camera manager nothing ticks.
    m_layers.TickLayers(nullptr, 0.1f);
    // Without a camera manager even the layers that use no camera, 4 to 6, are not ticked.
    EXPECT_TRUE(m_journal.empty());

    m_layers.TickLayers(&m_cameras, 0.1f);
    KyRenderContext* context = m_renderer.GetRenderContext();
    ASSERT_NE(context, nullptr);
    // Read before drawing, this is the context's own camera. Layers 4 to 6 must draw with it, and
    // Render must put it back after layer 3 has used the HUD camera.
    KyCameraBase* screen = context->GetCurrentCamera();
    m_layers.Render(&m_renderer);

    EXPECT_EQ(m_journal, (std::vector<std::string>{"tick0", "tick1", "tick2", "tick3", "tick4", "tick5", "tick6",
                                                   "render0", "render1", "render2", "render3", "render4",
                                                   "render5", "render6"}));
    const std::vector<KyCameraBase*> expected = {m_gameplayCamera, m_gameplayCamera, m_gameplayCamera,
                                                 m_hudCamera, screen, screen, screen};
    EXPECT_EQ(m_renderCameras, expected);
    EXPECT_EQ(context->GetCurrentCamera(), screen);

    // The cameras are looked up again on every tick.
    m_cameras.InitCameras(12.0f, 7.0f);
    m_layers.TickLayers(&m_cameras, 0.1f);
    EXPECT_EQ(m_layers.GetLayer(1)->GetCamera(), m_cameras.GetCamera(0));
    EXPECT_EQ(m_layers.GetLayer(3)->GetCamera(), m_cameras.GetCamera(2));
    m_cameras.Shutdown();
    m_layers.TickLayers(&m_cameras, 0.1f);
    // After the cameras are gone the layer must hold null and not a pointer to a deleted camera.
    // The tick refreshes it, so one has to follow the Shutdown.
    EXPECT_EQ(m_layers.GetLayer(1)->GetCamera(), nullptr);
}

TEST_F(GameLayerManagerTest, WorldLayersTickInsideTheWorldTickAndTheOthersOutsideIt)
{
    AddNodeToEveryLayer();
    struct Seen
    {
        bool inWorldTick;
        int32_t userCount;
        int32_t depth;
    };
    // The vector has its full size from the start because the callbacks write by index. They hold
    // it by reference, so no tick may follow once the test has returned.
    std::vector<Seen> seen(7);
    for (int32_t i = 0; i < 7; ++i)
    {
        m_nodes[size_t(i)]->m_onTick = [this, &seen, i](RecordingNode*) {
            // The values are sampled from inside the node's tick, since they are back to zero once
            // TickLayers returns.
            seen[size_t(i)] = {Mgr()->IsInWorldTick(), m_users.m_worldTickCount, m_layers.GetWorldTickDepth()};
        };
    }
    m_layers.TickLayers(&m_cameras, 0.1f);
    for (int32_t i = 0; i < 7; ++i)
    {
        const bool world = i < 3;
        EXPECT_EQ(seen[size_t(i)].inWorldTick, world) << i;
        // The count is 1 in each world layer, so the world ticks do not pile up from one layer to
        // the next.
        EXPECT_EQ(seen[size_t(i)].userCount, world ? 1 : 0) << i;
        EXPECT_EQ(seen[size_t(i)].depth, world ? 1 : 0) << i;
    }
    EXPECT_FALSE(Mgr()->IsInWorldTick());
    EXPECT_EQ(m_users.m_worldTickCount, 0);
    EXPECT_EQ(m_layers.GetWorldTickDepth(), 0);
}

TEST_F(GameLayerManagerTest, SerialSectionsNestAndOnlyTheOutermostEndRestoresParallelTicks)
{
    auto parallelLayers = [this] {
        std::vector<int32_t> parallel;
        for (int32_t i = 0; i < 7; ++i)
            if (m_layers.GetLayer(i)->IsParallelTick())
                parallel.push_back(i);
        return parallel;
    };
    // The depth goes 1, 2, 1, 0. At 1 after the first end the layers must still tick serially, and
    // the last end turns parallel ticks back on for layers 0 to 2 alone, not for all seven.
    m_layers.BeginSerialSection();
    m_layers.BeginSerialSection();
    m_layers.EndSerialSection();
    EXPECT_TRUE(parallelLayers().empty());
    m_layers.EndSerialSection();
    EXPECT_EQ(parallelLayers(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(m_layers.GetSerialSectionDepth(), 0);
}

TEST_F(GameLayerManagerTest, AWorldLayerWithManyNodesTicksThemInSlicesUnlessASerialSectionRuns)
{
    ScopedJobSystem jobs(1);  // threshold 8; the slices run on this thread
    std::vector<NodePtr> nodes;
    std::vector<int> jobsOut;
    // Eight nodes just reach the threshold named above. With fewer the layer would not be sliced
    // and the check for jobs in use would fail.
    for (int i = 0; i < 8; ++i)
    {
        nodes.emplace_back(new RecordingNode(i));
        nodes.back()->m_onTick = [&jobsOut](RecordingNode*) {
            // A job in use during a node's tick shows that the tick runs inside a slice. Appending
            // to the shared vector needs no lock, as the slices run on this thread.
            jobsOut.push_back(KyJobThreadManager::GetJobsInUse());
        };
        ASSERT_TRUE(m_layers.AddToLayer(KyGameLayerManager::kLayerDefault, nodes.back().Get(), i));
    }
    m_layers.TickLayers(&m_cameras, 0.1f);
    ASSERT_EQ(jobsOut.size(), 8u);
    for (int out : jobsOut)
        EXPECT_GT(out, 0);

    jobsOut.clear();
    m_layers.BeginSerialSection();
    m_layers.TickLayers(&m_cameras, 0.1f);
    m_layers.EndSerialSection();
    // Eight entries again show that the serial path ticks the nodes too, this time with no job in
    // use.
    ASSERT_EQ(jobsOut.size(), 8u);
    for (int out : jobsOut)
        EXPECT_EQ(out, 0);
    // The callbacks refer to the local jobsOut, so the nodes leave the layer before that vector is
    // destroyed.
    for (NodePtr& node : nodes)
        m_layers.RemoveFromLayer(KyGameLayerManager::kLayerDefault, node.Get());
}

TEST_F(GameLayerManagerTest, SubscribersHearInformPreRenderLayersWithRendererAndContextBeforeAnyLayerDraws)
{
    AddNodeToEveryLayer();
    KyEntity* listener = new KyEntity();
    auto* component = new KyEntityTest::RecordingComponent("listener", 0);
    component->m_onMessage = [this](KyEntityMessage& message) {
        m_journal.push_back("inform");
        // The renderer travels as the argument and the context in the result slot, so a listener
        // has to read both and must not treat the second as a place for an answer.
        EXPECT_EQ(message.GetArgument<KyRenderer*>(), &m_renderer);
        EXPECT_EQ(message.GetResult<KyRenderContext*>(), m_renderer.GetRenderContext());
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(component);
    ASSERT_TRUE(listener->IsAlive());
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("InformPreRenderLayers"));
    m_journal.clear();

    m_layers.Render(&m_renderer);
    m_layers.Render(&m_renderer);
    // Two renders give 2 * (1 + 7) = 16 entries, which puts the second "inform" at index 8. The
    // listener is therefore told once per Render, not once per layer.
    ASSERT_EQ(m_journal.size(), 16u);
    EXPECT_EQ(m_journal[0], "inform");
    EXPECT_EQ(m_journal[1], "render0");
    EXPECT_EQ(m_journal[8], "inform");
}
}  // namespace

namespace
{
// Where each layer draws: the renderer's chain and the game post-process
// manager on the null device.
class GameLayerManagerPostProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScanProgramData();
        // A fatal failure inside the helper would only leave the helper. This wrapper stops SetUp
        // as well, before the missing renderer is used.
        ASSERT_NO_FATAL_FAILURE(CreateNullDeviceRenderer(320, 240, m_renderer));
        m_layers.Initialize();
        // The post-process manager is given the layers and the layers are then given the manager,
        // so the two refer to each other and both links are needed before the first Render.
        m_post = std::make_unique<KyGamePostProcessManager>(m_renderer.get(), &m_layers);
        m_layers.SetPostProcessManager(m_post.get());
        for (int32_t i = 0; i < KyGameLayerManager::kLayerCount; ++i)
        {
            NodePtr node(new RecordingNode(i));
            node->m_onRender = [this](RecordingNode* n, KyRenderContext* context) {
                // The cast holds because this fixture's renderer is the platform one. The node's
                // id is its layer index and picks the entry to write.
                m_targets[n->m_id] = static_cast<PlatformRenderContext*>(context)->GetRenderTargetEntry().m_target;
            };
            m_layers.AddToLayer(i, node.Get(), 0);
        }
    }
    void TearDown() override
    {
        // The post-process manager was built with a pointer to the renderer, so it goes first. The
        // device is destroyed after both.
        m_post.reset();
        m_renderer.reset();
        PlatformDirectX::Destroy();
    }
    void Render()
    {
        // The layers draw between the start and the end of a frame, as the chain and its targets
        // belong to a frame in progress.
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        m_layers.Render(m_renderer.get());
        m_renderer->EndFrame(1.0f / 60.0f);
    }
    KyRenderTarget* Main() { return m_renderer->GetPostProcessManager()->GetMainTarget().Get(); }

    KyGameLayerManager m_layers{nullptr};
    std::unique_ptr<PlatformRenderer> m_renderer;
    std::unique_ptr<KyGamePostProcessManager> m_post;
    KyRenderTarget* m_targets[KyGameLayerManager::kLayerCount] = {};
};

TEST_F(GameLayerManagerPostProcessTest, TheWorldLayersDrawInsideTheChainAndTheFirstOneBlurred)
{
    Render();
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_targets[i], Main()) << "world layer " << i;
    // A null target stands for the screen itself.
    for (int32_t i = 3; i < KyGameLayerManager::kLayerCount; ++i)
        EXPECT_EQ(m_targets[i], nullptr) << "layer " << i << " draws over the finished image";

    m_post->SetBlurAmount(4.0f);
    Render();
    // Blur moves layer 0 alone to the quarter-size target, while layers 1 and 2 stay on the main
    // one.
    EXPECT_EQ(m_targets[0], m_post->GetQuarterTarget().Get());
    EXPECT_EQ(m_targets[1], Main());
    EXPECT_EQ(m_targets[2], Main());
    EXPECT_EQ(m_targets[3], nullptr);
    // Both managers must be closed again when Render returns, or the next frame would start inside
    // an open chain.
    EXPECT_FALSE(m_post->HasBegun());
    EXPECT_FALSE(m_renderer->GetPostProcessManager()->HasBegun());

    // Without the chain switched on the layers draw straight to the screen.
    m_post->SetBlurAmount(0.0f);
    m_renderer->GetPostProcessManager()->SetEnabled(false);
    Render();
    // The world layers had targets from the frame before, so null in their entries shows that they
    // drew again, this time to the screen.
    for (int32_t i = 0; i < KyGameLayerManager::kLayerCount; ++i)
        EXPECT_EQ(m_targets[i], nullptr) << "layer " << i;
}
}  // namespace
