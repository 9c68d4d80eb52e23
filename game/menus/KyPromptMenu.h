#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"
#include "game/menus/KyGameMenuItemPrompt.h"

class IKyMenuSessionLink;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyInputDevice;
class KyMenuManager;

// The game's modal question box, registered under several names ("PromptMenu",
// "ErrorPromptMenu", "AcceptGameInvite", "ErrorSignedOutMenu",
// "OptionsPromptMenu", "HighPriorityErrorPromptMenu"). A caller finds it by
// name, calls SetupPrompt with the lines, a button mode and an answer
// callback, then Show with a settings record. When the prompt item has its
// answer the menu removes itself and calls the callback with the answer:
// 0 accept (OK, Yes), 1 cancel (Cancel, Back in button mode 2, a
// dismissal), 2 No, -1 none. In a vote each local user's answer travels to
// the peers as a menu action (message 4) and every peer decides from the
// same votes.
class KyPromptMenu : public KyMenuBase, public IKyPromptBox
{
public:
    using Answer = IKyPromptBox::Answer;
    static constexpr int32_t kMaxLines = KyGameMenuItemPrompt::kMaxLines;

    KyPromptMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnRPadLeft(int32_t user) override;
    bool CloseIfOnTop() override;
    bool AllowsPause() override { return m_allowsPause; }

    // Lines are localisation keys when linesAreIds (an empty key adds no
    // line), else texts. Button mode: -1 none, 0 OK, 1 Yes and No, 2 Yes, No
    // and Cancel. Vote: every session user answers. Sets input mode 2.
    void SetupPrompt(uint32_t count, const char* const* lines, bool linesAreIds, Answer answer, void* invoker,
                     int32_t buttonMode, bool revealText, bool vote);
    // Texts as they stand, no reveal, the vote as set by SetMultiUser.
    void SetupPrompt(int32_t count, const char* const* lines, Answer answer, void* invoker,
                     int32_t buttonMode) override
    {
        SetupPrompt(uint32_t(count < 0 ? 0 : count), lines, false, answer, invoker, buttonMode, false, m_multiUser);
    }
    // Input mode 1 also points the button glyphs at the controlling user.
    void SetInputMode(int32_t mode) { KyMenuBase::SetInputMode(mode); }
    // The prompt is a vote of every session user.
    void SetMultiUser(bool multiUser) override
    {
        m_multiUser = multiUser;
        m_item->SetVote(multiUser);
    }
    bool IsMultiUser() const { return m_item->IsVote(); }
    // An invoker that goes away takes its answer with it.
    void ForgetInvoker(const void* invoker) override
    {
        if (invoker != nullptr && m_invoker == invoker)
        {
            m_answer = nullptr;
            m_invoker = nullptr;
        }
    }
    int32_t GetPromptInputMode() const { return GetInputMode(); }
    // After SetupPrompt.
    void SetVoteOptions(bool startCountdownOnFirstVote, int32_t timeoutMode, int32_t mixedAnswer, bool localUsersOnly,
                        float countdownSeconds)
    {
        m_item->SetVoteOptions(startCountdownOnFirstVote, timeoutMode, mixedAnswer, localUsersOnly, countdownSeconds);
    }
    void SetVoteOptions(const KyPromptVoteOptions& options) override
    {
        SetVoteOptions(options.startCountdownOnFirstVote, options.timeoutMode, options.mixedAnswer,
                       options.localUsersOnly, options.countdownSeconds);
    }
    // Pushes the menu under its name with a copy of the settings (null: the
    // defaults). False when that menu is already open or the push did not
    // open it, so a caller never waits for an answer that cannot come.
    bool Show(const KyPromptSettings* settings, const char* name);
    bool Show(const KyPromptSettings& settings, const char* name) override { return Show(&settings, name); }
    // Answers 1 when the prompt is the top menu; false otherwise.
    bool DismissIfOnTop();
    // The program's own answer: the prompt closes at once and the answer runs.
    void AnswerPrompt(int32_t choice);

    // For drivers with nobody at the controls (the game-flow test driver):
    // every showing answers accept on its first tick once OK is enabled.
    void SetAnswerOnFirstTick(bool on) { m_answerOnFirstTick = on; }
    // A run without a window has nobody to close a prompt: while this is on,
    // each error prompt ("ErrorPromptMenu", "HighPriorityErrorPromptMenu",
    // "ErrorSignedOutMenu") that shows is logged with its lines and answered
    // with its default (accept, its first button) once OK is enabled, and the
    // run goes on. Off by default; the program turns it on for a headless run.
    static void SetUnattendedErrorPrompts(bool on) { s_unattendedErrorPrompts = on; }
    static bool IsUnattendedErrorPrompt(const char* name);

    int32_t GetLineCount() const { return int32_t(m_item->GetLineCount()); }
    const char* GetLine(int32_t index) const { return m_item->GetLine(uint32_t(index)); }
    int32_t GetButtonMode() const { return m_item->GetButtonMode(); }
    const KyPromptSettings& GetSettings() const { return m_item->GetSettings(); }
    KyGameMenuItemPrompt* GetItem() const { return m_item; }

private:
    static void OnItemAnswer(void* self, int32_t answer);
    static void OnItemVote(void* self, int32_t user, int32_t action);
    void PlaceRoot();

    KyMenuManager* m_menus;
    KyGameMenuItemPrompt* m_item;
    Answer m_answer = nullptr;
    void* m_invoker = nullptr;
    bool m_allowsPause = true;
    bool m_multiUser = false;
    bool m_answerOnFirstTick = false;
    // This showing is an error prompt nobody attends.
    bool m_unattended = false;
    static inline bool s_unattendedErrorPrompts = false;
};
