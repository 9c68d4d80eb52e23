#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyAsyncResourceCreator.h"

class KyEntityTemplate;
class KyResourceManager;
class KyTypeRecord;

// The entity templates that characters, enemies, items and level objects are
// created from, one per template name, read from "<name>.xml" under the
// character folder or, when there is none, under the item folder. BeginLoad
// creates an empty template per name and queues one background job that fills
// them all on the resource creator's worker; lookups answer nothing until the
// job has completed on the game thread.
//
// Shared by reference count: owners hold a KySmartPointer, and a running job
// holds a reference of its own. The map is guarded by a lock; the worker fills
// the templates without it, which is safe because nothing changes the map
// while a load runs: BeginLoad is refused and Clear waits for the worker.
class KyEntityLibrary : public KyCoreObject
{
public:
    class EntityTemplateCreator;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    explicit KyEntityLibrary(KyResourceManager* resources);
    ~KyEntityLibrary() override;

    KyEntityLibrary(const KyEntityLibrary&) = delete;
    KyEntityLibrary& operator=(const KyEntityLibrary&) = delete;

    // Destroys the templates of an earlier load, creates one per distinct
    // non-empty name and queues the job. False (logged, nothing queued) while
    // a load runs, for a list without names, and when the job cannot be made
    // or queued; the last two leave the library empty and not loading.
    bool BeginLoad(const std::vector<KyStringFixed<64>>& names);

    // The template of that name, owned by the library; null while loading or
    // when there is none.
    KyEntityTemplate* FindTemplate(const char* name);

    // Destroys every template. While the worker fills the templates it first
    // waits for the worker to finish, so no template is freed under it.
    void Clear();

    bool IsLoading() const { return m_loading.load() != 0; }
    // True from queueing a job until the worker is done with the templates.
    bool IsWorkerActive() const;
    // The resource creator queue the jobs run on; the creator's default queue
    // unless set.
    void SetQueue(KyHash queue) { m_queue = queue; }
    uint32_t GetTemplateCount() const;

private:
    struct Storage;

    // Creates the empty templates; called by BeginLoad under the lock.
    void CreateTemplates(const std::vector<KyStringFixed<64>>& names);
    // The worker's side of a load: reads every template file.
    void LoadTemplates(KyResourceManager& resources);
    // The job is done with the templates (its work ended, or it never ran).
    void OnWorkerFinished();
    void OnLoadCompleted();

    std::unique_ptr<Storage> m_storage;
    std::atomic<uint8_t> m_loading{0};
    KyResourceManager* m_resources;
    KyHash m_queue = KyAsyncResourceCreator::kDefaultQueue;
};

// The job that reads a library's template files on the worker thread.
class KyEntityLibrary::EntityTemplateCreator : public KyAsyncResourceCreator::ResourceCreator
{
public:
    EntityTemplateCreator(KyResourceManager* resources, KyEntityLibrary* library);
    ~EntityTemplateCreator() override;

    void Create(const char* name) override;
    void OnCreated(const char* name) override;

private:
    KyResourceManager* m_resources;
    KyEntityLibrary* m_library;  // one counted reference while set
    bool m_workFinished = false;
};
