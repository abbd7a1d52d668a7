// The small visual format language: one row or column of views, edges,
// fixed gaps and sizes. See constraintsWithVisualFormat in the header.
#include <cctype>
#include <cstdlib>
#include <optional>

#include "Foundation/NSLog.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIView.h"

namespace {

// Reads the format once from left to right. The helpers advance pos_, run() checks the grammar and
// add() collects constraints in out_. The format and both maps are held by reference and must
// outlive the parser, and parse() moves the result out, so a parser serves for one call.
class VisualFormatParser {
  public:
    VisualFormatParser(const std::string& format, const std::map<std::string, CGFloat>& metrics,
                       const std::map<std::string, Ref<UIView>>& views)
        : s_(format), metrics_(metrics), views_(views) {}

    // Empty, with the error logged, when the format is outside the subset.
    std::vector<Ref<NSLayoutConstraint>> parse() {
        if (!run()) {
            // The "%*s" pads with pos_ blanks, so the caret lands under the character where
            // parsing stopped. Constraints collected before the error are dropped with the parser,
            // so callers get the whole format or nothing.
            NSLog("Unable to parse constraint format: %s\n%s\n%*s^", error_.c_str(), s_.c_str(),
                  int(pos_), "");
            return {};
        }
        return std::move(out_);
    }

  private:
    // Returns false so that run() can record the reason and leave in one statement; pos_ is not
    // touched, as the caret depends on it.
    bool fail(const char* why) {
        error_ = why;
        return false;
    }
    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

    // Gives an empty string and leaves pos_ alone when the next character cannot start a name. The
    // casts matter because isalpha and isalnum are undefined for negative char values.
    std::string name() {
        const size_t start = pos_;
        if (pos_ < s_.size() &&
            (std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) {
            ++pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
        }
        return s_.substr(start, pos_ - start);
    }

    // A number or a metric's name.
    std::optional<CGFloat> value() {
        if (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])))) {
            const size_t start = pos_;
            while (pos_ < s_.size() &&
                   (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.'))
                ++pos_;
            char* end = nullptr;
            const std::string text = s_.substr(start, pos_ - start);
            const double v = std::strtod(text.c_str(), &end);
            // The scan takes digits and dots freely, and strtod then has to consume all of it:
            // "12.5" gives 12.5, while "1.2.3" stops at the second dot and is rejected.
            if (end != text.c_str() + text.size()) return std::nullopt;
            return v;
        }
        const size_t start = pos_;
        const std::string n = name();
        if (auto it = metrics_.find(n); !n.empty() && it != metrics_.end()) return it->second;
        // Stepping back lets run() read the same text again as a view name, as in "[a(==b)]" when
        // b is no metric. A metric and a view with the same name therefore resolve to the metric.
        pos_ = start;
        return std::nullopt;
    }

    void add(const Ref<UIView>& a, NSLayoutAttribute aa, const Ref<UIView>& b, NSLayoutAttribute ba,
             CGFloat c) {
        if (auto k =
                NSLayoutConstraint::constraintWithItem(a, aa, NSLayoutRelation::Equal, b, ba, 1, c))
            out_.push_back(std::move(k));
    }

    bool run() {
        bool vertical = false;
        if (s_.rfind("H:", 0) == 0) {
            pos_ = 2;
        } else if (s_.rfind("V:", 0) == 0) {
            pos_ = 2;
            vertical = true;
        }
        const auto lead = vertical ? NSLayoutAttribute::Top : NSLayoutAttribute::Leading;
        const auto trail = vertical ? NSLayoutAttribute::Bottom : NSLayoutAttribute::Trailing;
        const auto size = vertical ? NSLayoutAttribute::Height : NSLayoutAttribute::Width;

        bool edge = false;
        // The opening edge is only remembered here, because the superview is not known until the
        // first view has been read.
        if (at('|')) {
            edge = true;
            ++pos_;
        }
        Ref<UIView> previous;
        while (pos_ < s_.size()) {
            std::optional<CGFloat> gap;
            if (at('-')) {
                ++pos_;
                gap = value();
                if (!gap) return fail("a gap needs a number or a metric");
                if (!at('-')) return fail("expected '-' after the gap");
                ++pos_;
            }
            if (at('|')) {
                if (!previous) return fail("an edge needs a view before it");
                const Ref<UIView> parent = previous->superview();
                if (!parent) return fail("the view has no superview");
                // The parent goes first so that a positive gap points inward: with "[a]-8-|" in a
                // parent 100 wide, 100 == trailing + 8 puts the trailing edge of a at 92.
                add(parent, trail, previous, trail, gap.value_or(0));
                ++pos_;
                if (pos_ != s_.size()) return fail("nothing may follow the closing edge");
                return true;
            }
            if (!at('[')) return fail("expected a view");
            // "|-8-[a]" is fine, but "-8-[a]" has nothing to measure the gap from.
            if (gap && !previous && !edge) return fail("a gap needs something before it");
            ++pos_;
            const std::string viewName = name();
            const auto it = views_.find(viewName);
            if (viewName.empty() || it == views_.end() || !it->second)
                return fail("unknown view name");
            const Ref<UIView> view = it->second;
            if (at('(')) {
                ++pos_;
                // pos_ is at most the string's length here, so compare cannot throw; a format that
                // ends after the parenthesis simply fails to match.
                if (s_.compare(pos_, 2, "==") != 0) return fail("only '==' sizes are understood");
                pos_ += 2;
                if (auto v = value()) {
                    add(view, size, nullptr, NSLayoutAttribute::NotAnAttribute, *v);
                } else {
                    const std::string other = name();
                    const auto o = views_.find(other);
                    if (other.empty() || o == views_.end() || !o->second)
                        return fail("expected a number, a metric or a view name");
                    add(view, size, o->second, size, 0);
                }
                if (!at(')')) return fail("expected ')'");
                ++pos_;
            }
            if (!at(']')) return fail("expected ']'");
            ++pos_;
            // "[a]-8-[b]" becomes b.leading == a.trailing + 8, and "[a][b]" makes them touch. A
            // first view with no opening edge gets no leading constraint at all.
            if (previous) {
                add(view, lead, previous, trail, gap.value_or(0));
            } else if (edge) {
                const Ref<UIView> parent = view->superview();
                if (!parent) return fail("the view has no superview");
                add(view, lead, parent, lead, gap.value_or(0));
            }
            previous = view;
        }
        // Catches formats such as "", "V:" and "|", which leave the loop without having read a
        // view.
        if (!previous) return fail("no view");
        if (s_.back() == '-') return fail("a gap needs something after it");
        return true;
    }

    const std::string& s_;
    const std::map<std::string, CGFloat>& metrics_;
    const std::map<std::string, Ref<UIView>>& views_;
    size_t pos_ = 0;
    std::string error_;
    std::vector<Ref<NSLayoutConstraint>> out_;
};

}  // namespace

std::vector<Ref<NSLayoutConstraint>> NSLayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, NSLayoutFormatOptions options,
    const std::map<std::string, CGFloat>& metrics,
    const std::map<std::string, Ref<UIView>>& views) {
    // The temporary parser lives until the end of this statement, and the vector is returned by
    // value, so the result keeps no reference to the parser or its arguments.
    return VisualFormatParser(format, metrics, views).parse();
}
