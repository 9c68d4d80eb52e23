#pragma once

#include <cstdint>

#include "engine/core/KyMatrix44.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/core/KyFlashMatrix.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyFrameStatistics.h"

class KyCameraBase;
class KyCameraOrthographic;
class KyMaskIdCounter;
class KyRenderTarget;
class KyShader;
class KyTexture;
class PlatformIndexBuffer;
class PlatformVertexBuffer;

// A fixed-depth stack whose entry 0 is a permanent base: the value in force is
// the entry at the top index. Push fails when the top would reach the capacity,
// pop when the top is 0; both then leave the stack unchanged.
template <class T, int32_t Capacity>
class KyRenderStack
{
public:
    static constexpr int32_t kCapacity = Capacity;

    bool Push(const T& value)
    {
        if (m_top + 1 >= Capacity)
            return false;
        m_entries[++m_top] = value;
        return true;
    }
    bool Pop()
    {
        if (m_top <= 0)
            return false;
        --m_top;
        return true;
    }
    const T& Top() const { return m_entries[m_top]; }
    T& Top() { return m_entries[m_top]; }
    const T& At(int32_t index) const { return m_entries[index]; }
    T& At(int32_t index) { return m_entries[index]; }
    int32_t GetTop() const { return m_top; }
    // Back to the base entry alone, which becomes the given value.
    void Reset(const T& base)
    {
        m_top = 0;
        m_entries[0] = base;
    }

private:
    T m_entries[Capacity]{};
    int32_t m_top = 0;
};

// A scissor rectangle in the engine's screen coordinates.
struct KyScissorState
{
    uint8_t m_enable = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// A viewport in device pixels.
struct KyViewport
{
    uint32_t m_x = 0;
    uint32_t m_y = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    float m_minDepth = 0.0f;
    float m_maxDepth = 0.0f;
};

// An entry of the render-target stack; a null target is the back buffer.
struct KyRenderTargetEntry
{
    KyRenderTarget* m_target = nullptr;
    uint8_t m_clear = 0;  // clear when the target is next bound
};

// A palette choice: the palette of a palette group.
struct KyPalettePair
{
    uint32_t m_groupKey = 0;
    uint32_t m_paletteKey = 0;
};

// An entry of the mask stack.
struct KyMaskEntry
{
    int32_t m_clipDepth = 0;  // the last sibling depth the mask covers
    uint8_t m_maskId = 0;
};

// An entry of the screen fonts' text effect stack.
struct KyTextEffect
{
    uint32_t m_outlineColor = 0;  // 0xRRGGBBAA
    float m_outlineWidth = 0.0f;
};

// The render context's plain per-frame data: whether drawing is allowed, the
// frame counters and the interpolation factors the renderer hands over.
class KyRenderContextBase
{
public:
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }

    KyFrameStatistics& GetStatistics() { return m_statistics; }
    const KyFrameStatistics& GetStatistics() const { return m_statistics; }

    float GetTickInterpolationFactor() const { return m_tickInterpolationFactor; }
    void SetTickInterpolationFactor(float factor) { m_tickInterpolationFactor = factor; }
    float GetAnimationInterpolationFactor() const { return m_animationInterpolationFactor; }
    void SetAnimationInterpolationFactor(float factor) { m_animationInterpolationFactor = factor; }

protected:
    bool m_active = false;
    KyFrameStatistics m_statistics;
    float m_tickInterpolationFactor = 1.0f;
    float m_animationInterpolationFactor = 1.0f;
};

// The object everything is drawn through. Drawing code pushes state on the
// context's fixed-depth stacks (camera, viewport, scissor, render-state
// indices, blend mode, masks, palettes, render type, matrices, colours), calls
// the drawing operations and pops the state again; the device form writes the
// state in force to the device when it flushes. One context, owned by the
// renderer, used on the game thread only.
//
// Misuse of a bounded stack (push on a full one, pop of the base entry) logs an
// ERROR on "Default" under the operation's name and changes nothing; the
// camera stack's counter alone moves past its ends so that pushes and pops
// stay balanced.
//
// The animation transform stack has no push and pop of its own: its users
// raise the top index, write the entry and lower the index again.
//
// Default palettes come from the palette library: FindPalette asks the
// resolver installed with SetDefaultPaletteResolver (the engine installs
// KyVxaPaletteResolver at start-up).
class KyRenderContext : public KyRenderContextBase
{
public:
    static constexpr int32_t kCameraStackSize = 8;
    static constexpr int32_t kTransformStackSize = 32;
    static constexpr int32_t kColorTransformStackSize = 32;
    static constexpr int32_t kBlendModeStackSize = 32;
    static constexpr int32_t kStateIndexStackSize = 8;
    static constexpr int32_t kColorWriteStackSize = 5;
    static constexpr int32_t kRenderTargetStackSize = 5;
    static constexpr int32_t kScissorStackSize = 5;
    static constexpr int32_t kViewportStackSize = 5;
    static constexpr int32_t kPaletteStackSize = 4;
    static constexpr int32_t kRenderTypeStackSize = 5;
    static constexpr int32_t kWorldMatrixStackSize = 16;
    static constexpr int32_t kTextEffectStackSize = 16;
    static constexpr int32_t kTextValueStackSize = 8;
    static constexpr uint32_t kMaxMaskDepth = 3;
    static constexpr uint32_t kFillModeSolid = 3;

    // The group's default palette when no pushed pair names the group; false
    // when the palette library has no such group.
    using DefaultPaletteResolver = bool (*)(uint32_t groupKey, KyPalettePair& pair);

    KyRenderContext();
    virtual ~KyRenderContext();

    KyRenderContext(const KyRenderContext&) = delete;
    KyRenderContext& operator=(const KyRenderContext&) = delete;

    // --- Operations of the device form ----------------------------------------
    // Vector meshes of the animation runtime (12-byte vertices, 16-bit indices).
    virtual void DrawMesh(PlatformVertexBuffer* vertices, PlatformIndexBuffer* indices) = 0;
    // A textured quad, corners in order around it, under the colour transform
    // in force; batched.
    virtual void DrawQuad(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                          const Math::KyVector3& p3, const Math::KyVector2& uv0, const Math::KyVector2& uv1,
                          const Math::KyVector2& uv2, const Math::KyVector2& uv3) = 0;
    // Untextured, drawn at once; colours are 0xRRGGBBAA.
    virtual void DrawLine(const Math::KyVector2& p0, const Math::KyVector2& p1, uint32_t color) = 0;
    virtual void DrawPolygon(const Math::KyVector2* points, uint32_t count, uint32_t color) = 0;
    virtual void DrawCircle(const Math::KyVector2& centre, float radius, uint32_t color) = 0;
    // Writes the state in force and draws the pending batch.
    virtual void FlushBatch() = 0;
    // Forgets what the device holds and writes everything again.
    virtual void ResetState() = 0;
    virtual bool SetTexture(uint32_t stage, KyTexture* texture) = 0;
    // Writes a colour blend mode (0-8) to the device.
    virtual void ApplyColorBlendMode(int32_t mode) = 0;
    // Uploads a camera's view-projection matrix.
    virtual void ApplyCamera(const Math::KyMatrix44& matrix) = 0;
    virtual void PushRenderTarget(KyRenderTarget* target, bool clear) = 0;
    virtual void PopRenderTarget() = 0;
    virtual void ApplyRenderTarget() = 0;
    virtual void SetRenderTargetDirty(bool dirty) = 0;
    virtual bool IsRenderTargetDirty() const = 0;
    // Resolves a render target (the post-process chain's use); null does nothing.
    virtual void DrawObject(KyRenderTarget* object) = 0;
    virtual bool BeginScene() = 0;
    // Puts the renderer's shader of the index on top of the shader stack.
    // False when nothing was pushed (a full stack or an unknown index, both
    // logged, or an inactive context): the caller then must not pop, or it
    // would take off a shader of its own caller.
    virtual bool PushShader(uint32_t shaderIndex) = 0;
    virtual void PopShader() = 0;
    virtual KyShader* GetCurrentShader() const = 0;

    // The renderer's mask-id counter (null: every mask gets id 0).
    void SetMaskIdCounter(KyMaskIdCounter* counter) { m_maskIdCounter = counter; }

    // --- Render-state indices (registry indices of the renderer) ---------------
    void PushDepthStateIndex(int32_t index);
    void PopDepthStateIndex();
    void PushAlphaTestStateIndex(int32_t index);
    void PopAlphaTestStateIndex();
    void PushStencilStateIndex(int32_t index);
    void PopStencilStateIndex();
    // There is no pop.
    void PushColorWriteStateIndex(int32_t index);
    int32_t GetDepthStateIndex() const { return m_depthStates.Top(); }
    int32_t GetAlphaTestStateIndex() const { return m_alphaTestStates.Top(); }
    int32_t GetStencilStateIndex() const { return m_stencilStates.Top(); }
    int32_t GetColorWriteStateIndex() const { return m_colorWriteStates.Top(); }
    int32_t GetDepthStateDepth() const { return m_depthStates.GetTop(); }
    int32_t GetAlphaTestStateDepth() const { return m_alphaTestStates.GetTop(); }
    int32_t GetStencilStateDepth() const { return m_stencilStates.GetTop(); }
    int32_t GetColorWriteStateDepth() const { return m_colorWriteStates.GetTop(); }

    // --- Colour blend mode: a change of the mode in force is applied at once ---
    void PushColorBlendMode(int32_t mode);
    void PopColorBlendMode();
    int32_t GetColorBlendMode() const { return m_blendModes.Top(); }

    // --- Render type (read by the vector-mesh drawer) -------------------------
    void PushRenderType(uint8_t type);
    void PopRenderType();
    uint8_t GetRenderType() const { return m_renderTypes.Top(); }

    // --- Scissor and viewport: a push or pop marks the state dirty ------------
    void PushScissorState(const KyScissorState& scissor);
    void PopScissorState();
    const KyScissorState& GetScissorState() const { return m_scissors.Top(); }
    bool IsScissorDirty() const { return m_scissorDirty; }
    void SetScissorDirty(bool dirty) { m_scissorDirty = dirty; }
    void PushViewport(const KyViewport& viewport);
    void PopViewport();
    const KyViewport& GetViewport() const { return m_viewports.Top(); }
    bool IsViewportDirty() const { return m_viewportDirty; }
    void SetViewportDirty(bool dirty) { m_viewportDirty = dirty; }

    // --- Cameras ----------------------------------------------------------------
    // Makes the camera current (its matrix is applied); past the 8th entry the
    // counter still moves so that the matching pop balances it.
    void PushCamera(KyCameraBase* camera);
    // The screen camera.
    void PushCamera();
    void PopCamera();
    // Applies the camera in force again (frame begin); warns without one.
    void RefreshCurrentCamera();
    // The camera in force when it is an orthographic camera, else null.
    KyCameraOrthographic* GetCurrentOrthographicCamera() const;
    KyCameraBase* GetCurrentCamera() const;
    int32_t GetCameraDepth() const { return m_cameraDepth; }
    // Puts the screen camera at the base of the camera stack and sizes it.
    bool InitScreenCamera(uint32_t width, uint32_t height);
    // Resizes the screen camera (one world unit = one screen pixel).
    void SetScreenSize(uint32_t width, uint32_t height);
    KyCameraOrthographic* GetScreenCamera() const { return m_screenCamera; }
    // True when all four points lie beyond one edge of the current camera's view.
    bool IsQuadOutsideView(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                           const Math::KyVector3& p3) const;

    // --- Palettes ---------------------------------------------------------------
    void PushPalette(uint32_t groupKey, uint32_t paletteKey);
    void PopPalette();
    // The innermost pushed pair of the group, else the group's default palette,
    // else {0, 0}.
    KyPalettePair FindPalette(uint32_t groupKey) const;
    uint32_t GetPaletteCount() const { return m_paletteCount; }
    static void SetDefaultPaletteResolver(DefaultPaletteResolver resolver);

    // --- Masks ------------------------------------------------------------------
    // Starts a mask: the shape drawn next defines it. Its id comes from the
    // renderer's counter.
    void PushMask(int32_t clipDepth);
    // The mask shape has been drawn; content inside the masks follows.
    void EndMaskDefinition();
    void PopMask();
    // KyStencilState::kMaskStateNone, kMaskStateMasker or kMaskStateMaskee.
    uint32_t GetMaskState() const
    {
        if (m_maskDepth == 0)
            return 0;
        return m_completedMasks < m_maskDepth ? 1u : 2u;
    }
    uint8_t GetActiveMaskId() const { return m_masks[m_maskDepth].m_maskId; }
    const KyMaskEntry& GetMask(uint32_t depth) const { return m_masks[depth < 4 ? depth : 3]; }
    uint32_t GetMaskDepth() const { return m_maskDepth; }
    uint32_t GetCompletedMaskCount() const { return m_completedMasks; }
    bool IsMaskChanged() const { return m_maskChanged; }
    void SetMaskChanged(bool changed) { m_maskChanged = changed; }

    // --- Colour transforms (display tree, animation runtime, fonts) ------------
    // Raises the stack and writes the colour as it is (replace) or combined with
    // the one in force (KyColorTransform::Multiply). False, with nothing
    // changed and no message, when the stack is full: callers draw on without it.
    bool PushColorTransform(const KyColorTransform& color, bool replace);
    void PopColorTransform();
    const KyColorTransform& GetColorTransform() const { return m_colorTransforms.Top(); }
    int32_t GetColorTransformDepth() const { return m_colorTransforms.GetTop(); }

    // --- Animation transforms (display tree, animation runtime, meshes) -------
    const KyFlashMatrix& GetTransform() const { return m_transforms[m_transformTop]; }
    KyFlashMatrix& GetTransformEntry(int32_t index) { return m_transforms[ClampTransformIndex(index)]; }
    int32_t GetTransformTop() const { return m_transformTop; }
    // The animation transform in force as a 4x4 matrix: its terms in units of
    // 1.0, the translation in the bottom row.
    Math::KyMatrix44 GetTransformMatrix() const;
    // Users never raise the index past the stack; a caller that would is held
    // at the last entry rather than writing past it.
    void SetTransformTop(int32_t top) { m_transformTop = ClampTransformIndex(top); }

    // --- World matrices (game render code, screen fonts) -----------------------
    void PushWorldMatrix(const Math::KyMatrix44& matrix);
    void PopWorldMatrix();
    const Math::KyMatrix44& GetWorldMatrix() const { return m_worldMatrices.Top(); }
    int32_t GetWorldMatrixDepth() const { return m_worldMatrices.GetTop(); }

    // --- Screen font stacks ---------------------------------------------------
    // The text pushes answer false (and log) when the stack is full, so that
    // callers pop only what went on.
    bool PushTextEffect(const KyTextEffect& effect);
    void PopTextEffect();
    const KyTextEffect& GetTextEffect() const { return m_textEffects.Top(); }
    bool PushTextLineSpacing(float spacing);
    void PopTextLineSpacing();
    float GetTextLineSpacing() const { return m_textLineSpacings.Top(); }
    bool PushTextSoftness(float softness);
    void PopTextSoftness();
    float GetTextSoftness() const { return m_textSoftnesses.Top(); }

    // --- Device form bookkeeping ---------------------------------------------
    uint32_t GetFillMode() const { return m_fillMode; }
    void SetFillMode(uint32_t mode)
    {
        m_fillMode = mode;
        m_fillModeDirty = true;
    }
    const KyRenderTargetEntry& GetRenderTargetEntry() const { return m_renderTargets.Top(); }
    int32_t GetLastAppliedShaderIndex() const { return m_lastShaderIndex; }

protected:
    // Makes the camera current: hands it the tick factor (dirtying it when the
    // factor changed), rebuilds its matrix and applies it.
    void MakeCameraCurrent(KyCameraBase* camera);
    KyCameraBase* GetCameraAtClampedDepth() const;
    static int32_t ClampTransformIndex(int32_t index)
    {
        return index < 0 ? 0 : (index >= kTransformStackSize ? kTransformStackSize - 1 : index);
    }

    KyCameraOrthographic* m_screenCamera = nullptr;  // owned
    int32_t m_lastShaderIndex = -1;

    int32_t m_cameraDepth = 0;
    KyCameraBase* m_cameras[kCameraStackSize] = {};

    KyFlashMatrix m_transforms[kTransformStackSize];
    int32_t m_transformTop = 0;
    KyRenderStack<KyColorTransform, kColorTransformStackSize> m_colorTransforms;
    KyRenderStack<int32_t, kBlendModeStackSize> m_blendModes;
    KyRenderStack<int32_t, kStateIndexStackSize> m_depthStates;
    int32_t m_lastAppliedDepthState = -1;
    KyRenderStack<int32_t, kStateIndexStackSize> m_alphaTestStates;
    int32_t m_lastAppliedAlphaTestState = -1;
    KyRenderStack<int32_t, kStateIndexStackSize> m_stencilStates;
    int32_t m_lastAppliedStencilState = -1;
    KyRenderStack<int32_t, kColorWriteStackSize> m_colorWriteStates;
    int32_t m_lastAppliedColorWriteState = -1;
    // Pushed and popped by the device form.
    KyRenderStack<KyRenderTargetEntry, kRenderTargetStackSize> m_renderTargets;
    KyRenderStack<KyScissorState, kScissorStackSize> m_scissors;
    bool m_scissorDirty = true;
    KyRenderStack<KyViewport, kViewportStackSize> m_viewports;
    bool m_viewportDirty = true;
    KyPalettePair m_palettes[kPaletteStackSize] = {};
    uint32_t m_paletteCount = 0;
    uint32_t m_fillMode = kFillModeSolid;
    bool m_fillModeDirty = false;
    KyRenderStack<uint8_t, kRenderTypeStackSize> m_renderTypes;
    KyRenderStack<Math::KyMatrix44, kWorldMatrixStackSize> m_worldMatrices;
    KyRenderStack<KyTextEffect, kTextEffectStackSize> m_textEffects;
    KyRenderStack<float, kTextValueStackSize> m_textLineSpacings;
    KyRenderStack<float, kTextValueStackSize> m_textSoftnesses;

    KyMaskEntry m_masks[kMaxMaskDepth + 1] = {};
    uint32_t m_maskDepth = 0;
    uint32_t m_completedMasks = 0;
    bool m_maskChanged = false;
    KyMaskIdCounter* m_maskIdCounter = nullptr;
};
