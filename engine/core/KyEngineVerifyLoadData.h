#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
}

// The loaded-data verification registry: one hash per design document, kept
// under a key word per reader, folded into one combined value that peers
// compare (the session's version), so machines whose design files differ
// never join each other. Created once before any design file is read and
// destroyed at shutdown; until it exists every operation does nothing.
// Every operation may be called from any thread: the registry takes its own lock.
class KyEngineVerifyLoadData
{
public:
    static void Create();
    static void Destroy();
    static bool Exists();

    // Removes the entry stored under the key, so that a file read again
    // replaces its hash.
    static void Unregister(const char* key);
    // Stores the document's hash under the key; a key already present keeps
    // the hash it has.
    static void RegisterXML(const char* key, const tinyxml2::XMLDocument& document);

    // lookup3 of the value with the seed as initial value, then the number of
    // entries and every stored document hash in ascending key order chained on.
    // The session manager publishes ComputeHash (59, its own value) as its
    // session version id.
    static uint32_t ComputeHash(uint32_t seed, uint32_t value);
    static uint32_t BuildCombinedHash(uint32_t seed, uint32_t value) { return ComputeHash(seed, value); }

    // The hash of a document: for every element in document order, its name,
    // its text as the readers read it (tinyxml2's GetText: the first text
    // child, leading comments skipped) and each attribute's name and value,
    // chained through lookup3 from 0.
    static uint32_t HashDocument(const tinyxml2::XMLDocument& document);

    // The hash stored under the key, or false when there is none.
    static bool FindEntry(const char* key, uint32_t& documentHash);
    static uint32_t GetEntryCount();
};
