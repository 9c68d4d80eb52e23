// The element readers of the player and camera families.
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "game/story/KyCameraStoryActions.h"
#include "game/story/KyPlayerStoryActions.h"
#include "game/story/KyStoryActionFactory.h"
#include "game/story/KyStoryActionFactory_local.h"

using namespace KyStoryFactoryRead;

namespace
{
// The match is exact and case-sensitive, so "CameraPan" does not match "camerapan". Both pointers
// must be non-null, because strcmp has no defined result for null.
bool FamilyNameIs(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// An action whose one setting is the element's attribute "value" as a "true" flag.
template <class T>
KyStoryAction* FamilyValueFlag(const tinyxml2::XMLElement* element)
{
    // The element is dereferenced without a test, so callers must pass a real one. Only the exact
    // text "true" switches the setting on: "1" or "True" stores false, unlike the flags read
    // through ParsedFlag.
    auto* action = new T();
    action->SetValue(TrueFlag(element->Attribute("value")));
    return action;
}

// A number child's "value" when it is present.
void FamilyChildNumber(const tinyxml2::XMLElement* element, const char* child, float& out)
{
    // Without a value, out is left alone, so the caller's starting number acts as the default. A
    // value with no leading number still counts as given and overwrites out with 0: "abc" turns a
    // default of 2 into 0.
    if (const char* value = ChildValue(element, child))
        out = Number(value);
}
}  // namespace

KyStoryAction* KyStoryActionFactory::CreatePushOverridePlayerJump(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* speed = element->Attribute("jumpspeed");
    // Only presence is tested here, not numeric form. Text that passes but has no leading number
    // becomes a speed of 0, without a log entry.
    if (!Present(speed))
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactory::CreatePushOverridePlayerJump", "Invalid jump height");
        return nullptr;
    }
    // Allocated only after the checks have passed, so the early returns have nothing to free.
    auto* action = new KyPushOverridePlayerJumpStoryAction();
    action->SetJumpSpeed(Number(speed));
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateSuspendPlayerNetSync(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    const char* value = element->Attribute("value");
    // Stricter than FamilyValueFlag, which builds its action whatever the attribute holds: here a
    // value that is not present is logged and no action is made.
    if (!Present(value))
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryActionFactory::CreateSuspendPlayerNetSync",
              "SuspendPlayerNetSync value attribute is empty, should be bool value");
        return nullptr;
    }
    auto* action = new KySuspendPlayerNetSyncStoryAction();
    action->SetValue(TrueFlag(value));
    return action;
}

KyStoryAction* KyStoryActionFactory::CreateCameraPan(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return nullptr;
    auto* pan = new KyCameraPanStoryAction();
    // The three targets are tested independently, not as alternatives. An element naming several
    // sets them all, and no precedence is decided here.
    if (const char* name = ChildValue(element, "levelentitytarget"); Present(name))
        pan->SetLevelEntityTarget(name);
    if (const char* name = ChildValue(element, "entitytarget"); Present(name))
        pan->SetEntityTarget(name);
    if (const char* name = ChildValue(element, "variabletarget"); Present(name))
        pan->SetVariableTarget(name);
    // Set unconditionally: without an "offset" child this writes (0, 0) over whatever the new
    // action held, unlike the numbers below.
    pan->SetOffset(Vector(element, "offset"));
    // The new action's own numbers are read first so that missing children write them back
    // unchanged. With only a "time" value of "3", time becomes 3 while speed, zoom, zoom blend and
    // blend time stay as constructed.
    float time = pan->GetTime();
    float speed = pan->GetSpeed();
    float zoom = pan->GetZoom();
    float zoomBlend = pan->GetZoomBlend();
    float blendTime = pan->GetBlendTime();
    FamilyChildNumber(element, "time", time);
    FamilyChildNumber(element, "speed", speed);
    FamilyChildNumber(element, "zoom", zoom);
    FamilyChildNumber(element, "zoomalign", zoomBlend);
    FamilyChildNumber(element, "blendtime", blendTime);
    pan->SetTime(time);
    pan->SetSpeed(speed);
    pan->SetZoom(zoom);
    pan->SetZoomBlend(zoomBlend);
    pan->SetBlendTime(blendTime);
    return pan;
}

KyStoryAction* KyStoryActionFactory::CreateCameraCut(const tinyxml2::XMLElement* element)
{
    // A null element and a missing "position" child both end in the null return below, before
    // anything is allocated.
    const tinyxml2::XMLElement* position = element != nullptr ? element->FirstChildElement("position") : nullptr;
    if (position == nullptr)
        return nullptr;
    auto* cut = new KyCameraCutStoryAction();
    // Names here are skipped only when null; there is no Present test as in CreateCameraPan.
    if (const char* name = ChildValue(position, "levelentity"))
        cut->SetLevelEntityName(name);
    if (const char* name = ChildValue(position, "entity"))
        cut->SetEntityName(name);
    // Both vectors are read from inside "position", and a missing one is stored as (0, 0).
    cut->SetOffset(Vector(position, "offset"));
    cut->SetRawPosition(Vector(position, "raw"));
    // This child sits beside "position", not inside it. When it is absent the setter is not called
    // and the constructed value stays. ParsedFlag also takes "1" and "TRUE", which TrueFlag would
    // read as false.
    if (HasChild(element, "immediate"))
        cut->SetImmediate(ParsedFlag(ChildValue(element, "immediate")));
    return cut;
}

KyStoryAction* KyStoryActionFactoryDefs::CreatePlayerFamily(const tinyxml2::XMLElement* element, const char* name,
                                                            bool& found)
{
    // Set before the name tests so that every matching branch can return directly. A null result
    // with found still true means the name was recognised but the element was refused, as for
    // "pushoverrideplayerjump" without "jumpspeed". Callers must therefore test found, not the
    // pointer, to learn whether the name belongs here.
    found = true;
    if (FamilyNameIs(name, "enableplayercontrol"))
        return FamilyValueFlag<KyEnablePlayerControlStoryAction>(element);
    if (FamilyNameIs(name, "pushoverrideplayercontrol"))
    {
        auto* action = new KyPushOverridePlayerControlStoryAction();
        action->SetControlWord(ConvertXMLToControlFlags(element->FirstChildElement("controlflags")));
        return action;
    }
    if (FamilyNameIs(name, "popoverrideplayercontrol"))
        return new KyPopOverridePlayerControlStoryAction();
    if (FamilyNameIs(name, "clearoverrideplayercontrol"))
        return new KyClearOverridePlayerControlStoryAction();
    if (FamilyNameIs(name, "pushenableride"))
        return FamilyValueFlag<KyPushEnableRideStoryAction>(element);
    if (FamilyNameIs(name, "popenableride"))
        return new KyPopEnableRideStoryAction();
    if (FamilyNameIs(name, "clearenableride"))
        return new KyClearEnableRideStoryAction();
    if (FamilyNameIs(name, "ignoreplayermovelimits"))
        return FamilyValueFlag<KyIgnorePlayerMoveLimitsStoryAction>(element);
    if (FamilyNameIs(name, "pushoverrideplayerjump"))
        return KyStoryActionFactory::CreatePushOverridePlayerJump(element);
    if (FamilyNameIs(name, "popoverrideplayerjump"))
        return new KyPopOverridePlayerJumpStoryAction();
    if (FamilyNameIs(name, "clearoverrideplayerjump"))
        return new KyClearOverridePlayerJumpStoryAction();
    if (FamilyNameIs(name, "suspendplayernetsync"))
        return KyStoryActionFactory::CreateSuspendPlayerNetSync(element);
    if (FamilyNameIs(name, "hideplayerglow"))
        return FamilyValueFlag<KyHidePlayerGlowStoryAction>(element);
    if (FamilyNameIs(name, "canceldig"))
        return new KyCancelDigStoryAction();
    // Reached only when no name matched; a new branch must go above this line, or found would be
    // false for it.
    found = false;
    return nullptr;
}

KyStoryAction* KyStoryActionFactoryDefs::CreateCameraFamily(const tinyxml2::XMLElement* element, const char* name,
                                                            bool& found)
{
    // Same contract as CreatePlayerFamily: "cameracut" without "position" gives null while found
    // stays true.
    found = true;
    if (FamilyNameIs(name, "camerapan"))
        return KyStoryActionFactory::CreateCameraPan(element);
    if (FamilyNameIs(name, "camerafreeze"))
    {
        auto* freeze = new KyCameraFreezeStoryAction();
        // Starts from 0 instead of the action's own time, so a freeze without a "time" child is
        // explicitly given 0, where CreateCameraPan would keep the constructed value.
        float time = 0.0f;
        FamilyChildNumber(element, "time", time);
        freeze->SetTime(time);
        return freeze;
    }
    if (FamilyNameIs(name, "cameracut"))
        return KyStoryActionFactory::CreateCameraCut(element);
    if (FamilyNameIs(name, "savecamera"))
    {
        const char* variable = element->Attribute("value");
        // Only a missing attribute is refused, and without a log entry; an empty one still creates
        // the action.
        if (variable == nullptr)
            return nullptr;
        auto* save = new KySaveCameraStoryAction();
        save->SetVariableName(variable);
        return save;
    }
    if (FamilyNameIs(name, "gameplaycamera"))
    {
        auto* gameplay = new KyGameplayCameraStoryAction();
        // Settings are optional: without them the action is still returned, with its id as
        // constructed.
        if (const char* settings = ChildValue(element, "settings"))
            gameplay->SetSettingsId(settings);
        return gameplay;
    }
    found = false;
    return nullptr;
}
