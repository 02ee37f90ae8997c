// Power cuts under the real vesk: its home on powercut_fs, which keeps only
// what was flushed when the power goes. Each round mounts the surviving
// state ("reboot"), checks it with vesk, runs concurrent deliveries and a
// reader, and cuts the power at a random moment. A copy of vesk without the
// flush of new/ must be caught losing messages.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The tests run the tools as child processes on a FUSE mount and compare what recv shows after a
// remount with a Ledger of what the deliveries reported. Input and output files lie in the scratch
// directory beside the mount, so a cut cannot take them. A reboot is cut(), then unmount(), then
// mount(), in that order. The fixture's daemon_ and home_below_mount_ carry the state between
// those calls.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Power cuts in the crash test; each round also runs three deliveries and
// one reader. Sanitizer builds, several times slower, make fewer.
constexpr int kRounds = POWERCUT_ROUNDS;
// A deadline, not a delay: mount() stops polling as soon as the control file appears.
constexpr auto kMountWait = std::chrono::seconds(10);
constexpr std::size_t kSizes[] = {0, 1, 100, 4096, 65539, std::size_t{1} << 20};

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An empty body still creates the file, which spawn() then opens as standard input.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Tries each directory of PATH in turn. With "/usr/bin:/bin" the first end is 8, the next search
// starts at 9 and ends at 13, and at = 14 leaves the loop.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Why FUSE cannot be mounted here, or "".
std::string fuse_unavailable() {
  // The checks go from the build to the device to the user; the first that fails gives the skip
  // reason.
  if (std::string(POWERCUT_FS).empty()) {
    return "libfuse3-dev was not found when the build was configured";
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    return "/dev/fuse is missing or not accessible";
  }
  // Root unmounts with umount2 itself; other users go through fusermount3, which unmount() runs.
  if (::geteuid() != 0 && !on_path("fusermount3")) {
    return "not root and fusermount3 is not installed";
  }
  return {};
}

// A message body that names its key, so any mix-up or cut shows.
std::string body_for(int key, std::size_t size) {
  std::string body(size, 'a');
  for (std::size_t i = 0; i < size; ++i) {
    // Key 0 starts at 'a', key 1 at 'h', key 2 at 'o'. As 7 and 26 share no factor, 26 consecutive
    // keys start with 26 different letters.
    body[i] =
        static_cast<char>('a' + (static_cast<std::size_t>(key) * 7 + i) % 26);
  }
  return body;
}

// The value of "name":"..." or "name":N in one JSON line of `recv --json`
// (bodies here are letters only, so no escapes).
std::string json_field(const std::string& line, const std::string& name) {
  // The quotes and the colon belong to the search text, so "id" does not match inside "msgid". A
  // missing name gives an empty string.
  const std::string quoted = "\"" + name + "\":";
  std::size_t at = line.find(quoted);
  if (at == std::string::npos) return {};
  at += quoted.size();
  if (line[at] == '"') {
    const std::size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  // A number ends at the next comma or brace: "bytes":64} gives 64.
  return line.substr(at, line.find_first_of(",}", at) - at);
}

// One message as recv printed it. Ledger keys start at 0, so a key of -1 matches no delivery and
// check_after_reboot() reports it.
struct Shown {
  std::string id;
  int key = -1;
  std::size_t bytes = 0;
  std::string body;
};

std::vector<Shown> parse_json_lines(const std::string& text) {
  std::vector<Shown> shown;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline is still parsed.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    Shown s;
    s.id = json_field(line, "id");
    const std::string sender = json_field(line, "sender");
    // The sender is "k" plus the key, as start_delivery() names it: "k12" gives 12.
    s.key = sender.size() > 1 ? std::stoi(sender.substr(1)) : -1;
    // The leading "0" turns a missing field into 0 where std::stoul would throw on empty text;
    // "064" is still read as decimal 64.
    s.bytes = std::stoul("0" + json_field(line, "bytes"));
    s.body = json_field(line, "body");
    shown.push_back(s);
  }
  return shown;
}

// The result of one finished command; code is -1 when it did not exit by itself, for example when
// a signal ended it.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Holds one daemon at a time: mount() overwrites daemon_, so an earlier mount has to be ended with
// unmount() first.
class PowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = fuse_unavailable();
    if (!why.empty()) GTEST_SKIP() << "FUSE cannot be mounted: " << why;
    std::string pattern =
        (fs::temp_directory_path() / "vesk-powercut-XXXXXX").string();
    // mkdtemp writes the final name into pattern itself. scratch_ is set only after it succeeds,
    // so TearDown() has nothing to remove otherwise.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directory(disk());
    fs::create_directory(mnt());
    fs::permissions(disk(), fs::perms::owner_all);
    fs::permissions(mnt(), fs::perms::owner_all);
    std::string reason;
    // A trial mount finds out whether mounting really works, since the device can be accessible
    // and mounting still be forbidden. Failure here skips the test.
    if (!mount(&reason)) GTEST_SKIP() << "FUSE cannot be mounted: " << reason;
    unmount();
  }

  // Also runs after a skip or a failed assertion. The unmount comes first, so that remove_all does
  // not walk into a live mount.
  void TearDown() override {
    unmount();
    if (!scratch_.empty()) {
      std::error_code ec;
      fs::remove_all(scratch_, ec);
    }
  }

  fs::path disk() const { return scratch_ / "disk"; }
  fs::path mnt() const { return scratch_ / "mnt"; }
  // The tool's home: the mount itself unless a test names a directory below.
  fs::path ziv_home() const {
    return home_below_mount_.empty() ? mnt() : mnt() / home_below_mount_;
  }

  // Starts powercut_fs over disk() on mnt() and waits until it serves.
  bool mount(std::string* why) {
    const std::string log = (scratch_ / "fs.log").string();
    daemon_ = spawn({POWERCUT_FS, disk().string(), mnt().string()}, "", log);
    const auto deadline = std::chrono::steady_clock::now() + kMountWait;
    struct stat st {};
    // mnt() is an empty directory until the file system serves it, so the control file can be seen
    // only once the mount is up.
    while (::stat((mnt() / ".powercut").c_str(), &st) != 0) {
      int status = 0;
      // The daemon ended before serving. This call has reaped it, so daemon_ is cleared to keep
      // unmount() from waiting for it again.
      if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
        daemon_ = -1;
        *why = read_file(log);
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        *why = "the file system did not come up: " + read_file(log);
        // The daemon is still running here and must be ended and reaped before giving up.
        unmount();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // For test bodies: SetUp() has shown that mounting works, so a failure now fails the test
  // instead of skipping it.
  void mount() {
    std::string why;
    ASSERT_TRUE(mount(&why)) << why;
  }

  // Drops everything unflushed; every later operation fails.
  void cut() {
    // The mount itself stays up after the cut, so deliveries still running meet failing calls and
    // can be waited for before unmount().
    const int fd = ::open((mnt() / ".powercut").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::generic_category().message(errno);
    EXPECT_EQ(::write(fd, "cut", 3), 3);
    ::close(fd);
  }

  void unmount() {
    // Lets TearDown() call this again after a test has already unmounted.
    if (daemon_ <= 0) return;
    for (int attempt = 0; attempt < 50; ++attempt) {
      // A busy mount is tried again, up to 50 times with 20 ms between. For root, EINVAL means
      // that mnt() is no mount point, which counts as done.
      const bool done =
          ::geteuid() == 0
              ? ::umount2(mnt().c_str(), 0) == 0 || errno == EINVAL
              : run({"fusermount3", "-u", mnt().string()}).code == 0;
      if (done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = 0;
    // Gives the daemon about 5 seconds (500 times 10 ms) to end after the unmount.
    for (int i = 0; i < 500 && ::waitpid(daemon_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // If the loop above reaped the daemon, this call returns -1; only 0 means that it still runs.
    if (::waitpid(daemon_, &status, WNOHANG) == 0) {
      ADD_FAILURE() << "powercut_fs did not end; lazy unmount";
      if (::geteuid() == 0) {
        ::umount2(mnt().c_str(), MNT_DETACH);
      } else {
        // The lazy unmount detaches even a busy mount; the kill and the blocking wait then leave
        // no process behind.
        run({"fusermount3", "-u", "-z", mnt().string()});
      }
      ::kill(daemon_, SIGKILL);
      ::waitpid(daemon_, &status, 0);
    }
    daemon_ = -1;
  }

  // Starts `argv` with the test home; standard input from `input`, both
  // output streams into `output` (files outside the mount).
  pid_t spawn(const std::vector<std::string>& argv, const std::string& input,
              const std::string& output, const std::string& errors = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string& err = errors.empty() ? output : errors;
    // Without a separate error file this opens the output file a second time, with its own offset.
    // Append mode puts error text at the current end instead of over the start.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // The caller's values must not reach the tool: both homes are set anew below, and VESK_ID
      // stays unset.
      if (name != "VESK_ID" && name != "ZIV_HOME" && name != "HOME") {
        env_text.push_back(entry);
      }
    }
    env_text.push_back("HOME=" + scratch_.string());
    env_text.push_back("ZIV_HOME=" + ziv_home().string());
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    // envp points into the strings of env_text, so nothing may be added to env_text until
    // posix_spawnp has returned.
    envp.reserve(env_text.size() + 1);
    for (std::string& e : env_text)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // Searches PATH, so a bare name such as fusermount3 works. The error comes back as the return
    // value, not in errno.
    const int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr,
                                  args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
    return rc == 0 ? pid : -1;
  }

  static int wait_for(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait without the child having ended, so EINTR waits again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Outcome run(const std::vector<std::string>& argv,
              const std::string& input = "") {
    // A new number for each run keeps the file names apart; background deliveries use names with
    // "d." in front.
    const std::string tag = std::to_string(++runs_);
    const fs::path in = scratch_ / ("in." + tag);
    const fs::path out = scratch_ / ("out." + tag);
    const fs::path err = scratch_ / ("err." + tag);
    write_file(in, input);
    Outcome result;
    // Output is read only after the child has ended, so it is complete.
    result.code =
        wait_for(spawn(argv, in.string(), out.string(), err.string()));
    result.out = read_file(out);
    result.err = read_file(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  // A delivery running in the background.
  struct Pending {
    pid_t pid;
    int key;
    std::string body;
    // Receives both output streams, as start_delivery() passes no separate error file; the test
    // looks for SENT: in it.
    fs::path err;
  };

  // Returns at once; the caller must wait for pid before reading err. The key in the file names
  // keeps concurrent deliveries apart.
  Pending start_delivery(const std::string& tool, int key, std::size_t size) {
    Pending p{-1, key, body_for(key, size),
              scratch_ / ("d.err." + std::to_string(key))};
    const fs::path in = scratch_ / ("d.in." + std::to_string(key));
    write_file(in, p.body);
    p.pid = spawn({tool, "deliver", "p", "k" + std::to_string(key)},
                  in.string(), p.err.string());
    return p;
  }

  // What must and what may be there after a power cut.
  struct Ledger {
    // A key is in must or in may, not in both: consuming moves it over, acknowledging removes it
    // from either.
    std::map<int, std::string> must;  // SENT: and neither consumed nor acked
    std::map<int, std::string> may;   // not acknowledged by SENT:, or consumed
    std::set<std::string> acked;      // acknowledged: never again
  };

  // Checks the perch after a reboot; returns the number of messages lost.
  int check_after_reboot(const Ledger& ledger) {
    // With --keep the check leaves the messages in place, so the last round can run it twice on
    // the same perch.
    Outcome shown = run({POWERCUT_VESK, "recv", "--keep", "--json", "p"});
    EXPECT_EQ(shown.code, 0) << "nothing may be set aside: " << shown.err;
    std::set<std::string> ids;
    std::set<int> keys;
    for (const Shown& s : parse_json_lines(shown.out)) {
      SCOPED_TRACE(s.id);
      EXPECT_TRUE(ids.insert(s.id).second) << "shown twice";
      EXPECT_EQ(ledger.acked.count(s.id), 0U) << "acknowledged, yet back";
      auto must = ledger.must.find(s.key);
      auto may = ledger.may.find(s.key);
      // Messages in may are allowed to be absent, but one that shows up has to be as intact as one
      // in must.
      const std::string* expected = must != ledger.must.end() ? &must->second
                                    : may != ledger.may.end() ? &may->second
                                                              : nullptr;
      if (expected == nullptr) {
        ADD_FAILURE() << "a message nobody delivered: key " << s.key;
        continue;
      }
      EXPECT_EQ(s.bytes, expected->size());
      // Compared with == inside EXPECT_TRUE, so a failure does not print bodies of up to 1 MiB.
      EXPECT_TRUE(s.body == *expected) << "damaged body of key " << s.key;
      keys.insert(s.key);
    }
    EXPECT_TRUE(fs::is_empty(ziv_home() / "veskloft" / "p" / "corrupt"));
    int lost = 0;
    // With keys 4, 5 and 7 in must and 4 and 7 shown, the result is 1. It is returned, not
    // asserted, because one test expects losses.
    for (const auto& [key, body] : ledger.must) {
      if (keys.count(key) == 0) ++lost;
    }
    return lost;
  }

  fs::path scratch_;
  // Relative to mnt(); read at each spawn and in the check, so it must stay the same from setup to
  // the check after the reboot.
  fs::path home_below_mount_;
  pid_t daemon_ = -1;
  int runs_ = 0;
};

TEST_F(PowerCutTest, AcknowledgedMessagesSurviveEveryCut) {
  std::mt19937 random(std::random_device{}());
  Ledger ledger;
  // Keys are not reused between rounds, so each one names a single delivery for the whole test.
  int next_key = 0;
  int sent = 0;
  int lost = 0;
  // One pass more than there are cuts: with kRounds = 3, rounds 0 to 2 end in a cut and round 3
  // only checks what the last one left.
  for (int round = 0; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    mount();
    if (round == 0) {
      ASSERT_EQ(run({POWERCUT_VESK, "setup", "p"}).code, 0);
    } else {
      // A lost message stays in must and is counted again in later rounds, so only zero or not
      // zero has a meaning.
      lost += check_after_reboot(ledger);
      // The perch keeps working after the reboot.
      ASSERT_EQ(run({POWERCUT_VESK, "setup", "p"}).code, 0);
    }
    // The final pass delivers once more without a cut; the new message must appear along with the
    // older ones.
    if (round == kRounds) {
      const int key = next_key++;
      Outcome after =
          run({POWERCUT_VESK, "deliver", "p", "k" + std::to_string(key)},
              body_for(key, 10));
      EXPECT_EQ(after.code, 0) << after.err;
      ledger.must[key] = body_for(key, 10);
      EXPECT_EQ(check_after_reboot(ledger), 0);
      unmount();
      break;
    }
    std::vector<Pending> pending;
    for (int d = 0; d < 3; ++d) {
      const int key = next_key++;
      pending.push_back(start_delivery(POWERCUT_VESK, key,
                                       kSizes[random() % std::size(kSizes)]));
    }
    // A reader at the same time: with --keep and acknowledgements, or a
    // plain recv, whose messages may come back after a cut (at least once).
    // Either may take messages of this round's deliveries.
    std::set<int> taken;
    // Keys from this round's reader. The new deliveries enter the ledger only after the cut, and
    // that step needs to know what was already read.
    std::set<int> acked;
    // Rounds 1, 4, 7 and so on consume; the others keep and acknowledge.
    if (round % 3 == 1) {
      Outcome consumed = run({POWERCUT_VESK, "recv", "--json", "p"});
      for (const Shown& s : parse_json_lines(consumed.out)) {
        taken.insert(s.key);
        auto it = ledger.must.find(s.key);
        // Only messages of earlier rounds can be in must by now; this round's are remembered
        // through taken.
        if (it != ledger.must.end()) {
          ledger.may.insert(*it);
          ledger.must.erase(it);
        }
      }
    } else {
      Outcome kept = run({POWERCUT_VESK, "recv", "--keep", "--json", "p"});
      std::vector<std::string> ack = {POWERCUT_VESK, "ack", "p"};
      const std::vector<Shown> shown = parse_json_lines(kept.out);
      for (const Shown& s : shown)
        ack.push_back(s.id);
      // The ledger changes only if ack exits with 0. After a failed ack the older messages stay
      // where they were and are still checked.
      if (!shown.empty() && run(ack).code == 0) {
        for (const Shown& s : shown) {
          ledger.acked.insert(s.id);
          ledger.must.erase(s.key);
          ledger.may.erase(s.key);
          acked.insert(s.key);
        }
      }
    }
    // Waits 0 to 19999 microseconds, so the cut can meet the deliveries at different stages.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    cut();
    for (const Pending& p : pending) {
      const int code = wait_for(p.pid);
      // Needs both the exit code and the SENT: line. The file lies outside the mount, so the cut
      // does not affect it.
      const bool acknowledged =
          code == 0 && read_file(p.err).find("SENT:p") != std::string::npos;
      sent += acknowledged ? 1 : 0;
      // A message the reader acknowledged must not be expected back, whatever its delivery
      // reported. Of the rest, only those reported sent and not taken go to must; a sent but
      // consumed one goes to may.
      if (acked.count(p.key) > 0) continue;
      (acknowledged && taken.count(p.key) == 0 ? ledger.must
                                               : ledger.may)[p.key] = p.body;
    }
    unmount();
  }
  EXPECT_EQ(lost, 0);
  // Without a single acknowledged delivery, zero losses would prove nothing.
  EXPECT_GT(sent, 0) << "no delivery finished before its cut";
  RecordProperty("power_cuts", kRounds);
  RecordProperty("acknowledged_deliveries", sent);
}

TEST_F(PowerCutTest, DeliveryWithoutTheQueueFlushIsCaught) {
  const struct {
    const char* tool;
    bool loses;
  } kCases[] = {
      {POWERCUT_VESK, false},
      {POWERCUT_VESK_UNFLUSHED, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tool);
    std::error_code ec;
    fs::remove_all(disk(), ec);
    fs::create_directory(disk());
    fs::permissions(disk(), fs::perms::owner_all);
    mount();
    // Both cases use the same vesk for setup and for the check, so only the delivering tool
    // differs.
    ASSERT_EQ(run({POWERCUT_VESK, "setup", "p"}).code, 0);
    Ledger ledger;
    for (int key = 0; key < 3; ++key) {
      // Each delivery ends before the next starts and before the cut, so a loss comes from missing
      // flushes, not from timing.
      Outcome sent = run({c.tool, "deliver", "p", "k" + std::to_string(key)},
                         body_for(key, 64));
      ASSERT_EQ(sent.code, 0) << sent.err;
      ledger.must[key] = body_for(key, 64);
    }
    cut();
    unmount();
    mount();
    const int lost = check_after_reboot(ledger);
    // The unflushed tool has to lose something; this shows that the file system really drops what
    // was not flushed.
    if (c.loses) {
      EXPECT_GT(lost, 0) << "the test cannot see a missing flush";
    } else {
      EXPECT_EQ(lost, 0);
    }
    unmount();
  }
}

// A perch that setup announced survives a cut taken right after it, and so
// does what was delivered to it: every directory setup made, the home and
// its missing parents included, is flushed before READY.
TEST_F(PowerCutTest, APerchSetUpSurvivesACut) {
  // The mount itself, which already exists, and a path of two levels that setup has to create.
  const char* const kHomes[] = {"", "new/home"};
  for (const char* home : kHomes) {
    SCOPED_TRACE(std::string("home below the mount: '") + home + "'");
    std::error_code ec;
    fs::remove_all(disk(), ec);
    fs::create_directory(disk());
    fs::permissions(disk(), fs::perms::owner_all);
    home_below_mount_ = home;
    mount();
    const Outcome setup = run({POWERCUT_VESK, "setup", "p"});
    ASSERT_EQ(setup.code, 0) << setup.err;
    Ledger ledger;
    const Outcome sent =
        run({POWERCUT_VESK, "deliver", "p", "k0"}, body_for(0, 64));
    ASSERT_EQ(sent.code, 0) << sent.err;
    ledger.must[0] = body_for(0, 64);
    cut();
    unmount();
    mount();
    EXPECT_EQ(check_after_reboot(ledger), 0);
    unmount();
  }
}

}  // namespace
