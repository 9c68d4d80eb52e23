/*
 * Starts, pumps and stops the online layer, and supplies the game's half of its web requests.
 * Initialize installs the HTTP host and the warning hook, starts the layer and then tries to open
 * a UDP transport for packets and lobbies. RunCallbacks is the shared pump, reached from Update
 * and from web requests that run pending work; under the callback lock it delivers callbacks and
 * then reports traffic. The transport objects are owned here, while the online layer holds plain
 * pointers to them, so Shutdown withdraws those pointers before freeing anything.
 */
#include "game/online/PlatformSteamManager.h"

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/KyLog.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "platform/http/PlatformHttpHost.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"

namespace
{
// Runs a web request's background job on the resource creator's default
// queue.
class PlatformSteamManagerHttpJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // Takes ownership of the job and deletes it together with this wrapper.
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
        // The text goes in as an argument, not as the format, so percent signs in it are printed
        // as they are.
        KyLog(level, g_logChannelDefault, function, "%s", text);
    }

    // Takes over the job in either case: without a resource creator it is deleted here, and the
    // caller must not touch it after a false.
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

    // Moves queued jobs and platform callbacks forward outside the normal frame. The creator gets
    // a fixed step of 0.033 s, about one frame at 30 per second, not the measured time.
    void RunPendingWork() override
    {
        if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
            creator->Update(0.033f);
        PlatformSteamManager::RunCallbacks();
    }
};

// The online code keeps a pointer to this object, so it has static lifetime.
PlatformSteamManagerHttpHost s_steamManagerHttpHost;

// The running game's UDP transport: peer-to-peer packets and lobbies on one
// machine or a LAN. Opened with the layer unless the settings switch it off
// or something (a test) installed its own.
std::unique_ptr<PlatformOnlineUdp> s_steamManagerPackets;
// Declared after the packets on purpose to keep: statics are destroyed in reverse order, and the
// lobbies hold a pointer to the packet transport.
std::unique_ptr<PlatformOnlineLobbyUdp> s_steamManagerLobbies;

// Opens both halves or neither. They are built in locals and published at the end, so a failure at
// any step destroys what was opened and leaves the globals null.
void PlatformSteamManagerOpenTransport()
{
    const PlatformOnline::TransportSettings settings = PlatformOnline::GetTransportSettings();
    if (!settings.m_enabled || PlatformOnline::GetNetworking() != nullptr ||
        PlatformOnlineLobbies::GetInstalled() != nullptr)
        return;
    const uint64_t id = PlatformOnline::GetLocalUserId();
    auto packets = std::make_unique<PlatformOnlineUdp>(id);
    if (!packets->Open(settings.m_bindAddress, settings.m_port))
    {
        PlatformOnline::Warn(1, "Online transport: could not open the UDP socket; playing offline");
        return;
    }
    if (settings.m_delayMs != 0 || settings.m_lossPercent != 0)
    {
        // Converts to seconds and a fraction: 50 ms becomes 0.05 and 5 percent becomes 0.05. The
        // seed comes from the user id, so the same user gets the same seed in each run.
        packets->SetSimulatedNetwork(settings.m_delayMs / 1000.0, settings.m_lossPercent / 100.0, uint32_t(id));
        KyLog(kLogStatus, g_logChannelDefault, "PlatformSteamManager::OpenTransport",
              "Simulated network: %u ms one way, %u %% of datagrams lost", unsigned(settings.m_delayMs),
              unsigned(settings.m_lossPercent));
    }
    auto lobbies = std::make_unique<PlatformOnlineLobbyUdp>(id, packets.get());
    // Passes 0 where the packet socket was given m_port, which that socket already holds.
    if (!lobbies->Open(settings.m_bindAddress, 0, settings.m_groupAddress, settings.m_groupPort))
    {
        PlatformOnline::Warn(1, "Online transport: could not open the lobby socket or join the discovery group; "
                                "playing offline");
        return;
    }
    // The shifted id gives a seed that normally differs from the packet transport's, so the two do
    // not lose datagrams in step.
    if (settings.m_lossPercent != 0)
        lobbies->SetSimulatedLoss(settings.m_lossPercent / 100.0, uint32_t(id >> 1));
    // The plain pointers stay valid after the moves below, since moving a unique_ptr does not move
    // the object it owns.
    PlatformOnline::SetNetworking(packets.get());
    PlatformOnlineLobbies::Install(&lobbies->Lobbies());
    s_steamManagerPackets = std::move(packets);
    s_steamManagerLobbies = std::move(lobbies);
}

// Every so often the transport's traffic since the last report goes to the
// log, so that a run shows what each machine sends and receives a second.
constexpr double kTrafficReportSeconds = 10.0;
PlatformOnlineUdp::Traffic s_steamManagerReported;
std::chrono::steady_clock::time_point s_steamManagerReportedAt;

// The first call after opening only records a baseline. With that at 0 s, a call at 9.9 s does
// nothing and one at 10.2 s logs the totals for 10.2 s; these are sums, to be divided by the time
// for a rate.
void PlatformSteamManagerReportTraffic()
{
    if (s_steamManagerPackets == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (s_steamManagerReportedAt == std::chrono::steady_clock::time_point())
    {
        s_steamManagerReportedAt = now;
        s_steamManagerReported = s_steamManagerPackets->GetTraffic();
        return;
    }
    const double seconds = std::chrono::duration<double>(now - s_steamManagerReportedAt).count();
    if (seconds < kTrafficReportSeconds)
        return;
    const PlatformOnlineUdp::Traffic& traffic = s_steamManagerPackets->GetTraffic();
    const PlatformOnlineUdp::Traffic& last = s_steamManagerReported;
    KyLog(kLogStatus, g_logChannelNetwork, "PlatformSteamManager::ReportTraffic",
          "UDP traffic in %.1f s: sent %llu bytes in %llu datagrams, received %llu bytes in %llu datagrams", seconds,
          static_cast<unsigned long long>(traffic.sentBytes - last.sentBytes),
          static_cast<unsigned long long>(traffic.sentDatagrams - last.sentDatagrams),
          static_cast<unsigned long long>(traffic.receivedBytes - last.receivedBytes),
          static_cast<unsigned long long>(traffic.receivedDatagrams - last.receivedDatagrams));
    // Overwritten only after the log line, because last refers to this same variable.
    s_steamManagerReported = traffic;
    s_steamManagerReportedAt = now;
}

// Withdraws the installed pointers only where they are this transport's own, so one installed by
// other code stays in place. The lobbies are freed before the packets they point to.
void PlatformSteamManagerCloseTransport()
{
    if (s_steamManagerLobbies != nullptr && PlatformOnlineLobbies::GetInstalled() == &s_steamManagerLobbies->Lobbies())
        PlatformOnlineLobbies::Install(nullptr);
    if (s_steamManagerPackets != nullptr && PlatformOnline::GetNetworking() == s_steamManagerPackets.get())
        PlatformOnline::SetNetworking(nullptr);
    s_steamManagerLobbies.reset();
    s_steamManagerPackets.reset();
    // Cleared so that a reopened transport starts from a new baseline instead of subtracting the
    // old one's totals from its own.
    s_steamManagerReported = PlatformOnlineUdp::Traffic();
    s_steamManagerReportedAt = std::chrono::steady_clock::time_point();
}
}  // namespace

bool PlatformSteamManager::Initialize(const char* userFolder)
{
    // Host and hook go in before Init, so that warnings raised while it runs already reach the
    // log. Both stay installed when Init fails.
    PlatformHttpHost::Set(&s_steamManagerHttpHost);
    PlatformOnline::SetWarningMessageHook(&PlatformSteamManagerDefs::SteamAPIDebugTextHook);
    if (!PlatformOnline::Init(userFolder))
        return false;
    // A setting that did not read is named, once, with what is kept instead.
    const std::string faults = PlatformOnline::GetSettingsFaults();
    // Takes the text up to each newline as one fault: "a\nb\n" logs "a" and "b", then finds no
    // further newline and stops.
    for (size_t at = 0, end = 0; (end = faults.find('\n', at)) != std::string::npos; at = end + 1)
        KyLog(kLogError, g_logChannelDefault, "PlatformSteamManager::Initialize", "%s",
              faults.substr(at, end - at).c_str());
    // Needs the user id from the started layer. A transport that fails to open does not fail
    // Initialize; IsTransportOpen tells the difference.
    PlatformSteamManagerOpenTransport();
    return true;
}

bool PlatformSteamManager::IsTransportOpen() { return s_steamManagerPackets != nullptr; }

void PlatformSteamManager::Update(float) { RunCallbacks(); }

void PlatformSteamManager::RunCallbacks()
{
    Lock();
    PlatformOnline::RunCallbacks();
    PlatformSteamManagerReportTraffic();
    Unlock();
}

// Each call needs its own Unlock, as no guard object releases the lock on an early return.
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
    // Runs while the layer is still up, as it asks the layer which transport is installed.
    PlatformSteamManagerCloseTransport();
    PlatformOnline::Shutdown();
    PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
}

bool PlatformSteamManager::IsRunning() { return PlatformOnline::IsInitialised(); }

const char* PlatformSteamManager::GetUserDataFolder()
{
    if (!PlatformOnline::IsInitialised())
        return nullptr;
    const char* folder = PlatformOnline::GetUserDataFolder();
    // An empty path becomes null too, so callers need to test for just one case.
    return (folder && folder[0]) ? folder : nullptr;
}

void PlatformSteamManagerDefs::SteamAPIDebugTextHook(int32_t, const char* text)
{
    KyLog(kLogError, g_logChannelDefault, "PlatformSteamManagerDefs::SteamAPIDebugTextHook", "Steam: '%s'",
          text ? text : "");
}
