#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

// Sets up to eight nested clips of the entity's graphic once at start-up
// ("graphicadjustment"), each on a fixed frame or a random one (for example
// to pick random decorations of a prop).
class KyGraphicAdjustmentComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "graphicadjustment";
    static constexpr int32_t kEntryCount = 8;
    static constexpr int32_t kPlayModeNone = 6;

    struct Entry
    {
        KyStringFixed<64> path;
        int32_t playMode = kPlayModeNone;
        uint16_t frame = 1;
    };

    explicit KyGraphicAdjustmentComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields and the eight entries.
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "playbackclip" elements; those without "instancename" or
    // "instanceplayback" are skipped, those after the eighth stored ignored.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Applies the entries to the graphic's clips, then stops ticking.
    void PostInitialize() override;

    // "instancename<i>", "instanceplayback<i>" or "frame<i>" (i 0..7); false
    // for any other name.
    bool SetProperty(const char* name, const char* value);
    const Entry& GetEntry(int32_t index) const { return m_entries[index]; }

private:
    Entry m_entries[kEntryCount];
};
