#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// The turret's brain ("turretai"). On the peer that holds the turret's
// authority, while enabled and alive, it picks a player every tick and asks
// the turret's body (KyTurretStateMachineComponent) to start shooting as soon
// as the armory may fire. It answers where its target stands, and makes the
// turret take a blow when the entity that spawned it dies. Each shot cycle it
// starts is sent to the other peers with the point it aims at; there the AI
// of the turret's copy starts the same cycle towards that point, so the copy
// turns and shoots with the turret (the shots themselves come through the
// armory).
class KyTurretAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "turretai";
    // The damage the turret takes when its spawner dies.
    static constexpr float kSpawnerDeathDamage = 50.0f;

    KyTurretAiComponent();
    ~KyTurretAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    const KyEntityHandle& GetTarget() const { return m_target; }
    bool HasLocalAuthority() const { return m_localAuthority; }
    bool IsEnabled() const { return m_enabled; }
    // How many times the AI asked the body to start shooting.
    uint32_t GetStartShootCount() const { return m_startShootCount; }
    // The network event of a started shot cycle: a code byte, then the aim
    // point's x and y as floats.
    static constexpr uint8_t kEventStartShoot = 1;
    static constexpr size_t kStartShootEventSize = 9;
    // Applies one received event (a KyComponentNetEvents::ApplyFunction):
    // short bodies, other codes and points that are not numbers within the
    // level are dropped.
    static void ApplyNetworkEvent(void* component, const uint8_t* data, size_t size);

private:
    int32_t HandleSpawnerDeath(const KyEntityHandle& spawner, const KyEntityHandle& killer);
    // The turret's body is in "idle", so a start begins a shot cycle.
    bool BodyIsIdle() const;
    void SendStartShoot();
    void ReplayHostShots();

    KyEntityHandle m_target;
    KyEntityHandle m_spawnParent;
    bool m_localAuthority = true;
    bool m_objectiveRelated = false;
    bool m_enabled = true;
    uint32_t m_startShootCount = 0;
    // On a copy: the point the host's turret aims at, and the replay cursor.
    Math::KyVector2 m_remoteAim;
    bool m_hasRemoteAim = false;
    uint32_t m_lastReplayedFrame = 0;
};
