#pragma once

#include <cstdint>

#include "engine/resource/KyReferenceId.h"

class KyMovieClipObject;

// A slot of one of the two movie-clip tables: flag bit 0 set names the
// instanced movie-clip table, clear the named movie-clip table.
// Game code holds handles, never nodes; releases can be deferred to a safe
// point of the frame (a game-thread list, flushed once per frame).
class KyMovieClipHandle final : public KyReferenceId<KyMovieClipObject*>
{
public:
    static constexpr uint8_t kFlagInstance = 0x01;

    KyMovieClipHandle() : m_flags(0) {}
    KyMovieClipHandle(uint32_t id, uint8_t flags) : KyReferenceId(id), m_flags(flags) {}

    // The clip in the handle's slot of the table its flag names, null when the
    // slot was emptied; the caller takes no reference.
    KyMovieClipObject* Get() const override;
    // Removes the slot from the table its flag names and clears the id.
    void Release() override;
    // Takes the node out of its parent's children, then releases the handle.
    void RemoveFromParentAndRelease();

    // Makes the handle name a new instance of the clip exported under the name
    // (empty on failure, logged).
    static void NewMovieClip(KyMovieClipHandle& handle, const char* exportedName);
    // Makes the handle name a copy of the node (empty on failure, logged).
    static void CloneMovieClip(KyMovieClipHandle& handle, KyMovieClipObject* node);
    static bool IsExportedClip(const char* name);
    // Hides the node now and releases it at the next flush; the caller's handle is emptied.
    static void ReleaseDeferred(KyMovieClipHandle& handle);
    static void FlushDeferredReleases();
    static void EnableDeferredRelease();
    static void DisableDeferredRelease();
    static uint32_t GetDeferredCount();

    uint8_t GetFlags() const { return m_flags; }
    bool IsInstance() const { return (m_flags & kFlagInstance) != 0; }
    void SetInstance(bool instance)
    {
        m_flags = instance ? uint8_t(m_flags | kFlagInstance) : uint8_t(m_flags & ~kFlagInstance);
    }

private:
    uint8_t m_flags;
};
