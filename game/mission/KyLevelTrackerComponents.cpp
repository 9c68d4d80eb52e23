#include "game/mission/KyLevelTrackerComponents.h"

#include <new>

#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"

KY_DEFINE_PLACEHOLDER_COMPONENT(KyScoreTrackerComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyCurrencyTrackerComponent, KyComponentBase)

KY_DEFINE_PLACEHOLDER_COMPONENT(KyEnemyGuideExistTrackerComponent, KyComponentBase)
KY_DEFINE_PLACEHOLDER_COMPONENT(KyReminderUtilityComponent, KyComponentBase)
