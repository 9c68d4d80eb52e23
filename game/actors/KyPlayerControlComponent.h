#pragma once

#include <atomic>
#include <cstdint>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyPlayerLaunchPod.h"
#include "game/actors/KyPlayerPickups.h"
#include "game/profile/KyPickupCollection.h"

class KyDuvevGamePad;

// Turns the input of the game user who owns a player character into one
// 32-bit control word each tick and sends the requests in it to its own entity
// ("CharacterControlMove", "...Jump", "...Shoot", "...TriggerAbility",
// "...Reload"). Story actions, the level and menus may replace the sampled word
// with an override word (a stack of four) or disable control altogether.
class KyPlayerControlComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "playercontrol";
    static constexpr int32_t kOverrideDepth = 4;
    // The user index that skips producing a word at all.
    static constexpr int32_t kNoControlUser = 0xFFFFFF;

    // Bits of the control word (24-31 stay 0).
    enum : uint32_t
    {
        kWordShootBlock = 1u << 10,
        kWordAway = 1u << 21,
        kWordPaused = kWordShootBlock | kWordAway,
    };

    explicit KyPlayerControlComponent(int32_t priority = 0);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    // The message table's ids and those of the replication, the launch pod,
    // the pickups and the pickup modifiers.
    KyHandledMessageIds HandledMessages() const override;
    void RemoveEntity() override;
    void PostInitialize() override;
    void SetEntity(const KyEntityHandle& handle) override;

    // Called by the character manager for the user who gets this character:
    // stores the index, registers the player entity for it (not for the preview
    // character) and reads the user's damage-number preference and difficulty.
    void AssignUser(int32_t userIndex);
    // The user index (-1 until assigned); the player index of the character.
    int32_t GetPlayerIndex() const { return m_userIndex; }
    void SetPlayerIndex(int32_t userIndex) { m_userIndex = userIndex; }
    void SetPreviewCharacter(bool preview) { m_previewCharacter = preview; }
    void AddControlDisable() { m_controlDisableCount.fetch_add(1); }

    // The input step on its own: the word for the current pad (0 in the cases
    // in which nothing is sampled).
    uint32_t SampleInput();
    // The pad sampled from; PostTick refreshes it from the user. Tests and the
    // preview screen may set one directly.
    void SetGamePad(KyDuvevGamePad* pad) { m_pad = pad; }

    uint32_t GetLastWord() const { return m_lastWord; }
    int32_t GetOverrideCount() const { return m_overrideCount; }
    int32_t GetControlDisableCount() const { return m_controlDisableCount.load(); }
    int32_t GetIgnoreMoveLimitsCount() const { return m_ignoreMoveLimitsCount.load(); }
    bool IsLocallyControlled() const { return m_locallyControlled; }
    const KyMovieClipHandle& GetAwayClip() const { return m_awayClip; }
    bool IsAutoShootOn() const { return m_autoShootOn; }
    int32_t GetDifficultyCategory() const { return m_difficultyCategory; }
    bool IsExtracted() const { return m_extracted; }
    float GetRunThreshold() const { return m_runThreshold; }
    float GetDropDownThreshold() const { return m_dropDownThreshold; }
    // Set by the screen-edge step for one tick.
    void SetForcedDropDown(bool forced) { m_forcedDropDown = forced; }
    bool IsForcedDropDown() const { return m_forcedDropDown; }
    KyDuvevGamePad* GetGamePad() const { return m_pad; }
    float GetLaunchPodAimTime() const { return m_launchPodAimTime; }
    float GetLaunchPodTravelTime() const { return m_launchPodTravelTime; }
    // Heart pickup time left = "heartpickupondeathtimeallowance".
    void ResetHeartPickupTime() { m_heartPickupTimeLeft = m_heartPickupOnDeathTimeAllowance; }
    KyPlayerLaunchPod& GetLaunchPod() { return m_launchPod; }
    KyPlayerScreenEdge& GetScreenEdge() { return m_screenEdge; }
    const KyPlayerPickupModifiers& GetPickupModifiers() const { return m_pickupModifiers; }
    KyPlayerPickups& GetPickups() { return m_pickups; }

    void PushOverrideControlFlags(uint32_t word);
    void PopOverrideControlFlags();
    void ClearOverrideControlFlags() { m_overrideCount = 0; }

    // --- Replication of the word between machines ---
    // The seconds between two control history sends.
    static constexpr float kHistorySendInterval = 1.0f / 64.0f;
    // After this long without a received history a remote copy shows as away.
    static constexpr float kAwayAfterSeconds = 1.0f;
    // How many frames ahead of playback the stationary prediction looks.
    static constexpr uint32_t kStationaryLookAhead = 15;
    // The kinds of the component's network events (the payload's first byte).
    enum eNetEvent : uint8_t
    {
        kEventLaunchPodAim = 0,
        kEventExtract = 1,
        kEventShieldBounce = 2,
        kEventVampireBite = 3,
        kEventTumble = 4,
        kEventEnterMenu = 5,
        kEventExitMenu = 6,
        kEventNoRevive = 7,
    };
    // The 16-bit history entry of a word and back; the decoded word keeps only
    // movement, jump, drop-down, charging, reload, away and vertical bits.
    static uint16_t EncodeHistoryEntry(uint32_t word, bool stationary);
    static uint32_t DecodeHistoryEntry(uint16_t entry);
    // The replication step of a tick: on the machine that controls the
    // character it records the word and sends the history; on the others it
    // answers the replayed word in its place. Outside a session it answers the
    // word unchanged.
    uint32_t ReplicateWord(float dt, uint32_t word);
    // The launch pod's aim for the other machines (network event kind 0).
    void SendLaunchPodAim(const Math::KyVector2& aim);
    const KyControlWordHistory& GetHistory() const { return m_history; }
    float GetSendAccumulator() const { return m_sendAccumulator; }
    bool IsPredictedStationary() const { return m_predictedStationary; }
    bool IsHistoryReceived() const { return m_historyReceived; }
    uint32_t GetLastEventFrame() const { return m_lastEventFrame; }
    const Math::KyVector2& GetRemoteLaunchPodAim() const { return m_remoteLaunchPodAim; }

    // Shared by all instances: built on the first construction.
    static int32_t GetHandlerCount();
    static int32_t GetHandlerTableBuilds();

private:
    struct Handlers;
    friend struct Handlers;
    friend class KyPlayerPickups;

    struct AutoShootGun
    {
        bool chargeable = false;
        bool remoteDetonation = false;  // its shots wait for a detonation command
        float interval = 0.25f;  // without an armory
        float cooldown = 0.0f;
    };
    AutoShootGun DrawAutoShootGun() const;
    bool IsOwnerAuthoritative() const;
    bool IsOwnerAlive();
    void UpdateAutoShoot(bool& pressed, bool& held, bool& released);
    void UpdateAutoShootOption();
    void UpdateDifficultyCategory();
    void UpdateDamageNumberPreference();
    void HandlePostTick(float dt, bool paused);
    void RefreshPad();
    // Replication (_replication.cpp).
    float SendPhase() const;
    void ResetReplication(int32_t authority);
    void RecordWord(float dt, uint32_t word);
    uint32_t ReplayWord();
    void SendNetworkEvent(const uint8_t* payload, size_t size);
    static void ApplyNetworkEvent(void* context, const uint8_t* data, size_t size);
    int32_t HandleReplicationMessage(KyEntityMessage& message);

    float m_runThreshold = 0.5f;
    float m_dropDownThreshold = 0.5f;
    float m_downShootThreshold = 0.5f;
    float m_downShootGroundThreshold = 0.5f;
    float m_upShootThreshold = 0.5f;
    float m_launchPodAimTime = 6.0f;
    float m_launchPodTravelTime = 1.0f;
    float m_heartPickupOnDeathTimeAllowance = 5.0f;
    float m_manualControlDelayTime = 0.0f;

    int32_t m_userIndex = -1;
    KyDuvevGamePad* m_pad = nullptr;
    std::atomic<int32_t> m_controlDisableCount{0};
    std::atomic<int32_t> m_ignoreMoveLimitsCount{0};
    bool m_locallyControlled = true;
    // Over the head of another machine's player while its word says away
    // (online games only).
    KyMovieClipHandle m_awayClip;
    uint8_t m_damageNumberPreference = 0;
    bool m_autoShootPermitted = false;
    bool m_stickUsed = false;
    bool m_digitalUsed = false;
    bool m_forcedDropDown = false;
    bool m_autoShootOn = false;
    int32_t m_difficultyCategory = 1;
    float m_timeSinceStart = 0.0f;
    float m_autoShootTimer = 0.0f;
    int32_t m_autoShootState = 0;
    float m_manualOverrideTimer = 0.0f;
    uint32_t m_overrideWords[kOverrideDepth] = {};
    int8_t m_overrideCount = 0;
    bool m_extracted = false;
    bool m_previewCharacter = false;
    bool m_difficultyChanged = false;
    float m_heartPickupTimeLeft = 0.0f;
    KyPlayerPickupModifiers m_pickupModifiers;
    KyPlayerPickups m_pickups;
    KyPlayerLaunchPod m_launchPod;
    KyPlayerScreenEdge m_screenEdge;
    uint32_t m_lastWord = 0;

    int32_t m_lastAuthority = -1;
    uint32_t m_lastEventFrame = 0;
    uint32_t m_lastReplayedWord = 0;
    float m_sendAccumulator = 0.0f;
    Math::KyVector2 m_remoteLaunchPodAim;
    bool m_aimReceived = false;
    bool m_predictedStationary = false;
    bool m_historyReceived = false;
    float m_timeSinceLastHistory = 0.0f;
    KyControlWordHistory m_history;
};
