/*
 * Drives the questionnaire through a stack of named states that Tick updates: loading waits for
 * the worker queue, the widgets are built, answers are taken, and saving queues the writer and
 * then marks the players ready. The states keep nothing but a pointer to the menu and call its
 * private methods, so the questions, the clock and the flags live in the menu itself. State
 * changes are queued, and the survey's input is tied to the state on top of the stack. The ready
 * flags let the host cover the screen, which ends in Confirm. Teardown undoes the widgets, the
 * states and the animation reference, and is written to run more than once.
 */
#include "game/menus/KySurveyMenu.h"

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyUuid.h"
#include "engine/core/PlatformThread.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/components/KyStateStack_local.h"
#include "game/menus/KyFeedbackMenu.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/menus/KySurveyQuestionMenuItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyMetricsManager.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyGameUserProfileUtils.h"

namespace
{
constexpr const char* kSurveyLoadState = "LoadState";
constexpr const char* kSurveyCreateWidgetState = "CreateWidgetState";
constexpr const char* kSurveyRunState = "SurveyState";
constexpr const char* kSurveySaveState = "SaveSurveyState";
constexpr const char* kSurveyFeedbackState = "SendFeedbackState";
// The kinds of the questions by position: the last of eight answers on the
// second scale.
constexpr int32_t kSurveyQuestionKinds[KySurveyMenu::kMaxQuestions] = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr float kSurveyListWidth = 1280.0f;
constexpr float kSurveyListHeight = 620.0f;
constexpr float kSurveyListDrop = 50.0f;
constexpr float kSurveyListEndMargin = 100.0f;
constexpr float kSurveyTitleY = 40.0f;
constexpr uint32_t kSurveyTitleColour = 0xFFFFFFFFu;
constexpr int32_t kSurveyTitleAlignment = 2;
// The report type the survey opens the report form with.
constexpr int32_t kSurveyFeedbackReportType = 1;

// Null when no creator is running; the callers then load on the spot or treat the queue as idle,
// so the survey goes on without a worker.
KyAsyncResourceCreator* SurveyCreator() { return KyAsyncResourceCreator::PeekInstance(); }

bool SurveyLoadingScreenShowing()
{
    const KyGameLoadingScreen* loading = KyPostLevelScreenBase::GetFlowLoadingScreen();
    return loading != nullptr && loading->IsShowing();
}
}  // namespace

// --- States --------------------------------------------------------------------------------

class KySurveyMenu::BaseState : public KyBaseEmptyState
{
public:
    explicit BaseState(KySurveyMenu* menu) : m_menu(menu) {}

protected:
    KySurveyMenu* m_menu;
};

class KySurveyMenu::LoadState : public BaseState
{
public:
    using BaseState::BaseState;
    // LoadAnimation either queues the file or loads it before returning, so Tick can rely on the
    // queue alone to tell when loading has ended.
    void OnEnter(const char*) override { m_menu->LoadAnimation(); }
    void Tick(float) override
    {
        if (m_menu->IsAnimationLoading())
            return;
        // The queue being idle does not prove that the file was loaded. ClaimAnimation checks for
        // the parser itself, and BuildWidgets copes with a missing clip by making no questions.
        m_menu->ClaimAnimation();
        if (KyGameLoadingScreen* loading = GetFlowLoadingScreen(); loading != nullptr && loading->IsShowing())
            loading->UpdateTransition();
        m_menu->ChangeState(kSurveyCreateWidgetState);
    }
};

class KySurveyMenu::CreateWidgetState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_menu->BuildWidgets();
        // The change is only queued, so the survey state comes to the top after the widgets exist
        // and input never meets a half-built list.
        m_menu->ChangeState(kSurveyRunState);
    }
};

// Has no work of its own: being on top of the stack is what makes TakesSurveyInput let input
// through.
class KySurveyMenu::SurveyState : public BaseState
{
public:
    using BaseState::BaseState;
};

class KySurveyMenu::SaveSurveyState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_menu->SaveSurvey(); }
    void Tick(float) override
    {
        // The whole default queue, not only the writer, is waited for.
        if (KyAsyncResourceCreator* creator = SurveyCreator();
            creator != nullptr && creator->IsQueueBusy(creator->GetDefaultQueue()))
            return;
        // Runs again on each tick while this state is on top, so the ready flags are set anew each
        // time; m_profilesMarked keeps the profile change to the first pass.
        m_menu->MarkUsersDone();
    }
};

class KySurveyMenu::SendFeedbackState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_menu->OpenFeedback(); }
    void Tick(float) override
    {
        if (!m_menu->IsFeedbackOpen())
            m_menu->ChangeState(kSurveySaveState);
    }
};

// --- The menu ------------------------------------------------------------------------------

KySurveyMenu::KySurveyMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyPostLevelScreenBase(users, link), m_menus(menus), m_states(std::make_unique<KyStateStack>())
{
    SetInputMode(kInputEveryUser);
    CreateReadyTimer(kMenuName, kReadySeconds);
}

KySurveyMenu::~KySurveyMenu()
{
    // The writer may outlive the menu on the worker's queue, so it must lose its pointer to the
    // menu before the members go. Teardown leaves the writer alone: merely leaving the menu does
    // not cancel a save.
    ReleaseWriter();
    Teardown();
}

void KySurveyMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // The states are made anew on each entry, so a second run starts from loading with nothing
    // left of the first.
    m_states->Shutdown();
    m_states->Restart();
    m_states->AddState(kSurveyLoadState, new LoadState(this));
    m_states->AddState(kSurveyCreateWidgetState, new CreateWidgetState(this));
    m_states->AddState(kSurveyRunState, new SurveyState(this));
    m_states->AddState(kSurveySaveState, new SaveSurveyState(this));
    m_states->AddState(kSurveyFeedbackState, new SendFeedbackState(this));
    m_states->ChangeState(kSurveyLoadState);
    m_current = 0;
    m_surveySeconds = 0.0f;
    m_profilesMarked = false;
    m_covering = false;
}

void KySurveyMenu::OnExit(const char* nextState)
{
    KyMenuBase::OnExit(nextState);
    Teardown();
}

void KySurveyMenu::OnDestroy() { Teardown(); }

// Reached from OnExit, OnDestroy and the destructor, so each step checks or clears what it
// releases and a repeat finds nothing to do. The widgets go before the animation reference is
// dropped, because the question clips come from that file.
void KySurveyMenu::Teardown()
{
    StopListeningToLoadingScreen();
    // The countdown's clips go while their animation is there.
    StopReadyTimer();
    if (m_background.Get() != nullptr)
    {
        RemoveItem(m_background.Get());
        m_background->Destroy();
        m_background = nullptr;
    }
    for (KySmartPointer<KySurveyQuestionMenuItem>& question : m_questions)
        question->Destroy();
    m_questions.clear();
    if (m_listBox.Get() != nullptr)
    {
        RemoveItem(m_listBox.Get());
        m_listBox->Destroy();
        m_listBox = nullptr;
    }
    // The states hold a raw pointer to this menu and must not be ticked once its widgets are gone.
    if (m_states != nullptr)
        m_states->Shutdown();
    ReleaseAnimFile();
    // Gives back the one reference LoadAnimation stands for; clearing the flag stops a second
    // Teardown from lowering the count again and lets the next entry load the file anew.
    if (m_animLoaded)
    {
        if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
            clips->DecAnimFileRefCount(kAnimFile);
        m_animLoaded = false;
    }
}

void KySurveyMenu::ChangeState(const char* name)
{
    if (m_states != nullptr)
        m_states->ChangeState(name);
}

const char* KySurveyMenu::GetStateName() const
{
    const char* name = m_states != nullptr ? m_states->GetTopStateName() : nullptr;
    return name != nullptr ? name : "";
}

KySurveyQuestionMenuItem* KySurveyMenu::GetQuestion(int32_t index) const
{
    // Null outside the range, which callers rely on: with no questions, m_current is 0 and still
    // names no item.
    return index >= 0 && index < GetQuestionCount() ? m_questions[size_t(index)].Get() : nullptr;
}

// --- Loading and building ------------------------------------------------------------------

void KySurveyMenu::LoadAnimation()
{
    // The background comes from the results screens' file.
    LoadAnimFile(kBackgroundFile);
    if (m_animLoaded)
        return;
    // Set before the load is tried, whichever way it goes, so that one entry asks for the file
    // once and Teardown drops one reference.
    m_animLoaded = true;
    const KyStringFixed<64> path = KyGamePathUtils::GetAnimPath(kAnimFile);
    KyAsyncResourceCreator* creator = SurveyCreator();
    if (creator != nullptr &&
        creator->QueueTask(creator->GetDefaultQueue(), new KyFlashMovieClipMgr::ResourceCreator(), path.CStr()))
        return;
    // Without the worker the file loads here.
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
        clips->LoadAnimFile(path.CStr(), kAnimFile);
}

bool KySurveyMenu::IsAnimationLoading() const
{
    const KyAsyncResourceCreator* creator = SurveyCreator();
    // Looks at the whole default queue and not at this file's task, so other work queued there
    // also holds the menu in its loading state.
    return creator != nullptr && creator->IsQueueBusy(creator->GetDefaultQueue());
}

void KySurveyMenu::ClaimAnimation()
{
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    // The file may have been parsed on the worker; its ownership passes to the calling thread
    // before that thread makes clips from it. Without a parser there is nothing to claim.
    if (clips != nullptr && clips->FindParser(kAnimFile) != nullptr)
        clips->SetFileOwnerThread(kAnimFile, PlatformThread::GetCurrentThreadId(), 0);
}

void KySurveyMenu::BuildWidgets()
{
    ActivateReadyTimer(false);
    if (m_readyTimer != nullptr)
        m_readyTimer->SetFinishWhenAllReady(true);
    float centreX = 0.0f;
    float centreY = 0.0f;
    KyReadyCountdownItem::ViewCentre(centreX, centreY);
    m_background = new KyMenuItemImage(kBackgroundClip);
    m_background->SetPosition(centreX, centreY);
    if (KyMovieClipObject* clip = m_background->GetClip())
        clip->GetChildByName("totalresults").SetVisible(false);
    AddItem(m_background.Get());

    KyBounds2D view;
    view.m_right = kSurveyListWidth;
    view.m_bottom = kSurveyListHeight;
    view.m_valid = true;
    m_listBox = new KyMenuItemListBox(view);
    // The list box stands 50 units from the view's centre in y: with a centre of (640, 360) it is
    // placed at (640, 410).
    m_listBox->SetPosition(centreX, centreY + kSurveyListDrop);
    m_listBox->SetMargins(0.0f, kSurveyListEndMargin);
    AddItem(m_listBox.Get());

    // The questions are the frames of the clip's "questions".
    int32_t count = 0;
    // A throwaway item, never added to the menu, made just to count the frames. If its clip or the
    // child "questions" is missing, the count stays 0 and the survey has no questions.
    KySmartPointer<KyMenuItemImage> probe(new KyMenuItemImage(KySurveyQuestionMenuItem::kClipName));
    if (probe->GetClip() != nullptr)
    {
        KyMovieClipObject* clip = probe->GetClip();
        clip->GotoAndStopLabel("on", false);
        const KyMovieClipRef questions = clip->GetChildByName("questions");
        count = questions.IsValid() ? questions.GetTotalFrames() : 0;
    }
    probe->Destroy();
    // Frames beyond kMaxQuestions are ignored, which also keeps i inside kSurveyQuestionKinds: 10
    // frames give questions 0 to 7, 3 frames give 0 to 2.
    for (int32_t i = 0; i < count && i < kMaxQuestions; ++i)
    {
        KySmartPointer<KySurveyQuestionMenuItem> question(new KySurveyQuestionMenuItem());
        question->Setup(i, kSurveyQuestionKinds[i]);
        question->SetVisualState(i == 0 ? KySurveyQuestionMenuItem::kCurrent : KySurveyQuestionMenuItem::kPending);
        // Gives each question an answer from the start, so GatherResults has a value for those the
        // user accepts untouched.
        question->SetDefaultAnswer();
        m_listBox->AddItem(question.Get());
        m_questions.push_back(question);
    }
}

// --- Frame ---------------------------------------------------------------------------------

void KySurveyMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    m_states->Update(dt);
    const KyGameUserManagerBase* users = GetUserManager();
    // Only the host starts the leaving, and not while a loading screen is already up.
    // m_profilesMarked is passed on so that ReadyToLeave knows whether saving has got as far as
    // marking the users.
    if (users != nullptr && users->IsHost() && !m_covering && !SurveyLoadingScreenShowing() &&
        m_readyTimer != nullptr && KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, m_profilesMarked))
    {
        // Latched until the next OnEnter; without it CoverScreen would be called on every tick
        // until the menu goes.
        m_covering = true;
        CoverScreen();
    }
    // The clock runs from the menu's entry, loading included, and is read when the save state is
    // entered. Time added later, while saving or waiting, does not reach the document.
    m_surveySeconds += dt;
}

void KySurveyMenu::OnScreenCovered() { Confirm(); }

void KySurveyMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuBase::Render(renderer, context);
    if (context == nullptr)
        return;
    float centreX = 0.0f;
    float centreY = 0.0f;
    KyReadyCountdownItem::ViewCentre(centreX, centreY);
    KyMenuUtils::DrawText(renderer, context, centreX, kSurveyTitleY, 1.0f, 1.0f, 0, kSurveyTitleColour, kTitle,
                          kSurveyTitleAlignment);
    if (m_readyTimer != nullptr)
        m_readyTimer->Render(renderer, context);
}

// --- Input ---------------------------------------------------------------------------------

bool KySurveyMenu::TakesSurveyInput(bool& handled) const
{
    if (!m_states->IsTopState(kSurveyRunState))
    {
        // On a refusal, handled is the value the input method must return: true swallows the input
        // while the menu loads or saves, false below leaves it unhandled while the loading screen
        // shows.
        handled = true;
        return false;
    }
    if (SurveyLoadingScreenShowing())
    {
        handled = false;
        return false;
    }
    // A survey without questions has nothing to answer: the first accept
    // saves it with no answers, back does nothing.
    return true;
}

// The leaving state tells the direction. Accepting on question 2 marks it answered and makes 3
// current; going back from 3 marks it pending and makes 2 current again. The list box follows the
// selection.
void KySurveyMenu::MoveTo(int32_t question, int32_t leavingState)
{
    if (KySurveyQuestionMenuItem* item = GetQuestion(m_current))
        item->SetVisualState(leavingState);
    m_current = question;
    if (KySurveyQuestionMenuItem* item = GetQuestion(m_current))
    {
        item->SetVisualState(KySurveyQuestionMenuItem::kCurrent);
        if (m_listBox.Get() != nullptr)
            m_listBox->SelectItem(item, true);
    }
}

bool KySurveyMenu::OnAcceptSelection(int32_t)
{
    bool handled = true;
    if (!TakesSurveyInput(handled))
        return handled;
    // The count is signed, so an empty survey compares 0 with -1 and falls through to the save.
    // With 8 questions, 0 to 6 move on and 7 saves.
    if (m_current < GetQuestionCount() - 1)
    {
        MoveTo(m_current + 1, KySurveyQuestionMenuItem::kAnswered);
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
        return true;
    }
    if (KySurveyQuestionMenuItem* item = GetQuestion(m_current))
        item->SetVisualState(KySurveyQuestionMenuItem::kAnswered);
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
    ChangeState(kSurveySaveState);
    // No second accept may queue another save before the change is made.
    m_states->Update(0.0f, true);
    return true;
}

bool KySurveyMenu::OnBack(int32_t)
{
    bool handled = true;
    if (!TakesSurveyInput(handled))
        return handled;
    // On the first question back is swallowed, so it cannot close the survey.
    if (m_current <= 0)
        return true;
    MoveTo(m_current - 1, KySurveyQuestionMenuItem::kPending);
    KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
    return true;
}

bool KySurveyMenu::OnNavigate(int32_t user, int32_t direction)
{
    bool handled = true;
    if (!TakesSurveyInput(handled))
        return handled;
    if (direction == 0)
        return OnBack(user);
    // Directions 2 and 3 go to the current question to change its answer; 0 was taken as back
    // above. Others, or these two without a question, are swallowed.
    if (direction == 2 || direction == 3)
        if (KySurveyQuestionMenuItem* item = GetQuestion(m_current))
            return item->OnNavigate(user, direction);
    return true;
}

bool KySurveyMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    KySurveyQuestionMenuItem* item = GetQuestion(m_current);
    // A tap the question does not take is left unhandled; one it takes picks the answer and
    // accepts it in the same step, so tapping needs no separate confirmation.
    if (item == nullptr || !item->OnGestureTapLeft(user, event))
        return false;
    return OnAcceptSelection(user);
}

bool KySurveyMenu::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    KySurveyQuestionMenuItem* item = GetQuestion(m_current);
    return item != nullptr && item->OnGestureMove(user, event);
}

// --- Saving --------------------------------------------------------------------------------

KySurveyMenu::Results KySurveyMenu::GatherResults() const
{
    Results results;
    results.surveySeconds = m_surveySeconds;
    // Stands when there is no local session user or that user has no profile; the document then
    // says "default".
    results.difficultyCategory = 1;
    if (const KyGameUserManagerBase* users = GetUserManager())
        if (const KyGameUserBase* first = users->GetFirstSessionLocalUser(); first != nullptr && first->m_profile)
            results.difficultyCategory = first->m_profile->GetDifficultyCategory();
    // The position in the list is the question's index in the document, so the answers must keep
    // the order of m_questions.
    for (const KySmartPointer<KySurveyQuestionMenuItem>& question : m_questions)
        results.answers.push_back(question->GetAnswer());
    KyUuid session;
    if (IKyGameFlow* flow = IKyGameFlow::Peek())
        if (const KyMetricsManager* metrics = flow->GetMetricsManager())
            session = metrics->GetCurrentSessionUuid();
    results.sessionId = session.ToString().CStr();
    return results;
}

void KySurveyMenu::SaveSurvey()
{
    // Counted before queueing and whatever QueueWriter returns, so a refused write counts as well.
    // Mode 1 writes the cache file, any other mode uploads.
    ++m_saveCount;
    QueueWriter(GatherResults(), KyBuildMode::Get() != 1);
}

void KySurveyMenu::MarkUsersDone()
{
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (!KyReadyCountdownItem::Plays(user))
            continue;
        // The profile is marked and changed once per survey, not every frame.
        if (!m_profilesMarked && KyBuildMode::Get() == 2 && user->m_profile != nullptr)
        {
            // The flag is added to those already set: 0x3 becomes 0x10003. SetDirty then marks the
            // profile as changed.
            KyGameUserProfileUtils::SetMiscFlags(user->m_profile,
                                                KyGameUserProfileUtils::GetMiscFlags(user->m_profile) |
                                                    kSurveySavedFlag);
            user->m_profile->SetDirty(true);
        }
        // The timer has a fixed number of slots, so users past kSlotCount get no flag.
        if (m_readyTimer != nullptr && i < KyGameMenuReadyTimer::kSlotCount)
            m_readyTimer->SetReadyFlag(i, 1);
    }
    // Set after the loop and not inside it, so that every playing user's profile is marked in the
    // first pass and not just the first one's.
    m_profilesMarked = true;
}

void KySurveyMenu::OpenFeedback()
{
    if (m_menus == nullptr)
        return;
    if (auto* feedback = dynamic_cast<KyFeedbackMenu*>(m_menus->FindRegisteredMenu(kFeedbackMenu)))
        feedback->SetInitialReportType(kSurveyFeedbackReportType);
    m_menus->PushMenu(kFeedbackMenu);
}

bool KySurveyMenu::IsFeedbackOpen() const { return m_menus != nullptr && m_menus->IsMenuActive(kFeedbackMenu); }
