/*
 * Runs the tool's commands inside the test process and checks their exit status, their output and
 * the files they leave behind. Each run_vesk call is a separate run of run(), so state passes from
 * one command to the next only through the directory tree under the temporary home. The
 * environment map and the optional message writer are set by the test and read afresh on each
 * call. A typical test registers a perch with setup, fills it with deliver, sometimes rearranges
 * the files by hand to imitate a crash or damage, and then looks at what recv, list or
 * session-resume makes of it.
 */
#include "vesk/commands.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vesk/message.h"
#include "vesk/test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using support::names_in;
using support::read_file;
using support::ScopedTempDir;
using support::tree_of;
using support::write_file;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs commands in this process against a private home, with files in place
// of the three streams.
class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() { fs::create_directory(home_.path()); }

  Result run_vesk(const std::vector<std::string>& args,
                  const std::string& input = "") {
    // The input is written in full before the command starts, so reading it ends in end of file,
    // at once when the input is empty, and never waits.
    write_file(io_dir_.path() / "in", input);
    Io io;
    // Looks env_ up at the time of the call, so a test can change a variable between two runs. A
    // missing name gives nullopt while an empty value gives an empty string, which keeps "unset"
    // and "set but empty" apart.
    io.env = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env_.find(std::string(name));
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
    io.in_fd = ::open((io_dir_.path() / "in").c_str(), O_RDONLY | O_CLOEXEC);
    // O_TRUNC matters because all runs in a test share this file: without it a short output would
    // keep the tail of a longer earlier one.
    io.out_fd = ::open((io_dir_.path() / "out").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    io.err_fd = ::open((io_dir_.path() / "err").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // An empty writer leaves the default of Io, write_all, in place. Assigning nullptr to
    // write_message_ therefore ends a simulated failure.
    if (write_message_) io.write_message = write_message_;
    Result result;
    // Blocks until the command is done. `live` with a valid id would hold the test here until its
    // listener is stopped, so the tests pass it only ids that are refused.
    result.code = run(args, io);
    ::close(io.in_fd);
    ::close(io.out_fd);
    ::close(io.err_fd);
    result.out = read_file(io_dir_.path() / "out");
    result.err = read_file(io_dir_.path() / "err");
    return result;
  }

  fs::path perch_path(const std::string& id) const {
    return home_.path() / ".ziv" / "veskloft" / id;
  }

  // Must stay declared before env_, whose initialiser reads its path.
  ScopedTempDir home_;
  ScopedTempDir io_dir_;
  std::map<std::string, std::string> env_ = {
      {"HOME", home_.path().string()},
      {"ZIV_HOME", (home_.path() / ".ziv").string()}};
  WriteFn write_message_;
};

TEST_F(CommandsTest, UsageErrorsCreateNothing) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } kCases[] = {
      {{}, "vesk: no command given"},
      {{"foobar"}, "vesk: unknown command 'foobar'"},
      {{"SETUP", "a"}, "vesk: unknown command 'SETUP'"},
      {{"setup"}, "setup: wrong number of arguments"},
      {{"setup", "a", "b"}, "setup: wrong number of arguments"},
      {{"setup", "../x"}, "invalid id '../x'"},
      {{"setup", "--json"}, "setup: unknown option '--json'"},
      {{"deliver", "a"}, "deliver: wrong number of arguments"},
      {{"deliver", "a/b", "s"}, "invalid target 'a/b'"},
      {{"deliver", "a", ""}, "invalid sender ''"},
      {{"recv"}, "recv: no ID given and VESK_ID is not set"},
      {{"live", "a\nb"}, "invalid id 'a\\x0ab'"},
      {{"stop"}, "stop: give either one ID or --all"},
      {{"stop", "a", "--all"}, "stop: give either one ID or --all"},
      {{"list", "extra"}, "list: wrong number of arguments"},
      {{"list", "--bogus"}, "list: unknown option '--bogus'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    Result result = run_vesk(c.args, "input");
    EXPECT_EQ(result.code, kExitUsage);
    EXPECT_THAT(result.err, HasSubstr(c.says));
    EXPECT_THAT(result.err, HasSubstr("Usage:"));
    EXPECT_EQ(result.out, "");
    // Not even the .ziv directory may appear, so arguments have to be checked before anything is
    // created. All cases share one home, so a leftover from one would also fail those after it.
    EXPECT_TRUE(tree_of(home_.path()).empty());
  }
}

TEST_F(CommandsTest, InvalidIdsAreRefusedByEveryCommand) {
  // Covers the empty id, dot names, path separators, blanks, control bytes, a leading dash, bytes
  // outside ASCII and, with 65 characters, one more than the longest valid id.
  const std::string kBadIds[] = {"",
                                 ".",
                                 "..",
                                 "a/b",
                                 "../x",
                                 " a",
                                 "a b",
                                 "a\tb",
                                 "a\x01",
                                 "a\n",
                                 "-a",
                                 "caf\xc3\xa9",
                                 std::string(65, 'a')};
  for (const std::string& id : kBadIds) {
    // deliver appears twice because its target and its sender are checked separately.
    const std::vector<std::string> kCommands[] = {
        {"setup", id}, {"deliver", id, "s"}, {"deliver", "t", id},
        {"live", id},  {"recv", id},         {"stop", id}};
    for (const auto& args : kCommands) {
      SCOPED_TRACE(args[0] + " '" + id + "'");
      Result result = run_vesk(args, "body");
      EXPECT_EQ(result.code, kExitUsage);
      // "-a" reads as an option; either way the word is refused.
      EXPECT_THAT(result.err, AnyOf(HasSubstr("vesk: invalid "),
                                    HasSubstr(": unknown option '-a'")));
      EXPECT_TRUE(tree_of(home_.path()).empty());
    }
  }
  // The same, from VESK_ID.
  env_["VESK_ID"] = "../x";
  EXPECT_EQ(run_vesk({"recv"}).code, kExitUsage);
  EXPECT_TRUE(tree_of(home_.path()).empty());
  // The longest valid id still works.
  EXPECT_EQ(run_vesk({"setup", std::string(64, 'a')}).code, kExitOk);
}

TEST_F(CommandsTest, HelpGoesToStandardOutput) {
  for (const char* flag : {"-h", "--help"}) {
    Result result = run_vesk({flag});
    EXPECT_EQ(result.code, kExitOk);
    EXPECT_EQ(result.out, usage_text());
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CommandsTest, DiskFullFailsCleanlyAndKeepsEarlierMessages) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "kept").code, kExitOk);
  // The file system takes 10 bytes of the new message and then is full.
  write_message_ = [](int fd, std::string_view bytes) {
    if (bytes.size() > 10) {
      (void)write_all(fd, bytes.substr(0, 10));
      return OsResult::failure(ENOSPC);
    }
    return write_all(fd, bytes);
  };
  Result full = run_vesk({"deliver", "p", "s"}, std::string(5000, 'x'));
  EXPECT_EQ(full.code, kExitFailure);
  EXPECT_THAT(full.err, HasSubstr("vesk: cannot deliver to p: cannot write "));
  EXPECT_THAT(full.err, HasSubstr("No space left on device (os error 28)"));
  EXPECT_THAT(full.err, Not(HasSubstr("SENT:")));
  // The partial file must be gone from tmp/, not merely left unpublished.
  EXPECT_TRUE(names_in(perch_path("p") / "tmp").empty());

  write_message_ = nullptr;
  Result received = run_vesk({"recv", "--json", "p"});
  EXPECT_EQ(received.code, kExitOk);
  EXPECT_THAT(received.out, HasSubstr("\"body\":\"kept\"}\n"));
  EXPECT_THAT(received.out, Not(HasSubstr("xxxx")));
}

TEST_F(CommandsTest, RecvReplaysClaimedMessagesFirstAndSkipsDamagedOnes) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "one").code, kExitOk);
  // A reader that died after claiming "one" left it in cur/.
  const std::string one = names_in(perch_path("p") / "new").at(0);
  fs::rename(perch_path("p") / "new" / one, perch_path("p") / "cur" / one);
  ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "two").code, kExitOk);
  // A header that breaks off after its second line, so the file cannot be read as a message.
  write_file(perch_path("p") / "new" / "0-damaged", "vesk-message 1\nid: x\n");

  Result first = run_vesk({"recv", "p"});
  EXPECT_EQ(first.code, kExitFailure) << "a file was set aside";
  // The blank line before the body and the end marker after it tie the match to a message body, so
  // the word "one" elsewhere in the output does not count.
  const std::size_t at_one = first.out.find("\n\none\n--- end ");
  const std::size_t at_two = first.out.find("\n\ntwo\n--- end ");
  ASSERT_NE(at_one, std::string::npos) << first.out;
  ASSERT_NE(at_two, std::string::npos) << first.out;
  EXPECT_LT(at_one, at_two);
  EXPECT_THAT(first.err,
              HasSubstr("vesk: set aside message file 0-damaged of p: moved "
                        "to corrupt/: "));
  EXPECT_EQ(names_in(perch_path("p") / "corrupt"),
            std::vector<std::string>{"0-damaged"});

  // The second run shows that the replayed message was consumed like the new one, and that a file
  // already in corrupt/ no longer affects the exit status.
  Result again = run_vesk({"recv", "p"});
  EXPECT_EQ(again.code, kExitOk);
  EXPECT_EQ(again.out, "");
}

TEST_F(CommandsTest, ListShowsEveryPerchWithItsWaitingCount) {
  // Registered in reverse order, so the expected output shows sorting by name rather than by
  // creation.
  ASSERT_EQ(run_vesk({"setup", "b"}).code, kExitOk);
  ASSERT_EQ(run_vesk({"setup", "a"}).code, kExitOk);
  ASSERT_EQ(run_vesk({"deliver", "a", "s"}, "1").code, kExitOk);
  ASSERT_EQ(run_vesk({"deliver", "a", "s"}, "2").code, kExitOk);
  // Not a perch: a directory never registered.
  fs::create_directory(home_.path() / ".ziv" / "veskloft" / "half");

  Result all = run_vesk({"list", "--all"});
  EXPECT_EQ(all.code, kExitOk);
  EXPECT_EQ(all.out, "a offline 2 waiting\nb offline 0 waiting\n");
  // With --all every registered perch is shown: no hint, no complaint.
  EXPECT_EQ(all.err, "");
  Result online = run_vesk({"list"});
  EXPECT_EQ(online.code, kExitOk);
  EXPECT_EQ(online.out, "");
  EXPECT_EQ(online.err,
            "No online listeners. Pass --all to include offline.\n");

  // A file planted where a perch belongs is named as deliver names it.
  const fs::path note = home_.path() / ".ziv" / "veskloft" / "note";
  write_file(note, "x");
  Result planted = run_vesk({"list", "--all"});
  EXPECT_EQ(planted.code, kExitFailure);
  // One bad entry changes the exit status but must not hide the healthy perches.
  EXPECT_EQ(planted.out, all.out);
  EXPECT_EQ(planted.err, "vesk: " + note.string() + " is not a directory\n");
  EXPECT_THAT(run_vesk({"deliver", "note", "s"}, "x").err,
              HasSubstr(note.string() + " is not a directory"));
}

TEST_F(CommandsTest, ListNeverCallsABrokenLoftEmpty) {
  const struct {
    const char* name;
    bool registered_perch;  // p, whose lock is then a FIFO
    const char* says;
  } kCases[] = {
      {"a perch whose lock is a FIFO", true, "/p/lock is not a regular file"},
      {"a file where a perch belongs", false, "/q is not a directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir home;
    // Moves only ZIV_HOME, while HOME still names the fixture's home. The loft is expected under
    // ZIV_HOME, so each case starts with an empty one.
    env_["ZIV_HOME"] = (home.path() / ".ziv").string();
    const fs::path loft = home.path() / ".ziv" / "veskloft";
    ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
    if (c.registered_perch) {
      // mkfifo fails if the name exists, so this also relies on setup leaving no lock file behind.
      // A plain blocking open of a FIFO for reading waits for a writer, so a list that did that
      // would hang here.
      ASSERT_EQ(::mkfifo((loft / "p" / "lock").c_str(), 0600), 0);
    } else {
      fs::remove_all(loft / "p");
      write_file(loft / "q", "x");
    }
    Result listed = run_vesk({"list", "--all"});
    EXPECT_EQ(listed.code, kExitFailure);
    EXPECT_EQ(listed.out, "");
    EXPECT_THAT(listed.err, HasSubstr(c.says));
    EXPECT_THAT(listed.err, Not(HasSubstr("no perches are registered")));
  }
}

TEST_F(CommandsTest, SessionResumeReportsWithoutConsuming) {
  ASSERT_EQ(run_vesk({"setup", "me"}).code, kExitOk);
  EXPECT_EQ(run_vesk({"session-resume"}).err, "") << "no VESK_ID";
  env_["VESK_ID"] = "me";
  EXPECT_EQ(run_vesk({"session-resume"}).err, "") << "nothing waiting";
  // The body is 18 bytes: 12 up to the line break, counting the escape byte as one, then the break
  // and the 5 of "later". The report gives the full size but previews only the first line, with
  // the escape byte spelled out so that it cannot act on the terminal.
  ASSERT_EQ(run_vesk({"deliver", "me", "pal"}, "see \x1b[2J you\nlater").code,
            kExitOk);

  Result report = run_vesk({"session-resume"});
  EXPECT_EQ(report.code, kExitOk);
  EXPECT_THAT(report.err, HasSubstr("vesk: 1 message waiting for me:\n"));
  EXPECT_THAT(report.err,
              HasSubstr(" from pal (18 bytes): see \\x1b[2J you\n"));
  // The message is still in new/, so a later recv can fetch it.
  EXPECT_EQ(names_in(perch_path("me") / "new").size(), 1U);

  // Many waiting: the first ten are described, the rest only counted.
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(run_vesk({"deliver", "me", "pal"}, "n" + std::to_string(i)).code,
              kExitOk);
  }
  Result many = run_vesk({"session-resume"});
  EXPECT_THAT(many.err, HasSubstr("vesk: 12 messages waiting for me:\n"));
  // One heading, ten messages, the "more" line and one further line whose text is not checked
  // here.
  EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 1 + 10 + 1 + 1)
      << many.err;
  // The earlier message and n0 to n8 make up the ten described, oldest first, which leaves n9 and
  // n10 as the 2 more.
  EXPECT_THAT(many.err, HasSubstr("bytes): n8\nvesk:   ... and 2 more\n"));

  // An unregistered, an invalid and an empty id all pass silently here, whereas recv treats the
  // invalid "../x" as a usage error.
  for (const char* id : {"nobody", "../x", ""}) {
    SCOPED_TRACE(id);
    env_["VESK_ID"] = id;
    Result quiet = run_vesk({"session-resume"});
    EXPECT_EQ(quiet.code, kExitOk);
    EXPECT_EQ(quiet.err, "");
  }
}

TEST_F(CommandsTest, HooksSucceedWithoutAnyHome) {
  env_.clear();
  for (const char* hook : {"session-resume", "cleanup-session"}) {
    SCOPED_TRACE(hook);
    EXPECT_EQ(run_vesk({hook}).code, kExitOk);
  }
  // The same empty environment makes an ordinary command fail, so the success of the hooks above
  // is a deliberate exception and not a sign that a home was found.
  EXPECT_EQ(run_vesk({"list"}).code, kExitFailure);
}

}  // namespace
}  // namespace vesk
