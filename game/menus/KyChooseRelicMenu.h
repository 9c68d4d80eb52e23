#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "game/menus/KyPostLevelScreenBase.h"

class KyInventoryItem;
class KyPlayerSetupMenuItem;

// "ChooseRelicMenu": after a level, every user whose profile has a relic
// choice pending picks one reward on a player setup panel in its relic
// choice (panel mode 2). Remote users' panels follow their owners' cursor
// (message 159, every 2 s, at once after a move). The host's ready timer
// ("ChooseRelicMenu", 30 s, at once when every user has chosen) decides when
// the screen is left: the host sends message 158 (local delivery, so the host
// acts on its own copy too); every machine then commits the choice of its
// users who did not choose, covers the screen with the loading screen and
// calls its exit listeners (the done event). Game thread only.
class KyChooseRelicMenu : public KyPostLevelScreenBase
{
public:
    static constexpr const char* kMenuName = "ChooseRelicMenu";
    // The animation file of the chooser's card.
    static constexpr const char* kAnimFile = "ui_postrun";
    static constexpr const char* kPlaylist = "postgame";
    static constexpr uint8_t kMsgLeave = 158;
    static constexpr uint32_t kLeaveSize = 5;
    static constexpr uint8_t kMsgCursor = 159;
    static constexpr uint32_t kCursorSize = 6;
    static constexpr float kReadySeconds = 30.0f;
    static constexpr float kCursorSeconds = 2.0f;
    static constexpr int32_t kPanelCount = 4;
    // Panel mode of the relic choice.
    static constexpr int32_t kPanelModeRelic = 2;

    KyChooseRelicMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyChooseRelicMenu() override = default;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool AllowsPause() override { return false; }
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;

    // Message 158: every machine leaves (only the session's host may send it).
    bool OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // Message 159: a remote user's cursor.
    bool OnCursorMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // The session's user left event: the user's panel goes at once.
    void OnUserLeaving(KyGameUserBase* user);

    bool IsActive() const { return m_active; }
    bool IsExitPending() const { return m_exitPending; }
    bool HasChosen(int32_t user) const { return user >= 0 && user < kPanelCount && m_chosen[user]; }
    KyPlayerSetupMenuItem* GetPanel(int32_t user) const;
    float GetCursorClock() const { return m_cursorClock; }
    uint32_t GetCursorMessagesSent() const { return m_cursorsSent; }

private:
    void Cleanup();
    void SendCursors();
    void BeginExit();
    void FinishExit();
    bool IsLocalUser(int32_t user) const;
    static void OnRelicChosen(void* self, KyPlayerSetupMenuItem* panel, uint32_t relicId,
                              const KyInventoryItem* item);
    static void OnUserLeft(void* self, KyGameUserBase* user);
    void OnScreenCovered() override { FinishExit(); }

    KySmartPointer<KyPlayerSetupMenuItem> m_panels[kPanelCount];
    bool m_chosen[kPanelCount] = {};
    float m_cursorClock = 0.0f;
    uint32_t m_cursorsSent = 0;
    bool m_active = false;
    bool m_exitPending = false;
    bool m_exiting = false;
};
