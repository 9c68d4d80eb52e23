/*
 * Builds the debris templates by layering item fields. Load reads the file's default item and
 * passes it on with each "template" element; ParseTemplateData copies it, applies the template's
 * own fields, then copies that result again for each "item". The FromXML overload at the end does
 * each overlay and mostly leaves fields without an element alone, so the copy has to come before
 * the read. A template that fails is logged and skipped, and the rest are still read.
 */
#include "game/data/KyDestructibleLibrary.h"

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "game/data/KyDesignCollisionFlags.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"
#include "game/data/KySerialize.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace KyDestructibleSerializer
{
void Load(const char* fileName, KyResourceManager* resources, KyDestructibleLibrary* library)
{
    constexpr const char* kFunction = "KyDestructibleSerializer::Load";
    tinyxml2::XMLDocument document;
    const XMLElement* root =
        KyDesignFile::LoadSection(resources, library, fileName, document, kFunction, "destructibles",
                                  "Missing required manager and/or library");
    if (root == nullptr)
        return;
    KyDestructibleItem defaultItem;
    if (const XMLElement* item = FindChild(root, "defaultitem"))
        KySerialize::FromXML(item, defaultItem);
    // Stored even without a "defaultitem" element; it then holds the struct's initial values.
    library->SetDefaultItem(defaultItem);
    int32_t index = 0;
    KyDesignReadUtils::ForEachChild(root, "template", [&](const XMLElement* element) {
        // The index advances for failed templates too, so a logged number is the element's
        // zero-based position among the "template" children.
        ParseTemplate(index++, element, defaultItem, library);
    });
}

void ParseTemplate(int32_t index, const XMLElement* element, const KyDestructibleItem& defaultItem,
                   KyDestructibleLibrary* library)
{
    KyDestructibleTemplate destructible;
    if (!KyDestructibleSerializerDefs::ParseTemplateData(element, defaultItem, destructible))
    {
        KyLog(kLogError, g_logChannelDefault, "KyDestructibleSerializer::ParseTemplate",
              "Failed to parse destructible template %d", index);
        return;
    }
    // AddTemplate's result is ignored: a later template with an id already held is dropped without
    // a message.
    if (library != nullptr)
        library->AddTemplate(destructible);
}
}  // namespace KyDestructibleSerializer

namespace KyDestructibleSerializerDefs
{
bool ParseTemplateData(const XMLElement* element, const KyDestructibleItem& defaultItem,
                       KyDestructibleTemplate& destructible)
{
    if (element == nullptr || !KySerialize::FromXML(element, "id", destructible.id))
        return false;
    // The count is required: it belongs to the template, so the default item has no value to fall
    // back on.
    const XMLElement* count = FindChild(element, "numtospawn");
    if (count == nullptr)
    {
        KySerialize::LogMissingTag("numtospawn");
        return false;
    }
    if (!KySerialize::FromXML(count, destructible.numToSpawn))
        return false;
    destructible.baseItem = defaultItem;
    KySerialize::FromXML(element, destructible.baseItem);
    // A template with "item" children succeeds even when none of them ends up with an asset; its
    // items list is then empty.
    if (FindChild(element, "item") != nullptr)
    {
        KyDesignReadUtils::ForEachChild(element, "item", [&](const XMLElement* itemElement) {
            // Starting from the base lets an item state just its differences. With gravity 500 in
            // the default item, none in the template and 200 in one item, that item gets 200 and a
            // sibling without the element keeps 500.
            KyDestructibleItem item = destructible.baseItem;
            KySerialize::FromXML(itemElement, item);
            if (!item.asset.IsEmpty())
                destructible.items.push_back(item);
        });
        return true;
    }
    // Without "item" children the base itself becomes the one piece; its asset may come from the
    // file's default item.
    if (!destructible.baseItem.asset.IsEmpty())
    {
        destructible.items.push_back(destructible.baseItem);
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, "KyDestructibleSerializerDefs::ParseTemplateData",
          "Failed to parse destructible template '%s', no items", destructible.id.CStr());
    return false;
}
}  // namespace KyDestructibleSerializerDefs

namespace KySerialize
{
void FromXML(const XMLElement* element, KyDestructibleItem& item)
{
    if (element == nullptr)
        return;
    if (const XMLElement* child = FindChild(element, "asset"))
        FromXML(child, item.asset);
    if (const XMLElement* child = FindChild(element, "instanceanim"))
        FromXML(child, item.instanceAnim);
    ReadChild(element, "frame", item.frame);
    ReadChild(element, "useleveltint", item.useLevelTint);
    ReadChild(element, "requirespawn", item.requireSpawn);
    ReadChild(element, "lifetime", item.lifetime);
    ReadChild(element, "zoffset", item.zOffset);
    ReadChild(element, "gravity", item.gravity);
    ReadChild(element, "angledampen", item.angleDampen);
    ReadChild(element, "lineardampen", item.linearDampen);
    ReadChild(element, "density", item.density);
    ReadChild(element, "friction", item.friction);
    ReadChild(element, "restitution", item.restitution);
    ReadChild(element, "rotationvariance", item.rotationVariance);
    // The two axes are read separately, so an origin with only "x" keeps the inherited y range.
    if (const XMLElement* origin = FindChild(element, "origin"))
    {
        ReadChild(origin, "x", item.originX);
        ReadChild(origin, "y", item.originY);
    }
    if (const XMLElement* speed = FindChild(element, "speed"))
    {
        ReadChild(speed, "x", item.speedX);
        ReadChild(speed, "y", item.speedY);
    }
    ReadChild(element, "parentspeed", item.parentSpeed);
    ReadChild(element, "canfliphorz", item.canFlipHorz);
    ReadChild(element, "canflipvert", item.canFlipVert);
    // A missing "colltype" resets the shape, whatever the default item said.
    item.collisionType = KyDesignCollisionFlags::ParseShapeType(KySerialize::TextOf(FindChild(element, "colltype")));
    ReadChild(element, "offsetx", item.offsetX);
    ReadChild(element, "offsety", item.offsetY);
    ReadChild(element, "radius", item.radius);
    ReadChild(element, "stretch", item.stretch);
    // A box shares the circle's two fields. These reads come last, so with "radius" 8 and
    // "halfwidth" 12 both present the field ends as 12.
    ReadChild(element, "halfwidth", item.radius);
    ReadChild(element, "halfheight", item.stretch);
}
}  // namespace KySerialize
