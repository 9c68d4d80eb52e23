#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemVideo;
class KyMenuItemView;

// One laid-out line block of the credits: its text (a literal or a localised
// string, never owned), where it sits and how tall it is.
struct KyCreditsEntry
{
    const char* m_text = nullptr;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_height = 0.0f;
    float m_extraHeight = 0.0f;
};

// The scrolling credits list: the sections of KyCreditsMenuItemDefs laid out
// from the top down (a heading, then a row of name columns), optionally
// followed by the middleware notice with the video logo under it, rising
// through the item at 50 units a second times the speed factor until the last
// line has left the top. The owner decides what happens then (the options
// page starts it again, the video menu waits for its video).
class KyCreditsMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kMaxEntries = 48;
    static constexpr float kScrollRate = 50.0f;
    static constexpr float kLogoWidth = 224.0f;
    static constexpr float kLogoHeight = 252.0f;
    static constexpr const char* kLogoVideo = "video_bink_logo";

    KyCreditsMenuItem(float width, float height, bool withNotice);
    ~KyCreditsMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    float GetWidth() const override { return m_width; }
    float GetHeight() const override { return m_height; }

    // Makes the logo (with the notice only), lays the entries out and resets the scroll.
    void Configure();
    void SetHeld(bool held) { m_held = held; }
    void SetScrollSpeed(float factor) { m_scrollSpeed = factor; }
    // Back to the start: the first line just below the item's lower edge.
    void ResetScroll();
    // True once the whole list has scrolled out at the top.
    bool IsFinished();
    void ReleaseLogo();
    // Draws only between these screen heights (the page's title and its
    // back button stay clear); without a band, the whole screen.
    void SetDrawBand(float top, float bottom)
    {
        m_bandTop = top;
        m_bandBottom = bottom;
        m_banded = bottom > top;
    }
    // The height of a block of text as the screen font draws it: one line
    // height (at the scale) for each line, the empty one after a closing line
    // feed too, so that blocks laid one under the other never overlap.
    static float BlockHeight(int32_t font, const char* text, float scale);

    int32_t GetEntryCount() const { return m_entryCount; }
    const KyCreditsEntry& GetEntry(int32_t index) const { return m_entries[index]; }
    float GetTotalHeight() const { return m_totalHeight; }
    float GetScrollPosition() const { return m_scrollPosition; }
    KyMenuItemView* GetView() const { return m_view.Get(); }
    KyMenuItemVideo* GetLogo() const { return m_logo.Get(); }

private:
    KyCreditsEntry* AddEntry(const char* text, float x, float y);
    void ConfigureEntries();
    void PlaceView();

    float m_width;
    float m_height;
    float m_scrollSpeed = 1.0f;
    float m_totalHeight = 0.0f;
    float m_scrollPosition = 0.0f;
    KyCreditsEntry m_entries[kMaxEntries];
    int32_t m_entryCount = 0;
    KySmartPointer<KyMenuItemView> m_view;
    KySmartPointer<KyMenuItemVideo> m_logo;
    bool m_held = false;
    bool m_withNotice;
    bool m_banded = false;
    float m_bandTop = 0.0f;
    float m_bandBottom = 0.0f;
};
