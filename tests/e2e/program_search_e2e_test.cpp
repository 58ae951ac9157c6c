// The program search as both programs meet it: kitcheck's judgement of a kit whose program
// exec starts but whose script cannot run, held to the launcher's run of the same kit.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_harness.h"
#include "tests/json_reader.h"

using namespace e2e;

namespace {

class ProgramSearchE2E : public HostTest {};

// A script saved with CR LF whose #! line names env and a shell: exec starts env, which
// finds no "sh\r" and ends with 127. kitcheck says so as an error, and the run agrees.
TEST_F(ProgramSearchE2E, CrLfScriptStartedThroughEnv) {
  if (host_.wine) GTEST_SKIP() << "exec's rules: POSIX only";
  Kit kit(host_);
  WriteFile(kit.dir() + "/install.sh", "#!/usr/bin/env sh\r\necho installed\r\n");
  std::filesystem::permissions(kit.dir() + "/install.sh", std::filesystem::perms::owner_all);
  kit.WriteIni("[" + host_.platform + "]\nlaunchercmd=install.sh\n");
  const std::string kitcheck = host_.launcher.substr(0, host_.launcher.rfind('/') + 1) + "kitcheck";
  std::vector<std::string> argv = {kitcheck, "--json", kit.launcher()};
  for (const std::string& a : kit.LogArgs()) argv.push_back(a);
  Process judge(argv, kit.caller(), kit.BaseEnv());
  EXPECT_EQ(judge.Wait(), 1) << judge.out();
  json::Value doc;
  std::string error;
  ASSERT_TRUE(json::Reader(judge.out()).Parse(&doc, &error)) << error;
  ASSERT_EQ(doc["findings"].items.size(), 1u) << judge.out();
  EXPECT_EQ(doc["findings"][0]["code"].text, "program-not-executable");
  EXPECT_NE(doc["findings"][0]["fix"].text.find("dos2unix"), std::string::npos);
  EXPECT_EQ(doc["child"]["program"].text, "install.sh");

  Outcome o = kit.Run(kit.LogArgs());
  EXPECT_EQ(o.status, 127) << "env starts and finds no \"sh\\r\"";
}

}  // namespace
