// The triangles kyanim makes of a mesh's part lines (tools/KyAnimMeshParts.h):
// which colours cover a point of the shape, bottom to top.
#include "tools/KyAnimMeshParts.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kEdge = 0xFF0000FFu;

// The shape of one part line.
KyVxaWriter::Shape ShapeOf(const std::string& line)
{
    KyVxaWriter::Shape shape;
    KyAnimMesh::MeshBuilder mesh(shape);
    std::istringstream words(line);
    std::string word;
    words >> word;
    EXPECT_TRUE(KyAnimMesh::ReadMeshPart(word, words, mesh)) << line;
    mesh.Finish();
    return shape;
}

// The colours of the triangles that hold the point, in drawing order.
std::vector<uint32_t> ColoursAt(const KyVxaWriter::Shape& shape, float x, float y)
{
    std::vector<uint32_t> colours;
    const std::vector<uint16_t>& indices = shape.m_draws[0].m_indices;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const KyVxaWriter::Vertex& a = shape.m_vertices[indices[i]];
        const KyVxaWriter::Vertex& b = shape.m_vertices[indices[i + 1]];
        const KyVxaWriter::Vertex& c = shape.m_vertices[indices[i + 2]];
        const auto side = [&](const KyVxaWriter::Vertex& p, const KyVxaWriter::Vertex& q) {
            return (q.m_x - p.m_x) * (y - p.m_y) - (q.m_y - p.m_y) * (x - p.m_x);
        };
        const float d0 = side(a, b), d1 = side(b, c), d2 = side(c, a);
        const bool negative = d0 < 0.0f || d1 < 0.0f || d2 < 0.0f;
        const bool positive = d0 > 0.0f || d1 > 0.0f || d2 > 0.0f;
        if (!(negative && positive))
            colours.push_back(shape.m_colors[a.m_colorIndex]);
    }
    return colours;
}
}  // namespace

// An edge is a band outside its part: a clear or tinted fill lets nothing of
// the edge through (a clear fill with an edge is an outline); under an opaque
// fill the edge may lie beneath it, which nobody sees.
TEST(KyAnimMeshPartsTest, AnEdgeIsABandOutsideItsFillAndNeverShowsThroughIt)
{
    const struct
    {
        const char* line;
        uint32_t fill;
        float bandX;  // a point of the band, on the x axis (the part's middle at 0, 0)
    } cases[] = {
        {"rect -10 -10 20 20 0x00000000 0xFF0000FF 2", 0x00000000u, -11.0f},
        {"rect -10 -10 20 20 0x20406080 0xFF0000FF 2", 0x20406080u, 11.0f},
        {"ellipse 0 0 10 10 0x00000000 0xFF0000FF 3", 0x00000000u, 11.5f},
        {"poly 0x00000000 0xFF0000FF 2 -10 -10 10 -10 10 10 -10 10", 0x00000000u, -11.0f},
        {"rect -10 -10 20 20 0x204060FF 0xFF0000FF 2", 0x204060FFu, 11.0f},
        {"ellipse 0 0 10 10 0x204060FF 0xFF0000FF 3", 0x204060FFu, -11.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const KyVxaWriter::Shape shape = ShapeOf(c.line);
        const std::vector<uint32_t> middle = ColoursAt(shape, 0.5f, 0.25f);
        ASSERT_FALSE(middle.empty());
        EXPECT_EQ(middle.back(), c.fill) << "the fill lies on top in its middle";
        const bool opaque = (c.fill & 0xFFu) == 0xFFu;
        if (!opaque)
        {
            EXPECT_EQ(middle, std::vector<uint32_t>{c.fill}) << "nothing of the edge under a fill that shows through";
        }
        EXPECT_EQ(ColoursAt(shape, c.bandX, 0.25f), std::vector<uint32_t>{kEdge}) << "the band";
        EXPECT_TRUE(ColoursAt(shape, c.bandX * 1.5f, 0.25f).empty()) << "nothing past the band";
    }
}
