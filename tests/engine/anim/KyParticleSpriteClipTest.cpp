#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyParticleSpriteClip.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/anim/KyParticleXMLParser.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyStencilState.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "tests/engine/anim/KyAnimTestSupport.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tools/KyVxaWriter.h"

namespace
{
constexpr float kDt = 1.0f / 60.0f;

// An animation file with a square shape (id 1, 0 to 10 pixels), a nested clip
// "coreclip" (id 3, 4 frames, no shapes) and the exported clip "spark" (id 2,
// 5 frames, label "pop" on frame 3): the square at depth 1 and the nested clip
// at depth 2, 30 pixels right and 10 down, under the instance name "core".
std::vector<uint8_t> BuildSpark()
{
    KyVxaWriter vxa;
    vxa.m_shapes.push_back(KyVxaWriter::Square(1));

    KySwfTagWriter core;
    core.ShowFrame().ShowFrame().ShowFrame().ShowFrame().End();
    KySwfTagWriter spark;
    KySwfTagWriter::Place shape;
    shape.m_depth = 1;
    shape.m_characterId = 1;
    KySwfTagWriter::Place nested;
    nested.m_depth = 2;
    nested.m_characterId = 3;
    nested.m_name = "core";
    nested.m_hasMatrix = true;
    nested.m_translateX = 600;  // twips: 30 pixels
    nested.m_translateY = 200;  // 10 pixels
    spark.PlaceObject(shape).PlaceObject(nested).ShowFrame().ShowFrame().Label("pop").ShowFrame().ShowFrame().ShowFrame().End();
    vxa.m_sprites.push_back({3, 4, core.m_bytes});
    vxa.m_sprites.push_back({2, 5, spark.m_bytes});
    vxa.m_exports.push_back({"coreclip", 3});
    vxa.m_exports.push_back({"spark", 2});
    return vxa.Build();
}

// The animation runtime with the spark file loaded, layers, the sprite clip
// factory and a particle manager of the size a test asks for.
class ParticleSpriteClipTest : public KyAnimTest
{
protected:
    void SetUp() override
    {
        KyAnimTest::SetUp();
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyVxaReferenceTable::GetInstance()->SetCapacity(64);
        m_data.Write("anim/spark/spark.vxa", BuildSpark());
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/spark", "spark");
        m_layers.CreateLayers(3);
        m_factory = std::make_unique<KyParticleSpriteClipFactory>(&m_renderer);
        KyParticleUtil::SetClipFactory(m_factory.get());
        KyInstallGameParticleDelegates();
    }
    void TearDown() override
    {
        KyParticleUtil::SetParticleManager(nullptr);
        m_manager.reset();
        KyParticleUtil::SetClipFactory(nullptr);
        m_factory.reset();
        KyMovieClipHandle::DisableDeferredRelease();  // the factory turned it on
        KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyAnimTest::TearDown();
    }
    void MakeManager(uint32_t particles, const std::string& templates)
    {
        m_manager = std::make_unique<KyParticleManager>(&m_layers, particles, 8);
        KyParticleUtil::SetParticleManager(m_manager.get());
        tinyxml2::XMLDocument document;
        const std::string text = "<particles><templates>" + templates + "</templates></particles>";
        ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        ASSERT_TRUE(KyParticleXMLParser::ParseDocument(m_manager.get(), document));
    }
    KyMovieClipObject* FirstClipOnLayer(int32_t index) const
    {
        return static_cast<KyMovieClipObject*>(m_layers.GetLayer(index)->GetFirstChild());
    }

    KyTempFolder m_data;
    KyRenderer m_renderer;
    KyLayerManager m_layers;
    std::unique_ptr<KyParticleSpriteClipFactory> m_factory;
    std::unique_ptr<KyParticleManager> m_manager;
};

const char* const kSparkTemplate = R"(<template name="sparks">
    <param type="spawninterval" value="100"/>
    <particle>
      <param type="asset" value="spark"/><param type="layer" value="1"/>
      <param type="particletime" value="0.5"/>
      <param type="playback" value="holdonframe"/><param type="frame" value="pop"/>
      <param type="instanceclip" value="core"/><param type="instanceclipplayback" value="onetime"/>
    </particle></template>)";

TEST_F(ParticleSpriteClipTest, AParticleCreatesPlacesDrawsAndReleasesItsClip)
{
    MakeManager(16, kSparkTemplate);
    KyParticleEffect* effect = m_manager->SpawnEffect("sparks", 2.0f, 3.0f, 5);
    ASSERT_NE(effect, nullptr);
    effect->m_colorMultiply[3] = 0.5f;
    m_manager->UpdateAll(nullptr, kDt, false);
    ASSERT_EQ(m_manager->GetLiveParticleCount(), 1);
    EXPECT_EQ(m_factory->GetLiveCount(), 1u);

    // Created from the exported clip and placed on the template's layer.
    ASSERT_EQ(m_layers.GetLayer(1)->GetChildCount(), 1);
    KyMovieClipObject* node = FirstClipOnLayer(1);
    ASSERT_TRUE(KyIsKindOf<KyMovieClipObject>(static_cast<KyDisplayNodeObject*>(node)));
    EXPECT_STREQ(node->GetName(), "spark");
    EXPECT_NE(node->GetClipFlags() & KyMovieClipObject::kClipWorldUnits, 0);
    EXPECT_EQ(node->GetDepth(), 5);
    EXPECT_FLOAT_EQ(node->GetPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(node->GetPosition().y, 3.0f);
    // Coloured by its effect.
    EXPECT_FLOAT_EQ(node->GetColorTransform().m_multiply[3], 0.5f);

    // Stepped: held on the labelled frame; the instance clip plays from frame 1
    // and the node watches it in the instance clip's play mode.
    EXPECT_EQ(node->GetCurrentFrame(), 3);
    EXPECT_FALSE(node->IsPlaying());
    ASSERT_EQ(node->GetTargetPathCount(), 1u);
    EXPECT_STREQ(node->GetTargetPathName(0), "core");
    EXPECT_EQ(node->GetPlayMode(), KyMovieClipObject::kPlayOneTime);
    KyFlashMovieClip* core = node->GetChildByName("core").GetClip();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetCurrentFrame(), 1);
    EXPECT_TRUE(core->IsPlaying());

    // Drawn with its layer.
    KyRenderContext* context = m_renderer.GetRenderContext();
    const uint32_t drawnBefore = context->GetStatistics().m_values[KyFrameStatistics::kMovieClipObjectsDrawn];
    m_layers.Render(&m_renderer);
    EXPECT_EQ(context->GetStatistics().m_values[KyFrameStatistics::kMovieClipObjectsDrawn], drawnBefore + 1);
    // The clip draws at the node's place, in world units.
    EXPECT_FLOAT_EQ(node->GetClip()->m_matrix.m_translateX, 2.0f);
    EXPECT_FLOAT_EQ(node->GetClip()->m_matrix.m_scaleX, 100.0f * KyEngine::GetPixelToWorld());

    // At the end of its life the clip leaves the layer and its table slot.
    KySmartPointer<KyMovieClipObject> keep(node);
    m_manager->UpdateAll(nullptr, 0.6f, false);
    EXPECT_EQ(m_manager->GetLiveParticleCount(), 0);
    EXPECT_EQ(m_layers.GetLayer(1)->GetChildCount(), 0);
    EXPECT_EQ(m_factory->GetLiveCount(), 0u);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(keep->GetRefCount(), 1);  // only this test holds it now
}

TEST_F(ParticleSpriteClipTest, ClipOperationsReachTheAnimation)
{
    EXPECT_EQ(m_factory->NewMovieClip("nothing"), nullptr);
    EXPECT_EQ(m_log.Count("Unknown exported clip. Cannot find by name nothing"), 1);
    EXPECT_EQ(m_factory->GetLiveCount(), 0u);

    IKyParticleClip* clip = m_factory->NewMovieClip("spark");
    ASSERT_NE(clip, nullptr);
    auto* node = static_cast<KyMovieClipObject*>(clip->GetNode());
    EXPECT_EQ(clip->GetFrameCount(), 5u);
    EXPECT_EQ(clip->GetFrameNumberFromLabel("pop"), 3u);
    clip->GotoAndStop(4);
    EXPECT_EQ(node->GetCurrentFrame(), 4);
    clip->Play();
    EXPECT_TRUE(node->IsPlaying());
    clip->SetPlayMode(KyMovieClipObject::kPlayRandomPlay);
    EXPECT_EQ(node->GetPlayMode(), KyMovieClipObject::kPlayRandomPlay);

    // Bounds in the node's own units: the square's 10 pixels in world units.
    Math::KyAABB bounds;
    ASSERT_TRUE(clip->GetBounds(bounds));
    EXPECT_FLOAT_EQ(bounds.m_minX, 0.0f);
    EXPECT_FLOAT_EQ(bounds.m_minY, 0.0f);
    EXPECT_FLOAT_EQ(bounds.m_maxX, 10.0f * KyEngine::GetPixelToWorld());
    EXPECT_FLOAT_EQ(bounds.m_maxY, 10.0f * KyEngine::GetPixelToWorld());
    // Where the node stands and how it is scaled do not change them.
    node->SetPosition(50.0f, 0.0f);
    node->SetScale(2.0f, 2.0f);
    node->SyncClipTransform(1.0f);
    Math::KyAABB moved;
    ASSERT_TRUE(clip->GetBounds(moved));
    EXPECT_FLOAT_EQ(moved.m_minX, 0.0f);
    EXPECT_FLOAT_EQ(moved.m_maxX, 10.0f * KyEngine::GetPixelToWorld());
    EXPECT_FLOAT_EQ(node->GetClip()->m_matrix.m_translateX, 50.0f);  // the placement stays

    // Sub-clips by instance path and by export name; unknown ones change nothing.
    KyFlashMovieClip* core = node->GetChildByName("core").GetClip();
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(clip->SubClipGotoFrame("coreclip", 2, true, true));
    EXPECT_EQ(core->GetCurrentFrame(), 2);
    EXPECT_FALSE(core->IsPlaying());
    EXPECT_TRUE(clip->SubClipGotoFrame("core", 3, false, false));
    EXPECT_EQ(core->GetCurrentFrame(), 3);
    EXPECT_FALSE(clip->SubClipGotoFrame("core", 1, false, true));  // an instance name, not an export name
    EXPECT_FALSE(clip->SubClipGotoFrame("core.deeper", 1, false, false));
    EXPECT_FALSE(clip->SubClipGotoFrame("", 1, false, false));
    EXPECT_EQ(core->GetCurrentFrame(), 3);
    EXPECT_TRUE(clip->InstanceGotoFrame("core", 1, true));
    EXPECT_EQ(core->GetCurrentFrame(), 1);
    EXPECT_TRUE(core->IsPlaying());
    EXPECT_FALSE(clip->InstanceGotoFrame("shell", 1, true));

    // Target paths go in one instance name per step.
    clip->AddTargetPath("core..inner");
    ASSERT_EQ(node->GetTargetPathCount(), 2u);
    EXPECT_STREQ(node->GetTargetPathName(1), "inner");

    clip->SetStencilState(3);
    EXPECT_EQ(node->GetClip()->m_stencilState, 3);

    m_factory->Release(clip);
    EXPECT_EQ(m_factory->GetLiveCount(), 0u);
    // The wrapper is reused for the next clip.
    IKyParticleClip* again = m_factory->NewMovieClip("spark");
    EXPECT_EQ(again, clip);
    m_factory->Release(again);
}

// A full instance table refuses the clip with a line naming it, rather than
// leaving the particle's "failed to load assets" as the only trace.
TEST_F(ParticleSpriteClipTest, AFullInstanceTableIsNamedWhenAClipIsRefused)
{
    KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(3);  // slot 0 is never used
    std::vector<IKyParticleClip*> clips;
    for (int i = 0; i < 4; ++i)
        if (IKyParticleClip* clip = m_factory->NewMovieClip("spark"))
            clips.push_back(clip);
    EXPECT_EQ(clips.size(), 2u);
    EXPECT_EQ(m_log.Count("The clip instance table is full: no instance of clip \"spark\""), 2);
    for (IKyParticleClip* clip : clips)
        m_factory->Release(clip);
}

TEST_F(ParticleSpriteClipTest, TheSilhouetteStencilComesFromTheRenderer)
{
    EXPECT_EQ(m_factory->GetSilhouetteStencilState(), -1);
    KyStencilState silhouette;
    const int32_t index = m_renderer.RegisterStencilState(KyHash("kStencilSilhouetteObject").GetValue(), silhouette);
    ASSERT_GE(index, 0);
    EXPECT_EQ(m_factory->GetSilhouetteStencilState(), index);
    KyParticleSpriteClipFactory headless;
    EXPECT_EQ(headless.GetSilhouetteStencilState(), -1);

    // A non-occluding particle's clip draws with it.
    MakeManager(4, R"(<template name="ghost"><particle><param type="asset" value="spark"/>
        <param type="layer" value="0"/><param type="occluder" value="false"/></particle></template>)");
    m_manager->SpawnEffect("ghost", 0.0f, 0.0f, 0);
    m_manager->UpdateAll(nullptr, kDt, false);
    KyMovieClipObject* node = FirstClipOnLayer(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClip()->m_stencilState, index);
}

TEST_F(ParticleSpriteClipTest, ATakenOverParticleIsHiddenAndLeavesAtTheFlush)
{
    MakeManager(1, R"(<template name="one"><param type="spawninterval" value="100"/>
        <particle><param type="asset" value="spark"/><param type="layer" value="1"/>
        <param type="particletime" value="-1"/></particle></template>)");
    m_manager->SpawnEffect("one", 0.0f, 0.0f, 0);
    m_manager->UpdateAll(nullptr, kDt, false);
    KyMovieClipObject* first = FirstClipOnLayer(1);
    ASSERT_NE(first, nullptr);
    KySmartPointer<KyMovieClipObject> keep(first);

    m_manager->SpawnEffect("one", 5.0f, 0.0f, 0);
    m_manager->UpdateAll(nullptr, kDt, false);  // the only particle is taken over
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 1u);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_EQ(first->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(1)));  // still in the tree this frame
    EXPECT_EQ(m_layers.GetLayer(1)->GetChildCount(), 2);

    KyMovieClipHandle::FlushDeferredReleases();  // the game's flush at the start of a tick
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 0u);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(m_layers.GetLayer(1)->GetChildCount(), 1);
    EXPECT_EQ(m_factory->GetLiveCount(), 1u);
    EXPECT_TRUE(FirstClipOnLayer(1)->IsVisible());
}

// The entity the following tests attach effects to: a node at (40, 50)
// showing a spark clip at its origin.
KyDisplayNodeObject* g_entity = nullptr;
KyMovieClipObject* g_entityClip = nullptr;

TEST_F(ParticleSpriteClipTest, NestedClipsAnswerTheirWorldPositionAndEffectsFollowThem)
{
    IKyParticleClip* clip = m_factory->NewMovieClip("spark");
    ASSERT_NE(clip, nullptr);
    auto* node = static_cast<KyMovieClipObject*>(clip->GetNode());
    KySmartPointer<KyDisplayNodeObject> entity(new KyDisplayNodeObject());
    entity->SetPosition(40.0f, 50.0f);
    entity->AddChild(node, 0);
    const float k = KyEngine::GetPixelToWorld();

    Math::KyVector3 answer(-1.0f, -1.0f, -1.0f);
    ASSERT_TRUE(KyParticleUtil::GetNestedClipWorldPos(node, "core", answer));
    EXPECT_FLOAT_EQ(answer.x, 40.0f + 30.0f * k);
    EXPECT_FLOAT_EQ(answer.y, 50.0f + 10.0f * k);
    const Math::KyVector3 untouched(-1.0f, -1.0f, -1.0f);
    answer = untouched;
    EXPECT_FALSE(KyParticleUtil::GetNestedClipWorldPos(node, "shell", answer));
    EXPECT_FALSE(KyParticleUtil::GetNestedClipWorldPos(node, "", answer));
    EXPECT_FALSE(KyParticleUtil::GetNestedClipWorldPos(nullptr, "core", answer));
    EXPECT_FLOAT_EQ(answer.x, untouched.x);

    // An effect on entity 7 follows the nested clip its users name, keeping its offset.
    g_entity = entity.Get();
    g_entityClip = node;
    KyParticleUtil::SetEntityResolver([](uint32_t id) { return id == 7 ? g_entity : nullptr; });
    KyParticleUtil::SetNestedClipLocator([](uint32_t id, const char* name, Math::KyVector3& out) {
        return id == 7 && KyParticleUtil::GetNestedClipWorldPos(g_entityClip, name, out);
    });
    MakeManager(4, R"(<template name="follow"><param type="spawninterval" value="100"/></template>)");
    KyParticleEffect* effect = m_manager->SpawnEffect("follow", 0.0f, 0.0f, 0);
    ASSERT_NE(effect, nullptr);
    effect->m_attachedEntity = 7;
    effect->m_attachmentOffset = Math::KyVector2(1.0f, 2.0f);
    effect->m_nestedClipName = "core";
    m_manager->UpdateAll(nullptr, kDt, false);
    EXPECT_FLOAT_EQ(effect->m_position.x, 41.0f + 30.0f * k);
    EXPECT_FLOAT_EQ(effect->m_position.y, 52.0f + 10.0f * k);
    // The entity moves: the effect follows on the next update.
    entity->SetPosition(60.0f, 50.0f);
    m_manager->UpdateAll(nullptr, kDt, false);
    EXPECT_FLOAT_EQ(effect->m_position.x, 61.0f + 30.0f * k);
    // A name no nested clip bears: the entity's own point.
    effect->m_nestedClipName = "shell";
    m_manager->UpdateAll(nullptr, kDt, false);
    EXPECT_FLOAT_EQ(effect->m_position.x, 61.0f);
    EXPECT_FLOAT_EQ(effect->m_position.y, 52.0f);

    KyParticleUtil::SetNestedClipLocator(nullptr);
    KyParticleUtil::SetEntityResolver(nullptr);
    entity->RemoveChild(node);
    m_factory->Release(clip);
}
}  // namespace
