// kysound: synthesizes the game's sound effects and music tracks from their
// readable recipe (data/audio/sounds.sfx.txt describes the format).
//
//   kysound <recipe> <data folder>           writes sounds/<name>.wav and music/<name>.wav
//   kysound --check <recipe> <data folder>   fails when a shipped file is missing or differs

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kysound_recipe.h"

namespace
{
// Turns each recipe entry into WAV bytes in memory, then either writes them out or compares them
// with the file already on disk. Both modes share the same parse and render path, so a check tests
// exactly the bytes a write would produce. Usage errors exit with 2, other failures with 1.
bool ReadFile(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] is read only when it exists.
    const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 3 && !check)
    {
        std::fprintf(stderr, "usage: kysound [--check] <recipe> <data folder>\n");
        return 2;
    }
    const std::filesystem::path recipe = argv[check ? 2 : 1];
    const std::filesystem::path data = argv[check ? 3 : 2];
    std::string text;
    if (!ReadFile(recipe, text))
    {
        std::fprintf(stderr, "kysound: cannot read %s\n", recipe.string().c_str());
        return 1;
    }
    std::vector<KySoundRecipe::Entry> entries;
    std::string error;
    // The whole recipe is parsed before the loop starts, so a faulty line stops the run with no
    // output file touched.
    if (!KySoundRecipe::Parse(text, entries, error))
    {
        std::fprintf(stderr, "kysound: %s: %s\n", recipe.string().c_str(), error.c_str());
        return 1;
    }
    int stale = 0;
    size_t bytes = 0;
    for (const KySoundRecipe::Entry& entry : entries)
    {
        const std::vector<uint8_t> wav = KySoundRecipe::Render(entry);
        bytes += wav.size();
        const std::filesystem::path path = data / KySoundRecipe::OutputPath(entry);
        if (check)
        {
            std::string shipped;
            // The size test must come before memcmp, which reads wav.size() bytes from both
            // buffers. An unreadable file counts as stale too.
            if (!ReadFile(path, shipped) || shipped.size() != wav.size() ||
                std::memcmp(shipped.data(), wav.data(), wav.size()) != 0)
            {
                std::fprintf(stderr, "kysound: %s differs from its recipe; run: kysound %s %s\n",
                             path.string().c_str(), recipe.string().c_str(), data.string().c_str());
                // Counting instead of returning lets one run name every stale file.
                ++stale;
            }
            continue;
        }
        // The error code keeps this call from throwing; if the folder is still absent, the stream
        // below fails to open and is reported.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        if (!out)
        {
            std::fprintf(stderr, "kysound: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    std::printf("kysound: %zu sounds, %zu bytes%s\n", entries.size(), bytes,
                check ? (stale == 0 ? ", all match" : ", some differ") : " written");
    // Write mode never raises stale, so reaching this line there gives 0.
    return stale == 0 ? 0 : 1;
}
