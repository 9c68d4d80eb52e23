/*
 * Loads a settings XML into KyGlobalSettings and compares its public fields with expected numbers.
 * ExpectDefaults holds the full set of defaults and is run after a missing file, after broken
 * files and after a file with a single value, so a field changed by mistake shows up. LoadSections
 * writes the file and reads it into the fixture's object; tests that need an untouched object
 * build another. The last test takes the positional audio record alone through XML and back,
 * without a file.
 */
#include "game/data/KyGlobalSettings.h"

#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "game/data/KyDesignDataTestSupport.h"

namespace
{
// Names the same file that LoadSections writes with forward slashes. The log messages quote this
// spelling.
constexpr const char* kPath = "design\\global\\settings.xml";

class KyGlobalSettingsTest : public KyDesignDataTest
{
protected:
    // Writes a settings file with the given sections and reads it into m_settings.
    void LoadSections(const std::string& sections)
    {
        // The root element is added here, so callers pass just what goes inside it.
        WriteFile("design/global/settings.xml", "<settings>" + sections + "</settings>");
        m_settings.Load(&m_resources, kPath);
    }

    KyGlobalSettings m_settings;
};

// A field missing from this list is not guarded by the tests that use it, so a new setting needs
// its line here. critMult is a parameter because one test changes exactly that value. Exact
// comparison works since the defaults are plain constants and not computed.
void ExpectDefaults(const KyGlobalSettings& s, float critMult = 2.0f)
{
    EXPECT_EQ(s.m_groundAngle, 0.0f);
    EXPECT_EQ(s.m_characterZ, 0);
    EXPECT_EQ(s.m_gravity.x, 0.0f);
    EXPECT_EQ(s.m_gravity.y, 0.0f);
    EXPECT_EQ(s.m_critMult, critMult);
    EXPECT_EQ(s.m_deflectRangeMult, 0.5f);
    EXPECT_EQ(s.m_doubleBulletSpeed, -1.0f);
    EXPECT_EQ(s.m_tripleBulletSpeed, -1.0f);
    EXPECT_EQ(s.m_enemyVisibleMultiplier, 15.0f);
    EXPECT_EQ(s.m_alienVisibleMultiplier, 150.0f);
    EXPECT_EQ(s.m_deltaRangeLifetimeMultiplier, -1.0f);
    EXPECT_EQ(s.m_lowHealthThreshold, 0.4f);
    EXPECT_EQ(s.m_minPlayersTillEnabled, 0u);
    EXPECT_EQ(s.m_gangedUponHealthMultiplier, 1.0f);
    EXPECT_TRUE(s.m_performancePointMultipliers.empty());
    EXPECT_TRUE(s.m_objectiveCounts.empty());
    EXPECT_EQ(s.m_perPlayerDelta.m_enemyHealthPercent, 0.0f);
    EXPECT_EQ(s.m_perPlayerDelta.m_enemyCapCooldownMode, 0);
    EXPECT_TRUE(s.m_playerNumberSettings.empty());
    // These values belong to a level whose element is absent. A level present in the file can
    // start from others, such as -25 percent health for normal.
    for (const auto& level : s.m_difficulty)
    {
        EXPECT_EQ(level.m_modifierHealthPercent, 0.0f);
        EXPECT_EQ(level.m_scoreBoostPercent, 0.0f);
        EXPECT_EQ(level.m_heartCap, 2);
        EXPECT_EQ(level.m_initialHearts, 1u);
        EXPECT_EQ(level.m_juiceAddFlatValue, 0.0f);
        EXPECT_EQ(level.m_timeBeforeExitLevelPenalty, 45.0f);
    }
    EXPECT_EQ(s.m_saturation, 1.0f);
    EXPECT_EQ(s.m_blurBlend, 0.0f);
    EXPECT_EQ(s.m_blurSize, 0.0f);
    EXPECT_EQ(s.m_pixelation, 0.0f);
    EXPECT_EQ(s.m_defaultBgBlurSize, 2.0f);
    EXPECT_EQ(s.m_numLevels, 3);
    EXPECT_EQ(s.m_megabotDelay, 0.0f);
    EXPECT_TRUE(s.m_metrics.empty());
    EXPECT_EQ(s.m_positionalAudio.m_minVolume, 0.0f);
    EXPECT_EQ(s.m_positionalAudio.m_maxVolume, 1.0f);
    EXPECT_EQ(s.m_positionalAudio.m_attenuationStart, 12.0f);
    EXPECT_EQ(s.m_positionalAudio.m_attenuationEnd, 25.0f);
    EXPECT_EQ(s.m_positionalAudio.m_panStart, 8.0f);
    EXPECT_EQ(s.m_positionalAudio.m_panEnd, 18.0f);
    EXPECT_EQ(s.m_minFaxSpawnDistance, 0.0f);
    EXPECT_EQ(s.m_roundCountdownTime, 0.0f);
    EXPECT_EQ(s.m_checkpointLevel.m_distToRightWall, 0.0f);
    EXPECT_EQ(s.m_checkpointLevel.m_leftWallDistFromPlayers, 0.0f);
    EXPECT_EQ(s.m_droppedMaxSpeed.x, 0.0f);
    EXPECT_EQ(s.m_droppedMaxRotationSpeed, 0.0f);
    EXPECT_TRUE(s.m_musicParamName.IsEmpty());
    EXPECT_TRUE(s.m_musicParamTimes.empty());
    EXPECT_TRUE(s.m_motherTextReminderTimes.empty());
    EXPECT_EQ(s.m_pickupCooldown, 0.75f);
    for (float value : s.m_nodeMapCamera.m_values)
        EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(s.m_levelAnimFiles.empty());
    EXPECT_EQ(s.m_reminderOverallCooldown, 1);
    EXPECT_EQ(s.m_reminderPerItemCooldown, 5);
    EXPECT_EQ(s.m_reminderPerItemCooldownCount, 2);
    EXPECT_EQ(s.m_reminderNumLevelsToTrigger, 2);
    EXPECT_EQ(s.m_reminderMaxPerItem, 2);
    EXPECT_EQ(s.m_reminderTriggerTime, 0.0f);
    for (const auto& compass : s.m_compass)
    {
        EXPECT_EQ(compass.m_borderPixelsHMin, 180.0f);
        EXPECT_EQ(compass.m_borderPixelsHMax, 180.0f);
        EXPECT_EQ(compass.m_borderPixelsV, 180.0f);
        EXPECT_EQ(compass.m_minScale, 0.75f);
        EXPECT_EQ(compass.m_maxScale, 1.0f);
        EXPECT_EQ(compass.m_minScaleDistance, 4.0f);
        EXPECT_EQ(compass.m_maxScaleDistance, 50.0f);
        EXPECT_EQ(compass.m_minBorderDistance, 4.0f);
        EXPECT_EQ(compass.m_maxBorderDistance, 50.0f);
    }
    EXPECT_TRUE(s.m_shopItemFrames.empty());
    EXPECT_TRUE(s.m_mothershipSpawnDelays.empty());
    EXPECT_TRUE(s.m_autoExtractEntries.empty());
    EXPECT_EQ(s.m_deathPenalty.m_loseLootPercent.m_from, 20.0f);
    EXPECT_EQ(s.m_deathPenalty.m_loseLootPercent.m_to, 20.0f);
    EXPECT_EQ(s.m_deathPenalty.m_loseCurrencyPercent.m_from, 20.0f);
    EXPECT_EQ(s.m_deathPenalty.m_loseCurrencyPercent.m_to, 20.0f);
    EXPECT_EQ(s.m_deathPenalty.m_failMissionLoseLootPercent.m_from, 90.0f);
    EXPECT_EQ(s.m_deathPenalty.m_failMissionLoseLootPercent.m_to, 90.0f);
    EXPECT_EQ(s.m_deathPenalty.m_failMissionLoseCurrencyPercent.m_from, 90.0f);
    EXPECT_EQ(s.m_deathPenalty.m_failMissionLoseCurrencyPercent.m_to, 90.0f);
    EXPECT_EQ(s.m_removedItemCurrencyStandardMin, 5u);
    EXPECT_EQ(s.m_removedItemCurrencyStandardMax, 5u);
    EXPECT_EQ(s.m_removedItemCurrencySpecialMin, 5u);
    EXPECT_EQ(s.m_removedItemCurrencySpecialMax, 5u);
    EXPECT_EQ(s.m_permadeathPerformanceScoreMultiplier, 0.5f);
    EXPECT_EQ(s.m_permadeathPerformanceScoreCatchupMultiplier, 1.0f);
}

TEST_F(KyGlobalSettingsTest, WithoutAFileEveryFieldHoldsItsDefault)
{
    m_settings.Load(&m_resources, kPath);
    EXPECT_TRUE(HasError("Failed to load settings file 'design\\global\\settings.xml'"));
    // A file that could not be read leaves no hash behind.
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);
    ExpectDefaults(m_settings);

    // An object that was never loaded has to match one whose load failed.
    KyGlobalSettings fresh;
    ExpectDefaults(fresh);
    // Missing arguments end the read silently.
    const size_t lines = m_log.m_lines.size();
    // The count covers the whole log and not just errors, so a warning would be noticed as well.
    fresh.Load(nullptr, kPath);
    fresh.Load(&m_resources, nullptr);
    EXPECT_EQ(m_log.m_lines.size(), lines);
}

TEST_F(KyGlobalSettingsTest, BrokenFilesAreReportedAndChangeNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The first, second and last texts carry a critmult of 3 before or inside the faulty part. If
    // values were applied before the whole document had been accepted, ExpectDefaults would find 3
    // instead of 2.
    const Case cases[] = {
        {"<settings><damage><critmult>3</critmult></damage>", "Failed to parse settings file 'design\\global\\settings.xml"},
        {"<settings><damage><critmult>3</critm", "Failed to parse settings file 'design\\global\\settings.xml"},
        {"\x01\xff\xfe garbage <<", "Failed to parse settings file 'design\\global\\settings.xml"},
        {"<other><damage><critmult>3</critmult></damage></other>",
         "Failed to find 'settings' tag in settings file 'design\\global\\settings.xml'"},
    };
    for (const Case& c : cases)
    {
        WriteFile("design/global/settings.xml", c.text);
        // A new object for each text, so that one case cannot affect the next.
        KyGlobalSettings settings;
        settings.Load(&m_resources, kPath);
        EXPECT_TRUE(HasError(c.message)) << c.text;
        EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u) << c.text;
        ExpectDefaults(settings);
    }
}

TEST_F(KyGlobalSettingsTest, AFileWithOneValueChangesOnlyThatFieldAndRegistersTheDocument)
{
    LoadSections("<damage><critmult>3</critmult></damage>");
    // Everything but critMult must still be at its default.
    ExpectDefaults(m_settings, 3.0f);
    EXPECT_EQ(ErrorCount(), 0);
    uint32_t hash = 0;
    // The hash is registered under a fixed name and not under the path.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("globalsettings", hash));

    // Reading the file again replaces the hash.
    LoadSections("<damage><critmult>4</critmult></damage>");
    uint32_t second = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("globalsettings", second));
    // The two texts differ in a single digit, and that is enough to change the hash.
    EXPECT_NE(hash, second);
    EXPECT_EQ(m_settings.m_critMult, 4.0f);
}

TEST_F(KyGlobalSettingsTest, DifficultyLevelsPresetOnlyThePresentOnes)
{
    LoadSections("<difficulty><normal><heartcap>4</heartcap></normal>"
                 "<friendly><modifierhealthpercent>10</modifierhealthpercent></friendly></difficulty>");
    const auto& normal = m_settings.m_difficulty[KyGlobalSettings::kNormal];
    // The file does not mention this value. The presence of the normal element alone sets it to
    // -25, and the heart cap of 4 is then read on top of the presets.
    EXPECT_EQ(normal.m_modifierHealthPercent, -25.0f);
    EXPECT_EQ(normal.m_scoreBoostPercent, 0.0f);
    EXPECT_EQ(normal.m_heartCap, 4);
    EXPECT_EQ(normal.m_initialHearts, 1u);
    EXPECT_EQ(normal.m_juiceAddFlatValue, 0.0f);
    EXPECT_EQ(normal.m_timeBeforeExitLevelPenalty, 45.0f);
    const auto& insane = m_settings.m_difficulty[KyGlobalSettings::kInsane];
    // insane is not in the file, so it keeps the neutral 0 and gets no preset.
    EXPECT_EQ(insane.m_modifierHealthPercent, 0.0f);
    EXPECT_EQ(insane.m_heartCap, 2);
    // A value given in the file is what counts in the end.
    EXPECT_EQ(m_settings.m_difficulty[KyGlobalSettings::kFriendly].m_modifierHealthPercent, 10.0f);
}

TEST_F(KyGlobalSettingsTest, MetricsAlwaysGiveFourRecordsCarryingEarlierValues)
{
    LoadSections("<tradeshow><metrics><averages2p><avgperfpoints>7</avgperfpoints>"
                 "<deciledmg><entry>1</entry><entry>2</entry></deciledmg></averages2p></metrics></tradeshow>");
    // The file describes one group of averages, yet four records exist. averages2p lands at index
    // 1.
    ASSERT_EQ(m_settings.m_metrics.size(), 4u);
    const bool present[4] = {false, true, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_settings.m_metrics[i].m_present, present[i]) << i;
    EXPECT_EQ(m_settings.m_metrics[0].m_avgPerfPoints, 0.0f);
    EXPECT_TRUE(m_settings.m_metrics[0].m_lists[0].empty());
    // Each record starts from the values of the one before it: record 0 is empty, record 1 reads 7
    // and the list 1, 2, and records 2 and 3 repeat those without being present. Whoever reads a
    // record therefore has to look at m_present to know whether its numbers are its own.
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ(m_settings.m_metrics[i].m_avgPerfPoints, 7.0f) << i;
        EXPECT_EQ(m_settings.m_metrics[i].m_lists[0], (std::vector<float>{1, 2})) << i;
    }
}

TEST_F(KyGlobalSettingsTest, ReadingRulesOfTheSubRecords)
{
    LoadSections(
        "<nodemap><camera><camerawavespeed>180</camerawavespeed><zoomstep>2</zoomstep></camera></nodemap>"
        "<extract><autoextract><entries>"
        "<entry><playercount>2</playercount><playersextracted>1</playersextracted></entry>"
        "<entry><playercount>1</playercount><playersextracted>0</playersextracted></entry>"
        "<entry><playercount>2</playercount><playersextracted>0</playersextracted>"
        "<autoextractdelay>3</autoextractdelay></entry>"
        "</entries></autoextract></extract>"
        "<deathpenalty><failmissionloselootpercent><min>50</min><max>60</max></failmissionloselootpercent>"
        "</deathpenalty>"
        "<shop><shopitemframes><shopitemframe>3</shopitemframe><shopitemframe>x</shopitemframe>"
        "<shopitemframe>7</shopitemframe></shopitemframes></shop>"
        "<permadeath><performancescoremultiplier>2</performancescoremultiplier></permadeath>"
        "<hud><compass><objective><minscale>0.5</minscale></objective></compass></hud>"
        "<levelanim><file>a</file><file/><file>b</file></levelanim>"
        "<multiplayer><objectives><objectivecount>3</objectivecount><objectivecount>x</objectivecount>"
        "<objectivecount><min>2</min><max>5</max></objectivecount></objectives>"
        "<playernumbersettings><settings><bosshealthpercent>5</bosshealthpercent></settings><settings/>"
        "</playernumbersettings></multiplayer>");
    // The file gives degrees and the getter answers in radians: 180 degrees are pi. The conversion
    // rounds, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(m_settings.m_nodeMapCamera.GetCameraWaveSpeed(), 3.1415927f);
    EXPECT_EQ(m_settings.m_nodeMapCamera.Get(6), 2.0f);

    ASSERT_EQ(m_settings.m_autoExtractEntries.size(), 3u);
    // The entries are sorted by player count and then by players extracted. The file has 2/1, 1/0,
    // 2/0, and the result is 1/0, 2/0, 2/1.
    const uint32_t expected[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_settings.m_autoExtractEntries[i].m_playerCount, expected[i][0]) << i;
        EXPECT_EQ(m_settings.m_autoExtractEntries[i].m_playersExtracted, expected[i][1]) << i;
    }
    // The delay moved with its entry from the third place in the file to the second.
    EXPECT_EQ(m_settings.m_autoExtractEntries[1].m_autoExtractDelay, 3.0f);

    const auto& penalty = m_settings.m_deathPenalty;
    const float values[8] = {penalty.m_loseLootPercent.m_from,
                             penalty.m_loseLootPercent.m_to,
                             penalty.m_loseCurrencyPercent.m_from,
                             penalty.m_loseCurrencyPercent.m_to,
                             penalty.m_failMissionLoseLootPercent.m_from,
                             penalty.m_failMissionLoseLootPercent.m_to,
                             penalty.m_failMissionLoseCurrencyPercent.m_from,
                             penalty.m_failMissionLoseCurrencyPercent.m_to};
    // Only the fifth and sixth values come from the file. The other ranges keep their defaults of
    // 20 and 90, so reading one range does not disturb its neighbours.
    const float expectedPenalty[8] = {20, 20, 20, 20, 50, 60, 90, 90};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], expectedPenalty[i]) << i;

    // The "x" is no number and is skipped; it does not leave a 0 between the others.
    EXPECT_EQ(m_settings.m_shopItemFrames, (std::vector<int16_t>{3, 7}));
    EXPECT_EQ(m_settings.m_permadeathPerformanceScoreMultiplier, 2.0f);
    EXPECT_EQ(m_settings.m_permadeathPerformanceScoreCatchupMultiplier, 1.0f);
    EXPECT_EQ(m_settings.m_compass[KyGlobalSettings::kCompassObjective].m_minScale, 0.5f);
    // The compass records are separate: the objective's scale changed and the player's did not.
    EXPECT_EQ(m_settings.m_compass[KyGlobalSettings::kCompassPlayer].m_minScale, 0.75f);
    // The empty file element in the middle is skipped, so "b" sits at index 1.
    ASSERT_EQ(m_settings.m_levelAnimFiles.size(), 2u);
    EXPECT_STREQ(m_settings.m_levelAnimFiles[1].CStr(), "b");
    // The "x" is skipped here too. A range is stored as its start and its width: 2 to 5 becomes
    // base 2 and span 5 - 2 = 3.
    ASSERT_EQ(m_settings.m_objectiveCounts.size(), 2u);
    EXPECT_EQ(m_settings.m_objectiveCounts[1].base, 2u);
    EXPECT_EQ(m_settings.m_objectiveCounts[1].span, 3u);
    // An empty settings element still makes a record, with its values at 0. Dropping it would
    // shift the records after it.
    ASSERT_EQ(m_settings.m_playerNumberSettings.size(), 2u);
    EXPECT_EQ(m_settings.m_playerNumberSettings[0].m_bossHealthPercent, 5.0f);
    EXPECT_EQ(m_settings.m_playerNumberSettings[1].m_bossHealthPercent, 0.0f);
}

// The average player the grades compare with: its level's seconds and its
// three lists of deciles, in their order; a file without it leaves none.
TEST_F(KyGlobalSettingsTest, TheAveragePlayerReadsItsLevelTimeAndDeciles)
{
    // The lists have three, two and three entries, so their lengths are independent of each other
    // and are taken as the file gives them.
    LoadSections("<averageplayer><levelseconds>180</levelseconds>"
                 "<kills><decile>0</decile><decile>4</decile><decile>9</decile></kills>"
                 "<damage><decile>0</decile><decile>120</decile></damage>"
                 "<damagetaken><decile>0</decile><decile>50</decile><decile>100</decile></damagetaken>"
                 "</averageplayer>");
    EXPECT_FLOAT_EQ(m_settings.m_averageLevelSeconds, 180.0f);
    EXPECT_EQ(m_settings.m_averageKillDeciles, (std::vector<float>{0.0f, 4.0f, 9.0f}));
    EXPECT_EQ(m_settings.m_averageDamageDeciles, (std::vector<float>{0.0f, 120.0f}));
    EXPECT_EQ(m_settings.m_averageDamageTakenDeciles, (std::vector<float>{0.0f, 50.0f, 100.0f}));
    KyGlobalSettings fresh;
    EXPECT_EQ(fresh.m_averageLevelSeconds, 0.0f);
    EXPECT_TRUE(fresh.m_averageKillDeciles.empty());
}

TEST_F(KyGlobalSettingsTest, InventoryMaximaAreRaisedToTheirMinima)
{
    LoadSections("<inventory><removeditemcurrency><standard><min>10</min><max>4</max></standard>"
                 "<special><min>1</min><max>3</max></special></removeditemcurrency></inventory>");
    // A minimum of 10 with a maximum of 4 becomes 10 to 10: the maximum gives way and the minimum
    // is kept. The range 1 to 3 is already in order and stays as it is.
    EXPECT_EQ(m_settings.m_removedItemCurrencyStandardMin, 10u);
    EXPECT_EQ(m_settings.m_removedItemCurrencyStandardMax, 10u);
    EXPECT_EQ(m_settings.m_removedItemCurrencySpecialMin, 1u);
    EXPECT_EQ(m_settings.m_removedItemCurrencySpecialMax, 3u);
}

TEST_F(KyGlobalSettingsTest, OversizedValuesAreKeptWithinTheirTypes)
{
    // A long name and thousands of frames check that neither is cut short.
    const std::string longName(5000, 'm');
    std::string frames;
    for (int i = 0; i < 5000; ++i)
        frames += "<shopitemframe>" + std::to_string(i) + "</shopitemframe>";
    LoadSections("<musicparam><name>" + longName + "</name></musicparam>"
                 "<collision><characterz>99999999999999999999</characterz></collision>"
                 "<shop><shopitemframes>" + frames + "<shopitemframe>70000</shopitemframe></shopitemframes></shop>"
                 "<reminder><maxperitem>-99999999999999</maxperitem></reminder>"
                 "<damage><critmult>1e999</critmult></damage>");
    EXPECT_EQ(m_settings.m_musicParamName.Length(), 5000);
    // Integers out of range stop at the nearest limit of their type, here the largest int.
    EXPECT_EQ(m_settings.m_characterZ, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int has no
    // direct literal.
    EXPECT_EQ(m_settings.m_reminderMaxPerItem, -2147483647 - 1);
    ASSERT_EQ(m_settings.m_shopItemFrames.size(), 5001u);
    // The frame number is not held at a limit but cut to 16 bits: 70000 - 65536 = 4464. Code that
    // uses the list can thus meet a number the file does not contain.
    EXPECT_EQ(m_settings.m_shopItemFrames.back(), int16_t(70000));
    // A float beyond its type is refused and the setting keeps its value.
    EXPECT_EQ(m_settings.m_critMult, KyGlobalSettings().m_critMult);
    EXPECT_TRUE(HasError("Refusing the non-finite value '1e999'"));
    // The float is the single value that is reported; the limited integers and the cut frame
    // number pass without a message.
    EXPECT_EQ(ErrorCount(), 1);
}

// Needs no files and no log, so it runs without the fixture.
TEST(KyPositionalAudioSettingsTest, WritesOnlyTheFieldsThatDifferFromTheReference)
{
    tinyxml2::XMLDocument document;
    // The document owns its elements, so parent is valid as long as document lives and is not
    // deleted here.
    tinyxml2::XMLElement* parent = document.NewElement("audio");
    document.InsertEndChild(parent);
    KyPositionalAudioSettings reference;
    KyPositionalAudioSettings same;
    EXPECT_TRUE(same.ToXML(reference, parent));
    // Nothing differs, so nothing is written, and that still counts as success.
    EXPECT_EQ(parent->FirstChildElement(), nullptr);

    KyPositionalAudioSettings changed;
    // 30 instead of the default 18 is the one difference, so panend has to be the only child.
    changed.m_panEnd = 30.0f;
    EXPECT_TRUE(changed.ToXML(reference, parent));
    ASSERT_NE(parent->FirstChildElement("panend"), nullptr);
    EXPECT_STREQ(parent->FirstChildElement("panend")->GetText(), "30");
    EXPECT_EQ(parent->FirstChildElement()->NextSiblingElement(), nullptr);

    KyPositionalAudioSettings read;
    EXPECT_TRUE(read.FromXML(parent));
    EXPECT_EQ(read.m_panEnd, 30.0f);
    // panstart was not written, so the reader keeps its own default of 8. Leaving out equal fields
    // works because the reading object starts from the same values as the reference.
    EXPECT_EQ(read.m_panStart, 8.0f);
    // A null element is refused in both directions.
    EXPECT_FALSE(read.FromXML(nullptr));
    EXPECT_FALSE(changed.ToXML(reference, nullptr));
}
}  // namespace
