/*
 * Runs the audio library on a small data folder written to a temporary place: wave files, event
 * banks and the three design files, which mix good entries with deliberately faulty ones. SetUp
 * writes the folder and then has the base fixture read it, so most checks look at what that first
 * load left behind: the log lines, the ids and channels behind the labels, the banks and the odds
 * of a random pick. A later test feeds broken files to the library that is already filled.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "platform/audio/PlatformMixer.h"
#include "tests/engine/media/KyAudioLibraryFixture.h"
#include "tools/KySoundWriter.h"

namespace
{
constexpr uint32_t kLibraryRate = 48000;

// The log capture is a member and so exists before SetUp runs; the messages of the first load are
// still there when a test body looks for them.
class KyAudioLibraryTest : public KyAudioLibraryFixture
{
protected:
    void SetUp() override
    {
        // One second at 16384, half of full scale. The three files can share it, since the tests
        // here tell them apart by path and label and not by what is heard.
        const auto beep = KySoundWriter::MakeWav(KySoundWriter::Constant(kLibraryRate, 16384), kLibraryRate);
        m_data.Write("sounds/beep.wav", beep);
        m_data.Write("music/theme.wav", beep);
        m_data.Write("sounds/hum.wav", beep);
        KySoundWriter::BankEvent hum{"event:/ui/hum", "sounds/hum.wav", false, true, 0.0f, ""};
        m_data.Write("highlevelsounds/ui.bank", KySoundWriter::MakeBank({hum}));
        // Ends in the middle of an attribute, so the group called 'cut' below has a file that is
        // found but cannot be parsed.
        m_data.Write("highlevelsounds/cut.bank", std::string("<bank><event name="));
        m_data.Write("design/audio/highlevelsounds.xml",
                     std::string("<soundgroups>"
                                 "<soundgroup label=\"ui\" filename=\"ui.bank\"/>"
                                 "<soundgroup filename=\"ui.bank\"/>"
                                 "<soundgroup label=\"nofile\"/>"
                                 "<soundgroup label=\"cut\" filename=\"cut.bank\"/>"
                                 "</soundgroups>"));
        m_data.Write("design/audio/audio.xml",
                     std::string("<audio>"
                                 "<sound label=\"beep\" filename=\"beep.wav\" pause=\"true\"/>"
                                 "<sound label=\"boop\" filename=\"beep.wav\"/>"
                                 "<sound label=\"bip\" filename=\"beep.wav\"/>"
                                 "<sound label=\"talk\" filename=\"beep.wav\" channel=\"Dialog\"/>"
                                 "<sound label=\"theme\" filename=\"theme.wav\" music=\"true\"/>"
                                 "<sound label=\"odd\" filename=\"beep.wav\" channel=\"loud\"/>"
                                 "<sound label=\"hum\" filename=\"event:/ui/hum\" channel=\"ui\"/>"
                                 "<sound filename=\"beep.wav\"/>"
                                 "<sound label=\"nofile\"/>"
                                 "</audio>"));
        // Order matters here: the nameless bank is expected at index 5. 'zeromax' holds boop and
        // 'keyonly' holds bip, the two labels that the test of the maximum plays directly.
        m_data.Write("design/audio/soundbank.xml",
                     std::string("<audio>"
                                 "<soundbank name=\"pair\" emptyslots=\"2\"><sound label=\"beep\"/><sound label=\"boop\"/></soundbank>"
                                 "<soundbank name=\"silent\" emptyslots=\"1\"/>"
                                 "<soundbank name=\"one\" emptyslots=\"-3\"><sound label=\"beep\"/></soundbank>"
                                 "<soundbank name=\"one\"><sound label=\"boop\"/></soundbank>"
                                 "<soundbank name=\"ONE\"><sound label=\"boop\"/></soundbank>"
                                 "<soundbank emptyslots=\"1\"/>"
                                 "<soundbank name=\"holes\"><sound/><sound label=\"\"/><sound label=\"bip\"/></soundbank>"
                                 "<soundbank name=\"nothing\"><sound/></soundbank>"
                                 "<soundbank name=\"zeromax\"><sound label=\"boop\"/><max value=\"0\"/></soundbank>"
                                 "<soundbank name=\"keyonly\"><sound label=\"bip\"/><max key=\"k\"/></soundbank>"
                                 "</audio>"));
        m_data.Write("design/audio/wrongroot.xml", std::string("<sounds><soundbank name=\"x\" emptyslots=\"1\"/></sounds>"));
        m_data.Write("design/audio/cut.xml", std::string("<audio><soundbank name=\"y\" empt"));
        // Has to come last, because this scans the folder and reads the design files; what is
        // written afterwards is not part of that scan.
        StartAudio(m_data.Path().c_str());
    }
    // Despite the name of the call, the tests also look up effects, dialogue and events with it.
    uint32_t Id(const char* key) { return m_audio->RequestMusicById(key); }

    KyResourceLogCapture m_log;
    KyTempFolder m_data;
};
}  // namespace

TEST_F(KyAudioLibraryTest, TheThreeFilesRegisterBanksSoundsAndMusic)
{
    // The numbers in these messages are positions counted from 0: groups 1 and 2 of
    // highlevelsounds.xml, then sounds 7 and 8 of audio.xml. An entry put in front of them shifts
    // what is expected here.
    EXPECT_TRUE(m_log.Has(kLogError, "1 does not have a label"));
    EXPECT_TRUE(m_log.Has(kLogError, "2 does not have a file name"));
    EXPECT_TRUE(m_log.Has(kLogError, "failed to load high level sound group cut (cut.bank)"));
    EXPECT_TRUE(m_log.Has(kLogError, "7 does not have a label"));
    EXPECT_TRUE(m_log.Has(kLogError, "8 does not have a file name"));

    EXPECT_EQ(KySoundChannel(Id("beep")), 0);
    EXPECT_EQ(KySoundChannel(Id("talk")), 2) << "channel names in any case";
    EXPECT_EQ(KySoundChannel(Id("theme")), 1) << "music without a channel is found under music";
    EXPECT_FALSE(KyIsNoSound(Id("odd")));
    EXPECT_EQ(KySoundChannel(Id("odd")), 7) << "an unknown channel name has no group";
    EXPECT_NE(Id("hum") & kSoundEventBit, 0u) << "the bank read first makes the path an event";
    // The event bit sits beside the channel in the id and does not disturb it: 'ui' still reads
    // back as 3.
    EXPECT_EQ(KySoundChannel(Id("hum")), 3);

    struct Case
    {
        const char* name;
        int32_t expected;
    };
    // Channel numbers end at 7, so 'engine7' is accepted while 'engine8' and the empty name give
    // -1.
    for (const Case& c : {Case{"sfx", 0}, Case{"MUSIC", 1}, Case{"Narrator", 5}, Case{"video", 6},
                          Case{"engine7", 7}, Case{"engine8", -1}, Case{"", -1}})
        EXPECT_EQ(KyAudioLibrary::ChannelFromName(c.name), c.expected) << c.name;
}

TEST_F(KyAudioLibraryTest, BanksKeepTheirLabelsOddsAndFirstDefinition)
{
    EXPECT_TRUE(m_log.Has(kLogWarning, "bank 'one' already loaded"));
    EXPECT_TRUE(m_log.Has(kLogError, "missing attribute 'name' in bank 5"));
    EXPECT_TRUE(m_log.Has(kLogError, "invalid label in entry 0 of bank 'holes'"));
    EXPECT_TRUE(m_log.Has(kLogError, "invalid label in entry 1 of bank 'holes'"));
    EXPECT_TRUE(m_log.Has(kLogError, "no valid 'sound' entries in bank 'nothing'"));
    EXPECT_TRUE(m_log.Has(kLogError, "invalid max value 0"));
    EXPECT_FALSE(m_library->HasBank("nothing"));
    EXPECT_FALSE(m_library->HasBank(""));
    ASSERT_TRUE(m_library->HasBank("ONE")) << "names differ by case";
    EXPECT_STREQ(m_library->FindBank("one")->m_labels[0].CStr(), "beep") << "the first bank stays";
    EXPECT_EQ(m_library->FindBank("one")->m_emptySlots, 0) << "negative empty slots count as none";
    // The entry without a label and the one with an empty label are both dropped, which leaves bip
    // alone at index 0.
    ASSERT_EQ(m_library->FindBank("holes")->m_labels.size(), 1u);

    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    // Taken as a baseline, because the random manager is shared and its count need not start at 0.
    const uint32_t draws = random->GetDrawCount();
    for (int i = 0; i < 20; ++i)
        EXPECT_STREQ(m_library->PickSoundInBank("one"), "beep");
    EXPECT_EQ(random->GetDrawCount(), draws) << "a bank of one pick draws nothing";
    // One empty slot is also a bank of one pick. The total checked after the next loop shows that
    // these 20 calls drew no number either.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(m_library->PickSoundInBank("silent"), nullptr);

    std::map<std::string, int> picks;
    constexpr int kPicks = 8000;
    // Two labels and two empty slots make four equal chances. Of 8000 picks about 2000 are beep,
    // 2000 boop and 4000 nothing, each with a margin of 400; that is roughly ten standard
    // deviations for a label, so chance alone will practically not fail the test.
    for (int i = 0; i < kPicks; ++i)
    {
        const char* label = m_library->PickSoundInBank("pair");
        ++picks[label != nullptr ? label : "none"];
    }
    EXPECT_EQ(random->GetDrawCount(), draws + kPicks);
    EXPECT_NEAR(picks["beep"], kPicks / 4, kPicks / 20);
    EXPECT_NEAR(picks["boop"], kPicks / 4, kPicks / 20);
    EXPECT_NEAR(picks["none"], kPicks / 2, kPicks / 20);

    EXPECT_EQ(m_library->PickSoundInBank(""), nullptr);
    EXPECT_TRUE(m_log.Has(kLogError, "invalid bank name"));
    EXPECT_EQ(m_library->PickSoundInBank("nope"), nullptr);
    EXPECT_TRUE(m_log.Has(kLogError, "bank 'nope' not loaded"));
    // 'one' is a bank and not a sound label, so this start goes through the bank's pick. A pick
    // that yields nothing and an unknown name both end in an empty handle.
    EXPECT_FALSE(KyAudioUtils::PlaySoundByName("one").IsEmpty());
    EXPECT_TRUE(KyAudioUtils::PlaySoundByName("silent").IsEmpty());
    EXPECT_TRUE(KyAudioUtils::PlaySoundByName("nope").IsEmpty());
}

// The limits under test come from soundbank.xml: 'keyonly' gives bip a maximum with a key but no
// value, 'zeromax' gives boop the value 0.
TEST_F(KyAudioLibraryTest, AMaximumOfZeroStopsEachSoundAndAnInvalidOneSetsNoLimit)
{
    const KySoundPlayHandle keyOnly = m_audio->PlaySnd("bip");
    const KySoundPlayHandle invalid1 = m_audio->PlaySnd("boop");
    const KySoundPlayHandle invalid2 = m_audio->PlaySnd("boop");
    // A stop is seen only after a mix and an update, so asking earlier could still find the first
    // sound playing.
    Run(16);
    EXPECT_FALSE(m_audio->IsSoundPlaying(keyOnly)) << "a key without a value: a group of maximum 0";
    EXPECT_TRUE(m_audio->IsSoundPlaying(invalid1)) << "value 0: no limit";
    EXPECT_TRUE(m_audio->IsSoundPlaying(invalid2));
}

// Covers three ways to fail: a file that is not there, XML that breaks off, and sound XML under
// the wrong root element.
TEST_F(KyAudioLibraryTest, BrokenFilesAreReportedAndLoseNothing)
{
    m_library->LoadBanks("design\\audio\\missing.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "failed to load file 'design\\audio\\missing.xml'"));
    m_library->LoadBanks("design\\audio\\cut.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "failed to load file 'design\\audio\\cut.xml'"));
    m_library->LoadBanks("design\\audio\\wrongroot.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "could not find 'audio' in file 'design\\audio\\wrongroot.xml'"));
    m_library->LoadFromFile("design\\audio\\wrongroot.xml");
    m_library->LoadHighLevelSounds("design\\audio\\audio.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "could not find 'soundgroups' in file 'design\\audio\\audio.xml'"));
    // Both banks are named in the files just refused, and neither may be kept, not even the one
    // whose XML could be parsed. The checks after them look at what SetUp had loaded before.
    EXPECT_FALSE(m_library->HasBank("x"));
    EXPECT_FALSE(m_library->HasBank("y"));
    EXPECT_TRUE(m_library->HasBank("pair"));
    EXPECT_FALSE(KyIsNoSound(Id("beep")));
}
