// Inside the platform: changes of the time zone, which the message loop turns into
// WM_TIMECHANGE so that recurring alarms follow the new zone at once.
#pragma once

#include <string>

namespace platform::kernel {

class ZoneWatch {
 public:
  // Watches `zoneFile` (the system's is /etc/localtime), the folder that holds it and the
  // folder of the file it links to, through inotify.
  explicit ZoneWatch(std::string zoneFile);
  ~ZoneWatch();
  ZoneWatch(const ZoneWatch&) = delete;
  ZoneWatch& operator=(const ZoneWatch&) = delete;

  // Readable when the zone file may have changed; -1 without inotify. A wait includes it.
  int Fd() const { return fd_; }
  // Whether the zone changed since the last call: $TZ now has another value, or the zone file
  // was rewritten, replaced or linked elsewhere. Never blocks; takes what the watch has seen.
  // Once a wait has reported on Fd(), the descriptor is read only after a wait found it
  // readable.
  bool Changed();
  // What a wait that included Fd() saw of it.
  void Polled(bool readable) {
    polled_ = true;
    readable_ = readable_ || readable;
  }

 private:
  void Watch();
  bool Drain();

  std::string zoneFile_;
  std::string fileDir_, fileName_;      // where the zone file's own name lives
  std::string targetDir_, targetName_;  // where the file it links to lives
  int fd_ = -1;
  int watches_[3] = {-1, -1, -1};
  bool tzSet_ = false;
  bool polled_ = false, readable_ = false;
  std::string tz_;
};

// The watch over /etc/localtime and $TZ, made on first use.
ZoneWatch& SystemZoneWatch();

}  // namespace platform::kernel
