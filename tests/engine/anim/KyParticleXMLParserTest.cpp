/*
 * Checks how particle XML becomes effect templates: how values are converted, which mistakes cost
 * a parameter, a template or the whole file, and what is logged. Most tests pass template text to
 * the fixture's Load, which goes straight to ParseDocument. The last test goes through
 * LoadTemplates instead, which needs the document loader that this fixture registers on top of the
 * base setup. Results are read back from the manager by template name, and messages from the
 * captured log.
 */
#include "engine/anim/KyParticleXMLParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/KyParticleTemplate.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"

namespace
{
// The loader the resource layer registers: the file by its resource-name hash.
bool LoadThroughResources(KyResourceManager* resources, const char* fileName, tinyxml2::XMLDocument& document)
{
    // The blob can go out of scope at return because tinyxml2 parses its own copy of the text.
    KyResourceBlob blob;
    // The size test also protects the subtraction below, which would wrap round for a blob of size
    // 0.
    if (!resources->LoadResourceAsText(KyResourceManager::CalculateResourceNameHash(fileName), blob) ||
        blob.GetSize() == 0)
        return false;
    // Text loads append a terminator that the size counts.
    return document.Parse(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize() - 1) == tinyxml2::XML_SUCCESS;
}

class KyParticleXMLParserTest : public KyParticleTest
{
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the loader is registered only while
        // the base fixture is set up.
        KyParticleTest::SetUp();
        KyParticleXMLParser::SetDocumentLoader(LoadThroughResources);
    }
    void TearDown() override
    {
        KyParticleXMLParser::SetDocumentLoader(nullptr);
        KyParticleTest::TearDown();
    }
};

TEST_F(KyParticleXMLParserTest, EffectLevelParamsApplyToEveryParticleWhereverTheyStand)
{
    // The drag stands after the first particle and must still reach it, so effect parameters
    // cannot be applied simply in document order. The second particle's own drag has to win over
    // the shared one. The unknown "wobble" costs a warning, not the template.
    ASSERT_TRUE(Load(R"(<template name="a">
        <particle><param type="asset" value="one"/></particle>
        <param type="drag" min="1" max="3"/>
        <param type="effecttime" value="2"/>
        <particle><param type="asset" value="two"/><param type="drag" value="9"/></particle>
        <param type="wobble" value="1"/>
      </template>)"));
    const KyParticleEffectTemplate* t = Find("a");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->particles.size(), 2u);
    // A range is stored as its low end and its width: min 1 and max 3 give base 1 and spread 2. A
    // single value, such as the effect time, has its base at that value.
    EXPECT_EQ(t->particles[0].drag.m_base, 1.0f);
    EXPECT_EQ(t->particles[0].drag.m_spread, 2.0f);
    EXPECT_EQ(t->particles[1].drag.m_base, 9.0f);
    EXPECT_EQ(t->particles[0].layer, 1);  // the default-layer delegate
    EXPECT_EQ(t->effectTime.m_base, 2.0f);
    EXPECT_STREQ(t->particles[1].asset.CStr(), "two");
    EXPECT_TRUE(HasLog(kLogWarning, "unrecognized parameter 'wobble'"));
}

TEST_F(KyParticleXMLParserTest, ParameterRules)
{
    // One parameter for each conversion rule, with the second particle holding the opposite or
    // failing variants. Type names are matched without regard to case, as ORIENTTOPATH shows.
    ASSERT_TRUE(Load(R"(<template name="a">
        <param type="childdistance" min="2" max="3"/>
        <particle>
          <param type="collisionparticlechance" value="250"/>
          <param type="childdistance" min="2" max="3"/>
          <param type="size"><param type="finalsize" value="2"/></param>
          <param type="overrideboundingbox" overridetype="amalgam"><param type="x" min="-10" max="10"/></param>
          <param type="spawn" value="LeftEdge" x="20" retainy="true"/>
          <param type="ORIENTTOPATH" value="true"/>
          <param type="frame" value="impact"/>
          <param type="zoffset" min="5" max="-3"/>
          <param type="framerateoverriderange" min="300" max=""/>
          <param type="origin"><param type="x" min="-4" max="8"/><param type="z" value="3"/></param>
        </particle>
        <particle>
          <param type="collisionparticlechance" value="-5"/>
          <param type="frame" value="12"/>
          <param type="spawn" value="sideways"/>
        </particle>
      </template>)"));
    const KyParticleEffectTemplate* t = Find("a");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->particles.size(), 2u);
    // At effect level the distance is stored squared, end by end: 2 and 3 become 4 and 9, so the
    // spread is 5. Squaring the width instead would give 1. The same parameter inside a particle
    // stays unsquared, with base 2 and spread 1.
    EXPECT_EQ(t->childDistanceSquared.m_base, 4.0f);
    EXPECT_EQ(t->childDistanceSquared.m_spread, 5.0f);
    const KyParticleTemplate& p = t->particles[0];
    // Chances outside the range end up at its limits: 250 becomes 1 here, and -5 becomes 0 in the
    // second particle.
    EXPECT_EQ(p.collisionParticleChance, 1.0f);
    EXPECT_EQ(p.childDistance.m_base, 2.0f);
    EXPECT_EQ(p.childDistance.m_spread, 1.0f);
    // With only a final size given, the initial size takes the same value and the time is 0, so
    // the particle has size 2 from the start.
    EXPECT_EQ(p.initSize.m_base, 2.0f);
    EXPECT_EQ(p.finalSize.m_base, 2.0f);
    EXPECT_EQ(p.sizeTime.m_base, 0.0f);
    EXPECT_TRUE(p.overrideBox.m_valid);
    EXPECT_EQ(p.overrideBox.m_minX, -10.0f);
    EXPECT_EQ(p.overrideBox.m_maxX, 10.0f);
    // An axis left out of the box stays at 0 to 0, and the box still counts as valid.
    EXPECT_EQ(p.overrideBox.m_minY, 0.0f);
    EXPECT_EQ(p.overrideBox.m_maxY, 0.0f);
    EXPECT_EQ(p.overrideBoxType, uint32_t(kParticleBoxAmalgam));
    EXPECT_EQ(p.spawnType, uint32_t(kParticleSpawnLeftEdge));
    EXPECT_EQ(p.spawnOffsetX, 20.0f);
    EXPECT_TRUE(p.retainY);
    EXPECT_FALSE(p.retainX);
    EXPECT_TRUE(p.orientToPath);
    // Text that is not a number is kept as a label and the frame stays 0; the number 12 in the
    // second particle goes into the frame itself.
    EXPECT_STREQ(p.frameLabel.CStr(), "impact");
    EXPECT_EQ(p.frame, 0u);
    // Reversed limits are put in order: 5 and -3 give the low end -3 and the width 8. The cast
    // makes the comparison signed.
    EXPECT_EQ(int32_t(p.zOffset.m_base), -3);
    EXPECT_EQ(p.zOffset.m_spread, 8u);
    // An empty max keeps the current end (0): {0, 300}.
    EXPECT_EQ(p.frameRateOverrideRange.m_base, 0u);
    EXPECT_EQ(p.frameRateOverrideRange.m_spread, 300u);
    // Origin axes use another form than the ranges above, a centre and a half width: -4 to 8 gives
    // centre 2 and variance 6. A single value sets the centre.
    EXPECT_EQ(p.origin.m_axis[0].m_centre, 2.0f);
    EXPECT_EQ(p.origin.m_axis[0].m_variance, 6.0f);
    EXPECT_EQ(p.origin.m_axis[2].m_centre, 3.0f);
    const KyParticleTemplate& q = t->particles[1];
    EXPECT_EQ(q.collisionParticleChance, 0.0f);
    EXPECT_EQ(q.frame, 12u);
    // An unknown spawn name is logged as an error but does not fail the particle, which keeps
    // normal spawning.
    EXPECT_EQ(q.spawnType, uint32_t(kParticleSpawnNormal));
    EXPECT_TRUE(HasLog(kLogError, "failed to resolve type 'sideways'"));
}

// Each broken template is dropped whole with its messages; the good one beside it loads.
TEST_F(KyParticleXMLParserTest, ABadTemplateIsDroppedAndTheOthersLoad)
{
    struct Case
    {
        const char* body;
        const char* message;
    };
    // The mistakes cover both levels: a bad parameter in a particle and a bad one directly in the
    // template. A min without a max is among them, and so is a frame with no value.
    const Case cases[] = {
        {R"(<particle><param type="framerateoverride" value="31"/></particle>)", "frame rate override 31 is above 30"},
        {R"(<particle><param type="particletime" min="1"/></particle>)", "failed to parse particle 0 in template 'bad'"},
        {R"(<particle><param value="1"/></particle>)", "failed to extract type"},
        {R"(<param type="effecttime" value="soon"/>)", "failed to parse param 0 for template 'bad'"},
        {R"(<param type="numperspawn" value="-2"/>)", "failed to parse param 0 for template 'bad'"},
        {R"(<particle><param type="frame"/></particle>)", "failed to parse particle 0 in template 'bad'"},
    };
    for (const Case& c : cases)
    {
        // Several cases expect the same message, so lines left over from an earlier case would
        // spoil the count of one.
        m_log.m_lines.clear();
        const std::string xml = std::string(R"(<template name="good"><particle/></template><template name="bad">)") +
                                c.body + "</template>";
        // Load still succeeds, because a rejected template does not fail the document.
        ASSERT_TRUE(Load(xml)) << c.body;
        EXPECT_NE(Find("good"), nullptr) << c.body;
        EXPECT_EQ(Find("bad"), nullptr) << c.body;
        EXPECT_EQ(m_log.Count(c.message), 1) << c.body;
    }
    // The frame-rate limit is inclusive.
    ASSERT_TRUE(Load(R"(<template name="ok"><particle><param type="framerateoverride" value="30"/></particle></template>)"));
    ASSERT_NE(Find("ok"), nullptr);
    EXPECT_EQ(Find("ok")->particles[0].frameRateOverride, 30u);
}

TEST_F(KyParticleXMLParserTest, LayerAndZOffsetNeedTheirDelegates)
{
    // Replaces the whole set from SetUp, so the default-layer delegate is gone as well as the two
    // converters.
    KyParticleXMLParser::SetDelegates(KyParticleXMLParser::Delegates());
    ASSERT_TRUE(Load(R"(<template name="a"><particle><param type="layer" value="2"/></particle></template>
                        <template name="b"><particle><param type="zoffset" value="2"/></particle></template>
                        <template name="c"><param type="layer" value="2"/><particle/></template>)"));
    // The failing parameter stands inside the particle here, which costs the whole template;
    // template "c" has the same layer parameter at effect level and survives.
    EXPECT_EQ(Find("a"), nullptr);
    EXPECT_EQ(Find("b"), nullptr);
    EXPECT_TRUE(HasLog(kLogError, "Delegate to convert string to layer index is not present."));
    EXPECT_TRUE(HasLog(kLogError, "Delegate to convert string to z order offset is not present."));
    // At effect level a failing particle param only warns; without the default-layer delegate the layer is -1.
    ASSERT_NE(Find("c"), nullptr);
    EXPECT_EQ(Find("c")->particles[0].layer, -1);
    EXPECT_TRUE(HasLog(kLogWarning, "failed to parse parameter 'layer'"));
}

TEST_F(KyParticleXMLParserTest, DuplicateAndNamelessTemplatesAreRejected)
{
    ASSERT_TRUE(Load(R"(<template name="a"><param type="effecttime" value="1"/></template>
                        <template name="a"><param type="effecttime" value="2"/></template>
                        <template><particle/></template>)"));
    ASSERT_NE(Find("a"), nullptr);
    // The first definition stays: the effect time is 1, not the 2 of the later duplicate.
    EXPECT_EQ(Find("a")->effectTime.m_base, 1.0f);
    // Neither the duplicate nor the nameless template adds to the count.
    EXPECT_EQ(m_manager->GetTemplateCount(), 1u);
    EXPECT_TRUE(HasLog(kLogError, "Template name \"a\" already in use"));
    EXPECT_TRUE(HasLog(kLogError, "failed to add effect template 'a' to manager"));
    EXPECT_TRUE(HasLog(kLogError, "Missing template name"));
}

TEST_F(KyParticleXMLParserTest, TheGameFileLoadsAndBrokenFilesFailCleanly)
{
    KyResourceManager resources;
    const std::filesystem::path data = std::filesystem::path(KY_SOURCE_DIR) / "data";
    resources.ScanForResources(data.c_str(), data.c_str(), 0);
    ASSERT_TRUE(KyParticleXMLParser::LoadTemplates(&resources, m_manager, "design\\global\\particles.xml"));
    // A lower bound, so adding templates to the game file does not break the test.
    EXPECT_GE(m_manager->GetTemplateCount(), 4u);
    ASSERT_NE(Find("rain"), nullptr);
    // The real file uses the highest rate the parser accepts, so lowering that limit would drop
    // this template.
    EXPECT_EQ(Find("rain")->particles[0].frameRateOverride, 30u);
    EXPECT_EQ(m_log.Count("failed"), 0);

    // Without a resource manager or a particle manager the call fails early, and the templates
    // already loaded stay. This differs from the broken files below, which leave the manager
    // empty.
    EXPECT_FALSE(KyParticleXMLParser::LoadTemplates(nullptr, m_manager, "x"));
    EXPECT_FALSE(KyParticleXMLParser::LoadTemplates(&resources, nullptr, "x"));
    EXPECT_GE(m_manager->GetTemplateCount(), 4u);  // nothing done

    // Truncated, corrupted and misplaced files: an error each, the manager cleared, no crash.
    KyTempFolder folder;
    const std::string full = R"(<particles><templates><template name="a"><particle/></template></templates></particles>)";
    struct Case
    {
        std::string text;
        const char* message;
    };
    // The first three fail while the document is being loaded and share one message. The last two
    // are well-formed XML with the wrong structure, so they get past the loader and fail in the
    // parser.
    const Case cases[] = {
        {full.substr(0, full.size() / 2), "failed to load 'design\\global\\particles.xml'"},
        {"\x01\x02garbage<<", "failed to load 'design\\global\\particles.xml'"},
        {"", "failed to load 'design\\global\\particles.xml'"},
        {"<effects/>", "failed to find root xml block 'particles'"},
        {"<particles><template name=\"a\"/></particles>", "failed to find 'templates' section"},
    };
    for (const Case& c : cases)
    {
        // Needed because neighbouring cases expect the same text, and an old line would satisfy
        // HasLog.
        m_log.m_lines.clear();
        folder.Write("design/global/particles.xml", c.text);
        // A fresh resource manager scans the folder after each write, so the lookup works from the
        // file as it now stands.
        KyResourceManager broken;
        broken.ScanForResources(folder.Path().c_str(), folder.Path().c_str(), 0);
        EXPECT_FALSE(KyParticleXMLParser::LoadTemplates(&broken, m_manager, "design\\global\\particles.xml"));
        EXPECT_TRUE(HasLog(kLogError, c.message)) << c.text;
        // The first case is the one that proves the clearing, as the manager still holds the
        // game's templates then; the later cases start from zero.
        EXPECT_EQ(m_manager->GetTemplateCount(), 0u);
    }
    // A large file of many templates still loads whole.
    std::string big = "<particles><templates>";
    for (int i = 0; i < 2000; ++i)
        big += "<template name=\"t" + std::to_string(i) + "\"><particle><param type=\"asset\" value=\"a\"/></particle></template>";
    big += "</templates></particles>";
    // Written with forward slashes but requested with backslashes, so the load also relies on both
    // spellings leading to the same resource.
    folder.Write("design/global/particles.xml", big);
    KyResourceManager large;
    large.ScanForResources(folder.Path().c_str(), folder.Path().c_str(), 0);
    EXPECT_TRUE(KyParticleXMLParser::LoadTemplates(&large, m_manager, "design\\global\\particles.xml"));
    // The manager was empty before this load, so the count is exactly t0 to t1999.
    EXPECT_EQ(m_manager->GetTemplateCount(), 2000u);
}
}  // namespace
