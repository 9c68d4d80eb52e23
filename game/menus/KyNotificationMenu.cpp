/*
 * Shows short banners about players and sessions, each with a localised message and sometimes a
 * player's name. A sender fills a record and pushes it; the queue builds and enters a banner for
 * it at once, then ticks and draws the front banner alone. While its clip plays, the banner hangs
 * its message and name on children of that clip and, once the font can be measured, fits the name
 * into the room left in the bar. At the clip's last frame the banner counts as finished; the queue
 * destroys it and turns to the next one on the following tick.
 */
#include "game/menus/KyNotificationMenu.h"

#include <algorithm>
#include <cstring>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyMultiLineScreenFontRenderDelegate.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyGameMenuUtils.h"

namespace
{
constexpr const char* kNotificationBannerClip = "ui_notification";
constexpr int32_t kNotificationAlignLeft = 1;
constexpr uint32_t kNotificationTextEffect = 255u;
constexpr float kNotificationTextEffectWidth = 0.2f;

constexpr int32_t kNotificationFont = 0;

// A key without a translation is shown as the key itself, so the result is null only for a null
// key.
const char* NotificationText(const char* key)
{
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : key;
}

// Has the MeasureText signature, so that FitName can measure in the banner's font. On failure the
// width stays untouched; PlaceName then asks again on its next tick.
bool MeasureInBannerFont(const char* text, float scale, float& width)
{
    const KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    KyScreenFontBounds bounds;
    if (fonts == nullptr || !fonts->GetTextWidth(kNotificationFont, text, scale, scale, true, bounds))
        return false;
    width = bounds.m_width;
    return true;
}
}  // namespace

// --- Records ----------------------------------------------------------------------------------------------

void KyNotificationRecord::SetGameSessionReady()
{
    // The sound is left alone here as in the other setters. The name is cleared, because a reused
    // record may still hold a player's.
    m_kind = 0;
    m_message = NotificationText("ksiNotificationGameSessionReady");
    m_playerName.Clear();
}

void KyNotificationRecord::SetLocalJoinFailed(const char* name)
{
    m_kind = 0;
    m_message = NotificationText("ksiNotifyLocalJoinFailed");
    // A null or empty name is replaced by the localised unknown-user text.
    m_playerName = KyGameMenuUtils::CutToNameField(name != nullptr && name[0] != '\0' ? name : NotificationText("ksiUnknownUser"));
}

void KyNotificationRecord::SetPlayerJoined(const char* name)
{
    m_kind = 0;
    m_message = NotificationText("ksiNotificationPlayerJoin");
    m_playerName = KyGameMenuUtils::CutToNameField(name);
}

void KyNotificationRecord::SetSaveFailed(const char* name)
{
    m_kind = 0;
    m_message = NotificationText("ksiErrorFailedSaveProfile1");
    m_playerName = KyGameMenuUtils::CutToNameField(name != nullptr && name[0] != '\0' ? name : NotificationText("ksiUnknownUser"));
}

void KyNotificationRecord::SetPlayerLeft(const char* name)
{
    m_kind = 0;
    m_message = NotificationText("ksiNotificationPlayerLeft");
    m_playerName = KyGameMenuUtils::CutToNameField(name);
}

// --- One banner ---------------------------------------------------------------------------------------------

KyNotificationMenu::KyNotificationMenu(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions,
                                       const KyNotificationRecord& record, float width, float height)
    : KyMenuBase(users, nullptr, width, height), m_sessions(sessions), m_record(record)
{
    m_banner = new KyMenuItemImage(kNotificationBannerClip);
    m_banner->SetPosition(width * 0.5f, height * 0.5f);
    AddItem(m_banner);
    m_message = new KyMultiLineScreenFontRenderDelegate(1);
    m_message->SetStyle(kNotificationFont, kMessageColour, kTextScale, kNotificationAlignLeft, kNotificationTextEffect, kNotificationTextEffectWidth);
    m_message->SetScaleXY(kTextScale, kTextScale);
    // The message is shown as it stands: it is never read as a key or a format.
    m_message->SetLineText(0, m_record.m_message.CStr(), false);
    m_nameLabel = new KyMenuItemMarqueeLabel(kNameWidth, kNameHeight, 1);
    // The label is not added as a menu item: the delegate draws it inside the banner's clip. It
    // therefore needs this reference of its own, given back in Release, and its own Tick call.
    m_nameLabel->AddRef();
    m_nameLabel->SetPosition(kNameWidth * 0.5f, 0.0f);
    if (KyMenuItemLabel* label = m_nameLabel->GetLabel())
        label->SetFont(kNotificationFont);
    m_nameLabel->SetLabelScale(kTextScale, kTextScale);
    m_nameLabel->SetRenderOverride(kNotificationTextEffect, kNotificationTextEffectWidth);
    m_nameLabel->SetText(m_record.m_playerName.CStr());
    m_nameDelegate = new KyDisplayNodeRenderDelegate();
    m_nameDelegate->SetDisplayNode(m_nameLabel);
}

KyNotificationMenu::~KyNotificationMenu() { Release(); }

void KyNotificationMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    if (m_banner != nullptr)
    {
        m_banner->SetVisible(true);
        // Starts at the first frame, because Tick takes the last frame as the banner's end.
        if (KyMovieClipObject* clip = m_banner->GetClip())
            clip->GotoAndPlay(1);
    }
    if (!m_record.m_sound.IsEmpty())
        KyAudioUtils::PlaySound(m_record.m_sound.CStr());
}

void KyNotificationMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // The message comes off its clip first and goes back on below only if the label child is there
    // in the current frame.
    if (m_message != nullptr && m_message->GetOwnerClip() != nullptr)
        m_message->SetTarget(nullptr);
    KyMovieClipObject* clip = m_banner != nullptr ? m_banner->GetClip() : nullptr;
    if (clip == nullptr)
    {
        // Without a clip no last frame would ever come and the queue would stay stuck on this
        // banner.
        m_finished = 1;
        return;
    }
    // Stopping the clip keeps this branch from running again; the rest of the tick still places
    // the texts for the last frame.
    if (clip->GetCurrentFrame() >= clip->GetFrameCount() && clip->IsPlaying())
    {
        clip->Stop();
        m_finished = 1;
    }
    KyMovieClipRef label = clip->GetChildByPath("notification.label");
    if (label.IsValid() && m_message != nullptr)
        m_message->SetTarget(label.GetClip());
    KyMovieClipRef tag = clip->GetChildByPath("notification.gamertag");
    if (tag.IsValid() && m_nameDelegate != nullptr && m_nameDelegate->GetOwnerClip() != tag.GetClip())
        m_nameDelegate->SetTarget(tag.GetClip());
    if (m_nameLabel != nullptr)
    {
        PlaceName(clip);
        m_nameLabel->Tick(dt);
    }
}

void KyNotificationMenu::PlaceName(KyMovieClipObject* clip)
{
    // The label draws where its own node stands, whatever clip draws it: it
    // follows the name box as the banner slides, and starts a little past the
    // message where a long message reaches into the box.
    constexpr float kGapAfterMessage = 12.0f;
    KyMovieClipRef tag = clip->GetChildByPath("notification.gamertag");
    if (!tag.IsValid())
        return;
    Math::KyVector3 at;
    tag.GetWorldPosition(at);
    float left = at.x;
    // The message does not change while the banner shows: its width is measured once.
    if (m_messageWidth < 0.0f && m_message != nullptr)
    {
        float width = 0.0f;
        if (MeasureInBannerFont(m_record.m_message.CStr(), kTextScale, width))
            m_messageWidth = width;
    }
    KyMovieClipRef label = clip->GetChildByPath("notification.label");
    if (label.IsValid() && m_messageWidth >= 0.0f)
    {
        Math::KyVector3 from;
        label.GetWorldPosition(from);
        // With the name box at 600 and a message 150 wide from 480, the name starts at max(600,
        // 480 + 150 + 12) = 642.
        left = std::max(left, from.x + m_messageWidth + kGapAfterMessage);
    }
    // The name keeps inside the bar: its box ends at the bar's right frame,
    // and a name wider than the box is drawn smaller or cut to it (the
    // banner is gone before a marquee would slide it). The banner slides
    // only up and down, so that the box is fitted once.
    KyMovieClipRef bar = clip->GetChildByPath("notification");
    // Waits for the message's width: a box fitted earlier could start too far left, and m_nameRoom
    // is not worked out again once set.
    if (m_nameRoom < 0.0f && m_messageWidth >= 0.0f && bar.IsValid())
    {
        Math::KyVector3 centre;
        bar.GetWorldPosition(centre);
        // With the bar's centre at 640 and the name starting at 700, the room is 640 + 250 - 10 -
        // 700 = 180.
        m_nameRoom = std::clamp(centre.x + kBarHalfWidth - kBarInnerMargin - left, 0.0f, kNameWidth);
        float scale = kTextScale;
        KyStringFixed<64> fitted;
        // (The marquee keeps its margin at each end of the text.)
        FitName(m_record.m_playerName.CStr(), std::max(0.0f, m_nameRoom - 2.0f * KyMenuItemMarquee::kDefaultMargin),
                kTextScale, &MeasureInBannerFont, scale, fitted);
        m_nameLabel->SetWidth(m_nameRoom);
        m_nameLabel->SetText(fitted.CStr());
        m_nameLabel->SetLabelScale(scale, scale);
    }
    const float width = m_nameRoom >= 0.0f ? m_nameRoom : kNameWidth;
    // The label is placed by its centre: a room of 180 from 700 puts it at 790.
    m_nameLabel->SetPosition(left + width * 0.5f, at.y);
}

void KyNotificationMenu::FitName(const char* name, float room, float scale, MeasureText measure, float& fittedScale,
                                 KyStringFixed<64>& fitted)
{
    fittedScale = scale;
    fitted = name != nullptr ? name : "";
    float width = 0.0f;
    // A name that fits already, or that can't be measured, is returned whole at the full scale.
    if (measure == nullptr || !measure(fitted.CStr(), scale, width) || width <= room)
        return;
    const float smallest = scale * kMinNameScaleShare;
    // The width goes with the scale: the largest scale at which it fits.
    fittedScale = std::max(smallest, scale * room / width);
    // A name 200 wide with room for 180 is drawn at 0.9 of the scale and passes here. One 300 wide
    // would need 0.6, so it stops at the 0.75 share, is still about 225 wide and goes on to be
    // cut.
    if (measure(fitted.CStr(), fittedScale, width) && width <= room)
        return;
    fittedScale = smallest;
    // The longest start of the name, up to a character's first byte and
    // without the spaces before the cut, that fits with its "...".
    const char* text = name;
    for (size_t length = std::strlen(text); length > 0;)
    {
        // Bytes of the form 10xxxxxx continue a UTF-8 character; stepping back over them keeps the
        // cut from splitting one.
        do
            --length;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u);
        size_t kept = length;
        while (kept > 0 && text[kept - 1] == ' ')
            --kept;
        char cut[64] = {};
        // The kept start, the three dots and the terminating null must fit in 64 bytes, so at most
        // 60 bytes of the name stay; a longer start is shortened further without being measured.
        if (kept + 4 > sizeof(cut))
            continue;
        std::memcpy(cut, text, kept);
        std::memcpy(cut + kept, "...", 4);
        if (measure(cut, fittedScale, width) && width <= room)
        {
            fitted = cut;
            return;
        }
    }
    // Reached when no start fits, not even the dots alone, which the last pass tries at length 0.
    fitted = "...";
}

// Runs from OnExit, OnDestroy and the destructor, so each pointer is nulled once dealt with and a
// second call finds nothing to do.
void KyNotificationMenu::Release()
{
    if (m_message != nullptr)
    {
        m_message->SetTarget(nullptr);
        delete m_message;
        m_message = nullptr;
    }
    if (m_nameDelegate != nullptr)
    {
        m_nameDelegate->SetTarget(nullptr);
        // The delegate lets go of the label before the label is destroyed below.
        m_nameDelegate->SetDisplayNode(nullptr);
        delete m_nameDelegate;
        m_nameDelegate = nullptr;
    }
    if (m_nameLabel != nullptr)
    {
        m_nameLabel->Destroy();
        m_nameLabel->Release();
        m_nameLabel = nullptr;
    }
    if (m_banner != nullptr && m_root)
        m_root->ClearChildItems();
    m_banner = nullptr;
}

void KyNotificationMenu::OnExit(const char* nextState)
{
    KyMenuBase::OnExit(nextState);
    Release();
}

void KyNotificationMenu::OnDestroy() { Release(); }

// --- The queue -------------------------------------------------------------------------------------------------

void KyNotificationQueue::Push(const KyNotificationRecord& record)
{
    const KyEngine* engine = KyEngine::GetInstance();
    const float width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
    const float height =
        engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
    auto* banner = new KyNotificationMenu(m_users, m_sessions, record, width, height);
    banner->OnEnter(nullptr);
    m_banners.push_back(banner);
    // The count is kept by hand and must change with each push, pop and clear of the list.
    ++m_count;
}

void KyNotificationQueue::Tick(float dt)
{
    if (m_banners.empty())
        return;
    // Only the banner in front at the start is ticked, so its successor gets its first tick in the
    // next call.
    KyNotificationMenu* front = m_banners.front();
    front->Tick(dt);
    if (!front->IsFinished())
        return;
    front->OnDestroy();
    delete front;
    m_banners.pop_front();
    --m_count;
}

void KyNotificationQueue::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_banners.empty() || context == nullptr)
        return;
    context->PushCamera();
    m_banners.front()->Render(renderer, context);
    context->PopCamera();
}

void KyNotificationQueue::Clear()
{
    // Waiting banners were entered when pushed and hold items too, so they are destroyed the same
    // way as a finished one.
    for (KyNotificationMenu* banner : m_banners)
    {
        banner->OnDestroy();
        delete banner;
    }
    m_banners.clear();
    m_count = 0;
}
