#pragma once

// The states between an alien's death and its return to play: "death",
// "setupdead", the two launch-pod states, "assemble" and "postfailspawn".
// Included by KyCharacterStates.h, which declares their base.

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyStateDeclarations.h"
#include "game/online/KyInformPaletteMessage.h"

class KyParticleEffect;

// The second value of "PlayerHasDied": bit 0 died at creation, bit 1 has left
// the death state before.
struct KyPlayerHasDiedMessageData
{
    uint8_t flags = 0;
};

class KyCharacterStateMachineComponent::StateDeath : public KyCharacterStateMachineComponent::StateBase
{
public:
    // A player asks to be revived from this time on; the no-revive step
    // follows a little later.
    static constexpr float kReviveRequestTime = 2.0f;
    static constexpr float kNoReviveTime = 2.25f;
    // A copy of another machine's player waits at least this long.
    static constexpr float kRemoteMinTime = 3.0f;
    static constexpr float kNoReviveResendTime = 2.0f;

    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    void OnHeartAcquired() override;
    bool IsCameraTarget() override { return !m_noReviveHandled; }
    bool CheckDragFall(const KyEntityHandle&) override { return false; }

    void PrepareCorpse();
    void ClearCorpseInfo();
    void SpawnCorpse();
    // The corpse's lists come from the thread's spares as the corpse is
    // prepared and go back to them once it wears them, so that deaths
    // allocate nothing (kept beside the component's other spare lists).
    void TakeCorpseLists();
    void GiveCorpseLists();

    bool m_corpseWanted = false;
    bool m_infoReady = false;
    KyStringFixed<64> m_corpseTemplate;
    std::vector<KyEquipmentDisplayData> m_equipment;
    std::vector<KyPaletteHandle> m_palettes;
    Math::KyVector2 m_position;
    Math::KyVector2 m_scale{1.0f, 1.0f};
    Math::KyVector2 m_velocity;
    int32_t m_layer = 0;
    bool m_spawnPending = false;
    KyEntityHandle m_corpse;
    float m_deathTime = 0.0f;
    float m_noReviveSendTime = 0.0f;
    bool m_noReviveHandled = false;
    bool m_effectsPlayed = false;
    bool m_destroyRequested = false;

private:
    void UpdateTimer(float dt);
    void CheckAlive();
};

class KyCharacterStateMachineComponent::StateSetupDead : public KyCharacterStateMachineComponent::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void OnExit(const char* next) override;
    bool CheckDragFall(const KyEntityHandle&) override { return false; }
};

class KyCharacterStateMachineComponent::StateLaunchPodPlanning : public KyCharacterStateMachineComponent::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void OnExit(const char* next) override;
    bool CheckDragFall(const KyEntityHandle&) override { return false; }
};

class KyCharacterStateMachineComponent::StateRebirthLaunchPod : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool CheckDragFall(const KyEntityHandle&) override { return false; }
};

class KyCharacterStateMachineComponent::StateAssemble : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void OnDestroy() override;
    void PostTick(float dt, bool paused) override;
    void PlayMaterializeFx(float dt);
    void ReleaseClip();

    KyStringFixed<64> m_followUpState{"idle"};
    bool m_soundPending = true;
    KyMovieClipHandle m_assemblyClip;
    float m_materializeTime = 0.0f;
};

class KyCharacterStateMachineComponent::StatePostFailSpawn : public KyCharacterStateMachineComponent::StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    void PostTick(float dt, bool paused) override;
    int32_t OnRequestSpawnAnim(KyEntityMessage& message) override;
    bool IsVisible() override { return m_descending || m_spawnAnimStarted; }
    bool CanActivateLockboxLevelItem() override { return false; }
    void CreateKnittingEffect();

    bool m_landed = false;
    bool m_descending = false;
    bool m_spawnAnimStarted = false;
    bool m_knittingRequested = false;
    bool m_knittingCreated = false;
    float m_descendTime = 0.0f;
    float m_gravityFactor = 0.0f;
    KyParticleEffect* m_knittingEffect = nullptr;  // owned by the emitter
};
