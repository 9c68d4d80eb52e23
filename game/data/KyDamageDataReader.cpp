/*
 * Fills a damage record from one named child element, a tag at a time; without the element, the
 * child name or the child itself it returns false and leaves the record alone.
 */
#include <tinyxml2.h>

#include "game/data/KyArmorySerializer.h"
#include "game/data/KyProjectileData.h"
#include "game/data/KySerialize.h"

bool KyArmorySerializer::ParseDamageData(const tinyxml2::XMLElement* element, const char* childName,
                                         KyProjectileDamageValues& damage)
{
    const tinyxml2::XMLElement* child =
        element != nullptr && childName != nullptr ? element->FirstChildElement(childName) : nullptr;
    if (child == nullptr)
        return false;
    using KySerialize::ReadChild;
    // Tags that are absent leave the caller's values, so true says only that the child exists.
    ReadChild(child, "min", damage.min);
    ReadChild(child, "max", damage.max);
    ReadChild(child, "radius", damage.radius);
    ReadChild(child, "lossperhit", damage.lossperhit);
    ReadChild(child, "critchance", damage.critchance);
    ReadChild(child, "lifesteal", damage.lifesteal);
    ReadChild(child, "replenishlife", damage.replenishlife);
    ReadChild(child, "bonuspropdamage", damage.bonuspropdamage);
    return true;
}
