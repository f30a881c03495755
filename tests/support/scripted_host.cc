/*
 * Stands in for the app host in tests. Message and input boxes take their answers in order from
 * the answers and inputs queues and are logged. Wait, caption and status calls record their text,
 * and launches are recorded and answered with launch_result. A question asked when its queue is
 * empty is counted in unexpected_questions and gets a negative answer.
 */
#include "support/scripted_host.h"

#include "app/dialogs.h"

namespace korvu::testing {

app::Answer ScriptedHost::MessageBox(std::string_view title, std::string_view text, app::Buttons buttons,
                                     app::Icon icon, app::Answer default_answer) {
  Box box{std::string(title), std::string(text), buttons, icon, default_answer, app::Answer::kOk};
  // on_box sees the box before any answer is chosen.
  if (on_box) on_box(box);
  // A box with only an OK button takes no scripted answer and returns kOk; any other button set
  // takes the next answer, or the negative answer for those buttons when none is left.
  if (buttons != app::Buttons::kOk) {
    if (answers.empty()) {
      ++unexpected_questions;
      box.answer = app::NegativeAnswer(buttons);
    } else {
      box.answer = answers.front();
      answers.pop_front();
    }
  }
  boxes.push_back(box);
  return box.answer;
}

bool ScriptedHost::InputBox(std::string_view title, std::string_view prompt, std::string* value) {
  Input input{std::string(title), std::string(prompt), *value, std::nullopt};
  // With no scripted input the box is still logged and returns false, leaving *value unchanged.
  if (inputs.empty()) {
    ++unexpected_questions;
  } else {
    input.answer = inputs.front();
    inputs.pop_front();
  }
  input_boxes.push_back(input);
  if (!input.answer) return false;
  *value = *input.answer;
  return true;
}

void ScriptedHost::SetWaitLines(const std::string* small_line, const std::string& main_line) {
  // A null small_line keeps the previous small line; each call logs both lines joined by '|'.
  if (small_line) wait_small = *small_line;
  wait_main = main_line;
  wait_open = true;
  wait_log.push_back(wait_small + "|" + wait_main);
}

bool ScriptedHost::CloseWaitWindow() {
  // Reports whether a wait window was open and clears its lines either way.
  const bool was_open = wait_open;
  wait_open = false;
  wait_small.clear();
  wait_main.clear();
  return was_open;
}

void ScriptedHost::SetCaption(std::string_view text) {
  caption = text;
  caption_log.push_back(caption);
}

void ScriptedHost::SetStatus(int panel, std::string_view text) {
  // Only panels 0 to 2 are stored, but every call is logged.
  if (panel >= 0 && panel < 3) status[panel] = text;
  status_log.push_back(std::to_string(panel) + ": " + std::string(text));
}

void ScriptedHost::PumpMessages() {
  ++pump_count;
  if (on_pump) on_pump();
}

std::string ScriptedHost::StatusText(int panel) const {
  return panel >= 0 && panel <= 2 ? status[panel] : std::string();
}

bool ScriptedHost::Launch(const std::vector<std::string>& argv) {
  launches.push_back(argv);
  return launch_result;
}

void PrintTo(const ScriptedHost::Box& box, std::ostream* os) {
  *os << "{\"" << box.title << "\", \"" << box.text << "\", buttons " << static_cast<int>(box.buttons)
      << ", icon " << static_cast<int>(box.icon) << ", default " << static_cast<int>(box.default_answer)
      << ", answer " << static_cast<int>(box.answer) << "}";
}

}  // namespace korvu::testing
