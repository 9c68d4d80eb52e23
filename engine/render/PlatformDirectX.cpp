/*
 * Owns the graphics system and the device made from it, along with the present parameters, the
 * display mode and the table of usable multisample levels. Create registers the system, and
 * CreateDevice then builds the device and fills the table. SetPresentParameters only stores
 * values, which ResetDevice hands to the existing device. CheckDeviceCapabilities needs a device
 * to succeed. All of this state is static, so there is one system and one device at a time.
 */
#include "engine/render/PlatformDirectX.h"

#include <cstdio>

#include "engine/core/KyLog.h"
#include "engine/core/PlatformSystemMemoryTracker.h"
#include "platform/gfx/PlatformGfxDevice.h"
#include "platform/gfx/PlatformGfxSystem.h"

bool PlatformDirectX::Create(PlatformGfxSystem* system)
{
    // A null system is refused without disturbing the one already registered.
    if (system == nullptr)
        return false;
    // From here on the system belongs to this class, and Destroy deletes it. Registering the same
    // system again keeps it and its device; a different one first tears down both.
    if (s_system != system)
        Destroy();
    s_system = system;
    return true;
}

uint32_t PlatformDirectX::GetMultisampleType(uint32_t level)
{
    // The level is an index, not a sample count: level 3 stands for 8 samples. Levels outside the
    // table give 0.
    static const uint32_t kSamples[kMultisampleLevels] = {0, 2, 4, 8, 16};
    return level < kMultisampleLevels ? kSamples[level] : 0;
}

void PlatformDirectX::SetPresentParameters(uint32_t width, uint32_t height, bool windowed, uint32_t refreshRate,
                                           bool verticalSync, const PlatformAntialiasingMode& mode)
{
    // A size of zero is raised to 1, so the back buffer is never described as empty.
    s_presentParams.m_backBufferWidth = width != 0 ? width : 1;
    s_presentParams.m_backBufferHeight = height != 0 ? height : 1;
    s_presentParams.m_windowed = windowed;
    // A refresh rate is passed on only for full screen; windowed mode stores 0.
    s_presentParams.m_fullscreenRefreshRate = windowed ? 0 : refreshRate;
    s_presentParams.m_presentationInterval = verticalSync ? kGfxPresentIntervalOne : kGfxPresentIntervalImmediate;
    // Only kind 1 asks the device for multisampling. For other kinds the back buffer has none, but
    // the mode is still remembered below.
    s_presentParams.m_multisampleType = mode.m_kind == 1 ? GetMultisampleType(mode.m_level) : kGfxMultisampleNone;
    s_presentParams.m_multisampleQuality = 0;
    s_antialiasingMode = mode;
}

bool PlatformDirectX::CreateDevice(PlatformWindow* window, uint32_t behaviourFlags,
                                   const PlatformGfxPresentParams& params)
{
    const char* function = "PlatformDirectX::CreateDevice";
    // The parameters are kept even if creation fails, and a later ResetDevice starts from them.
    // They replace whatever SetPresentParameters stored before.
    s_presentParams = params;
    const PlatformGfxPresentParams& p = s_presentParams;
    KyLog(kLogStatus, g_logChannelStartup, function, "behaviorFlags=0x%x", behaviourFlags);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params back buffer width=%u", p.m_backBufferWidth);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params back buffer height=%u", p.m_backBufferHeight);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params back buffer format=%u", p.m_backBufferFormat);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params back buffer count=%u", p.m_backBufferCount);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params multisample type=%u", p.m_multisampleType);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params multisample quality=%u",
          p.m_multisampleQuality);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params swap effect=%u", p.m_swapEffect);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params windowed=%u", p.m_windowed ? 1u : 0u);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params enable auto depth stencil=%u",
          p.m_enableAutoDepthStencil ? 1u : 0u);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params auto depth stencil format=%u",
          p.m_autoDepthStencilFormat);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params flags=0x%x", p.m_flags);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params fullscreen refresh rate hz=%u",
          p.m_fullscreenRefreshRate);
    KyLog(kLogStatus, g_logChannelStartup, function, "present params presentation interval=%u",
          p.m_presentationInterval);

    if (s_system == nullptr)
    {
        KyLog(kLogError, g_logChannelStartup, function, "CreateDevice returned 0x%x", kGfxErrNotAvailable);
        return false;
    }
    // The old device is deleted before the new one is requested, so a failure leaves no device
    // rather than the previous one. Clearing the pointer prevents a second delete in the failure
    // branch.
    delete s_device;
    s_device = nullptr;
    // The serial changes whether or not creation succeeds, because the old device is gone either
    // way.
    ++s_deviceSerial;
    const PlatformGfxResult result = s_system->CreateDevice(window, behaviourFlags, s_presentParams, &s_device);
    // Success needs both a good result and a device; a device returned along with an error is
    // deleted.
    if (result != kGfxOk || s_device == nullptr)
    {
        KyLog(kLogError, g_logChannelStartup, function, "CreateDevice returned 0x%x", result);
        delete s_device;
        s_device = nullptr;
    }
    else
    {
        KyLog(kLogStatus, g_logChannelStartup, function, "device: %s", s_device->GetDescription().c_str());
    }

    // The display mode and the multisample table come from the system, so both are updated even
    // when no device could be created.
    s_system->GetAdapterDisplayMode(s_displayMode);
    if (s_device)
    {
        PlatformSystemMemoryTracker::SetAvailableTextureMemory(s_device->GetAvailableTextureMem());
        // The device's renderer string stands in for the adapter's caption.
        PlatformSystemMemoryTracker::RecordAdapter(0, s_device->GetAvailableTextureMem(),
                                                   s_device->GetDescription().c_str());
    }

    // A level is supported when both windowed and full-screen back buffers
    // take its sample count; each entry holds the best level up to its own.
    uint32_t best = 0;
    // If levels 0, 1, 2 and 4 are supported but 3 is not, the table becomes 0, 1, 2, 2, 4: a
    // request for level 3 falls back to level 2.
    for (uint32_t level = 0; level < kMultisampleLevels; ++level)
    {
        uint32_t windowedQuality = 0, fullscreenQuality = 0;
        const uint32_t type = GetMultisampleType(level);
        if (s_system->CheckDeviceMultiSampleType(kGfxFormatX8R8G8B8, true, type, &windowedQuality) == kGfxOk &&
            s_system->CheckDeviceMultiSampleType(kGfxFormatX8R8G8B8, false, type, &fullscreenQuality) == kGfxOk &&
            windowedQuality > 0 && fullscreenQuality > 0)
            best = level;
        s_multisampleTable[level] = best;
    }
    return s_device != nullptr;
}

uint32_t PlatformDirectX::ChooseBehaviourFlags(bool multithreaded)
{
    PlatformGfxCaps caps;
    // Software vertex processing is the fallback when there is no system, when its capabilities
    // cannot be read, or when they lack hardware support.
    const bool hardware = s_system != nullptr && s_system->GetDeviceCaps(caps) == kGfxOk && caps.m_hardwareVertexProcessing;
    return (hardware ? kGfxCreateHardwareVertexProcessing : kGfxCreateSoftwareVertexProcessing) |
           (multithreaded ? kGfxCreateMultithreaded : 0u);
}

namespace
{
// A failed check: its error line, and the text for the user with the result
// the check stands for.
bool RefuseDevice(const char* function, const char* error, const char* userFormat, std::string& userMessage)
{
    KyLog(kLogError, g_logChannelStartup, function, "%s", error);
    char text[512];
    // The format must hold exactly one unsigned conversion, such as %x, for the result. Text
    // beyond 511 characters is cut off.
    std::snprintf(text, sizeof(text), userFormat, kGfxErrNotAvailable);
    userMessage = text;
    return false;
}
}  // namespace

bool PlatformDirectX::CheckDeviceCapabilities(PlatformGfxCaps& caps, std::string& userMessage)
{
    const char* function = "PlatformDirectX::CheckDeviceCapabilities";
    userMessage.clear();
    // The back buffer's and the depth buffer's formats are read from the
    // capabilities of the device, which knows what the driver gave it.
    caps = PlatformGfxCaps();
    // Without a device this counts as a failed query, and caps keeps its default values.
    const PlatformGfxResult capsResult = s_device ? s_device->GetDeviceCaps(caps) : kGfxErrNotAvailable;
    const bool haveCaps = capsResult == kGfxOk;

    KyLog(kLogStatus, g_logChannelStartup, function, "calling CheckDeviceType");
    // The limits are tested only on capabilities that were really read. Otherwise a failed query
    // could be reported as a missing format instead of reaching the last check.
    if (haveCaps && caps.m_backBufferChannelBits < 8)
        return RefuseDevice(function, "Failed to support 32-bit backbuffer",
                            "This game's supported Direct3D device type cannot be used with the default display "
                            "adapter. CheckDeviceType failed with result 0x%x. It might be possible to avoid this "
                            "error by resetting your computer.",
                            userMessage);

    KyLog(kLogStatus, g_logChannelStartup, function, "calling CheckDeviceFormat");
    // Both limits must be met: 24 depth bits with no stencil bits are refused just like 16 depth
    // bits.
    if (haveCaps && (caps.m_depthBits < 24 || caps.m_stencilBits < 8))
        return RefuseDevice(function, "Failed to support 24-bit z-buffer/8-bit stencil buffer.",
                            "This game's supported Direct3D device format does not support 24-bit depth and 8-bit "
                            "stencil. CheckDeviceFormat failed with result 0x%x. It might be possible to avoid this "
                            "error by resetting your computer.",
                            userMessage);

    KyLog(kLogStatus, g_logChannelStartup, function, "calling GetDeviceCaps");
    // This failure leaves the user message empty, so callers must go by the return value and not
    // by the text.
    if (!haveCaps)
    {
        KyLog(kLogError, g_logChannelStartup, function, "failed to get DX device caps");
        return false;
    }
    return true;
}

bool PlatformDirectX::ResetDevice()
{
    const char* function = "PlatformDirectX::ResetDevice";
    if (s_device == nullptr)
        return false;
    KyLog(kLogDebug, g_logChannelDefault, function, "Resetting d3d device");
    // The device object is kept across a reset, so the serial does not change here.
    PlatformGfxResult result = s_device->Reset(s_presentParams);
    KyLog(kLogDebug, g_logChannelDefault, function, "Device reset result: 0x%x (%s)", result, "<unknown>");
    // The second attempt is made only for an invalid call in full screen with a rate below 60,
    // which includes a stored rate of 0.
    if (result == kGfxErrInvalidCall && !s_presentParams.m_windowed && s_presentParams.m_fullscreenRefreshRate < 60)
    {
        KyLog(kLogDebug, g_logChannelDefault, function, "Retrying device reset with refresh rate 60Hz");
        // The new rate stays in the stored parameters, so later resets start with 60 until the
        // parameters are set again.
        s_presentParams.m_fullscreenRefreshRate = 60;
        result = s_device->Reset(s_presentParams);
        KyLog(kLogDebug, g_logChannelDefault, function, "Retry device reset result: 0x%x (%s)", result,
              "<unknown>");
    }
    // The display mode is read again even after a failed reset, so it reflects what the adapter
    // shows now.
    if (s_system)
        s_system->GetAdapterDisplayMode(s_displayMode);
    return result == kGfxOk;
}

uint32_t PlatformDirectX::GetSupportedMultisampleLevel(uint32_t level)
{
    // The answer is a level, not a sample count; GetMultisampleType turns it into one.
    return level < kMultisampleLevels ? s_multisampleTable[level] : 0;
}

void PlatformDirectX::Destroy()
{
    // The device goes before the system that created it.
    delete s_device;
    s_device = nullptr;
    ++s_deviceSerial;
    delete s_system;
    s_system = nullptr;
    // With the table cleared, each level is answered with 0 until CreateDevice fills it again. The
    // present parameters and the antialiasing mode are not reset.
    for (uint32_t& entry : s_multisampleTable)
        entry = 0;
    s_displayMode = PlatformGfxDisplayMode();
}
