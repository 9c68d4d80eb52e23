/*
 * Shows one user's name tag, a card with four progress figures and a continue button. SetUser
 * builds the parts on its first call and later only points them at the new user; it and SetFigures
 * both end in ShowProgress, which writes the stored figures into the card's child clips. The text
 * delegates are raw pointers owned by this item and aimed at those clips, so they are released
 * before the card. A tap is only hit-tested here and passed to the owner's callback, and the
 * accepted state comes back through SetReady.
 */
#include "game/menus/KyEndStoryUserMenuItem.h"

#include <cmath>
#include <cstdio>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPostLevelStyle.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "engine/core/KyLocalizationManager.h"

namespace
{
constexpr uint32_t kEndStoryWhite = 0xFFFFFFFFu;
constexpr uint32_t kEndStoryOutline = 0x00000080u;
const char* const kEndStoryLabels[KyEndStoryUserMenuItem::kCategoryCount] = {
    "ksiProfileStatPercentGunsUnlocked", "ksiProfileStatPercentPalettesUnlocked", "ksiProfileStatPercentHatsFound",
    "ksiProfileStatPercentRelicsUnlocked"};

KyScreenFontRenderDelegate* EndStoryText(float scale, int32_t alignment)
{
    auto* text = new KyScreenFontRenderDelegate();
    text->SetStyle(0, kEndStoryWhite, 1.0f, alignment, kEndStoryOutline, 0.2f);
    text->SetUniformScale(scale);
    return text;
}
}  // namespace

// Maps a percentage to a frame of the category clip. Frame 100 is kept for a complete category,
// and anything below it ends at frame 98: 50 gives 0.5 * 98 + 1 = 50, and 99.9 gives 98.9, cut to
// 98.
uint16_t KyEndStoryUserMenuItem::ProgressFrame(float percentage)
{
    if (percentage >= 100.0f)
        return 100;
    // Written as a negated comparison so that not-a-number also lands on frame 1, along with zero
    // and negative values.
    if (!(percentage > 0.0f))
        return 1;
    return uint16_t(int(percentage / 100.0f * 98.0f + 1.0f));
}

// Rounds halves up, so 42.5 reads "43" and 12.4 reads "12". Negative values and not-a-number read
// "0". From 100 on the text is empty.
KyStringFixed<16> KyEndStoryUserMenuItem::FormatPercent(float percentage)
{
    if (percentage >= 100.0f)
        return "";
    char text[16];
    const double shown = std::trunc(double(percentage) + 0.5);
    std::snprintf(text, sizeof(text), "%.0f", std::isfinite(shown) && shown > 0.0 ? shown : 0.0);
    return text;
}

KyEndStoryUserMenuItem::KyEndStoryUserMenuItem(KyGameUserManagerBase* users) : m_users(users)
{
    SetItemFlag(kItemFocusable, false);
}

KyEndStoryUserMenuItem::~KyEndStoryUserMenuItem() { ReleaseTexts(); }

void KyEndStoryUserMenuItem::ReleaseTexts()
{
    // Takes the pointer by reference and nulls it, so the destructor can run this again after
    // Destroy without a double delete. The delegate lets go of its clip before it is deleted.
    auto release = [](KyScreenFontRenderDelegate*& text) {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    };
    release(m_title);
    for (int32_t i = 0; i < kCategoryCount; ++i)
    {
        release(m_labels[i]);
        release(m_numbers[i]);
    }
}

void KyEndStoryUserMenuItem::Destroy()
{
    // The order matters: the texts and the button both refer to clips inside the card, so the card
    // goes after them.
    ReleaseTexts();
    if (m_playerPanel != nullptr)
        m_playerPanel->Destroy();
    m_playerPanel = nullptr;
    if (m_readyButton != nullptr)
        m_readyButton->Destroy();
    m_readyButton = nullptr;
    if (m_card != nullptr)
        m_card->Destroy();
    m_card = nullptr;
    KyMenuItem::Destroy();
}

void KyEndStoryUserMenuItem::SetUser(int32_t user)
{
    m_user = user;
    if (m_playerPanel == nullptr)
    {
        m_playerPanel = new KyPlayerInfoMenuItem(m_users, KyLocalizationManager::PeekInstance(), KyMenuManager::PeekInstance());
        AddChild(m_playerPanel.Get(), 0);
    }
    m_playerPanel->Setup(KyPlayerInfoMenuItem::kModeNameTag, user, false);
    // The progress card stands where the name tag's statistics and its
    // setup button would: this screen shows neither.
    KyMovieClipRef tag = m_playerPanel->GetPanelClip();
    // Repeated after every Setup of the name tag, not just the first; a child that the clip does
    // not have is skipped.
    for (const char* unused : {"statsbg", "setupbutton"})
        if (KyMovieClipRef child = tag.IsValid() ? tag.GetChild(unused) : KyMovieClipRef(); child.IsValid())
            child.SetVisible(false);
    // The card stands for the whole group: title, labels, numbers and button are created together
    // with it, so one test covers them all and m_title is valid wherever m_card is.
    if (m_card == nullptr)
    {
        m_card = new KyMenuItemImage(kCardClip);
        AddChild(m_card.Get(), 0);
        m_title = EndStoryText(1.0f, KyScreenFontRenderDelegate::kAlignCentre);
        m_title->SetMaxWidth(220.0f);
        m_title->SetText("ksiProgressTitle", true);
        for (int32_t i = 0; i < kCategoryCount; ++i)
        {
            m_labels[i] = EndStoryText(0.65f, 0);
            m_labels[i]->SetMaxWidth(160.0f);
            m_labels[i]->SetFitVerticalShare(0.5f);
            m_labels[i]->SetText(kEndStoryLabels[i], true);
            m_numbers[i] = EndStoryText(1.0f, 1);
        }
        KyMovieClipObject* clip = m_card->GetClip();
        KyMovieClipRef ready = clip != nullptr ? clip->GetChildByPath("ready") : KyMovieClipRef();
        ready.GotoFrame(1, true);
        m_readyButton = new KyReadyButtonMenuItem(m_users);
        m_readyButton->SetClips(ready, clip != nullptr ? clip->GetChildByPath("readyup") : KyMovieClipRef(), false);
        m_readyButton->SetSelectable(true);
        // Applies a ready state that was set before the button existed.
        m_readyButton->SetReady(m_ready);
        AddChild(m_readyButton.Get(), 0);
    }
    m_readyButton->SetUserIndex(user);
    m_readyButton->Refresh();
    ShowProgress();
}

// The array reference makes the compiler insist on exactly kCategoryCount figures. They may be set
// before SetUser: ShowProgress does nothing without a card, and SetUser shows the stored values
// once there is one.
void KyEndStoryUserMenuItem::SetFigures(const Figure (&figures)[kCategoryCount])
{
    for (int32_t i = 0; i < kCategoryCount; ++i)
        m_figures[i] = figures[i];
    ShowProgress();
}

void KyEndStoryUserMenuItem::ShowProgress()
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    if (KyMovieClipRef title = clip->GetChildByPath("progress_title"); title.IsValid())
        m_title->SetTarget(title.GetClip());
    // The card has more category places than this screen fills: the figures take cat1 to cat4, and
    // the places on either side are hidden.
    for (const char* unused : {"cat0", "cat5"})
        if (KyMovieClipRef category = clip->GetChildByPath(unused); category.IsValid())
        {
            category.GotoFrame(1, true);
            category.SetVisible(false);
        }
    for (int32_t i = 0; i < kCategoryCount; ++i)
    {
        char name[8];
        // Figure 0 belongs to cat1, so the clip number is the index plus one. The names are four
        // characters long and fit the buffer with their terminator.
        std::snprintf(name, sizeof(name), "cat%d", int(i + 1));
        KyMovieClipRef category = clip->GetChildByPath(name);
        if (!category.IsValid())
            continue;
        category.GotoFrame(ProgressFrame(m_figures[i].percentage), true);
        if (KyMovieClipRef label = category.GetChild("progress_stat"); label.IsValid())
            m_labels[i]->SetTarget(label.GetClip());
        if (KyMovieClipRef number = category.GetChild("percent"); number.IsValid())
            m_numbers[i]->SetTarget(number.GetClip());
        // The number is finished text and passes false, where the labels pass a string key with
        // true.
        m_numbers[i]->SetText(FormatPercent(m_figures[i].percentage).CStr(), false);
    }
}

void KyEndStoryUserMenuItem::ShowReadyButton()
{
    m_readyShown = true;
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetVisible(true);
        m_readyButton->Refresh();
    }
}

void KyEndStoryUserMenuItem::SetReady(bool ready)
{
    // Kept even without a button, so that SetUser can hand it over when it builds one.
    m_ready = ready;
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetReady(ready);
        m_readyButton->Refresh();
    }
}

bool KyEndStoryUserMenuItem::OnGestureTapLeft(int32_t, const KyInputEvent& event)
{
    // A hidden button (before the screen takes accepts, or a remote user's) takes no tap.
    if (m_readyButton == nullptr || !m_readyButton->IsShown() ||
        !KyPostLevelStyle::IsTapOnReadyButton(m_readyButton.Get(), event))
        return false;
    // Reports the panel's own user rather than the one passed in. The callback's answer is not
    // used: a tap on the shown button counts as handled even when the owner refuses the accept.
    if (m_click != nullptr)
        m_click(m_clickOwner, m_user);
    return true;
}
