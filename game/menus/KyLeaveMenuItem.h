#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuListenerList.h"

class KyGameUserManagerBase;
class KyMenuItemImage;
class KyMenuItemView;

// The pause menu's "leave" panel: a column of buttons in the pause clip of
// "ui.playersetup" with an optional extra choice, drop out (only while more
// than one local player takes part), exit to the desktop, quit to the main
// menu and cancel. Each button fires an event the pause menu listens to; the
// item itself leaves nothing. Back fires the cancel event.
class KyLeaveMenuItem : public KyMenuItem
{
public:
    // The buttons, top to bottom.
    enum Button : int32_t
    {
        kButtonExtra = 0,
        kButtonDropOut,
        kButtonExitToDesktop,
        kButtonQuitToMainMenu,
        kButtonCancel,
        kButtonCount
    };
    class InternalButton : public KyMenuItemInternalButton
    {
    public:
        int16_t m_colourIndex = 3;
    };

    explicit KyLeaveMenuItem(KyGameUserManagerBase* users);
    ~KyLeaveMenuItem() override;

    void Tick(float dt) override;
    void Destroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnBack(int32_t user) override;

    // Builds the panel for the user and focuses cancel.
    void Show(int32_t user, void* extraObject, void (*extraFunction)(void*, int32_t), uint32_t extraTextId);
    void Hide();
    int32_t GetUserIndex() const { return m_userIndex; }
    InternalButton* GetButton(int32_t button) const
    {
        return button >= 0 && button < kButtonCount ? m_buttons[button] : nullptr;
    }
    // The focused button for the user; -1 none.
    int32_t GetFocusedButton(int32_t user) const;
    // The frame of the "pause" clip (the number of buttons); 0 while hidden.
    int32_t GetPanelFrame() const { return m_panelFrame; }

    KyMenuListenerList<int32_t>& GetCancelListeners() { return m_onCancel; }
    KyMenuListenerList<int32_t>& GetDropOutListeners() { return m_onDropOut; }
    KyMenuListenerList<int32_t>& GetQuitToMainMenuListeners() { return m_onQuitToMainMenu; }
    KyMenuListenerList<int32_t>& GetExitToDesktopListeners() { return m_onExitToDesktop; }

private:
    void DestroyButtons();
    static void OnButtonAccepted(void* self, int32_t user);
    static void OnButtonRefresh(void* self, KyMenuItemInternalButton* button);

    KyMenuListenerList<int32_t> m_onCancel;
    KyMenuListenerList<int32_t> m_onDropOut;
    KyMenuListenerList<int32_t> m_onQuitToMainMenu;
    KyMenuListenerList<int32_t> m_onExitToDesktop;
    KyGameUserManagerBase* m_users;
    int32_t m_userIndex = -1;
    void* m_extraObject = nullptr;
    void (*m_extraFunction)(void*, int32_t) = nullptr;
    uint32_t m_extraTextId = 0;
    int32_t m_panelFrame = 0;
    bool m_ticking = false;
    bool m_destroyPending = false;
    KyMenuItemImage* m_clip = nullptr;
    KyMenuItemView* m_view = nullptr;
    InternalButton* m_buttons[kButtonCount] = {};
};
