/*
 * Small hand-built shapes go through KyVxaMesh::CreateFromShape and are rendered on a context that
 * records instead of drawing. RecordingContext keeps the shaders pushed and, for each mesh drawn,
 * its index buffer and blend mode; its RecordingShader keeps the constants, so a test compares
 * what Render sent out. The log channel mask, palette resolver, reference table and render-type
 * table outlive a single test. The fixture opens the channels and removes the resolver and
 * reference table, while the render-type test releases its own table.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/anim/KyVxaFileData.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/anim/KyVxaPaletteResolver.h"
#include "engine/core/KyLogManager.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyShader.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
// Keeps every constant written, by name hash.
class RecordingShader : public KyShader
{
public:
    bool SetMatrix(uint32_t name, const float* values) override { return Keep(name, 16, values); }
    bool SetVector(uint32_t name, const float* values) override { return Keep(name, 4, values); }
    // The count is in vectors of four floats, so a palette of two colours is kept as 8 values.
    bool SetVectorArray(uint32_t name, uint32_t count, const float* values) override
    {
        return Keep(name, count * 4, values);
    }
    // Null means the constant was not written at all, which the tests use to tell that no palette
    // or gradient was set. The pointer leads into m_values and shows the new values after a later
    // write of the same name.
    const std::vector<float>* Find(const char* name) const
    {
        const auto it = m_values.find(KyHash::Compute(name));
        return it == m_values.end() ? nullptr : &it->second;
    }
    std::map<uint32_t, std::vector<float>> m_values;

private:
    bool Keep(uint32_t name, uint32_t count, const float* values)
    {
        // The assignment replaces both values and length, so after several draws only the last
        // write of a name is left.
        m_values[name].assign(values, values + count);
        return true;
    }
};

// A context without a device that hands out the recording shader and keeps
// the shaders pushed and the meshes drawn.
class RecordingContext : public KyNullRenderContext
{
public:
    bool PushShader(uint32_t index) override
    {
        m_pushedShaders.push_back(index);
        return true;
    }
    // The base declares this getter const but hands out a shader that can be written, hence the
    // cast. It is legal because the tests create their contexts as non-const objects.
    KyShader* GetCurrentShader() const override { return const_cast<RecordingShader*>(&m_shader); }
    void DrawMesh(PlatformVertexBuffer*, PlatformIndexBuffer* indices) override
    {
        m_drawnIndices.push_back(indices);
        // The blend mode is read at the moment of the draw, so entry i here belongs to entry i of
        // m_drawnIndices even if the mode changes later.
        m_drawnBlendModes.push_back(GetColorBlendMode());
    }

    RecordingShader m_shader;
    std::vector<int32_t> m_drawnBlendModes;
    std::vector<uint32_t> m_pushedShaders;
    std::vector<PlatformIndexBuffer*> m_drawnIndices;
};

// A triangle with colours 0, 1 and 1 and one solid draw over it.
KyVxaShape Triangle()
{
    // No colours are added here, although two vertices name colour 1. A test that wants a palette
    // of the shape's own adds colours itself, and one that wants a palette group sets
    // m_paletteGroup.
    KyVxaShape shape;
    shape.m_name = "triangle";
    shape.m_vertices = {{0, 0, 0}, {10, 0, 1}, {0, 10, 1}};
    KyVxaShapeDraw draw;
    draw.m_indices = {0, 1, 2};
    shape.AddDraw(std::move(draw));
    return shape;
}

// Red stands first and has one colour, blue has two, so the length of the received palette alone
// tells them apart. The digits are red, green, blue, alpha: #FFFFFF80 ends in an alpha of 0x80,
// which is 128 / 255.
const char kTeamLibrary[] =
    "<library><config><palettegroups><palettegroup name=\"team\"><palettes>"
    "<palette name=\"red\"><colors><color>#FF0000FF</color></colors></palette>"
    "<palette name=\"blue\"><colors><color>#0000FFFF</color><color>#FFFFFF80</color></colors></palette>"
    "</palettes></palettegroup></palettegroups></config></library>";

// Holds what the mesh tests share: open log channels, the cleanup of global palette state, and a
// helper that reduces a render to the palette it set.
class KyVxaMeshTest : public ::testing::Test
{
protected:
    // All 64 bits are set so that no channel is masked out; the tests count log lines and would
    // otherwise miss some.
    void SetUp() override { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT ends a test early, so an installed fallback or a
        // loaded library does not leak into the next test.
        KyVxaPaletteResolver::Uninstall();
        KyVxaReferenceTable::DestroyInstance();
    }
    // Draws the mesh on a fresh context (its palette stack prepared by push)
    // and returns the palette the shader received.
    std::vector<float> DrawnPalette(const KyVxaMesh& mesh, uint32_t pushGroup = 0, uint32_t pushPalette = 0)
    {
        RecordingContext context;
        if (pushGroup != 0)
            context.PushPalette(pushGroup, pushPalette);
        mesh.Render(0, &context);
        const std::vector<float>* palette = context.m_shader.Find("gPalette");
        // The values are copied because the context, and the shader inside it, end with this
        // function.
        return palette ? *palette : std::vector<float>();
    }
};
}  // namespace

TEST_F(KyVxaMeshTest, AShapesOwnColoursBecomeThePaletteOfItsSolidDraws)
{
    KyVxaShape shape = Triangle();
    // Colours are packed as 0xRRGGBBAA: 0xFF000080 is red 255, green 0, blue 0, alpha 128 and
    // reaches the shader as {1, 0, 0, 128 / 255}.
    shape.AddColor(0xFF000080u);
    shape.AddColor(0x00FF00FFu);
    KySmartPointer<KyVxaMesh> mesh = KyVxaMesh::CreateFromShape(shape);
    ASSERT_NE(mesh->GetOwnPalette(), nullptr);
    // Group 0 stands for no group: a shape with its own colours refers to no library.
    EXPECT_EQ(mesh->GetPaletteGroup(), 0u);
    ASSERT_EQ(mesh->GetDrawCount(), 1u);

    RecordingContext context;
    mesh->Render(0, &context);
    ASSERT_EQ(context.m_drawnIndices.size(), 1u);
    EXPECT_EQ(context.m_drawnIndices[0], mesh->GetDraw(0).m_indices.get());
    ASSERT_EQ(context.m_pushedShaders.size(), 1u);
    EXPECT_EQ(context.m_pushedShaders[0], KyVxaMesh::GetRenderTypeShaders(0).m_solidShader);
    const std::vector<float> expected = {1, 0, 0, 128 / 255.0f, 0, 1, 0, 1};
    const std::vector<float>* palette = context.m_shader.Find("gPalette");
    ASSERT_NE(palette, nullptr);
    // The size is asserted first because the loop below indexes the received palette by the
    // expected length.
    ASSERT_EQ(palette->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ((*palette)[i], expected[i]) << i;
}

TEST_F(KyVxaMeshTest, AGroupShapeTakesThePushedPaletteOrTheGroupsFirstFromTheTablesLibrary)
{
    // One is taken off sizeof to leave out the terminating zero of the literal.
    ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->GetPaletteLibrary()->LoadFromText(kTeamLibrary,
                                                                                     sizeof(kTeamLibrary) - 1));
    KyVxaShape shape = Triangle();
    // Naming a group while adding no colours leaves the mesh without a palette of its own, so the
    // colours have to be found at render time.
    shape.m_paletteGroup = KyHash("team");
    KySmartPointer<KyVxaMesh> mesh = KyVxaMesh::CreateFromShape(shape);
    EXPECT_EQ(mesh->GetOwnPalette(), nullptr);
    EXPECT_EQ(mesh->GetPaletteGroup(), KyHash::Compute("team"));

    // Without the fallback a context that names no palette draws with none.
    KyCapturingLogListener log;
    // The library is already loaded here, yet nothing is drawn from it: a context with no palette
    // pushed needs the installed resolver to reach the table.
    EXPECT_TRUE(DrawnPalette(*mesh).empty());
    EXPECT_EQ(log.Count("not found"), 0) << "no palette chosen is no error";

    KyVxaPaletteResolver::Install();
    // Red is expected because it comes first in the library text; its #FF0000FF gives {1, 0, 0,
    // 1}.
    EXPECT_EQ(DrawnPalette(*mesh), (std::vector<float>{1, 0, 0, 1})) << "the group's first palette";
    // The pushed pair wins over the fallback: blue is received although red would be the default.
    const std::vector<float> blue = DrawnPalette(*mesh, KyHash::Compute("team"), KyHash::Compute("blue"));
    ASSERT_EQ(blue.size(), 8u);
    // Index 2 is the blue part of the first colour, #0000FFFF, and index 7 the alpha of the
    // second, #FFFFFF80.
    EXPECT_FLOAT_EQ(blue[2], 1.0f);
    EXPECT_FLOAT_EQ(blue[7], 128 / 255.0f);

    // A pushed palette the group lacks draws with none and says so.
    EXPECT_TRUE(DrawnPalette(*mesh, KyHash::Compute("team"), KyHash::Compute("green")).empty());
    // A wrong name does not fall back to the group's first palette. The listener has been counting
    // since before the first draw, so exactly one line also shows that the earlier draws logged no
    // such message.
    EXPECT_EQ(log.Count("not found in palette group"), 1);

    // The fallback follows the table: gone with it.
    KyVxaReferenceTable::DestroyInstance();
    // The resolver is still installed at this point, so it must cope with a table that has been
    // destroyed, and the mesh must still render.
    EXPECT_TRUE(DrawnPalette(*mesh).empty());
}

TEST_F(KyVxaMeshTest, TriangleAndColourIndicesAreCheckedBeforeAnythingDraws)
{
    // The solid draw from Triangle is draw 0, so the three added below are draws 1, 2 and 3 in the
    // log messages.
    KyVxaShape shape = Triangle();
    shape.AddColor(0xFFFFFFFFu);  // one colour: indices 1 are beyond it
    KyVxaShapeDraw beyond;
    beyond.m_indices = {0, 1, 3};  // vertex 3 does not exist
    shape.AddDraw(std::move(beyond));
    KyVxaShapeDraw partial;
    partial.m_indices = {0, 1};  // not a whole triangle
    shape.AddDraw(std::move(partial));
    KyVxaShapeDraw gradient;
    gradient.m_fillType = KyVxaShapeDraw::kFillRadialGradient;
    gradient.m_indices = {2, 1, 0};
    shape.AddDraw(std::move(gradient));

    KyCapturingLogListener log;
    KySmartPointer<KyVxaMesh> mesh = KyVxaMesh::CreateFromShape(shape);
    // Vertices 1 and 2 both name colour 1, but the message comes once per shape. The vertices are
    // kept and use colour 0 instead of causing a refusal.
    EXPECT_EQ(log.Count("Shape triangle names colours beyond its 1; they draw in colour 0"), 1);
    EXPECT_EQ(log.Count("Draw 1 of shape triangle names vertices beyond its 3; the draw is dropped"), 1);
    // A draw whose index count is not a multiple of three is dropped with the same message as one
    // that names a missing vertex.
    EXPECT_EQ(log.Count("Draw 2 of shape triangle names vertices beyond its 3; the draw is dropped"), 1);
    ASSERT_EQ(mesh->GetDrawCount(), 2u) << "only the whole, in-range draws are kept";
    EXPECT_EQ(mesh->GetDraw(0).m_fillType, uint32_t(KyVxaShapeDraw::kFillSolid));
    // Kept draws close up: draw 3 of the shape is draw 1 of the mesh, so shape and mesh indices
    // differ once something is dropped.
    EXPECT_EQ(mesh->GetDraw(1).m_fillType, uint32_t(KyVxaShapeDraw::kFillRadialGradient));

    RecordingContext context;
    mesh->Render(0, &context);
    EXPECT_EQ(context.m_drawnIndices.size(), 2u);
}

TEST_F(KyVxaMeshTest, GradientDrawsSetTheirMatrixColoursRatiosAndKind)
{
    // Pairs a fill type with the value expected in the second component of gNumGradients, which
    // tells radial (1) from linear (0).
    struct Case
    {
        uint32_t fillType;
        float radial;
    };
    for (const Case c : {Case{KyVxaShapeDraw::kFillLinearGradient, 0.0f}, Case{KyVxaShapeDraw::kFillRadialGradient, 1.0f}})
    {
        KyVxaShape shape;
        shape.m_name = "gradient";
        shape.m_vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        KyVxaShapeDraw draw;
        draw.m_fillType = c.fillType;
        draw.m_indices = {0, 1, 2};
        draw.m_focalPoint = -0.25f;
        // Filling the matrix with 1 to 16 lets the first and last element be recognised in what
        // the shader received.
        for (int i = 0; i < 16; ++i)
            draw.m_fillMatrix[i] = float(i + 1);
        for (int i = 0; i < 4; ++i)
        {
            // The ratios run 0, 1/3, 2/3, 1, and the colours count up in sixteenths, so colour 1,
            // component 2 is 6/16 and must arrive at position 6 of the flat array.
            draw.m_gradientRatios[i] = float(i) / 3.0f;
            for (int k = 0; k < 4; ++k)
                draw.m_gradientColors[i][k] = float(i * 4 + k) / 16.0f;
        }
        shape.AddDraw(std::move(draw));
        KySmartPointer<KyVxaMesh> mesh = KyVxaMesh::CreateFromShape(shape);

        RecordingContext context;
        mesh->Render(0, &context);
        ASSERT_EQ(context.m_pushedShaders.size(), 1u);
        EXPECT_EQ(context.m_pushedShaders[0], KyVxaMesh::GetRenderTypeShaders(0).m_gradientShader);
        const RecordingShader& shader = context.m_shader;
        ASSERT_NE(shader.Find("gGradientMatrix"), nullptr);
        ASSERT_NE(shader.Find("gGradientColors"), nullptr);
        ASSERT_NE(shader.Find("gGradientRatios"), nullptr);
        ASSERT_NE(shader.Find("gNumGradients"), nullptr);
        // The context is new for each case, so a palette found here could only come from this
        // gradient draw.
        EXPECT_EQ(shader.Find("gPalette"), nullptr);
        const std::vector<float>& matrix = *shader.Find("gGradientMatrix");
        ASSERT_EQ(matrix.size(), 16u);
        EXPECT_FLOAT_EQ(matrix[0], 1.0f);
        EXPECT_FLOAT_EQ(matrix[15], 16.0f);
        const std::vector<float>& colours = *shader.Find("gGradientColors");
        ASSERT_EQ(colours.size(), 16u);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(colours[i], float(i) / 16.0f);
        const std::vector<float>& ratios = *shader.Find("gGradientRatios");
        EXPECT_FLOAT_EQ(ratios[3], 1.0f);
        // The four components are the number of gradient entries, the radial flag, the focal point
        // and an unused 0. Exact comparison works because 4, 1, 0 and -0.25 have exact float
        // values.
        EXPECT_EQ(*shader.Find("gNumGradients"), (std::vector<float>{4.0f, c.radial, -0.25f, 0.0f}));
    }
}

TEST_F(KyVxaMeshTest, TheRenderTypeChoosesEachFillsShaderAndBlendMode)
{
    KyVxaShape shape = Triangle();
    // Two colours are needed since the triangle's vertices name colours 0 and 1.
    shape.AddColor(0xFFFFFFFFu);
    shape.AddColor(0xFFFFFFFFu);
    KyVxaShapeDraw gradient;
    gradient.m_fillType = KyVxaShapeDraw::kFillLinearGradient;
    gradient.m_indices = {0, 1, 2};
    shape.AddDraw(std::move(gradient));
    KyVxaShapeDraw bitmap;
    // The bitmap fill names no texture, and its draw is still expected in the results below.
    bitmap.m_fillType = KyVxaShapeDraw::kFillBitmap;
    bitmap.m_indices = {0, 1, 2};
    shape.AddDraw(std::move(bitmap));
    // The table is static and may hold rows from earlier code in the same process. It has to be
    // released before the mesh is created, because creation puts the default row back.
    KyVxaMesh::ReleaseRenderTypeShaders();
    KySmartPointer<KyVxaMesh> mesh = KyVxaMesh::CreateFromShape(shape);  // the table starts with its default row
    ASSERT_EQ(KyVxaMesh::GetRenderTypeCount(), 1u);
    // After the render type come the solid, gradient and bitmap shaders, then their blend modes in
    // the same order. Row 3 differs from the defaults only in its solid shader.
    EXPECT_TRUE(KyVxaMesh::SetRenderTypeShaders(3, 13, 9, 10, 1, 1, 0));
    EXPECT_EQ(KyVxaMesh::GetRenderTypeCount(), 4u);  // rows 1 and 2 hold the defaults until set
    // Row 2 keeps the default shaders and changes only blend modes, so the two kinds of setting
    // are tested apart. It already exists, so the table does not grow.
    EXPECT_TRUE(KyVxaMesh::SetRenderTypeShaders(2, 8, 9, 10, 0, 0, 0));

    struct Case
    {
        uint8_t renderType;
        std::vector<uint32_t> shaders;  // solid, gradient, bitmap draw
        std::vector<int32_t> blends;
    };
    const Case cases[] = {
        {0, {8, 9, 10}, {1, 1, 0}},
        {1, {8, 9, 10}, {1, 1, 0}},
        {2, {8, 9, 10}, {0, 0, 0}},
        {3, {13, 9, 10}, {1, 1, 0}},
        {4, {8, 9, 10}, {1, 1, 0}},  // past the table's end: the defaults
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.renderType));
        RecordingContext context;
        context.PushRenderType(c.renderType);
        mesh->Render(0, &context);
        // The shape's draws are solid, gradient and bitmap in that order, and one shader push is
        // expected for each.
        EXPECT_EQ(context.m_pushedShaders, c.shaders);
        EXPECT_EQ(context.m_drawnBlendModes, c.blends);
    }
    // Leaves the static table empty for whatever runs next, and shows that releasing removes the
    // default row too.
    KyVxaMesh::ReleaseRenderTypeShaders();
    EXPECT_EQ(KyVxaMesh::GetRenderTypeCount(), 0u);
}

