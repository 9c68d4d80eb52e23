/*
 * Shows a three-row list and turns the chosen row into the program's build mode. OnEnter builds
 * the rows and takes the mode in force as the choice; accepting replaces that choice with the
 * selected row, and Back leaves it alone. Both end in Leave, which stores the mode and clears the
 * menu layers. The list lives from OnEnter to OnExit, so the input methods test it for null.
 */
#include "game/menus/KyBuildModeMenu.h"

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KyBuildMode.h"

namespace
{
constexpr float kBuildModeWidth = 1280.0f;
constexpr float kBuildModeHeight = 720.0f;
const KyBounds2D kBuildModeListBounds{0.0f, 0.0f, 480.0f, 180.0f, true};
}  // namespace

const char* const KyBuildModeMenu::kModeTextIds[kModeCount] = {"ksiBuildModeNormal", "ksiBuildModeTradeshow",
                                                               "ksiBuildModeBeta"};

KyBuildModeMenu::KyBuildModeMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyMenuBase(users, link, kBuildModeWidth, kBuildModeHeight), m_menus(menus)
{
}

KyBuildModeMenu::~KyBuildModeMenu() { DestroyList(); }

void KyBuildModeMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // Whoever is at the machine chooses: nobody need be seated yet.
    SetInputMode(kInputSharedDevices);
    m_leaving = false;
    const int32_t mode = KyBuildMode::Get();
    // A mode outside 0 to 2 becomes row 0, so the index used for the selection below has a row.
    m_choice = mode >= 0 && mode < kModeCount ? mode : 0;
    DestroyList();
    m_list = new KyMenuItemListBox(kBuildModeListBounds);
    m_list->SetPosition(kBuildModeWidth * 0.5f, kBuildModeHeight * 0.5f);
    AddItem(m_list);
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    for (const char* id : kModeTextIds)
    {
        // Rows go in by the order of kModeTextIds, which makes a row's index its mode number.
        auto* row = new KyMenuItemTextListBoxItem();
        const char* text = strings != nullptr ? strings->GetString(id) : nullptr;
        row->SetText(text != nullptr && text[0] != '\0' ? text : id);
        m_list->AddItem(row);
    }
    // The row of the mode in force is the one under the cursor.
    m_list->SelectItem(m_list->GetItemAt(uint32_t(m_choice)), false);
}

void KyBuildModeMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // The rows stay in the middle of the screen wherever the menu camera is.
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    // The list sits at half the screen size inside the root: with the camera at x 1000 the root
    // goes to 360, and 360 + 640 puts the list back on 1000.
    if (m_root)
        m_root->SetPosition(camera != nullptr ? camera->GetPositionX() - kBuildModeWidth * 0.5f : 0.0f,
                            camera != nullptr ? camera->GetPositionY() - kBuildModeHeight * 0.5f : 0.0f);
}

bool KyBuildModeMenu::OnAcceptSelection(int32_t)
{
    const int32_t index = m_list != nullptr ? m_list->GetSelectedIndex() : -1;
    // With nothing selected the choice made in OnEnter stands.
    if (index >= 0 && index < kModeCount)
        m_choice = index;
    Leave();
    return true;
}

bool KyBuildModeMenu::OnBack(int32_t)
{
    Leave();
    return true;
}

bool KyBuildModeMenu::OnNavigate(int32_t user, int32_t direction)
{
    return m_list != nullptr && m_list->OnNavigate(user, direction);
}

void KyBuildModeMenu::Leave()
{
    // A second accept or Back stops here; the flag is cleared again in OnEnter.
    if (m_leaving)
        return;
    m_leaving = true;
    KyBuildMode::Set(m_choice);
    if (m_menus != nullptr)
        for (int32_t layer : {2, 1, 0})
            m_menus->PopAllMenus(layer);
}

void KyBuildModeMenu::DestroyList()
{
    // The member is cleared first, so the input methods find null and not a destroyed list.
    KyMenuItemListBox* list = m_list;
    m_list = nullptr;
    DestroyItem(list);
}

void KyBuildModeMenu::OnExit(const char* nextState)
{
    DestroyList();
    KyMenuBase::OnExit(nextState);
}

void KyBuildModeMenu::OnDestroy() { DestroyList(); }
