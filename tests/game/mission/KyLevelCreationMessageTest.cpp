/*
 * Checks the message that carries a mission's level setup to other players: Write packs the
 * mission, a frame and a section into a fixed buffer, Read unpacks it, and Broadcast passes it to
 * the session manager. The fixture supplies one filled mission, the records that modifiers are
 * looked up in, and a listener that counts log lines. The send test puts its own user and session
 * managers into the global services, and TearDown takes them out again. The last test follows a
 * node map choice into the global pending mission, where each call builds on the state left by the
 * one before.
 */
#include "game/mission/KyLevelCreationMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyMissionData.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUserManagerBase.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/online/KySessionRecordsTestSupport.h"

namespace
{
// Stands in for the network: it keeps the last message and its flags, counts the sends and returns
// whatever answer the test has set. The bytes are copied by the size in the message's own header,
// so they outlive the caller's buffer and a wrong size shows in m_sent.
class LevelCreationSession : public KyGameSessionManagerBase
{
public:
    bool IsNetworkSessionActive() const override { return m_active; }
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t flags) override
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        m_sent.assign(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
        m_flags = flags;
        ++m_sends;
        return m_answer;
    }
    bool m_active = true;
    bool m_answer = true;
    std::vector<uint8_t> m_sent;
    uint32_t m_flags = 0;
    int m_sends = 0;
};

class LevelCreationMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every channel bit is set, so no log line that a test counts is lost to the channel mask.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        m_mission.seed = 0x01020304u;
        m_mission.levelFile = "level_kid_hideout.xml";
        m_mission.objectivePlaylist = "objectives_a";
        m_mission.nodeValue = 7;
        m_mission.lockboxIndex = -1;
        m_mission.hqDoorLevelIndex = 2;
        m_mission.levelType = 4;
        m_mission.playlistLevelIndex = 0x0A0B0C0D;
        m_mission.objectiveArgA = 5;
        // The blacklist and objectiveArgA are filled so that the round trip can show they are
        // missing on the other side.
        m_mission.enemyBlacklist = {1, 2};
    }
    void TearDown() override
    {
        // The managers are locals of a test, so the global pointers must be cleared before another
        // test could follow them.
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
    }
    static KyLevelModifier Gun(int32_t amount) { return KySessionRecordsTestData::Gun(amount); }
    // Offsets count from the body, behind the 4-byte header: offset 140 reads message bytes 144 to
    // 147. The copy through memcpy needs no alignment of the buffer.
    static uint32_t Word(const uint8_t* message, uint32_t offset)
    {
        uint32_t value = 0;
        std::memcpy(&value, message + 4 + offset, 4);
        return value;
    }

    KySessionRecordsTestData m_data;
    // Refers into m_data, so m_data has to stay declared before it.
    const KyLevelCreationMessage::Context& m_context = m_data.context;
    KyMissionData m_mission;
    KyCapturingLogListener m_log;
};

TEST_F(LevelCreationMessageTest, TheBodyIsLaidOutByteForByte)
{
    // Exactly 32 modifiers fill the table without overflowing it, and the different last one shows
    // whether the final slot is really written.
    m_mission.levelModifiers.assign(32, Gun(1));
    m_mission.levelModifiers[31] = Gun(6);
    uint8_t message[KyLevelCreationMessage::kMessageSize];
    // The filler makes a checked field that Write skipped read as 0xCC instead of a believable
    // zero.
    std::memset(message, 0xCC, sizeof(message));
    KyLevelCreationMessage::Write(m_mission, 77, 1, m_context, message);

    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(message), 33);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(message), 664u);
    EXPECT_EQ(Word(message, 0), 0x01020304u);
    EXPECT_EQ(Word(message, 4), 77u);
    EXPECT_STREQ(reinterpret_cast<const char*>(message + 4 + 8), "level_kid_hideout.xml");
    EXPECT_STREQ(reinterpret_cast<const char*>(message + 4 + 72), "objectives_a");
    // The modifier table starts at 136, behind two words and two 64-byte texts (8 + 64 + 64). Its
    // entries are 16 bytes each, so 32 of them end at 648, where the single-byte fields begin.
    EXPECT_EQ(Word(message, 136), KyHash::Compute("unlockweapon"));
    EXPECT_EQ(Word(message, 140), 3u);
    EXPECT_EQ(Word(message, 144), 9u);
    EXPECT_EQ(Word(message, 148), 1u);
    EXPECT_EQ(Word(message, 136 + 31 * 16 + 12), 6u);
    EXPECT_EQ(message[4 + 648], 7);
    // A lockbox index of -1 travels as the byte 0xFF and must come back as -1, so the reader has
    // to treat it as signed.
    EXPECT_EQ(message[4 + 649], 0xFF);
    EXPECT_EQ(message[4 + 650], 2);
    EXPECT_EQ(message[4 + 651], 1);
    EXPECT_EQ(message[4 + 652], 4);
    // The single bytes end at 652 and this word starts at 656, on a multiple of four. With it the
    // body is 660 bytes, and the header makes 664.
    EXPECT_EQ(Word(message, 656), 0x0A0B0C0Du);
    EXPECT_TRUE(m_log.m_lines.empty());

    KyMissionData read;
    uint32_t frame = 0;
    int8_t section = -1;
    ASSERT_TRUE(KyLevelCreationMessage::Read(message, sizeof(message), m_context, read, frame, section));
    EXPECT_EQ(read.seed, m_mission.seed);
    EXPECT_EQ(frame, 77u);
    EXPECT_EQ(section, 1);
    EXPECT_STREQ(read.levelFile.CStr(), "level_kid_hideout.xml");
    EXPECT_EQ(read.nodeValue, 7);
    EXPECT_EQ(read.lockboxIndex, -1);
    EXPECT_EQ(read.hqDoorLevelIndex, 2);
    EXPECT_EQ(read.levelType, 4);
    EXPECT_EQ(read.playlistLevelIndex, 0x0A0B0C0D);
    ASSERT_EQ(read.levelModifiers.size(), 32u);
    // An entry has only four words and no room for text, so "laser" is restored through the
    // records in the context.
    EXPECT_STREQ(read.levelModifiers[0].paramText.CStr(), "laser");
    EXPECT_EQ(read.levelModifiers[31].amountValue.i, 6);
    // Neither the blacklist nor the objective arguments travel.
    EXPECT_TRUE(read.enemyBlacklist.empty());
    EXPECT_EQ(read.objectiveArgA, 0);
}

TEST_F(LevelCreationMessageTest, ModifiersPastThirtyTwoAreLeftOutAndLogged)
{
    m_mission.levelModifiers.assign(33, Gun(1));
    // The name's field holds 64 bytes including the terminator, so 80 characters are cut to 63.
    m_mission.levelFile = std::string(80, 'x').c_str();
    uint8_t message[KyLevelCreationMessage::kMessageSize];
    KyLevelCreationMessage::Write(m_mission, 0, 0, m_context, message);
    EXPECT_EQ(m_log.Count("Failed too many level modifiers for network message( 33 / 32 )"), 1);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(message + 4 + 8)), 63u);

    // Without the registry every entry goes cleared.
    KyLevelCreationMessage::Write(m_mission, 0, 0, KyLevelCreationMessage::Context{}, message);
    for (uint32_t i = 0; i < 32; ++i)
    {
        // A cleared entry has an id of all ones and a zero second word. Read skips such entries,
        // so the mission comes back without modifiers even though Read itself is given the full
        // context.
        EXPECT_EQ(Word(message, 136 + i * 16), 0xFFFFFFFFu);
        EXPECT_EQ(Word(message, 136 + i * 16 + 4), 0u);
    }
    KyMissionData read;
    uint32_t frame = 0;
    int8_t section = 0;
    ASSERT_TRUE(KyLevelCreationMessage::Read(message, sizeof(message), m_context, read, frame, section));
    EXPECT_TRUE(read.levelModifiers.empty());
}

TEST_F(LevelCreationMessageTest, BadMessagesAreRefused)
{
    uint8_t message[KyLevelCreationMessage::kMessageSize];
    KyLevelCreationMessage::Write(m_mission, 0, 0, m_context, message);
    KyMissionData read;
    // A marker value: it must still be 5 after the refusals, which shows that a refused message
    // does not overwrite the caller's seed.
    read.seed = 5;
    uint32_t frame = 0;
    int8_t section = 0;
    EXPECT_FALSE(KyLevelCreationMessage::Read(message, 600, m_context, read, frame, section));
    EXPECT_FALSE(KyLevelCreationMessage::Read(nullptr, 664, m_context, read, frame, section));
    // The header's last byte holds the type, so 34 in place of 33 makes it a different message of
    // the right size.
    message[3] = 34;
    EXPECT_FALSE(KyLevelCreationMessage::Read(message, sizeof(message), m_context, read, frame, section));
    EXPECT_EQ(read.seed, 5u);
    // Texts without a terminator are cut at the last byte.
    KyLevelCreationMessage::Write(m_mission, 0, 0, m_context, message);
    // Fills the whole field, terminator included. The message was written anew just before,
    // because the changed type would have had it refused.
    std::memset(message + 4 + 8, 'q', 64);
    ASSERT_TRUE(KyLevelCreationMessage::Read(message, sizeof(message), m_context, read, frame, section));
    EXPECT_EQ(read.levelFile.Length(), 63);
}

TEST_F(LevelCreationMessageTest, OnlyTheHostSends)
{
    KyGameUserManagerBase users;
    KyGameUserBase remote;
    remote.m_local = false;
    users.m_users[1] = &remote;
    LevelCreationSession session;
    KyGameServices::Get().m_userManager = &users;
    KyGameServices::Get().m_sessionManager = &session;
    EXPECT_TRUE(KyLevelCreationMessage::Broadcast(m_mission, m_context));
    ASSERT_EQ(session.m_sent.size(), 664u);
    EXPECT_EQ(session.m_flags, 3u);
    EXPECT_EQ(session.m_sent[4 + 651], 0);

    users.m_host = false;
    // A user who is not the host is turned away before the session is reached, so the send count
    // stays at 1.
    EXPECT_FALSE(KyLevelCreationMessage::Broadcast(m_mission, m_context));
    EXPECT_EQ(session.m_sends, 1);

    users.m_host = true;
    // A refused send still reaches the session and raises the count to 2, then is logged as
    // failed. With the session inactive nothing is sent and the count stays there.
    session.m_answer = false;
    EXPECT_FALSE(KyLevelCreationMessage::Broadcast(m_mission, m_context));
    EXPECT_EQ(m_log.Count("Failed to send level creation data."), 1);
    session.m_active = false;
    EXPECT_FALSE(KyLevelCreationMessage::Broadcast(m_mission, m_context));
    EXPECT_EQ(session.m_sends, 2);
    // Locals are destroyed in reverse order, so remote goes before users; the entry is cleared so
    // that users does not end up holding a dead pointer.
    users.m_users[1] = nullptr;
}

TEST_F(LevelCreationMessageTest, TheNodeMapChoiceFillsThePendingMission)
{
    KyRandNumGenerator<KyRandomSeed> generator;
    // The copy starts from the same state, so its first draw predicts the seed that the fill takes
    // from the generator.
    KyRandNumGenerator<KyRandomSeed> copy = generator;
    KyNodeMapLevelChoice choice;
    choice.levelType = 2;
    choice.objectiveArgB = 9;
    choice.levelModifiers = {Gun(1)};
    FillPendingMissionFromNodeMap(choice, false, generator);
    // A reference to the global mission, so the checks below see each later fill and the reset
    // without fetching it again.
    const KyPendingMission& pending = GetPendingMission();
    EXPECT_STREQ(pending.mission.levelFile.CStr(), "level_default.xml");
    EXPECT_EQ(m_log.Count("Defaulting to level level_default.xml"), 1);
    EXPECT_EQ(pending.mission.levelType, 2);
    EXPECT_EQ(pending.mission.seed, copy.Draw());
    EXPECT_EQ(pending.mission.objectiveArgB, 9);
    EXPECT_EQ(pending.startSection, 0);
    EXPECT_EQ(pending.set, 1);

    KyLevelModifier bonus;
    bonus.statId = KyHash::Compute("setleveltype");
    // The text is matched by case: "Bonus" leaves the choice's level type of 2, while "bonus"
    // further down turns it into 1.
    bonus.paramText = "Bonus";
    choice.levelFile = "level_mothership.xml";
    choice.levelModifiers = {bonus};
    FillPendingMissionFromNodeMap(choice, false, generator);
    EXPECT_EQ(pending.mission.levelType, 2);
    EXPECT_EQ(m_log.Count("Chose level level_mothership.xml"), 1);
    choice.levelModifiers[0].paramText = "bonus";
    FillPendingMissionFromNodeMap(choice, false, generator);
    EXPECT_EQ(pending.mission.levelType, 1);
    choice.levelModifiers.clear();
    // With the modifiers gone and the choice's type still 2, only the true argument can make the
    // level type 1.
    FillPendingMissionFromNodeMap(choice, true, generator);
    EXPECT_EQ(pending.mission.levelType, 1);

    SetPendingResumeValue(12);
    EXPECT_EQ(pending.resumeSet, 1);
    // The reset does not zero everything: kind and startSection go to -1, and posting leaderboard
    // scores goes back to 1.
    ResetPendingMission();
    EXPECT_EQ(pending.kind, -1);
    EXPECT_EQ(pending.startSection, -1);
    EXPECT_EQ(pending.set, 0);
    EXPECT_EQ(pending.resumeSet, 0);
    EXPECT_TRUE(pending.mission.levelFile.IsEmpty());
    EXPECT_EQ(pending.results.postLeaderboardScores, 1);
}
}  // namespace
