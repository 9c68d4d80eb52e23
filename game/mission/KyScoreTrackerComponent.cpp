/*
 * Turns score events into a total and a common score, and runs the multiplier that raises them.
 * Damage and kill messages add progress, enough progress gains a multiplier level, and Tick lets
 * the level and the progress decay again. Methods ending in Locked expect the caller to hold
 * m_lock; the others take it in a short block, copy what they need to report and send after the
 * block ends. Thresholds and times come from the design data, which may be absent, so each user of
 * the settings handles null. Only the total score travels in snapshots.
 */
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "game/mission/KyLevelTrackerComponents.h"
#include "game/mission/KyLevelTrackerComponents_local.h"
#include "game/data/KyScoreDataManager.h"
#include "game/profile/KyInformScoreMessage.h"

namespace ScoreTracker
{
constexpr uint32_t kAddScore = KyHash::Compute("AddScore");
constexpr uint32_t kLevelLoaded = KyHash::Compute("InformLevelLoaded");
constexpr uint32_t kCalculateDifficulty = KyHash::Compute("CalculateDifficulty");
constexpr uint32_t kDeltaMultiplier = KyHash::Compute("InformDeltaScoreMultiplier");
constexpr uint32_t kHealthChange = KyHash::Compute("UpdateStatsHealthChange");
constexpr uint32_t kArmorDamage = KyHash::Compute("UpdateStatsArmorDamage");
constexpr uint32_t kDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kPauseDecay = KyHash::Compute("InformPauseMultiplierDecay");
constexpr uint32_t kDelayPercent = KyHash::Compute("SetMultiplayerMultiplierDelayPercent");
constexpr uint32_t kDecayPercent = KyHash::Compute("SetMultiplayerMultiplierDecayPercent");
// Used for both subscribing and unsubscribing; a message handled below but not listed here would
// not be subscribed to.
constexpr uint32_t kMessages[] = {kAddScore,    kLevelLoaded, kCalculateDifficulty, kDeltaMultiplier, kHealthChange,
                                  kArmorDamage, kDeath,       kPauseDecay,          kDelayPercent,    kDecayPercent};
constexpr float kDefaultScoreForMaxSpawns = 2000000.0f;
constexpr float kCommonScoreFull = 10000.0f;

const KyScoreDataManager* Store()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetScoreDataManager() : nullptr;
}
// Returns a pointer into the score store, not a copy, or null while the design data or its store
// is absent.
const KyScoreMultiplierData* Settings()
{
    const KyScoreDataManager* store = Store();
    return store != nullptr ? &store->GetMultiplierData() : nullptr;
}
// Truncates to whole percent: a common score of 10000 is 100, and 4950 gives 49. The barrier test
// compares these whole numbers and not the raw scores.
int32_t Percentage(uint64_t commonScore)
{
    return static_cast<int32_t>(static_cast<float>(commonScore) / kCommonScoreFull * 100.0f);
}
// Units per second that drain the whole amount in the given time: 200 over 4 seconds is 50. An
// amount or time that is not positive gives 1, which also avoids dividing by 0.
float Rate(float amount, float time) { return amount > 0.0f && time > 0.0f ? amount / time : 1.0f; }
// A percentage shortens a time: 25 gives 0.75, 100 gives 0, and a negative one lengthens it, -50
// giving 1.5.
float Factor(float percent) { return percent != 0.0f ? 1.0f - percent / 100.0f : 1.0f; }
void InformScore(uint64_t score, int32_t added, int32_t multiplier, float decayRatio, const KyEntityHandle& player)
{
    // The message takes the 64-bit score as two halves, low 32 bits first.
    KyInformScoreMessage::InformScore(static_cast<uint32_t>(score), static_cast<uint32_t>(score >> 32), added,
                                      multiplier, decayRatio, player);
}
// Both ends must be players and non-players as the rules ask.
bool PlayerHurtsNonPlayer(const KyEntityHandle& attacker, const KyEntityHandle& target)
{
    return KyGameEntityUtils::IsPlayerEntity(attacker) && !KyGameEntityUtils::IsPlayerEntity(target);
}
}  // namespace ScoreTracker

KY_DEFINE_TYPE_RECORD(KyScoreTrackerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyScoreTrackerComponent::Create() { return new (std::nothrow) KyScoreTrackerComponent(); }

KyComponentBase* KyScoreTrackerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyScoreTrackerComponent::Subscribe(bool subscribe)
{
    KyTrackerSubscribe(GetEntityHandle(), ScoreTracker::kMessages, std::size(ScoreTracker::kMessages), subscribe);
}

void KyScoreTrackerComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    Subscribe(true);
}

void KyScoreTrackerComponent::RemoveEntity()
{
    // Unsubscribes first, in the reverse order of PostInitialize.
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

void KyScoreTrackerComponent::ResetBarriers()
{
    KyScopedLock lock(m_lock);
    for (KyScoreTrackerComponentDefs::Barrier& barrier : m_barriers)
        barrier = KyScoreTrackerComponentDefs::Barrier{};
}

void KyScoreTrackerComponent::SetBarrier(int32_t index, int32_t value)
{
    // The unsigned comparison covers both ends at once, since -1 turns into 4294967295 and fails
    // the same test as 16.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kBarrierCount))
    {
        KyLog(kLogError, g_logChannelDefault, "KyScoreTrackerComponent::SetBarrier", "Invalid barrier index %d.", index);
        return;
    }
    KyScopedLock lock(m_lock);
    m_barriers[index].value = value;
}

KyScoreTrackerComponentDefs::Barrier KyScoreTrackerComponent::GetBarrier(int32_t index) const
{
    // A bad index yields the default barrier, {-1, active}, which looks the same as one that was
    // never set; unlike SetBarrier, nothing is logged.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kBarrierCount))
        return {};
    KyScopedLock lock(m_lock);
    return m_barriers[index];
}

uint64_t KyScoreTrackerComponent::GetScore() const
{
    KyScopedLock lock(m_lock);
    return m_score;
}
uint64_t KyScoreTrackerComponent::GetCommonScore() const
{
    KyScopedLock lock(m_lock);
    return m_commonScore;
}
void KyScoreTrackerComponent::SetCommonScore(uint64_t value)
{
    KyScopedLock lock(m_lock);
    m_commonScore = value;
}
int32_t KyScoreTrackerComponent::GetMultiplier() const
{
    KyScopedLock lock(m_lock);
    return m_multiplier;
}
int32_t KyScoreTrackerComponent::GetDisplayedMultiplier() const
{
    KyScopedLock lock(m_lock);
    return DisplayedMultiplierLocked();
}
float KyScoreTrackerComponent::GetDecayTimer() const
{
    KyScopedLock lock(m_lock);
    return m_decayTimer;
}

// Only the upper end is limited: 700 earned plus a bonus of 200 shows 800, while 100 with a bonus
// of -300 shows -200. Callers therefore test the result for its sign.
int32_t KyScoreTrackerComponent::DisplayedMultiplierLocked() const
{
    return std::min(m_multiplier + m_bonusMultiplier, kMaxMultiplier);
}

// Gives 0 without settings or with no decay time, so the division cannot meet a zero.
float KyScoreTrackerComponent::DecayRatioLocked(const KyScoreMultiplierData* settings) const
{
    return settings != nullptr && settings->decayTime > 0.0f ? m_decayTimer / settings->decayTime : 0.0f;
}

// Looks up the event, scales its points, adds them to both totals and then lets the barriers hold
// back the common score. All of it happens under one lock, so the score and percentage sent
// afterwards belong to the same event.
int32_t KyScoreTrackerComponent::HandleAddScoreMessage(uint32_t eventKey, const KyEntityHandle& player, float scale)
{
    const KyScoreDataManager* store = ScoreTracker::Store();
    if (store == nullptr)
        return kMsgResultNotHandled;
    const KyScoreEventData* event = store->FindScoreEvent(eventKey);
    if (event == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyScoreTrackerComponent::HandleAddScoreMessage",
              "Trying to add score to common score but failed, with event %u", eventKey);
        return kMsgResultNotHandled;
    }
    int32_t points = 0;
    int32_t displayed = 0;
    float decayRatio = 0.0f;
    uint64_t score = 0;
    int32_t percentage = 0;
    {
        KyScopedLock lock(m_lock);
        points = static_cast<int32_t>(static_cast<float>(event->value) * scale);
        displayed = DisplayedMultiplierLocked();
        if (displayed > 0)
        {
            // A displayed multiplier of 100 doubles the points. With a value of 150 and a scale of
            // 0.5, points is 75; at a displayed 200 it becomes 3 * 75 = 225. The added 0.5 rounds
            // to the nearest whole for positive points before the cast truncates.
            if (event->applyMultiplier)
                points = static_cast<int32_t>((static_cast<float>(displayed) / 100.0f + 1.0f) * points + 0.5f);
            decayRatio = DecayRatioLocked(&store->GetMultiplierData());
        }
        // A negative event never takes a total below 0 (the totals are unsigned).
        const auto addClamped = [points](uint64_t total) {
            // The sum is signed so that a loss can be seen: 50 plus -80 gives -30 and then 0,
            // where unsigned arithmetic would wrap.
            const int64_t sum = static_cast<int64_t>(total) + points;
            return sum < 0 ? uint64_t(0) : static_cast<uint64_t>(sum);
        };
        m_score = addClamped(m_score);
        m_changed = 1;

        const uint64_t next = addClamped(m_commonScore);
        // Both percentages are taken before m_commonScore is replaced, because the barrier test
        // needs the step from old to new.
        const int32_t oldPercent = ScoreTracker::Percentage(m_commonScore);
        const int32_t newPercent = ScoreTracker::Percentage(next);
        m_commonScore = next;
        for (KyScoreTrackerComponentDefs::Barrier& barrier : m_barriers)
        {
            // A barrier counts as crossed when the old percentage is below it and the new one
            // reaches or passes it: going from 4950 to 5250 is 49 to 52 and crosses a barrier at
            // 50. Unset barriers hold -1 and cannot match, as percentages start at 0.
            if (barrier.active == 0 || !(oldPercent < barrier.value && barrier.value <= newPercent))
                continue;
            if (event->unlockBarrier)
                barrier.active = 0;
            else
                m_commonScore = static_cast<uint64_t>(static_cast<float>(barrier.value) / 100.0f * 10000.0f) - 2;
            // One event deals with one barrier at most, the first match by index, even when its
            // step passes several.
            break;
        }
        score = m_score;
        // Read again from the stored score, since a barrier may have pulled it back below
        // newPercent.
        percentage = ScoreTracker::Percentage(m_commonScore);
    }
    ScoreTracker::InformScore(score, points, displayed, decayRatio, player);
    KyInformProgressMessage::Send(percentage);
    return kMsgResultHandled;
}

void KyScoreTrackerComponent::IncreaseMultiplierLocked(const KyScoreMultiplierData& settings)
{
    m_multiplier += 100;
    // A new level gets the delay on top of the decay time. With a delay of 2, a decay of 8 and a
    // decay percentage of 25 the timer starts at 10 * 0.75 = 7.5 seconds.
    m_decayTimer = (settings.delayTime + settings.decayTime) * ScoreTracker::Factor(m_multiplayerDecayPercent);
    // Both kinds of progress restart, so damage left over from a level gained by kills does not
    // count towards the next one.
    m_damageProgress = 0.0f;
    m_killProgress = 0.0f;
}

void KyScoreTrackerComponent::RefreshDecayTimerLocked(const KyScoreMultiplierData& settings)
{
    // The maximum means a refresh can lengthen the timer but not shorten it, for instance while
    // the longer time of a fresh level is still running.
    m_decayTimer = std::max(m_decayTimer, settings.decayTime * ScoreTracker::Factor(m_multiplayerDecayPercent));
}

// Expects the new progress to be added already. With start 100, increment 200 and refresh 50,
// progress of 120 gains the first level and resets to 0; later 60 only refreshes the timer and is
// kept, and 200 gains the next level.
bool KyScoreTrackerComponent::AdvanceProgressLocked(const KyScoreMultiplierData& settings, float progress,
                                                    float start, float increment, float refresh)
{
    // From zero only the start threshold counts; below it there is no timer to refresh.
    if (m_multiplier <= 0)
    {
        if (progress < start)
            return false;
        IncreaseMultiplierLocked(settings);
        return true;
    }
    if (progress >= increment)
    {
        // The limit looks at the earned multiplier without the bonus. At the limit, full progress
        // is spent on a refresh, and the false result keeps the caller from reporting a gain.
        if (m_multiplier < kMaxMultiplier)
        {
            IncreaseMultiplierLocked(settings);
            return true;
        }
        RefreshDecayTimerLocked(settings);
        m_damageProgress = 0.0f;
        m_killProgress = 0.0f;
        return false;
    }
    if (progress >= refresh)
        RefreshDecayTimerLocked(settings);
    return false;
}

// Call without the lock, after the gaining block has released it. The values are read afresh, so
// they may already include a change made in between.
void KyScoreTrackerComponent::ReportLevelGained()
{
    uint64_t score = 0;
    int32_t displayed = 0;
    {
        KyScopedLock lock(m_lock);
        score = m_score;
        displayed = DisplayedMultiplierLocked();
    }
    ScoreTracker::InformScore(score, 0, displayed, 1.0f, KyEntityHandle());
    // The level sent is the whole hundreds, 250 giving 2. A negative bonus can bring it down to 0,
    // and then no increase is announced.
    if (displayed / 100 > 0)
        KyInformScoreMessage::InformMultiplierIncrease(displayed / 100);
}

void KyScoreTrackerComponent::AddDamageProgress(float amount)
{
    const KyScoreMultiplierData* settings = ScoreTracker::Settings();
    if (settings == nullptr)
        return;
    bool gained = false;
    {
        KyScopedLock lock(m_lock);
        // Each hit restarts the delay, so damage progress starts to drain only after a pause in
        // the damage.
        m_damageDelayTimer = settings->damageDelay * ScoreTracker::Factor(m_multiplayerDelayPercent);
        m_damageProgress += amount;
        gained = AdvanceProgressLocked(*settings, m_damageProgress, settings->damageStart, settings->damageIncrement,
                                       settings->damageRefresh);
    }
    if (gained)
        ReportLevelGained();
}

void KyScoreTrackerComponent::AddKillProgress()
{
    const KyScoreMultiplierData* settings = ScoreTracker::Settings();
    if (settings == nullptr)
        return;
    bool gained = false;
    {
        KyScopedLock lock(m_lock);
        const float delayFactor = ScoreTracker::Factor(m_multiplayerDelayPercent);
        // A kill restarts both delays and so protects the damage progress as well, whereas damage
        // restarts only its own.
        m_damageDelayTimer = settings->damageDelay * delayFactor;
        m_killDelayTimer = settings->killDelay * delayFactor;
        m_killProgress += 1.0f;
        gained = AdvanceProgressLocked(*settings, m_killProgress, static_cast<float>(settings->killStart),
                                       static_cast<float>(settings->killIncrement),
                                       static_cast<float>(settings->killRefresh));
    }
    if (gained)
        ReportLevelGained();
}

// Drains towards 0 the progress not yet turned into a level. The start rates apply while there is
// no multiplier and the increment rates afterwards, matching the threshold the progress is working
// towards.
void KyScoreTrackerComponent::DecayProgressLocked(const KyScoreMultiplierData* settings, bool useStartRates, float dt)
{
    float killRate = 1.0f;
    float damageRate = 1.0f;
    if (settings != nullptr)
    {
        killRate = useStartRates ? ScoreTracker::Rate(float(settings->killStart), settings->killTime)
                                 : ScoreTracker::Rate(float(settings->killIncrement), settings->killTime);
        damageRate = useStartRates ? ScoreTracker::Rate(settings->damageStart, settings->damageTime)
                                   : ScoreTracker::Rate(settings->damageIncrement, settings->damageTime);
    }
    // The delay runs out first, and the step in which it ends drains nothing yet. After that, a
    // rate of 50 and a step of 0.1 seconds take 5 from the progress, stopping at 0.
    const auto drain = [dt](float& timer, float& progress, float rate) {
        if (timer > 0.0f)
            timer -= dt;
        else
            progress = progress - rate * dt > 0.0f ? progress - rate * dt : 0.0f;
    };
    drain(m_damageDelayTimer, m_damageProgress, damageRate);
    drain(m_killDelayTimer, m_killProgress, killRate);
}

void KyScoreTrackerComponent::UpdateMultiplier(float dt)
{
    const KyScoreMultiplierData* settings = ScoreTracker::Settings();
    uint64_t score = 0;
    int32_t displayed = 0;
    float decayRatio = 0.0f;
    {
        KyScopedLock lock(m_lock);
        // Without an earned multiplier there is no decay timer to run, so only the progress drains
        // and no score message goes out, whatever the bonus is.
        if (m_multiplier <= 0)
        {
            DecayProgressLocked(settings, true, dt);
            return;
        }
        if (m_pauseTimer > 0.0f)
            m_pauseTimer -= dt;
        // Tested again after the countdown, so the step that ends a pause already takes its full
        // dt from the decay timer.
        if (m_pauseTimer <= 0.0f)
        {
            m_decayTimer -= dt;
            if (m_decayTimer <= 0.0f)
            {
                if (settings != nullptr && settings->decayAmount * 100 > 0)
                {
                    // Removes the negative overrun, so the timer reads 0 if the multiplier is lost
                    // entirely.
                    m_decayTimer = 0.0f;
                    // decayAmount counts levels: with 1, a multiplier of 300 falls to 200 and the
                    // timer is refilled for the next fall. Without settings or a positive amount,
                    // the branch below drops the whole multiplier at once.
                    const int32_t next = m_multiplier - settings->decayAmount * 100;
                    m_multiplier = next > 0 ? next : 0;
                    if (m_multiplier > 0)
                        RefreshDecayTimerLocked(*settings);
                }
                else
                {
                    m_multiplier = 0;
                    m_decayTimer = 0.0f;
                }
            }
        }
        DecayProgressLocked(settings, false, dt);
        score = m_score;
        displayed = DisplayedMultiplierLocked();
        decayRatio = DecayRatioLocked(settings);
    }
    // A negative bonus can push the displayed value below 0, and nothing is reported then.
    if (displayed >= 0)
        ScoreTracker::InformScore(score, 0, displayed, decayRatio, KyEntityHandle());
}

int32_t KyScoreTrackerComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace ScoreTracker;
    const uint32_t id = message.GetId();
    if (id == kAddScore)
    {
        const KyAddScoreMessage::tAddScoreInfo* info = KyAddScoreMessage::GetAddScoreInfo(message);
        if (info == nullptr)
            return kMsgResultNotHandled;
        return HandleAddScoreMessage(info->scoreName.GetValue(), info->scorer, info->multiplier);
    }
    if (id == kLevelLoaded)
    {
        {
            // Clears the total, the multiplier with its bonus, the timers and the progress. The
            // common score, the barriers and the two multiplayer percentages keep their values.
            KyScopedLock lock(m_lock);
            m_score = 0;
            m_bonusMultiplier = m_multiplier = 0;
            m_pauseTimer = m_decayTimer = 0.0f;
            m_damageProgress = m_killProgress = 0.0f;
            m_damageDelayTimer = m_killDelayTimer = 0.0f;
        }
        InformScore(0, 0, 0, 0.0f, KyEntityHandle());
        return kMsgResultHandled;
    }
    if (id == kCalculateDifficulty)
    {
        float divisor = kDefaultScoreForMaxSpawns;
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
            if (const KyAiDirectorSettings* director = design->GetAiDirectorSettings())
                if (director->maxenemies.scoreformaxspawns != 0)
                    divisor = static_cast<float>(director->maxenemies.scoreformaxspawns);
        // The answer goes back in the message itself as a share from 0 to 1: a score of 500000
        // against 2000000 gives 0.25, and anything past the divisor gives 1.
        message.SetArgument<float>(std::clamp(static_cast<float>(GetScore()) / divisor, 0.0f, 1.0f));
        return kMsgResultHandled;
    }
    if (id == kDeltaMultiplier)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const int32_t delta = message.GetArgument<int32_t>();
        uint64_t score = 0;
        int32_t displayed = 0;
        float decayRatio = 0.0f;
        {
            KyScopedLock lock(m_lock);
            // The bonus is kept apart from the earned multiplier, so decay does not wear it down
            // and a later negative delta can take it back exactly.
            m_bonusMultiplier += delta;
            score = m_score;
            displayed = DisplayedMultiplierLocked();
            decayRatio = DecayRatioLocked(Settings());
        }
        InformScore(score, 0, displayed, decayRatio, KyEntityHandle());
        // Only a gain of at least a full level is announced; smaller or negative deltas just
        // update the score display.
        if (delta >= 100 && displayed / 100 > 0)
            KyInformScoreMessage::InformMultiplierIncrease(displayed / 100);
        return kMsgResultHandled;
    }
    if (id == kHealthChange)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyUpdateStatsMessage::tHealthChangeInfo* info = KyUpdateStatsMessage::ReadHealthChange(message);
        // Only a wound that leaves the target alive counts here, so a killing blow adds no damage
        // progress and is counted through the death message. A fall from 100 to 70 adds 30.
        if (info != nullptr && info->newHealth > 0.0f && info->oldHealth > info->newHealth &&
            PlayerHurtsNonPlayer(info->source, info->changed))
            AddDamageProgress(info->oldHealth - info->newHealth);
        return kMsgResultHandled;
    }
    if (id == kArmorDamage)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyUpdateStatsMessage::tArmorDamageInfo* info = KyUpdateStatsMessage::ReadArmorDamage(message);
        if (info != nullptr && info->flag && info->amount > 0.0f && PlayerHurtsNonPlayer(info->first, info->second))
            AddDamageProgress(info->amount);
        return kMsgResultHandled;
    }
    if (id == kDeath)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyUpdateStatsMessage::tDeathInfo* info = KyUpdateStatsMessage::ReadDeath(message);
        if (info != nullptr && PlayerHurtsNonPlayer(info->killer, info->dying))
            AddKillProgress();
        return kMsgResultHandled;
    }
    if (id == kPauseDecay)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyScoreMultiplierData* settings = Settings();
        const int32_t type = static_cast<int32_t>(KyInformScoreMessage::GetPauseType(message));
        KyScopedLock lock(m_lock);
        if (m_multiplier > 0 && settings != nullptr)
        {
            const float pause = type == 0 ? settings->pauseReload : type == 1 ? settings->pauseObjective : 0.0f;
            // Pauses do not add up; the longer one wins. Types other than 0 and 1 give 0 and leave
            // a running pause alone, and with no multiplier the request is dropped because nothing
            // is decaying.
            m_pauseTimer = std::max(m_pauseTimer, pause);
        }
        return kMsgResultHandled;
    }
    // The new percentage works from the next time a timer is set; timers already running keep
    // their remaining time.
    if (id == kDelayPercent || id == kDecayPercent)
    {
        KyScopedLock lock(m_lock);
        (id == kDelayPercent ? m_multiplayerDelayPercent : m_multiplayerDecayPercent) = message.GetArgument<float>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KyScoreTrackerComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (GetSerial() == 0)
        return false;
    KyScopedLock lock(m_lock);
    // Mode 0 writes the score even when unchanged. In other modes an unchanged score writes
    // nothing and returns false.
    if (mode != 0 && m_changed == 0)
        return false;
    m_changed = 0;
    stream.WriteU8(static_cast<uint8_t>(GetSerial()));
    stream.WriteU64(m_score);
    return true;
}

bool KyScoreTrackerComponent::FromSnapshot(KyInputStream& stream)
{
    const uint64_t score = stream.ReadU64();
    KyScopedLock lock(m_lock);
    // Takes over the received total without setting m_changed or sending a message; the multiplier
    // and the common score are not touched.
    m_score = score;
    return true;
}
