// The objective playlist: installing it, choosing the next template and
// advancing when an objective ends.
#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/data/KyLevelModifierChanceDataManager.h"

namespace
{
// IsBlacklisted and both install methods log under this name too, since they run as parts of
// handling that message.
constexpr const char* kChoiceInstall = "KyGameObjectiveManager::HandleSetObjectivePlaylistMessage";
constexpr const char* kChoiceChoose = "KyGameObjectiveManager::ChooseNextObjectiveTemplate";

bool ChoiceContains(const std::vector<uint32_t>& list, uint32_t id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

// An element's level bounds: both 0 or less, or the level inside them.
bool ChoiceLevelFits(const KyGameObjectiveDataTypes::KyObjectiveSetElement& element, int32_t level)
{
    // Each bound is tested by itself, and a bound of 0 or less is open. With a minimum of 3 and a
    // maximum of 0, level 2 is rejected and level 3 and above fit.
    return (element.minPerfLevel <= 0 || level >= element.minPerfLevel) &&
           (element.maxPerfLevel <= 0 || level <= element.maxPerfLevel);
}
}  // namespace

// Doesn't stop at the first match: an objective that spawns two blacklisted types logs two lines,
// and the result is the same.
bool KyGameObjectiveManager::IsBlacklisted(const KyGameObjectiveTemplate& objective, const char* id) const
{
    bool blacklisted = false;
    for (uint32_t category : m_categoryBlacklist)
        if (objective.SpawnsEnemyType(category))
        {
            KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall,
                  "Ignoring objective '%s' because it utilized spawn rules that are blacklisted for this level.", id);
            blacklisted = true;
        }
    return blacklisted;
}

// Stores the seed, settles the playlist name, fills the pool or the sequence, then generates the
// playlist's level modifiers and records its award events. It returns handled even when the
// playlist is unknown.
int32_t KyGameObjectiveManager::HandleSetObjectivePlaylistMessage(KyEntityMessage& message)
{
    const KyLevelSetObjectivePlaylistStruct payload = message.GetArgument<KyLevelSetObjectivePlaylistStruct>();
    m_seed = payload.seed;
    KyStringFixed<64> name = payload.name;
    // A name set by a level modifier takes precedence over the one in the message. The seed still
    // comes from the message.
    if (m_playlistOverride.Length() > 0)
    {
        name = m_playlistOverride;
        KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall,
              "Using objective playlist '%s' (overridden by level modifier)", name.CStr());
    }
    else
        KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall, "Using objective playlist '%s'", name.CStr());
    double performance = 0.0;
    int32_t level = 1;
    if (m_runQueries.performance == nullptr || !m_runQueries.performance(performance, level))
    {
        // Set again because the query may have written to its outputs before it returned false.
        performance = 0.0;
        level = 1;
    }
    KyScopedLock lock(m_lock);
    m_playlistName = name;
    const KyGameObjectiveDataTypes::KyObjectivePlaylist* playlist = m_store->FindPlaylist(name.CStr());
    if (playlist == nullptr)
    {
        // A level without a playlist (the tutorial names none) has no
        // objectives: the choice of an earlier level must not carry over.
        m_randomPool.clear();
        m_sequence.clear();
        m_sequenceIndex = -1;
        m_rotatingIndex = -1;
        return kMsgResultHandled;
    }
    // Mode 1 plays the entries in their written order; any other value is treated as random.
    if (playlist->mode == 1)
        InstallSequential(*playlist, level);
    else
        InstallRandom(*playlist, performance, level);
    if (!playlist->modifierSets.empty())
    {
        KyRandNumGenerator<KyRandomSeed> generator;
        // The modifiers get a generator of their own, started from the level's seed. The number of
        // draws made while the pool was filled therefore doesn't change which modifiers come out.
        generator.Reseed(m_seed);
        for (const KyGameObjectiveDataTypes::KyLevelModifierSet& set : playlist->modifierSets)
            for (const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& entry : set)
            {
                KyLevelModifier modifier;
                // An entry without an instance list passes the invalid hash as its key, so that an
                // empty name isn't hashed as if it were a real list.
                const uint32_t listKey = entry.instancelist.Length() > 0 ? KyHash::Compute(entry.instancelist.CStr())
                                                                         : KyHash::kInvalid;
                if (KyLevelModifier::GenerateLevelModifier(modifier, generator, m_categoryBlacklist,
                                                           KyHash::Compute(entry.name.CStr()), entry.instance.CStr(),
                                                           listKey, -1, {}, {}, false, uint32_t(payload.valueA),
                                                           uint32_t(payload.valueB)))
                    KyLevelModifier::SendApply(modifier);
            }
    }
    // The hashes are replaced when the playlist names events; one that names none leaves the
    // present list as it is.
    if (!playlist->awardEvents.empty())
    {
        m_awardEvents.clear();
        for (const KyStringFixed<64>& event : playlist->awardEvents)
            m_awardEvents.push_back(KyHash::Compute(event.CStr()));
    }
    return kMsgResultHandled;
}

// Fills the pool in three steps: collect the entries that pass the tests, fall back to those that
// only lacked performance, then shuffle by template weight with the level's seed. Expects m_lock
// to be held by the caller. ChooseNextObjectiveTemplate later walks the shuffled pool in order.
void KyGameObjectiveManager::InstallRandom(const KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist,
                                           double performance, int32_t level)
{
    KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall, "Initializing random objective playlist");
    m_randomPool.clear();
    std::vector<uint32_t> lowPerformance;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(m_seed);
    // Entries past the capacity of 64 are dropped. Duplicates are let in, so an id that the
    // playlist lists twice takes two places.
    auto addToPool = [&](uint32_t id) {
        if (m_randomPool.size() < kMaxRandomPool)
            m_randomPool.push_back(id);
    };
    // 0: may enter; 1: missing, blacklisted or pruned; 2: below the performance required.
    auto test = [&](const KyStringFixed<64>& id) -> int32_t {
        const KyGameObjectiveTemplate* objective = m_store->FindTemplate(KyHash::Compute(id.CStr()));
        if (objective == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kChoiceInstall,
                  "Objective template in limit list '%s' is not a valid template", id.CStr());
            return 1;
        }
        const double required = objective->GetParams().performanceRequired;
        // A requirement of 0 or less never blocks. With 1.5 required, a performance of 1.2 gives
        // code 2 and one of 1.5 passes.
        if (required > 0.0 && required > performance)
        {
            KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall,
                  "Ignoring objective '%s' because performance required %f > current performance %f", id.CStr(),
                  required, performance);
            // Kept aside for the case that nothing else qualifies. It has the pool's own limit
            // because it may become the pool as a whole.
            if (lowPerformance.size() < kMaxRandomPool)
                lowPerformance.push_back(KyHash::Compute(id.CStr()));
            return 2;
        }
        return IsBlacklisted(*objective, id.CStr()) ? 1 : 0;
    };
    // entryKinds gives the order across two separate arrays, and each array has its own cursor.
    // Kinds {0, 1, 0} read objectiveIds[0], objectiveSets[0] and objectiveIds[1]. A cursor moves
    // on even when its entry is rejected, or the later kinds would be paired with the wrong
    // entries.
    size_t single = 0, set = 0;
    for (uint32_t kind : playlist.entryKinds)
    {
        if (kind == 0 && single < playlist.objectiveIds.size())
        {
            const KyStringFixed<64>& id = playlist.objectiveIds[single++];
            if (ChoiceContains(m_pruneList, KyHash::Compute(id.CStr())))
            {
                KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall,
                      "Ignoring objective '%s' because it is on the prune objective list", id.CStr());
                continue;
            }
            if (test(id) == 0)
                addToPool(KyHash::Compute(id.CStr()));
        }
        else if (kind == 1 && set < playlist.objectiveSets.size())
        {
            const auto& elements = playlist.objectiveSets[set++];
            // The weights sit in a fixed array of kMaxSetElements, so elements after the tenth are
            // ignored.
            const size_t count = std::min<size_t>(elements.size(), kMaxSetElements);
            float weights[kMaxSetElements] = {};
            // One pruned element removes its whole set here, whereas InstallSequential merely
            // gives such an element no weight.
            bool pruned = false;
            for (size_t i = 0; i < count && !pruned; ++i)
            {
                if (ChoiceContains(m_pruneList, KyHash::Compute(elements[i].id.CStr())))
                {
                    KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall,
                          "Ignoring objective set that includes '%s' because it is on the prune objective list",
                          elements[i].id.CStr());
                    pruned = true;
                }
                else if (test(elements[i].id) == 0 && ChoiceLevelFits(elements[i], level))
                    weights[i] = elements[i].weight;
            }
            if (pruned || count == 0)
                continue;
            const int32_t pick = generator.RandWeightedIndexFloat(weights, int32_t(count));
            addToPool(KyHash::Compute(elements[size_t(pick)].id.CStr()));
        }
    }
    // A level whose entries were all turned away still offers the ones that only asked for more
    // performance. If there were none of those either, the pool stays empty.
    if (m_randomPool.empty())
        m_randomPool = lowPerformance;
    // Built in step with the pool, so weights[i] belongs to m_randomPool[i]. The shuffle relies on
    // that pairing.
    std::vector<float> weights;
    for (uint32_t id : m_randomPool)
    {
        const KyGameObjectiveTemplate* objective = m_store->FindTemplate(id);
        weights.push_back(objective != nullptr ? objective->GetParams().weight : 0.0f);
    }
    // A fresh generator with the same seed makes the shuffle independent of how many set picks
    // were drawn above.
    KyRandNumGenerator<KyRandomSeed> shuffler;
    shuffler.Reseed(m_seed);
    std::vector<uint32_t> order(m_randomPool.size());
    KyRandomUtils::WeightedShuffle(weights.data(), int32_t(weights.size()), shuffler, order.data());
    // The copy is needed because the pool is rewritten in place. With a pool of A, B, C and an
    // order of 2, 0, 1, the result is C, A, B; without the copy, the second step would read a slot
    // that was already overwritten.
    const std::vector<uint32_t> pool = m_randomPool;
    for (size_t i = 0; i < order.size(); ++i)
        m_randomPool[i] = pool[order[i]];
    // The walk starts at the front of the new order. The two flags belong to sequences, so a value
    // left by an earlier playlist is reset.
    m_rotatingIndex = 0;
    m_advanceOnFail = 0;
    m_loop = 0;
    KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall, "Found %u available objectives in random collection",
          uint32_t(m_randomPool.size()));
}

// Keeps the playlist's order and reduces each set to one picked element. Unlike InstallRandom it
// doesn't look at required performance, so an objective above the players' level of performance
// stays in. Expects m_lock to be held by the caller.
void KyGameObjectiveManager::InstallSequential(const KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist,
                                               int32_t level)
{
    KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall, "Initializing sequential objective playlist");
    m_sequence.clear();
    // Missing, pruned and blacklisted objectives are all refused. For a single entry that leaves
    // no gap in the sequence: the next usable entry moves up.
    auto usable = [&](const KyStringFixed<64>& id) {
        if (ChoiceContains(m_pruneList, KyHash::Compute(id.CStr())))
        {
            KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall,
                  "Ignoring objective '%s' because it is on the prune objective list", id.CStr());
            return false;
        }
        const KyGameObjectiveTemplate* objective = m_store->FindTemplate(KyHash::Compute(id.CStr()));
        if (objective == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kChoiceInstall,
                  "Objective template in sequence list '%s' is not a valid template", id.CStr());
            return false;
        }
        return !IsBlacklisted(*objective, id.CStr());
    };
    size_t single = 0, set = 0;
    for (uint32_t kind : playlist.entryKinds)
    {
        if (kind == 0 && single < playlist.objectiveIds.size())
        {
            const KyStringFixed<64>& id = playlist.objectiveIds[single++];
            if (usable(id))
                m_sequence.push_back(KyHash::Compute(id.CStr()));
        }
        else if (kind == 1 && set < playlist.objectiveSets.size())
        {
            const auto& elements = playlist.objectiveSets[set++];
            const size_t count = std::min<size_t>(elements.size(), kMaxSetElements);
            if (count == 0)
                continue;
            float weights[kMaxSetElements] = {};
            for (size_t i = 0; i < count; ++i)
                if (usable(elements[i].id) && ChoiceLevelFits(elements[i], level))
                    weights[i] = elements[i].weight;
            // Draws from the shared random manager and not from a generator started with m_seed,
            // so the seed alone doesn't determine the pick.
            const int32_t pick = KyRandNumManager::GetInstance()->RandWeightedIndexFloat(weights, int32_t(count));
            m_sequence.push_back(KyHash::Compute(elements[size_t(pick)].id.CStr()));
        }
    }
    // AdvanceOnEnd moves this index on. Without looping it can reach the sequence's size, which is
    // how IsSequenceExhausted recognises the end.
    m_sequenceIndex = 0;
    m_advanceOnFail = playlist.sequentialAdvanceOnFail ? 1 : 0;
    m_loop = playlist.sequentialLoop ? 1 : 0;
    KyLog(kLogStatus, g_logChannelDefault, kChoiceInstall,
          "Found %u available objectives in sequence, advance on fail=%u, loop=%u", uint32_t(m_sequence.size()),
          uint32_t(m_advanceOnFail), uint32_t(m_loop));
}

// Tries the run's boss, then the level's boss, then the sequence, then the random pool, and
// returns 0 when none has anything to offer. It doesn't advance the sequence: until an objective
// ends, asking again gives the same sequence entry.
uint32_t KyGameObjectiveManager::ChooseNextObjectiveTemplate()
{
    // The run's boss comes one objective later than the level's boss below. With
    // m_objectivesBeforeExtract at 2, the level's boss is due at 2 completed and the run's boss at
    // 3. An invalid boss id falls through to the normal choice.
    if (IsLastLevelOfRun() &&
        m_objectivesCompleted == m_objectivesBeforeExtract + 1 && m_runQueries.runBossObjectiveId != nullptr)
    {
        const uint32_t boss = m_runQueries.runBossObjectiveId();
        if (boss != KyHash::kInvalid)
            return boss;
    }
    if (m_bossObjectiveId.Length() > 0 && m_objectivesCompleted == m_objectivesBeforeExtract)
        return KyHash::Compute(m_bossObjectiveId.CStr());
    KyScopedLock lock(m_lock);
    if (!m_sequence.empty())
    {
        int32_t index = m_sequenceIndex;
        // m_sequenceIndex keeps growing in a looping sequence and is wrapped only here. The
        // remainder is taken twice because C++ gives a negative remainder for a negative index:
        // with three entries, 4 becomes 1, and -1 becomes -1 + 3 = 2.
        if (m_loop != 0)
            index = ((index % int32_t(m_sequence.size())) + int32_t(m_sequence.size())) % int32_t(m_sequence.size());
        if (index >= 0 && index < int32_t(m_sequence.size()))
        {
            KyLog(kLogStatus, g_logChannelDefault, kChoiceChoose, "Choosing index %d in sequence", index);
            return m_sequence[size_t(index)];
        }
        KyLog(kLogStatus, g_logChannelDefault, kChoiceChoose,
              "All objectives in sequential playlist were selected so there are no valid objectives");
        // A sequence that has run out doesn't fall back to the random pool.
        return 0;
    }
    if (m_randomPool.empty())
    {
        KyLog(kLogError, g_logChannelDefault, kChoiceChoose,
              "Attempted to create an objective with no available objective templates.");
        return 0;
    }
    const int32_t n = int32_t(m_randomPool.size());
    // Before any playlist is installed the index is -1: the walk starts at 0.
    if (m_rotatingIndex < 0)
        m_rotatingIndex = 0;
    // Steps past objectives completed in this level or earlier ones. n + 1 looks cover every slot
    // whatever the start. With three entries, a start at 2 and slot 2 completed, the second look
    // is at slot 0. The index stays on the chosen slot, and AdvanceOnEnd moves it on.
    for (int32_t attempt = 0; attempt <= n; ++attempt)
    {
        // The remainder keeps an index from outside, such as one read from a progress snapshot,
        // within the pool: 5 with three entries reads slot 2.
        const uint32_t id = m_randomPool[size_t(m_rotatingIndex % n)];
        if (!ChoiceContains(m_completedThisLevel, id) && !ChoiceContains(m_completedEarlier, id))
            return id;
        m_rotatingIndex = (m_rotatingIndex + 1) % n;
    }
    // Everything in the pool is completed, so one is repeated at random instead of leaving the
    // level without an objective. m_rotatingIndex isn't tied to this pick.
    const int32_t index = KyRandNumManager::GetInstance()->RandIndex(n);
    KyLog(kLogWarning, g_logChannelDefault, kChoiceChoose, "Only completed objectives are available, choosing index %d",
          index);
    return m_randomPool[size_t(index)];
}

// Result 2 counts as a completion and moves a sequence on. Result 3 moves it on only if the
// playlist asked for that, so otherwise the same objective is chosen again. Other results leave
// the sequence where it is.
void KyGameObjectiveManager::AdvanceOnEnd(int32_t result, uint32_t templateId)
{
    if (result == 2)
    {
        if (!m_sequence.empty())
            ++m_sequenceIndex;
        // The list holds distinct ids and stops at kMaxCompleted, while the counter below goes up
        // for repeats and beyond that limit as well. The two can therefore differ.
        if (m_completedThisLevel.size() < kMaxCompleted && !ChoiceContains(m_completedThisLevel, templateId))
            m_completedThisLevel.push_back(templateId);
        ++m_objectivesCompleted;
    }
    else if (result == 3 && !m_sequence.empty() && m_advanceOnFail != 0)
        ++m_sequenceIndex;
    // Moves on after any result, so a failed objective isn't offered again at once while the pool
    // has others. With three entries, 2 goes to 0; an unset index of -1 is taken as 0 and goes to
    // 1.
    if (!m_randomPool.empty())
        m_rotatingIndex = ((m_rotatingIndex < 0 ? 0 : m_rotatingIndex) + 1) % int32_t(m_randomPool.size());
}

// True once the index has passed the last entry, for example 3 in a sequence of three. A looping
// sequence is never exhausted, and neither is an empty one, so a random playlist gives false as
// long as m_sequence is empty.
bool KyGameObjectiveManager::IsSequenceExhausted()
{
    KyScopedLock lock(m_lock);
    return !m_sequence.empty() && m_loop == 0 && m_sequenceIndex >= int32_t(m_sequence.size());
}

// Both bounds are 2 without a playlist. A negative bound in the playlist means "not set" and also
// gives 2, while 0 is taken as written: a minimum of -1 and a maximum of 4 give 2 and 4.
void KyGameObjectiveManager::GetObjectivesBeforeExtract(int32_t& minimum, int32_t& maximum)
{
    KyScopedLock lock(m_lock);
    minimum = maximum = 2;
    const KyGameObjectiveDataTypes::KyObjectivePlaylist* playlist = m_store->FindPlaylist(m_playlistName.CStr());
    if (playlist == nullptr)
        return;
    minimum = playlist->objectivesBeforeExtractMin < 0 ? 2 : playlist->objectivesBeforeExtractMin;
    maximum = playlist->objectivesBeforeExtractMax < 0 ? 2 : playlist->objectivesBeforeExtractMax;
}

// Without a known playlist the answer is yes; only a playlist can decline.
bool KyGameObjectiveManager::IsTunableObjectiveAmountAccepted() const
{
    const KyGameObjectiveDataTypes::KyObjectivePlaylist* playlist = m_store->FindPlaylist(m_playlistName.CStr());
    return playlist == nullptr || playlist->acceptTunableObjectiveAmount;
}

// Covers this level only; m_completedEarlier isn't included. The copy is made under the lock, so
// the caller can read it without holding the lock.
std::vector<uint32_t> KyGameObjectiveManager::GetCompletedObjectives()
{
    KyScopedLock lock(m_lock);
    return m_completedThisLevel;
}
