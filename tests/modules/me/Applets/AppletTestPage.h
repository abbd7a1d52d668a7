#pragma once
// A small applet page for the deterministic engine: a directive block whose
// triggers post each of the page's messages (good and bad bodies), raise the
// three panels, open a new window and go to the same page on the other
// loopback name (a foreign origin).
#include <string>

namespace applettest {

inline std::string appletPage(int port, const std::string& title = "applet") {
    const std::string foreign = "http://localhost:" + std::to_string(port) + "/__applet/index.html";
    const std::string other = "http://127.0.0.1:" + std::to_string(port) + "/__applet/other.html";
    return R"(<html><head><title>)" + title + R"(</title>
<script type="application/x-pf-fake">
{"triggers": {
  "slip":   [{"postMessage": "shareWebChangLongAssistantData",
              "body": "{\"type\":1,\"username\":\"dave\",\"betType\":2,\"data\":[{\"n\":1}]}"}],
  "report": [{"postMessage": "shareWebNoteData", "body": "{\"type\":2,\"username\":\"dave\"}"}],
  "record": [{"postMessage": "shareWebRecordData", "body": "{\"kind\":\"record\"}"}],
  "emptyObject": [{"postMessage": "shareWebNoteData", "body": "{}"}],
  "notJson": [{"postMessage": "shareWebNoteData", "body": "not json {"}],
  "list":   [{"postMessage": "shareWebNoteData", "body": "[1,2]"}],
  "emptyBody": [{"postMessage": "shareWebNoteData", "body": ""}],
  "objectBody": [{"postMessage": "shareWebNoteData", "body": {"type": 1}}],
  "miss":   [{"postMessage": "appTokenLogoutMiss", "body": ""}],
  "alert":  [{"alert": "hello"}],
  "confirm": [{"confirm": "sure?"}],
  "prompt": [{"prompt": "name?", "default": "dave"}],
  "blank":  [{"open": ")" +
           other + R"("}],
  "foreign": [{"navigate": ")" +
           foreign + R"("}]
}}
</script></head><body>applet</body></html>)";
}

}  // namespace applettest
