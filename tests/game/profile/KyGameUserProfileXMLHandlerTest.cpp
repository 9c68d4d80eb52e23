/*
 * Saves profiles to XML text and loads them back, and feeds hand-written, truncated and randomly
 * edited texts to the same loader. The helpers in the unnamed namespace fix the calling convention
 * for the tests: the save helper returns the text, and the load helper passes it with its closing
 * zero and joins the two result words into one set of flags. Most checks read a text into a
 * second, fresh profile, so a field that was not stored shows up as a default value. Saving also
 * writes to the profile it is given, since times and play time are updated there, so the order of
 * saves matters in the tests on times.
 */
#include "game/profile/KyGameUserProfileXMLHandler.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// The profile is not const because a save can stamp its creation and save times and fold in its
// play time. A failed save is recorded as a test failure, but whatever text there is still comes
// back.
std::string ProfileXmlTestSave(KyGameUserProfile& profile, uint32_t flags = 0)
{
    KyStringFixed<0> text;
    EXPECT_TRUE(KyGameUserProfile::SaveToString(text, &profile, 0, flags));
    return text.CStr();
}

// Loads the text with its terminating zero counted; the flags in result.
bool ProfileXmlTestLoad(const std::string& text, KyGameUserProfile& profile, uint64_t* flags = nullptr)
{
    // The sevens make a load that never writes its result visible: the flags would read as 7 in
    // both halves and no test expects that.
    uint32_t result[2] = {7, 7};
    const bool loaded =
        KyGameUserProfile::LoadFromBuffer(text.c_str(), static_cast<int32_t>(text.size() + 1), &profile, result);
    // The first word holds the low 32 bits. The second is widened before the shift, because
    // shifting a 32-bit value by 32 is undefined. A result of {0x8, 0} gives 0x8.
    if (flags != nullptr)
        *flags = result[0] | (uint64_t(result[1]) << 32);
    return loaded;
}

// The user part sits directly below the root and before the profile, while the flags part goes
// inside progressionflags. With both left empty the document still has an empty progressionflags
// element, which is not the same to the loader as having none.
std::string ProfileXmlTestDocument(const std::string& flags, const std::string& user = "")
{
    return "<user version=\"3\">" + user + "<profile><progressionflags>" + flags + "</progressionflags></profile></user>";
}

// Installs hooks for a test and takes them away again.
class ProfileXmlTestHooks
{
public:
    explicit ProfileXmlTestHooks(const KyGameUserProfileXMLHandler::Hooks& hooks)
    {
        KyGameUserProfileXMLHandler::SetHooks(hooks);
    }
    ~ProfileXmlTestHooks() { KyGameUserProfileXMLHandler::SetHooks(KyGameUserProfileXMLHandler::Hooks()); }
};
}  // namespace

TEST(GameUserProfileXMLHandlerTest, TheDocumentFramingSetsItsFlags)
{
    KyProfileTestLog log;
    // Text that is empty or never closed gives 0x8, a wrong root element 0x40, and a version that
    // is absent or not a number 0x20. A root without a profile element fails with no flag at all,
    // so zero flags alone do not mean success; the return value has to be checked. The versions 0,
    // 7 and 4000000000 are accepted alike, the last being above the signed 32-bit range, and a
    // leading UTF-8 byte order mark is skipped.
    const struct
    {
        const char* text;
        bool loaded;
        uint64_t flags;
    } cases[] = {
        {"", false, 0x8},
        {"<user version=\"1\"><profile>", false, 0x8},
        {"<other/>", false, 0x40},
        {"<user><profile/></user>", false, 0x20},
        {"<user version=\"abc\"><profile/></user>", false, 0x20},
        {"<user version=\"0\"/>", false, 0},
        {"<user version=\"0\"><profile/></user>", true, 0},
        {"<user version=\"7\"><profile/></user>", true, 0},
        {"<user version=\"4000000000\"><profile/></user>", true, 0},
        {"\xEF\xBB\xBF<user version=\"1\"><profile/></user>", true, 0},
    };
    for (const auto& c : cases)
    {
        KyGameUserProfile profile;
        // Starts at a value that no case expects, so the check below depends on what the load
        // wrote.
        uint64_t flags = 99;
        EXPECT_EQ(ProfileXmlTestLoad(c.text, profile, &flags), c.loaded) << c.text;
        EXPECT_EQ(flags, c.flags) << c.text;
        if (c.loaded)
        {
            // None of these texts has a uuid, yet a loaded profile must end up with a valid one.
            EXPECT_TRUE(profile.m_uuid.IsValid()) << c.text;
        }
    }
    // The cases log into the same capture, so the message is looked for at any position rather
    // than at a fixed index.
    bool sawVersion = false;
    for (const std::string& text : log.Texts())
        sawVersion = sawVersion || text == "failed to find user attribute 'version', use default profile";
    EXPECT_TRUE(sawVersion);

    // The length must end on the terminating zero.
    const char text[] = "<user version=\"1\"><profile/></user>";
    KyGameUserProfile profile;
    // Nonzero at the start, so the zeros expected below prove that a refused call clears both
    // words.
    uint32_t result[2] = {5, 5};
    // One byte short: the last counted byte is the closing bracket, not the zero. The call is
    // refused even though the XML itself is complete.
    EXPECT_FALSE(KyGameUserProfile::LoadFromBuffer(text, sizeof(text) - 1, &profile, result));
    EXPECT_EQ(result[0] | result[1], 0u);
    EXPECT_FALSE(KyGameUserProfile::LoadFromBuffer(text, 0, &profile, result));
    EXPECT_FALSE(KyGameUserProfile::LoadFromBuffer(nullptr, 5, &profile, result));
    // The same text with its zero counted loads, so the length was the only reason for the first
    // refusal.
    EXPECT_TRUE(KyGameUserProfile::LoadFromBuffer(text, sizeof(text), &profile, result));
}

TEST(GameUserProfileXMLHandlerTest, StoredValuesAreBounded)
{
    KyGameUserProfile profile;
    // Each value lies outside what its field can hold or is given as a word, except for the 5
    // missions, which must pass through unchanged.
    ASSERT_TRUE(ProfileXmlTestLoad(ProfileXmlTestDocument("<currency>250000</currency><mothcoins>150</mothcoins>"
                                                          "<baseaggressiontime>-3</baseaggressiontime>"
                                                          "<lscurrency>123456</lscurrency><nummissionscompleted>5"
                                                          "</nummissionscompleted><maxcompbonuswaves>300"
                                                          "</maxcompbonuswaves><pd>permadeath</pd><diffcat>odd</diffcat>",
                                                          "<userlabel>abcdefghijklmnopqrstuvwxyz0123</userlabel>"),
                                   profile));
    // Too large a balance is clamped to the top of its range instead of failing the load: 250000
    // becomes 99999, and 150 coins become 99.
    EXPECT_EQ(profile.m_currency, 99999u);
    EXPECT_EQ(profile.m_mothershipCoins, 99u);
    // A negative time is raised to zero.
    EXPECT_EQ(profile.m_baseAggressionTime, 0.0f);
    EXPECT_EQ(profile.m_levelStartCurrency, 99999u);
    EXPECT_EQ(profile.m_hqsCompleted, 5u);
    // This field is not clamped but cut to its low byte: 300 is 256 + 44, so 44 is kept.
    EXPECT_EQ(profile.m_maxCompletedBonusWaves, 300 & 0xFF);
    // The mode is stored as a word, and permadeath reads as 1.
    EXPECT_EQ(profile.m_permadeathMode, 1u);
    EXPECT_EQ(profile.GetDifficultyCategory(), 1u);
    // The stored label has 30 characters and the limit is 24 bytes, so it ends at x.
    EXPECT_STREQ(profile.GetUserLabel(), "abcdefghijklmnopqrstuvwx");
    // An empty element gives the defaults of the flags; no element keeps the reset values.
    EXPECT_EQ(profile.m_tutorialCompleted, 1);
    KyGameUserProfile bare;
    ASSERT_TRUE(ProfileXmlTestLoad("<user version=\"1\"><profile/></user>", bare));
    EXPECT_EQ(bare.m_tutorialCompleted, 0);
}

// Where the mission was left between levels comes back with the profile: 1 and
// 2 as saved, 0 left out of the file, any other stored value read as 0.
TEST(GameUserProfileXMLHandlerTest, WhereTheMissionWasLeftIsSavedAndReadBack)
{
    for (const uint8_t mode : {uint8_t(1), uint8_t(2), uint8_t(0)})
    {
        KyGameUserProfile profile;
        profile.SetNodeMapMode(mode);
        const std::string text = ProfileXmlTestSave(profile);
        // Mode 0 must leave no element behind, so its absence is how 0 is stored.
        EXPECT_EQ(text.find("nodemapmode") != std::string::npos, mode != 0) << text;
        KyGameUserProfile loaded;
        // Preset to 2 so that the pass with mode 0 proves something: the text has no element then,
        // and the load itself must put the mode back to 0.
        loaded.SetNodeMapMode(2);
        ASSERT_TRUE(ProfileXmlTestLoad(text, loaded));
        EXPECT_EQ(loaded.GetNodeMapMode(), mode);
        EXPECT_EQ(loaded.IsNodeMapResumeMode(), mode != 0);
    }
    // One above the highest mode, the largest byte, a negative number and a word. None of them may
    // be clamped to the nearest mode: 3 becomes 0, not 2.
    for (const char* stored : {"3", "255", "-1", "x"})
    {
        KyGameUserProfile profile;
        ASSERT_TRUE(ProfileXmlTestLoad(
            ProfileXmlTestDocument(std::string("<nodemapmode>") + stored + "</nodemapmode>"), profile));
        EXPECT_EQ(profile.GetNodeMapMode(), 0) << stored;
    }
}

TEST(GameUserProfileXMLHandlerTest, TheLabelIsCutOnACharacterBoundary)
{
    // 23 ASCII bytes and a two-byte character: cutting at 24 bytes would keep half of it.
    const std::string label = std::string(23, 'a') + "\xC3\xA9" + "tail";
    KyGameUserProfile profile;
    ASSERT_TRUE(ProfileXmlTestLoad(ProfileXmlTestDocument("", "<userlabel>" + label + "</userlabel>"), profile));
    EXPECT_EQ(std::string(profile.GetUserLabel()), std::string(23, 'a'));
    // 22 letters and the two-byte character fill the 24 bytes exactly, so the character stays
    // whole and only the c is dropped. This catches a cut that backs up one character too far.
    const std::string fits = std::string(22, 'b') + "\xC3\xA9" + "c";
    // Loads into the same profile, so the second label also has to replace the first.
    ASSERT_TRUE(ProfileXmlTestLoad(ProfileXmlTestDocument("", "<userlabel>" + fits + "</userlabel>"), profile));
    EXPECT_EQ(std::string(profile.GetUserLabel()), std::string(22, 'b') + "\xC3\xA9");
}

// Sets fields of many types, saves once and compares them in a fresh profile. A newly stored field
// belongs in both halves: set before the save and checked after the load.
TEST(GameUserProfileXMLHandlerTest, AProfileSurvivesTheRoundTrip)
{
    KyGameUserProfile profile;
    // The id is created before the save, because the text must carry it for the comparison further
    // down.
    profile.m_uuid.Create();
    profile.SetFriendlyFireEnabled(true);
    profile.m_profileVersionFlags = 6;
    profile.SetUserLabel("Rocket");
    // The validated label is kept together with a key, here 77, and both have to come back.
    profile.SetCachedValidatedUserLabel(77, "Rocket!");
    profile.m_tokenState = 0;
    profile.m_tokenText = "tok";
    profile.m_currency = 1234;
    profile.m_mothershipCoins = 12;
    profile.m_tutorialCompleted = 1;
    profile.m_viewNodeMap = 0;
    profile.m_surveyAndCoinBits = 2;
    // Bit 8 lies above the low byte, so a reader that narrowed the flags to a byte would lose it.
    profile.m_miscFlags = 0x100;
    profile.m_lockboxLevelData.seed = 9;
    profile.m_lockboxLevelData.items = {1, 2};
    // Index 1 rather than 0, so a list that is read one place off does not pass.
    profile.m_levelStartHearts[1] = 3;
    profile.m_shopUnlocks.hats = {4};
    profile.m_shopUnlocks.maxShopHearts = 2;
    profile.SetStoryProgressItem("door", "open");
    profile.AddInsaneBossCompletion(55);
    profile.AddSeenNodeMapModifier(66);
    profile.GetGuideProgress().SetItemState(1, 2, 3);
    profile.SetGuideVisitUnclaimedNew({{0xab, 0xcd}});
    profile.SetLevelSeconds(40);
    profile.m_missionsInCurrentRun = 3;
    profile.m_permadeathMode = 1;
    profile.SetDifficultyCategory(2);
    const std::string text = ProfileXmlTestSave(profile);

    KyGameUserProfile read;
    ASSERT_TRUE(ProfileXmlTestLoad(text, read)) << text;
    EXPECT_TRUE(read.m_uuid == profile.m_uuid);
    EXPECT_TRUE(read.IsFriendlyFireEnabled());
    EXPECT_EQ(read.m_profileVersionFlags, 6u);
    EXPECT_STREQ(read.GetUserLabel(), "Rocket");
    EXPECT_STREQ(read.GetCachedValidatedUserLabel(), "Rocket!");
    EXPECT_EQ(read.GetCachedValidatedUserLabelKey(), 77u);
    EXPECT_EQ(read.m_tokenState, 0);
    EXPECT_EQ(read.m_currency, 1234u);
    EXPECT_EQ(read.m_mothershipCoins, 12u);
    EXPECT_EQ(read.m_viewNodeMap, 0);
    EXPECT_EQ(read.m_tutorialCompleted, 1);
    EXPECT_EQ(read.m_surveyAndCoinBits, 2);
    EXPECT_EQ(read.m_miscFlags, 0x100u);
    EXPECT_EQ(read.m_lockboxLevelData.items, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(read.m_levelStartHearts[1], 3u);
    EXPECT_EQ(read.m_shopUnlocks.hats, (std::vector<uint32_t>{4}));
    EXPECT_EQ(read.m_shopUnlocks.maxShopHearts, 2u);
    EXPECT_STREQ(read.FindStoryProgressValue("door"), "open");
    EXPECT_EQ(read.GetInsaneBossCompletion(0), 55);
    EXPECT_EQ(read.GetSeenNodeMapModifier(0), 66);
    EXPECT_EQ(read.GetGuideProgress().GetItemState(1, 2), 3);
    EXPECT_TRUE(read.IsGuideVisitUnclaimedNewEqual({{0xab, 0xcd}}));
    EXPECT_EQ(read.GetLevelSeconds(), 40);
    EXPECT_EQ(read.m_missionsInCurrentRun, 3u);
    EXPECT_EQ(read.m_permadeathMode, 1u);
    EXPECT_EQ(read.GetDifficultyCategory(), 2u);
    // The test never sets a creation time. The save stamped it on the source profile as well as in
    // the text, which is why the two can be compared.
    EXPECT_EQ(read.GetCreationTime(), profile.GetCreationTime());
}

// The level grades survive a save and a load (the same text goes to peers),
// and a profile stored before grades were kept loads with none.
TEST(GameUserProfileXMLHandlerTest, LevelGradesSurviveTheRoundTripAndOlderTextsLoadWithNone)
{
    // The marked entries have different values at different positions, so mixed-up lists, swapped
    // indices or a shift by one show as a mismatch. The best grades are indexed by kind first and
    // by grade second.
    KyGameUserProfile profile;
    profile.m_lastLevelGrades[0] = 7;
    profile.m_lastLevelGrades[2] = 3;
    profile.m_previousLevelGrades[1] = 9;
    profile.m_bestLevelGrades[0][0] = 10;
    profile.m_bestLevelGrades[1][2] = 4;
    profile.m_bestLevelGrades[3][1] = 6;
    // Both kinds of save are tried, since a save for peers takes its own flag and must not drop
    // the grades.
    for (const uint32_t flags : {0u, KyGameUserProfileXMLHandler::kSaveForPeers})
    {
        KyGameUserProfile read;
        ASSERT_TRUE(ProfileXmlTestLoad(ProfileXmlTestSave(profile, flags), read));
        for (int32_t g = 0; g < 3; ++g)
        {
            EXPECT_EQ(read.m_lastLevelGrades[g], profile.m_lastLevelGrades[g]) << g;
            EXPECT_EQ(read.m_previousLevelGrades[g], profile.m_previousLevelGrades[g]) << g;
            // The message prints both indices side by side: 12 means kind 1, grade 2.
            for (int32_t kind = 0; kind < 4; ++kind)
                EXPECT_EQ(read.m_bestLevelGrades[kind][g], profile.m_bestLevelGrades[kind][g]) << kind << g;
        }
    }

    // An older text without grades, read into a profile that held some.
    KyGameUserProfile reused = profile;
    // The profile starts with the grades set above, so the zeros below come from the load and not
    // from a constructor. The tutorial flag in the text shows that the rest was still read.
    ASSERT_TRUE(ProfileXmlTestLoad(ProfileXmlTestDocument("<tutcompleted>1</tutcompleted>"), reused));
    EXPECT_EQ(reused.m_lastLevelGrades[0], 0u);
    EXPECT_EQ(reused.m_previousLevelGrades[1], 0u);
    EXPECT_EQ(reused.m_bestLevelGrades[0][0], 0u);
    EXPECT_EQ(reused.m_bestLevelGrades[3][1], 0u);
    EXPECT_EQ(reused.m_tutorialCompleted, 1);
}

TEST(GameUserProfileXMLHandlerTest, ShortLongAndBrokenGradeListsLoadWhatTheyHold)
{
    // The grades lie directly below the profile element, not inside progressionflags, so the
    // shared document helper cannot place them.
    const auto document = [](const std::string& grades)
    { return "<user version=\"3\"><profile><levelgrades>" + grades + "</levelgrades></profile></user>"; };
    KyGameUserProfile profile;
    // Too few entries: the rest are zero; too many: the extra ones are dropped;
    // an entry that is not a number is skipped.
    ASSERT_TRUE(ProfileXmlTestLoad(document("<last><grade>5</grade></last>"
                                            "<prev><grade>1</grade><grade>2</grade><grade>3</grade><grade>4</grade>"
                                            "</prev><best><bonus><grade>x</grade><grade>8</grade></bonus>"
                                            "<nosuchkind><grade>9</grade></nosuchkind></best>"),
                                   profile));
    EXPECT_EQ(profile.m_lastLevelGrades[0], 5u);
    EXPECT_EQ(profile.m_lastLevelGrades[1], 0u);
    // Four entries were given for three places: the first three are kept in order and the 4 is
    // dropped.
    EXPECT_EQ(profile.m_previousLevelGrades[2], 3u);
    // The bonus list is kind 2. Its x takes up no place, so the 8 that follows lands in slot 0 and
    // slot 1 stays zero.
    EXPECT_EQ(profile.m_bestLevelGrades[2][0], 8u);
    EXPECT_EQ(profile.m_bestLevelGrades[2][1], 0u);
    // The 9 stored under an unknown kind must not end up in another kind's list.
    EXPECT_EQ(profile.m_bestLevelGrades[0][0], 0u);

    // A text cut inside the grades fails as a broken document with its
    // flags; the whole text still loads.
    KyGameUserProfile source;
    source.m_bestLevelGrades[1][0] = 6;
    source.m_currency = 50;
    const std::string text = ProfileXmlTestSave(source);
    const size_t cut = text.find("<levelgrades>");
    // Has to stop the test: with npos, cut + 20 would wrap around to 19 and the test would cut the
    // text in the wrong place.
    ASSERT_NE(cut, std::string::npos) << text;
    KyProfileTestLog log;
    KyGameUserProfile truncated;
    uint64_t flags = 0;
    // The opening tag is 13 characters long, so 20 leaves seven characters of its content and no
    // closing tags.
    EXPECT_FALSE(ProfileXmlTestLoad(text.substr(0, cut + 20), truncated, &flags));
    // Only asks for some flag, so the check does not depend on which framing error is reported.
    EXPECT_NE(flags, 0u);
    KyGameUserProfile again;
    ASSERT_TRUE(ProfileXmlTestLoad(text, again));
    EXPECT_EQ(again.m_bestLevelGrades[1][0], 6u);
    EXPECT_EQ(again.m_currency, 50u);
}

// Zero is a real balance and must stay distinct from the unset marker. If a save left out zero or
// a load read it as missing, the two would be confused; the marker itself must also come back
// unchanged.
TEST(GameUserProfileXMLHandlerTest, ALevelStartBalanceOfZeroIsRestoredAsZero)
{
    const struct
    {
        uint64_t stored, read;
    } cases[] = {{0, 0}, {500, 500}, {KyGameUserProfile::kUnsetCurrency, KyGameUserProfile::kUnsetCurrency}};
    for (const auto& c : cases)
    {
        KyGameUserProfile profile;
        profile.m_levelStartCurrency = c.stored;
        KyGameUserProfile read;
        ASSERT_TRUE(ProfileXmlTestLoad(ProfileXmlTestSave(profile), read));
        EXPECT_EQ(read.m_levelStartCurrency, c.read) << c.stored;
    }
}

TEST(GameUserProfileXMLHandlerTest, TimesAreStampedOnceAndPlayTimeIsFoldedOnce)
{
    KyGameUserProfile profile;
    // Must come first, while both times are still zero: a save that keeps times may not stamp
    // either of them.
    ProfileXmlTestSave(profile, KyGameUserProfileXMLHandler::kSaveKeepTimes);
    EXPECT_EQ(profile.GetCreationTime(), 0);
    EXPECT_EQ(profile.GetSaveTime(), 0);
    ProfileXmlTestSave(profile);
    const int64_t created = profile.GetCreationTime();
    EXPECT_NE(created, 0);
    // Overwriting the save time with 1 makes a new stamp visible at once. Two real stamps could
    // fall in the same second and look equal.
    profile.SetSaveTime(1);
    ProfileXmlTestSave(profile);
    EXPECT_EQ(profile.GetCreationTime(), created);
    EXPECT_NE(profile.GetSaveTime(), 1);

    // Played for 100 seconds since the reference: a save for the peers and
    // then the file save from the same reference count them once.
    const int64_t now = KyGameUserProfileXMLHandler::Now();
    // The reference has to be set before the total is checked: play time is the stored total plus
    // the time since the reference, here 1000 + 100.
    profile.SetPlayTimeReference(now - 100);
    profile.SetTotalPlayTime(1000);
    ProfileXmlTestSave(profile, KyGameUserProfileXMLHandler::kSaveForPeers);
    const int64_t first = profile.GetTotalPlayTime();
    // The ten seconds above 1100 leave room for a slow run.
    EXPECT_GE(first, 1100);
    EXPECT_LE(first, 1110);
    ProfileXmlTestSave(profile);
    // Counting the same 100 seconds again would give a difference of at least 100, far beyond the
    // slack of 10. This holds for the save that keeps times as well.
    EXPECT_LE(profile.GetTotalPlayTime() - first, 10);
    ProfileXmlTestSave(profile, KyGameUserProfileXMLHandler::kSaveKeepTimes);
    EXPECT_LE(profile.GetTotalPlayTime() - first, 10);

    // A profile without a reference adds nothing; loading clears the offset.
    KyGameUserProfile idle;
    // No reference is set here, so the total of 5 must pass through the save and the load without
    // growth.
    idle.SetTotalPlayTime(5);
    KyGameUserProfile read;
    ASSERT_TRUE(ProfileXmlTestLoad(ProfileXmlTestSave(idle), read));
    EXPECT_EQ(read.GetTotalPlayTime(), 5);
    EXPECT_EQ(read.GetPlayTimeOffset(), 0);
}

TEST(GameUserProfileXMLHandlerTest, InventoriesLoadAndAFailedItemListFlagsTheLoad)
{
    KyProfileTestLog log;
    const char* const uuid = "0123456789abcdef0123456789abcdef";
    // The same gun text goes into both inventories, so a difference in the uuid below can only
    // come from the inventory it was read into.
    const std::string gun = std::string("<guns><gun equipped=\"true\"><id>ray</id><uuid>") + uuid + "</uuid></gun></guns>";
    KyGameUserProfile profile;
    uint64_t flags = 0;
    ASSERT_TRUE(ProfileXmlTestLoad("<user version=\"1\"><profile><inventory>" + gun +
                                       "</inventory><specialiteminventory>" + gun +
                                       "<hats><hat><new>true</new></hat></hats></specialiteminventory></profile></user>",
                                   profile, &flags));
    // Stops the test when the list is empty, because the next lines dereference its first gun.
    ASSERT_EQ(profile.GetInventory().GetGunCount(), 1);
    // Equipment refers to items by their unique id, so the equipped attribute must resolve to the
    // id given to the gun during the load.
    EXPECT_EQ(profile.GetEquippedItems().GetGunId(), profile.GetInventory().GetGunItem(0)->GetUniqueId());
    EXPECT_FALSE(profile.GetInventory().GetGunItem(0)->AsGun()->uuid.IsValid());  // only mission loot keeps them
    ASSERT_EQ(profile.GetSpecialItemInventory().GetGunCount(), 1);
    EXPECT_EQ(profile.GetSpecialItemInventory().GetGunItem(0)->AsGun()->uuid.ToString(), KyStringFixed<64>(uuid));
    // The hat has a new mark but no id. It is left out, while the load as a whole and the gun
    // beside it succeed.
    EXPECT_EQ(profile.GetSpecialItemInventory().GetHatCount(), 0);
    EXPECT_EQ(profile.GetEquippedItems().GetHatId(), -1);

    // The same through KyGameUserProfileXMLHandler directly shows flag 0x80 on success.
    const std::string text =
        "<user version=\"1\"><profile><inventory><hats><hat/></hats></inventory></profile></user>";
    KyGameUserProfileXMLHandler handler(&profile);
    EXPECT_TRUE(handler.LoadFromBuffer(text.c_str(), static_cast<int32_t>(text.size() + 1)));
    // Compared as a whole value, so no other flag may be set along with it.
    EXPECT_EQ(handler.GetLoadResult(), KyGameUserProfileXMLHandler::kLoadItemListFailed);
    bool logged = false;
    for (const std::string& line : log.Texts())
        logged = logged || line == "Failed to parse hats";
    EXPECT_TRUE(logged);
}

// Profile texts come from files and peers: every mutation of a saved profile
// either loads or fails with its flags, and nothing crashes or leaks.
TEST(GameUserProfileXMLHandlerTest, FuzzedTextsLoadOrFailWithTheirFlags)
{
    // Text, numbers, lists and key-value pairs are all filled in, so random edits reach several
    // parts of the reader.
    KyGameUserProfile source;
    source.m_uuid.Create();
    source.SetUserLabel("fuzz");
    source.m_currency = 77;
    source.SetStoryProgressItem("a", "b");
    source.GetGuideProgress().SetItemState(3, 4, 1);
    source.m_shopUnlocks.guns = {1, 2, 3};
    const std::string seed = ProfileXmlTestSave(source);
    // Markup characters and digits make edits likely to hit the syntax and the numbers. The last
    // three bytes can break the encoding: the first two are only valid as a pair, and 0xFF never
    // occurs in UTF-8.
    const char alphabet[] = "<>/=\"' \n&;!?-abcdefghijklmnopqrstuvwxyz0123456789\xC3\xA9\xFF";

    // A fixed seed gives the same sequence of edits in each run; only the number of texts tried
    // depends on the speed of the machine.
    std::mt19937 random(61);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int32_t runs = 0, loaded = 0;
    // Goes on until both the three seconds and the 200 texts are reached, so a slow machine still
    // tries enough of them.
    while (std::chrono::steady_clock::now() < deadline || runs < 200)
    {
        std::string text = seed;
        const int32_t edits = 1 + static_cast<int32_t>(random() % 8);
        // An erase or a cut may leave nothing, and the remainder by a size of zero below would be
        // undefined, hence the check before each edit.
        for (int32_t e = 0; e < edits && !text.empty(); ++e)
        {
            const size_t at = random() % text.size();
            switch (random() % 4)
            {
            case 0:
                // One less than the array size leaves out its terminating zero.
                text[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                break;
            case 1:
                text.erase(at, 1 + random() % 16);
                break;
            case 2:
                // Copies up to 31 bytes from elsewhere in the text, which can duplicate or nest
                // tags.
                text.insert(at, text.substr(random() % text.size(), random() % 32));
                break;
            default:
                text.resize(at);
                break;
            }
        }
        KyGameUserProfile profile;
        uint64_t flags = 0;
        const bool ok = ProfileXmlTestLoad(text, profile, &flags);
        if (ok)
        {
            ++loaded;
            EXPECT_EQ(flags, 0u);
            EXPECT_TRUE(profile.m_uuid.IsValid());
            // The bounds from the tests above hold for damaged input too: no edit may push a
            // balance or a label past its limit.
            EXPECT_LE(profile.m_currency, 99999u);
            EXPECT_LE(std::strlen(profile.GetUserLabel()), 24u);
        }
        else
        {
            // Only the three framing flags are allowed on failure. Zero passes as well, since a
            // document without a profile element fails with no flag.
            EXPECT_EQ(flags & ~uint64_t(0x8 | 0x20 | 0x40), 0u) << text;
        }
        ++runs;
    }
    // Both outcomes must occur. If nothing loaded, the edits would be too destructive to test the
    // field readers; if nothing failed, they would be too weak to test the errors.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(runs - loaded, 0);
}
