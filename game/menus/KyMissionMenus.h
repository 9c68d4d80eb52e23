#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/ui/KyMenuBase.h"
#include "game/profile/KyProfileStatistics.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;
struct KyPostLevelStatsData;

// A results page that has one answer, its done event. The pages themselves
// (their layouts and input) come with the post-level menus; until then each
// page answers on its first tick after it was pushed, so the mission goes on.
class KyConfirmMenu : public KyMenuBase
{
public:
    KyConfirmMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    KyCallbackList<>& GetDoneEvent() { return m_done; }
    // Raises the done event (the page's confirmation).
    void Confirm() { m_done.Invoke(); }
    // Off: the page waits for Confirm (tests, pages built later).
    void SetConfirmOnFirstTick(bool on) { m_confirmOnFirstTick = on; }

private:
    KyCallbackList<> m_done;
    bool m_pending = false;
    bool m_confirmOnFirstTick = true;
};

// "PostLevelBackgroundMenu": the objective list and the text behind the results.
class KyPostLevelBackgroundMenu : public KyMenuBase
{
public:
    using RemoteStatsQuery = bool (*)(void* owner);
    KyPostLevelBackgroundMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    void ClearEntries() { m_entryCount = 0; }
    // Values 1 and 2 are stored as 0; at most 32 entries.
    void AddEntry(uint32_t value);
    int32_t GetEntryCount() const { return m_entryCount; }
    uint32_t GetEntry(int32_t index) const { return m_entries[index & 31]; }
    void SetText(uint32_t textId) { m_textId = textId; }
    uint32_t GetText() const { return m_textId; }
    void SetRemoteStatsQuery(void* owner, RemoteStatsQuery query)
    {
        m_queryOwner = owner;
        m_query = query;
    }
    bool HasRemoteStatsQuery() const { return m_query != nullptr; }

private:
    uint32_t m_entries[32] = {};
    int32_t m_entryCount = 0;
    uint32_t m_textId = 0xFFFFFFFFu;
    void* m_queryOwner = nullptr;
    RemoteStatsQuery m_query = nullptr;
};

// What the results page shows of a level.
struct KyPostLevelV2Setup
{
    bool tradeshowFailed = false;
    bool completed = false;
    bool failed = false;
    bool joinedAfterLevel = false;
    bool relicPending = false;
    uint32_t seed = 0;
    uint32_t usersOutOfLives = 0;
    uint32_t activeUsers = 0;
    uint32_t usersLackingGun = 0;
    uint64_t levelScore = 0;
};

// "PostLevelV2Menu": the level's results and the leaderboard rank (-1 none).
class KyPostLevelV2Menu : public KyConfirmMenu
{
public:
    using KyConfirmMenu::KyConfirmMenu;
    void Setup(const KyPostLevelV2Setup& setup) { m_setup = setup; }
    const KyPostLevelV2Setup& GetSetup() const { return m_setup; }
    void SetLeaderboardRank(int64_t rank) { m_rank = rank; }
    int64_t GetLeaderboardRank() const { return m_rank; }

private:
    KyPostLevelV2Setup m_setup;
    int64_t m_rank = -1;
};

// "SurveyMenu": the beta build's survey; its done event ends the survey.
class KySurveyMenu : public KyConfirmMenu
{
public:
    using KyConfirmMenu::KyConfirmMenu;
};

// "ChooseRelicMenu".
class KyChooseRelicMenu : public KyConfirmMenu
{
public:
    using KyConfirmMenu::KyConfirmMenu;
};

// "PostLevelMetricsMenu": the metrics comparison; the statistics come from
// the owner's fill delegate.
class KyPostLevelMetricsMenu : public KyConfirmMenu
{
public:
    using FillStats = void (*)(void* owner, KyPostLevelStatsData& out);
    using KyConfirmMenu::KyConfirmMenu;
    void SetFillStats(void* owner, FillStats fill)
    {
        m_fillOwner = owner;
        m_fill = fill;
    }
    bool HasFillStats() const { return m_fill != nullptr; }
    void SetFailedFlag(bool failed) { m_failed = failed; }
    bool GetFailedFlag() const { return m_failed; }

private:
    void* m_fillOwner = nullptr;
    FillStats m_fill = nullptr;
    bool m_failed = false;
};

