// The fake cloud video endpoint: "PUT /__vod/<bucket>/input/<md5>.mp4" with
// the credentials of an upload ticket from fileStsGet. It checks the ticket,
// the signature and the digests, stores the video as a message file of the
// ticket's room (key = its MD5, so later fileStsGet calls answer "2") and
// pushes the video message into that room, both after the processing time.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <regex>

#include "devhost/Bodies.h"
#include "devhost/Mp4Info.h"
#include "devhost/Service.h"
#include "devhost/Util.h"

namespace devhost {
namespace {

Reply vodRefuse(int status, const std::string& code, const std::string& message) {
    return jsonReply(status,
                     Json{{"Code", code}, {"Message", message}, {"RequestId", randomHex32()}});
}

std::string hmacSha1Hex(const std::string& key, const std::string& data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[mac[i] >> 4];
        hex += digits[mac[i] & 15];
    }
    return hex;
}

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

Reply vodPut(Call& c) {
    State& st = c.st;
    const std::string path = c.req.path();
    const std::string rest = path.substr(std::string_view(kVodPrefix).size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.substr(0, slash) != st.settings.vodBucket)
        return vodRefuse(404, "NoSuchBucket", "unknown bucket");
    const std::string objectKey = rest.substr(slash + 1);
    std::smatch m;
    if (!std::regex_match(objectKey, m, std::regex("^input/([0-9a-f]{32})\\.mp4$")))
        return vodRefuse(400, "InvalidObjectName", "want input/<md5>.mp4");
    const std::string keyMd5 = m[1];

    auto found = st.vodCredentials.find(c.req.header("x-vod-access-key-id"));
    if (found == st.vodCredentials.end() || found->second.used ||
        !sameText(found->second.securityToken, c.req.header("x-vod-security-token")))
        return vodRefuse(403, "InvalidSecurityToken", "unknown or used credentials");
    VodCredential& cred = found->second;
    if (st.now() > cred.expires)
        return vodRefuse(403, "SecurityTokenExpired", "the security token has expired");

    const std::string signature = asciiLower(c.req.header("x-vod-signature"));
    if (!signature.empty() || st.settings.vodRequireSignature) {
        const std::string expected =
            hmacSha1Hex(cred.accessKeySecret, "PUT\n" + objectKey + "\n" + cred.expiration);
        if (!sameText(signature, expected))
            return vodRefuse(403, "SignatureDoesNotMatch", "the signature does not match");
    }
    if (keyMd5 != cred.hashed || md5hex(c.req.body) != keyMd5)
        return vodRefuse(400, "BadDigest", "the object's MD5 does not match");

    auto userData = base64Decode(c.req.header("x-vod-user-data"));
    Json data = userData ? Json::parse(*userData, nullptr, false) : Json();
    if (!data.is_object() || data.value("verification_code", "") != cred.verificationCode ||
        data.value("room_id", "") != cred.room)
        return vodRefuse(403, "InvalidUserData", "the user data does not match the ticket");

    cred.used = true;
    const Mp4Info info = readMp4Info(c.req.body);
    StoredFile f;
    f.key = keyMd5;
    f.type = "message";
    f.mime = "video/mp4";
    f.md5 = keyMd5;
    f.bytes = c.req.body;
    f.owners = {cred.room};
    f.width = info.width;
    f.height = info.height;
    f.duration = mmss(info.seconds);
    // The upload is answered at once; the service takes a while to process
    // the video before it exists and the chat hears of it, as the real one
    // does, so clients cannot count on the message arriving with the reply.
    st.defer(st.settings.vodProcessMs, [f = std::move(f), room = cred.room,
                                        sender = cred.userId](State& st) mutable {
        const size_t size = f.bytes.size();
        // The chat lists the video only when this push arrives.
        const Json body{{"src", f.key},
                        {"time", f.duration},
                        {"height", f.height},
                        {"width", f.width},
                        {"size", std::to_string(size)}};
        st.files[f.key] = std::move(f);
        if (Message* msg = st.storeMessage(
                room, sender, "video", body.dump(-1, ' ', false, Json::error_handler_t::replace),
                "", Json::array(), st.tick()))
            st.pushMessage(*msg);
    });
    return jsonReply(200, Json{{"VideoId", keyMd5},
                               {"RequestId", randomHex32()},
                               {"Width", info.width},
                               {"Height", info.height},
                               {"Duration", mmss(info.seconds)}});
}

}  // namespace devhost
