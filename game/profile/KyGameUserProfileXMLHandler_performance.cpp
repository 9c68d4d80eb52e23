// The "performance" element of the profile document: scores, unlocks, reward
// gains and pending rewards, installed as the handler's performance hooks.
#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"
#include "game/profile/KyGameUserProfileXMLHandler_local.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

namespace
{
// Moves performance state between a KyGameUserProfile and tinyxml2 elements in both directions.
// Loading starts in ParsePerformanceMeterData, which stores the scores and then hands the same
// element on for unlocks, gains and rewards; a missing or unreadable "value" ends it before the
// profile is touched. WritePerformanceMeterData saves in the same order, with the lists built by
// PerformanceWriteList. The writers leave out several fields at a default and the readers put that
// default back, so each pair has to change together. The constant below is that default for hashes
// and tier ids.
constexpr uint32_t kPerformanceInvalidHash = 0xFFFFFFFFu;

// Accepts a null parent, so lookups can be chained: a list that is absent from the document gives
// null here, and the item loop then runs zero times.
const tinyxml2::XMLElement* PerformanceChild(const tinyxml2::XMLElement* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

// A missing child and one that does not read both give the fallback, so a caller that has to tell
// the two apart looks up the child itself, as is done for "value" and "rewlevel".
template <class T>
T PerformanceReadOr(const tinyxml2::XMLElement* parent, const char* name, T fallback)
{
    const tinyxml2::XMLElement* child = PerformanceChild(parent, name);
    T value = fallback;
    return child != nullptr && KySerialize::FromXML(child, value) ? value : fallback;
}

// The text of the child, or null when it is missing or empty.
const char* PerformanceText(const tinyxml2::XMLElement* parent, const char* name)
{
    const tinyxml2::XMLElement* child = PerformanceChild(parent, name);
    const char* text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

void PerformanceMissingTag(const char* tag)
{
    KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", tag);
}

// The level of a score as the profile's signed fields hold it.
int32_t PerformanceLevelOf(double score)
{
    // The minimum is taken while the level is still unsigned: a level of 3000000000 becomes
    // 2147483647, where a direct cast would turn it negative.
    return static_cast<int32_t>(
        std::min<uint32_t>(KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(score), INT32_MAX));
}

// Gains cover only the reward types in the range tested below; a name outside it gives -1.
// PerformanceWriteGain applies the same range when it saves.
int32_t PerformanceGainKind(const char* name)
{
    const int32_t kind = KyPerformanceRewardItem::GetTypeFromName(name);
    return kind >= kPerformanceRewardMothershipCoin && kind <= kPerformanceRewardLootBoxItem ? kind : -1;
}

bool PerformanceSameUnlock(const KyPerformanceRewardItem& a, const KyPerformanceRewardItem& b)
{
    // A slot unlock with the id "boost" never equals another, so each such item in the document is
    // kept: two of them reach AddUnlocks as two, while a repeated slot with a different id arrives
    // once.
    if (a.type == kPerformanceRewardSlot && a.unlock && a.idHash == KyHash::Compute("boost"))
        return false;
    return a.type == b.type && a.idHash == b.idHash && a.id == b.id && a.numberId == b.numberId &&
           a.unlock == b.unlock;
}

// One reward gain item; false (and logged) without a "type".
bool PerformanceReadGain(const tinyxml2::XMLElement* item, bool full, KyPerformanceRewardGain& gain)
{
    const tinyxml2::XMLElement* type = PerformanceChild(item, "type");
    if (type == nullptr)
    {
        PerformanceMissingTag("type");
        return false;
    }
    gain.type = PerformanceGainKind(type->GetText());
    gain.amount = PerformanceReadOr<int32_t>(item, "amount", 0);
    if (full)
    {
        gain.currun = PerformanceReadOr<bool>(item, "currun", false);
        gain.perflev = PerformanceReadOr<int32_t>(item, "perflev", 0);
        gain.tierId = PerformanceReadOr<uint32_t>(item, "tierid", kPerformanceInvalidHash);
    }
    return true;
}

// Calls fn for the "item" children in document order and steps over elements of other names. fn
// returns false to end the walk, so a callback that merely skips a bad entry still has to return
// true.
template <class Fn>
void PerformanceForEachItem(const tinyxml2::XMLElement* list, Fn fn)
{
    for (const tinyxml2::XMLElement* item = PerformanceChild(list, "item"); item != nullptr;
         item = item->NextSiblingElement("item"))
        if (!fn(item))
            return;
}

template <class T>
bool PerformanceWrite(tinyxml2::XMLElement* parent, const char* name, const T& value)
{
    return KySerialize::ToXML(value, parent, name);
}

// Builds a list element of one item per record; the list is appended only
// when every item was written whole.
template <class Record, class Fn>
bool PerformanceWriteList(tinyxml2::XMLElement* parent, const char* name, const std::vector<Record>& records,
                          const char* function, Fn writeItem)
{
    // The element exists before the first record is looked at, so an empty vector still produces
    // an empty list element. A caller that wants none in that case tests for emptiness first.
    tinyxml2::XMLElement* list = KySerialize::AddNamedChild(parent, name);
    if (list == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to allocate '%s'", name);
        return false;
    }
    for (const Record& record : records)
    {
        tinyxml2::XMLElement* item = KySerialize::AddNamedChild(list, "item");
        // One failed item drops the whole list and ends the loop: if the third of five records
        // fails, the two already written go with it. The null test comes first so that writeItem
        // never gets a null item.
        if (!KySerialize::RemoveFailedChild(item, item != nullptr && writeItem(item, record)))
            return KySerialize::RemoveFailedChild(list, false);
    }
    return true;
}

// Fields equal to the fallbacks of PerformanceReadGain are left out. A gain with amount 5, currun
// false, perflev 0 and an invalid tierId yields just "type" and "amount", and a full read fills in
// the other three.
bool PerformanceWriteGain(tinyxml2::XMLElement* item, const KyPerformanceRewardGain& gain)
{
    const int32_t kind = gain.type >= kPerformanceRewardMothershipCoin && gain.type <= kPerformanceRewardLootBoxItem
                             ? gain.type
                             : -1;
    bool ok = PerformanceWrite(item, "type", KyPerformanceRewardItem::GetTypeName(kind));
    ok = ok && (gain.amount == 0 || PerformanceWrite(item, "amount", gain.amount));
    ok = ok && (!gain.currun || PerformanceWrite(item, "currun", true));
    ok = ok && (gain.perflev == 0 || PerformanceWrite(item, "perflev", gain.perflev));
    return ok && (gain.tierId == kPerformanceInvalidHash || PerformanceWrite(item, "tierid", gain.tierId));
}
}  // namespace

// Replaces the unlocks of the profile. Items are gathered without duplicates in a local vector,
// where the first occurrence wins, and handed over in one AddUnlocks call. A bad item is skipped
// and the walk goes on.
void KyGameUserProfileXMLHandler::ParseUnlocksData(const tinyxml2::XMLElement* performance, KyGameUserProfile& profile)
{
    profile.ClearUnlocks();
    std::vector<KyPerformanceRewardItem> unlocks;
    unlocks.reserve(512);
    PerformanceForEachItem(PerformanceChild(performance, "unlocks"), [&](const tinyxml2::XMLElement* item) {
        const char* type = PerformanceText(item, "type");
        if (type == nullptr)
            return true;
        KyPerformanceRewardItem unlock;
        unlock.type = KyPerformanceRewardItem::GetTypeFromName(type);
        unlock.unlock = true;
        // A hat is identified by a number, which the writer stores under "id". The branch further
        // down reads the same child again as text, so an id of 42 gives numberId 42, id "42" and
        // the hash of "42".
        if (unlock.type == kPerformanceRewardHat)
        {
            int32_t number = 0;
            if (!KySerialize::FromXML(item, "id", number))
                return true;
            unlock.numberId = static_cast<uint32_t>(number);
        }
        // A boost is known by its hash alone. A missing "hash" does not drop the item but gives it
        // the invalid hash, so two boosts without one count as duplicates.
        if (unlock.type == kPerformanceRewardBoost)
            unlock.idHash = PerformanceReadOr<uint32_t>(item, "hash", kPerformanceInvalidHash);
        else
        {
            const char* id = PerformanceText(item, "id");
            if (id == nullptr)
                return true;
            unlock.id = id;
            unlock.idHash = KyHash::Compute(unlock.id.CStr());
        }
        const bool held = std::any_of(unlocks.begin(), unlocks.end(), [&](const KyPerformanceRewardItem& other) {
            return PerformanceSameUnlock(unlock, other);
        });
        if (!held)
            unlocks.push_back(unlock);
        return true;
    });
    const char* function = "KyGameUserProfileXMLHandler::ParseUnlocksData";
    KyLog(kLogStatus, g_logChannelDefault, function, "Adding unlocks from profile");
    profile.AddUnlocks(unlocks);
    KyLog(kLogStatus, g_logChannelDefault, function, "Done adding unlocks from profile");
    KyPerformanceScoreDataUtils::CheckAndAddMissingUnlocks(profile);
}

// Replaces the pending rewards. Unlike with the unlocks, an item without a usable "type" ends the
// walk: if the second of three items is broken, only the first is kept.
void KyGameUserProfileXMLHandler::ParseRewardsData(const tinyxml2::XMLElement* performance, KyGameUserProfile& profile)
{
    profile.m_rewards.clear();
    PerformanceForEachItem(PerformanceChild(performance, "rewards"), [&](const tinyxml2::XMLElement* item) {
        const tinyxml2::XMLElement* type = PerformanceChild(item, "type");
        if (type == nullptr)
        {
            PerformanceMissingTag("type");
            return false;
        }
        if (type->GetText() == nullptr || type->GetText()[0] == '\0')
            return false;
        KyPerformanceRewardItem reward;
        reward.type = KyPerformanceRewardItem::GetTypeFromName(type->GetText());
        if (const char* id = PerformanceText(item, "id"))
            reward.id = id;
        if (reward.type == kPerformanceRewardBoost)
            reward.idHash = PerformanceReadOr<uint32_t>(item, "hash", kPerformanceInvalidHash);
        reward.numberId = PerformanceReadOr<uint32_t>(item, "intid", 0u);
        reward.amount = PerformanceReadOr<uint32_t>(item, "amt", 0u);
        reward.unlock = PerformanceReadOr<bool>(item, "unlock", false);
        reward.instance = PerformanceReadOr<bool>(item, "instance", false);
        const bool currentRun = PerformanceReadOr<bool>(item, "currentrun", false);
        const uint32_t level = PerformanceReadOr<uint32_t>(item, "perflevel", 0u);
        const uint32_t tier = PerformanceReadOr<uint32_t>(item, "tierid", kPerformanceInvalidHash);
        const uint32_t set = PerformanceReadOr<uint32_t>(item, "rewset", kPerformanceInvalidHash);
        profile.AddReward(reward, currentRun, static_cast<int32_t>(level), tier, set);
        return true;
    });
}

void KyGameUserProfileXMLHandler::ParsePerformanceMeterData(const tinyxml2::XMLElement* performance,
                                                            KyGameUserProfile& profile)
{
    // Only read here and stored further down, because the profile stays unchanged until "value"
    // has been found and converted.
    const double pending = PerformanceReadOr<double>(performance, "levscore", 0.0);
    const tinyxml2::XMLElement* valueElement = PerformanceChild(performance, "value");
    if (valueElement == nullptr)
    {
        PerformanceMissingTag("value");
        return;
    }
    double value = 0.0;
    if (!KySerialize::FromXML(valueElement, value))
        return;
    // The lifetime score may not fall below the current one: a stored 300 beside a value of 500
    // becomes 500, and so does a missing "lifetime".
    const double lifetime = std::max(PerformanceReadOr<double>(performance, "lifetime", 0.0), value);
    const double bestRun = PerformanceReadOr<double>(performance, "maxrun", 0.0);
    int32_t rewardLevel = 0;
    // An absent reward level is derived from the lifetime score, after the maximum above was
    // applied. A level that is present but cannot be used becomes 0 instead.
    if (PerformanceChild(performance, "rewlevel") == nullptr)
        rewardLevel = PerformanceLevelOf(lifetime);
    else
    {
        // A negative or oversized level from a file or a peer does not read.
        const int64_t read = PerformanceReadOr<int64_t>(performance, "rewlevel", 0);
        // Reading 64 bits lets the range be checked before narrowing: 3000000000 and -1 both end
        // as 0, while 12 stays 12.
        rewardLevel = read >= 0 && read <= INT32_MAX ? static_cast<int32_t>(read) : 0;
    }
    profile.m_pendingScore = pending;
    profile.m_levelScore = value;
    profile.m_levelScoreLevel = PerformanceLevelOf(value);
    profile.m_lifetimeScore = lifetime;
    profile.m_lifetimeScoreLevel = PerformanceLevelOf(lifetime);
    profile.m_bestRunScore = bestRun;
    profile.m_performanceRewardLevel = rewardLevel;

    ParseUnlocksData(performance, profile);
    // The presence of "perfmaxrewardgains" decides which list is used, not its contents: when it
    // exists but is empty, "perfmaxrewardsgiven" is still ignored. The writer therefore omits the
    // element for an empty list.
    if (const tinyxml2::XMLElement* gains = PerformanceChild(performance, "perfmaxrewardgains"))
    {
        PerformanceForEachItem(gains, [&](const tinyxml2::XMLElement* item) {
            KyPerformanceRewardGain gain;
            if (PerformanceReadGain(item, true, gain))
                profile.AddPerformanceMaxRewardGain(gain);
            return true;
        });
    }
    else
    {
        // These items are read for type and amount only. They join the same gain list as the full
        // form, so the next save puts them under "perfmaxrewardgains".
        PerformanceForEachItem(PerformanceChild(performance, "perfmaxrewardsgiven"), [&](const tinyxml2::XMLElement* item) {
            KyPerformanceRewardGain gain;
            if (PerformanceReadGain(item, false, gain))
                profile.AddPerformanceMaxRewardGain(gain);
            return true;
        });
    }
    PerformanceForEachItem(PerformanceChild(performance, "recperfmaxrewardgains"), [&](const tinyxml2::XMLElement* item) {
        KyPerformanceRewardGain gain;
        if (PerformanceReadGain(item, true, gain))
            profile.AddRecentPerformanceMaxRewardGain(gain);
        return true;
    });
    ParseRewardsData(performance, profile);
}

bool KyGameUserProfileXMLHandler::WriteUnlocksData(tinyxml2::XMLElement* performance, const KyGameUserProfile& profile)
{
    return PerformanceWriteList(performance, "unlocks", profile.GetUnlocks(), "KyGameUserProfileXMLHandler::WriteUnlocksData",
                                [](tinyxml2::XMLElement* item, const KyPerformanceRewardItem& unlock) {
                                    // Each type stores one identity: a number for hats, a hash for
                                    // boosts and text for the rest. The unlock flag is not stored,
                                    // as ParseUnlocksData sets it on each item.
                                    bool ok = PerformanceWrite(item, "type", KyPerformanceRewardItem::GetTypeName(unlock.type));
                                    if (unlock.type == kPerformanceRewardHat)
                                        return ok && PerformanceWrite(item, "id", unlock.numberId);
                                    if (unlock.type == kPerformanceRewardBoost)
                                        return ok && PerformanceWrite(item, "hash", unlock.idHash);
                                    return ok && PerformanceWrite(item, "id", unlock.id);
                                });
}

bool KyGameUserProfileXMLHandler::WriteRewardsData(tinyxml2::XMLElement* performance, const KyGameUserProfile& profile)
{
    return PerformanceWriteList(
        performance, "rewards", profile.m_rewards, "KyGameUserProfileXMLHandler::WriteRewardsData",
        [](tinyxml2::XMLElement* item, const KyGameUserProfile::tRewardRecord& record) {
            const KyPerformanceRewardItem& reward = record.reward;
            const bool boost = reward.type == kPerformanceRewardBoost;
            bool ok = PerformanceWrite(item, "type", KyPerformanceRewardItem::GetTypeName(reward.type));
            ok = ok && (boost || PerformanceWrite(item, "id", reward.id));
            ok = ok && (!boost || reward.idHash == kPerformanceInvalidHash || PerformanceWrite(item, "hash", reward.idHash));
            ok = ok && (reward.numberId == 0 || PerformanceWrite(item, "intid", reward.numberId));
            ok = ok && (reward.amount == 0 || PerformanceWrite(item, "amt", reward.amount));
            ok = ok && PerformanceWrite(item, "unlock", reward.unlock) && PerformanceWrite(item, "instance", reward.instance);
            ok = ok && PerformanceWrite(item, "currentrun", record.currentRun != 0);
            ok = ok && PerformanceWrite(item, "perflevel", record.performanceLevel);
            return ok && PerformanceWrite(item, "tierid", record.tierId) && PerformanceWrite(item, "rewset", record.rewardSet);
        });
}

bool KyGameUserProfileXMLHandler::WritePerformanceMeterData(tinyxml2::XMLElement* performance,
                                                            const KyGameUserProfile& profile)
{
    // The first failed write ends the chain, and false is returned before a list is started. The
    // reward level goes out unsigned, so -1 would be stored as 4294967295 and read back as 0.
    const bool scores = PerformanceWrite(performance, "levscore", profile.m_pendingScore) &&
                        PerformanceWrite(performance, "value", profile.m_levelScore) &&
                        PerformanceWrite(performance, "lifetime", profile.m_lifetimeScore) &&
                        PerformanceWrite(performance, "maxrun", profile.m_bestRunScore) &&
                        PerformanceWrite(performance, "rewlevel", static_cast<uint32_t>(profile.m_performanceRewardLevel));
    if (!scores)
        return false;
    // The results of the list writers are not passed on. A list that fails is taken out as a whole
    // and the element still counts as written, so true says only that the scores are in.
    WriteUnlocksData(performance, profile);
    const char* function = "KyGameUserProfileXMLHandler::WritePerformanceMeterData";
    if (!profile.GetPerformanceMaxRewardGains().empty())
        PerformanceWriteList(performance, "perfmaxrewardgains", profile.GetPerformanceMaxRewardGains(), function,
                             &PerformanceWriteGain);
    if (!profile.GetRecentPerformanceMaxRewardGains().empty())
        PerformanceWriteList(performance, "recperfmaxrewardgains", profile.GetRecentPerformanceMaxRewardGains(),
                             function, &PerformanceWriteGain);
    WriteRewardsData(performance, profile);
    return true;
}

void KyGameUserProfileXMLHandler::InstallGameHooks()
{
    Hooks hooks;
    // The lambdas capture nothing and call static members, so the hooks are not tied to a handler
    // object and work on their arguments alone.
    hooks.readPerformance = [](const tinyxml2::XMLElement* element, KyGameUserProfile& profile) {
        ParsePerformanceMeterData(element, profile);
    };
    hooks.writePerformance = [](tinyxml2::XMLElement* element, const KyGameUserProfile& profile) {
        return WritePerformanceMeterData(element, profile);
    };
    hooks.afterLoad = &KyGameUserProfileUtils::FinishLoadedProfile;
    SetHooks(hooks);
}
