#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/PlatformAudioDecode.h"
#include "tests/platform/PlatformDecoderFixtures.h"
#include "tests/platform/PlatformFileMutator.h"

namespace
{
// Seeded mutations of small valid sound files through the sound decoder. The
// sanitizers watch every read and write; each file must decode to a sample
// the mixer can take or be refused with a reason.
TEST(PlatformAudioDecodeFuzzTest, MutatedWavAndOggFilesDecodeSanelyOrAreRefused)
{
    const struct
    {
        const char* m_name;
        std::vector<uint8_t> m_file;
        PlatformFileMutator::Checksums m_checksums;
        uint32_t m_iterations;
    } fixtures[] = {
        {"WAV", PlatformDecoderFixtures::MakeWav(64, 8000), PlatformFileMutator::kNone, 3000},
        {"Ogg", PlatformDecoderFixtures::MakeOgg(600, 8000, 2), PlatformFileMutator::kOggPages, 1500},
    };
    PlatformFileMutator mutator(20240601);
    for (const auto& f : fixtures)
    {
        ASSERT_FALSE(f.m_file.empty()) << f.m_name;
        uint32_t decoded = 0;
        for (uint32_t i = 0; i < f.m_iterations; ++i)
        {
            const std::vector<uint8_t> file = mutator.Mutate(f.m_file, f.m_checksums);
            PlatformAudioSample sample;
            std::string error;
            if (!PlatformAudioDecode::Decode(file.data(), file.size(), sample, error))
            {
                ASSERT_FALSE(error.empty()) << f.m_name << " iteration " << i;
                continue;
            }
            ++decoded;
            ASSERT_TRUE(sample.m_channels == 1 || sample.m_channels == 2) << f.m_name << " iteration " << i;
            ASSERT_GT(sample.m_rate, 0) << f.m_name << " iteration " << i;
            ASSERT_EQ(sample.m_data.size() % size_t(sample.m_channels), 0u) << f.m_name << " iteration " << i;
        }
        // Some mutations leave the file readable: the decoding itself runs, not only the refusals.
        EXPECT_GT(decoded, f.m_iterations / 100) << f.m_name;
    }
}
}  // namespace
