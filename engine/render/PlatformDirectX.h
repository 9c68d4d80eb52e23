#pragma once

#include <cstdint>
#include <iosfwd>  // std::string, declared only: its users include <string>

#include "platform/gfx/PlatformGfxTypes.h"

class PlatformGfxDevice;
class PlatformGfxSystem;
class PlatformWindow;

// The antialiasing choice: kind 1 multisamples the back buffer at the level
// (0 none, 1 two samples, 2 four, 3 eight, 4 sixteen); any other kind does not.
struct PlatformAntialiasingMode
{
    uint32_t m_kind = 0;
    uint32_t m_level = 0;
};

// The process-wide graphics system and its one device, with the presentation
// parameters they were made with. Start-up creates the system (the OpenGL one
// with a window, the null one headless), fills the parameters and creates the
// device; display changes set new parameters and reset it.
class PlatformDirectX
{
public:
    static constexpr uint32_t kMultisampleLevels = 5;

    // Takes the graphics system (replacing and destroying any earlier one with
    // its device); false for null.
    static bool Create(PlatformGfxSystem* system);
    // Back buffer width x height (0 becomes 1), windowed or full screen at the
    // refresh rate (0 when windowed), one presentation per refresh with
    // vertical sync or immediate, multisampled per the mode.
    static void SetPresentParameters(uint32_t width, uint32_t height, bool windowed, uint32_t refreshRate,
                                     bool verticalSync, const PlatformAntialiasingMode& mode);
    // Creates the device for the window (null headless) with the parameters,
    // which become the stored ones; reads the display mode and the
    // multisampling each level gets. Logged.
    static bool CreateDevice(PlatformWindow* window, uint32_t behaviourFlags, const PlatformGfxPresentParams& params);
    // The behaviour flags a device is created with: hardware vertex processing
    // when the system reports any vertex processing of its own, else software;
    // and multithreaded when asked for.
    static uint32_t ChooseBehaviourFlags(bool multithreaded);
    // Checks the created device for what the engine needs: a 32-bit back buffer
    // (8 bits a colour channel), a 24-bit depth and 8-bit stencil buffer, and
    // readable capabilities, which caps receives. Each check is logged; on a
    // failure false, with the text the user is shown in userMessage (empty when
    // there is none to show).
    static bool CheckDeviceCapabilities(PlatformGfxCaps& caps, std::string& userMessage);
    // Resets the device with the stored parameters; a full-screen reset below
    // 60 Hz refused as an invalid call is tried once more at 60 Hz.
    static bool ResetDevice();
    // The highest supported level not above the one given (0-4); 0 above 4.
    static uint32_t GetSupportedMultisampleLevel(uint32_t level);
    // Releases the device, then the system.
    static void Destroy();

    static PlatformGfxSystem* GetSystem() { return s_system; }
    static PlatformGfxDevice* GetDevice() { return s_device; }
    // Changes with every device created, so that holders of device resources
    // can tell whether their device is still the one in use.
    static uint32_t GetDeviceSerial() { return s_deviceSerial; }
    static PlatformGfxPresentParams& GetPresentParameters() { return s_presentParams; }
    static const PlatformGfxDisplayMode& GetDisplayMode() { return s_displayMode; }
    static const PlatformAntialiasingMode& GetAntialiasingMode() { return s_antialiasingMode; }
    // The sample count of a level (0 for none and for unknown levels).
    static uint32_t GetMultisampleType(uint32_t level);

private:
    static inline PlatformGfxSystem* s_system = nullptr;
    static inline PlatformGfxDevice* s_device = nullptr;
    static inline uint32_t s_deviceSerial = 0;
    static inline PlatformGfxPresentParams s_presentParams;
    static inline PlatformGfxDisplayMode s_displayMode;
    static inline PlatformAntialiasingMode s_antialiasingMode;
    static inline uint32_t s_multisampleTable[kMultisampleLevels] = {};
};
