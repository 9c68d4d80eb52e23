#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySingleton.h"

class KyNetPlayerRoleMgr;
class KyNetP2PBase;

// Places the host promised to joining users of other machines: each holds a
// place (and a place of its role) for 18 seconds until its machine claims it.
// Also owns the table of session user indices (1-6) in use, shared by
// reservations and players.
class KyNetReservationMgr
{
public:
    static constexpr float kReservationSeconds = 18.0f;
    static constexpr int32_t kMaxSessionIds = 6;

    struct Reservation
    {
        float timeLeft = 0.0f;
        int32_t localUserIndex = 0;
        uint64_t onlineId = 0;
        uint64_t memberId = 0;  // the machine the place was promised to (0: any)
        int32_t roleType = -1;
        uint8_t roleCount = 1;
        uint8_t sessionUserIndex = 0;
        uint8_t flags = 0x02;  // bit 0 active, bit 1 expired
        bool IsActive() const { return (flags & 1) != 0; }
    };

    KyNetReservationMgr();
    virtual ~KyNetReservationMgr();
    virtual int32_t GetReservationCount() const;
    virtual void ClearAllReservations();
    virtual void OnRequestReservation(uint64_t) {}
    virtual void OnClaimReservation(uint64_t) {}

    void Init(int32_t capacity, KyNetPlayerRoleMgr* roleMgr);
    int32_t RequestReservation(uint64_t onlineId, int32_t localUserIndex, int32_t roleType, uint8_t roleCount,
                               uint8_t sessionUserIndex, uint64_t memberId = 0);
    // Only the machine a place was promised to claims it (memberId 0: any).
    int32_t ClaimReservation(uint64_t onlineId, int32_t localUserIndex, uint8_t& outSessionUserIndex,
                             uint64_t memberId = 0);
    Reservation* FindReservation(uint64_t onlineId, int32_t localUserIndex);
    // Whether some active place for this online id was promised to another
    // machine than memberId.
    bool IsHeldByAnotherMachine(uint64_t onlineId, uint64_t memberId) const;
    void CountReservationRoles();
    void Update(float seconds);
    int32_t GetNextAvailableSessionId(uint8_t& outIndex);
    int32_t SetSessionId(uint32_t index);
    int32_t ClearSessionId(uint32_t index);
    bool IsSessionIdInUse(uint32_t index) const;
    static void ExpiredReservationCB(Reservation& reservation);

    // The transport whose peer an expired reservation drops.
    void SetTransport(KyNetP2PBase* transport) { m_transport = transport; }
    int32_t GetCapacity() const { return m_capacity; }
    const std::vector<Reservation>& GetReservations() const { return m_reservations; }

private:
    int32_t m_capacity = 0;
    uint8_t m_sessionIds[kMaxSessionIds] = {};
    std::vector<Reservation> m_reservations;
    KyNetPlayerRoleMgr* m_roleMgr = nullptr;
    KyNetP2PBase* m_transport = nullptr;
};

// The process-wide manager.
class PlatformKyNetReservationMgr : public KyNetReservationMgr, public KySingleton<PlatformKyNetReservationMgr>
{
};
