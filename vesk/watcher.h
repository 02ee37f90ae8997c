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
  // inotify it falls back to polling. Blocks SIGINT, SIGTERM and SIGHUP for
  // the process and takes them through a descriptor instead.
  void start(const Perch& perch, int out_fd);

  // Blocks until there is reason to look again. Events are only hints: the
  // caller rescans after every wake, and at least every few seconds.
  Wake wait();

  bool polling() const { return !inotify_.valid(); }

 private:
  UniqueFd inotify_;
  UniqueFd signals_;
  int out_fd_ = -1;
};

}  // namespace vesk

#endif  // VESK_WATCHER_H_
