/*
 * Moves a wheel entity, stacks spine segments and two seat points on it, and tells a user entity
 * when the seats are up to date. Other entities reach it through the KyBustleWheelMessage helpers,
 * whose messages HandleMessage turns into calls on the component or on its top drive state. The
 * idle and run states set the collision component's speed; OnPostTick reads that speed, turns its
 * changes and any hits into impulses on the spine, and places segments, seats and back panel from
 * the result. PostInitialize has to run first, as it subscribes to the post tick and adds the
 * states.
 */
#include "game/actors/bosses/KyBustletronWheelComponent.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyBustletronWheelComponent, KyComponentBase::GetStaticType())

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace BustleWheelLocal
{
using Wheel = KyBustletronWheelComponent;
using Vec2 = Math::KyVector2;

namespace WheelMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t LevelEnd = KyHash::Compute("LevelEnd");
// The ids are hashes of these exact texts, so sender and receiver agree only as long as both hash
// the same spelling.
constexpr uint32_t QuerySeatInfo = KyHash::Compute("BustleWheel.QuerySeatInfo");
constexpr uint32_t Drive = KyHash::Compute("BustleWheel.Drive");
constexpr uint32_t AlterSegment = KyHash::Compute("BustleWheel.AlterSegment");
constexpr uint32_t QuerySegmentCount = KyHash::Compute("BustleWheel.QuerySegmentCount");
constexpr uint32_t Impact = KyHash::Compute("BustleWheel.Impact");
// The prefix here is "Bustletron.", unlike its neighbours; changing it changes the id.
constexpr uint32_t QueryWallNormal = KyHash::Compute("Bustletron.QueryWallNormal");
constexpr uint32_t CreateBackPanel = KyHash::Compute("BustleWheel.CreateBackPanel");
constexpr uint32_t DestroyBackPanel = KyHash::Compute("BustleWheel.DestroyBackPanel");
constexpr uint32_t SetBackPanelLerp = KyHash::Compute("BustleWheel.SetBackPanelLerp");
constexpr uint32_t RequestRemove = KyHash::Compute("BustleWheel.RequestRemove");
constexpr uint32_t InformUserData = KyHash::Compute("InformUserData");
// Outgoing: the wheel sends this one to its user and has no case for it in HandleMessage.
constexpr uint32_t SeatInfoReady = KyHash::Compute("BustleWheel.InformSeatInfoReady");
}  // namespace WheelMsg

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Shrinks a value by step and stops at zero, so a decay can't cross to the other sign: 5 with step
// 2 gives 3, -1 with step 2 gives 0. The step must not be negative, or the value would grow.
float TowardZero(float value, float step)
{
    if (std::fabs(value) <= step)
        return 0.0f;
    return value > 0.0f ? value - step : value + step;
}

// Fills the floats behind the given pointers from the element's named entries. A null element is
// allowed and leaves them all as they are, which lets ReadXml pass FirstChildElement's result
// straight in for an optional block.
void ReadFloats(const tinyxml2::XMLElement* element, std::initializer_list<std::pair<const char*, float*>> fields)
{
    if (element == nullptr)
        return;
    for (const auto& [name, out] : fields)
        KyStateMachineUtils::ReadXmlFloat(element, name, *out);
}

// A 2-vector element: "x" and "y" children.
void ReadVector(const tinyxml2::XMLElement* element, Vec2& out)
{
    if (element == nullptr)
        return;
    KyStateMachineUtils::ReadXmlFloat(element, "x", out.x);
    KyStateMachineUtils::ReadXmlFloat(element, "y", out.y);
}

// Posts or sends a message, and drops it when there is no entity manager or the handle is invalid.
// A dropped query comes back without kFlagHandled, which is how the query helpers notice it.
// Queries must pass post = false, because they read the answer from their own local message right
// after the call.
void Send(const KyEntityHandle& target, KyEntityMessage& message, bool post)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !target.IsValid())
        return;
    if (post)
        entities->PostMsg(target, message);
    else
        entities->SendMsg(target, message);
}

// Takes a clip off its parent when the handle still resolves to one; otherwise there is nothing to
// unparent and just the handle is released. Also works on a handle that was never filled.
void Detach(KyMovieClipHandle& handle)
{
    if (handle.Get() != nullptr)
        handle.RemoveFromParentAndRelease();
    else
        handle.Release();
}
}  // namespace BustleWheelLocal

// --- drive states -------------------------------------------------------------------------------

class KyBustletronWheelComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBustletronWheelComponent& owner) : m_owner(owner) {}
    // Called from the Drive message on whichever state is on top. Both codes use 0 for "no
    // request"; this default ignores them.
    virtual void Drive(uint8_t move, uint8_t facing)
    {
        (void)move;
        (void)facing;
    }

protected:
    KyBustletronWheelComponent& m_owner;
};

namespace BustleWheelLocal
{
// Driving: the pending move and facing arrive by message (possibly posted)
// and are read by the tick, each under the state's own lock.
class StateRun final : public Wheel::StateBase
{
public:
    using StateBase::StateBase;
    // Stores the request for the next Tick. The values stay until another call replaces them, so a
    // single message with a non-zero move keeps the wheel running until one with move 0 arrives.
    void Drive(uint8_t move, uint8_t facing) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_move = move;
        m_facing = facing;
    }
    void OnEnter(const char*) override
    {
        KyGameEntityUtils::PlayEntityAnimation(m_owner.GetEntityHandle(), "run", false);
        m_owner.SetReferenceSpeed(m_owner.GetSettings().runSpeed);
    }
    void Tick(float dt) override
    {
        uint8_t facing = 0;
        uint8_t move = 0;
        {
            // The lock covers just the copy, so FlipFacing and ChangeState below run without
            // holding it.
            std::lock_guard<std::mutex> lock(m_lock);
            facing = m_facing;
        }
        if (facing != 0 && facing != m_owner.GetFacingCode())
            m_owner.FlipFacing();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            move = m_move;
        }
        if (move == 0)
        {
            if (!m_owner.GetStateStack().IsTopState("idle"))
                m_owner.GetStateStack().ChangeState("idle", 0.0f, true);
            return;
        }
        const Wheel::Settings& s = m_owner.GetSettings();
        // Moving against the facing counts as reversing, but only if a reverse speed is set up;
        // with reverseSpeed at 0 or below the wheel uses its run values both ways.
        const bool forward = move == m_owner.GetFacingCode() || s.reverseSpeed <= 0.0f;
        const float speed = forward ? s.runSpeed : s.reverseSpeed;
        const float accel = forward ? s.runAccel : s.reverseAccel;
        // UpdateSpring scales its lean by this speed. The multiplier is left out on purpose of the
        // ratio: at 1.5 times the speed the lean target also becomes 1.5 times as large.
        m_owner.SetReferenceSpeed(speed);
        // Move code 2 drives towards positive x, any other non-zero code towards negative x.
        // Facing 2 with move 1, a reverse speed of 120 and a multiplier of 1.5 gives a target of
        // -180.
        const float target = speed * m_owner.GetSpeedMultiplier() * (move == 2 ? 1.0f : -1.0f);
        m_owner.ApproachSpeed(target, accel, dt);
    }

private:
    std::mutex m_lock;
    uint8_t m_move = 0;
    uint8_t m_facing = 0;
};

// Standing: coming from a run it plays "stop" to its end (with a squash when
// the halt compression is set up), then "idle".
class StateIdle final : public Wheel::StateBase
{
public:
    // Keeps a reference to the run state so that a drive request can be handed over before the
    // switch; both states must therefore live equally long.
    StateIdle(Wheel& owner, StateRun& run) : StateBase(owner), m_run(run) {}
    void OnEnter(const char* previous) override
    {
        const KyEntityHandle& self = m_owner.GetEntityHandle();
        // The null test has to come first, since a string_view can't be built from a null pointer.
        // A clip without a "stop" label goes straight to "idle".
        m_stopping = previous != nullptr && std::string_view(previous) == "run" &&
                     KyGameEntityUtils::EntityHasFrameLabel(self, "stop");
        KyGameEntityUtils::PlayEntityAnimation(self, m_stopping ? "stop" : "idle", false);
        const Wheel::HaltCompression& halt = m_owner.GetSettings().halt;
        // Compress and restore times must both be above zero, because a phase with a rate of zero
        // would never reach its target. The decompress time may be zero: that phase is then
        // skipped.
        if (m_stopping && std::fabs(halt.percent) > 1e-6f && halt.compressTime > 0.0f && halt.restoreTime > 0.0f)
            m_owner.StartHaltCompression();
        m_owner.SetReferenceSpeed(m_owner.GetSettings().runSpeed);
    }
    void Tick(float dt) override
    {
        // Braking goes on every tick, whether "stop" or "idle" is playing.
        m_owner.ApproachSpeed(0.0f, m_owner.GetSettings().idleAccel, dt);
        if (!m_stopping)
            return;
        const KyEntityHandle& self = m_owner.GetEntityHandle();
        KyGameEntityUtils::IsEntityAnimationAtEnd(self);
        if (KyGameEntityUtils::IsEntityAnimationStopped(self))
        {
            m_stopping = false;
            KyGameEntityUtils::PlayEntityAnimation(self, "idle", false);
        }
    }
    void Drive(uint8_t move, uint8_t facing) override
    {
        if (move != 0)
        {
            // The request must reach the run state before the change of state. Otherwise its first
            // tick could find the old move 0 still stored and switch straight back to idle.
            m_run.Drive(move, facing);
            if (!m_owner.GetStateStack().IsTopState("run"))
                m_owner.GetStateStack().ChangeState("run", 0.0f, true);
        }
        else if (facing != 0 && facing != m_owner.GetFacingCode())
            m_owner.FlipFacing();
    }

private:
    StateRun& m_run;
    bool m_stopping = false;
};
}  // namespace BustleWheelLocal

// --- component ------------------------------------------------------------------------------

bool KyBustletronWheelComponent::Spring::Works() const
{
    // The spring is on only if all three factors are non-zero; a missing one switches off the
    // whole of UpdateSpring, lean and rotation included.
    return std::fabs(constant) > 1e-6f && std::fabs(accumVelFactor) > 1e-6f && std::fabs(accumDistFactor) > 1e-6f;
}

KyBustletronWheelComponent::KyBustletronWheelComponent() : m_spine(16, 16)
{
    // Reserves capacity only; the number of segments is limited by the joints in the settings.
    m_segmentClips.reserve(16);
}

KyBustletronWheelComponent::~KyBustletronWheelComponent() = default;

KyComponentBase* KyBustletronWheelComponent::Create() { return CreateBody<KyBustletronWheelComponent>(); }

KyComponentBase* KyBustletronWheelComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBustletronWheelComponent>(source);
}

// Reads the settings from XML. With a null element it reports success and leaves the settings
// alone; a failure of the base class on a real element is passed on as false.
bool KyBustletronWheelComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    if (const tinyxml2::XMLElement* joints = element->FirstChildElement("joints"))
    {
        // A "joints" block replaces the whole list instead of adding to it, while an element
        // without one keeps the joints it had. Their order matters: the segment at index n is
        // built from joint n, and their number is the most segments the wheel can carry.
        s.joints.clear();
        for (const tinyxml2::XMLElement* joint = joints->FirstChildElement("joint"); joint != nullptr;
             joint = joint->NextSiblingElement("joint"))
        {
            KyBustleWheelJoint j;
            BustleWheelLocal::ReadVector(joint->FirstChildElement("offset"), j.offset);
            BustleWheelLocal::ReadFloats(joint, {{"angle", &j.angle}, {"minlimit", &j.minLimit},
                                                 {"maxlimit", &j.maxLimit}, {"dampening", &j.dampening}});
            s.joints.push_back(j);
        }
    }
    ImpactPush& i = s.impact;
    BustleWheelLocal::ReadFloats(element->FirstChildElement("impactpush"),
                                 {{"minmagnitude", &i.minMagnitude}, {"maxmagnitude", &i.maxMagnitude},
                                  {"power", &i.power}, {"decay", &i.decay}, {"time", &i.time}});
    BustleWheelLocal::ReadFloats(element, {{"spineoffsety", &s.spineOffsetY}, {"spineendlimit", &s.spineEndLimit},
                                           {"spineflipinterptime", &s.spineFlipInterpTime}, {"idleaccel", &s.idleAccel},
                                           {"runspeed", &s.runSpeed}, {"runaccel", &s.runAccel},
                                           {"reversespeed", &s.reverseSpeed}, {"reverseaccel", &s.reverseAccel},
                                           {"deltaimpulsemult", &s.deltaImpulseMult}});
    Spring& p = s.spring;
    BustleWheelLocal::ReadFloats(element->FirstChildElement("spring"),
                                 {{"constant", &p.constant}, {"restitution", &p.restitution},
                                  {"accumvelfactor", &p.accumVelFactor}, {"accumdistfactor", &p.accumDistFactor},
                                  {"accumdistdecay", &p.accumDistDecay}, {"leanfactor", &p.leanFactor},
                                  {"leanlerpstart", &p.leanLerpStart}, {"leanlerpstop", &p.leanLerpStop},
                                  {"rotateangle", &p.rotateAngle}, {"rotatedistlimit", &p.rotateDistLimit}});
    HaltCompression& h = s.halt;
    BustleWheelLocal::ReadFloats(element->FirstChildElement("haltcompression"),
                                 {{"percent", &h.percent}, {"compresstime", &h.compressTime},
                                  {"decompresstime", &h.decompressTime}, {"restoretime", &h.restoreTime}});
    return true;
}

void KyBustletronWheelComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    Subscribe(true);
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    // The look-up keeps a second call from adding the states twice. The run state is created first
    // because the idle state takes a reference to it.
    if (m_states->FindState("idle") == nullptr)
    {
        auto* run = new BustleWheelLocal::StateRun(*this);
        m_states->AddState("idle", new BustleWheelLocal::StateIdle(*this, *run));
        m_states->AddState("run", run);
    }
    // Zero or less means "not set" for both spine values and leaves the spine's own in place.
    if (m_settings.spineEndLimit > 0.0f)
        m_spine.SetEndFactor(m_settings.spineEndLimit);
    if (m_settings.spineFlipInterpTime > 0.0f)
        m_spine.SetFlipInterpTime(m_settings.spineFlipInterpTime);
    // Gives both seats a usable point, so a QuerySeatInfo that arrives before the first post tick
    // is not answered with unset positions.
    m_seat1 = m_seat2 = GetSpineRoot();
}

// Switches both subscriptions on or off together and does nothing if they are already as asked, so
// repeated calls are fine.
void KyBustletronWheelComponent::Subscribe(bool on)
{
    // "PostTick" through the base; the level's end goes with it.
    if (on == IsSubscribedToPostTick())
        return;
    SubscribePostTick(on);
    // If the base class did not take the change, "LevelEnd" is left alone too, so the two never
    // drift apart.
    if (IsSubscribedToPostTick() != on)
        return;
    static const char* const kMessages[] = {"LevelEnd"};
    KyGameEntityUtils::SubscribeToNamedMessages(m_owner, kMessages, 1, on);
}

void KyBustletronWheelComponent::RemoveEntity()
{
    // Unsubscribing comes first, so that no post tick is asked for while the spine and clips are
    // being taken down. The base class goes last, after the wheel's clips have left the entity.
    Subscribe(false);
    m_spine.Clear();
    for (KyMovieClipHandle& clip : m_segmentClips)
        BustleWheelLocal::Detach(clip);
    m_segmentClips.clear();
    BustleWheelLocal::Detach(m_backPanel);
    KyComponentBase::RemoveEntity();
}

uint8_t KyBustletronWheelComponent::GetFacingCode() const { return KyGameEntityUtils::GetEntityFacing(m_owner); }

// Mirrors the entity at once by negating its x scale, but leaves the spine and the stored velocity
// to the next OnPostTick, which m_flipPending tells to mirror them as well.
void KyBustletronWheelComponent::FlipFacing()
{
    if (KyEntity* entity = GetEntity())
        entity->SetScaleX(-entity->GetScale().x);
    m_flipPending = true;
}

// Works out the speed to aim for and the largest change allowed in this step. A wall normal points
// away from the wall, so a negative product with the target means driving into it: a wall on the
// right with normal x -1 and a target of 300 gives -300. The target then becomes 0 and
// kWallStopStep replaces acceleration * dt. Driving away from the wall is not held back.
void KyBustletronWheelComponent::DriveStep(float wallNormalX, bool touching, float& target, float& step,
                                           float acceleration, float dt)
{
    step = acceleration * dt;
    if (touching && wallNormalX * target < 0.0f)
    {
        target = 0.0f;
        step = kWallStopStep;
    }
}

void KyBustletronWheelComponent::ApproachSpeed(float target, float acceleration, float dt)
{
    KyComponentCollision* collision = GetCollision();
    // Written as a negated comparison so that a NaN time step is turned away along with zero and
    // negative ones.
    if (!(dt > 0.0f) || collision == nullptr)
        return;
    const Math::KyVector2& normal = collision->GetContacts().m_wallNormal;
    float step = 0.0f;
    // A normal of (0, 0) stands for "no wall touched".
    DriveStep(normal.x, normal.x != 0.0f || normal.y != 0.0f, target, step, acceleration, dt);
    collision->ApproachMoveSpeed(target, step);
}

void KyBustletronWheelComponent::StartHaltCompression() { m_compressionPhase = 1; }

int32_t KyBustletronWheelComponent::HandleMessage(KyEntityMessage& message)
{
    namespace M = BustleWheelLocal::WheelMsg;
    const uint32_t id = message.GetId();
    switch (id)
    {
    case M::PostTick:
        // A message whose result is already true skips the whole frame, a pending removal
        // included.
        if (message.GetResult<bool>())
            return kMsgResultHandled;
        // A requested removal is carried out here instead of in the RequestRemove case, so the
        // entity is not destroyed in the middle of the sender's call. Nothing else is updated in
        // that frame.
        if (m_removeRequested.load())
        {
            if (KyEntity* entity = GetEntity())
                entity->Destroy();
            return kMsgResultHandled;
        }
        OnPostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    case M::QuerySeatInfo:
    {
        auto* out = message.GetArgument<KyBustleWheelSeatInfo*>();
        // The argument is a pointer to the caller's own struct, which is filled in place. Without
        // an entity the flag stays unset and the query counts as failed.
        if (out == nullptr || !FillSeatInfo(*out))
            return kMsgResultNotHandled;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    case M::Drive:
    {
        // The low byte holds the move and the next byte the facing, as packed by
        // KyBustleWheelMessage::Drive; the result slot carries the speed multiplier. A multiplier
        // of zero or less falls back to 1, so it can't stop or reverse the wheel.
        const uint32_t code = message.GetArgument<uint32_t>();
        const float multiplier = message.GetResult<float>();
        m_speedMultiplier = multiplier > 0.0f ? multiplier : 1.0f;
        if (auto* top = TopStateAs<StateBase>())
            top->Drive(uint8_t(code & 0xFF), uint8_t((code >> 8) & 0xFF));
        return kMsgResultHandled;
    }
    case M::AlterSegment:
        if (message.GetArgument<bool>())
            AddSegment();
        else
            RemoveSegment();
        return kMsgResultHandled;
    case M::QuerySegmentCount:
        // Argument and result serve as the two reply slots: segments now, and the most there can
        // be.
        message.SetArgument(uint32_t(m_spine.GetSegmentCount()));
        message.SetResult(uint32_t(m_settings.joints.size()));
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case M::Impact:
        ApplyImpact(message.GetArgument<float>());
        return kMsgResultHandled;
    case M::QueryWallNormal:
    {
        // The flag is set even when no wall is touched, so here the return code carries the
        // answer, not the flag.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyComponentCollision* collision = GetCollision();
        if (collision == nullptr)
            return kMsgResultNotHandled;
        const Math::KyVector2& normal = collision->GetContacts().m_wallNormal;
        if (normal.x == 0.0f && normal.y == 0.0f)
            return kMsgResultNotHandled;
        message.SetArgument(normal.x);
        message.SetResult(normal.y);
        return kMsgResultHandled;
    }
    case M::CreateBackPanel:
        CreateBackPanel();
        return kMsgResultHandled;
    case M::DestroyBackPanel:
        DestroyBackPanel();
        return kMsgResultHandled;
    case M::SetBackPanelLerp:
        // Only stored; the next post tick moves the panel.
        m_backPanelLerp = message.GetArgument<float>();
        return kMsgResultHandled;
    case M::RequestRemove:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_removeRequested.exchange(true);
        return kMsgResultHandled;
    case M::LevelEnd:
        if (KyEntity* entity = GetEntity())
            entity->Destroy();
        return kMsgResultHandled;
    case M::InformUserData:
        // The argument is the network id of the entity that gets the seat notice at the end of
        // OnPostTick.
        m_user = KyEntityHandle::FromNetworkId(int32_t(message.GetArgument<uint32_t>()));
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// The list matches the cases of HandleMessage one for one; keep the two in step when adding a
// message.
KY_DEFINE_HANDLED_MESSAGES(KyBustletronWheelComponent, BustleWheelLocal::WheelMsg::PostTick,
                           BustleWheelLocal::WheelMsg::QuerySeatInfo, BustleWheelLocal::WheelMsg::Drive,
                           BustleWheelLocal::WheelMsg::AlterSegment, BustleWheelLocal::WheelMsg::QuerySegmentCount,
                           BustleWheelLocal::WheelMsg::Impact, BustleWheelLocal::WheelMsg::QueryWallNormal,
                           BustleWheelLocal::WheelMsg::CreateBackPanel, BustleWheelLocal::WheelMsg::DestroyBackPanel,
                           BustleWheelLocal::WheelMsg::SetBackPanelLerp, BustleWheelLocal::WheelMsg::RequestRemove,
                           BustleWheelLocal::WheelMsg::LevelEnd, BustleWheelLocal::WheelMsg::InformUserData)

// --- segments and seats ----------------------------------------------------------------------

void KyBustletronWheelComponent::AddSegment()
{
    // The current count doubles as the index of the next joint. With every joint in use the
    // request is dropped silently.
    const size_t count = m_spine.GetSegmentCount();
    if (count >= m_settings.joints.size())
        return;
    const KyBustleWheelJoint& joint = m_settings.joints[count];
    m_spine.AddSegment(joint.offset, joint.angle, joint.minLimit, joint.maxLimit, joint.dampening);
    KyMovieClipHandle clip;
    KyMovieClipHandle::NewMovieClip(clip, kSegmentClip);
    KyEntity* entity = GetEntity();
    // The spine has already grown at this point. If no clip could be made, there are fewer clips
    // than spine segments, which PlaceSegments allows for by taking the smaller count.
    if (clip.Get() == nullptr || entity == nullptr)
        return;
    m_spine.GetPlacements(m_placements);
    const Math::KyVector2 root = GetSpineRoot();
    const KyBustleWheelSpine::Placement& top = m_placements.back();
    // A first position, so the clip does not appear at the origin; PlaceSegments sets it anew on
    // the post tick.
    clip.Get()->SetPosition(root.x + top.x, root.y + top.y);
    clip.Get()->SetRotation(top.rotation);
    // Segments are added with 0, 1, 2 and so on, in stacking order; the back panel uses -1.
    entity->AddChild(clip.Get(), int32_t(m_segmentClips.size()));
    m_segmentClips.push_back(clip);
}

void KyBustletronWheelComponent::RemoveSegment()
{
    // The spine is popped even if there is no clip to go with it.
    m_spine.PopSegment();
    if (m_segmentClips.empty())
        return;
    BustleWheelLocal::Detach(m_segmentClips.back());
    m_segmentClips.pop_back();
}

// Finds the point the spine stands on: the "spineroot" marker inside the clip's "guy" child, or
// (0, spineOffsetY) when the entity, graphic, clip or marker is missing. Callers treat it as an
// offset from the entity, as FillSeatInfo adds the entity's position later.
Math::KyVector2 KyBustletronWheelComponent::GetSpineRoot() const
{
    const KyEntity* entity = GetEntity();
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip != nullptr)
    {
        clip->SyncClipTransform(1.0f);
        const KyMovieClipRef root = clip->GetChildByName("guy").GetChild("spineroot");
        if (root.IsValid())
        {
            Math::KyVector3 point(0.0f, 0.0f, 0.0f);
            root.LocalToWorld(point, true);
            return Math::KyVector2(point.x, point.y);
        }
    }
    return Math::KyVector2(0.0f, m_settings.spineOffsetY);
}

// Moves the clips to the spine's current placements and derives the seats from the same list. With
// no segments both seats fall on the root.
void KyBustletronWheelComponent::PlaceSegments()
{
    const Math::KyVector2 root = GetSpineRoot();
    m_seat1 = m_seat2 = root;
    if (m_segmentClips.empty())
        return;
    m_spine.GetPlacements(m_placements);
    const float sign = GetFacingCode() == 1 ? -1.0f : 1.0f;
    // Relies on GetPlacements giving one entry more than there are segments, the last being the
    // free top end. The list must not be empty, since size() - 1 is unsigned and would wrap.
    const size_t k = std::min(m_segmentClips.size(), m_placements.size() - 1);
    for (size_t i = 0; i < k; ++i)
        if (KyMovieClipObject* clip = m_segmentClips[i].Get())
        {
            clip->SetPosition(root.x + m_placements[i].x, root.y + m_placements[i].y);
            clip->SetRotation(sign * m_placements[i].rotation);
        }
    // Seat 1 is the top end and seat 2 one placement below it. With 3 clips and 4 placements k is
    // 3: the clips take entries 0 to 2, seat 1 entry 3 and seat 2 entry 2.
    m_seat1 = Math::KyVector2(root.x + m_placements[k].x, root.y + m_placements[k].y);
    if (k > 0)
        m_seat2 = Math::KyVector2(root.x + m_placements[k - 1].x, root.y + m_placements[k - 1].y);
}

bool KyBustletronWheelComponent::FillSeatInfo(KyBustleWheelSeatInfo& out) const
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return false;
    const float scale = entity->GetScale().x;
    const float radians = entity->GetRotation() * BustleWheelLocal::kDegToRad;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Mirrors, then rotates, then moves the seat; mirroring after the rotation would turn it the
    // wrong way. Only the sign of the scale is used, not its size. A seat at (10, -80) on an
    // unrotated entity at (100, 50) with a negative scale ends up at (90, -30).
    auto toWorld = [&](const Math::KyVector2& seat) {
        const float x = scale < 0.0f ? -seat.x : seat.x;
        return Math::KyVector2(entity->GetPosition().x + x * c - seat.y * s,
                               entity->GetPosition().y + x * s + seat.y * c);
    };
    out.seat1 = toWorld(m_seat1);
    out.seat2 = toWorld(m_seat2);
    out.angle = m_springRotation + entity->GetRotation();
    out.scaleX = scale;
    out.depth = entity->GetDepth();
    return true;
}

void KyBustletronWheelComponent::CreateBackPanel()
{
    KyEntity* entity = GetEntity();
    // Does nothing if a panel is already up, so repeated requests don't stack panels.
    if (m_backPanel.Get() != nullptr || entity == nullptr)
        return;
    KyMovieClipHandle::NewMovieClip(m_backPanel, kBackPanelClip);
    KyMovieClipObject* panel = m_backPanel.Get();
    if (panel == nullptr)
        return;
    // A lerp of 0 puts the panel on seat 2 and 1 on seat 1; values outside that range are not
    // clamped. Between (0, -40) and (0, -80) a lerp of 0.25 gives (0, -50).
    panel->SetPosition(m_seat2.x + (m_seat1.x - m_seat2.x) * m_backPanelLerp,
                       m_seat2.y + (m_seat1.y - m_seat2.y) * m_backPanelLerp);
    entity->AddChild(panel, -1);
}

void KyBustletronWheelComponent::DestroyBackPanel() { BustleWheelLocal::Detach(m_backPanel); }

// --- per frame ----------------------------------------------------------------------------

void KyBustletronWheelComponent::OnPostTick(float dt)
{
    if (m_flipPending)
    {
        m_flipPending = false;
        // Speeds are kept relative to the facing, so the stored one must change sign with the
        // flip. At a steady 100 the value goes from -100 to 100 when the scale turns negative;
        // without this line, the difference of 200 would jolt the spine like a collision.
        m_previousVelocity = -m_previousVelocity;
        m_spine.Flip();
        for (KyMovieClipHandle& clip : m_segmentClips)
            if (KyMovieClipObject* node = clip.Get())
                node->ClearPreviousTransform();
    }
    else
        m_spine.UpdateFlip(dt);
    const KyComponentCollision* collision = GetCollision();
    if (GetEntity() != nullptr && dt > 0.0f && collision != nullptr)
    {
        float v = collision->GetMoveSpeed();
        if (GetEntity()->GetScale().x > 0.0f)
            v = -v;
        // The change in speed per second bends the spine; a steady speed adds nothing. The
        // division is why the block needs a dt above zero.
        float impulse = (v - m_previousVelocity) * m_settings.deltaImpulseMult / dt;
        m_previousVelocity = v;
        if (m_impactTime > 0.0f)
            impulse += m_impactImpulse;
        m_spine.AddImpulse(impulse);
    }
    // Spring and compression hand their values to the spine, so both have to run before
    // m_spine.Update.
    UpdateSpring(dt);
    UpdateHaltCompression(dt);
    if (m_impactTime > 0.0f)
    {
        // Runs after the impulse was used, so a hit acts at full strength in its first frame. With
        // impulse 20, decay 50, time 0.25 and frames of 0.1, the frames get 20, 15 and 10; then
        // the time is up and the rest is dropped.
        m_impactTime -= dt;
        m_impactImpulse = m_impactTime <= 0.0f ? 0.0f
                                               : BustleWheelLocal::TowardZero(m_impactImpulse, m_settings.impact.decay * dt);
    }
    m_spine.Update(dt);
    // Needs the updated spine, and the panel below needs the seats set here.
    PlaceSegments();
    if (KyMovieClipObject* panel = m_backPanel.Get())
        panel->SetPosition(m_seat2.x + (m_seat1.x - m_seat2.x) * m_backPanelLerp,
                           m_seat2.y + (m_seat1.y - m_seat2.y) * m_backPanelLerp);
    // Sent last, so a user that asks for the seats in reply gets this frame's positions, not the
    // previous ones.
    KyBustleWheelMessage::InformSeatInfoReady(m_user, dt);
}

// Lets a second velocity trail the real one and gathers the gap between them as a distance, which
// pulls that velocity along and decays over time. The distance gives the spring's lean and
// rotation; a separate, smoothed lean that follows the speed is subtracted before the spine gets
// the result.
void KyBustletronWheelComponent::UpdateSpring(float dt)
{
    const Spring& p = m_settings.spring;
    const KyComponentCollision* collision = GetCollision();
    if (!p.Works() || GetEntity() == nullptr || collision == nullptr)
        return;
    const float v = collision->GetMoveSpeed();
    const float d = v - m_springVelocity;
    m_accumulatedDistance += d * dt * p.accumVelFactor;
    m_accumulatedDistance = BustleWheelLocal::TowardZero(m_accumulatedDistance, p.accumDistDecay * dt);
    const float lean = m_accumulatedDistance * p.accumDistFactor;
    m_springVelocity += (d * p.restitution + m_accumulatedDistance * p.constant) * dt;
    // Falls back to 1 to avoid dividing by zero before a state has set a speed.
    const float reference = m_referenceSpeed > 0.0f ? m_referenceSpeed : 1.0f;
    // At the full reference speed the target equals leanFactor: a speed of 300, a reference of 300
    // and a factor of 10 give 10.
    const float target = v * p.leanFactor / reference;
    if (std::fabs(target - m_lean) > 0.0078125f)
        m_lean += (target - m_lean) * (std::fabs(v) <= 1e-6f ? p.leanLerpStop : p.leanLerpStart);
    else
        m_lean = target;
    // Reaches rotateAngle in full once the lean hits rotateDistLimit. With a limit of 40 and an
    // angle of 15, a lean of 20 gives 7.5. FillSeatInfo adds it to the entity's rotation.
    m_springRotation = p.rotateDistLimit > 0.0f ? std::clamp(lean / p.rotateDistLimit, -1.0f, 1.0f) * p.rotateAngle : 0.0f;
    m_spine.SetLean(GetFacingCode() == 1 ? -(lean - m_lean) : lean - m_lean);
}

// Runs the squash after a halt as three phases: down to -percent, over to +percent, back to 0.
// With percent 20 and times of 0.1, 0.2 and 0.1, the value moves at 200 per second in each. Phase
// 0 is idle and leaves the spine's compression untouched.
void KyBustletronWheelComponent::UpdateHaltCompression(float dt)
{
    const HaltCompression& h = m_settings.halt;
    const float p = h.percent;
    float target = 0.0f;
    float rate = 0.0f;
    int32_t next = 0;
    switch (m_compressionPhase)
    {
    case 1:
        target = -p;
        rate = h.compressTime > 0.0f ? p / h.compressTime : 0.0f;
        // Skipping phase 2 when its time is zero or less also protects the division in that phase.
        next = h.decompressTime <= 0.0f ? 3 : 2;
        break;
    case 2:
        target = p;
        // Twice the percent, because this phase crosses from one extreme to the other.
        rate = 2.0f * p / h.decompressTime;
        next = 3;
        break;
    case 3:
        rate = h.restoreTime > 0.0f ? p / h.restoreTime : 0.0f;
        next = 0;
        break;
    default:
        return;
    }
    // Checked before stepping, so a phase reaches its target in one call and hands over to the
    // next phase in a later one.
    if (std::fabs(m_compression - target) <= 0.1f)
    {
        m_compression = target;
        m_compressionPhase = next;
    }
    else
    {
        const float step = std::fabs(rate) * dt;
        const float delta = target - m_compression;
        m_compression = std::fabs(delta) <= step ? target : m_compression + (delta > 0.0f ? step : -step);
    }
    // The settings count in percent, the spine in fractions: -20 becomes -0.2.
    m_spine.SetCompression(m_compression / 100.0f);
}

// Scales a hit, keeps its size within the limits and restores its sign. With power 2 and limits 5
// and 20, a value of 1 gives 5 and -30 gives -20, while 0 stays 0 despite the minimum. The minimum
// must not exceed the maximum, as std::clamp requires.
float KyBustletronWheelComponent::ImpactFor(float value) const
{
    const ImpactPush& i = m_settings.impact;
    const float sign = value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
    return std::clamp(std::fabs(value) * i.power, i.minMagnitude, i.maxMagnitude) * sign;
}

void KyBustletronWheelComponent::ApplyImpact(float value)
{
    const float m = ImpactFor(value);
    // A weaker hit than the one still acting is ignored.
    if (std::fabs(m) <= 1e-6f || std::fabs(m) <= std::fabs(m_impactImpulse))
        return;
    // Turned to suit the facing, like the lean in UpdateSpring.
    m_impactImpulse = GetFacingCode() == 1 ? -m : m;
    m_impactTime = m_settings.impact.time;
}

// --- messages -----------------------------------------------------------------------------

void KyBustleWheelMessage::Drive(const KyEntityHandle& wheel, uint8_t move, uint8_t facing, float speedMultiplier,
                                 bool post)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::Drive);
    // Move 2 with facing 1 packs to 2 + 256 = 258, which HandleMessage takes apart again.
    message.SetArgument(uint32_t(move) | uint32_t(facing) << 8);
    message.SetResult(speedMultiplier);
    BustleWheelLocal::Send(wheel, message, post);
}

void KyBustleWheelMessage::AlterSegment(const KyEntityHandle& wheel, bool add, bool post)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::AlterSegment);
    message.SetArgument(add);
    BustleWheelLocal::Send(wheel, message, post);
}

void KyBustleWheelMessage::SetBackPanelLerp(const KyEntityHandle& wheel, float progress, bool post)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::SetBackPanelLerp);
    message.SetArgument(progress);
    BustleWheelLocal::Send(wheel, message, post);
}

void KyBustleWheelMessage::CreateBackPanel(const KyEntityHandle& wheel, bool post)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::CreateBackPanel);
    BustleWheelLocal::Send(wheel, message, post);
}

void KyBustleWheelMessage::DestroyBackPanel(const KyEntityHandle& wheel, bool post)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::DestroyBackPanel);
    BustleWheelLocal::Send(wheel, message, post);
}

// Asks for the segment count and its maximum. Both outputs keep their old values when the wheel
// can't be reached.
bool KyBustleWheelMessage::QuerySegmentCount(const KyEntityHandle& wheel, uint32_t& count, uint32_t& maximum)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::QuerySegmentCount);
    message.SetArgument(uint32_t(0));
    message.SetResult(uint32_t(0));
    BustleWheelLocal::Send(wheel, message, false);
    if (!message.HasFlag(KyEntityMessage::kFlagHandled))
        return false;
    count = message.GetArgument<uint32_t>();
    maximum = message.GetResult<uint32_t>();
    return true;
}

bool KyBustleWheelMessage::QuerySeatInfo(const KyEntityHandle& wheel, KyBustleWheelSeatInfo& out)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::QuerySeatInfo);
    // The message carries the address of the caller's struct, so it has to be sent and not posted:
    // a later delivery could write to memory that is gone.
    message.SetArgument(&out);
    BustleWheelLocal::Send(wheel, message, false);
    return message.HasFlag(KyEntityMessage::kFlagHandled);
}

bool KyBustleWheelMessage::QueryWallNormal(const KyEntityHandle& wheel, Math::KyVector2& normal)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::QueryWallNormal);
    message.SetArgument(0.0f);
    message.SetResult(0.0f);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Tests the return code instead of the handled flag, which the wheel also sets when it touches
    // no wall. On false the output normal is left unchanged.
    if (entities == nullptr || !wheel.IsValid() || entities->SendMsg(wheel, message) != kMsgResultHandled)
        return false;
    normal = Math::KyVector2(message.GetArgument<float>(), message.GetResult<float>());
    return true;
}

void KyBustleWheelMessage::Impact(const KyEntityHandle& wheel, float impulse)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::Impact);
    message.SetArgument(impulse);
    BustleWheelLocal::Send(wheel, message, false);
}

// Returns with the wheel still there; it destroys itself on its next post tick.
void KyBustleWheelMessage::RequestRemove(const KyEntityHandle& wheel)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::RequestRemove);
    BustleWheelLocal::Send(wheel, message, false);
}

// With no valid user, Send drops the notice, so a wheel without one needs no special case.
void KyBustleWheelMessage::InformSeatInfoReady(const KyEntityHandle& user, float dt)
{
    KyEntityMessage message(BustleWheelLocal::WheelMsg::SeatInfoReady);
    message.SetArgument(dt);
    BustleWheelLocal::Send(user, message, false);
}
