// The per-packet paths of voice chat and large texts, each beside the
// reference it is measured against ("vs_reference", see KyBenchRatio.h):
// - voice: encoding and decoding 20 ms of sound (220 samples at 11000 per
//   second) with the project's codec, beside copying the same samples raw;
// - large texts: wrapping a 1 MiB profile into one message and reading it
//   back, beside zlib's compress2 (level 9) and uncompress of the same text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/KyBenchData.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KyAssert.h"
#include "net/KyLargeTextMessage.h"
#include "net/KyNetLog.h"
#include "net/KyNetSystemMsgs.h"
#include "platform/online/PlatformOnlineVoice.h"

namespace
{
constexpr uint32_t kVoiceFrameSamples = 220;

std::vector<int16_t> VoiceFrame()
{
    std::vector<int16_t> samples(kVoiceFrameSamples);
    // The two waves add up to at most 8000 either way, well inside int16_t, so the cast cannot
    // overflow. The formula has no random part, so copying, encoding and decoding all work on the
    // same samples.
    for (uint32_t i = 0; i < kVoiceFrameSamples; ++i)
        samples[i] = int16_t(6000.0 * std::sin(i * 0.25) + 2000.0 * std::sin(i * 0.031));
    return samples;
}

void BM_VoiceFrameCopyReference(benchmark::State& state)
{
    const std::vector<int16_t> samples = VoiceFrame();
    uint8_t out[1024];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // size() counts samples, so it is scaled to bytes: 220 * 2 = 440, which fits in the 1024
        // of out.
        std::memcpy(out, samples.data(), samples.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // Both the encoding and the decoding below report against this one entry, so it has to be
    // recorded before them.
    KyBenchRatio::RecordReference("voiceframe", state, clock);
}
BENCHMARK(BM_VoiceFrameCopyReference);

void BM_VoiceEncodeFrame(benchmark::State& state)
{
    const std::vector<int16_t> samples = VoiceFrame();
    uint8_t out[1024];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlatformOnlineVoice::Encode(PlatformOnlineVoice::kCodecAdpcm, samples.data(),
                                                             kVoiceFrameSamples, out, sizeof(out)));
    KyBenchRatio::ReportRatio("voiceframe", state, clock);
}
BENCHMARK(BM_VoiceEncodeFrame);

void BM_VoiceDecodeFrame(benchmark::State& state)
{
    const std::vector<int16_t> samples = VoiceFrame();
    uint8_t chunk[1024];
    // Encoded once before the clock starts, so the loop times decoding alone. The returned size,
    // not the buffer's 1024, tells the decoder where the chunk ends.
    const uint32_t size = PlatformOnlineVoice::Encode(PlatformOnlineVoice::kCodecAdpcm, samples.data(),
                                                      kVoiceFrameSamples, chunk, sizeof(chunk));
    // Room for 50 raw frames of 440 bytes. Being static keeps it off the stack.
    static uint8_t out[22000];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        uint32_t written = 0;
        benchmark::DoNotOptimize(PlatformOnlineVoice::DecompressVoice(chunk, size, out, sizeof(out), &written));
    }
    KyBenchRatio::ReportRatio("voiceframe", state, clock);
}
BENCHMARK(BM_VoiceDecodeFrame);

void BM_ZlibProfileReference(benchmark::State& state)
{
    const std::string text = KyBenchData::ProfileText(size_t(state.range(0)));
    // compressBound gives zlib's worst case, so compress2 has room even for text that does not
    // shrink.
    std::vector<uint8_t> packed(compressBound(uLong(text.size())));
    std::vector<uint8_t> back(text.size());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // zlib takes the capacity in this variable and returns the used size in it. It is set anew
        // in each pass, or the next call would take the last packed size for its capacity.
        uLongf packedSize = uLongf(packed.size());
        compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
        // The same in-and-out rule holds here: the capacity is exactly the text's length, which is
        // all that unpacking needs.
        uLongf backSize = uLongf(back.size());
        benchmark::DoNotOptimize(uncompress(back.data(), &backSize, packed.data(), packedSize));
    }
    KyBenchRatio::RecordReference("profile", state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The argument, 1048576, arrives as state.range(0). The large text benchmark must use the same
// one, or the ratio would compare texts of different sizes.
BENCHMARK(BM_ZlibProfileReference)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_LargeTextProfile(benchmark::State& state)
{
    KyGameThread::SetCurrent();
    const std::string text = KyBenchData::ProfileText(size_t(state.range(0)));
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The message belongs to this loop until Destroy. Without that call each pass would leave
        // one more behind.
        uint8_t* message = KyLargeTextMessage::Create(9, text.data(), uint32_t(text.size()));
        uint32_t length = 0;
        // The text lies behind a header whose size is worked out from the message's first 32-bit
        // value. It is read before Destroy, while the message still exists.
        benchmark::DoNotOptimize(KyLargeTextMessage::GetText(
            message, KyNetSystemMsg::HeaderSize(KyNetBytes::GetU32(message)), length));
        KyLargeTextMessage::Destroy(message);
    }
    KyBenchRatio::ReportRatio("profile", state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
    // Called once after the ratio is reported, so releasing the scratch memory is not part of the
    // measured time.
    KyLargeTextMessage::ReleaseScratch();
}
BENCHMARK(BM_LargeTextProfile)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
}  // namespace
