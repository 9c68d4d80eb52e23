/*
 * Reads the status effect design file into the status effect library and converts the parts of a
 * template between XML and structs. LoadEffectLibrary walks the "statuseffect" elements, and the
 * template overload of FromXML fills each one with the help of the Parse functions, which also
 * serve other callers. Most fields are optional: a child that is absent leaves the value the
 * struct already had, so defaults come from the struct's construction and callers should pass a
 * fresh object. Validity is judged once, at the end of a read, by the struct's own IsValid.
 */
#include "game/data/KyStatusEffectSerializer.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KySerialize.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "engine/core/KyXMLUtils.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kStatusEffectLoadFunction = "KyStatusEffectSerializer::LoadEffectLibrary";

// Appends a child with the text; a child that cannot be written is removed again.
bool WriteChild(tinyxml2::XMLElement* parent, const char* name, const char* text)
{
    tinyxml2::XMLElement* child = KyXMLUtils::AddChildElement(parent, name);
    if (child == nullptr)
        return false;
    if (!KySerialize::ToXML(text, child))
    {
        parent->DeleteChild(child);
        return false;
    }
    return true;
}
}  // namespace

namespace KyStatusEffectSerializer
{
// The library is not emptied here. On a repeated load, templates under a known name hash are
// replaced, and those that the new file lacks stay.
void LoadEffectLibrary(const char* fileName, KyResourceManager* resources, KyStatusEffectLibrary* library)
{
    // Comes before the checks, so that no failure path leaves an earlier document registered under
    // this key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || library == nullptr || fileName == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kStatusEffectLoadFunction, "missing required parameters");
        return;
    }
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, fileName, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kStatusEffectLoadFunction, "failed to load file '%s'", fileName);
        return;
    }
    if (result == KyDesignFile::Result::kParseFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kStatusEffectLoadFunction, "failed to parse file '%s'", fileName);
        return;
    }
    const XMLElement* section = KyXMLUtils::FindElementByPath(&document, "status");
    if (section == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kStatusEffectLoadFunction, "failed to find 'status' section");
        return;
    }
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    for (const XMLElement* element = section->FirstChildElement("statuseffect"); element != nullptr;
         element = element->NextSiblingElement("statuseffect"))
    {
        // Every entry starts from a fresh template.
        KyStatusEffectTemplate effect;
        // An entry that reads but is not valid is skipped without a message, for example one with
        // no "duration", which stays at 0.
        if (KySerialize::FromXML(element, effect))
            library->AddTemplate(effect);
    }
}
}  // namespace KyStatusEffectSerializer

namespace KyStatusEffectSerializerDefs
{
// A null element is a success that changes nothing, since a state change is optional.
bool ParseStateChange(const XMLElement* element, KyStatusEffectStateChange& stateChange)
{
    if (element == nullptr)
        return true;
    ReadChild(element, "name", stateChange.stateName);
    ReadChild(element, "anim", stateChange.anim);
    ReadChild(element, "chance", stateChange.chance);
    ReadChild(element, "tumbleforce", stateChange.tumbleForce);
    ReadChild(element, "minmagnitude", stateChange.minMagnitude);
    ReadChild(element, "skipdeactivate", stateChange.skipDeactivate);
    ReadChild(element, "allowexitafterexpire", stateChange.allowExitAfterExpire);
    ReadChild(element, "alwaysupward", stateChange.alwaysUpward);
    ReadChild(element, "heavyimpact", stateChange.heavyImpact);
    ReadChild(element, "faceaway", stateChange.faceAway);
    return true;
}

// With a null element only the arc fields change: they are set to 0 and the rest of the rod stays.
bool ParseLightningRod(KyLightningRodData& rod, const XMLElement* element)
{
    if (element != nullptr)
    {
        ReadChild(element, "asset", rod.asset);
        ReadChild(element, "impact", rod.impact);
        if (const XMLElement* damage = FindChild(element, "damage"))
        {
            ReadChild(damage, "min", rod.damageMin);
            ReadChild(damage, "max", rod.damageMax);
            ReadChild(damage, "interval", rod.damageInterval);
            ReadChild(damage, "goretype", rod.goreFlags);
        }
        ReadChild(element, "range", rod.range);
        ReadChild(element, "delay", rod.delay);
        ReadChild(element, "time", rod.time);
        ReadChild(element, "zoffset", rod.zOffset);
        ReadChild(element, "disablewhenridden", rod.disableWhenRidden);
        ReadChild(element, "disablewhenunderground", rod.disableWhenUnderground);
        KyStringFixed<64> attack;
        ReadChild(element, "attack", attack);
        // The check keeps an absent "attack" from being logged as an unknown word. An unknown word
        // is logged, but the rod keeps its earlier attack type and the read goes on.
        if (!attack.IsEmpty())
            AttackTypeFromString(attack.CStr(), rod.attackType);
    }
    // The arc is rebuilt on every read: what the element leaves out is 0.
    float arc[7] = {};
    uint32_t numPerSpawn = 0;
    if (const XMLElement* arcElement = FindChild(element, "arc"))
    {
        // The order must match the assignments after the loop: index 3 is "minangle" and ends up
        // in arcMinAngle.
        static const char* const kArcNames[7] = {"delayinc", "sourcedelay", "lifetime", "minangle",
                                                 "maxangle", "pushoffset",  "minscale"};
        for (int i = 0; i < 7; ++i)
            ReadChild(arcElement, kArcNames[i], arc[i]);
        ReadChild(arcElement, "numperspawn", numPerSpawn);
    }
    rod.arcDelayInc = arc[0];
    rod.arcSourceDelay = arc[1];
    rod.arcLifetime = arc[2];
    rod.arcMinAngle = arc[3];
    rod.arcMaxAngle = arc[4];
    rod.arcPushOffset = arc[5];
    rod.arcMinScale = arc[6];
    rod.arcNumPerSpawn = numPerSpawn;
    // This overload clears the list before filling it, so a second read does not append. Its
    // result is ignored: a rod whose statuses all fail to read is still accepted.
    if (element != nullptr)
        KySerialize::FromXML(element, "applystatus", rod.applyStatus);
    return true;
}

// False means only that the child is absent. Amounts are not checked here, and "goretype" starts
// from the flags that the damage's constructor took from the gore defaults.
bool ParseDamage(const XMLElement* element, const char* childName, KyStatusEffectDamage& damage)
{
    const XMLElement* child = FindChild(element, childName);
    if (child == nullptr)
        return false;
    ReadChild(child, "min", damage.min);
    ReadChild(child, "max", damage.max);
    ReadChild(child, "curhealthpct", damage.curHealthPct);
    ReadChild(child, "maxhealthpct", damage.maxHealthPct);
    ReadChild(child, "interval", damage.interval);
    ReadChild(child, "goretype", damage.goreFlags);
    return true;
}

// Colours are given as integers where 255 stands for 1.0. A "mulred" of 51 alone gives multipliers
// of 0.2, 1.0, 1.0 and 1.0; values are not clamped, so 510 gives 2.0.
bool ParseTint(const XMLElement* element, const char* childName, KyColorTransform& tint)
{
    const XMLElement* child = FindChild(element, childName);
    if (child == nullptr)
        return false;
    int32_t mul[3] = {255, 255, 255};
    int32_t add[3] = {0, 0, 0};
    ReadChild(child, "mulred", mul[0]);
    ReadChild(child, "mulgreen", mul[1]);
    ReadChild(child, "mulblue", mul[2]);
    ReadChild(child, "addred", add[0]);
    ReadChild(child, "addgreen", add[1]);
    ReadChild(child, "addblue", add[2]);
    // 255 in all three channels is neutral, and then the multiplier already in the tint stays as
    // it is. The add part below does the same for three zeros, so a tint that only adds does not
    // touch the multiplier.
    if (mul[0] != 255 || mul[1] != 255 || mul[2] != 255)
    {
        for (int i = 0; i < 3; ++i)
            tint.m_multiply[i] = static_cast<float>(mul[i]) / 255.0f;
        tint.m_multiply[3] = 1.0f;
    }
    if (add[0] != 0 || add[1] != 0 || add[2] != 0)
    {
        for (int i = 0; i < 3; ++i)
            tint.m_add[i] = static_cast<float>(add[i]) / 255.0f;
        tint.m_add[3] = 0.0f;
    }
    return true;
}

bool ParseClassifiedString(const XMLElement* element, const char* childName, KyClassifiedString& text)
{
    if (element == nullptr)
        return false;
    for (const XMLElement* child = element->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement(childName))
    {
        KyStringFixed<64> classification;
        KyStringFixed<64> value;
        // A child that reads directly as a string has no classification and sets the default text.
        // Otherwise the text comes from its "value" child and the classification from its
        // "classify" child.
        if (!KySerialize::FromXML(child, value))
        {
            ReadChild(child, "classify", classification);
            ReadChild(child, "value", value);
        }
        // An empty text is passed over, so it cannot wipe a default or an override set by an
        // earlier child.
        if (value.IsEmpty())
            continue;
        if (classification.IsEmpty())
            text.defaultText = value;
        else
            text.overrides[KyHash::Compute(classification.CStr())] = value;
    }
    return true;
}

// The position in kWords is the result, so the words must stay in the order of
// KyLightningRodData::AttackType. Null is treated as an empty word, which matches nothing and is
// logged.
bool AttackTypeFromString(const char* text, int32_t& attackType)
{
    const char* word = text != nullptr ? text : "";
    static const char* const kWords[3] = {"friend", "foe", "all"};
    for (int32_t i = 0; i < 3; ++i)
    {
        if (std::strcmp(word, kWords[i]) == 0)
        {
            attackType = i;
            return true;
        }
    }
    KyLog(kLogError, g_logChannelDefault, "KyStatusEffectSerializerDefs::AttackTypeFromString",
          "Failed to resolve type '%s'", word);
    return false;
}

bool ParseClassify(const XMLElement* element, KyStringFixed<64>& classify)
{
    ReadChild(element, "classify", classify);
    return true;
}

bool WriteClassify(const KyStringFixed<64>& classify, XMLElement* element)
{
    // An empty text writes no child and still counts as success.
    if (classify.IsEmpty())
        return true;
    return WriteChild(element, "classify", classify.CStr());
}

// Writes "type" in every case and the other children only when they differ from the defaults. An
// immune resistance gets both its threshold and "immune". On failure, children written earlier
// remain in the element, so the caller has to discard it.
bool WriteResistance(const KyStatusEffectResistance& resistance, XMLElement* element)
{
    if (!WriteChild(element, "type", resistance.type.CStr()))
        return false;
    if (resistance.threshold != KyStatusEffectResistance::DefaultThreshold())
    {
        tinyxml2::XMLElement* child = KyXMLUtils::AddChildElement(element, "threshold");
        if (child == nullptr)
            return false;
        if (!KySerialize::ToXML(resistance.threshold, child))
        {
            element->DeleteChild(child);
            return false;
        }
    }
    if (resistance.IsImmune() && !WriteChild(element, "immune", "true"))
        return false;
    return true;
}
}  // namespace KyStatusEffectSerializerDefs

namespace KySerialize
{
// Only "name" is required to go on reading. A false result can come after most fields were filled,
// so the effect must not be used then.
bool FromXML(const XMLElement* element, KyStatusEffectTemplate& effect)
{
    if (element == nullptr)
        return false;
    if (!FromXML(element, "name", effect.name))
        return false;
    ReadChild(element, "graphic", effect.graphic);
    KyStatusEffectSerializerDefs::ParseClassifiedString(element, "frame", effect.frame);
    ReadChild(element, "particle", effect.particle);
    KyStatusEffectSerializerDefs::ParseClassifiedString(element, "endparticle", effect.endParticle);
    ReadChild(element, "deathtrigger", effect.deathTrigger);
    ReadChild(element, "soundtag", effect.soundTag);
    ReadChild(element, "stickygraphic", effect.stickyGraphic);
    ReadChild(element, "stickyremoveparticle", effect.stickyRemoveParticle);
    KyStatusEffectSerializerDefs::ParseDamage(element, "initdamage", effect.initDamage);
    KyStatusEffectSerializerDefs::ParseDamage(element, "timedamage", effect.timeDamage);
    ReadChild(element, "duration", effect.duration);
    ReadChild(element, "zoffset", effect.zOffset);
    if (const XMLElement* stateChange = FindChild(element, "statechange"))
        KyStatusEffectSerializerDefs::ParseStateChange(stateChange, effect.stateChange);
    // The check matters beyond saving a call: ParseLightningRod would zero the arc fields even for
    // a null element.
    if (const XMLElement* rod = FindChild(element, "lightningrod"))
        KyStatusEffectSerializerDefs::ParseLightningRod(effect.lightningRod, rod);
    ReadChild(element, "slowspeed", effect.slowSpeed);
    ReadChild(element, "slowmove", effect.slowMove);
    ReadChild(element, "slowease", effect.slowEase);
    ReadChild(element, "blockpierce", effect.blockPierce);
    ReadChild(element, "accumulatesticky", effect.accumulateSticky);
    ReadChild(element, "lockgaze", effect.lockGaze);
    ReadChild(element, "menudisplay", effect.menuDisplay);
    ReadChild(element, "allowrefresh", effect.allowRefresh);
    ReadChild(element, "applyondeflect", effect.applyOnDeflect);
    ReadChild(element, "harmful", effect.harmful);
    ReadChild(element, "deactivateondeath", effect.deactivateOnDeath);
    FromXML(element, "modifierlist", "modifier", effect.modifiers);
    KyStatusEffectSerializerDefs::ParseTint(element, "tint", effect.tint);
    // Needs a name and a duration above 0, so an effect without a duration is rejected however
    // complete the rest is.
    return effect.IsValid();
}

// Both children are required, and a value of 0 or less is rejected. The type may already be
// overwritten when this returns false.
bool FromXML(const XMLElement* element, KyApplyStatusEffect& apply)
{
    if (element == nullptr)
        return false;
    if (!FromXML(element, "type", apply.type))
        return false;
    if (!FromXML(element, "value", apply.value))
        return false;
    return apply.IsValid();
}

bool FromXML(const XMLElement* element, const char* childName, KyApplyStatusEffectList& list)
{
    if (element == nullptr)
        return false;
    // Cleared only after the null check, so a null element leaves the list as it was.
    list.clear();
    // The first pass counts the children, which lets the list allocate once and tells "none
    // present" from "none readable". Three children of which one lacks "value" give two entries
    // and true; two unreadable ones give an empty list and false.
    size_t count = 0;
    for (const XMLElement* child = element->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement(childName))
        ++count;
    list.reserve(count);
    for (const XMLElement* child = element->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement(childName))
    {
        KyApplyStatusEffect apply;
        if (FromXML(child, apply))
            list.push_back(apply);
    }
    return count == 0 || !list.empty();
}

bool FromXML(const XMLElement* element, KyStatusEffectResistance& resistance)
{
    if (element == nullptr)
        return false;
    if (!FromXML(element, "type", resistance.type))
        return false;
    ReadChild(element, "threshold", resistance.threshold);
    ReadChild(element, "inactivedecayvaluepersec", resistance.inactiveDecayValuePerSec);
    ReadChild(element, "inactivedecaydelay", resistance.inactiveDecayDelay);
    bool immune = false;
    ReadChild(element, "immune", immune);
    // Applied after the threshold, so it wins: a threshold of 50 with "immune" true ends as
    // kImmuneThreshold. It also makes an entry with a threshold of 0 pass the check below, while
    // "immune" false changes nothing.
    if (immune)
        resistance.MakeImmune();
    return resistance.IsValid();
}
}  // namespace KySerialize
