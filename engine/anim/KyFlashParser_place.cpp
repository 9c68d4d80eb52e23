/*
 * Turns the bodies of placement tags into records and applies them to a clip's display list.
 * Playback takes records from a cache keyed by body address, or from ones decoded ahead and handed
 * to RunPlacement; a definition pass reads each body afresh, gives names their ids and counts the
 * filterless records so the cache can be sized when the pass ends. All routes meet in
 * ApplyPlacement, which changes the character at a depth, rewinds it, or puts a new instance
 * there. Records point into the tag body, so the body must stay in place as long as a record of it
 * is in use.
 */
#include "engine/anim/KyFlashParser.h"
#include "engine/anim/KyFlashPlacementCache.h"

#include "engine/anim/KyFlashBitReader.h"
#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyLog.h"

namespace
{
using Placement = KyFlashPlacementRecord;

// Modes without a case, 0 and 1 among them, all give 0, so a result of 0 does not tell which mode
// was read.
uint32_t MapBlendMode(uint8_t swf)
{
    switch (swf)
    {
    case 3: return 5;
    case 5: return 6;
    case 7: return 4;
    case 8: return 2;
    case 9: return 3;
    case 10: return 7;
    default: return 0;
    }
}

// The fields have no lengths or markers, so they must be read in exactly this order, and even an
// unused one has to be skipped or all later ones shift. Only fields whose flag is set are written,
// so the record must come in freshly initialised. On false it may already hold a filter, which the
// caller has to delete.
bool ReadPlacement(KyFlashBitReader& r, uint32_t tag, Placement& p)
{
    const bool extended = tag != KyFlashParser::kTagPlaceObject2;
    p.m_flags = r.U8();
    p.m_flags2 = extended ? r.U8() : 0;
    // Stored depths are biased by 0x4000: a stored 0x4001 becomes depth 1, and a stored 0 becomes
    // -16384.
    p.m_depth = int32_t(r.U16()) - int32_t(KyFlashParser::kDepthOffset);
    const bool hasCharacter = (p.m_flags & 0x02) != 0;
    // Flag 0x10 brings a class name only together with a character id, while 0x08 brings one by
    // itself. The string lies before the id.
    if (extended && ((p.m_flags2 & 0x08) != 0 || ((p.m_flags2 & 0x10) != 0 && hasCharacter)))
        p.m_className = r.String();
    if (hasCharacter)
        p.m_characterId = r.U16();
    if ((p.m_flags & 0x04) != 0)
    {
        p.m_hasMatrix = true;
        if (!KyFlashMatrixOps::Read(r, p.m_matrix))
            return false;
    }
    if ((p.m_flags & 0x08) != 0)
    {
        // The colour transform decodes from the raw bytes and does not move this reader, so the
        // count it returns is skipped here. A negative count means it could not be read.
        KyFlashCXformA record;
        const int32_t consumed = record.Read(r.Current(), r.Remaining());
        if (consumed < 0)
            return false;
        r.Skip(uint32_t(consumed));
        p.m_hasCxform = true;
        p.m_cxform = record.m_terms;
    }
    if ((p.m_flags & 0x10) != 0)
        r.Skip(2);
    if (p.HasName())
        p.m_name = r.String();  // null only when the body runs out, and then the record is not used
    if ((p.m_flags & 0x40) != 0)
        p.m_clipDepth = int32_t(r.U16()) - int32_t(KyFlashParser::kDepthOffset);
    if (extended)
    {
        if ((p.m_flags2 & 0x01) != 0)
        {
            p.m_hasFilters = true;
            const uint8_t count = r.U8();
            // The count can claim up to 255 filters, so the loop also stops as soon as the body
            // has run out.
            for (uint32_t i = 0; i < count && !r.IsOverrun(); ++i)
            {
                const uint8_t id = r.U8();
                uint32_t consumed = 0;
                if (KyFlashFilterFactory* factory = KyFlashFilterFactory::Get())
                {
                    KyFlashFilter* filter = factory->CreateFilter(id + 1u, r.Current(), r.Remaining(), consumed);
                    if (filter != nullptr)
                    {
                        // A record holds a single filter: with several in the list, the last one
                        // created wins and the earlier ones are freed here.
                        delete p.m_filter;
                        p.m_filter = filter;
                    }
                }
                r.Skip(consumed);
            }
        }
        if ((p.m_flags2 & 0x02) != 0)
        {
            p.m_hasBlend = true;
            p.m_blend = r.U8();
        }
        if ((p.m_flags2 & 0x04) != 0)
            r.Skip(1);
        if ((p.m_flags2 & 0x20) != 0)
        {
            p.m_hasVisible = true;
            p.m_visible = r.U8();
        }
        if ((p.m_flags2 & 0x40) != 0)
            r.Skip(4);
        // The offsets are signed values read as unsigned words: 0xFFFFFFEC becomes -20, which is
        // applied as -1.0 after the division by 20 in ApplyPlacement.
        if (tag == KyFlashParser::kTagPlaceObjectVxa && (p.m_flags2 & 0x80) != 0)
        {
            p.m_hasMotionOffset = true;
            p.m_motionX = int32_t(r.U32());
            p.m_motionY = int32_t(r.U32());
        }
    }
    // Bit 0x80 has two meanings. Here it says that the rest of the body is clip actions; for
    // kTagPlaceObjectVxa it tells ApplyPlacement to leave the cached state alone.
    if (tag != KyFlashParser::kTagPlaceObjectVxa && (p.m_flags & 0x80) != 0)
    {
        p.m_clipActions = r.Current();
        p.m_clipActionsSize = r.Remaining();
        r.Skip(r.Remaining());
    }
    // Most reads above are not checked one by one. This single test rejects the whole record if
    // any of them ran past the end, so no field may be used before it has passed.
    return !r.IsOverrun();
}
}  // namespace

// The three placement handlers differ only in the tag they pass on, which decides the fields
// ReadPlacement expects and how ApplyPlacement treats bit 0x80.
bool KyFlashParser::FLASH_PlaceObject2(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame)
{
    return Place(clip, body, frame, kTagPlaceObject2);
}

bool KyFlashParser::FLASH_PlaceObject3(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame)
{
    return Place(clip, body, frame, kTagPlaceObject3);
}

bool KyFlashParser::PlaceObjectVxa(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame)
{
    return Place(clip, body, frame, kTagPlaceObjectVxa);
}

void KyFlashParser::SetDefining(bool defining)
{
    m_defining = defining;
    if (defining && m_placementCache != nullptr)
    {
        KyScopedLock lock(&m_placementCache->m_lock);
        m_placementCache->Clear();
    }
    // Room is reserved once the pass has counted everything, so it must follow any
    // KeepsDecodedPlacements calls, which lower the count and do nothing outside a pass.
    if (!defining && m_definedPlacements > 0)
    {
        if (m_placementCache == nullptr)
            m_placementCache = std::make_unique<PlacementCache>();
        KyScopedLock lock(&m_placementCache->m_lock);
        m_placementCache->Reserve(m_definedPlacements);
    }
}

bool KyFlashParser::ReadPlacementRecord(KyFlashBitReader& body, uint32_t tag, KyFlashPlacementRecord& p)
{
    // While defining, names gain ids: read afresh and keep nothing.
    if (m_defining)
    {
        if (!ReadPlacement(body, tag, p))
            return false;
        p.m_nameId = p.m_name != nullptr ? int16_t(NameId(p.m_name)) : int16_t(0);
        // Records with filters never enter the cache, so counting them would reserve room that
        // stays empty.
        if (!p.m_hasFilters)
            ++m_definedPlacements;
        return true;
    }
    if (m_placementCache == nullptr)
        m_placementCache = std::make_unique<PlacementCache>();
    // The key must be taken before ReadPlacement advances the reader. The tag belongs to it as
    // well, since the same bytes decode differently under another tag.
    const uint8_t* const key = body.Current();
    KyScopedLock lock(&m_placementCache->m_lock);
    if (const KyFlashPlacementRecord* kept = m_placementCache->Find(key, tag))
    {
        // On a hit the reader stays at the start of the body, so callers cannot rely on its
        // position afterwards.
        p = *kept;
        return true;
    }
    if (!ReadPlacement(body, tag, p))
        return false;
    p.m_nameId = p.m_name != nullptr ? int16_t(NameId(p.m_name)) : int16_t(0);
    // The caller takes ownership of m_filter, so a kept copy would be left pointing at a filter
    // that someone else deletes.
    if (!p.m_hasFilters)
        m_placementCache->Keep(key, tag, p);
    return true;
}

bool KyFlashParser::DecodePlacementRecord(const uint8_t* body, uint32_t length, uint32_t tag,
                                          KyFlashPlacementRecord& p) const
{
    if (tag != kTagPlaceObject2 && tag != kTagPlaceObject3 && tag != kTagPlaceObjectVxa)
        return false;
    // A record used before would keep its old flags and values wherever the new body has no such
    // field.
    p = KyFlashPlacementRecord();
    KyFlashBitReader reader(body, length);
    if (!ReadPlacement(reader, tag, p) || p.m_hasFilters)
    {
        delete p.m_filter;
        p = KyFlashPlacementRecord();
        return false;
    }
    // Names keep their ids once they have one; a name without one yet may
    // gain it in a later definition pass, so its record is read as it plays.
    p.m_nameId = int16_t(m_names->FindName(p.m_name));
    // Id 0 stands for no name, which is right for a missing or empty one. For a real name it means
    // that no id exists yet, and keeping the record would fix it as unnamed.
    if (p.m_name != nullptr && p.m_name[0] != 0 && p.m_nameId == 0)
        return false;
    return true;
}

// The subtraction stops at zero: 10 counted and 4 kept leave 6, while 3 counted and 4 kept leave 0
// instead of wrapping to a huge reservation.
void KyFlashParser::KeepsDecodedPlacements(uint32_t count)
{
    // A definition pass counted these as placements to read through the
    // cache (outside one, nothing was counted).
    if (m_defining)
        m_definedPlacements = m_definedPlacements > count ? m_definedPlacements - count : 0;
}

bool KyFlashParser::RunPlacement(KyFlashMovieClip* clip, uint32_t tag, const KyFlashPlacementRecord& record,
                                 const uint8_t* body, uint32_t length, uint16_t frame)
{
    // A definition pass reads its records afresh, counting them.
    if (m_defining)
        return RunTagFunc(clip, tag, body, length, frame);
    // No filter is passed because DecodePlacementRecord refuses records that have one.
    ApplyPlacement(clip, record, nullptr, frame, tag);
    return true;
}

namespace
{
using KyFlashMatrixOps::SameBits;

// Whether a move of the character to where it is, as it is, would change
// nothing, so that its clip's tree need not be cached again for it.
bool RepeatsState(const KyFlashCharacter& target, const KyFlashPlacementRecord& p, bool keepCache)
{
    // A clip's forgotten cache reaches its whole tree, and a motion offset
    // moves the character: those moves always run.
    if (target.IsMovieClip() || p.m_hasMotionOffset)
        return false;
    if (p.m_hasMatrix && !SameBits(target.m_matrix, p.m_matrix))
        return false;
    // A character without a colour transform of its own counts as different, whatever terms the
    // record holds.
    if (p.m_hasCxform && (target.GetCXform() == nullptr || !(target.GetCXformTerms() == p.m_cxform)))
        return false;
    if (p.HasName() && target.m_nameId != p.m_nameId)
        return false;
    // The move would forget the cached state, which then draws as the
    // current one: the same only where the cached state is the current one.
    // (A copy still pending is the current state.)
    return keepCache || ((target.m_flags & KyFlashCharacter::kFlagStateCached) != 0 &&
                         ((target.m_flags & KyFlashCharacter::kFlagCopyPending) != 0 ||
                          (KyFlashMatrixOps::SameTermBits(target.m_cachedMatrix, target.m_matrix) &&
                           target.m_cachedCxform == target.GetCXformTerms())));
}
}  // namespace

bool KyFlashParser::Place(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame, uint32_t tag)
{
    Placement p;
    if (!ReadPlacementRecord(body, tag, p))
    {
        // Reading can fail after a filter was created, for instance when a later field runs past
        // the body.
        delete p.m_filter;
        return false;
    }
    ApplyPlacement(clip, p, std::unique_ptr<KyFlashFilter>(p.m_filter), frame, tag);
    return true;
}

// Problems found here are logged and end the placement, but are not reported to the caller, as the
// tag itself was well formed. The filter is freed on each return unless a movie clip has taken it.
void KyFlashParser::ApplyPlacement(KyFlashMovieClip* clip, const KyFlashPlacementRecord& p,
                                   std::unique_ptr<KyFlashFilter> filter, uint16_t frame, uint32_t tag)
{
    const int16_t nameId = p.m_nameId;
    KyFlashRenderDelegateList& list = clip->GetDisplayList();
    const bool move = (p.m_flags & 0x01) != 0;
    const bool keepCache = tag == kTagPlaceObjectVxa && (p.m_flags & 0x80) != 0;
    KyFlashCharacter* target = nullptr;
    // This test has to come before MarkStateChanged, or a move that changes nothing would still
    // cause the clip's tree to be cached again.
    if (!m_defining && (p.m_flags & 0x02) == 0)
    {
        target = list.FindAtDepth(p.m_depth);
        if (target != nullptr && RepeatsState(*target, p, keepCache))
            return;
    }
    // A member placed, moved or recoloured: the clip's tree is cached again.
    clip->MarkStateChanged();
    // Class names are interned with the instance names while defining; nothing
    // else uses them, so playback does not look them up.
    if (m_defining && p.m_className != nullptr)
        NameId(p.m_className);
    // Names are interned before this return, so those used only in later frames still get their
    // ids.
    if (m_defining && clip->GetCurrentFrame() >= 2)
        return;  // the definition pass builds frame 1 only

    if ((p.m_flags & 0x02) == 0)
    {
        // While defining, the search above was skipped, so the character is looked up here.
        if (target == nullptr)
            target = list.FindAtDepth(p.m_depth);
        if (target == nullptr)
        {
            KyLog(kLogDebug, g_logChannelFlashParser, "KyFlashParser::Place",
                  "WARNING: PlaceObject2   * ERROR *     couldnt find character to modify at depth %d", p.m_depth);
            return;
        }
        if (target->IsMovieClip())
            static_cast<KyFlashMovieClip*>(target)->MarkStateChanged();
        if (p.m_hasMatrix)
        {
            target->PrepareStateWrite();
            target->m_matrix = p.m_matrix;
        }
        if (p.m_hasCxform)
            target->SetCXform(p.m_cxform);
        if (p.HasName())
            target->m_nameId = nameId;
    }
    else
    {
        KyFlashCharacter* child = list.FindAtDepth(p.m_depth);
        bool applyMatrix = p.m_hasMatrix;
        bool applyCxform = p.m_hasCxform;
        KyFlashMatrix matrix = p.m_matrix;
        KyFlashCXformTerms cxform = p.m_cxform;
        // A move that names a character replaces the one at that depth, and the newcomer inherits
        // the matrix and colour terms the record leaves out. Without the move flag it gets just
        // what the record holds.
        if (child != nullptr && move)
        {
            if (!applyMatrix)
                matrix = child->m_matrix;
            if (!applyCxform)
                cxform = child->GetCXformTerms();
            applyMatrix = applyCxform = true;
        }
        // The same character id at the same depth means the existing instance is reused and
        // rewound, not replaced by a new one.
        const bool kept = child != nullptr && child->m_characterId == p.m_characterId;
        KyFlashCharacter* created = nullptr;
        if (kept)
        {
            child->Rewind();
            // A held matrix outlives the record only while the record names the same instance. Any
            // other placement ends the hold and applies its own matrix.
            if ((child->m_flags & KyFlashCharacter::kFlagMatrixHeld) != 0 && p.HasName() &&
                nameId == child->m_nameId)
                applyMatrix = false;
            else
                child->m_flags &= uint8_t(~KyFlashCharacter::kFlagMatrixHeld);
            target = child;
        }
        else
        {
            // A move to character 0 empties the depth.
            if (move && p.m_characterId == 0)
            {
                list.RemoveAtDepth(p.m_depth);
                return;
            }
            KyFlashCharacter* definition = GetCharacter(p.m_characterId);
            if (definition == nullptr)
            {
                KyLog(kLogDebug, g_logChannelFlashParser, "KyFlashParser::Place",
                      "\n      couldnt find character to put on display list");
                return;
            }
            if (definition->IsMovieClip())
            {
                // The count starts at 1 for the clip itself and adds one per ancestor, so a clip
                // with 62 ancestors may still take a child clip and one with 63 may not. The limit
                // in the loop also bounds the climb.
                uint32_t nesting = 1;
                for (const KyFlashMovieClip* up = clip->GetParent(); up != nullptr && nesting < kMaxClipNesting;
                     up = up->GetParent())
                    ++nesting;
                if (nesting >= kMaxClipNesting)
                {
                    KyLog(kLogError, g_logChannelDefault, "KyFlashParser::Place",
                          "Placement of clip %d at depth %d in clip %d refused: clips nest deeper than %u",
                          p.m_characterId, p.m_depth, clip->m_characterId, kMaxClipNesting);
                    return;
                }
            }
            created = definition->Instance();
            if (created == nullptr)
            {
                KyLog(kLogError, g_logChannelDefault, "KyFlashParser::Place",
                      "Placement of character %d at depth %d in clip %d failed: the object pool is full",
                      p.m_characterId, p.m_depth, clip->m_characterId);
                return;
            }
            created->m_placedFrame = int16_t(clip->GetCurrentFrame() != 0 ? clip->GetCurrentFrame() : 1);
            target = created;
        }
        target->m_characterId = p.m_characterId;
        target->m_depth = p.m_depth;
        if (frame != 0)
            target->m_frameStamp = int16_t(frame);
        if (target->IsMovieClip())
        {
            // This parent link is what the nesting count climbs, so it must be set on each placed
            // clip.
            static_cast<KyFlashMovieClip*>(target)->SetParent(clip);
            static_cast<KyFlashMovieClip*>(target)->MarkStateChanged();
        }
        if (applyMatrix)
        {
            target->PrepareStateWrite();
            target->m_matrix = matrix;
        }
        if (applyCxform)
            target->SetCXform(cxform);
        if (p.HasName())
            target->m_nameId = nameId;
        if (p.m_clipActions != nullptr)
            target->SetClipActions(p.m_clipActions, p.m_clipActionsSize);
        // Reset when the record has no clip depth, so that a reused child does not keep the one
        // from an earlier placement.
        target->m_clipDepth = (p.m_flags & 0x40) != 0 ? p.m_clipDepth : 0;
        if (tag != kTagPlaceObject2 && target->IsMovieClip())
        {
            KyFlashMovieClip* movie = static_cast<KyFlashMovieClip*>(target);
            if (p.m_hasBlend)
                movie->m_blendMode = MapBlendMode(p.m_blend);
            if (p.m_hasFilters)
            {
                // The movie owns its filter, so the old one is deleted first. If the record lists
                // filters but none could be created, the clip ends up without one.
                delete movie->m_filter;
                movie->m_filter = filter.release();
            }
            if (p.m_hasVisible)
            {
                const uint8_t flags = movie->GetClipFlags();
                movie->SetClipFlags(p.m_visible != 0 ? uint8_t(flags | KyFlashMovieClip::kClipVisible)
                                                     : uint8_t(flags & ~KyFlashMovieClip::kClipVisible));
            }
        }
        if (created != nullptr)
        {
            if (!keepCache)
                KyFlashMovieClip::ClearCachedStateOf(created);
            if (p.m_hasMotionOffset)
                created->SetMotionOffset(float(p.m_motionX) / 20.0f, float(p.m_motionY) / 20.0f);
            // Inserted only after its depth and state are set, as the list receives no depth
            // separately. The reference from Instance is then dropped, leaving the object to the
            // list.
            list.Insert(created, !m_defining);
            created->Release();
            return;
        }
        // A kept child stays in place, Move or not: the record has just placed it.
    }
    // Reached by modified characters and reused children; new instances had the same two steps
    // before their insertion.
    if (!keepCache)
        KyFlashMovieClip::ClearCachedStateOf(target);
    if (p.m_hasMotionOffset)
        target->SetMotionOffset(float(p.m_motionX) / 20.0f, float(p.m_motionY) / 20.0f);
}
