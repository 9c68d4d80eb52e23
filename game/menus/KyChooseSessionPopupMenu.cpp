/*
 * Lets a user pick a session from a list of names, or type a join code. The session list takes its
 * names through SetSessions, builds a row for each in OnEnter, and reports the result through its
 * chosen or cancelled event; it doesn't close itself. The join code menu sets up the text input
 * menu it derives from and hides the typed code when the shared preferences ask for it. Two
 * preference queries stand at the end, and both answer false when there are no preferences to
 * read.
 */
#include "game/menus/KyChooseSessionPopupMenu.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"

namespace KyChooseSessionPopupMenuDefs
{
// Both the list box and the backdrop in Render take their size from here, so they stay equal.
const KyBounds2D kSessionListBounds{0.0f, 0.0f, 640.0f, 500.0f, true};
}  // namespace KyChooseSessionPopupMenuDefs

namespace
{
constexpr float kChooserWidth = 1280.0f;
constexpr float kChooserHeight = 720.0f;
// 64/255 of every colour, opaque; the rows' outlines in colour value 255
// (0x000000FF: black, opaque).
constexpr uint32_t kChooserBackdropColour = 0x404040FFu;
constexpr uint32_t kChooserOutlineColour = 255u;

void ChooserViewSize(float& width, float& height)
{
    const KyEngine* engine = KyEngine::GetInstance();
    // Each side falls back by itself: a view width of 0 with a height of 1080 gives 1280 by 1080.
    width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : kChooserWidth;
    height = engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : kChooserHeight;
}
}  // namespace

// --- The session list -----------------------------------------------------------------------------------

KyChooseSessionPopupMenu::KyChooseSessionPopupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                   KyMenuManager* menus)
    : KyMenuBase(users, link, kChooserWidth, kChooserHeight), m_menus(menus)
{
}

KyChooseSessionPopupMenu::~KyChooseSessionPopupMenu() { DestroyList(); }

void KyChooseSessionPopupMenu::SetSessions(const std::vector<KyStringFixed<64>>& names)
{
    // Rows are built in OnEnter alone, so the names must be set before the menu is entered. OnExit
    // clears them, which means they have to be set again for each visit.
    m_names.clear();
    for (const KyStringFixed<64>& name : names)
        m_names.push_back(KyGameMenuUtils::CutToNameField(name.CStr()));
}

void KyChooseSessionPopupMenu::SetSessions(const char* const* names, size_t count)
{
    m_names.clear();
    // A null array leaves the list empty, whatever the count says.
    for (size_t i = 0; names != nullptr && i < count; ++i)
        m_names.push_back(KyGameMenuUtils::CutToNameField(names[i]));
}

void KyChooseSessionPopupMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    SetInputMode(kInputControllingUser);
    DestroyList();
    float width = 0.0f, height = 0.0f;
    ChooserViewSize(width, height);
    m_list = new KyMenuItemListBox(KyChooseSessionPopupMenuDefs::kSessionListBounds);
    // The position is relative to the root, which Tick moves so that this point falls on the
    // camera.
    m_list->SetPosition(width * 0.5f, height * 0.5f);
    AddItem(m_list);
    // The names are the other players' texts: each is held cut to its field
    // and shown as text.
    for (const KyStringFixed<64>& name : m_names)
    {
        // One row per name in the order given, so a row's index is also the index of its session
        // in SetSessions.
        auto* row = new KyMenuItemTextListBoxItem();
        row->SetText(name.CStr());
        m_list->AddItem(row);
    }
    m_list->SetCenterWhenFits(false);
}

void KyChooseSessionPopupMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    float width = 0.0f, height = 0.0f;
    ChooserViewSize(width, height);
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    if (m_root)
    {
        // In a view 1920 wide with the camera at x 1000, the root goes to 1000 - 960 = 40, and the
        // list at 960 inside it ends up on 1000. Without a camera the root stays at the origin.
        if (camera != nullptr)
            m_root->SetPosition(camera->GetPositionX() - width * 0.5f, camera->GetPositionY() - height * 0.5f);
        else
            m_root->SetPosition(0.0f, 0.0f);
    }
}

void KyChooseSessionPopupMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // An opaque dark grey backdrop over the list's rectangle, and an outline
    // around each row as wide as the list.
    if (m_list != nullptr && context != nullptr)
    {
        const KyBounds2D& bounds = KyChooseSessionPopupMenuDefs::kSessionListBounds;
        // Half of 640 by 500, so the rectangle reaches 320 to either side of the list's position
        // and 250 above and below it.
        const float halfWidth = 0.5f * (bounds.m_right - bounds.m_left);
        const float halfHeight = 0.5f * (bounds.m_bottom - bounds.m_top);
        const Math::KyVector3& centre = m_list->GetPosition();
        // The list's position is relative to the root, so the root's offset is added to get the
        // place on screen.
        const float x = centre.x + (m_root ? m_root->GetPosition().x : 0.0f);
        const float y = centre.y + (m_root ? m_root->GetPosition().y : 0.0f);
        const Math::KyVector2 backdrop[4] = {
            {x - halfWidth, y - halfHeight}, {x + halfWidth, y - halfHeight},
            {x + halfWidth, y + halfHeight}, {x - halfWidth, y + halfHeight}};
        context->DrawPolygon(backdrop, 4, kChooserBackdropColour);
        for (uint32_t i = 0; i < m_list->GetItemCount(); ++i)
        {
            KyBounds2D row;
            KyMenuItemListBoxItem* item = m_list->GetItemAt(i);
            // A row that gives no valid bounds gets no outline, and the loop goes on with the next
            // one.
            if (item == nullptr || !item->GetBounds(row) || !row.m_valid)
                continue;
            // Left and right come from the list's rectangle and top and bottom from the row, so a
            // short name still gets a full-width frame.
            const Math::KyVector2 corners[4] = {
                {x - halfWidth, row.m_top}, {x + halfWidth, row.m_top}, {x + halfWidth, row.m_bottom},
                {x - halfWidth, row.m_bottom}};
            // The remainder closes the frame: the sides run 0-1, 1-2, 2-3 and 3-0.
            for (int32_t c = 0; c < 4; ++c)
                context->DrawLine(corners[c], corners[(c + 1) % 4], kChooserOutlineColour);
        }
    }
    // The items are drawn after the backdrop and the outlines, so that the names are not covered
    // by them.
    KyMenuBase::Render(renderer, context);
}

bool KyChooseSessionPopupMenu::OnAcceptSelection(int32_t)
{
    const int32_t index = m_list != nullptr ? m_list->GetSelectedIndex() : -1;
    // Listeners hear of an accept even when there is nothing to choose: an empty list or a missing
    // selection arrives as -1, so they must test for it before using the index.
    m_chosen.Invoke(index < 0 || m_list == nullptr || uint32_t(index) >= m_list->GetItemCount() ? -1 : index);
    return true;
}

bool KyChooseSessionPopupMenu::OnBack(int32_t)
{
    m_cancelled.Invoke();
    return true;
}

bool KyChooseSessionPopupMenu::OnNavigate(int32_t user, int32_t direction)
{
    return m_list != nullptr && m_list->OnNavigate(user, direction);
}

void KyChooseSessionPopupMenu::DestroyList()
{
    // The member is set to null before the list is destroyed, so Render and the input methods skip
    // it from then on. OnEnter, OnExit, OnDestroy and the destructor all come through here.
    KyMenuItemListBox* list = m_list;
    m_list = nullptr;
    DestroyItem(list);
}

void KyChooseSessionPopupMenu::OnExit(const char* nextState)
{
    m_names.clear();
    DestroyList();
    KyMenuBase::OnExit(nextState);
}

void KyChooseSessionPopupMenu::OnDestroy()
{
    m_names.clear();
    DestroyList();
}

// --- The join code ------------------------------------------------------------------------------------------

KyJoinCodePopupMenu::KyJoinCodePopupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                         KyMenuManager* menus, KyGamePreferencesManager* preferences)
    : KyTextInputMenu(users, link, menus), m_preferences(preferences)
{
    SetMenuName("JoinCodePopupMenu");
    SetMaxLength(kJoinCodeLength);
}

void KyJoinCodePopupMenu::OnEnter(const char* previousState)
{
    // The prompt, the length and the empty text are set again on each entry, ahead of the base
    // class's own entry, so no code typed earlier shows up again.
    SetPrompt("ksiEnterJoinCode");
    SetMaxLength(kJoinCodeLength);
    SetText("");
    // A streamer can keep the code off the screen: the box shows stars.
    GetInput()->SetPassword(KyGameMenuUtils::IsJoinCodeHidden(m_preferences));
    KyTextInputMenu::OnEnter(previousState);
}

bool KyGameMenuUtils::IsJoinCodeHidden(KyGamePreferencesManager* preferences)
{
    // Without a preferences manager the code counts as not hidden and is shown as typed.
    return preferences != nullptr && preferences->GetSharedPreferences().m_hideJoinCode != 0;
}

bool KyGameMenuUtils::IsTutorialOfferSkipped(KyGamePreferencesManager* preferences, uint64_t platformUserId)
{
    // This setting belongs to one platform user, unlike the shared one above. A user with no
    // stored preferences gets false, so the tutorial is still offered.
    const KyGamePreferences* own = preferences != nullptr ? preferences->GetUserPreferences(platformUserId) : nullptr;
    return own != nullptr && own->m_enableSkipTutorialPrompt != 0;
}
