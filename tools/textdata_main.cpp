// kytextdata: writes the game's text data under a data folder.
//
//   kytextdata <data folder>
//
// loc/<language>.dct: the dictionaries of every language.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/KyGameTexts.h"

namespace
{
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "kytextdata: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kytextdata <data folder>\n");
        return 2;
    }
    const std::string data = std::string(argv[1]) + "/";
    for (const KyGameTexts::Language& language : KyGameTexts::Languages())
        if (!WriteFile(data + "loc/" + language.m_file, KyGameTexts::BuildDictionary(language)))
            return 1;
    return 0;
}
