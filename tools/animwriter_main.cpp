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
// An edge is a band of its width outside its part; around a fill that is not
// opaque (a clear fill: an outline) nothing of it lies under the fill.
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "tools/KySwfTagWriter.h"
#include "tools/KyAnimMeshParts.h"
#include "tools/KyVxaWriter.h"

namespace
{
using KyAnimMesh::MeshBuilder;
using KyAnimMesh::ReadMeshPart;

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

bool ReadSource(const char* path, KyVxaWriter& vxa, std::vector<AnimClip>& clips)
{
    std::ifstream in(path);
    if (!in)
        return Fail(0, std::string("cannot read ") + path);
    std::string text;
    int line = 0;
    std::unique_ptr<MeshBuilder> mesh;  // the mesh whose parts are being read
    // Shapes, meshes and clips share one space of ids: the game keeps the
    // first definition of an id and refuses a second, so the text may not
    // define one twice.
    std::set<uint32_t> defined;
    const auto definedAgain = [&defined](uint32_t id) { return !defined.insert(id & 0xFFFFu).second; };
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
            if (definedAgain(id))
                return Fail(line, "id " + std::to_string(id) + " is defined already (shapes, meshes and clips share ids)");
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
            if (definedAgain(id))
                return Fail(line, "id " + std::to_string(id) + " is defined already (shapes, meshes and clips share ids)");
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
            if (definedAgain(clip.m_id))
                return Fail(line, "id " + std::to_string(clip.m_id) +
                                      " is defined already (shapes, meshes and clips share ids)");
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
