#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelPlane.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/components/KyLevelStateRecords.h"

class KyLevel;
class KyStoryAction;

// The soundtrack modes of a level file ("soundtrackmode").
enum KyLevelSoundTrackMode : int32_t
{
    kLevelSoundTrackIgnored = -1,  // any text the game does not know
    kLevelSoundTrackSequence = 0,  // "sequence" or empty
    kLevelSoundTrackBossIndex = 1, // "bossindex"
};

// "soundtrackmode" as a mode: "" and "sequence" 0, "bossindex" 1, else -1.
KyLevelSoundTrackMode ParseLevelSoundTrackMode(const char* text);

// One "run" of a plane: chunk tags (bit i: chunk tag name i of the library)
// and the limits of runs of such chunks.
struct KyLevelPlaneRun
{
    uint32_t tagBits = 0;
    uint32_t minRuns = 0;
    uint32_t maxRuns = 0;
    uint32_t minLength = 0;
    uint32_t maxLength = 0;
};

// One "plane" of a level file.
struct KyLevelPlaneData
{
    bool applyTint = true;
    KyStringFixed<64> id;
    std::vector<KyStringFixed<64>> chunkSets;
    KyStringFixed<64> chunkSetVar;
    uint32_t seed = 0;  // the level seed once loaded
    uint32_t mapWidth = 0;
    uint32_t layer = 0;
    float mapWidthLimit = 0.0f;
    float cameraScale[2] = {1.0f, 1.0f};
    float autoScrollVelocity[2] = {0.0f, 0.0f};
    int32_t z = 0;
    KyLevelPlaneDuplicate duplicate;
    std::vector<KyLevelPlaneRun> runs;
};

struct KyLevelAmbientParam
{
    KyStringFixed<64> name;
    float value = 0.0f;
};

struct KyLevelWeatherPlaneOverride
{
    KyStringFixed<64> planeId;
    KyStringFixed<64> chunkSet;
};

struct KyLevelWeatherVariation
{
    KyStringFixed<64> name;
    std::vector<KyStringFixed<64>> set;
};

// One weather "system" a level may choose.
struct KyLevelWeatherData
{
    KyStringFixed<64> name;
    KyLevelTint tint;
    float chance = 0.0f;
    KyStringFixed<64> exclusiveGroup;
    std::vector<KyLevelWeatherPlaneOverride> planeOverrides;
    std::vector<KyLevelAmbientParam> ambientParams;
    std::vector<KyLevelWeatherVariation> variations;
};

struct KyLevelSelectionVar
{
    KyStringFixed<64> name;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

struct KyLevelSelectionValue
{
    KyStringFixed<64> name;
    int32_t value = 0;
};

// What one level file says of its section.
struct KyLevelFileData
{
    std::vector<KyLevelPlaneData> planes;
    int32_t soundtrackMode = kLevelSoundTrackSequence;
    KyStringFixed<64> soundtrack{"default"};
    KyStringFixed<64> ambient;
    KyStringFixed<64> cameraSettingsId;
    KyStringFixed<64> introVideo;
    KyStringFixed<64> outroVideo;
    KyStringFixed<64> storyFile;
    KyStringFixed<64> postLevelBackground;
    KyStringFixed<64> levelStartDropTemplate;
    float ceilingY = 0.0f;  // 0: no ceilings
    float backgroundBlurSize = 2.0f;
    float outroCreditsOverlayStartTime = -1.0f;
    KyLevelFauxRange initialFauxAliens;
    KyLevelFauxRange ambientFauxAliens;
    std::vector<float> fauxAlienGroupSpawnChances;
    std::vector<KyLevelTint> tints;
    std::vector<KyStringFixed<64>> entityFiles;
    std::vector<KyLevelWeatherData> weather;
    std::vector<KyLevelSelectionVar> selectionVars;
};

// One section of a level: its level file, then what level creation adds
// (weather choice, generated maps, story actions, modifiers, the level
// object). Copies share the level and the story actions (which this record
// does not own). Assignment replaces the level-file part only, so that a
// freshly read level file can be installed into a section being built.
struct KyLevelSectionData : KyLevelFileData
{
    std::vector<KyLevelMap> levelMaps;
    std::vector<uint32_t> chosenWeather;
    KySmartPointer<KyLevel> level;
    std::vector<KyStoryAction*> storyActions;
    std::vector<KyLevelModifier> levelModifiers;
    std::vector<KyLevelSelectionValue> selectionValues;
    uint8_t mainEntry = 0;

    KyLevelSectionData();
    KyLevelSectionData(const KyLevelSectionData& other);
    KyLevelSectionData(KyLevelSectionData&& other) noexcept;
    ~KyLevelSectionData();
    KyLevelSectionData& operator=(const KyLevelFileData& file);
    KyLevelSectionData& operator=(KyLevelFileData&& file) noexcept;
    KyLevelSectionData& operator=(const KyLevelSectionData& other) { return *this = static_cast<const KyLevelFileData&>(other); }
    KyLevelSectionData& operator=(KyLevelSectionData&& other) noexcept
    {
        return *this = static_cast<KyLevelFileData&&>(other);
    }
};

// One plane a chunk creator job built: the node holding one entity per chunk
// (shared by copies), its layer, chunk set and settings.
struct KyLevelCreatedPlane
{
    KyStringFixed<64> planeId;
    uint8_t applyTint = 1;
    KySmartPointer<KyDisplayNodeObject> rootNode;
    int32_t layer = -1;
    KyStringFixed<64> chunkSetName;
    KyLevelPlaneSettings settings;
    KyLevelPlaneDuplicate duplicate;
};

// A section the level manager is about to load.
struct KyLevelSectionEntry
{
    KyStringFixed<64> levelFile;
    std::vector<KyLevelModifier> levelModifiers;
    uint8_t mainEntry = 0;
};
