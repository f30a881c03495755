// File-mask lists of the filters: "*.tmp, ~*, [!a-c]*.doc".
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace korvu::preview {

// A comma-separated mask list, compiled once for matching many names.
class MaskList {
 public:
  MaskList() = default;
  explicit MaskList(std::string_view list);
  // True when `name` matches one item of the list. Items are trimmed;
  // matching ignores case; "*" is any run of characters, "?" exactly one
  // character, "[abc]" / "[a-c]" one character of the set and "[!abc]" one
  // character not in it. An item that is not a valid mask (an unclosed "[")
  // matches nothing. An empty list matches nothing.
  bool Matches(std::string_view name) const;
  bool empty() const { return items_.empty(); }

 private:
  struct Item;
  std::vector<std::shared_ptr<const Item>> items_;
};

}  // namespace korvu::preview
