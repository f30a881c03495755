// The host of korvu-bench: shows nothing; boxes go to stderr on one line
// and every question gets the answer that lets an unattended job go on
// (OK, Yes, Ignore); input boxes are cancelled.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "app/host.h"

namespace korvu::bench {

class SilentHost : public app::Host {
 public:
  app::Answer MessageBox(std::string_view title, std::string_view text, app::Buttons buttons, app::Icon,
                         app::Answer) override {
    std::string shown(text);
    for (char& c : shown) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(title.size()), title.data(), shown.c_str());
    switch (buttons) {
      case app::Buttons::kOk:
      case app::Buttons::kOkCancel:
        return app::Answer::kOk;
      case app::Buttons::kAbortRetryIgnore:
      case app::Buttons::kAbortRetryIgnoreAll:
        return app::Answer::kIgnore;
      case app::Buttons::kRetryCancel:
        return app::Answer::kCancel;
      default:
        return app::Answer::kYes;
    }
  }
  bool InputBox(std::string_view, std::string_view, std::string*) override { return false; }
  void SetWaitLines(const std::string*, const std::string&) override {}
  bool CloseWaitWindow() override { return false; }
  void SetCaption(std::string_view) override {}
  void SetStatus(int, std::string_view) override {}
  void SetProgress(int) override {}
};

}  // namespace korvu::bench
