/*
 * Carries an object entity between lying in the level and hanging on a player character. Touches,
 * remote reports, requests and snapshots arrive through HandleMessage and FromSnapshot, and those
 * that name a taker end in PickUp, which asks the character first and then attaches; releases end
 * in Drop. m_carried records which side the object is on, and m_changed marks a state that
 * ToSnapshot still has to write. PostTickStep runs the timers, the compass and the deferred damage
 * display. PostInitialize must run first, because it subscribes to the tick and measures the
 * bounds used for the on-screen test.
 */
#include "game/level/KyCarryObjectComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/level/KyLevelCompass_local.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/level/KyLevelUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kCarryMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kCarryMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kCarryMsgInformDrop = KyHash::Compute("InformDrop");
constexpr uint32_t kCarryMsgRequestPickUp = KyHash::Compute("RequestPickUp");
constexpr uint32_t kCarryMsgIsBonus = KyHash::Compute("IsBonusPickup");
constexpr uint32_t kCarryMsgIsCheckpoint = KyHash::Compute("IsCheckpointPickup");
constexpr uint32_t kCarryMsgCheckpointPresent = KyHash::Compute("IsCheckpointPickupPresentInLevel");
constexpr uint32_t kCarryMsgHurt = KyHash::Compute("HurtLevelEntity");
constexpr uint32_t kCarryMsgNewPlayer = KyHash::Compute("InformNewPlayerDuringLevel");
constexpr uint32_t kCarryMsgCheckpointAcquired = KyHash::Compute("CheckpointPickupAcquired");
constexpr uint32_t kCarryMsgDispenserCompass = KyHash::Compute("RewardDispenser.EnableRewardDispenserCompass");
constexpr uint32_t kCarryMsgQueryFrame = KyHash::Compute("QueryDamageFrameNumber");
constexpr uint32_t kCarryMsgBackpackFrame = KyHash::Compute("SetBackpackDamageFrameNumber");
constexpr uint32_t kCarryMsgRemotePickup = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kCarryMsgRequestDropMe = KyHash::Compute("RequestDropMe");
// Screen layer of lying level objects.
constexpr int32_t kCarryLyingLayer = 1;
// Bits of the snapshot's state byte, shared by ToSnapshot and FromSnapshot. A carried object with
// pickup enabled is written as 3, a lying one with pickup disabled as 0.
constexpr uint8_t kCarryStateCarried = 0x01;
constexpr uint8_t kCarryStatePickup = 0x02;

void CarryToSubscribers(uint32_t id, bool value)
{
    // Without an entity manager the message is dropped silently.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument(value);
    entities->SendMsgToSubscribers(message);
}

// Requested authority counts as well as local, so a character whose authority is still being asked
// for is already treated as this machine's own.
bool CarryControlledHere(const KyEntity& entity)
{
    return entity.GetAuthorityState() == kEntityAuthorityLocal ||
           entity.GetAuthorityState() == kEntityAuthorityRequested;
}

// Switches body, main volume and step sync together. AttachToCharacter turns them off and Drop
// turns them on again, so the three stay in step.
void CarrySetCollision(KyEntity& entity, KyComponentCollision& collision, bool on)
{
    collision.GetInterface().SetBodyActive(on);
    collision.SetMainVolumeEnabled(on);
    collision.SetStepSyncEnabled(on);
    (void)entity;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyCarryObjectComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyCarryObjectComponent::Create() { return new (std::nothrow) KyCarryObjectComponent(); }

// Copies settings only. Carried state, timers, pending flags and the measured bounds keep their
// initial values, so a clone of a carried object starts out lying. The casts rely on the source
// being of this type.
KyComponentBase* KyCarryObjectComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    const auto* from = static_cast<const KyCarryObjectComponent*>(source);
    auto* to = static_cast<KyCarryObjectComponent*>(copy);
    to->m_backpackFrame = from->m_backpackFrame;
    to->m_backpackTrail = from->m_backpackTrail;
    to->m_backpackSlow = from->m_backpackSlow;
    to->m_dropOnKnockdown = from->m_dropOnKnockdown;
    to->m_dropDisablePickupTime = from->m_dropDisablePickupTime;
    to->m_initialDisablePickupTime = from->m_initialDisablePickupTime;
    to->m_enablePickup = from->m_enablePickup;
    to->m_pickupSound = from->m_pickupSound;
    to->m_pickupParticle = from->m_pickupParticle;
    to->m_showCompass = from->m_showCompass;
    to->m_showReminder = from->m_showReminder;
    to->m_attachObject = from->m_attachObject;
    to->m_giveAllPlayers = from->m_giveAllPlayers;
    to->m_useSnapshots = from->m_useSnapshots;
    to->m_bonus = from->m_bonus;
    to->m_checkpoint = from->m_checkpoint;
    return copy;
}

// A setting whose member is not listed here keeps its value; the pickup particle, for one, comes
// through SetPickupParticle or Clone.
bool KyCarryObjectComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    const auto child = [element](const char* name) { return element->FirstChildElement(name); };
    KySerialize::FromXML(child("backpackframe"), m_backpackFrame);
    KySerialize::FromXML(child("backpacktrail"), m_backpackTrail);
    KySerialize::FromXML(child("backpackslow"), m_backpackSlow);
    KySerialize::FromXML(child("droponknockdown"), m_dropOnKnockdown);
    KySerialize::FromXML(child("dropdisablepickuptime"), m_dropDisablePickupTime);
    KySerialize::FromXML(child("initialdisablepickuptime"), m_initialDisablePickupTime);
    KySerialize::FromXML(child("enablepickup"), m_enablePickup);
    KySerialize::FromXML(child("pickupsound"), m_pickupSound);
    // Any other text, or no element at all, leaves both flags as they were, which makes it an
    // ordinary carry object.
    if (const char* type = KySerialize::GetElementText(child("type")))
    {
        if (std::strcmp(type, "bonus") == 0)
            m_bonus = true;
        else if (std::strcmp(type, "checkpoint") == 0)
            m_checkpoint = true;
    }
    KySerialize::FromXML(child("showcompasswhennotpickedup"), m_showCompass);
    KySerialize::FromXML(child("showreminderwhennotpickedup"), m_showReminder);
    KySerialize::FromXML(child("attachobject"), m_attachObject);
    KySerialize::FromXML(child("giveallplayers"), m_giveAllPlayers);
    KySerialize::FromXML(child("usesnapshots"), m_useSnapshots);
    return true;
}

void KyCarryObjectComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(GetEntityHandle(), kCarryMsgPostTick);
        entities->SubscribeToMsg(GetEntityHandle(), kCarryMsgCheckpointPresent);
        // Players who join late matter only when everyone gets the object; RemoveEntity still
        // unsubscribes from all three messages whatever the setting.
        if (m_giveAllPlayers)
            entities->SubscribeToMsg(GetEntityHandle(), kCarryMsgNewPlayer);
    }
    // HandleTrigger refuses touches while this is above zero, and PostTickStep counts it down.
    m_disablePickupTime = m_initialDisablePickupTime;
    if (KyEntity* entity = GetEntity())
    {
        KyBounds2D bounds;
        KyEntityUtils::GetGraphicBounds(entity, bounds);
        if (bounds.m_valid)
        {
            const Math::KyVector3& position = entity->GetPosition();
            // Stored relative to the entity's position so that PostTickStep can move the box along
            // with the object. With the entity at x 100 and graphics from 90 to 120, the box spans
            // -10 to 20.
            m_localBounds = Math::KyAABB(bounds.m_left - position.x, bounds.m_top - position.y,
                                         bounds.m_right - position.x, bounds.m_bottom - position.y);
        }
    }
}

void KyCarryObjectComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->UnSubscribeToMsg(GetEntityHandle(), kCarryMsgPostTick);
        entities->UnSubscribeToMsg(GetEntityHandle(), kCarryMsgCheckpointPresent);
        entities->UnSubscribeToMsg(GetEntityHandle(), kCarryMsgNewPlayer);
    }
    // The compass entry is withdrawn before the base class removal, since the broadcast reads the
    // entity's position.
    if (GetEntity() != nullptr)
        ClearCompass();
    KyComponentBase::RemoveEntity();
}

// A null entity is accepted and sends a default position, so an entry can be withdrawn without
// one.
void KyLevelCompass::BroadcastObjectEntry(KyEntity* entity, bool active, int32_t style)
{
    Math::KyVector3 position;
    if (entity != nullptr)
        position = entity->GetWorldPosition();
    const uint32_t palette[2] = {0, 0};
    KyUpdateCompassMessage::Broadcast(2, 0, nullptr, active, false, style, true, position, KyBounds2D(),
                                      Math::KyVector3(), palette, 0, nullptr);
}

void KyCarryObjectComponent::BroadcastCompass(bool active, int32_t visibility)
{
    KyLevelCompass::BroadcastObjectEntry(GetEntity(), active, visibility);
}

// Runs on attach, drop and removal. After a drop the object is lying again, so the next
// PostTickStep broadcasts the entry anew if the settings ask for it.
void KyCarryObjectComponent::ClearCompass()
{
    if (m_showCompass || m_showReminder)
        BroadcastCompass(false, 1);
    if (m_showReminder)
        KyUpdateCompassMessage::HideFullScreenCompass();
}

// The character is asked before anything here changes, so a refusal leaves the object as it was.
// m_carried is not checked: callers that must not take a carried object test it themselves, and
// the give-to-all paths rely on calling this once per player. Within this component, pass is false
// only for the character whose touch started the pickup.
bool KyCarryObjectComponent::PickUp(const KyEntityHandle& character, bool inform, bool pass)
{
    if (!character.IsValid())
        return false;
    if (KyPickMeUpMessage::Send(GetEntityHandle(), character, GetEntityHandle(), m_backpackFrame.CStr(),
                                m_backpackTrail.CStr(), m_backpackSlow, m_dropOnKnockdown ? 1 : 0,
                                pass ? 1 : 0) != kMsgResultHandled)
        return false;
    // inform matters only for checkpoints. Callers that hand the object to further players pass
    // false, so the acquisition is not announced again for each of them.
    if (inform && m_checkpoint)
        CarryToSubscribers(kCarryMsgCheckpointAcquired, true);
    return AttachToCharacter(character);
}

// Needs an entity, a living handle to the carrier and a collision component. The carrier must not
// be the object itself, which would otherwise become its own child.
bool KyCarryObjectComponent::AttachToCharacter(const KyEntityHandle& character)
{
    KyEntity* entity = GetEntity();
    KyEntity* carrier = character.Get();
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (entity == nullptr || carrier == nullptr || collision == nullptr || carrier == entity)
        return false;
    CarrySetCollision(*entity, *collision, false);
    // Without m_attachObject the object keeps its place in the display tree and is only hidden and
    // cut off from collision.
    if (m_attachObject)
    {
        // Leaves the old parent before joining the new one. When every player takes the object in
        // turn it is moved each time and ends up under the last one who accepted.
        if (KyDisplayNodeObject* parent = entity->GetParent())
            parent->RemoveChild(entity);
        entity->SetPosition(0.0f, 0.0f);
        carrier->AddChild(entity, 0);
    }
    // Hiding also blocks touches, because HandleTrigger ignores an invisible object.
    entity->SetVisible(false);
    m_carried = true;
    ClearCompass();
    KyAudioUtils::PlaySoundByName(m_pickupSound.IsEmpty() ? kDefaultPickupSound : m_pickupSound.CStr());
    return true;
}

// Undoes AttachToCharacter. An attached object ends up with no parent and at position zero;
// putting it back into the level is left to the caller, as DropFromCarriers does. An object
// without a parent or collision component is refused and stays marked as carried.
bool KyCarryObjectComponent::Drop(bool enablePickup)
{
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (entity == nullptr || entity->GetParent() == nullptr || collision == nullptr)
        return false;
    CarrySetCollision(*entity, *collision, true);
    if (m_attachObject)
    {
        entity->GetParent()->RemoveChild(entity);
        entity->SetPosition(0.0f, 0.0f);
    }
    entity->SetVisible(true);
    // The caller's choice replaces the setting, so after a drop with false touches stay refused
    // until pickup is enabled again.
    m_enablePickup = enablePickup;
    m_carried = false;
    // A real drop ends the grace period of an earlier touch, so later snapshots count at once.
    m_awaitingOwnerTime = 0.0f;
    ClearCompass();
    KyAudioUtils::PlaySoundByName(kDropSound);
    // Keeps the object from being taken again at the very spot where it was dropped. A drop delay
    // of zero leaves any time still running untouched.
    if (enablePickup && m_dropDisablePickupTime > 0.0f)
        m_disablePickupTime = m_dropDisablePickupTime;
    return true;
}

int32_t KyCarryObjectComponent::HandleTrigger(KyEntityMessage& message)
{
    // The trigger data may come as a pointer or as a value inside the message, so both forms are
    // tried.
    const auto* data = message.GetPointerArgument<KyTriggerMessageDefs::MessageData>();
    if (data == nullptr)
        if (const auto* copy = message.Argument().Cast<KyTriggerMessageDefs::MessageData>())
            data = copy;
    KyEntity* entity = GetEntity();
    // Only an entering touch on a visible, lying object counts, with pickup enabled and the delay
    // run out.
    if (data == nullptr || !m_enablePickup || m_disablePickupTime > 0.0f || m_carried ||
        data->flag != KyTriggerMessage::kFlagEntered || (entity != nullptr && !entity->IsVisible()))
        return kMsgResultNotHandled;
    KyEntityHandle toucher = data->other;
    if (toucher.GetIndex() == 0)
        return kMsgResultNotHandled;
    if (KyGameEntityUtils::IsPlayerEntity(toucher))
    {
        if (!KyHealthUtils::IsAlive(toucher))
            return kMsgResultNotHandled;
    }
    else
    {
        // A toucher that is not a player counts only through its rider, who then becomes the one
        // picking up.
        toucher = KyDuvevRideMessage::GetDuvevRider(toucher);
        if (!toucher.IsValid() || !KyGameEntityUtils::IsPlayerEntity(toucher))
            return kMsgResultNotHandled;
    }
    if (m_giveAllPlayers)
    {
        // The toucher must accept before anyone else is offered the object. Refusals by the others
        // are ignored and do not undo the pickup. This path returns before the authority check
        // below and sends no remote report.
        if (!PickUp(toucher, true, false))
            return kMsgResultNotHandled;
        m_changed = true;
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        for (int32_t i = 0; i < players.count; ++i)
            if (players.handles[i].GetIndex() != toucher.GetIndex())
                PickUp(players.handles[i], false, true);
        return kMsgResultHandled;
    }
    const KyEntity* character = toucher.Get();
    // Only the machine that controls the character decides its touch; elsewhere the same touch is
    // ignored and the pickup arrives as a report or a snapshot.
    if (character == nullptr || !CarryControlledHere(*character))
        return kMsgResultNotHandled;
    if (PickUp(toucher, true, false))
    {
        m_changed = true;
        // The object may belong to another machine, whose snapshots would
        // never name this carrier: every other machine hears of the pickup.
        KyPickupUtils::ReplicatePickup(GetEntityHandle(), toucher);
        // Until the owner hears of it, its snapshots still show the object
        // lying; dropping it for them would leave the carrier holding an
        // object it no longer carries (it refuses a second pickup).
        if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
            m_awaitingOwnerTime = kOwnerHearsPickupSeconds;
    }
    // The touch counts as handled even when the character refused the object.
    return kMsgResultHandled;
}

int32_t KyCarryObjectComponent::HandleRemotePickup(const KyEntityMessage& message)
{
    // Another machine's player took its copy: the same carrier takes this
    // one. A report naming a character controlled here is not believed.
    const KyEntityHandle carrier = KyPickupUtils::ReadRemoteCollector(message);
    const KyEntity* character = carrier.IsValid() ? carrier.Get() : nullptr;
    // Objects given to all players, and objects that are never attached, take no single carrier
    // from a report. An unknown carrier is refused as well.
    if (m_carried || m_giveAllPlayers || !m_attachObject || character == nullptr || CarryControlledHere(*character))
    {
        // Two players took it at once: the owner keeps its carrier and says so
        // again in its next snapshot, which the other machine follows.
        if (m_carried && GetEntity() != nullptr && GetEntity()->GetAuthorityState() == kEntityAuthorityLocal)
            m_changed = true;
        return kMsgResultNotHandled;
    }
    if (!PickUp(carrier, true, true))
        return kMsgResultNotHandled;
    m_changed = true;
    return kMsgResultHandled;
}

void KyCarryObjectComponent::DropFromCarriers(bool enablePickup)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr || !m_carried)
        return;
    KyEntity* holder = m_attachObject ? KyDynamicCast<KyEntity>(entity->GetParent()) : nullptr;
    // Read before anyone lets go, because Drop detaches the object and resets its position to
    // zero, after which the spot where the carrier stood would be lost.
    const Math::KyVector3 at = holder != nullptr ? holder->GetWorldPosition() : entity->GetWorldPosition();
    KyPlayerHandleArray carriers;
    if (m_giveAllPlayers)
        KyGameEntityUtils::GetPlayerCharacters(carriers);
    else if (holder != nullptr)
    {
        carriers.handles[0] = holder->GetHandle();
        carriers.count = 1;
    }
    // A carrier forgets the object and hands it back through "InformDrop";
    // one that does not answer so leaves the drop to this component.
    for (int32_t i = 0; i < carriers.count; ++i)
        if (KyEntity* carrier = carriers.handles[i].Get(); carrier != nullptr && carrier->IsAlive())
        {
            // The message carries two inputs: the object's handle as the argument and the pickup
            // choice in the result field.
            KyEntityMessage release(kCarryMsgRequestDropMe);
            release.SetArgument(GetEntityHandle());
            release.SetResult(enablePickup);
            carrier->HandleMessage(release);
        }
    // An "InformDrop" sent while the carrier handles the request has already cleared m_carried, so
    // this prevents a second drop with its sound.
    if (m_carried)
        Drop(enablePickup);
    // A parent at this point means the object has already been placed somewhere, so it is moved
    // only when it still hangs nowhere.
    if (!m_carried && m_attachObject && entity->GetParent() == nullptr)
    {
        entity->Teleport(Math::KyVector2(at.x, at.y), true);
        KyLevelUtils::AddToGameLayer(entity, kCarryLyingLayer, entity->GetDepth());
    }
}

void KyCarryObjectComponent::FollowOwnersCarrier(uint32_t carrierId)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr || !m_carried || !m_attachObject || m_giveAllPlayers || carrierId == kNoCarrier)
        return;
    const KyEntity* holder = KyDynamicCast<KyEntity>(entity->GetParent());
    if (holder != nullptr && uint32_t(holder->GetHandle().GetNetworkId()) == carrierId)
        return;
    // The named character is looked up before the current carrier lets go; otherwise an unknown id
    // would leave the object with nobody.
    const KyEntityHandle named = KyEntityHandle::FromNetworkId(int32_t(carrierId));
    if (named.Get() == nullptr)
        return;
    // Dropping with pickup enabled may start the touch delay, but PickUp does not check that
    // delay, so the named carrier can take the object straight away. If he refuses, it stays lying
    // where the old carrier stood.
    DropFromCarriers(true);
    PickUp(named, false, true);
}

// Runs once per tick message. The compass parts repeat their broadcasts each time, while the hurt
// part acts only after a "HurtLevelEntity".
void KyCarryObjectComponent::PostTickStep(float dt, bool paused)
{
    if (m_showCompass)
    {
        if (!m_carried)
            BroadcastCompass(true, 2);
        CarryToSubscribers(kCarryMsgDispenserCompass, m_carried);
    }
    if (m_showReminder)
    {
        if (m_carried)
            CarryToSubscribers(kCarryMsgDispenserCompass, true);
        else
        {
            BroadcastCompass(true, 1);
            KyEntity* entity = GetEntity();
            const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
            bool onScreen = false;
            if (entity != nullptr && camera != nullptr)
            {
                float left = 0.0f, right = 0.0f, low = 0.0f, high = 0.0f;
                camera->GetBounds(left, right, low, high);
                // Moves a copy of the local box to the current position. With a box from -10 to 20
                // and the object at x 500 it spans 490 to 520, which still meets a camera view
                // starting at 510.
                Math::KyAABB box = m_localBounds;
                const Math::KyVector3& position = entity->GetPosition();
                box.TranslateXY(position.x, position.y);
                onScreen = box.m_valid && Math::KyAABB(left, low, right, high).Intersects(box);
            }
            // The full-screen reminder shows only while the object is out of view. With no active
            // camera it counts as out of view.
            if (onScreen)
                KyUpdateCompassMessage::HideFullScreenCompass();
            else
                KyUpdateCompassMessage::ShowFullScreenCompass();
            CarryToSubscribers(kCarryMsgDispenserCompass, false);
        }
    }
    // A pause freezes the pickup delay but not the wait for the owner below. Both may end slightly
    // below zero, 0.01 less a step of 0.016 giving -0.006, which is why they are tested with
    // "greater than zero".
    if (m_disablePickupTime > 0.0f && !paused)
        m_disablePickupTime -= dt;
    if (m_awaitingOwnerTime > 0.0f)
        m_awaitingOwnerTime -= dt;
    // Reads and clears the flag in one atomic step, so a hurt stored meanwhile is kept for the
    // next tick. Several hurts between two ticks give one update, and the flag is used up even
    // when nobody carries the object.
    if (m_hurtPending.exchange(false))
    {
        KyEntity* entity = GetEntity();
        KyEntity* carrier = entity != nullptr ? KyDynamicCast<KyEntity>(entity->GetParent()) : nullptr;
        if (carrier != nullptr && carrier->IsAlive() && KyEntityMgr::PeekInstance() != nullptr)
        {
            // Frame 1 stands when nothing answers the query. The entity's own components write
            // through the pointer during the call, then the carrier gets the result for its
            // backpack.
            uint16_t frame = 1;
            KyEntityMessage query(kCarryMsgQueryFrame);
            query.SetArgument<uint16_t*>(&frame);
            entity->HandleMessage(query);
            KyEntityMessage set(kCarryMsgBackpackFrame);
            set.SetArgument(frame);
            carrier->HandleMessage(set);
        }
    }
}

// Dispatches by message id; ids not known here go to the base class.
int32_t KyCarryObjectComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kCarryMsgPostTick)
    {
        if (GetEntity() == nullptr)
            return 0;
        // The tick message carries the time step as its argument and the paused flag in its result
        // field.
        PostTickStep(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    }
    if (id == kCarryMsgTrigger)
        return HandleTrigger(message);
    if (id == kCarryMsgRemotePickup)
        return HandleRemotePickup(message);
    if (id == kCarryMsgInformDrop)
    {
        Drop(message.GetArgument<bool>());
        // Marks the state for the next snapshot, which also covers a change of the pickup-enabled
        // bit.
        m_changed = true;
        return kMsgResultHandled;
    }
    if (id == kCarryMsgRequestPickUp)
    {
        // The character may be passed by value or by pointer. With neither, a default handle goes
        // to PickUp, which checks validity.
        const KyEntityHandle* held = message.Argument().Cast<KyEntityHandle>();
        const KyEntityHandle* pointed = held == nullptr ? message.GetPointerArgument<KyEntityHandle>() : nullptr;
        const KyEntityHandle character = held != nullptr ? *held : pointed != nullptr ? *pointed : KyEntityHandle();
        if (!PickUp(character, true, true))
            return 0;
        m_changed = true;
        return kMsgResultHandled;
    }
    if (id == kCarryMsgIsBonus || id == kCarryMsgIsCheckpoint)
    {
        // The flag is set even when the answer is no, so a zero result here still counts as an
        // answer.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return (id == kCarryMsgIsBonus ? m_bonus : m_checkpoint) ? kMsgResultHandled : 0;
    }
    if (id == kCarryMsgCheckpointPresent)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Only ever writes true. Several objects can share one bool, and an ordinary object does
        // not erase a checkpoint's answer.
        if (bool* answer = message.GetArgument<bool*>(); answer != nullptr && m_checkpoint)
            *answer = true;
        return kMsgResultHandled;
    }
    if (id == kCarryMsgHurt)
    {
        // Only notes the hurt; the exchange with the carrier happens in PostTickStep.
        m_hurtPending.store(true);
        return kMsgResultHandled;
    }
    if (id == kCarryMsgNewPlayer)
    {
        // A newcomer gets the object only if the others already carry it; otherwise he takes part
        // in the later pickup like everyone else.
        if (m_carried && m_giveAllPlayers)
            PickUp(KyEntityHandle::FromNetworkId(message.GetArgument<int32_t>()), false, true);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Mode 0 writes the state whether or not it changed; other modes write only after a change.
// Nothing is written without the snapshot setting, a serial or an entity.
bool KyCarryObjectComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (!m_useSnapshots || GetSerial() == 0 || GetEntity() == nullptr || (mode != 0 && !m_changed))
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(uint8_t((m_carried ? kCarryStateCarried : 0) | (m_enablePickup ? kCarryStatePickup : 0)));
    // FromSnapshot reads these four bytes under the same condition, so m_attachObject must match
    // on both machines or the rest of the stream would be read out of step.
    if (m_carried && m_attachObject)
    {
        const KyEntity* carrier = KyDynamicCast<KyEntity>(GetEntity()->GetParent());
        stream.WriteU32(carrier != nullptr ? uint32_t(carrier->GetHandle().GetNetworkId()) : kNoCarrier);
    }
    // Cleared by every write, including one in mode 0.
    m_changed = false;
    return true;
}

// The stream must stand at the state byte; the serial that ToSnapshot writes first is not read
// here. False means the data ended too early, while a state that is read but not acted on still
// returns true.
bool KyCarryObjectComponent::FromSnapshot(KyInputStream& stream)
{
    if (stream.IsEndOfStream())
        return false;
    const uint8_t state = stream.ReadU8();
    const bool carried = (state & kCarryStateCarried) != 0;
    uint32_t carrierId = kNoCarrier;
    if (carried && m_attachObject)
    {
        // Byte by byte: a snapshot cut short is refused, not read past its end.
        carrierId = 0;
        for (int32_t shift = 0; shift < 32; shift += 8)
        {
            if (stream.IsEndOfStream())
                return false;
            carrierId |= uint32_t(stream.ReadU8()) << shift;
        }
    }
    if (carried == m_carried)
    {
        if (carried)
        {
            m_awaitingOwnerTime = 0.0f;  // the owner has heard
            FollowOwnersCarrier(carrierId);
        }
        return true;
    }
    if (!carried)
    {
        // For up to a second after a touch made here on an object owned elsewhere, the owner's
        // "lying" is taken as old news and skipped. Once the time is up, the next such snapshot
        // makes the carrier let go. The pickup bit is used only here.
        if (m_awaitingOwnerTime <= 0.0f)
            DropFromCarriers((state & kCarryStatePickup) != 0);
        return true;
    }
    if (m_giveAllPlayers)
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        // Stays true until one player has taken the object, so that pickup alone may announce a
        // checkpoint.
        bool first = true;
        for (int32_t i = 0; i < players.count; ++i)
            if (PickUp(players.handles[i], first, true))
                first = false;
    }
    else if (m_attachObject)
    {
        // A carrier id that names no entity is refused: the object stays lying.
        const KyEntityHandle carrier =
            carrierId != kNoCarrier ? KyEntityHandle::FromNetworkId(int32_t(carrierId)) : KyEntityHandle();
        // m_carried stays false here, so a later snapshot naming the same carrier tries again.
        if (carrier.Get() == nullptr || !PickUp(carrier, false, true))
            return true;
    }
    // Needed for an object that is not attached: the stream names no carrier for it, so no PickUp
    // ran to set the flag.
    m_carried = true;
    return true;
}
