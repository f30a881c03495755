// A host for tests: answers boxes from queues the test fills and records
// everything the program shows (boxes, status texts, caption, wait window,
// progress, colours, beeps, problem lines, power requests, launches) for assertions.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"

namespace korvu::testing {

class ScriptedHost : public app::Host {
 public:
  struct Box {
    std::string title;
    std::string text;
    app::Buttons buttons = app::Buttons::kOk;
    app::Icon icon = app::Icon::kNone;
    app::Answer default_answer = app::Answer::kNone;
    app::Answer answer = app::Answer::kNone;

    bool operator==(const Box&) const = default;
  };
  struct Input {
    std::string title;
    std::string prompt;
    std::string preset;
    std::optional<std::string> answer;  // nullopt = cancelled

    bool operator==(const Input&) const = default;
  };

  // Answers for boxes that offer more than OK, taken in order. The answer is
  // returned as queued, whatever the buttons (kNone = closed without a
  // button). An OK-only box takes nothing from the queue.
  std::deque<app::Answer> answers;
  // Answers for input boxes: a text, or nullopt for Cancel.
  std::deque<std::optional<std::string>> inputs;

  std::vector<Box> boxes;
  std::vector<Input> input_boxes;
  // Questions and input boxes met with an empty queue. They were answered
  // with the negative choice (Cancel, else No, else Abort) or cancelled.
  int unexpected_questions = 0;

  std::string status[3];
  std::vector<std::string> status_log;  // "0: text" per SetStatus call
  std::string caption;
  std::vector<std::string> caption_log;
  std::string app_title;
  std::string wait_small;
  std::string wait_main;
  bool wait_open = false;
  std::vector<std::string> wait_log;    // "small|main" per SetWaitLines call
  int progress = 0;
  app::PanelColour panel_colour = app::PanelColour::kRunning;
  bool break_button_visible = false;
  bool busy_cursor = false;
  bool minimised = false;
  bool report_tab_shown = false;
  int repaint_count = 0;
  int list_top = -1;                // the last ScrollListTo
  int folder_panel_refreshes = 0;
  std::vector<std::vector<std::string>> launches;
  bool launch_result = true;
  int pump_count = 0;
  int beep_count = 0;
  // Lines handed to ProblemLine, as handed.
  std::vector<std::string> problem_lines;

  // Called on every PumpMessages (a test presses Break mid-run here).
  std::function<void()> on_pump;
  // Called when a box is shown, before it is answered (a test advances its
  // fake clock here).
  std::function<void(const Box&)> on_box;

  app::Answer MessageBox(std::string_view title, std::string_view text, app::Buttons buttons,
                         app::Icon icon, app::Answer default_answer) override;
  bool InputBox(std::string_view title, std::string_view prompt, std::string* value) override;
  void SetWaitLines(const std::string* small_line, const std::string& main_line) override;
  bool CloseWaitWindow() override;
  bool IsMinimised() const override { return minimised; }
  void SetMinimised(bool value) override { minimised = value; }
  void SetCaption(std::string_view text) override;
  void SetAppTitle(std::string_view text) override { app_title = text; }
  void SetStatus(int panel, std::string_view text) override;
  std::string StatusText(int panel) const override;
  void SetProgress(int position) override { progress = position; }
  void SetPanelColour(app::PanelColour colour) override { panel_colour = colour; }
  void SetBreakButtonVisible(bool visible) override { break_button_visible = visible; }
  void SetBusyCursor(bool busy) override { busy_cursor = busy; }
  void ShowReportTab() override { report_tab_shown = true; }
  void Beep() override { ++beep_count; }
  void PumpMessages() override;
  void RepaintList() override { ++repaint_count; }
  void ScrollListTo(int index) override { list_top = index; }
  void RefreshFolderPanels() override { ++folder_panel_refreshes; }
  void ProblemLine(std::string_view text) override { problem_lines.emplace_back(text); }
  bool Launch(const std::vector<std::string>& argv) override;
};

// Readable failure messages for the records above.
void PrintTo(const ScriptedHost::Box& box, std::ostream* os);

}  // namespace korvu::testing
