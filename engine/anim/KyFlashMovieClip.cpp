/*
 * Plays animation clips: it cuts a clip's byte timeline into tags, keeps the placed characters in
 * a list sorted by depth, and steps or jumps that list from frame to frame. PreParse reads a
 * definition once and fills its frame table; Instance then lends timeline, table and labels to
 * placed clips. StepFrame runs one frame's display tags through the parser, while AdvanceToFrame
 * replays the frames up to its target and lets EnterFrame settle the tree. Code that changes
 * matrices, colours or members has to call MarkStateChanged, because stepping and caching pass by
 * a tree without a mark.
 */
#include "engine/anim/KyFlashMovieClip.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "engine/anim/KyFlashBitReader.h"
#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/anim/KyFlashPlacementCache.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySpareVectors.h"

// --- display list -------------------------------------------------------------------

bool KyFlashRenderDelegateList::Insert(KyFlashCharacter* character, bool replace)
{
    if (character == nullptr)
        return false;
    // The list owns one reference to each member, taken here and given back when the member is
    // unlinked or replaced. The walk stops at the first member that is not below the new depth,
    // which keeps the list in ascending order with one member per depth.
    character->AddRef();
    KyFlashCharacter* previous = nullptr;
    KyFlashCharacter* member = m_first;
    while (member != nullptr && member->m_depth < character->m_depth)
    {
        previous = member;
        member = member->m_next;
    }
    if (member != nullptr && member->m_depth == character->m_depth)
    {
        // An occupied depth without replace leaves the list as it was and gives back the reference
        // taken above.
        if (!replace)
        {
            character->Release();
            return false;
        }
        character->m_next = member->m_next;
        (previous != nullptr ? previous->m_next : m_first) = character;
        // The search hint may point at the member about to go. The new character has the same
        // depth and the same place, so it can take over the hint.
        if (m_found == member)
            m_found = character;
        member->m_next = nullptr;
        member->Reset();
        member->Release();
        return true;
    }
    character->m_next = member;
    (previous != nullptr ? previous->m_next : m_first) = character;
    return true;
}

// Starts from the last hit when that does not lie above the depth asked for, otherwise from the
// head, so searches with rising depths walk on instead of starting over. With members at 1, 4 and
// 9 and the hint at 4, a search for 9 skips the first member, and a search for 6 stops at 9 and
// gives null. A miss leaves the hint as it was.
KyFlashCharacter* KyFlashRenderDelegateList::FindAtDepth(int32_t depth)
{
    KyFlashCharacter* member = m_found != nullptr && m_found->m_depth <= depth ? m_found : m_first;
    for (; member != nullptr; member = member->m_next)
    {
        if (member->m_depth == depth)
        {
            m_found = member;
            return member;
        }
        if (member->m_depth > depth)
            break;
    }
    return nullptr;
}

// The caller passes the member's predecessor, or null for the first one. The hint falls back to
// that predecessor, whose lower depth still suits FindAtDepth; a null hint sends the next search
// to the head. The member is reset even when other code holds a reference to it, so such a holder
// is left with an emptied character that is in no list.
void KyFlashRenderDelegateList::Unlink(KyFlashCharacter* previous, KyFlashCharacter* member)
{
    if (m_found == member)
        m_found = previous;
    (previous != nullptr ? previous->m_next : m_first) = member->m_next;
    member->m_next = nullptr;
    member->Reset();
    member->Release();
}

void KyFlashRenderDelegateList::RemoveAtDepth(int32_t depth)
{
    KyFlashCharacter* previous = nullptr;
    for (KyFlashCharacter* member = m_first; member != nullptr; previous = member, member = member->m_next)
    {
        if (member->m_depth == depth)
        {
            Unlink(previous, member);
            return;
        }
    }
}

void KyFlashRenderDelegateList::Remove(KyFlashCharacter* character)
{
    KyFlashCharacter* previous = nullptr;
    for (KyFlashCharacter* member = m_first; member != nullptr; previous = member, member = member->m_next)
    {
        if (member == character)
        {
            Unlink(previous, member);
            return;
        }
    }
}

void KyFlashRenderDelegateList::Clear()
{
    while (m_first != nullptr)
        Unlink(nullptr, m_first);
}

KyFlashCharacter* KyFlashRenderDelegateList::FindChildByName(int16_t nameId) const
{
    for (KyFlashCharacter* member = m_first; member != nullptr; member = member->m_next)
        if (member->m_nameId == nameId)
            return member;
    return nullptr;
}

// Depth first: a member's own subtree is searched before its next sibling, so a match deep inside
// a low member wins over a direct child at a higher depth.
KyFlashCharacter* KyFlashRenderDelegateList::FindDescendantByName(int16_t nameId) const
{
    for (KyFlashCharacter* member = m_first; member != nullptr; member = member->m_next)
    {
        if (member->m_nameId == nameId)
            return member;
        if (member->IsMovieClip())
            if (KyFlashCharacter* found =
                    static_cast<KyFlashMovieClip*>(member)->GetDisplayList().FindDescendantByName(nameId))
                return found;
    }
    return nullptr;
}

KyFlashCharacter* KyFlashRenderDelegateList::FindDescendantByExportName(int16_t exportNameId) const
{
    for (KyFlashCharacter* member = m_first; member != nullptr; member = member->m_next)
    {
        if (member->m_exportNameId == exportNameId)
            return member;
        if (member->IsMovieClip())
            if (KyFlashCharacter* found = static_cast<KyFlashMovieClip*>(member)->GetDisplayList().FindDescendantByExportName(
                    exportNameId))
                return found;
    }
    return nullptr;
}

// Unlike the searches for one character, this goes on below a match, so a matching clip inside
// another matching clip is reported as well. The add function must leave the lists as they are,
// since the walk reads the member's link and its display list after the call.
void KyFlashRenderDelegateList::CollectDescendantsByName(int16_t nameId, CollectFunction add, void* out) const
{
    for (KyFlashCharacter* member = m_first; member != nullptr; member = member->m_next)
    {
        if (member->m_nameId == nameId)
            add(out, member);
        if (member->IsMovieClip())
            static_cast<KyFlashMovieClip*>(member)->GetDisplayList().CollectDescendantsByName(nameId, add, out);
    }
}

uint32_t KyFlashRenderDelegateList::GetCount() const
{
    uint32_t count = 0;
    for (KyFlashCharacter* member = m_first; member != nullptr; member = member->m_next)
        ++count;
    return count;
}

// --- clip ---------------------------------------------------------------------------

// The frame starts, and the index of each frame's tags: the headers are cut
// once, when the definition is pre-parsed, so that a step or a jump goes
// straight to the tags it runs. A frame's tags end with the tag that ends its
// reading (a ShowFrame, an end, or a mark for a damaged header).
// A placement's record is decoded then too, where it can be kept (see
// KyFlashParser::DecodePlacementRecord), so that playing it reads neither its
// bytes nor the parser's cache. The table is read-only once built: clips on
// any thread play from it without a lock.
struct KyFlashMovieClip::FrameTag
{
    // The marks stand in m_tag in place of a tag code. A code read from a header is ten bits wide,
    // at most 1023, so no real tag can be taken for one of them.
    static constexpr uint32_t kDamaged = 0xFFFFFFFFu;
    static constexpr uint32_t kPastEnd = 0xFFFFFFFEu;  // a frame that starts at the timeline's end
    static constexpr uint32_t kNoRecord = 0xFFFFFFFFu;
    // Offsets count from the timeline's start. For a real tag the body begins 2 bytes after the
    // header's offset, or 6 bytes after it where the header has a long length; for a mark both are
    // the same.
    uint32_t m_offset;  // of the header
    uint32_t m_body;
    uint32_t m_length;
    uint32_t m_tag;
    uint32_t m_record = kNoRecord;  // the decoded placement record, into the table's records
};

// The vector itself holds the frames' start offsets, and the members hold the index cut from them.
// Entry 0 repeats the start of frame 1, so frame numbers, which count from 1, index the table
// directly. The tags of all frames lie in one run, and m_firstTag tells where in it a frame
// begins.
struct KyFlashMovieClip::FrameTable : std::vector<uint32_t>
{
    using Tag = FrameTag;
    static constexpr uint32_t kDamaged = FrameTag::kDamaged;
    static constexpr uint32_t kPastEnd = FrameTag::kPastEnd;

    // Cuts the tags of every frame of the timeline the table was read from.
    void BuildIndex(const KyFlashMovieClip& clip)
    {
        // Kept so that FrameTags can refuse a clip that plays another block of bytes or another
        // size, where these offsets would mean nothing.
        m_indexTimeline = clip.m_timeline;
        m_indexSize = clip.m_timelineSize;
        m_firstTag.clear();
        m_tags.clear();
        m_records.clear();
        m_recordParser = clip.m_parser;
        const bool decodes = clip.m_parser != nullptr && clip.m_parser->DecodesPlacements();
        m_firstTag.reserve(size() + 1);
        for (size_t frame = 0; frame < size(); ++frame)
        {
            // A frame that starts where the one before it does (frame 0 and
            // frame 1 both start at the timeline's start) shares its tags.
            if (frame > 0 && (*this)[frame] == (*this)[frame - 1])
            {
                m_firstTag.push_back(m_firstTag.back());
                continue;
            }
            m_firstTag.push_back(uint32_t(m_tags.size()));
            uint32_t offset = (*this)[frame];
            for (;;)
            {
                if (clip.m_timeline == nullptr || offset >= clip.m_timelineSize)
                {
                    // Running out of bytes, at a frame's start or in the middle of it, leaves a
                    // mark and not just a shorter list. Each frame's tags thus close with an
                    // ending entry, and a walk over them needs no other bound.
                    m_tags.push_back({offset, offset, 0, kPastEnd});
                    break;
                }
                uint32_t tag = 0, body = 0, length = 0;
                if (!clip.ReadTagHeader(offset, tag, body, length))
                {
                    m_tags.push_back({offset, offset, 0, kDamaged});
                    break;
                }
                m_tags.push_back({offset, body, length, tag});
                if (decodes)
                {
                    KyFlashPlacementRecord record;
                    if (clip.m_parser->DecodePlacementRecord(clip.m_timeline + body, length, tag, record))
                    {
                        // The index is taken before the record is added, so it names the slot that
                        // the next line fills; it goes to the tag added just above.
                        m_tags.back().m_record = uint32_t(m_records.size());
                        m_records.push_back(record);
                    }
                }
                offset = body + length;
                if (tag == KyFlashParser::kTagEnd || tag == KyFlashParser::kTagEnd2 || tag == KyFlashParser::kTagShowFrame)
                    break;
            }
        }
        m_firstTag.push_back(uint32_t(m_tags.size()));
        m_tags.shrink_to_fit();
        m_records.shrink_to_fit();
        if (!m_records.empty())
            clip.m_parser->KeepsDecodedPlacements(uint32_t(m_records.size()));
    }
    // The decoded record of an indexed tag, or null: none was kept, or the
    // clip plays for another parser than the one whose names it holds.
    const KyFlashPlacementRecord* Record(const KyFlashMovieClip& clip, const Tag& entry) const
    {
        if (entry.m_record == Tag::kNoRecord || clip.m_parser != m_recordParser)
            return nullptr;
        return &m_records[entry.m_record];
    }
    // The first of a frame's tags, or null where the clip's timeline is not
    // the one the index was cut from. Beyond the table a frame reads from the
    // timeline's start, as its start offset does.
    const Tag* FrameTags(const KyFlashMovieClip& clip, uint16_t frame) const
    {
        if (m_tags.empty() || clip.m_timeline != m_indexTimeline || clip.m_timelineSize != m_indexSize)
            return nullptr;
        return &m_tags[m_firstTag[frame < size() ? frame : 0]];
    }

    std::vector<uint32_t> m_firstTag;  // per frame, into m_tags
    std::vector<Tag> m_tags;
    std::vector<KyFlashPlacementRecord> m_records;
    // Only compared with a clip's parser, never followed: the name ids in the records come from
    // this parser.
    const KyFlashParser* m_recordParser = nullptr;
    const uint8_t* m_indexTimeline = nullptr;
    uint32_t m_indexSize = 0;
};

struct KyFlashMovieClip::LabelTable : std::vector<FrameLabel>
{
};

KyFlashMovieClip::KyFlashMovieClip(uint32_t kind) : KyFlashCharacter(kind)
{
    // What a tick of a clip reads first (see the fields) shares the third
    // line with the character's link and flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(KyFlashMovieClip, m_stateChanged) > offsetof(KyFlashCharacter, m_flags) &&
                      offsetof(KyFlashMovieClip, m_displayList) + sizeof(KyFlashRenderDelegateList) <= 192,
                  "a clip's tick state lies in the line of the character's flags");
#pragma GCC diagnostic pop
    // IsMovieClip tests this flag, and the walks here cast to a clip on its word alone, so an
    // object of this class has to carry it.
    m_flags |= kFlagHasDisplayList;
}

KyFlashMovieClip::~KyFlashMovieClip()
{
    // The own tables and the timeline copy are freed, but never m_frames, m_labels or m_timeline
    // themselves, as these may point into the definition that the clip was made from.
    m_displayList.Clear();
    delete m_filter;
    delete m_ownLabels;
    delete m_ownFrames;
    delete[] m_timelineCopy;
}

void KyFlashMovieClip::Reset()
{
    m_displayList.Clear();
    delete[] m_timelineCopy;
    m_timelineCopy = nullptr;
    m_timeline = nullptr;
    m_timelineSize = 0;
    delete m_ownLabels;
    m_ownLabels = nullptr;
    m_labels = nullptr;
    delete m_ownFrames;
    m_ownFrames = nullptr;
    m_frames = nullptr;
    m_readOffset = m_endOffset = m_tagLength = 0;
    // Bit 0x80 outlives a reset; the other bits start again from kClipResetFlags.
    m_clipFlags = uint8_t((m_clipFlags & 0x80) | kClipResetFlags);
    m_currentLabel = 0;
    m_previousFrame = m_nextFrame = m_currentFrame = 0;
    m_frameCount = 1;
    m_parent = nullptr;
    // A reset clip counts as changed, so its next caching walks the tree and does not rely on an
    // epoch from its former use.
    m_stateChanged = true;
    m_stepQuiet = false;
    m_membersClearPending = false;
    m_parser = nullptr;
    m_depthState = m_alphaTestState = m_stencilState = -1;
    m_shader = 0;
    m_blendMode = 0;
    delete m_filter;
    m_filter = nullptr;
    KyFlashCharacter::Reset();
}

void KyFlashMovieClip::ClearCachedState()
{
    // A tree that holds its cached state: every member's copy is its current
    // state, which is what a member without a copy draws at.
    if (m_parent == nullptr && !m_stateChanged &&
        m_cachedChangeEpoch == __atomic_load_n(&s_unplacedChanges, __ATOMIC_RELAXED))
    {
        // The members keep their cached flags for now, and this note says that clearing them is
        // still owed. CacheState drops the note, since the members then hold their current state
        // anyway; StepFrame marks the clip as changed if it finds the note on a clip inside a
        // list.
        m_membersClearPending = true;
        KyFlashCharacter::ClearCachedState();
        return;
    }
    // A nested clip, a changed tree or an epoch that has moved on takes the full way, down to the
    // members.
    MarkStateChanged();
    KyFlashCharacter::ClearCachedState();
    ClearMembersCachedState();
}

void KyFlashMovieClip::ClearMembersCachedState()
{
    m_membersClearPending = false;
    // Called directly, so that the walk reads the one line of each member
    // that holds its link and flags, not the table pointer's.
    for (KyFlashCharacter* member = m_displayList.GetFirst(); member != nullptr; member = member->m_next)
    {
        if (const KyFlashCharacter* next = member->m_next)
            __builtin_prefetch(next->GetWalkLine(), 1);
        ClearCachedStateOf(member);
    }
}

// A plain character has no link to the clip that holds it, so its change is added to a shared
// counter instead. That makes the epoch stored in any clip stale, and each tree is walked in full
// at its next caching: correct, but dearer than marking the holding clip directly.
void KyFlashMovieClip::MarkStateChanged(KyFlashCharacter* character)
{
    if (character != nullptr && character->IsMovieClip())
        static_cast<KyFlashMovieClip*>(character)->MarkStateChanged();
    else
        __atomic_fetch_add(&s_unplacedChanges, 1u, __ATOMIC_RELAXED);
}

void KyFlashMovieClip::CacheState()
{
    // A tree whose state was cached and has not changed since holds its
    // current state as its cached state already.
    const uint32_t epoch = __atomic_load_n(&s_unplacedChanges, __ATOMIC_RELAXED);
    if (!m_stateChanged && m_cachedChangeEpoch == epoch)
    {
        // The members hold their current states already (those left in place
        // by ClearCachedState too); the clip's own may have been forgotten
        // without a change in its tree.
        m_membersClearPending = false;
        if ((m_flags & kFlagStateCached) == 0)
            KyFlashCharacter::CacheState();
        return;
    }
    m_stateChanged = false;
    m_membersClearPending = false;
    // The counter was read before the walk and the mark is cleared before it, so a change counted
    // while the walk runs leaves the stored epoch behind, and the next call walks the tree again.
    m_cachedChangeEpoch = epoch;
    // Runs over every character of a changed tree: nested clips and plain
    // characters are told apart by their display-list flag and called
    // directly (no other class overrides this), not through the table.
    KyFlashCharacter::CacheState();
    for (KyFlashCharacter* member = m_displayList.GetFirst(); member != nullptr; member = member->m_next)
    {
        // The members lie apart in the clip pools: the next one's line that
        // its caching reads and writes (its link and flags; the copy of its
        // state waits for the first write to it) is asked for before this
        // one is cached.
        if (const KyFlashCharacter* next = member->m_next)
            __builtin_prefetch(next->GetWalkLine(), 1);
        if (member->IsMovieClip())
            static_cast<KyFlashMovieClip*>(member)->KyFlashMovieClip::CacheState();
        else
            member->KyFlashCharacter::CacheState();
    }
}

// The matrix, the members and the current frame stay as they are, unlike in a graphic's Rewind,
// which sets the matrix back to identity.
void KyFlashMovieClip::Rewind()
{
    MarkStateChanged();
    ClearCXform();
    m_clipFlags |= kClipEnabled;
    m_nameId = 0;
}

void KyFlashMovieClip::SetDefinition(KyFlashParser* parser, uint16_t characterId, uint16_t frameCount)
{
    m_parser = parser;
    m_characterId = characterId;
    // A count of 0 becomes 1, so that StepFrame, which loops back to frame 1, lands inside the
    // range.
    m_frameCount = frameCount != 0 ? frameCount : 1;
}

// Borrows the bytes, which have to stay alive as long as this clip or an instance made from it
// plays them. It also sets the character id to 0, so SetDefinition has to come after this call for
// its id to last.
void KyFlashMovieClip::SetTimeline(const uint8_t* bytes, uint32_t size)
{
    m_timeline = bytes;
    m_timelineSize = bytes != nullptr ? size : 0;
    MarkStateChanged();
    PrepareStateWrite();
    KyFlashMatrixOps::SetIdentity(m_matrix);
    m_characterId = 0;
    m_readOffset = m_endOffset = m_tagLength = 0;
    m_currentFrame = m_nextFrame = m_previousFrame = 0;
}

void KyFlashMovieClip::CopyTimeline(const uint8_t* bytes, uint32_t size)
{
    // Allocated before the old copy is freed, so that an allocation that throws leaves the clip
    // with its old timeline. At least one byte is taken, and a null source gives a timeline of
    // size 0 whatever size says.
    uint8_t* const copy = new uint8_t[size > 0 ? size : 1];
    delete[] m_timelineCopy;
    m_timelineCopy = copy;
    if (size > 0 && bytes != nullptr)
        std::memcpy(m_timelineCopy, bytes, size);
    m_timeline = m_timelineCopy;
    m_timelineSize = bytes != nullptr ? size : 0;
}

KyFlashCharacter* KyFlashMovieClip::Instance()
{
    KyLog(kLogDebug, g_logChannelFlashParser, "KyFlashMovieClip::Instance", " movieclip instance - ID %d",
          m_characterId);
    KyFlashRenderableMovieClip* clip = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(m_timeline, m_timelineSize);
    if (clip == nullptr)
        return nullptr;
    // Only the borrowed pointers are handed over, not m_ownFrames or m_ownLabels, so the copy
    // never frees them and the definition has to outlive it.
    clip->m_frames = m_frames;
    clip->m_labels = m_labels;
    clip->m_readOffset = m_readOffset;
    clip->m_endOffset = m_endOffset;
    clip->m_frameCount = m_frameCount;
    clip->m_parent = m_parent;
    clip->m_blendMode = m_blendMode;
    clip->m_depthState = m_depthState;
    clip->m_alphaTestState = m_alphaTestState;
    clip->m_stencilState = m_stencilState;
    clip->m_parser = m_parser;
    // The enabled bit and bit 0x80 come from this clip and the others from the pool's clip; the
    // next statement then sets the copy playing and visible and clears what a jump may have left
    // behind.
    clip->m_clipFlags = uint8_t((clip->m_clipFlags & ~(kClipEnabled | 0x80)) | (m_clipFlags & (kClipEnabled | 0x80)));
    clip->m_clipFlags = uint8_t((clip->m_clipFlags | kClipPlaying | kClipVisible) &
                                ~(kClipJumped | 0x08 | kClipStoppedByGoto));
    // Frame 0 means that no frame has been entered: the first step counts up to 1 and runs the
    // tags of frame 1.
    clip->m_currentFrame = 0;
    clip->m_nextFrame = 0;
    clip->m_frameStamp = 0;
    clip->m_shader = 0;
    for (KyFlashCharacter* member = m_displayList.GetFirst(); member != nullptr; member = member->m_next)
    {
        // Copies nested clips with their own members in turn. A member that gives no copy is left
        // out, and the clip is still returned, so a tree made while a pool runs dry can lack
        // members.
        KyFlashCharacter* copy = member->Instance();
        if (copy == nullptr)
            continue;
        if (copy->IsMovieClip())
            static_cast<KyFlashMovieClip*>(copy)->m_parent = clip;
        clip->m_displayList.Insert(copy, true);
        // Insert took a reference of its own, so the one that came from Instance is given back and
        // the list is left as the owner.
        copy->Release();
    }
    clip->CopyCharacterState(*this);
    clip->m_nameId = m_nameId;
    return clip;
}

namespace
{
// A character of fresh's tree that a character of the used tree can take the
// state of: the same class and character, held by its clip alone.
bool SameCharacter(const KyFlashCharacter& used, const KyFlashCharacter& fresh)
{
    // A reference count above 1 means that other code holds this character and would see it turn
    // into another instance's.
    if (typeid(used) != typeid(fresh) || used.GetKind() != fresh.GetKind() ||
        used.GetCharacterId() != fresh.GetCharacterId() || used.GetRefCount() != 1)
        return false;
    // A colour record is taken from its pool only where the tree lacks one.
    return fresh.GetCXform() == nullptr || used.GetCXform() != nullptr;
}

void CopyCharacter(KyFlashCharacter& used, const KyFlashCharacter& fresh)
{
    used.m_depth = fresh.m_depth;
    used.m_clipDepth = fresh.m_clipDepth;
    used.m_matrix = fresh.m_matrix;
    used.m_cachedMatrix = fresh.m_cachedMatrix;
    if (fresh.GetCXform() != nullptr)
        used.SetCXform(fresh.GetCXformTerms());  // the record is there already
    else
        used.ClearCXform();
    used.m_cachedCxform = fresh.m_cachedCxform;
    used.m_characterId = fresh.m_characterId;
    used.m_nameId = fresh.m_nameId;
    used.m_exportNameId = fresh.m_exportNameId;
    used.m_frameStamp = fresh.m_frameStamp;
    used.m_placedFrame = fresh.m_placedFrame;
    used.m_flags = fresh.m_flags;
}
}  // namespace

// Tells whether this tree has the same shape as fresh, so that CopyInstanceState can write values
// over it without making or removing a character. A clip with a filter, tables or a timeline copy
// of its own is refused, because ownership cannot be copied field by field. The two lists are
// walked in step and must end together: two members against three do not match. Depths are not
// compared, since the copy brings them over in fresh's order, which is sorted already.
bool KyFlashMovieClip::MatchesInstance(const KyFlashMovieClip& fresh) const
{
    if (m_filter != nullptr || fresh.m_filter != nullptr || m_ownFrames != nullptr || fresh.m_ownFrames != nullptr ||
        m_ownLabels != nullptr || fresh.m_ownLabels != nullptr || m_timelineCopy != nullptr ||
        fresh.m_timelineCopy != nullptr)
        return false;
    const KyFlashCharacter* member = m_displayList.GetFirst();
    const KyFlashCharacter* other = fresh.m_displayList.GetFirst();
    for (; member != nullptr && other != nullptr; member = member->m_next, other = other->m_next)
    {
        if (!SameCharacter(*member, *other))
            return false;
        if (member->IsMovieClip())
        {
            const auto& clip = static_cast<const KyFlashMovieClip&>(*member);
            if (clip.m_parent != this || !clip.MatchesInstance(static_cast<const KyFlashMovieClip&>(*other)))
                return false;
        }
        else if (member->GetKind() != kKindGraphic ||
                 static_cast<const KyFlashGraphic*>(member)->GetMesh() !=
                     static_cast<const KyFlashGraphic*>(other)->GetMesh())
        {
            return false;
        }
    }
    return member == nullptr && other == nullptr;
}

// m_parent is not among the fields copied: a nested clip's parent is already the clip of this tree
// that holds it, as MatchesInstance has checked, and ResetToInstance sets the outermost one.
void KyFlashMovieClip::CopyInstanceState(const KyFlashMovieClip& fresh)
{
    CopyCharacter(*this, fresh);
    m_frames = fresh.m_frames;
    m_timeline = fresh.m_timeline;
    m_timelineSize = fresh.m_timelineSize;
    m_stateChanged = fresh.m_stateChanged;
    m_stepQuiet = fresh.m_stepQuiet;
    m_membersClearPending = fresh.m_membersClearPending;
    m_cachedChangeEpoch = fresh.m_cachedChangeEpoch;
    m_readOffset = fresh.m_readOffset;
    m_endOffset = fresh.m_endOffset;
    m_tagLength = fresh.m_tagLength;
    m_clipFlags = fresh.m_clipFlags;
    m_currentLabel = fresh.m_currentLabel;
    m_previousFrame = fresh.m_previousFrame;
    m_nextFrame = fresh.m_nextFrame;
    m_currentFrame = fresh.m_currentFrame;
    m_frameCount = fresh.m_frameCount;
    m_parser = fresh.m_parser;
    m_labels = fresh.m_labels;
    m_blendMode = fresh.m_blendMode;
    m_shader = fresh.m_shader;
    m_depthState = fresh.m_depthState;
    m_alphaTestState = fresh.m_alphaTestState;
    m_stencilState = fresh.m_stencilState;
    // Relies on MatchesInstance: fresh's list is followed without a test for its end, and a member
    // that is no clip is cast to a graphic.
    KyFlashCharacter* member = m_displayList.GetFirst();
    const KyFlashCharacter* other = fresh.m_displayList.GetFirst();
    for (; member != nullptr; member = member->m_next, other = other->m_next)
    {
        if (member->IsMovieClip())
        {
            static_cast<KyFlashMovieClip*>(member)->CopyInstanceState(static_cast<const KyFlashMovieClip&>(*other));
        }
        else
        {
            CopyCharacter(*member, *other);
            auto* graphic = static_cast<KyFlashGraphic*>(member);
            const auto* source = static_cast<const KyFlashGraphic*>(other);
            graphic->m_graphicWord = source->m_graphicWord;
            graphic->m_xMin = source->m_xMin;
            graphic->m_xMax = source->m_xMax;
            graphic->m_yMin = source->m_yMin;
            graphic->m_yMax = source->m_yMax;
        }
    }
}

// Turns a used clip into the equal of a newly made instance, in place. The conditions are all
// tested before the first write, so a false result leaves the clip unchanged. The clip's own count
// has to be 1, like that of its members.
bool KyFlashMovieClip::ResetToInstance(const KyFlashMovieClip& fresh)
{
    if (&fresh == this || typeid(*this) != typeid(fresh) || GetRefCount() != 1 || !MatchesInstance(fresh) ||
        (fresh.GetCXform() != nullptr && GetCXform() == nullptr))
        return false;
    KyFlashMovieClip* parent = fresh.m_parent;
    CopyInstanceState(fresh);
    m_parent = parent;
    return true;
}

// --- tags -------------------------------------------------------------------------

bool KyFlashMovieClip::ReadTagHeader(uint32_t offset, uint32_t& tag, uint32_t& body, uint32_t& length) const
{
    // The order of the tests matters: offset is known not to pass the size before the two are
    // subtracted, so the unsigned difference cannot wrap around.
    if (m_timeline == nullptr || offset > m_timelineSize || m_timelineSize - offset < 2)
        return false;
    // Ten bits of tag above six bits of length, low byte first: the bytes 0x86 0x06 make 0x0686 =
    // 1670, which is tag 26 with a body of 6 bytes.
    const uint16_t code = uint16_t(m_timeline[offset] | (m_timeline[offset + 1] << 8));
    tag = code >> 6;
    length = code & 63u;
    body = offset + 2;
    // 63 is not a length but says that four length bytes follow, so the body starts 6 bytes after
    // the header's offset and not 2.
    if (length == 63)
    {
        if (m_timelineSize - body < 4)
            return false;
        length = uint32_t(m_timeline[body]) | (uint32_t(m_timeline[body + 1]) << 8) |
                 (uint32_t(m_timeline[body + 2]) << 16) | (uint32_t(m_timeline[body + 3]) << 24);
        body += 4;
    }
    // Compared with the bytes that are left, not as body + length, which a huge length would
    // overflow. The outputs are written by now even when this gives false, so callers must not use
    // them then.
    return length <= m_timelineSize - body;
}

// Moves the read offset to the end, so that the reading in progress gets 0 from its next
// ReadNextTag and stops, rather than taking damaged bytes for headers.
void KyFlashMovieClip::EndTimelineWithError(uint32_t offset, const char* why)
{
    KyLog(kLogError, g_logChannelDefault, "KyFlashMovieClip::ReadNextTag",
          "Bad tag at offset %u of clip %d (timeline of %u bytes): %s; the timeline ends there", offset, m_characterId,
          m_timelineSize, why);
    m_readOffset = m_timelineSize;
}

// Reads one tag and runs it if the mode asks for it. Mode 0 is the definition pass and runs
// whatever it meets before an end tag; mode 1 runs display tags and frame labels, for a step;
// other modes run everything but the display tags, for a clip that enters a frame. Gives 0 at the
// end or on damage, 1 after a ShowFrame, and another value when the frame goes on.
int32_t KyFlashMovieClip::ReadNextTag(int32_t mode)
{
    if (m_timeline == nullptr || m_readOffset >= m_timelineSize)
        return 0;
    const uint32_t offset = m_readOffset;
    uint32_t tag = 0, body = 0, length = 0;
    if (!ReadTagHeader(offset, tag, body, length))
    {
        EndTimelineWithError(offset, "its length runs past the end of the timeline");
        return 0;
    }
    // Moved on before the handler runs, so that a handler that makes this clip jump has the last
    // word on where reading continues.
    m_readOffset = body + length;
    m_tagLength = length;
    if (tag == KyFlashParser::kTagEnd || tag == KyFlashParser::kTagEnd2)
        return 0;
    bool run = false;
    uint16_t frame = 0;
    // The placements (26, 70, 92) and the removals (5, 28), the tags that edit the display list.
    const bool displayTag = tag == 5 || tag == 26 || tag == 28 || tag == 70 || tag == 92;
    if (mode == 0)
    {
        if (tag == KyFlashParser::kTagDefineSprite || tag == KyFlashParser::kTagCustomAlias ||
            tag == KyFlashParser::kTagCustomDefineAlias)
        {
            // Definitions run once: the tag becomes "consumed" (255) with the same length field.
            uint8_t* header = const_cast<uint8_t*>(m_timeline) + offset;
            // The local tag keeps the old code, so the definition still runs this once. Putting
            // 0x3FC0, which is 255 << 6, over the six length bits leaves the tag's size unchanged,
            // so the offsets behind it hold. The write goes through a const pointer: a timeline to
            // be pre-parsed has to lie in writable memory. BuildIndex runs after the pass and so
            // sees the tag as 255.
            const uint16_t code = uint16_t(header[0] | (header[1] << 8));
            const uint16_t consumed = uint16_t((code & 63u) | 0x3FC0u);
            header[0] = uint8_t(consumed);
            header[1] = uint8_t(consumed >> 8);
        }
        run = true;
    }
    else if (mode == 1)
    {
        run = displayTag || tag == KyFlashParser::kTagFrameLabel;
        frame = m_nextFrame;
    }
    else
    {
        run = !displayTag;
    }
    if (run && m_parser != nullptr && !m_parser->RunTagFunc(this, tag, m_timeline + body, length, frame))
    {
        EndTimelineWithError(offset, "a field of the tag runs past its body");
        return 0;
    }
    if (tag == KyFlashParser::kTagShowFrame)
        return 1;
    if (tag == KyFlashParser::kTagCustom || tag == KyFlashParser::kTagCustomAlias)
        return 68;
    return -1;
}

bool KyFlashMovieClip::PlaysFromTagIndex() const { return m_frames != nullptr && m_frames->FrameTags(*this, 1) != nullptr; }

uint32_t KyFlashMovieClip::GetDecodedPlacementCount() const
{
    return m_frames != nullptr ? uint32_t(m_frames->m_records.size()) : 0;
}

uint32_t KyFlashMovieClip::FrameStart(uint16_t frame) const
{
    if (m_frames == nullptr || frame >= m_frames->size())
        return 0;
    return (*m_frames)[frame];
}

// Runs the tags of m_nextFrame, from the index where the clip has a fitting one and header by
// header otherwise. Gives 1 when the frame closed with a ShowFrame and 0 when the timeline ended
// or was damaged.
int32_t KyFlashMovieClip::ParseNextFrame(int32_t mode)
{
    m_readOffset = FrameStart(m_nextFrame);
    // The definition pass (mode 0) reads the headers, which it may rewrite.
    if (const FrameTag* tag = m_frames != nullptr && mode != 0 ? m_frames->FrameTags(*this, m_nextFrame) : nullptr)
    {
        for (;; ++tag)
        {
            const int32_t result = RunIndexedTag(*tag, mode);
            if (result == 1)
                return 1;
            if (result == 0)
                return 0;
            // A tag's handler that read this clip's timeline on (a jump of
            // the clip) left the read offset elsewhere: the reading goes on
            // from there, through the headers.
            if (m_readOffset != tag->m_body + tag->m_length)
                break;
        }
    }
    for (;;)
    {
        const int32_t result = ReadNextTag(mode);
        if (result == 1)
            return 1;
        if (result == 0)
            return 0;
    }
}

// The indexed counterpart of ReadNextTag for modes other than 0. It has to leave the same read
// offset and choose the same tags, because ParseNextFrame can change from one to the other in the
// middle of a frame. A custom tag gives -1 here and 68 there; the loops that call them test for 0
// and 1 alone, so both mean that the frame goes on.
int32_t KyFlashMovieClip::RunIndexedTag(const FrameTag& entry, int32_t mode)
{
    const uint32_t tag = entry.m_tag;
    if (tag == FrameTag::kPastEnd)
        return 0;
    if (tag == FrameTag::kDamaged)
    {
        EndTimelineWithError(entry.m_offset, "its length runs past the end of the timeline");
        return 0;
    }
    m_readOffset = entry.m_body + entry.m_length;
    m_tagLength = entry.m_length;
    if (tag == KyFlashParser::kTagEnd || tag == KyFlashParser::kTagEnd2)
        return 0;
    const bool displayTag = tag == 5 || tag == 26 || tag == 28 || tag == 70 || tag == 92;
    const bool run = mode == 1 ? displayTag || tag == KyFlashParser::kTagFrameLabel : !displayTag;
    // A tag that is not run, or a clip without a parser, still has to report its ShowFrame, or the
    // walk over the frame would go on into the next one.
    if (!run || m_parser == nullptr)
        return tag == KyFlashParser::kTagShowFrame ? 1 : -1;
    const uint16_t frame = mode == 1 ? m_nextFrame : 0;
    const KyFlashPlacementRecord* record = m_frames->Record(*this, entry);
    if (record != nullptr
            ? !m_parser->RunPlacement(this, tag, *record, m_timeline + entry.m_body, entry.m_length, frame)
            : !m_parser->RunTagFunc(this, tag, m_timeline + entry.m_body, entry.m_length, frame))
    {
        EndTimelineWithError(entry.m_offset, "a field of the tag runs past its body");
        return 0;
    }
    if (tag == KyFlashParser::kTagShowFrame)
        return 1;
    return -1;
}

// Reads the whole timeline once, running its definitions and noting where each frame starts, then
// cuts the index. SetDefinition has to come first, as its frame count is compared with the frames
// found. False means that they differ; the clip then takes the number found and can still be
// played.
bool KyFlashMovieClip::PreParse()
{
    if (m_ownFrames == nullptr)
        m_ownFrames = new FrameTable();
    FrameTable& frames = *m_ownFrames;
    frames.clear();
    frames.reserve(1024);
    frames.push_back(0);
    m_frames = m_ownFrames;
    m_readOffset = 0;
    uint32_t frame = 1;
    for (;;)
    {
        if (frames.size() == frames.capacity())
            frames.reserve(frames.capacity() + 100);
        frames.push_back(m_readOffset);
        // Has to be right during the pass: AddFrameLabel falls back on it when it is given frame
        // 0, which is the number mode 0 passes on to the handlers.
        m_currentFrame = uint16_t(frame);
        m_nextFrame = uint16_t(frame);
        int32_t result;
        do
            result = ReadNextTag(0);
        while (result != 0 && result != 1);
        if (result == 0 || frame >= 0xFFFF)
            break;
        ++frame;
    }
    m_endOffset = m_readOffset;
    // The last round of the loop met the end, not a frame. With three ShowFrame tags the loop runs
    // four times, frame ends at 4 and found is 3; the resize below then drops the fourth start and
    // keeps entries 0 to 3.
    const uint32_t found = frame - 1;
    KyLog(kLogDebug, g_logChannelFlashParser, "KyFlashMovieClip::PreParse", "End parsing movie clip  %d", m_characterId);
    m_currentFrame = m_nextFrame = 0;
    m_readOffset = 0;
    if (found == m_frameCount)
    {
        frames.resize(size_t(m_frameCount) + 1);
        frames.BuildIndex(*this);
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, "KyFlashMovieClip::PreParse",
          "Expected number of frames mismatch: Expected: %d Got: %d", m_frameCount, int(found + 1));
    // Keep the frames that were found, so that playback never runs past the table.
    m_frameCount = uint16_t(found != 0 ? found : 1);
    frames.resize(size_t(m_frameCount) + 1);
    frames.BuildIndex(*this);
    return false;
}

// --- labels ----------------------------------------------------------------------

void KyFlashMovieClip::AddFrameLabel(uint16_t labelId, uint16_t frame)
{
    // Id 0 stands for no label, and FindLabelFrame gives frame 0 for it.
    if (labelId == 0)
        return;
    if (m_ownLabels == nullptr)
    {
        // From here on the clip reads its own labels and no longer a table lent by a definition.
        m_ownLabels = new LabelTable();
        m_labels = m_ownLabels;
    }
    if (frame == 0)
        frame = m_currentFrame;
    std::vector<FrameLabel>& labels = *m_ownLabels;
    // Inserting at this place keeps the table sorted by id, which the binary search in
    // FindLabelFrame depends on.
    auto at = std::lower_bound(labels.begin(), labels.end(), labelId,
                               [](const FrameLabel& l, uint16_t id) { return l.m_labelId < id; });
    if (at != labels.end() && at->m_labelId == labelId)
        return;  // the first frame wins
    labels.insert(at, FrameLabel{labelId, frame});
}

uint16_t KyFlashMovieClip::FindLabelFrame(uint16_t labelId) const
{
    if (m_labels == nullptr || labelId == 0)
        return 0;
    const std::vector<FrameLabel>& labels = *m_labels;
    // Up to three labels are compared one by one, more are searched by halves. Ids are unique in
    // the table, so both ways give the same answer. 0 means not found, as real frames count from
    // 1.
    if (labels.size() > 3)
    {
        auto at = std::lower_bound(labels.begin(), labels.end(), labelId,
                                   [](const FrameLabel& l, uint16_t id) { return l.m_labelId < id; });
        return at != labels.end() && at->m_labelId == labelId ? at->m_frame : 0;
    }
    for (const FrameLabel& label : labels)
        if (label.m_labelId == labelId)
            return label.m_frame;
    return 0;
}

// Finds the last frame of the stretch that frame lies in: one before the nearest later label, or
// the clip's last frame. With labels on frames 1, 10 and 20 of a 30-frame clip, frame 12 gives 19
// and frame 25 gives 30. The table is sorted by id and not by frame, so every label has to be
// looked at. A frame beyond the clip's end gives itself.
uint16_t KyFlashMovieClip::GetLabelSpanLast(uint16_t frame) const
{
    uint16_t last = m_frameCount;
    if (m_labels != nullptr)
        for (const FrameLabel& label : *m_labels)
            if (label.m_frame > frame && label.m_frame - 1 < last)
                last = uint16_t(label.m_frame - 1);
    return last < frame ? frame : last;
}

uint16_t KyFlashMovieClip::GetFrameNumberFromLabel(const char* label) const
{
    const char* text = label != nullptr ? label : "";
    if (m_labels == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyFlashMovieClip::GetFrameNumberFromLabel",
              "Frame label '%s' not defined (empty frame map)", text);
        return 0;
    }
    // Without a parser there is no name table: id 0 makes the lookup below fail, and the warning
    // is logged as for an unknown label.
    const uint16_t id = m_parser != nullptr ? m_parser->GetNameTable().FindName(text) : 0;
    const uint16_t frame = FindLabelFrame(id);
    if (frame == 0)
        KyLog(kLogWarning, g_logChannelDefault, "KyFlashMovieClip::GetFrameNumberFromLabel",
              "Frame label '%s' not defined (frame not in map)", text);
    return frame;
}

bool KyFlashMovieClip::HasFrameLabel(const char* label) const
{
    if (m_parser == nullptr || label == nullptr)
        return false;
    return FindLabelFrame(m_parser->GetNameTable().FindName(label)) != 0;
}

bool KyFlashMovieClip::GetCurrentFrameLabel(const char*& text) const
{
    // Set before the tests, so that the caller has an empty string and not a stray pointer when
    // this gives false.
    text = "";
    if (m_currentLabel == 0 || m_parser == nullptr)
        return false;
    const char* name = m_parser->GetNameTable().GetName(m_currentLabel);
    if (name == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyFlashMovieClip::GetCurrentFrameLabel",
              "Frame label defined but has not string. Label id: %d", m_currentLabel);
        return false;
    }
    text = name;
    return true;
}

// --- playback ----------------------------------------------------------------------

void KyFlashMovieClip::SetPlaying(bool playing)
{
    // Only starting needs the mark, which clears the quiet state that would make StepFrame pass
    // the clip by. A stopped clip is found quiet by its next step.
    if (playing)
        MarkStateChanged();
    m_clipFlags = playing ? uint8_t(m_clipFlags | kClipPlaying) : uint8_t(m_clipFlags & ~kClipPlaying);
}

void KyFlashMovieClip::SetChildrenPlaying(bool playing)
{
    // A clip whose last step found it quiet, with no mark since, holds no
    // playing clip: every clip in its tree was stopped at that step, and
    // whatever set one playing, or put one in the tree, since then marked
    // the tree (the mark clears the quiet step of every clip above it).
    // Game code holds stopped clips on a frame this way every tick.
    if (!playing && m_stepQuiet)
        return;
    // Goes down the whole tree but leaves the playing flag of this clip itself alone.
    for (KyFlashCharacter* member = m_displayList.GetFirst(); member != nullptr; member = member->m_next)
    {
        if (!member->IsMovieClip())
            continue;
        KyFlashMovieClip* clip = static_cast<KyFlashMovieClip*>(member);
        clip->SetPlaying(playing);
        clip->SetChildrenPlaying(playing);
    }
}

bool KyFlashMovieClip::IsVisible() const
{
    for (const KyFlashMovieClip* clip = this; clip != nullptr; clip = clip->m_parent)
        if ((clip->m_clipFlags & kClipVisible) == 0)
            return false;
    return true;
}

// Advances the tree by one frame. A playing clip counts up, or loops, and runs the display tags of
// its new frame; then, whether it plays or not, its members are given their parent, stepped in
// turn and asked whether they can be drawn. A disabled clip does nothing, and its members stand
// still with it.
void KyFlashMovieClip::StepFrame()
{
    if ((m_clipFlags & kClipEnabled) == 0)
        return;
    // Stopped, with quiet members and no mark since: the step would change
    // nothing in the tree.
    if (m_stepQuiet)
        return;
    // Compared with t_marks at the end, so that a mark made during the step keeps the clip from
    // being called quiet.
    const uint32_t marksBefore = t_marks;
    bool membersQuiet = true;
    bool looped = false;
    if ((m_clipFlags & kClipPlaying) != 0)
    {
        // Needed for the loop. In a clip of 30 frames the members that stay are stamped 30 while
        // m_nextFrame becomes 1, so the walk below drops those that frame 1 did not stamp again.
        // In a clip of one frame both numbers are 1 and these members all stay.
        const uint16_t oldNext = m_nextFrame;
        ++m_currentFrame;
        if (m_currentFrame > m_frameCount)
        {
            m_currentFrame = 1;
            looped = true;
            // The loop drops the members placed after the first frame.
            MarkStateChanged();
            KyFlashCharacter* member = m_displayList.GetFirst();
            while (member != nullptr)
            {
                // Read before the removal, which cuts the member's link; the walk would end there
                // otherwise.
                KyFlashCharacter* next = member->m_next;
                if (member->m_placedFrame != 1)
                    m_displayList.Remove(member);
                else
                    member->m_frameStamp = int16_t(oldNext);
                member = next;
            }
        }
        m_nextFrame = m_currentFrame;
        // The frame's placements and removals mark the tree (the frame
        // number is no cached state): a frame that places nothing, as a
        // held pose does, leaves the tree to be passed by at its caching.
        ParseNextFrame(1);
    }
    bool drawable = false;
    KyFlashCharacter* member = m_displayList.GetFirst();
    while (member != nullptr)
    {
        KyFlashCharacter* next = member->m_next;
        if (next != nullptr)
            __builtin_prefetch(next->GetWalkLine(), 1);  // the one line of it this walk reads and writes
        if (looped && member->m_frameStamp != int16_t(m_nextFrame))
        {
            m_displayList.Remove(member);
        }
        else
        {
            // The stamp has served its purpose; AdvanceToFrame takes 0 as the sign of a member
            // without one.
            member->m_frameStamp = 0;
            if (member->IsMovieClip())
            {
                KyFlashMovieClip* clip = static_cast<KyFlashMovieClip*>(member);
                // A clip put in the list without a parent, its members' cached
                // states still to clear, clears them and counts as changed, as
                // when it takes a parent.
                if (clip->m_membersClearPending)
                    clip->MarkStateChanged();
                clip->m_parent = this;
                // The clip may have been marked before it had this parent, when the mark could not
                // climb to here, so it is passed on now.
                if (clip->m_stateChanged)
                    MarkStateChanged();
                clip->StepFrame();
                membersQuiet = membersQuiet && clip->m_stepQuiet;
            }
            // Read after the member's own step, which may have changed the flag. A clip is
            // drawable while one of its members is, so the flag travels up from the innermost
            // clips in a single pass.
            drawable = drawable || (member->m_flags & kFlagDrawable) != 0;
        }
        member = next;
    }
    m_flags = drawable ? uint8_t(m_flags | kFlagDrawable) : uint8_t(m_flags & ~kFlagDrawable);
    // Quiet means that this clip is stopped, that the clips below it are quiet and that nothing
    // was marked during the step. StepFrame and SetChildrenPlaying(false) then return at once
    // until a mark clears it, so a change made without a mark would not be seen.
    m_stepQuiet = (m_clipFlags & kClipPlaying) == 0 && membersQuiet && t_marks == marksBefore;
}

void KyFlashMovieClip::gotoAndPlay(uint16_t frame)
{
    if (frame == 0)
    {
        KyLog(kLogDebug, g_logChannelFlashParser, "KyFlashMovieClip::gotoAndPlay",
              "            frame label doesn't exist, don't do goto");
        return;
    }
    // A frame past the end becomes the last one; frame 0, an unknown label, was turned away above.
    frame = std::min(frame, m_frameCount);
    MarkStateChanged();
    if (frame == m_currentFrame)
        m_clipFlags |= kClipPlaying;
    // Cleared before the jump, because EnterFrame would otherwise stop the clip on arrival.
    m_clipFlags &= uint8_t(~kClipStoppedByGoto);
    AdvanceToFrame(frame);
}

void KyFlashMovieClip::gotoAndPlay(const char* label)
{
    if (m_labels == nullptr || m_parser == nullptr || label == nullptr)
        return;
    gotoAndPlay(FindLabelFrame(m_parser->GetNameTable().FindName(label)));
}

// Jumps and stops there. The flag has to be set before the jump, since it is what makes
// EnterFrame, or AdvanceToFrame when the clip is on that frame already, switch playing off. Frame
// 0 and frames past the end both mean the last frame.
void KyFlashMovieClip::GotoFrame(uint16_t frame, bool stopDescendants)
{
    if (frame == 0 || frame > m_frameCount)
        frame = m_frameCount;
    m_clipFlags |= kClipStoppedByGoto;
    AdvanceToFrame(frame);
    // Done after the jump, so that child clips placed by the replay are stopped too.
    if (stopDescendants)
        SetChildrenPlaying(false);
}

// An unknown label leaves frame at 0, which GotoFrame takes as the last frame, whereas gotoAndPlay
// stays where it is for such a label.
void KyFlashMovieClip::GotoLabel(const char* label, bool stopDescendants)
{
    uint16_t frame = 0;
    if (m_parser != nullptr && label != nullptr)
        frame = FindLabelFrame(m_parser->GetNameTable().FindName(label));
    GotoFrame(frame, stopDescendants);
}

namespace
{
// What a jump knows about a depth: a member that was there before and stays (kKept, where no tag
// is stored), a placement still to be run (kPending), or either of them undone by a later removal
// (kCancelled).
struct PendingTag
{
    enum State : uint8_t
    {
        kKept,
        kPending,
        kCancelled
    };
    uint32_t m_tag;
    uint32_t m_body;
    uint32_t m_length;
    State m_state;
    uint16_t m_frame;
    int32_t m_depth;
    const KyFlashPlacementRecord* m_record;  // decoded with the definition's index, or null
};

bool IsPlacement(uint32_t tag) { return tag == 26 || tag == 70 || tag == 92; }
bool IsRemoval(uint32_t tag) { return tag == 5 || tag == 28; }
}  // namespace

// Jumps by replay. It settles which members stay, reads the frames on the way and gathers their
// placements without running them, drops those that a later removal undoes, runs the rest in
// timeline order and enters the target. From frame 3 to 10 it replays frames 4 to 10 over the
// present list; from 10 to 3 it removes the members placed after frame 3 and replays frames 1 to
// 3.
void KyFlashMovieClip::AdvanceToFrame(uint16_t target)
{
    // A jump to the frame the clip shows changes nothing in its tree (a
    // clip stopped there changes no step either).
    if (target == m_currentFrame)
    {
        if ((m_clipFlags & kClipStoppedByGoto) != 0 || m_frameCount == 1)
            m_clipFlags &= uint8_t(~kClipPlaying);
        return;
    }
    MarkStateChanged();
    m_previousFrame = m_currentFrame;
    // A working value until the target is stored near the end: first the stamp for the members
    // that stay, then the frame of each placement as it runs. It is made at least 1, because a
    // stamp of 0 later tells the members to be stamped with the target.
    m_currentFrame = m_nextFrame != 0 ? m_nextFrame : 1;
    m_clipFlags |= kClipJumped;
    // The tags to replay, in a spare list of the thread (a replayed placement
    // may make a child clip jump in turn).
    KySpareVectors<PendingTag>::Scoped pending;
    std::vector<PendingTag>& entries = pending.List();
    const bool forward = target > m_previousFrame;

    // Cancels kept entries as well as pending ones, so that keptAt no longer finds a member that a
    // removal has taken out.
    auto cancelAt = [&entries](int32_t depth) {
        for (PendingTag& e : entries)
            if (e.m_depth == depth)
                e.m_state = PendingTag::kCancelled;
    };
    auto keptAt = [&entries](int32_t depth) -> PendingTag* {
        for (PendingTag& e : entries)
            if (e.m_state == PendingTag::kKept && e.m_depth == depth)
                return &e;
        return nullptr;
    };

    uint16_t firstFrame = 1;
    if (forward)
    {
        for (KyFlashCharacter* m = m_displayList.GetFirst(); m != nullptr; m = m->m_next)
        {
            m->m_frameStamp = int16_t(m_currentFrame);
            entries.push_back({0, 0, 0, PendingTag::kKept, 0, m->m_depth, nullptr});
        }
        // The list already shows the frame left behind, so only the frames after it are replayed.
        firstFrame = uint16_t(m_previousFrame + 1);
    }
    else
    {
        KyFlashCharacter* m = m_displayList.GetFirst();
        while (m != nullptr)
        {
            KyFlashCharacter* next = m->m_next;
            // Going back to frame 5, a member placed in frame 8 was not there yet and goes, while
            // one placed in frame 3 stays and is brought back to its earlier state by the
            // placements replayed over it.
            if (m->m_placedFrame > int16_t(target))
            {
                m_displayList.Remove(m);
            }
            else
            {
                m->m_frameStamp = int16_t(m_currentFrame);
                entries.push_back({0, 0, 0, PendingTag::kKept, uint16_t(m->m_placedFrame), m->m_depth, nullptr});
            }
            m = next;
        }
    }

    // One tag of a replayed frame: removals and placements gathered, the
    // target's label taken.
    auto replay = [&](uint32_t tag, uint32_t body, uint32_t length, uint32_t f, const KyFlashPlacementRecord* record) {
        const uint8_t* bytes = m_timeline + body;
        if (IsRemoval(tag))
        {
            // Tag 5 has a two-byte character id before the depth; tag 28 starts with the depth.
            const uint32_t at = tag == 5 ? 2 : 0;
            if (length < at + 2)
                return;
            const int32_t depth = int32_t(bytes[at] | (bytes[at + 1] << 8)) - int32_t(KyFlashParser::kDepthOffset);
            // Going back, a kept member was still in the list at the later frame, so a removal met
            // at its depth belongs to a character that stood there before it.
            if (!forward && keptAt(depth) != nullptr)
                return;
            m_displayList.RemoveAtDepth(depth);
            cancelAt(depth);
        }
        else if (IsPlacement(tag))
        {
            // A decoded record holds the depth (its bytes, read whole, may lie
            // out of the cache).
            const uint32_t at = tag == 26 ? 1 : 2;
            // Without a record the depth is read from the bytes, behind one byte of flags in tag
            // 26 and two in the other placements; a body too short for it is passed over.
            if (record == nullptr && length < at + 2)
                return;
            const int32_t depth = record != nullptr
                                      ? record->m_depth
                                      : int32_t(bytes[at] | (bytes[at + 1] << 8)) - int32_t(KyFlashParser::kDepthOffset);
            // Going forward, placements all wait for the parser and run in their order. Only a
            // backward jump has kept members whose state lies ahead of the replay and has to be
            // brought back.
            PendingTag* kept = forward ? nullptr : keptAt(depth);
            KyFlashCharacter* child = kept != nullptr ? m_displayList.FindAtDepth(depth) : nullptr;
            if (child != nullptr && int32_t(f) >= child->m_placedFrame)
            {
                if (record != nullptr)
                    ApplyKeptPlacement(child, tag, *record, uint16_t(f));
                else
                    ApplyKeptPlacement(child, tag, bytes, length, uint16_t(f));
                return;
            }
            // A kept child that replaced an earlier one at its depth (a
            // swap) stands for the placements before its own: replayed,
            // they would put the replaced character back.
            if (child != nullptr)
                return;
            entries.push_back({tag, body, length, PendingTag::kPending, uint16_t(f), depth, record});
        }
        else if (tag == KyFlashParser::kTagFrameLabel && f == target && m_parser != nullptr)
        {
            // The name is looked up only when its closing zero lies inside the body, since
            // FindName is given no length.
            const void* end = std::memchr(bytes, 0, length);
            if (end != nullptr)
                m_currentLabel = m_parser->GetNameTable().FindName(reinterpret_cast<const char*>(bytes));
        }
    };
    auto endsFrame = [](uint32_t tag) {
        return tag == KyFlashParser::kTagEnd || tag == KyFlashParser::kTagEnd2 || tag == KyFlashParser::kTagShowFrame ||
               tag == FrameTag::kDamaged || tag == FrameTag::kPastEnd;
    };

    for (uint32_t f = firstFrame; f <= target; ++f)
    {
        // The frame's tags from the definition's index, without their
        // headers; a timeline that has none is read header by header.
        if (const FrameTag* entry = m_frames != nullptr ? m_frames->FrameTags(*this, uint16_t(f)) : nullptr)
        {
            for (; !endsFrame(entry->m_tag); ++entry)
                replay(entry->m_tag, entry->m_body, entry->m_length, f, m_frames->Record(*this, *entry));
            continue;
        }
        uint32_t offset = FrameStart(uint16_t(f));
        for (;;)
        {
            uint32_t tag = 0, body = 0, length = 0;
            if (!ReadTagHeader(offset, tag, body, length))
                break;  // the end of a damaged timeline: nothing more to replay
            offset = body + length;
            if (endsFrame(tag))
                break;
            replay(tag, body, length, f, nullptr);
        }
    }

    for (const PendingTag& e : entries)
    {
        if (e.m_state != PendingTag::kPending || m_parser == nullptr)
            continue;
        // The handler runs as if the clip stood on the placement's own frame; the target is stored
        // once the loop is done.
        m_currentFrame = e.m_frame;
        if (e.m_record != nullptr)
            m_parser->RunPlacement(this, e.m_tag, *e.m_record, m_timeline + e.m_body, e.m_length, 0);
        else
            m_parser->RunTagFunc(this, e.m_tag, m_timeline + e.m_body, e.m_length, 0);
    }
    m_currentFrame = target;
    // Members without a stamp after the replay get the target's number, while those that stayed
    // keep the earlier one. EnterFrame compares stamps with the target, so it enters the nested
    // clips stamped here and passes by the others, which go on from their own frame.
    for (KyFlashCharacter* m = m_displayList.GetFirst(); m != nullptr; m = m->m_next)
        if (m->m_frameStamp == 0)
            m->m_frameStamp = int16_t(target);
    EnterFrame(target);
}

// Settles the tree in a frame: runs the frame's remaining tags, stops the clip if it was sent here
// to stop, and goes down into nested clips. Frame 0 keeps the clip's own next frame, or starts it
// at 1. A disabled clip returns at once with its drawable flag set. Bit 0 of the result, when set
// by the members, keeps the clip drawable.
int32_t KyFlashMovieClip::EnterFrame(uint16_t frame)
{
    m_flags |= kFlagDrawable;
    if ((m_clipFlags & kClipEnabled) == 0)
        return 0;
    if (frame != 0)
    {
        m_nextFrame = frame;
        m_clipFlags |= kClipJumped;
    }
    else if (m_nextFrame == 0)
    {
        m_nextFrame = 1;
    }
    if (m_currentFrame == 0)
        m_currentFrame = 1;
    // Mode 2 leaves out the display tags: after a jump the replay has dealt with them already, and
    // a second run would place them again.
    if ((m_clipFlags & kClipPlaying) != 0)
        ParseNextFrame(2);
    // Comes after the tags, so that the frame's other tags run even in a clip that is to stop
    // here. A clip of one frame has nowhere to go and is stopped as well.
    if ((m_clipFlags & kClipStoppedByGoto) != 0 || m_frameCount == 1)
        m_clipFlags &= uint8_t(~kClipPlaying);
    int32_t result = 0;
    const bool jumped = (m_clipFlags & kClipJumped) != 0;
    for (KyFlashCharacter* m = m_displayList.GetFirst(); m != nullptr; m = m->m_next)
    {
        if (m->IsMovieClip())
        {
            if (!(jumped && m->m_frameStamp != int16_t(m_nextFrame)))
                result |= static_cast<KyFlashMovieClip*>(m)->EnterFrame(0);
            result |= m_clipFlags & kClipJumped;
        }
        else if ((m->m_flags & kFlagDrawable) != 0)
        {
            result |= 1;
        }
    }
    if ((result & 1) == 0)
        m_flags &= uint8_t(~kFlagDrawable);
    // The jump mark lasts for this one pass; left set, it would make a later pass judge the
    // members by their stamps again.
    m_clipFlags &= uint8_t(~kClipJumped);
    return result;
}

// --- geometry -------------------------------------------------------------------------

namespace
{
void AddPoint(KyBounds2D& box, float x, float y)
{
    // The first point makes the box. Growing an empty box would stretch it to whatever values it
    // happened to hold.
    if (!box.m_valid)
    {
        box.m_left = box.m_right = x;
        box.m_top = box.m_bottom = y;
        box.m_valid = true;
        return;
    }
    box.m_left = std::min(box.m_left, x);
    box.m_right = std::max(box.m_right, x);
    box.m_top = std::min(box.m_top, y);
    box.m_bottom = std::max(box.m_bottom, y);
}
}  // namespace

// Grows the box and does not clear it, so one box can gather several clips. The caller starts with
// m_valid false; it stays false when the tree holds no graphic.
void KyFlashMovieClip::GetBounds(const KyFlashMatrix& parent, KyBounds2D& box) const
{
    AddChildrenBounds(KyFlashMatrixOps::Concatenate(parent, m_matrix), box);
}

void KyFlashMovieClip::GetWorldBounds(KyBounds2D& box) const { AddChildrenBounds(GetWorldMatrix(false), box); }

// The matrix passed in has to include this clip's own already; GetBounds adds it for nested clips
// on the way down. All four corners are mapped, because under a rotation any of them can be the
// outermost: a square of 10 by 10 turned by 45 degrees is about 14.1 wide.
void KyFlashMovieClip::AddChildrenBounds(const KyFlashMatrix& matrix, KyBounds2D& box) const
{
    for (KyFlashCharacter* m = m_displayList.GetFirst(); m != nullptr; m = m->m_next)
    {
        if (m->IsMovieClip())
        {
            static_cast<KyFlashMovieClip*>(m)->GetBounds(matrix, box);
            continue;
        }
        if ((m->GetKind() & kKindGraphic) == 0)
            continue;
        const KyFlashGraphic* g = static_cast<const KyFlashGraphic*>(m);
        const KyFlashMatrix local = KyFlashMatrixOps::Concatenate(matrix, g->m_matrix);
        const float xs[4] = {g->m_xMin, g->m_xMax, g->m_xMax, g->m_xMin};
        const float ys[4] = {g->m_yMin, g->m_yMin, g->m_yMax, g->m_yMax};
        for (int i = 0; i < 4; ++i)
        {
            float x, y;
            KyFlashMatrixOps::TransformPoint(local, xs[i], ys[i], x, y);
            AddPoint(box, x, y);
        }
    }
}

// Climbs from this clip to the root, putting each parent's matrix outside what has been gathered
// so far. With stopAtRoot the root's own matrix is left out, so the result is relative to the
// root; called on the root itself it is then the identity.
KyFlashMatrix KyFlashMovieClip::GetWorldMatrix(bool stopAtRoot) const
{
    KyFlashMatrix matrix = KyFlashMatrixOps::Identity();
    for (const KyFlashMovieClip* clip = this; clip != nullptr; clip = clip->m_parent)
    {
        if (stopAtRoot && clip->m_parent == nullptr)
            break;
        matrix = KyFlashMatrixOps::Concatenate(clip->m_matrix, matrix);
    }
    return matrix;
}

// The same climb with the matrices that drawing uses at t, so that a position taken from it agrees
// with what is shown between two steps.
KyFlashMatrix KyFlashMovieClip::GetInterpolatedWorldMatrix(float t, bool stopAtRoot) const
{
    KyFlashMatrix matrix = KyFlashMatrixOps::Identity();
    for (const KyFlashMovieClip* clip = this; clip != nullptr; clip = clip->m_parent)
    {
        if (stopAtRoot && clip->m_parent == nullptr)
            break;
        matrix = KyFlashMatrixOps::Concatenate(clip->GetInterpolatedMatrix(t), matrix);
    }
    return matrix;
}

KyFlashScene::KyFlashScene() : KyFlashRenderableMovieClip(kKindScene) { m_nameId = 127; }

// Brings a kept child to the state of a replayed frame without taking it out of the list, so a
// nested clip keeps its own frame and members.
void KyFlashMovieClip::ApplyKeptPlacement(KyFlashCharacter* child, uint32_t tag, const KyFlashPlacementRecord& record,
                                          uint16_t frame)
{
    // A decoded record was read whole: its fields are the ones read from its
    // bytes below, and its name's id is the one the name table holds.
    MarkStateChanged();
    // The parent's mark does not reach down: CacheState asks a nested clip for its own mark and
    // would pass the child by without this one.
    if (child->IsMovieClip())
        static_cast<KyFlashMovieClip*>(child)->MarkStateChanged();
    if (record.m_hasMatrix && (child->m_flags & kFlagMatrixHeld) == 0)
    {
        child->PrepareStateWrite();
        child->m_matrix = record.m_matrix;
    }
    // A placement without colour terms leaves the child's as they are, except in the frame that
    // placed the child: it began without any there, so terms from a later frame are dropped.
    if (record.m_hasCxform)
        child->SetCXform(record.m_cxform);
    else if (int32_t(frame) == child->m_placedFrame)
        child->ClearCXform();
    // Without a cached state the child is drawn at its new matrix at once, not on the way there
    // from where it stood before the jump. Tag 92 leaves the cached state in place.
    if (tag != 92)
        ClearCachedStateOf(child);
    if (record.HasName() && m_parser != nullptr)
        child->m_nameId = record.m_nameId;
}

// The same from a record that was not decoded beforehand. It is read to its end before anything is
// applied, and fields of no use here are still skipped, because the name behind them can only be
// found by passing over each one.
void KyFlashMovieClip::ApplyKeptPlacement(KyFlashCharacter* child, uint32_t tag, const uint8_t* body, uint32_t length,
                                          uint16_t frame)
{
    KyFlashBitReader r(body, length);
    const uint8_t flags = r.U8();
    const uint8_t flags2 = tag != 26 ? r.U8() : 0;
    r.Skip(2);  // depth
    // The class name comes before the character id, as every placement reads them.
    if (tag != 26 && ((flags2 & 0x08) != 0 || ((flags2 & 0x10) != 0 && (flags & 0x02) != 0)))
        r.String();
    if ((flags & 0x02) != 0)
        r.Skip(2);
    KyFlashMatrix matrix = KyFlashMatrixOps::Identity();
    const bool hasMatrix = (flags & 0x04) != 0 && KyFlashMatrixOps::Read(r, matrix);
    KyFlashCXformA cxform;
    bool hasCxform = false;
    if ((flags & 0x08) != 0)
    {
        const int32_t consumed = cxform.Read(r.Current(), r.Remaining());
        hasCxform = consumed >= 0;
        // A colour record that cannot be read skips one byte more than is left, which puts the
        // reader past its end, so the test below drops the whole placement.
        r.Skip(consumed >= 0 ? uint32_t(consumed) : r.Remaining() + 1);
    }
    if ((flags & 0x10) != 0)
        r.Skip(2);
    const char* name = (flags & 0x20) != 0 ? r.String() : nullptr;
    if (r.IsOverrun())
        return;  // a damaged record changes nothing
    MarkStateChanged();
    if (child->IsMovieClip())
        static_cast<KyFlashMovieClip*>(child)->MarkStateChanged();
    if (hasMatrix && (child->m_flags & kFlagMatrixHeld) == 0)
    {
        child->PrepareStateWrite();
        child->m_matrix = matrix;
    }
    if (hasCxform)
        child->SetCXform(cxform.m_terms);
    else if (int32_t(frame) == child->m_placedFrame)
        child->ClearCXform();
    if (tag != 92)
        ClearCachedStateOf(child);
    if (name != nullptr && m_parser != nullptr)
        child->m_nameId = int16_t(m_parser->GetNameTable().FindName(name));
}
