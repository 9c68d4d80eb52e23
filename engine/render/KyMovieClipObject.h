#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyMovieClipRef.h"

class KyFlashMovieClip;

// The display node that owns one instance of an exported animation clip: it
// drives the clip's frames in its play mode, places the clip at the node's
// interpolated world transform and draws it. The node's clip operations live
// with the animation runtime (engine/anim/KyMovieClipObject_clip.cpp), which
// builds on the display tree; this header needs only the clip's declaration.
class KyMovieClipObject : public KyDisplayNodeObject
{
public:
    enum PlayMode : int32_t
    {
        kPlayLoop = 0,
        kPlayOneTime = 1,
        kPlayHoldLastFrame = 2,
        kPlayHoldOnFrame = 3,
        kPlayRandomStop = 4,
        kPlayRandomPlay = 5,
    };
    static constexpr uint8_t kClipOwnInstance = 0x01;
    static constexpr uint8_t kClipReverse = 0x02;
    static constexpr uint8_t kClipWorldUnits = 0x08;
    static constexpr uint32_t kFinishedQueueSize = 1000;

    static const KyTypeRecord* GetStaticType()
    {
        static const KyTypeRecord s_record("KyMovieClipObject", KyDisplayNodeObject::GetStaticType());
        return &s_record;
    }
    const KyTypeRecord* GetType() const override { return GetStaticType(); }

    KyMovieClipObject();
    ~KyMovieClipObject() override;

    // --- creation ---
    static KyMovieClipObject* CreateInstanceOf(KyFlashMovieClip* source);
    // Keeps, on the calling thread, the memory of `count` instance nodes
    // (CreateInstanceOf's), so that a burst of particles up to that many
    // alive at once takes none from the heap; false when memory ran out.
    static bool ReserveInstanceNodes(size_t count);
    KyMovieClipObject* Clone() const;
    // Takes a node of CreateInstanceOf's, out of the tree, back to the state
    // of a new node: its children let go, and its transform, colour, flags,
    // play mode, target path, skew and palette as new. Its clip's tree is
    // taken back to the state of fresh's (a node CreateInstanceOf made of the
    // same exported clip, left untouched) where KyFlashMovieClip::
    // ResetToInstance can; otherwise, or without fresh, the clip is reset and
    // dropped. The node stays in the animation manager's list.
    void ResetForReuse(const KyMovieClipObject* fresh);
    // Hands out a node that ResetForReuse took back: with its clip as reset,
    // or without one with a new instance of source, as CreateInstanceOf
    // leaves a new node; false when the animation objects' pool is exhausted
    // (the node keeps no clip).
    bool ReuseAsInstanceOf(KyFlashMovieClip* source);
    void SetClip(KyFlashMovieClip* clip);
    KyFlashMovieClip* GetClip() const { return m_clip; }

    // --- frames (nothing without a clip) ---
    uint16_t GetCurrentFrame() const;
    uint16_t GetFrameCount() const;
    bool GotoAndPlay(uint16_t frame);
    bool GotoAndPlayLabel(const char* label);
    bool GotoAndStop(uint16_t frame, bool stopNested);
    bool GotoAndStopLabel(const char* label, bool stopNested);
    KyFlashMovieClip* Play();
    KyFlashMovieClip* Stop();
    KyFlashMovieClip* PlayAll();
    KyFlashMovieClip* StopAll();
    bool IsPlaying() const;
    uint16_t GetFrameNumberFromLabel(const char* label) const;
    bool HasFrameLabel(const char* label) const;
    bool IsCurrentFrameLabel(const char* text) const;
    bool GetFrameLabelText(KyStringFixed<64>& out) const;
    // The last frame of the labelled run that starts at frame (the frame before
    // the clip's next label, or its last frame); 0 without a clip.
    uint16_t GetLabelSpanLast(uint16_t frame) const;

    // --- child clips: references owned by this node; empty when the node has
    // no clip or nothing matches (names the animation file does not define
    // match nothing) ---
    // A direct child clip by instance name.
    KyMovieClipRef GetChildByName(const char* instanceName);
    // Depth first through the nested clips.
    KyMovieClipRef FindDescendantByName(const char* instanceName);
    // Depth first for a nested clip placed from the library symbol of that export name.
    KyMovieClipRef FindDescendantBySecondName(const char* exportName);
    // Appends every direct child clip with that instance name, in display-list
    // order, to a list with push_back (a std::vector<KyMovieClipRef>).
    template <class RefList>
    void GetChildrenByName(const char* instanceName, RefList& out)
    {
        ForEachChildByName(
            instanceName, [](void* list, const KyMovieClipRef& ref) { static_cast<RefList*>(list)->push_back(ref); },
            &out);
    }
    // Calls visit(user, child) for every direct child clip with that instance
    // name, in display-list order.
    void ForEachChildByName(const char* instanceName, void (*visit)(void* user, const KyMovieClipRef& child),
                            void* user);
    // Instance names split at "." (runs of dots give no empty names); a null or
    // empty path, or a step that finds nothing, gives an empty reference.
    KyMovieClipRef GetChildByPath(const char* path);

    // --- play modes ---
    static int32_t ParsePlayMode(const char* text);
    static const char* GetPlayModeName(int32_t mode);
    void SetPlayMode(int32_t mode) { m_playMode = mode; }
    int32_t GetPlayMode() const { return m_playMode; }
    void SetClipFlags(uint8_t flags) { m_clipFlags = flags; }
    uint8_t GetClipFlags() const { return m_clipFlags; }
    // The instance names leading from the node's clip to the clip its play mode
    // watches; none: the node's own clip.
    void AddTargetPath(const char* name);
    uint32_t GetTargetPathCount() const;
    // Null for an index past the path.
    const char* GetTargetPathName(uint32_t index) const;
    void SetSkew(float skew) { m_skew = skew; }
    float GetSkew() const { return m_skew; }
    void SetPalette(uint32_t groupKey, uint32_t paletteKey);
    // Whether the node draws with its palette, and which.
    bool HasPalette() const { return m_hasPalette; }
    uint32_t GetPaletteGroup() const { return m_paletteGroup; }
    uint32_t GetPaletteKey() const { return m_paletteKey; }

    // --- display node ---
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    // Draws the clip alone under the context's transform and colour in force,
    // ignoring the node's own transform (a clip drawn inside another clip).
    void DrawClipInPlace(KyRenderer* renderer, KyRenderContext* context);
    void ResetInterpolation() override;
    float GetWidth() const override;
    float GetHeight() const override;
    void SyncClipTransform(float factor);
    // SyncClipTransform(1) for a node as CreateInstanceOf or ReuseAsInstanceOf
    // hands it out (its rotation matrices the identity): the same node and
    // clip state without the node's transform update. A node in the tree,
    // turned, marked otherwise or with a previous transform is synchronised
    // in full.
    void SyncNewClipTransform();
    // Sets the clip matrix from scale (percent), rotation and skew (degrees).
    static void SetClipMatrix(KyFlashMovieClip* clip, float scaleX, float scaleY, float rotation, float skew);
    // Hundredths of a degree: x 100 + 0.5 truncated, reduced into [-18000, 18000].
    static int32_t RoundAngle(float degrees);
    // Hundredths of a degree wrapped into [-18000, 18000].
    static int32_t WrapAngle(int32_t hundredths);

    // The name the movie-clip reference table files the clip under.
    const char* GetName() const { return m_name.CStr(); }
    void SetName(const char* name) { m_name = name; }

    // --- the per-tick clip step and the end-of-tick queue ---
    static void SetClipStepAdvance() { s_clipStepAdvance = true; }
    static void SetClipStepNone() { s_clipStepAdvance = false; }
    static bool IsClipStepAdvance() { return s_clipStepAdvance; }
    static void ProcessFinishedNodes();
    static uint32_t GetFinishedCount();
    static void AdvanceAnimationTick(float dt);
    static uint32_t GetAnimationTick() { return s_animationTick; }

    // Links of the animation manager's list of live clip nodes.
    KyMovieClipObject* m_linkNext = nullptr;
    KyMovieClipObject* m_linkPrevious = nullptr;
    bool m_linked = false;

private:
    // The instance of source on its first frame (or on source's frame), as a new node's clip.
    bool TakeInstanceOf(KyFlashMovieClip* source);
    void ApplyPlayMode();
    void QueueFinished();
    KyFlashMovieClip* WatchedClip(bool& resolved);
    void FreeTargetPath();

    static inline bool s_clipStepAdvance = false;
    static inline uint32_t s_animationTick = 1;
    static inline float s_animationAccumulator = 0.0f;

    // Kept apart (null until a name is added) so that this header stays free of
    // the standard containers.
    struct TargetPath;
    TargetPath* m_targetPath = nullptr;
    KyFlashMovieClip* m_clip = nullptr;  // holds one reference
    // Every change of the clip goes through here: the tick reads the clip's
    // state line first, which a long walk fetches ahead (m_tickFetch).
    void SetClipField(KyFlashMovieClip* clip);
    int32_t m_playMode = kPlayLoop;
    uint8_t m_clipFlags = 0;
    float m_skew = 0.0f;
    bool m_hasPalette = false;
    uint32_t m_paletteGroup = 0;
    uint32_t m_paletteKey = 0;
    KyStringFixed<64> m_name;
};
