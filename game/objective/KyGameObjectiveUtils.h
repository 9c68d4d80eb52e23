#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/objective/KyGameObjectiveInstance.h"

class KyEntity;
class KyGameObjectiveTemplate;
class KyLevelPoiTrackerComponent;
template <class T>
class KyRandNumGenerator;
struct KyRandomSeed;

// Services the running objectives share: interest points, player range tests,
// template-reader helpers and the nudge out of the extraction zone.
namespace KyGameObjectiveUtils
{
constexpr uint32_t kMaxInterestSlots = 200;
constexpr uint32_t kMaxSlotCuts = 16;

// count points spread over [minX, maxX] in distinct slots about 2 x
// minDistance wide, each kept away from the players; none for an empty range.
// At most kMaxInterestSlots points are made.
std::vector<KyInterestPoint> FindInterestPoints(uint32_t count, float minX, float maxX, float y, float minDistance);
// An x in the widest gap between the slot's edges and the players inside it.
float PickPointInSlot(float low, float high, float margin, const float* playerXs, uint32_t playerCount);
// count points at a random distance left or right of baseX, moved onto the
// highest surface near them (by poiPercent chance) when a tracker is given.
std::vector<KyInterestPoint> ScatterPoints(uint32_t count, float baseX, float y, float minDistance,
                                           float maxDistance, const KyLevelPoiTrackerComponent* tracker,
                                           float poiPercent, float rangeMinX, float rangeMaxX, int32_t side);

// Player characters within the radius of the point (border included), in registry order.
std::vector<KyEntityHandle> GetPlayersInRange(const float (&point)[3], float radius);
bool IsAnyPlayerNear(const float (&point)[3], float radius);
bool IsCommonTemplateProperty(const char* name);
// "show" 0, "hide" 1, "hideonscreen" 2, "carryobject" 3, anything else -1 (case-sensitive).
int32_t ParseCompassMode(const char* text);
// Moves the entity along x (direction 2: right, else left) until it is 10
// units from the extraction zone (35 units at most), then onto the ground.
void MoveOutOfExtractionZone(KyEntity* entity, uint8_t direction);
// The arena wall templates of a template: empty without "arenawalls", else its
// names or "arenaleftwall" / "arenarightwall".
std::pair<KyStringFixed<64>, KyStringFixed<64>> GetArenaWallTemplateNames(const KyGameObjectiveTemplate& objective);
// The localised text of key formatted with count when it is a format of
// exactly one integer conversion; the text as it stands otherwise (the key
// itself without a dictionary entry).
KyStringFixed<64> FormatCountLabel(const char* key, int32_t count);
// The localised text of the key; empty without a text for it.
KyStringFixed<64> LocalizedText(const char* key);
// True when text holds exactly one conversion and it is an integer one (%d, %i, %u).
bool IsSingleIntegerFormat(const char* text);
}  // namespace KyGameObjectiveUtils

namespace KyRandomUtils
{
// An order of count indices by successive weighted draws without replacement;
// with all remaining weights 0, index 0 is emitted (again).
void WeightedShuffle(const float* weights, int32_t count, KyRandNumGenerator<KyRandomSeed>& generator,
                     uint32_t* order);
}  // namespace KyRandomUtils
