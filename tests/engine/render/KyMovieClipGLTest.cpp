/*
 * Builds a small animation file in memory, loads it through the engine's movie clip tables and
 * reads back buffer pixels to check where the clip lands and in which colours. SetUp writes the
 * file, starts the renderer and fills the tables; DrawPair then draws one frame and leaves it
 * open, so that a test reads its pixels before it calls EndFrame. The tables are singletons that
 * outlive a test, which is why TearDown destroys them. The palette group "team" ties the parts
 * together: the library, the second square and the pushed palette name it by the same text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyVxaPaletteResolver.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/PlatformRenderContext.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "engine/render/KyGLRendererTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tools/KySwfTagWriter.h"
#include "tools/KyVxaWriter.h"

namespace
{
// Pixels as ReadPixel returns them: alpha in the top byte, then red, green and blue.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Colours are written here with red first and alpha last, so #00FF00FF is opaque green. The order
// of the palettes matters: with none pushed the group gives its first one, green.
const char kTeamLibrary[] =
    "<library><config><palettegroups><palettegroup name=\"team\"><palettes>"
    "<palette name=\"green\"><colors><color>#00FF00FF</color></colors></palette>"
    "<palette name=\"blue\"><colors><color>#0000FFFF</color></colors></palette>"
    "</palettes></palettegroup></palettegroups></config></library>";

// A 10 x 10 pixel square shape: its own red, or the first colour of the
// "team" palette group.
KyVxaWriter::Shape Square(uint32_t id, bool teamColours)
{
    // Red is the low byte in this colour, the reverse of the order in kRed: 0xFF0000FF is opaque
    // red here.
    KyVxaWriter::Shape square = KyVxaWriter::Square(id, 10.0f, 0xFF0000FFu, teamColours ? "team square" : "red square");
    if (teamColours)
    {
        // The shape's own red has to go, so that its colour can come from the group alone.
        square.m_colors.clear();
        square.m_usePaletteGroup = true;
        square.m_paletteGroup = KyHash::Compute("team");
    }
    return square;
}

// The exported clip "pair": the red square 10 pixels right and down, the team
// square 40 pixels right and 10 down.
std::vector<uint8_t> BuildPair()
{
    KyVxaWriter vxa;
    vxa.m_shapes.push_back(Square(1, false));
    vxa.m_shapes.push_back(Square(2, true));
    KySwfTagWriter pair;
    KySwfTagWriter::Place red;
    red.m_depth = 1;
    red.m_characterId = 1;
    red.m_hasMatrix = true;
    red.m_translateX = 10 * 20;  // twips
    red.m_translateY = 10 * 20;
    // Copied from the red placement, so the matrix flag and the 10 pixels down carry over; depth,
    // character and x are set anew.
    KySwfTagWriter::Place team = red;
    team.m_depth = 2;
    team.m_characterId = 2;
    team.m_translateX = 40 * 20;
    pair.PlaceObject(red).PlaceObject(team).ShowFrame().End();
    vxa.m_sprites.push_back({3, 1, pair.m_bytes});
    // The export names the sprite by its id, 3, which has to differ from the shapes' 1 and 2.
    vxa.m_exports.push_back({"pair", 3});
    return vxa.Build();
}

// An animation file loaded on an OpenGL device and its clip drawn with the
// game's mesh shaders; the engine's screen is the back buffer, pixel for pixel.
class KyMovieClipGLTest : public KyGLRendererTest
{
protected:
    void SetUp() override
    {
        if (!StartDevice())
            return;
        // The shaders come from the program's data, the animation from a folder
        // of its own.
        m_data.Write("anim/pair/pair.vxa", BuildPair());
        KyResourceManager* resources = KyResourceManager::GetInstance();
        // The scan comes after the write, since it can list only files that are already there.
        resources->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        if (!StartRenderer(PixelParams()))
            return;

        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 16;
        sizes.m_graphics = 16;
        sizes.m_colorTransforms = 16;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(16);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(16);
        KyVxaReferenceTable* meshes = KyVxaReferenceTable::GetInstance();
        meshes->SetCapacity(16);
        // The size leaves out the array's closing zero byte.
        ASSERT_TRUE(meshes->GetPaletteLibrary()->LoadFromText(kTeamLibrary, sizeof(kTeamLibrary) - 1));
        KyVxaPaletteResolver::Install();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/pair", "pair");
        // Stops here if the load failed, rather than later with pixels that are merely black.
        ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("pair"));
    }
    void TearDown() override
    {
        // The handle is a member and would otherwise let go of its clip in the fixture's
        // destructor, after the tables below are gone.
        m_handle.Release();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaPaletteResolver::Uninstall();
        KyVxaReferenceTable::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        StopRenderer();
    }
    // Draws an instance of "pair" at the node position in one frame.
    void DrawPair(float x, float y, uint32_t pushPalette = 0)
    {
        KyMovieClipHandle::NewMovieClip(m_handle, "pair");
        KyMovieClipObject* node = m_handle.Get();
        ASSERT_NE(node, nullptr);
        node->SetPosition(x, y);
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        // Zero stands for no palette. The pop comes before the flush, so the shapes must take
        // their colours while the node renders, not when the batch is sent.
        if (pushPalette != 0)
            m_context->PushPalette(KyHash::Compute("team"), pushPalette);
        node->Render(m_renderer.get(), m_context);
        if (pushPalette != 0)
            m_context->PopPalette();
        // Sends the batched shapes to the device, so that pixels can be read while the frame is
        // still open.
        m_context->FlushBatch();
    }

    KyTempFolder m_data;
    KyMovieClipHandle m_handle;
};

TEST_F(KyMovieClipGLTest, AClipFromAnAnimationFileDrawsItsShapesInTheirColoursWhereItsTimelinePlacesThem)
{
    DrawPair(2, 4);
    // The red square covers 12..22 x 14..24, the team square 42..52 x 14..24.
    EXPECT_EQ(ReadPixel(*m_device, 13, 15), kRed);
    EXPECT_EQ(ReadPixel(*m_device, 21, 23), kRed);
    EXPECT_EQ(ReadPixel(*m_device, 47, 19), kGreen) << "the team group's first palette";
    // Black just outside the edges: x 11 is left of the red square, y 25 below it, x 32 in the gap
    // between 22 and 42, and x 53 right of the team square.
    EXPECT_EQ(ReadPixel(*m_device, 11, 19), kBlack);
    EXPECT_EQ(ReadPixel(*m_device, 17, 25), kBlack);
    EXPECT_EQ(ReadPixel(*m_device, 32, 19), kBlack);
    EXPECT_EQ(ReadPixel(*m_device, 53, 19), kBlack);
    m_renderer->EndFrame(1.0f / 60.0f);
}

TEST_F(KyMovieClipGLTest, APushedPaletteRecoloursOnlyTheGroupsShapes)
{
    // With the node at 0, 0 the red square covers 10..20 and the team square 40..50 across, both
    // 10..20 down; x 25 is in the gap.
    DrawPair(0, 0, KyHash::Compute("blue"));
    EXPECT_EQ(ReadPixel(*m_device, 15, 15), kRed);
    // Opaque blue in the pixel order of kRed, from the palette "blue" in place of the default
    // green.
    EXPECT_EQ(ReadPixel(*m_device, 45, 15), 0xFF0000FFu);
    EXPECT_EQ(ReadPixel(*m_device, 25, 15), kBlack);
    m_renderer->EndFrame(1.0f / 60.0f);
}
}  // namespace
