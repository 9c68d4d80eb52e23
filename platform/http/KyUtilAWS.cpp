/*
 * Signs object-store GETs and PUTs with AWS signature version 4 and hands them to
 * PlatformHttpRequest. CreateAndSendS3Request drives the rest: it takes the current date, builds
 * the encoded path, has GetS3AuthorizationHeaderV4 sign both, and then sends those same strings.
 * The store recomputes the signature from what arrives, so the host, path, date and payload hash
 * in the request must match the signed ones byte for byte. The digest work is done by
 * KyDigestUtils.
 */
#include "platform/http/KyUtilAWS.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/http/KyDigestUtils.h"
#include "platform/http/PlatformHttpHost.h"
#include "platform/http/KyS3Settings.h"
#include "platform/http/PlatformHttpRequest.h"
#include "platform/http/PlatformUtilNetworkDefs.h"

namespace
{
using KyAwsDigest = uint8_t[KyDigestUtils::kSha256Size];

std::string KyAwsHex(const uint8_t* bytes, size_t count)
{
    // Room for 64 digits and the terminating zero; the clamp below keeps a larger count from
    // running past it.
    char text[KyDigestUtils::kSha256Size * 2 + 1];
    if (count > KyDigestUtils::kSha256Size)
        count = KyDigestUtils::kSha256Size;
    KyDigestUtils::ToLowerHex(bytes, count, text);
    return text;
}

std::string KyAwsSha256Hex(const void* data, size_t length)
{
    KyAwsDigest digest = {};
    KyDigestUtils::Sha256(data, length, digest);
    return KyAwsHex(digest, sizeof(digest));
}

void KyAwsHmac(const void* key, size_t keyLength, const std::string& text, KyAwsDigest out)
{
    KyDigestUtils::HmacSha256(key, keyLength, text.data(), text.size(), out);
}

bool KyAwsIsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Appends text with its reserved bytes percent-encoded: a space becomes "%20", and '/' becomes
// "%2F" unless keepSlash is set. Null text adds nothing.
void KyAwsAppendEncoded(std::string& path, const char* text, bool keepSlash)
{
    // Upper case, because signature version 4 specifies upper-case hex digits in the encoded path.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text != nullptr ? text : ""); *c != 0; ++c)
    {
        if (KyAwsIsUnreserved(*c) || (keepSlash && *c == '/'))
            path += char(*c);
        else
        {
            path += '%';
            path += kDigits[*c >> 4];
            path += kDigits[*c & 15];
        }
    }
}
}  // namespace

// Bucket "b" with key "a b/c" gives "/b/a%20b/c"; with an empty or null bucket the same key gives
// "/a%20b/c".
std::string KyUtilAWS::BuildS3Path(const char* bucket, const char* key)
{
    std::string path = "/";
    if (bucket != nullptr && bucket[0] != 0)
    {
        KyAwsAppendEncoded(path, bucket, false);
        path += '/';
    }
    KyAwsAppendEncoded(path, key, true);
    return path;
}

// Parses the seven date fields, checks their ranges, and then writes both outputs, so a failed
// call leaves them as they were.
bool KyUtilAWS::ReadRequestDate(const char* date, std::string& stamp, std::string& requestTime)
{
    char dayName[4] = {};
    char monthName[4] = {};
    int day = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (date == nullptr ||
        std::sscanf(date, "%3s, %2d %3s %4d %2d:%2d:%2d", dayName, &day, monthName, &year, &hour, &minute,
                    &second) != 7)
        return false;
    const int32_t month = PlatformUtilNetworkDefs::GetMonthFromName(monthName);
    // Second 60 is let through for a leap second. A month number below 1 counts as an unreadable
    // name.
    if (month < 1 || day < 1 || day > 31 || year < 1000 || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
        minute < 0 || second < 0)
        return false;
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d", year, int(month), day);
    stamp = text;
    std::snprintf(text, sizeof(text), "%sT%02d%02d%02dZ", stamp.c_str(), hour, minute, second);
    requestTime = text;
    return true;
}

bool KyUtilAWS::GetS3AuthorizationHeaderV4(const KyS3Settings& settings, int32_t method, const char* contentType,
                                           const char* date, const char* path, const void* body,
                                           size_t bodyLength, std::string& authorization, std::string& payloadHash)
{
    static const char* const kFunction = "KyUtilAWS::GetS3AuthorizationHeaderV4";
    if (method != kMethodGet && method != kMethodPut)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, kFunction, "Only GET and PUT are currently handled");
        return false;
    }
    std::string stamp;
    std::string requestTime;
    if (!ReadRequestDate(date, stamp, requestTime))
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, kFunction, "Failed to read the request date '%s'", date != nullptr ? date : "");
        return false;
    }
    // A GET is signed with the hash of zero bytes, whatever body the caller passed.
    const std::string hash = KyAwsSha256Hex(method == kMethodPut ? body : nullptr, method == kMethodPut ? bodyLength : 0);

    std::string headers;
    std::string signedHeaders;
    // The signed headers must stand in alphabetical order, both in the header block and in the
    // name list, so content-type goes in ahead of host.
    if (method == kMethodPut && contentType != nullptr)
    {
        headers = std::string("content-type:") + contentType + "\n";
        signedHeaders = "content-type;";
    }
    headers += "host:" + settings.m_host + "\nx-amz-content-sha256:" + hash + "\n";
    signedHeaders += "host;x-amz-content-sha256";

    // The parts are method, path, query, headers, signed names and payload hash. The two newlines
    // after the path enclose the empty query line, and the header block's own newline plus the
    // next one leaves the required blank line.
    const std::string canonical = std::string(method == kMethodPut ? "PUT" : "GET") + "\n" + (path != nullptr ? path : "") +
                                  "\n\n" + headers + "\n" + signedHeaders + "\n" + hash;
    // The same scope goes into the string to sign and into the Credential field; the two must
    // agree.
    const std::string scope = stamp + "/" + settings.m_region + "/s3/aws4_request";
    const std::string toSign =
        "AWS4-HMAC-SHA256\n" + requestTime + "\n" + scope + "\n" + KyAwsSha256Hex(canonical.data(), canonical.size());

    const std::string secret = "AWS4" + settings.m_secretAccessKey;
    KyAwsDigest dateKey;
    KyAwsDigest regionKey;
    KyAwsDigest serviceKey;
    KyAwsDigest signingKey;
    KyAwsDigest signature;
    // Each digest is the raw 32-byte key of the next step: secret, day, region, service, then the
    // fixed ending. Changing the order, or passing hex text instead of bytes, gives a different
    // signature.
    KyAwsHmac(secret.data(), secret.size(), stamp, dateKey);
    KyAwsHmac(dateKey, sizeof(dateKey), settings.m_region, regionKey);
    KyAwsHmac(regionKey, sizeof(regionKey), "s3", serviceKey);
    KyAwsHmac(serviceKey, sizeof(serviceKey), "aws4_request", signingKey);
    KyAwsHmac(signingKey, sizeof(signingKey), toSign, signature);

    authorization = "AWS4-HMAC-SHA256 Credential=" + settings.m_accessKeyId + "/" + scope +
                    ", SignedHeaders=" + signedHeaders + ", Signature=" + KyAwsHex(signature, sizeof(signature));
    payloadHash = hash;
    return true;
}

PlatformHttpRequest* KyUtilAWS::CreateAndSendS3Request(KyS3Settings& settings, int32_t method, const char* key,
                                                       const char* contentType, const void* body,
                                                       int32_t bodyLength, const char* function)
{
    struct SecretClearer
    {
        // Held by reference, so the destructor clears the caller's own record on every return
        // below, failures included, and after signing has read the secret.
        KyS3Settings& settings;
        ~SecretClearer() { settings.m_secretAccessKey.clear(); }
    } clearer{settings};
    if (!settings.IsConfigured())
    {
        // Start-up asks several times while no store is set up; one line says it.
        static std::atomic<bool> s_reported{false};
        // exchange returns the previous value, so of several threads arriving together just one
        // logs.
        if (!s_reported.exchange(true))
            PlatformHttpLog(PlatformHttpHost::kLevelStatus, function, "No object store is configured");
        return nullptr;
    }
    char date[64];
    if (!PlatformUtilNetworkDefs::GetCurrentHttpDate(date, sizeof(date)))
        return nullptr;
    std::string bucket = settings.m_bucket;
    if (bucket.empty())
    {
        // Virtual-hosted addressing: the bucket is the host's first label.
        const size_t dot = settings.m_host.find('.');
        // The label is checked but not copied: bucket stays empty, so BuildS3Path leaves it out of
        // the path. A host such as "localhost", with no dot, is refused here.
        if (dot == std::string::npos || dot == 0)
        {
            PlatformHttpLog(PlatformHttpHost::kLevelError, function, "Failed to extract bucket name from %s",
                            settings.m_host.c_str());
            return nullptr;
        }
    }
    const std::string path = BuildS3Path(bucket.c_str(), key);
    // The limit applies to the encoded path, where an escaped byte counts as three characters.
    if (path.size() > PlatformHttpRequestSettings::kMaxPath)
    {
        PlatformHttpLog(PlatformHttpHost::kLevelError, function, "Object key too long: %s", key);
        return nullptr;
    }
    std::string authorization;
    std::string hash;
    // A null body or a length of zero or less is hashed as empty; a negative length cast to size_t
    // would become a huge one.
    if (!GetS3AuthorizationHeaderV4(settings, method, contentType, date, path.c_str(), body,
                                    body != nullptr && bodyLength > 0 ? size_t(bodyLength) : 0, authorization, hash))
        return nullptr;
    // Host, date and hash repeat the values that were just signed. Fetching the date again here
    // could give a later second than the signature covers.
    std::string headers = "Host: " + settings.m_host + "\nDate: " + date + "\n";
    if (method == kMethodPut)
        headers += std::string("Content-Type: ") + (contentType != nullptr ? contentType : "") + "\n";
    headers += "x-amz-content-sha256: " + hash + "\nAuthorization: " + authorization + "\n";
    if (headers.size() >= PlatformHttpRequestSettings::kHeaderBufferSize)
        return nullptr;

    PlatformHttpRequestSettings request;
    request.m_method = method == kMethodPut ? PlatformHttpRequestSettings::kMethodPut
                                            : PlatformHttpRequestSettings::kMethodGet;
    request.m_secure = settings.m_secure ? 1 : 0;
    request.m_host = settings.m_host;
    request.m_path = path;
    request.m_extraHeaders = headers;
    if (method == kMethodPut)
    {
        request.m_body = body;
        request.m_bodyLength = bodyLength;
    }
    return PlatformHttpRequest::Create(PlatformHttpRequestUserId(), request);
}
