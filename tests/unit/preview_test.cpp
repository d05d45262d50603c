// The desktop preview's logic without GTK: what the app page may ask of the preview view, what the preview's
// host page may report, and the watchdog.
#include <gtest/gtest.h>

#include "shell/preview.hpp"

using namespace shell::preview;
using shell::Json;

// Fractions go to the nearest whole pixel: x 703.4 becomes 703 and width 697.6 becomes 698. A
// negative y is kept, since a cover may start above the area.
TEST(PreviewLayout, AcceptsAnAreaWithItsCovers) {
    auto layout = parse_layout(Json::parse(R"({"area": {"x": 703.4, "y": 78, "width": 697.6, "height": 727},
        "covers": [{"x": 0, "y": 0, "width": 697, "height": 727, "kind": "input"},
                   {"x": 192, "y": -5, "width": 280, "height": 290, "kind": "visual"},
                   {"x": 10, "y": 10, "width": 0, "height": 40}],
        "background": "dark", "viewport": 375, "pageWidth": 933.3333})"));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->area, (Rect{703, 78, 698, 727}));
    ASSERT_EQ(layout->covers.size(), 2u);  // an empty cover takes nothing
    EXPECT_EQ(layout->covers[0].kind, Cover::Kind::Input);
    EXPECT_EQ(layout->covers[1], (Cover{Rect{192, -5, 280, 290}, Cover::Kind::Visual}));
    EXPECT_EQ(layout->background, "dark");
    EXPECT_EQ(layout->viewport, 375);
    // The page width keeps its fraction, unlike the rectangles and the viewport, which are whole
    // numbers.
    EXPECT_DOUBLE_EQ(layout->page_width.value_or(0), 933.3333);
}

// A tint cover has to bring its colour as four numbers, while a radius is optional and rounded
// like the coordinates: 11.6 becomes 12.
TEST(PreviewLayout, ReadsTheShapeOfACover) {
    auto layout = parse_layout(Json::parse(R"({"area": {"x": 0, "y": 0, "width": 500, "height": 400}, "covers": [
        {"x": -20, "y": -30, "width": 2000, "height": 1000, "kind": "tint", "tint": [0, 0, 0, 0.6]},
        {"x": 100, "y": 50, "width": 300, "height": 200, "kind": "visual", "radius": 11.6}]})"));
    ASSERT_TRUE(layout) << layout.error();
    ASSERT_EQ(layout->covers.size(), 2u);
    EXPECT_EQ(layout->covers[0].kind, Cover::Kind::Tint);
    EXPECT_EQ(layout->covers[0].tint, (std::array<double, 4>{0, 0, 0, 0.6}));
    EXPECT_EQ(layout->covers[1].radius, 12);
    // None of these has an area, which is allowed on its own, so each refusal comes from the
    // cover: a tint that is missing, too short, out of range or not numeric, or a radius that is
    // negative or a string.
    const char* refused[] = {
        R"({"covers": [{"x": 0, "y": 0, "width": 1, "height": 1, "kind": "tint"}]})",
        R"({"covers": [{"x": 0, "y": 0, "width": 1, "height": 1, "kind": "tint", "tint": [0, 0, 0]}]})",
        R"({"covers": [{"x": 0, "y": 0, "width": 1, "height": 1, "kind": "tint", "tint": [0, 0, 2, 1]}]})",
        R"({"covers": [{"x": 0, "y": 0, "width": 1, "height": 1, "kind": "tint", "tint": ["0", 0, 0, 1]}]})",
        R"({"covers": [{"x": 0, "y": 0, "width": 1, "height": 1, "radius": -1}]})",
        R"({"covers": [{"x": 0, "y": 0, "width": 1, "height": 1, "radius": "8px"}]})",
    };
    for (auto text : refused) EXPECT_FALSE(parse_layout(Json::parse(text))) << text;
}

// Parsing succeeds here, with no area as the result. An area of zero width counts as none, so a
// caller has to test the area as well as the parse result.
TEST(PreviewLayout, NoAreaHidesThePreview) {
    for (auto text : {R"({})", R"({"area": null})", R"({"area": {"x": 1, "y": 1, "width": 0, "height": 20}})"}) {
        auto layout = parse_layout(Json::parse(text));
        ASSERT_TRUE(layout) << text;
        EXPECT_FALSE(layout->area) << text;
    }
}

TEST(PreviewLayout, RefusesWhatIsNotARectangleOrAKnownStyle) {
    Json many = Json::array();
    // Each of the 65 covers is well formed by itself, so only their number can be the reason for
    // the refusal.
    for (int i = 0; i < 65; ++i) many.push_back({{"x", i}, {"y", 0}, {"width", 1}, {"height", 1}});
    // One bad field refuses the whole layout; nothing is skipped or replaced by a default. The
    // value 1e300 is a valid JSON number but fits no pixel coordinate, so it has to be caught
    // before the conversion to an integer.
    const Json cases[] = {
        Json::parse(R"([])"),
        Json::parse(R"({"area": {"x": "1", "y": 0, "width": 10, "height": 10}})"),
        Json::parse(R"({"area": {"x": 0, "y": 0, "width": 10}})"),
        Json::parse(R"({"area": {"x": 1e300, "y": 0, "width": 10, "height": 10}})"),
        Json::parse(R"({"covers": {"x": 0}})"),
        Json{{"covers", many}},
        Json{{"background", "url(x)"}},
        Json::parse(R"({"viewport": 0})"),
        Json::parse(R"({"viewport": 375.5})"),
        Json::parse(R"({"pageWidth": 0})"),
        Json::parse(R"({"pageWidth": "1400"})"),
    };
    for (const auto& args : cases) EXPECT_FALSE(parse_layout(args)) << args.dump();
}

// A load needs a generation, a sandbox, and either a document or a token. The sandbox may be empty
// but not absent, and html may be null, yet leaving it out is accepted only when a token stands in
// for it.
TEST(PreviewLoad, ReadsTheDocumentAndItsSandbox) {
    struct Case {
        const char* json;
        bool ok;
        bool same_origin;
    };
    // Sandbox words are compared whole: "allow-same-originx" is refused although it begins with an
    // accepted word. One unknown word refuses the load even beside accepted ones.
    const Case cases[] = {
        {R"({"generation": 3, "html": "<p>x</p>", "sandbox": "allow-scripts"})", true, false},
        {R"({"generation": 4, "html": null, "sandbox": "allow-scripts"})", true, false},
        {R"({"generation": 5, "html": "", "sandbox": "allow-scripts allow-forms allow-modals allow-popups allow-same-origin"})", true, true},
        {R"({"generation": 6, "html": "", "sandbox": ""})", true, false},
        // Nothing beyond the two modes: no top navigation, no escape from the sandbox.
        {R"({"generation": 7, "html": "", "sandbox": "allow-scripts allow-top-navigation"})", false, false},
        {R"({"generation": 8, "html": "", "sandbox": "allow-popups-to-escape-sandbox"})", false, false},
        {R"({"generation": 9, "html": "", "sandbox": "allow-same-originx"})", false, false},
        {R"({"generation": -1, "html": "", "sandbox": "allow-scripts"})", false, false},
        {R"({"html": "", "sandbox": "allow-scripts"})", false, false},
        {R"({"generation": 1, "html": 5, "sandbox": "allow-scripts"})", false, false},
        {R"({"generation": 1, "html": ""})", false, false},
        // The document sent ahead is named by its token, never named and sent at once.
        {R"({"generation": 10, "token": 3, "sandbox": "allow-scripts"})", true, false},
        {R"({"generation": 11, "token": true, "sandbox": "allow-scripts"})", false, false},
        {R"({"generation": 11, "token": -3, "sandbox": "allow-scripts"})", false, false},
        {R"({"generation": 12, "token": 3, "html": "<p>x</p>", "sandbox": "allow-scripts"})", false, false},
        {R"({"generation": 13, "token": 3, "sandbox": "allow-scripts allow-top-navigation"})", false, false},
    };
    for (const auto& c : cases) {
        auto load = parse_load(Json::parse(c.json));
        EXPECT_EQ(load.has_value(), c.ok) << c.json;
        // A refused load has no value to ask for its origin, so this check runs only for the
        // accepted ones.
        if (load) {
            EXPECT_EQ(load->same_origin(), c.same_origin) << c.json;
        }
    }
    // Both html and token are empty for a null document, which is how a load that shows nothing
    // differs from one that names a document.
    auto paused = parse_load(Json::parse(R"({"generation": 4, "html": null, "sandbox": "allow-scripts"})"));
    EXPECT_FALSE(paused->html);
    EXPECT_FALSE(paused->token);
    auto named = parse_load(Json::parse(R"({"generation": 10, "token": 3, "sandbox": "allow-scripts"})"));
    EXPECT_EQ(named->token, 3u);
    EXPECT_FALSE(named->html);
}

// Stricter than a load: there has to be a document, so a null html is refused here although
// parse_load takes it. An empty sandbox word list aside, the sandbox itself may not be missing
// either.
TEST(PreviewPrepare, TakesADocumentAndTheSandboxOfItsMode) {
    auto next = parse_prepare(Json::parse(R"({"html": "<p>soon</p>", "sandbox": "allow-scripts"})"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->html, "<p>soon</p>");
    EXPECT_EQ(next->sandbox, "allow-scripts");
    for (auto text : {R"({"sandbox": "allow-scripts"})", R"({"html": null, "sandbox": "allow-scripts"})",
                      R"({"html": "", "sandbox": "allow-scripts allow-top-navigation"})", R"({"html": ""})", "[]"})
        EXPECT_FALSE(parse_prepare(Json::parse(text))) << text;
}

// The two functions are inverses for a generation number. Reading back takes digits up to the very
// end, so "4x", "-1" and "42?x" give no generation instead of a partial one.
TEST(PreviewDocumentUrl, NamesOneGenerationAndNothingElse) {
    EXPECT_EQ(document_url(42), "quillpane-preview://page/42");
    EXPECT_EQ(generation_of(document_url(42)), 42u);
    for (auto url : {"quillpane-preview://page/", "quillpane-preview://page/4x", "quillpane-preview://page/-1",
                     "quillpane-preview://frame/", "quillpane://app/42", "quillpane-preview://page/42?x"})
        EXPECT_FALSE(generation_of(url)) << url;
}

// The type decides which other field is read: a token for resend, a generation for shown, a serial
// for pong. A missing or non-numeric one means there is no message at all.
TEST(PreviewHostPageMessage, TakesReadyResendAndWellFormedConsoleBatches) {
    auto ready = parse_host_page_message(R"({"type": "ready"})");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->type, HostPageMessage::Type::Ready);
    auto resend = parse_host_page_message(R"({"type": "resend", "token": 4})");
    ASSERT_TRUE(resend);
    EXPECT_EQ(resend->type, HostPageMessage::Type::Resend);
    EXPECT_EQ(resend->token, 4u);
    auto shown = parse_host_page_message(R"({"type": "shown", "generation": 9})");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->type, HostPageMessage::Type::Shown);
    EXPECT_EQ(shown->generation, 9u);
    auto pong = parse_host_page_message(R"({"type": "pong", "serial": 12})");
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->type, HostPageMessage::Type::Pong);
    EXPECT_EQ(pong->serial, 12u);

    // The unknown field "extra" is to be dropped, while the fractional timestamp, the null
    // timestamp and the empty argument list have to survive unchanged.
    auto batch = parse_host_page_message(
        R"({"type": "console", "generation": 7, "dropped": 2, "entries": [
            {"method": "log", "args": ["a", "b"], "timestamp": 1700000000000.5, "extra": 1},
            {"method": "debug", "args": [], "timestamp": null}]})");
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->generation, 7u);
    // Passed on with the fields the app page reads, and nothing else.
    EXPECT_EQ(batch->batch, Json::parse(R"({"generation": 7, "dropped": 2, "entries": [
            {"method": "log", "args": ["a", "b"], "timestamp": 1700000000000.5},
            {"method": "debug", "args": [], "timestamp": null}]})"));

    for (auto text : {"", "[]", R"({"type": "other"})", R"({"type": "shown"})", R"({"type": "pong", "serial": "1"})",
                      R"({"type": "resend"})"})
        EXPECT_FALSE(parse_host_page_message(text)) << text;
    // A malformed batch shows nothing, but is answered all the same.
    for (auto text : {R"({"type": "console", "generation": 1})",
                      R"({"type": "console", "generation": 1, "entries": [{"method": 1, "args": []}]})",
                      R"({"type": "console", "generation": 1, "entries": [{"method": "log", "args": [1]}]})",
                      R"({"type": "console", "generation": 1, "entries": [{"method": "log"}]})",
                      R"({"type": "console", "generation": 1, "dropped": -3, "entries": []})"}) {
        // Two kinds of failure are kept apart: the texts above give no message, while these give a
        // console message whose batch is null. A caller therefore has to check the batch before
        // passing it on.
        auto message = parse_host_page_message(text);
        ASSERT_TRUE(message) << text;
        EXPECT_EQ(message->type, HostPageMessage::Type::Console) << text;
        EXPECT_TRUE(message->batch.is_null()) << text;
    }
}

// Each case sits just at or just past one of three limits: entries in a batch, characters in an
// entry, and characters in the whole batch.
TEST(PreviewHostPageMessage, RefusesABatchPastTheConsolesLimits) {
    namespace limit = protocol::limit;
    // Builds a batch whose entries are all alike, each with the method "log" and one argument, so
    // that its size follows from two numbers.
    auto batch_of = [](std::size_t entries, const std::string& arg) {
        Json list = Json::array();
        for (std::size_t i = 0; i < entries; ++i) list.push_back({{"method", "log"}, {"args", {arg}}});
        return Json{{"type", "console"}, {"generation", 1}, {"entries", list}}.dump();
    };
    // The strings count as the pages count them: "é" is one unit, "𝄞" two.
    struct Case {
        std::size_t entries;
        std::string arg;
        bool taken;
    };
    // An entry costs the 3 characters of "log", its argument and 1 more. With a limit of 8192 the
    // longest argument has 8188 characters: 3 + 8188 + 1 = 8192.
    const std::string at_entry_limit(limit::entry_chars - 3 - 1, 'x');
    // In the taken "𝄞" case 8186 letters and 2 units fill the 8188 exactly, although they take
    // 8190 bytes, so counting bytes would refuse it. In the last two cases each entry costs 1000:
    // 65 of them make 65000 and fit into 65536, 66 make 66000 and do not. Both stay far below 200
    // entries, so only the total decides.
    const Case cases[] = {
        {limit::entries, "x", true},
        {limit::entries + 1, "x", false},
        {1, at_entry_limit, true},
        {1, at_entry_limit + "x", false},
        {1, std::string(limit::entry_chars - 3 - 1 - 2, 'x') + "\xF0\x9D\x84\x9E", true},
        {1, std::string(limit::entry_chars - 3 - 1 - 1, 'x') + "\xF0\x9D\x84\x9E", false},
        {limit::batch_chars / 1000, std::string(1000 - 4, 'x'), true},
        {limit::batch_chars / 1000 + 1, std::string(1000 - 4, 'x'), false},
    };
    // The result is dereferenced unchecked because a batch over a limit still yields a message. On
    // failure the argument's size is printed, not its thousands of characters.
    for (const auto& c : cases)
        EXPECT_EQ(!parse_host_page_message(batch_of(c.entries, c.arg))->batch.is_null(), c.taken) << c.entries << " of " << c.arg.size();
}

// The second text is not even JSON, yet it is answered as a console message, where a short text
// that is not JSON gives none. The length therefore has to be judged before parsing.
TEST(PreviewHostPageMessage, AnswersATextLongerThanAnyBatchAsARefusedBatch) {
    // The bridge waits for its batch to be taken: one refused unread is answered too.
    const std::string huge(1 << 20, 'x');
    const Json batch = {{"type", "console"}, {"generation", 1}, {"entries", {{{"method", "log"}, {"args", {huge}}}}}};
    for (const auto& text : {batch.dump(), huge}) {
        auto message = parse_host_page_message(text);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type, HostPageMessage::Type::Console);
        EXPECT_TRUE(message->batch.is_null());
    }
}

TEST(PreviewUtf16Length, CountsCodeUnits) {
    // The results differ from the byte counts: three bytes of "\xE2\x80\xA6" are one unit, and
    // four bytes of an emoji are two, so "a", the emoji and "b" make 1 + 2 + 1 = 4. The last
    // literal is split because "b" is a hex digit and would otherwise join the escape before it.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0}, {"abc", 3}, {"\xC3\xA9", 1}, {"\xE2\x80\xA6", 1}, {"\xF0\x9D\x84\x9E", 2}, {"a\xF0\x9F\x98\x80" "b", 4},
    };
    for (const auto& [text, units] : cases) EXPECT_EQ(utf16_length(text), units) << text;
}

// The bound is 128 units below the entry limit, 8192 - 128 = 8064, which leaves room for the rest
// of the entry. A text of exactly that length comes back unchanged.
TEST(PreviewDialogLineText, KeepsAShortTextAndCutsALongOneWithinTheEntryBound) {
    namespace limit = shell::preview::protocol::limit;
    EXPECT_EQ(dialog_line_text(""), "");
    const std::string fits(limit::entry_chars - 128, 'x');
    EXPECT_EQ(dialog_line_text(fits), fits);
    // Each case: a long text of one character repeated, and how many characters it has in all.
    struct Case {
        std::string unit;
        std::size_t count;
    };
    // The cases cover a very long text, characters of two and of four bytes, and a text only one
    // unit too long. That last one loses far more than one unit, because the note about the cut
    // has to fit as well: of 8065 units at least 23 must go.
    const Case cases[] = {{"x", 32u << 20}, {"\u00e9", 100000}, {"\U0001F600", 20000}, {"x", limit::entry_chars - 127}};
    for (const auto& c : cases) {
        std::string text;
        for (std::size_t i = 0; i < c.count; ++i) text += c.unit;
        const std::string line = dialog_line_text(text);
        const std::size_t units = utf16_length(text);
        EXPECT_LE(utf16_length(line), limit::entry_chars - 128) << c.unit;
        // Searches from the end, since the note is the last thing in the line.
        auto mark = line.rfind("\u2026 [");
        ASSERT_NE(mark, std::string::npos) << c.unit;
        const std::string kept = line.substr(0, mark);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << "a prefix of the text, whole characters: " << c.unit;
        // All characters of a case have the same size, so a remainder would mean that the cut went
        // through the middle of one.
        EXPECT_EQ(kept.size() % c.unit.size(), 0u) << c.unit;
        // The number in the note counts UTF-16 units, not visible characters: a dropped emoji adds
        // 2. Together with the units kept it has to give the length of the full text.
        EXPECT_EQ(line.substr(mark), "\u2026 [" + std::to_string(units - utf16_length(kept)) + " more characters]") << c.unit;
    }
}

// The script is the given function, called at once with a single JSON argument. The names are
// written out here, so renaming one on the native side alone makes this test fail.
TEST(PreviewBridgeScript, CallsTheBridgeWithWhatItSpeaks) {
    auto script = bridge_script("(function (p) {})");
    ASSERT_TRUE(script.starts_with("(function (p) {})("));
    // Takes the JSON between the first ")(" and the last ");". The first search is exact because
    // the ")" after "p" is followed by a space, so the earliest match is the call itself.
    auto spoken = Json::parse(script.substr(script.find(")(") + 2, script.rfind(");") - script.find(")(") - 2));
    EXPECT_EQ(spoken["hostPage"], "quillpane-preview://frame/");
    EXPECT_EQ(spoken["inbox"], "inbox");
    EXPECT_EQ(spoken["handler"], "quillpanePreview");
    EXPECT_EQ(spoken["consoleType"], "quorvell-console");
    // Each message of the host page's channel by its name.
    EXPECT_EQ(spoken["toPage"], (Json{{"show", "show"}, {"prepare", "prepare"}, {"style", "style"}, {"dialog", "dialog"},
                                      {"taken", "taken"}, {"ping", "ping"}}));
    EXPECT_EQ(spoken["fromPage"], (Json{{"ready", "ready"}, {"shown", "shown"}, {"pong", "pong"}, {"resend", "resend"},
                                        {"console", "console"}}));
    // Literal numbers pin what the page is told, whereas the batch tests above follow the
    // constants.
    EXPECT_EQ(spoken["limits"], (Json{{"entries", 200}, {"entryChars", 8192}, {"batchChars", 65536}}));
}

// Times are passed in, so the test needs no real clock. A suspicion comes 1000 ms after the
// unanswered ping and the end 6000 ms after it; both count from the ping, not from each other.
TEST(PreviewWatchdog, PingsThenSuspectsThenEndsAPageThatStopsAnswering) {
    Watchdog dog;
    EXPECT_EQ(dog.tick(0), Watchdog::Action::None);  // no document, nothing to watch
    dog.start();
    struct Step {
        std::int64_t at;
        Watchdog::Action expected;
    };
    // A page that answers every ping is pinged on every tick and never suspected.
    EXPECT_EQ(dog.tick(0), Watchdog::Action::Ping);
    // The return value tells whether the page was suspect, not whether a ping was open, so an
    // answer in good time gives false.
    EXPECT_FALSE(dog.answered());
    EXPECT_EQ(dog.tick(500), Watchdog::Action::Ping);
    // Then it stops answering.
    const Step steps[] = {{1000, Watchdog::Action::None},    {1499, Watchdog::Action::None},
                          {1500, Watchdog::Action::Suspect}, {2000, Watchdog::Action::None},
                          {6499, Watchdog::Action::None},    {6500, Watchdog::Action::End}};
    for (const auto& step : steps) EXPECT_EQ(dog.tick(step.at), step.expected) << step.at;
    // Reporting the end also stops the watchdog, so it cannot ask for the same page to be ended
    // twice.
    EXPECT_FALSE(dog.running());
    EXPECT_EQ(dog.tick(7000), Watchdog::Action::None);
}

TEST(PreviewWatchdog, ASuspectPageThatAnswersAgainIsCleared) {
    Watchdog dog;
    dog.start();
    EXPECT_EQ(dog.tick(0), Watchdog::Action::Ping);
    EXPECT_EQ(dog.tick(1200), Watchdog::Action::Suspect);
    EXPECT_TRUE(dog.answered());   // it was suspect
    EXPECT_FALSE(dog.answered());  // and no longer is
    // The answer restarts the cycle: a new ping goes out, and waiting counts from 1300. At 5000
    // that is 3700 ms, enough for a suspicion but not for an end.
    EXPECT_EQ(dog.tick(1300), Watchdog::Action::Ping);
    EXPECT_EQ(dog.tick(5000), Watchdog::Action::Suspect);
    dog.stop();
    // By now 7700 ms have passed since the ping, beyond the 6000 that would end the page, so only
    // the stop explains the silence.
    EXPECT_EQ(dog.tick(9000), Watchdog::Action::None);
}

// The two functions have to change together: a new reason needs a name that reads back as itself.
// An unknown name gives no value instead of a default reason.
TEST(PreviewEndReason, RoundTripsThroughItsName) {
    for (auto reason : {EndReason::Unresponsive, EndReason::Crashed, EndReason::Memory})
        EXPECT_EQ(reason_from_name(reason_name(reason)), reason);
    EXPECT_FALSE(reason_from_name("bored"));
}
