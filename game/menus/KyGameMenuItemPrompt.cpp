/*
 * Runs a prompt box with up to four answer buttons, for one user or as a vote among the users of a
 * network session. Setup and ApplySettings describe the prompt, OnShow starts it, and Tick moves
 * the intro, text reveal, buttons, votes and countdowns along. Accept, Back and right-pad-left
 * presses put a choice in m_answer and a flag in m_readyState, which Tick also judges. Closing
 * usually fades the box first and then sends m_answer to the listeners, once per showing. OnHide
 * puts the vote options back to their defaults.
 */
#include "game/menus/KyGameMenuItemPrompt.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationStringIds.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyVector3.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
// Menu sounds: 5 select, 6 go back.
constexpr int32_t kSoundSelect = 5;
constexpr int32_t kSoundBack = 6;
// The box inside the prompt's clip, found by the name it was exported under.
constexpr const char* kBoxClip = "ui.prompt.largebox.anim";
// Screen font alignments: 1 lines start at x, 2 lines are centred on x.
constexpr int32_t kAlignStart = 1;
constexpr int32_t kAlignCentre = 2;
// Default label ids: "ksiYes", "ksiNo", "ksiOK", "ksiCancel".
constexpr int32_t kYesId = 2;
constexpr int32_t kNoId = 3;
constexpr int32_t kOkId = 4;
constexpr int32_t kCancelId = 6;
constexpr uint32_t kMenuRPadLeftAction = KyHash::Compute("MenuRPadLeft");
// The No and Cancel labels' widest text.
constexpr float kNoCancelLabelWidth = 156.0f;

// Only a negative id falls back to the default, so 0 counts as a real id. An id without a key name
// gives an empty key, never null.
const char* PromptButtonKey(int32_t id, int32_t fallback)
{
    const char* key = KyLocalizationStringIds::GetKeyName(uint32_t(id >= 0 ? id : fallback));
    return key != nullptr ? key : "";
}
// The buttons appear this many frames before the end of the box's intro.
constexpr uint16_t kButtonLeadFrames = 5;

// Never returns null: a null line becomes an empty text, and an id without a translation (or with
// no localization manager) is shown as the id itself.
const char* PromptLineText(const char* line, bool isId)
{
    if (line == nullptr)
        return "";
    if (!isId)
        return line;
    const KyLocalizationManager* texts = KyLocalizationManager::PeekInstance();
    const char* text = texts != nullptr ? texts->GetString(line) : nullptr;
    return text != nullptr ? text : line;
}
}  // namespace

// All children are created here once and hidden. Showing a prompt only relabels, moves and reveals
// them, so one item can serve many prompts in turn.
KyGameMenuItemPrompt::KyGameMenuItemPrompt(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                           KyMenuManager* menus, float, float)
    : m_users(users), m_link(link), m_menus(menus), m_readyState(users)
{
    SetName("prompt");
    m_rootClip = new KyMenuItemImage("ui.prompt.large");
    m_rootClip->SetVisible(false);
    AddChild(m_rootClip, 0);
    // The rows go by button index: OK, Yes, No, Cancel. The label table in OnShow and the tables
    // in UpdateButtons use the same order and must change together with this one.
    const struct
    {
        uint32_t action;
        const char* label;
        KyMenuItemButtonHelp::TapCallback tap;
    } buttons[kButtonCount] = {
        {KyInputActionNames::kMenuSelect, "ksiOK", &OnAcceptTap},
        {KyInputActionNames::kMenuSelect, "ksiYes", &OnAcceptTap},
        {KyInputActionNames::kMenuBack, "ksiNo", &OnNoTap},
        {KyInputActionNames::kMenuBack, "ksiCancel", &OnCancelTap},
    };
    for (int32_t i = 0; i < kButtonCount; ++i)
    {
        m_buttons[i] = new KyMenuItemButtonHelp(buttons[i].action, 0, nullptr, nullptr);
        m_buttons[i]->SetTextKey(buttons[i].label);
        m_buttons[i]->SetTapCallback(buttons[i].tap, this);
        m_buttons[i]->SetVisible(false);
        AddChild(m_buttons[i], 1);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        m_readyUp[i] = new KyMenuItemImage("ui.readyup");
        m_readyUp[i]->SetVisible(false);
        AddChild(m_readyUp[i], 1);
        m_readyUpGlyphs[i] = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
        m_readyUpGlyphs[i]->SetText("");
        // Each ready-up glyph belongs to the user of its own seat, so that it can follow that
        // user's input rather than a shared one.
        m_readyUpGlyphs[i]->GetGlyph()->SetUser(i);
        m_readyUpGlyphs[i]->SetVisible(false);
        AddChild(m_readyUpGlyphs[i], 1);
    }
    for (KyPlayerSetupTimerMenuItem** countdown : {&m_voteCountdown, &m_dismissCountdown})
    {
        *countdown = new KyPlayerSetupTimerMenuItem();
        (*countdown)->SetVisible(false);
        AddChild(*countdown, 1);
    }
}

KyGameMenuItemPrompt::~KyGameMenuItemPrompt() = default;

// Replaces the whole content of the prompt, including the earlier answer listener. Call it before
// ApplySettings, because the last line here zeroes the dismiss time that ApplySettings sets.
void KyGameMenuItemPrompt::Setup(uint32_t lineCount, const char* const* lines, bool linesAreIds,
                                 AnswerCallback listener, void* listenerTarget, int32_t buttonMode, bool revealText,
                                 bool vote)
{
    m_vote = vote;
    m_linesAreIds = linesAreIds;
    m_answerListeners.Clear();
    if (listener != nullptr)
        m_answerListeners.Add(listener, listenerTarget);
    m_buttonMode = buttonMode;
    // With a Cancel button, Back cancels and No has a button of its own.
    m_buttons[kButtonNo]->GetGlyph()->SetAction(buttonMode == kButtonsYesNoCancel ? kMenuRPadLeftAction
                                                                                  : KyInputActionNames::kMenuBack);
    m_reveal.Clear();
    m_reveal.SetRevealing(revealText);
    m_lineCount = 0;
    // Skipped ids take no slot: the ids "a", "", "b" give two lines with "b" on anchor "line2",
    // while the same three as plain texts keep the gap and put "b" on "line3". Lines beyond
    // kMaxLines are dropped.
    for (uint32_t i = 0; lines != nullptr && i < lineCount && m_lineCount < kMaxLines; ++i)
    {
        const char* text = PromptLineText(lines[i], linesAreIds);
        // An empty key adds nothing; an empty text is an empty line.
        if (linesAreIds && (lines[i] == nullptr || lines[i][0] == '\0'))
            continue;
        m_lines[m_lineCount++] = text;
        // Each line goes into m_lines and m_reveal together, because Render uses one index for
        // both.
        m_reveal.AddLine(text, 0);
    }
    // The timing is worked out after all lines are in, since it depends on the text that was
    // added.
    m_reveal.SetupTiming();
    m_revealDone = !revealText;
    m_remainingDismissTime = 0.0f;
}

// Null brings back the default settings. OnShow reads the kind, labels, colour and intro flags
// from m_settings, so this has to come before it. A negative dismiss time becomes 0, which means
// no dismiss countdown.
void KyGameMenuItemPrompt::ApplySettings(const KyPromptSettings* settings)
{
    m_settings = settings != nullptr ? *settings : m_defaultSettings;
    m_remainingDismissTime = std::max(0.0f, m_settings.dismissTime);
}

// These options hold for one showing, because OnHide resets them; set them again for each vote.
// With remote users present, OnShow turns the start on the first vote on, whatever was passed
// here.
void KyGameMenuItemPrompt::SetVoteOptions(bool startOnFirstVote, int32_t timeoutMode, int32_t mixedAnswer,
                                          bool localUsersOnly, float countdownSeconds)
{
    m_readyState.SetAutoStart(startOnFirstVote);
    m_readyState.m_fillMode = timeoutMode;
    m_readyState.m_localOnly = localUsersOnly;
    m_readyState.SetCountdownLength(countdownSeconds);
    m_mixedAnswer = mixedAnswer;
}

// Only users with a peer id count, so total can be 0 even though local users are active. Local and
// remote always add up to total.
KyGameMenuItemPrompt::SessionUsers KyGameMenuItemPrompt::CountSessionUsers() const
{
    SessionUsers count;
    if (m_users == nullptr)
        return count;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user == nullptr || user->GetPeerId() == nullptr)
            continue;
        ++count.total;
        if (user->IsNetPlayerLocal())
            ++count.local;
        else
            ++count.remote;
    }
    return count;
}

// Also true when a session is active but no active user has a peer id. An accept then closes the
// prompt at once, as there are no session votes to wait for.
bool KyGameMenuItemPrompt::NoPlayersInSession() const
{
    IKyMenuSessionLink* link = m_link != nullptr ? m_link : KyMenuNetRelay::GetSessionLink();
    return link == nullptr || !link->IsNetworkSessionActive() || CountSessionUsers().total == 0;
}

// False for -1, for an empty slot and for a user without a peer id, so such presses are held to
// the same intro rule as local ones.
bool KyGameMenuItemPrompt::IsRemoteSessionUser(int32_t user) const
{
    const KyGameUserBase* u = m_users != nullptr && user >= 0 ? m_users->GetActiveGameUser(user) : nullptr;
    return u != nullptr && u->GetPeerId() != nullptr && !u->IsNetPlayerLocal();
}

// Starts a showing from the content and settings already given. Clearing m_answered and m_closing
// is what lets the same item answer again after an earlier prompt.
void KyGameMenuItemPrompt::OnShow()
{
    m_answered = false;
    m_buttonsShown = false;
    m_closing = false;
    m_closeElapsed = 0.0f;
    m_answer = kAnswerNone;
    m_voteCountdownShown = false;
    if (m_rootClip != nullptr)
    {
        m_rootClip->SetVisible(true);
        m_rootClip->SetAlpha(1.0f);
        if (KyMovieClipObject* clip = m_rootClip->GetClip())
        {
            if (m_settings.skipIntro)
            {
                clip->GotoAndStop(clip->GetFrameCount(), false);
            }
            else
            {
                // The intro plays once and holds its last frame: a looping
                // box would be complete only on that one frame a loop, and a
                // press would rarely count.
                clip->SetPlayMode(KyMovieClipObject::kPlayHoldLastFrame);
                clip->GotoAndPlay(1);
            }
            // The box takes the shape of the prompt's kind.
            KyMovieClipRef box = clip->FindDescendantBySecondName(kBoxClip);
            // The kind is used directly as the frame number, cut to 16 bits. The frame is set
            // before HasVoteSides is asked below, because that looks for marks inside the box.
            box.GotoFrame(uint16_t(m_settings.kind & 0xFFFF), true);
            for (const char* mark : {"voteside1", "voteside2", "voteside3"})
                box.GetChild(mark).GotoFrame(kVoteMarkNone, true);
        }
    }
    const int32_t labels[kButtonCount][2] = {{m_settings.okLabelId, kOkId},
                                             {m_settings.yesLabelId, kYesId},
                                             {m_settings.noLabelId, kNoId},
                                             {m_settings.cancelLabelId, kCancelId}};
    for (int32_t i = 0; i < kButtonCount; ++i)
    {
        // The labels from the constructor are replaced on every showing, so a custom label from
        // the last prompt does not carry over.
        m_buttons[i]->SetTextKey(PromptButtonKey(labels[i][0], labels[i][1]));
        m_buttons[i]->GetLabel()->SetColorTransform(KyColorTransform::FromRGBA32(m_settings.buttonColor));
        m_buttons[i]->SetMaxWidth(i == kButtonNo || i == kButtonCancel ? kNoCancelLabelWidth : 0.0f);
        m_buttons[i]->SetVisible(false);
        m_buttonFade[i] = 0.0f;
    }
    m_readyState.Stop();
    if (CountSessionUsers().remote > 0)
        m_readyState.SetAutoStart(true);
    const SessionUsers users = CountSessionUsers();
    // A box with its own two vote sides shows the votes there, not under it.
    const bool sides = HasVoteSides();
    // Frame 2 marks a taken seat that has not said yes, frame 3 an empty one. In a vote with three
    // session users, seats 0 to 2 get frame 2 and seat 3 gets frame 3; with a single session user,
    // or with vote sides in the box, all four get 3.
    for (int32_t i = 0; i < 4; ++i)
        m_readyUpFrame[i] = m_vote && users.total > 1 && i < users.total && !sides ? 2 : 3;
    UpdateVoteSides();
    m_revealDone = !m_reveal.IsRevealing();
    // Lets a prompt without an intro to wait for count its buttons as due right away. They still
    // become visible only in UpdateButtons on the next Tick.
    UpdateIntro();
}

// Restores the vote options as well as the state, so the next prompt starts from fill mode 1, a 10
// second countdown and no start on the first vote. The answer listeners are not called from here.
void KyGameMenuItemPrompt::OnHide()
{
    m_reveal.Clear();
    m_lineCount = 0;
    m_readyState.Stop();
    m_readyState.SetAutoStart(false);
    m_readyState.m_fillMode = 1;
    m_readyState.m_localOnly = false;
    m_readyState.SetCountdownLength(10.0f);
    m_mixedAnswer = kAnswerNone;
    m_remainingDismissTime = 0.0f;
    m_buttonsShown = false;
    m_voteCountdownShown = false;
}

bool KyGameMenuItemPrompt::IsIntroComplete() const
{
    if (m_settings.ignoreIntro || m_settings.skipIntro)
        return true;
    const KyMovieClipObject* clip = m_rootClip != nullptr ? m_rootClip->GetClip() : nullptr;
    // Without the box there is no intro to wait for.
    if (clip == nullptr || clip->GetFrameCount() <= 1)
        return true;
    // Frames count from 1, so the last frame equals the frame count. This works because OnShow
    // makes the clip hold that frame instead of looping.
    return clip->GetCurrentFrame() >= clip->GetFrameCount();
}

// The first test says that this prompt reveals its text at all, the second that the reveal is
// still going on.
bool KyGameMenuItemPrompt::IsRevealing() const { return m_reveal.IsRevealing() && !m_revealDone; }

// With an intro of 30 frames the buttons are due from frame 25, while IsIntroComplete holds only
// from frame 30. In between, the buttons can be seen fading in but an ordinary local press does
// not count yet. Without a clip, end is 0 and the buttons are due at once.
void KyGameMenuItemPrompt::UpdateIntro()
{
    if (m_buttonsShown)
        return;
    const KyMovieClipObject* clip = m_rootClip != nullptr ? m_rootClip->GetClip() : nullptr;
    const uint16_t end = clip != nullptr ? clip->GetFrameCount() : 0;
    const uint16_t current = clip != nullptr ? clip->GetCurrentFrame() : 0;
    if (m_settings.ignoreIntro || m_settings.skipIntro || end < 6 || current + kButtonLeadFrames >= end)
        ShowButtons();
}

void KyGameMenuItemPrompt::ShowButtons()
{
    // In a prompt without buttons this stays false, so UpdateIntro asks again on each tick and
    // nothing is ever shown.
    m_buttonsShown = m_buttonMode != kButtonsNone;
}

// The countdown item follows the ready state's timer, which the first vote
// started when remote users take part.
void KyGameMenuItemPrompt::ShowVoteCountdown() { m_voteCountdownShown = true; }

// User -1 stands for no particular user: no flag is recorded, but the press counts as a change, so
// the sound plays and the caller returns true. For a real user, changed is false when the same
// vote is repeated.
void KyGameMenuItemPrompt::SetUserFlag(int32_t user, int32_t value, bool& changed)
{
    if (user == -1)
    {
        changed = true;
        return;
    }
    const int32_t previous = user >= 0 && user < KyGameMenuReadyTimer::kSlotCount ? m_readyState.GetValue(user) : 0;
    m_readyState.SetReadyFlag(user, value);
    changed = previous != value;
}

void KyGameMenuItemPrompt::PlayAnswerSound(int32_t sound) const
{
    if (m_settings.playAnswerSound)
        KyMenuUtils::PlayMenuSound(sound);
}

// True means the press was used up by completing the text, and the caller must return without
// treating it as an answer.
bool KyGameMenuItemPrompt::FinishRevealFor(int32_t user)
{
    // A local user's press while the lines appear shows them whole.
    if (!IsRevealing() || !(user == -1 || KyGameMenuUtils::IsLocalNetworkUser(m_users, user) || NoPlayersInSession()))
        return false;
    // A step longer than the whole reveal carries it past its end in one update, whatever time has
    // already passed.
    m_reveal.Update(m_reveal.GetTotalTime() + 1.0f);
    m_revealDone = true;
    return true;
}

// Shared by Back and right pad left, which differ only in the sound. Without a vote one No closes
// the prompt; in a vote it stays open until every user has flag 2 or DecideVotes settles it.
bool KyGameMenuItemPrompt::RecordNoVote(int32_t user, int32_t sound)
{
    KyGameMenuUtils::ClearUserMenuInput(m_users, user);
    bool changed = false;
    SetUserFlag(user, 2, changed);
    if (m_vote && CountSessionUsers().remote > 0)
        ShowVoteCountdown();
    if (!m_vote || m_readyState.AllUsersHave(2))
        Close();
    if (changed)
        PlayAnswerSound(sound);
    // The ready-up mark goes back to frame 2, the same as for a seat that has not voted, so a No
    // takes away an earlier yes mark.
    if (user >= 0 && user < 4)
        m_readyUpFrame[user] = 2;
    return changed;
}

// The checks run in a fixed order: a disabled OK is refused before it can finish the reveal, and a
// press that finishes the reveal never answers as well. Neither showButtons nor the button fade is
// looked at, so a prompt with hidden buttons can still be accepted.
bool KyGameMenuItemPrompt::OnAcceptSelection(int32_t user)
{
    if (m_buttonMode == kButtonsNone || m_closing)
        return false;
    if (m_buttonMode == kButtonsOk && m_settings.okEnabled != nullptr && !m_settings.okEnabled(m_settings.okEnabledContext))
        return false;
    // The first press of a local user shows the whole text.
    if (FinishRevealFor(user))
        return true;
    if (IsIntroComplete())
    {
        m_answer = m_buttonMode >= kButtonsOk && m_buttonMode <= kButtonsYesNoCancel ? kAnswerAccept : kAnswerNone;
        // The vote listener hears each counted press, repeats included, before the flag is
        // recorded.
        if (m_vote && m_voteListener != nullptr)
            m_voteListener(m_voteTarget, user, kActionAccept);
    }
    else if (!IsRemoteSessionUser(user))
    {
        // Only users who are not remote are held back by the intro, since the frame tested is the
        // one on this machine. A remote user's press goes on to be recorded.
        return false;
    }
    KyGameMenuUtils::ClearUserMenuInput(m_users, user);
    if (NoPlayersInSession())
    {
        Close();
        PlayAnswerSound(kSoundSelect);
        return true;
    }
    if (user >= 0 && user < 4)
        m_readyUpFrame[user] = 1;
    bool changed = false;
    SetUserFlag(user, 1, changed);
    const SessionUsers users = CountSessionUsers();
    if (m_vote && (users.remote > 0 || (m_readyState.m_localOnly && users.local > 1)))
        ShowVoteCountdown();
    // Take a vote of two session users: the first accept changes flag 0 to 1 and returns true with
    // the prompt still open. The same user's second accept changes nothing, makes no sound and
    // returns false. Once the other user also has 1, the prompt closes.
    if (!m_vote || m_readyState.AllUsersHave(1))
    {
        m_voteCountdownShown = false;
        Close();
    }
    if (changed)
        PlayAnswerSound(kSoundSelect);
    return changed;
}

bool KyGameMenuItemPrompt::OnBack(int32_t user)
{
    // User -1 passes this test, so a Back that belongs to no particular user still works when
    // keyboard users are refused.
    if (m_settings.ignoreKeyboardBack && user >= 0 && m_users != nullptr)
    {
        const KyGameUserBase* u = m_users->GetActiveGameUser(user);
        if (u != nullptr && u->GetInputTypeFilter() == 2)
            return false;
    }
    if (m_closing)
        return false;
    // Cancel comes before the intro check, so it works from the first frame. Back also never
    // completes the text reveal, unlike accept and right pad left.
    if (m_buttonMode == kButtonsYesNoCancel)
    {
        // Cancel answers for everybody: no vote is recorded.
        m_answer = kAnswerCancel;
        Close();
        return true;
    }
    if (m_buttonMode != kButtonsYesNo)
        return false;
    // With noAtOnce set, a No counts while the intro is still playing; otherwise a local Back is
    // ignored until the last frame.
    if (m_settings.noAtOnce || IsIntroComplete())
    {
        m_answer = kAnswerNo;
        if (m_vote && m_voteListener != nullptr)
            m_voteListener(m_voteTarget, user, kActionBack);
    }
    else if (!IsRemoteSessionUser(user))
    {
        return false;
    }
    return RecordNoVote(user, kSoundBack);
}

// The No of a prompt that also has Cancel, where Back is already taken. In the other button modes
// it does nothing, because No is on Back there.
bool KyGameMenuItemPrompt::OnRPadLeft(int32_t user)
{
    if (m_buttonMode != kButtonsYesNoCancel || m_closing)
        return false;
    if (FinishRevealFor(user))
        return true;
    if (IsIntroComplete())
    {
        m_answer = kAnswerNo;
        if (m_vote && m_voteListener != nullptr)
            m_voteListener(m_voteTarget, user, kActionNo);
    }
    else if (!IsRemoteSessionUser(user))
    {
        return false;
    }
    return RecordNoVote(user, kSoundSelect);
}

// Settles a vote from the flags, including those set by a timeout rather than by a press. An
// answer the button mode does not offer becomes kAnswerNone.
bool KyGameMenuItemPrompt::DecideVotes()
{
    if (!m_vote || m_closing || m_answered)
        return false;
    const bool modeAnswers = m_buttonMode >= kButtonsOk && m_buttonMode <= kButtonsYesNoCancel;
    if (m_readyState.AllUsersHave(1))
        m_answer = modeAnswers ? kAnswerAccept : kAnswerNone;
    else if (m_readyState.AllUsersHave(2))
        m_answer = m_buttonMode == kButtonsYesNo || m_buttonMode == kButtonsYesNoCancel ? kAnswerNo : kAnswerNone;
    else if (m_readyState.AllUsersReady())
        m_answer = m_mixedAnswer;
    else
        return false;
    m_voteCountdownShown = false;
    Close();
    return true;
}

// Cancels only while nobody has chosen: once a press has set m_answer, even in a vote still
// running, this returns false and the choice stands.
bool KyGameMenuItemPrompt::Dismiss()
{
    if (m_answer != kAnswerNone || m_answered)
        return false;
    m_answer = kAnswerCancel;
    Close();
    return true;
}

// Answers at once without a fade. It also works during the fade, where it replaces the answer that
// was about to be sent; after the listeners have been told it is refused.
bool KyGameMenuItemPrompt::AnswerWith(int32_t answer)
{
    if (m_answered)
        return false;
    m_answer = answer;
    m_closing = true;
    NotifyAnswer();
    return true;
}

// Keeps m_answer as it is, so the answer must be set first; a second call changes nothing. With
// skipIntro the listeners run inside this call, and the callers go on using the prompt afterwards,
// so a listener must not destroy it.
void KyGameMenuItemPrompt::Close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_closeElapsed = 0.0f;
    if (m_settings.skipIntro)
        NotifyAnswer();
}

void KyGameMenuItemPrompt::NotifyAnswer()
{
    if (m_answered)
        return;
    // Set before the listeners run, so that one which calls back into the prompt cannot cause a
    // second answer.
    m_answered = true;
    m_answerListeners.Invoke(m_answer);
}

// Votes are judged first and the visuals updated last, so a prompt that starts to close in this
// tick hides its buttons and begins its fade in the same tick.
void KyGameMenuItemPrompt::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    DecideVotes();
    // The dismiss countdown yields to a running vote countdown.
    KySmartPointer<KyGameTimer> timer = m_readyState.GetTimer();
    // The dismiss time is cleared, not paused: it does not resume if the vote timer stops later.
    if (timer && timer->IsRunning())
        m_remainingDismissTime = 0.0f;
    if (m_remainingDismissTime > 0.0f && !m_closing)
    {
        m_remainingDismissTime -= dt;
        if (m_remainingDismissTime <= 0.0f)
        {
            m_remainingDismissTime = 0.0f;
            // In a vote a timeout speaks only for the local users, as a yes, and DecideVotes
            // judges the flags on the next tick. Without a vote the prompt closes with m_answer as
            // it stands.
            if (m_vote)
                m_readyState.SetLocalUsersValue(1);
            else
                Close();
        }
    }
    if (m_reveal.IsRevealing() && !m_revealDone)
        m_revealDone = m_reveal.Update(dt);
    UpdateIntro();
    UpdateButtons(dt);
    UpdateReadyUps();
    UpdateVoteSides();
    UpdateCountdowns();
    if (m_closing && !m_answered)
    {
        m_closeElapsed += dt;
        // The last step can go past kCloseSeconds, so the alpha is kept from dropping below 0.
        if (m_rootClip != nullptr)
            m_rootClip->SetAlpha(std::max(0.0f, 1.0f - m_closeElapsed / kCloseSeconds));
        if (m_closeElapsed >= kCloseSeconds)
            NotifyAnswer();
    }
}

// The clip supplies only the places of the lines; the text is drawn here after the children, and
// so over the box. A line whose anchor is missing from the box is left out.
void KyGameMenuItemPrompt::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuItem::Render(renderer, context);
    KyMovieClipObject* clip = m_rootClip != nullptr && IsVisible() ? m_rootClip->GetClip() : nullptr;
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (clip == nullptr || fonts == nullptr || renderer == nullptr || context == nullptr)
        return;
    const KyMovieClipRef box = clip->FindDescendantBySecondName(kBoxClip);
    const KyMovieClipRef lines =
        m_settings.linesClip.IsEmpty() ? box : box.FindDescendant(m_settings.linesClip.CStr());
    for (int32_t i = 0; i < m_lineCount; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "line%d", i + 1);
        const KyMovieClipRef anchor = lines.GetChild(name);
        if (!anchor.IsValid())
            continue;
        Math::KyVector3 at;
        anchor.GetWorldPosition(at);
        const char* text = IsRevealing() ? m_reveal.GetShownText(uint32_t(i)) : m_lines[i].CStr();
        if (text[0] != '\0')
            fonts->DrawFontTextUtf8(renderer, context, at.x, at.y, 1.0f, 1.0f, m_font, m_settings.textColor, text,
                                    kAlignCentre);
    }
}

// Places and fades the buttons by the anchors in the box on each tick, so they follow the box
// while it is animated.
void KyGameMenuItemPrompt::UpdateButtons(float dt)
{
    const bool yesNo = m_buttonMode == kButtonsYesNo || m_buttonMode == kButtonsYesNoCancel;
    const bool wanted[kButtonCount] = {m_buttonMode == kButtonsOk, yesNo, yesNo, m_buttonMode == kButtonsYesNoCancel};
    const bool show = m_buttonsShown && m_settings.showButtons && !m_closing;
    KyMovieClipObject* clip = m_rootClip != nullptr ? m_rootClip->GetClip() : nullptr;
    const KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kBoxClip) : KyMovieClipRef();
    const Math::KyVector3 origin = GetWorldPosition();
    // OK and Yes share an anchor, which works because no button mode wants both.
    const char* const anchors[kButtonCount][2] = {
        {"yes", "yestext"}, {"yes", "yestext"}, {"no", "notext"}, {"cancel", "canceltext"}};
    const bool okEnabled = m_settings.okEnabled == nullptr || m_settings.okEnabled(m_settings.okEnabledContext);
    for (int32_t i = 0; i < kButtonCount; ++i)
    {
        KyMenuItemButtonHelp* button = m_buttons[i];
        if (!show || !wanted[i])
        {
            button->SetVisible(false);
            // A hidden button loses its fade, so it comes in from 0 when it is next shown.
            m_buttonFade[i] = 0.0f;
            continue;
        }
        const KyMovieClipRef at = box.IsValid() ? box.GetChild(anchors[i][0]) : KyMovieClipRef();
        const KyMovieClipRef text = box.IsValid() ? box.GetChild(anchors[i][1]) : KyMovieClipRef();
        if (at.IsValid())
        {
            Math::KyVector3 place;
            at.GetWorldPosition(place);
            // Anchors are in world space, while a button is placed relative to the prompt and its
            // label relative to the button. With the prompt at x 100, the anchor at 340 and the
            // text at 380, the button goes to 240 and its label to 40.
            button->SetPosition(place.x - origin.x, place.y - origin.y);
            if (text.IsValid())
            {
                Math::KyVector3 label;
                text.GetWorldPosition(label);
                button->GetLabel()->SetPosition(label.x - place.x, label.y - place.y);
            }
        }
        button->SetVisible(true);
        m_buttonFade[i] = m_settings.ignoreIntro ? 1.0f : std::min(1.0f, m_buttonFade[i] + dt / kButtonFadeSeconds);
        float alpha = m_buttonFade[i];
        // No at once: Yes stands back while No is the one to take.
        if (i == kButtonYes && m_settings.noAtOnce)
            alpha = std::min(alpha, 0.25f);
        if (i == kButtonOk && !okEnabled)
            alpha *= 0.5f;
        button->SetAlpha(alpha);
    }
}

bool KyGameMenuItemPrompt::OnAcceptTap(void* self, int32_t user)
{
    return static_cast<KyGameMenuItemPrompt*>(self)->OnAcceptSelection(user);
}

// The No button sits on a different action when there is a Cancel button. Sending its tap to
// OnBack in that mode would cancel instead of saying no.
bool KyGameMenuItemPrompt::OnNoTap(void* self, int32_t user)
{
    auto* prompt = static_cast<KyGameMenuItemPrompt*>(self);
    return prompt->m_buttonMode == kButtonsYesNoCancel ? prompt->OnRPadLeft(user) : prompt->OnBack(user);
}

bool KyGameMenuItemPrompt::OnCancelTap(void* self, int32_t user)
{
    return static_cast<KyGameMenuItemPrompt*>(self)->OnBack(user);
}

// Ready-up marks appear only in a vote with more than one session user, and only once the buttons
// are due. If the box has no anchor for a seat, its mark stays visible where it was last placed.
void KyGameMenuItemPrompt::UpdateReadyUps()
{
    const bool votes = m_buttonsShown && !m_closing && m_vote && CountSessionUsers().total > 1;
    KyMovieClipObject* clip = m_rootClip != nullptr ? m_rootClip->GetClip() : nullptr;
    const KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kBoxClip) : KyMovieClipRef();
    const Math::KyVector3 origin = GetWorldPosition();
    for (int32_t i = 0; i < 4; ++i)
    {
        // Frame 3: nobody in that seat.
        const bool shown = votes && m_readyUpFrame[i] != 3;
        m_readyUp[i]->SetVisible(shown);
        m_readyUpGlyphs[i]->SetVisible(shown);
        if (!shown)
            continue;
        KyMovieClipObject* mark = m_readyUp[i]->GetClip();
        if (mark != nullptr)
            mark->GotoAndStop(uint16_t(m_readyUpFrame[i]), false);
        char name[16];
        std::snprintf(name, sizeof(name), "p%dready", i + 1);
        const KyMovieClipRef at = box.IsValid() ? box.GetChild(name) : KyMovieClipRef();
        if (!at.IsValid())
            continue;
        Math::KyVector3 place;
        at.GetWorldPosition(place);
        m_readyUp[i]->SetPosition(place.x - origin.x, place.y - origin.y);
        const KyMovieClipRef button = mark != nullptr ? mark->GetChildByName("button") : KyMovieClipRef();
        Math::KyVector3 glyph = place;
        // The glyph goes to the mark's own "button" child, read after the mark's frame is set;
        // without that child it sits on the mark itself.
        if (button.IsValid())
            button.GetWorldPosition(glyph);
        m_readyUpGlyphs[i]->SetPosition(glyph.x - origin.x, glyph.y - origin.y);
    }
}

// Needs a vote with a No to choose and both of the first two marks in the box; "voteside3" is not
// required.
bool KyGameMenuItemPrompt::HasVoteSides() const
{
    KyMovieClipObject* clip = m_rootClip != nullptr ? m_rootClip->GetClip() : nullptr;
    const KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kBoxClip) : KyMovieClipRef();
    return box.IsValid() && m_vote && (m_buttonMode == kButtonsYesNo || m_buttonMode == kButtonsYesNoCancel) &&
           box.GetChild("voteside1").IsValid() && box.GetChild("voteside2").IsValid();
}

// The box's vote marks: "voteside1" shows which of the first two session
// users said yes (frame 1 the first, 2 the second, 3 both), "voteside2" who
// said no; frame 4 shows nobody, and a prompt without vote sides keeps all
// three marks on it.
void KyGameMenuItemPrompt::UpdateVoteSides()
{
    KyMovieClipObject* clip = m_rootClip != nullptr ? m_rootClip->GetClip() : nullptr;
    const KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kBoxClip) : KyMovieClipRef();
    if (!box.IsValid())
        return;
    uint16_t frames[3] = {4, 4, 4};
    if (HasVoteSides() && m_users != nullptr)
    {
        int32_t yes = 0, no = 0, seen = 0;
        for (int32_t i = 0; i < m_users->GetUserCount() && seen < 2; ++i)
        {
            const KyGameUserBase* user = m_users->GetActiveGameUser(i);
            if (user == nullptr || user->GetPeerId() == nullptr)
                continue;
            // The flag is read by user slot, while the bit goes by order among session users. If
            // slots 0 and 2 are in the session and slot 2 says no, seen is 1 and no becomes 2, so
            // "voteside2" shows frame 2 and "voteside1", with no yes, shows frame 4.
            const int32_t flag = m_readyState.GetValue(i);
            yes |= flag == 1 ? 1 << seen : 0;
            no |= flag == 2 ? 1 << seen : 0;
            ++seen;
        }
        frames[0] = uint16_t(yes == 0 ? 4 : yes);
        frames[1] = uint16_t(no == 0 ? 4 : no);
    }
    const char* const names[3] = {"voteside1", "voteside2", "voteside3"};
    for (int32_t i = 0; i < 3; ++i)
        box.GetChild(names[i]).GotoFrame(frames[i], true);
}

// Both countdown items only display time kept elsewhere: the ready state's timer for the vote and
// m_remainingDismissTime for the dismissal. A vote countdown that was asked for stays hidden until
// that timer runs.
void KyGameMenuItemPrompt::UpdateCountdowns()
{
    KySmartPointer<KyGameTimer> timer = m_readyState.GetTimer();
    const bool vote = m_voteCountdownShown && !m_closing && timer && timer->IsRunning();
    const bool dismiss = !m_closing && m_remainingDismissTime > 0.0f;
    KyMovieClipObject* clip = m_rootClip != nullptr ? m_rootClip->GetClip() : nullptr;
    const KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kBoxClip) : KyMovieClipRef();
    const Math::KyVector3 origin = GetWorldPosition();
    const struct
    {
        KyPlayerSetupTimerMenuItem* item;
        bool shown;
        float total;
        float remaining;
        const char* anchor;
    } countdowns[] = {
        {m_voteCountdown, vote, timer ? timer->GetPeriod() : 0.0f, timer ? timer->GetRemaining() : 0.0f, "afktimer"},
        {m_dismissCountdown, dismiss, m_settings.dismissTime, m_remainingDismissTime, "dismisstimer"},
    };
    for (const auto& countdown : countdowns)
    {
        countdown.item->SetVisible(countdown.shown);
        if (!countdown.shown)
        {
            // Resetting the hidden item lets the next countdown set its own full time instead of
            // keeping the last one's.
            countdown.item->Reset();
            continue;
        }
        // The owner's clock counts; the item shows it.
        if (!countdown.item->IsActive())
            countdown.item->SetTime(std::max(countdown.total, countdown.remaining));
        // Pausing stops the item from counting by itself, which would otherwise compete with the
        // remaining time written on each tick.
        countdown.item->Pause();
        countdown.item->SetRemainingTime(countdown.remaining);
        const KyMovieClipRef at = box.IsValid() ? box.GetChild(countdown.anchor) : KyMovieClipRef();
        if (!at.IsValid())
            continue;
        Math::KyVector3 place;
        at.GetWorldPosition(place);
        countdown.item->SetPosition(place.x - origin.x, place.y - origin.y);
    }
}

