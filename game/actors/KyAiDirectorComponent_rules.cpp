// The AI director's spawn rules: default and special rule instances, their
// timers and dice, triggers with the enemy limits, staggered spawns and the
// trigger requests that objectives and spawners send.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/fbi/KyFbiVanComponents.h"

namespace
{
// These names go into logs and into the random rolls as the caller, so output and draws can be
// traced back to the rule step that made them.
constexpr const char* kRulesUpdateFn = "KyAiDirectorComponent::UpdateSpawnRule";
constexpr const char* kRulesTriggerFn = "KyAiDirectorComponent::SpawnRuleTrigger";
constexpr const char* kRulesStaggerFn = "KyAiDirectorComponent::UpdateSpawnRuleStaggerRequests";
constexpr const char* kRulesRequestFn = "KyAiDirectorComponent::UpdateTriggerSpawnRuleRequest";
constexpr uint32_t kRulesMsgGetBossCount = KyHash::Compute("GetBossCount");
constexpr uint32_t kRulesMsgInformTriggered = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t kRulesMsgShowTheGeneral = KyHash::Compute("ShowTheGeneral");
constexpr uint32_t kRulesMsgAddSoundtrack = KyHash::Compute("AddOverrideSoundtrack");
constexpr uint32_t kRulesMsgHordeSpawn = KyHash::Compute("InformHordeSpawn");
constexpr uint32_t kRulesMsgQuerySpawnPosition = KyHash::Compute("QuerySpawnPosition");
constexpr uint32_t kRulesMsgVehicleCount = KyHash::Compute("Vehicle.RequestVehicleCount");
constexpr uint32_t kRulesVanHash = KyHash::Compute("van");
// One frame at 60 updates per second. It has to be above zero, since UpdateSpawnRule leaves a
// timer at or below zero alone and the special instance would not get its roll.
constexpr float kRulesSpecialFirstRoll = 1.0f / 60.0f;

// Special instances are numbered across every director of the program run.
uint32_t g_rulesSpecialCounter = 0;

// Turns the settings' range into the roller's own type; the caller's name goes along with the
// draw.
float RulesRoll(const KyValueRange<float>& range, const char* caller)
{
    return KyRandomRange{range.base, range.span}.Roll(caller);
}

int32_t RulesRollInt(const KyValueRange<uint32_t>& range, const char* caller)
{
    return KyRandomRangeInt{int32_t(range.base), int32_t(range.span)}.Roll(caller);
}

// The ceiling is applied last, so 100 wins over a larger minimum. With a minimum of 10, a chance
// of -5 becomes 10 and one of 130 becomes 100.
float RulesClampChance(float chance, const KyAiSpawnRule& rule)
{
    return std::min(std::max(chance, rule.minspawnchance), 100.0f);
}

// Reports spawned enemies to whoever asked for the rule. The list goes by pointer and belongs to
// the caller; the count travels in the message's result field. Without a requester or an entity
// manager nothing is sent.
void RulesInform(const KyEntityHandle& requester, KyAiDirectorComponent::HandleList& handles, int32_t count)
{
    if (!requester.IsValid() || KyEntityMgr::PeekInstance() == nullptr)
        return;
    KyEntityMessage inform(kRulesMsgInformTriggered);
    inform.SetArgument<KyAiDirectorComponent::HandleList*>(&handles);
    inform.SetResult<int32_t>(count);
    KyAiDirectorLocal::Send(requester, inform);
}

// Linear, case-sensitive search in which the first match wins. The pointer leads into the
// settings' own rule list, so it holds just as long as that list is left unchanged. Null settings
// and a null or empty name give null.
const KyAiSpawnRule* RulesFind(const KyAiDirectorSettings* settings, const char* name)
{
    if (settings == nullptr || name == nullptr || *name == '\0')
        return nullptr;
    for (const KyAiSpawnRule& rule : settings->spawnrules)
        if (std::strcmp(rule.name.CStr(), name) == 0)
            return &rule;
    return nullptr;
}
}  // namespace

bool KyAiDirectorComponent::IsKnownEnemyCategory(const char* name) const
{
    return FindCategoryByHash(KyHash::Compute(name)) != nullptr;
}

// Builds the instances that roll on their own. Each rule that passes the checks gets one instance,
// whose rule pointer refers to the settings, so the settings must outlive the instances.
void KyAiDirectorComponent::AddDefaultSpawnRuleInstances()
{
    if (m_settings == nullptr)
        return;
    const uint32_t performance = static_cast<uint32_t>(GetPerformanceValue());
    const auto& banned = m_spawn->softBannedCategories;
    // A category is usable when the settings know it and its hash is not in the soft-banned list.
    auto usable = [&](const KyStringFixed<64>& category) {
        const uint32_t hash = KyHash::Compute(category.CStr());
        return IsKnownEnemyCategory(category.CStr()) && std::find(banned.begin(), banned.end(), hash) == banned.end();
    };
    for (const KyAiSpawnRule& rule : m_settings->spawnrules)
    {
        // Both timers are needed: the initial cooldown starts the roll timer and the roll interval
        // restarts it. With either at zero the instance would stop counting, as UpdateSpawnRule
        // acts on positive timers alone.
        const bool rolls = rule.rollinterval.base != 0.0f || rule.rollinterval.Max() != 0.0f;
        const bool cooled = rule.initialcooldown.base > 0.0f || rule.initialcooldown.Max() > 0.0f;
        if (!rolls || !cooled || performance < rule.performancerequired)
            continue;
        // -1 leaves the category open, and AttemptSpawnRuleTrigger then picks one at each trigger.
        // Otherwise the choice made here is kept for the instance's whole life.
        int32_t choice = -1;
        if (rule.instances.empty() || rule.pickcategoryeachspawn)
        {
            if (!usable(rule.category))
                continue;
        }
        else
        {
            // Holds indices into rule.instances, not positions among the usable ones, because
            // categoryChoice is later used to index the rule's full list. If entries 0 and 2 pass,
            // the draw picks position 0 or 1 and yields 0 or 2.
            std::vector<int32_t> candidates;
            for (size_t i = 0; i < rule.instances.size(); ++i)
                if (performance >= rule.instances[i].performancerequired && usable(rule.instances[i].category))
                    candidates.push_back(int32_t(i));
            if (candidates.empty())
                continue;
            // A lone candidate is taken without using up a random draw.
            choice = candidates.size() == 1
                         ? candidates[0]
                         : candidates[size_t(KyRandNumManager::GetInstance()->RandIndex(int32_t(candidates.size())))];
        }
        SpawnRuleInstance instance;
        instance.rule = &rule;
        instance.categoryChoice = choice;
        char name[128];
        // The number is the size of the list before this instance joins it, so the third default
        // instance of the list ends in 2. It keeps names apart when rules share a name.
        std::snprintf(name, sizeof(name), "def_%s%i", rule.name.CStr(), int(m_spawn->defaultInstances.size()));
        instance.name = name;
        instance.nameHash = KyHash::Compute(name);
        // An initial chance of 20 with a minimum of 35 starts at 35; an initial chance of 150
        // starts at 100.
        instance.chance = rule.initialspawnchance < rule.minspawnchance ? rule.minspawnchance
                                                                        : std::min(rule.initialspawnchance, 100.0f);
        instance.rollTimer = RulesRoll(rule.initialcooldown, "KyAiDirectorComponent::AddDefaultSpawnRuleInstances");
        // A lifetime that rolls to zero means no expiry, since UpdateSpawnRule counts down
        // positive lifetimes alone.
        instance.lifetime = RulesRoll(rule.spawnrulelifetime, "KyAiDirectorComponent::AddDefaultSpawnRuleInstances");
        // Default and special instances draw their ids from the same counter, so an id names one
        // instance across both lists. Staggered requests hold this id rather than a pointer, which
        // would go stale when a list grows or shrinks.
        instance.id = m_spawn->nextInstanceId++;
        m_spawn->defaultInstances.push_back(std::move(instance));
    }
}

// Starts a special instance of a named rule on the host. The reply is "handled" even when no
// instance is made, so a sender that wants to know must pass a name list and see whether it grew.
int32_t KyAiDirectorComponent::HandleRequestTriggerSpawnRuleTimerMessage(KyEntityMessage& message)
{
    // The request may come by value or by pointer, so both forms are tried before giving up.
    const KyRequestTriggerSpawnRuleWithTimerData* held = message.Argument().Cast<KyRequestTriggerSpawnRuleWithTimerData>();
    if (held == nullptr)
        held = message.GetPointerArgument<KyRequestTriggerSpawnRuleWithTimerData>();
    auto* names = message.GetResult<std::vector<KyHash>*>();
    if (held == nullptr || m_settings == nullptr || !IsHost())
        return kMsgResultHandled;
    const KyRequestTriggerSpawnRuleWithTimerData& request = *held;
    const KyAiSpawnRule* rule = RulesFind(m_settings, request.ruleName.CStr());
    const uint32_t performance = static_cast<uint32_t>(GetPerformanceValue());
    if (rule == nullptr || performance < rule->performancerequired)
        return kMsgResultHandled;
    // Same choice as for the default instances, but by performance alone: the soft-banned
    // categories are not consulted for a rule that was asked for by name.
    int32_t choice = -1;
    if (!rule->instances.empty() && !rule->pickcategoryeachspawn)
    {
        std::vector<int32_t> candidates;
        for (size_t i = 0; i < rule->instances.size(); ++i)
            if (rule->instances[i].performancerequired <= performance)
                candidates.push_back(int32_t(i));
        if (candidates.empty())
            return kMsgResultHandled;
        // Here the test is on the rule's full list, so a rule with several instances uses up a
        // draw even when just one of them passed the performance check.
        choice = rule->instances.size() == 1
                     ? candidates[0]
                     : candidates[size_t(KyRandNumManager::GetInstance()->RandIndex(int32_t(candidates.size())))];
    }
    SpawnRuleInstance instance;
    instance.rule = rule;
    instance.categoryChoice = choice;
    char name[128];
    std::snprintf(name, sizeof(name), "spec_%s%u", rule->name.CStr(), NextSpecialInstanceNumber());
    instance.name = name;
    instance.nameHash = KyHash::Compute(name);
    // Any draw below 1 passes at a chance of 100. The boss count and the enemy limits can still
    // stop the trigger; the instance then rolls again after the rule's roll interval.
    instance.chance = 100.0f;
    instance.rollTimer = kRulesSpecialFirstRoll;
    instance.requester = request.requester;
    instance.carriesItem = request.carriesItem;
    instance.buffNames = request.buffNames;
    instance.lifetime = RulesRoll(rule->spawnrulelifetime, "KyAiDirectorComponent::HandleRequestTriggerSpawnRuleTimerMessage");
    instance.id = m_spawn->nextInstanceId++;
    // Gives the sender the hash that SpawnRuleRollDice later sends in the activation signal, so
    // the two can be matched.
    if (names != nullptr)
        names->push_back(KyHash::FromValue(instance.nameHash));
    m_spawn->specialInstances.push_back(std::move(instance));
    return kMsgResultHandled;
}

// Returns the current number and then advances it, so names made from the same rule by different
// directors differ as well.
uint32_t KyAiDirectorComponent::NextSpecialInstanceNumber()
{
    return g_rulesSpecialCounter++;
}

void KyAiDirectorComponent::EraseInstance(std::vector<SpawnRuleInstance>& list, size_t index)
{
    // The instance's staggered enemies go with it.
    const uint32_t id = list[index].id;
    // Both lists are searched because the caller does not say which kind of instance is going. Ids
    // are unique across the kinds, so no other instance's requests are touched.
    for (std::vector<StaggerRequest>* stagger : {&m_spawn->staggerRequests, &m_spawn->specialStaggerRequests})
        stagger->erase(std::remove_if(stagger->begin(), stagger->end(),
                                      [id](const StaggerRequest& r) { return r.instanceId == id; }),
                       stagger->end());
    // Later elements move down by one, which makes references and indices to them stale.
    list.erase(list.begin() + std::ptrdiff_t(index));
}

// Advances one instance by dt: first its roll timer, then its lifetime. The call may erase the
// instance, so a caller that walks the list must allow for later elements moving down.
void KyAiDirectorComponent::UpdateSpawnRule(std::vector<SpawnRuleInstance>& list, size_t index, float dt,
                                            bool isDefault)
{
    SpawnRuleInstance& instance = list[index];
    // While its staggered enemies are still coming, the instance is frozen: neither the roll timer
    // nor the lifetime runs. UpdateSpawnRuleStaggerRequests releases it.
    if (instance.waitingForStagger)
        return;
    const KyAiSpawnRule& rule = *instance.rule;
    if (instance.rollTimer > 0.0f)
    {
        instance.rollTimer -= dt;
        if (instance.rollTimer <= 0.0f)
        {
            // The timer must be restarted before the dice are thrown, because a success adds its
            // cooldown on top. An interval of 10 and a success cooldown of 20 give 30 until the
            // next roll; set afterwards, the interval would wipe out the cooldown.
            instance.rollTimer = RulesRoll(rule.rollinterval, kRulesUpdateFn) + m_spawn->ruleRollTimeDelta;
            // When the level is full the roll is simply passed over: no dice, no change of chance,
            // and the next try comes after the new interval.
            if (IsOkayToSpawnEnemy(rule.respectmaxenemiescount))
            {
                // The interval timer is shared by all instances. A rule that does not respect it
                // may roll at any time, yet its success still restarts the timer for the others.
                if (!rule.respectspawnintervaltime || m_spawnIntervalTimer <= 0.0f)
                {
                    // The roll may spawn, and a spawn may grow the list.
                    const uint32_t id = instance.id;
                    if (SpawnRuleRollDice(instance, isDefault))
                        m_spawnIntervalTimer = m_spawnInterval;
                    // The id was copied before the roll because the reference may no longer be
                    // valid here. Searching by id finds the instance at its new place or shows
                    // that it is gone.
                    auto still = std::find_if(list.begin(), list.end(),
                                              [id](const SpawnRuleInstance& i) { return i.id == id; });
                    if (still == list.end())
                        return;
                    index = size_t(still - list.begin());
                }
                else
                {
                    // Being held back by the shared interval counts as a failed roll: at a chance
                    // of 40, a failure delta of 10 gives 50 for the next try.
                    instance.chance = RulesClampChance(
                        instance.chance + RulesRoll(rule.deltachanceonfailure, kRulesUpdateFn), rule);
                    instance.lastResult = 1;
                }
            }
        }
    }
    // Taken anew by index, since the earlier reference may dangle after a roll that moved the
    // list's storage.
    SpawnRuleInstance& current = list[index];
    if (current.lifetime > 0.0f)
    {
        current.lifetime -= dt;
        if (current.lifetime <= 0.0f)
            EraseInstance(list, index);
    }
}

// Throws the dice for one instance and carries out what a success brings. Returns whether the rule
// triggered, which includes a staggered trigger whose enemies have yet to appear. In lastResult, 0
// is a failed roll or attempt, 1 a wait for the shared interval, 2 a success and 3 an unmet boss
// count.
bool KyAiDirectorComponent::SpawnRuleRollDice(SpawnRuleInstance& instance, bool isDefault)
{
    const KyAiSpawnRule& rule = *instance.rule;
    KyEntityMessage bosses(kRulesMsgGetBossCount);
    // The zero stands if no subscriber answers, so the level then counts as having no bosses.
    bosses.SetResult<int32_t>(0);
    KyAiDirectorLocal::SendToSubscribers(bosses);
    const int32_t count = bosses.GetResult<int32_t>();
    const int32_t low = rule.bosscount.base;
    const int32_t high = rule.bosscount.base + rule.bosscount.span;
    // A negative upper end means no upper limit. Base 0 with span -1 gives a high of -1 and
    // accepts any count from 0 up; base 1 with span 0 accepts exactly one boss.
    const bool bossesMet = count >= low && (high < 0 || count <= high);
    // Exactly one draw per roll, whatever the restriction says.
    const float u = KyRandNumManager::GetInstance()->RandUnit();
    bool triggered = false;
    KySpareVectors<KyEntityHandle>::Scoped spareHandles;  // the spawned agents' list keeps its room
    HandleList& handles = spareHandles.List();
    // A negative count asks AttemptSpawnRuleTrigger to roll the number; it writes the rolled
    // number back here for the requester.
    int32_t spawnCount = -1;
    // The comparison is strict, so a chance of 0 cannot succeed. A draw of 0.35 becomes 35 and
    // passes at a chance of 40, but not at 35.
    if (bossesMet && u * 100.0f < instance.chance)
    {
        SpawnRuleOrder order;
        order.flagA = true;
        order.keepEntry = true;
        order.flagB = false;
        order.explicitPosition = false;
        order.carriesItem = instance.carriesItem;
        order.buffNames = instance.buffNames;
        order.categoryChoice = instance.categoryChoice;
        order.requester = instance.requester;
        triggered = AttemptSpawnRuleTrigger(rule, handles, &instance, order, spawnCount,
                                            isDefault ? m_spawn->staggerRequests : m_spawn->specialStaggerRequests);
    }
    if (!triggered)
    {
        // A hit on the dice that then spawned nothing lands here too and is treated like a missed
        // roll.
        instance.chance += RulesRoll(rule.deltachanceonfailure, "KyAiDirectorComponent::SpawnRuleRollDice");
        instance.lastResult = bossesMet ? 0 : 3;
    }
    else
    {
        // For a staggered trigger the list is still empty and the count is the planned total; the
        // enemies are reported one at a time as they arrive.
        RulesInform(instance.requester, handles, spawnCount);
        // A rule without a lull leaves a cooldown that is already running untouched.
        if (rule.postspawnlulltime > 0.0f)
            m_spawnCooldownTimer = rule.postspawnlulltime;
        if (rule.triggergeneralcliponspawn)
        {
            KyEntityMessage general(kRulesMsgShowTheGeneral);
            KyAiDirectorLocal::SendToSubscribers(general);
        }
        if (!rule.soundtrack.IsEmpty())
        {
            // The message holds a pointer to this local pair, which is gone at the end of the
            // block, so a receiver must copy what it wants to keep.
            std::pair<KyStringFixed<64>, int32_t> soundtrack(rule.soundtrack, 0);
            KyEntityMessage music(kRulesMsgAddSoundtrack);
            music.SetArgument<int32_t>(0);
            music.SetResult<std::pair<KyStringFixed<64>, int32_t>*>(&soundtrack);
            KyAiDirectorLocal::SendToSubscribers(music);
        }
        // A negative delta makes a repeat less likely: 60 with a delta of -40 gives 20, which the
        // clamp below lifts to 25 if that is the rule's minimum.
        instance.chance += RulesRoll(rule.deltachanceonsuccess, "KyAiDirectorComponent::SpawnRuleRollDice");
        // Added to the interval that UpdateSpawnRule has already set, not put in its place.
        instance.rollTimer += RulesRoll(rule.cooldownonsuccess, "KyAiDirectorComponent::SpawnRuleRollDice");
        instance.lastResult = 2;
        if (rule.triggerhordetracker && KyEntityMgr::PeekInstance() != nullptr)
        {
            KyEntityMessage horde(kRulesMsgHordeSpawn);
            KyAiDirectorLocal::SendToSubscribers(horde);
        }
        if (rule.signalactivate)
            KyGameEntityUtils::SendActivateSpawnRule(KyHash::FromValue(instance.nameHash));
    }
    // Clamped once, after either outcome, so both deltas may overshoot freely before this point.
    instance.chance = RulesClampChance(instance.chance, rule);
    return triggered;
}

// Settles the category and the number, then either queues a staggered request or spawns at once.
// True means queued or at least one enemy spawned. The order is taken by value because the choice
// is written into it and it may be moved into the request.
bool KyAiDirectorComponent::AttemptSpawnRuleTrigger(const KyAiSpawnRule& rule, HandleList& handles,
                                                    SpawnRuleInstance* instance, SpawnRuleOrder order,
                                                    int32_t& count, std::vector<StaggerRequest>& staggerList)
{
    if (!IsOkayToSpawnEnemy(rule.respectmaxenemiescount))
        return false;
    // The choice is stored in the order, so all enemies of one trigger share a category, even when
    // staggered. Without instances it stays -1, which stands for the rule's own category.
    if (order.categoryChoice < 0 && !rule.instances.empty())
        order.categoryChoice = rule.instances.size() == 1
                                   ? 0
                                   : KyRandNumManager::GetInstance()->RandIndex(int32_t(rule.instances.size()));
    if (count < 0)
    {
        // The rule's number is rolled first and the chosen instance's number replaces it unless
        // that is 0. A rule roll of 4 with an instance roll of 2 gives 2; with an instance roll of
        // 0 it stays 4.
        count = RulesRollInt(rule.numenemies, "KyAiDirectorComponent::AttemptSpawnRuleTrigger");
        if (order.categoryChoice >= 0 && size_t(order.categoryChoice) < rule.instances.size())
        {
            const int32_t choiceCount = RulesRollInt(rule.instances[size_t(order.categoryChoice)].numenemies,
                                                     "KyAiDirectorComponent::AttemptSpawnRuleTrigger");
            if (choiceCount != 0)
                count = choiceCount;
        }
    }
    // A negative interval in the rule means the settings' default. Zero is a real value: it turns
    // staggering off for this rule even when the default is positive.
    float stagger = m_settings != nullptr ? m_settings->defaultstaggertime : 0.0f;
    if (rule.staggertimeinterval >= 0.0f)
        stagger = rule.staggertimeinterval;
    // A single enemy has nothing to be spread out and spawns at once.
    if (stagger > 0.0f && count >= 2)
    {
        StaggerRequest request;
        request.total = uint32_t(count);
        // The timer starts with a full interval, so nothing spawns in this call. Three enemies at
        // an interval of 2 come at about 2, 4 and 6.
        request.timer = stagger;
        request.interval = stagger;
        request.order = std::move(order);
        request.rule = &rule;
        // 0 marks a request that belongs to no instance, and FindInstanceById answers null for it.
        request.instanceId = instance != nullptr ? instance->id : 0;
        staggerList.push_back(std::move(request));
        // Stops the instance from rolling again before this batch has ended.
        if (instance != nullptr)
            instance->waitingForStagger = true;
        return true;
    }
    if (count == 0)
    {
        KyLog(kLogDebug, g_logChannelDefault, "KyAiDirectorComponent::AttemptSpawnRuleTrigger",
              "spawn rule '%s' triggered, but evaluated to 0 enemies to spawn", rule.name.CStr());
        return false;
    }
    SpawnRuleTrigger(rule, count, handles, order);
    // Success is read from the list alone, so the caller must pass it in empty.
    return !handles.empty();
}

// Checks the category, its limits, the slots and the hard maximum, then spawns. There is no return
// value: the caller learns of a refusal from a handle list that stayed empty.
void KyAiDirectorComponent::SpawnRuleTrigger(const KyAiSpawnRule& rule, int32_t count, HandleList& handles,
                                             const SpawnRuleOrder& order)
{
    if (count == 0)
    {
        KyLog(kLogDebug, g_logChannelDefault, kRulesTriggerFn,
              "spawn rule '%s' triggered, but evaluated to 0 numEnemies to spawn", rule.name.CStr());
        return;
    }
    // Taken once, before the loop, and used below to trim the count against the hard maximum.
    const int32_t present = int32_t(m_activeEnemies.size());
    KyLog(kLogDebug, g_logChannelDefault, kRulesTriggerFn, "'%s' spawn rule triggered (try to spawn %u enemies; %u enemies present).",
          rule.name.CStr(), unsigned(count), unsigned(present));
    // A choice of -1 or one beyond the list means the rule's own category, which carries no limit
    // from an instance.
    const KyAiSpawnRuleInstance* choice =
        order.categoryChoice >= 0 && size_t(order.categoryChoice) < rule.instances.size()
            ? &rule.instances[size_t(order.categoryChoice)]
            : nullptr;
    const KyStringFixed<64>& categoryName = choice != nullptr ? choice->category : rule.category;
    const uint32_t limit = choice != nullptr ? choice->maxcount : 0;
    const KyAiEnemyCategory* category = FindCategoryByHash(KyHash::Compute(categoryName.CStr()));
    if (category == nullptr)
    {
        if (choice != nullptr)
            KyLog(kLogDebug, g_logChannelDefault, kRulesTriggerFn,
                  "trying to spawn invalid enemy category '%s' from spawn rule '%s' ", categoryName.CStr(),
                  rule.name.CStr());
        else
            KyLog(kLogDebug, g_logChannelDefault, kRulesTriggerFn,
                  "trying to spawn invalid enemy category form spawn rule '%s' ", rule.name.CStr());
        return;
    }
    bool withinLimit = true;
    // A limit of 0 means none. The comparison looks at what is there already: at a limit of 2, one
    // present lets the rule go on and two stop it.
    if (limit > 0)
    {
        if (!category->vehicle.IsEmpty())
        {
            KyEntityMessage vehicles(kRulesMsgVehicleCount);
            vehicles.SetResult<int32_t>(0);
            KyAiDirectorLocal::SendToSubscribers(vehicles);
            // A negative answer is raised to 0 first, as it would turn into a huge unsigned number
            // and look like a full road.
            withinLimit = uint32_t(std::max(0, vehicles.GetResult<int32_t>())) < limit;
        }
        else
        {
            const uint32_t hash = KyHash::Compute(category->name.CStr());
            // Mementos count along with the active enemies, so both take up room under the limit.
            withinLimit = uint32_t(CountActiveEnemiesOfCategory(hash, false) + CountMementosOfCategory(hash, false)) < limit;
            // The limit also holds for all categories that share the alias. At a limit of 3, one
            // enemy of this category is fine by itself, but three under the alias refuse the
            // spawn.
            if (withinLimit && category->aliasHash != KyHash::kInvalid && !category->alias.IsEmpty())
                withinLimit = uint32_t(CountActiveEnemiesOfCategory(category->aliasHash, true) +
                                       CountMementosOfCategory(category->aliasHash, true)) < limit;
        }
    }
    // An override of 0 or more replaces the category's own cost, and 0 makes the enemies free.
    // Three enemies at 1.5 slots need 4.5.
    const float slots = float(count) * (rule.slotoverride >= 0.0f ? rule.slotoverride : category->slotstaken);
    if (!withinLimit || !IsCategoryBelowMaxCount(*category))
    {
        KyLog(kLogDebug, g_logChannelDefault, kRulesTriggerFn,
              "Skipping spawn rule spawn, currently we're at the limit for enemies of this category.");
        return;
    }
    // All or nothing: with 6 slots taken and a cap of 10, a request for 4.5 is dropped whole,
    // while one for exactly 4 fits. Priority categories and rules that ignore the maximum skip
    // this test.
    if (rule.respectmaxenemiescount && !category->priorityspawn && m_spawn->slotsTaken + slots > float(m_slotCap))
    {
        KyLog(kLogDebug, g_logChannelDefault, kRulesTriggerFn,
              "spawn rule set to respect max enemies count, and full request will go over limit, aborting spawn rule!");
        return;
    }
    if (!category->priorityspawn)
    {
        // Unlike the slot test, this one trims the request. At a hard maximum of 20 with 18
        // present, a request for 5 becomes 2; at 20 or more present nothing is left and the rule
        // gives up.
        count = std::min(count, GetHardMaximum() - present);
        if (count <= 0)
        {
            KyLog(kLogDebug, g_logChannelDefault, kRulesTriggerFn,
                  "%s spawn rule request could not be met, specified enemy category isn't a priority, and this will go over the hard limit!",
                  rule.name.CStr());
            return;
        }
    }
    const bool van = KyHash::Compute(category->name.CStr()) == kRulesVanHash;
    // Tells the spawn code why these enemies were let in. The cap case is tested first, so a
    // requested rule that is held to the cap is marked as such and not as requested. The object is
    // named so that it lives through the whole loop.
    const KyAiDirectorLocal::SpawnOriginScope origin(
        m_spawn->spawningOrigin, rule.respectmaxenemiescount && !category->priorityspawn ? SpawnOrigin::kHeldToCap
                                 : order.requested                                    ? SpawnOrigin::kRequested
                                                                                      : SpawnOrigin::kRuleOverCap);
    for (int32_t i = 0; i < count; ++i)
    {
        KyEntity* enemy = van ? SpawnRuleSpawnVan(rule, order) : SpawnRuleSpawnEnemy(rule, order);
        // The first failure ends the batch; enemies spawned before it stay in the list and count
        // as a success.
        if (enemy == nullptr)
            break;
        handles.push_back(enemy->GetHandle());
        const uint32_t categoryHash = KyHash::Compute(category->name.CStr());
        // Remembers the categories already announced, so the status line appears once for each.
        std::vector<uint32_t>& sent = m_spawn->sentCategories;
        if (std::find(sent.begin(), sent.end(), categoryHash) == sent.end())
        {
            sent.push_back(categoryHash);
            KyLog(kLogStatus, g_logChannelDefault, kRulesTriggerFn,
                  "spawn rule '%s' sent the level's first %s (%u enemies present, %.1f of %u slots taken)",
                  rule.name.CStr(), category->name.CStr(), uint32_t(m_activeEnemies.size()), GetTotalSlotsTaken(),
                  m_slotCap);
        }
    }
}

// A van comes in on the road under the players and parks beside it; none
// when there is no such road or another van parks there.
KyEntity* KyAiDirectorComponent::SpawnRuleSpawnVan(const KyAiSpawnRule& rule, const SpawnRuleOrder& order)
{
    float position[3];
    FloorPoint floor;
    FloorPoint road;
    if (!FindVanSpawnPosition(position, floor, road))
        return nullptr;
    // The order is shared by the whole batch and const, so the place goes into a copy. The
    // explicit position makes SpawnRuleSpawnEnemy skip its search for a spawn point.
    SpawnRuleOrder placed = order;
    placed.explicitPosition = true;
    placed.position = Math::KyVector2(position[0], position[1]);
    placed.depth = int32_t(position[2]);
    KyEntity* enemy = SpawnRuleSpawnEnemy(rule, placed);
    // Null both when the spawn failed and when the entity lacks the component; the enemy is
    // returned either way.
    if (auto* body = enemy != nullptr ? enemy->GetComponent<KyFbiVanStateMachineComponent>() : nullptr)
    {
        body->RegisterActiveVan({floor.x, floor.y, float(floor.userValue)});
        body->SetDriveOffPoint({road.x, road.y, 0.0f});
    }
    return enemy;
}

// Spawns one enemy and returns it, or null when no category, no room or no spawn point is found.
// The place comes from the order if it has one, otherwise from a weighted search.
KyEntity* KyAiDirectorComponent::SpawnRuleSpawnEnemy(const KyAiSpawnRule& rule, const SpawnRuleOrder& order)
{
    constexpr const char* kFn = "KyAiDirectorComponent::SpawnRuleSpawnEnemy";
    const KyAiEnemyCategory* category = nullptr;
    if (order.categoryChoice >= 0 && size_t(order.categoryChoice) < rule.instances.size())
    {
        const KyStringFixed<64>& name = rule.instances[size_t(order.categoryChoice)].category;
        category = m_settings != nullptr ? m_settings->FindEnemy(name.CStr()) : nullptr;
        if (category == nullptr)
            KyLog(kLogDebug, g_logChannelDefault, kFn,
                  "Failed to trigger spawn rule, category index was: %i couldn't find %s as a category",
                  order.categoryChoice, name.CStr());
    }
    // An unknown instance category is logged and the rule's own category takes its place; the
    // spawn fails only if that is unknown too.
    if (category == nullptr)
    {
        category = m_settings != nullptr ? m_settings->FindEnemy(rule.category.CStr()) : nullptr;
        if (category == nullptr)
        {
            KyLog(kLogDebug, g_logChannelDefault, kFn, "Failed to spawn, couldn't find %s as a category",
                  rule.category.CStr());
            return nullptr;
        }
    }
    // Asked again for each enemy, since those spawned earlier in the same batch may have filled
    // the level.
    if (!IsOkayToSpawnEnemy(rule.respectmaxenemiescount))
        return nullptr;
    SpawnPoint point;
    if (order.explicitPosition)
    {
        point.position = order.position;
        point.depth = order.depth;
    }
    else if (category->spawnscheme.type == 0 || category->spawnscheme.type == -1)
    {
        KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo query(m_playerGroupPosition, 15.0f);
        // Passes on the place of the last spawn so that the search can keep away from it.
        query.avoidPoint = m_spawn->lastSpawnPosition;
        KyFindEnemySpawnsMessage::Send(query, 0.0f);
        if (query.results.empty())
        {
            if (category->spawnscheme.type == 0)
                KyLog(kLogDebug, g_logChannelDefault, kFn,
                      "%s spawn scheme type is spawn points, and couldn't find a free spawn point!. Spawn Trigger fail",
                      category->name.CStr());
            else
                KyLog(kLogDebug, g_logChannelDefault, kFn,
                      "%s spawn scheme type is invalid, and couldn't find a free spawn point to spawn off of. Spawn Trigger fail!",
                      category->name.CStr());
            return nullptr;
        }
        // At most the first eight results take part, which is as many as the weight array holds.
        const size_t n = std::min<size_t>(8, query.results.size());
        uint32_t weights[8] = {};
        for (size_t i = 0; i < n; ++i)
            weights[i] = uint32_t(std::max(0.0f, query.results[i].weight));
        point = KyAiDirectorLocal::ToSpawnPoint(
            query.results[size_t(KyRandNumManager::GetInstance()->RandWeightedIndex(weights, int32_t(n)))]);
    }
    point.objectiveRelated = rule.isobjective;
    KyEnemySpawnData data;
    // This must come before the assignments below, which put the rule's and the order's values on
    // top of what the point supplied.
    FillSpawnDataFromSpawnPoint(data, point);
    data.spawnMethod = rule.spawnmethod;
    data.definitionValue1 = rule.slotoverride;
    data.spawnFlag2 = order.flagB ? 1 : 0;
    data.spawnFlag3 = order.flagA ? 1 : 0;
    data.itemCarrierFull = order.carriesItem;
    data.paletteName = order.palette;
    data.ambusher = rule.isambush;
    // Appended rather than assigned, so names already in the data are kept.
    data.buffNames.insert(data.buffNames.end(), order.buffNames.begin(), order.buffNames.end());
    if (!order.keepEntry)
        data.spawnValue2 = KyEnemySpawnEntryNone;
    // The pointer refers to the rule's own string; null says that the rule has no buff.
    const KyStringFixed<64>* buff = rule.buff.IsEmpty() ? nullptr : &rule.buff;
    return SpawnEnemy(category, data, buff);
}

// Spawns one enemy for each request whose timer has run out. A request leaves the list when its
// total is reached or when a spawn fails for a rule that is not an objective.
void KyAiDirectorComponent::UpdateSpawnRuleStaggerRequests(std::vector<StaggerRequest>& list, float dt)
{
    // Walking backwards lets an entry be erased without skipping one, as only entries already
    // visited move. Requests appended during the pass wait for the next update.
    for (size_t i = list.size(); i-- > 0;)
    {
        // A spawn may also shorten the list, which can leave the index past the end.
        if (i >= list.size())
            continue;
        StaggerRequest& request = list[i];
        if (request.timer > 0.0f)
        {
            request.timer -= dt;
            if (request.timer > 0.0f)
                continue;
        }
        KySpareVectors<KyEntityHandle>::Scoped spareHandles;  // the spawned agents' list keeps its room
        HandleList& handles = spareHandles.List();
        const KyAiSpawnRule& rule = *request.rule;
        // A refusal here leaves the handle list empty, so it is dealt with below exactly like a
        // failed spawn.
        if (!IsOkayToSpawnEnemy(rule.respectmaxenemiescount))
            KyLog(kLogStatus, g_logChannelDefault, kRulesStaggerFn,
                  "Spawn rule %s failed because IsOkayToSpawnEnemy returned false", rule.name.CStr());
        else
            SpawnRuleTrigger(rule, 1, handles, request.order);
        // The spawn may have changed the list: find the request again by its place.
        if (i >= list.size())
            continue;
        StaggerRequest& current = list[i];
        // Looked up afresh after the spawn; null when the request came without an instance or the
        // instance has been erased.
        SpawnRuleInstance* instance = FindInstanceById(current.instanceId);
        if (handles.empty())
        {
            if (instance != nullptr)
                instance->waitingForStagger = false;
            // An objective's request is kept and tries again after a full interval, with its
            // progress intact. For other rules one failure drops the enemies still to come.
            if (rule.isobjective)
                current.timer = current.interval;
            else
                list.erase(list.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++current.spawned;
        // The -1 tells the requester that this is a single arrival from a batch whose total was
        // reported when it was queued.
        RulesInform(current.order.requester, handles, -1);
        if (current.spawned < current.total)
            current.timer = current.interval;
        else
        {
            // The last enemy is out, so the instance's roll timer and lifetime may run again.
            if (instance != nullptr)
                instance->waitingForStagger = false;
            list.erase(list.begin() + std::ptrdiff_t(i));
        }
    }
}

// The pointer leads into one of the two lists and must not be kept across a call that can add or
// remove instances.
KyAiDirectorComponent::SpawnRuleInstance* KyAiDirectorComponent::FindInstanceById(uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (std::vector<SpawnRuleInstance>* list : {&m_spawn->defaultInstances, &m_spawn->specialInstances})
        for (SpawnRuleInstance& instance : *list)
            if (instance.id == id)
                return &instance;
    return nullptr;
}

// Handles at most one queued request per call, oldest first. The request is taken off the queue
// before the checks, so one that fails is dropped and not tried again.
void KyAiDirectorComponent::UpdateTriggerSpawnRuleRequest(std::vector<RequestSpawnInfo>& queue,
                                                          std::vector<StaggerRequest>& staggerList)
{
    RequestSpawnInfo request;
    {
        // The lock covers the queue alone and is released before messages are sent or enemies
        // spawned, so other senders can queue requests meanwhile.
        KyAiDirectorLocal::DirectorLock lock(m_lock);
        if (queue.empty())
            return;
        request = std::move(queue.front());
        queue.erase(queue.begin());
    }
    const KyAiSpawnRule* rule = RulesFind(m_settings, request.ruleName.CStr());
    if (rule == nullptr)
        return;
    if (!IsOkayToSpawnEnemy(rule->respectmaxenemiescount))
    {
        KyLog(kLogStatus, g_logChannelDefault, kRulesRequestFn,
              "Spawn rule %s failed because IsOkayToSpawnEnemy returned false", rule->name.CStr());
        return;
    }
    SpawnRuleOrder order;
    bool positioned = false;
    // Mode 1 brings its own position; mode 2 asks the requester for one. If the requester is
    // invalid or does not answer, the order stays without a position and the category's usual
    // spawn search decides.
    if (request.positionMode == 1)
    {
        order.position = Math::KyVector2(request.positionX, request.positionY);
        positioned = true;
    }
    else if (request.positionMode == 2 && request.requester.IsValid())
    {
        Math::KyVector2 answer;
        KyEntityMessage ask(kRulesMsgQuerySpawnPosition);
        ask.SetArgument<Math::KyVector2*>(&answer);
        if (KyAiDirectorLocal::Send(request.requester, ask) == kMsgResultHandled)
        {
            order.position = answer;
            positioned = true;
        }
    }
    order.carriesItem = request.carriesItem;
    order.flagB = request.flagB;
    order.keepEntry = request.keepEntry;
    order.flagA = request.flagA;
    order.explicitPosition = positioned;
    order.depth = request.depth;
    // "none" is the requesters' word for no palette of their own (the vans
    // ask for their agents so): the enemy keeps its category's colours.
    if (!request.palette.EqualsCString("none"))
        order.palette = request.palette;
    order.buffNames = request.buffNames;
    order.requester = request.requester;
    // Marks the spawn as asked for, which SpawnRuleTrigger uses to tell it from a rule that went
    // over the cap by itself.
    order.requested = true;
    order.categoryChoice = -1;
    // A count of 0 means the requester leaves the number open, so the rule's own range is rolled.
    int32_t count = request.count != 0 ? request.count : -1;
    KySpareVectors<KyEntityHandle>::Scoped spareHandles;  // the spawned agents' list keeps its room
    HandleList& handles = spareHandles.List();
    // No instance stands behind a request, so nothing is frozen while a staggered batch runs.
    const bool triggered = AttemptSpawnRuleTrigger(*rule, handles, nullptr, order, count, staggerList);
    // Sent after a failure too. An empty list therefore means either that nothing spawned or that
    // a staggered batch has been queued.
    RulesInform(request.requester, handles, count);
    if (!triggered)
        KyLog(kLogStatus, g_logChannelDefault, kRulesRequestFn, "AttemptSpawnRuleTrigger failed for rule %s",
              rule->name.CStr());
}

// Takes a request on the host and copies it into the queue; the spawning happens later in
// UpdateTriggerSpawnRuleRequest. The boolean result says whether it was queued, not whether
// enemies will come.
int32_t KyAiDirectorComponent::QueueTriggerRuleRequest(KyEntityMessage& message)
{
    if (m_settings == nullptr || !IsHost())
        return kMsgResultNotHandled;
    message.SetResult(false);
    const RequestSpawnInfo* info = message.GetPointerArgument<RequestSpawnInfo>();
    if (info == nullptr || info->ruleName.IsEmpty())
        return kMsgResultHandled;
    // Turns a request down early when its category is full. This is possible only for rules
    // without instances, since the category of the others is not picked until the trigger. An
    // unknown rule name passes here and is dropped when its turn comes.
    if (const KyAiSpawnRule* rule = RulesFind(m_settings, info->ruleName.CStr()))
        if (IsOkayToSpawnEnemy(rule->respectmaxenemiescount) && rule->instances.empty())
            if (const KyAiEnemyCategory* category = FindCategoryByHash(KyHash::Compute(rule->category.CStr())))
                if (!IsCategoryBelowMaxCount(*category))
                    return kMsgResultNoMatch;
    KyAiDirectorLocal::DirectorLock lock(m_lock);
    m_triggerRuleRequests.push_back(*info);
    message.SetResult(true);
    return kMsgResultHandled;
}

// The result field works both ways: it brings in the index of the rule's instance and carries out
// the number. An index outside the list, such as -1, gives the rule's own roll.
int32_t KyAiDirectorComponent::HandleCalculateSpawnRuleNumEnemies(KyEntityMessage& message)
{
    const KyStringFixed<64> name = message.GetArgument<KyStringFixed<64>>();
    const KyAiSpawnRule* rule = RulesFind(m_settings, name.CStr());
    if (rule == nullptr)
        return kMsgResultNoMatch;
    int32_t count = RulesRollInt(rule->numenemies, "KyAiDirectorComponent::HandleCalculateSpawnRuleNumEnemies");
    const int32_t index = message.GetResult<int32_t>();
    if (index >= 0 && size_t(index) < rule->instances.size())
    {
        const int32_t choice = RulesRollInt(rule->instances[size_t(index)].numenemies,
                                            "KyAiDirectorComponent::HandleCalculateSpawnRuleNumEnemies");
        // An instance roll below 1 leaves the rule's number in place.
        if (choice >= 1)
            count = choice;
    }
    message.SetResult<int32_t>(count);
    return kMsgResultHandled;
}

// The slot total is worked out even when the maximum does not matter, and during a spawning update
// that call can store the total for later checks.
bool KyAiDirectorComponent::IsOkayToSpawnEnemy(bool respectMaximum)
{
    const float total = GetTotalSlotsTaken();
    if (!respectMaximum)
        return true;
    // Both tests are strict: at a cap of 10, a total of 9.5 still lets an enemy in and 10 does
    // not.
    return total < float(m_slotCap) && int32_t(m_activeEnemies.size()) < GetHardMaximum();
}

int32_t KyAiDirectorComponent::GetHardMaximum() const
{
    const int32_t hardmax = m_settings != nullptr ? int32_t(m_settings->maxenemies.hardmax) : 0;
    // The delta may be negative, so the sum is held at 0: a maximum of 20 with a delta of -25
    // gives 0 and not -5.
    return std::max(hardmax + m_spawn->hardMaxDelta, 0);
}

// Checks the category's own maximum, first against its own enemies and then against all that share
// its alias. With a maximum of 4, two of its own and four under the alias give false. A maximum of
// 0 means no limit.
bool KyAiDirectorComponent::IsCategoryBelowMaxCount(const KyAiEnemyCategory& category) const
{
    const uint32_t hash = KyHash::Compute(category.name.CStr());
    const uint32_t n = uint32_t(CountActiveEnemiesOfCategory(hash, false) + CountMementosOfCategory(hash, false));
    if (category.maxcount != 0 && n >= category.maxcount)
        return false;
    if (category.alias.IsEmpty() || category.aliasHash == KyHash::kInvalid)
        return true;
    const uint32_t m = uint32_t(CountActiveEnemiesOfCategory(category.aliasHash, true) +
                                CountMementosOfCategory(category.aliasHash, true));
    return category.maxcount == 0 || m < category.maxcount;
}

namespace
{
// The settings' category of a name hash (first match), or null.
const KyAiEnemyCategory* RulesSettingsCategory(const KyAiDirectorSettings* settings, uint32_t hash)
{
    if (settings == nullptr)
        return nullptr;
    for (const KyAiEnemyCategory& category : settings->categories)
        if (KyHash::Compute(category.name.CStr()) == hash)
            return &category;
    return nullptr;
}

// By name the two hashes are compared directly. By alias the enemy's category is looked up first
// and its alias is compared, so enemies of different categories can match the same hash.
bool RulesMatches(const KyAiDirectorSettings* settings, uint32_t categoryHash, uint32_t hash, bool byAlias)
{
    if (!byAlias)
        return categoryHash == hash;
    const KyAiEnemyCategory* category = RulesSettingsCategory(settings, categoryHash);
    return category != nullptr && !category->alias.IsEmpty() && category->aliasHash == hash;
}
}  // namespace

// Counts registered enemies without asking whether they are alive, unlike GetTotalSlotsTaken.
int32_t KyAiDirectorComponent::CountActiveEnemiesOfCategory(uint32_t hash, bool byAlias) const
{
    int32_t count = 0;
    for (const RegisteredEnemy& enemy : m_activeEnemies)
        count += RulesMatches(m_settings, enemy.categoryHash, hash, byAlias) ? 1 : 0;
    return count;
}

int32_t KyAiDirectorComponent::CountMementosOfCategory(uint32_t hash, bool byAlias) const
{
    int32_t count = 0;
    for (const Memento& memento : m_spawn->mementos)
        count += RulesMatches(m_settings, KyHash::Compute(memento.category.CStr()), hash, byAlias) ? 1 : 0;
    return count;
}

// Adds up the slots by asking each living enemy. The method is const but can still store the
// total, because that lives behind the m_spawn pointer.
float KyAiDirectorComponent::GetTotalSlotsTaken() const
{
    // A stored total is returned as it is until slotTotalValid is cleared, so whoever changes the
    // enemies' slots must see to that or the checks work with an old number.
    if (m_spawn->slotTotalValid)
        return m_spawn->slotTotal;
    float total = 0.0f;
    for (const RegisteredEnemy& enemy : m_activeEnemies)
    {
        if (!enemy.handle.IsValid() || !KyHealthUtils::IsAlive(enemy.handle))
            continue;
        KyEntityMessage slots(KyAiDirectorLocal::kMsgGetSlotsTaken);
        // The argument carries the answer back; an enemy that does not handle the message adds
        // nothing.
        slots.SetArgument(0.0f);
        if (KyAiDirectorLocal::Send(enemy.handle, slots) == kMsgResultHandled)
            total += slots.GetArgument<float>();
    }
    // The total is kept only inside the spawning update and when reuse is switched on; at other
    // times each call asks the enemies again.
    if (m_spawn->reuseSlotTotal && m_spawn->inSpawningUpdate)
    {
        m_spawn->slotTotal = total;
        m_spawn->slotTotalValid = true;
    }
    return total;
}
