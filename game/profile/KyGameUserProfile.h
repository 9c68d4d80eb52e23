#pragma once

#include <cstdint>

#include "game/profile/KyInventory.h"

class KyGameUserManagerBase;

// A player's profile. Placeholder: the fields the entity layer reads; saving,
// the mission inventories and statistics come with the profiles issue.
struct KyGameUserProfile
{
    KyInventory& GetInventory() { return m_inventory; }
    const KyInventory& GetInventory() const { return m_inventory; }
    KyEquippedItems& GetEquippedItems() { return m_equipped; }
    const KyEquippedItems& GetEquippedItems() const { return m_equipped; }
    // 0 easy, 1 default, 2 insane.
    uint32_t GetDifficultyCategory() const { return m_difficulty; }
    void SetDifficultyCategory(uint32_t category) { m_difficulty = category; }
    bool IsFriendlyFireEnabled() const { return m_friendlyFire != 0; }
    void SetFriendlyFireEnabled(bool on) { m_friendlyFire = on ? 1 : 0; }

    // The two factors the performance score design data sets for every
    // profile (0: kept on perma-keep, 1: on perma-death); 1.0 until set.
    // Other indexes are ignored (and read as 1.0).
    static void SetPerformanceScoreFactor(int32_t index, float value);
    static double GetPerformanceScoreFactor(int32_t index);

private:
    KyInventory m_inventory;
    KyEquippedItems m_equipped;
    uint32_t m_difficulty = 1;
    uint8_t m_friendlyFire = 0;
};

namespace KyGameUserProfileUtils
{
// The profile of the game user of that player index, or null.
KyGameUserProfile* GetProfile(KyGameUserManagerBase* userManager, int32_t playerIndex);
}  // namespace KyGameUserProfileUtils
