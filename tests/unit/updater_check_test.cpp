// check_for_updates and install_update against manifests and packages served on 127.0.0.1.
#include <gtest/gtest.h>

#include <thread>

#include "fake_shell.hpp"
#include "updater/addresses.hpp"
#include "updater/commands.hpp"
#include "updater_test_support.hpp"

namespace {

using nlohmann::json;
using namespace updater_test;

// A feed entry marked as a published prerelease; only its tag and date differ between tests.
json release(const std::string& tag, const char* published) {
    return {{"tag_name", tag}, {"prerelease", true}, {"draft", false}, {"published_at", published}};
}

// Runs the update commands against a local server. SetUp reads service settings whose network
// override points at that server, then registers the service in the fake app, where the commands
// find it. The running version is 0.1.0-beta.6 throughout, so the tests choose their offered
// versions relative to it.
class UpdateCommands : public ::testing::Test {
protected:
    FeedServer server;
    SigningKey key = SigningKey::generate();
    testing_shell::FakeApp app;

    void SetUp() override {
        updater::Overrides overrides;
        overrides.network = network_to(server.base(), server.ca_file(), timeout_ms());
        // Names under .invalid are reserved and never resolve, so a request that bypassed the
        // network override would fail instead of reaching a real host.
        nlohmann::ordered_json settings = {{"active", true},
                                           {"dialog", false},
                                           {"endpoints", {"https://example.invalid/latest.json"}},
                                           {"pubkey", key.pubkey_base64()}};
        auto read = updater::read_service_settings(settings, *util::SemVer::parse("0.1.0-beta.6"), overrides);
        ASSERT_TRUE(read);
        // The target has to be set before the settings move into the service. Asking for it here,
        // and not in a constructor, lets the call reach a derived fixture's override, whose
        // members exist by the time SetUp runs.
        read->install = install_target();
        app.states().manage<updater::Service>(std::move(*read));
    }
    virtual updater::InstallTarget install_target() { return {}; }
    // The limit of every request (0: the compiled-in ones).
    virtual int timeout_ms() { return 0; }

    // Without a package URL, `platforms` stays an empty object: a check accepts such a manifest,
    // while an install fails because the release has no package for this platform.
    static json manifest(const std::string& version, const std::string& package_url = "", const std::string& sig = "") {
        json m = {{"version", version}, {"platforms", json::object()}};
        if (!package_url.empty())
            m["platforms"][updater::platform_target()] = {{"url", package_url}, {"signature", sig}};
        return m;
    }
    // Comparing the dumped text pins the order of the keys as well as their values. A failure
    // comes back as text too, so a mismatch shows the error message.
    std::string check_json(std::optional<std::string> channel = std::nullopt) {
        auto result = updater::check_for_updates(app, std::move(channel));
        return result ? result->dump() : "error: " + result.error();
    }
};

TEST_F(UpdateCommands, AFullCheckFindsTheNewestBeta) {
    json beta = manifest("v0.1.0-beta.7");
    beta["notes"] = "Faster preview.\nFixes \"Save As\".";
    // The answer keeps the offset and the fraction instead of converting to UTC: this becomes
    // "2026-06-23 8:05:09.5 +02:00:00", with no leading zero on the hour.
    beta["pub_date"] = "2026-06-23T08:05:09.5+02:00";
    // The newer release is listed second, so a lookup that simply took the first entry would miss
    // it.
    server.set({{kFeedPath, {{"body", json::array({release("v0.1.0-beta.6", "2026-06-01T00:00:00Z"),
                                                    release("v0.1.0-beta.7", "2026-06-23T06:05:09Z")})
                                           .dump()}}},
                {beta_path("v0.1.0-beta.7"), {{"body", beta.dump()}}}});
    EXPECT_EQ(check_json(),
              R"({"available":true,"currentVersion":"0.1.0-beta.6","version":"0.1.0-beta.7",)"
              R"("notes":"Faster preview.\nFixes \"Save As\".","date":"2026-06-23 8:05:09.5 +02:00:00",)"
              R"("channel":"beta","warning":null})");
    // The pages manifest (missing here) is asked first, then the beta release's own.
    auto requests = server.requests();
    // The address of the beta manifest holds a tag learned from the feed, so the feed request is
    // at index 0 and the two manifests follow it.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[1]["path"], kPagesPath);
    EXPECT_EQ(requests[2]["path"], beta_path("v0.1.0-beta.7"));
}

TEST_F(UpdateCommands, OnlyAGreaterVersionIsAnUpdate) {
    struct Case {
        const char* offered;
        const char* version;  // nullptr: no update
    };
    // Numeric prerelease parts compare as numbers, so beta.10 beats beta.6 although "10" sorts
    // before "6" as text. The final 0.1.0 beats its own betas, and alpha.9 loses to any beta.
    // Leading v's, even two, are dropped from the reported version.
    const Case cases[] = {
        {"0.1.0-beta.7", "0.1.0-beta.7"}, {"v0.1.0", "0.1.0"},        {"vv0.2.0", "0.2.0"},
        {"0.1.0-beta.10", "0.1.0-beta.10"}, {"0.1.0-beta.6", nullptr},
        {"v0.1.0-beta.6+build.9", "0.1.0-beta.6+build.9"},  // build metadata breaks the tie
        {"0.1.0-beta.5", nullptr},        {"0.1.0-alpha.9", nullptr}, {"0.0.9", nullptr},
    };
    for (const auto& c : cases) {
        server.set({{kPagesPath, {{"body", manifest(c.offered).dump()}}}});
        auto result = updater::check_for_updates(app, "stable");
        ASSERT_TRUE(result) << c.offered << ": " << result.error();
        EXPECT_EQ((*result)["available"], c.version != nullptr) << c.offered;
        // An offer that is not newer is still a successful check, but its version is withheld:
        // offering 0.1.0-beta.5 answers null, not "0.1.0-beta.5".
        EXPECT_EQ((*result)["version"], c.version ? json(c.version) : json(nullptr)) << c.offered;
    }
}

TEST_F(UpdateCommands, NoUpdateAnswersTheRecordWithNulls) {
    // The feed lookup succeeds here, which keeps `warning` null. The release's own manifest is not
    // served and not needed, since the pages manifest is usable and ends the search.
    server.set({{kFeedPath, {{"body", json::array({release("v0.1.0-beta.6", "2026-06-01T00:00:00Z")}).dump()}}},
                {kPagesPath, {{"body", manifest("0.1.0-beta.6").dump()}}}});
    EXPECT_EQ(check_json(), R"({"available":false,"currentVersion":"0.1.0-beta.6","version":null,"notes":null,)"
                            R"("date":null,"channel":"beta","warning":null})");
}

TEST_F(UpdateCommands, TheChannelIsEchoedAsGiven) {
    server.set({{kPagesPath, {{"body", manifest("0.1.0-beta.6").dump()}}}});
    // "BETA ", with its capitals and trailing space, counts as a non-beta channel and comes back
    // untrimmed.
    for (std::string channel : {"", "BETA ", "stable"}) {
        auto result = updater::check_for_updates(app, channel);
        ASSERT_TRUE(result);
        EXPECT_EQ((*result)["channel"], channel);
    }
    // Non-beta channels never touched the feed.
    for (const auto& r : server.requests()) EXPECT_NE(r["path"], kFeedPath);
}

TEST_F(UpdateCommands, TheFirstUsableManifestDecides) {
    json bad_date = manifest("0.9.0");
    // One unreadable date rejects the whole manifest, so its greater version 0.9.0 must not show
    // up in the answer.
    bad_date["pub_date"] = "yesterday";
    server.set({{kPagesPath, {{"body", bad_date.dump()}}},  // unusable: next endpoint
                {kLatestPath, {{"body", manifest("0.1.0-beta.8").dump()}}}});
    auto result = updater::check_for_updates(app, "stable");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["version"], "0.1.0-beta.8");
    // The deciding manifest has neither notes nor a date, and nothing may carry over from the
    // rejected one.
    EXPECT_EQ((*result)["notes"], nullptr);
    EXPECT_EQ((*result)["date"], nullptr);

    // A usable but older pages manifest ends the search: the newer latest-release one is not consulted.
    server.set({{kPagesPath, {{"body", manifest("0.1.0-beta.5").dump()}}},
                {kLatestPath, {{"body", manifest("0.2.0").dump()}}}});
    result = updater::check_for_updates(app, "stable");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["available"], false);
}

TEST_F(UpdateCommands, AManifestNestedTooDeepIsUnusableAndTheNextOneDecides) {
    // 360 KB, well under the manifest limit; copying a value this deep once overflowed a worker's stack.
    const int depth = 60000;
    // Assembled as text because dumping a json value this deep would itself recurse once per
    // level. The version is the greater of the two offered, so accepting this manifest would show
    // up as 0.2.0.
    std::string deep = R"({"version":"0.2.0","platforms":)";
    for (int i = 0; i < depth; ++i) deep += R"({"a":)";
    // Each level costs five opening characters and one brace, so 60000 levels give the 360 KB. The
    // extra brace closes the manifest itself: the text is valid JSON and only its depth makes it
    // unusable.
    deep += "1" + std::string(depth, '}') + "}";
    server.set({{kPagesPath, {{"body", deep}}}, {kLatestPath, {{"body", manifest("0.1.0").dump()}}}});
    auto result = updater::check_for_updates(app, "stable");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["version"], "0.1.0");
}

TEST_F(UpdateCommands, ALeapSecondIsAPublicationDate) {
    json leap = manifest("0.1.0");
    // Second 60 is valid for a leap second. A parser that stopped at 59 would reject this
    // manifest, and the 0.2.0 behind it would win. The answer keeps the 60 and adds a ".0"
    // fraction.
    leap["pub_date"] = "2016-12-31T23:59:60Z";
    server.set({{kPagesPath, {{"body", leap.dump()}}}, {kLatestPath, {{"body", manifest("0.2.0").dump()}}}});
    auto result = updater::check_for_updates(app, "stable");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["version"], "0.1.0");
    EXPECT_EQ((*result)["date"], "2016-12-31 23:59:60.0 +00:00:00");
}

// The same tests with every request limited to `ms`.
template <class Base, int ms>
class Timed : public Base {
protected:
    // SetUp reads this once while building the network override, so the limit is fixed before the
    // service is registered.
    int timeout_ms() override { return ms; }
};
using PatientCommands = Timed<UpdateCommands, 600'000>;

// A check held by a feed that never answers ends when a newer check begins, or when the dialog closes.
TEST_F(PatientCommands, ANewerCheckOrTheClosedDialogEndsTheCheckBefore) {
    // The ten-minute limit of this fixture keeps a timeout from ending the hung request before the
    // stop does.
    server.set({{kFeedPath, {{"hang", true}}}});
    const std::pair<const char*, std::function<void()>> enders[] = {
        {"a newer check", [&] { updater::begin_check(app); }},
        {"the closed dialog", [&] { updater::cancel_update_check(app); }},
    };
    for (const auto& [why, end] : enders) {
        // The request log grows across rounds, so the count is taken before the thread starts;
        // anything above it belongs to this round's check.
        const std::size_t asked = server.requests().size();
        std::string answer;
        // The capture calls begin_check on the test's own thread, before the new thread exists, so
        // the check is already registered when it starts to run.
        std::thread check([&, stop = updater::begin_check(app)] {
            auto result = updater::check_for_updates(app, "beta", stop);
            answer = result ? result->dump() : result.error();
        });
        // This must not be an ASSERT: returning early would destroy a thread that is still
        // joinable, which terminates the whole test program.
        EXPECT_TRUE(eventually([&] { return server.requests().size() > asked; })) << why;
        end();
        // The thread writes `answer`, so it may be read only after the join.
        check.join();
        EXPECT_EQ(answer, "Update check failed: the check was stopped") << why;
    }
    // Each let its request go, and asked for nothing after it.
    EXPECT_TRUE(eventually([&] { return server.aborted().size() == 2; }));
    EXPECT_EQ(server.aborted(), (std::vector<std::string>{kFeedPath, kFeedPath}));
    for (const auto& r : server.requests()) EXPECT_EQ(r["path"], kFeedPath);
}

TEST_F(UpdateCommands, AFailedLookupTravelsAsTheWarning) {
    // The feed answers but lists no release, so the lookup fails without any network error. The
    // pages manifest is missing, which leaves the latest-release one to supply 0.1.0.
    server.set({{kFeedPath, {{"body", "[]"}}}, {kLatestPath, {{"body", manifest("0.1.0").dump()}}}});
    auto result = updater::check_for_updates(app, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["available"], true);
    EXPECT_EQ((*result)["warning"], "Beta release feed unavailable (No published beta release found on GitHub.). "
                                    "Using fallback update endpoints.");
}

TEST_F(UpdateCommands, FailuresCarryTheirPrefixAndDropTheWarning) {
    // Each source fails in its own way: a feed without releases, a body that is not JSON, and a
    // server error. The warning about the feed belongs to a successful answer and must stay out of
    // this error.
    server.set({{kFeedPath, {{"body", "[]"}}}, {kPagesPath, {{"body", "<html>"}}}, {kLatestPath, {{"status", 500}}}});
    auto result = updater::check_for_updates(app, "beta");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Update check failed: ")) << result.error();
    EXPECT_EQ(result.error().find("Beta release feed"), std::string::npos);

    // An install begins with a check, so a failure there carries the check's prefix and not
    // "Update install failed".
    auto install = updater::install_update(app, "beta");
    ASSERT_FALSE(install);
    EXPECT_TRUE(install.error().starts_with("Update check failed: ")) << install.error();

    testing_shell::FakeApp bare;  // no service registered
    auto unregistered = updater::check_for_updates(bare, "stable");
    ASSERT_FALSE(unregistered);
    EXPECT_TRUE(unregistered.error().starts_with("Updater build failed: "));
}

// The install tests run as a .deb install whose package tools record what they would install.
class Install : public UpdateCommands {
protected:
    FakeDebTools deb;
    std::string new_program;

    void SetUp() override {
        UpdateCommands::SetUp();
        // Debian writes the prerelease as 0.1.0~beta.7, since a tilde sorts below the end of the
        // version and a hyphen would begin a revision. The manifest announces the same release as
        // 0.1.0-beta.7.
        new_program = make_deb(server.dir(), "0.1.0~beta.7");
        write_file(server.dir() / "package", new_program);
    }
    updater::InstallTarget install_target() override { return {updater::InstallForm::Deb, deb.tools}; }

    static constexpr const char* kPackagePath = "/pkg/tovrin-quillpane.deb";
    // Serves a pages manifest announcing `version` together with the package it points to. The
    // signature comes from the caller while the bytes come from whatever the `package` file holds,
    // so a test can make the two disagree. `package_route` can add server options such as `rate`;
    // its status and body file are overwritten here.
    void offer(const std::string& signature, int package_status = 200, const std::string& version = "0.1.0-beta.7",
               json package_route = json::object()) {
        const std::string url = server.base() + kPackagePath;
        package_route["status"] = package_status;
        package_route["bodyFile"] = (server.dir() / "package").string();
        server.set({{kPagesPath, {{"body", manifest(version, url, signature).dump()}}}, {kPackagePath, package_route}});
    }
    // The package as the only file served, at `rate` bytes a second.
    void offer_slowly(const std::string& bytes, int rate) {
        write_file(server.dir() / "package", bytes);
        // The slow bytes are properly signed, so a failure can come only from the transfer.
        offer(key.sign(bytes), 200, "0.1.0-beta.7", {{"rate", rate}});
    }
    // Relies on the recording tools in `deb`, so it says nothing about a fixture that installs
    // through other tools; DpkgInstall checks dpkg's own state instead.
    bool untouched() { return !deb.ran() && app.restarts == 0; }
    // Searches the request log, which lets a test show that an install was refused before anything
    // was downloaded.
    bool package_asked() {
        for (const auto& r : server.requests())
            if (r["path"] == kPackagePath) return true;
        return false;
    }
    // The restart after the install that follows shows that nothing was left held.
    void expect_the_next_install_runs() {
        write_file(server.dir() / "package", new_program);
        offer(key.sign(new_program));
        auto result = updater::install_update(app, "stable");
        ASSERT_TRUE(result) << result.error();
        // Exactly one restart also shows that the failed installs before this one asked for none.
        EXPECT_EQ(app.restarts, 1);
    }
};

TEST_F(Install, APackageSignedByAnotherKeyIsNotInstalled) {
    // Here the bytes are right but the key is a fresh one; below, the configured key has signed
    // other bytes. The two cases must give different errors, and neither may reach the package
    // tools.
    offer(SigningKey::generate().sign(new_program));
    auto result = updater::install_update(app, "stable");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Update install failed: the signature was made with another key than the configured one");
    EXPECT_TRUE(untouched());
    offer(key.sign(new_program + "tampered"));
    result = updater::install_update(app, "stable");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Update install failed: the package signature does not verify");
    EXPECT_TRUE(untouched());
}

TEST_F(Install, FailuresBeforeInstallingKeepTheProgram) {
    struct Case {
        const char* why;
        std::function<void()> arrange;
        std::string error;
    };
    // Each row breaks one step and leaves the earlier ones sound: the 404 row, for instance, has a
    // correct signature. "No update available." is the one message without a prefix. In the last
    // row, "%" lies outside the Base64 alphabet.
    const Case cases[] = {
        {"no newer release", [&] { server.set({{kPagesPath, {{"body", manifest("0.1.0-beta.6").dump()}}}}); },
         "No update available."},
        {"package missing", [&] { offer(key.sign(new_program), 404); },
         "Update install failed: the package server answered with status 404"},
        {"no package for this platform", [&] { server.set({{kPagesPath, {{"body", manifest("0.2.0").dump()}}}}); },
         "Update install failed: the release has no package for " + updater::platform_target()},
        {"malformed signature", [&] { offer("%%%"); }, "Update install failed: the signature is not valid Base64"},
    };
    for (const auto& c : cases) {
        c.arrange();
        auto result = updater::install_update(app, "stable");
        ASSERT_FALSE(result) << c.why;
        EXPECT_EQ(result.error(), c.error) << c.why;
        EXPECT_TRUE(untouched()) << c.why;
    }
}

TEST_F(Install, ASignedPackageIsInstalledFromTheVerifiedBytesAndRestarts) {
    offer(key.sign(new_program));
    auto result = updater::install_update(app, std::nullopt);  // beta: the feed is missing, the fallbacks serve
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(deb.installed(), new_program);
    // The path names the tool's own standard input. It reads bytes from a descriptor that is
    // already open, not from a file name whose contents could change after the signature check.
    EXPECT_EQ(deb.args(), "--install /proc/self/fd/0\n");
    EXPECT_EQ(app.restarts, 1);
}

TEST_F(Install, APackageOfAnotherVersionThanAnnouncedIsNotInstalled) {
    // A validly signed older package behind a manifest that announces a newer version: a downgrade.
    const std::string older = make_deb(server.dir(), "0.1.0~beta.5");
    write_file(server.dir() / "package", older);
    // The signature matches the served bytes and the announced beta.7 is newer than beta.6, so
    // only the version read from the package itself can stop this install. The error shows that
    // version with a hyphen, not Debian's tilde.
    offer(key.sign(older));
    auto result = updater::install_update(app, "stable");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Update install failed: the package is version 0.1.0-beta.5, not the 0.1.0-beta.7 that the release "
              "manifest announced");
    EXPECT_TRUE(untouched());
}

using OneSecondInstall = Timed<Install, 1000>;
using PatientInstall = Timed<Install, 600'000>;

TEST_F(OneSecondInstall, ATricklingPackageEndsWithinTheBoundOfItsSizeAndTheNextInstallRuns) {
    // A one-second allowance: 40 KB at 100 bytes a second would take 400 s; its size allows 1 s + 40 KB at
    // the slowest rate waited for.
    offer_slowly(std::string(40'000, 'x'), 100);
    auto result = updater::install_update(app, "stable");
    ASSERT_FALSE(result);
    // Multiplying by 1000 before dividing keeps the result in milliseconds, and the sum is rounded
    // up to whole seconds. If the rate were 16384 bytes a second, 40,000,000 / 16384 gives 2441,
    // so 3441 ms in total and a message naming 4 s.
    const auto bound = std::chrono::ceil<std::chrono::seconds>(
        std::chrono::milliseconds(1000 + 40'000 * 1000 / updater::SizeBound{}.bytes_per_second));
    EXPECT_EQ(result.error(), "Update install failed: download failed: the transfer did not end within the " +
                                  std::to_string(bound.count()) + " s that its size allows");
    EXPECT_TRUE(untouched());
    expect_the_next_install_runs();
}

TEST_F(PatientInstall, AStoppedInstallEndsWhereverItWaitsAndTheNextInstallRuns) {
    // One stage hangs before any manifest arrives, the other sends the package at one byte a
    // second, so the stop lands in a different wait each time.
    const std::pair<const char*, std::function<void()>> stages[] = {
        {"the manifest", [&] { server.set({{kPagesPath, {{"hang", true}}}}); }},
        {"the download", [&] { offer_slowly(new_program, 1); }},
    };
    for (const auto& [stage, arrange] : stages) {
        arrange();
        const std::size_t asked = server.requests().size();
        std::optional<shell::Status> result;
        std::thread install([&] { result = updater::install_update(app, "stable"); });
        // The comparison adds 0 or 1. The manifest stage waits for one new request; the download
        // stage waits for two, the manifest and then the package. With one request logged before,
        // the download stage goes on once three are logged.
        EXPECT_TRUE(eventually([&] { return server.requests().size() > asked + (std::string_view(stage) == "the download"); }))
            << stage;
        updater::cancel_update_install(app);
        install.join();
        // The dereference matters: `result` alone would test whether the thread stored a status,
        // not whether the install succeeded.
        ASSERT_FALSE(*result) << stage;
        // Both stages give the same message, even when the stop came while the manifest was still
        // awaited.
        EXPECT_EQ(result->error(), "Update install failed: the download was stopped") << stage;
        EXPECT_TRUE(untouched()) << stage;
    }
    expect_the_next_install_runs();
}

TEST_F(Install, ASecondInstallIsRefusedWhileOneRuns) {
    offer(key.sign(new_program));
    auto& service = app.state<updater::Service>();
    // Takes the install slot by hand, as a running install would, so the refusal can be tested
    // without a second thread.
    ASSERT_TRUE(service.try_begin_install());  // an install in progress
    auto result = updater::install_update(app, "stable");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Update install failed: another update is already being installed.");
    EXPECT_TRUE(untouched());
    // Until the slot is given back, the install below would be refused as well.
    service.end_install();
    EXPECT_TRUE(updater::install_update(app, "stable"));
    EXPECT_EQ(app.restarts, 1);
}

// Installed some other way: an AppImage (whose own version cannot be read) or a copy of the program.
template <updater::InstallForm form>
class InstallAs : public Install {
protected:
    // The recording package tools stay in the target although the form is not Deb, so untouched()
    // would notice an install that used them anyway.
    updater::InstallTarget install_target() override { return {form, deb.tools}; }
};
using AppImageInstall = InstallAs<updater::InstallForm::AppImage>;
using UnknownInstall = InstallAs<updater::InstallForm::Unknown>;

TEST_F(AppImageInstall, CannotCheckWhatItWouldInstallSoInstallsNothing) {
    // The offer is newer and correctly signed, which leaves the form of the installation as the
    // only reason to refuse.
    offer(key.sign(new_program));
    auto result = updater::install_update(app, "stable");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Update install failed: an AppImage's own version cannot be read"))
        << result.error();
    EXPECT_TRUE(untouched());
    // The refusal has to come before the download, not after fetching a package that cannot be
    // used.
    EXPECT_FALSE(package_asked());
}

TEST_F(UnknownInstall, AProgramNotInstalledAsPackageOrAppImageCannotUpdateItself) {
    offer(key.sign(new_program));
    auto result = updater::install_update(app, "stable");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Update install failed: this copy of the program was installed neither"))
        << result.error();
    EXPECT_TRUE(untouched());
    // As with the AppImage, the form alone settles the matter, so the package is not fetched.
    EXPECT_FALSE(package_asked());
}

// The system's dpkg, installing into a throwaway root that holds the running version's package.
class DpkgInstall : public Install {
protected:
    RootedDpkg dpkg;
    void SetUp() override {
        Install::SetUp();
        // Puts the running version in place first, so that a failed upgrade has an installed
        // package to fall back to.
        dpkg.install(make_deb(server.dir(), "0.1.0~beta.6"));
    }
    // Replaces the recording tools of the parent fixture with real dpkg, so `deb` records nothing
    // in these tests.
    updater::InstallTarget install_target() override { return {updater::InstallForm::Deb, dpkg.tools}; }
};

TEST_F(DpkgInstall, AFailedInstallSaysWhatDpkgHoldsNowAndTheProgramDoesNotRestart) {
    const std::string head = "Update install failed: the system package install failed (dpkg exit status 1): ";
    struct Case {
        const char* script;
        // `held` is dpkg's state and version for the package, while `file` is the version found in
        // the installed file. Both are checked because a failed set-up can leave new files under
        // an unfinished state.
        std::string error, held, file;
    };
    // The order of the rows matters. A failing preinst stops dpkg before it unpacks, so beta.6
    // stays whole for the second row. A failing postinst comes after unpacking and leaves beta.7
    // behind, from which the first row could not get its expected state.
    const Case cases[] = {
        {"preinst",
         head + "new tovrin-quillpane package pre-installation script subprocess returned error exit status 1; "
                "dpkg kept tovrin-quillpane 0.1.0-beta.6 installed, and nothing has changed",
         "installed 0.1.0~beta.6", "0.1.0~beta.6"},
        // dpkg leaves it half-configured with the new files in place: the program goes on as it was.
        {"postinst",
         head + "installed tovrin-quillpane package post-installation script subprocess returned error exit status 1; "
                "dpkg now holds tovrin-quillpane 0.1.0-beta.7 half-configured (its files are in place, but its set-up "
                "did not finish), so this program goes on running 0.1.0-beta.6 and does not restart into it",
         "half-configured 0.1.0~beta.7", "0.1.0~beta.7"},
    };
    for (const auto& c : cases) {
        // The package is signed and carries the announced version, so it passes the updater's own
        // checks and fails only inside dpkg.
        const std::string failing = make_deb(server.dir(), "0.1.0~beta.7", "tovrin-quillpane", {{c.script, "exit 1"}});
        write_file(server.dir() / "package", failing);
        offer(key.sign(failing));
        auto result = updater::install_update(app, "stable");
        ASSERT_FALSE(result) << c.script;
        EXPECT_EQ(result.error(), c.error) << c.script;
        EXPECT_EQ(app.restarts, 0) << c.script;
        EXPECT_EQ(dpkg.held(), c.held) << c.script;
        EXPECT_EQ(dpkg.installed_file(), c.file) << c.script;
    }
    // Installing the release again, now sound, completes it.
    expect_the_next_install_runs();
    // The service still counts beta.6 as the running version, so beta.7 is offered again even
    // though dpkg already holds its files, and the sound package moves it from half-configured to
    // installed.
    EXPECT_EQ(dpkg.held(), "installed 0.1.0~beta.7");
}

}  // namespace
