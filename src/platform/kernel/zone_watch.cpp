/*
 * Detects time zone changes by combining inotify events on the zone file with a comparison of $TZ
 * against its last seen value. Watch places up to three watches: on the folder holding the file's
 * name, on the file itself, and on the folder its link resolves to. Drain empties the event queue
 * and matches events to those watches; Changed calls it, places the watches anew after a hit, and
 * then checks $TZ. Without inotify the $TZ comparison still works.
 */
#include "kernel/zone_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform::kernel {

namespace {

void Split(const std::string& path, std::string& dir, std::string& name) {
  size_t slash = path.rfind('/');
  // A slash at position 0 is kept, so "/localtime" gives "/" and not an empty folder;
  // "/etc/localtime" gives "/etc".
  dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Events on a folder that can replace the file of that name in it.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB;
// Events on the zone file itself (through its link): rewritten in place, or gone.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                 IN_MOVE_SELF;

}  // namespace

ZoneWatch::ZoneWatch(std::string zoneFile) : zoneFile_(std::move(zoneFile)) {
  Split(zoneFile_, fileDir_, fileName_);
  const char* tz = std::getenv("TZ");
  tzSet_ = tz != nullptr;
  if (tz) tz_ = tz;
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Watch();
}

ZoneWatch::~ZoneWatch() {
  if (fd_ >= 0) close(fd_);
}

// (Re)places the watches: a relinked zone file names another folder.
void ZoneWatch::Watch() {
  if (fd_ < 0) return;
  for (int& w : watches_) {
    if (w >= 0) inotify_rm_watch(fd_, w);
    // A slot whose watch fails or is not needed stays at -1, which Drain never matches.
    w = -1;
  }
  watches_[0] = inotify_add_watch(fd_, fileDir_.c_str(), kFolderEvents | IN_ONLYDIR);
  watches_[1] = inotify_add_watch(fd_, zoneFile_.c_str(), kFileEvents);
  targetDir_.clear();
  targetName_.clear();
  if (char* real = realpath(zoneFile_.c_str(), nullptr)) {
    Split(real, targetDir_, targetName_);
    std::free(real);
    // For the same folder inotify would only hand back the descriptor already in slot 0.
    if (targetDir_ != fileDir_)
      watches_[2] = inotify_add_watch(fd_, targetDir_.c_str(), kFolderEvents | IN_ONLYDIR);
  }
}

// Reads every waiting event; true when one of them concerns the zone file.
bool ZoneWatch::Drain() {
  if (fd_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      // Events vary in length: a fixed header, then `len` bytes of name. The step must count both
      // to reach the next one.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      const char* name = e->len ? e->name : "";
      if (e->wd == watches_[1] && e->wd >= 0) changed = true;
      // A folder reports on all its entries, so its events count only under the watched name;
      // events on the file itself count without a name.
      if (e->wd == watches_[0] && e->wd >= 0 && fileName_ == name) changed = true;
      if (e->wd == watches_[2] && e->wd >= 0 && targetName_ == name) changed = true;
    }
  }
  return changed;
}

bool ZoneWatch::Changed() {
  // Until the first Polled call the descriptor is read each time; after that, only when a wait saw
  // it readable.
  bool changed = (!polled_ || readable_) && Drain();
  readable_ = false;
  // A watch follows the inode and not the path, so after a replacement the old one would miss
  // changes to the new file.
  if (changed) Watch();
  const char* tz = std::getenv("TZ");
  // The first test catches $TZ being set or removed, so unset and empty count as different; the
  // second catches a new value.
  if ((tz != nullptr) != tzSet_ || (tz && tz_ != tz)) {
    tzSet_ = tz != nullptr;
    tz_ = tz ? tz : "";
    changed = true;
  }
  return changed;
}

ZoneWatch& SystemZoneWatch() {
  static ZoneWatch watch("/etc/localtime");
  return watch;
}

}  // namespace platform::kernel
