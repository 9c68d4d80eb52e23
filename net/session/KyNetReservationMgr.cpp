/*
 * Holds places for users who are about to join and hands out session user indices. A request fills
 * a free slot; a claim frees it and returns its index, while a slot left unclaimed runs out in
 * Update, which drops the peer and gives the index back. The slots are allocated once and reused,
 * so pointers into them stay good for the life of the manager. Role places are booked at the
 * request and booked again after each recount by the session.
 */
#include "net/session/KyNetReservationMgr.h"

#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/session/KyNetPlayerRoleMgr.h"

namespace
{
// The manager constructed last; the static expiry callback reaches its transport and index table
// through it.
KyNetReservationMgr* g_instance = nullptr;
}

KyNetReservationMgr::KyNetReservationMgr() { g_instance = this; }

KyNetReservationMgr::~KyNetReservationMgr()
{
    // A manager constructed later may have taken over the pointer, which then has to stay.
    if (g_instance == this)
        g_instance = nullptr;
}

int32_t KyNetReservationMgr::GetReservationCount() const
{
    int32_t count = 0;
    for (const Reservation& r : m_reservations)
        count += r.IsActive() ? 1 : 0;
    return count;
}

void KyNetReservationMgr::ClearAllReservations()
{
    // Only the active bit goes. The role places of these slots become free at the next recount.
    for (Reservation& r : m_reservations)
        r.flags &= uint8_t(~1);
}

void KyNetReservationMgr::Init(int32_t capacity, KyNetPlayerRoleMgr* roleMgr)
{
    // The first call with a positive capacity fixes the number of slots; later calls change only
    // the role manager.
    if (m_reservations.empty() && capacity > 0)
    {
        m_capacity = capacity;
        m_reservations.assign(size_t(capacity), Reservation());
    }
    m_roleMgr = roleMgr;
}

// Answers 0 when a slot was filled and 1 when refused: all places taken, the user already holding
// one, or no room in the role type. One user means an online id together with a local user index,
// so two users of one account need two places.
int32_t KyNetReservationMgr::RequestReservation(uint64_t onlineId, int32_t localUserIndex, int32_t roleType,
                                                uint8_t roleCount, uint8_t sessionUserIndex, uint64_t memberId)
{
    OnRequestReservation(onlineId);
    bool refused = GetReservationCount() >= m_capacity || FindReservation(onlineId, localUserIndex) != nullptr;
    if (!refused && m_roleMgr)
    {
        if (!m_roleMgr->CanAddToRoleType(roleType, roleCount))
            refused = true;
        else
            m_roleMgr->IncrementRoleType(roleType, roleCount);
    }
    if (!refused)
    {
        // A free slot exists here, because fewer are active than the capacity, which equals the
        // number of slots.
        for (Reservation& r : m_reservations)
            if (!r.IsActive())
            {
                r.onlineId = onlineId;
                r.memberId = memberId;
                r.localUserIndex = localUserIndex;
                r.roleType = roleType;
                r.roleCount = roleCount;
                r.sessionUserIndex = sessionUserIndex;
                r.timeLeft = kReservationSeconds;
                // Writes the whole byte: an expired bit left from earlier use would make Update
                // skip the slot.
                r.flags = 1;
                return 0;
            }
    }
    KYNET_LOG(kLogWarning, "Failed to request reservation for user index %d session id %d", localUserIndex,
              int(sessionUserIndex));
    return 1;
}

int32_t KyNetReservationMgr::ClaimReservation(uint64_t onlineId, int32_t localUserIndex, uint8_t& outIndex,
                                              uint64_t memberId)
{
    OnClaimReservation(onlineId);
    // 0 is no valid index, so a failed claim cannot be taken for a place.
    outIndex = 0;
    Reservation* r = FindReservation(onlineId, localUserIndex);
    // The machines are compared only when both ids are known: a place promised to 7 is refused to
    // 9 but given to 7 or to 0.
    if (r == nullptr || (memberId != 0 && r->memberId != 0 && r->memberId != memberId))
        return 1;
    // The slot becomes free, but the index stays marked as used, since it passes to the claiming
    // player.
    r->flags &= uint8_t(~1);
    outIndex = r->sessionUserIndex;
    return 0;
}

KyNetReservationMgr::Reservation* KyNetReservationMgr::FindReservation(uint64_t onlineId, int32_t localUserIndex)
{
    for (Reservation& r : m_reservations)
        if (r.IsActive() && r.onlineId == onlineId && r.localUserIndex == localUserIndex)
            return &r;
    return nullptr;
}

// The local user index plays no part: one active place of the online id with a different member id
// is enough.
bool KyNetReservationMgr::IsHeldByAnotherMachine(uint64_t onlineId, uint64_t memberId) const
{
    for (const Reservation& r : m_reservations)
        if (r.IsActive() && r.onlineId == onlineId && r.memberId != memberId)
            return true;
    return false;
}

// Has to follow a reset of the role counts, as in the session's RecountRoles; otherwise the places
// are counted twice.
void KyNetReservationMgr::CountReservationRoles()
{
    if (m_roleMgr == nullptr)
        return;
    for (const Reservation& r : m_reservations)
        if (r.IsActive())
            m_roleMgr->IncrementRoleType(r.roleType, r.roleCount);
}

void KyNetReservationMgr::Update(float seconds)
{
    for (Reservation& r : m_reservations)
    {
        if (!r.IsActive() || (r.flags & 2))
            continue;
        r.timeLeft -= seconds;
        if (r.timeLeft <= 0.0f)
        {
            // The slot turns inactive before the callback, so each reservation expires once. Its
            // other fields stay readable for the callback.
            r.flags = 2;
            ExpiredReservationCB(r);
        }
    }
}

void KyNetReservationMgr::ExpiredReservationCB(Reservation& reservation)
{
    KYNET_LOG(kLogStatus, "Reservation has expired");
    if (g_instance == nullptr)
        return;
    if (g_instance->m_transport)
        g_instance->m_transport->DeactivateByRemoteId(reservation.onlineId);
    g_instance->ClearSessionId(reservation.sessionUserIndex);
}

int32_t KyNetReservationMgr::GetNextAvailableSessionId(uint8_t& outIndex)
{
    outIndex = 0;
    // The lowest free index is taken: with 1 and 3 in use, entry 1 is free and the answer is 2.
    for (int32_t i = 0; i < kMaxSessionIds; ++i)
        if (m_sessionIds[i] == 0)
        {
            m_sessionIds[i] = uint8_t(i + 1);
            outIndex = uint8_t(i + 1);
            return 0;
        }
    KYNET_LOG(kLogError, "Cannot find a free session id");
    return 1;
}

// Marks an index that was chosen elsewhere as used; marking it again changes nothing.
int32_t KyNetReservationMgr::SetSessionId(uint32_t index)
{
    if (index < 1 || index > uint32_t(kMaxSessionIds))
    {
        KYNET_LOG(kLogError, "Out of range session id %d", int(index));
        return 1;
    }
    m_sessionIds[index - 1] = uint8_t(index);
    return 0;
}

int32_t KyNetReservationMgr::ClearSessionId(uint32_t index)
{
    // Refusing 0 also keeps index - 1 from wrapping round to a position far outside the table.
    if (index < 1 || index > uint32_t(kMaxSessionIds))
    {
        KYNET_LOG(kLogError, "Out of range session id %d", int(index));
        return 1;
    }
    m_sessionIds[index - 1] = 0;
    return 0;
}

bool KyNetReservationMgr::IsSessionIdInUse(uint32_t index) const
{
    // The range tests come first, as they guard the array access.
    return index >= 1 && index <= uint32_t(kMaxSessionIds) && m_sessionIds[index - 1] != 0;
}
