#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyDesignTemplateLibrary.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// A level hazard the hazard manager places along a level.
struct KyHazardTemplate
{
    enum eRequirement : uint8_t
    {
        kRequireNothing = 0,
        kRequireAlways = 1,
        kRequireNever = 2,
    };

    KyStringFixed<64> id;
    std::vector<KyStringFixed<64>> items;
    float xStep = 0.0f;
    float yHeight = 0.0f;
    float occupyWidth = 0.0f;
    float occupyHeight = 0.0f;
    float spawnBuffer = 0.0f;
    float despawnBuffer = 0.0f;
    uint16_t collisionFlags = 0;
    uint8_t requireRoad = kRequireNothing;
    uint8_t requireNoParkZone = kRequireNothing;
    bool alignToSurface = true;
    bool networkSystem = false;
    int32_t zOffset = 0;
    int32_t clusterMin = 0;
    int32_t clusterMax = 0;
    float clusterXIncrement = 0.0f;
    float clusterYLimit = 0.0f;
};

// The hazard templates; its users walk the map (no lookup by id).
class KyHazardLibrary : public KyDesignTemplateLibrary<KyHazardTemplate>
{
};

// Reads "design\global\hazard.xml" into the hazard library.
namespace KyHazardSerializer
{
constexpr const char* kVerificationKey = "hazardlibrary";

void Load(const char* fileName, KyResourceManager* resources, KyHazardLibrary* library);
void ParseTemplate(int32_t index, const tinyxml2::XMLElement* element, KyHazardLibrary* library);
}

namespace KyHazardSerializerDefs
{
bool ParseHazardData(const tinyxml2::XMLElement* element, KyHazardTemplate& hazard);
// "always" 1, "never" 2 (exact); any other text leaves the value.
void ParseRequirement(const char* text, uint8_t& requirement);
}
