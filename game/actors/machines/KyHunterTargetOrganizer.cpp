/*
 * Gathers the hunters that answer a broadcast, decides attack or orbit for each waiting one and
 * sends the decisions back. Run drives the pass: the receivers of the broadcast report through
 * AddHunter and AddBusyHunter, MayAssign judges the counts, and AssignTargets fills in the entries
 * before the first one is sent. Nothing clears the list or the busy count, so an object serves a
 * single Run.
 */
#include "game/actors/machines/KyHunterTargetOrganizer.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgCollectHunters = KyHash::Compute("HunterTargetOrganizer.CollectHunters");
constexpr uint32_t kMsgApplyTargets = KyHash::Compute("HunterTargetOrganizer.ApplyTargets");
}  // namespace

KyHunterTargetOrganizer::KyHunterTargetOrganizer(float sequenceInterval, float orbitBaseChance)
    : m_hunters(KySpareVectors<Entry>::Take(16)), m_sequenceInterval(sequenceInterval),
      m_orbitBaseChance(orbitBaseChance)
{
}

KyHunterTargetOrganizer::~KyHunterTargetOrganizer() { KySpareVectors<Entry>::Give(std::move(m_hunters)); }

void KyHunterTargetOrganizer::AddHunter(const KyEntityHandle& hunter, uint32_t attackRuns)
{
    m_hunters.push_back({hunter, attackRuns, false, 0.0f});
}

bool KyHunterTargetOrganizer::MayAssign(uint32_t idle, uint32_t busy)
{
    const uint32_t total = idle + busy;
    if (total < kSlots)
        return busy == 0;
    // The moving hunters are compared with the threshold: comparing the
    // waiting ones would keep a wholly idle large pack from ever starting.
    const int32_t threshold = int32_t(total / 2) - 1;
    // With 10 hunters the threshold is 4: 6 waiting and 4 moving get orders, 5 and 5 do not.
    return int32_t(busy) <= threshold;
}

bool KyHunterTargetOrganizer::DecideAttack(uint32_t attackRuns, float orbitBaseChance, float u)
{
    if (attackRuns == 0)
        return true;
    // The draw may be exactly 1: a threshold of 1 or more always orbits, as
    // the chance it stands for says.
    const float threshold = float(attackRuns) * orbitBaseChance;
    // With a base chance of 0.5, one run gives a threshold of 0.5, so a draw of 0.7 attacks; two
    // runs give 1.0 and always orbit.
    return threshold < 1.0f && u >= threshold;
}

void KyHunterTargetOrganizer::AssignTargets()
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    uint32_t slots[kSlots] = {};
    const int32_t m = int32_t(std::min<size_t>(kSlots, m_hunters.size()));
    random->Permutation(slots, m);
    uint32_t cursor = 0;
    for (Entry& entry : m_hunters)
    {
        // Hunters with no runs take no draw, so the run counts and the list order decide how far
        // the shared generator advances.
        const float u = entry.attackRuns == 0 ? 0.0f : random->RandUnit();
        entry.attack = DecideAttack(entry.attackRuns, m_orbitBaseChance, u);
        entry.delay = float(slots[cursor]) * m_sequenceInterval;
        // Beyond eight hunters the slots are reused: the ninth starts together with the first.
        cursor = (cursor + 1) % kSlots;
    }
}

bool KyHunterTargetOrganizer::Run()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage collect(kMsgCollectHunters);
    // The receivers get raw pointers to this object and, below, to a local info, so both messages
    // have to be finished with them before the send returns.
    collect.SetArgument<KyHunterTargetOrganizer*>(this);
    entities->SendMsgToSubscribers(collect);
    if (m_hunters.empty() || !MayAssign(uint32_t(m_hunters.size()), m_busy))
        return false;
    AssignTargets();
    // The list must not grow during this loop: a handler that called AddHunter could invalidate
    // the entry being sent.
    for (const Entry& entry : m_hunters)
    {
        tApplyTargetInfo info{entry.attack, entry.delay};
        KyEntityMessage apply(kMsgApplyTargets);
        apply.SetArgument<const tApplyTargetInfo*>(&info);
        entities->SendMsg(entry.hunter, apply);
    }
    return true;
}
