#include "platform/online/PlatformOnline.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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
        std::remove(temp.c_str());
        return false;
    }
    return true;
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
    if (userFolder == nullptr || userFolder[0] == '\0')
        return false;
    std::string folder = userFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!MakeFolders(folder))
        return false;
    uint64_t id = 0;
    if (!LoadOrCreateUserId(folder, id))
        return false;
    const std::string cloud = folder + "/cloud";
    if (!MakeFolders(cloud))
        return false;
    g_cloudFolder = cloud;
    g_userId = id;
    g_userFolder = folder;
    const char* login = std::getenv("USER");
    g_personaName = (login && login[0]) ? login : "Player";
    g_initialised = true;
    return true;
}

void PlatformOnline::Shutdown()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_initialised = false;
    g_userId = 0;
    g_userFolder.clear();
    g_cloudFolder.clear();
}

bool PlatformOnline::IsInitialised()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_initialised;
}

void PlatformOnline::RunCallbacks() {}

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
