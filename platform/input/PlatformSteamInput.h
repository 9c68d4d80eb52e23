#pragma once

#include <cstdint>

// The Steam Input calls the pad code makes. This platform has no Steam
// Input: Get() returns null until something installs an implementation
// (tests install a fake), and every caller then skips its calls.
class IPlatformSteamInput
{
public:
    static constexpr int32_t kMaxControllers = 16;
    static constexpr int32_t kMaxOrigins = 8;

    virtual ~IPlatformSteamInput() = default;
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual void RunFrame() = 0;
    // Fills up to kMaxControllers handles; returns how many.
    virtual int32_t GetConnectedControllers(uint64_t* handles) = 0;
    virtual uint64_t GetActionSetHandle(const char* name) = 0;
    virtual void ActivateActionSet(uint64_t controller, uint64_t actionSet) = 0;
    virtual uint64_t GetCurrentActionSet(uint64_t controller) = 0;
    virtual uint64_t GetDigitalActionHandle(const char* name) = 0;
    virtual bool GetDigitalActionData(uint64_t controller, uint64_t action) = 0;
    // Fills up to kMaxOrigins origins; returns how many.
    virtual int32_t GetDigitalActionOrigins(uint64_t controller, uint64_t actionSet, uint64_t action,
                                            int32_t* origins) = 0;
    virtual uint64_t GetAnalogActionHandle(const char* name) = 0;
    virtual void GetAnalogActionData(uint64_t controller, uint64_t action, float& x, float& y) = 0;
    virtual const char* GetGlyphPNGForActionOrigin(int32_t origin, int32_t size, uint32_t flags) = 0;
    virtual int32_t GetInputTypeForHandle(uint64_t controller) = 0;
    virtual void TriggerVibrationExtended(uint64_t controller, uint16_t slow, uint16_t fast, uint16_t left,
                                          uint16_t right) = 0;
    virtual void SetLEDColor(uint64_t controller, uint8_t red, uint8_t green, uint8_t blue, uint32_t flags) = 0;
    virtual bool ShowBindingPanel(uint64_t controller) = 0;
};

namespace PlatformSteamInput
{
IPlatformSteamInput* Get();
// Installs an implementation (not owned); null removes it.
void Set(IPlatformSteamInput* steamInput);
}  // namespace PlatformSteamInput
