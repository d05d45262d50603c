// Helpers of the updater tests: minisign keys and signatures made with libsodium, and a loopback HTTPS
// server with a CA of its own that only this test process trusts.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_dir.hpp"
#include "updater/addresses.hpp"
#include "updater/package.hpp"

extern char** environ;

namespace updater_test {

namespace fs = std::filesystem;

inline std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// A minisign key pair: the public key as the settings carry it (Base64 of the public-key file).
struct SigningKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

    static SigningKey generate() {
        if (sodium_init() < 0) std::abort();
        SigningKey k;
        randombytes_buf(k.key_id.data(), k.key_id.size());
        crypto_sign_keypair(k.pk.data(), k.sk.data());
        return k;
    }
    std::string pubkey_base64() const {
        std::string raw = "Ed";
        raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
        raw.append(reinterpret_cast<const char*>(pk.data()), pk.size());
        return base64("untrusted comment: minisign public key test\n" + base64(raw) + "\n");
    }
    // Base64 of a minisign signature file over data; prehashed signs its BLAKE2b-512 hash ("ED").
    std::string sign(std::string_view data, bool prehashed = true, std::string trusted = "timestamp:0\tfile:pkg") const {
        unsigned char sig[crypto_sign_BYTES];
        if (prehashed) {
            unsigned char hash[crypto_generichash_BYTES_MAX];
            crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk.data());
        } else {
            crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                 sk.data());
        }
        std::string raw = prehashed ? "ED" : "Ed";
        raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
        raw.append(reinterpret_cast<const char*>(sig), sizeof sig);
        std::string global_input(reinterpret_cast<const char*>(sig), sizeof sig);
        global_input += trusted;
        unsigned char global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                             global_input.size(), sk.data());
        std::string file = "untrusted comment: signature from test key\n" + base64(raw) + "\ntrusted comment: " +
                           trusted + "\n" + base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) +
                           "\n";
        return base64(file);
    }
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline void write_script(const fs::path& path, const std::string& text) {
    write_file(path, "#!/bin/sh\n" + text + "\n");
    fs::permissions(path, fs::perms(0755));
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

// A real .deb of `debian_version`, made with dpkg-deb, as bytes; `scripts` are maintainer scripts by name
// ("postinst": its shell text).
inline std::string make_deb(const fs::path& dir, const std::string& debian_version,
                            const std::string& name = "tovrin-quillpane",
                            const std::map<std::string, std::string>& scripts = {}) {
    static int made = 0;
    const std::string id = name + "-" + debian_version + "-" + std::to_string(++made);
    const fs::path root = dir / ("deb-" + id);
    fs::create_directories(root / "DEBIAN");
    fs::create_directories(root / "usr/share/tovrin-quillpane-test");
    write_file(root / "DEBIAN/control", "Package: " + name + "\nVersion: " + debian_version +
                                            "\nArchitecture: all\nMaintainer: Test <test@invalid>\nDescription: test\n");
    for (const auto& [script, text] : scripts) write_script(root / "DEBIAN" / script, text);
    write_file(root / "usr/share/tovrin-quillpane-test/version", debian_version);
    const fs::path deb = dir / ("package-" + id + ".deb");
    if (run("dpkg-deb --root-owner-group -b '" + root.string() + "' '" + deb.string() + "' >/dev/null") != 0)
        throw std::runtime_error("dpkg-deb could not build the test package");
    return read_file(deb);
}

// System tools of a .deb install that install nothing: dpkg (and pkexec) record their arguments and the bytes
// they read as their package in `dir`, and end with the exit status in `dir`/status (0 without it); dpkg-query
// reports the package installed at 0.1.0~beta.6. dpkg-deb is the system's own, reading the real control data.
struct FakeDebTools {
    testing_fs::TempDir dir{"qp-deb-tools"};
    updater::DebTools tools;

    explicit FakeDebTools(bool elevated = false) {
        const std::string d = dir.path().string();
        write_script(dir / "dpkg", "echo \"$@\" > '" + d + "/dpkg.args'\ncat /proc/self/fd/0 > '" + d +
                                       "/dpkg.installed'\nexit $(cat '" + d + "/status' 2>/dev/null || echo 0)");
        write_script(dir / "pkexec", "echo \"$@\" > '" + d + "/pkexec.args'\n"
                                     "[ -f '" + d + "/refuse' ] && exit 126\nexec \"$@\"");
        write_script(dir / "dpkg-query", "printf 'installed 0.1.0~beta.6'");
        tools.dpkg = (dir / "dpkg").string();
        tools.dpkg_query = (dir / "dpkg-query").string();
        if (elevated) tools.elevate = {(dir / "pkexec").string()};
    }
    bool ran() const { return fs::exists(dir / "dpkg.installed"); }
    std::string installed() const { return read_file(dir / "dpkg.installed"); }
    std::string args() const { return read_file(dir / "dpkg.args"); }
};

// The system's dpkg and dpkg-query, pointed at a throwaway root of their own: packages install there, with
// their maintainer scripts run outside a chroot, and need no root rights.
struct RootedDpkg {
    testing_fs::TempDir dir{"qp-dpkg-root"};
    updater::DebTools tools;

    RootedDpkg() {
        const fs::path admin = dir / "root/var/lib/dpkg";
        for (const char* sub : {"info", "updates", "triggers"}) fs::create_directories(admin / sub);
        write_file(admin / "status", "");
        write_file(admin / "available", "");
        const std::string root = (dir / "root").string();
        write_script(dir / "dpkg", "exec /usr/bin/dpkg --root='" + root +
                                       "' --force-not-root --force-script-chrootless --log=/dev/null \"$@\"");
        write_script(dir / "dpkg-query", "exec /usr/bin/dpkg-query --admindir='" + admin.string() + "' \"$@\"");
        tools.dpkg = (dir / "dpkg").string();
        tools.dpkg_query = (dir / "dpkg-query").string();
    }
    // Installs a package file directly, as the system had it before the update.
    void install(const std::string& deb_bytes) const {
        write_file(dir / "first.deb", deb_bytes);
        if (run("'" + tools.dpkg + "' --install '" + (dir / "first.deb").string() + "' >/dev/null 2>&1") != 0)
            throw std::runtime_error("dpkg could not install the first package");
    }
    // "status version" of the package, as dpkg-query has it.
    std::string held() const {
        const fs::path out = dir / "held";
        run("'" + tools.dpkg_query + "' --show --showformat='${db:Status-Status} ${Version}' tovrin-quillpane > '" +
            out.string() + "' 2>/dev/null");
        return read_file(out);
    }
    std::string installed_file() const { return read_file(dir / "root/usr/share/tovrin-quillpane-test/version"); }
};

// Polls until `condition` holds, for at most a minute; false if it never did.
inline bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// A port nobody listens on (bound once, then released).
inline int closed_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

// Routes are the server's JSON table (see tools/update-test-server.mjs); set() rewrites it between requests.
class FeedServer {
public:
    FeedServer() {
        const std::string d = dir_.path().string();
        // A CA of this test only, and a server certificate for 127.0.0.1 signed by it.
        int rc = run("cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=qp-test-ca "
                     "-keyout ca.key -out ca.pem >/dev/null 2>&1 && "
                     "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr >/dev/null 2>&1 && "
                     "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
                     "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                     "-extfile ext.cnf -out server.pem >/dev/null 2>&1");
        if (rc != 0) throw std::runtime_error("openssl could not make the test certificates");
        set(nlohmann::json::object());
        write_file(dir_ / "requests.log", "");

        int in_pipe[2], out_pipe[2];
        if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
        posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
        std::string script = std::string(QP_SOURCE_DIR) + "/tools/update-test-server.mjs";
        std::vector<std::string> args = {"node", script, d + "/server.key", d + "/server.pem", d + "/routes.json",
                                         d + "/requests.log"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("node could not be started");
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        stdin_ = in_pipe[1];
        FILE* out = ::fdopen(out_pipe[0], "r");
        char line[64] = {};
        if (!std::fgets(line, sizeof line, out)) throw std::runtime_error("the test server did not start");
        std::fclose(out);
        port_ = std::atoi(line);
    }
    ~FeedServer() {
        ::close(stdin_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    fs::path ca_file() const { return dir_ / "ca.pem"; }
    const fs::path& dir() const { return dir_; }

    void set(const nlohmann::json& routes) { write_file(dir_ / "routes.json", routes.dump()); }

    // The requests received, in order.
    std::vector<nlohmann::json> requests() const { return log_entries(false); }
    // The paths of the responses whose connection the client closed before their end.
    std::vector<std::string> aborted() const {
        std::vector<std::string> out;
        for (const auto& entry : log_entries(true)) out.push_back(entry["path"]);
        return out;
    }

private:
    std::vector<nlohmann::json> log_entries(bool aborted) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir_ / "requests.log");
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            auto entry = nlohmann::json::parse(line);
            if (entry.contains("aborted") == aborted) out.push_back(std::move(entry));
        }
        return out;
    }

    testing_fs::TempDir dir_{"qp-update-server"};
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// The updater's network pointed at a server (or anywhere): every address at `origin`, `ca` trusted.
inline updater::Network network_to(const std::string& origin, const std::string& ca, int timeout_ms = 0) {
    updater::Network network{origin, ca, std::nullopt};
    if (timeout_ms > 0) network.timeout = std::chrono::milliseconds(timeout_ms);
    return network;
}

#ifdef QP_GITHUB_OWNER
inline const std::string kOwner = QP_GITHUB_OWNER;
#else
inline const std::string kOwner = "tovrin-studio";
#endif
inline const std::string kFeedPath = "/repos/" + kOwner + "/tovrin-quillpane/releases?per_page=20";
inline const std::string kPagesPath = "/tovrin-quillpane/updater/latest.json";
inline const std::string kLatestPath = "/" + kOwner + "/tovrin-quillpane/releases/latest/download/latest.json";
inline std::string beta_path(const std::string& tag) {
    return "/" + kOwner + "/tovrin-quillpane/releases/download/" + tag + "/latest.json";
}

}  // namespace updater_test
