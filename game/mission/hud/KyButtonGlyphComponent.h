#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"

class KyButtonHelp;
class KyGameUserManagerBase;

// Shows, inside a clip of its entity's graphic, the glyph of the button bound
// to one input action ("buttonglyph"). With several local players it cycles
// the glyph through their devices, one player every 3 s of level play time, so
// each player sees their own button in turn. Game thread only.
class KyButtonGlyphComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "buttonglyph";
    static constexpr const char* kDefaultButtonClip = "button";
    static constexpr const char* kDefaultExportName = "ui.glyph";
    static constexpr const char* kDefaultInputAction = "Jump";
    // Two of the glyph's own cycles.
    static constexpr float kUserCycleSeconds = 3.0f;

    explicit KyButtonGlyphComponent(int32_t priority = 0);
    ~KyButtonGlyphComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // The base attributes and the texts of "buttonclip", "exportname" and
    // "inputaction"; a missing element keeps the current value.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // The element with the base attributes and each value that differs from
    // its default; false when an element cannot be added.
    bool WriteXml(tinyxml2::XMLElement* element) override;
    // "PostTick" (cycle the glyph's user), "SetProperty" and "GetProperty".
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Destroys the glyph, then makes a new one in the graphic's clip when
    // there is an action, an entity and a graphic component.
    void RebuildGlyph();
    // Shows the device of the local player whose turn it is at that play
    // time; nothing without a glyph, a user manager or a local player.
    void CycleUser(float playTime, const KyGameUserManagerBase* users);

    KyButtonHelp* GetGlyph() const { return m_glyph; }
    const char* GetButtonClip() const { return m_buttonClip.CStr(); }
    const char* GetExportName() const { return m_exportName.CStr(); }
    const char* GetInputAction() const { return m_inputAction.CStr(); }

private:
    friend struct KyButtonGlyphFields;  // the property table names the three texts

    void DestroyGlyph();

    KyStringFixed<64> m_buttonClip;
    KyStringFixed<64> m_exportName;
    KyStringFixed<64> m_inputAction;
    KyButtonHelp* m_glyph = nullptr;
};
