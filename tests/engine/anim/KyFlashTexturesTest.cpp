/*
 * Tests the way images get into a flash parser and how they are decoded. The fixture writes PNG,
 * XML and vxa files to a temporary folder, lets the resource manager scan it and loads textures
 * onto a null device whose memory can be read back. The tests go through the side file with its
 * numbered images, reloading through the clip manager on its own thread and on a worker, and the
 * textures stored in a vxa file. The plain FlashBitmapTest cases need none of this and call
 * KyFlashBitmap::Decode() directly on zlib data built by Deflate().
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image_write.h>
#include <tinyxml2.h>
#include <zlib.h>

#include "engine/anim/KyFlashBitmap.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashRuntimeParser.h"
#include "engine/core/PlatformThread.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "tests/engine/anim/KyAnimTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tools/KyVxaWriter.h"

namespace
{
// Callback for the PNG writer. It appends, so the image is complete even if it is delivered in
// several pieces.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A width x height PNG of one colour.
std::vector<uint8_t> MakePng(int width, int height, uint8_t red = 200)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    // Only red and alpha are set. Green and blue keep the 0 the buffer was filled with.
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = red;
        rgba[i + 3] = 255;
    }
    std::vector<uint8_t> png;
    stbi_write_png_to_func(&AppendBytes, &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw)
{
    // compressBound() gives the worst case for the buffer. compress() then replaces the size with
    // the bytes really written, and the resize cuts the unused tail off.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

// The empty scene element matters: without one, the textures element is not read at all.
std::string SideXml(const char* textures, const char* graphics = "<graphics count=\"0\"/>")
{
    return std::string("<swf name=\"hero\"><scene/>") + textures + graphics + "</swf>";
}

// Animation pools, tables and a texture loader on the null device, with files
// the resource manager finds under "hero\...".
class FlashTexturesTest : public KyAnimTest
{
protected:
    void SetUp() override
    {
        KyAnimTest::SetUp();
        ScanProgramData();
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        KyVxaReferenceTable::GetInstance()->SetCapacity(64);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        ASSERT_NO_FATAL_FAILURE(CreateNullDeviceRenderer(64, 64, m_renderer));
        // Kept to read back the bytes that reach a texture. The pointer is borrowed from
        // PlatformDirectX and not deleted here.
        m_device = dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
        m_loader = std::make_unique<PlatformTextureLoader>(m_renderer.get());
        // The loader is set for the parser class as a whole, not for one parser, so TearDown() has
        // to reset it before the loader goes.
        KyFlashRuntimeParser::SetTextureLoader(m_loader.get());
        Write("hero/hero_00.png", MakePng(3, 5));
        Write("hero/hero_01.png", MakePng(2, 2));
        Write("hero/hero.xml", SideXml("<textures count=\"2\"/>"));
    }
    void TearDown() override
    {
        // The order goes against the dependencies. Parsers hold texture handles, so this parser
        // and the manager's go before the reference tables. The loader was built on the renderer
        // and is destroyed before it, and the device goes after both.
        m_parser.reset();
        KyFlashMovieClipMgr::DestroyInstance();
        KyFlashRuntimeParser::SetTextureLoader(nullptr);
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyTextureReferenceTable::DestroyInstance();
        m_loader.reset();
        m_renderer.reset();
        PlatformDirectX::Destroy();
        KyResourceManager::GetInstance()->ClearResources();
        KyAnimTest::TearDown();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        m_data.Write(name, bytes);
        // The resource manager finds files through its scan, so a file written in the middle of a
        // test needs a new one before it can be loaded.
        Rescan();
    }
    void Write(const std::string& name, const std::string& text)
    {
        Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void Rescan()
    {
        ScanProgramData();
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
    }
    // A file "hero" of one empty exported clip, loaded by the file manager.
    KyFlashMovieClipMgr* LoadHeroThroughTheManager()
    {
        KyVxaWriter vxa;
        KySwfTagWriter clip;
        clip.ShowFrame().End();
        vxa.m_sprites.push_back({2, 1, clip.m_bytes});
        vxa.m_exports.push_back({"hero", 2});
        Write("hero/hero.vxa", vxa.Build());
        KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::GetInstance();
        manager->LoadAnimFile("hero", "hero");
        return manager;
    }
    // An empty handle gives 0 x 0, so a missing texture shows up as a failed comparison and not as
    // a crash.
    static std::pair<uint32_t, uint32_t> SizeOf(const KyTextureHandle& handle)
    {
        const KyTexture* texture = handle.Get();
        return texture != nullptr ? std::make_pair(texture->GetWidth(), texture->GetHeight())
                                  : std::make_pair(0u, 0u);
    }

    KyTempFolder m_data;
    KyScopedFakeClock m_clock;
    std::unique_ptr<PlatformRenderer> m_renderer;
    std::unique_ptr<PlatformTextureLoader> m_loader;
    // Hides the m_parser of KyAnimTest within this fixture, so the tests below work on this
    // runtime parser. It is constructed together with the fixture, before SetUp() has set the
    // loader.
    std::unique_ptr<KyFlashRuntimeParser> m_parser = std::make_unique<KyFlashRuntimeParser>();
    PlatformGfxNullDevice* m_device = nullptr;
};

void CountListenerCall(void* user, KyFlashParser*) { ++*static_cast<int*>(user); }

TEST_F(FlashTexturesTest, SideFileTexturesFillTheirSlotsAndASecondLoadReloadsThem)
{
    int listened = 0;
    m_parser->AddTextureListener(&CountListenerCall, &listened);
    ASSERT_TRUE(m_parser->LoadTextures("hero", "hero", true));
    EXPECT_STREQ(m_parser->GetName(), "hero");
    EXPECT_EQ(m_parser->GetTextureCount(), 2u);
    EXPECT_STREQ(m_parser->GetTextureType(), "png");  // no "type": png
    ASSERT_EQ(m_parser->GetTextures().size(), 2u);
    // A copy of the handle, kept across the reload to compare ids and to look at the new image
    // through it.
    const KyTextureHandle first = m_parser->GetTextures()[0];
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_TRUE(first.Get()->IsLoaded());
    // The name is made from the folder, the file name and a two-digit index counted from 00.
    EXPECT_STREQ(first.Get()->GetName(), "hero\\hero_00.png");
    EXPECT_NE(m_parser->GetTextures()[1].Get(), nullptr);
    EXPECT_EQ(listened, 1);

    // The same side file again: the slot keeps its entry and its image is read anew.
    const auto before = SizeOf(first);
    Write("hero/hero_00.png", MakePng(4, 4));
    ASSERT_TRUE(m_parser->LoadTextures("hero", "hero", true));
    // The same id means that handles taken before the reload now show the new image, here 4 x 4
    // instead of 3 x 5.
    EXPECT_EQ(m_parser->GetTextures()[0].GetId(), first.GetId());
    ASSERT_NE(first.Get(), nullptr);  // still alive, with the new image
    EXPECT_EQ(SizeOf(first), std::make_pair(4u, 4u));
    EXPECT_NE(SizeOf(first), before);
    EXPECT_EQ(listened, 2);

    // A smaller count lets the surplus slots go.
    const uint32_t secondId = m_parser->GetTextures()[1].GetId();
    // The type is written out this time and equals the default, so slot 0 still refers to the same
    // file.
    Write("hero/hero.xml", SideXml("<textures count=\"1\" type=\"png\"/>"));
    ASSERT_TRUE(m_parser->LoadTextures("hero", "hero", false));
    ASSERT_EQ(m_parser->GetTextures().size(), 1u);
    EXPECT_EQ(m_parser->GetTextures()[0].GetId(), first.GetId());
    EXPECT_NE(secondId, 0u);
    EXPECT_FALSE(m_parser->IsDefining());
}

TEST_F(FlashTexturesTest, TextureCountsOutsideOneToNinetyNineLeaveNoTextures)
{
    m_parser->SetName("hero");
    struct Case
    {
        const char* xml;
        const char* logged;
    };
    // A missing count reads as 0 and gives the same message as an explicit one.
    const Case cases[] = {
        {"<textures count=\"0\"/>", "No textures in this file or out of range 1-99. Got: 0"},
        {"<textures count=\"100\"/>", "No textures in this file or out of range 1-99. Got: 100"},
        {"<textures count=\"-3\" type=\"dds\"/>", "No textures in this file or out of range 1-99. Got: -3"},
        {"<textures/>", "No textures in this file or out of range 1-99. Got: 0"},
    };
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.xml), tinyxml2::XML_SUCCESS);
        m_log.m_lines.clear();
        // A count out of range is logged but is no failure. The type is left empty too, even in
        // the row that names "dds".
        EXPECT_TRUE(m_parser->ParseTexturesXML("hero", doc.FirstChildElement("textures"), true)) << c.xml;
        EXPECT_EQ(m_log.Count(c.logged), 1) << c.xml;
        EXPECT_EQ(m_parser->GetTextureCount(), 0u);
        EXPECT_STREQ(m_parser->GetTextureType(), "");
    }
    // Id 0 means the table has no entry, so not even the first image was requested.
    EXPECT_EQ(KyTextureReferenceTable::GetInstance()->FindHandle("hero\\hero_00.png").GetId(), 0u);
}

TEST_F(FlashTexturesTest, BrokenSideFilesFailWithTheirMessagesAndKeepWhatLoaded)
{
    // A missing third texture: the two before it keep their slots.
    Write("hero/hero.xml", SideXml("<textures count=\"3\"/>"));
    // The folder holds only hero_00.png and hero_01.png, so index 2 is the one that fails.
    EXPECT_FALSE(m_parser->LoadTextures("hero", "hero", true));
    EXPECT_EQ(m_log.Count("Failed to load texture: hero_02.png"), 1);
    ASSERT_GE(m_parser->GetTextures().size(), 2u);
    EXPECT_NE(m_parser->GetTextures()[0].Get(), nullptr);
    EXPECT_NE(m_parser->GetTextures()[1].Get(), nullptr);
    // The defining state has to end when loading fails as well as when it succeeds.
    EXPECT_FALSE(m_parser->IsDefining());

    struct Case
    {
        std::string xml;
        bool result;
        const char* logged;
    };
    // The first two rows fail on different checks. In the first the count of 2 does not match the
    // texture nodes the parser holds, which is none. In the second there are two graphic elements,
    // while the missing count is read as 0. The last two rows succeed without loading, since a
    // file without a name or a scene is not an error.
    const std::vector<Case> cases = {
        {SideXml("<textures count=\"1\"/>", "<graphics count=\"2\"/>"), false,
         "Incorrect texture node count when rebuilding texture nodes"},
        {SideXml("<textures count=\"1\"/>", "<graphics><graphic/><graphic/></graphics>"), false,
         "We have mismatch of graphics count: Got :2 Expected: 0"},
        {"<swf name=\"hero\"><scene/><textures count=\"1\"", false,
         "KyFlashParser::ParseXML - Failed to load XML file: hero\\hero"},  // truncated
        {"<swf><scene/><textures count=\"1\"/></swf>", true, nullptr},       // no name: nothing to do
        {"<swf name=\"hero\"><textures count=\"1\"/></swf>", true, nullptr},  // no scene: no textures read
    };
    for (const Case& c : cases)
    {
        Write("hero/hero.xml", c.xml);
        m_log.m_lines.clear();
        EXPECT_EQ(m_parser->LoadTextures("hero", "hero", true), c.result) << c.xml;
        if (c.logged != nullptr)
            EXPECT_EQ(m_log.Count(c.logged), 1) << c.xml;
        else
            EXPECT_EQ(m_log.Count("Failed"), 0) << c.xml;
        EXPECT_FALSE(m_parser->IsDefining());
    }
    // The folder exists but the side file does not. This gives the same message as the truncated
    // file above, with the other name in it.
    EXPECT_FALSE(m_parser->LoadTextures("hero", "missing", true));
    EXPECT_EQ(m_log.Count("KyFlashParser::ParseXML - Failed to load XML file: hero\\missing"), 1);
}

TEST_F(FlashTexturesTest, RebuildingTextureNodesChecksBothCounts)
{
    // The count has to agree with the number of child elements and with the parser's own nodes.
    // This parser has no nodes, so only an empty element with a count of 0, given or missing, can
    // pass.
    const struct
    {
        const char* xml;
        bool result;
    } cases[] = {
        {"<graphics/>", true},
        {"<graphics count=\"0\"/>", true},
        {"<graphics count=\"1\"><graphic/></graphics>", false},  // the parser holds no texture nodes
        {"<graphics><graphic/></graphics>", false},
    };
    for (const auto& c : cases)
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.xml), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(m_parser->RebuildTextureNodes(doc.FirstChildElement("graphics")), c.result) << c.xml;
    }
}

TEST_F(FlashTexturesTest, TheManagerReloadsTheTexturesOfALoadedFile)
{
    KyFlashMovieClipMgr* manager = LoadHeroThroughTheManager();
    ASSERT_NE(manager->FindParser("hero"), nullptr);
    // hero.vxa holds one clip and no images, so the two textures found afterwards come from the
    // side file.
    manager->ReloadTextures("hero", "hero");
    ASSERT_EQ(manager->FindParser("hero")->GetTextures().size(), 2u);
    EXPECT_NE(manager->FindParser("hero")->GetTextures()[1].Get(), nullptr);
    EXPECT_EQ(manager->GetRefCount("hero"), 1);  // the reload's own reference is gone again
    manager->ReloadTextures("nobody", "hero");  // not loaded: nothing happens
    EXPECT_EQ(m_log.Count("Failed to load XML file"), 0);
}

TEST_F(FlashTexturesTest, AWorkerReloadsTheTexturesWhileItOwnsTheFile)
{
    KyFlashMovieClipMgr* manager = LoadHeroThroughTheManager();
    KyFlashRuntimeParser* parser = manager->FindParser("hero");
    ASSERT_NE(parser, nullptr);
    // As the game's texture reloader does: the worker owns the file while it
    // loads the side file's textures, then hands it back.
    bool ownedWhileLoading = false;
    // Written by the worker and read by the test only after join(), so the plain bool needs no
    // lock.
    std::thread worker([&] {
        manager->SetFileOwnerThread("hero", PlatformThread::GetCurrentThreadId(), 1);
        ownedWhileLoading = parser->IsOwnedByCurrentThread();
        manager->ReloadTextures("hero", "hero");  // off the manager's thread: waits for each texture
        manager->SetFileOwnerThread("hero", manager->GetThread(), 2);
    });
    // This thread blocks here and does nothing for the loader meanwhile, so the worker has to get
    // its textures finished without help from the manager's thread.
    worker.join();
    EXPECT_TRUE(ownedWhileLoading);
    // True on the test's thread again, because the worker's last step handed the file back to the
    // manager's thread.
    EXPECT_TRUE(parser->IsOwnedByCurrentThread());
    ASSERT_EQ(parser->GetTextures().size(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const KyTexture* texture = parser->GetTextures()[i].Get();
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), i == 0 ? "hero\\hero_00.png" : "hero\\hero_01.png");
        EXPECT_TRUE(texture->IsLoaded());
    }
}

TEST_F(FlashTexturesTest, VxaTexturesLoadEncodedOrAsRawPixels)
{
    // Encoded images (second version byte 2): a broken one is skipped, the rest load.
    KyVxaWriter encoded;
    encoded.m_versionMinor = 2;
    encoded.m_textures.push_back({"good.png", 1, 3, 5, MakePng(3, 5)});
    encoded.m_textures.push_back({"broken.png", 2, 1, 1, {0x89, 'P', 'N', 'G', 1, 2}});
    encoded.m_textures.push_back({"last.png", 3, 2, 2, MakePng(2, 2)});
    Write("enc/enc.vxa", encoded.Build());
    ASSERT_TRUE(m_parser->LoadVxa("enc", "enc", false));
    EXPECT_EQ(m_log.Count("Unable to register texture broken.png"), 1);
    // Three images are stored but only two slots exist: a skipped image leaves no gap. The
    // position in this list is therefore not the position in the file.
    ASSERT_EQ(m_parser->GetTextures().size(), 2u);
    EXPECT_STREQ(m_parser->GetTextures()[0].Get()->GetName(), "good.png");
    EXPECT_STREQ(m_parser->GetTextures()[1].Get()->GetName(), "last.png");

    // Raw pixels (second version byte 1) are stored A, R, G, B and reach the device as B, G, R, A.
    KyFlashRuntimeParser raw;
    KyVxaWriter pixels;
    pixels.m_versionMinor = 1;
    pixels.m_textures.push_back({"raw", 1, 2, 1, {0x40, 10, 20, 30, 0x80, 1, 2, 3}});
    // 2 x 2 pixels need 16 bytes and only 4 are given, so the texture is refused instead of being
    // filled up.
    pixels.m_textures.push_back({"short", 2, 2, 2, {1, 2, 3, 4}});  // fewer bytes than pixels
    Write("raw/raw.vxa", pixels.Build());
    ASSERT_TRUE(raw.LoadVxa("raw", "raw", false));
    EXPECT_EQ(m_log.Count("Unable to register texture short"), 1);
    ASSERT_EQ(raw.GetTextures().size(), 1u);
    auto* texture = dynamic_cast<PlatformTexture*>(raw.GetTextures()[0].Get());
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "raw");
    // Reads what the null device stored. The first pixel 0x40, 10, 20, 30 has to arrive there as
    // 30, 20, 10, 0x40.
    const std::vector<uint8_t>* bytes = m_device->GetResourceData(texture->GetD3DTexture());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{30, 20, 10, 0x40, 3, 2, 1, 0x80}));
}

TEST(FlashBitmapTest, DecodesColourMappedRowsPaddedToFour)
{
    // Colour table of two entries (size 1) with alpha, width 5: rows of 8 indices.
    std::vector<uint8_t> raw = {255, 0, 0, 128, 0, 0, 255, 255};
    // Five indices and three bytes of padding make a row. The padding is 9 so that it would show
    // if it were read as pixels, and the 7 in the fifth column lies beyond the two-entry table.
    const uint8_t rows[2][8] = {{0, 1, 0, 1, 7, 9, 9, 9}, {1, 1, 1, 1, 1, 9, 9, 9}};
    for (const auto& row : rows)
        raw.insert(raw.end(), row, row + 8);
    const std::vector<uint8_t> body = Deflate(raw);
    KyFlashBitmap bitmap;
    ASSERT_EQ(bitmap.Decode(body.data(), uint32_t(body.size()), 5, 2, 3, 1, true), 0);
    EXPECT_EQ(bitmap.m_rowLength, 8u);
    ASSERT_EQ(bitmap.m_pixels.size(), 10u);
    // Table entries are stored R, G, B, A while pixels are packed with alpha on top, so 255, 0, 0,
    // 128 becomes 0x80FF0000.
    EXPECT_EQ(bitmap.m_pixels[0], 0x80FF0000u);
    EXPECT_EQ(bitmap.m_pixels[1], 0xFF0000FFu);
    EXPECT_EQ(bitmap.m_pixels[4], 0xFFFFFFFFu);  // index 7 beyond the table: white
    EXPECT_EQ(bitmap.m_pixels[5], 0xFF0000FFu);  // the second row starts after the padding
    EXPECT_EQ(bitmap.m_alpha[0], 128u);

    // Without alpha the table has three bytes an entry and every colour is opaque.
    std::vector<uint8_t> opaque = {1, 2, 3, 4, 5, 6, 1, 0, 0, 0};
    const std::vector<uint8_t> opaqueBody = Deflate(opaque);
    ASSERT_EQ(bitmap.Decode(opaqueBody.data(), uint32_t(opaqueBody.size()), 2, 1, 3, 1, false), 0);
    EXPECT_EQ(bitmap.m_pixels, (std::vector<uint32_t>{0xFF040506u, 0xFF010203u}));
    EXPECT_TRUE(bitmap.m_alpha.empty());
}

TEST(FlashBitmapTest, DecodesDirectColoursWithAPaletteOfDistinctColours)
{
    // 32-bit A, R, G, B.
    const std::vector<uint8_t> argb = Deflate({255, 1, 2, 3, 128, 4, 5, 6, 255, 1, 2, 3});
    KyFlashBitmap bitmap;
    ASSERT_EQ(bitmap.Decode(argb.data(), uint32_t(argb.size()), 3, 1, 5, 0, true), 0);
    EXPECT_EQ(bitmap.m_pixels, (std::vector<uint32_t>{0xFF010203u, 0x80040506u, 0xFF010203u}));
    // The palette takes colours in the order they first appear. The third pixel repeats the first
    // and gets index 0 again, so two colours remain.
    EXPECT_EQ(bitmap.m_indices, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(bitmap.m_paletteWidth, 2u);

    // 15-bit RGB, rows padded to two pixels: pure red, then pure blue on the next row.
    const std::vector<uint8_t> rgb15 = Deflate({0x7C, 0x00, 0xAA, 0xAA, 0x00, 0x1F, 0xAA, 0xAA});
    ASSERT_EQ(bitmap.Decode(rgb15.data(), uint32_t(rgb15.size()), 1, 2, 4, 0, false), 0);
    EXPECT_EQ(bitmap.m_pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
}

TEST(FlashBitmapTest, ALargeBitmapInflatesWholeWhateverTheStepsItGrowsIn)
{
    // 640 x 300 32-bit pixels (750 KiB inflated) and the same as colour indices.
    const uint32_t width = 640, height = 300;
    std::vector<uint8_t> argb;
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < width * height; ++i)
    {
        // The product wraps at 32 bits. As the factor is odd, no two of the 192,000 pixels are
        // equal, so a block that is lost or copied to the wrong place while the buffer grows
        // cannot go unnoticed.
        const uint32_t pixel = i * 2654435761u;
        expected.push_back(pixel);
        argb.insert(argb.end(), {uint8_t(pixel >> 24), uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
    }
    const std::vector<uint8_t> body = Deflate(argb);
    KyFlashBitmap bitmap;
    ASSERT_EQ(bitmap.Decode(body.data(), uint32_t(body.size()), width, height, 5, 0, true), 0);
    EXPECT_EQ(bitmap.m_pixels, expected);

    // The table has 256 entries of three bytes: i, 255 - i and 7. The width of 640 is a multiple
    // of four, so the index rows follow without padding.
    std::vector<uint8_t> mapped;
    for (uint32_t i = 0; i < 256; ++i)
        mapped.insert(mapped.end(), {uint8_t(i), uint8_t(255 - i), 7});
    for (uint32_t i = 0; i < width * height; ++i)
        mapped.push_back(uint8_t(i * 7));
    const std::vector<uint8_t> mappedBody = Deflate(mapped);
    ASSERT_EQ(bitmap.Decode(mappedBody.data(), uint32_t(mappedBody.size()), width, height, 3, 255, false), 0);
    // Samples the start, the middle and the very last pixel. For i = 1000 the index is 7000 modulo
    // 256 = 88, which gives the colour 0xFF58A707.
    for (uint32_t i : {0u, 1u, 1000u, width * height - 1})
    {
        const uint8_t index = uint8_t(i * 7);
        EXPECT_EQ(bitmap.m_pixels[i], 0xFF000007u | uint32_t(index) << 16 | uint32_t(255 - index) << 8) << i;
    }
}

TEST(FlashBitmapTest, TruncatedCorruptOrOversizedDataIsRefusedAndNothingKept)
{
    const std::vector<uint8_t> good = Deflate({255, 1, 2, 3, 255, 4, 5, 6});
    KyFlashBitmap bitmap;
    // A good decode comes first, so the first refusal has pixels to throw away.
    ASSERT_EQ(bitmap.Decode(good.data(), uint32_t(good.size()), 2, 1, 5, 0, true), 0);

    std::vector<uint8_t> corrupt = good;
    // The low four bits of the first byte name the compression method, which is 8 for zlib.
    // Inverting them gives 7, so the header is rejected before anything is inflated.
    corrupt[0] ^= 0xFF;  // not a zlib header
    const std::vector<uint8_t> shortRows = Deflate({255, 1, 2, 3});
    // Each row breaks one thing and leaves the others as in the good call. The size 8192 x 8192 at
    // four bytes a pixel would be 256 MiB, and a width of 0 is refused rather than taken as an
    // empty image.
    const struct
    {
        const std::vector<uint8_t>* bytes;
        uint32_t size;
        uint32_t width;
        uint32_t height;
        uint32_t format;
    } cases[] = {
        {&good, uint32_t(good.size() / 2), 2, 1, 5},  // input cut off
        {&corrupt, uint32_t(corrupt.size()), 2, 1, 5},
        {&shortRows, uint32_t(shortRows.size()), 2, 1, 5},  // the stream ends before the rows do
        {&good, uint32_t(good.size()), 8192, 8192, 5},       // beyond the size limit
        {&good, uint32_t(good.size()), 0, 1, 5},
        {&good, uint32_t(good.size()), 2, 1, 6},             // no such format
    };
    for (const auto& c : cases)
    {
        // Failure is reported as -1, and the same object is used for the next row, so a refused
        // decode must not spoil the ones after it.
        EXPECT_EQ(bitmap.Decode(c.bytes->data(), c.size, c.width, c.height, c.format, 0, true), -1);
        EXPECT_FALSE(bitmap.m_decoded);
        EXPECT_TRUE(bitmap.m_pixels.empty());
    }
}
}  // namespace
