#pragma once
// The steps both send screens share after their checks: the pay-password
// popup, the account prompt, and the digest made from both the moment
// "确定" is pressed. The PIN and the account name live only inside these
// steps and are cleared when the digest is made or the step is cancelled.
#include <functional>
#include <string>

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
