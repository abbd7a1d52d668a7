/*
 * Judges a reply by its status code and content type, and passes its bytes through unchanged when
 * both are acceptable. The response object is first broken into plain parts, so the check itself
 * can run without one. A refusal is packed into an error that carries the URL and the reply bytes,
 * which can be read back from that error later.
 */
#include "Kits/HTTPClient/HTTPResponseSerializer.h"

#include <algorithm>
#include <memory>

#include "Foundation/NSHTTPURLResponse.h"

namespace kits {
namespace {

// Folds ASCII letters alone, independent of the locale: "Text/HTML" becomes "text/html", and bytes
// above 127 pass unchanged.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

NSError validationError(int64_t code, std::string description, const std::string& url,
                        const NSData& data) {
    NSError error = NSError::make(NSURLErrorDomain, code, description);
    error.userInfo[NSLocalizedDescriptionKey] = std::move(description);
    error.userInfo[HTTPErrorFailingURLKey] = url;
    error.userInfo[HTTPResponseSerializerErrorResponseDataKey] = JsonValue::binary(data.vector());
    return error;
}

}  // namespace

std::optional<NSData> errorResponseData(const NSError& error) {
    if (!error.userInfo.is_object()) return std::nullopt;
    auto it = error.userInfo.find(HTTPResponseSerializerErrorResponseDataKey);
    // A reply with an empty body still gives a value here, an NSData of length zero; an empty
    // optional means the error carries no bytes.
    if (it == error.userInfo.end() || !it->is_binary()) return std::nullopt;
    const auto& bytes = it->get_binary();
    return NSData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Types are folded once here, so validate has to fold just the reply's own type. A set that is
// present but empty differs from an empty optional: it refuses every reply that has a body.
void HTTPResponseSerializer::setAcceptableContentTypes(std::optional<std::set<std::string>> types) {
    if (types) {
        std::set<std::string> lower;
        for (const auto& t : *types) lower.insert(lowercased(t));
        types = std::move(lower);
    }
    contentTypes_ = std::move(types);
}

bool HTTPResponseSerializer::validate(int64_t statusCode,
                                      const std::optional<std::string>& mimeType,
                                      const std::string& url, const NSData& data,
                                      NSError* error) const {
    // The content error is held back until the status is known. For example, a 404 with a
    // text/html body, when just application/json is accepted, reports the bad status with the
    // content error beneath it.
    std::optional<NSError> contentError;
    // A reply without a body has nothing to decode, whatever it calls itself.
    if (contentTypes_ && !data.empty() &&
        (!mimeType || !contentTypes_->count(lowercased(*mimeType)))) {
        contentError = validationError(
            NSURLErrorCannotDecodeContentData,
            "Request failed: unacceptable content-type: " + (mimeType ? *mimeType : "(none)"), url,
            data);
    }
    // Both ends count: the default range accepts 299 and refuses 300. An empty list of ranges
    // refuses every status.
    bool statusOk = std::any_of(
        statusCodes_.begin(), statusCodes_.end(),
        [&](const StatusRange& r) { return statusCode >= r.first && statusCode <= r.last; });
    if (!statusOk) {
        NSError statusError = validationError(
            NSURLErrorBadServerResponse,
            "Request failed: unacceptable status code (" + std::to_string(statusCode) + ")", url,
            data);
        if (contentError) statusError.underlying = std::make_shared<NSError>(*contentError);
        setError(error, std::move(statusError));
        return false;
    }
    if (contentError) {
        setError(error, std::move(*contentError));
        return false;
    }
    return true;
}

bool HTTPResponseSerializer::validateResponse(const NSHTTPURLResponse* response, const NSData& data,
                                              NSError* error) const {
    if (!response) return true;
    std::optional<std::string> mime;
    // An empty MIME type is passed on as absent, which makes the error text say "(none)".
    if (!response->MIMEType().empty()) mime = response->MIMEType();
    return validate(response->statusCode(), mime, response->URL().absoluteString(), data, error);
}

std::optional<NSData> HTTPResponseSerializer::responseObjectForResponse(
    const NSHTTPURLResponse* response, const NSData& data, NSError* error) const {
    if (!validateResponse(response, data, error)) return std::nullopt;
    return data;
}

}  // namespace kits
