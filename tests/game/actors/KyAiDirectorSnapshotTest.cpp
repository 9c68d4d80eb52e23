// The director's snapshot: what the host writes, when the rule instances go
// along, and how another machine's director takes it over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/data/KyBuffLibrary.h"
#include "tests/game/actors/KyAiDirectorTestSupport.h"

using namespace KyAiDirectorTest;

namespace
{
using Instance = KyAiDirectorComponent::SpawnRuleInstance;

// Host and peer live in one process: a test makes one director, writes its block with Write, makes
// a second and feeds it those bytes through Read. Network ids resolve through one shared map, so
// an enemy from NetEnemy stands for itself on both machines.
class AiSnapshotTest : public DirectorFixture
{
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_settings.initialaggressiondelay = 0.0f;
        // The first pair fixes the element type for the braced pairs after it. The tests lean on
        // the thresholds 100 and 300: a score of 120 passes one of them, 350 passes both.
        for (auto [score, time] : {std::pair{-1, 0}, {100, -1}, {300, -1}, {-1, -1}})
        {
            KyAiAggressionLevel level;
            level.scorethreshold = score;
            level.timethreshold = time;
            m_settings.aggressionlevels.push_back(level);
        }
        std::vector<KyBuffTemplate> buffs(3);
        buffs[0].name = "fast";
        buffs[1].name = "tough";
        buffs[2].name = "shiny";
        m_buffs.SetBuffs(buffs);
    }
    void TearDown() override
    {
        // The map is a singleton that outlives the test, so ids left in it would still resolve in
        // the next one. They go before the base fixture is torn down.
        for (int32_t id : m_ids)
            KyEntityNetworkReferenceMap::GetInstance()->Remove(id);
        DirectorFixture::TearDown();
    }

    KyAiDirectorComponent* MakeDirector()
    {
        // The serial has to be set, since a director with serial 0 writes no block. The buff
        // library turns received hashes back into names.
        KyAiDirectorComponent* director = NewDirector();
        director->SetSerial(KyAiDirectorComponent::kSerial);
        director->SetBuffLibrary(&m_buffs);
        return director;
    }
    Enemy* NetEnemy(int32_t id, const char* category, float slots)
    {
        // The id doubles as the x position. It is set on the entity for the writer and entered in
        // the map for the reader, which needs it to find the enemy again.
        Enemy* enemy = NewEnemy(float(id), 0.0f);
        enemy->entity->SetNetworkId(id);
        KyEntityNetworkReferenceMap::GetInstance()->Add(id, enemy->entity);
        m_ids.push_back(id);
        enemy->category = category;
        enemy->slots = slots;
        return enemy;
    }
    static Instance MakeInstance(const char* name, float chance, float roll, float lifetime)
    {
        Instance instance;
        instance.name = name;
        // Records carry the hash and not the name, so host and peer instances match when both were
        // made from the same name.
        instance.nameHash = KyHash::Compute(name);
        instance.chance = chance;
        instance.rollTimer = roll;
        instance.lifetime = lifetime;
        return instance;
    }
    static std::vector<uint8_t> Write(KyAiDirectorComponent* director, int32_t mode = 0)
    {
        KyMemoryOutputStream out;
        // True is expected in modes 1 and 2 as well, although they write no bytes; false is kept
        // for a serial of 0. The bytes are copied out because the stream ends with this call.
        EXPECT_TRUE(director->ToSnapshot(out, mode));
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }
    // Reads a written block (its serial byte skipped, as the entity does).
    static bool Read(KyAiDirectorComponent* director, const std::vector<uint8_t>& bytes, uint32_t* left = nullptr)
    {
        // The block must hold at least the serial byte: with an empty vector the size less one
        // would wrap around. What is left unread goes to the optional third parameter.
        KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
        const bool read = director->FromSnapshot(in);
        if (left != nullptr)
            *left = in.GetSize() - in.GetPosition();
        return read;
    }
    void Score(int64_t score)
    {
        KyEntityMessage inform(KyHash::Compute("InformScore"));
        // The message carries a pointer to this parameter, which is good until Score returns. The
        // tick of zero seconds then runs the update without moving any timer by elapsed time.
        inform.SetArgument<const int64_t*>(&score);
        SendToDirector(inform);
        PostTick(0.0f);
    }

    KyBuffLibrary m_buffs;
    std::vector<int32_t> m_ids;
};

// The header: serial, meter, time, score and the four counts.
constexpr size_t kHead = 1 + 4 + 4 + 8 + 4;

TEST_F(AiSnapshotTest, OnlyFullSnapshotsCarryTheDirectorAndASerialOfZeroWritesNothing)
{
    KyAiDirectorComponent* host = MakeDirector();
    EXPECT_TRUE(Write(host, 1).empty());
    EXPECT_TRUE(Write(host, 2).empty());
    ASSERT_EQ(Write(host, 0).size(), kHead);
    EXPECT_EQ(Write(host, 0)[0], 4);

    host->SetSerial(0);
    KyMemoryOutputStream out;
    EXPECT_FALSE(host->ToSnapshot(out, 0));
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST_F(AiSnapshotTest, InstancesGoOutAfterATenthOfASecondThenEveryFiveSeconds)
{
    KyAiDirectorComponent* host = MakeDirector();
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    SendToDirector(start);
    // The instances stand in the lists only while a snapshot is written, so
    // the spawning updates in between have no rules to run.
    auto& state = host->GetSpawnState();
    // Each call builds the same two records, one default and one special, so the counts that come
    // back depend on the sync timer alone.
    auto write = [&]() {
        state.defaultInstances.push_back(MakeInstance("ambient", 0.5f, 2.0f, 0.0f));
        state.specialInstances.push_back(MakeInstance("boss", 0.25f, 1.0f, 3.0f));
        const std::vector<uint8_t> bytes = Write(host);
        state.defaultInstances.clear();
        state.specialInstances.clear();
        return bytes;
    };
    auto counts = [&]() {
        const std::vector<uint8_t> bytes = write();
        // Bytes 17 to 20 of the header are the four counts; the last two belong to the instance
        // lists.
        return std::pair<int, int>(bytes[19], bytes[20]);
    };
    EXPECT_EQ(counts(), std::make_pair(0, 0));
    // Five ticks make 0.083 s, short of a tenth; two more make 0.117 s.
    for (int i = 0; i < 5; ++i)
        PostTick(1.0f / 60.0f);
    EXPECT_EQ(counts(), std::make_pair(0, 0)) << "not before a tenth of a second of spawning updates";
    for (int i = 0; i < 2; ++i)
        PostTick(1.0f / 60.0f);
    const std::vector<uint8_t> first = write();
    // 21 bytes of header, 13 for ambient (three 4-byte values and the flag), 17 for boss with its
    // lifetime, 1 for the item flag and 4 for the buff count: 56.
    ASSERT_EQ(first.size(), kHead + 13 + 17 + 1 + 4);
    EXPECT_EQ(first[19], 1);
    EXPECT_EQ(first[20], 1);
    // ambient: hash, chance, roll, flag 0 (no lifetime); boss: the same with
    // flag 1 and its lifetime, carries item, buff count 0.
    EXPECT_EQ(first.size(), kHead + 13 + 17 + 1 + 4);
    EXPECT_EQ(first[kHead + 12], 0);
    EXPECT_EQ(counts(), std::make_pair(0, 0)) << "counts of 0 in between";
    // The write that carried the instances started the five seconds again. 299 ticks are 4.98 s
    // and 301 are 5.02 s, so rounding in the summed ticks cannot tip either check.
    for (int i = 0; i < 299; ++i)
        PostTick(1.0f / 60.0f);
    EXPECT_EQ(counts(), std::make_pair(0, 0));
    for (int i = 0; i < 2; ++i)
        PostTick(1.0f / 60.0f);
    EXPECT_EQ(counts(), std::make_pair(1, 1)) << "again after five seconds";
}

TEST_F(AiSnapshotTest, TheReaderTakesTheRegisterFauxAliensInstancesAndAggression)
{
    KyAiDirectorComponent* host = MakeDirector();
    Enemy* grunt = NetEnemy(501, "grunt", 2.0f);
    Enemy* jumper = NetEnemy(502, "jumper", 0.5f);
    Enemy* alien = NetEnemy(503, "alien", 1.0f);
    host->RegisterActiveEnemy(KyHash::Compute("grunt"), grunt->Handle());
    host->RegisterActiveEnemy(KyHash::Compute("jumper"), jumper->Handle());
    host->SnapshotFauxAliens().push_back(alien->Handle());
    Score(350);
    Score(350);
    host->AdjustAggressionForTime(2.0f);
    ASSERT_EQ(host->GetAggressionLevel(), 2u);
    auto& hostState = host->GetSpawnState();
    hostState.defaultInstances.push_back(MakeInstance("ambient", 0.5f, 2.0f, 4.0f));
    hostState.defaultInstances.push_back(MakeInstance("hostonly", 0.1f, 1.0f, 0.0f));
    Instance special = MakeInstance("boss", 0.25f, 1.0f, -1.0f);
    special.carriesItem = true;
    special.buffNames = {KyStringFixed<64>("fast"), KyStringFixed<64>("unknown"), KyStringFixed<64>("shiny")};
    hostState.specialInstances.push_back(special);
    // A timer already run out makes the next write take the instances along, with no ticks needed.
    hostState.ruleSyncTimer = -1.0f;
    const std::vector<uint8_t> bytes = Write(host);

    KyAiDirectorComponent* peer = MakeDirector();
    auto& peerState = peer->GetSpawnState();
    // The peer knows both names but holds other values, so each match below must come from the
    // bytes. It lacks "hostonly", which costs one log line and leaves the records after it
    // readable.
    peerState.defaultInstances.push_back(MakeInstance("ambient", 0.0f, 0.0f, 0.0f));
    peerState.specialInstances.push_back(MakeInstance("boss", 0.0f, 0.0f, 9.0f));
    ASSERT_EQ(peer->GetAggressionLevel(), 0u);
    // 99 is a value Read must overwrite; 0 afterwards means the reader took exactly what the
    // writer wrote.
    uint32_t left = 99;
    ASSERT_TRUE(Read(peer, bytes, &left));
    EXPECT_EQ(left, 0u);

    EXPECT_EQ(peer->GetAggressionLevel(), host->GetAggressionLevel());
    EXPECT_EQ(peer->GetAggressionMeter(), host->GetAggressionMeter());
    EXPECT_EQ(peer->GetAggressionTime(), host->GetAggressionTime());
    const auto& enemies = peer->GetActiveEnemies();
    ASSERT_EQ(enemies.size(), 2u);
    EXPECT_EQ(enemies[0].handle.GetIndex(), grunt->Handle().GetIndex());
    EXPECT_EQ(enemies[0].categoryHash, KyHash::Compute("grunt"));
    EXPECT_EQ(enemies[0].slotsTaken, 2.0f);
    EXPECT_EQ(enemies[1].slotsTaken, 0.5f);
    ASSERT_EQ(peer->SnapshotFauxAliens().size(), 1u);
    EXPECT_EQ(peer->SnapshotFauxAliens()[0].GetIndex(), alien->Handle().GetIndex());

    EXPECT_EQ(peerState.defaultInstances[0].chance, 0.5f);
    EXPECT_EQ(peerState.defaultInstances[0].rollTimer, 2.0f);
    EXPECT_EQ(peerState.defaultInstances[0].lifetime, 4.0f);
    EXPECT_EQ(m_log.Count("did not find default spawn rule!"), 1);
    const Instance& boss = peerState.specialInstances[0];
    EXPECT_EQ(boss.chance, 0.25f);
    EXPECT_EQ(boss.lifetime, 0.0f) << "a lifetime of 0 or less travels as none";
    EXPECT_TRUE(boss.carriesItem);
    ASSERT_EQ(boss.buffNames.size(), 2u) << "a hash without a buff template is dropped";
    EXPECT_STREQ(boss.buffNames[0].CStr(), "fast");
    EXPECT_STREQ(boss.buffNames[1].CStr(), "shiny");

    // The buff names went once: later records carry a count of 0 and leave
    // the reader's names alone.
    hostState.ruleSyncTimer = -1.0f;
    hostState.specialInstances[0].chance = 0.75f;
    // A name the host never sent shows whether the reader touched the list: it would be gone after
    // a clear or a rewrite.
    peerState.specialInstances[0].buffNames = {KyStringFixed<64>("tough")};
    const std::vector<uint8_t> later = Write(host);
    ASSERT_GE(later.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(later.end() - 4, later.end()), std::vector<uint8_t>(4, 0)) << "buff count 0";
    ASSERT_TRUE(Read(peer, later));
    EXPECT_EQ(peerState.specialInstances[0].chance, 0.75f);
    ASSERT_EQ(peerState.specialInstances[0].buffNames.size(), 1u);
    EXPECT_STREQ(peerState.specialInstances[0].buffNames[0].CStr(), "tough");

    // An enemy gone on this machine is skipped; one without a slot answer has -1.
    grunt->entity->Destroy();
    EndFrame();
    // These are the same bytes as in the first read, yet slots and category come out differently:
    // the reader asks its own enemy for both. The register is replaced and not added to, so one
    // entry remains.
    jumper->answers->m_onMessage = [](KyEntityMessage&) { return int32_t(kMsgResultNotHandled); };
    ASSERT_TRUE(Read(peer, bytes));
    ASSERT_EQ(peer->GetActiveEnemies().size(), 1u);
    EXPECT_EQ(peer->GetActiveEnemies()[0].slotsTaken, -1.0f);
    EXPECT_EQ(peer->GetActiveEnemies()[0].categoryHash, 0xFFFFFFFFu);
}

TEST_F(AiSnapshotTest, TheUtilityEntitysSnapshotCarriesTheDirectorToThePeer)
{
    KyAiDirectorComponent* host = MakeDirector();
    // Kept before the second MakeDirector, because m_utility then names the peer's entity, which
    // takes the snapshot in below.
    KyEntity* hostEntity = m_utility;
    Score(120);
    ASSERT_EQ(host->GetAggressionLevel(), 1u);
    KyMemoryOutputStream out;
    hostEntity->ToSnapshot(out, 0);

    KyAiDirectorComponent* peer = MakeDirector();
    KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
    m_utility->ComponentsFromSnapshot(in);
    EXPECT_EQ(peer->GetAggressionLevel(), 1u);
    EXPECT_TRUE(in.IsEndOfStream());
}

// Peers' bytes are outside input: a record that cannot be right is refused
// whole and never read in a long loop.
TEST_F(AiSnapshotTest, CorruptCutOrNonFiniteBlocksChangeNothing)
{
    KyAiDirectorComponent* host = MakeDirector();
    host->GetSpawnState().specialInstances.push_back(MakeInstance("boss", 0.25f, 1.0f, 0.0f));
    host->GetSpawnState().specialInstances[0].buffNames = {KyStringFixed<64>("fast")};
    host->GetSpawnState().ruleSyncTimer = -1.0f;
    Score(350);
    Score(350);
    const std::vector<uint8_t> good = Write(host);
    // Boss is the last record and has one buff, so the block ends in a 4-byte count and a 4-byte
    // hash.
    const size_t countAt = good.size() - 8;  // the buff count, then one hash

    KyAiDirectorComponent* peer = MakeDirector();
    peer->GetSpawnState().specialInstances.push_back(MakeInstance("boss", 0.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> huge = good;
    // The count is stored low byte first, so this sets its highest byte and 1 becomes 0x7F000001.
    // The 40 bytes added below leave some data to read, but far too little.
    huge[countAt + 3] = 0x7F;  // about two thousand million hashes
    huge.insert(huge.end(), 40, 0xAB);
    cases.push_back({"buff count beyond the bytes left", huge});
    std::vector<uint8_t> many = good;
    many[countAt] = 200;
    // With 800 more bytes there is enough data for 200 hashes, so the cap alone can refuse this
    // case.
    many.insert(many.end(), 200 * 4, 0);
    cases.push_back({"buff count beyond the cap", many});
    std::vector<uint8_t> nan = good;
    const float notANumber = std::nanf("");
    // The meter starts at byte 1, right after the serial, and the time at byte 5.
    std::memcpy(&nan[1], &notANumber, 4);
    cases.push_back({"meter not a number", nan});
    std::vector<uint8_t> inf = good;
    const float infinite = INFINITY;
    std::memcpy(&inf[5], &infinite, 4);
    cases.push_back({"time infinite", inf});
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() - 3))});
    for (const Case& c : cases)
    {
        uint32_t left = 99;
        EXPECT_FALSE(Read(peer, c.bytes, &left)) << c.what;
        // A refused block is still used up to its end. Level and chance must not move even where
        // the bad part comes last, so the whole block has to be checked before any of it is
        // applied.
        EXPECT_EQ(left, 0u) << c.what;
        EXPECT_EQ(peer->GetAggressionLevel(), 0u) << c.what;
        EXPECT_EQ(peer->GetSpawnState().specialInstances[0].chance, 0.0f) << c.what;
    }
    // The same peer went through all the refusals and still takes the intact block.
    ASSERT_TRUE(Read(peer, good));
    EXPECT_EQ(peer->GetAggressionLevel(), 2u);
}
}  // namespace
