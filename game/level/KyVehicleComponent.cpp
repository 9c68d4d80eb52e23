/*
 * Turns messages sent to a rideable entity into changes on that entity and requests to others.
 * HandleMessage compares the id and hands the longer cases to the On... methods; ride start and
 * ride end both go through SetRider, which sets collision bits, attack flag, shield, palette and z
 * offset for the new side. m_riderKind carries the side from one message to the next: a ride
 * change reads it as the old kind, and OnHurt picks its tint by it. PostInitialize has to run
 * before the first rider, because it finds the two palettes SetRider swaps between.
 */
#include "game/level/KyVehicleComponent.h"

#include <new>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "game/level/KyLevelCollision_local.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KySerialize.h"
#include "game/components/KyPaletteComponent.h"

namespace
{
// Ids are name hashes worked out at compile time, so a misspelt name still compiles and simply
// never matches. From here to kVehDrivingState they are the messages HandleMessage answers.
constexpr uint32_t kVehIsVehicle = KyHash::Compute("Vehicle.RequestIsVehicle");
constexpr uint32_t kVehCount = KyHash::Compute("Vehicle.RequestVehicleCount");
constexpr uint32_t kVehSetFacing = KyHash::Compute("Vehicle.RequestSetFacing");
constexpr uint32_t kVehPlayerShoot = KyHash::Compute("Vehicle.ForwardPlayerShoot");
constexpr uint32_t kVehEnemyShoot = KyHash::Compute("Vehicle.ForwardEnemyShoot");
constexpr uint32_t kVehDrivingInfo = KyHash::Compute("Vehicle.QueryAiDrivingInfo");
constexpr uint32_t kVehAllowDownShoot = KyHash::Compute("QueryAllowDownShoot");
constexpr uint32_t kVehInformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t kVehRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t kVehRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t kVehRemove = KyHash::Compute("Vehicle.RequestRemove");
constexpr uint32_t kVehDrivingState = KyHash::Compute("Vehicle.SetDrivingState");
// From here on the ids are sent by this component, to the rider or to its own entity.
constexpr uint32_t kVehIsAi = KyHash::Compute("CharacterIsAI");
constexpr uint32_t kVehQueryPalettes = KyHash::Compute("QueryPalettes");
constexpr uint32_t kVehSetPalette = KyHash::Compute("SetPalette");
constexpr uint32_t kVehAttackFlag = KyHash::Compute("ArmorySetAttackFlag");
constexpr uint32_t kVehShieldActivate = KyHash::Compute("BreakableShield.Activate");
constexpr uint32_t kVehImpactTint = KyHash::Compute("HealthRequestImpactTint");

// The collision volumes the rider's side retargets: key 0 is the body, key 1
// the hit box.
constexpr int32_t kVehBodyVolume = 0;
constexpr int32_t kVehHitVolume = 1;

// The vehicle's own hurt flash: a dark body with a green glow for a second.
KyImpactTint VehicleDefaultTint()
{
    KyImpactTint tint;
    tint.duration = 1.0f;
    tint.decay = 100;
    tint.mulred = tint.mulgreen = tint.mulblue = 38;
    tint.addred = 90;
    tint.addgreen = 217;
    tint.addblue = 100;
    return tint;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyVehicleComponent, KyComponentBase::GetStaticType())

KyVehicleComponent::KyVehicleComponent(int32_t priority)
    : KyComponentBase(priority), m_playerImpactTint(VehicleDefaultTint()), m_enemyImpactTint(VehicleDefaultTint())
{
    // The work here is started by messages, so the component asks for no tick.
    SetTickEnabled(false);
}

KyVehicleComponent::~KyVehicleComponent() = default;

KyComponentBase* KyVehicleComponent::Create() { return new (std::nothrow) KyVehicleComponent(); }

// Copies the settings that ReadXml fills, so a setting added there needs a line here too. Rider
// kind, driving sound and both palettes are left out on purpose of their meaning: they belong to
// one live vehicle, and the clone's own PostInitialize looks its palettes up again. The casts are
// unchecked, so the source must be a vehicle component.
KyComponentBase* KyVehicleComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* to = static_cast<KyVehicleComponent*>(created);
    const auto* from = static_cast<const KyVehicleComponent*>(source);
    to->m_playerGun = from->m_playerGun;
    to->m_enemyGun = from->m_enemyGun;
    to->m_drivingSoundName = from->m_drivingSoundName;
    to->m_playerEnterSound = from->m_playerEnterSound;
    to->m_playerPaletteName = from->m_playerPaletteName;
    to->m_playerImpactTint = from->m_playerImpactTint;
    to->m_enemyImpactTint = from->m_enemyImpactTint;
    to->m_allowDownShoot = from->m_allowDownShoot;
    to->m_minShootDistance = from->m_minShootDistance;
    to->m_flipSideBaseChance = from->m_flipSideBaseChance;
    to->m_flipSideIncChance = from->m_flipSideIncChance;
    to->m_enemyExitInvincible = from->m_enemyExitInvincible;
    to->m_dismountTumbleForce = from->m_dismountTumbleForce;
    to->m_aiRideZAdjust = from->m_aiRideZAdjust;
    return created;
}

bool KyVehicleComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // The base class reads first, even for a null element; only after that does null make the
    // result false.
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    using KySerialize::ReadChild;
    ReadChild(element, "playergun", m_playerGun);
    ReadChild(element, "enemygun", m_enemyGun);
    ReadChild(element, "drivingsound", m_drivingSoundName);
    ReadChild(element, "playerentersound", m_playerEnterSound);
    ReadChild(element, "playerpalette", m_playerPaletteName);
    // FromXML runs only when the child exists, so a vehicle without one keeps the default tint set
    // in the constructor. The same goes for the enemy tint.
    if (const tinyxml2::XMLElement* tint = element->FirstChildElement("playerimpacttint"))
        m_playerImpactTint.FromXML(tint);
    if (const tinyxml2::XMLElement* tint = element->FirstChildElement("enemyimpacttint"))
        m_enemyImpactTint.FromXML(tint);
    ReadChild(element, "allowdownshoot", m_allowDownShoot);
    // The three driving values are children of "aidriving", not of the component's element;
    // without that block they keep what they had.
    if (const tinyxml2::XMLElement* driving = element->FirstChildElement("aidriving"))
    {
        ReadChild(driving, "minshootdist", m_minShootDistance);
        ReadChild(driving, "flipsidebasechance", m_flipSideBaseChance);
        ReadChild(driving, "flipsideincchance", m_flipSideIncChance);
    }
    ReadChild(element, "enemyexitinvincible", m_enemyExitInvincible);
    ReadChild(element, "dismounttumbleforce", m_dismountTumbleForce);
    ReadChild(element, "airidezadjust", m_aiRideZAdjust);
    return true;
}

void KyVehicleComponent::PostInitialize()
{
    // The count is asked of vehicles in general, not of one entity, so it needs a subscription;
    // RemoveEntity takes it back.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kVehCount);
    // With no name, both palette handles stay as built and compare equal, which is how SetRider
    // knows there is nothing to swap.
    if (m_playerPaletteName.IsEmpty())
        return;
    std::vector<KyPaletteHandle> palettes;
    KyEntityMessage query(kVehQueryPalettes);
    // The query carries the address of a local vector, which the answering component fills. The
    // result is read straight after the send, so the answer has to come within that call.
    query.SetArgument<std::vector<KyPaletteHandle>*>(&palettes);
    SendMsgToEntity(query);
    if (palettes.empty())
        return;
    m_ownPalette = palettes.front();
    // The player palette is looked for in the same group as the vehicle's first palette; only the
    // palette hash differs.
    const KyPaletteHandle wanted{m_ownPalette.groupHash, KyHash::Compute(m_playerPaletteName.CStr())};
    const KyVxaPaletteLibrary* library = KyPaletteComponent::GetPaletteLibrary();
    const bool known = library != nullptr && library->HasPalette(KyVxaPaletteKey(wanted.groupHash, wanted.paletteHash));
    // An unknown palette, or no library, falls back to the vehicle's own. The handles are then
    // equal and SetRider leaves the palette alone.
    m_playerPalette = known ? wanted : m_ownPalette;
}

void KyVehicleComponent::RemoveEntity()
{
    // Comes before the base class call because StopDrivingSound sends its stop request only while
    // GetEntity still returns an entity.
    StopDrivingSound();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kVehCount);
    KyComponentBase::RemoveEntity();
}

// Applies the difference between two rider kinds. It does not touch m_riderKind: callers pass the
// old kind in and store the new one afterwards, so GetRiderKind still gives the old kind to
// anything that asks during the messages sent here.
void KyVehicleComponent::SetRider(int32_t newKind, int32_t oldKind, const KyEntityHandle& rider)
{
    const bool player = newKind == kRiderPlayer;
    KyEntity* entity = GetEntity();
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision != nullptr)
    {
        KyCollisionInterface& volumes = collision->GetInterface();
        // The bits come in pairs, one set for a player and the other for anyone else, so an empty
        // vehicle has the same bits as one ridden by an AI. Both halves must be written on each
        // change, or the bit of the former side would stay set. Mask bit 0x04 on the body has no
        // partner and is just cleared when no player rides.
        volumes.SetVolumeCategoryBits(kVehHitVolume, 0x20, player);
        volumes.SetVolumeCategoryBits(kVehHitVolume, 0x100, !player);
        volumes.SetVolumeMaskBits(kVehHitVolume, 0x200, player);
        volumes.SetVolumeMaskBits(kVehHitVolume, 0x40, !player);
        volumes.SetVolumeMaskBits(kVehBodyVolume, 0x04, player);
        volumes.SetVolumeCategoryBits(kVehBodyVolume, 0x80, !player);
        volumes.SetVolumeCategoryBits(kVehBodyVolume, 0x10, player);
    }

    KyEntityMessage attack(kVehAttackFlag);
    attack.SetArgument<uint16_t>(player ? 0x40 : 0x200);
    SendMsgToEntity(attack);

    const KyEntity* riderEntity = rider.Get();
    // The shield is on for an AI rider and off for a player or nobody. The result slot serves as a
    // second input here, holding the rider's network id, or 0 when the handle gives no entity.
    KyEntityMessage shield(kVehShieldActivate);
    shield.SetArgument<bool>(newKind == kRiderAi);
    shield.SetResult<int32_t>(riderEntity != nullptr ? riderEntity->GetNetworkId() : 0);
    SendMsgToEntity(shield);

    // Sent only when a player gets on or off. Going from AI to nobody keeps the palette, since
    // both show the vehicle's own.
    if ((oldKind == kRiderPlayer) != player && !(m_ownPalette == m_playerPalette))
    {
        KyEntityMessage palette(kVehSetPalette);
        palette.SetArgument<KyPaletteHandle>(player ? m_playerPalette : m_ownPalette);
        SendMsgToEntity(palette);
    }

    if (player && !m_playerEnterSound.IsEmpty())
    {
        // The play handle is dropped, so this sound can't be stopped from here later, unlike the
        // driving sound.
        KySoundPlayHandle ignored;
        KySoundMessage::RequestPlaySound(ignored, GetEntityHandle(), GetEntityHandle(), m_playerEnterSound.CStr(), false,
                                         false, true);
    }

    // The shift is relative, so it must be added once on gaining an AI rider and taken off once on
    // losing it; repeating the same kind changes nothing. With an adjust of 3 and an offset of 10,
    // an AI mounting gives 13, and its leaving, or a player taking over, gives 10 again.
    if ((oldKind == kRiderAi) != (newKind == kRiderAi) && m_aiRideZAdjust != 0 && collision != nullptr)
        collision->SetZOffset(collision->GetZOffset() + (newKind == kRiderAi ? m_aiRideZAdjust : -m_aiRideZAdjust));
}

int32_t KyVehicleComponent::OnRideStart(const KyEntityHandle& rider)
{
    int32_t kind = kRiderNone;
    // A handle with index 0 means no rider. Otherwise the rider counts as a player unless it
    // answers "CharacterIsAI" as handled; without an entity manager to ask, it stays a player.
    if (rider.GetIndex() != 0)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        kind = kRiderPlayer;
        if (entities != nullptr)
        {
            KyEntityMessage isAi(kVehIsAi);
            if (entities->SendMsg(rider, isAi) == kMsgResultHandled)
                kind = kRiderAi;
        }
    }
    // SetRider needs the old kind, so the new one is stored only after it returns.
    SetRider(kind, m_riderKind.load(), rider);
    m_riderKind.exchange(kind);
    return kMsgResultHandled;
}

int32_t KyVehicleComponent::OnRideEnd()
{
    const int32_t current = m_riderKind.load();
    // Invincibility is granted only after an AI rider, so the kind is read before it is reset
    // below; a time of 0 turns this off.
    if (current == kRiderAi && m_enemyExitInvincible > 0.0f)
        KyDamageMessage::SetInvincibility(GetEntityHandle(), GetEntityHandle(), m_enemyExitInvincible);
    SetRider(kRiderNone, current, KyEntityHandle());
    m_riderKind.exchange(kRiderNone);
    KyArmoryMessage::CancelShoot(GetEntityHandle());
    return kMsgResultHandled;
}

int32_t KyVehicleComponent::OnHurt(const KyEntityMessage& message)
{
    const int32_t kind = m_riderKind.load();
    // Nobody riding uses the enemy tint, in line with the collision bits. The message holds a
    // pointer to this local copy, which is gone once the method returns.
    KyImpactTint tint = kind == kRiderPlayer ? m_playerImpactTint : m_enemyImpactTint;
    KyEntityMessage flash(kVehImpactTint);
    flash.SetArgument<const KyImpactTint*>(&tint);
    SendMsgToEntity(flash);

    const auto* hurt = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
    if (m_dismountTumbleForce > 0.0f && kind == kRiderPlayer && hurt != nullptr)
    {
        // The hit's knockback is its force and its direction the velocity.
        const float force = hurt->knockback;
        // A threshold of 0 turns throwing off, and a hit equal to the threshold already throws.
        // With a threshold of 10, a knockback of 12 along (0.6, -0.8) dismounts the player with
        // velocity (7.2, -9.6).
        if (force >= m_dismountTumbleForce)
            KyDuvevRideMessage::ForceDismount(GetEntityHandle(), true,
                                              Math::KyVector2(force * hurt->direction.x, force * hurt->direction.y));
    }
    return kMsgResultHandled;
}

void KyVehicleComponent::StopDrivingSound()
{
    if (m_drivingSound.IsEmpty())
        return;
    if (GetEntity() != nullptr)
        KySoundMessage::RequestStopSound(GetEntityHandle(), GetEntityHandle(), m_drivingSound);
    // An empty handle stands for "not playing", so it is cleared even when there is no entity to
    // send the stop request for; otherwise OnDrivingState would never start the sound again.
    m_drivingSound = KySoundPlayHandle();
}

int32_t KyVehicleComponent::OnDrivingState(bool driving)
{
    // Repeated "driving" messages don't stack sounds: while the handle is set, another true does
    // nothing, and false stops it.
    if (driving && m_drivingSound.IsEmpty() && !m_drivingSoundName.IsEmpty())
        KySoundMessage::RequestPlaySound(m_drivingSound, GetEntityHandle(), GetEntityHandle(),
                                         m_drivingSoundName.CStr(), false, false, true);
    else if (!driving)
        StopDrivingSound();
    return kMsgResultHandled;
}

int32_t KyVehicleComponent::OnAiDrivingInfo(KyEntityMessage& message)
{
    // Flagged as handled before the argument is checked, so a null info still carries the flag
    // although the result says not handled.
    message.SetFlag(KyEntityMessage::kFlagHandled);
    KyVehicleMessage::tAiDrivingInfo* info = message.GetArgument<KyVehicleMessage::tAiDrivingInfo*>();
    if (info == nullptr)
        return kMsgResultNotHandled;
    info->minShootDistance = m_minShootDistance;
    info->flipSideBaseChance = m_flipSideBaseChance;
    info->flipSideChanceIncrease = m_flipSideIncChance;
    KyEntity* entity = GetEntity();
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return kMsgResultHandled;
    // The point is given only while the vehicle stands on ground; in the air the caller's point
    // and pointSet are left as they came.
    if (collision->IsOnGround())
    {
        const Math::KyVector3& position = entity->GetWorldPosition();
        info->point = Math::KyVector2(position.x, position.y);
        info->pointSet = true;
    }
    const Math::KyVector2 velocity = collision->GetLinearVelocity();
    // Speed is signed and horizontal only. At rest the caller's value stays, while a purely
    // vertical movement writes 0.
    if (velocity.LengthSquared() > 0.0f)
        info->speed = velocity.x;
    return kMsgResultHandled;
}

int32_t KyVehicleComponent::OnSetFacing(const KyEntityMessage& message)
{
    // The direction may come as the enum, a byte or a 32-bit integer, tried in that order. Any
    // other type leaves kFaceNone, which turns nothing.
    int32_t facing = kFaceNone;
    if (const KyFaceDirection* held = message.Argument().Cast<KyFaceDirection>())
        facing = *held;
    else if (const uint8_t* byte = message.Argument().Cast<uint8_t>())
        facing = *byte;
    else if (const int32_t* word = message.Argument().Cast<int32_t>())
        facing = *word;
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return kMsgResultHandled;
    const float scaleX = entity->GetScale().x;
    // The sign of the x scale is the facing: positive is right, negative left. Only the sign
    // flips, so a scale of 1.5 told to face left becomes -1.5, and a second such request changes
    // nothing.
    if ((facing == kFaceLeft && scaleX > 0.0f) || (facing == kFaceRight && scaleX < 0.0f))
        entity->SetScaleX(-scaleX);
    return kMsgResultHandled;
}

int32_t KyVehicleComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kVehIsVehicle)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kVehCount)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Every vehicle that receives the message adds one to the running total in the argument,
        // so three vehicles turn a starting 0 into 3.
        message.SetArgument<int32_t>(message.GetArgument<int32_t>() + 1);
        return kMsgResultHandled;
    }
    if (id == kVehSetFacing)
        return OnSetFacing(message);
    if (id == kVehPlayerShoot)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle* target = message.GetPointerArgument<KyEntityHandle>();
        // The shot data travels in the result slot because the argument already holds the target.
        // If either is missing nothing is posted, yet the message still counts as handled. The low
        // five bits become five separate switches: flags 0x05 sets the first and the third.
        const auto* shoot = message.GetResult<const KyControlCharacterMessage::tShootData*>();
        if (target != nullptr && shoot != nullptr)
        {
            const uint32_t bits = shoot->flags;
            KyControlCharacterMessage::PostShoot(GetEntityHandle(), *target, (bits & 0x01) != 0, (bits & 0x02) != 0,
                                                 (bits & 0x04) != 0, (bits & 0x08) != 0, (bits & 0x10) != 0);
        }
        return kMsgResultHandled;
    }
    if (id == kVehEnemyShoot)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle* target = message.GetPointerArgument<KyEntityHandle>();
        const auto* shot = message.GetResult<const KyControlEnemyMessage::tShootData*>();
        // The shot is posted from the vehicle's handle and with the vehicle's enemy gun; of the
        // shot data, just the aim angle is used.
        if (target != nullptr && shot != nullptr)
            KyControlEnemyMessage::PostShoot(GetEntityHandle(), *target, shot->aimAngle, m_enemyGun.CStr(), false);
        return kMsgResultHandled;
    }
    if (id == kVehDrivingInfo)
        return OnAiDrivingInfo(message);
    if (id == kVehAllowDownShoot)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer is the return code, not the flag: a vehicle that forbids shooting down still
        // marks the message handled but returns kMsgResultNoMatch.
        return m_allowDownShoot ? kMsgResultHandled : kMsgResultNoMatch;
    }
    if (id == kVehInformHurt)
        return OnHurt(message);
    if (id == kVehRideStart)
        return OnRideStart(message.GetArgument<KyEntityHandle>());
    if (id == kVehRideEnd)
        return OnRideEnd();
    if (id == kVehRemove)
    {
        if (KyEntity* entity = GetEntity())
            entity->Destroy();
        return kMsgResultHandled;
    }
    if (id == kVehDrivingState)
        return OnDrivingState(message.GetArgument<bool>());
    return KyComponentBase::HandleMessage(message);
}
