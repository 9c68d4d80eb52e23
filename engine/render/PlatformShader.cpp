/*
 * Loads a vertex and pixel shader pair, derives the vertex layout from format flags, and keeps
 * shadow copies of the shader constants in memory until the shader is bound. CreateShader runs the
 * whole build in a fixed order: both programs, the vertex declaration, the constant registrations,
 * then the sizing of the two float buffers from those registrations. After that the Set functions
 * look a constant up by name hash and write through WriteConstant into its stage's buffer, marking
 * the shader dirty. Apply uploads dirty buffers to the device and binds the three device objects,
 * which the destructor releases.
 */
#include "engine/render/PlatformShader.h"

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyShaderDefinition.h"
#include "engine/resource/KyByteBuffer.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/gfx/PlatformGfxDevice.h"

namespace
{
// The vertex layouts, in the order the format flags are tested.
struct VertexLayout
{
    // Every one of these bits must be set in the shader's vertex format for the layout to match;
    // extra bits in the format do not prevent a match.
    uint32_t m_flags;
    // Bytes per vertex, equal to the end of the last element: in the 0x1B layout the second
    // texture coordinate starts at 24 and takes 8, giving 32.
    uint32_t m_stride;
    uint32_t m_elementCount;
    PlatformGfxVertexElement m_elements[4];
    bool m_twoTexCoord;  // names the layout in the failure message
};

constexpr PlatformGfxVertexElement Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t usageIndex)
{
    return PlatformGfxVertexElement{0, offset, type, 0, usage, usageIndex};
}

// Order matters because the first match wins. Format 0x0B fails 0x1B and 0x0F and lands on the
// 24-byte layout, while 0x1F already matches 0x1B. With 0x03 at the front, each of the richer
// formats containing those bits would get the 16-byte layout and lose its texture coordinates.
const VertexLayout kVertexLayouts[] = {
    {0x1B,
     32,
     4,
     {Element(0, kGfxDeclFloat3, kGfxUsagePosition, 0), Element(12, kGfxDeclColor, kGfxUsageColor, 0),
      Element(16, kGfxDeclFloat2, kGfxUsageTexCoord, 0), Element(24, kGfxDeclFloat2, kGfxUsageTexCoord, 1)},
     true},
    {0x0F,
     28,
     4,
     {Element(0, kGfxDeclFloat3, kGfxUsagePosition, 0), Element(12, kGfxDeclColor, kGfxUsageColor, 0),
      Element(16, kGfxDeclFloat2, kGfxUsageTexCoord, 0), Element(24, kGfxDeclColor, kGfxUsageColor, 1)},
     true},
    {0x0B,
     24,
     3,
     {Element(0, kGfxDeclFloat3, kGfxUsagePosition, 0), Element(12, kGfxDeclColor, kGfxUsageColor, 0),
      Element(16, kGfxDeclFloat2, kGfxUsageTexCoord, 0)},
     false},
    {0x03, 16, 2, {Element(0, kGfxDeclFloat3, kGfxUsagePosition, 0), Element(12, kGfxDeclColor, kGfxUsageColor, 0)},
     false},
    {0x60,
     12,
     2,
     {Element(0, kGfxDeclFloat2, kGfxUsagePosition, 0), Element(8, kGfxDeclFloat1, kGfxUsageTexCoord, 0)},
     false},
};

// A built-in constant: name, stage, register relative to the stage's base, bytes.
struct BuiltInConstant
{
    const char* m_name;
    uint32_t m_stage;
    uint32_t m_register;
    uint32_t m_size;
};

constexpr uint32_t kVertex = KyShader::kStageVertex;
constexpr uint32_t kPixel = KyShader::kStagePixel;

const BuiltInConstant kScreenFont[] = {{"gScreenFontVals", kPixel, 0, 16}, {"gScreenFontOutlineColor", kPixel, 1, 16}};
const BuiltInConstant kGaussianBlur[] = {{"gGaussianBlurVals", kPixel, 0, 16}};
const BuiltInConstant kFinalCombine[] = {{"gFinalCombineVals", kPixel, 0, 16}, {"gFinalCombineVals2", kPixel, 1, 16}};
const BuiltInConstant kFxaa[] = {{"gFxaaVals", kPixel, 0, 16}, {"gFxaaVals2", kPixel, 1, 16}};
const BuiltInConstant kVxaColor[] = {{"gPalette", kVertex, 0, 1024}};
// Registers hold 16 bytes each, so the 64-byte matrix fills 0 to 3, the ratios 4, the colours 5 to
// 8 and the count 9. Changing a size means moving the registers after it.
const BuiltInConstant kVxaGradient[] = {{"gGradientMatrix", kPixel, 0, 64},
                                        {"gGradientRatios", kPixel, 4, 16},
                                        {"gGradientColors", kPixel, 5, 64},
                                        {"gNumGradients", kPixel, 9, 16}};
const BuiltInConstant kVxaTexture[] = {{"gGradientMatrix", kPixel, 0, 64}};
const BuiltInConstant kDebug[] = {{"gDebugVals0", kPixel, 0, 16}};

struct BuiltInEntry
{
    const BuiltInConstant* m_constants;
    uint32_t m_count;
};

// Takes the count from the array's type, so adding a constant to a list needs no second edit. Only
// the pointer is kept, which works because the lists have static lifetime.
template <size_t N>
constexpr BuiltInEntry Entry(const BuiltInConstant (&constants)[N])
{
    return BuiltInEntry{constants, uint32_t(N)};
}

// Indices 0-11 of the game's table; 0, 1 and 3 have no constants.
const BuiltInEntry kBuiltIn[] = {
    {nullptr, 0},         {nullptr, 0},        Entry(kScreenFont),  {nullptr, 0},
    Entry(kGaussianBlur), Entry(kGaussianBlur), Entry(kFinalCombine), Entry(kFxaa),
    Entry(kVxaColor),     Entry(kVxaGradient), Entry(kVxaTexture),  Entry(kDebug),
};
constexpr int32_t kBuiltInCount = int32_t(sizeof(kBuiltIn) / sizeof(kBuiltIn[0]));
}  // namespace

PlatformShader::~PlatformShader()
{
    // The device is set in CreateShader, so a shader that was never built has nothing to release.
    // The device must outlive a shader that holds one.
    if (m_device == nullptr)
        return;
    // A build that stopped halfway leaves the later ids at 0, and those are skipped.
    for (PlatformGfxId id : {m_pixelShader, m_vertexShader, m_vertexDeclaration})
        if (id != 0)
            m_device->ReleaseResource(id);
}

// Fills the caller's buffer with the file's bytes. An invalid name hash and a failed load end in
// the same log line and false.
bool PlatformShader::RegisterShader(const char* fileName, KyByteBuffer& buffer)
{
    const KyHash hash = KyResourceManager::CalculateResourceNameHash("shaders", fileName, nullptr);
    if (!hash.IsValid() || !KyResourceManager::GetInstance()->LoadResourceAsBinary(hash, buffer))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformShader::RegisterShader", "File <%s> not found",
              fileName ? fileName : "");
        return false;
    }
    return true;
}

bool PlatformShader::LoadVertexShader(const char* fileName)
{
    const char* function = "PlatformShader::LoadVertexShader";
    KyByteBuffer bytes;
    if (!RegisterShader(fileName, bytes))
    {
        KyLog(kLogError, g_logChannelStartup, function, "Failed to register shader %s", fileName);
        return false;
    }
    const PlatformGfxResult result = m_device->CreateVertexShader(bytes.GetData(), bytes.GetSize(), m_vertexShader);
    // Freed before the result is tested, so the success and failure paths both give the file's
    // memory back.
    bytes.Free();
    if (result != kGfxOk)
    {
        KyLog(kLogError, g_logChannelStartup, function, "Failed to create vertex shader %s", fileName);
        KyLog(kLogError, g_logChannelStartup, function, "%s", m_device->GetLastErrorText().c_str());
        return false;
    }
    return true;
}

bool PlatformShader::LoadPixelShader(const char* fileName)
{
    const char* function = "PlatformShader::LoadPixelShader";
    KyByteBuffer bytes;
    if (!RegisterShader(fileName, bytes))
    {
        KyLog(kLogError, g_logChannelStartup, function, "Failed to register shader %s", fileName);
        return false;
    }
    const PlatformGfxResult result = m_device->CreatePixelShader(bytes.GetData(), bytes.GetSize(), m_pixelShader);
    bytes.Free();
    if (result != kGfxOk)
    {
        KyLog(kLogError, g_logChannelStartup, function, "Failed to create pixel shader %s", fileName);
        KyLog(kLogError, g_logChannelStartup, function, "%s", m_device->GetLastErrorText().c_str());
        return false;
    }
    return true;
}

bool PlatformShader::CreateVertexDeclaration()
{
    const char* function = "PlatformShader::CreateShader";
    for (const VertexLayout& layout : kVertexLayouts)
    {
        if ((m_vertexFormat & layout.m_flags) != layout.m_flags)
            continue;
        // A failure here ends the search; no simpler layout is tried in its place. The stride is
        // stored only once the declaration exists.
        if (m_device->CreateVertexDeclaration(layout.m_elements, layout.m_elementCount, m_vertexDeclaration) !=
            kGfxOk)
        {
            KyLog(kLogError, g_logChannelDefault, function,
                  layout.m_twoTexCoord ? "CreateVertexDeclaration() on TwoTexCoord failed"
                                       : "CreateVertexDeclaration() on OneTexCoord failed");
            return false;
        }
        m_vertexStride = layout.m_stride;
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, function, "unrecognized vertex stream");
    return false;
}

bool PlatformShader::RegisterBuiltInConstants()
{
    // False means the index lies outside the table, which sends CreateShader on to the callback.
    // Indices 0, 1 and 3 return true with nothing registered, so the callback is not asked about
    // them. The index was converted from the definition's value to signed, hence the test below
    // zero.
    if (m_index < 0 || m_index >= kBuiltInCount)
        return false;
    const BuiltInEntry& entry = kBuiltIn[m_index];
    for (uint32_t i = 0; i < entry.m_count; ++i)
    {
        const BuiltInConstant& constant = entry.m_constants[i];
        RegisterConstant(KyHash::Compute(constant.m_name), constant.m_register, constant.m_size, constant.m_stage);
    }
    return true;
}

void PlatformShader::SizeConstantBuffers()
{
    uint32_t vertexEnd = 0;
    uint32_t pixelEnd = 0;
    for (const auto& entry : m_constants)
    {
        const KyShaderConstant& constant = entry.second;
        // End of the constant in bytes from its stage's base. For the gradient shader the furthest
        // is gNumGradients: 9 * 16 + 16 = 160, which makes 10 registers or 40 floats.
        const uint32_t end = constant.m_register * 16 + constant.m_size;
        if (constant.m_stage == kStageVertex && end > vertexEnd)
            vertexEnd = end;
        else if (constant.m_stage == kStagePixel && end > pixelEnd)
            pixelEnd = end;
    }
    // Whole registers, zero-filled.
    m_vertexConstants.assign((vertexEnd + 15) / 16 * 4, 0.0f);
    // The division rounds up to whole registers before multiplying by four floats: 20 bytes would
    // give 2 registers and 8 floats. A stage without constants gets an empty buffer, which Apply
    // skips.
    m_pixelConstants.assign((pixelEnd + 15) / 16 * 4, 0.0f);
    m_vertexConstantSize = vertexEnd;
    m_pixelConstantSize = pixelEnd;
}

// Returns nothing, so a failed build shows only in the log and in the members left unset. Each
// step stops the build on failure, and objects already created stay with the shader until its
// destructor.
void PlatformShader::CreateShader(const KyShaderDefinition& definition, PlatformGfxDevice* device)
{
    const char* function = "PlatformShader::CreateShader";
    m_device = device;
    // Index and format are stored first because the helpers below read them from the members.
    m_index = int32_t(definition.m_shaderIndex);
    m_vertexFormat = definition.m_vertexFormat;
    const char* vertexFile = definition.m_vertexShaderFile;
    const char* pixelFile = definition.m_pixelShaderFile;
    if (vertexFile == nullptr || vertexFile[0] == 0 || pixelFile == nullptr || pixelFile[0] == 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "invalid shader files for %d", m_index);
        return;
    }
    if (device == nullptr)
        return;
    if (!LoadVertexShader(vertexFile))
    {
        KyLog(kLogError, g_logChannelDefault, function, "LoadVertexShader() failed for '%s'", vertexFile);
        return;
    }
    if (!LoadPixelShader(pixelFile))
    {
        KyLog(kLogError, g_logChannelDefault, function, "LoadPixelShader() failed for '%s'", pixelFile);
        return;
    }
    if (!CreateVertexDeclaration())
        return;
    // The callback is asked only for indices the built-in table does not cover, and receives this
    // shader. Constants must be registered by the time it returns, since the buffers are sized
    // next.
    if (!RegisterBuiltInConstants() && (s_callback == nullptr || !s_callback(uint32_t(m_index), this)))
        return;
    SizeConstantBuffers();
}

bool PlatformShader::WriteConstant(uint32_t nameHash, const float* values, uint32_t bytes)
{
    const KyShaderConstant* constant = FindConstant(nameHash);
    // A write shorter than the constant is accepted and leaves its remaining bytes as they were; a
    // longer one is refused, so it cannot spill into the neighbouring registers.
    if (constant == nullptr || constant->m_size < bytes || values == nullptr)
        return false;
    std::vector<float>* buffer = nullptr;
    if (constant->m_stage == kStageVertex)
        buffer = &m_vertexConstants;
    else if (constant->m_stage == kStagePixel)
        buffer = &m_pixelConstants;
    if (buffer)
    {
        // A constant registered after the buffers were sized has no room.
        const size_t offset = size_t(constant->m_register) * 4;
        // Counted in floats: gGradientColors at register 5 starts at 20, and its 64 bytes add 16,
        // ending at 36 of 40.
        if (offset + bytes / 4 > buffer->size())
            return false;
        std::memcpy(buffer->data() + offset, values, bytes);
    }
    m_constantsDirty = true;
    return true;
}

bool PlatformShader::SetMatrix(uint32_t nameHash, const float* values)
{
    // Sixteen floats, so the constant must span at least four registers and the caller's array
    // must hold that many.
    return WriteConstant(nameHash, values, 64);
}

bool PlatformShader::SetVector(uint32_t nameHash, const float* values)
{
    return WriteConstant(nameHash, values, 16);
}

bool PlatformShader::SetVectorArray(uint32_t nameHash, uint32_t count, const float* values)
{
    // Keeps count * 16 within 32 bits. The limit gives 0xFFFFFFF0, but 0x10000000 would wrap to 0
    // and pass the size test as an empty write.
    if (count > 0x0FFFFFFFu)
        return false;
    return WriteConstant(nameHash, values, count * 16);
}

void PlatformShader::Apply(PlatformGfxDevice* device)
{
    if (device == nullptr)
        return;
    // One changed vector resends the buffers of both stages whole, from each stage's base register
    // and counted in four-float registers. The programs and declaration below are bound on every
    // call, dirty or not.
    if (m_constantsDirty)
    {
        if (!m_vertexConstants.empty())
            device->SetVertexShaderConstantF(s_vertexBase, m_vertexConstants.data(),
                                             uint32_t(m_vertexConstants.size() / 4));
        if (!m_pixelConstants.empty())
            device->SetPixelShaderConstantF(s_pixelBase, m_pixelConstants.data(),
                                            uint32_t(m_pixelConstants.size() / 4));
        m_constantsDirty = false;
    }
    device->SetVertexShader(m_vertexShader);
    device->SetPixelShader(m_pixelShader);
    device->SetVertexDeclaration(m_vertexDeclaration);
}
