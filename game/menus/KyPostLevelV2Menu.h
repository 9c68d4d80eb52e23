#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "game/menus/KyPostLevelAwardTitles.h"
#include "game/menus/KyPostLevelScreenBase.h"
#include "game/menus/KyPostLevelV2UserStatsMenuItem.h"

class IKyNetPlayer;
class KyGameMenuReadyTimer;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuLayerRenderer;
class KyMovieClipRef;
class KyParticleEffect;
class KyMovieClipObject;
class KyDisplayNodeRenderDelegate;
class KyPlayerSetupDuvevMenuItem;
class KyScreenFontRenderDelegate;
class KyPostLevelV2UserMenuItem;
class KyReadyTimerServices;
class KyStateStack;
class KyGameUserBase;

// What the post-level sub-state hands the results screen of a level.
struct KyPostLevelV2Results
{
    bool skipToExit = false;  // leave at once, showing nothing
    bool missionFailed = false;
    bool syncPhaseFromPeers = false;
    bool rewardsPending = false;
    int32_t playMode = 0;  // 1: every playing user is made ready 2 s into each wait
    uint64_t teamScore = 0;
    uint64_t bestTeamScore = 0;
    uint32_t lootBoxes = 0;
    uint32_t litLootBoxes = 0;
    uint32_t mothershipCoins = 0;
    uint32_t lootSeed = 0;
    uint32_t deadUserMask = 0;
    uint32_t presentUserMask = 0;
    KyPostLevelLevelFlags levelFlags;
    KyPlayerQuirkMetrics quirks[4];
    KyPostLevelUserStats stats[4];
    KyPostLevelUserGrades grades[4];
};

// "PostLevelV2Menu": the results screen after every level. Phase 1 counts up
// the team score, the loot boxes and the mothership coins; phase 2 shows each
// user's panel (meter, rewards, award title) with its statistics beside it.
// The host ends each phase through its ready timers and tells the peers
// (messages 51 and 46); every machine shares its users' panel states
// (message 152). On entry the profile saves finish and the mission's
// collected items move into the inventories; at the end the exit listeners
// are called once.
class KyPostLevelV2Menu : public KyPostLevelScreenBase
{
public:
    static constexpr uint8_t kMsgPhase = 51;
    static constexpr uint8_t kMsgTransition = 46;
    static constexpr uint8_t kMsgItemStates = 152;
    static constexpr float kObjectiveSeconds = 1.0f;
    static constexpr float kScoreSeconds = 2.8f;
    static constexpr float kLootSeconds = 1.7f;
    static constexpr float kCoinSeconds = 2.0f;
    static constexpr float kItemStateInterval = 2.0f;
    static constexpr float kAutoReadySeconds = 2.0f;
    static constexpr float kAutoShowStatsSeconds = 1.0f;
    static constexpr float kUserItemSeconds = 1.0f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr int32_t kMaxLootIcons = 40;
    // The effect that beams the aliens into the players' cards, and its scale.
    static constexpr const char* kBeamEffect = "extractbeam_particle";
    static constexpr float kBeamScale = 0.7225f;
    // The scene layer the screen draws inside itself (the beams play on it).
    static constexpr int32_t kSceneLayer = 1;
    // The team texts on the results clip, in this order.
    static constexpr int32_t kGlobalRankText = 0;
    // The rewards' two labels side by side in the loot panel, over what
    // they count: the loot boxes on the left, the mothership coins on the right.
    static constexpr int32_t kLootBoxesText = 4;
    static constexpr int32_t kCoinsText = 5;
    static constexpr int32_t kHideoutText = 6;
    // In the score's panel, left of its digits: the level's outcome ("Level
    // failed" after a lost level, "Level complete" after a won one).
    static constexpr int32_t kOutcomeText = 7;
    // Under each reward's label, the count when there is none to draw.
    static constexpr int32_t kLootCountText = 8;
    static constexpr int32_t kCoinCountText = 9;
    static constexpr int32_t kResultTextCount = 10;

    KyPostLevelV2Menu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyPostLevelV2Menu() override;

    void SetResults(const KyPostLevelV2Results& results) { m_results = results; }
    const KyPostLevelV2Results& GetResults() const { return m_results; }
    void SetGlobalRank(int64_t rank)
    {
        m_globalRank = uint64_t(rank);
        m_globalRankValid = rank != -1;
    }
    KyCallbackList<>& GetExitListeners() { return m_done; }

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    // Covered and uncovered as any menu is (the phases' timers run on).
    void OnSuspend(const char* coveringState) override { KyMenuBase::OnSuspend(coveringState); }
    void OnResume(const char* uncoveredFrom) override { KyMenuBase::OnResume(uncoveredFrom); }
    bool OnAcceptSelection(int32_t user) override;
    bool OnRPadUp(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    // Pointer input goes to the continue prompt, else to the user's own
    // panels only (refused while the loading screen shows).
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool HitTestPointer(const Math::KyVector2& point) override;
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size) override;
    bool AllowsHeldNavigation(int32_t, int32_t) override { return true; }

    // Session messages (header included).
    bool OnPhaseMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    bool OnItemStatesMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    // The team performance value of message 46 (after the header), which
    // both results screens send.
    static void WriteTransitionValue(uint8_t* out, double value);
    static double ReadTransitionValue(const uint8_t* in);

    const char* GetStateName() const;
    bool IsWaitingForExit() const;
    // The team score as the digits show it now.
    uint64_t GetShownScore() const { return m_shownScore; }
    uint32_t GetShownLootBoxes() const { return m_shownLoot; }
    uint32_t GetShownCoins() const { return m_shownCoins; }
    const std::vector<uint32_t>& GetLootOrder() const { return m_lootOrder; }
    KyPostLevelV2UserMenuItem* GetUserPanel(int32_t slot) const;
    KyPostLevelV2UserStatsMenuItem* GetStatsPanel(int32_t slot) const;
    // The player card the slot's panels draw on.
    KyMenuItemImage* GetPanelCard(int32_t slot) const { return slot >= 0 && slot < 4 ? m_slots[slot].card.Get() : nullptr; }
    int32_t FindUserSlot(int32_t user) const;
    const KyQuirkCandidate& GetChosenQuirk(int32_t user) const { return m_chosenQuirks[user & 3]; }
    KyGameMenuReadyTimer* GetPhaseTimer(int32_t phase) const;
    const KyScreenFontRenderDelegate* GetResultText(int32_t index) const
    {
        return index >= 0 && index < kResultTextCount ? m_resultTexts[index] : nullptr;
    }
    KyMenuItemButtonHelp* GetContinuePrompt() const { return m_continuePrompt.Get(); }
    // The aliens standing on the results clip by preview slot (null past the
    // present users, and once the players' panels have come in).
    KyPlayerSetupDuvevMenuItem* GetPreviewCharacter(int32_t slot) const;
    const KyDisplayNodeRenderDelegate* GetPreviewDelegate(int32_t slot) const
    {
        return slot >= 0 && slot < 4 ? m_previewDelegates[slot] : nullptr;
    }
    // The beam of a preview slot while the aliens are beamed into the cards
    // (null before, after, and for a slot without an alien).
    KyParticleEffect* GetBeamEffect(int32_t slot) const;
    // Where that beam stands in the scene layer and its scale; false without one.
    bool GetBeamPlace(int32_t slot, float& x, float& y, float& scale) const;
    // Whether the scene layer is drawn inside the screen now.
    bool IsSceneCaptured() const;
    bool IsContinuePromptShown() const;
    KyMovieClipObject* GetResultsClipObject() const;
    // A child of the results clip by its path (empty without the clip).
    KyMovieClipRef ResultsClip(const char* path) const;

    // For the states.
    void ChangeState(const char* name);
    void CreateWidgets();
    void BeginTeamScore();
    bool TickTeamScore(float dt);
    void BeginLootBoxes();
    bool TickLootBoxes(float dt);
    bool TickCoins(float dt);
    void ShowTeamScore(uint64_t score);
    void ShowLootBoxes(float fraction);
    void ShowCoins(uint32_t coins);
    void EnterWait(int32_t phase);
    void TickWait(int32_t phase, float& elapsed, bool& autoReady, float dt);
    void BeginPhase2();
    bool TickPhase2();
    void EndPhase2();
    bool StartNextUserPanel(int32_t& slot);
    void BeginAutoShowStats();
    void ExitAfterAutoShowStats();
    void CallExitListeners();
    void ShowContinuePrompt(bool shown);
    float m_displayTime = 0.0f;

private:
    bool GetShownPerformanceLevel(int32_t user, int32_t& level) const override;
    struct Slot
    {
        KySmartPointer<KyMenuItemImage> card;
        KySmartPointer<KyPostLevelV2UserMenuItem> panel;
        KySmartPointer<KyPostLevelV2UserStatsMenuItem> stats;
        float slideSpeed = 1.0f;  // share of the way left per tick, before the 0.15
    };
    void RevealUserPanels();
    void SlideUserPanels();
    void SetupUserPanels();
    void ChooseQuirks(const KyQuirkCandidateLists& lists, int32_t (&out)[4]) const;
    bool IsPlayingUser(int32_t user) const;
    void CheckExit();
    void UpdateRemoteItemStates(float dt);
    void UpdateReadyMarks();
    void ShowStats(int32_t slot, bool stats, bool playSound);
    void SendPhase(uint8_t code);
    void ListenToLoadingScreen();
    void OnScreenCovered() override { ChangeState("ExitToNextMenuState"); }
    static void OnUserLeaving(void* self, KyGameUserBase* user);
    static bool IsWaitingQuery(void* self);
    static bool AcceptQuery(void* self, int32_t user);
    static bool ToggleQuery(void* self, int32_t user);
    void TearDown();
    bool LoadingScreenShows() const;
    void CreateResultTexts();
    void DestroyResultTexts();
    void UpdateHintLabel();
    void PlaceContinuePrompt();
    void UpdateGlobalRank();
    void ShowRewardCount(int32_t text, uint32_t count);
    void CreatePreviewCharacters();
    void DestroyPreviewCharacters();
    void UpdatePreviews(float dt);
    void SpawnBeams();
    void PlaceBeams();
    void ResetBeams();

    KyPostLevelV2Results m_results;
    KyStateStack* m_stateMachine = nullptr;
    std::unique_ptr<KyReadyTimerServices> m_readyServices;
    std::unique_ptr<KyGameMenuReadyTimer> m_phaseTimers[2];
    KySmartPointer<KyMenuItemImage> m_resultsItem;
    KyScreenFontRenderDelegate* m_resultTexts[kResultTextCount] = {};
    KySmartPointer<KyMenuItemButtonHelp> m_continuePrompt;
    KySmartPointer<KyPlayerSetupDuvevMenuItem> m_previewItems[4];
    KyDisplayNodeRenderDelegate* m_previewDelegates[4] = {};
    // Each beam with the use of its pool element it was spawned for: an
    // effect the pool handed to someone else is not ours to move or end.
    KyParticleEffect* m_beamEffects[4] = {};
    uint32_t m_beamGenerations[4] = {};
    std::unique_ptr<KyMenuLayerRenderer> m_sceneCapture;
    Slot m_slots[4];
    std::vector<uint32_t> m_lootOrder;
    KyQuirkCandidate m_chosenQuirks[4];
    uint64_t m_globalRank = 1;
    uint64_t m_shownScore = 0;
    uint32_t m_shownLoot = 0;
    uint32_t m_shownCoins = 0;
    float m_itemStateTime = 0.0f;
    bool m_globalRankValid = false;
    bool m_entered = false;
    bool m_leavingSubscribed = false;
    bool m_panelsRevealed = false;
};
