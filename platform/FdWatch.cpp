/*
 * Keeps the watched descriptors and their procedures in one list and serves them from a single
 * poll() call. Dispatch polls a snapshot of the list plus the optional extra descriptor. It then
 * runs each ready watch only if its id is still in the live list. So a watch unwatched by an
 * earlier procedure in the same pass is skipped, and one added meanwhile waits for the next pass.
 */
#include "platform/FdWatch.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

struct Watch {
  int32_t id;
  int32_t fd;
  Proc_FdWatch proc;
  void* datum;
};

std::vector<Watch> watches;
int32_t lastId = 0;
uint64_t runs = 0;

bool Watched(int32_t id) {
  return std::any_of(watches.begin(), watches.end(), [id](const Watch& w) { return w.id == id; });
}

}  // namespace

int32_t Watch_FdWatch(int32_t fd, Proc_FdWatch proc, void* datum) {
  if (fd < 0 || proc == nullptr || int32_t(watches.size()) >= kMax_FdWatch) return 0;
  lastId = lastId == INT32_MAX ? 1 : lastId + 1;
  watches.push_back({lastId, fd, proc, datum});
  return lastId;
}

void Unwatch_FdWatch(int32_t id) {
  watches.erase(std::remove_if(watches.begin(), watches.end(), [id](const Watch& w) { return w.id == id; }),
                watches.end());
}

int32_t Count_FdWatch() { return int32_t(watches.size()); }

uint64_t Runs_FdWatch() { return runs; }

int32_t Dispatch_FdWatch(int64_t timeoutMillis, int32_t extraFd) {
  // A copy: the procedures may change the list while it is walked.
  const std::vector<Watch> now = watches;
  std::vector<pollfd> fds;
  fds.reserve(now.size() + 1);
  for (const Watch& w : now) fds.push_back({w.fd, POLLIN, 0});
  if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
  if (fds.empty()) {
    // With nothing to poll it still sleeps out the timeout, capped at 2^30 ms so the value fits
    // poll's int.
    if (timeoutMillis > 0) poll(nullptr, 0, int(std::min<int64_t>(timeoutMillis, 1 << 30)));
    return 0;
  }
  const int ready = poll(fds.data(), nfds_t(fds.size()), int(std::clamp<int64_t>(timeoutMillis, 0, 1 << 30)));
  // A timeout or a poll error returns 0 and runs nothing.
  if (ready <= 0) return 0;
  int32_t result = 0;
  if (extraFd >= 0 && fds.back().revents != 0) result |= kExtraReady_FdWatch;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (fds[i].revents == 0 || !Watched(now[i].id)) continue;
    ++runs;
    result |= kRan_FdWatch;
    now[i].proc(now[i].fd, fds[i].revents, now[i].datum);
  }
  return result;
}
