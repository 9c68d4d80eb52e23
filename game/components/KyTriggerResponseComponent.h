#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

// Wires a trigger to designer-named messages ("triggerresponse"): on "Trigger"
// it keeps the entities inside and sends the enter, inside or exit message with
// its text parameter, to the entity that entered or left, or (broadcast) to
// every subscriber of the message.
class KyTriggerResponseComponent : public KyComponentBase
{
public:
    // Shots carry one and drop it when they end: the memory of the last ones
    // dropped is kept for the next.
    KY_RECYCLED_BLOCKS(KyTriggerResponseComponent, 2048)
    static constexpr const char* kTypeName = "triggerresponse";

    explicit KyTriggerResponseComponent(int32_t priority = 0);
    ~KyTriggerResponseComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields, the six texts and the broadcast flag (not who is inside).
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // The texts that are not empty, then "broadcast" when set.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    bool SetPropertyString(uint32_t property, const char* text);
    // kMsgResultHandled for a known property, else kMsgResultNotHandled.
    int32_t GetPropertyString(uint32_t property, KyStringFixed<64>& text) const;

    size_t GetInsideCount() const { return m_inside.size(); }

    enum Text : uint32_t
    {
        kEnterMessage,
        kEnterParam,
        kInsideMessage,
        kInsideParam,
        kExitMessage,
        kExitParam,
        kTextCount
    };

private:
    bool IsInside(const KyEntityHandle& other) const;
    void Send(const KyStringFixed<64>& name, const KyStringFixed<64>& param, const KyEntityHandle& other);

    KyStringFixed<64> m_texts[kTextCount];
    bool m_broadcast = false;
    std::vector<KyEntityHandle> m_inside;  // in the order they entered
};
