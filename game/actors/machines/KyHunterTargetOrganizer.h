#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"

// One pass of the hunter pack's turn-taking, run by any waiting hunter: it
// collects the pack by a broadcast ("HunterTargetOrganizer.CollectHunters"),
// decides for each waiting hunter whether its next move is an attack run or
// an orbit, staggers their starts by slot x interval and hands each its
// decision ("HunterTargetOrganizer.ApplyTargets"). Lives for one pass.
class KyHunterTargetOrganizer
{
public:
    static constexpr uint32_t kSlots = 8;

    struct Entry
    {
        KyEntityHandle hunter;
        uint32_t attackRuns = 0;
        bool attack = false;
        float delay = 0.0f;
    };
    // The payload of "HunterTargetOrganizer.ApplyTargets".
    struct tApplyTargetInfo
    {
        bool attack = false;
        float delay = 0.0f;
    };

    // Made for each pass of a hunter's orders: its list is a spare of the thread's.
    KyHunterTargetOrganizer(float sequenceInterval, float orbitBaseChance);
    ~KyHunterTargetOrganizer();
    KyHunterTargetOrganizer(const KyHunterTargetOrganizer&) = delete;
    KyHunterTargetOrganizer& operator=(const KyHunterTargetOrganizer&) = delete;

    void AddHunter(const KyEntityHandle& hunter, uint32_t attackRuns);
    void AddBusyHunter() { ++m_busy; }
    // Whether orders are handed out with these counts: for a pack of fewer
    // than eight only when nobody moves; for a larger one while the moving
    // count is at most (idle + busy) / 2 - 1, so a wholly idle pack of any
    // size gets its orders.
    static bool MayAssign(uint32_t idle, uint32_t busy);
    // The attack decision for a hunter with that many attack runs in a row,
    // given a uniform draw u in [0, 1] (not drawn for 0 runs).
    static bool DecideAttack(uint32_t attackRuns, float orbitBaseChance, float u);
    // Decides every collected hunter's order and delay (the synchronised
    // generator's draws).
    void AssignTargets();
    // Collects, assigns and hands out; false when no orders went out.
    bool Run();

    const std::vector<Entry>& GetHunters() const { return m_hunters; }
    uint32_t GetBusyCount() const { return m_busy; }

private:
    std::vector<Entry> m_hunters;
    uint32_t m_busy = 0;
    float m_sequenceInterval = 0.0f;
    float m_orbitBaseChance = 0.5f;
};
