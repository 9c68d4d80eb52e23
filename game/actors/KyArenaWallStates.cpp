// The eight states of the arena wall: created, (waiting for a trigger,)
// delayed, moved to its rest x, idle; the left checkpoint wall's keybot phase
// moves it between its rest x and its crush x, killing what it catches there.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioUtils.h"
#include "game/actors/KyArenaWallStateMachineComponent.h"
#include "game/actors/KyArenaWallStates_local.h"
#include "game/online/KyDamageHits.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyLevelRange.h"
#include "game/components/KyLevelQueries.h"

namespace ArenaWallStates
{
using Wall = KyArenaWallStateMachineComponent;

// An ordinary wall tests its distance in both directions with this value. The checkpoint moves
// test one side with the larger value below, so a wall already past its goal also counts as
// arrived.
constexpr float kArrived = 0.1f;
constexpr float kCheckpointArrived = 0.125f;
// StateMove stores this as the current speed on entry. The min against the limit in TickCheckpoint
// then cuts it to the limit at once, so the first step has no ramp.
constexpr float kFirstStepSpeed = 999999.0f;
constexpr float kTriggerWait = 0.2f;
constexpr float kCrushTime = 0.5f;
constexpr int32_t kCrushDamageSource = 6;

// The entity and the level range both exist: the only time a wall moves.
KyEntity* Movable(Wall* wall) { return KyLevelUtils::GetLevelRange() != nullptr ? wall->GetEntity() : nullptr; }

// Leaves on its first tick, whether or not the wall could be placed, so the placement in Tick is
// tried once per spawn.
class StateSpawn final : public Wall::StateBase
{
public:
    using StateBase::StateBase;
    // An ordinary wall keeps frame 2 until it idles, while the right checkpoint wall changes to
    // frame 1 on entering StateMove.
    void OnEnter(const char*) override { m_wall->GotoFrame(m_wall->IsLeftCheckpointWall() ? 1 : 2); }
    void Tick(float) override
    {
        KyEntity* entity = Movable(m_wall);
        if (entity != nullptr && !m_wall->IsCheckpoint() && !m_wall->MovesCollisionWithEntity())
        {
            // The body goes to the rest x at once; the picture slides there later.
            const Math::KyVector3 picture = entity->GetPosition();
            // The picture's position is saved before this call because PlaceAt with true moves the
            // whole entity. Putting it back afterwards gives StateMove a distance to slide.
            m_wall->PlaceAt(m_wall->GetRestX(), true);
            entity->SetPositionXYZ(picture);
            m_wall->UpdatePushWallX();
        }
        m_wall->GotoState(m_wall->IsTriggerable() ? Wall::kStateWaitForTrigger : Wall::kStateDelay);
    }
};

// Two ways lead on to the delay: the entity's trigger, or the timer running out while no
// confirmation is expected.
class StateWaitForTriggerConfirmation final : public Wall::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_timer = kTriggerWait; }
    void Tick(float dt) override
    {
        // The countdown is held here, not restarted: time already counted still stands when the
        // confirmation is no longer expected.
        if (m_wall->IsTriggerConfirmationExpected())
            return;
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_wall->GotoState(Wall::kStateDelay);
    }
    void OnEntityTrigger() override { m_wall->GotoState(Wall::kStateDelay); }

private:
    float m_timer = 0.0f;
};

class StateDelay final : public Wall::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = m_wall->GetDelay();
        // The sound starts with the delay, so it is heard while the wall still stands.
        if (!m_wall->GetSpawnSound().IsEmpty())
            KyAudioUtils::PlaySoundByName(m_wall->GetSpawnSound().CStr());
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer > 0.0f)
            return;
        m_timer = 0.0f;
        m_wall->GotoState(Wall::kStateMove);
    }

private:
    float m_timer = 0.0f;
};

class StateMove final : public Wall::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // The first step runs at the limit.
        m_wall->SetCheckpointSpeed(kFirstStepSpeed);
        if (!m_wall->IsCheckpoint())
            return;
        if (m_wall->IsLeftWall())
            m_wall->RequestMouthOpen(false);
        m_wall->GotoFrame(1);
    }
    void Tick(float dt) override
    {
        if (m_wall->IsCheckpoint() && !m_wall->IsLeftWall())
        {
            // The right checkpoint wall has no slide. It idles where it stands, and its rest x is
            // not applied here.
            m_wall->GotoState(Wall::kStateIdle);
            return;
        }
        KyEntity* entity = Movable(m_wall);
        if (entity == nullptr)
            return;
        if (m_wall->IsCheckpoint())
            TickCheckpoint(entity, dt);
        else
            TickOrdinary(entity, dt);
    }

private:
    void TickOrdinary(KyEntity* entity, float dt)
    {
        const float rest = m_wall->GetRestX();
        float x = entity->GetPosition().x;
        float d = rest - x;
        if (!m_wall->UsesRawDistance())
        {
            // Needs no null check, because Tick has already returned through Movable when there is
            // no level range.
            const KyLevelRange* range = KyLevelUtils::GetLevelRange();
            d = KyMathUtils::WrappedDelta(x, rest, range->m_left, range->m_right);
        }
        if (std::fabs(d) <= kArrived)
        {
            // The snap ends the slide: steps of a tenth of the remaining distance would shrink
            // without reaching the rest x.
            x = rest;
            m_wall->GotoState(Wall::kStateIdle);
        }
        else
        {
            const float limit = m_wall->GetSpeed() * dt;
            // Each tick covers a tenth of the remaining distance, capped by the speed. With speed
            // 5 and dt 0.02 the cap is 0.1: at distance 4 the wanted 0.4 becomes 0.1, at distance
            // 0.5 the step is 0.05. The slide is therefore even at first and eases out over the
            // last 1.0. Speed times dt must not be negative, since clamp needs its lower bound
            // below its upper one.
            x += std::clamp(0.1f * d, -limit, limit);
        }
        // Also runs on the arriving tick, so the exact rest x is written after the state change is
        // requested. With false just the picture moves, as StateSpawn has already sent the body
        // ahead.
        m_wall->PlaceAt(x, m_wall->MovesCollisionWithEntity());
    }
    void TickCheckpoint(KyEntity* entity, float dt)
    {
        const Wall::CheckpointSpeedParams p = m_wall->GetCheckpointSpeedParams();
        const float rest = m_wall->GetRestX();
        float x = entity->GetPosition().x;
        // One-sided and without wrapping. With a rest x of 10, a wall at 9.9 arrives, and so does
        // one at 12, which is set back to 10.
        if (rest - x <= kCheckpointArrived)
        {
            x = rest;
            m_wall->GotoState(p.keybotPhaseSpeed != 0.0f ? Wall::kStateMoveToCrush : Wall::kStateIdle);
        }
        else
        {
            float limit = p.catchUpSpeed;
            if (!Wall::IsObjectiveActive())
            {
                // The wall chomps while it advances with no objective active.
                limit = p.maxSpeed;
                m_wall->RequestMouthOpen(true);
            }
            // A lower limit takes effect at once, a higher one is reached by acceleration. At
            // speed 5 with acceleration 2 and dt 0.5, a limit raised to 8 gives 6, 7, then 8.
            const float speed = std::min(m_wall->GetCheckpointSpeed() + m_wall->GetCheckpointWallAccel() * dt, limit);
            m_wall->SetCheckpointSpeed(speed);
            // The lower bound of 0 keeps the wall from backing up when the speed is negative, and
            // the inner max keeps the upper bound from falling below it.
            const float step = std::clamp(speed * dt, 0.0f, std::max(limit * dt, 0.0f));
            x = std::min(x + step, rest);
        }
        m_wall->PlaceAt(x, true);
    }
};

// The keybot phase's two moves: from standing, accelerating by
// "checkpointwallaccel" up to a top speed from the speed entry; each tick
// either arrives (Arrive answers true and sets x) or steps.
class StateKeybotMove : public Wall::StateBase
{
public:
    using StateBase::StateBase;
    void Tick(float dt) override
    {
        KyEntity* entity = Movable(m_wall);
        if (entity == nullptr)
            return;
        float x = entity->GetPosition().x;
        if (!Arrive(x))
            Step(x, dt);
        m_wall->PlaceAt(x, true);
    }

protected:
    virtual bool Arrive(float& x) = 0;
    virtual void Step(float& x, float dt) = 0;
    // Signed: positive towards the crush x, negative on the way back. The top speed is held as a
    // magnitude, which the return negates.
    float m_speed = 0.0f;
    float m_topSpeed = 0.0f;
};

class StateKeybotPhaseMoveToCrush final : public StateKeybotMove
{
public:
    using StateKeybotMove::StateKeybotMove;
    void OnEnter(const char*) override
    {
        m_speed = 0.0f;
        m_topSpeed = m_wall->GetCheckpointSpeedParams().keybotPhaseSpeed;
    }

private:
    bool Arrive(float& x) override
    {
        if (Wall::HasCompletedEnoughObjectives())
        {
            // Here x is left as it is, so the wall turns round where it stands instead of
            // finishing the crush.
            m_wall->GotoState(Wall::kStateReturnFromCrush);
            return true;
        }
        // The steps go right, so the crush x has to lie right of the rest x. Otherwise the wall
        // arrives on its first tick and snaps there.
        if (m_wall->GetCrushX() - x > kCheckpointArrived)
            return false;
        m_speed = 0.0f;
        x = m_wall->GetCrushX();
        m_wall->GotoState(Wall::kStateCrush);
        return true;
    }
    // No clamp at the crush x: the next tick snaps to it.
    void Step(float& x, float dt) override
    {
        // Starting from 0, the wall needs a positive acceleration to move at all. With
        // acceleration 10, top speed 5 and dt 0.1 the speed goes 1, 2, 3, 4, 5. A wall 0.4 short
        // at speed 5 then lands 0.1 past the crush x and is set back on the next tick.
        m_speed = std::min(m_speed + m_wall->GetCheckpointWallAccel() * dt, m_topSpeed);
        x += m_speed * dt;
    }
};

// Triggers are collected in OnTrigger and the kills are carried out in PostTick. m_hits remembers
// everything caught during this crush, m_pending what is still to be killed.
class StateKeybotPhaseCrush final : public Wall::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_timer = kCrushTime;
        // The same state object serves every crush, so catches from the last one must go, or those
        // entities would be ignored this time.
        m_hits.clear();
        m_pending.clear();
        m_hits.reserve(4);
        m_pending.reserve(4);
        ActivateVolume("smallknockback", false);
        ActivateVolume("autokill", true);
    }
    void OnExit(const char*) override
    {
        // Mirrors OnEnter, so the killing volume is on just while this state is current, however
        // it is left.
        ActivateVolume("autokill", false);
        ActivateVolume("smallknockback", true);
    }
    void Tick(float dt) override
    {
        if (m_wall->GetEntity() == nullptr)
            return;
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_wall->GotoState(Wall::kStateReturnFromCrush);
    }
    bool OnTrigger(const KyEntityHandle& other) override
    {
        // An entity that triggers on ten ticks of one crush is queued once. The answer is true for
        // the first trigger and false for the repeats.
        for (const KyEntityHandle& hit : m_hits)
            if (hit.GetIndex() == other.GetIndex())
                return false;
        m_hits.push_back(other);
        m_pending.push_back(other);
        return true;
    }
    void PostTick(float) override
    {
        KyEntity* entity = m_wall->GetEntity();
        // Without a new catch nothing further happens, so the host's collection below runs just on
        // ticks that caught something. Without an entity the queue is kept for a later tick.
        if (m_pending.empty() || entity == nullptr)
            return;
        for (const KyEntityHandle& victim : m_pending)
            Crush(entity, victim);
        if (KyGameEntityUtils::IsHost())
        {
            std::vector<KyEntityHandle> related;
            related.reserve(4);
            KyEntityMessage collect(KyHash::Compute("CollectObjectiveRelatedEnemies"));
            // The message carries a pointer to a local vector, so subscribers must fill it during
            // the send and must not keep the pointer.
            collect.SetArgument<std::vector<KyEntityHandle>*>(&related);
            KyEntityMgr::GetInstance()->SendMsgToSubscribers(collect);
            for (const KyEntityHandle& victim : related)
                Crush(entity, victim);
        }
        m_pending.clear();
    }
    // Covers the whole crush, including victims already dealt with, and stays readable after the
    // state is left, until the next entry clears it.
    const std::vector<KyEntityHandle>& GetHits() const { return m_hits; }

private:
    void ActivateVolume(const char* volume, bool enable)
    {
        KyEntityMessage message(KyHash::Compute("Collision.ActivateFixtureForVolume"));
        message.SetArgument(KyStringFixed<64>(volume));
        // The result slot is used as a second input here: it carries the on or off flag to the
        // receiver.
        message.SetResult(enable);
        m_wall->SendMsgToEntity(message);
    }
    static void Crush(KyEntity* wall, const KyEntityHandle& victim)
    {
        const Math::KyVector3& at = wall->GetPosition();
        KyDamageHits::KillOutright(victim, wall->GetHandle(), KyHash("ChomperCrush"), kCrushDamageSource,
                                   Math::KyVector2(0.0f, -1.0f), Math::KyVector2(at.x, at.y));
    }

    float m_timer = 0.0f;
    std::vector<KyEntityHandle> m_hits;
    std::vector<KyEntityHandle> m_pending;
};

class StateKeybotPhaseReturnFromCrush final : public StateKeybotMove
{
public:
    using StateKeybotMove::StateKeybotMove;
    void OnEnter(const char*) override
    {
        m_speed = 0.0f;
        m_topSpeed = m_wall->GetCheckpointSpeedParams().keybotPhaseReturnSpeed;
    }

private:
    // Back at (or left of) the rest x: again, unless enough objectives are done.
    bool Arrive(float& x) override
    {
        if (m_wall->GetRestX() - x < -kCheckpointArrived)
            return false;
        // With enough objectives done no other state is requested. The wall stays in this state
        // and is set to its rest x each tick, and it would set off again if the answer turned
        // false.
        if (!Wall::HasCompletedEnoughObjectives())
            m_wall->GotoState(Wall::kStateMoveToCrush);
        // Clears the speed because the state may go on ticking: if the rest x is later moved left,
        // the wall sets off from standing.
        m_speed = 0.0f;
        x = m_wall->GetRestX();
        return true;
    }
    void Step(float& x, float dt) override
    {
        // The speed falls from 0 to the negated top speed: with acceleration 10, top speed 5 and
        // dt 0.1 it goes -1, -2 and so on to -5.
        m_speed = std::max(m_speed - m_wall->GetCheckpointWallAccel() * dt, -m_topSpeed);
        x += m_speed * dt;
    }
};

// Has no tick and asks for no other state, so the wall rests here until something outside the
// state changes it.
class StateIdle final : public Wall::StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_wall->GotoFrame(1); }
};

// Makes each state once per wall. The objects keep their fields between visits, which is why the
// OnEnter methods reset timers, speeds and lists. A new state needs an entry here under the name
// that GotoState is given.
std::vector<NamedState> MakeAll(KyArenaWallStateMachineComponent* wall)
{
    return {{Wall::kStateSpawn, new StateSpawn(wall)},
            {Wall::kStateWaitForTrigger, new StateWaitForTriggerConfirmation(wall)},
            {Wall::kStateDelay, new StateDelay(wall)},
            {Wall::kStateMove, new StateMove(wall)},
            {Wall::kStateMoveToCrush, new StateKeybotPhaseMoveToCrush(wall)},
            {Wall::kStateCrush, new StateKeybotPhaseCrush(wall)},
            {Wall::kStateReturnFromCrush, new StateKeybotPhaseReturnFromCrush(wall)},
            {Wall::kStateIdle, new StateIdle(wall)}};
}
}  // namespace ArenaWallStates
