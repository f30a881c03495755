// Path recovery: the full left and right paths of a to-do line. A field that
// is not absolute (no ":\" and no "\\" in it) is relative to the folder of
// the nearest label line ("=" kind) above it.
//
// The fields are those of the line grammar (todo_list.h): the left field
// runs from position 3 to the tab, the right field from after the arrow that
// follows the tab to the end. They are taken exactly as written, never
// trimmed, and no arrow text inside a name is mistaken for the arrow: a name
// that ends in a blank or a dot, or holds " >> ", names exactly that entry.
#pragma once

#include <string>
#include <string_view>

#include "model/todo_list.h"

namespace korvu::model {

// The left path of line `index`: its left field (empty when the line has no
// tab followed by an arrow). When it is relative and `search_from` is not
// -1, the left field of the first label line found walking back from
// `search_from` (inclusive) is put in front, with a backslash. With
// `search_from` -1 the field comes back as written.
//
// An empty field of a line that has fields names nothing and stays empty.
// When `search_from` is not -1 and the result is still relative (no label
// above, or an empty field), *error_line receives "ERROR getDirL: " + the
// result, which the caller writes to the report; otherwise *error_line is
// cleared. An index outside the list reads as an empty line.
std::string GetLeftPath(const TodoList& list, int index, int search_from, std::string* error_line = nullptr);

// The right path of line `index`: its right field; for a "+" line with an
// empty right field the left field (the file keeps its name). Completed from
// the label's right field like GetLeftPath; the error text is
// "ERROR getDirR: " + the result.
std::string GetRightPath(const TodoList& list, int index, int search_from, std::string* error_line = nullptr);

// The same for a text that is not (or not yet) in the list; the label search
// still runs over `list`. LeftPathOfText(list, "", i) is the left folder of
// the label at or above i with a trailing backslash.
std::string LeftPathOfText(const TodoList& list, std::string_view text, int search_from,
                           std::string* error_line = nullptr);
std::string RightPathOfText(const TodoList& list, std::string_view text, int search_from,
                            std::string* error_line = nullptr);

}  // namespace korvu::model
