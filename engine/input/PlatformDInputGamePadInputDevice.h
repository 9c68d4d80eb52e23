#pragma once

#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformDirectInput.h"

// DirectInput button index to pad button masks, and the axis mapping.
class PlatformInputPadButtonMap
{
public:
    PlatformInputPadButtonMap(std::initializer_list<uint16_t> entries, uint32_t count);
    virtual ~PlatformInputPadButtonMap() = default;
    // Sticks from the raw axes (-1000..1000, y turned to point up).
    virtual void MapAxes(const PlatformJoystickState& state, float& leftX, float& leftY, float& rightX, float& rightY,
                         uint16_t& buttons) const;
    void MapButton(uint32_t index, bool pressed, uint16_t& buttons) const;

private:
    uint32_t m_entryCount;
    uint32_t m_entriesFilled;
    uint16_t m_entries[16] = {};
};

// A pad read through DirectInput (an SDL joystick that is no game controller).
class PlatformDInputGamePadInputDevice : public KyInputDevice
{
public:
    static constexpr int32_t kRumbleResendCalls = 120;

    explicit PlatformDInputGamePadInputDevice(PlatformDirectInputDefs::DeviceEntry* entry);
    ~PlatformDInputGamePadInputDevice() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Poll(bool clear) override;
    void SetRumble(const KyRumbleRequest& request) override;
    KyStringFixed<64> GetName() const override { return m_name; }

    // Names the pad and picks its controller type and button map from its
    // product name and ids.
    void IdentifyDevice();
    void ConvertState();
    const KyGamePadInputDeviceData& GetPadData() const { return m_padData; }

    // The five shared maps, made by the first pad and released with the last.
    static const PlatformInputPadButtonMap* GetDefaultMap();
    static const PlatformInputPadButtonMap* GetLogitechMap();
    static const PlatformInputPadButtonMap* GetNykoMap();
    static const PlatformInputPadButtonMap* GetBluetoothXboxMap();
    static const PlatformInputPadButtonMap* GetHoriSMap();
    const PlatformInputPadButtonMap* GetButtonMap() const { return m_map; }

private:
    // A pad of no known kind: the generic name suffix and the default map.
    void UseGenericMap();

    KyStringFixed<64> m_name;
    PlatformDirectInputDefs::DeviceEntry* m_entry;
    const PlatformInputPadButtonMap* m_map = nullptr;
    PlatformJoystickState m_raw;
    KyRumbleRequest m_lastRumble;
    int32_t m_rumbleCalls = 0;
    KyGamePadInputDeviceData m_padData;
};
