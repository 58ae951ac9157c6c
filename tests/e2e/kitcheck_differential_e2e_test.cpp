// kitcheck against the launcher on random kits: each kit is drawn from the mistakes kit
// authors make (quotes of every kind, backslashes before quotes, blanks in paths, series
// with gaps and leading zeros, keys in the wrong section, placeholders that name nothing
// or name something in another letter case, comments after values, byte-order marks,
// programs that are missing, beside the launcher or relative with a folder, the
// launcher's own options among the arguments, uninstall runs, start folders set and
// missing), judged by kitcheck and then run by the launcher with the echo child. Where
// kitcheck says it checked the child, the status, the run way, the argument vector and the
// working directory it predicts are what the launcher then does.
//
// The draws come from a fixed seed with a modulo of our own (the standard library's
// distributions differ between libraries), so a kit is named by its number and drawn again
// the same way on every machine (each host draws its own kits: Windows paths, POSIX
// scripts): natively the whole set, under Wine (where every start is slow) a sample, also
// judged for Windows from this host. Where kitcheck says it could not look (only ever
// judging for Windows here: another drive, that machine's system folders and PATH), the
// kit is not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "tests/e2e/e2e_harness.h"
#include "tests/json_reader.h"

using namespace e2e;

namespace {

constexpr std::uint32_t kSeed = 31;
constexpr int kNativeKits = 300;
constexpr int kWineKits = 30;

class Draw {
 public:
  explicit Draw(std::uint32_t seed) : gen_(seed) {}
  std::size_t Below(std::size_t n) { return gen_() % n; }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  const std::string& Pick(const std::vector<std::string>& from) { return from[Below(from.size())]; }

 private:
  std::mt19937 gen_;
};

// A drawn kit: its properties file's sections, in the order written, the launcher's
// arguments and the child's exit code.
struct DrawnKit {
  std::string bom;
  bool utf16 = false;         // saved as UTF-16 (little-endian, with its mark)
  bool otherLineEnds = false;  // saved with the other host's line ends
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  std::vector<std::string> args;
  int childExit = 0;

  std::vector<std::string>& Section(const std::string& name) {
    for (auto& s : sections)
      if (s.first == name) return s.second;
    sections.push_back({name, {}});
    return sections.back().second;
  }
  std::string Ini() const {
    std::string text = bom;
    for (const auto& [name, lines] : sections) {
      if (!name.empty()) text += "[" + name + "]\n";
      for (const std::string& l : lines) text += l + "\n";
    }
    return text;
  }
  void Write(const Kit& kit) const {
    const std::string end = kit.host().wine != otherLineEnds ? "\r\n" : "\n";
    std::string bytes;
    for (char c : Ini()) {
      if (c == '\n') bytes += end; else bytes += c;
    }
    if (utf16) {
      std::string wide = "\xFF\xFE";
      for (char c : bytes) wide += std::string(1, c) + '\0';
      bytes = wide;
    }
    WriteFile(kit.dir() + "/setup.ini", bytes);
  }
  std::string Describe() const {
    std::string text = std::string(utf16 ? "(UTF-16) " : "") + (otherLineEnds ? "(other line ends) " : "") +
                       Ini() + "arguments:";
    for (const std::string& a : args) text += " [" + a + "]";
    return text + "\nchild exit " + std::to_string(childExit);
  }
};

// Draws kit number n and lays out its files in the kit's sandbox.
class KitDrawer {
 public:
  KitDrawer(const Kit& kit, int n) : kit_(kit), h_(kit.host()), d_(kSeed * 100003u + static_cast<std::uint32_t>(n)) {}

  DrawnKit Drawn() {
    platform_ = h_.platform;
    other_ = platform_ == "wx6" ? "win" : "wx6";
    if (d_.Chance(8)) k_.bom = "\xEF\xBB\xBF";
    k_.utf16 = k_.bom.empty() && d_.Chance(5);
    k_.otherLineEnds = d_.Chance(10);
    if (d_.Chance(15)) k_.Section("").push_back(d_.Pick({"; a kit", "# a kit"}));
    Properties();
    Program();
    StartDir();
    if (d_.Chance(12)) {
      Key("launcherargs", Values(1 + d_.Below(3)));
    } else {
      Series("JavaArgs_");
      if (d_.Chance(30)) Key("Classpath", "-cp " + Values(1 + d_.Below(2)));
      if (d_.Chance(40)) Key("MainClass", Values(1));
      if (d_.Chance(5)) Key("MainClass", Values(1));  // set twice
      Series("AddtlArgs_");
    }
    if (d_.Chance(10)) k_.Section(platform_).push_back(d_.Pick({"; note", "#JavaArgs_9=-x"}));
    // A header without one of its brackets, then a key meant for that section.
    if (d_.Chance(5)) {
      std::vector<std::string>& before = k_.Section(d_.Pick({"default", other_}));
      before.push_back(d_.Pick({platform_ + "]", "[" + platform_}));
      before.push_back("MainClass=AfterTheBadHeader");
    }
    // The platform's section once more, further down.
    if (d_.Chance(5)) k_.sections.push_back({platform_, {"MainClass=" + Value()}});
    if (d_.Chance(10)) {
      Key("id", d_.Pick({"kit", "Kit Product"}));
      Key("norunwith", d_.Pick({"other", "kit", "other, kit", ""}));
      if (d_.Chance(50)) Key("norunwith_display_other", "Other");
    }
    Arguments();
    k_.childExit = d_.Chance(70) ? 0 : static_cast<int>(1 + d_.Below(9));
    return k_;
  }

 private:
  // A path of the sandbox as a kit author writes it: the host's form, on Windows now and
  // then with backslashes.
  std::string Path(const std::string& unixPath) {
    std::string p = h_.IniPath(unixPath);
    if (h_.wine && d_.Chance(30)) std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }

  // The section a key lands in: mostly the platform's, else the fall-back, the other
  // platform's or a misspelt one.
  std::string SectionForKey() {
    const std::size_t r = d_.Below(100);
    if (r < 80) return platform_;
    if (r < 88) return "default";
    if (r < 95) return other_;
    return d_.Pick({"defualt", "Default", "x64", platform_ + " "});
  }

  void Key(std::string key, const std::string& value) {
    // Key names in another letter case.
    if (d_.Chance(5)) {
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (d_.Chance(4)) {
      key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    }
    std::string line = key + (d_.Chance(8) ? " = " : "=") + value;
    if (d_.Chance(5)) line += d_.Pick({"  ", "\t"});
    if (d_.Chance(6)) line += d_.Pick({" ; the value", " # the value", "\t; tab then comment"});
    k_.Section(SectionForKey()).push_back(line);
  }

  void Properties() {
    if (!d_.Chance(55)) return;
    std::vector<std::string>& props = k_.Section("properties");
    props.push_back("GREETING=" + d_.Pick({"hello", "two words", "\"quoted\"", "<OTHER>x", ""}));
    if (d_.Chance(40)) props.push_back("OTHER=" + d_.Pick({"o", "C:\\dir\\", "-Dk=v"}));
    if (d_.Chance(30)) {
      WriteFile(kit_.dir() + "/master.ini", "[properties]\nFROM_MASTER=m\nGREETING=not this\n");
      props.push_back("MASTERPROP=" + d_.Pick({"master.ini", "none.ini", Path(kit_.dir() + "/master.ini")}));
    }
  }

  // One word as kit authors write them into a value.
  std::string Value() {
    static const std::vector<std::string> words = {
        "-Xmx64m", "app", "M", "-Dk=v", "two words", "\"two words\"", "'two words'", "\"\"x\"\"", "\"open",
        "C:\\dir\\\"", "\"C:\\dir\\\" next", "a\\\\\"b", "<GREETING>", "<NOPE>", "<greeting>", "<LAUNCHERDIR>",
        "<WORKINGDIR>", "<FROM_MASTER>", "$APPDIR/app.jar", "%EXEDIR%", "lib/*", "x;y", "tab\there", "-jar",
    };
    if (d_.Chance(3)) return d_.Pick({"uninstall.jar", "tools/Uninstall.JAR", "<LAUNCHERDIR>/uninstall.jar"});
    return d_.Pick(words);
  }

  std::string Values(std::size_t n) {
    std::string v;
    for (std::size_t i = 0; i < n; ++i) v += (i ? " " : "") + Value();
    if (d_.Chance(5)) v = "\"" + v + "\"";
    return v;
  }

  // A numbered series, with the gaps, leading zeros and empty members authors leave.
  void Series(const std::string& prefix) {
    if (!d_.Chance(60)) return;
    const std::size_t members = d_.Below(4);
    std::size_t number = 1;
    for (std::size_t i = 0; i < members; ++i, ++number) {
      if (d_.Chance(12)) ++number;  // a gap
      const std::string index = (d_.Chance(10) ? "0" : "") + std::to_string(number);
      Key(prefix + index, d_.Chance(8) ? "" : Values(1 + d_.Below(2)));
    }
  }

  void Program() {
    const std::string exe = h_.Exe("tool");
    const std::size_t r = d_.Below(100);
    std::string value;
    if (d_.Chance(10)) {
      // The runtime's javaw.exe, which a console launcher turns into java.exe: the kit
      // ships one of them or both.
      const std::size_t which = d_.Below(3);
      if (which != 1) CopyExecutable(h_.child, kit_.dir() + "/bin/java.exe");
      if (which != 0) CopyExecutable(h_.child, kit_.dir() + "/bin/javaw.exe");
      value = d_.Pick({"bin/javaw.exe", Path(kit_.dir() + "/bin/JAVAW.EXE"), "bin/javaw"});
    } else if (!h_.wine && d_.Chance(8)) {
      // A script, as exec takes it (or refuses it).
      const std::string text = d_.Pick({"#!/bin/sh\nexec \"" + kit_.child() + "\" \"$@\"\n",
                                         "#!/bin/sh\r\nexec \"" + kit_.child() + "\" \"$@\"\r\n",
                                         "exec \"" + kit_.child() + "\" \"$@\"\n", "#!/bin/no-such-shell\n"});
      WriteFile(kit_.dir() + "/start.sh", text);
      std::filesystem::permissions(kit_.dir() + "/start.sh", std::filesystem::perms::owner_all);
      value = d_.Pick({"start.sh", Path(kit_.dir() + "/start.sh")});
    } else if (r < 35) {
      value = Path(kit_.child());
    } else if (r < 43) {
      value = Path(kit_.dir() + "/none/" + h_.Exe("test_child"));
    } else if (r < 53) {
      CopyExecutable(h_.child, kit_.dir() + "/" + exe);
      value = d_.Pick({"tool", exe});
    } else if (r < 63) {
      value = d_.Pick({"child/test_child", "child/" + h_.Exe("test_child")});
      if (h_.wine && d_.Chance(50)) std::replace(value.begin(), value.end(), '/', '\\');
    } else if (r < 68) {
      value = d_.Pick({"./child/" + h_.Exe("test_child"), "../kit/child/test_child", "child", "../caller"});
      if (h_.wine && d_.Chance(50)) std::replace(value.begin(), value.end(), '/', '\\');
    } else if (r < 74) {
      value = "\"" + Path(kit_.child()) + "\"";
    } else if (r < 80) {
      CopyExecutable(h_.child, kit_.dir() + "/my app/" + exe);
      value = Path(kit_.dir() + "/my app/" + exe);
    } else if (r < 86) {
      // Given on the command line instead.
      k_.args.push_back("-launchercmd");
      k_.args.push_back(h_.HostPath(kit_.child()));
      return;
    } else if (r < 92) {
      // No launchercmd: the program as the first word of launcherargs, its path with a
      // blank now and then.
      std::string program = Path(kit_.child());
      if (d_.Chance(40)) {
        CopyExecutable(h_.child, kit_.dir() + "/my app/" + exe);
        program = Path(kit_.dir() + "/my app/" + exe);
        // Left unquoted only natively: Wine quotes a program that CreateProcess found at a
        // blank in the child's command line (its argv[0] keeps the blank), where Windows
        // passes the line as written and the child's first argument is the part after the
        // blank, as kitcheck says.
        if (h_.wine || d_.Chance(50)) program = "\"" + program + "\"";
      }
      k_.Section(platform_).push_back("launcherargs=" + program + " " + Values(1));
      return;
    } else {
      // Left in the section another host reads.
      k_.Section(other_).push_back("launchercmd=" + Path(kit_.child()));
      return;
    }
    Key("launchercmd", value);
  }

  void StartDir() {
    const std::size_t r = d_.Below(100);
    if (r < 30) return;
    if (r < 35) return Key("startdir", d_.Pick({"<LAUNCHERDIR>", "<WORKINGDIR>", "<GREETING>", "<LAUNCHERDIR>/child"}));
    if (r < 50) return Key("startdir", "");
    if (r < 75) return Key("startdir", Path(kit_.MakeDir("elsewhere")));
    if (r < 85) return Key("startdir", Path(kit_.MakeDir("my dir")));
    if (r < 92) return Key("startdir", Path(kit_.sandbox() + "/none"));
    if (r < 95) return Key("startdir", d_.Pick({"child", "../caller", "."}));
    Key("startdir", "\"" + Path(kit_.MakeDir("elsewhere")) + "\"");
  }

  // The launcher's own options among the caller's words, in a drawn order.
  void Arguments() {
    std::vector<std::vector<std::string>> parts;
    if (d_.Chance(15)) parts.push_back({d_.Pick({"-console", "-Console"})});
    if (d_.Chance(20)) parts.push_back({d_.Pick({"-noconsole", "-NoConsole"})});
    if (d_.Chance(15)) parts.push_back({"-cleandir", h_.HostPath(kit_.MakeDir("scratch"))});
    if (d_.Chance(15)) parts.push_back({"-templocation", h_.HostPath(kit_.sandbox() + "/utemp")});
    if (d_.Chance(5)) parts.push_back({"-nocleanup"});
    if (d_.Chance(5)) parts.push_back({"-startdir", h_.HostPath(kit_.MakeDir("elsewhere"))});
    static const std::vector<std::string> words = {"app", "two words", "a\"b", "c d\\", "", "<GREETING>",
                                                   "'x y'", "-x=<nope>", "e\"f g", "a -cleandir b",
                                                   "C:\\Acme-Console\\x", "-waitforever", "-Startdir"};
    for (std::size_t i = d_.Below(4); i > 0; --i) parts.push_back({d_.Pick(words)});
    if (d_.Chance(4)) parts.push_back({"tools/uninstall.jar"});
    for (std::size_t i = parts.size(); i > 1; --i) std::swap(parts[i - 1], parts[d_.Below(i)]);
    for (const auto& p : parts) k_.args.insert(k_.args.end(), p.begin(), p.end());
    if (d_.Chance(3)) k_.args.push_back(d_.Pick({"-templocation", "-cleandir", "-startdir"}));  // no value
  }

  const Kit& kit_;
  const HostTools& h_;
  Draw d_;
  DrawnKit k_;
  std::string platform_, other_;
};

std::string KitcheckOf(const HostTools& h) {
  return h.launcher.substr(0, h.launcher.find_last_of('/') + 1) + h.Exe("kitcheck");
}

// kitcheck's prediction, or what the launcher did, in one comparable form.
struct Launch {
  int status = -1;
  std::string way;                // captured, plain, detached; empty: no child
  std::vector<std::string> argv;  // the child's arguments after the program
  std::string cwd;
  bool operator==(const Launch& o) const {
    return status == o.status && way == o.way && argv == o.argv && cwd == o.cwd;
  }
};

void PrintTo(const Launch& r, std::ostream* os) {
  *os << "status " << r.status << ", way " << (r.way.empty() ? "(none)" : r.way) << ", cwd " << r.cwd << "\n";
  for (const std::string& a : r.argv) *os << "    [" << a << "]\n";
}

struct Judgement {
  Launch run;
  std::vector<std::string> notChecked;
  std::string workingDir;  // the child's, as kitcheck names it
  std::string text;  // kitcheck's document, for the failure message
};

Judgement Judge(const Kit& kit, const HostTools& runner, const std::string& launcher,
                const std::vector<std::string>& args, int childExit, const EnvList& env,
                const std::vector<std::string>& options) {
  std::vector<std::string> argv;
  if (runner.wine) argv = {"/bin/bash", runner.wineRun};
  argv.push_back(KitcheckOf(runner));
  argv.insert(argv.end(), {"--format", "json"});
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(launcher);
  argv.insert(argv.end(), args.begin(), args.end());
  EnvList all = kit.BaseEnv();
  all.insert(all.end(), env.begin(), env.end());
  std::unique_ptr<Process> p(new Process(argv, kit.caller(), all));
  p->Wait();
  // Wine now and then loses a start: nothing at all written, once more.
  if (runner.wine && p->out().empty() && p->err().empty()) {
    p.reset(new Process(argv, kit.caller(), all));
    p->Wait();
  }
  Judgement j;
  j.text = p->out() + p->err();
  json::Value doc;
  std::string error;
  if (!json::Reader(p->out()).Parse(&doc, &error)) {
    ADD_FAILURE() << "kitcheck's output is not one JSON document: " << error << "\n" << j.text;
    return j;
  }
  const json::Value& status = doc["status"]["value"];
  j.run.status = (status.IsNull() ? childExit : static_cast<int>(status.number)) & 0xff;
  const json::Value& child = doc["child"];
  if (child.IsNull()) return j;
  j.notChecked = child["notChecked"].Strings();
  j.workingDir = child["workingDirectory"].text;
  j.run.way = child["way"].text;
  // A child that cannot be started reports nothing.
  if (doc["status"]["meaning"].text.rfind("-1: the child cannot be started", 0) == 0) return j;
  for (std::size_t i = 1; i < child["argv"].items.size(); ++i) j.run.argv.push_back(kit.Normalise(child["argv"][i].text));
  j.run.cwd = kit.Normalise(child["workingDirectory"].text);
  return j;
}

// Whether judging for Windows on this host can look at a path: not at another drive than
// the one Wine shows this machine's files on, nor at that machine's own folders (named by
// their variable, %TMP%).
bool SeenFromHere(const std::string& path) {
  if (!path.empty() && path[0] == '%') return false;
  return !(path.size() > 1 && path[1] == ':' && std::toupper(static_cast<unsigned char>(path[0])) != 'Z');
}

// What judging for Windows here may leave unchecked: a program name without a folder
// (Windows looks for it in its system folders and PATH too), a path it cannot see, or a
// relative one in a working directory it cannot see.
bool CannotLookFromHere(const std::string& note, const std::string& workingDir) {
  const std::string folder = "the working directory ";
  const bool program = note.find(" is looked for where") != std::string::npos;
  std::string path = note.substr(0, std::min(note.find(" cannot be looked at"), note.find(" is looked for where")));
  if (path.rfind(folder, 0) == 0) path = path.substr(folder.size());
  if (program && path.find_first_of("\\/") == std::string::npos) return true;
  const bool relative = path.find(':') == std::string::npos && path[0] != '\\' && path[0] != '/' && path[0] != '%';
  return relative ? !SeenFromHere(workingDir) : !SeenFromHere(path);
}

// The launcher's run of the kit as the child reports it in its file.
Launch RunLauncher(const Kit& kit, const std::vector<std::string>& args, const EnvList& env,
                   const std::string& report, const Launch& predicted) {
  std::filesystem::remove(report);
  Outcome o = kit.Run(args, env);
  Launch did;
  did.status = o.status;
  const char* const scopes[][2] = {{"captured", "INFO: Launcher::Run::start::Run with stdout="},
                                   {"plain", "INFO: Launcher::Run::start::Run as without stdout="},
                                   {"detached", "INFO: Launcher::Run::start::Run as uninstall="}};
  for (const auto& [way, scope] : scopes) {
    for (const std::string& e : o.entries)
      if (e.rfind(scope, 0) == 0) did.way = way;
  }
  // The child's own report: there when the launcher ends, or, detached, once the child
  // has started (a while is given also to one kitcheck said would not start).
  const bool detached = did.way == "detached";
  const int wait = predicted.cwd.empty() ? 300 : 10000;
  if (!did.way.empty() && (Exists(report) || (detached && WaitForFile(report, "", wait)))) {
    for (const std::string& line : Lines(ReadFile(report))) {
      if (line.rfind("cwd=", 0) == 0) {
        did.cwd = kit.Normalise(line.substr(4));
      } else {
        did.argv.push_back(kit.Normalise(line.substr(line.find("]=") + 2)));
      }
    }
  }
  return did;
}

class KitcheckDifferentialE2E : public HostTest {};

TEST_F(KitcheckDifferentialE2E, RandomKitsRunAsJudged) {
  const HostTools& h = host_;
  if (!Exists(KitcheckOf(h))) GTEST_SKIP() << "E2E-SKIP: " << h.name << " host not built (no kitcheck)";
  const int kits = h.wine ? kWineKits : kNativeKits;
  std::map<std::string, int> ways;
  int judged = 0, here = 0, notCheckedHere = 0;
  for (int n = 0; n < kits; ++n) {
    Kit kit(h);
    KitDrawer drawer(kit, n);
    const DrawnKit k = drawer.Drawn();
    SCOPED_TRACE("kit " + std::to_string(n) + " of seed " + std::to_string(kSeed) + ":\n" + k.Describe());
    k.Write(kit);
    std::vector<std::string> args = kit.LogArgs();
    args.insert(args.end(), k.args.begin(), k.args.end());
    const std::string report = kit.sandbox() + "/report.txt";
    const EnvList env = {{"CHILD_QUIET", "1"}, {"CHILD_REPORT", h.HostPath(report)},
                         {"CHILD_EXIT", std::to_string(k.childExit)}};

    const Judgement j = Judge(kit, h, h.HostPath(kit.launcher()), args, k.childExit, env, {});
    Launch did = RunLauncher(kit, args, env, report, j.run);
    // Wine now and then loses a start or an exit status: a disagreement there is looked
    // at once more, and a fault disagrees again.
    if (h.wine && !(did == j.run)) did = RunLauncher(kit, args, env, report, j.run);
    // On the launcher's own host kitcheck can look wherever the launcher looks.
    EXPECT_EQ(j.notChecked, std::vector<std::string>{}) << j.text;
    ++judged;
    ++ways[j.run.way.empty() ? "none" : j.run.cwd.empty() ? "cannot start" : j.run.way];
    EXPECT_EQ(j.run, did) << "kitcheck's prediction, then the launcher's run\n" << j.text;
    if (!h.wine) continue;

    // Judged for Windows from this host, with none of the Windows machine's own folders
    // known: where kitcheck says it checked the child, the same run.
    EnvList hereEnv = env;
    hereEnv.insert(hereEnv.end(), {{"TMP", kUnset}, {"TEMP", kUnset}, {"USERPROFILE", kUnset}});
    Judgement w = Judge(kit, NativeTools(), kit.launcher(), args, k.childExit, hereEnv,
                        {"--host", "windows", "--platform", h.platform});
    if (!w.notChecked.empty()) {
      ++notCheckedHere;
      for (const std::string& why : w.notChecked) EXPECT_TRUE(CannotLookFromHere(why, w.workingDir)) << why << "\n" << w.text;
      continue;
    }
    ++here;
    // The temporary folder of that machine is not known here: an uninstall run's folder is
    // shown by the variable's name.
    if (did.way == "detached") w.run.cwd = did.cwd;
    EXPECT_EQ(w.run, did) << "judged for Windows here, then the launcher's run\n" << w.text;
  }
  std::ostringstream summary;
  for (const auto& [way, count] : ways) summary << " " << way << " " << count;
  std::printf("[ differential ] %d kits judged (%s)", judged, summary.str().c_str());
  if (h.wine) std::printf("; judged for Windows here: %d, %d not checked", here, notCheckedHere);
  std::printf("\n");
}

}  // namespace
