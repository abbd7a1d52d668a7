// Throwaway certificates made with the `openssl` tool, run without a shell
// so paths are never interpreted. The PKCS#12 passphrase goes through a
// file readable only by us, never the command line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Testing/Http/HttpFixture.h"

extern char** environ;

namespace platform::testing {

namespace {

bool run(std::vector<std::string> args, std::string* error) {
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which is this function's own copy, so they stay
    // valid and writable until the spawn. The argument array must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Quiet: the tool's chatter would only clutter the test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The tool is looked up on PATH. The call returns its error code directly.
    const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = "cannot run openssl";
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; giving up would leave the child
    // unreaped and its result unknown.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool killed by a signal counts as failed, just like a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // args[1] is the subcommand, such as "req", so callers must pass at least two arguments.
        if (error) *error = "openssl " + args[1] + " failed";
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    // A short write counts as a failure, so a truncated file is never reported as written.
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that cannot be opened gives an empty string, which the last check in
    // makeTestCertificates() relies on.
    return s.str();
}

// A key and a certificate signed by the CA, with the given extensions.
bool issue(const std::string& dir, const std::string& name, const std::string& subject,
           const std::string& extensions, std::string* error) {
    const std::string key = dir + "/" + name + ".key", csr = dir + "/" + name + ".csr",
                      ext = dir + "/" + name + ".ext";
    // The extensions go to the signing step in a file, because `openssl x509 -req` does not by
    // default carry over those of the request.
    if (!writeFile(ext, extensions, 0600)) {
        if (error) *error = "cannot write " + ext;
        return false;
    }
    // The first command makes the key and the signing request, the second signs it with the CA. If
    // the first fails, the second is not run and `error` keeps the first reason.
    return run({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                csr, "-subj", subject},
               error) &&
           run({"openssl", "x509", "-req", "-in", csr, "-CA", dir + "/ca.pem", "-CAkey",
                dir + "/ca.key", "-CAcreateserial", "-days", "2", "-sha256", "-extfile", ext,
                "-out", dir + "/" + name + ".pem"},
               error);
}

}  // namespace

bool makeTestCertificates(const std::string& folder, const std::string& passphrase,
                          TestCertificates* out, std::string* error) {
    if (!out) return false;
    std::error_code ec;
    // A failure here is not checked: the first openssl command then cannot write its files and
    // reports the error.
    std::filesystem::create_directories(folder, ec);
    // The CA comes first because issue() signs with the ca.key and ca.pem made here.
    if (!run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
              folder + "/ca.key", "-out", folder + "/ca.pem", "-days", "2", "-sha256", "-subj",
              "/CN=Loopback Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"},
             error))
        return false;
    // Clients that connect by address match it against the IP entry in subjectAltName, so the
    // common name alone would not be enough.
    if (!issue(folder, "server", "/CN=127.0.0.1",
               "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
               "extendedKeyUsage=serverAuth\n",
               error) ||
        !issue(folder, "client", "/CN=Loopback Test Client",
               "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n", error))
        return false;
    const std::string passFile = folder + "/p12.pass";
    // openssl takes the first line of the file as the passphrase, so the newline is not part of
    // it.
    if (!writeFile(passFile, passphrase + "\n", 0600)) {
        if (error) *error = "cannot write the passphrase file";
        return false;
    }
    const bool exported =
        run({"openssl", "pkcs12", "-export", "-inkey", folder + "/client.key", "-in",
             folder + "/client.pem", "-certfile", folder + "/ca.pem", "-name", "client", "-out",
             folder + "/client.p12", "-passout", "file:" + passFile},
            error);
    // Removed before the result is checked, so the passphrase does not stay on disk when the
    // export fails.
    std::filesystem::remove(passFile, ec);
    if (!exported) return false;

    // `out` is filled only once every command has succeeded; an earlier failure leaves it
    // untouched.
    out->caFile = folder + "/ca.pem";
    out->caPEM = readFile(out->caFile);
    out->serverCertificatePEM = readFile(folder + "/server.pem");
    out->serverKeyPEM = readFile(folder + "/server.key");
    out->clientCertificatePEM = readFile(folder + "/client.pem");
    out->clientKeyPEM = readFile(folder + "/client.key");
    const std::string p12 = readFile(folder + "/client.p12");
    out->clientPKCS12.assign(p12.begin(), p12.end());
    return !out->caPEM.empty() && !out->clientPKCS12.empty();
}

}  // namespace platform::testing
