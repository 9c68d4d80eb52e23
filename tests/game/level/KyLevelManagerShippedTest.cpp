// The shipped city level built by the level manager through the game's own
// readers, map generator, prefab serializer and chunk creator on the job thread.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/core/KyAABB.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyHazardLibrary.h"
#include "game/data/KyLevelLibrarySerializer.h"
#include "game/level/KyHazardManagerComponent.h"
#include "game/level/KyHazardShooterComponents.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/level/KyWeatherManagerComponent.h"
#include "game/data/KyRewardDataManager.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActionManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/level/KyShippedLevelTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
class LevelManagerShippedTest : public KyShippedLevelTest::Fixture
{
protected:
    // Builds the city with the mission's level modifiers until its section is live.
    void BuildCity(const KyLevelManagerContext& context, KyMissionData mission = KyMissionData())
    {
        mission.levelFile = "city_01.xml";
        mission.seed = 1234;
        Build(context, mission);
    }
};

TEST_F(LevelManagerShippedTest, TheCityLevelIsBuiltAndItsSectionGoesLive)
{
    BuildCity(Context());
    ASSERT_EQ(1, m_manager->GetLevelStatus());
    EXPECT_EQ(-1, m_manager->GetExitMode());
    ASSERT_EQ(0, m_manager->GetCurrentSection());
    KyLevel* level = m_manager->GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(2, level->GetPlaneCount());
    EXPECT_GT(level->GetLevelRange().m_width, 0.0f);
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;

    // The AI director's agents walk in at the enemy spawn points of the chunks.
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo query(Math::KyVector2(0.0f, 6.5f), 1000.0f);
    KyFindEnemySpawnsMessage::Send(query, 0.0f);
    EXPECT_GE(query.results.size(), 2u);
    for (const auto& spawn : query.results)
        EXPECT_EQ(spawn.kind, 5) << "agents appear where they stand";

    // The level's statistics count the rewards its entity creator was told of.
    for (const auto& [type, count] : {std::pair{KyRewardData::kTypeLoot, 2u}, std::pair{KyRewardData::kTypeCoin, 5u},
                                      std::pair{KyRewardData::kTypeSpecialLoot, 1u}})
    {
        KyEntityMessage created(KyHash::Compute("Character.InformRewardCreated"));
        created.SetArgument<KyRewardData::eRewardType>(type);
        created.SetResult<unsigned int>(count);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(created);
    }
    const KyLevelManager::LevelStatistics statistics = m_manager->GetLevelStatistics();
    EXPECT_EQ(statistics.creatorCounters[0], 2u);
    EXPECT_EQ(statistics.creatorCounters[1], 1u);
    EXPECT_EQ(statistics.creatorCounters[2], 5u);
}

TEST_F(LevelManagerShippedTest, TheCityStoryLoadsAndItsSectionStartRunsUntilThePlayersLand)
{
    KyStoryActionManager story(&m_users, nullptr);
    KyLevelManagerContext context = Context();
    context.story = &story;
    BuildCity(context);
    ASSERT_EQ(0, m_manager->GetCurrentSection());
    const auto& roots = m_manager->GetSection(0)->storyActions;
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_STREQ(roots[0]->GetName(), "OnSectionStart");
    EXPECT_EQ(m_log.Count("Starting root action OnSectionStart"), 1);
    EXPECT_EQ(m_log.Count("City section started"), 1);
    // No HUD answers that the opening fall is over, so the story waits.
    story.Tick(1.0f / 60.0f);
    story.Tick(1.0f / 60.0f);
    EXPECT_EQ(story.GetRootActionCount(), 1u);
    EXPECT_EQ(m_log.Count("City players landed"), 0);
    m_manager.reset();
}

// The mothership's field: its story answers the saucer's "OnBossDeath" by
// telling the saucer (by the name its shipped template gives it) to go a few
// seconds later; without that the destroyed saucer, its beams and its fists
// stay in the level to its end.
TEST_F(LevelManagerShippedTest, TheMothershipsFieldSendsTheDestroyedSaucerAwayAFewSecondsAfterItsDeath)
{
    tinyxml2::XMLDocument shipped;
    ASSERT_EQ(shipped.LoadFile(KY_SOURCE_DIR "/data/design/character/mothershipboss.xml"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* prototype = shipped.FirstChildElement("entitytemplate")->FirstChildElement("entity");
    ASSERT_NE(prototype->Attribute("name"), nullptr) << "the saucer needs a name the story can reach";

    KyStoryActionManager story(&m_users, nullptr);
    KyLevelManagerContext context = Context();
    context.story = &story;
    KyMissionData mission;
    mission.levelFile = "level_mothershipboss.xml";
    mission.seed = 1234;
    Build(context, mission);
    ASSERT_EQ(0, m_manager->GetCurrentSection());

    auto* saucer = new KyEntity();
    saucer->SetName(prototype->Attribute("name"));
    ASSERT_TRUE(KyEntityMgr::GetInstance()->AddEntityToSearchMap(saucer->GetHandle()));
    std::vector<float> delays;
    auto* hears = new KyEntityTest::RecordingComponent("saucer", 0);
    hears->m_onMessage = [&delays](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("DelayedDespawnCommand"))
            delays.push_back(m.GetArgument<float>());
        return int32_t(kMsgResultHandled);
    };
    saucer->AddComponent(hears);

    // As the saucer's brain asks for it on entering its death sequence.
    KyEntityMessage death(KyHash::Compute("RequestStoryAction"));
    KyEntityHandle owner = saucer->GetHandle();
    death.SetArgument<const char*>("OnBossDeath");
    death.SetResult<KyEntityHandle*>(&owner);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(death);
    int32_t ticks = 0;
    for (; ticks < 600 && delays.empty(); ++ticks)
        story.Tick(1.0f / 60.0f);
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_GE(ticks, 120) << "the wreck is seen first";
    EXPECT_GT(delays[0], 0.0f) << "a delay of 0 would be refused";
    for (int32_t i = 0; i < 120; ++i)
        story.Tick(1.0f / 60.0f);
    EXPECT_EQ(delays.size(), 1u) << "told once";
    saucer->Destroy();
    m_manager.reset();
}

// The shipped hazard library on the shipped city: "hazard" level modifiers add
// its templates, the level's start scans the level's surfaces and places them,
// and the camera's neighbourhood gets the shipped spinner and shooter.
TEST_F(LevelManagerShippedTest, TheCityPlacesTheShippedHazardsOnItsGround)
{
    KyHazardLibrary hazards;
    KyHazardSerializer::Load("design\\global\\hazard.xml", &m_resources, &hazards);
    ASSERT_EQ(hazards.GetTemplates().size(), 2u);
    KyPickupTest::Templates templates;
    KyGunData blaster;
    blaster.id = "blaster";
    KyCombatTest::Weapons weapons(blaster);  // the shooter's gun, and the layers hazards go to
    for (const char* name : {"spinner", "shooter"})
    {
        std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/design/item/" + name + ".xml", std::ios::binary);
        templates.Add(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    KyGameServices::Get().m_levelTemplates = &templates;

    KyLevelManagerContext context = Context();
    context.hazardLibrary = &hazards;
    KyMissionData mission;
    for (const char* name : {"spinners", "shooters"})
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute("hazard");
        modifier.amountText = name;
        mission.levelModifiers.push_back(modifier);
    }
    BuildCity(context, mission);
    ASSERT_EQ(0, m_manager->GetCurrentSection());
    KyHazardManagerComponent* manager = m_manager->GetUtilEntity()->GetComponent<KyHazardManagerComponent>();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetTemplates().size(), 2u) << "both modifiers applied";

    KyEntityMessage start(KyHash("LevelStart"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(start);
    ASSERT_TRUE(manager->IsPlaced());
    const float width = m_manager->GetCurrentLevel()->GetLevelRange().m_width;
    for (const KyHazardTemplateRecord& record : manager->GetTemplates())
    {
        // One window per x step along the level, a slot in each (the ground is flat and free).
        EXPECT_GE(record.slots.size(), size_t(width / record.hazard.xStep) - 1) << record.hazard.id.CStr();
        for (const KyHazardSlot& slot : record.slots)
        {
            EXPECT_NEAR(slot.y, 7.0f, 1e-3f) << "on the top edge of the ground, which the chunks place at 7";
            EXPECT_NEAR(slot.angle, 0.0f, 1e-4f);
        }
    }

    // The camera's neighbourhood gets its hazards, built from the shipped templates.
    const KyHazardSlot& first = manager->GetTemplates()[0].slots.front();
    manager->Stream(Math::KyAABB(first.x - 5.0f, -6.0f, first.x + 5.0f, 2.0f));
    KyEntity* spinner = first.entity.Get();
    ASSERT_NE(spinner, nullptr);
    EXPECT_NE(spinner->GetComponent<KyHazardSpinnerComponent>(), nullptr);
    const KyHazardSlot& gunner = manager->GetTemplates()[1].slots.front();
    manager->Stream(Math::KyAABB(gunner.x - 5.0f, -6.0f, gunner.x + 5.0f, 2.0f));
    ASSERT_NE(gunner.entity.Get(), nullptr);
    const KyHazardShooterComponent* shooter = gunner.entity.Get()->GetComponent<KyHazardShooterComponent>();
    ASSERT_NE(shooter, nullptr);
    EXPECT_EQ(shooter->GetSequences().size(), 1u);
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;
    manager->RemoveAllHazards();
    KyGameServices::Get().m_levelTemplates = nullptr;
}

// The city's level file names the rain, whose animation file ships; a weather
// added by a level modifier whose animation file does not ship is named once
// by a warning, left out of the loads, and the level is still built with both
// weathers registered.
TEST_F(LevelManagerShippedTest, TheCitysRainShipsAndAWeatherWithoutItsFileIsNamedOnce)
{
    KyWeatherLibrary weather;
    KyWeatherSerializer::Load("design\\global\\weather.xml", &m_resources, &weather);
    ASSERT_NE(weather.FindTemplate("rain"), nullptr);
    KyWeatherTemplate fog;
    fog.id = "fog";
    fog.animfiles.push_back(KyStringFixed<64>("fog"));
    ASSERT_TRUE(weather.AddTemplate(fog));
    KyLevelManagerContext context = Context();
    context.weatherLibrary = &weather;
    KyMissionData mission;
    KyLevelModifier add;
    add.statId = KyHash::Compute("weatheradd");
    add.paramText = "fog";
    mission.levelModifiers.push_back(add);
    BuildCity(context, mission);
    ASSERT_EQ(0, m_manager->GetCurrentSection());
    EXPECT_EQ(m_log.Count("Weather fog names the animation file fog, which does not ship"), 1);
    EXPECT_EQ(m_log.Count("names the animation file"), 1) << "the rain's file ships";
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;
    auto* manager = m_manager->GetUtilEntity()->GetComponent<KyWeatherManagerComponent>();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetSystemCount(), 2u);
    EXPECT_STREQ(manager->GetSystemName(0).CStr(), "rain");
    EXPECT_STREQ(manager->GetSystemName(1).CStr(), "fog");
}
}  // namespace
