/*
 * Turns animation tags, or the ready-made records of a KyVxaFileData, into characters held in a
 * dictionary by id, with a sorted list of exported names beside it. RunTagFunc passes each tag
 * body through one static table to its handler. The same handlers serve the defining pass and
 * later playback, and m_defining and m_loaded decide which effects apply. An id is claimed before
 * its definition is read, and the character is filed once it is built. Handlers return false when
 * a body ends too early; a tag that is merely refused or skipped returns true, so it does not
 * count as a read failure.
 */
#include "engine/anim/KyFlashParser.h"

#include <algorithm>
#include <tinyxml2.h>

#include "engine/anim/KyFlashBitReader.h"
#include "engine/anim/KyFlashBitmap.h"
#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashPlacementCache.h"
#include "engine/anim/KyVxaFileData.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/PlatformThread.h"

namespace
{
// The kind of character a tag defines under the id its body starts with;
// null for a tag that defines none. Of these only shapes, lossless bitmaps
// and sprites are built; the others are read past.
const char* DefinedKind(uint32_t tag)
{
    switch (tag)
    {
    case 2:
    case 22:
    case 32:
    case 83:
        return "shape";
    case 20:
    case 21:
    case 35:
    case 36:
    case 90:
        return "bitmap";
    case 10:
    case 48:
    case 75:
    case 91:
        return "font";
    case 11:
    case 33:
    case 37:
        return "text";
    case 39:
        return "sprite";
    default:
        return nullptr;
    }
}

// The definitions that become characters of the dictionary.
bool IsBuiltDefinition(uint32_t tag)
{
    // Tags 21, 35 and 90 are bitmaps to DefinedKind but are missing here, because their handler
    // only accepts them. RunTagFunc uses the difference to decide whether an id without a
    // character is given back.
    return tag == 2 || tag == 22 || tag == 32 || tag == 83 || tag == 20 || tag == 36 || tag == 39;
}

// A count, then that many character ids each with a name; false when the
// tag's body ends before the list does.
bool ReadIdNameList(KyFlashBitReader& body, std::vector<std::pair<uint16_t, const char*>>& entries)
{
    const uint16_t count = body.U16();
    // The overrun test ends the loop early when the count promises more entries than the body
    // holds. The entries read up to then stay in the vector, so callers must drop it when the
    // result is false.
    for (uint32_t i = 0; i < count && !body.IsOverrun(); ++i)
    {
        const uint16_t id = body.U16();
        const char* name = body.String();
        entries.emplace_back(id, name);
    }
    return !body.IsOverrun();
}
}  // namespace

const KyTypeRecord* KyFlashParser::GetStaticType()
{
    // Built on the first call and the same object from then on, so the returned pointer stays
    // valid.
    static const KyTypeRecord s_record("KyFlashParser", nullptr);
    return &s_record;
}

const KyTypeRecord* KyFlashParser::GetType() const { return GetStaticType(); }

KyFlashParser::KyFlashParser() : m_scene(new KyFlashScene()), m_names(new KyFlashNameTable())
{
    // The constructing thread becomes the first owner, which IsOwnedByCurrentThread compares
    // against.
    m_ownerThread.store(PlatformThread::GetCurrentThreadId());
}

KyFlashParser::~KyFlashParser()
{
    // The dictionary still holds its reference to each filed character here, so they outlive the
    // scene's reset.
    if (m_scene)
        m_scene->Reset();
    for (KyFlashCharacter* character : m_dictionary)
    {
        // Drops the reference AddCharacter took; for a pooled character with no other holder this
        // resets it and returns it to its pool. Ids that were never filed leave null gaps.
        if (character != nullptr)
            character->Release();
    }
    m_dictionary.clear();
}

bool KyFlashParser::IsOwnedByCurrentThread() const
{
    // Asked for every drawn clip node: the id is read from the system once per thread.
    static thread_local const uint32_t s_currentThread = PlatformThread::GetCurrentThreadId();
    // Only the caller's own id is cached. The owner is asked for on each call, so a change of
    // owner is noticed.
    return GetOwnerThread() == s_currentThread;
}

bool KyFlashParser::OnCreatedExportMovieFromXML(const char*, KyFlashMovieClip*) { return true; }
bool KyFlashParser::OnLoadedTextureCountFromXML(int32_t, const char*, const char*, bool) { return true; }
bool KyFlashParser::AttachMesh(KyFlashGraphic*, uint32_t) { return true; }

void KyFlashParser::AddTextureListener(TextureListener listener, void* user)
{
    // Listeners are kept in the order they were added, and one added twice is held twice.
    m_textureListeners.emplace_back(listener, user);
}

// --- dictionary, names, exports -----------------------------------------------

bool KyFlashParser::AddCharacter(uint16_t id, KyFlashCharacter* character)
{
    // On success the dictionary takes its own reference and the caller still has to release the
    // one it got from the allocator. On failure no reference is taken, so the caller's release
    // sends the object back to the pool.
    if (id == 0 || character == nullptr)
        return false;
    // Character id sits at index id - 1. Filing id 5 in an empty dictionary makes five entries,
    // with the first four null.
    if (m_dictionary.size() < id)
        m_dictionary.resize(id, nullptr);
    // Looks at the dictionary only, not at m_claimed: RunTagFunc and BuildFromVxa claim the id
    // beforehand, and the character being filed must not be refused because of its own claim.
    if (m_dictionary[id - 1] != nullptr)
    {
        LogRepeatedCharacter(id, character->IsMovieClip() ? "sprite" : "character");
        return false;
    }
    character->AddRef();
    m_dictionary[id - 1] = character;
    // Unlike the dictionary, m_claimed is indexed by the id itself, so id 5 needs six entries.
    if (m_claimed.size() <= id)
        m_claimed.resize(size_t(id) + 1, false);
    m_claimed[id] = true;
    return true;
}

bool KyFlashParser::ClaimCharacterId(uint16_t id, const char* kind)
{
    if (id == 0)
        return false;
    // The claim covers ids the dictionary does not show: fonts and texts, which never become
    // characters, and a sprite whose own tags are still being read.
    if (GetCharacter(id) != nullptr || (id < m_claimed.size() && m_claimed[id]))
    {
        LogRepeatedCharacter(id, kind);
        return false;
    }
    if (m_claimed.size() <= id)
        m_claimed.resize(size_t(id) + 1, false);
    m_claimed[id] = true;
    return true;
}

void KyFlashParser::LogRepeatedCharacter(uint16_t id, const char* kind) const
{
    KyLog(kLogError, g_logChannelDefault, "KyFlashParser::AddCharacter",
          "Character %d of '%s' is defined again (as a %s): the second definition is refused, the first kept", int(id),
          GetName(), kind);
}

KyFlashCharacter* KyFlashParser::GetCharacter(uint16_t id) const
{
    // Id 0 must be turned away before the subtraction below, and an id past the end was never
    // filed.
    if (id == 0 || id > m_dictionary.size())
        return nullptr;
    return m_dictionary[id - 1];
}

uint16_t KyFlashParser::NameId(const char* name)
{
    // New names enter the table only while defining. Later an unknown name gives id 0 and the
    // table does not grow during playback.
    return m_defining ? m_names->AddName(name) : m_names->FindName(name);
}

void KyFlashParser::InsertExport(uint16_t nameId, uint16_t characterId)
{
    // Keeps m_exports ordered by name id. An equal name id goes after those already there: adding
    // 51 to 51, 53 puts it between the two, so repeated names stay in order of arrival.
    auto at = std::upper_bound(m_exports.begin(), m_exports.end(), nameId,
                               [](uint16_t id, const ExportEntry& e) { return id < e.m_nameId; });
    m_exports.insert(at, ExportEntry{nameId, characterId});
}

void KyFlashParser::SetExportName(uint16_t characterId, uint16_t nameId)
{
    // An id with no character is passed over quietly, though its entry in m_exports remains. The
    // cast loses nothing, since the name table hands out ids below 8192.
    if (KyFlashCharacter* character = GetCharacter(characterId))
        character->m_exportNameId = int16_t(nameId);
}

// --- the handler table ----------------------------------------------------------

const KyFlashParser::Handler* KyFlashParser::HandlerTable()
{
    // The lambda fills the table once, on the first call, and the language makes that
    // initialisation safe between threads. Entries left null are the tags RunTagFunc reports as
    // having no function.
    static const Handler* s_table = [] {
        static Handler table[kHandlerCount] = {};
        table[1] = &KyFlashParser::FLASH_ShowFrame;
        for (uint32_t tag : {2u, 22u, 32u, 83u})
            table[tag] = &KyFlashParser::DefineShapeGeneric;
        // These tags are read past without a warning. The fonts, texts and bitmaps among them
        // still take their id in RunTagFunc while defining.
        for (uint32_t tag : {3u, 10u, 11u, 12u, 13u, 15u, 21u, 35u, 90u, 33u, 37u, 48u, 62u, 68u, 73u, 74u, 75u, 88u,
                             91u})
            table[tag] = &KyFlashParser::Accepted;
        table[5] = &KyFlashParser::FLASH_RemoveObject;
        table[9] = &KyFlashParser::FLASH_SetBackgroundColor;
        table[20] = &KyFlashParser::DefineBitLossless;
        table[26] = &KyFlashParser::FLASH_PlaceObject2;
        table[28] = &KyFlashParser::FLASH_RemoveObject2;
        table[36] = &KyFlashParser::DefineBitLossless2;
        table[39] = &KyFlashParser::FLASH_DefineSprite;
        table[43] = &KyFlashParser::FLASH_FrameLabel;
        table[56] = &KyFlashParser::FLASH_ExportAssets;
        table[59] = &KyFlashParser::FLASH_DoInitAction;
        table[67] = &KyFlashParser::FLASH_Custom_DefineGraphic;
        table[69] = &KyFlashParser::FLASH_FileAttributes;
        table[70] = &KyFlashParser::FLASH_PlaceObject3;
        table[76] = &KyFlashParser::FLASH_SymbolClass;
        table[92] = &KyFlashParser::PlaceObjectVxa;
        return table;
    }();
    return s_table;
}

bool KyFlashParser::RunTagFunc(KyFlashMovieClip* clip, uint32_t tag, const uint8_t* body, uint32_t length,
                               uint16_t frame)
{
    // The aliases are translated before the table lookup, so the code after this sees only the
    // final tag number. A consumed tag does not reach the table at all.
    if (tag == kTagConsumed)
        return true;
    if (tag == kTagCustomAlias)
        tag = kTagCustom;
    else if (tag == kTagCustomDefineAlias)
        tag = 67;
    const Handler handler = tag < kHandlerCount ? HandlerTable()[tag] : nullptr;
    // An unhandled tag counts as success, so one unknown tag does not make the read fail. Tags 14
    // and 45 are passed over without the warning.
    if (handler == nullptr)
    {
        if (tag != 14 && tag != 45)
            KyLog(kLogWarning, g_logChannelDefault, "KyFlashParser::RunTagFunc", "No function defined for tag %d",
                  int(tag));
        return true;
    }
    // A definition read while defining takes its id; a second one of an id
    // is refused whole. (Played again later, a definition tag finds its own
    // character and does nothing.)
    // One this runtime builds that is not built after all (a full pool, a
    // damaged bitmap) leaves its id free again.
    uint16_t claimed = 0;
    // Two bytes are the least that can hold an id. A shorter body claims nothing and is left to
    // the handler's own overrun check.
    if (const char* kind = m_defining ? DefinedKind(tag) : nullptr; kind != nullptr && length >= 2)
    {
        // The id is stored low byte first: bytes 0x34 0x12 give 0x1234. It is read straight from
        // the body so that the handler's reader still starts at the beginning.
        const uint16_t id = uint16_t(body[0] | (body[1] << 8));
        if (id != 0 && !ClaimCharacterId(id, kind))
            return true;
        // Stays 0 for kinds that are not built. They never appear in the dictionary, so the check
        // after the handler would otherwise free their id and let a later definition take it.
        claimed = IsBuiltDefinition(tag) ? id : 0;
    }
    KyFlashBitReader reader(body, length);
    const bool read = (this->*handler)(clip, reader, frame);
    // The handler ran but filed nothing, so a later definition may use the id. ClaimCharacterId
    // has already grown m_claimed far enough for this index.
    if (claimed != 0 && GetCharacter(claimed) == nullptr)
        m_claimed[claimed] = false;
    return read;
}

// --- simple handlers ------------------------------------------------------------

bool KyFlashParser::FLASH_ShowFrame(KyFlashMovieClip*, KyFlashBitReader&, uint16_t)
{
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_ShowFrame", "ShowFrame");
    return true;
}

bool KyFlashParser::Accepted(KyFlashMovieClip*, KyFlashBitReader&, uint16_t) { return true; }

// Reads only the id and files a graphic under it; the shape data that follows is not read.
bool KyFlashParser::DefineShapeGeneric(KyFlashMovieClip*, KyFlashBitReader& body, uint16_t)
{
    const uint16_t id = body.U16();
    if (body.IsOverrun())
        return false;
    // During playback the character already exists, so the tag must end here or each pass would
    // take another graphic from the pool.
    if (GetCharacter(id) != nullptr || id == 0)
        return true;
    KyLog(kLogDebug, g_logChannelFlashParser, "DefineShapeGeneric", "%s", "");
    KyFlashRenderableGraphic* graphic = KyFlashObjectAllocator::GetInstance()->AcquireGraphic();
    if (graphic == nullptr)
        return true;
    graphic->m_characterId = id;
    AddCharacter(id, graphic);
    // The count goes from 2 to 1 when the dictionary took the graphic, or from 1 to 0, back to the
    // pool, when it did not.
    graphic->Release();
    return true;
}

bool KyFlashParser::FLASH_RemoveObject(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t)
{
    // The id serves only the log line; the depth alone picks what is removed. It must still be
    // read, because the depth comes after it in the body.
    const uint16_t id = body.U16();
    const int32_t depth = int32_t(body.U16()) - int32_t(kDepthOffset);
    if (body.IsOverrun())
        return false;
    // While defining, removals met with the clip at frame 2 or later leave its display list as it
    // is. The test comes after the reads, so a body cut short is still reported.
    if (m_defining && clip->GetCurrentFrame() >= 2)
        return true;
    clip->MarkStateChanged();
    clip->GetDisplayList().RemoveAtDepth(depth);
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_RemoveObject", "RemoveObject %d at depth %d from clip %d", id,
          depth, clip->m_characterId);
    return true;
}

bool KyFlashParser::FLASH_RemoveObject2(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t)
{
    // The body holds just the depth, without the id that FLASH_RemoveObject reads first. The rest
    // follows the same rules.
    const int32_t depth = int32_t(body.U16()) - int32_t(kDepthOffset);
    if (body.IsOverrun())
        return false;
    if (m_defining && clip->GetCurrentFrame() >= 2)
        return true;
    clip->MarkStateChanged();
    clip->GetDisplayList().RemoveAtDepth(depth);
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_RemoveObject2", "RemoveObject2  at depth %d from clip %d", depth,
          clip->m_characterId);
    return true;
}

bool KyFlashParser::FLASH_SetBackgroundColor(KyFlashMovieClip*, KyFlashBitReader& body, uint16_t)
{
    // Separate declarators are initialised from left to right, which fixes the byte order. As
    // arguments of a single call, the three reads could run in any order.
    const uint8_t r = body.U8(), g = body.U8(), b = body.U8();
    if (body.IsOverrun())
        return false;
    // The colour takes effect when the tag is played, not while the file is being defined.
    if (m_defining)
        return true;
    // Packed as opaque alpha, red, green, blue: 255, 128, 0 becomes 0xFFFF8000.
    m_backgroundColor = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_SetBackgroundColor", "SetBackGroundColor %i %i %i", r, g, b);
    return true;
}

bool KyFlashParser::DefineBitLossless(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t)
{
    return DefineBitmap(clip, body, false);
}

bool KyFlashParser::DefineBitLossless2(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t)
{
    return DefineBitmap(clip, body, true);
}

// Serves both lossless bitmap tags, which differ here only in the alpha flag handed to Decode.
bool KyFlashParser::DefineBitmap(KyFlashMovieClip*, KyFlashBitReader& body, bool withAlpha)
{
    const uint16_t id = body.U16();
    const uint8_t format = body.U8();
    const uint16_t width = body.U16();
    const uint16_t height = body.U16();
    // The table size byte is present only in format 3. Reading it for another format would swallow
    // the first byte of the pixel data that Decode receives.
    const uint8_t tableSize = format == 3 ? body.U8() : 0;
    if (body.IsOverrun())
        return false;
    if (id == 0 || GetCharacter(id) != nullptr)
        return true;
    KyFlashBitmap* bitmap = KyFlashObjectAllocator::GetInstance()->AcquireBitmap();
    if (bitmap == nullptr)
        return true;
    bitmap->m_characterId = id;
    // A result other than 0 means failure. The bitmap is then not filed, the release below returns
    // it to the pool, and RunTagFunc frees the id it claimed while defining.
    if (bitmap->Decode(body.Current(), body.Remaining(), width, height, format, tableSize, withAlpha) != 0)
        KyLog(kLogError, g_logChannelDefault, "DefineBitLossless", "Unable to read ZLIB data");
    else
        AddCharacter(id, bitmap);
    bitmap->Release();
    return true;
}

bool KyFlashParser::FLASH_DefineSprite(KyFlashMovieClip*, KyFlashBitReader& body, uint16_t)
{
    const uint16_t id = body.U16();
    const uint16_t frameCount = body.U16();
    if (body.IsOverrun())
        return false;
    // Sprites are built only before loading is finished, so playing the tag again leaves the
    // existing character alone.
    if (m_loaded || id == 0 || GetCharacter(id) != nullptr)
        return true;
    // Pre-parsing a sprite can bring another sprite tag back to this handler, so the depth is
    // bounded to protect the call stack. Only the sprite that is too deep is dropped; those around
    // it go on.
    if (m_spriteNesting >= kMaxSpriteNesting)
    {
        KyLog(kLogError, g_logChannelDefault, "FLASH_DefineSprite",
              "Sprite %d is nested deeper than %u sprites and is not defined", id, kMaxSpriteNesting);
        return true;
    }
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_DefineSprite", "DefineSprite - ID %d", id);
    // The rest of the body after the id and frame count is the sprite's own timeline.
    KyFlashRenderableMovieClip* sprite =
        KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(body.Current(), body.Remaining());
    if (sprite == nullptr)
        return true;
    sprite->SetDefinition(this, id, frameCount);
    ++m_spriteNesting;
    // The sprite is filed only after this, so GetCharacter gives null for its id while its own
    // tags are read. A definition inside it that reuses the id is refused through the claim.
    sprite->PreParse();
    --m_spriteNesting;
    AddCharacter(id, sprite);
    sprite->Release();
    return true;
}

bool KyFlashParser::FLASH_FrameLabel(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t)
{
    const char* label = body.String();
    if (label == nullptr)
        return false;
    // Once loaded, the label is only looked up and set as the clip's current one. Before that, it
    // is recorded against the frame the clip has reached.
    if (m_loaded)
    {
        clip->SetCurrentLabel(m_names->FindName(label));
        return true;
    }
    clip->AddFrameLabel(NameId(label), clip->GetCurrentFrame());
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_FrameLabel", "FrameLabel %s on clip %i", label,
          clip->m_characterId);
    return true;
}

bool KyFlashParser::FLASH_ExportAssets(KyFlashMovieClip*, KyFlashBitReader& body, uint16_t)
{
    // Exports are gathered only while defining; otherwise each replay of the tag would insert the
    // same entries into m_exports again.
    if (!m_defining)
        return true;
    std::vector<std::pair<uint16_t, const char*>> entries;
    // The whole list is read before any of it is used, so a body cut short adds no exports.
    if (!ReadIdNameList(body, entries))
        return false;
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_ExportAssets", "ExportAssets");
    for (const auto& [id, name] : entries)
    {
        const uint16_t nameId = m_names->FindName(name);
        InsertExport(nameId, id);
        SetExportName(id, nameId);
    }
    return true;
}

bool KyFlashParser::FLASH_SymbolClass(KyFlashMovieClip*, KyFlashBitReader& body, uint16_t)
{
    if (!m_defining)
        return true;
    std::vector<std::pair<uint16_t, const char*>> entries;
    if (!ReadIdNameList(body, entries))
        return false;
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_SymbolClass", "SymbolClass");
    for (const auto& [id, name] : entries)
    {
        // The name is interned even for id 0, which gets no export entry because it stands for no
        // character in the dictionary.
        const uint16_t nameId = m_names->AddName(name);
        if (id == 0)
            continue;
        InsertExport(nameId, id);
        SetExportName(id, nameId);
    }
    return true;
}

bool KyFlashParser::FLASH_DoInitAction(KyFlashMovieClip*, KyFlashBitReader&, uint16_t)
{
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_DoInitAction", "DoInitAction");
    return true;
}

bool KyFlashParser::FLASH_Custom_DefineGraphic(KyFlashMovieClip*, KyFlashBitReader&, uint16_t)
{
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_Custom_DefineGraphic", "custom graphic definition ignored");
    return true;
}

bool KyFlashParser::FLASH_FileAttributes(KyFlashMovieClip*, KyFlashBitReader&, uint16_t)
{
    KyLog(kLogDebug, g_logChannelFlashParser, "FLASH_FileAttributes", "FileAttributes");
    return true;
}

// --- the side file and the runtime file ----------------------------------------------

bool KyFlashParser::RebuildTextureNodes(const tinyxml2::XMLElement* graphics)
{
    // Having no graphics element is fine. With one, the count must be 0, as no nodes are held, and
    // so must the number of children: count 2 fails the first check, count 0 with one child the
    // second.
    if (graphics == nullptr)
        return true;
    const int32_t expected = graphics->IntAttribute("count", 0);
    const int32_t held = 0;  // nothing creates texture nodes at run time
    if (expected != held)
    {
        KyLog(kLogError, g_logChannelDefault, "KyFlashParser::RebuildTextureNodes",
              "Incorrect texture node count when rebuilding texture nodes");
        return false;
    }
    int32_t found = 0;
    for (const tinyxml2::XMLElement* e = graphics->FirstChildElement("graphic"); e != nullptr;
         e = e->NextSiblingElement("graphic"))
        ++found;
    if (found != expected)
    {
        KyLog(kLogError, g_logChannelDefault, "KyFlashParser::RebuildTextureNodes",
              "We have mismatch of graphics count: Got :%d Expected: %d", found, expected);
        return false;
    }
    return true;
}

bool KyFlashParser::BuildFromVxa(const KyVxaFileData& data)
{
    // The frame rate and stage rectangle are fixed here and not taken from the data.
    m_scene->m_frameRate = 30.0f;
    m_scene->m_stageXMin = 0;
    m_scene->m_stageXMax = 25600;
    m_scene->m_stageYMin = 0;
    m_scene->m_stageYMax = 14400;
    KyFlashObjectAllocator* allocator = KyFlashObjectAllocator::GetInstance();
    // Shapes are filed before sprites, so they can already be found by id when the sprites are
    // pre-parsed.
    for (uint32_t i = 0; i < data.m_shapes.size(); ++i)
    {
        const KyVxaShape& shape = *data.m_shapes[i];
        // The id is narrowed before it is tested, so the value checked and claimed is the one
        // filed below. A repeated id skips the shape and keeps the first.
        if (uint16_t(shape.m_characterId) == 0 || !ClaimCharacterId(uint16_t(shape.m_characterId), "shape"))
            continue;
        KyFlashRenderableGraphic* graphic = allocator->AcquireGraphic();
        // A full pool ends the build here, whereas the tag handlers skip the one character and go
        // on. What was filed before stays in the dictionary until the destructor releases it.
        if (graphic == nullptr)
            return false;
        graphic->m_characterId = uint16_t(shape.m_characterId);
        graphic->m_xMin = shape.m_bounds.m_left;
        graphic->m_xMax = shape.m_bounds.m_right;
        graphic->m_yMin = shape.m_bounds.m_top;
        graphic->m_yMax = shape.m_bounds.m_bottom;
        // Receives the position in m_shapes, not the character id. Skipped shapes still advance
        // it, so the index keeps matching the data. The result is not used.
        AttachMesh(graphic, i);
        AddCharacter(graphic->m_characterId, graphic);
        graphic->Release();
    }
    for (const KyVxaSpriteData& sprite : data.m_sprites)
    {
        if (sprite.m_characterId == 0)
            continue;  // id 0 names no character
        if (!ClaimCharacterId(sprite.m_characterId, "sprite"))
            continue;
        KyFlashRenderableMovieClip* clip = allocator->AcquireMovieClip(nullptr, 0);
        if (clip == nullptr)
            return false;
        clip->SetDefinition(this, sprite.m_characterId, sprite.m_frameCount);
        // The clip was acquired with an empty timeline, so it needs its bytes before PreParse can
        // read any tags.
        clip->CopyTimeline(sprite.m_bytes.get(), sprite.m_byteCount);
        clip->PreParse();
        // The result is kept because, after the release below, only the dictionary's reference
        // keeps the clip alive. A clip that was not filed may already be back in the pool and must
        // not be touched.
        const bool filed = AddCharacter(sprite.m_characterId, clip);
        clip->Release();
        if (!filed)
            continue;
        // A sprite without an export name stays reachable by id, but gets no export entry and no
        // callback.
        auto name = data.m_exportNames.find(sprite.m_characterId);
        if (name == data.m_exportNames.end())
            continue;
        const uint16_t nameId = m_names->AddName(name->second.CStr());
        InsertExport(nameId, sprite.m_characterId);
        SetExportName(sprite.m_characterId, nameId);
        clip->m_exportNameId = int16_t(nameId);
        // Called last, when the clip is filed and its export name set. A false result stops the
        // build, leaving the remaining sprites undefined.
        if (!OnCreatedExportMovieFromXML(name->second.CStr(), clip))
            return false;
    }
    return true;
}
