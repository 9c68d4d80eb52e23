// The weather manager, its systems and their three kinds of elements.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyParticle.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/level/KyWeatherManagerComponent.h"
#include "game/level/KyWeatherSystem.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// Sets up layers, a particle manager, a clip named "fog", a weather library and a 16 by 9 view.
// Tests either update a single element with m_view and m_context, or run a whole manager made by
// MakeManager.
class WeatherTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The layers come first because the particle manager is built on them.
        m_layers.CreateLayers(4);
        m_particles = std::make_unique<KyParticleManager>(&m_layers, 512, 20000);
        KyParticleUtil::SetParticleManager(m_particles.get());
        // A default template is enough here: these tests count the effects an element spawns, not
        // the drops inside them.
        ASSERT_TRUE(m_particles->AddEffectTemplate("rain", new KyParticleEffectTemplate()));
        m_clips.Init();
        m_clips.Sprite(1, 1);
        m_clips.Export("fog", 1);
        m_context.particles = m_particles.get();
        m_context.layers = &m_layers;
        m_view.view = Math::KyAABB(0.0f, 0.0f, 16.0f, 9.0f);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the manager it points to is destroyed.
        KyParticleUtil::SetParticleManager(nullptr);
        m_particles.reset();
        EndFrame();
        KyEntityMgr::DestroyInstance();
        m_clips.Shutdown();
    }
    // Adds the weather template written in the XML to the library.
    void AddTemplate(const char* xml)
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        KyWeatherSerializer::ParseTemplate(0, document.RootElement(), &m_library);
    }
    // A weather manager on an entity of its own, over the fixture's library and particles.
    KyWeatherManagerComponent* MakeManager(KyEntity*& entity)
    {
        // The new entity goes back through the reference, and the test destroys it. The library
        // and particles are set after initialization and before the test registers systems, which
        // are looked up in that library by id.
        entity = new KyEntity();
        auto* weather = new KyWeatherManagerComponent();
        entity->AddComponent(weather);
        entity->InitializeComponents();
        weather->m_library = &m_library;
        weather->m_particles = m_particles.get();
        return weather;
    }
    // Square cells with the given side in world units. The limits are a start and a span, so the
    // band runs from -1000 to 1000 around the ground and cuts nothing off the view.
    static KyWeatherDataFillParticle Fill(float cell)
    {
        KyWeatherDataFillParticle data;
        data.asset = "rain";
        data.density = {cell, cell};
        data.verticallimit = {-1000.0f, 2000.0f};
        return data;
    }

    KyLayerManager m_layers;
    std::unique_ptr<KyParticleManager> m_particles;
    KyClipTestBuilder m_clips;
    KyWeatherLibrary m_library;
    KyWeatherContext m_context;
    KyWeatherView m_view;
};

TEST_F(WeatherTest, FillCellsAtOrBelowTheSmallestDensityBecomeTheSmallest)
{
    // The sign is dropped before the comparison: -0.01 counts as 0.01 and becomes the smallest
    // size, while -2 becomes a cell of 2.
    for (float cell : {0.0f, 0.005f, -0.01f})
        EXPECT_EQ(KyWeatherElementFillParticle(Fill(cell)).GetCellSize().x, 0.01f) << cell;
    EXPECT_EQ(KyWeatherElementFillParticle(Fill(-2.0f)).GetCellSize().x, 2.0f);
}

TEST_F(WeatherTest, FillSpawnsOncePerCellAndThenOnlyForCellsThatComeIntoView)
{
    KyWeatherElementFillParticle fill(Fill(1.0f));
    fill.Update(0.016f, m_view, m_context);
    // Cells of 1 over a 16 by 9 view give 144. The view's far edges at 16 and 9 do not open
    // another column or row.
    EXPECT_EQ(fill.GetLastSpawnCount(), 16u * 9u);
    fill.Update(0.016f, m_view, m_context);
    EXPECT_EQ(fill.GetLastSpawnCount(), 0u) << "cells in view keep their effects";
    m_view.view.Translate(Math::KyVector2(2.0f, 0.0f));
    fill.Update(0.016f, m_view, m_context);
    // The view now runs from 2 to 18, so columns 16 and 17 are new, with 9 rows each. The 14
    // columns still in view spawn nothing.
    EXPECT_EQ(fill.GetLastSpawnCount(), 2u * 9u);
}

TEST_F(WeatherTest, AFirstFillAtTheSmallestDensityVisitsABoundedNumberOfCells)
{
    KyWeatherElementFillParticle fill(Fill(0.0f));
    // At 0.01 a cell this view would be about 2e32 cells wide, more than a 64-bit integer can
    // hold. The update has to limit the range itself instead of looping over it or overflowing.
    m_view.view = Math::KyAABB(-1e30f, -1e30f, 1e30f, 1e30f);
    fill.Update(0.016f, m_view, m_context);
    EXPECT_LE(int64_t(fill.GetLastSpawnCount()), KyWeatherElementFillParticle::kMaxCellsPerUpdate);
}

TEST_F(WeatherTest, FillKeepsToTheBandAboveTheGround)
{
    KyWeatherDataFillParticle data = Fill(1.0f);
    // The band is the ground's y plus the start, and then plus the span: 0 + 2 = 2 up to 2 + 1 =
    // 3. A row that merely meets the edge of the band counts, so row 1 (1 to 2) and row 3 (3 to 4)
    // are filled along with row 2.
    data.verticallimit = {2.0f, 1.0f};  // 2 to 3 above the ground at y 0
    KyWeatherElementFillParticle fill(data);
    fill.Update(0.016f, m_view, m_context);
    // Rows 1 to 3 touch the band [2, 3].
    EXPECT_EQ(fill.GetLastSpawnCount(), 16u * 3u);
}

// The ground left to the view's probe: the probe puts the ground at y 9 under
// both edges and counts its runs.
int g_groundProbes = 0;
// The view is const, yet its ground fields can be written. That lets an element that was handed a
// const view have the ground filled in at its first read.
void ProbeGroundAtNine(const KyWeatherView& view)
{
    ++g_groundProbes;
    view.leftGround = Math::KyVector2(view.view.m_minX, 9.0f);
    view.rightGround = Math::KyVector2(view.view.m_maxX, 9.0f);
    view.leftDepth = view.rightDepth = 4;
}

// Each call gives a view whose ground has not been probed yet, so one view stands for one frame.
KyWeatherView ViewLeavingGround(const Math::KyAABB& box)
{
    KyWeatherView view;
    view.view = box;
    view.groundProbe = &ProbeGroundAtNine;
    return view;
}

TEST_F(WeatherTest, OnlyAnElementThatReadsTheGroundThisFrameHasItProbedAndOnlyOnce)
{
    const Math::KyAABB home(0.0f, 0.0f, 16.0f, 9.0f);
    struct Frame
    {
        const char* what;
        Math::KyAABB view;
        bool probed;
    };
    // One fill element (2 x 2 cells) over a run of frames.
    const Frame fillFrames[] = {
        {"the first frame fills every cell", home, true},
        {"the same view again has no new cell", home, false},
        {"a smaller view inside last frame's cells", Math::KyAABB(2.0f, 2.0f, 14.0f, 8.0f), false},
        {"back to the full view: its edge cells left last frame's range", home, true},
        {"a view within the same cells", Math::KyAABB(0.5f, 0.0f, 15.5f, 9.0f), false},
        {"a column of cells comes into view", Math::KyAABB(2.5f, 0.0f, 18.5f, 9.0f), true},
        {"moving back over cells left behind", home, true},
    };
    // With cells of 2 the full view covers columns 0 to 7 and rows 0 to 4, and the smaller one
    // columns 1 to 6 and rows 1 to 3. The fill compares with the last frame's range alone, so
    // going back to the full view makes the outer cells new again. The view from 2.5 to 18.5
    // brings in columns 8 and 9, and moving back brings in column 0.
    KyWeatherElementFillParticle fill(Fill(2.0f));
    for (const Frame& frame : fillFrames)
    {
        SCOPED_TRACE(frame.what);
        g_groundProbes = 0;
        const KyWeatherView view = ViewLeavingGround(frame.view);
        fill.Update(0.016f, view, m_context);
        EXPECT_EQ(g_groundProbes, frame.probed ? 1 : 0);
        // Reads the ground once more. In a frame where the fill had no new cell this is the first
        // read and runs the probe; in the others the probe must not run again. The count is 1
        // either way.
        view.Ground();
        EXPECT_EQ(g_groundProbes, 1) << "a second reader finds the ground already there";
    }

    // A particle element reads the ground when its spawn is due, not while it waits.
    KyWeatherDataParticle particle;
    particle.asset = "rain";
    // A wait of 0.5 seconds with no random part, so the due frames can be worked out exactly.
    particle.spawntime = {0.5f, 0.0f};
    KyWeatherElementParticle single(particle);
    const float steps[] = {0.1f, 0.1f, 0.1f, 0.1f, 0.25f, 0.1f};
    // The first update spawns at once. The next three steps add up to 0.3 of the 0.5 second wait,
    // the step of 0.25 takes it past the end, and the last one falls into a new wait.
    const bool due[] = {true, false, false, false, true, false};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        g_groundProbes = 0;
        const KyWeatherView view = ViewLeavingGround(home);
        single.Update(steps[i], view, m_context);
        EXPECT_EQ(g_groundProbes, due[i] ? 1 : 0);
    }

    // A screen graphic draws from the view alone.
    KyWeatherDataScreenGraphic data;
    data.asset = "fog";
    data.tilewidth = 16.0f;
    KyWeatherElementScreenGraphic graphic(data);
    // Activating creates the tiles, so it has to come before the update; Deactivate removes them
    // again.
    graphic.Activate(&m_layers);
    g_groundProbes = 0;
    const KyWeatherView view = ViewLeavingGround(home);
    graphic.Update(0.016f, view, m_context);
    EXPECT_EQ(g_groundProbes, 0);
    graphic.Deactivate();
}

TEST_F(WeatherTest, AFillSeesTheGroundItsViewProbesForAsIfTheGroundWereGiven)
{
    KyWeatherDataFillParticle data = Fill(1.0f);
    // With the ground at 9 the band runs from 9 - 3 = 6 to 6 + 2 = 8. The box is 12 high, so the
    // whole band lies inside the view.
    data.verticallimit = {-3.0f, 2.0f};  // 3 to 1 above the ground
    const Math::KyAABB box(0.0f, 0.0f, 16.0f, 12.0f);

    KyWeatherElementFillParticle given(data);
    KyWeatherView givenView;
    givenView.view = box;
    givenView.leftGround = Math::KyVector2(0.0f, 9.0f);
    givenView.rightGround = Math::KyVector2(16.0f, 9.0f);
    given.Update(0.016f, givenView, m_context);
    // Rows 5 to 8 touch the band [6, 8] above the ground at 9.
    ASSERT_EQ(given.GetLastVisitCount(), 16u * 4u);

    // A second fill is needed: the first one remembers its cells and would visit nothing new for
    // the same view.
    KyWeatherElementFillParticle probed(data);
    probed.Update(0.016f, ViewLeavingGround(box), m_context);
    EXPECT_EQ(probed.GetLastVisitCount(), given.GetLastVisitCount());
    EXPECT_EQ(probed.GetLastSpawnCount(), given.GetLastSpawnCount());
}

TEST_F(WeatherTest, ScreenGraphicsTileOnceTwiceOrFourTimesAtTheScreenAspect)
{
    // An axis that scrolls needs a second tile to cover the gap the first one leaves, so the count
    // doubles for each scrolling axis.
    EXPECT_EQ(KyWeatherElementScreenGraphic::TileCountFor(KyWeatherDataScreenGraphic::kScrollNone), 1u);
    EXPECT_EQ(KyWeatherElementScreenGraphic::TileCountFor(KyWeatherDataScreenGraphic::kScrollHorizontal), 2u);
    EXPECT_EQ(KyWeatherElementScreenGraphic::TileCountFor(KyWeatherDataScreenGraphic::kScrollVertical), 2u);
    EXPECT_EQ(KyWeatherElementScreenGraphic::TileCountFor(KyWeatherDataScreenGraphic::kScrollUniversal), 4u);

    KyWeatherDataScreenGraphic data;
    data.asset = "fog";
    data.tilewidth = 16.0f;
    data.scrollType = KyWeatherDataScreenGraphic::kScrollHorizontal;
    data.parallaxspeed = {1.0f, 1.0f};
    KyWeatherElementScreenGraphic graphic(data);
    graphic.Activate(&m_layers);
    ASSERT_EQ(graphic.GetTileCount(), 2u);
    // The height follows from the width by 9/16, here 16 * 0.5625 = 9, which is the height of the
    // view.
    EXPECT_EQ(graphic.GetTileHeight(), 16.0f * 0.5625f);
    ASSERT_NE(graphic.GetTile(0).clip.Get(), nullptr);
    EXPECT_EQ(graphic.GetTile(0).clip.Get()->GetParent() != nullptr, true);
    graphic.Update(0.016f, m_view, m_context);
    // The middle of the view is at 8 and half a tile is 8, so the clip starts at the view's left
    // edge.
    EXPECT_FLOAT_EQ(graphic.GetTile(0).clip.Get()->GetPosition().x, 8.0f - 8.0f);
    // The camera moves a quarter tile right: the tiles drift a quarter tile left.
    m_view.view.Translate(Math::KyVector2(4.0f, 0.0f));
    graphic.Update(0.016f, m_view, m_context);
    // Offsets are in tile widths, and 4 units of a 16 unit tile are a quarter. The two tiles stay
    // exactly one width apart, so together they still span the view.
    EXPECT_FLOAT_EQ(graphic.GetTile(0).offsetX, -0.75f);
    EXPECT_FLOAT_EQ(graphic.GetTile(1).offsetX, 0.25f);
    graphic.Deactivate();
    EXPECT_EQ(graphic.GetTileCount(), 0u);
}

TEST_F(WeatherTest, AnUnknownScrollWordIsLoggedAndScrollsNothing)
{
    // The listener has to exist before the parsing that is expected to log.
    KyCapturingLogListener log;
    tinyxml2::XMLDocument document;
    document.Parse("<screengraphic><asset>fog</asset><scroll>sideways</scroll></screengraphic>");
    KyWeatherDataScreenGraphic data;
    KySerialize::FromXML(document.RootElement(), data);
    EXPECT_EQ(data.scrollType, KyWeatherDataScreenGraphic::kScrollNone);
    EXPECT_EQ(log.Count("Unexpected scroll parameter 'sideways'"), 1);
}

TEST_F(WeatherTest, TheManagerBuildsKnownSystemsRunsWithTheLevelAndHoldsWhilePaused)
{
    AddTemplate("<template><id>storm</id><fillparticle><asset>rain</asset><density>1</density>"
                "<verticallimit><min>-100</min><max>100</max></verticallimit></fillparticle></template>");
    KyEntity* entity = nullptr;
    KyWeatherManagerComponent* weather = MakeManager(entity);
    KyCapturingLogListener log;
    // "drizzle" is not in the library. It is logged and skipped, and the system that is known is
    // still created.
    weather->RegisterWeatherSystems({"storm", "drizzle"});
    EXPECT_EQ(log.Count("Failed to create weather drizzle"), 1);
    ASSERT_EQ(weather->GetSystemCount(), 1u);

    KyEntityMessage tick(KyHash("PostTick"));
    tick.SetArgument(0.016f);
    // The result slot of the tick tells whether the game is paused. A paused tick is left
    // unhandled.
    tick.SetResult(true);
    EXPECT_EQ(entity->HandleMessage(tick), kMsgResultNotHandled) << "paused";

    KyEntityMessage start(KyHash("LevelStart"));
    // Sent to subscribers and not to the entity, so this also needs the manager to have
    // subscribed.
    Mgr()->SendMsgToSubscribers(start);
    EXPECT_TRUE(weather->IsRunning());
    EXPECT_TRUE(weather->GetSystem(0)->IsActive());

    KyEntityMessage off(KyHash("RequestSetWeatherActive"));
    // The type is spelled out so that the message holds a character pointer. The argument names
    // the weather, and the result slot holds the wanted state.
    off.SetArgument<const char*>("storm");
    off.SetResult(false);
    Mgr()->SendMsgToSubscribers(off);
    // Switching one weather off stops that system alone, and the manager keeps running.
    EXPECT_FALSE(weather->GetSystem(0)->IsActive());
    EXPECT_TRUE(weather->IsRunning());

    KyEntityMessage sections(KyHash("InformLevelSectionEntitiesCreated"));
    sections.SetArgument(int32_t(-1));
    Mgr()->SendMsgToSubscribers(sections);
    // With the section argument -1 this message stops the manager.
    EXPECT_FALSE(weather->IsRunning());
    entity->Destroy();
}

// A weather whose effects or clips are not loaded still runs (drawing
// nothing of them), and says once, by name, what is missing.
TEST_F(WeatherTest, AWeatherWithMissingClipsNamesEachOnceAndStillRuns)
{
    KyParticleEffectTemplate* drops = new KyParticleEffectTemplate();
    drops->particles.emplace_back();
    // The effect itself exists but names a clip that was never exported, so the check has to look
    // inside the effect as well as for it.
    drops->particles.back().asset = "fx_hail";
    ASSERT_TRUE(m_particles->AddEffectTemplate("hail", drops));
    AddTemplate("<template><id>mist</id><particle><asset>hail</asset></particle>"
                "<fillparticle><asset>sleet</asset><density>4</density></fillparticle>"
                "<screengraphic><asset>fog</asset></screengraphic><screengraphic><asset>smog</asset></screengraphic>"
                "</template>");
    KyEntity* entity = nullptr;
    KyWeatherManagerComponent* weather = MakeManager(entity);
    // Needed here because this test runs screen graphics through the manager, and their clips are
    // put on layers.
    weather->m_layers = &m_layers;
    KyCapturingLogListener log;
    weather->RegisterWeatherSystems({"mist"});
    ASSERT_EQ(weather->GetSystemCount(), 1u);
    EXPECT_EQ(log.Count("Weather mist: clip 'fx_hail' of particle effect 'hail' is not loaded"), 1);
    EXPECT_EQ(log.Count("Weather mist: no particle effect 'sleet'"), 1);
    EXPECT_EQ(log.Count("Weather mist: clip 'smog' is not loaded"), 1);
    EXPECT_EQ(log.Count("'fog'"), 0) << "the loaded clip is not reported";
    // One line each for the missing hail clip, the missing sleet effect and the missing smog clip.
    // The total shows that nothing else was logged about the weather.
    EXPECT_EQ(log.Count("Weather"), 3);

    KyEntityMessage start(KyHash("LevelStart"));
    Mgr()->SendMsgToSubscribers(start);
    for (int frame = 0; frame < 10; ++frame)
        weather->UpdateSystems(1.0f / 60.0f);
    // Screen graphics keep the order of the XML, so index 0 is the loaded fog.
    const KyWeatherElementScreenGraphic& fog = *weather->GetSystem(0)->m_screenGraphics[0];
    EXPECT_NE(fog.GetTile(0).clip.GetId(), 0u) << "the loaded clip is shown";
    EXPECT_EQ(log.Count("Weather"), 3) << "running reports nothing more";
    entity->Destroy();
}

// The shipped weathers over the shipped particle effects, as a level runs
// them: the view of the game's camera (22 by 12.5 world units, the ground
// along its bottom), clips the size of a raindrop at the program's scale, and
// the clips' step every other tick. A weather element spawns a new effect at
// each roll or cell, so every effect it names must end; and the drops must be
// seen: in the view for a good part of their lives, not through it in a frame.
class ShippedWeatherTest : public WeatherTest
{
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        // Installed before particles.xml is parsed below, since the parser calls these delegates.
        // TearDown puts empty ones back.
        KyInstallGameParticleDelegates();
        // This destroys the manager made by the base class, so the global pointer and the context
        // both have to be set to the new one.
        m_particles = std::make_unique<KyParticleManager>(&m_layers);
        KyParticleUtil::SetParticleManager(m_particles.get());
        m_context.particles = m_particles.get();
        // About 0.02 units wide and 0.29 high, lying up and to the left of the clip's origin.
        m_factory.m_bounds = Math::KyAABB(-2.0f / 96.0f, -28.0f / 96.0f, 0.0f, 0.0f);
        KyParticleUtil::SetClipFactory(&m_factory);
        ASSERT_TRUE(ParseShipped("data/design/global/particles.xml", m_particlesDocument));
        ASSERT_TRUE(KyParticleXMLParser::ParseDocument(m_particles.get(), m_particlesDocument));
        ASSERT_TRUE(ParseShipped("data/design/global/weather.xml", m_weatherDocument));
        // Templates are numbered in the order they stand in the file.
        int32_t index = 0;
        for (const tinyxml2::XMLElement* t = m_weatherDocument.RootElement()->FirstChildElement("template");
             t != nullptr; t = t->NextSiblingElement("template"))
            KyWeatherSerializer::ParseTemplate(index++, t, &m_library);
        m_view.view = Math::KyAABB(0.0f, -3.0f, 22.0f, 9.5f);
        // The ground lies half a unit above the view's bottom edge at 9.5. It is given directly,
        // so no probe is needed.
        m_view.leftGround = Math::KyVector2(0.0f, 9.0f);
        m_view.rightGround = Math::KyVector2(22.0f, 9.0f);
    }
    void TearDown() override
    {
        // The clip step, the clip factory and the parser delegates are global, so they are reset
        // for the tests that follow. The factory is a member of this fixture and must not stay set
        // after it is gone.
        KyMovieClipObject::SetClipStepNone();
        KyParticleUtil::SetClipFactory(nullptr);
        KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
        WeatherTest::TearDown();
    }
    static bool ParseShipped(const char* path, tinyxml2::XMLDocument& document)
    {
        return document.LoadFile((std::string(KY_SOURCE_DIR) + "/" + path).c_str()) == tinyxml2::XML_SUCCESS;
    }
    // One tick of the level: the weather (while it runs), then the particles.
    void Tick(KyWeatherSystem* system, bool weatherRuns)
    {
        // Clips step on even ticks and hold on odd ones, so at 60 ticks a second they run at 30
        // steps.
        if (++m_ticks % 2 == 0)
            KyMovieClipObject::SetClipStepAdvance();
        else
            KyMovieClipObject::SetClipStepNone();
        // The weather goes first, so effects it spawns are already updated in the same tick.
        // Passing false for weatherRuns lets existing effects run out without new ones.
        if (weatherRuns)
            system->Update(kDt, m_view, m_context);
        m_particles->UpdateAll(&m_camera, kDt, false);
    }
    // Walks the active list and tests each living particle's position against the view, edges
    // included. The size of the clip is not considered.
    int32_t ParticlesInView() const
    {
        int32_t seen = 0;
        const Math::KyAABB& v = m_view.view;
        for (const KyParticle* p = m_particles->GetParticlePool().GetActiveHead(); p != nullptr; p = p->m_next)
            if (p->IsAlive() && p->m_position.x >= v.m_minX && p->m_position.x <= v.m_maxX &&
                p->m_position.y >= v.m_minY && p->m_position.y <= v.m_maxY)
                ++seen;
        return seen;
    }

    static constexpr float kDt = 1.0f / 60.0f;
    KyFakeParticleClipFactory m_factory;
    KyFixedCamera m_camera{0.0f, 22.0f, -3.0f, 9.5f};
    tinyxml2::XMLDocument m_particlesDocument;
    tinyxml2::XMLDocument m_weatherDocument;
    int m_ticks = 0;
};

TEST_F(ShippedWeatherTest, EveryEffectAWeatherSpawnsEndsAndItsDropsAreSeen)
{
    int weathersWithParticles = 0;
    for (const auto& entry : m_library.GetTemplates())
    {
        const KyWeatherTemplate& weather = entry.second;
        // The pointers go into the library's own strings, which stay put because the library is
        // not changed during the test.
        std::vector<const char*> effects;
        for (const KyWeatherDataParticle& p : weather.particles)
            effects.push_back(p.asset.CStr());
        for (const KyWeatherDataFillParticle& p : weather.fillparticles)
            effects.push_back(p.asset.CStr());
        for (const char* name : effects)
        {
            const KyParticleEffectTemplate* effect = m_particles->FindEffectTemplate(name);
            ASSERT_NE(effect, nullptr) << weather.id.CStr() << ": " << name;
            // A negative base time means an effect that never ends. Since the weather keeps
            // spawning, such an effect would pile up until the pool is full.
            EXPECT_GE(effect->effectTime.m_base, 0.0f) << weather.id.CStr() << ": " << name << " never ends";
        }
        // A weather made of screen graphics alone has no drops to follow.
        if (effects.empty())
            continue;
        ++weathersWithParticles;

        // Two minutes of the weather: its effects do not pile up, the pool
        // never runs out, and a drop is in the view for a quarter of a second
        // or more on average.
        std::unique_ptr<KyWeatherSystem> system = KyWeatherFactory::Create(weather.id.CStr(), &m_library);
        ASSERT_NE(system, nullptr) << weather.id.CStr();
        // The factory counts over the whole test, so the difference gives the drops of this
        // weather.
        const int createdBefore = m_factory.m_created;
        int32_t mostEffects = 0;
        int64_t ticksInView = 0;
        for (int tick = 0; tick < 120 * 60; ++tick)
        {
            Tick(system.get(), true);
            mostEffects = std::max(mostEffects, m_particles->GetLiveEffectCount());
            ASSERT_LT(m_particles->GetLiveParticleCount(), int32_t(KyParticleManager::kParticlePoolSize))
                << weather.id.CStr() << " at tick " << tick;
            // Adds the number of visible drops at each tick, which is the same as adding up how
            // many ticks each drop was visible.
            ticksInView += ParticlesInView();
        }
        const int created = m_factory.m_created - createdBefore;
        ASSERT_GT(created, 0) << weather.id.CStr();
        EXPECT_LE(mostEffects, 40) << weather.id.CStr();
        // The sum divided by the drops created is the mean visible time in ticks. For example,
        // 1000 drops seen for 20 ticks each give 20000 / 1000 = 20. The limit of 15 is a quarter
        // of a second at 60 ticks a second.
        EXPECT_GE(double(ticksInView) / created, 15.0) << weather.id.CStr() << ": " << created << " drops";

        // Once it stops, everything it spawned is gone within a few seconds.
        for (int tick = 0; tick < 10 * 60; ++tick)
            Tick(system.get(), false);
        // After 600 ticks without the weather both counts must be exactly zero. The next weather
        // shares this manager and so starts with an empty pool.
        EXPECT_EQ(m_particles->GetLiveEffectCount(), 0) << weather.id.CStr();
        EXPECT_EQ(m_particles->GetLiveParticleCount(), 0) << weather.id.CStr();
    }
    // Keeps the test from passing because the loop skipped every weather.
    EXPECT_EQ(weathersWithParticles, 2) << "the rain and the drizzle";
}
}  // namespace
