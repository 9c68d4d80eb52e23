#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuItemListBoxItem.h"

class KyButtonHelpRenderDelegate;
class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemListBox;

// One row of the sponsor list: a signed-in user's name, yellow while it is
// the highlighted row and white otherwise, and the active user index it
// stands for (-1 until set).
class KyChooseSponsorListBoxItem : public KyMenuItemListBoxItem
{
public:
    static constexpr uint32_t kHighlightedColour = 0xFFFF00FFu;
    static constexpr uint32_t kNormalColour = 0xFFFFFFFFu;

    KyChooseSponsorListBoxItem(float width, float height);

    // Null means empty.
    void SetText(const char* text);
    const char* GetText() const { return m_text.CStr(); }
    void SetUserSlot(int32_t user) { m_userSlot = user; }
    int32_t GetUserSlot() const { return m_userSlot; }
    uint32_t GetTextColour() const { return IsSelected() ? kHighlightedColour : kNormalColour; }

    void Render(KyRenderer* renderer, KyRenderContext* context) override;

private:
    KyStringFixed<0> m_text;
    int32_t m_fontIndex = 0;
    int32_t m_userSlot = -1;
};

// The confirmation panel on which a guest who joins without an account of
// their own picks the signed-in user who sponsors them: a list of the active
// users with a platform user, an OK and a Cancel prompt, on the player card's
// "confirmation" layout. Its owner fills the two callbacks, shows it, drives
// it (navigation comes to the item; select and back are the owner's, which
// reads GetSelectedSponsor) and hides it before it goes. A tap on a prompt
// calls its callback with the tapping user. Game thread only.
class KyChooseSponsorMenuItem : public KyMenuItem
{
public:
    using Callback = bool (*)(void* context, int32_t user);
    static constexpr float kRowWidth = 260.0f;
    static constexpr float kRowHeight = 36.0f;
    static constexpr float kRowScale = 0.7329132f;
    static constexpr float kPromptScale = 0.4886088f;

    explicit KyChooseSponsorMenuItem(KyGameUserManagerBase* users);
    ~KyChooseSponsorMenuItem() override;

    void SetAcceptCallback(void* context, Callback callback)
    {
        m_acceptContext = context;
        m_accept = callback;
    }
    void SetCancelCallback(void* context, Callback callback)
    {
        m_cancelContext = context;
        m_cancel = callback;
    }
    // Builds the panel and its rows once; nothing while shown.
    void Show();
    void Hide();
    bool IsShown() const { return m_shown; }
    // The selected row's active user index; -1 without a selection.
    int32_t GetSelectedSponsor() const;
    KyMenuItemListBox* GetList() const { return m_list; }
    KyMenuItemButtonHelp* GetOkHelp() const { return m_okHelp; }
    KyMenuItemButtonHelp* GetCancelHelp() const { return m_cancelHelp; }

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    bool OnNavigate(int32_t user, int32_t direction) override;

private:
    void TearDown();
    static bool OnOkTapped(void* self, int32_t user);
    static bool OnCancelTapped(void* self, int32_t user);

    void* m_acceptContext = nullptr;
    Callback m_accept = nullptr;
    void* m_cancelContext = nullptr;
    Callback m_cancel = nullptr;
    KyGameUserManagerBase* m_userManager;
    bool m_shown = false;
    KyMenuItemImage* m_panel = nullptr;
    KyMenuItemListBox* m_list = nullptr;
    KyMenuItemButtonHelp* m_okHelp = nullptr;
    KyMenuItemButtonHelp* m_cancelHelp = nullptr;
    KyButtonHelpRenderDelegate* m_okDelegate = nullptr;
    KyButtonHelpRenderDelegate* m_cancelDelegate = nullptr;
};
