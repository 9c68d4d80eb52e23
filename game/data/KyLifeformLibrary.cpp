/*
 * Turns a lifeform XML file into templates that are found by the hash of their id, each with gore
 * items keyed by a damage flag. Load parses the document and reads every template through FromXML,
 * which first collects gore entries in raw structs that mirror the file, then converts them to the
 * runtime form with chances as fractions. AddTemplate files the results, and for both templates
 * and gore items the first one under a key wins.
 */
#include "game/data/KyLifeformLibrary.h"

#include <algorithm>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGoreDamageRequestType.h"
#include "game/data/KySerialize.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
// One particle or decal as the file writes it: chance in percent.
struct RawParticle
{
    KyStringFixed<64> name;
    float chance = 100.0f;
    bool attach = false;
    float mult = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
};

// Offsets are written per axis in the file; FromXML regroups them into a minimum and a maximum
// corner.
struct RawDecal
{
    KyStringFixed<64> name;
    float chance = 100.0f;
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;
};

// Holds one gore element until its type has been turned into a flag. Pieces are already in their
// runtime form, as ReadPiece does their conversion itself.
struct RawGore
{
    KyStringFixed<64> type;
    std::vector<RawParticle> particles;
    std::vector<RawDecal> decals;
    std::vector<KyLifeformTemplate::tGoreItemPiece> pieces;
};

// <piece><template>name</template><count><min>2</min><max>3</max></count></piece>;
// a count without "max" is exact, one without "min" is 1.
bool ReadPiece(const XMLElement* element, KyLifeformTemplate::tGoreItemPiece& piece)
{
    if (!KySerialize::FromXML(element, "template", piece.templateName))
        return false;
    int32_t minimum = 1;
    // A negative maximum stands for no upper bound given, which makes the count exact.
    int32_t maximum = -1;
    if (const XMLElement* count = FindChild(element, "count"))
    {
        ReadChild(count, "min", minimum);
        ReadChild(count, "max", maximum);
    }
    // Counts are kept small: a typing error must not fill the world with pieces.
    constexpr int32_t kMostPieces = 16;
    // The minimum is clamped first because it is the lower bound of the next clamp, which needs
    // its bounds in order.
    piece.minimum = std::clamp(minimum, 0, kMostPieces);
    // The range is stored as a base and an extra: 2 to 3 gives 2 and 1, a lone max of 4 gives 1
    // and 3, and a max of 3 below a min of 5 is raised to 5, giving 5 and 0.
    piece.extra = maximum < 0 ? 0 : std::clamp(maximum, piece.minimum, kMostPieces) - piece.minimum;
    return true;
}

// Unlike a decal or a piece, a particle without a template name is still accepted, with its name
// left empty. Values missing from the file keep the defaults of RawParticle.
bool ReadParticle(const XMLElement* element, RawParticle& particle)
{
    ReadChild(element, "template", particle.name);
    ReadChild(element, "chance", particle.chance);
    ReadChild(element, "attach", particle.attach);
    if (const XMLElement* velocity = FindChild(element, "impactvel"))
    {
        ReadChild(velocity, "mult", particle.mult);
        ReadChild(velocity, "min", particle.min);
        ReadChild(velocity, "max", particle.max);
    }
    return true;
}

bool ReadDecal(const XMLElement* element, RawDecal& decal)
{
    // The template name is the one required part; chance and offsets fall back to the defaults of
    // RawDecal, so a decal without offsets sits at zero on both axes.
    if (!KySerialize::FromXML(element, "template", decal.name))
        return false;
    ReadChild(element, "chance", decal.chance);
    if (const XMLElement* x = FindChild(element, "offsetx"))
    {
        ReadChild(x, "min", decal.xMin);
        ReadChild(x, "max", decal.xMax);
    }
    if (const XMLElement* y = FindChild(element, "offsety"))
    {
        ReadChild(y, "min", decal.yMin);
        ReadChild(y, "max", decal.yMax);
    }
    return true;
}

bool ReadGore(const XMLElement* element, RawGore& gore)
{
    // The type is required because it later selects the flag the item is stored under; the three
    // lists may each be absent.
    if (!KySerialize::FromXML(element, "type", gore.type))
        return false;
    gore.particles = KyDesignReadUtils::ReadEntries<RawParticle>(FindChild(element, "particledata"), "particle",
                                                                 &ReadParticle);
    gore.decals = KyDesignReadUtils::ReadEntries<RawDecal>(FindChild(element, "decaldata"), "decal", &ReadDecal);
    gore.pieces = KyDesignReadUtils::ReadEntries<KyLifeformTemplate::tGoreItemPiece>(FindChild(element, "piecedata"),
                                                                                   "piece", &ReadPiece);
    return true;
}
}  // namespace

bool KyLifeformTemplate::AddGoreItem(uint32_t flag, const tGoreItem& item)
{
    // emplace leaves an existing entry untouched, so a second item for the same flag is refused
    // with false and the first stays.
    return goreItems.emplace(flag, item).second;
}

const KyLifeformTemplate::tGoreItem* KyLifeformTemplate::FindGoreItem(uint32_t flag) const
{
    auto it = goreItems.find(flag);
    return it != goreItems.end() ? &it->second : nullptr;
}

void KyLifeformLibrary::AddTemplate(const KyLifeformTemplate& lifeform)
{
    constexpr const char* kFunction = "KyLifeformLibrary::AddTemplate";
    const uint32_t hash = KyHash::Compute(lifeform.id.CStr());
    // This hash value is reserved for an invalid id; FindTemplate tests for the same value, so the
    // two must stay in step.
    if (hash == 0xFFFFFFFFu)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed: invalid id for lifeformTemplate");
        return;
    }
    // The key is the hash and not the text, so a different id with an equal hash is also refused
    // here and logged as already existing.
    if (!m_templates.emplace(hash, lifeform).second)
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed: lifeTemplate id '%s' already exists",
              lifeform.id.CStr());
}

const KyLifeformTemplate* KyLifeformLibrary::FindTemplate(const char* name) const
{
    const uint32_t hash = KyHash::Compute(name);
    if (hash == 0xFFFFFFFFu)
        return nullptr;
    auto it = m_templates.find(hash);
    return it != m_templates.end() ? &it->second : nullptr;
}

namespace KyLifeformLibrarySerializer
{
void Load(const char* path, KyResourceManager* resources, KyLifeformLibrary* library)
{
    constexpr const char* kFunction = "KyLifeformLibrarySerializer::Load";
    // Dropped before any check, so a load that fails afterwards does not leave the previous
    // document registered for verification.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || library == nullptr)
        return;
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, path, document, kFunction, "Failed to load lifeform library '%s'",
                                  "Failed to parse XML document for %s."))
        return;
    // Registered as soon as the document parses, so a file without a lifeform root is still
    // covered by verification although it adds no templates.
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    const XMLElement* root = document.FirstChildElement("lifeform");
    if (root == nullptr)
        return;
    // The lambda picks the FromXML overload for a whole template, which is defined further down.
    const std::vector<KyLifeformTemplate> templates = KyDesignReadUtils::ReadEntries<KyLifeformTemplate>(
        root, "template", [](const XMLElement* item, KyLifeformTemplate& t) { return KySerialize::FromXML(item, t); });
    for (const KyLifeformTemplate& lifeform : templates)
        library->AddTemplate(lifeform);
}
}  // namespace KyLifeformLibrarySerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyLifeformTemplate& lifeform)
{
    if (element == nullptr || !FromXML(element, "id", lifeform.id))
        return false;
    // A template with an id and no gore is valid and simply has no gore items.
    if (FindChild(element, "gore") == nullptr)
        return true;
    const std::vector<RawGore> entries = KyDesignReadUtils::ReadEntries<RawGore>(element, "gore", &ReadGore);
    for (const RawGore& entry : entries)
    {
        const uint32_t flag = ToBits(KyGoreDamageRequestType::ParseFlag(entry.type));
        // A type that yields no flag bits has no key to be stored under, so its entry is skipped
        // and the rest of the template is kept.
        if (flag == 0)
            continue;
        KyLifeformTemplate::tGoreItem item;
        for (const RawParticle& raw : entry.particles)
        {
            // Percent becomes a fraction held between 0 and 1: 25 gives 0.25, while 250 gives 1.
            KyLifeformTemplate::tGoreItemParticle particle;
            particle.particleName = raw.name;
            // A particle's chance is a probability; a decal's (below) is kept as written.
            particle.chance = std::clamp(raw.chance / 100.0f, 0.0f, 1.0f);
            particle.impactVelocityMult = raw.mult;
            particle.impactVelocityMin = raw.min;
            particle.impactVelocityMax = raw.max;
            particle.attach = raw.attach;
            item.particles.push_back(particle);
        }
        for (const RawDecal& raw : entry.decals)
        {
            KyLifeformTemplate::tGoreItemDecal decal;
            decal.decalName = raw.name;
            // Without a clamp, 150 percent stays 1.5 here.
            decal.chance = raw.chance / 100.0f;
            decal.minOffset = Math::KyVector2(raw.xMin, raw.yMin);
            decal.maxOffset = Math::KyVector2(raw.xMax, raw.yMax);
            item.decals.push_back(decal);
        }
        item.pieces = entry.pieces;
        // The result is ignored, so when two gore entries give the same flag the later one is
        // dropped without a message.
        lifeform.AddGoreItem(flag, item);
    }
    return true;
}
}  // namespace KySerialize
