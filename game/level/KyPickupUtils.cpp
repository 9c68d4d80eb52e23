/*
 * Gathers the stateless steps that pickups share, from judging a touch to passing the collection
 * between machines. The play time is kept by KyLevelUtils and the global settings are looked up at
 * each call, with fall-back values while none are loaded. ReplicatePickup and ReadRemoteCollector
 * are the sending and receiving ends of a reported collection. Loot records cross the wire as a
 * fixed block of bytes, which is read whole before it is decoded.
 */
#include "game/level/KyPickupUtils.h"
#include "game/online/KyHealthUtils.h"

#include <tinyxml2.h>

#include <cstring>

#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/profile/KyPickupItemData.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyGlobalSettings.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyReplicationRecords.h"

namespace KyPickupUtils
{
// The clock lives with the level's range, where the actors read it too.
void SetLevelPlayTime(float seconds) { KyLevelUtils::SetLevelPlayTime(seconds); }

float GetLevelPlayTime() { return KyLevelUtils::GetLevelPlayTime(); }

float GetPickupCooldown()
{
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    return settings != nullptr ? settings->m_pickupCooldown : 0.0f;
}

bool IsTooEarly(float spawnTime) { return GetLevelPlayTime() < spawnTime + GetPickupCooldown(); }

int32_t GetCharacterDepth()
{
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    return settings != nullptr ? settings->m_characterZ : 0;
}

void GetFaxSpawnSettings(float& distance, float& leniencyDegrees)
{
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    distance = settings != nullptr ? settings->m_minFaxSpawnDistance : 20.0f;
    leniencyDegrees = settings != nullptr ? settings->m_faxSpawnGroundAngleLeniency : 0.0f;
}

bool IsAlive(const KyEntityHandle& handle)
{
    // Checked first so that an invalid handle answers false whatever the health code would say
    // about it.
    if (!handle.IsValid())
        return false;
    // A collector without a health component counts as alive.
    return !KyHealthUtils::IsDead(handle);
}

void ReadMinMax(const tinyxml2::XMLElement* axis, float& min, float& max)
{
    if (axis == nullptr)
        return;
    if (const tinyxml2::XMLElement* child = axis->FirstChildElement("min"))
        KySerialize::FromXML(child, min);
    if (const tinyxml2::XMLElement* child = axis->FirstChildElement("max"))
        KySerialize::FromXML(child, max);
}

// Three outcomes: a valid handle is the collector; a null handle with refused set means a toucher
// that may not collect; a null handle without it means there was no valid toucher at all.
// requireAlive applies to a player who touches directly, not to one found as a rider.
KyEntityHandle ResolveCollector(const KyEntityHandle& other, bool requireAlive, bool& refused)
{
    refused = false;
    if (!other.IsValid())
        return KyEntityHandle();
    if (KyGameEntityUtils::IsPlayerEntity(other))
    {
        if (requireAlive && !IsAlive(other))
        {
            refused = true;
            return KyEntityHandle();
        }
        return other;
    }
    const KyEntityHandle rider = KyDuvevRideMessage::GetDuvevRider(other);
    if (rider.IsValid() && KyGameEntityUtils::IsPlayerEntity(rider))
        return rider;
    refused = true;
    return KyEntityHandle();
}

void GetOwnerWorldPosition(const KyComponentBase& component, Math::KyVector3& out)
{
    out = Math::KyVector3(0.0f, 0.0f, 0.0f);
    KyEntity* owner = component.GetEntity();
    if (owner == nullptr)
        return;
    out = owner->GetWorldPosition();  // brought up to date when dirty
}

void PlayPickupSound(const KyComponentBase& component, const char* name)
{
    if (name == nullptr || name[0] == '\0' || component.GetEntity() == nullptr)
        return;
    KySoundPlayHandle ignored;
    KySoundMessage::RequestPlaySound(ignored, component.GetEntityHandle(), component.GetEntityHandle(), name, false,
                                     false, true);
}

KyEntityHandle ReadRemoteCollector(const KyEntityMessage& message)
{
    // The argument is tried as each of the two types in turn. A request pointer that is itself
    // null also gives the null handle.
    if (const KyRemoteRequest* const* request = message.Argument().Cast<const KyRemoteRequest*>())
        return *request != nullptr ? (*request)->other : KyEntityHandle();
    if (const KyEntityHandle* handle = message.Argument().Cast<KyEntityHandle>())
        return *handle;
    return KyEntityHandle();
}

void ReplicatePickup(const KyEntityHandle& pickup, const KyEntityHandle& collector)
{
    KyGameEntityUtils::SendRemotePickup(pickup, collector);
}

void Subscribe(const KyComponentBase& component, uint32_t id, bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || component.GetEntityHandle().IsNull())
        return;
    if (subscribe)
        entities->SubscribeToMsg(component.GetEntityHandle(), id);
    else
        entities->UnSubscribeToMsg(component.GetEntityHandle(), id);
}

// The end of the stream is tested before each byte. On failure the bytes read so far remain
// consumed and out is partly filled, so the caller must use neither.
bool ReadExact(KyInputStream& stream, uint8_t* out, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
    {
        if (stream.IsEndOfStream())
            return false;
        out[i] = stream.ReadU8();
    }
    return true;
}

uint32_t U32At(const uint8_t* bytes)
{
    // Each byte is widened before the shift, so a top byte of 0x80 or more does not overflow a
    // signed int. The bytes 00 00 80 3F give 0x3F800000, which FloatAt turns into 1.0.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

float FloatAt(const uint8_t* bytes)
{
    const uint32_t bits = U32At(bytes);
    float value = 0.0f;
    // Copying the bits keeps the value exact and avoids reading an integer through a float
    // pointer, which the language does not allow. WriteFloat does the reverse.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteFloat(KyOutputStream& stream, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    stream.WriteU32(bits);
}

void WriteItemData(KyOutputStream& stream, const KyPickupItemData& data)
{
    uint8_t wire[KyPickupItemData::kWireSize];
    data.ToStream(wire);
    for (uint8_t byte : wire)
        stream.WriteU8(byte);
}

bool ReadItemData(KyInputStream& stream, KyPickupItemData& data)
{
    uint8_t wire[KyPickupItemData::kWireSize];
    // The order matters: wire is uninitialised until ReadExact succeeds, so FromStream must not
    // see it before.
    return ReadExact(stream, wire, KyPickupItemData::kWireSize) && data.FromStream(wire, KyPickupItemData::kWireSize);
}

void RequestVacuumIfAsked(KyComponentBase& component, const KyPickupItemData& data)
{
    if (!data.m_vacuumOnExtract)
        return;
    KyEntityMessage vacuum(KyHash::Compute("RequestVacuumOnPlayerEnterExtract"));
    component.SendMsgToEntity(vacuum);
}

void AnswerDataQuery(KyEntityMessage& message, const KyPickupItemData& data)
{
    // Set even when the message brings no place for the copy, so the asker still learns that a
    // record is held here.
    message.SetFlag(KyEntityMessage::kFlagHandled);
    if (KyPickupItemData* answer = message.GetArgument<KyPickupItemData*>())
        *answer = data;
}

void SetPickupAnimActive(const KyComponentBase& component, bool active)
{
    KyEntity* owner = component.GetEntity();
    KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // The label is changed before "anim" is looked up, so the child is taken from the clip in its
    // new state.
    clip->GotoAndStopLabel(active ? "idle" : "inactive", false);
    KyMovieClipRef anim = clip->GetChildByName("anim");
    if (!anim.IsValid())
        return;
    const uint16_t frames = anim.GetTotalFrames();
    // Frames count from 1. With 10 frames and a draw of 23 the offset is 3 and playback starts at
    // frame 4. The test for more than one frame also keeps a clip with 0 frames from dividing by
    // zero.
    const uint32_t offset = frames > 1 ? KyRandNonDetNumManager::GetInstance()->Draw() % frames : 0;
    anim.GotoAndPlay(uint16_t(1 + offset));
}
}  // namespace KyPickupUtils
