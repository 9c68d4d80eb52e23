#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"
#include "game/actors/bosses/KyBossRemoteDeath.h"
#include "game/actors/bosses/KyBossReplayWatch.h"

class KyParticleEffect;

// The Megabot ("megabotstatemachine"): a flying boss robot whose whole
// behaviour is this component and its nine states. It hovers over its target
// and attacks by charging through players, sweeping a machine gun, firing
// missiles and flying bombing runs; below its angry threshold it plays an
// angry sequence, fires a held beam and calls two fly bots to circle it.
// The peer with local authority decides (target, attacks, sub-states, shots)
// and sends each new state and sub-state as a record naming the state by its
// index in kStateNames; the other peers change to that state and hand the
// record's parts to it. Its position is not replicated: every peer moves it.
class KyMegabotStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "megabotstatemachine";
    // The state-name table: a state's index is its number in records.
    static constexpr const char* kStateNames[] = {"spawn",        "chase",    "bombingrun", "machinegun", "charge",
                                                  "firemissiles", "getangry", "death",      "bossretreat"};
    static constexpr int32_t kStateCount = 9;
    static constexpr uint8_t kInvalidStateIndex = 255;
    // The guns its states fire by name (listed guns of its armory).
    static constexpr const char* kBombsGun = "megabot_bombs";
    static constexpr const char* kMachineGun = "megabot_machinegun";
    static constexpr const char* kMissileGun = "megabot_missile";
    static constexpr const char* kBeamGun = "megabot_beam";
    static constexpr const char* kFiredGuns[] = {kBombsGun, kMachineGun, kMissileGun, kBeamGun};

    // A sound the Megabot plays: delay before it starts (0 or less: at once),
    // chance to play and priority against the sound playing.
    struct SoundRecord
    {
        KyStringFixed<64> name;
        float time = 0.0f;
        float chance = 1.0f;
        uint32_t priority = 0;
    };
    enum eSound : int32_t
    {
        kSoundDashPrep = 0,
        kSoundDash,
        kSoundBombing,
        kSoundMachineGun,
        kSoundMissile,
        kSoundPain,
        kSoundLowHealth,
        kSoundDeath,
        kSoundCount
    };
    static constexpr const char* kSoundElements[kSoundCount] = {"dashprepsound",   "dashsound",   "bombingsound",
                                                                "machinegunsound", "missilesound", "painsound",
                                                                "lowhealthsound",  "deathsound"};
    static constexpr uint32_t kMaxQueuedSounds = 4;

    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        KyStringFixed<64> ambientEffect;
        KyStringFixed<64> dashEffect;
        SoundRecord sounds[kSoundCount];
    };

    // Network events: kind 0 a state record, kind 1 a target record.
    static constexpr uint8_t kEventState = 0;
    static constexpr uint8_t kEventTarget = 1;
    // The parts a state record carries, by flag bit.
    static constexpr uint8_t kPartSubState = 1;
    static constexpr uint8_t kPartPointA = 2;
    static constexpr uint8_t kPartPointB = 4;
    static constexpr uint8_t kPartValues = 8;
    static constexpr uint8_t kPartFacing = 16;
    struct StateRecord
    {
        uint8_t index = 0;
        uint8_t flags = 0;
        uint8_t subState = 0;
        Math::KyVector2 pointA;
        Math::KyVector2 pointB;
        float values[2] = {0.0f, 0.0f};
        uint8_t facing = 0;
    };

    class StateBase;

    KyMegabotStateMachineComponent();
    ~KyMegabotStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    // Takes over the template's settings (Clone).
    void CopySettings(const KyMegabotStateMachineComponent& from) { m_settings = from.m_settings; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // --- the state-name table ----------------------------------------------------------------
    // 0-8 for a name of the table; logs and answers kInvalidStateIndex otherwise.
    static uint8_t GetStateNameIndex(KyHash hash);
    // The name's hash for 0-8; logs and answers the invalid hash otherwise.
    static KyHash GetStateHashFromNameIndex(uint8_t index);

    // --- what the states use ----------------------------------------------------------------
    const Settings& GetSettings() const { return m_settings; }
    // The sound rule: chance, then at once by priority or queued by delay.
    void PlaySound(const SoundRecord& record);
    void PlaySound(eSound sound) { PlaySound(m_settings.sounds[sound]); }
    const KyEntityHandle& GetTarget() const { return m_target; }
    const Math::KyVector2& GetTargetMotion() const { return m_targetMotion; }
    void ChooseTarget();
    // A target record (authority only).
    void SendTargetUpdate(int32_t networkId);
    // The boss common component's weighted choice; the invalid hash without one.
    KyHash ChooseAttack();
    float GetAngrySpeedMultiplier();
    void StartBeam();
    void EndBeam();
    bool IsBeamActive() const { return m_beamActive; }
    void RequestBuddies() { m_buddyRequest = true; }
    void SetCameraTarget(bool enable);
    void SendDespawnDueToDeath();
    // A state record of the top state (authority only).
    void SendStateRecord(const StateRecord& record);
    bool HasLocalAuthority() const;
    // On a copy the Megabot lives on while its death is held for the host's
    // last states.
    bool IsAlive() const;
    // A copy told of its death that waits for the host's death event.
    bool IsDeathHeld() const { return m_remoteDeath.IsHeld(); }
    // Told of each state record as this machine sends it or plays a peer's
    // back: the state's index and the sub-state it carries (-1 for none).
    KyBossReplayWatch& GetReplayWatch() { return m_replayWatch; }
    bool IsAngry() const { return m_angry; }
    void SetAngry() { m_angry = true; }
    uint8_t m_turnRequest = 0;
    void SetPendingEffect(const KyStringFixed<64>& name) { m_pendingEffect = name; }
    void PlayAnimation(const char* label, bool restart = false) const;

    // --- queries (tests, the flow) ----------------------------------------------------------------
    uint32_t GetQueuedSoundCount() const { return m_queuedSounds; }
    const SoundRecord& GetQueuedSound(uint32_t index) const { return m_soundQueue[index]; }
    uint32_t GetCurrentSoundPriority() const { return m_currentPriority; }
    // Whether a record of that chance plays on the unit draw: strictly below
    // the chance, so that a chance of 0 never plays.
    static bool ChancePlays(float chance, float draw) { return chance >= 1.0f || draw < chance; }
    bool IsBuddyRequestPending() const { return m_buddyRequest; }
    // Applies one received event (kind 0 or 1); false when it is not taken.
    bool ApplyEvent(const uint8_t* data, size_t size);

private:
    void BuildStates();
    void HandlePostTick(float dt);
    void SpawnBuddies();
    void UpdateSoundQueue(float dt);
    // Starts the record's sound unless a sound of higher priority plays.
    void StartByPriority(const SoundRecord& record);
    void UpdateWithRemoteSyncData();
    // Changes to the indexed state as a peer's record or snapshot asks; null
    // when it cannot.
    StateBase* ResolveRemoteState(uint8_t index, bool fromSnapshot);

    Settings m_settings;
    KyEntityHandle m_target;
    Math::KyVector2 m_targetMotion;
    bool m_angry = false;
    bool m_beamActive = false;
    bool m_buddyRequest = false;
    KyStringFixed<64> m_pendingEffect;
    KyParticleEffect* m_attachedEffect = nullptr;
    uint32_t m_queuedSounds = 0;
    SoundRecord m_soundQueue[kMaxQueuedSounds];
    int32_t m_currentSound[2] = {-1, -1};
    uint32_t m_currentPriority = 0;
    uint32_t m_lastPlayedFrame = 0;
    KyBossReplayWatch m_replayWatch;
    KyBossRemoteDeath m_remoteDeath;
};
