// The shipped lockbox levels (the kid's hideout and the mothership) built by
// the level manager from their mission records through the game's own
// readers, with the shop's kid and the hideout's kid standing in them.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>

#include <memory>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyEntityLibrary.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyShopKidComponent.h"
#include "game/pickups/KyMothershipCoinPickupItemComponent.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/game/level/KyShippedLevelTestSupport.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"

namespace
{
using LockboxLevelsShippedTest = KyShippedLevelTest::Fixture;

// One local user on this machine (game-user index 0), in a session with others.
class OneLocalUser : public KyGameUserManagerBase
{
public:
    // The user slot points at a member of this same object, so no separate user has to be
    // allocated or released.
    OneLocalUser()
    {
        m_owned.m_local = true;
        m_users[0] = &m_owned;
    }
    // m_owned is destroyed before the base class is, so the slot is emptied here; otherwise the
    // base would be left with a pointer to a dead user.
    ~OneLocalUser() override { m_users[0] = nullptr; }
    KyGameUserBase m_owned;
};

// A session that records the type and body of every message broadcast.
class RecordingSession : public KyGameSessionManagerBase
{
public:
    bool IsNetworkSessionActive() const override { return true; }
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t) override
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        // The length is read from the message itself through ReadSize, not from the third
        // argument, and the bytes are copied so that they can be examined after the sender's
        // buffer is gone.
        m_sent.emplace_back(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
        return true;
    }
    std::vector<uint8_t> Types() const
    {
        std::vector<uint8_t> types;
        for (const auto& bytes : m_sent)
            types.push_back(KyGameSessionMessageDefs::ReadType(bytes.data()));
        return types;
    }
    std::vector<std::vector<uint8_t>> m_sent;
};

// The hideout's sub-state builds its level through the level manager (it
// starts in the first section: its value -1 means none), loads the lockbox
// templates from the shipped files, and once it runs tells the peers which
// users are visible and what they do: hidden at once, then after 2 s and
// every second after that.
TEST_F(LockboxLevelsShippedTest, TheHideoutStateBuildsItsLevelAndReportsItsUsersAfterTwoSecondsThenEverySecond)
{
    OneLocalUser users;
    RecordingSession session;
    KyGameServices& services = KyGameServices::Get();
    // The services get pointers to objects on this test's stack, which is why both are set back to
    // null before the test ends.
    services.m_userManager = &users;
    services.m_sessionManager = &session;
    m_manager = std::make_unique<KyLevelManager>(Context(&users), KyLevelManagerSettings());
    KySmartPointer<KyEntityLibrary> library(new KyEntityLibrary(&m_resources));
    {
        // The inner block destroys the state while the level manager, library, users and session
        // it was given still exist.
        KyLockboxLevelState state(nullptr, &users, &session, nullptr, false);
        state.SetLevelManager(m_manager.get());
        state.SetEntityLibrary(library.Get());
        int32_t started = 0;
        state.GetLevelStartedEvent().Add([](void* n) { ++*static_cast<int32_t*>(n); }, &started);
        KyMissionData mission;
        KyGameMenuUtils::SetupLockboxLevel(1, mission);
        mission.seed = 5;
        state.SetMissionData(mission, -1, false);
        state.OnEnter(nullptr);
        // Ticks of zero seconds let the state step through loading without adding to the time that
        // the report checks below measure. The limit of 400 rounds turns a load that does not
        // finish into a failed assertion instead of an endless loop.
        for (int32_t i = 0; i < 400 && std::string(state.GetNestedStateName()) != "Run"; ++i)
        {
            state.Tick(0.0f);
            Pump();
        }
        ASSERT_STREQ(state.GetNestedStateName(), "Run");
        EXPECT_EQ(started, 1);
        for (const char* name : {"kid", "shopkid", "kidwhispers", "continue_platform", "firstmothershipcoinpickup"})
        {
            KyEntityTemplate* loaded = library->FindTemplate(name);
            ASSERT_NE(loaded, nullptr) << name;
            EXPECT_TRUE(loaded->HasPrototype()) << name << " loads from its shipped file";
        }

        // Entering sends one user timer message and no state message. After the header its first
        // byte is the user's index and the second is 1 for visible or 0 for hidden.
        ASSERT_EQ(session.Types(), std::vector<uint8_t>{KyRunMissionMessages::kMsgUserTimer});
        EXPECT_EQ(session.m_sent[0][KyGameSessionMessageDefs::kHeaderSize + 1], 0) << "hidden on entry";
        session.m_sent.clear();
        // 1.5 s stays short of the first report; the next 0.5 s brings the sum to exactly 2 s, as
        // both numbers are exact in a float.
        state.Tick(1.5f);
        EXPECT_TRUE(session.m_sent.empty());
        state.Tick(0.5f);
        const std::vector<uint8_t> both = {KyRunMissionMessages::kMsgUserTimer, KyLockboxLevelState::kMsgUserState};
        ASSERT_EQ(session.Types(), both) << "after 2 s";
        EXPECT_EQ(session.m_sent[0][KyGameSessionMessageDefs::kHeaderSize], 0) << "the first local user";
        EXPECT_EQ(session.m_sent[0][KyGameSessionMessageDefs::kHeaderSize + 1], 1) << "visible";
        EXPECT_EQ(session.m_sent[1][KyGameSessionMessageDefs::kHeaderSize], 0) << "the user's index";
        // Masks one bit, so the other bits of the state byte are left open here.
        EXPECT_EQ(session.m_sent[1][KyGameSessionMessageDefs::kHeaderSize + 1] & 0x04, 0x04) << "in the level";
        session.m_sent.clear();
        // The wait after the first report is 1 s, not 2 s: 0.5 s sends nothing and the second 0.5
        // s sends both messages again.
        state.Tick(0.5f);
        EXPECT_TRUE(session.m_sent.empty());
        state.Tick(0.5f);
        EXPECT_EQ(session.Types(), both) << "then every second";
        session.m_sent.clear();
        state.OnExit(nullptr);
        ASSERT_EQ(session.Types(), std::vector<uint8_t>{KyRunMissionMessages::kMsgUserTimer});
        EXPECT_EQ(session.m_sent[0][KyGameSessionMessageDefs::kHeaderSize + 1], 0) << "hidden again on the way out";
    }
    // Outstanding work of the creator is allowed to finish before the services are cleared and the
    // manager is released.
    m_creator.WaitUntilIdle();
    services.m_userManager = nullptr;
    services.m_sessionManager = nullptr;
    m_manager.reset();
}

// One row of the parameterised test. The name also becomes the suffix of the generated test, so it
// has to be unique and made of characters that GoogleTest accepts in a test name.
struct LockboxLevelCase
{
    const char* name;
    void (*setUp)(KyMissionData&);
    bool hasHideoutKid;
    bool hasFirstCoin;
};

// Wraps the call with its level argument so that both set-up functions share the one-parameter
// signature that the case table stores.
void SetUpHideout(KyMissionData& mission) { KyGameMenuUtils::SetupLockboxLevel(1, mission); }
void SetUpMothership(KyMissionData& mission) { KyGameMenuUtils::SetupMothershipLevel(mission); }

// The shipped-level fixture takes no parameter, so WithParamInterface is mixed in beside it to
// provide GetParam.
class LockboxLevelsShippedCaseTest : public LockboxLevelsShippedTest,
                                     public ::testing::WithParamInterface<LockboxLevelCase>
{
};

TEST_P(LockboxLevelsShippedCaseTest, TheLevelIsBuiltWithTheShopKidBehindHisDesk)
{
    KyMissionData mission;
    GetParam().setUp(mission);
    // Set after setUp, so that filling in the mission cannot replace the fixed seed.
    mission.seed = 77;
    Build(Context(), mission);
    // Assertions rather than expectations guard the status, section and level, because the lines
    // after them dereference the current level.
    ASSERT_EQ(1, m_manager->GetLevelStatus()) << GetParam().name;
    EXPECT_EQ(-1, m_manager->GetExitMode());
    ASSERT_EQ(0, m_manager->GetCurrentSection());
    ASSERT_NE(m_manager->GetCurrentLevel(), nullptr);
    EXPECT_EQ(1, m_manager->GetCurrentLevel()->GetPlaneCount());
    // A level can be built and still have logged an error, so a single error line fails the case
    // and prints where it came from.
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;

    // The shop's kid stands behind his desk, drawn by his clip.
    KyEntity* shop = KyLevelUtils::FindEntityByLevelEntityName("shopkid").Get();
    ASSERT_NE(shop, nullptr);
    EXPECT_NE(shop->GetComponent<KyShopKidComponent>(), nullptr);
    ASSERT_NE(shop->GetComponent<KyGraphicComponent>(), nullptr);
    EXPECT_STREQ(shop->GetComponent<KyGraphicComponent>()->GetGraphicName().CStr(), "shopkid");

    const bool kid = KyLevelUtils::FindEntityByLevelEntityName("kid").Get() != nullptr;
    EXPECT_EQ(kid, GetParam().hasHideoutKid);
    // The mothership's deck holds its first mothership coin, waiting to be
    // walked into between the spawns and the train shop.
    KyEntity* coin = KyLevelUtils::FindEntityByLevelEntityName("firstmothershipcoinpickup").Get();
    // For the hideout the coin must be absent, and the position checks below are then skipped.
    ASSERT_EQ(coin != nullptr, GetParam().hasFirstCoin);
    if (coin != nullptr)
    {
        EXPECT_NE(coin->GetComponent<KyMothershipCoinPickupItemComponent>(), nullptr);
        const float x = coin->GetWorldPosition().x;
        // Along x the order has to be player spawn, coin, shop kid, so a player who walks from the
        // spawn to the shop meets the coin on the way.
        EXPECT_GT(x, KyLevelUtils::FindEntityByLevelEntityName("playerspawn").Get()->GetWorldPosition().x);
        EXPECT_LT(x, shop->GetWorldPosition().x);
    }
    m_manager.reset();
}

INSTANTIATE_TEST_SUITE_P(Levels, LockboxLevelsShippedCaseTest,
                         ::testing::Values(LockboxLevelCase{"hideout", &SetUpHideout, true, false},
                                           LockboxLevelCase{"mothership", &SetUpMothership, false, true}),
                         [](const ::testing::TestParamInfo<LockboxLevelCase>& info) { return info.param.name; });

// The templates every lockbox level loads by name are shipped where the
// entity library looks for them, and draw clips the shipped animation holds.
TEST(LockboxLevelTemplatesTest, TheKidTemplatesShipWithTheirClips)
{
    const std::string vxa = KyPickupTest::ReadDataFile("anim/mothership/mothership.vxa");
    for (const char* name : {"kid", "shopkid"})
    {
        const std::string xml = KyPickupTest::ReadDataFile(std::string("design/character/") + name + ".xml");
        ASSERT_FALSE(xml.empty()) << name;
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << name;
        EXPECT_STREQ(document.RootElement()->Attribute("name"), name);
        const tinyxml2::XMLElement* entity = document.RootElement()->FirstChildElement("entity");
        ASSERT_NE(entity, nullptr);
        const char* asset = entity->FirstChildElement("graphic")->FirstChildElement("asset")->GetText();
        EXPECT_STREQ(asset, name);
        EXPECT_NE(vxa.find(name), std::string::npos) << "exported clip " << name;
    }
    // The whispering kid is the hideout's kid on his scripted walk.
    const std::string whispers = KyPickupTest::ReadDataFile("design/character/kidwhispers.xml");
    EXPECT_NE(whispers.find("<asset>kid</asset>"), std::string::npos);
    // The tag is searched for without its closing bracket, so it matches with or without
    // attributes. The same holds for the shopkid tag below.
    EXPECT_NE(whispers.find("<kidwhispersai"), std::string::npos);
    EXPECT_NE(vxa.find("continue_platform"), std::string::npos) << "exported clip continue_platform";
    const std::string shop = KyPickupTest::ReadDataFile("design/character/shopkid.xml");
    EXPECT_NE(shop.find("<shopkid"), std::string::npos) << "the shop kid runs his own component";
    for (const char* child : {"sketch", "frontdesk"})
        EXPECT_NE(vxa.find(child), std::string::npos) << child;
    for (const char* label : {"deskidle", "desklookleftidle", "desklookrightidle", "deskturnleft", "deskturnright",
                              "deskhello", "deskpurchase", "deskrestock"})
        EXPECT_NE(vxa.find(label), std::string::npos) << label;
}

// The enemies a lockbox level loads: the character of every AI category
// that a spawner within reach names (each once, in spawner order), then the
// helpful AIs'.
TEST_F(LockboxLevelsShippedTest, TheLevelsSpawnersNameTheEnemyTemplatesToLoad)
{
    // Puts a spawner of the given enemy type into the world at x. Its settings are read before the
    // entity is initialized, and nothing is returned, because CollectEnemyTemplateNames is handed
    // no spawners and has to find them itself.
    auto spawner = [](const char* type, float x) {
        tinyxml2::XMLDocument doc;
        doc.Parse((std::string("<enemyspawn><enemytype>") + type + "</enemytype></enemyspawn>").c_str());
        auto* spawn = new KyEnemySpawnComponent();
        spawn->ReadXml(doc.RootElement());
        auto* entity = new KyEntity();
        entity->SetPosition(x, 0.0f);
        entity->AddComponent(spawn);
        entity->InitializeComponents();
    };
    // The spawners cover a plain match, a name that the list already holds, a repeated type, a
    // type with no category and one 50 units beyond the search radius.
    spawner("grunt", 10.0f);
    spawner("sniper", 20.0f);
    spawner("grunt", 30.0f);
    spawner("unknown", 40.0f);
    spawner("tank", KyLockboxLevelState::kEnemySpawnSearchRadius + 50.0f);  // out of reach
    KyAiDirectorSettings ai;
    for (const char* name : {"tank", "sniper", "grunt"})
    {
        KyAiEnemyCategory category;
        category.name = name;
        category.nameHash = KyHash::Compute(name);
        category.character = (std::string("agent_") + name).c_str();
        ai.categories.push_back(category);
    }
    KyAiNamedCharacter helper;
    helper.character = "fauxduvev";
    ai.helpfulai.push_back(helper);
    // The same helper is added twice to show that helpful AIs are also listed once.
    ai.helpfulai.push_back(helper);

    // The list starts with two names: one that no spawner asks for, which must stay, and one that
    // the sniper spawner would add, which must not be repeated.
    std::vector<KyStringFixed<64>> names = {KyStringFixed<64>("duvev"), KyStringFixed<64>("agent_sniper")};
    KyLockboxLevelState::CollectEnemyTemplateNames(&ai, names);
    std::vector<std::string> listed;
    for (const auto& name : names)
        listed.push_back(name.CStr());
    // Traced in spawner order: grunt appends agent_grunt, sniper is already there, the second
    // grunt is a repeat, unknown and the distant tank add nothing, and the two helpers append
    // fauxduvev once, which makes four names.
    std::vector<std::string> expected = {"duvev", "agent_sniper", "agent_grunt", "fauxduvev"};
    EXPECT_EQ(listed, expected);

    // Null settings leave the list as it was; it is not cleared.
    KyLockboxLevelState::CollectEnemyTemplateNames(nullptr, names);
    EXPECT_EQ(names.size(), 4u) << "nothing without the AI settings";
}
}  // namespace
