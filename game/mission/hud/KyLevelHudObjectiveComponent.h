#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/mission/hud/KyKeptClipNames.h"

class KyLevelHudCompassComponent;
class KyLevelHudComponent;
class KyMovieClipObject;

// The running objective on the level HUD ("levelhudobjective", on the HUD
// entity): the objective panel with its progress meter, countdown digits and
// fail and complete animations, the pick-ups, kills and cages counters and
// the completion indicators. The objective manager tells it what runs; every
// tick it asks the running objective for its display data.
class KyLevelHudObjectiveComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelhudobjective";
    static constexpr float kCompleteDelay = 2.0f;
    // The objective's text: the screen font's size, narrowed to fit the width.
    static constexpr float kTextSize = 0.55f;
    static constexpr float kTextWidth = 385.0f;
    // The most slots a counter panel's row is looked for ("o1" on).
    static constexpr uint32_t kCounterSlots = 16;

    // The running objective's display data, as the objective fills it.
    struct Display
    {
        int32_t hudStyle = -1;  // -1 none, 0 default, 1 timer only, 2 pickups, 3 kills, 4 cages, 5 hidden, 6 health
        KyStringFixed<64> text;
        bool hasTimer = true;
        bool showMeter = true;
        float timeLeft = 0.0f;
        float timeFraction = 0.0f;
        float progress = 0.0f;
        uint8_t pickupTotal = 0;
        uint8_t pickupDone = 0;
        uint8_t killTotal = 0;
        uint8_t killDone = 0;
    };

    explicit KyLevelHudObjectiveComponent(int32_t priority = 2);
    ~KyLevelHudObjectiveComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The panel's clips from the display data (the visual half of Tick).
    void ShowDisplay(const Display& display, bool current);
    // The needle of the panel turns toward the closest objective the compass
    // knows; hidden on frame 1 without one.
    void UpdateNeedle();
    // The needle's frame (1 to frames) for a target seen from the needle at an
    // offset d: a turn clockwise from up.
    static uint16_t NeedleFrame(float dx, float dy, uint16_t frames);
    // Where and how large the objective's text is drawn; false when there is
    // nothing to draw (no text, no panel or a hidden one).
    bool GetTextPlacement(Math::KyVector2& at, float& size) const;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;
    const Display& GetDisplay() const { return m_display; }
    void SetDisplayText(const char* text) { m_display.text = text; }

    KyMovieClipObject* GetPanel() const { return m_panelClip.Get(); }
    KyMovieClipObject* GetPickupsPanel() const { return m_pickupsClip.Get(); }
    KyMovieClipObject* GetKillPanel() const { return m_killClip.Get(); }
    KyMovieClipObject* GetCagesPanel() const { return m_cagesClip.Get(); }
    bool IsPanelShown() const { return m_panelShown; }
    float GetCompleteDelay() const { return m_completeDelay; }
    KyMovieClipObject* GetIncomingBossClip() const { return m_incomingBossClip.Get(); }
    // The last sound asked for (the audio utilities play it).
    const char* GetLastSound() const { return m_lastSound; }

private:
    void CreatePanels();
    void Subscribe(bool subscribe);
    void PlaySound(const char* name);
    void EndObjective(int32_t result, bool endAnimation);

    KyLevelHudCompassComponent* m_compass = nullptr;
    // The level HUD of the same entity, whose objective icons show the stage
    // of the objective this panel shows; null without one.
    KyLevelHudComponent* m_levelHud = nullptr;
    void SetIconStage(uint8_t stage);
    // The panel's child of that kept name (m_panelNames).
    KyMovieClipRef PanelChild(KyMovieClipObject* panel, int32_t name);

    // The panel's children that its every tick sets, found by their kept ids
    // (the names' order is the kPanel*Name indices).
    enum
    {
        kPanelBonusName,
        kPanelMeterName,
        kPanelTextBackName,
        kPanelDigitFirstName,  // the countdown's digits, hundredths first
        kPanelMarkerFirstName = kPanelDigitFirstName + 4,
        kPanelFailName = kPanelMarkerFirstName + 3,
        kPanelCompleteName,
        kPanelCircleCoverName,
        kPanelTimerName,
        kPanelNeedleName,
    };
    KyKeptClipNames m_panelNames{"objbonus", "generalmeter", "objectivetextbg", "millones", "milltens",
                                 "secones",  "sectens",      "marker0",         "marker1",  "marker2",
                                 "fail",     "complete",     "circlecover",     "timer",    "needle"};
    KyMovieClipHandle m_panelClip;
    KyMovieClipHandle m_pickupsClip;
    KyMovieClipHandle m_killClip;
    KyMovieClipHandle m_cagesClip;
    KyMovieClipHandle m_incomingBossClip;
    Display m_display;
    bool m_panelShown = false;
    bool m_objectiveBegun = false;
    bool m_bossPreview = false;
    bool m_bonusLevel = false;
    float m_completeDelay = 0.0f;
    uint8_t m_hideRequests = 0;
    uint8_t m_completedObjectives = 0;
    int32_t m_levelType = 0;
    const char* m_lastSound = "";
};
