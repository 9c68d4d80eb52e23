#pragma once

// The vector meshes of kyanim's texts: each part line of a "mesh" ("rect",
// "grad", "ellipse", "ring", "poly", "bar") turned into the triangles of the
// shape's one solid draw. Header-only, so that tests read what kyanim writes.
//
// A part's edge lies outside its fill, grown by the edge's width. Under an
// opaque fill the edge is the grown shape drawn first (the fill covers its
// middle); around a fill that lets anything through it is a band alone, so a
// clear fill with an edge is an outline and a tinted one shows its own tint.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/KyVxaWriter.h"

namespace KyAnimMesh
{
// A vector mesh being read: its triangles in one solid draw, in the order the
// parts are listed, so a later part covers an earlier one.
class MeshBuilder
{
public:
    explicit MeshBuilder(KyVxaWriter::Shape& shape) : m_shape(shape) { m_shape.m_draws.resize(1); }

    // A colour token: "@n" (a palette slot) in a palette mesh, 0xRRGGBBAA in
    // a mesh of its own colours. False for the wrong kind or too many colours.
    bool Colour(const std::string& token, uint8_t& index)
    {
        if (m_shape.m_usePaletteGroup)
        {
            if (token.size() < 2 || token[0] != '@')
                return false;
            const unsigned long slot = std::strtoul(token.c_str() + 1, nullptr, 10);
            if (slot >= 64)
                return false;
            index = uint8_t(slot);
            return true;
        }
        if (token.size() < 3 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X'))
            return false;
        const uint32_t colour = uint32_t(std::strtoul(token.c_str(), nullptr, 16));
        for (size_t i = 0; i < m_shape.m_colors.size(); ++i)
            if (m_shape.m_colors[i] == colour)
            {
                index = uint8_t(i);
                return true;
            }
        if (m_shape.m_colors.size() >= 64)
            return false;
        m_shape.m_colors.push_back(colour);
        index = uint8_t(m_shape.m_colors.size() - 1);
        return true;
    }

    // Whether a colour of the mesh hides what lies under it. A palette slot's
    // colour is the palette's to choose: it counts as opaque.
    bool IsOpaque(uint8_t index) const
    {
        return m_shape.m_usePaletteGroup || index >= m_shape.m_colors.size() || (m_shape.m_colors[index] & 0xFFu) == 0xFFu;
    }

    void Quad(float x0, float y0, float x1, float y1, uint8_t top, uint8_t bottom)
    {
        const uint16_t first = Vertex(x0, y0, top);
        Vertex(x1, y0, top);
        Vertex(x1, y1, bottom);
        Vertex(x0, y1, bottom);
        Triangle(first, first + 1, first + 2);
        Triangle(first, first + 2, first + 3);
    }

    // A convex outline as a fan around its centre, pushed out from it by grow.
    void Fan(const std::vector<float>& points, uint8_t colour, float grow)
    {
        const size_t count = points.size() / 2;
        float cx = 0.0f;
        float cy = 0.0f;
        Centre(points, cx, cy);
        const uint16_t centre = Vertex(cx, cy, colour);
        const std::vector<float> outline = Grown(points, grow);
        for (size_t i = 0; i < count; ++i)
            Vertex(outline[i * 2], outline[i * 2 + 1], colour);
        for (size_t i = 0; i < count; ++i)
            Triangle(centre, uint16_t(centre + 1 + i), uint16_t(centre + 1 + (i + 1) % count));
    }

    // The mean of an outline's points.
    static void Centre(const std::vector<float>& points, float& cx, float& cy)
    {
        const size_t count = points.size() / 2;
        for (size_t i = 0; i < count; ++i)
        {
            cx += points[i * 2] / float(count);
            cy += points[i * 2 + 1] / float(count);
        }
    }

    // A convex outline pushed out from its centre by grow.
    static std::vector<float> Grown(const std::vector<float>& points, float grow)
    {
        float cx = 0.0f;
        float cy = 0.0f;
        Centre(points, cx, cy);
        std::vector<float> out = points;
        for (size_t i = 0; i < points.size() / 2; ++i)
        {
            const float x = points[i * 2];
            const float y = points[i * 2 + 1];
            const float length = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (grow > 0.0f && length > 0.0f)
            {
                out[i * 2] = x + (x - cx) / length * grow;
                out[i * 2 + 1] = y + (y - cy) / length * grow;
            }
        }
        return out;
    }

    static std::vector<float> Corners(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y0, x1, y1, x0, y1}; }

    // The band between two outlines of as many points (a ring: the outer
    // ellipse and the inner one), as one quad per pair of neighbours.
    void Band(const std::vector<float>& outer, const std::vector<float>& inner, uint8_t colour)
    {
        const size_t count = std::min(outer.size(), inner.size()) / 2;
        for (size_t i = 0; i < count; ++i)
        {
            const size_t next = (i + 1) % count;
            const uint16_t first = Vertex(outer[i * 2], outer[i * 2 + 1], colour);
            Vertex(outer[next * 2], outer[next * 2 + 1], colour);
            Vertex(inner[next * 2], inner[next * 2 + 1], colour);
            Vertex(inner[i * 2], inner[i * 2 + 1], colour);
            Triangle(first, first + 1, first + 2);
            Triangle(first, first + 2, first + 3);
        }
    }

    static std::vector<float> Ellipse(float cx, float cy, float rx, float ry)
    {
        constexpr int kSegments = 24;
        std::vector<float> points;
        for (int i = 0; i < kSegments; ++i)
        {
            const float angle = float(i) * 6.2831853f / float(kSegments);
            points.push_back(cx + rx * std::cos(angle));
            points.push_back(cy + ry * std::sin(angle));
        }
        return points;
    }

    static std::vector<float> Bar(float x0, float y0, float x1, float y1, float thickness)
    {
        const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
        const float nx = length > 0.0f ? -(y1 - y0) / length * thickness * 0.5f : 0.0f;
        const float ny = length > 0.0f ? (x1 - x0) / length * thickness * 0.5f : thickness * 0.5f;
        return {x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny};
    }

    bool Full() const { return m_shape.m_vertices.size() > 60000; }

    // The bounds the runtime culls with: every vertex inside.
    void Finish()
    {
        float* b = m_shape.m_bounds;
        if (m_shape.m_vertices.empty())
            return;
        b[0] = b[2] = m_shape.m_vertices[0].m_x;
        b[1] = b[3] = m_shape.m_vertices[0].m_y;
        for (const KyVxaWriter::Vertex& v : m_shape.m_vertices)
        {
            b[0] = std::min(b[0], v.m_x);
            b[1] = std::min(b[1], v.m_y);
            b[2] = std::max(b[2], v.m_x);
            b[3] = std::max(b[3], v.m_y);
        }
    }

private:
    uint16_t Vertex(float x, float y, uint8_t colour)
    {
        m_shape.m_vertices.push_back({x, y, colour});
        return uint16_t(m_shape.m_vertices.size() - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        std::vector<uint16_t>& indices = m_shape.m_draws[0].m_indices;
        indices.insert(indices.end(), {a, b, c});
    }

    KyVxaWriter::Shape& m_shape;
};

// One part line of a mesh ("rect", "grad", "ellipse", "poly", "bar").
inline bool ReadMeshPart(const std::string& word, std::istringstream& words, MeshBuilder& mesh)
{
    std::string fillToken;
    std::string edgeToken;
    uint8_t fill = 0;
    uint8_t edge = 0;
    float width = 0.0f;
    // The optional "<edge> <width>" after a fill: drawn first, grown by width.
    auto readEdge = [&]() {
        if (!(words >> edgeToken))
            return true;
        return edgeToken != "-" && mesh.Colour(edgeToken, edge) && bool(words >> width) && width > 0.0f;
    };
    if (word == "rect" || word == "grad")
    {
        float x = 0, y = 0, w = 0, h = 0;
        if (!(words >> x >> y >> w >> h >> fillToken) || !mesh.Colour(fillToken, fill))
            return false;
        uint8_t bottom = fill;
        if (word == "grad")
        {
            std::string bottomToken;
            if (!(words >> bottomToken) || !mesh.Colour(bottomToken, bottom))
                return false;
        }
        else if (!readEdge())
        {
            return false;
        }
        if (width > 0.0f && mesh.IsOpaque(fill))
            mesh.Quad(x - width, y - width, x + w + width, y + h + width, edge, edge);
        else if (width > 0.0f)
            mesh.Band(MeshBuilder::Corners(x - width, y - width, x + w + width, y + h + width),
                      MeshBuilder::Corners(x, y, x + w, y + h), edge);
        mesh.Quad(x, y, x + w, y + h, fill, bottom);
        return true;
    }
    if (word == "ellipse")
    {
        float cx = 0, cy = 0, rx = 0, ry = 0;
        if (!(words >> cx >> cy >> rx >> ry >> fillToken) || !mesh.Colour(fillToken, fill) || !readEdge())
            return false;
        if (width > 0.0f && mesh.IsOpaque(fill))
            mesh.Fan(MeshBuilder::Ellipse(cx, cy, rx + width, ry + width), edge, 0.0f);
        else if (width > 0.0f)
            mesh.Band(MeshBuilder::Ellipse(cx, cy, rx + width, ry + width), MeshBuilder::Ellipse(cx, cy, rx, ry), edge);
        mesh.Fan(MeshBuilder::Ellipse(cx, cy, rx, ry), fill, 0.0f);
        return true;
    }
    if (word == "poly")
    {
        if (!(words >> fillToken >> edgeToken >> width) || !mesh.Colour(fillToken, fill))
            return false;
        const bool edged = edgeToken != "-";
        if (edged && (!mesh.Colour(edgeToken, edge) || width <= 0.0f))
            return false;
        std::vector<float> points;
        float value = 0.0f;
        while (words >> value)
            points.push_back(value);
        if (points.size() < 6 || points.size() % 2 != 0)
            return false;
        if (edged && mesh.IsOpaque(fill))
            mesh.Fan(points, edge, width);
        else if (edged)
            mesh.Band(MeshBuilder::Grown(points, width), points, edge);
        mesh.Fan(points, fill, 0.0f);
        return true;
    }
    if (word == "ring")
    {
        float cx = 0, cy = 0, rx = 0, ry = 0, thickness = 0;
        if (!(words >> cx >> cy >> rx >> ry >> thickness >> fillToken) || !mesh.Colour(fillToken, fill) ||
            thickness <= 0.0f || thickness >= std::min(rx, ry))
            return false;
        mesh.Band(MeshBuilder::Ellipse(cx, cy, rx, ry), MeshBuilder::Ellipse(cx, cy, rx - thickness, ry - thickness),
                  fill);
        return true;
    }
    if (word == "bar")
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0, thickness = 0;
        if (!(words >> x0 >> y0 >> x1 >> y1 >> thickness >> fillToken) || !mesh.Colour(fillToken, fill) ||
            thickness <= 0.0f)
            return false;
        mesh.Fan(MeshBuilder::Bar(x0, y0, x1, y1, thickness), fill, 0.0f);
        return true;
    }
    return false;
}
}  // namespace KyAnimMesh
