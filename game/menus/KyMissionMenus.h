#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/ui/KyMenuBase.h"
#include "game/profile/KyProfileStatistics.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;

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

// "SurveyMenu": the beta build's survey; its done event ends the survey.
// Answered surveys are written as a small XML document by SurveyWriter, a job
// on the resource creator's worker: to the user data folder's survey cache in
// play mode 1, else to the deployment's object store.
class KySurveyMenu : public KyConfirmMenu
{
public:
    using KyConfirmMenu::KyConfirmMenu;
    ~KySurveyMenu() override;

    class SurveyWriter;

    struct Results
    {
        // 32 hex digits of the metrics session, zeros when none runs.
        std::string sessionId;
        float surveySeconds = 0.0f;
        uint32_t difficultyCategory = 1;
        std::vector<int32_t> answers;
    };

    // The document, line by line, each ending in a line feed; localTime is
    // the local time already formatted ("%Y-%m-%d %X").
    static std::string BuildDocument(const Results& results, const char* localTime);
    // "easy", "default", "insane", else "unknown".
    static const char* DifficultyName(uint32_t category);
    // The UTC date's blanks become '-' and its colons '_'.
    static std::string MakeCacheFileName(const char* utcDate, const char* sessionId);
    static std::string MakeUploadKey(const char* utcDate, const char* sessionId);

    // Queues the writer on the default queue; upload false writes the cache
    // file. False when no resource creator runs or the queue refuses it.
    bool QueueWriter(const Results& results, bool upload);
    bool IsWriterRunning() const { return m_writer != nullptr; }
    void CancelWriter();

private:
    SurveyWriter* m_writer = nullptr;
};
