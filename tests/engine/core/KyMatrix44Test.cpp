/*
 * The tests pin down the matrix conventions: points are row vectors, so in a product a * b the
 * left matrix a acts first, and row 3 holds the translation. Expected values come from matrices
 * written out by hand or from simpler builders, compared bit for bit where the arithmetic must
 * agree exactly and with a tolerance where rounding may differ. The inverse tests run on a fixture
 * that opens the log channels and captures the lines, because Inverse reports a singular matrix
 * both through its return value and through the log.
 */
#include "engine/core/KyMatrix44.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/KyEngineTestSupport.h"

using Math::KyMatrix44;
using Math::KyVector2;
using Math::KyVector3;
using Math::KyVector4;

namespace
{
void ExpectNear(const KyMatrix44& actual, const KyMatrix44& expected, float tolerance)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance)
                << "element [" << row << "][" << column << "]";
}

// Stricter than comparing floats: 0.0f and -0.0f are equal as numbers but differ here, so a result
// must carry the same sign on its zeros.
bool SameBits(const KyMatrix44& a, const KyMatrix44& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

// Gives sixteen different nonzero values, so an element that is skipped or taken from the wrong
// place shows up. The count runs from 1 to 16 along the rows and odd columns are multiplied by
// -0.5: row 0 is 1, -1, 3, -2 and row 3 is 13, -7, 15, -8.
KyMatrix44 Sample()
{
    KyMatrix44 m;
    float value = 1.0f;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m.m[row][column] = value++ * (column % 2 ? -0.5f : 1.0f);
    return m;
}

KyMatrix44 FromRows(const float (&rows)[4][4])
{
    KyMatrix44 m;
    std::memcpy(m.m, rows, sizeof(m.m));
    return m;
}

TEST(KyMatrix44Test, BuildersFillTheDocumentedElements)
{
    // Each builder overwrites every element of a matrix full of other values.
    KyMatrix44 m = Sample();
    m.SetIdentity();
    EXPECT_TRUE(SameBits(m, FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})));
    EXPECT_TRUE(SameBits(KyMatrix44(), m));

    m = Sample();
    m.MakeDiagonal(2, 3, 4, 5);
    EXPECT_TRUE(SameBits(m, FromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}})));

    m = Sample();
    m.MakeScale(7);
    EXPECT_TRUE(SameBits(m, FromRows({{7, 0, 0, 0}, {0, 7, 0, 0}, {0, 0, 7, 0}, {0, 0, 0, 7}})));

    m = Sample();
    m.MakeTranslation(KyVector3(1, 2, 3));
    EXPECT_TRUE(SameBits(m, FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}})));

    m = Sample();
    m.MakeRotationZ(0.5f);
    const float c = float(std::cos(0.5));
    const float s = float(std::sin(0.5));
    EXPECT_TRUE(SameBits(m, FromRows({{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})));
}

TEST(KyMatrix44Test, ProductAppliesTheLeftMatrixFirst)
{
    // A translation "multiplied by" a rotation rotates first, then translates.
    KyMatrix44 translation;
    translation.MakeTranslation(10, 0, 0);
    KyMatrix44 rotation;
    rotation.MakeRotationZ(3.1415927f / 2);
    KyMatrix44 combined;
    // Multiply writes the argument times this matrix, so combined is rotation * translation: (1,
    // 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0). In the other order it would land at
    // (0, 11, 0).
    translation.Multiply(combined, rotation);
    const KyVector3 p = combined.TransformPoint(KyVector3(1, 0, 0));
    EXPECT_NEAR(p.x, 10, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
    EXPECT_TRUE(SameBits(combined, rotation * translation));

    KyMatrix44 pre = translation;
    pre.PreMultiply(rotation);
    EXPECT_TRUE(SameBits(pre, combined));

    // Every element against a hand-written product, with the result aliasing
    // either operand.
    const KyMatrix44 a = Sample();
    KyMatrix44 b;
    b.MakeTransform2D(KyVector2(3, -4), KyVector2(2, 0.5f), 0.3f);
    b.m[0][3] = 0.25f;
    KyMatrix44 manual;
    // The terms are added from left to right. Float addition is not associative, so another order
    // could differ in the last bit and fail the bitwise comparison.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            manual.m[row][column] = a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] +
                                    a.m[row][2] * b.m[2][column] + a.m[row][3] * b.m[3][column];
    EXPECT_TRUE(SameBits(a * b, manual));
    KyMatrix44 aliasThis = b;
    // The output is also an operand here and in the next case; storing elements as they are
    // computed would feed new values into later sums.
    aliasThis.Multiply(aliasThis, a);
    EXPECT_TRUE(SameBits(aliasThis, manual));
    KyMatrix44 aliasOther = a;
    b.Multiply(aliasOther, aliasOther);
    EXPECT_TRUE(SameBits(aliasOther, manual));
}

TEST(KyMatrix44Test, Transform2DRotatesThenScalesThenTranslates)
{
    const KyVector2 translation(5, -2);
    const KyVector2 scale(2, 3);
    const float radians = 0.7f;
    KyMatrix44 rotation;
    rotation.MakeRotationZ(radians);
    KyMatrix44 scaling;
    scaling.MakeDiagonal(scale.x, scale.y, 1, 1);
    KyMatrix44 moving;
    moving.MakeTranslation(translation.x, translation.y, 0);
    KyMatrix44 transform = Sample();
    transform.MakeTransform2D(translation, scale, radians);
    // Tolerance 0 demands equal values but, unlike SameBits, accepts 0 and -0 as the same.
    ExpectNear(transform, rotation * scaling * moving, 0);

    // (1, 0) turned by 90 degrees is (0, 1), scaled to (0, 3), moved to (5, 1).
    transform.MakeTransform2D(translation, scale, 3.1415927f / 2);
    const KyVector2 p = transform.TransformPoint2D(KyVector2(1, 0));
    EXPECT_NEAR(p.x, 5, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
}

TEST(KyMatrix44Test, OrthoOffCenterMapsTheScreenToClipSpace)
{
    KyMatrix44 ortho;
    // Bottom is 720 and top is 0, which turns the y axis over: y = 0 maps to 1 and y = 720 to -1,
    // as screen rows count downwards.
    ortho.MakeOrthoOffCenter(0, 1280, 720, 0, 0, 1);
    const KyVector3 topLeft = ortho.TransformPoint(KyVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(topLeft.x, -1);
    EXPECT_FLOAT_EQ(topLeft.y, 1);
    EXPECT_FLOAT_EQ(topLeft.z, 0);
    const KyVector3 bottomRight = ortho.TransformPoint(KyVector3(1280, 720, 1));
    EXPECT_FLOAT_EQ(bottomRight.x, 1);
    EXPECT_FLOAT_EQ(bottomRight.y, -1);
    EXPECT_FLOAT_EQ(bottomRight.z, 1);

    KyMatrix44 depth;
    // Depth maps to 0 to 1, not -1 to 1: z = 50 in a range of 0 to 100 gives 0.5.
    depth.MakeOrthoOffCenter(-10, 10, -5, 5, 0, 100);
    const KyVector4 clip = depth.TransformVector4(KyVector4{10, 5, 50, 1});
    EXPECT_FLOAT_EQ(clip.x, 1);
    EXPECT_FLOAT_EQ(clip.y, 1);
    EXPECT_FLOAT_EQ(clip.z, 0.5f);
    EXPECT_FLOAT_EQ(clip.w, 1);
}

TEST(KyMatrix44Test, TransformsUseTheFourthRowAsTranslation)
{
    const KyMatrix44 m = Sample();
    // TransformPoint treats the point as having w = 1 and does not divide by the resulting w: x is
    // 1 + 10 + 27 + 13 = 51, although column 3 would give w = -36.
    const KyVector3 p = m.TransformPoint(KyVector3(1, 2, 3));
    EXPECT_FLOAT_EQ(p.x, 1 * 1 + 2 * 5 + 3 * 9 + 13);
    EXPECT_FLOAT_EQ(p.y, -(1 * 2 + 2 * 6 + 3 * 10 + 14) * 0.5f);
    EXPECT_FLOAT_EQ(p.z, 1 * 3 + 2 * 7 + 3 * 11 + 15);

    const KyVector2 q = m.TransformPoint2D(KyVector2(1, 2));
    EXPECT_FLOAT_EQ(q.x, 1 * 1 + 2 * 5 + 13);
    EXPECT_FLOAT_EQ(q.y, -(1 * 2 + 2 * 6 + 14) * 0.5f);

    const KyVector4 v = m.TransformVector4(KyVector4{1, 2, 3, 2});
    EXPECT_FLOAT_EQ(v.x, 1 * 1 + 2 * 5 + 3 * 9 + 2 * 13);
    EXPECT_FLOAT_EQ(v.w, -(1 * 4 + 2 * 8 + 3 * 12 + 2 * 16) * 0.5f);
}

class KyMatrix44InverseTest : public ::testing::Test
{
protected:
    // The mask belongs to a shared singleton, so it is saved first and put back in TearDown;
    // otherwise the setting would carry over into later tests. Opening the channels keeps the mask
    // from hiding the error line a test waits for.
    void SetUp() override
    {
        KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
        m_savedMask = log->GetChannelMask();
        log->SetChannelMask(~uint64_t(0));
    }
    void TearDown() override { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(m_savedMask); }

    uint64_t m_savedMask = 0;
    KyCapturingLogListener m_log;
};

TEST_F(KyMatrix44InverseTest, InverseUndoesTheTransform)
{
    struct Case
    {
        KyVector2 translation;
        KyVector2 scale;
        float radians;
    };
    // The last case mirrors x: its scales multiply to -1 * 4 = -4, so a negative determinant has
    // to count as invertible.
    const Case cases[] = {
        {{0, 0}, {1, 1}, 0},
        {{640, -360}, {2, 0.5f}, 0.6f},
        {{-3.5f, 12}, {-1, 4}, -2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radians);
        KyMatrix44 transform;
        transform.MakeTransform2D(c.translation, c.scale, c.radians);
        KyMatrix44 inverse = transform;
        EXPECT_TRUE(inverse.Inverse());
        ExpectNear(inverse * transform, KyMatrix44(), 1e-4f);
        ExpectNear(transform * inverse, KyMatrix44(), 1e-4f);
    }
    EXPECT_TRUE(m_log.m_lines.empty());
}

TEST_F(KyMatrix44InverseTest, InverseOfAFullAffineBlockLeavesColumnThree)
{
    KyMatrix44 m;
    // The block is not symmetric, so a missing transpose of the cofactors would show. Its
    // determinant is 2 * 12 - 1 * (-4.5) = 28.5.
    const float block[3][3] = {{2, 1, 0}, {-1, 3, 1}, {0.5f, 0, 4}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.m[row][column] = block[row][column];
    m.m[3][0] = 7;
    m.m[3][1] = -2;
    m.m[3][2] = 1.5f;
    m.m[1][3] = 0.75f;  // column 3 is not part of the affine inverse

    KyMatrix44 inverse = m;
    ASSERT_TRUE(inverse.Inverse());
    EXPECT_EQ(inverse.m[0][3], 0.0f);
    EXPECT_EQ(inverse.m[1][3], 0.75f);
    EXPECT_EQ(inverse.m[3][3], 1.0f);

    // Every point maps back to where it came from.
    const KyVector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-40, 25, 0.5f}};
    for (const KyVector3& p : points)
    {
        const KyVector3 back = inverse.TransformPoint(m.TransformPoint(p));
        EXPECT_NEAR(back.x, p.x, 1e-4f);
        EXPECT_NEAR(back.y, p.y, 1e-4f);
        EXPECT_NEAR(back.z, p.z, 1e-4f);
    }
}

TEST_F(KyMatrix44InverseTest, SingularMatrixLogsAndStaysUnchanged)
{
    KyMatrix44 flat;
    flat.MakeTransform2D(KyVector2(3, 4), KyVector2(0, 2), 0.4f);
    const KyMatrix44 before = flat;
    EXPECT_FALSE(flat.Inverse());
    EXPECT_TRUE(SameBits(flat, before));

    ASSERT_EQ(m_log.m_lines.size(), 1u);
    EXPECT_EQ(m_log.m_lines[0].level, kLogError);
    EXPECT_EQ(m_log.m_lines[0].channel, "Default");
    EXPECT_EQ(m_log.m_lines[0].function, "Math::KyMatrix44::Inverse");
    EXPECT_EQ(m_log.m_lines[0].text, "invalid determinant for inverse");

    // Just above the threshold still inverts.
    KyMatrix44 small;
    // The determinant is 1e-3 * 1e-3 * 1e-4 = 1e-10, which is accepted; the 1e-12 of tiny below is
    // refused, so the limit lies between the two.
    small.MakeDiagonal(1e-3f, 1e-3f, 1e-4f, 1);
    EXPECT_TRUE(small.Inverse());
    EXPECT_FLOAT_EQ(small.m[2][2], 10000);
    KyMatrix44 tiny;
    tiny.MakeDiagonal(1e-4f, 1e-4f, 1e-4f, 1);
    EXPECT_FALSE(tiny.Inverse());
    EXPECT_EQ(m_log.Count("invalid determinant for inverse"), 2);
}
}  // namespace
