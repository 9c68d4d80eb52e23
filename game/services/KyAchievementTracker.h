#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyStringFixed.h"

struct KyGameUserProfile;
class KyMetricsManager;

// The events on which achievements are judged: the event mask of an update
// request and the interest mask of a tracker use the same bits.
enum KyAchievementEvent : uint32_t
{
    kAchievementEventProfile = 0x001,
    kAchievementEventPlayerStats = 0x002,
    kAchievementEventLevelTime = 0x004,
    kAchievementEventLevelComplete = 0x008,
    kAchievementEventPostLevel = 0x010,
    kAchievementEventMissionComplete = 0x020,
    kAchievementEventPerformanceLevel = 0x040,
    kAchievementEventLockboxLevel = 0x080,
    kAchievementEventLockboxItems = 0x100,
    kAchievementEventItemSold = 0x200,
    kAchievementEventLevelFailed = 0x400,
    kAchievementEventBonusWave = 0x800,
};

// One achievement's identity: its platform name ("ACH0" ...), the title sent
// with its unlock, the code name (the popup's icon label and the guide's key)
// and the string ids of its texts (-1: none).
struct KyAchievementDefinition
{
    const char* platformName = "";
    const char* title = "";
    const char* codeName = "";
    int32_t nameId = -1;
    int32_t descriptionId = -1;
    int32_t description2Id = -1;
    int32_t guideNameId = -1;
    int32_t guideDescriptionId = -1;
};

// What a tracker judges one user by.
struct KyAchievementTrackerContext
{
    KyGameUserProfile* profile = nullptr;
    KyMetricsManager* metrics = nullptr;
    bool inTutorial = false;
    bool inLockboxLevel = false;
    bool levelType1 = false;
    bool missionCompletePending = false;
    int32_t userIndex = -1;
    uint32_t eventMask = 0;
    int32_t performanceLevel = -1;
};

// One achievement's condition. Trackers keep no per-user state: every answer
// comes from the context. Game thread only.
class KyAchievementTracker
{
public:
    explicit KyAchievementTracker(const KyAchievementDefinition& definition);
    virtual ~KyAchievementTracker() = default;
    KyAchievementTracker(const KyAchievementTracker&) = delete;
    KyAchievementTracker& operator=(const KyAchievementTracker&) = delete;

    // Only called with a profile.
    virtual bool IsAchieved(const KyAchievementTrackerContext& context) const = 0;
    // Percentage 0-100, -1 when the tracker shows no progress; text is set or emptied.
    virtual int32_t GetProgress(const KyAchievementTrackerContext& context, KyStringFixed<64>& text) const = 0;

    uint32_t GetInterestMask() const { return m_interestMask; }
    const char* GetPlatformName() const { return m_platformName.CStr(); }
    const char* GetTitle() const { return m_title.CStr(); }
    const char* GetCodeName() const { return m_codeName.CStr(); }
    int32_t GetGuideNameId() const { return m_guideNameId; }
    int32_t GetGuideDescriptionId() const { return m_guideDescriptionId; }
    // The localised texts; "" for id -1 or a missing text.
    const char* GetNameText() const;
    const char* GetDescriptionText() const;
    const char* GetDescription2Text() const;

    // -1 when target < 2; else value x 100 / target, truncated and clamped to 0-100.
    static int32_t ComputePercent(uint32_t value, uint32_t target);
    // The localised progress text ("value/target") when target > 1 and a text
    // with exactly two whole-number fields exists; empty otherwise.
    static KyStringFixed<64> FormatProgressText(uint32_t value, uint32_t target);
    // A target above the largest 32-bit value is shown as that value; the
    // value no larger than the target.
    static void ClampProgress64(uint64_t value, uint64_t target, uint32_t& outValue, uint32_t& outTarget);
    // A dictionary text is used as the progress format only with exactly two
    // whole-number fields ("%u", "%d", "%i") and no other field but "%%".
    static bool IsProgressFormat(const char* format);
    // The string id of the progress text.
    static constexpr int32_t kProgressTextId = 1131;

protected:
    uint32_t m_interestMask = 0xFFFFFFFFu;

private:
    KyStringFixed<64> m_platformName;
    KyStringFixed<64> m_title;
    KyStringFixed<64> m_codeName;
    int32_t m_nameId;
    int32_t m_descriptionId;
    int32_t m_description2Id;
    int32_t m_guideNameId;
    int32_t m_guideDescriptionId;
};

namespace KyAchievementTrackers
{
// The game's 43 achievements in their order (the manager's and the guide's).
constexpr int32_t kTrackerCount = 43;
void CreateAll(std::vector<std::unique_ptr<KyAchievementTracker>>& out);
// The insane-boss tracker's count: distinct boss ids of the profile's insane
// completions that the kill-boss objectives name, and how many they name.
bool CountInsaneBossKills(const KyGameUserProfile& profile, uint32_t& count, uint32_t& total);
// The level count of the story playlist.
uint32_t GetStoryLevelCount();
}  // namespace KyAchievementTrackers
