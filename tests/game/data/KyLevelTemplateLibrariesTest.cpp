/*
 * Writes short XML design files, loads them through the weather, hazard and destructible
 * serializers, and checks the resulting library contents together with the error messages raised
 * on the way. Text goes from a test through a fixture loader to disk, then through a serializer
 * into a library held by the fixture, where the test reads it back by id. Loads within one test
 * add to the same libraries, so a later load meets what an earlier one stored. Spawn chances are
 * checked without files, by comparing rolls with a second generator that has the same seed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyDestructibleLibrary.h"
#include "game/data/KyHazardLibrary.h"
#include "game/data/KyWeatherLibrary.h"

namespace
{
// Owns the three libraries and hands them to the serializers by pointer. googletest builds a new
// fixture object for each test, so no template carries over from one test to another.
class KyLevelTemplateLibrariesTest : public KyDesignDataTest
{
protected:
    void LoadWeather(const std::string& text)
    {
        // The file is written under a forward-slash path but loaded by its backslash name.
        // Messages quote the backslash form, which is why the expected texts further down contain
        // doubled backslashes.
        WriteFile("design/global/weather.xml", text);
        KyWeatherSerializer::Load("design\\global\\weather.xml", &m_resources, &m_weather);
    }
    void LoadHazards(const std::string& text)
    {
        WriteFile("design/global/hazard.xml", text);
        KyHazardSerializer::Load("design\\global\\hazard.xml", &m_resources, &m_hazards);
    }
    void LoadDestructibles(const std::string& text)
    {
        WriteFile("design/global/destructibles.xml", text);
        KyDestructibleSerializer::Load("design\\global\\destructibles.xml", &m_resources, &m_destructibles);
    }
    const KyHazardTemplate* Hazard(const char* id) const
    {
        // The template map is keyed by the hash of the id, not by the id text, so a lookup has to
        // hash first. The result points into the library's own map and must not be kept once that
        // entry is gone.
        auto it = m_hazards.GetTemplates().find(KyHash::Compute(id));
        return it != m_hazards.GetTemplates().end() ? &it->second : nullptr;
    }
    // Supplies the id, step, height and width shared by the hazard cases, so each case spells out
    // just the fields it is about. Buffers, collision and items are not included and must come in
    // through extra.
    static std::string HazardTemplate(const char* id, const std::string& extra)
    {
        return std::string("<template><id>") + id +
               "</id><xstep>10</xstep><yheight>5</yheight><occupywidth>2</occupywidth>" + extra + "</template>";
    }

    KyWeatherLibrary m_weather;
    KyHazardLibrary m_hazards;
    KyDestructibleLibrary m_destructibles;
};

TEST_F(KyLevelTemplateLibrariesTest, LibrariesKeepTheFirstIdAndStartLoading)
{
    EXPECT_TRUE(m_weather.IsLoading());
    KyWeatherTemplate rain;
    rain.id = "Rain";
    EXPECT_TRUE(m_weather.AddTemplate(rain));
    rain.id = "rain";
    // Marks the second template so that it can be told from the first. Ids match without regard to
    // case, so "rain" collides with "Rain", and the empty animfiles list found under "RAIN" proves
    // that the first entry was kept rather than overwritten.
    rain.animfiles.emplace_back("second");
    EXPECT_FALSE(m_weather.AddTemplate(rain));
    EXPECT_TRUE(m_weather.FindTemplate("RAIN")->animfiles.empty());
    rain.id = "";
    EXPECT_FALSE(m_weather.AddTemplate(rain));
    EXPECT_EQ(m_destructibles.FindTemplate("never"), nullptr);
    EXPECT_EQ(m_destructibles.FindTemplate(""), nullptr);
    EXPECT_TRUE(m_weather.SetLoading(false));
    EXPECT_FALSE(m_weather.IsLoading());
    m_weather.Clear();
    EXPECT_TRUE(m_weather.GetTemplates().empty());
}

TEST_F(KyLevelTemplateLibrariesTest, WeatherTemplatesWithEntriesDefaultsAndMessages)
{
    // Messages number templates from zero in file order, and failed ones count too: storm is 0,
    // the one without an id is 1, calm is 2 and STORM is 3. Removing or reordering a template here
    // shifts the numbers expected below.
    LoadWeather("<weather>"
                "<template><id>storm</id><animfile>a.anim</animfile><animfile/>"
                "<particle><asset>drop</asset><spawnchance>25</spawnchance></particle>"
                "<particle><asset>mist</asset><spawnchance><min>10</min><max>50</max><cooldown>-3</cooldown>"
                "</spawnchance></particle><particle><asset>plain</asset></particle><particle/>"
                "<fillparticle><asset>fog</asset><density><x>2</x></density></fillparticle>"
                "<screengraphic><asset>sky</asset><scroll>Horizontal</scroll></screengraphic>"
                "<screengraphic><asset>cloud</asset><scroll>universal</scroll><zoffset>-4</zoffset>"
                "</screengraphic></template>"
                "<template><animfile>x</animfile></template>"
                "<template><id>calm</id><animfile>c.anim</animfile><particle/></template>"
                "<template><id>STORM</id><particle><asset>p</asset></particle></template>"
                "</weather>");
    const KyWeatherTemplate* storm = m_weather.FindTemplate("storm");
    ASSERT_NE(storm, nullptr);
    EXPECT_EQ(storm->animfiles.size(), 1u);
    // Four particle elements are given, but the one without an asset is dropped with a message
    // while its neighbours and the template itself survive.
    ASSERT_EQ(storm->particles.size(), 3u);
    // Chances are written as percentages and stored as fractions. A single number fills both ends,
    // so 25 becomes 0.25 for minimum and maximum alike.
    EXPECT_FLOAT_EQ(storm->particles[0].spawnChance.minimum, 0.25f);
    EXPECT_FLOAT_EQ(storm->particles[0].spawnChance.maximum, 0.25f);
    EXPECT_FLOAT_EQ(storm->particles[1].spawnChance.minimum, 0.1f);
    EXPECT_FLOAT_EQ(storm->particles[1].spawnChance.maximum, 0.5f);
    // A negative cooldown is raised to zero: the file says -3.
    EXPECT_FLOAT_EQ(storm->particles[1].spawnChance.cooldown, 0.0f);
    // With no spawnchance element the particle gets full chance, 1.0.
    EXPECT_FLOAT_EQ(storm->particles[2].spawnChance.minimum, 1.0f);
    EXPECT_FLOAT_EQ(storm->particles[2].verticallimit.base, -1024.0f);
    EXPECT_FLOAT_EQ(storm->particles[2].verticallimit.span, 2048.0f);
    ASSERT_EQ(storm->fillparticles.size(), 1u);
    EXPECT_FLOAT_EQ(storm->fillparticles[0].density.x, 2.0f);
    EXPECT_FLOAT_EQ(storm->fillparticles[0].density.y, 0.0f);
    // Fill particles start from a different vertical limit than ordinary particles, whose default
    // base is -1024.
    EXPECT_FLOAT_EQ(storm->fillparticles[0].verticallimit.base, 1024.0f);
    ASSERT_EQ(storm->screengraphics.size(), 2u);
    // An unrecognised scroll word raises a message and leaves the type at 0, yet the graphic is
    // still stored.
    EXPECT_EQ(storm->screengraphics[0].scrollType, 0);
    EXPECT_EQ(storm->screengraphics[1].scrollType, 3);
    EXPECT_EQ(storm->screengraphics[1].zoffset, -4);
    EXPECT_TRUE(HasError("Unexpected scroll parameter 'Horizontal'"));
    EXPECT_TRUE(HasError("Failed to find tag asset"));
    EXPECT_TRUE(HasError("Weather template 1 failed to parse"));
    // The sole particle of calm is dropped, and its animation file does not prevent the message.
    // This is a report rather than a refusal, since the template can still be found afterwards.
    EXPECT_TRUE(HasError("Weather template 2 id(calm) not have any data"));
    EXPECT_NE(m_weather.FindTemplate("calm"), nullptr);
    EXPECT_TRUE(HasError("Weather template 3 id(STORM) failed to add to library"));
}

TEST_F(KyLevelTemplateLibrariesTest, SpawnChanceRollDrawsFromTheGivenGenerator)
{
    const KyWeatherSpawnChance chance{0.2f, 1.0f, 10.0f};
    EXPECT_FLOAT_EQ(chance.GetChance(10.0f), 0.2f);
    // The chance falls in a straight line from maximum at time zero to minimum at the end of the
    // cooldown. Halfway through 10 that is 1.0 - 0.8 * 0.5 = 0.6; past the end it stays at the
    // minimum.
    EXPECT_FLOAT_EQ(chance.GetChance(5.0f), 0.6f);
    EXPECT_FLOAT_EQ(chance.GetChance(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(chance.GetChance(20.0f), 0.2f);
    // A zero cooldown yields the maximum at once. The extra parentheses are needed because the
    // preprocessor would otherwise split the macro argument at the commas inside the braces.
    EXPECT_FLOAT_EQ((KyWeatherSpawnChance{0.2f, 0.7f, 0.0f}.GetChance(5.0f)), 0.7f);

    KyRandNumGenerator<KyRandomSeed> generator;
    generator.SetSeed(99);
    // Seeded like the first generator, so it replays the same sequence and predicts the rolls.
    KyRandNumGenerator<KyRandomSeed> twin;
    twin.SetSeed(99);
    const KyWeatherSpawnChance never{0.0f, 0.0f, 0.0f};
    const KyWeatherSpawnChance always{1.0f, 1.0f, 0.0f};
    const KyWeatherSpawnChance half{0.5f, 0.5f, 0.0f};
    int successes = 0;
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_FALSE(never.Roll(0.0f, generator));
        EXPECT_TRUE(always.Roll(0.0f, generator));
        const bool rolled = half.Roll(0.0f, generator);
        // Every roll uses up one number, even when the chance is 0 or 1. Two draws are skipped
        // here for the never and always rolls, which brings the twin level with the number that
        // half has just used.
        twin.RandUnit();
        twin.RandUnit();
        // A roll succeeds when the chance is strictly greater than the drawn number.
        EXPECT_EQ(rolled, 0.5f > twin.RandUnit());
        successes += rolled ? 1 : 0;
    }
    // Three rolls in each of 200 rounds make 600 draws.
    EXPECT_EQ(generator.GetDrawCount(), 600u);
    EXPECT_GT(successes, 0);
    EXPECT_LT(successes, 200);

    // The game's own roll uses the non-deterministic generator, never the seeded one.
    const uint32_t seededDraws = KyRandNumManager::GetInstance()->GetDrawCount();
    // The managers are shared by the whole process and may already have been drawn from, so counts
    // are taken before the roll and compared as differences.
    const uint32_t otherDraws = KyRandNonDetNumManager::GetInstance()->GetDrawCount();
    half.Roll(0.0f);
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), seededDraws);
    EXPECT_EQ(KyRandNonDetNumManager::GetInstance()->GetDrawCount(), otherDraws + 1);
}

TEST_F(KyLevelTemplateLibrariesTest, HazardTemplatesWithBuffersCollisionAndClusters)
{
    LoadHazards("<hazard>" +
                HazardTemplate("cone", "<spawnbuffer>0</spawnbuffer><despawnbuffer>0</despawnbuffer>"
                                       "<collision>terrain,prop</collision><items><item>cone.xml</item><item/></items>"
                                       "<requireroad>always</requireroad><requirenoparkzone>Never</requirenoparkzone>"
                                       "<cluster><min>2</min><max>4</max><incx>1.5</incx></cluster>") +
                HazardTemplate("barrel", "<spawnbuffer>1</spawnbuffer><despawnbuffer>0.5</despawnbuffer>"
                                         "<collision>terrain</collision><items><item>b</item></items>"
                                         "<aligntosurface>0</aligntosurface>") +
                HazardTemplate("badflags", "<spawnbuffer>1</spawnbuffer><despawnbuffer>1</despawnbuffer>"
                                           "<collision>lava,Terrain</collision><items><item>b</item></items>") +
                HazardTemplate("noitems", "<spawnbuffer>1</spawnbuffer><despawnbuffer>1</despawnbuffer>"
                                          "<collision>terrain</collision>") +
                HazardTemplate("emptyitems", "<spawnbuffer>1</spawnbuffer><despawnbuffer>1</despawnbuffer>"
                                             "<collision>terrain</collision><items><item/></items>") +
                "<template><id>nostep</id></template></hazard>");
    const KyHazardTemplate* cone = Hazard("cone");
    ASSERT_NE(cone, nullptr);
    // Buffers have lower bounds. Spawn is raised to at least 0.125, and despawn to at least spawn
    // plus 0.125: cone's 0 and 0 become 0.125 and 0.25, while barrel's 1 and 0.5 become 1.0 and
    // 1.125.
    EXPECT_FLOAT_EQ(cone->spawnBuffer, 0.125f);
    EXPECT_FLOAT_EQ(cone->despawnBuffer, 0.25f);
    // The two names in the collision list combine into one mask with two bits set.
    EXPECT_EQ(cone->collisionFlags, 0x2001);
    EXPECT_EQ(cone->items.size(), 1u);
    EXPECT_EQ(cone->requireRoad, 1);
    EXPECT_EQ(cone->requireNoParkZone, 0);
    // Alignment is on unless the file turns it off, as barrel does with 0.
    EXPECT_TRUE(cone->alignToSurface);
    EXPECT_EQ(cone->clusterMax, 4);
    EXPECT_FLOAT_EQ(cone->clusterXIncrement, 1.5f);
    const KyHazardTemplate* barrel = Hazard("barrel");
    ASSERT_NE(barrel, nullptr);
    EXPECT_FLOAT_EQ(barrel->spawnBuffer, 1.0f);
    EXPECT_FLOAT_EQ(barrel->despawnBuffer, 1.125f);
    EXPECT_FALSE(barrel->alignToSurface);
    // Of the six templates only cone and barrel are stored; a failure in one does not stop the
    // ones after it from being read.
    EXPECT_EQ(m_hazards.GetTemplates().size(), 2u);
    EXPECT_TRUE(HasError("Failed to parse valid collision flags for hazard template badflags"));
    EXPECT_TRUE(HasError("Failed to parse items for hazard template noitems"));
    // An items element whose entries are all empty is refused without the items message, so it
    // shows up just as template 4 in the general one. A missing items element, as in noitems,
    // raises the specific message.
    EXPECT_FALSE(HasError("Failed to parse items for hazard template emptyitems"));
    EXPECT_TRUE(HasError("Failed to parse hazard template 4"));
    EXPECT_TRUE(HasError("Failed to find tag xstep"));
    EXPECT_TRUE(HasError("Failed to parse hazard template 5"));
    uint32_t hash = 0;
    // Loading hazards also registers an entry under this name. The test checks that it exists and
    // does not compare the hash.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("hazardlibrary", hash));
}

TEST_F(KyLevelTemplateLibrariesTest, DestructiblesLayerDefaultTemplateAndItem)
{
    LoadDestructibles("<destructibles><defaultitem><colltype>box</colltype><gravity>500</gravity></defaultitem>"
                      "<template><id>crate</id><numtospawn>3</numtospawn><asset>plank</asset></template>"
                      "<template><id>car</id><numtospawn><min>2</min><max>5</max></numtospawn><density>4</density>"
                      "<item><asset>door</asset><radius>2</radius><halfwidth>3</halfwidth><colltype>circle</colltype>"
                      "</item><item><frame>9</frame></item><item><asset>wheel</asset><speed><x><min>1</min>"
                      "<max>3</max></x></speed></item></template>"
                      "<template><id>ghost</id><numtospawn>1</numtospawn><item/></template>"
                      "<template><id>nothing</id><numtospawn>1</numtospawn></template>"
                      "<template><id>nocount</id><asset>a</asset></template></destructibles>");
    EXPECT_FLOAT_EQ(m_destructibles.GetDefaultItem().gravity, 500.0f);
    const KyDestructibleTemplate* crate = m_destructibles.FindTemplate("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->numToSpawn.base, 3);
    // A template without item elements can name an asset directly, which produces one item. Its
    // gravity of 500 comes from the default item.
    ASSERT_EQ(crate->items.size(), 1u);
    EXPECT_STREQ(crate->items[0].asset.CStr(), "plank");
    EXPECT_FLOAT_EQ(crate->items[0].gravity, 500.0f);
    // The default item's box is not passed on the way its gravity is.
    EXPECT_EQ(crate->items[0].collisionType, -1);  // the template did not name its shape
    const KyDestructibleTemplate* car = m_destructibles.FindTemplate("car");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->numToSpawn.base, 2);
    // A min and max pair is stored as base and span: 2 to 5 gives base 2 and span 3.
    EXPECT_EQ(car->numToSpawn.span, 3);
    // Three item elements are given; the one holding just a frame has no asset and is dropped.
    ASSERT_EQ(car->items.size(), 2u);
    // The file gives radius 2 and halfwidth 3, and the stored radius is 3.
    EXPECT_FLOAT_EQ(car->items[0].radius, 3.0f);
    EXPECT_EQ(car->items[0].collisionType, 1);
    // Density is set on the template, not on the door, so this shows the template's values
    // reaching its items.
    EXPECT_FLOAT_EQ(car->items[0].density, 4.0f);
    EXPECT_FLOAT_EQ(car->items[1].speedX.span, 2.0f);
    // The frame of 9 belonged to the dropped item before this one. Reading 1 shows that values do
    // not leak from one item into the next.
    EXPECT_EQ(car->items[1].frame, 1u);
    const KyDestructibleTemplate* ghost = m_destructibles.FindTemplate("ghost");
    ASSERT_NE(ghost, nullptr);
    // A template that has item elements is accepted even when none of them survives, whereas one
    // with neither items nor an asset, such as nothing, is refused.
    EXPECT_TRUE(ghost->items.empty());
    EXPECT_EQ(m_destructibles.FindTemplate("nothing"), nullptr);
    EXPECT_TRUE(HasError("Failed to parse destructible template 'nothing', no items"));
    EXPECT_TRUE(HasError("Failed to parse destructible template 3"));
    EXPECT_TRUE(HasError("Failed to find tag numtospawn"));
    EXPECT_TRUE(HasError("Failed to parse destructible template 4"));

    // An item built directly carries the built-in defaults, independent of the defaultitem section
    // loaded above.
    KyDestructibleItem fresh;
    EXPECT_FLOAT_EQ(fresh.density, 16.0f);
    EXPECT_FLOAT_EQ(fresh.rotationVariance, 1024.0f);
    EXPECT_FLOAT_EQ(fresh.friction, -1.0f);
}

TEST_F(KyLevelTemplateLibrariesTest, BadFilesLeaveEveryLibraryAsItWas)
{
    // Gives each library one template, and the destructibles a gravity of 7, so that any loss or
    // reset during the failed loads below would show.
    LoadWeather("<weather><template><id>w</id></template></weather>");
    LoadHazards("<hazard>" +
                HazardTemplate("h", "<spawnbuffer>1</spawnbuffer><despawnbuffer>1</despawnbuffer>"
                                    "<collision>terrain</collision><items><item>i</item></items>") +
                "</hazard>");
    LoadDestructibles("<destructibles><defaultitem><gravity>7</gravity></defaultitem><template><id>d</id>"
                      "<numtospawn>1</numtospawn><asset>a</asset></template></destructibles>");
    // Each text is fed to all three loaders and fails at its own stage with its own wording, so a
    // message left from an earlier case cannot satisfy a later check.
    const struct
    {
        const char* text;
        const char* weather;
        const char* hazard;
        const char* destructible;
    } cases[] = {
        {"<weather><template>", "failed to parse file 'design\\global\\weather.xml'",
         "failed to parse file 'design\\global\\hazard.xml'", "failed to parse file 'design\\global\\destructibles.xml'"},
        {"<other/>", "failed to find 'weather' section", "failed to find 'hazard' section",
         "failed to find 'destructibles' section"},
        {"", "Failed to load file 'design\\global\\weather.xml'", "Failed to load file 'design\\global\\hazard.xml'",
         "Failed to load file 'design\\global\\destructibles.xml'"},
    };
    for (const auto& c : cases)
    {
        LoadWeather(c.text);
        LoadHazards(c.text);
        LoadDestructibles(c.text);
        EXPECT_TRUE(HasError(c.weather)) << c.weather;
        EXPECT_TRUE(HasError(c.hazard)) << c.hazard;
        EXPECT_TRUE(HasError(c.destructible)) << c.destructible;
        EXPECT_EQ(m_weather.GetTemplates().size(), 1u);
        EXPECT_EQ(m_hazards.GetTemplates().size(), 1u);
        EXPECT_EQ(m_destructibles.GetTemplates().size(), 1u);
        // The default item is part of what must survive: a failed load may not reset it before the
        // file has proved usable.
        EXPECT_FLOAT_EQ(m_destructibles.GetDefaultItem().gravity, 7.0f);
    }
    // A null library is reported as an error instead of being dereferenced.
    KyWeatherSerializer::Load("design\\global\\weather.xml", &m_resources, nullptr);
    EXPECT_TRUE(HasError("Missing required manager and/or library"));
}
}  // namespace
