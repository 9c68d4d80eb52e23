#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// The turret's brain ("turretai"). On the peer that holds the turret's
// authority, while enabled and alive, it picks a player every tick and asks
// the turret's body (KyTurretStateMachineComponent) to start shooting as soon
// as the armory may fire. It answers where its target stands, and makes the
// turret take a blow when the entity that spawned it dies.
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

private:
    int32_t HandleSpawnerDeath(const KyEntityHandle& spawner, const KyEntityHandle& killer);

    KyEntityHandle m_target;
    KyEntityHandle m_spawnParent;
    bool m_localAuthority = true;
    bool m_objectiveRelated = false;
    bool m_enabled = true;
    uint32_t m_startShootCount = 0;
};
