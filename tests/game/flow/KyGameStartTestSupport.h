#pragma once

#include <string>

#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"

// What the game's start-up reads from: a resource manager over a data folder
// and a resource creator of the test's own, installed as the program's for
// the test and put back after it.
class KyGameStartResources
{
public:
    // The data folder the program runs on.
    static std::string ShippedData() { return std::string(KY_SOURCE_DIR) + "/data/"; }

    void Install(const std::string& folder)
    {
        m_previousResources = KyResourceManager::PeekInstance();
        m_resources.ScanForResources(folder.c_str(), folder.c_str(), 0);
        KyResourceManager::SetInstance(&m_resources);
        m_previousCreator = KyAsyncResourceCreator::PeekInstance();
        m_creator = new KyAsyncResourceCreator();
        KyAsyncResourceCreator::SetInstance(m_creator);
        m_installed = true;
    }
    void Restore()
    {
        if (!m_installed)
            return;
        KyAsyncResourceCreator::SetInstance(m_previousCreator);
        delete m_creator;
        m_creator = nullptr;
        KyResourceManager::SetInstance(m_previousResources);
        m_installed = false;
    }
    // Runs every queued load to its end (the creator's waits use the fake clock).
    void Drain()
    {
        KyScopedFakeClock clock;
        m_creator->WaitUntilIdle();
    }

    KyResourceManager m_resources;
    KyAsyncResourceCreator* m_creator = nullptr;

private:
    KyResourceManager* m_previousResources = nullptr;
    KyAsyncResourceCreator* m_previousCreator = nullptr;
    bool m_installed = false;
};
