// The mission and post-level records as message bodies: byte layout, the
// modifier limit, signed coordinates, the post-level entry limit, names
// terminated within their fields, and hostile bodies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "game/data/KyMissionData.h"
#include "tests/game/online/KyOnlineTestLog.h"
#include "tests/game/online/KySessionRecordsTestSupport.h"

namespace
{
// Turns missions and level results into fixed-size byte bodies and back through
// KyGameSessionUtils, checking both raw offsets and the values read. A test fills a record, calls
// Convert, looks at single bytes, then hands the same bytes, sometimes altered, to
// ConvertFromNetwork. The argument types pick the kind of body: the array size when writing, the
// out parameters when reading. Modifier names go through the registry in m_context, so modifiers
// come back only when the reading side has it too.
class SessionRecordsTest : public ::testing::Test
{
protected:
    static KyLevelModifier Gun(int32_t amount) { return KySessionRecordsTestData::Gun(amount); }
    // Copies the four bytes instead of casting the pointer, so the offset needs no alignment. The
    // value comes out in this machine's byte order.
    static uint32_t Word(const uint8_t* body, uint32_t offset)
    {
        uint32_t value = 0;
        std::memcpy(&value, body + offset, 4);
        return value;
    }
    int Logged(const std::string& text) const { return m_log.Count(text); }

    // Members are built in this order: the capture is in place before m_data is made, and m_data
    // has to come before m_context, which is a reference into it.
    KyOnlineLogCapture m_log;
    KySessionRecordsTestData m_data;
    const KyGameSessionUtils::RecordContext& m_context = m_data.context;
};

TEST_F(SessionRecordsTest, AMissionKeepsItsFirst32ModifiersAndLogsTheRestOnce)
{
    const struct
    {
        size_t count;
        size_t sent;
        int logs;
    } cases[] = {{0, 0, 0}, {3, 3, 0}, {32, 32, 0}, {33, 32, 1}, {40, 32, 1}};
    for (const auto& c : cases)
    {
        m_log.m_lines.clear();
        KyMissionData mission;
        // The amount is the index, so the last modifier read back tells which ones were kept: with
        // 40 pushed it must be 31, the end of the first 32, and not 39.
        for (size_t i = 0; i < c.count; ++i)
            mission.levelModifiers.push_back(Gun(int32_t(i)));
        // The buffer is not cleared here, so the all-ones word in the free slots has to be written
        // by Convert itself.
        uint8_t body[KyGameSessionUtils::kMissionBodySize];
        KyGameSessionUtils::Convert(mission, 5, 1, m_context, body);
        EXPECT_EQ(Logged("Failed too many level modifiers for network message( " + std::to_string(c.count) +
                         " / 32 )"),
                  c.logs)
            << c.count;
        // Slots are 16 bytes each and start at 136, after the two 64-byte names at 8 and 72. A
        // first word of all ones marks a free slot. Both sides are bools, so slot i must be free
        // exactly when i is at or past sent: with 3 modifiers, slots 3 to 31.
        for (uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(Word(body, 136 + i * 16) == 0xFFFFFFFFu, i >= c.sent) << c.count << " slot " << i;

        KyMissionData read;
        uint32_t frame = 0;
        uint8_t value = 0;
        ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), m_context, read, frame, value));
        ASSERT_EQ(read.levelModifiers.size(), c.sent);
        if (c.sent > 0)
        {
            EXPECT_STREQ(read.levelModifiers.back().paramText.CStr(), "laser");
            EXPECT_EQ(read.levelModifiers.back().amountValue.i, int32_t(c.sent - 1));
        }
    }
}

TEST_F(SessionRecordsTest, CoordinatesTravelAsSignedBytesInBothMissionBodies)
{
    KyMissionData mission;
    mission.nodeValue = -1;
    // 200 does not fit a signed byte. It goes out as the byte 200 and comes back as 200 - 256 =
    // -56, while levelType 250 keeps its value because that byte is read as unsigned.
    mission.lockboxIndex = 200;
    mission.hqDoorLevelIndex = 7;
    mission.levelType = 250;
    mission.playlistLevelIndex = 0x0A0B0C0D;
    mission.seed = 0x01020304u;
    mission.levelFile = "level_kid_hideout.xml";
    mission.objectivePlaylist = "objectives_a";

    uint8_t running[KyGameSessionUtils::kMissionBodySize];
    KyGameSessionUtils::Convert(mission, 77, 9, m_context, running);
    EXPECT_EQ(running[648], 255);
    EXPECT_EQ(running[649], 200);
    EXPECT_EQ(running[651], 9);
    EXPECT_EQ(running[652], 250);
    EXPECT_EQ(Word(running, 656), 0x0A0B0C0Du);
    EXPECT_STREQ(reinterpret_cast<const char*>(running + 72), "objectives_a");

    uint8_t staging[KyGameSessionUtils::kStagingExitBodySize];
    KyGameSessionUtils::Convert(mission, 4, 6, m_context, staging);
    EXPECT_EQ(staging[0], 4);
    EXPECT_EQ(staging[1], 255);
    EXPECT_EQ(staging[4], 6);
    EXPECT_EQ(staging[5], 250);
    EXPECT_EQ(Word(staging, 8), 0x0A0B0C0Du);
    EXPECT_EQ(Word(staging, 12), 0x01020304u);
    EXPECT_STREQ(reinterpret_cast<const char*>(staging + 16), "level_kid_hideout.xml");

    KyMissionData fromRunning;
    KyMissionData fromStaging;
    // The out parameters choose the overload: a 32-bit frame and a byte read the running body, two
    // bytes read the staging one. Changing the type of these variables would parse a body with the
    // wrong layout.
    uint32_t frame = 0;
    uint8_t value = 0, first = 0, second = 0;
    ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(running, sizeof(running), m_context, fromRunning, frame, value));
    ASSERT_TRUE(
        KyGameSessionUtils::ConvertFromNetwork(staging, sizeof(staging), m_context, fromStaging, first, second));
    for (const KyMissionData* read : {&fromRunning, &fromStaging})
    {
        EXPECT_EQ(read->nodeValue, -1);
        EXPECT_EQ(read->lockboxIndex, -56) << "200 reads back as a signed byte";
        EXPECT_EQ(read->hqDoorLevelIndex, 7);
        EXPECT_EQ(read->levelType, 250) << "the mission kind is unsigned";
        EXPECT_EQ(read->seed, mission.seed);
        EXPECT_EQ(read->playlistLevelIndex, mission.playlistLevelIndex);
        EXPECT_STREQ(read->levelFile.CStr(), "level_kid_hideout.xml");
        EXPECT_STREQ(read->objectivePlaylist.CStr(), "objectives_a");
    }
    EXPECT_EQ(frame, 77u);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 6);
}

TEST_F(SessionRecordsTest, UnknownModifierNamesAndUnterminatedNamesAreHandledOnReceipt)
{
    KyMissionData mission;
    mission.levelModifiers = {Gun(1), Gun(2)};
    uint8_t body[KyGameSessionUtils::kMissionBodySize];
    KyGameSessionUtils::Convert(mission, 0, 0, m_context, body);
    // Byte 4 of the second slot, 136 + 1 * 16 + 4. Its modifier is left out on reading instead of
    // failing the whole body, so one of the two remains.
    body[136 + 16 + 4] = 77;                   // a name id this machine never registered
    // Fills the field from 8 to its last byte, 71. The name read back stops at 63 characters
    // because the 64th place is needed for the terminator.
    std::memset(body + 8, 'x', 64);            // a level file without its terminator
    KyMissionData read;
    uint32_t frame = 0;
    uint8_t value = 0;
    ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), m_context, read, frame, value));
    EXPECT_EQ(read.levelModifiers.size(), 1u);
    EXPECT_EQ(std::strlen(read.levelFile.CStr()), 63u);
    EXPECT_FALSE(KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body) - 1, m_context, read, frame, value));
    EXPECT_FALSE(KyGameSessionUtils::ConvertFromNetwork(nullptr, sizeof(body), m_context, read, frame, value));

    KyGameSessionUtils::RecordContext none;
    ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), none, read, frame, value));
    EXPECT_TRUE(read.levelModifiers.empty()) << "without the registry nothing converts back";
}

TEST_F(SessionRecordsTest, APostLevelRecordSendsAtMost64EntriesAndReadsBackWhatArrived)
{
    KyLevelResultsData results;
    results.skipPostLevelScreens = 1;
    results.postLeaderboardScores = 0;
    results.levelFailed = 1;
    results.joinedAfterLevel = 1;
    results.unlockedGun = "a_gun_name_longer_than_thirty_one_characters";
    results.minibossName = "boss";
    results.playlistLevelIndex = 3;
    results.seed = 0xDEADBEEFu;
    results.usersLackingGun = 5;
    results.usersOutOfLives = 2;
    for (int i = 0; i < 70; ++i)
    {
        KyLevelLostItemRecord item{};
        item.fill(uint8_t(i));
        results.lostItems.push_back(item);
    }
    uint8_t body[KyGameSessionUtils::kPostLevelBodySize];
    KyGameSessionUtils::Convert(results, body);
    EXPECT_EQ(body[0], 0x1 | 0x40 | 0x80);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(body + 1)), 31u);
    EXPECT_EQ(Word(body, 36), 3u);
    EXPECT_EQ(Word(body, 40), 0xDEADBEEFu);
    EXPECT_EQ(body[44], 5);
    EXPECT_EQ(body[45], 2);
    EXPECT_EQ(body[46], 64);
    EXPECT_EQ(body[50 + 63 * 16], 63);

    KyLevelResultsData read;
    ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), read));
    EXPECT_EQ(read.skipPostLevelScreens, 1);
    EXPECT_EQ(read.postLeaderboardScores, 0);
    EXPECT_EQ(read.levelFailed, 1);
    EXPECT_EQ(read.joinedAfterLevel, 1);
    EXPECT_EQ(std::string(read.unlockedGun.CStr()), std::string(results.unlockedGun.CStr()).substr(0, 31));
    // minibossName was set to a text before writing, but the record does not carry it.
    EXPECT_STREQ(read.minibossName.CStr(), "");
    EXPECT_EQ(read.seed, 0xDEADBEEFu);
    ASSERT_EQ(read.lostItems.size(), 64u);
    EXPECT_EQ(read.lostItems[63][15], 63);
    EXPECT_EQ(read.lostItems[63][16], 0) << "the seventeenth byte does not travel";

    // A peer's count beyond 64, or beyond the bytes that came, is cut.
    body[46] = 200;
    ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), read));
    EXPECT_EQ(read.lostItems.size(), 64u);
    // The count byte still says 200, so the limit here comes from the size: 215 - 50 = 165 bytes
    // hold 10 whole entries, and the 5 bytes left over are ignored.
    ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(body, 50 + 10 * 16 + 5, read));
    EXPECT_EQ(read.lostItems.size(), 10u);
    std::memset(body + 1, 'y', 32);
    ASSERT_TRUE(KyGameSessionUtils::ConvertFromNetwork(body, sizeof(body), read));
    EXPECT_EQ(std::strlen(read.unlockedGun.CStr()), 31u);
    EXPECT_FALSE(KyGameSessionUtils::ConvertFromNetwork(body, 49, read));
}

// Random and mutated bodies of every kind, for a few seconds: no read past
// the body, names always terminated, counts within their limits.
TEST_F(SessionRecordsTest, FuzzedBodiesConvertSafely)
{
    std::mt19937 random(84);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    KyMissionData seedMission;
    seedMission.levelModifiers = {Gun(1), Gun(2), Gun(3)};
    // As large as the largest body tried, with a real mission at the front and zeros after it.
    // Convert takes an array of exactly the mission size, hence the cast, which relies on that
    // size being no larger than this buffer.
    uint8_t valid[KyGameSessionUtils::kPostLevelBodySize] = {};
    KyGameSessionUtils::Convert(seedMission, 1, 2, m_context,
                                *reinterpret_cast<uint8_t(*)[KyGameSessionUtils::kMissionBodySize]>(valid));
    uint64_t rounds = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        const uint32_t size = random() % (KyGameSessionUtils::kPostLevelBodySize + 1);
        // A separate allocation of just size bytes, so a read past the end leaves the block and a
        // memory checker can report it.
        std::vector<uint8_t> body(valid, valid + size);
        const uint32_t flips = random() % 64;
        for (uint32_t i = 0; i < flips && size > 0; ++i)
            body[random() % size] = uint8_t(random());
        if (random() % 4 == 0)
            for (uint8_t& byte : body)
                byte = uint8_t(random());
        KyMissionData mission;
        uint32_t frame = 0;
        uint8_t a = 0, b = 0;
        if (KyGameSessionUtils::ConvertFromNetwork(body.data(), size, m_context, mission, frame, a))
        {
            ASSERT_LE(mission.levelModifiers.size(), 32u);
            ASSERT_LT(std::strlen(mission.levelFile.CStr()), 64u);
        }
        if (KyGameSessionUtils::ConvertFromNetwork(body.data(), size, m_context, mission, a, b))
        {
            ASSERT_LE(mission.levelModifiers.size(), 32u);
        }
        KyLevelResultsData results;
        if (KyGameSessionUtils::ConvertFromNetwork(body.data(), size, results))
        {
            ASSERT_LE(results.lostItems.size(), 64u);
            // The entries returned must lie inside the bytes given: 64 of them need at least 50 +
            // 64 * 16 = 1074.
            ASSERT_LE(50 + results.lostItems.size() * 16, size_t(size));
            ASSERT_LT(std::strlen(results.unlockedGun.CStr()), 32u);
        }
        ++rounds;
    }
    // Guards against a pass in which the loop hardly ran.
    EXPECT_GT(rounds, 100u);
}
}  // namespace
