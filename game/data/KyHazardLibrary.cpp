/*
 * Turns the hazard design file into templates held by a hazard library. Load finds the "hazard"
 * section and hands each "template" element to ParseTemplate, which fills a fresh local template
 * through ParseHazardData and adds it only when that succeeds. A bad template is therefore logged
 * and dropped while the ones after it are still read. The parsed document is also registered under
 * the verification key, so the key stands for the last file whose section was found.
 */
#include "game/data/KyHazardLibrary.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "game/data/KyDesignCollisionFlags.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
// Smallest spawn buffer, and also the smallest gap between the spawn and the despawn buffer.
constexpr float kMinimumBuffer = 0.125f;
}  // namespace

namespace KyHazardSerializer
{
void Load(const char* fileName, KyResourceManager* resources, KyHazardLibrary* library)
{
    constexpr const char* kFunction = "KyHazardSerializer::Load";
    // Dropped before the load, so a failed load leaves no registration from an earlier document.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    tinyxml2::XMLDocument document;
    const XMLElement* root = KyDesignFile::LoadSection(resources, library, fileName, document, kFunction, "hazard",
                                                       "Missing required manager and/or library");
    if (root == nullptr)
        return;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    // Counts every template element, failed ones included, so the number in an error message is
    // the element's zero-based position in the file.
    int32_t index = 0;
    KyDesignReadUtils::ForEachChild(root, "template",
                                    [&](const XMLElement* element) { ParseTemplate(index++, element, library); });
}

void ParseTemplate(int32_t index, const XMLElement* element, KyHazardLibrary* library)
{
    KyHazardTemplate hazard;
    if (!KyHazardSerializerDefs::ParseHazardData(element, hazard))
    {
        KyLog(kLogError, g_logChannelDefault, "KyHazardSerializer::ParseTemplate", "Failed to parse hazard template %d",
              index);
        return;
    }
    if (library != nullptr)
        library->AddTemplate(hazard);
}
}  // namespace KyHazardSerializer

namespace KyHazardSerializerDefs
{
// On false the hazard may be partly filled, so the caller must discard it. Children read with
// ReadChild are optional and rest on the defaults of the struct; a failed FromXML rejects the
// template.
bool ParseHazardData(const XMLElement* element, KyHazardTemplate& hazard)
{
    constexpr const char* kFunction = "KyHazardSerializerDefs::ParseHazardData";
    if (element == nullptr || !KySerialize::FromXML(element, "id", hazard.id))
        return false;
    if (!KySerialize::FromXML(element, "xstep", hazard.xStep) ||
        !KySerialize::FromXML(element, "yheight", hazard.yHeight) ||
        !KySerialize::FromXML(element, "occupywidth", hazard.occupyWidth))
        return false;
    ReadChild(element, "occupyheight", hazard.occupyHeight);
    if (!KySerialize::FromXML(element, "spawnbuffer", hazard.spawnBuffer) ||
        !KySerialize::FromXML(element, "despawnbuffer", hazard.despawnBuffer))
        return false;
    // The spawn buffer must be raised first, because the despawn limit builds on it: 0 and 0
    // become 0.125 and 0.25, while 2 and 1 become 2 and 2.125.
    hazard.spawnBuffer = std::max(hazard.spawnBuffer, kMinimumBuffer);
    hazard.despawnBuffer = std::max(hazard.despawnBuffer, hazard.spawnBuffer + kMinimumBuffer);
    KyStringFixed<64> collision;
    if (!KySerialize::FromXML(element, "collision", collision))
        return false;
    hazard.collisionFlags = KyDesignCollisionFlags::ParseCategoryBits(collision.CStr());
    if (hazard.collisionFlags == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Failed to parse valid collision flags for hazard template %s", hazard.id.CStr());
        return false;
    }
    if (!KySerialize::FromXML(element, "items", "item", hazard.items))
        return false;
    if (hazard.items.empty())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse items for hazard template %s",
              hazard.id.CStr());
        return false;
    }
    KyStringFixed<64> requirement;
    ReadChild(element, "requireroad", requirement);
    ParseRequirement(requirement.CStr(), hazard.requireRoad);
    // Reset so that the text read for the road rule cannot be applied to the park zone rule when
    // that child is absent.
    requirement = "";
    ReadChild(element, "requirenoparkzone", requirement);
    ParseRequirement(requirement.CStr(), hazard.requireNoParkZone);
    ReadChild(element, "aligntosurface", hazard.alignToSurface);
    ReadChild(element, "networksystem", hazard.networkSystem);
    ReadChild(element, "zoffset", hazard.zOffset);
    if (const XMLElement* cluster = FindChild(element, "cluster"))
    {
        ReadChild(cluster, "min", hazard.clusterMin);
        ReadChild(cluster, "max", hazard.clusterMax);
        ReadChild(cluster, "incx", hazard.clusterXIncrement);
        ReadChild(cluster, "limity", hazard.clusterYLimit);
    }
    return true;
}

// The match is case-sensitive, so "Always" leaves a new template at kRequireNothing.
void ParseRequirement(const char* text, uint8_t& requirement)
{
    if (text == nullptr)
        return;
    if (std::strcmp(text, "always") == 0)
        requirement = KyHazardTemplate::kRequireAlways;
    else if (std::strcmp(text, "never") == 0)
        requirement = KyHazardTemplate::kRequireNever;
}
}  // namespace KyHazardSerializerDefs
