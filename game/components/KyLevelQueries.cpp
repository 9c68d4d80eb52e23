/*
 * Answers questions about the current level and does the arithmetic for positions that wrap
 * around. The global settings pointer and the ceiling height sit in file-level variables that
 * setters fill and getters read. Level type, entity lookup and exit penalty are asked by message:
 * a default answer is put into the message, the subscribers may overwrite it, and the same slot is
 * read back. The distance functions bring both positions into range with Wrap, then weigh the
 * direct way against the way across the seam.
 */
#include "game/components/KyLevelQueries.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyLayerManager.h"
#include "game/data/KyGlobalSettings.h"
#include "game/online/KyGameServices.h"

namespace
{
constexpr uint32_t kLevelQueriesMsgGetLevelType = KyHash::Compute("GetLevelType");
constexpr uint32_t kLevelQueriesMsgFindByName = KyHash::Compute("FindEntityByLevelEntityName");

float g_levelQueriesCeilingHeight = 0.0f;
const KyGlobalSettings* g_levelQueriesGlobalSettings = nullptr;

// floor in double precision, the product narrowed back to single precision.
float LevelQueriesFloorTimes(float quotientOf, float width)
{
    // Floor, not truncation, brings negative positions into range: -30 over a width of 100 gives
    // -1 and so -100, and subtracting that leaves 70.
    return static_cast<float>(std::floor(static_cast<double>(quotientOf) / static_cast<double>(width))) * width;
}
} // namespace

namespace KyLevelUtils
{
void SetGlobalSettings(const KyGlobalSettings* settings) { g_levelQueriesGlobalSettings = settings; }
const KyGlobalSettings* GetGlobalSettings() { return g_levelQueriesGlobalSettings; }

const KyPositionalAudioSettings* GetPositionalAudioSettings()
{
    return g_levelQueriesGlobalSettings != nullptr ? &g_levelQueriesGlobalSettings->m_positionalAudio : nullptr;
}

void SetCeilingHeight(float y) { g_levelQueriesCeilingHeight = y; }
float GetCeilingHeight() { return g_levelQueriesCeilingHeight; }

int32_t GetLevelType()
{
    KyEntityMessage message(kLevelQueriesMsgGetLevelType);
    message.SetArgument<int32_t>(-1);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return message.GetArgument<int32_t>();
}

KyEntityHandle FindEntityByLevelEntityName(const char* name)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || name == nullptr)
        return KyEntityHandle();
    KyEntityMessage find(kLevelQueriesMsgFindByName);
    find.SetArgument<const char*>(name);
    find.SetResult<KyEntity*>(nullptr);
    entities->SendMsgToSubscribers(find);
    // Still null when no subscriber answered; a found entity is handed out as a handle, not as a
    // raw pointer.
    KyEntity* found = find.GetResult<KyEntity*>();
    return found != nullptr ? found->GetHandle() : KyEntityHandle();
}

bool IsExitLevelPenaltyActive()
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    KyEntityMessage message(KyHash::Compute("QueryExitLevelPenaltyActive"));
    message.SetArgument<bool>(false);
    manager->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

bool AddToGameLayer(KyDisplayNodeObject* node, int32_t layer, int32_t depth)
{
    return AddToLayer(KyGameServices::Get().m_layerManager, layer, node, depth);
}

bool AddToLayer(KyLayerManager* layers, int32_t layer, KyDisplayNodeObject* node, int32_t depth)
{
    return layers != nullptr && node != nullptr && layers->AddToLayer(layer, node, depth);
}

void RemoveFromLayer(KyLayerManager* layers, int32_t layer, KyDisplayNodeObject* node)
{
    if (layers != nullptr && node != nullptr)
        layers->RemoveFromLayer(layer, node);
}
} // namespace KyLevelUtils

namespace KyMathUtils
{
float Wrap(float value, float min, float max)
{
    const float width = max - min;
    // An empty or reversed range has nothing to wrap into.
    if (!(width > 0.0f))
        return value;
    // With [100, 300], 350 shifts to 250, loses one width of 200 and comes back as 150; 50 shifts
    // to -50 and comes back as 250. A value equal to max lands on min.
    const float shifted = value - min;
    const float r = shifted - LevelQueriesFloorTimes(shifted, width) + min;
    // Single-precision rounding can leave the result just outside the range, so both ends are
    // clamped.
    if (r < min)
        return min;
    if (r > max)
        return max;
    return r;
}

float WrapRange(float value, const KyLevelRange* range)
{
    return range != nullptr ? Wrap(value, range->m_left, range->m_right) : value;
}

float WrapToWidth(float value, const KyLevelRange* range)
{
    if (range == nullptr || range->m_width == 0.0f)
        return value;
    // Counts from zero and ignores m_left: with a width of 200, -30 becomes 170.
    return value - LevelQueriesFloorTimes(value, range->m_width);
}

float WrappedDistance(float a, float b, float min, float max)
{
    if (!(max - min > 0.0f))
        return std::fabs(a - b);
    const float wa = Wrap(a, min, max);
    const float wb = Wrap(b, min, max);
    const float direct = std::fabs(wa - wb);
    // With [0, 100], 90 and 10 are 80 apart directly but 100 - 90 + 10 = 20 across the seam.
    const float around = wa > wb ? (max - wa + wb - min) : (max - wb + wa - min);
    return std::min(direct, around);
}

float WrappedDelta(float from, float to, float min, float max)
{
    if (!(max - min > 0.0f))
        return to - from;
    const float f = Wrap(from, min, max);
    const float t = Wrap(to, min, max);
    const float around = f > t ? (max - f + t) - min : (max - t + f) - min;
    // A tie keeps the direct way. In [0, 100], going from 90 to 10 the direct -80 loses to 20
    // across the seam and gives +20; from 10 to 90 gives -20.
    if (std::fabs(t - f) <= around)
        return t - f;
    return f < t ? -around : around;
}
}  // namespace KyMathUtils
