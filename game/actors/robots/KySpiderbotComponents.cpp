/*
 * Runs a bot that dashes left or right, jumps at random intervals or when stuck, and slows when
 * hit. The AI component decides: on the peer with authority it picks the side from the players'
 * positions, starts bursts, jumps and hit penalties, and sends each of these as a small byte
 * event; on a peer with authority state 2 it replays such events instead. The state machine
 * component carries the decisions out through its spawn, run and jump states, which drive the
 * collision body and the animation, while its tick works out the speed they use. A landing travels
 * back through a listener that the AI registers, which returns the bot to running. Sounds and glow
 * are settled at the post-tick, and snapshots carry the side and the rest of the entrance.
 */
#include "game/actors/robots/KySpiderbotComponents.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/media/KyAudioControl.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KySpiderbotStateMachineComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KySpiderbotAiComponent, KyComponentBase::GetStaticType())

using Spider = KySpiderbotStateMachineComponent;

namespace
{
constexpr uint32_t kSpiderPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSpiderDamage = KyHash::Compute("DamageApplyDamage");
constexpr uint32_t kSpiderQueryStationary = KyHash::Compute("QueryStationary");
constexpr uint32_t kSpiderUserData = KyHash::Compute("InformUserData");
constexpr const char* kSpiderStates[] = {"SpawnState", "RunState", "JumpState"};

// The flag makes repeated calls harmless: a second subscribe or unsubscribe finds on equal to
// subscribed and returns. Without an entity manager the flag keeps its old value, as nothing was
// changed.
void SpiderSubscribe(const KyEntityHandle& owner, bool on, bool& subscribed)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || on == subscribed)
        return;
    if (on)
        entities->SubscribeToMsg(owner, kSpiderPostTick);
    else
        entities->UnSubscribeToMsg(owner, kSpiderPostTick);
    subscribed = on;
}

// A missing graphic or clip gives an empty reference, so callers test only IsValid on the result.
KyMovieClipRef SpiderChild(KyGraphicComponent* graphic, const char* name)
{
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByName(name) : KyMovieClipRef();
}
}  // namespace

// --- states ---------------------------------------------------------------------------------

class KySpiderbotStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    // The state keeps a plain reference, so the component must outlive its states.
    explicit StateBase(Spider& spider) : m_spider(spider) {}

protected:
    Spider& m_spider;
};

// Adds no behaviour of its own. The bot leaves it when the AI's TickLocal finds it on top and asks
// for "RunState".
class KySpiderbotStateMachineComponent::StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
};

class KySpiderbotStateMachineComponent::StateRun : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        // Side 1 is left, with a negative speed in Tick; any other value runs right and uses
        // "run2".
        m_animation = m_spider.GetRunSide() == 1 ? "run" : "run2";
        m_frameTimer = kFrameTime;
        if (KyGraphicComponent* graphic = m_spider.GetGraphic())
            graphic->PlayAnim(m_animation.CStr(), false);
        // The running steps "guy" itself, as fast as the bot runs.
        KyMovieClipRef guy = SpiderChild(m_spider.GetGraphic(), "guy");
        if (guy.IsValid())
            guy.Stop();
        m_spider.RequestRunSound();
    }
    void Tick(float dt) override
    {
        KyComponentCollision* body = m_spider.GetCollision();
        if (body == nullptr)
            return;
        float v = m_spider.GetSpeed() * (m_spider.GetRunSide() == 1 ? -1.0f : 1.0f);
        const Math::KyVector2& n = body->GetContacts().m_wallNormal;
        // The normal points away from the wall, so a negative product means the bot heads into it.
        // With a wall on the right, n.x = -1 and v = 8 give -8, and the target speed becomes 0.
        if (n.Length() > 0.0f && n.x * v < 0.0f)
            v = 0.0f;  // running into a wall
        const float h = body->GetMoveSpeed();
        // Closes half the gap to the target in each tick, whatever dt is: from 0 towards 8 the
        // speed goes 4, 6, 7.
        body->AddMoveSpeed((v - h) * 0.5f);
        const char* wanted = m_spider.GetRunSide() == 1 ? "run" : "run2";
        // The side is switched by the AI without leaving this state, so the change is noticed here
        // by comparing names. Frame stepping waits until the next tick.
        if (std::strcmp(wanted, m_animation.CStr()) != 0)
        {
            if (KyGraphicComponent* graphic = m_spider.GetGraphic())
                graphic->PlayAnim(wanted, false);
            m_animation = wanted;
            return;
        }
        KyMovieClipRef guy = SpiderChild(m_spider.GetGraphic(), "guy");
        if (!guy.IsValid())
            return;
        // The speed as it stands after the approach above, without its sign, so that both
        // directions step the legs alike.
        const float a = std::fabs(h + (v - h) * 0.5f);
        // Up to a speed of 2 the legs step at the normal rate; above that the rate grows by a
        // quarter per unit of speed. A speed of 6 gives 6 * 0.5 - 1 = 2, and so a rate of 1 + 2 *
        // 0.5 = 2.
        const float rate = a * 0.5f - 1.0f > 0.0f ? 1.0f + (a * 0.5f - 1.0f) * 0.5f : 1.0f;
        m_frameTimer -= rate * dt;
        // One tick may owe several frames, for instance after a long dt, so frames are stepped
        // until the timer is positive again.
        for (int steps = 0; m_frameTimer <= 0.0f; ++steps)
        {
            // At most 16 frames are stepped per tick. The time still owed is then dropped by
            // refilling the timer, which bounds the loop even for a huge dt.
            if (steps == 16)
            {
                m_frameTimer = kFrameTime;
                break;
            }
            // Frames count from 1, so the last one wraps to 1. The clip is kept stopped, since
            // this loop alone is to advance it.
            if (guy.GetCurrentFrame() >= guy.GetTotalFrames())
            {
                guy.GotoFrame(1, false);
                guy.Stop();
            }
            else
                guy.NextFrame();
            m_frameTimer += kFrameTime;
        }
    }
    void OnExit(const char* nextState) override
    {
        (void)nextState;
        m_spider.RequestStopRunSound();
    }

private:
    // The name last played, kept to detect a change of side.
    KyStringFixed<64> m_animation;
    // Time left until "guy" moves on by one frame; it runs down faster at higher speed.
    float m_frameTimer = 0.0f;
};

// The take-off speed has to be set through SetJumpVelocity before the state is entered, because
// OnEnter applies whatever m_velocity holds at that moment.
class KySpiderbotStateMachineComponent::StateJump : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        if (KyGraphicComponent* graphic = m_spider.GetGraphic())
            graphic->PlayAnim("jump", false);
        const KyEntityHandle& owner = m_spider.GetEntityHandle();
        KySoundMessage::RequestPlaySound(m_spider.GetJumpSoundHandle(), owner, owner, m_spider.GetJumpSound().CStr(),
                                         false, false, true);
        // Upward speeds are negative here: BeginJump negates its roll, and Tick takes a speed of 0
        // or more as no longer rising.
        if (KyComponentCollision* body = m_spider.GetCollision())
            body->AddVerticalSpeed(m_velocity, true);
    }
    void Tick(float dt) override
    {
        (void)dt;
        KyComponentCollision* body = m_spider.GetCollision();
        if (body == nullptr)
        {
            // Without a body no landing can ever be detected, so the jump is reported as landed at
            // once and the bot does not stay in this state.
            m_spider.CallLandingListeners();
            return;
        }
        // Ground contact alone is not enough: just after take-off the bot may still touch the
        // ground while it rises, and would land at once without the speed test.
        if (body->GetVerticalSpeed() >= 0.0f && body->IsOnGround())
        {
            m_spider.CallLandingListeners();
            if (!m_spider.GetJumpSoundHandle().IsEmpty())
                KyAudioControl::KeyOffSound(m_spider.GetJumpSoundHandle());
            return;
        }
        // In the air the bot steers towards only half its running speed.
        const float half = m_spider.GetSpeed() * 0.5f;
        const float target = m_spider.GetRunSide() == 1 ? -half : half;
        const float vx = body->GetMoveSpeed();
        const Math::KyVector2& n = body->GetContacts().m_wallNormal;
        // The second case covers a bot already stopped by the wall: its speed is about 0, so the
        // first product says nothing, and the steering target shows whether it would push into the
        // wall again. Only the horizontal part is cleared; the rise or fall goes on.
        if (n.Length() > 0.0f && (n.x * vx < 0.0f || (std::fabs(vx) <= 1e-6f && n.x * target < 0.0f)))
            body->SetMoveVelocity(Math::KyVector2(0.0f, body->GetVerticalSpeed()));
        else if (std::fabs(vx) < half)
            body->AddMoveSpeed((target - vx) * 0.5f);
    }

    float m_velocity = 0.0f;
};

// --- the state machine ---------------------------------------------------------------------------

namespace
{
// The landing listeners of spiderbots, which come and go by the wave.
using LandingListenerLists = KySpareVectors<std::pair<void*, KySpiderbotStateMachineComponent::LandingListener>, 128>;
constexpr size_t kLandingListenerRoom = 2;
}  // namespace

KySpiderbotStateMachineComponent::KySpiderbotStateMachineComponent()
    : m_landingListeners(LandingListenerLists::Take(kLandingListenerRoom))
{
}

KySpiderbotStateMachineComponent::~KySpiderbotStateMachineComponent()
{
    // Returns the list taken in the constructor, so that its storage can serve another bot.
    LandingListenerLists::Give(std::move(m_landingListeners));
}

KyComponentBase* KySpiderbotStateMachineComponent::Create() { return CreateBody<Spider>(); }

KyComponentBase* KySpiderbotStateMachineComponent::Clone(const KyComponentBase* source) { return CloneBody<Spider>(source); }

// Copies the configured values only. Timers, sound handles, cached component pointers and
// listeners belong to one live bot and are left out, so a new setting has to be added both here
// and in ReadXml.
void KySpiderbotStateMachineComponent::CopySettings(const Spider& from)
{
    m_normalSpeed = from.m_normalSpeed;
    m_burstRange = from.m_burstRange;
    m_burstInitialSpeed = from.m_burstInitialSpeed;
    m_burstFinalSpeed = from.m_burstFinalSpeed;
    m_burstDuration = from.m_burstDuration;
    m_jumpVelocity = from.m_jumpVelocity;
    m_hitSpeedPenalty = from.m_hitSpeedPenalty;
    m_hitPenaltyDuration = from.m_hitPenaltyDuration;
    m_entranceSpeed = from.m_entranceSpeed;
    m_entranceTriggerDelay = from.m_entranceTriggerDelay;
    m_runSound = from.m_runSound;
    m_jumpSound = from.m_jumpSound;
    m_landCue = from.m_landCue;
}

bool KySpiderbotStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // No element counts as success and leaves the current settings as they are.
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    KyStateMachineUtils::ReadXmlFloat(element, "normalspeed", m_normalSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "burstrange", m_burstRange);
    KyStateMachineUtils::ReadXmlFloat(element, "burstinitialspeed", m_burstInitialSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "burstfinalspeed", m_burstFinalSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "burstduration", m_burstDuration);
    KyStateMachineUtils::ReadXmlRange(element, "jumpvelrange", m_jumpVelocity);
    KyStateMachineUtils::ReadXmlFloat(element, "hitspeedpenalty", m_hitSpeedPenalty);
    KyStateMachineUtils::ReadXmlFloat(element, "hitpenaltyduration", m_hitPenaltyDuration);
    KyStateMachineUtils::ReadXmlFloat(element, "entrancespeed", m_entranceSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "entrancedisabletriggertime", m_entranceTriggerDelay);
    KyStateMachineUtils::ReadXmlName(element, "runsound", m_runSound);
    KyStateMachineUtils::ReadXmlName(element, "jumpsound", m_jumpSound);
    KyStateMachineUtils::ReadXmlName(element, "landcue", m_landCue);
    return true;
}

void KySpiderbotStateMachineComponent::PostInitialize()
{
    // The names come from the same array that ApplyEvent searches by hash, so a peer can resolve
    // each state registered here. SetJumpVelocity relies on the third entry being a StateJump.
    m_states->AddState(kSpiderStates[0], new StateSpawn(*this));
    m_states->AddState(kSpiderStates[1], new StateRun(*this));
    m_states->AddState(kSpiderStates[2], new StateJump(*this));
    m_states->ChangeState(kSpiderStates[0], 0.0f, true);
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // Either component may be absent; the states and helpers test for null before using them.
    m_collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (m_collision != nullptr)
    {
        m_collision->m_gravityEnabled = true;
        m_collision->m_characterMotion = true;
        m_collision->UpdateGravityScale();
    }
    m_graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    SubscribePostTick(true);
    // The states run before Tick works out the first speed, so a starting value is needed here.
    m_speed = m_normalSpeed;
    m_burstLeft = 0.0f;
}

// Stops the sounds while m_owner can still be named in the requests, and drops the cached pointers
// before the base class finishes the removal.
void KySpiderbotStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    for (KySoundPlayHandle* handle : {&m_runSoundHandle, &m_jumpSoundHandle})
    {
        if (!handle->IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, *handle);
        *handle = KySoundPlayHandle();
    }
    m_collision = nullptr;
    m_graphic = nullptr;
    KyComponentBase::RemoveEntity();
}

void KySpiderbotStateMachineComponent::ChangeState(const char* name) { m_states->ChangeState(name, 0.0f, false); }

// The cast holds because PostInitialize registers a StateJump under this name. Before that the
// state is not found and the value is dropped.
void KySpiderbotStateMachineComponent::SetJumpVelocity(float velocity)
{
    if (auto* jump = static_cast<StateJump*>(m_states->FindState(kSpiderStates[2])))
        jump->m_velocity = velocity;
}

void KySpiderbotStateMachineComponent::BeginEntrance()
{
    // Written as a negated test so that a NaN delay is turned away along with zero and negative
    // ones; the triggers then stay enabled.
    if (!(m_entranceTriggerDelay > 0.0f))
        return;
    m_triggerDelayLeft = m_entranceTriggerDelay;
    SetTriggerEnabled(false);
}

// Keeps the trigger volumes and the "pickupglow" child in step, so that the glow shows only while
// the triggers work. The glow inside "guy" is handled apart, in PostTickSteps.
void KySpiderbotStateMachineComponent::SetTriggerEnabled(bool enabled)
{
    if (m_collision != nullptr)
        m_collision->SetTriggerVolumesEnabled(enabled);
    KyMovieClipRef glow = SpiderChild(m_graphic, "pickupglow");
    if (glow.IsValid())
        glow.SetVisible(enabled);
}

// The same object and function pair is stored once, so a repeated registration does not cause
// double calls. The object is held as a bare pointer and has to stay alive for as long as landings
// can be reported.
void KySpiderbotStateMachineComponent::AddLandingListener(void* object, LandingListener listener)
{
    const std::pair<void*, LandingListener> entry(object, listener);
    if (std::find(m_landingListeners.begin(), m_landingListeners.end(), entry) == m_landingListeners.end())
        m_landingListeners.push_back(entry);
}

void KySpiderbotStateMachineComponent::CallLandingListeners()
{
    // A listener must not add another one from within its call: growing the vector would
    // invalidate this loop.
    for (const auto& [object, listener] : m_landingListeners)
        listener(object);
}

void KySpiderbotStateMachineComponent::Tick(float dt)
{
    // The states move the body first, with the speed worked out in the previous tick; the value
    // computed below takes effect in the next one.
    m_states->Update(dt);
    // The base speed is the entrance or the normal one. A running burst replaces it, and a hit
    // penalty then scales whichever was chosen.
    float s = m_entrance ? m_entranceSpeed : m_normalSpeed;
    if (m_burstLeft > 0.0f)
    {
        // A burst starts fast and falls to its final speed over its duration.
        const float r = std::clamp(m_burstLeft / std::max(m_burstDuration, 0.1f), 0.0f, 1.0f);
        // With speeds 20 to 10 over 2 seconds and 1.5 seconds left, r is 0.75 and the speed is 20
        // - 10 * 0.25 = 17.5.
        s = m_burstInitialSpeed + (m_burstFinalSpeed - m_burstInitialSpeed) * (1.0f - r);
        m_burstLeft = std::max(m_burstLeft - dt, 0.0f);
    }
    if (m_hitPenaltyLeft > 0.0f)
    {
        // The time is taken off first, so the tick in which the penalty runs out already runs at
        // the unscaled speed.
        m_hitPenaltyLeft -= dt;
        if (m_hitPenaltyLeft <= 0.0f)
            m_hitPenaltyLeft = 0.0f;
        else
            s *= m_hitSpeedPenalty;
    }
    m_speed = s;
    // The outer test makes this a one-time switch: the triggers are enabled in the tick where the
    // delay crosses zero and not again afterwards.
    if (m_triggerDelayLeft > 0.0f)
    {
        m_triggerDelayLeft -= dt;
        if (m_triggerDelayLeft <= 0.0f)
            SetTriggerEnabled(true);
    }
}

int32_t KySpiderbotStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kSpiderPostTick)
        return KyComponentBase::HandleMessage(message);
    // A message that already carries a true result skips the steps, and 0 is returned in place of
    // the handled code.
    if (message.GetResult<bool>())
        return 0;
    PostTickSteps();
    return kMsgResultHandled;
}

KY_DEFINE_HANDLED_MESSAGES(KySpiderbotStateMachineComponent, kSpiderPostTick)

void KySpiderbotStateMachineComponent::PostTickSteps()
{
    KyMovieClipRef guy = SpiderChild(m_graphic, "guy");
    if (guy.IsValid())
    {
        KyMovieClipRef glow = guy.GetChild("pickupbodyglow");
        // Set again at each post-tick from the remaining delay, so this glow returns by itself
        // once the delay is over.
        if (glow.IsValid())
            glow.SetVisible(m_triggerDelayLeft <= 0.0f);
    }
    if (m_startRunSound)
    {
        // A sound still held by the handle is stopped first; otherwise its handle would be
        // overwritten and it could no longer be stopped.
        if (!m_runSoundHandle.IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, m_runSoundHandle);
        KySoundMessage::RequestPlaySound(m_runSoundHandle, m_owner, m_owner, m_runSound.CStr(), true, true, true);
        m_startRunSound = false;
    }
    else if (m_stopRunSound)
    {
        if (!m_runSoundHandle.IsEmpty())
            KySoundMessage::RequestStopSound(m_owner, m_owner, m_runSoundHandle);
        m_stopRunSound = false;
    }
    // Forgets a jump sound that has played out, so that a later landing does not try to key it
    // off. The playing state is asked for only when there is audio at all.
    if (!m_jumpSoundHandle.IsEmpty() && KyAudioControl::HasAudio() && !KyAudioControl::IsSoundPlaying(m_jumpSoundHandle))
        m_jumpSoundHandle = KySoundPlayHandle();
}

// --- the AI --------------------------------------------------------------------------------------

KySpiderbotAiComponent::KySpiderbotAiComponent() : KyComponentBase(0) {}

KySpiderbotAiComponent::~KySpiderbotAiComponent() = default;

// Gives null instead of throwing when memory runs out.
KyComponentBase* KySpiderbotAiComponent::Create() { return new (std::nothrow) KySpiderbotAiComponent(); }

KyComponentBase* KySpiderbotAiComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
        static_cast<KySpiderbotAiComponent*>(copy)->m_entranceThreshold =
            static_cast<const KySpiderbotAiComponent*>(source)->m_entranceThreshold;
    return copy;
}

bool KySpiderbotAiComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    KyStateMachineUtils::ReadXmlFloat(element, "entrancecenterthreshold", m_entranceThreshold);
    return true;
}

void KySpiderbotAiComponent::PostInitialize()
{
    SpiderSubscribe(m_owner, true, m_subscribed);
    // A fallback for a bot without a state machine; otherwise the roll below replaces it.
    m_jumpTimer = 6.0f;
    m_stuckTime = 0.0f;
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return;
    m_machine = entity->GetComponent<KySpiderbotStateMachineComponent>();
    if (m_machine == nullptr)
    {
        // Data without the body: the bot stays inert rather than running on nothing.
        KyLog(kLogError, g_logChannelDefault, "KySpiderbotAiComponent::PostInitialize",
              "Spider bot without a \"spiderbotstatemachine\": it stays inert");
        return;
    }
    // This closes the loop of a jump: StateJump reports the landing and OnLanded asks for
    // "RunState".
    m_machine->AddLandingListener(this, &KySpiderbotAiComponent::OnLanded);
    m_jumpTimer = m_machine->GetJumpIntervalRange().Roll("KySpiderbotAiComponent::PostInitialize");
    m_lastPosition = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
}

void KySpiderbotAiComponent::RemoveEntity()
{
    SpiderSubscribe(m_owner, false, m_subscribed);
    KyComponentBase::RemoveEntity();
}

bool KySpiderbotAiComponent::HasLocalAuthority() const { return KyStateMachineUtils::OwnerHasLocalAuthority(*this); }

// Runs on whichever peer sees its copy land. Asking for replication is harmless there, because
// SendEvent drops the event unless the peer has authority.
void KySpiderbotAiComponent::OnLanded(void* object)
{
    static_cast<KySpiderbotAiComponent*>(object)->ChangeStateAndReplicate("RunState", true);
}

void KySpiderbotAiComponent::SendEvent(const uint8_t* body, size_t size)
{
    if (HasLocalAuthority())
        KyStateMachineUtils::SendNetUpdate(*this, body, size);
}

// The AI and the state machine each hold the side; changing it only through here keeps the two
// equal.
void KySpiderbotAiComponent::SetSide(uint8_t side)
{
    if (side == m_side)
        return;
    m_side = side;
    if (m_machine != nullptr)
        m_machine->SetRunSide(side);
}

// The entrance side overrides the choice made from the players until the time is up or
// TickEntrance ends it early. The trigger delay that BeginEntrance starts runs separately and may
// outlast it.
void KySpiderbotAiComponent::StartEntrance(uint8_t side)
{
    m_entranceLeft = kEntranceTime;
    m_entranceSide = side;
    if (m_machine != nullptr)
    {
        m_machine->SetEntrance(true);
        m_machine->BeginEntrance();
    }
}

void KySpiderbotAiComponent::EndEntrance()
{
    m_entranceSide = 0;
    m_entranceLeft = 0.0f;
    if (m_machine != nullptr)
        m_machine->SetEntrance(false);
}

void KySpiderbotAiComponent::ChangeStateAndReplicate(const char* name, bool replicate)
{
    if (m_machine == nullptr)
        return;
    const char* top = m_machine->GetTopStateName();
    // A state already on top is neither entered again nor sent, so callers may ask in every tick.
    if (top != nullptr && std::strcmp(top, name) == 0)
        return;
    m_machine->ChangeState(name);
    if (!replicate)
        return;
    const uint32_t hash = KyHash::Compute(name);
    // The hash goes out lowest byte first, the order ApplyEvent reads: 0x11223344 becomes 44 33 22
    // 11 after the type byte.
    const uint8_t body[5] = {kEventState, uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)};
    SendEvent(body, sizeof(body));
}

void KySpiderbotAiComponent::BeginJump()
{
    if (m_machine == nullptr)
        return;
    // The configured range is given as positive speeds while up is negative, so a roll of 12
    // becomes -12.
    const float v = -m_machine->GetJumpVelocityRange().Roll("KySpiderbotAiComponent::BeginJump");
    m_machine->SetJumpVelocity(v);
    const char* top = m_machine->GetTopStateName();
    // During a jump the new speed is only stored, since StateJump applies it on entering. The
    // event is sent either way, as a bit pattern, so that peers get exactly the same value.
    if (top == nullptr || std::strcmp(top, "JumpState") != 0)
        m_machine->ChangeState("JumpState");
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const uint8_t body[5] = {kEventJump, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    SendEvent(body, sizeof(body));
}

// Counts players by the sign of their distance from x and finds the smallest distance. Distances
// of 5 and -3 give right 1, left 1 and nearest 3; a distance of exactly 0 counts as left.
void KySpiderbotAiComponent::CountPlayersBySide(float x, const float* playerXs, int32_t count, float rangeMin,
                                                float rangeMax, bool hasRange, int32_t& right, int32_t& left,
                                                float& nearest)
{
    right = 0;
    left = 0;
    // Stays at the largest float without a level range or players, so the burst test in TickLocal
    // fails for any ordinary burst range.
    nearest = FLT_MAX;
    if (!hasRange)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        const float d = KyMathUtils::WrappedDelta(x, playerXs[i], rangeMin, rangeMax);
        (d > 0.0f ? right : left) += 1;
        nearest = std::min(nearest, std::fabs(d));
    }
}

void KySpiderbotAiComponent::TickEntrance(bool checkCamera, float dt)
{
    if (!(m_entranceLeft > 0.0f))
        return;
    m_entranceLeft -= dt;
    const KyEntity* entity = m_owner.Get();
    if (checkCamera && m_camera.m_valid && entity != nullptr)
    {
        // The entrance ends once the bot has run in past the screen's centre band.
        const float d = entity->GetPosition().x - (m_camera.m_left + m_camera.m_right) * 0.5f;
        // With the screen centre at 50 and a threshold of 10, a bot running left ends its entrance
        // once x is below 60, and one running right once x is above 40.
        if ((m_entranceSide == 1 && d < m_entranceThreshold) || (m_entranceSide != 1 && d > -m_entranceThreshold))
        {
            EndEntrance();
            return;
        }
    }
    if (m_entranceLeft <= 0.0f)
        EndEntrance();
}

// Relies on the caller having checked m_machine. The run decisions need "RunState" on top, so the
// jump and stuck timers stand still while the bot is in the air.
void KySpiderbotAiComponent::TickLocal(float dt)
{
    const char* top = m_machine->GetTopStateName();
    if (top == nullptr)
        return;
    const KyEntity* entity = m_owner.Get();
    if (std::strcmp(top, "SpawnState") == 0)
        ChangeStateAndReplicate("RunState", true);
    else if (std::strcmp(top, "RunState") == 0 && entity != nullptr)
    {
        const float x = entity->GetPosition().x;
        float players[4];
        int32_t count = 0;
        for (int32_t slot = 0; slot < 4; ++slot)
            if (const KyEntity* player = KyGameEntityUtils::GetPlayerEntity(slot))
                players[count++] = player->GetPosition().x;
        const KyLevelRange* range = KyLevelUtils::GetLevelRange();
        int32_t right = 0;
        int32_t left = 0;
        float nearest = FLT_MAX;
        CountPlayersBySide(x, players, count, range != nullptr ? range->m_left : 0.0f,
                           range != nullptr ? range->m_right : 0.0f, range != nullptr, right, left, nearest);
        TickEntrance(true, dt);
        // The entrance is ticked first, so that in the tick where it ends the side is already
        // chosen from the players.
        SetSide(m_entranceSide != 0 ? m_entranceSide : SideAwayFrom(right, left));
        // Holds in each running tick with a player in range, so the burst is asked for and sent
        // again for as long as the player stays near.
        if (m_machine->GetBurstRange() >= nearest)
        {
            m_machine->StartBurst();
            const uint8_t body[1] = {kEventBurst};
            SendEvent(body, 1);
        }
        const Math::KyVector2 at(x, entity->GetPosition().y);
        // m_lastPosition is from the end of the previous tick, so this tests the movement of a
        // single tick. Both axes have to be nearly still, and one tick with real movement starts
        // the count over.
        if (std::fabs(at.x - m_lastPosition.x) < kStuckDistance && std::fabs(at.y - m_lastPosition.y) < kStuckDistance)
        {
            m_stuckTime += dt;
            if (m_stuckTime > kStuckTime)
            {
                BeginJump();
                m_stuckTime = 0.0f;
            }
        }
        else
            m_stuckTime = 0.0f;
        if (m_jumpTimer > 0.0f)
            m_jumpTimer -= dt;
        if (m_jumpTimer <= 0.0f)
        {
            BeginJump();
            m_jumpTimer = m_machine->GetJumpIntervalRange().Roll("KySpiderbotAiComponent::TickLocal");
        }
    }
    // A hit slows the bot, no more often than once per penalty.
    if (m_hurt)
    {
        m_hurt = false;
        // Each hit restarts the count, even one that brings no penalty. With a duration of 1, hits
        // 0.6 apart never reach it, so at most the first of them slows the bot; a new penalty
        // needs a pause of a full duration.
        if (m_sinceHurt >= m_machine->GetHitPenaltyDuration())
        {
            m_machine->StartHitPenalty();
            const uint8_t body[1] = {kEventHitPenalty};
            SendEvent(body, 1);
        }
        m_sinceHurt = 0.0f;
    }
    else
        m_sinceHurt += dt;
}

void KySpiderbotAiComponent::Tick(float dt)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr || m_machine == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    if (authority == 2)
    {
        // Hits are judged where the authority is, so the note is dropped here; otherwise an old
        // hit could count after a change of authority.
        m_hurt = false;
        if (m_entranceLeft > 0.0f)
        {
            // Here the entrance ends by time alone, without the camera test, which depends on this
            // peer's own view.
            m_entranceLeft -= dt;
            if (m_entranceLeft <= 0.0f)
                EndEntrance();
        }
        // The returned frame is kept so that the next call carries on from there.
        if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
            m_nextEventFrame =
                KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_nextEventFrame, &ApplyEvent, this);
    }
    else if (authority == 0 || authority == 1)
        TickLocal(dt);
    // Updated for every authority state, so that a peer taking over compares against a recent
    // position.
    m_lastPosition = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
}

void KySpiderbotAiComponent::ApplyEvent(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KySpiderbotAiComponent*>(component);
    Spider* machine = self->m_machine;
    if (size < 1 || machine == nullptr)
        return;
    // Puts the four bytes back together, lowest first, and gives 0 for a short payload instead of
    // reading past its end.
    const auto word = [&]() {
        return size < 5 ? 0u
                        : uint32_t(data[1]) | (uint32_t(data[2]) << 8) | (uint32_t(data[3]) << 16) |
                              (uint32_t(data[4]) << 24);
    };
    const char* top = machine->GetTopStateName();
    switch (data[0])
    {
    case kEventState:
    {
        if (size < 5)
            return;
        const uint32_t hash = word();
        // Only hashes of the bot's own state names can match; an unknown one changes nothing.
        for (const char* name : kSpiderStates)
            if (KyHash::Compute(name) == hash && (top == nullptr || std::strcmp(top, name) != 0))
                machine->ChangeState(name);
        return;
    }
    case kEventJump:
    {
        const float v = std::bit_cast<float>(word());
        // A jump from a peer must be a finite, sane speed.
        if (size < 5 || !std::isfinite(v) || std::fabs(v) > 200.0f)
            return;
        machine->SetJumpVelocity(v);
        if (top == nullptr || std::strcmp(top, "JumpState") != 0)
            machine->ChangeState("JumpState");
        return;
    }
    case kEventBurst:
        machine->StartBurst();
        return;
    case kEventHitPenalty:
        machine->StartHitPenalty();
        return;
    default:
        return;
    }
}

int32_t KySpiderbotAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kSpiderPostTick)
    {
        // The view is stored here for the TickEntrance of the following tick.
        if (!message.GetResult<bool>() && m_owner.Get() != nullptr)
            KyGameEntityUtils::GetActiveCameraView(m_camera);
        return kMsgResultHandled;
    }
    if (id == kSpiderDamage)
    {
        // Only noted here; TickLocal decides whether the hit brings a penalty, so several hits
        // between two ticks count as one.
        m_hurt = true;
        return kMsgResultHandled;
    }
    if (id == kSpiderQueryStationary)
    {
        if (bool* stationary = message.GetArgument<bool*>())
            *stationary = false;
        return kMsgResultHandled;
    }
    if (id == kSpiderUserData)
    {
        const int32_t value = message.GetInt32Argument();
        // The sign gives the direction: a negative value enters running left, a positive one
        // running right, and 0 means no entrance.
        if (value != 0)
            StartEntrance(value < 0 ? 1 : 2);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KySpiderbotAiComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (GetSerial() == 0 || m_owner.Get() == nullptr)
        return false;
    if (mode != 2)
        stream.WriteU8(uint8_t(GetSerial()));
    // Bit 0 marks mode 2, bit 1 side 2, and bit 2 a running entrance, whose remaining time
    // follows. Mode 2 on side 2 during an entrance gives 1 + 2 + 4 = 7.
    const uint8_t flags = uint8_t((mode == 2 ? 1 : 0) | (m_side == 2 ? 2 : 0) | (m_entranceLeft > 0.0f ? 4 : 0));
    stream.WriteU8(flags);
    if ((flags & 4) != 0)
        stream.WriteU32(std::bit_cast<uint32_t>(m_entranceLeft));
    return true;
}

bool KySpiderbotAiComponent::FromSnapshot(KyInputStream& stream)
{
    const uint8_t flags = stream.ReadU8();
    // All fields are read before the owner is tested, so the stream ends up in the right place
    // even when the data is not used.
    const float entrance = (flags & 4) != 0 ? std::bit_cast<float>(stream.ReadU32()) : 0.0f;
    if (m_owner.Get() == nullptr)
        return true;
    // The side has to be set before StartEntrance below, which takes it over as the entrance side.
    SetSide((flags & 2) != 0 ? 2 : 1);
    if ((flags & 4) != 0 && std::isfinite(entrance))
    {
        if ((flags & 1) != 0)
            StartEntrance(m_side);
        // Replaces the full time set by StartEntrance with what the sender had left, held within
        // the normal length.
        m_entranceLeft = std::clamp(entrance, 0.0f, kEntranceTime);
    }
    else if ((flags & 4) == 0 && m_entranceLeft > 0.0f)
        EndEntrance();
    return true;
}
