// The armory: its settings read from and written to a template, the buff its
// owner invokes, the guns and grenade it arms and the change of gun. Its
// shots, its states shared between machines and its messages each have a
// source beside this one, as have its AI attacks, held shots and answers.
#include "game/actors/KyArmoryComponent_local.h"

KY_DEFINE_TYPE_RECORD(KyArmoryComponent, KyComponentBase::GetStaticType())

namespace KyArmoryLocal
{
void ReadText(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    // A missing or empty element leaves the text already in out, so defaults survive.
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    if (child != nullptr && child->GetText() != nullptr)
        out = child->GetText();
}

// The name of the entity template the element belongs to (the "name" of its
// nearest "entitytemplate" ancestor), for the reader's messages.
const char* TemplateName(const tinyxml2::XMLElement* element)
{
    // The walk starts at the element itself and passes over templates without a name. The result
    // is never null, so it can go straight into a log format.
    for (const tinyxml2::XMLNode* node = element; node != nullptr; node = node->Parent())
        if (const tinyxml2::XMLElement* ancestor = node->ToElement())
            if (std::strcmp(ancestor->Name(), "entitytemplate") == 0 && ancestor->Attribute("name") != nullptr)
                return ancestor->Attribute("name");
    return "(unnamed)";
}

// Adds every per-gun modifier of one record to another.
void AddModifiers(KyGun::tModifiers& to, const KyGun::tModifiers& from)
{
    // A field without a line here is lost when CreateWeapons hands the pending modifiers to the
    // guns. The totals, such as range and critical chance, are left out because CreateWeapons
    // assigns those separately.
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
// Agents arm as they come: the grenade's record lists take their room from
// the spares the guns share, through a copy of the thread's that keeps its own.
bool LoadGrenade(KyHash id, KyGrenadeData& grenade)
{
    static thread_local KyGrenadeData t_known;
    // An unknown id returns before the caller's grenade is touched.
    if (!KyArmoryUtils::GetGrenadeData(id, t_known))
        return false;
    // Taking the room has to come before the assignment, so that the lists copied from t_known
    // find space ready.
    KyGun::TakeRecordRoom(grenade.projectile, t_known.projectile);
    grenade = t_known;
    return true;
}

// Empties the record, its lists' room back to the spares.
void ClearGrenade(KyGrenadeData& grenade)
{
    // The room must be given back first: the assignment below replaces the lists it belongs to.
    KyGun::GiveRecordRoom(grenade.projectile);
    grenade = KyGrenadeData();
}
}  // namespace KyArmoryLocal

KyArmoryComponent::KyArmoryComponent(int32_t priority) : KyComponentBase(priority) {}

KyComponentBase* KyArmoryComponent::Create() { return new (std::nothrow) KyArmoryComponent(); }

KyComponentBase* KyArmoryComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyArmoryComponent*>(base);
    const auto* from = static_cast<const KyArmoryComponent*>(source);
    // Settings and ids are copied, not guns: a clone builds its own in CreateWeapons, called from
    // PostInitialize.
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
    // Guards the division. Otherwise the sign is dropped: a pair of 4 and -2 gives 0.5.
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
        // The order of the names fixes the indices that RaiseDeflector and WriteXml use: 0 side, 1
        // side height, 2 above, 3 below.
        const char* names[4] = {"side", "sideheight", "above", "below"};
        for (int i = 0; i < 4; ++i)
        {
            // Read into a local first, so that a number that is not finite is discarded and the
            // old offset stays.
            float value = m_deflectorOffset[i];
            if (KySerialize::FromXMLOptional(offset, names[i], value) && std::isfinite(value))
                m_deflectorOffset[i] = value;
        }
    }
    // Ids are appended in document order, and CreateWeapons builds m_guns in the same order, so
    // one index serves both lists. A "gun" element without text is skipped and takes up no index.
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
    // These angles are fallbacks: SetUpGun uses them for a gun whose own angle is negative.
    if (const tinyxml2::XMLElement* angle = element->FirstChildElement("shootangle"))
    {
        KySerialize::FromXMLOptional(angle, "up", m_shootAngleUp);
        KySerialize::FromXMLOptional(angle, "down", m_shootAngleDown);
    }
    KySerialize::FromXMLOptional(element, "updatehud", m_updateHud);
    // A negative margin stands for "not set": SetUpGun then leaves the gun's margin alone and
    // WriteXml leaves the element out.
    KySerialize::FromXMLOptional(element, "requestshootmargin", m_requestShootMargin);
    KySerialize::FromXMLOptional(element, "gunrespectsmaxprojectiles", m_gunRespectsMaxProjectiles);
    KySerialize::FromXMLOptional(element, "grenaderespectsmaxprojectiles", m_grenadeRespectsMaxProjectiles);
    return true;
}

bool KyArmoryComponent::WriteXml(tinyxml2::XMLElement* element)
{
    using KySerialize::ToXML;
    // The element must belong to a document, since the children are created through it.
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    tinyxml2::XMLElement* armory = element->InsertNewChildElement(kTypeName);
    if (armory == nullptr)
        return false;
    KyComponentBase::WriteXml(armory);  // the base attributes; it answers false by design
    // Once a write fails, ok stays false and the later writes are skipped. The partly filled child
    // is left in the tree, so the caller has to heed the result.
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
    // An angle of 45 is not written. With 60 up and 45 down, "shootangle" gets an "up" child and
    // no "down".
    if (ok && (m_shootAngleUp != 45.0f || m_shootAngleDown != 45.0f))
    {
        tinyxml2::XMLElement* angle = KySerialize::AddNamedChild(armory, "shootangle");
        ok = angle != nullptr && (m_shootAngleUp == 45.0f || ToXML(m_shootAngleUp, angle, "up")) &&
             (m_shootAngleDown == 45.0f || ToXML(m_shootAngleDown, angle, "down"));
    }
    if (m_requestShootMargin >= 0.0f)
        ok = ok && ToXML(m_requestShootMargin, armory, "requestshootmargin");
    // Offsets within a millionth of zero count as zero; with all four there, the "deflectoroffset"
    // element is not created at all.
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
    // Both of these flags are written only when false; a template without the element keeps the
    // default on reading.
    if (!m_gunRespectsMaxProjectiles)
        ok = ok && ToXML(false, armory, "gunrespectsmaxprojectiles");
    if (!m_grenadeRespectsMaxProjectiles)
        ok = ok && ToXML(false, armory, "grenaderespectsmaxprojectiles");
    return ok;
}

void KyArmoryComponent::SetEntity(const KyEntityHandle& handle)
{
    KyComponentBase::SetEntity(handle);
    // m_isPlayer is worked out in PostInitialize, after which CreateWeapons sets the owner on each
    // gun once more with the final value.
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
    // A static callback: the armory comes back as the untyped pointer registered with the gun,
    // here and in ActivateBuff.
    auto* self = static_cast<KyArmoryComponent*>(armory);
    const KyEntity* owner = self != nullptr ? self->GetEntity() : nullptr;
    if (owner == nullptr)
        return;
    const float* o = self->m_deflectorOffset;
    // Mode 1 uses the side distance with the "below" height, mode 2 sits straight above the owner,
    // and any other mode uses the side distance with the side height.
    Math::KyVector2 offset = request.mode == 1   ? Math::KyVector2(o[0], o[3])
                             : request.mode == 2 ? Math::KyVector2(0.0f, o[2])
                                                 : Math::KyVector2(o[0], o[1]);
    // Offsets are given for facing right. With side 1.5 and side height 0.5, an owner at (10, 3)
    // facing left gets the offset (-1.5, 0.5) and the deflector at (8.5, 3.5).
    if (request.facingLeft)
        offset.x = -offset.x;
    // While the last deflector still exists it is moved and its time renewed, so repeated shots do
    // not pile up volumes. The handle stored below is what makes this test work on the next shot.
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
    // The negated comparison refuses a NaN duration as well as zero and negative ones.
    if (self == nullptr || name.IsEmpty() || !(duration > 0.0f))
        return false;
    // The old buff must be switched off while m_activeBuff still holds its name; assigning the new
    // name first would leave the old one running. Invoking the same buff again switches it off and
    // on and restarts its time.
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
    // The message carries the address of this copy, so it has to live until SendMsgToEntity
    // returns.
    KyStringFixed<64> name = m_activeBuff;
    invoke.SetArgument(&name);
    invoke.SetResult(on);
    SendMsgToEntity(invoke);
}

void KyArmoryComponent::TickActiveBuff(float dt)
{
    // A time of zero means no buff is running, so idle ticks end here.
    if (!(m_activeBuffTime > 0.0f))
        return;
    m_activeBuffTime -= dt;
    if (m_activeBuffTime <= 0.0f)
    {
        // The switch-off comes before the name is emptied, because InvokeActiveBuff does nothing
        // without a name. A buff of 1.0 second with ticks of 0.4 runs down to 0.6, 0.2 and -0.2,
        // and so ends on the third tick.
        InvokeActiveBuff(false);
        m_activeBuff = KyStringFixed<64>();
        m_activeBuffTime = 0.0f;
    }
}

// --- Creating the weapons ------------------------------------------------------

void KyArmoryComponent::ClearWeapons()
{
    // The current gun is a member and cannot be destroyed like those in m_guns, so it is given
    // empty data instead.
    m_currentGun.SetGunData(KyGunData(), m_gunRespectsMaxProjectiles);
    ArmL::ClearGrenade(m_grenadeData);
    m_activeGrenades.clear();
    m_guns.clear();
    // Clearing m_guns destroys its guns, so a pointer to one of them must not outlive this call.
    m_shootHeldGun = nullptr;
}

void KyArmoryComponent::SetUpGun(KyGun& gun, const KyStringFixed<64>& id)
{
    // Owner, callbacks and HUD setting come before the test for an empty id, so a gun without data
    // is wired up too.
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
    // On failure the gun keeps whatever data it had; the error is logged and nothing is returned
    // to the caller.
    if (!KyArmoryUtils::GetGunData(KyHash(id.CStr()), data))
    {
        KyLog(kLogError, g_logChannelDefault, "KyArmoryComponent::CreateWeapons", "Failed to create gun from id '%s'",
              id.CStr());
        return;
    }
    // A negative angle means the gun states none of its own. With -1 up and 30 down in the gun and
    // 60 and 50 in the armory, the gun gets 60 up and keeps 30 down.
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
    // The id is looked up here before SetUpGun does it again, so an id the library does not know
    // leaves the gun as it is and logs no error.
    if (!m_gunId.IsEmpty() && KyArmoryUtils::GetGunData(KyHash(m_gunId.CStr()), known))
        SetUpGun(m_currentGun, m_gunId);
    // Both sizes are checked because the ids exist before the guns do: ahead of CreateWeapons
    // m_guns is empty.
    for (size_t i = 0; i < m_guns.size() && i < m_gunIds.size(); ++i)
        if (!m_gunIds[i].IsEmpty() && KyArmoryUtils::GetGunData(KyHash(m_gunIds[i].CStr()), known))
            SetUpGun(m_guns[i], m_gunIds[i]);
    KyGrenadeData grenade;
    // Loaded into a local, so that a failed lookup keeps the present grenade; the melee data below
    // follows the same rule.
    if (!m_grenadeId.IsEmpty() && KyArmoryUtils::GetGrenadeData(KyHash(m_grenadeId.CStr()), grenade))
    {
        m_grenadeData = grenade;
        // A negative maximum turned into size_t would be a huge number and make reserve throw,
        // hence the floor of zero. Grenades already listed stay listed.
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
    // With room for the whole list taken first, adding a gun does not move those already set up.
    m_guns.reserve(m_gunIds.size());
    for (const KyStringFixed<64>& id : m_gunIds)
    {
        m_guns.emplace_back();
        SetUpGun(m_guns.back(), id);
    }
    // The totals are assigned and the pending amounts added. That matters for the current gun,
    // which keeps its modifiers when equipped anew: adding the totals would count them twice. A
    // gun whose data disables runtime adjustments gets neither.
    auto copyTotals = [this](KyGun& gun) {
        if (gun.GetGunData().disableruntimemodadjustments)
            return;
        // The capacity has to be read before the modifiers change, since OnClipCapacityChanged is
        // told the old value.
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
    // Emptied only after the last gun, as each gets the full amount: a pending damage of 5 with
    // one current and two listed guns adds 5 to all three. Left in place, it would be added again
    // by the next CreateWeapons.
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
    // The flag keeps a repeated call from subscribing twice, and tells RemoveEntity whether there
    // is anything to undo.
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance(); manager != nullptr && !m_subscribed)
    {
        manager->SubscribeToMsg(GetEntityHandle(), ArmL::kPostTick);
        manager->SubscribeToMsg(GetEntityHandle(), ArmL::kWeaponDataChanged);
        m_subscribed = true;
    }
    // Must come before CreateWeapons, where SetUpGun passes m_isPlayer to each gun.
    m_isPlayer = KyGameEntityUtils::IsPlayerEntity(GetEntityHandle());
    CreateWeapons();
}

void KyArmoryComponent::Initialize()
{
    KyComponentBase::Initialize();
    // Paired with Leave in RemoveEntity.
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
    // These pointers are dropped before ClearWeapons destroys the guns they may refer to.
    m_pendingGun = m_resendGun = m_remoteHoldGun = nullptr;
    ReleaseChargeVisuals();
    // The sound is stopped while the entity handle is still at hand, before the base's
    // RemoveEntity. Emptying the handle afterwards keeps it from being stopped a second time.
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
    // Storing the id makes later calls of CreateWeapons and ReloadWeaponData use the new gun
    // rather than the template's.
    m_gunId = id;
    // A pending shot of kind 3 survives the change of gun; the others are dropped.
    if (m_pendingShot != 3)
        m_pendingShot = 0;
    m_resendGun = m_remoteHoldGun = nullptr;
    SetUpGun(m_currentGun, id);
    RefreshGunDisplay();
}

void KyArmoryComponent::ResetShooting()
{
    // Puts the firing state back to rest but keeps the guns, their ids and the grenade data.
    // Unlike ChangeWeapon, it does not itself send the end of a hold.
    m_charging = m_triggerHeld = false;
    m_grenadeRequest = 0;
    m_slowFactor = -1.0f;
    m_currentGun.Reset();
    for (KyGun& gun : m_guns)
        gun.Reset();
    m_hasAimValue = false;
    m_fireMode = 0;
    // Cleared without exception here, kind 3 included, which ChangeWeapon would keep.
    m_pendingShot = 0;
    m_aimValue = 0.0f;
    m_pendingGun = nullptr;
    m_shotFromPress = false;
}
