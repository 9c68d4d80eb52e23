#include "game/online/PlatformSteamManager.h"

#include "engine/core/KyLog.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "platform/http/PlatformHttpHost.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"

namespace
{
// Runs a web request's background job on the resource creator's default
// queue.
class PlatformSteamManagerHttpJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    explicit PlatformSteamManagerHttpJob(PlatformHttpJob* job) : m_job(job) {}
    ~PlatformSteamManagerHttpJob() override { delete m_job; }
    void Create(const char*) override { m_job->Create(); }
    void OnCreated(const char*) override { m_job->OnCreated(); }

private:
    PlatformHttpJob* m_job;
};

// The game's side of the web requests: its log, its job queue and its pumps.
class PlatformSteamManagerHttpHost : public PlatformHttpHost
{
public:
    void Log(int32_t level, const char* function, const char* text) override
    {
        KyLog(level, g_logChannelDefault, function, "%s", text);
    }

    bool QueueJob(PlatformHttpJob* job) override
    {
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        if (creator == nullptr)
        {
            delete job;
            return false;
        }
        return creator->QueueTask(creator->GetDefaultQueue(), new PlatformSteamManagerHttpJob(job), "");
    }

    void RunPendingWork() override
    {
        if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
            creator->Update(0.033f);
        PlatformSteamManager::RunCallbacks();
    }
};

PlatformSteamManagerHttpHost s_steamManagerHttpHost;
}  // namespace

bool PlatformSteamManager::Initialize(const char* userFolder)
{
    PlatformHttpHost::Set(&s_steamManagerHttpHost);
    PlatformOnline::SetWarningMessageHook(&PlatformSteamManagerDefs::SteamAPIDebugTextHook);
    return PlatformOnline::Init(userFolder);
}

void PlatformSteamManager::Update(float) { RunCallbacks(); }

void PlatformSteamManager::RunCallbacks()
{
    Lock();
    PlatformOnline::RunCallbacks();
    Unlock();
}

void PlatformSteamManager::Lock() { PlatformOnline::LockCallbacks(); }

void PlatformSteamManager::Unlock() { PlatformOnline::UnlockCallbacks(); }

bool PlatformSteamManager::IsRemotePlayActive()
{
    ISteamRemotePlay* remotePlay = SteamRemotePlay();
    return remotePlay != nullptr && remotePlay->GetSessionCount() != 0;
}

bool PlatformSteamManager::IsRunningOnSteamDeck()
{
    ISteamUtils* utils = SteamUtils();
    return utils != nullptr && utils->IsSteamRunningOnSteamDeck();
}

void PlatformSteamManager::Shutdown()
{
    PlatformOnline::Shutdown();
    PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
}

bool PlatformSteamManager::IsRunning() { return PlatformOnline::IsInitialised(); }

const char* PlatformSteamManager::GetUserDataFolder()
{
    if (!PlatformOnline::IsInitialised())
        return nullptr;
    const char* folder = PlatformOnline::GetUserDataFolder();
    return (folder && folder[0]) ? folder : nullptr;
}

void PlatformSteamManagerDefs::SteamAPIDebugTextHook(int32_t, const char* text)
{
    KyLog(kLogError, g_logChannelDefault, "PlatformSteamManagerDefs::SteamAPIDebugTextHook", "Steam: '%s'",
          text ? text : "");
}
