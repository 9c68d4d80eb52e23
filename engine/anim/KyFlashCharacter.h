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

    explicit KyFlashCharacter(uint32_t kind);
    ~KyFlashCharacter() override;

    void Reset() override;
    uint16_t GetCharacterId() const override { return m_characterId; }

    virtual void ClearCachedState() { m_flags &= uint8_t(~kFlagStateCached); }
    virtual void CacheState();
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

    int32_t m_depth = 0;
    int32_t m_clipDepth = 0;
    KyFlashMatrix m_matrix;
    KyFlashMatrix m_cachedMatrix;
    KyFlashCXform* m_cxform = nullptr;
    KyFlashCXformTerms m_cachedCxform;
    uint16_t m_characterId = 0;
    int16_t m_nameId = 0;
    int16_t m_exportNameId = 0;
    int16_t m_frameStamp = 0;
    int16_t m_placedFrame = 1;
    uint8_t m_flags = 0;
    KyFlashCharacter* m_next = nullptr;
};
