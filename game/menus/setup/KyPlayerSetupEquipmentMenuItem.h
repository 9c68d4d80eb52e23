#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyPlayerSetupEquipmentPreviewMenuItem;
class KyRenderContext;
class KyRenderer;

// One equipment slot of a player setup panel, drawn on named clips of the
// panel's animation: a box, the item clip with its icon, a preview area, a
// damage-per-second counter, up to 32 attribute clips and a lock. Over them
// ride an equipment preview, a favourite and a for-sale badge and a button
// prompt, each placed where its clip stands in the world; up to three text
// lines are drawn with the screen font at anchors inside the box. The panel
// binds it to its lockbox clip each time it opens the lockbox. A missing clip
// skips its part of the display. Game thread only.
class KyPlayerSetupEquipmentMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kMaxAttributes = 32;
    static constexpr int32_t kTextLineCount = 3;
    // Frames of "selectedcontainer" and "selected".
    static constexpr uint16_t kFrameSelected = 1;
    static constexpr uint16_t kFrameNotSelected = 2;

    struct TextLine
    {
        KyStringFixed<64> text;
        uint32_t colour = 0xFFFFFFFFu;
        // 0: no outline.
        uint32_t effectColour = 0x202020FFu;
    };

    KyPlayerSetupEquipmentMenuItem();
    ~KyPlayerSetupEquipmentMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Binds the slot to the named children of the clip ("%u" in the attribute
    // format takes the index) and remembers their places.
    void Bind(const KyMovieClipRef& clip, const char* box, const char* item, const char* preview, const char* dps,
              const char* attributeFormat, const char* lock);
    // Unbinds: no clip, no names, no subtitle or text lines; the preview reset.
    void Reset();
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsSelected() const { return m_selected; }
    void SetSelectPromptEnabled(bool enabled) { m_showSelectPrompt = enabled; }

    // The per-frame display (also run by Bind).
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

    const KyMovieClipRef& GetBaseClip() const { return m_baseClip; }
    int32_t GetAttributeCount() const { return m_attributeCount; }
    KyMovieClipRef GetBox() const;
    KyMovieClipRef GetItem() const;
    KyMovieClipRef GetLock() const;
    KyMovieClipRef GetDps() const;
    KyMovieClipRef GetAttribute(int32_t index) const;
    KyPlayerSetupEquipmentPreviewMenuItem* GetPreview() const { return m_preview; }
    KyMenuItemImage* GetFavoriteBadge() const { return m_favoriteBadge; }
    KyMenuItemImage* GetForSaleBadge() const { return m_forSaleBadge; }
    KyMenuItemButtonHelp* GetSelectPrompt() const { return m_selectPrompt; }
    // The lines DrawTexts would draw now (at most three).
    int32_t CountShownTexts() const;

private:
    KyMovieClipRef Child(const KyStringFixed<64>& name) const;
    void ShowDps(bool visible);
    void ShowAttributes(bool visible);
    void EaseToTargets();
    void PlaceBadge(KyMenuItemImage* badge, KyMovieClipRef anchor, bool shown);
    void DrawTexts(KyRenderer* renderer, KyRenderContext* context);

    struct Place
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    KyMovieClipRef m_baseClip;
    KyStringFixed<64> m_boxName;
    KyStringFixed<64> m_itemName;
    KyStringFixed<64> m_previewName;
    KyStringFixed<64> m_dpsName;
    KyStringFixed<64> m_attributeFormat;
    KyStringFixed<64> m_lockName;
    Place m_boxHome;
    Place m_itemHome;
    Place m_previewHome;
    Place m_dpsHome;
    Place m_attributeHome[kMaxAttributes];
    Place m_lockHome;
    bool m_selected = false;
    bool m_easeToTargets = false;
    Place m_boxTarget;
    Place m_itemTarget;
    Place m_previewTarget;
    Place m_dpsTarget;
    Place m_attributeTarget[kMaxAttributes];
    Place m_lockTarget;
    uint16_t m_itemFrame = 1;
    uint16_t m_boxFrame = 1;
    uint16_t m_lockFrame = 2;
    bool m_showDps = false;
    uint32_t m_dps = 0;
    int32_t m_attributeCount = 0;
    bool m_showAttributes = false;
    bool m_favorite = false;
    bool m_new = false;
    bool m_forSale = false;
    bool m_misc = false;
    KyStringFixed<64> m_iconLabel;
    KyStringFixed<64> m_attributeLabels[kMaxAttributes];
    KyStringFixed<64> m_anchorNames[kTextLineCount];
    bool m_centreTwoLines = false;
    bool m_showSelectPrompt = false;
    KyStringFixed<64> m_title;
    KyStringFixed<64> m_subtitle;
    TextLine m_textLines[kTextLineCount];
    KyPlayerSetupEquipmentPreviewMenuItem* m_preview = nullptr;
    KyMenuItemImage* m_favoriteBadge = nullptr;
    KyMenuItemImage* m_forSaleBadge = nullptr;
    KySmartPointer<KyMenuItem> m_overlay;
    KyMenuItemButtonHelp* m_selectPrompt = nullptr;
};
