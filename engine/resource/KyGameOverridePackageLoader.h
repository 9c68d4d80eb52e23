#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "platform/http/KyDigestUtils.h"

class IKyGameSessionManager;
class KyStateStack;
class PlatformHttpRequest;
struct PlatformHttpResponse;

// Keeps the override data package up to date and active. The package is a
// resource package cached in the user's data folder as "cache\override_package";
// when active it is the resource manager's override layer. An update downloads
// the manifest for the running network version from the object store, compares
// the package id it names with the cached package, downloads and stores a new
// package when they differ and activates the cached one; activation alone
// (at start-up) lays the cached package over the resources without asking the
// store. Every outcome is announced to the session manager as a package id
// (0: none) in three steps.
//
// Downloads are outside input: the manifest must name the package's id, size
// and SHA-256 digest, and a downloaded package is stored only when its size,
// digest, identifier and id match; the manifest is stored beside it. The
// cached file is outside input too: it is activated only when it matches the
// manifest again (the downloaded one during an update, the stored one at
// start-up), and is bounds-checked by the resource manager before it becomes
// the override layer. Endpoint and
// credentials come from a settings file.
//
// Game thread only. Storage completions arrive on the storage thread; they are
// only recorded there, and the states act on them in their Tick, so the state
// stack and the override layer change on the game thread alone.
class KyGameOverridePackageLoader
{
public:
    static constexpr const char* kCacheFile = "cache\\override_package";
    // The manifest of the cached package, kept beside it when it is stored:
    // activation at start-up checks the cached bytes against its digest, so a
    // package changed in the cache is not served.
    static constexpr const char* kManifestCacheFile = "cache\\override_package_manifest";
    // Settings file holding the object store's endpoint and credentials.
    static constexpr const char* kEndpointSettingsFile = "data/online/override_packages.xml";
    // Largest package accepted from the store or the cache.
    static constexpr uint32_t kMaxPackageSize = 64u * 1024u * 1024u;
    // Largest manifest accepted from the store.
    static constexpr uint32_t kMaxManifestSize = 64u * 1024u;

    enum Source : int32_t
    {
        kSourceLive = 1,
        kSourceStaging = 2,
    };

    // What a manifest says of the current package.
    struct Manifest
    {
        int32_t m_id = 0;
        int32_t m_size = 0;
        uint8_t m_sha256[KyDigestUtils::kSha256Size] = {};
    };

    typedef KyCallbackList<>::Callback DownloadListener;

    // sessionManager may be null: keys then carry no version prefix.
    explicit KyGameOverridePackageLoader(IKyGameSessionManager* sessionManager);
    ~KyGameOverridePackageLoader();

    KyGameOverridePackageLoader(const KyGameOverridePackageLoader&) = delete;
    KyGameOverridePackageLoader& operator=(const KyGameOverridePackageLoader&) = delete;

    // Start an update (download, store, activate) or the activation of the
    // cached package alone. Only when idle or ended; false (logged) otherwise,
    // leaving the run under way untouched.
    bool BeginUpdateOverridePackage(int32_t context);
    bool BeginActivateCachedOverridePackage(int32_t context);
    void Update(float dt);
    // True once a run has ended (a loader never begun is not done).
    bool IsDone() const;
    // Queues the state that announces packageId and then moves on to nextState.
    void BeginApplyOverridePackage(const char* nextState, int32_t packageId);

    // Called (object, no arguments) when a download got an answer from the store.
    void AddDownloadListener(DownloadListener listener, void* object) { m_downloadListeners.Add(listener, object); }
    void RemoveDownloadListener(DownloadListener listener, void* object)
    {
        m_downloadListeners.Remove(listener, object);
    }

    // Set when the store refused a request because the request time was too
    // far from its clock; cleared when an update begins.
    bool IsTimeSkewed() const { return m_timeSkewed; }
    void SetSource(int32_t source) { m_source = source; }
    const char* GetCurrentStateName() const;

    // Parses a manifest: "packages", its first "package" with "id", "size"
    // (decimal digits only, at most 32 bits, non-zero, the size at most
    // kMaxPackageSize) and "sha256" (64 hex digits). False (logged) otherwise.
    static bool ParseManifest(const uint8_t* body, size_t length, Manifest& out);
    // The manifest as the text stored beside the cached package; ParseManifest
    // reads it back.
    static std::string FormatManifest(const Manifest& manifest);
    // True when a downloaded package is the one the manifest names: its size,
    // digest, "PKZQ" identifier and package id. Logged when not.
    static bool VerifyPackage(const uint8_t* data, size_t size, const Manifest& manifest);

    // The object store's endpoint and credentials, read from a settings file
    // (kEndpointSettingsFile at start-up). False (logged, settings unchanged)
    // when the file cannot be read or has no "endpoint" element.
    static bool LoadEndpointSettings(const char* path);

private:
    class StateBase;
    class StateIdle;
    class StateBegin;
    class StateEnd;
    class StateDownloadOverridePackageManifest;
    class StateOverridePackageError;
    class StateOverridePackageDone;
    class StateCheckCachedOverridePackage;
    class StateLoadCachedOverridePackageBase;
    class StateDeleteOverridePackageBase;
    class StateDownloadOverridePackage;
    class StateApplyOverridePackage;
    class AnnounceJob;
    struct Link;

    // ParseManifest without its function-name line; messages under function.
    static bool ReadManifest(const uint8_t* body, size_t length, Manifest& out, const char* function);

    void CreateStates();
    bool Begin(int32_t context, const char* target, const char* function, bool clearTimeSkew);
    void ChangeState(const char* name);
    void Announce(int32_t packageId, int32_t step);
    void NotifyDownloadListeners();
    uint32_t GetNetworkVersion() const;
    // Sends a download of "manifest" or "package" for the loader's source;
    // null when the source is unknown or the downloader made no request.
    std::unique_ptr<PlatformHttpRequest> SendDownload(const char* object);
    // A copy of a reply's body, which lives only as long as its request.
    static std::vector<uint8_t> CopyBody(const PlatformHttpResponse& response);
    // Lays a loaded package over the resources; its id in packageId. False
    // (override layer left empty) when the package fails its checks.
    bool ActivatePackage(const uint8_t* data, size_t size, int32_t& packageId);

    KyCallbackList<> m_downloadListeners;
    IKyGameSessionManager* m_sessionManager;
    std::unique_ptr<KyStateStack> m_stateStack;
    int32_t m_source = kSourceLive;
    bool m_timeSkewed = false;
    int32_t m_context = 0;
    // The manifest of the update under way; absent for activation alone.
    bool m_hasManifest = false;
    Manifest m_manifest;
    // Lets queued background jobs find out whether the loader still exists.
    std::shared_ptr<Link> m_link;
};
