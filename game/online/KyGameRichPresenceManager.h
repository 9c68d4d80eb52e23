#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/KyStringFixed.h"

class KyGameSessionManagerBase;
class KyGameUserManager;
struct KyGameRichPresencePlatform;

// What the player's online friends see next to the player's name: what the
// player does in the game, how far into the campaign the group is and how
// many play together. The game tells it the situation; it polls the mission
// and player counts and writes the platform's rich presence keys ("status",
// "mission", "numplayers", "steam_display") when something changed, at most
// once a second. Game thread only.
class KyGameRichPresenceManager
{
public:
    static constexpr int32_t kSituationNone = -1;
    static constexpr int32_t kSituationUnknown = 0;
    static constexpr int32_t kSituationPlayerSetup = 1;
    static constexpr int32_t kSituationNodeMap = 2;
    static constexpr int32_t kSituationLevel = 3;
    static constexpr int32_t kSituationBoss = 4;
    static constexpr float kPollInterval = 5.0f;

    // The localised text of a key, or null when there is none. The game's
    // is the localisation manager's; tests give their own.
    using TextLookup = const char* (*)(const char* key);
    // The host's profile mission count, or -1 without such a profile.
    using ProfileMissionCount = int32_t (*)();

    KyGameRichPresenceManager(KyGameUserManager* users, KyGameSessionManagerBase* sessions);
    ~KyGameRichPresenceManager();
    KyGameRichPresenceManager(const KyGameRichPresenceManager&) = delete;
    KyGameRichPresenceManager& operator=(const KyGameRichPresenceManager&) = delete;

    static float GetMinRefreshInterval() { return 1.0f; }

    // Nothing when both are unchanged; true.
    bool SetSituation(int32_t situation, const char* name);
    void SetVideo(bool video);
    void SetBonusLevel(bool bonus);
    int32_t GetSituation() const { return m_situation; }
    const char* GetName() const { return m_name.CStr(); }
    bool IsVideo() const { return m_video; }
    bool IsBonusLevel() const { return m_bonusLevel; }

    void Update(float dt);

    // "M%02d," with the mission count + 1, "M99+," from 100 missions.
    std::string BuildMissionPrefix() const;
    // The localised status line; empty without a text for the situation, or
    // when the text is not a format of at most one text argument.
    std::string BuildStatusText() const;
    // The display token ("#Video", "#Level_<name>", ...); empty before the
    // first situation.
    std::string BuildDisplayToken() const;
    // The player count as shown: 1 to 4.
    uint32_t GetShownPlayerCount() const;
    // Writes the four keys; nothing without the platform's friends interface.
    void PlatformRefresh();

    void SetTextLookup(TextLookup lookup) { m_textLookup = lookup; }
    void SetProfileMissionCount(ProfileMissionCount source) { m_profileMissionCount = source; }
    int32_t GetMissionCount() const { return m_missionCount; }
    int32_t GetPlayerCount() const { return m_playerCount; }
    uint32_t GetRefreshCount() const { return m_refreshCount; }
    bool IsDirty() const { return m_dirty; }

private:
    void PollMissionCount();
    void PollPlayerCount();

    KyGameUserManager* m_userManager;
    KyGameSessionManagerBase* m_sessionManager;
    int32_t m_situation = kSituationNone;
    KyStringFixed<64> m_name;
    bool m_video = false;
    bool m_bonusLevel = false;
    int32_t m_playerCount = 0;
    int32_t m_missionCount = 0;
    bool m_dirty = true;
    float m_missionPollTimer = 0.0f;
    float m_playerPollTimer = 0.0f;
    float m_refreshTimer = 0.0f;
    std::unique_ptr<KyGameRichPresencePlatform> m_platform;
    uint32_t m_ownerThread = 0;
    TextLookup m_textLookup;
    ProfileMissionCount m_profileMissionCount = nullptr;
    uint32_t m_refreshCount = 0;
};
