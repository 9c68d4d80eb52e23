#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

class KyStateStack;
namespace Math
{
class KyAABB;
}

// "arenawallstatemachine": one side of the stretch of level where players
// fight. An objective spawns a left and a right wall, tells each where to
// stand (its rest x) and later moves or opens them. An ordinary wall slides
// to its rest x and idles; the left checkpoint wall advances right at the
// speed its objectives allow and, with a keybot phase, moves between its rest
// x and a crush x, killing what it catches there; the right checkpoint wall
// blocks the exit until it is opened. While in place a wall answers
// "QueryPushWalls" so that moving characters keep inside it.
class KyArenaWallStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "arenawallstatemachine";
    static constexpr const char* kStateSpawn = "SpawnState";
    static constexpr const char* kStateWaitForTrigger = "WaitForTriggerConfirmationState";
    static constexpr const char* kStateDelay = "DelayState";
    static constexpr const char* kStateMove = "MoveState";
    static constexpr const char* kStateMoveToCrush = "KeybotPhaseMoveToCrushState";
    static constexpr const char* kStateCrush = "KeybotPhaseCrushState";
    static constexpr const char* kStateReturnFromCrush = "KeybotPhaseReturnFromCrushState";
    static constexpr const char* kStateIdle = "IdleState";

    // Advance speeds of the left checkpoint wall while n objectives are
    // completed (units per second).
    struct CheckpointSpeedParams
    {
        float maxSpeed = 5.0f;              // no objective active
        float catchUpSpeed = 5.0f;          // an objective active
        float keybotPhaseSpeed = 5.0f;      // towards the crush x; 0: no keybot phase
        float keybotPhaseReturnSpeed = 5.0f;  // back to the rest x
    };

    explicit KyArenaWallStateMachineComponent(int32_t priority = 0);
    ~KyArenaWallStateMachineComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;
    bool HasCreationData() const override { return true; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Narrows the area (min x, min y, max x, max y) while the wall pushes.
    void NarrowArea(Math::KyAABB& area) const;
    // "CompletedEnoughObjectivesToExtract" asked of every subscriber.
    static bool HasCompletedEnoughObjectives();
    // "IsObjectiveCurrentlyActive" asked of every subscriber; false without an entity manager.
    static bool IsObjectiveActive();
    // The speed entry for the completed objective count (all 5.0 without a table).
    CheckpointSpeedParams GetCheckpointSpeedParams() const;
    // Push x from the centre of the first active volume of key 0; false without one.
    bool UpdatePushWallX();
    // The wall's clip goes to the frame and keeps playing; false without a clip.
    bool GotoFrame(uint16_t frame);
    // Opens the wall once: clip frame 2, body off, no pushing, sound, compass cleared.
    void Open();
    // New rest and crush x; the authority tells the peers and moves at once.
    void ReInitializeForMovement(float restX, float crushX);
    // Wraps x into the level, finds the ground under it and moves the wall
    // there: the whole entity (teleport, push x refreshed) or only its picture.
    void PlaceAt(float x, bool moveBody);
    // The mouth-open request of the left checkpoint wall (served at the next post tick).
    void RequestMouthOpen(bool open) { m_mouthOpenRequest = open; }
    void ChangeState(const char* name, bool immediate = false);
    // Changes only when the state is not already on top.
    void GotoState(const char* name);
    const char* GetStateName() const;

    bool IsLeftWall() const { return m_leftWall; }
    bool IsCheckpoint() const { return m_isCheckpoint; }
    bool IsLeftCheckpointWall() const { return m_leftWall && m_isCheckpoint; }
    bool IsTriggerable() const { return m_isTriggerable; }
    bool MovesCollisionWithEntity() const { return m_moveCollisionWithEntity; }
    bool UsesRawDistance() const { return m_useRawDistance; }
    bool HasTarget() const { return m_hasTarget; }
    bool IsOpened() const { return m_opened; }
    bool IsPickupAcquired() const { return m_pickupAcquired; }
    bool IsMouthOpenRequested() const { return m_mouthOpenRequest; }
    bool ArePushWallsActive() const { return m_pushWallsActive; }
    bool IsTriggerConfirmationExpected() const { return m_triggerConfirmationExpected; }
    float GetRestX() const { return m_restX; }
    float GetCrushX() const { return m_crushX; }
    float GetPushX() const { return m_pushX; }
    float GetSpeed() const { return m_speed; }
    float GetDelay() const { return m_delay; }
    float GetCheckpointWallAccel() const { return m_checkpointWallAccel; }
    float GetCheckpointSpeed() const { return m_checkpointSpeed; }
    void SetCheckpointSpeed(float speed) { m_checkpointSpeed = speed; }
    const KyStringFixed<64>& GetSpawnSound() const { return m_spawnSound; }
    const std::vector<CheckpointSpeedParams>& GetSpeedTable() const { return m_speedTable; }

    // The states' base: the component calls PostTick, OnTrigger and
    // OnEntityTrigger on the top state.
    class StateBase : public KyBaseEmptyState
    {
    public:
        explicit StateBase(KyArenaWallStateMachineComponent* wall) : m_wall(wall) {}
        virtual void PostTick(float dt) { (void)dt; }
        virtual bool OnTrigger(const KyEntityHandle& other)
        {
            (void)other;
            return false;
        }
        virtual void OnEntityTrigger() {}

    protected:
        KyArenaWallStateMachineComponent* m_wall;
    };

private:
    StateBase* TopState() const;
    void Subscribe(bool subscribe);
    void ClearCheckpointCompass();
    void SendCompass(bool active);
    bool IsMouthAnimating() const;
    void OpenMouth();
    void PostTick(float dt);
    void ReplayEvents();
    static void ApplyEvent(void* context, const uint8_t* data, size_t size);

    std::unique_ptr<KyStateStack> m_states;  // made with the component, so never null
    KyStringFixed<64> m_spawnSound;
    KyStringFixed<64> m_openWallSound;
    KyStringFixed<64> m_chompSound;
    KyStringFixed<64> m_mouthOpenSound;
    float m_speed = 5.0f;
    float m_delay = 0.5f;
    std::vector<CheckpointSpeedParams> m_speedTable;
    float m_checkpointWallAccel = 0.0f;
    float m_checkpointWallDecel = 0.0f;
    bool m_leftWall = false;
    bool m_isCheckpoint = false;
    bool m_useRawDistance = false;
    bool m_moveCollisionWithEntity = false;
    bool m_isTriggerable = false;

    float m_restX = 0.0f;
    float m_crushX = 0.0f;
    bool m_hasTarget = false;
    std::atomic<bool> m_pickupAcquired{false};  // set by messages, cleared with the compass
    bool m_opened = false;
    bool m_triggerConfirmationExpected = false;
    bool m_mouthOpenRequest = false;
    bool m_chompSoundPlayed = false;
    bool m_pushWallsActive = false;
    float m_pushX = 0.0f;
    float m_checkpointSpeed = 0.0f;
    uint32_t m_lastNetworkFrame = 0;
};
