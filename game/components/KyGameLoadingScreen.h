#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyButtonHelp;
class KyRenderContext;
class KyRenderer;

// The full-screen animated cover shown while the game changes between menus,
// levels and the front end. A kind's clip plays its intro up to the frame
// label "transition_out" and stops there (the screen is covered: callbacks
// with 0); asked to hide, it plays its outro to the last frame (callbacks
// with 1) and the screen is gone. Nested shows are counted and all end with
// the one outro. The hint kind shows one of the localised "ksiHint%u" texts,
// in an order shuffled at start-up, the next one each time it has been hidden.
// Game thread only.
class KyGameLoadingScreen
{
public:
    static constexpr int32_t kKindCount = 4;
    static constexpr uint32_t kMaxHints = 256;

    enum TransitionState : int32_t
    {
        kHidden = 0,
        kTransitionIn = 1,
        kCovered = 2,
        kTransitionOut = 3,
    };

    // One row of the fixed table of kinds.
    struct Kind
    {
        const char* m_name;
        const char* m_clip;
        const char* m_startLabel;
        float m_minimumShownTime;
        bool m_showsHints;
    };
    static const Kind& GetKind(int32_t index);
    // The row of a kind name; -1 for null or an unknown name.
    static int32_t GetKindIndex(const char* name);

    KyGameLoadingScreen();
    ~KyGameLoadingScreen();
    KyGameLoadingScreen(const KyGameLoadingScreen&) = delete;
    KyGameLoadingScreen& operator=(const KyGameLoadingScreen&) = delete;

    // False for a kind above 3 (or below 0).
    bool Show(int32_t kind);
    // The request to hide: remembered when it comes before the screen is
    // covered (and no callback waits), else starts the outro after 1/30 s.
    void UpdateTransition();
    bool IsShowing() const { return m_showCount > 0; }
    int32_t GetShowCount() const { return m_showCount; }
    int32_t GetTransitionState() const { return m_transitionState; }
    int32_t GetCurrentKind() const { return m_kind; }
    bool IsHidePending() const { return m_hidePending; }
    // True when hidden, for a kind without a minimum, or once the kind's
    // minimum time has passed since it was shown.
    bool HasShownLongEnough() const;
    // The button-glyph entity that hints draw their input glyphs with.
    void CreateGlyphItem();
    KyButtonHelp* GetGlyphItem() const { return m_glyphItem; }

    // Called with 0 when the screen is covered, with 1 when it is gone.
    KyCallbackList<int32_t>& GetCallbacks() { return m_callbacks; }

    uint32_t GetHintCount() const { return m_hintCount; }
    // The hash of the hint text id at a place of the shuffled order.
    uint32_t GetHintId(uint32_t index) const { return index < m_hintCount ? m_hintIds[index] : 0u; }
    // The hint number (the %u of "ksiHint%u") at a place of the shuffled order.
    uint32_t GetHintNumber(uint32_t index) const { return index < m_hintCount ? m_hintNumbers[index] : 0u; }
    uint32_t GetHintCounter() const { return m_hintCounter; }
    // The hint the hint kind shows now; 0 when there are no hints.
    uint32_t GetCurrentHintId() const;

    void Tick(float dt);
    void Render(KyRenderer* renderer, KyRenderContext* context);

    // A bar under the cover that fills with the progress of what it covers,
    // 0 to 1 (a first start's graphics timing); a negative value hides it.
    void SetProgress(float progress) { m_progress = progress > 1.0f ? 1.0f : progress; }
    float GetProgress() const { return m_progress; }
    // The bar's place on the 1280 x 720 view (its frame).
    static constexpr float kProgressLeft = 440.0f;
    static constexpr float kProgressRight = 840.0f;
    static constexpr float kProgressTop = 600.0f;
    static constexpr float kProgressBottom = 616.0f;

    // The glyph family of a device name: "gamepad" 1, "keyboard" 2, "mouse" 3,
    // anything else 0.
    static int32_t GetGlyphFamily(const char* deviceName);
    // The hint text's inline glyph (^B(action,device)): the glyph item shows
    // the action's binding of that device family, s x 56 pixels wide at the
    // pen; without a renderer it only measures. The pen moves by the width.
    static void DrawHintGlyph(void* self, KyRenderer* renderer, KyRenderContext* context, const char* action,
                              const char* device, float& penX, float& penY, float scale);
    // The hint line's widest size: font 0 fitted to 880 at scale 1.
    static constexpr float kHintWidth = 880.0f;

private:
    void CollectHints();
    void DrawProgress(KyRenderContext* context, float scaleX, float scaleY) const;
    void FinishOutro();

    KyCallbackList<int32_t> m_callbacks;
    float m_hideDelay = 0.0f;
    float m_shownTime = 0.0f;
    int32_t m_showCount = 0;
    bool m_covered = false;
    bool m_hideRequested = false;
    bool m_hidePending = false;
    int32_t m_kind = -1;
    int32_t m_transitionState = kHidden;
    KyMovieClipHandle m_clips[kKindCount];
    uint32_t m_hintCount = 0;
    uint32_t m_hintIds[kMaxHints] = {};
    uint32_t m_hintNumbers[kMaxHints] = {};
    uint32_t m_hintCounter = 0;
    KyButtonHelp* m_glyphItem = nullptr;
    float m_progress = -1.0f;
};
