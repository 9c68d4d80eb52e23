#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"

class b2Body;
class b2Fixture;
class KyCollisionQueryRayCast;
class KyPhysicsQueryScope;

// Gives an AI character a short memory of the surfaces around it
// ("eyesight"). Every frame it casts one ray into a steep fan up and ahead and
// one into a wide fan straight ahead, classifies what each hits as floor, wall
// or ceiling by the surface normal and keeps the results in fixed rings.
// Other components of the entity ask it for the floors it has seen above a
// height ("GrabFloorViewSamples"). Ticks run on the job threads, so the ray
// angles come from the component's own stream (seeded on the game thread),
// never from the shared generator.
class KyEyeSightComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "eyesight";

    enum eSampleKind : int32_t
    {
        kSampleEmpty = -1,
        kSampleNothing = 0,
        kSampleFloor = 1,
        kSampleWall = 2,
        kSampleCeiling = 3,
    };

    struct Sample
    {
        int32_t kind = kSampleEmpty;
        Math::KyVector2 point;
        Math::KyVector2 normal;
    };

    // The list holds capacity samples; the write position moves on before
    // each write and wraps to 0 at the capacity.
    struct Ring
    {
        std::vector<Sample> samples;
        uint32_t capacity = 0;
        uint32_t writePosition = 0;
    };

    static constexpr int32_t kRingCount = 3;
    // Ring 0 is never sampled; 1 holds the forward rays, 2 the upward ones.
    static constexpr int32_t kRingForward = 1;
    static constexpr int32_t kRingUpward = 2;

    explicit KyEyeSightComponent(int32_t priority = 0);
    ~KyEyeSightComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes and "maxviewsamples" (decimal integer).
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool HasCreationData() const override { return true; }

    // Casts one ray from the entity's position plus offset, at an angle drawn
    // in [a0, a1] (mirrored when the entity faces left), and stores what it
    // hit in the ring.
    void CastSample(int32_t ring, const Math::KyVector2& offset, float a0, float a1, float length);
    // Floor points of every ring whose y is at most the limit, appended.
    void GrabFloorViewSamples(std::vector<Math::KyVector2>& out, float heightLimit) const;
    // The kind a surface normal gives (world y grows downwards).
    static int32_t ClassifyNormal(const Math::KyVector2& normal);

    int32_t GetMaxViewSamples() const { return m_maxViewSamples; }
    const Ring& GetRing(int32_t index) const { return m_rings[index]; }
    KyRandomStream& GetRandom() { return m_random; }

private:
    // One sample ray, aimed.
    struct Aim
    {
        int32_t ring = -1;  // -1: nothing to cast (bad ring or no entity)
        Math::KyVector2 start;
        Math::KyVector2 end;
    };

    // Draws the angle of a sample ray and places it at the entity.
    Aim AimSample(int32_t ring, const Math::KyVector2& offset, float a0, float a1, float length);
    // Casts the aimed ray with the query (the eye's filters and callback)
    // inside the caller's batch of queries and stores what it hit in its ring.
    void CastAimedSample(const KyPhysicsQueryScope& scope, KyCollisionQueryRayCast& query, const Aim& aim);
    // The entity's own body, as "QueryPhysicsBody" answers it.
    b2Body* FindOwnBody() const;
    // The eye's query: its categories and mask, passing over the given body
    // (the entity's own), reporting to OnRayHit.
    void SetUpQuery(KyCollisionQueryRayCast& query, b2Body* ownBody);
    bool OnRayHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);

    int32_t m_maxViewSamples = 0;
    Ring m_rings[kRingCount];
    KyRandomStream m_random;
    Math::KyVector2 m_bestPoint;
    Math::KyVector2 m_bestNormal;
    float m_bestFraction = 1.0f;
    int32_t m_hitCount = 0;
    bool m_facingFilter = false;
    Math::KyVector2 m_facing;
    // The running query's clip: a kept hit shortens the ray to itself, as no
    // farther hit can replace it.
    float* m_clip = nullptr;
};
