/*
 * Creates shaders on a null device and follows their constants from a name to the device's
 * registers. A test makes a shader from a table index or its own definition, sets constants by
 * name hash into the shader's buffers, and Apply sends those buffers to the device, where they are
 * read back. Some constants are registered by a static callback, which the fixture installs before
 * shaders are created and puts back afterwards. Failures are checked against the exact captured
 * log lines, so an additional message fails a test too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyShaderDefinition.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/PlatformShader.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "engine/render/KyShaderTestSupport.h"

namespace
{
// Shaders are locals of the test bodies, so they are destroyed before m_device, a member that
// lives as long as the fixture.
class KyShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScanProgramData();
        m_previousCallback = PlatformShader::GetConstantRegistrationCallback();
        // Has to happen before CreateShader, which sizes the constant buffers: without the
        // callback, shader 12 gets a vertex buffer of 0 bytes.
        PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);
    }
    void TearDown() override { PlatformShader::SetConstantRegistrationCallback(m_previousCallback); }

    // The game's shader of the index, created on the null device.
    std::unique_ptr<PlatformShader> Create(uint32_t index)
    {
        auto shader = std::make_unique<PlatformShader>();
        shader->CreateShader(KyShaderTable::GetGameDefinitions()[index], &m_device);
        return shader;
    }
    // For definitions that are not in the game's table. The shader is returned even when creation
    // failed, so that a test can see how far it got.
    std::unique_ptr<PlatformShader> Create(const KyShaderDefinition& definition)
    {
        auto shader = std::make_unique<PlatformShader>();
        shader->CreateShader(definition, &m_device);
        return shader;
    }

    PlatformGfxNullDevice m_device{PlatformGfxPresentParams()};
    PlatformShader::ConstantRegistrationCallback m_previousCallback = nullptr;
};

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives an
// empty vector and no error.
std::vector<uint8_t> ReadDataFile(const std::string& relative)
{
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST_F(KyShaderTest, TheGameTableGivesEachShaderItsLayoutAndConstantBuffers)
{
    struct Expected
    {
        uint32_t stride;
        // Both sizes count bytes. A constant register holds four floats, 16 bytes, so the 1024 of
        // shaders 8 and 12 is the palette of 64 registers.
        uint32_t vertexBytes;
        uint32_t pixelBytes;
    };
    // Index by index: 0, 1 and 3 have no constants; 9's gNumGradients ends at
    // 9 x 16 + 16 = 160 bytes; 12 takes its constants from the game's callback.
    const Expected expected[KyShaderTable::kGameShaderCount] = {
        {28, 0, 0},  {28, 0, 0},   {28, 0, 32}, {28, 0, 0},  {28, 0, 16}, {28, 0, 16},    {28, 0, 32},
        {28, 0, 32}, {12, 1024, 0}, {12, 0, 160}, {12, 0, 64}, {28, 0, 16}, {12, 1024, 16},
    };
    KyShaderLogCapture log;
    for (uint32_t index = 0; index < KyShaderTable::kGameShaderCount; ++index)
    {
        SCOPED_TRACE(index);
        std::unique_ptr<PlatformShader> shader = Create(index);
        EXPECT_EQ(shader->GetIndex(), int32_t(index));
        EXPECT_NE(shader->GetVertexShader(), 0u);
        EXPECT_NE(shader->GetPixelShader(), 0u);
        EXPECT_NE(shader->GetVertexDeclaration(), 0u);
        EXPECT_EQ(shader->GetVertexStride(), expected[index].stride);
        EXPECT_EQ(shader->GetVertexConstantSize(), expected[index].vertexBytes);
        EXPECT_EQ(shader->GetPixelConstantSize(), expected[index].pixelBytes);
    }
    EXPECT_TRUE(log.Texts(kLogError).empty());

    // The device gets the files' bytes as they are.
    std::unique_ptr<PlatformShader> sprite = Create(0);
    EXPECT_EQ(*m_device.GetShaderCode(sprite->GetPixelShader()), ReadDataFile("shaders/PixelSprite.xpu"));
}

TEST_F(KyShaderTest, ConstantsAreSetByNameWithinTheirRegisteredSize)
{
    std::unique_ptr<PlatformShader> gradient = Create(9);
    const float values[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_TRUE(gradient->SetVectorArray(KyHash::Compute("gGradientColors"), 4, values));
    // Four vectors fill registers 5 to 8. A fifth would run into register 9, where gNumGradients
    // lies, so the call is refused as a whole; the 0 read from register 9 below shows that no part
    // of it was written.
    EXPECT_FALSE(gradient->SetVectorArray(KyHash::Compute("gGradientColors"), 5, values));
    // A matrix needs 64 bytes, more than this constant has registered. The single vector in the
    // next call fits.
    EXPECT_FALSE(gradient->SetMatrix(KyHash::Compute("gGradientRatios"), values));
    EXPECT_TRUE(gradient->SetVector(KyHash::Compute("gGradientRatios"), values + 16));
    // gPalette belongs to other shaders; a name this one has not registered returns false.
    EXPECT_FALSE(gradient->SetVector(KyHash::Compute("gPalette"), values));
    EXPECT_TRUE(gradient->AreConstantsDirty());

    // Bytes land at register x 16: colours from register 5, ratios at 4.
    const float* pixel = gradient->GetPixelConstants();
    EXPECT_EQ(pixel[5 * 4], 1.0f);
    EXPECT_EQ(pixel[9 * 4 - 1], 16.0f);
    EXPECT_EQ(pixel[4 * 4], 17.0f);
    EXPECT_EQ(pixel[9 * 4], 0.0f);

    // Apply sends the whole buffer once, from the pixel base register.
    gradient->Apply(&m_device);
    EXPECT_FALSE(gradient->AreConstantsDirty());
    EXPECT_EQ(m_device.GetPixelConstantUploads(), 1u);
    EXPECT_EQ(m_device.GetVertexConstantUploads(), 0u);
    float uploaded[4] = {};
    m_device.GetPixelShaderConstantF(PlatformShader::kDefaultPixelBaseRegister + 5, uploaded, 1);
    EXPECT_EQ(uploaded[0], 1.0f);
    EXPECT_EQ(m_device.GetBoundPixelShader(), gradient->GetPixelShader());
    EXPECT_EQ(m_device.GetBoundVertexDeclaration(), gradient->GetVertexDeclaration());
    // Nothing was set since the last Apply, so the constants are not sent a second time.
    gradient->Apply(&m_device);
    EXPECT_EQ(m_device.GetPixelConstantUploads(), 1u);

    // The palette goes to the vertex stage from register 6.
    std::unique_ptr<PlatformShader> palette = Create(8);
    std::vector<float> colours(64 * 4, 0.5f);
    EXPECT_TRUE(palette->SetVectorArray(KyHash::Compute("gPalette"), 64, colours.data()));
    palette->Apply(&m_device);
    // Base + 63 is the last of the 64 palette entries and base - 1 lies just before the first.
    // uploaded still holds 0.5 when the second read starts, so the 0 has to come from the device.
    m_device.GetVertexShaderConstantF(PlatformShader::kDefaultVertexBaseRegister + 63, uploaded, 1);
    EXPECT_EQ(uploaded[3], 0.5f);
    m_device.GetVertexShaderConstantF(PlatformShader::kDefaultVertexBaseRegister - 1, uploaded, 1);
    EXPECT_EQ(uploaded[3], 0.0f);
}

TEST_F(KyShaderTest, TheFirstRegistrationOfANameWinsAndLateOnesFindNoRoom)
{
    std::unique_ptr<PlatformShader> debug = Create(11);
    // Creation has already registered this name, so the other register, size and stage given here
    // are all ignored.
    debug->RegisterConstant(KyHash::Compute("gDebugVals0"), 7, 64, KyShader::kStageVertex);
    const KyShaderConstant* constant = debug->FindConstant(KyHash::Compute("gDebugVals0"));
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_register, 0u);
    EXPECT_EQ(constant->m_size, 16u);
    EXPECT_EQ(constant->m_stage, uint32_t(KyShader::kStagePixel));

    // Registered after the buffers were sized: refused rather than written
    // past the buffer.
    const float matrix[16] = {};
    // Register 3 with 64 bytes would end at 3 x 16 + 64 = 112, far beyond the 16-byte pixel buffer
    // that creation made for this shader.
    debug->RegisterConstant(KyHash::Compute("gLate"), 3, 64, KyShader::kStagePixel);
    EXPECT_FALSE(debug->SetMatrix(KyHash::Compute("gLate"), matrix));
    // A stage that is neither vertex nor pixel writes nothing but counts as set.
    debug->RegisterConstant(KyHash::Compute("gOther"), 0, 16, 5);
    EXPECT_TRUE(debug->SetVector(KyHash::Compute("gOther"), matrix));
}

TEST_F(KyShaderTest, VertexFormatFlagsPickTheFirstLayoutWhoseBitsAreAllSet)
{
    KyShaderLogCapture log;
    // The bits of a smaller layout are set in 0x1F as well, so the order of the layouts decides:
    // the 32-byte one has to be tried before the 16-byte one that 0x07 picks. Two texture
    // coordinates of 8 bytes each make up the difference.
    const KyShaderDefinition twoTexCoords{20, 0x1F, "VertexGeneric.xvu", "PixelSprite.xpu", 0, 0};
    std::unique_ptr<PlatformShader> shader = Create(twoTexCoords);
    EXPECT_EQ(shader->GetVertexStride(), 32u);
    const std::vector<PlatformGfxVertexElement>* elements = m_device.GetDeclaration(shader->GetVertexDeclaration());
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->size(), 4u);
    EXPECT_EQ((*elements)[3].m_usage, kGfxUsageTexCoord);
    EXPECT_EQ((*elements)[3].m_usageIndex, 1u);
    EXPECT_EQ((*elements)[1].m_type, kGfxDeclColor);

    const KyShaderDefinition colourOnly{21, 0x07, "VertexGeneric.xvu", "PixelSprite.xpu", 0, 0};
    EXPECT_EQ(Create(colourOnly)->GetVertexStride(), 16u);

    const KyShaderDefinition unknown{22, 0x10, "VertexGeneric.xvu", "PixelSprite.xpu", 0, 0};
    std::unique_ptr<PlatformShader> none = Create(unknown);
    // A format without a layout costs the shader its declaration, but its pixel shader is still
    // created.
    EXPECT_EQ(none->GetVertexDeclaration(), 0u);
    EXPECT_NE(none->GetPixelShader(), 0u);
    // The log covers the whole test, so this exact match also shows that the first two definitions
    // logged no error.
    EXPECT_EQ(log.Texts(kLogError), std::vector<std::string>{"unrecognized vertex stream"});
}

TEST_F(KyShaderTest, MissingFilesAreReportedAndStopTheShader)
{
    KyShaderLogCapture log;
    const KyShaderDefinition missingVertex{3, 0x0F, "Missing.xvu", "PixelCopy.xpu", 0, 0};
    std::unique_ptr<PlatformShader> shader = Create(missingVertex);
    EXPECT_EQ(log.Texts(kLogError),
              (std::vector<std::string>{"File <Missing.xvu> not found", "Failed to register shader Missing.xvu",
                                        "LoadVertexShader() failed for 'Missing.xvu'"}));
    // The vertex file comes first and its failure ends the creation, so no pixel shader was made
    // although PixelCopy.xpu was named.
    EXPECT_EQ(m_device.GetResourceCount(PlatformGfxNullDevice::kPixelShader), 0u);
    EXPECT_EQ(shader->GetVertexDeclaration(), 0u);
    // A shader that cannot draw still applies without harm.
    shader->Apply(&m_device);

    log.m_lines.clear();
    Create(KyShaderDefinition{3, 0x0F, "VertexGeneric.xvu", "Missing.xpu", 0, 0});
    EXPECT_EQ(log.Texts(kLogError),
              (std::vector<std::string>{"File <Missing.xpu> not found", "Failed to register shader Missing.xpu",
                                        "LoadPixelShader() failed for 'Missing.xpu'"}));

    log.m_lines.clear();
    // An unusable name on either side is refused before a file is looked for: there is one line
    // with the shader's index and no "not found" message.
    Create(KyShaderDefinition{4, 0x0F, "", "PixelCopy.xpu", 0, 0});
    Create(KyShaderDefinition{5, 0x0F, "VertexGeneric.xvu", nullptr, 0, 0});
    EXPECT_EQ(log.Texts(kLogError),
              (std::vector<std::string>{"invalid shader files for 4", "invalid shader files for 5"}));
}

TEST_F(KyShaderTest, TheGamesCallbackDeclaresTheConstantsOfItsOwnShaders)
{
    PlatformShader::SetConstantRegistrationCallback(nullptr);
    EXPECT_EQ(Create(12)->GetVertexConstantSize(), 0u);  // usable without constants

    PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);
    PlatformShader shader;
    // The callback returns false for a shader that is not its own and registers nothing on it. It
    // does know 13, although the game's table ends at index 12.
    EXPECT_FALSE(KyVxaMesh::DeclareShaderConstants(9, &shader));
    EXPECT_TRUE(shader.GetConstants().empty());
    EXPECT_TRUE(KyVxaMesh::DeclareShaderConstants(13, &shader));
    ASSERT_NE(shader.FindConstant(KyHash::Compute("gExperimentParams")), nullptr);
    EXPECT_EQ(shader.FindConstant(KyHash::Compute("gPalette"))->m_size, 1024u);
    EXPECT_EQ(shader.FindConstant(KyHash::Compute("gDissolveParams")), nullptr);
}
