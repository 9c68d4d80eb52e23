#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "game/menus/KyPostLevelScreenBase.h"

class KyMenuItemImage;
class KyMenuItemListBox;
class KyMenuManager;
class KyStateStack;
class KySurveyQuestionMenuItem;

// "SurveyMenu": the beta build's questionnaire after a mission. Up to eight
// questions (frames of the clip "survey.question" in the animation file
// "survey", so the questionnaire changes with that file) stand in a list;
// any signed-in user picks an answer on each in turn. Accepting the last one
// writes the answers, the seconds spent, the player's difficulty category and
// the running metrics session as a small XML document (SurveyWriter, a job on
// the resource creator's worker): to the user data folder's survey cache in
// play mode 1, else to the deployment's object store. Then every playing user
// is marked done in the ready timer ("SurveyMenu", 5 s); on the host, once
// the timer is done, the loading screen covers the menu and the done event
// (the completion callbacks) is called; peers wait for their owner to remove
// the menu. States, by name: "LoadState", "CreateWidgetState",
// "SurveyState", "SaveSurveyState", "SendFeedbackState". Game thread only.
class KySurveyMenu : public KyPostLevelScreenBase
{
public:
    static constexpr const char* kMenuName = "SurveyMenu";
    static constexpr const char* kAnimFile = "survey";
    static constexpr const char* kBackgroundClip = "ui.postrun.bg";
    // The background's animation file, beside the menus' file.
    static constexpr const char* kBackgroundFile = "ui_postrun";
    static constexpr const char* kTitle = "Thanks for Playing!";
    static constexpr const char* kFeedbackMenu = "FeedbackMenu";
    static constexpr int32_t kMaxQuestions = 8;
    static constexpr float kReadySeconds = 5.0f;
    // Bit 16 of the profile's misc flags: a survey was saved in play mode 2.
    static constexpr uint32_t kSurveySavedFlag = 0x10000u;

    KySurveyMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus = nullptr);
    ~KySurveyMenu() override;

    class SurveyWriter;
    class BaseState;
    class LoadState;
    class CreateWidgetState;
    class SurveyState;
    class SaveSurveyState;
    class SendFeedbackState;

    struct Results
    {
        // 32 hex digits of the metrics session, zeros when none runs.
        std::string sessionId;
        float surveySeconds = 0.0f;
        uint32_t difficultyCategory = 1;
        std::vector<int32_t> answers;
    };

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    // The menu plays its own sounds.
    void PlaySound(int32_t, int32_t) override {}
    bool AllowsPause() override { return false; }
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool AllowsHeldNavigation(int32_t, int32_t) override { return true; }

    // Queues a change of the menu's states to the named one (not at once).
    void ChangeState(const char* name);
    const char* GetStateName() const;

    int32_t GetCurrentQuestion() const { return m_current; }
    int32_t GetQuestionCount() const { return int32_t(m_questions.size()); }
    KySurveyQuestionMenuItem* GetQuestion(int32_t index) const;
    KyMenuItemListBox* GetListBox() const { return m_listBox.Get(); }
    KyMenuItemImage* GetBackground() const { return m_background.Get(); }
    float GetSurveySeconds() const { return m_surveySeconds; }
    // How many surveys this menu has written (tests).
    int32_t GetSaveCount() const { return m_saveCount; }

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
    // The running writer no longer reports to the menu and is cancelled.
    void ReleaseWriter();
    void LoadAnimation();
    bool IsAnimationLoading() const;
    void ClaimAnimation();
    void BuildWidgets();
    void Teardown();
    // The results of the answers so far, written by the writer.
    Results GatherResults() const;
    void SaveSurvey();
    // Every present user is marked done; in play mode 2 their profiles are
    // marked as having answered the survey, once.
    void MarkUsersDone();
    void OpenFeedback();
    bool IsFeedbackOpen() const;
    // The survey's own inputs act only while it runs and are refused while
    // the loading screen shows.
    bool TakesSurveyInput(bool& handled) const;
    void MoveTo(int32_t question, int32_t leavingState);
    void OnScreenCovered() override;

    KyMenuManager* m_menus;
    std::unique_ptr<KyStateStack> m_states;
    KySmartPointer<KyMenuItemListBox> m_listBox;
    KySmartPointer<KyMenuItemImage> m_background;
    std::vector<KySmartPointer<KySurveyQuestionMenuItem>> m_questions;
    int32_t m_current = 0;
    float m_surveySeconds = 0.0f;
    SurveyWriter* m_writer = nullptr;
    int32_t m_saveCount = 0;
    bool m_animLoaded = false;
    bool m_profilesMarked = false;
    bool m_covering = false;
};
