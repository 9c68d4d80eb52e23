#pragma once

#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KySingleton.h"
#include "engine/resource/KyAsyncResourceCreator.h"

class KyFlashRuntimeParser;
class KyMovieClipObject;

// The loaded animation files: one parser per file name, shared by reference
// count, and the list of live movie-clip nodes. Files load on worker threads
// (the resource creator below) and are handed to the game thread; a file's
// clips are updated and drawn only on its owner thread. Creating the manager
// creates the animation object pools' allocator.
class KyFlashMovieClipMgr : public KySingleton<KyFlashMovieClipMgr>
{
public:
    // Loads the animation named by the path's last component, on a worker.
    class ResourceCreator : public KyAsyncResourceCreator::ResourceCreator
    {
    public:
        void Create(const char* path) override;
        void OnCreated(const char* path) override { (void)path; }
        // The name of a path: the part after its last slash or backslash.
        static void NameOfPath(const char* path, char (&name)[260]);
    };

    KyFlashMovieClipMgr();
    virtual ~KyFlashMovieClipMgr();

    KyFlashMovieClipMgr(const KyFlashMovieClipMgr&) = delete;
    KyFlashMovieClipMgr& operator=(const KyFlashMovieClipMgr&) = delete;

    void LoadAnimFile(const char* path, const char* name);
    int32_t DecAnimFileRefCount(const char* name);
    int32_t UnloadAnimFile(const char* name) { return DecAnimFileRefCount(name); }
    void ReloadTextures(const char* name, const char* folder);
    // Bit 1 of mode clears the shared-use flag, else bit 0 sets it.
    void SetFileOwnerThread(const char* name, uint32_t thread, uint32_t mode);

    // The parser of a loaded file and its reference count (tests, tools).
    KyFlashRuntimeParser* FindParser(const char* name);
    int32_t GetRefCount(const char* name);

    void LinkClipObject(KyMovieClipObject* node);
    void UnlinkClipObject(KyMovieClipObject* node);
    KyMovieClipObject* GetFirstClipObject() const { return m_clipList; }
    uint32_t GetThread() const { return m_thread; }

private:
    // The files by name (a parser and its reference count), defined in
    // KyFlashMovieClipMgr.cpp so that this header, included by many files,
    // needs no standard containers.
    struct Files;

    KyCriticalSection m_lock;
    Files* m_files;  // owned; under the lock
    KyMovieClipObject* m_clipList = nullptr;
    uint32_t m_thread = 0;
};
