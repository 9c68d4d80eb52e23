/*
 * Runs one leaderboard table as a small state machine and draws what the top state allows. Start
 * builds the states and enters the query state, which polls its transaction on each tick and
 * writes the finished rows into the next state's fields before it asks for the change. Rows that
 * need vetting pass through the validating state, which counts the answers as they arrive; the
 * others go straight to display. Rendering only asks which state is on top and reads the rows the
 * display state owns. States are found by name and cast to a class, so the pairs in BuildStates
 * must match those casts.
 */
#include "game/menus/KyLeaderboardMenuItem.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/core/KyLocalizationStringIds.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyStateStack.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/ui/KyStringValidator.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/services/KyLeaderboardManager.h"

KY_DEFINE_TYPE_RECORD(KyLeaderboardMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kLeaderboardIdleState = "IdleState";
constexpr const char* kLeaderboardQueryState = "QueryState";
constexpr const char* kLeaderboardValidateState = "ValidateState";
constexpr const char* kLeaderboardDisplayState = "DisplayState";
constexpr const char* kLeaderboardQueryFailedState = "QueryFailed";
constexpr const char* kLeaderboardWaitState = "WaitBeforeRetry";
constexpr float kLeaderboardRetrySeconds = 4.0f;
constexpr int32_t kLeaderboardFont = 0;
constexpr int32_t kLeaderboardAlignLeft = 1;
constexpr int32_t kLeaderboardAlignRight = 0;
constexpr int32_t kLeaderboardAlignCentre = 2;
// The string validator's kind for a player's name.
constexpr int32_t kLeaderboardValidateName = 0;
// GetShownRows returns a reference, so it needs an empty list that outlives the call whenever
// nothing is on display.
const std::vector<KyLeaderboardEntry> kLeaderboardNoRows;
}  // namespace

// --- States ---------------------------------------------------------------------------------------------

class KyLeaderboardMenuItem::IdleState : public BaseState
{
public:
    using BaseState::BaseState;
};

// Being on top is all this state does: IsShowingMustBeOnline tests for it. It requests no other
// state, so the two lines stay until the states are rebuilt or a change is requested from outside.
class KyLeaderboardMenuItem::QueryFailedState : public BaseState
{
public:
    using BaseState::BaseState;
};

// Owns the rows being drawn. Whoever requests this state must fill its fields first, because
// OnEnter reports m_status to the listeners at once.
class KyLeaderboardMenuItem::DisplayState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_owner->m_listeners.Invoke(m_status == KyLeaderboardTransaction::kStateSucceeded); }

    int32_t m_status = -1;
    std::vector<KyLeaderboardEntry> m_rows;
    bool m_requiresValidation = false;
};

// Works on its own list of rows: each name is replaced in place as its answer comes in, and the
// list goes on to display once there are as many answers as rows.
class KyLeaderboardMenuItem::ValidateState : public BaseState
{
public:
    using BaseState::BaseState;

    void OnEnter(const char*) override
    {
        // Reset before the loop, because answers can already come in during it: the branch without
        // a checker calls OnAnswer directly.
        m_answers = 0;
        for (size_t i = 0; i < m_rows.size(); ++i)
        {
            // Without a checker nothing vets the name: it is not shown.
            if (m_validator == nullptr)
            {
                // The null text makes OnAnswer write the rejected name and count the row. Ten rows
                // without a checker thus have ten answers when the loop ends, and the next tick
                // moves on to display.
                OnAnswer(this, 0, KyStringValidator::kResultFailed, nullptr, int64_t(i));
                continue;
            }
            // The row index travels as the context, so an answer finds its row whatever the order
            // in which the answers come.
            m_validator->RequestValidate(kLeaderboardValidateName, m_rows[i].m_onlineId, m_rows[i].m_name.CStr(), this,
                                         &OnAnswer, int64_t(i));
        }
    }

    void Tick(float) override
    {
        // An empty list passes at once, since 0 < 0 is false. m_handedOn keeps a further tick in
        // this state from requesting the change twice.
        if (m_answers < m_rows.size() || m_handedOn)
            return;
        m_handedOn = true;
        if (auto* display = static_cast<DisplayState*>(m_owner->FindState(kLeaderboardDisplayState)))
        {
            display->m_status = m_status;
            display->m_rows = m_rows;
            display->m_requiresValidation = m_requiresValidation;
        }
        m_owner->RequestState(kLeaderboardDisplayState);
    }

    void OnExit(const char*) override
    {
        // Leaving early: what is still being vetted is not wanted any more.
        if (m_answers < m_rows.size() && m_validator != nullptr)
            m_validator->CancelAllFor(this, &OnAnswer);
        // Cleared so that the state can hand its rows on again when it is entered another time.
        m_handedOn = false;
    }

    // Static because the checker is given a plain function and an object pointer. The same pair
    // identifies the outstanding requests when OnExit cancels them.
    static void OnAnswer(void* self, uint32_t, int32_t result, const char* text, int64_t context)
    {
        auto* state = static_cast<ValidateState*>(self);
        // An index outside the list is dropped without being counted. The sign is tested first, as
        // -1 cast to size_t would become a huge number.
        if (context < 0 || size_t(context) >= state->m_rows.size())
            return;
        KyLeaderboardEntry& row = state->m_rows[size_t(context)];
        // A rejected (or unanswered) name is never shown; an accepted one is
        // the checker's text, cut to the row's field.
        if (result != KyStringValidator::kResultSuccess || text == nullptr)
            row.m_name = kRejectedName;
        else
            row.m_name = KyGameMenuUtils::CutToNameField(text);
        ++state->m_answers;
    }

    KyStringValidator* m_validator = nullptr;
    int32_t m_status = -1;
    std::vector<KyLeaderboardEntry> m_rows;
    bool m_requiresValidation = false;
    size_t m_answers = 0;
    bool m_handedOn = false;
};

class KyLeaderboardMenuItem::QueryState : public BaseState
{
public:
    QueryState(KyLeaderboardMenuItem* owner, KyLeaderboardManager* leaderboards, KyGameUserManagerBase* users,
               KyGameSessionManagerBase* sessions)
        : BaseState(owner), m_leaderboards(leaderboards), m_users(users), m_sessions(sessions)
    {
    }

    // Nothing is reported from here when the query cannot be made. A missing service, no user with
    // a platform user or an unknown leaderboard all leave m_query at 0, and the first Tick takes
    // that as a failure.
    void OnEnter(const char*) override
    {
        if (m_leaderboards == nullptr || m_users == nullptr || m_sessions == nullptr)
            return;
        const PlatformUser* platformUser = nullptr;
        // Stops at the first active user that yields a platform user, and the query is made on
        // that user's behalf. The item's own m_user plays no part in the choice.
        for (int32_t i = 0; i < m_users->GetUserCount() && platformUser == nullptr; ++i)
        {
            const auto* user = static_cast<const KyGameUser*>(m_users->GetActiveGameUser(i));
            if (user != nullptr && user->HasPlatformUser())
                platformUser = user->GetPlatformUser();
        }
        // An earlier query must go before m_query is overwritten, or its handle would be lost and
        // it could no longer be cancelled.
        Release();
        const uint32_t key = m_leaderboards->FindLeaderboard(m_owner->m_leaderboardId.CStr());
        if (platformUser != nullptr && key != 0)
            m_query = m_leaderboards->QueryScores(m_sessions->GetServicePathPrefix(), key, platformUser);
    }

    void Tick(float) override
    {
        if (m_handedOn)
            return;
        KyLeaderboardQueryResult result;
        // The order of the tests matters: GetQueryResult fills the result, so its state is read
        // only after the call has succeeded.
        if (m_leaderboards == nullptr || m_query == 0 || !m_leaderboards->GetQueryResult(m_query, result) ||
            result.m_state == KyLeaderboardTransaction::kStateFailed)
        {
            m_handedOn = true;
            m_owner->RequestState(kLeaderboardQueryFailedState);
            return;
        }
        // A result that has neither failed nor succeeded counts as still running and is polled
        // again on the next tick.
        if (result.m_state != KyLeaderboardTransaction::kStateSucceeded)
            return;
        m_handedOn = true;
        if (result.m_requiresValidation)
        {
            if (auto* validate = static_cast<ValidateState*>(m_owner->FindState(kLeaderboardValidateState)))
            {
                // The checker is fetched now and not when the states are built, so one set after
                // Start still counts if it comes before the rows do.
                validate->m_validator = m_owner->m_validator;
                validate->m_status = result.m_state;
                // Moved into the next state, which then owns the rows. They have to outlast this
                // state, whose OnExit releases the transaction.
                validate->m_rows = std::move(result.m_entries);
                validate->m_requiresValidation = true;
            }
            m_owner->RequestState(kLeaderboardValidateState);
            return;
        }
        if (auto* display = static_cast<DisplayState*>(m_owner->FindState(kLeaderboardDisplayState)))
        {
            display->m_status = result.m_state;
            display->m_rows = std::move(result.m_entries);
            display->m_requiresValidation = false;
        }
        m_owner->RequestState(kLeaderboardDisplayState);
    }

    void OnExit(const char*) override
    {
        // Runs on every way out, so a finished query is released here just as a pending one is.
        Release();
        m_handedOn = false;
    }

private:
    // Cancels before it releases, then zeroes the handle, so that a second call does nothing.
    void Release()
    {
        if (m_query != 0 && m_leaderboards != nullptr)
        {
            m_leaderboards->CancelTransaction(m_query);
            m_leaderboards->ReleaseTransaction(m_query);
        }
        m_query = 0;
    }

    KyLeaderboardManager* m_leaderboards;
    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    uint32_t m_query = 0;
    bool m_handedOn = false;
};

// Registered but never entered: a failed query is not retried.
class KyLeaderboardMenuItem::WaitBeforeRetryState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_waited = 0.0f; }
    void Tick(float dt) override
    {
        m_waited += dt;
        if (m_waited < kLeaderboardRetrySeconds)
            return;
        KyLog(kLogStatus, g_logChannelDefault, "KyLeaderboardMenuItem::WaitBeforeRetryState::Tick",
              "Retrying query after waiting %fs", double(kLeaderboardRetrySeconds));
        // Far below zero, the timer stays under the limit for any further tick in this state,
        // which would otherwise log and request the query again.
        m_waited = -1.0e9f;
        m_owner->RequestState(kLeaderboardQueryState);
    }

private:
    float m_waited = 0.0f;
};

// --- The item ---------------------------------------------------------------------------------------------

KyLeaderboardMenuItem::KyLeaderboardMenuItem(KyLeaderboardManager* leaderboards, KyGameUserManagerBase* users,
                                             KyGameSessionManagerBase* sessions, const char* leaderboardId)
    : m_leaderboards(leaderboards), m_users(users), m_sessions(sessions), m_leaderboardId(leaderboardId)
{
}

// The states hold a plain pointer back to this item and use it when they act, so they are taken
// down while its members still exist.
KyLeaderboardMenuItem::~KyLeaderboardMenuItem() { DestroyStates(); }

void KyLeaderboardMenuItem::Setup(const KyMovieClipRef& area, const KyMovieClipRef& header, int32_t headerStringId)
{
    m_areaClip = area;
    m_headerClip = header;
    m_headerStringId = headerStringId;
}

// Takes down an earlier set first, so Start on a running item begins anew. The idle state is
// entered last to give the stack a top state; it is also the one DestroyStates returns to.
void KyLeaderboardMenuItem::BuildStates()
{
    DestroyStates();
    m_states = new KyStateStack();
    m_states->AddState(kLeaderboardIdleState, new IdleState(this));
    m_states->AddState(kLeaderboardQueryState, new QueryState(this, m_leaderboards, m_users, m_sessions));
    m_states->AddState(kLeaderboardValidateState, new ValidateState(this));
    m_states->AddState(kLeaderboardDisplayState, new DisplayState(this));
    m_states->AddState(kLeaderboardQueryFailedState, new QueryFailedState(this));
    m_states->AddState(kLeaderboardWaitState, new WaitBeforeRetryState(this));
    m_states->ChangeState(kLeaderboardIdleState);
}

void KyLeaderboardMenuItem::DestroyStates()
{
    if (m_states == nullptr)
        return;
    // Leaving the current state first: a query still pending is cancelled
    // and released, and names still being vetted are withdrawn.
    m_states->ChangeState(kLeaderboardIdleState, 0.0f, true);
    KyStateStack* states = m_states;
    // Cleared before the shutdown, so that a call back into the item finds no stack: RequestState
    // then does nothing and FindState returns null.
    m_states = nullptr;
    states->Shutdown();
    delete states;
}

void KyLeaderboardMenuItem::Start()
{
    BuildStates();
    RequestState(kLeaderboardQueryState);
}

void KyLeaderboardMenuItem::Stop() { DestroyStates(); }

void KyLeaderboardMenuItem::Reset() { DestroyStates(); }

IBaseState* KyLeaderboardMenuItem::FindState(const char* name) const
{
    return m_states != nullptr ? m_states->FindState(name) : nullptr;
}

// Without states the request is dropped silently, so one that comes after Stop has no effect.
void KyLeaderboardMenuItem::RequestState(const char* name)
{
    if (m_states != nullptr)
        m_states->ChangeState(name);
}

const char* KyLeaderboardMenuItem::GetStateName() const
{
    const char* name = m_states != nullptr ? m_states->GetTopStateName() : nullptr;
    return name != nullptr ? name : "";
}

bool KyLeaderboardMenuItem::IsDisplaying() const { return m_states != nullptr && m_states->IsTopState(kLeaderboardDisplayState); }

bool KyLeaderboardMenuItem::IsShowingMustBeOnline() const
{
    return m_states != nullptr && m_states->IsTopState(kLeaderboardQueryFailedState);
}

// While rows are on display the reference points into the display state. It must not be kept
// across Start, Stop or a new result.
const std::vector<KyLeaderboardEntry>& KyLeaderboardMenuItem::GetShownRows() const
{
    if (!IsDisplaying())
        return kLeaderboardNoRows;
    return static_cast<const DisplayState*>(m_states->FindState(kLeaderboardDisplayState))->m_rows;
}

const char* KyLeaderboardMenuItem::GetHeaderKey() const
{
    return m_headerStringId >= 0 ? KyLocalizationStringIds::GetKeyName(uint32_t(m_headerStringId)) : nullptr;
}

void KyLeaderboardMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_states != nullptr)
        m_states->Update(dt);
}

// The left buffer has room for the longest case: ten digits of rank, a space, a name from a
// 64-character field and the terminator come to 76 of its 96 bytes. Rank 12 with the name "Ann"
// gives four spaces and then "12 Ann".
KyLeaderboardMenuItem::Row KyLeaderboardMenuItem::FormatRow(const KyLeaderboardEntry& entry)
{
    Row row;
    // The service's name is text: it is cut to its field (and terminated)
    // before it reaches the row, and it is an argument, never the format.
    const KyStringFixed<64> name = KyGameMenuUtils::CutToNameField(entry.m_name.CStr());
    // "% 6u %s": the space flag means nothing to an unsigned number, so the
    // rank is six wide, right-aligned.
    std::snprintf(row.m_left, sizeof(row.m_left), "%6u %s", uint32_t(entry.m_globalRank), name.CStr());
    std::snprintf(row.m_score, sizeof(row.m_score), "%u", uint32_t(entry.m_score));
    // The querying user is tested first, so that row keeps its own colour even if the entry is
    // also marked as a friend.
    row.m_colour = entry.m_isQueryingUser ? kColourQueryingUser : entry.m_isFriend ? kColourFriend : kColourOther;
    return row;
}

// Only the width can change, and it never grows: 400 becomes 240, while 180 stays 180.
KyScissorState KyLeaderboardMenuItem::NameColumnScissor(const KyScissorState& current)
{
    KyScissorState cut = current;
    cut.m_width = std::min(cut.m_width, int32_t(kNameColumnWidth));
    return cut;
}

void KyLeaderboardMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyBounds2D area;
    if (m_areaClip.IsEmpty() || !KyMenuUtils::GetClipWorldBounds(m_areaClip, area) || !area.m_valid)
        return;
    // The corners are needed in two spaces. The text is placed with the area's world values, while
    // the scissor takes these copies, converted to screen values when there is an orthographic
    // camera.
    Math::KyVector3 topLeft{area.m_left, area.m_top, 0.0f};
    Math::KyVector3 bottomRight{area.m_right, area.m_bottom, 0.0f};
    if (const KyCameraOrthographic* camera = context != nullptr ? context->GetCurrentOrthographicCamera() : nullptr)
    {
        topLeft = camera->WorldToScreen(topLeft);
        bottomRight = camera->WorldToScreen(bottomRight);
    }
    KyMenuItem::Render(renderer, context);
    if (context == nullptr)
        return;
    if (IsShowingMustBeOnline())
    {
        DrawHeader(renderer, context);
        DrawMustBeOnline(renderer, context, area);
        return;
    }
    // While idle, querying or vetting, the item draws neither header nor rows.
    if (!IsDisplaying())
        return;
    // Drawn before the scissor is pushed, so the header may lie outside the table's area.
    DrawHeader(renderer, context);
    KyScissorState scissor;
    scissor.m_enable = 1;
    // Adding 0.5 before the cast rounds to the nearest pixel: 10.6 becomes 11, where the cast
    // alone would give 10. The size is rounded from the difference of the corners, not from their
    // rounded values.
    scissor.m_x = int32_t(topLeft.x + 0.5f);
    scissor.m_y = int32_t(topLeft.y + 0.5f);
    scissor.m_width = int32_t(bottomRight.x - topLeft.x + 0.5f);
    scissor.m_height = int32_t(bottomRight.y - topLeft.y + 0.5f);
    context->PushScissorState(scissor);
    DrawRows(renderer, context, area.m_left, area.m_top, area.m_right);
    context->PopScissorState();
}

void KyLeaderboardMenuItem::DrawHeader(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_headerStringId == -1 || !m_headerClip.IsValid())
        return;
    Math::KyVector3 at;
    m_headerClip.GetWorldPosition(at);
    const char* header = KyLocalizationUtils::GetText(uint32_t(m_headerStringId));
    KyMenuUtils::DrawText(renderer, context, at.x, at.y, kTextScale, kTextScale, kLeaderboardFont, kColourHeader,
                          header != nullptr ? header : "", kLeaderboardAlignCentre);
}

// The two lines in the middle of the table's area, one line apart.
void KyLeaderboardMenuItem::DrawMustBeOnline(KyRenderer* renderer, KyRenderContext* context, const KyBounds2D& area)
{
    const float line = KyMenuUtils::GetFontLineHeight(kLeaderboardFont) * kTextScale;
    const float x = (area.m_left + area.m_right) * 0.5f;
    const float middle = (area.m_top + area.m_bottom) * 0.5f;
    const uint32_t lines[] = {kMustBeOnlineLine1, kMustBeOnlineLine2};
    for (int32_t i = 0; i < 2; ++i)
    {
        const char* text = KyLocalizationUtils::GetText(lines[i]);
        // The offsets are half a line up and half a line down: with a line of 20 and a middle of
        // 100 the texts go to 90 and 110.
        KyMenuUtils::DrawText(renderer, context, x, middle + line * (float(i) - 0.5f), kTextScale, kTextScale,
                              kLeaderboardFont, kColourHeader, text != nullptr ? text : "", kLeaderboardAlignCentre);
    }
}

// Draws in two passes, so that the narrower name scissor is pushed once and not for each row. It
// relies on Render having pushed the area's scissor, which the name column is cut from.
void KyLeaderboardMenuItem::DrawRows(KyRenderer* renderer, KyRenderContext* context, float left, float top,
                                     float right)
{
    const std::vector<KyLeaderboardEntry>& rows = GetShownRows();
    const float line = KyMenuUtils::GetFontLineHeight(kLeaderboardFont) * kTextScale;
    std::vector<Row> drawn;
    drawn.reserve(rows.size());
    for (const KyLeaderboardEntry& entry : rows)
        drawn.push_back(FormatRow(entry));
    // Rank and name under the name column's scissor, the scores beside it.
    context->PushScissorState(NameColumnScissor(context->GetScissorState()));
    // With a top of 100 and a line of 20 the rows go to 110, 130, 150 and so on. Nothing stops at
    // the area's bottom; the scissor cuts off what lies below it.
    float y = top + line * 0.5f;
    for (const Row& row : drawn)
    {
        KyMenuUtils::DrawText(renderer, context, left, y, kTextScale, kTextScale, kLeaderboardFont, row.m_colour,
                              row.m_left, kLeaderboardAlignLeft);
        y += line;
    }
    context->PopScissorState();
    // Must start and step exactly as in the first pass, or the scores would drift away from their
    // names.
    y = top + line * 0.5f;
    for (const Row& row : drawn)
    {
        KyMenuUtils::DrawText(renderer, context, right, y, kTextScale, kTextScale, kLeaderboardFont, row.m_colour,
                              row.m_score, kLeaderboardAlignRight);
        y += line;
    }
}

// The states go first, while the item is still whole. The destructor's own call to DestroyStates
// then finds nothing left to do.
void KyLeaderboardMenuItem::Destroy()
{
    DestroyStates();
    m_areaClip = KyMovieClipRef();
    m_headerClip = KyMovieClipRef();
    KyMenuItem::Destroy();
}
