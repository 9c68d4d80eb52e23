// The level's utility and HUD components that live above the level, made for
// the level manager.
#include "game/flow/KyLevelEntityBuilder.h"

#include "engine/entity/KyEntity.h"
#include "game/mission/KyLevelTrackerComponents.h"
#include "game/mission/hud/KyLevelHudCompassComponent.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudObjectiveComponent.h"
#include "game/mission/hud/KyLevelHudParticleComponent.h"
#include "game/mission/hud/KyReminderUtilityComponent.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/pickups/KyEntityCreatorComponent.h"
#include "game/pickups/KyLevelShopUtilityComponent.h"

namespace
{
// The score barriers of every level's score tracker.
constexpr int32_t kScoreBarriers[] = {23, 40, 55, 62, 74, 88, 98};

KyComponentBase* CreateScoreTracker()
{
    // Nothing here keeps the pointer, so whoever asked for the part takes over its ownership.
    auto* score = new KyScoreTrackerComponent();
    // The reset has to come first: run after the loop, it would act on the barriers just set.
    score->ResetBarriers();
    // The count comes from the array itself, so a barrier added to the table is picked up here.
    // The place in the table is the barrier's index: index 0 gets 23 and index 6 gets 98.
    for (int32_t i = 0; i < int32_t(sizeof(kScoreBarriers) / sizeof(kScoreBarriers[0])); ++i)
        score->SetBarrier(i, kScoreBarriers[i]);
    return score;
}
}  // namespace

const KyLevelEntityBuilder& KyLevelEntityBuilder::Get()
{
    // Built on the first call and shared from then on. The language makes that first construction
    // happen once even when several threads arrive together.
    static const KyLevelEntityBuilder builder;
    return builder;
}

KyComponentBase* KyLevelEntityBuilder::CreatePart(Part part) const
{
    // Each call makes a new component, so asking twice for one part gives two independent
    // trackers. The score tracker goes through its own function because it needs its barriers
    // before use.
    switch (part)
    {
    case Part::kObjectiveTracker:
        return new KyObjectiveTrackerComponent();
    case Part::kScoreTracker:
        return CreateScoreTracker();
    case Part::kCurrencyTracker:
        return new KyCurrencyTrackerComponent();
    case Part::kEntityCreator:
        return new KyEntityCreatorComponent();
    case Part::kPoiTracker:
        return new KyLevelPoiTrackerComponent();
    case Part::kReminderUtility:
        return new KyReminderUtilityComponent();
    case Part::kLevelShopUtility:
        return new KyLevelShopUtilityComponent();
    case Part::kEnemyGuideExistTracker:
        return new KyEnemyGuideExistTrackerComponent();
    case Part::kHud:
        return new KyLevelHudComponent();
    case Part::kHudObjective:
        return new KyLevelHudObjectiveComponent();
    case Part::kHudCompass:
        return new KyLevelHudCompassComponent();
    case Part::kHudParticle:
        return new KyLevelHudParticleComponent();
    }
    // Reached when the value matches no case. A part added to the enum without a case here comes
    // back as null.
    return nullptr;
}

uint64_t KyLevelEntityBuilder::GetScore(const KyEntity& util) const
{
    // An entity without a score tracker reads as 0, which a caller cannot tell from a real score
    // of 0.
    const auto* score = util.GetComponent<KyScoreTrackerComponent>();
    return score != nullptr ? score->GetScore() : 0;
}

uint64_t KyLevelEntityBuilder::GetCurrency(const KyComponentBase& tracker) const
{
    // The cast is unchecked: the component passed in must be the one made for kCurrencyTracker, or
    // the behaviour is undefined.
    return static_cast<const KyCurrencyTrackerComponent&>(tracker).GetCurrency();
}

uint64_t KyLevelEntityBuilder::GetCurrencyPaid(const KyComponentBase& tracker) const
{
    // A coin pickup pays its count into every current profile at once.
    return static_cast<const KyCurrencyTrackerComponent&>(tracker).GetPickups();
}

std::vector<uint32_t> KyLevelEntityBuilder::TakeObjectiveRecords(KyEntity& util) const
{
    // Without a tracker the result is an empty list rather than a failure.
    auto* tracker = util.GetComponent<KyObjectiveTrackerComponent>();
    return tracker != nullptr ? tracker->TakeObjectiveRecords() : std::vector<uint32_t>();
}

std::vector<int32_t> KyLevelEntityBuilder::GetObjectiveSlotStates(const KyEntity& util) const
{
    const auto* tracker = util.GetComponent<KyObjectiveTrackerComponent>();
    if (tracker == nullptr)
        return {};
    // The slots are copied out, so the result stays valid after the tracker changes or goes. It is
    // either empty or exactly kSlotCount long.
    const int32_t* states = tracker->GetObjectiveSlotStates();
    return std::vector<int32_t>(states, states + KyObjectiveTrackerComponent::kSlotCount);
}
