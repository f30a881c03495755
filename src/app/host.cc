/*
 * Maps each Answer to its lowercase console word.
 */
#include "app/host.h"

namespace korvu::app {

std::string_view AnswerWord(Answer answer) {
  switch (answer) {
    case Answer::kNone: return "none";
    case Answer::kOk: return "ok";
    case Answer::kCancel: return "cancel";
    case Answer::kAbort: return "abort";
    case Answer::kRetry: return "retry";
    case Answer::kIgnore: return "ignore";
    case Answer::kYes: return "yes";
    case Answer::kNo: return "no";
    case Answer::kAll: return "all";
    case Answer::kNoToAll: return "notoall";
  }
  // Reached only for a value outside the listed enumerators, which then reads as "none".
  return "none";
}

}  // namespace korvu::app
