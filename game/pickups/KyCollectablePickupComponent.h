#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// The overrides of a collectable pickup with its own XML, messages, removal,
// start and creation snapshot.
#define KY_COLLECTABLE_PICKUP_OVERRIDES                                  \
    bool ReadXml(const tinyxml2::XMLElement* element) override;          \
    int32_t HandleMessage(KyEntityMessage& message) override;            \
    void RemoveEntity() override;                                        \
    void PostInitialize() override;                                      \
    bool HasCreationData() const override { return true; }               \
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;      \
    bool FromSnapshot(KyInputStream& stream) override;

// What the pickups that a player collects by touch share: whether one is
// collected (it goes at the end of the frame) or removed, the play time it
// spawned at (its touch cool-down counts from it), and the answers to a touch,
// to a collection another machine reports and to the end of the frame. Each
// kind gives its own reward in Collect.
class KyCollectablePickupComponent : public KyComponentBase
{
public:
    explicit KyCollectablePickupComponent(int32_t priority) : KyComponentBase(priority) {}

    virtual void Collect(const KyEntityHandle& collector) = 0;

    bool IsCollected() const { return m_collected; }
    bool IsRemoved() const { return m_removed; }

protected:
    // Whether a "Trigger" message may collect: a touch entering a pickup that
    // is neither collected nor removed, after the cool-down.
    bool IsCollectingTouch(const KyEntityMessage& message) const;
    // The touch of a "Trigger" message that may collect: a player (living
    // when requireAlive), or the player riding the toucher, collects, and the
    // other machines are told. kMsgResultNoMatch for a refused toucher,
    // kMsgResultNotHandled without a valid one.
    int32_t CollectOnTouch(const KyEntityMessage& message, bool requireAlive = true);
    // "RemotePickupItem": the named collector collects unless the pickup is
    // collected or removed already.
    int32_t CollectOnRemoteReport(const KyEntityMessage& message);
    // The end of a frame: a collected pickup is marked removed and its owner
    // destroyed. False when it was not collected.
    bool RemoveIfCollected();

    float m_spawnTime = 0.0f;
    bool m_collected = false;
    bool m_removed = false;
};
