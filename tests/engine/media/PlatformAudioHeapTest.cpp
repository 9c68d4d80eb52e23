/*
 * Checks the fixed-size heap that audio memory comes from while it is installed. Creating the heap
 * redirects PlatformAudioMemory to it; destroying it restores the default and is refused as long
 * as a block is out. The tests go from single blocks through a mixer that runs out of memory to
 * Realloc, and end with the audio system installing and removing the heap by itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KyMemoryBlock.h"
#include "engine/media/PlatformAudio.h"
#include "engine/media/PlatformAudioHeap.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "platform/audio/PlatformAudioDecode.h"
#include "platform/audio/PlatformAudioMemory.h"
#include "platform/audio/PlatformMixer.h"
#include "tools/KySoundWriter.h"

namespace
{
constexpr int32_t kSmallHeap = 256 * 1024;

// Checks with EXPECT because ASSERT needs a function returning void. 16384 of 32768 is half of
// full scale, which the mixer test finds again as 0.5.
PlatformAudioSample ConstantSample(size_t frames)
{
    PlatformAudioSample sample;
    std::string error;
    const std::vector<uint8_t> bytes = KySoundWriter::MakeWav(KySoundWriter::Constant(frames, 16384), 48000);
    EXPECT_TRUE(PlatformAudioDecode::Decode(bytes.data(), bytes.size(), sample, error)) << error;
    return sample;
}

// A small audio heap installed for the test and removed after it.
class PlatformAudioHeapTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(PlatformAudioHeap::Create(kSmallHeap)); }
    // Destroy fails while blocks are out, so this doubles as a leak check: a test has to free what
    // it allocated before it ends.
    void TearDown() override
    {
        EXPECT_TRUE(PlatformAudioHeap::Destroy());
        EXPECT_TRUE(PlatformAudioMemory::IsDefault());
    }
    const KyMemoryBlock& Heap() const { return *PlatformAudioHeap::Get(); }
};
}  // namespace

TEST_F(PlatformAudioHeapTest, BlocksComeFromTheHeapWhileItIsInstalled)
{
    EXPECT_FALSE(PlatformAudioMemory::IsDefault());
    EXPECT_EQ(Heap().GetAlignment(), PlatformAudioHeap::kAlignment);
    void* block = PlatformAudioMemory::Alloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Heap().Contains(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % PlatformAudioHeap::kAlignment, 0u);
    EXPECT_GT(Heap().GetUsedBytes(), 0u);

    // Neither a second heap nor removal while a block is out.
    EXPECT_FALSE(PlatformAudioHeap::Create(kSmallHeap));
    EXPECT_FALSE(PlatformAudioHeap::Destroy());
    EXPECT_TRUE(PlatformAudioHeap::Exists());
    EXPECT_TRUE(Heap().Contains(block));

    PlatformAudioMemory::Free(block);
    EXPECT_EQ(Heap().GetUsedBytes(), 0u);
    EXPECT_TRUE(Heap().CheckConsistency());
}

TEST_F(PlatformAudioHeapTest, ExhaustionLogsTheHeapsLineAndTheMixerRefusesOnlyThatSound)
{
    KyResourceLogCapture log;
    PlatformMixer mixer(48000, 256);
    const int32_t group = mixer.CreateGroup("sound", PlatformMixer::kMasterGroup);

    // Asks for as many frames as the heap has bytes, 262144, which does not fit. The failure has
    // to log exactly one line.
    EXPECT_EQ(mixer.CreateSound(ConstantSample(kSmallHeap)), PlatformMixer::kInvalid);
    EXPECT_EQ(log.Count("OUT OF MEMORY!!"), 1);
    // 3 << 31 is 6442450944 bytes. Cut to a signed 32-bit size it would turn negative, so the
    // request has to be refused at its full width.
    EXPECT_EQ(PlatformAudioMemory::Alloc(size_t(3) << 31), nullptr);
    EXPECT_EQ(log.Count("OUT OF MEMORY!!"), 2);

    const uint32_t sound = mixer.CreateSound(ConstantSample(1000));
    ASSERT_NE(sound, PlatformMixer::kInvalid);
    ASSERT_NE(mixer.Play(sound, group, false), PlatformMixer::kInvalid);
    std::vector<float> out(2 * 256);
    mixer.Mix(out.data(), 256);
    EXPECT_NEAR(out[0], 0.5f, 0.01f);
    // The voice has not been stopped here. Releasing its sound has to bring the used bytes to zero
    // while the mixer is still alive.
    mixer.ReleaseSound(sound);
    EXPECT_EQ(Heap().GetUsedBytes(), 0u);
}

TEST_F(PlatformAudioHeapTest, ReallocCopiesTheSmallerSizeAndKeepsTheOldBlockOnFailure)
{
    // Given null, Realloc acts as a plain allocation.
    auto* block = static_cast<uint8_t*>(PlatformAudioHeap::Realloc(nullptr, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        block[i] = uint8_t(i);

    // Growing copies the whole old block.
    auto* grown = static_cast<uint8_t*>(PlatformAudioHeap::Realloc(block, 1000));
    ASSERT_NE(grown, nullptr);
    // The old address is only looked up, not read; size 0 says it is no longer an allocated block.
    EXPECT_EQ(Heap().GetAllocationSize(block), 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(grown[i], uint8_t(i));

    // Shrinking copies only the new size: the bytes past it are not written.
    std::memset(grown + 8, 0xAB, 1000 - 8);
    auto* shrunk = static_cast<uint8_t*>(PlatformAudioHeap::Realloc(grown, 8));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::memcmp(shrunk, "\0\1\2\3\4\5\6\7", 8), 0);
    // The allocation may be larger than the 8 bytes asked for, so its spare bytes are checked too.
    // Copying more than 8 bytes would have brought 0xAB along.
    for (int32_t i = 8; i < Heap().GetAllocationSize(shrunk); ++i)
        ASSERT_NE(shrunk[i], 0xAB) << i;

    // A growth the heap cannot satisfy answers null; the old block stays whole.
    EXPECT_EQ(PlatformAudioHeap::Realloc(shrunk, kSmallHeap), nullptr);
    EXPECT_GT(Heap().GetAllocationSize(shrunk), 0);
    EXPECT_EQ(std::memcmp(shrunk, "\0\1\2\3\4\5\6\7", 8), 0);

    // Size 0 frees the old block and answers null.
    EXPECT_EQ(PlatformAudioHeap::Realloc(shrunk, 0), nullptr);
    EXPECT_EQ(Heap().GetUsedBytes(), 0u);
    EXPECT_TRUE(Heap().CheckConsistency());
}

// Uses no fixture, since PlatformAudio installs the heap itself and Initialize fails when one is
// already in place. The inner braces end its lifetime, and its destructor has to remove the heap
// before the checks after them.
TEST(PlatformAudioHeapSetupTest, TheAudioSystemInstallsTheHeapAndRemovesItAfterTheMixer)
{
    ASSERT_TRUE(PlatformAudioMemory::IsDefault());
    {
        PlatformAudio audio(false, 48000);
        ASSERT_TRUE(audio.Initialize());
        ASSERT_TRUE(PlatformAudioHeap::Exists());
        EXPECT_FALSE(PlatformAudioMemory::IsDefault());
        EXPECT_EQ(PlatformAudioHeap::Get()->GetSize(), PlatformAudioHeap::kSize);
        // The reverb's delay line and the voice streams sit in the heap.
        EXPECT_GT(PlatformAudioHeap::Get()->GetUsedBytes(), 0u);
        EXPECT_GT(PlatformAudioMemory::GetOutstandingBlocks(), 0);

        // A second audio system cannot take over the heap, nor remove it.
        PlatformAudio second(false, 48000);
        EXPECT_FALSE(second.Initialize());
        second.Shutdown();
        EXPECT_TRUE(PlatformAudioHeap::Exists());
    }
    EXPECT_FALSE(PlatformAudioHeap::Exists());
    EXPECT_TRUE(PlatformAudioMemory::IsDefault());
    EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 0);
}
