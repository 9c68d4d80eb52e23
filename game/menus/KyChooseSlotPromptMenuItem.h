#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/KyMenuItem.h"

class KyGameUserBase;
class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyScreenFontRenderDelegate;

// How a save-slot prompt looks and answers; owners start from the defaults.
struct KyChooseSlotPromptSettings
{
    KyChooseSlotPromptSettings();

    // The widest a line is drawn; 0 no limit.
    float maxLineWidth;
    uint32_t textColor;
    // String ids of the two glyphs' labels (4 "ksiOK", 6 "ksiCancel").
    int32_t acceptLabelId;
    int32_t backLabelId;
    // Seconds after Show during which a glyph stays half transparent and disabled.
    float acceptDelay;
    float backDelay;
    bool showAccept;
    bool showBack;
    // Accepting needs the select action held to completion.
    bool holdToAccept;
};

// A small confirmation one local user answers inside a player panel: a few
// lines in the panel clip's "confirmation" frame and an accept and a back
// glyph. The owner shows it with its lines and is called back once with
// the answer (0 accepted, 1 backed out); the prompt then hides itself.
class KyChooseSlotPromptMenuItem : public KyMenuItem
{
public:
    using Closed = void (*)(void* object, int32_t localUser, int32_t answer);

    static constexpr float kBackGuardSeconds = 0.1f;
    static constexpr float kLineScale = 0.4886088f;
    static constexpr float kGlyphScale = 0.6514784f;
    static constexpr float kGlyphLabelWidth = 130.0f;
    // From this many lines on the lines sit at "body5_%u", below it at "body%u".
    static constexpr int32_t kManyLines = 4;
    static constexpr int32_t kMaxLines = 6;

    explicit KyChooseSlotPromptMenuItem(KyGameUserManagerBase* users);
    ~KyChooseSlotPromptMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetSettings(const KyChooseSlotPromptSettings& settings) { m_settings = settings; }
    const KyChooseSlotPromptSettings& GetSettings() const { return m_settings; }
    // Lines are localisation keys when localise is set (empty keys skipped;
    // a key without a text shows empty), else texts taken as they are.
    void Show(int32_t localUser, int32_t count, const char* const* lines, bool localise, void* object, Closed closed,
              bool reveal);
    bool IsShowing() const { return m_showing; }

    void Tick(float dt) override;
    void Destroy() override;
    bool HitTestPointer(const Math::KyVector2& point) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnHoldSelectComplete(int32_t user) override;
    bool OnBack(int32_t user) override;

    // The anchor a line is drawn at: "body%u" below kManyLines lines, else "body5_%u".
    static std::string LineAnchorName(int32_t index, int32_t count);
    int32_t GetLineCount() const { return int32_t(m_lines.size()); }
    const char* GetLine(int32_t index) const;
    // The anchor the line's text is attached to; empty when it has none.
    std::string GetLineAnchor(int32_t index) const;
    KyMenuItemButtonHelp* GetAcceptGlyph() const { return m_acceptHelp; }
    KyMenuItemButtonHelp* GetBackGlyph() const { return m_backHelp; }
    KyMenuItemImage* GetCard() const { return m_card; }
    float GetElapsed() const { return m_elapsed; }

private:
    void CreateWidgets();
    void ReleaseWidgets();
    void AttachLines();
    void UpdateButtons(float dt);
    void UpdateHold(float dt, KyGameUserBase* user);
    void ApplyGlyphDelays();
    void Answer(int32_t answer);
    bool GlyphArea(const char* anchor, KyMenuItemButtonHelp* glyph, KyBounds2D& out) const;
    static bool OnAcceptTap(void* self, int32_t user);
    static bool OnBackTap(void* self, int32_t user);

    KyGameUserManagerBase* m_userManager;
    std::vector<std::string> m_lines;
    std::vector<KyScreenFontRenderDelegate*> m_lineTexts;
    std::vector<std::string> m_lineAnchors;
    bool m_reveal = false;
    KyChooseSlotPromptSettings m_settings;
    KyMenuItemImage* m_card = nullptr;
    KyMenuItemButtonHelp* m_acceptHelp = nullptr;
    KyMenuItemButtonHelp* m_backHelp = nullptr;
    void* m_closedObject = nullptr;
    Closed m_closed = nullptr;
    int32_t m_localUser = -1;
    float m_elapsed = 0.0f;
    bool m_showing = false;
};
