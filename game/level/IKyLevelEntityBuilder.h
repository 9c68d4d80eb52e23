#pragma once

#include <cstdint>
#include <vector>

class KyComponentBase;
class KyEntity;

// Makes the components of the level manager's utility and HUD entities that
// live above the level (the trackers, the HUD, the entity creator, the shop
// and reminder utilities) and reads back what the level's end asks of them.
// The level manager keeps the order of every entity's components; the
// run-mission state installs the game's builder through the manager's
// context. Without a builder those components are left out.
class IKyLevelEntityBuilder
{
public:
    enum class Part : int32_t
    {
        kObjectiveTracker,
        kScoreTracker,  // made with the level's score barriers set
        kCurrencyTracker,
        kEntityCreator,
        kPoiTracker,
        kReminderUtility,
        kLevelShopUtility,
        kEnemyGuideExistTracker,
        kHud,
        kHudObjective,
        kHudCompass,
        kHudParticle,
    };

    // A new component of the part, not yet on an entity; null when it cannot be made.
    virtual KyComponentBase* CreatePart(Part part) const = 0;
    // The score of the utility entity's score tracker; 0 without one.
    virtual uint64_t GetScore(const KyEntity& util) const = 0;
    // The currency of a component made as kCurrencyTracker.
    virtual uint64_t GetCurrency(const KyComponentBase& tracker) const = 0;
    // What the coin pickups of the level paid into the profiles so far, as
    // counted by a component made as kCurrencyTracker; it never decreases.
    virtual uint64_t GetCurrencyPaid(const KyComponentBase& tracker) const = 0;
    // The objective records the utility entity's objective tracker collected,
    // handed over once; empty without a tracker.
    virtual std::vector<uint32_t> TakeObjectiveRecords(KyEntity& util) const = 0;
    // The state of each of the objective tracker's slots, in slot order (the
    // mission's checkpoints as the results backdrop shows them); empty
    // without a tracker.
    virtual std::vector<int32_t> GetObjectiveSlotStates(const KyEntity& util) const = 0;

protected:
    ~IKyLevelEntityBuilder() = default;
};
