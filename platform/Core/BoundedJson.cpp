#include "Core/BoundedJson.h"

#include <exception>

namespace platform {

namespace {

// Builds the value like nlohmann's own DOM reader but stops the reader as
// soon as an array or object opens past the limit. Stopping at the opening
// matters for CBOR: its reader recurses once per level.
class DepthLimitedSax : public nlohmann::detail::json_sax_dom_parser<JsonValue> {
    using Base = nlohmann::detail::json_sax_dom_parser<JsonValue>;

  public:
    DepthLimitedSax(JsonValue& root, int maxDepth)
        : Base(root, /*allow_exceptions=*/false), maxDepth_(maxDepth) {}

    bool start_object(std::size_t n) { return enter() && Base::start_object(n); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t n) { return enter() && Base::start_array(n); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

    bool tooDeep() const { return tooDeep_; }

  private:
    bool enter() {
        if (++depth_ <= maxDepth_) return true;
        tooDeep_ = true;
        return false;
    }

    int maxDepth_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

template <class Parse>
BoundedJsonResult run(int maxDepth, Parse&& parse) {
    BoundedJsonResult out;
    JsonValue root;
    DepthLimitedSax sax(root, maxDepth);
    try {
        const bool ok = parse(&sax);
        out.tooDeep = sax.tooDeep();
        if (ok && !sax.is_errored()) out.value = std::move(root);
    } catch (const std::exception&) {
        // A declared length past what a container can hold: not a value.
    }
    return out;
}

}  // namespace

BoundedJsonResult parseJsonBounded(std::string_view text, int maxDepth) {
    return run(maxDepth, [&](DepthLimitedSax* sax) {
        return JsonValue::sax_parse(text.begin(), text.end(), sax);
    });
}

BoundedJsonResult parseCborBounded(const uint8_t* bytes, size_t length, int maxDepth) {
    return run(maxDepth, [&](DepthLimitedSax* sax) {
        return JsonValue::sax_parse(bytes, bytes + length, sax,
                                    nlohmann::json::input_format_t::cbor,
                                    /*strict=*/true);
    });
}

}  // namespace platform
