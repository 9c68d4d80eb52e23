#include "game/actors/KyArmoryComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/gameplay/KyShotRandom.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/media/KySoundTypes.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "game/data/KyArmoryUtils.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KySerialize.h"
#include "game/actors/KyArmory_local.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyArmoryComponent, KyComponentBase::GetStaticType())

namespace KyArmoryLocal
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kShoot = KyHash::Compute("CharacterControlShoot");
constexpr uint32_t kReload = KyHash::Compute("CharacterControlReload");
constexpr uint32_t kGenerateRand = KyHash::Compute("ArmoryGenerateRand");
constexpr uint32_t kInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kCancelShoot = KyHash::Compute("Armory.CancelShoot");
constexpr uint32_t kChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kReceiveShootState = KyHash::Compute("ArmoryReceiveRemoteUpdateShootState");
constexpr uint32_t kApplyStat = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kApplyStatNotTracked = KyHash::Compute("ApplyStatModifierNotTracked");
constexpr uint32_t kSetNoShoot = KyHash::Compute("Armory.SetNoShoot");
constexpr uint32_t kQueryDeflectChance = KyHash::Compute("QueryDeflectChance");
constexpr uint32_t kQueryDeflectProjectile = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kClearDeflector = KyHash::Compute("Armory.ClearDeflector");
constexpr uint32_t kRefreshDeflector = KyHash::Compute("RefreshDeflector");
constexpr uint32_t kWeaponDataChanged = KyHash::Compute("Armory.InformWeaponDataChanged");
constexpr uint32_t kInvokeBuff = KyHash::Compute("Player.InvokeBuff");
constexpr uint32_t kQueryAttackFlag = KyHash::Compute("ArmoryQueryAttackFlag");
constexpr uint32_t kSetAttackFlag = KyHash::Compute("ArmorySetAttackFlag");
constexpr uint32_t kCanRequestShoot = KyHash::Compute("CanRequestShoot");
constexpr uint32_t kApplySlowSpeed = KyHash::Compute("ApplySlowSpeed");
constexpr uint32_t kRequestAmmoInfo = KyHash::Compute("RequestAmmoInfoToHud");
constexpr uint32_t kStopBurstFire = KyHash::Compute("RequestStopBurstFire");
constexpr uint32_t kGetCurrentWeaponId = KyHash::Compute("Armory.GetCurrentWeaponId");
constexpr uint32_t kQueryKickback = KyHash::Compute("QueryDownShootKickback");
constexpr uint32_t kEndGunArmHold = KyHash::Compute("EndGunArmHold");
constexpr uint32_t kActivateGunArm = KyHash::Compute("ActivateGunArm");
constexpr uint32_t kSetHidden = KyHash::Compute("EquipmentDisplay.SetHidden");
constexpr uint32_t kForceMove = KyHash::Compute("Collison.SetCharMotionForceMove");
constexpr uint32_t kEnemyShoot = KyHash::Compute("EnemyControlShoot");
constexpr uint32_t kGrenade = KyHash::Compute("CharacterControlGrenade");
constexpr uint32_t kGenerateGrenadeAttack = KyHash::Compute("ArmoryGenerateGrenadeAttack");
constexpr uint32_t kReportEnd = KyHash::Compute("ReportProjectileEnd");
constexpr uint32_t kChangeGrenade = KyHash::Compute("Armory.ChangeGrenade");
constexpr int32_t kGrenadeReportCategory = 64;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr uint8_t kMessageFromOwnComponent = 0x04;

// Stat names of the modifiers the armory reads.
constexpr uint32_t kStatStatusChance = KyHash::Compute("deltastatuschance");
constexpr uint32_t kStatDamage = KyHash::Compute("deltadamage");
constexpr uint32_t kStatChargeDamage = KyHash::Compute("deltachargedamage");
constexpr uint32_t kStatGrenadeDamage = KyHash::Compute("deltagrenadedamage");
constexpr uint32_t kStatRange = KyHash::Compute("deltarange");
constexpr uint32_t kStatGrenadeArea = KyHash::Compute("deltagrenadearea");
constexpr uint32_t kStatVelocity = KyHash::Compute("deltabulletvelocity");
constexpr uint32_t kStatCritical = KyHash::Compute("deltacriticalchance");
constexpr uint32_t kStatShotsPerSecond = KyHash::Compute("deltashotspersecond");
constexpr uint32_t kStatPiercing = KyHash::Compute("deltapiercing");
constexpr uint32_t kStatAccuracy = KyHash::Compute("deltaaccuracy");
constexpr uint32_t kStatAim = KyHash::Compute("deltaaim");
constexpr uint32_t kStatCapacity = KyHash::Compute("deltacapacity");
constexpr uint32_t kStatDouble = KyHash::Compute("deltadoublebulletchance");
constexpr uint32_t kStatTriple = KyHash::Compute("deltatriplebulletchance");
constexpr uint32_t kStatReload = KyHash::Compute("deltareloadspeed");
constexpr uint32_t kStatRobot = KyHash::Compute("deltabonusrobotdamage");
constexpr uint32_t kStatLifeSteal = KyHash::Compute("lifesteal");
constexpr uint32_t kStatReplenish = KyHash::Compute("replenishlife");
constexpr uint32_t kStatDeflectNegation = KyHash::Compute("deflectnegation");
constexpr uint32_t kStatDeflectChance = KyHash::Compute("deltadeflectchance");
constexpr uint32_t kStatBasicDeflect = KyHash::Compute("deltabasicshotdeflectchance");
constexpr uint32_t kStatDeflector = KyHash::Compute("enabledeflector");
constexpr uint32_t kStatCritPerHit = KyHash::Compute("criticalchanceperhit");
constexpr uint32_t kStatCoinPickup = KyHash::Compute("coinpickupdeltadmg");

void ReadText(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    if (child != nullptr && child->GetText() != nullptr)
        out = child->GetText();
}

// The name of the entity template the element belongs to (the "name" of its
// nearest "entitytemplate" ancestor), for the reader's messages.
const char* TemplateName(const tinyxml2::XMLElement* element)
{
    for (const tinyxml2::XMLNode* node = element; node != nullptr; node = node->Parent())
        if (const tinyxml2::XMLElement* ancestor = node->ToElement())
            if (std::strcmp(ancestor->Name(), "entitytemplate") == 0 && ancestor->Attribute("name") != nullptr)
                return ancestor->Attribute("name");
    return "(unnamed)";
}

// Adds every per-gun modifier of one record to another.
void AddModifiers(KyGun::tModifiers& to, const KyGun::tModifiers& from)
{
    to.damage += from.damage;
    to.chargeDamage += from.chargeDamage;
    to.bonusRobotDamage += from.bonusRobotDamage;
    to.bulletVelocity += from.bulletVelocity;
    to.shotsPerSecond += from.shotsPerSecond;
    to.accuracy += from.accuracy;
    to.aim += from.aim;
    to.capacity += from.capacity;
    to.doubleChance += from.doubleChance;
    to.tripleChance += from.tripleChance;
    to.reloadSpeed += from.reloadSpeed;
    to.deflectNegation += from.deflectNegation;
    to.piercing += from.piercing;
    to.deflector += from.deflector;
}
// Shots leave from the centre of the shooter's hit volumes.
constexpr int32_t kShooterVolumeKind = 1;
// The ray that finds the slope just ahead of a standing shooter: from a unit
// above its position down to it, this far in front.
constexpr float kSlopeRayAhead = 0.625f;
constexpr float kSlopeRayHeight = 1.0f;
constexpr uint16_t kSlopeRayCategories = 1 | 2 | 4;  // terrain, platform, dig-through

// The normal of the ground just ahead of an entity standing on ground; zero
// in the air, on flat ground the ray does not reach, or without a body.
Math::KyVector2 SlopeAhead(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr || !collision->IsOnGround())
        return Math::KyVector2();
    const float x = entity->GetWorldPosition().x, y = entity->GetWorldPosition().y;
    const float ahead = entity->GetScale().x < 0.0f ? -kSlopeRayAhead : kSlopeRayAhead;
    KyQueryAttackRayCast ray;
    if (!ray.FindTargets(Math::KyVector2(x + ahead, y - kSlopeRayHeight), Math::KyVector2(x + ahead, y),
                         kSlopeRayCategories, handle) ||
        ray.GetTargets().empty())
        return Math::KyVector2();
    return ray.GetTargets().front().m_normal;
}
// Agents arm as they come: the grenade's record lists take their room from
// the spares the guns share, through a copy of the thread's that keeps its own.
bool LoadGrenade(KyHash id, KyGrenadeData& grenade)
{
    static thread_local KyGrenadeData t_known;
    if (!KyArmoryUtils::GetGrenadeData(id, t_known))
        return false;
    KyGun::TakeRecordRoom(grenade.projectile, t_known.projectile);
    grenade = t_known;
    return true;
}

// Empties the record, its lists' room back to the spares.
void ClearGrenade(KyGrenadeData& grenade)
{
    KyGun::GiveRecordRoom(grenade.projectile);
    grenade = KyGrenadeData();
}
}  // namespace KyArmoryLocal

namespace ArmL = KyArmoryLocal;

KyArmoryComponent::KyArmoryComponent(int32_t priority) : KyComponentBase(priority) {}

KyComponentBase* KyArmoryComponent::Create() { return new (std::nothrow) KyArmoryComponent(); }

KyComponentBase* KyArmoryComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyArmoryComponent*>(base);
    const auto* from = static_cast<const KyArmoryComponent*>(source);
    copy->m_gunId = from->m_gunId;
    copy->m_grenadeId = from->m_grenadeId;
    copy->m_meleeId = from->m_meleeId;
    copy->m_buildChargeGraphic = from->m_buildChargeGraphic;
    copy->m_chargedGraphic = from->m_chargedGraphic;
    copy->m_chargedParticleName = from->m_chargedParticleName;
    copy->m_chargedSoundName = from->m_chargedSoundName;
    copy->m_gunIds = from->m_gunIds;
    copy->m_deflectSound = from->m_deflectSound;
    copy->m_basicShotDeflectChance = from->m_basicShotDeflectChance;
    copy->m_attackFlag = from->m_attackFlag;
    copy->m_shootAngleUp = from->m_shootAngleUp;
    copy->m_shootAngleDown = from->m_shootAngleDown;
    copy->m_updateHud = from->m_updateHud;
    copy->m_requestShootMargin = from->m_requestShootMargin;
    copy->m_gunRespectsMaxProjectiles = from->m_gunRespectsMaxProjectiles;
    copy->m_grenadeRespectsMaxProjectiles = from->m_grenadeRespectsMaxProjectiles;
    return copy;
}

float KyArmoryComponent::GetAbsoluteRatio(const tRatioPair& pair)
{
    if (pair.first == 0.0f)
        return 0.0f;
    return std::fabs(pair.second / pair.first);
}

bool KyArmoryComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (!KyComponentBase::ReadXml(element))
        return false;
    ArmL::ReadText(element, "gun", m_gunId);
    ArmL::ReadText(element, "grenade", m_grenadeId);
    ArmL::ReadText(element, "melee", m_meleeId);
    ArmL::ReadText(element, "deflectsound", m_deflectSound);
    ArmL::ReadText(element, "buildchargegraphic", m_buildChargeGraphic);
    ArmL::ReadText(element, "chargedgraphic", m_chargedGraphic);
    ArmL::ReadText(element, "chargedparticle", m_chargedParticleName);
    ArmL::ReadText(element, "chargedsound", m_chargedSoundName);
    if (const tinyxml2::XMLElement* offset = element->FirstChildElement("deflectoroffset"))
    {
        const char* names[4] = {"side", "sideheight", "above", "below"};
        for (int i = 0; i < 4; ++i)
        {
            float value = m_deflectorOffset[i];
            if (KySerialize::FromXMLOptional(offset, names[i], value) && std::isfinite(value))
                m_deflectorOffset[i] = value;
        }
    }
    if (const tinyxml2::XMLElement* guns = element->FirstChildElement("guns"))
        for (const tinyxml2::XMLElement* gun = guns->FirstChildElement("gun"); gun != nullptr;
             gun = gun->NextSiblingElement("gun"))
            if (gun->GetText() != nullptr)
                m_gunIds.emplace_back(gun->GetText());
    // Only the first bare "gun" is read (the current gun): a further one is
    // no gun the character can fire, however its states name it; the guns
    // they fire by name belong in "guns".
    if (const tinyxml2::XMLElement* first = element->FirstChildElement("gun"))
        for (const tinyxml2::XMLElement* gun = first->NextSiblingElement("gun"); gun != nullptr;
             gun = gun->NextSiblingElement("gun"))
            KyLog(kLogWarning, g_logChannelDefault, "KyArmoryComponent::ReadXml",
                  "Template '%s' names a further bare gun '%s' in its armory; it is dropped (list the guns "
                  "its states fire in <guns>)",
                  ArmL::TemplateName(element), gun->GetText() != nullptr ? gun->GetText() : "");
    // The optional values: a missing one keeps its default without a word.
    KySerialize::FromXMLOptional(element, "deflectbasicshotpercent", m_basicShotDeflectChance);
    if (const tinyxml2::XMLElement* attack = element->FirstChildElement("attack"))
        if (attack->GetText() != nullptr)
            m_attackFlag = KyGameCollisionUtil::SerializeStringToCollisionFlag(attack->GetText()).m_categoryBits;
    if (const tinyxml2::XMLElement* angle = element->FirstChildElement("shootangle"))
    {
        KySerialize::FromXMLOptional(angle, "up", m_shootAngleUp);
        KySerialize::FromXMLOptional(angle, "down", m_shootAngleDown);
    }
    KySerialize::FromXMLOptional(element, "updatehud", m_updateHud);
    KySerialize::FromXMLOptional(element, "requestshootmargin", m_requestShootMargin);
    KySerialize::FromXMLOptional(element, "gunrespectsmaxprojectiles", m_gunRespectsMaxProjectiles);
    KySerialize::FromXMLOptional(element, "grenaderespectsmaxprojectiles", m_grenadeRespectsMaxProjectiles);
    return true;
}

bool KyArmoryComponent::WriteXml(tinyxml2::XMLElement* element)
{
    using KySerialize::ToXML;
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    tinyxml2::XMLElement* armory = element->InsertNewChildElement(kTypeName);
    if (armory == nullptr)
        return false;
    KyComponentBase::WriteXml(armory);  // the base attributes; it answers false by design
    bool ok = true;
    for (const auto& [name, id] : {std::pair{"gun", &m_gunId}, std::pair{"grenade", &m_grenadeId},
                                   std::pair{"melee", &m_meleeId}, std::pair{"buildchargegraphic", &m_buildChargeGraphic},
                                   std::pair{"chargedgraphic", &m_chargedGraphic},
                                   std::pair{"chargedparticle", &m_chargedParticleName},
                                   std::pair{"chargedsound", &m_chargedSoundName}})
        if (!id->IsEmpty())
            ok = ok && ToXML(*id, armory, name);
    if (m_basicShotDeflectChance != 0.0f)
        ok = ok && ToXML(m_basicShotDeflectChance, armory, "deflectbasicshotpercent");
    if (m_attackFlag != 0)
        ok = ok && ToXML(KyGameCollisionUtil::SerializeCollisionFlagToString(m_attackFlag, 0), armory, "attack");
    if (ok && (m_shootAngleUp != 45.0f || m_shootAngleDown != 45.0f))
    {
        tinyxml2::XMLElement* angle = KySerialize::AddNamedChild(armory, "shootangle");
        ok = angle != nullptr && (m_shootAngleUp == 45.0f || ToXML(m_shootAngleUp, angle, "up")) &&
             (m_shootAngleDown == 45.0f || ToXML(m_shootAngleDown, angle, "down"));
    }
    if (m_requestShootMargin >= 0.0f)
        ok = ok && ToXML(m_requestShootMargin, armory, "requestshootmargin");
    const bool anyOffset = std::any_of(std::begin(m_deflectorOffset), std::end(m_deflectorOffset),
                                       [](float v) { return std::fabs(v) > 1e-6f; });
    if (ok && anyOffset)
    {
        tinyxml2::XMLElement* offset = KySerialize::AddNamedChild(armory, "deflectoroffset");
        const char* names[4] = {"side", "sideheight", "above", "below"};
        ok = offset != nullptr;
        for (int i = 0; i < 4 && ok; ++i)
            if (std::fabs(m_deflectorOffset[i]) > 1e-6f)
                ok = ToXML(m_deflectorOffset[i], offset, names[i]);
    }
    if (!m_gunRespectsMaxProjectiles)
        ok = ok && ToXML(false, armory, "gunrespectsmaxprojectiles");
    if (!m_grenadeRespectsMaxProjectiles)
        ok = ok && ToXML(false, armory, "grenaderespectsmaxprojectiles");
    return ok;
}

void KyArmoryComponent::SetEntity(const KyEntityHandle& handle)
{
    KyComponentBase::SetEntity(handle);
    m_currentGun.SetOwner(handle, m_isPlayer);
    m_currentGun.SetDeflectorCallback(&KyArmoryComponent::RaiseDeflector, this);
    m_currentGun.SetActivateBuffCallback(&KyArmoryComponent::ActivateBuff);
    for (KyGun& gun : m_guns)
    {
        gun.SetOwner(handle, m_isPlayer);
        gun.SetDeflectorCallback(&KyArmoryComponent::RaiseDeflector, this);
        gun.SetActivateBuffCallback(&KyArmoryComponent::ActivateBuff);
    }
}

void KyArmoryComponent::RaiseDeflector(void* armory, const KyShotStyleData& modes,
                                       const KyGunDefs::tShotRequest& request)
{
    auto* self = static_cast<KyArmoryComponent*>(armory);
    const KyEntity* owner = self != nullptr ? self->GetEntity() : nullptr;
    if (owner == nullptr)
        return;
    const float* o = self->m_deflectorOffset;
    Math::KyVector2 offset = request.mode == 1   ? Math::KyVector2(o[0], o[3])
                             : request.mode == 2 ? Math::KyVector2(0.0f, o[2])
                                                 : Math::KyVector2(o[0], o[1]);
    if (request.facingLeft)
        offset.x = -offset.x;
    if (self->m_deflector.IsValid())
    {
        KyEntityMessage refresh(ArmL::kRefreshDeflector);
        refresh.SetArgument(offset);
        refresh.SetResult(modes.deflectorTime);
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->SendMsg(self->m_deflector, refresh);
        return;
    }
    const Math::KyVector2 at(owner->GetPosition().x + offset.x, owner->GetPosition().y + offset.y);
    self->m_deflector =
        KyProjectileUtil::CreateDeflectorVolume(self->GetEntityHandle(), at, offset, request.attackFlags,
                                                modes.deflectorTime, modes.deflectorRadius, modes.deflectorSound.CStr());
}

bool KyArmoryComponent::ActivateBuff(void* armory, const KyStringFixed<64>& name, float duration)
{
    auto* self = static_cast<KyArmoryComponent*>(armory);
    if (self == nullptr || name.IsEmpty() || !(duration > 0.0f))
        return false;
    self->InvokeActiveBuff(false);
    self->m_activeBuff = name;
    self->m_activeBuffTime = duration;
    self->InvokeActiveBuff(true);
    return true;
}

void KyArmoryComponent::InvokeActiveBuff(bool on)
{
    if (m_activeBuff.IsEmpty())
        return;
    KyEntityMessage invoke(ArmL::kInvokeBuff);
    KyStringFixed<64> name = m_activeBuff;
    invoke.SetArgument(&name);
    invoke.SetResult(on);
    SendMsgToEntity(invoke);
}

void KyArmoryComponent::TickActiveBuff(float dt)
{
    if (!(m_activeBuffTime > 0.0f))
        return;
    m_activeBuffTime -= dt;
    if (m_activeBuffTime <= 0.0f)
    {
        InvokeActiveBuff(false);
        m_activeBuff = KyStringFixed<64>();
        m_activeBuffTime = 0.0f;
    }
}

// --- Creating the weapons ------------------------------------------------------

void KyArmoryComponent::ClearWeapons()
{
    m_currentGun.SetGunData(KyGunData(), m_gunRespectsMaxProjectiles);
    ArmL::ClearGrenade(m_grenadeData);
    m_activeGrenades.clear();
    m_guns.clear();
    m_shootHeldGun = nullptr;
}

void KyArmoryComponent::SetUpGun(KyGun& gun, const KyStringFixed<64>& id)
{
    gun.SetOwner(GetEntityHandle(), m_isPlayer);
    gun.SetDeflectorCallback(&KyArmoryComponent::RaiseDeflector, this);
    gun.SetActivateBuffCallback(&KyArmoryComponent::ActivateBuff);
    gun.SetReportsToHud(m_updateHud);
    if (m_requestShootMargin >= 0.0f)
        gun.SetRequestMargin(m_requestShootMargin);
    if (id.IsEmpty())
        return;
    // Assigned over the last gun set up on this thread (its lists keep their
    // room): every agent the director sends sets up its guns.
    static thread_local KyGunData t_data;
    KyGunData& data = t_data;
    if (!KyArmoryUtils::GetGunData(KyHash(id.CStr()), data))
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryComponent::CreateWeapons", "Failed to create gun from id '%s'",
              id.CStr());
        return;
    }
    if (data.basicProjectile.shootAngleUp < 0.0f)
        data.basicProjectile.shootAngleUp = m_shootAngleUp;
    if (data.basicProjectile.shootAngleDown < 0.0f)
        data.basicProjectile.shootAngleDown = m_shootAngleDown;
    // Equipping keeps the modifier values the gun already holds.
    gun.SetGunData(data, m_gunRespectsMaxProjectiles);
}

void KyArmoryComponent::ReloadWeaponData()
{
    // Guns keep their state and modifiers; only what the library knows changes.
    KyGunData known;
    if (!m_gunId.IsEmpty() && KyArmoryUtils::GetGunData(KyHash(m_gunId.CStr()), known))
        SetUpGun(m_currentGun, m_gunId);
    for (size_t i = 0; i < m_guns.size() && i < m_gunIds.size(); ++i)
        if (!m_gunIds[i].IsEmpty() && KyArmoryUtils::GetGunData(KyHash(m_gunIds[i].CStr()), known))
            SetUpGun(m_guns[i], m_gunIds[i]);
    KyGrenadeData grenade;
    if (!m_grenadeId.IsEmpty() && KyArmoryUtils::GetGrenadeData(KyHash(m_grenadeId.CStr()), grenade))
    {
        m_grenadeData = grenade;
        m_activeGrenades.reserve(size_t(std::max(m_grenadeData.maxnumactive, 0)));
    }
    KyMeleeData melee;
    if (!m_meleeId.IsEmpty() && KyArmoryUtils::GetMeleeData(KyHash(m_meleeId.CStr()), melee))
        m_meleeData = melee;
}

void KyArmoryComponent::CreateWeapons()
{
    ClearWeapons();
    SetUpGun(m_currentGun, m_gunId);
    if (!m_grenadeId.IsEmpty())
        ArmL::LoadGrenade(KyHash(m_grenadeId.CStr()), m_grenadeData);
    if (!m_meleeId.IsEmpty())
        KyArmoryUtils::GetMeleeData(KyHash(m_meleeId.CStr()), m_meleeData);
    m_guns.reserve(m_gunIds.size());
    for (const KyStringFixed<64>& id : m_gunIds)
    {
        m_guns.emplace_back();
        SetUpGun(m_guns.back(), id);
    }
    auto copyTotals = [this](KyGun& gun) {
        if (gun.GetGunData().disableruntimemodadjustments)
            return;
        const uint32_t before = gun.GetClipCapacity();
        KyGun::tModifiers& mod = gun.Modifiers();
        mod.statusChance = m_statusChanceTotal;
        mod.range = m_rangeTotal;
        mod.criticalChance = m_criticalChanceTotal;
        mod.lifeSteal = m_lifeStealTotal;
        mod.replenishLife = m_replenishLifeTotal;
        ArmL::AddModifiers(mod, m_pending);
        gun.CritPerHit().amount += m_pendingCritPerHit;
        gun.CoinPickup().amount += m_pendingCoinPickup;
        gun.OnClipCapacityChanged(before);
    };
    copyTotals(m_currentGun);
    for (KyGun& gun : m_guns)
        copyTotals(gun);
    m_pending = KyGun::tModifiers();
    m_pendingCritPerHit = m_pendingCoinPickup = 0.0f;
    RefreshGunDisplay();
    m_ownerIsVehicle = OwnerAnswersTrue("Vehicle.RequestIsVehicle");
    m_weaponsCreated = true;
}

void KyArmoryComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyShotRandom::NewStream(m_randomStream);
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && !m_subscribed)
    {
        manager->SubscribeToMsg(GetEntityHandle(), ArmL::kPostTick);
        manager->SubscribeToMsg(GetEntityHandle(), ArmL::kWeaponDataChanged);
        m_subscribed = true;
    }
    m_isPlayer = KyGameEntityUtils::IsPlayerEntity(GetEntityHandle());
    CreateWeapons();
}

void KyArmoryComponent::Initialize()
{
    KyComponentBase::Initialize();
    m_deflectAnswerer.EnterOwnerOf(*this);
}

void KyArmoryComponent::RemoveEntity()
{
    m_deflectAnswerer.Leave();
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && m_subscribed)
    {
        manager->UnSubscribeToMsg(GetEntityHandle(), ArmL::kPostTick);
        manager->UnSubscribeToMsg(GetEntityHandle(), ArmL::kWeaponDataChanged);
    }
    m_subscribed = false;
    m_pendingGun = m_resendGun = m_remoteHoldGun = nullptr;
    ReleaseChargeVisuals();
    if (!m_shootHeldSound.IsEmpty())
        KySoundMessage::RequestStopSound(GetEntityHandle(), GetEntityHandle(), m_shootHeldSound);
    m_shootHeldSound = KySoundPlayHandle();
    ClearWeapons();
    KyComponentBase::RemoveEntity();
}

void KyArmoryComponent::ChangeWeapon(const KyStringFixed<64>& id)
{
    // Only whether the armory knows it: the record is copied into the gun below.
    if (id.IsEmpty() || KyArmoryUtils::FindDesignGun(id.CStr()) == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryComponent::HandleChangeWeaponMessage",
              "Failed to equip gun '%s'", id.CStr());
        return;
    }
    // A held gun lets go before it changes.
    if (m_triggerHeld && (m_currentGun.m_pressureHold || m_currentGun.m_gunArmHold))
    {
        m_triggerHeld = false;
        KyEntityMessage end(ArmL::kEndGunArmHold);
        SendMsgToEntity(end);
        m_resendTimer = 0.0f;
        m_resendMode = 0;
        m_resendGun = nullptr;
        SendShootState(kEventHoldEnd, nullptr);
    }
    m_gunId = id;
    if (m_pendingShot != 3)
        m_pendingShot = 0;
    m_resendGun = m_remoteHoldGun = nullptr;
    SetUpGun(m_currentGun, id);
    RefreshGunDisplay();
}

void KyArmoryComponent::ResetShooting()
{
    m_charging = m_triggerHeld = false;
    m_grenadeRequest = 0;
    m_slowFactor = -1.0f;
    m_currentGun.Reset();
    for (KyGun& gun : m_guns)
        gun.Reset();
    m_hasAimValue = false;
    m_fireMode = 0;
    m_pendingShot = 0;
    m_aimValue = 0.0f;
    m_pendingGun = nullptr;
    m_shotFromPress = false;
}

// --- Owner questions ------------------------------------------------------------

bool KyArmoryComponent::AnswersYes(const KyEntityHandle& target, const char* question)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !target.IsValid())
        return false;
    KyEntityMessage message(KyHash::Compute(question));
    message.SetArgument(true);
    return manager->SendMsg(target, message) == kMsgResultHandled && message.GetArgument<bool>();
}

bool KyArmoryComponent::OwnerAnswersTrue(const char* name) const
{
    return AnswersYes(GetEntityHandle(), name);
}

uint32_t KyArmoryComponent::GetFireMode(bool aimDown, bool aimUp) const
{
    if (aimDown && OwnerAnswersTrue("QueryAllowDownShoot"))
        return 1;
    return aimUp ? 2u : 0u;
}

bool KyArmoryComponent::RequestDownShoot(bool charged, bool firing, const KyGun& gun)
{
    const KyShotStyleData& modes = charged ? gun.GetGunData().chargeShot : gun.GetGunData().basicShot;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    if (modes.forceMoveSpeed > 0.0f && std::fabs(modes.forceMoveRange) > 1e-6f)
    {
        if (firing)
        {
            KyEntityMessage drop(KyHash::Compute("RequestDropDownState"));
            manager->SendMsg(GetEntityHandle(), drop);
        }
        return true;
    }
    KyEntityMessage message(KyHash::Compute("RequestDownShootState"));
    message.SetArgument(charged);
    message.SetResult(firing);
    return manager->SendMsg(GetEntityHandle(), message) == kMsgResultHandled;
}

void KyArmoryComponent::BuildFireContext(KyGunFireContext& out) const
{
    out = KyGunFireContext();
    const KyEntityHandle self = GetEntityHandle();
    // A vehicle's shots are its rider's.
    out.shooter = self;
    if (m_ownerIsVehicle)
        if (const KyEntityHandle rider = KyCharacterUtils::GetRider(self); rider.IsValid())
            out.shooter = rider;
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    out.origin = Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y);
    KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>();
    if (collision != nullptr)
    {
        Math::KyVector2 centre;
        if (collision->GetInterface().GetVolumeCenter(false, ArmL::kShooterVolumeKind, centre))
            out.origin = centre;
        // Standing on ground it could drop through does not count.
        out.onGround = collision->IsOnGround() && !collision->GetContacts().m_onDropDownEdge;
    }
    out.velocity = MountChainVelocity();
    KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(self);
    if (!bottom.IsValid())
        bottom = self;
    out.attackFlags = m_attackFlag;
    out.facingLeft = owner->GetScale().x < 0.0f;
    if (!m_hasAimValue)
        out.movement = ArmL::SlopeAhead(bottom);
    out.beamFlags = OwnerAnswersTrue("Armory.IsFiringVisualOnly") ? 1 : 0;
    if (m_hasAimValue)
        out.aim = m_aimValue;
    else if (std::fabs(owner->GetRotation()) > 1e-6f)
        out.aim = out.facingLeft ? -owner->GetRotation() : owner->GetRotation();
    out.speedScale = m_slowFactor;
}

Math::KyVector2 KyArmoryComponent::MountChainVelocity() const
{
    KyEntityHandle bottom = KyCharacterUtils::GetBottomMount(GetEntityHandle());
    if (!bottom.IsValid())
        bottom = GetEntityHandle();
    Math::KyVector2 velocity;
    KyCollisionMessage::RequestCachedPhysicsVelocity(bottom, velocity, false);
    return velocity;
}

// --- The shoot request ----------------------------------------------------------

bool KyArmoryComponent::RequestBasicShot(bool aimDown, bool aimUp, bool fromPress)
{
    if (m_currentGun.IsReloading())
    {
        m_currentGun.PlayReloadEmptySound();
        return false;
    }
    m_fireMode = GetFireMode(aimDown, aimUp);
    m_shotFromPress = fromPress;
    m_pendingShot = 1;
    m_hasAimValue = false;
    m_aimValue = 0.0f;
    m_pendingGun = nullptr;
    return true;
}

int32_t KyArmoryComponent::HandleShoot(uint32_t flags)
{
    const bool pressed = (flags & 1u) != 0, held = (flags & 2u) != 0, released = (flags & 4u) != 0;
    const bool aimDown = (flags & 8u) != 0, aimUp = (flags & 16u) != 0;
    KyGun& gun = m_currentGun;
    const KyGunData& data = gun.GetGunData();
    const float chargeTime = data.chargeTime;
    const float tapTime = data.chargeTap;
    const bool holdGun = gun.IsPressureGun() || gun.IsBeamGun();
    const KyEntity* owner = GetEntity();
    if (owner == nullptr || owner->GetAuthorityState() == kEntityAuthorityRemote)
    {
        m_charging = held && chargeTime > 0.0f && !gun.IsReloading() && !OwnerAnswersTrue("QueryControlDisabled") &&
                     m_meleeState == 0;
        m_resendTimer = 0.0f;
        m_resendMode = 0;
        m_resendGun = nullptr;
        return kMsgResultNotHandled;
    }
    const bool disabled = OwnerAnswersTrue("QueryControlDisabled");
    const KyEntityHandle mount = KyCharacterUtils::GetMount(GetEntityHandle());
    const bool onVehicle = mount.IsValid() && AnswersYes(mount, "Vehicle.RequestIsVehicle");
    if (disabled || onVehicle || m_meleeBlocksShoot || m_meleeState != 0 || m_detonateBlocksShoot ||
        m_noShootCount.load() > 0)
    {
        if (onVehicle)
        {
            m_meleeBlocksShoot = false;
            if (!disabled)
                if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
                {
                    KyEntityMessage forward(KyHash::Compute("Vehicle.ForwardPlayerShoot"));
                    forward.SetArgument(KyControlCharacterMessage::tShootData{flags});
                    manager->SendMsg(mount, forward);
                }
        }
        else if (m_meleeBlocksShoot && released)
            m_meleeBlocksShoot = false;
        else if (m_meleeState != 0 && pressed)
            m_meleeBlocksShoot = true;
        else if (m_detonateBlocksShoot && released)
            m_detonateBlocksShoot = false;
        if (gun.m_pressureHold || gun.m_gunArmHold)
        {
            KyEntityMessage end(ArmL::kEndGunArmHold);
            SendMsgToEntity(end);
        }
        m_charging = m_triggerHeld = false;
        ClearHold(gun);
        // A full charge is kept while the character is underground.
        if (chargeTime > 0.0f && m_chargeTime >= chargeTime && OwnerAnswersTrue("QueryCharacterUnderground"))
            m_charging = held && !gun.IsReloading();
        if (holdGun && m_resendTimer > 0.0f)
        {
            m_resendTimer = 0.0f;
            m_resendMode = 0;
            m_resendGun = nullptr;
            SendShootState(kEventHoldEnd, nullptr);
        }
        if (m_noShootCount.load() > 0 && pressed)
        {
            KySoundPlayHandle handle;
            KySoundMessage::RequestPlaySound(handle, GetEntityHandle(), GetEntityHandle(), "sound_ui_cannot", true,
                                             false, false);
        }
        return kMsgResultHandled;
    }
    if (pressed && m_pendingShot == 0)
    {
        if (RequestMeleeAttack())
        {
            BeginMeleeBlock();
            return kMsgResultHandled;
        }
        if (RequestDetonate())
        {
            m_detonateBlocksShoot = true;
            m_meleeBlocksShoot = false;
            m_charging = m_triggerHeld = false;
            ClearHold(gun);
            SendShootState(kEventDetonate, nullptr);
            return kMsgResultHandled;
        }
    }
    uint8_t event = 0;
    if (held && !gun.IsReloading())
    {
        m_triggerHeld = true;
        m_charging = chargeTime > 0.0f;
    }
    else
    {
        m_triggerHeld = m_charging = false;
        if (gun.m_pressureHold || gun.m_gunArmHold)
        {
            event = kEventHoldEnd;
            KyEntityMessage end(ArmL::kEndGunArmHold);
            SendMsgToEntity(end);
        }
    }
    gun.m_pressureHold = gun.m_gunArmHold = m_triggerHeld;
    if (m_triggerHeld)
    {
        gun.m_pressureDelay = data.basicShot.pressureDelay;
        gun.m_shotHold = holdGun;
    }
    else
    {
        gun.m_shotHold = false;
    }
    if (m_pendingShot == 0 && gun.GetRequestMargin() >= gun.GetCooldown() && gun.IsIdle())
    {
        bool fire = pressed;
        if (gun.UsesClip() && chargeTime > 0.0f && m_chargeTime < chargeTime)
            fire = released;
        if (fire && RequestBasicShot(aimDown, aimUp, true))
        {
            PlayShootPressSound(false, gun);
            event = kEventShot;
        }
        else if (!fire && gun.IsPressureGun() && held && !gun.IsReloading() && RequestBasicShot(aimDown, aimUp, false))
            event = kEventShot;
        else if (!fire && released && chargeTime > 0.0f && tapTime > 0.0f && m_chargeTime >= tapTime)
        {
            if (m_chargeTime >= chargeTime)
            {
                if (gun.IsReloading())
                {
                    gun.PlayReloadEmptySound();
                }
                else
                {
                    m_fireMode = GetFireMode(aimDown, aimUp);
                    m_pendingShot = 2;
                    m_shotFromPress = false;
                    m_hasAimValue = false;
                    m_pendingGun = nullptr;
                    PlayShootPressSound(true, gun);
                    event = kEventChargedShot;
                }
            }
            else if (RequestBasicShot(aimDown, aimUp, false))
            {
                PlayShootPressSound(false, gun);
                event = kEventShot;
            }
        }
    }
    else if (!gun.IsReloading())
    {
        const uint32_t mode = GetFireMode(aimDown, aimUp);
        if (gun.IsBasicBurstActive() && uint32_t(gun.GetBasicBurstMode()) != mode &&
            (mode != 1 || RequestDownShoot(false, false, gun)))
        {
            gun.SetBasicBurstMode(int32_t(mode));
            m_fireMode = mode;
            event = kEventBasicBurstMode;
        }
        else if (gun.IsChargedBurstActive() && uint32_t(gun.GetChargedBurstMode()) != mode &&
                 (mode != 1 || RequestDownShoot(true, false, gun)))
        {
            gun.SetChargedBurstMode(int32_t(mode));
            m_fireMode = mode;
            event = kEventChargedBurstMode;
        }
    }
    if (event == 0)
        return kMsgResultHandled;
    if (holdGun)
    {
        if (event == kEventHoldEnd)
        {
            m_resendTimer = 0.0f;
            m_resendMode = 0;
            m_resendGun = nullptr;
            SendShootState(kEventHoldEnd, nullptr);
        }
        else if (!(m_resendTimer > 0.0f && m_fireMode == m_resendMode))
        {
            m_resendTimer = kResendInterval;
            m_resendGun = nullptr;
            m_resendMode = m_fireMode;
            SendShootState(kEventHoldStart, nullptr);
        }
    }
    else if (event != kEventHoldEnd)
    {
        SendShootState(event, nullptr);
    }
    return kMsgResultHandled;
}

// --- Firing ---------------------------------------------------------------------

void KyArmoryComponent::ForceMove(const KyShotStyleData& modes, float angle, bool facingLeft)
{
    if (!(modes.forceMoveSpeed > 0.0f) || !(std::fabs(modes.forceMoveRange) > 1e-6f))
        return;
    Math::KyVector2 direction(std::cos(angle * ArmL::kDegToRad), std::sin(angle * ArmL::kDegToRad));
    if (facingLeft)
        direction.x = -direction.x;
    // The record the collision component reads; a message carrying any other
    // type is passed over there.
    const tCharMotionForceMove info(direction.x * modes.forceMoveSpeed, direction.y * modes.forceMoveSpeed,
                                    std::fabs(modes.forceMoveRange / modes.forceMoveSpeed));
    KyEntityMessage message(ArmL::kForceMove);
    message.SetArgument(&info);
    SendMsgToEntity(message);
}

bool KyArmoryComponent::FirePendingShot()
{
    if (m_pendingShot == 0)
        return false;
    KyGun* gun = m_pendingShot == 3 ? m_pendingGun : &m_currentGun;
    if (gun == nullptr)
    {
        m_pendingShot = 0;
        return false;
    }
    if (gun->GetCooldown() > 0.0f || !gun->IsIdle())
        return false;
    KyGunFireContext context;
    BuildFireContext(context);
    if (m_fireMode == 1)
    {
        RequestDownShoot(m_pendingShot == 2, true, *gun);
        context.mode = 1;
    }
    else if (OwnerAnswersTrue("QueryShootDirection") && !OwnerAnswersTrue("RequestIsOnGround"))
    {
        context.mode = 1;
    }
    else
    {
        context.mode = m_fireMode == 2 ? 2 : 0;
    }
    // The gun arm raises with the shot (held for pressure and beam guns).
    bool hold = false;
    uint32_t skew = 0;
    if (m_currentGun.GetGunArmInfo(hold, skew))
    {
        KyGunArmMessage::tGunArmInfo arm;
        arm.raised = hold;
        arm.secondFlag = context.mode == 1;
        arm.angle = context.mode == 2 ? -m_shootAngleUp : 0.0f;
        arm.restartPeriod = int32_t(skew);
        KyEntityMessage activate(ArmL::kActivateGunArm);
        KyGunArmMessage::SetGunArmInfo(&arm, activate);
        SendMsgToEntity(activate);
    }
    const uint32_t kind = m_pendingShot;
    const bool fromPress = m_shotFromPress;
    if (kind == 2)
    {
        const float angle = gun->FireChargedShot(context);
        ForceMove(gun->GetGunData().chargeShot, angle, context.facingLeft);
        KyMetricsPlayerStatsMessage::ChargeShot(GetEntityHandle());
    }
    else
    {
        const float angle = gun->FireBasicShot(context);
        ForceMove(gun->GetGunData().basicShot, angle, context.facingLeft);
        if (kind == 1)
            KyMetricsPlayerStatsMessage::BasicShot(GetEntityHandle(), fromPress);
    }
    m_pendingShot = 0;
    m_pendingGun = nullptr;
    return true;
}

int32_t KyArmoryComponent::HandlePostTick(float dt, bool paused)
{
    if (paused || GetEntity() == nullptr)
        return kMsgResultNotHandled;
    const float scaled = m_slowFactor > 0.0f ? dt * m_slowFactor : dt;
    UpdateChargeVisuals(scaled);
    if (!FirePendingShot())
    {
        bool bursting = m_currentGun.IsBurstActive();
        for (const KyGun& gun : m_guns)
            bursting = bursting || gun.IsBurstActive();
        KyGunFireContext context;
        if (bursting)
            BuildFireContext(context);
        const bool disabled = bursting && OwnerAnswersTrue("QueryControlDisabled");
        const bool forced = bursting && OwnerAnswersTrue("QueryShootDirection");
        m_currentGun.TickBursts(scaled, disabled, forced, context);
        for (KyGun& gun : m_guns)
            gun.TickBursts(scaled, disabled, forced, context);
        TickActiveBuff(scaled);
    }
    m_currentGun.TickBonuses(scaled);
    for (KyGun& gun : m_guns)
        gun.TickBonuses(scaled);
    if (m_grenadeRequest != 0)
        ThrowGrenade();
    if (m_meleeState == 2)
        InflictMeleeHit();
    return kMsgResultHandled;
}

void KyArmoryComponent::Tick(float dt)
{
    // A vehicle applies the shoot state after its guns have ticked.
    if (!m_ownerIsVehicle)
        ApplyAuthoritativeNetState(dt);
    const float scaled = m_slowFactor > 0.0f ? dt * m_slowFactor : dt;
    m_currentGun.Tick(scaled);
    for (KyGun& gun : m_guns)
        gun.Tick(scaled);
    UpdateHeldSound();
    TickMeleeSweepHits(dt);
    if (m_ownerIsVehicle)
        ApplyAuthoritativeNetState(dt);
}

// --- Shoot states between machines ----------------------------------------------

KyGun* KyArmoryComponent::FindGun(uint32_t idHash)
{
    for (KyGun& gun : m_guns)
        if (KyHash::Compute(gun.GetGunData().id.CStr()) == idHash)
            return &gun;
    return nullptr;
}

void KyArmoryComponent::BuildShootState(uint8_t event, const KyGun* gun, KyArmoryRemoteShootState& out) const
{
    out = KyArmoryRemoteShootState();
    out.owner = GetEntityHandle();
    out.values[0] = gun != nullptr ? uint32_t(KyHash::Compute(gun->GetGunData().id.CStr())) : kCurrentGunHash;
    out.values[1] = m_randomStream.m_seed;
    out.values[2] = m_randomStream.m_counter;
    out.shootState = event;
    out.bytes[0] = uint8_t(m_fireMode & 0x7Fu);
    out.aimAngle = m_hasAimValue ? m_aimValue : 0.0f;
    (gun != nullptr ? *gun : m_currentGun).WriteNetState(out);
}

void KyArmoryComponent::SendShootState(uint8_t event, const KyGun* gun)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr || owner->GetNetworkId() == -1)
        return;
    KyArmoryRemoteShootState state;
    BuildShootState(event, gun, state);
    KyGameEntityUtils::SendArmoryShootState(state);
}

bool KyArmoryComponent::IsValidShootState(const KyArmoryRemoteShootState& state)
{
    bool finite = std::isfinite(state.aimAngle);
    for (float value : state.fractions)
        finite = finite && std::isfinite(value);
    if (state.shootState < kEventHoldStart || state.shootState > kEventCancel || !finite)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyArmoryComponent::ApplyAuthoritativeNetState",
              "Dropped shoot state with event %u", unsigned(state.shootState));
        return false;
    }
    return true;
}

void KyArmoryComponent::ApplyAuthoritativeNetState(float dt)
{
    const KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    if (owner->GetAuthorityState() != kEntityAuthorityRemote)
    {
        if (m_resendTimer > 0.0f)
        {
            m_resendTimer -= dt;
            if (!(m_resendTimer > 0.0f))
            {
                m_resendTimer = kResendInterval;
                SendShootState(kEventHoldRepeat, m_resendGun);
            }
        }
        m_remoteShootStatePending = false;
        m_remoteHoldGun = nullptr;
        m_remoteHoldAim = 0.0f;
        m_remoteHoldMode = 0;
        return;
    }
    const bool visible = true;
    if (m_remoteShootStatePending)
    {
        m_remoteShootStatePending = false;
        m_triggerHeld = false;
        m_currentGun.m_pressureHold = m_currentGun.m_gunArmHold = m_currentGun.m_shotHold = false;
        const KyArmoryRemoteShootState& state = m_remoteShootState;
        KyGun* gun = &m_currentGun;
        const bool listed = state.values[0] != kCurrentGunHash;
        if (listed && (gun = FindGun(state.values[0])) == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyArmoryComponent::ApplyAuthoritativeNetState",
                  "Failed to find alternate weapon in armory");
            return;
        }
        gun->ApplyNetState(state);
        m_randomStream = KyRandomStream(state.values[1], state.values[2]);
        m_fireMode = state.bytes[0] & 0x7Fu;
        m_hasAimValue = state.aimAngle != 0.0f;
        m_aimValue = state.aimAngle;
        const uint8_t event = state.shootState;
        if (event >= kEventShot && event <= kEventChargedBurstMode && gun == m_remoteHoldGun)
            m_remoteHoldGun = nullptr;
        const bool canQueue = m_pendingShot == 0 && m_currentGun.GetRequestMargin() >= m_currentGun.GetCooldown() &&
                              !gun->IsReloading() && visible;
        switch (event)
        {
        case kEventHoldEnd:
            if (m_remoteHoldGun != nullptr)
            {
                m_remoteHoldGun->m_pressureHold = m_remoteHoldGun->m_shotHold = false;
                m_remoteHoldGun = nullptr;
                KyEntityMessage end(ArmL::kEndGunArmHold);
                SendMsgToEntity(end);
            }
            return;
        case kEventShot:
            if (canQueue)
            {
                m_pendingShot = listed ? 3 : 1;
                m_pendingGun = listed ? gun : nullptr;
            }
            break;
        case kEventChargedShot:
            if (canQueue)
                m_pendingShot = 2;
            break;
        case kEventMeleeStart:
        case kEventDetonate:
            break;
        case kEventBasicBurstMode:
            if (gun->IsBasicBurstActive() && (m_fireMode != 1 || RequestDownShoot(false, false, *gun)))
                gun->SetBasicBurstMode(int32_t(m_fireMode));
            break;
        case kEventChargedBurstMode:
            if (gun->IsChargedBurstActive() && (m_fireMode != 1 || RequestDownShoot(true, false, *gun)))
                gun->SetChargedBurstMode(int32_t(m_fireMode));
            break;
        case kEventCancel:
            ResetShooting();
            if (m_remoteHoldGun != nullptr)
            {
                m_remoteHoldGun = nullptr;
                KyEntityMessage end(ArmL::kEndGunArmHold);
                SendMsgToEntity(end);
            }
            return;
        default:
            if (m_remoteHoldGun == nullptr)
                m_remoteHoldGun = gun;
            m_remoteHoldAim = state.aimAngle;
            m_remoteHoldMode = m_fireMode;
            break;
        }
    }
    if (m_remoteHoldGun == nullptr)
        return;
    const bool isAlive = OwnerAnswersTrue("HealthIsAlive");
    KyGun& holdGun = *m_remoteHoldGun;
    if (isAlive)
    {
        const bool wasHeld = m_triggerHeld;
        m_triggerHeld = true;
        holdGun.m_pressureHold = holdGun.m_shotHold = true;
        if (m_pendingShot == 0 && holdGun.GetRequestMargin() >= holdGun.GetCooldown() && visible &&
            !holdGun.IsReloading())
        {
            m_hasAimValue = m_remoteHoldAim != 0.0f;
            m_aimValue = m_remoteHoldAim;
            m_fireMode = m_remoteHoldMode;
            const bool current = &holdGun == &m_currentGun;
            m_pendingShot = current ? 1 : 3;
            m_pendingGun = current ? nullptr : &holdGun;
            m_shotFromPress = !wasHeld;
        }
        return;
    }
    m_triggerHeld = false;
    holdGun.m_pressureHold = holdGun.m_shotHold = false;
    m_remoteHoldGun = nullptr;
    KyEntityMessage end(ArmL::kEndGunArmHold);
    SendMsgToEntity(end);
}

// --- Modifiers and queries ------------------------------------------------------

float KyArmoryComponent::GetDeflectChance(bool chargedShot) const
{
    if (!chargedShot && m_basicShotDeflectChance > 0.0f)
        return m_basicShotDeflectChance;
    return m_deflectChanceTotal + m_untrackedDeflectChance;
}

int32_t KyArmoryComponent::QueryDeflectProjectile(const KyDeflectData& data, KyDeflectResponseData* response)
{
    const float negation = std::bit_cast<float>(data.values[1]);
    const float multiplier = std::bit_cast<float>(data.values[0]);
    if (KyDamageMessage::QueryInvincibility(GetEntityHandle(), GetEntityHandle()))
    {
        if (negation > 255.0f)
            return kMsgResultNoMatch;
        if (response != nullptr)
        {
            response->text = m_deflectSound;
            response->value = 0.0f;
            response->firstFlag = true;
        }
        return kMsgResultHandled;
    }
    const float chance = GetDeflectChance(data.values[2] != 0);
    const float d = chance - negation;
    if (!(d > 0.0f))
    {
        if (response != nullptr)
            response->value = 0.0f;
        return kMsgResultNoMatch;
    }
    const float p = multiplier > 0.0f ? d * multiplier : d;
    if (!(p / 100.0f >= m_randomStream.NextUnit()))
        return kMsgResultNoMatch;
    if (response != nullptr)
    {
        response->text = m_deflectSound;
        response->firstFlag = chance > 255.0f;
        if (!(chance - m_untrackedDeflectChance > 0.0f))
            response->value = 0.0f;
    }
    return kMsgResultHandled;
}

int32_t KyArmoryComponent::HandleStatModifier(const KyStatModifier& modifier, bool apply)
{
    using namespace ArmL;
    const float v = apply ? modifier.GetFloat() : -modifier.GetFloat();
    const int32_t iv = apply ? modifier.GetInt() : -modifier.GetInt();
    const uint32_t stat = modifier.stat;
    // The kept totals, set into every gun.
    struct Kept
    {
        uint32_t stat;
        float KyArmoryComponent::*total;
        float KyGun::tModifiers::*field;
        bool answers;
    };
    static constexpr Kept kKept[] = {
        {kStatStatusChance, &KyArmoryComponent::m_statusChanceTotal, &KyGun::tModifiers::statusChance, true},
        {kStatRange, &KyArmoryComponent::m_rangeTotal, &KyGun::tModifiers::range, true},
        {kStatCritical, &KyArmoryComponent::m_criticalChanceTotal, &KyGun::tModifiers::criticalChance, true},
        {kStatLifeSteal, &KyArmoryComponent::m_lifeStealTotal, &KyGun::tModifiers::lifeSteal, false},
        {kStatReplenish, &KyArmoryComponent::m_replenishLifeTotal, &KyGun::tModifiers::replenishLife, false},
    };
    for (const Kept& kept : kKept)
        if (kept.stat == stat)
        {
            this->*kept.total += v;
            if (m_weaponsCreated)
            {
                auto set = [&](KyGun& gun) {
                    if (!gun.GetGunData().disableruntimemodadjustments)
                        gun.Modifiers().*kept.field = this->*kept.total;
                };
                set(m_currentGun);
                for (KyGun& gun : m_guns)
                    set(gun);
            }
            return kept.answers ? kMsgResultHandled : kMsgResultNoMatch;
        }
    // Per-gun values, added (or taken away for the rate and reload modifiers).
    struct Added
    {
        uint32_t stat;
        float KyGun::tModifiers::*field;
        float sign;
        bool answers;
    };
    static constexpr Added kAdded[] = {
        {kStatDamage, &KyGun::tModifiers::damage, 1.0f, true},
        {kStatChargeDamage, &KyGun::tModifiers::chargeDamage, 1.0f, true},
        {kStatRobot, &KyGun::tModifiers::bonusRobotDamage, 1.0f, false},
        {kStatVelocity, &KyGun::tModifiers::bulletVelocity, 1.0f, true},
        {kStatAccuracy, &KyGun::tModifiers::accuracy, 1.0f, true},
        {kStatAim, &KyGun::tModifiers::aim, 1.0f, true},
        {kStatDouble, &KyGun::tModifiers::doubleChance, 1.0f, true},
        {kStatTriple, &KyGun::tModifiers::tripleChance, 1.0f, true},
        {kStatShotsPerSecond, &KyGun::tModifiers::shotsPerSecond, -1.0f, true},
        {kStatReload, &KyGun::tModifiers::reloadSpeed, -1.0f, true},
        {kStatDeflectNegation, &KyGun::tModifiers::deflectNegation, 1.0f, false},
    };
    auto eachGun = [&](auto&& step) {
        if (!m_weaponsCreated)
            return false;
        if (!m_currentGun.GetGunData().disableruntimemodadjustments)
            step(m_currentGun);
        for (KyGun& gun : m_guns)
            if (!gun.GetGunData().disableruntimemodadjustments)
                step(gun);
        return true;
    };
    for (const Added& added : kAdded)
        if (added.stat == stat)
        {
            if (!eachGun([&](KyGun& gun) { gun.Modifiers().*added.field += added.sign * v; }))
                m_pending.*added.field += added.sign * v;
            return added.answers ? kMsgResultHandled : kMsgResultNoMatch;
        }
    if (stat == kStatPiercing || stat == kStatDeflector)
    {
        int32_t KyGun::tModifiers::*field =
            stat == kStatPiercing ? &KyGun::tModifiers::piercing : &KyGun::tModifiers::deflector;
        if (!eachGun([&](KyGun& gun) { gun.Modifiers().*field += iv; }))
            m_pending.*field += iv;
        return stat == kStatPiercing ? kMsgResultHandled : kMsgResultNoMatch;
    }
    if (stat == kStatCapacity)
    {
        if (!eachGun([&](KyGun& gun) {
                const uint32_t before = gun.GetClipCapacity();
                gun.Modifiers().capacity += v;
                gun.OnClipCapacityChanged(before);
            }))
            m_pending.capacity += v;
        return kMsgResultHandled;
    }
    if (stat == kStatCritPerHit || stat == kStatCoinPickup)
    {
        const bool crit = stat == kStatCritPerHit;
        if (!eachGun([&](KyGun& gun) { (crit ? gun.CritPerHit() : gun.CoinPickup()).amount += v; }))
            (crit ? m_pendingCritPerHit : m_pendingCoinPickup) += v;
        return crit ? kMsgResultNoMatch : kMsgResultHandled;
    }
    if (stat == kStatGrenadeDamage || stat == kStatGrenadeArea)
    {
        (stat == kStatGrenadeDamage ? m_grenadeDamageTotal : m_grenadeAreaTotal) += v;
        return kMsgResultHandled;
    }
    if (stat == kStatDeflectChance)
    {
        m_deflectChanceTotal += v;
        return kMsgResultNoMatch;
    }
    if (stat == kStatBasicDeflect)
    {
        m_basicShotDeflectChance += v;
        return kMsgResultNoMatch;
    }
    return kMsgResultNoMatch;
}

int32_t KyArmoryComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace ArmL;
    switch (message.GetId())
    {
    case kShoot:
        return HandleShoot(message.GetArgument<KyControlCharacterMessage::tShootData>().flags);
    case kPostTick:
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    case kEnemyShoot:
        return HandleEnemyShoot(message.GetArgument<KyControlEnemyMessage::tShootData>());
    case kGrenade:
    {
        const uint32_t direction = message.GetArgument<uint32_t>();
        m_grenadeRequest = direction == 1 ? 2u : direction == 2 ? 3u : 1u;
        message.SetFlag(kMessageFromOwnComponent);
        return kMsgResultHandled;
    }
    case kGenerateGrenadeAttack:
    {
        // A blast asked for by the character itself (the launch pod's landing,
        // a dig burst): the named grenade thrown from where the owner stands.
        const uint32_t grenadeId = message.GetArgument<uint32_t>();
        KyEntity* owner = GetEntity();
        if (grenadeId != 0 && owner != nullptr)
        {
            const KyEntityHandle self = GetEntityHandle();
            KyProjectileUtil::ThrowGrenade(grenadeId, message.GetResult<uint16_t>(), self, self, &m_randomStream,
                                           Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y),
                                           m_statusChanceTotal, false, m_grenadeRespectsMaxProjectiles);
        }
        return kMsgResultHandled;
    }
    case kReportEnd:
        if (message.GetResult<int32_t>() != kGrenadeReportCategory)
            return kMsgResultNotHandled;
        RemoveActiveGrenade(uint32_t(message.GetArgument<int32_t>()));
        return kMsgResultHandled;
    case kChangeGrenade:
    {
        const KyStringFixed<64> name = KyArmoryMessage::GetChangeGrenadeName(message);
        if (!(name == m_grenadeId))
        {
            m_grenadeId = name;
            ArmL::ClearGrenade(m_grenadeData);
            if (!name.IsEmpty())
                ArmL::LoadGrenade(KyHash(name.CStr()), m_grenadeData);
        }
        return kMsgResultHandled;
    }
    case kReload:
        if (GetEntity() != nullptr && GetEntity()->GetAuthorityState() != kEntityAuthorityRemote)
            m_currentGun.Reload();
        return kMsgResultHandled;
    case kGenerateRand:
        KyShotRandom::SetAnswerStream(message, &m_randomStream);
        return kMsgResultHandled;
    case kWeaponDataChanged:
        ReloadWeaponData();
        return kMsgResultHandled;
    case kInformDeath:
        ResetShooting();
        m_resendTimer = 0.0f;
        m_resendGun = nullptr;
        return KyComponentBase::HandleMessage(message);
    case kCancelShoot:
        ResetShooting();
        m_resendTimer = 0.0f;
        m_resendGun = nullptr;
        SendShootState(kEventCancel, nullptr);
        return kMsgResultHandled;
    case kChangeWeapon:
    {
        const char* id = message.GetArgument<const char*>();
        ChangeWeapon(KyStringFixed<64>(id != nullptr ? id : ""));
        return kMsgResultHandled;
    }
    case kReceiveShootState:
    {
        const auto* state = message.GetArgument<const KyArmoryRemoteShootState*>();
        if (state != nullptr && IsValidShootState(*state))
        {
            m_remoteShootState = *state;
            m_remoteShootStatePending = true;
        }
        return kMsgResultHandled;
    }
    case kApplyStat:
    {
        const auto* modifier = message.GetPointerArgument<KyStatModifier>();
        return modifier != nullptr ? HandleStatModifier(*modifier, message.GetResult<bool>()) : kMsgResultNoMatch;
    }
    case kApplyStatNotTracked:
    {
        const auto* modifier = message.GetPointerArgument<KyStatModifier>();
        if (modifier != nullptr && modifier->stat == kStatDeflectChance)
            m_untrackedDeflectChance += message.GetResult<bool>() ? modifier->GetFloat() : -modifier->GetFloat();
        return kMsgResultHandled;
    }
    case kSetNoShoot:
    {
        message.SetFlag(kMessageFromOwnComponent);
        const char* text = message.GetArgument<const char*>();
        if (text != nullptr && std::atoi(text) != 0)
            m_noShootCount.fetch_add(1);
        else
            m_noShootCount.fetch_sub(1);
        if (m_isPlayer)
        {
            // The gun in the player's hand hides while it may not shoot.
            KyStringFixed<64> clip("duvev.gun1");
            KyEntityMessage hide(kSetHidden);
            hide.SetArgument(&clip);
            hide.SetResult(m_noShootCount.load() > 0);
            SendMsgToEntity(hide);
        }
        return kMsgResultHandled;
    }
    case kQueryDeflectChance:
        message.SetResult(GetDeflectChance(message.GetArgument<bool>()));
        return kMsgResultHandled;
    case kQueryDeflectProjectile:
    {
        const auto* data = message.GetPointerArgument<KyDeflectData>();
        auto* response = message.GetResult<KyDeflectResponseData*>();
        return data != nullptr ? QueryDeflectProjectile(*data, response) : kMsgResultNoMatch;
    }
    case kClearDeflector:
        // The deflector tells its owner when it goes.
        if (message.GetArgument<KyEntityHandle>() == m_deflector)
            m_deflector = KyEntityHandle();
        return kMsgResultHandled;
    case kQueryAttackFlag:
        message.SetArgument(m_attackFlag);
        message.SetResult(uint16_t(KyProjectileUtil::GetCollisionCategory(m_attackFlag)));
        return kMsgResultHandled;
    case kSetAttackFlag:
        m_attackFlag = message.GetArgument<uint16_t>();
        return kMsgResultHandled;
    case kCanRequestShoot:
        message.SetResult(m_currentGun.GetRequestMargin() >= m_currentGun.GetCooldown());
        return kMsgResultHandled;
    case kApplySlowSpeed:
    {
        const float value = message.GetArgument<float>();
        m_slowFactor = value > 0.0f ? std::min(value, 1.0f) : -1.0f;
        return kMsgResultHandled;
    }
    case kRequestAmmoInfo:
        message.SetFlag(kMessageFromOwnComponent);
        m_currentGun.UpdateHud();
        return kMsgResultHandled;
    case kStopBurstFire:
        m_currentGun.CancelBursts();
        for (KyGun& gun : m_guns)
            gun.CancelBursts();
        return kMsgResultHandled;
    case kGetCurrentWeaponId:
        message.SetFlag(kMessageFromOwnComponent);
        message.SetResult(m_currentGun.GetGunData().id.CStr());
        return kMsgResultHandled;
    case kQueryKickback:
        if (!m_currentGun.GetGunData().kickback.IsEnabled())
            return kMsgResultNotHandled;
        if (auto* out = message.GetArgument<KyKickbackData*>())
            *out = m_currentGun.GetGunData().kickback;
        return kMsgResultHandled;
    default:
    {
        int32_t result = kMsgResultNotHandled;
        if (HandleQuery(message, result) || HandleMeleeMessage(message, result) || HandleHoldMessage(message, result))
            return result;
        return KyComponentBase::HandleMessage(message);
    }
    }
}

// --- Snapshot -------------------------------------------------------------------

bool KyArmoryComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 0)
        return true;
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(KyArmoryUtils::GunNetIdFromName(m_gunId));
    stream.WriteU32(m_randomStream.m_seed);
    stream.WriteU32(m_randomStream.m_counter);
    return true;
}

bool KyArmoryComponent::FromSnapshot(KyInputStream& stream)
{
    if (stream.IsEndOfStream())
        return false;
    const uint8_t id = stream.ReadU8();
    const uint32_t seed = stream.ReadU32();
    const uint32_t counter = stream.ReadU32();
    m_randomStream = KyRandomStream(seed, counter);
    // An id with no name (an unknown or unregistered gun) changes no gun.
    const KyStringFixed<64> name = KyArmoryUtils::GunNameFromNetId(id);
    if (!name.IsEmpty() && !(name == m_gunId))
        ChangeWeapon(name);
    return true;
}
