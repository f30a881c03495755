#include "app/session.h"

#include <chrono>

namespace korvu::app {

int64_t Session::DefaultTickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace korvu::app
