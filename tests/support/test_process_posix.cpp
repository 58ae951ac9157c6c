/*
 * Runs a child through posix_spawnp with two pipes as its standard input and output. Start keeps
 * the parent's pipe ends and the process id in Impl, the read calls drain the output, and Wait or
 * Kill reaps the child and stores its status. A child that reads until its input ends needs
 * CloseInput before ReadAll or Wait, or both sides block.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "tests/support/test_process.h"

extern char** environ;

namespace test_process {

struct Child::Impl {
  pid_t pid = -1;
  int input = -1;   // the child's standard input, our end
  int output = -1;  // the child's standard output, our end
  int status = 0;
};

Child::Child() : impl_(new Impl) {}

Child::~Child() {
  if (impl_->pid > 0) Kill();
  CloseInput();
  if (impl_->output >= 0) close(impl_->output);
}

bool Child::Start(const std::vector<std::string>& argv, const std::string& cwd) {
  int in[2], out[2];
  // Close-on-exec drops the raw pipe ends in the child, while the dup2 copies on 0 and 1 survive.
  // A child that inherited the write end of its own input would never see end of file.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawnp(&impl_->pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here too: while our copy of out[1] stayed open, ReadAll would
  // never reach the end.
  close(in[0]);
  close(out[1]);
  impl_->input = in[1];
  impl_->output = out[0];
  if (rc != 0) impl_->pid = -1;
  return rc == 0;
}

std::string Child::ReadLine() {
  std::string line;
  char c;
  for (;;) {
    // One byte per call, so nothing after the newline is taken from a later ReadLine or ReadAll.
    ssize_t n = read(impl_->output, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  return line;
}

std::string Child::ReadAll() {
  std::string all;
  char buf[512];
  for (;;) {
    ssize_t n = read(impl_->output, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  return all;
}

void Child::CloseInput() {
  if (impl_->input >= 0) close(impl_->input);
  impl_->input = -1;
}

int Child::Wait() {
  if (impl_->pid > 0) {
    int st = 0;
    while (waitpid(impl_->pid, &st, 0) < 0 && errno == EINTR) {
    }
    // Death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
    impl_->status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // With the id cleared, a second Wait returns the stored status and Kill cannot signal a reused
    // id.
    impl_->pid = -1;
  }
  return impl_->status;
}

void Child::Kill() {
  if (impl_->pid > 0) kill(impl_->pid, SIGKILL);
  Wait();
}

std::string BesideTests(const std::string& name) {
  std::string self;
  Host::ResolveModulePath(nullptr, &self);
  return EnvCalls::FolderOf(self) + "/" + name;
}

}  // namespace test_process
