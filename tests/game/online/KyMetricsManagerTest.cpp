// The metrics records and their lifecycle, and the metrics text.
#include "game/online/KyMetricsManager.h"

#include <gtest/gtest.h>

#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/online/KyMetricsTestSupport.h"

namespace
{
class MetricsManagerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the metrics world lives wholly
        // inside it. Keep both orders when adding to either method.
        EntityFixture::SetUp();
        m_world = std::make_unique<KyMetricsWorld>();
    }
    void TearDown() override
    {
        m_world.reset();
        EntityFixture::TearDown();
    }
    KyMetricsManager& M() { return m_world->metrics; }

    // A session with one recorded level played by slot 0.
    void PlayOneLevel(bool record = true)
    {
        // The user must be seated before BeginLevel, which gives a player record to those already
        // seated. The session is still open on return, so a test that needs it stored has to end
        // it or begin another.
        m_world->Seat(0);
        M().BeginSession();
        M().BeginLevel(false, false, 0, {});
        M().EndLevel(record, true, 30);
    }

    std::unique_ptr<KyMetricsWorld> m_world;
};

// Every heading is written even when its table has no rows, and the order is part of the format.
// The length matters as well: 8 characters of version line and 207 of headings make the 215 that
// the buffer tests count on.
const char* const kEmptyText =
    "=== v26\n*** table sessions\n*** table missions\n*** table levels\n*** table players\n*** table objectives\n"
    "*** table boosts\n*** table weapons\n*** table deaths\n*** table mothership_purchases\n"
    "*** table achievement_unlocks\n";
}  // namespace

// --- Records ------------------------------------------------------------------

TEST_F(MetricsManagerTest, ASessionWithNothingRecordedIsNotStoredAndNotUploaded)
{
    M().BeginSession();
    EXPECT_TRUE(M().HasOpenSession());
    EXPECT_TRUE(M().GetCurrentSessionUuid().IsValid());
    M().EndSession(true);
    EXPECT_FALSE(M().HasOpenSession());
    EXPECT_FALSE(M().GetCurrentSessionUuid().IsValid());
    EXPECT_TRUE(M().m_sessions.empty());
    EXPECT_EQ(m_log.Count("No sessions contain useful data. Skipping upload of session metrics"), 1);

    // A second session starting while one with a level is open stores the first.
    PlayOneLevel();
    M().BeginSession();
    ASSERT_EQ(M().m_sessions.size(), 1u);
    EXPECT_EQ(M().m_sessions[0].levelIds.size(), 1u);
    // This is the third session begun, but its id is 2: the empty one that was thrown away used up
    // no id.
    EXPECT_EQ(M().m_currentSession.id, 2u);
}

TEST_F(MetricsManagerTest, OnlyAMissionFlaggedInProgressGetsAnIdAndIsWritten)
{
    KyGameUserBase* host = m_world->Seat(0);
    M().BeginSession();
    // An unflagged mission still gets a record, at index 0 of the list with id 0. That is why the
    // flagged one is found at index 1 further down.
    M().BeginMission(false);  // not flagged: stays id 0
    EXPECT_EQ(M().m_missions.back().id, 0u);
    // The fake link makes no id by itself, so the host's profile is given one before the mission
    // begins.
    m_world->link.m_profiles[host].currentMissionUuid.Create();
    M().BeginMission(true);  // the host starts it here: flagged
    EXPECT_EQ(M().m_missions.back().id, 1u);
    EXPECT_TRUE(M().m_missions.back().startedHere);
    EXPECT_TRUE(m_world->link.m_profiles[host].missionInProgress);
    M().BeginLevel(false, false, 0, {});
    M().EndMission(true, true);
    M().EndMission(true, true);
    // The session names mission 1 twice, yet only one mission row is written below, so repeated
    // ids must not repeat the row.
    EXPECT_EQ(M().m_currentSession.missionIds, (std::vector<uint32_t>{1, 1}));
    M().EndLevel(true, true, 10);
    M().EndSession(false);

    const std::string text = KyMetricsText(M());
    const auto missions = KyMetricsRows(text, "missions");
    ASSERT_EQ(missions.size(), 1u);
    // Started here and ended: no longer "continued"; the flag stays cleared.
    EXPECT_EQ(missions[0].substr(missions[0].size() - 6), ",0,1,1");
    // Writing a second time gives the same text, which shows that writing leaves the records as
    // they were.
    EXPECT_EQ(KyMetricsText(M()), text);
    const auto levels = KyMetricsRows(text, "levels");
    ASSERT_EQ(levels.size(), 1u);
    // The offset 35 is the leading "0," (2), the level's uuid (32) and a comma (1); the next 32
    // characters are the mission's uuid.
    EXPECT_EQ(levels[0].substr(35, 32), M().m_missions[1].uuid.ToString().CStr());
}

TEST_F(MetricsManagerTest, ModifierNamesAreSortedAndJoined)
{
    // Id 4 has an empty name and id 9, used below, has no entry at all; both count as nameless.
    // The names run against the order of the ids (1 is b, 2 is a), so "a-b-c" can only come from
    // sorting by name.
    m_world->link.m_modifierNames = {{1, "b"}, {2, "a"}, {3, "c"}, {4, ""}};
    const struct
    {
        std::vector<KyMetricsLevelModifier> modifiers;
        const char* text;
    } cases[] = {
        {{{1, "x"}, {2, "x"}, {3, "x"}}, "a-b-c"},
        {{}, ".NoMods"},
        {{{4, "x"}, {9, "x"}}, ".NoMods"},
        {{{3, "x"}, {4, "x"}}, "c"},
    };
    M().BeginSession();
    for (const auto& c : cases)
    {
        // No level is ended between the cases: each BeginLevel replaces the current level, and its
        // modifier text is made anew.
        M().BeginLevel(false, false, 0, c.modifiers);
        EXPECT_EQ(M().GetCurrentLevel().modifiers, c.text);
    }
}

TEST_F(MetricsManagerTest, AClientNeverStoresALevelButKeepsItsPlayers)
{
    m_world->users.m_host = false;
    PlayOneLevel();
    EXPECT_TRUE(M().m_levels.empty());
    EXPECT_EQ(M().m_players.size(), 1u);
    EXPECT_FALSE(M().GetCurrentLevel().recordable);
    // The call leaves no mark on a level that is not recordable and already over.
    M().ExcludeCurrentLevel();
    EXPECT_FALSE(M().IsCurrentLevelExcluded());
    M().EndSession(false);
    // With no level stored there is nothing to keep the session for, so ending it drops it.
    EXPECT_TRUE(M().m_sessions.empty());
}

TEST_F(MetricsManagerTest, AnExcludedLevelIsNotStoredAndMarksTheSession)
{
    m_world->Seat(0);
    M().BeginSession();
    M().BeginLevel(false, false, 0, {});
    EXPECT_FALSE(M().IsCurrentLevelExcluded());
    M().ExcludeCurrentLevel();
    EXPECT_TRUE(M().IsCurrentLevelExcluded());
    // The level is ended with record set to true, and the exclusion still wins.
    M().EndLevel(true, true, 5);
    EXPECT_TRUE(M().m_levels.empty());
    EXPECT_FALSE(M().m_currentSession.allLevelsKept);
}

TEST_F(MetricsManagerTest, PlayerIdsContinueFromRunningThenStoredRecords)
{
    m_world->Seat(0);
    m_world->Seat(1);
    M().BeginSession();
    M().BeginLevel(false, false, 0, {});
    EXPECT_EQ(M().GetPlayerStats(0)->id, 1u);
    EXPECT_EQ(M().GetPlayerStats(1)->id, 2u);
    // Someone seated after the level began has no record until added by hand. Slot 3 gets id 3, so
    // ids follow the order of joining and not the slot.
    KyGameUserBase* joiner = m_world->Seat(3);
    M().AddPlayerToLevel(3, joiner);
    EXPECT_EQ(M().GetPlayerStats(3)->id, 3u);
    M().EndLevel(true, true, 5);
    // No running players: the next ids follow the stored ones.
    M().AddPlayerToLevel(2, m_world->Seat(2));
    EXPECT_EQ(M().GetPlayerStats(2)->id, 4u);
    // Player records are asked for by slot, 0 to 3, and a number outside gives null. GetUserStats
    // counts from 1 instead, so there 0 gives null and 4 is valid.
    EXPECT_EQ(M().GetPlayerStats(4), nullptr);
    EXPECT_EQ(M().GetQuirkMetrics(-1), nullptr);
    EXPECT_EQ(M().GetUserStats(0), nullptr);
    EXPECT_NE(M().GetUserStats(4), nullptr);
}

TEST_F(MetricsManagerTest, CurrencyGainedNeverWrapsWhenAPlayerSpentMore)
{
    KyGameUserBase* host = m_world->Seat(0, 500);
    KyGameUserBase* guest = m_world->Seat(1, 100);
    M().BeginSession();
    M().BeginLevel(false, false, 0, {});
    // The currency is unsigned, so 300 minus the starting 500 would wrap to a huge gain; it is
    // held at 0. The guest's 175 minus 100 gives 75, and the session's host figure takes none of
    // that.
    m_world->link.m_profiles[host].currency = 300;   // spent 200
    m_world->link.m_profiles[guest].currency = 175;  // earned 75
    M().EndLevel(true, true, 5);
    ASSERT_EQ(M().m_players.size(), 2u);
    EXPECT_EQ(M().m_players[0].currencyGained, 0u);
    EXPECT_EQ(M().m_players[1].currencyGained, 75u);
    EXPECT_EQ(M().m_currentSession.hostCurrencyGained, 0u);
}

TEST_F(MetricsManagerTest, ClearAllRecordsKeepsSwitchesAndAverages)
{
    PlayOneLevel();
    M().m_averagePlayerMetrics[2].AvgPerfPoints = 4.0f;
    M().ClearAllRecords();
    EXPECT_TRUE(M().m_players.empty());
    EXPECT_TRUE(M().m_levels.empty());
    EXPECT_FALSE(M().HasOpenSession());
    EXPECT_TRUE(M().m_cacheMetricsEnabled);
    // Index 2 of the averages is what GetUserStats(3) returns, since that call counts from 1.
    EXPECT_EQ(M().GetUserStats(3)->AvgPerfPoints, 4.0f);
    EXPECT_EQ(KyMetricsText(M()), kEmptyText);
}

// --- Text -----------------------------------------------------------------------

TEST_F(MetricsManagerTest, NoRecordsGiveTheVersionAndTenHeadings)
{
    // The buffer is filled with x so that no zero is there beforehand; reading it back as a string
    // works only if the writer closes the text itself.
    std::vector<char> buffer(1024, 'x');
    EXPECT_EQ(M().WriteMetricsToBuffer(buffer.data(), 1024), 215);
    EXPECT_EQ(std::string(buffer.data()), kEmptyText);
    EXPECT_EQ(std::strlen(kEmptyText), 215u);
    // The closing zero needs one byte more than the text.
    EXPECT_EQ(M().WriteMetricsToBuffer(buffer.data(), 216), 215);
    // One byte short, the shortage shows at the last table, and the whole write answers 0 and not
    // the length that did fit.
    EXPECT_EQ(M().WriteMetricsToBuffer(buffer.data(), 215), 0);
    EXPECT_EQ(m_log.Count("Failed to write achievement unlocks csv"), 1);
}

TEST_F(MetricsManagerTest, SmallBuffersFailOnTheVersionOrTheFirstHeading)
{
    std::vector<char> buffer(16, 'x');
    EXPECT_EQ(M().WriteMetricsToBuffer(buffer.data(), 8), 0);
    EXPECT_EQ(M().WriteMetricsToBuffer(buffer.data(), 0), 0);
    EXPECT_EQ(m_log.Count("Buffer is too small to hold version number"), 2);
    // Nine bytes hold the 8 of the version line and its closing zero, so the failure moves on to
    // the first heading. The call answers 0, but the buffer keeps the version line as a properly
    // closed string.
    EXPECT_EQ(M().WriteMetricsToBuffer(buffer.data(), 9), 0);
    EXPECT_EQ(m_log.Count("Failed to write sessions csv"), 1);
    EXPECT_EQ(std::string(buffer.data()), "=== v26\n");
}

TEST_F(MetricsManagerTest, RowsCarryTheirParentsAndValueForms)
{
    m_world->link.m_weaponNames = {"laser"};
    PlayOneLevel();
    KyWeaponMetrics weapon;
    weapon.id = 7;
    weapon.uuid.Create();
    weapon.name = "laser, mark\nII";
    weapon.damage = 1.5f;
    M().m_weapons.push_back(weapon);
    // The weapon belongs to the level only through this id, which must equal the one in the
    // record.
    M().m_levels[0].weaponIds.push_back(7);
    M().EndSession(false);

    const std::string text = KyMetricsText(M());
    const std::string session = M().m_sessions[0].uuid.ToString().CStr();
    const std::string level = M().m_levels[0].uuid.ToString().CStr();
    const auto levels = KyMetricsRows(text, "levels");
    ASSERT_EQ(levels.size(), 1u);
    // No mission: the level's second field is empty.
    EXPECT_EQ(levels[0].substr(0, 2 + 32 + 2 + 32), "0," + level + ",," + session);
    EXPECT_EQ(levels[0].substr(levels[0].size() - 16), ",.NoMods,0,0,0,0");
    const auto weapons = KyMetricsRows(text, "weapons");
    ASSERT_EQ(weapons.size(), 1u);
    // Commas and line breaks of a text value cannot split the row.
    EXPECT_EQ(weapons[0].substr(weapons[0].size() - 24), ",laser  mark II,1.500000");
    const auto players = KyMetricsRows(text, "players");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(std::count(players[0].begin(), players[0].end(), ','), 55);
    // The fields in front add up to 77 characters, 20 of them the build stamp, so a change in the
    // width of any of them fails here.
    EXPECT_EQ(KyMetricsRows(text, "sessions")[0].find(",win32,1,1,0,0,0,0,0,0"), 2 + 32 + 1 + 20 + 1 + 19 + 2);
}

TEST_F(MetricsManagerTest, TheBuildNameIsWrittenWithoutBlanksOrColons)
{
    // Without an override number the stamp comes back as it was, blanks and colons included.
    EXPECT_EQ(KyMetricsManager::MakeBuildName("Dec 14 2026 12:00:00", 0), "Dec 14 2026 12:00:00");
    KySessionMetrics session;
    session.uuid.Create();
    session.levelIds.push_back(1);
    session.buildName = KyMetricsManager::MakeBuildName("Dec 14 2026 12:00:00", 3);
    M().m_sessions.push_back(session);
    const auto rows = KyMetricsRows(KyMetricsText(M()), "sessions");
    ASSERT_EQ(rows.size(), 1u);
    // The row's first 34 characters are "0," and the uuid. The 33 compared are two commas, 20 of
    // stamp and 11 of override suffix.
    EXPECT_EQ(rows[0].substr(34, 33), ",Dec_14_2026_12_00_00_override_3,");
    // A session's own stamp is the build's.
    EXPECT_EQ(KyMetricsManager::GetBuildStamp().size(), 20u);
}

TEST_F(MetricsManagerTest, ARowTooLongIsLeftOutAndALaterShorterOneKept)
{
    KySessionMetrics session;
    session.uuid.Create();
    session.achievementUnlockIds = {1, 2};
    M().m_sessions.push_back(session);
    KyAchievementUnlockMetrics shortUnlock;
    shortUnlock.id = 2;
    shortUnlock.uuid.Create();
    shortUnlock.achievementName = "first";
    M().m_achievementUnlocks.push_back(shortUnlock);
    const std::string alone = KyMetricsText(M());
    // This is exactly the room for the short unlock's text and its closing zero. The session
    // already lists id 1, though no record has it yet.
    const uint32_t capacity = uint32_t(alone.size() + 1);

    KyAchievementUnlockMetrics longUnlock = shortUnlock;
    longUnlock.id = 1;
    longUnlock.uuid.Create();
    longUnlock.achievementName = std::string(80, 'p');  // cut to 62 characters
    // The long record goes in front so that it is met first. When it does not fit, the writer has
    // to go back to the end of the last whole row and try the next record.
    M().m_achievementUnlocks.insert(M().m_achievementUnlocks.begin(), longUnlock);
    const std::string both = KyMetricsText(M());
    EXPECT_NE(both.find("," + std::string(62, 'p') + ","), std::string::npos);
    EXPECT_EQ(both.find(std::string(63, 'p')), std::string::npos);
    EXPECT_EQ(KyMetricsText(M(), capacity), alone);
}
