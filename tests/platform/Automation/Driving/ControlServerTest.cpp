// The control socket end to end: a real Unix-domain socket in the test's
// home, commands as a shell would send them, replies read back.
#include "Automation/ControlServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>

#include "Automation/ControlCommands.h"
#include "Automation/TreeDump.h"
#include "Core/Clock.h"
#include "Core/Json.h"
#include "DrivingTestSupport.h"
#include "platform/Automation/ControlClient.h"
#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIScreen.h"

using namespace drivingtest;

namespace {

using Client = automationtest::ControlClient;

// Drives the app through its control socket and checks the effect inside the same process. Before
// each test a server is opened on a socket in the temporary folder, and the window gets a control
// wired to a press counter, a label and a text field. The client tests write JSON commands as
// lines, read a JSON reply for each, then compare the counter, the logged keys, the files or the
// clock with what the reply claimed. The shell test runs the script on a second thread while the
// test thread waits, and the last test calls the command runner without a socket.
class Presses : public NSObject {
    PF_CLASS(Presses, NSObject)
  public:
    int count = 0;
    void pressed() { ++count; }
};

class ControlServerTest : public DrivingTest {
  protected:
    void SetUp() override {
        std::string error;
        server = automation::ControlServer::open(NSTemporaryDirectory() + "drive.sock", &error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the server
        // without checking it for null.
        ASSERT_TRUE(server) << error;
        // The control covers x 20 to 120 and y 20 to 64 in the window; the tap at point [30,30]
        // relies on that.
        auto send = add<UIControl>(window, CGRectMake(20, 20, 100, 44), "send");
        send->addTarget(presses, &Presses::pressed, UIControlEvents::TouchUpInside);
        label(window, CGRectMake(20, 80, 200, 20), "发送", "title");
        field = add<KeyInputView>(window, CGRectMake(20, 120, 200, 40), "field");
        window->layoutIfNeeded();
    }

    // Members of this class are destroyed before those of the base, so the server closes while the
    // window and the harness with its home still exist.
    std::unique_ptr<automation::ControlServer> server;
    Ref<Presses> presses = alloc<Presses>();
    Ref<KeyInputView> field;
};

TEST_F(ControlServerTest, SocketIsOwnerOnlyAndGoesAwayWithTheServer) {
    // lstat does not follow a symbolic link, so the type and mode checked are those of the path
    // itself.
    struct stat info {};
    ASSERT_EQ(::lstat(server->path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Copied out first, because the server that holds the path is gone after the reset.
    const std::string path = server->path();
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    // The default place is the sandbox's tmp folder; a regular file in the
    // way is left alone.
    std::string error;
    auto fallback = automation::ControlServer::open("", &error);
    ASSERT_TRUE(fallback) << error;
    EXPECT_EQ(fallback->path(), harness.home() + "/tmp/control.sock");
    const std::string file = harness.home() + "/tmp/not-a-socket";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the server tries to open that path.
    std::ofstream(file) << "keep";
    EXPECT_FALSE(automation::ControlServer::open(file, &error));
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(ControlServerTest, RoundTripOfTheCommands) {
    Client client(server->path());
    ASSERT_TRUE(client.connected());

    JsonValue r = client.command(R"({"cmd":"tap","id":"send"})");
    EXPECT_EQ(r["ok"], true) << r;
    EXPECT_EQ(presses->count, 1);
    r = client.command(R"({"cmd":"tap","point":[30,30]})");
    EXPECT_EQ(r["ok"], true) << r;
    EXPECT_EQ(presses->count, 2);

    // Refused text must leave no trace: the key log compared below starts with the "M" of the
    // second command, not with "M1".
    r = client.command(R"({"cmd":"type","text":"M1"})");
    EXPECT_EQ(r["ok"], false) << "nothing is first responder yet: " << r;
    ASSERT_TRUE(field->becomeFirstResponder());
    r = client.command(R"({"cmd":"type","text":"M中👍🏽"})");
    EXPECT_EQ(r, JsonValue::parse(R"({"ok":true})"));
    // The text goes in one character at a time as a person sees them. The thumb and its skin tone
    // are two code points but arrive as a single insert, so splitting by code point would give
    // four entries.
    EXPECT_EQ(field->keys, (std::vector<std::string>{"insert:M", "insert:中", "insert:👍🏽"}));

    r = client.command(R"({"cmd":"find","text":"发送"})");
    ASSERT_EQ(r["views"].size(), 1u) << r;
    EXPECT_EQ(r["views"][0]["class"], "UILabel");
    // The label sits directly in the window, so its own frame and its place in the window are the
    // same numbers here.
    EXPECT_EQ(r["views"][0]["frame"], JsonValue::parse("[20,80,200,20]"));

    r = client.command(R"({"cmd":"dump"})");
    EXPECT_EQ(r["ok"], true);
    // The tree is dumped a second time after the reply, so the two agree only as long as nothing
    // on screen changes in between.
    EXPECT_EQ(r["tree"], automation::dumpTree());

    const std::string shot = harness.home() + "/tmp/shot.png";
    r = client.command(R"({"cmd":"screenshot","path":")" + shot + R"("})");
    EXPECT_EQ(r["ok"], true) << r;
    EXPECT_GT(std::filesystem::file_size(shot), 0u);
    // At a scale of its own: one pixel a point of the screen.
    const std::string small = harness.home() + "/tmp/shot1x.png";
    r = client.command(R"({"cmd":"screenshot","scale":1,"path":")" + small + R"("})");
    EXPECT_EQ(r["ok"], true) << r;
    // A PNG starts with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes
    // each. That puts the width at byte 16 and the height at byte 20, and 24 bytes reach just to
    // the end of the height.
    unsigned char header[24] = {};
    std::ifstream(small, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    // PNG numbers are big-endian: the bytes 00 00 01 40 give 256 + 64 = 320. The bytes are widened
    // to unsigned before the shift, so a high top byte cannot overflow a signed int.
    const auto be32 = [&](int at) {
        return (unsigned(header[at]) << 24) | (unsigned(header[at + 1]) << 16) |
               (unsigned(header[at + 2]) << 8) | unsigned(header[at + 3]);
    };
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    EXPECT_EQ(be32(16), unsigned(screen.width)) << "PNG width";
    EXPECT_EQ(be32(20), unsigned(screen.height)) << "PNG height";

    const double before = double(platform::clock().monotonicNs()) / 1e9;
    r = client.command(R"({"cmd":"advance","seconds":2.5})");
    EXPECT_EQ(r["ok"], true) << r;
    // So tight a tolerance holds because the virtual clock moves by exactly what was asked; time
    // really passing would add to it.
    EXPECT_NEAR(double(platform::clock().monotonicNs()) / 1e9 - before, 2.5, 1e-9);

    r = client.command(R"({"cmd":"wait","text":"发送","timeout":1})");
    EXPECT_EQ(r["ok"], true) << r;
    r = client.command(R"({"cmd":"wait","text":"没有","timeout":0.05})");
    EXPECT_EQ(r, JsonValue::parse(R"({"ok":false,"error":"timed out"})"));
}

TEST_F(ControlServerTest, BadLinesGetErrorsAndTheSocketKeepsServing) {
    Client client(server->path());
    ASSERT_TRUE(client.connected());
    struct Case {
        std::string line;
        std::string error;
    };
    // Errors are compared whole. Some lines have more than one thing wrong and so fix which check
    // comes first: the zero scale is reported rather than the folder in "/nowhere", and the deep
    // nesting rather than the text "x" that no view shows.
    const Case cases[] = {
        {"this is not json", "not JSON"},
        {"[1,2]", "a command is a JSON object"},
        {R"({"text":"x"})", "\"cmd\" is missing"},
        {R"({"cmd":"fly"})", "unknown command \"fly\""},
        {R"({"cmd":"tap"})", "name a view (text, label, id, className, tag) or a \"point\""},
        {R"({"cmd":"tap","text":"nowhere"})", "no view matches"},
        {R"({"cmd":"tap","point":[1]})", "\"point\" must be [x, y]"},
        {R"({"cmd":"type","text":5})", "\"text\" must be a string"},
        {R"({"cmd":"screenshot"})", "\"path\" is missing"},
        {R"({"cmd":"screenshot","path":"/nowhere/s.png","scale":0})",
         "\"scale\" must be a number from 0.250000 to 4.000000"},
        {R"({"cmd":"advance","seconds":-1})",
         "\"seconds\" must be a number from 0.000000 to 86400.000000"},
        {R"({"cmd":"swipe","from":[0,0]})", "\"to\" is missing"},
        {R"({"cmd":"tap","text":"x","a":[[[[[[[[[[1]]]]]]]]]]})", "nested too deeply"},
    };
    for (const auto& c : cases) {
        const JsonValue r = client.command(c.line);
        EXPECT_EQ(r["ok"], false) << c.line;
        EXPECT_EQ(r["error"], c.error) << c.line;
        // The next good line is served as ever.
        EXPECT_EQ(client.command(R"({"cmd":"tap","id":"send"})")["ok"], true) << c.line;
    }
    // One good tap followed each bad line, so the count equals the number of cases, 13. A bad line
    // that pressed the control anyway, such as the tap with half a point, would push it higher.
    EXPECT_EQ(presses->count, int(std::size(cases)));

    // Several lines in one write, and a line split over two writes, each
    // get their reply in order.
    client.send("{\"cmd\":\"find\",\"id\":\"send\"}\n{\"cmd\":\"fly\"}\n{\"cmd\":\"ta");
    // Two complete lines have gone out, so two replies can be read. The third command stops at
    // "ta" with no newline and gets its answer after the rest is sent.
    EXPECT_EQ(JsonValue::parse(client.reply())["ok"], true);
    EXPECT_EQ(JsonValue::parse(client.reply())["ok"], false);
    // Completes "ta" to "tap". The line ends in a carriage return and a newline, and the return
    // must not spoil the JSON.
    client.send("p\",\"id\":\"send\"}\r\n");
    EXPECT_EQ(JsonValue::parse(client.reply())["ok"], true);
}

// The shell's script, run as a person would, while the app's main loop
// serves it.
TEST_F(ControlServerTest, ShellScriptSendsEachArgumentAndPrintsEachReply) {
    const std::string script = platform::testing::repositoryRoot() + "/scripts/pc-drive";
    // The three arguments use different forms: a word with key=value, a whole JSON object and a
    // bare word. Single quotes keep each one whole in the shell, and stderr is merged in so that a
    // script error shows up in the compared output.
    const std::string run = "python3 " + script + " --socket " + server->path() +
                            " 'tap id=send' '{\"cmd\":\"find\",\"text\":\"发送\"}' 'fly' 2>&1";
    std::string output;
    int status = -1;
    std::atomic<bool> done{false};
    // popen and fread block until the script ends, and the script itself waits for replies. On the
    // test thread that would be a deadlock, since this thread has to serve the socket.
    std::thread shell([&] {
        if (FILE* pipe = ::popen(run.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
            status = ::pclose(pipe);
        }
        // Set last, after output and status are written, and also when popen failed, so the wait
        // below ends early instead of running to its limit.
        done = true;
    });
    const bool finished = platform::testing::waitFor([&] { return done.load(); }, 60);
    // Joined before the assertion, since a fatal assertion returns at once and destroying a thread
    // that is still joinable terminates the process. The join also makes output and status
    // readable here without a lock.
    shell.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(output,
              "{\"ok\":true,\"view\":{\"class\":\"UIControl\",\"frame\":[20.0,20.0,100.0,44.0],"
              "\"texts\":[]}}\n"
              "{\"ok\":true,\"views\":[{\"class\":\"UILabel\",\"frame\":[20.0,80.0,200.0,20.0],"
              "\"texts\":[\"发送\"]}]}\n"
              "{\"ok\":false,\"error\":\"unknown command \\\"fly\\\"\"}\n");
    EXPECT_EQ(presses->count, 1);
    // pclose returns a wait status, not the exit code, so it has to be unpacked. The 1 comes from
    // the unknown "fly", although the two commands before it succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a failed command fails the run";
}

TEST_F(ControlServerTest, AdvanceRefusesTheRealClock) {
    // Replaces the clock for the whole process after the fixture is set up, so the command meets a
    // clock it cannot move.
    platform::setClock(std::make_shared<platform::RealClock>());
    const std::string r = automation::runControlCommand(R"({"cmd":"advance","seconds":1})");
    EXPECT_EQ(
        JsonValue::parse(r),
        JsonValue::parse(R"({"ok":false,"error":"advance works on the virtual clock only"})"));
}

}  // namespace
