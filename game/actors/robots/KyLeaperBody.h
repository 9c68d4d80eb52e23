#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/media/KySoundTypes.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "game/actors/KyEnemyStateMachineComponent.h"

class KyComponentCollision;
class KyMovementStatsComponent;
class IBaseState;
class KyInputStream;
class KyOutputStream;
class KyMemoryOutputStream;

// What the frog bot's and the digestor's bodies share: a state stack driven by
// the control messages their AIs send to the own entity, the speed approach
// with the per-state accelerations of the "accel" element, walking left and
// right, the jump arithmetic that turns an aimed leap into launch velocities,
// the run sound and foot-step requests handled at the post-tick, and the
// replication of the control inputs (move code, jump, aimed jump) as
// component network events that the other peers replay on their copy.
class KyLeaperBody : public KyEnemyStateMachineComponent
{
public:
    // Network flags of the inputs gathered during one tick (bits 0 and 1 are
    // shared; the bodies add their own above them).
    static constexpr uint8_t kNetJump = 0x01;
    static constexpr uint8_t kNetAimedJump = 0x02;
    // Event types (first payload byte) both bodies send.
    static constexpr uint8_t kEventMove = 0;
    static constexpr uint8_t kEventJump = 1;
    static constexpr uint8_t kEventAimedJump = 2;
    static constexpr float kFootStepInterval = 0.3f;
    // Standing ("idle") and walking ("run") change over only once the walk
    // has wanted the other one this long: a turn on the spot plays no run,
    // and one tick's stop mid-stride no idle.
    static constexpr float kWalkSettleTime = 0.15f;

    explicit KyLeaperBody(int32_t priority = 0);
    ~KyLeaperBody() override;

    // --- operations the states use ----------------------------------------------
    IBaseState* FindState(const char* name) const;
    // No change when the state is on top; otherwise queued, or at once.
    void ChangeState(const char* name, bool immediate);
    KyMovementStatsComponent* GetMovementStats() const;
    float RunSpeed() const;
    bool IsGrounded() const;

    // Moves the horizontal speed towards target by the current acceleration x
    // the last dt (1.5 x that when reversing fast); with useSlow, a slowed
    // body aims at the slowed target with the square root of the slow factor.
    void ApproachMoveSpeed(float target, bool useSlow);
    // Walks by the move code (1 left, 2 right, else none) and answers the
    // state to go to: "idle" when standing or blocked, else "run", the one on
    // top until the other has been wanted for kWalkSettleTime. With
    // turnLabel, a move towards the back answers "turn" instead when the
    // drawing knows that label.
    const char* Walk(const KyControlCharacterMessage::tControlData& control, bool turnLabel);
    // The walk state to go to when `wanted` ("idle" or "run") is asked for
    // now: the one on top while the change has not settled.
    const char* SettleWalk(const char* wanted);
    // Fills the jump results for the jump starting now: the aimed leap when
    // one is valid with a non-negative apex height (WARNING under caller
    // otherwise, and a plain jump in the facing direction), sets the vertical
    // velocity and starts the horizontal approach, and tells the enemy's
    // common component ("SendInitJumpData"). Answers the horizontal speed.
    float CalcJumpData(const char* caller, bool useSlow);

    void SetAcceleration(float value) { m_acceleration = value; }
    float GetAcceleration() const { return m_acceleration; }
    float GetAccel(eAccel which) const { return m_accel[which]; }
    float GetLastDt() const { return m_lastDt; }
    void RequestFootStep() { m_footStepRequest = true; }
    void RequestRunSound(bool start) { (start ? m_runSoundStart : m_runSoundStop) = true; }
    void RaiseNetFlag(uint8_t flag) { m_netFlags = uint8_t(m_netFlags | flag); }
    uint8_t GetNetFlags() const { return m_netFlags; }
    bool IsAimedJumpValid() const { return m_aimedJumpValid; }
    const KyLaunchDataTypes::LaunchDataForLaunchCalculation& GetAimedJump() const { return m_aimedJump; }
    const KyLaunchDataTypes::LaunchDataCalculationResults& GetJumpResults() const { return m_jumpResults; }
    // Starts the jump sound; with a cue name its parameter is set to value.
    void StartJumpSound(const char* cue, float value);
    // Keys the jump sound off (a landing) or stops it at once.
    void EndJumpSound(bool keyOff);
    const KySoundPlayHandle& GetJumpSoundHandle() const { return m_jumpSoundHandle; }
    const KySoundPlayHandle& GetRunSoundHandle() const { return m_runSoundHandle; }
    const KyStringFixed<64>& GetLandCue() const { return m_landCue; }
    // Sends a message without a payload to the own entity.
    void SendOwn(uint32_t id);

    // Switches the body's gravity and brings its gravity scale up to date.
    static void SetGravity(KyComponentCollision& collision, bool on);

    // The apex of an AI's leap, capped so that the top of the arc lies at most
    // maxAbove above the start: min(rolled, (targetY - startY) + maxAbove).
    static float CapApexHeight(float rolled, float startY, float targetY, float maxAbove);
    // The leap a peer replays: every value finite and both points inside the level.
    static bool IsPlausibleLeap(const KyLaunchDataTypes::LaunchDataForLaunchCalculation& leap);

    // What the leapers' AIs share: their tunables (the default when the entity
    // has none), and the control messages to their own entity.
    static float TunableScalar(const KyEntityHandle& owner, const char* name, float fallback);
    static bool TunableFlag(const KyEntityHandle& owner, const char* name, bool fallback);
    static KyRandomRange TunableRange(const KyEntityHandle& owner, const char* name, const KyRandomRange& fallback);
    static void SendMoveCode(KyComponentBase& ai, int32_t code);
    // "CharacterControlJump" (false): a plain hop.
    static void SendJumpRequest(KyComponentBase& ai);
    static void SendLeap(KyComponentBase& ai, const Math::KyVector2& start, const Math::KyVector2& target, float apex);
    // "IsJumping" answered by the body.
    static bool QueryJumping(KyComponentBase& ai);

protected:
    struct NetRecord
    {
        int32_t authority = -1;
        KyControlCharacterMessage::tControlData lastSent;
        KyControlCharacterMessage::tControlData current;
        uint32_t lastPlayedFrame = 0;
    };

    // Reads and copies the settings both bodies share ("accel", the sound
    // names) and lets the body add its own.
    void ReadSharedXml(const tinyxml2::XMLElement* element);
    void CopySharedSettings(const KyLeaperBody& from);
    // The set-up both bodies do after building their states.
    void PrepareBody();
    void StopSounds();
    // The run sound and foot-step requests of the post-tick.
    void ProcessRequests(const char* footStepCaller);
    // "CharacterControlMove", "CharacterControlJump" and "SendAimedJump"; the
    // top state's jump answer is asked through WantsJump.
    void StoreControl(const KyControlCharacterMessage::tControlData& control) { m_net.current = control; }
    void OnControlJump();
    void OnAimedJump(const KyLaunchDataTypes::LaunchDataForLaunchCalculation& leap);
    void InvalidateAimedJump() { m_aimedJumpValid = false; }
    void SetAimedJump(const KyLaunchDataTypes::LaunchDataForLaunchCalculation& leap, bool valid)
    {
        m_aimedJump = leap;
        m_aimedJumpValid = valid;
    }
    // "InformAuthPeer" with 1 resets the record.
    void OnAuthPeer(int32_t state);
    // The top state's answer to a jump request.
    virtual bool WantsJump() = 0;

    // The replication step of each tick: sends on the authority, replays
    // elsewhere. Bodies send their own events after the shared ones and
    // decode their own types; the replay's follow-up runs after the decode.
    void UpdateNetwork();
    virtual void SendOwnEvents(uint8_t flags) { (void)flags; }
    virtual bool ApplyOwnEvent(const uint8_t* data, size_t size)
    {
        (void)data;
        (void)size;
        return false;
    }
    virtual void FinishReplay(uint8_t noted) = 0;
    void NoteReplay(uint8_t flag) { m_replayNoted = uint8_t(m_replayNoted | flag); }
    void SendEvent(const uint8_t* body, size_t size);
    void SendEvent(const KyMemoryOutputStream& body);
    // Floats travel as their 32-bit patterns; reads past the end give 0.
    static void WriteF32(KyOutputStream& out, float value);
    static float ReadF32(KyInputStream& in);
    // A point from a peer's update of size bytes (its type byte, then x and
    // y): taken into out only when both are there, finite and inside the level.
    static bool ReadLevelPoint(KyInputStream& in, size_t size, Math::KyVector2& out);
    // Sends "CharacterControlMove" with the replayed control data to the own entity.
    void ReplayMove();

    KyStringFixed<64> m_runSound;
    KyStringFixed<64> m_jumpSound;
    KyStringFixed<64> m_jumpCue;
    KyStringFixed<64> m_landCue;
    float m_accel[kAccelCount] = {60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 12.0f, 4.0f, 160.0f, 0.75f};
    float m_lastDt = 1.0f / 60.0f;
    float m_walkUnsettled = 0.0f;
    float m_acceleration = 60.0f;
    NetRecord m_net;

private:
    static void ApplyEvent(void* component, const uint8_t* data, size_t size);

    KyLaunchDataTypes::LaunchDataForLaunchCalculation m_aimedJump;
    KyLaunchDataTypes::LaunchDataCalculationResults m_jumpResults;
    KySoundPlayHandle m_runSoundHandle;
    KySoundPlayHandle m_jumpSoundHandle;
    bool m_aimedJumpValid = false;
    bool m_footStepRequest = false;
    bool m_runSoundStart = false;
    bool m_runSoundStop = false;
    uint8_t m_netFlags = 0;
    uint8_t m_replayNoted = 0;
};
