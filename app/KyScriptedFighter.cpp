// The fight step's player: what it sees of the level and what it presses.
#include "app/KyScriptedFighter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/machines/KyDroneAiComponent.h"
#include "game/camera/KyCameraUtils.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/objective/KyCollisionQueryShapesInAABB.h"
#include "game/objective/KyDefendCharacterGameObjectiveInstance.h"
#include "game/objective/KyDefendObjectGameObjectiveInstance.h"
#include "game/objective/KyDestroyPropGameObjectiveInstance.h"
#include "game/objective/KyExtractComponent.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyKillEnemyGroupGameObjectiveInstance.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/objective/KyObtainEnemyItemGameObjectiveInstance.h"
#include "game/mission/hud/KyLevelHudCompassComponent.h"
#include "game/mission/hud/KyLevelHudObjectiveComponent.h"
#include "engine/core/KyEngine.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "app/KyPersonLimits.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/pickups/KyHeartPickupComponent.h"
#include "game/pickups/KyIntelPickupComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"

namespace
{
// Enemies further above or below the player than this are out of sight.
constexpr float kSightHeight = 12.0f;
// Shots are looked for in this box around the player, and pickups in the wider one.
constexpr float kShotBoxHalf = 8.0f;
// The collision filters of shots in flight.
constexpr uint16_t kProjectileCategory = 0x200;
constexpr uint16_t kProjectileMask = 0x20;
// Health below this part of its maximum sends the player to fetch more.
constexpr float kHurt = 0.4f;
// An enemy this much higher than the player is shot at the gun's up angle
// (45 degrees), from about as far off as it is high.
constexpr float kUpAimRise = 1.5f;
// Enemies this near the player's height are shot level.
constexpr float kLevelBand = 1.5f;

// How near the post the player stands: well inside the radius the objective
// counts players in (3 units round a beacon, 4 round the drop).
constexpr float kBeaconReach = 1.5f;
constexpr float kDropReach = 2.0f;
constexpr float kEscortReach = 2.5f;
// The booth takes the keycard from a carrier within a unit of its middle.
constexpr float kBoothReach = 0.8f;
// How far past the arena's line the player walks before he stops walking on.
constexpr float kOnwardPast = 1.5f;
// A pickup this much beyond the post's reach is left while it is held.
constexpr float kNearPost = 4.0f;

KyEntity* Resolve(const KyEntityHandle& handle) { return handle.IsNull() ? nullptr : handle.Get(); }

// The entities within an objective's reach of the player and a sight's height
// of him, each once (each of its volumes reports it), but `excluded`.
std::vector<KyEntity*> ThingsInSight(const KyScriptedFighter::View& view, const KyEntityHandle& excluded)
{
    const Math::KyAABB around(view.player.x - KyScriptedFighter::kObjectiveIn, view.player.y - kSightHeight,
                              view.player.x + KyScriptedFighter::kObjectiveIn, view.player.y + kSightHeight);
    KyEntitiesInAABBCollector things;
    things.Collect(around, 0, 0, excluded);
    std::vector<KyEntity*> found;
    for (size_t i = 0; i < things.m_entities.size(); ++i)
    {
        const KyEntityHandle& thing = things.m_entities[i];
        const auto seen = things.m_entities.begin() + std::ptrdiff_t(i);
        if (std::find(things.m_entities.begin(), seen, thing) != seen)
            continue;
        if (KyEntity* entity = Resolve(thing))
            found.push_back(entity);
    }
    return found;
}

KyScriptedFighter::Point PointOf(KyEntity& entity)
{
    const Math::KyVector3& at = entity.GetWorldPosition();
    return {at.x, at.y, uint32_t(entity.GetHandle().GetIndex() + 1)};
}

const KyLevelManager* FindLevel()
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    if (game == nullptr)
        return nullptr;
    const auto* mission = static_cast<const KyRunMissionGameState*>(game->FindGameState(KyGameStateNames::kRunMission));
    return mission != nullptr ? mission->GetLevelManager() : nullptr;
}

const KyAiDirectorComponent* FindDirector()
{
    const KyLevelManager* level = FindLevel();
    const KyEntity* util = level != nullptr ? level->GetUtilEntity() : nullptr;
    return util != nullptr ? util->GetComponent<KyAiDirectorComponent>() : nullptr;
}

// The nearest pickup worth fetching: with a post to hold, only one near it.
const KyScriptedFighter::Point* NearestFetched(const KyScriptedFighter::View& view)
{
    const KyScriptedFighter::Point* nearest = nullptr;
    for (const KyScriptedFighter::Point& pickup : view.pickups)
    {
        if (view.hasPost && std::fabs(pickup.x - view.post.x) > view.postReach + kNearPost)
            continue;
        if (nearest == nullptr || std::fabs(pickup.x - view.player.x) < std::fabs(nearest->x - view.player.x))
            nearest = &pickup;
    }
    return nearest;
}

// The nearest of the points; one above or below the player's height is
// further to reach, so those at his height come first. None when empty.
const KyScriptedFighter::Point* NearestAtHeight(const std::vector<KyScriptedFighter::Point>& points,
                                                const KyScriptedFighter::Point& player)
{
    const KyScriptedFighter::Point* nearest = nullptr;
    float best = 0.0f;
    for (const KyScriptedFighter::Point& point : points)
    {
        const float rise = std::fabs(point.y - player.y);
        const float d = std::fabs(point.x - player.x) + (rise < kLevelBand ? 0.0f : 6.0f + rise);
        if (nearest == nullptr || d < best)
        {
            nearest = &point;
            best = d;
        }
    }
    return nearest;
}

// What the running objective asks of the players, from its own state: the
// place to hold, the props to smash, the things to pick up and the squad.
void SenseObjective(KyScriptedFighter::View& view)
{
    const KyGameObjectiveManager* manager = KyGameServices::Get().m_objectiveManager;
    KyGameObjectiveInstance* objective = manager != nullptr ? manager->GetCurrentObjective() : nullptr;
    if (objective == nullptr || objective->GetResult() != KyGameObjectiveInstance::kResultActive)
        return;
    auto post = [&view](KyEntity* at, float reach) {
        if (at == nullptr || !at->IsVisible())
            return;
        view.hasPost = true;
        view.post = PointOf(*at);
        view.postReach = reach;
    };
    if (auto* defend = dynamic_cast<KyDefendObjectGameObjectiveInstance*>(objective))
    {
        post(Resolve(defend->GetObject()), kBeaconReach);
    }
    else if (auto* escort = dynamic_cast<KyDefendCharacterGameObjectiveInstance*>(objective))
    {
        post(Resolve(escort->GetCharacter()), kEscortReach);
    }
    else if (auto* smash = dynamic_cast<KyDestroyPropGameObjectiveInstance*>(objective))
    {
        for (const KyEntityHandle& prop : smash->GetLiveProps())
        {
            KyEntity* entity = Resolve(prop);
            if (entity != nullptr && entity->IsVisible() && KyHealthUtils::IsAlive(prop))
                view.props.push_back(PointOf(*entity));
        }
        // What a smashed prop leaves counts once it is taken.
        for (const KyEntityHandle& dropped : smash->GetDroppedPickups())
            if (KyEntity* entity = Resolve(dropped))
                if (entity->IsVisible())
                    view.objectives.push_back(PointOf(*entity));
    }
    else if (auto* carry = dynamic_cast<KyCarryObjectGameObjectiveInstance*>(objective))
    {
        bool carried = carry->GetState() == KyCarryObjectGameObjectiveInstance::kStateDefend;
        for (const KyCarryObjectGameObjectiveInstance::ObjectRecord& record : carry->GetObjects())
        {
            KyEntity* entity = Resolve(record.handle);
            if (entity == nullptr)
                continue;
            const KyCarryObjectComponent* object = entity->GetComponent<KyCarryObjectComponent>();
            if (object != nullptr && object->IsCarried())
                carried = true;
            else if (entity->IsVisible() && carry->GetState() != KyCarryObjectGameObjectiveInstance::kStateDefend)
                view.objectives.push_back(PointOf(*entity));
        }
        // Once it is carried (by either player) everyone makes for the drop.
        if (carried)
            post(Resolve(carry->GetTarget()), kDropReach);
    }
    else if (auto* item = dynamic_cast<KyObtainEnemyItemGameObjectiveInstance*>(objective))
    {
        if (item->GetSubState() == KyObtainEnemyItemGameObjectiveInstance::kItemAcquiredAtCheckpoint)
        {
            // A player has the keycard: everyone makes for the booth inside
            // the arena's gate, which takes it back.
            if (const KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance())
                post(Resolve(tracker->GetCheckpointBooth()), kBoothReach);
        }
        else if (item->GetSubState() == KyObtainEnemyItemGameObjectiveInstance::kItemDropped)
        {
            // The keycards its carriers dropped (and those thrown in after):
            // the nearest is picked up where it lies.
            for (KyEntity* entity : ThingsInSight(view, KyEntityHandle()))
            {
                const KyCarryObjectComponent* card = entity->GetComponent<KyCarryObjectComponent>();
                if (card != nullptr && card->IsCheckpoint() && !card->IsCarried() && card->IsPickupEnabled() &&
                    entity->IsVisible())
                    view.objectives.push_back(PointOf(*entity));
            }
        }
    }
    else if (auto* squad = dynamic_cast<KyKillEnemyGroupGameObjectiveInstance*>(objective))
    {
        for (const KyEntityHandle& member : squad->GetMembers())
        {
            KyEntity* entity = Resolve(member);
            if (entity != nullptr && entity->IsVisible() && KyHealthUtils::IsAlive(member))
                view.quarry.push_back(PointOf(*entity));
        }
    }
}

// The bonus yard between its waves. The ice cream a won wave threw out lies
// to be picked up, the compass pointing at it; once the player has it on his
// back the compass points at the reward kids instead, who wait for it. A kid
// handed it shows his reward at his feet until he is touched again.
void SenseBonus(KyScriptedFighter::View& view, const KyEntityHandle& player)
{
    bool carrying = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage has(KyHash::Compute("HasBonusPickupObject"));
        carrying = entities->SendMsg(player, has) == kMsgResultHandled;
    }
    for (KyEntity* entity : ThingsInSight(view, player))
    {
        if (!entity->IsVisible())
            continue;
        if (const KyCarryObjectComponent* icecream = entity->GetComponent<KyCarryObjectComponent>())
        {
            if (icecream->IsBonus() && !icecream->IsCarried() && icecream->IsPickupEnabled())
                view.objectives.push_back(PointOf(*entity));
            continue;
        }
        // The kids the compass marks are those with a reward to give.
        const KyRewardDispenserComponent* kid = entity->GetComponent<KyRewardDispenserComponent>();
        if (kid == nullptr || kid->GetRewards().empty() || kid->IsAwarded() || kid->IsFinished() ||
            kid->IsFinishRequested())
            continue;
        const bool waiting = carrying && kid->GetState() == KyRewardDispenserComponent::kStateHold;
        const bool showing = kid->GetState() == KyRewardDispenserComponent::kStateReady;
        if (waiting || showing)
            view.givers.push_back(PointOf(*entity));
    }
}

// Between a checkpoint level's objectives its compass points on: into the
// arena ahead until the players are far enough in for it to close, and out
// past the opened gate of a won one until the next is built.
void SenseArena(KyScriptedFighter::View& view)
{
    const KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
    const KyGlobalSettingsDefs::CheckpointLevel* settings = KyObjectiveTrackerComponent::GetCheckpointSettings();
    const char* state = tracker != nullptr ? tracker->GetCurrentStateName() : nullptr;
    float gate = 0.0f;
    if (state == nullptr || settings == nullptr || !tracker->GetRightGateTargetX(gate))
        return;
    if (std::strcmp(state, "StateWaitForPlayersToEnterArenaSpace") == 0)
    {
        view.hasOnward = true;
        view.onwardX = gate - settings->m_fightSpaceDist + settings->m_triggerArenaCloseDist + kOnwardPast;
    }
    else if (std::strcmp(state, "StateWaitForPlayersToLeaveOldArenaSpace") == 0)
    {
        view.hasOnward = true;
        view.onwardX = gate + settings->m_distPastRightGateToLeave + kOnwardPast;
    }
}
}  // namespace

const char* KyScriptedFighter::InputName(uint32_t bit)
{
    static const char* const kNames[kInputCount] = {"left", "right", "up", "jump", "shoot", "dodge", "grenade"};
    for (uint32_t i = 0; i < kInputCount; ++i)
        if (bit == (1u << i))
            return kNames[i];
    return nullptr;
}

void KyScriptedFighter::Sense(int32_t playerSlot, View& view)
{
    view = View();
    const KyEntityHandle handle = KyGameEntityUtils::GetPlayerEntityHandle(playerSlot);
    KyEntity* player = Resolve(handle);
    if (player == nullptr)
        return;
    view.hasPlayer = true;
    view.playerDead = KyHealthUtils::IsDead(handle);
    if (const KyCharacterStateMachineComponent* states = player->GetComponent<KyCharacterStateMachineComponent>())
        view.outOfLives = view.playerDead && states->IsInNoReviveState();
    view.player = PointOf(*player);
    view.facingLeft = player->GetScale().x < 0.0f;
    if (const KyHealthComponent* health = player->GetComponent<KyHealthComponent>())
        if (health->GetMaxHealth() > 0.0f)
            view.health = health->GetHealth() / health->GetMaxHealth();

    if (const KyAiDirectorComponent* director = FindDirector())
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
        {
            KyEntity* entity = Resolve(enemy.handle);
            if (entity == nullptr || !entity->IsVisible() || !KyHealthUtils::IsAlive(enemy.handle))
                continue;
            const KyScriptedFighter::Point at = PointOf(*entity);
            // One far below or above the view (falling out of the level) is
            // not in the fight.
            if (std::fabs(at.y - view.player.y) <= kSightHeight)
                view.enemies.push_back(at);
        }

    const Math::KyAABB near(view.player.x - kShotBoxHalf, view.player.y - kShotBoxHalf,
                            view.player.x + kShotBoxHalf, view.player.y + kShotBoxHalf);
    KyEntitiesInAABBCollector shots;
    shots.Collect(near, kProjectileCategory, kProjectileMask, handle);
    for (const KyEntityHandle& shotHandle : shots.m_entities)
    {
        KyEntity* entity = Resolve(shotHandle);
        const KyProjectileComponent* shot = entity != nullptr ? entity->GetComponent<KyProjectileComponent>() : nullptr;
        if (shot == nullptr || KyGameEntityUtils::GetPlayerIndex(shot->GetShooter()) >= 0)
            continue;
        // It flies away from its shooter: its heading is taken from there.
        const KyScriptedFighter::Point at = PointOf(*entity);
        KyEntity* shooter = Resolve(shot->GetShooter());
        const KyScriptedFighter::Point from = shooter != nullptr ? PointOf(*shooter) : at;
        view.shots.push_back({at, {at.x - from.x, at.y - from.y}});
    }

    {
        const Math::KyAABB around(view.player.x - kPickupIn, view.player.y - kPickupIn, view.player.x + kPickupIn,
                                  view.player.y + kPickupIn);
        KyEntitiesInAABBCollector things;
        things.Collect(around, 0, 0, handle);
        for (const KyEntityHandle& thing : things.m_entities)
        {
            KyEntity* entity = Resolve(thing);
            if (entity == nullptr || !entity->IsVisible())
                continue;
            const KyHeartPickupComponent* heart = entity->GetComponent<KyHeartPickupComponent>();
            const bool wanted = (heart != nullptr && heart->IsCollectible() && view.health < kHurt) ||
                                entity->GetComponent<KyIntelPickupComponent>() != nullptr;
            if (wanted)
                view.pickups.push_back(PointOf(*entity));
        }
    }

    {
        const Math::KyAABB around(view.player.x - kObjectiveIn, view.player.y - kSightHeight,
                                  view.player.x + kObjectiveIn, view.player.y + kSightHeight);
        KyEntitiesInAABBCollector things;
        things.Collect(around, 0, 0, handle);
        for (const KyEntityHandle& thing : things.m_entities)
        {
            KyEntity* entity = Resolve(thing);
            if (entity != nullptr && entity->IsVisible() && entity->GetComponent<KyDroneAiComponent>() != nullptr)
                view.objectives.push_back(PointOf(*entity));
        }
    }

    SenseObjective(view);
    SenseArena(view);
    SenseBonus(view, handle);

    const KyExtractComponent* beam = KyExtractComponent::GetCurrent();
    KyEntity* beamEntity = beam != nullptr ? Resolve(beam->GetEntityHandle()) : nullptr;
    if (beamEntity != nullptr && beamEntity->IsVisible() && beam->IsBeamExtractionEnabled() &&
        beam->GetBeamBox().m_valid)
    {
        view.beamDown = true;
        view.beamMinX = beam->GetBeamBox().m_minX;
        view.beamMaxX = beam->GetBeamBox().m_maxX;
        view.inBeam = KyExtractComponent::IsInsideExtractZone(Math::KyVector2(view.player.x, view.player.y));
    }
}

namespace
{
// The compass's lists: the players', the objective's, the intel drop-off's
// and the extraction point's.
constexpr int32_t kObjectiveArrows = 1;
constexpr int32_t kIntelArrows = 2;
constexpr int32_t kExtractArrows = 3;
// The ids a thing known from its arrow takes, apart from the entities'.
constexpr uint32_t kArrowIds = 0x7F0000u;
// How wide the beam is taken to be before it is in sight.
constexpr float kBeamGuess = 1.0f;

// An arrow the compass draws this frame: its list and where it points, as
// its needle and its number of units tell it.
struct DrawnArrow
{
    int32_t list = 0;
    KyScriptedFighter::Point at;
    // The extraction's arrow once the last objective is done ("extractbigger").
    bool extractReady = false;
};

// How far ahead a place is taken to be along an arrow that shows no
// distance: far enough that the player keeps walking its way.
constexpr float kArrowGuess = 20.0f;

std::vector<DrawnArrow> DrawnArrows(const KyEntity* hud)
{
    std::vector<DrawnArrow> drawn;
    const KyLevelHudCompassComponent* compass = KyLevelHudCompassComponent::Find(hud);
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    const KyEngine* engine = KyEngine::GetInstance();
    if (compass == nullptr || camera == nullptr)
        return drawn;
    const float w = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
    const float h = engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
    std::vector<KyCompassDrawnArrow> arrows;
    compass->GetDrawnArrows(arrows);
    for (const KyCompassDrawnArrow& arrow : arrows)
    {
        if (arrow.list < kObjectiveArrows || arrow.list > kExtractArrows)
            continue;
        // Where it stands on the screen, the way it points and the units its
        // number reads: the place it points at lies that far on that way.
        const Math::KyVector3 at = camera->ScreenToWorld(Math::KyVector3(arrow.x, arrow.y, 0.0f), w, h);
        const Math::KyVector3 ahead =
            camera->ScreenToWorld(Math::KyVector3(arrow.x + arrow.dirX * 100.0f, arrow.y + arrow.dirY * 100.0f, 0.0f), w, h);
        float dx = ahead.x - at.x, dy = ahead.y - at.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f)
        {
            dx /= length;
            dy /= length;
        }
        const float far = !arrow.atEdge ? 0.0f : arrow.distance >= 0 ? float(arrow.distance) + 1.5f : kArrowGuess;
        DrawnArrow mark;
        mark.list = arrow.list;
        mark.at = {at.x + dx * far, at.y + dy * far, kArrowIds + uint32_t(arrow.list * 8 + arrow.index)};
        mark.extractReady = std::strcmp(arrow.icon.CStr(), "extractbigger") == 0;
        drawn.push_back(mark);
    }
    return drawn;
}

// The way the objective panel's needle points (it turns toward the nearest
// objective the compass knows), as a place that far along it from the
// player; false while the needle is hidden.
bool NeedleWay(const KyLevelHudObjectiveComponent& panel, const KyScriptedFighter::Point& player,
               KyScriptedFighter::Point& at)
{
    KyMovieClipObject* clip = panel.GetPanel();
    if (clip == nullptr || !clip->IsVisible())
        return false;
    const KyMovieClipRef needle = KyMovieClipRef(clip->GetClip(), clip).GetChild("needle");
    const uint16_t frames = needle.IsValid() ? needle.GetTotalFrames() : 0;
    if (frames == 0 || !needle.IsVisible())
        return false;
    // Frame 1 points up and the frames turn clockwise, as the screen's y
    // and the world's both grow downward.
    const float turn = (float(std::max<uint16_t>(needle.GetCurrentFrame(), 1)) - 0.5f) / float(frames);
    const float a = turn * 2.0f * 3.14159265f;
    at = {player.x + std::sin(a) * kArrowGuess, player.y - std::cos(a) * kArrowGuess, kArrowIds + 0xFFu};
    return true;
}

const KyScriptedFighter::Point* NearestOf(const std::vector<const KyScriptedFighter::Point*>& points,
                                          const KyScriptedFighter::Point& player)
{
    const KyScriptedFighter::Point* nearest = nullptr;
    for (const KyScriptedFighter::Point* point : points)
        if (nearest == nullptr || std::fabs(point->x - player.x) < std::fabs(nearest->x - player.x))
            nearest = point;
    return nearest;
}

// The places of the objective that are not in sight, from the arrows the
// compass draws, read as the objective panel names the task: the place to
// hold, the props to smash, the things to pick up, the squad. With no panel
// up the nearest arrow is simply gone to.
void AddArrowPlaces(KyScriptedFighter::View& view, const std::vector<DrawnArrow>& arrows,
                    const KyGameObjectiveInstance* objective)
{
    std::vector<const KyScriptedFighter::Point*> places;
    // A place far above or below (an arrow up at the sky) is not walked to.
    for (const DrawnArrow& arrow : arrows)
        if ((arrow.list == kObjectiveArrows || arrow.list == kIntelArrows) &&
            std::fabs(arrow.at.y - view.player.y) <= kSightHeight)
            places.push_back(&arrow.at);
    for (const DrawnArrow& arrow : arrows)
        if (arrow.list == kExtractArrows && arrow.extractReady && !view.beamDown)
        {
            view.beamDown = true;
            view.beamMinX = arrow.at.x - kBeamGuess;
            view.beamMaxX = arrow.at.x + kBeamGuess;
            view.inBeam = false;
        }
    if (places.empty())
        return;
    auto post = [&view, &places](float reach) {
        if (view.hasPost)
            return;
        view.hasPost = true;
        view.post = *NearestOf(places, view.player);
        view.postReach = reach;
    };
    auto add = [&places](std::vector<KyScriptedFighter::Point>& into) {
        if (into.empty())
            for (const KyScriptedFighter::Point* place : places)
                into.push_back(*place);
    };
    if (objective == nullptr)
        post(kBeaconReach);
    else if (dynamic_cast<const KyDefendObjectGameObjectiveInstance*>(objective) != nullptr)
        post(kBeaconReach);
    else if (dynamic_cast<const KyDefendCharacterGameObjectiveInstance*>(objective) != nullptr)
        post(kEscortReach);
    else if (dynamic_cast<const KyDestroyPropGameObjectiveInstance*>(objective) != nullptr)
        add(view.props);
    else if (auto* carry = dynamic_cast<const KyCarryObjectGameObjectiveInstance*>(objective))
    {
        if (carry->GetState() == KyCarryObjectGameObjectiveInstance::kStateDefend)
            post(kDropReach);
        else
            add(view.objectives);
    }
    else if (auto* item = dynamic_cast<const KyObtainEnemyItemGameObjectiveInstance*>(objective))
    {
        if (item->GetSubState() == KyObtainEnemyItemGameObjectiveInstance::kItemAcquiredAtCheckpoint)
            post(kBoothReach);
        else if (item->GetSubState() == KyObtainEnemyItemGameObjectiveInstance::kItemDropped)
            add(view.objectives);
        else
            add(view.quarry);
    }
    else if (dynamic_cast<const KyKillEnemyGroupGameObjectiveInstance*>(objective) != nullptr)
        add(view.quarry);
    else
        add(view.objectives);
}
}  // namespace

void KyScriptedFighter::SensePerson(int32_t playerSlot, View& view)
{
    Sense(playerSlot, view);
    if (!view.hasPlayer)
        return;
    // Where the arena's line lies the tracker alone knows.
    view.hasOnward = false;
    KyPersonLimits::Box box;
    KyBounds2D seen;
    if (KyCameraUtils::GetActiveCameraView(seen) && seen.m_valid)
        box = {std::min(seen.m_left, seen.m_right), std::min(seen.m_top, seen.m_bottom),
               std::max(seen.m_left, seen.m_right), std::max(seen.m_top, seen.m_bottom)};
    KyPersonLimits::KeepInView(box, view);

    const KyLevelManager* level = FindLevel();
    KyEntity* hud = level != nullptr ? level->GetHudEntity() : nullptr;
    // The task as the objective panel names it, while the panel is up.
    const KyLevelHudObjectiveComponent* panel =
        hud != nullptr ? hud->GetComponent<KyLevelHudObjectiveComponent>() : nullptr;
    const KyGameObjectiveManager* manager = KyGameServices::Get().m_objectiveManager;
    const KyGameObjectiveInstance* objective =
        panel != nullptr && panel->IsPanelShown() && manager != nullptr ? manager->GetCurrentObjective() : nullptr;
    std::vector<DrawnArrow> arrows = DrawnArrows(hud);
    const bool pointed = std::any_of(arrows.begin(), arrows.end(), [](const DrawnArrow& arrow) {
        return arrow.list == kObjectiveArrows || arrow.list == kIntelArrows;
    });
    // Without an objective's arrow the panel's needle still shows the way.
    DrawnArrow needle;
    if (!pointed && panel != nullptr && panel->IsPanelShown() && NeedleWay(*panel, view.player, needle.at))
    {
        needle.list = kObjectiveArrows;
        arrows.push_back(needle);
    }
    AddArrowPlaces(view, arrows, objective);
}

void KyScriptedFighter::Reset(uint32_t seed)
{
    *this = KyScriptedFighter();
    m_state = seed != 0 ? seed : 1;
}

uint32_t KyScriptedFighter::Draw(uint32_t below)
{
    // xorshift32: the fighter's own numbers, apart from the game's.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return below != 0 ? m_state % below : 0;
}

bool KyScriptedFighter::WalkTo(const View& view, float x, float reach, uint32_t& held)
{
    float dx = x - view.player.x;
    if (std::fabs(dx) <= reach)
        return true;
    if (m_person)
    {
        // A person keeps the way he took to a place out of sight while an
        // arrow that points round the level's far side swings back and
        // forth, and turns only once it has pointed back for a while.
        const int32_t way = dx < 0.0f ? -1 : 1;
        if (std::fabs(dx) <= kKeepWayFrom || m_way == 0 || way == m_way)
        {
            m_way = way;
            m_wayAgainst = 0;
        }
        else if (++m_wayAgainst >= kTurnBackTicks)
        {
            m_way = way;
            m_wayAgainst = 0;
        }
        dx = float(m_way) * std::fabs(dx);
    }
    held |= dx < 0.0f ? kLeft : kRight;
    // Enemies in the way are jumped.
    for (const Point& enemy : view.enemies)
    {
        const float ahead = (enemy.x - view.player.x) * (dx < 0.0f ? -1.0f : 1.0f);
        if (ahead > 0.0f && ahead < kJumpIn && std::fabs(enemy.y - view.player.y) < 3.0f && m_jumpWait == 0)
        {
            m_jumpHeld = 6;
            m_jumpWait = 40;
        }
    }
    return false;
}

bool KyScriptedFighter::GoTo(const View& view, const Point& at, float reach, uint32_t& held)
{
    // Near it and it stands higher (a roof, a ledge): up, still walking to it.
    if (view.player.y - at.y > kClimb && std::fabs(at.x - view.player.x) < 4.0f && m_jumpWait == 0)
    {
        m_jumpHeld = 12;
        m_jumpWait = 36;
    }
    return WalkTo(view, at.x, reach, held);
}

void KyScriptedFighter::PassThrough(const View& view, uint32_t& held)
{
    const Point* nearest = &view.givers.front();
    for (const Point& giver : view.givers)
        if (std::fabs(giver.x - view.player.x) < std::fabs(nearest->x - view.player.x))
            nearest = &giver;
    // A pass ends beyond the giver it was made through, or when he is gone
    // from there.
    if (m_passing && (std::fabs(nearest->x - m_passX) > 2.0f * kPassBy || WalkTo(view, m_passX, 0.2f, held)))
        m_passing = false;
    if (m_passing)
        return;
    if (GoTo(view, *nearest, 0.25f, held))
    {
        // Touched: on through him, the other way each time.
        m_passing = true;
        m_passLeft = !m_passLeft;
        m_passX = nearest->x + (m_passLeft ? -kPassBy : kPassBy);
        WalkTo(view, m_passX, 0.2f, held);
    }
}

uint32_t KyScriptedFighter::Decide(const View& view)
{
    ++m_frame;
    uint32_t held = 0;
    auto tick = [](uint32_t& frames) {
        if (frames > 0)
            --frames;
    };
    tick(m_jumpWait);
    tick(m_dodgeWait);
    tick(m_grenadeWait);
    if (!view.hasPlayer || view.playerDead)
    {
        // Down: nothing to press until the character is back.
        m_intent = "down";
        m_jumpHeld = m_dodgeHeld = m_grenadeHeld = m_turn = m_tapDown = m_tapUp = 0;
        return 0;
    }

    // The nearest enemy, those at the player's height first.
    const Point* target = NearestAtHeight(view.enemies, view.player);

    // A shot coming at the player is jumped.
    for (const Shot& shot : view.shots)
    {
        const float dx = view.player.x - shot.at.x;
        const bool coming = (dx > 0.0f && shot.velocity.x > 0.0f) || (dx < 0.0f && shot.velocity.x < 0.0f);
        if (coming && std::fabs(dx) < kShotIn && std::fabs(shot.at.y - view.player.y) < 2.5f && m_jumpWait == 0)
        {
            m_jumpHeld = 6;
            m_jumpWait = 30;
        }
    }

    // An enemy near at the player's height is fought before anything is fetched.
    const bool enemyAtHand = target != nullptr && std::fabs(target->x - view.player.x) < kJumpIn &&
                             std::fabs(target->y - view.player.y) < kLevelBand;
    // The objective's props are shot while no enemy presses close.
    bool shootingProp = false;
    const bool enemyPressing = target != nullptr && std::fabs(target->x - view.player.x) < kPressIn &&
                               std::fabs(target->y - view.player.y) < kLevelBand;
    if (!view.props.empty() && !enemyPressing)
    {
        const Point* nearest = &view.props.front();
        for (const Point& prop : view.props)
            if (std::fabs(prop.x - view.player.x) < std::fabs(nearest->x - view.player.x))
                nearest = &prop;
        target = nearest;
        shootingProp = true;
    }
    // The squad the objective marks is gone after through the street's
    // crowd: its nearest member is the one fought while nobody else is at
    // hand.
    const Point* quarry = shootingProp || enemyAtHand ? nullptr : NearestAtHeight(view.quarry, view.player);
    const bool chasingSquad = quarry != nullptr;
    if (chasingSquad)
        target = quarry;
    // Standing at the objective's post: the fight is fought from there.
    const bool atPost = view.hasPost && std::fabs(view.post.x - view.player.x) <= view.postReach;

    bool moving = false;
    bool fighting = target != nullptr;
    if (view.beamDown && !view.inBeam)
    {
        // The level is done: into the beam, well inside its edges.
        const float centre = 0.5f * (view.beamMinX + view.beamMaxX);
        const float reach = 0.25f * (view.beamMaxX - view.beamMinX);
        moving = !WalkTo(view, centre, reach, held);
        m_intent = "to the beam";
        fighting = false;
    }
    else if (view.beamDown)
    {
        m_intent = "in the beam";
        fighting = false;
    }
    else if (!view.objectives.empty() && !enemyAtHand)
    {
        // The objective's nearest thing: walked under and jumped into.
        const Point* nearest = &view.objectives.front();
        for (const Point& thing : view.objectives)
            if (std::fabs(thing.x - view.player.x) < std::fabs(nearest->x - view.player.x))
                nearest = &thing;
        if (WalkTo(view, nearest->x, 0.6f, held) && view.player.y - nearest->y > 0.8f && m_jumpWait == 0)
        {
            m_jumpHeld = 10;
            m_jumpWait = 30;
        }
        moving = true;
        m_intent = "to the objective";
        fighting = false;
    }
    else if (!view.givers.empty() && !enemyAtHand)
    {
        // The kid: walked into, and through, and back.
        PassThrough(view, held);
        moving = true;
        m_intent = "to the kid";
        fighting = false;
    }
    else if (view.hasPost && !atPost)
    {
        // The objective's place: gone to, well inside the part that counts.
        moving = !GoTo(view, view.post, 0.5f * view.postReach, held);
        m_intent = "to the post";
        fighting = false;
    }
    else if (view.hasOnward && view.player.x < view.onwardX && !enemyAtHand)
    {
        // The compass points on: right, into the next arena or out of the
        // won one, jumping what stands in the way.
        moving = !WalkTo(view, view.onwardX, 0.0f, held);
        m_intent = "walking on";
        fighting = false;
    }
    else if (!view.pickups.empty() && !enemyAtHand && NearestFetched(view) != nullptr)
    {
        // Nobody at his feet: the nearest pickup is fetched.
        moving = !WalkTo(view, NearestFetched(view)->x, 0.5f, held);
        m_intent = "to a pickup";
        fighting = fighting && !moving;
    }

    if (fighting)
    {
        const float dx = target->x - view.player.x;
        const float dy = target->y - view.player.y;
        // How far above the player it is (y grows downward).
        const float rise = -dy;
        const bool wantLeft = dx < 0.0f;
        const float distance = std::fabs(dx);
        m_intent = shootingProp ? "shooting a prop" : chasingSquad ? "after the squad" : "shooting";
        if (rise > kUpAimRise && distance < 0.6f * rise && m_back == 0 && m_dodgeHeld == 0 && !atPost)
        {
            // Right under it: a step back, to shoot it at the up angle.
            m_back = 10;
            m_backLeft = !wantLeft;
        }
        const bool steppingBack = m_back > 0;
        if (steppingBack)
        {
            held |= m_backLeft ? kLeft : kRight;
            --m_back;
            m_tapDown = m_tapUp = 0;
            m_intent = "stepping back";
        }
        else if (!shootingProp && !atPost && distance < kCloseIn && std::fabs(dy) < 2.0f && m_dodgeWait == 0)
        {
            // At the player's feet: roll away from it, then turn back.
            m_dodgeLeft = !wantLeft;
            m_dodgeHeld = 4;
            m_dodgeWait = 50;
            m_intent = "rolling away";
        }
        else if (!shootingProp && distance < kJumpIn && std::fabs(dy) < 2.0f && m_jumpWait == 0 &&
                 m_dodgeHeld == 0)
        {
            m_jumpHeld = 6;
            m_jumpWait = 45;
            m_intent = "jumping";
        }
        if (steppingBack)
        {
            // The step holds the direction this frame.
        }
        else if (m_dodgeHeld > 0)
        {
            held |= m_dodgeLeft ? kLeft : kRight;
        }
        else if (wantLeft != view.facingLeft || m_turn > 0)
        {
            // Turn to it: a short press of its direction.
            if (m_turn == 0)
            {
                m_turn = 2;
                m_turnLeft = wantLeft;
            }
            held |= m_turnLeft ? kLeft : kRight;
            --m_turn;
            m_tapDown = m_tapUp = 0;
            m_intent = "turning";
        }
        else
        {
            // Far off, or a prop out of reach, is walked up to; the post is
            // not left for it.
            const float reach = shootingProp ? kPropIn : chasingSquad ? kQuarryIn : kFarOff;
            if (distance > reach && !atPost)
            {
                if (shootingProp || chasingSquad)
                    GoTo(view, *target, reach, held);
                else
                    held |= wantLeft ? kLeft : kRight;
                m_intent = "closing in";
            }
            if (rise > kUpAimRise)
                held |= kUp;
            // The trigger in taps of two frames down and three up, in bursts
            // with a short pause between.
            if (m_tapDown == 0 && m_tapUp == 0 && m_person)
            {
                // A tap a person's fingers keep up beside walking and jumping.
                m_tapDown = kChargeTicks;
                m_tapUp = kReleaseTicks;
            }
            else if (m_tapDown == 0 && m_tapUp == 0)
            {
                if (m_pause > 0)
                    --m_pause;
                else
                {
                    if (m_burstLeft == 0)
                        m_burstLeft = 6 + Draw(6);
                    m_tapDown = 2;
                    m_tapUp = 3;
                    if (--m_burstLeft == 0)
                        m_pause = 3 + Draw(6);
                }
            }
            if (m_tapDown > 0)
            {
                held |= kShoot;
                --m_tapDown;
            }
            else if (m_tapUp > 0)
                --m_tapUp;

            // A group in front is given a grenade.
            uint32_t group = 0;
            for (const Point& enemy : view.enemies)
            {
                const float ahead = (enemy.x - view.player.x) * (view.facingLeft ? -1.0f : 1.0f);
                if (ahead > 0.0f && ahead < kGroupIn && std::fabs(enemy.y - view.player.y) < 3.0f)
                    ++group;
            }
            if (group >= 2 && m_grenadeWait == 0)
            {
                m_grenadeHeld = 4;
                m_grenadeWait = 90;
            }
        }
    }
    else if (!moving)
    {
        m_tapDown = m_tapUp = 0;
        if (target == nullptr && !view.beamDown)
            m_intent = "waiting";
        // A person shot at from off the screen goes the way the shots come
        // from, unless he holds a post; with nothing in sight and nothing
        // to go to he walks on to find the street's agents, and turns back
        // now and then.
        const bool holding = view.hasPost && atPost;
        if (m_person && target == nullptr && !view.beamDown && !holding)
        {
            if (++m_explore >= kExploreTicks)
            {
                m_explore = 0;
                m_exploreLeft = !m_exploreLeft;
            }
            held |= m_exploreLeft ? kLeft : kRight;
            m_intent = "looking for agents";
        }
        for (const Shot& shot : view.shots)
        {
            const float dx = view.player.x - shot.at.x;
            const bool coming = (dx > 0.0f && shot.velocity.x > 0.0f) || (dx < 0.0f && shot.velocity.x < 0.0f);
            if (m_person && target == nullptr && !view.beamDown && !holding && coming)
            {
                held &= ~(kLeft | kRight);
                held |= shot.velocity.x > 0.0f ? kLeft : kRight;
                m_intent = "toward the shots";
                break;
            }
        }
    }

    if (m_jumpHeld > 0)
    {
        held |= kJump;
        --m_jumpHeld;
    }
    if (m_dodgeHeld > 0)
    {
        held |= kDodge;
        --m_dodgeHeld;
    }
    if (m_grenadeHeld > 0)
    {
        held |= kGrenade;
        --m_grenadeHeld;
    }
    // Never both ways at once.
    if ((held & kLeft) != 0 && (held & kRight) != 0)
        held &= ~kRight;
    return held;
}

void KyObjectiveWatch::Update(std::vector<std::string>& completed)
{
    const KyGameObjectiveManager* manager = KyGameServices::Get().m_objectiveManager;
    if (manager == nullptr)
        return;
    if (const KyGameObjectiveInstance* objective = manager->GetCurrentObjective())
    {
        const uint32_t id = objective->GetIdHash();
        const bool known = std::any_of(m_seen.begin(), m_seen.end(),
                                       [id](const std::pair<uint32_t, std::string>& seen) { return seen.first == id; });
        if (!known)
            m_seen.emplace_back(id, objective->GetId().CStr());
    }
    const std::vector<uint32_t>& done = manager->GetCompletedThisLevel();
    if (!m_primed)
    {
        m_primed = true;
        m_completed = done.size();
    }
    // A new level counts from none again.
    if (done.size() < m_completed)
        m_completed = 0;
    for (; m_completed < done.size(); ++m_completed)
    {
        std::string name = "an objective";
        for (const std::pair<uint32_t, std::string>& seen : m_seen)
            if (seen.first == done[m_completed])
                name = seen.second;
        completed.push_back(name);
    }
}
