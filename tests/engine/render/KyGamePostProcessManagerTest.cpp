/*
 * Drives KyGamePostProcessManager against a real PlatformRenderer on the null device and reads
 * results back from the post-process chain, the context's render target and recording nodes. The
 * base fixture covers parameters, blur announcements and the half-size render target; the derived
 * one adds three layers and a fake entity side for the foreground blur. There, handle ids go into
 * the manager's list, come back through Resolve during Draw, and end as entries in the recording
 * vectors. UpdateLayerNodes must have put the marker in its layer before Draw can produce
 * anything.
 */
#include "engine/render/KyGamePostProcessManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderer.h"
#include "tests/engine/render/KyLayerTestSupport.h"

namespace
{
class KyGamePostProcessManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScanProgramData();
        // The macro leaves SetUp on a fatal failure, so the next lines do not use a renderer that
        // was never made.
        ASSERT_NO_FATAL_FAILURE(CreateNullDeviceRenderer(320, 240, m_renderer));
        m_chain = m_renderer->GetPostProcessManager();
        m_game = std::make_unique<KyGamePostProcessManager>(m_renderer.get());
    }
    void TearDown() override
    {
        // Teardown runs against the order of creation: the manager was given the raw renderer
        // pointer, so it goes before the renderer, and the device goes last.
        m_game.reset();
        m_renderer.reset();
        PlatformDirectX::Destroy();
    }

    std::unique_ptr<PlatformRenderer> m_renderer;
    // Borrowed from m_renderer, so it must not be used once the renderer is reset.
    KyPostProcessManager* m_chain = nullptr;
    std::unique_ptr<KyGamePostProcessManager> m_game;
};

TEST_F(KyGamePostProcessManagerTest, ParametersReachTheChainWithTheGameEffects)
{
    // The first value scales saturation: 0.8 * 0.25 = 0.2. With the second value at 0 there is no
    // blend floor, so the blur parameters 0.3 and 2.0 arrive unchanged.
    m_game->SetEffectValues(0.25f, 0.0f, 1.0f);
    m_game->SetSaturation(0.8f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_saturation, 0.2f);
    m_game->SetBlurParams(0.3f, 2.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurBlend, 0.3f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurSize, 2.0f);
    // A blend floor above 0 raises blend and size to their floors.
    m_game->SetEffectValues(1.0f, 0.5f, 3.0f);
    // The blur parameters are not set again. The manager still holds 0.3 and 2.0, and applying
    // them against the new floors gives 0.5 and 3.0.
    m_game->ApplyParams();
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurBlend, 0.5f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_blurSize, 3.0f);
    m_game->SetPixelation(4.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_pixelation, 4.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_combineC, 1.0f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_combineD, 0.5f);
    EXPECT_FLOAT_EQ(m_chain->GetParams().m_combineG, 1.0f);
}

// The user pointer is the test's string. One word is appended per call, so the log shows both the
// order and the number of announcements.
void NoteBlurEnabled(void* user, bool enabled) { *static_cast<std::string*>(user) += enabled ? "on " : "off "; }

TEST_F(KyGamePostProcessManagerTest, TheBlurAmountCrossingZeroIsAnnounced)
{
    std::string log;
    m_game->SetBlurEnabledListener(&NoteBlurEnabled, &log);
    // 0 to 5 announces on, 5 to 7 stays above zero and is silent, 7 to 0 announces off, and 0 to
    // -1 is silent because a negative amount counts as no blur.
    m_game->SetBlurAmount(5.0f);
    m_game->SetBlurAmount(7.0f);
    m_game->SetBlurAmount(0.0f);
    m_game->SetBlurAmount(-1.0f);
    EXPECT_EQ(log, "on off ");
}

TEST_F(KyGamePostProcessManagerTest, TheQuarterTargetFollowsTheDevice)
{
    KySmartPointer<KyRenderTarget> quarter = m_game->GetQuarterTarget();
    ASSERT_NE(quarter.Get(), nullptr);
    EXPECT_STREQ(quarter->GetName(), "postprocess.msaaquarter");
    // Half of 320 by 240 on each side, which is a quarter of the pixels.
    EXPECT_EQ(quarter->GetWidth(), 160u);
    EXPECT_EQ(quarter->GetHeight(), 120u);
    // Drops the test's own reference first, so that it does not keep the target alive while the
    // device objects are invalidated.
    quarter = nullptr;
    m_renderer->InvalidateDeviceObjects();
    EXPECT_EQ(m_game->GetQuarterTarget().Get(), nullptr);
    m_renderer->RestoreDeviceObjects();
    ASSERT_NE(m_game->GetQuarterTarget().Get(), nullptr);
    EXPECT_EQ(m_game->GetQuarterTarget()->GetWidth(), 160u);
}

TEST_F(KyGamePostProcessManagerTest, LayerZeroGoesThroughTheQuarterTargetOnlyWhileBlurred)
{
    PlatformRenderContext* context = m_renderer->GetPlatformContext();
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    m_chain->BeginLayers(m_renderer.get());
    m_game->BeginBlurredLayer(m_renderer.get());
    EXPECT_FALSE(m_game->HasBegun());  // blur amount 0
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget().Get());
    // Ending a layer that never began must leave the target stack alone. If this call took the
    // main target off, the check after the second EndBlurredLayer would not find it there.
    m_game->EndBlurredLayer(m_renderer.get());

    m_game->SetBlurAmount(4.0f);
    m_game->BeginBlurredLayer(m_renderer.get());
    EXPECT_TRUE(m_game->HasBegun());
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, m_game->GetQuarterTarget().Get());
    EXPECT_EQ(context->GetViewport().m_width, 160u);
    m_game->EndBlurredLayer(m_renderer.get());
    EXPECT_FALSE(m_game->HasBegun());
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, m_chain->GetMainTarget().Get());
    m_chain->EndLayers(m_renderer.get());
    EXPECT_EQ(context->GetRenderTargetEntry().m_target, nullptr);
    m_renderer->EndFrame(1.0f / 60.0f);
}

// An entity stand-in for the foreground list: a handle id is an index into
// the nodes; a node "has a component" unless listed as without one.
class FakeForegroundEntities : public KyGamePostProcessManager::ForegroundBlurEntities
{
public:
    KyDisplayNodeObject* Resolve(uint32_t id) override
    {
        // The id is noted before the range check, so ids that resolve to null are logged too.
        m_resolved.push_back(id);
        return id < m_nodes.size() ? m_nodes[id].Get() : nullptr;
    }
    bool SetDrawingForBlur(KyDisplayNodeObject* node, bool drawing) override
    {
        // A node without the component is refused and m_drawing stays as it was. Otherwise true
        // stores the node and false clears the flag, whichever node is passed.
        if (std::find(m_withoutComponent.begin(), m_withoutComponent.end(), node) != m_withoutComponent.end())
            return false;
        m_drawing = drawing ? node : nullptr;
        return true;
    }
    bool AttachComponent(KyGamePostProcessManager&, KyDisplayNodeObject* node, bool enabled) override
    {
        // Records the request and accepts it, so a false from AttachForegroundBlurComponent in
        // these tests comes from the manager's own checks.
        m_attached.push_back({node, enabled});
        return true;
    }

    std::vector<KySmartPointer<KyLayerTest::RecordingNode>> m_nodes;
    std::vector<KyDisplayNodeObject*> m_withoutComponent;
    std::vector<uint32_t> m_resolved;
    std::vector<std::pair<KyDisplayNodeObject*, bool>> m_attached;
    KyDisplayNodeObject* m_drawing = nullptr;
};

// A handle naming slot id, as the entity handles do.
class FakeHandle : public KyReferenceId<KyEntity*>
{
public:
    explicit FakeHandle(uint32_t id) : KyReferenceId<KyEntity*>(id) {}
    // The handle yields no entity itself, so the manager has to go through Resolve with the id to
    // reach a node.
    KyEntity* Get() const override { return nullptr; }
    void Release() override {}
};

// Foreground blur with three layers, a fake entity side and the null device.
class KyForegroundBlurTest : public KyGamePostProcessManagerTest
{
protected:
    void SetUp() override
    {
        KyGamePostProcessManagerTest::SetUp();
        m_layers.CreateLayers(3);
        // Replaces the base fixture's manager, which has no layers. The new one is constructed
        // before the old one is destroyed, so both exist on the renderer for a moment.
        m_game = std::make_unique<KyGamePostProcessManager>(m_renderer.get(), &m_layers);
        m_game->SetForegroundBlurEntities(&m_entities);
    }
    void TearDown() override
    {
        m_game.reset();
        KyGamePostProcessManagerTest::TearDown();
    }
    // Nodes 0 .. count - 1 at the given depths; each records the render
    // target, the viewport and whether it was flagged when it was drawn.
    void MakeNodes(const std::vector<int32_t>& depths)
    {
        for (int32_t depth : depths)
        {
            // The id is the vector's size before the push, so a node's id, its index and the
            // handle id that resolves to it are the same number.
            KySmartPointer<KyLayerTest::RecordingNode> node(new KyLayerTest::RecordingNode(int(m_entities.m_nodes.size())));
            node->SetDepth(depth);
            // Each draw appends to all four vectors, so equal indices describe the same draw. The
            // flag has to be sampled here because it is cleared again after the entity is drawn.
            node->m_onRender = [this](KyLayerTest::RecordingNode* n, KyRenderContext* context) {
                m_drawn.push_back(n->m_id);
                m_drawnFlagged.push_back(m_entities.m_drawing == n);
                m_drawnTargets.push_back(static_cast<PlatformRenderContext*>(context)->GetRenderTargetEntry().m_target);
                m_drawnViewportWidths.push_back(context->GetViewport().m_width);
            };
            m_entities.m_nodes.push_back(node);
        }
    }
    void Draw()
    {
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        // Calls the manager directly. The nodes from MakeNodes are put in no layer, so what
        // m_drawn holds came through the foreground list.
        m_game->DrawForegroundBlurEntities(m_renderer.get(), m_renderer->GetPlatformContext());
        m_renderer->EndFrame(1.0f / 60.0f);
    }

    KyLayerManager m_layers;
    FakeForegroundEntities m_entities;
    std::vector<int> m_drawn;
    std::vector<bool> m_drawnFlagged;
    std::vector<KyRenderTarget*> m_drawnTargets;
    std::vector<uint32_t> m_drawnViewportWidths;
};

TEST_F(KyForegroundBlurTest, TheMarkerAndTheRendererNodeStayInLayerOneWhileEnabled)
{
    m_game->UpdateLayerNodes();
    KyDisplayNodeObject* marker = m_game->GetMarkerNode();
    KyDisplayNodeObject* rendererNode = m_game->GetRendererNode();
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(rendererNode, nullptr);
    EXPECT_EQ(marker->GetParent(), m_layers.GetLayer(1));
    EXPECT_EQ(marker->GetDepth(), 800);
    EXPECT_EQ(rendererNode->GetParent(), m_layers.GetLayer(1));
    // The largest int32_t, so no other node in the layer can have a greater depth.
    EXPECT_EQ(rendererNode->GetDepth(), 0x7FFFFFFF);
    m_game->UpdateLayerNodes();  // every tick: no second copy
    EXPECT_EQ(m_layers.GetLayer(1)->GetChildCount(), 2u);

    // This reference keeps the node alive after the manager lets go of it, so its parent can still
    // be read below.
    KySmartPointer<KyDisplayNodeObject> kept(rendererNode);
    m_game->SetEnabled(false);
    m_game->UpdateLayerNodes();
    EXPECT_EQ(m_game->GetMarkerNode(), nullptr);
    EXPECT_EQ(m_game->GetRendererNode(), nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(m_layers.GetLayer(1)->GetChildCount(), 0u);

    // The manager takes its nodes along when it goes.
    m_game->SetEnabled(true);
    m_game->UpdateLayerNodes();
    m_game.reset();
    EXPECT_EQ(m_layers.GetLayer(1)->GetChildCount(), 0u);
}

TEST_F(KyForegroundBlurTest, OnlyNodesInFrontOfTheMarkerGetTheComponent)
{
    MakeNodes({800, 801, 2000});
    EXPECT_FALSE(m_game->AttachForegroundBlurComponent(nullptr));
    // Depth 800 equals the marker's depth and is refused, while 801 is accepted: the node must lie
    // strictly beyond it. UpdateLayerNodes has not run, so the check does not need the marker to
    // be in the layer.
    EXPECT_FALSE(m_game->AttachForegroundBlurComponent(m_entities.m_nodes[0].Get()));
    EXPECT_TRUE(m_game->AttachForegroundBlurComponent(m_entities.m_nodes[1].Get()));
    m_game->SetBlurAmount(3.0f);
    EXPECT_TRUE(m_game->AttachForegroundBlurComponent(m_entities.m_nodes[2].Get()));
    ASSERT_EQ(m_entities.m_attached.size(), 2u);
    EXPECT_EQ(m_entities.m_attached[0].first, m_entities.m_nodes[1].Get());
    EXPECT_FALSE(m_entities.m_attached[0].second) << "no blur yet: the component starts disabled";
    EXPECT_TRUE(m_entities.m_attached[1].second);
}

TEST_F(KyForegroundBlurTest, ListedEntitiesAreDrawnFlaggedIntoTheQuarterTargetInDepthOrder)
{
    m_game->UpdateLayerNodes();
    // Listed by id, the depths run 950, 810, 900, 1000. Nodes 0 and 1 are the ones left to draw,
    // and the expected order 1, 0 shows sorting by depth rather than by registration.
    MakeNodes({950, 810, 900, 1000});
    m_entities.m_withoutComponent.push_back(m_entities.m_nodes[3].Get());
    m_entities.m_nodes[2]->SetVisible(false);
    for (uint32_t id : {0u, 1u, 2u, 3u, 99u})
        m_game->AddForegroundBlurEntity(FakeHandle(id));
    Draw();
    // 99 resolves to nothing, 2 is hidden and 3 has no component.
    EXPECT_EQ(m_drawn, (std::vector<int>{1, 0}));
    EXPECT_EQ(m_drawnFlagged, (std::vector<bool>{true, true}));
    EXPECT_EQ(m_entities.m_drawing, nullptr) << "the flag is cleared after each entity";
    ASSERT_EQ(m_drawnTargets.size(), 2u);
    // The blur amount was never set here, so unlike BeginBlurredLayer the foreground pass uses
    // this target even at amount 0.
    EXPECT_EQ(m_drawnTargets[0], m_game->GetQuarterTarget().Get());
    EXPECT_EQ(m_drawnViewportWidths[0], m_game->GetQuarterTarget()->GetWidth());
    EXPECT_TRUE(m_game->GetRendererNode()->IsVisible());
    EXPECT_EQ(m_renderer->GetPlatformContext()->GetRenderTargetEntry().m_target, nullptr);

    // A frame with nothing listed hides the renderer node and draws nothing.
    m_game->ClearForegroundBlurEntities();
    m_drawn.clear();
    Draw();
    EXPECT_TRUE(m_drawn.empty());
    EXPECT_FALSE(m_game->GetRendererNode()->IsVisible());
}

TEST_F(KyForegroundBlurTest, NothingIsDrawnWithoutTheMarkerInTheLayer)
{
    MakeNodes({900});
    // Registered once for three draws: the entry outlasts the two that draw nothing, and the last
    // one still finds it.
    m_game->AddForegroundBlurEntity(FakeHandle(0));
    Draw();  // no marker made yet
    EXPECT_TRUE(m_drawn.empty());
    m_game->UpdateLayerNodes();
    m_layers.RemoveFromLayer(1, m_game->GetMarkerNode());
    Draw();  // a marker taken out of the layer
    EXPECT_TRUE(m_drawn.empty());
    EXPECT_FALSE(m_game->GetRendererNode()->IsVisible());
    m_game->UpdateLayerNodes();
    Draw();
    EXPECT_EQ(m_drawn, (std::vector<int>{0}));
}

TEST_F(KyForegroundBlurTest, AFrameListsAtMostThirtyTwoEntities)
{
    m_game->UpdateLayerNodes();
    std::vector<int32_t> depths;
    // Depth rises with the id, so the first 32 registered are also the first 32 in depth order,
    // and the expected result is simply 0 to 31.
    for (int i = 0; i < 40; ++i)
        depths.push_back(900 + i);
    MakeNodes(depths);
    for (uint32_t id = 0; id < 40; ++id)
        m_game->AddForegroundBlurEntity(FakeHandle(id));
    // The count covers registrations, not stored entries, so it goes on to 40 although 32 are
    // kept.
    EXPECT_EQ(m_game->GetForegroundBlurRegistrationCount(), 40u);
    Draw();
    std::vector<int> first32;
    for (int i = 0; i < 32; ++i)
        first32.push_back(i);
    EXPECT_EQ(m_drawn, first32);

    // Registrations from the threads of a parallel tick each claim their own slot.
    m_game->ClearForegroundBlurEntities();
    m_entities.m_resolved.clear();
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            // Thread 2 registers ids 20 to 29, for example, so the 40 ids are distinct and a
            // repeated one would point to a slot fault.
            for (uint32_t i = 0; i < 10; ++i)
                m_game->AddForegroundBlurEntity(FakeHandle(t * 10 + i));
        });
    // Registration has to be finished before the count is read and the list is drawn.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_game->GetForegroundBlurRegistrationCount(), 40u);
    Draw();
    std::vector<uint32_t> resolved = m_entities.m_resolved;
    // Which 32 ids win a slot depends on scheduling, so only their number and uniqueness are
    // checked. Sorting comes first because std::unique finds adjacent duplicates only.
    std::sort(resolved.begin(), resolved.end());
    EXPECT_EQ(resolved.size(), 32u);
    EXPECT_EQ(std::unique(resolved.begin(), resolved.end()), resolved.end()) << "no slot written twice";
}
}  // namespace
