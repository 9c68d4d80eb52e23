#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "game/menus/KyPostLevelScreenBase.h"

class KyMenuItemImage;
class KyScreenFontRenderDelegate;
class KyPostLevelMetricsMenuItem;

// What the metrics screen shows, filled by the opener's provider: the
// mission kind (headquarters, bonus wave, a third kind), the mission time in
// seconds and, for the first record-count user indices, each user's defence
// figures and comparison record.
struct KyPostLevelMetricsResults
{
    bool missionKind[3] = {};
    bool levelFailed = false;  // the level was lost: the header says so
    int32_t missionTime = 0;
    int32_t recordCount = 0;
    uint32_t defense[4][14] = {};
    uint8_t comparison[4][112] = {};
};

// "PostLevelMetricsMenu": after a mission's results, the mission time and
// one comparison panel per playing user (in user order, each at its user's
// player setup place). Accepts count from 1 s into the run; the host's ready
// timer ("PostLevelMetricsMenu", 5 s, at once when every user is ready)
// decides when the screen is left; in play mode 1 every playing user is
// readied 2 s into the run. The host covers the screen with the loading
// screen and tells the peers (message 47, 5 bytes); every machine, once
// covered, calls its exit listeners (the done event). With the skip flag the
// screen goes straight to its exit. Game thread only.
class KyPostLevelMetricsMenu : public KyPostLevelScreenBase
{
public:
    using FillStats = void (*)(void* owner, KyPostLevelMetricsResults& out);
    static constexpr const char* kMenuName = "PostLevelMetricsMenu";
    static constexpr const char* kResultsClip = "ui.playersetup.postgameb";
    static constexpr const char* kAnimFile = "ui_postrun";
    static constexpr uint8_t kMsgLeave = 47;
    static constexpr uint32_t kLeaveSize = 5;
    static constexpr float kAcceptDelay = 1.0f;
    static constexpr float kAutoReadyDelay = 2.0f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr int32_t kPanelCount = 4;

    KyPostLevelMetricsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);

    // The results provider, set by the opener.
    void SetFillStats(void* owner, FillStats fill)
    {
        m_fillOwner = owner;
        m_fill = fill;
    }
    bool HasFillStats() const { return m_fill != nullptr; }
    // Leave right after loading (set by the opener, cleared on leaving).
    void SetSkipToExit(bool skip) { m_skipToExit = skip; }
    bool GetSkipToExit() const { return m_skipToExit; }

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool AllowsPause() override { return false; }
    bool OnAcceptSelection(int32_t user) override;

    // Message 47: a peer covers its screen and leaves (only the host's counts).
    bool OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    float GetElapsed() const { return m_elapsed; }
    int32_t GetMissionTime() const { return m_missionTime; }
    KyPostLevelMetricsMenuItem* GetPanel(int32_t index) const;
    KyMenuItemImage* GetResultsItem() const { return m_results.Get(); }
    // The header's title: the level's outcome (null before the widgets).
    const KyScreenFontRenderDelegate* GetOutcomeText() const { return m_outcomeText; }

private:
    void CreateWidgets();
    void OnEnterRunState() override { CreateWidgets(); }
    void OnLeaving() override;
    void LoadResults();
    void DestroyWidgets();
    void ShowOutcome(bool failed);
    void Teardown();
    void CheckExit();
    void BeginLeave();
    void OnScreenCovered() override { ChangeState(kExitToPlayerSetupState); }

    void* m_fillOwner = nullptr;
    FillStats m_fill = nullptr;
    KySmartPointer<KyMenuItemImage> m_results;
    KyScreenFontRenderDelegate* m_outcomeText = nullptr;
    KySmartPointer<KyPostLevelMetricsMenuItem> m_panels[kPanelCount];
    bool m_entered = false;
    bool m_skipToExit = false;
    bool m_missionKind[3] = {};
    float m_elapsed = 0.0f;
    int32_t m_missionTime = 0;
};
