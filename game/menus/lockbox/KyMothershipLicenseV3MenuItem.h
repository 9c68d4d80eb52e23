#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuItem.h"
#include "game/menus/KyMiniMapUtils.h"
#include "game/menus/KyNodeMapSummary.h"
#include "game/profile/KyGameUserNodeMapInfo.h"

class KyGameUserManagerBase;
class KyInventoryItem;
class KyLevelPlaylist;
class KyMothershipCoinSettings;
class KyDisplayNodeRenderDelegate;
class KyMenuItemMarqueeLabel;
class KyReplaceClipRenderDelegate;
class KyScreenFontRenderDelegate;
struct KyMothershipPurchaseItemV3;

// The lockbox level's mothership licence terminal: four licence rows, each
// one purchase item of the mothership-coin settings for one mothership coin,
// bought strictly in order (a bought row reveals the next), and one monitor
// per player with the bar of his progress towards the next coin reward.
// The item draws nothing of its own: it drives the clip of the level entity
// "licensev3" (rows "setup.row0".."setup.row3", monitors "monitor0".."
// "monitor3", the countdown labels of "setup"). Every network decision is
// the owner's (the lockbox level menu): the item reserves rows on the host
// and applies confirmed purchases on every machine. Its per-frame work runs
// on "PostTick". Game thread only.
class KyMothershipLicenseV3MenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kRowCount = 4;
    static constexpr int32_t kMonitorCount = 4;
    // A purchase item's effects beyond these are not applied (a row keeps a
    // table of this many effect displays).
    static constexpr int32_t kMaxEffects = 8;
    static constexpr int32_t kMaxBonusIcons = 4;
    static constexpr int32_t kMaxSubtitleLines = 16;
    static constexpr uint32_t kNoItem = 0xFFFFFFFFu;
    // Row clip frames.
    enum RowFrame : uint16_t
    {
        kRowHidden = 1,
        kRowRevealed = 2,
        kRowRevealedFocused = 3,
        kRowBought = 4,
        // A card a player at the terminal has chosen (Up and Down) is lit:
        // a face-up one in its glow (frame 3), a bought or a face-down one
        // in these.
        kRowBoughtChosen = 5,
        kRowHiddenChosen = 6,
    };
    // Monitor clip frames.
    enum MonitorState : uint16_t
    {
        kMonitorPresent = 1,
        kMonitorReward = 2,
        kMonitorGone = 3,
        kMonitorMissionStarting = 4,
    };

    // The owner's answers and what it is told (object is handed back).
    struct Hooks
    {
        void* object = nullptr;
        // True when the owner took the purchase request.
        bool (*accept)(void* object, int32_t user) = nullptr;
        // The mission exit point's accept (true when taken).
        bool (*rightPadLeft)(void* object, int32_t user) = nullptr;
        // Asked every tick while idle: the group starts the mission.
        bool (*startMission)(void* object) = nullptr;
        // The user's checkmark.
        bool (*ready)(void* object, int32_t user) = nullptr;
        // Every local user, every tick after the countdown ended.
        void (*userReady)(void* object, int32_t user) = nullptr;
        // The host, every 2.0 s while the mission starts.
        void (*broadcastNodeMap)(void* object) = nullptr;
        // After every applied purchase and when the mission starts.
        void (*pendingResults)(void* object) = nullptr;
        // The player identity of a purchase report (the user's session id).
        bool (*identity)(void* object, int32_t user, KyUuid& out) = nullptr;
        // A coin burst starts (coins in flight, amount, seconds) or ends (n, 0, 0).
        void (*coins)(void* object, int32_t inFlight, uint64_t amount, float seconds) = nullptr;
    };
    using NodeMapModifier = KyGameUserNodeMapInfo::tNodeMapModifier;
    struct LicenseRow
    {
        KyUuid buyer;
        bool buyerValid = false;
        uint32_t itemId = kNoItem;
        bool revealed = false;
        bool purchased = false;
    };
    struct UserMonitor
    {
        int32_t user = -1;
        uint64_t progress = 0;
        uint64_t span = 0;
        int32_t rewardKind = -1;
        uint16_t state = kMonitorGone;
    };
    struct CoinBurst
    {
        float timeLeft = -1.0f;
        float spawnTimer = 0.0f;
        int32_t row = -1;
        uint32_t amount = 0;
    };

    KyMothershipLicenseV3MenuItem(KyGameUserManagerBase* users, const KyMothershipCoinSettings* settings);
    ~KyMothershipLicenseV3MenuItem() override;
    void Destroy() override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    void SetHooks(const Hooks& hooks) { m_hooks = hooks; }
    // Binds the clip of the level entity "licensev3" and sets the screen up;
    // then the present players get their monitors.
    void BindScene();
    void UnbindScene();
    // For a scene the owner found itself (tests, a level without the entity).
    void BindScreenClip(const KyMovieClipRef& clip);
    const KyMovieClipRef& GetScreenClip() const { return m_screen; }
    // The chosen purchase-item ids, one per row (at most four used).
    void SetLicenseOffer(const std::vector<uint32_t>& itemIds);

    bool CanUserPurchase(int32_t user) const;
    bool AcceptsInput() const { return m_state != kStateMissionStarting; }
    bool IsMissionStarting() const { return m_state == kStateMissionStarting; }
    // Host: the first row not bought is marked bought and the next revealed;
    // the row, or -1 when all four are bought.
    int32_t ReserveNextRow();
    // A confirmed purchase on every machine: the buyer pays one mothership
    // coin, the row's effects apply. False for a row above 3, a row without
    // item or an item the settings do not hold.
    bool ApplyPurchase(int32_t user, int32_t row);
    // The coming mission's node-map information (only while it starts, and
    // only the first time).
    void OnNodeMapInfo(const KyGameUserNodeMapInfo& info);
    const KyGameUserNodeMapInfo& GetNodeMapInfo() const { return m_nodeMapInfo; }
    bool HasNodeMapInfo() const { return m_nodeMapInfoReceived; }
    void StartMission();
    void GetNodeMapModifiers(std::vector<NodeMapModifier>& out) const;
    void ShowStatusMessage(const char* textId, float seconds);
    // The screen's ready state (label "ready", its light on) once the
    // countdown is over: the next mission's line and the ready word.
    void ShowReady();
    bool IsShowingReady() const { return m_showingReady; }
    // The screen's texts as they are drawn: the title on "setup.title"
    // during the set-up, the next-mission and ready texts on "nextmission"
    // and "ready" of the ready screen.
    const KyScreenFontRenderDelegate* GetTitleDelegate() const { return m_titleDelegate.get(); }
    const KyScreenFontRenderDelegate* GetNextMissionDelegate() const { return m_nextMissionDelegate.get(); }
    const KyScreenFontRenderDelegate* GetReadyDelegate() const { return m_readyDelegate.get(); }
    // The subtitle under the title ("setup.subtitle"): the prompt, a status
    // message for its time, or the bought licences' node-map effects while
    // the mission starts (the countdown highlights the selected row's).
    class SubtitleDelegate;
    const SubtitleDelegate* GetSubtitleDelegate() const { return m_subtitleDelegate.get(); }
    const KyStringFixed<64>& GetNextMissionText() const { return m_nextMissionText; }
    const KyStringFixed<64>& GetReadyText() const { return m_readyText; }
    // Where a bought licence's node-map effect shows on the minimap: a
    // block (its index among the minimap's blocks) whose own clip is a
    // lockbox (icon -1, name kLockboxTargetName), or the n-th icon of a
    // block with that icon label. Block -1: none, or taken by another effect.
    struct EffectTarget
    {
        int32_t block = -1;
        int32_t icon = -1;
        KyStringFixed<64> name;
    };
    static constexpr int32_t kMaxEffectTargets = 12;
    static constexpr const char* kLockboxTargetName = "lockbox_frame_label";
    // A node-map effect of a bought row: its places on the minimap, its text
    // and its subtitle line (-1 not shown).
    struct EffectDisplay
    {
        EffectTarget targets[kMaxEffectTargets];
        KyStringFixed<64> text;
        int32_t line = -1;
        int32_t count = 0;
    };
    const EffectDisplay& GetEffectDisplay(int32_t row, int32_t effect) const
    {
        return m_effectDisplays[row & 3][effect & 7];
    }
    // The coming map on the screen's "minimap": a block per cell of the grid
    // that holds a level (the old blocks let go), each drawn at the child of
    // "minimap" named like its cell; then the bought licences' effects find
    // their places on it and those places are hidden until the countdown
    // shows them (lockboxes as plain city blocks, icons not drawn).
    void BuildMiniMap(const KyNodeMapSummary& grid, const KyLevelPlaylist* playlist);
    const std::vector<KyMiniMapUtils::MiniMapBlockPtr>& GetMiniMapBlocks() const { return m_miniMapBlocks; }
    // The icon clip of a target (null when it has none).
    KyMovieClipObject* FindTargetIcon(const EffectTarget& target) const;
    int32_t GetQueuedFlourishCount() const { return m_flourishCount; }
    // The minimap's boss sign (frame 6 unknown) and the host's mission
    // number under it.
    void RefreshBossMission();
    static constexpr uint16_t kBossUnknownFrame = 6;

    // A player at the terminal chooses a card with Up (direction 0) and
    // Down (1): his choice starts on the next card to buy, stops at the
    // first and the last, and Interact at the purchase point buys it when
    // it is the next card (the cards are bought in order); a bought or a
    // face-down card is refused with the reason on the screen. A choice on
    // the next card moves on to the card it reveals once it is bought.
    bool OnNavigate(int32_t user, int32_t direction) override;
    void AddFocusUser(int32_t user, int32_t direction) override;
    void RemoveFocusUser(int32_t user) override;
    // Another machine's word on the card its user chose: taken while he
    // uses the terminal here and the cards may move (true when it changed
    // the choice).
    bool SetChosenRow(int32_t user, int32_t row);
    // The user's chosen card (-1 while he does not use the terminal).
    int32_t GetChosenRow(int32_t user) const { return user >= 0 && user < kMonitorCount ? m_chosenRows[user] : -1; }
    // The first card not bought (-1 when all are).
    int32_t GetNextRow() const;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnRPadLeft(int32_t user) override;

    // The per-frame step ("PostTick").
    void PostTick(float dt, bool paused);

    const LicenseRow& GetRow(int32_t row) const { return m_rows[row & 3]; }
    const UserMonitor& GetMonitor(int32_t monitor) const { return m_monitors[monitor & 3]; }
    int32_t FindMonitor(int32_t user) const;
    // A reward of the coin track was granted to the user: his monitor plays
    // its reward state (back to present when its "anim" ends).
    void ShowMonitorReward(int32_t user, int32_t kind, const KyInventoryItem* item);
    int32_t GetBonusIconCount() const { return m_bonusIcons; }
    // The ready mark over the alien of a monitor's player: it follows the
    // owner's ready query every tick (nothing without one).
    void SetCheckmark(int32_t user, bool shown);
    KyMovieClipObject* GetCheckmark(int32_t monitor) const { return m_checkmarks[monitor & 3].Get(); }
    int32_t GetCountdownStep() const { return m_countdownStep; }
    bool IsCountdownDone() const { return m_countdownDone; }
    const KyStringFixed<64>& GetStatusText() const { return m_statusText; }
    const std::vector<KyStringFixed<64>>& GetSubtitleLines() const { return m_subtitleLines; }
    int32_t GetCoinsInFlight() const { return m_coinsInFlight; }
    // The coin bar's frame: 99 empty .. 1 full (ratio progress / span, 0 when
    // the span is 0, held within 0..1).
    static uint16_t CoinBarFrame(uint64_t progress, uint64_t span);

    // The row's name, a marquee at the row's "label" place.
    KyMenuItemMarqueeLabel* GetRowLabel(int32_t row) const
    {
        return row >= 0 && row < kRowCount ? m_rowLabels[row].Get() : nullptr;
    }
    const KyDisplayNodeRenderDelegate* GetRowLabelDelegate(int32_t row) const
    {
        return row >= 0 && row < kRowCount ? m_rowLabelDelegates[row].get() : nullptr;
    }
    // The head shown on a bought row (null when none).
    const KyReplaceClipRenderDelegate* GetHeadPreview(int32_t row) const
    {
        return row >= 0 && row < kRowCount ? m_headPreviews[row].get() : nullptr;
    }

private:
    enum State : int32_t
    {
        kStateCreated = -1,
        kStateIdle = 0,
        kStateMissionStarting = 1,
    };
    const KyMothershipPurchaseItemV3* FindItem(uint32_t id) const;
    static bool HasNodeMapModifier(const KyMothershipPurchaseItemV3& item);
    void UpdateRows();
    void UpdateMonitorUsers();
    void UpdateNextReward(int32_t monitor);
    void UpdateCoinBars();
    void UpdateEngagement();
    void UpdateMissionFlow(float dt);
    void UpdateCountdown(float dt);
    // One tick of the countdown's steps; false while its start delay runs.
    bool StepCountdown(float dt);
    void UpdateCoinBursts(float dt, bool paused);
    void SetMonitorState(int32_t monitor, uint16_t state);
    void ApplyEffects(const KyMothershipPurchaseItemV3& item, int32_t user, int32_t row);
    bool AddPurchaseItemBonusIcon(int32_t row);
    void SetEffectLines();
    KyMovieClipRef RowClip(int32_t row) const;
    KyMovieClipRef MonitorClip(int32_t monitor) const;

    KyGameUserManagerBase* m_users;
    const KyMothershipCoinSettings* m_settings;
    Hooks m_hooks;
    KyMovieClipRef m_screen;
    int32_t m_state = kStateCreated;
    bool m_engaged = false;
    LicenseRow m_rows[kRowCount];
    int32_t m_chosenRows[kMonitorCount] = {-1, -1, -1, -1};
    bool IsRowChosen(int32_t row) const;
    UserMonitor m_monitors[kMonitorCount];
    std::vector<NodeMapModifier> m_modifiers;
    // The mission start.
    float m_broadcastTimer = 0.0f;
    bool m_nodeMapInfoReceived = false;
    KyGameUserNodeMapInfo m_nodeMapInfo;
    int32_t m_countdownStep = 0;
    int32_t m_countdownRow = -1;
    float m_countdownTimer = 0.0f;
    // The highlighted node-map effect of the countdown's row and its time.
    int32_t m_countdownEffect = -1;
    float m_effectTimer = 0.0f;
    float m_startDelay = 0.0f;
    bool m_countdownDone = false;
    // Texts.
    KyStringFixed<64> m_promptText;
    KyStringFixed<64> m_statusText;
    KyStringFixed<64> m_titleText;
    KyMovieClipHandle m_checkmarks[4];
    void UpdateCheckmarks();
    std::unique_ptr<KyScreenFontRenderDelegate> m_titleDelegate;
    std::unique_ptr<KyScreenFontRenderDelegate> m_nextMissionDelegate;
    std::unique_ptr<KyScreenFontRenderDelegate> m_readyDelegate;
    std::unique_ptr<SubtitleDelegate> m_subtitleDelegate;
    // A bought row shows its buyer's head in his palette and hat at its
    // "headpreview" place; without a place (or not bought) it has none.
    KySmartPointer<KyMenuItemMarqueeLabel> m_rowLabels[kRowCount];
    std::unique_ptr<KyDisplayNodeRenderDelegate> m_rowLabelDelegates[kRowCount];
    // The row's name for its state, coloured as its frame.
    void UpdateRowLabel(int32_t row, uint16_t frame);
    KyMovieClipHandle m_headClips[kRowCount];
    std::unique_ptr<KyReplaceClipRenderDelegate> m_headPreviews[kRowCount];
    void UpdateHeadPreview(int32_t row, const KyMovieClipRef& target);
    // The subtitle delegate shows the lines as they now are.
    void ShowSubtitleLines();
    // The subtitle line of the row's node-map effect of that index, or of
    // its first with -1 (-1 none).
    int32_t EffectLine(int32_t row, int32_t effect) const;
    // The index of the row's next node-map effect after `after` (-1 none).
    int32_t NextModifierEffect(int32_t row, int32_t after) const;
    // The countdown shows the row's first node-map effect.
    void SelectEffectRow(int32_t row);
    void DetachTexts();
    void SetTitle(const char* key);
    KyStringFixed<64> m_nextMissionText;
    KyStringFixed<64> m_readyText;
    bool m_showingReady = false;
    float m_statusTime = 0.0f;
    std::vector<KyStringFixed<64>> m_subtitleLines;
    // The coming map's blocks and the bought licences' effects on it.
    std::vector<KyMiniMapUtils::MiniMapBlockPtr> m_miniMapBlocks;
    KyNodeMapSummary m_miniMapGrid;
    EffectDisplay m_effectDisplays[kRowCount][kMaxEffects];
    struct PendingFlourish
    {
        EffectTarget target;
        int32_t wait = 0;
    };
    static constexpr int32_t kMaxFlourishes = 8;
    PendingFlourish m_flourishes[kMaxFlourishes];
    int32_t m_flourishCount = 0;
    void ClearMiniMap();
    void TickMiniMap(float dt);
    void InitializePurchaseEffects();
    void FindEffectTargets(const char* name, std::vector<EffectTarget>& out) const;
    void FindLockboxTargets(std::vector<EffectTarget>& out) const;
    void ResetLockboxLabels();
    void SetLockboxLabels(const EffectDisplay& display, bool shown);
    void ShowEffect(int32_t row, int32_t effect);
    void QueueFlourish(const EffectTarget& target, int32_t wait);
    void UpdateFlourishes();
    // The shown targets' icons: a flourish played out rests on "static";
    // every icon keeps its target's label.
    void UpdateTargetIcons();
    // Purchase effects.
    int32_t m_bonusIcons = 0;
    CoinBurst m_bursts[4];
    int32_t m_coinsInFlight = 0;
};
