/*
 * Keeps guide progress in a map of tabs, answers lookups, applies edits and moves the whole map to
 * and from XML. The setters report whether the call changed something, and the getters look up
 * without inserting, so asking about an unknown tab adds nothing. A tab's page bits are split
 * between the rewards number and the list of further words, which GetPageMask and SetPageMask join
 * and split. SetPageMask and FromXML trim trailing zero words from that list, because equality
 * compares it word for word.
 */
#include "game/profile/KyGameUserGuideProgress.h"

#include <tinyxml2.h>

#include "engine/core/KySerialize.h"

namespace
{
// Also the start value for ids in FromXML, so an entry without a readable id and one that holds
// the invalid hash are skipped by the same test.
constexpr uint32_t kGuideInvalidId = 0xFFFFFFFFu;

// The u32 text of the first child named name; false when absent or unreadable.
bool GuideReadChild(const tinyxml2::XMLElement* parent, const char* name, uint32_t& value)
{
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    return child != nullptr && KySerialize::FromXML(child, value);
}
}  // namespace

int32_t KyGameUserGuideProgress::GetItemState(uint32_t tabId, uint32_t itemId) const
{
    const auto tab = m_tabs.find(tabId);
    if (tab == m_tabs.end())
        return 0;
    const auto item = tab->second.items.find(itemId);
    return item != tab->second.items.end() ? item->second : 0;
}

bool KyGameUserGuideProgress::SetItemState(uint32_t tabId, uint32_t itemId, int32_t state)
{
    if (tabId == kGuideInvalidId || itemId == kGuideInvalidId)
        return false;
    std::map<uint32_t, int32_t>& items = m_tabs[tabId].items;
    const auto found = items.find(itemId);
    // An item seen for the first time counts as a change even with state 0: it is stored and
    // reported by ForEachItem, although ToXML leaves it out.
    if (found != items.end() && found->second == state)
        return false;
    items[itemId] = state;
    return true;
}

int32_t KyGameUserGuideProgress::GetRewards(uint32_t tabId) const
{
    const auto tab = m_tabs.find(tabId);
    return tab != m_tabs.end() ? tab->second.rewards : 0;
}

bool KyGameUserGuideProgress::SetRewards(uint32_t tabId, int32_t rewards)
{
    if (tabId == kGuideInvalidId)
        return false;
    tTab& tab = m_tabs[tabId];
    // An absent tab starts with rewards 0, so setting 5 on it returns true, and setting 5 again
    // returns false.
    const bool changed = tab.rewards != rewards;
    tab.rewards = rewards;
    return changed;
}

std::vector<uint32_t> KyGameUserGuideProgress::GetPageMask(uint32_t tabId) const
{
    std::vector<uint32_t> words;
    const auto tab = m_tabs.find(tabId);
    if (tab == m_tabs.end())
        return words;
    // The cast keeps the bit pattern, so bit 31 survives although rewards is signed. Rewards 0
    // with one further word 4 gives {0, 4}; rewards 5 with none gives {5}; rewards 0 with none
    // gives an empty list.
    words.push_back(static_cast<uint32_t>(tab->second.rewards));
    words.insert(words.end(), tab->second.morePages.begin(), tab->second.morePages.end());
    while (!words.empty() && words.back() == 0)
        words.pop_back();
    return words;
}

bool KyGameUserGuideProgress::SetPageMask(uint32_t tabId, const std::vector<uint32_t>& words)
{
    if (tabId == kGuideInvalidId)
        return false;
    // Looked up before the tab is created below; a tab made by this call counts as a change even
    // when the words are empty or all zero.
    const bool existed = m_tabs.count(tabId) != 0;
    tTab& tab = m_tabs[tabId];
    const int32_t first = words.empty() ? 0 : static_cast<int32_t>(words[0]);
    std::vector<uint32_t> more;
    if (words.size() > 1)
        more.assign(words.begin() + 1, words.end());
    // Trimmed before the comparison, so {1, 0, 0} and {1} are the same mask and the second of them
    // reports no change.
    while (!more.empty() && more.back() == 0)
        more.pop_back();
    const bool changed = !existed || tab.rewards != first || tab.morePages != more;
    tab.rewards = first;
    tab.morePages = std::move(more);
    return changed;
}

void KyGameUserGuideProgress::ForEachItem(void* context, ItemCallback callback) const
{
    // The callback runs while the maps are being walked, so it must not clear or erase entries of
    // this object.
    if (callback == nullptr)
        return;
    for (const auto& tab : m_tabs)
    {
        for (const auto& item : tab.second.items)
            callback(context, tab.first, item.first);
    }
}

bool KyGameUserGuideProgress::FromXML(const tinyxml2::XMLElement* element)
{
    m_tabs.clear();
    if (element == nullptr)
        return true;
    for (const tinyxml2::XMLElement* tabElement = element->FirstChildElement("tab"); tabElement != nullptr;
         tabElement = tabElement->NextSiblingElement("tab"))
    {
        uint32_t tabId = kGuideInvalidId;
        if (!GuideReadChild(tabElement, "id", tabId) || tabId == kGuideInvalidId)
            continue;
        tTab& tab = m_tabs[tabId];
        for (const tinyxml2::XMLElement* itemElement = tabElement->FirstChildElement("item"); itemElement != nullptr;
             itemElement = itemElement->NextSiblingElement("item"))
        {
            uint32_t itemId = kGuideInvalidId;
            if (!GuideReadChild(itemElement, "id", itemId) || itemId == kGuideInvalidId)
                continue;
            // Starts at 0, so an item without a state child is still stored, with nothing
            // recorded.
            uint32_t state = 0;
            GuideReadChild(itemElement, "state", state);
            // The value is unsigned, so one test covers the range: 3 is kept and 4 becomes 0.
            tab.items[itemId] = state < 4 ? static_cast<int32_t>(state) : 0;
        }
        if (const tinyxml2::XMLElement* rewards = tabElement->FirstChildElement("rewards"))
            KySerialize::FromXML(rewards, tab.rewards);
        for (const tinyxml2::XMLElement* word = tabElement->FirstChildElement("pagemask"); word != nullptr;
             word = word->NextSiblingElement("pagemask"))
        {
            // One word is pushed per element whatever its text, because a word's place in the list
            // decides which pages its bits mean.
            uint32_t value = 0;
            KySerialize::FromXML(word, value);
            tab.morePages.push_back(value);
        }
        while (!tab.morePages.empty() && tab.morePages.back() == 0)
            tab.morePages.pop_back();
    }
    return true;
}

bool KyGameUserGuideProgress::ToXML(tinyxml2::XMLElement* element) const
{
    if (element == nullptr || m_tabs.empty())
        return true;
    for (const auto& tab : m_tabs)
    {
        // A tab whose items all have state 0 passes this test and is written with its id and
        // rewards alone.
        if (tab.second.items.empty() && tab.second.rewards == 0 && tab.second.morePages.empty())
            continue;
        tinyxml2::XMLElement* tabElement = KySerialize::AddNamedChild(element, "tab");
        if (tabElement == nullptr)
            continue;
        if (!KySerialize::ToXML(tab.first, tabElement, "id"))
            return false;
        for (const auto& item : tab.second.items)
        {
            if (item.second == 0)
                continue;
            tinyxml2::XMLElement* itemElement = KySerialize::AddNamedChild(tabElement, "item");
            if (itemElement == nullptr)
                return false;
            const bool written = KySerialize::ToXML(item.first, itemElement, "id") &&
                                 KySerialize::ToXML(static_cast<uint32_t>(item.second), itemElement, "state");
            if (!KySerialize::RemoveFailedChild(itemElement, written))
                return false;
        }
        if (!KySerialize::ToXML(tab.second.rewards, tabElement, "rewards"))
            return false;
        // Zero words between others are written too, so that the later ones keep their place when
        // read back.
        for (uint32_t word : tab.second.morePages)
            if (!KySerialize::ToXML(word, tabElement, "pagemask"))
                return false;
    }
    return true;
}

bool KyGameUserGuideProgress::operator==(const KyGameUserGuideProgress& other) const
{
    return m_tabs == other.m_tabs;
}
