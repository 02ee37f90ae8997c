// Waiting for something to happen to a perch while a listener runs: a new
// message, a stop request, a signal, or the reader of our output going away.
#ifndef VESK_WATCHER_H_
#define VESK_WATCHER_H_

#include "vesk/fd.h"
#include "vesk/loft.h"

namespace vesk {

class Watcher {
 public:
  enum class Wake {
    Rescan,        // Something may have changed, or the period passed.
    Signal,        // SIGINT, SIGTERM or SIGHUP arrived.
    OutputClosed,  // Nobody reads standard output any more.
  };

  // Starts watching new/ and the perch directory. Must be called before the
  // first scan, so nothing that arrives in between is missed. Without
  // inotify it falls back to polling. Takes SIGINT, SIGTERM and SIGHUP over
  // (a signal the tool was started with ignored, as under nohup, stays
  // ignored). Fails only when it cannot take the signals.
  Status start(const Perch& perch, int out_fd);

  // Blocks until there is reason to look again. Events are only hints: the
  // caller rescans after every wake, and at least every few seconds.
  Wake wait();

  bool polling() const { return !inotify_.valid(); }

 private:
  UniqueFd inotify_;
  // Readable when a signal arrived: a signal descriptor, or the reading end
  // of a pipe that the handlers write to.
  UniqueFd signals_;
  bool signal_pipe_ = false;
  int out_fd_ = -1;
};

}  // namespace vesk

#endif  // VESK_WATCHER_H_
