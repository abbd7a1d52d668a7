// The partner applet's side of the host: the tenant configuration, the applet
// login that hands out applet tokens, the applet test page with its token
// check, the tenant logo, and the control that expires applet tokens.
#include "devhost/Service.h"
#include "devhost/Util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace devhost {

// Named, not anonymous: the host's sources are compiled in shared batches.
namespace applet_detail {

// Used by both the route table and the page's script, so the script asks the path that is really
// served.
constexpr const char* kCheckPath = "/__applet/api/check";

// ---- the logo: a small PNG drawn here, stored without compression ----

uint32_t crc32(std::string_view bytes) {
    // Built on the first call and kept. Entry n is the remainder of the byte n after eight shifts
    // with the reflected CRC-32 polynomial, which lets the loop below take a whole byte at a time.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // PNG's CRC starts with all bits set and is inverted at the end; an empty input therefore
    // gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG lengths, sizes and checksums and the zlib trailer need it:
// 200 becomes 00 00 00 C8.
void putBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers the type and the data: IEND has length 0
// but still a CRC over its four letters. The type must have at least four characters, since
// exactly four are read.
void pngChunk(std::string& out, const char* type, const std::string& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    putBig32(out, crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlibStored(const std::string& raw) {
    // The two-byte zlib header; read as one big-endian number, 0x7801 is a multiple of 31, which
    // decoders check.
    std::string out = "\x78\x01";
    size_t pos = 0;
    // The test stands at the end so that an empty input still gets one final block of length 0; a
    // stream without a final block is not valid.
    do {
        // A stored block's length field has 16 bits, so longer input is split. The logo's 32040
        // bytes fit in one block.
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        // Bit 0 marks the last block and the two type bits above it are zero for "stored"; the
        // rest of the byte is padding, so the length starts on a byte boundary.
        out.push_back(last ? 1 : 0);
        // The length and then its complement, each low byte first, unlike the big-endian numbers
        // elsewhere in the PNG: 32040 is 0x7D28 and goes out as 28 7D D7 82.
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 over the uncompressed bytes: a is one plus their sum, b the sum of the successive a
    // values, both modulo 65521. The single byte 1 gives a = 2 and b = 2, so 0x00020002.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(out, (b << 16) | a);
    return out;
}

// A 200×40 badge: a rounded bar in a blue-to-violet gradient with a white
// ring and three white bars, on a transparent ground.
std::string drawLogo() {
    constexpr int kW = 200, kH = 40;
    constexpr double kRadius = 12;
    std::string raw;
    // Each row takes one filter byte and 200 pixels of four bytes, 801 in all; 40 rows make 32040
    // bytes.
    raw.reserve(static_cast<size_t>(kH) * (kW * 4 + 1));
    for (int y = 0; y < kH; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < kW; ++x) {
            // Sampled at the pixel's centre, which keeps the left and right ends of the badge
            // mirror images of each other.
            const double px = x + 0.5, py = y + 0.5;
            // Inside the rounded rectangle?
            const double cx = std::clamp(px, kRadius, kW - kRadius),
                         cy = std::clamp(py, kRadius, kH - kRadius);
            // The clamped point is the nearest one in the inner rectangle 12..188 by 12..28, so
            // only the corners are rounded. Pixel (0,0) is about 16.3 away and stays transparent;
            // pixel (0,20) is 11.5 away and is inside.
            const bool inside = std::hypot(px - cx, py - cy) <= kRadius;
            uint8_t r = 0, g = 0, bl = 0, alpha = 0;
            if (inside) {
                // Runs from just above 0 at the left to just below 1 at the right and blends each
                // channel on its own; column 100 comes out as 84, 100, 250.
                const double t = px / kW;
                r = static_cast<uint8_t>(0x2E + t * (0x7B - 0x2E));
                g = static_cast<uint8_t>(0x7C + t * (0x4D - 0x7C));
                bl = static_cast<uint8_t>(0xF6 + t * (0xFF - 0xF6));
                alpha = 255;
                // Distance from the ring's centre at (22, 20); from 7 to 11 pixels away is painted
                // white.
                const double ring = std::hypot(px - 22, py - 20);
                // Three bars, each four rows high and starting at column 44, that end at columns
                // 180, 150 and 120.
                const bool bar = (px >= 44 && px < 180) &&
                                 ((py >= 10 && py < 14) || (py >= 18 && py < 22 && px < 150) ||
                                  (py >= 26 && py < 30 && px < 120));
                if ((ring >= 7 && ring <= 11) || bar) r = g = bl = 255;
            }
            raw.push_back(static_cast<char>(r));
            raw.push_back(static_cast<char>(g));
            raw.push_back(static_cast<char>(bl));
            raw.push_back(static_cast<char>(alpha));
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBig32(header, kW);
    putBig32(header, kH);
    // The explicit length is needed because the literal holds zero bytes; without it the string
    // would end after the second byte and the header would be too short.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    // PNG requires this order: the header first, the pixel data next and the empty end chunk last.
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", zlibStored(raw));
    pngChunk(png, "IEND", "");
    return png;
}

const std::string& logoBytes() {
    // Drawn on the first request and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string bytes = drawLogo();
    return bytes;
}

// ---- the applet test page ----

// The share bodies the page posts: JSON texts, as the partner site sends them.
Json sampleSlip() {
    // This first line carries betType and betDetail and the second does not, so the slip shows
    // both shapes of a line.
    Json line1{{"lotteryCode", "CQSSC"},
               {"playDetailCode", "20261217-060"},
               {"bettingNumber", "1,3,5"},
               {"bettingCount", "3"},
               {"bettingAmount", "6.00"},
               {"bettingPoint", "-1"},
               {"bettingUnit", "1"},
               {"bettingIssue", "20261217060"},
               {"graduationCount", "2"},
               {"lotteryType", "ssc"},
               {"lotteryName", "重庆时时彩"},
               {"betType", "2"},
               {"betDetail", Json::array({"定位胆 万位 1,3,5", "大小单双 十位 大"})}};
    Json line2{
        {"lotteryCode", "CQSSC"}, {"playDetailCode", "20261217-060"}, {"bettingNumber", "大"},
        {"bettingCount", "1"},    {"bettingAmount", "2.00"},          {"bettingPoint", "-1"},
        {"bettingUnit", "1"},     {"bettingIssue", "20261217060"},    {"graduationCount", "1"},
        {"lotteryType", "ssc"},   {"lotteryName", "重庆时时彩"}};
    // The JSON library makes an object of a braced list only when each element is a pair led by a
    // string; line1 and line2 are objects, so "data" becomes an array of two.
    return Json{{"type", 1}, {"username", "player01"}, {"betType", 2}, {"data", {line1, line2}}};
}

// The bet fills both outAmount and betAmount, and the amounts are strings, not numbers. The extra
// pair of braces makes "data" an array with one object in it.
Json sampleReport(const char* bet, const char* profit) {
    return Json{{"type", 2},
                {"username", "player01"},
                {"data",
                 {{{"activityAmount", "0.00"},
                   {"outAmount", bet},
                   {"betAmount", bet},
                   {"rebateAmount", "3.20"},
                   {"inAmount", "300.00"},
                   {"hbSendAmount", "0.00"},
                   {"profit", profit},
                   {"sendAmount", "0.00"},
                   {"hbGetAmount", "0.00"},
                   {"returnAmount", "300.00"},
                   {"getAmount", "0.00"}}}}};
}

// JSON that may stand inside a <script> element: no "<" can end it early.
std::string scriptJson(const Json& j) {
    // With the replace handler, invalid UTF-8 becomes the replacement character; the default
    // handler would throw.
    const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // In JSON text this character can occur only inside a string, where the escape reads back
        // as the same character, so the value is unchanged.
        if (c == '<')
            out += "\\u003c";
        else
            out.push_back(c);
    }
    return out;
}

// A trigger must also be a key of the shares in page() or of PANELS in its script; otherwise its
// button has nothing to post and no panel to open.
struct PageAction {
    const char* trigger;
    const char* label;
};

// Every button of the page, by the trigger name both engines know it by.
constexpr PageAction kButtons[] = {
    {"shareWebChangLongAssistantData", "分享注单"},
    {"shareWebNoteData", "分享报表"},
    {"shareWebRecordData", "分享记录"},
    {"appTokenLogoutMiss", "令牌失效"},
    {"notJson", "发送非JSON"},
    {"jsonList", "发送JSON列表"},
    {"alert", "弹出提示"},
    {"confirm", "弹出确认"},
    {"prompt", "弹出输入"},
};

// Describes the same actions twice in one document: as JSON directives in a script element of a
// type browsers do not run, and as ordinary script. A change to a trigger, text or address has to
// reach both.
std::string page(const Request& req, const std::string& path) {
    // The origin comes from the host's own address, never from the request's
    // headers; the Host header only says which loopback name was used.
    const std::string origin = req.apiBase.empty() ? "http://127.0.0.1" : req.apiBase;
    const size_t colon = origin.rfind(':');
    const std::string scheme = origin.substr(0, origin.find("://"));
    const std::string port = colon != std::string::npos && colon > scheme.size() + 2
                                 ? origin.substr(colon)
                                 : std::string();
    // A prefix test, so "localhost:8080" counts too.
    const bool viaLocalhost = req.header("host").rfind("localhost", 0) == 0;
    const std::string here = scheme + "://" + (viaLocalhost ? "localhost" : "127.0.0.1") + port;
    // The other loopback name with the same port: this same host answers, but to a browser it is a
    // different origin with its own localStorage.
    const std::string other = scheme + "://" + (viaLocalhost ? "127.0.0.1" : "localhost") + port;
    const std::string newWindowUrl = here + path + "?window=new";
    const std::string foreignUrl = other + path;

    // Dumped to text here and placed in shares as strings, so the app's message handler receives
    // JSON text, not an object.
    const std::string slip = sampleSlip().dump(), report = sampleReport("320.00", "-16.80").dump(),
                      record = sampleReport("1280.00", "55.00").dump();
    // The last two are the broken bodies: an unterminated text that does not parse, and a list
    // that parses but is not an object.
    const Json shares{{"shareWebChangLongAssistantData", slip},
                      {"shareWebNoteData", report},
                      {"shareWebRecordData", record},
                      {"appTokenLogoutMiss", ""},
                      {"notJson", "这不是JSON{"},
                      {"jsonList", "[1,2,3]"}};
    // The messages the share buttons post under: the two broken bodies go
    // out as a slip would.
    const Json postNames{{"shareWebChangLongAssistantData", "shareWebChangLongAssistantData"},
                         {"shareWebNoteData", "shareWebNoteData"},
                         {"shareWebRecordData", "shareWebRecordData"},
                         {"appTokenLogoutMiss", "appTokenLogoutMiss"},
                         {"notJson", "shareWebChangLongAssistantData"},
                         {"jsonList", "shareWebChangLongAssistantData"}};

    Json triggers = Json::object();
    // Each key of shares must be in postNames as well: reading a missing key of a const Json is
    // undefined behaviour.
    for (auto& [trigger, body] : shares.items())
        triggers[trigger] =
            Json::array({Json{{"postMessage", postNames[trigger]}, {"body", body}}});
    // The texts of these three panels are written again in the script's PANELS and must be kept
    // the same there.
    triggers["alert"] = Json::array({Json{{"alert", "来自小程序的提示"}}});
    triggers["confirm"] = Json::array({Json{{"confirm", "确定要继续吗？"}}});
    triggers["prompt"] = Json::array({Json{{"prompt", "请输入备注"}, {"default", "周末"}}});
    // The two link triggers use the same addresses as the href attributes below, so both engines
    // open the same pages.
    triggers["newWindow"] = Json::array({Json{{"open", newWindowUrl}}});
    triggers["foreignOrigin"] = Json::array({Json{{"navigate", foreignUrl}}});
    const Json directives{{"onload", Json::array()}, {"triggers", triggers}};

    std::string buttons;
    for (const PageAction& b : kButtons)
        buttons += std::string("    <button type=\"button\" data-trigger=\"") + b.trigger + "\">" +
                   b.label + "</button>\n";

    // On load the script reads the token from localStorage, inside a try because access may throw,
    // and stops at "未登录" without one. Otherwise it asks the check path: "valid" shows the user's
    // name, while "expired" and "unknown" also post appTokenLogoutMiss. The click listeners are
    // attached before that early return, so the buttons work signed out. The raw strings end at a
    // closing parenthesis followed by a double quote, so the page text must not contain that pair.
    std::string html = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, maximum-scale=1">
<title>小程序测试页</title>
<style>
  body { margin: 0; padding: 16px; font-family: sans-serif; background: #ffffff; color: #424243; }
  h1 { font-size: 20px; margin: 8px 0 4px; }
  #referrer, #note { font-size: 13px; color: #888888; margin: 4px 0; min-height: 18px; }
  .buttons { display: flex; flex-wrap: wrap; gap: 8px; margin: 12px 0; }
  button { font-size: 15px; padding: 10px 14px; border: 0; border-radius: 6px;
           background: #2e7cf6; color: #ffffff; }
  a { display: block; font-size: 15px; margin: 10px 0; color: #2e7cf6; }
</style>
<script type="application/x-pf-fake">)" +
                       scriptJson(directives) + R"(</script>
</head>
<body>
  <h1 id="state">未登录</h1>
  <p id="referrer"></p>
  <div class="buttons">
)" + buttons + R"(  </div>
  <a data-trigger="newWindow" target="_blank" href=")" +
                       newWindowUrl + R"(">在新窗口打开本页</a>
  <a data-trigger="foreignOrigin" href=")" +
                       foreignUrl + R"(">从另一个来源打开本页</a>
  <p id="note"></p>
<script>
(function () {
  var BODIES = )" + scriptJson(shares) +
                       R"(;
  var NAMES = )" + scriptJson(postNames) +
                       R"(;
  function note(text) { document.getElementById("note").textContent = text; }
  function show(text) { document.getElementById("state").textContent = text; }
  function post(name, body) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers[name];
    if (!handler) { note("无法发送 " + name); return; }
    handler.postMessage(body);
    note("已发送 " + name);
  }
  var PANELS = {
    alert: function () { alert("来自小程序的提示"); note("提示已关闭"); },
    confirm: function () { note(confirm("确定要继续吗？") ? "已确认" : "已取消"); },
    prompt: function () { var v = prompt("请输入备注", "周末"); note(v === null ? "未输入" : "输入了 " + v); }
  };
  var buttons = document.querySelectorAll("button[data-trigger]");
  for (var i = 0; i < buttons.length; i++) {
    buttons[i].addEventListener("click", function (event) {
      var trigger = event.currentTarget.getAttribute("data-trigger");
      if (PANELS[trigger]) PANELS[trigger]();
      else post(NAMES[trigger], BODIES[trigger]);
    });
  }
  var token = "", referrer = "";
  try {
    token = localStorage.getItem("access_token") || "";
    referrer = localStorage.getItem("referrer") || "";
  } catch (e) {}
  document.getElementById("referrer").textContent = referrer ? "来源 " + referrer : "";
  if (!token) { show("未登录"); return; }
  show("登录检查中…");
  var check = new XMLHttpRequest();
  check.open("GET", ")" +
                       std::string(kCheckPath) +
                       R"(?token=" + encodeURIComponent(token));
  check.onload = function () {
    var answer = null;
    try { answer = JSON.parse(check.responseText); } catch (e) {}
    if (answer && answer.state === "valid") { show("已登录 " + answer.user_name); return; }
    show("未登录");
    // A token the site no longer takes: the app is told to sign in again.
    if (answer && (answer.state === "expired" || answer.state === "unknown"))
      post("appTokenLogoutMiss", "");
  };
  check.onerror = function () { show("未登录"); };
  check.send();
})();
</script>
</body>
</html>
)";
    return html;
}

// For answers that must be fetched anew each time: a token's state can change between two loads,
// and the page carries addresses made for the request.
Reply noStore(Reply r) {
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
}

// ---- handlers ----

Reply tenantConfig(Call& c) {
    const Settings& s = c.st.settings;
    return partnerOk(Json{{"logoMobile", s.tenantLogoMobile},
                          {"logoPc", s.tenantLogoPc},
                          {"tenantName", s.tenantName}});
}

// Signs the caller in to the partner site: only for his own account number.
Reply thirdLogin(Call& c) {
    const std::string zvid = c.param("zvid");
    // Only the parameter is upper-cased, so the match relies on zv_id being stored in upper case.
    if (zvid.empty() || asciiUpper(zvid) != c.user->zv_id) return c.refuse("zvid不匹配");
    // Reported but not refused: the token is still issued below.
    if (c.param("sourceid") != "2") c.st.violation("thirdLogin without \"sourceid\" \"2\"");
    std::string token = randomHex32();
    // The false is the used flag. Checking a token leaves it unset, so the token can be checked
    // repeatedly until it runs out or appletExpire sets the flag.
    c.st.appletTokens[token] =
        OneTimeValue{c.user->user_id, c.st.now() + c.st.settings.appletTokenTtlMs, false};
    return c.ok(Json{{"Token", token}});
}

Reply pageHandler(Call& c) {
    Reply r;
    r.contentType = "text/html; charset=utf-8";
    // The request's own path is handed on so that both links lead back to this page.
    r.body = page(c.req, c.req.path());
    return noStore(std::move(r));
}

// What the page learns of its token: "valid" with the user's name, or
// "expired" / "unknown".
Reply check(Call& c) {
    const std::string token = c.param("token");
    // An empty token skips the lookup and is answered as "unknown", like one that was never
    // issued.
    auto it = token.empty() ? c.st.appletTokens.end() : c.st.appletTokens.find(token);
    if (it == c.st.appletTokens.end()) return noStore(jsonReply(200, Json{{"state", "unknown"}}));
    const OneTimeValue& v = it->second;
    const User* u = c.st.userById(v.owner);
    // A token whose owner no longer exists counts as expired too. These answers all go out with
    // status 200, because the script reads the state from the body and not from the status.
    if (v.used || c.st.now() >= v.expires || !u)
        return noStore(jsonReply(200, Json{{"state", "expired"}}));
    return noStore(
        jsonReply(200, Json{{"state", "valid"}, {"user_name", u->user_name}, {"zv_id", u->zv_id}}));
}

Reply logo(Call&) {
    Reply r;
    r.contentType = "image/png";
    r.body = logoBytes();
    return r;
}

}  // namespace applet_detail

// Without a user_id the live tokens of all users are expired, with one only that user's; an
// unknown user is an error and changes nothing.
Reply appletExpire(State& st, const Json& body) {
    const std::string userId = body.value("user_id", "");
    if (body.contains("user_id") && !st.userById(userId))
        return jsonReply(200, Json{{"ok", false}, {"error", "unknown user"}});
    int expired = 0;
    const int64_t now = st.now();
    for (auto& [token, v] : st.appletTokens) {
        if (!userId.empty() && v.owner != userId) continue;
        // Tokens already dead are passed over, so the count holds only those this call ended; a
        // repeat with no new login in between reports 0.
        if (v.used || now >= v.expires) continue;
        // The entry stays in the map with its flag set, so that check can answer "expired";
        // erased, it would be "unknown".
        v.used = true;
        ++expired;
    }
    return jsonReply(200, Json{{"ok", true}, {"tokens", expired}});
}

void addAppletRoutes(RouteTable& routes) {
    using namespace applet_detail;
    // The client's API transport fetches the configuration (with its headers);
    // the web page and the image loader fetch the rest.
    routes[{"GET", "/v1/management/tenant/getTenantConfig"}] =
        Route{true, BodyKind::None, false, true, tenantConfig};
    // The one route here whose first field is false, and the one handler here that reads c.user.
    routes[{"POST", "/api/srvc/v1/thirdLogin"}] =
        Route{false, BodyKind::Wrapped, true, true, thirdLogin};
    routes[{"GET", kAppletPagePath}] = Route{true, BodyKind::None, false, false, pageHandler};
    routes[{"GET", kCheckPath}] = Route{true, BodyKind::Query, false, false, check};
    routes[{"GET", "/static/logo.png"}] = Route{true, BodyKind::None, false, false, logo};
}

}  // namespace devhost
