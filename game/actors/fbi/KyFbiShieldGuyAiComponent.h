#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

class KyFbiStateMachineComponent;

// The decisions of the FBI agent with a riot shield ("fbishieldguyai"). It
// walks onto the screen, then holds its ground facing its target (1.5-4 s)
// and advances on it (0.5-0.7 s) by turns. It charges ("EnemyTackleCharge")
// once its shield has turned away "damagedeflectedbeforecharge" damage or it
// has faced its target unhurt for "nodamagechargetime", and bashes
// ("EnemyMeleeAttack") a player who stands on the shield or too close in
// front of it for a second; the FBI state machine's shield guy states carry
// the attacks out. Decides only with local authority; a retreat order moves
// it on every peer. Its tuning is read from the entity's tunables each time.
class KyFbiShieldGuyAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "fbishieldguyai";
    enum eMode : int32_t
    {
        kModeEnter = 0,
        kModeHold = 1,
        kModeAdvance = 2,
        kModeCharge = 3,
        kModeBash = 4,
    };
    static constexpr float kDefaultDespawnDistance = 20.0f;
    static constexpr float kViewMargin = 1.5f;
    static constexpr float kWallProbe = 0.5f;
    static constexpr float kEngagedDistance = 3.0f;
    static constexpr float kAdvanceReached = 2.0f;
    static constexpr float kFacedAdvanceRate = 2.5f;
    static constexpr float kTooCloseHeight = 1.25f;
    static constexpr float kLedgeTurnCooldown = 0.8f;

    explicit KyFbiShieldGuyAiComponent(int32_t priority = 0);

    KY_COMPONENT_TYPE_DECLARATIONS

    // Reads nothing: the tuning lives in the entity's tunables.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;

    // Changes the mode; holding and advancing draw their time.
    void ChangeMode(int32_t mode);

    // For tests, logs and the benchmark.
    int32_t GetMode() const { return m_mode; }
    float GetModeTimer() const { return m_modeTimer; }
    const KyEntityHandle& GetTarget() const { return m_common.target; }
    bool IsEngaged() const { return m_engaged; }
    float GetDeflectedDamage() const { return m_deflected; }
    float GetNoDamageChargeTimer() const { return m_noDamageTimer; }
    float GetOnShieldTime() const { return m_onShieldTime; }
    float GetTooCloseTime() const { return m_tooCloseTime; }
    uint32_t GetCharges() const { return m_charges; }
    uint32_t GetBashes() const { return m_bashes; }
    // The rays this component has cast (the ledge, wall and on-shield probes).
    uint64_t GetRaysCast() const { return m_rays; }
    void SetViewBounds(const KyBounds2D& view) { m_view = view; }

private:
    float Tunable(const char* name, float fallback) const;
    KyFbiStateMachineComponent* Machine() const;
    float FrontEdge() const;
    void Decide(float dt);
    void WatchPlayers(float dt, bool bashing);
    void KeepTarget();
    int32_t ModeStep(float dt, bool charging, float frontEdge);
    int32_t LedgeProbe(int32_t direction, const Math::KyVector2& point);
    void Send(const char* name);
    void SendMove(int32_t move);

    KyStateMachineUtils::RoleAiCommon m_common;
    int32_t m_mode = -1;
    bool m_localAuthority = true;
    bool m_destinationValid = false;
    Math::KyVector2 m_destination;
    float m_modeTimer = 0.0f;
    float m_ledgeTurnCooldown = 0.0f;
    bool m_groundAhead = false;
    bool m_playerOnShield = false;
    KyBounds2D m_view;
    bool m_engaged = false;
    float m_chargeCooldown = 60.0f;
    float m_noDamageTimer = 60.0f;
    float m_deflected = 0.0f;
    float m_bashCooldown = 0.0f;
    float m_onShieldTime = 0.0f;
    float m_tooCloseTime = 0.0f;
    uint32_t m_charges = 0;
    uint32_t m_bashes = 0;
    uint64_t m_rays = 0;
};
