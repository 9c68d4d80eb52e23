#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/robots/KyLeaperBody.h"

// The digestor's body ("digestorstatemachine"): five named states ("spawn",
// "idle", "run", "jump", "ride") that walk, leap (plain or aimed by the AI),
// mount whatever character the digestor lands on and ride it, following the
// mount's ride position each tick, until the ride ends and it drops off. Its
// stay ends when its expiration time has run out while it walks free: it
// asks for a retreat. The control inputs replicate as the frog bot's do; a
// small exchange of ride and refusal notices keeps the mount link the same
// on every peer.
class KyDigestorStateMachineComponent : public KyLeaperBody
{
public:
    static constexpr const char* kTypeName = "digestorstatemachine";
    // A mount attempt waits this long into a jump.
    static constexpr float kMountCheckDelay = 0.5f;
    // A local digestor farther than this from a remote mount's ride position gives up.
    static constexpr float kMaxRemoteRideDistance = 2.5f;
    // New mount attempts wait at least this long after a refused mount.
    static constexpr float kRefusedMountCooldown = 1.0f;
    static constexpr float kPushOffDistance = 0.5f;

    class StateBase;
    class StateSpawn;
    class StateIdle;
    class StateRun;
    class StateJump;
    class StateRide;

    KyDigestorStateMachineComponent();
    ~KyDigestorStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    // Takes over the template's settings (Clone).
    void CopySettings(const KyDigestorStateMachineComponent& from);

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION

    // --- for the states and tests -----------------------------------------------------
    StateBase* GetTopState() const;
    bool IsRideCheckEnabled() const { return m_rideCheck; }
    float GetRideCooldown() const { return m_rideCooldown; }
    int32_t GetMountCounter() const { return m_mountCounter; }
    void SetMountCounter(int32_t counter) { m_mountCounter = counter; }
    float GetExpirationTimer() const { return m_expirationTimer; }
    void SetDepthValue(int32_t depth)
    {
        m_depthValue = depth;
        m_setDepth = true;
    }
    // The mount attempt of a jump: the first character below that accepts
    // riders, is no vehicle and is not hidden behind geometry is mounted.
    bool TryMount();
    // Counts the mount and tells the other peers that the digestor rides it.
    void AnnounceMount(const KyEntityHandle& mount);
    // Follows the mount's ride position; false when the ride must end.
    bool HandleRideUpdate(float dt);

private:
    bool WantsJump() override;
    void FinishReplay(uint8_t noted) override;

    void BuildStates();
    int32_t HandlePostTick(float dt, bool paused);
    void HandleRemoteMount(int32_t mountId, int32_t counter);
    int32_t HandleRefusedMount(const KyEntityHandle& mount, int32_t counter, int32_t kind);
    // Breaks the ride link with a "DuvevRideEnd" to the mount.
    void LeaveMount(bool dismount);

    float m_expirationTimer = 0.0f;
    float m_expirationTime = 5.0f;
    bool m_setDepth = false;
    bool m_rideCheck = true;
    // After its death: the seconds until it asks to be taken away (-1 alive).
    static constexpr float kGoneAfterDeath = 0.5f;
    float m_goneTimer = -1.0f;
    int32_t m_depthValue = 0;
    int32_t m_mountCounter = 0;
    float m_rideCooldown = 0.0f;
};
