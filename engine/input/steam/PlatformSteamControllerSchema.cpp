/*
 * Builds the tables that link the game's action names to Steam handles, keyed by a hash of the
 * name. Registration order matters: an action joins the set registered last before it, and the
 * first set becomes the default. Devices later go from id to handle to activate a set, and from
 * handle back to id to see which one is active.
 */
#include "engine/input/steam/PlatformSteamControllerSchema.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "platform/input/PlatformSteamInput.h"

void PlatformSteamControllerSchema::RegisterActionSet(const char* name)
{
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (steam == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformSteamControllerSchema::RegisterActionSet",
              "Unable to register Steam Controller action set %s", name ? name : "");
        return;
    }
    ActionSet set;
    set.m_name = name;
    set.m_id = KyHash::Compute(name);
    set.m_handle = steam->GetActionSetHandle(name);
    // A repeated name replaces its entry, handle included, but leaves the default set as it was.
    m_actionSets[set.m_id] = set;
    if (m_defaultActionSetId == kInvalidId)
        m_defaultActionSetId = set.m_id;
    m_currentActionSetId = set.m_id;
    m_lastActionSetName = name;
}

void PlatformSteamControllerSchema::RegisterDigitalAction(const char* name)
{
    RegisterAction(name, "PlatformSteamControllerSchema::RegisterDigitalAction",
                   &IPlatformSteamInput::GetDigitalActionHandle, m_digitalActions);
}

void PlatformSteamControllerSchema::RegisterAnalogAction(const char* name)
{
    RegisterAction(name, "PlatformSteamControllerSchema::RegisterAnalogAction",
                   &IPlatformSteamInput::GetAnalogActionHandle, m_analogActions);
}

// getHandle picks the digital or analog lookup, so both kinds share these steps.
void PlatformSteamControllerSchema::RegisterAction(const char* name, const char* function,
                                                   uint64_t (IPlatformSteamInput::*getHandle)(const char*),
                                                   std::unordered_map<uint32_t, Action>& actions)
{
    IPlatformSteamInput* steam = PlatformSteamInput::Get();
    if (steam == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to register Steam Controller action %s",
              name ? name : "");
        return;
    }
    Action action;
    action.m_name = name;
    action.m_id = KyHash::Compute(name);
    action.m_actionSetId = m_currentActionSetId;
    action.m_handle = (steam->*getHandle)(name);
    // The key is the name's hash alone, so within one map the same name registered under a second
    // set replaces the first.
    actions[action.m_id] = action;
}

uint64_t PlatformSteamControllerSchema::GetActionSetHandle(uint32_t id) const
{
    auto it = m_actionSets.find(id);
    // ActivateActionSet takes 0 as nothing to send.
    return it == m_actionSets.end() ? 0 : it->second.m_handle;
}

uint32_t PlatformSteamControllerSchema::FindActionSetId(uint64_t handle) const
{
    // The map is keyed by id, so going back from a handle takes a scan.
    for (const auto& [id, set] : m_actionSets)
    {
        if (set.m_handle == handle)
            return id;
    }
    return kInvalidId;
}
