#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Writes the sound files of the game's own format for tests and data/: 16-bit
// PCM RIFF WAV and the XML description of an event bank.
namespace KySoundWriter
{
inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A WAV of 16-bit samples (interleaved when channels is 2).
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels = 1)
{
    std::vector<uint8_t> out;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * 2);
    Put16(out, uint16_t(channels * 2));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (int16_t s : samples)
        Put16(out, uint16_t(s));
    return out;
}

// frames of a constant value (a level the mixer output can be checked against).
inline std::vector<int16_t> Constant(size_t frames, int16_t value) { return std::vector<int16_t>(frames, value); }

inline std::vector<int16_t> Sine(size_t frames, uint32_t rate, float hz, float amplitude)
{
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate)));
    return out;
}

struct BankEvent
{
    std::string m_name;
    std::string m_sample;
    bool m_loop = false;
    bool m_sustain = false;
    float m_fadeOut = 0.0f;
    std::string m_parameters;  // <parameter .../> elements as text
};

inline std::string MakeBank(const std::vector<BankEvent>& events)
{
    std::string xml = "<bank>\n";
    for (const BankEvent& e : events)
    {
        xml += "  <event name=\"" + e.m_name + "\" sample=\"" + e.m_sample + "\" loop=\"" + (e.m_loop ? "1" : "0") +
               "\" sustain=\"" + (e.m_sustain ? "1" : "0") + "\" fadeout=\"" + std::to_string(e.m_fadeOut) + "\">" +
               e.m_parameters + "</event>\n";
    }
    return xml + "</bank>\n";
}
}  // namespace KySoundWriter
