// End-to-end: the built kitcheck (kitcheck.exe under Wine) in each of its formats. Every
// format holds the findings of the JSON document, each at its place: the properties file
// and line, or the launcher for a finding about an argument, named as LAUNCHER was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/json_reader.h"

using namespace e2e;

namespace {

class KitcheckFormats : public HostTest {
 protected:
  std::string Kitcheck() const {
    return host_.launcher.substr(0, host_.launcher.find_last_of('/') + 1) + host_.Exe("kitcheck");
  }

  // Runs kitcheck from the kit's caller folder on the kit's launcher named relatively, with
  // an argument that holds two options quoted together and a key the launcher never reads.
  int Run(const Kit& kit, const std::vector<std::string>& options, std::string* out) const {
    std::vector<std::string> argv;
    if (host_.wine) argv = {"/bin/bash", host_.wineRun};
    argv.push_back(Kitcheck());
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(launcherGiven());
    argv.push_back("-nomessage -autorun");
    Process p(argv, kit.caller(), kit.BaseEnv());
    const int status = p.Wait();
    *out = p.out();
    return status;
  }
  std::string launcherGiven() const { return host_.wine ? "..\\kit\\setup_console.exe" : "../kit/setup_console"; }
  std::string iniGiven() const { return host_.wine ? "..\\kit\\setup.ini" : "../kit/setup.ini"; }
};

struct Place {
  std::string file;
  int line;  // 0: none
};

TEST_F(KitcheckFormats, EachFormatHoldsTheFindingsAtTheirPlaces) {
  Kit kit(host_);
  kit.MakeDir("caller");
  kit.WriteChildIni("launchcmd=x\n");
  std::string out;
  ASSERT_EQ(Run(kit, {"--format=json"}, &out), 1) << out;
  json::Value doc;
  std::string error;
  ASSERT_TRUE(json::Reader(out).Parse(&doc, &error)) << error << out;
  const std::vector<json::Value>& findings = doc["findings"].items;
  std::vector<std::string> codes;
  std::vector<Place> places;
  for (const json::Value& f : findings) {
    codes.push_back(f["code"].text);
    places.push_back(f["line"].IsNull() ? Place{launcherGiven(), 0}
                                         : Place{iniGiven(), static_cast<int>(f["line"].number)});
  }
  ASSERT_EQ(codes, (std::vector<std::string>{"option-inside-argument", "unknown-key"})) << out;
  EXPECT_EQ(places[1].line, 3);

  ASSERT_EQ(Run(kit, {"--format", "gcc"}, &out), 1);
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string at = places[i].file + (places[i].line ? ":" + std::to_string(places[i].line) + ":1" : "");
    EXPECT_EQ(lines[i].rfind(at + ": warning: ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].substr(lines[i].size() - codes[i].size() - 3), " [" + codes[i] + "]") << lines[i];
  }

  ASSERT_EQ(Run(kit, {"--format=github"}, &out), 1);
  lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  for (std::size_t i = 0; i < 2; ++i) {
    std::string file = places[i].file;
    const std::string at = "::warning file=" + file +
                           (places[i].line ? ",line=" + std::to_string(places[i].line) : "") + ",title=" + codes[i] +
                           "::" + findings[i]["message"].text;
    EXPECT_EQ(lines[i].rfind(at, 0), 0u) << lines[i] << "\nwant " << at;
  }

  ASSERT_EQ(Run(kit, {"--format", "sarif"}, &out), 1);
  json::Value sarif;
  ASSERT_TRUE(json::Reader(out).Parse(&sarif, &error)) << error << out;
  EXPECT_EQ(sarif["version"].text, "2.1.0");
  EXPECT_FALSE(sarif["$schema"].text.empty());
  const json::Value& run = sarif["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"].text, "kitcheck");
  EXPECT_FALSE(run["tool"]["driver"]["rules"].items.empty());
  ASSERT_EQ(run["results"].items.size(), 2u) << out;
  for (std::size_t i = 0; i < 2; ++i) {
    const json::Value& result = run["results"][i];
    EXPECT_EQ(result["ruleId"].text, codes[i]);
    EXPECT_EQ(result["level"].text, "warning");
    EXPECT_EQ(result["message"]["text"].text.rfind(findings[i]["message"].text, 0), 0u) << "the message, then its fix";
    const json::Value& at = result["locations"][0]["physicalLocation"];
    std::string uri = places[i].file;
    for (char& c : uri) c = c == '\\' ? '/' : c;
    EXPECT_EQ(at["artifactLocation"]["uri"].text, uri);
    EXPECT_EQ(at["region"].IsNull(), places[i].line == 0);
    if (places[i].line) {
      EXPECT_EQ(at["region"]["startLine"].number, places[i].line);
    }
  }

  ASSERT_EQ(Run(kit, {}, &out), 1);
  EXPECT_NE(out.find("Findings"), std::string::npos);

  // Excluded, the findings are gone from every format and the kit passes.
  for (const char* format : {"gcc", "github", "text"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(Run(kit, {"--format", format, "--exclude=unknown-key", "--exclude", "option-inside-argument"}, &out), 0);
    if (std::string(format) != "text") {
      EXPECT_EQ(out, "");
    }
  }
}

// Judged by the Windows rules here and by kitcheck.exe under Wine, one code page gives one
// answer: an identity in Shift-JIS keeps its second byte ("A") under 932 and has it lowered
// under 1252, Wine's own and the default here.
TEST_F(KitcheckFormats, CodePageAsKitcheckExeTakesIt) {
  if (!host_.wine) GTEST_SKIP() << "runs with --host=wine";
  Kit kit(host_);
  kit.MakeDir("caller");
  kit.WriteChildIni("id=kit\x83\x41\nnorunwith_display_kit\x83\x41=Kit\n");
  const HostTools native = NativeTools();
  auto ownMutex = [&](const HostTools& runner, const std::vector<std::string>& options) {
    std::vector<std::string> argv;
    if (runner.wine) argv = {"/bin/bash", runner.wineRun};
    argv.push_back(runner.launcher.substr(0, runner.launcher.find_last_of('/') + 1) + runner.Exe("kitcheck"));
    argv.push_back("--json");
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(runner.wine ? host_.HostPath(kit.launcher()) : kit.launcher());
    Process p(argv, kit.caller(), kit.BaseEnv());
    p.Wait();
    json::Value doc;
    std::string error;
    EXPECT_TRUE(json::Reader(p.out()).Parse(&doc, &error)) << error << p.out() << p.err();
    // The document writes a byte that is no UTF-8 as the Latin-1 character of its number.
    const std::string name = doc["exclusion"]["ownMutex"].text;
    return std::to_string(static_cast<int>(doc["codePage"].number)) + " " + name.substr(name.rfind("kit"));
  };
  std::vector<std::string> windows = {"--host", "windows"};
  if (!host_.platform.empty()) windows.insert(windows.end(), {"--platform", host_.platform});
  const std::string lowered = "kit\xc2\x83" "a", kept = "kit\xc2\x83" "A";
  EXPECT_EQ(ownMutex(host_, {}), "1252 " + lowered);
  EXPECT_EQ(ownMutex(native, windows), "1252 " + lowered);
  EXPECT_EQ(ownMutex(host_, {"--codepage", "932"}), "932 " + kept);
  std::vector<std::string> with932 = windows;
  with932.push_back("--codepage=932");
  EXPECT_EQ(ownMutex(native, with932), "932 " + kept);
}

}  // namespace
