/*
 * Keeps the running state of one gun: clip and reload, recoil, pressure, wave phase, bursts and
 * timed bonuses. SetGunData copies the gun's data and resets this state; Tick then moves the
 * timers, while TickBursts fires the queued shots and TickBonuses runs down the bonuses. A burst
 * shot pays ammo, prepares the owner, describes the shot, shows the muzzle effect and fires.
 * Changes go out as messages to the HUD, the owner and other subscribers, and WriteNetState and
 * ApplyNetState carry the timers and counters between machines. The gun data's record lists borrow
 * their memory from per-thread spares.
 */
#include "game/actors/KyGun.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/media/KySoundTypes.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyReplicationRecords.h"

namespace KyGunLocal
{
constexpr uint32_t kMsgDisplayReload = KyHash::Compute("HudDisplayReload");
constexpr uint32_t kMsgBeamDeactivate = KyHash::Compute("BeamWeaponDeactivate");
constexpr uint32_t kMsgNestedClipPos = KyHash::Compute("GetNestedClipWorldPos");
constexpr uint32_t kMsgIsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kMsgDownShootState = KyHash::Compute("RequestDownShootState");
constexpr uint32_t kMsgActivateGunArm = KyHash::Compute("ActivateGunArm");
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kMsgCritPerHitUpdated = KyHash::Compute("deltaCritChancePerHitModUpdated");
constexpr uint32_t kMsgCoinPickupUpdated = KyHash::Compute("coinPickupDeltaAttackModUpdated");
constexpr uint32_t kTunableCritTime = KyHash::Compute("critperhittime");
constexpr uint32_t kTunableCritStackMax = KyHash::Compute("critperhitstackmax");
constexpr uint32_t kTunableCoinTime = KyHash::Compute("coinpickupdeltaattacktime");
constexpr uint32_t kTunableCoinMax = KyHash::Compute("coinpickupdeltaattackmaxpercent");

// A global stat tunable of the design data; false when it is not set.
bool Tunable(uint32_t name, float& value)
{
    // Also false when there is no design data at all, so callers start their value at 0 and test
    // the result.
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr && design->FindStatModifierTunable(name, value);
}

// Does not clamp t; GetFireInterval clamps the pressure before calling it.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace KyGunLocal

namespace GunL = KyGunLocal;

namespace
{
// A gun's record lists are copied from the armory each time an agent arms:
// they take their room from the thread's spares (with the room of the guns
// that went before) and hand it back when the gun goes.
using GunRecordLists = KySpareVectors<KyStringFixed<64>, 512>;
using GunStatusLists = KySpareVectors<KyApplyStatusEffect, 512>;

// Calls visit(mine, theirs) for each record list of the two shots' data.
template <class Visit>
void ForEachShotList(KyProjectileData& mine, const KyProjectileData& theirs, Visit&& visit)
{
    // A record list added to the shot data belongs here as well, or it neither takes room from the
    // spares nor gives it back.
    visit(mine.assetframes, theirs.assetframes);
    visit(mine.impactassets, theirs.impactassets);
    visit(mine.impactfloorassets, theirs.impactfloorassets);
    visit(mine.deflectassets, theirs.deflectassets);
    visit(mine.impactwalldecals, theirs.impactwalldecals);
    visit(mine.impactfloordecals, theirs.impactfloordecals);
    visit(mine.applystatus, theirs.applystatus);
    visit(mine.altApplystatus, theirs.altApplystatus);
    visit(mine.detonate.applystatus, theirs.detonate.applystatus);
}

// The same for the two guns' data.
template <class Visit>
void ForEachRecordList(KyGunData& mine, const KyGunData& theirs, Visit&& visit)
{
    visit(mine.guidedescriptions, theirs.guidedescriptions);
    visit(mine.muzzleclips, theirs.muzzleclips);
    visit(mine.icons, theirs.icons);
    // Both shots of a gun are walked, so their lists share the same spares as the gun's own.
    ForEachShotList(mine.basicProjectile, theirs.basicProjectile, visit);
    ForEachShotList(mine.chargeProjectile, theirs.chargeProjectile, visit);
}

// Picks the pool by element type. Whatever is not a status effect goes to the name pool, which
// holds KyStringFixed<64>, so a list of a third type needs its own branch.
template <class T>
using SpareListsOf = std::conditional_t<std::is_same_v<T, KyApplyStatusEffect>, GunStatusLists, GunRecordLists>;

template <class T>
void TakeSpareRoom(std::vector<T>& list, const std::vector<T>& wanted)
{
    // Any spare with the room: a gun's lists come back in one order and
    // are taken in another, each of its own length.
    SpareListsOf<T>::MakeRoom(list, wanted.size());
}
}  // namespace

// Ignores its second argument, which is why the giving calls pass the same data twice.
constexpr auto kGiveList = [](auto& list, const auto&) {
    using T = typename std::decay_t<decltype(list)>::value_type;
    SpareListsOf<T>::Give(std::move(list));
};
constexpr auto kTakeRoom = [](auto& list, const auto& wanted) { TakeSpareRoom(list, wanted); };

// Moves the lists out of m_data, so nothing may read them afterwards; in the destructor nothing
// does.
KyGun::~KyGun() { ForEachRecordList(m_data, m_data, kGiveList); }

void KyGun::TakeRecordRoom(KyProjectileData& shot, const KyProjectileData& wanted)
{
    // Meant to come before the copy of wanted into shot: this makes room but copies no records.
    ForEachShotList(shot, wanted, kTakeRoom);
}

void KyGun::GiveRecordRoom(KyProjectileData& shot) { ForEachShotList(shot, shot, kGiveList); }

void KyGun::ReserveRecordRoom(size_t lists, size_t records)
{
    // Warms up the spares in two passes: first hold all the vectors at once, then give them all
    // back. Giving each back inside the first loop could let the next MakeRoom pick up the same
    // one. With 4 lists and 8 records, 4 name lists and 4 status lists of that room are held
    // together.
    std::vector<std::vector<KyStringFixed<64>>> names(lists);
    std::vector<std::vector<KyApplyStatusEffect>> statuses(lists);
    for (size_t i = 0; i < lists; ++i)
    {
        GunRecordLists::MakeRoom(names[i], records);
        GunStatusLists::MakeRoom(statuses[i], records);
    }
    for (size_t i = 0; i < lists; ++i)
    {
        GunRecordLists::Give(std::move(names[i]));
        GunStatusLists::Give(std::move(statuses[i]));
    }
}

void KyGun::SetGunData(const KyGunData& data, bool respectsProjectileCap)
{
    // Comes before the assignment so that the copy can fill room that is already there instead of
    // allocating.
    ForEachRecordList(m_data, data, kTakeRoom);
    m_data = data;
    m_respectsProjectileCap = respectsProjectileCap;
    // Has to follow the assignment, because the full clip is computed from the new data.
    Reset();
}

void KyGun::Reset()
{
    m_cooldown = 0.0f;
    m_recoilUp = m_recoilUpPeak = m_recoilDown = m_recoilDownPeak = m_recoilDelay = 0.0f;
    // A reset gun starts with a full clip, modifiers included. The stacking bonuses are not
    // touched by Reset.
    m_ammo = GetClipCapacity();
    m_reloadLeft = 0.0f;
    m_pressure = m_pressureDelay = 0.0f;
    m_pressureHold = false;
    m_wavePhase = 0.0f;
    m_waveDescending = false;
    m_cycleStep = 0;
    m_basicBurst = KyGunDefs::tBurst();
    m_chargedBurst = KyGunDefs::tBurst();
    // The beam is told to switch off while its handle is still known; the handle is dropped just
    // below.
    if (!m_beam.IsNull())
    {
        KyEntityMessage deactivate(GunL::kMsgBeamDeactivate);
        if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
            manager->SendMsg(m_beam, deactivate);
    }
    m_beam = KyEntityHandle();
    m_muzzleIndex = 0;
    DisplayReload(false);
    // Sent last, so the HUD reads the refilled ammo.
    InformAmmo();
}

uint32_t KyGun::GetClipCapacity() const
{
    // A clip of 0 stays 0 whatever the modifier says.
    uint32_t c = m_data.basicShot.reloadClip;
    if (c != 0 && m_mod.capacity != 0.0f)
    {
        // The modifier is a percentage: a clip of 30 with 25 gives 37.5, rounded to 38.
        const float scaled = std::round((m_mod.capacity / 100.0f + 1.0f) * float(c));
        // A modifier under -100 makes the product negative, and converting that to unsigned would
        // be undefined, so it becomes 0 first.
        c = scaled > 0.0f ? uint32_t(scaled) : 0u;
    }
    // The player limit comes after the modifier, so a bonus can't lift the clip beyond it.
    if (m_ownerIsPlayer && c >= kPlayerMaxClip)
        c = kPlayerMaxClip;
    return c;
}

// Call it after the modifier has changed, with the capacity from before the change.
void KyGun::OnClipCapacityChanged(uint32_t previous)
{
    if (!UsesClip())
        return;
    const uint32_t now = GetClipCapacity();
    // A larger clip brings its extra rounds along, a smaller one cuts the surplus: with 4 rounds,
    // going from 10 to 12 gives 6, and going from 10 to 3 gives 3.
    m_ammo = previous < now ? m_ammo + now - previous : std::min(m_ammo, now);
    InformAmmo();
}

void KyGun::Reload()
{
    // A full clip or a running reload makes the request do nothing, so repeated calls don't
    // restart the timer.
    if (UsesClip() && !IsReloading() && m_ammo < GetClipCapacity())
        StartReload();
}

// Pays for a basic shot. True means that a reload is running and the shot must not be fired;
// StepBurst ends its burst then. A gun without a clip pays nothing and gets false.
bool KyGun::ConsumeAmmo()
{
    if (!UsesClip())
        return false;
    if (IsReloading())
        return true;
    if (m_ammo > 0)
    {
        // A cost of 0 counts as 1.
        const uint32_t expend = std::max<uint32_t>(m_data.basicShot.reloadExpend, 1u);
        // Compared before subtracting because the count is unsigned: 2 rounds at a cost of 3 leave
        // 0 instead of wrapping round.
        m_ammo = m_ammo > expend ? m_ammo - expend : 0u;
        // The shot that empties the clip still goes out, as false is returned below; the next call
        // finds the reload running.
        if (m_ammo == 0)
            StartReload();
    }
    else
    {
        StartReload();
    }
    InformAmmo();
    return false;
}

// Pays for a charged shot after it was fired, so it has nothing to report back.
void KyGun::ConsumeChargedAmmo(bool lastOfBurst)
{
    if (!UsesClip() || IsReloading())
        return;
    const uint32_t expend = std::max<uint32_t>(m_data.chargeShot.reloadExpend, 1u);
    m_ammo = m_ammo > expend ? m_ammo - expend : 0u;
    InformAmmo();
    // Earlier shots of a burst may leave the clip at 0 without a reload; it starts with the last
    // one, so the burst is not cut off.
    if (m_ammo == 0 && lastOfBurst)
        StartReload();
}

void KyGun::StartReload()
{
    const float time = m_data.basicShot.reloadTime;
    // A 2 second reload with a speed bonus of 25 takes 1.5 seconds. The floor of 1/60 keeps a
    // bonus of 100 or more from giving zero or less, as Tick completes a reload only from a time
    // above zero.
    m_reloadLeft = m_mod.reloadSpeed == 0.0f ? time : std::max(time * (1.0f - m_mod.reloadSpeed / 100.0f), 1.0f / 60.0f);
    DisplayReload(true);
    PlaySound(m_data.basicProjectile.sound.reload);
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage decay(KyHash::Compute("InformPauseMultiplierDecay"));
        decay.SetArgument(int32_t(0));
        manager->SendMsgToSubscribers(decay);
    }
}

float KyGun::GetFireInterval() const
{
    float t = m_data.firerate.m_from;
    // Pressure moves the interval from m_from at 0 to m_to at 1; halfway between 0.4 and 0.2 it is
    // 0.3.
    if (IsPressureGun())
        t = GunL::Lerp(m_data.firerate.m_from, m_data.firerate.m_to, std::clamp(m_pressure, 0.0f, 1.0f));
    // A percentage off the interval: 0.2 seconds with a bonus of 25 become 0.15.
    if (!m_data.disablefireratemodifier && m_mod.shotsPerSecond != 0.0f)
        t *= 1.0f - m_mod.shotsPerSecond / 100.0f;
    // The player's lower limit is applied last, so modifiers can't undercut it; pressure guns have
    // a limit of their own.
    if (m_ownerIsPlayer)
        t = std::max(t, IsPressureGun() ? kPlayerMinPressureInterval : kPlayerMinInterval);
    return t;
}

float KyGun::GetLongestFireInterval() const
{
    // Takes the slower end of the range whatever the pressure is, and does not apply the player
    // limits.
    float t = std::max(m_data.firerate.m_from, m_data.firerate.m_to);
    if (!m_data.disablefireratemodifier && m_mod.shotsPerSecond != 0.0f)
        t *= 1.0f - m_mod.shotsPerSecond / 100.0f;
    return t;
}

void KyGun::Tick(float dt)
{
    // May end slightly below zero and then stays there, so compare it with a threshold and never
    // with exactly 0.
    if (m_cooldown > 0.0f)
        m_cooldown -= dt;
    if (m_recoilDelay > 0.0f)
        m_recoilDelay -= dt;
    // Recoil holds its value until the delay after the last kick has run out.
    if (!(m_recoilDelay > 0.0f))
    {
        const float decay = std::clamp(m_data.recoilDecay, 0.0f, 1.0f);
        auto decayOne = [&](float& value, float peak) {
            if (!(value > 0.0f))
                return;
            // Decays in two stages: exponentially down to decay times the peak, then linearly to
            // 0. With a peak of 4, a decay of 0.25 and an exponential time of 0.5, the value
            // reaches 1 after half a second and then loses that 1 over recoilDecayLinTime. A stage
            // without a time is skipped.
            if (value > decay * peak && m_data.recoilDecayExpTime > 0.0f)
                value *= std::pow(decay, dt / m_data.recoilDecayExpTime);
            else if (m_data.recoilDecayLinTime > 0.0f)
                value = std::max(value - decay * peak * dt / m_data.recoilDecayLinTime, 0.0f);
            else
                value = 0.0f;
        };
        decayOne(m_recoilUp, m_recoilUpPeak);
        decayOne(m_recoilDown, m_recoilDownPeak);
    }
    if (m_reloadLeft > 0.0f)
    {
        m_reloadLeft -= dt;
        if (!(m_reloadLeft > 0.0f))
        {
            m_reloadLeft = 0.0f;
            // The clip is refilled at the end of the reload, using the capacity that holds at that
            // moment.
            m_ammo = GetClipCapacity();
            DisplayReload(false);
            InformAmmo();
        }
        else
        {
            DisplayReload(true);
        }
    }
    if (IsPressureGun() && dt > 0.0f)
    {
        const KyShotStyleData& shot = m_data.basicShot;
        if (m_pressureDelay > 0.0f)
        {
            m_pressureDelay -= dt;
            // Time for pressure to rise from 0 to 1, stretched by the capacity modifier: 2 seconds
            // with 50 become 3. Without a usable time it rises by 1 per second.
            const float d = shot.pressureDecay * (1.0f + m_mod.capacity / 100.0f);
            m_pressure += d > 0.0f ? dt / d : dt;
        }
        else if (shot.pressureRecharge > 0.0f)
        {
            // Once the delay is over, pressure falls from 1 to 0 within pressureRecharge seconds.
            m_pressure -= dt / shot.pressureRecharge;
        }
        else
        {
            // No recharge time: the same fallback as the rising phase.
            m_pressure += dt;
        }
        m_pressure = std::clamp(m_pressure, 0.0f, 1.0f);
        // Sent on each tick of a pressure gun, even when the value is already at a limit.
        InformAmmo();
    }
    const KyWaveShotData& wave = m_data.basicShot.wave;
    // The phase stands still unless a shot or pressure is held or a burst runs; TickBursts decides
    // when it goes back to 0.
    if (wave.time > 0.0f && dt > 0.0f && (m_shotHold || m_pressureHold || IsBurstActive()))
    {
        const float step = dt / wave.time;
        if (wave.style == kWaveShotBounce)
        {
            // Runs up and down between 0 and 1. At an end the overshoot is dropped and the
            // direction turns.
            m_wavePhase += m_waveDescending ? -step : step;
            if (m_wavePhase >= 1.0f)
                m_wavePhase = 1.0f, m_waveDescending = true;
            else if (m_wavePhase <= 0.0f)
                m_wavePhase = 0.0f, m_waveDescending = false;
        }
        else if (wave.style == kWaveShotLoop)
        {
            m_wavePhase += step;
            // Starts over at exactly 0, without carrying the excess into the next round.
            if (m_wavePhase > 1.0f)
                m_wavePhase = 0.0f;
        }
        else
        {
            // Other styles climb once and stay at 1.
            m_wavePhase = std::min(m_wavePhase + step, 1.0f);
        }
    }
}

void KyGun::RecoilKick()
{
    // Kicks add up to the configured maximum, and each one starts the delay anew.
    m_recoilUp = std::min(m_data.recoilUpInc + m_recoilUp, m_data.recoilUpIncMax);
    // The peak sets where the exponential decay ends and how fast the linear one runs; its minimum
    // of 0.25 keeps tiny kicks from fading ever more slowly.
    m_recoilUpPeak = std::max(m_recoilUp, 0.25f);
    m_recoilDown = std::min(m_data.recoilDownInc + m_recoilDown, m_data.recoilDownIncMax);
    m_recoilDownPeak = std::max(m_recoilDown, 0.25f);
    m_recoilDelay = m_data.recoilDelay;
}

void KyGun::ApplyCycleShotOffset(KyGunDefs::tShotSetup& setup)
{
    const float height = m_data.basicShot.cycleHeight;
    // The division is stored as division x 2 - 2: the steps of a full cycle.
    const int32_t steps = m_data.basicShot.cycleDivision;
    if (!(height > 0.0f) || steps <= 0)
        return;
    // Moves the muzzle sideways along a cosine: height 2 with 4 steps gives 1, 0, -1, 0 and then
    // repeats. The guard above also keeps this division away from zero.
    setup.sideOffset = 0.5f * height * std::cos(2.0f * GunL::kPi * float(std::abs(m_cycleStep)) / float(steps));
    if (++m_cycleStep >= steps)
        m_cycleStep = 0;
}

void KyGun::StartBurst(KyGunDefs::tBurst& burst, const KyShotStyleData& modes, int32_t mode)
{
    // Without extra shots the burst passed in is left as it is.
    if (modes.burstExtrashot == 0)
        return;
    // Counts the shots StepBurst still has to fire, at most 20 for a player. With 2 shots and a
    // burstTime of 0.1 they come about 0.1 and 0.2 seconds later.
    burst.shotsLeft = int32_t(m_ownerIsPlayer ? std::min<uint32_t>(modes.burstExtrashot, 20u) : modes.burstExtrashot);
    burst.timeToNext = modes.burstTime;
    burst.mode = mode;
}

void KyGun::CancelBursts()
{
    m_basicBurst = KyGunDefs::tBurst();
    m_chargedBurst = KyGunDefs::tBurst();
}

void KyGun::AdvanceMuzzle()
{
    // An empty list counts as one clip, so the index stays 0 and the modulo never divides by zero.
    // Three clips give 0, 1, 2, 0.
    const size_t count = m_data.muzzleclips.empty() ? 1 : m_data.muzzleclips.size();
    m_muzzleIndex = uint8_t((m_muzzleIndex + 1u) % count);
}

// Fires at most one shot per call, so a long frame delays a burst instead of releasing several
// shots together.
void KyGun::StepBurst(KyGunDefs::tBurst& burst, bool charged, float dt, bool cancel, bool forced,
                      const KyGunDefs::tShotRequest& request)
{
    if (burst.shotsLeft <= 0 || !(dt > 0.0f))
        return;
    if (cancel)
    {
        burst = KyGunDefs::tBurst();
        return;
    }
    burst.timeToNext -= dt;
    if (burst.timeToNext > 0.0f)
        return;
    // Basic shots pay before firing, and a running reload ends the whole burst; charged shots pay
    // at the end.
    if (!charged && ConsumeAmmo())
    {
        burst = KyGunDefs::tBurst();
        return;
    }
    KyGunDefs::tShotRequest copy = request;
    // The mode kept from the start of the burst is used unless the caller forces mode 1. It has to
    // be set before PrepareBurstShot, which reads it.
    copy.mode = forced ? 1 : burst.mode;
    PrepareBurstShot(copy, charged);
    KyGunDefs::tShotSetup setup;
    if (charged)
    {
        // Built anew for each shot of the burst, so it reflects the gun's state at that moment.
        KyProjectileData data;
        BuildChargedData(data);
        DescribeShot(copy, data, m_data.chargeShot, true, setup);
        ShowMuzzleEffect(data, setup);
        FireChargedProjectiles(copy, data, setup);
    }
    else
    {
        DescribeShot(copy, m_data.basicProjectile, m_data.basicShot, false, setup);
        // Follows DescribeShot, which fills the setup, and precedes effect and projectiles so that
        // both get the same side offset.
        ApplyCycleShotOffset(setup);
        ShowMuzzleEffect(m_data.basicProjectile, setup);
        FireBasicProjectiles(copy, setup);
    }
    --burst.shotsLeft;
    // Restarts from the full burstTime; time by which the last wait was overrun is not carried
    // over.
    burst.timeToNext = burst.shotsLeft > 0 ? (charged ? m_data.chargeShot.burstTime : m_data.basicShot.burstTime) : 0.0f;
    // Runs after the count was lowered, so that 0 marks the last shot, on which an empty clip may
    // reload.
    if (charged)
        ConsumeChargedAmmo(burst.shotsLeft == 0);
    else
        AdvanceMuzzle();
}

// Returns whether the arm may be activated now. Pressure guns need m_pressureHold and beam guns
// m_shotHold; other guns are always allowed, with shown false and no skew step.
bool KyGun::GetGunArmInfo(bool& shown, uint32_t& skewStep) const
{
    shown = false;
    skewStep = 0;
    bool allowed = true;
    if (IsPressureGun())
    {
        shown = true;
        skewStep = m_data.basicShot.gunArmSkewSkipStep;
        allowed = m_pressureHold;
    }
    if (IsBeamGun())
    {
        shown = true;
        skewStep = m_data.basicShot.gunArmSkewSkipStep;
        allowed = m_shotHold;
    }
    return allowed;
}

void KyGun::PrepareBurstShot(const KyGunDefs::tShotRequest& request, bool charged) const
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || m_owner.IsNull())
        return;
    // A burst shot downwards in the air takes the owner into its down-shot
    // state, unless the gun pushes its owner along instead.
    if (request.mode == 1)
    {
        KyEntityMessage ground(GunL::kMsgIsOnGround);
        // Pushing the owner needs both a positive speed and a range other than 0.
        const bool forceMove = m_data.basicShot.forceMoveSpeed > 0.0f && m_data.basicShot.forceMoveRange != 0.0f;
        // A handled answer means that the owner stands on the ground.
        if (manager->SendMsg(m_owner, ground) != kMsgResultHandled && !forceMove)
        {
            KyEntityMessage down(GunL::kMsgDownShootState);
            down.SetArgument(false);
            down.SetResult(true);
            manager->SendMsg(m_owner, down);
        }
    }
    const KyShotStyleData& modes = charged ? m_data.chargeShot : m_data.basicShot;
    if (modes.gunArmSkipBurst)
        return;
    KyGunArmMessage::tGunArmInfo info;
    uint32_t skew = 0;
    // The hold test concerns basic shots; a charged shot skips it and sends a skew of 0.
    if (!charged)
    {
        bool shown = false;
        if (!GetGunArmInfo(shown, skew))
            return;
        info.raised = shown;
    }
    info.secondFlag = request.mode == 1;
    info.angle = request.mode == 2 ? -request.aim : 0.0f;
    info.restartPeriod = int32_t(skew);
    KyEntityMessage arm(GunL::kMsgActivateGunArm);
    KyGunArmMessage::SetGunArmInfo(&info, arm);
    manager->SendMsg(m_owner, arm);
}

// Steps both bursts, then the beam, and returns whether the gun has a wave at all.
bool KyGun::TickBursts(float dt, bool cancel, bool forced, const KyGunDefs::tShotRequest& request)
{
    StepBurst(m_basicBurst, false, dt, cancel, forced, request);
    StepBurst(m_chargedBurst, true, dt, cancel, forced, request);
    UpdateBeam(cancel);
    const bool wave = m_data.basicShot.wave.time > 0.0f;
    // Goes back to the start only once shooting has really ended. Between the shots of steady fire
    // the cooldown is still above the margin, so the phase carries on.
    if (wave && m_wavePhase > 0.0f && !m_shotHold && !m_pressureHold && m_cooldown <= m_requestMargin && IsIdle())
    {
        m_wavePhase = 0.0f;
        m_waveDescending = false;
    }
    return wave;
}

void KyGun::TickBonuses(float dt)
{
    if (m_critPerHit.timeLeft > 0.0f)
    {
        m_critPerHit.timeLeft -= dt;
        // Also sent on the tick that ends the bonus, so that listeners get an inactive update.
        SendBonusUpdate(GunL::kMsgCritPerHitUpdated, m_critPerHit, GunL::kTunableCritTime);
    }
    if (m_coinPickup.timeLeft > 0.0f)
    {
        m_coinPickup.timeLeft -= dt;
        SendBonusUpdate(GunL::kMsgCoinPickupUpdated, m_coinPickup, GunL::kTunableCoinTime);
        // This bonus sits on the owner as damage, so its full sum is taken off when time is up.
        // The critical bonus needs no such step: OnHitEnemy ignores its old value once the time
        // has run out.
        if (!(m_coinPickup.timeLeft > 0.0f) && m_coinPickup.current != 0.0f)
        {
            KyStatModifier modifier;
            modifier.stat = KyHash::Compute("deltadamage");
            modifier.SetFloat(m_coinPickup.current);
            KyStatModifierMessage::Remove(m_owner, &modifier);
            m_coinPickup.current = 0.0f;
        }
    }
}

void KyGun::OnHitEnemy()
{
    float time = 0.0f, stackMax = 0.0f;
    if (!(m_critPerHit.amount > 0.0f) || !GunL::Tunable(GunL::kTunableCritTime, time) ||
        !GunL::Tunable(GunL::kTunableCritStackMax, stackMax) || !(time > 0.0f) || !(stackMax > 0.0f))
        return;
    // A run-out stack counts from 0 again.
    const float running = m_critPerHit.timeLeft > 0.0f ? m_critPerHit.current : 0.0f;
    // An amount of 5 with a limit of 12 gives 5, 10 and 12 on successive hits, each of which
    // restarts the time.
    m_critPerHit.current = std::min(m_critPerHit.amount + running, stackMax);
    m_critPerHit.timeLeft = time;
    SendBonusUpdate(GunL::kMsgCritPerHitUpdated, m_critPerHit, GunL::kTunableCritTime);
}

void KyGun::OnCoinPickup()
{
    float time = 0.0f, maxPercent = 0.0f;
    if (!(m_coinPickup.amount > 0.0f) || !GunL::Tunable(GunL::kTunableCoinTime, time) ||
        !GunL::Tunable(GunL::kTunableCoinMax, maxPercent))
        return;
    const float running = m_coinPickup.timeLeft > 0.0f ? m_coinPickup.current : 0.0f;
    const float bonus = std::min(m_coinPickup.amount + running, maxPercent);
    m_coinPickup.timeLeft = time;
    // The growth of the bonus goes onto the owner as more damage.
    if (bonus > m_coinPickup.current)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute("deltadamage");
        // Adds just the difference, so the modifiers on the owner add up to current: with an
        // amount of 4, two pickups add 4 and 4, and TickBonuses later removes 8. At the limit
        // nothing is added.
        modifier.SetFloat(bonus - m_coinPickup.current);
        KyStatModifierMessage::Add(m_owner, &modifier);
    }
    // Stored after the difference was taken, since that needs the old value.
    m_coinPickup.current = bonus;
    SendBonusUpdate(GunL::kMsgCoinPickupUpdated, m_coinPickup, GunL::kTunableCoinTime);
}

void KyGun::SendBonusUpdate(uint32_t messageId, const KyGunDefs::tStackingBonus& bonus, uint32_t fullTime) const
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // A negative index means that the owner is not a player, and then nothing is sent.
    const int32_t player = KyGameEntityUtils::GetPlayerIndex(m_owner);
    if (manager == nullptr || player < 0)
        return;
    float full = 0.0f;
    KyGunDefs::tBonusUpdate update;
    // Share of the time still left: 3 of 4 seconds give 0.75. Without a usable full time it is 1.
    update.fraction = GunL::Tunable(fullTime, full) && full > 0.0f ? std::max(bonus.timeLeft, 0.0f) / full : 1.0f;
    update.active = bonus.timeLeft > 0.0f;
    update.playerIndex = player;
    KyEntityMessage message(messageId);
    // Points to a local, so receivers may use it only during the send.
    message.SetArgument(&update);
    manager->SendMsgToSubscribers(message);
}

void KyGun::PlaySound(const KyStringFixed<64>& name) const
{
    if (name.IsEmpty() || m_owner.IsNull())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, name.CStr(), true, false, false);
}

void KyGun::PlayReloadEmptySound() const { PlaySound(m_data.basicProjectile.sound.reloadempty); }

void KyGun::InformAmmo() const
{
    if (!m_reportsToHud || m_owner.IsNull() || KyEntityMgr::PeekInstance() == nullptr)
        return;
    // The count is limited to the clip, so the HUD never gets more rounds than the capacity beside
    // it.
    if (UsesClip())
        KyInformGunMessage::InformAmmo(m_owner, int32_t(std::min(m_ammo, GetClipCapacity())), int32_t(GetClipCapacity()));
    else if (IsPressureGun())
        KyInformGunMessage::InformAmmo(m_owner, KyInformGunMessage::GetPressurePercent(m_pressure), 100);
    else
        KyInformGunMessage::InformAmmo(m_owner, 0, 0);
}

void KyGun::DisplayReload(bool reloading) const
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (!m_reportsToHud || m_owner.IsNull() || manager == nullptr)
        return;
    // Receivers read a pointer to the player's handle.
    KyEntityHandle player = m_owner;
    KyEntityMessage message(GunL::kMsgDisplayReload);
    message.SetArgument(&player);
    message.SetResult(reloading);
    manager->SendMsgToSubscribers(message);
}

const char* KyGun::GetMuzzleClipName(uint32_t index) const
{
    // An index past the list or an empty name falls back to the default clip name.
    return index < m_data.muzzleclips.size() && !m_data.muzzleclips[index].IsEmpty()
               ? m_data.muzzleclips[index].CStr()
               : "muzzle";
}

bool KyGun::GetMuzzlePositionAt(uint32_t index, Math::KyVector2& out) const
{
    const KyEntity* owner = m_owner.Get();
    if (owner == nullptr)
        return false;
    // The owner's graphic answers where its muzzle clip is in the world; an
    // owner without that clip shoots from half a unit above its origin.
    Math::KyVector3 answer(0.0f, 0.0f, 0.0f);
    KyEntityMessage ask(GunL::kMsgNestedClipPos);
    ask.SetArgument(KyStringFixed<64>(GetMuzzleClipName(index)));
    // The receiver writes the position through this pointer.
    ask.SetResult(&answer);
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // An answer counts only if it was handled and both coordinates are finite, so a broken
    // transform can't place a shot at NaN.
    if (manager != nullptr && manager->SendMsg(m_owner, ask) == kMsgResultHandled && std::isfinite(answer.x) &&
        std::isfinite(answer.y))
    {
        out = Math::KyVector2(answer.x, answer.y);
        return true;
    }
    out = Math::KyVector2(owner->GetPosition().x, owner->GetPosition().y - 0.5f);
    return true;
}

void KyGun::WriteNetState(KyArmoryRemoteShootState& state) const
{
    // Replaces the top bit alone; the low seven bits of this byte keep what the caller put there.
    state.bytes[0] = uint8_t((state.bytes[0] & 0x7Fu) | (m_waveDescending ? 0x80u : 0u));
    // One byte holds the ammo, so 300 rounds travel as 255.
    state.bytes[1] = uint8_t(std::min<uint32_t>(m_ammo, 255u));
    state.bytes[2] = uint8_t(int8_t(std::clamp(m_cycleStep, -127, 127)));
    // The order has to match the field list in ApplyNetState, since the values are told apart by
    // position alone.
    const float values[KyArmoryRemoteShootState::kFractionCount] = {
        m_cooldown,    m_recoilUp,   m_recoilUpPeak, m_recoilDown,    m_recoilDownPeak,
        m_recoilDelay, m_reloadLeft, m_pressure,     m_pressureDelay, m_wavePhase};
    std::copy(std::begin(values), std::end(values), state.fractions);
}

void KyGun::ApplyNetState(const KyArmoryRemoteShootState& state)
{
    // Read before the fields are overwritten, to notice a reload that ends with this state.
    const bool wasReloading = m_reloadLeft > 0.0f;
    m_waveDescending = (state.bytes[0] & 0x80u) != 0;
    m_ammo = state.bytes[1];
    // The byte is read as signed, so 0xFF comes back as -1.
    m_cycleStep = int8_t(state.bytes[2]);
    float* fields[KyArmoryRemoteShootState::kFractionCount] = {
        &m_cooldown,    &m_recoilUp,   &m_recoilUpPeak, &m_recoilDown,    &m_recoilDownPeak,
        &m_recoilDelay, &m_reloadLeft, &m_pressure,     &m_pressureDelay, &m_wavePhase};
    for (uint32_t i = 0; i < KyArmoryRemoteShootState::kFractionCount; ++i)
        *fields[i] = state.fractions[i];
    // The received time has already ended the reload, so Tick will not see it end. The refill and
    // HUD messages happen here instead, and the full clip replaces the received ammo.
    if (wasReloading && !(m_reloadLeft > 0.0f))
    {
        m_ammo = GetClipCapacity();
        DisplayReload(false);
        InformAmmo();
    }
}
