// The armory's messages: the deflection questions, the stat modifiers it
// keeps and sets into every gun, and the dispatch of each message it answers.
#include "game/actors/KyArmoryComponent_local.h"

// Answers the armory's messages and keeps the bonus totals behind them. HandleMessage switches on
// the message id, answers directly or calls a helper, and passes ids it doesn't know to three
// further handlers and then the base class. Stat modifiers reach HandleStatModifier, which writes
// them into the current gun and the listed guns, or stores them as pending while no weapons exist.
// Deflection questions read the deflect totals those modifiers build up and roll on
// m_randomStream, the same stream that thrown grenades use and that shoot states carry between
// machines.
float KyArmoryComponent::GetDeflectChance(bool chargedShot) const
{
    // A positive basic-shot chance replaces the sum below, it is not added to it. With a basic
    // chance of 30, a total of 10 and an untracked 5, an uncharged shot gets 30 and a charged one
    // 15.
    if (!chargedShot && m_basicShotDeflectChance > 0.0f)
        return m_basicShotDeflectChance;
    return m_deflectChanceTotal + m_untrackedDeflectChance;
}

// Decides whether an incoming projectile is deflected. Handled means deflected and NoMatch means
// it goes through. The response is optional, and some fields are left as the caller set them, so
// the caller has to fill in its defaults first.
int32_t KyArmoryComponent::QueryDeflectProjectile(const KyDeflectData& data, KyDeflectResponseData* response)
{
    // The values array holds raw 32-bit words. These two are floats stored by their bits, so a
    // plain integer conversion would give wrong numbers, while values[2] is read as a plain
    // charged-shot flag.
    const float negation = std::bit_cast<float>(data.values[1]);
    const float multiplier = std::bit_cast<float>(data.values[0]);
    // An invincible owner deflects without a roll, so the random stream doesn't move on this path.
    // Only a negation above 255 gets through, and then the response stays untouched.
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
    // Written as a negated test so that a NaN also counts as no chance. Returning here also keeps
    // the random stream where it is, as no number is drawn.
    if (!(d > 0.0f))
    {
        if (response != nullptr)
            response->value = 0.0f;
        return kMsgResultNoMatch;
    }
    // A multiplier of zero or less means no scaling. With a chance of 40, a negation of 10 and a
    // multiplier of 1.5, d is 30 and p is 45, so the shot is deflected when the draw is at most
    // 0.45.
    const float p = multiplier > 0.0f ? d * multiplier : d;
    // This draw advances the shared stream by one step. Adding or moving a draw shifts the results
    // of the later rolls that use the stream.
    if (!(p / 100.0f >= m_randomStream.NextUnit()))
        return kMsgResultNoMatch;
    if (response != nullptr)
    {
        response->text = m_deflectSound;
        response->firstFlag = chance > 255.0f;
        // The value is cleared when nothing is left of the chance once the untracked part is taken
        // off. Otherwise the caller's own value stands.
        if (!(chance - m_untrackedDeflectChance > 0.0f))
            response->value = 0.0f;
    }
    return kMsgResultHandled;
}

// Applies or removes one modifier by finding its stat in two tables and then in the special cases
// below. Removal runs the same code with the sign turned, so a modifier must be removed with the
// value it was applied with. The return value doesn't tell whether anything changed: several stats
// take effect and still return NoMatch.
int32_t KyArmoryComponent::HandleStatModifier(const KyStatModifier& modifier, bool apply)
{
    using namespace ArmL;
    // Both readings are taken up front, since the stat decides only later whether the float or the
    // integer one is used.
    const float v = apply ? modifier.GetFloat() : -modifier.GetFloat();
    const int32_t iv = apply ? modifier.GetInt() : -modifier.GetInt();
    const uint32_t stat = modifier.stat;
    // The kept totals, set into every gun.
    struct Kept
    {
        uint32_t stat;
        float KyArmoryComponent::*total;
        float KyGun::tModifiers::*field;
        // Picks the return value only: true gives Handled and false gives NoMatch, though the
        // total is changed in both cases.
        bool answers;
    };
    // These stats have one total in the component, which is copied over each gun's field. Anything
    // else written to those fields is lost at the next change of that stat.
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
            // The total grows even before the weapons exist, so these stats need no entry in
            // m_pending.
            this->*kept.total += v;
            if (m_weaponsCreated)
            {
                auto set = [&](KyGun& gun) {
                    // Guns whose data turns runtime adjustments off keep their own value. The
                    // total still counts the modifier for the other guns and for queries.
                    if (!gun.GetGunData().disableruntimemodadjustments)
                        gun.Modifiers().*kept.field = this->*kept.total;
                };
                set(m_currentGun);
                // The current gun is held apart from m_guns, so both have to be written.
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
        // With -1 an applied modifier lowers the field: applying 0.2 to shotsPerSecond subtracts
        // 0.2, and removing it adds the 0.2 back.
        float sign;
        bool answers;
    };
    // No component total exists for these stats. Each gun carries its own running sum, so the
    // change is added and not set.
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
    // Runs a step on each gun that allows runtime adjustments. It returns false only while the
    // weapons don't exist, which tells the caller to store the change as pending. It returns true
    // even if it skipped every gun, so a change is never both applied and left pending.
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
            // The same signed amount goes either to the guns or to m_pending, so a modifier
            // removed before the weapons exist cancels out there.
            if (!eachGun([&](KyGun& gun) { gun.Modifiers().*added.field += added.sign * v; }))
                m_pending.*added.field += added.sign * v;
            return added.answers ? kMsgResultHandled : kMsgResultNoMatch;
        }
    // These two fields are integers and take iv. The float tables above can't hold them because
    // their member pointers have another type.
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
                // The old capacity must be read before the modifier changes, because
                // OnClipCapacityChanged is given it to compare with the new one.
                const uint32_t before = gun.GetClipCapacity();
                gun.Modifiers().capacity += v;
                gun.OnClipCapacityChanged(before);
            }))
            m_pending.capacity += v;
        return kMsgResultHandled;
    }
    if (stat == kStatCritPerHit || stat == kStatCoinPickup)
    {
        // These amounts sit in the gun's own bonus records and not in its modifiers, hence the
        // separate pending fields. HandleQuery checks the same amounts to see whether a hit or a
        // coin has an effect.
        const bool crit = stat == kStatCritPerHit;
        if (!eachGun([&](KyGun& gun) { (crit ? gun.CritPerHit() : gun.CoinPickup()).amount += v; }))
            (crit ? m_pendingCritPerHit : m_pendingCoinPickup) += v;
        return crit ? kMsgResultNoMatch : kMsgResultHandled;
    }
    // Grenade bonuses belong to the component and not to a gun, so neither the weapons-created
    // check nor the pending store applies.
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
    // Adds to the chance that overrides the totals for uncharged shots. Once the sum is back at
    // zero or below, GetDeflectChance uses the totals again.
    if (stat == kStatBasicDeflect)
    {
        m_basicShotDeflectChance += v;
        return kMsgResultNoMatch;
    }
    return kMsgResultNoMatch;
}

// Answers one message. Argument and result are both used as inputs by several cases, so the result
// slot may hold the caller's data on entry and must be read before it is overwritten.
int32_t KyArmoryComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace ArmL;
    // The handled-message list at the end of the file names these ids too, so keep the two in step
    // when adding a case.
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
        // Maps direction 1 to request 2, direction 2 to request 3 and anything else to 1, so a
        // request is never stored as 0.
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
        // A zero id or a missing owner throws nothing, yet the message still counts as handled.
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
        // The result slot carries the category of the thing that ended. Reports of other
        // categories are left unhandled.
        if (message.GetResult<int32_t>() != kGrenadeReportCategory)
            return kMsgResultNotHandled;
        RemoveActiveGrenade(uint32_t(message.GetArgument<int32_t>()));
        return kMsgResultHandled;
    case kChangeGrenade:
    {
        const KyStringFixed<64> name = KyArmoryMessage::GetChangeGrenadeName(message);
        // A repeated name keeps the data already loaded. For a new name the old data is cleared
        // first, so an empty name leaves no grenade data behind.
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
        // A remotely controlled copy doesn't start a reload by itself. It still answers Handled.
        if (GetEntity() != nullptr && GetEntity()->GetAuthorityState() != kEntityAuthorityRemote)
            m_currentGun.Reload();
        return kMsgResultHandled;
    case kGenerateRand:
        // Hands out a pointer to the stream itself, so the draws the asker makes move this
        // component's stream on.
        KyShotRandom::SetAnswerStream(message, &m_randomStream);
        return kMsgResultHandled;
    case kWeaponDataChanged:
        ReloadWeaponData();
        return kMsgResultHandled;
    case kInformDeath:
        // Clearing the resend timer stops ApplyAuthoritativeNetState from repeating a hold for a
        // dead owner. The base class gets the message as well, unlike for a cancel.
        ResetShooting();
        m_resendTimer = 0.0f;
        m_resendGun = nullptr;
        return KyComponentBase::HandleMessage(message);
    case kCancelShoot:
        ResetShooting();
        m_resendTimer = 0.0f;
        m_resendGun = nullptr;
        // Tells the copies on other machines to cancel too. The null gun stands for the current
        // gun.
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
        // The state is checked here and only stored. ApplyAuthoritativeNetState applies it later,
        // and since there is one slot, a second state arriving before then replaces the first.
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
        // The result slot says whether to apply (true) or remove (false) the modifier.
        return modifier != nullptr ? HandleStatModifier(*modifier, message.GetResult<bool>()) : kMsgResultNoMatch;
    }
    case kApplyStatNotTracked:
    {
        const auto* modifier = message.GetPointerArgument<KyStatModifier>();
        // Only the deflect chance can be untracked. It is kept out of the normal total so that
        // QueryDeflectProjectile can subtract it again. Other stats are ignored but still
        // answered.
        if (modifier != nullptr && modifier->stat == kStatDeflectChance)
            m_untrackedDeflectChance += message.GetResult<bool>() ? modifier->GetFloat() : -modifier->GetFloat();
        return kMsgResultHandled;
    }
    case kSetNoShoot:
    {
        message.SetFlag(kMessageFromOwnComponent);
        const char* text = message.GetArgument<const char*>();
        // This is a count and not a flag, so several blockers can overlap: two requests followed
        // by one release leave 1, and the block stays. A null text or one that reads as 0 is a
        // release.
        if (text != nullptr && std::atoi(text) != 0)
            m_noShootCount.fetch_add(1);
        else
            m_noShootCount.fetch_sub(1);
        if (m_isPlayer)
        {
            // The gun in the player's hand hides while it may not shoot.
            KyStringFixed<64> clip("duvev.gun1");
            KyEntityMessage hide(kSetHidden);
            // The message points at the local clip name, which lives only until this block ends.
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
        // The answer uses both slots: the flag in the argument, its collision category in the
        // result.
        message.SetArgument(m_attackFlag);
        message.SetResult(uint16_t(KyProjectileUtil::GetCollisionCategory(m_attackFlag)));
        return kMsgResultHandled;
    case kSetAttackFlag:
        m_attackFlag = message.GetArgument<uint16_t>();
        return kMsgResultHandled;
    case kCanRequestShoot:
        // A shot may be requested a little before the cooldown ends. With a margin of 0.1, a
        // remaining cooldown of 0.08 answers true and 0.2 answers false.
        message.SetResult(m_currentGun.GetRequestMargin() >= m_currentGun.GetCooldown());
        return kMsgResultHandled;
    case kApplySlowSpeed:
    {
        const float value = message.GetArgument<float>();
        // Factors above 1 are cut to 1. Zero, negative values and NaN store -1, which no real
        // factor can be: 0.4 stays 0.4, 1.5 becomes 1 and 0 becomes -1.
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
        // Without an enabled kickback the caller's struct stays untouched and the message counts
        // as not handled.
        if (!m_currentGun.GetGunData().kickback.IsEnabled())
            return kMsgResultNotHandled;
        if (auto* out = message.GetArgument<KyKickbackData*>())
            *out = m_currentGun.GetGunData().kickback;
        return kMsgResultHandled;
    default:
    {
        int32_t result = kMsgResultNotHandled;
        // The handlers are tried in this order and the first to return true ends the search.
        // Result is meaningful only then.
        if (HandleQuery(message, result) || HandleMeleeMessage(message, result) || HandleHoldMessage(message, result))
            return result;
        return KyComponentBase::HandleMessage(message);
    }
    }
}

// The switch above, then the queries (KyArmoryComponent_queries.cpp,
// HandleQuery), the melee messages (KyArmoryComponent_attacks.cpp,
// HandleMeleeMessage) and the held triggers (KyArmoryComponent_hold.cpp,
// HandleHoldMessage).
KY_DEFINE_HANDLED_MESSAGES(KyArmoryComponent, ArmL::kShoot, ArmL::kPostTick, ArmL::kEnemyShoot, ArmL::kGrenade,
                           ArmL::kGenerateGrenadeAttack, ArmL::kReportEnd, ArmL::kChangeGrenade, ArmL::kReload,
                           ArmL::kGenerateRand, ArmL::kWeaponDataChanged, ArmL::kInformDeath, ArmL::kCancelShoot,
                           ArmL::kChangeWeapon, ArmL::kReceiveShootState, ArmL::kApplyStat,
                           ArmL::kApplyStatNotTracked, ArmL::kSetNoShoot, ArmL::kQueryDeflectChance,
                           ArmL::kQueryDeflectProjectile, ArmL::kClearDeflector, ArmL::kQueryAttackFlag,
                           ArmL::kSetAttackFlag, ArmL::kCanRequestShoot, ArmL::kApplySlowSpeed,
                           ArmL::kRequestAmmoInfo, ArmL::kStopBurstFire, ArmL::kGetCurrentWeaponId,
                           ArmL::kQueryKickback, KyHash::Compute("OnHitEnemy"), KyHash::Compute("InformPickupCoin"),
                           KyHash::Compute("Armory.QueryRecoverHealthModifiers"),
                           KyHash::Compute("Armory.QueryDeltaDamageModifier"), KyHash::Compute("ArmoryIsLobShot"),
                           KyHash::Compute("ArmoryIsCooldownReady"), KyHash::Compute("ArmoryIsFiringComplete"),
                           KyHash::Compute("GetMaxFireCooldown"), KyHash::Compute("GetAiFireDistance"),
                           KyHash::Compute("ArmoryQueryWeaponId"),
                           KyHash::Compute("Armory.GetCurrentWeaponBasicShotMoveDist"),
                           KyHash::Compute("Armory.GetPressureWeaponData"),
                           KyHash::Compute("Armory.QueryMuzzlePosition"),
                           KyHash::Compute("QueryDownShootPressurePercent"), KyHash::Compute("SetProperty"),
                           KyHash::Compute("GetProperty"), KyHash::Compute("ArmoryEndMeleeAttack"),
                           KyHash::Compute("ArmoryInflictMeleeAttack"),
                           KyHash::Compute("ArmoryRequestMeleeSweepAttack"),
                           KyHash::Compute("ArmoryEndMeleeSweepAttack"),
                           KyHash::Compute("ArmoryEndExpirationMeleeSweepAttack"),
                           KyHash::Compute("Armory.GenerateDirectMeleeAttack"),
                           KyHash::Compute("EnemyControlCheckMelee"), KyHash::Compute("EnemyControlTrackHeld"),
                           KyHash::Compute("EnemyControlEndBeamShoot"), KyHash::Compute("BeamWeaponUpdate"),
                           KyHash::Compute("BeamWeaponSetManualAimDir"), KyHash::Compute("Armory.RemoteCharging"),
                           KyHash::Compute("ArmoryRefreshGunDisplay"))
