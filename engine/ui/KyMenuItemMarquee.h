#pragma once

#include <cstdint>

#include "engine/core/KyAABB.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemLabel;
class KyMenuItemView;

// A container that shows content wider than itself by sliding it inside a
// clip rectangle: it measures the content, waits 2 s, slides one unit a tick
// until the far end shows, waits 4 s and starts over. Content outside the
// rectangle is cut by a scissor rectangle (clip mode 0) or by the stencil
// (clip mode 1, three passes of the "ChatStencilState..." states).
class KyMenuItemMarquee : public KyMenuItem
{
public:
    enum State : int32_t
    {
        kStateMeasure = 0,
        kStatePauseStart = 1,
        kStateSlide = 2,
        kStatePauseEnd = 3,
    };
    static constexpr float kStartPause = 2.0f;
    static constexpr float kEndPause = 4.0f;
    static constexpr float kDefaultMargin = 4.0f;

    KyMenuItemMarquee(float width, float height, int32_t clipMode);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetContent(KyMenuItem* item);
    void Restart();
    void SetWidth(float width);
    void SetCustomClip(bool enable, const Math::KyAABB& box);
    void SetAlignment(int32_t alignment) { m_alignment = alignment; }
    void SetTickerMode(bool ticker) { m_ticker = ticker; }
    void SetBackgroundColour(float r, float g, float b, float a)
    {
        m_background[0] = r;
        m_background[1] = g;
        m_background[2] = b;
        m_background[3] = a;
    }

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Update(float dt);

    int32_t GetState() const { return m_state; }
    float GetCurrentOffset() const { return m_current; }
    float GetTargetOffset() const { return m_target; }
    KyMenuItemView* GetContainer() const { return m_container; }
    // The stencil state of a pass (0 write, 1 test, 2 clear) as last selected; -1 none.
    int32_t GetStencilState(int32_t pass) const { return pass >= 0 && pass < 3 ? m_stencil[pass] : -1; }

private:
    void Measure();
    void RenderScissor(KyRenderer* renderer, KyRenderContext* context);
    void RenderStencil(KyRenderer* renderer, KyRenderContext* context);

    int32_t m_state = kStateMeasure;
    KyBounds2D m_clip;
    Math::KyAABB m_customClip;
    KyMenuItemView* m_container = nullptr;
    float m_current = 0.0f;
    float m_target = 0.0f;
    float m_timer = 0.0f;
    float m_margin = kDefaultMargin;
    float m_background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_ticker = false;
    bool m_customClipEnabled = false;
    int32_t m_alignment = 0;
    int32_t m_stencil[3] = {-1, -1, -1};
    int32_t m_clipMode;
};

// A text label that scrolls as a marquee inside a fixed width.
class KyMenuItemMarqueeLabel : public KyMenuItem
{
public:
    KyMenuItemMarqueeLabel(float width, float height, int32_t clipMode);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The same text again changes nothing (the marquee keeps its place).
    void SetText(const char* text);
    void SetLabelScale(float x, float y);
    void SetRenderOverride(uint32_t colour, float size);
    void SetAlignment(int32_t alignment);
    void SetWidth(float width);
    void SetCustomClip(bool enable, const Math::KyAABB& box);
    void Restart();
    KyMenuItemMarquee* GetMarquee() const { return m_marquee; }
    KyMenuItemLabel* GetLabel() const { return m_label; }

private:
    KyMenuItemMarquee* m_marquee = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    KyStringFixed<64> m_text;
};
