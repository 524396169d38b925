// The control page as compiled in, run in headless Chromium with its WebSocket faked
// (page_harness/): the page's safety rules and its commands, one result per scenario.
// Chromium runs on virtual time, so the page's timers cost no real time.
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "web/web_messages.h"

namespace {

namespace fs = std::filesystem;

// Looks for an executable named chromium in each PATH directory in order, using /usr/bin when PATH
// is unset; an empty result means none was found.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin" : path;
  // The <= lets the segment after a trailing colon be tried too; an empty segment becomes
  // "/chromium".
  for (std::size_t start = 0; start <= dirs.size();) {
    // With no more colons, find gives npos, so min takes the rest of the string as the last
    // directory.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/chromium";
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string ReadResource(const char* name) {
  // Reads the page as compiled into the Qt resources under :/web/; a resource that cannot be
  // opened gives an empty string.
  QFile file(QStringLiteral(":/web/") + QString::fromUtf8(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The fake socket goes in before the page's script, the scenarios after it.
bool WriteHarness(const fs::path& dir) {
  // A page without this exact tag gets no harness, and the run then yields no output.
  std::string html = ReadResource("index.html");
  const std::string app = R"(<script src="app.js" defer></script>)";
  const std::size_t at = html.find(app);
  if (at == std::string::npos) {
    return false;
  }
  // fake_socket.js is not deferred, so it runs while the page is parsed, before the deferred
  // app.js; deferred scripts run in document order, so scenarios.js follows app.js.
  html.replace(at, app.size(),
               R"(<script src="fake_socket.js"></script>)" + app +
                   R"(<script src="scenarios.js" defer></script>)");
  WriteFile(dir / "index.html", html);
  for (const char* name : {"app.js", "style.css", "icon.svg"}) {
    WriteFile(dir / name, ReadResource(name));
  }
  for (const char* name : {"fake_socket.js", "scenarios.js"}) {
    // The harness scripts come from the directory named by QUILLON_PAGE_HARNESS_DIR at build time.
    WriteFile(dir / name, ReadFile(fs::path(QUILLON_PAGE_HARNESS_DIR) / name));
  }
  return true;
}

struct Run {
  std::string chromium;
  std::string output;  // the page's DOM after the scenarios
};

const Run& RunOnce() {
  // A function-local static, so Chromium runs once and every test below reads the same output;
  // without chromium the output stays empty and the tests skip.
  static const Run run = [] {
    Run r{FindChromium(), {}};
    if (r.chromium.empty()) {
      return r;
    }
    std::string pattern = (fs::temp_directory_path() / "quillon-page-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; if it or the harness fails, output stays empty and
    // each scenario fails on the missing DONE marker.
    if (::mkdtemp(pattern.data()) == nullptr || !WriteHarness(pattern)) {
      return r;
    }
    // timeout bounds the real run at 300 seconds; the virtual time budget lets page timers advance
    // 600000 ms without real waiting; --dump-dom writes the final DOM to standard output, which is
    // read through the pipe; the profile lives inside the temporary directory.
    const std::string command =
        "timeout 300 " + r.chromium +
        " --headless --no-sandbox --disable-gpu --disable-background-networking"
        " --disable-component-update --disable-sync --no-first-run --user-data-dir=" +
        pattern + "/profile --dump-dom --virtual-time-budget=600000 file://" + pattern +
        "/index.html 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        r.output.append(buffer, n);
      }
      ::pclose(pipe);
    }
    std::error_code ignored;
    // Removal errors are reported into ignored instead of thrown, so cleanup cannot fail a test.
    fs::remove_all(pattern, ignored);
    return r;
  }();
  return run;
}

class PageBehaviourTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (RunOnce().chromium.empty()) {
      GTEST_SKIP() << "no chromium on PATH (scripts/setup installs it)";
    }
  }
};

TEST_P(PageBehaviourTest, ScenarioPasses) {
  const std::string& out = RunOnce().output;
  // DONE shows the scenarios script reached its end; without it no per-scenario result is checked.
  ASSERT_NE(out.find("\nDONE\n"), std::string::npos) << "the scenarios did not finish:\n" << out;
  const std::string name = GetParam();
  const std::size_t fail = out.find("FAIL " + name + ":");
  // gtest builds the message only when the expectation fails, so substr is reached only with a
  // found position and prints that FAIL line.
  EXPECT_EQ(fail, std::string::npos) << out.substr(fail, out.find('\n', fail) - fail);
  // A PASS line proves the scenario ran; a name absent from the output fails here.
  EXPECT_NE(out.find("PASS " + name + "\n"), std::string::npos) << name << " did not run";
}

// Every scenario of page_harness/scenarios.js: one that stops running fails here.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, PageBehaviourTest,
    ::testing::Values("load_sends_nothing", "hold_sends_alive_every_100_ms", "pointerup_ends",
                      "pointercancel_ends", "pointerleave_ends", "lostpointercapture_ends",
                      "sliding_off_ends", "window_blur_ends", "hidden_page_ends",
                      "another_pointer_does_not_end_the_hold", "reconnect_never_resends_a_held_jog",
                      "nothing_is_sent_or_queued_while_disconnected",
                      "escape_stops_and_forgets_the_hold", "escape_stops_in_a_field_too",
                      "space_stops_on_buttons_and_the_speed_bar", "space_types_in_the_target_field",
                      "arrows_jog_while_held", "arrows_leave_fields_and_shortcuts_alone",
                      "enter_held_on_a_jog_button", "stop_all_on_press",
                      "speed_sends_its_step_and_keeps_it", "goto_sends_only_whole_degrees_in_range",
                      "state_is_shown", "notices_are_text_and_dismissable",
                      "hostile_messages_are_ignored", "reconnect_backs_off",
                      "coming_back_to_the_page_reconnects_at_once", "no_page_errors"),
    [](const auto& info) { return std::string(info.param); });

// What the page sends is what the server reads: every frame any scenario made the
// page send is a command the parser accepts.
TEST(PageFramesTest, EveryFrameThePageSentParses) {
  if (RunOnce().chromium.empty()) {
    GTEST_SKIP() << "no chromium on PATH (scripts/setup installs it)";
  }
  const std::string& out = RunOnce().output;
  // The page lists each frame it sent on its own line in this element, closed by END.
  const std::string open = "<pre id=\"harness-frames\">\n";
  const std::size_t begin = out.find(open);
  const std::size_t end = out.find("\nEND\n", begin);
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << out;
  int frames = 0;
  // Each line up to END is one frame; the parser must accept it, and its reason is printed when it
  // does not.
  for (std::size_t at = begin + open.size(); at < end;) {
    const std::size_t eol = std::min(out.find('\n', at), end);
    const std::string frame = out.substr(at, eol - at);
    const auto parsed = quillon::web::ParseCommand(frame);
    EXPECT_TRUE(parsed.command.has_value()) << frame << ": " << parsed.reason;
    ++frames;
    at = eol + 1;
  }
  // jog, release, alive, stopAll, speed, goto and gotoStop, over both axes
  EXPECT_GE(frames, 12);
}

}  // namespace
