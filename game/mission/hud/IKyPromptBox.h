#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// How a prompt looks and behaves; the caller fills one and hands it to the
// prompt box's Show, which copies it into the prompt item.
struct KyPromptSettings
{
    // Frame of the box animation that gives the box its shape (low 16 bits):
    // 5 errors and information, 9 questions, 4 and 6 the tutorial and bonus
    // boxes, 11 the tutorial question with three buttons.
    int32_t kind = 9;
    uint32_t textColor = 0xDD83FFFF;    // 0xRRGGBBAA of the lines
    uint32_t buttonColor = 0xFFFFFFFF;  // of the four button labels
    // Localisation string ids of the labels; -1: "ksiYes" (2), "ksiNo" (3), "ksiOK" (4), "ksiCancel" (6).
    int32_t yesLabelId = -1;
    int32_t noLabelId = -1;
    int32_t okLabelId = -1;
    int32_t cancelLabelId = -1;
    bool playAnswerSound = false;
    bool showButtons = true;
    bool showGlow = true;
    bool showBackgroundScroll = true;
    // The box starts on its last frame and closing answers at once.
    bool skipIntro = false;
    // The box counts as fully shown from the start: answers are taken at once.
    bool ignoreIntro = false;
    bool allowsPause = true;
    bool ignoreKeyboardBack = false;
    // Modes 1 and 2: No and Cancel at full opacity and Back taken during the intro.
    bool noAtOnce = false;
    // A tap outside the three buttons does nothing (else it accepts).
    bool swallowStrayTaps = true;
    KyStringFixed<64> anchorClip;      // child of the box animation holding "yes", "no", "cancel"
    KyStringFixed<64> anchorEndLabel;  // frame label at which the anchor clip stops
    KyStringFixed<64> linesClip;       // descendant holding "line1", "line2", ...
    KyStringFixed<64> unfurlClip;      // child holding "unfurlleft" and "unfurlright"
    float dismissTime = 0.0f;          // seconds until the prompt answers by itself; 0 never
    float timerShowTime = 0.0f;        // the countdown shows once at most this much remains
    float maxLineWidth = 0.0f;         // screen pixels; 0 no limit
    // Asked every frame whether the OK button is enabled; null: always.
    bool (*okEnabled)(void* context) = nullptr;
    void* okEnabledContext = nullptr;
};

// The options of a vote prompt (see KyGameMenuItemPrompt::SetVoteOptions).
struct KyPromptVoteOptions
{
    bool startCountdownOnFirstVote = false;
    int32_t timeoutMode = 1;
    int32_t mixedAnswer = 1;
    bool localUsersOnly = false;
    float countdownSeconds = 10.0f;
};

// What the level's HUD asks of the game's modal question box: it finds the
// box among the registered menus by name and shows its prompts through this.
// The answer callback gets the invoker and the answer (0 accept, 1 cancel,
// 2 No, -1 none).
class IKyPromptBox
{
public:
    using Answer = void (*)(void* invoker, int32_t choice);

    virtual ~IKyPromptBox() = default;

    // Texts as they stand, no reveal; the vote as set by SetMultiUser.
    // Button mode: -1 none, 0 OK, 1 Yes and No, 2 Yes, No and Cancel.
    virtual void SetupPrompt(int32_t count, const char* const* lines, Answer answer, void* invoker,
                             int32_t buttonMode) = 0;
    // The prompt is a vote of every session user.
    virtual void SetMultiUser(bool multiUser) = 0;
    // After SetupPrompt.
    virtual void SetVoteOptions(const KyPromptVoteOptions& options) = 0;
    // Opens the box under its name with a copy of the settings; false when it
    // is already open or did not open.
    virtual bool Show(const KyPromptSettings& settings, const char* name) = 0;
    // An invoker that goes away takes its answer with it.
    virtual void ForgetInvoker(const void* invoker) = 0;
};
