#pragma once

#include <cstdint>

#include "engine/core/KyGameTimer.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuItem.h"

// Two digits drawn by a movie clip whose children "ones" and "tens" hold the
// digits 1-9 on frames 1-9 and 0 on their last frame. The clip is made on the
// first positive update and removed when the count has run out.
class KyMenuDigitDisplay
{
public:
    KyMenuDigitDisplay() = default;
    ~KyMenuDigitDisplay() { Release(); }
    KyMenuDigitDisplay(const KyMenuDigitDisplay&) = delete;
    KyMenuDigitDisplay& operator=(const KyMenuDigitDisplay&) = delete;

    void SetClip(const char* name, int32_t startFrame)
    {
        m_name = name != nullptr ? name : "";
        m_startFrame = startFrame;
    }
    // Shows the value's last two digits while remaining is positive. With an
    // owner the clip becomes the owner's display child; without one it is
    // ticked here.
    void Update(float value, float remaining, KyRenderContext* context, KyMenuItem* owner);
    void Release();
    // For owners that keep the clip out of the display tree.
    void RenderAt(float x, float y, float z, KyRenderer* renderer, KyRenderContext* context);
    KyMovieClipObject* GetClip() const { return m_clip.Get(); }

private:
    KyMovieClipHandle m_clip;
    KyStringFixed<64> m_name;
    int32_t m_startFrame = 0;
};

// The remaining seconds of a game timer as two digits. Hidden until the owner
// shows it.
class KyMenuItemCounter : public KyMenuItem
{
public:
    KyMenuItemCounter();
    ~KyMenuItemCounter() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetClip(const char* name, int32_t startFrame) { m_digits.SetClip(name, startFrame); }
    void SetTimer(KyGameTimer* timer) { m_timer = timer; }
    void SetTimeOffset(float offset) { m_timeOffset = offset; }
    KyMenuDigitDisplay& GetDigits() { return m_digits; }

    void Tick(float dt) override;
    void Destroy() override;

private:
    KySmartPointer<KyGameTimer> m_timer;
    KyMenuDigitDisplay m_digits;
    float m_timeOffset = 0.0f;
};
