#pragma once

namespace tinyxml2
{
class XMLElement;
}
class KyDropRateDataManager;
class KyResourceManager;
struct KyCoinGeneratorData;
struct KyDropRateData;
struct KyDropRateOverrideData;
struct KyLevelStartTemplateData;

// Reads "design\global\droprates.xml": drop rates per drop event, their
// overrides and the level-start templates.
namespace KyDropRateDataSerializer
{
constexpr const char* kVerificationKey = "dropratedata";

// Adds to the manager (which is not emptied); false on every path.
bool LoadDropRateData(const char* fileName, KyResourceManager* resources, KyDropRateDataManager* manager);
bool ParseDropRates(const tinyxml2::XMLElement* section, KyDropRateDataManager* manager);
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyDropRateData& data);
bool FromXML(const tinyxml2::XMLElement* element, KyDropRateOverrideData& data);
bool FromXML(const tinyxml2::XMLElement* element, KyLevelStartTemplateData& data);
// An absent element leaves the values; "count" and "duration" each with "min" and "max".
bool FromXML(const tinyxml2::XMLElement* element, KyCoinGeneratorData& data);
}
