// The element readers of the HUD, entity, media, enemy and trigger families.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "game/components/KyGameLayerNames.h"
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActionFactory.h"
#include "game/story/KyStoryActionFactory_local.h"
#include "game/story/KyStoryActions_Damage.h"
#include "game/story/KyStoryActions_Enemy.h"
#include "game/story/KyStoryActions_Entity.h"
#include "game/story/KyStoryActions_Hud.h"
#include "game/story/KyStoryActions_Media.h"
#include "game/story/KyStoryActions_Players.h"
#include "game/story/KyStoryActions_Triggers.h"

using namespace KyStoryFactoryRead;

namespace
{
bool ElementNameIs(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// Passes the message as an argument of "%s", so a percent sign in it is printed and not taken as a
// format.
void ElementError(const char* function, const char* message)
{
    KyLog(kLogError, g_logChannelDefault, function, "%s", message);
}

// The child's "value" as text when it is present (and, with nonEmpty, not empty).
template <class T, class Setter>
void ElementChildText(const tinyxml2::XMLElement* element, const char* child, T* action, Setter setter,
                      bool nonEmpty = false)
{
    // Without a "value" the setter isn't called and the action keeps what its constructor gave it.
    // An empty value does reach the setter unless nonEmpty is set, so the two modes differ for
    // value="" only.
    const char* value = ChildValue(element, child);
    if (value != nullptr && (!nonEmpty || value[0] != '\0'))
        (action->*setter)(KyStoryText(value));
}

// For elements whose whole content is one flag. A missing "value" isn't refused: the action is
// created with false.
template <class T>
KyStoryAction* ElementValueFlag(const tinyxml2::XMLElement* element)
{
    auto* action = new T();
    action->SetValue(TrueFlag(element->Attribute("value")));
    return action;
}

// A required child whose "value" is required too; null when either is missing.
const char* ElementRequiredChildValue(const tinyxml2::XMLElement* element, const char* child)
{
    // Only null counts as missing for the callers, so value="" passes. Readers that need a real
    // name test with Present instead.
    return ChildValue(element, child);
}

// The whole text (blanks around it allowed) read as the type; false when
// anything else is left, the number is out of the type's range or the text
// names no value of it.
bool ElementStrictValue(const char* text, const char* type, KyAnyValue& out)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    // Run on what follows the parsed part, this is what makes the read strict: "12 " is accepted
    // as an int, while "12x" and "1.5" are refused because "x" and ".5" are left over.
    const auto restIsBlank = [](const char* rest) {
        while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r')
            ++rest;
        return *rest == '\0';
    };
    char* end = nullptr;
    // The strto functions set errno on a range error but don't clear it on success, so an old
    // error would otherwise refuse a good number.
    errno = 0;
    if (std::strcmp(type, "bool") == 0)
    {
        // The word ends at the first blank. Comparing its length as well as its letters keeps
        // "trueish" and "tru" out, and restIsBlank then refuses a second word, as in "true false".
        const size_t length = std::strcspn(text, " \t\n\r");
        const bool isTrue = length == 4 && std::strncmp(text, "true", 4) == 0;
        const bool isFalse = length == 5 && std::strncmp(text, "false", 5) == 0;
        if ((!isTrue && !isFalse) || !restIsBlank(text + length))
            return false;
        out.Assign<bool>(isTrue);
        return true;
    }
    if (std::strcmp(type, "int") == 0)
    {
        // Parsed as long long so that a number just outside the 32-bit range is still read exactly
        // and can be compared: 2147483648 is refused here and not wrapped to a negative value. The
        // end == text test catches text without digits.
        const long long value = std::strtoll(text, &end, 10);
        if (end == text || errno != 0 || !restIsBlank(end) || value < INT32_MIN || value > INT32_MAX)
            return false;
        out.Assign<int32_t>(int32_t(value));
        return true;
    }
    if (std::strcmp(type, "uint") == 0)
    {
        const unsigned long long value = std::strtoull(text, &end, 10);
        // The first character must be a digit because strtoull accepts a minus sign and wraps the
        // result: with a 64-bit result, "-18446744073709551615" would come out as 1 and pass the
        // range test. The same test refuses empty text and a leading plus sign.
        if (*text < '0' || *text > '9' || errno != 0 || !restIsBlank(end) || value > UINT32_MAX)
            return false;
        out.Assign<uint32_t>(uint32_t(value));
        return true;
    }
    // Any type name that gets this far is read as a float, so callers must pass one of the four
    // known names. "inf" and "nan" parse without setting errno, which is why isfinite is tested as
    // well.
    const float value = std::strtof(text, &end);
    if (end == text || errno != 0 || !restIsBlank(end) || !std::isfinite(value))
        return false;
    out.Assign<float>(value);
    return true;
}

// A "param1" or "param2" element: empty without a "value" child; "bool",
// "int", "uint" and "float" must read whole as their type, or the value is
// refused (false, logged); any other or no type keeps the text.
bool ElementMessageParam(const tinyxml2::XMLElement* param, KyAnyValue& out)
{
    // Clears out first, so that it is empty both when there is no "value" child and when the value
    // is refused. The return value tells these two apart.
    out.Reset();
    const tinyxml2::XMLElement* value = param != nullptr ? param->FirstChildElement("value") : nullptr;
    if (value == nullptr)
        return true;
    // Missing text becomes an empty string. For an untyped parameter that is a valid empty text;
    // for the four checked types it is refused, as no value can be read from it.
    const char* text = value->GetText() != nullptr ? value->GetText() : "";
    const char* type = param->Attribute("type") != nullptr ? param->Attribute("type") : "";
    // Type names are compared exactly, so "Int" isn't one of the four and its value is stored as
    // text without any check.
    const bool typed = std::strcmp(type, "bool") == 0 || std::strcmp(type, "int") == 0 ||
                       std::strcmp(type, "uint") == 0 || std::strcmp(type, "float") == 0;
    if (!typed)
    {
        out.Assign<KyStringFixed<64>>(KyStringFixed<64>(text));
        return true;
    }
    if (ElementStrictValue(text, type, out))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactory::CreateSendMessage",
          "sendmessage %s value '%s' is not of type %s", param->Name(), text, type);
    return false;
}
}  // namespace

// --- creation functions with messages -----------------------------------------------

KyStoryAction* KyStoryActionFactory::CreatePlayAnim(const tinyxml2::XMLElement* element)
{
    constexpr const char* kFunction = "KyStoryActionFactory::CreatePlayAnim";
    if (element == nullptr)
        return nullptr;
    const char* anim = element->Attribute("value");
    if (!Present(anim))
    {
        ElementError(kFunction, "Invalid anim name");
        return nullptr;
    }
    const char* levelEntity = ChildValue(element, "levelentity");
    const char* entity = ChildValue(element, "entity");
    // One non-empty name is enough. When both are given, both are handed to the action, and no
    // choice is made between them here.
    if (!Present(levelEntity) && !Present(entity))
    {
        ElementError(kFunction, "playanim action requires a level entity or entity name");
        return nullptr;
    }
    auto* action = new KyPlayAnimStoryAction();
    action->SetAnim(anim);
    action->SetLevelEntity(levelEntity != nullptr ? levelEntity : "");
    action->SetEntity(entity != nullptr ? entity : "");
    // Both flags are read from the "value" of a child and are false unless it is exactly "true",
    // so a missing child, or one without a value, gives false.
    action->SetDelayUntilDone(TrueFlag(ChildValue(element, "delayuntildone")));
    action->SetHoldLastFrame(TrueFlag(ChildValue(element, "holdlastframe")));
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateStopAnim(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* levelEntity = ChildValue(element, "levelentity");
    const char* entity = ChildValue(element, "entity");
    // An empty name counts as missing, so a stopanim with only <entity value=""/> is refused.
    if (!Present(levelEntity) && !Present(entity))
    {
        ElementError("KyStoryActionFactory::CreateStopAnim", "playanim action requires a level entity or entity name");
        return nullptr;
    }
    auto* action = new KyStopAnimStoryAction();
    action->SetLevelEntity(levelEntity != nullptr ? levelEntity : "");
    action->SetEntity(entity != nullptr ? entity : "");
    // Without a levelentity child SetAll isn't called at all. With one, even all="false" turns the
    // flag on.
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("levelentity"))
        action->SetAll(child->Attribute("all") != nullptr);  // presence alone counts
    // The locals start from the action's own values because the Text readers leave them alone on
    // missing or unreadable text; writing them back then changes nothing. These three are read
    // from the child's text, <stopframe>12</stopframe>, not from a "value" attribute.
    bool wait = action->GetWaitTillLastFrame();
    float expiration = action->GetExpirationTimer();
    uint32_t stopFrame = action->GetStopFrame();
    TextFlag(element, "waittilllastframe", wait);
    TextNumber(element, "expirationtimer", expiration);
    TextUnsigned(element, "stopframe", stopFrame);
    action->SetWaitTillLastFrame(wait);
    action->SetExpirationTimer(expiration);
    action->SetStopFrame(stopFrame);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateSetVisible(const tinyxml2::XMLElement* element)
{
    constexpr const char* kFunction = "KyStoryActionFactory::CreateSetVisible";
    if (element == nullptr)
        return nullptr;
    const char* value = element->Attribute("value");
    if (!Present(value))
    {
        ElementError(kFunction, "Action requires value attribute");
        return nullptr;
    }
    const char* levelEntity = ChildValue(element, "levelentity");
    // ChildValue returns null both for no child and for a child without "value". Asking HasChild
    // as well refuses only the second case, since leaving one of the two children out is allowed.
    if (HasChild(element, "levelentity") && levelEntity == nullptr)
    {
        ElementError(kFunction, "Level entity requires value");
        return nullptr;
    }
    const char* entity = ChildValue(element, "entity");
    if (HasChild(element, "entity") && entity == nullptr)
    {
        ElementError(kFunction, "entity requires value");
        return nullptr;
    }
    // An empty value gets past the two checks above but doesn't count as a name here. <levelentity
    // value=""/> together with a named entity is accepted; on its own it is refused.
    if (!Present(levelEntity) && !Present(entity))
    {
        ElementError(kFunction, "Action requires level entity or entity child node");
        return nullptr;
    }
    auto* action = new KySetVisibleStoryAction();
    // The value must be present, but only "true" shows: any other text, including "1", gives
    // false.
    action->SetVisible(TrueFlag(value));
    action->SetLevelEntity(levelEntity != nullptr ? levelEntity : "");
    action->SetEntity(entity != nullptr ? entity : "");
    // Optional: without the child the action keeps its initial instance, while an empty value is
    // passed on as given.
    ElementChildText(element, "instance", action, &KySetVisibleStoryAction::SetInstance);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreatePlayEffect(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* effect = element->Attribute("value");
    if (!Present(effect))
    {
        ElementError("KyStoryActionFactory::CreatePlayEffect", "Invalid effect name");
        return nullptr;
    }
    auto* action = new KyPlayEffectStoryAction();
    action->SetEffect(effect);
    // Neither target is required. With nonEmpty set, an empty value is skipped as if the child
    // were missing, so the action keeps its initial name.
    ElementChildText(element, "levelentity", action, &KyPlayEffectStoryAction::SetLevelEntity, true);
    ElementChildText(element, "entity", action, &KyPlayEffectStoryAction::SetEntity, true);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateApplyStatus(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* status = element->Attribute("value");
    if (!Present(status))
    {
        ElementError("KyStoryActionFactory::CreateApplyStatus", "status effect value attribute is empty");
        return nullptr;
    }
    auto* action = new KyApplyStatusStoryAction();
    action->SetStatus(status);
    // The child's presence is the flag; its attributes and text aren't read, so <players
    // value="false"/> still selects the players. No target is required and none excludes another:
    // an element that names several sets them all on the action.
    action->SetPlayers(HasChild(element, "players"));
    ElementChildText(element, "levelentity", action, &KyApplyStatusStoryAction::SetLevelEntity);
    ElementChildText(element, "entity", action, &KyApplyStatusStoryAction::SetEntity);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateSetInvincibility(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* value = element->Attribute("value");
    if (!Present(value))
    {
        ElementError("KyStoryActionFactory::CreateSetInvincibility",
                     "invincibility value attribute is empty, should be bool value");
        return nullptr;
    }
    auto* action = new KySetInvincibilityStoryAction();
    action->SetValue(TrueFlag(value));
    action->SetPlayers(HasChild(element, "players"));
    ElementChildText(element, "levelentity", action, &KySetInvincibilityStoryAction::SetLevelEntity);
    ElementChildText(element, "entity", action, &KySetInvincibilityStoryAction::SetEntity);
    // Seeded from the action so that a missing or unreadable child keeps its default. Both are
    // read from the child's text, unlike the target names above, which come from "value"
    // attributes.
    float time = action->GetTime();
    bool showGraphic = action->GetShowGraphic();
    TextNumber(element, "time", time);
    TextFlag(element, "showgraphic", showGraphic);
    action->SetTime(time);
    action->SetShowGraphic(showGraphic);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateTeleport(const tinyxml2::XMLElement* element)
{
    constexpr const char* kFunction = "KyStoryActionFactory::CreateTeleport";
    if (element == nullptr)
        return nullptr;
    const char* levelEntity = ChildValue(element, "levelentity");
    const char* entity = ChildValue(element, "entity");
    const bool players = HasChild(element, "players");
    // Counts the targets so that none and more than one can be refused with separate messages.
    // Empty names don't count: <levelentity value=""/> beside <players/> gives 0 + 0 + 1 = 1 and
    // is accepted.
    const int named = (Present(levelEntity) ? 1 : 0) + (Present(entity) ? 1 : 0) + (players ? 1 : 0);
    if (named == 0)
    {
        ElementError(kFunction, "level entity name, entity name, or 'players' is required");
        return nullptr;
    }
    if (named > 1)
    {
        ElementError(kFunction, "Only one of (entity, levelentity, or players) must be specified");
        return nullptr;
    }
    const tinyxml2::XMLElement* position = element->FirstChildElement("position");
    if (position == nullptr)
    {
        ElementError(kFunction, "position entry is required");
        return nullptr;
    }
    auto* action = new KyTeleportStoryAction();
    // At most one of the two names is non-empty at this point, and both are null when the players
    // are the target. Present covers null and empty alike, so the setters never receive null.
    action->SetLevelEntity(Present(levelEntity) ? levelEntity : "");
    action->SetEntity(Present(entity) ? entity : "");
    action->SetPlayers(players);
    const tinyxml2::XMLElement* destEntity = position->FirstChildElement("entity");
    const tinyxml2::XMLElement* destLevel = position->FirstChildElement("levelentity");
    const char* destEntityName = destEntity != nullptr ? destEntity->Attribute("value") : nullptr;
    const char* destLevelName = destLevel != nullptr ? destLevel->Attribute("value") : nullptr;
    // A named entity wins over a named level entity, and the instance clip is taken from the
    // winner alone; the clip of the other is ignored. With neither named, the error is logged and
    // the action is still returned, carrying the offset but without SetHasDestination having been
    // called.
    if (Present(destEntityName))
    {
        action->SetDestination(destEntityName);
        action->SetHasDestination(true);
        if (const char* clip = destEntity->Attribute("instanceclip"))
            action->SetInstanceClip(clip);
    }
    else if (Present(destLevelName))
    {
        action->SetDestination(destLevelName);
        action->SetDestinationIsLevelEntity(true);
        action->SetHasDestination(true);
        if (const char* clip = destLevel->Attribute("instanceclip"))
            action->SetInstanceClip(clip);
    }
    else
        ElementError(kFunction, "Position was not specified");
    Math::KyVector2 offset;
    // The offset comes from the text of the x and y children of "position", next to the
    // destination. It is read and set whichever branch was taken above.
    TextNumber(position, "x", offset.x);
    TextNumber(position, "y", offset.y);
    action->SetOffset(offset);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreatePlayVideo(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* video = element->Attribute("value");
    if (!Present(video))
    {
        ElementError("KyStoryActionFactory::CreatePlayVideo", "Invalid video name");
        return nullptr;
    }
    auto* action = new KyPlayVideoStoryAction();
    action->SetVideo(video);
    // The fallback applies only when the child or its "value" is missing. A value that is present
    // must be exactly "true", so <stopsounds value="yes"/> gives false although the fallback is
    // true.
    const auto flag = [&](const char* child, bool fallback) {
        const char* value = ChildValue(element, child);
        return value != nullptr ? TrueFlag(value) : fallback;
    };
    action->SetDelayUntilDone(flag("delayuntildone", false));
    action->SetStopSounds(flag("stopsounds", true));
    action->SetEnableCancel(flag("enablecancel", true));
    action->SetEnableRichPresence(flag("enablerichpresence", true));
    // "destroy" gives 0, "loop" gives 1 and any other text, including an empty one, gives 2.
    // Without the value the setter isn't called and the action keeps its initial behavior.
    if (const char* behavior = ChildValue(element, "endbehavior"))
        action->SetEndBehavior(std::strcmp(behavior, "destroy") == 0 ? 0 : std::strcmp(behavior, "loop") == 0 ? 1 : 2);
    if (const char* transition = ChildValue(element, "endtransition"); Present(transition))
    {
        // The position in this array is the number passed on, so "truecolorsfade" gives 2 and
        // reordering the names changes their meaning to the action. The loop bound repeats the
        // array's length and has to grow with it. An unknown name passes -1, whereas a missing or
        // empty one leaves the action's initial transition.
        constexpr const char* kTransitions[] = {"default", "defaultwithhint", "truecolorsfade", "creditsfade"};
        int32_t index = -1;
        for (int32_t i = 0; i < 4; ++i)
            if (std::strcmp(transition, kTransitions[i]) == 0)
                index = i;
        action->SetEndTransition(index);
    }
    if (const char* overlay = ChildValue(element, "creditsoverlay"))
        action->SetCreditsOverlay(Number(overlay));
    ElementChildText(element, "firstframeaction", action, &KyPlayVideoStoryAction::SetFirstFrameAction);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateSetAudioParameter(const tinyxml2::XMLElement* element)
{
    constexpr const char* kFunction = "KyStoryActionFactory::CreateSetAudioParameter";
    if (element == nullptr)
        return nullptr;
    const bool cue = TrueFlag(element->Attribute("cue"));
    const bool music = TrueFlag(element->Attribute("music"));
    const char* instance = element->Attribute("instance");
    const char* param = element->Attribute("param");
    // Music has no need of an instance and a cue has no need of a parameter, so each flag waives
    // just its own check. With music="true" and cue="true" neither attribute is required.
    if (!music && !Present(instance))
    {
        ElementError(kFunction, "setaudioparameter instance attribute is empty");
        return nullptr;
    }
    if (!cue && !Present(param))
    {
        ElementError(kFunction, "setaudioparameter needs a param attribute unless cue is true");
        return nullptr;
    }
    auto* action = new KySetAudioParameterStoryAction();
    action->SetCue(cue);
    action->SetMusic(music);
    action->SetPersistent(TrueFlag(element->Attribute("persistent")));
    // The waived attributes may be null here, so they are replaced by empty strings before they
    // reach the setters.
    action->SetInstance(instance != nullptr ? instance : "");
    action->SetParam(param != nullptr ? param : "");
    // An empty value is treated as absent and keeps the action's initial value; passing it through
    // Number would go on to overwrite that value.
    if (const char* value = element->Attribute("value"); Present(value))
        action->SetValue(Number(value));
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateSetWeatherActive(const tinyxml2::XMLElement* element)
{
    constexpr const char* kFunction = "KyStoryActionFactory::CreateSetWeatherActive";
    if (element == nullptr)
        return nullptr;
    const char* value = element->Attribute("value");
    if (!Present(value))
    {
        ElementError(kFunction, "setweatheractive action requires value attribute");
        return nullptr;
    }
    // The id is read from a child while the flag is an attribute of the element: <setweatheractive
    // value="true"><id value="..."/></setweatheractive>. Both have to be non-empty.
    const char* id = ChildValue(element, "id");
    if (!Present(id))
    {
        ElementError(kFunction, "setweatheractive action requires id to be specified");
        return nullptr;
    }
    auto* action = new KySetWeatherActiveStoryAction();
    action->SetValue(TrueFlag(value));
    action->SetId(id);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateSpawnEnemyCategory(const tinyxml2::XMLElement* element)
{
    // Only the presence of the entity child is tested, and its absence is refused without a log
    // message. A child without "value" is accepted and leaves the category at its initial value.
    if (element == nullptr || !HasChild(element, "entity"))
        return nullptr;
    auto* action = new KySpawnEnemyCategoryStoryAction();
    ElementChildText(element, "entity", action, &KySpawnEnemyCategoryStoryAction::SetCategory);
    ElementChildText(element, "name", action, &KySpawnEnemyCategoryStoryAction::SetEnemyName);
    // This child serves two purposes. Its clip is taken whichever position mode is chosen below,
    // so a level entity position can be combined with a clip given here.
    const tinyxml2::XMLElement* entityPos = element->FirstChildElement("entitypos");
    if (entityPos != nullptr)
        if (const char* clip = entityPos->Attribute("positionclip"))
            action->SetPositionClip(clip);
    // The first that applies wins: a level entity name gives mode 2, an entity name mode 3, and a
    // true absolutepos mode 1. If none applies, the action keeps its initial mode. Empty names are
    // passed over, so <levelentitypos value=""/> doesn't hide a named entitypos.
    if (const char* level = ChildValue(element, "levelentitypos"); Present(level))
    {
        action->SetPositionMode(2);
        action->SetPositionName(level);
    }
    else if (const char* entity = ChildValue(element, "entitypos"); Present(entity))
    {
        action->SetPositionMode(3);
        action->SetPositionName(entity);
    }
    else if (ParsedFlag(ChildValue(element, "absolutepos")))
        action->SetPositionMode(1);
    // QueryFloatAttribute leaves its target alone when the attribute is missing or isn't a number,
    // so these zeros are the fallback. The coordinates are set in each mode, not just for absolute
    // positions.
    float x = 0.0f;
    float y = 0.0f;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("x"))
        child->QueryFloatAttribute("value", &x);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("y"))
        child->QueryFloatAttribute("value", &y);
    action->SetX(x);
    action->SetY(y);
    // HasChild keeps the action's default when the child is absent. A child that is there without
    // a value counts as given and means false.
    if (HasChild(element, "allowdespawn"))
        action->SetAllowDespawn(TrueFlag(ChildValue(element, "allowdespawn")));
    return action;
}

// --- flow: branching, progression and level flow; the players' positions and armory --------

namespace
{
// Fills a list from the children of the named child element.
void ElementChildList(const tinyxml2::XMLElement* element, const char* child, KyStoryActionList& list)
{
    // A missing holder element ends the loop before it starts and leaves the list as it was, so
    // branches are optional. The children go through CreateFromXML, so they count toward the
    // nesting limit; for one that is refused, Add is called with null.
    const tinyxml2::XMLElement* holder = element->FirstChildElement(child);
    for (const tinyxml2::XMLElement* e = holder != nullptr ? holder->FirstChildElement() : nullptr; e != nullptr;
         e = e->NextSiblingElement())
        list.Add(KyStoryActionFactory::CreateFromXML(e));
}

// Shared by the actions that start another action by name; T has to offer SetRootAction. The log
// message takes the element's own name, so one text serves each kind of element, and function
// tells which creator was called.
template <class T>
KyStoryAction* ElementStartRoot(const tinyxml2::XMLElement* element, const char* function)
{
    if (element == nullptr)
        return nullptr;
    const char* value = element->Attribute("value");
    if (!Present(value))
    {
        KyLog(kLogError, g_logChannelDefault, function, "%s needs to specify value", element->Name());
        return nullptr;
    }
    auto* action = new T();
    action->SetRootAction(value);
    return action;
}

// The progression name and value; false (logged) when one is missing or empty.
bool ElementProgression(const tinyxml2::XMLElement* element, const char* function, const char*& name,
                        const char*& value)
{
    // Both outputs are written before the checks, so on false they may hold null or empty text and
    // must not be used. On true they point into the XML document and are borrowed, not copied.
    name = element->Attribute("name");
    value = element->Attribute("value");
    if (!Present(name))
    {
        ElementError(function, "Invalid progression name");
        return false;
    }
    if (!Present(value))
    {
        ElementError(function, "Invalid progression value");
        return false;
    }
    return true;
}
}  // namespace

KyStoryAction* KyStoryActionFactory::CreateStartRootAction(const tinyxml2::XMLElement* element)
{
    return ElementStartRoot<KyStartRootActionStoryAction>(element, "KyStoryActionFactory::CreateStartRootAction");
}

KyStoryAction* KyStoryActionFactory::CreateStartPlayerAction(const tinyxml2::XMLElement* element)
{
    return ElementStartRoot<KyStartPlayerActionStoryAction>(element, "KyStoryActionFactory::CreateStartPlayerAction");
}

KyStoryAction* KyStoryActionFactory::CreateSetStoryProgression(const tinyxml2::XMLElement* element)
{
    const char* name = nullptr;
    const char* value = nullptr;
    // The null test has to come first, as ElementProgression reads the element's attributes
    // without checking it.
    if (element == nullptr || !ElementProgression(element, "KyStoryActionFactory::CreateSetStoryProgression", name, value))
        return nullptr;
    auto* action = new KySetStoryProgressionStoryAction();
    action->SetProgression(name);
    action->SetValue(value);
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateCompareStoryProgression(const tinyxml2::XMLElement* element)
{
    const char* name = nullptr;
    const char* value = nullptr;
    if (element == nullptr ||
        !ElementProgression(element, "KyStoryActionFactory::CreateCompareStoryProgression", name, value))
        return nullptr;
    auto* action = new KyCompareStoryProgressionStoryAction();
    action->SetProgression(name);
    action->SetValue(value);
    // Both branches are optional and independent. With neither child present the action is still
    // created, with nothing added to its lists.
    ElementChildList(element, "equal", action->GetEqual());
    ElementChildList(element, "notequal", action->GetNotEqual());
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateCompareState(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    // The state is an attribute of the element, while the entity to look at is named by its
    // children. Neither entity child is required here, and naming both sets both.
    const char* state = element->Attribute("value");
    if (!Present(state))
    {
        ElementError("KyStoryActionFactory::CreateCompareState", "Invalid progression value");
        return nullptr;
    }
    auto* action = new KyCompareStateStoryAction();
    action->SetState(state);
    ElementChildText(element, "levelentity", action, &KyCompareStateStoryAction::SetLevelEntity);
    ElementChildText(element, "entity", action, &KyCompareStateStoryAction::SetEntity);
    ElementChildList(element, "equal", action->GetEqual());
    ElementChildList(element, "notequal", action->GetNotEqual());
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateTestAnim(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* levelEntity = ChildValue(element, "levelentity");
    // The level entity is the one required part; no animation name is read. An element without
    // "playing" and "notplaying" still yields an action.
    if (!Present(levelEntity))
    {
        ElementError("KyStoryActionFactory::CreateTestAnim", "testanim action requires a level entity name");
        return nullptr;
    }
    auto* action = new KyTestAnimStoryAction();
    action->SetLevelEntity(levelEntity);
    ElementChildList(element, "playing", action->GetPlaying());
    ElementChildList(element, "notplaying", action->GetNotPlaying());
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateSetExitVote(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* value = element->Attribute("value");
    if (!Present(value))
    {
        ElementError("KyStoryActionFactory::CreateSetExitVote", "Action requires value attribute");
        return nullptr;
    }
    auto* action = new KySetExitVoteStoryAction();
    // A value is required, but one other than exactly "true" isn't an error: it gives false.
    action->SetVote(TrueFlag(value));
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateActivateArmory(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* entity = ChildValue(element, "entity");
    if (!Present(entity))
    {
        ElementError("KyStoryActionFactory::CreateActivateArmory", "activatearmory must specify an level entity");
        return nullptr;
    }
    auto* action = new KyActivateArmoryStoryAction();
    action->SetEntity(entity);
    // Having the child and having a name are recorded separately. <grenade/> without a value sets
    // the flag with an empty name, while no child at all leaves both at the action's initial
    // state.
    if (HasChild(element, "grenade"))
    {
        action->SetHasGrenade(true);
        const char* grenade = ChildValue(element, "grenade");
        action->SetGrenade(grenade != nullptr ? grenade : "");
    }
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateTeleportPlayers(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    // The destination is searched under this child, not under the element itself, and so is the
    // variable prefix at the end. An empty "position" is enough to pass the check.
    const tinyxml2::XMLElement* position = element->FirstChildElement("position");
    if (position == nullptr)
    {
        ElementError("KyStoryActionFactory::CreateTeleportPlayers", "position entry is required");
        return nullptr;
    }
    auto* action = new KyTeleportPlayersStoryAction();
    // The level entity's clip replaces the entity's when both name one.
    if (const tinyxml2::XMLElement* entity = position->FirstChildElement("entity"))
    {
        if (const char* value = entity->Attribute("value"))
            action->SetEntity(value);
        if (const char* clip = entity->Attribute("instanceclip"))
            action->SetInstanceClip(clip);
    }
    // Not an else branch: unlike in CreateTeleport, an entity and a level entity can both be set
    // on one action. Names are tested for null only, so an empty name is passed on.
    if (const tinyxml2::XMLElement* level = position->FirstChildElement("levelentity"))
    {
        if (const char* value = level->Attribute("value"))
            action->SetLevelEntity(value);
        if (const char* clip = level->Attribute("instanceclip"))
            action->SetInstanceClip(clip);
    }
    ElementChildText(position, "variableprefix", action, &KyTeleportPlayersStoryAction::SetVariablePrefix);
    return action;
}

// --- dispatch -------------------------------------------------------------------------

KyStoryAction* KyStoryActionFactoryDefs::CreateOtherFamilies(const tinyxml2::XMLElement* element, const char* name,
                                                             bool& found)
{
    using namespace KyStoryActionFactory;
    // Assumed until the last comparison fails, so each return in between reports the element as
    // known, including the ones that return null for a missing parameter. The element itself must
    // not be null: CreateFromXML has checked that, and several branches here read it directly.
    found = true;
    // Flow: branching, progression, exit votes and level flow.
    if (ElementNameIs(name, "startrootaction"))
        return CreateStartRootAction(element);
    if (ElementNameIs(name, "startplayeraction"))
        return CreateStartPlayerAction(element);
    if (ElementNameIs(name, "setstoryprogression"))
        return CreateSetStoryProgression(element);
    if (ElementNameIs(name, "comparestoryprogression"))
        return CreateCompareStoryProgression(element);
    if (ElementNameIs(name, "comparestate"))
        return CreateCompareState(element);
    if (ElementNameIs(name, "testanim"))
        return CreateTestAnim(element);
    if (ElementNameIs(name, "setexitvote"))
        return CreateSetExitVote(element);
    if (ElementNameIs(name, "clearexitvotes"))
        return new KyClearExitVotesStoryAction();
    if (ElementNameIs(name, "endlevel"))
        return new KyTriggerEndLevelStoryAction();
    if (ElementNameIs(name, "advancelevelsection"))
        return new KyAdvanceLevelSectionStoryAction();
    if (ElementNameIs(name, "resumetransition"))
        return new KyResumeTransitionStoryAction();
    // Players: the armory, teleports and stored positions.
    if (ElementNameIs(name, "activatearmory"))
        return CreateActivateArmory(element);
    if (ElementNameIs(name, "teleportplayers"))
        return CreateTeleportPlayers(element);
    if (ElementNameIs(name, "storeallplayerpositions"))
    {
        // The prefix is read directly under the element, while teleportplayers looks for it under
        // "position". It is refused only when missing; an empty prefix is accepted.
        const char* prefix = ChildValue(element, "variableprefix");
        if (prefix == nullptr)
            return nullptr;
        auto* action = new KyStoreAllPlayerPositionsStoryAction();
        action->SetVariablePrefix(prefix);
        ElementChildText(element, "relativeentity", action, &KyStoreAllPlayerPositionsStoryAction::SetRelativeEntity);
        ElementChildText(element, "relativelevelentity", action,
                         &KyStoreAllPlayerPositionsStoryAction::SetRelativeLevelEntity);
        ElementChildText(element, "invisclipreference", action,
                         &KyStoreAllPlayerPositionsStoryAction::SetInvisClipReference);
        return action;
    }
    // HUD and level.
    if (ElementNameIs(name, "enableplayercompasses"))
        return ElementValueFlag<KyEnablePlayerCompassesStoryAction>(element);
    if (ElementNameIs(name, "showcinematichud"))
        return ElementValueFlag<KyShowCinematicHudStoryAction>(element);
    if (ElementNameIs(name, "enablebeginlevelprompt"))
        return ElementValueFlag<KyEnableBeginLevelPromptStoryAction>(element);
    if (ElementNameIs(name, "levelmodifier"))
    {
        const char* modifier = element->Attribute("value");
        if (!Present(modifier))
            return nullptr;
        auto* action = new KyLevelModifierStoryAction();
        // The stringtypevalue attribute is optional and is passed as null when absent. Unlike the
        // "true" flags nearby, apply goes through KyStringUtils::ParseBool, and a missing one is
        // false.
        action->SetModifier(modifier, element->Attribute("stringtypevalue"), ParsedFlag(element->Attribute("apply")));
        return action;
    }
    // Entities.
    if (ElementNameIs(name, "playstate"))
    {
        // Null checks only, so an empty state or entity name is accepted here, unlike in playanim,
        // where an empty name is refused with a log message. A missing one is refused silently.
        const char* state = element->Attribute("value");
        const char* entity = ElementRequiredChildValue(element, "entity");
        if (state == nullptr || entity == nullptr)
            return nullptr;
        auto* action = new KyPlayStateStoryAction();
        action->SetState(state);
        action->SetEntity(entity);
        action->SetDelayUntilDone(TrueFlag(ChildValue(element, "delayuntildone")));
        return action;
    }
    if (ElementNameIs(name, "playanim"))
        return CreatePlayAnim(element);
    if (ElementNameIs(name, "stopanim"))
        return CreateStopAnim(element);
    if (ElementNameIs(name, "setentityfacing"))
    {
        const char* facing = element->Attribute("value");
        const char* entity = ElementRequiredChildValue(element, "entity");
        if (facing == nullptr || entity == nullptr)
            return nullptr;
        auto* action = new KySetEntityFacingStoryAction();
        // "left" gives 1, "right" gives 2 and any other text gives 0 without an error.
        action->SetFacing(std::strcmp(facing, "left") == 0 ? 1 : std::strcmp(facing, "right") == 0 ? 2 : 0);
        action->SetEntity(entity);
        return action;
    }
    if (ElementNameIs(name, "setvisible"))
        return CreateSetVisible(element);
    if (ElementNameIs(name, "playeffect"))
        return CreatePlayEffect(element);
    if (ElementNameIs(name, "applystatus"))
        return CreateApplyStatus(element);
    if (ElementNameIs(name, "dealdamage"))
    {
        auto* action = new KyDealDamageStoryAction();
        ElementChildText(element, "entity", action, &KyDealDamageStoryAction::SetEntity);
        ElementChildText(element, "levelentity", action, &KyDealDamageStoryAction::SetLevelEntity);
        // Written in the file as whole percent and handed on as a fraction: value="25" becomes
        // 0.25. A missing percent or flat child counts as 0, so both setters are always called
        // with a number.
        action->SetPercent(Number(ChildValue(element, "percent")) / 100.0f);
        action->SetFlat(Number(ChildValue(element, "flat")));
        return action;
    }
    if (ElementNameIs(name, "setinvincibility"))
        return CreateSetInvincibility(element);
    if (ElementNameIs(name, "teleport"))
        return CreateTeleport(element);
    if (ElementNameIs(name, "spawnentity"))
    {
        auto* action = new KySpawnEntityStoryAction();
        ElementChildText(element, "type", action, &KySpawnEntityStoryAction::SetType);
        ElementChildText(element, "name", action, &KySpawnEntityStoryAction::SetEntityName);
        // A missing or empty layer keeps the action's initial one. A name for which Parse returns
        // a negative index falls back to layer 1, so a misspelt layer still spawns an entity.
        if (const char* layer = ChildValue(element, "layer"); Present(layer))
        {
            const int32_t index = KyGameLayerNames::Parse(layer);
            action->SetLayer(index >= 0 ? index : 1);
        }
        // Starts from the action's own z, so that missing or unreadable text changes nothing.
        int32_t z = action->GetZ();
        TextInteger(element, "z", z);
        action->SetZ(z);
        // The position is read as text, <position><x>3</x><y>4</y></position>, unlike that of
        // spawnenemycategory, whose x and y are children of the element with "value" attributes.
        action->SetPosition(Vector(element, "position"));
        return action;
    }
    if (ElementNameIs(name, "despawnentity"))
    {
        auto* action = new KyDespawnEntityStoryAction();
        // An entity name is not required: without the attribute the action is returned with its
        // initial name.
        if (const char* entity = element->Attribute("name"))
            action->SetEntityName(entity);
        return action;
    }
    // Media.
    if (ElementNameIs(name, "playsoundbank"))
    {
        // The sound must be given, though it may be empty. The entity and the instance are
        // optional and leave the action's initial values when missing.
        const char* sound = element->Attribute("value");
        if (sound == nullptr)
            return nullptr;
        auto* action = new KyPlaySoundBankStoryAction();
        action->SetSound(sound);
        ElementChildText(element, "entity", action, &KyPlaySoundBankStoryAction::SetEntity);
        ElementChildText(element, "instance", action, &KyPlaySoundBankStoryAction::SetInstance);
        return action;
    }
    if (ElementNameIs(name, "stopsound"))
    {
        const char* instance = ElementRequiredChildValue(element, "instance");
        if (instance == nullptr)
            return nullptr;
        auto* action = new KyStopSoundStoryAction();
        action->SetInstance(instance);
        return action;
    }
    if (ElementNameIs(name, "setaudioparameter"))
        return CreateSetAudioParameter(element);
    if (ElementNameIs(name, "setambientsoundparam"))
    {
        // The name is the text of a child, <name>...</name>; a "value" attribute on it would be
        // ignored. Missing or empty text refuses the element.
        const char* param = ChildText(element, "name");
        if (!Present(param))
            return nullptr;
        auto* action = new KySetAmbientSoundParamStoryAction();
        action->SetParam(param);
        // Missing or unreadable text sets 0 explicitly and doesn't fall back to the action's
        // initial value.
        float value = 0.0f;
        TextNumber(element, "value", value);
        action->SetValue(value);
        return action;
    }
    if (ElementNameIs(name, "playvideo"))
        return CreatePlayVideo(element);
    if (ElementNameIs(name, "setweatheractive"))
        return CreateSetWeatherActive(element);
    // Enemies.
    if (ElementNameIs(name, "enableenemyspawning"))
        return ElementValueFlag<KyEnableEnemySpawningStoryAction>(element);
    if (ElementNameIs(name, "spawnenemycategory"))
        return CreateSpawnEnemyCategory(element);
    if (ElementNameIs(name, "retreat"))
    {
        const char* entity = ElementRequiredChildValue(element, "entity");
        // The scheme child has to exist, but what it says isn't checked: an unknown or missing
        // value leaves the action's initial direction.
        if (entity == nullptr || !HasChild(element, "scheme"))
            return nullptr;
        auto* action = new KyRetreatStoryAction();
        action->SetEntity(entity);
        const char* scheme = ChildValue(element, "scheme");
        // The numbers run the other way round from setentityfacing: here "left" is 2 and "right"
        // is 1.
        if (scheme != nullptr && std::strcmp(scheme, "left") == 0)
            action->SetDirection(2);
        else if (scheme != nullptr && std::strcmp(scheme, "right") == 0)
            action->SetDirection(1);
        return action;
    }
    if (ElementNameIs(name, "enableallowenemyattack"))
    {
        const char* entity = ElementRequiredChildValue(element, "entity");
        if (entity == nullptr)
            return nullptr;
        auto* action = new KyEnableAllowEnemyAttackStoryAction();
        action->SetEntity(entity);
        const char* value = element->Attribute("value");
        // Allowing is the default: only exactly "false" forbids, so a missing value and any other
        // text allow. This is the reverse of TrueFlag, where anything but "true" is false.
        action->SetAllow(value == nullptr || std::strcmp(value, "false") != 0);
        return action;
    }
    if (ElementNameIs(name, "overridetargetposition"))
    {
        const char* entity = element->Attribute("value");
        if (entity == nullptr)
            return nullptr;
        auto* action = new KyOverrideTargetPositionStoryAction();
        action->SetEntity(entity);
        // Each coordinate falls back to 0 on its own, so an element with only a readable x gives
        // (x, 0). The numbers are the text of the children, not attributes.
        float x = 0.0f;
        float y = 0.0f;
        if (const char* text = ChildText(element, "x"); text == nullptr || std::sscanf(text, "%f", &x) != 1)
            x = 0.0f;
        if (const char* text = ChildText(element, "y"); text == nullptr || std::sscanf(text, "%f", &y) != 1)
            y = 0.0f;
        action->SetX(x);
        action->SetY(y);
        return action;
    }
    if (ElementNameIs(name, "allowdespawn"))
    {
        // Both children must exist, but their values may be missing: allow without a value means
        // false, and entity without one keeps the action's initial name.
        if (!HasChild(element, "entity") || !HasChild(element, "allow"))
            return nullptr;
        auto* action = new KyAllowDespawnStoryAction();
        ElementChildText(element, "entity", action, &KyAllowDespawnStoryAction::SetEntity);
        action->SetAllow(TrueFlag(ChildValue(element, "allow")));
        return action;
    }
    if (ElementNameIs(name, "requestattack"))
    {
        auto* action = new KyRequestAttackStoryAction();
        // Attacker and attack are both optional, so this element always yields an action. An empty
        // attack is skipped, whereas an empty attacker is passed on.
        if (const char* attacker = element->Attribute("value"))
            action->SetAttacker(attacker);
        ElementChildText(element, "attack", action, &KyRequestAttackStoryAction::SetAttack, true);
        return action;
    }
    // Triggers and messages.
    if (ElementNameIs(name, "configurecollision"))
    {
        auto* action = new KyConfigureCollisionStoryAction();
        ElementChildText(element, "levelentity", action, &KyConfigureCollisionStoryAction::SetLevelEntity);
        ElementChildText(element, "entity", action, &KyConfigureCollisionStoryAction::SetEntity);
        // The "has" flags tell the action which settings were written in the file, so that one
        // left out can be told from one set to false. For enable and usegroundz the child alone
        // counts, and without a value it means false.
        if (HasChild(element, "enable"))
        {
            action->SetHasEnable(true);
            action->SetEnable(TrueFlag(ChildValue(element, "enable")));
        }
        // Here the child must carry a "value" to count; <gravityscale/> on its own is treated as
        // not given, so that a scale of 0 has to be written out.
        if (const char* scale = ChildValue(element, "gravityscale"))
        {
            action->SetHasGravityScale(true);
            action->SetGravityScale(Number(scale));
        }
        if (HasChild(element, "usegroundz"))
        {
            action->SetHasUseGroundZ(true);
            action->SetUseGroundZ(TrueFlag(ChildValue(element, "usegroundz")));
        }
        return action;
    }
    if (ElementNameIs(name, "installtriggerlistener") || ElementNameIs(name, "uninstalltriggerlistener"))
    {
        // Shared by both elements: each needs the level entity and the action, and is refused
        // silently when one is missing. An empty name passes.
        const char* levelEntity = ElementRequiredChildValue(element, "levelentity");
        const char* rootAction = ElementRequiredChildValue(element, "action");
        if (levelEntity == nullptr || rootAction == nullptr)
            return nullptr;
        if (ElementNameIs(name, "uninstalltriggerlistener"))
        {
            auto* action = new KyUninstallTriggerListenerStoryAction();
            action->SetLevelEntity(levelEntity);
            action->SetAction(rootAction);
            return action;
        }
        auto* action = new KyInstallTriggerListenerStoryAction();
        action->SetLevelEntity(levelEntity);
        action->SetAction(rootAction);
        // Has to be set before SetEnableActionEntity, which depends on the limit read back from
        // the action. With maxtime 5 the test 5 < 0 fails and enableactionentity is dropped even
        // when it is "true"; with maxtime -1 it is kept.
        if (const char* maxTime = ChildValue(element, "maxtime"))
            action->SetMaxTime(Number(maxTime));
        action->SetOnlyPlayers(TrueFlag(ChildValue(element, "onlyplayers")));
        // Only listeners without a time limit pass the entering entity on.
        action->SetEnableActionEntity(action->GetMaxTime() < 0.0f &&
                                      TrueFlag(ChildValue(element, "enableactionentity")));
        return action;
    }
    if (ElementNameIs(name, "entitytriggerconfirmation") || ElementNameIs(name, "sendentitytrigger"))
    {
        // Both elements take the entity from their own "value" attribute and differ only in the
        // class created. The attribute may be empty but not missing.
        const char* entity = element->Attribute("value");
        if (entity == nullptr)
            return nullptr;
        if (ElementNameIs(name, "sendentitytrigger"))
        {
            auto* action = new KySendEntityTriggerStoryAction();
            action->SetEntity(entity);
            return action;
        }
        auto* action = new KySendEntityTriggerConfirmationStoryAction();
        action->SetEntity(entity);
        return action;
    }
    if (ElementNameIs(name, "sendmessage"))
    {
        // Only the presence of the child is required; without a "value" it leaves the action's
        // initial message.
        if (!HasChild(element, "message"))
            return nullptr;
        // A value of the wrong type refuses the whole element: the receivers
        // would read it as their type's default.
        KyAnyValue first;
        // Both parameters are read before the action is allocated, so a refusal has nothing to
        // free. If the first is refused the second isn't read, and only the first error is logged.
        // A parameter element that is absent counts as a valid empty value.
        KyAnyValue second;
        if (!ElementMessageParam(element->FirstChildElement("param1"), first) ||
            !ElementMessageParam(element->FirstChildElement("param2"), second))
            return nullptr;
        auto* action = new KySendMessageStoryAction();
        // The target is optional; without the attribute the action keeps its initial one.
        if (const char* target = element->Attribute("value"))
            action->SetTarget(target);
        ElementChildText(element, "message", action, &KySendMessageStoryAction::SetMessage);
        action->SetParam1(first);
        action->SetParam2(second);
        return action;
    }
    // Reached only when no name matched. CreateFromXML asks this family last, so false here makes
    // it log the element as one that could not be created.
    found = false;
    return nullptr;
}
