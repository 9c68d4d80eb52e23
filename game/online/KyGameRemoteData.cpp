/*
 * Runs an empty job on the asynchronous resource creator and marks the owner loaded when its
 * completion callback arrives. Load and the destructor cancel a loader that is still pending,
 * which makes its callback leave the owner alone.
 */
#include "game/online/KyGameRemoteData.h"

#include "engine/resource/KyAsyncResourceCreator.h"

class KyGameRemoteData::RemoteDataLoader : public KyAsyncResourceCreator::ResourceCreator
{
public:
    explicit RemoteDataLoader(KyGameRemoteData* owner) : m_owner(owner) {}

    // Requests nothing yet.
    void Create(const char*) override { m_result = 0; }
    void OnCreated(const char*) override
    {
        // After a cancel the owner may be destroyed or already hold a newer loader, so neither of
        // its fields may be written.
        if (IsCancelled())
            return;
        m_owner->m_loaded = true;
        m_owner->m_loader = nullptr;
    }
    bool RequestCancel() override
    {
        KyScopedLock lock(m_lock);
        m_cancelled = true;
        return true;
    }
    bool IsCancelable() const override { return true; }

private:
    bool IsCancelled()
    {
        KyScopedLock lock(m_lock);
        return m_cancelled;
    }

    KyGameRemoteData* m_owner;
    KyCriticalSection m_lock;
    int32_t m_result = 1;
    bool m_cancelled = false;
};

KyGameRemoteData::~KyGameRemoteData()
{
    if (m_loader != nullptr)
        m_loader->RequestCancel();
}

void KyGameRemoteData::Load()
{
    m_loaded = false;
    if (m_loader != nullptr)
        m_loader->RequestCancel();
    m_loader = new RemoteDataLoader(this);
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    // A failed queue request leaves the loaded flag false.
    if (!creator->QueueTask(creator->GetDefaultQueue(), m_loader, "KyGameRemoteData"))
        m_loader = nullptr;
}
