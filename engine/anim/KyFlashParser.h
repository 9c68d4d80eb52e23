#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/anim/KyFlashNameTable.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"

class KyFlashCharacter;
class KyFlashFilter;
class KyFlashGraphic;
class KyFlashMovieClip;
class KyFlashScene;
class KyFlashBitReader;
class KyTypeRecord;
struct KyVxaFileData;
namespace tinyxml2
{
class XMLElement;
}

// The shared state of one animation file's tag streams: the character
// dictionary, the name table and the export map, and the handlers that the
// timelines' tags run. One parser per loaded file; it and the clips built from
// it are used by one thread at a time (the owner thread).
struct KyFlashPlacementRecord;

class KyFlashParser
{
public:
    static constexpr uint32_t kHandlerCount = 94;
    static constexpr uint32_t kTagEnd = 0;
    static constexpr uint32_t kTagShowFrame = 1;
    static constexpr uint32_t kTagRemoveObject = 5;
    static constexpr uint32_t kTagPlaceObject2 = 26;
    static constexpr uint32_t kTagRemoveObject2 = 28;
    static constexpr uint32_t kTagDefineSprite = 39;
    static constexpr uint32_t kTagFrameLabel = 43;
    static constexpr uint32_t kTagCustom = 68;
    static constexpr uint32_t kTagPlaceObject3 = 70;
    static constexpr uint32_t kTagPlaceObjectVxa = 92;
    static constexpr uint32_t kTagEnd2 = 128;
    static constexpr uint32_t kTagCustomAlias = 142;
    static constexpr uint32_t kTagCustomDefineAlias = 148;
    static constexpr uint32_t kTagConsumed = 255;
    static constexpr uint32_t kDepthOffset = 0x4000;
    // Sprites defined inside sprites are parsed recursively; a file cannot
    // nest them deeper than this.
    static constexpr uint32_t kMaxSpriteNesting = 32;
    // Clips placed by the playing timelines of other clips: a sprite that
    // places itself (or two that place each other) in a later frame nests one
    // level deeper every cycle, and stepping and drawing recurse that deep.
    static constexpr uint32_t kMaxClipNesting = 64;

    struct ExportEntry
    {
        uint16_t m_nameId;
        uint16_t m_characterId;
    };
    using TextureListener = void (*)(void* user, KyFlashParser* parser);

    static const KyTypeRecord* GetStaticType();
    virtual const KyTypeRecord* GetType() const;

    KyFlashParser();
    virtual ~KyFlashParser();
    KyFlashParser(const KyFlashParser&) = delete;
    KyFlashParser& operator=(const KyFlashParser&) = delete;

    virtual bool OnCreatedExportMovieFromXML(const char* name, KyFlashMovieClip* clip);
    virtual bool OnLoadedTextureCountFromXML(int32_t count, const char* type, const char* folder, bool wait);
    virtual bool AttachMesh(KyFlashGraphic* graphic, uint32_t meshIndex);

    // Runs the handler of the tag (255 and tags without a handler run
    // nothing). False when the body is malformed (a field runs past the body):
    // nothing of it was applied.
    bool RunTagFunc(KyFlashMovieClip* clip, uint32_t tag, const uint8_t* body, uint32_t length, uint16_t frame);
    // A placement tag's record decoded to be kept beside a definition's
    // index of its frames' tags (read-only after, by any thread): false for
    // a record that cannot be kept (not a placement, malformed, with filters,
    // or with a name that has no id yet), which is read as it plays.
    bool DecodePlacementRecord(const uint8_t* body, uint32_t length, uint32_t tag,
                               KyFlashPlacementRecord& record) const;
    // A definition keeps that many decoded records: they are not read
    // through the cache, which is sized for the others.
    void KeepsDecodedPlacements(uint32_t count);
    // Runs a placement tag from its decoded record as RunTagFunc runs it from
    // its body (which a definition pass reads afresh).
    bool RunPlacement(KyFlashMovieClip* clip, uint32_t tag, const KyFlashPlacementRecord& record, const uint8_t* body,
                      uint32_t length, uint16_t frame);
    // Whether definitions pre-parsed from now on keep their decoded
    // placement records (they do unless told otherwise; without them every
    // placement is read through the cache).
    bool DecodesPlacements() const { return m_decodesPlacements; }
    void SetDecodesPlacements(bool decodes) { m_decodesPlacements = decodes; }
    bool RebuildTextureNodes(const tinyxml2::XMLElement* graphics);
    bool BuildFromVxa(const KyVxaFileData& data);

    // --- dictionary ---
    // Files the definition under the id (the dictionary takes a reference).
    // An id defined already keeps its first definition: the second is
    // refused with an error naming the file and the id, and false returned,
    // so that nothing placed from the first is left pointing into a released
    // definition.
    bool AddCharacter(uint16_t id, KyFlashCharacter* character);
    KyFlashCharacter* GetCharacter(uint16_t id) const;
    uint32_t GetDictionarySize() const { return uint32_t(m_dictionary.size()); }

    // --- names and exports ---
    KyFlashNameTable& GetNameTable() { return *m_names; }
    const KyFlashNameTable& GetNameTable() const { return *m_names; }
    void InsertExport(uint16_t nameId, uint16_t characterId);
    const std::vector<ExportEntry>& GetExports() const { return m_exports; }
    // The name id a name is known by: added while defining, else looked up.
    uint16_t NameId(const char* name);

    KyFlashScene* GetScene() const { return m_scene.get(); }
    uint32_t GetBackgroundColor() const { return m_backgroundColor; }
    bool IsDefining() const { return m_defining; }
    // Starting a definition pass forgets the placements read while playing
    // (names may gain ids, the timelines may be new).
    void SetDefining(bool defining);
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }
    uint32_t GetOwnerThread() const { return m_ownerThread.load(std::memory_order_acquire); }
    void SetOwnerThread(uint32_t thread) { m_ownerThread.store(thread, std::memory_order_release); }
    bool IsOwnedByCurrentThread() const;
    bool IsSharedUse() const { return m_sharedUse.load(std::memory_order_acquire) != 0; }
    void SetSharedUse(bool shared) { m_sharedUse.exchange(shared ? 1 : 0); }

    const char* GetName() const { return m_name.CStr(); }
    void SetName(const char* name) { m_name = name; }
    uint32_t GetTextureCount() const { return m_textureCount; }
    const char* GetTextureType() const { return m_textureType.CStr(); }
    void AddTextureListener(TextureListener listener, void* user);
    KyCriticalSection& GetLock() { return m_lock; }

protected:
    using Handler = bool (KyFlashParser::*)(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    static const Handler* HandlerTable();

    bool FLASH_ShowFrame(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool DefineShapeGeneric(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool Accepted(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_RemoveObject(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_RemoveObject2(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_SetBackgroundColor(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool DefineBitLossless(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool DefineBitLossless2(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_PlaceObject2(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_PlaceObject3(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool PlaceObjectVxa(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_DefineSprite(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_FrameLabel(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_ExportAssets(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_SymbolClass(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_DoInitAction(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_Custom_DefineGraphic(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool FLASH_FileAttributes(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame);
    bool Place(KyFlashMovieClip* clip, KyFlashBitReader& body, uint16_t frame, uint32_t tag);
    // Applies a placement record read whole; the filter is the record's own.
    void ApplyPlacement(KyFlashMovieClip* clip, const KyFlashPlacementRecord& record,
                        std::unique_ptr<KyFlashFilter> filter, uint16_t frame, uint32_t tag);
    // The placement records read while playing, by the address of their body
    // (KyFlashParser_place.cpp): a timeline plays the same records every
    // cycle, so each is read once. Placements with filters, which create a
    // filter object each, are read every time. (A definition's clips place
    // from the records it decoded with its index: the cache serves the rest.)
    struct PlacementCache;
    // One placement record of the tag, from the cache when it was read before
    // while playing. False when the body is malformed.
    bool ReadPlacementRecord(KyFlashBitReader& body, uint32_t tag, KyFlashPlacementRecord& record);
    bool DefineBitmap(KyFlashMovieClip* clip, KyFlashBitReader& body, bool withAlpha);
    // A definition of the id of the given kind ("sprite", "font", ...) is
    // about to be read: false (with the error) when the file defined the id
    // already, in the dictionary or by a definition this runtime builds
    // nothing of; else the id is taken.
    bool ClaimCharacterId(uint16_t id, const char* kind);
    void LogRepeatedCharacter(uint16_t id, const char* kind) const;
    void SetExportName(uint16_t characterId, uint16_t nameId);

    KyStringFixed<64> m_name;
    uint32_t m_textureCount = 0;
    KyStringFixed<64> m_textureType;
    std::vector<std::pair<TextureListener, void*>> m_textureListeners;
    KyCriticalSection m_lock;
    std::unique_ptr<KyFlashScene> m_scene;
    std::vector<KyFlashCharacter*> m_dictionary;  // each holds one reference
    std::vector<bool> m_claimed;                  // by id: a definition was read
    std::unique_ptr<KyFlashNameTable> m_names;
    std::vector<ExportEntry> m_exports;
    std::unique_ptr<PlacementCache> m_placementCache;
    // The placement records without filters read while defining (every
    // timeline's, as the clips are pre-parsed), less those the definitions
    // keep decoded: the cache is sized for them when the definition ends, so
    // that playing the clips allocates nothing.
    uint32_t m_definedPlacements = 0;
    uint32_t m_backgroundColor = 0xFF000000u;
    bool m_defining = false;
    bool m_loaded = false;
    bool m_decodesPlacements = true;
    uint32_t m_spriteNesting = 0;
    std::atomic<uint32_t> m_ownerThread{0};
    std::atomic<uint8_t> m_sharedUse{1};
};
