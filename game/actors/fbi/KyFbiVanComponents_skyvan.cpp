// The sky van's body: it flies at the speed its pilot sends and turns to its
// tilt, asks for agents on the way, and once shot down falls and bursts where
// it first meets the ground.
#include "game/actors/fbi/KyFbiVanComponents_local.h"

// Turns messages into stored values and requests, and carries the requests out at a fixed point of
// the frame. SetSpawnInfo starts the fly state and InformDeath the death state. In Tick these
// drive the collision body and raise spawn or blast requests; HandlePostTick then serves the
// requests, applies a new depth, moves the separate van clip onto the entity and runs the top
// state's PostTick. The death state waits for the flag HandlePostTick sets after the blast before
// it asks for the despawn.
KY_DEFINE_TYPE_RECORD(KyFbiSkyVanStateMachineComponent, KyComponentBase::GetStaticType())

using SkyVan = KyFbiSkyVanStateMachineComponent;
using Van = KyFbiVanStateMachineComponent;
using namespace KyFbiVanLocal;

namespace
{
// The layer the van clip is drawn on, and how far in front of the entity.
constexpr int32_t kSkyVanClipLayer = 1;
// Used when the clip is first placed and again when the depth changes; both need the same offset,
// or the clip would shift against the entity.
constexpr int32_t kSkyVanClipDepth = 2;
constexpr int32_t kSkyVanPhysicalVolume = 0;

}  // namespace

// --- the states -------------------------------------------------------------------------------

class SkyVan::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(SkyVan& owner) : m_owner(owner) {}
    // Called from HandlePostTick, which casts the top state to StateBase without a check, so a
    // state put on this stack must derive from this class.
    virtual void PostTick(float dt) { (void)dt; }

protected:
    SkyVan& m_owner;
    void SetGravity(bool on, bool suppressed) const
    {
        KyComponentCollision* collision = m_owner.GetCollision();
        if (collision == nullptr)
            return;
        // suppressed wins over on: SetGravity(true, true) clears the flag just as
        // SetGravity(false, true) does.
        collision->m_gravityEnabled = on && !suppressed;
        collision->UpdateGravityScale();
    }
};

// "fly": the van moves at the speed its AI sends, turns towards its tilt,
// and asks for agents every spawn cooldown.
class SkyVan::StateFly final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.PlayLabel("idle", false);
        SetGravity(false, true);
        KyDuvevRideMessage::SetStateMachineAllowRide(m_owner.GetEntityHandle(), m_owner.GetEntityHandle(), false);
        // A full cooldown passes before the first request.
        m_spawnTimer = m_owner.GetSpawnCooldown();
    }
    void Tick(float dt) override
    {
        // Set on each tick from the stored speed, because the pilot does not send a new one on
        // every tick.
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->SetMoveVelocity(m_owner.GetSpeed());
        m_owner.Tilt(dt);
        if (m_spawnTimer > 0.0f)
            m_spawnTimer -= dt;
        // With a cooldown of 3 and steps of 0.5 the request comes on the sixth tick. The timer
        // restarts at the full cooldown without carrying over any overshoot; a cooldown of zero or
        // less asks on every tick.
        if (m_spawnTimer <= 0.0f)
        {
            m_owner.RequestSpawn();
            m_spawnTimer = m_owner.GetSpawnCooldown();
        }
    }
    float m_spawnTimer = 0.0f;
};

// "death": the van falls; its first ground contact asks for the blast, and
// once the blast is out it is removed.
class SkyVan::StateDeath final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_owner.PlayLabel("die", false);
        // BuildStates makes the state object once, so its flags are set again on each entry.
        m_falling = true;
        m_zeroHealthParticleDone = false;
        m_groundParticleDone = false;
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            collision->GetInterface().SetBodyActive(true);
            collision->SetStepSyncEnabled(true);
            collision->GetInterface().SetVolumeMaskBits(kSkyVanPhysicalVolume, 0x1, true);
        }
        SetGravity(true, false);
        // A non-zero fall gravity replaces the ordinary one: the flag just set is cleared again
        // and the value goes out as a stat modifier. With zero the body keeps its ordinary
        // gravity.
        if (m_owner.GetDeathFallGravity() != 0.0f)
        {
            SetGravity(true, true);
            KyStatModifier modifier;
            modifier.stat = VanMsg::LowerFallGravity;
            modifier.SetFloat(m_owner.GetDeathFallGravity());
            KyStatModifierMessage::Apply(m_owner.GetEntityHandle(), &modifier, true, true);
        }
    }
    void Tick(float dt) override
    {
        if (m_falling)
        {
            m_owner.Tilt(dt);
            const KyComponentCollision* collision = m_owner.GetCollision();
            // A missing collision component counts as a landing, since no contact could be
            // reported and the van would stay in its fall for good.
            if (collision == nullptr || collision->GetContacts().m_onGround || collision->GetContacts().m_hadContact)
            {
                m_owner.RequestBlast();
                m_owner.PlayLabel("impact", false);
                m_falling = false;
            }
            return;
        }
        // Reached on a tick after the landing, once HandlePostTick has served the blast request.
        // The flag is also set on peers that throw no grenade, so they come through here too.
        if (m_owner.IsBlastFired() && m_owner.GetEntityHandle().IsValid())
        {
            KyEntityMessage despawn(VanMsg::DespawnDueToDeath);
            m_owner.SendMsgToEntity(despawn);
        }
    }
    void PostTick(float dt) override
    {
        (void)dt;
        if (!m_zeroHealthParticleDone)
        {
            // The latch is set before the name is tested, so an empty name is dealt with once.
            // This effect comes on the state's first PostTick, the ground effect on the first one
            // after the fall has ended.
            m_zeroHealthParticleDone = true;
            if (!m_owner.GetZeroHealthParticle().IsEmpty())
                KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), m_owner.GetZeroHealthParticle(),
                                                   "KyFbiSkyVanStateMachineComponent::StateDeath::PostTick");
        }
        if (!m_falling && !m_groundParticleDone)
        {
            m_groundParticleDone = true;
            if (!m_owner.GetGroundParticle().IsEmpty())
                KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), m_owner.GetGroundParticle(),
                                                   "KyFbiSkyVanStateMachineComponent::StateDeath::PostTick");
        }
    }
    bool m_falling = false;
    bool m_zeroHealthParticleDone = false;
    bool m_groundParticleDone = false;
};

// --- the component ----------------------------------------------------------------------------

SkyVan::KyFbiSkyVanStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>()), m_riders(RiderLists::Take(kRiderRoom))
{
}

SkyVan::~KyFbiSkyVanStateMachineComponent()
{
    // The rider list was taken from RiderLists in the constructor and goes back there, so m_riders
    // must not be used after this.
    RiderLists::Give(std::move(m_riders));
    if (m_vanClip.GetId() != 0)
        m_vanClip.RemoveFromParentAndRelease();
}

KyComponentBase* SkyVan::Create() { return new (std::nothrow) KyFbiSkyVanStateMachineComponent(); }

KyComponentBase* SkyVan::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        // Copies the settings ReadXml fills, so a setting added there needs its line here too.
        // Requests, riders and the clip belong to one van and are not copied here. The casts rely
        // on source and copy both being of this type.
        const auto* from = static_cast<const SkyVan*>(source);
        auto* to = static_cast<SkyVan*>(copy);
        to->m_spawnCooldown = from->m_spawnCooldown;
        to->m_spawnables = from->m_spawnables;
        to->m_spawnSound = from->m_spawnSound;
        to->m_zeroHealthParticle = from->m_zeroHealthParticle;
        to->m_groundParticle = from->m_groundParticle;
        to->m_deathFallGravity = from->m_deathFallGravity;
    }
    return copy;
}

bool SkyVan::ReadXml(const tinyxml2::XMLElement* element)
{
    // A missing element is no failure; the fields keep the values they have.
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    KyStateMachineUtils::ReadXmlFloat(element, "spawncooldown", m_spawnCooldown);
    // A failure here fails the whole read and leaves the names and the fall gravity below unread.
    if (!KyFbiVanStateMachineComponent::ReadSpawnables(element, m_spawnables))
        return false;
    KyStateMachineUtils::ReadXmlName(element, "spawnsound", m_spawnSound);
    KyStateMachineUtils::ReadXmlName(element, "zerohpparticle", m_zeroHealthParticle);
    KyStateMachineUtils::ReadXmlName(element, "deathgroundcollideparticle", m_groundParticle);
    KyStateMachineUtils::ReadXmlFloat(element, "deathlowerfallgravity", m_deathFallGravity);
    return true;
}

KyComponentCollision* SkyVan::GetCollision() const
{
    const KyEntity* entity = VanResolve(m_owner);
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

const char* SkyVan::GetTopStateName() const { return m_states->GetTopStateName(); }

// Null when no clip was made or it found no layer. The callers test for this, and the van then
// works without the clip.
KyMovieClipObject* SkyVan::GetVanClip() const { return m_vanClip.GetId() != 0 ? m_vanClip.Get() : nullptr; }

void SkyVan::BuildStates()
{
    // Both states are added together and removed together, so finding one tells that both are
    // there and a second call adds nothing.
    if (m_states->FindState("fly") != nullptr)
        return;
    m_states->AddState("fly", new StateFly(*this));
    m_states->AddState("death", new StateDeath(*this));
}

void SkyVan::Subscribe(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // m_subscribed keeps the calls balanced, so repeating one changes nothing. Without a manager
    // the flag stays as it was, and a later call can still do the work.
    if (entities == nullptr || on == m_subscribed)
        return;
    for (const uint32_t id : {VanMsg::PostTick, VanMsg::EnemyRemoved})
        if (on)
            entities->SubscribeToMsg(m_owner, id);
        else
            entities->UnSubscribeToMsg(m_owner, id);
    m_subscribed = on;
}

// Enters no state: the van has none until SetSpawnInfo or InformDeath arrives. A second run adds
// no subscription, state or clip, since each of these steps checks for the first.
void SkyVan::PostInitialize()
{
    Subscribe(true);
    BuildStates();
    KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    // The body moves at the speed it is given, not by the forces on it.
    if (KyComponentCollision* collision = GetCollision())
    {
        collision->m_characterMotion = true;
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
    }
    if (auto* graphic = entity->GetComponent<KyGraphicComponent>())
        if (KyMovieClipObject* clip = graphic->GetClip())
            clip->GotoAndStop(1, false);
    if (m_vanClip.GetId() != 0)
        return;
    KyMovieClipHandle::NewMovieClip(m_vanClip, kVanClip);
    KyMovieClipObject* van = GetVanClip();
    if (van == nullptr)
        return;
    van->SetVisible(true);
    // It follows the entity's world position: its pixels are drawn in world units.
    van->SetClipFlags(uint8_t(van->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    van->GotoAndStop(1, false);
    // Without the game's layers (tools, some tests) the van has nowhere to show.
    if (!KyGameEntityUtils::AddNodeToGameLayer(kSkyVanClipLayer, van, entity->GetDepth() + kSkyVanClipDepth))
        m_vanClip.Release();
}

void SkyVan::RemoveEntity()
{
    // The clip hangs in a game layer and not under the entity, so it has to be taken out
    // separately.
    if (m_vanClip.GetId() != 0)
        m_vanClip.RemoveFromParentAndRelease();
    m_states->RemoveState("fly");
    m_states->RemoveState("death");
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

void SkyVan::Tick(float dt)
{
    m_lastDt = dt;
    m_states->Update(dt);
    // The flash tints the body; the van clip takes the same tint.
    m_hurtFlash = KyStateMachineUtils::UpdateHurtFlash(m_owner, m_hurtFlash, kHurtFlashFallPerSecond, dt);
    if (KyMovieClipObject* van = GetVanClip())
    {
        // The flash is added in the proportions 1, 0.8 and 0.2, so 0.5 adds 0.5, 0.4 and 0.1. It
        // is also written at zero, which takes the tint off again.
        KyColorTransform tint;
        tint.m_add[0] = m_hurtFlash;
        tint.m_add[1] = 0.8f * m_hurtFlash;
        tint.m_add[2] = 0.2f * m_hurtFlash;
        van->SetColorTransform(tint);
    }
}

float SkyVan::TiltRate(float angle, float target, float dt)
{
    return KyStateMachineUtils::TurnRate(angle, target, dt, kMaxTiltRate, kTiltDeadZone);
}

void SkyVan::Tilt(float dt) const
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    // Gives the body a turning speed and not an angle, so the tilt is approached over several
    // ticks.
    collision->SetAngularVelocity(TiltRate(collision->GetAngle(), m_targetRotation, dt));
}

// The offset ahead takes its side from the sign of the scale, with zero counting as right. If
// kDropAhead were 3, a van at x 50 would drop at 53 facing right and at 47 facing left.
Math::KyVector2 SkyVan::DropPoint(const Math::KyVector2& van, float scaleX)
{
    return Math::KyVector2(van.x + kDropAhead * (scaleX < 0.0f ? -1.0f : 1.0f), van.y + kDropBelow);
}

void SkyVan::PlayLabel(const char* label, bool restart)
{
    // The entity's graphic plays the label at once; the van clip takes it later, in FollowVanClip.
    // If two labels are set before then, the clip shows the second.
    if (const KyEntity* entity = VanResolve(m_owner))
        if (auto* graphic = entity->GetComponent<KyGraphicComponent>())
            graphic->PlayAnim(label, restart);
    m_clipLabel = label;
    m_clipLabelChanged = true;
    m_clipLabelRestart = restart;
}

void SkyVan::SetFacing(bool right)
{
    KyEntity* entity = VanResolve(m_owner);
    // Without this test a repeated facing message would turn the van back, and the pilot sends one
    // on entering each flying state. The flip changes the sign and keeps the size: 1.5 becomes
    // -1.5.
    if (entity == nullptr || (entity->GetScale().x >= 0.0f) == right)
        return;
    entity->SetScale(-entity->GetScale().x, entity->GetScale().y);
    if (KyMovieClipObject* van = GetVanClip())
        van->SetScaleX(entity->GetScale().x);
}

int32_t SkyVan::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == VanMsg::InformHurt)
    {
        m_hurtFlash = kHurtFlashStart;
        return kMsgResultHandled;
    }
    if (id == VanMsg::RotationAngle)
    {
        const float angle = message.GetArgument<float>();
        // A value that is not finite is dropped and the last target stays, but the message still
        // counts as handled. Set2DSpeed below treats the speed the same way.
        if (std::isfinite(angle))
            m_targetRotation = angle;
        return kMsgResultHandled;
    }
    if (id == VanMsg::InformDeath)
    {
        // The killer is kept for the blast: the player who brought the van
        // down is credited with what it takes with it.
        m_killer = message.GetArgument<KyEntityHandle>();
        m_states->ChangeState("death", 0.0f, true);
        KyFbiVanStateMachineComponent::InformSpawnerDeath(m_owner, m_killer);
        return kMsgResultHandled;
    }
    // The step length comes in the message's argument and the pause flag in its result.
    if (id == VanMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == VanMsg::ZOrderChange)
    {
        // Just noted here; HandlePostTick gives it to the entity and the clip together, and of
        // several changes before then the last one counts.
        m_pendingDepth = message.GetArgument<int32_t>();
        m_depthPending = true;
        return kMsgResultHandled;
    }
    if (id == VanMsg::SetSpawnInfo)
    {
        const KyEntity* entity = VanResolve(m_owner);
        const KyComponentCollision* collision = GetCollision();
        // Entity depth plus the collision's z offset: 10 and 2 give 12. A missing part counts as
        // 0. Entering "fly" right after starts the spawn cooldown.
        m_pendingDepth = (entity != nullptr ? entity->GetDepth() : 0) + (collision != nullptr ? collision->GetZOffset() : 0);
        m_depthPending = true;
        m_states->ChangeState("fly", 0.0f, true);
        return kMsgResultHandled;
    }
    // result counts just when the rider code claims the message; otherwise the checks go on below.
    if (int32_t result = 0; KyFbiVanStateMachineComponent::HandleRiderMessage(m_owner, m_riders, message, result))
        return result;
    if (id == VanMsg::Set2DSpeed)
    {
        const Math::KyVector2 speed = message.GetArgument<Math::KyVector2>();
        if (std::isfinite(speed.x) && std::isfinite(speed.y))
            m_speed = speed;
        return kMsgResultHandled;
    }
    if (id == VanMsg::EnableEnemySpawning)
    {
        m_spawningEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == VanMsg::SetFacingDirection)
    {
        SetFacing(message.GetArgument<bool>());
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Names the ids HandleMessage tests itself, with the rider ids added by the macro; a branch added
// there belongs in this list too.
KY_DEFINE_HANDLED_MESSAGES(KyFbiSkyVanStateMachineComponent, VanMsg::InformHurt, VanMsg::RotationAngle,
                           VanMsg::InformDeath, VanMsg::PostTick, VanMsg::ZOrderChange, VanMsg::SetSpawnInfo,
                           VanMsg::Set2DSpeed, VanMsg::EnableEnemySpawning, VanMsg::SetFacingDirection,
                           KY_FBI_VAN_RIDER_MESSAGES)

void SkyVan::SendSpawnRequest()
{
    const KyEntity* entity = VanResolve(m_owner);
    if (entity == nullptr)
        return;
    const Math::KyVector2 at =
        DropPoint(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y), entity->GetScale().x);
    bool answer = true;
    // The agents drop out in front of the van.
    const KyStringFixed<64> rule = Van::ChooseSpawnRule(Van::RulesOf(m_spawnables));
    // When no rule is triggered, nothing is counted or played. HandlePostTick drops the request
    // all the same, so the next try comes with a later cooldown. The sound also needs answer to be
    // still true after the call.
    if (!KyFbiVanStateMachineComponent::TriggerSpawnRule(m_owner, rule, at, entity->GetDepth() + 1, true, false, answer))
        return;
    ++m_spawnRequests;
    if (answer && !m_spawnSound.IsEmpty())
    {
        KySoundPlayHandle sound;
        KySoundMessage::RequestPlaySound(sound, m_owner, m_owner, m_spawnSound.CStr(), true, false, false);
    }
}

void SkyVan::FireBlast()
{
    const KyEntity* entity = VanResolve(m_owner);
    // The grenade is thrown on the peer with authority alone, so several peers do not each throw
    // one.
    if (entity == nullptr || !KyStateMachineUtils::OwnerHasLocalAuthority(*this))
        return;
    // A killer that was not given or no longer resolves is replaced by the van itself as the owner
    // of the blast.
    const KyEntityHandle& owner = m_killer.IsValid() && m_killer.Get() != nullptr ? m_killer : m_owner;
    KyFbiStateMachineComponent::ThrowGrenadeFrom(m_owner, owner, kBlastGrenade,
                                                 Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y));
}

void SkyVan::FollowVanClip()
{
    KyMovieClipObject* van = GetVanClip();
    KyEntity* entity = VanResolve(m_owner);
    if (van == nullptr || entity == nullptr)
        return;
    // The clip is not a child of the entity, so position and rotation are copied by hand, after
    // the transform has been brought up to date.
    entity->UpdateTransform();
    van->SetPosition(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
    van->SetRotation(entity->GetRotation());
    if (m_clipLabelChanged && !m_clipLabel.IsEmpty())
    {
        const uint16_t frame = van->GetFrameNumberFromLabel(m_clipLabel.CStr());
        // A restart on the frame the clip already stands on first steps off it, to frame 2 from
        // frame 1 and to frame 1 from another, so that the jump to the label is a real change of
        // frame.
        if (m_clipLabelRestart && frame != 0 && van->GetCurrentFrame() == frame)
            van->GotoAndStop(frame == 1 ? 2 : 1, false);
        van->GotoAndStopLabel(m_clipLabel.CStr(), false);
        m_clipLabelChanged = false;
    }
}

int32_t SkyVan::HandlePostTick(float dt, bool paused)
{
    KyEntity* entity = VanResolve(m_owner);
    // Requests, depth and label stay pending through a pause and are served afterwards.
    if (paused || entity == nullptr)
        return kMsgResultNotHandled;
    // m_blastFired is not cleared here, so a further request throws no second grenade. It is set
    // even when FireBlast returned early, or the death state would wait without end.
    if (m_blastRequested && !m_blastFired)
    {
        FireBlast();
        m_blastRequested = false;
        m_blastFired = true;
    }
    // A request made while the AI keeps the doors shut waits for them to open.
    if (m_spawningEnabled && m_spawnRequested)
    {
        // Requests made while spawning is off collapse into one: three cooldowns passed in that
        // time still give a single call here.
        SendSpawnRequest();
        m_spawnRequested = false;
    }
    if (m_depthPending)
    {
        entity->SetDepth(m_pendingDepth);
        if (KyMovieClipObject* van = GetVanClip())
            van->SetDepth(m_pendingDepth + kSkyVanClipDepth);
        m_depthPending = false;
    }
    // Moved before the state's PostTick, so the clip is already in place when the death effects
    // are spawned.
    FollowVanClip();
    if (auto* top = static_cast<StateBase*>(m_states->GetTopState()))
        top->PostTick(dt);
    return kMsgResultHandled;
}
