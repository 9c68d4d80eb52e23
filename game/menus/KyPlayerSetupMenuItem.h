#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemImage;
class KyScreenFontRenderDelegate;

// One user's panel of the player setup screen: the player card of clip
// "ui.playersetup" (label "card") with the user's name, the ready and away
// badges, and the empty slot's text. The setup panel (start mode 0) takes its
// user's accept as "ready" and, while ready, a back as "not ready"; the
// screen owns the ready flags and tells the panel which badge to show. The
// lockbox panel (start mode 2) stands beside it, hidden until lockboxes are
// opened. Equipment, item editing and the lockbox states grow here.
class KyPlayerSetupMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kClipName = "ui.playersetup";
    static constexpr const char* kCardLabel = "card";
    static constexpr int32_t kStartSetup = 0;
    static constexpr int32_t kStartLockboxLevel = 1;
    static constexpr int32_t kStartLockbox = 2;
    // The panel state record of a peer's panel (message 126's body).
    static constexpr uint32_t kStateRecordSize = 36;

    explicit KyPlayerSetupMenuItem(int32_t startMode);
    ~KyPlayerSetupMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    void Destroy() override;

    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;

    int32_t GetStartMode() const { return m_startMode; }
    void SetPanelMode(int32_t mode) { m_panelMode = mode; }
    int32_t GetPanelMode() const { return m_panelMode; }
    // -1: no user (the panel shows its empty text).
    void SetUser(int32_t user);
    void ClearUser() { SetUser(-1); }
    int32_t GetUserIndex() const { return m_user; }
    void SetUserName(const char* name);
    const char* GetUserName() const { return m_userName.CStr(); }
    void SetNotFromNodeMap(int32_t value) { m_notFromNodeMap = value; }
    int32_t GetNotFromNodeMap() const { return m_notFromNodeMap; }
    // A remote user on another screen or busy.
    void SetAway(bool away);
    bool IsAway() const { return m_away; }
    void SetScreenActive(bool active) { m_screenActive = active; }
    bool IsScreenActive() const { return m_screenActive; }
    void ShowReady(bool ready);
    bool IsReadyShown() const { return m_readyShown; }
    // What an empty panel shows: "none" or "standby" (another machine's user may come).
    void SetEmptyText(const char* key);
    const char* GetEmptyText() const { return m_emptyText.CStr(); }
    void SetPreviewShown(bool shown) { m_previewShown = shown; }
    bool IsPreviewShown() const { return m_previewShown; }
    // A peer's panel state for this panel's user (the record after the user byte).
    bool OnInformUserState(const uint8_t* record, uint32_t size);
    uint32_t GetReceivedStateCount() const { return m_receivedStates; }
    void RequestStateBroadcast() { ++m_broadcastRequests; }
    uint32_t GetBroadcastRequestCount() const { return m_broadcastRequests; }

    // The user's events: ready, not ready.
    KyCallbackList<int32_t>& GetReadyEvent() { return m_ready; }
    KyCallbackList<int32_t>& GetNotReadyEvent() { return m_notReady; }

    KyMenuItemImage* GetCard() const { return m_card; }

private:
    void ShowBadge(const char* name, bool shown);
    const char* EmptyTextKey() const;
    void AttachTexts();

    KyMenuItemImage* m_card = nullptr;
    KyScreenFontRenderDelegate* m_nameText = nullptr;
    KyScreenFontRenderDelegate* m_emptyTextDelegate = nullptr;
    KyCallbackList<int32_t> m_ready;
    KyCallbackList<int32_t> m_notReady;
    KyStringFixed<256> m_userName;
    KyStringFixed<32> m_emptyText;
    int32_t m_startMode;
    int32_t m_panelMode = 0;
    int32_t m_user = -1;
    int32_t m_notFromNodeMap = -1;
    uint32_t m_receivedStates = 0;
    uint32_t m_broadcastRequests = 0;
    bool m_away = false;
    bool m_screenActive = false;
    bool m_readyShown = false;
    bool m_previewShown = false;
};
