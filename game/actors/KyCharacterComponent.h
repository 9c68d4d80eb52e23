#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyCharacterUtils.h"

class KyCriticalSection;

class KyCharacterComponent;

// The ride links, invulnerability and ride permission of a character (player
// aliens, faux aliens and rideable enemies). Other code makes, reads and breaks
// the links only through KyCharacterUtils. The lock guards the handles, the
// ride id, both timers and the state machine's ride permission, and is held
// only around those fields: never while a message is sent, never together with
// another character's lock.
class KyCharacterComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "character";

    explicit KyCharacterComponent(int32_t priority = 0);
    ~KyCharacterComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Enables the hit box exactly when no invulnerability time is left and the
    // state machine does not answer "QueryStateMachineInvulnerability" with 1.
    void UpdateHitBox();

    const KyStringFixed<64>& GetMountClip() const { return m_mountClip; }
    const KyStringFixed<64>& GetCorpseEntity() const { return m_corpseEntity; }
    bool IsRideable() const { return m_rideable; }
    void SetRideable(bool rideable) { m_rideable = rideable; }
    float GetInvulnerableTime() const;
    float GetCannotRideTime() const;
    uint32_t GetRideId() const;

private:
    friend struct KyCharacterUtilsAccess;
    friend KyEntityHandle KyCharacterUtils::GetMount(const KyEntityHandle& entity);
    friend KyEntityHandle KyCharacterUtils::GetRider(const KyEntityHandle& entity);
    friend void KyCharacterUtils::GetRideLinks(const KyEntityHandle& entity, KyEntityHandle& rider,
                                               KyEntityHandle& mount);
    friend KyEntityHandle KyCharacterUtils::GetBottomMount(const KyEntityHandle& entity);
    friend bool KyCharacterUtils::IsInMountChain(const KyEntityHandle& a, const KyEntityHandle& b);
    friend bool KyCharacterUtils::Mount(const KyEntityHandle& rider, const KyEntityHandle& mount);
    friend void KyCharacterUtils::Dismount(const KyEntityHandle& rider, const KyEntityHandle& mount);
    friend void KyCharacterUtils::DetachRider(const KyEntityHandle& mount, const KyEntityHandle& rider);
    friend void KyCharacterUtils::SetRideId(const KyEntityHandle& entity, uint32_t id);
    friend void KyCharacterUtils::RefreshHitBox(const KyEntityHandle& entity);
    friend void KyCharacterUtils::AddInvulnerability(const KyEntityHandle& entity, float seconds, bool refresh);
    friend void KyCharacterUtils::ClearInvulnerability(const KyEntityHandle& entity);
    friend void KyCharacterUtils::SetFlippingDuvev(const KyEntityHandle& entity, bool value);
    friend void KyCharacterUtils::SetGettingFlipped(const KyEntityHandle& entity, bool value);

    int32_t HandleQueryMountRideInfo(KyEntityMessage& message);
    void HandlePostTick(float dt);
    // Raises the invulnerability to the AI director setting when it is above 0.
    void RaiseInvulnerabilityTo(float seconds);

    KyStringFixed<64> m_mountClip;
    KyStringFixed<64> m_corpseEntity;
    bool m_checkStateForContinueRide = false;
    bool m_triggerInvulnerableWhenMounted = true;
    bool m_updateRiderFacing = true;
    bool m_rideable = true;
    std::unique_ptr<KyCriticalSection> m_lock;
    KyEntityHandle m_mount;
    KyEntityHandle m_rider;
    // Whether either link is set: written under the lock after each change of
    // them (NoteLinks), read without it, so that the readers of a character
    // that rides nothing and carries nothing (most of them, asked every tick
    // for every shot) find both empty without taking the lock. Set links are
    // still read under the lock.
    std::atomic<bool> m_linked{false};
    void NoteLinks() { m_linked.store(!m_mount.IsNull() || !m_rider.IsNull(), std::memory_order_release); }
    bool MayHaveLinks() const { return m_linked.load(std::memory_order_acquire); }
    // Whether either timer counts down (is above 0), kept as the links' mark
    // is: the post tick of a character whose timers both rest takes no lock.
    std::atomic<bool> m_timing{false};
    void NoteTimers()
    {
        m_timing.store(m_invulnerableTime > 0.0f || m_cannotRideTime > 0.0f, std::memory_order_release);
    }
    uint32_t m_rideId = 0;
    float m_invulnerableTime = 0.0f;
    float m_cannotRideTime = 0.0f;
    bool m_stateMachineAllowRide = false;
    bool m_flippingDuvev = false;
    bool m_gettingFlipped = false;
};

