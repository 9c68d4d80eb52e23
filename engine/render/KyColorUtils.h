#pragma once

// Conversions between HSV and RGB colours. RGB channels, saturation and value
// are in [0, 1]; hue is in degrees.
namespace KyColorUtils
{
// s and v are clamped to [0, 1]; a saturation of 0 or less gives grey (v, v, v).
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);
// Each channel is clamped to [0, 1]; a grey gives hue 0 and saturation 0.
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v);
}  // namespace KyColorUtils
