// The replication debug overlay: each replicated entity's id, its authority
// user and whether it lives, at its place on screen (a square above those
// this machine owns), and a column of the frame, delay and traffic figures.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "net/KyNetStats.h"
#include "game/online/KyGameSessionReplicationManager_local.h"

namespace
{
// The figures column starts at this point and moves down by the line step for each line, so line n
// (from 0) sits at y = 8 + 16n.
constexpr float kDebugColumnX = 960.0f;
constexpr float kDebugColumnY = 8.0f;
constexpr float kDebugLineStep = 16.0f;
constexpr float kDebugEntityScale = 0.75f;
constexpr float kDebugSquare = 15.0f;
// Measured from the label's y to the square's top edge. With a 15-unit square, 35 units remain
// between its lower edge and the label's y.
constexpr float kDebugSquareRise = 50.0f;
constexpr uint32_t kDebugTextColour = 0xFFFFFFFFu;
constexpr uint32_t kDebugSquareColour = 0xFF00FF00u;

// The attribute makes the compiler check the arguments against the format string, which is why
// callers cast counts and delays to uint32_t for %u. It sits on a separate declaration because GCC
// rejects it after the declarator of a definition.
std::string KyDebugFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string KyDebugFormat(const char* format, ...)
{
    // vsnprintf never writes past this buffer and always terminates it, so longer text is cut to
    // 159 characters. The return copies it into a std::string before the array goes out of scope.
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

// Bytes per second as the overlay shows them: kilobits with the transport's overhead.
double KyDebugKbps(uint32_t bytesPerSecond) { return double(bytesPerSecond) * 8.0 * 1.15 / 1000.0; }
}  // namespace

// Replaces whatever the caller's vector held. It takes m_lock itself, and since the mutex is
// recursive, a thread that already holds it may call this too.
void KyGameSessionReplicationManager::BuildDebugOverlayLines(std::vector<std::string>& lines) const
{
    lines.clear();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    lines.push_back(KyDebugFormat("frame: %u        offset: %d", GetNetworkFrame(), m_frameOffset));
    lines.push_back(KyDebugFormat("playback: %u", GetPlaybackFrame()));
    // Counts every entry, including those DrawDebugOverlay skips, so this can exceed the number of
    // labels on screen.
    lines.push_back(KyDebugFormat("entities: %u", uint32_t(m_entries.size())));
    lines.push_back(KyDebugFormat("delay calc for rtt: %u", uint32_t(m_pingDelay)));
    lines.push_back(KyDebugFormat("peer delay: %u", uint32_t(GetPlaybackDelay())));
    lines.push_back(KyDebugFormat("kynet send: %.2fKbps", KyDebugKbps(KyNetStats::GetBytesSentPerSecond())));
    lines.push_back(KyDebugFormat("kynet receive: %.2fKbps", KyDebugKbps(KyNetStats::GetBytesReceivedPerSecond())));
    lines.push_back(KyDebugFormat("kynet resend %%: %.2f", double(KyNetStats::GetMissingPacketRate())));
    lines.push_back(KyDebugFormat("kynet avg resend time: %.2f", double(KyNetStats::GetMissingPacketDelay())));
    lines.push_back(KyDebugFormat("kynet avg resend: %.2f", double(KyNetStats::GetLatePacketPercent())));
    lines.push_back(KyDebugFormat("player history ahead: %.2f", double(m_smoothedHistory)));
    // Stays -1 when m_users is null or no user qualifies as host. If several do, the hostIndex < 0
    // test keeps the lowest index.
    int32_t hostIndex = -1;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers && m_users != nullptr; ++i)
    {
        const KyGameUserBase* user = UserAt(i);
        const KyNetPeerId* peer = user != nullptr ? user->GetPeerId() : nullptr;
        if (peer == nullptr)
            continue;
        // A user that is not a KyGameUser yields null here and simply doesn't count as host.
        const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
        const IKyNetPlayer* player = gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
        if (player != nullptr && player->IsHost() && hostIndex < 0)
            hostIndex = i;
    }
    lines.push_back(KyDebugFormat("host user index: %d", hostIndex));
    // The number of these lines varies with the users that have a peer id, so they come last and
    // the twelve lines above keep their places. The first one is drawn at y = 8 + 12 * 16 = 200.
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers && m_users != nullptr; ++i)
    {
        const KyGameUserBase* user = UserAt(i);
        if (user != nullptr && user->GetPeerId() != nullptr)
            lines.push_back(KyDebugFormat("user %u max ping: %ums", uint32_t(i), PingOf(user)));
    }
}

void KyGameSessionReplicationManager::DrawDebugOverlay(KyRenderer* renderer, KyRenderContext* context) const
{
    if (context == nullptr)
        return;
    {
        // Held for the whole walk, drawing included, so that code taking the same lock can't
        // change m_entries under the iterator. The scope ends before the column is built.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        for (const Entry& entry : m_entries)
        {
            KyEntity* entity = KyEntityHandle::FromNetworkId(entry.networkId).Get();
            const KyGameUserBase* authority = FindUserByPeer(entry.peer);
            // The label needs the entity for its position and life state, and the authority for
            // its user index, so an entry lacking either is passed over.
            if (entity == nullptr || authority == nullptr)
                continue;
            const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
            // Without the query service every label falls back to the screen position (0, 0),
            // where they overlap.
            const Math::KyVector3 screen = queries != nullptr ? queries->ProjectToScreen(entity->GetWorldPosition())
                                                              : Math::KyVector3(0.0f, 0.0f, 0.0f);
            const std::string text = KyDebugFormat("net id: %d (auth %u) %c\n", entry.networkId,
                                                   uint32_t(IndexOfUser(authority)), entity->IsAlive() ? 'A' : 'D');
            KyMenuUtils::DrawText(renderer, context, screen.x, screen.y, kDebugEntityScale, kDebugEntityScale, 0,
                                  kDebugTextColour, text.c_str(), 0);
            // Any state other than remote earns the square, not just one particular owned state.
            if (entity->GetAuthorityState() != kEntityAuthorityRemote)
            {
                const float top = screen.y - kDebugSquareRise;
                // Corners run in order round the edge so the outline doesn't cross itself. For a
                // label at (200, 300) they are (200, 250), (215, 250), (215, 265) and (200, 265).
                const Math::KyVector2 square[4] = {{screen.x, top},
                                                   {screen.x + kDebugSquare, top},
                                                   {screen.x + kDebugSquare, top + kDebugSquare},
                                                   {screen.x, top + kDebugSquare}};
                context->DrawPolygon(square, 4, kDebugSquareColour);
            }
        }
    }
    std::vector<std::string> lines;
    BuildDebugOverlayLines(lines);
    float y = kDebugColumnY;
    for (const std::string& line : lines)
    {
        KyMenuUtils::DrawText(renderer, context, kDebugColumnX, y, 1.0f, 1.0f, 0, kDebugTextColour, line.c_str(), 0);
        y += kDebugLineStep;
    }
}
