// The item creator's level spawns (spilled coins and items of a failed
// mission, the safe entry character, spawn requests) and its placement
// searches on the level geometry.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/online/KyLevelRange.h"
#include "game/objective/KyExtractComponent.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/components/KyLevelQueries.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/pickups/KyEntityCreatorComponent.h"
#include "game/pickups/KyEntityCreatorComponent_local.h"
#include "game/level/KyPickupUtils.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "engine/input/KyGameUserBase.h"

namespace
{
// Puts pickups, characters and the fax machine into the level and finds ground for them. The fail
// path first learns what was lost, from the level's currency tracker or the user profiles, then
// spills it as coins or items at the ground-clamped positions of the users that SpawnsUserPosition
// accepts. Placement casts vertical rays in a world where y grows downward, so -64 is the top and
// floor normals have negative y. The flat surface search reaches the world only through the
// function pointers in Geometry, while the fort search queries physics directly. Both have a
// fallback position when nothing fits.
constexpr uint32_t kSpawnsMsgQueryCurrency = KyHash::Compute("QueryCurrentLevelCurrency");
// Message ids are hashes of these exact strings. Changing one letter gives a different id, and
// subscribers registered under the old one no longer answer.
constexpr uint32_t kSpawnsMsgSubtractCurrency = KyHash::Compute("SubtractCurrentLevelCurrency");
constexpr uint32_t kSpawnsMsgQueryCorpse = KyHash::Compute("QueryCorpseWithUserIndex");
constexpr uint32_t kSpawnsMsgCopyPalettes = KyHash::Compute("CopyPalettes");
constexpr uint32_t kSpawnsHostProfileSeed = 0xABCDABCDu;
// Height used for flat surface placement when there is no level range to search or no ground under
// the wanted x.
constexpr float kSpawnsDefaultY = -12.0f;
// Held as a float but cast to uint16_t where it is tested. 0x1000 is 4096, which a float stores
// exactly, so the bit survives the cast.
constexpr float kSpawnsBlockingCategory = 0x1000;

// The physics world's probe: the nearest fixture of the mask along the ray;
// a blocking fixture (category bit 12) stops the ray without a hit.
struct SpawnsRayProbe
{
    // Largest normal y that still counts as floor. With -0.5, a floor normal of -0.9 passes and a
    // wall normal of 0 fails.
    float threshold = 0.0f;
    bool found = false;
    // Fractions along a ray end at 1, so starting above that lets the first reported fixture be
    // taken even at the very end of the ray.
    float closest = 1.125f;
    KyEntityCreatorComponent::RayHit hit;

    bool OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction)
    {
        // Tested before the distance, so a blocking fixture cancels a hit that was already stored,
        // whatever its own fraction is.
        if ((fixture->GetFilterData().categoryBits & uint16_t(kSpawnsBlockingCategory)) != 0)
        {
            found = false;
            return false;
        }
        if (fraction < closest)
        {
            closest = fraction;
            hit.x = point.x;
            hit.y = point.y;
            // Assigned rather than only set to true: when a nearer surface is too steep, it clears
            // the result of a farther floor. The ray therefore succeeds only if the closest
            // surface seen is itself flat enough.
            found = threshold >= normal.y;
        }
        // Keeps the query going, because a later fixture may be closer or may be a blocking one.
        return true;
    }
};

// Ray function for Geometry. The context pointer is ignored since the query finds the world
// itself. The hit is copied out even when the result is false and may then describe a rejected
// surface, so callers must check the return value first.
bool SpawnsPhysicsRay(void*, float x, float top, float bottom, uint16_t mask, float threshold,
                      KyEntityCreatorComponent::RayHit& hit)
{
    SpawnsRayProbe probe;
    probe.threshold = threshold;
    KyCollisionQueryRayCast query;
    query.m_maskFilter = 0;
    query.m_categoryFilter = mask;
    query.m_callback.Set<&SpawnsRayProbe::OnFixture>(&probe);
    query.RunQuery(Math::KyVector2(x, top), Math::KyVector2(x, bottom));
    hit = probe.hit;
    return probe.found;
}

float SpawnsPhysicsGround(void*, float x) { return KyGameCollisionUtil::CastVerticalRayFromBottom(x); }

void SpawnsCopyPalettes(KyEntity* entity, const KyEntityHandle& from)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || entity == nullptr)
        return;
    KyEntityMessage copy(kSpawnsMsgCopyPalettes);
    copy.SetArgument(from);
    entities->SendMsg(entity->GetHandle(), copy);
}

// The ground-clamped positions of the users whose player entity is in the
// level and left a corpse (or needs none).
bool SpawnsUserPosition(int32_t slot, Math::KyVector2& out)
{
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(slot).Get();
    if (player == nullptr || !player->IsAlive())
        return false;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    KyEntityMessage corpse(kSpawnsMsgQueryCorpse);
    corpse.SetArgument(slot);
    // Starts as false so that a user is left out when no subscriber answers or there is no entity
    // manager.
    corpse.SetResult(false);
    if (entities != nullptr)
        entities->SendMsgToSubscribers(corpse);
    if (!corpse.GetResult<bool>())
        return false;
    // Gives the entity's position as it is, without looking for ground. Both fail paths pass it
    // through GroundClamp before spawning anything there.
    const Math::KyVector3& world = player->GetWorldPosition();
    out = Math::KyVector2(world.x, world.y);
    return true;
}
}  // namespace

namespace KyEntityCreatorLocal
{
// Creates the entity while the message is being handled and answers by writing into the sender's
// own record, which must therefore outlive the send. If creation fails the record's created field
// keeps whatever the sender put there, so the sender should clear it first.
int32_t OnSpawnImmediate(KyEntityCreatorComponent&, KyEntityMessage& message)
{
    if (!KyGameEntityUtils::IsHost())
        return kMsgResultNotHandled;
    // The sender's record (template, position, depth) takes the created entity.
    auto* request = message.GetArgument<KyRequestSpawnEntityImmediateMessageDefs::MessageData*>();
    if (request == nullptr)
        return kMsgResultHandled;
    const float at[2] = {request->x, request->y};
    // The cast drops the fraction toward zero: 2.7 becomes 2 and -2.7 becomes -2.
    const int32_t depth = int32_t(request->z);
    KyEntity* created = nullptr;
    if (request->templateName.EqualsCString("npc_kid"))
    {
        // This template is created locally and then replicated as a separate step. Both calls must
        // get the same position, depth, name and layer. The layer is fixed at 1 here, while other
        // templates take it from the request.
        created = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth, "npc_kid", 1, true, {});
        if (created != nullptr)
            KyGameEntityUtils::ReplicateLocalEntity(created, at, depth, "npc_kid", 1);
    }
    else
        created = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, depth, request->templateName.CStr(),
                                                                    request->layer, true, true, KyAnyValue());
    if (created != nullptr)
        request->created = created;
    return kMsgResultHandled;
}
}  // namespace KyEntityCreatorLocal

// Default wiring of the placement search to the physics world. No context is set because both
// functions ignore theirs. Another Geometry with its own functions can drive FindFlatSurface
// without physics.
KyEntityCreatorComponent::Geometry KyEntityCreatorComponent::PhysicsGeometry()
{
    Geometry geometry;
    geometry.ray = &SpawnsPhysicsRay;
    geometry.ground = &SpawnsPhysicsGround;
    return geometry;
}

// Splits the total into coins that start small and then grow. For 30, the first four could be 1,
// 2, 3 and 4, and the remaining 20 becomes 9, 9 and 2. The returned sizes add up to the total, and
// a total of zero creates nothing and returns an empty list.
std::vector<uint32_t> KyEntityCreatorComponent::CreateCurrencyPickups(uint32_t total, const Math::KyVector2& position,
                                                                      int32_t depth, bool replicate)
{
    std::vector<uint32_t> sizes;
    uint32_t sum = 0;
    for (uint32_t i = 1; sum < total; ++i)
    {
        // Coin i is worth 1 to i for the first four, and the first is 1 without using a draw. From
        // the fifth on, the whole rest is asked for and the cap of 9 below cuts it into pieces.
        uint32_t size = i >= 5 ? total - sum : 1 + (i > 1 ? KyRandNumManager::GetInstance()->Draw() % i : 0);
        // Never more coins than were lost.
        size = std::min({size, 9u, total - sum});
        const char* name = size == 1 ? "coinpickup" : "multicoinpickup";
        KyCoinPickupItemComponent::UserData data;
        data.m_quantity = size;
        const float at[2] = {position.x, position.y};
        KyEntity* coin =
            KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth, name, 1, true, KyAnyValue(data));
        if (coin != nullptr && replicate)
            KyGameEntityUtils::ReplicateLocalEntity(coin, at, depth, name, 1);
        // Counted even if the entity could not be created. This keeps the loop moving toward the
        // total, so failed creation cannot make it run forever.
        sizes.push_back(size);
        sum += size;
    }
    return sizes;
}

// Takes the level's currency out of the tracker, lets the profile code decide how much of it is
// kept, and spills the rest as coins shared among the accepted users.
void KyEntityCreatorComponent::SpawnFailCurrency()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // The tracker answers through a pointer to a signed amount and takes the
    // amount to subtract as a signed value.
    int64_t level = 0;
    KyEntityMessage query(kSpawnsMsgQueryCurrency);
    query.SetArgument<int64_t*>(&level);
    entities->SendMsgToSubscribers(query);
    if (level <= 0)
        return;
    const uint64_t amount = uint64_t(level);
    KyEntityMessage subtract(kSpawnsMsgSubtractCurrency);
    subtract.SetArgument<int64_t>(level);
    entities->SendMsgToSubscribers(subtract);

    std::vector<Math::KyVector2> positions;
    const int32_t users = m_userManager != nullptr ? m_userManager->GetUserCount() : 0;
    for (int32_t slot = 0; slot < users; ++slot)
    {
        Math::KyVector2 at;
        if (SpawnsUserPosition(slot, at))
            positions.push_back(GroundClamp(at));
    }
    if (positions.empty())
        return;
    const uint64_t kept = KyGameUserProfileUtils::ApplyFailMissionCurrencyLoss(amount, kSpawnsHostProfileSeed);
    // The comparison keeps the unsigned subtraction from wrapping when kept is as large as the
    // amount or larger. The clamp makes the 64-bit difference fit the 32-bit coin total. With 100
    // collected and 70 kept, 30 are spilled.
    const uint32_t lost = amount > kept ? uint32_t(std::min<uint64_t>(amount - kept, 0xFFFFFFFFu)) : 0u;
    const uint32_t count = uint32_t(positions.size());
    // The first position also gets the remainder, so no coin is dropped by the division: 10 lost
    // coins over 3 users give 4, 3 and 3. The count is at least 1 because an empty list returned
    // earlier.
    for (uint32_t i = 0; i < count; ++i)
        CreateCurrencyPickups(lost / count + (i == 0 ? lost % count : 0), positions[i], CharacterDepth(), false);
}

// Limits how many items are spilled, counting standard items before special ones. Limits are
// checked after counting, so the real maximum is 33 per user and 65 in total. A loss of 30
// standard and 10 special becomes 30 and 3. Three users losing 40 each give 33 and 32, with no
// entry for the third. Entries keep the order of the input, and only the tail can be missing.
std::vector<KyEntityCreatorComponent::FailItemCounts>
KyEntityCreatorComponent::PlanFailItems(const std::vector<FailItemCounts>& losses)
{
    std::vector<FailItemCounts> plan;
    uint32_t n = 0;
    for (const FailItemCounts& loss : losses)
    {
        FailItemCounts made;
        uint32_t u = 0;
        for (uint32_t i = 0; i < loss.standard; ++i)
        {
            ++made.standard;
            ++u;
            ++n;
            if (u > 32 || n > 64)
                break;
        }
        // The total may already be used up by the standard items, in which case the special loop
        // must not start.
        bool stop = n > 64;
        for (uint32_t i = 0; i < loss.special && !stop && u <= 32; ++i)
        {
            ++made.special;
            ++u;
            stop = ++n > 64;
        }
        plan.push_back(made);
        if (stop || n > 64)
            break;
    }
    return plan;
}

// Creates one spilled item on this machine, one depth below the given one, and throws it upward.
// Returns false, without taking a draw, when the entity cannot be created.
bool KyEntityCreatorComponent::CreateFailItem(const KyEntityHandle& player, const Math::KyVector2& position,
                                              int32_t depth, bool special)
{
    const char* name = special ? "specialitem_fail" : "pickup_fail";
    const float at[2] = {position.x, position.y};
    KyEntity* item = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth - 1, name, 1, true, {});
    if (item == nullptr)
        return false;
    // Both draws are taken before the collision component is looked up, so the generator advances
    // equally for items with and without one.
    const float r1 = KyEntityCreatorLocal::UnitDraw();
    const float r2 = KyEntityCreatorLocal::UnitDraw();
    if (KyComponentCollision* collision = item->GetComponent<KyComponentCollision>())
        collision->SetLinearVelocity(Math::KyVector2(r1 * 16.0f - 8.0f, r2 * -10.0f - 10.0f));
    SpawnsCopyPalettes(item, player);
    KyGameEntityUtils::PlayRandomAnimFrame(item);
    return true;
}

void KyEntityCreatorComponent::SpawnFailItems()
{
    // Each user spills what the failed mission takes from its profile.
    std::vector<FailItemCounts> losses;
    const int32_t users = m_userManager != nullptr ? m_userManager->GetUserCount() : 0;
    std::vector<int32_t> slots;
    for (int32_t slot = 0; slot < users; ++slot)
    {
        Math::KyVector2 at;
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(m_userManager->GetActiveGameUser(slot));
        if (profile != nullptr && SpawnsUserPosition(slot, at))
        {
            FailItemCounts loss;
            KyGameUserProfileUtils::ComputeFailItemLosses(*profile, loss.standard, loss.special);
            // Losses and slots grow together, so index i means the same user in both. The plan
            // keeps that order, which is what lets slots[i] find the player for plan[i].
            losses.push_back(loss);
            slots.push_back(slot);
        }
    }
    const std::vector<FailItemCounts> plan = PlanFailItems(losses);
    // Loops over the plan and not over the slots, because the plan is shorter when the total limit
    // was reached.
    for (size_t i = 0; i < plan.size(); ++i)
    {
        Math::KyVector2 at;
        SpawnsUserPosition(slots[i], at);
        at = GroundClamp(at);
        const KyEntityHandle player = KyGameEntityUtils::GetPlayerEntityHandle(slots[i]);
        for (uint32_t k = 0; k < plan[i].standard; ++k)
            CreateFailItem(player, at, CharacterDepth(), false);
        for (uint32_t k = 0; k < plan[i].special; ++k)
            CreateFailItem(player, at, CharacterDepth(), true);
    }
}

// On the host, places the entry character at the average x of the living players: players at 10
// and 20 put it at 15. With nobody alive x is 0, and with no ground found the height is 0.
void KyEntityCreatorComponent::OnLevelStart()
{
    if (!IsHostHere())
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    float sum = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < players.count; ++i)
        if (KyEntity* player = players.handles[i].Get(); player != nullptr && player->IsAlive())
        {
            sum += player->GetWorldPosition().x;
            ++count;
        }
    const float x = count > 0 ? sum / float(count) : 0.0f;
    const float ground = GroundUnder(x);
    const float at[2] = {x, ground < KyGameCollisionUtil::kNoHeight ? ground : 0.0f};
    KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 0, "safelevelentrycharacter", 1, true, true, KyAnyValue());
}

// On the host, drops the fax machine on a flat spot some way to one side of a random player. If
// that player is dead or gone, no other is picked and the search is centred on x 0.
KyEntity* KyEntityCreatorComponent::CreateFaxMachineItem()
{
    if (!IsHostHere())
        return nullptr;
    Math::KyVector2 player(0.0f, -12.0f);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    if (players.count > 0)
    {
        const int32_t index =
            players.count > 1 ? int32_t(KyRandNumManager::GetInstance()->Draw() % uint32_t(players.count)) : 0;
        if (KyEntity* chosen = players.handles[index].Get(); chosen != nullptr && chosen->IsAlive())
            player = Math::KyVector2(chosen->GetWorldPosition().x, chosen->GetWorldPosition().y);
    }
    float distance = 20.0f;
    float leniency = 0.0f;
    KyPickupUtils::GetFaxSpawnSettings(distance, leniency);
    const float f = KyEntityCreatorLocal::UnitDraw() * 2.0f - 1.0f;
    // The sign of f chooses the side and its size adds up to 5 units beyond the distance. With a
    // distance of 20, f = 0.4 gives 22 and f = -0.4 gives -22.
    const float offset = f * 5.0f + (f < 0.0f ? -distance : distance);
    Math::KyVector2 at = GetFlatSurfacePositionForObject(1.25f, player.x + offset, 1, leniency, f < 0.0f);
    // Too close to an extract zone, the search restarts from the other side of the player: x 100
    // with offset 22 moves from 122 to 78. The second result is used without another zone test.
    if (KyExtractComponent::IsNearExtractZone(at, 10.0f))
        at = GetFlatSurfacePositionForObject(1.25f, player.x + offset - 2.0f * offset, 1, leniency, f < 0.0f);
    const float position[2] = {at.x, at.y};
    KyEntity* fax = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, 0, "faxmachine", 1, true, {});
    if (fax != nullptr)
        KyGameEntityUtils::ReplicateLocalEntity(fax, position, 0, "faxmachine", 1);
    return fax;
}

namespace
{
constexpr uint32_t kSpawnsMsgSetLostItemData = KyHash::Compute("SetLostItemData");
constexpr uint32_t kSpawnsMsgInitialLoot = KyHash::Compute("GetInitialLootToSpawn");

// An offset of 3 to 6 units to either side (cosmetic: differs between machines).
float SpawnsExtractOffset()
{
    // The first step gives -3 to 3, and the next pushes it 3 further from zero, leaving a gap in
    // the middle. A draw of 0.25 gives -1.5 and then -4.5, while 0.75 gives 4.5.
    const float d = KyRandNonDetNumManager::GetInstance()->RandUnit() * 6.0f - 3.0f;
    return d < 0.0f ? d - 3.0f : d + 3.0f;
}
}  // namespace

// Spawns the rewards around the extract position. Every pickup gets a copy of the same data with
// the vacuum flag set, so a new kind of pickup added here needs that data too.
void KyEntityCreatorComponent::OnRequestExtractItems(const Math::KyVector2& position, int32_t mothershipCoins,
                                                     bool heart, bool initialLoot,
                                                     const std::vector<const char*>& missionBoosts)
{
    const int32_t depth = CharacterDepth();
    KyPickupItemData vacuum;
    vacuum.m_vacuumOnExtract = true;
    if (heart)
        CreateHeartPickup(position, depth, vacuum);
    for (int32_t i = 0; i < mothershipCoins; ++i)
        CreateMothershipCoinPickupItem(position, depth, vacuum, "mothershipcoinpickup");
    if (initialLoot && m_performance != nullptr)
    {
        KyEntityMessage ask(kSpawnsMsgInitialLoot);
        // The argument is both question and answer: a subscriber replaces the 0 with the number of
        // pickups. If nobody answers it stays 0 and no loot is created.
        ask.SetArgument(int32_t(0));
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsgToSubscribers(ask);
        const int32_t n = ask.GetArgument<int32_t>();
        // Copied from the vacuum data so the loot keeps the flag while getting its own level and
        // event.
        KyPickupItemData loot = vacuum;
        loot.m_perfLevel = CurrentPerformanceLevel();
        loot.m_event = kDropEventIntroHazardModifier;
        for (int32_t i = 0; i < n; ++i)
            CreateLootPickupItem(Math::KyVector2(position.x + SpawnsExtractOffset(), position.y), depth, loot);
    }
    for (const char* boost : missionBoosts)
    {
        const Math::KyVector2 at(position.x + SpawnsExtractOffset(), position.y);
        const char* name = KyGameEntityUtils::GetMissionBoostPickupName(boost);
        if (name == nullptr || name[0] == '\0')
        {
            KyLog(kLogError, g_logChannelDefault, "KyEntityCreatorComponent::CreateMissionBoostPickupItem",
                  "Failed to find the pickup entity associated with mission boost type %s", boost);
            // An unknown boost is only logged, and the remaining ones are still created.
            continue;
        }
        CreateAndReplicate(at, depth, name, nullptr, &vacuum);
    }
}

// Creates one lost item and hands it the record it stands for. The record pointer is passed on
// without being read here. Returns null if the entity cannot be created.
KyEntity* KyEntityCreatorComponent::CreateLostItem(const KyEntityHandle& player, const Math::KyVector2& position,
                                                   int32_t depth, bool special, const void* lostItem)
{
    const char* name = special ? "specialitem_lost" : "pickup_lost";
    const float at[2] = {position.x, position.y};
    KyEntity* item = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth - 1, name, 1, true, {});
    if (item == nullptr)
        return nullptr;
    SpawnsCopyPalettes(item, player);
    KyGameEntityUtils::PlayRandomAnimFrame(item);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage data(kSpawnsMsgSetLostItemData);
        data.SetArgument(lostItem);
        // The result slot carries input here: the receiver gets the record as the argument and the
        // special flag as the result.
        data.SetResult(special);
        entities->SendMsg(item->GetHandle(), data);
    }
    // Done last, once the palettes, animation frame and item record have been applied to the local
    // entity.
    KyGameEntityUtils::ReplicateLocalEntity(item, at, depth - 1, name, 1);
    return item;
}

// Walks sideways with vertical rays one object width apart until two in a row hit floor at nearly
// the same height. With x 50 and half width 1.25, rays fall at 51.25 and 53.75 and the object is
// centred at 52.5; leftward they fall at 48.75 and 46.25. On failure it returns false and leaves
// out untouched.
bool KyEntityCreatorComponent::FindFlatSurface(const Geometry& geometry, const KyLevelRange& range, float ceiling,
                                               float halfWidth, float x, uint16_t category, float threshold,
                                               bool leftward, Math::KyVector2& out, int32_t* raysCast)
{
    // Adds the bit that the physics probe treats as blocking to the category the caller wants, so
    // category 1 becomes 0x1001.
    const uint16_t mask = uint16_t(category | 0x1000u);
    const float h = leftward ? -halfWidth : halfWidth;
    const float step = 2.0f * h;
    // Starts just below the ceiling, so that the ray does not begin on the ceiling itself. A
    // height of 0 is taken as no ceiling, and the ray then starts at -64.
    const float top = ceiling != 0.0f ? ceiling + 0.125f : -64.0f;
    float rayX = x + h;
    bool havePrevious = false;
    RayHit previous;
    if (raysCast != nullptr)
        *raysCast = 0;
    for (int32_t ray = 0; ray < kFlatSurfaceRays && geometry.ray != nullptr; ++ray)
    {
        rayX = KyMathUtils::WrapRange(rayX, &range);
        RayHit hit;
        if (raysCast != nullptr)
            ++*raysCast;
        if (geometry.ray(geometry.context, rayX, top, 64.0f, mask, threshold, hit))
        {
            // Compares neighbouring rays only, so a gentle slope passes if each step is under 0.5.
            // Heights 10.0 and 10.4 match, while 10.0 and 10.5 do not.
            if (havePrevious && std::fabs(hit.y - previous.y) < 0.5f)
            {
                const float mid = KyMathUtils::WrapRange((previous.x + hit.x) * 0.5f, &range);
                const float ground = geometry.ground != nullptr ? geometry.ground(geometry.context, mid)
                                                                : KyGameCollisionUtil::kNoHeight;
                // Prefers the real ground under the middle, which may differ from both edges.
                // Without one it uses the mean of the two hits: 10.0 and 10.4 give 10.2.
                out = Math::KyVector2(mid, ground < KyGameCollisionUtil::kNoHeight ? ground
                                                                                    : (previous.y + hit.y) * 0.5f);
                return true;
            }
            previous = hit;
            havePrevious = true;
        }
        else
            havePrevious = false;
        rayX += step;
    }
    return false;
}

// Always returns a usable position: the flat surface if one is found, otherwise the wrapped x on
// its ground or at the default height. Without a level range x comes back unwrapped.
Math::KyVector2 KyEntityCreatorComponent::GetFlatSurfacePositionForObject(float halfWidth, float x, uint16_t category,
                                                                         float leniencyDegrees, bool leftward)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyEntityCreatorComponent::GetFlatSurfacePositionForObject",
              "couldn't find flat surface due to gameplay level plane returning default");
        return Math::KyVector2(x, kSpawnsDefaultY);
    }
    // Turns the allowed slope into a limit on normal y. 0 degrees gives -1, which accepts only
    // level floor, and 60 degrees gives -0.5.
    const float threshold = -std::cos(leniencyDegrees * 3.14159265f / 180.0f);
    Math::KyVector2 found;
    if (FindFlatSurface(m_geometry, *range, KyLevelUtils::GetCeilingHeight(), halfWidth, x, category, threshold,
                        leftward, found))
        return found;
    const float wrapped = KyMathUtils::WrapRange(x, range);
    const float ground = GroundUnder(wrapped);
    return Math::KyVector2(wrapped, ground < KyGameCollisionUtil::kNoHeight ? ground : kSpawnsDefaultY);
}

// Supplies the level range for the search. Without a range, it logs a warning and returns the
// input position, the same answer as a search that finds nothing.
KyFortPositionOutData KyEntityCreatorComponent::SearchForBonusFortSpawnPosition(const KyFortPositionInData& in)
{
    KyFortPositionOutData out{in.x, in.y};
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyEntityCreatorComponent::SearchForBonusFortSpawnPosition",
              "couldn't query for fort position, gameplay level plane returned nullptr!");
        return out;
    }
    return FindBonusFortPosition(*range, in);
}

// Casts downward at regular steps to one side and returns the middle of the first edge wide enough
// for the fort. If every ray fails, the input position comes back unchanged, so the caller cannot
// tell failure from the result alone.
KyFortPositionOutData KyEntityCreatorComponent::FindBonusFortPosition(const KyLevelRange& range,
                                                                      const KyFortPositionInData& in,
                                                                      int32_t* raysCast)
{
    const KyFortPositionOutData out{in.x, in.y};
    // Equal to the minimum edge width tested below, so an edge that is wide enough cannot lie
    // wholly between two neighbouring rays.
    const float step = in.right ? 4.875f : -4.875f;
    float x = in.right ? in.x + 2.5f : in.x - 2.5f;
    for (int32_t ray = 0; ray < kFortRays; ++ray)
    {
        if (raysCast != nullptr)
            *raysCast = ray + 1;
        // Only the ray uses the wrapped x. The unwrapped x keeps counting, so the distance from
        // the start is not lost when the search crosses the end of the level.
        const float w = KyMathUtils::WrapRange(x, &range);
        struct Edge
        {
            bool found = false;
            Math::KyVector2 a;
            Math::KyVector2 b;
            bool OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2&, float)
            {
                KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
                const KyCollisionVolume* volume = owner != nullptr ? owner->FindVolumeRecord(fixture) : nullptr;
                Math::KyVector2 normal;
                // Fixtures without a volume record, without the lowest collision flag or without a
                // usable edge are passed through, and the ray goes on to the next one.
                if (volume == nullptr || (volume->GetCollisionFlags() & 1u) == 0 ||
                    !KyGameCollisionUtil::ExtractEdgeVerticesFromFixture(point, fixture, fixture->GetType(), a, b,
                                                                         normal))
                    return true;
                found = true;
                return false;
            }
        } edge;
        KyCollisionQueryRayCast query;
        query.m_categoryFilter = 0x8000;
        query.m_callback.Set<&Edge::OnFixture>(&edge);
        query.RunQuery(Math::KyVector2(w, -64.0f), Math::KyVector2(w, 64.0f));
        // Adding x - w moves the middle back beside the start, so the result can lie outside the
        // range. In a level from 0 to 100, a ray at x 103.375 is cast at 3.375; an edge from 1 to
        // 7 has its middle at 4 and is returned as 104. An edge exactly 4.875 wide is refused.
        if (edge.found && std::fabs(edge.b.x - edge.a.x) > 4.875f)
            return KyFortPositionOutData{(edge.a.x + edge.b.x) * 0.5f + x - w, (edge.a.y + edge.b.y) * 0.5f};
        x += step;
    }
    return out;
}
