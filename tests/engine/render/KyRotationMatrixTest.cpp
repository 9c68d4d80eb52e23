#include "engine/render/KyRotationMatrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
using KyRotationMatrix::Matrix3;

std::string Bits(const Matrix3& m)
{
    std::string text;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &m[row][column], sizeof(bits));
            char entry[16];
            std::snprintf(entry, sizeof(entry), "%08x ", bits);
            text += entry;
        }
    return text;
}

// The angles of the nodes of a tree, a root's first: whole turns and parts,
// both zeros, one so small that its radians come out +0 (a turn whose sine is
// +0, its matrix holding a -0), one whose sum with the next cancels, and the
// angles that are not finite.
const float kAngles[] = {0.0f,
                         -0.0f,
                         90.0f,
                         -90.0f,
                         180.0f,
                         45.0f,
                         -30.0f,
                         15.0f,
                         359.5f,
                         1e-44f,
                         -1e-44f,
                         1e-30f,
                         720.25f,
                         -720.25f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};

// A node's world matrix, its own times its parent's, is what the full 3x3
// product gives, bit for bit, for every pair of angles and down chains of
// three and four nodes (a product's factor is itself a product): a zero's
// sign, a value that is not finite and the entries of the third row and
// column included.
TEST(KyRotationMatrixTest, TheTurnProductIsTheFullProductBitForBit)
{
    std::vector<float> angles(std::begin(kAngles), std::end(kAngles));
    for (float parentAngle : angles)
        for (float childAngle : angles)
            for (float grandchildAngle : angles)
            {
                Matrix3 parent, child, grandchild;
                KyRotationMatrix::Build(parentAngle, parent);
                KyRotationMatrix::Build(childAngle, child);
                KyRotationMatrix::Build(grandchildAngle, grandchild);

                Matrix3 full, turned;
                KyRotationMatrix::MultiplyGeneral(child, parent, full);
                KyRotationMatrix::Multiply(child, parent, turned);
                ASSERT_EQ(Bits(turned), Bits(full)) << childAngle << " under " << parentAngle;

                Matrix3 fullBelow, turnedBelow;
                KyRotationMatrix::MultiplyGeneral(grandchild, full, fullBelow);
                KyRotationMatrix::Multiply(grandchild, turned, turnedBelow);
                ASSERT_EQ(Bits(turnedBelow), Bits(fullBelow))
                    << grandchildAngle << " under " << childAngle << " under " << parentAngle;

                // A fourth node below, unturned, as most parts of an entity are.
                Matrix3 fullLeaf, turnedLeaf;
                KyRotationMatrix::MultiplyGeneral(KyRotationMatrix::kIdentity, fullBelow, fullLeaf);
                KyRotationMatrix::Multiply(KyRotationMatrix::kIdentity, turnedBelow, turnedLeaf);
                ASSERT_EQ(Bits(turnedLeaf), Bits(fullLeaf))
                    << "unturned under " << grandchildAngle << " under " << childAngle << " under " << parentAngle;
            }
}
}  // namespace
