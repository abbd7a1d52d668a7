/*
 * Reads the bundled client certificate file into memory, imports it with the configured passphrase
 * and hands out the first identity found, or a status that can be wrapped as an error.
 */
#include "Vessa/Networking/Transport/RXClientIdentity.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Security/SecImportExport.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"

OSStatus rxp12StatusToIdentity(SecIdentityRef* identity) {
    auto bundle = NSBundle::mainBundle();
    std::string path = bundle ? bundle->pathForResource("client", "p12") : std::string();
    if (path.empty()) return errSecIO;
    std::ifstream in(path, std::ios::binary);
    if (!in) return errSecIO;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::vector<SecImportItem> items;
    JsonValue options = {
        {kSecImportExportPassphrase, RXTransportSettings::clientIdentityPassphrase()}};
    OSStatus status = SecPKCS12Import(NSData(std::move(bytes)), options, items);
    if (status != errSecSuccess) return status;
    // An import can succeed and still yield no identity; that counts as a failure here.
    if (items.empty() || !items.front().identity) return errSecDecode;
    // A null pointer is accepted from a caller that wants just the status.
    if (identity) *identity = items.front().identity;
    return errSecSuccess;
}

NSError RXClientIdentityError(OSStatus status) {
    return NSError::make(RXClientIdentityErrorDomain, status, "客户端证书无法导入");
}
