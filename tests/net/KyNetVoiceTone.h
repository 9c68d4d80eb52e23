#pragma once

// A machine's microphone in the voice tests: a sine tone at 11 kHz, as much
// of it as the test has made ready (the test adds to ready each frame).
#include <cmath>
#include <cstdint>

struct KyNetVoiceTone
{
    double frequency = 440.0;
    uint32_t next = 0;
    uint32_t ready = 0;
    // The capture source of the online platform's voice.
    static uint32_t Capture(void* self, int16_t* out, uint32_t capacity)
    {
        KyNetVoiceTone& tone = *static_cast<KyNetVoiceTone*>(self);
        const uint32_t count = capacity < tone.ready ? capacity : tone.ready;
        tone.ready -= count;
        for (uint32_t i = 0; i < count; ++i, ++tone.next)
            out[i] = int16_t(7000.0 * std::sin(2.0 * 3.14159265358979 * tone.frequency * tone.next / 11000.0));
        return count;
    }
};
