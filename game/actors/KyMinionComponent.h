#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// A boss's swarm of minions ("minion"). On "TriggerMinionSpawn" it works out
// how many minions cover the view, picks an attack pattern and a spawn order
// from a seeded stream, spawns the minions one by one, keeps each in a slot
// column of a window that follows the camera and runs the pattern's attack
// groups until the pattern's time is over; then it releases them and cleans
// up once they are gone. Every peer runs it on its own minions: the stream's
// counter, the authority's start, release and stop events and a snapshot keep
// them in step.
class KyMinionComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "minion";
    static constexpr int32_t kNoColumn = 2147483647;
    // The most minions one controller fields (the snapshot counts them in a byte).
    static constexpr uint32_t kMaxMinions = 255;

    enum eControllerState : int32_t
    {
        kIdle = 0,
        kSpawning = 1,
        kWaitingAtSlots = 2,
        kAttacking = 3,
        kReleasing = 4,
    };
    enum eMinionState : int32_t
    {
        kMinionMoveToSlot = 0,
        kMinionWait = 1,
        kMinionAttack = 2,
        kMinionReturned = 3,
        kMinionReleased = 4,
    };

    struct SubPattern
    {
        float initialDelay = 0.0f;
        int32_t groupAmount = -1;
        float timeBetweenAttacks = 0.0f;
        float postAttackDelay = 0.0f;
        bool waitForGroupToReturn = false;
        bool cycleLeft = false;
    };
    struct Pattern
    {
        float totalTime = 0.0f;
        std::vector<SubPattern> subpatterns;
    };
    struct MinionRecord
    {
        KyEntityHandle minion;
        int32_t state = kMinionMoveToSlot;
        float timer = 0.0f;
        float progress = 0.0f;
        uint32_t order = 0;
        int32_t column = kNoColumn;
    };
    struct ScheduleEntry
    {
        size_t subpattern = 0;
        int32_t first = 0;
    };

    explicit KyMinionComponent(int32_t priority = 0);
    ~KyMinionComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Lays out the minion records and the attack schedule (public for tests).
    void BuildMinionData();
    void SpawnNextMinion();

    int32_t GetControllerState() const { return m_state; }
    float GetStateTimer() const { return m_stateTimer; }
    int32_t GetPatternIndex() const { return m_patternIndex; }
    uint32_t GetBuildCounter() const { return m_buildCounter; }
    int32_t GetSpawnAttempts() const { return m_spawnAttempts; }
    int32_t GetMinionsPlaced() const { return m_minionsPlaced; }
    const std::vector<MinionRecord>& GetMinions() const { return m_minions; }
    // The camera column the slot window follows (the authority's on every
    // machine once it has sent one); false before there is one.
    bool GetWindowColumn(int32_t& column) const
    {
        column = m_windowColumn;
        return m_hasWindowColumn;
    }
    const std::vector<ScheduleEntry>& GetSchedule() const { return m_schedule; }
    const std::vector<Pattern>& GetPatterns() const { return m_patterns; }
    KyRandomStream& GetRandomStream() { return m_random; }
    float GetDistBetweenMinions() const { return m_distBetweenMinions; }

    // The snapshot's form of a minion timer: 1/256 s, clamped to 16 bits.
    static int16_t PackTimer(float seconds);

private:
    enum class SlotMove
    {
        kNone,
        kMoving,
        kArrived,
    };

    bool IsAuthority() const;
    void Start();
    void Release();
    void Stop();
    void CleanUp();
    void FinishStop();
    void SendEvent(uint8_t code, const uint32_t* counter);
    void SendWindowColumn(int32_t column);
    static void ApplyEvent(void* context, const uint8_t* data, size_t size);
    void UpdateSlotColumns();
    void UpdateState(float dt);
    SlotMove MoveMinionsToSlots(float dt);
    void ScheduleGroup(const ScheduleEntry& entry, float delay);
    void UpdateGroup(const ScheduleEntry& entry, float dt);
    int32_t GroupSize(const ScheduleEntry& entry) const;
    void SendSlot(const MinionRecord& record) const;
    void SendState(const MinionRecord& record, float attackTime) const;
    void SendToBoss(uint32_t id, bool flag, float value);
    void SendLull(bool engage);
    int32_t HandlePostTick(float dt, bool paused);

    // Settings.
    float m_distBetweenMinions = 1.0f;
    float m_distFromGround = 5.0f;
    float m_spawnInterval = 0.2f;
    float m_initPosTime = 1.0f;
    float m_attackTime = 1.0f;
    KyStringFixed<64> m_minionSpawn;
    std::vector<Pattern> m_patterns;

    // Run-time state.
    int32_t m_state = kIdle;
    float m_stateTimer = 0.0f;
    float m_failSafeTimer = 0.0f;
    int32_t m_patternIndex = -1;
    KyRandomStream m_random;
    uint32_t m_buildCounter = 0;
    uint32_t m_lastEventFrame = 0;
    int32_t m_spawnAttempts = 0;
    int32_t m_minionsPlaced = 0;
    std::vector<MinionRecord> m_minions;
    std::vector<ScheduleEntry> m_schedule;
    bool m_subscribed = false;
    // The camera column the slot window starts from: the authority's own,
    // sent on each change, and on the other machines the authority's, so
    // that every machine puts each minion in the same column.
    int32_t m_windowColumn = 0;
    bool m_hasWindowColumn = false;
};
