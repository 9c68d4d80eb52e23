// Large texts and voice arrive from other machines: random and mutated bytes
// must never make their readers read or write outside the message and the
// buffers they are given (the sanitizer build checks every access), and what
// a reader accepts must hold together.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/PlatformKyNetVoice.h"
#include "net/KyLargeTextMessage.h"
#include "net/KyNetLog.h"
#include "net/KyNetSystemMsgs.h"
#include "platform/online/PlatformOnlineVoice.h"
#include "tests/net/KyNetTestSupport.h"

namespace
{
// Mutates a copy: flipped bytes, a cut or a tail of noise.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed, std::mt19937& random)
{
    std::vector<uint8_t> out = seed;
    switch (random() % 4)
    {
    case 0:
        // Hits one to eight positions. The XOR value is 1 to 255 and never 0, so a single hit does
        // change its byte; the empty check keeps the modulo from dividing by zero.
        for (int i = 0, n = 1 + int(random() % 8); i < n && !out.empty(); ++i)
            out[random() % out.size()] ^= uint8_t(1 + random() % 255);
        break;
    // The + 1 lets the cut keep the whole message or leave nothing, and keeps the divisor above
    // zero for an empty seed.
    case 1: out.resize(random() % (out.size() + 1)); break;
    case 2:
        for (int i = 0, n = int(random() % 64); i < n; ++i)
            out.push_back(uint8_t(random()));
        break;
    default:
        out.resize(random() % 96);
        for (uint8_t& byte : out)
            byte = uint8_t(random());
        break;
    }
    return out;
}

uint32_t FuzzSilence(void*, int16_t*, uint32_t) { return 0; }
}  // namespace

TEST(KyNetReaderFuzz, LargeTextReaderStaysInsideItsBytes)
{
    KyNetTestLog quiet;
    // A fixed seed makes mt19937 give the same sequence in each run, so a failing round can be
    // repeated.
    std::mt19937 random(81);
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t length : {0u, 5u, 300u, 5000u})
    {
        std::string text(length, 'a');
        for (uint32_t i = 0; i < length; ++i)
            text[i] = char('a' + random() % 5);
        uint8_t* message = KyLargeTextMessage::Create(7, text.data(), length);
        ASSERT_NE(message, nullptr);
        // Create returns only a pointer, so the size comes from the message's own header. The
        // bytes are copied before Destroy gives the message back.
        const uint32_t size = KyNetSystemMsg::HeaderSize(KyNetBytes::GetU32(message));
        seeds.emplace_back(message, message + size);
        KyLargeTextMessage::Destroy(message);
    }
    std::vector<uint8_t> out(6000);
    for (int round = 0; round < 20000; ++round)
    {
        // Exact-size heap copies, so that any read past the end is caught.
        const std::vector<uint8_t> bytes = Mutate(seeds[random() % seeds.size()], random);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        // Goes in as the capacity of room and comes back as the text length. Values up to 6999 lie
        // both below and above the 5000 of the longest seed.
        uint32_t length = uint32_t(random() % 7000);
        std::unique_ptr<uint8_t[]> room(new uint8_t[length == 0 ? 1 : length]);
        const bool ok = KyLargeTextMessage::UncompressData(exact.get(), uint32_t(bytes.size()), room.get(), length);
        // An accepted message reports the length stored at byte 4; a refused one reports 0,
        // whatever capacity went in.
        ASSERT_EQ(length, ok ? KyNetBytes::GetU32(exact.get() + 4) : 0u);
        uint32_t textLength = 0;
        const char* text = KyLargeTextMessage::GetText(exact.get(), uint32_t(bytes.size()), textLength);
        if (text)
        {
            ASSERT_EQ(text[textLength], '\0');
        }
    }
    KyLargeTextMessage::ReleaseScratch();
}

TEST(KyNetReaderFuzz, VoiceReaderStaysInsideItsBytes)
{
    KyNetTestLog quiet;
    PlatformOnlineVoice::SetCaptureSource(&FuzzSilence, nullptr);
    PlatformKyNetVoice* voice = PlatformKyNetVoice::CreateInstance();
    voice->RequestBeginVoice(1);
    // Player 7 is marked and 8 is not; the rounds below pick either as the sender.
    voice->MarkPlayerAsActive(7);
    std::mt19937 random(106);
    int16_t samples[600];
    for (int16_t& sample : samples)
        sample = int16_t(random());
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t codec : {PlatformOnlineVoice::kCodecAdpcm, PlatformOnlineVoice::kCodecRaw})
    {
        uint8_t chunk[1024];
        const uint32_t size = PlatformOnlineVoice::Encode(codec, samples, codec == 0 ? 400 : 600, chunk, sizeof(chunk));
        ASSERT_NE(size, 0u);
        // Six header bytes: the message kind at 3 and the chunk size at 4 and 5, low byte first. A
        // chunk of 300 bytes gives 44 and 1, since 1 * 256 + 44 = 300.
        std::vector<uint8_t> msg = {6, 0, 0, PlatformKyNetVoice::kMsgVoiceData, uint8_t(size), uint8_t(size >> 8)};
        msg.insert(msg.end(), chunk, chunk + size);
        seeds.push_back(msg);
    }
    seeds.push_back({4, 0, 0, PlatformKyNetVoice::kMsgKeepAlive});
    uint8_t decoded[PlatformKyNetVoice::kDecodeBytes];
    for (int round = 0; round < 60000; ++round)
    {
        const std::vector<uint8_t> bytes = Mutate(seeds[random() % seeds.size()], random);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        voice->ReceiveVoiceMessage(random() % 2 ? 7 : 8, exact.get(), uint32_t(bytes.size()));
        // Without this check a 4-byte keep-alive would give 4 - 6, which wraps to 4294967294 as
        // uint32_t and would promise the decoder bytes that do not exist.
        if (bytes.size() > 6)
        {
            uint32_t written = 0;
            // The decoder is told of less room than decoded has, possibly 0, and what it reports
            // as written may not exceed that.
            const uint32_t room = uint32_t(random() % sizeof(decoded));
            if (PlatformOnlineVoice::DecompressVoice(exact.get() + 6, uint32_t(bytes.size() - 6), decoded, room,
                                                     &written) == PlatformOnlineVoice::kVoiceOK)
            {
                ASSERT_LE(written, room);
            }
        }
    }
    PlatformKyNetVoice::DestroyInstance();
    PlatformOnlineVoice::Reset();
}
