#include "vesk/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <set>
#include <thread>

#include "vesk/format.h"
#include "vesk/fs.h"
#include "vesk/ids.h"
#include "vesk/system.h"
#include "vesk/watcher.h"
#include "vesk/windows_rules.h"

namespace vesk {
namespace {

constexpr std::string_view kUsage =
    "Usage: vesk <command> [arguments]\n"
    "\n"
    "Passes short messages between the programs of one user on this machine.\n"
    "\n"
    "Commands:\n"
    "  setup ID               register perch ID\n"
    "  deliver TARGET SENDER  deliver standard input (at most 1 MiB) to "
    "TARGET\n"
    "  live [--json] [ID]     go online as ID and print waiting and arriving\n"
    "                         messages until stopped\n"
    "  recv [--json] [ID]     print the waiting messages of ID, remove them\n"
    "                         and exit\n"
    "  recv --keep [--json] [ID]\n"
    "                         print them and keep them until acknowledged\n"
    "  ack ID MESSAGE_ID...   remove messages shown by recv --keep\n"
    "  stop ID | --all        ask the listener(s) to exit and wait for it\n"
    "  list [--all]           show online perches; --all adds offline ones\n"
    "  session-resume         hook: report the waiting messages of $VESK_ID\n"
    "  cleanup-session        hook: stop $VESK_ID, remove stale temporary "
    "files\n"
    "  -h, --help             show this help\n"
    "\n"
    "ID defaults to $VESK_ID. An id is 1 to 64 ASCII letters, digits, '.', "
    "'_'\n"
    "or '-', starting with a letter or digit. Files live in "
    "$ZIV_HOME/veskloft\n"
    "($ZIV_HOME defaults to $HOME/.ziv).\n"
    "Exit status: 0 success, 1 failure, 2 usage error, 3 deliver could not\n"
    "tell whether the message was delivered.\n";

// The commands, for `COMMAND --help`.
constexpr std::string_view kCommands[] = {
    "setup",          "deliver",         "live", "recv", "ack", "stop",
    "session-resume", "cleanup-session", "list"};

// How long `stop` waits for a listener to go, and how often it looks.
constexpr auto kStopWait = std::chrono::seconds(5);
constexpr auto kStopPoll = std::chrono::milliseconds(20);
// A temporary file untouched for this long, and held by no writer, is left
// over from a crash.
constexpr auto kStaleTmpAge = std::chrono::seconds(60);

// The parsed arguments of one command.
struct Args {
  std::set<std::string> flags;
  std::vector<std::string> positional;
};

class Command {
 public:
  explicit Command(const Io& io) : io_(io) {}

  int dispatch(const std::vector<std::string>& args);

 private:
  int setup(const Args& args);
  int deliver(const Args& args);
  int listen(const Args& args, bool keep_listening);
  int ack(const Args& args);
  int stop(const Args& args);
  int list(const Args& args);
  int session_resume();
  int cleanup_session();

  // Stops the listeners of `perches`; one STOPPED line for each that is no
  // longer online. False when one did not stop in time.
  bool stop_perches(const std::vector<const Perch*>& perches);
  // Shows every message of `perch`: first those claimed before, then the new
  // ones in delivery order. Unless `keep`, each is removed once shown. A file
  // that is not a readable message is set aside and reported once. False on
  // a failure, already reported.
  bool drain(const Perch& perch, bool json, bool keep);
  void set_aside(const Perch& perch, const std::string& name,
                 std::string_view what);

  bool parse(const std::vector<std::string>& args, std::string_view command,
             std::initializer_list<std::string_view> flags,
             std::size_t min_positional, std::size_t max_positional, Args* out);
  bool resolve_id(const Args& args, std::string_view command, std::string* id);
  bool check_id(std::string_view id, std::string_view role);
  std::optional<std::string> ziv_home();
  bool open_loft(bool create, Loft* loft);
  // Opens a registered perch; prints why not otherwise. *registered is false
  // when `id` is simply not registered.
  bool open_perch(const Loft& loft, const std::string& id, bool* registered,
                  Perch* perch);
  // Opens the loft and the registered perch `id` for a reader; says why
  // not otherwise (NO_PERCH when it is not registered).
  bool open_registered(const std::string& id, Loft* loft, Perch* perch);
  // The ids of the perches in `loft`; links are left out with a warning.
  bool perch_ids(const Loft& loft, std::vector<std::string>* ids);

  int usage_error(std::string_view message);
  void err(std::string_view text) { (void)write_all(io_.err_fd, text); }
  // Every message to people goes through here; whatever it quotes (paths,
  // file names, the system's words) cannot send controls to a terminal.
  void say(std::string_view text) {
    err("vesk: " + escape_controls(text) + "\n");
  }

  const Io& io_;
  // Message files set aside in this run, each reported once.
  std::set<std::string> set_aside_;
};

int Command::dispatch(const std::vector<std::string>& args) {
  if (args.empty()) return usage_error("no command given");
  const std::string& name = args[0];
  Args parsed;
  const bool wants_help =
      std::find(args.begin() + 1, args.end(), "-h") != args.end() ||
      std::find(args.begin() + 1, args.end(), "--help") != args.end();
  if (name == "-h" || name == "--help") {
    if (args.size() > 1) return usage_error(name + " takes no arguments");
    (void)write_all(io_.out_fd, kUsage);
    return kExitOk;
  }
  if (wants_help && std::find(std::begin(kCommands), std::end(kCommands),
                              name) != std::end(kCommands)) {
    (void)write_all(io_.out_fd, kUsage);
    return kExitOk;
  }
  if (name == "setup") {
    if (!parse(args, name, {}, 1, 1, &parsed)) return kExitUsage;
    return setup(parsed);
  }
  if (name == "deliver") {
    if (!parse(args, name, {}, 2, 2, &parsed)) return kExitUsage;
    return deliver(parsed);
  }
  if (name == "live") {
    if (!parse(args, name, {"--json"}, 0, 1, &parsed)) return kExitUsage;
    return listen(parsed, true);
  }
  if (name == "recv") {
    if (!parse(args, name, {"--json", "--keep"}, 0, 1, &parsed)) {
      return kExitUsage;
    }
    return listen(parsed, false);
  }
  if (name == "ack") {
    if (!parse(args, name, {}, 2, SIZE_MAX, &parsed)) return kExitUsage;
    return ack(parsed);
  }
  if (name == "stop") {
    if (!parse(args, name, {"--all"}, 0, 1, &parsed)) return kExitUsage;
    return stop(parsed);
  }
  if (name == "list") {
    if (!parse(args, name, {"--all"}, 0, 0, &parsed)) return kExitUsage;
    return list(parsed);
  }
  if (name == "session-resume" || name == "cleanup-session") {
    // A hook must never break its host: extra words are ignored.
    return name == "session-resume" ? session_resume() : cleanup_session();
  }
  return usage_error("unknown command '" + printable_id(name) + "'");
}

int Command::usage_error(std::string_view message) {
  say(message);
  err(kUsage);
  return kExitUsage;
}

bool Command::parse(const std::vector<std::string>& args,
                    std::string_view command,
                    std::initializer_list<std::string_view> flags,
                    std::size_t min_positional, std::size_t max_positional,
                    Args* out) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      if (std::find(flags.begin(), flags.end(), arg) == flags.end()) {
        usage_error(std::string(command) + ": unknown option '" +
                    printable_id(arg) + "'");
        return false;
      }
      out->flags.insert(arg);
    } else {
      out->positional.push_back(arg);
    }
  }
  if (out->positional.size() < min_positional ||
      out->positional.size() > max_positional) {
    usage_error(std::string(command) + ": wrong number of arguments");
    return false;
  }
  return true;
}

bool Command::check_id(std::string_view id, std::string_view role) {
  if (!is_valid_id(id)) {
    usage_error("invalid " + std::string(role) + " '" + printable_id(id) +
                "': an id is 1 to 64 ASCII letters, digits, '.', '_' or '-', "
                "starting with a letter or digit");
    return false;
  }
  if (const std::string_view reason = winrules::unusable_id_reason(id);
      fs::kWindowsNames && !reason.empty()) {
    usage_error("invalid " + std::string(role) + " '" + printable_id(id) +
                "': " + std::string(reason));
    return false;
  }
  return true;
}

bool Command::resolve_id(const Args& args, std::string_view command,
                         std::string* id) {
  if (!args.positional.empty()) {
    *id = args.positional[0];
  } else if (auto from_env = io_.env("VESK_ID");
             from_env && !from_env->empty()) {
    *id = *from_env;
  } else {
    usage_error(std::string(command) + ": no ID given and VESK_ID is not set");
    return false;
  }
  return check_id(*id, "id");
}

std::optional<std::string> Command::ziv_home() {
  if (auto home = io_.env("ZIV_HOME"); home && !home->empty()) return home;
  // USERPROFILE is where Windows keeps the home; HOME, when set, wins there
  // too, as it does for the other programs of the user.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (auto home = io_.env(name); home && !home->empty()) {
      return *home + "/.ziv";
    }
  }
  say("cannot find the home directory: none of ZIV_HOME, HOME and "
      "USERPROFILE is set");
  return std::nullopt;
}

bool Command::open_loft(bool create, Loft* loft) {
  std::optional<std::string> home = ziv_home();
  if (!home) return false;
  Status status = Loft::open(*home, create, loft);
  if (!status.ok()) say(status.error);
  return status.ok();
}

bool Command::open_perch(const Loft& loft, const std::string& id,
                         bool* registered, Perch* perch) {
  Status status = Perch::open(loft, id, registered, perch);
  if (!status.ok()) say(status.error);
  return status.ok();
}

bool Command::open_registered(const std::string& id, Loft* loft, Perch* perch) {
  bool registered = false;
  if (!open_loft(false, loft) || !open_perch(*loft, id, &registered, perch)) {
    return false;
  }
  if (!registered) {
    err("NO_PERCH:" + id + "\n");
    say("no perch '" + id + "' is registered (see `vesk setup`)");
  }
  return registered;
}

bool Command::perch_ids(const Loft& loft, std::vector<std::string>* ids) {
  std::vector<std::string> refused;
  Status status = loft.perch_ids(ids, &refused);
  if (!status.ok()) {
    say(status.error);
    return false;
  }
  for (const std::string& name : refused) {
    say("skipping " + loft.path() + "/" + name + ": it is a symbolic link");
  }
  return true;
}

int Command::setup(const Args& args) {
  const std::string& id = args.positional[0];
  if (!check_id(id, "id")) return kExitUsage;
  Loft loft;
  if (!open_loft(true, &loft)) return kExitFailure;
  Status status = Perch::setup(loft, id);
  if (!status.ok()) {
    say("cannot register " + id + ": " + status.error);
    return kExitFailure;
  }
  err("READY:" + id + "\n");
  return kExitOk;
}

int Command::deliver(const Args& args) {
  const std::string& target = args.positional[0];
  const std::string& sender = args.positional[1];
  if (!check_id(target, "target") || !check_id(sender, "sender")) {
    return kExitUsage;
  }
  Loft loft;
  Perch perch;
  bool registered = false;
  if (!open_loft(false, &loft) ||
      !open_perch(loft, target, &registered, &perch)) {
    return kExitFailure;
  }
  if (!registered) {
    err("NO_PERCH:" + target + "\n");
    say("nothing delivered: no perch '" + target + "' is registered");
    return kExitFailure;
  }
  if (io_.in_closed) {
    say("standard input is closed; nothing delivered");
    return kExitFailure;
  }
  // The whole message is read before anything is written.
  std::string body;
  char buffer[65536];
  while (body.size() <= kMaxBodyBytes) {
    int error = 0;
    long n = sys::read_some(io_.in_fd, buffer, sizeof buffer, &error);
    if (n < 0) {
      say(describe_os_error("cannot read standard input", error) +
          "; nothing delivered");
      return kExitFailure;
    }
    if (n == 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  if (body.size() > kMaxBodyBytes) {
    say("message too large: more than " + std::to_string(kMaxBodyBytes) +
        " bytes (the limit is 1 MiB); nothing delivered");
    return kExitFailure;
  }
  std::string message_id;
  bool uncertain = false;
  Status status =
      perch.deliver(sender, body, io_.write_message, &message_id, &uncertain);
  if (!status.ok()) {
    if (uncertain) {
      say("delivery to " + target + " is in doubt: " + status.error);
      return kExitUncertain;
    }
    say("cannot deliver to " + target + ": " + status.error +
        "; nothing delivered");
    return kExitFailure;
  }
  err("SENT:" + target + "\n");
  return kExitOk;
}

void Command::set_aside(const Perch& perch, const std::string& name,
                        std::string_view what) {
  if (set_aside_.insert(name).second) {
    say("set aside message file " + printable_id(name) + " of " + perch.id() +
        ": " + std::string(what));
  }
}

bool Command::drain(const Perch& perch, bool json, bool keep) {
  const bool for_terminal = !json && sys::is_terminal(io_.out_fd);
  for (Queue queue : {Queue::Cur, Queue::New}) {
    std::vector<std::string> names;
    Status status = perch.waiting(queue, &names);
    if (!status.ok()) {
      say(status.error);
      return false;
    }
    for (const std::string& name : names) {
      Queue from = queue;
      if (queue == Queue::New && !keep) {
        bool claimed = false;
        status = perch.claim(name, &claimed);
        if (!status.ok()) {
          set_aside(perch, name, "left in new/: " + status.error);
          continue;
        }
        if (!claimed) continue;
        from = Queue::Cur;
      }
      Message message;
      ReadOutcome outcome = ReadOutcome::Gone;
      std::string reason;
      perch.read(from, name, true, &message, &outcome, &reason);
      if (outcome == ReadOutcome::Damaged) {
        set_aside(perch, name, "moved to corrupt/: " + reason);
      } else if (outcome == ReadOutcome::Stuck) {
        set_aside(perch, name, "skipped: " + reason);
      }
      if (outcome != ReadOutcome::Ok) continue;
      const std::string text =
          json ? json_message(message) : frame_message(message, for_terminal);
      // Shown before removed: a crash in between shows it again, with the
      // same id, rather than losing it.
      if (int error = write_all(io_.out_fd, text); error != 0) {
        say(describe_os_error("cannot write to standard output", error));
        return false;
      }
      if (keep) continue;
      status = perch.remove_claimed(name);
      if (!status.ok()) {
        say(status.error);
        return false;
      }
    }
  }
  return true;
}

int Command::listen(const Args& args, bool keep_listening) {
  const std::string_view command = keep_listening ? "live" : "recv";
  std::string id;
  if (!resolve_id(args, command, &id)) return kExitUsage;
  const bool json = args.flags.count("--json") > 0;
  const bool keep = args.flags.count("--keep") > 0;
  Loft loft;
  Perch perch;
  if (!open_registered(id, &loft, &perch)) return kExitFailure;
  ListenerLock lock;
  bool held_elsewhere = false;
  Status status = perch.lock_listener(keep_listening, &held_elsewhere, &lock);
  if (!status.ok()) {
    say(status.error);
    return kExitFailure;
  }
  if (held_elsewhere) {
    say(id + " already has a live listener" +
        (keep_listening ? "" : "; its messages are shown there"));
    return kExitFailure;
  }
  // Something set aside fails the command, though all else was shown.
  auto status_of = [&](bool drained) {
    return drained && set_aside_.empty() ? kExitOk : kExitFailure;
  };
  if (!keep_listening) return status_of(drain(perch, json, keep));
  // A request left for an earlier listener must not stop this one.
  if (!perch.stop_requested(lock.token)) perch.clear_stop_request();
  Watcher watcher;
  if (Status started = watcher.start(perch, io_.out_fd); !started.ok()) {
    say(started.error);
    return kExitFailure;
  }
  say("listening as " + id + (watcher.polling() ? " (polling)" : "") +
      "; stop with: vesk stop " + id);
  while (true) {
    if (!drain(perch, json, false)) return kExitFailure;
    if (perch.stop_requested(lock.token)) {
      perch.clear_stop_request();
      return status_of(true);
    }
    switch (watcher.wait()) {
      case Watcher::Wake::Rescan:
        break;
      case Watcher::Wake::Signal:
      case Watcher::Wake::OutputClosed:
        return status_of(true);
    }
  }
}

int Command::ack(const Args& args) {
  const std::string& id = args.positional[0];
  if (!check_id(id, "id")) return kExitUsage;
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    if (!check_id(args.positional[i], "message id")) return kExitUsage;
  }
  Loft loft;
  Perch perch;
  if (!open_registered(id, &loft, &perch)) return kExitFailure;
  bool failed = false;
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    // A message acknowledged twice (a consumer that died after its ack) is
    // simply gone: that is no failure.
    bool found = false;
    Status status = perch.remove_waiting(args.positional[i], &found);
    if (!status.ok()) {
      say(status.error);
      failed = true;
    }
  }
  // Acknowledged means gone for good, also after a crash.
  if (Status status = perch.flush_queues(); !status.ok()) {
    say(status.error);
    failed = true;
  }
  return failed ? kExitFailure : kExitOk;
}

bool Command::stop_perches(const std::vector<const Perch*>& perches) {
  std::vector<const Perch*> waiting;
  bool all_stopped = true;
  for (const Perch* perch : perches) {
    bool online = false;
    Status status = perch->probe_online(&online);
    if (!status.ok()) {
      say(status.error);
      all_stopped = false;
    } else if (online) {
      waiting.push_back(perch);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  bool reported = false;  // One line per failure kind, not one per round.
  while (!waiting.empty()) {
    std::vector<const Perch*> still;
    for (const Perch* perch : waiting) {
      bool online = false;
      if (!perch->probe_online(&online).ok() || !online) continue;
      // The token is read afresh each round: the listener may have started
      // since, and its predecessor's request does not reach it.
      std::string token = perch->listener_token();
      if (!token.empty() && !perch->stop_requested(token)) {
        Status status = perch->request_stop(token);
        if (!status.ok() && !reported) {
          say(status.error);
          reported = true;
        }
      }
      still.push_back(perch);
    }
    waiting.swap(still);
    if (waiting.empty()) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      for (const Perch* perch : waiting) {
        say("the listener of " + perch->id() + " did not stop within " +
            std::to_string(kStopWait.count()) + " seconds");
      }
      all_stopped = false;
      break;
    }
    std::this_thread::sleep_for(kStopPoll);
  }
  for (const Perch* perch : perches) {
    if (std::find(waiting.begin(), waiting.end(), perch) == waiting.end()) {
      err("STOPPED:" + perch->id() + "\n");
    }
  }
  return all_stopped;
}

int Command::stop(const Args& args) {
  const bool all = args.flags.count("--all") > 0;
  if (all == !args.positional.empty()) {
    return usage_error("stop: give either one ID or --all");
  }
  std::vector<std::string> ids;
  if (!all) {
    if (!check_id(args.positional[0], "id")) return kExitUsage;
    ids.push_back(args.positional[0]);
  }
  Loft loft;
  if (!open_loft(false, &loft)) return kExitFailure;
  if (all && !perch_ids(loft, &ids)) return kExitFailure;
  std::vector<Perch> perches(ids.size());
  std::vector<const Perch*> registered_perches;
  bool failed = false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    bool registered = false;
    if (!open_perch(loft, ids[i], &registered, &perches[i])) {
      failed = true;
    } else if (registered) {
      registered_perches.push_back(&perches[i]);
    } else if (!all) {
      // Stopping is idempotent: an unknown perch has nothing to stop.
      err("STOPPED:" + ids[i] + "\n");
    }
  }
  if (!stop_perches(registered_perches)) failed = true;
  return failed ? kExitFailure : kExitOk;
}

int Command::list(const Args& args) {
  const bool all = args.flags.count("--all") > 0;
  Loft loft;
  if (!open_loft(false, &loft)) return kExitFailure;
  std::vector<std::string> ids;
  if (!perch_ids(loft, &ids)) return kExitFailure;
  Status status;
  std::string out;
  bool any_online = false;
  bool failed = false;
  for (const std::string& id : ids) {
    Perch perch;
    bool registered = false;
    bool online = false;
    if (!open_perch(loft, id, &registered, &perch)) {
      failed = true;
      continue;
    }
    if (!registered) continue;
    std::size_t count = 0;
    status = perch.probe_online(&online);
    for (Queue queue : {Queue::New, Queue::Cur}) {
      std::vector<std::string> names;
      if (status.ok()) status = perch.waiting(queue, &names);
      count += names.size();
    }
    if (!status.ok()) {
      say(status.error);
      failed = true;
      continue;
    }
    any_online = any_online || online;
    if (online || all) {
      out += id + (online ? " online " : " offline ") + std::to_string(count) +
             " waiting\n";
    }
  }
  if (int error = write_all(io_.out_fd, out); error != 0) {
    say(describe_os_error("cannot write to standard output", error));
    return kExitFailure;
  }
  if (!any_online && !all) {
    err("No online listeners. Pass --all to include offline.\n");
  } else if (all && out.empty()) {
    say("no perches are registered");
  }
  return failed ? kExitFailure : kExitOk;
}

int Command::session_resume() {
  auto id = io_.env("VESK_ID");
  if (!id || id->empty() || !is_valid_id(*id)) return kExitOk;
  std::optional<std::string> home = ziv_home();
  if (!home) return kExitOk;
  Loft loft;
  Perch perch;
  bool registered = false;
  if (!Loft::open(*home, false, &loft).ok() ||
      !Perch::open(loft, *id, &registered, &perch).ok() || !registered) {
    return kExitOk;
  }
  std::string report;
  std::size_t count = 0;
  for (Queue queue : {Queue::Cur, Queue::New}) {
    std::vector<std::string> names;
    if (!perch.waiting(queue, &names).ok()) continue;
    for (const std::string& name : names) {
      Message message;
      ReadOutcome outcome = ReadOutcome::Gone;
      std::string reason;
      // Only a look: the messages stay for `live` or `recv`.
      perch.read(queue, name, false, &message, &outcome, &reason);
      if (outcome != ReadOutcome::Ok) continue;
      ++count;
      std::string_view preview = message.body;
      preview =
          preview.substr(0, std::min(preview.find('\n'), std::size_t{80}));
      report += "vesk:   " + format_time(message.time_ns) + " from " +
                message.sender + " (" + std::to_string(message.body.size()) +
                " bytes): " + escape_for_terminal(preview) + "\n";
    }
  }
  if (count == 0) return kExitOk;
  err("vesk: " + std::to_string(count) + " message" + (count == 1 ? "" : "s") +
      " waiting for " + *id + ":\n" + report +
      "vesk: read them with: vesk recv " + *id + "\n");
  return kExitOk;
}

int Command::cleanup_session() {
  std::optional<std::string> home = ziv_home();
  if (!home) return kExitOk;
  Loft loft;
  Status status = Loft::open(*home, false, &loft);
  if (!status.ok()) {
    say(status.error);
    return kExitOk;
  }
  if (auto id = io_.env("VESK_ID"); id && is_valid_id(*id)) {
    Perch perch;
    bool registered = false;
    if (Perch::open(loft, *id, &registered, &perch).ok() && registered) {
      (void)stop_perches({&perch});
    }
  }
  std::vector<std::string> ids;
  if (!perch_ids(loft, &ids)) return kExitOk;
  int removed = 0;
  for (const std::string& id : ids) {
    Perch perch;
    bool registered = false;
    if (!Perch::open(loft, id, &registered, &perch).ok() || !registered) {
      continue;
    }
    status = perch.sweep_tmp(kStaleTmpAge, &removed);
    if (!status.ok()) say(status.error);
  }
  if (removed > 0) {
    say("removed " + std::to_string(removed) + " stale temporary file" +
        (removed == 1 ? "" : "s"));
  }
  return kExitOk;
}

}  // namespace

int run(const std::vector<std::string>& args, const Io& io) {
  return Command(io).dispatch(args);
}

std::string_view usage_text() {
  return kUsage;
}

}  // namespace vesk
