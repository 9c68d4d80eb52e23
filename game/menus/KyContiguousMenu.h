#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuBase.h"

class IKyGameFlow;
class IKyMenuSessionLink;
class KyGameUserManagerBase;
class KyMenuManager;

// "ContiguousMenu": the host of the front end's seven full-screen pages (the
// rows of KyContiguousMenuDefs::kMenuLocations). Once the default resource
// queue is idle it loads them one after another in table order, stacks them
// all on its menu layer at their places on one plane, and moves between them
// by bringing the target to the top of the layer and panning the menu camera
// to it (a cut behind the loading screen for the long moves). Only the
// screens in view tick and draw. The game flow asks for screens by name with
// QueueTransition (played once loading is done); the screens move on among
// themselves with TransitionToScreen.
class KyContiguousMenu : public KyMenuBase
{
public:
    static constexpr int32_t kTransitionPan = 0;
    static constexpr int32_t kTransitionCut = 1;
    static constexpr int32_t kTransitionBehindLoadingScreen = 2;
    static constexpr int32_t kLoadNotEntered = -2;
    static constexpr int32_t kLoadWaiting = -1;
    // Share of the remaining distance a pan covers per tick, and the distance
    // below which it snaps onto the target.
    static constexpr float kPanShare = 0.2f;
    static constexpr float kPanSnapDistance = 0.1f;
    static constexpr float kCameraWidth = 1280.0f;
    static constexpr float kCameraHeight = 720.0f;

    KyContiguousMenu(IKyGameFlow* game, KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyContiguousMenu() override;

    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void Tick(float dt) override;

    // Pushes the host when it is on no layer, then keeps the name for the
    // first tick after loading.
    void QueueTransition(const char* name);
    // Brings a stacked screen to the top and moves the camera to it; nothing
    // for a screen that is not stacked or already on top of its layer.
    void TransitionToScreen(const char* name);
    // The registered menu of that name (any layer) or of that table row;
    // null without a menu manager, a name, or for a row outside 0-6.
    KyMenuBase* FindScreen(const char* name) const;
    KyMenuBase* GetScreen(int32_t index) const;
    // The table screen nearest the top of its layer; "" when none is stacked.
    const char* GetCurrentScreenName() const;
    // The table row of the current screen; -1 none.
    int32_t GetCurrentScreenIndex() const { return m_currentScreen; }
    int32_t GetLoadIndex() const { return m_loadIndex; }
    bool IsLoaded() const { return m_loaded; }
    int32_t GetTransitionMode() const { return m_transitionMode; }
    size_t GetPendingCount() const { return m_pendingScreens.size(); }
    bool IsScreenInView(int32_t index) const { return index >= 0 && index < kScreenCount && m_inView[index]; }
    const KyCameraOrthographic& GetCamera() const { return m_camera; }

    // One screen makes way for another: through the host when it stands on
    // its layer, else (a screen pushed on its own) the first is removed and
    // the second pushed.
    static void MoveToScreen(KyMenuManager* menus, const char* from, const char* to);
    // The host registered with the menu manager; null without one.
    static KyContiguousMenu* Find(KyMenuManager* menus);

    // A screen's in-view flag: only screens in view tick and draw.
    static void SetScreenInView(KyMenuBase* screen, bool inView);

private:
    static constexpr int32_t kScreenCount = 7;

    void UpdateLoading();
    void FinishLoading();
    void UpdateCamera();
    // Moves the camera (per the transition mode) and answers whether it
    // arrived at the target in this tick.
    bool MoveCamera(float targetX, float targetY);
    void OnCameraArrived();
    void SetInView(int32_t index, bool inView);
    void SetPresenceFor(const char* screenName);
    int32_t FindTopScreenIndex() const;
    // Takes the screen off its layer when it stands there and pushes it again.
    void RestackScreen(const char* name);
    static void OnBeforePopAll(void* self, int32_t layer);
    static void OnAfterPopAll(void* self, int32_t layer);

    IKyGameFlow* m_game;
    KyMenuManager* m_menuManager;
    KyCameraOrthographic m_camera;
    float m_cameraOffset[2] = {0.0f, 0.0f};
    int32_t m_transitionMode = kTransitionPan;
    int32_t m_loadIndex = kLoadNotEntered;
    int32_t m_currentScreen = -1;
    bool m_loaded = false;
    bool m_cameraPlaced = false;
    bool m_inView[kScreenCount] = {};
    std::vector<KyStringFixed<64>> m_pendingScreens;
};
