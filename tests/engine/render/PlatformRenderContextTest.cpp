/*
 * Drives the render context on a null device that records draws and state writes, so batching and
 * state changes can be checked exactly without any pixels. Quads gather in one triangle strip that
 * goes to the device on a flush, when it is full, or when a change must not touch quads already
 * queued. Blend modes, textures and the camera are checked straight after the call, while the
 * stencil and scissor tests draw a quad before they read the device. The context's stacks keep
 * their state between calls, so tests pair pushes with pops.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/anim/KyVxaFileData.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/render/KyRenderTarget.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/render/PlatformRenderTarget.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/PlatformVertexBuffer.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"

namespace
{
using Vertex = PlatformRenderContext::BatchVertex;

// The renderer on a null device whose back buffer is the engine's screen.
class PlatformRenderContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resource folder is scanned before the renderer exists because InitShaders needs the
        // game's shaders.
        ScanProgramData();
        ASSERT_NO_FATAL_FAILURE(CreateNullDeviceRenderer(1280, 720, m_renderer));
        m_device = dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
        m_context = m_renderer->GetPlatformContext();
        ASSERT_NE(m_context, nullptr);
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        // Recording starts and the records are cleared only after BeginFrame, so the draws and
        // state changes a test reads are its own.
        m_device->SetRecording(true);
        m_device->ClearRecords();
    }
    void TearDown() override
    {
        // m_context came from this renderer and m_device from PlatformDirectX, so neither pointer
        // may be used from here on.
        m_renderer.reset();
        PlatformDirectX::Destroy();
    }
    void Quad(float x, float y, float size = 10.0f)
    {
        m_context->DrawQuad({x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}, {0, 0}, {1, 0},
                            {1, 1}, {0, 1});
    }
    std::vector<Vertex> DrawnVertices(size_t draw) const
    {
        // at() throws when there is no such draw, which fails the test instead of reading past the
        // list.
        const auto& record = m_device->GetDraws().at(draw);
        std::vector<Vertex> vertices(record.m_vertexCount);
        // The record holds raw bytes. Reading them as Vertex is right only for draws that used the
        // batch vertex layout, not for meshes with their own buffers.
        std::memcpy(vertices.data(), record.m_vertices.data(), vertices.size() * sizeof(Vertex));
        return vertices;
    }
    // The values a render state took since the records were cleared, in order.
    std::vector<uint32_t> StateWrites(uint32_t state) const
    {
        std::vector<uint32_t> values;
        for (const auto& change : m_device->GetStateChanges())
            if (change.m_state == state)
                values.push_back(change.m_value);
        return values;
    }

    // Being a member, the capture is in place before SetUp runs and outlives the renderer that
    // TearDown resets.
    KyShaderLogCapture m_log;
    std::unique_ptr<PlatformRenderer> m_renderer;
    PlatformRenderContext* m_context = nullptr;
    PlatformGfxNullDevice* m_device = nullptr;
};

TEST_F(PlatformRenderContextTest, AThousandQuadsUnderOneStateAreOneStrip)
{
    // The first quad takes 4 vertices and each later one 6, two of them for the joint: 4 + 999 * 6
    // = 5998. Nothing reaches the device before the flush.
    for (int i = 0; i < 1000; ++i)
        Quad(float(i % 100), float(i / 100));
    EXPECT_EQ(m_device->GetDrawCount(), 0u);
    EXPECT_EQ(m_context->GetBatchVertexCount(), 5998u);
    m_context->FlushBatch();
    ASSERT_EQ(m_device->GetDraws().size(), 1u);
    EXPECT_EQ(m_device->GetDraws()[0].m_primitive, uint32_t(kGfxPrimTriangleStrip));
    EXPECT_EQ(m_device->GetDraws()[0].m_vertexCount, 5998u);

    // The 1001st quad no longer fits: the full strip is drawn first.
    for (int i = 0; i < 1001; ++i)
        Quad(0, 0);
    // One draw from the flush above and one from the full strip. The quad that did not fit opens a
    // new strip, which needs no joint, hence 4 vertices.
    EXPECT_EQ(m_device->GetDraws().size(), 2u);
    EXPECT_EQ(m_context->GetBatchVertexCount(), 4u);
}

TEST_F(PlatformRenderContextTest, QuadsAreJoinedByDegenerateVerticesWithTheirColours)
{
    KyColorTransform tint;
    // Red is halved and full blue is added; the other channels keep their neutral values, so the
    // packed colours show where each part goes.
    tint.m_multiply[0] = 0.5f;
    tint.m_add[2] = 1.0f;
    m_context->PushColorTransform(tint, true);
    Quad(0, 0);
    Quad(20, 0);
    m_context->PopColorTransform();
    m_context->FlushBatch();
    const std::vector<Vertex> v = DrawnVertices(0);
    ASSERT_EQ(v.size(), 10u);
    // p0, p1, p3, p2 of each quad; the joints repeat the last and the next first vertex.
    const float xs[] = {0, 10, 0, 10, 10, 20, 20, 30, 20, 30};
    // Read with xs: entries 0 to 3 are the first quad, 4 repeats its last corner (10, 10), 5 is
    // the next quad's first corner (20, 0), and 6 to 9 are the second quad. The triangles across
    // the joint have no area and draw nothing.
    const float ys[] = {0, 0, 10, 10, 10, 0, 0, 0, 10, 10};
    for (size_t i = 0; i < v.size(); ++i)
    {
        EXPECT_EQ(v[i].m_x, xs[i]) << i;
        EXPECT_EQ(v[i].m_y, ys[i]) << i;
        // The corners were passed with z = 0; the batch writes them at depth 100.
        EXPECT_EQ(v[i].m_z, 100.0f);
        // The multiplier is packed as alpha, red, green, blue, with 0.5 becoming 0x80.
        EXPECT_EQ(v[i].m_color0, 0xFF80FFFFu);
        // The added part is signed and shifted into a byte: 0 becomes 0x80 and 1 becomes 0xFF,
        // here in the blue byte.
        EXPECT_EQ(v[i].m_color1, 0x808080FFu);
    }
    // The fourth vertex is corner p2, not p3, so it carries the texture coordinates (1, 1).
    EXPECT_EQ(v[3].m_u, 1.0f);
    EXPECT_EQ(v[3].m_v, 1.0f);
}

TEST_F(PlatformRenderContextTest, ColoursBecomeDeviceColours)
{
    // The alpha byte moves from the bottom to the top: 0xFF000002 becomes 0x02FF0000. An alpha of
    // 1 or 0 gives plain 0, whatever the colour.
    EXPECT_EQ(PlatformRenderContext::ToDeviceColor(0xFF000002u), 0x02FF0000u);
    EXPECT_EQ(PlatformRenderContext::ToDeviceColor(0x12345601u), 0u);
    EXPECT_EQ(PlatformRenderContext::ToDeviceColor(0x12345600u), 0u);
    const float c[4] = {1.2f, -0.1f, 0.5f, 1.0f};
    // Values are clamped to 0 to 1 before packing: 1.2 gives 0xFF, -0.1 gives 0 and 0.5 gives
    // 0x80. Red ends up in the top byte and alpha in the lowest, unlike in device colours.
    EXPECT_EQ(PlatformRenderContext::PackColor(c), 0xFF0080FFu);
}

TEST_F(PlatformRenderContextTest, ShapesDrawAtOnceWithTheFillShader)
{
    const Math::KyVector2 points[7] = {{0, 0}, {1, 0}, {0, 1}, {2, 2}, {3, 2}, {2, 3}, {9, 9}};
    // Every three points make a triangle, so seven points give two and the last point is left out.
    m_context->DrawPolygon(points, 7, 0xFF0000FFu);
    // Two points make no triangle, so this call adds no draw and four remain of the five calls.
    m_context->DrawPolygon(points, 2, 0xFF0000FFu);
    m_context->DrawLine({0, 0}, {5, 5}, 0x00FF00FFu);
    m_context->DrawCircle({100, 100}, 40.0f, 0xFFFFFFFFu);
    m_context->DrawCircle({100, 100}, 1000.0f, 0xFFFFFFFFu);
    const auto& draws = m_device->GetDraws();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].m_primitive, uint32_t(kGfxPrimTriangleList));
    EXPECT_EQ(draws[0].m_primitiveCount, 2u);
    EXPECT_EQ(draws[1].m_primitive, uint32_t(kGfxPrimLineList));
    EXPECT_EQ(draws[2].m_primitive, uint32_t(kGfxPrimLineStrip));
    // The number of segments grows with the radius: 20 for radius 40 and 100 for radius 1000.
    EXPECT_EQ(draws[2].m_primitiveCount, 20u);
    EXPECT_EQ(draws[3].m_primitiveCount, 100u);
    const std::vector<Vertex> line = DrawnVertices(1);
    EXPECT_EQ(line[0].m_color0, 0xFF00FF00u);
    // 0x80 in every byte is the neutral value, nothing added.
    EXPECT_EQ(line[0].m_color1, 0x80808080u);
    const std::vector<Vertex> circle = DrawnVertices(2);
    // The strip closes the circle by ending on its first point.
    EXPECT_EQ(circle.front().m_x, circle.back().m_x);
    EXPECT_EQ(draws[0].m_pixelShader, m_renderer->GetShader(1)->GetPixelShader());
    // Each shape has taken its own shader off the stack again.
    EXPECT_EQ(m_context->GetShaderDepth(), 0);
}

TEST_F(PlatformRenderContextTest, QuadsNeedAShaderWithTheQuadVertexFormat)
{
    // Shader 8 does not use the quad vertex format, so the quad is dropped before it gets into the
    // batch.
    m_context->PushShader(8);
    Quad(0, 0);
    EXPECT_EQ(m_context->GetBatchVertexCount(), 0u);
    m_context->PopShader();
    // A push that fails leaves the stack as it was. A pop to match it would then take away a
    // shader of the caller's, or, as here on an empty stack, log an underflow.
    m_context->PushShader(13);
    EXPECT_EQ(m_log.Count("invalid shader 13"), 1);
    EXPECT_EQ(m_context->GetShaderDepth(), 0);
    m_context->PopShader();
    EXPECT_EQ(m_log.Count("Stack underflow"), 1);
}

// Every helper that pushes a shader of its own pops only what it pushed: on
// a full stack, or with a shader the table does not have, the caller's
// shaders stay as they were.
TEST_F(PlatformRenderContextTest, HelpersPopOnlyTheShadersTheyPushed)
{
    // The reference table and the page loader are shared by the whole process, so the test begins
    // with a fresh table and undoes both at the end.
    KyTextureReferenceTable::DestroyInstance();
    KyTextureReferenceTable::GetInstance()->SetCapacity(16);
    KyScreenFont::SetPageLoader(&KyTestPageLoader);
    const std::vector<uint8_t> fontBytes = KyTestFontWriter().Build();
    KyScreenFont font;
    ASSERT_TRUE(font.CreateFromMemory("test", fontBytes.data(), uint32_t(fontBytes.size())));
    KyVxaShape shape;
    shape.m_vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    shape.AddColor(0xFFFFFFFFu);
    KyVxaShapeDraw fill;
    fill.m_indices = {0, 1, 2};
    shape.AddDraw(std::move(fill));
    const KySmartPointer<KyVxaMesh> mesh = KyVxaMesh::CreateFromShape(shape);
    ASSERT_TRUE(KyVxaMesh::SetRenderTypeShaders(5, 13, 13, 13, 1, 1, 0));  // a row naming a shader not in the table

    const Math::KyVector2 points[3] = {{0, 0}, {10, 0}, {0, 10}};
    const struct
    {
        const char* helper;
        std::function<void()> draw;
    } kHelpers[] = {
        {"line", [&] { m_context->DrawLine({0, 0}, {5, 5}, 0xFFFFFFFFu); }},
        {"polygon", [&] { m_context->DrawPolygon(points, 3, 0xFFFFFFFFu); }},
        {"circle", [&] { m_context->DrawCircle({20, 20}, 8.0f, 0xFFFFFFFFu); }},
        {"rectangle", [&] { KyRenderUtils::DrawRect(m_context, 0, 0, 4, 4, 0xFFFFFFFFu); }},
        {"screen font", [&] {
             font.DrawText(m_renderer.get(), m_context, 0, 0, 0xFFFFFFFFu, u"AB", 1, 1, 0, Math::KyMatrix44(), 0,
                           0);
         }},
        {"mesh", [&] { mesh->Render(0, m_context); }},
        {"mesh of render type 5", [&] {
             // Render type 5 selects the row set above, whose shader 13 cannot be pushed.
             m_context->PushRenderType(5);
             mesh->Render(0, m_context);
             m_context->PopRenderType();
         }},
    };
    // The deepest level the stack reaches; any further push fails.
    const int32_t full = PlatformRenderContext::kShaderStackSize - 1;
    for (const auto& helper : kHelpers)
    {
        SCOPED_TRACE(helper.helper);
        // The caller's shader below, and a stack filled to its top.
        for (const int32_t depth : {1, full})
        {
            SCOPED_TRACE(depth);
            // Shader 3 stands for the caller's own, at one level or at all of them.
            while (m_context->GetShaderDepth() < depth)
                m_context->PushShader(3);
            helper.draw();
            // At full depth the helper's own push fails, so a pop made regardless would leave one
            // level fewer. At depth 1 the push works and has to be undone.
            EXPECT_EQ(m_context->GetShaderDepth(), depth);
            EXPECT_EQ(m_context->GetCurrentShader(), m_renderer->GetShader(3));
            // Empties the stack so that the next depth is built up from zero.
            while (m_context->GetShaderDepth() > 0)
                m_context->PopShader();
        }
    }
    // An extra pop would also show here, as a logged underflow.
    EXPECT_EQ(m_log.Count("Stack underflow"), 0);
    KyVxaMesh::ReleaseRenderTypeShaders();
    KyScreenFont::SetPageLoader(nullptr);
    // The font lives until the end of the test, longer than the table, so its pages are released
    // while the table still exists.
    font.ReleasePages();
    KyTextureReferenceTable::DestroyInstance();
}

TEST_F(PlatformRenderContextTest, UnregisteredStencilIndicesWriteNothingAndTheStateBelowReturns)
{
    KyStencilState masked;
    masked.m_enable = 1;
    masked.m_compareFunction = kCompareAlways;
    masked.m_passOperation = kStencilOpReplace;
    masked.m_reference = 2;
    masked.m_writeMask = 0xFF;
    // The returned index, not the state itself, is what goes on the stencil stack.
    const int32_t index = m_renderer->RegisterStencilState(KyHash::Compute("test"), masked);
    m_context->PushStencilStateIndex(index);
    Quad(0, 0);
    EXPECT_EQ(StateWrites(kGfxRsStencilRef), std::vector<uint32_t>{2});
    // -1 names no registered state: the quad after it is drawn with whatever the device already
    // has, and the reference stays at 2.
    m_context->PushStencilStateIndex(-1);
    Quad(0, 0);
    EXPECT_EQ(StateWrites(kGfxRsStencilRef).size(), 1u);
    m_context->PushMask(3);  // a mask change while -1 is in force is consumed
    Quad(0, 0);
    EXPECT_FALSE(m_context->IsMaskChanged());
    EXPECT_EQ(StateWrites(kGfxRsStencilRef).size(), 1u);
    // The mask change was used up while -1 was in force, yet returning to the registered index
    // must still bring in the mask, so a second reference value is written.
    m_context->PopStencilStateIndex();
    Quad(0, 0);
    // Index 'index' again, in the masker variant with mask id 1 in the upper bits.
    EXPECT_EQ(StateWrites(kGfxRsStencilRef), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(StateWrites(kGfxRsStencilFunc).back(), uint32_t(kGfxCmpNever));
    // The pops draw nothing by themselves: four quads with a change between each two make three
    // draws, and the fourth quad is still pending.
    m_context->PopMask();
    m_context->PopStencilStateIndex();
    EXPECT_EQ(m_device->GetDraws().size(), 3u);  // each change drew the pending quad
}

TEST_F(PlatformRenderContextTest, BlendModesWriteTheirFactors)
{
    // Mode 3 subtracts the source, weighted by its alpha, from what is already drawn.
    m_context->PushColorBlendMode(3);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsSrcBlend), uint32_t(kGfxBlendSrcAlpha));
    EXPECT_EQ(m_device->GetRenderState(kGfxRsDestBlend), uint32_t(kGfxBlendOne));
    EXPECT_EQ(m_device->GetRenderState(kGfxRsBlendOp), uint32_t(kGfxBlendOpRevSubtract));
    // Mode 8 turns blending off altogether.
    m_context->PushColorBlendMode(8);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsAlphaBlendEnable), 0u);
    m_context->PushColorBlendMode(9);  // unknown: nothing written
    EXPECT_EQ(m_device->GetRenderState(kGfxRsAlphaBlendEnable), 0u);
    // Three pops for three pushes: the unknown mode took a stack level too, even though it wrote
    // nothing.
    m_context->PopColorBlendMode();
    m_context->PopColorBlendMode();
    m_context->PopColorBlendMode();
    // Back at the bottom of the stack, the default blending is written again, including the enable
    // that mode 8 had cleared.
    EXPECT_EQ(m_device->GetRenderState(kGfxRsSrcBlend), uint32_t(kGfxBlendOne));
    EXPECT_EQ(m_device->GetRenderState(kGfxRsAlphaBlendEnable), 1u);
}

TEST_F(PlatformRenderContextTest, TheSameCameraMatrixIsNotUploadedTwice)
{
    Math::KyMatrix44 matrix;
    // A value that is easy to find again: row 3 of the matrix goes to register 3, so its first
    // element is read back there.
    matrix.m[3][0] = 5.0f;
    Quad(0, 0);
    m_context->ApplyCamera(matrix);
    EXPECT_EQ(m_device->GetDraws().size(), 1u);  // the pending quad went first
    Quad(0, 0);
    // Counted after the quad, so that uploads belonging to the first camera change are already
    // included.
    const uint32_t uploads = m_device->GetVertexConstantUploads();
    m_context->ApplyCamera(matrix);
    Quad(0, 0);
    m_context->FlushBatch();
    EXPECT_EQ(m_device->GetVertexConstantUploads(), uploads);  // the first change was uploaded already
    float registers[4];
    m_device->GetVertexShaderConstantF(3, registers, 1);
    EXPECT_EQ(registers[0], 5.0f);
}

TEST_F(PlatformRenderContextTest, ScissorRectanglesMapToTheTargetViewport)
{
    KyScissorState scissor{1, 100, 50, 200, 100};
    // The viewport is half the screen's size and starts at y = 60. x runs from 100 / 2 = 50 to 300
    // / 2 = 150, and y from 60 + 50 / 2 = 85 to 60 + 150 / 2 = 135.
    const PlatformGfxRect rect = PlatformRenderContext::MapScissor(scissor, 1280, 720, {0, 60, 640, 360, 0, 1});
    EXPECT_EQ(rect, (PlatformGfxRect{50, 85, 150, 135}));
    m_context->PushScissorState(scissor);
    Quad(0, 0);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsScissorTestEnable), 1u);
    // On the full-size back buffer the scale is 1, and the width and height simply become right
    // and bottom edges.
    EXPECT_EQ(m_device->GetScissorRect(), (PlatformGfxRect{100, 50, 300, 150}));
    m_context->PopScissorState();
}

TEST_F(PlatformRenderContextTest, TexturesBindOncePerChangeWithTheirFilter)
{
    KySmartPointer<PlatformTexture> texture(new PlatformTexture(1, 1));
    const uint8_t pixel[4] = {1, 2, 3, 4};
    ASSERT_TRUE(texture->CreateTexture2d(pixel));
    texture->SetFilter(KyTexture::kFilterPoint);
    Quad(0, 0);
    EXPECT_TRUE(m_context->SetTexture(0, texture.Get()));
    // The quad queued before the change is drawn first, so it does not pick up the new texture.
    EXPECT_EQ(m_device->GetDraws().size(), 1u);
    EXPECT_EQ(m_device->GetTexture(0), texture->GetD3DTexture());
    EXPECT_EQ(m_device->GetSamplerState(0, kGfxSampMinFilter), uint32_t(kGfxFilterPoint));
    Quad(0, 0);
    // Setting the bound texture again succeeds without breaking the batch, so the draw count stays
    // at 1.
    EXPECT_TRUE(m_context->SetTexture(0, texture.Get()));
    EXPECT_EQ(m_device->GetDraws().size(), 1u);

    // A new frame empties the stages the device draws from.
    m_renderer->EndFrame(1.0f / 60.0f);
    m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
    EXPECT_EQ(m_device->GetTexture(0), 0u);
    // The context must forget its own record of the stage along with the device. Otherwise this
    // call would look like no change and the stage would stay empty.
    EXPECT_TRUE(m_context->SetTexture(0, texture.Get()));
    EXPECT_EQ(m_device->GetTexture(0), texture->GetD3DTexture());
}

TEST_F(PlatformRenderContextTest, RenderTargetsBindClearAndReturnToTheBackBuffer)
{
    KySmartPointer<PlatformRenderTarget> target(PlatformRenderTarget::Create());
    ASSERT_TRUE(target->Init(64, 64, 0, {1, 0, 0, 1}, 1.0f, 0));
    m_context->PushRenderTarget(target.Get(), true);
    // The same target may be nested; each push takes its own level and needs its own pop.
    m_context->PushRenderTarget(target.Get(), true);
    EXPECT_EQ(m_log.Count("Stack overflow"), 0);
    Quad(0, 0);
    // The device is checked for the surface and the context for the target object, as both keep
    // track of the binding.
    EXPECT_EQ(m_device->GetBoundRenderTarget(), target->GetRenderSurface());
    EXPECT_EQ(m_context->GetBoundRenderTarget(), target.Get());
    m_context->PopRenderTarget();
    m_context->PopRenderTarget();
    Quad(0, 0);
    EXPECT_EQ(m_device->GetBoundRenderTarget(), m_device->GetBackBufferSurface());
    // The back buffer is the bottom of the stack and cannot be popped; the attempt is only logged.
    m_context->PopRenderTarget();
    EXPECT_EQ(m_log.Count("Stack underflow"), 1);

    // A target pushed and popped without drawing is still cleared.
    const uint32_t clears = m_device->GetClearCount();
    m_context->PushRenderTarget(target.Get(), true);
    m_context->PopRenderTarget();
    // Exactly one clear is made although no quad was drawn, so leaving out the draw does not leave
    // old contents in the target.
    EXPECT_EQ(m_device->GetClearCount(), clears + 1);
    Quad(0, 0);
    EXPECT_EQ(m_device->GetBoundRenderTarget(), m_device->GetBackBufferSurface());
}

TEST_F(PlatformRenderContextTest, MeshesDrawFromTheirBuffersUnderTheTransformInForce)
{
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[3] = {0, 1, 2};
    PlatformVertexBuffer vb;
    PlatformIndexBuffer ib;
    ASSERT_TRUE(vb.Create(3, vertices));
    ASSERT_TRUE(ib.Create(3, indices));
    Math::KyMatrix44 identity;
    std::memset(identity.m, 0, sizeof(identity.m));
    // Every element is set here, so the camera's contribution to register 0 is known to be 1.
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    m_context->ApplyCamera(identity);
    m_context->SetTransformTop(1);
    KyFlashMatrix& matrix = m_context->GetTransformEntry(1);
    // Scale is in percent: 200 doubles the mesh and shows up as 2.0 in register 0. The reference
    // writes straight into the stack entry.
    matrix.m_scaleX = 200.0f;
    matrix.m_translateX = 7.0f;
    // The shader that quads refuse fits the mesh, whose buffer holds bare x, y, z positions.
    m_context->PushShader(8);
    m_context->DrawMesh(&vb, &ib);
    m_context->PopShader();
    m_context->SetTransformTop(0);
    EXPECT_EQ(m_device->GetIndexedDrawCount(), 1u);
    // The registers hold the camera again after the draw; the draw saw the mesh's matrix.
    float registers[4];
    m_device->GetVertexShaderConstantF(0, registers, 1);
    EXPECT_EQ(registers[0], 2.0f);
    // After DrawMesh the register still reads 2.0; it is the flush that brings back the camera's
    // 1.0.
    m_context->FlushBatch();
    m_device->GetVertexShaderConstantF(0, registers, 1);
    EXPECT_EQ(registers[0], 1.0f);
    // A top beyond the stack is limited to the last entry instead of being taken as given.
    m_context->SetTransformTop(40);
    EXPECT_EQ(m_context->GetTransformTop(), PlatformRenderContext::kTransformStackSize - 1);
    m_context->SetTransformTop(0);
}
}  // namespace
