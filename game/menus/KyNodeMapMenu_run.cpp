// The node map while it runs: one cursor per player on the blocks that can be
// chosen next, the players' votes, the host's choice among them and the way
// out to the chosen block's level.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/core/KyHash.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/actors/KyNodeMapAggression.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/IKyNodeMapProfileSteps.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/KyPauseMenu.h"
#include "game/online/IKyGameFlow.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"

namespace
{
constexpr int32_t kMapSoundNavigate = 0;
constexpr int32_t kMapSoundAccept = 5;
constexpr int32_t kMapSoundBack = 6;
constexpr int32_t kMapSoundRefused = 7;
// Message bodies begin right after the session header, so the writers and readers below address
// their fields as kCursorHeader plus an offset.
constexpr uint32_t kCursorHeader = KyGameSessionMessageDefs::kHeaderSize;

constexpr const char* kScreenClip = "nodemap.alienscreen";
constexpr const char* kBackdropClip = "nodemap.backdrop";
constexpr const char* kCelebratePath = "screen.screen.screen.celebrate";
constexpr const char* kAggressionPath = "screen.screen.screen.aggression";
constexpr const char* kCityBlockPath = "screen.screen.screen.cityblock";
// Both clips are placed with their origin at the middle of a 1280 by 720 view. Positions read from
// places inside the screen clip are relative to that origin and need this centre added before menu
// items can use them.
constexpr float kViewCentreX = 640.0f;
constexpr float kViewCentreY = 360.0f;
constexpr float kPromptScale = 0.75f;
constexpr float kPromptLabelWidth = 140.0f;
// The exit count stands in the top band between the alert meter and the loot bar.
constexpr float kExitTimerY = 48.0f;

// Squeezes a grid coordinate into one signed byte and hands it over as raw bits: -1 becomes 0xFF,
// 200 is held at 127 (0x7F). The reader has to cast back through int8_t, as OnReceiveUserCursor
// does, or -1 would come out as 255.
uint8_t ClampedByte(int32_t value) { return uint8_t(int8_t(std::clamp(value, -128, 127))); }
}  // namespace

// The bits come from the menus open on this machine, not from one player, so every local user sent
// in the same pass reports the same state. Without a menu manager only the on-map bit is set.
uint8_t KyNodeMapMenu::UserStatusBits()
{
    uint8_t bits = kUserStatusOnMap;
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (menus != nullptr && (menus->IsMenuActive("PauseMenu") || menus->IsMenuActive("GuideMenu")))
        bits |= kUserStatusPaused;
    if (menus != nullptr && (menus->IsMenuActive("PromptMenu") || menus->IsLayerActive(2)))
        bits |= kUserStatusPrompt;
    return bits;
}

void KyNodeMapMenu::ResetCursors()
{
    // The cards go first, because Destroy must be called on each before its slot is emptied. After
    // this, a negative m_selected[0] means that no block is chosen and a negative m_exitCountdown
    // that no count runs; CanUserAct and the exit methods test for exactly these values.
    ReleaseCursorCards();
    for (Cursor& cursor : m_cursors)
        cursor = Cursor();
    m_selected[0] = m_selected[1] = -1;
    m_exitCountdown = -1.0f;
}

void KyNodeMapMenu::AssignCursors()
{
    static constexpr const char* kFunction = "KyNodeMapMenu::AssignCursors";
    // Can be called again at any time while the map is built: users who already have a cursor are
    // skipped, so OnUserJoined uses it to add only the newcomer.
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !m_mapBuilt)
        return;
    int32_t startX = -1;
    int32_t startY = -1;
    // Looked up once, so all users added in this call start on the same block. With nothing
    // selectable the position stays -1,-1.
    FindStartNode(startX, startY);
    for (int32_t index = 0; index < users->GetUserCount(); ++index)
    {
        if (users->GetActiveGameUser(index) == nullptr || FindCursor(index) != nullptr)
            continue;
        // An unused slot carries user -1, so looking up -1 finds the first free one. When the
        // slots run out the user is logged and left without a cursor, which makes CanUserAct
        // refuse all of that user's input.
        Cursor* free = FindCursor(-1);
        if (free == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to assign cursor to user %d", index);
            continue;
        }
        free->user = index;
        free->x = startX;
        free->y = startY;
        free->ready = false;
        // The card is made only where entities live (the game, not every
        // test of a menu), which let its items go when it is destroyed.
        KySmartPointer<KyPlayerInfoMenuItem>& card = m_cursorCards[free - m_cursors];
        // The card belongs to the slot, not to the user: the pointer difference gives the slot's
        // index. A card left behind by a player who went away is taken over here and set up anew
        // for the next one.
        if (card == nullptr && KyEntityMgr::PeekInstance() != nullptr)
            card = new KyPlayerInfoMenuItem(GetUserManager(), KyLocalizationManager::PeekInstance(),
                                            KyMenuManager::PeekInstance());
        if (card != nullptr)
            card->Setup(KyPlayerInfoMenuItem::kModeNameTag, index, false);
    }
}

KyPlayerInfoMenuItem* KyNodeMapMenu::GetCursorCard(int32_t user) const
{
    // Null both for a user without a cursor and for a cursor whose slot has no card, so callers
    // need just one check.
    const Cursor* cursor = GetCursor(user);
    return cursor != nullptr ? m_cursorCards[cursor - m_cursors].Get() : nullptr;
}

// Each card follows its cursor's user and refreshes its figures.
void KyNodeMapMenu::UpdateCursorCards(float dt)
{
    for (int32_t i = 0; i < kCursorCount; ++i)
    {
        KyPlayerInfoMenuItem* card = m_cursorCards[i].Get();
        // A slot whose player left keeps its card but has user -1; such a card is neither ticked
        // here nor drawn by RenderCursorCards.
        if (card == nullptr || m_cursors[i].user < 0)
            continue;
        // Setup runs only when the slot has changed hands, not on each frame.
        if (card->GetUserIndex() != m_cursors[i].user)
            card->Setup(KyPlayerInfoMenuItem::kModeNameTag, m_cursors[i].user, false);
        card->Tick(dt);
    }
}

// The cards stand in the screen's left column, clear of the map's frame:
// under the alert meter, one under another in their users' order, at full
// size for one or two players and at half size for more.
void KyNodeMapMenu::GetCursorCardPlace(int32_t order, int32_t cards, float& x, float& y, float& scale)
{
    // The corner offset and the pitch shrink along with the card, which keeps the left edge and
    // the gaps in proportion. With three cards the scale is 0.5, so the third one (order 2) stands
    // 2 * 0.5 = one full pitch below the first.
    scale = cards > 2 ? 0.5f : 1.0f;
    // A card at (x, y) draws its top-left corner kCardCornerX, kCardCornerY
    // of its size from there.
    x = kCardColumnLeft + kCardCornerX * scale;
    y = kCardColumnTop + kCardCornerY * scale + float(order) * kCardPitch * scale;
}

void KyNodeMapMenu::RenderCursorCards(KyRenderer* renderer, KyRenderContext* context)
{
    // The cards are counted before any is drawn, since the number of cards decides the size of
    // every one of them.
    int32_t cards = 0;
    for (int32_t i = 0; i < kCursorCount; ++i)
        cards += m_cursorCards[i] != nullptr && m_cursors[i].user >= 0 ? 1 : 0;
    // Going through the users outside and the slots inside gives user order whatever the slot
    // order. If slot 0 holds user 2 and slot 1 holds user 0, user 0 is drawn at order 0 and user 2
    // at order 1. The order rises only for a card that is drawn, so absent users leave no gap.
    for (int32_t order = 0, user = 0; user < KyGameUserManagerBase::kMaxUsers; ++user)
        for (int32_t i = 0; i < kCursorCount; ++i)
        {
            KyPlayerInfoMenuItem* card = m_cursorCards[i].Get();
            if (card == nullptr || m_cursors[i].user != user)
                continue;
            float x = 0.0f, y = 0.0f, scale = 1.0f;
            GetCursorCardPlace(order++, cards, x, y, scale);
            card->SetScale(scale, scale);
            card->SetPosition(x, y);
            card->Render(renderer, context);
        }
}

void KyNodeMapMenu::ReleaseCursorCards()
{
    // Destroy comes before the reference is dropped, since afterwards the slot no longer reaches
    // the card. Empty slots are passed over, so a second call does nothing.
    for (KySmartPointer<KyPlayerInfoMenuItem>& card : m_cursorCards)
    {
        if (card != nullptr)
            card->Destroy();
        card = nullptr;
    }
}

KyNodeMapMenu::Cursor* KyNodeMapMenu::FindCursor(int32_t user)
{
    // Passing -1 is a valid use and returns the first free slot; with any user's index the result
    // is that user's cursor or null.
    for (Cursor& cursor : m_cursors)
        if (cursor.user == user)
            return &cursor;
    return nullptr;
}

const KyNodeMapMenu::Cursor* KyNodeMapMenu::GetCursor(int32_t user) const
{
    // The cast only shares the lookup with the non-const version; the result is const again, so
    // nothing is changed through it.
    return const_cast<KyNodeMapMenu*>(this)->FindCursor(user);
}

// The blocks the group may go to next: from the start row before the first
// level, else the unvisited blocks beside and above the pending one.
void KyNodeMapMenu::GetSelectableNodes(std::vector<const Node*>& out) const
{
    // Cleared before the check, so an unbuilt map gives an empty list and not the caller's old
    // entries. The pointers lead into the map's own nodes and must not be kept beyond them, which
    // is why callers ask for the list anew each time.
    out.clear();
    if (!m_mapBuilt)
        return;
    const int32_t pendingX = m_nodeMapInfo.m_pendingX;
    const int32_t pendingY = m_nodeMapInfo.m_pendingY;
    // A negative pending coordinate stands for a group that has not taken a block yet; then only
    // row 0 is open.
    if (pendingX < 0 || pendingY < 0)
    {
        for (const Node& node : m_map.GetNodes())
            if (node.gridY == 0 && node.levelNode && node.unvisited)
                out.push_back(&node);
        return;
    }
    std::vector<const Node*> reachable;
    m_map.GetReachableNodes(pendingX, pendingY, true, false, reachable);
    // The search in the output keeps a block from being listed twice, should the map report it by
    // more than one route.
    for (const Node* node : reachable)
        if (node->levelNode && node->unvisited && std::find(out.begin(), out.end(), node) == out.end())
            out.push_back(node);
}

// The cursors start on the selectable block nearest the middle column,
// looking from the middle outwards (left before right at equal distance).
void KyNodeMapMenu::FindStartNode(int32_t& x, int32_t& y) const
{
    // Stays -1,-1 when no block can be selected, and AssignCursors stores that as it is.
    x = y = -1;
    // Back on the lockbox block the group stands on, the players start on it
    // (they may go into its lockbox level again).
    if (const Node* start = m_mapBuilt ? m_map.GetNode(m_nodeMapInfo.m_pendingX, m_nodeMapInfo.m_pendingY) : nullptr;
        start != nullptr && start->lockbox)
    {
        x = start->gridX;
        y = start->gridY;
        return;
    }
    std::vector<const Node*> nodes;
    GetSelectableNodes(nodes);
    const int32_t width = m_map.GetGridWidth();
    const int32_t middle = (width - 1) / 2;
    // With a width of 5 the middle is column 2 and the columns are tried as 2, 1, 3, 0, 4. Columns
    // beyond the edge match no block. A block with span 2 at column 1 covers columns 1 and 2, so
    // it is found at once from the middle, and the cursor gets its own column 1. A span of 0
    // counts as 1.
    for (int32_t step = 0; step <= width && x < 0; ++step)
        for (int32_t column : {middle - step, middle + step})
        {
            for (const Node* node : nodes)
                if (column >= node->gridX && column < node->gridX + std::max(node->span, 1))
                {
                    x = node->gridX;
                    y = node->gridY;
                    break;
                }
            if (x >= 0)
                break;
        }
}

bool KyNodeMapMenu::MoveCursor(int32_t user, int32_t direction)
{
    // A ready cursor is held in place until its vote is withdrawn, so the vote and the block under
    // the cursor can't drift apart. False means that nothing moved; no sound is played and nothing
    // is sent.
    Cursor* cursor = FindCursor(user);
    if (cursor == nullptr || cursor->ready || direction < 0 || direction > 3)
        return false;
    std::vector<const Node*> nodes;
    GetSelectableNodes(nodes);
    // The route the map links from the cursor's block, else the nearest
    // selectable block on the side the stick points to.
    const Node* best = m_map.GetMarkedNeighbor(cursor->x, cursor->y, direction);
    // The map's link is only a wish: it is dropped when it leads to a block that can't be chosen
    // now, and the search by distance below takes over.
    if (best != nullptr && (!best->levelNode || std::find(nodes.begin(), nodes.end(), best) == nodes.end()))
        best = nullptr;
    // A score of 0 together with a block in best marks the linked block. A block found by the
    // search can't look like that, as its distance along the direction is at least 1 and its score
    // at least 4.
    int32_t bestScore = 0;
    for (const Node* node : nodes)
    {
        if (best != nullptr && bestScore == 0)
            break;  // the linked block
        const int32_t dx = node->gridX - cursor->x;
        const int32_t dy = node->gridY - cursor->y;
        // Direction 0 goes up the rows (rising y), 1 down, 2 left and 3 right. The distance along
        // is positive only for blocks on the side pointed to; others, including those exactly
        // level with the cursor, are skipped.
        const int32_t along = direction == 0 ? dy : direction == 1 ? -dy : direction == 2 ? -dx : dx;
        const int32_t across = direction <= 1 ? std::abs(dx) : std::abs(dy);
        if (along <= 0)
            continue;
        // The distance along the direction weighs four times the sideways one. Pointing right, a
        // block one column over and one row up scores 1 * 4 + 1 = 5 and beats one two columns over
        // in the same row with 8. On equal scores the block listed first stays.
        const int32_t score = along * 4 + across;
        if (best == nullptr || score < bestScore)
        {
            best = node;
            bestScore = score;
        }
    }
    if (best == nullptr)
        return false;
    cursor->x = best->gridX;
    cursor->y = best->gridY;
    return CursorMoved(*cursor);
}

bool KyNodeMapMenu::CursorMoved(Cursor& cursor)
{
    // The panel follows the player's block.
    m_cameraFocus[0] = cursor.x;
    // The focus takes the cursor's block even while the flag is being moved, so the panel doesn't
    // follow the flag. It has to be set before RefreshCityBlockPanel, which reads it.
    m_cameraFocus[1] = cursor.y;
    RefreshCityBlockPanel();
    // SendLocalCursors(true) passes over cursors marked as sent, so the mark must be cleared first
    // or the move would not go out. If it can't be sent now, the mark stays clear and a later call
    // tries again.
    cursor.sent = false;
    SendLocalCursors(true);
    KyMenuUtils::PlayMenuSound(kMapSoundNavigate);
    return true;
}

const KyNodeMapMenu::Node* KyNodeMapMenu::SelectableNodeAt(int32_t x, int32_t y) const
{
    std::vector<const Node*> nodes;
    GetSelectableNodes(nodes);
    // A position off the map gives a null node, which is never in the list, so the result is null
    // for that case as well as for a block that can't be chosen.
    const Node* node = m_map.GetNode(x, y);
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end() ? node : nullptr;
}

bool KyNodeMapMenu::CanUserAct(int32_t user) const
{
    // The gate in front of all player input. It also makes sure that the user has a cursor, and
    // the handlers rely on this: after it returned true they use FindCursor's result without a
    // null check. A chosen block or a count at 0 or above closes the map to input.
    if (!IsShowing() || m_exitUnderWay || m_exitCountdown >= 0.0f || m_selected[0] >= 0 ||
        KyIsLoadingScreenShowing() || GetCursor(user) == nullptr)
        return false;
    // With no state stack there are no nested states to wait for, so input is taken straight away.
    if (m_stateStack == nullptr || IsNestedStateActiveOrPending("RunState"))
        return true;
    // A remote player may move while this machine still shows its prompts.
    const KyGameUserManagerBase* users = GetUserManager();
    const KyGameUserBase* player = users != nullptr ? users->GetActiveGameUser(user) : nullptr;
    if (player == nullptr || player->IsNetPlayerLocal())
        return false;
    // These states hold back this machine's own players. A remote player's machine may already be
    // past them, and refusing its input here would lose the moves.
    for (const char* name : {"CinematicState", "CheckTutorialPromptState", "CheckLevelMismatchPromptState",
                             "CheckPermadeathPromptState"})
        if (IsNestedStateActiveOrPending(name))
            return true;
    return false;
}

bool KyNodeMapMenu::OnNavigate(int32_t user, int32_t direction)
{
    if (!CanUserAct(user))
        return false;
    // The same stick drives two things: the cursor itself, or the flag while one is being placed.
    // CanUserAct has already shown that the cursor exists.
    Cursor* cursor = FindCursor(user);
    if (!cursor->placingFlag)
        return MoveCursor(user, direction);
    // The flag steps one cell over any block of the map.
    if (cursor->ready || direction < 0 || direction > 3)
        return false;
    // Uses the direction codes of MoveCursor: 0 adds a row, 1 takes one off, 2 and 3 change the
    // column. From 2,1 direction 3 leads to 3,1. Unlike the cursor, the flag may stand on blocks
    // that can't be chosen, but a cell without a block stops it.
    const int32_t x = cursor->flagX + (direction == 2 ? -1 : direction == 3 ? 1 : 0);
    const int32_t y = cursor->flagY + (direction == 0 ? 1 : direction == 1 ? -1 : 0);
    const Node* node = m_map.GetNode(x, y);
    if (node == nullptr)
        return false;
    cursor->flagX = node->gridX;
    cursor->flagY = node->gridY;
    return CursorMoved(*cursor);
}

bool KyNodeMapMenu::OnRPadLeft(int32_t user)
{
    if (!CanUserAct(user))
        return false;
    Cursor* cursor = FindCursor(user);
    if (cursor->ready)
        return false;
    // Starts or ends the placing of a flag. Either way the flag is put back on the cursor's block,
    // so a new placing starts there and a cancelled one leaves no stray position to be sent.
    cursor->placingFlag = !cursor->placingFlag;
    cursor->flagX = cursor->x;
    cursor->flagY = cursor->y;
    return CursorMoved(*cursor);
}

bool KyNodeMapMenu::OnAcceptSelection(int32_t user)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnAcceptSelection";
    // False is returned only here, when the user may not act at all. Past this point the input
    // counts as handled, even when it is answered with the refusal sound.
    if (!CanUserAct(user))
        return false;
    Cursor* cursor = FindCursor(user);
    // The order of the cases matters: a flag being placed takes the accept first, then a pending
    // setup request, then the lockbox, and the vote comes last.
    if (cursor->placingFlag)
    {
        KyMenuUtils::PlayMenuSound(PlaceFlag(*cursor) ? kMapSoundAccept : kMapSoundRefused);
        return true;
    }
    if (cursor->inSetup)
    {
        // Back on the map from the setup request.
        cursor->inSetup = false;
        KyMenuUtils::PlayMenuSound(kMapSoundAccept);
        return true;
    }
    const bool onLockbox = IsUserOnCurrentLockbox(user);
    const bool lockboxTimer = m_lockboxTimerItem != nullptr && m_lockboxTimerItem->IsActive();
    // Once the lockbox timer runs, players standing elsewhere can't vote any more; the timer has
    // to stop or run out first.
    if (lockboxTimer && !onLockbox)
    {
        KyMenuUtils::PlayMenuSound(kMapSoundRefused);
        return true;
    }
    if (onLockbox)
    {
        // Into the lockbox the group stands on: the lockbox timer, not the
        // vote, takes this machine's players there.
        if (!cursor->ready)
        {
            // The first accept only marks the player ready, which UpdateLockboxTimer counts in
            // order to start the timer. A second accept while the timer runs cuts the remaining
            // time to 1/60 s, about one frame at 60 frames a second, so the group goes in almost
            // at once.
            cursor->ready = true;
            SetUserStatus(user, true);
            if (m_host != nullptr)
                m_host->SetNodeMapReadyFlag(user, 1);
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d is ready on the lockbox at %d,%d", user,
                  cursor->x, cursor->y);
        }
        else if (lockboxTimer)
            m_lockboxTimerItem->SetRemainingTime(1.0f / 60.0f);
        KyMenuUtils::PlayMenuSound(kMapSoundAccept);
        m_selectFeedbackTime = 0.0f;
        return true;
    }
    const Node* node = SelectableNodeAt(cursor->x, cursor->y);
    // A second accept doesn't repeat or withdraw a vote; withdrawing is done with OnBack.
    if (cursor->ready || node == nullptr)
    {
        KyMenuUtils::PlayMenuSound(kMapSoundRefused);
        return true;
    }
    // The peers learn where the cursor stands before they hear of its vote.
    SendLocalCursors(true);
    cursor->ready = true;
    // The choice is 1 for a level block, 2 for a lockbox and 0 for none. The block is sent as one
    // number, x + y * width: on a grid 5 wide, block 3,2 becomes 3 + 2 * 5 = 13.
    SetUserChoice(user, node->lockbox ? 2 : 1, node->gridX + node->gridY * m_map.GetGridWidth());
    SetUserStatus(user, true);
    // The switchboard keeps its own ready flag beside the cursor's. If it is not connected yet,
    // SyncLocalVotes hands the vote over later.
    if (m_host != nullptr)
        m_host->SetNodeMapReadyFlag(user, 1);
    KyMenuUtils::PlayMenuSound(kMapSoundAccept);
    // PlaySelectedNodeFeedback plays the level's select sound only when this time has passed the
    // delay, so a choice that follows right after the accept doesn't sound twice.
    m_selectFeedbackTime = 0.0f;
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d votes for node %d,%d (%s)", user, node->gridX,
          node->gridY, node->levelFile.CStr());
    return true;
}

bool KyNodeMapMenu::OnBack(int32_t user)
{
    if (!CanUserAct(user))
        return false;
    // Each press undoes one step: first the flag being placed, then the vote, and only a player
    // with neither asks for the setup.
    Cursor* cursor = FindCursor(user);
    if (cursor->placingFlag)
    {
        // The flag goes back to the figure.
        cursor->placingFlag = false;
        cursor->flagX = cursor->x;
        cursor->flagY = cursor->y;
        return CursorMoved(*cursor);
    }
    // Voters are left alone here (withVoters is false), so another local player's vote is not lost
    // by this press. The sound is heard only if somebody's request is new, but the press counts as
    // handled in any case.
    if (!cursor->ready)
    {
        // Back from the map asks the player setup for every local player.
        if (SendLocalUsersToSetup(user, false))
            KyMenuUtils::PlayMenuSound(kMapSoundBack);
        return true;
    }
    WithdrawVote(*cursor);
    KyMenuUtils::PlayMenuSound(kMapSoundBack);
    return true;
}

void KyNodeMapMenu::WithdrawVote(Cursor& cursor)
{
    // Undoes everything the accept set: the cursor's mark, the choice, the user's status and the
    // switchboard's flag. Leaving one out would make the places that keep the vote disagree; a
    // flag still set at the switchboard, for instance, would go on counting this player as ready.
    cursor.ready = false;
    SetUserChoice(cursor.user, 0, -1);
    SetUserStatus(cursor.user, false);
    if (m_host != nullptr)
        m_host->SetNodeMapReadyFlag(cursor.user, 0);
}

bool KyNodeMapMenu::SendLocalUsersToSetup(int32_t user, bool withVoters)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // Only marks the cursors; the way out is taken by TickPlayerSetupRequest once every local
    // cursor is marked. If of two local players A has voted and B presses back, B alone is marked,
    // and the map stays until A asks too or B returns.
    bool changed = false;
    for (Cursor& local : m_cursors)
    {
        const KyGameUserBase* player = local.user >= 0 && users != nullptr ? users->GetActiveGameUser(local.user)
                                                                           : nullptr;
        // The user who asked is taken along without looking at the player object, so the request
        // also works when no user manager is there to tell who is local.
        const bool isLocal = local.user == user || (player != nullptr && player->IsNetPlayerLocal());
        if (!isLocal || local.inSetup || (local.ready && !withVoters))
            continue;
        // The vote goes before the player is marked for the setup, so that nobody counts as ready
        // for a block and as waiting for the setup at once.
        if (local.ready)
            WithdrawVote(local);
        // The flag returns to the cursor and the change is sent, otherwise the peers would go on
        // showing a flag that nobody is placing.
        if (local.placingFlag)
        {
            local.placingFlag = false;
            local.flagX = local.x;
            local.flagY = local.y;
            CursorMoved(local);
        }
        local.inSetup = true;
        changed = true;
    }
    return changed;
}

bool KyNodeMapMenu::OnStart(int32_t user)
{
    if (!CanUserAct(user))
        return false;
    // The pause menu gets this object as a plain pointer with a static function, and hands both
    // the pointer and the user back when the entry is chosen.
    const KyPauseMenu::UserCallback change{this, &KyNodeMapMenu::OnChangeEquipmentChosen};
    return KyPauseMenu::ToggleOverScreen(KyMenuManager::PeekInstance(), user, change,
                                         KyHash::Compute("ksiChangeEquipment"));
}

void KyNodeMapMenu::OnChangeEquipmentChosen(void* self, int32_t user)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnChangeEquipmentChosen";
    auto* map = static_cast<KyNodeMapMenu*>(self);
    // The menu is closed before the check below, so it goes away even when the choice comes too
    // late to have an effect.
    if (KyMenuManager* menus = KyMenuManager::PeekInstance())
        menus->RemoveMenu("PauseMenu");
    // Once the group is on its way to the chosen block (the votes of the
    // others came in while the menu was open) the choice comes too late.
    if (!map->CanUserAct(user))
        return;
    // Every player of this machine goes to the setup, a vote withdrawn.
    if (map->SendLocalUsersToSetup(user, true))
        KyMenuUtils::PlayMenuSound(kMapSoundBack);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d takes the local players to the setup", user);
}

bool KyNodeMapMenu::IsUserVoting(const Cursor& cursor) const
{
    if (cursor.user < 0)
        return false;
    // A mark on the cursor is enough for anyone. For a remote player the switchboard's flag is
    // asked as well, because receiving a cursor moves it without marking it ready. Without a
    // switchboard only the cursor's mark counts.
    if (cursor.ready)
        return true;
    const KyGameUserManagerBase* users = GetUserManager();
    const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(cursor.user) : nullptr;
    return m_host != nullptr && user != nullptr && !user->IsNetPlayerLocal() &&
           m_host->GetNodeMapReadyFlag(cursor.user) == 1;
}

// Each ready user votes for the block under its cursor; the counts are
// squared, so two votes against one give the pair's block four draws in five.
const KyNodeMapMenu::Node* KyNodeMapMenu::ChooseNodeByVotes()
{
    // Gathers one entry per block with its number of votes, in the order in which the cursors name
    // them.
    std::vector<std::pair<const Node*, int32_t>> votes;
    for (const Cursor& cursor : m_cursors)
    {
        if (cursor.user < 0 || !IsUserVoting(cursor))
            continue;
        const Node* node = m_map.GetNode(cursor.x, cursor.y);
        // Votes on no block, on one without a level or on one already visited are dropped. If
        // nothing is left the result is null, and callers must handle that.
        if (node == nullptr || !node->levelNode || !node->unvisited)
            continue;
        auto found = std::find_if(votes.begin(), votes.end(), [node](const auto& v) { return v.first == node; });
        if (found == votes.end())
            votes.emplace_back(node, 1);
        else
            ++found->second;
    }
    if (votes.empty())
        return nullptr;
    // With just one block in question nothing is drawn, so the map's generator is not advanced.
    if (votes.size() == 1)
        return votes.front().first;
    int32_t sum = 0;
    for (const auto& vote : votes)
        sum += vote.second * vote.second;
    // With two votes for A and one for B the sum is 4 + 1 = 5. The running total is 4 after A, so
    // draws 0 to 3 give A and draw 4 gives B. With one vote each the two blocks are equal.
    const int32_t draw = m_map.GetGenerator().RandIndex(sum);
    int32_t running = 0;
    for (const auto& vote : votes)
    {
        running += vote.second * vote.second;
        if (running > draw)
            return vote.first;
    }
    return votes.back().first;
}

void KyNodeMapMenu::InformExitTimerFinished()
{
    // Noted on every machine, before the test for the host, though only the host (or a machine
    // without a user manager) goes on to choose.
    m_exitTimerFinished = true;
    const KyGameUserManagerBase* users = GetUserManager();
    if (users != nullptr && !users->IsHost())
        return;
    // Keeps the choice from being made twice: once a count runs, the exit has begun or the
    // profiles are going round, a second call does nothing.
    if (m_exitUnderWay || m_exitCountdown >= 0.0f || IsNestedStateActiveOrPending("ExchangeProfilesBeforeLevel"))
        return;
    const Node* node = ChooseNodeByVotes();
    if (node == nullptr)
        return;
    // From here on CanUserAct refuses all input, so no vote can change while the choice is being
    // shown.
    m_selected[0] = node->gridX;
    m_selected[1] = node->gridY;
    m_exitCountdown = kExitCountdownSeconds;
    ChangeNestedState(node->lockbox ? "ExitToShowSelectLockbox" : "ExitToShowSelectLevel");
    KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::InformExitTimerFinished",
          "Leaving the node map for node %d,%d in %.2f s", node->gridX, node->gridY, double(m_exitCountdown));
    // The other machines show the choice while the host counts.
    uint8_t message[kExitSize];
    const uint8_t flags = node->lockbox ? kExitShowSelectLockbox : kExitShowSelectLevel;
    // A failed send is logged only if a message could have gone out, so a host with nobody to tell
    // logs no error. The choice stands either way.
    if (WriteExit(flags, node->gridX, node->gridY, message) &&
        !KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                         nullptr, nullptr) &&
        KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::InformExitTimerFinished",
              node->lockbox ? "Failed to inform remote users to transition to lockbox."
                            : "Failed to inform remote users to transition to level.");
}

bool KyNodeMapMenu::WriteExit(uint8_t flags, int32_t x, int32_t y, uint8_t (&out)[kExitSize])
{
    // Both coordinates share one byte, four bits each, so only 0 to 15 fit. Block 3,2 is written
    // as 3 | (2 << 4) = 0x23. Out of range the function returns false and leaves the buffer
    // untouched, so the caller must not send it.
    if (x < 0 || x > 15 || y < 0 || y > 15)
        return false;
    std::fill(std::begin(out), std::end(out), uint8_t(0));
    KyGameSessionMessageDefs::WriteHeader(out, kMsgExit, kExitSize);
    out[kCursorHeader] = flags;
    out[kCursorHeader + 1] = uint8_t(x | (y << 4));
    return true;
}

void KyNodeMapMenu::OnRemoteExitToLevel(int32_t x, int32_t y)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnRemoteExitToLevel";
    // A message for an unbuilt map, or one that comes when the exit is already under way, ends up
    // as a null node and is ignored with a warning. Lockbox blocks are turned away too: this way
    // out leads to levels only.
    const Node* node = m_mapBuilt && !m_exitUnderWay ? m_map.GetNode(x, y) : nullptr;
    if (node == nullptr || node->lockbox || !node->levelNode)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored the host's exit to %d,%d: no level block there", x,
              y);
        return;
    }
    m_selected[0] = node->gridX;
    m_selected[1] = node->gridY;
    // The host has finished counting, so a count still running here is stopped and the machine
    // leaves at once.
    m_exitCountdown = -1.0f;
    m_remoteExitToLevel = true;
    // The group's pending block, as the host recorded it: the profiles
    // carry it into the level and back.
    m_nodeMapInfo.m_pendingX = node->gridX;
    // All three pending fields are set before the profiles and the summary are updated, since both
    // take them from m_nodeMapInfo.
    m_nodeMapInfo.m_pendingY = node->gridY;
    m_nodeMapInfo.m_pendingSpan = node->span;
    if (IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek(); steps != nullptr && GetUserManager() != nullptr)
        steps->SetLocalUsersNodeMapInfo(const_cast<KyGameUserManagerBase*>(GetUserManager()), m_nodeMapInfo);
    if (const KyLevelPlaylist* playlist = GetMapPlaylist())
        UpdateNodeMapSummary(*playlist);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "The group leaves for node %d,%d", node->gridX, node->gridY);
    LeaveForLevelUnderLoadingScreen();
}

void KyNodeMapMenu::ExitToShowSelectLevel(int32_t x, int32_t y) { ShowHostsChoice(x, y, false); }

void KyNodeMapMenu::ExitToShowSelectLockbox(int32_t x, int32_t y) { ShowHostsChoice(x, y, true); }

void KyNodeMapMenu::ShowHostsChoice(int32_t x, int32_t y, bool lockbox)
{
    // The other machines' counterpart of InformExitTimerFinished: the same selection, count and
    // state, but with the host's block and not a draw of its own. A block already selected is
    // kept, so a repeated message doesn't start the count again.
    const Node* node = m_mapBuilt && !m_exitUnderWay ? m_map.GetNode(x, y) : nullptr;
    if (node == nullptr || m_selected[0] >= 0 || IsNestedStateActiveOrPending("ExchangeProfilesBeforeLevel"))
        return;
    m_selected[0] = node->gridX;
    m_selected[1] = node->gridY;
    m_exitCountdown = kExitCountdownSeconds;
    ChangeNestedState(lockbox ? "ExitToShowSelectLockbox" : "ExitToShowSelectLevel");
    KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::ExitToShowSelectLevel",
          "The host chose node %d,%d", node->gridX, node->gridY);
}

void KyNodeMapMenu::CreateScreenItem()
{
    // Everything from an earlier call is let go first, so the screen can be built again. The texts
    // go before the screen clip because they are bound to clips inside it.
    ReleaseScreenTexts();
    ReleaseScreenPrompts();
    m_screenItem.Release();
    m_backdropItem.Release();
    m_celebrating = false;
    if (KyMovieClipHandle::IsExportedClip(kBackdropClip))
    {
        KyMovieClipHandle::NewMovieClip(m_backdropItem, kBackdropClip);
        if (KyMovieClipObject* backdrop = m_backdropItem.Get())
            backdrop->SetPosition(kViewCentreX, kViewCentreY);
    }
    // Without the screen clip no texts, prompts or timers are made. The methods that use them
    // therefore test for null.
    if (!KyMovieClipHandle::IsExportedClip(kScreenClip))
        return;
    KyMovieClipHandle::NewMovieClip(m_screenItem, kScreenClip);
    KyMovieClipObject* screen = m_screenItem.Get();
    if (screen == nullptr)
        return;
    screen->SetPosition(kViewCentreX, kViewCentreY);
    // The panel shows the group's block until a player moves.
    m_cameraFocus[0] = m_nodeMapInfo.m_pendingX;
    m_cameraFocus[1] = m_nodeMapInfo.m_pendingY;
    RefreshCityBlockPanel();
    // The group back on a lockbox block stands where it celebrated.
    const Node* start = m_mapBuilt ? m_map.GetNode(m_nodeMapInfo.m_pendingX, m_nodeMapInfo.m_pendingY) : nullptr;
    SetCelebrate(start != nullptr && start->lockbox);
    // The meter's label and the legend's three texts.
    struct Text
    {
        const char* key;
        const char* place;
        uint32_t colour;
        float scale;
        int32_t alignment;
        float outlineWidth;
        float maxWidth;
    };
    // A width of 0 means that no limit is set, as for the meter's label; the legend's texts are
    // held to 68.
    static constexpr Text kTexts[kScreenTextCount] = {
        {"ksiNodeMapAggressionLabel", "screen.screen.screen.aggression.label", 0xFFFFFFFF, 0.8143480f, 2, 0.2f, 0.0f},
        {"ksiNodeMapLegend1", "screen.screen.screen.legend.label1", 0xDD83FFFF, 0.4275327f, 1, 0.0f, 68.0f},
        {"ksiNodeMapLegend2", "screen.screen.screen.legend.label2", 0xDD83FFFF, 0.4275327f, 1, 0.0f, 68.0f},
        {"ksiNodeMapLegend3", "screen.screen.screen.legend.label3", 0xDD83FFFF, 0.4275327f, 1, 0.0f, 68.0f},
    };
    for (int32_t i = 0; i < kScreenTextCount; ++i)
    {
        auto text = std::make_unique<KyScreenFontRenderDelegate>();
        if (kTexts[i].maxWidth > 0.0f)
            text->SetMaxWidth(kTexts[i].maxWidth);
        text->SetStyle(0, kTexts[i].colour, kTexts[i].scale, kTexts[i].alignment, 0x000000FF, kTexts[i].outlineWidth);
        text->SetText(kTexts[i].key, true);
        // A place the clip doesn't have leaves the text without a target, but the text still
        // exists and GetScreenText returns it.
        if (KyMovieClipRef place = screen->GetChildByPath(kTexts[i].place); place.IsValid())
            text->SetTarget(place.GetClip());
        m_screenTexts[i] = std::move(text);
    }
    UpdateAggressionMeter();
    // The prompts of the player setup and the guide, where the screen marks
    // them; a tap on one acts as its input.
    struct Prompt
    {
        const char* action;
        const char* key;
        const char* place;
        KyMenuItemButtonHelp::TapCallback tap;
    };
    // The lambdas capture nothing, so they fit a plain callback; this object reaches them as the
    // self pointer passed to SetTapCallback.
    const Prompt prompts[2] = {
        {"MenuPlayerSetup", "ksiNodeMapSetupPrompt", "screen.screen.screen.setupprompt",
         [](void* self, int32_t user) { return static_cast<KyNodeMapMenu*>(self)->OnBack(user); }},
        {"MenuRightBumper", "ksiNodeMapGuidePrompt", "screen.screen.screen.guideprompt",
         [](void* self, int32_t user) { return static_cast<KyNodeMapMenu*>(self)->OnRightBumper(user); }},
    };
    for (int32_t i = 0; i < 2; ++i)
    {
        KySmartPointer<KyMenuItemButtonHelp>& help = i == 0 ? m_setupButton : m_guideButton;
        help = new KyMenuItemButtonHelp(KyHash::Compute(prompts[i].action), 0, nullptr, nullptr);
        help->SetTextKey(prompts[i].key);
        help->SetScale(kPromptScale, kPromptScale);
        help->SetMaxWidth(kPromptLabelWidth);
        help->SetTapCallback(prompts[i].tap, this);
        help->SetOnlyWhenMenuOnTop(false);
        help->Refresh();
        // The start value lies outside the view, so a prompt whose place is missing in the clip is
        // not seen. A place at -500,300 in the clip comes out at 640 - 500 = 140 and 360 + 300 =
        // 660.
        float x = -100.0f, y = -100.0f;
        if (KyMovieClipRef place = screen->GetChildByPath(prompts[i].place); place.IsValid())
        {
            place.GetPosition(x, y);
            x += kViewCentreX;
            y += kViewCentreY;
        }
        help->SetPosition(x, y);
    }
    CreateLostOnDeathTexts();
    // The loot display is filled right away, so it doesn't stand empty until a player joins and
    // OnUserJoined refreshes it.
    int32_t loot = 0, secured = 0;
    GetLootCounts(loot, secured);
    UpdateLootDisplay(loot, secured);
    // The clock's clip stands at the view's centre inside its item: the item
    // moves by what brings the clock's centre to the top middle.
    for (KySmartPointer<KyPlayerSetupTimerMenuItem>* timer : {&m_exitTimerItem, &m_lockboxTimerItem})
    {
        *timer = new KyPlayerSetupTimerMenuItem();
        // If the clock stands at 640,360 inside its item, the item moves to 0,-312, which puts the
        // clock's centre at 640,48. Without a clock image the item itself is placed there.
        const KyMenuItemImage* clock = (*timer)->GetImage();
        const Math::KyVector3 at = clock != nullptr ? clock->GetPosition() : Math::KyVector3(0.0f, 0.0f, 0.0f);
        (*timer)->SetPosition(kViewCentreX - at.x, kExitTimerY - at.y);
    }
}

void KyNodeMapMenu::ReleaseScreenPrompts()
{
    // Both prompts are made and dropped together. ArePromptsShown tests only the setup prompt, and
    // the drawing and tapping code then uses the guide prompt as well, so the two must stay a
    // pair.
    for (KySmartPointer<KyMenuItemButtonHelp>* help : {&m_setupButton, &m_guideButton})
    {
        if (*help != nullptr)
            (*help)->Destroy();
        *help = nullptr;
    }
    for (KySmartPointer<KyPlayerSetupTimerMenuItem>* timer : {&m_exitTimerItem, &m_lockboxTimerItem})
    {
        if (*timer != nullptr)
            (*timer)->Destroy();
        *timer = nullptr;
    }
}

// The session monitor's count to leave the map shows on the exit timer.
void KyNodeMapMenu::ShowCountdown(bool running, float seconds)
{
    // The base class is told first and in every case, even when there is no timer item to show the
    // count on.
    KyLevelSetupMenu::ShowCountdown(running, seconds);
    if (m_exitTimerItem == nullptr)
        return;
    // An idle timer is started with SetTime; a running one only has its remaining time corrected,
    // so repeated calls don't start it afresh. When the count ends, an active timer is reset.
    if (running && !m_exitTimerItem->IsActive())
        m_exitTimerItem->SetTime(seconds);
    else if (running)
        m_exitTimerItem->SetRemainingTime(seconds);
    else if (m_exitTimerItem->IsActive())
        m_exitTimerItem->Reset();
}

bool KyNodeMapMenu::ArePromptsShown() const
{
    KyGameLoadingScreen* loading = nullptr;
    if (IKyGameFlow* flow = IKyGameFlow::Peek())
        loading = flow->GetLoadingScreen();
    // The prompts give way to either timer, the exit, an old map still on view and the loading
    // screen. TapScreenPrompt asks the same question, so a prompt that isn't drawn can't be
    // tapped.
    return m_setupButton != nullptr && !(m_exitTimerItem != nullptr && m_exitTimerItem->IsActive()) &&
           !(m_lockboxTimerItem != nullptr && m_lockboxTimerItem->IsActive()) && !IsExiting() &&
           !IsNestedStateActiveOrPending("ExitToShowSelectLockbox") && m_oldMapItem.Get() == nullptr &&
           !(loading != nullptr && loading->IsShowing());
}

void KyNodeMapMenu::TickScreenItems(float dt)
{
    // The glyphs follow the players' devices; the labels were laid out once.
    for (KyMenuItemButtonHelp* help : {m_setupButton.Get(), m_guideButton.Get()})
        if (help != nullptr)
            help->Tick(dt);
    for (KyPlayerSetupTimerMenuItem* timer : {m_exitTimerItem.Get(), m_lockboxTimerItem.Get()})
        if (timer != nullptr)
            timer->Tick(dt);
    if (KyMovieClipObject* screen = m_screenItem.Get())
    {
        KyMovieClipRef guide = screen->GetChildByPath("guidebutton");
        // The two signs on the guide button are set on each tick from separate flags; a sign the
        // clip doesn't have is passed over.
        if (KyMovieClipRef sign = guide.GetChild("notify0"); sign.IsValid())
            sign.SetVisible(m_hasNewItems);
        if (KyMovieClipRef sign = guide.GetChild("notify1"); sign.IsValid())
            sign.SetVisible(m_guideHasNewItems);
    }
}

void KyNodeMapMenu::RenderScreenItems(KyRenderer* renderer, KyRenderContext* context)
{
    if (ArePromptsShown())
        for (KyMenuItemButtonHelp* help : {m_setupButton.Get(), m_guideButton.Get()})
            help->Render(renderer, context);
    // A timer that has run out is not drawn, even if it is still active and waiting to be reset.
    for (KyPlayerSetupTimerMenuItem* timer : {m_exitTimerItem.Get(), m_lockboxTimerItem.Get()})
        if (timer != nullptr && timer->IsActive() && !timer->IsExpired())
            timer->Render(renderer, context);
}

bool KyNodeMapMenu::TapScreenPrompt(int32_t user, float x, float y)
{
    if (!ArePromptsShown() || !CanUserAct(user))
        return false;
    // A ready player's tap is refused: the setup prompt calls OnBack, which for a voter would
    // withdraw the vote instead of asking for the setup.
    const Cursor* cursor = GetCursor(user);
    if (cursor == nullptr || cursor->ready)
        return false;
    const Math::KyVector2 point{x, y};
    if (m_setupButton->HitTestPointer(point))
        return OnBack(user);
    if (m_guideButton->HitTestPointer(point))
        return OnRightBumper(user);
    return false;
}

void KyNodeMapMenu::ReleaseScreenTexts()
{
    // Each text is taken off its clip before it is deleted, so the clip is not left bound to a
    // text that is gone.
    for (std::unique_ptr<KyScreenFontRenderDelegate>& text : m_screenTexts)
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        text.reset();
    }
    for (std::unique_ptr<KyScreenFontRenderDelegate>& text : m_lostOnDeathTexts)
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        text.reset();
    }
}

void KyNodeMapMenu::ReleaseScreenItem()
{
    // Must run while the screen clip is still there, as SetCelebrate stops the animation in it. It
    // also sets the music parameter back to 0, which would otherwise stay raised after the map is
    // gone.
    if (m_celebrating)
        SetCelebrate(false);
    ReleaseScreenTexts();
    ReleaseScreenPrompts();
    m_screenItem.Release();
    m_backdropItem.Release();
}

const KyScreenFontRenderDelegate* KyNodeMapMenu::GetScreenText(int32_t index) const
{
    return index >= 0 && index < kScreenTextCount ? m_screenTexts[index].get() : nullptr;
}

float KyNodeMapMenu::GetAggressionMeterShare() const
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyAiDirectorSettings* settings = design != nullptr ? design->GetAiDirectorSettings() : nullptr;
    const float score =
        settings != nullptr ? KyNodeMapAggression::ComputeStartingAggression(GetUserManager(), settings, 0).time : 0.0f;
    // The meter shows what is left, not what is reached: an aggression fraction of 0.25 gives a
    // share of 0.75. Without design data the score is taken as 0.
    return std::clamp(1.0f - KyNodeMapAggression::GetAggressionFraction(settings, score), 0.0f, 1.0f);
}

// Frame 1 at full aggression, the last frame at none.
void KyNodeMapMenu::UpdateAggressionMeter()
{
    KyMovieClipObject* screen = m_screenItem.Get();
    KyMovieClipRef meter = screen != nullptr ? screen->GetChildByPath(kAggressionPath) : KyMovieClipRef();
    if (!meter.IsValid())
        return;
    // At least one frame is assumed, so an empty clip can't give a negative range. With 41 frames
    // and a share of 0.75 the sum is 0.75 * 40 + 1 = frame 31; frames are counted from 1.
    const float frames = float(std::max<uint16_t>(meter.GetTotalFrames(), 1));
    meter.GotoFrame(uint16_t(std::lround(GetAggressionMeterShare() * (frames - 1.0f)) + 1), false);
    meter.SetVisible(true);
}

// The card of the block the camera looks at: its level and whether it is still to take.
void KyNodeMapMenu::RefreshCityBlockPanel()
{
    KyMovieClipObject* screen = m_screenItem.Get();
    KyMovieClipRef panel = screen != nullptr ? screen->GetChildByPath(kCityBlockPath) : KyMovieClipRef();
    if (!panel.IsValid())
        return;
    // The top row is left out: on a grid of height 6 only rows 0 to 4 get a card. A focus of -1,
    // as before the first level, shows none either.
    const Node* node = m_mapBuilt && m_cameraFocus[1] >= 0 && m_cameraFocus[1] < m_map.GetGridHeight() - 1
                           ? m_map.GetNode(m_cameraFocus[0], m_cameraFocus[1])
                           : nullptr;
    char label[72] = {};
    // The label is the block's frame name followed by 1 while it is unvisited and 0 afterwards, so
    // a frame "dock" gives "dock1" or "dock0". A name too long for the buffer is cut off.
    if (node != nullptr)
        std::snprintf(label, sizeof(label), "%s%d", node->frame.CStr(), node->unvisited ? 1 : 0);
    // A level the panel has no card for shows none.
    const bool shown = node != nullptr && panel.HasFrameLabel(label);
    panel.SetVisible(shown);
    if (shown)
        panel.GotoLabel(label, false);
}

void KyNodeMapMenu::SetCelebrate(bool on)
{
    // Clip and music change together, but the music parameter is set even when there is no screen
    // clip. The mark lets ReleaseScreenItem know that it has something to turn off.
    m_celebrating = on;
    if (KyMovieClipObject* screen = m_screenItem.Get())
    {
        KyMovieClipRef celebrate = screen->GetChildByPath(kCelebratePath);
        celebrate.SetVisible(on);
        if (on)
            celebrate.GotoAndPlay(1);
        else
            celebrate.Stop();
    }
    KyAudioUtils::SetMusicParameter("nodemap", on ? 1.0f : 0.0f, false);
}

float KyNodeMapMenu::PlaySelectedNodeFeedback()
{
    // Returns the extra seconds that the celebration takes, or 0 when no block is selected or
    // nothing is celebrated.
    const Node* node = m_mapBuilt ? m_map.GetNode(m_selected[0], m_selected[1]) : nullptr;
    if (node == nullptr)
        return 0.0f;
    if (KyMovieClipObject* clip = m_map.GetBlockClip(*node))
        clip->GetChildByName("selected").GotoFrame(1, false);
    if (KyAudioUtils::HasAudioManager())
    {
        // The lockbox sound is played regardless of the time since the accept; only the level's
        // sound waits for the delay.
        if (node->lockbox)
            KyAudioUtils::PlaySound(kLockboxSelectSound);
        else if (m_selectFeedbackTime > kSelectSoundDelaySeconds)
            KyAudioUtils::PlaySound(kSelectSound);
    }
    float extra = 0.0f;
    if (node->lockbox)
    {
        // The lockbox block celebrates once somebody here knows the hideout.
        auto* users = const_cast<KyGameUserManagerBase*>(GetUserManager());
        IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
        // With no user manager the notice counts as seen. This also ends the loop before it
        // starts, so the null pointer is never used. With users but no profile steps the notice
        // counts as not seen.
        bool seen = users == nullptr;
        for (int32_t i = 0; !seen && steps != nullptr && i < users->GetUserCount(); ++i)
            seen = steps->GetNoticeSeen(users, i, IKyNodeMapProfileSteps::kNoticeHideoutVideo) == 1;
        if (seen)
        {
            SetCelebrate(true);
            extra = kCelebrateSeconds;
        }
    }
    // The route drawn on to the block; the information itself stays as it is.
    KyGameUserNodeMapInfo shown = m_nodeMapInfo;
    shown.RecordPathStep(node->gridX, node->gridY, std::max(node->span, 1));
    std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord> records;
    BuildPathRecords(shown, m_map.GetGridHeight() - 1, records);
    m_map.BuildPathClips(records);
    return extra;
}

// A vote taken before the switchboard was connected (the map shows a moment
// before the session's level-setup screens begin, which clear the votes) is
// handed to it once it is there: else the host would wait for it for ever.
void KyNodeMapMenu::SyncLocalVotes()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (m_host == nullptr || users == nullptr || m_exitUnderWay)
        return;
    for (const Cursor& cursor : m_cursors)
    {
        // Only local players are handed over; a remote player's vote comes from its own machine.
        // The flag is read first, so a vote the switchboard already holds is not set again on each
        // tick.
        const KyGameUserBase* user = cursor.user >= 0 ? users->GetActiveGameUser(cursor.user) : nullptr;
        if (user == nullptr || !user->IsNetPlayerLocal() || !cursor.ready ||
            m_host->GetNodeMapReadyFlag(cursor.user) == 1)
            continue;
        m_host->SetNodeMapReadyFlag(cursor.user, 1);
        SetUserStatus(cursor.user, true);
    }
}

void KyNodeMapMenu::TickMapScreen(float dt)
{
    TickFlagQueue(dt);
    UpdateAggressionMeter();
    // The timer is reset only when a refresh is really tried, so a host whose map is built late
    // refreshes on the first tick after that.
    m_hostUserRefreshTimer += dt;
    if (m_mapBuilt && m_hostUserRefreshTimer >= kHostUserRefreshSeconds && !IsSessionClient())
    {
        m_hostUserRefreshTimer = 0.0f;
        KyGameUserNodeMapInfo host;
        IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
        // The seeds must agree: information with another seed describes a different map, and its
        // missions must not be laid over the one on view.
        if (steps != nullptr && GetUserManager() != nullptr &&
            steps->GetLocalUserNodeMapInfo(const_cast<KyGameUserManagerBase*>(GetUserManager()), host) &&
            host.m_randSeed == m_builtFrom.m_randSeed)
            RefreshFromHostUser(host.m_bossMissionInfo, host.m_genMissionCurRun);
    }
    SyncLocalVotes();
    m_cursorSendTimer += dt;
    // Sends all local cursors again at intervals, moved or not. OnReceiveUserCursor drops a cursor
    // that arrives before the receiver's map is built, and this repeat makes up for it.
    if (m_mapBuilt && m_cursorSendTimer >= kCursorResendSeconds)
    {
        m_cursorSendTimer = 0.0f;
        SendLocalCursors(false);
    }
}

void KyNodeMapMenu::HostLeaveWithoutMap()
{
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    const std::vector<KyLevelPlaylistLevel>* levels = playlist != nullptr ? &playlist->GetLevels() : nullptr;
    // Takes the first playlist entry that has a span and is no lockbox. Setting m_exitUnderWay
    // inside ends the loop and keeps a second call from leaving again. If no entry fits, nothing
    // happens.
    for (size_t i = 0; !m_exitUnderWay && levels != nullptr && i < levels->size(); ++i)
        if ((*levels)[i].span > 0 && !(*levels)[i].lockbox)
        {
            KyNodeMapLevelChoice choice;
            choice.levelFile = (*levels)[i].file;
            choice.playlistLevelIndex = int32_t(i);
            KyLog(kLogWarning, g_logChannelDefault, "KyNodeMapMenu::HostLeaveWithoutMap",
                  "No node map to choose from, going on to %s", choice.levelFile.CStr());
            m_exitUnderWay = true;
            m_hostAdvance.Invoke(choice);
        }
}

bool KyNodeMapMenu::IsUserOnCurrentLockbox(int32_t user) const
{
    const Cursor* cursor = GetCursor(user);
    // True only on the lockbox block the group already stands on (the pending one). A lockbox
    // further along the route is an ordinary choice and is voted for.
    const Node* start = m_mapBuilt ? m_map.GetNode(m_nodeMapInfo.m_pendingX, m_nodeMapInfo.m_pendingY) : nullptr;
    return cursor != nullptr && start != nullptr && start->lockbox && m_map.GetNode(cursor->x, cursor->y) == start;
}

bool KyNodeMapMenu::UpdateLockboxTimer()
{
    // Returns true only when the timer has run out and the way into the lockbox has begun; the
    // caller must then leave the rest of its tick alone.
    if (m_lockboxTimerItem == nullptr || KyIsLoadingScreenShowing())
        return false;
    int32_t local = 0;
    int32_t readyOnLockbox = 0;
    // Counts this machine's players only. The lockbox timer is a local matter and doesn't wait for
    // remote players.
    for (const Cursor& cursor : m_cursors)
        if (cursor.user >= 0 && IsLocalUser(cursor.user))
        {
            ++local;
            readyOnLockbox += cursor.ready && IsUserOnCurrentLockbox(cursor.user) ? 1 : 0;
        }
    if (m_lockboxTimerItem->IsExpired() && m_isActive)
    {
        // Reset before the search, so if no local cursor is on a lockbox any more the timer
        // doesn't count as expired again on the next tick.
        m_lockboxTimerItem->Reset();
        for (const Cursor& cursor : m_cursors)
        {
            // The first local cursor on a lockbox decides. It needn't be ready, since the timer
            // has already run its course.
            const Node* node = cursor.user >= 0 && IsLocalUser(cursor.user) ? m_map.GetNode(cursor.x, cursor.y) : nullptr;
            if (node == nullptr || !node->lockbox)
                continue;
            KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::UpdateLockboxTimer",
                  "The lockbox timer ran out: into the lockbox at %d,%d", node->gridX, node->gridY);
            m_selected[0] = node->gridX;
            m_selected[1] = node->gridY;
            ChangeNestedState("ExitToShowSelectLockbox");
            return true;
        }
    }
    // The exit count has precedence: it stops a running lockbox timer and keeps a new one from
    // starting. The timer also stops when the last ready player withdraws, and one ready player is
    // enough to start it.
    const bool exitTimer = m_exitTimerItem != nullptr && m_exitTimerItem->IsActive();
    if (m_lockboxTimerItem->IsActive() && (readyOnLockbox == 0 || exitTimer))
        m_lockboxTimerItem->Reset();
    else if (!m_lockboxTimerItem->IsActive() && local > 0 && readyOnLockbox > 0 && !exitTimer)
        m_lockboxTimerItem->SetTime(kLockboxTimerSeconds);
    return false;
}

void KyNodeMapMenu::TickRunState(float)
{
    // The order gives the precedence: the setup request first, then the lockbox, then the vote.
    // While the lockbox timer runs, the vote is not looked at.
    if (TickPlayerSetupRequest())
        return;
    if (UpdateLockboxTimer() || (m_lockboxTimerItem != nullptr && m_lockboxTimerItem->IsActive()))
        return;
    // Without the session's switchboard (no peers to wait for) the menu ends
    // the vote itself once every player is ready.
    if (m_host != nullptr || m_exitCountdown >= 0.0f || m_exitUnderWay)
        return;
    // All starts as true, so it would hold for a map without cursors; any keeps such a map from
    // ending its vote.
    bool any = false;
    bool all = true;
    for (const Cursor& cursor : m_cursors)
        if (cursor.user >= 0)
        {
            any = true;
            all = all && cursor.ready;
        }
    if (any && all)
        InformExitTimerFinished();
}

bool KyNodeMapMenu::IsUserInPlayerSetup(int32_t user) const
{
    const Cursor* cursor = GetCursor(user);
    return cursor != nullptr && cursor->inSetup;
}

bool KyNodeMapMenu::TickPlayerSetupRequest()
{
    const KyGameUserManagerBase* users = GetUserManager();
    // Once a block is chosen or the exit has begun, a setup request comes too late.
    if (m_exitUnderWay || m_exitCountdown >= 0.0f || m_selected[0] >= 0)
        return false;
    int32_t local = 0;
    for (const Cursor& cursor : m_cursors)
    {
        const KyGameUserBase* user = cursor.user >= 0 && users != nullptr ? users->GetActiveGameUser(cursor.user)
                                                                          : nullptr;
        // Remote players are not waited for. With no user manager every cursor in use counts as
        // local.
        if (cursor.user < 0 || (users != nullptr && (user == nullptr || !user->IsNetPlayerLocal())))
            continue;
        // One local player still on the map is enough to hold the others back.
        if (!cursor.inSetup)
            return false;
        ++local;
    }
    if (local == 0)
        return false;
    // The host takes the others along.
    uint8_t message[kExitSize];
    // This exit names no block; 0,0 only fills the byte with values that WriteExit accepts. If the
    // send fails though it could go out, the method returns false with the requests still marked,
    // so the next tick tries again and this machine doesn't leave the others behind.
    if (!IsSessionClient() && WriteExit(kExitToPlayerSetup, 0, 0, message) &&
        !KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                         nullptr, nullptr) &&
        KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
    {
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::TickPlayerSetupRequest",
              "Failed to inform remote users to transition to the player setup.");
        return false;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::TickPlayerSetupRequest",
          "Every local player asked for the player setup");
    ExitToPlayerSetup();
    return true;
}

bool KyNodeMapMenu::HostOrClientExitToLockboxLevel()
{
    static constexpr const char* kFunction = "KyNodeMapMenu::HostOrClientExitToLockboxLevel";
    if (!m_mapBuilt || m_exitUnderWay)
        return false;
    const Node* node = m_map.GetNode(m_selected[0], m_selected[1]);
    // The selection may be missing or may not be a lockbox; the votes then decide once more. If
    // they don't give a lockbox either, the method returns false before anything has been changed.
    if (node == nullptr || !node->lockbox)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Local peer requested exit without valid node, selecting again");
        node = ChooseNodeByVotes();
        if (node == nullptr || !node->lockbox)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to have valid selected lockbox node");
            return false;
        }
        m_selected[0] = node->gridX;
        m_selected[1] = node->gridY;
    }
    // Has to come after the choice by votes, because it clears the ready marks that the choice
    // counts.
    MoveGroupOntoLockbox(*node);
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    int32_t entry = -1;
    if (playlist != nullptr)
    {
        UpdateNodeMapSummary(*playlist);
        const int32_t count = int32_t(playlist->GetLevels().size());
        // The entry is held to the playlist's last one: index 5 in a list of 4 becomes 3. An empty
        // or missing playlist gives -1.
        entry = count > 0 ? std::min(playlist->FindLevelIndexByFrame(node->frame.CStr()), count - 1) : -1;
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "The group leaves for the lockbox at %d,%d", node->gridX,
          node->gridY);
    // Set before the callbacks run, so a second call while the group is leaving returns at once.
    m_exitUnderWay = true;
    if (m_host != nullptr)
        m_host->OnNodeMapExitStarted();
    ChangeNestedState("IdleDuringLockboxLevel");
    m_lockbox.Invoke(entry);
    return true;
}

// The host's level of a level block: the level, the objective playlist and
// the modifiers the block gives; the block becomes the group's pending one
// on every local profile and in the summary.
void KyNodeMapMenu::PrepareHostLevelChoice(const Node& node)
{
    // Only prepares the choice and doesn't leave. HostExitToNode uses it on the normal way out,
    // and a new host after a migration uses it to build again what only the old host held.
    KyNodeMapLevelChoice choice;
    choice.levelFile = node.levelFile;
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    choice.playlistLevelIndex = playlist != nullptr ? playlist->FindLevelIndexByFrame(node.frame.CStr()) : -1;
    choice.objectivePlaylist = ChooseObjectivePlaylist(node);
    AssembleLevelModifiers(node, choice.levelModifiers);
    choice.enemyBlacklist = node.enemyCategoryBlacklist;
    // The HQ row opens through the story's door level of the boss reached.
    if (playlist != nullptr && node.gridY == m_map.GetGridHeight() - 1)
        KyNodeMapMenuUtils::SetHqLevelChoice(m_nodeMapInfo.m_bossMissionInfo, playlist->GetBossSettings(), choice);
    // The pending block must be set before the profiles and the summary are written, since these
    // carry it into the level.
    m_nodeMapInfo.m_pendingX = node.gridX;
    m_nodeMapInfo.m_pendingY = node.gridY;
    m_nodeMapInfo.m_pendingSpan = node.span;
    if (IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek(); steps != nullptr && GetUserManager() != nullptr)
        steps->SetLocalUsersNodeMapInfo(const_cast<KyGameUserManagerBase*>(GetUserManager()), m_nodeMapInfo);
    if (playlist != nullptr)
        UpdateNodeMapSummary(*playlist);
    // The choice is stored whole and only then marked as pending, so the mark never stands beside
    // a half-filled choice.
    m_hostChoice = choice;
    m_hostChoicePending = true;
}

// The host's way out: a lockbox block leads to the lockbox level, a level
// block to its level with the modifiers and objective playlist the block gives.
bool KyNodeMapMenu::HostExitToNode(const Node& node)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::HostExitToLevel";
    // The lockbox has its own way out, which does its own bookkeeping; nothing is prepared or sent
    // here for it.
    if (node.lockbox)
        return HostOrClientExitToLockboxLevel();
    PrepareHostLevelChoice(node);
    // The other machines leave for the block now (44, bit 0x01); the level
    // follows with its creation data. A send that could go out but failed is
    // tried again on the next frame.
    uint8_t message[kExitSize];
    if (WriteExit(kExitToLevel, node.gridX, node.gridY, message) &&
        !KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                         nullptr, nullptr) &&
        KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform remote users to transition to level.");
        // The choice is taken back, as nobody has been told to leave. The count is set to 0 and
        // not to -1: it stays started with no time left, so input remains closed while the exit is
        // tried again.
        m_hostChoicePending = false;
        m_exitCountdown = 0.0f;
        return false;
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Host chose node %d,%d: level %s, objectives %s, %d modifiers",
          node.gridX, node.gridY, m_hostChoice.levelFile.CStr(), m_hostChoice.objectivePlaylist.CStr(),
          int32_t(m_hostChoice.levelModifiers.size()));
    m_exitUnderWay = true;
    if (m_host != nullptr)
        m_host->OnNodeMapExitStarted();
    // The level follows once every machine holds every profile.
    LeaveForLevelUnderLoadingScreen();
    return true;
}

// The old host left while the profiles went round before the level: this
// machine, now the host, takes the group on to the block every machine
// holds (else the one the votes it knows choose). It sends no new word to
// leave: the exchange that begins again carries the group on.
bool KyNodeMapMenu::HandleHostMigrationDuringExchangeProfiles()
{
    static constexpr const char* kFunction = "KyNodeMapMenu::HandleHostMigrationDuringExchangeProfiles";
    const KyGameUserManagerBase* users = GetUserManager();
    // True also means that there is nothing to do here, as on a machine that is not the new host.
    // False is returned only when no block could be found and the map is opened again.
    if (!m_isActive || users == nullptr || !users->IsHost() || !m_mapBuilt)
        return true;
    KyLog(kLogStatus, g_logChannelDefault, kFunction,
          "Local peer is handling host migration that occurred while exchanging profiles");
    const Node* node = m_map.GetNode(m_selected[0], m_selected[1]);
    // The block chosen before the old host left is kept if the map still knows it; the votes are
    // asked only when it is missing.
    if (node == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "New host requested exit without valid node, selecting again");
        node = ChooseNodeByVotes();
        if (node == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to have valid selected node");
            // Nobody's level is coming: the group chooses again on the map,
            // where the countdown of the next votes leads this host out.
            m_exitUnderWay = false;
            // All marks of the exit are cleared before RunState returns. A count left at 0 or
            // above would make CanUserAct refuse every player on the reopened map.
            m_hostChoicePending = false;
            m_exitCountdown = -1.0f;
            IKyGameFlow* flow = IKyGameFlow::Peek();
            if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
                loading != nullptr && loading->IsShowing())
                loading->UpdateTransition();
            ChangeNestedState("RunState");
            return false;
        }
        m_selected[0] = node->gridX;
        m_selected[1] = node->gridY;
    }
    if (!node->lockbox)
    {
        // The new host has no level choice of its own yet, so it is built again here for the same
        // block.
        PrepareHostLevelChoice(*node);
        return true;
    }
    // A lockbox block: the group stands on it, as the way to the lockbox level leaves it.
    MoveGroupOntoLockbox(*node);
    if (const KyLevelPlaylist* playlist = GetMapPlaylist())
        UpdateNodeMapSummary(*playlist);
    return true;
}

// The group stands on the lockbox: the profiles carry it into the lockbox
// level and back, and every cursor stands on it.
void KyNodeMapMenu::MoveGroupOntoLockbox(const Node& node)
{
    // Called for the normal way into the lockbox and after a host migration, so both leave the
    // same state behind.
    m_nodeMapInfo.m_pendingX = node.gridX;
    m_nodeMapInfo.m_pendingY = node.gridY;
    m_nodeMapInfo.m_pendingSpan = node.span;
    if (IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek(); steps != nullptr && GetUserManager() != nullptr)
        steps->SetLocalUsersNodeMapInfo(const_cast<KyGameUserManagerBase*>(GetUserManager()), m_nodeMapInfo);
    // Cursor and flag are put on the same block, and the ready marks are cleared so that the old
    // votes don't count when the group is back on the map. Free slots are left as they are.
    for (Cursor& cursor : m_cursors)
        if (cursor.user >= 0)
        {
            cursor.x = cursor.flagX = node.gridX;
            cursor.y = cursor.flagY = node.gridY;
            cursor.ready = false;
            cursor.placingFlag = false;
        }
}

bool KyNodeMapMenu::HostExitToLevel()
{
    // False when the selection is no block of the map or when HostExitToNode could not leave.
    const Node* node = m_mapBuilt ? m_map.GetNode(m_selected[0], m_selected[1]) : nullptr;
    return node != nullptr && HostExitToNode(*node);
}

// --- The cursors between the peers ---------------------------------------------------------------

bool KyNodeMapMenu::WriteUserCursor(int32_t user, int32_t x, int32_t y, uint8_t (&out)[kUserCursorSize],
                                    bool flagShown, int32_t flagX, int32_t flagY)
{
    // The user's index travels in one byte, so anything outside 0 to 255 is refused before the
    // buffer is touched.
    if (user < 0 || user > 255)
        return false;
    std::fill(std::begin(out), std::end(out), uint8_t(0));
    KyGameSessionMessageDefs::WriteHeader(out, kMsgUserCursor, kUserCursorSize);
    // After the header come eight bytes: the user at 0, the position at 2 and 3, the mark for the
    // flag at 4 and the flag's position at 6 and 7. OnReceiveUserCursor reads the same offsets, so
    // the two must be changed together.
    uint8_t* body = out + kCursorHeader;
    body[0] = uint8_t(user);
    body[1] = 0xFF;
    body[2] = ClampedByte(x);
    body[3] = ClampedByte(y);
    body[4] = flagShown ? 0x01 : 0x00;
    body[5] = 0xFF;
    // A hidden flag gets 0xFF, which reads back as -1. The receiver goes by the mark in byte 4 and
    // doesn't look at these two bytes then.
    body[6] = flagShown ? ClampedByte(flagX) : 0xFF;
    body[7] = flagShown ? ClampedByte(flagY) : 0xFF;
    return true;
}

// The local users' cursors to every peer: those that moved, or all of them.
void KyNodeMapMenu::SendLocalCursors(bool onlyChanged)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // When nothing can be sent the sent marks stay as they are, so a move made now still goes out
    // later.
    if (users == nullptr || !KyGameSessionUtils::CanSendMessage(false, kSendTargetAll, -1))
        return;
    for (Cursor& cursor : m_cursors)
    {
        const KyGameUserBase* user = cursor.user >= 0 ? users->GetActiveGameUser(cursor.user) : nullptr;
        if (user == nullptr || !user->IsNetPlayerLocal() || (onlyChanged && cursor.sent))
            continue;
        uint8_t message[kUserCursorSize];
        if (!WriteUserCursor(cursor.user, cursor.x, cursor.y, message, cursor.placingFlag, cursor.flagX,
                             cursor.flagY))
            continue;
        // Marked as sent only if the send succeeded; a failed one is picked up by the next call,
        // even one that sends only changes.
        cursor.sent = KyGameSessionUtils::SendMessage(message, kSendTargetAll,
                                                      kSendFlagReliable | kSendFlagOncePerMachine, nullptr, nullptr);
        // Whether the player is busy elsewhere (a pause, the guide, a prompt).
        uint8_t status[kUserStatusSize] = {};
        KyGameSessionMessageDefs::WriteHeader(status, kMsgUserStatus, kUserStatusSize);
        status[kCursorHeader] = uint8_t(cursor.user);
        status[kCursorHeader + 1] = UserStatusBits();
        // The result is not kept: the status goes out again with the cursor's next message, at the
        // latest with the regular repeat from TickMapScreen.
        KyGameSessionUtils::SendMessage(status, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                        nullptr);
    }
}

bool KyNodeMapMenu::OnReceiveUserCursor(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnReceiveUserCursor";
    const KyGameUserManagerBase* users = GetUserManager();
    // The size is checked before any field is read. True is returned on every path, so an ignored
    // message still counts as handled.
    if (users == nullptr || message == nullptr || KyGameSessionMessageDefs::ReadSize(message) < kUserCursorSize)
        return true;
    const uint8_t* body = message + kCursorHeader;
    const int32_t index = body[0];
    // A machine moves the cursors of its own players only.
    const KyGameUserBase* user = index < users->GetUserCount() ? users->GetActiveGameUser(index) : nullptr;
    // The sender must own the user it names. Without this test one machine could move another
    // machine's cursor, and with it that player's choice.
    if (!KyGameSessionUtils::IsRemoteUserOfSender(user, from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored the cursor of user %d from another machine",
              index);
        return true;
    }
    Cursor* cursor = FindCursor(index);
    // The casts bring back the sign that ClampedByte packed away: 0xFF becomes -1, and a position
    // that is no block of the map is ignored.
    const Node* node = m_mapBuilt ? m_map.GetNode(int8_t(body[2]), int8_t(body[3])) : nullptr;
    if (cursor == nullptr || node == nullptr)
        return true;
    cursor->x = node->gridX;
    cursor->y = node->gridY;
    // The flag cursor shows only on a block of the map.
    const Node* flag = body[4] != 0 ? m_map.GetNode(int8_t(body[6]), int8_t(body[7])) : nullptr;
    // A flag on a cell without a block counts as hidden, and its position falls back to the
    // cursor's block.
    cursor->placingFlag = flag != nullptr;
    cursor->flagX = flag != nullptr ? flag->gridX : cursor->x;
    cursor->flagY = flag != nullptr ? flag->gridY : cursor->y;
    // Comes after the new position is stored, because the choice is worked out from it.
    SetChoiceFromCursor(*cursor);
    return true;
}

// A remote user's choice is the selectable block under its cursor; its
// ready vote comes from its machine by itself.
void KyNodeMapMenu::SetChoiceFromCursor(const Cursor& cursor)
{
    // Uses the same numbers as the local vote (0, 1 or 2, and x + y * width). A cursor moved to a
    // block that can't be chosen therefore clears the user's earlier choice.
    const Node* node = SelectableNodeAt(cursor.x, cursor.y);
    if (node == nullptr)
        SetUserChoice(cursor.user, 0, -1);
    else
        SetUserChoice(cursor.user, node->lockbox ? 2 : 1, node->gridX + node->gridY * m_map.GetGridWidth());
}

void KyNodeMapMenu::OnUserJoined(KyGameUserBase*)
{
    // A player who came in while the map shows gets a cursor of its own.
    if (m_showing)
        AssignCursors();
    // The loot is counted again even when the map is not showing, as the newcomer may change the
    // totals.
    int32_t loot = 0, secured = 0;
    GetLootCounts(loot, secured);
    UpdateLootDisplay(loot, secured);
}

void KyNodeMapMenu::OnUserLeaving(KyGameUserBase* user)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // The leaving player is found by comparing pointers, since the cursors, choices and flags are
    // all kept by index.
    for (int32_t index = 0; users != nullptr && index < users->GetUserCount(); ++index)
        if (users->m_users[index] == user)
        {
            if (Cursor* cursor = FindCursor(index))
            {
                *cursor = Cursor();
                // The index is used, not the cursor's user, because the cursor has just been
                // emptied. Its slot is free for the next player, and its card stays in place for
                // AssignCursors to reuse.
                SetUserChoice(index, 0, -1);
            }
            // The user's flags go as well, so a later player with the same index doesn't inherit
            // them. The exchange mask then loses the user's bit: with users 0 to 2 in it, 0x0007
            // becomes 0x0003 when user 2 leaves. It has 16 bits, hence the limit on the index.
            m_nodeMapInfo.RemoveFlagLocationsOfUser(index);
            // The others can finish the exchange without the one who left.
            if (index < 16)
                m_exchangedUsersMask = uint16_t(m_exchangedUsersMask & ~(1u << index));
        }
}
