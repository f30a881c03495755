// The quick-reference text shown on the Help tab. Its "Batch modes:" block
// is also where the mode descriptions of the Manual tab come from
// (model::ModeDescription).
#pragma once

#include <string_view>

namespace korvu::ui {

// Plain text, LF line ends; the mode lines hold a TAB after the letter.
std::string_view QuickReferenceText();

}  // namespace korvu::ui
