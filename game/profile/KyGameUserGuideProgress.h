#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

// The player's progress in the guide: per tab, a state per guide item (0
// nothing recorded, 1-3 as the guide's tabs use them) and the tab's completed
// pages, one bit per page (bit n of word n / 32). Word 0 is the tab's
// "rewards" value, so a tab of at most 32 pages keeps the one stored number;
// longer tabs add words. Ids are name hashes; the invalid hash is never stored.
class KyGameUserGuideProgress
{
public:
    using ItemCallback = void (*)(void* context, uint32_t tabId, uint32_t itemId);

    void Clear() { m_tabs.clear(); }

    // 0 when the tab or the item is absent.
    int32_t GetItemState(uint32_t tabId, uint32_t itemId) const;
    // True when the item was new or its state changed; false (nothing
    // stored) for an invalid id or a state already held.
    bool SetItemState(uint32_t tabId, uint32_t itemId, int32_t state);
    int32_t GetRewards(uint32_t tabId) const;
    bool SetRewards(uint32_t tabId, int32_t rewards);
    // The completed-page words (word 0 the rewards value), without trailing
    // zero words; empty when the tab is absent.
    std::vector<uint32_t> GetPageMask(uint32_t tabId) const;
    // True when the stored words changed; false for the invalid id.
    bool SetPageMask(uint32_t tabId, const std::vector<uint32_t>& words);
    // Every stored item, tabs in id order and items in id order.
    void ForEachItem(void* context, ItemCallback callback) const;
    int32_t GetTabCount() const { return static_cast<int32_t>(m_tabs.size()); }

    // Replaces the progress by the "tab" children of the element; states
    // outside 0-3 read as 0. Always true.
    bool FromXML(const tinyxml2::XMLElement* element);
    // One "tab" per tab with items or rewards; items of state 0 are left out;
    // completed-page words past the first as "pagemask" children.
    bool ToXML(tinyxml2::XMLElement* element) const;

    bool operator==(const KyGameUserGuideProgress& other) const;

private:
    struct tTab
    {
        std::map<uint32_t, int32_t> items;
        int32_t rewards = 0;
        // Completed-page words 1 and on, no trailing zero word.
        std::vector<uint32_t> morePages;
        bool operator==(const tTab& other) const
        {
            return items == other.items && rewards == other.rewards && morePages == other.morePages;
        }
    };

    std::map<uint32_t, tTab> m_tabs;
};
