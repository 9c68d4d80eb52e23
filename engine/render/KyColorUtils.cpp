/*
 * Converts colours between RGB and HSV by splitting the hue circle into six sectors of 60 degrees.
 */
#include "engine/render/KyColorUtils.h"

#include <algorithm>

namespace
{
float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
}  // namespace

namespace KyColorUtils
{
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    s = Clamp01(s);
    v = Clamp01(v);
    if (s <= 0.0f)
    {
        r = g = b = v;
        return;
    }
    // Hues from 360 up become 0 rather than wrapping, so 400 gives red, not 40.
    if (h >= 360.0f)
        h = 0.0f;
    h /= 60.0f;
    // The whole part picks the sector, the fraction the place in it. Hue 90 at full saturation and
    // value gives i = 1, f = 0.5 and the colour (0.5, 1, 0).
    const int i = int(h);
    const float f = h - float(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    switch (i)
    {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
    }
}

void RgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    r = Clamp01(r);
    g = Clamp01(g);
    b = Clamp01(b);
    const float largest = std::max({r, g, b});
    const float smallest = std::min({r, g, b});
    v = largest;
    const float d = largest - smallest;
    // Also keeps black from dividing by a zero v below.
    if (d < 0.00001f)
    {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    s = d / v;
    if (r == largest)
        h = 60.0f * ((g - b) / d);
    else if (g == largest)
        h = 60.0f * ((b - r) / d + 2.0f);
    else
        h = 60.0f * ((r - g) / d + 4.0f);
    // Red largest with more blue than green gives a negative hue: (1, 0, 0.5) yields -30, stored
    // as 330.
    if (h < 0.0f)
        h += 360.0f;
}
}  // namespace KyColorUtils
