#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyNullRenderContext.h"
#include "tests/engine/anim/KyAnimTestSupport.h"

namespace
{
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// An animation of nested clips under one node:
//   root (sprite 4): "a" (sprite 3) at depth 1 moved to (0, 5); "b" (sprite 2)
//   at depth 2; the square graphic named "g" at depth 3; "turned" (sprite 2,
//   scale 2, rotated 90 degrees) at depth 4; "tilted" (sprite 2, rotated 45.9
//   degrees) at depth 5; two clips named "twin" (sprite 2) at depths 6 and 7.
//   "a": "leaf" (sprite 2) at depth 1 moved to (10, 0); "other" (sprite 2) at depth 2.
//   sprite 2 ("Leaf" in the library): 5 frames, the square at depth 1, label
//   "mid" on frame 3.
//   The square (id 1) is 10 x 20 pixels.
class MovieClipRefTest : public KyAnimTest
{
protected:
    void SetUp() override
    {
        KyAnimTest::SetUp();
        DefineBox(1, 10.0f, 20.0f);

        KySwfTagWriter leaf;
        leaf.PlaceObject(PlaceAt(1, 1)).ShowFrame().ShowFrame().Label("mid").ShowFrame().ShowFrame().ShowFrame().End();
        KyFlashMovieClip* leafDef = DefineSprite(2, 5, leaf.m_bytes);
        m_parser->SetDefining(true);
        leafDef->m_exportNameId = int16_t(m_parser->NameId("Leaf"));
        m_parser->SetDefining(false);

        KySwfTagWriter middle;
        middle.PlaceObject(Named(1, 2, "leaf", 200, 0)).PlaceObject(Named(2, 2, "other", 0, 0)).ShowFrame().End();
        DefineSprite(3, 1, middle.m_bytes);

        KySwfTagWriter root;
        KySwfTagWriter::Place turned = Named(4, 2, "turned", 0, 0);
        turned.m_scaleX = turned.m_scaleY = 0.0f;  // cos 90 x 2
        turned.m_rotate0 = 2.0f;                   // sin 90 x 2
        turned.m_rotate1 = -2.0f;
        KySwfTagWriter::Place tilted = Named(5, 2, "tilted", 0, 0);
        tilted.m_scaleX = tilted.m_scaleY = std::cos(45.9f * kDegrees);
        tilted.m_rotate0 = std::sin(45.9f * kDegrees);
        tilted.m_rotate1 = -std::sin(45.9f * kDegrees);
        root.PlaceObject(Named(1, 3, "a", 0, 100))
            .PlaceObject(Named(2, 2, "b", 0, 0))
            .PlaceObject(Named(3, 1, "g", 0, 0))
            .PlaceObject(turned)
            .PlaceObject(tilted)
            .PlaceObject(Named(6, 2, "twin", 0, 0))
            .PlaceObject(Named(7, 2, "twin", 0, 0))
            .ShowFrame()
            .End();
        KyFlashMovieClip* rootDef = DefineSprite(4, 1, root.m_bytes);

        m_node = KySmartPointer<KyMovieClipObject>(new KyMovieClipObject());
        KyFlashMovieClip* instance = Instance(rootDef);
        m_node->SetClip(instance);
        instance->StepFrame();  // frame 1 everywhere; the children learn their parents
        m_root = KyMovieClipRef(instance, m_node.Get());
    }
    void TearDown() override
    {
        m_node.Reset();
        KyAnimTest::TearDown();
    }

    static KySwfTagWriter::Place Named(int32_t depth, int32_t id, const char* name, int32_t twipsX, int32_t twipsY)
    {
        KySwfTagWriter::Place p = PlaceAt(depth, id);
        p.m_name = name;
        p.m_hasMatrix = true;
        p.m_translateX = twipsX;
        p.m_translateY = twipsY;
        return p;
    }

    KySmartPointer<KyMovieClipObject> m_node;
    KyMovieClipRef m_root;
};

TEST_F(MovieClipRefTest, NavigationFindsNestedClipsAndKeepsTheOwner)
{
    const KyMovieClipRef a = m_root.GetChild("a");
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetOwner(), m_node.Get());
    const KyMovieClipRef leaf = a.GetChild("leaf");
    ASSERT_TRUE(leaf.IsValid());
    EXPECT_EQ(leaf.GetParent(), a);
    EXPECT_EQ(a.GetParent(), m_root);
    EXPECT_EQ(m_root.GetParent(), KyMovieClipRef(nullptr, m_node.Get()));  // the root has no parent clip

    EXPECT_EQ(m_root.FindDescendant("leaf"), leaf);
    EXPECT_EQ(m_root.FindDescendant("other"), a.GetChild("other"));
    EXPECT_NE(a.GetChild("other"), leaf);
    // Depth first, each child before its children: "a" is searched before "b".
    EXPECT_EQ(m_root.FindDescendantByExportName("Leaf"), leaf);
    EXPECT_EQ(m_root.GetChild("b").FindDescendantByExportName("Leaf"), KyMovieClipRef(nullptr, m_node.Get()));
    // Every clip placed from the symbol, depth first: the leaf and its
    // neighbour under "a", then "b", the two turned ones and the twins.
    std::vector<KyMovieClipRef> leaves;
    const auto collect = [](void* all, const KyMovieClipRef& clip) {
        static_cast<std::vector<KyMovieClipRef>*>(all)->push_back(clip);
    };
    m_root.ForEachDescendantByExportName("Leaf", collect, &leaves);
    ASSERT_EQ(leaves.size(), 7u);
    const KyMovieClipRef firstFive[] = {leaf, a.GetChild("other"), m_root.GetChild("b"), m_root.GetChild("turned"),
                                        m_root.GetChild("tilted")};
    for (size_t i = 0; i < std::size(firstFive); ++i)
        EXPECT_EQ(leaves[i], firstFive[i]) << i;
    EXPECT_EQ(leaves[5], m_root.GetChild("twin"));
    EXPECT_NE(leaves[6], leaves[5]) << "both twins";
    leaves.clear();
    m_root.ForEachDescendantByExportName("nothing", collect, &leaves);
    leaf.ForEachDescendantByExportName("Leaf", collect, &leaves);
    EXPECT_TRUE(leaves.empty()) << "no clip of that symbol, or none under the clip";

    EXPECT_EQ(m_root.FindByPath("a..leaf."), leaf);
    EXPECT_EQ(m_root.FindByPath(".a"), a);
    EXPECT_EQ(leaf.FindByPath("a"), KyMovieClipRef());

    struct Miss
    {
        const char* what;
        KyMovieClipRef found;
        KyMovieClipRef expected;
    };
    const KyMovieClipRef keepsOwner(nullptr, m_node.Get());
    const Miss misses[] = {
        {"a name the file does not define", m_root.GetChild("nothing"), keepsOwner},
        {"a defined name that is no direct child", m_root.GetChild("leaf"), keepsOwner},
        {"a graphic is no clip", m_root.GetChild("g"), keepsOwner},
        {"a null name", m_root.GetChild(nullptr), keepsOwner},
        {"descendant not found", m_root.FindDescendant("nothing"), keepsOwner},
        {"export name not found", m_root.FindDescendantByExportName("nothing"), keepsOwner},
        {"a path whose second name does not exist", m_root.FindByPath("a.nothing"), KyMovieClipRef()},
        {"a path through a graphic", m_root.FindByPath("g.leaf"), KyMovieClipRef()},
        {"an empty path", m_root.FindByPath(""), KyMovieClipRef()},
        {"a path of dots", m_root.FindByPath(".."), KyMovieClipRef()},
        {"a null path", m_root.FindByPath(nullptr), KyMovieClipRef()},
    };
    for (const Miss& m : misses)
    {
        EXPECT_EQ(m.found.GetClip(), m.expected.GetClip()) << m.what;
        EXPECT_EQ(m.found.GetOwner(), m.expected.GetOwner()) << m.what;
    }
}

TEST_F(MovieClipRefTest, FramesJumpPlayAndStopAtTheEnds)
{
    KyMovieClipRef leaf = m_root.FindByPath("a.leaf");
    ASSERT_TRUE(leaf.IsValid());
    EXPECT_EQ(leaf.GetTotalFrames(), 5);
    EXPECT_EQ(leaf.GetCurrentFrame(), 1);
    EXPECT_TRUE(leaf.IsPlaying());

    EXPECT_TRUE(leaf.GotoFrame(3, false));
    EXPECT_EQ(leaf.GetCurrentFrame(), 3);
    EXPECT_FALSE(leaf.IsPlaying());
    KyStringFixed<64> label("stale");
    EXPECT_TRUE(leaf.GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "mid");
    EXPECT_TRUE(leaf.HasFrameLabel("mid"));
    EXPECT_FALSE(leaf.HasFrameLabel("nowhere"));
    EXPECT_EQ(leaf.GetFrameNumberFromLabel("mid"), 3);

    leaf.NextFrame();
    EXPECT_EQ(leaf.GetCurrentFrame(), 4);
    leaf.NextFrame();
    leaf.NextFrame();  // at the last frame it stays there
    EXPECT_EQ(leaf.GetCurrentFrame(), 5);
    EXPECT_FALSE(m_root.GetCurrentFrameLabel(label));  // no label: the string is emptied
    EXPECT_STREQ(label.CStr(), "");

    leaf.PrevFrame();
    EXPECT_EQ(leaf.GetCurrentFrame(), 4);
    EXPECT_TRUE(leaf.GotoFrame(1, false));
    leaf.PrevFrame();  // at frame 1 nothing happens
    EXPECT_EQ(leaf.GetCurrentFrame(), 1);

    EXPECT_TRUE(leaf.GotoLabel("mid", false));
    EXPECT_EQ(leaf.GetCurrentFrame(), 3);
    EXPECT_TRUE(leaf.GotoLabel("nowhere", false));  // an unknown label means the last frame
    EXPECT_EQ(leaf.GetCurrentFrame(), 5);
    EXPECT_TRUE(leaf.GotoFrame(0, false));
    EXPECT_EQ(leaf.GetCurrentFrame(), 5);
    EXPECT_TRUE(leaf.GotoFrame(99, false));
    EXPECT_EQ(leaf.GetCurrentFrame(), 5);

    EXPECT_TRUE(leaf.GotoAndPlay(2));
    EXPECT_EQ(leaf.GetCurrentFrame(), 2);
    EXPECT_TRUE(leaf.IsPlaying());
    leaf.Stop();
    EXPECT_FALSE(leaf.IsPlaying());
    EXPECT_TRUE(leaf.GotoAndPlayLabel("mid"));
    EXPECT_EQ(leaf.GetCurrentFrame(), 3);
    EXPECT_TRUE(leaf.IsPlaying());
    leaf.Stop();
    leaf.Play();
    EXPECT_TRUE(leaf.IsPlaying());

    // Stopping nested clips on a jump.
    KyMovieClipRef a = m_root.GetChild("a");
    EXPECT_TRUE(a.GotoFrame(1, true));
    EXPECT_FALSE(leaf.IsPlaying());
}

TEST_F(MovieClipRefTest, VisibilityColourAndStencil)
{
    KyMovieClipRef a = m_root.GetChild("a");
    KyMovieClipRef leaf = a.GetChild("leaf");
    EXPECT_TRUE(leaf.IsVisible());
    a.SetVisible(false);
    EXPECT_FALSE(leaf.IsVisible());  // a visible clip inside a hidden parent
    EXPECT_NE(leaf.GetClip()->GetClipFlags() & KyFlashMovieClip::kClipVisible, 0);
    a.SetVisible(true);
    EXPECT_TRUE(leaf.IsVisible());

    KyFlashCXformTerms terms;
    terms.m_redMul = 10;
    terms.m_alphaAdd = -5;
    leaf.SetColorTransform(terms);
    ASSERT_NE(leaf.GetClip()->GetCXform(), nullptr);
    EXPECT_EQ(leaf.GetClip()->GetCXformTerms(), terms);

    leaf.SetStencilStateIndex(7);
    EXPECT_EQ(leaf.GetClip()->m_stencilState, 7);
    leaf.SetStencilStateIndex(-3);
    EXPECT_EQ(leaf.GetClip()->m_stencilState, -1);
}

TEST_F(MovieClipRefTest, PlacementReadsAndWritesTheMatrix)
{
    KyMovieClipRef leaf = m_root.FindByPath("a.leaf");
    float x = -1.0f, y = -1.0f;
    leaf.GetPosition(x, y);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_EQ(leaf.GetClip()->m_flags & KyFlashCharacter::kFlagMatrixHeld, 0);
    leaf.SetX(3.0f);
    leaf.SetY(-4.0f);
    EXPECT_FLOAT_EQ(leaf.GetX(), 3.0f);
    EXPECT_FLOAT_EQ(leaf.GetY(), -4.0f);
    EXPECT_NE(leaf.GetClip()->m_flags & KyFlashCharacter::kFlagMatrixHeld, 0);

    EXPECT_FLOAT_EQ(leaf.GetWidth(), 10.0f);
    EXPECT_FLOAT_EQ(leaf.GetHeight(), 20.0f);

    // Read from the file, no valid bits: decomposed from the terms.
    KyMovieClipRef turned = m_root.GetChild("turned");
    ASSERT_TRUE(turned.IsValid());
    EXPECT_EQ(turned.GetClip()->m_matrix.m_validFlags & 15, 0);
    EXPECT_NEAR(turned.GetScaleX(), 200.0f, 0.01f);
    EXPECT_NEAR(turned.GetScaleY(), 200.0f, 0.01f);
    EXPECT_EQ(turned.GetRotation(), 90.0f);
    EXPECT_EQ(m_root.GetChild("tilted").GetRotation(), 45.0f);  // 45.9 truncated

    // Setting the y scale keeps x scale and rotation.
    turned.SetScaleY(50.0f);
    const KyFlashMatrix& m = turned.GetClip()->m_matrix;
    EXPECT_EQ(m.m_validFlags & 15, 15);
    EXPECT_FLOAT_EQ(turned.GetScaleY(), 50.0f);
    EXPECT_NEAR(turned.GetScaleX(), 200.0f, 0.01f);
    EXPECT_NEAR(m.m_storedRotation, 90.0f, 0.001f);
    EXPECT_NEAR(m.m_scaleY, 0.0f, 0.001f);
    EXPECT_NEAR(m.m_rotateSkew1, -10.0f, 0.001f);  // -sin 90 x 50 x 0.2
    EXPECT_NEAR(m.m_rotateSkew0, 40.0f, 0.01f);
    EXPECT_NE(turned.GetClip()->m_flags & KyFlashCharacter::kFlagMatrixHeld, 0);
}

TEST_F(MovieClipRefTest, SetRotationTruncatesToHundredthsAndKeepsScale)
{
    struct Case
    {
        float degrees;
        float stored;
    };
    const Case cases[] = {
        {12.349f, 12.34f},  // truncated, not rounded
        {-12.349f, -12.34f},
        {-190.0f, 170.0f},
        {540.0f, 180.0f},
        {359.999f, -0.01f},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        KyMovieClipRef turned = m_root.GetChild("turned");
        turned.SetRotation(c.degrees);
        const KyFlashMatrix& m = turned.GetClip()->m_matrix;
        EXPECT_FLOAT_EQ(m.m_storedRotation, c.stored) << c.degrees;
        EXPECT_EQ(m.m_validFlags & 15, 15);
        EXPECT_NEAR(m.m_storedScaleX, 200.0f, 0.01f) << c.degrees;
        const float r = c.stored * kDegrees;
        EXPECT_NEAR(m.m_scaleX, std::cos(r) * 200.0f, 0.01f) << c.degrees;
        EXPECT_NEAR(m.m_rotateSkew0, std::sin(r) * 200.0f * 0.2f, 0.01f) << c.degrees;
    }
    // The same rotation again with every stored value valid changes no term,
    // even when the terms were moved behind the stored values' back.
    KyMovieClipRef turned = m_root.GetChild("turned");
    turned.GetClip()->m_matrix.m_scaleX = 7.0f;
    turned.GetClip()->m_flags = uint8_t(turned.GetClip()->m_flags & ~KyFlashCharacter::kFlagMatrixHeld);
    turned.SetRotation(0.0f);
    EXPECT_EQ(turned.GetClip()->m_matrix.m_scaleX, 7.0f);
    EXPECT_NE(turned.GetClip()->m_flags & KyFlashCharacter::kFlagMatrixHeld, 0);
    EXPECT_EQ(turned.GetRotation(), 0.0f);
}

TEST_F(MovieClipRefTest, WorldSpaceGoesThroughTheParentClipsAndTheNode)
{
    m_node->SetPosition(100.0f, 50.0f);
    m_node->SetScale(2.0f, 2.0f);
    // The root clip's matrix carries the node's transform when drawn; the
    // reference must not apply it a second time.
    m_root.GetClip()->m_matrix.m_translateX = 1000.0f;
    const KyMovieClipRef leaf = m_root.FindByPath("a.leaf");  // (10, 0) inside "a" at (0, 5)

    Math::KyVector3 world(-1.0f, -1.0f, -1.0f);
    leaf.GetWorldPosition(world);
    EXPECT_FLOAT_EQ(world.x, 120.0f);
    EXPECT_FLOAT_EQ(world.y, 60.0f);

    Math::KyVector3 point(1.0f, 2.0f, 0.0f);
    leaf.LocalToWorld(point, true);
    EXPECT_FLOAT_EQ(point.x, 11.0f);
    EXPECT_FLOAT_EQ(point.y, 7.0f);
    point = Math::KyVector3(1.0f, 2.0f, 0.0f);
    leaf.LocalToWorld(point, false);
    EXPECT_FLOAT_EQ(point.x, 122.0f);
    EXPECT_FLOAT_EQ(point.y, 64.0f);
    // Without an owner the node is not applied, and nothing is written for a position.
    const KyMovieClipRef unowned(leaf.GetClip(), nullptr);
    point = Math::KyVector3(1.0f, 2.0f, 0.0f);
    unowned.LocalToWorld(point, false);
    EXPECT_FLOAT_EQ(point.x, 11.0f);
    world = Math::KyVector3(-1.0f, -1.0f, -1.0f);
    unowned.GetWorldPosition(world);
    EXPECT_FLOAT_EQ(world.x, -1.0f);
    // An owner without a clip answers the origin.
    world = Math::KyVector3(-1.0f, -1.0f, -1.0f);
    KyMovieClipRef(nullptr, m_node.Get()).GetWorldPosition(world);
    EXPECT_FLOAT_EQ(world.x, 0.0f);
    EXPECT_FLOAT_EQ(world.y, 0.0f);

    // The world matrix maps the origin where the world position lies.
    KyFlashMatrix matrix;
    leaf.GetWorldMatrix(matrix, 1.0f, 1.0f);
    float x = 0.0f, y = 0.0f;
    KyFlashMatrixOps::TransformPoint(matrix, 1.0f, 2.0f, x, y);
    EXPECT_FLOAT_EQ(x, 122.0f);
    EXPECT_FLOAT_EQ(y, 64.0f);

    // Interpolated: the leaf's previous animation frame was 10 pixels further left.
    KyFlashMovieClip* clip = leaf.GetClip();
    KyFlashMatrixTerms previous = clip->m_matrix;
    previous.m_translateX = 0.0f;
    clip->SetCachedMatrix(previous);
    struct Case
    {
        float clipFactor;
        float x;
    };
    for (const Case& c : {Case{0.0f, 100.0f}, Case{0.5f, 110.0f}, Case{1.0f, 120.0f}})
    {
        leaf.GetWorldPositionInterpolated(world, c.clipFactor, 1.0f);
        EXPECT_FLOAT_EQ(world.x, c.x) << c.clipFactor;
        EXPECT_FLOAT_EQ(world.y, 60.0f) << c.clipFactor;
        point = Math::KyVector3(0.0f, 0.0f, 0.0f);
        leaf.LocalToWorldInterpolated(point, c.clipFactor, 1.0f, true);
        EXPECT_FLOAT_EQ(point.x, (c.x - 100.0f) / 2.0f) << c.clipFactor;
        leaf.GetWorldMatrix(matrix, c.clipFactor, 1.0f);
        KyFlashMatrixOps::TransformPoint(matrix, 0.0f, 0.0f, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.clipFactor;
    }
}

TEST_F(MovieClipRefTest, TheNodesChildLookupsAnswerReferencesItOwns)
{
    KyMovieClipObject* node = m_node.Get();
    const KyMovieClipRef a = node->GetChildByName("a");
    EXPECT_EQ(a, m_root.GetChild("a"));
    EXPECT_EQ(a.GetOwner(), node);
    const KyMovieClipRef leaf = a.GetChild("leaf");
    ASSERT_TRUE(leaf.IsValid());
    EXPECT_EQ(node->GetChildByPath("a..leaf."), leaf);
    EXPECT_EQ(node->FindDescendantByName("leaf"), leaf);
    EXPECT_EQ(node->FindDescendantBySecondName("Leaf"), leaf);

    std::vector<KyMovieClipRef> twins;
    node->GetChildrenByName("twin", twins);
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(twins[0].GetClip()->m_depth + 1, twins[1].GetClip()->m_depth);  // display-list order
    EXPECT_EQ(twins[1].GetOwner(), node);
    node->GetChildrenByName("a", twins);  // appends
    ASSERT_EQ(twins.size(), 3u);
    EXPECT_EQ(twins[2], a);
    node->GetChildrenByName("leaf", twins);  // not a direct child
    node->GetChildrenByName("nothing", twins);
    node->GetChildrenByName("g", twins);  // a graphic
    EXPECT_EQ(twins.size(), 3u);

    EXPECT_FALSE(node->GetChildByName("nothing").IsValid());
    EXPECT_FALSE(node->GetChildByPath("").IsValid());
    EXPECT_FALSE(node->GetChildByPath(nullptr).IsValid());
    EXPECT_FALSE(node->GetChildByPath("nothing.leaf").IsValid());
    EXPECT_FALSE(node->GetChildByPath("a.nothing").IsValid());

    // A node without a clip finds nothing.
    KySmartPointer<KyMovieClipObject> bare(new KyMovieClipObject());
    EXPECT_EQ(bare->GetChildByName("a"), KyMovieClipRef(nullptr, bare.Get()));
    EXPECT_FALSE(bare->FindDescendantByName("leaf").IsValid());
    EXPECT_FALSE(bare->FindDescendantBySecondName("Leaf").IsValid());
    EXPECT_FALSE(bare->GetChildByPath("a.leaf").IsValid());
    bare->GetChildrenByName("twin", twins);
    EXPECT_EQ(twins.size(), 3u);
}

TEST_F(MovieClipRefTest, APlayModeWatchesTheClipAtTheEndOfTheTargetPath)
{
    KyMovieClipRef leaf = m_root.FindByPath("a.leaf");
    m_node->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
    m_node->AddTargetPath("a");
    m_node->AddTargetPath("leaf");
    KyMovieClipObject::SetClipStepNone();
    leaf.GotoAndPlay(4);
    m_node->Tick(0.0f);
    EXPECT_TRUE(leaf.IsPlaying());
    leaf.GotoAndPlay(5);
    m_node->Tick(0.0f);
    EXPECT_FALSE(leaf.IsPlaying());  // held on its last frame
    EXPECT_TRUE(m_root.IsPlaying());
}

// Played forward, a watched clip on its last frame is stopped by "holdlastframe"
// and "onetime" (the node then queued to leave its parent) and left playing
// by every other mode.
TEST_F(MovieClipRefTest, OnlyTheModesThatEndOnTheLastFrameStopTheWatchedClip)
{
    struct Case
    {
        int32_t mode;
        bool playing;
        uint32_t finished;
    };
    const Case cases[] = {
        {KyMovieClipObject::kPlayLoop, true, 0},          {KyMovieClipObject::kPlayOneTime, false, 1},
        {KyMovieClipObject::kPlayHoldLastFrame, false, 0}, {KyMovieClipObject::kPlayHoldOnFrame, true, 0},
        {KyMovieClipObject::kPlayRandomStop, true, 0},     {KyMovieClipObject::kPlayRandomPlay, true, 0},
    };
    KyMovieClipRef leaf = m_root.FindByPath("a.leaf");
    m_node->AddTargetPath("a");
    m_node->AddTargetPath("leaf");
    KyMovieClipObject::SetClipStepNone();
    for (const Case& c : cases)
    {
        m_node->SetPlayMode(c.mode);
        leaf.GotoAndPlay(5);
        m_node->Tick(0.0f);
        EXPECT_EQ(leaf.IsPlaying(), c.playing) << KyMovieClipObject::GetPlayModeName(c.mode);
        EXPECT_EQ(KyMovieClipObject::GetFinishedCount(), c.finished) << KyMovieClipObject::GetPlayModeName(c.mode);
        KyMovieClipObject::ProcessFinishedNodes();
    }
}

// Every operation on an empty reference does nothing and answers false, 0, 1
// for scales, or an empty reference; a reference with an owner but no clip
// behaves the same.
TEST_F(MovieClipRefTest, EveryOperationOnAnEmptyReferenceDoesNothing)
{
    for (KyMovieClipRef empty : {KyMovieClipRef(), KyMovieClipRef(nullptr, m_node.Get())})
    {
        KyMovieClipObject* owner = empty.GetOwner();
        const KyMovieClipRef expectedFind(nullptr, owner);
        EXPECT_EQ(empty.GetChild("a"), expectedFind);
        EXPECT_EQ(empty.FindDescendant("leaf"), expectedFind);
        EXPECT_EQ(empty.FindDescendantByExportName("Leaf"), expectedFind);
        EXPECT_EQ(empty.GetParent(), expectedFind);
        EXPECT_EQ(empty.FindByPath("a.leaf"), KyMovieClipRef());

        struct Answer
        {
            const char* what;
            std::function<float()> call;
            float expected;
        };
        const Answer answers[] = {
            {"GetCurrentFrame", [&] { return float(empty.GetCurrentFrame()); }, 0.0f},
            {"GetTotalFrames", [&] { return float(empty.GetTotalFrames()); }, 0.0f},
            {"GetFrameNumberFromLabel", [&] { return float(empty.GetFrameNumberFromLabel("mid")); }, 0.0f},
            {"HasFrameLabel", [&] { return float(empty.HasFrameLabel("mid")); }, 0.0f},
            {"GotoAndPlay", [&] { return float(empty.GotoAndPlay(2)); }, 0.0f},
            {"GotoAndPlayLabel", [&] { return float(empty.GotoAndPlayLabel("mid")); }, 0.0f},
            {"GotoFrame", [&] { return float(empty.GotoFrame(2, true)); }, 0.0f},
            {"GotoLabel", [&] { return float(empty.GotoLabel("mid", true)); }, 0.0f},
            {"IsPlaying", [&] { return float(empty.IsPlaying()); }, 0.0f},
            {"IsVisible", [&] { return float(empty.IsVisible()); }, 0.0f},
            {"GetX", [&] { return empty.GetX(); }, 0.0f},
            {"GetY", [&] { return empty.GetY(); }, 0.0f},
            {"GetScaleX", [&] { return empty.GetScaleX(); }, 1.0f},
            {"GetScaleY", [&] { return empty.GetScaleY(); }, 1.0f},
            {"GetRotation", [&] { return empty.GetRotation(); }, 0.0f},
            {"GetWidth", [&] { return empty.GetWidth(); }, 0.0f},
            {"GetHeight", [&] { return empty.GetHeight(); }, 0.0f},
        };
        for (const Answer& a : answers)
            EXPECT_EQ(a.call(), a.expected) << a.what;

        // The setters and steps change nothing and do not crash.
        empty.NextFrame();
        empty.PrevFrame();
        empty.Play();
        empty.Stop();
        empty.SetVisible(false);
        empty.SetColorTransform(KyFlashCXformTerms());
        empty.SetStencilStateIndex(3);
        empty.SetX(5.0f);
        empty.SetY(5.0f);
        empty.SetScaleY(50.0f);
        empty.SetRotation(30.0f);

        float x = 9.0f, y = 9.0f;
        empty.GetPosition(x, y);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        KyStringFixed<64> label("stale");
        EXPECT_FALSE(empty.GetCurrentFrameLabel(label));
        EXPECT_STREQ(label.CStr(), "");

        Math::KyVector3 point(1.0f, 2.0f, 3.0f);
        empty.LocalToWorld(point, false);
        empty.LocalToWorldInterpolated(point, 0.5f, 0.5f, false);
        EXPECT_EQ(point.x, 1.0f);
        EXPECT_EQ(point.y, 2.0f);
        EXPECT_EQ(point.z, 3.0f);
        KyFlashMatrix matrix;
        matrix.m_translateX = 9.0f;
        empty.GetWorldMatrix(matrix, 1.0f, 1.0f);
        EXPECT_EQ(matrix.m_translateX, 0.0f);
        EXPECT_EQ(matrix.m_scaleX, 100.0f);
        EXPECT_EQ(matrix.m_validFlags, 15);
    }
    // The nodes' clips were not touched by any of it.
    const KyMovieClipRef leaf = m_root.FindByPath("a.leaf");
    EXPECT_EQ(leaf.GetCurrentFrame(), 1);
    EXPECT_TRUE(leaf.IsVisible());
    EXPECT_TRUE(leaf.IsPlaying());
}

TEST_F(MovieClipRefTest, TheNodesFrameControlsReachItsClip)
{
    KySmartPointer<KyMovieClipObject> node(new KyMovieClipObject());
    KyFlashMovieClip* leaf = Instance(static_cast<KyFlashMovieClip*>(m_parser->GetCharacter(2)));
    node->SetClip(leaf);
    leaf->StepFrame();

    EXPECT_TRUE(node->GotoAndStopLabel("mid", false));
    EXPECT_EQ(node->GetCurrentFrame(), 3);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_TRUE(node->IsCurrentFrameLabel("mid"));
    EXPECT_FALSE(node->IsCurrentFrameLabel("mi"));
    EXPECT_FALSE(node->IsCurrentFrameLabel("midway"));
    KyStringFixed<64> text("stale");
    EXPECT_TRUE(node->GetFrameLabelText(text));
    EXPECT_STREQ(text.CStr(), "mid");
    EXPECT_TRUE(node->HasFrameLabel("mid"));
    EXPECT_EQ(node->GetFrameNumberFromLabel("mid"), 3);

    EXPECT_TRUE(node->GotoAndPlay(1));
    EXPECT_EQ(node->GetCurrentFrame(), 1);
    EXPECT_TRUE(node->IsPlaying());
    EXPECT_TRUE(node->GotoAndPlayLabel("mid"));
    EXPECT_EQ(node->GetCurrentFrame(), 3);
    EXPECT_TRUE(node->IsPlaying());
    EXPECT_TRUE(node->GotoAndStop(0, false));  // 0: the last frame
    EXPECT_EQ(node->GetCurrentFrame(), 5);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_TRUE(node->GotoAndStop(99, false));
    EXPECT_EQ(node->GetCurrentFrame(), 5);

    // Play and Stop touch the node's own clip; PlayAll and StopAll its nested ones too.
    KyMovieClipRef nested = m_root.FindByPath("a.leaf");
    ASSERT_TRUE(nested.IsValid());
    EXPECT_EQ(m_node->StopAll(), m_node->GetClip());
    EXPECT_FALSE(m_node->IsPlaying());
    EXPECT_FALSE(nested.IsPlaying());
    m_node->PlayAll();
    EXPECT_TRUE(m_node->IsPlaying());
    EXPECT_TRUE(nested.IsPlaying());
    m_node->Stop();
    EXPECT_FALSE(m_node->IsPlaying());
    EXPECT_TRUE(nested.IsPlaying());
    m_node->Play();
    EXPECT_TRUE(m_node->IsPlaying());

    // Without a clip every control answers nothing.
    KySmartPointer<KyMovieClipObject> bare(new KyMovieClipObject());
    EXPECT_FALSE(bare->GotoAndPlay(1));
    EXPECT_FALSE(bare->GotoAndStopLabel("mid", true));
    EXPECT_EQ(bare->GetCurrentFrame(), 0);
    EXPECT_EQ(bare->GetFrameCount(), 0);
    EXPECT_EQ(bare->StopAll(), nullptr);
    EXPECT_FALSE(bare->IsCurrentFrameLabel("mid"));
    EXPECT_FALSE(bare->GetFrameLabelText(text));
    EXPECT_STREQ(text.CStr(), "");
}
}  // namespace

// Drawing a node puts its transform into its root clip's matrix, frame after
// frame: nothing in the clip's tree changes for it, so an unchanged tree is
// passed by (a member's cached state, made to differ from its current one
// here, is kept), while the root clip draws at the node's place; a change
// inside the tree is cached at the next drawing.
TEST_F(MovieClipRefTest, DrawingTheNodePassesByAnUnchangedTree)
{
    KyNullRenderContext context;
    context.SetActive(true);
    KyFlashMovieClip* root = m_root.GetClip();
    ASSERT_EQ(root->GetParent(), nullptr);
    m_node->Render(nullptr, &context);
    KyFlashCharacter* square = root->GetDisplayList().FindAtDepth(3);  // "g", the root's own graphic
    ASSERT_NE(square, nullptr);
    KyFlashMatrixTerms offset = square->m_matrix;
    offset.m_translateX = 7.0f;
    square->SetCachedMatrix(offset);

    for (float x : {30.0f, 60.0f})
    {
        m_node->SetPosition(x, 5.0f);
        m_node->Render(nullptr, &context);
        EXPECT_FLOAT_EQ(root->m_matrix.m_translateX, x);
        EXPECT_FLOAT_EQ(root->GetInterpolatedMatrix(0.0f).m_translateX, x) << "the root clip draws where the node is";
        EXPECT_EQ(square->GetCachedMatrix().m_translateX, 7.0f) << "the tree was walked at x " << x;
    }
    m_root.GetChild("b").SetX(3.0f);
    m_node->Render(nullptr, &context);
    EXPECT_EQ(square->GetCachedMatrix().m_translateX, square->m_matrix.m_translateX);

    // The root clip's own state is cached with the tree's: moved by code
    // after that, it draws from where the node had put it.
    m_node->Render(nullptr, &context);
    root->CacheState();
    m_root.SetX(100.0f);
    EXPECT_FLOAT_EQ(root->GetInterpolatedMatrix(0.0f).m_translateX, 60.0f);
}
