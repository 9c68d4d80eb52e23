/*
 * Runs an HTTP server inside the test process that stores PUT bodies by path, hands them back on
 * other methods, and recomputes a request's AWS Signature Version 4 before touching the stored
 * objects. A request enters through the server's handler, waits while m_stall is set, passes the
 * signature check and then reads or writes the map under m_lock. Tests reach the same map directly
 * through Put and Object, and UseAsUploadEndpoint points the upload settings at this server.
 */
#pragma once

// A small object store on 127.0.0.1 for tests: it keeps objects by path and
// checks the signature of every request.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/KyS3Settings.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

namespace KyObjectStoreTest
{

// Gives two lower-case digits for a byte, high half first, so 0xAF becomes "af". The signature
// pattern accepts lower-case digits, so the case matters in the final comparison.
inline std::string StoreHex(const unsigned char* bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

inline std::string StoreSha256(const std::string& text)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return StoreHex(digest, sizeof(digest));
}

// Returns the 32 raw bytes, not hex, because SignatureHolds feeds the result back in as the next
// key. The bytes may include zeros, so the string is built from a pointer and a length.
inline std::string StoreHmac(const std::string& key, const std::string& text)
{
    unsigned char digest[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
         digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Keeps objects by path and answers as an object store would: every request
// must carry a valid signature over the headers it names, computed from the
// Date header's time, with a body matching its declared hash.
class TestObjectStore
{
public:
    explicit TestObjectStore(std::string secret)
        : m_secret(std::move(secret)), m_server([this](const PlatformHttpTestServer::Request& r) { return Handle(r); })
    {
    }

    std::string Host() const { return m_server.Host(); }
    std::vector<PlatformHttpTestServer::Request> Requests() { return m_server.Requests(); }
    std::string Object(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_objects[path];
    }
    void Put(const std::string& path, const std::string& body)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_objects[path] = body;
    }
    // The PUT requests received so far, in order.
    std::vector<PlatformHttpTestServer::Request> Puts()
    {
        std::vector<PlatformHttpTestServer::Request> puts;
        for (const auto& request : Requests())
            if (request.m_method == "PUT")
                puts.push_back(request);
        return puts;
    }
    // Makes this store the upload endpoint, signing with the given secret.
    void UseAsUploadEndpoint(const char* secret) const
    {
        KyS3Settings settings;
        settings.m_host = Host();
        settings.m_bucket = "bucket";
        settings.m_accessKeyId = "AKIDEXAMPLEAKIDEXAMP";
        // The secret comes from the caller rather than from m_secret, so a test can sign with a
        // different one and get the 403 answer.
        settings.m_secretAccessKey = secret;
        settings.m_region = "eu-west-2";
        settings.m_secure = false;
        KyS3Settings::SetUploadEndpoint(settings);
    }

private:
    std::string Handle(const PlatformHttpTestServer::Request& request)
    {
        // A stalled store answers nothing until released (at most 10 s).
        for (int i = 0; i < 1000 && m_stall.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The stall and the signature check run before m_lock is taken, so Put and Object keep
        // working while a request is held. A refused PUT leaves the objects as they were.
        if (!SignatureHolds(request))
            return PlatformHttpTestServer::Reply(403, "<Error><Code>SignatureDoesNotMatch</Code></Error>");
        std::lock_guard<std::mutex> guard(m_lock);
        if (request.m_method == "PUT")
        {
            m_objects[request.m_path] = request.m_body;
            return PlatformHttpTestServer::Reply(200, "");
        }
        auto found = m_objects.find(request.m_path);
        return found != m_objects.end() ? PlatformHttpTestServer::Reply(200, found->second)
                                        : PlatformHttpTestServer::Reply(404, "<Error><Code>NoSuchKey</Code></Error>");
    }

    bool SignatureHolds(const PlatformHttpTestServer::Request& request) const
    {
        std::smatch match;
        // The match keeps iterators into this string, so it must stay a named local until match[5]
        // is read at the end.
        const std::string authorization = request.Header("Authorization");
        static const std::regex kPattern(
            "AWS4-HMAC-SHA256 Credential=([^/]+)/(\\d{8})/([^/]+)/s3/aws4_request, SignedHeaders=([a-z0-9;-]+), "
            "Signature=([0-9a-f]{64})");
        if (!std::regex_match(authorization, match, kPattern))
            return false;
        const std::string stamp = match[2];
        const std::string region = match[3];
        const std::string signedHeaders = match[4];
        const std::string hash = request.Header("x-amz-content-sha256");
        // The hash goes into the signed text below, so checking it against the received body ties
        // the body to the signature as well.
        if (hash != StoreSha256(request.m_body))
            return false;
        // The request time from the Date header, as eight digits, "T", six digits and "Z".
        char day[4];
        char month[4];
        int dayOfMonth = 0;
        int year = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        // All seven fields must be read, or the request is refused. The widths of 3 leave room for
        // the terminating zero in the 4-byte arrays.
        if (std::sscanf(request.Header("Date").c_str(), "%3s, %d %3s %d %d:%d:%d", day, &dayOfMonth, month, &year,
                        &hour, &minute, &second) != 7)
            return false;
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        int monthNumber = 0;
        for (int i = 0; i < 12; ++i)
            if (std::string(kMonths[i]) == month)
                monthNumber = i + 1;
        char time[32];
        std::snprintf(time, sizeof(time), "%04d%02d%02dT%02d%02d%02dZ", year, monthNumber, dayOfMonth, hour, minute,
                      second);
        if (std::string(time).substr(0, 8) != stamp)
            return false;
        std::string canonicalHeaders;
        // The added semicolon lets the loop treat the last name like the others: "date;host;"
        // yields "date", then "host", and then the empty rest ends it. The headers keep the order
        // in which the request names them.
        std::string rest = signedHeaders + ";";
        for (size_t at = rest.find(';'); at != std::string::npos; at = rest.find(';'))
        {
            const std::string name = rest.substr(0, at);
            rest.erase(0, at + 1);
            if (!request.HasHeader(name.c_str()))
                return false;
            canonicalHeaders += name + ":" + request.Header(name.c_str()) + "\n";
        }
        // The empty line after the path is the place of the query string, and the one after the
        // headers closes their list.
        const std::string canonical = request.m_method + "\n" + request.m_path + "\n\n" + canonicalHeaders + "\n" +
                                      signedHeaders + "\n" + hash;
        const std::string toSign = "AWS4-HMAC-SHA256\n" + std::string(time) + "\n" + stamp + "/" + region +
                                   "/s3/aws4_request\n" + StoreSha256(canonical);
        std::string key = StoreHmac("AWS4" + m_secret, stamp);
        key = StoreHmac(key, region);
        key = StoreHmac(key, "s3");
        key = StoreHmac(key, "aws4_request");
        const std::string expected = StoreHmac(key, toSign);
        return match[5] == StoreHex(reinterpret_cast<const unsigned char*>(expected.data()), expected.size());
    }

public:
    std::atomic<bool> m_stall{false};

private:
    std::string m_secret;
    std::mutex m_lock;
    std::map<std::string, std::string> m_objects;
    // Declared last so that it is built after, and destroyed before, the secret, lock and map its
    // handler uses.
    PlatformHttpTestServer m_server;
};

}  // namespace KyObjectStoreTest
