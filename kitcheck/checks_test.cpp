#include <gtest/gtest.h>

#include <set>

#include "kitcheck/checks.h"
#include "kitcheck/codes.h"

namespace {

using KitCheck::Report;
using KitCheck::Rule;

const Rule* RuleOf(const std::string& code) {
  for (const Rule& r : KitCheck::Rules()) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

// One row of the table, run alone on a kit read from its text: only its own findings,
// each with the row's code, severity and fix.
TEST(KitCheckRules, OneRuleRunsAlone) {
  KitCheck::KitFile kit;
  kit.path = "/kit/setup.ini";
  kit.bytes = "stray=1\n[wx6]\nMainClass=A\nlaunchcmd=x\nmainclass=B\n[wx7]\nx=1\n";
  kit.doc = Ini::Parse(kit.bytes);
  Report report;
  report.propertiesFound = true;
  report.section = "wx6";
  KitCheck::Recorder recorder(HostRules::Os::kPosix, "wx6");

  const Rule* rule = RuleOf("duplicate-key");
  ASSERT_NE(rule, nullptr);
  KitCheck::RunRule(*rule, report, recorder, kit);
  ASSERT_EQ(report.findings.size(), 1u);
  const KitCheck::Finding& f = report.findings[0];
  EXPECT_EQ(f.code, "duplicate-key");
  EXPECT_EQ(f.severity, "warning");
  EXPECT_EQ(f.key, "mainclass");
  EXPECT_EQ(f.line, 5u);
  EXPECT_EQ(f.fix, "remove one of them");

  // The whole table finds the others too.
  Report all = report;
  all.findings.clear();
  KitCheck::Judge(all, recorder, kit);
  std::set<std::string> codes;
  for (const KitCheck::Finding& g : all.findings) codes.insert(g.code);
  EXPECT_EQ(codes, (std::set<std::string>{"duplicate-key", "unknown-key", "unknown-section"}));
}

// Every row names a code of the guide's table, with its severity there, so that the SARIF
// rules and --exclude know each finding; and every code there has a row.
TEST(KitCheckRules, RowsAndTheTableOfCodesAgree) {
  std::set<std::string> rows;
  for (const Rule& r : KitCheck::Rules()) {
    const KitCheck::CodeInfo* code = KitCheck::FindCode(r.code);
    ASSERT_NE(code, nullptr) << r.code;
    if (std::string(r.code) != "uninstall-run") {
      EXPECT_STREQ(r.severity, code->severity) << r.code;
    }
    rows.insert(r.code);
  }
  std::size_t count = 0;
  const KitCheck::CodeInfo* codes = KitCheck::Codes(&count);
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(rows.count(codes[i].code), 1u) << codes[i].code;
}

}  // namespace
