#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuTextReveal.h"
#include "game/mission/hud/IKyPromptBox.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuManager;
class KyPlayerSetupTimerMenuItem;

// The question box inside the prompt menu: lines (optionally revealed
// character by character), the buttons of a button mode, and one answer from
// the users' accept, back and No actions. In a vote every counted user of the
// session answers; each answer is that user's vote, reported to the vote
// listener (which passes it to the peers), and the prompt closes when all
// agree, when everybody has voted (the mixed answer) or when the countdown
// fills the missing votes. Every peer decides from the same votes.
class KyGameMenuItemPrompt : public KyMenuItem
{
public:
    enum Answer : int32_t
    {
        kAnswerNone = -1,
        kAnswerAccept = 0,
        kAnswerCancel = 1,
        kAnswerNo = 2,
    };
    enum ButtonMode : int32_t
    {
        kButtonsNone = -1,
        kButtonsOk = 0,
        kButtonsYesNo = 1,
        kButtonsYesNoCancel = 2,
    };
    // The menu action codes a vote travels as (message 4).
    static constexpr int32_t kActionAccept = 0;
    static constexpr int32_t kActionBack = 2;
    static constexpr int32_t kActionNo = 8;
    // The buttons under the lines: a glyph of the input that answers and its label.
    enum Button : int32_t
    {
        kButtonOk,
        kButtonYes,
        kButtonNo,
        kButtonCancel,
        kButtonCount,
    };
    // Length of the closing fade of the box.
    static constexpr float kCloseSeconds = 0.25f;
    // Length of a button's fade in once the box has grown in.
    static constexpr float kButtonFadeSeconds = 1.0f / 6.0f;

    using AnswerCallback = KyCallbackList<int32_t>::Callback;
    using VoteCallback = void (*)(void* target, int32_t user, int32_t action);

    KyGameMenuItemPrompt(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus, float width,
                         float height);
    ~KyGameMenuItemPrompt() override;

    void Setup(uint32_t lineCount, const char* const* lines, bool linesAreIds, AnswerCallback listener,
               void* listenerTarget, int32_t buttonMode, bool revealText, bool vote);
    // Null: the defaults.
    void ApplySettings(const KyPromptSettings* settings);
    // Time-out modes: 0 missing votes become No, 2 the majority (a tie No),
    // 3 the majority (a tie accept), any other missing votes become accept.
    // A negative length means 10 s.
    void SetVoteOptions(bool startOnFirstVote, int32_t timeoutMode, int32_t mixedAnswer, bool localUsersOnly,
                        float countdownSeconds);
    void SetVote(bool vote) { m_vote = vote; }
    void SetVoteListener(VoteCallback listener, void* target)
    {
        m_voteListener = listener;
        m_voteTarget = target;
    }
    void OnShow();
    void OnHide();
    // Closes with answer 1 unless an answer is set; true when it did.
    bool Dismiss();
    // Closes with the given answer as the program's own choice.
    bool AnswerWith(int32_t answer);
    // Plays the closing fade (at once with skip intro), then notifies the listeners.
    virtual void Close();
    void NotifyAnswer();

    void Tick(float dt) override;
    // The box, the lines at its "line1".. anchors, then the shown buttons.
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnRPadLeft(int32_t user) override;

    int32_t GetAnswer() const { return m_answer; }
    bool IsAnswered() const { return m_answered; }
    bool IsClosing() const { return m_closing; }
    bool AreButtonsShown() const { return m_buttonsShown; }
    bool IsIntroComplete() const;
    bool IsRevealing() const;
    bool IsVote() const { return m_vote; }
    int32_t GetButtonMode() const { return m_buttonMode; }
    int32_t GetMixedAnswer() const { return m_mixedAnswer; }
    const KyPromptSettings& GetSettings() const { return m_settings; }
    uint32_t GetLineCount() const { return uint32_t(m_lineCount); }
    const char* GetLine(uint32_t line) const { return line < uint32_t(m_lineCount) ? m_lines[line].CStr() : ""; }
    const char* GetShownLine(uint32_t line) const { return m_reveal.GetShownText(line); }
    int32_t GetVote(int32_t user) const { return m_readyState.GetValue(user); }
    bool IsVoteCountdownShown() const { return m_voteCountdownShown; }
    float GetRemainingDismissTime() const { return m_remainingDismissTime; }
    KyMenuItemImage* GetRootClipItem() const { return m_rootClip; }
    // The vote marks' frame that shows no vote.
    static constexpr uint16_t kVoteMarkNone = 4;
    // The players' marks under a prompt everybody answers ("ui.readyup"), one a seat.
    KyMenuItemImage* GetReadyUpClip(int32_t player) const { return player >= 0 && player < 4 ? m_readyUp[player] : nullptr; }
    // The vote's countdown at "afktimer" and the time left before the prompt
    // answers by itself at "dismisstimer".
    KyPlayerSetupTimerMenuItem* GetVoteCountdown() const { return m_voteCountdown; }
    KyPlayerSetupTimerMenuItem* GetDismissCountdown() const { return m_dismissCountdown; }
    KyMenuItemButtonHelp* GetButton(int32_t button) const
    {
        return button >= 0 && button < kButtonCount ? m_buttons[button] : nullptr;
    }
    // 1 vote accepted, 2 voted No or waiting, 3 not in use (frame of the ready-up clip).
    int32_t GetReadyUpFrame(int32_t player) const { return player >= 0 && player < 4 ? m_readyUpFrame[player] : 0; }

    static constexpr int32_t kMaxLines = 8;

private:
    struct SessionUsers
    {
        int32_t total = 0;
        int32_t local = 0;
        int32_t remote = 0;
    };
    SessionUsers CountSessionUsers() const;
    bool NoPlayersInSession() const;
    bool IsRemoteSessionUser(int32_t user) const;
    // The votes decide; true when they closed the prompt.
    bool DecideVotes();
    void ShowVoteCountdown();
    void ShowButtons();
    void SetUserFlag(int32_t user, int32_t value, bool& changed);
    void PlayAnswerSound(int32_t sound) const;
    // Finishes the reveal for a local user's press; true when it did.
    bool FinishRevealFor(int32_t user);
    // The user's No (or Back) vote: flag 2, the countdown, closing when all agree.
    bool RecordNoVote(int32_t user, int32_t sound);
    void UpdateIntro();
    // The buttons of the button mode at the box's "yes", "no" and "cancel",
    // their labels at "yestext", "notext" and "canceltext", fading in.
    void UpdateButtons(float dt);
    // The seats' marks at the box's "p1ready".."p4ready" while a vote of
    // more than one session user runs, each with the glyph of the input that answers.
    void UpdateReadyUps();
    bool HasVoteSides() const;
    void UpdateVoteSides();
    void UpdateCountdowns();

    static bool OnAcceptTap(void* self, int32_t user);
    static bool OnNoTap(void* self, int32_t user);
    static bool OnCancelTap(void* self, int32_t user);

    KyCallbackList<int32_t> m_answerListeners;
    VoteCallback m_voteListener = nullptr;
    void* m_voteTarget = nullptr;
    KyGameUserManagerBase* m_users;
    IKyMenuSessionLink* m_link;
    KyMenuManager* m_menus;
    KyMenuItemImage* m_rootClip = nullptr;
    KyMenuItemButtonHelp* m_buttons[kButtonCount] = {};
    float m_buttonFade[kButtonCount] = {};
    KyMenuItemImage* m_readyUp[4] = {};
    KyMenuItemButtonHelp* m_readyUpGlyphs[4] = {};
    KyPlayerSetupTimerMenuItem* m_voteCountdown = nullptr;
    KyPlayerSetupTimerMenuItem* m_dismissCountdown = nullptr;
    KyPromptSettings m_settings;
    const KyPromptSettings m_defaultSettings;
    KyGameMenuReadyTimer::ReadyState m_readyState;
    KyMenuTextReveal m_reveal;
    KyStringFixed<0> m_lines[kMaxLines];
    int32_t m_lineCount = 0;
    int32_t m_font = 0;
    int32_t m_answer = kAnswerNone;
    int32_t m_buttonMode = kButtonsOk;
    int32_t m_mixedAnswer = kAnswerCancel;
    int32_t m_readyUpFrame[4] = {3, 3, 3, 3};
    float m_remainingDismissTime = 0.0f;
    float m_closeElapsed = 0.0f;
    bool m_linesAreIds = false;
    bool m_vote = false;
    bool m_answered = false;
    bool m_buttonsShown = false;
    bool m_closing = false;
    bool m_revealDone = true;
    bool m_voteCountdownShown = false;
};
