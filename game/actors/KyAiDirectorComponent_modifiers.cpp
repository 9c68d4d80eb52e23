// How the AI director takes changes from outside: level modifiers, the
// category blacklist, game modes and the slot cap; and the message interface
// of its spawning (rule instances, trigger and spawn requests, lulls,
// retreats and the objective clean-up).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyGamePerformance.h"
#include "game/data/KyLevelModifierDataManager.h"

namespace
{
constexpr const char* kModHandlerFn = "KyAiDirectorComponent::HandleApplyLevelModifierMessage";
constexpr uint32_t kModMsgCalculateDifficulty = KyHash::Compute("CalculateDifficulty");
constexpr uint32_t kModMsgEnoughObjectives = KyHash::Compute("CompletedEnoughObjectivesToExtract");

namespace ModType
{
// These ids are case labels in HandleApplyLevelModifierMessage. Should two strings ever hash to
// the same value, the switch fails to compile rather than mixing up two modifiers.
constexpr uint32_t DeltaEnemySpawnChance = KyHash::Compute("deltaenemyspawnchance");
constexpr uint32_t SpawnHorde = KyHash::Compute("spawnhorde");
constexpr uint32_t RemoveSpawnHorde = KyHash::Compute("removespawnhorde");
constexpr uint32_t CategorySoftBan = KyHash::Compute("enemycategorysoftban");
constexpr uint32_t EnemyBuff = KyHash::Compute("enemybuff");
constexpr uint32_t InitSpawnDelay = KyHash::Compute("initspawndelay");
constexpr uint32_t EnableRegularSpawn = KyHash::Compute("enableregularenemyspawn");
constexpr uint32_t DeltaSpawnRateTime = KyHash::Compute("deltaspawnratetime");
constexpr uint32_t DeltaHordeSpawnRateTime = KyHash::Compute("deltahordespawnratetime");
constexpr uint32_t ModifySoftMax = KyHash::Compute("modifysoftmaxenemycount");
constexpr uint32_t ModifyHardMax = KyHash::Compute("modifyhardmaxenemycount");
constexpr uint32_t DisableAggression = KyHash::Compute("disableaggression");
constexpr uint32_t EnableAggression = KyHash::Compute("enableaggression");
constexpr uint32_t RetreatUpToSlotCap = KyHash::Compute("retreatuptoslotcap");
constexpr uint32_t DisableInitialSpawns = KyHash::Compute("disableinitialenemyspawns");
}  // namespace ModType

namespace ModMsg
{
constexpr uint32_t TriggerRule = KyHash::Compute("RequestTriggerEnemySpawnRule");
constexpr uint32_t RuleTimer = KyHash::Compute("RequestTriggerSpawnRuleTimer");
constexpr uint32_t RemoveRuleInstance = KyHash::Compute("RemoveSpawnRuleInstance");
constexpr uint32_t SpawnCategory = KyHash::Compute("RequestSpawnEnemyCategory");
constexpr uint32_t StorySpawn = KyHash::Compute("RequestStorySpawnEnemyCategory");
constexpr uint32_t SpawnEnemy = KyHash::Compute("RequestSpawnEnemy");
constexpr uint32_t RemoteActivate = KyHash::Compute("AiDirector.RemoteHostActivateSpawnRule");
constexpr uint32_t GameModeChanged = KyHash::Compute("GameModeChanged");
constexpr uint32_t ApplyLevelModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t Blacklist = KyHash::Compute("SetEnemyCategoryBlacklist");
constexpr uint32_t NumEnemies = KyHash::Compute("CalculateSpawnRuleNumEnemies");
constexpr uint32_t KillWaveSlots = KyHash::Compute("GetKillWaveSlotAmountForSpawnRuleEnemyCategory");
constexpr uint32_t RemoveStagger = KyHash::Compute("AiDirector.RemoveEnemiesFromStaggerList");
constexpr uint32_t ObjectiveComplete = KyHash::Compute("ObjectiveCompleteImmediate");
constexpr uint32_t AllRetreat = KyHash::Compute("RequestAllEnemiesRetreat");
constexpr uint32_t EngageLull = KyHash::Compute("Ai.EngageLull");
}  // namespace ModMsg

// Keeps the list free of duplicates, so applying the same modifier twice changes nothing.
void ModAddOnce(std::vector<uint32_t>& list, uint32_t hash)
{
    if (std::find(list.begin(), list.end(), hash) == list.end())
        list.push_back(hash);
}
}  // namespace

// The text "true" counts as +1 and any other text as -1; taking a modifier back subtracts the same
// vote. From 1 vote, applying "false" gives 0, which stops SpawnInitialEnemies, and taking it back
// gives 1 again.
void KyAiDirectorComponent::ApplyRegularSpawnVote(const KyLevelModifier& modifier, bool apply)
{
    const int32_t vote = std::strcmp(modifier.instanceName.CStr(), "true") == 0 ? 1 : -1;
    m_regularSpawnVotes += apply ? vote : -vote;
}

// Builds a running instance of the named spawn rule and adds it to the default instances. It does
// nothing if the rule is unknown or RemoveHorde has already named it, so a removal holds even when
// it arrives before the horde.
void KyAiDirectorComponent::AddHorde(const KyLevelModifier& modifier)
{
    const char* ruleName = modifier.instanceName.CStr();
    const auto& removed = m_spawn->removedHordes;
    if (m_settings == nullptr || std::find(removed.begin(), removed.end(), KyHash::Compute(ruleName)) != removed.end())
        return;
    const auto found = std::find_if(m_settings->spawnrules.begin(), m_settings->spawnrules.end(),
                                    [ruleName](const KyAiSpawnRule& r) { return std::strcmp(r.name.CStr(), ruleName) == 0; });
    if (found == m_settings->spawnrules.end())
        return;
    const KyAiSpawnRule& rule = *found;
    SpawnRuleInstance instance;
    // Points into the settings' rule list and is not a copy, so that list must stay in place for
    // as long as the instance lives.
    instance.rule = &rule;
    // Starts at the higher of the two chances, with the initial one limited to 100: a minimum of
    // 20 and an initial chance of 5 start at 20, while an initial chance of 150 starts at 100.
    instance.chance = rule.minspawnchance > rule.initialspawnchance ? rule.minspawnchance
                                                                     : std::min(rule.initialspawnchance, 100.0f);
    instance.rollTimer = modifier.amountValue.f;
    instance.lifetime = KyRandomRange{rule.spawnrulelifetime.base, rule.spawnrulelifetime.span}.Roll(kModHandlerFn);
    // Hordes are numbered like every special instance, so two hordes of one
    // rule never share a name.
    char name[128];
    std::snprintf(name, sizeof(name), "spec_%s%u", rule.name.CStr(), NextSpecialInstanceNumber());
    instance.name = name;
    // Messages that name an instance are matched on this hash, so it must be made from the final
    // name with its number.
    instance.nameHash = KyHash::Compute(name);
    // A rule that does not pick a category for each spawn has it fixed here for the life of the
    // instance. If none of its categories is known, the horde is dropped before it gets an id or
    // enters the list.
    if (!rule.instances.empty() && !rule.pickcategoryeachspawn)
    {
        if (rule.instances.size() == 1)
        {
            if (!IsKnownEnemyCategory(rule.instances[0].category.CStr()))
            {
                KyLog(kLogWarning, g_logChannelDefault, kModHandlerFn,
                      "spawnrule %s, could not be added, due to blacklisted enemy category %s", rule.name.CStr(),
                      rule.instances[0].category.CStr());
                return;
            }
            instance.categoryChoice = 0;
        }
        else
        {
            // Holds positions in the rule's own list, not categories. If the second of three is
            // barred the candidates are 0 and 2, and drawing the second candidate gives choice 2.
            std::vector<int32_t> candidates;
            for (size_t i = 0; i < rule.instances.size(); ++i)
                if (IsKnownEnemyCategory(rule.instances[i].category.CStr()))
                    candidates.push_back(int32_t(i));
            if (candidates.empty())
            {
                KyLog(kLogWarning, g_logChannelDefault, kModHandlerFn,
                      "spawnrule %s could not be added, due to black listed enemies", rule.name.CStr());
                return;
            }
            instance.categoryChoice =
                candidates[size_t(KyRandNumManager::GetInstance()->RandIndex(int32_t(candidates.size())))];
        }
    }
    // Taken only once nothing can refuse the horde any more, so no id is spent on a rejected one.
    instance.id = m_spawn->nextInstanceId++;
    m_spawn->defaultInstances.push_back(std::move(instance));
}

// Remembers the rule's name to block later additions, then drops the instances already running,
// whichever of the two lists they are in.
void KyAiDirectorComponent::RemoveHorde(const KyLevelModifier& modifier)
{
    const char* ruleName = modifier.instanceName.CStr();
    ModAddOnce(m_spawn->removedHordes, KyHash::Compute(ruleName));
    for (std::vector<SpawnRuleInstance>* list : {&m_spawn->defaultInstances, &m_spawn->specialInstances})
        for (size_t i = list->size(); i-- > 0;)
            if (std::strcmp((*list)[i].rule->name.CStr(), ruleName) == 0)
                EraseInstance(*list, i);
}

// Applies one level modifier, or takes it back when apply is false. The result does not tell
// whether anything changed: the spawn time, enemy count and aggression cases alter state and still
// return kMsgResultNoMatch.
int32_t KyAiDirectorComponent::HandleApplyLevelModifierMessage(const KyLevelModifier* modifier, bool apply)
{
    if (modifier == nullptr)
        return kMsgResultNoMatch;
    const KyLevelModifier& m = *modifier;
    // The same value is read as a float and as an integer; each case below uses the one that suits
    // its stat.
    const float amount = m.amountValue.f;
    const int32_t count = m.amountValue.i;
    const float sign = apply ? 1.0f : -1.0f;
    SpawnState& s = *m_spawn;
    switch (m.statId)
    {
    case ModType::DeltaEnemySpawnChance:
    {
        const uint32_t hash = KyHash::Compute(m.instanceName.CStr());
        auto entry = std::find_if(s.categoryChanceAdjustments.begin(), s.categoryChanceAdjustments.end(),
                                  [hash](const std::pair<uint32_t, float>& e) { return e.first == hash; });
        // Changes to one category add up in a single entry: 10 and then 5 give 15, and taking back
        // the 5 leaves 10.
        if (entry != s.categoryChanceAdjustments.end())
            entry->second += sign * amount;
        else
            s.categoryChanceAdjustments.emplace_back(hash, amount);
        return kMsgResultHandled;
    }
    case ModType::SpawnHorde:
        AddHorde(m);
        return kMsgResultHandled;
    case ModType::RemoveSpawnHorde:
        RemoveHorde(m);
        return kMsgResultHandled;
    case ModType::CategorySoftBan:
        ModAddOnce(s.softBannedCategories, KyHash::Compute(m.instanceName.CStr()));
        return kMsgResultHandled;
    case ModType::EnemyBuff:
    {
        // Buffs are told apart by name, so a second modifier with the same name is ignored even if
        // its amount differs. A name the buff library does not know is dropped as well.
        const bool known = std::any_of(s.levelBuffs.begin(), s.levelBuffs.end(),
                                       [&](const auto& entry) { return entry.second == m.instanceName; });
        if (!known && m_buffLibrary != nullptr && m_buffLibrary->FindBuff(m.instanceName.CStr()) != nullptr)
            s.levelBuffs.emplace_back(amount, m.instanceName);
        return kMsgResultHandled;
    }
    case ModType::InitSpawnDelay:
        // Overwrites the running timer instead of adding to it.
        m_standardSpawnTimer = amount;
        return kMsgResultHandled;
    case ModType::EnableRegularSpawn:
        ApplyRegularSpawnVote(m, apply);
        return kMsgResultHandled;
    case ModType::DeltaSpawnRateTime:
        s.standardSpawnTimeDelta += sign * amount;
        return kMsgResultNoMatch;
    case ModType::DeltaHordeSpawnRateTime:
        s.ruleRollTimeDelta += sign * amount;
        return kMsgResultNoMatch;
    case ModType::ModifySoftMax:
        // The delta has to change before UpdateSlotCap, which reads it to work out the new cap.
        s.slotCapDelta += apply ? count : -count;
        UpdateSlotCap(GetCurrentGameMode(false));
        return kMsgResultNoMatch;
    case ModType::ModifyHardMax:
        s.hardMaxDelta += apply ? count : -count;
        return kMsgResultNoMatch;
    case ModType::DisableAggression:
        // This case and the next write the same flag with opposite meaning, so the modifier
        // handled last decides.
        m_aggressionAllowed = !apply;
        return kMsgResultNoMatch;
    case ModType::EnableAggression:
        m_aggressionAllowed = apply;
        return kMsgResultNoMatch;
    case ModType::RetreatUpToSlotCap:
        // A one-time order to retreat; there is nothing to undo when the modifier is taken back.
        if (apply)
            RetreatUpToSlotCap(true, false);
        return kMsgResultNoMatch;
    case ModType::DisableInitialSpawns:
        // Clears only this bit and leaves the other spawn permissions alone. SpawnInitialEnemies
        // tests it, so the modifier has to arrive before that call.
        m_spawnAllowedFlags &= ~uint32_t(kSpawnInitial);
        return kMsgResultHandled;
    default:
        return kMsgResultNoMatch;
    }
}

// Entering mode 3 votes against regular spawns and leaving it votes for them, so a full round trip
// leaves the vote count as it was. Coming out of mode 2 into 1 or 3 also sets a new slot cap and
// starts the cooldown.
void KyAiDirectorComponent::HandleGameModeChangedMessage(int32_t newMode, int32_t previousMode)
{
    KyLevelModifier vote;
    bool slotStep = false;
    // The test on the previous mode keeps a repeated message for mode 3 from voting a second time,
    // which a single vote on leaving could not make up for.
    if (newMode == 3 && previousMode != 3)
    {
        vote.instanceName = "false";
        ApplyRegularSpawnVote(vote, true);
        // Level type 1 keeps aggression on in mode 3. Leaving the mode turns it on for every level
        // type.
        if (KyLevelUtils::GetLevelType() != 1)
            m_aggressionEnabled = false;
        slotStep = true;
    }
    else if (newMode != 3)
    {
        if (previousMode == 3)
        {
            vote.instanceName = "true";
            ApplyRegularSpawnVote(vote, true);
            m_aggressionEnabled = true;
        }
        slotStep = newMode == 1;
    }
    // Both conditions are needed: a change from 1 to 3 casts its vote above but leaves the cap,
    // the cooldown and the mementos alone.
    if (slotStep && previousMode == 2)
    {
        KyEntityMessage enough(kModMsgEnoughObjectives);
        // Preset to false, so without an answer the new mode itself picks the column of the cap
        // table.
        enough.SetResult(false);
        KyAiDirectorLocal::SendToSubscribers(enough);
        UpdateSlotCap(enough.GetResult<bool>() ? 2 : newMode);
        // Comes after UpdateSlotCap so that the retreat works with the new cap and not the old
        // one.
        RetreatUpToSlotCap(true, true);
        m_spawnCooldownTimer = m_settings != nullptr ? m_settings->postobjectivecooldown : 0.0f;
        m_spawn->mementos.clear();
    }
    m_allIntelPapersGathered = false;
}

// Asks for the current difficulty, picks a cap set by performance and the pair in it by column,
// then blends between the pair's two values. Without an answer, the stored difficulty and the cap
// both stay as they were.
void KyAiDirectorComponent::UpdateSlotCap(int32_t column)
{
    KyEntityMessage difficulty(kModMsgCalculateDifficulty);
    KyAiDirectorLocal::SendToSubscribers(difficulty);
    // The score tracker answers in the message's first value (sent empty);
    // an answer in the answer slot is taken first.
    const float* answer = difficulty.Result().Cast<float>();
    if (answer == nullptr)
        answer = difficulty.Argument().Cast<float>();
    if (answer == nullptr)
        return;
    // Stored before the checks on the settings, so the difficulty is refreshed even when no cap
    // can be worked out.
    m_difficulty = *answer;
    if (m_settings == nullptr || m_settings->maxenemies.capsets.empty())
        return;
    const double performance = GetPerformanceValue();
    const auto& capsets = m_settings->maxenemies.capsets;
    size_t index = 0;
    // Searches from the end for the last set whose requirement is met, which relies on the sets
    // being listed in rising order. Requirements of 0, 50 and 100 at a performance of 70 give
    // index 1. If none is met the first set is used.
    for (size_t i = capsets.size(); i-- > 0;)
        if (double(capsets[i].performancerequired) <= performance)
        {
            index = i;
            break;
        }
    const auto& caps = capsets[index].caps;
    // A mode without a column of its own keeps the cap it had.
    if (column < 0 || size_t(column) >= caps.size())
        return;
    const KyFromToRange<float>& pair = caps[size_t(column)];
    // A pair of 10 and 20 at difficulty 0.25 gives 12.5, cut to 12. The lower limit of 0 matters
    // because converting a negative float to unsigned is undefined.
    const uint32_t cap =
        uint32_t(std::max(0.0f, pair.m_from + (pair.m_to - pair.m_from) * std::clamp(m_difficulty, 0.0f, 1.0f)));
    // The deltas are added after the blend, so they shift the cap by whole slots whatever the
    // difficulty: 12 with deltas of 2 and -3 gives 11.
    m_slotCap = uint32_t(m_mpDeltaEnemyCap + m_spawn->slotCapDelta + int32_t(cap));
}

// Entry point for the spawning messages. Known turns false only for an id that is not listed here,
// so the caller can tell that apart from a handler's own result.
int32_t KyAiDirectorComponent::HandleSpawningMessage(KyEntityMessage& message, bool& known)
{
    known = true;
    SpawnState& s = *m_spawn;
    switch (message.GetId())
    {
    case ModMsg::TriggerRule:
        return QueueTriggerRuleRequest(message);
    case ModMsg::RuleTimer:
        return HandleRequestTriggerSpawnRuleTimerMessage(message);
    case ModMsg::RemoveRuleInstance:
    {
        // The hash may be sent as a plain number or as a KyHash; the plain number is used unless
        // it reads 0.
        const uint32_t hash = message.GetArgument<uint32_t>() != 0 ? message.GetArgument<uint32_t>()
                                                                    : message.GetArgument<KyHash>().GetValue();
        if (hash == KyHash::kInvalid)
            return kMsgResultHandled;
        // Looks through the special instances only, so a horde added by a level modifier, which
        // sits in the default list, is not removed this way. The loop must stop after the erase,
        // as the list has changed under it.
        for (size_t i = 0; i < s.specialInstances.size(); ++i)
            if (s.specialInstances[i].nameHash == hash)
            {
                EraseInstance(s.specialInstances, i);
                break;
            }
        return kMsgResultHandled;
    }
    case ModMsg::SpawnCategory:
        return HandleRequestSpawnEnemyCategoryMessage(message);
    case ModMsg::StorySpawn:
        return HandleRequestStorySpawnEnemyCategoryMessage(message);
    case ModMsg::SpawnEnemy:
        return HandleRequestSpawnEnemyMessage(message);
    case ModMsg::RemoteActivate:
    {
        const uint32_t hash = message.GetArgument<uint32_t>();
        // Puts the chance of the first instance with this hash back to its rule's minimum. A hash
        // found in neither list still counts as handled.
        for (std::vector<SpawnRuleInstance>* list : {&s.defaultInstances, &s.specialInstances})
            for (SpawnRuleInstance& instance : *list)
                if (instance.nameHash == hash)
                {
                    instance.chance = instance.rule != nullptr ? instance.rule->minspawnchance : 0.0f;
                    return kMsgResultHandled;
                }
        return kMsgResultHandled;
    }
    case ModMsg::GameModeChanged:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Set before the handler runs, so that anything it calls which reads m_gameMode sees the
        // new mode.
        m_gameMode = message.GetArgument<int32_t>();
        // The result slot carries an input here, the previous mode. ApplyLevelModifier and
        // EngageLull below use it in the same way for their second value.
        HandleGameModeChangedMessage(message.GetInt32Argument(), message.GetInt32Result());
        return kMsgResultHandled;
    case ModMsg::ApplyLevelModifier:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return HandleApplyLevelModifierMessage(message.GetPointerArgument<KyLevelModifier>(),
                                               message.GetResult<bool>());
    case ModMsg::Blacklist:
    {
        if (const auto* list = message.GetPointerArgument<std::vector<uint32_t>>())
            for (uint32_t hash : *list)
            {
                // Searched afresh for each hash because an erase makes earlier iterators into the
                // vector invalid. A hash that matches no category is skipped.
                auto found = std::find_if(m_categories->begin(), m_categories->end(), [hash](const KyAiEnemyCategory& c) {
                    return KyHash::Compute(c.name.CStr()) == hash;
                });
                if (found != m_categories->end())
                    m_categories->erase(found);
            }
        // Called once after all the erasures, so that it works on the shortened category list.
        KeepCategoryHashes();
        return kMsgResultHandled;
    }
    case ModMsg::NumEnemies:
        return HandleCalculateSpawnRuleNumEnemies(message);
    case ModMsg::KillWaveSlots:
    {
        if (m_settings == nullptr)
            return kMsgResultNoMatch;
        const KyStringFixed<64> name = message.GetArgument<KyStringFixed<64>>();
        for (const KyAiSpawnRule& rule : m_settings->spawnrules)
            if (rule.name == name)
            {
                // The message names a rule, and the slots come from that rule's category. A rule
                // whose category is not found answers 1, while an unknown rule gives no match and
                // leaves the result unset.
                const KyAiEnemyCategory* category = m_settings->FindEnemy(rule.category.CStr());
                message.SetResult(category != nullptr ? category->killwaveslots : 1.0f);
                return kMsgResultHandled;
            }
        return kMsgResultNoMatch;
    }
    case ModMsg::RemoveStagger:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyStringFixed<64> name = message.GetArgument<KyStringFixed<64>>();
        const uint32_t hash = KyHash::Compute(name.CStr());
        // Drops each waiting request of the named rule from both lists. Requests without a rule
        // have no name to compare and stay.
        for (std::vector<StaggerRequest>* list : {&s.staggerRequests, &s.specialStaggerRequests})
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [hash](const StaggerRequest& r) {
                                           return r.rule != nullptr && KyHash::Compute(r.rule->name.CStr()) == hash;
                                       }),
                        list->end());
        return kMsgResultHandled;
    }
    case ModMsg::ObjectiveComplete:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return HandleObjectiveCompleteImmediateMessage();
    case ModMsg::AllRetreat:
        RequestAllEnemiesRetreat(message.GetArgument<int32_t>());
        return kMsgResultHandled;
    case ModMsg::EngageLull:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        HandleEngageLull(message.GetArgument<bool>(), message.GetResult<int32_t>());
        return kMsgResultHandled;
    default:
        known = false;
        return kMsgResultNotHandled;
    }
}
