/*
 * Carries out the engine's device calls as OpenGL 3.3 core calls on a window's context. State
 * setters only mark what changed; a draw goes through PrepareDraw, which finds the linked program
 * for the bound shader pair, binds the target framebuffer and brings states, textures and uniforms
 * up to date. Frames are drawn into an offscreen back buffer stored top row first, which Present
 * resolves, flips into the window and swaps. Once Initialise has succeeded, UseContext makes the
 * context current for the thread that holds the device, and OnHoldEnding releases it when that
 * hold ends.
 */
#include "platform/gfx/PlatformGfxGLDevice.h"

#include <cstring>

#include "platform/gfx/PlatformGfxSystem.h"
#include "platform/window/PlatformWindow.h"

namespace
{
// A value no render state holds: forces the state's group to be written again.
constexpr uint32_t kNotApplied = 0xA5A5A5A5u;

// Inserted after the "#version" line of every shader (the line counter is set
// back so that compiler messages name the file's own lines).
const char* const kVertexPrelude =
    "uniform vec2 kyHalfPixel;\n"
    "// The engine's clip space (y up, depth 0 to 1, pixel centres on whole\n"
    "// coordinates) to OpenGL's, drawn top row first.\n"
    "vec4 kyToClip(vec4 p)\n"
    "{\n"
    "    return vec4(p.x + kyHalfPixel.x * p.w, -(p.y - kyHalfPixel.y * p.w), p.z * 2.0 - p.w, p.w);\n"
    "}\n";
const char* const kPixelPrelude =
    "uniform ivec2 kyAlphaTest;\n"
    "out vec4 kyFragColor;\n"
    "bool kyAlphaTestPasses(float alpha)\n"
    "{\n"
    "    int a = int(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    int r = kyAlphaTest.y;\n"
    "    switch (kyAlphaTest.x)\n"
    "    {\n"
    "    case 1: return false;\n"
    "    case 2: return a < r;\n"
    "    case 3: return a == r;\n"
    "    case 4: return a <= r;\n"
    "    case 5: return a > r;\n"
    "    case 6: return a != r;\n"
    "    case 7: return a >= r;\n"
    "    default: return true;\n"
    "    }\n"
    "}\n"
    "// Applies the alpha test and writes the pixel.\n"
    "void kyWriteColor(vec4 c)\n"
    "{\n"
    "    if (!kyAlphaTestPasses(c.a))\n"
    "        discard;\n"
    "    kyFragColor = c;\n"
    "}\n";

// Relies on both numberings running in the same order: never, less, equal, less-or-equal, greater,
// not-equal, greater-or-equal, always. Value 4 gives GL_NEVER + 3, which is GL_LEQUAL. A value
// outside 1 to 8 lets everything pass.
GLenum CompareToGL(uint32_t compare)
{
    return (compare >= 1 && compare <= 8) ? GLenum(GL_NEVER + (compare - 1)) : GLenum(GL_ALWAYS);
}

// The names cross over: the saturating forms are OpenGL's plain GL_INCR and GL_DECR, which stop at
// the ends of the range, while the engine's plain forms wrap. With eight stencil bits,
// incrementing 255 stays 255 under GL_INCR and becomes 0 under GL_INCR_WRAP. An unknown operation
// leaves the stencil value alone.
GLenum StencilOpToGL(uint32_t op)
{
    switch (op)
    {
    case kGfxStencilZero:
        return GL_ZERO;
    case kGfxStencilReplace:
        return GL_REPLACE;
    case kGfxStencilIncrSat:
        return GL_INCR;
    case kGfxStencilDecrSat:
        return GL_DECR;
    case kGfxStencilInvert:
        return GL_INVERT;
    case kGfxStencilIncr:
        return GL_INCR_WRAP;
    case kGfxStencilDecr:
        return GL_DECR_WRAP;
    case kGfxStencilKeep:
    default:
        return GL_KEEP;
    }
}

// Maps one factor on its own. BlendPairToGL deals with a "both" source factor before it gets here,
// since such a value stands for two OpenGL factors at once. Unknown values fall back to GL_ONE.
GLenum BlendToGL(uint32_t blend)
{
    switch (blend)
    {
    case kGfxBlendZero:
        return GL_ZERO;
    case kGfxBlendSrcColor:
        return GL_SRC_COLOR;
    case kGfxBlendInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case kGfxBlendSrcAlpha:
        return GL_SRC_ALPHA;
    case kGfxBlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case kGfxBlendDestAlpha:
        return GL_DST_ALPHA;
    case kGfxBlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case kGfxBlendDestColor:
        return GL_DST_COLOR;
    case kGfxBlendInvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case kGfxBlendSrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    case kGfxBlendOne:
    default:
        return GL_ONE;
    }
}

// The two factors of a source/destination pair; the "both" factors set the
// destination from the source.
void BlendPairToGL(uint32_t source, uint32_t dest, GLenum& glSource, GLenum& glDest)
{
    // The destination argument is ignored in this case. A source alpha of 0.25 gives a quarter of
    // the source plus three quarters of the destination, whatever destination factor was set; the
    // inverse form below swaps the two weights.
    if (source == kGfxBlendBothSrcAlpha)
    {
        glSource = GL_SRC_ALPHA;
        glDest = GL_ONE_MINUS_SRC_ALPHA;
        return;
    }
    if (source == kGfxBlendBothInvSrcAlpha)
    {
        glSource = GL_ONE_MINUS_SRC_ALPHA;
        glDest = GL_SRC_ALPHA;
        return;
    }
    glSource = BlendToGL(source);
    glDest = BlendToGL(dest);
}

// GL_FUNC_SUBTRACT is source minus destination and the reverse form is destination minus source.
// GL_MIN and GL_MAX ignore the blend factors, so the factors set alongside them have no effect.
GLenum BlendOpToGL(uint32_t op)
{
    switch (op)
    {
    case kGfxBlendOpSubtract:
        return GL_FUNC_SUBTRACT;
    case kGfxBlendOpRevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case kGfxBlendOpMin:
        return GL_MIN;
    case kGfxBlendOpMax:
        return GL_MAX;
    case kGfxBlendOpAdd:
    default:
        return GL_FUNC_ADD;
    }
}

// Shared by both draw paths. The mapping has to agree with the vertex or index count worked out
// for the same primitive type, because OpenGL derives the number of primitives from that count.
GLenum PrimitiveToGL(uint32_t primitive)
{
    switch (primitive)
    {
    case kGfxPrimPointList:
        return GL_POINTS;
    case kGfxPrimLineList:
        return GL_LINES;
    case kGfxPrimLineStrip:
        return GL_LINE_STRIP;
    case kGfxPrimTriangleList:
        return GL_TRIANGLES;
    case kGfxPrimTriangleFan:
        return GL_TRIANGLE_FAN;
    case kGfxPrimTriangleStrip:
    default:
        return GL_TRIANGLE_STRIP;
    }
}

GLint AddressToGL(uint32_t address)
{
    switch (address)
    {
    case kGfxAddressMirror:
        return GL_MIRRORED_REPEAT;
    case kGfxAddressClamp:
        return GL_CLAMP_TO_EDGE;
    case kGfxAddressBorder:
        return GL_CLAMP_TO_BORDER;
    case kGfxAddressWrap:
    default:
        return GL_REPEAT;
    }
}

// OpenGL puts the minification filter and the choice of mip level into one value. Any minFilter
// other than point counts as linear, and a mipFilter that is neither point nor linear gives a
// filter that reads only the base level. Linear minification with point mips gives
// GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilterToGL(uint32_t minFilter, uint32_t mipFilter)
{
    const bool linear = minFilter != kGfxFilterPoint;
    switch (mipFilter)
    {
    case kGfxFilterPoint:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case kGfxFilterLinear:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default:
        return linear ? GL_LINEAR : GL_NEAREST;
    }
}

// How a texture format is stored and uploaded; false for formats textures cannot have.
struct GLTextureFormat
{
    // For compressed formats only this field is used; m_format and m_type stay 0, because
    // CompressedTexImage2D takes no client pixel layout.
    GLenum m_internal = 0;
    GLenum m_format = 0;
    GLenum m_type = 0;
    bool m_compressed = false;
};

// Client pixels are taken as little-endian words with blue in the lowest byte. GL_BGRA with the
// 8_8_8_8_REV type reads the word 0xAARRGGBB directly, so no bytes are swapped on the CPU. The X8
// format uses the same layout but stores no alpha, so its top byte is dropped and samples as 1.
bool TextureFormatToGL(uint32_t format, GLTextureFormat& gl)
{
    switch (format)
    {
    case kGfxFormatA8R8G8B8:
        gl = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
        return true;
    case kGfxFormatX8R8G8B8:
        gl = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
        return true;
    case kGfxFormatR8G8B8:
        gl = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false};
        return true;
    case kGfxFormatR5G6B5:
        gl = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
        return true;
    // The RGBA form of DXT1 is chosen so that blocks using the one-bit transparent mode keep their
    // transparency; the RGB form would make those texels opaque black.
    case kGfxFormatDXT1:
        gl = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
        return true;
    // DXT2 shares the block layout of DXT3, and DXT4 that of DXT5; the members of each pair differ
    // only in whether colour is premultiplied by alpha. The data is uploaded unchanged, so
    // premultiplied colours reach the shader still premultiplied.
    case kGfxFormatDXT2:
    case kGfxFormatDXT3:
        gl = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
        return true;
    case kGfxFormatDXT4:
    case kGfxFormatDXT5:
        gl = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
        return true;
    default:
        return false;
    }
}

// The attribute location of an element (see the class comment), or -1.
int32_t AttributeLocation(uint8_t usage, uint8_t usageIndex)
{
    // The five locations are 0 for position, 1 and 4 for the two colours, and 2 and 3 for the two
    // texture coordinate sets. Shaders must declare their inputs at these locations, and
    // BindVertexLayout loops over exactly this range, so a new location needs that loop widened.
    if (usage == kGfxUsagePosition && usageIndex == 0)
        return 0;
    if (usage == kGfxUsageColor && usageIndex <= 1)
        return usageIndex == 0 ? 1 : 4;
    if (usage == kGfxUsageTexCoord && usageIndex <= 1)
        return 2 + usageIndex;
    return -1;
}

// Inserts the stage's prelude after the source's "#version" line (adding one
// for GLSL 3.30 when the source has none).
std::string WithPrelude(const uint8_t* code, uint32_t size, const char* prelude)
{
    std::string source(reinterpret_cast<const char*>(code), size);
    std::string header;
    std::string body;
    // Stays npos unless "#version" is the first thing after blanks and its line ends in a newline.
    // In every other case the whole source is treated as body and a 3.30 core header is put in
    // front of it.
    size_t versionEnd = std::string::npos;
    const size_t start = source.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && source.compare(start, 8, "#version") == 0)
        versionEnd = source.find('\n', start);
    if (versionEnd != std::string::npos)
    {
        header = source.substr(0, versionEnd + 1);
        body = source.substr(versionEnd + 1);
    }
    else
    {
        header = "#version 330 core\n";
        body = source;
    }
    int32_t headerLines = 0;
    for (char c : header)
        headerLines += c == '\n' ? 1 : 0;
    const bool hadVersion = versionEnd != std::string::npos;
    return header + prelude + "#line " + std::to_string(hadVersion ? headerLines + 1 : 1) + "\n" + body;
}

// The compiler's or linker's message for a shader or program, up to its
// first terminator.
std::string InfoLog(GLuint name, PFNGLGETSHADERIVPROC getParameter, PFNGLGETSHADERINFOLOGPROC getLog)
{
    // Shader and program queries have the same signatures, which is why one function serves both
    // when handed the matching pair of entry points. The reported length includes the terminator.
    // The buffer is at least one byte long, so an empty log still gives the driver somewhere to
    // write and comes back as an empty string.
    GLint logLength = 0;
    getParameter(name, GL_INFO_LOG_LENGTH, &logLength);
    std::string log(size_t(logLength > 1 ? logLength : 1), '\0');
    getLog(name, GLsizei(log.size()), nullptr, log.data());
    return std::string(log.c_str());
}
}  // namespace

// ---------------------------------------------------------------------------

bool PlatformGfxGLDevice::UseContext() const
{
    // Methods that touch OpenGL ask this first and give up when it returns false. The window is
    // asked only for the first use within a hold; later calls find m_contextCurrent set. A failed
    // attempt leaves the flag false, so the next call tries again.
    if (!m_contextReady)
        return false;
    if (!m_contextCurrent)
        m_contextCurrent = m_window->MakeGLContextCurrent();
    return m_contextCurrent;
}

// A context can be current on only one thread at a time, so it must be given up before another
// thread takes the device. A hold that never used OpenGL has nothing to give up and skips the
// window call.
void PlatformGfxGLDevice::OnHoldEnding() const
{
    if (!m_contextCurrent)
        return;
    m_window->ReleaseGLContext();
    m_contextCurrent = false;
}

// Creates nothing in OpenGL; the context and its objects come from Initialise. Filling m_applied
// with the marker makes each state group differ from its wanted value the first time
// ApplyRenderStates compares them.
PlatformGfxGLDevice::PlatformGfxGLDevice(PlatformWindow* window, const PlatformGfxPresentParams& params)
    : PlatformGfxDeviceBase(params), m_window(window)
{
    for (uint32_t& value : m_applied)
        value = kNotApplied;
}

// A device whose Initialise failed or never ran leaves m_contextReady false and has nothing to
// destroy here, because Initialise takes down its own context when a later step fails.
PlatformGfxGLDevice::~PlatformGfxGLDevice()
{
    if (!m_contextReady)
        return;
    // Deleting the context frees every object it holds.
    m_contextCurrent = false;
    m_window->DestroyGLContext();
    m_contextReady = false;
}

// Must succeed before any drawing, because UseContext refuses while m_contextReady is false. The
// order is fixed: context first, then the function pointers, then the driver's limits, which the
// back buffer's sample choice needs, then the back buffer. Each failure after the context exists
// destroys it again, and the reason is left in m_lastError.
bool PlatformGfxGLDevice::Initialise()
{
    if (m_window == nullptr)
    {
        m_lastError = "no window";
        return false;
    }
    std::string reason;
    if (!m_window->CreateGLContext(3, 3, reason))
    {
        m_lastError = "no OpenGL 3.3 core context: " + reason;
        return false;
    }
    std::string missing;
    if (!m_gl.Load(&PlatformWindow::GetGLProcAddress, missing))
    {
        m_lastError = "OpenGL function " + missing + " is missing";
        m_window->DestroyGLContext();
        return false;
    }
    // Set only once every entry point has loaded. From here on the destructor owns the teardown,
    // which is why the back buffer failure below clears the flag after destroying the context
    // itself.
    m_contextReady = true;

    // Either string may come back null, and building a std::string from null is undefined, hence
    // the "?" fallbacks.
    const char* version = reinterpret_cast<const char*>(m_gl.GetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(m_gl.GetString(GL_RENDERER));
    m_description = std::string("OpenGL ") + (version ? version : "?") + " on " + (renderer ? renderer : "?");
    GLint value = 0;
    m_gl.GetIntegerv(GL_MAX_SAMPLES, &value);
    m_maxSamples = value > 0 ? uint32_t(value) : 0;
    // A driver may round a sample count up to one it has (a software
    // renderer makes four of two): only the counts it makes as asked are
    // offered, the others go to the next count down.
    m_sampleCounts = 0;
    // A throwaway 4x4 renderbuffer, used only to learn which sample counts the driver honours
    // exactly.
    GLuint probe = 0;
    m_gl.GenRenderbuffers(1, &probe);
    m_gl.BindRenderbuffer(GL_RENDERBUFFER, probe);
    for (uint32_t samples = 2; samples <= m_maxSamples && samples < 32; ++samples)
    {
        // Each pass replaces the storage of the same renderbuffer and reads back what was really
        // allocated. If the driver makes four samples when asked for two, made is 4 and the bit
        // for two stays clear; the pass for four then sets its own bit.
        m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), GL_RGBA8, 4, 4);
        GLint made = 0;
        m_gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &made);
        if (made == GLint(samples))
            m_sampleCounts |= PlatformGfxSampleCountBit(samples);
    }
    m_gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    m_gl.DeleteRenderbuffers(1, &probe);
    // Throws away errors the probe may have raised, so that they are not blamed on later calls.
    // The limit of 16 keeps a driver that never reports GL_NO_ERROR from hanging the loop.
    for (int i = 0; i < 16 && m_gl.GetError() != GL_NO_ERROR; ++i)
    {
    }
    value = 0;
    m_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    if (value > 0)
        m_maxTextureSize = uint32_t(value);

    // The core profile does not draw without a vertex array object. This single one stays bound
    // for the device's life, so attribute pointers, enabled attributes and the index buffer
    // binding all live in it.
    m_gl.GenVertexArrays(1, &m_vertexArray);
    m_gl.BindVertexArray(m_vertexArray);
    m_gl.GenBuffers(1, &m_streamBuffer);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
    // One sampler object per stage, bound once and kept there. A bound sampler object overrides
    // the filter and wrap settings stored in a texture, so changing the texture of a stage leaves
    // the stage's sampling as it was.
    m_gl.GenSamplers(GLsizei(kGfxSamplerStages), m_samplers);
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
        m_gl.BindSampler(stage, m_samplers[stage]);

    const bool created = CreateBackBuffer(reason);
    if (!created)
    {
        m_lastError = reason;
        m_window->DestroyGLContext();
        m_contextReady = false;
        return false;
    }
    // Needs the framebuffer made just above, because it ends by binding it.
    ResetDeviceState();
    ApplyPresentationInterval();
    // CreateGLContext left the context current on this thread while m_contextCurrent was not set.
    // Releasing it lets whichever thread first holds the device take it through UseContext.
    m_window->ReleaseGLContext();
    return true;
}

// Builds the framebuffer that scenes are drawn into and, when it is multisampled, a second
// single-sampled one to resolve into. It needs the context current and the previous back buffer
// already destroyed, since the names are overwritten. On failure it removes whatever it made,
// writes the reason and returns false.
bool PlatformGfxGLDevice::CreateBackBuffer(std::string& reason)
{
    // Clears old errors first, because the GetError check near the end must speak only for the
    // calls made here.
    for (int i = 0; i < 16 && m_gl.GetError() != GL_NO_ERROR; ++i)
    {
    }
    const GLsizei width = GLsizei(m_params.m_backBufferWidth);
    const GLsizei height = GLsizei(m_params.m_backBufferHeight);
    // Zero means no multisampling, and a type of 1 ends up there too. Other requests go through
    // the counts the probe found, so m_samples can differ from the requested type. Later code
    // tests m_samples to decide whether a resolve is needed.
    m_samples = 0;
    if (m_params.m_multisampleType >= 2)
        m_samples = PlatformGfxChooseSamples(m_params.m_multisampleType, m_sampleCounts);
    const GLenum colourFormat = m_params.m_backBufferFormat == kGfxFormatA8R8G8B8 ? GL_RGBA8 : GL_RGB8;

    m_gl.GenFramebuffers(1, &m_framebuffer);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_gl.GenRenderbuffers(1, &m_colourBuffer);
    m_gl.BindRenderbuffer(GL_RENDERBUFFER, m_colourBuffer);
    // With a sample count of 0 this call is the same as plain RenderbufferStorage, so both cases
    // share one path.
    m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(m_samples), colourFormat, width, height);
    m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourBuffer);
    if (m_params.m_enableAutoDepthStencil)
    {
        m_gl.GenRenderbuffers(1, &m_depthBuffer);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
        m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(m_samples), GL_DEPTH24_STENCIL8, width, height);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    }
    bool complete = m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && m_samples > 0)
    {
        // Multisampled pixels cannot be read with ReadPixels, nor scaled by a blit, so they need a
        // resolved copy. This buffer has the same size and colour format as the drawn one, because
        // a multisample resolve demands equal rectangles and matching formats.
        m_gl.GenFramebuffers(1, &m_resolveFramebuffer);
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_resolveFramebuffer);
        m_gl.GenRenderbuffers(1, &m_resolveBuffer);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, m_resolveBuffer);
        m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, colourFormat, width, height);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_resolveBuffer);
        complete = m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    }
    if (!complete || m_gl.GetError() != GL_NO_ERROR)
    {
        reason = "the back buffer (" + std::to_string(width) + "x" + std::to_string(height) + ", " +
                 std::to_string(m_samples) + " samples) cannot be created";
        DestroyBackBuffer();
        return false;
    }
    // Records what the driver really allocated, which may differ from the formats asked for;
    // GetDeviceCaps reports these figures.
    MeasureBackBuffer();
    return true;
}

void PlatformGfxGLDevice::MeasureBackBuffer()
{
    auto size = [this](uint32_t renderbuffer, GLenum parameter) -> uint32_t {
        // Name 0 means the buffer was not made, as with the depth buffer when no automatic
        // depth-stencil is wanted; its sizes are then reported as 0.
        if (renderbuffer == 0)
            return 0;
        GLint value = 0;
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        m_gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, parameter, &value);
        return value > 0 ? uint32_t(value) : 0;
    };
    const uint32_t red = size(m_colourBuffer, GL_RENDERBUFFER_RED_SIZE);
    const uint32_t green = size(m_colourBuffer, GL_RENDERBUFFER_GREEN_SIZE);
    const uint32_t blue = size(m_colourBuffer, GL_RENDERBUFFER_BLUE_SIZE);
    // The smallest of the three channels. With sizes 5, 6 and 5 the first test picks red over
    // green, the second compares red with blue, and the result is 5.
    m_colourChannelBits = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
    m_depthBits = size(m_depthBuffer, GL_RENDERBUFFER_DEPTH_SIZE);
    m_backBufferSamples = size(m_colourBuffer, GL_RENDERBUFFER_SAMPLES);
    m_stencilBits = size(m_depthBuffer, GL_RENDERBUFFER_STENCIL_SIZE);
    m_gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Works on a partly built back buffer as well, since names of 0 are skipped, and it zeroes each
// name so that a second call does nothing. The default framebuffer is bound first so that none of
// the deleted ones is in use. Cached framebuffers that share these renderbuffers are not touched
// here; Reset drops them beforehand.
void PlatformGfxGLDevice::DestroyBackBuffer()
{
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (uint32_t* framebuffer : {&m_framebuffer, &m_resolveFramebuffer})
    {
        if (*framebuffer)
            m_gl.DeleteFramebuffers(1, framebuffer);
        *framebuffer = 0;
    }
    for (uint32_t* renderbuffer : {&m_colourBuffer, &m_depthBuffer, &m_resolveBuffer})
    {
        if (*renderbuffer)
            m_gl.DeleteRenderbuffers(1, renderbuffer);
        *renderbuffer = 0;
    }
}

// Returns the framebuffer whose pixels can be read: the drawn one when it is single-sampled,
// otherwise the resolve framebuffer after copying into it. A resolve must use equal rectangles, so
// any scaling is left to the caller's own blit. The multisampled path leaves m_framebuffer bound
// for both reading and drawing.
uint32_t PlatformGfxGLDevice::ResolveBackBuffer()
{
    if (m_samples == 0)
        return m_framebuffer;
    const GLint width = GLint(m_params.m_backBufferWidth);
    const GLint height = GLint(m_params.m_backBufferHeight);
    m_gl.Disable(GL_SCISSOR_TEST);  // a blit is cut by the scissor rectangle
    m_applied[kGfxRsScissorTestEnable] = kNotApplied;
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFramebuffer);
    m_gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    return m_resolveFramebuffer;
}

// Puts the engine-side state back to a new device's and then makes every cached notion of OpenGL's
// state stale, so that the next draw writes it all again. The context must be current.
void PlatformGfxGLDevice::ResetDeviceState()
{
    ResetState();
    for (uint32_t& value : m_applied)
        value = kNotApplied;
    m_statesDirty = true;
    m_viewportDirty = true;
    m_scissorDirty = true;
    m_samplersDirty = true;
    // Programs compare their stored generation with these counters, so raising them makes each
    // linked program take the constants afresh at its next draw.
    ++m_vertexGeneration;
    ++m_pixelGeneration;
    for (auto& entry : m_programs)
    {
        // Values the real ones never take: the reference is masked to eight bits and the
        // half-pixel offset is never negative. The next UploadConstants therefore writes both
        // uniforms.
        entry.second.m_alphaReference = UINT32_MAX;
        entry.second.m_halfPixelX = -1.0f;
    }
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

// Checks everything that can refuse before it changes anything, so a refused call leaves the
// device as it was. The scene's hold is then ended, while the call's own hold keeps the device and
// the context until it returns.
PlatformGfxResult PlatformGfxGLDevice::Reset(const PlatformGfxPresentParams& params)
{
    const Hold hold(*this);
    if (!AreSurfacesReleased())
        return Fail(kGfxErrInvalidCall, "a surface of the device is still referenced");
    if (!UseContext())
        return Fail(kGfxErrDeviceLost, "the OpenGL context is held outside the device");
    EndSceneHold();
    const PlatformGfxPresentParams previous = m_params;
    SetParams(params);
    // Cached framebuffers may have the back buffer's colour or depth renderbuffer attached. They
    // are dropped while those renderbuffers still exist, or a later draw would pick up a
    // framebuffer built on the old ones.
    ForgetFramebuffers(m_depthStencilSurface);
    ForgetFramebuffers(m_backBufferSurface);
    DestroyBackBuffer();
    std::string reason;
    if (!CreateBackBuffer(reason))
    {
        // Keep a device that can draw: go back to the previous back buffer.
        m_params = previous;
        std::string ignored;
        CreateBackBuffer(ignored);
        // The swap interval was not touched before this point, so the restored parameters still
        // describe it and it is not applied again.
        ResetDeviceState();
        return Fail(kGfxErrInvalidCall, reason);
    }
    ResetDeviceState();
    ApplyPresentationInterval();
    m_lastError.clear();
    return kGfxOk;
}

void PlatformGfxGLDevice::ApplyPresentationInterval()
{
    // Only the immediate interval turns waiting off; every other value becomes one refresh per
    // present. SetGLSwapInterval acts on the current context, so callers must have it current.
    const int32_t wanted = m_params.m_presentationInterval == kGfxPresentIntervalImmediate ? 0 : 1;
    if (m_window->SetGLSwapInterval(wanted))
        return;
    // The driver kept its own interval: the parameters report what presents
    // really do, so that frame pacing does not round frames to refreshes that
    // presents do not wait for.
    m_params.m_presentationInterval =
        m_window->GetGLSwapInterval() != 0 ? kGfxPresentIntervalOne : kGfxPresentIntervalImmediate;
}

PlatformGfxResult PlatformGfxGLDevice::BeginScene()
{
    // The scene holds the device, and with it the context, until Present:
    // other threads wait for the frame rather than take the context away.
    const Hold hold(*this);
    // False when this thread already has a scene open. A nested BeginScene therefore adds no
    // second scene hold, and a single Present ends the scene.
    const bool opened = BeginSceneHold();
    if (!UseContext())
    {
        // Gives back only a hold this call took. Without the test, a failing nested call would end
        // the outer scene and let other threads in halfway through a frame.
        if (opened)
            EndSceneHold();
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    }
    return kGfxOk;
}

PlatformGfxResult PlatformGfxGLDevice::EndScene()
{
    // The context stays with this thread until Present.
    return kGfxOk;
}

PlatformGfxResult PlatformGfxGLDevice::TestCooperativeLevel()
{
    // Takes no hold, so it can be asked from any thread without waiting for a frame in progress.
    return PlatformWindow::IsDisplayGone() ? kGfxErrDeviceLost : kGfxOk;
}

PlatformGfxResult PlatformGfxGLDevice::Present()
{
    const Hold hold(*this);
    // Done before the checks that can fail, so that a failed present still ends the scene and
    // waiting threads are not shut out.
    EndSceneHold();  // the call's own hold keeps the device until it returns
    // The blit into the window and the swap reach the X server. With the
    // server gone the driver would size the window's buffers from answers it
    // no longer gets, and the blit would write past their end.
    const PlatformWindow::DisplayCalls calls;
    if (!calls.Usable())
        return Fail(kGfxErrDeviceLost, "the connection to the X server was lost");
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    // Has to come before the bindings below, because with multisampling the resolve binds
    // framebuffers of its own.
    const uint32_t source = ResolveBackBuffer();
    int32_t drawableWidth = 0, drawableHeight = 0;
    m_window->GetDrawableSize(drawableWidth, drawableHeight);
    const GLint width = GLint(m_params.m_backBufferWidth);
    const GLint height = GLint(m_params.m_backBufferHeight);
    m_gl.Disable(GL_SCISSOR_TEST);
    m_applied[kGfxRsScissorTestEnable] = kNotApplied;
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The back buffer is stored top row first; the window's rows go bottom up.
    const bool sameSize = drawableWidth == width && drawableHeight == height;
    // The target rectangle has its top and bottom swapped, which flips the picture during the
    // copy. With a 720-row window, source row 0 lands at y = 720, the window's top edge. Equal
    // sizes copy pixel for pixel; otherwise the picture is stretched to the window with linear
    // filtering.
    m_gl.BlitFramebuffer(0, 0, width, height, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                         sameSize ? GL_NEAREST : GL_LINEAR);
    m_window->SwapGLBuffers();
    // Leaves the back buffer bound rather than the window, so that later work does not start out
    // on the window's framebuffer.
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    return kGfxOk;
}

PlatformGfxResult PlatformGfxGLDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    const Hold hold(*this);
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    uint32_t targetWidth = 0, targetHeight = 0;
    GetTargetSize(targetWidth, targetHeight);
    const PlatformGfxRect rect = m_state.GetClearRect(targetWidth, targetHeight);
    // A clear acts on whatever framebuffer is bound, so the state's targets are bound first, also
    // when the rectangle turns out empty and nothing is cleared.
    ApplyTargets();
    if (rect.m_right <= rect.m_left || rect.m_bottom <= rect.m_top)
        return kGfxOk;
    GLbitfield bits = 0;
    if (flags & kGfxClearTarget)
        bits |= GL_COLOR_BUFFER_BIT;
    // Depth and stencil bits are dropped without an error when no depth-stencil surface is set; a
    // call that asks for nothing else then succeeds without clearing.
    if (m_state.m_depthStencil != 0 && (flags & kGfxClearZBuffer))
        bits |= GL_DEPTH_BUFFER_BIT;
    if (m_state.m_depthStencil != 0 && (flags & kGfxClearStencil))
        bits |= GL_STENCIL_BUFFER_BIT;
    if (bits == 0)
        return kGfxOk;
    // A clear writes every channel whatever the write masks say, and covers
    // the viewport: the scissor rectangle takes the clear's area.
    m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_gl.DepthMask(GL_TRUE);
    m_gl.StencilMask(0xFFu);
    m_gl.Enable(GL_SCISSOR_TEST);
    m_gl.Scissor(rect.m_left, rect.m_top, rect.m_right - rect.m_left, rect.m_bottom - rect.m_top);
    m_applied[kGfxRsColorWriteEnable] = kNotApplied;
    m_applied[kGfxRsZWriteEnable] = kNotApplied;
    m_applied[kGfxRsStencilWriteMask] = kNotApplied;
    m_applied[kGfxRsScissorTestEnable] = kNotApplied;
    m_scissorDirty = true;
    // The colour is packed as 0xAARRGGBB. For 0xFF800000 the red byte is 0x80, giving 128 / 255 or
    // about 0.502, green and blue are 0, and alpha is 1.0.
    m_gl.ClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                    float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
    m_gl.ClearDepth(double(z));
    // Only the low eight bits count, matching the stencil depth of the D24S8 buffers made here.
    m_gl.ClearStencil(GLint(stencil & 0xFF));
    m_gl.Clear(bits);
    return kGfxOk;
}

// Answers from values stored by Initialise and MeasureBackBuffer, so it needs no current context.
// The channel, depth and stencil bits describe the present back buffer and can change with a
// Reset.
PlatformGfxResult PlatformGfxGLDevice::GetDeviceCaps(PlatformGfxCaps& caps)
{
    const Hold hold(*this);
    caps = PlatformGfxCaps();
    caps.m_separateAlphaBlend = true;
    caps.m_hardwareVertexProcessing = true;
    caps.m_maxTextureWidth = m_maxTextureSize;
    caps.m_maxTextureHeight = m_maxTextureSize;
    caps.m_backBufferChannelBits = m_colourChannelBits;
    caps.m_depthBits = m_depthBits;
    caps.m_stencilBits = m_stencilBits;
    return kGfxOk;
}

// Makes no OpenGL call, so states may be set without the context. Setting the same state many
// times between draws costs one flag, and only the value in force at the draw is written.
// Constants use counters instead of flags because several programs must each notice the change for
// themselves.
void PlatformGfxGLDevice::OnStateChanged(StateChange change, uint32_t state, uint32_t value)
{
    (void)state;
    (void)value;
    switch (change)
    {
    case kChangedRenderState:
        m_statesDirty = true;
        break;
    case kChangedSamplerState:
        m_samplersDirty = true;
        break;
    case kChangedViewport:
        m_viewportDirty = true;
        break;
    case kChangedScissor:
        m_scissorDirty = true;
        break;
    case kChangedVertexConstants:
        ++m_vertexGeneration;
        break;
    case kChangedPixelConstants:
        ++m_pixelGeneration;
        break;
    }
}

// Reads from the resolved back buffer. Pixels arrive as tightly packed 0xAARRGGBB words, so the
// caller's array needs width times height entries for the rectangle. A back buffer without alpha
// reads as alpha 255.
PlatformGfxResult PlatformGfxGLDevice::ReadRenderTargetPixels(PlatformGfxId surface, const PlatformGfxRect& rect,
                                                              uint32_t* pixels)
{
    const Hold hold(*this);
    if (!IsReadBackValid(surface, rect, pixels))
        return Fail(kGfxErrInvalidCall, "bad read-back rectangle");
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    const uint32_t source = ResolveBackBuffer();
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // Rows of four-byte pixels always meet this alignment, so OpenGL puts no padding between them.
    m_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // Rows are stored top first, so OpenGL's bottom-up read yields them in order.
    m_gl.ReadPixels(rect.m_left, rect.m_top, rect.m_right - rect.m_left, rect.m_bottom - rect.m_top, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    return kGfxOk;
}

// ---------------------------------------------------------------------------
// Shaders

PlatformGfxResult PlatformGfxGLDevice::CreateShader(ResourceKind stage, const uint8_t* code, uint32_t size,
                                                    PlatformGfxId& shader)
{
    shader = 0;
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    const std::string source = WithPrelude(code, size, stage == kVertexShader ? kVertexPrelude : kPixelPrelude);
    const GLuint name = m_gl.CreateShader(stage == kVertexShader ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* text = source.c_str();
    // The length is passed explicitly, so the driver takes exactly the bytes assembled here rather
    // than stopping at the first zero byte.
    const GLint length = GLint(source.size());
    m_gl.ShaderSource(name, 1, &text, &length);
    m_gl.CompileShader(name);
    GLint compiled = GL_FALSE;
    m_gl.GetShaderiv(name, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        const std::string log = InfoLog(name, m_gl.GetShaderiv, m_gl.GetShaderInfoLog);
        m_gl.DeleteShader(name);
        return Fail(kGfxErrInvalidCall, "GLSL compilation failed: " + log);
    }
    Resource resource;
    resource.m_kind = stage;
    resource.m_name = name;
    shader = AddResource(std::move(resource));
    return kGfxOk;
}

// Links a pair of shaders the first time it is drawn with and keeps the result for as long as both
// shaders live. Failures are kept as well, so a bad pair is linked once and then refused by lookup
// alone, without writing its error text again. The returned pointer stays valid until the entry is
// erased, because std::map does not move its elements.
PlatformGfxGLDevice::Program* PlatformGfxGLDevice::GetProgram(PlatformGfxId vertexShader, PlatformGfxId pixelShader)
{
    // Vertex shader id in the upper half, pixel shader id in the lower: ids 3 and 5 give
    // 0x0000000300000005. ForgetPrograms takes the key apart the same way.
    const uint64_t key = (uint64_t(vertexShader) << 32) | pixelShader;
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second.m_name != 0 ? &found->second : nullptr;

    Program& program = m_programs[key];  // a failed link is remembered as name 0
    const Resource* vertex = FindResource(vertexShader, kVertexShader);
    const Resource* pixel = FindResource(pixelShader, kPixelShader);
    if (vertex == nullptr || pixel == nullptr)
        return nullptr;
    const GLuint name = m_gl.CreateProgram();
    m_gl.AttachShader(name, vertex->m_name);
    m_gl.AttachShader(name, pixel->m_name);
    m_gl.LinkProgram(name);
    GLint linked = GL_FALSE;
    m_gl.GetProgramiv(name, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        const std::string log = InfoLog(name, m_gl.GetProgramiv, m_gl.GetProgramInfoLog);
        m_gl.DeleteProgram(name);
        m_lastError = "GLSL link failed: " + log;
        return nullptr;
    }
    program.m_name = name;
    GLint uniforms = 0;
    m_gl.GetProgramiv(name, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i)
    {
        char uniformName[64] = {};
        GLint arraySize = 0;
        GLenum type = 0;
        m_gl.GetActiveUniform(name, GLuint(i), GLsizei(sizeof(uniformName)), nullptr, &arraySize, &type, uniformName);
        // Active arrays are reported with "[0]" after the name, so only the first 17 characters,
        // the length of the bare name, are compared. The reported array size is the number of
        // registers the linked program uses, which can be less than the shader declares.
        if (std::strncmp(uniformName, "kyVertexConstants", 17) == 0)
        {
            program.m_vertexConstants = m_gl.GetUniformLocation(name, "kyVertexConstants");
            program.m_vertexConstantCount = uint32_t(arraySize);
        }
        else if (std::strncmp(uniformName, "kyPixelConstants", 16) == 0)
        {
            program.m_pixelConstants = m_gl.GetUniformLocation(name, "kyPixelConstants");
            program.m_pixelConstantCount = uint32_t(arraySize);
        }
    }
    // UploadConstants reads this many registers straight from the state's arrays, so a larger
    // count would read past their end.
    if (program.m_vertexConstantCount > kGfxVertexConstantRegisters)
        program.m_vertexConstantCount = kGfxVertexConstantRegisters;
    if (program.m_pixelConstantCount > kGfxPixelConstantRegisters)
        program.m_pixelConstantCount = kGfxPixelConstantRegisters;
    // Both locations are -1 when the linked program does not use the uniform; UploadConstants
    // checks for that before writing.
    program.m_alphaTest = m_gl.GetUniformLocation(name, "kyAlphaTest");
    program.m_halfPixel = m_gl.GetUniformLocation(name, "kyHalfPixel");
    // Texture stages 0 and 1 reach the shaders as these two samplers.
    m_gl.UseProgram(name);
    m_currentProgram = name;
    const GLint texture0 = m_gl.GetUniformLocation(name, "gTextureImage0");
    const GLint texture1 = m_gl.GetUniformLocation(name, "gTextureImage1");
    if (texture0 >= 0)
        m_gl.Uniform1i(texture0, 0);
    if (texture1 >= 0)
        m_gl.Uniform1i(texture1, 1);
    return &program;
}

// Drops each linked pair that contains the shader, failed links included. The program in use is
// unbound first: deleting it while current would only postpone the deletion, and m_currentProgram
// would go on naming a program whose name may later be reused.
void PlatformGfxGLDevice::ForgetPrograms(PlatformGfxId shader)
{
    for (auto it = m_programs.begin(); it != m_programs.end();)
    {
        const PlatformGfxId vertex = PlatformGfxId(it->first >> 32);
        const PlatformGfxId pixel = PlatformGfxId(it->first & 0xFFFFFFFFu);
        if (vertex == shader || pixel == shader)
        {
            if (it->second.m_name != 0)
            {
                if (m_currentProgram == it->second.m_name)
                {
                    m_gl.UseProgram(0);
                    m_currentProgram = 0;
                }
                m_gl.DeleteProgram(it->second.m_name);
            }
            // erase returns the following entry, so the loop steps forward by hand only when it
            // keeps one.
            it = m_programs.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void PlatformGfxGLDevice::ApplyRenderStates()
{
    if (!m_statesDirty)
        return;
    const uint32_t* rs = m_state.m_renderStates;
    // Tells whether any state of a group differs from what was applied, and records the new values
    // as it goes. It does not stop at the first difference: every state of the group must be
    // recorded, because the OpenGL call that follows writes the whole group.
    auto changed = [&](std::initializer_list<uint32_t> states) {
        bool any = false;
        for (uint32_t state : states)
        {
            any = any || rs[state] != m_applied[state];
            m_applied[state] = rs[state];
        }
        return any;
    };

    if (changed({kGfxRsZEnable}))
        rs[kGfxRsZEnable] ? m_gl.Enable(GL_DEPTH_TEST) : m_gl.Disable(GL_DEPTH_TEST);
    if (changed({kGfxRsZWriteEnable}))
        m_gl.DepthMask(rs[kGfxRsZWriteEnable] ? GL_TRUE : GL_FALSE);
    if (changed({kGfxRsZFunc}))
        m_gl.DepthFunc(CompareToGL(rs[kGfxRsZFunc]));

    if (changed({kGfxRsAlphaBlendEnable}))
        rs[kGfxRsAlphaBlendEnable] ? m_gl.Enable(GL_BLEND) : m_gl.Disable(GL_BLEND);
    // All seven states are compared together because the two calls below set colour and alpha at
    // once. Without separate alpha blending, the alpha half copies the colour factors and
    // operation.
    if (changed({kGfxRsSrcBlend, kGfxRsDestBlend, kGfxRsBlendOp, kGfxRsSeparateAlphaBlendEnable, kGfxRsSrcBlendAlpha,
                 kGfxRsDestBlendAlpha, kGfxRsBlendOpAlpha}))
    {
        GLenum source, dest, sourceAlpha, destAlpha;
        BlendPairToGL(rs[kGfxRsSrcBlend], rs[kGfxRsDestBlend], source, dest);
        const bool separate = rs[kGfxRsSeparateAlphaBlendEnable] != 0;
        if (separate)
            BlendPairToGL(rs[kGfxRsSrcBlendAlpha], rs[kGfxRsDestBlendAlpha], sourceAlpha, destAlpha);
        else
        {
            sourceAlpha = source;
            destAlpha = dest;
        }
        m_gl.BlendFuncSeparate(source, dest, sourceAlpha, destAlpha);
        m_gl.BlendEquationSeparate(BlendOpToGL(rs[kGfxRsBlendOp]),
                                   BlendOpToGL(separate ? rs[kGfxRsBlendOpAlpha] : rs[kGfxRsBlendOp]));
    }

    if (changed({kGfxRsStencilEnable}))
        rs[kGfxRsStencilEnable] ? m_gl.Enable(GL_STENCIL_TEST) : m_gl.Disable(GL_STENCIL_TEST);
    if (changed({kGfxRsStencilFunc, kGfxRsStencilRef, kGfxRsStencilMask}))
        m_gl.StencilFunc(CompareToGL(rs[kGfxRsStencilFunc]), GLint(rs[kGfxRsStencilRef] & 0xFF),
                         rs[kGfxRsStencilMask]);
    if (changed({kGfxRsStencilFail, kGfxRsStencilZFail, kGfxRsStencilPass}))
        m_gl.StencilOp(StencilOpToGL(rs[kGfxRsStencilFail]), StencilOpToGL(rs[kGfxRsStencilZFail]),
                       StencilOpToGL(rs[kGfxRsStencilPass]));
    if (changed({kGfxRsStencilWriteMask}))
        m_gl.StencilMask(rs[kGfxRsStencilWriteMask]);

    if (changed({kGfxRsColorWriteEnable}))
    {
        // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha. A mask of 7 writes colour and
        // leaves the target's alpha alone.
        const uint32_t mask = rs[kGfxRsColorWriteEnable];
        m_gl.ColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE,
                       (mask & 4) ? GL_TRUE : GL_FALSE, (mask & 8) ? GL_TRUE : GL_FALSE);
    }
    if (changed({kGfxRsCullMode}))
    {
        // Surfaces are stored top row first, which mirrors every winding as
        // OpenGL sees it.
        const uint32_t cull = rs[kGfxRsCullMode];
        if (cull == kGfxCullCW || cull == kGfxCullCCW)
        {
            m_gl.Enable(GL_CULL_FACE);
            m_gl.CullFace(GL_BACK);
            // With GL_BACK culled, the winding named as front is the one that survives. For
            // kGfxCullCW, a triangle that is clockwise on screen looks counter-clockwise to OpenGL
            // in the mirrored image; GL_CW is front, so that triangle is dropped, as asked.
            m_gl.FrontFace(cull == kGfxCullCW ? GL_CW : GL_CCW);
        }
        else
        {
            m_gl.Disable(GL_CULL_FACE);
        }
    }
    if (changed({kGfxRsFillMode}))
    {
        const uint32_t fill = rs[kGfxRsFillMode];
        m_gl.PolygonMode(GL_FRONT_AND_BACK,
                         fill == kGfxFillPoint ? GL_POINT : (fill == kGfxFillWireframe ? GL_LINE : GL_FILL));
    }
    if (changed({kGfxRsScissorTestEnable}))
    {
        rs[kGfxRsScissorTestEnable] ? m_gl.Enable(GL_SCISSOR_TEST) : m_gl.Disable(GL_SCISSOR_TEST);
        // ApplyScissor runs after this in PrepareDraw, so the rectangle is written again whenever
        // the test is switched.
        m_scissorDirty = true;
    }
    m_statesDirty = false;
}

void PlatformGfxGLDevice::ApplyViewport()
{
    if (!m_viewportDirty)
        return;
    // The engine's y counts from the top and goes to OpenGL unchanged, since the target's rows are
    // stored top first. No height minus y is needed, and adding it would turn partial viewports
    // upside down.
    const PlatformGfxViewport& v = m_state.m_viewport;
    m_gl.Viewport(GLint(v.m_x), GLint(v.m_y), GLsizei(v.m_width), GLsizei(v.m_height));
    m_gl.DepthRange(double(v.m_minZ), double(v.m_maxZ));
    // The engine places pixel centres on whole coordinates, OpenGL half a
    // pixel further on: vertices move by half a pixel of this viewport.
    m_halfPixelX = v.m_width ? 1.0f / float(v.m_width) : 0.0f;
    m_halfPixelY = v.m_height ? 1.0f / float(v.m_height) : 0.0f;
    m_viewportDirty = false;
}

void PlatformGfxGLDevice::ApplyScissor()
{
    if (!m_scissorDirty)
        return;
    const PlatformGfxRect& r = m_state.m_scissor;
    // An inverted rectangle becomes an empty one. A negative size would be an OpenGL error and
    // leave the old rectangle in force.
    const GLsizei width = r.m_right > r.m_left ? r.m_right - r.m_left : 0;
    const GLsizei height = r.m_bottom > r.m_top ? r.m_bottom - r.m_top : 0;
    m_gl.Scissor(r.m_left, r.m_top, width, height);
    m_scissorDirty = false;
}

void PlatformGfxGLDevice::ApplySamplers()
{
    if (!m_samplersDirty)
        return;
    // Rewrites every stage when any sampler state changed, as one flag covers them all.
    // Magnification has no mip choice: point gives nearest, and every other filter gives linear.
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
    {
        const uint32_t* s = m_state.m_samplerStates[stage];
        const GLuint sampler = m_samplers[stage];
        m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressToGL(s[kGfxSampAddressU]));
        m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressToGL(s[kGfxSampAddressV]));
        m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressToGL(s[kGfxSampAddressW]));
        m_gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                               s[kGfxSampMagFilter] == kGfxFilterPoint ? GL_NEAREST : GL_LINEAR);
        m_gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                               MinFilterToGL(s[kGfxSampMinFilter], s[kGfxSampMipFilter]));
    }
    m_samplersDirty = false;
}

// Uniform values belong to a program object, so each Program remembers what it was last given, and
// a program that sat out some draws catches up here. The calls write to the program in use, so the
// caller must have made this one current.
void PlatformGfxGLDevice::UploadConstants(Program& program)
{
    if (program.m_vertexGeneration != m_vertexGeneration)
    {
        if (program.m_vertexConstants >= 0 && program.m_vertexConstantCount > 0)
            m_gl.Uniform4fv(program.m_vertexConstants, GLsizei(program.m_vertexConstantCount),
                            &m_state.m_vertexConstants[0][0]);
        program.m_vertexGeneration = m_vertexGeneration;
    }
    if (program.m_pixelGeneration != m_pixelGeneration)
    {
        if (program.m_pixelConstants >= 0 && program.m_pixelConstantCount > 0)
            m_gl.Uniform4fv(program.m_pixelConstants, GLsizei(program.m_pixelConstantCount),
                            &m_state.m_pixelConstants[0][0]);
        program.m_pixelGeneration = m_pixelGeneration;
    }
    if (program.m_halfPixel >= 0 && (program.m_halfPixelX != m_halfPixelX || program.m_halfPixelY != m_halfPixelY))
    {
        m_gl.Uniform2f(program.m_halfPixel, m_halfPixelX, m_halfPixelY);
        program.m_halfPixelX = m_halfPixelX;
        program.m_halfPixelY = m_halfPixelY;
    }
    const uint32_t* rs = m_state.m_renderStates;
    // With the test switched off the function becomes "always", so one shader serves both cases
    // and only the uniform changes.
    const uint32_t function = rs[kGfxRsAlphaTestEnable] ? rs[kGfxRsAlphaFunc] : uint32_t(kGfxCmpAlways);
    const uint32_t reference = rs[kGfxRsAlphaRef] & 0xFF;
    if (program.m_alphaTest >= 0 && (function != program.m_alphaFunction || reference != program.m_alphaReference))
    {
        m_gl.Uniform2i(program.m_alphaTest, GLint(function), GLint(reference));
        program.m_alphaFunction = function;
        program.m_alphaReference = reference;
    }
}

// Points the shader inputs at the buffer bound to GL_ARRAY_BUFFER, which each attribute pointer
// captures at the moment of the call; the right buffer must be bound beforehand. Elements without
// a location are skipped. Returns false when the declaration feeds no input at all.
bool PlatformGfxGLDevice::BindVertexLayout(const Resource& declaration, uint32_t stride)
{
    uint32_t enabled = 0;
    for (const PlatformGfxVertexElement& element : declaration.m_elements)
    {
        const int32_t location = AttributeLocation(element.m_usage, element.m_usageIndex);
        if (location < 0)
            continue;
        // With a buffer bound, this pointer argument is really a byte offset into the buffer.
        const void* offset = reinterpret_cast<const void*>(uintptr_t(element.m_offset));
        // Packed colours are stored as blue, green, red, alpha bytes; GL_BGRA puts them in order,
        // and normalising maps 255 to 1.0. The other types are taken as floats with a component
        // count of the type plus one, so type 2 reads three floats.
        if (element.m_type == kGfxDeclColor)
            m_gl.VertexAttribPointer(GLuint(location), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), offset);
        else
            m_gl.VertexAttribPointer(GLuint(location), GLint(element.m_type) + 1, GL_FLOAT, GL_FALSE,
                                     GLsizei(stride), offset);
        enabled |= 1u << location;
    }
    for (uint32_t location = 0; location < 5; ++location)
    {
        const uint32_t bit = 1u << location;
        // Only switches what differs from the last layout. An attribute left enabled from an
        // earlier layout would still read through its old pointer and buffer.
        if ((enabled & bit) && !(m_enabledAttributes & bit))
            m_gl.EnableVertexAttribArray(location);
        else if (!(enabled & bit) && (m_enabledAttributes & bit))
            m_gl.DisableVertexAttribArray(location);
    }
    m_enabledAttributes = enabled;
    return enabled != 0;
}

// The order matters. The program must be current before UploadConstants writes uniforms.
// ApplyRenderStates can mark the scissor rectangle for rewriting, so it precedes ApplyScissor, and
// ApplyViewport computes the half-pixel offset that UploadConstants sends. Returns null, with no
// state applied, when the shader pair has no usable program.
PlatformGfxGLDevice::Program* PlatformGfxGLDevice::PrepareDraw()
{
    Program* program = GetProgram(m_state.m_vertexShader, m_state.m_pixelShader);
    if (program == nullptr)
        return nullptr;
    if (m_currentProgram != program->m_name)
    {
        m_gl.UseProgram(program->m_name);
        m_currentProgram = program->m_name;
    }
    ApplyTargets();
    ApplyRenderStates();
    ApplyViewport();
    ApplyScissor();
    ApplySamplers();
    ApplyTextures();
    UploadConstants(*program);
    return program;
}

// Draws straight from caller memory by copying the vertices into m_streamBuffer. BufferData takes
// its copy before it returns, so the caller may reuse the memory at once. The bound stream source
// and index buffer play no part.
PlatformGfxResult PlatformGfxGLDevice::DrawPrimitiveUP(uint32_t primitive, uint32_t primitiveCount,
                                                       const void* vertices, uint32_t stride)
{
    const Hold hold(*this);
    const uint32_t vertexCount = PlatformGfxVertexCount(primitive, primitiveCount);
    if (vertices == nullptr || vertexCount == 0 || stride == 0)
        return Fail(kGfxErrInvalidCall, "nothing to draw");
    const Resource* declaration = FindResource(m_state.m_vertexDeclaration, kVertexDeclaration);
    if (declaration == nullptr || m_state.m_vertexShader == 0 || m_state.m_pixelShader == 0)
        return Fail(kGfxErrInvalidCall, "no shaders or declaration bound");
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    if (PrepareDraw() == nullptr)
        return kGfxErrInvalidCall;
    m_gl.BindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
    // The size is computed in size_t so that a large vertex count times the stride does not wrap
    // at 32 bits on a 64-bit build.
    m_gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(vertexCount) * stride), vertices, GL_STREAM_DRAW);
    if (!BindVertexLayout(*declaration, stride))
        return Fail(kGfxErrInvalidCall, "the declaration feeds no shader input");
    m_gl.DrawArrays(PrimitiveToGL(primitive), 0, GLsizei(vertexCount));
    return kGfxOk;
}

PlatformGfxResult PlatformGfxGLDevice::OnDrawIndexed(uint32_t primitive, int32_t baseVertex, uint32_t vertexCount,
                                                     uint32_t startIndex, uint32_t indexCount)
{
    (void)vertexCount;
    const Resource* declaration = FindResource(m_state.m_vertexDeclaration, kVertexDeclaration);
    const Resource* vertices = FindResource(m_streamSource, kVertexBuffer);
    const Resource* indices = FindResource(m_indices, kIndexBuffer);
    if (declaration == nullptr || m_state.m_vertexShader == 0 || m_state.m_pixelShader == 0 || vertices == nullptr ||
        indices == nullptr)
        return Fail(kGfxErrInvalidCall, "no shaders, declaration or buffers bound");
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    if (PrepareDraw() == nullptr)
        return kGfxErrInvalidCall;
    m_gl.BindBuffer(GL_ARRAY_BUFFER, vertices->m_name);
    if (!BindVertexLayout(*declaration, m_streamStride))
        return Fail(kGfxErrInvalidCall, "the declaration feeds no shader input");
    // This binding is kept in the vertex array object, and DrawElementsBaseVertex reads its
    // indices from it.
    m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->m_name);
    // Indices are 16 bits wide, so the start index is doubled into a byte offset: index 6 begins
    // at byte 12. OpenGL adds baseVertex to each index it fetches, which lets several meshes share
    // one vertex buffer.
    m_gl.DrawElementsBaseVertex(PrimitiveToGL(primitive), GLsizei(indexCount), GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), GLint(baseVertex));
    return kGfxOk;
}

// ---------------------------------------------------------------------------
// Queries

PlatformGfxResult PlatformGfxGLDevice::OnQueryCreated(Resource& query)
{
    if (query.m_queryType != kGfxQueryTimestamp)
        return kGfxOk;  // answered without the GPU
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    m_gl.GenQueries(1, &query.m_name);
    return query.m_name != 0 ? kGfxOk : Fail(kGfxErrNotAvailable, "no query object");
}

PlatformGfxResult PlatformGfxGLDevice::OnQueryIssued(Resource& query, uint32_t flags)
{
    if (query.m_queryType != kGfxQueryTimestamp || !(flags & kGfxIssueEnd))
        return kGfxOk;
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    // QueryCounter records the time at which the GPU has finished the commands issued before it.
    // It needs no begin, so only End issues do anything. Issuing the same query again replaces its
    // earlier result.
    m_gl.QueryCounter(query.m_name, GL_TIMESTAMP);
    return kGfxOk;
}

// Answers without waiting, so callers can poll: kGfxNotReady comes back until the query has been
// ended and the GPU has its result. The caller's size is checked before anything is written, four
// bytes for the disjoint answer and eight for the others.
PlatformGfxResult PlatformGfxGLDevice::GetQueryData(PlatformGfxId query, void* data, uint32_t size, uint32_t flags)
{
    const Hold hold(*this);
    (void)flags;
    Resource* resource = FindResource(query, kQuery);
    if (resource == nullptr || data == nullptr)
        return Fail(kGfxErrInvalidCall, "not a query");
    if (resource->m_issueCount == 0)
        return kGfxNotReady;
    switch (resource->m_queryType)
    {
    case kGfxQueryTimestampDisjoint:
    {
        // OpenGL timestamps do not jump with clock changes: never disjoint.
        if (size < sizeof(uint32_t))
            return kGfxErrInvalidCall;
        // Zero means the timestamps of the interval may be compared with one another.
        const uint32_t disjoint = 0;
        std::memcpy(data, &disjoint, sizeof(disjoint));
        return kGfxOk;
    }
    case kGfxQueryTimestampFreq:
    {
        // OpenGL timestamps count nanoseconds.
        if (size < sizeof(uint64_t))
            return kGfxErrInvalidCall;
        // Ticks per second, so two timestamps that differ by 16,000,000 are 16 milliseconds apart.
        const uint64_t frequency = 1000000000ull;
        std::memcpy(data, &frequency, sizeof(frequency));
        return kGfxOk;
    }
    default:
    {
        if (size < sizeof(uint64_t))
            return kGfxErrInvalidCall;
        if (!UseContext())
            return kGfxNotReady;
        GLint available = 0;
        // Asked first because reading GL_QUERY_RESULT directly would block until the GPU reached
        // the query.
        m_gl.GetQueryObjectiv(resource->m_name, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            return kGfxNotReady;
        GLuint64 value = 0;
        m_gl.GetQueryObjectui64v(resource->m_name, GL_QUERY_RESULT, &value);
        const uint64_t ticks = value;
        std::memcpy(data, &ticks, sizeof(ticks));
        return kGfxOk;
    }
    }
}

// ---------------------------------------------------------------------------
// Resources

void PlatformGfxGLDevice::OnResourceDestroyed(PlatformGfxId id, Resource& resource)
{
    if (!m_contextReady)
        return;
    if (!UseContext())
        return;
    if (resource.m_kind == kSurface)
    {
        // Cached framebuffers built on this surface, as colour or as depth-stencil, go first, so
        // that no later lookup finds one with a deleted attachment.
        ForgetFramebuffers(id);
        // A texture's surface shares the texture's object; others own a renderbuffer.
        if (resource.m_owner == 0 && resource.m_name != 0)
            m_gl.DeleteRenderbuffers(1, &resource.m_name);
    }
    if (resource.m_kind == kTexture && resource.m_name != 0)
    {
        // OpenGL may hand the freed name out again. If texture 7 is deleted and the next one made
        // is also named 7, a cache still holding 7 would make ApplyTextures skip the bind.
        for (uint32_t& bound : m_boundTextures)
            bound = UINT32_MAX;
        m_gl.DeleteTextures(1, &resource.m_name);
    }
    if ((resource.m_kind == kVertexBuffer || resource.m_kind == kIndexBuffer) && resource.m_name != 0)
        m_gl.DeleteBuffers(1, &resource.m_name);
    if (resource.m_kind == kQuery && resource.m_name != 0)
        m_gl.DeleteQueries(1, &resource.m_name);
    if (resource.m_kind == kVertexShader || resource.m_kind == kPixelShader)
    {
        // The programs go before the shader, because OpenGL only marks a shader for deletion while
        // it is still attached to a program.
        ForgetPrograms(id);
        m_gl.DeleteShader(resource.m_name);
    }
}

// ---------------------------------------------------------------------------
// Textures, surfaces, buffers and render targets

PlatformGfxResult PlatformGfxGLDevice::OnResourceCreated(Resource& resource)
{
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    for (int i = 0; i < 16 && m_gl.GetError() != GL_NO_ERROR; ++i)
    {
    }
    const PlatformGfxSurfaceDesc& desc = resource.m_desc;
    switch (resource.m_kind)
    {
    case kTexture:
    {
        GLTextureFormat format;
        if (!TextureFormatToGL(desc.m_format, format))
            return Fail(kGfxErrInvalidCall, "unsupported texture format");
        m_gl.GenTextures(1, &resource.m_name);
        m_gl.ActiveTexture(GL_TEXTURE0);
        m_gl.BindTexture(GL_TEXTURE_2D, resource.m_name);
        // Only level 0 is uploaded. Without this limit a sampler with a mip filter would treat the
        // texture as incomplete, and it would sample as black.
        m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        UploadTexture(resource);
        break;
    }
    case kSurface:
    {
        m_gl.GenRenderbuffers(1, &resource.m_name);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, resource.m_name);
        // Every depth-stencil surface gets this one format whatever its description asks for. It
        // matches the back buffer's own depth buffer.
        GLenum internal = GL_DEPTH24_STENCIL8;
        if (!resource.m_depthStencil)
            internal = desc.m_format == kGfxFormatA8R8G8B8 ? GL_RGBA8 : GL_RGB8;
        const uint32_t samples = PlatformGfxChooseSamples(desc.m_multisampleType, m_sampleCounts);
        // Refuses a request above the driver's limit. Smaller requests that the driver does not
        // make exactly are adjusted by PlatformGfxChooseSamples instead.
        if (desc.m_multisampleType > m_maxSamples)
        {
            m_gl.DeleteRenderbuffers(1, &resource.m_name);
            resource.m_name = 0;
            return Fail(kGfxErrNotAvailable, "the driver does not offer that many samples");
        }
        m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), internal, GLsizei(desc.m_width),
                                            GLsizei(desc.m_height));
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        break;
    }
    case kVertexBuffer:
    case kIndexBuffer:
        m_gl.GenBuffers(1, &resource.m_name);
        // The copy-write target is used because binding here disturbs no drawing state. Binding an
        // index buffer to GL_ELEMENT_ARRAY_BUFFER would change the vertex array object.
        m_gl.BindBuffer(GL_COPY_WRITE_BUFFER, resource.m_name);
        m_gl.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(resource.m_data.size()), resource.m_data.data(),
                        GL_STATIC_DRAW);
        m_gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
        break;
    default:
        break;
    }
    if (m_gl.GetError() != GL_NO_ERROR)
    {
        // The kind picks the delete call, since textures, renderbuffers and buffers have separate
        // name spaces in OpenGL.
        if (resource.m_kind == kTexture)
            m_gl.DeleteTextures(1, &resource.m_name);
        else if (resource.m_kind == kSurface)
            m_gl.DeleteRenderbuffers(1, &resource.m_name);
        else
            m_gl.DeleteBuffers(1, &resource.m_name);
        resource.m_name = 0;
        return Fail(kGfxErrOutOfVideoMemory, "OpenGL could not make the object");
    }
    return kGfxOk;
}

// Sends the whole of level 0 to the texture bound on the active unit, so callers bind it to unit 0
// first. m_data must hold the full image, because OpenGL reads as many bytes as size and format
// imply.
void PlatformGfxGLDevice::UploadTexture(const Resource& texture)
{
    GLTextureFormat format;
    if (!TextureFormatToGL(texture.m_desc.m_format, format))
        return;
    const GLsizei width = GLsizei(texture.m_desc.m_width);
    const GLsizei height = GLsizei(texture.m_desc.m_height);
    // Rows are packed without padding. A 24-bit image three pixels wide has 9-byte rows, and the
    // default alignment of 4 would make OpenGL step 12 bytes from one row to the next.
    m_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (format.m_compressed)
        m_gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, format.m_internal, width, height, 0,
                                  GLsizei(texture.m_data.size()), texture.m_data.data());
    else
        m_gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(format.m_internal), width, height, 0, format.m_format,
                        format.m_type, texture.m_data.data());
    m_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The caller's bind replaced what the cache believes is on the active unit, so ApplyTextures
    // is made to bind every stage again.
    for (uint32_t& bound : m_boundTextures)
        bound = UINT32_MAX;
}

// A texture is uploaded again in full whatever range changed; a buffer sends only the changed
// bytes. Without a context the change stays in m_data alone.
void PlatformGfxGLDevice::OnResourceUpdated(Resource& resource, uint32_t offset, uint32_t size)
{
    if (!UseContext())
        return;
    if (resource.m_kind == kTexture)
    {
        m_gl.ActiveTexture(GL_TEXTURE0);
        m_gl.BindTexture(GL_TEXTURE_2D, resource.m_name);
        UploadTexture(resource);
    }
    else if (resource.m_kind == kVertexBuffer || resource.m_kind == kIndexBuffer)
    {
        m_gl.BindBuffer(GL_COPY_WRITE_BUFFER, resource.m_name);
        m_gl.BufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(offset), GLsizeiptr(size), resource.m_data.data() + offset);
        m_gl.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
}

// Finds or builds the framebuffer for a colour and depth-stencil pair, cached under both ids. A
// new framebuffer is left bound, so callers must bind the one they want afterwards. An unknown
// colour surface gets the back buffer's framebuffer.
uint32_t PlatformGfxGLDevice::GetSurfaceFramebuffer(PlatformGfxId colour, PlatformGfxId depthStencil)
{
    const uint64_t key = (uint64_t(colour) << 32) | depthStencil;
    auto found = m_framebuffers.find(key);
    if (found != m_framebuffers.end())
        return found->second;
    const Resource* surface = FindResource(colour, kSurface);
    if (surface == nullptr)
        return m_framebuffer;
    // The back buffer's colour under another depth-stencil surface: drawn
    // straight into what is presented, with that surface's depth and stencil.
    const bool backBuffer = colour == m_backBufferSurface;
    if (backBuffer && (depthStencil == 0 || depthStencil == m_depthStencilSurface))
        return m_framebuffer;
    uint32_t framebuffer = 0;
    m_gl.GenFramebuffers(1, &framebuffer);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (backBuffer)
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourBuffer);
    else if (surface->m_owner != 0)
        m_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->m_name, 0);
    else
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->m_name);
    // The back buffer's own depth-stencil buffer joins only a target of the
    // same size and sample count.
    uint32_t depthBuffer = 0;
    // The back buffer's own depth-stencil surface is backed by m_depthBuffer rather than by an
    // object of its resource. OpenGL requires equal sample counts on all attachments, so a target
    // that does not match in samples and size is drawn without depth.
    if (depthStencil == m_depthStencilSurface)
    {
        const uint32_t samples = PlatformGfxChooseSamples(surface->m_desc.m_multisampleType, m_sampleCounts);
        if (samples == m_samples && surface->m_desc.m_width == m_params.m_backBufferWidth &&
            surface->m_desc.m_height == m_params.m_backBufferHeight)
            depthBuffer = m_depthBuffer;
    }
    else if (const Resource* depth = FindResource(depthStencil, kSurface))
    {
        depthBuffer = depth->m_name;
    }
    if (depthBuffer != 0)
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    if (m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE && depthBuffer != 0)
    {
        // A depth-stencil surface that does not fit the target is left out.
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    // Kept until one of the two surfaces is destroyed or a Reset drops the back buffer's entries;
    // ForgetFramebuffers then deletes it.
    m_framebuffers[key] = framebuffer;
    return framebuffer;
}

// Matches the surface in either half of the key, since it may serve as the colour or the
// depth-stencil attachment. The context must be current.
void PlatformGfxGLDevice::ForgetFramebuffers(PlatformGfxId surface)
{
    for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();)
    {
        if (PlatformGfxId(it->first >> 32) == surface || PlatformGfxId(it->first & 0xFFFFFFFFu) == surface)
        {
            m_gl.DeleteFramebuffers(1, &it->second);
            it = m_framebuffers.erase(it);
        }
        else
        {
            ++it;
        }
    }
    m_targetsDirty = true;
}

void PlatformGfxGLDevice::ApplyTargets()
{
    // Blits elsewhere rebind the back buffer, so the binding is written every time.
    const PlatformGfxId target = m_state.m_renderTarget == 0 ? m_backBufferSurface : m_state.m_renderTarget;
    const PlatformGfxId depthStencil = m_state.m_depthStencil;
    const bool plainBackBuffer =
        target == m_backBufferSurface && (depthStencil == 0 || depthStencil == m_depthStencilSurface);
    const uint32_t framebuffer = plainBackBuffer ? m_framebuffer : GetSurfaceFramebuffer(target, depthStencil);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_targetsDirty = false;
}

void PlatformGfxGLDevice::ApplyTextures()
{
    for (uint32_t stage = 0; stage < kGfxSamplerStages; ++stage)
    {
        const Resource* texture = FindResource(m_textures[stage], kTexture);
        // An empty stage, or one whose texture no longer exists, binds name 0, so nothing from an
        // earlier draw stays visible to the shader.
        const uint32_t name = texture != nullptr ? texture->m_name : 0;
        if (m_boundTextures[stage] == name)
            continue;
        m_gl.ActiveTexture(GL_TEXTURE0 + stage);
        m_gl.BindTexture(GL_TEXTURE_2D, name);
        m_boundTextures[stage] = name;
    }
    // Unit 0 is made active again because the loop may have left another one selected.
    m_gl.ActiveTexture(GL_TEXTURE0);
}

PlatformGfxResult PlatformGfxGLDevice::OnStretchRect(Resource& source, Resource& dest, uint32_t filter)
{
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    // The framebuffer cache is keyed by ids, so they are recovered by comparing addresses. Both
    // references must therefore be elements of m_resources; a copy would not be found.
    PlatformGfxId sourceId = 0, destId = 0;
    for (const auto& entry : m_resources)
    {
        if (&entry.second == &source)
            sourceId = entry.first;
        if (&entry.second == &dest)
            destId = entry.first;
    }
    // Both framebuffers are fetched before either is bound for the blit, since building one
    // changes the binding. A depth-stencil id of 0 is enough, as only colour is copied.
    const uint32_t readFramebuffer = GetSurfaceFramebuffer(sourceId, 0);
    const uint32_t drawFramebuffer = GetSurfaceFramebuffer(destId, 0);
    const bool sameSize = source.m_desc.m_width == dest.m_desc.m_width && source.m_desc.m_height == dest.m_desc.m_height;
    // OpenGL resolves samples only between rectangles of equal size; a scaled copy from a
    // multisampled surface would be an error.
    if (source.m_desc.m_multisampleType != 0 && !sameSize)
        return Fail(kGfxErrInvalidCall, "a multisampled surface is copied only at its own size");
    m_gl.Disable(GL_SCISSOR_TEST);  // a blit is cut by the scissor rectangle
    m_applied[kGfxRsScissorTestEnable] = kNotApplied;
    // ApplyRenderStates returns at once while this is false, so it must be set for the next draw
    // to restore the scissor test.
    m_statesDirty = true;
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    m_gl.BlitFramebuffer(0, 0, GLint(source.m_desc.m_width), GLint(source.m_desc.m_height), 0, 0,
                         GLint(dest.m_desc.m_width), GLint(dest.m_desc.m_height), GL_COLOR_BUFFER_BIT,
                         (filter == kGfxFilterLinear && !sameSize) ? GL_LINEAR : GL_NEAREST);
    m_targetsDirty = true;
    // Binds the state's render target again, so that what follows does not go to the copy's
    // destination.
    ApplyTargets();
    return m_gl.GetError() == GL_NO_ERROR ? kGfxOk : Fail(kGfxErrInvalidCall, "the copy failed");
}

// Reads level 0 from OpenGL rather than from m_data, because drawing into the texture changes only
// the GPU's copy. The array must hold width times height words in 0xAARRGGBB order.
PlatformGfxResult PlatformGfxGLDevice::OnReadTexture(Resource& texture, uint32_t* pixels)
{
    if (!UseContext())
        return Fail(kGfxErrInvalidCall, "the OpenGL context is held outside the device");
    m_gl.ActiveTexture(GL_TEXTURE0);
    m_gl.BindTexture(GL_TEXTURE_2D, texture.m_name);
    m_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    m_gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    // The bind above replaced the texture on unit 0 only, so only that entry is made stale.
    m_boundTextures[0] = UINT32_MAX;
    if (texture.m_desc.m_format == kGfxFormatX8R8G8B8)
    {
        // A format without stored alpha must read as opaque, so the top byte of each pixel is set:
        // 0x00123456 becomes 0xFF123456.
        const size_t count = size_t(texture.m_desc.m_width) * texture.m_desc.m_height;
        for (size_t i = 0; i < count; ++i)
            pixels[i] |= 0xFF000000u;
    }
    return kGfxOk;
}
