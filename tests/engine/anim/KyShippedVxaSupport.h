#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyVxaFileData.h"
#include "engine/anim/KyVxaReader.h"

namespace KyAnimTest
{
// Reads an animation file shipped in data/ (path below the source tree, e.g.
// "data/anim/duvev/duvev.vxa"): its bytes and what the reader makes of them.
// Reports a missing or unreadable file as a test failure and answers false.
inline bool ReadShippedVxa(const std::string& path, std::string& bytes, KyVxaFileData& data)
{
    std::ifstream file(std::string(KY_SOURCE_DIR) + "/" + path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        ADD_FAILURE() << path << " is missing or empty";
        return false;
    }
    KyMemoryInputStream stream(bytes.data(), uint32_t(bytes.size()));
    KyVxaReader reader(stream);
    if (!reader.ReadFile(data))
    {
        ADD_FAILURE() << path << ": " << reader.GetError();
        return false;
    }
    return true;
}
}  // namespace KyAnimTest
