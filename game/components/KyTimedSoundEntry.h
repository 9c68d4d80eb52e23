#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}

// One sound a behaviour may ask for: the sound bank to pick from, the delay
// from the request to its start, the chance that a request plays it and the
// priority against the sound the behaviour started last. An empty name never
// plays.
struct KyTimedSoundEntry
{
    KyStringFixed<64> sound;
    float time = 0.0f;
    float chance = 1.0f;
    uint32_t priority = 0;
};

namespace KySerialize
{
// Fills the entry from the first child of the node named name (exact case):
// its "sound" text, then the optional "time", "chance" (floats) and "priority"
// (unsigned) children; a value that does not convert is left as it was. True
// when the element was found and gave a non-empty sound name; a missing
// "sound" child is logged, a missing element is not.
bool FromXML(const tinyxml2::XMLElement* node, const char* name, KyTimedSoundEntry& entry);
}  // namespace KySerialize
