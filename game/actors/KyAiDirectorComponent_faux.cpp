// The level start of the AI director (the first enemies, faux aliens and
// power-ups) and the ambient faux aliens that come and go during play.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyRandomRange.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/actors/KyCharacterCombat_local.h"  // the power-ups' collision
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyFauxDuvevMessage.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyLevelQueries.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/components/KyLevelStateRecords.h"
#include "game/camera/KyCameraUtils.h"
#include "game/actors/KyAiDirectorComponent_local.h"

namespace KyAiDirectorFaux
{
// The id is a hash of this string worked out at compile time, so a changed spelling gives a
// different id and the query no longer reaches whoever answers the old one.
constexpr uint32_t kFauxMsgSpawnInfo = KyHash::Compute("QueryFauxDuvevSpawnInfo");
constexpr uint32_t kFauxMsgLevelState = KyHash::Compute("QueryLevelManagerState");
constexpr uint32_t kFauxMsgSpawnHelpful = KyHash::Compute("AiDirector.SpawnHelpfulAI");
constexpr const char* kFauxHelperName = "faux_duvev";
constexpr int32_t kFauxDepth = 100;
constexpr int32_t kPowerupLayer = 1;
constexpr uint16_t kInitialFloorFilter = 7;
// The body circle's radius: a faux alien stands this far above the floor.
constexpr float kFauxStandHeight = 0.5f;
// How far below its spawn point a faux alien looks for a floor to stand on.
constexpr float kFauxFloorSearch = 50.0f;

// Edges of the camera's rectangle in world units. Y grows downward, so top holds the smaller y and
// bottom the larger.
struct View
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Fills view from a copy of the active camera. With no active camera it returns false and leaves
// view untouched, so callers must test the result before they read the edges.
bool ActiveView(View& view)
{
    if (KyCameraUtils::GetActiveCamera() == nullptr)
        return false;
    KyCameraOrthographic camera;
    KyCameraUtils::CopyActiveCamera(0.0f, camera);
    const Math::KyAABB rect = camera.GetViewRect();
    view = {rect.m_minX, rect.m_minY, rect.m_maxX, rect.m_maxY};
    return true;
}

float RandSymmetric(float a)
{
    return KyRandNumManager::GetInstance()->RandSymmetric(a);
}

// base + a draw modulo spread + 1 of the synchronised generator.
int32_t RollInt(int32_t base, int32_t span, const char* caller)
{
    // The second value is a width, not an upper bound: base 2 with span 3 can give 2, 3, 4 or 5.
    return KyRandomRangeInt{base, span}.Roll(caller);
}

// The index chosen by walking the weights with c (each weight not greater
// than c lowers it); -1 when none is chosen.
int32_t WalkWeights(const std::vector<uint32_t>& weights, uint32_t c)
{
    // With weights 2, 3, 5 and c = 4, the first entry lowers c to 2, then 3 > 2 picks index 1. An
    // entry of weight 0 can never be greater than c, so it is never picked.
    for (size_t i = 0; i < weights.size(); ++i)
    {
        if (weights[i] > c)
            return int32_t(i);
        c = c > weights[i] ? c - weights[i] : 0;
    }
    return -1;
}

// Gives a value from 0 to total - 1, which is what WalkWeights needs to land on an entry when
// total is the sum of its weights.
uint32_t Draw31Modulo(uint32_t total)
{
    // Also keeps the modulo from dividing by zero. A total of 0 or 1 leaves only the answer 0, so
    // no number is taken from the generator.
    if (total <= 1)
        return 0;
    return (KyRandNumManager::GetInstance()->Draw() & 0x7FFFFFFFu) % total;
}

// The floor nearest below the point (the director's floor collector keeps
// the nearest first); false when there is none.
struct FloorProbe
{
    bool found = false;
    float y = 0.0f;
    bool OnHit(b2Fixture*, const Math::KyVector2& point, const Math::KyVector2& normal, float)
    {
        // A floor's normal points up, which is negative y here, so walls and ceilings are passed
        // over. Hits may come in any order: the smaller y is the higher surface and therefore the
        // one nearest below the start.
        if (normal.y < 0.0f && (!found || point.y < y))
        {
            y = point.y;
            found = true;
        }
        return true;
    }
};
}  // namespace KyAiDirectorFaux

using namespace KyAiDirectorFaux;

// Runs on the host only, and only while the initial spawn flag is still set and the regular spawn
// votes add up to at least 1. Level modifiers change both, so they must be applied before this
// call to have an effect on it.
void KyAiDirectorComponent::SpawnInitialEnemies()
{
    if ((m_spawnAllowedFlags & kSpawnInitial) == 0 || !IsHost() || m_regularSpawnVotes < 1 || m_settings == nullptr)
        return;
    const float lo = float(m_settings->initialspawns.m_from);
    const float hi = float(m_settings->initialspawns.m_to);
    const float r =
        std::clamp(KyRandNumManager::GetInstance()->RandUnit(), 0.0f, 1.0f);  // "KyAiDirectorComponent::SpawnInitialEnemies"
    // Picks a point between the two bounds and rounds it to the nearest whole number: bounds 2 and
    // 5 with r = 0.5 give 3.5, then 4.0 after the half is added, so 4 enemies. A negative result
    // becomes 0 before the cast to unsigned.
    float n = lo + (hi - lo) * r;
    n += n < 0.0f ? -0.5f : 0.5f;
    const uint32_t count = n > 0.0f ? uint32_t(n) : 0u;

    // The ray below starts at the player group's position, so the group is brought up to date
    // first.
    UpdatePlayerGroup();
    // Cleared before the query so that a floor point left by an earlier ray is not taken for a hit
    // of this one.
    m_initialSpawnFloorFound = false;
    KyCollisionQueryRayCast query;
    query.m_callback.Set<&KyAiDirectorComponent::OnInitialSpawnRayHit>(this);
    query.m_categoryFilter = kInitialFloorFilter;
    query.RunQuery(m_playerGroupPosition, m_playerGroupPosition + Math::KyVector2(0.0f, 50.0f));
    const Math::KyVector2 centre = m_initialSpawnFloorFound ? m_initialSpawnFloorPoint : Math::KyVector2();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Tested again on each pass, because an enemy spawned in the pass before may have used up
        // the slots or reached the hard maximum. A full director skips the pass without spawning.
        if (!(float(m_slotCap) > GetTotalSlotsTaken()) ||
            int32_t(m_activeEnemies.size()) >= std::max(0, GetHardMaximum()))
            continue;
        ChosenCategory chosen;
        StandardSpawnEnemy(chosen, centre.x, centre.y);
    }
}

// Asks the level for its faux alien numbers, places the first group on screen, then sets the
// limits and timers that UpdateAmbientFauxAliens runs on. Until this has run, that update has no
// level values to work with.
void KyAiDirectorComponent::SpawnInitialFauxAliens()
{
    const KyLevelFauxDuvevSpawnInfo* info = nullptr;
    KyLevelManagerState state;
    if (KyEntityMgr::PeekInstance() != nullptr)
    {
        KyEntityMessage query(kFauxMsgSpawnInfo);
        // Preset to null, so a level where nobody answers leaves info null and both counts at 0.
        query.SetArgument<const KyLevelFauxDuvevSpawnInfo*>(nullptr);
        KyAiDirectorLocal::SendToSubscribers(query);
        info = query.GetArgument<const KyLevelFauxDuvevSpawnInfo*>();
        KyEntityMessage levelState(kFauxMsgLevelState);
        levelState.SetArgument<KyLevelManagerState*>(&state);
        KyAiDirectorLocal::SendToSubscribers(levelState);
    }
    const int32_t levelType = KyLevelUtils::GetLevelType();
    int32_t initial = 0;
    int32_t ambient = 0;
    m_fauxDuvevCountWeights.clear();
    if (info != nullptr)
    {
        constexpr const char* kCaller = "KyAiDirectorComponent::SpawnInitialFauxAliens";
        // Level type 2 gets no initial group and takes no roll for it, while the ambient count is
        // rolled for every level type.
        initial = levelType == 2 ? 0 : RollInt(info->initial.minimum, info->initial.span, kCaller);
        ambient = RollInt(info->ambient.minimum, info->ambient.span, kCaller);
        float sum = 0.0f;
        for (float weight : info->groupSpawnChances)
        {
            // A negative, infinite or NaN weight counts as 0 instead of spoiling the sum. It still
            // takes its place in the list, because the position stands for the group size.
            const float kept = std::isfinite(weight) ? std::max(weight, 0.0f) : 0.0f;
            m_fauxDuvevCountWeights.push_back(kept);
            sum += kept;
        }
        // Scales the weights to add up to 1, so they can be compared with a unit draw later: 1, 1,
        // 2 become 0.25, 0.25, 0.5. If all are zero they stay zero, which avoids a division by
        // zero.
        if (sum > 0.0f)
            for (float& weight : m_fauxDuvevCountWeights)
                weight /= sum;
    }
    const bool boot = !state.hqLevel &&
                      KyGameUserProfileUtils::IsBootState(KyGameServices::Get().m_userManager,
                                                          state.midMissionLockbox, state.postMissionLockbox);
    // The boot group replaces the rolled initial count rather than adding to it, and needs level
    // type 0 and a positive count in the settings. In any other case the rolled count is used, and
    // a count of 0 spawns nothing.
    if (boot && m_settings != nullptr && m_settings->initbootfauxaliens > 0 && levelType == 0)
        SpawnOnscreenFauxAliens(m_settings->initbootfauxaliens, true);
    else
        SpawnOnscreenFauxAliens(initial, false);
    // Without settings the total and the timers become 0, and the ambient update then spawns
    // nothing.
    m_maxAmbientFauxAliens = ambient;
    m_totalActiveAliens = m_settings != nullptr ? m_settings->totalactivealiens : 0;
    m_ambientFauxDuvevSpawnTimer = m_settings != nullptr ? m_settings->ambientfauxalienspawntime : 0.0f;
    m_ambientFauxDuvevSpawnChance = m_settings != nullptr ? m_settings->ambientfauxalienspawnchance : 0.0f;
    m_fauxDuvevFleeTimer = m_settings != nullptr ? m_settings->ambientfauxalienfleetime : 0.0f;
}

// Sends the spawn request to the director's own entity and reads the new alien's network id from
// the message's result. Valid handles go into m_fauxAliens, the list the ambient update counts, so
// an alien made any other way would not count towards the limit.
void KyAiDirectorComponent::SpawnFauxAlienAt(float x, float y)
{
    // A faux alien decides nothing before its first ground contact, so it is
    // put standing on the nearest floor below the point rather than in the air.
    FloorProbe probe;
    KyCollisionQueryRayCast query;
    query.m_callback.Set<&FloorProbe::OnHit>(&probe);
    query.m_categoryFilter = kInitialFloorFilter;
    query.RunQuery(Math::KyVector2(x, y), Math::KyVector2(x, y + kFauxFloorSearch));
    simpleSpawnStruct spawn;
    spawn.name = kFauxHelperName;
    spawn.x = x;
    // A floor found at y = 10 puts the alien at 9.5. With no floor within the search distance it
    // stays at the height asked for.
    spawn.y = probe.found ? probe.y - kFauxStandHeight : y;
    spawn.depth = kFauxDepth;
    KyEntityMessage message(kFauxMsgSpawnHelpful);
    // The message carries only a pointer to this local struct, so it has to be dealt with before
    // the function returns.
    message.SetArgument<const simpleSpawnStruct*>(&spawn);
    message.SetResult<int32_t>(-1);
    if (SendMsgToEntity(message) != kMsgResultHandled)
        return;
    const KyEntityHandle handle = KyEntityHandle::FromNetworkId(message.GetResult<int32_t>());
    if (handle.IsValid())
        m_fauxAliens.push_back(handle);
}

// Scatters count aliens to the left and right of the view's centre, leaving a gap in the middle.
// Boot mode uses a narrower band that lies closer to the centre.
void KyAiDirectorComponent::SpawnOnscreenFauxAliens(int32_t count, bool bootMode)
{
    View view;
    // ActiveView comes last because it fills view: the code below is reached only when the edges
    // are set.
    if (count <= 0 || KyGameServices::Get().m_userManager == nullptr || !IsHost() || !ActiveView(view))
        return;
    const float cx = (view.left + view.right) * 0.5f;
    // Two units above the middle of the view, but never higher than the level's limit. A view from
    // 0 to 20 gives 8, and a limit of 10 would move that down to 10.
    const float baseY = std::max((view.top + view.bottom) * 0.5f - 2.0f, LevelYLimit());
    const float range = bootMode ? 3.0f : 4.0f;
    const float gap = bootMode ? 1.0f : 4.0f;
    const float vertical = bootMode ? 1.5f : 0.25f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float l = RandSymmetric(range);  // "KyAiDirectorComponent::SpawnOnscreenFauxAliens"
        const float v = RandSymmetric(vertical);
        // The gap is added on the side the draw fell on. With centre 10, gap 4 and a draw of -1.5
        // the alien goes to 4.5; a draw of 1.5 puts it at 15.5.
        SpawnFauxAlienAt(l < 0.0f ? cx + l - gap : cx + l + gap, baseY + v);
    }
}

// Places aliens just outside the left or right edge, level with the top of the view, so that they
// come in from the side instead of appearing in front of the players.
void KyAiDirectorComponent::SpawnAmbientFauxAliens(int32_t count)
{
    View view;
    if (count <= 0 || KyGameServices::Get().m_userManager == nullptr || !IsHost() || !ActiveView(view))
        return;
    const float y = std::max(view.top, LevelYLimit());
    for (int32_t i = 0; i < count; ++i)
    {
        // Maps the unit draw to -2 to 2, and the sign picks the side. With edges 0 and 30, a draw
        // of 0.25 gives -1 and x = -1, while 0.75 gives 1 and x = 31.
        const float g = 4.0f * KyRandNumManager::GetInstance()->RandUnit() - 2.0f;
        SpawnFauxAlienAt(g < 0.0f ? view.left + g : view.right + g, y);
    }
}

// Works towards a target count: below it, a timer and a rising chance bring in a group; above it,
// surplus aliens are told to flee. At the target neither happens.
void KyAiDirectorComponent::UpdateAmbientFauxAliens(float dt)
{
    // Handles of aliens that are gone must leave the list first, because its size is taken as the
    // number alive further down.
    m_fauxAliens.erase(std::remove_if(m_fauxAliens.begin(), m_fauxAliens.end(),
                                      [](const KyEntityHandle& h) { return !h.IsValid(); }),
                       m_fauxAliens.end());
    if (m_fauxDuvevFleeTimer > 0.0f)
        m_fauxDuvevFleeTimer -= dt;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    const int32_t n = int32_t(m_fauxAliens.size());
    // Players use up part of the total. With an ambient maximum of 6, a total of 8 and 4 players
    // the target is 4. A target of 0 or less spawns nothing, since n is never below 0.
    const int32_t target = std::min(m_maxAmbientFauxAliens, m_totalActiveAliens - players.count);
    // A spawn time or chance of 0 in the settings turns ambient spawning off. The timer runs only
    // while aliens are wanted and keeps its value in the meantime.
    if (n < target && m_ambientFauxDuvevSpawnTimer > 0.0f && m_ambientFauxDuvevSpawnChance > 0.0f &&
        m_settings != nullptr)
    {
        m_ambientFauxDuvevSpawnTimer -= dt;
        if (m_ambientFauxDuvevSpawnTimer > 0.0f)
            return;
        m_ambientFauxDuvevSpawnTimer = m_settings->ambientfauxalienspawntime;
        const float f = KyRandNumManager::GetInstance()->RandRange(0.0f, 100.0f);
        if (!(m_ambientFauxDuvevSpawnChance > f))
        {
            // Each failed roll adds the base chance again. A base of 30 is tried as 30, 60, 90 and
            // then 120, which beats any draw up to 100, so the fourth roll at the latest succeeds.
            // A success puts the chance back to its base.
            m_ambientFauxDuvevSpawnChance += m_settings->ambientfauxalienspawnchance;
            return;
        }
        m_ambientFauxDuvevSpawnChance = m_settings->ambientfauxalienspawnchance;
        int32_t k = 1;
        // Group size is the chosen position plus one. With weights 0.5, 0.3, 0.2 and r = 0.6, the
        // first lowers r to 0.1 and the second is greater, so two aliens come. If rounding or zero
        // weights leave nothing chosen, k stays 1.
        if (m_fauxDuvevCountWeights.size() >= 2)
        {
            float r = KyRandNumManager::GetInstance()->RandUnit();
            for (size_t i = 0; i < m_fauxDuvevCountWeights.size(); ++i)
            {
                if (m_fauxDuvevCountWeights[i] > r)
                {
                    k = int32_t(i) + 1;
                    break;
                }
                r -= m_fauxDuvevCountWeights[i];
            }
        }
        // Cut to the free places, so a large group cannot push the count over the target.
        SpawnAmbientFauxAliens(std::min(k, target - n));
        return;
    }
    // The first flight waits for the flee time set at level start. After that the order is given
    // at most once a second, which gives the aliens time to leave before they are counted again.
    if (n > target && m_fauxDuvevFleeTimer <= 0.0f)
    {
        m_fauxDuvevFleeTimer = 1.0f;
        KyFauxDuvevMessage::FleeFarthestFauxAliens(target, m_fauxAliens);
    }
}

// Draws twice: first which spawn points are used, then a power-up for each of them. The point
// weights and the power-up weights are independent of each other.
void KyAiDirectorComponent::SpawnInitialPowerups()
{
    if (!IsHost() || m_settings == nullptr)
        return;
    const int32_t n = RollInt(int32_t(m_settings->initialpowerupspawns.base),
                              int32_t(m_settings->initialpowerupspawns.span), "KyAiDirectorComponent::SpawnInitialPowerups");
    if (n <= 0)
        return;
    std::vector<KyPowerupSpawnMessage::tSpawnInfo> points;
    points.reserve(64);
    KyPowerupSpawnMessage::FindPowerupSpawns(points);
    std::vector<uint32_t> pointWeights;
    for (const auto& point : points)
        pointWeights.push_back(point.weight);
    std::vector<uint32_t> powerupWeights;
    // Summed in 64 bits so that large weights cannot wrap, then limited to 32 bits for the draw.
    uint64_t powerupTotal = 0;
    for (const KyAiPowerupSpawn& entry : m_settings->powerupspawns)
    {
        powerupWeights.push_back(entry.weight);
        powerupTotal += entry.weight;
    }
    for (int32_t chosen : KyAiDirectorLocal::ChoosePowerupPoints(pointWeights, n))
    {
        if (powerupTotal == 0)
            continue;
        // The power-up weights are not lowered after a pick, so the same kind may turn up at
        // several points.
        const int32_t pick =
            WalkWeights(powerupWeights, Draw31Modulo(uint32_t(std::min<uint64_t>(powerupTotal, 0xFFFFFFFFu))));
        if (pick < 0)
            continue;
        const float position[2] = {points[size_t(chosen)].position.x, points[size_t(chosen)].position.y};
        KyEntity* powerup = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(
            position, KyGameCollisionUtil::GetCharacterZ(), m_settings->powerupspawns[size_t(pick)].entity.CStr(),
            kPowerupLayer, true, true, KyAnyValue());
        // A power-up stays at its spawn point: it does not follow the ground
        // below it, whatever its template asks.
        if (auto* collision = powerup != nullptr ? powerup->GetComponent<KyComponentCollision>() : nullptr)
            collision->SetUseGroundZ(false);
    }
}

// Weighted choice without repeats, returned in the order drawn. The weights are taken by value
// because they are changed on the way. Fewer than count come back when the points with a weight
// above 0 run out.
std::vector<int32_t> KyAiDirectorLocal::ChoosePowerupPoints(std::vector<uint32_t> weights, int32_t count)
{
    std::vector<int32_t> chosen;
    uint64_t total = 0;
    for (uint32_t weight : weights)
        total += weight;
    for (int32_t i = 0; i < count && total > 0; ++i)
    {
        const int32_t index = WalkWeights(weights, Draw31Modulo(uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu))));
        if (index < 0)
            break;
        chosen.push_back(index);
        // Each point is used once.
        total -= weights[size_t(index)];
        // Set to 0 rather than erased, so later indices still match the caller's list of points.
        // Total drops by the same amount: 2, 3, 5 with index 1 taken leaves 2, 0, 5 and a total of
        // 7.
        weights[size_t(index)] = 0;
    }
    return chosen;
}
