#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyMovieClipRef.h"

// Shows a currency amount on a digit counter clip (its "ones" .. digits and
// its "coinanim") and counts it from one amount to another over time, up or
// down, always ending on the target. A plain value kept by its owner, who
// calls Update every frame. Game thread only.
class KyCurrencyCounter
{
public:
    // The counter clip is found below the base clip by the dotted path.
    void Bind(const KyMovieClipRef& base, const char* path);
    // Shows the value at once unless a count runs; the second number (the
    // counter's small figure) is kept either way.
    void SetValue(uint64_t value, uint64_t second);
    // Counts from one amount to the other, holding the first for delay
    // seconds and reaching the second at duration seconds; nothing without a
    // duration.
    void CountTo(uint64_t from, uint64_t to, float duration, float delay);
    void Stop();
    void Update(float dt);

    bool IsCounting() const { return m_counting; }
    // The amount the count shows after elapsed seconds.
    static uint64_t ValueAt(uint64_t from, uint64_t to, float elapsed, float duration, float delay);
    uint64_t GetShownValue() const { return m_shown; }
    uint64_t GetSecondValue() const { return m_second; }

private:
    void Show(uint64_t value, bool settle);
    KyMovieClipRef Counter() const;

    KyMovieClipRef m_baseClip;
    KyStringFixed<64> m_counterPath;
    uint64_t m_from = 0;
    uint64_t m_to = 0;
    bool m_counting = false;
    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
    float m_delay = 0.0f;
    uint64_t m_second = 0;
    uint64_t m_shown = 0;
};
