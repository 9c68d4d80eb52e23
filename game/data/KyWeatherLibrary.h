#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/data/KyDesignTemplateLibrary.h"
#include "game/data/KyValueRange.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// The chance that a weather particle spawns when its timer runs out: the
// minimum right after a spawn, rising in a straight line to the maximum as
// the cooldown runs out.
struct KyWeatherSpawnChance
{
    float minimum = 1.0f;
    float maximum = 1.0f;
    float cooldown = 0.0f;

    // Draws from the non-deterministic generator (never the seeded one), so
    // peers need not agree; t is the cooldown time still left.
    bool Roll(float timeLeft) const;
    // The same roll on a generator of the caller's; one draw.
    bool Roll(float timeLeft, KyRandNumGenerator<KyRandomSeed>& generator) const;
    float GetChance(float timeLeft) const;
};

struct KyWeatherDataParticle
{
    KyStringFixed<64> asset;
    KyValueRange<float> spawntime;
    KyWeatherSpawnChance spawnChance;
    KyValueRange<float> verticallimit{-1024.0f, 2048.0f};
    bool useleveltint = true;
    bool usegroundz = true;
    bool useceilingforlimit = false;
};

struct KyWeatherDataFillParticle
{
    KyStringFixed<64> asset;
    Math::KyVector2 gridorigin{0.0f, 0.0f};
    Math::KyVector2 density{1.0f, 1.0f};
    Math::KyVector2 expandview{0.0f, 0.0f};
    KyValueRange<float> verticallimit{1024.0f, 0.0f};
    bool useleveltint = true;
    bool usegridbounds = false;
    bool usegroundz = true;
    bool useceilingforlimit = false;
};

struct KyWeatherDataScreenGraphic
{
    enum eScrollType : int32_t
    {
        kScrollNone = 0,
        kScrollHorizontal = 1,
        kScrollVertical = 2,
        kScrollUniversal = 3,
    };

    KyStringFixed<64> asset;
    Math::KyVector2 parallaxspeed{1.0f, 1.0f};
    Math::KyVector2 tilespeed{0.0f, 0.0f};
    int32_t zoffset = 0;
    float tilewidth = 0.0f;
    int32_t scrollType = kScrollNone;
    bool useleveltint = true;
    bool occluder = false;
    bool usegroundy = false;

    // The four scroll words (exact); any other text is logged and gives none.
    static int32_t GetScrollTypeFromString(const char* text);
};

struct KyWeatherTemplate
{
    KyStringFixed<64> id;
    std::vector<KyStringFixed<64>> animfiles;
    std::vector<KyWeatherDataParticle> particles;
    std::vector<KyWeatherDataFillParticle> fillparticles;
    std::vector<KyWeatherDataScreenGraphic> screengraphics;
};

// The weather systems a level can switch on, by id.
class KyWeatherLibrary : public KyDesignTemplateLibrary<KyWeatherTemplate>
{
public:
    const KyWeatherTemplate* FindTemplate(const char* id) const { return Find(id); }
};

// Reads "design\global\weather.xml" into the weather library. Not part of the
// verification hash.
namespace KyWeatherSerializer
{
void Load(const char* fileName, KyResourceManager* resources, KyWeatherLibrary* library);
void ParseTemplate(int32_t index, const tinyxml2::XMLElement* element, KyWeatherLibrary* library);
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyWeatherTemplate& weather);
bool FromXML(const tinyxml2::XMLElement* element, KyWeatherDataParticle& particle);
bool FromXML(const tinyxml2::XMLElement* element, KyWeatherDataFillParticle& particle);
bool FromXML(const tinyxml2::XMLElement* element, KyWeatherDataScreenGraphic& graphic);
}
