/*
 * Resolves handles to movie clips and manages the life of clip instances. The instance flag
 * decides which of two tables an id belongs to: exported templates or instances. New and cloned
 * nodes go into the instance table, which keeps them until their id is removed. Release does that
 * at once, while ReleaseDeferred hides the node and queues the handle until FlushDeferredReleases
 * detaches and releases it.
 */
#include "engine/resource/KyMovieClipHandle.h"

#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"

#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"

KyMovieClipObject* KyMovieClipHandle::Get() const
{
    if (IsInstance())
    {
        const KyInstanceMovieClipReferenceTable* table = KyInstanceMovieClipReferenceTable::PeekInstance();
        return table != nullptr ? table->Resolve(m_id) : nullptr;
    }
    const KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance();
    return table != nullptr ? table->Resolve(m_id) : nullptr;
}

void KyMovieClipHandle::Release()
{
    if (IsInstance())
    {
        if (KyInstanceMovieClipReferenceTable* table = KyInstanceMovieClipReferenceTable::PeekInstance())
            table->RemoveId(m_id);
    }
    else if (KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance())
    {
        table->RemoveId(m_id);
    }
    // Only the id is reset; the instance flag keeps its value.
    m_id = 0;
}

namespace
{
// Handles waiting for the next flush; used on the game thread only.
std::vector<KyMovieClipHandle>* s_deferred = nullptr;
}  // namespace

void KyMovieClipHandle::NewMovieClip(KyMovieClipHandle& handle, const char* exportedName)
{
    // Cleared first, so every early return leaves the caller with an empty handle.
    handle = KyMovieClipHandle();
    const char* name = exportedName != nullptr ? exportedName : "";
    KyMovieClipHandle templateHandle;
    KyMovieClipReferenceTable::GetInstance()->FindByName(templateHandle, name);
    KyMovieClipObject* source = templateHandle.GetId() != 0 ? templateHandle.Get() : nullptr;
    if (source == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMovieClipHandle::NewMovieClip",
              "Unknown exported clip. Cannot find by name %s", name);
        return;
    }
    // Holds the new node until the table has taken it. If Add refuses, this reference goes at the
    // end of the method and the node is not kept.
    KySmartPointer<KyMovieClipObject> node(KyMovieClipObject::CreateInstanceOf(source->GetClip()));
    if (!node)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMovieClipHandle::NewMovieClip", "Failed to create instance of clip \"%s\"",
              name);
        return;
    }
    node->SetName(name);
    if (!KyInstanceMovieClipReferenceTable::GetInstance()->Add(node.Get(), handle))
        KyLog(kLogError, g_logChannelDefault, "KyMovieClipHandle::NewMovieClip",
              "The clip instance table is full: no instance of clip \"%s\"", name);
}

void KyMovieClipHandle::CloneMovieClip(KyMovieClipHandle& handle, KyMovieClipObject* node)
{
    handle = KyMovieClipHandle();
    if (node == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMovieClipHandle::CloneMovieClip", "Unknown clip.");
        return;
    }
    KySmartPointer<KyMovieClipObject> copy(node->Clone());
    // A node whose clip could not be copied (its pool is full) is no copy.
    if (!copy || (node->GetClip() != nullptr && copy->GetClip() == nullptr))
    {
        KyLog(kLogError, g_logChannelDefault, "KyMovieClipHandle::CloneMovieClip", "Failed to create instance of clip");
        return;
    }
    copy->SetName("cloned_movie_clip");
    // With a full table Add empties the handle, so callers detect failure by id 0.
    KyInstanceMovieClipReferenceTable::GetInstance()->Add(copy.Get(), handle);
}

bool KyMovieClipHandle::IsExportedClip(const char* name)
{
    const KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance();
    if (table == nullptr)
        return false;
    KyMovieClipHandle handle;
    table->FindByName(handle, name != nullptr ? name : "");
    return handle.GetId() != 0;
}

void KyMovieClipHandle::ReleaseDeferred(KyMovieClipHandle& handle)
{
    if (handle.GetId() == 0)
        return;
    KY_ASSERT_GAME_THREAD();
    // Hidden in every case: with no deferred list the caller's reference is
    // simply dropped, and the node must not stay on screen meanwhile.
    if (KyMovieClipObject* node = handle.Get())
    {
        // Tested before SetVisible(false), because afterwards the node would no longer count as
        // visible.
        if (node->IsVisible())
            node->ClearPreviousTransform();
        node->SetVisible(false);
    }
    if (s_deferred != nullptr)
        s_deferred->push_back(handle);
    // The caller's handle becomes empty at once, while the queued copy keeps the id for the flush.
    handle = KyMovieClipHandle();
}

void KyMovieClipHandle::RemoveFromParentAndRelease()
{
    if (GetId() == 0)
        return;
    // Detaching must precede Release: the node is found through the id, which no longer names it
    // once removed from the table.
    if (KyMovieClipObject* node = Get())
        if (KyDisplayNodeObject* parent = node->GetParent())
            parent->RemoveChild(node);
    Release();
}

void KyMovieClipHandle::FlushDeferredReleases()
{
    if (s_deferred == nullptr)
        return;
    // The queue is swapped out before the loop, so a release that defers further handles appends
    // to s_deferred and not to the vector being walked. Those handles wait for the next flush.
    std::vector<KyMovieClipHandle> pending;
    pending.swap(*s_deferred);
    for (KyMovieClipHandle& handle : pending)
        handle.RemoveFromParentAndRelease();
    // Hand the emptied storage back so that a steady trickle of deferred
    // releases does not allocate every tick.
    pending.clear();
    // Only an empty queue takes the storage back; otherwise the swap would move newly queued
    // handles into pending and lose them.
    if (s_deferred != nullptr && s_deferred->empty())
        s_deferred->swap(pending);
}

void KyMovieClipHandle::EnableDeferredRelease()
{
    if (s_deferred == nullptr)
        s_deferred = new std::vector<KyMovieClipHandle>();
}

void KyMovieClipHandle::DisableDeferredRelease()
{
    // Handles already queued are released before the list goes away; deleting it first would leave
    // their nodes in the table.
    FlushDeferredReleases();
    delete s_deferred;
    s_deferred = nullptr;
}

uint32_t KyMovieClipHandle::GetDeferredCount() { return s_deferred != nullptr ? uint32_t(s_deferred->size()) : 0; }
