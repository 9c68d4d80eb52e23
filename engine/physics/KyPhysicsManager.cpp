/*
 * Creates, steps and destroys one Box2D world and turns definitions in game units into its bodies
 * and fixtures. Step runs the listener's walk over the bodies, two world steps under m_lock and a
 * second walk; box queries and ray casts use the same lock. Steps, walks and queries raise
 * m_deferDepth, and while it is above 0 DestroyBody and DestroyFixture only queue their work,
 * which a flush carries out once the depth is back at 0. m_bodies mirrors Box2D's body list in
 * reverse for the walks. Initialize has to come first: without a world, steps, queries and body
 * creation return without effect.
 */
#include "engine/physics/KyPhysicsManager.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KyAssert.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/physics/KyCollisionContactList.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyFixtureRecord.h"
#include "engine/physics/KyPhysicsDebugDraw.h"
#include "engine/physics/KyPhysicsQueryAABBCallback.h"
#include "engine/physics/KyPhysicsQueryScope.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
// Initialize subscribes with this hash, Shutdown unsubscribes with it and HandleMessage compares
// against it, so all three must go on using the same value.
constexpr uint32_t kMsgGetGravity = KyHash::Compute("GetGravity");
// The rooms kept for contact lists grown past their first (of 8 records).
constexpr size_t kGrownContactLists = 16;
constexpr size_t kGrownContactRoom = 64;
// The first rooms kept for the contact lists of a crowd of shots and bodies.
constexpr size_t kFirstContactLists = 512;

// False for NaN as well as for both infinities. Range tests alone would not do: positive infinity
// passes a test such as > 0.
bool IsFinite(float value) { return std::isfinite(value); }
bool IsFinite(const Math::KyVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Looks at every vector whatever the shape type, so a circle is refused for a NaN in m_extraPoint2
// although circles do not use it. The default -1 of friction, density and restitution is finite
// and passes; CreateFixture replaces it later.
bool IsFiniteDefinition(const KyPhysicsShapeDefinition& d)
{
    return IsFinite(d.m_extents) && IsFinite(d.m_extraPoint1) && IsFinite(d.m_extraPoint2) && IsFinite(d.m_offset) &&
           IsFinite(d.m_friction) && IsFinite(d.m_density) && IsFinite(d.m_restitution);
}

// For positions and offsets, which arrive in game units: at 64 game units per physics unit, (128,
// 32) becomes (2, 0.5). Gravity and ray ends are in physics units already and must not go through
// here.
b2Vec2 ToB2(const Math::KyVector2& gameUnits)
{
    Math::KyVector2 p;
    KyPhysicsUtils::ToPhysics(p, gameUnits);
    return b2Vec2(p.x, p.y);
}

// The smallest polygon radius Box2D keeps apart from a point (its vertex
// welding distance is half the linear slop).
constexpr float kMinPolygonRadius = b2_linearSlop;

// The broad-phase walk of Box2D's world box query: each fixture whose box
// overlaps goes to the callback, except one its volume has let go of.
struct BoxQuery
{
    // The answer steers the tree walk: true goes on, false ends it. A released fixture answers
    // true, so it is passed over without hiding those after it; otherwise the callback's own
    // answer decides.
    bool QueryCallback(int32 proxyId)
    {
        const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        if (KyFixtureRecord::IsReleased(fixture->GetUserData().pointer))
            return true;
        return callback->ReportFixture(fixture);
    }

    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};
}  // namespace

// Box2D times every world step, each island of it and each time-of-impact
// search with its b2Timer, for a step profile (b2World::GetProfile) that
// nothing here reads: several clock reads for every body that moves, every
// step. These definitions take the place of the shared library's own (it
// calls them through its procedure linkage table, so the program's bind
// first), and the profile's figures stay 0.
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
// The replacement holds for the whole program: other code that measures time with b2Timer gets 0
// as well.
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }

// Makes no world. The null pointers are what the other methods test for, and depth 0 means that
// removals are carried out at once until a step, walk or query raises it.
KyPhysicsManager::KyPhysicsManager()
    : m_world(nullptr), m_terrainBody(nullptr), m_contactListener(nullptr), m_stepListener(nullptr),
      m_debugDraw(nullptr), m_debugDrawOn(false), m_edgeBoxThickness(kDefaultEdgeBoxThickness), m_deferDepth(0)
{
}

KyPhysicsManager::~KyPhysicsManager()
{
    // An earlier Shutdown does no harm here: the pointers are null by then, deleting null does
    // nothing, and the receiver branch is skipped.
    Shutdown();
    m_receiver = nullptr;
}

// False means that no world was made. A second call logs, answers true and leaves the running
// world as it is: the new parameters are not applied.
bool KyPhysicsManager::Initialize(const KyPhysicsInitParams& params)
{
    KyScopedLock lock(m_lock);
    if (m_world != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::Initialize", "world already created");
        return true;
    }
    if (!IsFinite(params.m_gravity))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::Initialize", "refused non-finite gravity");
        return false;
    }
    m_world = new (std::nothrow) b2World(b2Vec2(params.m_gravity.x, params.m_gravity.y));
    if (m_world == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::Initialize", "failed to allocate b2World");
        return false;
    }
    // Has to be set before the first body or shape is built, since every conversion from game
    // units depends on it. A NaN fails the comparison and so gives 1 too.
    KyPhysicsUtils::SetWorldScale(params.m_worldScale > 0.0f ? params.m_worldScale : 1.0f);
    // Forces applied during a frame act on every step of that frame;
    // FinishSteps clears them.
    m_world->SetAutoClearForces(false);
    if (params.m_sleepMode != 0)
        m_world->SetAllowSleeping(params.m_sleepMode == 2);

    BuildStaticTerrainBody();
    // The world is stepped on this thread: the lists of the bodies that many
    // characters and shots touch at once find their grown rooms here.
    KyCollisionContactList::ReserveGrownRooms(kGrownContactLists, kGrownContactRoom);
    KyCollisionContactList::ReserveFirstRooms(kFirstContactLists);

    // The manager is no entity itself, so a receiver entity takes the gravity message on its
    // behalf and HandleMessage answers it.
    if (m_receiver == nullptr)
    {
        m_receiver = new KyEntityMessageReceiver<KyPhysicsManager>(this);
        KyEntityMgr::GetInstance()->SubscribeToMsg(m_receiver->GetHandle(), kMsgGetGravity);
    }

    m_debugDraw = new KyPhysicsDebugDraw();
    m_world->SetDebugDraw(m_debugDraw);
    // Shapes only: joints, boxes and contact pairs stay undrawn. The world keeps just a pointer to
    // the drawer, which this class goes on owning.
    m_debugDraw->AppendFlags(b2Draw::e_shapeBit);
    return true;
}

// A default b2BodyDef gives a static body at the origin with no owner in its user data. It
// bypasses CreateBody, so it must be noted in m_bodies by hand, or the count would differ from the
// world's. As the first body made it has index 0, and the walks reach it last.
void KyPhysicsManager::BuildStaticTerrainBody()
{
    b2BodyDef definition;
    m_terrainBody = m_world->CreateBody(&definition);
    NoteBodyCreated(m_terrainBody);
    if (m_terrainBody == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::BuildStaticTerrainBody", "failed to create body");
}

void KyPhysicsManager::Shutdown()
{
    KyScopedLock lock(m_lock);
    // The queued pointers die with the world, so the lists are emptied rather than flushed:
    // deleting the world frees every body and fixture at once.
    m_pendingBodies.clear();
    m_pendingFixtures.clear();
    delete m_world;
    m_world = nullptr;
    m_bodies.clear();
    m_terrainBody = nullptr;
    // Deleted after the world, which holds a plain pointer to it; the same goes for the debug
    // drawer below.
    delete m_contactListener;
    m_contactListener = nullptr;
    delete m_stepListener;
    m_stepListener = nullptr;
    delete m_debugDraw;
    m_debugDraw = nullptr;
    if (m_receiver != nullptr)
    {
        // The entity manager may already be gone when this runs, so it is looked up without being
        // taken for granted, here and again before Destroy.
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->UnSubscribeToMsg(m_receiver->GetHandle(), kMsgGetGravity);
        // Cut off before Destroy, so that a receiver that outlives this call no longer points at
        // the manager.
        m_receiver->SetOwner(nullptr);
        if (m_receiver->IsAlive() && KyEntityMgr::PeekInstance() != nullptr)
            m_receiver->Destroy();
        m_receiver = nullptr;
    }
}

// Two tests, because Box2D's own lock covers only its steps. Queries, ray casts and walks leave
// the world unlocked and are known by the depth alone.
bool KyPhysicsManager::MustDeferRemovals() const
{
    return m_deferDepth > 0 || (m_world != nullptr && m_world->IsLocked());
}

void KyPhysicsManager::FlushPendingRemovals()
{
    if (m_world == nullptr || MustDeferRemovals())
        return;
    KyScopedLock lock(m_lock);
    FlushPendingRemovalsLocked();
}

void KyPhysicsManager::FlushPendingRemovalsLocked()
{
    // Most calls find nothing waiting: they return before touching the lists' storage.
    if (m_world == nullptr || MustDeferRemovals() || (m_pendingFixtures.empty() && m_pendingBodies.empty()))
        return;
    // Fixtures first: their bodies may be among the pending ones.
    std::vector<PendingFixture> fixtures;
    // Swapping empties the member before the first destruction. Box2D reports the end of touching
    // contacts while it destroys a fixture, and a removal asked for from such a callback may
    // change the member list but not the vector this loop runs over.
    fixtures.swap(m_pendingFixtures);
    for (const PendingFixture& pending : fixtures)
        pending.m_body->DestroyFixture(pending.m_fixture);
    std::vector<b2Body*> bodies;
    bodies.swap(m_pendingBodies);
    for (b2Body* body : bodies)
    {
        NoteBodyDestroyed(body);
        m_world->DestroyBody(body);
    }
}

// Must be called in the order of creation: Box2D puts a new body at the head of its list, so
// appending here keeps the two orders exact opposites.
void KyPhysicsManager::NoteBodyCreated(b2Body* body)
{
    if (body != nullptr)
        m_bodies.push_back(body);
}

void KyPhysicsManager::NoteBodyDestroyed(b2Body* body)
{
    // Shots come and go: the body is most often one of the last ones made.
    const auto at = std::find(m_bodies.rbegin(), m_bodies.rend(), body);
    // A reverse iterator's base() lies one past its element, hence the step on first. With {A, B,
    // C} and C found, base() is the end, while next(at).base() is C itself. Erasing keeps the
    // order of the rest, which swapping with the last would not.
    if (at != m_bodies.rend())
        m_bodies.erase(std::next(at).base());
}

void KyPhysicsManager::WalkBodiesForStep(bool afterStep)
{
    if (m_world == nullptr || m_stepListener == nullptr)
        return;
    // With the depth raised, a hook that destroys a body only queues it, so no element leaves
    // m_bodies and the index below stays valid.
    ++m_deferDepth;
    const size_t bodyCount = size_t(m_world->GetBodyCount());
    // A cheap test of the mirror: same count and same newest body. With bodies 1, 2, 3 the world's
    // list is 3, 2, 1 and the mirror {1, 2, 3}, whose back is the list's head. A body 4 made
    // directly on the world gives counts 4 and 3, and the mirror is rebuilt. The test for 0 keeps
    // back() off an empty vector.
    if (m_bodies.size() != bodyCount || (bodyCount != 0 && m_bodies.back() != m_world->GetBodyList()))
    {
        m_bodies.clear();
        for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
            m_bodies.push_back(body);
        std::reverse(m_bodies.begin(), m_bodies.end());
    }
    // Each body's owner is cold by the time of a step and the hooks of most
    // bodies take less than a fetch: the owner's step fields are fetched
    // eight bodies ahead, the body itself (its user data leads to the owner,
    // its type and transform the hooks read) sixteen. The array is read anew
    // at every turn, since a hook that makes a body may grow it.
    constexpr size_t kOwnerAhead = 8;
    constexpr size_t kBodyAhead = 16;
    // The test comes before the decrement, so the unsigned index runs from size - 1 to 0 without
    // wrapping. A body made by a hook is appended above i and is therefore not visited in this
    // walk.
    for (size_t i = m_bodies.size(); i-- > 0;)
    {
        // The bound keeps the unsigned subtraction from wrapping. With 20 bodies the first turn
        // has i = 19 and fetches body 3 and the owner of body 11; bodies 19 to 4 get no fetch of
        // their own, as no turn comes sixteen before theirs.
        if (i >= kBodyAhead)
        {
            const char* bytes = reinterpret_cast<const char*>(m_bodies[i - kBodyAhead]);
            // One touch for every 64 bytes, then one on the last byte, because a body need not
            // start on a 64-byte boundary. A 200-byte body starting at byte 60 gets its last touch
            // here at byte 252, but ends at byte 259, in the next block.
            for (size_t offset = 0; offset < sizeof(b2Body); offset += 64)
                __builtin_prefetch(bytes + offset);
            __builtin_prefetch(bytes + sizeof(b2Body) - 1);
        }
        // This really reads the body eight turns ahead to get at its owner; the body fetch, made
        // eight turns earlier still, is what makes that read cheap.
        if (i >= kOwnerAhead)
            KyCollisionInterface::PrefetchStepFields(m_bodies[i - kOwnerAhead]->GetUserData().pointer);
        if (afterStep)
            m_stepListener->OnPostStep(m_bodies[i]);
        else
            m_stepListener->OnPreStep(m_bodies[i]);
    }
    // Inside Step the depth is still 1 after this, so the flush returns and removals wait for the
    // end of Step. After a walk called on its own it is 0 and they go now.
    --m_deferDepth;
    FlushPendingRemovals();
}

void KyPhysicsManager::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    KY_ASSERT_GAME_THREAD();
    if (m_world == nullptr)
        return;
    // Held until after the second walk, so removals asked for by pre-step hooks, contact callbacks
    // and post-step hooks all wait for the one flush at the end.
    ++m_deferDepth;
    // The pre-step callbacks depend on the listener too: with none set they are not invoked.
    if (m_stepListener != nullptr)
    {
        WalkBodiesForStep(false);
        m_preStepCallbacks.Invoke();
    }
    {
        KyScopedLock lock(m_lock);
        // Read once, so that the call before and the call after go to the same function even if a
        // contact callback changes the observer in between.
        const WorldStepObserver observer = s_worldStepObserver;
        if (observer != nullptr) [[unlikely]]
            observer(false);
        m_world->Step(dt, velocityIterations, positionIterations);
        // Box2D updates contacts at the start of a step and moves bodies afterwards, so the first
        // step leaves contacts that describe the old positions. With dt 0 the second updates them
        // and moves nothing. The flag lets callbacks tell the two passes apart.
        m_finalCollisionPass = true;
        m_world->Step(0.0f, velocityIterations, positionIterations);
        m_finalCollisionPass = false;
        if (observer != nullptr) [[unlikely]]
            observer(true);
    }
    WalkBodiesForStep(true);
    --m_deferDepth;
    FlushPendingRemovals();
}

// To be called once after the last Step of a frame. Automatic clearing is off, so a force applied
// once before three Steps acts in all three, and it would carry on into the next frame without
// this call.
void KyPhysicsManager::FinishSteps()
{
    if (m_world != nullptr)
        m_world->ClearForces();
    if (m_stepListener != nullptr)
        m_stepListener->OnStepsFinished();
}

// Takes physics units, while GetGravity answers in game units: at 64 game units per physics unit,
// (0, -10) set here reads back as (0, -640).
void KyPhysicsManager::SetGravity(const Math::KyVector2& gravity)
{
    KyScopedLock lock(m_lock);
    if (m_world == nullptr)
        return;
    if (!IsFinite(gravity))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::SetGravity", "refused non-finite gravity");
        return;
    }
    m_world->SetGravity(b2Vec2(gravity.x, gravity.y));
}

void KyPhysicsManager::GetGravity(Math::KyVector2& out)
{
    KyScopedLock lock(m_lock);
    if (m_world == nullptr)
    {
        out = Math::KyVector2(0.0f, 0.0f);
        return;
    }
    const b2Vec2 gravity = m_world->GetGravity();
    KyPhysicsUtils::FromPhysics(out, Math::KyVector2(gravity.x, gravity.y));
}

void KyPhysicsManager::SetEdgeBoxThickness(float thickness)
{
    // In game units. A value that is zero, negative or not finite brings back the default rather
    // than keeping the previous thickness. Shapes already built do not change.
    m_edgeBoxThickness = (thickness > 0.0f && IsFinite(thickness)) ? thickness : kDefaultEdgeBoxThickness;
}

b2Body* KyPhysicsManager::CreateBody(const KyPhysicsBodyDefinition& d)
{
    KyScopedLock lock(m_lock);
    if (m_world == nullptr)
        return nullptr;
    if (!IsFinite(d.m_position) || !IsFinite(d.m_angle) || !IsFinite(d.m_gravityScale) ||
        !IsFinite(d.m_angularDamping) || !IsFinite(d.m_linearDamping))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateBody",
              "refused non-finite body definition position=(%f,%f) angle=%f", double(d.m_position.x),
              double(d.m_position.y), double(d.m_angle));
        return nullptr;
    }
    // Unlike removals, creation is not queued: within a world step the caller gets null and has to
    // try again later. The depth is not asked, so the hooks of a walk may create bodies.
    if (m_world->IsLocked())
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateBody", "world is locked in a step");
        return nullptr;
    }
    const bool dynamic = (d.m_flags & KyPhysicsBodyDefinition::kFlagDynamic) != 0;
    b2BodyDef definition;
    definition.type = dynamic ? b2_dynamicBody : b2_staticBody;
    definition.position = ToB2(d.m_position);
    definition.angle = d.m_angle;
    // A negative scale has a use, since it makes a body fall against gravity, so the fallback
    // starts far below zero instead of at zero as for the dampings: -1 is kept, -1024 becomes 1.
    definition.gravityScale = d.m_gravityScale > -1024.0f ? d.m_gravityScale : 1.0f;
    definition.angularDamping = d.m_angularDamping >= 0.0f ? d.m_angularDamping : 0.0f;
    definition.linearDamping = d.m_linearDamping >= 0.0f ? d.m_linearDamping : 0.0f;
    definition.enabled = (d.m_flags & KyPhysicsBodyDefinition::kFlagActive) != 0;
    definition.fixedRotation = (d.m_flags & KyPhysicsBodyDefinition::kFlagFixedRotation) != 0;
    definition.bullet = (d.m_flags & KyPhysicsBodyDefinition::kFlagBullet) != 0;
    // The flag counts for dynamic bodies only, and it is not among the default flags: a dynamic
    // body stays awake unless its definition asks for sleep.
    definition.allowSleep = dynamic ? (d.m_flags & KyPhysicsBodyDefinition::kFlagAllowSleep) != 0 : true;
    definition.awake = true;
    definition.userData.pointer = 0;
    b2Body* body = m_world->CreateBody(&definition);
    NoteBodyCreated(body);
    return body;
}

void KyPhysicsManager::DestroyBody(b2Body* body)
{
    KyScopedLock lock(m_lock);
    if (m_world == nullptr || body == nullptr)
        return;
    // A body already queued is left alone; queued twice, it would be freed twice by the flush.
    if (std::find(m_pendingBodies.begin(), m_pendingBodies.end(), body) != m_pendingBodies.end())
        return;
    // The body's owner is going: nothing may reach it through the body again.
    body->GetUserData().pointer = 0;
    // A queued body stays in the world, and may go on colliding, until the flush; with its user
    // data at 0 it is ownerless for that time.
    if (MustDeferRemovals())
    {
        m_pendingBodies.push_back(body);
        return;
    }
    // Fixture removals waiting for this body go with it.
    m_pendingFixtures.erase(std::remove_if(m_pendingFixtures.begin(), m_pendingFixtures.end(),
                                           [body](const PendingFixture& p) { return p.m_body == body; }),
                            m_pendingFixtures.end());
    if (body == m_terrainBody)
        m_terrainBody = nullptr;
    NoteBodyDestroyed(body);
    m_world->DestroyBody(body);
}

// The fixture must belong to the body given. The pair is queued together so that DestroyBody can
// drop the entries of a body that goes first.
void KyPhysicsManager::DestroyFixture(b2Body* body, b2Fixture* fixture)
{
    KyScopedLock lock(m_lock);
    if (m_world == nullptr || body == nullptr || fixture == nullptr)
        return;
    if (std::find(m_pendingBodies.begin(), m_pendingBodies.end(), body) != m_pendingBodies.end())
        return;  // goes with its body
    // Also inside queries: Box2D walks its proxy tree while it reports, and
    // removing a fixture frees tree nodes still ahead of the walk.
    if (MustDeferRemovals())
    {
        const bool queued = std::any_of(m_pendingFixtures.begin(), m_pendingFixtures.end(),
                                        [fixture](const PendingFixture& p) { return p.m_fixture == fixture; });
        if (!queued)
            m_pendingFixtures.push_back(PendingFixture{body, fixture});
        return;
    }
    body->DestroyFixture(fixture);
}

// Null means failure. A shape its builder refuses is logged twice, once with the reason and once
// with the type at the end; a null body or a missing world gives only the last line.
b2Fixture* KyPhysicsManager::AddFixtureByDefinition(const KyPhysicsShapeDefinition& definition, b2Body* body)
{
    b2Fixture* fixture = nullptr;
    if (body != nullptr && m_world != nullptr)
    {
        if (!IsFiniteDefinition(definition))
        {
            KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::AddFixtureByDefinition",
                  "refused non-finite shape definition");
        }
        else
        {
            switch (definition.m_type)
            {
                case kPhysicsShapeBox:
                {
                    b2PolygonShape shape;
                    if (CreateBoxShapeFromDefinition(definition, shape))
                        fixture = CreateFixture(shape, definition, body);
                    break;
                }
                case kPhysicsShapeCircle:
                {
                    b2CircleShape shape;
                    if (CreateCircleShapeFromDefinition(definition, shape))
                        fixture = CreateFixture(shape, definition, body);
                    break;
                }
                case kPhysicsShapeEdge:
                {
                    b2EdgeShape shape;
                    if (CreateEdgeShapeFromDefinition(definition, shape))
                        fixture = CreateFixture(shape, definition, body);
                    break;
                }
                case kPhysicsShapeEdgeBox:
                {
                    b2PolygonShape shape;
                    if (CreateEdgeBoxShapeFromDefinition(definition, shape))
                        fixture = CreateFixture(shape, definition, body);
                    break;
                }
                case kPhysicsShapeHexagon:
                {
                    b2PolygonShape shape;
                    if (CreateHexagonShapeFromDefinition(definition, shape))
                        fixture = CreateFixture(shape, definition, body);
                    break;
                }
                case kPhysicsShapeOctagon:
                {
                    b2PolygonShape shape;
                    if (CreateOctagonShapeFromDefinition(definition, shape))
                        fixture = CreateFixture(shape, definition, body);
                    break;
                }
                default:
                    KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::AddFixtureByDefinition",
                          "failed invalid shape type %d", int(definition.m_type));
                    break;
            }
        }
    }
    if (fixture == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::AddFixtureByDefinition",
              "Failed to create fixture (type %d)", int(definition.m_type));
    }
    return fixture;
}

bool KyPhysicsManager::CreateBoxShapeFromDefinition(const KyPhysicsShapeDefinition& d, b2PolygonShape& shape)
{
    const float hx = KyPhysicsUtils::ToPhysicsScalar(d.m_extents.x);
    const float hy = KyPhysicsUtils::ToPhysicsScalar(d.m_extents.y);
    // Tested after conversion as well, since Box2D would weld corners that lie too close. With a
    // slop of 0.005 and 64 game units per physics unit, a half-width of 0.25 becomes 0.0039 and is
    // refused, while 0.5 becomes 0.0078 and passes.
    if (!(d.m_extents.x > 0.0f && d.m_extents.y > 0.0f) || hx < kMinPolygonRadius || hy < kMinPolygonRadius)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateBoxShapeFromDefinition", "invalid extents");
        return false;
    }
    // For a box the first extra point is no point: its x is the rotation in radians and is passed
    // on unscaled.
    shape.SetAsBox(hx, hy, ToB2(d.m_offset), d.m_extraPoint1.x);
    return true;
}

bool KyPhysicsManager::CreateCircleShapeFromDefinition(const KyPhysicsShapeDefinition& d, b2CircleShape& shape)
{
    // No lower limit beyond zero, unlike the polygons: a circle has no corners that could be
    // welded together.
    if (!(d.m_extents.x > 0.0f))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateCircleShapeFromDefinition", "invalid radius");
        return false;
    }
    shape.m_radius = KyPhysicsUtils::ToPhysicsScalar(d.m_extents.x);
    shape.m_p = ToB2(d.m_offset);
    return true;
}

bool KyPhysicsManager::CreateEdgeShapeFromDefinition(const KyPhysicsShapeDefinition& d, b2EdgeShape& shape)
{
    const b2Vec2 v1 = ToB2(d.m_offset);
    const b2Vec2 v2 = ToB2(d.m_extents);
    // (0, 0) marks a neighbour as absent, so one that really lies at the origin counts as absent
    // too. The test is made in game units, before conversion.
    const bool hasBefore = d.m_extraPoint1.x != 0.0f || d.m_extraPoint1.y != 0.0f;
    const bool hasAfter = d.m_extraPoint2.x != 0.0f || d.m_extraPoint2.y != 0.0f;
    if (!hasBefore && !hasAfter)
    {
        // Collides from both sides. As soon as one ghost vertex is given, the edge becomes
        // one-sided instead and collides only on the right of the direction from v1 to v2, so the
        // order of the ends then matters.
        shape.SetTwoSided(v1, v2);
        return true;
    }
    // Box2D takes ghost vertices only in pairs; a missing one continues the
    // edge straight on, which smooths nothing and blocks nothing.
    const b2Vec2 v0 = hasBefore ? ToB2(d.m_extraPoint1) : v1 + (v1 - v2);
    // For ends (0, 0) and (4, 0), a missing vertex before becomes (-4, 0) and a missing one after
    // (8, 0).
    const b2Vec2 v3 = hasAfter ? ToB2(d.m_extraPoint2) : v2 + (v2 - v1);
    shape.SetOneSided(v0, v1, v2, v3);
    return true;
}

bool KyPhysicsManager::CreateEdgeBoxShapeFromDefinition(const KyPhysicsShapeDefinition& d, b2PolygonShape& shape)
{
    const Math::KyVector2 delta = d.m_extents - d.m_offset;
    // Ends up to 0.001 game units apart count as one point. This also keeps the division by length
    // below away from zero.
    if (delta.LengthSquared() <= 1e-6f)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateEdgeBoxShapeFromDefinition",
              "edge length is 0 extents=(%f,%f) offset=(%f,%f)", double(d.m_extents.x), double(d.m_extents.y),
              double(d.m_offset.x), double(d.m_offset.y));
        return false;
    }
    const float angle = float(std::atan2(double(delta.y), double(delta.x)));
    const float thickness = d.m_extraPoint1.x > 0.0f ? d.m_extraPoint1.x : m_edgeBoxThickness;
    const float length = delta.Length();
    const Math::KyVector2 normal(-delta.y / length, delta.x / length);
    // The normal points to the left of the direction from first to second end, and the centre
    // moves along it by the half-height, so the segment forms one side of the box. Ends (0, 0) and
    // (10, 0) with thickness 1 give normal (0, 1), centre (5, 1) and a box from y 0 to y 2: its
    // full depth is twice the thickness. Swapping the ends puts it on the other side.
    const Math::KyVector2 centre = (d.m_offset + d.m_extents) * 0.5f + normal * thickness;
    const float hx = KyPhysicsUtils::ToPhysicsScalar(length * 0.5f);
    const float hy = KyPhysicsUtils::ToPhysicsScalar(thickness);
    if (hx < kMinPolygonRadius || hy < kMinPolygonRadius)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateEdgeBoxShapeFromDefinition",
              "invalid extents");
        return false;
    }
    shape.SetAsBox(hx, hy, ToB2(centre), angle);
    return true;
}

bool KyPhysicsManager::CreateHexagonShapeFromDefinition(const KyPhysicsShapeDefinition& d, b2PolygonShape& shape)
{
    const float r = KyPhysicsUtils::ToPhysicsScalar(d.m_extents.x);
    if (!(d.m_extents.x > 0.0f) || r < kMinPolygonRadius)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateHexagonShapeFromDefinition",
              "invalid extents");
        return false;
    }
    const float stretch = KyPhysicsUtils::ToPhysicsScalar(d.m_extents.y);
    const b2Vec2 c = ToB2(d.m_offset);
    b2Vec2 points[6];
    for (int32_t i = 0; i < 6; ++i)
    {
        // Steps of a sixth of a turn, starting at the top. The stretch pushes the upper three
        // points up and the lower three down: radius 2 and stretch 1 around the origin give (0,
        // 3), (-1.73, 2), (-1.73, -2), (0, -3) and the mirrored pair. No point lies level with the
        // centre, so the sign of dy always tells the halves apart.
        const double a = double(float(i) * 1.0471976f);
        const float dy = float(std::cos(a)) * r;
        float y = c.y + dy;
        if (stretch > 0.0f)
            y += dy >= 0.0f ? stretch : -stretch;
        points[i] = b2Vec2(c.x - float(std::sin(a)) * r, y);
    }
    shape.Set(points, 6);
    return true;
}

bool KyPhysicsManager::CreateOctagonShapeFromDefinition(const KyPhysicsShapeDefinition& d, b2PolygonShape& shape)
{
    const float r = KyPhysicsUtils::ToPhysicsScalar(d.m_extents.x);
    if (!(d.m_extents.x > 0.0f) || r < kMinPolygonRadius)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::CreateOctagonShapeFromDefinition",
              "invalid extents");
        return false;
    }
    const b2Vec2 c = ToB2(d.m_offset);
    b2Vec2 points[8];
    for (int32_t i = 0; i < 8; ++i)
    {
        // Steps of an eighth of a turn from (r, 0), so corners, not flat sides, lie on the axes.
        // Unlike the hexagon, m_extents.y is not read.
        const double a = double(float(i) * 0.7853982f);
        points[i] = b2Vec2(c.x + float(std::cos(a)) * r, c.y + float(std::sin(a)) * r);
    }
    // Eight is also Box2D's default limit of vertices for one polygon, so this shape has no room
    // for another corner.
    shape.Set(points, 8);
    return true;
}

b2Fixture* KyPhysicsManager::CreateFixture(const b2Shape& shape, const KyPhysicsShapeDefinition& d, b2Body* body)
{
    b2FixtureDef definition;
    // Box2D clones the shape into the new fixture, so the callers may pass shapes that live on
    // their stack.
    definition.shape = &shape;
    definition.userData.pointer = 0;
    definition.friction = d.m_friction >= 0.0f ? d.m_friction : kDefaultFriction;
    definition.restitution = d.m_restitution >= 0.0f ? d.m_restitution : 0.0f;
    // Box2D recomputes the body's mass when a fixture with a density above 0 is added; the 0 given
    // to other bodies skips that.
    if (body->GetType() == b2_dynamicBody)
        definition.density = d.m_density > 0.0f ? d.m_density : 1.0f;
    else
        definition.density = 0.0f;
    definition.isSensor = (d.m_flags & KyPhysicsShapeDefinition::kFlagSensor) != 0;
    definition.filter.categoryBits = d.m_categoryBits != 0 ? d.m_categoryBits : 1;
    definition.filter.maskBits = d.m_maskBits != 0 ? d.m_maskBits : 0xFFFF;
    definition.filter.groupIndex = 0;
    KyScopedLock lock(m_lock);
    // Box2D refuses new fixtures while it steps.
    if (m_world->IsLocked())
        return nullptr;
    return body->CreateFixture(&definition);
}

void KyPhysicsManager::QueryAABB(KyPhysicsQueryAABBCallback* callback)
{
    if (callback == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::QueryAABB", "requires valid callback");
        return;
    }
    if (m_world == nullptr)
        return;
    b2AABB box;
    if (!callback->GetAABB(box))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::QueryAABB", "failed to make AABB");
        return;
    }
    if (!box.lowerBound.IsValid() || !box.upperBound.IsValid())
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::QueryAABB", "refused non-finite AABB");
        return;
    }
    {
        KyScopedLock lock(m_lock);
        // Box2D does not lock the world for a query, so the depth alone makes a callback's
        // removals wait while the tree is being walked.
        ++m_deferDepth;
        // Box2D's own box query, passing over fixtures that their volumes
        // have let go of (they wait to be destroyed).
        const b2BroadPhase& broadPhase = m_world->GetContactManager().m_broadPhase;
        BoxQuery query{&broadPhase, callback};
        broadPhase.Query(&query, box);
        // Lowered before the flush, which would otherwise find the depth above 0 and return. For a
        // query made from within another one it stays above 0, and the outer one flushes.
        --m_deferDepth;
        // Under the same lock: a query takes it once. Most queries find
        // nothing waiting and make no call.
        if (!m_pendingFixtures.empty() || !m_pendingBodies.empty())
            FlushPendingRemovalsLocked();
    }
}

namespace
{
// A Box2D callback, with the filter (when given) asked first, cast through a
// query scope.
struct FilteredRayCast
{
    bool PassesFilters(const b2Fixture* fixture) const { return filter == nullptr || filter(filterContext, fixture); }
    // The callback's number is handed back as it is, with Box2D's meaning: -1 ignores the fixture,
    // 0 ends the cast, the fraction shortens the ray to this hit, and 1 goes on at full length.
    float OnShapeHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
    {
        return callback->ReportFixture(fixture, point, normal, fraction);
    }

    b2RayCastCallback* callback;
    KyPhysicsManager::RayFixtureFilter filter;
    const void* filterContext;
};
}  // namespace

// Holds the lock and the raised depth for as long as it lives; the destructor undoes both and
// flushes, also when the caller returns early. A null manager gives a scope without a lock and
// with a null world.
KyPhysicsQueryScope::KyPhysicsQueryScope(KyPhysicsManager* physics)
    : m_physics(physics), m_world(physics != nullptr ? physics->GetWorld() : nullptr)
{
    if (m_physics != nullptr)
        m_physics->BeginQueries();
}

KyPhysicsQueryScope::~KyPhysicsQueryScope()
{
    if (m_physics != nullptr)
        m_physics->EndQueries();
}

void KyPhysicsManager::RayCast(b2RayCastCallback* callback, const Math::KyVector2& point1,
                               const Math::KyVector2& point2)
{
    RayCast(callback, point1, point2, nullptr, nullptr);
}

void KyPhysicsManager::RayCast(b2RayCastCallback* callback, const Math::KyVector2& point1,
                               const Math::KyVector2& point2, RayFixtureFilter filter, const void* filterContext)
{
    if (callback == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::RayCast", "invalid callback");
        return;
    }
    if (m_world == nullptr)
        return;
    if (!IsFinite(point1) || !IsFinite(point2))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::RayCast", "refused non-finite ray");
        return;
    }
    const KyPhysicsQueryScope scope(this);
    FilteredRayCast cast{callback, filter, filterContext};
    scope.CastRay(cast, b2Vec2(point1.x, point1.y), b2Vec2(point2.x, point2.y));
}

void KyPhysicsManager::RegisterContactListener(b2ContactListener* listener, bool takeOwnership)
{
    // Registering the owned listener again must not delete it. Without takeOwnership an owned one
    // stays owned though the world stops calling it, and goes with Shutdown or the next owning
    // call. Ownership passes before the world is looked at, so the caller must not delete the
    // listener when the log below reports failure.
    if (takeOwnership && listener != m_contactListener)
    {
        delete m_contactListener;
        m_contactListener = listener;
    }
    if (m_world == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPhysicsManager::RegisterContactListener", "failed! world not created");
        return;
    }
    m_world->SetContactListener(listener);
    // Another listener may not report the ends of contacts to their records.
    KyCollisionVolume::NoteUnreportedEnds();
}

void KyPhysicsManager::SetStepWorldListener(KyIPhysicsStepWorldListener* listener)
{
    // Setting the same listener again must not delete it. Null is allowed and removes the current
    // one, after which the walks do nothing.
    if (listener == m_stepListener)
        return;
    delete m_stepListener;
    m_stepListener = listener;
}

void KyPhysicsManager::DrawDebug(KyRenderContext*)
{
    if (m_debugDrawOn && m_world != nullptr)
        m_world->DebugDraw();
}

int32_t KyPhysicsManager::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kMsgGetGravity)
        return kMsgResultNotHandled;
    // The message counts as handled even without a world; the answer is then (0, 0). The vector is
    // in game units, as GetGravity gives it.
    message.SetFlag(KyEntityMessage::kFlagHandled);
    Math::KyVector2 gravity;
    GetGravity(gravity);
    message.SetArgument(gravity);
    return kMsgResultHandled;
}
