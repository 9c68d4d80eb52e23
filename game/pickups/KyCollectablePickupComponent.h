#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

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
