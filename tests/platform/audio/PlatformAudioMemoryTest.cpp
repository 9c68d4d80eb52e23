/*
 * Checks that the mixer's sample and reverb blocks go through the installed memory hooks and that
 * the count of outstanding blocks stays right. CountingAllocator supplies the hooks and passes
 * itself as the user pointer, so its static functions can count calls and refuse large requests.
 * The installed hooks are shared by the whole program, so the fixture demands a count of zero
 * before a test and puts the defaults back after it. Hooks can change only while no block is
 * outstanding, which is why mixers live in inner scopes where a later Install must succeed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/PlatformAudioDecode.h"
#include "platform/audio/PlatformAudioMemory.h"
#include "platform/audio/PlatformMixer.h"
#include "tools/KySoundWriter.h"

namespace
{
// An allocator that counts its calls and refuses any request above a limit.
struct CountingAllocator
{
    // Lets every request through until a test lowers it.
    size_t m_limit = SIZE_MAX;
    int m_allocs = 0;
    int m_reallocs = 0;
    int m_frees = 0;
    int m_refused = 0;

    static void* Alloc(size_t bytes, void* user)
    {
        auto* self = static_cast<CountingAllocator*>(user);
        if (bytes > self->m_limit)
        {
            ++self->m_refused;
            return nullptr;
        }
        ++self->m_allocs;
        return std::malloc(bytes);
    }
    static void* Realloc(void* block, size_t bytes, void* user)
    {
        auto* self = static_cast<CountingAllocator*>(user);
        ++self->m_reallocs;
        // A refused growth leaves the old block alone, as a failing std::realloc does. It counts
        // in m_reallocs but not in m_refused.
        return bytes > self->m_limit ? nullptr : std::realloc(block, bytes);
    }
    static void Free(void* block, void* user)
    {
        ++static_cast<CountingAllocator*>(user)->m_frees;
        std::free(block);
    }
    // The hooks point back at this object, so it has to outlive the blocks it hands out and must
    // not be moved while installed.
    PlatformAudioMemoryHooks Hooks() { return {Alloc, Realloc, Free, this}; }
};

PlatformAudioSample DecodeSample(const std::vector<uint8_t>& bytes)
{
    // The check below is EXPECT and not ASSERT, because a fatal assertion returns without a value
    // and this function returns a sample.
    PlatformAudioSample sample;
    std::string error;
    EXPECT_TRUE(PlatformAudioDecode::Decode(bytes.data(), bytes.size(), sample, error)) << error;
    return sample;
}

PlatformAudioSample ConstantSample(size_t frames)
{
    // 16384 / 32768 = 0.5, the level the tests look for in the mixed output.
    return DecodeSample(KySoundWriter::MakeWav(KySoundWriter::Constant(frames, 16384), 48000));
}

class PlatformAudioMemoryTest : public ::testing::Test
{
protected:
    // A block left over from an earlier test would make the Install calls below fail for the wrong
    // reason.
    void SetUp() override { ASSERT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 0); }
    // Runs after the test body's mixer is destroyed and before m_allocator is, so the hooks never
    // point at a dead allocator.
    void TearDown() override { EXPECT_TRUE(PlatformAudioMemory::Install(nullptr)); }
    CountingAllocator m_allocator;
};
}  // namespace

TEST_F(PlatformAudioMemoryTest, TheMixersSamplesAndDelayLinesComeFromTheInstalledHooks)
{
    const PlatformAudioMemoryHooks hooks = m_allocator.Hooks();
    ASSERT_TRUE(PlatformAudioMemory::Install(&hooks));
    EXPECT_FALSE(PlatformAudioMemory::IsDefault());
    {
        PlatformMixer mixer(48000, 256);
        const uint32_t sound = mixer.CreateSound(ConstantSample(1000));
        ASSERT_NE(sound, PlatformMixer::kInvalid);
        // The one call is for the mixer's copy of the frames; the decoded sample's own vector does
        // not go through the hooks.
        EXPECT_EQ(m_allocator.m_allocs, 1);
        const int32_t group = mixer.CreateGroup("sound", PlatformMixer::kMasterGroup);
        ASSERT_TRUE(mixer.AddReverb(group));
        EXPECT_EQ(m_allocator.m_allocs, 2);
        EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 2);

        // The frames live in the hooks' block and still play at their level.
        ASSERT_NE(mixer.Play(sound, group, false), PlatformMixer::kInvalid);
        std::vector<float> out(2 * 256);
        mixer.Mix(out.data(), 256);
        EXPECT_NEAR(out[0], 0.5f, 0.01f);
        EXPECT_EQ(mixer.GetSoundFrames(sound), 1000u);

        mixer.RemoveReverb(group);
        EXPECT_EQ(m_allocator.m_frees, 1);
    }
    // The sound was never released by hand: the mixer's destructor returned its block.
    EXPECT_EQ(m_allocator.m_frees, 2);
    EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 0);
}

TEST_F(PlatformAudioMemoryTest, HooksCannotBeSwappedWhileBlocksAreOutstanding)
{
    CountingAllocator other;
    const PlatformAudioMemoryHooks hooks = m_allocator.Hooks();
    const PlatformAudioMemoryHooks otherHooks = other.Hooks();
    ASSERT_TRUE(PlatformAudioMemory::Install(&hooks));
    {
        PlatformMixer mixer(48000, 256);
        // This sound's block stays outstanding until the scope ends and is what blocks both
        // Install calls below.
        ASSERT_NE(mixer.CreateSound(ConstantSample(100)), PlatformMixer::kInvalid);
        EXPECT_FALSE(PlatformAudioMemory::Install(nullptr));
        EXPECT_FALSE(PlatformAudioMemory::Install(&otherHooks));
        EXPECT_FALSE(PlatformAudioMemory::IsDefault());
    }
    // The block went back to the allocator that made it.
    EXPECT_EQ(m_allocator.m_frees, 1);
    EXPECT_EQ(other.m_frees, 0);
    EXPECT_TRUE(PlatformAudioMemory::Install(&otherHooks));

    PlatformAudioMemoryHooks missing = hooks;
    missing.m_realloc = nullptr;
    // The defaults go back first, so that IsDefault after the refusal shows that the incomplete
    // set was not installed in part.
    EXPECT_TRUE(PlatformAudioMemory::Install(nullptr));
    EXPECT_FALSE(PlatformAudioMemory::Install(&missing));
    EXPECT_TRUE(PlatformAudioMemory::IsDefault());
}

TEST_F(PlatformAudioMemoryTest, ARefusedBlockRefusesTheSoundAndTheMixerKeepsPlaying)
{
    // 48000 frames exceed this even at one byte each, while 500 frames fit even as 4-byte floats
    // (2000 bytes).
    m_allocator.m_limit = 4096;
    const PlatformAudioMemoryHooks hooks = m_allocator.Hooks();
    ASSERT_TRUE(PlatformAudioMemory::Install(&hooks));
    PlatformMixer mixer(48000, 256);
    const int32_t group = mixer.CreateGroup("sound", PlatformMixer::kMasterGroup);

    EXPECT_EQ(mixer.CreateSound(ConstantSample(48000)), PlatformMixer::kInvalid);
    EXPECT_EQ(mixer.CreateStream(11000, 1, 22000, nullptr, nullptr), PlatformMixer::kInvalid);
    EXPECT_FALSE(mixer.AddReverb(group));
    EXPECT_FALSE(mixer.HasReverb(group));
    // One refusal each for the sound, the stream and the reverb.
    EXPECT_GE(m_allocator.m_refused, 3);
    EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 0);

    const uint32_t small = mixer.CreateSound(ConstantSample(500));
    ASSERT_NE(small, PlatformMixer::kInvalid);
    ASSERT_NE(mixer.Play(small, group, false), PlatformMixer::kInvalid);
    std::vector<float> out(2 * 256);
    mixer.Mix(out.data(), 256);
    EXPECT_NEAR(out[10], 0.5f, 0.01f);
}

TEST_F(PlatformAudioMemoryTest, ReallocFollowsItsRulesAndKeepsTheCount)
{
    const PlatformAudioMemoryHooks hooks = m_allocator.Hooks();
    ASSERT_TRUE(PlatformAudioMemory::Install(&hooks));

    // No old block: a plain allocation.
    char* block = static_cast<char*>(PlatformAudioMemory::Realloc(nullptr, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(m_allocator.m_allocs, 1);
    EXPECT_EQ(m_allocator.m_reallocs, 0);
    // Copies the 16 characters without the literal's terminating zero, which would not fit in the
    // block.
    std::memcpy(block, "0123456789abcdef", 16);

    block = static_cast<char*>(PlatformAudioMemory::Realloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 1);

    // A refused growth answers null and the old block stays valid and counted.
    m_allocator.m_limit = 1024;
    // The result is not assigned to block, since the null would lose the only pointer to memory
    // that is still owned.
    EXPECT_EQ(PlatformAudioMemory::Realloc(block, 4096), nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 1);

    // Size 0 frees and answers null.
    EXPECT_EQ(PlatformAudioMemory::Realloc(block, 0), nullptr);
    EXPECT_EQ(m_allocator.m_frees, 1);
    EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 0);
    EXPECT_EQ(PlatformAudioMemory::Alloc(0), nullptr);
    EXPECT_EQ(PlatformAudioMemory::GetOutstandingBlocks(), 0);
}
