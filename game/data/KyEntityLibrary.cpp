/*
 * Loads a set of entity templates in the background. BeginLoad fills the map with empty templates
 * and queues one job; the job's Create fills them and marks the worker done, and its OnCreated
 * then ends the load and gives back the job's reference. Two flags track this: m_workerActive
 * keeps templates from being freed while they are filled, and m_loading hides them from
 * FindTemplate until the load has completed.
 */
#include "game/data/KyEntityLibrary.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <new>

#include "engine/core/KyAssert.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"

KY_DEFINE_TYPE_RECORD(KyEntityLibrary, KyCoreObject::GetStaticType())

struct KyEntityLibrary::Storage
{
    // Guards the map.
    std::mutex m_mapLock;
    // Keyed by the hash of the template name. The map owns its raw pointers, and Clear is what
    // deletes them.
    std::map<uint32_t, KyEntityTemplate*> m_templates;
    // Guards m_workerActive: true from queueing a job until it is done with the templates.
    std::mutex m_workerLock;
    std::condition_variable m_workerIdle;
    bool m_workerActive = false;
};

KyEntityLibrary::KyEntityLibrary(KyResourceManager* resources)
    : m_storage(std::make_unique<Storage>()), m_resources(resources)
{
}

KyEntityLibrary::~KyEntityLibrary() { Clear(); }

bool KyEntityLibrary::BeginLoad(const std::vector<KyStringFixed<64>>& names)
{
    KY_ASSERT_GAME_THREAD();
    if (IsLoading())
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityLibrary::BeginLoad", "Failed, load in progress");
        return false;
    }
    Clear();
    {
        std::lock_guard<std::mutex> lock(m_storage->m_mapLock);
        CreateTemplates(names);
        if (m_storage->m_templates.empty())
        {
            KyLog(kLogError, g_logChannelDefault, "KyEntityLibrary::BeginLoad", "No entities to load, aborting");
            return false;
        }
    }
    EntityTemplateCreator* job = new (std::nothrow) EntityTemplateCreator(m_resources, this);
    if (job == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityLibrary::BeginLoad", "Failed to create async creator");
        Clear();
        return false;
    }
    {
        // Both flags are set before the job is queued, because the worker may finish it before
        // QueueTask returns; set afterwards, they could stay on with no job left to reset them.
        std::lock_guard<std::mutex> lock(m_storage->m_workerLock);
        m_storage->m_workerActive = true;
    }
    m_loading.exchange(1);
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    // A refused job is destroyed at once, which also marks the worker done.
    if (!creator->QueueTask(m_queue, job, ""))
    {
        KyLog(kLogError, g_logChannelDefault, "KyEntityLibrary::BeginLoad", "Failed to queue async creator");
        // OnCreated does not run for a refused job, so the loading flag is reset here. Clear does
        // not block, since the job's destructor has already reported the worker done.
        m_loading.exchange(0);
        Clear();
        return false;
    }
    return true;
}

void KyEntityLibrary::CreateTemplates(const std::vector<KyStringFixed<64>>& names)
{
    for (const KyStringFixed<64>& name : names)
    {
        const KyHash hash(name.CStr());
        // A name listed twice gets one template: "a", "b", "a" makes two entries.
        if (!hash.IsValid() || m_storage->m_templates.count(hash.GetValue()) != 0)
            continue;
        KyEntityTemplate* entityTemplate = new (std::nothrow) KyEntityTemplate(name.CStr());
        if (entityTemplate == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyEntityLibrary::CreateTemplates",
                  "Failed to allocate template for '%s'", name.CStr());
            continue;
        }
        m_storage->m_templates.emplace(hash.GetValue(), entityTemplate);
    }
}

KyEntityTemplate* KyEntityLibrary::FindTemplate(const char* name)
{
    std::lock_guard<std::mutex> lock(m_storage->m_mapLock);
    // The worker fills templates without taking the map lock, so it is this flag, not the lock,
    // that keeps half-filled ones from callers.
    if (IsLoading())
        return nullptr;
    auto it = m_storage->m_templates.find(KyHash(name).GetValue());
    return it != m_storage->m_templates.end() ? it->second : nullptr;
}

void KyEntityLibrary::Clear()
{
    {
        std::unique_lock<std::mutex> lock(m_storage->m_workerLock);
        // Returns at once when no job is active. It must not be reached from the job's own work on
        // the worker, which would then wait for itself.
        m_storage->m_workerIdle.wait(lock, [this] { return !m_storage->m_workerActive; });
    }
    std::map<uint32_t, KyEntityTemplate*> doomed;
    {
        std::lock_guard<std::mutex> lock(m_storage->m_mapLock);
        // Only the swap happens under the lock; the templates are deleted after it is released, so
        // lookups are not held up by their destructors.
        doomed.swap(m_storage->m_templates);
    }
    for (auto& entry : doomed)
        delete entry.second;
}

bool KyEntityLibrary::IsWorkerActive() const
{
    std::lock_guard<std::mutex> lock(m_storage->m_workerLock);
    return m_storage->m_workerActive;
}

uint32_t KyEntityLibrary::GetTemplateCount() const
{
    std::lock_guard<std::mutex> lock(m_storage->m_mapLock);
    return static_cast<uint32_t>(m_storage->m_templates.size());
}

void KyEntityLibrary::LoadTemplates(KyResourceManager& resources)
{
    // The map does not change while the worker is active, so it is walked
    // without the lock and lookups on the game thread are not held up. One
    // blob serves every file: each load reads into its buffer, which grows
    // only for a file larger than those before.
    KyResourceBlob blob;
    for (auto& entry : m_storage->m_templates)
    {
        KyEntityTemplate* entityTemplate = entry.second;
        KyStringFixed<64> fileName;
        fileName.Format("%s.xml", entityTemplate->GetName().CStr());
        KyStringFixed<64> path = KyGamePathUtils::GetCharacterPath(fileName.CStr());
        // The character folder wins when both hold the file. If the load fails, the template stays
        // empty but remains in the map and can still be found.
        if (!resources.ResourceExists(KyHash(path.CStr())))
            path = KyGamePathUtils::GetItemPath(fileName.CStr());
        // The copy leaves out the blob's last byte, so 101 bytes give 100. Testing the size first
        // keeps an empty blob from producing a length below zero.
        if (resources.LoadResourceAsText(KyHash(path.CStr()), blob) && blob.GetSize() > 0)
            entityTemplate->CopyData(reinterpret_cast<const char*>(blob.GetData()), blob.GetSize() - 1);
    }
}

void KyEntityLibrary::OnWorkerFinished()
{
    {
        // Changed under the lock that Clear waits with, so a waiter cannot miss the change between
        // its test and its sleep.
        std::lock_guard<std::mutex> lock(m_storage->m_workerLock);
        m_storage->m_workerActive = false;
    }
    m_storage->m_workerIdle.notify_all();
}

void KyEntityLibrary::OnLoadCompleted() { m_loading.exchange(0); }

KyEntityLibrary::EntityTemplateCreator::EntityTemplateCreator(KyResourceManager* resources, KyEntityLibrary* library)
    : m_resources(resources), m_library(library)
{
    // Keeps the library alive for the job even if its owners let go of it during the load.
    if (m_library != nullptr)
        m_library->AddRef();
}

KyEntityLibrary::EntityTemplateCreator::~EntityTemplateCreator()
{
    if (m_library == nullptr)
        return;
    // A job that never ran must still report, or Clear would wait forever. This has to come before
    // Release, because the last release may destroy the library, whose destructor calls Clear.
    if (!m_workFinished)
        m_library->OnWorkerFinished();
    m_library->Release();
}

void KyEntityLibrary::EntityTemplateCreator::Create(const char*)
{
    if (m_library == nullptr)
        return;
    // Without a resource manager the templates stay empty, but the worker is still reported done.
    if (m_resources != nullptr)
        m_library->LoadTemplates(*m_resources);
    // Stops the destructor from reporting the same work again if the job is destroyed without
    // OnCreated.
    m_workFinished = true;
    m_library->OnWorkerFinished();
}

void KyEntityLibrary::EntityTemplateCreator::OnCreated(const char*)
{
    if (m_library == nullptr)
        return;
    m_library->OnLoadCompleted();
    // The member is cleared before the release so that the destructor does not release a second
    // time. The loading flag is reset earlier because the library may be gone once Release
    // returns.
    KyEntityLibrary* library = m_library;
    m_library = nullptr;
    library->Release();
}
