#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

class KyStateStack;

// The body of a story character (hostages, scientists, bystanders):
// "storystatemachine". Its state stack holds the 42 story states
// (KyStoryCharacterStates.h) that story scripts ask for by name
// ("RequestStoryState") and wait on ("QueryStoryStateDone"). It runs the
// character's death (a configurable death state, an alternative death when a
// named entity kills something, a story action requested on death), applies a
// pending asset change to the graphic, and keeps the copies on the other
// peers in step: the peer that owns the character sends each change as a
// component network event [u8 count, count x (u8 type, u8 state index)].
class KyStoryStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "storystatemachine";
    static constexpr uint32_t kStateCount = 42;
    static constexpr uint8_t kNoStateIndex = 255;
    // Entries a tick can queue for the peers; a further entry pushes out the
    // oldest, so the newest state always reaches them.
    static constexpr uint32_t kMaxSyncEntries = 4;

    enum eSyncType : uint8_t
    {
        kSyncChangeState = 0,
        kSyncAnimDone = 1,
    };

    struct SyncEntry
    {
        uint8_t type = 0;
        uint8_t index = 0;
    };

    class StateBase;
    class StateLoopingAnim;
    class StateStopAtEndAnim;
    class StateDie;
    class StateEthereal;
    class StateWaitShoot;
    class StateShoot;
    class StateReact;
    class StateWalking;
    class StateRunToTarget0;

    KyStoryStateMachineComponent();
    ~KyStoryStateMachineComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The index a state name travels under (exact, case-sensitive), or
    // kNoStateIndex; the name of an index (null past the table).
    static uint8_t GetStateIndex(const char* name);
    static const char* GetStateName(uint32_t index);

    // Changes to the named story state; an owning peer records the change for
    // the others. A name without an index is logged and ignored.
    void RequestChangeState(const char* name);
    // Called by the states whose animation stops at its end: an owning peer
    // tells the others that the current state's animation is finished.
    void NotifyStateAnimFinished();
    // Builds the 42 states on the state stack (the first, "idle", is current).
    void CreateStates();
    // Runs the death once: the death state (unless the alternative death ran)
    // and the death action.
    void RunDeath();
    // Sends queued changes (owning peer) or follows received ones (copy).
    void UpdateRemoteSync();

    // The sync body of entries (at most kMaxSyncEntries): count, then pairs.
    static size_t WriteSyncBody(const SyncEntry* entries, uint32_t count, uint8_t* out);
    // Reads a received body: the entries the count names, but never past the
    // end of the body; false (nothing read) for an empty body.
    static bool ReadSyncBody(const uint8_t* data, size_t size, SyncEntry* out, uint32_t capacity, uint32_t& count);

    KyStateStack& GetStateStack() { return *m_states; }
    const char* GetCurrentStateName() const;
    StateBase* GetCurrentState() const;

    // Values the states read.
    float GetWalkSpeed() const { return m_walkSpeed; }
    float GetRunSpeed() const { return m_runSpeed; }
    float GetTarget0X() const { return m_target0X; }
    float GetTarget0Y() const { return m_target0Y; }
    const KyEntityHandle& GetTarget0() const { return m_target0; }
    bool IsRemoteDone() const { return m_remoteDone; }
    float GetDeathTimeout() const { return m_deathTimeout; }
    bool IsDeathDone() const { return m_deathDone; }
    bool IsAltDeathDone() const { return m_altDeathDone; }
    uint32_t GetSyncCount() const { return m_syncCount; }
    const SyncEntry& GetSyncEntry(uint32_t i) const { return m_sync[i]; }
    const KyStringFixed<64>& GetDeathState() const { return m_deathState; }
    const KyStringFixed<64>& GetPendingAsset() const { return m_pendingAsset; }
    // The asset and label put on the graphic at the next "PostTick".
    void SetPendingAssetChange(const char* asset, const char* animation);

    // Applies one received sync body (a KyComponentNetEvents::ApplyFunction).
    static void ApplySyncBody(void* component, const uint8_t* data, size_t size);

private:
    void QueueSync(uint8_t type, uint8_t index);
    int32_t HandleRequestStoryStateMessage(const char* name);
    int32_t HandlePostTick(float dt, bool menu);
    void HandleAltDeath(const KyEntityMessage& message);
    bool QueryStateDone(const char* name) const;
    int32_t Authority() const;

    std::unique_ptr<KyStateStack> m_states;
    KyStringFixed<64> m_deathAction;
    KyStringFixed<64> m_deathState{"die"};
    KyStringFixed<64> m_altDeathState;
    KyStringFixed<64> m_altDeathEntity;
    KyStringFixed<64> m_target0LevelEntity;
    float m_target0X = 0.0f;
    float m_target0Y = 0.0f;
    float m_deathTimeout = -1.0f;
    float m_walkSpeed = 0.0f;
    float m_runSpeed = 0.0f;
    int32_t m_lastAuthority = -1;
    uint32_t m_lastSyncFrame = 0;
    SyncEntry m_sync[kMaxSyncEntries];
    uint32_t m_syncCount = 0;
    bool m_remoteDone = false;
    // The state the stack is heading for (changes are carried out at the
    // next update): a received done report counts for it.
    uint8_t m_headingIndex = 0;
    KyStringFixed<64> m_pendingAsset;
    KyStringFixed<64> m_pendingAnimation;
    bool m_deathDone = false;
    bool m_altDeathDone = false;
    bool m_subscribed = false;
    KyEntityHandle m_target0;
};
