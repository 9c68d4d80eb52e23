/*
 * Drives the multiplayer tuning component with player changes, ticks, debug messages and
 * snapshots, and checks the tuning messages it sends in answer. The fixture installs hand-picked
 * global settings and lets a listener and the player entities record what reaches them in one
 * shared list. A typical test changes who has joined, sends a tick, on which the host decides, and
 * then reads that list, clearing it before the next step. The peer tests skip the tick and feed
 * snapshot bytes straight to the component.
 */
#include "game/level/KyMultiplayerTuningComponent.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/resource/KyResourceManager.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/game/KyHeavyGameHeaders.h"  // the global settings and the memory output stream
#include "game/level/KyLevelUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// Used twice: to subscribe the listener and to recognise what it receives. GetCurrentGameMode is
// listed for the subscription alone, since Record answers it before the search. The regeneration
// message is missing because it goes to the player entities, which subscribe to nothing.
const char* const kMptNames[] = {
    "SetMultiplayerIntelRequiredPercentage",     "SetMultiplayerEnemyHealthPercentage",
    "SetMultiplayerEnemyPerfLevelRangesHealthPercent", "SetGangedUpOnHealthMultiplierMessage",
    "SetMultiplayerEnemyDeltaDamagePercentage",  "SetMultiplayerBossHealthPercentage",
    "SetMultiplayerBossDeltaDamagePercentage",   "SetMultiplayerDeltaRequiredObjectives",
    "SetMultiplayerEnemySpawnRateAcceleration",  "SetMultiplayerMultiplierDelayPercent",
    "SetMultiplayerMultiplierDecayPercent",      "SetMultiplayerDeltaEnemyCap",
    "SetMultiplayerPerformancePointMultiplier",  "SetBonusLevelDeltaEnemySlotRequirementMessage",
    "GetCurrentGameMode"};

// One received tuning message: its value read as a float (ints converted), the list for the list message.
struct MptReceived
{
    std::string name;
    float value = 0.0f;
    std::vector<float> list;
};

class MultiplayerTuningTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameServices::Get().m_userManager = &m_users;
        m_settings.m_minPlayersTillEnabled = 2;
        m_settings.m_gangedUponHealthMultiplier = 1.5f;
        m_settings.m_performancePointMultipliers = {1.25f, 1.5f};
        m_settings.m_objectiveCounts = {{3, 0}};
        auto& d = m_settings.m_perPlayerDelta;
        d.m_enemyHealthPercent = 10.0f;
        d.m_playerHealthRegen = 5.0f;
        d.m_requiredIntelPercent = 20.0f;
        d.m_enemyDeltaDamagePercent = 7.0f;
        d.m_enemySpawnRateAcceleration = 0.5f;
        d.m_bonusLevelDeltaEnemySlotRequirement = 0.25f;
        d.m_enemyPerfLevelRange = {1.0f, 2.0f};
        d.m_delayTimeReductionPercent = 3.0f;
        d.m_decayTimeReductionPercent = 4.0f;
        d.m_enemyCapIntelMode = 2;
        d.m_enemyCapObjectiveMode = 3;
        d.m_enemyCapCooldownMode = 4;
        // With the threshold at two, two players read the first row (40 and 8), while four go past
        // the end and get the last (60).
        m_settings.m_playerNumberSettings = {{40.0f, 8.0f}, {60.0f, 9.0f}};
        // The settings are handed over by address, so a test that changes m_settings later still
        // changes what is sent at the next tick.
        KyLevelUtils::SetGlobalSettings(&m_settings);

        m_util = new KyEntity();
        m_tuning = new KyMultiplayerTuningComponent();
        // The serial becomes the first byte of the snapshots checked below.
        m_tuning->SetSerial(5);
        m_util->AddComponent(m_tuning);
        m_util->InitializeComponents();

        m_listener = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("listener", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) { return Record(m); };
        m_listener->AddComponent(recorder);
        m_listener->InitializeComponents();
        for (const char* name : kMptNames)
            Mgr()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute(name));
        // The player entities exist from the start but count as players only once Join registers
        // them. Their recorders share m_received with the listener, so one list holds the order of
        // arrival across entities.
        for (int32_t i = 0; i < 4; ++i)
        {
            m_players[i] = new KyEntity();
            auto* player = new KyEntityTest::RecordingComponent("player", 0);
            player->m_onMessage = [this](KyEntityMessage& m) { return Record(m); };
            m_players[i]->AddComponent(player);
            m_players[i]->InitializeComponents();
        }
    }
    // The globals refer to members of this fixture and to its entities, so they are cleared before
    // the entities are torn down and the members go.
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyLevelUtils::SetGlobalSettings(nullptr);
        KyGameServices::Get().m_userManager = nullptr;
        EntityFixture::TearDown();
    }
    // Receives the messages of the listener and of the players. A query for the game mode is
    // answered through the result and not recorded; a tuning message is stored with its argument
    // turned into a float or a list.
    int32_t Record(KyEntityMessage& m)
    {
        if (m.GetId() == KyHash::Compute("GetCurrentGameMode"))
        {
            m.SetResult<uint32_t>(m_gameMode);
            return kMsgResultHandled;
        }
        for (const char* name : kMptNames)
            if (m.GetId() == KyHash::Compute(name))
            {
                MptReceived r{name, 0.0f, {}};
                if (m.Argument().Holds<float>())
                    r.value = m.GetArgument<float>();
                else if (m.Argument().Holds<int32_t>())
                    r.value = float(m.GetArgument<int32_t>());
                else if (const auto* list = m.GetPointerArgument<std::vector<float>>())
                    r.list = *list;
                else
                    r.value = -12345.0f;  // a type no receiver reads
                m_received.push_back(r);
            }
        if (m.GetId() == KyHash::Compute("SetMultiplayerDeltaRegenRate"))
            m_received.push_back({"SetMultiplayerDeltaRegenRate", m.GetArgument<float>(), {}});
        return kMsgResultHandled;
    }
    // PostTick carries the frame time as its argument and the paused state as its result; false
    // means that the game is running.
    void Tick(float dt = 1.0f / 60.0f)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }
    void Join(int32_t i) { KyGameEntityUtils::RegisterPlayerCharacter(m_players[i]->GetHandle()); }
    void Leave(int32_t i) { KyGameEntityUtils::UnregisterPlayerCharacter(m_players[i]->GetHandle()); }
    // A name received more than once keeps its last value, and a list message shows up as 0, so
    // lists are read from m_received directly.
    std::map<std::string, float> Values() const
    {
        std::map<std::string, float> values;
        for (const MptReceived& r : m_received)
            values[r.name] = r.value;
        return values;
    }
    // Asking has an effect: a second request right after a written snapshot gets nothing. An empty
    // result means that ToSnapshot declined.
    std::vector<uint8_t> Snapshot()
    {
        KyMemoryOutputStream out;
        if (!m_tuning->ToSnapshot(out, 0))
            return {};
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }

    KyGameUserManagerBase m_users;
    KyGlobalSettings m_settings;
    KyEntity* m_util = nullptr;
    KyEntity* m_listener = nullptr;
    KyEntity* m_players[4] = {};
    KyMultiplayerTuningComponent* m_tuning = nullptr;
    std::vector<MptReceived> m_received;
    uint32_t m_gameMode = 2;
};

TEST_F(MultiplayerTuningTest, OnePlayerSendsNothingTwoTheFullSetBackToOneTheNeutralSet)
{
    // One player is below the threshold of two, so the count is taken over but nothing is sent, as
    // no tuning was in force before.
    Join(0);
    Tick();
    EXPECT_TRUE(m_received.empty());
    EXPECT_EQ(m_tuning->GetAppliedPlayerCount(), 1u);

    Join(1);
    Tick();
    // Every subscriber message once, in order, plus the regeneration for each of the two players.
    std::vector<std::string> order;
    for (const MptReceived& r : m_received)
        order.push_back(r.name);
    const std::vector<std::string> expected = {
        "SetMultiplayerIntelRequiredPercentage", "SetMultiplayerEnemyHealthPercentage",
        "SetMultiplayerEnemyPerfLevelRangesHealthPercent", "SetGangedUpOnHealthMultiplierMessage",
        "SetMultiplayerEnemyDeltaDamagePercentage", "SetMultiplayerBossHealthPercentage",
        "SetMultiplayerBossDeltaDamagePercentage", "SetMultiplayerDeltaRequiredObjectives",
        "SetMultiplayerDeltaRegenRate", "SetMultiplayerDeltaRegenRate", "SetMultiplayerEnemySpawnRateAcceleration",
        "SetMultiplayerMultiplierDelayPercent", "SetMultiplayerMultiplierDecayPercent", "SetMultiplayerDeltaEnemyCap",
        "SetMultiplayerPerformancePointMultiplier", "SetBonusLevelDeltaEnemySlotRequirementMessage"};
    EXPECT_EQ(order, expected);
    auto v = Values();
    EXPECT_FLOAT_EQ(v["SetMultiplayerIntelRequiredPercentage"], 20.0f);  // k = 1
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemyHealthPercentage"], 10.0f);
    EXPECT_EQ(m_received[2].list, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_FLOAT_EQ(v["SetGangedUpOnHealthMultiplierMessage"], 1.5f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemyDeltaDamagePercentage"], 7.0f);  // j = n - m + 1 = 1
    EXPECT_FLOAT_EQ(v["SetMultiplayerBossHealthPercentage"], 40.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerBossDeltaDamagePercentage"], 8.0f);
    // The extra objectives are drawn only when the first count of the mission is decided; here that was one player.
    EXPECT_FLOAT_EQ(v["SetMultiplayerDeltaRequiredObjectives"], 0.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerDeltaRegenRate"], 5.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemySpawnRateAcceleration"], 0.5f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerMultiplierDelayPercent"], 3.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerMultiplierDecayPercent"], 4.0f);
    // Two players times the objective mode's 3. The cap counts whole players, while the health
    // percentage counts those beyond the first.
    EXPECT_FLOAT_EQ(v["SetMultiplayerDeltaEnemyCap"], 6.0f);  // mode 2: n x objectivemode
    EXPECT_FLOAT_EQ(v["SetMultiplayerPerformancePointMultiplier"], 1.25f);
    EXPECT_FLOAT_EQ(v["SetBonusLevelDeltaEnemySlotRequirementMessage"], 1.25f);
    EXPECT_FALSE(m_tuning->IsDisabled());

    m_received.clear();
    // Falling below the threshold after tuning was on sends the whole neutral set, which resets
    // the values sent before. That is unlike the first player's arrival, which sent nothing.
    Leave(1);
    Tick();
    v = Values();
    EXPECT_TRUE(m_tuning->IsDisabled());
    EXPECT_EQ(m_received.size(), expected.size() - 1);  // one player left to regenerate
    for (const char* zero : {"SetMultiplayerIntelRequiredPercentage", "SetMultiplayerEnemyHealthPercentage",
                             "SetMultiplayerEnemyDeltaDamagePercentage", "SetMultiplayerBossHealthPercentage",
                             "SetMultiplayerDeltaRegenRate", "SetMultiplayerDeltaEnemyCap"})
        EXPECT_FLOAT_EQ(v[zero], 0.0f) << zero;
    EXPECT_EQ(m_received[2].list, (std::vector<float>{0.0f, 0.0f}));
    // Factors return to 1 where percentages return to 0.
    EXPECT_FLOAT_EQ(v["SetGangedUpOnHealthMultiplierMessage"], 1.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerPerformancePointMultiplier"], 1.0f);
    EXPECT_FLOAT_EQ(v["SetBonusLevelDeltaEnemySlotRequirementMessage"], 1.0f);
}

// The shipped global settings scale the bosses alone: for one to four
// players, one joining at a time in each game mode, every tuning message
// but the two boss values carries what the tuning switched off sends (the
// neutral set, no extra objective drawn), and the boss values are the
// shipped ones: a weaker boss for one player, the boss as it stands for
// two, a stronger one for three and four.
TEST_F(MultiplayerTuningTest, TheShippedSettingsTuneTheBossesAloneForEachNumberOfPlayers)
{
    KyResourceManager resources;
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    resources.ScanForResources(data.c_str(), data.c_str(), 0);
    KyGlobalSettings shipped;
    shipped.Load(&resources, "design\\global\\settings.xml");
    ASSERT_EQ(shipped.m_minPlayersTillEnabled, 1u) << "the tuning counts from one player on";
    const KyGlobalSettings off;
    const std::string bossMessages[] = {"SetMultiplayerBossHealthPercentage",
                                        "SetMultiplayerBossDeltaDamagePercentage"};
    // One row per player count from one to four; the first column is the health percentage, the
    // second the damage percentage.
    const float bosses[4][2] = {{-50.0f, -25.0f}, {0.0f, 0.0f}, {25.0f, 10.0f}, {50.0f, 20.0f}};
    // What each count's change sends under the settings, the players joining
    // one at a time and then leaving.
    auto play = [&](const KyGlobalSettings& settings) {
        KyLevelUtils::SetGlobalSettings(&settings);
        std::vector<std::vector<MptReceived>> sent;
        // A tick after each join makes every count a change of its own; four joins before one tick
        // would be a single change to four.
        for (int32_t n = 1; n <= 4; ++n)
        {
            m_received.clear();
            Join(n - 1);
            Tick();
            sent.push_back(m_received);
        }
        // Leaving and ticking brings the count back to zero, so the next run starts again with one
        // player as a change. What this last tick sends is not part of the returned lists.
        for (int32_t n = 1; n <= 4; ++n)
            Leave(n - 1);
        Tick();
        return sent;
    };
    for (uint32_t mode : {1u, 2u, 3u})
    {
        m_gameMode = mode;
        // The reference is played anew for each mode, because the enemy cap depends on the mode.
        const std::vector<std::vector<MptReceived>> neutral = play(off);
        const std::vector<std::vector<MptReceived>> tuned = play(shipped);
        ASSERT_EQ(tuned.size(), neutral.size());
        for (size_t n = 0; n < tuned.size(); ++n)
        {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(n + 1) + " players");
            ASSERT_EQ(tuned[n].size(), neutral[n].size());
            for (size_t i = 0; i < tuned[n].size(); ++i)
            {
                const MptReceived& got = tuned[n][i];
                ASSERT_EQ(got.name, neutral[n][i].name);
                if (got.name == bossMessages[0] || got.name == bossMessages[1])
                    EXPECT_FLOAT_EQ(got.value, bosses[n][got.name == bossMessages[0] ? 0 : 1]) << got.name;
                else
                {
                    EXPECT_EQ(got.value, neutral[n][i].value) << got.name;
                    EXPECT_EQ(got.list, neutral[n][i].list) << got.name;
                }
            }
        }
    }
}

TEST_F(MultiplayerTuningTest, OnlyTheHostDecidesAndAPausedTickDoesNothing)
{
    Join(0);
    Join(1);
    KyEntityMessage paused(KyHash::Compute("PostTick"));
    paused.SetArgument(1.0f / 60.0f);
    paused.SetResult(true);
    Mgr()->SendMsgToSubscribers(paused);
    EXPECT_TRUE(m_received.empty());
    // Neither the paused tick nor the one without the host role uses up the change of count: the
    // first running tick as host still sends the set.
    m_users.m_host = false;
    Tick();
    EXPECT_TRUE(m_received.empty());
    m_users.m_host = true;
    Tick();
    EXPECT_FALSE(m_received.empty());
}

TEST_F(MultiplayerTuningTest, ThresholdZeroSendsTheNeutralSetOnEveryChange)
{
    // Zero switches the tuning off instead of enabling it from no players on. Unlike with the
    // threshold of two, the first player already brings a neutral set.
    m_settings.m_minPlayersTillEnabled = 0;
    Join(0);
    Tick();
    auto v = Values();
    EXPECT_TRUE(m_tuning->IsDisabled());
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemyHealthPercentage"], 0.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerPerformancePointMultiplier"], 1.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerDeltaRequiredObjectives"], 0.0f);
}

TEST_F(MultiplayerTuningTest, DebugCountAnswersAndAppliesAtTheNextTick)
{
    Join(0);
    KyEntityMessage debug(KyHash::Compute("DebugSetMultiplayerPlayerAmount"));
    // Four replaces the registered count of one, so the messages scale with it: 10 x 3 = 30 for
    // health and 7 x 3 = 21 for damage.
    debug.SetArgument<int32_t>(4);
    EXPECT_EQ(Mgr()->SendMsg(m_util->GetHandle(), debug), kMsgResultHandled);
    Tick();
    EXPECT_EQ(m_tuning->GetAppliedPlayerCount(), 4u);
    auto v = Values();
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemyHealthPercentage"], 30.0f);           // k = 3
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemyDeltaDamagePercentage"], 21.0f);      // j = 3
    EXPECT_FLOAT_EQ(v["SetMultiplayerBossHealthPercentage"], 60.0f);            // index clamped to the last
    EXPECT_FLOAT_EQ(v["SetMultiplayerPerformancePointMultiplier"], 1.5f);

    KyEntityMessage ask(KyHash::Compute("Multiplayer.GetNumberOfPlayers"));
    EXPECT_EQ(Mgr()->SendMsg(m_util->GetHandle(), ask), kMsgResultHandled);
    EXPECT_EQ(ask.GetArgument<uint32_t>(), 4u);

    m_received.clear();
    KyEntityMessage mode(KyHash::Compute("GameModeChanged"));
    mode.SetArgument<uint32_t>(3);  // the game mode director sends it unsigned
    // A change of mode is acted on at once, without a tick, and sends a single message, the enemy
    // cap: 4 players x 4 = 16.
    Mgr()->SendMsg(m_util->GetHandle(), mode);
    ASSERT_EQ(m_received.size(), 1u);
    EXPECT_FLOAT_EQ(m_received[0].value, 16.0f);  // 4 x cooldownmode
}

TEST_F(MultiplayerTuningTest, SnapshotEveryIntervalAndPeersApplyIt)
{
    EXPECT_TRUE(Snapshot().empty());  // nothing decided yet
    Join(0);
    Join(1);
    Join(2);
    Tick();
    // Serial 5, then the count 3 with the disabled bit clear, then an objective delta of 3.
    EXPECT_EQ(Snapshot(), (std::vector<uint8_t>{5, 3, 3}));
    EXPECT_TRUE(Snapshot().empty());
    for (int32_t i = 0; i < 67; ++i)
        Tick();
    EXPECT_TRUE(Snapshot().empty());  // 67 / 60 s < 1.125 s
    // 68 / 60 s is about 1.133 s, the first number of ticks past 1.125 s.
    Tick();
    EXPECT_EQ(Snapshot(), (std::vector<uint8_t>{5, 3, 3}));

    // A peer: 0x83 and 2 apply n = 3, disabled, objective delta 2.
    m_received.clear();
    // FromSnapshot gets two bytes where ToSnapshot wrote three; the serial is not part of its
    // input. In 0x83 the high bit is the disabled flag and the low four bits are the count.
    const uint8_t body[] = {0x83, 2};
    KyMemoryInputStream in(body, 2);
    ASSERT_TRUE(m_tuning->FromSnapshot(in));
    EXPECT_EQ(m_tuning->GetAppliedPlayerCount(), 3u);
    // The flag that was sent decides here: three players would meet the local threshold of two.
    EXPECT_TRUE(m_tuning->IsDisabled());
    auto v = Values();
    EXPECT_FLOAT_EQ(v["SetMultiplayerDeltaRequiredObjectives"], 2.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemyHealthPercentage"], 0.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerDeltaEnemyCap"], 9.0f);  // the cap follows n, not the flag
}

TEST_F(MultiplayerTuningTest, CountsAboveFifteenTravelAsFifteen)
{
    KyEntityMessage debug(KyHash::Compute("DebugSetMultiplayerPlayerAmount"));
    // 20 is 0x14 and does not fit the four bits of the count; written as it is, it would set bit
    // 0x10, which a peer refuses. So the count is held at 15.
    debug.SetArgument<int32_t>(20);
    Mgr()->SendMsg(m_util->GetHandle(), debug);
    Tick();
    EXPECT_EQ(Snapshot(), (std::vector<uint8_t>{5, 15, 3}));
}

TEST_F(MultiplayerTuningTest, PeerSnapshotsThatAreShortOrOutOfRangeAreDroppedAndFewPlayersCountAsDisabled)
{
    struct Case
    {
        std::vector<uint8_t> body;
        bool accepted;
    };
    // Nothing, one byte of two, and two bodies with the bits 0x10 and 0x40 set beside an otherwise
    // valid count of 2.
    for (const Case& c : {Case{{}, false}, Case{{0x02}, false}, Case{{0x12, 0}, false}, Case{{0x42, 0}, false}})
    {
        m_received.clear();
        KyMemoryInputStream in(c.body.data(), uint32_t(c.body.size()));
        EXPECT_EQ(m_tuning->FromSnapshot(in), c.accepted) << c.body.size();
        EXPECT_TRUE(m_received.empty());
        EXPECT_EQ(m_tuning->GetAppliedPlayerCount(), 0u);
    }
    // One player with the enabled flag: below the threshold, so the neutral set (no wrapped factor).
    const uint8_t body[] = {0x01, 0};
    KyMemoryInputStream in(body, 2);
    // A count of 1 against a threshold of 2 gives 1 - 2, which would wrap to a huge number in
    // unsigned arithmetic if the enabled flag in the body were followed.
    ASSERT_TRUE(m_tuning->FromSnapshot(in));
    EXPECT_TRUE(m_tuning->IsDisabled());
    auto v = Values();
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemyDeltaDamagePercentage"], 0.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerEnemySpawnRateAcceleration"], 0.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerBossHealthPercentage"], 0.0f);
}

TEST_F(MultiplayerTuningTest, EmptyBossTableGivesZero)
{
    // Two players meet the threshold, so the tuning is on, yet with both tables empty there is no
    // last entry to clamp to; the boss percentage falls back to 0 and the multiplier to 1.
    m_settings.m_playerNumberSettings.clear();
    m_settings.m_performancePointMultipliers.clear();
    Join(0);
    Join(1);
    Tick();
    auto v = Values();
    EXPECT_FLOAT_EQ(v["SetMultiplayerBossHealthPercentage"], 0.0f);
    EXPECT_FLOAT_EQ(v["SetMultiplayerPerformancePointMultiplier"], 1.0f);
}
}  // namespace
