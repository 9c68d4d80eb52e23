#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/KyAABB.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

// An object a player character picks up and carries ("carryobject"), shown on
// the carrier as a backpack: the objects of carry objectives, bonus pickups
// and checkpoint pickups. The carrier agrees through "PickMeUp"; while nobody
// carries it the object can drive the objective compass and the full-screen
// reminder, and with "usesnapshots" its carried state travels in snapshots.
// A touch pickup is reported to the other machines ("RemotePickupItem"),
// whose copies go to the same carrier, so a machine that does not own the
// object can still take it. When two players take it at once, the owner's
// carrier keeps it: the owner's snapshots name him and the other machines
// follow, their own carrier letting go.
class KyCarryObjectComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "carryobject";
    static constexpr const char* kDefaultPickupSound = "sb_pickup_objective";
    static constexpr const char* kDropSound = "sb_dropoff_objective";
    // The network id written for a carrier that is no entity.
    static constexpr uint32_t kNoCarrier = 0xFFFFFFFFu;

    explicit KyCarryObjectComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Every setting and the bonus and checkpoint flags.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    // Serial, state (bit 0 carried, bit 1 pickup enabled) and, carried and
    // attached, the carrier's network id: 6 bytes at most.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // "PickMeUp" to the character, then attaches; false when the character
    // refuses or the object cannot be attached (it then stays lying).
    bool PickUp(const KyEntityHandle& character, bool inform, bool pass);
    bool AttachToCharacter(const KyEntityHandle& character);
    bool Drop(bool enablePickup);

    bool IsCarried() const { return m_carried; }
    bool IsPickupEnabled() const { return m_enablePickup; }
    // The carry objective switches touch pickup off for objects it hands out
    // itself (one per player).
    void SetPickupEnabled(bool enabled) { m_enablePickup = enabled; }
    // The objective's pickup particle, handed to the object it spawned.
    void SetPickupParticle(const char* name) { m_pickupParticle = name; }
    const KyStringFixed<64>& GetPickupParticle() const { return m_pickupParticle; }
    // Seconds during which a touch pickup made here stands against the
    // owner's snapshots that still show the object lying (written before the
    // owner heard of the pickup); the owner's report of a carrier ends it sooner.
    static constexpr float kOwnerHearsPickupSeconds = 1.0f;
    bool IsBonus() const { return m_bonus; }
    bool IsCheckpoint() const { return m_checkpoint; }
    float GetDisablePickupTime() const { return m_disablePickupTime; }

private:
    int32_t HandleTrigger(KyEntityMessage& message);
    int32_t HandleRemotePickup(const KyEntityMessage& message);
    // A snapshot's drop: the carriers let go ("RequestDropMe"), so none of
    // them goes on believing it holds the object, and the object lies again
    // in the level where its carrier stood.
    void DropFromCarriers(bool enablePickup);
    // The owner's snapshot names who carries the object; when that is not the
    // carrier here, the owner's word stands: the carrier here lets go and the
    // named one takes it (a character unknown here changes nothing).
    void FollowOwnersCarrier(uint32_t carrierId);
    void PostTickStep(float dt, bool paused);
    void BroadcastCompass(bool active, int32_t visibility);
    void ClearCompass();

    KyStringFixed<64> m_backpackFrame;
    KyStringFixed<64> m_backpackTrail;
    int32_t m_backpackSlow = 0;
    bool m_dropOnKnockdown = false;
    float m_dropDisablePickupTime = 0.0f;
    float m_initialDisablePickupTime = 0.0f;
    bool m_enablePickup = true;
    KyStringFixed<64> m_pickupSound;
    KyStringFixed<64> m_pickupParticle;
    bool m_showCompass = false;
    bool m_showReminder = false;
    bool m_attachObject = true;
    bool m_giveAllPlayers = false;
    bool m_useSnapshots = false;

    bool m_bonus = false;
    bool m_checkpoint = false;
    bool m_carried = false;
    bool m_changed = false;
    std::atomic<bool> m_hurtPending{false};
    float m_disablePickupTime = 0.0f;
    float m_awaitingOwnerTime = 0.0f;
    Math::KyAABB m_localBounds;
};
