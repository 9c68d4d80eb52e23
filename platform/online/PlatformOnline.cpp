#include "platform/online/PlatformOnline.h"

#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformOnlinePresence.h"
#include "platform/online/PlatformOnlinePresenceUdp.h"
#include "platform/online/PlatformSteamInterfaces.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{
std::mutex g_lock;
bool g_initialised = false;
uint64_t g_userId = 0;
std::string g_userFolder;
std::string g_cloudFolder;
std::string g_personaName;
std::string g_language = "english";
PlatformOnlineP2P* g_networking = nullptr;
bool g_loggedOn = true;
std::string g_ticketKey;
PlatformOnline::TransportSettings g_transport;
bool g_ticketRefused = false;
// Rich presence shared with other games: the group from the settings
// ("presence_group=<address>:<port>", on the "presence_bind" interface;
// without one, the interface the system routes the group through, and the
// loopback only when the machine has no other).
std::string g_presenceGroup;
std::string g_presenceBind;
std::string g_presenceInterface;
std::unique_ptr<PlatformOnlinePresenceUdp> g_presenceUdp;
// What online_settings.txt held that did not read, one line each.
std::vector<std::string> g_settingsFaults;
// Why the last Init failed ("" after one that did not).
std::string g_initFault;
std::atomic<PlatformOnline::WarningMessageHook> g_warningHook{nullptr};

// The answers of asynchronous calls, waiting for the pump; under g_callLock.
struct PlatformOnlineCall
{
    int32_t m_callbackId = 0;
    std::vector<uint8_t> m_data;
    bool m_answered = false;
    PlatformCallResultHandler* m_handler = nullptr;
};
std::mutex g_callLock;
std::map<uint64_t, PlatformOnlineCall> g_calls;
uint64_t g_lastCall = 0;

std::recursive_mutex& PlatformOnlineCallbackLock()
{
    static std::recursive_mutex s_lock;
    return s_lock;
}

bool MakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos)
    {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t RandomAccountNumber()
{
    uint32_t value = 0;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        if (read(fd, &value, sizeof(value)) != ssize_t(sizeof(value)))
            value = 0;
        close(fd);
    }
    if (value == 0)
        value = uint32_t(getpid()) ^ 0x5a5a1234u;
    return value ? value : 1u;
}

// Reads the user id kept in the folder, or makes one and keeps it.
bool LoadOrCreateUserId(const std::string& folder, uint64_t& id)
{
    const std::string path = folder + "/online_user_id.txt";
    if (FILE* file = std::fopen(path.c_str(), "r"))
    {
        unsigned long long value = 0;
        const int read = std::fscanf(file, "%llu", &value);
        std::fclose(file);
        if (read == 1 && (value & 0xFFFFFFFFull) != 0 && (value >> 56) == 1)
        {
            id = value;
            return true;
        }
    }
    id = PlatformOnline::MakeIndividualUserId(RandomAccountNumber());
    const std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "%" PRIu64 "\n", id) > 0;
    const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!(written && flushed && closed) || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        const int fault = errno;
        std::remove(temp.c_str());
        errno = fault;
        return false;
    }
    return true;
}

// A whole number written as digits alone, from least to most.
bool ReadSettingNumber(const std::string& text, uint32_t least, uint32_t most, uint32_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t number = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + uint64_t(c - '0');
    }
    if (number < least || number > most)
        return false;
    value = uint32_t(number);
    return true;
}

// An IPv4 address in dotted form; a multicast one when asked.
bool ReadSettingAddress(const std::string& text, bool multicast, size_t capacity)
{
    in_addr address{};
    if (text.empty() || text.size() >= capacity || inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    return !multicast || IN_MULTICAST(ntohl(address.s_addr));
}

// "address:port": a multicast group and a port from 1 to 65535.
bool ReadSettingGroup(const std::string& text, size_t capacity, std::string& address, uint16_t& port)
{
    const size_t colon = text.rfind(':');
    uint32_t number = 0;
    if (colon == std::string::npos || !ReadSettingAddress(text.substr(0, colon), true, capacity) ||
        !ReadSettingNumber(text.substr(colon + 1), 1, 65535, number))
        return false;
    address = text.substr(0, colon);
    port = uint16_t(number);
    return true;
}

// Reads the layer's settings kept beside the user id: "name=value" lines
// (blank lines and lines that begin with '#' are passed over). Each value is
// checked against its form and range; a bad one, an unknown name or a line
// without '=' is named in g_settingsFaults and leaves the setting as it was.
void LoadOnlineSettings(const std::string& folder)
{
    FILE* file = std::fopen((folder + "/online_settings.txt").c_str(), "r");
    if (!file)
        return;
    char line[512];
    int lineNumber = 0;
    const auto fault = [&](const std::string& text, const std::string& reason) {
        g_settingsFaults.push_back("online_settings.txt line " + std::to_string(lineNumber) + ": '" + text + "' " +
                                   reason);
    };
    const auto keptNumber = [](uint32_t value) { return "; " + std::to_string(value) + " is kept"; };
    while (std::fgets(line, sizeof(line), file))
    {
        ++lineNumber;
        std::string text = line;
        const bool whole = !text.empty() && text.back() == '\n';
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!whole && !std::feof(file))
        {
            // The rest of a line longer than the buffer belongs to it.
            int c = 0;
            while ((c = std::fgetc(file)) != EOF && c != '\n')
            {
            }
            fault(text.substr(0, 40) + "...", "is longer than 510 characters and is passed over");
            continue;
        }
        if (text.empty() || text[0] == '#')
            continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
        {
            fault(text, "is not a 'name=value' line and is passed over");
            continue;
        }
        const std::string name = text.substr(0, equals);
        const std::string value = text.substr(equals + 1);
        uint32_t number = 0;
        if (name == "ticket_key")
            g_ticketKey = value;
        else if (name == "refuse_ticket" || name == "transport")
        {
            bool& flag = name == "transport" ? g_transport.m_enabled : g_ticketRefused;
            if (value == "0" || value == "1")
                flag = value == "1";
            else
                fault(text, std::string("needs 0 or 1; ") + (flag ? "1" : "0") + " is kept");
        }
        else if (name == "persona_name")
        {
            if (!value.empty())
                g_personaName = value;
            else
                fault(text, "needs a name; '" + g_personaName + "' is kept");
        }
        else if (name == "friend")
        {
            if (!PlatformOnlineFriends::AddFromSetting(value.c_str()))
                fault(text, "needs a user id (a whole number) and a name; no friend is added");
        }
        else if (name == "bind_address")
        {
            if (ReadSettingAddress(value, false, sizeof(g_transport.m_bindAddress)))
                std::snprintf(g_transport.m_bindAddress, sizeof(g_transport.m_bindAddress), "%s", value.c_str());
            else
                fault(text, std::string("needs an IPv4 address such as 192.168.1.20; ") + g_transport.m_bindAddress +
                                " is kept");
        }
        else if (name == "udp_delay_ms")
        {
            if (ReadSettingNumber(value, 0, 60000, number))
                g_transport.m_delayMs = number;
            else
                fault(text, "needs a whole number of milliseconds from 0 to 60000" + keptNumber(g_transport.m_delayMs));
        }
        else if (name == "udp_loss_percent")
        {
            if (ReadSettingNumber(value, 0, 100, number))
                g_transport.m_lossPercent = number;
            else
                fault(text, "needs a whole number from 0 to 100" + keptNumber(g_transport.m_lossPercent));
        }
        else if (name == "udp_port")
        {
            if (ReadSettingNumber(value, 0, 65535, number))
                g_transport.m_port = uint16_t(number);
            else
                fault(text, "needs a port from 0 (any free one) to 65535" + keptNumber(g_transport.m_port));
        }
        else if (name == "lobby_group" || name == "presence_group")
        {
            std::string address;
            uint16_t port = 0;
            const bool lobby = name == "lobby_group";
            if (!ReadSettingGroup(value, sizeof(g_transport.m_groupAddress), address, port))
                fault(text, "needs a multicast group and a port, such as 239.255.76.90:27760; " +
                                (lobby ? std::string(g_transport.m_groupAddress) + ":" +
                                             std::to_string(g_transport.m_groupPort)
                                       : g_presenceGroup.empty() ? std::string("none") : g_presenceGroup) +
                                " is kept");
            else if (lobby)
            {
                std::snprintf(g_transport.m_groupAddress, sizeof(g_transport.m_groupAddress), "%s", address.c_str());
                g_transport.m_groupPort = port;
            }
            else
                g_presenceGroup = value;
        }
        else if (name == "presence_bind")
        {
            if (ReadSettingAddress(value, false, 64))
                g_presenceBind = value;
            else
                fault(text, "needs an IPv4 address such as 192.168.1.20; " +
                                (g_presenceBind.empty() ? std::string("the system's choice") : g_presenceBind) +
                                " is kept");
        }
        else
            fault(text, "names no setting and is passed over");
    }
    std::fclose(file);
}

void PlatformOnlinePutUint64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint64_t PlatformOnlineGetUint64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

constexpr uint8_t kPlatformOnlineTicketVersion = 1;
constexpr size_t kPlatformOnlineTicketPayload = 1 + 8 + 8;

bool PlatformOnlineSignTicket(const std::string& key, const uint8_t* payload, uint8_t* mac)
{
    unsigned int length = 0;
    return HMAC(EVP_sha256(), key.data(), int(key.size()), payload, kPlatformOnlineTicketPayload, mac, &length) !=
               nullptr &&
           length == 32;
}
// Opens the presence transport when the settings name a group; without
// one, presence stays on this machine.
void OpenPresenceTransport(uint64_t id)
{
    const size_t colon = g_presenceGroup.rfind(':');
    if (g_presenceGroup.empty() || colon == std::string::npos)
        return;
    const std::string address = g_presenceGroup.substr(0, colon);
    const long port = std::strtol(g_presenceGroup.c_str() + colon + 1, nullptr, 10);
    auto transport = std::make_unique<PlatformOnlinePresenceUdp>(id);
    const auto open = [&](const char* bind) {
        if (!transport->Open(bind, 0, address.c_str(), uint16_t(port)))
            return false;
        g_presenceInterface = bind;
        return true;
    };
    const bool opened = port > 0 && port <= 65535 &&
                        (!g_presenceBind.empty() ? open(g_presenceBind.c_str()) : open("0.0.0.0") || open("127.0.0.1"));
    if (!opened)
    {
        PlatformOnline::Warn(1, "Rich presence group could not be joined: presence stays on this machine");
        return;
    }
    g_presenceUdp = std::move(transport);
    PlatformOnlinePresence::InstallTransport(g_presenceUdp.get());
}
}  // namespace

uint64_t PlatformOnline::MakeIndividualUserId(uint32_t accountNumber)
{
    return (uint64_t(1) << 56) | (uint64_t(1) << 52) | (uint64_t(1) << 32) | uint64_t(accountNumber);
}

bool PlatformOnline::Init(const char* userFolder)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_initialised)
        return true;
    g_initFault.clear();
    if (userFolder == nullptr || userFolder[0] == '\0')
    {
        g_initFault = "no user folder is named: name one with --user-dir";
        return false;
    }
    std::string folder = userFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Each fault names the folder or file and what to do about it.
    const auto fail = [](const std::string& what) {
        g_initFault = what + " (" + (errno != 0 ? std::strerror(errno) : "it could not be written") +
                      "): make the folder writable, free room on its disk, or choose another with --user-dir";
        return false;
    };
    if (!MakeFolders(folder))
        return fail("the user folder '" + folder + "' cannot be made");
    uint64_t id = 0;
    errno = 0;
    if (!LoadOrCreateUserId(folder, id))
        return fail("the user folder '" + folder + "' does not take '" + folder + "/online_user_id.txt'");
    const std::string cloud = folder + "/cloud";
    if (!MakeFolders(cloud))
        return fail("the save folder '" + cloud + "' cannot be made");
    g_cloudFolder = cloud;
    g_userId = id;
    g_userFolder = folder;
    const char* login = std::getenv("USER");
    g_personaName = (login && login[0]) ? login : "Player";
    PlatformOnlineFriends::Clear();
    g_transport = TransportSettings();
    g_presenceGroup.clear();
    g_presenceBind.clear();
    g_presenceInterface.clear();
    g_settingsFaults.clear();
    LoadOnlineSettings(folder);
    OpenPresenceTransport(id);
    g_initialised = true;
    return true;
}

void PlatformOnline::Shutdown()
{
    std::lock_guard<std::mutex> lock(g_lock);
    PlatformOnlinePresence::InstallTransport(nullptr);
    g_presenceUdp.reset();
    g_initialised = false;
    g_userId = 0;
    g_userFolder.clear();
    g_cloudFolder.clear();
    std::lock_guard<std::mutex> calls(g_callLock);
    g_calls.clear();
}

const char* PlatformOnline::GetPresenceInterface()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_presenceUdp != nullptr ? g_presenceInterface.c_str() : "";
}

std::string PlatformOnline::GetInitFault()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_initFault;
}

std::string PlatformOnline::GetSettingsFaults()
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::string faults;
    for (const std::string& fault : g_settingsFaults)
        faults += fault + "\n";
    return faults;
}

PlatformOnline::TransportSettings PlatformOnline::GetTransportSettings()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_transport;
}

bool PlatformOnline::IsInitialised()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_initialised;
}

void PlatformOnline::RunCallbacks()
{
    std::lock_guard<std::recursive_mutex> pump(PlatformOnlineCallbackLock());
    // Rich presence asks and answers of other games.
    PlatformOnlinePresence::Pump();
    // Answers are taken out one at a time, so a handler may start new calls
    // or unbind others while it runs.
    for (;;)
    {
        PlatformCallResultHandler* handler = nullptr;
        PlatformOnlineCall call;
        {
            std::lock_guard<std::mutex> lock(g_callLock);
            auto ready = std::find_if(g_calls.begin(), g_calls.end(), [](const auto& entry)
                                      { return entry.second.m_answered && entry.second.m_handler != nullptr; });
            if (ready == g_calls.end())
                return;
            handler = ready->second.m_handler;
            call = std::move(ready->second);
            g_calls.erase(ready);
        }
        handler->OnCallResult(call.m_callbackId, call.m_data.data(), uint32_t(call.m_data.size()));
    }
}

void PlatformOnline::LockCallbacks() { PlatformOnlineCallbackLock().lock(); }
void PlatformOnline::UnlockCallbacks() { PlatformOnlineCallbackLock().unlock(); }

uint64_t PlatformOnline::StartCall(int32_t callbackId, const void* data, uint32_t size)
{
    std::lock_guard<std::mutex> lock(g_callLock);
    const uint64_t handle = ++g_lastCall;
    PlatformOnlineCall& call = g_calls[handle];
    call.m_callbackId = callbackId;
    const auto* bytes = static_cast<const uint8_t*>(data);
    call.m_data.assign(bytes, bytes + size);
    call.m_answered = true;
    return handle;
}

void PlatformOnline::BindCallResult(uint64_t call, PlatformCallResultHandler* handler)
{
    std::lock_guard<std::mutex> lock(g_callLock);
    auto found = g_calls.find(call);
    if (found != g_calls.end())
        found->second.m_handler = handler;
}

void PlatformOnline::UnbindCallResult(uint64_t call)
{
    std::lock_guard<std::mutex> lock(g_callLock);
    g_calls.erase(call);
}

void PlatformOnline::SetWarningMessageHook(WarningMessageHook hook) { g_warningHook.store(hook); }

void PlatformOnline::Warn(int32_t severity, const char* text)
{
    if (WarningMessageHook hook = g_warningHook.load())
        hook(severity, text ? text : "");
}

void PlatformOnline::SetTicketKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_ticketKey = key;
}

void PlatformOnline::SetTicketRefused(bool refused)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_ticketRefused = refused;
}

bool PlatformOnline::MakeEncryptedAppTicket(uint8_t* out)
{
    std::string key;
    uint64_t userId = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_initialised || g_ticketRefused || g_ticketKey.empty())
            return false;
        key = g_ticketKey;
        userId = g_userId;
    }
    uint8_t ticket[kTicketSize];
    ticket[0] = kPlatformOnlineTicketVersion;
    PlatformOnlinePutUint64(&ticket[1], userId);
    PlatformOnlinePutUint64(&ticket[9], uint64_t(std::time(nullptr)));
    const bool signedOk = PlatformOnlineSignTicket(key, ticket, &ticket[kPlatformOnlineTicketPayload]);
    OPENSSL_cleanse(key.data(), key.size());
    if (signedOk)
        std::memcpy(out, ticket, kTicketSize);
    OPENSSL_cleanse(ticket, sizeof(ticket));
    return signedOk;
}

bool PlatformOnline::VerifyEncryptedAppTicket(const uint8_t* ticket, size_t size, const std::string& key,
                                              uint64_t* userId, uint64_t* issuedAt)
{
    if (ticket == nullptr || size != kTicketSize || ticket[0] != kPlatformOnlineTicketVersion || key.empty())
        return false;
    uint8_t mac[32];
    if (!PlatformOnlineSignTicket(key, ticket, mac) ||
        CRYPTO_memcmp(mac, ticket + kPlatformOnlineTicketPayload, sizeof(mac)) != 0)
        return false;
    if (userId)
        *userId = PlatformOnlineGetUint64(ticket + 1);
    if (issuedAt)
        *issuedAt = PlatformOnlineGetUint64(ticket + 9);
    return true;
}

bool PlatformOnline::GetSignedInAccount(uint64_t& id, std::string& personaName)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_initialised)
        return false;
    id = g_userId;
    personaName = g_personaName;
    return true;
}

uint64_t PlatformOnline::GetLocalUserId() { return g_userId; }
const char* PlatformOnline::GetPersonaName() { return g_personaName.c_str(); }

void PlatformOnline::SetPersonaName(const char* name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_personaName = name != nullptr ? name : "";
}
const char* PlatformOnline::GetUserDataFolder() { return g_userFolder.c_str(); }
const char* PlatformOnline::GetCloudFolder() { return g_cloudFolder.c_str(); }
uint32_t PlatformOnline::GetRemotePlaySessionCount() { return 0; }
const char* PlatformOnline::GetCurrentGameLanguage() { return g_language.c_str(); }
void PlatformOnline::SetCurrentGameLanguage(const char* language) { g_language = language ? language : "english"; }

PlatformOnlineP2P* PlatformOnline::GetNetworking() { return g_networking; }
void PlatformOnline::SetNetworking(PlatformOnlineP2P* networking) { g_networking = networking; }
bool PlatformOnline::IsLoggedOn() { return g_loggedOn; }
void PlatformOnline::SetLoggedOn(bool loggedOn) { g_loggedOn = loggedOn; }
