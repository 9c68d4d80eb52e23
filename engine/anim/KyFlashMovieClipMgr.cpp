/*
 * Keeps a table of animation parsers by file name, each with a count of its loads, and a doubly
 * linked list of clip nodes. A load either raises the count of a known name or registers a new
 * parser and then fills it; the matching decrement erases the entry when the count reaches zero.
 * The lock covers the table, while loading files and textures runs outside it.
 */
#include "engine/anim/KyFlashMovieClipMgr.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashRuntimeParser.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformThread.h"
#include "engine/render/KyMovieClipObject.h"

namespace
{
struct Entry
{
    std::shared_ptr<KyFlashRuntimeParser> m_parser;
    // Counts loads, plus one while ReloadTextures runs. It is separate from the shared pointer's
    // own count: the entry goes when this one reaches zero, even if a caller still holds the
    // parser.
    int32_t m_refCount = 0;
};
}  // namespace

struct KyFlashMovieClipMgr::Files : std::map<std::string, Entry>
{
};

KyFlashMovieClipMgr::KyFlashMovieClipMgr() : m_files(new Files()), m_thread(PlatformThread::GetCurrentThreadId())
{
    KyFlashObjectAllocator::GetInstance();
}

// Unlinking the head moves m_clipList to the next node, so the loop ends with every node marked
// unlinked. The parsers are released before the object allocator is destroyed.
KyFlashMovieClipMgr::~KyFlashMovieClipMgr()
{
    while (m_clipList != nullptr)
        UnlinkClipObject(m_clipList);
    {
        KyScopedLock lock(m_lock);
        m_files->clear();
    }
    KyFlashObjectAllocator::DestroyInstance();
    delete m_files;
}

// The name alone is the key: a second load of a known name only raises the count, ignores its path
// and returns without waiting, so the parser may still be loading.
void KyFlashMovieClipMgr::LoadAnimFile(const char* path, const char* name)
{
    if (name == nullptr)
        return;
    bool known = false;
    {
        KyScopedLock lock(m_lock);
        auto found = m_files->find(name);
        if (found != m_files->end())
        {
            ++found->second.m_refCount;
            known = true;
        }
    }
    if (known)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyFlashMovieClipMgr::LoadAnimFile", "file name '%s' already registered",
              name);
        return;
    }
    auto parser = std::make_shared<KyFlashRuntimeParser>();
    parser->SetOwnerThread(PlatformThread::GetCurrentThreadId());
    std::shared_ptr<KyFlashRuntimeParser> loading = parser;  // the load's own reference
    {
        // The entry is registered before the file is read, so lookups find it during the load. The
        // local references keep the parser alive if the entry is erased meanwhile.
        KyScopedLock lock(m_lock);
        Entry& entry = (*m_files)[name];
        entry.m_parser = parser;
        entry.m_refCount = 1;
    }
    loading->LoadVxa(path, name, PlatformThread::GetCurrentThreadId() != m_thread);
}

int32_t KyFlashMovieClipMgr::DecAnimFileRefCount(const char* name)
{
    if (name == nullptr)
        return 0;
    std::shared_ptr<KyFlashRuntimeParser> unloaded;
    {
        KyScopedLock lock(m_lock);
        auto found = m_files->find(name);
        if (found == m_files->end())
            return 0;
        // After two loads the count is 2: the first call leaves 1 and keeps the parser, the second
        // reaches 0 and erases the entry. The return value is 0 in either case.
        if (--found->second.m_refCount <= 0)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyFlashMovieClipMgr::DecAnimFileRefCount", "Unloading anim file %s",
                  name);
            unloaded = std::move(found->second.m_parser);
            m_files->erase(found);
            unloaded.reset();  // destroyed under the lock, with its definitions
        }
    }
    return 0;
}

void KyFlashMovieClipMgr::ReloadTextures(const char* name, const char* folder)
{
    std::shared_ptr<KyFlashRuntimeParser> parser;
    {
        KyScopedLock lock(m_lock);
        auto found = m_files->find(name != nullptr ? name : "");
        if (found == m_files->end())
            return;
        // The extra count keeps the entry in the table while the textures load without the lock.
        ++found->second.m_refCount;
        parser = found->second.m_parser;
    }
    if (parser && parser->GetType()->IsKindOf(KyFlashRuntimeParser::GetStaticType()))
        parser->LoadTextures(folder, name, PlatformThread::GetCurrentThreadId() != m_thread);
    // Dropped before the count, so that this reference does not outlive the entry if the decrement
    // below unloads the file.
    parser.reset();
    DecAnimFileRefCount(name);
}

void KyFlashMovieClipMgr::SetFileOwnerThread(const char* name, uint32_t thread, uint32_t mode)
{
    KyScopedLock lock(m_lock);
    auto found = m_files->find(name != nullptr ? name : "");
    if (found == m_files->end() || !found->second.m_parser)
        return;
    KyFlashRuntimeParser* parser = found->second.m_parser.get();
    parser->SetOwnerThread(thread);
    // Bit 1 wins over bit 0: mode 3 clears the flag, mode 1 sets it, mode 0 changes the owner
    // thread only.
    if ((mode & 2) != 0)
        parser->SetSharedUse(false);
    else if ((mode & 1) != 0)
        parser->SetSharedUse(true);
}

// The pointer carries no reference, so it is usable only while the file stays loaded.
KyFlashRuntimeParser* KyFlashMovieClipMgr::FindParser(const char* name)
{
    KyScopedLock lock(m_lock);
    auto found = m_files->find(name != nullptr ? name : "");
    return found != m_files->end() ? found->second.m_parser.get() : nullptr;
}

int32_t KyFlashMovieClipMgr::GetRefCount(const char* name)
{
    KyScopedLock lock(m_lock);
    auto found = m_files->find(name != nullptr ? name : "");
    return found != m_files->end() ? found->second.m_refCount : 0;
}

void KyFlashMovieClipMgr::LinkClipObject(KyMovieClipObject* node)
{
    if (node == nullptr || node->m_linked)
        return;
    node->m_linkPrevious = nullptr;
    node->m_linkNext = m_clipList;
    if (m_clipList != nullptr)
        m_clipList->m_linkPrevious = node;
    m_clipList = node;
    node->m_linked = true;
}

void KyFlashMovieClipMgr::UnlinkClipObject(KyMovieClipObject* node)
{
    if (node == nullptr || !node->m_linked)
        return;
    // A node without a predecessor is the head, so the list start moves instead.
    if (node->m_linkPrevious != nullptr)
        node->m_linkPrevious->m_linkNext = node->m_linkNext;
    else
        m_clipList = node->m_linkNext;
    if (node->m_linkNext != nullptr)
        node->m_linkNext->m_linkPrevious = node->m_linkPrevious;
    node->m_linkNext = node->m_linkPrevious = nullptr;
    node->m_linked = false;
}

// Both separators count: "ui/menu\title.vxa" gives "title.vxa". A path ending in a separator, or a
// null one, gives an empty name, and names are cut to 259 characters.
void KyFlashMovieClipMgr::ResourceCreator::NameOfPath(const char* path, char (&name)[260])
{
    const char* start = path != nullptr ? path : "";
    for (const char* p = start; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            start = p + 1;
    std::strncpy(name, start, sizeof(name) - 1);
    // strncpy writes no terminator when the source fills the count.
    name[sizeof(name) - 1] = 0;
}

void KyFlashMovieClipMgr::ResourceCreator::Create(const char* path)
{
    KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::PeekInstance();
    if (manager == nullptr)
        return;
    char name[260];
    NameOfPath(path, name);
    manager->LoadAnimFile(path, name);
}
