#pragma once

#include <cstdint>

class KyDisplayNodeObject;

namespace Math
{
class KyAABB;
}

// What a particle needs of its movie clip. The animation runtime implements it
// over its movie-clip nodes and handles; until then tests and tools provide
// their own. Frame numbers are 1-based; 0 names the last frame for the go-to
// operations. Game thread only.
class IKyParticleClip
{
public:
    virtual ~IKyParticleClip() = default;

    // The node placed on a layer or under an entity; never null.
    virtual KyDisplayNodeObject* GetNode() = 0;

    virtual uint32_t GetFrameCount() const = 0;
    // The frame of the label, 0 when the clip has no such label.
    virtual uint32_t GetFrameNumberFromLabel(const char* label) const = 0;
    // Goes to the frame and stays there; nested clips keep playing.
    virtual void GotoAndStop(uint32_t frame) = 0;
    virtual void Play() = 0;
    virtual void SetPlayMode(uint32_t mode) = 0;
    // Appends an instance name to the node's target path.
    virtual void AddTargetPath(const char* path) = 0;

    // Resolves the dot-separated instance path below the clip and sends that
    // clip to the frame, playing from there or staying; false when the path
    // does not resolve.
    virtual bool InstanceGotoFrame(const char* path, uint32_t frame, bool play) = 0;
    // Finds a sub-clip by path, or by the export name kept beside each placed
    // object, and leaves it on the frame (its nested clips too when asked).
    virtual bool SubClipGotoFrame(const char* path, uint32_t frame, bool stopNested, bool pathIsExportName) = 0;

    // The clip's bounds in its own space as drawn now; false when it has none.
    virtual bool GetBounds(Math::KyAABB& bounds) = 0;

    virtual void SetPalette(uint32_t paletteGroupKey, uint32_t paletteKey) = 0;
    virtual void SetStencilState(int32_t stencilStateIndex) = 0;
};

// Creates particle clips by exported clip name and takes them back.
class IKyParticleClipFactory
{
public:
    virtual ~IKyParticleClipFactory() = default;
    // A new instance of the exported clip, or null when there is none.
    virtual IKyParticleClip* NewMovieClip(const char* assetName) = 0;
    // Takes a clip back at once; the caller has taken its node out of the tree.
    virtual void Release(IKyParticleClip* clip) = 0;
    // Hides the clip now and takes it back later (a particle taken over while
    // its node may still be walked this frame).
    virtual void ReleaseDeferred(IKyParticleClip* clip) = 0;
    // The stencil state that draws non-occluding particles as silhouettes, -1 when none.
    virtual int32_t GetSilhouetteStencilState() const { return -1; }
};
