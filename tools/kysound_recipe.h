#pragma once

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tools/KySoundWriter.h"

// The game's sounds and music are synthesized from a readable recipe
// (data/audio/sounds.sfx.txt) by kysound. The recipe is a list of blocks:
//
//   # a comment
//   sound <name> <seconds>            one-shot effect, written to sounds/<name>.wav
//     tone <wave> <hz> [<to hz>] <amplitude>   a tone, swept when a second hz is given
//     noise <amplitude> [<hold samples>]       white noise (held for a coarser hiss)
//     env <attack s> <release s>               linear fade in and out of the whole sound
//     decay <per second>                       exponential fall over the whole sound
//   end
//   music <name> <beats per minute> <wave> <amplitude>   looping track, music/<name>.wav
//     notes C4 E4 G4/2 - A#3 ...    a note per beat; "/N" holds it N beats, "-" rests
//   end
//
// Waves are sine, square, saw and triangle. Noise comes from a fixed
// generator seeded by the sound's name, so a recipe always gives the same
// bytes. Output is mono, 16-bit, 22050 Hz.
namespace KySoundRecipe
{
constexpr uint32_t kRate = 22050;
constexpr double kMaxSeconds = 30.0;
constexpr double kPi = 3.14159265358979323846;

enum class Wave
{
    kSine,
    kSquare,
    kSaw,
    kTriangle,
};

struct Layer
{
    bool noise = false;
    Wave wave = Wave::kSine;
    double fromHz = 0.0;
    double toHz = 0.0;
    double amplitude = 0.0;
    int32_t hold = 1;
};

struct Note
{
    double hz = 0.0;  // 0 for a rest
    int32_t beats = 1;
};

struct Entry
{
    std::string name;
    bool music = false;
    double seconds = 0.0;
    std::vector<Layer> layers;
    double attack = 0.0;
    double release = 0.0;
    double decay = 0.0;
    double bpm = 0.0;
    Wave wave = Wave::kSquare;
    double amplitude = 0.0;
    std::vector<Note> notes;
};

inline bool ParseWave(const std::string& text, Wave& wave)
{
    if (text == "sine")
        wave = Wave::kSine;
    else if (text == "square")
        wave = Wave::kSquare;
    else if (text == "saw")
        wave = Wave::kSaw;
    else if (text == "triangle")
        wave = Wave::kTriangle;
    else
        return false;
    return true;
}

// A note name such as C4, F#3 or Bb5 as its frequency (A4 = 440 Hz).
inline bool ParseNote(const std::string& text, double& hz)
{
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G')
        return false;
    int semitone = kSemitone[text[0] - 'A'];
    size_t at = 1;
    if (text[at] == '#')
        ++semitone, ++at;
    else if (text[at] == 'b')
        --semitone, ++at;
    if (at + 1 != text.size() || text[at] < '0' || text[at] > '8')
        return false;
    const int octave = text[at] - '0';
    const int fromA4 = (octave - 4) * 12 + semitone - 9;
    hz = 440.0 * std::pow(2.0, fromA4 / 12.0);
    return true;
}

inline bool ValidName(const std::string& name)
{
    if (name.empty() || name.size() > 48)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Reads a recipe; false with a message naming the line on the first fault.
inline bool Parse(const std::string& text, std::vector<Entry>& entries, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    Entry* open = nullptr;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(lines, line))
    {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        if (word == "sound" || word == "music")
        {
            if (open != nullptr)
                return fail("'" + word + "' inside '" + open->name + "' (missing 'end')");
            Entry entry;
            entry.music = word == "music";
            std::string wave;
            if (entry.music ? !(words >> entry.name >> entry.bpm >> wave >> entry.amplitude)
                            : !(words >> entry.name >> entry.seconds))
                return fail("incomplete '" + word + "' line");
            if (!ValidName(entry.name))
                return fail("bad name '" + entry.name + "' (lower case letters, digits and '_')");
            for (const Entry& other : entries)
                if (other.name == entry.name)
                    return fail("'" + entry.name + "' named twice");
            if (entry.music && (!ParseWave(wave, entry.wave) || !(entry.bpm >= 30.0 && entry.bpm <= 400.0) ||
                                !(entry.amplitude > 0.0 && entry.amplitude <= 1.0)))
                return fail("bad wave, tempo or amplitude");
            if (!entry.music && !(entry.seconds > 0.0 && entry.seconds <= kMaxSeconds))
                return fail("bad length");
            entries.push_back(entry);
            open = &entries.back();
            continue;
        }
        if (open == nullptr)
            return fail("'" + word + "' outside a sound or music block");
        if (word == "end")
        {
            if (open->music ? open->notes.empty() : open->layers.empty())
                return fail("'" + open->name + "' makes no sound");
            open = nullptr;
            continue;
        }
        if (!open->music && word == "tone")
        {
            Layer layer;
            std::string wave;
            std::vector<double> numbers;
            double number = 0.0;
            if (!(words >> wave) || !ParseWave(wave, layer.wave))
                return fail("bad wave");
            while (words >> number)
                numbers.push_back(number);
            if (numbers.size() != 2 && numbers.size() != 3)
                return fail("'tone' takes <wave> <hz> [<to hz>] <amplitude>");
            layer.fromHz = numbers[0];
            layer.toHz = numbers.size() == 3 ? numbers[1] : numbers[0];
            layer.amplitude = numbers.back();
            if (!(layer.fromHz > 0.0 && layer.fromHz < kRate / 2.0 && layer.toHz > 0.0 && layer.toHz < kRate / 2.0) ||
                !(layer.amplitude > 0.0 && layer.amplitude <= 1.0))
                return fail("bad frequency or amplitude");
            open->layers.push_back(layer);
        }
        else if (!open->music && word == "noise")
        {
            Layer layer;
            layer.noise = true;
            if (!(words >> layer.amplitude) || !(layer.amplitude > 0.0 && layer.amplitude <= 1.0))
                return fail("bad noise amplitude");
            if (words >> layer.hold && (layer.hold < 1 || layer.hold > 64))
                return fail("bad noise hold");
            open->layers.push_back(layer);
        }
        else if (!open->music && word == "env")
        {
            if (!(words >> open->attack >> open->release) || !(open->attack >= 0.0 && open->release >= 0.0) ||
                open->attack + open->release > open->seconds)
                return fail("bad envelope");
        }
        else if (!open->music && word == "decay")
        {
            if (!(words >> open->decay) || !(open->decay >= 0.0 && open->decay <= 100.0))
                return fail("bad decay");
        }
        else if (open->music && word == "notes")
        {
            while (words >> word)
            {
                Note note;
                const size_t slash = word.find('/');
                if (slash != std::string::npos)
                {
                    const std::string beats = word.substr(slash + 1);
                    if (beats.empty() || beats.size() > 2 || beats.find_first_not_of("0123456789") != std::string::npos)
                        return fail("bad hold in '" + word + "'");
                    note.beats = std::stoi(beats);
                    word.resize(slash);
                }
                if (note.beats < 1 || (word != "-" && !ParseNote(word, note.hz)))
                    return fail("bad note '" + word + "'");
                open->notes.push_back(note);
            }
        }
        else
            return fail("unknown step '" + word + "'");
        if (std::string rest; words.clear(), words >> rest)
            return fail("unexpected '" + rest + "'");
    }
    if (open != nullptr)
        return fail("'" + open->name + "' has no 'end'");
    for (const Entry& entry : entries)
        if (entry.music)
        {
            int32_t beats = 0;
            for (const Note& note : entry.notes)
                beats += note.beats;
            if (beats * 60.0 / entry.bpm > kMaxSeconds)
                return fail("'" + entry.name + "' is longer than " + std::to_string(int(kMaxSeconds)) + " seconds");
        }
    return true;
}

// One cycle of a wave at phase 0..1, in -1..1.
inline double WaveAt(Wave wave, double phase)
{
    switch (wave)
    {
    case Wave::kSine:
        return std::sin(2.0 * kPi * phase);
    case Wave::kSquare:
        return phase < 0.5 ? 1.0 : -1.0;
    case Wave::kSaw:
        return 2.0 * phase - 1.0;
    case Wave::kTriangle:
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    }
    return 0.0;
}

inline int16_t ToSample(double value)
{
    const double clamped = std::fmax(-1.0, std::fmin(1.0, value));
    return int16_t(std::lround(clamped * 32767.0));
}

// The effect's samples: its layers summed, shaped by the envelope and decay.
inline std::vector<int16_t> RenderSound(const Entry& entry)
{
    const size_t frames = size_t(std::lround(entry.seconds * kRate));
    std::vector<double> mix(frames, 0.0);
    uint32_t seed = 2166136261u;
    for (char c : entry.name)
        seed = (seed ^ uint8_t(c)) * 16777619u;
    for (const Layer& layer : entry.layers)
    {
        double phase = 0.0;
        double held = 0.0;
        for (size_t i = 0; i < frames; ++i)
        {
            if (layer.noise)
            {
                if (i % size_t(layer.hold) == 0)
                {
                    seed = seed * 1664525u + 1013904223u;
                    held = double(seed >> 8) / double(1u << 23) - 1.0;
                }
                mix[i] += layer.amplitude * held;
                continue;
            }
            const double t = frames > 1 ? double(i) / double(frames - 1) : 0.0;
            const double hz = layer.fromHz * std::pow(layer.toHz / layer.fromHz, t);
            mix[i] += layer.amplitude * WaveAt(layer.wave, phase);
            phase += hz / kRate;
            phase -= std::floor(phase);
        }
    }
    std::vector<int16_t> out(frames);
    const double attack = entry.attack * kRate;
    const double release = entry.release * kRate;
    for (size_t i = 0; i < frames; ++i)
    {
        double gain = std::exp(-entry.decay * double(i) / kRate);
        if (attack > 0.0 && double(i) < attack)
            gain *= double(i) / attack;
        const double left = double(frames - 1 - i);
        if (release > 0.0 && left < release)
            gain *= left / release;
        out[i] = ToSample(mix[i] * gain);
    }
    return out;
}

// The track's samples: each note plucked (short attack, gentle fall, a short
// fade before the next) so that the loop joins without a click.
inline std::vector<int16_t> RenderMusic(const Entry& entry)
{
    const double beatFrames = 60.0 / entry.bpm * kRate;
    std::vector<int16_t> out;
    double start = 0.0;
    for (const Note& note : entry.notes)
    {
        const size_t from = size_t(std::lround(start));
        start += beatFrames * note.beats;
        const size_t to = size_t(std::lround(start));
        const double length = double(to - from);
        double phase = 0.0;
        for (size_t i = 0; i < to - from; ++i)
        {
            if (note.hz <= 0.0)
            {
                out.push_back(0);
                continue;
            }
            const double attack = std::fmin(1.0, double(i) / (0.01 * kRate));
            const double fade = std::fmin(1.0, (length - double(i)) / (0.02 * kRate));
            const double fall = std::exp(-1.5 * double(i) / kRate);
            out.push_back(ToSample(entry.amplitude * attack * fade * fall * WaveAt(entry.wave, phase)));
            phase += note.hz / kRate;
            phase -= std::floor(phase);
        }
    }
    return out;
}

// The WAV file of an entry.
inline std::vector<uint8_t> Render(const Entry& entry)
{
    return KySoundWriter::MakeWav(entry.music ? RenderMusic(entry) : RenderSound(entry), kRate, 1);
}

// Where an entry's file goes under data/: music under "music", the rest
// under "sounds" (the folders the audio system loads them from).
inline std::string OutputPath(const Entry& entry)
{
    return std::string(entry.music ? "music/" : "sounds/") + entry.name + ".wav";
}
}  // namespace KySoundRecipe
