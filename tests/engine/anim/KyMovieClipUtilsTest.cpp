/*
 * Checks how clip matrices are turned into scale, rotation and skew, and how bounds and centred
 * positions are measured on placed graphics and clips. The matrix test works on bare matrices,
 * while the fixture's tests build sprites from written tag bytes, instance them and step them to a
 * frame before measuring. Boxes are accumulated into a caller's variable, so the tests reset it to
 * an inverted box wherever a fresh result matters. The last test also goes through the global clip
 * reference table, which it fills and destroys itself.
 */
#include <cmath>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "tests/engine/anim/KyAnimTestSupport.h"

namespace
{
// Multiplying an angle in degrees by this gives radians: 90 becomes about 1.5708.
constexpr float kDegreesPerRadian = 3.14159265358979f / 180.0f;

// A matrix as the tag streams read it: terms in steps of 1/65535, no valid bits.
KyFlashMatrix FileMatrix(float scale, float degrees)
{
    // The cast truncates toward zero, so a term is at most one step of 1/65535 nearer zero than
    // the exact value. That is why the read-back checks use a tolerance.
    const auto fixed = [](float value) { return float(int32_t(value * 65535.0f)) / 65535.0f; };
    KyFlashMatrix m;
    m.m_validFlags = 0;
    // Scale terms are held times 100 and rotate terms times 20. For scale 2 at 90 degrees the
    // cosine truncates to 0, giving m_scaleX 0 and m_rotateSkew0 40.
    m.m_scaleX = fixed(std::cos(degrees * kDegreesPerRadian) * scale) * 100.0f;
    m.m_scaleY = m.m_scaleX;
    m.m_rotateSkew0 = fixed(std::sin(degrees * kDegreesPerRadian) * scale) * 20.0f;
    // Equal scales with opposite rotate terms make a pure rotation, so the skew read back must be
    // 0.
    m.m_rotateSkew1 = -m.m_rotateSkew0;
    return m;
}

TEST(MovieClipUtilsMatrix, ReadBackDecomposesTermsUnlessAValueIsStored)
{
    struct Case
    {
        float scale;
        float degrees;
        float scaleX;
        float rotation;
    };
    // At 135 degrees and scale 2 the terms are about -141.4 and 28.28. Without their factors the
    // ratio is -1, whose arc tangent is -45, while the length of the pair still gives 200.
    const Case cases[] = {
        {2.0f, 90.0f, 200.0f, 90.0f},
        {2.0f, 135.0f, 200.0f, -45.0f},  // the one-argument arc tangent folds it
        {1.0f, 30.0f, 100.0f, 30.0f},
        {0.5f, -60.0f, 50.0f, -60.0f},
        {1.0f, 0.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const KyFlashMatrix m = FileMatrix(c.scale, c.degrees);
        EXPECT_NEAR(KyMovieClipUtils::GetScaleX(m), c.scaleX, 0.01f) << c.degrees;
        EXPECT_NEAR(KyMovieClipUtils::GetScaleY(m), c.scaleX, 0.01f) << c.degrees;
        EXPECT_NEAR(KyMovieClipUtils::GetRotation(m), c.rotation, 0.01f) << c.degrees;
        EXPECT_NEAR(KyMovieClipUtils::GetSkew(m), 0.0f, 0.01f) << c.degrees;
    }

    // A skewed matrix reads its skew back from the terms.
    KyFlashMatrix skewed;
    // Composing also stores the four values and sets all four low valid bits, as the next check
    // shows.
    KyMovieClipUtils::ComposeMatrix(skewed, 150.0f, 80.0f, 20.0f, 10.0f);
    EXPECT_EQ(skewed.m_validFlags & 15, 15);
    const KyFlashMatrix stored = skewed;
    // Clearing the bits forces the getters to work from the terms. The copy above keeps the bits
    // set for the stored-value checks.
    skewed.m_validFlags = 0;
    EXPECT_NEAR(KyMovieClipUtils::GetScaleX(skewed), 150.0f, 0.01f);
    EXPECT_NEAR(KyMovieClipUtils::GetScaleY(skewed), 80.0f, 0.01f);
    EXPECT_NEAR(KyMovieClipUtils::GetRotation(skewed), 20.0f, 0.01f);
    EXPECT_NEAR(KyMovieClipUtils::GetSkew(skewed), 10.0f, 0.01f);

    // Each valid bit answers its stored value, whatever the terms say.
    KyFlashMatrix m = stored;
    // These values differ from the composed 150, 80, 20 and 10, so a getter that worked from the
    // terms would be caught. A stored value comes back unchanged, hence the exact comparisons.
    m.m_storedScaleX = 1.0f;
    m.m_storedScaleY = 2.0f;
    m.m_storedRotation = 3.0f;
    m.m_storedSkew = 4.0f;
    EXPECT_EQ(KyMovieClipUtils::GetScaleX(m), 1.0f);
    EXPECT_EQ(KyMovieClipUtils::GetScaleY(m), 2.0f);
    EXPECT_EQ(KyMovieClipUtils::GetRotation(m), 3.0f);
    EXPECT_EQ(KyMovieClipUtils::GetSkew(m), 4.0f);
    // Bits count one by one: the scale comes from the terms again, although m_storedScaleX still
    // holds 1.
    m.m_validFlags = 0x04;  // only the rotation
    EXPECT_NEAR(KyMovieClipUtils::GetScaleX(m), 150.0f, 0.01f);
    EXPECT_EQ(KyMovieClipUtils::GetRotation(m), 3.0f);

    // A degenerate matrix has no angle rather than NaN.
    KyFlashMatrix flat;
    // With both terms 0 their ratio would be 0 / 0. NaN compares unequal to everything, so the
    // check would fail on it.
    flat.m_validFlags = 0;
    flat.m_scaleX = 0.0f;
    flat.m_rotateSkew0 = 0.0f;
    EXPECT_EQ(KyMovieClipUtils::GetRotation(flat), 0.0f);
}

// The square graphic (id 1) is 10 x 20 pixels. Sprite 2 has three frames: the
// square at (0, 0), then moved to (100, 0), then to (40, -30).
class MovieClipUtilsTest : public KyAnimTest
{
protected:
    void SetUp() override
    {
        KyAnimTest::SetUp();
        DefineBox(1, 10.0f, 20.0f);
        KySwfTagWriter w;
        // Offsets are in twips, 20 to a pixel: 2000 is 100 pixels, and 800, -600 is (40, -30).
        // Each ShowFrame closes a frame, so the three of them must match the frame count given to
        // DefineSprite.
        w.PlaceObject(PlaceAt(1, 1)).ShowFrame().PlaceObject(Move(2000, 0)).ShowFrame().PlaceObject(Move(800, -600));
        w.ShowFrame().End();
        m_moving = DefineSprite(2, 3, w.m_bytes);
    }
    // Changes the matrix of what already sits at depth 1 instead of placing something new, so it
    // carries -1 where a placement has its character id.
    static KySwfTagWriter::Place Move(int32_t twipsX, int32_t twipsY)
    {
        KySwfTagWriter::Place p = PlaceAt(1, -1);
        p.m_move = true;
        p.m_hasMatrix = true;
        p.m_translateX = twipsX;
        p.m_translateY = twipsY;
        return p;
    }
    // The limits are inverted, so the first point merged in sets both ends. A box starting at zero
    // would wrongly take the origin into each union.
    static Math::KyAABB Empty()
    {
        Math::KyAABB box;
        box.m_minX = box.m_minY = 3.4028235e38f;
        box.m_maxX = box.m_maxY = -3.4028235e38f;
        box.m_valid = false;
        return box;
    }
    KyFlashMovieClip* m_moving = nullptr;
};

TEST_F(MovieClipUtilsTest, CharacterBoundsOfGraphicsAndClipsOverOneOrAllFrames)
{
    KyFlashMovieClip* clip = Instance(m_moving);
    clip->StepFrame();
    ASSERT_EQ(clip->GetCurrentFrame(), 1);
    const KyFlashMatrix identity = KyFlashMatrixOps::Identity();

    Math::KyAABB box = Empty();
    EXPECT_TRUE(KyMovieClipUtils::GetCharacterBounds(clip, identity, box, false));
    EXPECT_FLOAT_EQ(box.m_maxX, 10.0f);
    EXPECT_FLOAT_EQ(box.m_maxY, 20.0f);

    // Over all frames: the union of the three places; the playing clip is
    // left playing on its frame.
    box = Empty();
    // The places span x 0 to 10, 100 to 110 and 40 to 50, and y 0 to 20 twice, then -30 to -10.
    // Their union is (0, -30) to (110, 20).
    EXPECT_TRUE(KyMovieClipUtils::GetCharacterBounds(clip, identity, box, true));
    EXPECT_FLOAT_EQ(box.m_minX, 0.0f);
    EXPECT_FLOAT_EQ(box.m_minY, -30.0f);
    EXPECT_FLOAT_EQ(box.m_maxX, 110.0f);
    EXPECT_FLOAT_EQ(box.m_maxY, 20.0f);
    EXPECT_EQ(clip->GetCurrentFrame(), 1);
    EXPECT_TRUE(clip->IsPlaying());
    EXPECT_EQ(clip->GetClipFlags() & KyFlashMovieClip::kClipStoppedByGoto, 0);
    clip->StepFrame();
    EXPECT_EQ(clip->GetCurrentFrame(), 2);  // it really plays on

    // A stopped clip stays stopped, on its frame.
    clip->GotoFrame(2, false);
    box = Empty();
    EXPECT_TRUE(KyMovieClipUtils::GetCharacterBounds(clip, identity, box, true));
    EXPECT_EQ(clip->GetCurrentFrame(), 2);
    EXPECT_FALSE(clip->IsPlaying());
    EXPECT_FLOAT_EQ(box.m_maxX, 110.0f);

    // A graphic under a matrix that doubles and moves it.
    KyFlashCharacter* square = Children(clip).at(0);
    KyFlashMatrix doubled = identity;
    // Scale is in percent, so 200 doubles. The translation is added after scaling: the right edge
    // is 2 x 110 + 5 = 225, not 230.
    doubled.m_scaleX = doubled.m_scaleY = 200.0f;
    doubled.m_translateX = 5.0f;
    box = Empty();
    EXPECT_TRUE(KyMovieClipUtils::GetCharacterBounds(square, doubled, box, false));
    EXPECT_FLOAT_EQ(box.m_minX, 2.0f * 100.0f + 5.0f);  // the square sits at (100, 0) on frame 2
    EXPECT_FLOAT_EQ(box.m_maxX, 2.0f * 110.0f + 5.0f);
    EXPECT_FLOAT_EQ(box.m_maxY, 40.0f);

    // Nothing to measure.
    box = Empty();
    EXPECT_FALSE(KyMovieClipUtils::GetCharacterBounds(nullptr, identity, box, true));
    KyFlashCharacter plain(KyFlashObject::kKindPlain);
    EXPECT_FALSE(KyMovieClipUtils::GetCharacterBounds(&plain, identity, box, true));
    // The box is not reset between the two calls above, so this shows that neither a null nor a
    // plain character marks it valid.
    EXPECT_FALSE(box.m_valid);
    KyFlashMovieClip* empty = Instance(DefineSprite(3, 1, KySwfTagWriter().ShowFrame().End().m_bytes));
    EXPECT_FALSE(KyMovieClipUtils::GetCharacterBounds(empty, identity, box, true));
}

TEST_F(MovieClipUtilsTest, ChildrenBoundsUnderTheClipsOwnMatrix)
{
    KySwfTagWriter w;
    KySwfTagWriter::Place moving = PlaceAt(1, 2);
    KySwfTagWriter::Place square = PlaceAt(2, 1);
    square.m_hasMatrix = true;
    square.m_translateX = -60;  // -3 pixels
    w.PlaceObject(moving).PlaceObject(square).ShowFrame().End();
    KyFlashMovieClip* parent = Instance(DefineSprite(3, 1, w.m_bytes));
    parent->StepFrame();
    parent->m_matrix = KyFlashMatrixOps::Identity();
    // Only x is scaled; y keeps 100 percent and is just moved by 1.
    parent->m_matrix.m_scaleX = 200.0f;
    parent->m_matrix.m_translateY = 1.0f;

    Math::KyVector2 minimum(9.0f, 9.0f), maximum(9.0f, 9.0f);
    ASSERT_TRUE(KyMovieClipUtils::GetChildrenBounds(parent, minimum, maximum));
    // The nested clip counts with all its frames: -30 comes from its third and 110 from its
    // second. Hence x runs from 2 x -3 to 2 x 110, and y from -30 + 1 to 20 + 1.
    EXPECT_FLOAT_EQ(minimum.x, -6.0f);
    EXPECT_FLOAT_EQ(minimum.y, -29.0f);
    EXPECT_FLOAT_EQ(maximum.x, 220.0f);
    EXPECT_FLOAT_EQ(maximum.y, 21.0f);

    KyFlashMovieClip* childless = Instance(DefineSprite(4, 1, KySwfTagWriter().ShowFrame().End().m_bytes));
    // Starting from 9 proves that the zeros are written by the call. A clip without children
    // succeeds with a zero box here, whereas GetCharacterBounds returns false for one.
    minimum = maximum = Math::KyVector2(9.0f, 9.0f);
    EXPECT_TRUE(KyMovieClipUtils::GetChildrenBounds(childless, minimum, maximum));
    EXPECT_EQ(minimum.x, 0.0f);
    EXPECT_EQ(maximum.y, 0.0f);
    EXPECT_FALSE(KyMovieClipUtils::GetChildrenBounds(nullptr, minimum, maximum));
}

TEST_F(MovieClipUtilsTest, CenteredPositionPutsTheBoundsCentreOnThePoint)
{
    KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(8);
    KyFlashMovieClip* clip = Instance(m_moving);
    clip->StepFrame();  // the 10 x 20 square at the origin
    KySmartPointer<KyMovieClipObject> node(new KyMovieClipObject());
    node->SetClip(clip);
    KyMovieClipHandle handle;
    ASSERT_TRUE(KyInstanceMovieClipReferenceTable::GetInstance()->Add(node.Get(), handle));

    struct Case
    {
        float scale;
        float rotation;
        float x;
        float y;
    };
    // The result is the point minus the centre of the scaled and turned bounds. The centre (5, 10)
    // doubles to (10, 20) in the second case; turned by 90 degrees it becomes (-10, 5), giving
    // (110, 45).
    const Case cases[] = {
        {1.0f, 0.0f, 100.0f - 5.0f, 50.0f - 10.0f},
        {2.0f, 0.0f, 100.0f - 10.0f, 50.0f - 20.0f},
        {1.0f, 90.0f, 100.0f + 10.0f, 50.0f - 5.0f},  // turned: x from -20 to 0, y from 0 to 10
    };
    for (const Case& c : cases)
    {
        const Math::KyVector3 at =
            KyMovieClipUtils::GetCenteredPosition(handle, Math::KyVector3(100.0f, 50.0f, 7.0f), c.scale, c.rotation);
        EXPECT_NEAR(at.x, c.x, 0.001f) << c.scale << " " << c.rotation;
        EXPECT_NEAR(at.y, c.y, 0.001f) << c.scale << " " << c.rotation;
        EXPECT_EQ(at.z, 7.0f);
    }
    // An empty handle yields the zero vector, so even z is 0 and not the 7 passed in.
    const Math::KyVector3 none =
        KyMovieClipUtils::GetCenteredPosition(KyMovieClipHandle(), Math::KyVector3(100.0f, 50.0f, 7.0f), 1.0f, 0.0f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);

    // The handle and node are let go before the table they were registered in. The table is
    // global, so destroying it keeps its entries from reaching another test.
    handle.Release();
    node.Reset();
    KyInstanceMovieClipReferenceTable::DestroyInstance();
}
}  // namespace
