// Setting look-up: overrides from the command text, the file, placeholder substitution.
#include <gtest/gtest.h>

#include "config/data_control.h"
#include "tests/support/config_test_fixture.h"

using testing_support::LogCapture;

namespace {

using SettingLookup = ConfigTest;

TEST_F(SettingLookup, OverridesCutAndOverridesNeverFound) {
  const std::string file = Write("app.ini",
                                 "[properties]\nA=a\n"
                                 "[win]\nlaunchercmd=file.exe\nstartdir=C:\\file\nClasspath=file.jar\n"
                                 "MainClass=file.Main\nJavaArgs_1=-Dfile\nlauncherargs=<A>\n");
  struct Case {
    std::string command;
    std::string key;
    std::string want;
    std::string commandLineAfter;
  } cases[] = {
      {"-launchercmd C:\\j\\bin\\javaw.exe app ", "launchercmd", "C:\\j\\bin\\javaw.exe", "app"},
      {"-LAUNCHERCMD x.exe ", "launchercmd", "x.exe", ""},
      // Only keys written wholly in lower case can be overridden.
      {"-Classpath x.jar ", "Classpath", "file.jar", "-Classpath x.jar "},
      {"-mainclass x.Main ", "MainClass", "file.Main", "-mainclass x.Main "},
      {"-javaargs_1 -Dx ", "JavaArgs_1", "-Dfile", "-javaargs_1 -Dx "},
      // An empty override lets the file decide; the option is gone all the same.
      {"app -startdir ", "startdir", "C:\\file", "app"},
      // An override is returned as given; the file's value has its placeholders replaced.
      {"-launcherargs <A> ", "launcherargs", "<A>", ""},
      {"", "launcherargs", "a", ""},
      // An override after a quoted value cut from the start of the text.
      {"-templocation \"T\" -startdir C:\\x ", "startdir", "C:\\x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " / " + c.key);
    DataControl d(c.command);
    ASSERT_TRUE(d.GetProperties(file));
    EXPECT_EQ(d.GetSetting("win", c.key, file), c.want);
    EXPECT_EQ(d.GetCommandLine(), c.commandLineAfter);
  }
}

TEST_F(SettingLookup, PresentButEmptyStaysOneBlank) {
  const std::string file = Write("app.ini", "[win]\nstartdir=\n");
  DataControl d("");
  EXPECT_EQ(d.GetSetting("win", "startdir", file), " ");
  EXPECT_EQ(d.GetSetting("win", "launchercmd", file), "");
}

TEST_F(SettingLookup, NumberedSeries) {
  struct Case {
    std::string lines;
    std::string want;
  } cases[] = {
      {"[win]\nJavaArgs_1=a\nJavaArgs_2=b\nJavaArgs_4=d\n", "a b "},
      {"[win]\nJavaArgs_2=b\n", ""},
      {"[win]\nJavaArgs_1=\nJavaArgs_2=-Xmx512m\n", "  -Xmx512m "},
      // Members are looked up one by one, each with its own fall-back.
      {"[win]\nJavaArgs_1=a\n[default]\nJavaArgs_1=x\nJavaArgs_2=b\n", "a b "},
      {"[win]\nJavaArgs_01=a\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string file = Write("app.ini", c.lines);
    DataControl d("");
    EXPECT_EQ(d.JoinNumberedSettings("win", "JavaArgs_", file), c.want);
  }
}

TEST_F(SettingLookup, SeriesGoesOnPastNineHundredNinetyNine) {
  std::string text = "[win]\n";
  for (int i = 1; i <= 1001; ++i) text += "AddtlArgs_" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  const std::string file = Write("app.ini", text);
  DataControl d("");
  EXPECT_EQ(d.GetNumberedSetting("win", "AddtlArgs_", 1000, file), "1000");
  const std::string joined = d.JoinNumberedSettings("win", "AddtlArgs_", file);
  EXPECT_EQ(joined.substr(0, 6), "1 2 3 ");
  EXPECT_EQ(joined.substr(joined.size() - 15), " 999 1000 1001 ");
}

TEST_F(SettingLookup, PlaceholderSubstitutionOrder) {
  struct Case {
    std::string properties;
    std::string text;
    std::string want;
  } cases[] = {
      // One pass in list order: a value may name entries that come after its own.
      {"A=<B>x\nB=y\n", "<A>", "yx"},
      {"B=y\nA=<B>x\n", "<A>", "<B>x"},
      {"B=y\n", "<B>-<B>", "y-y"},
      {"A=<A><A>\n", "<A>", "<A><A>"},
      {"A=1\n", "<a> <> <C> <A", "<a> <> <C> <A"},
      // The built-in entries come last and can be used by every value.
      {"MASTERPROP=absent.ini\nD=<WORKINGDIR>\n", "<workingdir><D>", "<workingdir>" + EnvCalls::GetCurrentDir()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties + " / " + c.text);
    DataControl d("");
    ASSERT_TRUE(d.GetProperties(Write("app.ini", "[properties]\n" + c.properties)));
    EXPECT_EQ(d.ExpandProperties(c.text), c.want);
  }
  DataControl empty("");
  EXPECT_EQ(empty.ExpandProperties("<A>"), "<A>");
}

// "a=<b><b>", "b=<c><c>", ... as lines of section "properties".
std::string DoublingLines(int lines) {
  const std::string names = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text;
  for (int i = 0; i < lines; ++i) text += names.substr(i, 1) + "=<" + names.substr(i + 1, 1) + "><" + names.substr(i + 1, 1) + ">\n";
  return text;
}

TEST_F(SettingLookup, RunawayExpansionIsStoppedAndNamedOnce) {
  // Forty doubling lines would grow to 3 * 2^40 bytes.
  const std::string file = Write("app.ini", "[properties]\n" + DoublingLines(40) +
                                                "[win]\nlaunchercmd=<a>\nstartdir=<b>\nMainClass=M\n");
  DataControl d("");
  ASSERT_TRUE(d.GetProperties(file));
  LogCapture log;
  EXPECT_EQ(d.GetSetting("win", "launchercmd", file), "") << "nothing of a text that passed the limit";
  EXPECT_EQ(d.ExpansionOverflow(), "s");
  EXPECT_EQ(d.GetSetting("win", "startdir", file), "");
  EXPECT_EQ(d.ExpansionOverflow(), "s") << "the first one is kept";
  EXPECT_EQ(d.GetSetting("win", "MainClass", file), "M");
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"ERROR: DataControl::ExpandProperties=" + ExpansionLimitText("s")}));
}

TEST_F(SettingLookup, SeriesStopsWhenItsJoinedTextWouldPassTheLimit) {
  // Each member expands to 3 * 2^17 bytes (384 KiB): the third passes 1 MiB.
  std::string text = "[properties]\n" + DoublingLines(17) + "[win]\n";
  for (int i = 1; i <= 40; ++i) text += "AddtlArgs_" + std::to_string(i) + "=<a>\n";
  const std::string file = Write("app.ini", text);
  DataControl d("");
  ASSERT_TRUE(d.GetProperties(file));
  LogCapture log;
  EXPECT_EQ(d.GetSetting("win", "AddtlArgs_2", file).size(), std::size_t(3) << 17) << "members stay within";
  EXPECT_EQ(d.JoinNumberedSettings("win", "AddtlArgs_", file), "");
  EXPECT_EQ(d.ExpansionOverflow(), "AddtlArgs_3");
  EXPECT_EQ(log.Entries(),
            (std::vector<std::string>{"ERROR: DataControl::JoinNumberedSettings=" + ExpansionLimitText("AddtlArgs_3")}));
}

}  // namespace
