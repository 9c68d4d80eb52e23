#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyComponentBase.h"

class KyEntityMessage;

// The end-of-frame "PostTick" message that components subscribe to for work
// after every entity has ticked.
namespace KyPostTick
{
// Subscribes (or unsubscribes) the component's entity; nothing without an
// entity manager or an entity.
void Subscribe(const KyComponentBase& component, bool on);
// Whether an earlier receiver has already covered this post tick (the
// message's boolean result).
bool IsCovered(const KyEntityMessage& message);
}  // namespace KyPostTick

// Destroys its entity once the entity's graphic has left the display tree ("onetime").
class KyOneTimeComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "onetime";
    explicit KyOneTimeComponent(int32_t priority = 0) : KyComponentBase(priority) { SetTickEnabled(false); }
    KY_RECYCLED_BLOCKS(KyOneTimeComponent, 2048)
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
};
