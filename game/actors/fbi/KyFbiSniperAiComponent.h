#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

// The decisions of the FBI sniper ("fbisniperai"): once it has landed it
// takes a spot near where it came down, walks there and stands; it keeps a
// player within 7 units as its target (else picks one), and every 0.3 s,
// when the target stands beyond the armory's fire distance and within the
// state machine's "aimmaxdistance", starts an aimed shot ("snipershoot" of the
// FBI state machine). Decides on the authority peer only; a retreat order
// walks it away and jumps it over what stops it.
class KyFbiSniperAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbisniperai";
    static constexpr float kKeepTargetDistance = 7.0f;
    static constexpr float kShotInterval = 0.3f;
    static constexpr float kRefusedShotInterval = 0.15f;
    static constexpr float kSpotReached = 0.25f;
    static constexpr float kDefaultAimMaxDistance = 100.0f;
    static constexpr float kDefaultDespawnDistance = 27.0f;

    explicit KyFbiSniperAiComponent(int32_t priority = 0);

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

    // For tests and logs.
    const KyEntityHandle& GetTarget() const { return m_common.target; }
    const Math::KyVector2& GetSpot() const { return m_spot; }
    bool IsWalkingToSpot() const { return m_walkingToSpot; }
    float GetShotTimer() const { return m_shotTimer; }
    uint32_t GetShotCount() const { return m_shots; }

private:
    void UpdateTarget();
    void UpdateSpot();
    void UpdateShooting(float dt);
    void Retreat(float dt);
    void SendMove(int32_t move);

    Math::KyVector2 m_spot;
    KyStateMachineUtils::RoleAiCommon m_common;
    KyStateMachineUtils::RetreatProgress m_retreat;
    float m_shotTimer = 0.0f;
    bool m_walkingToSpot = false;
    bool m_wasAirborne = false;
    uint32_t m_shots = 0;
};
