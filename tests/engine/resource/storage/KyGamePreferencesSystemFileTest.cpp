/*
 * Exercises the system preferences file from end to end: saving, reading back, skipping what is
 * damaged, and reporting failures. The fixture supplies the manager, a storage manager whose
 * operations can be made to fail, a log that counts messages, and helpers that write or read the
 * file. A test changes the live record or writes a document, calls load or save, then compares
 * values, log lines and the resulting file. Where a round trip must be proven, a second manager
 * does the reading, so its values cannot be left over from the first.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "engine/resource/storage/KyPreferencesTestSupport.h"

namespace
{
// Every system setting away from its default.
void ChangeEverySystemSetting(KySystemPreferences& s)
{
    s.m_windowIsFullscreen = 0;
    s.m_windowIsWindowMode = 0;
    s.m_windowVsync = 0;
    s.m_hasAdjustedViewport = 1;
    s.m_antialiasingMode = 1;
    // The level is an exponent: level 4 in mode 1 is written as msaa with 2 to the power of 4, or
    // 16, samples.
    s.m_antialiasingLevel = 4;
    s.m_maxFrameRate = 144;
    s.m_ledControllerSerialPort = "/dev/ttyUSB1";
    s.m_depthOfField = 0;
    s.m_gpuTestResult = 3;
    s.m_outputDevice = "Headphones";
    s.m_masterVolume = 0.25f;
    s.m_windowX = 10;
    // A negative position is legal, as on a screen above the main one, so it has to survive the
    // round trip with its sign.
    s.m_windowY = -20;
    s.m_windowWidth = 1600;
    s.m_windowHeight = 900;
    s.m_windowFullscreenWidth = 2560;
    s.m_windowFullscreenHeight = 1440;
    s.m_windowFullscreenRefreshRate = 165;
    s.m_textureQuality = 1;
    // The first id fills both 32-bit halves: 0x01100001 is 17825793 and 0x00001234 is 4660, the
    // two numbers looked for in the file. The second id has an upper half of zero.
    s.m_mutedUsers = {0x0110000100001234ull, 7ull};
}

// Compares field by field so a failure names the setting. The volume gets a tolerance because the
// file holds six decimals; the integers and strings must match exactly.
void ExpectSameSystemSettings(const KySystemPreferences& a, const KySystemPreferences& b)
{
    EXPECT_EQ(a.m_windowIsFullscreen, b.m_windowIsFullscreen);
    EXPECT_EQ(a.m_windowIsWindowMode, b.m_windowIsWindowMode);
    EXPECT_EQ(a.m_windowVsync, b.m_windowVsync);
    EXPECT_EQ(a.m_hasAdjustedViewport, b.m_hasAdjustedViewport);
    EXPECT_EQ(a.m_antialiasingMode, b.m_antialiasingMode);
    EXPECT_EQ(a.m_antialiasingLevel, b.m_antialiasingLevel);
    EXPECT_EQ(a.m_maxFrameRate, b.m_maxFrameRate);
    EXPECT_STREQ(a.m_ledControllerSerialPort.CStr(), b.m_ledControllerSerialPort.CStr());
    EXPECT_EQ(a.m_depthOfField, b.m_depthOfField);
    EXPECT_EQ(a.m_gpuTestResult, b.m_gpuTestResult);
    EXPECT_STREQ(a.m_outputDevice.CStr(), b.m_outputDevice.CStr());
    EXPECT_NEAR(a.m_masterVolume, b.m_masterVolume, 1e-6f);
    EXPECT_EQ(a.m_windowX, b.m_windowX);
    EXPECT_EQ(a.m_windowY, b.m_windowY);
    EXPECT_EQ(a.m_windowWidth, b.m_windowWidth);
    EXPECT_EQ(a.m_windowHeight, b.m_windowHeight);
    EXPECT_EQ(a.m_windowFullscreenWidth, b.m_windowFullscreenWidth);
    EXPECT_EQ(a.m_windowFullscreenHeight, b.m_windowFullscreenHeight);
    EXPECT_EQ(a.m_windowFullscreenRefreshRate, b.m_windowFullscreenRefreshRate);
    EXPECT_EQ(a.m_textureQuality, b.m_textureQuality);
    EXPECT_EQ(a.m_mutedUsers, b.m_mutedUsers);
}

// Each text occurs after the one before it.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> items)
{
    size_t last = 0;
    for (const char* item : items)
    {
        // The search resumes at the start of the previous match, not behind it, so two
        // neighbouring items must differ or both would match the same place.
        const size_t at = text.find(item, last);
        ASSERT_NE(at, std::string::npos) << item;
        last = at;
    }
}
}  // namespace

TEST_F(KyPreferencesFileTest, WithoutAFileTheDefaultsStayAndTheLoadSaysSo)
{
    int loaded = 0;
    m_prefs->GetSystemPreferencesLoadedEvents().Add([](void* count) { ++*static_cast<int*>(count); }, &loaded);
    EXPECT_FALSE(m_prefs->LoadSystemPreferences());
    EXPECT_EQ(m_log.Count("System preferences not found."), 1);
    // Listeners hear of successful loads only; a load without a file must not call them.
    EXPECT_EQ(loaded, 0);
    // A missing file is a normal first start and is kept apart from one that exists but cannot be
    // read, for which this flag is set.
    EXPECT_FALSE(m_prefs->IsSystemFileUnreadable());

    const KySystemPreferences& s = m_prefs->GetSystemPreferences();
    EXPECT_STREQ(s.m_ledControllerSerialPort.CStr(), "COM3");
    EXPECT_EQ(s.m_textureQuality, 2u);
    EXPECT_EQ(s.m_windowX, -1);
    EXPECT_EQ(s.m_windowIsFullscreen, 1);
    EXPECT_EQ(s.m_antialiasingMode, 1u);
    EXPECT_EQ(s.m_antialiasingLevel, 1u);
    EXPECT_EQ(s.m_gpuTestResult, -1);
    EXPECT_FLOAT_EQ(s.m_masterVolume, 0.46415892f);
    EXPECT_TRUE(s.m_mutedUsers.empty());
}

TEST_F(KyPreferencesFileTest, WithoutAStorageManagerNothingLoadsOrSaves)
{
    // The pointer is cleared right after the delete so the fixture is not left with a dangling
    // one. The manager then has to notice the missing storage and answer false, for the blocking
    // and the queued save alike.
    delete m_storage;
    m_storage = nullptr;
    EXPECT_FALSE(m_prefs->LoadSystemPreferences());
    EXPECT_FALSE(m_prefs->SaveSystemPreferences(true));
    EXPECT_FALSE(m_prefs->SaveSystemPreferences(false));
}

TEST_F(KyPreferencesFileTest, ASavedFileReadsBackWithEverySectionInOrder)
{
    ChangeEverySystemSetting(m_prefs->GetSystemPreferences());
    KyGamePreferences& shared = m_prefs->GetSharedPreferences();
    shared.m_musicVolume = 0.125f;
    shared.m_subtitles = KyGamePreferences::kSubtitlesClosedCaptions;
    // Row 4 is the jump row in the default table. The changed key shows that bindings travel
    // inside the shared record too.
    shared.m_controls.m_rows[4].SetKey(0, 0x4A);
    ASSERT_TRUE(m_prefs->SaveSystemPreferences(true));

    const std::string text = ReadSystemFile();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.compare(0, 5, "<?xml"), 0);
    EXPECT_NE(text.find("<preferences version=\"1\">"), std::string::npos);
    // The second "<display>" and "<audio>" in this list belong to the shared record inside
    // "defaultuserpreferences". They are found there because the search has already moved past the
    // system sections of the same names.
    ExpectInOrder(text, {"<display>", "\"texturequality\"", "\"windowisfullscreen\"", "\"windowiswindowmode\"",
                         "\"windowx\"", "\"windowy\"", "\"windowwidth\"", "\"windowheight\"",
                         "\"windowfullscreenwidth\"", "\"windowfullscreenheight\"",
                         "\"windowfullscreenrefreshrate\"", "\"windowvsync\"", "\"antialiasing\"",
                         "<type>msaa</type>", "<samplecount>16</samplecount>", "\"maxframerate\"", "\"dof\"",
                         "</display>", "<audio>", "\"outputdevice\"", "\"mastervolume\"", "</audio>",
                         "\"hasadjustedviewport\"", "\"ledcontrollerserialport\"", "\"gputestresult\"",
                         "\"muteduser\"", "<defaultuserpreferences>", "<game>", "<display>", "<controls>", "<audio>",
                         "<chat>", "<misc>", "<network/>", "</defaultuserpreferences>"});
    // 64-bit ids: the low half in "value", the high half in "valuelong".
    EXPECT_NE(text.find("value=\"4660\" valuelong=\"17825793\""), std::string::npos);
    // Flags as 1 or 0, floats with six decimals.
    EXPECT_NE(text.find("\"windowisfullscreen\" value=\"0\""), std::string::npos);
    EXPECT_NE(text.find("\"hasadjustedviewport\" value=\"1\""), std::string::npos);
    EXPECT_NE(text.find("\"mastervolume\" value=\"0.250000\""), std::string::npos);
    EXPECT_NE(text.find("\"musicvolume\" value=\"0.125000\""), std::string::npos);
    // The whole document is searched, so a tag, type or text value containing one of these words
    // would fail the check as well.
    EXPECT_EQ(text.find("true"), std::string::npos);
    EXPECT_EQ(text.find("false"), std::string::npos);

    // A new manager starts from defaults, so whatever matches below must have come from the file.
    KyGamePreferencesManager reader;
    int loaded = 0;
    reader.GetSystemPreferencesLoadedEvents().Add([](void* count) { ++*static_cast<int*>(count); }, &loaded);
    ASSERT_TRUE(reader.LoadSystemPreferences());
    EXPECT_EQ(loaded, 1);
    ExpectSameSystemSettings(reader.GetSystemPreferences(), m_prefs->GetSystemPreferences());
    EXPECT_FLOAT_EQ(reader.GetSharedPreferences().m_musicVolume, 0.125f);
    EXPECT_EQ(reader.GetSharedPreferences().m_subtitles, uint32_t(KyGamePreferences::kSubtitlesClosedCaptions));
    EXPECT_EQ(reader.GetSharedPreferences().m_controls.m_rows[4].m_slots[0].m_code, 0x4A);
}

TEST_F(KyPreferencesFileTest, ValuesFollowTheirRules)
{
    struct Case
    {
        const char* name;
        std::string display;
        // Expected results. A case that does not touch a setting expects its default: texture
        // quality 2, mode 1, level 1.
        uint32_t textureQuality, mode, level;
    };
    // The msaa level is the base-2 logarithm of the sample count: 4 samples give level 2. A count
    // of 0, 3 or none at all has no such level and turns antialiasing off, mode 0 and level 0.
    // With fxaa the count is ignored, so 8 still gives level 0.
    const Case cases[] = {
        {"texture quality above 2 reads as 2", "<param type=\"texturequality\" value=\"7\"/>", 2, 1, 1},
        {"texture quality 0", "<param type=\"texturequality\" value=\"0\"/>", 0, 1, 1},
        {"msaa 4 samples", "<param type=\"antialiasing\"><type>msaa</type><samplecount>4</samplecount></param>", 2, 1,
         2},
        {"msaa 0 samples is off", "<param type=\"antialiasing\"><type>msaa</type><samplecount>0</samplecount></param>",
         2, 0, 0},
        {"msaa without a count is off", "<param type=\"antialiasing\"><type>msaa</type></param>", 2, 0, 0},
        {"msaa with an odd count is off",
         "<param type=\"antialiasing\"><type>msaa</type><samplecount>3</samplecount></param>", 2, 0, 0},
        {"fxaa", "<param type=\"antialiasing\"><type>fxaa</type><samplecount>8</samplecount></param>", 2, 2, 0},
        {"none", "<param type=\"antialiasing\"><type>none</type></param>", 2, 0, 0},
        {"no type keeps the defaults", "<param type=\"antialiasing\"><samplecount>8</samplecount></param>", 2, 1, 1},
    };
    // Each load starts again from the defaults, so one case cannot leak its values into the next.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(LoadText(SystemDocument(c.display))) << c.name;
        const KySystemPreferences& s = m_prefs->GetSystemPreferences();
        EXPECT_EQ(s.m_textureQuality, c.textureQuality) << c.name;
        EXPECT_EQ(s.m_antialiasingMode, c.mode) << c.name;
        EXPECT_EQ(s.m_antialiasingLevel, c.level) << c.name;
    }
    // Only the last case has an antialiasing entry without a type, hence a single line for the
    // whole table.
    EXPECT_EQ(m_log.Count("Failed to find tag type"), 1);

    // Muted ids are kept once, with their upper halves.
    ASSERT_TRUE(LoadText(SystemDocument("", "<param type=\"muteduser\" value=\"5\" valuelong=\"1\"/>"
                                            "<param type=\"muteduser\" value=\"5\" valuelong=\"1\"/>"
                                            "<param type=\"muteduser\" value=\"9\"/>")));
    // Three entries leave two ids: the repeated pair is one id, 1 * 4294967296 + 5 = 4294967301,
    // and 9 has no "valuelong" and so an upper half of zero.
    const auto& muted = m_prefs->GetSystemPreferences().m_mutedUsers;
    EXPECT_EQ(muted.size(), 2u);
    EXPECT_TRUE(m_prefs->IsUserMuted((1ull << 32) | 5));
    EXPECT_TRUE(m_prefs->IsUserMuted(9));
    // The lower half alone must not match. Comparing 32 bits would mute a different user whose id
    // happens to end in the same half.
    EXPECT_FALSE(m_prefs->IsUserMuted(5));

    // A document replaces the record as a whole: what it leaves out is the default again.
    ASSERT_TRUE(LoadText(SystemDocument("<param type=\"maxframerate\" value=\"30\"/>")));
    EXPECT_EQ(m_prefs->GetSystemPreferences().m_maxFrameRate, 30u);
    EXPECT_TRUE(m_prefs->GetSystemPreferences().m_mutedUsers.empty());
}

TEST_F(KyPreferencesFileTest, OtherVersionsAndDamagedFilesAreSkippedAndKeepTheLiveValues)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* message;
    };
    // Half of this valid text serves as the truncated file, and the full text later shows that a
    // good file clears the error state.
    const std::string good = SystemDocument("<param type=\"maxframerate\" value=\"30\"/>");
    // A missing version counts as 0 and fails the comparison with 1 like any other number. The
    // garbage string is built with an explicit length of 7 because it contains a zero byte that
    // would otherwise end it early.
    const Case cases[] = {
        {"newer version", "<preferences version=\"2\"><display><param type=\"maxframerate\" value=\"30\"/></display>"
                          "</preferences>",
         "Version mismatch: found 2, expected 1. Skipping preferences."},
        {"no version", "<preferences><display/></preferences>",
         "Version mismatch: found 0, expected 1. Skipping preferences."},
        {"no root", "<settings version=\"1\"/>", "Failed to find preferences tag in preferences"},
        {"truncated", good.substr(0, good.size() / 2), "Failed to parse preferences file"},
        {"binary garbage", std::string("\x01\xff<<\x00zz", 7), "Failed to parse preferences file"},
        {"mismatched tags", "<preferences version=\"1\"><display></preferences>", "Failed to parse preferences file"},
    };
    for (const Case& c : cases)
    {
        // Clearing the log makes the counts below belong to this case alone.
        m_log.m_lines.clear();
        // 77 is neither the default 0 nor the 30 in the documents, so the check catches both a
        // reset to defaults and a document applied in part.
        m_prefs->GetSystemPreferences().m_maxFrameRate = 77;
        WriteSystemFile(c.text);
        EXPECT_FALSE(m_prefs->LoadSystemPreferences()) << c.name;
        EXPECT_EQ(m_log.Count(c.message), 1) << c.name;
        EXPECT_EQ(m_log.Count("Unable to parse system preferences.xml"), 1) << c.name;
        EXPECT_EQ(m_prefs->GetSystemPreferences().m_maxFrameRate, 77u) << c.name;
        // The flag is set for a newer version too, not just for broken XML: the file exists, but
        // its contents were not taken over.
        EXPECT_TRUE(m_prefs->IsSystemFileUnreadable()) << c.name;
    }
    WriteSystemFile(good);
    EXPECT_TRUE(m_prefs->LoadSystemPreferences());
    EXPECT_EQ(m_prefs->GetSystemPreferences().m_maxFrameRate, 30u);
    EXPECT_FALSE(m_prefs->IsSystemFileUnreadable());
}

TEST_F(KyPreferencesFileTest, BadOrMissingValuesKeepTheirDefaultsAndTheRestReads)
{
    // The three arguments fill the display section, the part outside the sections, and the audio
    // section. Good and bad entries are mixed so that a bad one is seen not to stop the ones after
    // it.
    const std::string text = SystemDocument(
        "<param type=\"windowx\" value=\"abc\"/>"
        "<param type=\"windowy\" value=\"12abc\"/>"
        "<param type=\"windowwidth\" value=\"99999999999\"/>"
        "<param type=\"windowheight\"/>"
        "<param type=\"texturequality\" value=\"-1\"/>"
        "<param type=\"windowvsync\" value=\"maybe\"/>"
        "<param value=\"5\"/>"
        "<param type=\"unknownsetting\" value=\"5\"/>"
        "<param type=\"maxframerate\" value=\" 60 \"/>",
        "<param type=\"gputestresult\"/><param type=\"muteduser\" value=\"x\"/>"
        "<param type=\"hasadjustedviewport\" value=\"true\"/>",
        "<param type=\"mastervolume\" value=\"nan\"/><param type=\"outputdevice\" value=\"Speakers\"/>");
    ASSERT_TRUE(LoadText(text));
    const KySystemPreferences& s = m_prefs->GetSystemPreferences();
    // Three entries fail as signed numbers: "abc", 99999999999, which does not fit in 32 bits, and
    // the "windowheight" without a value. All keep -1. "12abc" is not among them, since parsing
    // stops after the 12.
    EXPECT_EQ(s.m_windowX, -1);
    EXPECT_EQ(s.m_windowY, 12) << "numbers parse as tinyxml2 parses them";
    EXPECT_EQ(s.m_windowWidth, -1);
    EXPECT_EQ(s.m_windowHeight, -1);
    // "-1" is refused for an unsigned setting. Had it wrapped to a huge number, the cap would have
    // hidden it as 2, so the log count below is what proves the refusal.
    EXPECT_EQ(s.m_textureQuality, 2u);
    EXPECT_EQ(s.m_windowVsync, 1);
    EXPECT_FLOAT_EQ(s.m_masterVolume, 0.46415892f);
    EXPECT_EQ(s.m_gpuTestResult, -1);
    EXPECT_TRUE(s.m_mutedUsers.empty());
    // Blanks around a number do no harm.
    EXPECT_EQ(s.m_maxFrameRate, 60u);
    // Flags are written as 1 or 0, but the word "true" is accepted when reading.
    EXPECT_EQ(s.m_hasAdjustedViewport, 1);
    EXPECT_STREQ(s.m_outputDevice.CStr(), "Speakers");
    // Every bad value is named; a missing "gputestresult" value is not.
    EXPECT_EQ(m_log.Count("failed to find param(s32) \"value\""), 3);
    EXPECT_EQ(m_log.Count("failed to find param(u32) \"value\""), 1);
    EXPECT_EQ(m_log.Count("failed to find param(bool) \"value\""), 1);
    EXPECT_EQ(m_log.Count("failed to find param(Scalar) \"value\""), 1);
    EXPECT_EQ(m_log.Count("failed to find param(u64) \"value\""), 1);
    // The entry without a type cannot be matched to a setting. It is logged once and its value is
    // dropped.
    EXPECT_EQ(m_log.Count("failed to find param(hash) \"type\""), 1);

    // Missing sections leave their settings at the defaults.
    ASSERT_TRUE(LoadText("<preferences version=\"1\"/>"));
    // The 60 from the previous document is gone: a bare root with the right version is a valid
    // file that sets everything back.
    EXPECT_EQ(m_prefs->GetSystemPreferences().m_maxFrameRate, 0u);
}

TEST_F(KyPreferencesFileTest, TheSectionsOfAnIncompleteSharedRecordAreKept)
{
    KyGamePreferences shared;
    shared.m_musicVolume = 0.5f;
    shared.m_gore = 0;
    KyStringFixed<0> userText;
    ASSERT_TRUE(m_prefs->SaveUserPreferences(userText, &shared));
    std::string sections = userText.CStr();
    // 13 is the length of "<preferences>", so the cut keeps what lies inside the root. The same
    // sections can then be placed under "defaultuserpreferences", which uses the format of a user
    // document.
    sections = sections.substr(sections.find("<preferences>") + 13);
    sections = sections.substr(0, sections.rfind("</preferences>"));

    ASSERT_TRUE(LoadText(SystemDocument("", "<defaultuserpreferences>" + sections + "</defaultuserpreferences>")));
    EXPECT_FLOAT_EQ(m_prefs->GetSharedPreferences().m_musicVolume, 0.5f);
    EXPECT_EQ(m_log.Count("Shared preferences are incomplete"), 0);

    // Without "misc" the sections that are there still count; the missing
    // one takes its defaults, and the load says so.
    m_prefs->GetSharedPreferences().m_enableBeta1Survey = 0;
    std::string noMisc = sections;
    // 7 is the length of "</misc>", so the closing tag goes as well and the document stays well
    // formed.
    noMisc.erase(noMisc.find("<misc>"), noMisc.find("</misc>") + 7 - noMisc.find("<misc>"));
    // The memory still holds 0.5 from the first load, so the file needs another value to prove it
    // was read. This changes each 5 in the text, numbers in the bindings included, which this test
    // does not look at.
    for (char& c : noMisc)
        if (c == '5')
            c = '2';  // 0.5 becomes 0.2 in the file
    WriteSystemFile(SystemDocument("", "<defaultuserpreferences>" + noMisc + "</defaultuserpreferences>"));
    ASSERT_TRUE(m_prefs->LoadSystemPreferences());
    EXPECT_FLOAT_EQ(m_prefs->GetSharedPreferences().m_musicVolume, 0.2f);
    EXPECT_EQ(m_prefs->GetSharedPreferences().m_gore, 0);
    // The live value was set to 0 beforehand. Reading 1 shows that a missing section takes its
    // defaults and does not keep what was in memory.
    EXPECT_EQ(m_prefs->GetSharedPreferences().m_enableBeta1Survey, 1);
    // One line from the second load; it is a warning, as the load itself succeeded.
    EXPECT_EQ(m_log.Count("Shared preferences are incomplete"), 1);

    // What was read survives the save at exit.
    ASSERT_TRUE(m_prefs->SaveSystemPreferences(true));
    KyGamePreferencesManager reader;
    ASSERT_TRUE(reader.LoadSystemPreferences());
    EXPECT_FLOAT_EQ(reader.GetSharedPreferences().m_musicVolume, 0.2f);
    EXPECT_EQ(reader.GetSharedPreferences().m_gore, 0);
}

TEST_F(KyPreferencesFileTest, AFailedBlockingSaveIsReportedAndKeepsTheOldFile)
{
    m_prefs->GetSystemPreferences().m_maxFrameRate = 30;
    ASSERT_TRUE(m_prefs->SaveSystemPreferences(true));
    // A snapshot of the good file, compared again after the failed save and after the failed load.
    const std::string before = ReadSystemFile();

    m_prefs->GetSystemPreferences().m_maxFrameRate = 60;
    // At 100 percent each storage operation fails, which makes the random failure predictable.
    m_storage->m_randomFailurePercent = 100.0f;
    EXPECT_FALSE(m_prefs->SaveSystemPreferences(true));
    EXPECT_EQ(m_log.Count("Failed to save system preferences"), 1);
    // The failed save has to release the busy state. Otherwise later saves would be refused as if
    // one were still running.
    EXPECT_FALSE(m_prefs->IsSaveInProgress());
    m_storage->m_randomFailurePercent = 0.0f;
    EXPECT_EQ(ReadSystemFile(), before);

    // The save went through a temporary file that is gone again.
    int files = 0;
    // The count is of the folder itself, not of folders below it, and relies on nothing else being
    // stored beside the system file. One entry means the temporary file is gone.
    for (const auto& entry : std::filesystem::directory_iterator(SystemFile().parent_path()))
    {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);

    // A failed load is reported too, and the file is left alone.
    m_storage->m_randomFailurePercent = 100.0f;
    EXPECT_FALSE(m_prefs->LoadSystemPreferences());
    // A read error sets the same flag as a damaged document.
    EXPECT_TRUE(m_prefs->IsSystemFileUnreadable());
    m_storage->m_randomFailurePercent = 0.0f;
    EXPECT_EQ(ReadSystemFile(), before);
}

TEST_F(KyPreferencesFileTest, OneAsynchronousSaveAtATime)
{
    // Hold the storage thread in a load's callback so the save stays queued.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
    } gate;
    KyStorageLoadCallbacks hold;
    // Runs on the storage thread and blocks it until the test opens the gate. The condition passed
    // to wait covers both a spurious wake-up and a gate opened before the wait began. The callback
    // has to free the load result itself.
    hold.Add(
        [](void* self, KyStorageLoadResult* result) {
            Gate* g = static_cast<Gate*>(self);
            std::unique_lock<std::mutex> guard(g->lock);
            g->opened.wait(guard, [g] { return g->open; });
            KyStorageManager::GetInstance()->FreeLoadResult(result);
        },
        &gate);
    // The file does not exist; the request is made for its callback, which is called for a failed
    // load too.
    ASSERT_EQ(m_storage->RequestLoad(nullptr, "nothing.xml", kStorageLocationUserData, nullptr, hold), 0);

    // The contents are fixed when the save is requested. The file must therefore hold 48, although
    // the live value becomes 50 before the write has run.
    m_prefs->GetSystemPreferences().m_maxFrameRate = 48;
    ASSERT_TRUE(m_prefs->SaveSystemPreferences(false));
    EXPECT_TRUE(m_prefs->IsSaveInProgress());
    m_prefs->GetSystemPreferences().m_maxFrameRate = 50;
    EXPECT_FALSE(m_prefs->SaveSystemPreferences(false));
    // The blocking form has to refuse as well and must not wait for the first save: the gate opens
    // further down on this same thread, so waiting here would never end.
    EXPECT_FALSE(m_prefs->SaveSystemPreferences(true));
    {
        // The flag is changed under the lock so the change cannot slip between the storage
        // thread's check and its going to sleep, which would lose the notification.
        std::lock_guard<std::mutex> guard(gate.lock);
        gate.open = true;
    }
    gate.opened.notify_all();
    // The save is queued behind the held load, so its completion also means the callback is done
    // with the gate, which lives on this stack.
    while (m_prefs->IsSaveInProgress())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    KyGamePreferencesManager reader;
    ASSERT_TRUE(reader.LoadSystemPreferences());
    EXPECT_EQ(reader.GetSystemPreferences().m_maxFrameRate, 48u);

    // A write that fails is logged when it completes.
    m_storage->m_randomFailurePercent = 100.0f;
    // True means the request was accepted, not that the file was written. The failure shows up in
    // the log alone.
    ASSERT_TRUE(m_prefs->SaveSystemPreferences(false));
    while (m_prefs->IsSaveInProgress())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The log is read after the busy flag clears, so the message has to be written before the flag
    // is released.
    EXPECT_EQ(m_log.Count("Failed to save system preferences"), 1);
}
