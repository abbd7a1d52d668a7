/*
 * Runs the partner-site requests against the fixture's server and checks both ends of each call. A
 * test routes a reply for a path, starts a request with a completion taken from an Outcome, and
 * waits on that Outcome before reading the result or the traffic the server saw. POST requests
 * send their parameters as form fields with the session headers and map the reply into a record;
 * the GET request sends the caller's headers and hands back text. Whether signIn() ran first
 * decides if the token header is expected.
 */
#include <gtest/gtest.h>

#include "Foundation/NSNotificationCenter.h"
#include "Vessa/Networking/Profile/ApiServerFixture.h"
#include "Vessa/Networking/External/ExternSiteRequests.h"
#include "Vessa/Networking/External/VSAExternSiteRequest.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"

namespace {

using apitest::ApiServerTest;
using apitest::jsonReply;
using apitest::Outcome;

class ExternSiteRequestsTest : public ApiServerTest {};

// The code is a JSON number here while the record is expected to hold the text "200", so the
// mapping also has to turn numbers into text.
const char* kPartnerReply = R"({"code":200,"msg":"成功","data":{"amount":"8.88"}})";

TEST_F(ExternSiteRequestsTest, EachCallPostsItsParametersAsAFormToItsPath) {
    // replyClass falls back to the common response class, so a row names a class only when its
    // request maps into one of its own, as the login row does.
    struct Case {
        std::string path;
        Ref<VSAExternSitePostRequest> request;
        const ClassInfo& replyClass = VSAExternSiteResponse::classInfo();
    };
    // The space and the ampersand need escaping in a form body, and the numeric amount has to be
    // written as text.
    const JsonValue params{{"rid", "r 1&x"}, {"amount", 8}};
    const Case cases[] = {
        {"/v1/users/login",
         VSAExternSitePostRequest::initWithParameters<ZVAccountLoginReuqest>(params),
         ZVAccountLoginReuqestModel::classInfo()},
        {"/api/v1/transfer/openRedEnvelope",
         VSAExternSitePostRequest::initWithParameters<KBOpenRedEnvelope>(params)},
        {"/api/v1/transfer/openPersonaRedEnvelope",
         VSAExternSitePostRequest::initWithParameters<KBOpenPersonaRedEnvelope>(params)},
        {"/api/v1/transfer/snatchRedEnvelope",
         VSAExternSitePostRequest::initWithParameters<KBSnatchRedEnvelope>(params)},
        {"/api/v1/transfer/updateTransfer",
         VSAExternSitePostRequest::initWithParameters<KBQueryUpdateTransfere>(params)},
        {"/api/v1/betting/addBetting",
         VSAExternSitePostRequest::initWithParameters<ZVAppletsWebShareReuqest>(params)},
    };
    // Signing in comes before the loop because every row expects the session token in its headers.
    signIn();
    // No path appears twice in the table, which is why each row can expect exactly one request at
    // its path.
    for (const auto& c : cases) {
        server.route(c.path, jsonReply(kPartnerReply));
        Outcome outcome;
        c.request->fetchComplete(outcome.siteCompletion());
        ASSERT_TRUE(wait(outcome)) << c.path;
        EXPECT_EQ(outcome.url, host + c.path);
        auto reply = outcome.record<VSAExternSiteResponse>();
        ASSERT_NE(reply, nullptr) << c.path;
        // The reply was read as the common base type above, so the class itself is checked here.
        EXPECT_TRUE(reply->isMemberOfClass(c.replyClass)) << c.path;
        EXPECT_EQ(reply->code, "200");
        EXPECT_EQ(reply->msg, "成功");
        EXPECT_EQ(reply->data, (JsonValue{{"amount", "8.88"}}));
        ASSERT_TRUE(outcome.result->responseUrl().has_value());
        EXPECT_EQ(outcome.result->responseUrl()->statusCode, 200);

        auto sent = seen(c.path);
        ASSERT_EQ(sent.size(), 1u) << c.path;
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        // Fields come out in key order, although rid was given first. "r 1&x" becomes r%201%26x; a
        // bare ampersand would split off x as a separate field.
        EXPECT_EQ(sent[0].body, "amount=8&rid=r%201%26x");
        EXPECT_EQ(sent[0].header("pAuthorization"), apitest::kToken);
        EXPECT_EQ(sent[0].header("random"), apitest::kRandom);
        // Sending must leave the request as it was built: no body gets stored in it and the
        // parameters stay unchanged.
        EXPECT_FALSE(c.request->siteBody.has_value());
        EXPECT_EQ(c.request->siteParameters, params);
    }
}

// The same parameters take two forms, JSON from body() and form fields on the wire, and the stray
// byte 0xff is treated differently in each.
TEST_F(ExternSiteRequestsTest, BytesThatAreNotUtf8NeverFailTheCall) {
    // As JSON the broken bytes become U+FFFD.
    const JsonValue params{{"note", {{"t", "x\xff"}}}};
    auto request = VSAExternSitePostRequest::initWithParameters<KBOpenRedEnvelope>(params);
    auto json = request->body();
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->toString(), "{\n  \"note\": {\n    \"t\": \"x\uFFFD\"\n  }\n}");

    server.route("/api/v1/transfer/openRedEnvelope", jsonReply(kPartnerReply));
    Outcome outcome;
    request->fetchComplete(outcome.siteCompletion());
    ASSERT_TRUE(wait(outcome));
    auto sent = seen("/api/v1/transfer/openRedEnvelope");
    ASSERT_EQ(sent.size(), 1u);
    // A nested object flattens into a bracketed name: note and t give note[t], with the brackets
    // escaped as %5B and %5D.
    EXPECT_EQ(sent[0].body, "note%5Bt%5D=x%FF");  // form fields carry the bytes as they are
}

TEST_F(ExternSiteRequestsTest, SignedOutSendsRandomButNoAuthorization) {
    server.route("/v1/users/login", jsonReply(kPartnerReply));
    Outcome outcome;
    // No variable holds the request, so the running call must keep alive whatever it needs until
    // the completion runs.
    VSAExternSitePostRequest::initWithParameters<ZVAccountLoginReuqest>(
        JsonValue{{"username", "amy"}, {"password", "d47674ac2c7e54972b55dccb0338e717"}})
        ->fetchComplete(outcome.siteCompletion());
    ASSERT_TRUE(wait(outcome));
    auto sent = seen("/v1/users/login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("random"), apitest::kRandom);
    // Walking the names also catches a header that is present with an empty value.
    for (const auto& [name, value] : sent[0].headers) EXPECT_NE(name, "pAuthorization");
}

TEST_F(ExternSiteRequestsTest, AFailedCallClearsTheTokenAndACancelledOneNeverCompletes) {
    signIn();
    int notices = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kTokenFailureNotice, nullptr, nullptr, [&](const NSNotification&) { ++notices; });
    server.route("/api/v1/transfer/snatchRedEnvelope", jsonReply(R"({"code":500})", 500));
    Outcome failed;
    VSAExternSitePostRequest::initWithParameters<KBSnatchRedEnvelope>(JsonValue{{"rid", "1"}})
        ->fetchComplete(failed.siteCompletion());
    ASSERT_TRUE(wait(failed));
    ASSERT_TRUE(failed.result->error().has_value());
    EXPECT_EQ(failed.url, host + "/api/v1/transfer/snatchRedEnvelope");
    // The failed call has ended the session by the time its completion has run.
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    // Draining pending work before counting means that a late or repeated notice would show up in
    // the total.
    platform::testing::runUntilIdle();
    EXPECT_EQ(notices, 1);

    // A stalled reply keeps the call in flight, so that there is still something to cancel.
    platform::testing::HttpReply stall = jsonReply(kPartnerReply);
    stall.delivery = platform::testing::HttpReply::Delivery::Stall;
    server.route("/api/v1/transfer/updateTransfer", stall);
    Outcome cancelled;
    auto request = VSAExternSitePostRequest::initWithParameters<KBQueryUpdateTransfere>(
        JsonValue{{"id", "t1"}});
    request->fetchComplete(cancelled.siteCompletion());
    // Cancelling waits until the server has the request; otherwise the call might be stopped
    // before it was ever sent.
    ASSERT_TRUE(platform::testing::waitFor(
        [&] { return !seen("/api/v1/transfer/updateTransfer").empty(); }));
    request->cancel();
    ASSERT_TRUE(platform::testing::waitFor([&] { return !request->isRunning(); }));
    // Once the request has stopped, a stray completion still gets its chance to run, which gives
    // the zero below its meaning.
    platform::testing::runUntilIdle();
    EXPECT_EQ(cancelled.calls, 0);
}

TEST_F(ExternSiteRequestsTest, SiteGetSendsOnlyItsOwnHeadersAndGivesTheReplyText) {
    // With a session in place, the missing token header shows that this request leaves it out by
    // itself.
    signIn();
    platform::testing::HttpReply page;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = "<p>规则</p>";
    server.route("/rules", page);
    auto request =
        VSAExternSiteRequest::initWithURL(host + "/rules", JsonValue{{"Accept", "text/html"}});
    Outcome outcome;
    // The first argument is just handed back to the completion as its URL; the address fetched is
    // the one given to initWithURL.
    request->fetchApiURL("caller-url", outcome.siteCompletion());
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(outcome.url, "caller-url");
    ASSERT_EQ(outcome.result->error(), std::nullopt);
    EXPECT_EQ(std::any_cast<std::string>(outcome.result->value()), "<p>规则</p>");
    auto sent = seen("/rules");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/rules");
    EXPECT_EQ(sent[0].header("Accept"), "text/html");
    for (const auto& [name, value] : sent[0].headers) {
        EXPECT_NE(name, "pAuthorization");
        EXPECT_NE(name, "random");
    }
}

}  // namespace
