#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

class KyHunterStateMachineComponent;

// The hunter's brain ("hunterai"). On the peer with authority it takes
// turns with the rest of the pack (KyHunterTargetOrganizer): each order is
// an attack run at a player or an orbit past the screen edge, started after
// the pack's staggered delay and flown by the body's MoveTo; back in
// "hover" the hunter waits, fires one shot and waits for the next pass. It
// flies off when told to retreat and despawns when far from the players.
class KyHunterAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hunterai";
    // Seconds between the passes an idle hunter without an order runs.
    static constexpr float kPassInterval = 0.125f;
    static constexpr float kFirstPassDelay = 0.5f;
    // What a pending shot is cut to when a new order arrives.
    static constexpr float kShotCut = 0.00390625f;

    enum eOrder : int32_t
    {
        kOrderNone = 0,
        kOrderAttack = 1,
        kOrderOrbit = 2,
    };
    enum eMode : int32_t
    {
        kModeWaiting = 0,
        kModeMoving = 1,
        kModeRetreating = 2,
    };
    struct Tuning
    {
        float hoverTime = 1.0f;
        float shootTime = 0.25f;
        float sequenceInterval = 0.0f;
        float targetRangeX = 1.0f;
        float targetRangeY = 1.0f;
        float orbitBaseChance = 0.5f;
        float orbitDistance = 1.0f;
    };

    KyHunterAiComponent();
    ~KyHunterAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The orbit point: just past the view's edge on the hunter's side, at
    // its height; false for an invalid view.
    static bool OrbitPoint(const KyBounds2D& view, float orbitDistance, const Math::KyVector2& hunter,
                           Math::KyVector2& out);

    int32_t GetOrder() const { return m_order; }
    int32_t GetMode() const { return m_mode; }
    uint32_t GetAttackRuns() const { return m_attackRuns; }
    float GetOrderTimer() const { return m_orderTimer; }
    const Tuning& GetTuning() const { return m_tuning; }
    uint32_t GetShotCount() const { return m_shotCount; }
    uint32_t GetPassCount() const { return m_passCount; }
    const KyEntityHandle& GetTarget() const { return m_target; }

private:
    void OnPostTick();
    void UpdateAi(float dt);
    void UpdateRetreat();
    bool ChooseDestination(KyEntityHandle& target, Math::KyVector2& point);
    void LimitHeight(Math::KyVector2& point) const;

    std::recursive_mutex m_lock;
    bool m_retreating = false;
    bool m_despawnEnabled = true;
    bool m_despawnOnlyInRetreat = false;
    float m_despawnDistance = 0.0f;
    int32_t m_retreatSide = -1;
    KyBounds2D m_view;
    Tuning m_tuning;
    int32_t m_order = kOrderNone;
    uint32_t m_attackRuns = 0;
    KyHunterStateMachineComponent* m_machine = nullptr;
    int32_t m_mode = kModeWaiting;
    float m_orderTimer = 0.0f;
    float m_shotTimer = 0.0f;
    KyEntityHandle m_target;
    uint32_t m_shotCount = 0;
    uint32_t m_passCount = 0;
    bool m_subscribed = false;
};
