// The checkpoint level's arena: a left wall and a right gate that close the
// stretch of level where the next objective is fought. The tracker places the
// arena ahead of the players, waits for them to walk in, and after a won
// objective opens the gate, moves the wall on and waits for them to leave.
#include <algorithm>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/camera/KyCameraMessages.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/objective/KyObjectiveTrackerComponent_local.h"
#include "game/objective/KyBonusFortPosition.h"

namespace TrackerArena
{
// The first arena has no earlier gate to measure from, so its left wall stands this far left of
// the camera: a camera at x 100 gives a wall at 88.
constexpr float kFirstArenaCameraOffset = 12.0f;
// A group whose x velocity is at or below this counts as making no progress, which includes
// walking back to the left.
constexpr float kStillGroupSpeed = 0.2f;
constexpr float kCompassAhead = 20.0f;

// Returns false when the service hook is not set or reports no view. The hook also fills the
// view's bounds, which are not needed here and are dropped.
bool ActiveCamera(float& x, float& y)
{
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    const KyObjectiveServices& services = KyObjectiveServices::Get();
    return services.getActiveCameraView != nullptr && services.getActiveCameraView(x, y, minX, maxX, minY, maxY);
}

// The wall's own target x ("KyArenaWallStateMachineComponent.GetTargetX"); false when it does not answer.
bool AskTargetX(const KyEntityHandle& wall, float& x)
{
    // The level range is checked before the wall is asked; on every failing path x keeps the
    // caller's value.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !wall.IsValid() || KyLevelUtils::GetLevelRange() == nullptr)
        return false;
    KyEntityMessage message(KyHash::Compute("KyArenaWallStateMachineComponent.GetTargetX"));
    // The argument slot carries the reply: it goes out as 0 and is read back after the send. The
    // handled check below keeps that 0 from being taken for an answer.
    message.SetArgument<float>(0.0f);
    if (entities->SendMsg(wall, message) != kMsgResultHandled)
        return false;
    x = message.GetArgument<float>();
    return true;
}

void ArenaCompass(bool active, const Math::KyVector3& position)
{
    const uint32_t palette[2] = {0, 0};
    KyUpdateCompassMessage::Broadcast(1, 0, nullptr, active, false, 1, false, position, KyBounds2D(),
                                      Math::KyVector3(0.0f, 0.0f, 0.0f), palette, active ? -1 : 0, nullptr);
}
}  // namespace TrackerArena

const KyGlobalSettingsDefs::CheckpointLevel* KyObjectiveTrackerComponent::GetCheckpointSettings()
{
    return KyLevelUtils::GetCheckpointLevelSettings();
}

// The ray is cast at x wrapped into the level range, while the caller's own x stays unwrapped. A
// ray that hits nothing gives height 0 instead of the kNoHeight marker.
float KyObjectiveTrackerComponent::GetGroundHeightAt(float x)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    const float height = KyGameCollisionUtil::CastVerticalRayFromTop(range != nullptr ? KyMathUtils::WrapRange(x, range) : x);
    return height == KyGameCollisionUtil::kNoHeight ? 0.0f : height;
}

// The gate is not simply put at the configured distance. That x, with its ground height, is only a
// proposal sent to the subscribers of GetBonusFortPosition, and the x they write into the out data
// is used. Returns 0 without settings or an entity manager.
float KyObjectiveTrackerComponent::ComputeRightGateX(float leftWallX)
{
    const KyGlobalSettingsDefs::CheckpointLevel* settings = GetCheckpointSettings();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (settings == nullptr || entities == nullptr)
        return 0.0f;
    const float x = leftWallX + settings->m_distToRightWall;
    KyFortPositionInData in;
    in.x = x;
    in.y = GetGroundHeightAt(x);
    in.right = true;
    KyFortPositionOutData out;
    KyEntityMessage fort(KyHash::Compute("GetBonusFortPosition"));
    // Both structures live on this stack frame and travel as pointers, so the answer has to be
    // written during the send.
    fort.SetArgument<const KyFortPositionInData*>(&in);
    fort.SetResult<KyFortPositionOutData*>(&out);
    entities->SendMsgToSubscribers(fort);
    return out.x;
}

bool KyObjectiveTrackerComponent::GetRightGateTargetX(float& x) const { return TrackerArena::AskTargetX(m_rightGate, x); }

// Measures an arena from left to right: wall first, then the gate from the wall, then the wall's
// two targets back from the gate. If the old gate is wanted but does not answer, the camera is
// used instead. When it returns false, arena has not been written.
bool KyObjectiveTrackerComponent::ComputeCheckpointArena(bool fromRightGate, CheckpointArena& arena)
{
    const KyGlobalSettingsDefs::CheckpointLevel* settings = GetCheckpointSettings();
    if (settings == nullptr || KyLevelUtils::GetLevelRange() == nullptr)
        return false;
    float gateX = 0.0f, cameraX = 0.0f, cameraY = 0.0f;
    // With the old gate at 200 and a distance of 10, the new left wall stands at 210, beyond the
    // arena just won.
    if (fromRightGate && GetRightGateTargetX(gateX))
        arena.leftWallX = gateX + settings->m_distPastRightGateToSpawnLeftWall;
    else if (TrackerArena::ActiveCamera(cameraX, cameraY))
        arena.leftWallX = cameraX - TrackerArena::kFirstArenaCameraOffset;
    else
        return false;
    arena.leftWallHeight = GetGroundHeightAt(arena.leftWallX);
    arena.rightGateX = ComputeRightGateX(arena.leftWallX);
    arena.rightGateHeight = GetGroundHeightAt(arena.rightGateX);
    // Both targets are measured back from the gate: with the gate at 270, a fight distance of 40
    // and a crush distance of 5 give 230 and 265.
    arena.fightTargetX = arena.rightGateX - settings->m_fightSpaceDist;
    arena.crushTargetX = arena.rightGateX - settings->m_crushSpaceDist;
    return true;
}

// m_arenaWallSpawnData hands over values that the spawn message has no room for. It is filled
// before each immediate spawn, marked valid only while this method runs, and cleared at the end so
// that no other spawn picks it up.
void KyObjectiveTrackerComponent::SpawnCheckpointArenaWalls(const CheckpointArena& arena)
{
    m_arenaWallSpawnDataValid = 1;
    // One left wall serves successive arenas, so it is spawned only while there is no handle to
    // it. The gate below is spawned on each call and its handle replaces the previous one.
    if (!m_leftWall.IsValid())
    {
        m_arenaWallSpawnData[0] = arena.fightTargetX;
        m_arenaWallSpawnData[1] = arena.crushTargetX;
        KyEntity* wall = KyRequestSpawnEntityImmediateMessageDefs::Send("checkpointarenaleftwall", arena.leftWallX,
                                                                        arena.leftWallHeight, 0.0f);
        // A failed spawn leaves an invalid handle, so the next call tries to spawn the wall again.
        m_leftWall = wall != nullptr ? wall->GetHandle() : KyEntityHandle();
    }
    // The gate uses only the first slot; the second is zeroed so that it does not see the wall's
    // crush target.
    m_arenaWallSpawnData[0] = arena.rightGateX;
    m_arenaWallSpawnData[1] = 0.0f;
    KyEntity* gate = KyRequestSpawnEntityImmediateMessageDefs::Send("checkpointarenarightgate", arena.rightGateX,
                                                                    arena.rightGateHeight, 0.0f);
    m_rightGate = gate != nullptr ? gate->GetHandle() : KyEntityHandle();
    m_arenaWallSpawnDataValid = 0;
    m_arenaWallSpawnData[0] = m_arenaWallSpawnData[1] = 0.0f;
}

// Removing the old booth first keeps at most one tracked. The booth's place is measured back from
// the gate's target, so the gate must already answer; otherwise no booth is made.
void KyObjectiveTrackerComponent::SpawnCheckpointBooth()
{
    RemoveCheckpointBooth();
    float gateX = 0.0f;
    if (!GetRightGateTargetX(gateX))
        return;
    const float boothX = gateX - kBoothInsideGate;
    KyEntity* booth =
        KyRequestSpawnEntityImmediateMessageDefs::Send("checkpoint_booth", boothX, GetGroundHeightAt(boothX), 0.0f);
    m_checkpointBooth = booth != nullptr ? booth->GetHandle() : KyEntityHandle();
}

void KyObjectiveTrackerComponent::RemoveCheckpointBooth()
{
    // The handle can outlive its entity, so the entity is looked up before it is destroyed. The
    // handle is cleared either way, which makes a second call do nothing.
    if (KyEntity* booth = m_checkpointBooth.IsValid() ? m_checkpointBooth.Get() : nullptr)
        booth->Destroy();
    m_checkpointBooth = KyEntityHandle();
}

// m_rightGate must still name the won arena's gate during this call, because the left wall's new
// targets are computed from that gate's target.
void KyObjectiveTrackerComponent::OpenCheckpointArena()
{
    // The won arena's booth has served.
    RemoveCheckpointBooth();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities != nullptr && m_rightGate.IsValid())
    {
        KyEntityMessage open(KyHash::Compute("OpenArenaWall"));
        entities->SendMsg(m_rightGate, open);
        // Replication request 104 opens the gate's copy on the peers.
        KyGameEntityUtils::SendRemoteLevelEntityRemoved(m_rightGate);
    }
    // Once an extraction point exists the left wall is not sent on to another arena.
    if (!m_leftWall.IsValid() || m_extractionPointExists != 0)
        return;
    KyArenaWallMessage::SpawnData data;
    // If the next arena cannot be computed, the wall is still told to move, with both targets at
    // 0.
    data.first = data.second = 0.0f;
    CheckpointArena arena;
    if (ComputeCheckpointArena(true, arena))
    {
        data.first = arena.fightTargetX;
        data.second = arena.crushTargetX;
    }
    KyArenaWallMessage::ReInitializeForMovement(data, m_leftWall);
}

// Any mode but 3 sets up the first arena from the camera and starts the wait for the players to
// walk in, even if the arena could not be computed. Mode 3 opens the arena that stands.
void KyObjectiveTrackerComponent::HandleCheckpointGameModeChanged(uint32_t mode)
{
    if (mode != 3)
    {
        CheckpointArena arena;
        if (ComputeCheckpointArena(false, arena))
            SpawnCheckpointArenaWalls(arena);
        m_states->ChangeState("StateWaitForPlayersToEnterArenaSpace", 0.0f, false);
        return;
    }
    OpenCheckpointArena();
    if (m_leftWall.IsValid())
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            // This goes to the left wall alone, whereas the leaving state sends the same message
            // to all its subscribers.
            KyEntityMessage left(KyHash::Compute("PlayersLeftOldCheckpointArena"));
            entities->SendMsg(m_leftWall, left);
        }
}

// Dead players and empty handles are ignored, so they cannot hold the group up, but at least one
// living player is required. A player exactly on the line counts as past it: with the line at 250,
// living players at 250 and 260 and a dead one at 100 give true.
bool KyObjectiveTrackerComponent::ArePlayersPast(float lineX)
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    int32_t living = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle& handle = players.handles[i];
        KyEntity* player = handle.IsValid() && KyHealthUtils::IsAlive(handle) ? handle.Get() : nullptr;
        if (player == nullptr)
            continue;
        ++living;
        if (player->GetWorldPosition().x < lineX)
            return false;
    }
    return living > 0;
}

// Passes the question on to the wall or gate and reports it unhandled when that entity gives no
// answer, so the asker never receives a made-up 0.
int32_t KyObjectiveTrackerComponent::AnswerArenaMessage(KyEntityMessage& message, bool left)
{
    float x = 0.0f;
    if (!TrackerArena::AskTargetX(left ? m_leftWall : m_rightGate, x))
        return kMsgResultNotHandled;
    KyArenaWallMessage::AnswerTargetX(message, x);
    return kMsgResultHandled;
}

// --- The two arena states --------------------------------------------------

namespace TrackerArena
{
using Base = KyObjectiveTrackerComponent::StateBase;

// Only the host, or an offline game, decides that the players have left. The next arena's walls
// are placed on the way out of this state.
struct StateWaitForPlayersToLeaveOldArenaSpace final : Base
{
    using Base::Base;
    void Tick(float) override
    {
        const auto* settings = KyObjectiveTrackerComponent::GetCheckpointSettings();
        if (!m_tracker->IsHostOrOffline() || settings == nullptr)
            return;
        float gate = 0.0f;
        if (!m_tracker->GetRightGateTargetX(gate))
            gate = 0.0f;
        // With the gate at 270 and a leave distance of 15, all living players must reach 285.
        // Without an answer from the gate the line is measured from 0.
        if (KyObjectiveTrackerComponent::ArePlayersPast(gate + settings->m_distPastRightGateToLeave))
            m_tracker->RequestStateChange("StateWaitForPlayersToEnterArenaSpace");
    }
    void OnExit(const char*) override
    {
        KyObjectiveTrackerComponent::CheckpointArena arena;
        // The next arena is measured from the old gate before the broadcast, so nothing that
        // reacts to the message can change the result. SpawnCheckpointArenaWalls then replaces the
        // gate handle this calculation depends on.
        const bool computed = m_tracker->ComputeCheckpointArena(true, arena);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage left(KyHash::Compute("PlayersLeftOldCheckpointArena"));
            entities->SendMsgToSubscribers(left);
        }
        if (computed)
            m_tracker->SpawnCheckpointArenaWalls(arena);
    }
};

// The compass and the reminder run on each machine in this state; only the step to
// StateObjectiveFound is left to the host or an offline game.
struct StateWaitForPlayersToEnterArenaSpace final : Base
{
    using Base::Base;
    // Starting at 0 means that a group standing still on entry gets the full-screen compass on the
    // first tick with a camera, while a moving group loads the full reminder time first.
    void OnEnter(const char*) override { m_reminder = 0.0f; }
    void Tick(float dt) override
    {
        const auto* settings = KyObjectiveTrackerComponent::GetCheckpointSettings();
        if (settings == nullptr)
            return;
        float gate = 0.0f;
        if (!m_tracker->GetRightGateTargetX(gate))
            gate = 0.0f;
        // The line lies inside the arena, a little past the fight target: gate 270, fight distance
        // 40 and trigger distance 10 give 240.
        const float line = gate - settings->m_fightSpaceDist + settings->m_triggerArenaCloseDist;
        float cameraX = 0.0f, cameraY = 0.0f;
        if (ActiveCamera(cameraX, cameraY))
        {
            // Sent again on each tick so that the marker stays ahead of the moving camera.
            ArenaCompass(true, Math::KyVector3(cameraX + kCompassAhead, cameraY, 0.0f));
            // A group that makes no progress is shown the way.
            Math::KyVector2 velocity(0.0f, 0.0f);
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                // If nobody answers, the velocity stays 0 and the group counts as standing still.
                KyEntityMessage query(KyHash::Compute("AiDirector.GetPlayerGroupVelocity"));
                query.SetArgument<Math::KyVector2*>(&velocity);
                entities->SendMsgToSubscribers(query);
            }
            // Any tick of real progress reloads the full time, so the reminder needs an unbroken
            // stretch of standing still; after showing, it waits the full time again.
            if (velocity.x <= kStillGroupSpeed)
                m_reminder -= dt;
            else
                m_reminder = settings->m_noProgressReminderTime;
            if (m_reminder <= 0.0f)
            {
                KyUpdateCompassMessage::ShowFullScreenCompass();
                m_reminder = settings->m_noProgressReminderTime;
            }
        }
        if (m_tracker->IsHostOrOffline() && KyObjectiveTrackerComponent::ArePlayersPast(line))
            m_tracker->RequestStateChange("StateObjectiveFound");
    }
    void OnExit(const char*) override
    {
        if (KyEntity* owner = m_tracker->GetEntity())
            ArenaCompass(false, owner->GetWorldPosition());
    }
    float GetReminder() const { return m_reminder; }

    // Time left until the full-screen compass is shown; it stands still while there is no active
    // camera.
    float m_reminder = 0.0f;
};
}  // namespace TrackerArena

namespace KyObjectiveTrackerStates
{
// Yields null when the allocation fails, because of the nothrow new.
IBaseState* MakeArenaState(KyObjectiveTrackerComponent* tracker, bool leaving)
{
    if (leaving)
        return new (std::nothrow) TrackerArena::StateWaitForPlayersToLeaveOldArenaSpace(tracker);
    return new (std::nothrow) TrackerArena::StateWaitForPlayersToEnterArenaSpace(tracker);
}
}  // namespace KyObjectiveTrackerStates
