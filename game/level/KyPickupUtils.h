#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"

class KyComponentBase;
class KyEntityMessage;
class KyInputStream;
class KyOutputStream;
struct KyPickupItemData;
template <int N>
class KyStringFixed;
namespace Math
{
struct KyVector3;
}
namespace tinyxml2
{
class XMLElement;
}

// What every pickup of the level shares: the play time a pickup's cool-down
// counts from, the cool-down itself, who collects on a touch, the sound rule
// and the reading of a collection reported by another machine. Game thread only.
namespace KyPickupUtils
{
// The level's play time in seconds; the level manager publishes it each tick
// and resets it to 0 for a new level.
void SetLevelPlayTime(float seconds);
float GetLevelPlayTime();

// The global setting "pickups"/"cooldown": 0.75 s when the element is
// missing, 0 when no global settings are loaded.
float GetPickupCooldown();
// A touch is too early while the play time is below spawnTime + the cool-down.
bool IsTooEarly(float spawnTime);
// The global settings' "characterz" (0 without settings), and the fax
// machine's spawn distance and ground-angle leniency (20 and 0 without).
int32_t GetCharacterDepth();
void GetFaxSpawnSettings(float& distance, float& leniencyDegrees);

// The children "min" and "max" of an axis element into min and max (each
// left as it is when missing); nothing without the element.
void ReadMinMax(const tinyxml2::XMLElement* axis, float& min, float& max);

// Whether a valid entity lives (the health code's answer); false for a null handle.
bool IsAlive(const KyEntityHandle& handle);

// The collector of a touch by `other`: a player entity itself (which must be
// alive when requireAlive), else the valid player riding it. The null handle
// when there is none; `refused` then says whether the toucher was refused
// (answer 0) rather than ignored (answer 2).
KyEntityHandle ResolveCollector(const KyEntityHandle& other, bool requireAlive, bool& refused);

// The owner's world position, its transform brought up to date first; zero
// without an owner.
void GetOwnerWorldPosition(const KyComponentBase& component, Math::KyVector3& out);

// Plays a pickup sound: through the sound emitter of the owner ("RequestPlaySound"
// from the owner to itself, tracked). Nothing for an empty name or without an owner.
void PlayPickupSound(const KyComponentBase& component, const char* name);

// The collector named by "RemotePickupItem": the replication layer's request
// record or a plain handle; the null handle for anything else.
KyEntityHandle ReadRemoteCollector(const KyEntityMessage& message);

// Tells the other machines that the pickup was collected (game message 94);
// nothing outside a session.
void ReplicatePickup(const KyEntityHandle& pickup, const KyEntityHandle& collector);

// Subscribes (or unsubscribes) the owner of the component to a message id;
// nothing without an entity manager or owner.
void Subscribe(const KyComponentBase& component, uint32_t id, bool subscribe);

// True when at least `bytes` more bytes can be read (the stream is probed
// by reading; used to refuse truncated snapshots before they are applied).
// The bytes are copied into out, which must hold that many.
bool ReadExact(KyInputStream& stream, uint8_t* out, uint32_t bytes);
// Little-endian words of snapshot bodies.
uint32_t U32At(const uint8_t* bytes);
float FloatAt(const uint8_t* bytes);
void WriteFloat(KyOutputStream& stream, float value);

// The 31-byte wire form of a loot record in a creation snapshot; reading
// refuses a truncated record and leaves `data` unchanged.
void WriteItemData(KyOutputStream& stream, const KyPickupItemData& data);
bool ReadItemData(KyInputStream& stream, KyPickupItemData& data);
// "RequestVacuumOnPlayerEnterExtract" to the own entity when the record asks for it.
void RequestVacuumIfAsked(KyComponentBase& component, const KyPickupItemData& data);
// "PickupItemData.QueryData": the answered flag and a copy of the record.
void AnswerDataQuery(KyEntityMessage& message, const KyPickupItemData& data);

// The idle/inactive switch of a pickup's animation: the first graphic's clip
// stops at "idle" or "inactive", and its child "anim" restarts at a frame
// drawn from the non-deterministic generator (no draw for one frame), so that
// pickups side by side do not move in step. Nothing without a graphic.
void SetPickupAnimActive(const KyComponentBase& component, bool active);
}  // namespace KyPickupUtils
