#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

struct KyColorTransform;
class KyLevelLibrary;

// Gives every graphic of a level entity the tint that the level library keeps
// for the entity's chunk set ("levelcolortint"): the tint at the configured
// index of the set's list, applied when the entity learns its chunk set
// ("InformChunkInfo") and whenever the index changes.
class KyLevelColorTintComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelcolortint";

    explicit KyLevelColorTintComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields and the index.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // "levelcolortint" and, when the index is not negative, "levelchunksetindex".
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // "InformChunkInfo" (set name), "SetProperty"/"GetProperty" "index".
    int32_t HandleMessage(KyEntityMessage& message) override;

    // The tint of that index in the chunk set of that name: multipliers 1 - c
    // and additive terms c x rgb; the identity for an unknown set or index.
    static KyColorTransform ComputeTint(const KyLevelLibrary* library, const char* setName, int32_t index);
    // Sets the tint on the clip of every "graphic" component of the entity.
    void Apply();

    int32_t GetChunkSetIndex() const { return m_index; }
    void SetChunkSetIndex(int32_t index) { m_index = index; }
    const KyStringFixed<64>& GetChunkSetName() const { return m_setName; }
    // The library the tints come from; the design data's when none is set.
    void SetLevelLibrary(const KyLevelLibrary* library) { m_library = library; }

private:
    int32_t m_index = -1;
    KyStringFixed<64> m_setName;
    const KyLevelLibrary* m_library = nullptr;
};
