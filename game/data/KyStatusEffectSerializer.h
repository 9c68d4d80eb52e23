#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;
class KyStatusEffectLibrary;
struct KyApplyStatusEffect;
struct KyClassifiedString;
struct KyColorTransform;
struct KyLightningRodData;
struct KyStatusEffectDamage;
struct KyStatusEffectResistance;
struct KyStatusEffectStateChange;
struct KyStatusEffectTemplate;

// Reads "design\global\status.xml" into the status effect library.
namespace KyStatusEffectSerializer
{
constexpr const char* kVerificationKey = "statuseffectlibrary";

void LoadEffectLibrary(const char* fileName, KyResourceManager* resources, KyStatusEffectLibrary* library);
}

// The parts of a status effect template, each also used on its own (buffs
// read lightning rods; the status effect container reads and writes resistances).
namespace KyStatusEffectSerializerDefs
{
bool ParseStateChange(const tinyxml2::XMLElement* element, KyStatusEffectStateChange& stateChange);
bool ParseLightningRod(KyLightningRodData& rod, const tinyxml2::XMLElement* element);
bool ParseDamage(const tinyxml2::XMLElement* element, const char* childName, KyStatusEffectDamage& damage);
bool ParseTint(const tinyxml2::XMLElement* element, const char* childName, KyColorTransform& tint);
bool ParseClassifiedString(const tinyxml2::XMLElement* element, const char* childName, KyClassifiedString& text);
// "friend" 0, "foe" 1, "all" 2 (exact); anything else is logged and leaves the output.
bool AttackTypeFromString(const char* text, int32_t& attackType);
bool ParseClassify(const tinyxml2::XMLElement* element, KyStringFixed<64>& classify);
bool WriteClassify(const KyStringFixed<64>& classify, tinyxml2::XMLElement* element);
bool WriteResistance(const KyStatusEffectResistance& resistance, tinyxml2::XMLElement* element);
}

// A list of status effects to apply, read from the element's children of one name.
using KyApplyStatusEffectList = std::vector<KyApplyStatusEffect>;

namespace KySerialize
{
// Fills the template from one "statuseffect" element; true when it is valid.
bool FromXML(const tinyxml2::XMLElement* element, KyStatusEffectTemplate& effect);
bool FromXML(const tinyxml2::XMLElement* element, KyApplyStatusEffect& apply);
// Refills the list with the children that read; true when there are no such
// children or one read; false for a null element.
bool FromXML(const tinyxml2::XMLElement* element, const char* childName, KyApplyStatusEffectList& list);
bool FromXML(const tinyxml2::XMLElement* element, KyStatusEffectResistance& resistance);
}
