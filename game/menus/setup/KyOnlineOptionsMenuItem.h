#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"
#include "game/online/KyInformPaletteMessage.h"

class KyGameSessionManagerBase;
class KyGameUserManagerBase;
class KyMenuItemImage;
class KyMenuItemInternalButton;
class KyMenuItemMarqueeLabel;
class KyMenuItemView;
class KyScreenFontRenderDelegate;

// One user's online options on the staging screen, on the player card's
// "onlineoptions" layout: offline, hosting a private or public session,
// searching and typing a join code; in a session, going offline, opening a
// private session to the public, making a public one private and inviting
// friends (not in a limited session, and disabled once the session is full).
// The item performs none of these: each button fires its event list with the
// item, and the owner reads the user from it and opens the online popup.
// The owner keeps it hidden, shows it with SetPage (1 in a network session,
// 0 otherwise) and hides it with InvalidatePage. Game thread only.
class KyOnlineOptionsMenuItem : public KyMenuItem
{
public:
    using Events = KyCallbackList<KyOnlineOptionsMenuItem*>;
    static constexpr int32_t kButtonSlots = 8;
    static constexpr int32_t kPageNone = -1;
    static constexpr int32_t kPageOffline = 0;
    static constexpr int32_t kPageSession = 1;
    // The network layer's session kind that offers going offline only.
    static constexpr uint32_t kLimitedSessionKind = 3;
    static constexpr int32_t kMaxSessionUsers = 4;

    Events m_onBack;
    Events m_onHostPrivate;
    Events m_onHostPublic;
    Events m_onSearch;
    Events m_onSearchJoinCode;
    Events m_onGoOffline;
    Events m_onOpenToPublic;
    Events m_onMakePrivate;
    Events m_onInvite;

    KyOnlineOptionsMenuItem(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions);
    ~KyOnlineOptionsMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The user the panel serves (-1 none, which releases the page);
    // byJoinSlot also finds a user who is leaving.
    void SetUser(int32_t user, bool byJoinSlot);
    // Builds the page unless it is the one built.
    void SetPage(int32_t page);
    void InvalidatePage() { m_page = kPageNone; }

    int32_t GetPanelUser() const { return m_panelUser; }
    int32_t GetPage() const { return m_page; }
    const char* GetUserName() const { return m_userName.CStr(); }
    const KyPaletteHandle& GetPalette() const { return m_palette; }
    // The frame of the panel clip (the number of buttons shown); 0 without one.
    int32_t GetPanelFrame() const;
    // The text key of the button in that slot; null for an empty slot.
    const char* GetButtonTextKey(int32_t slot) const;
    KyMenuItemInternalButton* GetButton(int32_t slot) const;
    int32_t GetInviteButtonIndex() const { return m_inviteButtonIndex; }
    // The slot that holds the user's focus; -1 none.
    int32_t GetFocusedSlot() const;
    KyMenuItemImage* GetCard() const { return m_card; }
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    void FocusItem(KyMenuItem* item, int32_t user) override;

private:
    struct ButtonSlot
    {
        const char* key = nullptr;
        Events KyOnlineOptionsMenuItem::*event = nullptr;
    };

    void BuildPage(int32_t page);
    void BuildPlayerCard();
    void PlaceButtons();
    void UpdateInviteButton();
    void ReleaseWidgets();
    int32_t AddPageButton(int32_t slot, const char* key, uint16_t iconFrame, Events KyOnlineOptionsMenuItem::*event);
    void PlayFocusSoundIfMoved(KyMenuItem* before);
    static void OnButtonPressed(void* self, int32_t user);
    static void ResetButtonClip(void* self, KyMenuItemInternalButton* button);

    KyGameUserManagerBase* m_userManager;
    KyGameSessionManagerBase* m_sessionManager;
    int32_t m_page = kPageNone;
    int32_t m_panelUser = -1;
    int32_t m_inviteButtonIndex = -1;
    KyPaletteHandle m_palette;
    KyStringFixed<64> m_userName;
    KyMenuItemView* m_view = nullptr;
    KyMenuItemImage* m_card = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KyScreenFontRenderDelegate* m_title = nullptr;
    KyMenuItemInternalButton* m_buttons[kButtonSlots] = {};
    ButtonSlot m_slots[kButtonSlots];
};
