#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"

namespace tinyxml2
{
class XMLElement;
}
class KyEntityMessage;

// How a turbine pulls: the inner band pulls at full strength, the pull fades
// to the outer values at the outer range, and within the expulsion range a
// target already being pulled is thrown out along the expulsion angle.
struct KyTurbineZoneTuning
{
    float innerRange = 0.0f;
    float innerPower = 0.0f;
    float innerTime = 0.0f;
    float outerRange = 0.0f;
    float outerPower = 0.0f;
    float outerTime = 0.0f;
    float expulsionRange = 0.0f;
    float expulsionPower = 0.0f;
    float expulsionAngle = 0.0f;  // degrees
    float expulsionTime = 0.0f;
    bool useInvSquareDist = false;
    bool pullOffGround = false;

    // Reads each of the twelve child elements that is present; absent ones
    // keep their values. Always true, also for a null element.
    bool ReadXml(const tinyxml2::XMLElement* element);
    bool IsValid() const { return innerRange > 0.0f && innerPower > 0.0f && innerTime > 0.0f; }
    bool HasExpulsion() const { return expulsionPower > 0.0f && expulsionTime > 0.0f; }
    // The power and time at that distance from the centre; false where the
    // zone does not pull (no inner band, or beyond the inner range without an
    // outer band).
    bool Evaluate(float distance, float& power, float& time) const;
};

// The payload of "TurbineZone.AffectTargets": the zone's tuning, its centre
// (world units) and whether the zone faces left.
struct KyTurbineZoneAffectInfo
{
    KyTurbineZoneAffectInfo() = default;
    KyTurbineZoneAffectInfo(const KyTurbineZoneTuning& tuning_, const Math::KyVector2& centre_, bool flipped_)
        : tuning(tuning_), centre(centre_), flipped(flipped_)
    {
    }
    KyTurbineZoneTuning tuning;
    Math::KyVector2 centre;
    bool flipped = false;
};

namespace KyTurbineZoneMessage
{
// Delivers "TurbineZone.AffectTargets" at once to every subscriber (the info
// as first value, dt as second); nothing without an entity manager.
void SendAffectTargets(const KyTurbineZoneTuning& tuning, const Math::KyVector2& centre, bool flipped, float dt);
// Builds (does not send) "TurbineZone.Activate" carrying the switch.
void MakeActivate(KyEntityMessage& message, bool active);
// The info carried by "TurbineZone.AffectTargets"; null for anything else.
const KyTurbineZoneAffectInfo* GetAffectInfo(const KyEntityMessage& message);
}  // namespace KyTurbineZoneMessage

// A fan or turbine in the level ("turbinezone"). While switched on by
// "TurbineZone.Activate" it tells every turbine target, each "PostTick",
// where its centre is and how it pulls.
class KyTurbineZoneComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "turbinezone";

    explicit KyTurbineZoneComponent(int32_t priority = 0);
    ~KyTurbineZoneComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    bool IsActive() const { return m_active.load() != 0; }
    const KyTurbineZoneTuning& GetTuning() const { return m_tuning; }

private:
    void OnPostTick(float dt, bool paused);

    std::atomic<int32_t> m_active{0};
    KyTurbineZoneTuning m_tuning;
};

// A character that turbines pull ("turbinetarget"). From its distance to a
// zone's centre it asks its collision component for a pull toward the centre
// or, once pulled into the expulsion range, a throw out; where it has local
// authority the moves also go to the other machines.
class KyTurbineTargetComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "turbinetarget";

    enum State : int32_t
    {
        kStateFree = 0,
        kStatePulled = 1,
        kStateExpelled = 2,
    };

    explicit KyTurbineTargetComponent(int32_t priority = 0);
    ~KyTurbineTargetComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    int32_t GetState() const { return m_state; }
    float GetRamp() const { return m_ramp; }
    float GetRampRate() const { return m_rampRate; }
    bool IsPulledTowardNegativeX() const { return m_pulledNegativeX; }

private:
    void OnAffect(const KyTurbineZoneAffectInfo& info, float dt);
    void SendMove(float dx, float dy, float speed, float acceleration, bool expulsion);
    void Reset();

    int32_t m_state = kStateFree;
    bool m_pulledNegativeX = false;
    bool m_replicationToggle = false;
    float m_ramp = 0.0f;
    float m_rampRate = 0.0f;
};
