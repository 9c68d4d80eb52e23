#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyComponentBase;
class KyParticleEffect;
class KyComponentCollision;
class KyGraphicComponent;
class b2Body;
class KyEntityMessage;
class KyStateStack;
namespace tinyxml2
{
class XMLElement;
}

// Small helpers that every enemy state machine shares: playing a clip,
// queueing a state change, reading and turning the owner, the gravity slot of
// a state, riders, and the component-update path to the other peers. They
// hold no state; each does nothing (or answers its neutral value) when the
// owner entity or the part it needs is gone. Game thread only.
namespace KyStateMachineUtils
{
// The most payload bytes one component update may carry; larger payloads are
// refused (logged) rather than cut short.
constexpr size_t kMaxNetUpdatePayload = 130;

// The messages the walking character bodies answer or send, by name hash.
namespace CharacterMsg
{
constexpr uint32_t ControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t StatusEffectRequestState = KyHash::Compute("StatusEffectRequestState");
constexpr uint32_t ControlJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t SendAimedJump = KyHash::Compute("SendAimedJump");
constexpr uint32_t IsJumping = KyHash::Compute("IsJumping");
constexpr uint32_t RequestMeleeAttackState = KyHash::Compute("RequestMeleeAttackState");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t RequestExplodePush = KyHash::Compute("RequestExplodePush");
constexpr uint32_t InformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t SetEquipmentDisplayInfo = KyHash::Compute("SetEquipmentDisplayInfo");
}  // namespace CharacterMsg

// Plays the label on the owner's first graphic component.
void PlayAnimation(const KyEntityHandle& owner, const char* label, bool restart);
// Queues a change (delay 0, not immediate) unless the name is the top state's.
// A change already queued is not looked at, so two requests queue twice.
void GotoState(KyStateStack& stack, const char* name);
// The owner's position; (0, 0) when it is gone.
Math::KyVector2 GetOwnerPosition(const KyEntityHandle& owner);
// The centre of the owner's hit volumes (disabled ones included); its position
// without a collision component or hit volume; (0, 0) when it is gone.
Math::KyVector2 GetOwnerHitCenter(const KyEntityHandle& owner);
// Turns the owner towards the target angle (degrees) the short way round, at
// 5 x the remaining difference per second, clamped to [40, 360] degrees per
// second, never overshooting.
void RotateTowardsAngle(const KyEntityHandle& owner, float dt, float targetDegrees);
// A state's gravity override: factor 1 + percent / 100 into gravity slot 2
// when on (nothing for percent 0 or a factor that is not above 0), -1 (the
// slot released) when off.
void ApplyGravityPercent(KyComponentBase& component, int8_t percent, bool on);
// "ActivateLightningRod" (on, true) to the owner.
void ActivateLightningRod(KyComponentBase& component, bool on);
// Asks the rider to dismount; one still linked afterwards is unlinked and told
// "DuvevRideEnd" at the end of the frame.
void ForceOffRider(const KyEntityHandle& owner);
// A flipped body's arc (phase 0) ends once its angle has run out: phase 1,
// the angle reset, and the collision (if any) lets it go with the throw's push,
// its own speed easing to 0. False while the arc goes on.
bool ReleaseFlipped(int32_t& phase, float& angle, KyComponentCollision* collision, const Math::KyVector2& push);

// True while the owner's authority state is 0 (local) or 1 (requested
// locally); false for a remote owner or none.
bool OwnerHasLocalAuthority(const KyComponentBase& component);
// Whether the owner answers "HealthIsAlive"; false for none.
bool IsOwnerAlive(const KyComponentBase& component);
// Sends one component update (the component's serial, low 8 bits, as its
// kind) to the other peers through the component network channel. Payloads
// over kMaxNetUpdatePayload bytes are refused with a log; false then, or
// outside a session or without an owner.
bool SendNetUpdate(const KyComponentBase& component, const uint8_t* payload, size_t size);

// "QueryCarryingEntity" for a mount: passed on to its rider; when the rider
// carries something the answer value becomes false and 1 is answered, else 0.
int32_t PassCarryingQuery(const KyEntityHandle& owner, KyEntityMessage& message);

// What the enemy AIs answer alike:
// "EnemyRequestShootTarget": the target's position in the argument, flagged
// handled, 1; 0 without a target.
int32_t AnswerShootTarget(const KyEntityHandle& target, KyEntityMessage& message);
// A chosen destination moved where the extraction beam is safe
// ("RequestCheckForExtractionBeamSafeDestination" to the own entity) and
// spread out from the other enemies ("RequestSpreadOutFromOtherEnemiesDestination"
// to the subscribers; an answer that is not a number is ignored).
void SettleDestination(KyComponentBase& component, Math::KyVector2& destination);
// A flyer with a round body stops where a wall or the ground blocks its way
// from where it is to the destination: the destination becomes that spot.
void StopDestinationAtWalls(const KyEntity& entity, Math::KyVector2& destination);
// A particle effect the body keeps on its own entity while wanted (a jet's
// smoke): added once when on and none burns, removed and forgotten when off.
void SwitchOwnEffect(const KyEntityHandle& owner, bool on, const KyStringFixed<64>& name, KyParticleEffect*& effect,
                     const char* caller);
// "RequestDespawn": flagged handled, "RequestDespawnDueToCustom" to the own entity, 1.
int32_t PassDespawnRequest(KyComponentBase& component, KyEntityMessage& message);
// Despawns the owner when it is farther from the players' group than its
// "DespawnDistance" tunable (read once into distance, fallback without it):
// "RequestDespawnDueToDistance" while alive, else "RequestDespawnDueToDeath".
void CheckDespawnFarFromGroup(KyComponentBase& component, float& distance, float fallback);

// What the FBI role AIs (jetpack, sniper, shield guy) keep alike, and the
// messages they answer alike: "RequestEnableDespawn", "CommandRetreat",
// "EnemyRequestShootTarget" (the target's position), "RequestDespawn",
// "SetSpawnInfo" (objective related) and "IsEnemyObjectiveRelated". Answers
// true with the result for one of them, false for any other message.
struct RoleAiCommon
{
    KyEntityHandle target;
    int32_t retreatDirection = -1;
    float despawnDistance = -1.0f;
    bool despawnEnabled = true;
    bool retreating = false;
    bool objectiveRelated = false;
};
bool HandleRoleAiMessage(KyComponentBase& component, RoleAiCommon& common, KyEntityMessage& message,
                         int32_t& result);

// A ray from one point to another over the fixtures whose category has one
// of the bits, the bodies given passed over: true when it meets a surface
// (facing up, its normal's y below 0, when upFacingOnly) of any entity, or of
// the wanted entity when that is not empty.
bool ProbeSurface(const Math::KyVector2& from, const Math::KyVector2& to, uint16_t categories, bool upFacingOnly,
                  const KyEntityHandle& wanted, b2Body* excluded1 = nullptr, b2Body* excluded2 = nullptr);
// The same answer for a probe beside a body (a walker's ledge probe beside
// its own), mostly found sooner: the fixtures the body is in contact with are
// cast first, and one that takes the ray answers without the walk over the
// world's tree, which follows only when none does. A null body: ProbeSurface.
bool ProbeSurfaceBeside(const b2Body* body, const Math::KyVector2& from, const Math::KyVector2& to,
                        uint16_t categories, bool upFacingOnly, const KyEntityHandle& wanted);

// The highest surface facing up (normal y at most 0.01) that a ray over the
// solid categories meets, the body given passed over: true with its point and
// normal.
bool ProbeHighestGround(const Math::KyVector2& from, const Math::KyVector2& to, b2Body* excluded,
                        Math::KyVector2& point, Math::KyVector2& normal);
// The nearest surface over the solid categories that a ray meets and that
// does not face away from it (every surface along it is looked at): true with
// its point.
bool ProbeNearestFacingSurface(const Math::KyVector2& from, const Math::KyVector2& to, Math::KyVector2& point);
// The owner's tunables into the values (a value stays without the tunable or
// when what is read is not a number).
void ReadTunable(const KyEntityHandle& owner, const char* name, float& value);
void ReadTunable(const KyEntityHandle& owner, const char* name, KyRandomRange& value);
void ReadTunable(const KyEntityHandle& owner, const char* name, KyStringFixed<64>& value);
// The x of the leading edge of the owner's drawing, in world units: the far
// side of its clip's children on the side it faces (measured in the clip's
// own pixels, so that the space the clip is drawn in does not matter); the
// fallback without a clip, the owner's x while the clip draws nothing.
float GetFrontEdge(const KyEntityHandle& owner, float fallback);

// One tick of a ground agent's retreat walk. The move code for the retreat
// direction: 0 away from the target (2 right when the agent stands at or right
// of it, 1 left; 0 without a target), 1 walks right (code 2), 2 left (code 1).
// The agent gains less than 0.005 in a tick for 0.8 s: jumpDue is set (the
// progress clock keeps running, so it jumps every tick until it moves).
struct RetreatProgress
{
    float lastX = 0.0f;
    float time = 0.0f;
    float distance = 0.0f;
};
int32_t RetreatStep(int32_t direction, float x, const KyEntityHandle& target, float dt, RetreatProgress& progress,
                    bool& jumpDue);

// The settings of a state machine's XML element, one child per setting; a
// missing child keeps the value. Bools are "true", "false" or a number (true
// above 0); a name element without text reads as empty.
void ReadXmlFloat(const tinyxml2::XMLElement* element, const char* name, float& out);
void ReadXmlInt(const tinyxml2::XMLElement* element, const char* name, int32_t& out);
void ReadXmlBool(const tinyxml2::XMLElement* element, const char* name, bool& out);
void ReadXmlName(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out);
// A range: a plain value (no spread) or "min" and "max" children (spread max
// - min); a "min" without "max" is logged by the reader and keeps the range.
void ReadXmlRange(const tinyxml2::XMLElement* element, const char* name, KyRandomRange& out);

// How a flying enemy is knocked about by a tumble status ("tumblehit"): the
// push a status of that force gives, and how the knock decays (kept above
// the limit, worn down below it, pulled down by gravity).
struct KnockSettings
{
    float forceMult = 2.5f;
    float pushMax = 36.0f;
    float retainPct = 0.8125f;
    float limit = 2.5f;
    float decayStep = 64.0f;
    float gravityStep = 40.0f;

    // The "tumblehit" child of the element, when there is one.
    void ReadXml(const tinyxml2::XMLElement* element);
    // The push of a tumble status of that force, at least its least magnitude.
    float Push(float tumbleForce, float minMagnitude) const;
};

// A position from a peer: finite and, where the level gives its extent,
// inside it with its margins (KyLevelUtils::IsWithinLevelBounds).
bool IsPlausibleLevelPoint(float x, float y);

// The angular velocity (radians per second) that turns a body from its angle
// to the target within a tick of dt: the gap over dt, at most maxRate either
// way; 0 within the dead zone or for a tick that is not above 0.
float TurnRate(float angle, float target, float dt, float maxRate, float deadZone);

// The wait of a wreck for its rider's clip: the child clip "guy" of the
// owner's graphic is stopped on its last frame; while it does not play (or
// there is none) elapsed grows by dt. True once elapsed is beyond linger.
bool RiderClipLingerDone(const KyEntityHandle& owner, float& elapsed, float dt, float linger);

// Angles in degrees brought into [0, 360).
float WrapDegrees(float degrees);

// The hurt flash of a character: tints the clip of the owner's graphic orange
// by the flash (the flash added to red, 0.8 of it to green, 0.2 to blue; no
// tint at 0) and answers the flash faded toward 0 by fallPerSecond x dt.
float UpdateHurtFlash(const KyEntityHandle& owner, float flash, float fallPerSecond, float dt);
// The same on the graphic given (the owner's, found by its caller; null tints nothing).
float UpdateHurtFlash(const KyGraphicComponent* graphic, float flash, float fallPerSecond, float dt);
}  // namespace KyStateMachineUtils
