#pragma once

#include <filesystem>
#include <string>

namespace KyBenchData
{
// The program's data folder: beside the source tree holding the benchmarks, or
// under the working directory. probe is a file the folder must hold.
inline std::string FindDataFolder(const char* probe)
{
    // __FILE__ may be relative (a compiler cache rewrites the paths it is
    // given): the source tree's own path comes first.
    std::string file = __FILE__;
    const size_t slash = file.rfind("/bench/");
    const std::string candidates[] = {
#if defined(KY_SOURCE_DIR)
        std::string(KY_SOURCE_DIR) + "/data/",
#endif
        slash != std::string::npos ? file.substr(0, slash) + "/data/" : "data/", "data/", "../data/", "../../data/"};
    for (const std::string& candidate : candidates)
        if (std::filesystem::exists(candidate + probe))
            return candidate;
    return "data/";
}

// A profile-like XML text of exactly size bytes.
inline std::string ProfileText(size_t size)
{
    std::string text = "<profile>\n";
    for (int i = 0; text.size() < size; ++i)
        text += "  <item id=\"" + std::to_string(i) + "\" count=\"" + std::to_string(i * 13 % 97) +
                "\" unlocked=\"" + std::to_string(i % 3 == 0) + "\"/>\n";
    text.resize(size);
    return text;
}
}  // namespace KyBenchData
