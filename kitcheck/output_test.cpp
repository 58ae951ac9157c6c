// The formats for other tools: where each finding is said to be, and the shape of the SARIF
// log that code-scanning tools read.
#include "kitcheck/output.h"

#include <gtest/gtest.h>

#include "kitcheck/codes.h"
#include "tests/json_reader.h"

namespace {

// A kit's report with a finding of each kind of place: a line of the properties file, the
// file without a line, an argument; an info, and two findings merged.
KitCheck::Report Sample() {
  KitCheck::Report r;
  r.launcher.value = "/work/build/kit/setup_console";
  r.propertiesFile.value = "/work/build/kit/setup.ini";
  // The paths as the user typed them, different from the resolved ones above, so that the tests
  // can see which of the two a format prints.
  r.launcherGiven = "build/kit/setup_console";
  r.propertiesGiven = "build/kit/setup.ini";
  // Appends to r, which it captures by reference. Section and key stay unset, as the formats
  // tested here do not print them.
  auto add = [&](const char* code, const char* severity, const char* message, const std::string& file,
                 std::size_t line, const char* argument, const char* fix, std::size_t count = 1) {
    KitCheck::Finding f;
    f.code = code;
    f.severity = severity;
    f.message = message;
    f.file = file;
    f.line = line;
    f.argument = argument;
    f.fix = fix;
    f.count = count;
    r.findings.push_back(f);
  };
  // The message holds a percent sign, a comma and a colon on purpose: in GitHub's data just the
  // percent sign is escaped.
  add("unknown-key", "warning", "launchcmd in [wx6] is never read, 100% sure: see", r.propertiesFile.value, 5, "",
      "rename it launchercmd");
  add("program-not-found", "error", "The command line names no program.", r.propertiesFile.value, 0, "", "");
  // No file but an argument, so the place becomes the launcher. The quotes and backslashes also
  // test the JSON escaping in SARIF.
  add("option-inside-argument", "warning", "\"-console\" is found inside \"C:\\Acme-Console\\x\".", "", 0,
      "C:\\Acme-Console\\x", "");
  // A count of 2 makes the formats add "(2 times)", and "info" has to turn into "note" or
  // "notice".
  add("uninstall-run", "info", "Runs detached.", r.propertiesFile.value, 3, "", "", 2);
  return r;
}

// Compares the whole output, so the order of findings, the order of count and fix, and the final
// line feed are all fixed by this test.
TEST(KitcheckFormats, GccNamesFileLineAndCodeOrTheLauncher) {
  EXPECT_EQ(KitCheck::GccReport(Sample()),
            "build/kit/setup.ini:5:1: warning: launchcmd in [wx6] is never read, 100% sure: see "
            "(fix: rename it launchercmd) [unknown-key]\n"
            "build/kit/setup.ini: error: The command line names no program. [program-not-found]\n"
            "build/kit/setup_console: warning: \"-console\" is found inside \"C:\\Acme-Console\\x\". "
            "[option-inside-argument]\n"
            "build/kit/setup.ini:3:1: note: Runs detached. (2 times) [uninstall-run]\n");
}

TEST(KitcheckFormats, GithubWorkflowCommandsEscapeTheirText) {
  EXPECT_EQ(KitCheck::GithubReport(Sample()),
            "::warning file=build/kit/setup.ini,line=5,title=unknown-key::launchcmd in [wx6] is never read, "
            "100%25 sure: see (fix: rename it launchercmd)\n"
            "::error file=build/kit/setup.ini,title=program-not-found::The command line names no program.\n"
            "::warning file=build/kit/setup_console,title=option-inside-argument::\"-console\" is found inside "
            "\"C:\\Acme-Console\\x\".\n"
            "::notice file=build/kit/setup.ini,line=3,title=uninstall-run::Runs detached. (2 times)\n");
  KitCheck::Report r = Sample();
  // Only the given notation changes; the findings still carry the resolved path, which is how they
  // are matched to it.
  r.propertiesGiven = "C:\\a,b\\setup.ini";
  // The 40 characters reach just past the path, to ",line". Colon and comma inside the path are
  // escaped, while the comma that parts the properties is not, and backslashes stay as they are.
  EXPECT_EQ(KitCheck::GithubReport(r).substr(0, 40), "::warning file=C%3A\\a%2Cb\\setup.ini,line");
}

// Parses the log back instead of comparing text, so indentation may change but the structure that
// readers rely on may not.
TEST(KitcheckFormats, SarifHasARulePerCodeAndALocatedResultPerFinding) {
  const std::string text = KitCheck::SarifReport(Sample(), {"1.2.3", ""});
  json::Value doc;
  std::string error;
  // An assertion and not an expectation, because the checks below would be meaningless on a
  // document that did not parse. The text is printed to show where it broke.
  ASSERT_TRUE(json::Reader(text).Parse(&doc, &error)) << error << "\n" << text;
  EXPECT_EQ(doc["version"].text, "2.1.0");
  EXPECT_FALSE(doc["$schema"].text.empty());
  ASSERT_EQ(doc["runs"].items.size(), 1u);
  const json::Value& run = doc["runs"][0];
  const json::Value& driver = run["tool"]["driver"];
  EXPECT_EQ(driver["name"].text, "kitcheck");
  EXPECT_EQ(driver["version"].text, "1.2.3");
  std::size_t count = 0;
  KitCheck::Codes(&count);
  // Equal to the table's size, which means that the codes used in Sample added no rules of their
  // own.
  ASSERT_EQ(driver["rules"].items.size(), count);
  for (const json::Value& rule : driver["rules"].items) {
    SCOPED_TRACE(rule["id"].text);
    ASSERT_NE(KitCheck::FindCode(rule["id"].text), nullptr);
    EXPECT_FALSE(rule["shortDescription"]["text"].text.empty());
    EXPECT_EQ(rule["help"]["text"].text, "docs/kitcheck.md, section " + rule["id"].text);
    // The tool was given an empty docsUrl, so the member has to be absent, not empty.
    EXPECT_TRUE(rule["helpUri"].IsNull()) << "no absolute address given";
    const std::string level = rule["defaultConfiguration"]["level"].text;
    EXPECT_TRUE(level == "error" || level == "warning" || level == "note") << level;
  }
  // One row for each finding of Sample, in the same order, as results are matched to rows by
  // index.
  const struct {
    const char* rule;
    const char* level;
    const char* uri;
    int line;  // 0: no region
  } want[] = {{"unknown-key", "warning", "build/kit/setup.ini", 5},
              {"program-not-found", "error", "build/kit/setup.ini", 0},
              {"option-inside-argument", "warning", "build/kit/setup_console", 0},
              {"uninstall-run", "note", "build/kit/setup.ini", 3}};
  // Must hold before the loop, which reads four results by index.
  ASSERT_EQ(run["results"].items.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const json::Value& result = run["results"][i];
    SCOPED_TRACE(want[i].rule);
    EXPECT_EQ(result["ruleId"].text, want[i].rule);
    // Follows ruleIndex back into the rules array and expects the same code there, which catches
    // an index that is off by one or taken from another order.
    EXPECT_EQ(driver["rules"][static_cast<std::size_t>(result["ruleIndex"].number)]["id"].text, want[i].rule);
    EXPECT_EQ(result["level"].text, want[i].level);
    EXPECT_FALSE(result["message"]["text"].text.empty());
    ASSERT_EQ(result["locations"].items.size(), 1u);
    const json::Value& at = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(at["artifactLocation"]["uri"].text, want[i].uri);
    if (want[i].line == 0) {
      // A finding without a line must have no region at all; a startLine of 0 would not be valid
      // SARIF.
      EXPECT_TRUE(at["region"].IsNull());
    } else {
      EXPECT_EQ(at["region"]["startLine"].number, want[i].line);
    }
  }
  // The last finding is the one with a count of 2; the number appears here as well as in the
  // message.
  EXPECT_EQ(run["results"][3]["properties"]["count"].number, 2);
}

TEST(KitcheckFormats, SarifLinksRulesOnlyToAnAbsoluteAddressGiven) {
  json::Value doc;
  std::string error;
  ASSERT_TRUE(json::Reader(KitCheck::SarifReport(Sample(), {"1", "https://example.org/kitcheck.html"}))
                  .Parse(&doc, &error));
  const json::Value& rule = doc["runs"][0]["tool"]["driver"]["rules"][0];
  // The link is the given address, "#" and the rule's code. The first rule stands for the rest, as
  // the id is read from the log and not written out here.
  EXPECT_EQ(rule["helpUri"].text, std::string("https://example.org/kitcheck.html#") + rule["id"].text);
}

TEST(KitcheckFormats, SarifUrisOfPaths) {
  KitCheck::Report r = Sample();
  // Keeps the first finding, which lies in the properties file, so its uri is made from
  // propertiesGiven, the field each case sets.
  r.findings.resize(1);
  // The two cases with backslashes depend on the host: on Windows they are a drive path and a
  // share, elsewhere a relative name whose colon and backslashes are written as %3A and %5C.
  const bool windows = HostRules::Built() == HostRules::Os::kWindows;
  // Pairs of a path as given and the URI expected for it. Escaping goes by bytes, so the two bytes
  // C3 BC of one letter become %C3%BC, and "#" becomes %23 because it would otherwise start a
  // fragment.
  const struct {
    std::string given;
    std::string uri;
  } cases[] = {
      {"/tmp/my kit/setup.ini", "file:///tmp/my%20kit/setup.ini"},
      {"kit/Z\xc3\xbc#1.ini", "kit/Z%C3%BC%231.ini"},
      {"C:\\kit\\setup.ini", windows ? "file:///C:/kit/setup.ini" : "C%3A%5Ckit%5Csetup.ini"},
      {"\\\\server\\share\\setup.ini", windows ? "file://server/share/setup.ini" : "%5C%5Cserver%5Cshare%5Csetup.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    r.propertiesGiven = c.given;
    json::Value doc;
    std::string error;
    ASSERT_TRUE(json::Reader(KitCheck::SarifReport(r, {"1", ""})).Parse(&doc, &error)) << error;
    EXPECT_EQ(doc["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].text,
              c.uri);
  }
}

}  // namespace
