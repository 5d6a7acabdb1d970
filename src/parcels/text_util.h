#pragma once

// Character-wise helpers over UTF-8 texts for the parcel commands.

#include <string>
#include <string_view>
#include <vector>

namespace varnoth::parcels {

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> Utf8Chars(std::string_view text);
// Characters from..from+count-1 (0-based, clipped to the text).
std::string Utf8Mid(std::string_view text, std::size_t from, std::size_t count);

}  // namespace varnoth::parcels
