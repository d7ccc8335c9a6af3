#include "common/file_sync.h"

#include <system_error>

namespace kelvor {

SyncRunner::~SyncRunner() {
  if (thread_.joinable()) thread_.join();
}

void SyncRunner::start(std::FILE* file) {
  if (thread_.joinable()) thread_.join();
  if (inBackground_) {
    try {
      thread_ = std::thread(&SyncRunner::run, this, file);
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the walk waits for this one sync instead.
    }
  }
  run(file);
}

bool SyncRunner::wait(ByteText& osReason) {
  if (thread_.joinable()) thread_.join();
  if (!failure_) return true;
  osReason = *failure_;
  return false;
}

void SyncRunner::run(std::FILE* file) {
  ByteText reason;
  if (!sync_(file, reason)) failure_ = std::move(reason);
}

}  // namespace kelvor
