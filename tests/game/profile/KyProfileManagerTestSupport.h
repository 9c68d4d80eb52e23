/*
 * Gives the profile tests an online layer, storage, a clock and seated users that they control
 * themselves. Storage requests are only queued and logged when made; serving them later works on
 * an in-memory file map and calls back on the calling thread. The clock stands still until a test
 * changes its fields. The seats tie users, platform users and profiles together and undo this in
 * their destructor. Online layer first, seats second is the order to use when the platform users
 * must be signed in.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyProfileTickSource.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "platform/online/PlatformOnline.h"

// The online layer started in a folder of its own, so that platform users
// made afterwards are signed in with a non-zero online id.
class KyProfileTestOnline
{
public:
    KyProfileTestOnline()
    {
        m_folder = testing::TempDir() + "ky_profile_online";
        PlatformOnline::Init(m_folder.c_str());
    }
    ~KyProfileTestOnline() { PlatformOnline::Shutdown(); }

private:
    // Kept as a member so that the pointer given to Init stays good until the destructor has
    // called Shutdown.
    std::string m_folder;
};

// Storage held in memory: requests wait in a queue until Serve (or Update,
// when serving on update) runs them on the calling thread, so that a test
// decides when each callback comes. A status set for a path overrides the
// outcome of the next operation on it.
class KyProfileFakeStorage : public KyStorageManager
{
public:
    // All that is needed to finish a request later. Deletes share saveCallbacks with saves, so
    // kind decides both the work done and which callback is run.
    struct Operation
    {
        int32_t kind = 0;  // 0 load, 1 save, 2 delete
        void* context = nullptr;
        std::string path;
        std::string data;
        KyStorageLoadCallbacks loadCallbacks;
        KyStorageSaveCallbacks saveCallbacks;
    };

    // Returns 0 for accepted and never calls back from here. Location and options are ignored in
    // all requests, so the same path in two locations is one file.
    int32_t RequestLoad(void* context, const char* path, KyStorageLocation, const KyStorageLoadOptions*,
                        KyStorageLoadCallbacks callbacks) override
    {
        Operation operation;
        operation.kind = 0;
        operation.context = context;
        operation.path = path;
        operation.loadCallbacks = callbacks;
        m_queue.push_back(operation);
        m_log.push_back("load " + operation.path);
        return 0;
    }
    int32_t RequestSave(void* context, const void* data, int32_t size, const char* path, KyStorageLocation,
                        const KyStorageSaveOptions*, KyStorageSaveCallbacks callbacks) override
    {
        Operation operation;
        operation.kind = 1;
        operation.context = context;
        operation.path = path;
        // The bytes are copied by size, so the caller may release his buffer after the call, and
        // zeros inside the data survive.
        operation.data.assign(static_cast<const char*>(data), size_t(size));
        operation.saveCallbacks = callbacks;
        m_queue.push_back(operation);
        m_log.push_back("save " + operation.path);
        return 0;
    }
    int32_t RequestDelete(void* context, const char* path, KyStorageLocation, const KyStorageDeleteOptions*,
                          KyStorageDeleteCallbacks callbacks) override
    {
        Operation operation;
        operation.kind = 2;
        operation.context = context;
        operation.path = path;
        operation.saveCallbacks = callbacks;
        m_queue.push_back(operation);
        m_log.push_back("delete " + operation.path);
        return 0;
    }
    // Listing is refused with -1, and its callback is never run.
    int32_t RequestList(void*, const char*, KyStorageLocation, KyStorageListCallbacks) override { return -1; }
    void FreeLoadResult(KyStorageLoadResult* result) override
    {
        if (result == nullptr)
            return;
        delete[] result->m_data;
        // Clearing the pointer makes a second free harmless and tells ServeAt that the callback
        // has already released the data. m_freed counts calls with a result, even one without
        // data.
        result->m_data = nullptr;
        result->m_size = 0;
        ++m_freed;
    }
    int32_t GetState() override { return m_queue.empty() ? 0 : 1; }
    KyStringFixed<0> GetFullPath(const char* path, KyStorageLocation) override { return KyStringFixed<0>(path); }
    void Update(float) override
    {
        if (m_serveOnUpdate)
            Serve();
    }

    // Runs every queued operation; the number run.
    int32_t Serve()
    {
        int32_t count = 0;
        // The queue is looked at again after each operation, so requests made inside a callback
        // are served in the same call and counted. A callback that always asks again would keep
        // this loop running.
        while (!m_queue.empty())
        {
            ServeAt(0);
            ++count;
        }
        return count;
    }

    // Runs the queued operation at that position only.
    void ServeAt(size_t index)
    {
        {
            // The operation is copied out and removed before its callback runs, since the callback
            // may queue more and so invalidate references into the deque. The index must be below
            // the queue's size.
            Operation operation = m_queue[index];
            m_queue.erase(m_queue.begin() + std::ptrdiff_t(index));
            int32_t status = kStorageStatusDone;
            auto forced = m_forcedStatus.find(operation.path);
            if (forced != m_forcedStatus.end())
            {
                status = forced->second;
                // A forced status is used up by the next operation served on that path, of
                // whatever kind; the one after it behaves normally.
                m_forcedStatus.erase(forced);
            }
            if (operation.kind == 0)
            {
                KyStorageLoadResult result;
                result.m_context = operation.context;
                auto file = m_files.find(operation.path);
                if (status == kStorageStatusDone && file == m_files.end())
                    status = kStorageStatusNotFound;
                result.m_status = status;
                if (status == kStorageStatusDone)
                {
                    // The size includes the terminating zero: a file holding "abc" is delivered as
                    // 4 bytes, so the data can be read as a string.
                    result.m_size = int32_t(file->second.size() + 1);
                    result.m_data = new uint8_t[file->second.size() + 1];
                    std::memcpy(result.m_data, file->second.c_str(), file->second.size() + 1);
                }
                operation.loadCallbacks.Invoke(&result);
                // A callback that keeps the data must take it out of the result and clear the
                // pointer; whatever is still there is freed here. The result itself is a local and
                // ends with this block.
                if (result.m_data != nullptr)
                    FreeLoadResult(&result);
            }
            else
            {
                KyStorageResult result;
                result.m_context = operation.context;
                // A forced failure leaves the files untouched, so an earlier save under that path
                // can still be loaded. Deleting a path that has no file gives not found.
                if (status == kStorageStatusDone && operation.kind == 1)
                    m_files[operation.path] = operation.data;
                else if (status == kStorageStatusDone)
                    status = m_files.erase(operation.path) != 0 ? kStorageStatusDone : kStorageStatusNotFound;
                result.m_status = status;
                operation.saveCallbacks.Invoke(&result);
            }
        }
    }

    std::deque<Operation> m_queue;
    std::map<std::string, std::string> m_files;
    std::map<std::string, int32_t> m_forcedStatus;
    // Holds requests in the order they were made, which may differ from the order in which ServeAt
    // finishes them.
    std::vector<std::string> m_log;
    int32_t m_freed = 0;
    bool m_serveOnUpdate = false;
};

// A clock the test moves.
class KyProfileTestClock : public IKyProfileTickSource
{
public:
    uint64_t GetProfileTickCount() const override { return m_ticks; }
    float GetSecondsSinceTickStart() const override { return m_seconds; }
    uint64_t m_ticks = 1;
    float m_seconds = 0.0f;
};

// The four local seats with a person and a profile at seat 0 (and more on request).
class KyProfileTestUsers
{
public:
    // seated may be 0 to 4, the size of the arrays below. The clock is not owned and has to
    // outlive the profiles, which are given its pointer.
    explicit KyProfileTestUsers(int32_t seated = 1, IKyProfileTickSource* clock = nullptr)
    {
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        for (int32_t i = 0; i < seated; ++i)
        {
            m_profiles[i] = new KyGameUserProfile(clock);
            m_profiles[i]->SetValid(true);
            KyGameUser* user = m_users.GetLocalGameUserIncludingOnHold(i);
            user->SetPlatformUser(&m_platformUsers[i]);
            user->m_profile = m_profiles[i];
        }
    }
    // Users let go of profile and platform user first, then the profile is deleted and the users
    // are released last, so no user is left pointing at something gone. Unseated entries are null,
    // which delete accepts.
    ~KyProfileTestUsers()
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            if (KyGameUser* user = m_users.GetLocalGameUserIncludingOnHold(i))
            {
                user->m_profile = nullptr;
                user->SetPlatformUser(nullptr);
            }
            delete m_profiles[i];
        }
        m_users.ReleaseUsers();
    }

    // Also reaches the seats without a person, where a test can place one itself.
    KyGameUser* User(int32_t i) { return m_users.GetLocalGameUserIncludingOnHold(i); }

    KyGameUserManager m_users;
    PlatformUser m_platformUsers[4];
    KyGameUserProfile* m_profiles[4] = {};
};
