/*
 * Covers the screen with an animated clip and steps it through intro, hold and outro. Show picks
 * the kind and starts its clip, and Tick stops the clip at the cover label and runs the callbacks.
 * UpdateTransition only records a request to hide: Tick counts down a short delay, restarts the
 * clip and calls FinishOutro at its last frame. Render draws the clip at the centre of the view,
 * with a hint text and a progress bar where wanted. The show count gates ticking and drawing, and
 * the current kind selects both the table row and the clip handle.
 */
#include "game/components/KyGameLoadingScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashRuntimeParser.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/core/KyMatrix44.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/render/KyScreenFont.h"

namespace
{
// A kind is its row number here, and m_clips is indexed the same way. Rows 0 and 1 name the same
// clip but have a handle each; they differ in the 5 second minimum and the hints.
constexpr KyGameLoadingScreen::Kind kLoadingScreenKinds[KyGameLoadingScreen::kKindCount] = {
    {"default", "load.loadingscreen", "", 0.0f, false},
    {"defaultwithhint", "load.loadingscreen", "", 5.0f, true},
    {"truecolorsfade", "load.truecolorsfade", "", 0.0f, false},
    {"creditsfade", "load.creditsfade", "", 0.0f, false},
};
constexpr const char* kLoadingScreenCoverLabel = "transition_out";
// The outro starts one animation frame after the hide request.
constexpr float kLoadingScreenHideDelay = 1.0f / 30.0f;
// The size a hint starts from before it is fitted to the line's width.
constexpr float kLoadingScreenHintScale = 0.7f;

// The animation file of every kind's clip.
constexpr const char* kLoadingScreenFile = "load";

// Ticks and draws only clips whose animation file the calling thread owns: a
// file still loading on a worker is neither stepped nor drawn.
bool LoadingScreenClipIsOwned(const KyMovieClipObject* clip)
{
    KyFlashMovieClipMgr* files = KyFlashMovieClipMgr::PeekInstance();
    const KyFlashRuntimeParser* parser = files != nullptr ? files->FindParser(kLoadingScreenFile) : nullptr;
    return clip != nullptr && parser != nullptr && parser->IsOwnedByCurrentThread();
}

// Builds the text id whose hash is looked up in the language table: 7 gives "ksiHint7". Even a
// ten-digit number needs only 18 characters with the terminator, so 32 are enough.
void LoadingScreenFormatHint(char (&out)[32], uint32_t number) { std::snprintf(out, sizeof(out), "ksiHint%u", number); }
}  // namespace

// An index out of range is clamped, so -5 gives row 0 and 9 gives row 3. Show is stricter and
// refuses such an index.
const KyGameLoadingScreen::Kind& KyGameLoadingScreen::GetKind(int32_t index)
{
    return kLoadingScreenKinds[std::clamp(index, 0, kKindCount - 1)];
}

int32_t KyGameLoadingScreen::GetKindIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < kKindCount; ++i)
        if (std::strcmp(kLoadingScreenKinds[i].m_name, name) == 0)
            return i;
    return -1;
}

// A result of 0 means no particular device, which DrawHintGlyph turns into a mask of all families.
int32_t KyGameLoadingScreen::GetGlyphFamily(const char* deviceName)
{
    if (deviceName == nullptr)
        return 0;
    if (std::strcmp(deviceName, "gamepad") == 0)
        return 1;
    if (std::strcmp(deviceName, "keyboard") == 0)
        return 2;
    if (std::strcmp(deviceName, "mouse") == 0)
        return 3;
    return 0;
}

// The hints are gathered only here, so the localisation manager must exist with its texts before
// this object is made; otherwise the hint count stays 0.
KyGameLoadingScreen::KyGameLoadingScreen() { CollectHints(); }

KyGameLoadingScreen::~KyGameLoadingScreen()
{
    for (KyMovieClipHandle& clip : m_clips)
        if (!clip.IsEmpty())
            clip.RemoveFromParentAndRelease();
    if (m_glyphItem != nullptr)
        m_glyphItem->Destroy();
    m_glyphItem = nullptr;
    // Callbacks still waiting are cleared, not invoked with 1.
    m_callbacks.Clear();
}

// Probes the numbers 0 to 255 and keeps those that have a text, so gaps in the numbering do no
// harm. Each number adds at most one entry, which keeps the count within the arrays.
void KyGameLoadingScreen::CollectHints()
{
    m_hintCount = 0;
    KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
    if (localization == nullptr)
        return;
    // Ascending numbers first, so that the shuffle below starts from the same
    // order on every machine with the same language table.
    for (uint32_t i = 0; i < kMaxHints; ++i)
    {
        char id[32];
        LoadingScreenFormatHint(id, i);
        const uint32_t hash = KyHash::Compute(id);
        if (localization->GetString(hash) == nullptr)
            continue;
        m_hintNumbers[m_hintCount] = i;
        m_hintIds[m_hintCount] = hash;
        ++m_hintCount;
    }
    if (m_hintCount < 2)
        return;
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    // A Fisher-Yates shuffle from the end: with three hints, place 2 is swapped with one of places
    // 0 to 2, then place 1 with one of 0 and 1. Both arrays get the same swap, so a number stays
    // beside the hash of its own text.
    for (uint32_t n = m_hintCount; n >= 2; --n)
    {
        const uint32_t j = random->Draw() % n;
        std::swap(m_hintIds[n - 1], m_hintIds[j]);
        std::swap(m_hintNumbers[n - 1], m_hintNumbers[j]);
    }
}

uint32_t KyGameLoadingScreen::GetCurrentHintId() const
{
    // The counter grows without being wrapped, and the remainder turns it into a place: with 3
    // hints, counter 4 gives place 1. Testing for no hints first avoids a division by zero.
    return m_hintCount == 0 ? 0u : m_hintIds[m_hintCounter % m_hintCount];
}

bool KyGameLoadingScreen::Show(int32_t kind)
{
    if (kind < 0 || kind >= kKindCount)
        return false;
    // These resets come before the nested check, so a repeated Show also withdraws an earlier hide
    // request and restarts the shown time.
    m_hideRequested = false;
    m_hidePending = false;
    m_shownTime = 0.0f;
    KyMovieClipHandle& handle = m_clips[kind];
    // The clip is made the first time its kind is asked for and kept in its handle for later
    // shows.
    if (handle.IsEmpty() && KyMovieClipHandle::IsExportedClip(kLoadingScreenKinds[kind].m_clip))
        KyMovieClipHandle::NewMovieClip(handle, kLoadingScreenKinds[kind].m_clip);
    // While a screen is up, a further Show only adds to the count. The kind on screen stays even
    // if another was asked for, and the call still returns true.
    if (m_showCount++ > 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameLoadingScreen::Show",
              "Loading screen asked for again while it shows (kind %d, state %d, %d asks)", int(m_kind),
              int(m_transitionState), int(m_showCount));
        return true;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyGameLoadingScreen::Show", "Loading screen shows (kind %d)", int(kind));
    m_kind = kind;
    if (KyMovieClipObject* clip = handle.Get())
    {
        // A kind with a start label is set to that label and stopped there; one without plays from
        // frame 1.
        const char* label = kLoadingScreenKinds[kind].m_startLabel;
        if (label[0] != '\0')
            clip->GotoAndStopLabel(label, false);
        else
            clip->GotoAndPlay(1);
    }
    m_covered = false;
    m_transitionState = kTransitionIn;
    return true;
}

// The outcome depends on the clip. When it is stopped, the hide delay starts. During an intro with
// no callbacks waiting, the request is remembered and Tick repeats it at the cover. During an
// intro with callbacks waiting, the request is only logged and not kept, so the caller has to ask
// again.
void KyGameLoadingScreen::UpdateTransition()
{
    // One accepted request is enough; repeats must not restart the delay.
    if (m_hideRequested)
        return;
    KyMovieClipObject* clip = m_kind >= 0 ? m_clips[m_kind].Get() : nullptr;
    if (clip != nullptr && !clip->IsPlaying())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyGameLoadingScreen::UpdateTransition",
              "Loading screen goes after its hold (state %d)", int(m_transitionState));
        m_hideDelay = kLoadingScreenHideDelay;
        m_hideRequested = true;
        m_hidePending = false;
    }
    else if (m_transitionState == kTransitionIn && m_callbacks.IsEmpty())
    {
        // Some callers ask every tick until it goes: said once.
        if (!m_hidePending)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameLoadingScreen::UpdateTransition",
                  "Loading screen goes once it covers the screen");
        m_hidePending = true;
    }
    else if (m_transitionState != kTransitionOut)
    {
        // A cover someone still waits on stays: what a loading screen left
        // over a screen that takes no press until it goes shows in the log.
        KyLog(kLogStatus, g_logChannelDefault, "KyGameLoadingScreen::UpdateTransition",
              "Loading screen asked to go in state %d (%s clip, %d callbacks): stays", int(m_transitionState),
              clip != nullptr ? "a playing" : "no", int(m_callbacks.Count()));
    }
}

// UpdateTransition doesn't consult this, so a caller that wants the minimum kept must ask here
// before requesting the hide. For "defaultwithhint", 4.9 seconds gives false and 5.0 gives true.
bool KyGameLoadingScreen::HasShownLongEnough() const
{
    if (m_showCount <= 0 || m_kind < 0 || m_kind >= kKindCount)
        return true;
    return m_shownTime >= kLoadingScreenKinds[m_kind].m_minimumShownTime;
}

// Further calls keep the existing item, which the destructor destroys. Until this has been called,
// hints leave a blank space where a glyph would be.
void KyGameLoadingScreen::CreateGlyphItem()
{
    if (m_glyphItem == nullptr)
        m_glyphItem = new KyButtonHelp("ui.glyph");
}

void KyGameLoadingScreen::FinishOutro()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyGameLoadingScreen::FinishOutro", "Loading screen gone");
    // Cleared to 0, not lowered by one, so three nested shows end together. This precedes the
    // callbacks, which therefore already see IsShowing() as false.
    m_showCount = 0;
    m_callbacks.Invoke(1);
    // The hint moves on only after a kind that shows hints. This needs m_kind, so it must come
    // before the reset to -1 below.
    if (m_kind >= 0 && kLoadingScreenKinds[m_kind].m_showsHints)
        ++m_hintCounter;
    m_covered = false;
    m_transitionState = kHidden;
    m_hidePending = false;
    m_kind = -1;
}

void KyGameLoadingScreen::Tick(float dt)
{
    if (m_showCount == 0)
        return;
    KyMovieClipObject* clip = m_kind >= 0 ? m_clips[m_kind].Get() : nullptr;
    // A clip this thread doesn't own is left alone, and the hide delay waits with it; the shown
    // time at the end still advances.
    if (clip != nullptr && LoadingScreenClipIsOwned(clip))
    {
        clip->Tick(dt);
        // m_covered tells the two halves of the clip apart. The outro starts from the frame with
        // the cover label, and without this flag the clip could be stopped there a second time.
        if (clip->IsPlaying() && !m_covered)
        {
            if (clip->IsCurrentFrameLabel(kLoadingScreenCoverLabel))
            {
                // Stopped before the callbacks run, so a callback that calls UpdateTransition
                // finds a stopped clip and its request is accepted.
                clip->Stop();
                m_callbacks.Invoke(0);
                m_covered = true;
                m_transitionState = kCovered;
                if (m_hidePending)
                {
                    // The request remembered during the intro is made again; with the clip now
                    // stopped it starts the hide delay.
                    UpdateTransition();
                    m_hidePending = false;
                }
            }
        }
        else if (clip->IsPlaying() && m_covered && clip->GetCurrentFrame() >= clip->GetFrameCount())
        {
            clip->Stop();
            FinishOutro();
            // FinishOutro has set the kind to -1 and the count to 0, so nothing below applies to
            // this tick.
            return;
        }
        // The plain kind uses the same clip as the hint kind, so the hint part has to be hidden
        // for it. A clip without that child is left as it is.
        if (m_kind >= 0 && !kLoadingScreenKinds[m_kind].m_showsHints)
        {
            KyMovieClipRef hints = clip->GetChildByPath("loadtexture.hints");
            if (hints.IsValid())
                hints.SetVisible(false);
        }
        if (m_hideDelay > 0.0f)
        {
            // A remembered hide may have set the delay earlier in this same tick. With a dt of
            // 0.05 s the 1/30 s is then used up at once and the outro starts without waiting for
            // another tick.
            m_hideDelay -= dt;
            if (m_hideDelay <= 0.0f)
            {
                m_hideDelay = 0.0f;
                if (!clip->IsPlaying())
                {
                    clip->Play();
                    m_transitionState = kTransitionOut;
                }
            }
        }
    }
    if (m_showCount > 0)
    {
        if (m_glyphItem != nullptr)
            m_glyphItem->Tick(dt);
        m_shownTime += dt;
    }
}

void KyGameLoadingScreen::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_showCount <= 0 || m_kind < 0 || context == nullptr)
        return;
    KyMovieClipObject* clip = m_clips[m_kind].Get();
    if (clip == nullptr || !LoadingScreenClipIsOwned(clip))
        return;
    // Used when there is no engine to give the size of the view.
    float width = 1280.0f, height = 720.0f;
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        width = float(engine->GetGameViewWidth());
        height = float(engine->GetGameViewHeight());
    }
    clip->SetPosition(width * 0.5f, height * 0.5f);
    // Every early return lies above this line, so the push is matched by the pop at the end.
    context->PushCamera();
    clip->Render(renderer, context);
    if (kLoadingScreenKinds[m_kind].m_showsHints && m_hintCount > 0)
    {
        // The clip's text line serves only as a position. Its offsets are added to the centre of
        // the view, where the clip itself was placed.
        const KyMovieClipRef line = clip->GetChildByPath("loadtexture.hints.line0");
        KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
        KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
        const char* text = localization != nullptr ? localization->GetString(GetCurrentHintId()) : nullptr;
        if (line.IsValid() && fonts != nullptr && text != nullptr)
        {
            constexpr int32_t kCentred = 2;
            // A long hint (or one in a wide language) is narrowed to the line's width.
            const float size = KyMenuUtils::FitFontSizeToWidth(0, text, kLoadingScreenHintScale, kHintWidth);
            // The glyph callback is shared by all font drawing, so the previous one is kept and
            // put back after the hint. This object goes along as user data and returns to
            // DrawHintGlyph as self.
            const KyInlineGlyphCallback previous = KyScreenFont::GetInlineGlyphCallback();
            KyScreenFont::SetInlineGlyphCallback({this, &KyGameLoadingScreen::DrawHintGlyph});
            fonts->DrawFontTextUtf8(renderer, context, width * 0.5f + line.GetX(), height * 0.5f + line.GetY(), size,
                                    size, 0, 0xFFFFFFFFu, text, kCentred);
            KyScreenFont::SetInlineGlyphCallback(previous);
        }
    }
    // Drawn after the clip, so the bar lies on top of it. On a 1920 x 1080 view both factors are
    // 1.5, which puts the bar's left edge at 660 instead of 440.
    if (m_progress >= 0.0f)
        DrawProgress(context, width / 1280.0f, height / 720.0f);
    context->PopCamera();
}

// Paints three boxes over one another, so their order matters. The inset of 3 leaves a groove from
// 443 to 837, and a progress of 0.5 fills it up to 640. At 0 the frame and the empty groove still
// show.
void KyGameLoadingScreen::DrawProgress(KyRenderContext* context, float scaleX, float scaleY) const
{
    // A grey frame, a dark groove and the cover's yellow filling it.
    constexpr uint32_t kFrame = 0x6B6E76FFu;
    constexpr uint32_t kGroove = 0x1C1C20FFu;
    constexpr uint32_t kFill = 0xF2C230FFu;
    constexpr float kInset = 3.0f;
    // Two triangles a box (the polygon is drawn as a list of triangles).
    auto box = [&](float left, float top, float right, float bottom, uint32_t colour) {
        const Math::KyVector2 a{left * scaleX, top * scaleY}, b{right * scaleX, top * scaleY};
        const Math::KyVector2 c{right * scaleX, bottom * scaleY}, d{left * scaleX, bottom * scaleY};
        // Both triangles share the diagonal from a to c.
        const Math::KyVector2 corners[6] = {a, b, c, a, c, d};
        context->DrawPolygon(corners, 6, colour);
    };
    box(kProgressLeft, kProgressTop, kProgressRight, kProgressBottom, kFrame);
    const float left = kProgressLeft + kInset, right = kProgressRight - kInset;
    box(left, kProgressTop + kInset, right, kProgressBottom - kInset, kGroove);
    if (m_progress > 0.0f)
        box(left, kProgressTop + kInset, left + (right - left) * m_progress, kProgressBottom - kInset, kFill);
}

void KyGameLoadingScreen::DrawHintGlyph(void* self, KyRenderer* renderer, KyRenderContext* context, const char* action,
                                        const char* device, float& penX, float& penY, float scale)
{
    auto* screen = static_cast<KyGameLoadingScreen*>(self);
    const float glyphWidth = scale * 56.0f;
    KyButtonHelp* glyph = screen != nullptr ? screen->m_glyphItem : nullptr;
    if (glyph != nullptr)
    {
        // A null action is hashed as an empty string, so KyHash is never given a null pointer.
        glyph->SetAction(KyHash(action != nullptr ? action : "").GetValue());
        glyph->SetScale(0.7f * scale, 0.7f * scale);
        const int32_t family = GetGlyphFamily(device);
        // Each family has one bit: "keyboard" is 2 and gives the mask 4.
        glyph->SetFamilyMask(family == 0 ? KyButtonHelp::kFamilyAll : (1u << family));
        // The glyph is placed by its middle: at scale 1 with the pen at 100, its x is 128 and the
        // pen ends at 156.
        glyph->SetPosition(penX + glyphWidth * 0.5f, penY);
        if (renderer != nullptr && context != nullptr)
        {
            context->PushWorldMatrix(Math::KyMatrix44());
            glyph->Render(renderer, context);
            context->PopWorldMatrix();
        }
    }
    // The pen moves even when nothing was drawn, so a measuring pass and a drawing pass give the
    // text the same width.
    penX += glyphWidth;
}
