#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "game/menus/KyPostLevelScreenBase.h"

class KyEndStoryUserMenuItem;
class KyMenuItemImage;

// "EndStoryMenu": shown when the story ends: one progress panel per playing
// user over the lockbox backdrop. Accepts count from 4 s after entry (the
// panels' continue buttons show on the tick that crosses it); the host's
// ready timer ("EndStoryMenu", 5 s, at once when every user is ready) decides
// when the screen is left, and the host sends message 52 (local delivery:
// every machine, the host too, calls its exit listeners, the done event, on
// it). Game thread only.
class KyEndStoryMenu : public KyPostLevelScreenBase
{
public:
    static constexpr const char* kMenuName = "EndStoryMenu";
    static constexpr const char* kBackgroundClip = "ui.postgame.lockbox.bg";
    static constexpr uint8_t kMsgLeave = 52;
    static constexpr uint32_t kLeaveSize = 5;
    static constexpr float kAcceptDelay = 4.0f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr int32_t kPanelCount = 4;

    KyEndStoryMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool OnAcceptSelection(int32_t user) override;
    // A tap goes to the tapping user's panel (users 0-3) only; a tap on its
    // continue button is that user's accept.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;

    // Message 52 from the session (or the host's own copy): every machine leaves.
    bool OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    bool IsActive() const { return m_active; }
    float GetClock() const { return m_clock; }
    // The panel of a user index; null when the user has none.
    KyEndStoryUserMenuItem* GetPanelOfUser(int32_t user) const;

private:
    static bool AcceptFromPanel(void* self, int32_t user);
    void Cleanup();
    void CheckExit();

    KySmartPointer<KyMenuItemImage> m_background;
    KySmartPointer<KyEndStoryUserMenuItem> m_panels[kPanelCount];
    bool m_active = false;
    float m_clock = 0.0f;
};
