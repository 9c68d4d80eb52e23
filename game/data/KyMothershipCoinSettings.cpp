/*
 * Reads the mothership coin settings from XML and answers lookups on them by id or index. Load
 * fills a local settings record section by section, checks and sorts it, and moves it over the
 * caller's record as its last step. The file's helpers are shared by both purchase item
 * generations, while the FromXML overloads parse single elements and decide whether an entry is
 * kept. Ids, pool names and effect types are stored as hashes of their text, and the lookups
 * compare those hashes.
 */
#include "game/data/KyMothershipCoinSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyEngineXMLParsingUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyLocalizationStringIds.h"
#include "game/data/KySerialize.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kCoinSettingsLoadFunction = "KyMothershipCoinSettingsSerializer::Load";
const uint32_t kAddCurrency = KyHash::Compute("addcurrency");
const uint32_t kNodeMapModifier = KyHash::Compute("nodemapmodifier");
const uint32_t kUnlockWeapon = KyHash::Compute("unlockweapon");
// Longest string0, in characters, that is read without an error being logged.
constexpr uint32_t kString0Max = 23;

// The first match wins, so among records with equal ids only the earliest is ever returned. The
// pointer refers into the vector and lasts only as long as its elements stay in place.
template <typename T> const T* FindById(const std::vector<T>& records, uint32_t id)
{
    for (const T& record : records)
        if (record.id == id)
            return &record;
    return nullptr;
}

// Reads the "param" of that name; an absent one leaves the value.
template <typename T> void ReadParam(const XMLElement* effect, const char* name, T& value)
{
    if (const XMLElement* param = KyEngineXMLParsingUtils::FindParamOfType(effect, name))
        KyEngineXMLParsingUtils::ExtractParamData(value, param, false);
}

// Copies at most capacity - 1 bytes of the text and terminates it.
template <size_t N> void CopyCut(char (&field)[N], const char* text)
{
    // Zeroing the whole field supplies the terminator, since the copy never reaches the last byte.
    // For N = 24 and a text of 30 bytes, min(30, 23) copies 23 bytes and byte 23 stays 0.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

void ReadNodeMapModifier(const XMLElement* element, KyMothershipPurchaseEffect& effect)
{
    KyStringFixed<64> modifier;
    KyStringFixed<64> rule;
    KyStringFixed<64> guide;
    KyStringFixed<64> string0;
    ReadParam(element, "modifierid", modifier);
    ReadParam(element, "ruleid", rule);
    ReadParam(element, "guideid", guide);
    ReadParam(element, "string0", string0);
    // ReadParam leaves the value alone when the param is absent, so the reset makes 0 the default.
    effect.param0 = 0;
    ReadParam(element, "param0", effect.param0);
    effect.modifierId = KyHash::Compute(modifier.CStr());
    effect.ruleId = KyHash::Compute(rule.CStr());
    effect.guideId = KyHash::Compute(guide.CStr());
    // A text that is too long does not reject the effect: the cut copy is stored and the full text
    // goes into the log.
    CopyCut(effect.string0, string0.CStr());
    if (static_cast<uint32_t>(string0.Length()) > kString0Max)
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML",
              "node map modifier string0 is too long (%s, max is %u characters)", string0.CStr(), kString0Max);
}

void ReadUnlockWeapon(const XMLElement* element, KyMothershipPurchaseEffect& effect)
{
    // Sets that are skipped below hold defaults afterwards instead of data from an earlier read.
    for (KyMothershipPurchaseEffect::WeaponSet& set : effect.sets)
        set = KyMothershipPurchaseEffect::WeaponSet();
    for (int32_t i = 0; i < 4; ++i)
    {
        char nameParam[16];
        char thresholdParam[32];
        // The param names are built from the index: i = 2 reads "set2" and "set2maxperflevel".
        std::snprintf(nameParam, sizeof(nameParam), "set%d", i);
        std::snprintf(thresholdParam, sizeof(thresholdParam), "set%dmaxperflevel", i);
        KyStringFixed<64> name;
        // A set without its own threshold param gets 2147483647, so leaving it out suits the last
        // set: 10, 20 and an absent third pass the order check.
        uint32_t threshold = 0x7FFFFFFFu;
        ReadParam(element, nameParam, name);
        ReadParam(element, thresholdParam, threshold);
        // A set without a name is skipped but keeps its position, so "set2" is still stored at
        // index 2 when "set1" is absent.
        if (name.IsEmpty())
            continue;
        // Thresholds must rise strictly, so 10 followed by 10 is reported as well. The report does
        // not stop the set from being stored.
        if (i >= 1 && threshold <= effect.sets[i - 1].threshold)
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML",
                  "Unlock weapon data needs the sets to be sorted by threshold. Set %d threshold=%u and set %d "
                  "threshold=%u, which is invalid",
                  i, threshold, i - 1, effect.sets[i - 1].threshold);
        CopyCut(effect.sets[i].name, name.CStr());
        effect.sets[i].threshold = threshold;
    }
}

// The fields that both purchase item generations share; false drops the item.
template <typename Item> bool ReadItemCommon(const XMLElement* element, Item& item)
{
    KyStringFixed<64> displayName;
    KyStringFixed<64> id;
    ReadChild(element, "displayname", displayName);
    if (element == nullptr || !KySerialize::FromXML(element, "id", id))
        return false;
    // Only the first generation has a cost.
    if constexpr (requires { item.cost; })
    {
        // This block is compiled only for an Item type with a cost member, which lets one template
        // serve both generations; such a type must have alwaysAvailable too.
        ReadChild(element, "cost", item.cost);
        ReadChild(element, "alwaysavailable", item.alwaysAvailable);
    }
    KyStringFixed<64> icon;
    ReadChild(element, "icon", icon);
    item.displayName = KyLocalizationUtils::FindStringId(displayName.CStr());
    // A display name without a string is only logged; the item is kept with displayName -1.
    if (item.displayName == -1)
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to get loc string for %s",
              displayName.CStr());
    item.icon = icon.CStr();
    item.id = KyHash::Compute(id.CStr());
    item.idName = id;
    // The result is not used, so an item whose listed effects all fail to read is kept with an
    // empty effect list.
    if (const XMLElement* effects = FindChild(element, "effects"))
        KySerialize::FromXML(effects, item.effects);
    return true;
}

// Stages the items of a section; false when it lists items and none reads.
// Equal ids are reported once per pair and kept.
template <typename Item>
bool ReadItems(const XMLElement* root, const char* listName, const char* itemName, std::vector<Item>& items)
{
    const XMLElement* list = FindChild(root, listName);
    // A section that is absent is no error and leaves the items as the caller passed them.
    if (list == nullptr)
        return true;
    items = KyDesignReadUtils::ReadEntries<Item>(
        list, itemName, [](const XMLElement* element, Item& item) { return KySerialize::FromXML(element, item); });
    if (items.empty() && KyDesignReadUtils::CountChildren(list, itemName) != 0)
        return false;
    // Each pair is compared once, so three items sharing an id give three messages: (0,1), (0,2)
    // and (1,2).
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            if (items[i].id == items[j].id)
                KyLog(kLogError, g_logChannelDefault, kCoinSettingsLoadFunction, "Id 0x%x is used in more than one purchase item",
                      items[i].id);
    return true;
}
}  // namespace

// With duplicate ids the lowest index is returned. Check for kInvalidIndex before using the result
// as a position.
uint32_t KyMothershipCoinSettings::FindPurchaseItemIndex(uint32_t id) const
{
    for (uint32_t i = 0; i < m_purchaseItems.size(); ++i)
        if (m_purchaseItems[i].id == id)
            return i;
    return kInvalidIndex;
}

const KyMothershipPurchaseItem* KyMothershipCoinSettings::GetPurchaseItem(uint32_t index) const
{
    return index < m_purchaseItems.size() ? &m_purchaseItems[index] : nullptr;
}

const KyMothershipPurchaseItemV3* KyMothershipCoinSettings::FindPurchaseItemV3(uint32_t id) const
{
    return FindById(m_purchaseItemsV3, id);
}

const KyMothershipCoinPool* KyMothershipCoinSettings::FindPool(uint32_t id) const
{
    return FindById(m_pools, id);
}

// A slot holds the hash of a pool's id, so the value returned can be passed to FindPool. An index
// past the end gives KyHash::kInvalid.
uint32_t KyMothershipCoinSettings::GetSlot(uint32_t index) const
{
    return index < m_slots.size() ? m_slots[index] : KyHash::kInvalid;
}

namespace KyMothershipCoinSettingsSerializer
{
bool Load(const char* fileName, KyResourceManager* resources, KyMothershipCoinSettings* settings)
{
    // Runs before the argument checks, so even a call with a null pointer drops the earlier
    // registration.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || settings == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, fileName, document, kCoinSettingsLoadFunction,
                                  "Failed to load mothership coin settings file %s.",
                                  "Failed to parse XML document for %s."))
        return false;
    const XMLElement* root = document.FirstChildElement("mothershipcoins");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kCoinSettingsLoadFunction, "Failed to find mothershipcoins node in %s.",
              fileName != nullptr ? fileName : "");
        return false;
    }
    // Registered as soon as the root is found, so the key stays registered even if a purchase item
    // section then fails and Load returns false.
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);

    // Everything is read into a new settings record first, so a failed read
    // leaves the settings as they were.
    KyMothershipCoinSettings read;
    // From here on only the two purchase item sections can fail the load. Problems in the pools,
    // slots or rewards leave entries out or are logged, and the load goes on.
    if (!ReadItems(root, "purchaseitems", "purchaseitem", read.m_purchaseItems) ||
        !ReadItems(root, "purchaseitemsv3", "purchaseitemv3", read.m_purchaseItemsV3))
        return false;
    read.m_pools = KyDesignReadUtils::ReadEntries<KyMothershipCoinPool>(
        FindChild(root, "poolsv3"), "poolv3",
        [](const XMLElement* element, KyMothershipCoinPool& pool) { return KySerialize::FromXML(element, pool); });
    // A slot that cannot be read is left out and later ones move down: if the second of three
    // fails, the third lands at index 1.
    KyDesignReadUtils::ForEachChild(FindChild(root, "slotsv3"), "slotv3", [&](const XMLElement* slot) {
        KyStringFixed<64> pool;
        if (KySerialize::FromXML(slot, pool))
            read.m_slots.push_back(KyHash::Compute(pool.CStr()));
    });
    if (const XMLElement* rewards = FindChild(root, "rewards"))
    {
        ReadChild(rewards, "rewardinterval", read.m_rewardInterval);
        read.m_customRewards = KyDesignReadUtils::ReadEntries<KyMothershipCoinCustomReward>(
            FindChild(rewards, "customrewards"), "customreward",
            [](const XMLElement* element, KyMothershipCoinCustomReward& reward) {
                return KySerialize::FromXML(element, reward);
            });
    }
    // Orders the rewards by rising count. The stable sort keeps equal counts in the order they
    // were read, so counts 5, 2, 5 become 2, 5, 5 with the first 5 still ahead of the second.
    std::stable_sort(
        read.m_customRewards.begin(), read.m_customRewards.end(),
        [](const KyMothershipCoinCustomReward& a, const KyMothershipCoinCustomReward& b) { return a.count < b.count; });
    // A count of 0 is reported, but the reward stays in the list.
    for (const KyMothershipCoinCustomReward& reward : read.m_customRewards)
        if (reward.count == 0)
            KyLog(kLogError, g_logChannelDefault, kCoinSettingsLoadFunction, "Invalid custom reward count %u", reward.count);
    *settings = std::move(read);
    return true;
}
}  // namespace KyMothershipCoinSettingsSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyMothershipPurchaseItem& item)
{
    // The two item overloads exist so that the lambda in ReadItems can pick one by item type; both
    // end in the same template.
    return ReadItemCommon(element, item);
}

bool FromXML(const XMLElement* element, KyMothershipPurchaseItemV3& item)
{
    return ReadItemCommon(element, item);
}

bool FromXML(const XMLElement* element, KyMothershipPurchaseEffect& effect)
{
    KyStringFixed<64> type;
    if (element == nullptr || !FromXML(element, "type", type))
        return false;
    effect.type = KyHash::Compute(type.CStr());
    effect.text = "";
    ReadChild(element, "text", effect.text);
    // An effect of another type is accepted too, with just its type and text filled in here.
    if (effect.type == kAddCurrency)
    {
        effect.amount = 0;
        ReadParam(element, "amount", effect.amount);
    }
    else if (effect.type == kNodeMapModifier)
        ReadNodeMapModifier(element, effect);
    else if (effect.type == kUnlockWeapon)
        ReadUnlockWeapon(element, effect);
    return true;
}

bool FromXML(const XMLElement* effects, std::vector<KyMothershipPurchaseEffect>& list)
{
    list = KyDesignReadUtils::ReadEntries<KyMothershipPurchaseEffect>(
        effects, "effect",
        [](const XMLElement* item, KyMothershipPurchaseEffect& effect) { return FromXML(item, effect); });
    // Empty is fine when nothing was listed; two "effect" children with none readable give false.
    return !list.empty() || KyDesignReadUtils::CountChildren(effects, "effect") == 0;
}

bool FromXML(const XMLElement* element, KyMothershipCoinPool& pool)
{
    KyStringFixed<64> id;
    if (element == nullptr || !FromXML(element, "id", id))
        return false;
    pool.id = KyHash::Compute(id.CStr());
    if (const XMLElement* entries = FindChild(element, "entries"))
    {
        // Cleared only when an "entries" element exists; a pool without one keeps the entries it
        // had.
        pool.entries.clear();
        KyDesignReadUtils::ForEachChild(entries, "entry", [&](const XMLElement* item) {
            KyMothershipCoinPoolEntry entry;
            // Weight and id are both optional reads, and the entry is added whatever they gave.
            ReadChild(item, "weight", entry.weight);
            KyStringFixed<64> itemId;
            ReadChild(item, "id", itemId);
            entry.id = KyHash::Compute(itemId.CStr());
            pool.entries.push_back(entry);
        });
    }
    return true;
}

bool FromXML(const XMLElement* element, KyMothershipCoinCustomReward& reward)
{
    KyStringFixed<64> type;
    if (element == nullptr || !FromXML(element, "count", reward.count) || !FromXML(element, "type", type))
        return false;
    // The comparison is exact, including case, and "2ndboostslot" is the one type accepted. Any
    // other text is logged and returns false.
    if (std::strcmp(type.CStr(), "2ndboostslot") != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML",
              "Reward generation method must be specified for mothership coin custom reward");
        return false;
    }
    reward.type = KyMothershipCoinCustomReward::kSecondBoostSlot;
    return true;
}
}  // namespace KySerialize
