/*
 * Helpers for placing objectives in a level, finding nearby players and preparing objective texts,
 * plus a weighted random ordering. Interest points are made by cutting the level into equal slots,
 * picking slots at random and choosing a point in each away from the players. The player range
 * queries share one visitor that can stop early. The text helpers check a localized string's
 * format before a count is put into it. Apart from the random number generators nothing here keeps
 * state between calls.
 */
#include "game/objective/KyGameObjectiveUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/objective/KyExtractComponent.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"

namespace
{
// Start value for the minimum searches in FindInterestPoints, so the first distance measured
// replaces it.
constexpr float kUtilsLargestFloat = 3.4028235e38f;
constexpr float kUtilsExtractDistance = 10.0f;
constexpr int32_t kUtilsExtractSteps = 10;

// The x of every player character, in registry order.
uint32_t UtilsPlayerXs(float (&out)[KyGameEntityUtils::kMaxPlayerCharacters])
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // The count grows only for handles that still give an entity, so the array has no gaps and the
    // returned count says how many entries are valid.
    uint32_t count = 0;
    for (int32_t i = 0; i < players.count && count < KyGameEntityUtils::kMaxPlayerCharacters; ++i)
        if (KyEntity* entity = players.handles[i].Get())
            out[count++] = entity->GetWorldPosition().x;
    return count;
}

// Calls visit for each player whose 3D distance to the point is at most radius, in registry order,
// until visit returns false. Handles without an entity are skipped, and a negative radius matches
// nobody.
template <class Visit>
void UtilsVisitPlayersInRange(const float (&point)[3], float radius, Visit visit)
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        KyEntity* entity = players.handles[i].Get();
        if (entity == nullptr)
            continue;
        const Math::KyVector3& at = entity->GetWorldPosition();
        const float dx = at.x - point[0], dy = at.y - point[1], dz = at.z - point[2];
        if (radius >= std::sqrt(dx * dx + dy * dy + dz * dz) && !visit(players.handles[i]))
            return;
    }
}
}  // namespace

namespace KyGameObjectiveUtils
{
// Splits the slot at the players inside it and picks a point around the middle of the widest gap.
// For a slot from 0 to 10, a player at 4 and margin 2, the gaps are 4 and 6; the middle is 7 and
// the result lies between 5 and 9.
float PickPointInSlot(float low, float high, float margin, const float* playerXs, uint32_t playerCount)
{
    float cuts[kMaxSlotCuts];
    uint32_t n = 0;
    cuts[n++] = low;
    // Stops one short of the array's size to keep room for the high end. Players on the edge or
    // outside the slot don't cut it.
    for (uint32_t i = 0; i < playerCount && n < kMaxSlotCuts - 1; ++i)
        if (playerXs[i] > low && playerXs[i] < high)
            cuts[n++] = playerXs[i];
    cuts[n++] = high;
    std::sort(cuts, cuts + n);
    float widest = 0.0f;
    float mid = (low + high) * 0.5f;
    // The strict comparison lets the leftmost of equally wide gaps win. If low equals high no gap
    // counts, and the midpoint set above stays.
    for (uint32_t i = 0; i + 1 < n; ++i)
        if (cuts[i + 1] - cuts[i] > widest)
        {
            widest = cuts[i + 1] - cuts[i];
            mid = (cuts[i] + cuts[i + 1]) * 0.5f;
        }
    // The random shift is used only if the gap is wider than the shift's full range, so the point
    // can't cross a player or the slot's edge. Otherwise the exact middle is returned and no
    // random number is drawn.
    if (widest > 2.0f * margin && margin != 0.0f)
        return mid + (-margin + KyRandNumManager::GetInstance()->RandUnit() * 2.0f * margin);
    return mid;
}

// Picks up to count points, each in a slot of its own. A range of 100 with minDistance 5 gives 10
// slots of width 10 and a margin of 2.5, so with no players about, points in neighbouring slots
// are at least 10 - 5 = 5 apart.
std::vector<KyInterestPoint> FindInterestPoints(uint32_t count, float minX, float maxX, float y, float minDistance)
{
    std::vector<KyInterestPoint> points;
    if (minDistance <= 0.0f)
        minDistance = 2.0f;
    // The slot table holds kMaxInterestSlots: a larger request gets that many points.
    count = std::min(count, kMaxInterestSlots);
    const float width = maxX - minX;
    const float rawSlots = width / (2.0f * minDistance);
    // The limits are tested on the float first, because converting a negative or too large value
    // to uint32_t is undefined.
    uint32_t slots = rawSlots >= float(kMaxInterestSlots) ? kMaxInterestSlots
                                                           : (rawSlots > 0.0f ? uint32_t(rawSlots) : 0u);
    // Every point needs its own slot, so a large count makes the slots narrower than twice
    // minDistance, and the spacing may then fall below it.
    if (slots < count)
        slots = count;
    if (slots == 0)
        return points;
    const float slotWidth = width / float(slots);
    // Written as a negated test so that a NaN width is turned away along with a zero or negative
    // one.
    if (!(slotWidth > 0.0f))
        return points;
    uint32_t permutation[kMaxInterestSlots];
    KyRandNumManager::GetInstance()->Permutation(permutation, int32_t(slots));
    // Half the slot's surplus over minDistance, at most a quarter of the slot. A slot no wider
    // than minDistance gives 0, so its point sits exactly in the middle of its gap.
    const float margin = std::min(0.25f * slotWidth, std::max(0.5f * (slotWidth - minDistance), 0.0f));
    float players[KyGameEntityUtils::kMaxPlayerCharacters];
    const uint32_t playerCount = UtilsPlayerXs(players);
    points.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float low = float(permutation[i]) * slotWidth + minX;
        points.push_back({PickPointInSlot(low, low + slotWidth, margin, players, playerCount), y});
    }
    constexpr const char* kFunction = "KyGameObjectiveUtils::FindInterestPoints";
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "level width=%f num items=%u", double(width),
          uint32_t(points.size()));
    // This pass only measures the spacing reached, for the log, and moves no point. A single point
    // has no neighbour, so its distance is logged as the largest float.
    float overall = kUtilsLargestFloat;
    for (size_t i = 0; i < points.size(); ++i)
    {
        float nearest = kUtilsLargestFloat;
        for (size_t j = 0; j < points.size(); ++j)
            if (j != i)
                nearest = std::min(nearest, std::fabs(points[i].x - points[j].x));
        overall = std::min(overall, nearest);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "%u: mindist=%f", uint32_t(i), double(nearest));
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "final mindist=%f (expected mindist=%f)", double(overall),
          double(minDistance));
    return points;
}

std::vector<KyInterestPoint> ScatterPoints(uint32_t count, float baseX, float y, float minDistance,
                                           float maxDistance, const KyLevelPoiTrackerComponent* tracker,
                                           float poiPercent, float rangeMinX, float rangeMaxX, int32_t side)
{
    std::vector<KyInterestPoint> points;
    // Only the reserved memory is capped at kMaxInterestSlots; the loop still makes count points.
    points.reserve(std::min(count, kMaxInterestSlots));
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const float span = maxDistance - minDistance;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float offset = 2.0f * span == 0.0f ? 0.0f : random->RandUnit() * 2.0f * span;
        const bool left = side < 0 || (side == 0 && span > offset);
        float x = left ? baseX - minDistance - offset : baseX + minDistance + offset;
        if (tracker != nullptr)
        {
            // The roll decides whether the point moves to a high spot within 5 units: 0.3 gives
            // 30, which passes for a poiPercent of 40. If the tracker finds nothing x stays, and
            // the height found is not used.
            const float p = random->RandUnit() * 100.0f;
            float hx = 0.0f, hy = 0.0f;
            if (poiPercent > p && tracker->FindHighestPoint(x - 5.0f, x + 5.0f, hx, hy))
                x = hx;
        }
        // Wrapping comes last, so it covers an x taken from the tracker as well.
        points.push_back({KyMathUtils::Wrap(x, rangeMinX, rangeMaxX), y});
    }
    return points;
}

std::vector<KyEntityHandle> GetPlayersInRange(const float (&point)[3], float radius)
{
    std::vector<KyEntityHandle> found;
    found.reserve(4);
    UtilsVisitPlayersInRange(point, radius, [&](const KyEntityHandle& handle) {
        found.push_back(handle);
        return true;
    });
    return found;
}

bool IsAnyPlayerNear(const float (&point)[3], float radius)
{
    bool near = false;
    UtilsVisitPlayersInRange(point, radius, [&](const KyEntityHandle&) {
        // One hit settles the answer, so returning false ends the visit without looking at the
        // other players.
        near = true;
        return false;
    });
    return near;
}

bool IsCommonTemplateProperty(const char* name) { return KyGameObjectiveReader::IsCommonProperty(name); }

int32_t ParseCompassMode(const char* text) { return KyGameObjectiveTemplate::ParseCompassMode(text); }

// Moves an entity out of the extraction zone, to the right for direction 2 and to the left for any
// other value. An entity that isn't near the zone stays where it is.
void MoveOutOfExtractionZone(KyEntity* entity, uint8_t direction)
{
    if (entity == nullptr || !entity->GetHandle().IsValid())
        return;
    const Math::KyVector3& at = entity->GetWorldPosition();
    const float y = at.y;
    if (!KyExtractComponent::IsNearExtractZone(Math::KyVector2(at.x, y), kUtilsExtractDistance))
        return;
    const float step = direction == 2 ? kUtilsExtractDistance : -kUtilsExtractDistance;
    float x = at.x + step;
    // Starts 10 units away and adds 2.5 per round, so after all ten rounds x is 35 units from the
    // start. The search then ends even if the zone has not been left.
    for (int32_t i = 0; i < kUtilsExtractSteps; ++i)
    {
        if (!KyExtractComponent::IsNearExtractZone(Math::KyVector2(x, y), kUtilsExtractDistance))
            break;
        x += 0.25f * step;
    }
    // Looks for ground within 5 units of the old height first, which keeps the entity on about the
    // same level. Only if that misses is the vertical cast from the top used, and if that finds no
    // height either the entity isn't moved.
    KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult hit;
    if (KyGameCollisionSimpleRayCast::Cast(hit, Math::KyVector2(x, y - 5.0f), Math::KyVector2(x, y + 5.0f), 3, true,
                                           true))
    {
        entity->Teleport(hit.m_point, true);
        return;
    }
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    if (ground != KyGameCollisionUtil::kNoHeight)
        entity->Teleport(Math::KyVector2(x, ground), true);
}

// Both names are empty when the objective has no arena walls. Otherwise each side falls back to
// its default on its own, so a template may name just one wall.
std::pair<KyStringFixed<64>, KyStringFixed<64>> GetArenaWallTemplateNames(const KyGameObjectiveTemplate& objective)
{
    const auto& params = objective.GetParams();
    if (!params.arenaWalls)
        return {};
    return {params.arenaLeftWallEntity.Length() > 0 ? params.arenaLeftWallEntity : KyStringFixed<64>("arenaleftwall"),
            params.arenaRightWallEntity.Length() > 0 ? params.arenaRightWallEntity
                                                     : KyStringFixed<64>("arenarightwall")};
}

// Tells whether a text can be formatted with exactly one int32_t. "%d left" and "%02d%%" pass;
// "%s", "%d/%d", "%ld" and a text without a conversion do not.
bool IsSingleIntegerFormat(const char* text)
{
    if (text == nullptr)
        return false;
    int32_t conversions = 0;
    bool integer = false;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        // Flags, width and precision; a '*' would take a second argument.
        while (*c != '\0' && std::strchr("-+ #0123456789.", *c) != nullptr)
            ++c;
        // Catches a text that ends inside a conversion, such as "50%". It must return here,
        // because the loop's ++c would otherwise step past the terminator.
        if (*c == '\0')
            return false;
        ++conversions;
        integer = *c == 'd' || *c == 'i' || *c == 'u';
        if (!integer)
            return false;
    }
    return conversions == 1 && integer;
}

// A missing localization manager, key or translation gives an empty label, unlike
// FormatCountLabel, which shows the key instead.
KyStringFixed<64> LocalizedText(const char* key)
{
    const KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
    const char* text = localization != nullptr && key != nullptr ? localization->GetString(key) : nullptr;
    KyStringFixed<64> label;
    label = text != nullptr ? text : "";
    return label;
}

KyStringFixed<64> FormatCountLabel(const char* key, int32_t count)
{
    const KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
    const char* text = localization != nullptr ? localization->GetString(key) : nullptr;
    if (text == nullptr)
        text = key != nullptr ? key : "";
    KyStringFixed<64> label;
    // The text comes from data, so it is used as a format only after the check; a wrong conversion
    // would make Format read an argument that isn't there. Any other text is shown as it is,
    // without the count.
    if (IsSingleIntegerFormat(text))
        label.Format(text, count);
    else
        label = text;
    return label;
}
}  // namespace KyGameObjectiveUtils

namespace KyRandomUtils
{
void WeightedShuffle(const float* weights, int32_t count, KyRandNumGenerator<KyRandomSeed>& generator,
                     uint32_t* order)
{
    if (weights == nullptr || order == nullptr || count <= 0)
        return;
    // Works on a copy, since each chosen weight is set to zero below and the caller's array must
    // stay unchanged.
    std::vector<float> left(weights, weights + count);
    for (int32_t step = 0; step < count; ++step)
    {
        float total = 0.0f;
        for (float weight : left)
            total += weight;
        // Weights {1, 3} and a roll of 0.5 give t = 2. That is more than 1, so t becomes 1, which
        // fits within 3, and index 1 is chosen. The next round has only weight 1 left, and a roll
        // of 0.5 chooses index 0.
        float t = total != 0.0f ? generator.RandUnit() * total : 0.0f;
        uint32_t chosen = 0;
        for (int32_t j = 0; j < count; ++j)
        {
            if (t <= left[size_t(j)])
            {
                chosen = uint32_t(j);
                break;
            }
            t -= left[size_t(j)];
        }
        order[step] = chosen;
        left[chosen] = 0.0f;
    }
}
}  // namespace KyRandomUtils
