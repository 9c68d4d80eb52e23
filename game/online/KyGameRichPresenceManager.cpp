/*
 * Keeps the player's rich presence on Steam in step with the game. Setters and the two polls store
 * new values and raise one dirty flag; Update advances the timers, polls, and then lets
 * PlatformRefresh write the keys when the flag is up and the minimum interval has passed. The text
 * builders derive their strings from the stored state at that moment, so several changes within an
 * interval cost one write. Status text passes through a replaceable lookup and a strict format
 * filler, while the display token uses neither.
 */
#include "game/online/KyGameRichPresenceManager.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformThread.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameUserManager.h"
#include "platform/online/PlatformSteamInterfaces.h"

#include <cstdio>

// The platform side of rich presence: refreshing does nothing without it.
struct KyGameRichPresencePlatform
{
    KyGameRichPresenceManager* m_manager = nullptr;
};

namespace KyGameRichPresenceLocal
{
const char* LocalisedText(const char* key)
{
    const KyLocalizationManager* localisation = KyLocalizationManager::PeekInstance();
    return localisation != nullptr ? localisation->GetString(key) : nullptr;
}

// Fills a localised text, used as a format, with its one text argument.
// Translations are outside input to this code: a text whose conversions are
// anything but "%%" and at most one "%s" is refused (empty) rather than
// handed to a formatter with arguments it does not have.
bool FillFormat(const char* format, const std::string& argument, std::string& out)
{
    // After a refusal this may hold part of the text; LocaliseAndFill then returns an empty string
    // instead.
    out.clear();
    int32_t arguments = 0;
    for (const char* c = format; *c != 0; ++c)
    {
        if (*c != '%')
        {
            out += *c;
            continue;
        }
        // Moves to the conversion character. A lone '%' at the end of the text reaches the
        // terminator here and is refused, so the loop never steps past it. With the argument
        // "M03,", the text "%s 50%% done" becomes "M03, 50% done"; a second "%s" is refused
        // because arguments is then 1.
        ++c;
        if (*c == '%')
            out += '%';
        else if (*c == 's' && arguments++ == 0)
            out += argument;
        else
            return false;
    }
    return true;
}

std::string LocaliseAndFill(KyGameRichPresenceManager::TextLookup lookup, const char* key, const std::string& prefix)
{
    const char* text = lookup != nullptr ? lookup(key) : nullptr;
    if (text == nullptr || text[0] == 0)
        return std::string();
    std::string status;
    if (!FillFormat(text, prefix, status))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameRichPresenceManager::BuildStatusText",
              "Rich presence text of %s is not a format of one text", key);
        return std::string();
    }
    return status;
}
}  // namespace KyGameRichPresenceLocal

KyGameRichPresenceManager::KyGameRichPresenceManager(KyGameUserManager* users, KyGameSessionManagerBase* sessions)
    : m_userManager(users), m_sessionManager(sessions), m_platform(new KyGameRichPresencePlatform()),
      m_ownerThread(PlatformThread::GetCurrentThreadId()), m_textLookup(&KyGameRichPresenceLocal::LocalisedText)
{
    m_platform->m_manager = this;
}

// Defaulted here because the unique_ptr needs the complete KyGameRichPresencePlatform to delete
// it, and the header only declares that type.
KyGameRichPresenceManager::~KyGameRichPresenceManager() = default;

bool KyGameRichPresenceManager::SetSituation(int32_t situation, const char* name)
{
    if (name == nullptr)
        name = "";
    if (situation == m_situation && m_name.EqualsCString(name))
        return true;
    m_situation = situation;
    m_name = name;
    if (m_name.Length() > 63)
        m_name.Resize(63);
    m_dirty = true;
    return true;
}

void KyGameRichPresenceManager::SetVideo(bool video)
{
    if (video != m_video)
        m_dirty = true;
    m_video = video;
}

void KyGameRichPresenceManager::SetBonusLevel(bool bonus)
{
    if (bonus != m_bonusLevel)
        m_dirty = true;
    m_bonusLevel = bonus;
}

void KyGameRichPresenceManager::PollMissionCount()
{
    int32_t count = -1;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(KyHash("QueryFirstHostBossMissionCount"));
        // Seeds the result with -1, so a query that no subscriber answers is told apart from a
        // count of 0.
        query.SetResult<int32_t>(-1);
        entities->SendMsgToSubscribers(query);
        count = query.GetResult<int32_t>();
    }
    if (count == -1 && m_profileMissionCount != nullptr)
        count = m_profileMissionCount();
    // A negative count means neither source knew, and the last known count stays.
    if (count >= 0 && count != m_missionCount)
    {
        m_missionCount = count;
        m_dirty = true;
    }
}

void KyGameRichPresenceManager::PollPlayerCount()
{
    if (m_userManager == nullptr)
        return;
    const int32_t total = m_userManager->GetNumSessionUsers();
    if (total != m_playerCount)
    {
        m_playerCount = total;
        m_dirty = true;
    }
}

void KyGameRichPresenceManager::Update(float dt)
{
    m_refreshTimer += dt;
    m_missionPollTimer += dt;
    // The timer restarts from zero instead of keeping the remainder, so a long frame of 12 seconds
    // causes one poll, not two.
    if (m_missionPollTimer >= kPollInterval)
    {
        PollMissionCount();
        m_missionPollTimer = 0.0f;
    }
    m_playerPollTimer += dt;
    if (m_playerPollTimer >= kPollInterval && m_userManager != nullptr)
    {
        PollPlayerCount();
        m_playerPollTimer = 0.0f;
    }
    // The polls come first so that a count they change can go out in this same call. The refresh
    // timer also runs while nothing is dirty: after a quiet spell a change is written at the next
    // Update, but one made 0.4 seconds after a write waits for the other 0.6.
    if (m_dirty && m_refreshTimer >= GetMinRefreshInterval())
    {
        PlatformRefresh();
        m_refreshTimer = 0.0f;
        m_dirty = false;
    }
}

std::string KyGameRichPresenceManager::BuildMissionPrefix() const
{
    if (m_missionCount >= 100)
        return "M99+,";
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "M%02d,", m_missionCount + 1);
    return prefix;
}

std::string KyGameRichPresenceManager::BuildStatusText() const
{
    using namespace KyGameRichPresenceLocal;
    if (m_textLookup == &LocalisedText && KyLocalizationManager::PeekInstance() == nullptr)
        return std::string();
    const std::string prefix = BuildMissionPrefix();
    // A video takes precedence over the situation and the bonus flag, as in BuildDisplayToken, so
    // both texts agree.
    if (m_video)
        return LocaliseAndFill(m_textLookup, "ksiRichPresenceVideo", prefix);
    // The longest key is 21 characters of prefix, a name of at most 63 and the terminator, 85 in
    // all.
    char key[128];
    switch (m_situation)
    {
    case kSituationPlayerSetup:
        return LocaliseAndFill(m_textLookup, "ksiRichPresencePlayerSetup", prefix);
    case kSituationNodeMap:
        return LocaliseAndFill(m_textLookup, "ksiRichPresenceNodeMap", prefix);
    case kSituationLevel:
        if (m_bonusLevel)
            return LocaliseAndFill(m_textLookup, "ksiRichPresenceBonusLevel", prefix);
        std::snprintf(key, sizeof(key), "ksiRichPresenceLevel_%s", m_name.CStr());
        return LocaliseAndFill(m_textLookup, key, prefix);
    case kSituationBoss:
        std::snprintf(key, sizeof(key), "ksiRichPresenceBoss_%s", m_name.CStr());
        return LocaliseAndFill(m_textLookup, key, prefix);
    default:
        return std::string();
    }
}

// Steam looks the token up in the game's rich presence localisation and shows each friend the text
// in their own language, so nothing is localised here.
std::string KyGameRichPresenceManager::BuildDisplayToken() const
{
    if (m_video)
        return "#Video";
    switch (m_situation)
    {
    case kSituationUnknown:
        return "#Unknown";
    case kSituationPlayerSetup:
        return "#PlayerSetup";
    case kSituationNodeMap:
        return "#NodeMap";
    case kSituationLevel:
        return m_bonusLevel ? std::string("#BonusLevel") : std::string("#Level_") + m_name.CStr();
    case kSituationBoss:
        return std::string("#Boss_") + m_name.CStr();
    default:
        return std::string();
    }
}

uint32_t KyGameRichPresenceManager::GetShownPlayerCount() const
{
    // The count is 0 until the first poll, and the player still counts as one then.
    if (m_playerCount <= 0)
        return 1;
    return m_playerCount > 4 ? 4u : uint32_t(m_playerCount);
}

void KyGameRichPresenceManager::PlatformRefresh()
{
    ISteamFriends* friends = SteamFriends();
    if (m_platform == nullptr || friends == nullptr)
        return;
    ++m_refreshCount;
    // An empty status also goes out: Steam removes a key set to an empty value, so old text does
    // not linger.
    const std::string status = BuildStatusText();
    if (!friends->SetRichPresence("status", status.c_str()))
        KyLog(kLogError, g_logChannelDefault, "KyGameRichPresenceManager::PlatformRefresh",
              "Failed to set status string to %s\n", status.c_str());
    friends->SetRichPresence("mission", BuildMissionPrefix().c_str());
    char players[16];
    std::snprintf(players, sizeof(players), "%u", GetShownPlayerCount());
    friends->SetRichPresence("numplayers", players);
    if (!friends->SetRichPresence("steam_display", BuildDisplayToken().c_str()))
        KyLog(kLogError, g_logChannelDefault, "KyGameRichPresenceManager::PlatformRefresh",
              "Failed to set rich presence\n");
}
