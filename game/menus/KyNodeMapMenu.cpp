// The node map menu: the map's build, its check against the peers' draw
// count, the lockbox list and summary it hands on, and the map's drawing.
#include "game/menus/KyNodeMapMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyUuid.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/menus/IKyNodeMapProfileSteps.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/mission/KyLevelCreationMessage.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"

namespace
{
// Log lines from CreateNodeWidgets, CheckMapDraws and LogBuiltMap all carry this one name, so a
// search for it finds a build's size, its grid and its mismatch error together.
constexpr const char* kNodeMapWidgetsFunction = "KyNodeMapMenu::CreateNodeWidgets";
constexpr const char* kNodeMapFlagClip = "nodemap.flag";
constexpr const char* kNodeMapCinematicClip = "nodemap.cinematic";
// The map's centre on the 1280 x 720 screen.
constexpr float kNodeMapCentreX = 640.0f;
constexpr float kNodeMapCentreY = 360.0f;

// An id of 0 and an id the library does not know both end at the default playlist. A null result
// therefore means there is no design data, no library or no default in it, and BuildMap then
// leaves the map unbuilt.
const KyLevelPlaylist* NodeMapPlaylist(uint32_t versionHashId)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    if (library == nullptr)
        return nullptr;
    const KyLevelPlaylist* playlist = versionHashId != 0 ? library->GetPlaylistById(versionHashId) : nullptr;
    return playlist != nullptr ? playlist : library->GetDefaultPlaylist();
}
}  // namespace

// The receiver is made only where entities live (the game, not every test of a menu).
void KyNodeMapMenu::CreateMessageReceiver()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || m_messageReceiver != nullptr)
        return;
    m_messageReceiver = new KyEntityMessageReceiver<KyNodeMapMenu>(this);
    // The menu holds this reference itself; the Release in DestroyMessageReceiver gives it back.
    // The null test above keeps a second call from making a second receiver and subscribing twice.
    m_messageReceiver->AddRef();
    entities->SubscribeToMsg(m_messageReceiver->GetHandle(), KyHash::Compute(kGuideItemsMessage));
}

void KyNodeMapMenu::DestroyMessageReceiver()
{
    if (m_messageReceiver == nullptr)
        return;
    // The owner is cleared first and outside the entity manager test, so the receiver stops
    // pointing at this menu even when the manager is already gone and the unsubscribe and Destroy
    // below are skipped. A second call returns at the null test.
    m_messageReceiver->SetOwner(nullptr);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->UnSubscribeToMsg(m_messageReceiver->GetHandle(), KyHash::Compute(kGuideItemsMessage));
        m_messageReceiver->Destroy();
    }
    m_messageReceiver->Release();
    m_messageReceiver = nullptr;
}

KyEntity* KyNodeMapMenu::GetMessageReceiver() const { return m_messageReceiver; }

// Returns 1 for the guide item message and 0 for any other id. The flag is raised even while the
// menu is closed, because the receiver stays subscribed between visits and goes only in OnDestroy;
// the signs are refreshed at once only while the menu is active.
int32_t KyNodeMapMenu::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != KyHash::Compute(kGuideItemsMessage))
        return 0;
    // The guide button shows the new items once the map's screen has it.
    m_guideItemsChanged = true;
    if (m_isActive)
        RefreshGuideSigns();
    return 1;
}

void KyNodeMapMenu::OnEnter(const char* previousState)
{
    KyLevelSetupMenu::OnEnter(previousState);
    // Back from the player setup the camera starts on the cursors.
    m_enteredFromPlayerSetup = previousState != nullptr && std::strcmp(previousState, "PlayerSetupMenu") == 0;
    // State left by an earlier visit is wiped before any nested state runs. A stale m_exitUnderWay
    // or m_levelCreationReceived, for example, would make OnReceiveLevelCreationData ignore the
    // host's next level choice.
    m_cameraHoldRequest = false;
    m_exitUnderWay = false;
    m_remoteExitToLevel = false;
    m_exitTimerFinished = false;
    m_chosenNode = -1;
    for (int32_t& kind : m_choiceKind)
        kind = 0;
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    ResetCursors();
    m_cursorSendTimer = 0.0f;
    m_exchangedUsersMask = 0;
    m_infoExchanged = false;
    m_flagQueueSendTimer = 0.0f;
    m_flagQueueSaveTimer = kFlagQueueSaveSeconds;
    m_flagQueueChanged = false;
    m_builtFrom = KyGameUserNodeMapInfo();
    m_levelCreationReceived = false;
    m_hostChoicePending = false;
    m_answeredPermadeathPrompts = 0;
    RefreshNewItemSigns();
    // The map seen last, as the game's summary still holds it: this visit's
    // build rewrites the summary, and the entrance cinematic shows both.
    RebuildOldNeighborhood();
    // A client builds the map once the host's information is here; the
    // host builds it from its own as the exchange begins.
    m_mapBuilt = false;
    m_nodeMapInfo = KyGameUserNodeMapInfo();
    m_isActive = true;
    // The screen has no entrance of its own to wait for.
    m_isScreenReady = true;
    // Both flags above are set before the state change because the zero-length update gives the
    // nested states a step inside this call, not first on the next Tick. Code run from there may
    // already ask whether the menu is active.
    ChangeNestedState("WaitSessionMonitor");
    UpdateNestedStates(0.0f);
}

void KyNodeMapMenu::OnExit(const char* nextState)
{
    StopWaitingForLevelLoading();
    m_isActive = false;
    m_isScreenReady = false;
    m_enteredFromPlayerSetup = false;
    m_cameraHoldRequest = false;
    m_entryRequest = EntryRequest();
    ReleaseCursorCards();
    // This detaches the delegates from the cinematic clip before releasing it, so it has to come
    // before the two ReleaseDisplay calls below, which drop the maps' display that those delegates
    // draw.
    ClearOldNeighborhood();
    AttachNeighborhoodDelegate(false);
    ReleaseFlagClips();
    ReleaseScreenItem();
    m_map.ReleaseDisplay();
    m_oldMap.ReleaseDisplay();
    KyLevelSetupMenu::OnExit(nextState);
}

// Repeats the releases of OnExit, since a menu can be destroyed while it is still open; after a
// normal exit they run a second time, so each must accept having nothing left to release. Only the
// message receiver is let go here alone.
void KyNodeMapMenu::OnDestroy()
{
    ReleaseCursorCards();
    ClearOldNeighborhood();
    AttachNeighborhoodDelegate(false);
    ReleaseFlagClips();
    ReleaseScreenItem();
    m_map.ReleaseDisplay();
    m_oldMap.ReleaseDisplay();
    DestroyMessageReceiver();
    KyLevelSetupMenu::OnDestroy();
}

// Builds from the given information, or from the local user's when given is null. Every early
// return leaves m_mapBuilt false, which Tick's camera step, the drawing and the hit test take as
// no map; the flag turns true inside CreateNodeWidgets.
void KyNodeMapMenu::BuildMap(const KyGameUserNodeMapInfo* given)
{
    m_mapBuilt = false;
    const KyGameUserManagerBase* users = GetUserManager();
    IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
    if (users == nullptr || steps == nullptr)
        return;
    KyGameUserNodeMapInfo info;
    auto* players = const_cast<KyGameUserManagerBase*>(users);
    if (given != nullptr)
        info = *given;
    else if (!steps->GetLocalUserNodeMapInfo(players, info))
        return;
    if (!info.HasRandSeed())
        return;
    const KyLevelPlaylist* playlist = m_playlistOverride != nullptr ? m_playlistOverride
                                                                    : NodeMapPlaylist(info.m_versionHashId);
    if (playlist == nullptr)
        return;
    // The information is kept as it came, before the build changes it through the reference:
    // placing patrols and filling in the draw count. Only the count is copied across afterwards,
    // so m_builtFrom holds the patrols from before the build.
    m_builtFrom = info;
    const std::vector<KyGameUserNodeMapInfo::tPatrol> patrols = info.GetPatrols();
    // Zero marks a node map that has not been built before. Say the first build takes 412 draws:
    // CheckMapDraws writes 412 into info and it is stored below. A later build arrives with 412,
    // so nothing is stored again, and one that takes 415 draws is reported as a mismatch.
    const uint32_t expected = info.m_valRand;
    CreateNodeWidgets(*playlist, info);
    // The peers check their builds against the draws of the first one.
    m_builtFrom.m_valRand = info.m_valRand;
    if (expected == 0)
        steps->StoreNodeMapDrawCount(players, info.m_valRand);
    // The build places new patrols and moves those due to move: they keep their places.
    const std::vector<KyGameUserNodeMapInfo::tPatrol>& placed = info.GetPatrols();
    // With both end iterators std::equal compares the lengths too, so a patrol added by the build
    // counts as a change even when the earlier ones are all the same. Without a change nothing is
    // stored.
    const bool moved = !std::equal(patrols.begin(), patrols.end(), placed.begin(), placed.end(),
                                   [](const auto& a, const auto& b) {
                                       return a.x == b.x && a.y == b.y && a.state == b.state && a.id == b.id;
                                   });
    if (moved)
        steps->StoreNodeMapPatrols(players, info);
}

void KyNodeMapMenu::CreateNodeWidgets(const KyLevelPlaylist& playlist, KyGameUserNodeMapInfo& info)
{
    if (info.m_valAlg > kMaxNodeMapAlgorithm)
        KyLog(kLogError, g_logChannelDefault, kNodeMapWidgetsFunction,
              "Cannot build node map with algorithm id %u (max supported id is %u)", unsigned(info.m_valAlg),
              unsigned(kMaxNodeMapAlgorithm));
    KyNodeMapMenuUtils::BuildNeighborhood(playlist, info, m_map, true, m_areaClip);
    m_mapBuilt = true;
    m_mapPlaylist = &playlist;
    // Read straight after the build. The generator keeps counting whenever later code draws from
    // it, as the HQ's new configuration in RefreshFromHostUser does, while the comparison is about
    // the draws of the build alone.
    m_drawCount = m_map.GetGenerator().GetDrawCount();
    // Lockbox cells, once per cell a lockbox block covers, rows 1 and up.
    std::vector<uint16_t> lockboxes;
    const int32_t width = m_map.GetGridWidth();
    // The top row is left out; it is the HQ's, as RefreshFromHostUser looks for the HQ there. With
    // a grid height of 8 the loop covers rows 1 to 6.
    const int32_t rows = m_map.GetGridHeight() - 1;
    for (int32_t row = 1; row < rows; ++row)
        for (int32_t column = 0; column < width; ++column)
            if (const KyNodeMapMenuNeighborhood::Node* node = m_map.GetNode(column, row); node != nullptr && node->lockbox)
                lockboxes.push_back(uint16_t(column + (row << 8)));
    // Runs before the copy into m_nodeMapInfo, so that on a first build the copy already holds the
    // draw count. The listeners below are told only after the menu's own information is up to
    // date.
    CheckMapDraws(GetUserManager(), info);
    m_nodeMapInfo = info;
    LogBuiltMap();
    m_onNodeMapBuilt.Invoke(m_map.GetGenerator().GetSeed(), lockboxes);
    if (m_host != nullptr)
        m_host->OnNodeMapRebuilt(m_map.GetGenerator().GetSeed(), lockboxes);
    // The moves open from the pending block (the start row before the first),
    // with the extra icons they bring, then the summary and the route.
    // A map not yet set out on holds the camera back over the whole map.
    m_cameraHoldRequest = m_map.HighlightMovesFrom(std::max(info.m_pendingX, 0), std::max(info.m_pendingY, 0), &playlist);
    // Written after the moves are opened, since the summary is filled from m_map with the icons it
    // holds by then. The path clips, the flags and the camera follow because they too read the
    // finished map.
    UpdateNodeMapSummary(playlist);
    std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord> records;
    BuildPathRecords(records);
    m_map.BuildPathClips(records);
    CreateFlagClips();
    ResetCamera();
}

// The flags wave on from a quarter of their frames in.
void KyNodeMapMenu::CreateFlagClips()
{
    // The old clips go first, so a rebuilt map does not keep flags from the one before. Without an
    // area clip or the exported flag clip the handles stay empty, and the code that places and
    // draws flags skips empty handles.
    ReleaseFlagClips();
    if (m_map.GetAreaClip() == nullptr || !KyMovieClipHandle::IsExportedClip(kNodeMapFlagClip))
        return;
    auto make = [](KyMovieClipHandle& handle) {
        KyMovieClipHandle::NewMovieClip(handle, kNodeMapFlagClip);
        if (KyMovieClipObject* clip = handle.Get())
        {
            // Frames count from 1, hence the + 1: a clip of 40 frames starts at 40 / 4 + 1 = 11,
            // and one of fewer than 4 frames at 1. The clip stays hidden until PlaceFlagClips
            // finds a block for it.
            clip->GotoAndPlay(uint16_t(clip->GetFrameCount() / 4 + 1));
            clip->SetVisible(false);
        }
    };
    for (KyMovieClipHandle& handle : m_queueFlagClips)
        make(handle);
    for (KyMovieClipHandle& handle : m_cursorFlagClips)
        make(handle);
}

void KyNodeMapMenu::ReleaseFlagClips()
{
    for (KyMovieClipHandle& handle : m_queueFlagClips)
        handle.Release();
    for (KyMovieClipHandle& handle : m_cursorFlagClips)
        handle.Release();
}

KyMovieClipObject* KyNodeMapMenu::GetQueueFlagClip(int32_t slot) const
{
    return slot >= 0 && slot < KyGameUserNodeMapInfo::kFlagSlots ? m_queueFlagClips[slot].Get() : nullptr;
}

KyMovieClipObject* KyNodeMapMenu::GetCursorFlagClip(int32_t cursor) const
{
    return cursor >= 0 && cursor < kCursorCount ? m_cursorFlagClips[cursor].Get() : nullptr;
}

// Called from RenderMap on each draw, so a flag follows its queue entry or cursor without being
// told of changes. The area clip must already have its place, as the flags are set relative to it.
void KyNodeMapMenu::PlaceFlagClips()
{
    KyMovieClipObject* area = m_map.GetAreaClip();
    const int32_t width = m_map.GetGridWidth();
    auto place = [&](KyMovieClipObject* clip, int32_t x, int32_t y, bool shown) {
        float px = 0.0f, py = 0.0f;
        // A flag is shown only if the area clip, the block and the block's centre are all there;
        // otherwise the clip is hidden, not left at its last place. The node's own gridX and gridY
        // are used, so any cell of a wide block leads to the same centre.
        const Node* node = shown ? m_map.GetNode(x, y) : nullptr;
        shown = area != nullptr && node != nullptr && m_map.GetBlockCentre(node->gridX, node->gridY, px, py);
        clip->SetVisible(shown);
        if (shown)
            clip->SetPosition(area->GetPosition().x + px, area->GetPosition().y + py);
    };
    for (int32_t slot = 0; slot < KyGameUserNodeMapInfo::kFlagSlots; ++slot)
        if (KyMovieClipObject* clip = m_queueFlagClips[slot].Get())
        {
            int32_t user = -1;
            int32_t cell = -1;
            KyUuid owner;
            // The width test guards the division below. A queue cell counts along the rows: with a
            // width of 7, cell 16 is column 16 % 7 = 2 in row 16 / 7 = 2. An entry without a
            // location is passed on as -1, -1 and not shown.
            const bool queued = width > 0 && m_nodeMapInfo.GetFlagLocation(slot, user, cell, owner) && cell >= 0;
            place(clip, queued ? cell % width : -1, queued ? cell / width : -1, queued);
        }
    for (int32_t i = 0; i < kCursorCount; ++i)
        if (KyMovieClipObject* clip = m_cursorFlagClips[i].Get())
            place(clip, m_cursors[i].flagX, m_cursors[i].flagY, m_cursors[i].user >= 0 && m_cursors[i].placingFlag);
}

// Every machine must build the same map: the number of draws the build took
// is kept with the node map the first time and compared on every later build.
void KyNodeMapMenu::CheckMapDraws(KyGameUserManagerBase*, KyGameUserNodeMapInfo& info)
{
    // Cleared on each build, so a map that matches takes back an earlier mismatch. When the counts
    // differ, the expected one stays in info and is not replaced by this machine's; the build
    // itself still goes on with the map it made.
    m_mapMismatch = false;
    const uint32_t actual = m_drawCount;
    if (info.m_valRand == 0)
    {
        info.m_valRand = actual;
        return;
    }
    if (info.m_valRand == actual)
        return;
    KyLog(kLogError, g_logChannelDefault, kNodeMapWidgetsFunction,
          "Node map build inconsistency: expected random calls=%u actual=%u, version hash id=0x%x, algorithm id=%u",
          info.m_valRand, actual, info.m_versionHashId, unsigned(info.m_valAlg));
    // The players would play different maps: the mismatch goes to the prompt.
    m_mapMismatch = true;
    m_onMapMismatch.Invoke(info.m_valRand, actual);
}

// The built grid, a row a line from the HQ down: "L" a level, "B" a
// lockbox, "." an empty block, " " an empty cell; wide blocks repeat their letter.
void KyNodeMapMenu::LogBuiltMap() const
{
    const int32_t width = m_map.GetGridWidth();
    const int32_t rows = m_map.GetGridHeight() - 1;
    KyLog(kLogStatus, g_logChannelDefault, kNodeMapWidgetsFunction,
          "Built node map %d x %d (seed %u): %u blocks, %u random calls", width, rows, m_map.GetGenerator().GetSeed(),
          unsigned(m_map.GetNodes().size()), m_drawCount);
    for (int32_t row = rows - 1; row >= 0; --row)
    {
        std::string line;
        for (int32_t column = 0; column < width; ++column)
        {
            const KyNodeMapMenuNeighborhood::Node* node = m_map.GetNode(column, row);
            line += node == nullptr ? ' ' : node->lockbox ? 'B' : node->levelNode ? 'L' : '.';
        }
        KyLog(kLogStatus, g_logChannelDefault, kNodeMapWidgetsFunction, "Node map row %d: [%s]", row, line.c_str());
    }
}

void KyNodeMapMenu::BuildPathRecords(std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord>& out) const
{
    BuildPathRecords(m_nodeMapInfo, m_map.GetGridHeight() - 1, out);
}

// Turns the route into one or two records per row. GetPathRow gives the column where the route
// enters a row and its sideways offset there. Entering row 2 at column 3 with offset 1 gives
// "right" at column 3 and then "up" at column 4; with offset -1 it gives "left" at 3 and "up" at
// 2. Rows without a step are skipped.
void KyNodeMapMenu::BuildPathRecords(const KyGameUserNodeMapInfo& info, int32_t rows,
                                     std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord>& out)
{
    out.clear();
    // The last row is included: callers pass the grid height less one, which is the HQ's row, so a
    // route that reaches the HQ gets its closing record there.
    for (int32_t row = 0; row <= rows; ++row)
    {
        int32_t column = 0;
        int32_t offset = 0;
        if (!info.GetPathRow(row, column, offset))
            continue;
        if (offset != 0)
            out.push_back({offset < 0 ? "left" : "right", column, row});
        int32_t next = 0;
        int32_t nextOffset = 0;
        // The next row decides the end of this one. A step recorded there makes the record "up";
        // without one the route stops here and the record is "center".
        const bool onward = info.GetPathRow(row + 1, next, nextOffset);
        out.push_back({onward ? "up" : "center", column + offset, row});
    }
}

// Returns false, with any earlier old map already cleared, when there is no game flow, no summary,
// a summary without cells or no playlist. AttachOldNeighborhoodDelegate then falls back to the
// current map.
bool KyNodeMapMenu::RebuildOldNeighborhood()
{
    ClearOldNeighborhood();
    IKyGameFlow* flow = IKyGameFlow::Peek();
    const KyNodeMapSummary* summary = flow != nullptr ? flow->PeekNodeMapSummary() : nullptr;
    const KyLevelPlaylist* playlist = GetMapPlaylist();
    return summary != nullptr && !summary->cells.empty() && playlist != nullptr &&
           BuildOldNeighborhood(*playlist, *summary);
}

bool KyNodeMapMenu::BuildOldNeighborhood(const KyLevelPlaylist& playlist, const KyNodeMapSummary& summary)
{
    ClearOldNeighborhood();
    return m_oldMap.BuildFromSummary(playlist, summary);
}

// Any cinematic clip on show is released before the label is looked at, so a call with null ends
// the cinematic and returns false. While a clip is held, RenderInScreenFrame draws it and nothing
// else: no camera, cursors or prompts.
bool KyNodeMapMenu::ShowCinematic(const char* label)
{
    m_oldMapItem.Release();
    if (label == nullptr || !KyMovieClipHandle::IsExportedClip(kNodeMapCinematicClip))
        return false;
    KyMovieClipHandle::NewMovieClip(m_oldMapItem, kNodeMapCinematicClip);
    KyMovieClipObject* item = m_oldMapItem.Get();
    if (item == nullptr)
        return false;
    item->SetPosition(kNodeMapCentreX, kNodeMapCentreY);
    item->GotoAndStopLabel(label, false);
    item->GetChildByName("anim").GotoFrame(1, false);
    // The delegates come last because they look for their places under the clip's "anim" child.
    // Attached before the clip is made and set to its label, they would find nothing to draw in.
    AttachNeighborhoodDelegate(true);
    AttachOldNeighborhoodDelegate(true);
    return true;
}

namespace
{
// The delegate leaves the place it drew in and forgets its map.
void DetachMapDelegate(KyFlashRenderDelegate& delegate)
{
    delegate.SetRenderCallback(nullptr, nullptr);
    delegate.SetTarget(nullptr);
}

// Attaches the delegate, drawing the map, to the old-map clip's "anim" descendant of that name.
bool AttachMapDelegate(KyFlashRenderDelegate& delegate, KyMovieClipObject* item, const char* place,
                       KyNodeMapMenuNeighborhood& map)
{
    KyMovieClipRef target = item != nullptr ? item->GetChildByName("anim").GetChild(place) : KyMovieClipRef();
    if (!target.IsValid())
        return false;
    // The delegate keeps a plain pointer to the map, so the map must live until the delegate is
    // detached. Both maps passed here are members of the menu. If the place is not in the clip,
    // the delegate stays detached.
    delegate.SetRenderCallback(&map, &KyNodeMapMenuNeighborhood::RenderAtDelegate);
    delegate.SetTarget(target.GetClip());
    return true;
}
}  // namespace

void KyNodeMapMenu::AttachNeighborhoodDelegate(bool attach)
{
    // Detaching also comes first when attaching, so the delegate leaves the clip of an earlier
    // cinematic before it takes its place in the new one.
    DetachMapDelegate(*m_neighborhoodDelegate);
    if (attach)
        AttachMapDelegate(*m_neighborhoodDelegate, m_oldMapItem.Get(), "neighborhood", m_map);
}

void KyNodeMapMenu::AttachOldNeighborhoodDelegate(bool attach)
{
    DetachMapDelegate(*m_oldNeighborhoodDelegate);
    // Without an old map, as on a first visit, the current map is drawn in the old map's place
    // too, so the cinematic has a picture in both.
    if (attach)
        AttachMapDelegate(*m_oldNeighborhoodDelegate, m_oldMapItem.Get(), "oldhood",
                          m_oldMap.HoldsMap() ? m_oldMap : m_map);
}

// The delegates let go before the old map's display and the clip are released, since they point
// into both.
void KyNodeMapMenu::ClearOldNeighborhood()
{
    AttachNeighborhoodDelegate(false);
    AttachOldNeighborhoodDelegate(false);
    m_oldMap.ReleaseDisplay();
    m_oldMapItem.Release();
}

// Takes over the host's boss selection and mission run without building the map again, and returns
// whether either was new. It needs a built map and the playlist it was built from, which
// CreateNodeWidgets keeps in m_mapPlaylist.
bool KyNodeMapMenu::RefreshFromHostUser(const KyGameUserNodeMapInfo::tBossMissionInfo& selection, uint32_t missionRun)
{
    if (!m_mapBuilt || m_mapPlaylist == nullptr)
        return false;
    const KyLevelPlaylist& playlist = *m_mapPlaylist;
    bool changed = false;
    KyGameUserNodeMapInfo::tBossMissionInfo& known = m_nodeMapInfo.m_bossMissionInfo;
    if (selection.bossMissions != known.bossMissions || selection.bossSeqSeed != known.bossSeqSeed)
    {
        // known refers into m_nodeMapInfo, so this assignment also updates the information passed
        // to RefreshMinibosses below and later to the summary.
        known = selection;
        changed = true;
        m_map.SetBossPreviewOverride("");
        // In build mode 1 the boss preview and the minibosses stay as the build left them, while
        // the HQ's level below is configured again in every mode.
        if (KyBuildMode::Get() != 1)
        {
            const int32_t boss = KyNodeMapMenuUtils::GetBossIndex(selection, playlist.GetBossSettings());
            if (boss >= 0)
                m_map.SetBossPreviewOverride(playlist.GetBossSettings()[size_t(boss)].previewObjective.CStr());
            m_map.RefreshMinibosses(selection.bossMissions, playlist, m_nodeMapInfo);
            m_map.ApplyBossPreviewOverrideToAll();
        }
        // The HQ's level follows the selection (its configuration's draws count on the map's generator).
        const int32_t width = m_map.GetGridWidth();
        const KyNodeMapMenuNeighborhood::Node* hq = m_map.GetNode(0, m_map.GetGridHeight() - 1);
        if (hq != nullptr)
        {
            KyNodeConfigureInfo configure(width);
            KyNodeMapMenuUtils::ConfigureNodeInfoFromPlaylist(m_nodeMapInfo.m_valAlg, width, m_map.GetGenerator(),
                                                              selection, &playlist, configure);
            KyNodeMapMenuUtils::ApplyNodeMapModifierToNodeConfigureInfo(m_nodeMapInfo.GetNodeMapModifiers(),
                                                                        configure);
            // GetNode returns a const block, so the writable one is reached through its index: its
            // address less the start of the node vector. This holds only while the pointer is into
            // that same vector and the vector has not grown since.
            Node& editable = m_map.GetNodes()[size_t(hq - m_map.GetNodes().data())];
            editable.levelFile = configure.hqLevelFile;
            editable.levelModifiers = configure.generatedModifiers;
        }
    }
    if (missionRun != m_nodeMapInfo.m_genMissionCurRun)
    {
        m_nodeMapInfo.m_genMissionCurRun = missionRun;
        m_map.SetGenMissionCurRun(missionRun);
        changed = true;
    }
    // One rewrite of the summary serves both kinds of change. It has to come after them, as it
    // reads the blocks and the information just updated.
    if (changed)
        UpdateNodeMapSummary(playlist);
    return changed;
}

int32_t KyNodeMapMenu::UpdateNodeMapSummary(const KyLevelPlaylist& playlist)
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    KyNodeMapSummary* summary = flow != nullptr ? flow->PeekNodeMapSummary() : nullptr;
    if (summary == nullptr)
        return 0;
    return WriteNodeMapSummary(playlist, *summary);
}

// The summary is cleared even when no map is built, so the caller gets an empty one and 0, not the
// cells of an earlier map. Otherwise the return value is the number of cells written.
int32_t KyNodeMapMenu::WriteNodeMapSummary(const KyLevelPlaylist& playlist, KyNodeMapSummary& out) const
{
    out.Clear();
    if (!m_mapBuilt)
        return 0;
    KyNodeMapMenuUtils::FillNodeMapSummary(m_map, m_nodeMapInfo, playlist, out, KyNodeMapMenuUtils::IconFilter());
    // The route runs on to the block the group chose.
    KyGameUserNodeMapInfo route = m_nodeMapInfo;
    // The step to the chosen block goes into a copy. Recorded in m_nodeMapInfo, it would count as
    // a step already taken. A span below 1 is raised to 1, and without a selected block the route
    // ends where it did.
    if (const Node* selected = m_map.GetNode(m_selected[0], m_selected[1]))
        route.RecordPathStep(selected->gridX, selected->gridY, std::max(selected->span, 1));
    std::vector<KyNodeMapMenuDataTypes::NodeMapPathRecord> records;
    BuildPathRecords(route, m_map.GetGridHeight() - 1, records);
    for (const KyNodeMapMenuDataTypes::NodeMapPathRecord& record : records)
    {
        const int32_t cell = out.GetIndex(record.x, record.y);
        // A path keeps its cell in one byte, so cells outside 0 to 255 are left out; cell 256
        // would otherwise wrap to 0 and draw the route in the wrong place.
        if (cell >= 0 && cell < 256)
            out.paths.push_back({uint8_t(cell), uint8_t(KyNodeMapSummary::DirectionFromName(record.direction.CStr()))});
    }
    return int32_t(out.cells.size());
}

void KyNodeMapMenu::Tick(float dt)
{
    if (!IsInView())
        return;
    KyLevelSetupMenu::Tick(dt);
    // The feedback time stands still while one of the three prompts is active or about to be, so
    // time spent on a prompt does not count towards it.
    if (m_isActive && m_isScreenReady && !IsNestedStateActiveOrPending("CheckTutorialPromptState") &&
        !IsNestedStateActiveOrPending("CheckLevelMismatchPromptState") &&
        !IsNestedStateActiveOrPending("CheckPermadeathPromptState"))
        m_selectFeedbackTime += dt;
    UpdateNestedStates(dt);
    TickMapScreen(dt);
    // The camera runs after the nested states and the map's screen, so it frames the cursors where
    // this tick has left them.
    TickCamera(dt);
    UpdateCursorCards(dt);
    TickScreenItems(dt);
    TickSetupHold(dt);
}

void KyNodeMapMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyLevelSetupMenu::Render(renderer, context);
    if (!IsDrawn())
        return;
    // Only while this screen is the current one of the contiguous screens: the
    // lockbox level's screen shares its place, and a map kept in view (zoomed
    // in on the block the group left for) would cover that screen.
    const char* current = KyGameMenuUtils::GetCurrentContiguousScreenName(KyMenuManager::PeekInstance());
    // With no current contiguous screen the map is still drawn; only the name of another screen
    // stops it. The base menu's own drawing above has happened either way.
    if (current[0] != '\0' && std::strcmp(current, "NodeMapMenu") != 0)
        return;
    // The map, its screen and its cursors are clips of their own, laid out in
    // the screen's frame (its top-left corner at 0, 0); the camera the
    // contiguous screens share looks at this screen's place on their plane.
    // They are drawn through that camera moved back by the screen's place.
    KyCameraOrthographic* shared = context != nullptr ? context->GetCurrentOrthographicCamera() : nullptr;
    // Declared outside the block below because PushCamera takes its address: it has to live until
    // the PopCamera at the end. Being a copy, it can be moved without moving the camera the other
    // screens share.
    KyCameraOrthographic local;
    const KyMenuItemView* root = GetRootView();
    if (shared != nullptr)
    {
        const Math::KyVector3 origin = root != nullptr ? root->GetPosition() : Math::KyVector3(0.0f, 0.0f, 0.0f);
        local = *shared;
        // With this screen placed at x 1280 and the shared camera at 1920, the copy stands at 640,
        // the centre of a 1280 wide screen whose left edge is 0.
        local.SetPosition(shared->GetPositionX() - origin.x, shared->GetPositionY() - origin.y);
        local.SetDirty();
        local.SavePreviousState();
        context->PushCamera(&local);
    }
    RenderInScreenFrame(renderer, context, shared != nullptr ? &local : nullptr);
    if (shared != nullptr)
        context->PopCamera();
}

// Draws from back to front: backdrop, map, the screen's panel and items, cursor cards, then the
// nested states. Only the map goes through the map camera; the rest keeps the screen's camera and
// so does not move or zoom with it.
void KyNodeMapMenu::RenderInScreenFrame(KyRenderer* renderer, KyRenderContext* context, KyCameraOrthographic* screen)
{
    if (KyMovieClipObject* item = m_oldMapItem.Get())
    {
        // The entrance cinematic holds both maps' drawing.
        item->Render(renderer, context);
        return;
    }
    if (!m_mapBuilt)
        return;
    if (KyMovieClipObject* backdrop = m_backdropItem.Get())
        backdrop->Render(renderer, context);
    // The map through the camera: the screen's own camera looking at the
    // camera's point at its zoom (the cards and the entrance over it are
    // drawn on the screen).
    if (screen == nullptr || !m_camera.IsCreated())
    {
        RenderMap(renderer, context);
    }
    else
    {
        // The camera zooms about the screen's centre; the frame's scale and
        // place move the view's centre to the frame's centre.
        KyCameraOrthographic view = *screen;
        const float zoom = screen->GetZoom() * m_camera.GetViewZoom() * kMapFrameScale;
        float frameX = 0.0f, frameY = 0.0f;
        MapViewToScreen(kNodeMapCentreX, kNodeMapCentreY, frameX, frameY);
        const float toFrame = m_camera.GetViewZoom() * kMapFrameScale;
        // The range is set to the wanted zoom before the zoom itself, so that the range copied
        // from the screen's camera does not hold it back.
        view.SetZoomRange(zoom, zoom);
        view.SetZoom(zoom);
        // The last term turns a distance in screen pixels into map units. If the view's centre is
        // to stand at x 600 and toFrame is 0.5, the camera moves (640 - 600) / 0.5 = 80 units to
        // the right, which draws the map 40 pixels further left.
        view.SetPosition(screen->GetPositionX() + m_camera.GetViewX() - kNodeMapCentreX +
                             (kNodeMapCentreX - frameX) / toFrame,
                         screen->GetPositionY() + m_camera.GetViewY() - kNodeMapCentreY +
                             (kNodeMapCentreY - frameY) / toFrame);
        view.SetDirty();
        view.SavePreviousState();
        context->PushCamera(&view);
        RenderMap(renderer, context);
        context->PopCamera();
    }
    // The screen over the map, on the screen.
    if (KyMovieClipObject* panel = m_screenItem.Get())
        panel->Render(renderer, context);
    RenderScreenItems(renderer, context);
    RenderCursorCards(renderer, context);
    // The entrance cinematic over the map.
    RenderNestedStates(renderer, context);
}

void KyNodeMapMenu::RenderMap(KyRenderer* renderer, KyRenderContext* context)
{
    // Has to come before PlaceFlagClips further down, which adds each block's centre to the area
    // clip's position.
    if (KyMovieClipObject* area = m_map.GetAreaClip())
        area->SetPosition(kNodeMapCentreX, kNodeMapCentreY);
    std::vector<std::pair<int32_t, int32_t>> cursors;
    for (const Cursor& cursor : m_cursors)
        if (cursor.user >= 0)
            cursors.emplace_back(cursor.x, cursor.y);
    m_map.DrawBlocks(renderer, context, m_map.GetNode(m_selected[0], m_selected[1]), cursors);
    m_map.DrawAreaAndPatrols(renderer, context);
    PlaceFlagClips();
    static_assert(kCursorCount == KyGameUserNodeMapInfo::kFlagSlots, "a flag clip per queue entry and per cursor");
    // Each flag waves in its owner's colours.
    IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
    auto* users = const_cast<KyGameUserManagerBase*>(GetUserManager());
    auto draw = [&](KyMovieClipObject* clip, int32_t user, const KyUuid* owner) {
        if (clip == nullptr || !clip->IsVisible())
            return;
        uint32_t group = 0, palette = 0;
        // Without a render context, profile steps, a user manager or a palette for the owner, the
        // flag is still drawn, only untinted. The palette is popped under the same condition that
        // pushed it, so the context's stack stays even.
        const bool tinted = context != nullptr && steps != nullptr && users != nullptr &&
                            steps->GetFlagPalette(users, user, owner, group, palette);
        if (tinted)
            context->PushPalette(group, palette);
        clip->Render(renderer, context);
        if (tinted)
            context->PopPalette();
    };
    for (int32_t slot = 0; slot < KyGameUserNodeMapInfo::kFlagSlots; ++slot)
    {
        int32_t user = -1, cell = -1;
        KyUuid owner;
        // The owner's id is passed on only when the entry has a location, since GetFlagLocation
        // fills it in only then. Cursor flags pass no id and are tinted by their user index alone.
        const bool held = m_nodeMapInfo.GetFlagLocation(slot, user, cell, owner);
        draw(m_queueFlagClips[slot].Get(), user, held ? &owner : nullptr);
    }
    for (int32_t i = 0; i < kCursorCount; ++i)
        draw(m_cursorFlagClips[i].Get(), m_cursors[i].user, nullptr);
}

// Takes a screen point back through the map's frame and the camera, so the test is made in map
// units and the hit area grows and shrinks with the zoom. Blocks without a level are passed over,
// and null means no block lies under the point.
const KyNodeMapMenu::Node* KyNodeMapMenu::NodeAtMenuPoint(float x, float y) const
{
    // A block's clip is 124 x 92 about its centre; a wide block spans its columns.
    static constexpr float kHalfWidth = 62.0f;
    static constexpr float kHalfHeight = 46.0f;
    if (!m_mapBuilt)
        return nullptr;
    float vx = x, vy = y, mx = x, my = y;
    ScreenToMapView(x, y, vx, vy);
    m_camera.ViewToMap(vx, vy, mx, my);
    const Node* best = nullptr;
    float bestDistance = 0.0f;
    for (const Node& node : m_map.GetNodes())
    {
        float cx = 0.0f, cy = 0.0f;
        if (!node.levelNode || !m_map.GetBlockCentre(node.gridX, node.gridY, cx, cy))
            continue;
        const float dx = std::abs(mx - (kNodeMapCentreX + cx));
        const float dy = std::abs(my - (kNodeMapCentreY + cy));
        // A block of span 3 reaches 62 * 3 = 186 to each side of its centre. The block in the top
        // row counts as one column wide whatever its span.
        const int32_t columns = node.gridY == m_map.GetGridHeight() - 1 ? 1 : std::max(node.span, 1);
        if (dx > kHalfWidth * float(columns) || dy > kHalfHeight)
            continue;
        // Where blocks overlap, the one with the smaller sum of sideways and vertical distance
        // wins; on a tie the earlier block in the list stays.
        if (best == nullptr || dx + dy < bestDistance)
        {
            best = &node;
            bestDistance = dx + dy;
        }
    }
    return best;
}

// False for a remote player, and also when there is no user manager or no active user of that
// index.
bool KyNodeMapMenu::IsLocalUser(int32_t user) const
{
    const KyGameUserManagerBase* users = GetUserManager();
    const KyGameUserBase* player = users != nullptr ? users->GetActiveGameUser(user) : nullptr;
    return player != nullptr && player->IsNetPlayerLocal();
}

// A block's place is its cell's about the map's origin; the map at rest
// has its origin at the view centre.
void KyNodeMapMenu::ResetCamera()
{
    // Sets the camera up afresh for the map just built: tuning, then extent, then start point and
    // frame. The camera object is made only once and kept for later builds.
    const KyGlobalSettingsDefs::NodeMapCamera* settings = GetNodeMapSettings();
    m_camera.SetTuning(settings != nullptr ? settings->m_values : nullptr);
    if (!m_camera.IsCreated())
        m_camera.Create();
    // A block's clip reaches 62 x 46 about its place.
    static constexpr float kBlockHalfWidth = 62.0f;
    static constexpr float kBlockHalfHeight = 46.0f;
    // Below the start row stands its "Pick a block to start in" banner (its
    // foot 44 past the blocks' edge), and under that the view's strip of
    // prompts (60 pixels): a camera framing the start row from below keeps
    // the banner above the prompts.
    static constexpr float kStartBannerRoom = 108.0f;
    const int32_t width = m_map.GetGridWidth();
    const int32_t height = m_map.GetGridHeight();
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    bool any = false;
    // The four corner cells are enough to find the outer edges. A corner without a position is
    // skipped, and the any flag lets the first one found set all four edges, so the starting zeros
    // do not count as a point.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, height - 1}, std::pair{width - 1, 0},
                               std::pair{width - 1, height - 1}})
    {
        float px = 0.0f, py = 0.0f;
        if (!m_map.GetCellPosition(x, y, px, py))
            continue;
        left = any ? std::min(left, px) : px;
        right = any ? std::max(right, px) : px;
        top = any ? std::min(top, py) : py;
        bottom = any ? std::max(bottom, py) : py;
        any = true;
    }
    if (any)
        m_camera.SetExtent(kNodeMapCentreX + left - kBlockHalfWidth, kNodeMapCentreX + right + kBlockHalfWidth,
                           kNodeMapCentreY + top - kBlockHalfHeight,
                           kNodeMapCentreY + bottom + kBlockHalfHeight + kStartBannerRoom);
    else
        m_camera.SetExtent(kNodeMapCentreX, kNodeMapCentreX, kNodeMapCentreY, kNodeMapCentreY);
    int32_t startX = -1, startY = -1;
    FindStartNode(startX, startY);
    float px = 0.0f, py = 0.0f;
    const bool start = m_map.GetBlockCentre(startX, startY, px, py);
    // The start frame, seeded with the anchor the start block gives.
    KyNodeMapCameraController::Bounds frame;
    // GetStartFrameBounds only widens what it is given, so the frame must begin at a real point;
    // here that is the start block's centre, with the top moved by the tuned offset.
    frame.left = frame.right = kNodeMapCentreX + px;
    frame.top = kNodeMapCentreY + py + m_camera.GetTuning(KyNodeMapCameraController::kAnchorOffsetY);
    const bool framed = start && GetStartFrameBounds(frame);
    m_camera.Reset(start, kNodeMapCentreX + px, kNodeMapCentreY + py, m_cameraHoldRequest, framed ? &frame : nullptr);
}

// Widens bounds to take in the pending block and the marked blocks next to it. The caller must
// have filled left, right and top; bottom is not touched. Without a built map or a pending block
// it returns false and leaves bounds alone.
bool KyNodeMapMenu::GetStartFrameBounds(KyNodeMapCameraController::Bounds& bounds) const
{
    const Node* start = m_mapBuilt ? m_map.GetNode(m_nodeMapInfo.m_pendingX, m_nodeMapInfo.m_pendingY) : nullptr;
    if (start == nullptr)
        return false;
    const auto grow = [&](int32_t column, int32_t row) {
        float px = 0.0f, py = 0.0f;
        if (!m_map.GetCellPosition(column, row, px, py))
            return;
        bounds.left = std::min(bounds.left, kNodeMapCentreX + px);
        bounds.right = std::max(bounds.right, kNodeMapCentreX + px);
        bounds.top = std::min(bounds.top, kNodeMapCentreY + py);
    };
    // A marked block, its rightmost column too when it is wide.
    const auto growBlock = [&](const Node* node) {
        if (node == nullptr || !node->marked)
            return;
        grow(node->gridX, node->gridY);
        if (node->span > 1)
            grow(node->gridX + node->span - 1, node->gridY);
    };
    const int32_t span = std::max(start->span, 1);
    growBlock(start);
    growBlock(m_map.GetNode(start->gridX - 1, start->gridY));
    // For a start block at column 2 with span 2, this looks at column 4 on the right, the line
    // above at column 1, and the loop below at columns 2 and 3 of the next row. A wide block met
    // twice there does no harm, as growing again changes nothing.
    growBlock(m_map.GetNode(start->gridX + span, start->gridY));
    if (start->gridY + 1 < m_map.GetGridHeight())
        for (int32_t column = start->gridX; column < start->gridX + span; ++column)
            growBlock(m_map.GetNode(column, start->gridY + 1));
    return true;
}

void KyNodeMapMenu::SnapCameraToCursors()
{
    // The snap is for a return from the player setup. A pending hold over the whole map goes
    // before it.
    if (!m_enteredFromPlayerSetup || m_cameraHoldRequest || !m_camera.IsCreated())
        return;
    KyNodeMapCameraController::Bounds bounds;
    const bool cursors = GetCursorBounds(bounds);
    const bool framed = cursors && GetStartFrameBounds(bounds);
    m_camera.SnapToCursors(cursors ? &bounds : nullptr, framed);
}

// Fills left, right and top from the cursors in use, in map coordinates. With one cursor left
// equals right. When no cursor stands on a block it returns false and out has not been written, so
// callers must test the result before using it.
bool KyNodeMapMenu::GetCursorBounds(KyNodeMapCameraController::Bounds& out) const
{
    bool any = false;
    for (const Cursor& cursor : m_cursors)
    {
        float px = 0.0f, py = 0.0f;
        if (cursor.user < 0 || !m_map.GetBlockCentre(cursor.x, cursor.y, px, py))
            continue;
        px += kNodeMapCentreX;
        py += kNodeMapCentreY;
        out.left = any ? std::min(out.left, px) : px;
        out.right = any ? std::max(out.right, px) : px;
        out.top = any ? std::min(out.top, py) : py;
        any = true;
    }
    return any;
}

void KyNodeMapMenu::TickCamera(float dt)
{
    if (!m_mapBuilt || !m_camera.IsCreated())
        return;
    KyNodeMapCameraController::Bounds bounds;
    const bool cursors = GetCursorBounds(bounds);
    // The start frame is added only when the cursors have filled the bounds, since it grows from
    // them. Without cursors the camera gets null.
    const bool framed = cursors && GetStartFrameBounds(bounds);
    m_camera.Tick(dt, cursors ? &bounds : nullptr, IsExiting(), IsNestedStateActiveOrPending("RunState"), framed);
}

bool KyNodeMapMenu::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    const Math::KyVector2 point = KyMenuUtils::PointerToMenuPoint(pointer);
    return OnPointerAt(user, point.x, point.y) || KyLevelSetupMenu::OnPointer(user, pointer);
}

bool KyNodeMapMenu::OnPointerAt(int32_t user, float x, float y)
{
    const Cursor* cursor = GetCursor(user);
    // CanUserAct is asked before the cursor is read, so it has to be false for a user who has no
    // cursor. A user who is ready, in the setup or placing a flag keeps the cursor where it is.
    if (!CanUserAct(user) || cursor->ready || cursor->inSetup || cursor->placingFlag)
        return false;
    // For a local user in the run state the camera has the first claim on the pointer; a point it
    // takes does not move the cursor.
    if (IsLocalUser(user) && IsNestedStateActiveOrPending("RunState") && m_camera.OnPointer(x, y))
        return true;
    const Node* node = NodeAtMenuPoint(x, y);
    if (node == nullptr || SelectableNodeAt(node->gridX, node->gridY) != node)
        return false;
    Cursor* moving = FindCursor(user);
    // CursorMoved is called only when the block changes, so a pointer resting on or moving within
    // one block does not report a move each time.
    if (moving->x != node->gridX || moving->y != node->gridY)
    {
        moving->x = node->gridX;
        moving->y = node->gridY;
        CursorMoved(*moving);
    }
    return true;
}

bool KyNodeMapMenu::OnRightStick(int32_t user, const float* xy)
{
    // Only a local user's stick turns this machine's camera, and only in the run state with no
    // loading screen up.
    if (xy == nullptr || KyIsLoadingScreenShowing() || !IsLocalUser(user) ||
        !IsNestedStateActiveOrPending("RunState"))
        return false;
    return m_camera.OnRightStick(xy[0], xy[1]);
}

bool KyNodeMapMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // Off the blocks the menu's own items take the tap.
    const Math::KyVector2 point = KyMenuUtils::EventToMenuPoint(event);
    return TapScreenPrompt(user, point.x, point.y) || OnTapAt(user, point.x, point.y) ||
           KyLevelSetupMenu::OnGestureTapLeft(user, event);
}

// One tap both moves the cursor and accepts. Unlike the pointer it also serves a user who is
// ready: a tap on the block the cursor stands on calls OnAcceptSelection again, while a tap on
// another block is refused.
bool KyNodeMapMenu::OnTapAt(int32_t user, float x, float y)
{
    if (!CanUserAct(user))
        return false;
    const Cursor* cursor = GetCursor(user);
    const Node* node = NodeAtMenuPoint(x, y);
    if (node == nullptr || cursor->placingFlag || cursor->inSetup)
        return false;
    if (cursor->ready)
        return node == m_map.GetNode(cursor->x, cursor->y) && OnAcceptSelection(user);
    if (SelectableNodeAt(node->gridX, node->gridY) != node)
        return false;
    Cursor* moving = FindCursor(user);
    if (moving->x != node->gridX || moving->y != node->gridY)
    {
        moving->x = node->gridX;
        moving->y = node->gridY;
        CursorMoved(*moving);
    }
    return OnAcceptSelection(user);
}

bool KyNodeMapMenu::OnSessionMessage(uint8_t type, const uint8_t* message, IKyNetPlayer* from)
{
    if (type == kMsgUserCursor)
        return OnReceiveUserCursor(message, from);
    if (type == kMsgNodeMapInfo)
        return OnReceiveNodeMapInfo(message, from);
    if (type == kMsgAddFlag)
    {
        OnReceiveAddFlag(message, from);
        return true;
    }
    if (type == kMsgFlagQueue)
    {
        OnReceiveFlagQueue(message, from);
        return true;
    }
    if (type == kMsgReadyReply)
    {
        OnReceiveReadyReply(message, from);
        return true;
    }
    // Types this menu does not know count as handled. For flags, the flag queue and the ready
    // reply the result is true whatever the receiver made of the message.
    return type != KyLevelCreationMessage::kType || OnReceiveLevelCreationData(message, from);
}

// Returns false when there is no user manager, when this machine is the host or when the message
// is null. A choice that is ignored or does not read returns true, having changed nothing.
bool KyNodeMapMenu::OnReceiveLevelCreationData(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnReceiveLevelCreationData";
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || users->IsHost() || message == nullptr)
        return false;
    // Only the current host chooses the level; a copy of a choice already
    // taken (the host repeats it while it waits for the peers) changes nothing.
    if (!KyIsSessionHostPlayer(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a level choice not from the host");
        return true;
    }
    if (m_levelCreationReceived || m_exitUnderWay)
        return true;
    // Reading starts from a copy of the pending mission and stores it only after Read succeeds. A
    // message that fails halfway leaves the old mission whole, and fields the message does not
    // carry keep their values.
    KyPendingMission pending = GetPendingMission();
    uint32_t networkFrame = 0;
    if (!KyLevelCreationMessage::Read(message, KyGameSessionMessageDefs::ReadSize(message),
                                      KyGameSessionUtils::GetRecordContext(), pending.mission, networkFrame,
                                      pending.startSection))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Dropped a level choice that does not read");
        return true;
    }
    pending.kind = kPendingMissionNodeMap;
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Host chose level %s", pending.mission.levelFile.CStr());
    m_levelCreationReceived = true;
    // The host's level before its word to leave (44, bit 0x01): the client
    // follows it all the same, through the profile exchange.
    if (!IsNestedStateActiveOrPending("ExchangeProfilesBeforeLevel") && !IsNestedStateActiveOrPending("ExitToLevelState"))
        ChangeNestedState("ExchangeProfilesBeforeLevel");
    return true;
}

bool KyNodeMapMenu::OnRightBumper(int32_t user)
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (menus == nullptr || !CanUserAct(user) || menus->FindRegisteredMenu("GuideMenu") == nullptr)
        return false;
    // Set before the push so that the guide opens with the user who pressed the button already in
    // control. The message to the subscribers follows once the menu is pushed.
    menus->SetControllingUserIndex(user);
    menus->PushMenu("GuideMenu");
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage opened(KyHash::Compute("PlayerStatsGuideMenuOpened"));
        entities->SendMsgToSubscribers(opened);
    }
    return true;
}

bool KyNodeMapMenu::HasUserChosenLevelNode(int32_t slot) const
{
    // Kind 1 is a level, 2 a lockbox and 0 no choice, as SetUserChoice stores them. A slot outside
    // 0 to 9 has chosen nothing.
    return slot >= 0 && slot < 10 && m_choiceKind[slot] == 1;
}

bool KyNodeMapMenu::HasUserChosenLockboxNode(int32_t slot) const
{
    return slot >= 0 && slot < 10 && m_choiceKind[slot] == 2;
}

void KyNodeMapMenu::SetUserChoice(int32_t slot, int32_t kind, int32_t nodeId)
{
    if (slot < 0 || slot >= 10)
        return;
    m_choiceKind[slot] = kind;
    // Withdrawing a choice with kind 0 leaves m_chosenNode as it was; it holds the block of the
    // latest real choice of any slot.
    if (kind != 0)
        m_chosenNode = nodeId;
}

void KyNodeMapMenu::ExitToLevel(int32_t x, int32_t y)
{
    // The host's word (44, bit 0x01) names the block; a client leaves once
    // the profiles are exchanged and the host's level is here (33).
    if (x >= 0 && y >= 0 && IsSessionClient())
    {
        OnRemoteExitToLevel(x, y);
        return;
    }
    m_exitUnderWay = true;
    m_levelCreationReceived = false;
    if (m_hostChoicePending)
    {
        // Cleared before the call, so the stored choice is handed on once even if the listener
        // leads back into this method.
        m_hostChoicePending = false;
        m_hostAdvance.Invoke(m_hostChoice);
        return;
    }
    m_clientAdvance.Invoke();
}

void KyNodeMapMenu::ExitToPlayerSetup()
{
    // Set before the state change, because from here on a level choice from the host is ignored.
    m_exitUnderWay = true;
    ChangeNestedState("ExitToPlayerSetup");
    UpdateNestedStates(0.0f);
}

void KyNodeMapMenu::ExitToLockbox(int32_t x, int32_t y)
{
    // The host's word (44, bit 0x04) names the lockbox block the group goes to.
    if (const Node* node = m_mapBuilt ? m_map.GetNode(x, y) : nullptr; node != nullptr && node->lockbox)
    {
        // The block's own column and row are stored, so a cell further along a wide lockbox
        // selects the same block. RenderMap and WriteNodeMapSummary read the selection. If the
        // cell holds no lockbox the selection stays, and the exit goes on all the same.
        m_selected[0] = node->gridX;
        m_selected[1] = node->gridY;
    }
    HostOrClientExitToLockboxLevel();
}

