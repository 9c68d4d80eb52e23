#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyButtonHelp;
class KyLayerManager;
class KyMovieClipObject;
class KyScreenFontRenderDelegate;

// What a trigger button display shows, read from its XML element.
struct KyTriggerButtonDisplaySettings
{
    KyStringFixed<64> billboardName;
    KyStringFixed<64> billboardFrame;
    KyStringFixed<64> requiredEntity;
    float placeOffsetX = 0.0f;
    float placeOffsetY = 0.0f;
    int32_t placeZ = 1024;
    bool abilityRequired = false;
    float projectileRange = 0.0f;
    float playerMinDist = 1.5f;
    KyStringFixed<64> displayString;
    uint32_t displayStringColor = 0xFFFFFFFFu;
    float displayStringScale = 1.0f;
    float displayStringButtonWidth = 72.0f;
    KyStringFixed<64> inputAction[3];
    KyStringFixed<64> exportName[3];
    KyStringFixed<64> buttonClip[3];
};

// A level prompt on an entity with a trigger volume ("triggerbuttondisplay"):
// while a local player stands in the trigger, a billboard clip above that
// player shows the buttons to press (up to three glyphs, or a localised text
// with glyphs inline). It shows only while the player is not riding, has the
// required relic ability or sees a projectile coming, only while an optional
// named entity is alive, and of players standing close together only the
// leftmost sees it. Game thread only.
class KyTriggerButtonDisplayComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "triggerbuttondisplay";
    static constexpr int32_t kSlotCount = 4;
    static constexpr int32_t kBillboardLayer = 2;
    // The fixtures the projectile check accepts.
    static constexpr uint16_t kProjectileCategory = 0x0200;
    static constexpr uint16_t kProjectileMask = 0x0020;

    struct Slot
    {
        KyEntityHandle player;
        KyMovieClipHandle clip;
        std::vector<KyButtonHelp*> glyphs;
        KyScreenFontRenderDelegate* text = nullptr;
        float inlineGlyphWidth = 72.0f;
    };

    explicit KyTriggerButtonDisplayComponent(int32_t priority = 0);
    ~KyTriggerButtonDisplayComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostInitialize() override;

    // A property by the hash of its name ("BillboardName", "PlaceZ", ...);
    // false for an unknown name.
    bool SetProperty(uint32_t property, const char* value);
    bool GetProperty(uint32_t property, KyStringFixed<64>& out) const;

    // Gives the slot (index 4 or more: none) to the player.
    void AssignBillboard(int32_t slot, const KyEntityHandle& player);
    void ReleaseSlot(int32_t slot);
    // Decides which billboards show this tick.
    void UpdateBillboardVisibility();
    // Whether a projectile within range around the player moves toward it.
    bool IsProjectileApproaching(const KyEntityHandle& player) const;
    // Whether something at (x, y) moving at (vx, vy) comes closer to the centre.
    static bool MovesToward(float centreX, float centreY, float x, float y, float vx, float vy);

    KyTriggerButtonDisplaySettings& Settings() { return m_settings; }
    const Slot& GetSlot(int32_t index) const { return m_slots[index]; }
    KyMovieClipObject* GetSlotClip(int32_t index) const;
    bool IsActive() const { return m_active; }
    // The text's inline-glyph hook (object: the slot): the slot's first glyph
    // shows the named action at the pen, which moves on by the glyph's width.
    static void DrawInlineGlyph(void* object, KyRenderer* renderer, KyRenderContext* context, const char* name,
                                const char* argument, float& penX, float& penY, float scaleX);

private:
    void OnPostTick();
    void OnTrigger(const KyEntityHandle& other, bool leaving);
    void CreateButtonRow(Slot& slot, KyMovieClipObject* clip, int32_t user);
    void CreateText(int32_t slotIndex, KyMovieClipObject* clip, int32_t user);
    static KyButtonHelp* MakeGlyph(const char* exportName, const char* action, int32_t user);
    void Subscribe(bool subscribe);

    KyTriggerButtonDisplaySettings m_settings;
    Slot m_slots[kSlotCount];
    KyLayerManager* m_layerManager = nullptr;
    bool m_active = true;
};
