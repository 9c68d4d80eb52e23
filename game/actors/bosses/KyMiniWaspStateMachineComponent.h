#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyEnemyStateMachineComponent.h"

// The WASP boss's flying minion ("miniwaspstatemachine"). It has no AI of its
// own: the boss's minion controller (KyMinionComponent) gives it a slot in
// the air and drives it through its attack by "Minion.SetState"; the machine
// turns the latest slot and state into one of ten states and places the wasp
// every tick where that state and the attack's progress put it: at its slot,
// diving to the ground below it with its blade out, on the ground, on the
// way back up, or flying off the top of the view. Dying, it throws its death
// grenade at its killer, or arms a bomb when its entity asks for one.
class KyMiniWaspStateMachineComponent : public KyEnemyStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "miniwaspstatemachine";
    static constexpr int32_t kStateCount = 10;
    static constexpr const char* kStateNames[kStateCount] = {
        "spawn", "gointoposition", "flyidle", "prepareattack", "diveattack",
        "impact", "returnbacktoposition", "retreat", "death", "bombexplode"};
    // A death bomb waits at least this long.
    static constexpr float kMinBombFuse = 0.015625f;

    struct Settings
    {
        KyStringFixed<64> deathGrenade, bombGrenade, impactEffect;
        float prepareAttackTime = 0.0f;
        float diveAttackSpeed = 5.0f;
        float impactAttackTime = 0.0f;
        float flyOutOfViewSpeed = 0.0f;
        float returnFromAttackSpeed = 0.0f;
        bool creditExplodeSpawner = false;
    };
    // Where an attack stands: the state it is in and, diving or returning,
    // the fraction of the slot's height above the ground.
    struct AttackPhase
    {
        const char* state = "prepareattack";
        float heightFraction = 1.0f;
    };

    class StateBase;

    KyMiniWaspStateMachineComponent();
    ~KyMiniWaspStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyMiniWaspStateMachineComponent& from) { m_settings = from.m_settings; }

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    // Frames at 30 a second as seconds, half a frame added.
    static float FramesToSeconds(float frames) { return (frames + 0.5f) / 30.0f; }
    // A travel of the height at the speed in whole 60 Hz frames; 0 when either is not above 0.
    static float TravelTime(float height, float speed);
    // The phase of an attack `elapsed` seconds in, for a slot of the height.
    AttackPhase GetAttackPhase(float elapsed, float slotHeight) const;

    const Settings& GetSettings() const { return m_settings; }
    const Math::KyVector2& GetSlotPosition() const { return m_slotPosition; }
    float GetSlotHeight() const { return m_slotHeight; }
    float GetGroundHeight() const { return m_groundHeight; }
    const KyEntityHandle& GetKiller() const { return m_killer; }
    bool IsDestroyRequested() const { return m_destroyRequest; }

    // --- for the states -----------------------------------------------------------------
    void ChangeNow(const char* name);
    void PlaceAt(const Math::KyVector2& point);
    void Play(const char* label) const;
    void SetWeaponShapeActive(bool active);
    void StartBombExplode(float delay);
    bool UsesDeathBomb();
    float RollDeathBombDelay();
    void ThrowExplosion(const KyStringFixed<64>& grenade, const KyEntityHandle& target);
    void RequestDestroy() { m_destroyRequest = true; }
    // The states' shared values.
    float m_diveFraction = 1.0f;
    float m_returnFraction = 0.0f;
    float m_moveProgress = 0.0f;
    float m_bombDelay = 0.0f;

private:
    void SetSlot(float x, float height);
    void SetState(int32_t state, float progress, float attackTime);
    void OnDeath(const KyEntityHandle& killer);

    Settings m_settings;
    uint32_t m_spawnSeed = 0;
    Math::KyVector2 m_slotPosition;
    float m_slotHeight = 0.0f;
    float m_groundHeight = 0.0f;
    bool m_slotChanged = false;
    bool m_destroyRequest = false;
    KyEntityHandle m_killer;
    KyEntityHandle m_spawner;
};
