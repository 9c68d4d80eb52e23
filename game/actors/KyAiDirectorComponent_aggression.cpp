// The AI director's aggression: the rises by score and by time, the danger
// sounds and the stat modifiers that new enemies receive.
#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyNodeMapAggression.h"
#include "game/online/KyGameServices.h"
#include "engine/media/KyAudioLibrary.h"


namespace
{
// Thresholds are whole numbers, so a span at or below this is zero or negative. Both users then
// take the progress as 0 and skip the division.
constexpr float kAggressionSpanEpsilon = 1e-6f;
// Indexed directly by level, with level 0 playing the first entry. The bound tested in
// PlayAggressionLevelSound has to match the number of entries.
constexpr const char* kDangerSounds[] = {"sound_danger_level_01", "sound_danger_level_02", "sound_danger_level_03",
                                         "sound_danger_level_04", "sound_danger_level_05"};

using AggLevels = std::vector<KyAiAggressionLevel>;

// Has the same signature as AggScoreThreshold so that either can be handed to AggUpdateMeter. A
// result of -1 means the level can't be reached by this measure.
int32_t AggTimeThreshold(const AggLevels& levels, size_t index)
{
    return levels[index].GetTimeThreshold();
}

int32_t AggScoreThreshold(const AggLevels& levels, size_t index)
{
    return levels[index].scorethreshold;
}

// The meter's progress from the current level towards the next one.
template <class Threshold>
void AggUpdateMeter(const KyAiDirectorSettings* settings, uint32_t level, float x, float& meter, Threshold threshold)
{
    if (settings == nullptr)
        return;
    const AggLevels& levels = settings->aggressionlevels;
    // The last level has no next one to measure against, so the meter keeps the value it has.
    if (levels.size() < 2 || size_t(level) + 1 >= levels.size())
        return;
    const int32_t next = threshold(levels, level + 1);
    int32_t cur = threshold(levels, level);
    if (next == -1 || cur == -1)
        return;
    // A negative threshold other than -1 counts as a start at 0.
    cur = std::max(cur, 0);
    const float span = static_cast<float>(next - cur);
    // With thresholds 100 for level 1 and 300 for level 2, x = 150 gives 50 / 200 = 0.25, so the
    // meter is offered 1.25.
    const float f = span > kAggressionSpanEpsilon ? std::clamp((x - static_cast<float>(cur)) / span, 0.0f, 1.0f) : 0.0f;
    // Score and time both feed this one meter. Taking the maximum lets the measure that is further
    // along win and keeps the other from pulling it back.
    meter = std::max(meter, static_cast<float>(level) + f);
}

// The highest position time alone may reach for the players' difficulty.
float AggDifficultyCap(const KyAiDirectorSettings* settings)
{
    // Without settings the caller's position stays 0, which is below this fallback, so
    // AdjustAggressionForTime doesn't enter the branch that dereferences the settings.
    return settings != nullptr ? KyNodeMapAggression::GetDifficultyCap(KyGameServices::Get().m_userManager, *settings)
                               : 4.0f;
}

void AggInformLevelChange(uint32_t level)
{
    KyEntityMessage change(KyAiDirectorLocal::kMsgInformAggressionLevelChange);
    change.SetArgument(level);
    KyAiDirectorLocal::SendToSubscribers(change);
}


// a mixed towards b by f; a stat without float or integer metadata keeps a.
KyStatModifier AggMix(const KyStatModifier& a, const KyStatModifier& b, float f)
{
    KyStatModifier out = a;
    // A failed call may have left anything in out, so it is set back to a.
    if (!KyStatModifier::Interpolate(a, b, out, f))
        out = a;
    return out;
}

// Takes the place of a stat that only one of two neighbouring levels has, so the stat fades in or
// out instead of jumping.
KyStatModifier AggZero(uint32_t stat)
{
    KyStatModifier zero;
    zero.stat = stat;
    zero.SetInt(0);  // the same bits as 0.0f
    return zero;
}

// The pointer refers into the list and is valid only while the list isn't changed.
const KyStatModifier* AggFindStat(const std::vector<KyStatModifier>& list, uint32_t stat)
{
    for (const KyStatModifier& m : list)
        if (m.stat == stat)
            return &m;
    return nullptr;
}
}  // namespace

void KyAiDirectorComponent::StartAggression()
{
    const KyNodeMapAggression::StartingAggression start =
        KyNodeMapAggression::ComputeStartingAggression(KyGameServices::Get().m_userManager, m_settings, 0);
    // The clock compared with the time thresholds is this base plus m_aggressionTime, which is why
    // the latter restarts at 0.
    m_aggressionTimeBase = start.time;
    m_aggressionLevel = start.level;
    m_aggressionTime = 0.0f;
    m_aggressionDelay = m_settings != nullptr ? m_settings->initialaggressiondelay : 0.0f;
    // A plain assignment, unlike the maximum in AggUpdateMeter, so a restart can lower the meter.
    m_aggressionMeter = static_cast<float>(start.level);
}

void KyAiDirectorComponent::AdjustAggressionForScore(int64_t score)
{
    if (IsAggressionOn() && m_settings != nullptr && !m_settings->aggressionlevels.empty())
    {
        const AggLevels& levels = m_settings->aggressionlevels;
        // Rises by at most one reached level per call. With thresholds 0, 100 and 200, a score of
        // 250 at level 0 gives level 1 now and level 2 on the next call. Levels marked -1 are
        // passed over.
        for (size_t i = size_t(m_aggressionLevel) + 1; i < levels.size(); ++i)
        {
            const int32_t threshold = AggScoreThreshold(levels, i);
            if (threshold == -1 || score < int64_t(threshold))
                continue;
            KyLog(kLogDebug, g_logChannelDefault, "KyAiDirectorComponent::AdjustAggressionForScore",
                  "Aggression level increased to %d due to score.", int32_t(i));
            m_aggressionLevel = static_cast<uint32_t>(i);
            m_aggressionMeter = static_cast<float>(i);
            PlayAggressionLevelSound(m_aggressionLevel);
            AggInformLevelChange(m_aggressionLevel);
            break;
        }
    }
    AggUpdateMeter(m_settings, m_aggressionLevel, static_cast<float>(static_cast<double>(score)), m_aggressionMeter,
                AggScoreThreshold);
}

void KyAiDirectorComponent::AdjustAggressionForTime(float dt)
{
    bool delayActive = m_aggressionDelay > 0.0f;
    const bool on = IsAggressionOn();
    const AggLevels* levels = m_settings != nullptr ? &m_settings->aggressionlevels : nullptr;
    const size_t count = levels != nullptr ? levels->size() : 0;
    if (on)
    {
        if (delayActive)
        {
            m_aggressionDelay -= dt;
            // Tested again so that the call in which the delay runs out already counts its dt as
            // aggression time.
            delayActive = m_aggressionDelay > 0.0f;
        }
        if (!delayActive)
        {
            // A trial value: m_aggressionTime is changed only once the position has been checked
            // against the cap.
            const float t = m_aggressionTimeBase + m_aggressionTime + dt;
            float pos = 0.0f;
            // Searches from the top for the highest level reached. The test comes before the
            // decrement, so index 0 is visited and the unsigned index doesn't wrap inside the
            // loop.
            for (size_t i = count; i-- > 0;)
            {
                const int32_t threshold = AggTimeThreshold(*levels, i);
                if (threshold != -1 && t >= static_cast<float>(threshold))
                {
                    pos = static_cast<float>(i);
                    break;
                }
            }
            const size_t posIndex = static_cast<size_t>(static_cast<int32_t>(pos));
            if (count >= 2 && posIndex + 1 < count && AggTimeThreshold(*levels, posIndex + 1) != -1)
            {
                const int32_t cur = std::max(AggTimeThreshold(*levels, posIndex), 0);
                const float span = static_cast<float>(AggTimeThreshold(*levels, posIndex + 1) - cur);
                if (span > kAggressionSpanEpsilon)
                    pos += std::clamp((t - static_cast<float>(cur)) / span, 0.0f, 1.0f);
            }
            const float cap = AggDifficultyCap(m_settings);
            if (pos >= cap)
                m_aggressionTime = KyNodeMapAggression::GetCapTime(*m_settings, cap) - m_aggressionTimeBase;
            else
                m_aggressionTime += dt;
        }
    }
    // Read after the cap was applied, so the level check and the meter don't see the uncapped
    // trial time.
    const float t2 = m_aggressionTimeBase + m_aggressionTime;
    if (on && !delayActive && count > 0)
    {
        for (size_t i = size_t(m_aggressionLevel) + 1; i < count; ++i)
        {
            const int32_t threshold = AggTimeThreshold(*levels, i);
            if (threshold == -1 || t2 < static_cast<float>(threshold))
                continue;
            KyLog(kLogDebug, g_logChannelDefault, "KyAiDirectorComponent::AdjustAggressionForTime",
                  "Aggression level increased to %u due to time.", unsigned(i));
            m_aggressionLevel = static_cast<uint32_t>(i);
            PlayAggressionLevelSound(m_aggressionLevel);
            AggInformLevelChange(m_aggressionLevel);
            break;
        }
    }
    AggUpdateMeter(m_settings, m_aggressionLevel, t2, m_aggressionMeter, AggTimeThreshold);
}

void KyAiDirectorComponent::PlayAggressionLevelSound(uint32_t level) const
{
    KyEntityMessage visible(KyAiDirectorLocal::kMsgIsAggressionMeterVisible);
    visible.SetArgument(true);
    // The argument goes out as true and is read back below, so the sound counts as allowed unless
    // a subscriber changes it.
    KyAiDirectorLocal::SendToSubscribers(visible);
    if (!IsAggressionOn() || level >= 5 || !visible.GetArgument<bool>())
        return;
    KyAudioUtils::PlaySound(kDangerSounds[level], KySoundParams());
}

void KyAiDirectorComponent::GetAggressionModifiers(std::vector<KyStatModifier>& list) const
{
    if (!IsAggressionOn() || m_settings == nullptr || m_settings->aggressionlevels.empty())
        return;
    const AggLevels& levels = m_settings->aggressionlevels;
    // The offset is drawn anew on each call, so enemies created at the same meter value can get
    // different strengths.
    float x = m_aggressionMeter + KyRandNumManager::GetInstance()->RandRange(-0.25f, 0.25f);
    x = x < 0.0f ? 0.0f : std::min(x, static_cast<float>(levels.size() - 1));
    const uint32_t i = static_cast<uint32_t>(x);
    const float f = std::clamp(x - static_cast<float>(i), 0.0f, 1.0f);
    const KyAiAggressionLevel& a = levels[i];
    // At the last level both ends are the same entry, and the clamp on x makes f 0.
    const KyAiAggressionLevel& b = size_t(i) + 1 < levels.size() ? levels[i + 1] : levels[i];
    for (const KyStatModifier& ma : a.modifiers)
    {
        const KyStatModifier* mb = AggFindStat(b.modifiers, ma.stat);
        AddOrCombineModifierToList(list, AggMix(ma, mb != nullptr ? *mb : AggZero(ma.stat), f));
    }
    // The first pass covered the stats of a, shared ones included; this one adds those found only
    // in b, so no shared stat is added twice.
    for (const KyStatModifier& mb : b.modifiers)
        if (AggFindStat(a.modifiers, mb.stat) == nullptr)
        {
            const KyStatModifier zero = AggZero(mb.stat);
            KyStatModifier out = zero;
            if (!KyStatModifier::Interpolate(zero, mb, out, f))
                out = zero;
            AddOrCombineModifierToList(list, out);
        }
}

void KyAiDirectorComponent::AddOrCombineModifierToList(std::vector<KyStatModifier>& list, const KyStatModifier& modifier)
{
    // Value types of the stat metadata: 0 float, 1 integer.
    const int32_t type = KyStatModifier::GetParamType(modifier.stat);
    // A negative type means the stat has no usable metadata, so the modifier is dropped.
    if (type < 0)
        return;
    static const uint32_t kFrameStats[] = {KyHash::Compute("headframe"), KyHash::Compute("shoulderframe"),
                                           KyHash::Compute("backpackframe")};
    // These stats are appended as separate entries and never summed, so the list may hold several
    // for one stat.
    if (std::find(std::begin(kFrameStats), std::end(kFrameStats), modifier.stat) != std::end(kFrameStats))
    {
        list.push_back(modifier);
        return;
    }
    // Other stats are summed into their existing entry: an integer 2 followed by 3 leaves one
    // entry of 5.
    for (KyStatModifier& entry : list)
    {
        if (entry.stat != modifier.stat)
            continue;
        if (type == 0)
            entry.SetFloat(entry.GetFloat() + modifier.GetFloat());
        else if (type == 1)
            entry.SetInt(entry.GetInt() + modifier.GetInt());
        else
            KyLog(kLogWarning, g_logChannelDefault, "KyAiDirectorComponent::AddOrCombineModifierToList",
                  "tried adding modifier to list, but data type was invalid!");
        return;
    }
    list.push_back(modifier);
}
