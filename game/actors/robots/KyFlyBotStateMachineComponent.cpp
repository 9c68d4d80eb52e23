/*
 * Runs the body of a flying robot as a stack of named states, to which rides, flips, bomb
 * explosions and circling are handed through ChangeState. Tick updates the states, then the dash
 * timer and the flight clock; the PostTick message later gives the top state a second pass and
 * applies the pending jet smoke change. HandleMessage turns entity messages into state changes,
 * knocks and stored facts such as the spawner, the hurt direction and the spawn seed. The seed
 * restarts the stream behind hover phase, altitudes and dashes, so draws must keep their order for
 * peers to agree. PostInitialize has to run before Tick or the messages, because it builds the
 * states they use.
 */
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/data/KyWeaponRecords.h"

KY_DEFINE_TYPE_RECORD(KyFlyBotStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace FlyBotMsg
{
// The ids are hashes of the quoted strings, so it is the string that has to match the other side,
// not the constant's name: DespawnDueToDeath, for example, hashes "RequestDespawnDueToDeath".
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t QueryCarryingEntity = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t DuvevRideRequestMove = KyHash::Compute("DuvevRideRequestMove");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t StatusEffectRequestState = KyHash::Compute("StatusEffectRequestState");
constexpr uint32_t AllowFlip = KyHash::Compute("AllowFlip");
constexpr uint32_t RequestExplodePush = KyHash::Compute("RequestExplodePush");
constexpr uint32_t InformSpawner = KyHash::Compute("InformSpawner");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
constexpr uint32_t DespawnDueToDistance = KyHash::Compute("RequestDespawnDueToDistance");
constexpr uint32_t RequestCircleMegabot = KyHash::Compute("RequestCircleMegabot");
constexpr uint32_t GetDeathBombDelay = KyHash::Compute("GetDeathBombDelay");
constexpr uint32_t QueryUseBombOnDeath = KyHash::Compute("QueryUseBombExplosionOnDeath");
}  // namespace FlyBotMsg

// The first draw of a private MT19937 generator seeded with the seed, as a
// unit value: every peer that knows the seed draws the same.
float FirstSeededUnit(uint32_t seed)
{
    // The generator is local, so repeated calls with one seed give the same value and leave
    // m_dashStream where it was. The mask drops the top bit, which makes the result run from 0 to
    // 1 with both ends possible; a masked draw of 0x40000000 gives 0.5.
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Seed(seed);
    return static_cast<float>(generator.NextUInt32() & 0x7FFFFFFFu) / 2147483647.0f;
}
}  // namespace

KyFlyBotStateMachineComponent::KyFlyBotStateMachineComponent() = default;

KyFlyBotStateMachineComponent::~KyFlyBotStateMachineComponent() = default;

KyComponentBase* KyFlyBotStateMachineComponent::Create() { return CreateBody<KyFlyBotStateMachineComponent>(); }

KyComponentBase* KyFlyBotStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyFlyBotStateMachineComponent>(source);
}

// Takes over the tuning values and the off-camera flag, but not the live state: seed, dash stream,
// timers, knock, credit and spawner stay as they are in the destination. A setting that is added
// to ReadXml has to be added here too, or the destination keeps its own value for it.
void KyFlyBotStateMachineComponent::CopySettings(const KyFlyBotStateMachineComponent& from)
{
    m_aimMaxDistance = from.m_aimMaxDistance;
    m_aimShootChance = from.m_aimShootChance;
    m_forceShootAngle = from.m_forceShootAngle;
    m_rideBoostSpeed = from.m_rideBoostSpeed;
    m_rideBoostSpeedHorz = from.m_rideBoostSpeedHorz;
    m_rideBoostMaxHorz = from.m_rideBoostMaxHorz;
    m_rideBoostTime = from.m_rideBoostTime;
    m_rideFallAccel = from.m_rideFallAccel;
    m_rideFallMaxSpeed = from.m_rideFallMaxSpeed;
    m_deathExplosion = from.m_deathExplosion;
    m_bombExplosion = from.m_bombExplosion;
    // The gun flags have to travel with the two names above, since ThrowExplosion reads the same
    // name either as a gun or as a grenade depending on the flag.
    m_deathExplosionIsGun = from.m_deathExplosionIsGun;
    m_bombExplosionIsGun = from.m_bombExplosionIsGun;
    m_dashTime = from.m_dashTime;
    m_dashSpeedRange = from.m_dashSpeedRange;
    m_dashCooldown = from.m_dashCooldown;
    m_altitudeExtremeMin = from.m_altitudeExtremeMin;
    m_altitudeExtremeMax = from.m_altitudeExtremeMax;
    m_hoverAmount = from.m_hoverAmount;
    m_allowFlip = from.m_allowFlip;
    m_useBeam = from.m_useBeam;
    m_creditExplodeSpawner = from.m_creditExplodeSpawner;
    m_ignoreTumbleStatus = from.m_ignoreTumbleStatus;
    m_beamInterval = from.m_beamInterval;
    m_beamCooldown = from.m_beamCooldown;
    m_initialSpeedX = from.m_initialSpeedX;
    m_initialSpeedY = from.m_initialSpeedY;
    m_initialSpeedMult = from.m_initialSpeedMult;
    m_initialSpeedMultDamp = from.m_initialSpeedMultDamp;
    m_knockSettings = from.m_knockSettings;
    m_bob = from.m_bob;
    m_offCamSpeed = from.m_offCamSpeed;
    m_leanFactor = from.m_leanFactor;
    m_rotationLimit = from.m_rotationLimit;
    m_zeroHpParticle = from.m_zeroHpParticle;
    m_deathGroundParticle = from.m_deathGroundParticle;
    m_allowedToBoost = from.m_allowedToBoost;
    m_offCamera = from.m_offCamera;
}

bool KyFlyBotStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A missing element is not an error: the settings keep the values they already have.
    if (element == nullptr)
        return true;
    KyStateMachineUtils::ReadXmlFloat(element, "aimmaxdistance", m_aimMaxDistance);
    KyStateMachineUtils::ReadXmlFloat(element, "aimshootchance", m_aimShootChance);
    KyStateMachineUtils::ReadXmlFloat(element, "forceshootangle", m_forceShootAngle);
    KyStateMachineUtils::ReadXmlFloat(element, "rideboostspeed", m_rideBoostSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "rideboostspeedhorz", m_rideBoostSpeedHorz);
    KyStateMachineUtils::ReadXmlFloat(element, "rideboostmaxhorz", m_rideBoostMaxHorz);
    KyStateMachineUtils::ReadXmlFloat(element, "rideboosttime", m_rideBoostTime);
    KyStateMachineUtils::ReadXmlFloat(element, "ridefallaccel", m_rideFallAccel);
    KyStateMachineUtils::ReadXmlFloat(element, "ridefallmaxspeed", m_rideFallMaxSpeed);
    KyStateMachineUtils::ReadXmlName(element, "explodedeathgrenade", m_deathExplosion);
    KyStateMachineUtils::ReadXmlName(element, "explodebombgrenade", m_bombExplosion);
    KyStateMachineUtils::ReadXmlRange(element, "dashtime", m_dashTime);
    KyStateMachineUtils::ReadXmlRange(element, "dashspeed", m_dashSpeedRange);
    KyStateMachineUtils::ReadXmlRange(element, "dashcooldown", m_dashCooldown);
    KyStateMachineUtils::ReadXmlRange(element, "altitudeextrememin", m_altitudeExtremeMin);
    KyStateMachineUtils::ReadXmlRange(element, "altitudeextrememax", m_altitudeExtremeMax);
    KyStateMachineUtils::ReadXmlFloat(element, "hoveramount", m_hoverAmount);
    KyStateMachineUtils::ReadXmlBool(element, "allowflip", m_allowFlip);
    KyStateMachineUtils::ReadXmlBool(element, "usebeam", m_useBeam);
    KyStateMachineUtils::ReadXmlBool(element, "creditexplodespawner", m_creditExplodeSpawner);
    KyStateMachineUtils::ReadXmlBool(element, "ignoretumblestatus", m_ignoreTumbleStatus);
    KyStateMachineUtils::ReadXmlRange(element, "beaminterval", m_beamInterval);
    KyStateMachineUtils::ReadXmlRange(element, "beamcooldown", m_beamCooldown);
    KyStateMachineUtils::ReadXmlRange(element, "initialspeedx", m_initialSpeedX);
    KyStateMachineUtils::ReadXmlRange(element, "initialspeedy", m_initialSpeedY);
    KyStateMachineUtils::ReadXmlFloat(element, "initialspeedmult", m_initialSpeedMult);
    KyStateMachineUtils::ReadXmlFloat(element, "initialspeedmultdamp", m_initialSpeedMultDamp);
    m_knockSettings.ReadXml(element);
    // The bob values sit in a child element of their own; without it m_bob stays unchanged.
    if (const tinyxml2::XMLElement* bob = element->FirstChildElement("verticalbob"))
    {
        KyStateMachineUtils::ReadXmlFloat(bob, "basey", m_bob.baseY);
        KyStateMachineUtils::ReadXmlFloat(bob, "amplitude0", m_bob.amplitude0);
        KyStateMachineUtils::ReadXmlFloat(bob, "frequency0", m_bob.frequency0);
        KyStateMachineUtils::ReadXmlFloat(bob, "amplitude1", m_bob.amplitude1);
        KyStateMachineUtils::ReadXmlFloat(bob, "frequency1", m_bob.frequency1);
        KyStateMachineUtils::ReadXmlFloat(bob, "delaytime", m_bob.delayTime);
    }
    KyStateMachineUtils::ReadXmlFloat(element, "offcamspeed", m_offCamSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "leanfactor", m_leanFactor);
    KyStateMachineUtils::ReadXmlFloat(element, "rotationlimit", m_rotationLimit);
    KyStateMachineUtils::ReadXmlName(element, "zerohpparticle", m_zeroHpParticle);
    KyStateMachineUtils::ReadXmlName(element, "deathgroundcollideparticle", m_deathGroundParticle);
    KyStateMachineUtils::ReadXmlBool(element, "allowedtoboost", m_allowedToBoost);
    // A gun name replaces the grenade of the same explosion.
    KyStringFixed<64> gun;
    KyStateMachineUtils::ReadXmlName(element, "explodedeathgun", gun);
    if (!gun.IsEmpty())
    {
        m_deathExplosion = gun;
        m_deathExplosionIsGun = true;
    }
    // Cleared so that the death gun's name cannot carry over into the bomb test below.
    gun = "";
    KyStateMachineUtils::ReadXmlName(element, "explodebombgun", gun);
    if (!gun.IsEmpty())
    {
        m_bombExplosion = gun;
        m_bombExplosionIsGun = true;
    }
    KyComponentBase::ReadXml(element);
    return true;
}

// --- owner parts and queries --------------------------------------------------------

KyFlyBotStateMachineComponent::StateBase* KyFlyBotStateMachineComponent::GetTopState() const
{
    return TopStateAs<StateBase>();
}

bool KyFlyBotStateMachineComponent::IsAiControlled() const
{
    // With no state on the stack the bot does not count as AI controlled.
    const StateBase* top = GetTopState();
    return top != nullptr && top->IsAiControlled();
}

bool KyFlyBotStateMachineComponent::IsDead() const { return m_states->IsTopState("death"); }

bool KyFlyBotStateMachineComponent::HasDash() const
{
    // Dash time and cooldown must be positive at both ends of their range, so that a rolled phase
    // has a real length. For the speed the upper end is enough: base -2 with spread 6 passes, and
    // a draw of 0.25 then gives -0.5, which UpdateDash turns into another pause.
    return m_dashTime.m_base > 0.0f && m_dashTime.m_base + m_dashTime.m_spread > 0.0f &&
           m_dashSpeedRange.m_base + m_dashSpeedRange.m_spread > 0.0f && m_dashCooldown.m_base > 0.0f &&
           m_dashCooldown.m_base + m_dashCooldown.m_spread > 0.0f;
}

KyMovieClipRef KyFlyBotStateMachineComponent::GetWarningClip() const
{
    // Each link from owner to graphic component to clip may be absent, and the result is then an
    // empty ref. SetFuseLit and PostInitialize use the ref without testing it, so they rely on an
    // empty one accepting their calls.
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByName("warning") : KyMovieClipRef();
}

void KyFlyBotStateMachineComponent::SetFuseLit(bool lit)
{
    KyMovieClipRef warning = GetWarningClip();
    warning.SetVisible(lit);
    // The IsPlaying tests let a caller repeat the same value: an animation that is already running
    // is not thrown back to frame 1.
    if (lit && !warning.IsPlaying())
        warning.GotoAndPlay(1);
    else if (!lit && warning.IsPlaying())
        warning.Stop();
}

void KyFlyBotStateMachineComponent::RequestDeath()
{
    // The top state decides how the bot dies from where it is; without a state the request is
    // dropped.
    if (StateBase* top = GetTopState())
        top->OnDeath();
}

void KyFlyBotStateMachineComponent::OnSpawnerDied()
{
    // Gives a countdown between 1.0 and 1.5 that is the same on peers knowing the seed; a draw of
    // 0.5 makes it 1.25. It uses the separate seeded draw, so the dash stream does not move on.
    m_spawnerDiedCountdown = 1.0f + 0.5f * FirstSeededUnit(m_spawnSeed);
}

void KyFlyBotStateMachineComponent::RequestDespawn(bool dead)
{
    // The reason is sent twice, as the message id and as the bool argument, so a receiver can go
    // by either.
    KyEntityMessage message(dead ? FlyBotMsg::DespawnDueToDeath : FlyBotMsg::DespawnDueToDistance);
    message.SetArgument(dead);
    SendMsgToEntity(message);
}

bool KyFlyBotStateMachineComponent::IsInDuvevRide() const { return m_states->IsTopState("alienride"); }

bool KyFlyBotStateMachineComponent::IsInCircleMegabot() const { return m_states->IsTopState("circlemegabot"); }

void KyFlyBotStateMachineComponent::StartDuvevRide() { m_states->ChangeState("alienride", 0.0f, true); }

void KyFlyBotStateMachineComponent::EndDuvevRide(bool tumble)
{
    // Outside a ride nothing happens, so a late or repeated call neither sends a dismount nor
    // pulls the bot out of another state.
    if (!m_states->IsTopState("alienride"))
        return;
    KyDuvevRideMessage::ForceDismount(m_owner, tumble, Math::KyVector2());
    KyStateMachineUtils::GotoState(*m_states, "fly");
}

void KyFlyBotStateMachineComponent::GetRideValues(float& time, float& drift) const
{
    // The values live in the state object and can be read while another state is on top; they are
    // 0 if the state does not exist. The static_cast is unchecked, so the name "alienride" must
    // stay registered with a StateDuvevRide. The other FindState casts here depend on their names
    // in the same way.
    const auto* ride = static_cast<const StateDuvevRide*>(m_states->FindState("alienride"));
    time = ride != nullptr ? ride->m_rideTime : 0.0f;
    drift = ride != nullptr ? ride->m_driftSpeed : 0.0f;
}

void KyFlyBotStateMachineComponent::SetRideValues(float time, float drift)
{
    // Writes into the state object whether or not the ride is running, and does not start it;
    // StartDuvevRide does that.
    if (auto* ride = static_cast<StateDuvevRide*>(m_states->FindState("alienride")))
    {
        ride->m_rideTime = time;
        ride->m_driftSpeed = drift;
    }
}

void KyFlyBotStateMachineComponent::RequestBombExplode(float delay)
{
    // A second request while the bomb state is on top is ignored, so the first delay keeps running
    // and is not restarted.
    if (m_states->IsTopState("bombexplode"))
        return;
    auto* bomb = static_cast<StateBombExplode*>(m_states->FindState("bombexplode"));
    if (bomb == nullptr)
        return;
    // The delay has to be stored before the change, because the state is entered at once and would
    // otherwise start with the old value.
    bomb->m_delay = delay;
    m_states->ChangeState("bombexplode", 0.0f, true);
}

void KyFlyBotStateMachineComponent::ApplyCircleMegabotTargets(int32_t megabotId, int32_t partnerId)
{
    auto* circle = static_cast<StateCircleMegabot*>(m_states->FindState("circlemegabot"));
    // While the bot already circles, repeated ids are ignored, so the running state is not entered
    // again and its targets stay as they are.
    if (circle == nullptr || m_states->IsTopState("circlemegabot"))
        return;
    const KyEntityHandle megabot = KyEntityHandle::FromNetworkId(megabotId);
    // The megabot must be known on this peer, or the bot stays in its state. The partner is passed
    // on without such a test.
    if (!megabot.IsValid())
        return;
    circle->SetTargets(megabot, KyEntityHandle::FromNetworkId(partnerId));
    m_states->ChangeState("circlemegabot", 0.0f, false);
}

void KyFlyBotStateMachineComponent::BeginGetFlipped(const KyEntityHandle& flipper, const Math::KyVector2& throwVector,
                                                    uint8_t spin, int8_t gravityPercent, bool immediate)
{
    auto* flip = static_cast<StateGetFlipped*>(m_states->FindState("getflipped"));
    if (flip == nullptr)
        return;
    // The four values are written into the state before it is entered. GetPendingFlip reads them
    // back from there, so they have no second copy in the component.
    flip->m_flipper = flipper;
    flip->m_throw = throwVector;
    flip->m_spin = spin;
    flip->m_gravityPercent = gravityPercent;
    m_states->ChangeState("getflipped", 0.0f, immediate);
}

bool KyFlyBotStateMachineComponent::GetPendingFlip(KyEntityHandle& flipper, Math::KyVector2& throwVector,
                                                   uint8_t& spin, int8_t& gravityPercent) const
{
    // On false the output arguments are left untouched, so a caller must test the result before
    // using them.
    if (!m_states->IsTopState("getflipped"))
        return false;
    const auto* flip = static_cast<const StateGetFlipped*>(m_states->FindState("getflipped"));
    flipper = flip->m_flipper;
    throwVector = flip->m_throw;
    spin = flip->m_spin;
    gravityPercent = flip->m_gravityPercent;
    return true;
}

void KyFlyBotStateMachineComponent::GetCircleMegabotNetworkIds(int32_t& megabot, int32_t& partner) const
{
    const auto* circle = static_cast<const StateCircleMegabot*>(m_states->FindState("circlemegabot"));
    // The ids are those last given to the state, whether or not it is on top; -1 stands for a
    // state that does not exist.
    megabot = circle != nullptr ? circle->GetMegabot().GetNetworkId() : -1;
    partner = circle != nullptr ? circle->GetPartner().GetNetworkId() : -1;
}

float KyFlyBotStateMachineComponent::RollDeathBombDelay()
{
    // The query carries a pointer to this array, and whoever answers writes the minimum and
    // maximum into it. If nobody answers, both stay 0 and the bomb goes off without delay.
    float bounds[2] = {0.0f, 0.0f};
    KyEntityMessage query(FlyBotMsg::GetDeathBombDelay);
    query.SetArgument<float*>(bounds);
    SendMsgToEntity(query);
    if (bounds[0] == bounds[1])
        return bounds[0];
    // Bounds of 1 and 3 with a draw of 0.25 give 1.5. The value depends on seed and bounds alone,
    // so asking again does not change it.
    return bounds[0] + (bounds[1] - bounds[0]) * FirstSeededUnit(m_spawnSeed);
}

bool KyFlyBotStateMachineComponent::UsesDeathBomb()
{
    KyEntityMessage query(FlyBotMsg::QueryUseBombOnDeath);
    // The answer is the result code itself: anything but handled, including no answer at all,
    // means a plain death.
    return SendMsgToEntity(query) == kMsgResultHandled;
}

void KyFlyBotStateMachineComponent::ThrowExplosion(const KyEntityHandle& credit, const KyStringFixed<64>& name,
                                                   bool isGun)
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (name.IsEmpty() || entity == nullptr)
        return;
    if (isGun)
    {
        // The gun path has the bot shoot from its own handle at a fixed angle and returns before
        // the credit and authority rules below, which apply to grenades alone.
        KyControlEnemyMessage::Shoot(m_owner, m_owner, -90.0f, name.CStr(), false);
        return;
    }
    // The spawner stands in as attacker only if the setting asks for it and its handle is still
    // valid; otherwise the bot itself is the attacker.
    const KyEntityHandle attacker = m_creditExplodeSpawner && m_spawner.IsValid() ? m_spawner : m_owner;
    // The blast is made where the attacker is local, once for every peer.
    const KyEntity* attacking = attacker.Get();
    if (attacking == nullptr || attacking->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    // An explicit credit owns the grenade ahead of the attacker, yet the authority test above
    // still goes by the attacker. The peer that makes the blast thus does not change with who is
    // credited.
    const KyEntityHandle owner = credit.IsValid() ? credit : attacker;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    KyProjectileUtil::ThrowGrenade(KyHash::Compute(name.CStr()), 0, m_owner, owner, nullptr, at, 0.0f, false, true);
}

void KyFlyBotStateMachineComponent::Crash(const KyEntityHandle& crasher)
{
    // The credit is set before the damage goes out, so if the damage leads to InformDeath, that
    // message finds it filled and does not replace it with its own killer.
    m_credit = crasher;
    m_crashed = true;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // A crash without a crasher still counts as a crash, but deals no damage.
    if (crasher.IsNull() || entity == nullptr)
        return;
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = m_owner;
    info.attacker = crasher;
    info.attackName = KyHash("alienride");
    info.sourceType = kDamageSourceDeathImpact;
    info.damage = kCrashDamage;
    info.direction = Math::KyVector2(0.0f, -1.0f);
    info.hitPoint = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    KyDamageMessage::ApplyDamage(info);
}

float KyFlyBotStateMachineComponent::RollFromDashStream(const KyRandomRange& range)
{
    // A spread of 0 or less returns the base without using up a draw, so peers need the same
    // settings as well as the same seed to stay in step. Base 2 and spread 4 with a draw of 0.25
    // give 3.
    return range.m_spread > 0.0f ? range.m_base + range.m_spread * m_dashStream.NextUnit() : range.m_base;
}

void KyFlyBotStateMachineComponent::RollDashPause()
{
    m_dashTimer = RollFromDashStream(m_dashCooldown);
    // A speed of 0 is what marks the pause; UpdateDash tells by it which phase the shared timer
    // belongs to.
    m_dashSpeed = 0.0f;
}

void KyFlyBotStateMachineComponent::SetJetSmoke(bool on)
{
    // Bit 0 says that a change is waiting and bit 1 whether the smoke should be on. The effect
    // itself is switched in UpdateJetSmoke, so of several calls before the next post tick the last
    // one wins.
    m_jetSmokeBits = static_cast<uint8_t>(on ? 0x3 : 0x1);
}

void KyFlyBotStateMachineComponent::ApplyKnock(bool project, float dt, Math::KyVector2& velocity)
{
    Math::KyVector2& knock = m_knock;
    // Compares squared lengths, so a knock of 0.001 or shorter counts as over and leaves the
    // velocity alone.
    if (knock.x * knock.x + knock.y * knock.y <= 1e-6f)
        return;
    // With project set, the velocity may still contain the knock added last time, so that part is
    // taken out before the new one goes in. Velocity (5, 0) with previous knock (2, 0) and knock
    // (1, 0) becomes 3 and then 4; without this step the knocks would pile up to 6.
    if (project && m_previousKnock.x * m_previousKnock.x + m_previousKnock.y * m_previousKnock.y > 1e-6f)
    {
        Math::KyVector2 along = velocity;
        const float speed = along.Normalize();
        const float e = along.x * m_previousKnock.x + along.y * m_previousKnock.y;
        if (e > 0.0f)
        {
            // Capped at the current speed, so removing the old knock can stop the motion but not
            // reverse it.
            const float loss = std::min(speed, e);
            velocity = Math::KyVector2(velocity.x - along.x * loss, velocity.y - along.y * loss);
        }
    }
    velocity = Math::KyVector2(velocity.x + knock.x, velocity.y + knock.y);
    // Kept before the decay below, because the next call has to remove the amount that was really
    // added.
    m_previousKnock = knock;
    float magnitude = knock.Length();
    // Above the limit the knock shrinks by a factor per call, whatever dt is; below it, by a fixed
    // amount per unit of time down to 0. With limit 10, retainPct 0.9 and decayStep 4, a knock of
    // 20 drops to 18, and one of 8 drops to 6 after a dt of 0.5.
    if (magnitude > m_knockSettings.limit)
        magnitude *= m_knockSettings.retainPct;
    else
        magnitude = std::max(0.0f, magnitude - dt * m_knockSettings.decayStep);
    // Gravity bends the direction only: the vector is normalized and scaled back to the decayed
    // magnitude, so the length comes from the decay alone.
    knock.y += dt * m_knockSettings.gravityStep;
    knock.Normalize();
    knock = Math::KyVector2(knock.x * magnitude, knock.y * magnitude);
}

// --- life cycle ------------------------------------------------------------------

void KyFlyBotStateMachineComponent::PostInitialize()
{
    KyMovieClipRef warning = GetWarningClip();
    // The fuse light starts hidden on its first frame, matching a fuse that is not lit.
    warning.GotoFrame(1, false);
    warning.SetVisible(false);
    SubscribePostTick(true);
    BuildStates();
    // Starts with a pause, so a new bot does not dash at once. HandleSpawnInfo restarts the stream
    // but does not roll this timer again.
    if (HasDash())
        m_dashTimer = RollFromDashStream(m_dashCooldown);
    else
        m_dashTimer = 0.0f;
    m_dashSpeed = 0.0f;
    m_flightClock = 0.0f;
}

void KyFlyBotStateMachineComponent::RemoveEntity()
{
    // Unsubscribes before the base class takes the entity down, so that PostTick no longer reaches
    // a removed bot.
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

void KyFlyBotStateMachineComponent::Tick(float dt)
{
    // The states run before the dash and the clock advance, so during this update they see the
    // dash speed and flight time left by the previous tick.
    m_states->Update(dt);
    UpdateDash(dt);
    m_flightClock += dt;
}

void KyFlyBotStateMachineComponent::UpdateDash(float dt)
{
    if (!HasDash())
    {
        m_dashTimer = 0.0f;
        m_dashSpeed = 0.0f;
        return;
    }
    m_dashTimer -= dt;
    // One timer serves both phases. With a cooldown of 3, a speed of 6 and a dash time of 0.5, the
    // bot waits 3, dashes for 0.5 and then rolls a new cooldown. Time by which a tick overshoots
    // is not carried into the next phase.
    if (m_dashTimer > 0.0f)
        return;
    if (m_dashSpeed > 0.0f)
    {
        RollDashPause();
        return;
    }
    // The speed is drawn before the duration, and both come from the shared stream; swapping the
    // two would change the dashes for a given seed.
    m_dashSpeed = RollFromDashStream(m_dashSpeedRange);
    if (m_dashSpeed > 0.0f)
        m_dashTimer = RollFromDashStream(m_dashTime);
    else
        RollDashPause();
}

void KyFlyBotStateMachineComponent::UpdateJetSmoke()
{
    if ((m_jetSmokeBits & 0x1) == 0)
        return;
    KyStateMachineUtils::SwitchOwnEffect(m_owner, (m_jetSmokeBits & 0x2) != 0, m_jetSmokeName, m_jetSmokeEffect,
                                         "KyFlyBotStateMachineComponent::HandlePostTickMessage");
    // Clears the waiting bit and keeps the wanted state, so 0x3 becomes 0x2 and later post ticks
    // return early.
    m_jetSmokeBits = static_cast<uint8_t>(m_jetSmokeBits & ~0x1);
}

// --- messages ------------------------------------------------------------------------

int32_t KyFlyBotStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // The message's result slot is used as a second input here: it brings the paused flag, while
    // the argument is the time step.
    if (id == FlyBotMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == FlyBotMsg::InformHurt)
    {
        if (const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
        {
            Math::KyVector2 direction = info->direction;
            // A direction from another peer that is not a number is not kept.
            if (std::isfinite(direction.x) && std::isfinite(direction.y))
            {
                direction.Normalize();
                // Remembered for HandleStatusEffect, which pushes the bot along this direction
                // when a tumble or knockaway starts.
                m_hurtDirection = direction;
            }
        }
        return kMsgResultHandled;
    }
    if (id == FlyBotMsg::InformDeath)
    {
        const KyEntityHandle killer = message.GetArgument<KyEntityHandle>();
        // The first credit stays: a crasher set by Crash is not replaced by the killer named here,
        // and a null killer never fills the field.
        if (m_credit.IsNull() && !killer.IsNull())
            m_credit = killer;
        // A bot with a death bomb enters the bomb state with its rolled delay instead of dying at
        // once.
        if (UsesDeathBomb())
            RequestBombExplode(RollDeathBombDelay());
        else
            RequestDeath();
        return kMsgResultHandled;
    }
    if (id == FlyBotMsg::QueryCarryingEntity)
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    if (id == FlyBotMsg::DuvevRideRequestMove)
    {
        const auto move = message.GetArgument<KyDuvevRideMessage::eRideMove>();
        StateBase* top = GetTopState();
        if (move == KyDuvevRideMessage::kRideMoveNone || top == nullptr)
            return 0;
        // Two kinds of move are folded into one bool: kRideMove1 passes true and any other move
        // that is not none passes false. The top state may refuse, and the answer is then 0.
        return top->OnRideMove(move == KyDuvevRideMessage::kRideMove1) ? kMsgResultHandled : 0;
    }
    if (id == FlyBotMsg::SetSpawnInfo)
    {
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            HandleSpawnInfo(info->spawnSeed);
        return kMsgResultHandled;
    }
    if (id == FlyBotMsg::StatusEffectRequestState)
        return HandleStatusEffect(message);
    if (id == FlyBotMsg::AllowFlip)
        return m_allowFlip ? kMsgResultHandled : 0;
    if (id == FlyBotMsg::RequestExplodePush)
        return HandleExplodePush(message);
    if (id == FlyBotMsg::RequestCircleMegabot)
    {
        if (auto* circle = static_cast<StateCircleMegabot*>(m_states->FindState("circlemegabot")))
            circle->SetTargets(message.GetArgument<KyEntityHandle>(), message.GetResult<KyEntityHandle>());
        m_states->ChangeState("circlemegabot", 0.0f, false);
        return kMsgResultHandled;
    }
    if (id == FlyBotMsg::InformSpawner)
    {
        if (const auto* spawner = message.GetPointerArgument<KyEntityHandle>())
            m_spawner = *spawner;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Names the same ids that HandleMessage tests, so the two have to be kept in step when a branch is
// added or removed.
KY_DEFINE_HANDLED_MESSAGES(KyFlyBotStateMachineComponent, FlyBotMsg::PostTick, FlyBotMsg::InformHurt, FlyBotMsg::InformDeath,
                           FlyBotMsg::QueryCarryingEntity, FlyBotMsg::DuvevRideRequestMove, FlyBotMsg::SetSpawnInfo,
                           FlyBotMsg::StatusEffectRequestState, FlyBotMsg::AllowFlip, FlyBotMsg::RequestExplodePush,
                           FlyBotMsg::RequestCircleMegabot, FlyBotMsg::InformSpawner)

void KyFlyBotStateMachineComponent::HandleSpawnInfo(uint32_t seed)
{
    m_spawnSeed = seed;
    m_hasSpawnSeed = true;
    // Restarts the stream, so the draws below are its first ones: hover phase, lowest altitude,
    // highest altitude. Later dash rolls continue from there, and a draw added or moved here would
    // shift them all.
    m_dashStream = KyRandomStream(seed, 0);
    m_hoverPhase = m_dashStream.RangeFloat(0.0f, 3.1415927f);
    m_altitudeMin = RollFromDashStream(m_altitudeExtremeMin);
    m_altitudeMax = RollFromDashStream(m_altitudeExtremeMax);
}

int32_t KyFlyBotStateMachineComponent::HandlePostTick(float dt, bool paused)
{
    if (!m_owner.IsValid())
        return kMsgResultNotHandled;
    // The top state goes first, so a jet smoke change it asks for is applied in this same post
    // tick.
    if (StateBase* top = GetTopState())
        top->PostTick(dt, paused);
    UpdateJetSmoke();
    return kMsgResultHandled;
}

int32_t KyFlyBotStateMachineComponent::HandleStatusEffect(KyEntityMessage& message)
{
    // A dead bot, or one circling the megabot, takes no status effects, so they cannot pull it out
    // of those states.
    if (!KyStateMachineUtils::IsOwnerAlive(*this) || m_states->IsTopState("circlemegabot"))
        return kMsgResultNotHandled;
    bool on = false;
    const KyStatusEffectStateChange* change = ReadStatusChange(message, on);
    // An unreadable change, or one that ApplyStatusState has dealt with, ends here as handled;
    // what is left can only act as a knock.
    if (change == nullptr || ApplyStatusState(*change, on, "fly", true))
        return kMsgResultHandled;
    const char* name = change->stateName.CStr();
    const bool tumble = std::strcmp(name, "tumble") == 0;
    const bool knockAway = std::strcmp(name, "knockaway") == 0;
    if (on && change->tumbleForce > 0.0f && change->minMagnitude > 0.0f && (tumble || knockAway))
    {
        if (m_ignoreTumbleStatus)
            return kMsgResultNotHandled;
        const float push = m_knockSettings.Push(change->tumbleForce, change->minMagnitude);
        // The knock follows the direction stored by the last InformHurt, so that message has to
        // arrive before the status change for the push to match the hit.
        SetKnock(Math::KyVector2(m_hurtDirection.x * push, m_hurtDirection.y * push));
        // A tumble shakes the bot but leaves its rider on; a knockaway also throws the rider off.
        if (knockAway)
            KyDuvevRideMessage::ForceDismount(m_owner, true, Math::KyVector2());
    }
    return kMsgResultHandled;
}

int32_t KyFlyBotStateMachineComponent::HandleExplodePush(KyEntityMessage& message)
{
    Math::KyVector2 push;
    if (!RiddenExplodePush(message, push))
        return kMsgResultNotHandled;
    SetKnock(push);
    // The rider is thrown with half the bot's push: (6, 4) for the bot gives (3, 2) for the rider.
    KyDuvevRideMessage::ForceDismount(m_owner, true, Math::KyVector2(push.x * 0.5f, push.y * 0.5f));
    return kMsgResultHandled;
}
