/*
 * Turns a rumble XML document into KyRumbleEffect objects held by the KyRumbleManager singleton.
 * LoadRumbleEffects loads the document and finds its "rumble" section, ParseRumbleEffects replaces
 * the manager's registry with the effects found there, and ParseRumbleEffect builds one effect
 * point by point. Element names are matched by hash, while the name of an effect is kept as text.
 * A bad value or a nameless effect is logged and parsing goes on, so one bad entry does not cost
 * the others.
 */
#include "engine/input/KyRumbleXMLParser.h"

#include <cmath>
#include <cstdio>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"

namespace
{
constexpr KyHash kRumble("rumble");
constexpr KyHash kEffect("effect");
constexpr KyHash kPoint("point");
constexpr KyHash kTime("time");
constexpr KyHash kSlow("slow");
constexpr KyHash kFast("fast");
constexpr KyHash kLeft("left");
constexpr KyHash kRight("right");

const char* const kParseEffect = "KyRumbleXMLParser::ParseRumbleEffect";

// The element's text read with "%f"; false when it holds no finite number
// (an infinite or undefined strength would reach the motors).
bool ReadFloat(const tinyxml2::XMLElement* element, float& value)
{
    const char* text = element->GetText();
    float read = 0.0f;
    // The null test must come first, since an element without text gives no string to scan. Text
    // after the number is ignored, so "0.5x" reads as 0.5, and "inf" or "nan" scan successfully
    // but fail the last test.
    if (text == nullptr || std::sscanf(text, "%f", &read) != 1 || !std::isfinite(read))
        return false;
    // Written only on success, so a caller's variable keeps its earlier value after a failure.
    value = read;
    return true;
}

// A motor strength: read as ReadFloat does, then brought into 0-1, the only
// strengths the motors take (a driver scaling 1.2 would wrap it to a weak
// rumble), with a warning naming the effect.
bool ReadStrength(const tinyxml2::XMLElement* element, float& value, const char* effect)
{
    float read = 0.0f;
    if (!ReadFloat(element, read))
        return false;
    // An out-of-range strength still counts as read: 1.2 is stored as 1 and the result is true.
    value = KyClampRumbleStrength(read);
    if (value != read)
        KyLog(kLogWarning, g_logChannelDefault, kParseEffect, "Rumble %s value %f in effect %s is outside 0-1; clamped to %g",
              element->Name(), double(read), effect, double(value));
    return true;
}

// The first child element whose name hashes like the wanted one (names are
// compared through the hash, so case does not matter).
const tinyxml2::XMLElement* FindChild(const tinyxml2::XMLNode* node, KyHash name)
{
    // Looks at direct children only; the first match wins.
    for (const tinyxml2::XMLElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (KyHash(child->Name()) == name)
            return child;
    }
    return nullptr;
}
}  // namespace

namespace KyRumbleXMLParser
{
bool LoadRumbleEffects(const char* path)
{
    KyResourceManager* resources = KyResourceManager::GetInstance();
    (void)resources;
    KyXMLDocument document;
    if (document.LoadFromResource(KyResourceManager::CalculateResourceNameHash(path)) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, "KyRumbleXMLParser::LoadRumbleEffects", "Unable to load '%s'",
              path != nullptr ? path : "");
        return false;
    }
    // The document is itself a node, so the search covers its top-level elements.
    const tinyxml2::XMLElement* rumble = FindChild(&document, kRumble);
    if (rumble == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyRumbleXMLParser::LoadRumbleEffects", "failed to find '%s' section",
              "rumble");
        return false;
    }
    return ParseRumbleEffects(rumble);
}

bool ParseRumbleEffects(const tinyxml2::XMLElement* element)
{
    KyRumbleManager* manager = KyRumbleManager::GetInstance();
    // Cleared before registering because the manager refuses a name it already holds; without this
    // a second load would keep the old effects. A document that fails to load never gets this far
    // and leaves the registry as it was.
    manager->ClearEffects();
    int32_t parsed = 0;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (KyHash(child->Name()) != kEffect)
            continue;
        KyRumbleEffect* effect = ParseRumbleEffect(child);
        if (effect == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyRumbleXMLParser::ParseRumbleEffects", "Could not parse rumble effect");
            continue;
        }
        // Counts effects that parsed, so one refused for a duplicate name is included.
        ++parsed;
        // The registry keeps a reference; a refused effect goes with this one.
        KySmartPointer<KyRumbleEffect> held(effect);
        manager->RegisterEffect(effect);
    }
    KyLog(kLogDebug, g_logChannelDefault, "KyRumbleXMLParser::ParseRumbleEffects", "Parsed %d rumble effects.", parsed);
    return true;
}

KyRumbleEffect* ParseRumbleEffect(const tinyxml2::XMLElement* element)
{
    const char* name = element->Attribute("name");
    if (name == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kParseEffect, "Missing rumble effect name");
        return nullptr;
    }
    KyRumbleEffect* effect = new KyRumbleEffect(name);
    // Declared outside the loop so that each point starts from the one before. With a first point
    // of time 0 and slow 0.5, a second that gives only time 0.2 also has slow 0.5.
    KyRumbleEffect::Point current;
    for (const tinyxml2::XMLElement* point = element->FirstChildElement(); point; point = point->NextSiblingElement())
    {
        if (KyHash(point->Name()) != kPoint)
            continue;
        for (const tinyxml2::XMLElement* value = point->FirstChildElement(); value; value = value->NextSiblingElement())
        {
            const KyHash key(value->Name());
            if (key == kTime)
            {
                float time = 0.0f;
                // Equal times are accepted and earlier ones refused: 0.1, 0.3, 0.2 become 0.1,
                // 0.3, 0.3. The first point is compared with 0, so a negative time is refused too.
                if (!ReadFloat(value, time))
                    KyLog(kLogError, g_logChannelDefault, kParseEffect, "Failed to parse time for rumble effect");
                else if (time < current.m_time)
                    KyLog(kLogError, g_logChannelDefault, kParseEffect,
                          "Bad rumble effect 'time' in effect %s. Time should only increase", name);
                else
                    current.m_time = time;
            }
            else if (key == kSlow && !ReadStrength(value, current.m_slow, name))
                KyLog(kLogError, g_logChannelDefault, kParseEffect, "Failed to parse slow value for rumble effect");
            else if (key == kFast && !ReadStrength(value, current.m_fast, name))
                KyLog(kLogError, g_logChannelDefault, kParseEffect, "Failed to parse fast value for rumble effect");
            else if (key == kLeft && !ReadStrength(value, current.m_left, name))
                KyLog(kLogError, g_logChannelDefault, kParseEffect, "Failed to parse left value for rumble effect");
            else if (key == kRight && !ReadStrength(value, current.m_right, name))
                KyLog(kLogError, g_logChannelDefault, kParseEffect, "Failed to parse right value for rumble effect");
        }
        // Added even when some of its values were missing or bad; the carried-over values fill the
        // gaps.
        effect->AddPoint(current);
    }
    return effect;
}
}  // namespace KyRumbleXMLParser
