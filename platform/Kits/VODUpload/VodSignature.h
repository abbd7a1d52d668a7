#pragma once
// The request signature of the loopback object store: hex HMAC-SHA1 keyed by
// the access key secret over "PUT\n<object key>\n<expiration>". Proves the
// holder of the secret made the request without sending the secret.
#include <string>

namespace kits {

std::string vodSignature(const std::string& accessKeySecret, const std::string& objectKey,
                         const std::string& expiration);

}  // namespace kits
