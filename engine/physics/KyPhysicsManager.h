#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyVector2.h"

class b2Body;
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;
class b2ContactListener;
class b2Fixture;
class b2RayCastCallback;
class b2Shape;
class b2World;
class KyEntityMessage;
class KyPhysicsDebugDraw;
class KyPhysicsQueryAABBCallback;
class KyRenderContext;
template <class T>
class KyEntityMessageReceiver;

// Arguments of KyPhysicsManager::Initialize.
struct KyPhysicsInitParams
{
    // Physics units per second squared, handed to Box2D unconverted.
    Math::KyVector2 m_gravity;
    // Game units per physics unit; 1.0 when not greater than 0.
    float m_worldScale = 1.0f;
    // 0 keeps Box2D's default (bodies may sleep); otherwise sleeping is allowed
    // only for mode 2.
    int32_t m_sleepMode = 0;
};

// The shape types of shape definitions; data files name them (see
// KyPhysicsUtils::SerializeStringToShapeType).
enum KyPhysicsShapeType : int32_t
{
    kPhysicsShapeBox = 0,      // rotated box
    kPhysicsShapeCircle = 1,
    kPhysicsShapeEdge = 2,     // segment with optional ghost vertices
    kPhysicsShapeEdgeBox = 3,  // box lying along a segment on one side of it
    kPhysicsShapeHexagon = 4,  // pointed at top and bottom, optionally stretched
    kPhysicsShapeOctagon = 5,
    kPhysicsShapeTypeCount = 6,
};

// One fixture to build, in game units. The meaning of the vectors depends on
// the type:
//   box:      extents = half-width, half-height; extra1.x = angle (radians); offset = centre
//   circle:   extents.x = radius; offset = centre
//   edge:     offset = first end, extents = second end; extra1 / extra2 = ghost
//             vertices before / after (ignored when (0, 0))
//   edgebox:  offset = first end, extents = second end; extra1.x = thickness
//             (the manager's edge-box thickness when not greater than 0)
//   hexagon:  extents.x = radius, extents.y = vertical stretch; offset = centre
//   octagon:  extents.x = radius; offset = centre
struct KyPhysicsShapeDefinition
{
    static constexpr uint32_t kFlagSensor = 0x1;

    uint32_t m_type = kPhysicsShapeBox;
    uint32_t m_flags = 0;
    Math::KyVector2 m_extents;
    Math::KyVector2 m_extraPoint1;
    Math::KyVector2 m_extraPoint2;
    Math::KyVector2 m_offset;
    float m_friction = -1.0f;     // used when >= 0, else 0.2
    float m_density = -1.0f;      // dynamic bodies: used when > 0, else 1; others 0
    float m_restitution = -1.0f;  // used when >= 0, else 0
    uint16_t m_categoryBits = 0;  // 0 means 1
    uint16_t m_maskBits = 0;      // 0 means 0xFFFF
};

// One body to build. Position in game units, angle in radians.
struct KyPhysicsBodyDefinition
{
    static constexpr uint8_t kFlagActive = 0x01;
    static constexpr uint8_t kFlagDynamic = 0x02;
    static constexpr uint8_t kFlagFixedRotation = 0x04;
    static constexpr uint8_t kFlagBullet = 0x08;
    static constexpr uint8_t kFlagAllowSleep = 0x10;  // dynamic bodies only

    Math::KyVector2 m_position;
    float m_angle = 0.0f;
    float m_gravityScale = 1.0f;    // used when greater than -1024, else 1
    float m_angularDamping = 0.0f;  // used when >= 0, else 0
    float m_linearDamping = 0.0f;   // used when >= 0, else 0
    uint8_t m_flags = kFlagActive;
};

// Per-body work around every physics step. Called outside the physics lock.
class KyIPhysicsStepWorldListener
{
public:
    virtual ~KyIPhysicsStepWorldListener() = default;
    virtual void OnPreStep(b2Body* body) = 0;
    virtual void OnPostStep(b2Body* body) = 0;
    virtual void OnStepsFinished() = 0;
};

// Owns the one Box2D world and is the only code that creates, steps or
// destroys Box2D objects. One re-entrant lock guards the world; Box2D's
// callbacks (contacts, queries, ray casts) run while it is held.
//
// Bodies are never destroyed while Box2D is inside a step, a query or a ray
// cast, nor while the manager walks the body list: a DestroyBody then clears
// the body's user data (so no listener reaches its owner again) and the body
// goes when the step or query ends. Fixture removals during a Box2D step wait
// the same way. Positions, velocities and shape values that are not finite
// are refused with a log before they reach the world.
class KyPhysicsManager
{
public:
    using PreStepCallbacks = KyCallbackList<>;

    static constexpr float kDefaultEdgeBoxThickness = 0.0078125f;
    static constexpr float kDefaultFriction = 0.2f;

    KyPhysicsManager();
    ~KyPhysicsManager();

    KyPhysicsManager(const KyPhysicsManager&) = delete;
    KyPhysicsManager& operator=(const KyPhysicsManager&) = delete;

    bool Initialize(const KyPhysicsInitParams& params);
    // Destroys the world with every body, the owned listeners, the debug draw
    // and the "GetGravity" receiver. A second call does nothing.
    void Shutdown();

    // Pre-step work of every body and the pre-step callbacks, then two Box2D
    // steps (the second with dt 0, so contacts describe the reached positions)
    // under the lock, then the post-step work of every body.
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);
    // The walk that Step runs before the world's steps (afterStep false) and
    // after them: the step listener's work for every body of the world, in
    // the order of Box2D's body list (a body made during the walk is not
    // visited). Removals during it wait for the end of the next step (or
    // of the walk, inside one). Public for the benchmark that puts it
    // beside the walk along the bodies' links.
    void WalkBodiesForStep(bool afterStep);
    // Called just before (finished false) and just after (true) the two Box2D
    // steps of every Step, the contact callbacks they make included, for a
    // caller that times Box2D's share of a tick; none by default.
    using WorldStepObserver = void (*)(bool finished);
    static void SetWorldStepObserver(WorldStepObserver observer) { s_worldStepObserver = observer; }
    // Clears the forces of every body and tells the step listener.
    void FinishSteps();

    void SetGravity(const Math::KyVector2& gravity);
    // The world gravity in game units; (0, 0) without a world.
    void GetGravity(Math::KyVector2& out);
    void SetEdgeBoxThickness(float thickness);
    float GetEdgeBoxThickness() const { return m_edgeBoxThickness; }

    b2Body* CreateBody(const KyPhysicsBodyDefinition& definition);
    void DestroyBody(b2Body* body);
    b2Fixture* AddFixtureByDefinition(const KyPhysicsShapeDefinition& definition, b2Body* body);
    // Destroys one fixture of the body (deferred while Box2D steps, queries or
    // casts rays).
    void DestroyFixture(b2Body* body, b2Fixture* fixture);

    // Asks the callback for its box (outside the lock), then queries under it.
    // This and the ray casts pass over a fixture that its volume has let go of
    // while removals wait (KyFixtureRecord.h).
    void QueryAABB(KyPhysicsQueryAABBCallback* callback);
    // Points in physics units; the callers convert.
    void RayCast(b2RayCastCallback* callback, const Math::KyVector2& point1, const Math::KyVector2& point2);
    // Answers false for a fixture the cast is to pass over.
    using RayFixtureFilter = bool (*)(const void* context, const b2Fixture* fixture);
    // The same cast, asking the filter (when given) about each fixture the
    // ray's box reaches before its shape is cast: a fixture it refuses costs
    // no shape cast and no report, as if the callback had ignored it.
    void RayCast(b2RayCastCallback* callback, const Math::KyVector2& point1, const Math::KyVector2& point2,
                 RayFixtureFilter filter, const void* filterContext);
    // Opens and closes a batch of queries (KyPhysicsQueryScope): the lock is
    // held and removals wait from the first to the last, so several ray casts
    // take the lock once.
    void BeginQueries()
    {
        m_lock.Enter();
        ++m_deferDepth;
    }
    void EndQueries()
    {
        --m_deferDepth;
        // Most batches find nothing waiting and make no call.
        if (!m_pendingFixtures.empty() || !m_pendingBodies.empty())
            FlushPendingRemovalsLocked();
        m_lock.Leave();
    }

    void RegisterContactListener(b2ContactListener* listener, bool takeOwnership);
    // Ownership passes; the previous listener is deleted.
    void SetStepWorldListener(KyIPhysicsStepWorldListener* listener);

    void SetDebugDrawEnabled(bool enabled) { m_debugDrawOn = enabled; }
    bool IsDebugDrawEnabled() const { return m_debugDrawOn; }
    void DrawDebug(KyRenderContext* context);

    // Answers "GetGravity" for the receiver entity.
    int32_t HandleMessage(KyEntityMessage& message);

    PreStepCallbacks& GetPreStepCallbacks() { return m_preStepCallbacks; }
    KyCriticalSection& GetLock() { return m_lock; }
    b2World* GetWorld() const { return m_world; }
    b2Body* GetTerrainBody() const { return m_terrainBody; }
    // Bodies waiting for the end of the step or query to be destroyed.
    size_t GetPendingBodyRemovalCount() const { return m_pendingBodies.size(); }
    // True during a step's last collision pass (the zero-time world step),
    // whose contacts and positions the step syncs then see unchanged.
    bool IsInFinalCollisionPass() const { return m_finalCollisionPass; }

private:
    struct PendingFixture
    {
        b2Body* m_body;
        b2Fixture* m_fixture;
    };

    void BuildStaticTerrainBody();
    // True while removals must wait: Box2D is stepping or querying, or the
    // manager walks the body list.
    bool MustDeferRemovals() const;
    void FlushPendingRemovals();
    // The same, for a caller that holds m_lock.
    void FlushPendingRemovalsLocked();
    b2Fixture* CreateFixture(const b2Shape& shape, const KyPhysicsShapeDefinition& definition, b2Body* body);
    bool CreateBoxShapeFromDefinition(const KyPhysicsShapeDefinition& definition, b2PolygonShape& shape);
    bool CreateCircleShapeFromDefinition(const KyPhysicsShapeDefinition& definition, b2CircleShape& shape);
    bool CreateEdgeShapeFromDefinition(const KyPhysicsShapeDefinition& definition, b2EdgeShape& shape);
    bool CreateEdgeBoxShapeFromDefinition(const KyPhysicsShapeDefinition& definition, b2PolygonShape& shape);
    bool CreateHexagonShapeFromDefinition(const KyPhysicsShapeDefinition& definition, b2PolygonShape& shape);
    bool CreateOctagonShapeFromDefinition(const KyPhysicsShapeDefinition& definition, b2PolygonShape& shape);

    PreStepCallbacks m_preStepCallbacks;
    static inline WorldStepObserver s_worldStepObserver = nullptr;
    KyCriticalSection m_lock;
    b2World* m_world;
    b2Body* m_terrainBody;
    b2ContactListener* m_contactListener;  // owned
    KyIPhysicsStepWorldListener* m_stepListener;
    KyPhysicsDebugDraw* m_debugDraw;
    bool m_debugDrawOn;
    float m_edgeBoxThickness;
    KySmartPointer<KyEntityMessageReceiver<KyPhysicsManager>> m_receiver;

    // > 0 while a step, query or body-list walk is under way.
    int32_t m_deferDepth;
    bool m_finalCollisionPass = false;
    // The world's bodies in the reverse of Box2D's list (which puts every
    // new body first): the walks around the step run along it from its end
    // and fetch the bodies and their owners some turns ahead, which a walk
    // along the bodies' links cannot (each link is in the body before).
    // Kept by every creation and destruction of a body here; a walk that
    // finds it does not end in the list's first body or counts otherwise (a
    // body made on the world past the manager) takes it from the list. Bodies
    // are destroyed through the manager only: a destruction past it, made up
    // for by a creation, would go unseen.
    std::vector<b2Body*> m_bodies;
    void NoteBodyCreated(b2Body* body);
    void NoteBodyDestroyed(b2Body* body);
    std::vector<b2Body*> m_pendingBodies;
    std::vector<PendingFixture> m_pendingFixtures;
};
