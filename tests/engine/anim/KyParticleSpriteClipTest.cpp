#include <memory>
#include <sstream>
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
    // A new factory in place of the one in use, which lets go of what it kept.
    void RenewFactory()
    {
        m_factory.reset();
        KyMovieClipHandle::DisableDeferredRelease();
        m_factory = std::make_unique<KyParticleSpriteClipFactory>(&m_renderer);
        KyParticleUtil::SetClipFactory(m_factory.get());
    }
    // A new spark clip placed on the second layer at depth 5, null when none was made.
    IKyParticleClip* PlacedSpark()
    {
        IKyParticleClip* clip = m_factory->NewMovieClip("spark");
        if (clip != nullptr)
            m_layers.AddToLayer(1, clip->GetNode(), 5);
        return clip;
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

// Everything a particle and the drawing read of a clip node, its animation
// instance and the instance's tree, as text, so that two nodes compare in one
// line that names what differs.
void DescribeCharacter(std::ostringstream& out, const KyFlashCharacter& c, int indent)
{
    const KyFlashMatrix& m = c.m_matrix;
    const KyFlashMatrixTerms cm = c.GetCachedMatrix();
    const KyFlashCXformTerms& x = c.GetCXformTerms();
    const KyFlashCXformTerms& cx = c.GetCachedCXformTerms();
    out << std::string(size_t(indent), ' ') << "id " << c.GetCharacterId() << " depth " << c.m_depth << "/"
        << c.m_clipDepth << " name " << c.m_nameId << "/" << c.m_exportNameId << " flags "
        << int(c.m_flags & ~KyFlashCharacter::kFlagCopyPending)
        << " placed " << c.m_placedFrame << " stamp " << c.m_frameStamp << " matrix " << m.m_scaleX << ","
        << m.m_scaleY << "," << m.m_rotateSkew0 << "," << m.m_rotateSkew1 << "," << m.m_translateX << ","
        << m.m_translateY << " v" << int(m.m_validFlags) << " cached " << cm.m_scaleX << "," << cm.m_scaleY << ","
        << cm.m_rotateSkew0 << "," << cm.m_rotateSkew1 << "," << cm.m_translateX << "," << cm.m_translateY
        << " cx " << (c.GetCXform() != nullptr) << ":" << x.m_redMul << "," << x.m_greenMul << "," << x.m_blueMul
        << "," << x.m_alphaMul << "," << x.m_redAdd << "," << x.m_alphaAdd << " cachedcx " << cx.m_redMul << ","
        << cx.m_alphaMul << "," << cx.m_alphaAdd;
    if (!c.IsMovieClip())
    {
        out << "\n";
        return;
    }
    const auto& clip = static_cast<const KyFlashMovieClip&>(c);
    out << " frame " << clip.GetCurrentFrame() << "/" << clip.GetFrameCount() << " clipflags "
        << int(clip.GetClipFlags()) << " label " << clip.GetCurrentLabelId() << " read " << clip.GetReadOffset()
        << " states " << clip.m_stencilState << "," << clip.m_depthState << "," << clip.m_alphaTestState << ","
        << clip.m_blendMode << "," << clip.m_shader << " filter " << (clip.m_filter != nullptr) << "\n";
    for (const KyFlashCharacter* member = clip.GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
        DescribeCharacter(out, *member, indent + 2);
}

void DescribeVector(std::ostringstream& out, const char* what, const Math::KyVector3& v)
{
    out << " " << what << " " << v.x << "," << v.y << "," << v.z;
}

void DescribeColor(std::ostringstream& out, const char* what, const KyColorTransform& c)
{
    out << " " << what;
    for (int i = 0; i < 4; ++i)
        out << " " << c.m_multiply[i] << "/" << c.m_add[i];
}

std::string Describe(KyMovieClipObject* node)
{
    std::ostringstream out;
    out.precision(9);
    out << "node '" << node->GetName() << "' depth " << node->GetDepth() << " flags " << int(node->GetNodeFlags())
        << "/" << int(node->GetLinkFlags()) << "/" << int(node->GetFrameFlags()) << " children "
        << node->GetChildCount() << " parent " << (node->GetParent() != nullptr);
    DescribeVector(out, "position", node->GetPosition());
    DescribeVector(out, "scale", node->GetScale());
    out << " rotation " << node->GetRotation();
    DescribeVector(out, "previous", node->GetPreviousPosition());
    DescribeVector(out, "previousscale", node->GetPreviousScale());
    out << " previousrotation " << node->GetPreviousRotation();
    DescribeVector(out, "interp", node->GetInterpolatedPosition());
    DescribeVector(out, "interpscale", node->GetInterpolatedScale());
    out << " interprotation " << node->GetInterpolatedRotation() << " factor " << node->GetInterpolationFactor();
    DescribeColor(out, "color", node->GetColorTransform());
    DescribeColor(out, "previouscolor", node->GetPreviousColorTransform());
    out << " clipflags " << int(node->GetClipFlags()) << " mode " << node->GetPlayMode() << " skew "
        << node->GetSkew() << " palette " << node->HasPalette() << ":" << node->GetPaletteGroup() << "/" << node->GetPaletteKey() << " path";
    for (uint32_t i = 0; i < node->GetTargetPathCount(); ++i)
        out << " " << node->GetTargetPathName(i);
    out << " playing " << node->IsPlaying() << " width " << node->GetWidth() << "\n";
    DescribeVector(out, "world", node->GetWorldPosition());
    DescribeVector(out, "worldscale", node->GetWorldScale());
    out << " worldrotation " << node->GetWorldRotation() << "\n";
    if (node->GetClip() != nullptr)
        DescribeCharacter(out, *node->GetClip(), 0);
    return out.str();
}

// How a particle may leave its clip when it ends, and whether the clip's
// animation instance is reset where it stands (a tree whose characters
// differ from a new instance's is replaced).
struct LeftState
{
    const char* m_name;
    void (*m_leave)(IKyParticleClip& clip, KyMovieClipObject& node);
    bool m_resetInPlace = true;
};

const LeftState kLeftStates[] = {
    {"playing mid-way", [](IKyParticleClip& clip, KyMovieClipObject&) {
         clip.GotoAndStop(3);
         clip.Play();
     }},
    {"stopped on its last frame with the nested clip stopped",
     [](IKyParticleClip& clip, KyMovieClipObject& node) {
         clip.GotoAndStop(5);
         clip.SubClipGotoFrame("core", 3, true, false);
         node.StopAll();
     }},
    {"tinted", [](IKyParticleClip&, KyMovieClipObject& node) {
         KyColorTransform color;
         color.m_multiply[0] = 0.25f;
         color.m_add[3] = -0.5f;
         node.SetColorTransform(color);
         KyFlashCXformTerms terms;
         terms.m_redMul = 10;
         terms.m_alphaAdd = 7;
         node.GetClip()->SetCXform(terms);
         node.GetChildByName("core").GetClip()->SetCXform(terms);
         node.GetClip()->MarkStateChanged();
     }},
    {"scaled, turned, moved and skewed", [](IKyParticleClip&, KyMovieClipObject& node) {
         node.SetPosition(7.0f, -8.0f);
         node.SetScale(2.0f, -3.0f);
         node.SetRotation(45.0f);
         node.SetSkew(10.0f);
         node.SyncClipTransform(0.5f);
         node.GetChildByName("core").GetClip()->PrepareStateWrite();
         node.GetChildByName("core").GetClip()->m_matrix.m_translateX = 99.0f;
     }},
    {"with children added", [](IKyParticleClip&, KyMovieClipObject& node) {
         KySmartPointer<KyDisplayNodeObject> child(new KyDisplayNodeObject());
         node.AddChild(child.Get(), 3);
         KyFlashMovieClip* clip = node.GetClip();
         KyFlashCharacter* extra = clip->GetDisplayList().GetFirst()->Instance();
         ASSERT_NE(extra, nullptr);
         extra->m_depth = 9;
         clip->GetDisplayList().Insert(extra, false);
         extra->Release();
         clip->MarkStateChanged();
     },
     false},
    {"watching its nested clip play once", [](IKyParticleClip& clip, KyMovieClipObject&) {
         clip.SetPlayMode(KyMovieClipObject::kPlayOneTime);
         clip.AddTargetPath("core");
         clip.InstanceGotoFrame("core", 2, true);
     }},
    {"drawn with a palette as a silhouette", [](IKyParticleClip& clip, KyMovieClipObject& node) {
         clip.SetPalette(3, 4);
         clip.SetStencilState(2);
         node.GetClip()->m_blendMode = 1;
     }},
    {"hidden, still, attached and re-sorted", [](IKyParticleClip&, KyMovieClipObject& node) {
         node.SetVisible(false);
         node.SetActive(false);
         node.SetInterpolationAllowed(false);
         node.SetLinkFlags(KyDisplayNodeObject::kLinkNoInheritPosition | KyDisplayNodeObject::kLinkAbsoluteColor, true);
         node.SetDepth(12);
         node.SetAlpha(0.5f);
     }},
};

// A clip that ends in any of those states comes back for the next particle as
// a new clip would be: the same state now and the same frames as both play on.
TEST_F(ParticleSpriteClipTest, AClipTakenBackComesBackAsANewOne)
{
    for (const LeftState& left : kLeftStates)
    {
        SCOPED_TRACE(left.m_name);
        IKyParticleClip* used = PlacedSpark();
        ASSERT_NE(used, nullptr);
        auto* node = static_cast<KyMovieClipObject*>(used->GetNode());
        KyMovieClipObject::SetClipStepAdvance();
        for (int i = 0; i < 2; ++i)
            m_layers.GetLayer(1)->Tick(kDt);
        m_layers.Render(&m_renderer);
        left.m_leave(*used, *node);
        m_layers.GetLayer(1)->Tick(kDt);
        m_layers.Render(&m_renderer);
        KyMovieClipObject::SetClipStepNone();
        const uint32_t usedInstance = node->GetClip()->GetInstanceSerial();
        node->GetParent()->RemoveChild(node);  // as the particle does
        m_factory->Release(used);
        EXPECT_EQ(m_factory->GetPooledCount(), 1u);

        IKyParticleClip* pooled = m_factory->NewMovieClip("spark");
        IKyParticleClip* fresh = m_factory->NewMovieClip("spark");
        ASSERT_NE(pooled, nullptr);
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(pooled->GetNode(), node);  // the node kept, not a new one
        ASSERT_NE(fresh->GetNode(), node);
        EXPECT_EQ(node->GetClip()->GetInstanceSerial() == usedInstance, left.m_resetInPlace);
        auto* pooledNode = static_cast<KyMovieClipObject*>(pooled->GetNode());
        auto* freshNode = static_cast<KyMovieClipObject*>(fresh->GetNode());
        EXPECT_EQ(Describe(pooledNode), Describe(freshNode));

        // Placed and played as a particle plays them.
        m_layers.AddToLayer(1, pooledNode, 5);
        m_layers.AddToLayer(2, freshNode, 5);
        pooled->GotoAndStop(2);
        fresh->GotoAndStop(2);
        pooled->Play();
        fresh->Play();
        KyMovieClipObject::SetClipStepAdvance();
        for (int i = 0; i < 6; ++i)
        {
            m_layers.GetLayer(1)->Tick(kDt);
            m_layers.GetLayer(2)->Tick(kDt);
            m_layers.Render(&m_renderer);
            EXPECT_EQ(Describe(pooledNode), Describe(freshNode)) << "tick " << i;
        }
        KyMovieClipObject::SetClipStepNone();
        for (IKyParticleClip* clip : {pooled, fresh})
        {
            clip->GetNode()->GetParent()->RemoveChild(clip->GetNode());
            m_factory->Release(clip);
        }
        // Both kept for the next case; drop them so that it starts from a new node again.
        RenewFactory();
    }
}

// Two particles of one spawn, one on a clip an ended particle handed back
// and one on a new clip, are placed, set up and played alike.
TEST_F(ParticleSpriteClipTest, AParticleOnAKeptClipPlaysAsOneOnANewClip)
{
    MakeManager(16, R"(<template name="pair"><param type="numperspawn" value="2"/>
        <param type="spawninterval" value="1000"/>
        <particle><param type="asset" value="spark"/><param type="layer" value="1"/>
          <param type="particletime" value="0.5"/><param type="playback" value="loop"/><param type="frame" value="pop"/>
          <param type="instanceclip" value="core"/><param type="instanceclipplayback" value="holdonframe"/>
        </particle></template>)");
    m_manager->SpawnEffect("pair", 2.0f, 3.0f, 5);
    m_manager->UpdateAll(nullptr, kDt, false);
    ASSERT_EQ(m_manager->GetLiveParticleCount(), 2);
    KyMovieClipObject* ended = FirstClipOnLayer(1);
    ended->SetColorTransform(KyColorTransform::FromRGBA32(0x80402010u));
    KyMovieClipObject::SetClipStepAdvance();
    for (int i = 0; i < 3; ++i)
        m_layers.GetLayer(1)->Tick(kDt);
    KyMovieClipObject::SetClipStepNone();
    // One ends; the other stays, so that the next spawn needs one new clip.
    KyDisplayNodeObject* other = ended->GetNextSibling();  // the table's slot keeps it
    ended->GetParent()->RemoveChild(ended);
    m_manager->UpdateAll(nullptr, kDt, false);
    ASSERT_EQ(m_manager->GetLiveParticleCount(), 1);
    ASSERT_EQ(m_factory->GetPooledCount(), 1u);
    other->GetParent()->RemoveChild(other);
    m_manager->UpdateAll(nullptr, kDt, false);
    ASSERT_EQ(m_manager->GetLiveParticleCount(), 0);
    // Both kept now: take one away so that the pair gets one kept clip and one new.
    IKyParticleClip* held = m_factory->NewMovieClip("spark");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->GetNode(), static_cast<KyDisplayNodeObject*>(ended));
    ASSERT_EQ(m_factory->GetPooledCount(), 1u);

    m_manager->SpawnEffect("pair", 2.0f, 3.0f, 5);
    m_manager->UpdateAll(nullptr, kDt, false);
    ASSERT_EQ(m_manager->GetLiveParticleCount(), 2);
    ASSERT_EQ(m_factory->GetPooledCount(), 0u);
    KyMovieClipObject* first = FirstClipOnLayer(1);
    auto* second = static_cast<KyMovieClipObject*>(first->GetNextSibling());
    KyMovieClipObject* kept = first == ended ? first : second;
    KyMovieClipObject* made = first == ended ? second : first;
    ASSERT_EQ(kept, ended);
    EXPECT_EQ(Describe(kept), Describe(made));
    KyMovieClipObject::SetClipStepAdvance();
    for (int i = 0; i < 8; ++i)
    {
        m_layers.GetLayer(1)->Tick(kDt);
        m_manager->UpdateAll(nullptr, kDt, false);
        m_layers.Render(&m_renderer);
        EXPECT_EQ(Describe(kept), Describe(made)) << "tick " << i;
    }
    KyMovieClipObject::SetClipStepNone();
    m_factory->Release(held);
}

// A clip released deferred (its particle taken over by a full pool) is kept
// for the next particle once the handles' flush took it out of the tree, and
// comes back as a new clip would; one someone else still holds is let go.
TEST_F(ParticleSpriteClipTest, AClipReleasedDeferredIsKeptOnceTheFlushLetGoOfIt)
{
    struct Case
    {
        const char* m_name;
        bool m_heldElsewhere;
    };
    const Case kCases[] = {{"held by the factory alone", false}, {"held by a caller too", true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        IKyParticleClip* used = PlacedSpark();
        ASSERT_NE(used, nullptr);
        auto* node = static_cast<KyMovieClipObject*>(used->GetNode());
        KyMovieClipObject::SetClipStepAdvance();
        used->GotoAndStop(3);
        used->Play();
        node->SetPosition(4.0f, 5.0f);
        m_layers.GetLayer(1)->Tick(kDt);
        KyMovieClipObject::SetClipStepNone();
        KySmartPointer<KyMovieClipObject> caller(c.m_heldElsewhere ? node : nullptr);
        m_factory->ReleaseDeferred(used);

        // Still in the tree, and in its slot, until the flush.
        m_factory->DropUnloaded();
        EXPECT_EQ(m_factory->GetPooledCount(), 0u);
        EXPECT_EQ(node->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(1)));
        KyMovieClipHandle::FlushDeferredReleases();
        EXPECT_EQ(node->GetParent(), nullptr);
        EXPECT_EQ(m_factory->GetPooledCount(), 0u);  // kept at the tick's sweep, after the flush
        m_factory->DropUnloaded();
        EXPECT_EQ(m_factory->GetPooledCount(), c.m_heldElsewhere ? 0u : 1u);

        IKyParticleClip* next = m_factory->NewMovieClip("spark");
        IKyParticleClip* fresh = m_factory->NewMovieClip("spark");
        ASSERT_NE(next, nullptr);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(next->GetNode() == node, !c.m_heldElsewhere);
        EXPECT_NE(fresh->GetNode(), static_cast<KyDisplayNodeObject*>(node));
        auto* nextNode = static_cast<KyMovieClipObject*>(next->GetNode());
        auto* freshNode = static_cast<KyMovieClipObject*>(fresh->GetNode());
        EXPECT_EQ(Describe(nextNode), Describe(freshNode));
        if (c.m_heldElsewhere)
        {
            EXPECT_EQ(node->GetPosition().x, 4.0f);  // the caller's node is left as it was
        }
        for (IKyParticleClip* clip : {next, fresh})
            m_factory->Release(clip);
        // Start the next case from new nodes again.
        RenewFactory();
    }
}

// A node that finished its one play is queued to leave its parent at the end
// of the tick; the particle that ends with it must not hand it to the next
// one, which the queue would then take off its layer.
TEST_F(ParticleSpriteClipTest, AClipStillQueuedToLeaveIsNotHandedOn)
{
    IKyParticleClip* ended = m_factory->NewMovieClip("spark");
    ASSERT_NE(ended, nullptr);
    auto* node = static_cast<KyMovieClipObject*>(ended->GetNode());
    m_layers.AddToLayer(1, node, 0);
    ended->SetPlayMode(KyMovieClipObject::kPlayOneTime);
    ended->GotoAndStop(5);
    node->Tick(kDt);  // on its last frame: queued
    ASSERT_EQ(KyMovieClipObject::GetFinishedCount(), 1u);
    node->GetParent()->RemoveChild(node);
    m_factory->Release(ended);

    IKyParticleClip* next = m_factory->NewMovieClip("spark");
    ASSERT_NE(next, nullptr);
    m_layers.AddToLayer(1, next->GetNode(), 0);
    KyMovieClipObject::ProcessFinishedNodes();
    EXPECT_EQ(next->GetNode()->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(1)));
    next->GetNode()->GetParent()->RemoveChild(next->GetNode());
    m_factory->Release(next);
    // Once the queue let go, the next node taken back is kept.
    EXPECT_EQ(m_factory->GetPooledCount(), 1u);
}

// The exported clip is looked up once, and again once its file was unloaded:
// a clip is never made from a file that is gone.
TEST_F(ParticleSpriteClipTest, AnUnloadedFileMakesNoMoreClips)
{
    IKyParticleClip* clip = m_factory->NewMovieClip("spark");
    ASSERT_NE(clip, nullptr);
    m_factory->Release(clip);
    KyFlashMovieClipMgr::GetInstance()->UnloadAnimFile("spark");
    EXPECT_EQ(m_factory->NewMovieClip("spark"), nullptr);
    EXPECT_EQ(m_log.Count("Unknown exported clip. Cannot find by name spark"), 1);
    // What was kept of the gone file goes at the next tick's sweep.
    EXPECT_EQ(m_factory->GetPooledCount(), 1u);
    m_factory->DropUnloaded();
    EXPECT_EQ(m_factory->GetPooledCount(), 0u);

    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/spark", "spark");
    IKyParticleClip* again = m_factory->NewMovieClip("spark");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetFrameCount(), 5u);
    EXPECT_EQ(static_cast<KyMovieClipObject*>(again->GetNode())->GetChildByName("core").GetClip()->GetFrameCount(), 4);
    m_factory->Release(again);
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

// A spawn places its clip's node as the factory hands it out (new, or reset
// from an ended particle) without updating the node's transform: node and
// clip must stand as the full synchronisation leaves them, and stay so
// through the particle's setup, ticks and drawing. Nodes in any other state
// (placed, moved, turned, ticked) are checked too: they must come out as the
// full synchronisation leaves them.
TEST_F(ParticleSpriteClipTest, ANewClipIsPlacedAsAFullSyncPlacesIt)
{
    struct Case
    {
        const char* m_name;
        bool m_worldUnits;
        void (*m_prepare)(KyMovieClipObject& node, KyLayerManager& layers, KyFlashMovieClip* source);
    };
    const Case cases[] = {
        {"as made", true, [](KyMovieClipObject&, KyLayerManager&, KyFlashMovieClip*) {}},
        {"as made, in pixels", false, [](KyMovieClipObject&, KyLayerManager&, KyFlashMovieClip*) {}},
        {"reset after play", true,
         [](KyMovieClipObject& node, KyLayerManager& layers, KyFlashMovieClip* source) {
             layers.AddToLayer(1, &node, 3);
             node.SetPosition(4.0f, -2.0f);
             node.SetRotation(40.0f);
             node.SetScale(-2.0f, 0.5f);
             KyMovieClipObject::SetClipStepAdvance();
             node.GotoAndStop(4, false);
             node.Play();
             layers.GetLayer(1)->Tick(kDt);
             KyMovieClipObject::SetClipStepNone();
             node.SyncClipTransform(0.5f);
             node.GetParent()->RemoveChild(&node);
             KySmartPointer<KyMovieClipObject> fresh(KyMovieClipObject::CreateInstanceOf(source));
             node.ResetForReuse(fresh.Get());
             node.ReuseAsInstanceOf(source);
         }},
        {"moved and scaled", true,
         [](KyMovieClipObject& node, KyLayerManager&, KyFlashMovieClip*) {
             node.SetPosition(7.5f, 3.25f);
             node.SetScale(-1.5f, 2.0f);
         }},
        {"turned", true, [](KyMovieClipObject& node, KyLayerManager&, KyFlashMovieClip*) { node.SetRotation(33.0f); }},
        {"skewed", true, [](KyMovieClipObject& node, KyLayerManager&, KyFlashMovieClip*) { node.SetSkew(12.0f); }},
        {"on a layer", true,
         [](KyMovieClipObject& node, KyLayerManager& layers, KyFlashMovieClip*) {
             layers.AddToLayer(2, &node, 1);
             node.SetPosition(1.0f, 2.0f);
         }},
        {"ticked", true,
         [](KyMovieClipObject& node, KyLayerManager&, KyFlashMovieClip*) {
             node.Tick(kDt);
             node.SetPosition(3.0f, 1.0f);
         }},
    };
    KyMovieClipHandle exported;
    KyMovieClipReferenceTable::PeekInstance()->FindByName(exported, "spark");
    ASSERT_NE(exported.Get(), nullptr);
    KyFlashMovieClip* source = exported.Get()->GetClip();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        KySmartPointer<KyMovieClipObject> full(KyMovieClipObject::CreateInstanceOf(source));
        KySmartPointer<KyMovieClipObject> placed(KyMovieClipObject::CreateInstanceOf(source));
        ASSERT_TRUE(full && placed);
        for (KyMovieClipObject* node : {full.Get(), placed.Get()})
        {
            c.m_prepare(*node, m_layers, source);
            if (c.m_worldUnits)
                node->SetClipFlags(uint8_t(node->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
        }
        full->SyncClipTransform(1.0f);
        placed->SyncNewClipTransform();
        const auto matrixOf = [](const KyMovieClipObject& node) {
            const KyFlashMatrix& m = node.GetClip()->m_matrix;
            std::ostringstream out;
            out.precision(9);
            out << m.m_storedScaleX << "," << m.m_storedScaleY << "," << m.m_storedRotation << "," << m.m_storedSkew;
            return out.str();
        };
        EXPECT_EQ(Describe(placed.Get()), Describe(full.Get()));
        EXPECT_EQ(matrixOf(*placed), matrixOf(*full));
        // A child placed off the node's origin shows its turn as its world matrix holds it.
        const auto childAt = [](KyMovieClipObject& node) {
            KySmartPointer<KyDisplayNodeObject> child(new KyDisplayNodeObject());
            child->SetPosition(5.0f, 1.0f);
            node.AddChild(child.Get(), 0);
            child->UpdateTransform();
            const Math::KyVector3 at = child->GetWorldPosition();
            node.RemoveChild(child.Get());
            std::ostringstream out;
            out.precision(9);
            out << at.x << "," << at.y;
            return out.str();
        };
        EXPECT_EQ(childAt(*placed), childAt(*full));

        // Set up and played on as a particle plays them, drawn between ticks.
        for (KyMovieClipObject* node : {full.Get(), placed.Get()})
        {
            node->GotoAndStop(3, false);
            node->Tick(0.0f);
            node->Play();
            if (node->GetParent() == nullptr)
                m_layers.AddToLayer(1, node, 2);
        }
        KyMovieClipObject::SetClipStepAdvance();
        for (int i = 0; i < 4; ++i)
        {
            for (KyMovieClipObject* node : {full.Get(), placed.Get()})
            {
                node->SetPosition(float(i), 2.0f * float(i));
                node->Tick(kDt);
            }
            EXPECT_EQ(Describe(placed.Get()), Describe(full.Get())) << "tick " << i;
            m_layers.Render(&m_renderer);
            EXPECT_EQ(Describe(placed.Get()), Describe(full.Get())) << "drawn " << i;
        }
        KyMovieClipObject::SetClipStepNone();
        for (KyMovieClipObject* node : {full.Get(), placed.Get()})
            node->GetParent()->RemoveChild(node);
    }
}
