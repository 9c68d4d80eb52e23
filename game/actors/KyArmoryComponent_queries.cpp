// The armory's answers about its guns: what they are, whether they are ready
// and where they shoot from, the bonuses that hits and coins start, and the
// properties other components read and set by name.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/data/KyArmoryUtils.h"

namespace KyArmoryQueriesLocal
{
// Answers questions from other components about the armory's guns and bonuses. HandleMessage calls
// HandleQuery for ids its own switch doesn't know, and a false return sends the message on to the
// next handler. Most answers read the current gun, while questions that name a gun compare id
// hashes and search the current gun before the list. Answers go back through the message's
// argument and result slots, and the result code is passed out separately. Named properties are
// read and set as text in HandleProperty.
constexpr uint32_t kOnHitEnemy = KyHash::Compute("OnHitEnemy");
constexpr uint32_t kInformPickupCoin = KyHash::Compute("InformPickupCoin");
constexpr uint32_t kRecoverHealth = KyHash::Compute("Armory.QueryRecoverHealthModifiers");
constexpr uint32_t kDeltaDamage = KyHash::Compute("Armory.QueryDeltaDamageModifier");
constexpr uint32_t kIsLobShot = KyHash::Compute("ArmoryIsLobShot");
constexpr uint32_t kIsFiringComplete = KyHash::Compute("ArmoryIsFiringComplete");
constexpr uint32_t kIsCooldownReady = KyHash::Compute("ArmoryIsCooldownReady");
constexpr uint32_t kMaxFireCooldown = KyHash::Compute("GetMaxFireCooldown");
constexpr uint32_t kAiFireDistance = KyHash::Compute("GetAiFireDistance");
constexpr uint32_t kQueryWeaponId = KyHash::Compute("ArmoryQueryWeaponId");
constexpr uint32_t kBasicShotMoveDist = KyHash::Compute("Armory.GetCurrentWeaponBasicShotMoveDist");
constexpr uint32_t kPressureWeaponData = KyHash::Compute("Armory.GetPressureWeaponData");
constexpr uint32_t kQueryMuzzlePosition = KyHash::Compute("Armory.QueryMuzzlePosition");
constexpr uint32_t kDownShootPressure = KyHash::Compute("QueryDownShootPressurePercent");
constexpr uint32_t kSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kPropDeflectNormalBullets = KyHash::Compute("DeflectNormalBullets");
constexpr uint32_t kPropAttack = KyHash::Compute("Attack");
constexpr uint32_t kPropGrenade = KyHash::Compute("Grenade");
constexpr uint8_t kFlagAnswered = 0x04;

// Turns a yes or no into a result code. A no is NoMatch, which still counts as an answer and isn't
// the same as NotHandled.
int32_t Answer(bool yes) { return yes ? kMsgResultHandled : kMsgResultNoMatch; }
}  // namespace KyArmoryQueriesLocal

namespace ArmQ = KyArmoryQueriesLocal;

// Unlike FindGun, this also looks at the current gun, and first, so it wins over a listed gun with
// the same id. Slots without a gun are skipped, and null means nothing matched.
const KyGun* KyArmoryComponent::FindGunById(const char* id) const
{
    const uint32_t hash = KyHash::Compute(id != nullptr ? id : "");
    if (KyHash::Compute(m_currentGun.GetGunData().id.CStr()) == hash && m_currentGun.HasGun())
        return &m_currentGun;
    for (const KyGun& gun : m_guns)
        if (gun.HasGun() && KyHash::Compute(gun.GetGunData().id.CStr()) == hash)
            return &gun;
    return nullptr;
}

// Returns true when the id belongs here, and result is then set on every path, even if the answer
// is no. On false, result is untouched and the caller must go on.
bool KyArmoryComponent::HandleQuery(KyEntityMessage& message, int32_t& result)
{
    const KyGunData& data = m_currentGun.GetGunData();
    switch (message.GetId())
    {
    case ArmQ::kOnHitEnemy:
    {
        // The amount comes from the crit-per-hit modifiers in HandleStatModifier. Without one the
        // hit changes nothing here and the answer is NoMatch.
        const bool running = m_currentGun.CritPerHit().amount > 0.0f;
        if (running)
            m_currentGun.OnHitEnemy();
        result = ArmQ::Answer(running);
        return true;
    }
    case ArmQ::kInformPickupCoin:
    {
        const bool running = m_currentGun.CoinPickup().amount > 0.0f;
        if (running)
            m_currentGun.OnCoinPickup();
        result = ArmQ::Answer(running);
        return true;
    }
    case ArmQ::kRecoverHealth:
        // Both totals fit in one message because life steal uses the argument slot and replenish
        // the result slot.
        message.SetFlag(ArmQ::kFlagAnswered);
        message.SetArgument(m_lifeStealTotal);
        message.SetResult(m_replenishLifeTotal);
        result = kMsgResultHandled;
        return true;
    case ArmQ::kDeltaDamage:
        message.SetResult(m_currentGun.Modifiers().damage);
        result = kMsgResultHandled;
        return true;
    case ArmQ::kIsLobShot:
        message.SetFlag(ArmQ::kFlagAnswered);
        // The angle is compared with a tiny tolerance and by size, so negative angles count as a
        // lob too.
        result = ArmQ::Answer(std::fabs(data.basicShot.lobAngle) > 1e-6f);
        return true;
    case ArmQ::kIsCooldownReady:
    {
        const KyGun* gun = FindGunById(message.GetArgument<const char*>());
        // Stricter than kCanRequestShoot: the cooldown must have run out fully, with no request
        // margin. An id that isn't carried answers no.
        result = ArmQ::Answer(gun != nullptr && gun->GetCooldown() <= 0.0f);
        return true;
    }
    case ArmQ::kIsFiringComplete:
    {
        const char* id = message.GetArgument<const char*>();
        KyGunData known;
        // An id that names a known gun asks about that gun alone. A missing, empty or unknown id
        // falls through to the check of all guns.
        if (id != nullptr && id[0] != '\0' && KyArmoryUtils::GetGunData(KyHash(id), known))
        {
            const KyGun* gun = FindGunById(id);
            // A known gun that isn't carried has nothing left to fire, so it counts as complete.
            result = ArmQ::Answer(gun == nullptr || gun->IsIdle());
            return true;
        }
        bool idle = m_currentGun.IsIdle();
        // One busy gun makes the whole answer no.
        for (const KyGun& gun : m_guns)
            idle = idle && gun.IsIdle();
        result = ArmQ::Answer(idle);
        return true;
    }
    case ArmQ::kMaxFireCooldown:
        message.SetResult(m_currentGun.GetLongestFireInterval());
        result = kMsgResultHandled;
        return true;
    case ArmQ::kAiFireDistance:
        message.SetResult(data.aiminshootdistance);
        result = kMsgResultHandled;
        return true;
    case ArmQ::kQueryWeaponId:
    {
        const int32_t kind = KyArmoryMessage::GetWeaponSourceType(message);
        // Source 3 is the grenade, 4 the melee weapon, and 1 and 2 both the gun. Other sources get
        // an empty id, still answered as handled.
        const KyStringFixed<64> id = kind == 3 ? m_grenadeId : kind == 4 ? m_meleeId
                                   : (kind == 1 || kind == 2) ? m_gunId
                                                              : KyStringFixed<64>();
        KyArmoryMessage::SetWeaponIdAnswer(id, message);
        result = kMsgResultHandled;
        return true;
    }
    case ArmQ::kBasicShotMoveDist:
        // The lowest start and the highest end are sent, so the pair covers the full span of both
        // ranges.
        message.SetArgument(data.basicProjectile.rangeMin.m_from);
        message.SetResult(data.basicProjectile.rangeMax.m_to);
        result = kMsgResultHandled;
        return true;
    case ArmQ::kPressureWeaponData:
    {
        const bool pressure = m_currentGun.IsPressureGun();
        message.SetArgument(pressure);
        if (pressure)
        {
            // The decay is cut down to whole sixtieths and then scaled by the pressure still
            // missing. A decay of 0.51 gives 30.6, cut to 30, so 0.5; at a pressure of 0.25 the
            // answer is 0.375.
            const float steps = std::trunc(data.basicShot.pressureDecay * 60.0f);
            message.SetResult(steps / 60.0f * (1.0f - m_currentGun.m_pressure));
        }
        result = kMsgResultHandled;
        return true;
    }
    case ArmQ::kQueryMuzzlePosition:
    {
        const KyArmoryMessage::tQueryMuzzleInfo* info = KyArmoryMessage::GetQueryMuzzleInfo(message);
        const KyGun* gun = nullptr;
        if (info != nullptr)
        {
            // The asker sends a hash and not a name, so each gun's id is hashed for the
            // comparison. The gun check keeps an empty slot from matching.
            if (m_currentGun.HasGun() && KyHash::Compute(data.id.CStr()) == info->gunName)
                gun = &m_currentGun;
            for (const KyGun& listed : m_guns)
                if (gun == nullptr && listed.HasGun() &&
                    KyHash::Compute(listed.GetGunData().id.CStr()) == info->gunName)
                    gun = &listed;
        }
        Math::KyVector2 at;
        // The order matters: gun is set only if info exists, so the later tests may use both. The
        // sign test comes before the cast, which would turn -1 into a huge index.
        if (gun == nullptr || info->muzzleIndex < 0 || !gun->GetMuzzlePositionAt(uint32_t(info->muzzleIndex), at))
        {
            result = kMsgResultNoMatch;
            return true;
        }
        KyArmoryMessage::SetMuzzlePositionAnswer(at, message);
        result = kMsgResultHandled;
        return true;
    }
    case ArmQ::kDownShootPressure:
        if (!m_currentGun.IsPressureGun() || !data.basicShot.pressureAffectsDownShoot)
        {
            result = kMsgResultNoMatch;
            return true;
        }
        // The pressure is capped by the down-shot limit. With a limit of 0.3, a pressure of 0.9
        // answers 0.7 and a pressure of 0.5 stays 0.5.
        message.SetResult(std::min(m_currentGun.m_pressure, 1.0f - data.basicShot.pressureDownShootLimit));
        result = kMsgResultHandled;
        return true;
    case ArmQ::kSetProperty:
    case ArmQ::kGetProperty:
        result = HandleProperty(message, message.GetId() == ArmQ::kSetProperty);
        return true;
    default:
        return false;
    }
}

// Reads or sets one property by the hash of its name. When setting, the result slot holds the new
// text; when reading, it holds a pointer to the caller's string. A null there or an unknown name
// gives NotHandled and changes nothing.
int32_t KyArmoryComponent::HandleProperty(KyEntityMessage& message, bool set)
{
    const uint32_t name = message.GetArgument<uint32_t>();
    if (set)
    {
        const char* text = message.GetResult<const char*>();
        if (text == nullptr)
            return kMsgResultNotHandled;
        switch (name)
        {
        case ArmQ::kPropDeflectNormalBullets:
        {
            // Text that isn't a number parses as 0 and so switches the basic-shot chance off. Text
            // such as "inf" or "nan" does parse, and the finite test rejects it.
            const float value = std::strtof(text, nullptr);
            if (!std::isfinite(value))
                return kMsgResultNotHandled;
            // This replaces the value, while the stat modifier adds to it. A modifier removed
            // afterwards is subtracted from the new value.
            m_basicShotDeflectChance = value;
            return kMsgResultHandled;
        }
        case ArmQ::kPropAttack:
            // Only the category bits of the parsed flag are kept, so reading the property back
            // passes 0 for the other part.
            m_attackFlag = KyGameCollisionUtil::SerializeStringToCollisionFlag(text).m_categoryBits;
            return kMsgResultHandled;
        case ArmQ::kPropGrenade:
            m_grenadeId = text;
            return kMsgResultHandled;
        default:
            return kMsgResultNotHandled;
        }
    }
    auto* out = message.GetResult<KyStringFixed<64>*>();
    if (out == nullptr)
        return kMsgResultNotHandled;
    switch (name)
    {
    case ArmQ::kPropDeflectNormalBullets:
    {
        // Large enough for any float in this format: the biggest has 39 digits before the point,
        // and the sign, point, six decimals and end mark bring it to 48.
        char text[64];
        std::snprintf(text, sizeof(text), "%f", double(m_basicShotDeflectChance));
        *out = text;
        return kMsgResultHandled;
    }
    case ArmQ::kPropAttack:
        *out = KyGameCollisionUtil::SerializeCollisionFlagToString(m_attackFlag, 0);
        return kMsgResultHandled;
    case ArmQ::kPropGrenade:
        *out = m_grenadeId;
        return kMsgResultHandled;
    default:
        return kMsgResultNotHandled;
    }
}
