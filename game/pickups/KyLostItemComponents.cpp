/*
 * Drives two kinds of loose pickup entities: equipment thrown out with a random spin, and lost
 * items that appear, wait hidden for a moment, then fly out and can be collected. The thrown kind
 * does its work once, when the deferred spawn message brings its parameters. A lost item lives on
 * messages: PostInitialize hides it and picks its release time and velocity, PostTick releases it
 * when that time comes, and a collection announces the item's id record to subscribers and then
 * informs the collector. Its id record arrives by message or from a snapshot and must be set
 * before collection for the announcement to carry it.
 */
#include "game/pickups/KyLostItemComponents.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/profile/KyLootManager_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyPickupUtils.h"

namespace
{
// Hashed at compile time, which lets HandleMessage use them as case labels. The spelling of each
// string is part of the contract with the senders and receivers of that message.
constexpr uint32_t kLostMsgSpawnDeferred = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kLostMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kLostMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kLostMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kLostMsgSetData = KyHash::Compute("SetLostItemData");
constexpr uint32_t kLostMsgRecover = KyHash::Compute("RecoverLostItem");
constexpr uint32_t kLostMsgSpecial = KyHash::Compute("InformSpecialItemAcquired");
constexpr uint32_t kLostMsgPickup = KyHash::Compute("InformPickupItem");
// Collision volume that PostInitialize switches off while the item is hidden and Release switches
// on again.
constexpr int32_t kLostTouchVolume = 3;
constexpr float kLostMaxHiddenTime = 0.5f;

// Interpolates from min to max by one random draw: 2 and 6 with a draw of 0.25 give 3. Equal
// bounds return min without drawing, so a fixed range does not advance the shared random
// generator.
float LostDrawBetween(float min, float max)
{
    return min == max ? min : min + KyRandNumManager::GetInstance()->RandUnit() * (max - min);
}
}  // namespace

// --- dropped equipment --------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyDroppedEquipmentComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyDroppedEquipmentComponent::Create() { return new (std::nothrow) KyDroppedEquipmentComponent(); }

// Copies nothing beyond what CloneBase does, since the values of a throw come later with the spawn
// message.
KyComponentBase* KyDroppedEquipmentComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// Scales the incoming velocity by factor and adds a random speed that points the same way, so the
// draw strengthens the throw instead of opposing it, provided the speed ranges are not negative.
// The spin is returned through the last parameter.
Math::KyVector2 KyDroppedEquipmentComponent::ThrowVelocity(const tParams& params, const Math::KyVector2& minSpeed,
                                                           const Math::KyVector2& maxSpeed, float factor,
                                                           float minSpin, float maxSpin, float& spin)
{
    const float sx = LostDrawBetween(minSpeed.x, maxSpeed.x);
    float vx = factor * params.m_velocityX;
    // With factor 0.5 and sx 50, an incoming 200 gives 150 and -200 gives -150. An incoming 0
    // takes the second branch and goes to -50.
    vx = vx > 0.0f ? vx + sx : vx - sx;
    const float sy = LostDrawBetween(minSpeed.y, maxSpeed.y);
    // Negative y is up. With factor 0.5 and sy 40, an incoming 300 or -300 both give -190.
    const float vy = -std::fabs(factor * params.m_velocityY) - sy;  // always upwards
    spin = LostDrawBetween(minSpin, maxSpin);
    // One more draw takes its lowest bit as a coin toss for the direction of rotation, so the spin
    // range need only describe magnitudes.
    if ((KyRandNumManager::GetInstance()->Draw() & 1u) != 0)
        spin = -spin;
    return Math::KyVector2(vx, vy);
}

// Sets the look first and the motion second, so an entity without a collision component or global
// settings still shows the right frame and facing but gets no impulse.
void KyDroppedEquipmentComponent::Throw(const tParams& params)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    if (KyGraphicComponent* graphic = owner->GetComponent<KyGraphicComponent>())
        if (KyMovieClipObject* clip = graphic->GetClip())
        {
            KyMovieClipRef guns = clip->FindDescendantBySecondName("fbi.guns");
            if (guns.IsValid())
                guns.GotoAndPlay(uint16_t(params.m_frame));
            clip->SetScaleX(params.m_flip ? -1.0f : 1.0f);
        }
    KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>();
    const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
    if (collision == nullptr || settings == nullptr)
        return;
    float spin = 0.0f;
    const Math::KyVector2 velocity =
        ThrowVelocity(params, settings->m_droppedMinSpeed, settings->m_droppedMaxSpeed,
                      settings->m_droppedExplosionFactor, settings->m_droppedMinRotationSpeed,
                      settings->m_droppedMaxRotationSpeed, spin);
    collision->GetInterface().ApplyAngularImpulse(spin);
    // Adds to whatever velocity the body already has, unlike Release below, which replaces it.
    collision->GetInterface().AddLinearVelocity(velocity);
}

int32_t KyDroppedEquipmentComponent::HandleMessage(KyEntityMessage& message)
{
    // A spawn message whose argument is not a tParams falls through to the base class.
    if (message.GetId() == kLostMsgSpawnDeferred)
        if (const tParams* params = message.Argument().Cast<tParams>())
        {
            Throw(*params);
            return kMsgResultHandled;
        }
    return KyComponentBase::HandleMessage(message);
}

// --- lost item ----------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyLostItemComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyLostItemComponent::Create() { return new (std::nothrow) KyLostItemComponent(); }

// Carries over the configured values and the id record. The spawn time and the collected flag are
// not copied here; PostInitialize sets the spawn time and also replaces the copied release time
// and velocity.
KyComponentBase* KyLostItemComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyLostItemComponent*>(created);
    const auto* from = static_cast<const KyLostItemComponent*>(source);
    copy->m_pickupSound = from->m_pickupSound;
    copy->m_spawnSound = from->m_spawnSound;
    copy->m_releaseTime = from->m_releaseTime;
    copy->m_uuid = from->m_uuid;
    copy->m_autoVacuumOnExtract = from->m_autoVacuumOnExtract;
    copy->m_isSpecialItem = from->m_isSpecialItem;
    copy->m_initialVelocityMin = from->m_initialVelocityMin;
    copy->m_initialVelocityMax = from->m_initialVelocityMax;
    copy->m_releaseVelocity = from->m_releaseVelocity;
    return copy;
}

// Tags that are absent leave their fields as they were, and a null element still counts as
// success.
bool KyLostItemComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("spawnsound"))
        KySerialize::FromXML(child, m_spawnSound);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("pickupsound"))
        KySerialize::FromXML(child, m_pickupSound);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("autovacuumonextract"))
        KySerialize::FromXML(child, m_autoVacuumOnExtract);
    if (const tinyxml2::XMLElement* velocity = element->FirstChildElement("initialvelocity"))
    {
        KyPickupUtils::ReadMinMax(velocity->FirstChildElement("x"), m_initialVelocityMin.x, m_initialVelocityMax.x);
        KyPickupUtils::ReadMinMax(velocity->FirstChildElement("y"), m_initialVelocityMin.y, m_initialVelocityMax.y);
    }
    return true;
}

void KyLostItemComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPickupUtils::Subscribe(*this, kLostMsgPostTick, true);
    KyPickupUtils::PlayPickupSound(*this, m_spawnSound.CStr());
    // A negative time means that no release is pending. It stays so for an entity without a
    // collision component, which is therefore never hidden.
    m_releaseTime = -1.0f;
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
    KyEntity* owner = GetEntity();
    if (KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr)
    {
        KyCollisionInterface& body = collision->GetInterface();
        body.SetGravityScale(0.0f);
        body.SetVolumeEnabled(kLostTouchVolume, false);
        body.SetBodyActive(false);
        // Spreads out the appearance of items spawned together: spawned at 12.0 with a draw of
        // 0.4, the item is released at 12.2.
        m_releaseTime = m_spawnTime + KyRandNumManager::GetInstance()->RandUnit() * kLostMaxHiddenTime;
        owner->SetVisible(false);
    }
    m_releaseVelocity.x = LostDrawBetween(m_initialVelocityMin.x, m_initialVelocityMax.x);
    m_releaseVelocity.y = LostDrawBetween(m_initialVelocityMin.y, m_initialVelocityMax.y);
}

void KyLostItemComponent::RemoveEntity()
{
    // Undoes the subscription made in PostInitialize, so that no further ticks are requested for a
    // removed entity.
    KyPickupUtils::Subscribe(*this, kLostMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

void KyLostItemComponent::Release()
{
    KyEntity* owner = GetEntity();
    if (KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr)
    {
        KyCollisionInterface& body = collision->GetInterface();
        body.SetGravityScale(1.0f);
        body.SetVolumeEnabled(kLostTouchVolume, true);
        body.SetBodyActive(true);
        collision->SetLinearVelocity(m_releaseVelocity);
        owner->SetVisible(true);
    }
    // Clears the pending release. Otherwise each later PostTick would release again and reset the
    // item to its starting velocity.
    m_releaseTime = -1.0f;
}

// Marks the item as collected and announces it, but leaves the removal to the RemoveIfCollected
// call in PostTick. The flag is set even when there is no entity left to announce.
void KyLostItemComponent::Collect(const KyEntityHandle& collector)
{
    m_collected = true;
    if (GetEntity() == nullptr)
        return;
    Math::KyVector3 position;
    KyPickupUtils::GetOwnerWorldPosition(*this, position);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The level manager knows lost items by their id record.
        KySpawnPickupItemMessage::tLostItemId record;
        std::memcpy(record.bytes, m_uuid.m_data, sizeof(record.bytes));
        record.valid = m_uuid.m_valid;
        KyEntityMessage recover(kLostMsgRecover);
        // The message points at the local record and position, so receivers must copy what they
        // want to keep beyond the send.
        recover.SetArgument(static_cast<const KySpawnPickupItemMessage::tLostItemId*>(&record));
        recover.SetResult(&position);
        entities->SendMsgToSubscribers(recover);
        // Only the collector gets this second message. A special item sends a null pointer as
        // argument, an ordinary one the handle of its own entity.
        KyEntityMessage inform(m_isSpecialItem ? kLostMsgSpecial : kLostMsgPickup);
        if (m_isSpecialItem)
            inform.SetArgument(static_cast<const void*>(nullptr));
        else
            inform.SetArgument(GetEntityHandle());
        inform.SetResult(&position);
        entities->SendMsg(collector, inform);
    }
    KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
}

int32_t KyLostItemComponent::OnTrigger(const KyEntityMessage& message)
{
    // A touch that does not collect is reported as not handled and is not passed on to the base
    // class.
    return IsCollectingTouch(message) ? CollectOnTouch(message) : kMsgResultNotHandled;
}

int32_t KyLostItemComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kLostMsgTrigger:
        return OnTrigger(message);
    case kLostMsgRemote:
        return CollectOnRemoteReport(message);
    case kLostMsgPostTick:
    {
        KyEntity* owner = GetEntity();
        // A tick whose result is already true is skipped whole: neither removal nor release
        // happens on it.
        if (owner == nullptr || message.GetResult<bool>())
            return kMsgResultNotHandled;
        RemoveIfCollected();
        // Zero is a valid release time, hence the test against the negative marker before the
        // comparison with the play time.
        if (m_releaseTime >= 0.0f && KyPickupUtils::GetLevelPlayTime() >= m_releaseTime)
            Release();
        return kMsgResultHandled;
    }
    case kLostMsgSetData:
        // The item creator hands the id record of the lost item.
        if (const void* const* held = message.Argument().Cast<const void*>(); held != nullptr && *held != nullptr)
        {
            const auto* record = static_cast<const KySpawnPickupItemMessage::tLostItemId*>(*held);
            std::memcpy(m_uuid.m_data, record->bytes, sizeof(m_uuid.m_data));
            m_uuid.m_valid = record->valid;
        }
        else if (const auto* record = message.GetPointerArgument<KySpawnPickupItemMessage::tLostItemId>())
        {
            std::memcpy(m_uuid.m_data, record->bytes, sizeof(m_uuid.m_data));
            m_uuid.m_valid = record->valid;
        }
        // The result slot serves as an input here: the sender puts the special flag in it, and it
        // is taken over even when no record came.
        m_isSpecialItem = message.GetResult<bool>();
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Writes only for mode 2; other modes return false with the stream untouched. The byte order must
// match FromSnapshot. Release time and velocity are not included, so a reader keeps its own.
bool KyLostItemComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 2)
        return false;
    stream.WriteU8(m_autoVacuumOnExtract ? 1 : 0);
    stream.WriteU8(m_isSpecialItem ? 1 : 0);
    for (uint8_t byte : m_uuid.m_data)
        stream.WriteU8(byte);
    stream.WriteU8(m_uuid.m_valid ? 1 : 0);
    return true;
}

bool KyLostItemComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t bytes[kSnapshotSize];
    // Reads everything before changing any field, so a short stream leaves the component as it
    // was.
    if (!KyPickupUtils::ReadExact(stream, bytes, kSnapshotSize))
        return false;
    m_autoVacuumOnExtract = bytes[0] != 0;
    m_isSpecialItem = bytes[1] != 0;
    std::memcpy(m_uuid.m_data, bytes + 2, sizeof(m_uuid.m_data));
    // The layout is two flag bytes at 0 and 1, the id's 16 bytes at 2 to 17, then its valid flag
    // at 18. A change in the id's size moves this index and the snapshot size.
    m_uuid.m_valid = bytes[18] != 0;
    // Sent to the item's own entity on every successful read with the flag set, not just when the
    // flag changes.
    if (m_autoVacuumOnExtract)
    {
        KyEntityMessage vacuum(KyHash::Compute("RequestVacuumOnPlayerEnterExtract"));
        SendMsgToEntity(vacuum);
    }
    return true;
}
