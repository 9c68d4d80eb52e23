#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"

class KyInputDevice;
class KyRenderer;
class KyRenderContext;
class PlatformDInputGamePadInputDevice;
class PlatformHidDeviceManager;
class PlatformHidGamePadInputDevice;
class PlatformKeyboardInputDevice;
class PlatformMouseInputDevice;
class PlatformSteamControllerDeviceManager;
class PlatformSteamControllerInputDevice;
class KyTexture;
class PlatformSteamControllerSchema;
class PlatformXInputDeviceManager;
class PlatformXInputGamePadInputDevice;

// The one owner of every input device. Looks for new devices every frame on
// four platforms in a fixed order (Steam Input, XInput, DirectInput, HID),
// polls them in a fixed order and clears their per-tick state after each game
// tick. Global device index: Steam pads, XInput pads, DirectInput pads, HID
// pads, then the keyboard, then the mouse. Game thread only.
// The picture of one control of a device (a controller service's own glyph
// of a button or pad), drawn by the button-help glyphs of the menus.
struct PlatformInputDeviceImage
{
    KyTexture* m_texture = nullptr;
    float m_width = 0.0f;
    float m_height = 0.0f;
};

class PlatformInputDeviceManager : public KySingleton<PlatformInputDeviceManager>
{
public:
    using DeviceAddedListeners = KyCallbackList<KyInputDevice*>;
    using CharacterListeners = KyCallbackList<const char*, bool*>;
    using KeyDownFilters = KyCallbackList<uint32_t, bool*>;

    PlatformInputDeviceManager();
    virtual ~PlatformInputDeviceManager();

    PlatformInputDeviceManager(const PlatformInputDeviceManager&) = delete;
    PlatformInputDeviceManager& operator=(const PlatformInputDeviceManager&) = delete;

    void Update(float dt);
    void EndTick();
    void FindDevices();

    int32_t GetDeviceCount() const;
    KyInputDevice* GetDevice(int32_t index) const;
    KyInputDevice* FindFirstConnectedGamePad() const;

    KyStringFixed<64> GetKeyName(uint32_t key) const;
    void SetKeyName(uint32_t key, const char* name);

    // The image of a bound control (pad type and the binding's value), for
    // bindings the input layer reports as device images. No device here has
    // pictures of its own; whoever has them (the game's content) registers
    // them. A null texture removes the image. The manager does not own them.
    bool GetBindingImage(int32_t padType, int32_t value, PlatformInputDeviceImage& out) const;
    void SetBindingImage(int32_t padType, int32_t value, const PlatformInputDeviceImage& image);

    // Draws the software cursor over the game.
    void RenderCursor(KyRenderer* renderer, KyRenderContext* context);
    // What the engine draws after the game's render: the cursor.
    void DrawOverlays(KyRenderer* renderer, KyRenderContext* context) { RenderCursor(renderer, context); }
    void SetSteamInputSchema(const PlatformSteamControllerSchema& schema);

    // Game ticks ended since the manager was made.
    uint64_t GetEndTickCount() const { return m_endTickCount; }
    PlatformHidDeviceManager* GetHidDeviceManager() const { return m_hidManager; }
    PlatformKeyboardInputDevice* GetKeyboard() const { return m_keyboard; }
    PlatformMouseInputDevice* GetMouse() const { return m_mouse; }

    DeviceAddedListeners m_deviceAddedListeners;
    CharacterListeners m_characterListeners;
    KeyDownFilters m_keyDownFilters;

private:
    static void OnCharacter(void* self, const char* character, bool* handled);
    static void OnKeyDown(void* self, uint32_t key, bool* consumed);
    void AddDevice(KyInputDevice* device);

    PlatformXInputDeviceManager* m_xinputManager = nullptr;
    PlatformSteamControllerDeviceManager* m_steamManager = nullptr;
    PlatformHidDeviceManager* m_hidManager = nullptr;
    // The pads of each kind and the binding images, defined in
    // PlatformInputDeviceManager.cpp so that this header, included by many
    // files, needs no standard containers.
    struct Lists;
    Lists* m_lists;  // owned
    PlatformKeyboardInputDevice* m_keyboard = nullptr;
    PlatformMouseInputDevice* m_mouse = nullptr;
    KyStringFixed<64>* m_keyNames = nullptr;
    uint64_t m_endTickCount = 0;
};
