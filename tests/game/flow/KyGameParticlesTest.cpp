/*
 * Runs the game's particle service over the shipped data and checks the templates it loads, the
 * hooks it installs in the engine's particle code and how effects follow entities. The fixture
 * puts its own resource creator in the static instance slot, then a test calls Start to build the
 * particles and wait for the queued load before it looks at templates. Ticks then move spawned
 * effects, looking up the attached entity by its id. The last test leaves the fixture and reaches
 * the particles through the game manager's start, tick and shutdown. Hooks, creator and entity
 * manager are static state, so leftovers would carry over into the next test.
 */
#include "game/flow/KyGameParticles.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleSpriteClip.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/anim/KyParticleXMLParser.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyLayerManager.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyResourceManager.h"
#include "game/flow/KyGameManager.h"
#include "game/camera/KyGameCameraManager.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// The game's particles over the shipped data folder, with a resource creator
// of their own.
class GameParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousCreator = KyAsyncResourceCreator::PeekInstance();
        m_creator = new KyAsyncResourceCreator();
        // Installed before Start builds the particles, so that their template load is queued on
        // the creator Start waits for.
        KyAsyncResourceCreator::SetInstance(m_creator);
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        m_resources.ScanForResources(data.c_str(), data.c_str(), 0);
        m_layers.CreateLayers(3);
    }
    void TearDown() override
    {
        // The particles go while the layers and resources they were given still exist; those
        // members die only after TearDown. Tests that delete the particles themselves leave null
        // here, which delete ignores.
        delete m_particles;
        m_particles = nullptr;
        KyMovieClipHandle::DisableDeferredRelease();  // the clip factory turned it on
        // Put back before the delete, so the static instance does not point at a destroyed
        // creator.
        KyAsyncResourceCreator::SetInstance(m_previousCreator);
        delete m_creator;
    }
    // Kept apart from SetUp so that a test can first change what the load will meet, such as an
    // emptied resource list or a new entity table.
    void Start()
    {
        m_particles = new KyGameParticles(&m_layers, &m_resources);
        KyScopedFakeClock clock;
        // The templates arrive through the creator's queue; without this wait a lookup could run
        // before they are there.
        m_creator->WaitUntilIdle();
    }

    KyCapturingLogListener m_log;
    KyResourceManager m_resources;
    KyAsyncResourceCreator* m_creator = nullptr;
    KyAsyncResourceCreator* m_previousCreator = nullptr;
    KyLayerManager m_layers;
    KyGameParticles* m_particles = nullptr;
};

TEST_F(GameParticlesTest, TheShippedTemplateFileLoadsWithTheGamesAnswers)
{
    Start();
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;
    KyParticleManager* manager = m_particles->GetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetParticlePool().GetCapacity(), KyParticleManager::kParticlePoolSize);
    EXPECT_EQ(manager->GetEffectPool().GetCapacity(), KyParticleManager::kEffectPoolSize);
    EXPECT_GT(manager->GetTemplateCount(), 0u);
    const KyParticleEffectTemplate* dust = manager->FindEffectTemplate("dust_puff");
    ASSERT_NE(dust, nullptr);
    // Stops the test here when the list is empty, since the next check indexes its first element.
    ASSERT_FALSE(dust->particles.empty());
    EXPECT_EQ(dust->particles[0].layer, 1);
    // The shots' effects: the muzzle flash, critical hits, a raised
    // multiplier and a charged shot's sparks; a player's pickup effects.
    for (const char* name : {"muzzleflash", "crithit", "multiplier", "alienpickuplooteffect", "alienpickupgreeneffect",
                             "alienpickupcoineffect", "alienpickuphearteffect", "alienpickupjuiceeffect",
                             "alienpickupmothershipcoineffect", "pistolcharged", "jetpacksmoke",
                             // the HUD's trails behind a picked-up item's flight
                             "loothudanimeffect", "specialloothudanimeffect"})
    {
        const KyParticleEffectTemplate* effect = manager->FindEffectTemplate(name);
        ASSERT_NE(effect, nullptr) << name;
        ASSERT_FALSE(effect->particles.empty()) << name;
    }

    // The engine's particle code reaches the game's services.
    EXPECT_EQ(KyParticleUtil::GetParticleManager(), manager);
    EXPECT_EQ(KyParticleUtil::GetClipFactory(), m_particles->GetClipFactory());
    const KyParticleXMLParser::Delegates& delegates = KyParticleXMLParser::GetDelegates();
    // The hook is called through its pointer below, so a null one must end the test first.
    ASSERT_NE(delegates.m_defaultLayer, nullptr);
    EXPECT_EQ(delegates.m_defaultLayer(delegates.m_context), 1);
    // A number in the string is the layer itself: "2" gives 2, not the default layer 1.
    EXPECT_EQ(delegates.m_layerFromString(delegates.m_context, "2"), 2);
    EXPECT_EQ(delegates.m_zOrderOffsetFromString(delegates.m_context, "-3"), -3);
    EXPECT_EQ(delegates.m_zOrderOffsetFromString(delegates.m_context, ""), 0);

    // Gone at shutdown.
    delete m_particles;
    // Cleared so that TearDown does not delete the particles a second time.
    m_particles = nullptr;
    EXPECT_EQ(KyParticleUtil::GetParticleManager(), nullptr);
    EXPECT_EQ(KyParticleUtil::GetClipFactory(), nullptr);
    EXPECT_EQ(KyParticleXMLParser::GetDelegates().m_defaultLayer, nullptr);
    EXPECT_EQ(KyParticleUtil::ResolveEntity(1), nullptr);
}

TEST_F(GameParticlesTest, AMissingTemplateFileIsReportedAndTheGameRunsOn)
{
    // Must precede Start: the load looks for its file in this resource list.
    m_resources.ClearResources();
    Start();
    EXPECT_EQ(m_log.Count("failed to load 'design\\global\\particles.xml'"), 1);
    EXPECT_EQ(m_particles->GetManager()->GetTemplateCount(), 0u);
    EXPECT_EQ(m_particles->GetManager()->SpawnEffect("dust_puff", 0.0f, 0.0f, 0), nullptr);
    // Passes by returning, with no live effect and a null camera manager.
    m_particles->Tick(nullptr, 1.0f / 60.0f, false);
}

TEST_F(GameParticlesTest, EffectsFollowLiveEntitiesAndStayWhenTheyAreGone)
{
    KyEntityMgr::DestroyInstance();
    KyEntityMgr::GetInstance()->InitializeEntityTable(16);
    Start();
    KyEntity* entity = new KyEntity();
    entity->SetPosition(40.0f, 50.0f);
    // An effect stores this bare table index instead of a handle. Index 0 resolves to no entity,
    // so the test needs a nonzero one.
    const uint32_t id = uint32_t(entity->GetHandle().GetIndex());
    ASSERT_NE(id, 0u);
    EXPECT_EQ(KyParticleUtil::ResolveEntity(id), entity);
    EXPECT_EQ(KyParticleUtil::ResolveEntity(0), nullptr);

    KyParticleEffect* effect = m_particles->GetManager()->SpawnEffect("dust_puff", 0.0f, 0.0f, 0);
    ASSERT_NE(effect, nullptr);
    effect->m_attachedEntity = id;
    // Added to the entity's position: 40 + 1 = 41 and 50 + 2 = 52.
    effect->m_attachmentOffset = Math::KyVector2(1.0f, 2.0f);
    KyGameCameraManager cameras;
    m_particles->Tick(&cameras, 1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(effect->m_position.x, 41.0f);
    EXPECT_FLOAT_EQ(effect->m_position.y, 52.0f);

    // Following a nested clip: the entity answers for the clips it has.
    auto* graphic = new KyEntityTest::RecordingComponent("graphic", 0);
    // Answers a single clip name. The id is compared first, because the argument may be read as a
    // string only for this message; the || skips that read for other ids.
    graphic->m_onMessage = [](KyEntityMessage& message) {
        if (message.GetId() != KyHash::Compute("GetNestedClipWorldPos") ||
            std::string(message.GetArgument<KyStringFixed<64>>().CStr()) != "muzzle")
            return kMsgResultNotHandled;
        *message.GetResult<Math::KyVector3*>() = Math::KyVector3(100.0f, 200.0f, 0.0f);
        return kMsgResultHandled;
    };
    entity->AddComponent(graphic);
    // The clip's point replaces the entity's position and the offset still applies: 100 + 1 = 101,
    // not 141.
    effect->m_nestedClipName = "muzzle";
    m_particles->Tick(&cameras, 1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(effect->m_position.x, 101.0f);
    EXPECT_FLOAT_EQ(effect->m_position.y, 202.0f);
    effect->m_nestedClipName = "barrel";  // not answered: the entity's own point
    m_particles->Tick(&cameras, 1.0f / 60.0f, false);
    // 40 + 1 again, so the 101 of the previous tick is not kept when no component answers.
    EXPECT_FLOAT_EQ(effect->m_position.x, 41.0f);

    entity->Destroy();
    // Moved after Destroy so that an effect still following would show 91 instead of 41.
    entity->SetPosition(90.0f, 90.0f);
    EXPECT_EQ(KyParticleUtil::ResolveEntity(id), nullptr);
    m_particles->Tick(&cameras, 1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(effect->m_position.x, 41.0f);  // stays at its last place

    // Deleted here rather than in TearDown, so the particles are gone before the entity manager
    // is.
    delete m_particles;
    m_particles = nullptr;
    KyEntityMgr::DestroyInstance();
}

// The game manager owns the particles from initialisation to shutdown.
TEST(GameManagerParticlesTest, InitialisationCreatesAndShutdownRemovesTheParticles)
{
    KyEntityMgr::DestroyInstance();
    KyGameManager::OnInit();
    KyGameParticles* particles = KyGameManager::GetInstance()->GetParticles();
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(KyParticleUtil::GetParticleManager(), particles->GetManager());
    // The template load queued at initialisation replaces the manager's whole
    // set on the loader's thread: it finishes before the test adds its own.
    {
        KyScopedFakeClock clock;
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    }
    // Ticked with the game.
    auto* probe = new KyParticleEffectTemplate();
    // Gives the effect a fixed one-second life, so a tick of 0.25 leaves exactly 0.75.
    probe->effectTime = KyRandomRange{1.0f, 0.0f};
    ASSERT_TRUE(particles->GetManager()->AddEffectTemplate("probe", probe));
    KyParticleEffect* effect = particles->GetManager()->SpawnEffect("probe", 0.0f, 0.0f, 0);
    ASSERT_NE(effect, nullptr);
    KyGameManager::OnTick(0.25f);
    EXPECT_FLOAT_EQ(effect->m_timeLeft, 0.75f);
    // Ends the life of the particles and their effects; the local pointers must not be used past
    // this call, and the checks below ask the static getters instead.
    KyGameManager::OnShutdown();
    EXPECT_EQ(KyGameManager::GetInstance()->GetParticles(), nullptr);
    EXPECT_EQ(KyParticleUtil::GetParticleManager(), nullptr);
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
}
}  // namespace
