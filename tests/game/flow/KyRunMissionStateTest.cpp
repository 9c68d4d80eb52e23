// The run-mission state and its sub-states without a game around them: the
// session messages' bodies, the level's template list and ids, the
// level-setup delay, the load's error road and the level-exit message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityGroups.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyStateStack.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyEntityCreationData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/flow/KyGameFlow_local.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/flow/KyMissionEndStates.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyPostLevelStates.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyGameServices.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "tests/game/flow/KyBetweenLevelsTestSupport.h"

namespace
{
using namespace KyRunMissionMessages;
using Names = std::vector<KyStringFixed<64>>;

// Rewrites the size a message's header names.
void ClaimSize(uint8_t* message, uint32_t size)
{
    KyGameSessionMessageDefs::WriteHeader(message, KyGameSessionMessageDefs::ReadType(message), size,
                                          KyGameSessionMessageDefs::HasLocalDelivery(message));
}

class KyRunMissionMessagesTest : public KyEntityTest::EntityFixture
{
};

TEST_F(KyRunMissionMessagesTest, TheLevelExitMessageIsTwelveBytesWithLocalDeliveryAndReadsBack)
{
    LevelExit body;
    body.mode = 5;
    body.startSection = 2;
    body.flags = LevelExit::kFlagMetricsLevelEnded | LevelExit::kFlagEndStory;
    body.seed = 0x11223344u;
    uint8_t message[kLevelExitSize];
    WriteLevelExit(body, message);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(message), 164);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(message), 12u);
    EXPECT_TRUE(KyGameSessionMessageDefs::HasLocalDelivery(message));
    const uint8_t expected[8] = {5, 2, 3, 0, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(message + 4, expected, 8), 0);
    LevelExit read;
    ASSERT_TRUE(ReadLevelExit(message, read));
    EXPECT_EQ(read.mode, 5);
    EXPECT_EQ(read.startSection, 2);
    EXPECT_EQ(read.flags, 3);
    EXPECT_EQ(read.seed, 0x11223344u);
}

// The ready-users mask (163), the next section (168) and the user timers
// (169) byte for byte: a little-endian header word of type << 24 | size, with
// bit 23 for local delivery, then the body.
TEST_F(KyRunMissionMessagesTest, ReadyUsersNextSectionAndUserTimersTravelByteForByte)
{
    uint8_t ready[kMaskMessageSize];
    WriteMask(kMsgLoadedUsers, 0x00000105u, ready);
    const uint8_t readyBytes[8] = {8, 0, 0, 163, 0x05, 0x01, 0, 0};
    EXPECT_EQ(std::memcmp(ready, readyBytes, 8), 0);

    const uint8_t nextBytes[8] = {8, 0, 0, 168, 0xFF, 0xFF, 0xFF, 0xFF};
    int32_t next = 0;
    ASSERT_TRUE(ReadNextSection(nextBytes, next));
    EXPECT_EQ(next, -1);

    uint8_t timer[kUserTimerSize];
    WriteUserTimer({2, 1}, timer);
    const uint8_t timerBytes[8] = {8, 0, 0x80, 169, 2, 1, 0, 0};
    EXPECT_EQ(std::memcmp(timer, timerBytes, 8), 0);
    UserTimer read;
    ASSERT_TRUE(ReadUserTimer(timerBytes, read));
    EXPECT_EQ(read.userIndex, 2);
    EXPECT_EQ(read.on, 1);

    const uint8_t cutTimer[8] = {5, 0, 0x80, 169, 2, 1, 0, 0};
    EXPECT_FALSE(ReadUserTimer(cutTimer, read));
    const uint8_t cutNext[8] = {7, 0, 0, 168, 1, 0, 0, 0};
    EXPECT_FALSE(ReadNextSection(cutNext, next));
}

TEST_F(KyRunMissionMessagesTest, InLevelMessagesCarrySeedFrameAndMask)
{
    InLevel body{-7, 1234, 0x05};
    uint8_t host[kHostInLevelSize];
    WriteHostInLevel(body, host);
    const uint8_t expectedHost[9] = {0xF9, 0xFF, 0xFF, 0xFF, 0xD2, 0x04, 0, 0, 0x05};
    EXPECT_EQ(std::memcmp(host + 4, expectedHost, 9), 0);
    InLevel read;
    ASSERT_TRUE(ReadHostInLevel(host, read));
    EXPECT_EQ(read.seed, -7);
    EXPECT_EQ(read.frame, 1234);
    EXPECT_EQ(read.usersMask, 0x05);
    uint8_t client[kClientInLevelSize];
    WriteClientInLevel(body, client);
    ASSERT_TRUE(ReadClientInLevel(client, read));
    EXPECT_EQ(read.frame, 1234);
    EXPECT_EQ(read.usersMask, 0x05);
    EXPECT_FALSE(ReadHostInLevel(client, read)) << "a 99 is not a 98";
}

TEST_F(KyRunMissionMessagesTest, ShortOrLyingMessagesAreDroppedWithALog)
{
    uint8_t exitMessage[kLevelExitSize];
    WriteLevelExit(LevelExit(), exitMessage);
    uint8_t hostMessage[kHostInLevelSize];
    WriteHostInLevel(InLevel(), hostMessage);
    uint8_t maskMessage[kMaskMessageSize];
    WriteMask(kMsgUsersInitialized, 1, maskMessage);
    uint8_t requestMessage[kRequestPlayerCharacterSize];
    WriteRequestPlayerCharacter(RequestPlayerCharacter(), requestMessage);
    uint8_t heartMessage[kHeartCountsSize];
    WriteHeartCounts(HeartCounts(), heartMessage);
    struct Case
    {
        uint8_t* message;
        uint32_t shortSize;  // one byte less than the body read
        bool (*read)(const uint8_t*);
    };
    const Case cases[] = {
        {exitMessage, 11, [](const uint8_t* m) { LevelExit out; return ReadLevelExit(m, out); }},
        {hostMessage, 12, [](const uint8_t* m) { InLevel out; return ReadHostInLevel(m, out); }},
        {maskMessage, 7, [](const uint8_t* m) { uint32_t out; return ReadMask(m, kMsgUsersInitialized, out); }},
        {requestMessage, 9, [](const uint8_t* m) { RequestPlayerCharacter out; return ReadRequestPlayerCharacter(m, out); }},
        {heartMessage, 19, [](const uint8_t* m) { HeartCounts out; return ReadHeartCounts(m, out); }},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.read(c.message));
        ClaimSize(c.message, c.shortSize);
        const int before = m_log.Count("Dropped message");
        EXPECT_FALSE(c.read(c.message)) << int(KyGameSessionMessageDefs::ReadType(c.message));
        EXPECT_EQ(m_log.Count("Dropped message"), before + 1);
    }
    uint32_t mask = 0;
    EXPECT_FALSE(ReadMask(nullptr, kMsgUsersInitialized, mask));
}

TEST_F(KyRunMissionMessagesTest, TheJoinBitsDecideADeadStartInOneOrder)
{
    struct Case
    {
        uint32_t bits;
        bool heart;
        uint8_t dead;
    };
    const Case cases[] = {
        {0x00, false, 0}, {0x08, true, 0}, {0x08, false, 1}, {0x10, false, 0},
        {0x18, false, 0}, {0x20, true, 1}, {0x30, true, 1}, {0x38, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartDeadFromJoinBits(c.bits, c.heart), c.dead) << std::hex << c.bits << " heart " << c.heart;
}

// 171 is 404 bytes after its header: the values, then the three lists of 63,
// 63 and 71 cells, each cell a little-endian word whose high byte is its
// first byte; unused cells are 0.
TEST_F(KyRunMissionMessagesTest, TheMiniMapIsFourHundredFourBytesOfValuesAndThreeCellLists)
{
    MiniMap map;
    map.mapValue = 0x01020304;
    map.width = 9;
    map.height = 7;
    map.mapByte = 5;
    map.limit = 300;
    map.secondCount = 2;
    map.thirdCount = 71;
    for (uint32_t i = 0; i < MiniMap::kFirstCells; ++i)
        map.first[i] = {uint8_t(i), uint8_t(0x80 + i)};
    map.second[0] = {0x12, 0x34};
    map.second[1] = {0x56, 0x78};
    map.second[2] = {0x9A, 0xBC};  // beyond the count: not sent
    for (uint32_t i = 0; i < MiniMap::kThirdCells; ++i)
        map.third[i] = {uint8_t(200 - i), uint8_t(i)};
    uint8_t message[kMiniMapSize];
    WriteMiniMap(map, message);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(message), 408u);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(message), kMsgMiniMap);
    const uint8_t* body = message + 4;
    EXPECT_EQ(body[0], 0x04);
    EXPECT_EQ(body[3], 0x01);
    EXPECT_EQ(body[4], 9);
    EXPECT_EQ(body[5], 7);
    EXPECT_EQ(body[6], 2);
    EXPECT_EQ(body[7], 5);
    EXPECT_EQ(body[8], 71);
    EXPECT_EQ(body[9], 255) << "the limit travels capped";
    EXPECT_EQ(body[10 + 2 * 62], 0x80 + 62) << "first list: second byte low";
    EXPECT_EQ(body[10 + 2 * 62 + 1], 62) << "first list: first byte high";
    EXPECT_EQ(body[136], 0x34);
    EXPECT_EQ(body[137], 0x12);
    EXPECT_EQ(body[140], 0);
    EXPECT_EQ(body[141], 0) << "a cell beyond the count is 0";
    EXPECT_EQ(body[262 + 2 * 70], 70);
    EXPECT_EQ(body[262 + 2 * 70 + 1], 130);

    MiniMap back;
    ASSERT_TRUE(ReadMiniMap(message, back));
    EXPECT_EQ(back.mapValue, map.mapValue);
    EXPECT_EQ(back.limit, 255u);
    EXPECT_EQ(back.secondCount, 2);
    EXPECT_EQ(back.second[1], map.second[1]);
    EXPECT_EQ(back.second[2], MiniMapCell());
    EXPECT_EQ(back.third[70], map.third[70]);
    EXPECT_EQ(back.first[5], map.first[5]);

    // Counts beyond the lists are clamped to them; a short message is dropped.
    message[4 + 6] = 200;
    message[4 + 8] = 255;
    ASSERT_TRUE(ReadMiniMap(message, back));
    EXPECT_EQ(back.secondCount, 63);
    EXPECT_EQ(back.thirdCount, 71);
    ClaimSize(message, 407);
    EXPECT_FALSE(ReadMiniMap(message, back));
}

TEST_F(KyRunMissionMessagesTest, HeartCountsAreClampedToWhatAnInventoryHolds)
{
    HeartCounts body;
    body.userIndex = 2;
    body.first = -5;
    body.third = 1000;
    body.second = 7;
    uint8_t message[kHeartCountsSize];
    WriteHeartCounts(body, message);
    HeartCounts read;
    ASSERT_TRUE(ReadHeartCounts(message, read));
    EXPECT_EQ(read.userIndex, 2);
    EXPECT_EQ(read.first, 0);
    EXPECT_EQ(read.third, HeartCounts::kMaxHearts);
    EXPECT_EQ(read.second, 7);
}

TEST_F(KyRunMissionMessagesTest, TheTemplateListIsFixedNamesThenEachFurtherNameOnceThenTheBoosts)
{
    const Names sections = {"pickup", "city_car", "", "city_car", "hydrant"};
    const Names objectives = {"hydrant", "agent_boss"};
    TemplateSources sources;
    sources.sectionNames = &sections;
    sources.objectiveNames = &objectives;
    Names names;
    BuildLevelTemplateNames(sources, names);
    ASSERT_EQ(names.size(), 61u + 3u + 5u);
    EXPECT_STREQ(names[0].CStr(), "duvev");
    EXPECT_STREQ(names[59].CStr(), "space_earth");
    EXPECT_STREQ(names[60].CStr(), "fx.poweruppickup");
    EXPECT_STREQ(names[61].CStr(), "city_car");
    EXPECT_STREQ(names[62].CStr(), "hydrant");
    EXPECT_STREQ(names[63].CStr(), "agent_boss");
    EXPECT_STREQ(names[64].CStr(), "missionboostpickup_plus5crit");
    EXPECT_STREQ(names[68].CStr(), "missionboostpickup_plus10deflect");

    KyGameSessionIdRegistry registry;
    registry.RegisterU8Id(kTemplateIdCategory, 200, "stale");
    EXPECT_EQ(RegisterTemplateIds(&registry, names), 69u);
    EXPECT_EQ(registry.GetU8IdFromString(kTemplateIdCategory, "duvev"), 1);
    EXPECT_EQ(registry.GetU8IdFromString(kTemplateIdCategory, "pickup"), 2) << "one id, at its first place";
    EXPECT_EQ(registry.GetU8IdFromString(kTemplateIdCategory, "city_car"), 62);
    EXPECT_EQ(registry.GetU8IdFromString(kTemplateIdCategory, "stale"), 0) << "the category starts empty";
}

TEST_F(KyRunMissionMessagesTest, TemplateIdsEndAt255WithAnError)
{
    Names names;
    for (int i = 0; i < 300; ++i)
        names.emplace_back(("template_" + std::to_string(i)).c_str());
    KyGameSessionIdRegistry registry;
    EXPECT_EQ(RegisterTemplateIds(&registry, names), 255u);
    EXPECT_EQ(registry.GetU8IdFromString(kTemplateIdCategory, "template_254"), 255);
    EXPECT_EQ(registry.GetU8IdFromString(kTemplateIdCategory, "template_255"), 0);
    EXPECT_EQ(registry.GetU8IdFromString(kTemplateIdCategory, "template_0"), 1) << "no id wrapped onto the first";
    EXPECT_EQ(m_log.Count("Too many entity templates"), 1);
}

// --- The state ----------------------------------------------------------------------

// Counts the entity messages it is subscribed to.
struct RunMissionMessageCounter
{
    int32_t HandleMessage(KyEntityMessage& message)
    {
        ids.push_back(message.GetId());
        return 1;
    }
    std::vector<uint32_t> ids;
};

class KyRunMissionStateTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        ResetPendingMission();
    }
    void TearDown() override
    {
        m_state.reset();
        ResetPendingMission();
        EntityFixture::TearDown();
    }
    // A state without a game: no level manager, every manager missing.
    KyRunMissionGameState& State(KyGameUserManagerBase* users = nullptr)
    {
        m_state = std::make_unique<KyRunMissionGameState>(nullptr, users, nullptr, nullptr);
        return *m_state;
    }
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_state->Tick(1.0f / 60.0f);
    }
    static void PendLevel(int32_t kind, int32_t levelType = kMissionLevelStandard)
    {
        KyPendingMission pending;
        pending.kind = kind;
        pending.mission.levelFile = "city_01.xml";
        pending.mission.levelType = levelType;
        pending.mission.seed = 77;
        SetPendingMission(pending);
    }
    // Runs a level load that fails (no level manager) to the run level.
    void RunToRunLevel(int32_t levelType = kMissionLevelStandard)
    {
        PendLevel(kPendingMissionTutorial, levelType);
        m_state->OnEnter(nullptr);
        for (int i = 0; i < 20 && !m_state->IsSubStateOnTop(KyRunMissionStateNames::kRunLevel); ++i)
            Tick();
        ASSERT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kRunLevel));
    }
    bool ExitMessageFrom(bool host, uint8_t mode, uint32_t seed = 0)
    {
        KyFakeNetPlayer player(nullptr, 2, false, host);
        LevelExit body;
        body.mode = mode;
        body.seed = seed;
        uint8_t message[kLevelExitSize];
        WriteLevelExit(body, message);
        return m_state->OnLevelExitMessage(message, &player, nullptr);
    }

    std::unique_ptr<KyRunMissionGameState> m_state;
};

TEST_F(KyRunMissionStateTest, TheSetupMonitorStartsFourTicksAfterASetupSubStateAndNotAfterASoonerExit)
{
    KyRunMissionGameState& state = State();
    state.Enter(0);  // no pending mission: the node map
    EXPECT_EQ(state.GetSetupDelay(), KyRunMissionGameState::kSetupDelayTicks);
    EXPECT_EQ(m_log.Count("Delaying before entering level setup states"), 1);
    Tick(3);
    EXPECT_TRUE(state.IsSubStateOnTop(KyRunMissionStateNames::kNodeMap));
    EXPECT_EQ(state.GetSetupMonitorKind(), -1);
    Tick();
    EXPECT_EQ(state.GetSetupMonitorKind(), 0);
    EXPECT_EQ(m_log.Count("Entering level setup states after delay"), 1);

    // Between two setup sub-states the monitor runs on, not armed again.
    state.ChangeState(KyRunMissionStateNames::kPlayerSetup);
    Tick();
    EXPECT_EQ(state.GetSetupMonitorKind(), 0);
    EXPECT_EQ(state.GetSetupDelay(), 0);

    // Out of them it stops at once; back in and out again within the delay: never starts.
    state.ChangeState(KyRunMissionStateNames::kLoadLevel);
    EXPECT_EQ(state.GetSetupMonitorKind(), -1);
    Tick();
    state.ChangeState(KyRunMissionStateNames::kNodeMap);
    Tick(2);
    state.ChangeState(KyRunMissionStateNames::kPostLevel);
    Tick(6);
    EXPECT_EQ(state.GetSetupMonitorKind(), -1);
    EXPECT_EQ(state.GetSetupDelay(), 0);
    EXPECT_EQ(m_log.Count("Entering level setup states after delay"), 1);
}

TEST_F(KyRunMissionStateTest, ATutorialOrJoinPendingLoadsALevelAndAFailedLoadStillReportsItLoaded)
{
    RunMissionMessageCounter counted;
    RunMissionMessageCounter* owner = &counted;
    auto* counter = new KyEntityMessageReceiver<RunMissionMessageCounter>(owner);
    KySmartPointer<KyEntity> keep(counter);
    Mgr()->SubscribeToMsg(counter->GetHandle(), KyHash::Compute("InformLevelLoaded"));
    Mgr()->SubscribeToMsg(counter->GetHandle(), KyHash::Compute("LevelStart"));
    State();
    RunToRunLevel();
    EXPECT_EQ(m_log.Count("Level could not be created"), 1);
    EXPECT_EQ(m_log.Count("Failed to load level."), 1);
    ASSERT_EQ(owner->ids.size(), 2u);
    EXPECT_EQ(owner->ids[0], KyHash::Compute("InformLevelLoaded"));
    EXPECT_EQ(owner->ids[1], KyHash::Compute("LevelStart"));
    m_state.reset();
    Mgr()->UnSubscribeToMsg(counter->GetHandle(), KyHash::Compute("InformLevelLoaded"));
    Mgr()->UnSubscribeToMsg(counter->GetHandle(), KyHash::Compute("LevelStart"));
    counter->SetOwner(nullptr);
    counter->Destroy();
}

TEST_F(KyRunMissionStateTest, OtherPendingKindsGoToTheNodeMapAndAreNoTutorial)
{
    for (int32_t kind : {int32_t(kPendingMissionNone), int32_t(kPendingMissionNodeMap)})
    {
        PendLevel(kind);
        KyRunMissionGameState& state = State();
        state.OnEnter(nullptr);
        Tick();
        EXPECT_TRUE(state.IsSubStateOnTop(KyRunMissionStateNames::kNodeMap)) << kind;
        KyEntityMessage query(KyHash::Compute("QueryInTutorial"));
        query.SetResult<bool>(true);
        EXPECT_EQ(state.HandleMessage(query), 1);
        EXPECT_FALSE(query.GetResult<bool>());
    }
}

TEST_F(KyRunMissionStateTest, OnlyTheHostsLevelExitMessageEndsTheLevel)
{
    KyGameUserManagerBase users;
    State(&users);
    RunToRunLevel();
    EXPECT_TRUE(ExitMessageFrom(false, 5));
    EXPECT_EQ(m_state->GetFlags() & KyRunMissionGameState::kFlagFail, 0) << "a client's 164 is ignored";
    EXPECT_EQ(m_log.Count("Ignored a level-exit message not from the host"), 1);
    EXPECT_TRUE(ExitMessageFrom(true, 5));
    EXPECT_NE(m_state->GetFlags() & KyRunMissionGameState::kFlagFail, 0);
    // Without a loading screen the failure goes on at once: the results say so.
    Tick();
    EXPECT_EQ(m_state->GetLevelResults().levelFailed, 1);
    EXPECT_EQ(m_state->GetLevelResults().seed, 77u);
    EXPECT_TRUE(m_state->GetSubStates()->IsStatePending(KyRunMissionStateNames::kPostLevel));
}

TEST_F(KyRunMissionStateTest, ExtractionAndRestartFromTheHost)
{
    KyGameUserManagerBase users;
    State(&users);
    RunToRunLevel();
    EXPECT_TRUE(ExitMessageFrom(true, 3));
    EXPECT_NE(m_state->GetFlags() & KyRunMissionGameState::kFlagExtract, 0);
    Tick();
    EXPECT_EQ(m_state->GetFlags() & KyRunMissionGameState::kFlagExtract, 0);
    EXPECT_EQ(m_state->GetLevelResults().levelFailed, 0);

    m_state.reset();
    State(&users);
    RunToRunLevel();
    EXPECT_TRUE(ExitMessageFrom(true, 0, 4242));
    EXPECT_TRUE(m_state->IsRestartPending());
    Tick();  // no loading screen: the restart runs at once
    EXPECT_FALSE(m_state->IsRestartPending());
    EXPECT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kLoadLevel) ||
                m_state->GetSubStates()->IsStatePending(KyRunMissionStateNames::kLoadLevel));
    EXPECT_EQ(GetPendingMission().mission.seed, 4242u);
    EXPECT_EQ(GetPendingMission().mission.levelFile, KyStringFixed<64>("city_01.xml"));
}

namespace
{
// One user with a valid profile, published as the game's users while it lives.
struct RunMissionSeatedProfile
{
    RunMissionSeatedProfile()
    {
        profile.SetValid(true);
        user.m_profile = &profile;
        users.m_users[0] = &user;
        KyGameServices::Get().m_userManager = &users;
    }
    ~RunMissionSeatedProfile()
    {
        KyGameServices::Get().m_userManager = nullptr;
        user.m_profile = nullptr;
        users.m_users[0] = nullptr;
    }
    KyGameUserManagerBase users;
    KyGameUserBase user;
    KyGameUserProfile profile;
};

// A user of this machine in seat 0 and one of another machine in a seat of its own.
struct RunMissionLocalAndRemote
{
    explicit RunMissionLocalAndRemote(int32_t remoteSeat)
    {
        remote.m_local = false;
        users.m_users[0] = &local;
        users.m_users[remoteSeat] = &remote;
    }
    ~RunMissionLocalAndRemote()
    {
        for (KyGameUserBase*& seat : users.m_users)
            seat = nullptr;
    }
    KyGameUserManagerBase users;
    KyGameUserBase local;
    KyGameUserBase remote;
};
}  // namespace

// Nothing found in the tutorial is kept, whether it ends in an extraction or
// a failure; any other level leaves the finds for the screens after it.
TEST_F(KyRunMissionStateTest, TheTutorialsCollectedItemsAreGoneWhenItEnds)
{
    struct Case
    {
        int32_t levelType;
        uint8_t mode;  // 3 extract, 5 fail
        int32_t hearts;
    };
    for (const Case& c : {Case{kMissionLevelTutorial, 3, 0}, Case{kMissionLevelTutorial, 5, 0},
                          Case{kMissionLevelStandard, 3, 2}, Case{kMissionLevelStandard, 5, 2}})
    {
        RunMissionSeatedProfile seated;
        KyInventoryUtils::SetHeartItemCount(seated.profile.GetCollectedItemInventory(), 2);
        State(&seated.users);
        RunToRunLevel(c.levelType);
        EXPECT_TRUE(ExitMessageFrom(true, c.mode));
        Tick();
        EXPECT_TRUE(m_state->GetSubStates()->IsStatePending(KyRunMissionStateNames::kPostLevel));
        EXPECT_EQ(seated.profile.GetCollectedItemInventory().GetHeartPickupCount(), c.hearts)
            << "level type " << c.levelType << " mode " << int(c.mode);
        m_state.reset();
    }
}

// Leaving the mission empties the lists of what the players found in the
// level (the first and third collected lists); the lists carried from
// earlier levels stay. Leaving through the exit synopsis changes nothing.
TEST_F(KyRunMissionStateTest, LeavingTheMissionDropsTheLevelsFindsUnlessThroughTheSynopsis)
{
    for (bool synopsis : {false, true})
    {
        SCOPED_TRACE(synopsis ? "through the synopsis" : "from the node map");
        RunMissionSeatedProfile seated;
        KyGameUserProfile& profile = seated.profile;
        State(&seated.users);
        PendLevel(kPendingMissionNodeMap);
        m_state->OnEnter(nullptr);
        if (synopsis)
            m_state->ChangeState(KyRunMissionStateNames::kExitSynopsis);
        Tick();
        KyInventory* lists[4] = {&profile.GetCollectedItemInventory(), &profile.GetPrevCollectedItemInventory(),
                                 &profile.GetSpecialItemInventory(), &profile.GetPrevSpecialItemInventory()};
        for (KyInventory* list : lists)
            KyInventoryUtils::SetHeartItemCount(*list, 2);
        m_state->Exit(0);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(lists[i]->GetHeartPickupCount(), synopsis || i % 2 == 1 ? 2 : 0) << "list " << i;
        EXPECT_EQ(m_log.Count("Skipping profile update after synopsis state"), synopsis ? 1 : 0);
        m_state.reset();
    }
}

// A mission end recorded on a profile is carried out before the next level
// starts (a fresh node map), keeping the mission it belongs to; the
// profile as the level starts is what a restart goes back to.
TEST_F(KyRunMissionStateTest, ALevelStartCarriesOutAPendingMissionEndAndARestartGoesBackToIt)
{
    RunMissionSeatedProfile seated;
    KyGameUserProfile& profile = seated.profile;
    profile.m_pendingMissionEnd = 1;
    profile.GetNodeMapInfo().m_randSeed = 111;
    profile.m_currentMissionStats.missionUuid.Create();
    const KyUuid mission = profile.m_currentMissionStats.missionUuid;
    profile.m_currency = 40;
    State(&seated.users);
    RunToRunLevel();
    // The ended mission's node map and identifier are gone; with no mission
    // left the level begins a new one.
    EXPECT_EQ(profile.m_pendingMissionEnd, 0);
    EXPECT_NE(profile.GetNodeMapInfo().m_randSeed, 111u);
    EXPECT_TRUE(profile.m_currentMissionStats.missionUuid.IsValid());
    EXPECT_FALSE(profile.m_currentMissionStats.missionUuid == mission);

    profile.m_currency = 90;  // won in the level
    EXPECT_TRUE(ExitMessageFrom(true, 0, 4242));
    Tick();
    EXPECT_EQ(profile.m_currency, 40u);
    m_state.reset();
}

// A permanent death recorded during the mission takes effect when the mission
// ends, once.
TEST_F(KyRunMissionStateTest, APendingPermanentDeathIsAppliedWhenTheMissionEnds)
{
    RunMissionSeatedProfile seated;
    KyGameUserProfile& profile = seated.profile;
    profile.m_miscFlags = 0x100u;
    State(&seated.users);
    RunToRunLevel();
    EXPECT_EQ(profile.m_miscFlags & 0x100u, 0x100u) << "not during the level";
    m_state->GetSetupMonitor()->GetAbandonHook().Invoke();
    Tick();
    EXPECT_EQ(profile.m_miscFlags & 0x100u, 0u);
    EXPECT_EQ(m_state->GetFlags() & KyRunMissionGameState::kFlagMissionFailed, 0);
    m_state.reset();
}

// A mission abandoned between levels leaves the profiles as a lost one: the
// finds gone, the node map and the mission's statistics reset.
TEST_F(KyRunMissionStateTest, AnAbandonedMissionClearsTheProfilesMissionState)
{
    RunMissionSeatedProfile seated;
    KyGameUserProfile& profile = seated.profile;
    KyInventoryUtils::SetHeartItemCount(profile.GetCollectedItemInventory(), 2);
    KyInventoryUtils::SetHeartItemCount(profile.GetPrevCollectedItemInventory(), 1);
    profile.GetNodeMapInfo().m_randSeed = 111;
    profile.m_currentMissionStats.missionUuid.Create();
    State(&seated.users);
    PendLevel(kPendingMissionNodeMap);
    m_state->OnEnter(nullptr);
    ASSERT_NE(m_state->GetSetupMonitor(), nullptr);
    m_state->GetSetupMonitor()->GetAbandonHook().Invoke();
    EXPECT_NE(m_state->GetFlags() & KyRunMissionGameState::kFlagMissionFailed, 0);
    EXPECT_EQ(profile.GetCollectedItemInventory().GetHeartPickupCount(), 0);
    EXPECT_EQ(profile.GetPrevCollectedItemInventory().GetHeartPickupCount(), 0);
    EXPECT_EQ(profile.GetNodeMapInfo().m_randSeed, 0u);
    EXPECT_FALSE(profile.m_currentMissionStats.missionUuid.IsValid());
    m_state.reset();
}

// A mission that ends goes on to the lockbox level after it (here after a
// failure), or straight back to the node map in the trade-show and beta
// builds.
TEST_F(KyRunMissionStateTest, AnEndedMissionGoesOnToItsLockboxOrInTheShowBuildsToTheMap)
{
    using namespace KyRunMissionStateNames;
    struct Case
    {
        int32_t buildMode;
        const char* next;
    };
    const Case cases[] = {{0, kPostMissionLockbox}, {1, kNodeMap}, {2, kNodeMap}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.buildMode);
        KyGameManager::SetBuildMode(c.buildMode);
        RunMissionSeatedProfile seated;
        State(&seated.users);
        PendLevel(kPendingMissionNodeMap);
        m_state->OnEnter(nullptr);
        Tick();
        ASSERT_TRUE(m_state->IsSubStateOnTop(kNodeMap));
        m_state->GetSetupMonitor()->GetAbandonHook().Invoke();
        Tick();
        EXPECT_STREQ(m_state->GetSubStateName(), c.next);
        EXPECT_EQ(m_state->GetFlags() & KyRunMissionGameState::kFlagMissionFailed, 0);
        m_state.reset();
    }
    KyGameManager::ResetBuildMode();
}

// After a mission the mothership becomes the pending mission, on a new seed
// and from its start; its shop opens in its entry variant only when this is
// not the first entry (after a lost mission), and a restart of it always does.
TEST_F(KyRunMissionStateTest, AfterAMissionTheMothershipIsPendingAndItsShopVariantFollowsTheEntry)
{
    using namespace KyRunMissionStateNames;
    for (int32_t kind : {int32_t(kPendingMissionLockboxAfterComplete), int32_t(kPendingMissionLockboxAfterFail)})
    {
        SCOPED_TRACE(kind);
        RunMissionSeatedProfile seated;
        State(&seated.users);
        PendLevel(kind);
        m_state->Enter(0);
        const KyPendingMission& pending = GetPendingMission();
        EXPECT_STREQ(pending.mission.levelFile.CStr(), "level_mothership.xml");
        EXPECT_EQ(pending.mission.levelType, kMissionLevelPostMissionLockbox);
        EXPECT_NE(pending.mission.seed, 77u) << "a seed of its own";
        EXPECT_EQ(pending.startSection, 0);
        EXPECT_EQ(pending.kind, kind);
        EXPECT_EQ(pending.set, 1);
        ASSERT_NE(m_state->GetLockboxLevelState(true), nullptr);
        EXPECT_EQ(m_state->GetLockboxLevelState(true)->GetEntryVariant(), kind == kPendingMissionLockboxAfterFail);
        Tick();
        EXPECT_TRUE(m_state->IsSubStateOnTop(kPostMissionLockbox));

        // A restart builds it again on the pending record.
        const KyPendingMission copy = GetPendingMission();
        m_state->Exit(1);
        SetPendingMission(copy);
        m_state->Enter(4);
        EXPECT_TRUE(m_state->GetLockboxLevelState(true)->GetEntryVariant());
        EXPECT_EQ(GetPendingMission().mission.seed, copy.mission.seed);
        m_state.reset();
    }
}

// A peer's ready users (163) count only for the users of other machines: the
// bits of this machine's users are its own to set, and a short message adds
// nothing.
// Message 169 starts (3 s) or stops the timers of every user of the machine
// of the user it names, when that machine sent it; the tick runs them down.
TEST_F(KyRunMissionStateTest, UserTimersFollowTheSendersUsersAndRunDown)
{
    RunMissionLocalAndRemote seats(2);
    seats.remote.m_peerId.value = 9;
    KyGameUserBase second;
    second.m_local = false;
    second.m_peerId.value = 9;
    seats.users.m_users[3] = &second;
    State(&seats.users);
    KyFakeNetPlayer peer(nullptr, 9, false, false);
    peer.m_sessionUserIndex = 1;
    seats.remote.m_sessionPlayerIndex = 0;
    KyFakeNetPlayer stranger(nullptr, 5, false, false);
    stranger.m_sessionUserIndex = 4;
    uint8_t message[kUserTimerSize];
    WriteUserTimer({2, 1}, message);
    EXPECT_TRUE(m_state->OnUserTimerMessage(message, &stranger, nullptr));
    EXPECT_EQ(m_state->GetUserTimer(2), 0.0f) << "not the stranger's user";
    EXPECT_TRUE(m_state->OnUserTimerMessage(message, &peer, nullptr));
    EXPECT_EQ(m_state->GetUserTimer(2), KyRunMissionGameState::kUserTimerSeconds);
    EXPECT_EQ(m_state->GetUserTimer(3), KyRunMissionGameState::kUserTimerSeconds) << "same machine";
    EXPECT_EQ(m_state->GetUserTimer(0), 0.0f) << "this machine's user";
    Tick();
    EXPECT_NEAR(m_state->GetUserTimer(2), KyRunMissionGameState::kUserTimerSeconds - 1.0f / 60.0f, 1e-5f);
    EXPECT_TRUE(KyRunMissionGameState::IsUserTimerRunning(m_state.get(), 2));
    EXPECT_FALSE(KyRunMissionGameState::IsUserTimerRunning(m_state.get(), 0));
    WriteUserTimer({2, 0}, message);
    EXPECT_TRUE(m_state->OnUserTimerMessage(message, &peer, nullptr));
    EXPECT_EQ(m_state->GetUserTimer(2), 0.0f);
    EXPECT_EQ(m_state->GetUserTimer(3), 0.0f);
    seats.users.m_users[3] = nullptr;
    m_state.reset();
}

TEST_F(KyRunMissionStateTest, ReadyUsersComeOnlyForRemoteUsersAndAShortMessageAddsNone)
{
    RunMissionLocalAndRemote seats(2);
    State(&seats.users);
    KyFakeNetPlayer peer(nullptr, 2, false, false);
    uint8_t message[kMaskMessageSize];
    WriteMask(kMsgLoadedUsers, 0x5u, message);
    ClaimSize(message, kMaskMessageSize - 1);
    EXPECT_TRUE(m_state->OnReadyUsersMessage(message, &peer, nullptr));
    EXPECT_EQ(m_state->GetReadyUserMask(), 0u);
    WriteMask(kMsgLoadedUsers, 0x5u, message);
    EXPECT_TRUE(m_state->OnReadyUsersMessage(message, &peer, nullptr));
    EXPECT_EQ(m_state->GetReadyUserMask(), 0x4u) << "seat 0 is this machine's";
    m_state.reset();
}

namespace
{
// Records whether each level result it is given counts as failed.
class FailRecordingSteps : public KyRecordingProfileSteps
{
public:
    void RecordLevelResultForCurrentUsers(KyGameUserManagerBase*, bool, const KyLevelResultsData& results) override
    {
        m_steps.push_back(std::string("RecordLevel failed ") + (results.levelFailed != 0 ? "1" : "0"));
    }
};
}  // namespace

// Leaving the running level while every player is down (the death penalty
// of a profile) ends the level as it would have ended: any other level as a
// failure with its losses, a bonus level as played; without the penalty the
// level is only left. The exit to the synopsis and the state's exit alike.
TEST_F(KyRunMissionStateTest, LeavingTheLevelWithEverybodyDownEndsItAsItWouldHaveEnded)
{
    struct Case
    {
        int32_t levelType;
        uint32_t miscFlags;
        bool toSynopsis;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {kMissionLevelStandard, 0x40u, false, {"RecordLevel failed 1"}},
        {kMissionLevelStandard, 0x40u, true, {"RecordLevel failed 1"}},
        {kMissionLevelBonus, 0x40u, false, {"RecordLevel failed 0", "CompleteNode"}},
        {kMissionLevelStandard, 0u, false, {}},
        {kMissionLevelStandard, 0u, true, {}},
    };
    for (const Case& c : cases)
    {
        FailRecordingSteps steps;
        RunMissionSeatedProfile seated;
        seated.profile.m_miscFlags = c.miscFlags;
        State(&seated.users);
        RunToRunLevel(c.levelType);
        if (c.toSynopsis)
            m_state->ExitToSynopsis(0);
        else
            m_state->Exit(2);
        EXPECT_EQ(steps.m_steps, c.steps) << "level type " << c.levelType << " flags " << c.miscFlags
                                          << " synopsis " << c.toSynopsis;
        const bool failed = c.miscFlags != 0 && c.levelType != kMissionLevelBonus;
        EXPECT_EQ(m_state->GetLevelResults().levelFailed, failed ? 1 : 0);
        m_state.reset();
    }
}

// The host repeats its level-exit message every tick until its own cover is
// up; over a slow network a copy of a fail can reach a client after its level
// ended. Once the level is left such a copy ends nothing more: the level is
// recorded once and the screens after it are not entered again (on a client
// with a loading screen a second cover came up over the results, took every
// press of its players, and nothing took it away).
TEST_F(KyRunMissionStateTest, ALateCopyOfTheHostsFailAfterTheLevelEndsNothingMore)
{
    FailRecordingSteps steps;
    RunMissionSeatedProfile seated;
    State(&seated.users);
    RunToRunLevel();
    EXPECT_TRUE(ExitMessageFrom(true, 5));
    Tick();
    for (int i = 0; i < 20 && !m_state->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel); ++i)
        Tick();
    ASSERT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel));
    const std::vector<std::string> ended = steps.m_steps;
    ASSERT_EQ(m_state->GetLevelResults().seed, 77u);
    // The next mission pending by now: a level's end settled again would take its seed.
    KyPendingMission next = GetPendingMission();
    next.mission.seed = 78;
    SetPendingMission(next);
    EXPECT_TRUE(ExitMessageFrom(true, 5));
    Tick(3);
    EXPECT_EQ(m_state->GetFlags() & KyRunMissionGameState::kFlagFail, 0);
    EXPECT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel));
    EXPECT_EQ(m_state->GetLevelResults().seed, 77u) << "the level's results are settled once";
    EXPECT_EQ(steps.m_steps, ended) << "the level's end is recorded once";
}

// As a level ends the players' records are asked for once (the masks start
// at the local users); a machine that joins the others after the level shows
// their results as a joiner and asks for theirs too.
TEST_F(KyRunMissionStateTest, TheLevelsEndAsksForThePlayersRecordsAndAJoinerAfterTheLevelToo)
{
    for (const uint8_t mode : {uint8_t(3), uint8_t(5)})
    {
        RunMissionSeatedProfile seated;
        State(&seated.users);
        RunToRunLevel();
        EXPECT_EQ(m_state->GetStatsMask(), 0u);
        EXPECT_TRUE(ExitMessageFrom(true, mode));
        Tick();
        EXPECT_EQ(m_state->GetStatsMask(), 0x1u) << "mode " << int(mode);
        EXPECT_EQ(m_state->GetQuirkMask(), 0x1u) << "mode " << int(mode);
        m_state.reset();
    }

    RunMissionSeatedProfile seated;
    State(&seated.users);
    KyPendingMission pending;
    pending.kind = kPendingMissionJoinPostLevel;
    pending.results.levelFailed = 1;
    pending.results.seed = 99;
    SetPendingMission(pending);
    m_state->OnEnter(nullptr);
    Tick();
    EXPECT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel) ||
                m_state->GetSubStates()->IsStatePending(KyRunMissionStateNames::kPostLevel));
    EXPECT_EQ(m_state->GetLevelResults().joinedAfterLevel, 1);
    EXPECT_EQ(m_state->GetLevelResults().levelFailed, 1);
    EXPECT_EQ(m_state->GetLevelResults().seed, 99u);
    EXPECT_EQ(m_state->GetStatsMask(), 0x1u);
    m_state.reset();
}

// A machine that joins the others on the post-level screens goes on as the
// host's results say once the screens end: a failed level (headquarters or
// not) to the fail-level screens, a won headquarters level to the end of the
// mission (with the end story after its boss), any other level to the map.
TEST_F(KyRunMissionStateTest, AJoinerOnThePostLevelScreensGoesOnAsTheHostsResultsSay)
{
    using namespace KyRunMissionStateNames;
    struct Case
    {
        uint8_t failed;
        uint8_t hq;
        uint8_t hqBoss;
        const char* next;
        bool endStory;
    };
    const Case cases[] = {
        {1, 0, 0, kFailLevel, false},
        {1, 1, 1, kFailLevel, false},
        {0, 1, 0, kCompleteMission, false},
        {0, 1, 1, kCompleteMission, true},
        {0, 0, 0, kNodeMap, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.next);
        RunMissionSeatedProfile seated;
        State(&seated.users);
        KyPendingMission pending;
        pending.kind = kPendingMissionJoinPostLevel;
        pending.results.levelFailed = c.failed;
        pending.results.hqLevel = c.hq;
        pending.results.hqBossMission = c.hqBoss;
        pending.results.skipPostLevelScreens = 1;
        SetPendingMission(pending);
        m_state->OnEnter(nullptr);
        const auto top = [this] { return std::string(m_state->GetSubStateName() ? m_state->GetSubStateName() : ""); };
        for (int i = 0; i < 30 && top() != c.next; ++i)
            Tick();
        EXPECT_EQ(top(), c.next);
        if (c.next == kCompleteMission)
        {
            auto* complete = dynamic_cast<KyCompleteMissionState*>(m_state->GetSubStates()->FindState(kCompleteMission));
            ASSERT_NE(complete, nullptr);
            EXPECT_EQ(complete->GetShowEndStory(), c.endStory);
        }
        m_state.reset();
    }
}

namespace
{
const KyLevelPlaylist* g_runMissionHostPlaylist = nullptr;

// A level that answers the headquarters and boss-mission questions as the
// level manager does (both in the message's argument), and a host playlist
// of three bosses, while it lives.
struct RunMissionHqLevel
{
    RunMissionHqLevel()
    {
        playlist.SetBossSettings(std::vector<KyLevelPlaylistBossSettings>(3));
        g_runMissionHostPlaylist = &playlist;
        KyLevelUtils::SetHostLevelPlaylistSource([]() { return g_runMissionHostPlaylist; });
        for (uint32_t id : kAsked)
            KyEntityMgr::GetInstance()->SubscribeToMsg(receiver->GetHandle(), id);
    }
    ~RunMissionHqLevel()
    {
        for (uint32_t id : kAsked)
            KyEntityMgr::GetInstance()->UnSubscribeToMsg(receiver->GetHandle(), id);
        receiver->SetOwner(nullptr);
        receiver->Destroy();
        KyLevelUtils::SetHostLevelPlaylistSource(nullptr);
        g_runMissionHostPlaylist = nullptr;
    }
    int32_t HandleMessage(KyEntityMessage& message)
    {
        if (message.GetId() == kAsked[0])
            message.SetArgument<bool>(hq);
        else if (message.GetId() == kAsked[1])
            message.SetArgument<int32_t>(bossMissionCount);
        return 1;
    }
    static constexpr uint32_t kAsked[] = {KyHash::Compute("PlayerStatsIsHqLevel"),
                                          KyHash::Compute("QueryBossMissionCountDuringLevel")};
    bool hq = false;
    int32_t bossMissionCount = 0;
    KyLevelPlaylist playlist;
    KyEntityMessageReceiver<RunMissionHqLevel>* receiver = new KyEntityMessageReceiver<RunMissionHqLevel>(this);
    KySmartPointer<KyEntity> keep{receiver};
};
}  // namespace

// A level that ends on this machine marks the headquarters boss mission when
// it is a won headquarters level whose boss-mission count is the host
// playlist's last boss: once the results and metrics screens close, the end
// of the mission shows the end story. Any other headquarters level, a level
// elsewhere or a failure marks nothing.
TEST_F(KyRunMissionStateTest, OnlyAWonHeadquartersLevelOfTheLastBossEndsWithTheEndStory)
{
    using namespace KyRunMissionStateNames;
    RunMissionHqLevel level;
    struct Case
    {
        bool hq;
        int32_t bossMissionCount;
        uint8_t mode;  // 3 extract, 5 fail
        uint8_t hqBoss;
        const char* next;
        bool endStory;
    };
    const Case cases[] = {
        {true, 2, 3, 1, kCompleteMission, true},
        {true, 1, 3, 0, kCompleteMission, false},
        {true, 3, 3, 0, kCompleteMission, false},
        {false, 2, 3, 0, kNodeMap, false},
        {true, 2, 5, 0, kFailLevel, false},
    };
    const auto top = [this] { return std::string(m_state->GetSubStateName() ? m_state->GetSubStateName() : ""); };
    const auto runTo = [&](const char* name) {
        for (int i = 0; i < 30 && top() != name; ++i)
            Tick();
        return top() == name;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hq " << c.hq << " bosses done " << c.bossMissionCount << " mode "
                                        << int(c.mode));
        level.hq = c.hq;
        level.bossMissionCount = c.bossMissionCount;
        RunMissionSeatedProfile seated;
        State(&seated.users);
        [&] {
            RunToRunLevel();
            EXPECT_TRUE(ExitMessageFrom(true, c.mode));
            Tick();
            EXPECT_EQ(m_state->GetLevelResults().hqBossMission, c.hqBoss);
            // The results screen and then the metrics screen are closed by their players.
            ASSERT_TRUE(runTo(kPostLevel));
            m_state->GetPostLevelState()->GetDoneEvent().Invoke();
            ASSERT_TRUE(runTo(kPostLevelMetrics));
            auto* metrics =
                dynamic_cast<KyPostLevelMetricsState*>(m_state->GetSubStates()->FindState(kPostLevelMetrics));
            ASSERT_NE(metrics, nullptr);
            metrics->EmitDone();
            ASSERT_TRUE(runTo(c.next));
            if (c.next == kCompleteMission)
            {
                auto* complete =
                    dynamic_cast<KyCompleteMissionState*>(m_state->GetSubStates()->FindState(kCompleteMission));
                ASSERT_NE(complete, nullptr);
                EXPECT_EQ(complete->GetShowEndStory(), c.endStory);
            }
        }();
        m_state.reset();
    }
}

// The post-level screens wait for every remote user's record, and only for
// those: empty seats and the local users count as in.
TEST_F(KyRunMissionStateTest, TheScreensWaitForEveryRemoteUsersRecordOnly)
{
    RunMissionLocalAndRemote seats(2);
    KyRunMissionGameState& state = State(&seats.users);
    EXPECT_FALSE(state.HasEveryRemoteUsersRecord(0)) << "nothing asked for yet";
    EXPECT_FALSE(state.HasEveryRemoteUsersRecord(0x1u));
    EXPECT_TRUE(state.HasEveryRemoteUsersRecord(0x5u)) << "two users, both in";
    seats.users.m_users[2] = nullptr;
    EXPECT_TRUE(state.HasEveryRemoteUsersRecord(0x1u)) << "alone: the local record is all";
    m_state.reset();
}

TEST_F(KyRunMissionStateTest, ALevelExitDuringTheLoadOnlyMarksAJoinErrorAndATruncatedOneIsDropped)
{
    KyGameUserManagerBase users;
    State(&users);
    PendLevel(kPendingMissionTutorial);
    m_state->OnEnter(nullptr);
    Tick();
    ASSERT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kLoadLevel));
    EXPECT_TRUE(ExitMessageFrom(true, 5));
    EXPECT_EQ(m_state->GetFlags() & KyRunMissionGameState::kFlagFail, 0);

    KyFakeNetPlayer host(nullptr, 2, false, true);
    LevelExit body;
    body.mode = 3;
    uint8_t message[kLevelExitSize];
    WriteLevelExit(body, message);
    ClaimSize(message, 8);
    EXPECT_TRUE(m_state->OnLevelExitMessage(message, &host, nullptr));
    EXPECT_EQ(m_log.Count("Dropped message"), 1);
}

// A joiner's template-sync query makes the host say that it plays the level
// on its next tick, not at its next broadcast; outside the level it does not.
TEST_F(KyRunMissionStateTest, TheHostAnswersAJoinersSyncQueryWithItsInLevelMessageAtOnce)
{
    KyGameUserManagerBase users;
    KyRunLevelState run(nullptr, &users, nullptr, nullptr, nullptr);
    run.OnJoinerSyncQuery();
    EXPECT_FLOAT_EQ(run.GetInLevelTimer(), 0.0f) << "not in the level";
    run.OnEnter(nullptr);
    run.Tick(0.01f);
    run.Tick(1.0f);
    ASSERT_FLOAT_EQ(run.GetInLevelTimer(), 1.0f);
    run.OnJoinerSyncQuery();
    run.Tick(0.01f);
    EXPECT_FLOAT_EQ(run.GetInLevelTimer(), 0.0f) << "broadcast on the next tick";
}

TEST_F(KyRunMissionStateTest, TheRunLevelTakesUsersInLevelOnlyFromTheHostAndBroadcastsFromItsFirstTick)
{
    KyGameUserManagerBase users;
    KyRunLevelState run(nullptr, &users, nullptr, nullptr, nullptr);
    run.OnEnter(nullptr);
    EXPECT_GT(run.GetInLevelTimer(), KyRunLevelState::kInLevelInterval);
    run.Tick(0.01f);
    EXPECT_FLOAT_EQ(run.GetInLevelTimer(), 0.0f) << "the first tick broadcasts";
    run.Tick(4.9f);
    EXPECT_FLOAT_EQ(run.GetInLevelTimer(), 4.9f);
    run.Tick(0.1f);
    EXPECT_FLOAT_EQ(run.GetInLevelTimer(), 0.0f);

    InLevel body{1, 0, 0x04};
    uint8_t message[kHostInLevelSize];
    WriteHostInLevel(body, message);
    KyFakeNetPlayer client(nullptr, 3, false, false);
    KyFakeNetPlayer host(nullptr, 2, false, true);
    EXPECT_FALSE(run.OnHostInLevelMessage(message, &client, nullptr));
    EXPECT_EQ(run.GetUsersInLevelMask() & 0x04, 0);
    EXPECT_TRUE(run.OnHostInLevelMessage(message, &host, nullptr));
    EXPECT_NE(run.GetUsersInLevelMask() & 0x04, 0);
    run.OnExit(nullptr);
}

// The level's end holds while a present user has not come into the level:
// the run level's answer reaches the level manager's question.
TEST_F(KyRunMissionStateTest, TheLevelsEndHearsWhetherEveryPresentUserIsInTheLevel)
{
    KyEntityMgr& entities = *KyEntityMgr::GetInstance();
    EXPECT_EQ(int(KyLevelManager::AskAllUsersInLevel(entities)), 0) << "nobody answers outside a level";
    RunMissionLocalAndRemote seats(1);
    KyRunLevelState run(nullptr, &seats.users, nullptr, nullptr, nullptr);
    run.OnEnter(nullptr);
    EXPECT_EQ(int(KyLevelManager::AskAllUsersInLevel(entities)), 2) << "the remote user is still on the way in";
    InLevel body{1, 0, 0x02};
    uint8_t message[kClientInLevelSize];
    WriteClientInLevel(body, message);
    ASSERT_TRUE(run.OnClientInLevelMessage(message, nullptr, nullptr));
    EXPECT_EQ(int(KyLevelManager::AskAllUsersInLevel(entities)), 1);
    run.OnExit(nullptr);
    EXPECT_EQ(int(KyLevelManager::AskAllUsersInLevel(entities)), 0) << "the answerer left with the level";
}

TEST_F(KyRunMissionStateTest, ReplicatedGlobalEntitiesAreOnlyTheLevelsTwo)
{
    KyRunLevelState run(nullptr, nullptr, nullptr, nullptr, nullptr);
    KyEntityCreationData global(kCreationGlobalEntity);
    *global.GetGlobalNameHash() = 0xBADu;
    EXPECT_EQ(run.CreateReplicatedEntity(5, global, nullptr), nullptr);
    EXPECT_EQ(m_log.Count("Failed to get name for global entity with id hash 0xbad"), 1);
    *global.GetGlobalNameHash() = KyHash::Compute("Level.LevelHud");
    EXPECT_EQ(run.CreateReplicatedEntity(5, global, nullptr), nullptr) << "no HUD in this level";
    EXPECT_EQ(m_log.Count("Failed to find global entity with hash"), 1);
    KyEntityCreationData unknown(7);
    EXPECT_EQ(run.CreateReplicatedEntity(5, unknown, nullptr), nullptr);
    EXPECT_EQ(m_log.Count("Unknown entity creation method 7"), 1);
}

// A client's own utility entity stands for the host's: the host's snapshots
// of it (the objective tracker's autoextract, the scores) find it by the
// host's network id.
TEST_F(KyRunMissionStateTest, AClientsLevelGlobalEntityAnswersToTheHostsNetworkId)
{
    KyEntityGroups::DeclareNetworkIdRanges(Mgr());
    KySmartPointer<KyEntity> util(new KyEntity());
    util->SetName("Level.UtilEntity");
    ASSERT_TRUE(Mgr()->AddEntityToSearchMap(util->GetHandle()));
    KyRunLevelState run(nullptr, nullptr, nullptr, nullptr, nullptr);
    KyEntityCreationData global(kCreationGlobalEntity);
    *global.GetGlobalNameHash() = KyHash::Compute("Level.UtilEntity");
    ASSERT_EQ(run.CreateReplicatedEntity(4993, global, nullptr), util.Get());
    EXPECT_EQ(util->GetNetworkId(), 4993);
    EXPECT_EQ(KyEntityHandle::FromNetworkId(4993).Get(), util.Get()) << "found by the host's id";
}
}  // namespace

namespace
{
TEST_F(KyRunMissionStateTest, AUserLeavingTheRunningLevelLosesItsBitAndAStrangerRemovesNothing)
{
    RunMissionMessageCounter counted;
    auto* counter = new KyEntityMessageReceiver<RunMissionMessageCounter>(&counted);
    KySmartPointer<KyEntity> keep(counter);
    Mgr()->SubscribeToMsg(counter->GetHandle(), KyHash::Compute("InformUserLeaving"));
    KyGameUserManagerBase users;
    KyGameUserBase first;
    KyGameUserBase second;
    KyGameUserBase stranger;
    users.m_users[0] = &first;
    users.m_users[1] = &second;
    KyCharacterManager characters;
    KyRunLevelState run(nullptr, &users, nullptr, nullptr, nullptr);
    run.SetCharacterManager(&characters);
    run.OnEnter(nullptr);
    EXPECT_EQ(run.GetUsersInLevelMask(), 0x03);
    run.OnUserLeft(&stranger);
    EXPECT_EQ(run.GetUsersInLevelMask(), 0x03);
    EXPECT_TRUE(counted.ids.empty()) << "a user without an index is nobody's player";
    run.OnUserLeft(&second);
    EXPECT_EQ(run.GetUsersInLevelMask(), 0x01);
    EXPECT_EQ(counted.ids.size(), 1u);
    run.OnExit(nullptr);
    users.m_users[0] = nullptr;
    users.m_users[1] = nullptr;
    Mgr()->UnSubscribeToMsg(counter->GetHandle(), KyHash::Compute("InformUserLeaving"));
    counter->SetOwner(nullptr);
    counter->Destroy();
}
}  // namespace

namespace
{
// A user who joins the running level takes over the host's mission in its
// profile: another mission's user gets the host's mission and node map; a
// user back on the host's node and mission keeps a pending leave penalty as a
// dead start. The level hears of the joiner and counts it in.
class KyRunLevelJoinTest : public KyRunMissionStateTest
{
protected:
    void SetUp() override
    {
        KyRunMissionStateTest::SetUp();
        for (int32_t i = 0; i < 2; ++i)
        {
            m_profile[i].SetValid(true);
            m_user[i].m_profile = &m_profile[i];
            m_users.m_users[i] = &m_user[i];
        }
        m_user[0].SetNetworkPlayer(&m_hostPlayer);
        m_user[1].SetNetworkPlayer(&m_joinerPlayer);
        m_user[0].m_sessionPlayerIndex = 0;
        m_user[1].m_sessionPlayerIndex = 1;
        m_profile[0].m_currentMissionStats.missionUuid.Create();
        m_profile[0].GetNodeMapInfo().m_randSeed = 111;
        m_profile[0].GetNodeMapInfo().m_startX = 2;
        m_profile[0].GetNodeMapInfo().m_startY = 3;
        KyGameServices::Get().m_userManager = &m_users;
    }
    void TearDown() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        for (int32_t i = 0; i < 2; ++i)
        {
            m_user[i].SetNetworkPlayer(nullptr);
            m_user[i].m_profile = nullptr;
            m_users.m_users[i] = nullptr;
        }
        KyRunMissionStateTest::TearDown();
    }

    KyFakeNetPlayer m_hostPlayer{nullptr, 1, true, true, "host"};
    KyFakeNetPlayer m_joinerPlayer{nullptr, 1, true, false, "joiner"};
    KyGameUserManagerBase m_users;
    KyGameUser m_user[2];
    KyGameUserProfile m_profile[2];
};

TEST_F(KyRunLevelJoinTest, AJoinerFromAnotherMissionTakesTheHostsMissionAndIsCountedIn)
{
    RunMissionMessageCounter counted;
    auto* counter = new KyEntityMessageReceiver<RunMissionMessageCounter>(&counted);
    KySmartPointer<KyEntity> keep(counter);
    Mgr()->SubscribeToMsg(counter->GetHandle(), KyHash::Compute("InformUserJoined"));
    m_profile[1].m_currentMissionStats.missionUuid.Create();
    m_profile[1].GetNodeMapInfo().m_randSeed = 222;
    KyRunLevelState run(nullptr, &m_users, nullptr, nullptr, nullptr);
    run.OnEnter(nullptr);
    const uint8_t before = run.GetUsersInLevelMask();
    m_user[1].m_local = false;  // a remote joiner is not counted in by this machine
    run.OnUserCompletedJoining(&m_user[1]);
    EXPECT_EQ(run.GetUsersInLevelMask(), before);
    m_user[1].m_local = true;
    run.OnUserCompletedJoining(&m_user[1]);

    EXPECT_TRUE(m_profile[1].m_currentMissionStats.missionUuid == m_profile[0].m_currentMissionStats.missionUuid);
    EXPECT_EQ(m_profile[1].GetNodeMapInfo().m_randSeed, 111u);
    EXPECT_EQ(m_profile[0].GetNodeMapInfo().m_randSeed, 111u) << "the host's profile is left alone";
    EXPECT_EQ(m_log.Count("User 1 joining: mission uuid="), 2);
    EXPECT_EQ(m_log.Count("First host user 0: mission uuid="), 2);
    EXPECT_EQ(m_log.Count("User 1 joining: handle pending mission end"), 1)
        << "once on the host's mission, a second join does not end it";
    EXPECT_EQ(counted.ids.size(), 2u);
    EXPECT_EQ(run.GetUsersInLevelMask() & 0x02, 0x02);
    run.OnExit(nullptr);
    Mgr()->UnSubscribeToMsg(counter->GetHandle(), KyHash::Compute("InformUserJoined"));
    counter->SetOwner(nullptr);
    counter->Destroy();
}

TEST_F(KyRunLevelJoinTest, AUserBackOnTheHostsNodeKeepsItsPendingPenaltyAsADeadStart)
{
    struct Case
    {
        int32_t startX;
        uint32_t flags;
    };
    // On the host's node the penalty becomes a dead start; elsewhere it is paid.
    for (const Case& c : {Case{2, 0x20u}, Case{5, 0x00u}})
    {
        m_profile[1].m_currentMissionStats.missionUuid = m_profile[0].m_currentMissionStats.missionUuid;
        m_profile[1].GetNodeMapInfo().m_startX = c.startX;
        m_profile[1].GetNodeMapInfo().m_startY = 3;
        m_profile[1].m_miscFlags = 0x200 | 0x10;
        KyRunLevelState run(nullptr, &m_users, nullptr, nullptr, nullptr);
        run.OnEnter(nullptr);
        run.OnUserCompletedJoining(&m_user[1]);
        EXPECT_EQ(m_profile[1].m_miscFlags & 0x730u, c.flags) << "start x " << c.startX;
        run.OnExit(nullptr);
    }
    EXPECT_EQ(m_log.Count("handle pending mission end"), 0) << "the same mission is not ended";
}

// A local user who drops into the running level on the host's node starts
// as its last leave says (dead before, then alive, then a heart to pay), and
// the join clears every local user's join-pending bit.
TEST_F(KyRunLevelJoinTest, ALocalDropInOnTheHostsNodeStartsAsItsLastLeaveSays)
{
    struct Case
    {
        uint32_t flags;
        int32_t hearts;
        const char* line;
        int32_t heartsAfter;
    };
    const Case cases[] = {
        {0x20u, 1, "Starting dead because player was previously dead", 1},
        {0x10u, 1, "Creating player character with startDead=0", 1},
        {0x08u, 1, "Successfully removed heart", 0},
        {0x08u, 0, "Starting dead: could not remove heart", 0},
    };
    for (const Case& c : cases)
    {
        const int lineBefore = m_log.Count(c.line);
        const int rejoinBefore = m_log.Count("User is rejoining level");
        m_profile[1].m_currentMissionStats.missionUuid = m_profile[0].m_currentMissionStats.missionUuid;
        m_profile[1].GetNodeMapInfo() = m_profile[0].GetNodeMapInfo();
        m_profile[1].m_miscFlags = c.flags | 0x40u;
        m_profile[0].m_miscFlags = 0x40u;
        m_profile[1].GetCollectedItemInventory().Clear();
        for (int32_t i = 0; i < c.hearts; ++i)
        {
            KyInventoryItem heart;
            heart.InitPickupItem(KyLootPickupItemData(), 1);
            heart.SetUniqueId(int32_t(m_profile[1].GetCollectedItemInventory().NextItemId()));
            m_profile[1].GetCollectedItemInventory().AddHeartPickup(heart);
        }
        KyRunLevelState run(nullptr, &m_users, nullptr, nullptr, nullptr);
        run.OnEnter(nullptr);
        run.OnUserCompletedJoining(&m_user[1]);
        EXPECT_EQ(m_log.Count(c.line), lineBefore + 1) << "flags " << c.flags << " hearts " << c.hearts;
        EXPECT_EQ(m_log.Count("User is rejoining level"), rejoinBefore + 1);
        EXPECT_EQ(m_profile[1].GetCollectedItemInventory().GetHeartPickupCount(), c.heartsAfter);
        EXPECT_EQ(m_profile[0].m_miscFlags & 0x40u, 0u);
        EXPECT_EQ(m_profile[1].m_miscFlags & 0x40u, 0u);
        run.OnExit(nullptr);
    }
    // A remote joiner's start is its own machine's choice.
    const int rejoinBefore = m_log.Count("User is rejoining level");
    m_user[1].m_local = false;
    m_profile[1].m_miscFlags = 0x20u;
    KyRunLevelState run(nullptr, &m_users, nullptr, nullptr, nullptr);
    run.OnEnter(nullptr);
    run.OnUserCompletedJoining(&m_user[1]);
    EXPECT_EQ(m_log.Count("User is rejoining level"), rejoinBefore);
    run.OnExit(nullptr);
    m_user[1].m_local = true;
}

// The level score raises each session profile's high score only when it is
// better; the previous best is the highest the profiles held before.
TEST_F(KyRunLevelJoinTest, TheLevelScoreReplacesOnlyALowerHighScore)
{
    KyGameUserProfileUtils::GetHighScore(m_profile[0]) = 500;
    KyGameUserProfileUtils::GetHighScore(m_profile[1]) = 700;
    m_profile[0].SetDirty(false);
    m_profile[1].SetDirty(false);
    EXPECT_EQ(KyRunMissionGameState::UpdateProfileHighScore(&m_users, 600), 700);
    EXPECT_EQ(KyGameUserProfileUtils::GetHighScore(m_profile[0]), 600u);
    EXPECT_TRUE(m_profile[0].IsDirty());
    EXPECT_EQ(KyGameUserProfileUtils::GetHighScore(m_profile[1]), 700u);
    EXPECT_FALSE(m_profile[1].IsDirty()) << "a lower score changes nothing";
    m_profile[0].SetDirty(false);
    EXPECT_EQ(KyRunMissionGameState::UpdateProfileHighScore(&m_users, 600), 700);
    EXPECT_FALSE(m_profile[0].IsDirty()) << "an equal score does not replace the high score";

    // A leaving user is skipped; a user without a profile is logged.
    m_user[1].m_leaving = true;
    m_user[0].m_profile = nullptr;
    const int before = m_log.Count("Profile is null for local user");
    EXPECT_EQ(KyRunMissionGameState::UpdateProfileHighScore(&m_users, 900), 0);
    EXPECT_EQ(m_log.Count("Profile is null for local user"), before + 1);
    EXPECT_EQ(KyGameUserProfileUtils::GetHighScore(m_profile[1]), 700u);
    m_user[1].m_leaving = false;
    m_user[0].m_profile = &m_profile[0];
}

// Between levels the joiner takes the host's mission state too, never as
// one standing on the host's node.
TEST_F(KyRunLevelJoinTest, BetweenLevelsAJoinerTakesTheHostsMissionWithoutKeepingItsPenalty)
{
    m_profile[1].m_currentMissionStats.missionUuid = m_profile[0].m_currentMissionStats.missionUuid;
    m_profile[1].GetNodeMapInfo().m_startX = 2;
    m_profile[1].GetNodeMapInfo().m_startY = 3;
    m_profile[1].m_miscFlags = 0x200 | 0x10;
    KyRunLevelState::UpdateRejoiningProfile(&m_users, &m_user[1], "test", false);
    EXPECT_EQ(m_profile[1].m_miscFlags & 0x20u, 0u);
    EXPECT_EQ(m_profile[1].m_miscFlags & 0x600u, 0u);
    EXPECT_EQ(m_profile[1].GetNodeMapInfo().m_randSeed, 111u);
}
}  // namespace

namespace
{
KyPostLevelStatsData RunMissionSampleStats()
{
    KyPostLevelStatsData stats;
    auto& entry = stats.entries[2];
    for (uint32_t i = 0; i < 14; ++i)
        entry.words[i] = 100 + i;
    entry.words[2] = 0x301;  // flag byte 1
    auto& block = stats.statBlocks[2];
    for (int32_t i = 0; i < 4; ++i)
        block.SetWord(i, 0xA0 + uint32_t(i));
    block.bytes[100] = 1;
    block.bytes[111] = 1;
    auto& quirks = stats.quirks[2];
    quirks.bytes[0] = 1;
    for (int32_t i = 0; i < 19; ++i)
        quirks.SetWord(i, 500 + uint32_t(i));
    return stats;
}

TEST_F(KyRunMissionMessagesTest, PlayerStatisticsTravelAsSixtyBytes)
{
    const KyPostLevelStatsData stats = RunMissionSampleStats();
    uint8_t message[kPlayerStatsSize];
    WritePlayerStats(2, stats, message);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(message), 64u);
    const uint8_t* body = message + 4;
    EXPECT_EQ(body[0], 2);
    EXPECT_EQ(body[1], 1);
    EXPECT_EQ(body[2] | (body[3] << 8), 0x801) << "flag bytes 0 and 11";
    auto word = [&](int offset) { return uint32_t(body[offset]) | uint32_t(body[offset + 1]) << 8 |
                                         uint32_t(body[offset + 2]) << 16 | uint32_t(body[offset + 3]) << 24; };
    EXPECT_EQ(word(4), 100u);
    EXPECT_EQ(word(8), 101u);
    EXPECT_EQ(word(12), 103u) << "the fourth word on";
    EXPECT_EQ(word(40), 110u);
    EXPECT_EQ(word(44), 113u) << "the fourteenth word";
    EXPECT_EQ(word(48), 0xA1u);
    EXPECT_EQ(word(56), 0xA3u);

    KyPostLevelStatsData received;
    received.entries[2].words[11] = 7;  // words that do not travel stay
    uint8_t user = 0;
    ASSERT_TRUE(ReadPlayerStats(message, received, user));
    EXPECT_EQ(user, 2);
    EXPECT_EQ(received.entries[2].words[0], 100u);
    EXPECT_EQ(received.entries[2].words[10], 110u);
    EXPECT_EQ(received.entries[2].words[11], 7u);
    EXPECT_EQ(received.entries[2].words[13], 113u);
    EXPECT_EQ(received.entries[2].GetFlag(), 1);
    EXPECT_EQ(received.statBlocks[2].GetWord(3), 0xA3u);
    EXPECT_EQ(received.statBlocks[2].bytes[111], 1);
    EXPECT_EQ(received.statBlocks[2].bytes[105], 0);

    message[4] = 4;
    EXPECT_FALSE(ReadPlayerStats(message, received, user)) << "only four users";
}

TEST_F(KyRunMissionMessagesTest, QuirkMetricsTravelAsSeventySixBytesWithoutTheNinthValue)
{
    const KyPostLevelStatsData stats = RunMissionSampleStats();
    uint8_t message[kQuirkMetricsSize];
    WriteQuirkMetrics(2, stats, message);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(message), 80u);
    const uint8_t* body = message + 4;
    EXPECT_EQ(body[1], 1);
    EXPECT_EQ(body[36], 510 & 0xFF) << "the eleventh value, then the tenth";
    EXPECT_EQ(body[40], 509 & 0xFF);
    EXPECT_EQ(body[72] | (body[73] << 8), 518);
    KyPostLevelStatsData received;
    received.quirks[2].SetWord(8, 42);
    uint8_t user = 0;
    ASSERT_TRUE(ReadQuirkMetrics(message, received, user));
    for (int32_t i = 0; i < 19; ++i)
        EXPECT_EQ(received.quirks[2].GetWord(i), i == 8 ? 42u : 500u + uint32_t(i)) << i;
}

// Message 50 gives the sender's own remote player the heart items its machine
// counts, inventory by inventory; counts for a user of another machine change
// nothing.
TEST_F(KyRunMissionStateTest, HeartCountsFromTheSenderSetItsRemoteUsersHeartItems)
{
    KyGameUserManagerBase users;
    KyGameUserBase local;
    KyGameUserBase remote;
    remote.m_local = false;
    remote.m_sessionPlayerIndex = 1;
    remote.m_hasNetPlayer = true;
    remote.m_peerId.value = 2;  // the sender's machine
    KyGameUserProfile profile;
    profile.SetValid(true);
    remote.m_profile = &profile;
    users.m_users[0] = &local;
    users.m_users[1] = &remote;
    KyRunLevelState run(nullptr, &users, nullptr, nullptr, nullptr);
    KyFakeNetPlayer sender(nullptr, 2, false, false);
    sender.m_sessionUserIndex = 2;  // the network layer counts from 1
    KyFakeNetPlayer other(nullptr, 3, false, false);
    other.m_sessionUserIndex = 3;
    HeartCounts counts;
    counts.userIndex = 1;
    counts.first = 3;
    counts.second = 1;
    counts.third = 2;
    uint8_t message[kHeartCountsSize];
    WriteHeartCounts(counts, message);

    EXPECT_TRUE(run.OnHeartCountsMessage(message, &other, nullptr));
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 0) << "not the sender's user";
    EXPECT_TRUE(run.OnHeartCountsMessage(message, &sender, nullptr));
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 3);
    EXPECT_EQ(profile.GetCollectedItemInventory().GetHeartPickupCount(), 1);
    EXPECT_EQ(profile.GetPrevCollectedItemInventory().GetHeartPickupCount(), 2);
    remote.m_profile = nullptr;
    users.m_users[0] = nullptr;
    users.m_users[1] = nullptr;
}

// A user who must pay a heart to rejoin a level loses one heart item (the
// level's collected ones first) and tells the host its counts; in a bonus
// level nobody pays.
TEST_F(KyRunMissionStateTest, ARejoiningUserPaysOneHeartOutsideBonusLevels)
{
    KyGameUserManagerBase users;
    KyGameUserBase user;
    user.m_sessionPlayerIndex = 0;
    KyGameUserProfile profile;
    profile.SetValid(true);
    profile.m_miscFlags = kJoinPaysHeart;
    KyInventoryUtils::SetHeartItemCount(profile.GetCollectedItemInventory(), 2);
    KyInventoryUtils::SetHeartItemCount(profile.GetInventory(), 1);
    user.m_profile = &profile;
    users.m_users[0] = &user;
    KyCharacterManager characters;
    KyLoadLevelState load(nullptr, &users, nullptr);
    load.SetCharacterManager(&characters);
    KyMissionData mission;
    mission.levelType = kMissionLevelBonus;
    load.SetLevelCreationData(mission);

    load.HandleRejoinInProgress();
    EXPECT_EQ(profile.GetCollectedItemInventory().GetHeartPickupCount(), 2) << "a bonus level costs nothing";
    mission.levelType = kMissionLevelStandard;
    load.SetLevelCreationData(mission);
    load.HandleRejoinInProgress();
    EXPECT_EQ(profile.GetCollectedItemInventory().GetHeartPickupCount(), 1);
    EXPECT_EQ(profile.GetInventory().GetHeartPickupCount(), 1);
    EXPECT_EQ(m_log.Count("Successfully removed heart"), 1);
    EXPECT_EQ(m_log.Count("Failed to inform heart counts."), 1) << "no session to reach the host";
    profile.m_miscFlags = 0;
    load.HandleRejoinInProgress();
    EXPECT_EQ(profile.GetCollectedItemInventory().GetHeartPickupCount(), 1) << "no rejoin to pay for";
    user.m_profile = nullptr;
    users.m_users[0] = nullptr;
}

// The sending machine's users: its first player sends for its second user too.
TEST_F(KyRunMissionStateTest, StatisticsAreTakenOnlyForTheSendersOwnUsersWhileExpected)
{
    KyGameUserManagerBase users;
    KyGameUserBase local;
    KyGameUserBase remote;
    KyGameUserBase second;
    for (KyGameUserBase* user : {&remote, &second})
    {
        user->m_local = false;
        user->m_hasNetPlayer = true;
        user->m_peerId.value = 2;  // the sender's machine
    }
    remote.m_sessionPlayerIndex = 1;
    second.m_sessionPlayerIndex = 2;
    users.m_users[0] = &local;
    users.m_users[1] = &remote;
    users.m_users[2] = &second;
    KyRunMissionGameState& state = State(&users);
    KyFakeNetPlayer sender(nullptr, 2, false, false);
    sender.m_sessionUserIndex = 2;  // the network layer counts from 1
    KyFakeNetPlayer other(nullptr, 3, false, false);
    other.m_sessionUserIndex = 3;
    KyPostLevelStatsData stats = RunMissionSampleStats();
    stats.entries[1] = stats.entries[2];
    stats.entries[0] = stats.entries[2];
    uint8_t forRemote[kPlayerStatsSize];
    WritePlayerStats(1, stats, forRemote);
    uint8_t forLocal[kPlayerStatsSize];
    WritePlayerStats(0, stats, forLocal);

    EXPECT_TRUE(state.OnPlayerStatsMessage(forRemote, &sender, nullptr));
    EXPECT_EQ(state.GetPostLevelStats().entries[1].words[0], 0u) << "not expected yet: dropped";
    state.RequestPostLevelRemotePlayerStats();
    EXPECT_EQ(state.GetStatsMask(), 0x1u);
    state.OnPlayerStatsMessage(forLocal, &sender, nullptr);
    state.OnPlayerStatsMessage(forRemote, &other, nullptr);
    EXPECT_EQ(state.GetStatsMask(), 0x1u);
    EXPECT_EQ(state.GetPostLevelStats().entries[0].words[0], 0u) << "a peer writes no local user's record";
    state.OnPlayerStatsMessage(forRemote, &sender, nullptr);
    EXPECT_EQ(state.GetStatsMask(), 0x3u);
    EXPECT_EQ(state.GetPostLevelStats().entries[1].words[0], 100u);
    uint8_t forSecond[kPlayerStatsSize];
    WritePlayerStats(2, stats, forSecond);
    state.OnPlayerStatsMessage(forSecond, &other, nullptr);
    EXPECT_EQ(state.GetStatsMask(), 0x3u) << "another machine's user";
    state.OnPlayerStatsMessage(forSecond, &sender, nullptr);
    EXPECT_EQ(state.GetStatsMask(), 0x7u) << "the sender's second user, sent as its first player";
    EXPECT_EQ(state.GetPostLevelStats().entries[2].words[0], 100u);
    users.m_users[0] = nullptr;
    users.m_users[1] = nullptr;
    users.m_users[2] = nullptr;
}
}  // namespace

namespace
{
// Over a real menu, a user who has held an input of their menu pad for more
// than 0.1 s is busy in that menu and does not pause; a shorter hold, or no
// real menu on top, lets them pause.
TEST(KyRunMissionSubStateTest, AHeldMenuPadKeepsItsUserFromPausingOverARealMenuOnly)
{
    KyMenuManager* menus = KyMenuManager::GetInstance();
    ASSERT_TRUE(menus->RegisterMenu("EmptyLowMenu", new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), 0));
    ASSERT_TRUE(menus->RegisterMenu("OptionsMenu", new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), 0));
    auto settle = [menus] {
        for (int32_t layer = 0; layer < KyMenuManager::kLayerCount; ++layer)
            menus->GetLayer(layer)->Update(0.0f);
    };
    KyGameUserBase user;
    auto* pad = new KyMenuGamePad();
    ASSERT_TRUE(user.AddGamePad("menu", pad));
    KyInputActionHold& hold = pad->GetHold(KyMenuGamePad::kHoldSelect);
    hold.SetHoldTime(1.0f);
    hold.m_held = true;
    hold.m_timeRemaining = 0.85f;  // held 0.15 s
    KyRunMissionSubState state;

    menus->PushMenu("EmptyLowMenu");
    settle();
    EXPECT_TRUE(state.CanUserPause(menus, &user)) << "no real menu is open";
    menus->PushMenu("OptionsMenu");
    settle();
    ASSERT_TRUE(menus->IsMenuOnTop("OptionsMenu"));
    EXPECT_FALSE(state.CanUserPause(menus, &user));
    hold.m_timeRemaining = 0.95f;  // held 0.05 s
    EXPECT_TRUE(state.CanUserPause(menus, &user));
    hold.m_held = false;
    hold.m_timeRemaining = 0.0f;
    EXPECT_TRUE(state.CanUserPause(menus, &user));
    KyGameUserBase padless;
    EXPECT_TRUE(state.CanUserPause(menus, &padless));
    KyMenuManager::DestroyInstance();
}

// An abandoned mission takes its screens with it: the menus of layers 0 and
// 1 and the options prompt go; layer 2 keeps the rest.
TEST_F(KyRunMissionStateTest, AnAbandonedMissionPopsTheMissionsMenus)
{
    KyMenuManager* menus = KyMenuManager::GetInstance();
    // Each layer's first menu is its root, which a pop of the layer keeps.
    const char* const names[][2] = {{"AbandonRoot0", "AbandonLayer0Menu"},
                                    {"AbandonRoot1", "AbandonLayer1Menu"},
                                    {"AbandonLayer2Menu", "OptionsPromptMenu"}};
    for (int32_t layer = 0; layer < 3; ++layer)
        for (const char* name : names[layer])
        {
            ASSERT_TRUE(menus->RegisterMenu(name, new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), layer));
            menus->PushMenu(name);
        }
    auto settle = [menus] {
        for (int32_t pass = 0; pass < 3; ++pass)
            for (int32_t layer = 0; layer < KyMenuManager::kLayerCount; ++layer)
                menus->GetLayer(layer)->Update(0.0f);
    };
    settle();
    ASSERT_TRUE(menus->IsMenuActive("AbandonLayer0Menu"));
    ASSERT_TRUE(menus->IsMenuActive("OptionsPromptMenu"));

    RunMissionSeatedProfile seated;
    m_state = std::make_unique<KyRunMissionGameState>(nullptr, &seated.users, nullptr, menus);
    PendLevel(kPendingMissionNodeMap);
    m_state->OnEnter(nullptr);
    ASSERT_NE(m_state->GetSetupMonitor(), nullptr);
    m_state->GetSetupMonitor()->GetAbandonHook().Invoke();
    settle();
    EXPECT_FALSE(menus->IsMenuActive("AbandonLayer0Menu"));
    EXPECT_FALSE(menus->IsMenuActive("AbandonLayer1Menu"));
    EXPECT_FALSE(menus->IsMenuActive("OptionsPromptMenu"));
    EXPECT_TRUE(menus->IsMenuActive("AbandonLayer2Menu"));
    EXPECT_TRUE(menus->IsMenuActive("AbandonRoot0"));
    m_state.reset();
    KyMenuManager::DestroyInstance();
}
}  // namespace

// Leaving a mission: with progress to show the players see the synopsis and
// then return to the front end; the program never quits on the way.
TEST_F(KyRunLevelJoinTest, LeavingAMissionWithProgressShowsTheSynopsisAndNeverQuits)
{
    KyGameManager game;
    m_state = std::make_unique<KyRunMissionGameState>(&game, &m_users, nullptr, nullptr);
    // Between levels, on the node map (this game knows no playlist, so the
    // host's mission is a new one: only the node-map kind goes to the map).
    PendLevel(kPendingMissionNodeMap);
    m_state->OnEnter(nullptr);
    Tick();
    ASSERT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kNodeMap))
        << (m_state->GetSubStateName() ? m_state->GetSubStateName() : "none");
    EXPECT_FALSE(m_state->HasMissionProgress());

    // No level of the mission played to its end: straight back.
    m_state->OnLeaveMissionRequested();
    EXPECT_EQ(game.GetReturnReason(), 1);
    EXPECT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kNodeMap));
    game.ClearReturnReason();

    m_profile[1].m_currentMissionStats.levelsFailed = 1;
    EXPECT_TRUE(m_state->HasMissionProgress());
    m_state->OnLeaveMissionRequested();
    EXPECT_EQ(game.GetReturnReason(), -1) << "the synopsis comes first";
    // Without a synopsis screen the choice stands at once.
    Tick(2);
    EXPECT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kExitSynopsis));
    EXPECT_EQ(game.GetReturnReason(), 1);
    EXPECT_FALSE(game.IsQuitPending());
    m_state.reset();  // before the game it points to
}

TEST_F(KyRunLevelJoinTest, AnExitRequestShowsTheSynopsisOnlyWhenAskedAndThereIsProgress)
{
    KyGameManager game;
    m_state = std::make_unique<KyRunMissionGameState>(&game, &m_users, nullptr, nullptr);
    PendLevel(kPendingMissionNodeMap);
    m_state->OnEnter(nullptr);
    Tick();
    m_profile[0].m_currentMissionStats.levelsCompleted = 2;
    m_state->OnExitRequested(1, false);
    EXPECT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kNodeMap)) << "no synopsis wanted";
    EXPECT_NE(m_state->GetFlags() & KyRunMissionGameState::kFlagExitToFrontEnd, 0);
    Tick();
    EXPECT_EQ(game.GetReturnReason(), 1);
    game.ClearReturnReason();
    m_state->OnExitRequested(1, true);
    Tick();
    EXPECT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kExitSynopsis));
    m_state.reset();
}

// Leaving for the front end at a user's request: a user with a platform user
// goes as the one accepting an invitation (its flag and the game manager's
// invite pair), then the game manager's first delegate set runs, whose own
// delegate forgets the pair again. A user without a platform user is not marked.
TEST_F(KyRunLevelJoinTest, LeavingForTheFrontEndMarksTheUserAndRunsTheGameManagersFirstDelegates)
{
    KyGameManager game;
    m_state = std::make_unique<KyRunMissionGameState>(&game, &m_users, nullptr, nullptr);
    PendLevel(kPendingMissionNodeMap);
    m_state->OnEnter(nullptr);
    Tick();
    PlatformUser platform;
    m_user[1].SetPlatformUser(&platform);
    int32_t fired = 0;
    auto count = [](void* self) { ++*static_cast<int32_t*>(self); };
    game.GetFirstDelegateSet().Add(count, &fired);
    // Without the game manager's own delegate the pair the step set stays.
    ASSERT_TRUE(game.GetFirstDelegateSet().Remove(&KyGameManager::ClearInviteUsers, &game));
    m_state->OnExitRequested(1, false);
    Tick();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(game.GetReturnReason(), 1);
    EXPECT_TRUE(m_user[1].IsAcceptingInvite());
    KyGameUserBase* inviteUser = nullptr;
    void* invitePlatform = nullptr;
    game.GetInviteUsers(inviteUser, invitePlatform);
    EXPECT_EQ(inviteUser, &m_user[1]);
    EXPECT_EQ(invitePlatform, &platform);

    // With it, the pair is gone once the set has run; user 0 has no platform user.
    game.GetFirstDelegateSet().Add(&KyGameManager::ClearInviteUsers, &game);
    game.ClearReturnReason();
    m_user[1].SetAcceptingInvite(false);
    m_state->OnExitRequested(0, false);
    Tick();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(game.GetReturnReason(), 1);
    EXPECT_FALSE(m_user[0].IsAcceptingInvite());
    EXPECT_FALSE(m_user[1].IsAcceptingInvite());
    game.GetInviteUsers(inviteUser, invitePlatform);
    EXPECT_EQ(inviteUser, nullptr);
    EXPECT_EQ(invitePlatform, nullptr);
    game.GetFirstDelegateSet().Remove(count, &fired);
    m_user[1].DetachPlatformUser();
    m_state.reset();
}

namespace
{
// An engine that is the engine instance while it lives.
class RunMissionInstanceEngine : public KyTestEngine
{
public:
    RunMissionInstanceEngine() { s_instance = this; }
};

// A session whose pause value the test sets as a host's report would.
class RunMissionPausableSession : public KyGameSessionManagerBase
{
public:
    using KyGameSessionManagerBase::KyGameSessionManagerBase;
    using KyGameSessionManagerBase::StoreSessionPaused;
};
}  // namespace

// The pause check between levels: losing the window's focus pauses only a
// game played here alone; a client that comes into a session the others have
// paused pauses with it, once; a pending death penalty (everybody down) is
// never paused, neither by the focus nor by following the session.
TEST_F(KyRunLevelJoinTest, APauseFollowsTheFocusOfflineAndTheSessionButNeverADeathPenalty)
{
    struct Case
    {
        const char* what;
        bool online;
        bool host;
        bool sessionPaused;
        bool focusLost;
        bool deathPenalty;
        bool pausesFirst;   // on the first tick
        bool pausesSecond;  // on the next one
    };
    const Case cases[] = {
        {"alone, focus lost", false, true, false, true, false, true, true},
        {"alone, focus lost, everybody down", false, true, false, true, true, false, false},
        {"alone, nothing asked", false, true, false, false, false, false, false},
        {"online, focus lost", true, true, false, true, false, false, false},
        {"client of a paused session", true, false, true, false, false, true, false},
        {"client of a paused session, everybody down", true, false, true, false, true, false, false},
        {"client of a running session", true, false, false, false, false, false, false},
        {"host of a paused session", true, true, true, false, false, false, false},
    };
    KyMenuManager* menus = KyMenuManager::GetInstance();
    RunMissionInstanceEngine engine;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KyFakeNet net;
        net.m_inSession = c.online ? 1 : 0;
        RunMissionPausableSession session(&m_users);
        ASSERT_TRUE(session.Initialize(&net));
        session.StoreSessionPaused(c.sessionPaused);
        m_users.m_host = c.host;
        m_profile[1].m_miscFlags = c.deathPenalty ? 0x40u : 0u;
        engine.SetInactive(c.focusLost);
        KyGameManager game;
        m_state = std::make_unique<KyRunMissionGameState>(&game, &m_users, &session, menus);
        PendLevel(kPendingMissionNodeMap);
        m_state->OnEnter(nullptr);
        // The request is filled only by a pause; a user no pause names marks it untouched.
        const auto pausedOnTick = [&] {
            KyGameManager::PauseRequest untouched;
            untouched.m_user = 3;
            game.SetPauseRequest(untouched);
            Tick();
            return game.GetPauseRequest().m_user != 3;
        };
        EXPECT_EQ(pausedOnTick(), c.pausesFirst);
        ASSERT_TRUE(m_state->IsSubStateOnTop(KyRunMissionStateNames::kNodeMap));
        EXPECT_EQ(pausedOnTick(), c.pausesSecond);
        m_state.reset();
    }
    engine.SetInactive(false);
    m_users.m_host = true;
    m_profile[1].m_miscFlags = 0;
    KyMenuManager::DestroyInstance();
}

namespace
{
// A player character standing at (x, y) in slot index.
KyEntity* StandPlayerCharacter(int32_t index, float x, float y)
{
    auto* entity = new KyEntity();
    entity->SetPosition(x, y);
    KyGameEntityUtils::RegisterPlayerCharacter(entity->GetHandle());
    KyGameEntityUtils::SetPlayerCharacterSlot(entity->GetHandle(), index);
    return entity;
}
}  // namespace

// Without a spawn point of the level, a user of another machine comes in
// where its camera there looks, else at its character; a user of this
// machine where another character stands; each moves on in x, at most 8
// times, off the characters already there. With nothing to go by no
// character is made.
TEST_F(KyRunMissionStateTest, WithoutASpawnPointACharacterComesInByTheCameraOrTheOtherCharacters)
{
    RunMissionLocalAndRemote seats(1);
    KyGameUserManagerBase& users = seats.users;
    using Spawn = KyRunLevelState::SpawnPosition;
    const auto find = [&](int32_t index) { return KyRunLevelState::FindPlayerSpawnPosition(&users, index, 5); };

    Spawn spawn = find(0);
    EXPECT_FALSE(spawn.found) << "no spawn point, camera or character";
    KyGameServices::Get().m_userManager = &users;
    EXPECT_EQ(KyRunLevelState::CreatePlayerCharacterForUser(0, true, false, 5), nullptr);
    KyGameServices::Get().m_userManager = nullptr;
    EXPECT_EQ(m_log.Count("Failed to find a spawn position for user index 0"), 1);

    // The remote user's camera on its machine, as the camera tracker knows it.
    auto* tracker = new KyEntity();
    auto* answer = new KyEntityTest::RecordingComponent("tracker", 0);
    Math::KyVector2 known(30.0f, 4.0f);
    answer->m_onMessage = [&](KyEntityMessage& message)
    {
        if (message.GetArgument<int32_t>() == 1)
            if (Math::KyVector2* out = message.GetResult<Math::KyVector2*>())
                *out = known;
        return kMsgResultHandled;
    };
    tracker->AddComponent(answer);
    Mgr()->SubscribeToMsg(tracker->GetHandle(), KyHash::Compute("CameraTrackerQueryUserCameraPosition"));
    spawn = find(1);
    ASSERT_TRUE(spawn.found);
    EXPECT_FALSE(spawn.atSpawnPoint);
    EXPECT_FLOAT_EQ(spawn.position[0], 30.0f);
    EXPECT_FLOAT_EQ(spawn.position[1], 4.0f);

    // A tracker that does not know the camera: the remote user's own
    // character, which does not push itself away.
    known = Math::KyVector2(3.4028235e38f, 3.4028235e38f);
    StandPlayerCharacter(1, 12.0f, 2.0f);
    spawn = find(1);
    ASSERT_TRUE(spawn.found);
    EXPECT_FLOAT_EQ(spawn.position[0], 12.0f);
    EXPECT_FLOAT_EQ(spawn.position[1], 2.0f);

    // A local user: the first character, then one step on past it.
    spawn = find(0);
    ASSERT_TRUE(spawn.found);
    EXPECT_FLOAT_EQ(spawn.position[0], 13.0f);
    EXPECT_FLOAT_EQ(spawn.position[1], 2.0f);

    // Characters standing in a row push the newcomer on step by step past
    // all of them (its own character aside).
    known = Math::KyVector2(13.0f, 0.0f);
    KyGameEntityUtils::ClearPlayerCharacters();
    StandPlayerCharacter(1, 13.0f, 0.0f);
    StandPlayerCharacter(0, 13.5f, 0.0f);
    StandPlayerCharacter(2, 15.5f, 0.0f);
    StandPlayerCharacter(3, 17.5f, 0.0f);
    spawn = find(1);
    EXPECT_FLOAT_EQ(spawn.position[0], 19.0f);
    KyGameEntityUtils::ClearPlayerCharacters();
}

// A character that starts dead enters dead and never in the launch pod; a
// spawn with an entry of its own keeps it; any other comes in the pod when asked.
TEST(KyRunLevelEntryTest, AStartDeadCharacterEntersDeadWithoutTheLaunchPod)
{
    using C = KyCharacterManager;
    // start dead, launch pod asked, spawn found, its entry -> entry, pod
    struct Case { bool startDead, launchPod, spawnFound; int32_t spawnAnimation; uint32_t animation; uint8_t pod; };
    const Case cases[] = {
        {true, true, true, int32_t(C::kEntryAssemble), C::kEntryDead, 0},
        {true, false, false, 0, C::kEntryDead, 0},
        {false, true, true, int32_t(C::kEntryParachute), C::kEntryParachute, 0},
        {false, true, true, int32_t(C::kEntryNone), C::kEntryNone, 1},
        {false, true, false, int32_t(C::kEntryParachute), C::kEntryNone, 1},
        {false, false, false, 0, C::kEntryNone, 0},
        {false, true, true, 99, C::kEntryNone, 1},
    };
    for (const auto& c : cases)
    {
        const KyRunLevelState::PlayerEntry entry =
            KyRunLevelState::ChoosePlayerEntry(c.startDead, c.launchPod, c.spawnFound, c.spawnAnimation);
        EXPECT_EQ(entry.animation, c.animation) << c.startDead << c.launchPod << c.spawnFound << c.spawnAnimation;
        EXPECT_EQ(entry.launchPod, c.pod) << c.startDead << c.launchPod << c.spawnFound << c.spawnAnimation;
    }
}

namespace
{
// Records the characters the host is asked to make (and makes none).
class RecordingCharacters : public KyCharacterManager
{
public:
    KyEntity* CreatePlayerCharacter(const KyPlayerCharacterSpawnInfo& info) override
    {
        m_spawns.push_back(info);
        return nullptr;
    }
    std::vector<KyPlayerCharacterSpawnInfo> m_spawns;
};
}  // namespace

// On the host a local drop-in that must start dead gets a dead character;
// one that left alive comes in the launch pod.
TEST_F(KyRunLevelJoinTest, TheHostMakesADroppedInCharacterDeadWhenItMustStartDead)
{
    RecordingCharacters characters;
    KyGameSessionReplicationManager replication;
    replication.SetGameUserManager(&m_users);
    KyGameServices::Get().m_characterManager = &characters;
    KyGameServices::Get().m_replicationManager = &replication;
    const struct
    {
        uint32_t flags;
        uint32_t animation;
    } cases[] = {{0x20u, KyCharacterManager::kEntryDead}, {0x10u, KyCharacterManager::kEntryNone}};
    for (const auto& c : cases)
    {
        characters.m_spawns.clear();
        m_profile[1].m_currentMissionStats.missionUuid = m_profile[0].m_currentMissionStats.missionUuid;
        m_profile[1].GetNodeMapInfo() = m_profile[0].GetNodeMapInfo();
        m_profile[1].m_miscFlags = c.flags;
        KyRunLevelState run(nullptr, &m_users, nullptr, nullptr, nullptr);
        run.OnEnter(nullptr);
        // With no spawn point in the level, the newcomer comes in by the
        // character already there.
        StandPlayerCharacter(0, 4.0f, 1.0f);
        run.OnUserCompletedJoining(&m_user[1]);
        KyGameEntityUtils::ClearPlayerCharacters();
        ASSERT_EQ(characters.m_spawns.size(), 1u) << c.flags;
        EXPECT_EQ(characters.m_spawns[0].entryAnimation, c.animation) << c.flags;
        EXPECT_EQ(characters.m_spawns[0].playerIndex, 1);
        run.OnExit(nullptr);
    }
    KyGameServices::Get().m_characterManager = nullptr;
    KyGameServices::Get().m_replicationManager = nullptr;
}

// The run-mission state on the node map with the host and a joiner seated and
// "NodeMapMenu" registered (it waits for a choice).
class KyRunMissionNodeMapTest : public KyRunLevelJoinTest
{
protected:
    void SetUp() override
    {
        KyRunLevelJoinTest::SetUp();
        // The map reads the profiles through the between-level steps, as the game manager installs them.
        KyMissionProfileSteps::InstallNodeMapSource();
        m_menus = KyMenuManager::GetInstance();
        m_map = new KyNodeMapMenu(&m_users, nullptr);
        ASSERT_TRUE(m_menus->RegisterMenu("NodeMapMenu", m_map, 0));
    }
    void TearDown() override
    {
        m_state.reset();
        KyMenuManager::DestroyInstance();
        KyRunLevelJoinTest::TearDown();
    }
    // Enters the mission again to go on on the node map, the host's profile
    // in the node-map mode given.
    void EnterOnNodeMap(uint8_t mode)
    {
        m_map->SetEntryRequest(0, -1, -1);
        m_profile[0].SetNodeMapMode(mode);
        m_state = std::make_unique<KyRunMissionGameState>(nullptr, &m_users, nullptr, m_menus);
        PendLevel(kPendingMissionNodeMap);
    }

    KyMenuManager* m_menus = nullptr;
    KyNodeMapMenu* m_map = nullptr;
};

// Going on with the mission on the node map: a host whose profile left the
// mission on its map (node-map mode 1 or 2) has the map refreshed to resume
// there, and one left on the player setup (mode 2) asks the map to go
// straight on to the player setup; in any other mode a transition the
// staging screens left pending is handed to the level-setup monitor once,
// and the monitor applies it when it starts.
TEST_F(KyRunMissionNodeMapTest, TheHostsResumeModeRefreshesTheMapElseThePendingResumeGoesToTheMonitor)
{
    using namespace KyRunMissionStateNames;
    // Go to player setup (flags 0x02), node (3, 2).
    constexpr uint16_t kResume = 0x2302;
    for (uint8_t mode = 0; mode < 4; ++mode)
        for (bool resumePending : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " resume pending " << resumePending);
            EnterOnNodeMap(mode);
            if (resumePending)
                SetPendingResumeValue(kResume);
            const int32_t refreshes = m_map->GetRefreshCount();
            const int32_t cursorResets = m_map->GetCursorResetCount();
            m_state->OnEnter(nullptr);
            const bool resumes = mode == 1 || mode == 2;
            const bool handed = !resumes && resumePending;
            EXPECT_EQ(m_map->GetCursorResetCount(), cursorResets + 1) << "the map is reset on every entry";
            EXPECT_EQ(m_map->GetRefreshCount(), refreshes + (resumes ? 1 : 0));
            if (resumes)
            {
                EXPECT_EQ(m_map->GetRefreshCode(), 3);
                EXPECT_EQ(m_map->GetRefreshX(), -1);
                EXPECT_EQ(m_map->GetRefreshY(), -1);
            }
            EXPECT_EQ(m_map->GetEntryRequest().kind, mode == 2 ? 3 : 0) << "only a mission left on the setup";
            KyLevelSetupSessionMonitor* monitor = m_state->GetSetupMonitor();
            ASSERT_NE(monitor, nullptr);
            EXPECT_EQ(monitor->HasPendingTransition(), handed);
            if (handed)
            {
                EXPECT_EQ(monitor->GetPendingTransitionFlags(), 0x02);
                EXPECT_EQ(monitor->GetPendingTransitionValue(), 0x23);
            }
            EXPECT_EQ(GetPendingMission().resumeSet, resumePending && !handed ? 1 : 0) << "handed over once";
            Tick();
            EXPECT_TRUE(m_state->IsSubStateOnTop(kNodeMap));
            // Once the monitor runs and the map is up (active, its screen
            // ready), the handed transition takes the map on to player setup.
            m_map->OnEnter(nullptr);
            Tick(KyRunMissionGameState::kSetupDelayTicks + 1);
            EXPECT_STREQ(m_state->GetSubStateName(), handed ? kPlayerSetup : kNodeMap);
            EXPECT_FALSE(monitor->HasPendingTransition());
            m_state.reset();
        }
}

// The host's word that reaches a machine away from the map (the monitor's
// hooks: 0 from the player setup, 1 its lockbox choice, 2 from a lockbox
// level) takes it back to the map, which then goes on to that block: the
// map's entry request names the level (1) or the lockbox level (2) there.
TEST_F(KyRunMissionNodeMapTest, TheHostsWordAwayFromTheMapGivesTheMapItsEntryRequest)
{
    using namespace KyRunMissionStateNames;
    const struct
    {
        int32_t hook;
        int32_t kind;
    } cases[] = {{0, 1}, {1, 2}, {2, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hook " << c.hook);
        EnterOnNodeMap(0);
        m_state->OnEnter(nullptr);
        m_state->ChangeState(kPlayerSetup);
        Tick();
        ASSERT_TRUE(m_state->IsSubStateOnTop(kPlayerSetup));
        EXPECT_EQ(m_map->GetEntryRequest().kind, 0);
        m_state->GetSetupMonitor()->GetTransitionHook(c.hook).Invoke(3, 2);
        EXPECT_EQ(m_map->GetEntryRequest().kind, c.kind);
        EXPECT_EQ(m_map->GetEntryRequest().x, 3);
        EXPECT_EQ(m_map->GetEntryRequest().y, 2);
        Tick();
        EXPECT_TRUE(m_state->IsSubStateOnTop(kNodeMap));
        m_map->SetEntryRequest(0, -1, -1);
        m_state.reset();
    }
}

// The two other ways onto the map: leaving the post-mission lockbox level
// drops the map's pending entries and refreshes it only in the host's resume
// modes; after the post-level metrics of a level neither won nor lost the map
// is refreshed first on the same condition.
TEST_F(KyRunMissionNodeMapTest, TheLockboxAndTheMetricsRefreshTheMapOnlyInTheHostsResumeModes)
{
    using namespace KyRunMissionStateNames;
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        const int32_t expected = mode == 1 || mode == 2 ? 1 : 0;
        EnterOnNodeMap(0);
        m_state->OnEnter(nullptr);
        m_state->ChangeState(kPostMissionLockbox);
        Tick();
        ASSERT_TRUE(m_state->IsSubStateOnTop(kPostMissionLockbox));
        // The mode as the host's profile holds it when the lockbox level is left.
        m_profile[0].SetNodeMapMode(mode);
        int32_t refreshes = m_map->GetRefreshCount();
        const int32_t clears = m_map->GetPendingEntryClearCount();
        m_state->GetLockboxLevelState(true)->GetNodeMapRegeneratedEvent().Invoke();
        EXPECT_EQ(m_map->GetPendingEntryClearCount(), clears + 1);
        EXPECT_EQ(m_map->GetRefreshCount(), refreshes + expected);
        Tick();
        EXPECT_TRUE(m_state->IsSubStateOnTop(kNodeMap));

        m_state->ChangeState(kPostLevelMetrics);
        Tick();
        // Entering the map noted the mission standing on it (mode 1).
        EXPECT_EQ(m_profile[0].GetNodeMapMode(), 1);
        m_profile[0].SetNodeMapMode(mode);
        refreshes = m_map->GetRefreshCount();
        m_state->ChooseAfterPostLevelMetrics(false, false, false, false);
        EXPECT_EQ(m_map->GetRefreshCount(), refreshes + expected);
        if (expected != 0)
        {
            EXPECT_EQ(m_map->GetRefreshCode(), 3);
        }
        Tick();
        EXPECT_TRUE(m_state->IsSubStateOnTop(kNodeMap));
        m_state.reset();
    }
}
