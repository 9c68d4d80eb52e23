/*
 * Keeps one armour value in step with the stat messages, hits and snapshots that reach the
 * component. HandleMessage sends damage to Absorb, which goes on to BreakArmor once the pool is
 * used up; a forced break enters BreakArmor directly, while a snapshot that ends the armour goes
 * straight to PlayArmorDestroy. The saved display is filled when armour is granted and emptied
 * when it is restored, so an empty list also means that no look is waiting to come back.
 * m_brokenSinceSnapshot carries a local break over to the next ToSnapshot.
 */
#include "game/actors/KyArmorComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyStatModifier.h"
#include "game/online/IKyGameFlow.h"
#include "engine/anim/KyParticleUtil.h"
#include "game/online/KyReplicationRecords.h"

KY_DEFINE_TYPE_RECORD(KyArmorComponent, KyComponentBase::GetStaticType())

namespace
{
// The first five ids are the ones HandleMessage answers; the next four are sent to the owner. The
// last is the name of a stat, compared with a modifier's stat and not with a message id.
constexpr uint32_t kArmMsgStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kArmMsgApplyShield = KyHash::Compute("ApplyShieldDamage");
constexpr uint32_t kArmMsgEstimateShield = KyHash::Compute("EstimateShieldDamage");
constexpr uint32_t kArmMsgHasArmor = KyHash::Compute("CharacterHasArmor");
constexpr uint32_t kArmMsgForceBreak = KyHash::Compute("CharacterForceArmorBreak");
constexpr uint32_t kArmMsgOnBreak = KyHash::Compute("Armor.OnBreak");
constexpr uint32_t kArmMsgQueryDisplay = KyHash::Compute("QueryEquipmentDisplayInfo");
constexpr uint32_t kArmMsgCopyDisplay = KyHash::Compute("CopyEquipmentDisplayInfo");
constexpr uint32_t kArmMsgRefreshGun = KyHash::Compute("ArmoryRefreshGunDisplay");
constexpr uint32_t kArmStatArmor = KyHash::Compute("armor");
}  // namespace

KyArmorComponent::~KyArmorComponent() = default;

KyComponentBase* KyArmorComponent::Create() { return new (std::nothrow) KyArmorComponent(); }

KyComponentBase* KyArmorComponent::Clone(const KyComponentBase* source)
{
    // A null from the base clone is passed on to the caller. m_brokenSinceSnapshot is not copied,
    // so a clone does not report a break that happened to its source.
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyArmorComponent*>(source);
        auto* to = static_cast<KyArmorComponent*>(copy);
        to->m_armor = from->m_armor;
        to->m_destroyEffect = from->m_destroyEffect;
        to->m_destroySound = from->m_destroySound;
        to->m_modifiers = from->m_modifiers;
    }
    return copy;
}

bool KyArmorComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    // The base's answer is not used here: the armour's own elements are read whatever it returns.
    // A missing element leaves its member as it was.
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("health"))
        KySerialize::FromXML(child, m_armor);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("destroyeffect"))
        KySerialize::FromXML(child, m_destroyEffect);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("destroysound"))
        KySerialize::FromXML(child, m_destroySound);
    KySerialize::FromXML(element, "modifiers", "modifier", m_modifiers);
    return true;
}

bool KyArmorComponent::Absorb(KyShieldDamageDataStruct& hit, const KyEntityHandle& attacker, bool estimate)
{
    // Written as "not greater than zero" so that a NaN armour also counts as none. At -100 percent
    // or below the multiplier would be zero or negative, and a negative one would add armour and
    // damage.
    if (!(m_armor > 0.0f) || hit.armorDamagePercent <= -100.0f)
        return false;
    const float multiplier = 1.0f + hit.armorDamagePercent / 100.0f;
    // The percentage scales the hit before it is held against the pool. With 50 armour, a hit of
    // 40 at -50 percent gives 20 absorbed: 20 damage goes through and 30 armour stays. With 10
    // armour, a hit of 40 at +100 percent is capped at 10, so 30 goes through and the armour
    // breaks.
    const float absorbed = std::min(m_armor, hit.damage * multiplier);
    hit.damage = std::max(0.0f, hit.damage - absorbed);
    // An estimate still lowers the damage in the caller's record, but returns before the pool is
    // touched or can break.
    if (estimate)
        return true;
    m_armor -= absorbed;
    if (!(m_armor > 0.0f))
        BreakArmor(attacker);
    return true;
}

void KyArmorComponent::BreakArmor(const KyEntityHandle& attacker)
{
    if (!m_owner.IsValid())
        return;
    // An entity under remote authority has its break sent on as a request. Otherwise the break is
    // flagged for the next snapshot and announced to the entity's own components. The metrics and
    // the destroy effects below run in both cases.
    const KyEntity* entity = GetEntity();
    if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
        KyGameEntityUtils::SendForceArmorBreak(m_owner, attacker);
    else
    {
        m_brokenSinceSnapshot.exchange(true);
        KyEntityMessage broken(kArmMsgOnBreak);
        SendMsgToEntity(broken);
    }
    KyMetricsPlayerStatsMessage::ArmorBreak(attacker);
    PlayArmorDestroy();
    // A forced break arrives with armour still in the pool, so it has to be emptied here; after
    // Absorb the value is already used up.
    m_armor = 0.0f;
}

void KyArmorComponent::RestoreDisplay()
{
    if (m_savedDisplay.empty())
        return;
    std::vector<KyEquipmentDisplayData> copy = m_savedDisplay;
    KyEntityMessage restore(kArmMsgCopyDisplay);
    restore.SetArgument(copy);
    SendMsgToEntity(restore);
    KyEntityMessage refresh(kArmMsgRefreshGun);
    SendMsgToEntity(refresh);
    // Clearing the list makes a second call do nothing, and lets the next grant of armour save a
    // fresh look.
    m_savedDisplay.clear();
}

void KyArmorComponent::PlayArmorDestroy()
{
    for (const KyStatModifier& modifier : m_modifiers)
        KyStatModifierMessage::Remove(m_owner, modifier);
    RestoreDisplay();
    if (!m_destroySound.IsEmpty())
    {
        KySoundPlayHandle handle;
        KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, m_destroySound.CStr(), true, false, true);
    }
    // The game or its particle manager may be absent; the modifiers, look and sound have been
    // dealt with by then, and only the particle is left out.
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyParticleManager* particles = game != nullptr ? game->GetParticleManager() : nullptr;
    const KyEntity* entity = GetEntity();
    if (!m_destroyEffect.IsEmpty() && particles != nullptr && entity != nullptr)
        // Through the particle code's current manager, which is the game's.
        KyParticleUtil::SpawnEffect(m_destroyEffect.CStr(), entity->GetPosition().x, entity->GetPosition().y + 0.5f,
                                    entity->GetDepth() + 1, "KyArmorComponent::PlayArmorDestroy");
}

bool KyArmorComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Nothing to report counts as success: true is returned with no byte written.
    if (mode != 0 && !m_brokenSinceSnapshot.load())
        return true;
    m_brokenSinceSnapshot.exchange(false);
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(static_cast<uint8_t>(GetSerial()));
    // The float travels as its raw 32 bits, which FromSnapshot turns back in the same way, so no
    // precision is lost.
    stream.WriteU32(std::bit_cast<uint32_t>(m_armor));
    return true;
}

bool KyArmorComponent::FromSnapshot(KyInputStream& stream)
{
    const float armor = std::bit_cast<float>(stream.ReadU32());
    // The check comes before the member is assigned, so a refused value leaves the current armour
    // in place.
    if (!std::isfinite(armor))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyArmorComponent::FromSnapshot", "Dropped armour value %f",
              double(armor));
        return false;
    }
    const bool wasWorn = m_armor > 0.0f;
    m_armor = armor;
    // Only the step from worn to used up plays the break; a repeated zero does not play it again.
    // The saved look is dropped first, which turns RestoreDisplay inside PlayArmorDestroy into a
    // no-op on this path.
    if (wasWorn && !(m_armor > 0.0f))
    {
        m_savedDisplay.clear();
        PlayArmorDestroy();
    }
    return true;
}

int32_t KyArmorComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kArmMsgStatModifier:
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        if (modifier == nullptr || modifier->stat != kArmStatArmor)
            return kMsgResultNoMatch;
        // The message's result slot carries an input here: true puts the modifier on, false takes
        // it off. Applying 50 adds 50, removing it subtracts 50.
        const bool apply = message.GetResult<bool>();
        const float value = modifier->GetFloat();
        m_armor += apply ? value : -value;
        if (value < 0.0f || !apply)
        {
            RestoreDisplay();
            return kMsgResultHandled;
        }
        for (const KyStatModifier& own : m_modifiers)
            KyStatModifierMessage::Add(m_owner, own);
        // A further grant while a look is already saved must not query again, or the armour's own
        // look would replace the one to be restored. The list is passed by address for the answer
        // to be written into.
        if (m_savedDisplay.empty())
        {
            KyEntityMessage query(kArmMsgQueryDisplay);
            query.SetArgument(&m_savedDisplay);
            SendMsgToEntity(query);
        }
        return kMsgResultHandled;
    }
    case kArmMsgApplyShield:
    case kArmMsgEstimateShield:
    {
        // The sender's own record is changed, which is how it learns the damage left over; hence
        // the cast.
        auto* hit = const_cast<KyShieldDamageDataStruct*>(message.GetPointerArgument<KyShieldDamageDataStruct>());
        if (hit == nullptr)
            return kMsgResultNoMatch;
        const KyEntityHandle attacker = message.GetResultHandle<int>();
        return Absorb(*hit, attacker, message.GetId() == kArmMsgEstimateShield) ? kMsgResultHandled : kMsgResultNoMatch;
    }
    case kArmMsgHasArmor:
        return m_armor > 0.0f ? kMsgResultHandled : kMsgResultNoMatch;
    case kArmMsgForceBreak:
    {
        if (!(m_armor > 0.0f))
            return kMsgResultNoMatch;
        // The answer must be written before BreakArmor, which sets the armour to zero.
        if (float* answer = message.GetResult<float*>())
            *answer = m_armor;
        // A peer's report carries the attacker in its request record.
        const KyRemoteRequest* request = message.GetPointerArgument<KyRemoteRequest>();
        BreakArmor(request != nullptr ? request->other : message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// These are the same five ids as the cases in HandleMessage; keep the two in step.
KY_DEFINE_HANDLED_MESSAGES(KyArmorComponent, kArmMsgStatModifier, kArmMsgApplyShield, kArmMsgEstimateShield, kArmMsgHasArmor, kArmMsgForceBreak)
