#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/core/KyStringFixed.h"

class IPlatformSteamInput;

// The game's Steam Input action sets and actions with the handles Steam gives
// for their names. Copyable: the device manager keeps its own copy.
class PlatformSteamControllerSchema
{
public:
    static constexpr uint32_t kInvalidId = 0xFFFFFFFFu;

    struct ActionSet
    {
        KyStringFixed<32> m_name;
        uint32_t m_id = kInvalidId;
        uint64_t m_handle = 0;
    };
    struct Action
    {
        KyStringFixed<32> m_name;
        uint32_t m_id = kInvalidId;
        uint32_t m_actionSetId = kInvalidId;
        uint64_t m_handle = 0;
    };

    void RegisterActionSet(const char* name);
    void RegisterAnalogAction(const char* name);
    void RegisterDigitalAction(const char* name);

    uint64_t GetActionSetHandle(uint32_t id) const;
    uint32_t FindActionSetId(uint64_t handle) const;
    uint32_t GetDefaultActionSet() const { return m_defaultActionSetId; }

    const std::unordered_map<uint32_t, ActionSet>& GetActionSets() const { return m_actionSets; }
    const std::unordered_map<uint32_t, Action>& GetDigitalActions() const { return m_digitalActions; }
    const std::unordered_map<uint32_t, Action>& GetAnalogActions() const { return m_analogActions; }

private:
    // Registers one action with the handle Steam gives for its name; function names the caller in the log.
    void RegisterAction(const char* name, const char* function, uint64_t (IPlatformSteamInput::*getHandle)(const char*),
                        std::unordered_map<uint32_t, Action>& actions);

    std::unordered_map<uint32_t, ActionSet> m_actionSets;
    std::unordered_map<uint32_t, Action> m_digitalActions;
    std::unordered_map<uint32_t, Action> m_analogActions;
    uint32_t m_defaultActionSetId = kInvalidId;
    uint32_t m_currentActionSetId = kInvalidId;
    KyStringFixed<32> m_lastActionSetName;
};
