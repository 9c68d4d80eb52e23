#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"

class KyInchwormStateMachineComponent;

// The inchworm's brain ("inchwormai"). On the peer with authority it picks
// the worm's diagonal direction (1 left-up, 2 right-up, 3 left-down,
// 4 right-down): first towards the view's centre, then bouncing off ground,
// ceiling and walls, turning back at the view's edges and away from other
// inchworms, turning down when ridden upwards too long, and away from the
// view when retreating. The body (KyInchwormStateMachineComponent) flies it;
// the direction and the retreat flag reach the other peers in its snapshot.
class KyInchwormAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "inchwormai";
    static constexpr float kRetreatRecheckTime = 0.75f;
    static constexpr size_t kAvoidCapacity = 8;

    struct tAvoidInfo
    {
        Math::KyVector2 position;
    };
    // The payload of "Inchworm.QueryAvoidance".
    struct tAvoidQuery
    {
        int32_t asker = 0;
        std::vector<tAvoidInfo>* positions = nullptr;
    };
    // The three contact normals the bounce rule reads (zero when absent).
    struct Contacts
    {
        Math::KyVector2 ground;
        Math::KyVector2 ceiling;
        Math::KyVector2 side;
    };

    KyInchwormAiComponent();
    ~KyInchwormAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The rules, as functions of their inputs; each answers the direction
    // (unchanged when the rule does not apply).
    static int32_t FirstDirection(const Math::KyVector2& head, const Math::KyVector2& centre);
    static int32_t BounceOffContacts(int32_t direction, float upAngle, float downAngle, const Contacts& contacts);
    static int32_t KeepInView(int32_t direction, const KyBounds2D& view, float bufferHorz, float bufferVert,
                              const Math::KyVector2& head);
    static int32_t AvoidOther(int32_t direction, float upAngle, float downAngle, float avoidDistance,
                              const Math::KyVector2& head, const Math::KyVector2& other);

    void SetDespawnDistance(float distance) { m_despawnDistance = distance; }

private:
    void OnPostTick(float dt);
    void UpdateAi(float dt);
    bool GetViewCentre(Math::KyVector2& out);

    std::recursive_mutex m_lock;
    KyBounds2D m_view;
    Math::KyVector2 m_cachedPosition;
    bool m_despawnEnabled = true;
    bool m_objectiveRelated = false;
    bool m_despawnOnlyInRetreat = false;
    float m_despawnDistance = 0.0f;
    KyInchwormStateMachineComponent* m_machine = nullptr;
    float m_rideTimer = 0.0f;
    float m_rideLinger = 0.0f;
    float m_retreatRecheck = 0.0f;
    bool m_subscribed = false;
};
