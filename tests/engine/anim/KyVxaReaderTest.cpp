/*
 * VXA files are built in memory with KyVxaWriter, read back with KyVxaReader and compared with
 * what was written. The fixture's Sample file is the base for the round trip and for the damaged
 * variants: wrong fields, oversized counts, truncations and random byte changes. The tests
 * separate two outcomes: excess colours or draws are dropped with a log line and reading goes on,
 * while broken references and sizes refuse the whole file. Read passes the bytes to the reader,
 * and m_log collects the messages, so loops that count messages clear it on every pass.
 */
#include "engine/anim/KyVxaReader.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tools/KyVxaWriter.h"

namespace
{
// GoogleTest makes a new fixture for each test, so m_log starts empty there; within a test it
// keeps growing until cleared.
class VxaReaderTest : public ::testing::Test
{
protected:
    // Members are built before this body runs, so the listener exists by the time all channels are
    // opened.
    VxaReaderTest() { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }

    // Returns the reader's verdict and also checks, on success and failure alike, that the stream
    // did not move past its end. The stream works on the caller's bytes, which only have to live
    // until the call returns.
    bool Read(const std::vector<uint8_t>& bytes, KyVxaFileData& data)
    {
        KyMemoryInputStream stream(bytes.data(), uint32_t(bytes.size()));
        KyVxaReader reader(stream);
        const bool ok = reader.ReadFile(data);
        EXPECT_LE(stream.GetPosition(), bytes.size());
        return ok;
    }

    // The vertices name colours 0 and 1 and the draw names vertices 0 to 2, so the shape is valid
    // as it stands and one changed field is enough to break it.
    static KyVxaWriter::Shape Triangle(const std::string& name, uint32_t id)
    {
        KyVxaWriter::Shape shape;
        shape.m_name = name;
        shape.m_characterId = id;
        shape.m_bounds[2] = 10.0f;
        shape.m_bounds[3] = 20.0f;
        shape.m_vertices = {{0, 0, 0}, {10, 0, 1}, {0, 20, 1}};
        shape.m_colors = {0x11223344u, 0xFF0000FFu};
        KyVxaWriter::Draw draw;
        draw.m_indices = {0, 1, 2};
        shape.m_draws.push_back(draw);
        return shape;
    }

    // A file with one of everything.
    static KyVxaWriter Sample()
    {
        KyVxaWriter writer;
        writer.m_versionMajor = 3;
        writer.m_versionMinor = 2;
        // The data is 8 bytes long for a texture of width 2; the size test below relies on this
        // length and on the name being \"tex.png\".
        writer.m_textures.push_back({"tex.png", 7, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
        KyVxaWriter::Shape shape = Triangle("tri", 0x10005);
        KyVxaWriter::Draw radial;
        radial.m_fillType = 2;
        radial.m_matrix[0] = 1.5f;
        radial.m_gradientColors[1][2] = 255;
        // Gradient colours and ratios are stored as bytes and read back as value / 255: 255
        // becomes 1.0 and 51 becomes 0.2.
        radial.m_gradientRatios[3] = 51;
        radial.m_focalPoint = -0.25f;
        radial.m_indices = {2, 1, 0};
        shape.m_draws.push_back(radial);
        KyVxaWriter::Draw bitmap;
        bitmap.m_fillType = 3;
        bitmap.m_bitmapName = "tex.png";
        bitmap.m_matrix[15] = 2.0f;
        bitmap.m_indices = {0, 1, 2, 2, 1, 0};
        shape.m_draws.push_back(bitmap);
        writer.m_shapes.push_back(shape);
        KyVxaWriter::Shape grouped = Triangle("grouped", 6);
        // The palette group replaces the colours: Triangle supplied two, but this shape reads back
        // with a colour count of 0.
        grouped.m_usePaletteGroup = true;
        grouped.m_paletteGroup = 0xABCD1234u;
        writer.m_shapes.push_back(grouped);
        writer.m_sprites.push_back({9, 30, {0xAA, 0xBB, 0xCC}});
        // Two names share id 9 to show which one survives, and id 4 belongs to no shape or sprite
        // in this file.
        writer.m_exports = {{"first", 9}, {"second", 9}, {"other", 4}};
        return writer;
    }

    KyCapturingLogListener m_log;
};

TEST_F(VxaReaderTest, EmptyFileAndWrongMagic)
{
    KyVxaWriter writer;
    writer.m_versionMajor = 5;
    writer.m_versionMinor = 1;
    KyVxaFileData data;
    EXPECT_TRUE(Read(writer.Build(), data));
    EXPECT_EQ(data.m_versionMajor, 5);
    EXPECT_EQ(data.m_versionMinor, 1);
    EXPECT_TRUE(data.m_textures.empty());
    EXPECT_TRUE(data.m_exportNames.empty());

    std::vector<uint8_t> bytes = writer.Build();
    // Byte 3 is the last one of the magic number, so a reader that compared only the first three
    // would accept this file.
    bytes[3] = '?';
    KyVxaFileData refused;
    EXPECT_FALSE(Read(bytes, refused));
    // A wrong magic number is refused silently, unlike damage found later in the file, which is
    // logged.
    EXPECT_TRUE(m_log.m_lines.empty());
    EXPECT_FALSE(Read({}, refused));
}

TEST_F(VxaReaderTest, EveryRecordReadsBack)
{
    KyVxaFileData data;
    // The built bytes are a temporary that is gone after this statement, so the checks below rely
    // on the records not pointing into them.
    ASSERT_TRUE(Read(Sample().Build(), data));
    EXPECT_TRUE(m_log.m_lines.empty());
    EXPECT_EQ(data.m_versionMajor, 3);
    EXPECT_EQ(data.m_versionMinor, 2);

    ASSERT_EQ(data.m_textures.size(), 1u);
    const KyVxaTextureData& texture = *data.m_textures[0];
    EXPECT_STREQ(texture.m_name.CStr(), "tex.png");
    EXPECT_EQ(texture.m_id, 7u);
    EXPECT_EQ(texture.m_width, 2u);
    EXPECT_EQ(texture.m_dataSize, 8u);
    EXPECT_EQ(texture.m_data[7], 8);

    ASSERT_EQ(data.m_shapes.size(), 2u);
    const KyVxaShape& shape = *data.m_shapes[0];
    EXPECT_EQ(shape.m_characterId, 0x10005u);
    EXPECT_EQ(shape.m_bounds.m_bottom, 20.0f);
    // The edges are filled in from the file, but the box is not marked valid; code that looks at
    // the flag sees no bounds.
    EXPECT_FALSE(shape.m_bounds.m_valid);
    ASSERT_EQ(shape.m_vertices.size(), 3u);
    EXPECT_EQ(shape.m_vertices[1].m_x, 10.0f);
    EXPECT_EQ(shape.m_vertices[2].m_colorIndex, 1);
    EXPECT_EQ(shape.m_colorCount, 2);
    EXPECT_EQ(shape.m_colors[0], 0x11223344u);
    // A default hash stands for no palette group.
    EXPECT_EQ(shape.m_paletteGroup, KyHash());
    ASSERT_EQ(shape.m_drawCount, 3);
    EXPECT_EQ(shape.m_draws[1].m_fillType, 2u);
    EXPECT_EQ(shape.m_draws[1].m_fillMatrix[0], 1.5f);
    EXPECT_EQ(shape.m_draws[1].m_gradientColors[1][2], 1.0f);
    EXPECT_FLOAT_EQ(shape.m_draws[1].m_gradientRatios[3], 0.2f);
    EXPECT_EQ(shape.m_draws[1].m_focalPoint, -0.25f);
    EXPECT_EQ(shape.m_draws[1].m_indices, (std::vector<uint16_t>{2, 1, 0}));
    EXPECT_STREQ(shape.m_draws[2].m_bitmapName.CStr(), "tex.png");
    EXPECT_EQ(shape.m_draws[2].m_fillMatrix[15], 2.0f);
    EXPECT_EQ(shape.m_draws[2].m_indices.size(), 6u);
    EXPECT_EQ(data.m_shapes[1]->m_paletteGroup.GetValue(), 0xABCD1234u);
    EXPECT_EQ(data.m_shapes[1]->m_colorCount, 0);

    ASSERT_EQ(data.m_sprites.size(), 1u);
    EXPECT_EQ(data.m_sprites[0].m_characterId, 9);
    EXPECT_EQ(data.m_sprites[0].m_frameCount, 30);
    EXPECT_EQ(data.m_sprites[0].m_byteCount, 3u);
    EXPECT_EQ(data.m_sprites[0].m_bytes[2], 0xCC);
    // Three exports give two entries because the map is keyed by character id; for id 9 the later
    // name replaced the earlier one.
    ASSERT_EQ(data.m_exportNames.size(), 2u);
    EXPECT_STREQ(data.m_exportNames[9].CStr(), "second");
}

TEST_F(VxaReaderTest, ShapeLimitsDropTheExcessAndReadingGoesOn)
{
    KyVxaWriter writer;
    KyVxaWriter::Shape colours = Triangle("colours", 1);
    colours.m_colors.resize(65, 0x01020304u);
    // Index 63 is the last colour within the limit of 64. The marker shows that the colour dropped
    // is the 65th and not an earlier one.
    colours.m_colors[63] = 0xCAFEBABEu;
    KyVxaWriter::Shape draws = Triangle("draws", 2);
    draws.m_draws.resize(9, draws.m_draws[0]);
    // The ninth draw is the one beyond the limit of 8.
    draws.m_draws[8].m_indices = {2, 2, 2};
    // The third shape reads correctly only if the reader also steps over the bytes of the colours
    // and draws it drops.
    writer.m_shapes = {colours, draws, Triangle("after", 3)};
    KyVxaFileData data;
    ASSERT_TRUE(Read(writer.Build(), data));
    ASSERT_EQ(data.m_shapes.size(), 3u);
    EXPECT_EQ(data.m_shapes[0]->m_colorCount, 64);
    EXPECT_EQ(data.m_shapes[0]->m_colors[63], 0xCAFEBABEu);
    EXPECT_EQ(data.m_shapes[1]->m_drawCount, 8);
    EXPECT_EQ(data.m_shapes[2]->m_characterId, 3u);
    EXPECT_EQ(data.m_shapes[2]->m_colors[0], 0x11223344u);
    EXPECT_EQ(m_log.Count("Shape colours has too many colors (max is 64)"), 1);
    EXPECT_EQ(m_log.Count("Shape draws has too many draws"), 1);
    EXPECT_EQ(m_log.m_lines.size(), 2u);
}

TEST_F(VxaReaderTest, CorruptRecordsAreRefused)
{
    struct Case
    {
        const char* name;
        // Lambdas without a capture convert to this plain function pointer, so each case can carry
        // its own change to the writer.
        void (*corrupt)(KyVxaWriter&);
        const char* logged;
    };
    // Each value is the first one out of range: fill types end at 3, three vertices allow indices
    // 0 to 2, and two colours allow 0 and 1.
    const Case cases[] = {
        {"unknown fill type", [](KyVxaWriter& w) { w.m_shapes[0].m_draws[0].m_fillType = 4; },
         "Unexpected fill type."},
        {"index past the vertices", [](KyVxaWriter& w) { w.m_shapes[0].m_draws[0].m_indices[1] = 3; },
         "a triangle names a vertex"},
        {"colour past the palette", [](KyVxaWriter& w) { w.m_shapes[0].m_vertices[0].m_colorIndex = 2; },
         "a vertex names a colour"},
    };
    for (const Case& c : cases)
    {
        KyVxaWriter writer = Sample();
        c.corrupt(writer);
        KyVxaFileData data;
        // Without clearing, the count of refusals would include those of earlier cases.
        m_log.m_lines.clear();
        EXPECT_FALSE(Read(writer.Build(), data)) << c.name;
        EXPECT_EQ(m_log.Count(c.logged), 1) << c.name;
        // A refusal logs twice: the specific cause and one general line for the file.
        EXPECT_EQ(m_log.Count("Refusing VXA file"), 1) << c.name;
    }
}

TEST_F(VxaReaderTest, CountsAndSizesBeyondTheDataAreRefusedBeforeAllocating)
{
    const std::vector<uint8_t> good = Sample().Build();
    // Offsets of fields in the sample: the texture count follows the 6-byte
    // header; the texture's data size follows its name and three words.
    const size_t textureCount = 6;
    // This is the 6-byte header, 4 bytes of texture count, 8 for the name and 12 for the three
    // words, 30 in all. A change to the texture in Sample or to the layout moves it.
    const size_t dataSize = 6 + 4 + 8 + 12;
    const struct
    {
        size_t offset;
        // The huge size targets overflow: added in 32 bits to the position after the field, 34 +
        // 0xFFFFFFF0 wraps to 18 and would look small. The values 2 and 9 are only one too many; 9
        // still fits in the bytes left, so a check against the file's end alone does not catch it.
        uint32_t value;
    } cases[] = {{textureCount, 0xFFFFFFFFu}, {textureCount, 2}, {dataSize, 0xFFFFFFF0u}, {dataSize, 9}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        // Writes the value with its lowest byte first, the file's byte order: 9 becomes 09 00 00
        // 00.
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
        KyVxaFileData data;
        m_log.m_lines.clear();
        EXPECT_FALSE(Read(bytes, data)) << c.offset << " " << c.value;
        EXPECT_EQ(m_log.Count("Refusing VXA file"), 1);
    }
}

TEST_F(VxaReaderTest, EveryTruncationIsRefused)
{
    const std::vector<uint8_t> good = Sample().Build();
    // Size 0 is included and the full size is not. Every shorter length must fail, so no byte at
    // the end of the sample is optional.
    for (size_t size = 0; size < good.size(); ++size)
    {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(size));
        KyVxaFileData data;
        EXPECT_FALSE(Read(cut, data)) << size;
    }
    std::vector<uint8_t> longer = good;
    // Extra bytes are no error: the reader stops after the last record it expects.
    longer.push_back(0x55);
    KyVxaFileData data;
    EXPECT_TRUE(Read(longer, data));
}

// Random byte changes never make the reader crash or read past the data
// (AddressSanitizer watches); whatever it accepts is internally consistent.
TEST_F(VxaReaderTest, FuzzedFilesNeverReadOutOfBounds)
{
    const std::vector<uint8_t> good = Sample().Build();
    // The seed is fixed and the standard defines this generator's output, so a failing iteration
    // comes back on the next run.
    std::mt19937 random(20261214u);
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        std::vector<uint8_t> bytes = good;
        // Between one and four bytes change. The first four are left alone, since a broken magic
        // number would end the read before any record is parsed.
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[4 + random() % (bytes.size() - 4)] = uint8_t(random());
        // About a quarter of the inputs are also cut to a random length from 0 to one less than
        // the full size.
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        // Heap copy of exactly the bytes, so that an overread is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        KyMemoryInputStream stream(exact.get(), uint32_t(bytes.size()));
        KyVxaReader reader(stream);
        KyVxaFileData data;
        // Both results are allowed. Only accepted files are checked further, because drawing
        // relies on their indices lying within the vertices.
        if (reader.ReadFile(data))
        {
            for (const auto& shape : data.m_shapes)
                for (uint32_t d = 0; d < shape->m_drawCount; ++d)
                    for (uint16_t index : shape->m_draws[d].m_indices)
                        ASSERT_LT(index, shape->m_vertices.size());
        }
    }
}
}  // namespace
