#pragma once

#include <cstdint>

#include "engine/core/KyFlashMatrix.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"

class KyFlashMovieClip;
class KyMovieClipObject;
struct KyFlashCXformTerms;
struct KyColorTransform;

// A plain two-word value that names one clip inside the animation that a
// movie-clip node owns: the clip itself and the node whose clip contains it.
// It owns nothing (neither the clip nor the node is kept alive) and is valid
// only while the owner keeps its clip instance; re-resolve after the owner's
// clip is replaced. Every operation on an empty reference (no clip) does
// nothing and answers false, 0, 1 for scales, or an empty reference.
//
// A reference found through another keeps the other's owner. The operations
// are defined with the animation runtime (engine/anim/KyMovieClipRef.cpp).
class KyMovieClipRef
{
public:
    // Multiplies every position and size read and divides every position written.
    static constexpr float kCoordinateScale = 1.0f;

    KyMovieClipRef() = default;
    KyMovieClipRef(KyFlashMovieClip* clip, KyMovieClipObject* owner) : m_clip(clip), m_owner(owner) {}

    KyFlashMovieClip* GetClip() const { return m_clip; }
    KyMovieClipObject* GetOwner() const { return m_owner; }
    bool IsValid() const { return m_clip != nullptr; }
    bool IsEmpty() const { return m_clip == nullptr; }
    bool operator==(const KyMovieClipRef& other) const { return m_clip == other.m_clip && m_owner == other.m_owner; }
    bool operator!=(const KyMovieClipRef& other) const { return !(*this == other); }

    // --- navigation (names are the animation file's instance or export names) ---
    // A direct child clip; a name the file does not define, or no such child,
    // gives a reference with no clip and the same owner.
    KyMovieClipRef GetChild(const char* instanceName) const;
    // Depth first through all nested clips; each child is tested before its own
    // children are searched.
    KyMovieClipRef FindDescendant(const char* instanceName) const;
    // Calls visit(user, clip) for every nested clip at any depth with that
    // instance name, depth first (a match's own children are searched too).
    void ForEachDescendant(const char* instanceName, void (*visit)(void* user, const KyMovieClipRef& clip),
                           void* user) const;
    // Depth first for a nested clip placed from the library symbol of that export name.
    KyMovieClipRef FindDescendantByExportName(const char* exportName) const;
    // Calls visit(user, clip) for every nested clip placed from that symbol,
    // depth first (a match's own children are searched too).
    void ForEachDescendantByExportName(const char* exportName, void (*visit)(void* user, const KyMovieClipRef& clip),
                                       void* user) const;
    // Names split at "." (runs of dots give no empty names), each a direct child
    // of the previous clip. A step that finds nothing, or an empty path, gives
    // an empty reference with no owner.
    KyMovieClipRef FindByPath(const char* path) const;
    // The parent clip with the same owner; no clip at the root.
    KyMovieClipRef GetParent() const;

    // --- frames ---
    // 1 when the clip reports 0; 0 on an empty reference.
    uint16_t GetCurrentFrame() const;
    uint16_t GetTotalFrames() const;
    uint16_t GetFrameNumberFromLabel(const char* label) const;
    // The current frame's label; the string is emptied when there is none.
    bool GetCurrentFrameLabel(KyStringFixed<64>& out) const;
    bool HasFrameLabel(const char* label) const;
    // Jump and play.
    bool GotoAndPlay(uint16_t frame);
    bool GotoAndPlayLabel(const char* label);
    // Jump and stay stopped there (nested clips too when asked). Frame 0 and a
    // label the clip does not define mean the last frame; beyond it, clamped.
    bool GotoFrame(uint16_t frame, bool stopNested);
    bool GotoLabel(const char* label, bool stopNested);
    // One frame on, clamped at the last frame; nested clips keep playing.
    void NextFrame();
    // One frame back; nothing at frame 1.
    void PrevFrame();
    void Play();
    void Stop();
    bool IsPlaying() const;

    // --- visibility and appearance ---
    void SetVisible(bool visible);
    // True when the clip and every ancestor clip are visible.
    bool IsVisible() const;
    // Replaces the clip's colour transform (terms of the animation format).
    void SetColorTransform(const KyFlashCXformTerms& terms);
    // The clip's own colour transform (its terms divided by 255); the
    // identity, and false, when the clip has none.
    bool GetColorTransform(KyColorTransform& out) const;
    // The registered stencil state the clip draws with; negative for none.
    void SetStencilStateIndex(int32_t index);
    int32_t GetStencilStateIndex() const;

    // --- local placement (pixels of the parent clip's space) ---
    void GetPosition(float& x, float& y) const;
    float GetX() const;
    float GetY() const;
    // These mark the matrix as held by code: the animation's placements no
    // longer overwrite it.
    void SetX(float x);
    void SetY(float y);
    // Percent (100 = unscaled); 1 on an empty reference.
    float GetScaleX() const;
    float GetScaleY() const;
    void SetScaleY(float percent);
    // Both axes, percent; rotation and skew are kept.
    void SetScale(float percentX, float percentY);
    // Whole degrees, truncated toward zero.
    float GetRotation() const;
    // Stored in hundredths of a degree, truncated (not rounded) and wrapped
    // into [-180, 180]; scale and skew are kept.
    void SetRotation(float degrees);
    // The clip's bounds from the identity matrix, nested clips included.
    float GetWidth() const;
    float GetHeight() const;

    // --- world space (through the parent clips, then the owning node) ---
    // The clip's origin in world space. Nothing is written without an owner;
    // (0, 0, 0) without a clip.
    void GetWorldPosition(Math::KyVector3& out) const;
    // A point of the clip's space to world space; without an owner, or when
    // skipOwner is set, the node's transform is not applied.
    void LocalToWorld(Math::KyVector3& point, bool skipOwner) const;
    // The same through the clips' interpolated matrices (clipFactor) and the
    // node's interpolated transform (nodeFactor).
    void GetWorldPositionInterpolated(Math::KyVector3& out, float clipFactor, float nodeFactor) const;
    void LocalToWorldInterpolated(Math::KyVector3& point, float clipFactor, float nodeFactor, bool skipOwner) const;
    // The clip's interpolated world matrix followed by the node's interpolated
    // transform; the identity on an empty reference.
    void GetWorldMatrix(KyFlashMatrix& out, float clipFactor, float nodeFactor) const;

private:
    KyFlashMovieClip* m_clip = nullptr;
    KyMovieClipObject* m_owner = nullptr;  // not counted
};
