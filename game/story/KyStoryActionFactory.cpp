/*
 * Turns one element of a story file into a story action. CreateFromXML offers the element's name
 * to the flow, player, camera and remaining families in that order, and the first one that knows
 * it decides the result. Composites call back into CreateFromXML for their children, and a depth
 * counter shared by the calls on one thread limits the nesting. A family answers twice, through
 * the returned pointer and through found, so that a known element that was refused can be told
 * from an unknown one. The KyStoryFactoryRead helpers take null elements and null text, which lets
 * lookups be chained without checks in between.
 */
#include "game/story/KyStoryActionFactory.h"

#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "game/story/KyFlowStoryActions.h"
#include "game/story/KyStoryActionFactory_local.h"

namespace
{
// The nesting depth of the CreateFromXML calls running on this thread (story
// files load on the loader's worker threads, one file per job).
thread_local int32_t t_storyFactoryDepth = 0;

// Holds one level of nesting while a CreateFromXML call is on the stack. The destructor gives the
// level back on every return path, so a refused child can't leave the counter raised for its
// siblings or for the next file on the same thread. Copying is deleted because a copy would lower
// the counter a second time for a single raise.
struct StoryFactoryDepthScope
{
    StoryFactoryDepthScope() { ++t_storyFactoryDepth; }
    ~StoryFactoryDepthScope() { --t_storyFactoryDepth; }
    StoryFactoryDepthScope(const StoryFactoryDepthScope&) = delete;
    StoryFactoryDepthScope& operator=(const StoryFactoryDepthScope&) = delete;
};

struct StoryControlFlagName
{
    const char* name;
    uint32_t bits;
};

// The entries without bits (flipaltitudezero, grenadealtitudezero, looknone) only make the name
// known, so that it isn't logged as unsupported. They don't clear an up or down bit that another
// flag of the same element has set.
constexpr StoryControlFlagName kStoryControlFlags[] = {
    {"runright", 0x2},          {"runleft", 0x1},
    {"rollright", 0x8},         {"rollleft", 0x4},
    {"flipaltitudezero", 0x0},  {"flipaltitudeup", 0x20},
    {"flipaltitudedown", 0x10}, {"dodgeheld", 0x40},
    {"dropdownheld", 0x80},     {"jump", 0x100},
    {"dropdown", 0x200},        {"shootpress", 0x800},
    {"shootrelease", 0x1000},   {"upshot", 0x2000},
    {"downshot", 0x4000},       {"charging", 0x8000},
    {"abilitytap", 0x10000},    {"abilitypress", 0x20000},
    {"grenadealtitudezero", 0}, {"grenadealtitudeup", 0x80000},
    {"grenadealtitudedown", 0x40000}, {"reloadgun", 0x100000},
    {"bust", 0x200000},         {"looknone", 0x0},
    {"lookup", 0x400000},       {"lookdown", 0x800000},
};

bool StoryNameIs(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// Builds the child elements in document order. A child that CreateFromXML refuses comes back as
// null, and that null is handed to AddChild like any other result.
template <class T>
void StoryAddChildren(const tinyxml2::XMLElement* element, T& composite)
{
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        composite.AddChild(KyStoryActionFactory::CreateFromXML(child));
}
}  // namespace

// --- value forms ------------------------------------------------------------

namespace KyStoryFactoryRead
{
// Treats an empty attribute like a missing one. Readers that accept an empty value compare with
// null instead.
bool Present(const char* text) { return text != nullptr && text[0] != '\0'; }
// Exact match: "True", "1" and " true" all count as false, as does a missing attribute.
bool TrueFlag(const char* text) { return text != nullptr && std::strcmp(text, "true") == 0; }
bool ParsedFlag(const char* text) { return text != nullptr && KyStringUtils::ParseBool(text); }
float Number(const char* text) { return text != nullptr ? float(KyStringUtils::ToFloat(text)) : 0.0f; }
uint32_t Unsigned(const char* text) { return text != nullptr ? KyStringUtils::ToUInt(text) : 0u; }

// Null means either that there is no such child or that the child has no "value" attribute;
// HasChild tells the two apart. Only the first child of that name is looked at. The text belongs
// to the XML document, so it must not be used after the document is gone.
const char* ChildValue(const tinyxml2::XMLElement* element, const char* child)
{
    const tinyxml2::XMLElement* found = element != nullptr ? element->FirstChildElement(child) : nullptr;
    return found != nullptr ? found->Attribute("value") : nullptr;
}

// Reads the text form, <child>text</child>, where ChildValue reads the attribute form, <child
// value="text"/>. The two are not interchangeable: each parameter is read in one of them.
const char* ChildText(const tinyxml2::XMLElement* element, const char* child)
{
    const tinyxml2::XMLElement* found = element != nullptr ? element->FirstChildElement(child) : nullptr;
    return found != nullptr ? found->GetText() : nullptr;
}

bool HasChild(const tinyxml2::XMLElement* element, const char* child)
{
    return element != nullptr && element->FirstChildElement(child) != nullptr;
}

// Writes out only after a successful read, so callers put the default in it first. Text after the
// number is ignored: "1.5s" gives 1.5, while "fast" leaves out as it was.
void TextNumber(const tinyxml2::XMLElement* element, const char* child, float& out)
{
    float value = 0.0f;
    if (const char* text = ChildText(element, child); text != nullptr && std::sscanf(text, "%g", &value) == 1)
        out = value;
}

void TextUnsigned(const tinyxml2::XMLElement* element, const char* child, uint32_t& out)
{
    unsigned value = 0;
    if (const char* text = ChildText(element, child); text != nullptr && std::sscanf(text, "%u", &value) == 1)
        out = value;
}

// Keeps the default like TextNumber. Reading is decimal and stops at the first other character, so
// "010" gives 10 and "2.7" gives 2.
void TextInteger(const tinyxml2::XMLElement* element, const char* child, int32_t& out)
{
    int value = 0;
    if (const char* text = ChildText(element, child); text != nullptr && std::sscanf(text, "%d", &value) == 1)
        out = value;
}

void TextFlag(const tinyxml2::XMLElement* element, const char* child, bool& out)
{
    const char* text = ChildText(element, child);
    if (text == nullptr)
        return;
    // A number is tried before the words. "2" gives true, "0" gives false, and a negative number
    // or a word such as "yes" leaves out unchanged.
    int value = 0;
    if (std::sscanf(text, "%d", &value) == 1)
    {
        if (value > 0)
            out = true;
        else if (value == 0)
            out = false;
    }
    else if (std::strcmp(text, "true") == 0)
        out = true;
    else if (std::strcmp(text, "false") == 0)
        out = false;
}

Math::KyVector2 Vector(const tinyxml2::XMLElement* element, const char* child)
{
    const tinyxml2::XMLElement* found = element != nullptr ? element->FirstChildElement(child) : nullptr;
    Math::KyVector2 result;
    if (found != nullptr)
    {
        // The axes are read separately, so one that is missing or unreadable keeps the value from
        // KyVector2's default constructor.
        TextNumber(found, "x", result.x);
        TextNumber(found, "y", result.y);
    }
    return result;
}
}  // namespace KyStoryFactoryRead

using namespace KyStoryFactoryRead;

// --- flow family --------------------------------------------------------------

KyStoryAction* KyStoryActionFactory::CreateSequence(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    auto* sequence = new KySequenceStoryAction();
    StoryAddChildren(element, *sequence);
    // Three outcomes: "true" and "false" set two different flags, and without the attribute
    // neither is set. An invalid value is logged but costs only the flag; the sequence and its
    // children are still returned.
    if (const char* actionEntity = element->Attribute("actionentity"))
    {
        if (std::strcmp(actionEntity, "true") == 0)
            sequence->SetActionEntityFlag(true);
        else if (std::strcmp(actionEntity, "false") == 0)
            sequence->SetNoActionEntityFlag(true);
        else
            KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactory::CreateSequence",
                  "Invalid value for actionentity attribute %s", actionEntity);
    }
    return sequence;
}

KyStoryAction* KyStoryActionFactory::CreateSynchronous(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    auto* synchronous = new KySynchronousStoryAction();
    StoryAddChildren(element, *synchronous);
    // Immediate is the default: only a missing attribute or exactly "true" gives it, and any other
    // text turns it off.
    const char* immediate = element->Attribute("immediate");
    synchronous->SetImmediate(immediate == nullptr || std::strcmp(immediate, "true") == 0);
    return synchronous;
}

KyStoryAction* KyStoryActionFactory::CreateDelayUntilNear(const tinyxml2::XMLElement* element)
{
    constexpr const char* kFunction = "KyStoryActionFactory::CreateDelayUntilNear";
    if (element == nullptr)
        return nullptr;
    // All required parts are checked before the action is allocated, so the early returns have
    // nothing to free.
    const tinyxml2::XMLElement* target = element->FirstChildElement("target");
    if (target == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "delayuntilnear action does not have target");
        return nullptr;
    }
    const tinyxml2::XMLElement* criteria = element->FirstChildElement("criteria");
    if (criteria == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "delayuntilnear action does not have criteria");
        return nullptr;
    }
    const char* type = criteria->Attribute("type");
    if (type == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "delayuntilnear action does not have criteria type");
        return nullptr;
    }
    if (std::strcmp(type, "xgreater") != 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "delayuntilnear action has an invalid criteria type");
        return nullptr;
    }
    auto* action = new KyDelayUntilNearStoryAction();
    action->SetCriteriaType(KyDelayUntilNearStoryAction::kCriteriaXGreater);
    if (const char* levelEntity = ChildValue(target, "levelentity"))
        action->SetLevelEntityName(levelEntity);
    // The offset is optional, and within it a missing x or y counts as 0.
    if (const tinyxml2::XMLElement* offset = target->FirstChildElement("offset"))
    {
        action->SetOffset(Number(offset->Attribute("x")), Number(offset->Attribute("y")));
        action->SetMultiplyByUserIndex(ParsedFlag(offset->Attribute("multiplybyuserindex")));
    }
    if (const char* maxTime = ChildValue(element, "maxtime"))
        action->SetMaxTime(Number(maxTime));
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateDelayUntilNoAction(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* value = element->Attribute("value");
    if (value == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactory::CreateDelayUntilNoAction",
              "delayuntilnoaction does not specify value");
        return nullptr;
    }
    auto* action = new KyDelayUntilNoActionStoryAction();
    action->SetRootActionName(value);
    return action;
}

namespace
{
KyStoryAction* StoryCreateFlowAction(const tinyxml2::XMLElement* element, const char* name, bool& found)
{
    // Set before the name is compared, so that a matched element with a missing parameter returns
    // null with found still true. CreateFromXML then neither tries the other families nor reports
    // the name as unknown.
    found = true;
    if (StoryNameIs(name, "sequence"))
        return KyStoryActionFactory::CreateSequence(element);
    if (StoryNameIs(name, "synchronous"))
        return KyStoryActionFactory::CreateSynchronous(element);
    if (StoryNameIs(name, "debug"))
    {
        const char* text = element->Attribute("text");
        if (text == nullptr)
            return nullptr;
        auto* action = new KyDebugStoryAction();
        action->SetText(text);
        return action;
    }
    if (StoryNameIs(name, "delay"))
    {
        const char* value = element->Attribute("value");
        if (value == nullptr)
            return nullptr;
        auto* action = new KyDelayStoryAction();
        action->SetDuration(Number(value));
        return action;
    }
    if (StoryNameIs(name, "delayuntilnear"))
        return KyStoryActionFactory::CreateDelayUntilNear(element);
    if (StoryNameIs(name, "delayuntilnoaction"))
        return KyStoryActionFactory::CreateDelayUntilNoAction(element);
    if (StoryNameIs(name, "waittillplayerlands"))
        return new KyWaitTillPlayerLandsStoryAction();
    if (StoryNameIs(name, "waitspawn"))
    {
        const char* entity = ChildValue(element, "entity");
        if (entity == nullptr)
            return nullptr;
        auto* action = new KyWaitSpawnStoryAction();
        action->SetEntityName(entity);
        return action;
    }
    found = false;
    return nullptr;
}
}  // namespace

KyStoryAction* KyStoryActionFactory::CreateFromXML(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* name = element->Name();
    // Tested before this call is counted: the counter runs from 0 to 63 for accepted calls, and
    // the 65th call inside one another is refused. Only CreateFromXML counts, so a composite built
    // by calling its own function directly adds no level for itself.
    if (t_storyFactoryDepth >= kMaxNestingDepth)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactory::CreateFromXML",
              "Story action '%s' is nested deeper than %d levels", name, int(kMaxNestingDepth));
        return nullptr;
    }
    StoryFactoryDepthScope depth;
    bool found = false;
    KyStoryAction* action = StoryCreateFlowAction(element, name, found);
    if (!found)
        action = KyStoryActionFactoryDefs::CreatePlayerFamily(element, name, found);
    if (!found)
        action = KyStoryActionFactoryDefs::CreateCameraFamily(element, name, found);
    if (!found)
        action = KyStoryActionFactoryDefs::CreateOtherFamilies(element, name, found);
    if (!found)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactory::CreateFromXML",
              "Failed to create story action '%s'", name);
        return nullptr;
    }
    // Some elements use the same "name" attribute as a parameter, for example setstoryprogression
    // and despawnentity; their action gets that text as its own name as well.
    if (action != nullptr)
        if (const char* actionName = element->Attribute("name"); Present(actionName))
            action->SetName(actionName);
    return action;
}

uint32_t KyStoryActionFactoryDefs::ConvertXMLToControlFlags(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return 0;
    // The number and the named flags add up: value="2" with a "jump" child gives 0x2 | 0x100 =
    // 0x102. Without the attribute the word starts at 0.
    uint32_t word = Unsigned(element->Attribute("value"));
    for (const tinyxml2::XMLElement* flag = element->FirstChildElement("controlflag"); flag != nullptr;
         flag = flag->NextSiblingElement("controlflag"))
    {
        // A child without text is compared as an empty string, which matches no entry, so it is
        // logged and adds nothing.
        const char* text = flag->GetText() != nullptr ? flag->GetText() : "";
        bool known = false;
        for (const StoryControlFlagName& entry : kStoryControlFlags)
        {
            if (std::strcmp(entry.name, text) == 0)
            {
                word |= entry.bits;
                known = true;
                break;
            }
        }
        if (!known)
            KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactoryDefs::ConvertXMLToControlFlags",
                  "Unsupported control flag '%s'", text);
    }
    return word;
}
