/*
 * Keeps the drawing state that the device form reads when it draws. Most pushes and pops only move
 * a bounded stack, some also raising a dirty flag for later; blend modes and cameras instead reach
 * the device at once through the virtual Apply calls. Cameras, palettes and masks have
 * hand-written stacks because their counters follow rules of their own. The constructor sets the
 * base entries and installs the display tree's hooks, while InitScreenCamera must run afterwards
 * to give the camera stack its base. The default palette resolver is the one piece of state shared
 * by all contexts.
 */
#include "engine/render/KyRenderContext.h"

#include <atomic>

#include "engine/core/KyLog.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyMaskIdCounter.h"
#include "engine/core/KyTypeRecord.h"

namespace
{
// Null until SetDefaultPaletteResolver is called; until then FindPalette answers {0, 0} for a
// group nobody has pushed.
std::atomic<KyRenderContext::DefaultPaletteResolver> s_defaultPaletteResolver{nullptr};

// Stack misuse is rare and never on the fast path: keep the logging out of line.
[[gnu::noinline, gnu::cold]] void LogStackError(const char* function, const char* text)
{
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    KyLog(kLogError, g_logChannelDefault, function, "%s", text);
}

// What the display tree needs of the context while it draws.
const KyColorTransform* HookGetColorTop(KyRenderContext* context) { return &context->GetColorTransform(); }
// The colour goes on as it is, not multiplied with the one in force, so the display tree has to
// combine it with its parent beforehand. A false result means there is nothing to pop.
bool HookPushColor(KyRenderContext* context, const KyColorTransform& color)
{
    return context->PushColorTransform(color, true);
}
void HookPopColor(KyRenderContext* context) { context->PopColorTransform(); }
float HookGetTickFactor(KyRenderContext* context) { return context->GetTickInterpolationFactor(); }
// The factor also reaches cameras: MakeCameraCurrent hands it to the next camera made current.
void HookSetTickFactor(KyRenderContext* context, float factor) { context->SetTickInterpolationFactor(factor); }

// Static storage keeps the table's address valid beyond the constructor that registers it. The
// context is an argument of each hook, so the table itself holds no state.
const KyDisplayNodeRenderHooks kDisplayNodeHooks = {&HookGetColorTop, &HookPushColor, &HookPopColor,
                                                   &HookGetTickFactor, &HookSetTickFactor};
}  // namespace

// Only the screen camera is created here, not put on the camera stack: making it current calls
// ApplyCamera, which is still pure virtual while this constructor runs.
KyRenderContext::KyRenderContext() : m_screenCamera(new KyCameraOrthographic())
{
    // Entry 0 of every stack is its permanent base.
    m_colorTransforms.Reset(KyColorTransform::Identity());
    m_blendModes.Reset(0);
    m_depthStates.Reset(0);
    m_alphaTestStates.Reset(0);
    m_stencilStates.Reset(0);
    m_colorWriteStates.Reset(0);
    m_renderTargets.Reset(KyRenderTargetEntry());
    m_scissors.Reset(KyScissorState());
    m_viewports.Reset(KyViewport());
    m_renderTypes.Reset(0);
    m_worldMatrices.Reset(Math::KyMatrix44());
    m_textEffects.Reset(KyTextEffect());
    // Spacing and softness need an explicit base of 1, since the stack's own initial entries are
    // 0.
    m_textLineSpacings.Reset(1.0f);
    m_textSoftnesses.Reset(1.0f);
    KyDisplayNodeObject::SetRenderHooks(&kDisplayNodeHooks);
}

// Only the screen camera is owned; the pointers in m_cameras are borrowed, and entry 0 may be this
// same camera. The deletion sits here because the header only forward-declares the type.
KyRenderContext::~KyRenderContext() { delete m_screenCamera; }

// ---------------------------------------------------------------------------
// Render-state indices

void KyRenderContext::PushDepthStateIndex(int32_t index)
{
    // Only records the index; no device call is made here. With 8 entries including the base,
    // seven pushes fit.
    if (!m_depthStates.Push(index))
        LogStackError("KyRenderContext::PushDepthStateIndex", "Depth state index stack overflow");
}

void KyRenderContext::PopDepthStateIndex()
{
    if (!m_depthStates.Pop())
        LogStackError("KyRenderContext::PopDepthStateIndex", "Depth state index stack underflow");
}

void KyRenderContext::PushAlphaTestStateIndex(int32_t index)
{
    if (!m_alphaTestStates.Push(index))
        LogStackError("KyRenderContext::PushAlphaTestStateIndex", "Alpha test state index stack overflow");
}

void KyRenderContext::PopAlphaTestStateIndex()
{
    if (!m_alphaTestStates.Pop())
        LogStackError("KyRenderContext::PopAlphaTestStateIndex", "Alpha test state index stack underflow");
}

void KyRenderContext::PushStencilStateIndex(int32_t index)
{
    if (!m_stencilStates.Push(index))
        LogStackError("KyRenderContext::PushStencilStateIndex", "Stencil state index stack overflow");
}

void KyRenderContext::PopStencilStateIndex()
{
    if (!m_stencilStates.Pop())
        LogStackError("KyRenderContext::PopStencilStateIndex", "Stencil state index stack underflow");
}

void KyRenderContext::PushColorWriteStateIndex(int32_t index)
{
    // Four pushes fit above the base entry, as the capacity of 5 counts the base too.
    if (!m_colorWriteStates.Push(index))
        LogStackError("KyRenderContext::PushColorWriteStateIndex", "Color write state index stack overflow");
}

// ---------------------------------------------------------------------------
// Blend mode, render type, scissor, viewport

void KyRenderContext::PushColorBlendMode(int32_t mode)
{
    // The mode in force must be read before the push changes the top. Over base 0, pushing 8
    // applies it, a second 8 applies nothing, the first pop applies nothing and the second pop
    // applies 0.
    const int32_t previous = m_blendModes.Top();
    if (!m_blendModes.Push(mode))
    {
        LogStackError("KyRenderContext::PushColorBlendMode", "Stack overflow");
        return;
    }
    if (mode != previous)
        ApplyColorBlendMode(mode);
}

void KyRenderContext::PopColorBlendMode()
{
    const int32_t previous = m_blendModes.Top();
    if (!m_blendModes.Pop())
    {
        LogStackError("KyRenderContext::PopColorBlendMode", "stack underflow");
        return;
    }
    // Compares with the mode just taken off, so the device is written only when the mode in force
    // really changes.
    if (m_blendModes.Top() != previous)
        ApplyColorBlendMode(m_blendModes.Top());
}

void KyRenderContext::PushRenderType(uint8_t type)
{
    if (!m_renderTypes.Push(type))
        LogStackError("KyRenderContext::PushRenderType", "Stack overflow");
}

void KyRenderContext::PopRenderType()
{
    if (!m_renderTypes.Pop())
        LogStackError("KyRenderContext::PopRenderType", "stack underflow");
}

void KyRenderContext::PushScissorState(const KyScissorState& scissor)
{
    if (!m_scissors.Push(scissor))
    {
        LogStackError("KyRenderContext::PushScissorState", "Stack overflow");
        return;
    }
    // Reached only after a successful push; a refused one leaves the old rectangle in force and
    // nothing to write.
    m_scissorDirty = true;
}

void KyRenderContext::PopScissorState()
{
    if (!m_scissors.Pop())
    {
        LogStackError("KyRenderContext::PopScissorState", "stack underflow");
        return;
    }
    // The rectangle underneath is in force again, so it needs writing just as a new one does.
    m_scissorDirty = true;
}

void KyRenderContext::PushViewport(const KyViewport& viewport)
{
    if (!m_viewports.Push(viewport))
    {
        LogStackError("KyRenderContext::PushViewport", "Stack overflow");
        return;
    }
    // Set even when the new viewport equals the old one; no comparison is made.
    m_viewportDirty = true;
}

void KyRenderContext::PopViewport()
{
    if (!m_viewports.Pop())
    {
        LogStackError("KyRenderContext::PopViewport", "stack underflow");
        return;
    }
    m_viewportDirty = true;
}

// ---------------------------------------------------------------------------
// Cameras

void KyRenderContext::MakeCameraCurrent(KyCameraBase* camera)
{
    // The matrix depends on the tick factor, so a camera last used with another factor is marked
    // dirty before UpdateMatrices runs.
    if (camera->GetInterpolationFactor() != m_tickInterpolationFactor)
    {
        camera->SetInterpolationFactor(m_tickInterpolationFactor);
        camera->SetDirty();
    }
    camera->UpdateMatrices();
    ApplyCamera(camera->GetMatrix());
}

void KyRenderContext::PushCamera(KyCameraBase* camera)
{
    // The counter moves even when the push fails, so that the matching pop balances it.
    ++m_cameraDepth;
    // Entry 0 is the base, so indices 1 to 7 take pushes. An eighth nested push moves the counter
    // to 8 and leaves the previous camera applied.
    if (m_cameraDepth >= kCameraStackSize)
    {
        LogStackError("KyRenderContext::PushCamera", "Stack overflow");
        return;
    }
    // After surplus pops the counter can still be negative here, and storing would write in front
    // of the array.
    if (m_cameraDepth < 0)
        return;
    m_cameras[m_cameraDepth] = camera;
    // A null camera is remembered (its pop balances) but there is nothing to apply.
    if (camera)
        MakeCameraCurrent(camera);
}

void KyRenderContext::PushCamera() { PushCamera(m_screenCamera); }

void KyRenderContext::PopCamera()
{
    --m_cameraDepth;
    if (m_cameraDepth < 0)
    {
        LogStackError("KyRenderContext::PopCamera", "stack underflow");
        return;
    }
    // Still at or past the capacity, the pop only undoes a refused push, so the applied camera is
    // already the right one. Coming back to 7 applies entry 7 again. A null entry applies nothing
    // and leaves the last matrix on the device.
    if (m_cameraDepth < kCameraStackSize)
    {
        if (KyCameraBase* camera = m_cameras[m_cameraDepth])
            MakeCameraCurrent(camera);
    }
}

KyCameraBase* KyRenderContext::GetCameraAtClampedDepth() const
{
    // The counter may stand outside the array, so 9 reads entry 7 and -1 reads entry 0. The result
    // can be null, before InitScreenCamera or after a null push.
    int32_t depth = m_cameraDepth;
    if (depth < 0)
        depth = 0;
    if (depth >= kCameraStackSize)
        depth = kCameraStackSize - 1;
    return m_cameras[depth];
}

KyCameraBase* KyRenderContext::GetCurrentCamera() const { return GetCameraAtClampedDepth(); }

void KyRenderContext::RefreshCurrentCamera()
{
    KyCameraBase* camera = GetCameraAtClampedDepth();
    if (camera == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyRenderContext::RefreshCurrentCamera", "no current camera");
        return;
    }
    MakeCameraCurrent(camera);
}

KyCameraOrthographic* KyRenderContext::GetCurrentOrthographicCamera() const
{
    return KyDynamicCast<KyCameraOrthographic>(GetCameraAtClampedDepth());
}

bool KyRenderContext::InitScreenCamera(uint32_t width, uint32_t height)
{
    // Drops whatever cameras were pushed, so this belongs outside any push and pop pair.
    m_cameraDepth = 0;
    m_cameras[0] = m_screenCamera;
    MakeCameraCurrent(m_screenCamera);
    SetScreenSize(width, height);
    return true;
}

void KyRenderContext::SetScreenSize(uint32_t width, uint32_t height)
{
    KyCameraOrthographic* camera = m_screenCamera;
    camera->SetSize(float(width), float(height));
    // The position is the centre of the view: 1280 x 720 puts it at 640, 360. No matrix is applied
    // here; that happens when the camera is next made current.
    camera->SetPosition(float(width) / 2.0f, float(height) / 2.0f);
    camera->SetDirty();
    // Comes after the setters so that the saved state already holds the new size and position.
    camera->SavePreviousState();
}

bool KyRenderContext::IsQuadOutsideView(const Math::KyVector3& p0, const Math::KyVector3& p1,
                                        const Math::KyVector3& p2, const Math::KyVector3& p3) const
{
    const KyCameraBase* camera = GetCameraAtClampedDepth();
    // Without a camera there are no bounds to test against, so the quad counts as visible.
    if (camera == nullptr)
        return false;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    camera->GetBounds(left, right, top, bottom);
    // All four points must lie beyond the same edge. A quad off a corner, with points beyond
    // different edges, still counts as visible, and so does one that just touches an edge. The y
    // tests take y as growing downwards.
    if (p0.x > right && p1.x > right && p2.x > right && p3.x > right)
        return true;
    if (p0.x < left && p1.x < left && p2.x < left && p3.x < left)
        return true;
    if (p0.y > bottom && p1.y > bottom && p2.y > bottom && p3.y > bottom)
        return true;
    return p0.y < top && p1.y < top && p2.y < top && p3.y < top;
}

// ---------------------------------------------------------------------------
// Palettes

void KyRenderContext::PushPalette(uint32_t groupKey, uint32_t paletteKey)
{
    // This stack has no base entry: the count is the number of pairs in use, so all four slots
    // take pushes and 0 means empty.
    if (m_paletteCount >= uint32_t(kPaletteStackSize))
    {
        LogStackError("KyRenderContext::PushPalette", "Stack overflow");
        return;
    }
    m_palettes[m_paletteCount].m_groupKey = groupKey;
    m_palettes[m_paletteCount].m_paletteKey = paletteKey;
    ++m_paletteCount;
}

void KyRenderContext::PopPalette()
{
    if (m_paletteCount == 0)
    {
        LogStackError("KyRenderContext::PopPalette", "stack underflow");
        return;
    }
    --m_paletteCount;
}

KyPalettePair KyRenderContext::FindPalette(uint32_t groupKey) const
{
    // Searches from the newest pair down, so an inner push of the same group hides an outer one.
    // Counting from m_paletteCount to 1 keeps the unsigned index from wrapping below 0.
    for (uint32_t i = m_paletteCount; i > 0; --i)
    {
        if (m_palettes[i - 1].m_groupKey == groupKey)
            return m_palettes[i - 1];
    }
    KyPalettePair pair;
    DefaultPaletteResolver resolver = s_defaultPaletteResolver.load(std::memory_order_acquire);
    // A resolver that fails may already have written to the pair, so a fresh {0, 0} is returned
    // instead.
    if (resolver == nullptr || !resolver(groupKey, pair))
        return KyPalettePair();
    return pair;
}

void KyRenderContext::SetDefaultPaletteResolver(DefaultPaletteResolver resolver)
{
    // The release store pairs with the acquire load in FindPalette: whatever was written before
    // installing the resolver is visible to the thread that calls it.
    s_defaultPaletteResolver.store(resolver, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Masks

void KyRenderContext::PushMask(int32_t clipDepth)
{
    // Masks use entries 1 to 3; entry 0 stands for no mask and keeps id 0, which GetActiveMaskId
    // returns at depth 0.
    if (m_maskDepth >= kMaxMaskDepth)
    {
        LogStackError("KyRenderContext::PushMask", "Mask stack overflow");
        return;
    }
    uint8_t id = 0;
    if (m_maskIdCounter)
    {
        const uint32_t old = m_maskIdCounter->FetchAdd(1);
        // Ids are 6 bits: past 63 they wrap to 1 (never 0, the "no mask" id).
        if (old < 63)
            id = uint8_t(old);
        else
        {
            // A counter value of 63 gives 64, held at 63; 64 gives 1 and 126 gives 63.
            const uint32_t wrapped = old % 64 + 1;
            id = uint8_t(wrapped < 63 ? wrapped : 63);
        }
    }
    // The depth rises before the entry is written, so the first mask lands in entry 1. The
    // completed count stays behind, which makes GetMaskState report a mask being defined.
    ++m_maskDepth;
    m_maskChanged = true;
    m_masks[m_maskDepth].m_clipDepth = clipDepth;
    m_masks[m_maskDepth].m_maskId = id;
}

void KyRenderContext::EndMaskDefinition()
{
    // The completed count never passes the depth here, so a repeated call changes nothing.
    if (m_completedMasks < m_maskDepth)
    {
        ++m_completedMasks;
        m_maskChanged = true;
    }
}

void KyRenderContext::PopMask()
{
    if (m_maskDepth == 0)
    {
        LogStackError("KyRenderContext::PopMask", "Mask stack underflow");
        return;
    }
    // Taking the larger value first covers a mask popped before its definition ended: depth 2 with
    // 1 completed becomes depth 1 with 1 completed, so the outer mask counts as defined. It also
    // keeps the unsigned count from dropping below 0.
    m_completedMasks = (m_completedMasks > m_maskDepth ? m_completedMasks : m_maskDepth) - 1;
    --m_maskDepth;
    m_maskChanged = true;
}

// ---------------------------------------------------------------------------
// Colour transforms, world matrices, font stacks

bool KyRenderContext::PushColorTransform(const KyColorTransform& color, bool replace)
{
    // The combined colour is worked out from the top entry before the push moves the top.
    const KyColorTransform entry = replace ? color : KyColorTransform::Multiply(color, m_colorTransforms.Top());
    return m_colorTransforms.Push(entry);
}

void KyRenderContext::PopColorTransform()
{
    if (!m_colorTransforms.Pop())
        LogStackError("KyRenderContext::PopColorTransform", "stack underflow");
}

void KyRenderContext::PushWorldMatrix(const Math::KyMatrix44& matrix)
{
    // Stored as given, not multiplied with the matrix below, so a nested matrix has to include its
    // parent's transform already.
    if (!m_worldMatrices.Push(matrix))
        LogStackError("KyRenderContext::PushWorldMatrix", "Stack overflow");
}

Math::KyMatrix44 KyRenderContext::GetTransformMatrix() const
{
    const KyFlashMatrix& t = GetTransform();
    Math::KyMatrix44 matrix;
    // Scale and skew are stored in fixed units, so a scale equal to kScaleUnit becomes 1. The
    // translation is copied without conversion, and the other cells keep what the matrix's
    // constructor gave them.
    matrix.m[0][0] = t.m_scaleX / KyFlashMatrix::kScaleUnit;
    matrix.m[0][1] = t.m_rotateSkew0 / KyFlashMatrix::kRotateSkewUnit;
    matrix.m[1][0] = t.m_rotateSkew1 / KyFlashMatrix::kRotateSkewUnit;
    matrix.m[1][1] = t.m_scaleY / KyFlashMatrix::kScaleUnit;
    matrix.m[3][0] = t.m_translateX;
    matrix.m[3][1] = t.m_translateY;
    return matrix;
}

void KyRenderContext::PopWorldMatrix()
{
    if (!m_worldMatrices.Pop())
        LogStackError("KyRenderContext::PopWorldMatrix", "stack underflow");
}

bool KyRenderContext::PushTextEffect(const KyTextEffect& effect)
{
    // Fifteen effects fit above the base. A caller that gets false must skip its pop, or it would
    // remove an outer effect.
    if (m_textEffects.Push(effect))
        return true;
    LogStackError("KyRenderContext::PushTextEffect", "Stack overflow");
    return false;
}

void KyRenderContext::PopTextEffect()
{
    if (!m_textEffects.Pop())
        LogStackError("KyRenderContext::PopTextEffect", "stack underflow");
}

bool KyRenderContext::PushTextLineSpacing(float spacing)
{
    // The value replaces the outer spacing rather than scaling it; seven pushes fit above the base
    // of 1.
    if (m_textLineSpacings.Push(spacing))
        return true;
    LogStackError("KyRenderContext::PushTextLineSpacing", "Stack overflow");
    return false;
}

void KyRenderContext::PopTextLineSpacing()
{
    if (!m_textLineSpacings.Pop())
        LogStackError("KyRenderContext::PopTextLineSpacing", "stack underflow");
}

bool KyRenderContext::PushTextSoftness(float softness)
{
    if (m_textSoftnesses.Push(softness))
        return true;
    LogStackError("KyRenderContext::PushTextSoftness", "Stack overflow");
    return false;
}

void KyRenderContext::PopTextSoftness()
{
    // The base softness of 1 cannot be popped, so GetTextSoftness has a value to return at any
    // depth.
    if (!m_textSoftnesses.Pop())
        LogStackError("KyRenderContext::PopTextSoftness", "stack underflow");
}
