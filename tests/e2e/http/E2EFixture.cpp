/*
 * Runs a service host inside the test process, points the client at it through environment
 * variables, and offers helpers that drive the login and look into the host. The constructor sets
 * what does not depend on a running host; startHost, called from SetUp, then creates the server
 * and derives the API address from its port. The helpers that read or change host state
 * dereference server_, so they need a started host, and they do their work inside withState
 * callbacks. Replies travel through an Outcome, which a request's completion fills and await waits
 * for.
 */
#include "tests/e2e/http/E2EFixture.h"

namespace e2e {

namespace {

// An existing file is cut to zero length first, so shorter content leaves no old tail. If the path
// cannot be opened, the write does nothing and the result is false.
bool writeFile(const std::string& path, const void* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

}  // namespace

HttpE2ETest::HttpE2ETest() {
    // The folder must exist before startHost writes client.p12 into it, because an ofstream does
    // not create folders.
    std::filesystem::create_directories(resources());
    // An empty bundle folder: every transport setting comes from the
    // environment, so nothing secret sits in a file the test did not make.
    resourcesEnv_.emplace("PHONECLIENT_RESOURCES", resources());
    randomEnv_.emplace(RXTransportSettings::kRandomEnv, kRandom);
    passEnv_.emplace(RXTransportSettings::kPassphraseEnv, kP12Passphrase);
    RXTransportAlerts::setPrompter(prompter_);
    tokenObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        kTokenFailureNotice, nullptr, nullptr, [this](const NSNotification&) { ++tokenFailures_; });
}

HttpE2ETest::~HttpE2ETest() {
    // The observer's closure holds this and counts into a member, so its token goes first. The
    // environment variables are restored later, when the members are destroyed, and the host is
    // stopped while they are still set.
    tokenObserver_.reset();
    if (server_) server_->stop();
}

// The ASSERT macros need a void function and only return from it. When this runs from SetUp, a
// fatal failure also keeps gtest from running the test body.
void HttpE2ETest::startHost(Tls tls) {
    if (server_) server_->stop();
    server_.reset();
    devhost::ServerOptions options;
    options.seed = seed();
    options.controls = true;
    if (tls == Tls::RequireClientCert) {
        const std::string dir = harness_.home() + "/e2e-certs";
        platform::testing::TestCertificates made;
        std::string error;
        ASSERT_TRUE(platform::testing::makeTestCertificates(dir, kP12Passphrase, &made, &error))
            << error;
        options.tlsCertFile = dir + "/e2e-server.crt";
        options.tlsKeyFile = dir + "/e2e-server.key";
        ASSERT_TRUE(writeText(options.tlsCertFile, made.serverCertificatePEM));
        ASSERT_TRUE(writeText(options.tlsKeyFile, made.serverKeyPEM));
        std::filesystem::permissions(options.tlsKeyFile, std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
        // One CA serves both directions: the host checks client certificates against it, and the
        // client checks the host's certificate against it.
        options.clientCaFile = made.caFile;
        options.requireClientCert = true;
        ASSERT_TRUE(writeFile(resources() + "/client.p12", made.clientPKCS12.data(),
                              made.clientPKCS12.size()));
        // The server certificate passes the standard check through our CA.
        caEnv_.emplace("PHONECLIENT_CA_FILE", made.caFile);
        // The move comes last because the lines above still read from made.
        certs_ = std::move(made);
    }
    std::string error;
    server_ = devhost::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    ASSERT_EQ(server_->tls(), tls != Tls::Off);
    // The old override is undone before the next one saves the current value, so after a restart
    // the value put back is the one from before the test, not the previous host's address.
    hostEnv_.reset();
    hostEnv_.emplace(AppConfig::kHostEnvironmentKey, apiHost());
    ASSERT_EQ(AppConfig::shared()->apiHost(), apiHost());
}

std::string HttpE2ETest::apiHost() const {
    return std::string(server_->tls() ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(server_->port());
}

// Outcome stores the result before it raises calls, so a count above zero means the result is
// there. A timeout records a non-fatal failure and returns the still empty result, so callers
// check for null.
Ref<VSAResult> HttpE2ETest::await(Outcome& outcome, double seconds) {
    const bool done = platform::testing::waitFor([&] { return outcome.calls > 0; }, seconds);
    EXPECT_TRUE(done) << "no completion";
    return outcome.result;
}

Ref<VSAResult> HttpE2ETest::signIn(const std::string& zvid, const std::string& password) {
    auto keyRequest = alloc<KBLoginkeyRequest>();
    keyRequest->zvid = zvid;
    auto keyOutcome = std::make_shared<Outcome>();
    keyRequest->fetch(keyOutcome->completion());
    auto keyResult = await(*keyOutcome);
    if (!keyResult) return nullptr;
    auto keyModel = vsa_cast<KBLoginkeyModel>(keyResult->value());
    EXPECT_TRUE(keyModel && keyModel->s == "1" && keyModel->key) << keyResult->description();
    // Without a key there is nothing to hash, so the caller gets the key step's reply and can
    // print its description.
    if (!keyModel || !keyModel->key) return keyResult;

    auto params = alloc<KBLoginParams>();
    params->zvid = zvid;
    params->key = *keyModel->key;
    // The hash depends on the key just fetched, so it is made anew for each login. It is stored
    // before the post, and a failed key step leaves the previous value.
    lastLoginHash_ = KBLoginRequest::hashForLoginKey(*keyModel->key, password, zvid);
    params->hash = lastLoginHash_;
    auto login = alloc<KBLoginRequest>();
    auto outcome = std::make_shared<Outcome>();
    login->post(params->toDictionary(), outcome->completion());
    return await(*outcome);
}

std::vector<devhost::LogEntry> HttpE2ETest::requestLog(const std::string& path) {
    std::vector<devhost::LogEntry> out;
    server_->withState([&](devhost::State& st) {
        for (const auto& e : st.requests) {
            // Only the part before the query is compared: "/a/b?x=1" counts as "/a/b". Without a
            // question mark, find gives npos and substr keeps the whole target.
            const std::string target = e.target.substr(0, e.target.find('?'));
            if (path.empty() || target == path) out.push_back(e);
        }
    });
    return out;
}

std::vector<std::string> HttpE2ETest::violations() {
    std::vector<std::string> out;
    server_->withState([&](devhost::State& st) { out = st.violations; });
    return out;
}

void HttpE2ETest::fault(const std::string& method, const std::string& path, devhost::Json action,
                        int count) {
    devhost::FaultRule rule;
    rule.method = method;
    rule.path = path;
    rule.remaining = count;
    rule.action = std::move(action);
    server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
}

// The session exists on the host alone; the client uses it only after a test hands the token to
// RXLogonSingleton.
std::string HttpE2ETest::hostSession(const std::string& userId) {
    std::string token;
    server_->withState(
        [&](devhost::State& st) { token = st.createSession(userId, std::nullopt).token; });
    return token;
}

std::vector<std::string> HttpE2ETest::logTexts() const {
    std::vector<std::string> out;
    for (const auto& m : logs_.messages()) out.push_back(m.text);
    return out;
}

}  // namespace e2e
