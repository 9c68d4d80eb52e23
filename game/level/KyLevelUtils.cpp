/*
 * Answers questions about the current level and does the work of placing things in it: cutting
 * wrapped intervals, drawing random x positions, choosing a player spawn and re-parenting prefab
 * entities. Two file-level variables hold the current level and the pickup delay, and setting the
 * level also publishes its range. The two prefab movers share one recursive walk and differ in the
 * placement callback they give it. Random choices draw from the caller's generator, so the number
 * of draws on a path shapes what later calls get from the same seed.
 */
#include "game/level/KyLevelUtils_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/input/KyGameUserBase.h"
#include "game/level/KyLevelCollision_local.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevel.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyPlayerSpawnMessage.h"
#include "game/level/KyLevelSectionData.h"
#include "game/camera/KyCameraUtils.h"

namespace
{

// Not owned. It has to be cleared through SetCurrentLevel(nullptr) before the level is destroyed,
// because FindLevelChunkOfEntity dereferences it whenever it is not null.
KyLevel* g_levelUtilsCurrentLevel = nullptr;
// SetCurrentLevel does not reset this, so a value set once carries over from level to level.
float g_levelUtilsPickupDelay = 0.0f;

// Takes a child out of its parent and puts its world transform into its local one.
void LevelUtilsDetachKeepingWorld(KyDisplayNodeObject* node)
{
    // Brings the world values up to date before they are read. They are copied into locals because
    // they must outlast the removal from the parent below.
    node->UpdateTransform();
    const Math::KyVector3 position = node->GetWorldPosition();
    const Math::KyVector3 scale = node->GetWorldScale();
    const float rotation = node->GetWorldRotation();
    if (KyDisplayNodeObject* parent = node->GetParent())
        parent->RemoveChild(node);
    // With no parent left, local and world space are the same, so writing the world values back
    // leaves the node where it was.
    node->SetPositionXYZ(position);
    node->SetScale(scale.x, scale.y);
    node->SetRotation(rotation);
}

// Walks the tree below node depth first and hands each prefab entity, already detached, to place.
// The walk does not descend into a prefab, so prefabs nested in it travel along with it. The
// starting node itself is not tested, and a null node does nothing.
template <class Place>
void LevelUtilsMovePrefabEntities(KyDisplayNodeObject* node, const Place& place)
{
    KyDisplayNodeObject* child = node != nullptr ? node->GetFirstChild() : nullptr;
    while (child != nullptr)
    {
        // Read before the child is moved: detaching and re-parenting it changes its sibling links,
        // and the walk would otherwise lose its place.
        KyDisplayNodeObject* next = child->GetNextSibling();
        if (KyLevelPrefabEntity* prefab = KyDynamicCast<KyLevelPrefabEntity>(child))
        {
            // Keep the entity alive while it has no parent.
            KySmartPointer<KyDisplayNodeObject> keep(prefab);
            LevelUtilsDetachKeepingWorld(prefab);
            place(prefab);
        }
        else
            LevelUtilsMovePrefabEntities(child, place);
        child = next;
    }
}
}  // namespace

namespace KyLevelUtils
{
void SetCurrentLevel(KyLevel* level)
{
    g_levelUtilsCurrentLevel = level;
    // Keeps the published range in step with the level; a null level also withdraws the range.
    SetCurrentLevelRange(level != nullptr ? &level->GetLevelRange() : nullptr);
}
KyLevel* GetCurrentLevel() { return g_levelUtilsCurrentLevel; }
void SetPickupDelay(float seconds) { g_levelUtilsPickupDelay = seconds; }
float GetPickupDelay() { return g_levelUtilsPickupDelay; }

KyLevelChunkRecord* FindLevelChunkOfEntity(const KyEntity* entity)
{
    return g_levelUtilsCurrentLevel != nullptr ? g_levelUtilsCurrentLevel->FindChunkOfEntity(entity) : nullptr;
}


bool HasPlaneScrollSettings(const KyLevelPlaneSettings& settings)
{
    return !(settings.cameraScaleX == 1.0f && settings.cameraScaleY == 1.0f && settings.velocityX == 0.0f &&
             settings.velocityY == 0.0f);
}

int32_t GetSelectionValue(const char* name, const std::vector<KyLevelSelectionValue>& values)
{
    if (name == nullptr)
        return 0;
    for (const KyLevelSelectionValue& value : values)
        if (value.name.EqualsCString(name))
            return value.value;
    // A missing name and an entry that holds 0 give the same answer, so callers cannot tell them
    // apart.
    return 0;
}

int8_t ParseKillStatGradeMode(const char* text)
{
    if (text == nullptr)
        return -1;
    if (std::strcmp(text, "lettergrade") == 0)
        return 0;
    if (std::strcmp(text, "passnopass") == 0)
        return 1;
    return -1;
}

// With min 0 and max 10, {-2, 3} becomes {0, 3} and {8, 10}, and {7, 12} becomes {0, 2} and {7,
// 10}. When the part that comes back in meets the rest, as with {-2, 9}, the result is the whole
// range once instead of two overlapping pieces, which would count the shared stretch twice in
// RandomPointInIntervals.
bool SplitWrappedInterval(const tInterval& interval, float min, float max, std::vector<tInterval>& out)
{
    out.clear();
    const float lo = interval.from;
    const float hi = interval.to;
    if (lo >= min && hi <= max)
        out.push_back(interval);
    else if (lo <= min && hi >= max)
        out.push_back({min, max});
    else if (lo < min)
    {
        // Where the part below min re-enters at the top: for lo -2 in [0, 10] this is 10 - 2 = 8.
        const float start = max - (min - lo);
        if (hi < start)
        {
            out.push_back({min, hi});
            out.push_back({start, max});
        }
        else
            out.push_back({min, max});
    }
    else if (lo >= min && hi > max)
    {
        const float end = min + (hi - max);
        if (end < lo)
        {
            out.push_back({min, end});
            out.push_back({lo, max});
        }
        else
            out.push_back({min, max});
    }
    else
        return false;  // NaN somewhere
    return true;
}

// Treats the intervals as laid end to end and walks to the drawn length. For {0, 2} and {5, 8} the
// sum is 5; a draw of 0.6 gives t = 3, the first interval uses up 2, and the remaining 1 lands at
// 6 in the second.
bool RandomPointInIntervals(KyRandNumGenerator<KyRandomSeed>& generator, const std::vector<tInterval>& intervals, float& out)
{
    if (intervals.empty())
        return false;
    float sum = 0.0f;
    for (const tInterval& interval : intervals)
        sum += interval.to - interval.from;
    // When all lengths are zero the generator is left untouched and the result is the start of the
    // first interval.
    float t = sum == 0.0f ? 0.0f : generator.RandUnit() * sum;
    for (const tInterval& interval : intervals)
    {
        const float length = interval.to - interval.from;
        if (length >= t)
        {
            out = interval.from + t;
            return true;
        }
        t -= length;
    }
    // Rounding in the repeated subtraction can leave t slightly above the last length; the end of
    // the last interval is the answer then.
    out = intervals.back().to;
    return true;
}

float GenerateRandomLevelX(float base, float minDist, float maxDist, float rangeMin, float rangeMax,
                           KyRandNumGenerator<KyRandomSeed>& generator)
{
    const float width = rangeMax - rangeMin;
    // The combined length of the two allowed strips, one on each side of base. Capping at width
    // keeps each strip within half a turn of the wrapping axis, beyond which a point would come
    // closer again from the other side. For minDist 2, maxDist 5 and a wide range it is 10 - 4 =
    // 6.
    const float span = std::min(width, 2.0f * maxDist) - 2.0f * minDist;
    float target = base;
    if (span < 0.0f)
    {
        // No strip is left, for instance when minDist exceeds half the range. The point half a
        // turn away is used, the farthest there is; the draw only picks the direction and keeps
        // the count at one.
        const float u = generator.RandUnit();
        target = u < 0.5f ? base + width * 0.5f : base - width * 0.5f;
        return KyMathUtils::Wrap(target, rangeMin, rangeMax);
    }
    float offset = 0.0f;
    // The strips have shrunk to two single points, so the draw only chooses the side.
    if (span == 0.0f)
    {
        const uint32_t draw = generator.Draw();
        offset = draw % 100u < 50u ? minDist : -minDist;
        target = base + offset;
    }
    else
    {
        // r runs over both strips, and the second half jumps the forbidden gap around base. With
        // base 0, minDist 2 and span 6, r = 1 gives -2 - 3 + 1 = -4, while r = 4 becomes 8 and
        // gives 3.
        float r = generator.RandUnit() * span;
        if (r > span * 0.5f)
            r += 2.0f * minDist;
        offset = r;
        target = base - minDist - span * 0.5f + r;
    }
    // Measured before wrapping, since a wrapped target can lie almost a whole range away from
    // base. A failure is only logged; the target is still returned.
    const float distance = std::fabs(target - base);
    if (distance < minDist - 0.001f || distance > maxDist + 0.001f)
        KyLog(kLogError, g_logChannelDefault, "KyLevelUtils::GenerateRandomLevelX",
              "Failed to calculate valid target pos: base=%f minDist=%f maxDist=%f offset=%f target=%f", base,
              minDist, maxDist, offset, target);
    return KyMathUtils::Wrap(target, rangeMin, rangeMax);
}

// Gathers the spawns, narrows them by mode, then by distance to the players, and picks by weight.
// The outputs are written only on success, so a caller can preload its fallback values, as the
// character creation functions do with the entry animation.
bool ChoosePlayerSpawn(int32_t mode, float minSeparation, KyRandNumGenerator<KyRandomSeed>& generator, float (&outPosition)[2],
                       int32_t& outEntryAnimation)
{
    std::vector<KyPlayerSpawnMessage::tSpawnInfo> spawns;
    KyPlayerSpawnMessage::FindPlayerSpawns(spawns);
    if (spawns.empty())
        return false;

    KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    // Without an active camera mode 1 filters nothing and keeps all spawns.
    if (mode == 1 && camera != nullptr)
    {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        camera->GetBoundsWithMargin(left, right, top, bottom, 1.0f);
        std::erase_if(spawns, [&](const KyPlayerSpawnMessage::tSpawnInfo& spawn) {
            return !(spawn.x >= left && spawn.x <= right && spawn.y >= top && spawn.y <= bottom);
        });
    }
    else if (mode == 2 || mode == 3)
    {
        const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
        if (users == nullptr)
            return false;
        // The first player character (of a local user in mode 2) is the reference.
        KyEntity* reference = nullptr;
        // Slots without a character are passed over, so the reference is the lowest slot that has
        // one, not simply slot 0.
        for (int32_t slot = 0; slot < KyGameEntityUtils::kMaxPlayerCharacters && reference == nullptr; ++slot)
        {
            if (mode == 2)
            {
                const KyGameUserBase* user = users->GetActiveGameUser(slot);
                if (user == nullptr || !user->IsNetPlayerLocal())
                    continue;
            }
            reference = KyGameEntityUtils::GetPlayerEntity(slot);
        }
        // Before the first character exists there is nothing to be near to, and all spawns stay in
        // the running.
        if (reference != nullptr)
        {
            reference->UpdateTransform();
            const Math::KyVector3& at = reference->GetWorldPosition();
            // Squared, to compare without a square root: 5 units by default. With a camera of
            // width 16 and a smallest zoom of 0.5 the radius is 8 / 0.5 = 16, so 256.
            float radiusSquared = 25.0f;
            if (camera != nullptr)
            {
                const float halfWidth = camera->GetSizeRect().m_maxX * 0.5f;
                if (halfWidth > 0.0f)
                    radiusSquared = (halfWidth / camera->GetMinZoom()) * (halfWidth / camera->GetMinZoom());
            }
            std::erase_if(spawns, [&](const KyPlayerSpawnMessage::tSpawnInfo& spawn) {
                const float dx = spawn.x - at.x;
                const float dy = spawn.y - at.y;
                return dx * dx + dy * dy > radiusSquared;
            });
        }
    }

    if (minSeparation > 0.0f)
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        for (int32_t i = 0; i < players.count; ++i)
        {
            KyEntity* player = players.handles[i].Get();
            if (player == nullptr)
                continue;
            player->UpdateTransform();
            const float x = player->GetWorldPosition().x;
            // Only x counts here, unlike the round distance above, so a spawn high over a player
            // is dropped too. A spawn at exactly minSeparation also goes.
            std::erase_if(spawns, [x, minSeparation](const KyPlayerSpawnMessage::tSpawnInfo& spawn) {
                return std::fabs(spawn.x - x) <= minSeparation;
            });
        }
    }
    // Checked again because the filters above may have removed every spawn.
    if (spawns.empty())
        return false;

    size_t chosen = 0;
    bool sameWeights = true;
    for (size_t i = 1; i < spawns.size(); ++i)
    {
        if (spawns[i].weight != spawns[0].weight)
            sameWeights = false;
        // The strict comparison lets the earliest of several heaviest spawns win: weights 1, 3, 3
        // choose index 1 without a draw.
        if (spawns[i].weight > spawns[chosen].weight)
            chosen = i;
    }
    // A lone spawn takes no draw either. Peers that share a seed therefore stay in step only while
    // they see the same spawn list.
    if (sameWeights)
        chosen = spawns.size() < 2 ? 0 : size_t(generator.Draw() % uint32_t(spawns.size()));
    outPosition[0] = spawns[chosen].x;
    outPosition[1] = spawns[chosen].y;
    outEntryAnimation = spawns[chosen].entryAnimation;
    return true;
}

// Resolves in stages: map cells to chunk hashes, chunks to prefab ids, prefabs to files and
// animations. The sets between the stages remove duplicates across all maps and give the sorted
// order. Both outputs are cleared first, so they are empty on false; true only means that a
// library was given, as unresolved entries are skipped.
bool CollectReferencedFiles(const KyLevelLibrary* library, const std::vector<KyLevelMap>& maps,
                            std::vector<KyStringFixed<64>>& prefabFiles, std::vector<KyStringFixed<64>>& animFiles)
{
    prefabFiles.clear();
    animFiles.clear();
    if (library == nullptr)
        return false;
    std::set<uint32_t> chunkHashes;
    for (const KyLevelMap& map : maps)
    {
        if (!map.IsValid())
            continue;
        for (uint32_t cell = 0; cell < map.GetCellCount(); ++cell)
        {
            const uint32_t hash = map.GetChunkHash(cell);
            // An empty cell is normal in a plane that names a source plane; in any other plane it
            // is reported.
            if (hash != KyLevelMap::kEmptyCell)
                chunkHashes.insert(hash);
            else if (map.GetSourcePlaneName().IsEmpty())
                KyLog(kLogError, g_logChannelDefault, "KyLevelUtils::CollectReferencedFiles",
                      "Found an invalid chunk in non-duplicate plane");
        }
    }
    std::set<std::string> prefabIds;
    for (const uint32_t hash : chunkHashes)
    {
        const KyLevelChunkMetadata* chunk = library->FindChunkMetadata(hash);
        if (chunk == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyLevelUtils::CollectReferencedFiles",
                  "Failed to find chunk data for chunk hash 0x%x. Make sure all chunk files are added to library.",
                  hash);
            continue;
        }
        for (const KyStringFixed<64>& id : chunk->prefabIds)
            prefabIds.insert(id.CStr());
    }
    std::set<std::string> files;
    std::set<std::string> anims;
    for (const std::string& id : prefabIds)
    {
        const KyLevelPrefabMetadata* prefab = library->FindPrefabMetadata(KyHash::Compute(id.c_str()));
        // Unlike a missing chunk, an unknown prefab id is skipped without a log entry.
        if (prefab == nullptr)
            continue;
        files.insert(prefab->prefabFile.CStr());
        for (const KyStringFixed<64>& anim : prefab->anims)
            anims.insert(anim.CStr());
    }
    for (const std::string& file : files)
        prefabFiles.emplace_back(file.c_str());
    for (const std::string& anim : anims)
        animFiles.emplace_back(anim.c_str());
    return true;
}

void MovePrefabEntitiesToLayer(KyDisplayNodeObject* node, KyLayerManager* layers, int32_t layer)
{
    // Tested before the walk starts, because the walk detaches each prefab before placing it and
    // would leave them all without a parent.
    if (layers == nullptr)
        return;
    LevelUtilsMovePrefabEntities(node, [layers, layer](KyLevelPrefabEntity* prefab) {
        // Sorts by base depth plus z offset, whereas MovePrefabEntitiesToNode starts from
        // GetDepth.
        layers->AddToLayer(layer < 0 ? prefab->GetLayerIndex() : layer, prefab,
                           prefab->GetBaseDepth() + prefab->GetZOffset());
    });
}

void MovePrefabEntitiesToNode(KyDisplayNodeObject* node, KyDisplayNodeObject* target)
{
    if (target == nullptr)
        return;
    LevelUtilsMovePrefabEntities(node, [target](KyLevelPrefabEntity* prefab) {
        target->AddChild(prefab, prefab->GetZOffset() + prefab->GetDepth());
    });
}
}  // namespace KyLevelUtils

namespace KyEntityUtils
{
void GetGraphicBounds(KyEntity* entity, KyBounds2D& out)
{
    // Reset before anything else, so a null entity or one without clips does not leave the
    // caller's old box standing.
    out = KyBounds2D();
    if (entity == nullptr)
        return;
    for (KyComponentBase* component : entity->GetComponents())
    {
        if (component == nullptr || !KyIsKindOf<KyGraphicComponent>(component))
            continue;
        KyMovieClipObject* node = static_cast<KyGraphicComponent*>(component)->GetClip();
        const KyFlashMovieClip* clip = node != nullptr ? node->GetClip() : nullptr;
        if (clip == nullptr)
            continue;
        // The clip matrix then holds the node's current world transform, with
        // the pixel-to-world scale of a world-unit clip, so the box comes out
        // in world units as the clip is drawn.
        node->SyncClipTransform(1.0f);
        KyBounds2D box;
        KyMovieClipUtils::GetWorldBounds(clip, box);
        if (!box.m_valid)
            continue;
        // The first valid box is taken whole; merging it with the empty start box would pull that
        // box's corner values into the result.
        if (!out.m_valid)
        {
            out = box;
            continue;
        }
        out.m_left = std::min(out.m_left, box.m_left);
        out.m_top = std::min(out.m_top, box.m_top);
        out.m_right = std::max(out.m_right, box.m_right);
        out.m_bottom = std::max(out.m_bottom, box.m_bottom);
    }
}
}  // namespace KyEntityUtils

namespace KyLevelBodyUtils
{
// Passes a null entity on as a null collision, which the helpers below accept, so calls can be
// chained without checks in between.
KyComponentCollision* GetCollision(KyEntity* entity)
{
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

Math::KyVector2 GetLinearVelocity(const KyComponentCollision* collision)
{
    return collision != nullptr ? collision->GetLinearVelocity() : Math::KyVector2();
}

float GetAngularVelocity(const KyComponentCollision* collision)
{
    return collision != nullptr ? collision->GetAngularVelocity() : 0.0f;
}

void AddVelocityAndRecord(KyComponentCollision* collision, const Math::KyVector2& velocity)
{
    if (collision == nullptr)
        return;
    collision->GetInterface().AddLinearVelocity(velocity);
    // Read back after the change, so the recorded step velocity is the body's full velocity and
    // not just the added part.
    collision->CacheStepVelocity(collision->GetLinearVelocity());
}

float GetVerticalSpeed(const KyComponentCollision* collision)
{
    return collision != nullptr ? collision->GetVerticalSpeed() : 0.0f;
}

void SetVerticalSpeed(KyComponentCollision* collision, float speed)
{
    if (collision != nullptr)
        collision->SetVerticalSpeed(speed);
}

bool SweepMainCircle(KyComponentCollision* collision, const Math::KyVector2& offset, Math::KyVector2& motion)
{
    // A null collision counts as no hit and leaves motion at its full length.
    return collision != nullptr && collision->SweepMainCircle(offset, nullptr, motion);
}
}  // namespace KyLevelBodyUtils

namespace KyLevelUtils
{
KyStringFixed<2048> ListLiveComponentTypes()
{
    std::set<std::string> names;
    if (const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance())
        for (int32_t index = 1; index < table->GetSlotCount(); ++index)
        {
            const KyEntity* entity = table->Resolve(index);
            if (entity == nullptr || !entity->IsAlive())
                continue;
            for (KyComponentBase* component : entity->GetComponents())
                if (const char* name = component->GetTypeName(); name != nullptr && name[0] != '\0')
                    names.insert(name);
        }
    std::string joined;
    // The set already holds the names sorted and without duplicates, so joining them in order is
    // enough.
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return KyStringFixed<2048>(joined.c_str());
}
}  // namespace KyLevelUtils
