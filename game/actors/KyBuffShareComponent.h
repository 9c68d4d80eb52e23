#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// Shares a buff with whatever enters its trigger area ("buffshare"):
// "Player.InvokeBuff" on entering, and off again on leaving or when the
// sharing entity goes. The buff is named by the XML child "buffname", since
// nothing else names it.
class KyBuffShareComponent : public KyComponentBase
{
public:
    // Shots carry one and drop it when they end: the memory of the last ones
    // dropped is kept for the next.
    KY_RECYCLED_BLOCKS(KyBuffShareComponent, 2048)
    static constexpr const char* kTypeName = "buffshare";

    explicit KyBuffShareComponent(int32_t priority = 0);
    ~KyBuffShareComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;

    void SetBuffName(const char* name) { m_buffName = name; }
    const KyStringFixed<64>& GetBuffName() const { return m_buffName; }
    const std::vector<KyEntityHandle>& GetInside() const { return m_inside; }

private:
    bool InvokeBuff(const KyEntityHandle& entity, bool on);
    void Share(const KyEntityHandle& other, bool leaving);

    std::vector<KyEntityHandle> m_inside;
    KyStringFixed<64> m_buffName;
};
