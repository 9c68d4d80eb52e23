#pragma once

#include <array>
#include <unordered_map>

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"

class PlatformSteamControllerSchema;

// One physical input of a Steam action: kind -1 none, 0 pad button (value is
// a pad button bit), 5 glyph image (value is the image's path text).
struct KySteamInputOrigin
{
    int32_t m_kind = -1;
    int32_t m_controllerType = -1;
    intptr_t m_value = 0;
};

// A Steam Input pad's actions: input type 1 like a pad, told apart by its type record.
class KySteamControllerInputDeviceData : public KyInputDeviceData
{
public:
    struct Analog
    {
        float m_x = 0.0f;
        float m_y = 0.0f;
    };

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    int32_t GetInputType() const override { return kInputTypePad; }

    bool IsDigitalActionDown(uint32_t id) const;
    Analog GetAnalogAction(uint32_t id) const;
    bool GetDigitalActionOrigin(uint32_t id, uint32_t index, KySteamInputOrigin& out) const;

    void SetActionSet(uint32_t id) { m_actionSetId = id; }
    uint32_t GetActionSet() const { return m_actionSetId; }
    void SetDigitalAction(uint32_t id, bool state, const KySteamInputOrigin& first, const KySteamInputOrigin& second);
    void SetAnalogAction(uint32_t id, float x, float y) { m_analog[id] = {x, y}; }
    // Forgets every digital state; analog values and origins stay.
    void ClearFrameState() { m_digital.clear(); }

private:
    uint32_t m_actionSetId = 0xFFFFFFFFu;
    std::unordered_map<uint32_t, bool> m_digital;
    std::unordered_map<uint32_t, Analog> m_analog;
    std::unordered_map<uint32_t, std::array<KySteamInputOrigin, 2>> m_origins;
};

// A controller that Steam Input serves, read as named actions.
class PlatformSteamControllerInputDevice : public KyInputDevice
{
public:
    PlatformSteamControllerInputDevice(uint64_t controller, const PlatformSteamControllerSchema* schema);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Poll(bool clear) override;
    void SetRumble(const KyRumbleRequest& request) override;
    void SetLight(uint32_t colour) override;
    KyStringFixed<64> GetName() const override;

    int32_t GetControllerType() const;
    void ActivateActionSet(uint32_t id);
    bool ShowBindingPanel();
    uint64_t GetControllerHandle() const { return m_controller; }
    const KySteamControllerInputDeviceData& GetSteamData() const { return m_steamData; }

    static KySteamInputOrigin DescribeOrigin(int32_t inputType, int32_t origin);
    static int32_t ControllerTypeFromInputType(int32_t inputType);

private:
    uint64_t m_controller;
    const PlatformSteamControllerSchema* m_schema;
    uint32_t m_actionSetId = 0xFFFFFFFFu;
    KySteamControllerInputDeviceData m_steamData;
};
