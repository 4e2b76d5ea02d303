//===- CliFixture.h - the kvrb command run as a process in a test -*- C++ -*-===//
//
// Each test gets its own temporary directory; kvrb runs as a fresh child
// process with its standard streams on files (or whatever the test names).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_TOOLS_CLIFIXTURE_H
#define KVRB_TESTS_TOOLS_CLIFIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvrbtest {

namespace fs = std::filesystem;

const std::string SAMPLE = std::string(KVRB_SAMPLES_DIR) + "/lesmis.graphml";
const std::string SAMPLE_INFO = std::string(KVRB_SAMPLES_DIR) + "/lesmis.info.txt";

struct Result {
  int status; // the exit status; -1 when ended by a signal
  std::string out, err;
};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class Cli : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kvrb-cli-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(nullptr, ::mkdtemp(name.data()));
    dir_ = name.data();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  /// Files in the test's directory, by name.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const fs::directory_entry &e : fs::directory_iterator(dir_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  /// Starts kvrb with `args`; standard input from `in`, standard output to
  /// `out` (a file of the directory when empty). `child` runs in the child
  /// just before exec. The three interrupting signals start with their
  /// default action whatever the test runner left them at.
  pid_t spawn(const std::vector<std::string> &args, const std::string &in = "/dev/null",
              const std::string &out = std::string(), const std::function<void()> &child = {}) {
    std::string outPath = out.empty() ? path(".stdout") : out, errPath = path(".stderr");
    pid_t pid = ::fork();
    if (pid == 0) {
      int fdIn = ::open(in.c_str(), O_RDONLY);
      int fdOut = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int fdErr = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fdIn < 0 || fdOut < 0 || fdErr < 0)
        ::_exit(126);
      ::dup2(fdIn, 0);
      ::dup2(fdOut, 1);
      ::dup2(fdErr, 2);
      ::unsetenv("KVRB_PLUGIN_DIR");
      for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::signal(sig, SIG_DFL);
      if (child)
        child();
      std::vector<char *> argv{const_cast<char *>(KVRB_TOOL_PATH)};
      for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(KVRB_TOOL_PATH, argv.data());
      ::_exit(127);
    }
    return pid;
  }

  /// Waits for a spawned kvrb; `rawStatus` gets what waitpid reported.
  Result wait(pid_t pid, bool ownStdout = true, int *rawStatus = nullptr) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (rawStatus != nullptr)
      *rawStatus = status;
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ownStdout ? slurp(path(".stdout")) : std::string(),
             slurp(path(".stderr"))};
    fs::remove(path(".stdout"));
    fs::remove(path(".stderr"));
    return r;
  }

  Result run(const std::vector<std::string> &args, const std::string &in = "/dev/null",
             const std::string &out = std::string(), const std::function<void()> &child = {}) {
    return wait(spawn(args, in, out, child), out.empty());
  }

  /// The sample converted to .kvrb.
  std::string sampleKvrb() {
    std::string p = path("sample.kvrb");
    Result r = run({"convert", SAMPLE, p});
    EXPECT_EQ(0, r.status) << r.err;
    return p;
  }

  std::string dir_;
};

} // namespace kvrbtest

#endif // KVRB_TESTS_TOOLS_CLIFIXTURE_H
