#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/ui/KyMenuBase.h"
#include "game/profile/KyProfileStatistics.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;
struct KyPostLevelStatsData;

// One user's line on the mission synopsis.
struct KySynopsisEntry
{
    KyMissionStats stats;
    uint32_t itemCount = 0;
    uint32_t secondCount = 0;
};

// The new-record flags of one synopsis line, one byte each: score,
// performance score, objectives, currency, loot secured, kills, damage dealt.
struct KySynopsisRecordFlags
{
    uint8_t best[7] = {};
};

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

// "SynopsisMenu": mode 0 completed, 1 failed, 2 exit; one line per user 0-3.
class KyMissionSynopsisMenu : public KyConfirmMenu
{
public:
    using KyConfirmMenu::KyConfirmMenu;
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }
    // Indices above 3 are ignored.
    void SetUserEntry(int32_t index, const KySynopsisEntry& entry, const KySynopsisRecordFlags& flags);
    bool HasEntry(int32_t index) const { return index >= 0 && index < 4 && m_has[index]; }
    const KySynopsisEntry& GetEntry(int32_t index) const { return m_entries[index & 3]; }
    const KySynopsisRecordFlags& GetFlags(int32_t index) const { return m_flags[index & 3]; }
    void ClearEntries();

private:
    int32_t m_mode = 0;
    KySynopsisEntry m_entries[4];
    KySynopsisRecordFlags m_flags[4];
    bool m_has[4] = {};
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

// "EndStoryMenu".
class KyEndStoryMenu : public KyConfirmMenu
{
public:
    using KyConfirmMenu::KyConfirmMenu;
};
