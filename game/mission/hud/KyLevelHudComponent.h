#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/mission/hud/KyHudShownFrame.h"
#include "game/mission/hud/KyKeptClipNames.h"

class KyGameUserManagerBase;
class KyMenuItemLabel;
class KyMovieClipObject;
class KyMovieClipRef;

// An intro animation of the level: kind 0 the level intro (with its title and
// subtitle labels), kind 1 the bonus intro.
struct KyLevelHudIntro
{
    KyMovieClipHandle clip;
    KyMenuItemLabel* title = nullptr;
    KyMenuItemLabel* subtitle = nullptr;
    // -1 idle, 0 waiting for its delay, 1 playing, 2 suppressed (a prompt shows instead).
    int32_t state = -1;
    float delay = 0.0f;
    int32_t kind = 0;
};

// One level modifier shown in the modifiers strip: its name (also the frame
// label of its icon) and, when the modifier has a HUD text, that text.
struct KyLevelHudModifierEntry
{
    KyStringFixed<64> name;
    KyScreenFontRenderDelegate* text = nullptr;
};

// One player's panel: the clips drawn for the player and what the HUD was
// last told about them.
// One modifier icon of a panel: its "ui.hudicons" clip (empty while the
// modifier is off) and the share of the modifier's time left.
struct KyLevelHudModIcon
{
    KyMovieClipHandle clip;
    float value = 0.0f;
};

struct KyLevelHudPlayerPanel
{
    static constexpr int32_t kModIconCount = 6;
    KyMovieClipHandle m_hudClip;     // "hud.playerhud"
    KyMovieClipHandle m_reloadClip;  // "hud.reload"
    KyMovieClipHandle m_ringClip;    // "hud.respawn", the launch-pod ring
    KyHash m_palette;                // the player's palette name; invalid until told
    int32_t m_player = -1;           // game user index; -1: the panel is free
    int32_t m_markerState = 0;       // 0 hidden, 1 down with no revive, 2 normal
    int32_t m_stack = 0;             // the marker's stack, for the moving panels
    // The box the panel's clip covers around its origin at scale 1 (its
    // backing and the rows on it), as made; all 0 until then.
    float m_extentLeft = 0.0f;
    float m_extentTop = 0.0f;
    float m_extentRight = 0.0f;
    float m_extentBottom = 0.0f;
    float m_emptyFlashTime = 0.0f;
    float m_refreshFlashTime = 0.0f;
    float m_aimScreenX = 0.0f;
    float m_aimScreenY = 0.0f;
    float m_aimTime = 0.0f;
    int16_t m_difficulty = 0;
    float m_alpha = 1.0f;
    float m_health = 1.0f;  // the player's health as last reported; alive until told otherwise
    KyLevelHudModIcon m_modIcons[kModIconCount];
    KyMovieClipHandle m_relicIconClip;  // "ui.boxicons", the relic's icon
    KyMovieClipHandle m_relicReadyClip; // "ui.mutation.ready", over the character once the relic is ready
    uint32_t m_relicId = 0xFFFFFFFFu;   // the player's relic ("QueryRelicId"); none until told
    // The panel clip's children that its every tick sets, found by their
    // kept ids (the names' order is the kPanel*Name indices).
    enum
    {
        kPanelHudName,
        kPanelStasisName,
        kPanelAmmoName,
        kPanelDifficultyName,
        kPanelIconName,
        kPanelGrenName,
        kPanelLifeName,
        kPanelEmptyName,
        kPanelRefreshName,
        kPanelHitName,
        kPanelSegmentsName,
        kPanelBoostBarName,
        kPanelMutAvailName,
        kPanelMutationName,
        kPanelGrenOnesName,
        kPanelLocatorName,
    };
    KyKeptClipNames m_childNames{"phud",     "stasis",   "ammo",   "difficultybar", "icon",
                                 "gren",     "life1",    "empty",  "refresh",       "hphit",
                                 "segments", "boostbar", "mut_avail", "mutation",   "ones",
                                 "locator"};
    // The boost bar's bars ("boost0" to "boost4", indices 0 to 4) and their
    // icons' anchors ("boost0p" to "boost4p", indices kBoostAnchorName + k).
    static constexpr int32_t kBoostAnchorName = 5;
    KyKeptClipNames m_boostNames{"boost0",  "boost1",  "boost2",  "boost3",  "boost4",
                                 "boost0p", "boost1p", "boost2p", "boost3p", "boost4p"};
    // "phud" and the anchors of the panel's labels (1 and on), set by the HUD.
    KyKeptClipNames m_labelNames{};
    // The frames the panel's tick last sent its clips to: the difficulty bar
    // and its icon, the boost bar and its bars, the relic marker and its icon,
    // the grenade meter, its count and its empty flash, the segments.
    static constexpr int32_t kBoostBarCount = 5;
    KyHudShownFrame m_grenadeFrame;
    KyHudShownFrame m_grenadeCountFrame;
    KyHudShownFrame m_grenadeEmptyFrame;
    KyHudShownFrame m_segmentsFrame;
    KyHudShownFrame m_difficultyFrame;
    KyHudShownFrame m_difficultyIconFrame;
    KyHudShownFrame m_boostBarFrame;
    KyHudShownFrame m_boostFrames[kBoostBarCount];
    KyHudShownFrame m_relicMarkerFrame;
    KyHudShownFrame m_relicIconFrame;
};

// One player's marker, built every frame to place the panels: screen x, the
// character's world y, its type (0 hidden, 1 down with no revive, 2 normal)
// and how many markers it is stacked above.
struct KyLevelHudMarker
{
    int32_t player = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t type = 0;
    int32_t stack = 0;
    bool overlapped = false;
};

// The in-level head-up display ("levelhud") on the level's HUD entity: the
// objective bar with the score, multiplier, currency, loot, horde alarm,
// aggression meter and level timer, the player panels, the intel meter, the
// banners and the letterbox bars. It keeps no game state of its own: the rest
// of the game reports to it by entity messages, and it answers where its
// counters are on screen. Its clips come from the "hud" animation file.
// Game thread only; the lock (re-entrant) guards what messages change.
class KyLevelHudComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelhud";
    static constexpr int32_t kPanelCount = 4;
    // The score shown stops here (15 digits).
    static constexpr uint64_t kMaxScore = 999999999999999ull;
    static constexpr float kLetterboxHeight = 76.0f;
    static constexpr float kLetterboxSpeed = 2.0f;

    // The counted requests that hide groups of the HUD; a group is hidden
    // while its count is above 0.
    enum HideCounter : int32_t
    {
        kHideIntel,
        kHidePanels,
        kHideHorde,
        kHideAggression,
        kHideObjectiveIcons,
        kHideLoot,
        kHideTimer,
        kHideBeginPrompt,
        kHideBonusPrompt,
        kHideIntro,
        kHideScore,
        kHideModifiers,
        kHideMultiplier,
        kHideCompasses,
        kHideCurrency,
        kHideCount
    };

    explicit KyLevelHudComponent(int32_t priority = 1);
    ~KyLevelHudComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostInitialize() override;
    // Mode 1 (changed only) writes nothing while the horde timer is unchanged.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // --- counters and timers ---
    void SetScore(uint64_t score);
    // The multiplier in hundredths (100 = x1) and the share of its time left.
    void SetMultiplier(int32_t multiplier, float fraction);
    void UpdateCurrency();
    void UpdateLevelTimer();
    void UpdateWaveCounter();

    // The two letterbox bars (x, y, width, height each) on a view of that
    // size; 0 while the letterbox is closed.
    int32_t GetLetterboxBars(float width, float height, float (&bars)[2][4]) const;

    // --- objective, wave, intel and level displays ---
    static constexpr float kIntelFillDelay = 0.5f;
    static constexpr float kIntelFillRate = 0.8f;
    static constexpr float kHordeAlarmTime = 5.0f;
    void OnCompletedObjectives(uint32_t count);
    // The stage of the objective after the done ones, shown on its icon: made
    // and waiting to begin ("prep", a small fill), running from its begin to
    // its end ("active", a larger one, or "activebonus" past the extraction's
    // icon), or none ("idle").
    enum eObjectiveStage : uint8_t
    {
        kObjectiveNone,
        kObjectiveMade,
        kObjectiveRunning,
    };
    void SetObjectiveStage(uint8_t stage);
    uint8_t GetObjectiveStage() const { return m_objectiveStage; }
    void UpdateExtractMarker();
    void StartWaveHud();
    void SetWaveIconState(int32_t index, int32_t state);
    void UpdateWaveProgress();
    void SetIntelMeterVisible(uint32_t index, bool visible);
    void SetIntelBar(float fraction);
    void UpdateIntelMeterVisibility();
    // The loot counters "loot1" and "loot2": the most items a local player
    // holds of each in-level collection that were not lost.
    void UpdateLoot();
    const std::vector<KyUuid>& GetLostItems() const { return m_lostItems; }
    // Adds a modifier to the strip when the strip's icon has a frame for it
    // (once per name).
    void AddModifierIcon(const char* name);
    // Shows the modifiers on a strip ("m0" to "m19"), or hides the strip when there are none.
    void UpdateModifierIcons(KyMovieClipRef strip);
    // The mother hints of intel missions: while the players carry intel away
    // from the drop-off, the next hint shows once its delay has run.
    void ResetMotherTextDelay();
    void UpdateMotherTexts(float dt);
    float GetMotherTextDelay() const { return m_motherTextDelay; }
    int32_t GetMotherTextIndex() const { return m_motherTextIndex; }
    bool IsMotherHintArmed() const { return m_motherHintArmed; }
    KyMovieClipObject* GetMotherTextsClip() const;
    void ShowExtractReminder(bool second);
    void ReleaseExtractReminder();
    // The connection indicator from the remote players' round trips.
    void UpdateConnection();
    // The indicator's frame for a sum of values over a count of players: 3
    // when the halved average is below 176, 2 up to 350, else 1.
    static int32_t ConnectionFrame(uint64_t sum, int32_t count);
    // The extraction icon's index: the multiplayer one when set, else the single player one.
    int32_t GetExtractIndex() const { return m_multiplayerExtractIndex != 0 ? m_multiplayerExtractIndex : m_objectivesBeforeExtract; }
    int32_t GetExtractIconIndex() const { return m_extractIconIndex; }
    float GetIntelShown() const { return m_intelShown; }
    bool IsWaveMode() const { return m_waveMode; }
    uint8_t GetWaveNumber() const { return m_waveNumber; }
    KyMovieClipObject* GetWaveProgressClip() const;
    KyMovieClipObject* GetExtractReminderClip() const;
    KyMovieClipObject* GetLayerClip(int32_t which) const;

    // --- player panels ---
    // Markers closer than this many pixels stack.
    static constexpr float kMarkerOverlap = 108.0f;
    static constexpr float kMovingPanelStack = 14.0f;
    static constexpr float kOverlappedAlpha = 0.2f;
    // Every panel's box keeps this far inside the view's edges.
    static constexpr float kPanelViewMargin = 8.0f;
    // Panels follow the game users present; markers place them.
    void UpdatePanels(float dt);
    // The hearts of each panel's player (its "life1" frame) and the cap marker.
    void UpdateLives();
    // The first free panel takes the player; false when all four are taken.
    bool AssignPanel(int32_t player);
    void FreePanel(KyLevelHudPlayerPanel& panel);
    void SetHealth(KyLevelHudPlayerPanel& panel, float health, float maximum, float previous);
    void SetAmmo(KyLevelHudPlayerPanel& panel, int32_t ammo, int32_t capacity);
    void SetGrenade(KyLevelHudPlayerPanel& panel, int32_t count, float charge, bool refreshed);
    // The modifier icon of a slot (0 to 5) on a player's panel, with the
    // share of its time left; the bars under the health show them.
    void SetModIcon(int32_t player, float value, int32_t slot);
    void RemoveModIcon(int32_t player, int32_t slot);
    void UpdateBoostBar(KyLevelHudPlayerPanel& panel);
    // Each present player's relic, asked of its character, and its icon.
    void UpdateRelicIcons();
    // The relic ability marker ("gren"."mut_avail"): 1 none, 2 ready, 3 ready
    // with the grenade meter empty.
    void UpdateRelicAbility();
    // The relic-ready markers follow their characters until they end; placed
    // at once without smoothing.
    void UpdateRelicReady(bool smoothing);
    // Stacks markers of shown types that stand closer than kMarkerOverlap.
    static void ResolveMarkerOverlaps(std::vector<KyLevelHudMarker>& markers);
    // A marker's x kept on screen: down players sit closer to the edge.
    static float ClampMarkerX(float x, int32_t type, float width);
    // Panel display of one panel at anchor index k with the player's marker (or null).
    void ShowPanel(KyLevelHudPlayerPanel& panel, int32_t k, const KyLevelHudMarker* marker, bool moving);
    void SetMarkers(const std::vector<KyLevelHudMarker>& markers) { m_markers = markers; }
    // Tells the compass where the players are (its four player arrows).
    void UpdateCompassVector();
    // The grenade flash's frame with t seconds left on a clip of n frames.
    static uint16_t FlashFrame(float t, uint16_t frames);

    // The per-frame update of "PostTick"; false without an owner entity.
    bool OnPostTick(float dt, bool paused);

    // --- intros, prompts and banners ---
    static constexpr float kIntroDelay = 0.5f;
    static constexpr float kBeginPromptDelay = 0.17f;
    static constexpr float kBonusPromptDelay = 0.5f;
    static constexpr float kJoinErrorDelay = 0.1f;
    // The game manager's pause-block bits of the three prompts.
    static constexpr uint32_t kPauseBlockBeginPrompt = 1;
    static constexpr uint32_t kPauseBlockBonusPrompt = 2;
    static constexpr uint32_t kPauseBlockJoinError = 4;
    void ShowLevelIntro();
    void StartBonusIntro();
    void UpdateIntros(float dt);
    void UpdateIntro(KyLevelHudIntro& intro, bool active, float dt);
    void DestroyIntro(KyLevelHudIntro& intro);
    void CheckBeginLevelPrompt();
    void CheckBonusWavePrompt();
    void ShowBeginLevelPrompt();
    void OnBeginPromptPage1Closed();
    void OnBeginPromptClosed();
    void ShowBonusWavePrompt();
    void OnBonusPromptClosed();
    void OnJoinErrorClosed();
    void SetNoDamagePrompt(bool active);
    const KyLevelHudIntro& GetLevelIntro() const { return m_levelIntro; }
    const KyLevelHudIntro& GetBonusIntro() const { return m_bonusIntro; }
    bool IsBeginPromptPending() const { return m_beginPromptPending; }
    float GetBeginPromptDelay() const { return m_beginPromptDelay; }
    bool IsBonusPromptPending() const { return m_bonusPromptPending; }
    float GetBonusPromptDelay() const { return m_bonusPromptDelay; }
    bool IsJoinErrorPending() const { return m_joinErrorPending; }
    bool IsNoDamagePromptActive() const { return m_noDamagePrompt; }
    // How many times the game-over banner's sound played.
    int32_t GetGameOverSoundCount() const { return m_gameOverSounds; }
    bool IsCountdownRunning() const { return m_countdownRunning; }
    KyMovieClipObject* GetIntermissionClip() const;
    KyMovieClipObject* GetMissionCompleteClip() const;
    // Set by tests: whether a player character stands on ground (-1: ask the characters).
    void SetGroundContactOverride(int32_t value) { m_groundOverride = value; }

    // --- state for tests and the other HUD components ---
    int8_t GetHideCount(HideCounter counter) const { return m_hide[counter]; }
    float GetLetterbox() const { return m_letterbox; }
    float GetLetterboxTarget() const { return m_letterboxTarget; }
    float GetPlayTime() const { return m_playTime; }
    void SetPlayTime(float seconds) { m_playTime = seconds; }
    uint8_t GetTimerFlags() const { return m_timerFlags; }
    float GetHordeTimer() const { return m_hordeTimer; }
    void SetHordeTimer(float seconds);
    uint64_t GetScore() const { return m_score; }
    uint64_t GetCurrency() const { return m_currency; }
    // The coins the top bar's counter shows: those the first local player
    // holds (his profile's, which the level's pickups pay as they are taken
    // and a shop's purchase takes from), the figure the street shop's card
    // shows him; the level's own count while no local player has a profile.
    uint64_t HeldCoins() const;
    bool IsDropSpecialItem() const { return m_dropSpecialItem; }
    bool IsCheckpointLevel() const { return m_checkpointLevel; }
    bool IsInitialFall() const { return m_initialFall; }
    bool IsLevelStarted() const { return m_levelStarted; }
    uint32_t GetNumObjectiveIcons() const { return m_numObjectiveIcons; }
    uint32_t GetHiddenUsers() const { return m_hiddenUsers; }
    const std::vector<KyLevelHudModifierEntry*>& GetModifiers() const { return m_modifiers; }
    const KyLevelHudPlayerPanel& GetPanel(int32_t index) const { return m_panels[index]; }
    // The words printed by the bar's numbers (score, timer, coins) and by each panel's meters.
    const KyScreenFontRenderDelegate& GetBarLabel(int32_t index) const { return m_barLabels[index]; }
    const KyScreenFontRenderDelegate& GetPanelLabel(int32_t panel, int32_t index) const
    {
        return m_panelLabels[panel][index];
    }
    KyMovieClipObject* GetObjectiveBar() const;
    KyMovieClipObject* GetIntelClip() const;
    KyMovieClipObject* GetGameOverClip() const;
    // The number of the HUD's own clips that exist (the objective bar, intel
    // meter, intermission, player positions, and the four banners).
    int32_t CountClips() const;
    // The localisation id of a modifier's HUD text ("" for none or an unknown name).
    static const char* FindModifierText(const char* modifierName);

private:
    void CreateClips();
    void CreatePanelClips(KyLevelHudPlayerPanel& panel);
    void ResetPanelClip(KyLevelHudPlayerPanel& panel);
    // The anchor "p<k>" of the player positions clip, as its name finds it.
    KyMovieClipRef AnchorOf(KyMovieClipObject* positions, int32_t k);
    void BuildMarkers(std::vector<KyLevelHudMarker>& out);
    void TickPanels(float dt);
    void RenderPanels(KyRenderer* renderer, KyRenderContext* context);
    int32_t HandlePanelMessage(KyEntityMessage& message, uint32_t id);
    int32_t HandleDisplayMessage(KyEntityMessage& message, uint32_t id);
    void TickDisplays(float dt);
    void ReleaseClips();
    void Subscribe(bool subscribe);
    void AddHide(const HideCounter* counters, int32_t count, int32_t delta);
    int32_t ApplyLevelModifier(KyEntityMessage& message);
    void SetObjectiveIconsToExtract(bool checkpoint);
    void HideTimerDigits(KyMovieClipObject* bar);
    // The bar's child of that kept name (m_barNames), empty without the bar.
    KyMovieClipRef BarChild(KyMovieClipObject* bar, int32_t name);
    void StartHordeAlarm(bool start);
    void AttachTexts();
    int32_t HandleQuery(KyEntityMessage& message, uint32_t id);
    // The panel of a player character's entity, or null.
    KyLevelHudPlayerPanel* FindPanel(const KyEntityHandle& player);
    int32_t HandleNotice(KyEntityMessage& message, uint32_t id);
    int32_t HandleIntroMessage(KyEntityMessage& message, uint32_t id);
    void TickPrompts(float dt);
    // A prompt's wait: pending until the first landing, then the delay runs
    // unless pausing is blocked; true when it ran out.
    bool TickPromptDelay(bool& pending, float& delay, float wait, bool blocked, float dt) const;
    void TickBanners();
    void TickCountdown();
    bool AnyPlayerOnGround() const;
    // A local game user with a loaded profile that has not seen the prompt
    // (the begin-level one, else the bonus-wave one).
    bool AnyLocalUserNeedsPrompt(bool beginLevel) const;
    int32_t CountSessionUsers() const;
    // Sets up and shows "PromptMenu"; false when it did not open.
    bool ShowPrompt(const char* const (&lines)[4], void (*answer)(void*, int32_t), int16_t kind, bool howTo,
                    bool multiUser);
    void SetPauseBlock(uint32_t bits, bool set);
    void PlayBannerSound(const char* name);
    void PlaceIntroLabels(KyLevelHudIntro& intro);

    KyGameUserManagerBase* m_userManager = nullptr;
    KyMovieClipHandle m_intermissionClip;
    KyMovieClipHandle m_objectiveBarClip;
    KyMovieClipHandle m_waveProgressClip;
    KyMovieClipHandle m_playerPosClip;
    KyMovieClipHandle m_intelClip;
    KyMovieClipHandle m_gameOverClip;
    KyMovieClipHandle m_bonusVictoryClip;
    KyMovieClipHandle m_missionCompleteClip;
    KyMovieClipHandle m_motherTextsClip;
    KyMovieClipHandle m_extractReminderClip;
    // The anchors of "hud.playerpos" the panels stand at ("p0" to "p4", by anchor index).
    KyKeptClipNames m_anchorNames{"p0", "p1", "p2", "p3", "p4"};
    // The objective bar's children whose places the flying HUD particles ask
    // for each tick: the coins' ones digit and the loot counters' locators
    // (loot counter k at kQueryLootFirstName + k).
    enum
    {
        kQueryCurrencyName,
        kQueryOnesName,
        kQueryLocatorName,
        kQueryLootFirstName,
        kQueryLootCount = 4,
    };
    KyKeptClipNames m_queryNames{"currency", "ones", "locator", "loot0", "loot1", "loot2", "loot3"};
    // The objective bar's children that the timer (every tick) and the score
    // set: the timer's digits from the hours' tens down, its format, the
    // score's separators, the multiplier and its bar; and the score's digits
    // from the ones up.
    static constexpr int32_t kTimerDigitCount = 6;
    static constexpr int32_t kScoreDigitCount = 15;
    enum
    {
        kBarTimerFirstName,
        kBarTimerFormatName = kBarTimerFirstName + kTimerDigitCount,
        kBarCommaThousandsName,
        kBarCommaMillionsName,
        kBarCommaBillionsName,
        kBarCommaTrillionsName,
        kBarMultiplierName,
        kBarMultiplierBarName,
        kBarConnectionName,
    };
    KyKeptClipNames m_barNames{"hourtens",       "hourones",      "mintens",       "minones",
                               "millitens",      "milliones",     "timer_format",  "commathousands",
                               "commamillions",  "commabillions", "commatrillions", "multi",
                               "bar",            "connection"};
    KyKeptClipNames m_scoreNames{"ones",         "tens",          "hundreds",        "onethousands",
                                 "tenthousands", "hundredthousands", "onemillions",  "tenmillions",
                                 "hundredmillions", "onebillions", "tenbillions",    "hundredbillions",
                                 "onetrillions", "tentrillions",  "hundredtrillions"};
    uint64_t m_score = 0;
    int32_t m_objectivesBeforeExtract = -1;
    int32_t m_multiplayerExtractIndex = 0;
    uint32_t m_numObjectiveIcons = 0;
    int32_t m_extractIconIndex = -1;
    float m_playTime = 0.0f;
    // The children TickDisplays sets every tick: the bar's objective icons,
    // horde alarm and aggression meter, and the meter's warning and level.
    enum
    {
        kTickObjectiveIconsName,
        kTickHordeName,
        kTickAggressionName,
        kTickWarningName,
        kTickAggressionLevelName,
    };
    KyKeptClipNames m_tickBarNames{"objectiveicons", "horde1", "aggression1", "warning", "agglevel"};
    KyHudShownFrame m_timerDigitFrames[kTimerDigitCount];
    KyHudShownFrame m_scoreDigitFrames[kScoreDigitCount];
    KyHudShownFrame m_connectionFrame;
    uint8_t m_timerFlags = 0;
    bool m_initialFall = false;
    bool m_extractBeamActive = false;
    bool m_snapshotDirty = false;
    bool m_relicIconsDirty = false;
    bool m_scoreShown = true;
    bool m_lootShown = true;
    // The multiplier stands on the bar while its hide count is below 1 (the
    // tutorial and the deck hide it with the score it multiplies).
    bool m_multiplierShown = true;
    bool m_countdownRunning = false;
    float m_musicDelay = -1.0f;
    float m_waveProgress = 0.0f;
    int8_t m_hide[kHideCount] = {};
    uint8_t m_completedObjectives = 0;
    uint8_t m_objectiveStage = kObjectiveNone;
    uint8_t m_waveNumber = 1;
    int8_t m_motherTextIndex = 0;
    // Negative: no hint to come (the game's settings list no delays).
    float m_motherTextDelay = -1.0f;
    bool m_motherHintArmed = false;
    int8_t m_droppedIntelPapers = 0;
    float m_letterbox = 0.0f;
    float m_letterboxTarget = 0.0f;
    float m_hordeTimer = -1.0f;
    bool m_dropSpecialItem = false;
    bool m_waveMode = false;
    bool m_checkpointLevel = false;
    bool m_joinErrorPending = false;
    bool m_intelOutstanding = false;
    float m_juiceQueryTimer = 0.125f;
    float m_heartQueryTimer = 0.0625f;
    KyCriticalSection m_lock;
    bool m_levelStarted = false;
    bool m_livesDirty = false;
    bool m_currencyDirty = true;
    int32_t m_intelMode = 0;
    float m_intelFraction = 0.0f;
    float m_intelShown = 0.0f;
    float m_intelDelay = 0.0f;
    bool m_aggressionAnimPending = false;
    KyLevelHudPlayerPanel m_panels[kPanelCount];
    uint64_t m_currency = 0;
    // What the counter shows now (HeldCoins at its last change).
    uint64_t m_shownCurrency = 0;
    uint32_t m_hiddenUsers = 0;
    std::vector<KyLevelHudModifierEntry*> m_modifiers;
    std::vector<KyUuid> m_lostItems;
    std::vector<KyLevelHudMarker> m_markers;
    // Set by tests: the markers are taken as given instead of from the characters.
    bool m_fixedMarkers = false;

public:
    void SetFixedMarkers(bool fixed) { m_fixedMarkers = fixed; }

private:
    KyLevelHudIntro m_levelIntro;
    KyLevelHudIntro m_bonusIntro;
    bool m_beginPromptPending = false;
    float m_beginPromptDelay = 0.0f;
    bool m_bonusPromptPending = false;
    float m_bonusPromptDelay = 0.0f;
    bool m_noDamagePrompt = false;
    // The hide counts the open begin-level prompt raised, taken back when it closes.
    bool m_beginPromptHides = false;
    bool m_bonusPromptHides = false;
    int32_t m_gameOverSounds = 0;
    int32_t m_groundOverride = -1;
    KyScreenFontRenderDelegate m_motherHintText;
    KyScreenFontRenderDelegate m_missionCompleteText;
    KyScreenFontRenderDelegate m_mutationUnlockedText;
    KyScreenFontRenderDelegate m_notEnoughRollText;
    KyScreenFontRenderDelegate m_strongerAgentsText;
    // The labels that say what each of the HUD's numbers and meters is: the
    // objective bar's score, timer and coins, and each player panel's
    // health, ammunition, grenades and lives, printed on their anchors.
    static constexpr int32_t kBarLabelCount = 3;
    static constexpr int32_t kPanelLabelCount = 4;
    KyScreenFontRenderDelegate m_barLabels[kBarLabelCount];
    // The anchors of the banners' texts, each in its own clip's tree.
    KyKeptClipNames m_gameOverTextNames{"text"};
    KyKeptClipNames m_completeTextNames{"missioncompletetext"};
    // The bar labels' anchors (by label index), then the modifiers strip.
    KyKeptClipNames m_barLabelNames{};
    KyMovieClipRef BarLabelAnchor(int32_t name);
    KyScreenFontRenderDelegate m_panelLabels[kPanelCount][kPanelLabelCount];
    void AttachLabels();
    void DetachLabels();
};
