#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

namespace Math
{
class KyAABB;
}

// The physical half of a mothership tractor beam ("tractorbeam"): it keeps
// the entities inside the beam's trigger volume and, every frame after the
// physics step, moves each of them by the beam's mode: 0 pulls them along
// the beam with a force that ramps up over their first seconds inside (those
// that reach the pull point bob there), 1 pushes them toward a point a given
// percentage of the way down the beam (with a target window: holds them by a
// spring inside a vertical window around that point, where they may jump and
// steer), 2 lines them up side by side at that point and bounces them. The
// beam's state machine on the same entity
// (KyMothershipBossTractorBeamStateMachineComponent) switches the mode and the
// settings; disabling the beam lets every entity go and gives them their
// gravity back.
class KyTractorBeamComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "tractorbeam";
    // The length of the beam when its end ray finds nothing.
    static constexpr float kDefaultBeamLength = 1000.0f;
    enum eTractorBeamMode : int32_t
    {
        kConstantPull = 0,
        kTargeted = 1,
        kFinalSqueeze = 2,
    };
    struct BeamStartData
    {
        int32_t method = -1;  // 1 ray, 0 entity offset
        Math::KyVector2 entityOffset{0.0f, 0.0f};
        Math::KyVector2 dir{0.0f, 0.0f};
        uint16_t mask = 0;
    };
    struct BeamEndData
    {
        int32_t method = -1;
        uint16_t mask = 0;
        Math::KyVector2 relativeOffset{0.0f, 0.0f};
    };
    // The window of the targeted mode ("targetwindow"): offsets in world
    // units from the target y (y grows downward, so the ceiling lies above
    // the centre at a negative offset).
    struct TargetWindowData
    {
        bool present = false;
        float centerOffsetY = 0.0f;
        float floorHeight = 0.0f;     // the window's lower edge from its centre
        float ceilingHeight = 0.0f;   // its upper edge from its centre
        float springConstant = 0.0f;  // stiffness of the spring below the floor
        float maxPush = 0.0f;         // lower bound of the vertical speed while pushed up
        float minPull = 0.0f;         // least bob speed just below the floor while the body falls
        float gravity = 0.0f;         // inside the window
        float dragGravity = 0.0f;     // far above the ceiling
        float dragDistance = 0.0f;    // above the ceiling, over which gravity blends to dragGravity
    };
    struct InfluencedEntity
    {
        KyEntityHandle entity;
        float timeInBeam = 0.0f;
        float lastPush = 100000.0f;
        float settleY = 0.0f;
        float verticalSpeed = 0.0f;
        float gravity = 0.0f;
        bool settledNotified = false;
        bool settled = false;
        bool pendingRemoval = false;
    };
    // The configuration read from XML, copied whole by the factory's clone.
    struct Settings
    {
        float pullAmount = 0.0f;
        float rampTime = 0.0f;
        float bobHalfDistance = 0.0f;
        BeamStartData beamStart;
        BeamEndData beamEnd;
        TargetWindowData targetWindow;
        float placeOffset = 0.0f;
        float squeezeSpeed = 8.0f;
        float squeezeAccel = 400.0f;
        float bounceDist = 0.0f;
        float bounceRate = 0.0f;  // radians per second
    };

    KyTractorBeamComponent();
    ~KyTractorBeamComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // A "tractorbeam" child: the base attributes, the pull settings that are
    // not 0 and the window with its values that are not 0.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The pull of the constant-pull mode for a time in the beam: the ramp
    // r = clamp(t / rampTime, 0, 1) (1 without a ramp time), the vertical
    // r^3 x jumpCancel, and pullAmount x r along the beam while pulled.
    static Math::KyVector2 ConstantPull(float timeInBeam, float rampTime, float pullAmount, const Math::KyVector2& dir,
                                        float jumpCancel, bool pulling);

    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    bool IsEnabled() const { return m_enabled; }
    const Math::KyVector2& GetStart() const { return m_start; }
    const Math::KyVector2& GetEnd() const { return m_end; }
    bool IsEndKnown() const { return m_endKnown; }
    const Settings& GetSettings() const { return m_settings; }
    void CopySettings(const KyTractorBeamComponent& from) { m_settings = from.m_settings; }
    size_t GetInfluencedCount() const { return m_influenced.size(); }
    bool IsInfluenced(const KyEntityHandle& entity) const;
    Math::KyVector2 GetTargetPoint() const;
    bool HasTargetWindow() const { return m_settings.targetWindow.present; }
    // The node of an entity in the beam (null when it is not held).
    const InfluencedEntity* FindInfluenced(const KyEntityHandle& entity) const;

private:
    int32_t HandlePostTick(KyEntityMessage& message);
    void Subscribe(bool on);
    bool CalculateStartOfBeam();
    bool CalculateEndOfBeam();
    Math::KyVector2 OwnerPosition() const;
    void UpdateInfluencedEntities(float dt);
    bool ApplyConstantPull(InfluencedEntity& node, float dt);
    bool SendPushTowardsTarget(InfluencedEntity& node, Math::KyVector2& target);
    void SendTargetWindowPush(InfluencedEntity& node);
    void NotifySettled(InfluencedEntity& node);
    void NarrowToWindow(Math::KyAABB& box) const;
    bool ForcesMove() const;
    void UpdateSettledBob(InfluencedEntity& node, float dt);
    void PlaceFinalSqueezeEntities(float spacing);
    void FinalSqueezeStep(InfluencedEntity& node, float dt);
    void OnTrigger(const KyEntityHandle& other, bool entered);
    void ReleaseAll();
    static void Release(const KyEntityHandle& entity);
    bool IsJumped(const KyEntityHandle& entity) const;

    Settings m_settings;
    KyCriticalSection m_lock;
    std::list<InfluencedEntity> m_influenced;
    std::vector<KyEntityHandle> m_immune;
    std::vector<KyEntityHandle> m_jumped;
    std::vector<KyEntityHandle> m_falling;
    Math::KyVector2 m_start{0.0f, 0.0f};
    Math::KyVector2 m_end{0.0f, 0.0f};
    Math::KyVector2 m_lastOwnerPosition{0.0f, 0.0f};
    float m_maxDistToEnd = 0.0f;
    uint32_t m_influencedCount = 0;
    int32_t m_mode = kConstantPull;
    bool m_startKnown = false;
    bool m_endKnown = false;
    bool m_enabled = true;
    bool m_subscribed = false;
    float m_targetPercentage = 85.0f;
    float m_targetMaxSpeed = 1.0f;
};
