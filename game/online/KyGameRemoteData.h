#pragma once

#include "engine/core/KyCriticalSection.h"

// The start-up remote-data step: a job on the asynchronous resource creator
// whose completion marks the data loaded; the start-up menu waits for it. No
// remote value is fetched or stored yet. Game thread only.
class KyGameRemoteData
{
public:
    KyGameRemoteData() = default;
    ~KyGameRemoteData();
    KyGameRemoteData(const KyGameRemoteData&) = delete;
    KyGameRemoteData& operator=(const KyGameRemoteData&) = delete;

    // Clears the loaded flag and queues the loader (the creator is made on first use).
    void Load();
    bool IsLoaded() const { return m_loaded; }

private:
    class RemoteDataLoader;
    friend class RemoteDataLoader;

    // The loader still queued, so that it can be cancelled when this goes first.
    RemoteDataLoader* m_loader = nullptr;
    bool m_loaded = false;
};
