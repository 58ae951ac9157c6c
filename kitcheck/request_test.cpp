// What the request's own options change in a check: findings excluded, and the code page
// the Windows rules are judged by.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "env/host_env.h"
#include "env/mbcs.h"
#include "guard/mutex_obj.h"
#include "kitcheck/output.h"
#include "kitcheck/report.h"
#include "tests/support/guard_test_support.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using HostRules::Os;
using KitCheck::Report;

namespace {

class KitCheckRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "kit");
    for (const char* p : {"prog", "prog.exe"}) {
      // What each host's programs start with.
      testing_support::WriteFile(Kit(p), std::string(p).find(".exe") != std::string::npos ? "MZ" : "\x7f" "ELF");
      fs::permissions(Kit(p), fs::perms::owner_all);
    }
  }
  std::string Kit(const std::string& name) const { return dir_ / "kit" + Host::kSep + name; }

  // Checks the kit's setup_console with setup.ini holding [default] and the lines given,
  // its program the kit's prog by its full path.
  Report Check(KitCheck::Request request, const std::string& lines) {
    testing_support::WriteFile(Kit("setup.ini"), "[default]\nlaunchercmd=" + Kit("prog") + "\n" + lines);
    request.launcher = Kit("setup_console");
    return KitCheck::Check(request);
  }

  static std::set<std::string> Codes(const Report& r) {
    std::set<std::string> codes;
    for (const KitCheck::Finding& f : r.findings) codes.insert(f.code);
    return codes;
  }

  guard_test::PrivateLockFolder locks_;
  testing_support::TempDir dir_;
};

// Excluded findings are neither shown nor counted; a child that cannot start still ends
// with 2, whatever is excluded.
TEST_F(KitCheckRequest, ExcludedFindingsNeitherShowNorCount) {
  const std::string uninstall = "AddtlArgs_1=-jar\nAddtlArgs_2=tools/Uninstall.jar\n";
  KitCheck::Request request;
  Report r = Check(request, uninstall);
  EXPECT_EQ(Codes(r), (std::set<std::string>{"uninstall-run", "uninstall-relative"})) << KitCheck::TextReport(r);
  EXPECT_EQ(r.exitCode, 1);

  request.exclude = {"uninstall-run"};
  r = Check(request, uninstall);
  EXPECT_EQ(Codes(r), (std::set<std::string>{"uninstall-relative"}));
  EXPECT_EQ(r.exitCode, 1);

  request.exclude = {"uninstall-relative", "uninstall-run"};
  r = Check(request, uninstall);
  EXPECT_TRUE(r.findings.empty()) << KitCheck::TextReport(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.runWay, "detached");

  request.exclude = {"program-not-found"};
  testing_support::WriteFile(Kit("setup.ini"), "[default]\nlaunchercmd=missing/prog\n");
  request.launcher = Kit("setup_console");
  r = KitCheck::Check(request);
  EXPECT_TRUE(r.findings.empty()) << KitCheck::TextReport(r);
  EXPECT_EQ(r.exitCode, 2);
}

// Judged by the Windows rules, the code page decides which bytes start a double-byte
// character: the identity's second byte is a capital letter only outside one, so only
// there is it lowered in the mutex name; and it decides whether text means what was written.
TEST_F(KitCheckRequest, TheCodePageDecidesDoubleByteIdentitiesAndNonAsciiText) {
  const std::string katakanaA = "\x83\x41";  // "ア" in code page 932
  const std::string lines = "id=kit" + katakanaA + "\nnorunwith_display_kit" + katakanaA +
                            "=Kit\nJavaArgs_1=-Dname=Z\xc3\xbcrich\n";
  const struct {
    int codePage;  // 0: not given
    int judged;
    std::string mutexTail;
    bool nonAscii;
  } cases[] = {
      {932, 932, "kit" + katakanaA, true},
      {1252, 1252, "kit\x83\x61", true},
      {65001, 65001, "kit\x83\x61", true},  // the identity is no UTF-8; the value is
      {0, HostRules::Built() == Os::kWindows ? Host::AnsiCodePage() : 1252, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    KitCheck::Request request;
    request.host = Os::kWindows;
    request.codePage = c.codePage;
    const Report r = Check(request, lines);
    EXPECT_EQ(r.codePage, c.judged);
    if (!c.mutexTail.empty()) {
      EXPECT_EQ(r.ownMutex, std::string(ExclusionPrefix) + c.mutexTail);
    }
    EXPECT_EQ(Codes(r).count("non-ascii"), c.nonAscii ? 1u : 0u) << KitCheck::TextReport(r);
    EXPECT_NE(KitCheck::JsonReport(r).find("\"codePage\": " + std::to_string(c.judged)), std::string::npos);
  }
  // The choice ends with the check.
  EXPECT_EQ(Mbcs::Active(), [] {
    Mbcs::LeadTable t{};
    for (int b = 0; b < 256; ++b) t[b] = Host::IsLeadByte(static_cast<unsigned char>(b));
    return t;
  }());

  // Under the POSIX rules no code page counts.
  KitCheck::Request posix;
  posix.host = Os::kPosix;
  posix.codePage = 932;
  const Report r = Check(posix, lines);
  EXPECT_EQ(r.codePage, 0);
  EXPECT_EQ(r.ownMutex, std::string(ExclusionPrefix) + "kit\x83\x61");
  EXPECT_EQ(Codes(r).count("non-ascii"), 0u);
}

// A file saved as UTF-16 is converted to the code page: characters it has are read as
// written, only those it lacks are lost.
TEST_F(KitCheckRequest, AFileSavedAsUtf16LosesOnlyWhatTheCodePageLacks) {
  auto utf16 = [](const std::string& ascii, const std::u16string& more) {
    std::u16string text(ascii.begin(), ascii.end());
    text += more + u"\r\n";
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  };
  const struct {
    std::u16string value;
    bool lost;
  } cases[] = {{u"Z\u00fcrich", false}, {u"\u0141\u00f3d\u017a", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lost);
    testing_support::WriteFile(Kit("setup.ini"),
                               utf16("[default]\r\nlaunchercmd=" + Kit("prog") + "\r\nMainClass=", c.value));
    KitCheck::Request request;
    request.host = Os::kWindows;
    request.codePage = 1252;
    request.launcher = Kit("setup_console");
    const Report r = KitCheck::Check(request);
    EXPECT_EQ(Codes(r).count("non-ascii"), c.lost ? 1u : 0u) << KitCheck::TextReport(r);
  }
}

}  // namespace
