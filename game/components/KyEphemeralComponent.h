#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyComponentBase.h"

// Marks its entity ("ephemeral") as disposable: it destroys itself when
// "DestroyEphemeral" is broadcast (a level section starting, a mission step).
class KyEphemeralComponent : public KyComponentBase
{
public:
    // Made and deleted in bursts with the projectiles: the memory of the
    // last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyEphemeralComponent, 2048)

    static constexpr const char* kTypeName = "ephemeral";

    explicit KyEphemeralComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }
    void RemoveEntity() override;
    void PostInitialize() override;
};

namespace KyEphemeralMessage
{
// "DestroyEphemeral" to every subscriber.
void DestroyEphemeral();
}  // namespace KyEphemeralMessage
