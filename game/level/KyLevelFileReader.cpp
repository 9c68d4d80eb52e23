/*
 * Turns a level XML file into level data. Load opens the document, finds the "level" root and
 * reads settings, weather, selection variables, planes, tints and entity files in turn, with a
 * helper for each nested record. Missing optional children leave the value that was there, so
 * defaults come from the data passed in. Malformed list items are mostly dropped one by one; the
 * load itself fails on a missing library, an unusable document or a plane list with no usable
 * plane.
 */
#include "game/level/KyLevelFileReader.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"
#include "game/data/KySerialize.h"
#include "game/data/KyValueRange.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelSectionData.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
constexpr const char* kLevelFileFunction = "KyLevelFileReader::Load";

template <class T>
void LevelFileReadOptional(const XMLElement* parent, const char* name, T& value)
{
    ReadChild(parent, name, value);
}

// Bridges the float pairs of the level data to the vector type that ReadChild parses. The pair is
// written only after a successful read, so both components change together or not at all.
void LevelFileReadVector(const XMLElement* parent, const char* name, float (&value)[2])
{
    Math::KyVector2 vector(value[0], value[1]);
    if (ReadChild(parent, name, vector))
    {
        value[0] = vector.x;
        value[1] = vector.y;
    }
}

// A child that may be missing; its text (possibly empty) when present.
void LevelFileReadText(const XMLElement* parent, const char* name, KyStringFixed<64>& value)
{
    if (const XMLElement* child = FindChild(parent, name))
        value = KySerialize::TextOf(child);
}

// Reads through KyValueRange, whose base and span map to minimum and span here. Seeding it with
// the current values keeps them for whatever the read does not set.
void LevelFileReadRange(const XMLElement* parent, const char* name, KyLevelFauxRange& value)
{
    KyValueRange<int32_t> range;
    range.base = value.minimum;
    range.span = value.span;
    if (ReadChild(parent, name, range))
    {
        value.minimum = range.base;
        value.span = range.span;
    }
}

// False drops the plane: for an empty "chunkset", for "chunksets" without one non-empty name, or
// when "mapwidth" cannot be read. A plane with neither chunk set element passes.
bool LevelFileReadPlane(const KyLevelLibrary* library, const XMLElement* element, KyLevelPlaneData& plane)
{
    // The single form wins; "chunksets" is looked at only when there is no "chunkset".
    if (const XMLElement* single = FindChild(element, "chunkset"))
    {
        const char* text = KySerialize::TextOf(single);
        if (text[0] == '\0')
            return false;
        plane.chunkSets.assign(1, KyStringFixed<64>(text));
    }
    else if (const XMLElement* sets = FindChild(element, "chunksets"))
    {
        plane.chunkSets.clear();
        KyDesignReadUtils::ForEachChild(sets, "chunkset", [&](const XMLElement* set) {
            const char* text = KySerialize::TextOf(set);
            if (text[0] != '\0')
                plane.chunkSets.emplace_back(text);
        });
        if (plane.chunkSets.empty())
            return false;
    }
    LevelFileReadText(element, "chunksetvar", plane.chunkSetVar);
    if (!KySerialize::FromXML(element, "mapwidth", plane.mapWidth))
        return false;
    if (const XMLElement* runs = FindChild(element, "runs"))
    {
        plane.runs.clear();
        KyDesignReadUtils::ForEachChild(runs, "run", [&](const XMLElement* item) {
            KyLevelPlaneRun run;
            // Tag names become library bit positions here, so the library must have its tags
            // before a level is read. A run whose tags match none is still added, with mask 0.
            run.tagBits = KyLevelFileReader::ParseTagMask(library, KySerialize::TextOf(FindChild(item, "tag")));
            LevelFileReadOptional(item, "minruns", run.minRuns);
            LevelFileReadOptional(item, "maxruns", run.maxRuns);
            LevelFileReadOptional(item, "minlength", run.minLength);
            LevelFileReadOptional(item, "maxlength", run.maxLength);
            plane.runs.push_back(run);
        });
    }
    LevelFileReadOptional(element, "layer", plane.layer);
    LevelFileReadOptional(element, "applytint", plane.applyTint);
    if (const XMLElement* parallax = FindChild(element, "parallax"))
    {
        LevelFileReadVector(parallax, "camerascale", plane.cameraScale);
        LevelFileReadVector(parallax, "autoscrollvelocity", plane.autoScrollVelocity);
        LevelFileReadOptional(parallax, "z", plane.z);
    }
    LevelFileReadOptional(element, "mapwidthlimit", plane.mapWidthLimit);
    if (const XMLElement* duplicate = FindChild(element, "duplicate"))
    {
        LevelFileReadText(duplicate, "sourceplane", plane.duplicate.sourcePlane);
        if (const XMLElement* replacements = FindChild(duplicate, "replacements"))
        {
            plane.duplicate.replacements.clear();
            KyDesignReadUtils::ForEachChild(replacements, "replacement", [&](const XMLElement* item) {
                KyLevelPlaneDuplicateReplacement replacement;
                LevelFileReadText(item, "from", replacement.from);
                LevelFileReadText(item, "to", replacement.to);
                plane.duplicate.replacements.push_back(replacement);
            });
        }
    }
    LevelFileReadText(element, "id", plane.id);
    // The seed is not part of the file, so each plane read starts from 0.
    plane.seed = 0;
    return true;
}

// Accepts a short form, with the name as the element's own text, and a long form with an "id"
// child. The remaining children are read in both cases; without a name the system is rejected.
bool LevelFileReadWeather(const XMLElement* element, KyLevelWeatherData& weather)
{
    const char* ownText = KySerialize::TextOf(element);
    if (ownText[0] != '\0')
        weather.name = ownText;
    else if (!KySerialize::FromXML(element, "id", weather.name))
        return false;
    LevelFileReadOptional(element, "tintcolor", weather.tint.color);
    LevelFileReadOptional(element, "tintlerp", weather.tint.lerp);
    LevelFileReadOptional(element, "chance", weather.chance);
    LevelFileReadText(element, "exclusive", weather.exclusiveGroup);
    // Cleared first because the loops below append, so a record that is passed in twice does not
    // collect entries.
    weather.planeOverrides.clear();
    weather.ambientParams.clear();
    weather.variations.clear();
    KyDesignReadUtils::ForEachChild(FindChild(element, "planeoverrides"), "planeoverride", [&](const XMLElement* item) {
        KyLevelWeatherPlaneOverride entry;
        LevelFileReadText(item, "planeid", entry.planeId);
        LevelFileReadText(item, "chunkset", entry.chunkSet);
        weather.planeOverrides.push_back(entry);
    });
    KyDesignReadUtils::ForEachChild(FindChild(element, "ambientparams"), "ambientparam", [&](const XMLElement* item) {
        KyLevelAmbientParam param;
        if (!KySerialize::FromXML(item, "id", param.name))
            return;
        LevelFileReadOptional(item, "value", param.value);
        weather.ambientParams.push_back(param);
    });
    KyDesignReadUtils::ForEachChild(FindChild(element, "weathervariations"), "variation", [&](const XMLElement* item) {
        KyLevelWeatherVariation variation;
        if (!KySerialize::FromXML(item, "name", variation.name))
            return;
        KyDesignReadUtils::ForEachChild(FindChild(item, "set"), "id", [&](const XMLElement* id) {
            variation.set.emplace_back(KySerialize::TextOf(id));
        });
        weather.variations.push_back(variation);
    });
    return true;
}

// Either child may be missing; its field then keeps the default of KyLevelTint.
KyLevelTint LevelFileReadTint(const XMLElement* element)
{
    KyLevelTint tint;
    LevelFileReadOptional(element, "tintcolor", tint.color);
    LevelFileReadOptional(element, "tintlerp", tint.lerp);
    return tint;
}
}  // namespace

namespace KyLevelFileReader
{
// Converts a comma-separated list of tag names to a mask with bit i set for library tag i. If tags
// 1 and 3 are "grass" and "cave", "grass,cave" gives 2 | 8 = 10. Unknown names and empty pieces
// add nothing. Names must match exactly, including case and spaces, so "grass, cave" finds only
// "grass". The shift limits the library to 32 tags.
uint32_t ParseTagMask(const KyLevelLibrary* library, const char* text)
{
    uint32_t mask = 0;
    if (library == nullptr || text == nullptr)
        return mask;
    while (*text != '\0')
    {
        const char* end = std::strchr(text, ',');
        const size_t length = end != nullptr ? size_t(end - text) : std::strlen(text);
        if (length > 0)
        {
            for (uint32_t i = 0; i < KyLevelLibrary::GetChunkTagCount(); ++i)
            {
                const char* name = library->GetChunkTagName(i);
                // The length test comes first because strncmp alone would let the piece "cave"
                // match a tag called "caverns".
                if (name != nullptr && std::strlen(name) == length && std::strncmp(name, text, length) == 0)
                    mask |= 1u << i;
            }
        }
        // The piece ends at a comma or at the terminator; only a comma is stepped over, so the
        // scan cannot run past the end.
        text += length;
        if (*text == ',')
            ++text;
    }
    return mask;
}

// Reads on top of what data already holds. Numbers, ranges and lists go straight into data, while
// text settings are assigned after the plane check; after a false return data may be partly filled
// and should not be used.
bool Load(KyResourceManager* resources, const KyLevelLibrary* library, const char* fileName, KyLevelFileData& data)
{
    if (library == nullptr)
        return false;
    const char* shown = fileName != nullptr ? fileName : "";
    // Lives only for this call, so data must not keep pointers to its elements.
    tinyxml2::XMLDocument document;
    // A missing resource manager or file name takes the same path as a file that does not load,
    // and is logged alike.
    const KyDesignFile::Result result =
        resources != nullptr && fileName != nullptr
            ? KyDesignFile::Load(*resources, KyGamePathUtils::GetLevelPath(fileName).CStr(), document)
            : KyDesignFile::Result::kLoadFailed;
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kLevelFileFunction, "Failed to load level file %s.", shown);
        return false;
    }
    if (result != KyDesignFile::Result::kOk)
    {
        KyLog(kLogError, g_logChannelDefault, kLevelFileFunction, "Failed to parse XML document.");
        return false;
    }
    const XMLElement* root = document.FirstChildElement("level");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kLevelFileFunction, "Failed to find level tag.");
        return false;
    }

    // Soundtrack and mode start empty instead of from data, so a file without them resets both.
    // The other texts start from the current values and keep them when their element is missing.
    KyStringFixed<64> soundtrack;
    KyStringFixed<64> soundtrackMode;
    KyStringFixed<64> ambient = data.ambient;
    KyStringFixed<64> cameraSettings = data.cameraSettingsId;
    KyStringFixed<64> introVideo = data.introVideo;
    KyStringFixed<64> outroVideo = data.outroVideo;
    KyStringFixed<64> storyActions = data.storyFile;
    KyStringFixed<64> postLevel = data.postLevelBackground;
    KyStringFixed<64> dropTemplate = data.levelStartDropTemplate;
    LevelFileReadText(root, "soundtrack", soundtrack);
    LevelFileReadText(root, "soundtrackmode", soundtrackMode);
    LevelFileReadText(root, "ambient", ambient);
    LevelFileReadText(root, "camerasettingsid", cameraSettings);
    LevelFileReadText(root, "introvideo", introVideo);
    LevelFileReadText(root, "outrovideo", outroVideo);
    LevelFileReadText(root, "storyactions", storyActions);
    LevelFileReadText(root, "postlevelbg", postLevel);
    LevelFileReadOptional(root, "ceilingy", data.ceilingY);
    LevelFileReadOptional(root, "outrocreditsoverlaystarttime", data.outroCreditsOverlayStartTime);
    LevelFileReadOptional(root, "bgblursize", data.backgroundBlurSize);
    LevelFileReadRange(root, "initfauxaliens", data.initialFauxAliens);
    LevelFileReadRange(root, "ambfauxaliens", data.ambientFauxAliens);

    // A list is replaced only when its parent element exists; otherwise the one in data stays. An
    // unreadable chance is skipped, which moves the later ones up one index.
    if (const XMLElement* chances = FindChild(root, "ambfauxaliengroupspawnchance"))
    {
        data.fauxAlienGroupSpawnChances.clear();
        KyDesignReadUtils::ForEachChild(chances, "chance", [&](const XMLElement* item) {
            float chance = 0.0f;
            if (KySerialize::FromXML(item, chance))
                data.fauxAlienGroupSpawnChances.push_back(chance);
        });
    }
    if (const XMLElement* weather = FindChild(root, "weather"))
    {
        data.weather.clear();
        KyDesignReadUtils::ForEachChild(weather, "system", [&](const XMLElement* item) {
            KyLevelWeatherData system;
            if (LevelFileReadWeather(item, system))
                data.weather.push_back(std::move(system));
        });
    }
    if (const XMLElement* vars = FindChild(root, "selectionvars"))
    {
        data.selectionVars.clear();
        KyDesignReadUtils::ForEachChild(vars, "selectionvar", [&](const XMLElement* item) {
            KyLevelSelectionVar var;
            // A variable needs all three children; if one cannot be read, the whole variable is
            // left out.
            if (KySerialize::FromXML(item, "name", var.name) && KySerialize::FromXML(item, "min", var.minimum) &&
                KySerialize::FromXML(item, "max", var.maximum))
                data.selectionVars.push_back(var);
        });
    }
    if (const XMLElement* planes = FindChild(root, "planes"))
    {
        data.planes.clear();
        // Counts plane elements, including rejected ones, to tell an empty list from a broken one:
        // no "plane" children is accepted, three of which one fails leaves two planes, and three
        // that all fail make the load fail.
        size_t seen = 0;
        KyDesignReadUtils::ForEachChild(planes, "plane", [&](const XMLElement* item) {
            ++seen;
            KyLevelPlaneData plane;
            if (LevelFileReadPlane(library, item, plane))
                data.planes.push_back(std::move(plane));
        });
        if (seen > 0 && data.planes.empty())
            return false;
    }
    LevelFileReadText(root, "levelstartdroptemplate", dropTemplate);
    // Tints are appended, never cleared. The root's own tint goes in before the "tints" list, so
    // in data without tints it takes index 0 and the listed ones start at 1.
    if (FindChild(root, "tintcolor") != nullptr || FindChild(root, "tintlerp") != nullptr)
        data.tints.push_back(LevelFileReadTint(root));
    KyDesignReadUtils::ForEachChild(FindChild(root, "tints"), "tint",
                                    [&](const XMLElement* item) { data.tints.push_back(LevelFileReadTint(item)); });

    data.soundtrack = soundtrack.IsEmpty() ? KyStringFixed<64>("default") : soundtrack;
    data.soundtrackMode = ParseLevelSoundTrackMode(soundtrackMode.CStr());
    data.ambient = ambient;
    data.cameraSettingsId = cameraSettings;
    data.introVideo = introVideo;
    data.outroVideo = outroVideo;
    data.storyFile = storyActions;
    data.postLevelBackground = postLevel;
    data.levelStartDropTemplate = dropTemplate;

    // Unlike the lists above, this one is emptied even when the file has no "entities" element.
    data.entityFiles.clear();
    KyDesignReadUtils::ForEachChild(FindChild(root, "entities"), "entity", [&](const XMLElement* item) {
        KyStringFixed<64> file;
        if (KySerialize::FromXML(item, "filename", file))
            data.entityFiles.push_back(file);
    });
    return true;
}
}  // namespace KyLevelFileReader
