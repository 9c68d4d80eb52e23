#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// For one kind of creature, the particles and decals that each gore flag produces.
struct KyLifeformTemplate
{
    struct tGoreItemParticle
    {
        KyStringFixed<64> particleName;
        float chance = 1.0f;  // 0-1
        float impactVelocityMult = 0.0f;
        float impactVelocityMin = 0.0f;
        float impactVelocityMax = 0.0f;
        bool attach = false;
    };

    struct tGoreItemDecal
    {
        KyStringFixed<64> decalName;
        float chance = 1.0f;  // the percentage / 100, not limited
        Math::KyVector2 minOffset;
        Math::KyVector2 maxOffset;
    };

    // Pieces of the body thrown when the gore happens: entities made from
    // the template (each with a gore piece component), minimum + a random
    // 0..extra of them.
    struct tGoreItemPiece
    {
        KyStringFixed<64> templateName;
        int32_t minimum = 1;
        int32_t extra = 0;
    };

    struct tGoreItem
    {
        std::vector<tGoreItemParticle> particles;
        std::vector<tGoreItemDecal> decals;
        std::vector<tGoreItemPiece> pieces;
    };

    // Stores the item under the flag unless the flag is held (false, the held item stays).
    bool AddGoreItem(uint32_t flag, const tGoreItem& item);
    const tGoreItem* FindGoreItem(uint32_t flag) const;

    KyStringFixed<64> id;
    std::map<uint32_t, tGoreItem> goreItems;
};

// The lifeform templates by the KyHash of their id. Filled at start-up on the
// loader thread; read on the game thread afterwards; no lock.
class KyLifeformLibrary
{
public:
    // Stores a copy; an empty or held id is refused with a message.
    void AddTemplate(const KyLifeformTemplate& lifeform);
    // Null for an empty or unknown name; valid until Clear.
    const KyLifeformTemplate* FindTemplate(const char* name) const;
    void Clear() { m_templates.clear(); }
    uint32_t GetTemplateCount() const { return static_cast<uint32_t>(m_templates.size()); }

private:
    std::map<uint32_t, KyLifeformTemplate> m_templates;
};

// Reads "design\global\lifeforms.xml" into the lifeform library. Gore type
// words resolve through the gore library, which is read first.
namespace KyLifeformLibrarySerializer
{
constexpr const char* kVerificationKey = "lifeformlibrary";

void Load(const char* path, KyResourceManager* resources, KyLifeformLibrary* library);
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyLifeformTemplate& lifeform);
}
