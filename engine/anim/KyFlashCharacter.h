#pragma once

#include <cstdint>

#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashObject.h"
#include "engine/core/KyFlashMatrix.h"

class KyFlashParser;
class KyRenderContext;
class KyRenderer;

// A placed animation character: graphic, bitmap, movie clip, scene or render
// delegate. It sits in its parent clip's display list at its depth, with its
// current matrix and colour transform and the state of the previous animation
// frame that drawing interpolates from.
class KyFlashCharacter : public KyFlashObject
{
public:
    static constexpr uint8_t kFlagDrawn = 0x01;
    static constexpr uint8_t kFlagMatrixHeld = 0x02;  // code moved it: placements keep its matrix
    static constexpr uint8_t kFlagDrawable = 0x04;
    static constexpr uint8_t kFlagHasDisplayList = 0x08;
    static constexpr uint8_t kFlagNoCaching = 0x20;
    static constexpr uint8_t kFlagStateCached = 0x40;
    // The cached state is the current one, not yet copied: caching a member
    // sets this flag in the member's walk line rather than copying its
    // matrix and colour terms, and the first write to either after it makes
    // the copy (PrepareStateWrite). Set only with kFlagStateCached.
    static constexpr uint8_t kFlagCopyPending = 0x80;

    explicit KyFlashCharacter(uint32_t kind);
    ~KyFlashCharacter() override;

    void Reset() override;
    uint16_t GetCharacterId() const override { return m_characterId; }

    // A clip's are the only overrides, and the walks over a clip's members
    // call them directly (KyFlashMovieClip::ClearCachedStateOf and CacheState).
    virtual void ClearCachedState() { m_flags &= uint8_t(~(kFlagStateCached | kFlagCopyPending)); }
    virtual void CacheState();
    // Every writer of the character's matrix terms or colour terms (its
    // record's included) calls this first: a cached state not yet copied is
    // copied from the current one before the write changes it.
    void PrepareStateWrite()
    {
        if ((m_flags & kFlagCopyPending) != 0)
            TakeCachedCopy();
    }
    // The cached state (meaningful while kFlagStateCached is set).
    KyFlashMatrixTerms GetCachedMatrix() const
    {
        return (m_flags & kFlagCopyPending) != 0 ? KyFlashMatrixTerms(m_matrix) : m_cachedMatrix;
    }
    const KyFlashCXformTerms& GetCachedCXformTerms() const
    {
        return (m_flags & kFlagCopyPending) != 0 ? GetCXformTerms() : m_cachedCxform;
    }
    // Sets the cached matrix (its colour terms kept as cached) and marks the
    // state cached.
    void SetCachedMatrix(const KyFlashMatrixTerms& matrix);
    // A new placed copy of this definition; the caller owns one reference. Null
    // when the pool is exhausted.
    virtual KyFlashCharacter* Instance() { return nullptr; }
    virtual void SetParser(KyFlashParser*) {}
    // True when something was culled.
    virtual bool Draw(KyRenderer*, KyRenderContext*) { return false; }
    virtual int32_t SetClipActions(const uint8_t*, uint32_t) { return 0; }
    virtual uint32_t GetTagLength() const { return 0; }
    virtual void AddFrameLabel(uint16_t, uint16_t) {}
    virtual void SetCurrentLabel(uint16_t) {}
    virtual bool IsPlaying() const { return false; }
    virtual void Rewind() {}
    virtual uint32_t GetInstanceSerial() const { return 0; }

    bool IsMovieClip() const { return (m_flags & kFlagHasDisplayList) != 0; }

    // Copies the terms into the character's own record, taking one from the
    // pool the first time (false when the pool is exhausted). The caller
    // tells the clip that holds the character (or the character itself when
    // it is a clip) of the change: KyFlashMovieClip::MarkStateChanged.
    bool SetCXform(const KyFlashCXformTerms& terms);
    void ClearCXform();
    KyFlashCXform* GetCXform() const { return m_cxform; }
    const KyFlashCXformTerms& GetCXformTerms() const;
    void CopyCharacterState(const KyFlashCharacter& definition);
    void SetMotionOffset(float x, float y);
    // The matrix drawing uses at interpolation factor t (0 the cached state of
    // the previous animation frame, 1 the current one). Without a cached state,
    // or across a flip (determinants of opposite sign), the current matrix.
    KyFlashMatrix GetInterpolatedMatrix(float t) const;

    // The fields lie in three cache lines (the pools' objects start a line:
    // KyFlashGraphic and KyFlashMovieClip are aligned to one), so that the
    // walks of a tick over a clip's members read as few lines of each as
    // possible. The first line holds what no walk of a tick reads (the
    // table pointer, the count, the clip depth, the character id) and the
    // stored decomposition of the matrix; the second the matrix's six terms
    // and the cached copies of them and of the colour terms, which caching
    // reads and writes; the third the link, the colour record, the depth,
    // the frame stamps, the names and the flags, which a step's, a search's
    // and caching's walks read, and after them a clip's own tick state (see
    // KyFlashMovieClip). Caching a member thus reads two lines of it and a
    // step's walk one. The static_asserts in KyFlashCharacter.cpp hold the
    // places: a new field goes into the free room of the first line.
    int32_t m_clipDepth = 0;
    uint16_t m_characterId = 0;
    // Free room: the matrix's stored values end the first line, its terms start
    // the second.
    uint8_t m_firstLineRoom[22] = {};
    KyFlashMatrix m_matrix;
    // The copies of the cached state: read through GetCachedMatrix and
    // GetCachedCXformTerms (while kFlagCopyPending is set they are stale).
    KyFlashMatrixTerms m_cachedMatrix;
    KyFlashCXformTerms m_cachedCxform;
    KyFlashCharacter* m_next = nullptr;
    KyFlashCXform* m_cxform = nullptr;
    int32_t m_depth = 0;
    int16_t m_frameStamp = 0;
    int16_t m_placedFrame = 1;
    int16_t m_nameId = 0;
    int16_t m_exportNameId = 0;
    uint8_t m_flags = 0;

    // The line caching reads and writes the matrix terms and cached copies
    // in, and the line of the link and flags that every walk reads (for a
    // walk to fetch ahead).
    const void* GetStateLine() const { return &m_matrix.m_scaleX; }
    const void* GetWalkLine() const { return &m_next; }

private:
    void TakeCachedCopy();
#if !defined(NDEBUG)
    // Builds with the contract checks (and assertions of every kind) copy at
    // caching too, so that a write that skipped PrepareStateWrite shows as a
    // pending copy that differs from the current state.
    bool PendingCopyHolds() const;
#endif
};
