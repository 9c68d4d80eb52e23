#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KySingleton.h"
#include "engine/ui/KyMenuListenerList.h"

class KyCameraOrthographic;
class KyEntity;
class KyGameUserManagerBase;
class KyInputDevice;
class KyMenuBase;
class KyMenuGamePad;
class KyRenderContext;
class KyRenderer;
class KyStateStack;
struct KyInputEvent;

// Owns every menu of the game. Menus are registered by name into one of three
// layers (0 front end and in-game menus, 1 options and guides, 2 errors and
// high-priority prompts); each layer is a state stack whose bottom state is an
// empty root menu registered first. Menus open and close only by name through
// the manager. Each frame the manager updates its two shared menu pads,
// routes one frame of input to the top menu of the highest active layer by
// that menu's input mode, publishes push-to-talk and updates the layers; it
// renders the layers under the menu camera and hands the pointer gestures of
// the input dispatcher to the top menu. The game's session side finds menus
// for received messages through FindRegisteredMenu and ReceiveSessionMessage.
// Game thread only.
class KyMenuManager : public KySingleton<KyMenuManager>
{
public:
    static constexpr int32_t kLayerCount = 3;
    // The gesture receivers' priority with the input dispatcher.
    static constexpr int32_t kGesturePriority = 3500;
    // Action edges are dropped while the pad clock has not passed this.
    static constexpr float kPadClockGate = 0.1f;

    KyMenuManager();
    ~KyMenuManager();
    KyMenuManager(const KyMenuManager&) = delete;
    KyMenuManager& operator=(const KyMenuManager&) = delete;

    // The menu is owned by the layer once registered; false (logged) when the
    // layer refuses it, the menu then stays the caller's.
    bool RegisterMenu(const char* name, KyMenuBase* menu, int32_t layer);
    void UnRegisterMenu(const char* name);
    void PushMenu(const char* name);
    // Only the top menu of its layer is popped.
    void PopMenu(const char* name);
    // Takes the menu off its layer wherever it stands.
    void RemoveMenu(const char* name);
    void PopAllMenus(int32_t layer);

    // The top menu of the highest active layer among 2 and 1, else layer 0's top.
    KyMenuBase* GetTopMenu() const;
    // The highest layer holding more than its root; 0 when none does.
    int32_t GetTopLayerIndex() const;
    bool IsMenuOnTop(const char* name) const;
    bool IsMenuActive(const char* name) const;
    bool IsMenuRegistered(const char* name) const { return FindLayer(name) >= 0; }
    bool IsLayerActive(int32_t layer) const;
    // Distance from the top of its layer (0 top); -1 when not stacked.
    int32_t GetMenuDepth(const char* name) const;
    bool AllMenusAllowPause() const;
    bool AnyMenuCountsAsOpen() const;
    // The user index the gestures use for the menu; false when there is none.
    static bool GetMenuUserIndex(const KyGameUserManagerBase* users, const KyMenuBase* menu, int32_t& out);
    // The shared pad's last device: one that no present user holds.
    KyInputDevice* GetLastMenuInputDevice() const;
    // The device of the shared pad's last press, held by a user or not.
    KyInputDevice* GetLastPressInputDevice() const;

    // The registered menu of that name (or name hash), the last layer that has it winning.
    KyMenuBase* FindRegisteredMenu(const char* name) const;
    KyMenuBase* FindRegisteredMenuByHash(KyHash hash) const;
    // A received session message 4-8 (the whole message, size bytes as
    // received) from the sender's session user index: checked against its
    // header and size, then handed to the menu named in it. False (logged for
    // a malformed message) when it was not applied.
    bool ReceiveSessionMessage(int32_t senderSessionUser, const uint8_t* message, uint32_t size);
    // A received game message 119: to the menu whose name hash stands at
    // bytes 8-11. False while there is no manager; true once it is handled.
    static bool ReceiveMenuMessage(int32_t senderSessionUser, const uint8_t* message, uint32_t size);

    void SetUserList(KyGameUserManagerBase* users);
    KyGameUserManagerBase* GetUserList() const { return m_users; }
    // With a camera: copied in, true; with null: back to a fresh camera, false.
    bool SetCamera(const KyCameraOrthographic* camera);
    const KyCameraOrthographic* GetCamera() const;
    bool ApplyCamera(KyRenderContext* context);

    void Tick(float dt);
    void Render(KyRenderer* renderer, KyRenderContext* context);
    void RouteInput();
    // One frame of one pad's input to the menu for the user.
    bool DispatchPadInput(KyMenuBase* menu, KyMenuGamePad* pad, int32_t user);
    void RegisterInputCallbacks();

    KyMenuGamePad& GetSharedPad() { return *m_sharedPad; }
    // The shared pad this tick: "MenuTextChat" pressed once the pad has run
    // longer than minClock seconds, and the mouse wheel's movement.
    bool WasTextChatPressed(float minClock) const;
    float GetSharedPadWheel() const;
    // The shared pad's pointer button (the left mouse button) is held.
    bool IsSharedPointerButtonDown() const;
    KyMenuGamePad& GetSingleDevicePad() { return *m_singleDevicePad; }
    int32_t GetControllingUserIndex() const { return m_controllingUser; }
    void SetControllingUserIndex(int32_t user) { m_controllingUser = user; }
    KyStateStack* GetLayer(int32_t layer) const;

    KyMenuListenerList<KyInputDevice*, KyMenuGamePad*>& GetMenuPadEventListeners() { return m_padEventListeners; }
    KyMenuListenerList<bool>& GetMenusChangedListeners() { return m_menusChangedListeners; }
    KyMenuListenerList<int32_t>& GetBeforePopAllListeners() { return m_beforePopAllListeners; }
    KyMenuListenerList<int32_t>& GetAfterPopAllListeners() { return m_afterPopAllListeners; }
    KyMenuListenerList<KyRenderer*, KyRenderContext*>& GetRenderListeners() { return m_renderListeners; }

private:
    struct Registry;

    // The layer a name is registered in; -1 when it is not.
    int32_t FindLayer(const char* name) const;
    // Moves with every change of the registrations and of the layers.
    uint64_t GetMenusStamp() const;
    void ResumeLowerTop(int32_t before);
    void AfterMenusChanged(bool updateUsers);
    static void ForwardPadEvent(void* self, KyInputDevice* device, KyMenuGamePad* pad);
    // The gesture receivers (the dispatcher's entity argument is unused).
    static bool OnTapGesture(KyEntity* entity, const KyInputEvent& event);
    static bool OnLongPressGesture(KyEntity* entity, const KyInputEvent& event);
    static bool OnTap2Gesture(KyEntity* entity, const KyInputEvent& event);
    static bool OnType6Gesture(KyEntity* entity, const KyInputEvent& event);
    static bool OnType4Gesture(KyEntity* entity, const KyInputEvent& event);
    static bool OnMoveGesture(KyEntity* entity, const KyInputEvent& event);
    bool HandleGesture(const KyInputEvent& event);

    KyMenuListenerList<KyInputDevice*, KyMenuGamePad*> m_padEventListeners;
    KyMenuListenerList<bool> m_menusChangedListeners;
    KyMenuListenerList<int32_t> m_beforePopAllListeners;
    KyMenuListenerList<int32_t> m_afterPopAllListeners;
    KyMenuListenerList<KyRenderer*, KyRenderContext*> m_renderListeners;
    KyGameUserManagerBase* m_users = nullptr;
    KyStateStack* m_layers[kLayerCount] = {};
    Registry* m_registry;
    int32_t m_controllingUser = 0;
    KyMenuGamePad* m_sharedPad;
    KyMenuGamePad* m_singleDevicePad;
    KyCameraOrthographic* m_camera;
    bool m_cameraSet = false;
};
