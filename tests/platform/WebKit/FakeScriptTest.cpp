/*
 * Runs three text readers on fixed inputs: one decodes a quoted JavaScript literal, one turns a
 * script made up of localStorage calls into a list of statements, and one takes the title and the
 * JSON directives out of an HTML page. The two script readers return an optional, so malformed or
 * foreign input comes back empty rather than half parsed. The page reader has no such failure
 * result: it leaves out what it cannot read and keeps the rest.
 */
#include <gtest/gtest.h>

#include "WebKit/FakePage.h"
#include "WebKit/FakeScript.h"

namespace {

using platform::webkit::parseJsStringLiteral;
using platform::webkit::parseStorageScript;
using platform::webkit::StorageStatement;

TEST(FakeScriptTest, StringLiteralsDecodeEveryEscapeAndRejectMalformedOnes) {
    const struct {
        const char* source;
        std::optional<std::string> value;
        size_t end;  // where parsing stops on success
    } cases[] = {
        {R"('plain')", "plain", 7},
        {R"("it's")", "it's", 6},
        {R"('a\'b\"c\\d')", "a'b\"c\\d", 12},
        {R"('line\nnext\ttab')", "line\nnext\ttab", 17},
        {R"('\u4e2d\u6587')", "中文", 14},
        {R"('\ud83d\ude00')", "😀", 14},  // a surrogate pair is one character
        {R"('\u{1F600}')", "😀", 11},
        {R"('\x41')", "A", 6},
        {R"('tok"en') + 1)", "tok\"en", 8},
        {R"('\ud83d')", "\xEF\xBF\xBD", 8},  // a lone surrogate
        {R"('unterminated)", std::nullopt, 0},
        {"'new\nline'", std::nullopt, 0},
        {R"('\u12')", std::nullopt, 0},
        {R"('\u{110000}')", std::nullopt, 0},
        {R"('\01')", std::nullopt, 0},
        {R"(noquote)", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        size_t pos = 0;
        // `pos` goes in at the opening quote and comes back just past the closing one: 'plain' is
        // five letters and two quotes, so 7. Text after the literal is left for the caller.
        auto value = parseJsStringLiteral(c.source, pos);
        EXPECT_EQ(value, c.value);
        // Rejected rows assert only the empty result; their `end` of 0 is not compared.
        if (c.value) {
            EXPECT_EQ(pos, c.end);
        }
    }
}

TEST(FakeScriptTest, OnlyWholeScriptsOfStorageStatementsAreRun) {
    using K = StorageStatement::Kind;
    // Fields a statement does not carry stay empty: getItem and removeItem have no value, clear
    // has neither key nor value.
    struct Expected {
        K kind;
        std::string key, value;
    };
    const struct {
        const char* source;
        std::optional<std::vector<Expected>> statements;
    } cases[] = {
        {"localStorage.setItem('access_token','abc');",
         std::vector<Expected>{{K::SetItem, "access_token", "abc"}}},
        {"  localStorage.setItem( \"k\" , 'v\\'q' ) ; localStorage.getItem('k')",
         std::vector<Expected>{{K::SetItem, "k", "v'q"}, {K::GetItem, "k", ""}}},
        {"localStorage.removeItem('k'); localStorage.clear();",
         std::vector<Expected>{{K::RemoveItem, "k", ""}, {K::Clear, "", ""}}},
        // A value that closes the literal early cannot smuggle in a statement.
        {"localStorage.setItem('k','x');alert(1);//');", std::nullopt},
        {"localStorage.setItem('k','v') localStorage.getItem('k')", std::nullopt},
        {"localStorage.setItem('k', v);", std::nullopt},
        {"localStorage.setItem('k');", std::nullopt},
        {"document.title", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto parsed = parseStorageScript(c.source);
        // Both sides must agree before either is dereferenced below. A mismatch ends the whole
        // test, so later rows do not run.
        ASSERT_EQ(parsed.has_value(), c.statements.has_value());
        if (!parsed) continue;
        ASSERT_EQ(parsed->size(), c.statements->size());
        for (size_t i = 0; i < parsed->size(); ++i) {
            EXPECT_EQ((*parsed)[i].kind, (*c.statements)[i].kind);
            EXPECT_EQ((*parsed)[i].key, (*c.statements)[i].key);
            EXPECT_EQ((*parsed)[i].value, (*c.statements)[i].value);
        }
    }
}

TEST(FakeScriptTest, PageTitleAndDirectivesAreReadFromTheHtml) {
    const char* html = R"(<html><head><TITLE>
        Slider &amp; check </TITLE>
        <script>var x = 1;</script>
        <script type="application/x-pf-fake">
        {"onload": [{"postMessage": "ready", "body": 1}],
         "triggers": {"verify": [{"postMessage": "successCallback", "body": {"sig": "s"}},
                                 {"alert": "done"}, 7]}}
        </script></head></html>)";
    // The upper-case TITLE tag still counts, &amp; is decoded and the whitespace around the text
    // is trimmed.
    auto page = platform::webkit::parseFakePage(html);
    EXPECT_EQ(page.title, "Slider & check");
    ASSERT_EQ(page.onload.size(), 1u);
    ASSERT_EQ(page.triggers.count("verify"), 1u);
    // Entries that are not objects are not actions.
    ASSERT_EQ(page.triggers["verify"].size(), 2u);
    EXPECT_EQ(page.triggers["verify"][0]["body"]["sig"], "s");

    // Unreadable JSON costs the page its directives, not its title.
    auto broken = platform::webkit::parseFakePage(
        "<title>t</title><script type='application/x-pf-fake'>{not json</script>");
    EXPECT_EQ(broken.title, "t");
    EXPECT_TRUE(broken.triggers.empty());
    EXPECT_TRUE(platform::webkit::parseFakePage("<p>no title</p>").title.empty());
}

}  // namespace
