/*
 * Runs the behaviour the mothership's flying fists have in common: waiting hidden, drifting after
 * a launch, backing off and dying. A reset message restarts the travel count and launches the
 * fist, at once or after a hidden countdown. From then on each post-tick message updates health,
 * then travelled distance, then the top state, and that order lets a hurt trigger reach the state
 * before its own step. States act only through the owning component, which turns their requests
 * into messages to the fist's entity or its controller. Damage handling depends on a remembered
 * health value that is refreshed after each hit, launch and post-tick.
 */
#include "game/actors/bosses/KyBossMothershipFists.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KySerialize.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/media/KyAudioUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"

namespace MothershipFistLocal
{
// Message ids are compile-time hashes of the names, which is what lets the handlers below use them
// as case labels. A misspelt string still compiles and simply matches no message.
constexpr uint32_t SetControllerEntity = KyHash::Compute("SetControllerEntity");
constexpr uint32_t OnHitEnemy = KyHash::Compute("OnHitEnemy");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t SetConstantSpeed = KyHash::Compute("GeneralMovement.SetConstantSpeed");
constexpr uint32_t SetAcceleration = KyHash::Compute("GeneralMovement.SetAccelerationTowardsSpeed");
constexpr uint32_t EnableMelee = KyHash::Compute("EnableMelee");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t ResetFistBehavior = KyHash::Compute("ResetFistBehavior");
constexpr uint32_t IsActive = KyHash::Compute("IsActive");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");

using StateBase = KyBossMothershipFistComponentBase::StateBase;

// A starting point only. The change waits for the stack's next update, so the stack is not
// switched again while it is still entering this state.
class StateInitialize : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_owner.GotoState("idleinactive", false); }
};

// The parked fist, before its first launch and between launches. Entering hides the entity and
// leaving shows it again, so whichever state follows starts visible.
class StateIdleInActive : public StateBase
{
public:
    StateIdleInActive(KyBossMothershipFistComponentBase& owner, bool activeWhileLaunchPending)
        : StateBase(owner), m_activeWhileLaunchPending(activeWhileLaunchPending)
    {
    }
    void OnEnter(const char*) override { Hide(true); }
    void OnExit(const char*) override { Hide(false); }
    void Tick(float dt) override { m_owner.CountDownLaunch(m_launchTimer, dt); }
    // With the flag off a parked fist answers no even while a launch is counting down. With it on,
    // the answer turns to no as soon as the timer reaches 0.
    bool IsActive() const override { return m_activeWhileLaunchPending && m_launchTimer > 0.0f; }

    // Public because the launch sets it from outside, through a pointer the reset handler takes
    // from this state. Zero or less means no launch is pending.
    float m_launchTimer = 0.0f;

private:
    void Hide(bool hidden);
    bool m_activeWhileLaunchPending = false;
};

// The slow drift after the launch; a back-off request or a hurt trigger ends it.
class StateInitialMovement : public StateBase
{
public:
    StateInitialMovement(KyBossMothershipFistComponentBase& owner, bool timedInPostTick)
        : StateBase(owner), m_timedInPostTick(timedInPostTick)
    {
    }
    void OnEnter(const char*) override;
    void Tick(float dt) override
    {
        // Exactly one of Tick and PostTick counts, chosen by the flag. If both did, the drift
        // would last about half as long.
        if (!m_timedInPostTick)
            CountDown(dt);
    }
    void PostTick(float dt) override
    {
        if (m_timedInPostTick)
            CountDown(dt);
    }
    // Of the shared states only the drift reacts to a back-off request or a hurt trigger. The
    // others keep the base's defaults, which ignore the request and report the trigger as missed.
    void RequestBackOff() override { m_owner.GotoState("backoff", false); }
    bool OnHurtTrigger() override
    {
        m_owner.GotoState("hurt", false);
        return true;
    }

private:
    void CountDown(float dt)
    {
        m_timer -= dt;
        // The test is strictly below 0: a drift of 1.0 s with steps of 0.25 s stands at exactly 0
        // after four steps and ends on the fifth. Timed in PostTick the change happens at once,
        // otherwise with the stack's next update.
        if (m_timer < 0.0f)
            m_owner.GotoState("boostforward", m_timedInPostTick);
    }
    float m_timer = 0.0f;
    bool m_timedInPostTick = false;
};

// Plays the retreat clip on the spot and then parks the fist. The controller is told on entry, not
// when the clip ends, and until the fist is parked the state answers that it is still resolving.
class StateBackOff : public StateBase
{
public:
    StateBackOff(KyBossMothershipFistComponentBase& owner, bool postReports) : StateBase(owner), m_postReports(postReports)
    {
    }
    void OnEnter(const char*) override;
    void PostTick(float) override
    {
        KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner.GetEntityHandle());
        if (KyGameEntityUtils::IsEntityAnimationStopped(m_owner.GetEntityHandle()))
            m_owner.GotoState("idleinactive", false);
    }
    bool IsFistResolving() const override { return true; }

private:
    bool m_postReports = false;
};

// Reports the fist as lost on entry, then retries the removal on each PostTick until the clip has
// stopped. A fist without a "death" clip bursts on the first PostTick.
class StateDeath : public StateBase
{
public:
    StateDeath(KyBossMothershipFistComponentBase& owner, bool postReports) : StateBase(owner), m_postReports(postReports) {}
    void OnEnter(const char*) override;
    void PostTick(float) override { m_owner.FinishDeath("KyBossMothershipFistComponentBase::StateDeath::PostTick"); }

private:
    bool m_postReports = false;
};
}  // namespace MothershipFistLocal

void MothershipFistLocal::StateIdleInActive::Hide(bool hidden)
{
    // Without an entity the derived fist's hook is skipped too, so hooks run only when there is
    // something to hide or show.
    if (m_owner.GetEntity() == nullptr)
        return;
    m_owner.SetHidden(hidden);
    m_owner.OnHiddenChanged(hidden);
}

void MothershipFistLocal::StateInitialMovement::OnEnter(const char*)
{
    // The timer is reloaded on every entry because the same state object serves all launches.
    m_timer = m_owner.GetSettings().timeTillAccel;
    m_owner.SetConstantSpeed(m_owner.GetSettings().initialSpeed);
    m_owner.OnInitialMovement();
    m_owner.PlayAnim("idle");
}

void MothershipFistLocal::StateBackOff::OnEnter(const char*)
{
    // Stops the fist first, so that it does not keep drifting while the clip plays.
    m_owner.SetConstantSpeed(0.0f);
    m_owner.OnBackOffStart();
    m_owner.SendToController("FistHasBeenRetreated", m_postReports);
    m_owner.PlayAnim("backoff");
}

void MothershipFistLocal::StateDeath::OnEnter(const char*)
{
    m_owner.OnDeathStart();
    m_owner.SendToControllerWithFlag("FistHasBeenHurt", true, m_postReports);
    // FinishDeath makes the same label test, so it waits for a clip only on fists where one was
    // started here.
    if (KyGameEntityUtils::EntityHasFrameLabel(m_owner.GetEntityHandle(), "death"))
        m_owner.PlayAnim("death");
}

KyBossMothershipFistComponentBase::KyBossMothershipFistComponentBase() = default;

KyBossMothershipFistComponentBase::~KyBossMothershipFistComponentBase() = default;

// Scans from the back, so one big drop fires a single trigger. With triggers at 0.75, 0.5 and
// 0.25, a drop from 0.8 to 0.4 skips 0.25 and returns index 1, passing over 0.75. The strict
// comparison with the earlier value keeps a fist resting exactly on 0.5 from firing that trigger
// again, and a rise in health can never match.
int32_t KyBossMothershipFistComponentBase::FindHurtTrigger(const std::vector<FistHurtTrigger>& triggers, float before,
                                                            float now)
{
    for (size_t i = triggers.size(); i-- > 0;)
        if (now <= triggers[i].healthPct && triggers[i].healthPct < before)
            return int32_t(i);
    return -1;
}

bool KyBossMothershipFistComponentBase::ReadFistXml(const tinyxml2::XMLElement* element, bool full)
{
    // A null element counts as success and leaves the settings alone; a failure in the base with a
    // real element gives false.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    KyStateMachineUtils::ReadXmlFloat(element, "timetillaccel", s.timeTillAccel);
    KyStateMachineUtils::ReadXmlFloat(element, "initialspeed", s.initialSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "accel", s.accel);
    KyStateMachineUtils::ReadXmlFloat(element, "targetspeed", s.targetSpeed);
    if (!full)
        return true;
    KyStateMachineUtils::ReadXmlFloat(element, "smashanimpixelmovement", s.smashAnimPixelMovement);
    KyStateMachineUtils::ReadXmlFloat(element, "totalfistlength", s.totalFistLength);
    KyStateMachineUtils::ReadXmlFloat(element, "damagepcttowardsmainmothership", s.damagePctTowardsMainMothership);
    // The file holds percent and the setting a fraction. The current value is turned into percent
    // first so that a missing attribute survives the round trip: 0.25 becomes 25 and then 0.25
    // again, while a written 40 becomes 0.4.
    float selfSmack = s.defaultSelfSmackDamagePct * 100.0f;
    KyStateMachineUtils::ReadXmlFloat(element, "defaultselfsmackdamagepct", selfSmack);
    s.defaultSelfSmackDamagePct = selfSmack / 100.0f;
    if (const tinyxml2::XMLElement* list = element->FirstChildElement("hurttriggers"))
    {
        // A list in the XML replaces the earlier triggers as a whole; without the list element
        // they stay. File order matters, since the last matching entry wins.
        s.hurtTriggers.clear();
        for (const tinyxml2::XMLElement* t = list->FirstChildElement("trigger"); t != nullptr;
             t = t->NextSiblingElement("trigger"))
        {
            FistHurtTrigger trigger;
            float pct = 0.0f;
            KyStateMachineUtils::ReadXmlFloat(t, "healthpct", pct);
            trigger.healthPct = pct / 100.0f;
            KyStateMachineUtils::ReadXmlName(t, "effect", trigger.effect);
            s.hurtTriggers.push_back(trigger);
        }
    }
    return true;
}

bool KyBossMothershipFistComponentBase::HandleFistMessage(KyEntityMessage& message, int32_t& result)
{
    using namespace MothershipFistLocal;
    // Set before the id is known, so the result means something only when the function returns
    // true.
    result = kMsgResultHandled;
    switch (message.GetId())
    {
    case SetControllerEntity:
        m_controller = message.GetArgument<KyEntityHandle>();
        return true;
    // Claimed without any action, so the message still counts as handled.
    case OnHitEnemy:
        return true;
    case InformHurt:
        // Only a hit marked as applied is passed on; one that did not take effect costs the
        // controller nothing.
        if ((message.GetResult<uint32_t>() & KyDamageMessage::kInformHurtApplied) != 0)
            ForwardDamage(message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>());
        // Must come after the forwarding, which caps the damage by the health from before this
        // hit. Refreshing first would make a killing blow forward nothing.
        RememberHealth();
        return true;
    default:
        return false;
    }
}

KyHandledMessageIds KyBossMothershipFistComponentBase::FistMessages()
{
    using namespace MothershipFistLocal;
    // Keep this list in step with the switch above. The array is static so that it outlives the
    // call that hands it out.
    static constexpr uint32_t kIds[] = {SetControllerEntity, OnHitEnemy, InformHurt};
    return KyHandledMessageIds{nullptr, kIds, uint32_t(sizeof(kIds) / sizeof(kIds[0]))};
}

void KyBossMothershipFistComponentBase::RememberHealth()
{
    float health = 0.0f, maxHealth = 0.0f;
    // When the query fails the previous value stays, so the cap falls back on the last health that
    // was seen.
    if (KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth))
        m_healthBeforeHit = health;
}

void KyBossMothershipFistComponentBase::ForwardDamage(const KyDamageMessage::tApplyDamageInfo* info)
{
    if (!m_controller.IsValid() || !(m_settings.damagePctTowardsMainMothership > 0.0f) || info == nullptr)
        return;
    // The most the fist can have lost is what it had before the hit: a
    // killing blow passes on the rest of its health, not the whole blow.
    const float damage = info->damage;
    // The negated comparisons also turn away values that are not a number.
    if (!(damage > 0.0f) || damage > kMaxForwardedDamage || !(m_healthBeforeHit > 0.0f))
        return;
    // With 30 health left, a blow of 50 forwards 30 and a blow of 10 forwards 10.
    const float amount = std::min(m_healthBeforeHit, damage);
    // A handle can be valid while its entity can no longer be found, so the lookup needs its own
    // check before the position is read.
    KyEntity* controller = m_controller.Get();
    if (controller == nullptr)
        return;
    const Math::KyVector3& at = controller->GetWorldPosition();
    KyDamageMessage::ApplyDamage(m_controller, KyEntityHandle(), KyHash::FromValue(0), kDamageSourceUnknown, amount,
                                 KyApplyStatusEffectList(), KyDamageFlags(), Math::KyVector2(0.0f, 0.0f),
                                 Math::KyVector2(at.x, at.y), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, false, false,
                                 false);
}

void KyBossMothershipFistComponentBase::ApplyDeflectModifier()
{
    if (!m_owner.IsValid())
        return;
    KyStatModifier deflect;
    deflect.stat = KyHash::Compute("deltadeflectchance");
    deflect.SetFloat(256.0f);
    KyStatModifierMessage::Apply(m_owner, &deflect, true, true);
}

float KyBossMothershipFistComponentBase::QueryHealthFraction()
{
    float health = 0.0f, maxHealth = 1.0f;
    // A failed query and an empty health bar both read as 0, and the check on the maximum rules
    // out a division by zero.
    if (!KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth) || !(maxHealth > 0.0f))
        return 0.0f;
    return health / maxHealth;
}

int32_t KyBossMothershipFistComponentBase::UpdateHealthFraction(const char* caller)
{
    const float f = QueryHealthFraction();
    int32_t fired = -1;
    // The trigger search needs the old fraction, so the new one is stored only after it.
    if (f != m_healthFraction)
    {
        fired = FindHurtTrigger(m_settings.hurtTriggers, m_healthFraction, f);
        if (fired >= 0 && !m_settings.hurtTriggers[size_t(fired)].effect.IsEmpty())
            KyParticleMessageDefs::SpawnEffect(m_owner, m_settings.hurtTriggers[size_t(fired)].effect, caller);
    }
    m_healthFraction = f;
    // Also picks up health that changed without a hit, such as healing, so the cap for the next
    // hit is current.
    RememberHealth();
    return fired;
}

void KyBossMothershipFistComponentBase::AccumulateTravel(const Math::KyVector2& p)
{
    if (p.x == m_lastPosition.x && p.y == m_lastPosition.y)
        return;
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_width > 0.0f)
    {
        // Only the horizontal step counts here. On a level from 0 to 100, going from 98 to 3 adds
        // 5, not 95, so crossing the seam does not look like a long flight.
        m_travelledDistance += KyMathUtils::WrappedDistance(p.x, m_lastPosition.x, range->m_left, range->m_right);
        return;
    }
    const float dx = p.x - m_lastPosition.x;
    const float dy = p.y - m_lastPosition.y;
    m_travelledDistance += std::sqrt(dx * dx + dy * dy);
}

// Distance and last position restart together. Resetting only the distance would count the jump
// from where the fist was last seen to its launch point as travel.
void KyBossMothershipFistComponentBase::RestartTravel()
{
    m_travelledDistance = 0.0f;
    if (const KyEntity* entity = GetEntity())
        m_lastPosition = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
}

bool KyBossMothershipFistComponentBase::WriteCreationData(KyOutputStream& stream, int32_t mode, bool withController)
{
    const KyEntity* entity = GetEntity();
    if (mode != 2 || entity == nullptr)
        return false;
    // The optional controller id comes first and the scale second. The reader must use the same
    // order and the same flag, or it would take the id's bits for the scale.
    if (withController)
        stream.WriteU32(uint32_t(m_controller.GetNetworkId()));
    // The float travels as its raw bits, so the other side gets exactly the same value.
    stream.WriteU32(std::bit_cast<uint32_t>(entity->GetScale().x));
    return true;
}

bool KyBossMothershipFistComponentBase::ReadCreationData(KyInputStream& stream, bool withController)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return false;
    if (withController)
        m_controller = KyEntityHandle::FromNetworkId(int32_t(stream.ReadU32()));
    const float scaleX = std::bit_cast<float>(stream.ReadU32());
    // A facing that is not a number would poison the fist's movement.
    entity->SetScaleX(std::isfinite(scaleX) ? scaleX : 1.0f);
    return true;
}

void KyBossMothershipFistComponentBase::SendToController(const char* name, bool posted)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !m_controller.IsValid())
        return;
    KyEntityMessage message(KyHash::Compute(name));
    if (posted)
        entities->PostMsg(m_controller, message);
    else
        entities->SendMsg(m_controller, message);
}

void KyBossMothershipFistComponentBase::SendToControllerWithFlag(const char* name, bool value, bool posted)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !m_controller.IsValid())
        return;
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument(value);
    if (posted)
        entities->PostMsg(m_controller, message);
    else
        entities->SendMsg(m_controller, message);
}

void KyBossMothershipFistComponentBase::SetConstantSpeed(float speed)
{
    KyEntityMessage message(MothershipFistLocal::SetConstantSpeed);
    message.SetArgument(speed);
    SendMsgToEntity(message);
}

void KyBossMothershipFistComponentBase::AccelerateToTargetSpeed()
{
    KyEntityMessage message(MothershipFistLocal::SetAcceleration);
    message.SetArgument(m_settings.accel);
    // The message's result slot carries a second input here, the speed to reach, next to the
    // acceleration in the argument.
    message.SetResult(m_settings.targetSpeed);
    SendMsgToEntity(message);
}

void KyBossMothershipFistComponentBase::EnableMelee(bool on)
{
    KyEntityMessage message(MothershipFistLocal::EnableMelee);
    message.SetArgument(on);
    SendMsgToEntity(message);
}

void KyBossMothershipFistComponentBase::PlayAnim(const char* label)
{
    KyGameEntityUtils::PlayEntityAnimation(m_owner, label, false);
}

void KyBossMothershipFistComponentBase::PlayTakeoffSound() { KyAudioUtils::PlaySoundByName("sb_mothership_fist_takeoff"); }

void KyBossMothershipFistComponentBase::SetHidden(bool hidden)
{
    if (KyEntity* entity = GetEntity())
        entity->SetVisible(!hidden);
}

bool KyBossMothershipFistComponentBase::FinishDeath(const char* caller)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return false;
    // Returning false keeps the death state asking again on its next PostTick.
    if (KyGameEntityUtils::EntityHasFrameLabel(m_owner, "death"))
    {
        KyGameEntityUtils::IsEntityAnimationAtEnd(m_owner);
        if (!KyGameEntityUtils::IsEntityAnimationStopped(m_owner))
            return false;
    }
    // The effect is spawned on the fist itself, so it has to come before the entity is destroyed.
    KyParticleMessageDefs::SpawnEffect(m_owner, KyStringFixed<64>("grandma_fist_dead"), caller);
    entity->Destroy();
    return true;
}

void KyBossMothershipFistComponentBase::GotoState(const char* name, bool atOnce)
{
    // Asking for the state already on top does nothing, so a state may repeat its request each
    // tick until the stack switches, without being entered again. A missing stack is tolerated
    // too.
    if (m_states == nullptr || m_states->IsTopState(name))
        return;
    m_states->ChangeState(name, 0.0f, atOnce);
}

// The timer is written before the change of state because the fist may already be parked:
// GotoState then does nothing and the running state simply starts counting. Without a timer to
// set, the fist launches at once whatever the delay.
void KyBossMothershipFistComponentBase::Launch(float launchDelay, float centerDistance, float* launchTimer)
{
    if (TopState() == nullptr)
        return;
    if (launchDelay > 0.0f && launchTimer != nullptr)
    {
        *launchTimer = launchDelay;
        GotoState("idleinactive", false);
    }
    else
        GotoState("initialmovement", false);
    // Taken afresh so that health changes from before this launch do not fire a hurt trigger on
    // the first PostTick.
    m_healthFraction = QueryHealthFraction();
    RememberHealth();
    m_centerDistance = centerDistance;
}

void KyBossMothershipFistComponentBase::CountDownLaunch(float& launchTimer, float dt)
{
    if (!(launchTimer > 0.0f))
        return;
    launchTimer -= dt;
    // Reaching exactly 0 is enough: a delay of 0.5 s with steps of 0.25 s launches on the second.
    // The timer is then no longer above 0, so later ticks return early.
    if (launchTimer <= 0.0f)
        GotoState("initialmovement", false);
}

// The three flags are copied into the states as they are built. A derived fist must set them
// before this call, since later changes go unnoticed, and the stack must already exist.
void KyBossMothershipFistComponentBase::AddSharedStates()
{
    using namespace MothershipFistLocal;
    m_states->AddState("initialize", new StateInitialize(*this));
    m_states->AddState("idleinactive", new StateIdleInActive(*this, m_activeWhileLaunchPending));
    m_states->AddState("initialmovement", new StateInitialMovement(*this, m_driftTimedInPostTick));
    m_states->AddState("backoff", new StateBackOff(*this, m_postReports));
    m_states->AddState("death", new StateDeath(*this, m_postReports));
}

int32_t KyBossMothershipFistComponentBase::AskTop(bool (StateBase::*question)() const) const
{
    const StateBase* top = TopStateAs<StateBase>();
    if (top == nullptr)
        return kMsgResultNotHandled;
    // A call through a member pointer is still virtual, so the top state's own override gives the
    // answer.
    return (top->*question)() ? kMsgResultHandled : kMsgResultNoMatch;
}

bool KyBossMothershipFistComponentBase::HandleFlightMessage(KyEntityMessage& message, int32_t& result)
{
    using namespace MothershipFistLocal;
    result = kMsgResultHandled;
    switch (message.GetId())
    {
    case PostTick:
    {
        KyEntity* entity = GetEntity();
        if (entity == nullptr || message.GetResult<bool>())
        {
            // Returning true with a not-handled result says the id was recognised but no work was
            // done, so the caller need not look further.
            result = kMsgResultNotHandled;
            return true;
        }
        if (UpdateHealthFraction("KyBossMothershipFistComponentBase::HandleFlightMessage") >= 0)
        {
            // A trigger the state does not take goes to the derived fist's hook, which can
            // remember it for later.
            StateBase* top = TopStateAs<StateBase>();
            if (top != nullptr && !top->OnHurtTrigger())
                OnHurtTriggerMissed();
        }
        const Math::KyVector2 p(entity->GetPosition().x, entity->GetPosition().y);
        AccumulateTravel(p);
        // The top state is fetched again because the hurt trigger may have changed it. By now the
        // travelled distance includes this frame's step, so the state can compare it with its
        // stopping point.
        if (StateBase* top = TopStateAs<StateBase>())
            top->PostTick(message.GetArgument<float>());
        // Stores the position read before the state ran, so a move the state makes in its PostTick
        // is counted in the next step.
        m_lastPosition = p;
        return true;
    }
    case ResetFistBehavior:
    {
        RestartTravel();
        OnLaunched();
        // The cast relies on AddSharedStates having registered this name with this class; a
        // derived fist that puts another class under it would break the timer access.
        auto* idle = static_cast<StateIdleInActive*>(m_states->FindState("idleinactive"));
        // The message carries the delay in its argument and the distance to the centre in its
        // result slot.
        Launch(message.GetArgument<float>(), message.GetResult<float>(), idle != nullptr ? &idle->m_launchTimer : nullptr);
        return true;
    }
    case MothershipFistLocal::IsActive:
        result = AskTop(&StateBase::IsActive);
        return true;
    case InformDeath:
        // Switches at once instead of waiting for the stack's update, so the interrupted state
        // gets no further PostTick.
        m_states->ChangeState("death", 0.0f, true);
        return true;
    default:
        return false;
    }
}

KyHandledMessageIds KyBossMothershipFistComponentBase::FlightMessages()
{
    using namespace MothershipFistLocal;
    static constexpr uint32_t kIds[] = {PostTick, ResetFistBehavior, MothershipFistLocal::IsActive, InformDeath};
    return KyHandledMessageIds{nullptr, kIds, uint32_t(sizeof(kIds) / sizeof(kIds[0]))};
}
