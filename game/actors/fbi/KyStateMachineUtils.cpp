/*
 * Shared helpers for actors' state machines and AI components: reading settings, turning, changing
 * states, dismounting, despawning, answering messages and probing the ground with rays. They keep
 * no state of their own; what has to last between calls, such as a flash level, a cached distance,
 * an effect pointer or the retreat progress, belongs to the caller and is passed in or returned. A
 * missing entity leads to a neutral result such as false, a zero vector or no action. The ray
 * probes let a small struct on the stack collect what the query's callback reports, then read it
 * once the query has run. World y grows downwards, so a surface facing up has a negative normal y.
 */
#include "game/actors/fbi/KyStateMachineUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyCircleSweepQuery.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyFixtureRecord.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsQueryScope.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyBounds2D.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyTunableUtils.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyLevelRange.h"

namespace
{
constexpr uint32_t kUtilsMsgGravityPercent = KyHash::Compute("ChangeGravityPercent");
constexpr uint32_t kUtilsMsgLightningRod = KyHash::Compute("ActivateLightningRod");
constexpr int32_t kUtilsGravitySlot = 2;
constexpr int32_t kUtilsHitVolume = 1;

KyEntity* UtilsOwner(const KyEntityHandle& owner) { return FbiLiveEntity(owner); }

// The signed difference from current to target, in (-180, 180].
float UtilsDifference(float current, float target)
{
    // Both angles are first brought into one turn, then the difference is folded to the shorter
    // way: from 350 to 10 gives -340, which becomes 20. Exactly half a turn keeps its sign, so 0
    // to 180 gives 180 and 180 to 0 gives -180.
    const double t = KyStateMachineUtils::WrapDegrees(target);
    const double c = KyStateMachineUtils::WrapDegrees(current);
    float d = float(t - c);
    while (d < -180.0f)
        d += 360.0f;
    while (d > 180.0f)
        d -= 360.0f;
    return d;
}
}  // namespace

namespace KyStateMachineUtils
{
// Puts the same question to the rider in a fresh message. What counts is whether the rider handles
// it, not what it writes into it: the asker gets false as its argument, or a return of 0 with its
// message untouched.
int32_t PassCarryingQuery(const KyEntityHandle& owner, KyEntityMessage& message)
{
    const KyEntityHandle rider = KyDuvevRideMessage::GetDuvevRider(owner);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (!rider.IsValid() || entities == nullptr)
        return 0;
    KyEntityMessage query(message.GetId());
    query.SetArgument(false);
    if (entities->SendMsg(rider, query) != kMsgResultHandled)
        return 0;
    message.SetArgument(false);
    return kMsgResultHandled;
}

// A missing child leaves the value as it was, so callers fill in their defaults first. The other
// readers here treat a missing child the same way.
void ReadXmlFloat(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}

void ReadXmlInt(const tinyxml2::XMLElement* element, const char* name, int32_t& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}

// The two words are matched with their case; other text is read as a number and is true above
// zero. So "1" gives true, while "0", "-1" and "True" give false. An element without text changes
// nothing.
void ReadXmlBool(const tinyxml2::XMLElement* element, const char* name, bool& out)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    if (child == nullptr || child->GetText() == nullptr)
        return;
    const char* text = child->GetText();
    if (std::strcmp(text, "true") == 0)
        out = true;
    else if (std::strcmp(text, "false") == 0)
        out = false;
    else
        out = std::atof(text) > 0.0;
}

// An element that is present but empty clears the name, unlike a missing one, which keeps it.
void ReadXmlName(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        out = child->GetText() != nullptr ? child->GetText() : "";
}

// Accepts a null element. Without a "tumblehit" child the settings all stay; with one, only the
// values it names are replaced.
void KnockSettings::ReadXml(const tinyxml2::XMLElement* element)
{
    const tinyxml2::XMLElement* knock = element != nullptr ? element->FirstChildElement("tumblehit") : nullptr;
    if (knock == nullptr)
        return;
    ReadXmlFloat(knock, "forcemult", forceMult);
    ReadXmlFloat(knock, "pushmax", pushMax);
    ReadXmlFloat(knock, "retainpct", retainPct);
    ReadXmlFloat(knock, "limit", limit);
    ReadXmlFloat(knock, "decaystep", decayStep);
    ReadXmlFloat(knock, "gravitystep", gravityStep);
}

// std::clamp needs a lower bound no greater than the upper one, hence the inner max. Force 10
// times 2 with a minimum of 5 and pushMax 15 gives 15; with pushMax 3 the minimum wins and the
// result is 5.
float KnockSettings::Push(float tumbleForce, float minMagnitude) const
{
    return std::clamp(tumbleForce * forceMult, minMagnitude, std::max(minMagnitude, pushMax));
}

// Parses into a copy, so a range that fails halfway does not leave the caller with one new and one
// old number.
void ReadXmlRange(const tinyxml2::XMLElement* element, const char* name, KyRandomRange& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
    {
        KyRandomRange value = out;
        if (KySerialize::FromXML(child, value))
            out = value;
    }
}

// std::fmod keeps the sign of its input, so a negative rest is moved up by a turn: 725 gives 5,
// and -30 gives 330.
float WrapDegrees(float degrees)
{
    double wrapped = std::fmod(double(degrees), 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return float(wrapped);
}

// The rate that would close the gap in one step, limited to maxRate: 10 degrees in 0.1 s asks for
// 100 per second, cut to 60 if that is the limit. The gap is not wrapped, so both angles must be
// given on the same turn. maxRate must not be negative.
float TurnRate(float angle, float target, float dt, float maxRate, float deadZone)
{
    const float gap = target - angle;
    // Written as negated comparisons so that a NaN gap or time step gives 0 too, as does a step of
    // zero, which would otherwise be divided by.
    if (!(std::fabs(gap) > deadZone) || !(dt > 0.0f))
        return 0.0f;
    return std::clamp(gap / dt, -maxRate, maxRate);
}

// Counts the linger time only while the "guy" clip is not playing; a missing clip counts as
// finished. The caller owns elapsed and has to reset it before the next use. Time equal to linger
// is not yet enough.
bool RiderClipLingerDone(const KyEntityHandle& owner, float& elapsed, float dt, float linger)
{
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(owner);
    KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
    if (guy.IsValid() && guy.IsPlaying())
    {
        // Stopping the clip on its last frame lets the next call start the count; this call still
        // answers false.
        if (guy.GetCurrentFrame() >= guy.GetTotalFrames())
            guy.Stop();
        return false;
    }
    elapsed += dt;
    return elapsed > linger;
}

void PlayAnimation(const KyEntityHandle& owner, const char* label, bool restart)
{
    const KyEntity* entity = UtilsOwner(owner);
    if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        graphic->PlayAnim(label, restart);
}

// Asking for the state already on top does nothing, so a state can request its own name each tick
// without being entered again and losing its timers.
void GotoState(KyStateStack& stack, const char* name)
{
    const char* top = stack.GetTopStateName();
    if (top != nullptr && name != nullptr && std::strcmp(top, name) == 0)
        return;
    stack.ChangeState(name, 0.0f, false);
}

// A missing owner gives the zero vector, which a caller cannot tell from an owner at the origin.
Math::KyVector2 GetOwnerPosition(const KyEntityHandle& owner)
{
    const KyEntity* entity = UtilsOwner(owner);
    return entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y) : Math::KyVector2();
}

// Prefers the centre of the hit volumes and keeps the entity's position when there is no collision
// component or it reports no centre.
Math::KyVector2 GetOwnerHitCenter(const KyEntityHandle& owner)
{
    const KyEntity* entity = UtilsOwner(owner);
    if (entity == nullptr)
        return Math::KyVector2();
    Math::KyVector2 centre(entity->GetPosition().x, entity->GetPosition().y);
    if (const auto* collision = entity->GetComponent<KyComponentCollision>())
    {
        Math::KyVector2 volumes;
        if (collision->GetInterface().GetVolumeCenter(true, kUtilsHitVolume, volumes))
            centre = volumes;
    }
    return centre;
}

// The speed is five times the gap, held between 40 and 360 degrees per second: a gap of 20 turns
// at 100 per second, 10 degrees in a tick of 0.1 s. Below 8 degrees the lower bound applies, so
// the turn does not creep at its end.
void RotateTowardsAngle(const KyEntityHandle& owner, float dt, float targetDegrees)
{
    KyEntity* entity = UtilsOwner(owner);
    if (entity == nullptr)
        return;
    const float current = entity->GetRotation();
    const float d = UtilsDifference(current, targetDegrees);
    const float rate = std::clamp(5.0f * std::fabs(d), 40.0f, 360.0f);
    const float step = rate * dt;
    // The step is cut to the remaining gap, so the turn stops on the target instead of swinging
    // past it.
    const float turned = d > 0.0f ? current + std::min(d, step) : current + std::max(d, -step);
    entity->SetRotation(WrapDegrees(turned));
}

// 50 percent sends a factor of 1.5 and -25 sends 0.75; switching off sends -1 for the same slot.
// Zero percent sends nothing in either direction, so pass the same percentage for off as for on.
void ApplyGravityPercent(KyComponentBase& component, int8_t percent, bool on)
{
    if (percent == 0)
        return;
    const float factor = 1.0f + float(percent) / 100.0f;
    // At -100 percent or below the factor is no longer above zero, and the request is dropped.
    if (!(factor > 0.0f))
        return;
    KyEntityMessage message(kUtilsMsgGravityPercent);
    message.SetArgument(KyCollisionComponentGravityScaleSlot(kUtilsGravitySlot));
    message.SetResult(on ? factor : -1.0f);
    component.SendMsgToEntity(message);
}

void ActivateLightningRod(KyComponentBase& component, bool on)
{
    KyEntityMessage message(kUtilsMsgLightningRod);
    message.SetArgument(on);
    message.SetResult(true);
    component.SendMsgToEntity(message);
}

// Does nothing until the angle has come down to zero, then sets phase 1, also without a collision
// component. The angle is left at 0, so another call would push again; the caller has to stop
// calling once it returns true.
bool ReleaseFlipped(int32_t& phase, float& angle, KyComponentCollision* collision, const Math::KyVector2& push)
{
    if (angle > 0.0f)
        return false;
    phase = 1;
    angle = 0.0f;
    if (collision != nullptr)
    {
        // The walking speed is dealt with before the push is set.
        collision->ApproachMoveSpeed(0.0f, 128.0f);
        collision->SetPushVelocity(push, &collision->GetImpactDirectionSettings());
    }
    return true;
}

void ForceOffRider(const KyEntityHandle& owner)
{
    if (UtilsOwner(owner) == nullptr)
        return;
    if (KyCharacterUtils::GetRider(owner).IsValid())
        KyDuvevRideMessage::ForceDismount(owner, true, Math::KyVector2());
    // Asks for the rider again because the dismount above may already have removed it. Only a
    // rider who is still there has the ride ended and is taken off directly.
    const KyEntityHandle rider = KyCharacterUtils::GetRider(owner);
    if (rider.IsValid())
    {
        KyDuvevRideMessage::PostDuvevRideEnd(owner, rider, true);
        KyCharacterUtils::Dismount(rider, owner);
    }
}

// An owner that is missing or no longer alive counts as having no authority.
bool OwnerHasLocalAuthority(const KyComponentBase& component)
{
    const KyEntity* entity = UtilsOwner(component.GetEntityHandle());
    if (entity == nullptr)
        return false;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    return authority == 0 || authority == 1;
}

bool IsOwnerAlive(const KyComponentBase& component) { return KyHealthUtils::IsAlive(component.GetEntityHandle()); }

bool SendNetUpdate(const KyComponentBase& component, const uint8_t* payload, size_t size)
{
    if (size > kMaxNetUpdatePayload)
    {
        // The update record holds no more; a longer one would be cut or overrun.
        KyLog(kLogError, g_logChannelNetwork, "KyStateMachineUtils::SendNetUpdate",
              "update of %u bytes refused (at most %u)", unsigned(size), unsigned(kMaxNetUpdatePayload));
        return false;
    }
    const KyEntity* entity = UtilsOwner(component.GetEntityHandle());
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (entity == nullptr || channel == nullptr)
        return false;
    // Only the low byte of the serial is sent: 0x1A3 goes out as 0xA3, so serials that differ by a
    // multiple of 256 look the same in the update.
    return channel->Send(*entity, uint8_t(component.GetSerial() & 0xFF), payload, size);
}

// A missing entity becomes a null graphic: nothing is tinted, but the flash still fades.
float UpdateHurtFlash(const KyEntityHandle& owner, float flash, float fallPerSecond, float dt)
{
    const KyEntity* entity = owner.IsValid() ? owner.Get() : nullptr;
    return UpdateHurtFlash(entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr, flash,
                           fallPerSecond, dt);
}

// Tints with the level passed in and returns the faded one, which the caller stores for the next
// tick. A flash of 1 is shown in full, and with a fall of 4 per second and a tick of 0.1 s it
// returns 0.6. The call that receives 0 writes a zero tint, which removes the colour.
float UpdateHurtFlash(const KyGraphicComponent* graphic, float flash, float fallPerSecond, float dt)
{
    if (KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr)
    {
        KyColorTransform tint;
        tint.m_add[0] = flash;
        tint.m_add[1] = flash * 0.8f;
        tint.m_add[2] = flash * 0.2f;
        clip->SetColorTransform(tint);
    }
    return flash > 0.0f ? std::max(0.0f, flash - fallPerSecond * dt) : flash;
}
bool IsPlausibleLevelPoint(float x, float y) { return KyLevelUtils::IsWithinLevelBounds(x, y); }
// Without a target the message is left unflagged and 0 is returned, so the asker does not mistake
// an old argument for an answer.
int32_t AnswerShootTarget(const KyEntityHandle& target, KyEntityMessage& message)
{
    const KyEntity* entity = target.IsValid() ? target.Get() : nullptr;
    if (entity == nullptr)
        return 0;
    message.SetArgument(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y));
    message.SetFlag(KyEntityMessage::kFlagHandled);
    return kMsgResultHandled;
}

// Works in two steps, the second starting from the point the first has left. The first message
// carries a pointer, so its receiver changes the destination in place; the second carries a value
// that has to be read back.
void SettleDestination(KyComponentBase& component, Math::KyVector2& destination)
{
    KyEntityMessage safe(KyHash::Compute("RequestCheckForExtractionBeamSafeDestination"));
    safe.SetArgument<Math::KyVector2*>(&destination);
    component.SendMsgToEntity(safe);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage spread(KyHash::Compute("RequestSpreadOutFromOtherEnemiesDestination"));
    spread.SetArgument(destination);
    // Carries the sender's own handle along with the point.
    spread.SetResult(component.GetEntityHandle());
    entities->SendMsgToSubscribers(spread);
    const Math::KyVector2 moved = spread.GetArgument<Math::KyVector2>();
    // A point that is not finite is thrown away, and the result of the first step stands.
    if (std::isfinite(moved.x) && std::isfinite(moved.y))
        destination = moved;
}

// Sweeps the owner's main circle from where it stands to the destination and shortens the way to
// the stop found. Without a collision component or a main circle the destination is left alone.
void StopDestinationAtWalls(const KyEntity& entity, Math::KyVector2& destination)
{
    const auto* collision = entity.GetComponent<KyComponentCollision>();
    float radius = 0.0f;
    uint16_t filter[2] = {0, 0};
    if (collision == nullptr || !collision->GetMainCircleShape(radius, filter))
        return;
    const Math::KyVector2 from(entity.GetPosition().x, entity.GetPosition().y);
    Math::KyVector2 stop;
    if (KyCircleSweepQuery::FindStop(from, destination, radius, filter, collision->GetDropDownFlags() != 0, stop))
        destination = stop;
}

// The effect pointer doubles as the on/off state: null means off. Repeated calls with the same
// value change nothing, provided the caller keeps the pointer between them.
void SwitchOwnEffect(const KyEntityHandle& owner, bool on, const KyStringFixed<64>& name, KyParticleEffect*& effect,
                     const char* caller)
{
    if (on)
    {
        if (effect == nullptr)
            effect = KyParticleMessageDefs::AddEffect(owner, owner, name, caller);
    }
    else if (effect != nullptr)
    {
        KyParticleMessageDefs::RemoveEffect(owner, owner, effect);
        effect = nullptr;
    }
}

int32_t PassDespawnRequest(KyComponentBase& component, KyEntityMessage& message)
{
    message.SetFlag(KyEntityMessage::kFlagHandled);
    KyEntityMessage despawn(KyHash::Compute("RequestDespawnDueToCustom"));
    component.SendMsgToEntity(despawn);
    return kMsgResultHandled;
}

// A negative distance marks the tunable as not read yet. The caller keeps the value, so the lookup
// is not repeated each tick once it holds zero or more.
void CheckDespawnFarFromGroup(KyComponentBase& component, float& distance, float fallback)
{
    const KyEntityHandle& owner = component.GetEntityHandle();
    if (distance < 0.0f)
        KyTunableUtils::GetScalar(owner, KyHash::Compute("DespawnDistance"), fallback, distance);
    if (!KyGameEntityUtils::ForceDismountIfFarFromGroup(owner, distance))
        return;
    // The reason sent depends on whether the owner is still alive at this moment, after the
    // dismount check.
    KyEntityMessage despawn(KyHash::Compute(KyHealthUtils::IsAlive(owner) ? "RequestDespawnDueToDistance"
                                                                          : "RequestDespawnDueToDeath"));
    component.SendMsgToEntity(despawn);
}
}  // namespace KyStateMachineUtils

// Direction 0 goes by the target: at x 5 with the target at 3 the move is 2, at x 1 it is 1, and
// without a target it is 0. The fixed directions are swapped, 1 giving 2 and 2 giving 1.
int32_t KyStateMachineUtils::RetreatStep(int32_t direction, float x, const KyEntityHandle& target, float dt,
                                         RetreatProgress& progress, bool& jumpDue)
{
    int32_t move = 0;
    if (direction == 0)
    {
        if (const KyEntity* entity = target.IsValid() ? target.Get() : nullptr)
            move = x >= entity->GetPosition().x ? 2 : 1;
    }
    else if (direction == 1)
        move = 2;
    else if (direction == 2)
        move = 1;
    jumpDue = false;
    const float moved = x - progress.lastX;
    // The limit applies to each call, not each second: with ticks of 1/60 s anything slower than
    // about 0.3 units per second counts as standing. After 0.8 s of that a jump is due, and it
    // stays due on each call until the owner moves.
    if (std::fabs(moved) < 0.005f)
    {
        progress.time += dt;
        progress.distance += moved;
        jumpDue = progress.time >= 0.8f;
    }
    else
        progress.time = 0.0f;
    progress.lastX = x;
    return move;
}

// Returns whether the message was one of the ids known here; result then holds the answer to pass
// on. It is set to handled before the id is looked at, so the caller must ignore it when this
// returns false.
bool KyStateMachineUtils::HandleRoleAiMessage(KyComponentBase& component, RoleAiCommon& common,
                                              KyEntityMessage& message, int32_t& result)
{
    static constexpr uint32_t kEnableDespawn = KyHash::Compute("RequestEnableDespawn");
    static constexpr uint32_t kCommandRetreat = KyHash::Compute("CommandRetreat");
    static constexpr uint32_t kShootTarget = KyHash::Compute("EnemyRequestShootTarget");
    static constexpr uint32_t kDespawn = KyHash::Compute("RequestDespawn");
    static constexpr uint32_t kSetSpawnInfo = KyHash::Compute("SetSpawnInfo");
    static constexpr uint32_t kObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
    const uint32_t id = message.GetId();
    result = kMsgResultHandled;
    if (id == kEnableDespawn)
        common.despawnEnabled = message.GetArgument<bool>();
    else if (id == kCommandRetreat)
    {
        // The request is taken from a pointer argument when there is one, otherwise from the
        // argument by value.
        const KyRetreatRequestData* pointer = message.GetPointerArgument<KyRetreatRequestData>();
        const KyRetreatRequestData request = pointer != nullptr ? *pointer : message.GetArgument<KyRetreatRequestData>();
        common.retreating = request.retreat;
        common.retreatDirection = request.side;
        message.SetFlag(KyEntityMessage::kFlagHandled);
    }
    else if (id == kShootTarget)
        result = AnswerShootTarget(common.target, message);
    else if (id == kDespawn)
        result = PassDespawnRequest(component, message);
    else if (id == kSetSpawnInfo)
    {
        // Without spawn data the flag keeps its value, but the message still counts as taken.
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            common.objectiveRelated = info->objectiveRelated;
    }
    else if (id == kObjectiveRelated)
    {
        // Flagged for either answer; yes or no is told by the result alone.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        result = common.objectiveRelated ? kMsgResultHandled : 0;
    }
    else
        return false;
    return true;
}

namespace
{
// Answers whether some fixture qualifies, not which is nearest: the first one accepted ends the
// query by returning false, and true lets it go on.
struct SurfaceProbeHit
{
    KyEntityHandle wanted;
    bool upFacingOnly = true;
    bool found = false;
    bool OnHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction)
    {
        (void)point;
        (void)fraction;
        // A vertical wall has a normal y of 0 and is passed over; the negated comparison passes
        // over NaN as well.
        if (upFacingOnly && !(normal.y < 0.0f))
            return true;
        // With a null handle any owner will do; otherwise a fixture without an owner record is
        // skipped.
        if (!wanted.IsNull())
        {
            const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
            if (owner == nullptr || owner->GetOwner() != wanted)
                return true;
        }
        found = true;
        return false;
    }
};
}  // namespace

namespace
{
// Whether two ray ends are too close for a cast (as the ray query judges
// them, which refuses such a ray with a log).
bool ProbeEndsNearlyEqual(float a, float b)
{
    // The tolerance grows with the coordinates: 0.000001 near the origin, 0.001 at 1000.
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

// The ray (physics units) against the fixtures the body is in contact with,
// each through the query's own filters and report: true once the report
// ends the query (its callback took the hit).
//
// A hit here is one the full walk over the world's tree takes too: a contact
// lives only while both fixtures have their proxies in the tree (Box2D drops
// the contacts of a fixture before its proxies, and a body that is disabled
// or destroyed loses both), a proxy's box holds its fixture's shape as it
// stands with room to spare, and the walk, which the probe never shortens,
// reaches every proxy whose box the ray crosses and casts it with this same
// input. So the probe, which only answers whether some fixture takes the
// ray, answers true either way.
bool ProbeContactsOf(const b2Body& body, KyCollisionQueryRayCast& ray, const b2Vec2& p1, const b2Vec2& p2)
{
    b2RayCastInput input;
    input.p1 = p1;
    input.p2 = p2;
    input.maxFraction = 1.0f;
    // Box2D lists a contact as soon as the two boxes overlap, whether or not the shapes touch, so
    // the ray still has to decide on each fixture.
    for (const b2ContactEdge* edge = body.GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        // The body can be on either side of a contact. The child index has to come from the same
        // side as the fixture, as a chain shape has one child for each edge.
        const bool ownIsA = contact->GetFixtureA()->GetBody() == &body;
        b2Fixture* fixture = ownIsA ? contact->GetFixtureB() : contact->GetFixtureA();
        const int32 child = ownIsA ? contact->GetChildIndexB() : contact->GetChildIndexA();
        // The release test comes first, so the filters are not run on a fixture that has been
        // released.
        if (KyFixtureRecord::IsReleased(fixture->GetUserData().pointer) || !ray.PassesFilters(fixture))
            continue;
        b2RayCastOutput output;
        if (!fixture->RayCast(&output, input, child))
            continue;
        const float fraction = output.fraction;
        // The point lies at that fraction of the way: from (0, 0) to (0, 4) a fraction of 0.25
        // gives (0, 1).
        const b2Vec2 point = (1.0f - fraction) * p1 + fraction * p2;
        if (ray.ReportFixture(fixture, point, output.normal, fraction) == 0.0f)
            return true;
    }
    return false;
}

// With a body given, its contacts are tried first, as a hit there spares the walk through the
// world. A miss there proves nothing, so the full query follows. Filters, callback and excluded
// bodies are set before either step because both use them.
bool RunSurfaceProbe(const b2Body* beside, const Math::KyVector2& from, const Math::KyVector2& to,
                     uint16_t categories, bool upFacingOnly, const KyEntityHandle& wanted, b2Body* excluded1,
                     b2Body* excluded2)
{
    SurfaceProbeHit hit;
    hit.wanted = wanted;
    hit.upFacingOnly = upFacingOnly;
    KyCollisionQueryRayCast ray;
    ray.m_categoryFilter = categories;
    // The callback points at a local, so the query must not be kept or run after this function
    // returns.
    ray.m_callback.Set<&SurfaceProbeHit::OnHit>(&hit);
    if (excluded1 != nullptr)
        ray.AddExcludedBody(excluded1);
    if (excluded2 != nullptr)
        ray.AddExcludedBody(excluded2);
    KyPhysicsManager* physics = beside != nullptr ? KyCollisionInterface::GetPhysicsManager() : nullptr;
    // The shortcut needs the body to be in the same world that the query will walk.
    if (physics != nullptr && physics->GetWorld() != nullptr && physics->GetWorld() == beside->GetWorld())
    {
        // The points as the query converts them; a ray it would refuse (and
        // log) takes the query's own path below.
        const float scale = KyPhysicsUtils::GetWorldScale();
        const b2Vec2 p1(from.x / scale, from.y / scale);
        const b2Vec2 p2(to.x / scale, to.y / scale);
        if (p1.IsValid() && p2.IsValid() &&
            !(ProbeEndsNearlyEqual(from.x, to.x) && ProbeEndsNearlyEqual(from.y, to.y)))
        {
            const KyPhysicsQueryScope scope(physics);
            if (ProbeContactsOf(*beside, ray, p1, p2))
                return true;
            ray.RunQuery(scope, from, to);
            return hit.found;
        }
    }
    ray.RunQuery(from, to);
    return hit.found;
}
}  // namespace

bool KyStateMachineUtils::ProbeSurface(const Math::KyVector2& from, const Math::KyVector2& to, uint16_t categories,
                                       bool upFacingOnly, const KyEntityHandle& wanted, b2Body* excluded1,
                                       b2Body* excluded2)
{
    return RunSurfaceProbe(nullptr, from, to, categories, upFacingOnly, wanted, excluded1, excluded2);
}

// Gives the same answer as ProbeSurface, and a null body makes it run the same way. No body is
// excluded, not even the one passed in, so the categories or the wanted owner have to rule out its
// own fixtures.
bool KyStateMachineUtils::ProbeSurfaceBeside(const b2Body* body, const Math::KyVector2& from,
                                             const Math::KyVector2& to, uint16_t categories, bool upFacingOnly,
                                             const KyEntityHandle& wanted)
{
    return RunSurfaceProbe(body, from, to, categories, upFacingOnly, wanted, nullptr, nullptr);
}

namespace
{
// The highest surface facing up that a ray meets.
struct HighestGroundHit
{
    bool found = false;
    Math::KyVector2 point;
    Math::KyVector2 normal;
    bool OnHit(b2Fixture* fixture, const Math::KyVector2& at, const Math::KyVector2& n, float fraction)
    {
        (void)fixture;
        (void)fraction;
        // The smaller y is the higher point: of hits at 4 and 2 the one at 2 is kept, in whatever
        // order they come. The slack of 0.01 also admits a vertical face, whose normal y is 0.
        if (n.y <= 0.01f && (!found || at.y < point.y))
        {
            found = true;
            point = at;
            normal = n;
        }
        // Goes on after a hit, since a higher surface may still be reported.
        return true;
    }
};
}  // namespace

bool KyStateMachineUtils::ProbeHighestGround(const Math::KyVector2& from, const Math::KyVector2& to, b2Body* excluded,
                                             Math::KyVector2& point, Math::KyVector2& normal)
{
    HighestGroundHit hit;
    KyCollisionQueryRayCast ray;
    ray.m_categoryFilter = KyGameCollisionUtil::kCategorySolid;
    ray.m_callback.Set<&HighestGroundHit::OnHit>(&hit);
    if (excluded != nullptr)
        ray.AddExcludedBody(excluded);
    ray.RunQuery(from, to);
    // On a miss point and normal keep what the caller had in them.
    if (!hit.found)
        return false;
    point = hit.point;
    normal = hit.normal;
    return true;
}

namespace
{
// The nearest hit whose surface does not face away from the ray.
struct NearestFacingHit
{
    Math::KyVector2 direction;
    Math::KyVector2 point;
    float fraction = 1.0f;
    uint32_t count = 0;
    bool OnHit(b2Fixture* fixture, const Math::KyVector2& at, const Math::KyVector2& normal, float along)
    {
        (void)fixture;
        // A ray with almost no length has no direction to compare with, so the facing test is left
        // out for it.
        const bool aimed = direction.x * direction.x + direction.y * direction.y > 1e-6f;
        // A positive product means the surface faces along the ray. For a ray going down, (0, 5),
        // a floor with normal (0, -1) gives -5 and is kept; an underside with normal (0, 1) gives
        // 5 and is skipped.
        if (aimed && normal.x * direction.x + normal.y * direction.y > 1e-6f)
            return true;
        // The fraction starts at 1 and equality is allowed, so a hit at the very end of the ray is
        // still taken.
        if (along <= fraction)
        {
            point = at;
            fraction = along;
        }
        ++count;
        return true;
    }
};
}  // namespace

bool KyStateMachineUtils::ProbeNearestFacingSurface(const Math::KyVector2& from, const Math::KyVector2& to,
                                                    Math::KyVector2& point)
{
    NearestFacingHit hit;
    hit.direction = Math::KyVector2(to.x - from.x, to.y - from.y);
    KyCollisionQueryRayCast ray;
    ray.m_categoryFilter = KyGameCollisionUtil::kCategorySolid;
    ray.m_callback.Set<&NearestFacingHit::OnHit>(&hit);
    ray.RunQuery(from, to);
    // The count tells a miss from a hit at the end of the ray, which both leave the fraction at 1.
    if (hit.count == 0)
        return false;
    point = hit.point;
    return true;
}

// The present value serves as the fallback and stays when the lookup fails or gives a number that
// is not finite.
void KyStateMachineUtils::ReadTunable(const KyEntityHandle& owner, const char* name, float& value)
{
    float read = value;
    if (KyTunableUtils::GetScalar(owner, KyHash::Compute(name), value, read) && std::isfinite(read))
        value = read;
}

void KyStateMachineUtils::ReadTunable(const KyEntityHandle& owner, const char* name, KyRandomRange& value)
{
    // Both halves are read into a pair and checked together, so the range is replaced as a whole
    // or not at all.
    std::pair<float, float> read(value.m_base, value.m_spread);
    if (KyTunableUtils::GetVector(owner, KyHash::Compute(name), read, read) && std::isfinite(read.first) &&
        std::isfinite(read.second))
        value = KyRandomRange{read.first, read.second};
}

void KyStateMachineUtils::ReadTunable(const KyEntityHandle& owner, const char* name, KyStringFixed<64>& value)
{
    KyTunableUtils::GetString(owner, KyHash::Compute(name), value, value);
}

// Returns a world x, not a distance. The fallback is used only when there is no clip to measure.
float KyStateMachineUtils::GetFrontEdge(const KyEntityHandle& owner, float fallback)
{
    const KyEntity* entity = owner.IsValid() ? owner.Get() : nullptr;
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    const KyMovieClipObject* node = graphic != nullptr ? graphic->GetClip() : nullptr;
    const KyFlashMovieClip* clip = node != nullptr ? node->GetClip() : nullptr;
    if (clip == nullptr)
        return fallback;
    const KyFlashMatrix matrix = clip->GetWorldMatrix(false);
    // The horizontal scale with its sign. Dividing by it brings the world bounds back to the
    // clip's own pixels, where a mirrored clip has its front on the left edge.
    const float a = matrix.m_scaleX / KyFlashMatrix::kScaleUnit;
    KyBounds2D bounds;
    clip->GetWorldBounds(bounds);
    // A drawing with nothing drawn yet reaches no farther than its origin.
    if (!bounds.m_valid || std::fabs(a) < 1e-6f)
        return entity->GetPosition().x;
    // The children's reach ahead of the origin in the clip's own pixels.
    const float reach = std::max((bounds.m_right - matrix.m_translateX) / a, (bounds.m_left - matrix.m_translateX) / a);
    const float facing = entity->GetScale().x < 0.0f ? -1.0f : 1.0f;
    // With the origin at 100 and bounds from 80 to 150, scale 1 gives the larger of 50 and -20, a
    // reach of 50; scale -1 gives the larger of -50 and 20, so 20. The entity's own scale then
    // decides to which side the reach is laid off.
    return entity->GetPosition().x + facing * reach * KyGameCameraManager::kPixelToWorld;
}
