#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"

class KyBugButtonMenuItem;
class KyFeedbackCategoryMenuItem;
class KyMenuItemButton;
class KyMenuItemImage;
class KyMenuItemInternalButton;
class KyMenuItemTextInput;
class KyMenuManager;
class KyScreenFontRenderDelegate;

// "FeedbackMenu": the in-game report form on the clip "report.form". A
// player chooses bug or feedback, may pick a category, fills a one-line
// summary, a multi-line text and a second one-line box, and submits; the
// report, with a snapshot of the running game, goes up as one CSV line to the
// deployment's object store on the resource creator's worker, and a prompt
// tells how that went. The close control asks before it leaves.
class KyFeedbackMenu : public KyMenuBase
{
public:
    static constexpr const char* kMenuName = "FeedbackMenu";
    static constexpr int32_t kFieldCount = 19;
    static constexpr int32_t kGearSlots = 4;
    // The form's own words, each drawn at an anchor of "report.form": the two
    // report types, the four boxes' hints (shown while the box is empty) and
    // the send bar's words.
    static constexpr int32_t kFormTextCount = 7;
    struct FormText
    {
        const char* anchor;  // path in "report.form"
        const char* key;     // localisation key
        uint32_t colour;     // 0xRRGGBBAA
        float scale;
        int32_t alignment;   // 1 starts at the anchor, 2 centred on it
    };
    static const FormText kFormTexts[kFormTextCount];

    // The running game when the report was made.
    struct GameState
    {
        uint32_t levelSeed = 0;
        std::string levelFile;
        std::array<std::string, kGearSlots> guns;
        std::array<std::string, kGearSlots> relics;
        float cameraX = 0.0f;
        float cameraY = 0.0f;
    };

    struct Report
    {
        uint32_t version = 1;
        KyStringFixed<64> type;
        KyStringFixed<64> category;
        KyStringFixed<64> line1;
        KyStringFixed<64> text;
        KyStringFixed<64> line2;
        GameState game;
    };

    class FeedbackWriter;

    KyFeedbackMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyFeedbackMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureLongPress(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnNextWidget(int32_t user) override;

    // 1 opens the next showing on "feedback", anything else on "bug".
    void SetInitialReportType(int32_t type) { m_initialReportType = type; }
    void ShowConfirmExitPrompt();
    void ShowSubmittedPrompt();
    void ShowSubmitFailedPrompt();
    // The submit button's accept: refused (a "cannot" sound) without a form
    // or once this showing has handed a report over.
    void Submit(int32_t user);
    void SubmitReport();
    // The report as the form holds it now, with the game's snapshot.
    Report FillReport() const;
    static void FillGameState(KyGameUserManagerBase* users, GameState& out);
    // The 19 quoted, comma-separated fields of the uploaded line.
    static std::string BuildFeedbackLine(const Report& report, const char* buildStamp);
    // "opal3/feedback/feedback-<date>-<id>.csv" (the date's blanks as '-', colons as '_').
    static std::string MakeUploadKey(const char* date, const char* uuid);

    KyMenuItemImage* GetForm() const { return m_form; }
    KyMenuItemInternalButton* GetCloseButton() const { return m_closeButton; }
    KyBugButtonMenuItem* GetBugButton() const { return m_bugButton; }
    KyBugButtonMenuItem* GetFeedbackButton() const { return m_feedbackButton; }
    KyFeedbackCategoryMenuItem* GetCategoryItem() const { return m_category; }
    KyMenuItemTextInput* GetLineBox1() const { return m_lineBox1; }
    KyMenuItemTextInput* GetTextBox() const { return m_textBox; }
    KyMenuItemTextInput* GetLineBox2() const { return m_lineBox2; }
    KyMenuItemButton* GetSubmitButton() const { return m_submitButton; }
    bool IsSubmitted() const { return m_submitted; }
    // The delegate that draws kFormTexts[index] (null outside the table).
    KyScreenFontRenderDelegate* GetFormText(int32_t index) const
    {
        return index >= 0 && index < kFormTextCount ? m_formTexts[size_t(index)] : nullptr;
    }
    bool IsUploadRunning() const { return m_writer != nullptr; }
    // Stops the running upload, which then ends as a failed one.
    void CancelUpload();

private:
    static void OnCloseAccepted(void* self, int32_t user);
    static void OnSubmitAccepted(void* self, int32_t user);
    static void OnBugAccepted(void* self, int32_t user);
    static void OnFeedbackAccepted(void* self, int32_t user);
    static void OnBugFocus(void* self, bool focused);
    static void OnFeedbackFocus(void* self, bool focused);
    static void OnConfirmExitAnswer(void* self, int32_t answer);
    static void OnSubmittedAnswer(void* self, int32_t answer);
    static void OnFailedAnswer(void* self, int32_t answer);
    void Choose(int32_t frame);
    void Layout();
    void UpdateMarks();
    void EndEditing();
    void Close();
    void ForgetPrompt();
    bool ShowPrompt(const char* const* lines, int32_t buttonMode, int32_t kind, void (*answer)(void*, int32_t),
                    const char* function);
    KyMenuItem* FocusedItem() const;
    void FocusFor(int32_t user, KyMenuItem* item, bool everyUser);
    void AttachFormTexts();
    void ReleaseFormTexts();

    KyMenuManager* m_menus;
    KyMenuItemImage* m_form = nullptr;
    KyMenuItemInternalButton* m_closeButton = nullptr;
    KyBugButtonMenuItem* m_bugButton = nullptr;
    KyBugButtonMenuItem* m_feedbackButton = nullptr;
    KyFeedbackCategoryMenuItem* m_category = nullptr;
    KyMenuItemTextInput* m_lineBox1 = nullptr;
    KyMenuItemTextInput* m_textBox = nullptr;
    KyMenuItemTextInput* m_lineBox2 = nullptr;
    KyMenuItemButton* m_submitButton = nullptr;
    std::array<KyScreenFontRenderDelegate*, kFormTextCount> m_formTexts = {};
    int32_t m_initialReportType = -1;
    bool m_submitted = false;
    // The upload under way, if any (its completion clears it); the menu lets
    // it go when it is destroyed first.
    FeedbackWriter* m_writer = nullptr;
};
