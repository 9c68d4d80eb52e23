// kyanim: writes a runtime animation file ("vxa") from a readable text.
//
//   kyanim <source text> <output file>
//
// The text lists solid square shapes, clips with their frame count, frame
// labels, the children placed on their first frame (or added on a later one)
// and their moves on later frames, and the exported clips;
// data/anim/ui/ui.anim.txt describes the format.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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
    while (std::getline(in, text))
    {
        ++line;
        std::istringstream words(text);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "shape")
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
        else if (word == "label" || word == "place" || word == "move" || word == "add")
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
                    return Fail(line, "place <depth> <character> <name> <x> <y>");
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
