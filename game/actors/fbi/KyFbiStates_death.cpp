// How an FBI agent dies: the choice of the death from its death information,
// the "death" state that plays it (pushed, hanging, falling, chained), the
// gore burst, the dropped gun, the rigged agent's explosion and the removal.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/IKyNetworkPosition.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGorePieceComponent.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyComponentInterface.h"
#include "game/components/KyPaletteComponent.h"
#include "game/components/KyTunableUtils.h"
#include "game/online/KyGoreMessage.h"

using Fbi = KyFbiStateMachineComponent;

namespace
{
// Stands for "no trigger": SelectDeathStateForTrigger turns it down at once, and a
// chainDeathTrigger with this value names no follow-up death of its own.
constexpr uint32_t kFbiInvalidHash = 0xFFFFFFFFu;
constexpr float kFbiDeathMaxSpeed = 20.0f;
constexpr float kFbiSlideStop = 0.25f;
// Gore pieces fly on the screen layer of the level's objects, where the agents walk.
constexpr int32_t kFbiGoreLayer = 1;
constexpr uint32_t kFbiMsgQueryEquipment = KyHash::Compute("QueryEquipmentDisplayInfo");
constexpr uint32_t kFbiMsgQueryPalettes = KyHash::Compute("QueryPalettes");

bool FbiGoreEnabled() { return KyGoreMessage::QueryGoreEnabled(); }
}  // namespace

// --- choosing ----------------------------------------------------------------------------

void KyFbiStateMachineComponent::ChooseDeathState()
{
    // Cleared first, because a choice that fails at each step below leaves these members as they
    // are set here. A death from an earlier choice must not show through.
    m_deathState = KyDeathStateInfo::tStateInfo();
    m_defaultDeath = false;
    m_pushProof = false;
    if (DeathInfo().m_triggers.empty() || DeathInfo().m_groups.empty() || DeathInfo().m_states.empty())
    {
        // Without death information the agent tumbles and then plays "death".
        m_deathState.animation = "death";
        m_deathState.useTumble = true;
        return;
    }
    const bool gore = FbiGoreEnabled();
    KyStringFixed<64> effect;
    KyEntityMessage query = KyStatusEffectMessage::MakeQueryDeathTrigger(&effect);
    query.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    // A status effect's trigger goes before the recorded one. The reply counts if it was handled,
    // carries a name and that name leads to a playable death; otherwise the choice moves on to the
    // next source.
    if (SendMsgToEntity(query) == kMsgResultHandled && !effect.IsEmpty() &&
        SelectDeathStateForTrigger(KyHash::Compute(effect.CStr()), gore))
        return;
    if (SelectDeathStateForTrigger(m_recordedTrigger, gore))
        return;
    // The result is not used: if "default" fails as well, the agent keeps the empty state set at
    // the top.
    SelectDeathStateForTrigger(KyHash::Compute("default"), gore);
}

// Goes through the trigger's entries in their order and takes the first that passes its chance and
// leads to a known state. No member is written before that point, so on false the former death and
// both flags still hold and the caller can try another trigger. It also serves while the agent is
// already dying, for chained deaths and the rigged agent's explosion.
bool KyFbiStateMachineComponent::SelectDeathStateForTrigger(uint32_t trigger, bool goreEnabled)
{
    if (trigger == kFbiInvalidHash)
        return false;
    const auto entries = DeathInfo().m_triggers.find(trigger);
    if (entries == DeathInfo().m_triggers.end())
        return false;
    // Every peer seeds with the agent's network id and so draws the same.
    KyRandNumGenerator<KyRandomSeed> random;
    // The generator is local and seeded anew in each call, so the result depends on the agent, the
    // trigger, the tables and the gore setting, not on how many choices went before. Adding or
    // dropping a draw below changes the picks that follow it.
    random.Reseed(uint32_t(m_owner.GetNetworkId()));
    for (const KyDeathStateInfo::tTriggerGroupItem& entry : entries->second)
    {
        // An entry whose group plays only with gore is skipped without a draw.
        if (!goreEnabled && entry.noGoreFreeState)
            continue;
        // A chance of 1 or more passes without using a draw. Below that the chance must exceed the
        // draw: 0.3 passes with 0.25 and fails with 0.3, and a chance of 0 fails even when the
        // draw is 0.
        if (entry.chance < 1.0f && !(entry.chance > random.RandUnit()))
            continue;
        // A missing group, an empty list or an unknown state costs this entry but not the search:
        // the loop goes on with the next one, and a draw already used stays used.
        const auto group = DeathInfo().m_groups.find(entry.group);
        if (group == DeathInfo().m_groups.end())
            continue;
        const std::vector<uint32_t>& states = goreEnabled ? group->second.states : group->second.goreFreeStates;
        if (states.empty())
            continue;
        // A single state uses no draw. With three states a draw of 7 gives 7 % 3 = 1, the second
        // one.
        const uint32_t pick = states[states.size() > 1 ? random.Draw() % states.size() : 0];
        const auto state = DeathInfo().m_states.find(pick);
        if (state == DeathInfo().m_states.end())
            continue;
        m_deathState = state->second;
        m_defaultDeath = trigger == KyHash::Compute("default");
        // A death picked by a particular trigger makes the agent push proof; after the default
        // trigger that holds just for the shield guy's role.
        m_pushProof = m_defaultDeath ? m_role == kRoleShieldGuy : true;
        return true;
    }
    return false;
}

// The rider is sent off before the grenade name is looked at, so an agent without a grenade still
// loses its rider. Null, an empty string and "none" each mean no grenade.
void KyFbiStateMachineComponent::DismountAndThrowGrenade(const Math::KyVector2& target, const char* grenade)
{
    KyDuvevRideMessage::ForceDismount(m_owner, true, Math::KyVector2());
    if (grenade == nullptr || grenade[0] == '\0' || std::string_view(grenade) == "none")
        return;
    // The grenade leaves from the body; the throw picks its own angle (the
    // target point is not aimed at).
    (void)target;
    ThrowGrenadeFrom(m_owner, m_owner, grenade, KyStateMachineUtils::GetOwnerPosition(m_owner));
}

void KyFbiStateMachineComponent::ThrowGrenadeFrom(const KyEntityHandle& reporter, const KyEntityHandle& owner,
                                                  const char* grenade, const Math::KyVector2& from)
{
    if (grenade == nullptr || grenade[0] == '\0' || std::string_view(grenade) == "none")
        return;
    KyProjectileUtil::ThrowGrenade(KyHash::Compute(grenade), 0, reporter, owner, nullptr, from, 0.0f, false, true);
}

// --- the state -------------------------------------------------------------------------------

void Fbi::StateDeath::OnEnter(const char* previous)
{
    (void)previous;
    // The death must have been chosen before the state is entered; this method reads it and sets
    // up body, mode and clip. The order matters: gravity is restored first, hanging may take it
    // away again, and the push comes before the gun, which reads the body's speed.
    const KyDeathStateInfo::tStateInfo& death = m_owner.GetDeathState();
    KyComponentCollision* collision = m_owner.GetCollision();
    if (collision != nullptr)
    {
        collision->m_gravityEnabled = true;
        // The corpse stops colliding with that category.
        collision->GetInterface().SetVolumeMaskBits(0, 0x10, false);
    }
    if (KyEntity* entity = OwnerEntity())
        entity->SetRotation(0.0f);
    m_animAfterLanding = "";
    m_despawnTimer = 0.0f;
    m_mode = kModePlaying;
    m_sliding = false;
    m_effectsSpawned = false;
    // Hanging goes before chaining: a death that has both waits for its fall, and LandAndChain
    // then follows the chain.
    if (death.fallAfterDeath)
    {
        m_mode = kModeHanging;
        if (collision != nullptr)
            collision->m_gravityEnabled = false;
    }
    else if (death.chainDeathTrigger != kFbiInvalidHash)
        m_mode = kModeChaining;
    const float pushX = m_owner.GetHurtPush().x;
    // Face(true) turns left, so a push to the right makes the agent look left, towards the side
    // the hit came from. A push without a horizontal part leaves the facing alone.
    if (death.faceDamage && std::fabs(pushX) > 1e-6f)
        Face(pushX > 0.0f);
    if (death.minMagnitude > 0.0f)
        ApplyAnimPush();
    if (death.DropsGunOnDeath() && OwnerEntity() != nullptr)
    {
        const Math::KyVector2& drop = m_owner.GetSpecialDeathDropGunSpeed();
        float x = drop.x * OwnerEntity()->GetScale().x;
        float y = drop.y;
        if (collision != nullptr && std::fabs(collision->GetMoveSpeed()) > 1e-6f)
        {
            const float vx = collision->GetMoveSpeed();
            // A moving body hands its direction to the gun, with the greater of the two speeds: a
            // drop of 4 and a body at -6 give -6, a drop of 8 gives -8.
            x = (vx < 0.0f ? -1.0f : 1.0f) * std::max(std::fabs(x), std::fabs(vx));
            // Negative y points up, so the minimum keeps the stronger rise.
            y = std::min(y, collision->GetVerticalSpeed());
        }
        m_owner.RequestDropGun(x, y);
    }
    if (!death.animation.IsEmpty())
        Play(death.animation.CStr(), true);
    m_owner.SetCurrentAccel(m_owner.GetAccel(kAccelSlide));
    m_owner.SetJuggleSpeed(0.0f);
    SetNetworkSnap(true);
    KyStateMachineUtils::ForceOffRider(Owner());
    PlayVoice(kDeathSound);
}

void Fbi::StateDeath::ApplyAnimPush()
{
    const KyDeathStateInfo::tStateInfo& death = m_owner.GetDeathState();
    const Math::KyVector2 hurt = m_owner.GetHurtPush();
    // The vertical part is forced upwards whatever the hit's direction: a hurt y of 4 with a
    // factor of 0.5 gives -2, and so does -4.
    Math::KyVector2 p(death.impactMult * hurt.x, -std::fabs(death.impactMult * hurt.y));
    const float squared = p.x * p.x + p.y * p.y;
    const float low = death.minMagnitude;
    const float high = death.maxMagnitude;
    // A zero push has no direction and would divide by zero below, so that case takes its
    // direction from the facing.
    if (squared > 0.0f)
    {
        float length = std::sqrt(squared);
        // Both parts are scaled by one factor, which keeps the direction: (3, -4) has length 5,
        // and with a minimum of 10 it becomes (6, -8). A maximum of zero or less means no upper
        // bound.
        if (squared < low * low)
            length = low;
        else if (high > 0.0f && squared > high * high)
            length = high;
        const float scale = length / std::sqrt(squared);
        p = Math::KyVector2(p.x * scale, p.y * scale);
    }
    else
        p = Math::KyVector2(FacesLeft() ? low : -low, 0.0f);  // thrown backwards
    KyComponentCollision* collision = m_owner.GetCollision();
    Math::KyVector2 v = p;
    if (collision != nullptr)
    {
        v = Math::KyVector2(death.velocityMult * collision->GetMoveSpeed() + p.x,
                            death.velocityMult * collision->GetVerticalSpeed() + p.y);
        if (collision->IsOnGround())
        {
            const Math::KyVector2& g = collision->GetContacts().m_groundNormal;
            // On a slope, a velocity against the horizontal part of the ground normal would drive
            // the body into the hill. It is replaced by 3.5 along that part: with a normal of
            // (0.5, -0.8), (-6, -3) becomes (3.5, 0). On level ground the product is 0 and the
            // velocity stays.
            if (g.x * g.x + g.y * g.y > 0.0f && v.x * g.x < 0.0f)
                v = Math::KyVector2(g.x < 0.0f ? -3.5f : 3.5f, 0.0f);
        }
    }
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > kFbiDeathMaxSpeed)
        v = Math::KyVector2(v.x * kFbiDeathMaxSpeed / length, v.y * kFbiDeathMaxSpeed / length);
    if (collision != nullptr)
        collision->SetMoveVelocity(v);
    m_pushVelocity = v;
    m_sliding = std::fabs(v.x) > kFbiSlideStop;
}

void Fbi::StateDeath::StartChosen()
{
    // Starts a follow-up death inside the running state. Unlike OnEnter it gives no new push,
    // drops no gun and leaves m_effectsSpawned alone, so no second gore burst comes.
    const KyDeathStateInfo::tStateInfo& death = m_owner.GetDeathState();
    m_owner.SetPushProof(true);
    if (!death.animation.IsEmpty())
        Play(death.animation.CStr(), true);
    const float pushX = m_owner.GetHurtPush().x;
    if (death.faceDamage)
        Face(pushX > 0.0f);
    // Sets a mode just for a hanging or chained death. For the others the caller must have set
    // kModePlaying before the call.
    if (death.fallAfterDeath)
    {
        m_mode = kModeHanging;
        if (KyComponentCollision* collision = m_owner.GetCollision())
            collision->m_gravityEnabled = false;
    }
    else if (death.chainDeathTrigger != kFbiInvalidHash)
        m_mode = kModeChaining;
}

void Fbi::StateDeath::LandAndChain()
{
    // Set before the choice, since StartChosen may replace it. If no death is found, the current
    // clip stays and FinishAndDespawn takes over from the next tick.
    m_mode = kModePlaying;
    const uint32_t chain = m_owner.GetDeathState().chainDeathTrigger;
    const uint32_t trigger = chain != kFbiInvalidHash ? chain : KyHash::Compute("default");
    if (m_owner.SelectDeathStateForTrigger(trigger, FbiGoreEnabled()))
        StartChosen();
}

void Fbi::StateDeath::FinishAndDespawn(float dt)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(Owner());
    KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
    if (guy.IsValid() && guy.IsPlaying())
    {
        // The death freezes on its "deathstop" frame.
        const uint16_t stop = guy.GetFrameNumberFromLabel("deathstop");
        // A frame number of 0 is taken as "no such label", so a clip without it plays to its end.
        if (stop != 0 && guy.GetCurrentFrame() == stop)
            guy.Stop();
    }
    if (!AnimationStoppedAtEnd())
        return;
    // Counts from the end of the animation, not from the death. The other peers count too, but the
    // one with authority asks for the removal.
    m_despawnTimer += dt;
    if (m_despawnTimer > kDespawnDelay && KyStateMachineUtils::OwnerHasLocalAuthority(m_owner))
        m_owner.RequestDespawn(true);
}

void Fbi::StateDeath::Tick(float dt)
{
    KyComponentCollision* collision = m_owner.GetCollision();
    if (m_sliding && collision != nullptr)
    {
        float vx = collision->GetMoveSpeed();
        // A touching body loses speed by a factor once per tick. An airborne one loses a fixed
        // amount per second, and the clamp at zero keeps a large step from turning the slide
        // round.
        if (collision->GetContacts().m_hadContact || collision->IsOnGround())
            vx *= m_owner.GetDeathPushSpeedDecay();
        else
        {
            const float step = dt * m_owner.GetDeathPushSpeedInc();
            vx = vx > 0.0f ? std::max(0.0f, vx - step) : std::min(0.0f, vx + step);
        }
        collision->SetMoveVelocity(Math::KyVector2(vx, collision->GetVerticalSpeed()));
        if (std::fabs(vx) <= kFbiSlideStop)
            m_sliding = false;
    }
    else
        SetMoveSpeed(0.0f);
    const bool grounded = m_owner.IsOwnerCollisionFlagSet();
    switch (m_mode)
    {
    case kModeHanging:
        // Switching gravity off does not remove a speed the body already has, so the vertical part
        // is cleared on each tick while it hangs.
        if (collision != nullptr)
            collision->SetVerticalSpeed(0.0f);
        if (AnimationStoppedAtEnd())
        {
            // Gravity must return before LandAndChain, because the next death may hang too and
            // switch it off again.
            if (collision != nullptr)
                collision->m_gravityEnabled = true;
            if (grounded)
                LandAndChain();
            else
            {
                Play("tumble2", true);
                m_mode = kModeFalling;
            }
        }
        break;
    case kModeFalling:
        if (grounded)
            LandAndChain();
        break;
    case kModeTumbling:
        if (grounded)
        {
            Play(m_animAfterLanding.CStr(), true);
            m_mode = kModePlaying;
        }
        break;
    case kModeChaining:
        if (AnimationStoppedAtEnd())
        {
            // As in LandAndChain the mode is set first. Here a chain that leads nowhere gets no
            // default death; the clip has already ended, so the removal timer starts next.
            m_mode = kModePlaying;
            if (m_owner.SelectDeathStateForTrigger(m_owner.GetDeathState().chainDeathTrigger, FbiGoreEnabled()))
                StartChosen();
        }
        break;
    default:
        FinishAndDespawn(dt);
        break;
    }
}

void Fbi::StateDeath::OnExit(const char* next)
{
    (void)next;
    SetNetworkSnap(false);
}

void Fbi::StateBase::SetNetworkSnap(bool snap)
{
    if (IKyNetworkPosition* position = KyFindComponentInterface<IKyNetworkPosition>(OwnerEntity()))
        position->SetSnap(snap);
}

void Fbi::StateDeath::PostTick(float dt, bool paused)
{
    (void)dt;
    if (paused)
        return;
    // By now the body has the speed that OnEnter gave it, and GetGoreSpawnInfo adds its vertical
    // part to the launch of the pieces.
    if (!m_effectsSpawned)
    {
        m_effectsSpawned = true;
        m_gorePieces += m_owner.SpawnGorePieceParticle();
    }
    const KyComponentCollision* collision = m_owner.GetCollision();
    const uint8_t flags = m_owner.GetBodyFlags();
    if (!KyStateMachineUtils::OwnerHasLocalAuthority(m_owner) || collision == nullptr ||
        !(collision->GetContacts().m_hadContact || collision->IsOnGround()) || (flags & kBodyExplodeOnDeath) == 0 ||
        (flags & kBodyExploded) != 0)
        return;
    // A rigged agent blows up once, at its first contact after dying.
    m_owner.SetBodyFlag(kBodyExploded, true);
    // Both flags change before the rider is sent off and the grenade thrown, so nothing set off by
    // those calls finds the agent still armed.
    m_owner.SetBodyFlag(kBodyExplodeOnDeath, false);
    SendOwn("RemoveBackpack");
    ++m_explosions;
    KyStringFixed<64> grenade;
    KyTunableUtils::GetString(Owner(), KyHash::Compute("explodedeathgrenade"), KyStringFixed<64>("none"), grenade);
    const KyEntityHandle killer = m_owner.GetLastKiller();
    const Math::KyVector2 target = KyStateMachineUtils::GetOwnerPosition(killer.IsValid() ? killer : Owner());
    m_owner.DismountAndThrowGrenade(target, grenade.CStr());
    const char* override = m_owner.GetSelfExplodeDeathTriggerOverride();
    // The select call stands last, so the death is replaced just when the agent was on its default
    // death and an override is named. A death with its own trigger plays on.
    if (!m_owner.IsDefaultDeath() || override == nullptr || override[0] == '\0' ||
        !m_owner.SelectDeathStateForTrigger(KyHash::Compute(override), FbiGoreEnabled()))
        return;
    const KyDeathStateInfo::tStateInfo& death = m_owner.GetDeathState();
    const char* label = death.animation.CStr();
    // The order decides between flags set together: hanging, then tumbling, then chaining. A death
    // that tumbles plays out after landing, and its chain is not followed.
    if (death.fallAfterDeath)
    {
        m_mode = kModeHanging;
        if (KyComponentCollision* moving = m_owner.GetCollision())
            moving->m_gravityEnabled = false;
    }
    else if (death.useTumble && !m_owner.IsOwnerCollisionFlagSet())
    {
        m_mode = kModeTumbling;
        m_animAfterLanding = death.animation;
        label = "tumble2";
    }
    else if (death.chainDeathTrigger != kFbiInvalidHash)
        m_mode = kModeChaining;
    if (death.faceDamage)
        Face(m_owner.GetHurtPush().x > 0.0f);
    Play(label, true);
}

// --- gore ------------------------------------------------------------------------------------

// What every gore piece of one death is made from.
struct KyFbiGoreSpawnInfo
{
    KyGorePieceComponent::SpawnInfo piece;  // look, scale and the launch velocity
    Math::KyVector2 position;
    int32_t depth = 0;
    int32_t layer = kFbiGoreLayer;
};

void KyFbiStateMachineComponent::ReserveGoreLists()
{
    // Takes one list of full size from the pool and puts it straight back, so that
    // GetGoreSpawnInfo can find one ready at the first death.
    KySpareVectors<KyPaletteHandle>::Give(KySpareVectors<KyPaletteHandle>::Take(KyPaletteComponent::kMaxPalettes));
}

void KyFbiStateMachineComponent::GetGoreSpawnInfo(KyFbiGoreSpawnInfo& info)
{
    info = KyFbiGoreSpawnInfo();
    KyEntity* entity = FbiLiveEntity(m_owner);
    if (entity == nullptr)
        return;
    // The pieces wear the agent's equipment frames and palettes.
    KyEntityMessage equipment(kFbiMsgQueryEquipment);
    equipment.SetArgument(&info.piece.equipment);
    SendMsgToEntity(equipment);
    // Borrowed from the pool: the caller must give it back after the last piece, as
    // SpawnGorePieceParticle does.
    info.piece.palettes = KySpareVectors<KyPaletteHandle>::Take(KyPaletteComponent::kMaxPalettes);
    KyEntityMessage palettes(kFbiMsgQueryPalettes);
    palettes.SetArgument(&info.piece.palettes);
    SendMsgToEntity(palettes);
    info.position = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    info.depth = entity->GetDepth();
    info.piece.scale = Math::KyVector2(entity->GetScale().x, entity->GetScale().y);
    // The launch: the hurt push plus the body's push (its horizontal push and
    // the vertical speed a push sets).
    Math::KyVector2 launch = m_hurtPush;
    if (const KyComponentCollision* collision = GetCollision())
    {
        // The cap is at least 20 and rises with a faster body. A hurt push of 15 and a body push
        // of 12 make 27, cut to 20 if m_maxMoveSpeed is 8. The vertical part is not capped.
        const float cap = std::max(kFbiDeathMaxSpeed, collision->m_maxMoveSpeed);
        launch.x = std::clamp(launch.x + collision->GetPushVelocity(), -cap, cap);
        launch.y += collision->GetVerticalSpeed();
    }
    info.piece.velocity = launch;
}

int32_t KyFbiStateMachineComponent::SpawnGorePieces(const KyDeathStateInfo::tGoreEntityInfo& gore,
                                                    const KyFbiGoreSpawnInfo& info)
{
    if (gore.name.IsEmpty())
        return 0;
    // Gore counts are looks only: they come from the non-deterministic generator.
    const int32_t extra = std::max(0, gore.spawn.span);
    // The span is included: base 2 and span 3 use the draw % 4 and give 2 to 5 pieces. Negative
    // values count as 0.
    const int32_t count =
        std::max(0, gore.spawn.base) +
        (extra > 0 ? int32_t(KyRandNonDetNumManager::GetInstance()->Draw() % uint32_t(extra + 1)) : 0);
    const float at[2] = {info.position.x, info.position.y};
    int32_t made = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        KyEntity* piece =
            KyGameEntityUtils::CreateGenericEntityNonNetworked(at, info.depth + 1, gore.name.CStr(), info.layer, true);
        if (piece == nullptr)
            continue;
        ++made;
        if (auto* component = piece->GetComponent<KyGorePieceComponent>())
            component->Configure(info.piece);
    }
    return made;
}

int32_t KyFbiStateMachineComponent::SpawnGorePieceParticle()
{
    KyFbiGoreSpawnInfo info;
    GetGoreSpawnInfo(info);
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return 0;
    const Math::KyVector2 launch = info.piece.velocity;
    const float length = std::sqrt(launch.x * launch.x + launch.y * launch.y);
    const Math::KyVector2 direction = length > 0.0f ? Math::KyVector2(launch.x / length, launch.y / length)
                                                    : Math::KyVector2(0.0f, 0.0f);
    const char* tag = "KyFbiStateMachineComponent::SpawnGorePieceParticle";
    for (const KyDeathStateInfo::tParticleInfo& particle : m_deathState.effects.particles)
    {
        if (particle.name.IsEmpty())
            continue;
        KyParticleEffect* effect =
            KyParticleUtil::SpawnEffect(particle.name.CStr(), info.position.x, info.position.y, info.depth, tag);
        // The burst is thrown along the launch: the impact factor turns each
        // particle's own speed along it, the velocity factor adds the launch.
        const float impact = KyRandNonDetNumManager::RandomRange({particle.impactMult.base, particle.impactMult.span}, tag);
        const float boost = KyRandNonDetNumManager::RandomRange({particle.impactAdd.base, particle.impactAdd.span}, tag);
        if (effect == nullptr)
            continue;
        if (std::fabs(impact) > 1e-6f)
        {
            effect->m_impactFactor = impact;
            effect->m_impactDirection = direction;
        }
        if (std::fabs(boost) > 1e-6f)
            effect->m_velocityBoost = Math::KyVector2(boost * launch.x, boost * launch.y);
    }
    int32_t pieces = 0;
    for (const KyDeathStateInfo::tGoreEntityInfo& gore : m_deathState.effects.goreEntities)
        pieces += SpawnGorePieces(gore, info);
    // The list is moved away here, so this must stay behind the loop that configures the pieces
    // from it.
    KySpareVectors<KyPaletteHandle>::Give(std::move(info.piece.palettes));
    return pieces;
}
