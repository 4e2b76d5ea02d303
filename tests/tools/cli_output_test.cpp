//===- cli_output_test.cpp - kvrb convert never damages what it writes to -===//
//
// Real FIFOs, sockets, device nodes (made here with mknod when the test may),
// symbolic and hard links, file modes and owners, and real signals.
//
//===----------------------------------------------------------------------===//
#include "CliFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>

namespace {

using namespace kvrbtest;

// Checks what convert does to whatever already stands at its output name, and what remains when it
// fails or is interrupted. A regular file is replaced by a new one that keeps its mode, a link is
// followed to its target, and a device, FIFO or socket has the bytes written into it. The tests
// see the difference by comparing this function's results before and after a run and by listing
// the folder. With follow set to false it looks at a link itself, not at its target.
struct stat statOf(const std::string &p, bool follow = true) {
  struct stat st = {};
  EXPECT_EQ(0, follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) << p << ": " << std::strerror(errno);
  return st;
}

/// Everything a reader gets from `fd` until end of file; closes it.
std::string readAll(int fd) {
  // read() gives 0 at the end of the stream and -1 on an error, and both end the loop. A
  // descriptor that failed to open therefore yields an empty string, which the caller's comparison
  // then reports.
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return got;
}

/// A character device node like /dev/null (1, 3) or /dev/full (1, 7) in the
/// test's own directory; the real one where this process may not make one.
std::string deviceLike(const std::string &own, const char *real, unsigned minor) {
  // mknod needs privileges. A process that has them could also lose the machine's real /dev/null
  // if kvrb replaced its output, so in that case the test works on a node of its own.
  if (::mknod(own.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) == 0)
    return own;
  return real;
}

TEST_F(Cli, OutputThatIsNoRegularFileGetsTheBytesAndStays) {
  const std::string expected = slurp(sampleKvrb());
  std::string null = deviceLike(path("null"), "/dev/null", 3), full = deviceLike(path("full"), "/dev/full", 7);
  ASSERT_EQ(0, ::mkfifo(path("fifo").c_str(), 0644));
  ASSERT_EQ(0, ::symlink(null.c_str(), path("to-null").c_str()));

  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string sock = path("sock");
  // Strictly less, because the copy below takes size + 1 bytes to bring the closing null along.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<const sockaddr *>(&addr), sizeof addr));
  // Listening starts before kvrb does, so its connection is queued even when the reader thread has
  // not reached accept yet.
  ASSERT_EQ(0, ::listen(listener, 1));

  struct Case {
    const char *name;
    std::string out;
    int status;
    std::string message;
    std::function<std::string()> collect; // what a reader of OUT gets; runs beside kvrb
    std::function<void()> unblock;        // lets `collect` end should kvrb not write
  } cases[] = {
      {"a device like /dev/null", null, 0, "", {}, {}},
      {"a link to it", path("to-null"), 0, "", {}, {}},
      {"a device like /dev/full", full, 1, "cannot write " + full + ": No space left on device", {}, {}},
      {"a FIFO", path("fifo"), 0, "",
       [&] { return readAll(::open(path("fifo").c_str(), O_RDONLY)); },
       [&] { ::close(::open(path("fifo").c_str(), O_WRONLY | O_NONBLOCK)); }},
      {"a socket", sock, 0, "", [&] { return readAll(::accept(listener, nullptr, nullptr)); },
       [&] { ::shutdown(listener, SHUT_RDWR); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    struct stat before = statOf(c.out);
    std::string got;
    // The reader must run beside kvrb: opening one end of a FIFO blocks until the other end is
    // opened, so doing one after the other would hang.
    std::thread reader([&] {
      if (c.collect)
        got = c.collect();
    });
    Result r = run({"convert", SAMPLE, c.out, "--to", "kvrb"});
    // This has to come before join. If kvrb never opened the FIFO, the reader still waits in open;
    // a brief writer lets it through to an immediate end of file. If the reader is already done,
    // the non-blocking open fails and does no harm. For the socket, shutdown ends a waiting
    // accept.
    if (c.unblock)
      c.unblock();
    reader.join();
    EXPECT_EQ(c.status, r.status) << r.err;
    // An empty message is found at position 0, so the cases that succeed pass here with any text.
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    if (c.collect) {
      EXPECT_EQ(expected, got);
    }
    // statOf follows links, so for the link case these checks look at the device behind it; that
    // the link itself survived is checked after the loop.
    struct stat after = statOf(c.out);
    EXPECT_EQ(before.st_mode, after.st_mode) << "the same kind of file, not replaced";
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_rdev, after.st_rdev);
  }
  ::close(listener);
  EXPECT_TRUE(S_ISLNK(statOf(path("to-null"), false).st_mode));

  // /dev/stdout stands for the open descriptor 1; it is written, not replaced.
  Result r = run({"convert", SAMPLE, "/dev/stdout", "--to", "kvrb"}, "/dev/null", path("stdout.kvrb"));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(expected, slurp(path("stdout.kvrb")));
}

TEST_F(Cli, ALinkStaysALinkAndTheFileKeepsItsModeAndOwner) {
  const std::string expected = slurp(sampleKvrb());
  fs::create_directory(path("sub"));
  spit(path("sub/t.kvrb"), "old");
  ASSERT_EQ(0, ::chmod(path("sub/t.kvrb").c_str(), 0640));
  // Only root may give a file away, so the owner is tested just then, with ids a newly made file
  // would not have by itself.
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(path("sub/t.kvrb").c_str(), 4242, 4343));
  }
  // A chain: an absolute link to a relative one.
  ASSERT_EQ(0, ::symlink("sub/t.kvrb", path("rel").c_str()));
  // abs leads to rel, and rel to sub/t.kvrb. A relative target counts from the folder that holds
  // the link, not from the directory kvrb runs in.
  ASSERT_EQ(0, ::symlink(path("rel").c_str(), path("abs").c_str()));
  ASSERT_EQ(0, ::symlink("sub/new.kvrb", path("dangling").c_str()));
  ASSERT_EQ(0, ::symlink("loop2", path("loop1").c_str()));
  ASSERT_EQ(0, ::symlink("loop1", path("loop2").c_str()));

  // The link names have no extension to tell the format by, hence --to.
  Result r = run({"convert", SAMPLE, path("abs"), "--to", "kvrb"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(S_ISLNK(statOf(path("abs"), false).st_mode));
  EXPECT_TRUE(S_ISLNK(statOf(path("rel"), false).st_mode));
  EXPECT_EQ(expected, slurp(path("sub/t.kvrb")));
  struct stat st = statOf(path("sub/t.kvrb"));
  // The mask drops the bits for the file type and leaves the permissions.
  EXPECT_EQ(0640u, st.st_mode & 07777) << "a 640 file stays 640";
  if (root) {
    EXPECT_EQ(4242u, st.st_uid);
    EXPECT_EQ(4343u, st.st_gid);
  }

  r = run({"convert", SAMPLE, path("dangling"), "--to", "kvrb"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(S_ISLNK(statOf(path("dangling"), false).st_mode));
  EXPECT_EQ(expected, slurp(path("sub/new.kvrb"))) << "a dangling link's target is made";

  // loop1 and loop2 point at each other, so following them has to end in an error and not go on
  // forever.
  r = run({"convert", SAMPLE, path("loop1"), "--to", "kvrb"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("Too many levels of symbolic links")) << r.err;

  EXPECT_EQ((std::vector<std::string>{"abs", "dangling", "loop1", "loop2", "rel", "sample.kvrb", "sub"}), files());
  std::vector<std::string> inSub;
  // A temporary might be left beside the link or beside its target, so the inner folder is listed
  // as well as the outer one.
  for (const fs::directory_entry &e : fs::directory_iterator(path("sub")))
    inSub.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no fixed order.
  std::sort(inSub.begin(), inSub.end());
  EXPECT_EQ((std::vector<std::string>{"new.kvrb", "t.kvrb"}), inSub) << "no temporary file is left";
}

TEST_F(Cli, AFileWithSeveralNamesIsReplacedUnderTheOneNamed) {
  spit(path("a.kvrb"), "old");
  ASSERT_EQ(0, ::link(path("a.kvrb").c_str(), path("b.kvrb").c_str()));
  // Mode belongs to the file and not to a name, so this holds for both names; the replacement must
  // take it over.
  ASSERT_EQ(0, ::chmod(path("a.kvrb").c_str(), 0600));
  Result r = run({"convert", SAMPLE, path("a.kvrb")});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(slurp(sampleKvrb()), slurp(path("a.kvrb")));
  EXPECT_EQ("old", slurp(path("b.kvrb"))) << "the other name keeps the old file";
  // A link count of 1 shows that a.kvrb is now a new file. Writing into the old one would have
  // left the count at 2 and changed b.kvrb as well.
  EXPECT_EQ(1u, statOf(path("a.kvrb")).st_nlink);
  EXPECT_EQ(0600u, statOf(path("a.kvrb")).st_mode & 07777);
}

TEST_F(Cli, AnInterruptRemovesTheTemporaryAndKeepsTheOldOutput) {
  // A FIFO as input makes kvrb wait for data, so the signal arrives while the conversion is under
  // way and not before or after it.
  ASSERT_EQ(0, ::mkfifo(path("in.graphml").c_str(), 0644));
  spit(path("out.kvrb"), "old");
  const std::string graphml = slurp(SAMPLE);
  struct Case {
    const char *name;
    int sig;
    bool ignored; // ignored when kvrb starts, as under nohup
  } cases[] = {{"SIGINT", SIGINT, false},
               {"SIGTERM", SIGTERM, false},
               {"SIGHUP", SIGHUP, false},
               {"SIGHUP under nohup", SIGHUP, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = spawn({"convert", path("in.graphml"), path("out.kvrb")}, "/dev/null", "", [&c] {
      if (c.ignored)
        ::signal(c.sig, SIG_IGN);
    });
    // The conversion waits for its input, with its temporary made.
    int in = -1;
    bool tempSeen = false;
    // A non-blocking open for writing fails until someone has the FIFO open for reading, so a
    // valid descriptor means kvrb has opened its input. The loop tries up to 500 times with pauses
    // of 10 ms, about 5 seconds in all.
    for (int tries = 0; tries < 500 && (in < 0 || !tempSeen); ++tries) {
      if (in < 0)
        in = ::open(path("in.graphml").c_str(), O_WRONLY | O_NONBLOCK);
      for (const std::string &f : files())
        tempSeen = tempSeen || f.rfind(".out.kvrb.", 0) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(in, 0) << "kvrb opens its input";
    ASSERT_TRUE(tempSeen) << "kvrb makes its temporary before it reads";
    std::string half = graphml.substr(0, graphml.size() / 2);
    // The descriptor is still non-blocking: if the pipe cannot take the whole half at once, the
    // count comes back short and the assertion fails.
    ASSERT_EQ(static_cast<ssize_t>(half.size()), ::write(in, half.data(), half.size()));
    // The writing end is still open, so kvrb cannot have seen the end of its input when the signal
    // is sent.
    ASSERT_EQ(0, ::kill(pid, c.sig));
    // With the signal ignored the conversion must carry on, so it gets the rest of the document
    // and then the end of file.
    if (c.ignored) {
      std::string rest = graphml.substr(half.size());
      ASSERT_EQ(static_cast<ssize_t>(rest.size()), ::write(in, rest.data(), rest.size()));
    }
    ::close(in);
    int raw = 0;
    // raw keeps the undecoded wait status, which tells an end by a signal from an ordinary exit.
    Result r = wait(pid, true, &raw);
    if (c.ignored) {
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(slurp(sampleKvrb()), slurp(path("out.kvrb")));
      // sampleKvrb() has just put sample.kvrb into the folder. It is removed and the old output
      // restored, so that the listing below and the next case find the same state as after an
      // interrupted run.
      fs::remove(path("sample.kvrb"));
      spit(path("out.kvrb"), "old");
    } else {
      ASSERT_TRUE(WIFSIGNALED(raw)) << "ended by the signal, so a shell shows 128 + N";
      EXPECT_EQ(c.sig, WTERMSIG(raw));
      EXPECT_EQ("old", slurp(path("out.kvrb")));
    }
    EXPECT_EQ((std::vector<std::string>{"in.graphml", "out.kvrb"}), files()) << "no temporary is left";
  }
}

TEST_F(Cli, ClosedOrUnwritableStandardStreamsAreFailures) {
  // Gives back a function for the kvrb process to run before it starts, so the test's own streams
  // stay open.
  auto closeFd = [](int fd) { return [fd] { ::close(fd); }; };
  // Descriptor 1 is open here but refuses writes, so the failure comes from the write itself
  // (EBADF), unlike that of a closed descriptor.
  auto readOnlyStdout = [] {
    int fd = ::open("/dev/null", O_RDONLY);
    ::dup2(fd, 1);
  };
  // The folder is never made, so creating a scratch file in it has to fail.
  std::string tmpdir = path("no-such-dir");
  auto badTmpdir = [tmpdir] { ::setenv("TMPDIR", tmpdir.c_str(), 1); };
  // A directory (the test's own) opens for reading, and each read of it
  // fails (EISDIR): a failed read, which must not pass for the end of a
  // short document.
  const std::string folder = dir_;
  auto folderStdin = [folder] {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::dup2(fd, 0);
  };
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::function<void()> child;
    std::string message;
  } cases[] = {
      {"convert to a closed one", {"convert", SAMPLE, "-", "--to", "kvrb"}, closeFd(1),
       "cannot write to standard output: it is closed"},
      {"/dev/stdout when it is closed", {"convert", SAMPLE, "/dev/stdout", "--to", "kvrb"}, closeFd(1),
       "cannot write to standard output: it is closed"},
      {"info to a closed one", {"info", SAMPLE}, closeFd(1), "cannot write to standard output: it is closed"},
      {"one open for reading", {"convert", SAMPLE, "-", "--to", "graphml"}, readOnlyStdout,
       "cannot write to standard output: Bad file descriptor"},
      {"read from a closed one", {"convert", "-", path("x.kvrb"), "--from", "graphml"}, closeFd(0),
       "cannot read standard input: it is closed"},
      {"GraphML from a failing one", {"convert", "-", path("x.kvrb"), "--from", "graphml"}, folderStdin,
       "cannot read standard input: Is a directory"},
      {".kvrb from a failing one", {"convert", "-", path("x.graphml"), "--from", "kvrb"}, folderStdin,
       "cannot read standard input: Is a directory"},
      {"info of a failing one", {"info", "-", "--from", "kvrb"}, folderStdin,
       "cannot read standard input: Is a directory"},
      {"no TMPDIR for the scratch file", {"convert", SAMPLE, "-", "--to", "kvrb"}, badTmpdir,
       "in TMPDIR " + tmpdir + ": No such file or directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.args, "/dev/null", "", c.child);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    EXPECT_EQ("", r.out);
  }
  // The cases read SAMPLE directly and make no sample.kvrb, so the folder must still be empty,
  // with no x.kvrb or x.graphml from a failed read.
  EXPECT_EQ(std::vector<std::string>{}, files());
}

TEST_F(Cli, AnEmptyOutputNameIsNoFile) {
  // Run in the test's folder, so that a temporary made in the working
  // directory would show.
  const std::string here = dir_;
  // Should chdir fail, the process ends with 99 and not with the expected 1, so the test cannot
  // pass from the wrong directory.
  Result r = run({"convert", SAMPLE, "", "--to", "kvrb"}, "/dev/null", "", [here] {
    if (::chdir(here.c_str()) != 0)
      ::_exit(99);
  });
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("cannot write to an empty file name: No such file or directory")) << r.err;
  EXPECT_EQ(std::vector<std::string>{}, files());
}

TEST_F(Cli, OutputNamesUpToTheLongestValidNameWork) {
  long max = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 where there is no limit or on an error; this also keeps the subtraction
  // below positive.
  ASSERT_GT(max, 10);
  // The extension takes 5 characters: with a limit of 255 this is 250 times n plus .kvrb, exactly
  // 255. One more n below makes 256, which must fail.
  std::string longest = std::string(static_cast<std::size_t>(max) - 5, 'n') + ".kvrb";
  // A temporary that added characters to the full output name would be over the limit, so this
  // works only if its name is kept shorter.
  Result r = run({"convert", SAMPLE, path(longest)});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(slurp(sampleKvrb()), slurp(path(longest)));
  r = run({"convert", SAMPLE, path("n" + longest)});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("File name too long")) << r.err;
  EXPECT_EQ((std::vector<std::string>{longest, "sample.kvrb"}), files());
}

} // namespace
