/*
 * Gives story characters their states: what plays on entering, what is watched on each tick and
 * which state follows. CreateStates fills the component's state machine once, from a table in
 * which most rows just play a label and the rest get a class with its own behaviour. The states
 * keep little themselves; they reach the character through the component's entity handle on each
 * call, so a vanished entity, graphic or collision component makes most steps do nothing. Changes
 * of state are asked for by name through RequestChangeState, so those names must match the
 * registered ones.
 */
#include "game/story/KyStoryCharacterStates.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/story/KyStoryStateMachineComponent_local.h"

using Story = KyStoryStateMachineComponent;

namespace
{
KyComponentCollision* StoryCollisionOf(const KyEntity* entity)
{
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

// Gravity off for the moving states (it stays off after them).
void StoryGravityOff(KyComponentCollision* collision)
{
    if (collision == nullptr)
        return;
    // The flag alone is not enough; UpdateGravityScale must follow to bring the gravity scale in
    // line with it.
    collision->m_gravityEnabled = false;
    collision->UpdateGravityScale();
}

void StoryStopMoving(KyComponentCollision* collision, float step)
{
    if (collision == nullptr)
        return;
    collision->ApproachMoveSpeed(0.0f, step);
    collision->ApproachVerticalSpeed(0.0f, step);
}
}  // namespace

// --- base -----------------------------------------------------------------------

KyEntity* Story::StateBase::Character() const { return m_component.GetEntityHandle().Get(); }

void Story::StateBase::Play(const char* label) const
{
    const KyEntity* entity = Character();
    if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        graphic->PlayAnim(label, true);
}

// The animation frames are read from the child clip "guy", not from the graphic's top clip. It is
// looked up afresh on each call, and a missing entity, graphic or clip yields a default reference.
KyMovieClipRef Story::StateBase::Body() const
{
    const KyEntity* entity = Character();
    const auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

// True on the last frame whether or not the clip still runs, for example at frame 24 of 24.
// IsAnimFinished also demands that it has stopped.
bool Story::StateBase::BodyAtEnd() const
{
    const KyMovieClipRef body = Body();
    return body.GetCurrentFrame() == body.GetTotalFrames();
}

bool Story::StateBase::IsAnimFinished() const
{
    const KyMovieClipRef body = Body();
    return !body.IsPlaying() && body.GetCurrentFrame() == body.GetTotalFrames();
}

void Story::StateLoopingAnim::OnEnter(const char* previous)
{
    (void)previous;
    Play(m_label.CStr());
}

void Story::StateStopAtEndAnim::OnEnter(const char* previous)
{
    (void)previous;
    Play(m_label.CStr());
}

void Story::StateStopAtEndAnim::Tick(float dt)
{
    (void)dt;
    KyMovieClipRef body = Body();
    // The IsPlaying test makes this happen once per run: after Stop it is false, so the following
    // ticks do not notify again.
    if (body.IsPlaying() && body.GetCurrentFrame() == body.GetTotalFrames())
    {
        // Stopped before the notification: if that leads to another animation being started, a
        // later Stop could halt the new one.
        body.Stop();
        m_component.NotifyStateAnimFinished();
    }
}

// --- own behaviour --------------------------------------------------------------

void Story::StateDie::OnEnter(const char* previous)
{
    (void)previous;
    const KyEntity* entity = Character();
    const auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    // Remembered for Tick. Without a "shot" label, whatever was playing goes on, and Tick must not
    // stop it at its last frame.
    m_hasShot = graphic != nullptr && graphic->HasLabel("shot");
    if (m_hasShot)
        Play("shot");
}

void Story::StateDie::Tick(float dt)
{
    (void)dt;
    if (!m_hasShot)
        return;
    KyMovieClipRef body = Body();
    // Holds the last frame without telling the component, unlike StateStopAtEndAnim, which also
    // sends a notification.
    if (body.GetCurrentFrame() == body.GetTotalFrames())
        body.Stop();
}

// Switches visibility, the collision component and its physics body together, in both directions.
// Nothing is remembered from before: leaving the state turns all three on, even if one was off on
// entry.
void Story::StateEthereal::SetEthereal(bool on) const
{
    KyEntity* entity = Character();
    if (entity == nullptr)
        return;
    entity->SetVisible(!on);
    if (KyComponentCollision* collision = StoryCollisionOf(entity))
    {
        collision->SetActive(!on);
        collision->GetInterface().SetBodyActive(!on);
        if (on)
        {
            // The impulse that brings the body to rest.
            Math::KyVector2 velocity;
            // The impulse is the current velocity negated: (3, -2) gives (-3, 2).
            collision->GetInterface().GetLinearVelocity(velocity);
            collision->GetInterface().ApplyLinearImpulse(Math::KyVector2(-velocity.x, -velocity.y));
        }
    }
}

void Story::StateEthereal::OnEnter(const char* previous)
{
    (void)previous;
    SetEthereal(true);
}

void Story::StateEthereal::OnExit(const char* next)
{
    (void)next;
    SetEthereal(false);
}

// First half of a loop: "shoot" fires once on entry and asks for "waitshoot" again, so each start
// of shooting gives one shot.
void Story::StateWaitShoot::OnStartShoot() { m_component.RequestChangeState("shoot"); }

void Story::StateShoot::OnEnter(const char* previous)
{
    (void)previous;
    const KyEntity* entity = Character();
    // A remote copy leaves here, so it neither sends the shot nor asks for the way back to
    // "waitshoot".
    if (entity == nullptr || entity->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    const KyEntityHandle& self = m_component.GetEntityHandle();
    KyControlEnemyMessage::Shoot(self, self, 180.0f, "", false);
    m_component.RequestChangeState("waitshoot");
}

void Story::StateReact::OnEnter(const char* previous)
{
    (void)previous;
    Play(m_label.CStr());
}

void Story::StateReact::Tick(float dt)
{
    (void)dt;
    // With m_whilePlaying, a body that has already stopped no longer triggers the change, so the
    // last frame must be seen while the clip runs. Without it, reaching the last frame is enough,
    // stopped or not.
    if (m_whilePlaying && !Body().IsPlaying())
        return;
    if (BodyAtEnd())
        m_component.RequestChangeState(m_next);
}

void Story::StateWalking::OnEnter(const char* previous)
{
    StateLoopingAnim::OnEnter(previous);
    KyComponentCollision* collision = StoryCollisionOf(Character());
    StoryGravityOff(collision);
    // The walk speed may be negative, but the step has to be a positive amount, hence fabs. From
    // rest, a speed of -80 with a step of 80 is reached in one call; OnExit uses the same step to
    // get back to 0.
    if (collision != nullptr)
        collision->ApproachMoveSpeed(m_component.GetWalkSpeed(), std::fabs(m_component.GetWalkSpeed()));
}

void Story::StateWalking::OnExit(const char* next)
{
    (void)next;
    if (KyComponentCollision* collision = StoryCollisionOf(Character()))
        collision->ApproachMoveSpeed(0.0f, std::fabs(m_component.GetWalkSpeed()));
}

void Story::StateRunToTarget0::OnEnter(const char* previous)
{
    StateLoopingAnim::OnEnter(previous);
    StoryGravityOff(StoryCollisionOf(Character()));
}

// Moves the character in a straight line towards target 0 plus its offset, then holds the last
// frame of the run animation. Arrival asks for no other state, so the character stays in this one
// until a change is requested elsewhere.
void Story::StateRunToTarget0::Tick(float dt)
{
    KyEntity* entity = Character();
    KyComponentCollision* collision = StoryCollisionOf(entity);
    KyEntity* target = m_component.GetTarget0().Get();
    const float speed = m_component.GetRunSpeed();
    // Starts as true, so a missing entity, collision or target, or a speed below 0.01, is treated
    // like arrival and only the animation is brought to its end.
    bool arrived = true;
    if (entity != nullptr && collision != nullptr && target != nullptr && speed >= 0.01f)
    {
        const Math::KyVector3 targetAt = target->GetWorldPosition();
        entity->GetWorldPosition();
        const Math::KyVector3 point(targetAt.x + m_component.GetTarget0X(), targetAt.y + m_component.GetTarget0Y(),
                                    targetAt.z);
        const Math::KyVector3 at = entity->GetPosition();
        const Math::KyVector3 delta(point.x - at.x, point.y - at.y, point.z - at.z);
        // The distance covered in this tick plus a margin. A point within it is snapped to, so the
        // character cannot overshoot and turn back and forth around it.
        const float reach = speed * dt + kReachMargin;
        const float distanceSq = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        float faceX = delta.x;
        if (distanceSq <= reach * reach)
        {
            entity->Teleport(Math::KyVector2(point.x, point.y), true);
            StoryStopMoving(collision, kSpeedStep);
        }
        else
        {
            arrived = false;
            // Scales the offset to the run speed: speed 100 and delta (30, 40, 0) have length 50,
            // so the scale is 2 and the velocity (60, 80, 0); a dt of 0.1 moves (6, 8, 0). The
            // length cannot be 0, since this branch needs a square above reach * reach.
            const float scale = speed / std::sqrt(distanceSq);
            const Math::KyVector3 velocity(delta.x * scale, delta.y * scale, delta.z * scale);
            entity->SetPositionXYZ(
                Math::KyVector3(at.x + velocity.x * dt, at.y + velocity.y * dt, at.z + velocity.z * dt));
            // The position was already set directly; the collision component gets the matching
            // speeds as well, so its movement agrees with the step.
            collision->ApproachMoveSpeed(velocity.x, kSpeedStep);
            collision->ApproachVerticalSpeed(velocity.y, kSpeedStep);
            faceX = velocity.x;
        }
        // 2 faces right, 1 left, 0 (straight up or down) leaves the facing.
        const uint8_t side = faceX > 0.0f ? 2 : (faceX < 0.0f ? 1 : 0);
        KyGameEntityUtils::SetEntityFacingDirection(entity, side);
    }
    if (!arrived)
        return;
    KyMovieClipRef body = Body();
    if (body.GetCurrentFrame() == body.GetTotalFrames())
        body.Stop();
}

void Story::StateRunToTarget0::OnExit(const char* next)
{
    (void)next;
    // Needed when the state is left on the way, since only arrival stops the movement inside Tick.
    StoryStopMoving(StoryCollisionOf(Character()), kSpeedStep);
}

// --- the table ------------------------------------------------------------------

void KyStoryStateMachineComponent::CreateStates()
{
    // A second call returns here. Testing the first name is enough, because the loop below adds
    // the states in index order, starting with it.
    if (m_states->FindState(GetStateName(0)) != nullptr)
        return;
    enum Kind : uint8_t
    {
        kLooping,
        kStopAtEnd,
        kOwn,
    };
    struct Row
    {
        Kind kind;
        const char* label;
    };
    // In index order (KyStoryStateMachineComponent::GetStateName).
    static constexpr Row kRows[kStateCount] = {
        {kLooping, "idle"},         {kStopAtEnd, "notice"},        {kStopAtEnd, "call"},
        {kLooping, "call2"},        {kOwn, nullptr},               {kOwn, nullptr},
        {kOwn, nullptr},            {kOwn, nullptr},               {kStopAtEnd, "whoops"},
        {kOwn, nullptr},            {kLooping, "scared"},          {kStopAtEnd, "move"},
        {kLooping, "cower"},        {kLooping, "shocked"},         {kOwn, nullptr},
        {kLooping, "legdown"},      {kOwn, nullptr},               {kLooping, "dead"},
        {kLooping, "cry"},          {kStopAtEnd, "drink"},         {kLooping, "crymore"},
        {kStopAtEnd, "crytransform"}, {kStopAtEnd, "deadtransform"}, {kStopAtEnd, "grab"},
        {kOwn, nullptr},            {kStopAtEnd, "angry"},         {kOwn, nullptr},
        {kStopAtEnd, "punch"},      {kStopAtEnd, "juicing"},       {kStopAtEnd, "melting"},
        {kLooping, "puddle"},       {kStopAtEnd, "transform"},     {kLooping, "waiting"},
        {kStopAtEnd, "hiding"},     {kStopAtEnd, "popout"},        {kLooping, "looking"},
        {kStopAtEnd, "dying"},      {kStopAtEnd, "startanim"},     {kStopAtEnd, "intro"},
        {kLooping, "fail"},         {kStopAtEnd, "shoot"},         {kStopAtEnd, "fallen"}};
    for (uint32_t i = 0; i < kStateCount; ++i)
    {
        // The state name picks the class of a kOwn row, while the label is only what gets played:
        // "dietodead" plays "shot". A kOwn name that matches no comparison becomes
        // StateRunToTarget0, so a new own state needs its branch before the last else.
        const char* name = GetStateName(i);
        StateBase* state = nullptr;
        if (kRows[i].kind == kLooping)
            state = new StateLoopingAnim(*this, kRows[i].label);
        else if (kRows[i].kind == kStopAtEnd)
            state = new StateStopAtEndAnim(*this, kRows[i].label);
        else if (std::strcmp(name, "die") == 0)
            state = new StateDie(*this);
        else if (std::strcmp(name, "ethereal") == 0)
            state = new StateEthereal(*this);
        else if (std::strcmp(name, "waitshoot") == 0)
            state = new StateWaitShoot(*this);
        else if (std::strcmp(name, "shoot") == 0)
            state = new StateShoot(*this);
        else if (std::strcmp(name, "react") == 0)
            state = new StateReact(*this, "react", "scared", true);
        else if (std::strcmp(name, "legshot") == 0)
            state = new StateReact(*this, "legshot", "legdown", false);
        else if (std::strcmp(name, "dietodead") == 0)
            state = new StateReact(*this, "shot", "dead", false);
        else if (std::strcmp(name, "walking") == 0)
            state = new StateWalking(*this);
        else
            state = new StateRunToTarget0(*this);
        // A state that AddState refuses is not held by the machine, so it is deleted here; an
        // accepted one must not be.
        if (!m_states->AddState(name, state))
            delete state;
    }
}
