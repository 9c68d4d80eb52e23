#include "game/data/KyDesignCollisionFlags.h"

#include <cstring>
#include <string>

#include "engine/core/KyLog.h"

namespace
{
struct CollisionName
{
    const char* name;
    uint16_t category;
};

// The collision flag names and their category bits; the last three share bit
// 15 and differ only in extra flags that the design records do not keep.
constexpr CollisionName kCollisionNames[] = {
    {"terrain", 0x0001},         {"platform", 0x0002},         {"digthrough", 0x0004},
    {"triggervolume", 0x0008},   {"playercollide", 0x0010},    {"playerhitvolume", 0x0020},
    {"playerattackvolume", 0x0040}, {"enemycollide", 0x0080},  {"enemyhitvolume", 0x0100},
    {"enemyattackvolume", 0x0200}, {"misc", 0x0400},           {"road", 0x0800},
    {"noparkzone", 0x1000},      {"prop", 0x2000},             {"projectile", 0x4000},
    {"bonusfort", 0x8000},       {"preventextractspawn", 0x8000}, {"nohazardplace", 0x8000},
};

constexpr const char* kShapeTypes[] = {"box", "circle", "edge", "edgebox", "hexagon", "octagon"};
}  // namespace

namespace KyDesignCollisionFlags
{
uint16_t ParseCategoryBits(const char* text)
{
    uint16_t bits = 0;
    if (text == nullptr)
        return bits;
    const char* p = text;
    while (*p != '\0')
    {
        while (*p == ',')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ',')
            ++p;
        if (p == start)
            continue;
        const std::string piece(start, static_cast<size_t>(p - start));
        bool found = false;
        for (const CollisionName& entry : kCollisionNames)
        {
            if (piece == entry.name)
            {
                bits = static_cast<uint16_t>(bits | entry.category);
                found = true;
                break;
            }
        }
        if (!found)
            KyLog(kLogError, g_logChannelDefault, "KyGameCollisionUtil::SerializeStringToCollisionFlag",
                  "Failed to parse collision flag '%s", piece.c_str());
    }
    return bits;
}

int32_t ParseShapeType(const char* text)
{
    if (text == nullptr)
        return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kShapeTypes) / sizeof(kShapeTypes[0])); ++i)
    {
        if (std::strcmp(text, kShapeTypes[i]) == 0)
            return i;
    }
    return -1;
}
}  // namespace KyDesignCollisionFlags
