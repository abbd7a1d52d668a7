#pragma once
// The steps both send screens share after their checks: the pay-password
// popup, the account prompt, and the digest made from both the moment
// "确定" is pressed. The PIN and the account name live only inside these
// steps and are cleared when the digest is made or the step is cancelled.
#include <functional>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Vessa/Result/VSAResult.h"
#include "modules/money/Model/KBMoneyRecords.h"

#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

// Asks for the PIN (popup with `title` "请填写安全密码", `subTitle`, `money`)
// and the account name, then hands the digest to `done`. `cancelled` runs
// when the popup is closed or the prompt cancelled; `empty` when the prompt
// is confirmed without an account name.
void kb_askPayDigest(const Ref<UIViewController>& owner, const std::string& subTitle,
                     const std::string& money, std::function<void(const std::string&)> done,
                     std::function<void()> cancelled, std::function<void()> empty);

// The one-button box of an outcome the client cannot know; "确认" runs
// `confirmed`.
void kb_showMoneyUnknownBox(const Ref<UIView>& view, const std::string& text,
                            std::function<void()> confirmed);

// A label of the money screens: text, system font of `size`, colour.
Ref<UILabel> kb_moneyLabel(const std::string& text, CGFloat size, UIColor color);

// Posts `envelope` under the loading overlay on `view`, which covers the
// whole screen: "s" "1" runs `close`; a refusal shows "m" and runs `ready`;
// a request that never left runs `ready`; an outcome that cannot be known
// shows the box with `unknownText`, whose "确认" runs `close`. Without an
// envelope nothing is sent: "数据异常 请检查" and `ready`. Returns whether it
// posted.
bool kb_postMoneyEnvelope(const Ref<UIView>& view, const std::optional<JsonValue>& envelope,
                          const std::string& unknownText, std::function<void()> close,
                          std::function<void()> ready);

// The limits of a limits reply when it succeeded with all six numbers;
// otherwise nullopt and `message` the text to show (empty: none).
std::optional<KBQueryConfigDataModel> kb_moneyLimits(const Ref<VSAResult>& result,
                                                     std::string* message);
