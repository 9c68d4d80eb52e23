#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

class KyGraphicComponent;

// Maps entity messages to frame labels of the entity's graphic
// ("graphicanimator"): a configured message moves the graphic's clip to its
// label, and a "gotoandstop" entry watches a nested clip and moves on to a
// follow-up label when that clip reaches its last frame.
class KyGraphicAnimatorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "graphicanimator";
    static constexpr int32_t kEndNone = -1;
    static constexpr int32_t kEndLoop = 0;
    static constexpr int32_t kEndGotoAndStop = 1;

    struct EndBehaviorData
    {
        int32_t type = kEndNone;
        KyStringFixed<64> param;
        // "param0" and "type" ("loop", "gotoandstop"; anything else is logged
        // and leaves no end behaviour). Always true.
        bool FromXML(const tinyxml2::XMLElement* element);
    };

    struct Entry
    {
        KyHash message = KyHash::FromValue(0xFFFFFFFFu);
        KyStringFixed<64> label;
        KyStringFixed<64> instance;
        EndBehaviorData end;
    };

    explicit KyGraphicAnimatorComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields, the entries and the current index.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "frames" / "frame" entries, in order.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Ends a current "gotoandstop" entry once its watched clip is at its end.
    void Tick(float dt) override;
    // A message of an entry (first match) moves the clip to its label.
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Takes the entity's first graphic component.
    void PostInitialize() override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    int32_t GetCurrentIndex() const { return m_current; }

private:
    KyGraphicComponent* m_graphic = nullptr;
    std::vector<Entry> m_entries;
    int32_t m_current = -1;
};
