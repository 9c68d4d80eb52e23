#pragma once

// The file's ids of a fixed set of instance names, kept for the clips of one
// tree so that a child looked up every tick is found by its id, without
// hashing and comparing its name again.
#include <cstdint>
#include <initializer_list>

#include "engine/render/KyMovieClipRef.h"

class KyFlashMovieClip;
class KyFlashParser;
class KyMovieClipObject;

class KyKeptClipNames
{
public:
    static constexpr int32_t kMaxNames = 16;

    // The names, in the order their indices are given to Child; they must
    // outlive the keeper (string literals).
    KyKeptClipNames(std::initializer_list<const char*> names);

    // The direct child clip of that name (the names' index) of the clip, as
    // KyMovieClipRef::GetChild finds it. The ids are found again whenever
    // the clip's file, or the tree's top clip instance (a new clip, a
    // reload) differ from those they were found under.
    KyMovieClipRef Child(const KyMovieClipRef& parent, int32_t name);
    // Child for the count names from first on, into out[0] to out[count - 1],
    // in one walk over the clip's children (a row of digits set together).
    void Children(const KyMovieClipRef& parent, int32_t first, int32_t count, KyMovieClipRef* out);
    // Child through the node's clip, one name after another (a path); the
    // clips below the node's are of its tree, so the tree is checked once.
    KyMovieClipRef Path(KyMovieClipObject* node, std::initializer_list<int32_t> names);

private:
    // The child clip of the name (a valid index) with the ids as they are, or null.
    KyFlashMovieClip* FindChild(const KyFlashMovieClip* clip, int32_t name) const;
    void Refresh(const KyFlashParser* parser, uint32_t serial);
    // The ids, found again when the clip's file or tree differ (see Child).
    void RefreshFor(const KyFlashMovieClip* clip, const KyFlashParser* parser);

    const char* m_names[kMaxNames] = {};
    uint16_t m_ids[kMaxNames] = {};
    int32_t m_count = 0;
    const KyFlashParser* m_parser = nullptr;
    uint32_t m_serial = 0;
};
