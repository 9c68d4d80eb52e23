#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/data/KyDesignTemplateLibrary.h"
#include "game/data/KyValueRange.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// One kind of debris piece.
struct KyDestructibleItem
{
    KyStringFixed<64> asset;
    KyStringFixed<64> instanceAnim;
    uint32_t frame = 1;
    bool useLevelTint = true;
    uint32_t requireSpawn = 0;
    float lifetime = 0.0f;
    int32_t zOffset = 0;
    float gravity = 1024.0f;
    float angleDampen = -1.0f;
    float linearDampen = -1.0f;
    float density = 16.0f;
    float friction = -1.0f;
    float restitution = -1.0f;
    float rotationVariance = 1024.0f;
    KyValueRange<float> originX;
    KyValueRange<float> originY;
    KyValueRange<float> speedX;
    KyValueRange<float> speedY;
    Math::KyVector2 parentSpeed{0.0f, 0.0f};
    int32_t collisionType = -1;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // A circle's radius and stretch, a box's half width and half height.
    float radius = 0.0f;
    float stretch = 0.0f;
    bool canFlipHorz = false;
    bool canFlipVert = false;
};

struct KyDestructibleTemplate
{
    std::vector<KyDestructibleItem> items;
    KyStringFixed<64> id;
    KyValueRange<int32_t> numToSpawn;
    KyDestructibleItem baseItem;
};

// The debris thrown out when something breaks, by id, and the file's default item.
class KyDestructibleLibrary : public KyDesignTemplateLibrary<KyDestructibleTemplate>
{
public:
    const KyDestructibleTemplate* FindTemplate(const char* id) const { return Find(id); }
    void SetDefaultItem(const KyDestructibleItem& item) { m_defaultItem = item; }
    const KyDestructibleItem& GetDefaultItem() const { return m_defaultItem; }

private:
    KyDestructibleItem m_defaultItem;
};

// Reads "design\global\destructibles.xml": a default item for the file, per
// template its own item fields over it, and per "item" its fields over the
// template's. Not part of the verification hash.
namespace KyDestructibleSerializer
{
void Load(const char* fileName, KyResourceManager* resources, KyDestructibleLibrary* library);
void ParseTemplate(int32_t index, const tinyxml2::XMLElement* element, const KyDestructibleItem& defaultItem,
                   KyDestructibleLibrary* library);
}

namespace KyDestructibleSerializerDefs
{
bool ParseTemplateData(const tinyxml2::XMLElement* element, const KyDestructibleItem& defaultItem,
                       KyDestructibleTemplate& destructible);
}

namespace KySerialize
{
// Applies the item fields present; the collision type is always rewritten.
void FromXML(const tinyxml2::XMLElement* element, KyDestructibleItem& item);
}
