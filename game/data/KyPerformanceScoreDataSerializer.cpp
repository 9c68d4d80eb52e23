/*
 * Turns the performance score XML into a KyPerformanceScoreData for the manager, and reads and
 * writes single reward gains. Loading finds the root section, registers the document for
 * verification and then parses into a local record, so the manager gets a finished result or
 * nothing. List parsing goes down from reward sets to their items through one shared helper, which
 * tolerates some bad entries but reports a list where none could be read. Currency words are
 * translated both ways by one table.
 */
#include "game/data/KyPerformanceScoreDataSerializer.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
// Must follow the enum from kPerformanceRewardMothershipCoin on, as the index plus 7 gives the
// type: "lootbox" at index 2 is 9.
constexpr const char* kCurrencyWords[] = {"mothershipcoin", "lunchmoney", "lootbox", "lootboxitem"};
constexpr int32_t kFirstCurrency = kPerformanceRewardMothershipCoin;

// Replaces the entries even on failure. With three items in the list of which one reads, the
// result is true; with three and none read it is false; a list without such items gives true and
// no entries.
template <typename T, typename Reader>
bool ReadKept(const XMLElement* list, const char* itemName, std::vector<T>& entries, Reader read)
{
    entries = KyDesignReadUtils::ReadEntries<T>(list, itemName, read);
    return !entries.empty() || KyDesignReadUtils::CountChildren(list, itemName) == 0;
}

// An unknown word still returns true, with type -1; only a missing element or an unreadable type
// text fails.
bool ReadCurrencyType(const XMLElement* element, int32_t& type)
{
    KyStringFixed<64> text;
    if (element == nullptr || !KySerialize::FromXML(element, "type", text))
        return false;
    type = KyPerformanceScoreDataSerializer::GetCurrencyTypeFromString(text.CStr());
    return true;
}

}  // namespace

namespace KyPerformanceScoreDataSerializer
{
void LoadPerformanceScoreData(const char* fileName, KyResourceManager* resources,
                              KyPerformanceScoreDataManager* manager)
{
    // Done before loading, so a failed load does not leave the previous registration under the
    // key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    tinyxml2::XMLDocument document;
    const XMLElement* root =
        KyDesignFile::LoadSection(resources, manager, fileName, document,
                                  "KyPerformanceScoreDataSerializer::LoadPerformanceScoreData", "performancescore");
    if (root == nullptr)
        return;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    ParsePerformanceScoreData(root, manager);
}

bool ParsePerformanceScoreData(const XMLElement* root, KyPerformanceScoreDataManager* manager)
{
    if (root == nullptr || manager == nullptr)
        return false;
    KyPerformanceScoreData data;
    // The results of these reads are ignored: an absent value keeps the default of the fresh
    // record, such as 1 for the multipliers.
    ReadChild(root, "completeobjective", data.completeObjective);
    ReadChild(root, "playerscorepercent", data.playerScorePercent);
    ReadChild(root, "damagedealtpercent", data.damageDealtPercent);
    ReadChild(root, "heartpickups", data.heartPickups);
    ReadChild(root, "permakeepmultiplier", data.permaKeepMultiplier);
    ReadChild(root, "permadeathmultiplier", data.permaDeathMultiplier);
    ReadChild(root, "rewarditemonlevelup", data.rewardItemOnLevelUp);
    if (!KySerialize::FromXML(root, "performancelevelcaps", "cap", data.performanceLevelCaps))
        return false;
    // Levels are counted by the steps: without any, or with one that is not
    // above 0, no level could be told, so such data is not taken.
    bool stepsUsable = !data.performanceLevelCaps.empty();
    // One bad cap rejects the whole file: 100, 0, 50 fails. NaN fails too, as it does not compare
    // above 0.
    for (const float cap : data.performanceLevelCaps)
        stepsUsable = stepsUsable && cap > 0.0f;
    if (!stepsUsable)
    {
        KyLog(kLogError, g_logChannelDefault, "ParsePerformanceScoreData",
              "Performance level caps must list at least one cap above 0");
        return false;
    }
    // The result is dropped, so reward sets that all fail to read leave an empty list and parsing
    // goes on, unlike the level items below, whose failure ends it.
    if (const XMLElement* sets = FindChild(root, "rewardsets"))
        ParseRewardSets(sets, "rewardset", data.rewardSets);
    if (!ParseRewardItems(root, "rewardlevelitems", "item", data.rewardLevelItems))
        return false;
    if (const XMLElement* rewards = FindChild(root, "maxlevelrewards"))
        KyPerformanceScoreDataUtils::ParseCurrencyRewardList(rewards, "item", data.maxLevelRewards);
    manager->SetData(data);
    return true;
}

bool ParseRewardSets(const XMLElement* element, const char* itemName, std::vector<KyPerformanceRewardSet>& sets)
{
    if (element == nullptr)
        return false;
    return ReadKept(element, itemName, sets, [](const XMLElement* item, KyPerformanceRewardSet& set) {
        KyStringFixed<64> id;
        if (!KySerialize::FromXML(item, "id", id))
            return false;
        set.idHash = KyHash::Compute(id.CStr());
        // A set without an items list is kept with no items; one whose listed items all fail to
        // read is dropped.
        return ParseRewardItems(item, "items", "item", set.items);
    });
}

bool ParseRewardItems(const XMLElement* parent, const char* listName, const char* itemName,
                      std::vector<KyPerformanceRewardItem>& items)
{
    const XMLElement* list = FindChild(parent, listName);
    if (list == nullptr)
        return true;
    return ReadKept(list, itemName, items, [](const XMLElement* item, KyPerformanceRewardItem& reward) {
        return KySerialize::FromXML(item, reward);
    });
}

int32_t GetCurrencyTypeFromString(const char* text)
{
    if (text == nullptr)
        return -1;
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(kCurrencyWords[i], text) == 0)
            return kFirstCurrency + i;
    return -1;
}

// Type 9 gives index 9 - 7 = 2, "lootbox"; the range check keeps the index within the four words.
const char* GetCurrencyTypeName(int32_t type)
{
    return type >= kFirstCurrency && type < kFirstCurrency + 4 ? kCurrencyWords[type - kFirstCurrency] : "";
}
}  // namespace KyPerformanceScoreDataSerializer

namespace KyPerformanceScoreDataUtils
{
bool ParseCurrencyRewardList(const XMLElement* element, const char* itemName,
                             std::vector<KyPerformanceCurrencyReward>& rewards)
{
    if (element == nullptr)
        return false;
    return ReadKept(element, itemName, rewards, [](const XMLElement* item, KyPerformanceCurrencyReward& reward) {
        return KySerialize::FromXML(item, reward);
    });
}
}  // namespace KyPerformanceScoreDataUtils

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyPerformanceRewardItem& item)
{
    KyStringFixed<64> type;
    if (element == nullptr || !FromXML(element, "type", type))
        return false;
    item.type = KyPerformanceRewardItem::GetTypeFromName(type.CStr());
    switch (item.type)
    {
    // Hats are told apart by number, so their id text and idHash stay unset.
    case kPerformanceRewardHat:
        if (!FromXML(element, "id", item.numberId))
            return false;
        break;
    case kPerformanceRewardBoost:
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML",
              "Individual boosts are not currently supported as a reward type");
        return false;
    case kPerformanceRewardMothershipCoin:
    case kPerformanceRewardLunchMoney:
    case kPerformanceRewardLootBox:
    case kPerformanceRewardLootBoxItem:
        // Set before the read, since the field starts at 0 and a currency without an amount counts
        // as one.
        item.amount = 1;
        ReadChild(element, "amount", item.amount);
        break;
    default:
        // Both text and hash are filled because they serve different users: IsSameItem compares
        // these kinds by text, while SetData counts guns by hash.
        if (!FromXML(element, "id", item.id))
            return false;
        item.idHash = KyHash::Compute(item.id.CStr());
        break;
    }
    ReadChild(element, "unlock", item.unlock);
    ReadChild(element, "instance", item.instance);
    return true;
}

bool FromXML(const XMLElement* element, KyPerformanceCurrencyReward& reward)
{
    if (!ReadCurrencyType(element, reward.type))
        return false;
    // Without an amount this stays at the record's 0, unlike the currency case of
    // KyPerformanceRewardItem, which starts from 1.
    ReadChild(element, "amount", reward.amount);
    return true;
}

bool FromXML(const XMLElement* element, KyPerformanceRewardGain& gain)
{
    if (!ReadCurrencyType(element, gain.type))
        return false;
    ReadChild(element, "amount", gain.amount);
    ReadChild(element, "currun", gain.currun);
    ReadChild(element, "perflev", gain.perflev);
    KyHash tier;
    if (ReadChild(element, "tierid", tier))
        gain.tierId = tier.GetValue();
    return true;
}

// Leaves out values equal to the defaults of KyPerformanceRewardGain, so a reader must start from
// a fresh gain to get them back. Type 8 with amount 5 and the rest unset writes only "lunchmoney"
// and 5.
bool ToXML(const KyPerformanceRewardGain& gain, XMLElement* element)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    if (!ToXML(KyPerformanceScoreDataSerializer::GetCurrencyTypeName(gain.type), element, "type"))
        return false;
    if (gain.amount != 0 && !ToXML(gain.amount, element, "amount"))
        return false;
    if (gain.currun && !ToXML(gain.currun, element, "currun"))
        return false;
    if (gain.perflev != 0 && !ToXML(gain.perflev, element, "perflev"))
        return false;
    return gain.tierId == 0xFFFFFFFFu || ToXML(gain.tierId, element, "tierid");
}
}  // namespace KySerialize
