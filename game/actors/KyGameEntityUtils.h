#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/online/KyUpdateStatsMessage.h"

// The declarations that carry lists (and with them <vector>) are in
// KyGameEntityUtils_lists.h, so that this header stays light for its many readers.

class KyEntity;
class KyEntityMessage;
class KyGameSessionReplicationManager;
class KyGameUserBase;
class KyMemoryOutputStream;
struct KyApplyStatusEffect;
struct KyComponentNetEvent;
struct KyArmoryRemoteShootState;
struct KyClearZone;
struct KyControlWordHistory;
struct KyDragConnectInfo;
struct KyExplodePushData;
struct tCharMotionTurbineMove;
namespace KyProjectileUtil
{
struct tShotInfo;
}
namespace KyDamageMessage
{
struct tApplyDamageInfo;
}
namespace KyDuvevRideMessage
{
struct tRemoteRideDenyStationaryInfo;
}


// The second value of "InformDeath", delivered to the dying entity.
struct KyInformDeathInfo
{
    uint32_t damageName = 0;
    int32_t deathKind = 0;
};

// Gameplay helpers of the enemy, HUD and pickup code. Game thread only.
struct KyBounds2D;

namespace KyGameEntityUtils
{
// Subscribes the owner to each message named in the list, or unsubscribes it
// from them; nothing without an entity manager or for a null owner.
void SubscribeToNamedMessages(const KyEntityHandle& owner, const char* const* names, size_t count, bool subscribe);
// The active camera's view rectangle; false (out untouched) without a camera.
bool GetActiveCameraView(KyBounds2D& view);
// The active camera's position; false (out untouched) without a camera.
bool GetActiveCameraPosition(Math::KyVector2& out);
// Only the first candidates take part in the weighted choice.
constexpr int32_t kMaxFbiTargetCandidates = 8;

// The player the calling enemy should attack: null without candidates, the
// only one without drawing, else a weighted draw of the deterministic
// generator over the first eight, the same on every machine.
KyEntityHandle ChooseFbiTarget();
void ChooseFbiTarget(KyEntityHandle& out);

// Whether hits the entity makes show damage numbers: "QueryEnableDamageNumber"
// carries a pointer to a byte that the answerer sets to its preference
// (non-zero: shown). False for a dead entity or one that does not answer.
bool QueryEnableDamageNumber(const KyEntityHandle& handle);
// False unless a subscriber answers true.
bool QueryEnableInsertBeam();
// Whether the local machine holds authority; false without a user manager.
bool IsHost();
// 1 + the largest component serial (1 without components); 0 for null.
uint32_t GetNextComponentSerial(const KyEntity* entity);
// 1: face left (negative x scale); 2: face right; anything else does nothing.
void SetEntityFacingDirection(KyEntity* entity, uint8_t direction);

// Whether a locally owned entity is at least `distance` from the players'
// group (the AI director's "AiDirector.GetPlayerGroupPosition"). Outside a
// network session a far entity is also thrown off its ride; in one, the wrapped
// distance across the level's range is measured and nothing is requested.
// False for an entity owned by another machine, one that does not resolve, or
// without player characters.
bool ForceDismountIfFarFromGroup(const KyEntityHandle& handle, float distance);
// Whether the entity's body touches a wall on the side of the sign (-1 left,
// +1 right): its wall contact normal is non-zero and points against the sign.
// False without the entity or a collision component.
bool IsBlockedInDirection(const KyEntityHandle& handle, float sign);
// Whether the entity, or what it rides (followed down its mounts), stands on
// ground: its collision component's ground flag. False without the entity.
bool HasGroundContact(const KyEntityHandle& handle);
// Puts a falling or resting entity on the terrain below its world x (2 units
// higher when raise is set) and stops its vertical motion. Nothing without a
// collision component, while the entity rises, or without terrain below.
void SnapEntityToGround(KyEntity* entity, bool raise);
// Starts the child "anim" of the entity's graphic clip at a frame drawn from
// the non-deterministic generator (cosmetic: differs between machines); false
// without a graphic clip or that child.
bool PlayRandomAnimFrame(KyEntity* entity);

// Screen pixels of a world point through the active camera, whose matrices
// are brought up to date first; (0, 0, 0) without a camera.
void ProjectToScreen(Math::KyVector3& out, const Math::KyVector3& world);
// Whether the entity's local position lies in the active camera's view
// rectangle; false for the null handle, one that does not resolve, or
// without a camera.
bool IsEntityOnScreen(const KyEntityHandle& handle);

// "InformDeath" to the dying entity, "InformKilledEnemy" to a live killer,
// then the statistics' "UpdateStatsDeath" in every case.
void InformDeath(const KyEntityHandle& dying, const KyEntityHandle& killer, uint32_t damageName, int32_t deathKind,
                 const KyEntityHandle* assists, int32_t assistCount);

// The session's replication manager, or null outside a session.
KyGameSessionReplicationManager* GetReplicationManager();
// False outside a session; else the replication manager's connection test.
bool IsConnectionUnstable();
// max(seconds, playback delay frames / 30 + 0.125); unchanged outside a session.
float ClampToPlaybackDelay(float seconds);
// A network id from "DynamicEntities"; false outside a session.
bool AssignDynamicNetworkId(const KyEntityHandle& handle);
// Sends the stream's bytes as one network event of the entity. A payload over
// KyEntityNetworkEvent::kMaxPayload bytes, or a missing manager, entity or
// stream, is refused with a log and sends nothing (false).
bool SendEntityNetworkEvent(KyGameSessionReplicationManager* replication, const KyEntity* entity, uint8_t kind,
                            const KyMemoryOutputStream& stream);
// The session's playback frame; 0 outside a session.
uint32_t GetPlaybackFrame();
// The session's network frame; 0 outside a session.
uint32_t GetNetworkFrame();
// How many frames a received control history runs ahead of playback (-1
// when the playback frame had none), for the session's playback delay;
// nothing outside a session.
void ReportPlayerHistoryAhead(int32_t frames);
// The entity's received network events of the kind (0: any) with first <=
// frame <= last, in frame order, as views into the session's store (valid
// until the store is next pruned); 0 outside a session.
uint32_t GetEntityNetworkEvents(const KyEntityHandle& entity, uint32_t first, uint32_t last, uint8_t kind,
                                KyComponentNetEvent* out, uint32_t capacity);

// Status effects: created here, and on the other machines through the session.
void SpawnOrUpdateStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                               const KyStringFixed<64>& effectName, float lifesteal, float replenishLife);
void SpawnStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                       const KyStringFixed<64>& effectName, float lifesteal, float replenishLife);
void SendRemoteStatusEffect(const KyEntityHandle& host, const KyEntityHandle& source, KyHash attackName,
                            const KyStringFixed<64>& effectName, float lifesteal, float replenishLife);

// Replication forwarders: each returns at once outside a session, else hands
// its arguments to the replication manager's send (game message type in
// brackets). SendRemoteDeath answers whether it was handed on.
bool SendRemoteDeath(const KyEntityHandle& dying, const KyEntityHandle& killer, KyHash damageName,
                     int32_t deathKind);                                                            // 78
// A death every machine must see: handed on when the dying entity exists and
// is owned here, or when this machine hosts the session; false otherwise.
bool SendDeathToPeers(const KyEntityHandle& dying, const KyEntityHandle& killer, KyHash damageName,
                      int32_t deathKind);                                                           // 78
void SendRemoteSetEntityName(const KyEntityHandle& entity);                                         // 65
void SendRemoteDamage(const KyDamageMessage::tApplyDamageInfo& info);                               // 67/68
void SendRemoteSurfMissileState(const KyEntityHandle& entity, uint32_t state, float value);        // 69
// Nothing is sent for an invalid name hash.
void SendRemoteAiEvent(const KyEntityHandle& entity, const Math::KyVector2& position, KyHash name);  // 73
// An explosion pushed the entity: the gun or grenade named, kind 1 or 2 (gun) or 3 (grenade), alternate shot.
// Asks the session for authority over the entity (nothing outside a session).
void RequestAuthorityChange(const KyEntityHandle& entity);
void SendExplodePush(const KyEntityHandle& entity, const Math::KyVector2& position, KyHash sourceId, int32_t kind,
                     bool alternate);  // 73
void SendRemoteHazardSpin(const KyEntityHandle& entity, const Math::KyVector2& position, float value);  // 76
void SendRemotePowerUpDispense(const KyEntityHandle& entity, uint32_t value);                      // 80
void SendRemotePowerUpDispenserState(const KyEntityHandle& entity, uint32_t value);                // 81
void SendRemoteLightningRod(const KyEntityHandle& entity, const KyEntityHandle& other, KyHash name,
                            float value);                                                           // 84
void SendRemotePlayerPosition(const KyEntityHandle& entity, const Math::KyVector2& position);       // 85
void SendRemoteCharacterStateEvent(const KyEntityHandle& entity, const KyEntityHandle& other, uint32_t value,
                                   const Math::KyVector2& position);                                // 86
void SendRemoteInheritMotionAttach(const KyEntityHandle& entity, const KyEntityHandle& carrier,
                                   const Math::KyVector2& position);                                // 91
void SendRemoteLevelEntityEvent(const KyEntityHandle& entity);                                      // 93
void SendRemoteLevelEntityRemoved(const KyEntityHandle& entity);                                    // 104
void SendRemoteLevelEntityValue(const KyEntityHandle& entity, uint32_t value);                     // 105

// A created projectile's shot, so that the peers create the same one; sent
// only while its shooter (the owner, else the reporter) is this machine's.
void SendReplicationEvent(const KyProjectileUtil::tShotInfo& shot);                                  // 71
// The spawn key under which the copies of a projectile fired here take one
// network id on every machine; 0 outside a session.
uint32_t RegisterRemoteProjectile(const KyEntityHandle& projectile);
void SendArmoryShootState(const KyArmoryRemoteShootState& state);                                  // 72
void SendRemoteExplodePushWithData(const KyEntityHandle& entity, const Math::KyVector2& offset,
                                   const KyExplodePushData& push);                                  // 74
void RequestRemoteProjSpawnItem(const KyEntityHandle& source, const char* itemName, const Math::KyVector2& position,
                                uint32_t value, float amount, float fraction1, float fraction2);    // 75
void SendRemoteProjectileTarget(const KyEntityHandle& projectile, const KyEntityHandle& target,
                                const Math::KyVector2& point);                                      // 77
void SendRemoteRequestReward(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index);  // 82
void SendRemoteRewardAwarded(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index);  // 83
void SendRemoteRideSevered(const KyEntityHandle& entity, const KyEntityHandle& other);             // 87
void SendRemoteDragConnect(const KyEntityHandle& dragger, const KyDragConnectInfo& info);           // 88
void SendRemoteFlipDuvev(const KyEntityHandle& target, const KyEntityHandle& mount, const Math::KyVector2& position,
                         bool faceLeft);                                                            // 89
// The answer to a ride for the rider (kind 0 refused by the mount's machine,
// kind 1 the rider got off).
void SendRemoteRideDenyStationary(const KyEntityHandle& rider, const KyEntityHandle& mount, uint32_t rideNumber,
                                  uint8_t kind);                                                    // 90
void SendCarrierCleared(const KyEntityHandle& entity, const KyEntityHandle& oldCarrier);           // 92
void SendRemotePickup(const KyEntityHandle& item, const KyEntityHandle& collector);                 // 94
// Only for a player character: an entity whose player control component has a
// player index of 0 or more.
void SendRemoteDamageTakenStat(const KyDamageMessage::tApplyDamageInfo& hit, const KyEntityHandle& entity,
                               float damageTaken);                                                  // 95
void SendControlHistory(const KyEntityHandle& entity, const KyControlWordHistory& history);        // 96
void SendRemoteTurbineMove(const KyEntityHandle& entity, const tCharMotionTurbineMove& motion, bool flag); // 97
// A level entity's health proportion, and a hurt with its hit point, to the peers.
void SendLevelEntityHealthProportion(const KyEntityHandle& entity, float proportion);               // 101
void SendHurtLevelEntity(const KyEntityHandle& entity, float proportion, float hitX, float hitY);   // 102
void SendRemoteSpawnedEntity(const KyEntityHandle& spawner, const KyEntityHandle& spawned);        // 103
void SendForceArmorBreak(const KyEntityHandle& entity, const KyEntityHandle& other);               // 107
// To one user, or to all without one.
void SendClearZone(uint8_t mode, const KyClearZone& zone, const KyGameUserBase* user);             // 108
void SendActivateSpawnRule(KyHash ruleName);                                                        // 109
// The host's task state for every peer, and a peer's report to the host.
void SendTutorialTaskState(const KyEntityHandle& entity, uint8_t task, uint8_t packed, bool reliable);  // 110
void SendTutorialTaskReport(const KyEntityHandle& entity, uint8_t report);                          // 110
}  // namespace KyGameEntityUtils
