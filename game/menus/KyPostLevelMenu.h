#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/menus/KyPostLevelScreenBase.h"

class KyEntityMessage;
class KyMenuItemImage;
class KyPostLevelUserMenuItem;
class KyStateStack;

// "PostLevelMenu": the first results screen. After a short pause it counts
// up the team score against the best team score (three quick accepts skip
// the count), then the loot boxes and the mothership coins, and reveals one
// result panel per playing user, half a second apart. It then waits for the
// users' accepts or its countdown; the host ends it and tells the peers
// (message 46 with the team performance), and every machine calls the exit
// listeners its opener installed. On entry the profile saves finish and the
// mission's collected items move into the inventories.
class KyPostLevelMenu : public KyPostLevelScreenBase
{
public:
    static constexpr const char* kMenuName = "PostLevelMenu";
    static constexpr uint8_t kMsgTransition = 46;
    static constexpr float kObjectiveSeconds = 1.0f;
    static constexpr float kScoreSeconds = 2.8f;
    static constexpr float kLootSeconds = 1.7f;
    static constexpr float kCoinSeconds = 2.0f;
    static constexpr float kPanelSeconds = 0.5f;
    static constexpr float kAutoReadySeconds = 2.0f;
    static constexpr float kReadySeconds = 5.0f;
    static constexpr float kSkipPressFactor = 0.5f;
    static constexpr float kSkipFactor = 2.0f;

    // What the opener sets before it changes to the screen.
    struct Inputs
    {
        bool skipToExit = false;
        bool missionFailed = false;
        uint64_t teamScore = 0;
        uint64_t bestTeamScore = 0;
        uint32_t lootBoxCount = 0;
        uint32_t litLootBoxCount = 0;
        uint32_t mothershipCoins = 0;
        KyStringFixed<64> previewGunName;
        uint32_t previewGunUserMask = 0;
    };
    using LoadGate = bool (*)(void* object);

    KyPostLevelMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    ~KyPostLevelMenu() override;

    Inputs& GetInputs() { return m_inputs; }
    KyCallbackList<>& GetExitListeners() { return m_done; }
    void SetLoadGate(void* object, LoadGate gate)
    {
        m_loadGateObject = object;
        m_loadGate = gate;
    }

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    // Message 46 on a peer (header included).
    bool OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);


    const char* GetStateName() const;
    uint64_t GetShownScore() const { return m_shownScore; }
    uint32_t GetShownLootBoxes() const { return m_shownLoot; }
    uint32_t GetShownCoins() const { return m_shownCoins; }
    KyPostLevelUserMenuItem* GetPanel(int32_t slot) const;
    int32_t CountPlayingUsers() const;

    // For the states.
    void ChangeState(const char* name);
    bool FinishLoading();
    void CreateWidgets();
    void BeginTeamScoreDisplay();
    bool TickTeamScore(float dt);
    void BeginLootBoxDisplay();
    bool TickLootBoxes(float dt);
    void BeginCoinDisplay();
    bool TickMothershipCoins(float dt);
    void ShowUserPanel(int32_t slot);
    void EnterReadyForInput();
    void TickReadyForInput(float dt, float& elapsed, bool& autoReadyDone);
    void CallExitListeners();

private:
    bool GetShownPerformanceLevel(int32_t user, int32_t& level) const override;
    bool IsPlayingUser(int32_t user) const;
    void PlaceUserPanels();
    void ShowTeamScore(uint64_t score);
    void ShowLootBoxes(uint32_t count);
    void ShowCoins(uint32_t coins);
    void CheckExit();
    void DestroyWidgets();

    Inputs m_inputs;
    void* m_loadGateObject = nullptr;
    LoadGate m_loadGate = nullptr;
    KyStateStack* m_stateMachine = nullptr;
    KySmartPointer<KyMenuItemImage> m_resultsItem;
    KySmartPointer<KyPostLevelUserMenuItem> m_panels[4];
    uint64_t m_shownScore = 0;
    uint32_t m_shownLoot = 0;
    uint32_t m_shownCoins = 0;
    float m_displayTime = 0.0f;
    float m_skipFactor = 1.0f;
    bool m_entered = false;
    bool m_scoreShown = false;
    bool m_lootShown = false;
    bool m_coinsShown = false;
};
