#pragma once

#include "game/level/IKyLevelEntityBuilder.h"

// The game's maker of the level's utility and HUD components that live above
// the level: the objective, score, currency, point-of-interest and guide
// trackers, the entity creator, the reminder and shop utilities and the level
// HUD. Holds nothing; the run-mission state hands the shared one to the level
// manager it makes.
class KyLevelEntityBuilder final : public IKyLevelEntityBuilder
{
public:
    static const KyLevelEntityBuilder& Get();

    KyComponentBase* CreatePart(Part part) const override;
    uint64_t GetScore(const KyEntity& util) const override;
    uint64_t GetCurrency(const KyComponentBase& tracker) const override;
    uint64_t GetCurrencyPaid(const KyComponentBase& tracker) const override;
    std::vector<uint32_t> TakeObjectiveRecords(KyEntity& util) const override;
    std::vector<int32_t> GetObjectiveSlotStates(const KyEntity& util) const override;
};
