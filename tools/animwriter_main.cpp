// kyanim: writes a runtime animation file ("vxa") from a readable text.
//
//   kyanim <source text> <output file>
//
// The text lists shapes (solid squares, and vector meshes of rectangles,
// gradients, ellipses, rings, polygons and bars), clips with their frame
// count, frame labels, the children placed on their first frame and their
// moves on later frames, and the exported clips; data/anim/ui/ui.anim.txt
// describes the format, and a mesh is written as:
//
//   mesh <id> [<palette group>]          a shape drawn from the parts below,
//                                        in order, each over the ones before
//     rect <x> <y> <w> <h> <fill> [<edge> <width>]
//     grad <x> <y> <w> <h> <top> <bottom>          a rectangle shading from its
//                                                  top colour to its bottom one
//     ellipse <cx> <cy> <rx> <ry> <fill> [<edge> <width>]
//     poly <fill> <edge|-> <width> <x> <y> <x> <y> <x> <y> ...
//                                        a convex polygon, its edge pushed out
//                                        from its centre ("-": no edge)
//     bar <x0> <y0> <x1> <y1> <thickness> <fill>    a limb or a line
//     ring <cx> <cy> <rx> <ry> <thickness> <fill>   an ellipse's band, the
//                                                  thickness inside its radii
//   end
//
// Colours are 0xRRGGBBAA in a mesh of its own colours; a mesh with a palette
// group names colour slots of the palette in force instead ("@0" the first),
// so the palette the game pushes (a player's colours, an enemy's buff) tints
// every part drawn in them.
//
// A clip can also swap the child at a depth on a later frame:
//
//   swap <frame> <depth> <character> <name> <x> <y> [<sx> <sy>]
//
// takes the child at that depth away on that frame (2 and later) and places
// the character there instead (a character's clip with a state's own
// animation under one instance name).
//
// A child can also first appear on a later frame, so that the clip's first
// frame does not make it:
//
//   add <frame> <depth> <character> <name> <x> <y> [<sx> <sy>]
//
// A child placed as a mask on the first frame draws nothing itself; the
// children above it, up to and including the last depth it names, show only
// where its shape is:
//
//   mask <depth> <character> <name> <x> <y> <last masked depth> [<sx> <sy>]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "tools/KySwfTagWriter.h"
#include "tools/KyVxaWriter.h"

namespace
{
struct AnimClip
{
    uint16_t m_id = 0;
    uint16_t m_frames = 1;
    std::map<uint16_t, std::string> m_labels;
    std::vector<KySwfTagWriter::Place> m_places;
    // Moves of placed children on later frames, by frame.
    std::multimap<uint16_t, KySwfTagWriter::Place> m_moves;
    // Children swapped in at a depth on later frames, by frame.
    std::multimap<uint16_t, KySwfTagWriter::Place> m_swaps;
    // Children that first appear on a later frame, by frame.
    std::multimap<uint16_t, KySwfTagWriter::Place> m_adds;
};

// The optional "<sx> <sy>" scale after a position.
void ReadScale(std::istringstream& words, KySwfTagWriter::Place& place)
{
    float sx = 1.0f;
    float sy = 1.0f;
    if (words >> sx >> sy)
    {
        place.m_scaleX = sx;
        place.m_scaleY = sy;
    }
}

bool Fail(int line, const std::string& text)
{
    std::fprintf(stderr, "kyanim: line %d: %s\n", line, text.c_str());
    return false;
}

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

    void Quad(float x0, float y0, float x1, float y1, uint8_t top, uint8_t bottom)
    {
        const uint16_t first = Vertex(x0, y0, top);
        Vertex(x1, y0, top);
        Vertex(x1, y1, bottom);
        Vertex(x0, y1, bottom);
        Triangle(first, first + 1, first + 2);
        Triangle(first, first + 2, first + 3);
    }

    // A convex outline as a fan around its centre.
    void Fan(const std::vector<float>& points, uint8_t colour, float grow)
    {
        const size_t count = points.size() / 2;
        float cx = 0.0f;
        float cy = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            cx += points[i * 2] / float(count);
            cy += points[i * 2 + 1] / float(count);
        }
        const uint16_t centre = Vertex(cx, cy, colour);
        for (size_t i = 0; i < count; ++i)
        {
            float x = points[i * 2];
            float y = points[i * 2 + 1];
            const float length = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (grow > 0.0f && length > 0.0f)
            {
                x += (x - cx) / length * grow;
                y += (y - cy) / length * grow;
            }
            Vertex(x, y, colour);
        }
        for (size_t i = 0; i < count; ++i)
            Triangle(centre, uint16_t(centre + 1 + i), uint16_t(centre + 1 + (i + 1) % count));
    }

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
bool ReadMeshPart(const std::string& word, std::istringstream& words, MeshBuilder& mesh)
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
        if (width > 0.0f)
            mesh.Quad(x - width, y - width, x + w + width, y + h + width, edge, edge);
        mesh.Quad(x, y, x + w, y + h, fill, bottom);
        return true;
    }
    if (word == "ellipse")
    {
        float cx = 0, cy = 0, rx = 0, ry = 0;
        if (!(words >> cx >> cy >> rx >> ry >> fillToken) || !mesh.Colour(fillToken, fill) || !readEdge())
            return false;
        if (width > 0.0f)
            mesh.Fan(MeshBuilder::Ellipse(cx, cy, rx + width, ry + width), edge, 0.0f);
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
        if (edged)
            mesh.Fan(points, edge, width);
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

bool ReadSource(const char* path, KyVxaWriter& vxa, std::vector<AnimClip>& clips)
{
    std::ifstream in(path);
    if (!in)
        return Fail(0, std::string("cannot read ") + path);
    std::string text;
    int line = 0;
    std::unique_ptr<MeshBuilder> mesh;  // the mesh whose parts are being read
    while (std::getline(in, text))
    {
        ++line;
        std::istringstream words(text);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (mesh)
        {
            if (word == "end")
            {
                mesh->Finish();
                mesh.reset();
            }
            else if (!ReadMeshPart(word, words, *mesh))
            {
                return Fail(line, "bad mesh part (rect, grad, ellipse, ring, poly, bar, end; colours @n in a "
                                  "palette mesh, 0xRRGGBBAA otherwise, at most 64)");
            }
            else if (mesh->Full())
            {
                return Fail(line, "mesh has too many vertices");
            }
            continue;
        }
        if (word == "mesh")
        {
            uint32_t id = 0;
            if (!(words >> id))
                return Fail(line, "mesh <id> [<palette group>]");
            KyVxaWriter::Shape shape;
            shape.m_name = "mesh";
            shape.m_characterId = id;
            std::string group;
            if (words >> group)
            {
                shape.m_usePaletteGroup = true;
                shape.m_paletteGroup = KyHash::Compute(group.c_str());
            }
            vxa.m_shapes.push_back(shape);
            mesh = std::make_unique<MeshBuilder>(vxa.m_shapes.back());
        }
        else if (word == "shape")
        {
            uint32_t id = 0;
            float size = 0.0f;
            std::string colour;
            if (!(words >> id >> size >> colour))
                return Fail(line, "shape <id> <size> <colour> [<palette group>]");
            vxa.m_shapes.push_back(KyVxaWriter::Square(id, size, uint32_t(std::strtoul(colour.c_str(), nullptr, 0))));
            // A palette group draws the square in colour 0 of the palette the
            // drawing pushes for that group (its default palette otherwise).
            std::string group;
            if (words >> group)
            {
                vxa.m_shapes.back().m_usePaletteGroup = true;
                vxa.m_shapes.back().m_paletteGroup = KyHash::Compute(group.c_str());
            }
        }
        else if (word == "clip")
        {
            AnimClip clip;
            if (!(words >> clip.m_id >> clip.m_frames) || clip.m_frames == 0)
                return Fail(line, "clip <id> <frame count>");
            clips.push_back(clip);
        }
        else if (word == "label" || word == "place" || word == "move" || word == "swap" ||
                 word == "add" || word == "mask")
        {
            if (clips.empty())
                return Fail(line, word + " before any clip");
            AnimClip& clip = clips.back();
            if (word == "label")
            {
                uint16_t frame = 0;
                std::string label;
                if (!(words >> frame >> label) || frame == 0 || frame > clip.m_frames)
                    return Fail(line, "label <frame 1..count> <label>");
                clip.m_labels[frame] = label;
            }
            else if (word == "move")
            {
                uint16_t frame = 0;
                KySwfTagWriter::Place place;
                float x = 0.0f;
                float y = 0.0f;
                if (!(words >> frame >> place.m_depth >> x >> y) || frame < 2 || frame > clip.m_frames)
                    return Fail(line, "move <frame 2..count> <depth> <x> <y> [<sx> <sy>]");
                place.m_move = true;
                place.m_hasMatrix = true;
                place.m_translateX = int32_t(x * 20.0f);
                place.m_translateY = int32_t(y * 20.0f);
                ReadScale(words, place);
                clip.m_moves.emplace(frame, place);
            }
            else if (word == "swap")
            {
                uint16_t frame = 0;
                KySwfTagWriter::Place place;
                float x = 0.0f;
                float y = 0.0f;
                if (!(words >> frame >> place.m_depth >> place.m_characterId >> place.m_name >> x >> y) || frame < 2 ||
                    frame > clip.m_frames)
                    return Fail(line, "swap <frame 2..count> <depth> <character> <name> <x> <y> [<sx> <sy>]");
                place.m_hasMatrix = true;
                place.m_translateX = int32_t(x * 20.0f);
                place.m_translateY = int32_t(y * 20.0f);
                ReadScale(words, place);
                clip.m_swaps.emplace(frame, place);
            }
            else
            {
                // "add" places the child from a later frame on, so that the
                // clip's first frame does not make it.
                uint16_t frame = 1;
                if (word == "add" && (!(words >> frame) || frame < 2 || frame > clip.m_frames))
                    return Fail(line, "add <frame 2..count> <depth> <character> <name> <x> <y> [<sx> <sy>]");
                KySwfTagWriter::Place place;
                float x = 0.0f;
                float y = 0.0f;
                if (!(words >> place.m_depth >> place.m_characterId >> place.m_name >> x >> y))
                    return Fail(line, word + " <depth> <character> <name> <x> <y>");
                if (word == "mask" && (!(words >> place.m_clipDepth) || place.m_clipDepth <= place.m_depth))
                    return Fail(line, "mask <depth> <character> <name> <x> <y> <last masked depth above it> "
                                      "[<sx> <sy>]");
                place.m_hasMatrix = true;
                place.m_translateX = int32_t(x * 20.0f);  // twips
                place.m_translateY = int32_t(y * 20.0f);
                ReadScale(words, place);
                if (word == "add")
                    clip.m_adds.emplace(frame, place);
                else
                    clip.m_places.push_back(place);
            }
        }
        else if (word == "export")
        {
            KyVxaWriter::Export entry;
            if (!(words >> entry.m_name >> entry.m_characterId))
                return Fail(line, "export <name> <clip>");
            vxa.m_exports.push_back(entry);
        }
        else
        {
            return Fail(line, "unknown word " + word);
        }
    }
    if (mesh)
        return Fail(line, "mesh without its end");
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: kyanim <source text> <output file>\n");
        return 2;
    }
    KyVxaWriter vxa;
    std::vector<AnimClip> clips;
    if (!ReadSource(argv[1], vxa, clips))
        return 1;
    for (const AnimClip& clip : clips)
    {
        KySwfTagWriter timeline;
        for (uint16_t frame = 1; frame <= clip.m_frames; ++frame)
        {
            if (frame == 1)
                for (const KySwfTagWriter::Place& place : clip.m_places)
                    timeline.PlaceObject(place);
            for (auto swap = clip.m_swaps.lower_bound(frame); swap != clip.m_swaps.upper_bound(frame); ++swap)
            {
                // RemoveObject2 of the depth, then the new character there.
                const uint16_t depth = uint16_t(swap->second.m_depth + 0x4000);
                timeline.Tag(28, {uint8_t(depth & 0xFF), uint8_t(depth >> 8)});
                timeline.PlaceObject(swap->second);
            }
            for (auto add = clip.m_adds.lower_bound(frame); add != clip.m_adds.upper_bound(frame); ++add)
                timeline.PlaceObject(add->second);
            for (auto move = clip.m_moves.lower_bound(frame); move != clip.m_moves.upper_bound(frame); ++move)
                timeline.PlaceObject(move->second);
            auto label = clip.m_labels.find(frame);
            if (label != clip.m_labels.end())
                timeline.Label(label->second);
            timeline.ShowFrame();
        }
        timeline.End();
        vxa.m_sprites.push_back({clip.m_id, clip.m_frames, timeline.m_bytes});
    }
    const std::vector<uint8_t> bytes = vxa.Build();
    FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::fprintf(stderr, "kyanim: cannot write %s\n", argv[2]);
        if (file != nullptr)
            std::fclose(file);
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
