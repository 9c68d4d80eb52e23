// The probe launcher and its six states: hidden until the mothership starts
// it, it appears, drops a clone, closes its hatch and hides again; the
// visits of scanned-out probes are kept apart from the states.
#include "game/actors/bosses/KyBossMothershipProbeLauncherStateMachineComponent.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KyHealthUtils.h"

// Runs one attack as a chain of states and, beside it, a list of probe visits that is worked
// through whatever the state. The mothership's message only raises m_startAttackPending; the next
// unpaused "PostTick" hands the start to the state on top, and from there the ends of the
// animations drive appear, clonedrop, closehatch and back to hiddenaway. Probes enter m_homeProbes
// by being launched here or by announcing themselves. They leave it by dying, departing or
// arriving. The visit messages fill m_newVisitors and m_departedProbes, and UpdateVisits folds
// both into the home list once per "PostTick".
KY_DEFINE_TYPE_RECORD(KyBossMothershipProbeLauncherStateMachineComponent,
                      KyBaseBossMothershipAppendageStateMachineComponent::GetStaticType())

// The state base: PostTick is run at each unpaused "PostTick"; OnStartAttack
// when the mothership has started the launcher; OnSwitchBackToLauncherSide
// when another launcher asks the launchers back to their sides.
class KyBossMothershipProbeLauncherStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyBossMothershipProbeLauncherStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }
    // True from a state that takes the start. HandlePostTick does not read the result and drops
    // the pending start either way, so a state that keeps this default loses the start rather than
    // delaying it.
    virtual bool OnStartAttack() { return false; }
    virtual void OnSwitchBackToLauncherSide() {}

protected:
    KyBossMothershipProbeLauncherStateMachineComponent& m_owner;
};

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace ProbeLauncherLocal
{
using Launcher = KyBossMothershipProbeLauncherStateMachineComponent;
using StateBase = Launcher::StateBase;

// The ids are compile-time constants because HandleMessage uses them as case labels; two names in
// that switch with the same hash would fail to compile.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t InitializeForAttack = KyHash::Compute("Appendage.InitializeForAttack");
constexpr uint32_t NotifyToExpectVisitor = KyHash::Compute("NotifyToExpectVisitor");
constexpr uint32_t GetProbeLauncherThatSpawnedMe = KyHash::Compute("GetProbeLauncherThatSpawnedMe");
constexpr uint32_t NotifyNoLongerArriving = KyHash::Compute("NotifyNoLongerArriving");
constexpr uint32_t SetNumberOfProbesAllowedToSpawn = KyHash::Compute("SetNumberOfProbesAllowedToSpawn");
constexpr uint32_t RequestSwitchBackToLauncherSide = KyHash::Compute("RequestSwitchBackToLauncherSide");
// Sent to a probe by UpdateVisits; the other ids here are ones the launcher receives.
constexpr uint32_t DespawnDueToCustom = KyHash::Compute("RequestDespawnDueToCustom");
// PostInitialize and RemoveEntity both walk this array, so an id added here is subscribed and
// dropped again without further changes.
constexpr uint32_t kSubscriptions[] = {PostTick, GetProbeLauncherThatSpawnedMe, RequestSwitchBackToLauncherSide};

void Play(Launcher& launcher, const char* label)
{
    KyGameEntityUtils::PlayEntityAnimation(launcher.GetEntityHandle(), label, true);
}

// The pose's animation has stopped or stands on its last frame (which stops it).
bool AnimStopped(const Launcher& launcher)
{
    // The order matters: the last-frame check comes first because it is the one that stops the
    // clip. The second check catches a clip that had already stopped before this call.
    const KyEntityHandle& own = launcher.GetEntityHandle();
    return KyGameEntityUtils::IsEntityAnimationAtEnd(own) || KyGameEntityUtils::IsEntityAnimationStopped(own);
}

// Fits the member ApplyEvent to the plain function pointer that Replay takes; the context is the
// launcher that ReadEvents passes as this. The member's false for a foreign event is dropped here,
// so such an event is skipped.
void ApplyEvent(void* context, const uint8_t* data, size_t size) { static_cast<Launcher*>(context)->ApplyEvent(data, size); }

class StateInitialize : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->m_gravityEnabled = false;
            // Changing m_gravityEnabled is followed by this call so that the collision component
            // works the new flag into its gravity scale.
            collision->UpdateGravityScale();
            collision->SetStepSyncEnabled(false);
        }
        m_owner.ChangeStateIfDifferent("hiddenaway");
    }
};

class StateHiddenAway : public StateBase
{
public:
    using StateBase::StateBase;
    // Hiding and switching the body off go together, and OnExit undoes both. Whichever state
    // follows, death included, starts visible and with an active body, so the other states need
    // not restore either.
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (KyEntity* entity = m_owner.GetEntity())
            entity->SetVisible(false);
        m_owner.SetBodyActive(false);
    }
    void OnExit(const char* next) override
    {
        (void)next;
        if (KyEntity* entity = m_owner.GetEntity())
            entity->SetVisible(true);
        m_owner.SetBodyActive(true);
    }
    // The one state that accepts a start. A start delivered during appear, clonedrop, closehatch
    // or death does not restart the cycle.
    bool OnStartAttack() override
    {
        m_owner.ChangeStateIfDifferent("appear");
        return true;
    }
};

class StateAppear : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        Play(m_owner, "appear");
    }
    void Tick(float dt) override
    {
        (void)dt;
        if (AnimStopped(m_owner))
            m_owner.ChangeStateIfDifferent("clonedrop");
    }
};

class StateCloneDrop : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        Play(m_owner, "clonedrop");
        // Frames count from 1, so 0 matches no real frame and a release frame of 1 still fires on
        // a new visit to this state.
        m_lastFrame = 0;
    }
    void PostTick(float dt) override
    {
        (void)dt;
        const KyEntity* entity = m_owner.GetEntity();
        if (entity == nullptr)
            return;
        // The frame of the pose's animation ("guy"), counted from 1.
        const int32_t frame = KyGameEntityUtils::GetEntityCurrentFrame(m_owner.GetEntityHandle());
        // Several ticks can show the same animation frame, so the second test limits the drop to
        // the first of them. With a release frame of 12 and ticks that see 11, 12, 12, 13, the
        // clone leaves on the second tick; on the third, m_lastFrame is already 12.
        if (frame == m_owner.GetCloneReleaseFrame() && frame != m_lastFrame)
        {
            const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
            // The attack's own clone starts at the launcher's position, while the probes start at
            // the lower drop point, the same point at which UpdateVisits takes visitors and leaves
            // their clones.
            m_owner.ReleaseClone(at);
            m_owner.LaunchProbes(Math::KyVector2(at.x, at.y + Launcher::kDropPointOffsetY));
        }
        // Stored after the comparison; stored before it, the frame would always equal itself and
        // nothing would be released.
        m_lastFrame = static_cast<int16_t>(frame);
        if (AnimStopped(m_owner))
            m_owner.ChangeStateIfDifferent("closehatch");
    }

private:
    int16_t m_lastFrame = 0;
};

class StateCloseHatch : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        Play(m_owner, "hatchclose");
    }
    void Tick(float dt) override
    {
        (void)dt;
        if (!AnimStopped(m_owner))
            return;
        // Cleared before the report, so that a new start sent in answer to the report stays
        // pending and reaches hiddenaway at a later "PostTick". A start that came in while the
        // attack was still running is discarded here.
        m_owner.ClearStartAttackPending();
        m_owner.NotifyControllingEntityThatActionFinished();
        m_owner.ChangeStateIfDifferent("hiddenaway");
    }
};

// Takes the appendage base rather than the launcher because it is handed to the shared
// KyAppendageDeathState as its callback.
void PlayDeathClip(KyBaseBossMothershipAppendageStateMachineComponent& launcher)
{
    KyGameEntityUtils::PlayEntityAnimation(launcher.GetEntityHandle(), "destroyed", true);
}
}  // namespace ProbeLauncherLocal

KyBossMothershipProbeLauncherStateMachineComponent::KyBossMothershipProbeLauncherStateMachineComponent() = default;

KyBossMothershipProbeLauncherStateMachineComponent::~KyBossMothershipProbeLauncherStateMachineComponent() = default;

KyComponentBase* KyBossMothershipProbeLauncherStateMachineComponent::Create()
{
    return CreateBody<KyBossMothershipProbeLauncherStateMachineComponent>();
}

KyComponentBase* KyBossMothershipProbeLauncherStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyBossMothershipProbeLauncherStateMachineComponent>(source);
}

bool KyBossMothershipProbeLauncherStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the release frame at its default of 1. With an
    // element present, a failure in the base is returned as false and the launcher's own setting
    // is not read.
    if (!KyBaseBossMothershipAppendageStateMachineComponent::ReadXml(element) || element == nullptr)
        return element == nullptr;
    KyStateMachineUtils::ReadXmlInt(element, "clonereleaseframe", m_cloneReleaseFrame);
    return true;
}

void KyBossMothershipProbeLauncherStateMachineComponent::BuildStates()
{
    using namespace ProbeLauncherLocal;
    // "initialize" stands for the whole set, so a second PostInitialize on the same component does
    // not add the states twice. A state added below must therefore be added together with the
    // others.
    if (m_states->FindState("initialize") != nullptr)
        return;
    m_states->AddState("initialize", new StateInitialize(*this));
    m_states->AddState("hiddenaway", new StateHiddenAway(*this));
    m_states->AddState("appear", new StateAppear(*this));
    m_states->AddState("clonedrop", new StateCloneDrop(*this));
    m_states->AddState("closehatch", new StateCloseHatch(*this));
    m_states->AddState("death", new KyAppendageDeathState<StateBase>(*this, PlayDeathClip, false, false));
}

void KyBossMothershipProbeLauncherStateMachineComponent::PostInitialize()
{
    KyBaseBossMothershipAppendageStateMachineComponent::PostInitialize();
    // m_subscribed keeps a repeated PostInitialize from subscribing again, and tells RemoveEntity
    // whether there is anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_owner.IsNull() && !m_subscribed)
    {
        // The base subscribes "PostTick" itself; a repeated subscription is harmless.
        for (uint32_t id : ProbeLauncherLocal::kSubscriptions)
            entities->SubscribeToMsg(m_owner, id);
        m_subscribed = true;
    }
    // The states must exist before the change to "initialize", which moves straight on to
    // "hiddenaway" from its OnEnter.
    BuildStates();
    m_states->ChangeState("initialize", 0.0f, true);
}

void KyBossMothershipProbeLauncherStateMachineComponent::RemoveEntity()
{
    SetCameraTarget(false, 0.5f);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        // "PostTick" is left out because the base holds that subscription too and is still to run
        // its own RemoveEntity below.
        for (uint32_t id : ProbeLauncherLocal::kSubscriptions)
            if (id != ProbeLauncherLocal::PostTick)
                entities->UnSubscribeToMsg(m_owner, id);
        m_subscribed = false;
    }
    // The handles of this life are dropped, so a launcher that is initialized again does not claim
    // probes from before.
    m_homeProbes.clear();
    m_newVisitors.clear();
    m_departedProbes.clear();
    KyBaseBossMothershipAppendageStateMachineComponent::RemoveEntity();
}

void KyBossMothershipProbeLauncherStateMachineComponent::Tick(float dt)
{
    if (GetEntity() != nullptr)
        m_states->Update(dt);
}

// --- visits and clones ---------------------------------------------------------------

void KyBossMothershipProbeLauncherStateMachineComponent::ReleaseClone(const Math::KyVector2& point)
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const KyEntityHandle clone = KyRequestSpawnEnemyMessageDefs::Send(kCloneTemplate, 5, false, true, point, 0, "");
    // The handle can be invalid, or valid with no entity behind it; in both cases there is nothing
    // to set a depth on.
    if (KyEntity* spawned = clone.IsValid() ? clone.Get() : nullptr)
        spawned->SetDepth(entity->GetDepth() + kCloneDepthOffset);
    // Counts drops, not clones that came into being: it rises even when the spawn request returned
    // an invalid handle. m_probesLaunched differs in that it counts valid handles only.
    ++m_clonesReleased;
    KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipProbeLauncherStateMachineComponent::ReleaseClone",
          "[ Probe Launcher ] dropped an evil clone at (%.2f, %.2f)%s", point.x, point.y,
          clone.IsValid() ? "" : " but nobody spawned it");
}

void KyBossMothershipProbeLauncherStateMachineComponent::LaunchProbes(const Math::KyVector2& point)
{
    // A peer without authority launches nothing, whatever count it holds.
    if (GetEntity() == nullptr || !HasLocalAuthority())
        return;
    // The count is not used up by launching, so each attack launches that many again until the
    // mothership sends another number. Zero or a negative count launches none.
    for (int32_t i = 0; i < m_probesAllowedToSpawn; ++i)
    {
        const KyEntityHandle probe = KyRequestSpawnEnemyMessageDefs::Send(kProbeCategory, 1, false, true, point, 0, "");
        KyLog(kLogStatus, g_logChannelDefault, "KyBossMothershipProbeLauncherStateMachineComponent::LaunchProbes",
              "[ Probe Launcher ] launched a probe at (%.2f, %.2f)%s", point.x, point.y,
              probe.IsValid() ? "" : " but nobody spawned it");
        if (!probe.IsValid())
            continue;
        // Its home from now on: the probe finds it with
        // "GetProbeLauncherThatSpawnedMe"; the player joins the visit when
        // the probe announces it.
        m_homeProbes.push_back({probe, KyEntityHandle()});
        ++m_probesLaunched;
    }
}

void KyBossMothershipProbeLauncherStateMachineComponent::UpdateVisits()
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // Newcomers join before the departed are removed, so a probe that announced itself and left
    // again between two updates ends up outside the list. In the reverse order its entry would
    // stay behind.
    m_homeProbes.insert(m_homeProbes.end(), m_newVisitors.begin(), m_newVisitors.end());
    m_newVisitors.clear();
    // A departure removes the whole entry, also for a probe launched here, so this launcher no
    // longer answers "GetProbeLauncherThatSpawnedMe" for it.
    for (const KyEntityHandle& departed : m_departedProbes)
        m_homeProbes.erase(std::remove_if(m_homeProbes.begin(), m_homeProbes.end(),
                                          [&](const ProbeVisit& v) { return v.probe == departed; }),
                           m_homeProbes.end());
    m_departedProbes.clear();
    // Dead probes go before the distance check, so a probe killed close to the hatch leaves no
    // clone.
    m_homeProbes.erase(std::remove_if(m_homeProbes.begin(), m_homeProbes.end(),
                                      [](const ProbeVisit& v) { return !KyHealthUtils::IsAlive(v.probe); }),
                       m_homeProbes.end());
    const Math::KyVector2 drop(entity->GetPosition().x, entity->GetPosition().y + kDropPointOffsetY);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Walking from the back keeps the remaining indices right when an entry is erased: taking
    // entry 2 of 4 moves entry 3 down, and that one has already been looked at.
    for (size_t i = m_homeProbes.size(); i-- > 0;)
    {
        // A copy, because the entry is erased from the vector further down.
        const ProbeVisit visit = m_homeProbes[i];
        const KyEntity* probe = visit.probe.IsValid() ? visit.probe.Get() : nullptr;
        // The player test is what lets a launched probe get away. LaunchProbes puts it exactly on
        // the drop point, and this runs later in the same "PostTick", so at distance 0 it would be
        // taken at once if an empty scannedPlayer did not exclude it.
        if (probe == nullptr || !visit.scannedPlayer.IsValid())
            continue;
        const float dx = probe->GetPosition().x - drop.x;
        const float dy = probe->GetPosition().y - drop.y;
        // Compares squares and so needs no root. A probe 0.6 across and 0.4 down gives 0.36 + 0.16
        // = 0.52 and is taken; at 0.6 and 0.5 the sum is 0.61 and it flies on. Exactly 0.5625
        // counts as arrived.
        if (dx * dx + dy * dy > kArrivalRadiusSquared)
            continue;
        if (entities != nullptr)
        {
            KyEntityMessage despawn(ProbeLauncherLocal::DespawnDueToCustom);
            entities->SendMsg(visit.probe, despawn);
        }
        m_homeProbes.erase(m_homeProbes.begin() + static_cast<std::ptrdiff_t>(i));
        ReleaseClone(drop);
    }
}

void KyBossMothershipProbeLauncherStateMachineComponent::HandlePostTick(float dt, bool paused)
{
    // The base's share runs even when paused; the state, the visits and the event replay below
    // wait for the pause to end.
    HandleBasePostTick(dt, paused);
    if (GetEntity() == nullptr || paused)
        return;
    if (auto* top = TopStateAs<StateBase>())
    {
        top->PostTick(dt);
        // The pending start is looked at after the state's own PostTick. If there is no state on
        // top, the flag stays set and is tried again at the next tick.
        if (m_startAttackPending)
        {
            top->OnStartAttack();
            m_startAttackPending = false;
        }
    }
    // Runs after the state, so probes launched in this tick are already in the home list.
    UpdateVisits();
    // The peer with authority is the one that sends these events, so it does not read them back.
    if (!HasLocalAuthority())
        ReadEvents();
}

// --- network -------------------------------------------------------------------------

void KyBossMothershipProbeLauncherStateMachineComponent::SetProbesAllowedToSpawn(int32_t count)
{
    // The new count is stored on any peer, but it is sent only when it differs from the old one
    // and this peer has authority; repeating the same number causes no traffic.
    const bool changed = count != m_probesAllowedToSpawn;
    m_probesAllowedToSpawn = count;
    const KyEntity* entity = GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (!changed || entity == nullptr || channel == nullptr || !HasLocalAuthority())
        return;
    uint8_t body[kEventSize];
    KyMemoryBufferOutputStream stream(body, sizeof(body));
    // One byte of kind and four of count fill the five bytes of kEventSize. A longer body needs
    // kEventSize raised, since it sizes the buffer here and the check in ApplyEvent.
    stream.WriteU8(kEventProbesAllowed);
    stream.WriteU32(uint32_t(count));
    channel->Send(*entity, uint8_t(GetSerial()), body, stream.GetLength());
}

void KyBossMothershipProbeLauncherStateMachineComponent::ReadEvents()
{
    // Replay starts at the stored cursor and returns the new one, so events already applied are
    // not applied again at the next tick.
    if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
        m_eventCursor = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_eventCursor,
                                                     ProbeLauncherLocal::ApplyEvent, this);
}

bool KyBossMothershipProbeLauncherStateMachineComponent::ApplyEvent(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kEventSize || data[0] != kEventProbesAllowed)
        return false;
    uint32_t count = 0;
    // The lowest byte comes first: after the kind byte, 3 0 0 0 gives 3, and 0 1 0 0 gives 256.
    // The cast back to signed restores a negative count as well.
    for (int i = 0; i < 4; ++i)
        count |= uint32_t(data[1 + i]) << (8 * i);
    m_probesAllowedToSpawn = int32_t(count);
    return true;
}

// --- messages ------------------------------------------------------------------------

int32_t KyBossMothershipProbeLauncherStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace ProbeLauncherLocal;
    switch (message.GetId())
    {
    case PostTick:
        // The pause flag travels in the message's result slot, next to the time step in the
        // argument.
        HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
        // Reported as not handled although the tick has been run.
        return kMsgResultNotHandled;
    case InformDeath:
        // The controlling entity takes its damage before the change to the death state.
        DamageControllingEntity(message.GetArgument<KyEntityHandle>());
        m_states->ChangeState("death", 0.0f, true);
        return kMsgResultHandled;
    case NotifyToExpectVisitor:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle probe = message.GetArgument<KyEntityHandle>();
        // Here the result slot is an input: it carries the scanned player.
        const KyEntityHandle player = message.GetResult<KyEntityHandle>();
        auto home = std::find_if(m_homeProbes.begin(), m_homeProbes.end(),
                                 [&](const ProbeVisit& v) { return v.probe == probe; });
        // A probe launched here already has an entry with an empty player, so the player is filled
        // in. A probe from elsewhere waits in m_newVisitors, so the home list does not grow in the
        // middle of a walk over it.
        if (home != m_homeProbes.end())
            home->scannedPlayer = player;
        else
            m_newVisitors.push_back({probe, player});
        return kMsgResultHandled;
    }
    case GetProbeLauncherThatSpawnedMe:
    {
        const KyEntityHandle probe = message.GetArgument<KyEntityHandle>();
        // The question goes to all launchers. One that finds an answer already in the result
        // leaves it alone, so the first launcher that knows the probe wins; one that does not know
        // it leaves the result empty for the others.
        if (!message.GetResult<KyEntityHandle>().IsValid() && probe.IsValid() &&
            std::any_of(m_homeProbes.begin(), m_homeProbes.end(), [&](const ProbeVisit& v) { return v.probe == probe; }))
            message.SetResult(m_owner);
        return kMsgResultHandled;
    }
    case NotifyNoLongerArriving:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_departedProbes.push_back(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    case SetNumberOfProbesAllowedToSpawn:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        SetProbesAllowedToSpawn(message.GetArgument<int32_t>());
        return kMsgResultHandled;
    case RequestSwitchBackToLauncherSide:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The argument names the launcher that asked, which is itself a subscriber and must not
        // react to its own request.
        if (message.GetArgument<KyEntityHandle>() != m_owner)
            if (auto* top = TopStateAs<StateBase>())
                top->OnSwitchBackToLauncherSide();
        return kMsgResultHandled;
    case InitializeForAttack:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        HandleAppendageInitializeForAttack(message.GetArgument<KyAppendageReInitializeData>());
        // The start itself waits for "PostTick", after the appendage has taken over the new data.
        m_startAttackPending = true;
        return kMsgResultHandled;
    default: return KyBaseBossMothershipAppendageStateMachineComponent::HandleMessage(message);
    }
}

// The appendage's list and the launcher's own.
KY_DEFINE_HANDLED_MESSAGES_WITH(KyBossMothershipProbeLauncherStateMachineComponent,
                                (KyBaseBossMothershipAppendageStateMachineComponent::HandledMessages()),
                                ProbeLauncherLocal::PostTick, ProbeLauncherLocal::InformDeath,
                                ProbeLauncherLocal::NotifyToExpectVisitor, ProbeLauncherLocal::GetProbeLauncherThatSpawnedMe,
                                ProbeLauncherLocal::NotifyNoLongerArriving,
                                ProbeLauncherLocal::SetNumberOfProbesAllowedToSpawn,
                                ProbeLauncherLocal::RequestSwitchBackToLauncherSide, ProbeLauncherLocal::InitializeForAttack)
