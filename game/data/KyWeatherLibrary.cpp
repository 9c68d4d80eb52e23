/*
 * Reads weather definitions from design XML into a library and works out the spawn chance of a
 * weather particle. Control runs from Load, which opens the section and walks its "template"
 * children, to ParseTemplate, which fills one local KyWeatherTemplate through the FromXML
 * overloads and hands it to the library. An entry is refused when a required field is missing, an
 * "id" for a template or an "asset" for the things inside it, while the other fields are optional.
 * The spawn chance is stored as fractions and evaluated later from the cooldown time still left.
 */
#include "game/data/KyWeatherLibrary.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "game/data/KySerialize.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
// The required, non-empty "asset" of every weather entry.
bool ReadAsset(const XMLElement* element, KyStringFixed<64>& asset)
{
    // The null test comes first, so the callers can pass their element on unchecked and still get
    // a plain false.
    return element != nullptr && KySerialize::FromXML(element, "asset", asset);
}

// Accepts two forms: a single whole percentage as the element's own text, or separate "min", "max"
// and "cooldown" children. A text of 25 gives 0.25 for both ends, which makes the chance constant
// whatever the cooldown.
void ReadSpawnChance(const XMLElement* element, KyWeatherSpawnChance& chance)
{
    int32_t minimum = 100;
    int32_t maximum = 100;
    float cooldown = 0.0f;
    int32_t both = 0;
    // The single value has to be read before the children, so that a "min" or "max" given as well
    // replaces it instead of being overwritten.
    if (KySerialize::FromXML(element, both))
        minimum = maximum = both;
    ReadChild(element, "min", minimum);
    ReadChild(element, "max", maximum);
    ReadChild(element, "cooldown", cooldown);
    // Percentages become fractions here, because Roll compares the chance with a draw on the unit
    // scale: 20 is stored as 0.2.
    chance.minimum = static_cast<float>(minimum) / 100.0f;
    chance.maximum = static_cast<float>(maximum) / 100.0f;
    // A negative cooldown is stored as 0, which GetChance takes to mean that there is no ramp.
    chance.cooldown = cooldown > 0.0f ? cooldown : 0.0f;
}

// The type of the list picks the FromXML overload for its entries. The lambda is needed because an
// overloaded name cannot be passed as a template argument by itself. The result is assigned, so
// whatever the vector held before is replaced.
template <typename T>
void ReadEntryList(const XMLElement* element, const char* itemName, std::vector<T>& entries)
{
    entries = KyDesignReadUtils::ReadEntries<T>(element, itemName,
                                                [](const XMLElement* item, T& entry) { return KySerialize::FromXML(item, entry); });
}
}  // namespace

float KyWeatherSpawnChance::GetChance(float timeLeft) const
{
    // Handles the finished cooldown and also keeps a zero cooldown out of the division below.
    if (cooldown <= 0.0f || timeLeft <= 0.0f)
        return maximum;
    // With minimum 0.2, maximum 0.8 and cooldown 10, a timeLeft of 10 gives 0.2, 5 gives 0.5, and
    // 0 has already returned 0.8. The clamp holds the result at the minimum when timeLeft is
    // longer than the cooldown.
    return maximum + (minimum - maximum) * std::clamp(timeLeft / cooldown, 0.0f, 1.0f);
}

bool KyWeatherSpawnChance::Roll(float timeLeft, KyRandNumGenerator<KyRandomSeed>& generator) const
{
    // One counted draw: (value & mask) / mask, the mask being 0x7FFFFFFF.
    const float u = generator.RandUnit();
    // The comparison is strict, so a chance of 0 fails even on a draw of exactly 0. A chance of
    // 0.25 succeeds for draws below 0.25.
    return GetChance(timeLeft) > u;
}

bool KyWeatherSpawnChance::Roll(float timeLeft) const
{
    return Roll(timeLeft, *KyRandNonDetNumManager::GetInstance());
}

int32_t KyWeatherDataScreenGraphic::GetScrollTypeFromString(const char* text)
{
    // Both strcmp and the %s of the log line need a valid pointer, so null is replaced before
    // either sees it.
    const char* word = text != nullptr ? text : "";
    if (std::strcmp(word, "horizontal") == 0)
        return kScrollHorizontal;
    if (std::strcmp(word, "vertical") == 0)
        return kScrollVertical;
    if (std::strcmp(word, "universal") == 0)
        return kScrollUniversal;
    // Gives the same value as the fallback, but is tested separately so that a deliberate "none"
    // is not logged as an error.
    if (std::strcmp(word, "none") == 0)
        return kScrollNone;
    KyLog(kLogError, g_logChannelDefault, "KyWeatherDataScreenGraphic::GetScrollTypeFromString",
          "Unexpected scroll parameter '%s'", word);
    return kScrollNone;
}

namespace KyWeatherSerializer
{
void Load(const char* fileName, KyResourceManager* resources, KyWeatherLibrary* library)
{
    constexpr const char* kFunction = "KyWeatherSerializer::Load";
    tinyxml2::XMLDocument document;
    // The returned element lies inside the local document, so the document has to stay alive until
    // the walk below is done.
    const XMLElement* root = KyDesignFile::LoadSection(resources, library, fileName, document, kFunction, "weather",
                                                       "Missing required manager and/or library");
    if (root == nullptr)
        return;
    int32_t index = 0;
    // The index goes up for each template handed over, whether or not it parses, so a number in
    // the log gives the zero-based position in the file: 2 is the third template.
    KyDesignReadUtils::ForEachChild(root, "template",
                                    [&](const XMLElement* element) { ParseTemplate(index++, element, library); });
}

void ParseTemplate(int32_t index, const XMLElement* element, KyWeatherLibrary* library)
{
    constexpr const char* kFunction = "KyWeatherSerializer::ParseTemplate";
    // A fresh object for each call, so nothing carries over from one entry to the next and unset
    // fields start from their initialisers.
    KyWeatherTemplate weather;
    if (!KySerialize::FromXML(element, weather))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Weather template %d failed to parse", index);
        return;
    }
    // This only logs; the empty template still goes on to the library and can be found by its id.
    // Animation files do not count as data here, so a template with nothing but "animfile" entries
    // is reported too.
    if (weather.particles.empty() && weather.fillparticles.empty() && weather.screengraphics.empty())
        KyLog(kLogError, g_logChannelDefault, kFunction, "Weather template %d id(%s) not have any data", index,
              weather.id.CStr());
    // The null test short-circuits, so a missing library is reported in the same way as a refused
    // template.
    if (library == nullptr || !library->AddTemplate(weather))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Weather template %d id(%s) failed to add to library", index,
              weather.id.CStr());
}
}  // namespace KyWeatherSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyWeatherTemplate& weather)
{
    // The id is the only thing that can make a template fail. Once it is read the result is true,
    // even if all the lists below stay empty.
    if (element == nullptr || !FromXML(element, "id", weather.id))
        return false;
    // Names are appended one by one below, so the old ones must go first. The other three lists
    // are assigned whole and need no clearing.
    weather.animfiles.clear();
    KyDesignReadUtils::ForEachChild(element, "animfile", [&](const XMLElement* file) {
        KyStringFixed<64> name;
        // A file name that cannot be read is skipped without failing the template.
        if (FromXML(file, name))
            weather.animfiles.push_back(name);
    });
    ReadEntryList(element, "particle", weather.particles);
    ReadEntryList(element, "fillparticle", weather.fillparticles);
    ReadEntryList(element, "screengraphic", weather.screengraphics);
    return true;
}

bool FromXML(const XMLElement* element, KyWeatherDataParticle& particle)
{
    // The asset is the one required field. The results of the reads below are ignored, so a
    // missing option does not reject the particle.
    if (!ReadAsset(element, particle.asset))
        return false;
    ReadChild(element, "spawntime", particle.spawntime);
    // Without this element the chance keeps its initialisers, 1, 1 and 0, for which GetChance
    // returns 1.
    if (const XMLElement* chance = FindChild(element, "spawnchance"))
        ReadSpawnChance(chance, particle.spawnChance);
    ReadChild(element, "verticallimit", particle.verticallimit);
    ReadChild(element, "useleveltint", particle.useleveltint);
    ReadChild(element, "usegroundz", particle.usegroundz);
    ReadChild(element, "useceilingforlimit", particle.useceilingforlimit);
    return true;
}

bool FromXML(const XMLElement* element, KyWeatherDataFillParticle& particle)
{
    // The same rule as for the plain particle, but this kind has no spawn time or spawn chance to
    // read.
    if (!ReadAsset(element, particle.asset))
        return false;
    ReadChild(element, "gridorigin", particle.gridorigin);
    ReadChild(element, "density", particle.density);
    ReadChild(element, "expandview", particle.expandview);
    ReadChild(element, "verticallimit", particle.verticallimit);
    ReadChild(element, "useleveltint", particle.useleveltint);
    ReadChild(element, "usegridbounds", particle.usegridbounds);
    ReadChild(element, "usegroundz", particle.usegroundz);
    ReadChild(element, "useceilingforlimit", particle.useceilingforlimit);
    return true;
}

bool FromXML(const XMLElement* element, KyWeatherDataScreenGraphic& graphic)
{
    if (!ReadAsset(element, graphic.asset))
        return false;
    ReadChild(element, "parallaxspeed", graphic.parallaxspeed);
    ReadChild(element, "tilespeed", graphic.tilespeed);
    ReadChild(element, "zoffset", graphic.zoffset);
    ReadChild(element, "tilewidth", graphic.tilewidth);
    ReadChild(element, "useleveltint", graphic.useleveltint);
    ReadChild(element, "occluder", graphic.occluder);
    ReadChild(element, "usegroundy", graphic.usegroundy);
    KyStringFixed<64> scroll;
    // The word is converted only if it was read. A missing "scroll" therefore keeps the current
    // type without a log line, while an unknown word is logged and gives kScrollNone.
    if (ReadChild(element, "scroll", scroll))
        graphic.scrollType = KyWeatherDataScreenGraphic::GetScrollTypeFromString(scroll.CStr());
    return true;
}
}  // namespace KySerialize
