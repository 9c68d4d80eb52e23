#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"

class IKyMenuSessionLink;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyInputDevice;
class KyMenuManager;

// How a prompt shows: its kind, two layout values and, for prompts that must
// stay, a predicate that says whether it may close now.
struct KyPromptSettings
{
    int16_t kind = 0;
    int32_t layout[2] = {0, 0};
    bool (*mayClose)(void* context) = nullptr;
    void* mayCloseContext = nullptr;
    // The prompt's animation ("howtoanim" for the how-to prompts; empty for none).
    KyStringFixed<32> animation;
    // Online, how long the prompt waits for answers and the last part of it, in seconds.
    float timers[2] = {0.0f, 0.0f};
};

// The vote of a prompt shown to several players.
struct KyPromptVoteOptions
{
    bool enabled = false;
    int32_t required = 0;
    int32_t defaultChoice = 0;
    bool closeOnVote = false;
    float seconds = 0.0f;
};

// A prompt with up to four lines and an answer. The prompt page itself (its
// layout and buttons) comes with the front-end menus; until then the lines
// go to the log when it shows and it answers with choice 0 on its first tick.
class KyPromptMenu : public KyMenuBase
{
public:
    using Answer = void (*)(void* invoker, int32_t choice);
    static constexpr int32_t kMaxLines = 4;

    KyPromptMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;

    void SetupPrompt(int32_t count, const char* const* lines, Answer answer, void* invoker, int32_t optionWord);
    void SetInputMode(int32_t mode) { m_promptInputMode = mode; }
    // The prompt is answered by several players.
    void SetMultiUser(bool multiUser) { m_multiUser = multiUser; }
    bool IsMultiUser() const { return m_multiUser; }
    // An invoker that goes away takes its answer with it.
    void ForgetInvoker(const void* invoker)
    {
        if (m_invoker == invoker)
        {
            m_answer = nullptr;
            m_invoker = nullptr;
        }
    }
    int32_t GetPromptInputMode() const { return m_promptInputMode; }
    // The vote, for a prompt that several players answer.
    void SetVoteOptions(const KyPromptVoteOptions& options) { m_vote = options; }
    const KyPromptVoteOptions& GetVoteOptions() const { return m_vote; }
    // Pushes the prompt under its name; true when it is now open.
    bool Show(const KyPromptSettings& settings, const char* name);
    // The user's answer: the prompt closes, then the answer runs.
    void AnswerPrompt(int32_t choice);

    int32_t GetLineCount() const { return m_lineCount; }
    const char* GetLine(int32_t index) const { return m_lines[index & 3].CStr(); }
    int32_t GetOptionWord() const { return m_optionWord; }
    const KyPromptSettings& GetSettings() const { return m_settings; }
    bool MayClose() const { return m_settings.mayClose == nullptr || m_settings.mayClose(m_settings.mayCloseContext); }
    void SetAnswerOnFirstTick(bool on) { m_answerOnFirstTick = on; }

private:
    KyMenuManager* m_menus;
    KyStringFixed<512> m_lines[kMaxLines];
    KyStringFixed<64> m_name;
    KyPromptSettings m_settings;
    KyPromptVoteOptions m_vote;
    Answer m_answer = nullptr;
    void* m_invoker = nullptr;
    int32_t m_lineCount = 0;
    int32_t m_optionWord = 0;
    int32_t m_promptInputMode = 0;
    bool m_answerPending = false;
    bool m_multiUser = false;
    bool m_answerOnFirstTick = true;
};

// "ErrorControllerRemovedMenu": asks a user whose controller went for a
// controller. The page comes with the front-end menus; until then it counts
// the controller as found on its first tick and closes.
class KyGameMenuEstablishController : public KyMenuBase
{
public:
    KyGameMenuEstablishController(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Setup(KyGameUserBase* user, KyInputDevice* device, int32_t flag, void* owner);
    void ResetSetup() { Setup(nullptr, nullptr, 0, nullptr); }
    KyCallbackList<>& GetCloseCallbacks() { return m_close; }
    KyGameUserBase* GetSetupUser() const { return m_user; }
    void SetCloseOnFirstTick(bool on) { m_closeOnFirstTick = on; }

private:
    KyCallbackList<> m_close;
    KyMenuManager* m_menus;
    KyGameUserBase* m_user = nullptr;
    KyInputDevice* m_device = nullptr;
    void* m_owner = nullptr;
    int32_t m_flag = 0;
    bool m_closePending = false;
    bool m_closeOnFirstTick = true;
};
