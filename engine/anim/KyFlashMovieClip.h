#pragma once

#include <cstdint>

#include "engine/anim/KyFlashCharacter.h"
#include "engine/core/KyBounds2D.h"

class KyFlashFilter;
class KyFlashMovieClip;
struct KyFlashPlacementRecord;

// The children of a clip: singly linked in ascending depth; the list holds one
// reference on every member.
class KyFlashRenderDelegateList
{
public:
    KyFlashCharacter* GetFirst() const { return m_first; }
    // Takes a reference and links the character before the first member of
    // greater depth. At an equal depth, replace puts it in the old one's place
    // (the old one reset and released); otherwise it is not inserted.
    bool Insert(KyFlashCharacter* character, bool replace);
    // The member at the depth, or null. A frame places its members in
    // ascending depth, so the search starts from the member found last when
    // that one lies at or before the depth.
    KyFlashCharacter* FindAtDepth(int32_t depth);
    void RemoveAtDepth(int32_t depth);
    void Remove(KyFlashCharacter* character);
    void Clear();
    KyFlashCharacter* FindChildByName(int16_t nameId) const;
    KyFlashCharacter* FindDescendantByName(int16_t nameId) const;
    KyFlashCharacter* FindDescendantByExportName(int16_t exportNameId) const;
    // Hands every descendant of the name to add, depth first.
    using CollectFunction = void (*)(void* out, KyFlashCharacter* found);
    void CollectDescendantsByName(int16_t nameId, CollectFunction add, void* out) const;
    uint32_t GetCount() const;

private:
    void Unlink(KyFlashCharacter* previous, KyFlashCharacter* member);
    KyFlashCharacter* m_first = nullptr;
    // The member FindAtDepth found last (a member of the list, or null).
    KyFlashCharacter* m_found = nullptr;
};

// A sprite: a timeline of frames (a tag stream), a display list, labels and
// the play state. A definition is built once per sprite when its file loads;
// every clip the game plays is an instance that shares the definition's
// timeline, frame table and labels.
// A clip starts a cache line, so that what a tick of it reads first (the
// character's flags and link, the clip's tick state, its parent and its
// first member) lies in one line of it, the same for every clip: a walk
// fetching that line ahead fetches all of it.
class alignas(64) KyFlashMovieClip : public KyFlashCharacter
{
protected:
    // What a tick of a clip whose tree did not change reads (whether its
    // tree changed since it was cached, whether its step is quiet, its play
    // flags) lies first, in the cache line of the character's flags, so
    // that passing by a quiet clip (a nested one too) reads one line of it.
    // See MarkStateChanged; a clip caches its tree at least once.
    bool m_stateChanged = true;
    // The clip's last step found it stopped, its member clips quiet and
    // nothing marked during the step: until a mark, a step changes nothing.
    bool m_stepQuiet = false;
    // ClearCachedState left the members' cached states of this clip (without
    // a parent, its tree unchanged since it was cached) in place, to be
    // cleared at the first mark or parent: only while m_stateChanged is false.
    bool m_membersClearPending = false;
    uint8_t m_clipFlags = kClipResetFlags;
    // The changes of unknown place that the tree's last caching followed.
    uint32_t m_cachedChangeEpoch = 0;
    KyFlashMovieClip* m_parent = nullptr;
    KyFlashRenderDelegateList m_displayList;

public:
    static constexpr uint8_t kClipEnabled = 0x01;
    static constexpr uint8_t kClipJumped = 0x02;
    static constexpr uint8_t kClipPlaying = 0x10;
    static constexpr uint8_t kClipStoppedByGoto = 0x20;
    static constexpr uint8_t kClipVisible = 0x40;
    static constexpr uint8_t kClipResetFlags = kClipEnabled | kClipPlaying | kClipVisible;

    struct FrameLabel
    {
        uint16_t m_labelId;
        uint16_t m_frame;
    };

    explicit KyFlashMovieClip(uint32_t kind = kKindMovieClip);
    ~KyFlashMovieClip() override;

    KyFlashMovieClip(const KyFlashMovieClip&) = delete;
    KyFlashMovieClip& operator=(const KyFlashMovieClip&) = delete;

    // --- character operations ---
    void Reset() override;
    // Forgets the cached state of the clip's whole tree. On a clip without a
    // parent whose tree holds its cached state (nothing changed since it was
    // cached) the members' copies equal their current states, so they are
    // left in place and count as forgotten: the first change in the tree
    // (its mark) or the clip taking a parent clears them, and the next
    // CacheState keeps them as they are. Until then they draw as the cleared
    // ones would (at their current state).
    void ClearCachedState() override;
    // Copies the current state of the clip's tree into its cached state; a
    // tree that did not change since it was last cached is passed by whole.
    void CacheState() override;
    // A character's ClearCachedState without the call through its table (a
    // cache line of it that the member walks of a step read nothing else
    // from): a clip's is the only override.
    static void ClearCachedStateOf(KyFlashCharacter* character)
    {
        if (character->IsMovieClip())
            static_cast<KyFlashMovieClip*>(character)->KyFlashMovieClip::ClearCachedState();
        else
            character->KyFlashCharacter::ClearCachedState();
    }
    // Something in the clip's tree may now differ from its cached state (a
    // matrix, a colour transform, a frame, a member placed or removed, a clip
    // set playing or enabled): the clip and every clip above it walk their
    // trees at the next CacheState and at the next StepFrame. Whoever changes
    // a character's state calls this on the clip that holds it (on the
    // character itself when it is a clip).
    // A marked clip's parents are marked (caching clears a tree from its top,
    // a step finds a clip quiet only when its members are, and a marked clip
    // that takes a parent marks it), so the marking stops at the first clip
    // marked already.
    // A mark that reaches a clip whose members' cached states are still to be
    // cleared (see ClearCachedState) clears them first.
    void MarkStateChanged()
    {
        for (KyFlashMovieClip* clip = this; clip != nullptr && !(clip->m_stateChanged && !clip->m_stepQuiet);
             clip = clip->m_parent)
        {
            clip->m_stateChanged = true;
            clip->m_stepQuiet = false;
            if (clip->m_membersClearPending)
                clip->ClearMembersCachedState();
        }
        ++t_marks;
    }
    // The same for a character whose clip is not known (a colour record's
    // owner): every clip walks its tree at its next CacheState.
    static void MarkStateChanged(KyFlashCharacter* character);
    // Whether CacheState and StepFrame, called now, would change nothing: the
    // tree holds its cached state (the clip's own included, and its members'
    // copies are not left to clear), nothing changed in it since, and its last
    // step found it quiet. Reads the clip's flags' cache line alone.
    bool IsTickQuiet() const
    {
        return m_stepQuiet && !m_stateChanged && !m_membersClearPending && (m_flags & kFlagStateCached) != 0 &&
               m_cachedChangeEpoch == __atomic_load_n(&s_unplacedChanges, __ATOMIC_RELAXED);
    }
    // The cache line IsTickQuiet reads (for a walk to fetch ahead).
    const void* GetTickQuietLine() const { return &m_stepQuiet; }
    KyFlashCharacter* Instance() override;
    void SetParser(KyFlashParser* parser) override { m_parser = parser; }
    uint32_t GetTagLength() const override { return m_tagLength; }
    void AddFrameLabel(uint16_t labelId, uint16_t frame) override;
    void SetCurrentLabel(uint16_t labelId) override { m_currentLabel = labelId; }
    bool IsPlaying() const override { return (m_clipFlags & kClipPlaying) != 0; }
    void Rewind() override;
    uint32_t GetInstanceSerial() const override { return m_instanceSerial; }
    // Takes this clip's tree back to the state of fresh, an instance of the
    // same definition made since and left untouched: every character's frame,
    // matrices, colour transform, names, flags and play state. Only when the
    // two trees hold clips and graphics of the same characters in the same
    // places, held by nobody but their clips (this clip by one holder), none
    // with a filter or a timeline, frames or labels of its own, and fresh
    // needs no colour record this tree lacks; false, with nothing changed,
    // otherwise.
    bool ResetToInstance(const KyFlashMovieClip& fresh);

    // --- definition and parsing ---
    void SetDefinition(KyFlashParser* parser, uint16_t characterId, uint16_t frameCount);
    void SetTimeline(const uint8_t* bytes, uint32_t size);
    void CopyTimeline(const uint8_t* bytes, uint32_t size);
    bool PreParse();
    int32_t ParseNextFrame(int32_t mode);
    // Reads the tag at the read offset (0 end, 1 ShowFrame, 68, else -1). A tag
    // whose header or body runs past the timeline, or whose handler finds its
    // fields running past the body, ends the timeline with an error.
    int32_t ReadNextTag(int32_t mode);
    // Whether steps and jumps take the frames' tags from the definition's
    // index (cut when it was pre-parsed) rather than from their headers: not
    // for a clip given another timeline since.
    bool PlaysFromTagIndex() const;
    // The placement records that the definition decoded with its index, which
    // its clips place from without reading them (or the parser's cache).
    uint32_t GetDecodedPlacementCount() const;

    // --- labels ---
    uint16_t GetFrameNumberFromLabel(const char* label) const;
    bool HasFrameLabel(const char* label) const;
    // The text of the current label; false (and empty) without one.
    bool GetCurrentFrameLabel(const char*& text) const;
    uint16_t FindLabelFrame(uint16_t labelId) const;
    // The last frame of the run that starts at frame: the frame before the
    // next labelled frame after it, or the clip's last frame.
    uint16_t GetLabelSpanLast(uint16_t frame) const;

    // --- playback ---
    void StepFrame();
    void AdvanceToFrame(uint16_t target);
    void gotoAndPlay(uint16_t frame);
    void gotoAndPlay(const char* label);
    void GotoFrame(uint16_t frame, bool stopDescendants);
    void GotoLabel(const char* label, bool stopDescendants);
    void SetChildrenPlaying(bool playing);
    void SetPlaying(bool playing);
    bool IsVisible() const;
    int32_t EnterFrame(uint16_t frame);

    // --- geometry (pixels of the clip's space) ---
    void GetBounds(const KyFlashMatrix& parent, KyBounds2D& box) const;
    KyFlashMatrix GetWorldMatrix(bool stopAtRoot) const;
    // The children's bounds under the clip's world matrix (its parents included).
    void GetWorldBounds(KyBounds2D& box) const;
    // As GetWorldMatrix, with each clip's matrix interpolated as drawing does.
    KyFlashMatrix GetInterpolatedWorldMatrix(float t, bool stopAtRoot) const;

    uint16_t GetCurrentFrame() const { return m_currentFrame; }
    uint16_t GetFrameCount() const { return m_frameCount; }
    uint8_t GetClipFlags() const { return m_clipFlags; }
    void SetClipFlags(uint8_t flags)
    {
        if (flags != m_clipFlags)
            MarkStateChanged();
        m_clipFlags = flags;
    }
    KyFlashMovieClip* GetParent() const { return m_parent; }
    void SetParent(KyFlashMovieClip* parent)
    {
        // The members' cached states left to clear are cleared, and the
        // clip counts as changed, before it joins the parent's tree.
        if (m_membersClearPending && parent != nullptr)
            MarkStateChanged();
        m_parent = parent;
        if ((m_stateChanged || !m_stepQuiet) && parent != nullptr)
            parent->MarkStateChanged();
    }
    KyFlashParser* GetParser() const { return m_parser; }
    KyFlashRenderDelegateList& GetDisplayList() { return m_displayList; }
    const KyFlashRenderDelegateList& GetDisplayList() const { return m_displayList; }
    uint32_t GetReadOffset() const { return m_readOffset; }
    uint32_t GetTimelineSize() const { return m_timelineSize; }
    const uint8_t* GetTimeline() const { return m_timeline; }
    uint16_t GetCurrentLabelId() const { return m_currentLabel; }
    // Sets the current frame while a pending placement of a jump runs.
    void SetCurrentFrameForPlacement(uint16_t frame) { m_currentFrame = frame; }
    void SetInstanceSerial(uint32_t serial) { m_instanceSerial = serial; }

    uint32_t m_blendMode = 0;
    uint32_t m_shader = 0;
    KyFlashFilter* m_filter = nullptr;  // owned
    int32_t m_depthState = -1;
    int32_t m_alphaTestState = -1;
    int32_t m_stencilState = -1;

protected:
    // The start of a frame's tags (0 beyond the table).
    uint32_t FrameStart(uint16_t frame) const;
    // Cuts the header at offset: tag number, body offset and length. False for
    // a header or body that runs past the timeline's end.
    bool ReadTagHeader(uint32_t offset, uint32_t& tag, uint32_t& body, uint32_t& length) const;
    void EndTimelineWithError(uint32_t offset, const char* why);
    struct FrameTag;
    // Runs one tag of a frame's index as ReadNextTag runs the tag it reads.
    int32_t RunIndexedTag(const FrameTag& entry, int32_t mode);
    // A backward jump's placement for a child that stays: matrix, colour
    // transform and name applied to it directly.
    void ApplyKeptPlacement(KyFlashCharacter* child, uint32_t tag, const uint8_t* body, uint32_t length, uint16_t frame);
    // The same from the placement's record decoded with the index.
    void ApplyKeptPlacement(KyFlashCharacter* child, uint32_t tag, const KyFlashPlacementRecord& record, uint16_t frame);
    // Clears the members' cached states that ClearCachedState left in place.
    void ClearMembersCachedState();
    bool MatchesInstance(const KyFlashMovieClip& fresh) const;
    void CopyInstanceState(const KyFlashMovieClip& fresh);
    // Adds the graphics' transformed corners, nested clips included, under matrix.
    void AddChildrenBounds(const KyFlashMatrix& matrix, KyBounds2D& box) const;

    // The frame starts and the labels (sorted by id) of a definition, which
    // its instances share. Defined in KyFlashMovieClip.cpp so that this
    // header, included by many files, needs no standard containers.
    struct FrameTable;
    struct LabelTable;

    FrameTable* m_ownFrames = nullptr;  // owned
    const FrameTable* m_frames = nullptr;
    const uint8_t* m_timeline = nullptr;
    uint32_t m_timelineSize = 0;
    uint8_t* m_timelineCopy = nullptr;  // owned
    // The marks made on this thread, so that a step sees whether its own work
    // marked anything.
    static inline thread_local uint32_t t_marks = 0;
    // Counts the changes whose clip is not known (read and written with the
    // atomic builtins); a tree cached before the latest one is walked again.
    static inline uint32_t s_unplacedChanges = 1;
    uint32_t m_readOffset = 0;
    uint32_t m_endOffset = 0;
    uint32_t m_tagLength = 0;
    uint32_t m_instanceSerial = 0;
    uint16_t m_currentLabel = 0;
    uint16_t m_previousFrame = 0;
    uint16_t m_nextFrame = 0;
    uint16_t m_currentFrame = 0;
    uint16_t m_frameCount = 1;
    KyFlashParser* m_parser = nullptr;
    LabelTable* m_ownLabels = nullptr;  // owned
    const LabelTable* m_labels = nullptr;
};

// A movie clip that draws its display list.
class KyFlashRenderableMovieClip : public KyFlashMovieClip
{
public:
    using KyFlashMovieClip::KyFlashMovieClip;
    bool Draw(KyRenderer* renderer, KyRenderContext* context) override;
    bool DrawChildren(KyRenderer* renderer, KyRenderContext* context);
};

// The parser's root clip, with the stage rectangle (twips) and frame rate.
class KyFlashScene final : public KyFlashRenderableMovieClip
{
public:
    KyFlashScene();
    int32_t m_stageXMin = 0;
    int32_t m_stageXMax = 0;
    int32_t m_stageYMin = 0;
    int32_t m_stageYMax = 0;
    float m_frameRate = 0.0f;
};
