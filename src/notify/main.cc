// korvu-notify: sends the notification of an unattended korvu-cli run and
// waits for a click on it that opens the report (app/notify.h). Started by
// korvu-cli, not by people:
//   korvu-notify [--ready-fd=N] [--urgent] -- SUMMARY BODY [REPORT]
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/notify.h"

namespace {

// How long a notification with a report stays clickable: a working day.
constexpr int kClickWaitMs = 8 * 60 * 60 * 1000;

}  // namespace

int main(int argc, char** argv) {
  korvu::app::RunNotice notice;
  int ready_fd = -1;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--urgent") {
      notice.urgent = true;
    } else if (arg.substr(0, 11) == "--ready-fd=") {
      ready_fd = std::atoi(argv[i] + 11);
    } else {
      return 2;
    }
  }
  if (argc - i < 2 || argc - i > 3) return 2;
  notice.summary = argv[i];
  notice.body = argv[i + 1];
  if (argc - i == 3) notice.report_path = argv[i + 2];
  return korvu::app::SendNoticeAndWait(notice, ready_fd, kClickWaitMs);
}
