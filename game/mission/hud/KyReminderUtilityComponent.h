#pragma once

#include <atomic>
#include <cstdint>

#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyReminderSettings.h"

class KyEntityMessage;
class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemLabel;
class KyMetricsManager;
class KyMovieClipObject;

// Prompts on the HUD layer, one at a time, for the level's utility entity
// ("reminderutility"): the control reminder (once per level, the move none of
// the local players has used for a while: roll before dig before charged
// shot), the general's clip ahead of a boss or on a retreat order, and the
// destroy-prop reminder. The host sends the general clips and destroy-prop
// reminders it shows to the peers as network events of this component; a peer
// plays them back, shows general clips asked for on its own machine, and drops
// its own destroy-prop requests. Game thread only.
class KyReminderUtilityComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "reminderutility";

    enum eKind : int32_t
    {
        kKindNone = -1,
        kKindControl = 0,
        kKindGeneral = 1,
        kKindSadGeneral = 2,
        kKindDestroyProp = 3,
    };
    enum eMove : int32_t
    {
        kMoveRoll = 0,
        kMoveDig = 1,
        kMoveChargeShot = 2,
        kMoveCount = 3,
    };
    static constexpr uint8_t kEventGeneral = 0;
    static constexpr uint8_t kEventDestroyProp = 1;
    static constexpr int32_t kHudDepth = 100;
    static constexpr int32_t kLabelDepth = 101;

    explicit KyReminderUtilityComponent(int32_t priority = 0);
    ~KyReminderUtilityComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The services the component reads; PostInitialize takes the game's.
    void SetServices(const KyReminderSettings& settings, KyGameUserManagerBase* users, KyMetricsManager* metrics);

    void HandlePostTickMessage(float dt, bool covered);
    // Chooses and shows the control reminder; the move shown, or -1.
    int32_t ShowControlReminder();
    void UpdateReminderClip(float dt);
    void LocalShowTheGeneralClip(bool isSad, bool retreat);
    void LocalShowDestroyPropReminder(bool show);
    void ApplyNetEvents();
    // One received event body; false when it is not one of this component's.
    bool ApplyNetEvent(const uint8_t* data, size_t size);

    int32_t GetKind() const { return m_kind; }
    bool IsEnabled() const { return m_enabled; }
    bool IsWaitingForTrigger() const { return m_waitingForTrigger; }
    bool IsBossIncomingPending() const { return m_bossIncomingPending; }
    bool IsBossPreviewEnabled() const { return m_bossPreviewEnabled; }
    int32_t GetPauseCount() const { return m_pauseCount; }
    float GetTriggerTimer() const { return m_triggerTimer; }
    float GetRemoveCountdown() const { return m_removeCountdown; }
    KyMovieClipObject* GetClip() const { return m_clip.Get(); }
    KyMenuItemLabel* GetLabel(int32_t index) const { return m_labels[index]; }
    KyMenuItemButtonHelp* GetButton() const { return m_button; }

    // The move's input action and its four text ids (line 1, line 2, hold
    // left, hold right); null for a move outside 0-2.
    static const char* GetMoveAction(int32_t move);
    static const char* GetMoveText(int32_t move, int32_t line);

private:
    void Subscribe(bool subscribe);
    void HandleShowRetreatGeneralMessage(KyEntityMessage& message);
    void HandleApplyLevelModifier(KyEntityMessage& message);
    int32_t HandlePreviewBossIncoming(KyEntityMessage& message);
    void RequestGeneral(bool isSad, bool retreat);
    void SendShowTheGeneralClip(bool isSad, bool retreat);
    void SendDestroyPropReminder(bool show);
    void RequestDestroyPropReminder(bool show);
    bool SendEvent(const uint8_t* data, size_t size);
    bool IsHost() const;
    void CreateReminderLabels(int32_t move);
    // The general's band says who speaks and what he says: the name, then
    // his words ahead of a boss, over the players he has beaten, or calling
    // his own retreat (the sad clip).
    void CreateGeneralLabels(bool isSad, bool retreat);

public:
    // The general's words' text id for a clip of those flags.
    static const char* GetGeneralText(bool isSad, bool retreat);
    static constexpr const char* kGeneralNameText = "ksiHUDGeneralName";

private:
    void PlaceReminderLabels(KyMovieClipObject* clip);
    void DestroyReminderLabels();
    void ReleaseReminderClip();
    // Makes the named clip the current prompt at the window's centre; false
    // when the clip cannot be made.
    bool StartClip(const char* name);
    // A prompt has ended (or never began): the messages its end sends.
    void FinishPrompt();

    KyReminderSettings m_settings;
    KyGameUserManagerBase* m_gameUserManager = nullptr;
    KyMetricsManager* m_metricsManager = nullptr;
    bool m_enabled = true;
    bool m_waitingForTrigger = false;
    bool m_generalRetreat = false;
    bool m_bossPreviewEnabled = false;
    bool m_bossIncomingPending = false;
    int32_t m_kind = kKindNone;
    float m_removeCountdown = 0.0f;
    float m_triggerTimer = 0.0f;
    KyMovieClipHandle m_clip;
    // Line 1, line 2, hold left, hold right.
    KyMenuItemLabel* m_labels[4] = {};
    KyMenuItemButtonHelp* m_button = nullptr;
    int32_t m_pauseCount = 0;
    std::atomic<uint32_t> m_generalRequests{0};
    uint32_t m_generalRequestsServed = 0;
    bool m_generalIsSad = false;
    bool m_generalIsRetreat = false;
    bool m_destroyPropShowRequest = false;
    bool m_destroyPropHideRequest = false;
    uint32_t m_lastEventFrame = 0;
};
