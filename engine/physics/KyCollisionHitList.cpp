/*
 * Keeps a step's hits in order of fraction, trims them to the pierce budget and turns the ordinary
 * ones into entries that refuse a second hit. AddHit weighs two totals: the pierce spent by
 * committed entries and the pierce of the hits still pending. CommitHits moves cost from the
 * second to the first. UpdateCooldowns lets an entity be hit again, but its entry and cost stay
 * until Reset.
 */
#include "engine/physics/KyCollisionHitList.h"

#include <algorithm>
#include <cstddef>
#include <utility>

void KyCollisionHitList::Reset(int32_t maxPierce, float cooldown)
{
    m_maxPierce = std::clamp(maxPierce, 0, kMaxPierce);
    // Zero, negative and NaN all become -1: entries made with it never count down, so their
    // entities stay refused until the next Reset.
    m_cooldown = cooldown > 0.0f ? cooldown : -1.0f;
    m_hits.clear();
    m_alreadyHit.clear();
    m_alreadyHitCount = 0;
    m_coolingCount = 0;
}

bool KyCollisionHitList::WasAlreadyHit(const KyEntityHandle& entity) const
{
    for (const AlreadyHit& entry : m_alreadyHit)
    {
        if (entry.m_entity.GetIndex() == entity.GetIndex())
            return true;
    }
    return false;
}

int32_t KyCollisionHitList::GetUsedPierce() const
{
    int32_t used = 0;
    for (const AlreadyHit& entry : m_alreadyHit)
        used += Cost(entry.m_pierce);
    return used;
}

int32_t KyCollisionHitList::GetPendingPierce() const
{
    int32_t pending = 0;
    for (const KyCollisionHitRecord& hit : m_hits)
        pending += Cost(hit.m_blockPierce);
    return pending;
}

void KyCollisionHitList::AddHit(const KyCollisionHitRecord& record)
{
    if (record.m_entity.GetIndex() == 0 || WasAlreadyHit(record.m_entity))
        return;
    const int32_t used = GetUsedPierce();
    const int32_t budget = m_maxPierce + 1;
    // The spent total can pass the budget, since the last hit kept may cost more than was left.
    if (used >= budget)
        return;

    if (m_hits.capacity() == 0)
        m_hits = HitLists::Take();
    // After every hit of the same fraction: equal fractions keep arrival order.
    const auto place = std::upper_bound(
        m_hits.begin(), m_hits.end(), record.m_fraction,
        [](float fraction, const KyCollisionHitRecord& hit) { return fraction < hit.m_fraction; });
    m_hits.insert(place, record);

    // Each entity keeps only its nearest hit.
    bool seen = false;
    for (auto it = m_hits.begin(); it != m_hits.end();)
    {
        if (it->m_entity.GetIndex() != record.m_entity.GetIndex())
        {
            ++it;
            continue;
        }
        if (!seen)
        {
            seen = true;
            ++it;
            continue;
        }
        it = m_hits.erase(it);
    }

    // Trim from the far end, keeping the hit that exhausts the budget.
    const int32_t remaining = budget - used;
    int32_t total = GetPendingPierce();
    // With 2 left and costs 1, 1, 1 the last hit goes, as the first two already use up the budget.
    // With costs 1 and 3 the total is 4, below 3 + 2, so the far hit stays: the nearer one leaves
    // room for it to start.
    while (total > remaining && !m_hits.empty())
    {
        const int32_t cost = Cost(m_hits.back().m_blockPierce);
        if (total < cost + remaining)
            break;
        m_hits.pop_back();
        total -= cost;
    }
}

void KyCollisionHitList::CommitHits()
{
    for (const KyCollisionHitRecord& hit : m_hits)
    {
        // A deflected hit is dropped without an entry: it spends no pierce and its entity is not
        // refused later.
        if (!hit.IsOrdinary())
            continue;
        AlreadyHit entry;
        entry.m_entity = hit.m_entity;
        entry.m_pierce = hit.m_blockPierce;
        entry.m_timeLeft = m_cooldown;
        if (m_alreadyHit.capacity() == 0)
            m_alreadyHit = AlreadyHitLists::Take();
        m_alreadyHit.push_back(entry);
        ++m_alreadyHitCount;
        if (entry.m_timeLeft > 0.0f)
            ++m_coolingCount;
    }
    m_hits.clear();
}

const KyCollisionHitRecord* KyCollisionHitList::GetHit(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_hits.size()))
        return nullptr;
    return &m_hits[size_t(index)];
}

void KyCollisionHitList::UpdateCooldowns(float dt)
{
    static_assert(offsetof(KyCollisionHitList, m_coolingCount) + sizeof(m_coolingCount) <= kTickBytes &&
                      offsetof(KyCollisionHitList, m_hits) + sizeof(m_hits) <= kStepBytes,
                  "the fields the passes read lead the list");
    // Most lists have nothing cooling (no cooldown, nothing hit, or every
    // entry already forgotten): their entries are not read.
    if (m_coolingCount == 0 || !(m_cooldown > 0.0f) || !(dt > 0.0f))
        return;
    for (AlreadyHit& entry : m_alreadyHit)
    {
        if (!(entry.m_timeLeft > 0.0f))
            continue;
        entry.m_timeLeft -= dt;
        if (entry.m_timeLeft <= 0.0f)
        {
            // Only the entity is forgotten. The entry keeps its pierce, so GetUsedPierce still
            // counts it and no budget comes back.
            entry.m_entity = KyEntityHandle();
            --m_coolingCount;
        }
    }
}
