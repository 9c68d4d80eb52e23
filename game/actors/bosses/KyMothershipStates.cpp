#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KyHealthUtils.h"

namespace
{
namespace KyMothershipStatesLocal
{
using Mothership = KyBossMothershipMainStateMachineComponent;
using StateBase = Mothership::StateBase;

namespace MothershipStateMsg
{
constexpr uint32_t FinishedAttacking = KyHash::Compute("AppendageFinishedAttacking");
constexpr uint32_t DraggerDragging = KyHash::Compute("DraggerIsDragging");
constexpr uint32_t DraggerNotDragging = KyHash::Compute("DraggerIsNoLongerDragging");
constexpr uint32_t PlayBossDeathEffect = KyHash::Compute("BossCommon.PlayBossDeathEffect");
}  // namespace MothershipStateMsg

// "spawn": the boss floats (no gravity) and does not push the players'
// bodies; it goes on to "arrival" at once.
class StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    bool IsIntroAnimOver() const override { return false; }
};

void StateSpawn::OnEnter(const char*)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
        collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, 0x2, false);
    }
    GotoState("arrival");
}

// "arrival": the arrival clip plays once through with the body untouchable,
// then the boss idles.
class StateArrival : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool IsIntroAnimOver() const override { return false; }
};

void StateArrival::OnEnter(const char*)
{
    m_owner.SetBodyHitVolumes(false, true);
    m_owner.PlayAnim("arrival");
    m_owner.SetTurretsEnabled(false);
    m_owner.PlayIntroSound();
}

void StateArrival::Tick(float)
{
    if (m_owner.IsAnimAtEnd())
        GotoState("idle");
}

void StateArrival::OnExit(const char*) { m_owner.SetBodyHitVolumes(true, true); }

// "idle": the hub. A pending request takes the boss into its attack state.
class StateIdle : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    bool CanStartAttack() const override { return true; }
    bool CanLaunchProbes() const override { return true; }
    void ShudderBody() override { GotoState("shudderbody"); }
};

void StateIdle::OnEnter(const char*)
{
    if (m_owner.GetEntity() == nullptr)
        return;
    m_owner.PlayAnim("idle");
    if (KyStateMachineUtils::IsOwnerAlive(m_owner))
        m_owner.SetTurretsEnabled(true);
}

void StateIdle::Tick(float)
{
    if (m_owner.StateRequest().type != Mothership::kRequestNone)
        ChangeToNextState();
}

// "shudderbody": the hit shudder, once through, back to "idle".
class StateShudderBody : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

void StateShudderBody::OnEnter(const char*)
{
    m_owner.PlayAnim("shudder");
    if (KyStateMachineUtils::IsOwnerAlive(m_owner))
        m_owner.SetTurretsEnabled(false);
}

void StateShudderBody::Tick(float)
{
    if (m_owner.IsAnimAtEnd())
        GotoState("idle");
}

// "death": the wreck tumbles and sinks while its clip plays, the arena walls
// go once, and from the clip's end on the boss asks to be despawned.
class StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;

private:
    bool m_wallsDestroyed = false;
};

void StateDeath::OnEnter(const char*)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->GetInterface().SetVolumeCategoryBits(kCollisionVolumePhysical, 0x1, false);
        collision->SetAngularVelocity(KyRandNumManager::GetInstance()->RandUnit() * 0.04f - 0.02f);
    }
    m_owner.PlayAnim("die");
    KyEntityMessage effect(KyMothershipStatesLocal::MothershipStateMsg::PlayBossDeathEffect);
    m_owner.SendMsgToEntity(effect);
    KyArmoryMessage::RequestStopBurstFire(&m_owner, m_owner.GetEntityHandle());
    m_wallsDestroyed = false;
}

void StateDeath::Tick(float dt)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        const Math::KyVector2 v = collision->GetLinearVelocity();
        collision->SetMoveVelocity(Math::KyVector2(0.9f * v.x, 0.9f * v.y + dt));
    }
}

void StateDeath::PostTick(float)
{
    if (!m_owner.GetEntityHandle().IsValid())
        return;
    if (!m_wallsDestroyed)
    {
        m_owner.DestroyArenaWalls();
        m_wallsDestroyed = true;
    }
    m_owner.IsAnimAtEnd();
    if (m_owner.IsAnimStopped())
        m_owner.SendRequestDespawnDueToDeath();
}

// "orbitalslamangrymodeintro": the angry transformation, once through with
// the body untouchable; then "idle".
class StateAngryModeIntro : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool IsAngryModeAnimOver() const override { return false; }
};

void StateAngryModeIntro::OnEnter(const char*)
{
    m_owner.SetBodyHitVolumes(false, false);
    m_owner.SetTurretsEnabled(false);
    m_owner.PlayAnim("angry_intro");
    m_owner.EnableShieldCollisionShape("dragfallshape", true);
}

void StateAngryModeIntro::Tick(float)
{
    if (m_owner.IsAnimAtEnd())
        GotoState("idle");
}

void StateAngryModeIntro::OnExit(const char*)
{
    m_owner.EnableShieldCollisionShape("dragfallshape", false);
    m_owner.SetBodyHitVolumes(true, false);
    m_owner.SetSafetyLidFailsafeCollision(false);
}

// A body attack whose own moves are not part of this body yet: it reports
// itself finished as it leaves, and leaves at once.
class StateBodyAttack : public StateBase
{
public:
    StateBodyAttack(Mothership& owner, const char* attack) : StateBase(owner), m_attack(attack) {}
    void Tick(float) override { GotoState("idle"); }
    void OnExit(const char*) override { SendFinishedAttacking(m_attack); }

private:
    const char* m_attack;
};

// What the fists' states share: a side is usable while its fist resolves
// and its health fraction is above 0; a fist says yes by answering 1.
class StateFistsBase : public StateBase
{
public:
    StateFistsBase(Mothership& owner, const char* attack, bool throwHands)
        : StateBase(owner), m_attack(attack), m_throwHands(throwHands)
    {
    }
    void OnEnter(const char*) override
    {
        m_owner.ResetFist(LeftFist(), m_params[0], m_params[1], m_params[4], m_params[6]);
        m_owner.ResetFist(RightFist(), m_params[2], m_params[3], m_params[5], m_params[7]);
        m_step = 0;
    }
    void OnExit(const char*) override { SendFinishedAttacking(m_attack); }
    void SetParameters(const float (&data)[8]) override { std::memcpy(m_params, data, sizeof(m_params)); }

protected:
    const KyEntityHandle& LeftFist() const
    {
        return m_throwHands ? m_owner.GetThrowHandsLeftFist() : m_owner.GetFistsTogetherLeftFist();
    }
    const KyEntityHandle& RightFist() const
    {
        return m_throwHands ? m_owner.GetThrowHandsRightFist() : m_owner.GetFistsTogetherRightFist();
    }
    bool LeftUsable() const { return LeftFist().IsValid() && m_owner.GetLeftFistHealthFraction() > 0.0f; }
    bool RightUsable() const { return RightFist().IsValid() && m_owner.GetRightFistHealthFraction() > 0.0f; }
    void RefreshHealth()
    {
        if (LeftFist().IsValid())
            m_owner.UpdateLeftFistHealth(LeftFist());
        if (RightFist().IsValid())
            m_owner.UpdateRightFistHealth(RightFist());
    }
    static bool Says(const KyEntityHandle& fist, const char* question)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        if (entities == nullptr)
            return false;
        KyEntityMessage message(KyHash::Compute(question));
        return entities->SendMsg(fist, message) == kMsgResultHandled;
    }
    // Both sides done (health gone, not usable, or no longer active): the
    // right side is asked only once the left is done.
    bool BothDone(bool leftUsable, bool rightUsable) const
    {
        const bool leftDone = m_owner.GetLeftFistHealthFraction() <= 0.0f || !leftUsable || !Says(LeftFist(), "IsActive");
        if (!leftDone)
            return false;
        return m_owner.GetRightFistHealthFraction() <= 0.0f || !rightUsable || !Says(RightFist(), "IsActive");
    }

    const char* m_attack;
    bool m_throwHands;
    int32_t m_step = -1;
    float m_params[8] = {};
};

// "fiststogether": both fists fly at each other and smack in the middle.
class StateFistsTogether : public StateFistsBase
{
public:
    explicit StateFistsTogether(Mothership& owner) : StateFistsBase(owner, "fiststogether", false) {}
    void PostTick(float) override
    {
        RefreshHealth();
        switch (m_step)
        {
        case 0: m_step = 1; break;
        case 1: UpdateFistsTravel(); break;
        case 2: UpdateSmack(); break;
        case 3: UpdateResolve(); break;
        default: break;
        }
    }

private:
    bool AllResolving(bool left, bool right) const
    {
        return (!left || Says(LeftFist(), "IsFistResolving")) && (!right || Says(RightFist(), "IsFistResolving"));
    }
    void UpdateFistsTravel()
    {
        const bool left = LeftUsable(), right = RightUsable();
        if (!left && !right)
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::StateFistsTogether::UpdateFistsTravel",
                  "fists traveling, but fists invalid, going to idle!");
            GotoState("idle");
            return;
        }
        if ((left && Says(LeftFist(), "IsSmackingFists")) || (right && Says(RightFist(), "IsSmackingFists")))
            m_step = 2;
        else if (AllResolving(left, right))
            m_step = 3;
    }
    void UpdateSmack()
    {
        const bool left = LeftUsable(), right = RightUsable();
        if (!left && !right)
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::StateFistsTogether::UpdateSmack",
                  "fists smacking, but fists invalid, going to idle!");
            GotoState("idle");
            return;
        }
        if (AllResolving(left, right))
            m_step = 3;
    }
    void UpdateResolve()
    {
        if (BothDone(LeftUsable(), RightUsable()))
            GotoState("idle");
    }
};

// "throwhands": each fist is hurled across the screen; the boss idles again
// once neither is still flying.
class StateThrowHands : public StateFistsBase
{
public:
    explicit StateThrowHands(Mothership& owner) : StateFistsBase(owner, "throwhands", true) {}
    void PostTick(float) override
    {
        RefreshHealth();
        if (m_step == 0)
            m_step = 1;
        else if (m_step == 1)
            UpdateFistsTravel();
    }

private:
    void UpdateFistsTravel()
    {
        const bool left = LeftUsable(), right = RightUsable();
        if (!left && !right)
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::StateThrowHands::UpdateFistsTravel",
                  "fists traveling, but fists invalid, going to idle!");
            GotoState("idle");
            return;
        }
        if (left)
            m_owner.UpdateLeftFistHealth(LeftFist());
        if (right)
            m_owner.UpdateRightFistHealth(RightFist());
        if (BothDone(left, right))
            GotoState("idle");
    }
};

// "extractsmack": the tractor beams go up on the first PostTick; after at
// least a second the boss idles again once the last beam is gone.
class StateExtractSmack : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void PostTick(float dt) override;
    bool CanLaunchProbes() const override { return true; }

private:
    bool m_beamsSpawned = false;
    float m_timer = 1.0f;
};

void StateExtractSmack::OnEnter(const char*)
{
    m_beamsSpawned = false;
    m_timer = 1.0f;
}

void StateExtractSmack::PostTick(float dt)
{
    if (!m_beamsSpawned)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::StateExtractSmack::PostTick",
              "[ GMA ] Attempting to spawn Tractor beams");
        m_owner.SpawnTractorBeams();
        m_beamsSpawned = true;
    }
    if (m_timer > 0.0f)
        m_timer -= dt;
    if (m_timer <= 0.0f && !m_owner.HasTractorBeams())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::StateExtractSmack::PostTick",
              "[ GMA ] tractor beams no longer present, exiting to idle!");
        GotoState("idle");
    }
}

void StateExtractSmack::OnExit(const char*) { SendFinishedAttacking("extractsmack"); }

// "ingamesequencedeath": the story's death, held on its clip; the boss drags
// the players' characters along while it is on top.
class StateInGameSequenceDeath : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void PostTick(float dt) override;
};

void StateInGameSequenceDeath::OnEnter(const char*)
{
    m_owner.PlayAnim("death1");
    m_owner.EnableShieldCollisionShape("dragfallshape", true);
}

void StateInGameSequenceDeath::PostTick(float)
{
    NotifyDraggerDragging(true);
    m_owner.IsAnimAtEnd();
}

void StateInGameSequenceDeath::OnExit(const char*) { NotifyDraggerDragging(false); }
}  // namespace KyMothershipStatesLocal
}  // namespace


bool KyBossMothershipMainStateMachineComponent::StateBase::RequestAngryMode()
{
    GotoState("orbitalslamangrymodeintro");
    return true;
}

bool KyBossMothershipMainStateMachineComponent::StateBase::StartInGameSequenceDeath()
{
    GotoState("ingamesequencedeath");
    return true;
}

void KyBossMothershipMainStateMachineComponent::StateBase::GotoState(const char* name) { KyStateMachineUtils::GotoState(m_owner.GetStateStack(), name); }

void KyBossMothershipMainStateMachineComponent::StateBase::ChangeToNextState()
{
    static constexpr const char* kFunction = "KyBossMothershipMainStateMachineComponent::KyBossMothershipMainStateMachineComponent::StateBase::ChangeToNextState";
    KyBossMothershipMainStateMachineComponent::tStateRequest& request = m_owner.StateRequest();
    switch (request.type)
    {
    case KyBossMothershipMainStateMachineComponent::kRequestIdle:
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "[ GMA ] Changing state to next state kIdle");
        GotoState("idle");
        request.Clear();
        return;
    case KyBossMothershipMainStateMachineComponent::kRequestOrbitalSlam:
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "[ GMA ] Changing state to next state kOrbitalSlam");
        GotoState("orbitalslam");
        request.Clear();
        return;
    case KyBossMothershipMainStateMachineComponent::kRequestExtractSmack:
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "[ GMA ] Changing state to next state kExtractSmack");
        GotoState("extractsmack");
        request.Clear();
        return;
    case KyBossMothershipMainStateMachineComponent::kRequestFistsTogether:
    case KyBossMothershipMainStateMachineComponent::kRequestThrowHands:
    {
        const char* name = request.type == KyBossMothershipMainStateMachineComponent::kRequestFistsTogether ? "fiststogether" : "throwhands";
        if (auto* state = static_cast<StateBase*>(m_owner.GetStateStack().FindState(name)))
            state->SetParameters(request.data);
        GotoState(name);
        request.Clear();
        return;
    }
    default:
        request.Clear();
        GotoState("idle");
        return;
    }
}

void KyBossMothershipMainStateMachineComponent::StateBase::NotifyDraggerDragging(bool dragging)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    namespace Msg = KyMothershipStatesLocal::MothershipStateMsg;
    KyEntityMessage message(dragging ? Msg::DraggerDragging : Msg::DraggerNotDragging);
    message.SetArgument(m_owner.GetEntityHandle());
    entities->SendMsgToSubscribers(message);
}

void KyBossMothershipMainStateMachineComponent::StateBase::SendFinishedAttacking(const char* attack)
{
    KyEntityMessage message(KyMothershipStatesLocal::MothershipStateMsg::FinishedAttacking);
    message.SetArgument(m_owner.GetEntityHandle());
    message.SetResult(KyHash(attack));
    m_owner.SendMsgToEntity(message);
}

void KyMothershipStates::AddStates(KyBossMothershipMainStateMachineComponent& machine, KyStateStack& stack)
{
    IBaseState* states[KyBossMothershipMainStateMachineComponent::kStateCount] = {
        new KyMothershipStatesLocal::StateSpawn(machine),
        new KyMothershipStatesLocal::StateArrival(machine),
        new KyMothershipStatesLocal::StateIdle(machine),
        new KyMothershipStatesLocal::StateShudderBody(machine),
        new KyMothershipStatesLocal::StateDeath(machine),
        new KyMothershipStatesLocal::StateAngryModeIntro(machine),
        new KyMothershipStatesLocal::StateBodyAttack(machine, "orbitalslam"),
        new KyMothershipStatesLocal::StateExtractSmack(machine),
        new KyMothershipStatesLocal::StateFistsTogether(machine),
        new KyMothershipStatesLocal::StateThrowHands(machine),
        new KyMothershipStatesLocal::StateInGameSequenceDeath(machine),
    };
    for (int32_t i = 0; i < KyBossMothershipMainStateMachineComponent::kStateCount; ++i)
        stack.AddState(KyBossMothershipMainStateMachineComponent::kStateNames[i], states[i]);
}
