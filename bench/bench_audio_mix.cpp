// Mixing one audio block with 32 sounds playing, beside the raw float add loop
// that the mix's inner work reduces to.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/PlatformMixer.h"

namespace
{
constexpr int32_t kBlock = 512;
constexpr int32_t kSounds = 32;

// Fills a mono sample with a repeatable pattern. The remainder runs from 0 to 199, so values stay
// between -1.00 and 0.99: frame 0 gives -1.00, frame 3 gives (111 - 100) / 100 = 0.11, and frame 6
// wraps to 22 and gives -0.78.
PlatformAudioSample MakeSample(int32_t frames)
{
    PlatformAudioSample sample;
    sample.m_channels = 1;
    sample.m_rate = 44100;
    sample.m_data.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i)
        sample.m_data[size_t(i)] = float((i * 37) % 200 - 100) / 100.0f;
    return sample;
}
}  // namespace

// The game's tree: the master EQ and pan effects (bypassed unless the
// argument enables the EQ), "main" and "sound" below them.
static void BM_MixerBlock32Sounds(benchmark::State& state)
{
    PlatformMixer mixer(48000, kBlock);
    mixer.AddEq(PlatformMixer::kMasterGroup);
    mixer.SetEqGain(PlatformMixer::kMasterGroup, 0, -20.0f);
    mixer.SetEqGain(PlatformMixer::kMasterGroup, 1, 10.0f);
    mixer.SetEqGain(PlatformMixer::kMasterGroup, 2, 10.0f);
    // Argument 0 bypasses the EQ and argument 1 lets it run; the gains are set in both cases, so
    // the two runs differ only in the bypass.
    mixer.SetEqBypass(PlatformMixer::kMasterGroup, state.range(0) == 0);
    mixer.AddPanEffect(PlatformMixer::kMasterGroup);
    const int32_t main = mixer.CreateGroup("main", PlatformMixer::kMasterGroup);
    const int32_t sfx = mixer.CreateGroup("sound", main);
    const uint32_t sound = mixer.CreateSound(MakeSample(48000));
    for (int32_t i = 0; i < kSounds; ++i)
    {
        const uint32_t voice = mixer.Play(sound, sfx, false);
        // The sample's 48000 frames cover fewer than 94 blocks at one frame per output frame, so
        // without looping the voices would run out during a long measurement.
        mixer.SetLoop(voice, true);
        // Pans cycle through -0.5, -0.25, 0, 0.25 and 0.5.
        mixer.SetPan(voice, float(i % 5) / 4.0f - 0.5f);
    }
    std::vector<float> out(size_t(kBlock) * 2);
    for (auto _ : state)
    {
        mixer.Mix(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    // One item is one frame of one sound, 512 * 32 = 16384 per iteration, counted the same way in
    // the raw loop so that the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kBlock * kSounds);
}
BENCHMARK(BM_MixerBlock32Sounds)->ArgName("eq")->Arg(0)->Arg(1);

static void BM_RawFloatAdd32Sounds(benchmark::State& state)
{
    const PlatformAudioSample sample = MakeSample(48000);
    std::vector<float> out(size_t(kBlock) * 2);
    size_t position = 0;
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int32_t s = 0; s < kSounds; ++s)
        {
            // The start is at most 39999, so the last frame read is 39999 + 511 = 40510, inside
            // the 48000 frames.
            const float* in = sample.m_data.data() + (position + size_t(s) * 7) % 40000;
            for (int32_t f = 0; f < kBlock; ++f)
            {
                out[size_t(f) * 2] += in[f] * 0.5f;
                out[size_t(f) * 2 + 1] += in[f] * 0.5f;
            }
        }
        position = (position + kBlock) % 40000;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock * kSounds);
}
BENCHMARK(BM_RawFloatAdd32Sounds);
