#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "game/menus/KyPostLevelScreenBase.h"
#include "game/menus/KySynopsisUserMenuItem.h"

class KyGameUser;

class KyMenuItemImage;
class KyScreenFontRenderDelegate;

// "SynopsisMenu": the sum of a mission for every playing user before the
// game returns to the player setup screen: mode 0 after the mission's last
// level, 1 after a failed level, 2 when users leave through the exit
// synopsis. A backdrop with its title, the longest level time of the local
// users as the completion time, and one synopsis panel per user slot 0-3.
// Accepts count from 4 s after entry (the panels' continue buttons show on
// the tick that crosses it); the host's ready timer ("SynopsisMenu", 5 s,
// at once when every user is ready) decides when the screen is left; in play
// mode 1 every playing user is readied 6 s into the run. The host then
// covers the screen with the loading screen and tells the peers (message
// 120, 5 bytes); every machine, once covered, calls its exit listeners (the
// done event). The menu never opens another menu. Game thread only.
class KyMissionSynopsisMenu : public KyPostLevelScreenBase
{
public:
    static constexpr const char* kMenuName = "SynopsisMenu";
    static constexpr const char* kBackgroundClip = "ui.postrun.bg";
    static constexpr const char* kCompletionTimeClip = "ui_playersetup.completiontime";
    // The animation file of the completion time and the synopsis cards.
    static constexpr const char* kAnimFile = "ui_postrun";
    static constexpr uint8_t kMsgTransition = 120;
    static constexpr uint32_t kTransitionSize = 5;
    static constexpr float kAcceptDelay = 4.0f;
    static constexpr float kAutoReadyDelay = 6.0f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr int32_t kSlotCount = 4;

    KyMissionSynopsisMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);

    // The menu playlist of a mode: "completemission", "fail",
    // "quitmissionstats", else the empty name.
    static const char* PlaylistOf(int32_t mode);

    // Written by the opener before each push.
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }
    // The title on the backdrop's bar (null before the widgets and without it).
    const KyScreenFontRenderDelegate* GetTitleText() const { return m_titleText; }
    // Indices above 3 are ignored.
    void SetUserEntry(int32_t index, const KySynopsisEntry& entry, const KySynopsisRecordFlags& flags);
    bool HasEntry(int32_t index) const { return index >= 0 && index < kSlotCount && m_slots[index].present; }
    const KySynopsisEntry& GetEntry(int32_t index) const { return m_slots[index & 3].entry; }
    const KySynopsisRecordFlags& GetFlags(int32_t index) const { return m_slots[index & 3].flags; }
    void ClearEntries();

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool AllowsPause() override { return false; }
    bool OnAcceptSelection(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    // A tap goes to the panel of the tapping user's slot (0-3) only.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;

    // Message 120 from the session: a peer covers its screen and leaves.
    bool OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    float GetElapsed() const { return m_elapsed; }
    KySynopsisUserMenuItem* GetPanel(int32_t index) const;
    KyMenuItemImage* GetCompletionTime() const { return m_completionTime.Get(); }
    int32_t GetCompletionSeconds() const { return m_completionSeconds; }

private:
    struct UserSlot
    {
        bool present = false;
        KySynopsisEntry entry;
        KySynopsisRecordFlags flags;
        KySmartPointer<KySynopsisUserMenuItem> panel;
    };

    static bool AcceptFromPanel(void* self, int32_t user);
    // A remote player's profile came from its machine: its card shows the
    // mission's figures of that profile.
    static void OnProfileReceived(void* self, KyGameUser* user);
    void ListenForProfiles(bool listen);
    void RefreshRemoteCard(const KyGameUser* user);
    void LogCard(int32_t index) const;
    void OnScreenCovered() override { ChangeState(kExitToPlayerSetupState); }
    void CreateWidgets();
    void OnEnterRunState() override { CreateWidgets(); }
    void OnLeaving() override;
    void DestroyWidgets();
    void Teardown();
    void CheckExit();
    void StartExitTransition();

    UserSlot m_slots[kSlotCount];
    KySmartPointer<KyMenuItemImage> m_background;
    KySmartPointer<KyMenuItemImage> m_completionTime;
    KyScreenFontRenderDelegate* m_titleText = nullptr;
    int32_t m_mode = -1;
    int32_t m_completionSeconds = 0;
    float m_elapsed = 0.0f;
    bool m_exitCheckEnabled = false;
    bool m_listeningForProfiles = false;
};
