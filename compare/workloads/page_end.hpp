// Texts placed to end at a page's end, before a page that faults on any access: what a search
// meets at the end of a buffer the system gave it, where a read past the text, which a search
// may risk anywhere else, is a crash. The zero byte that ends every text of the comparison, for
// the engines that stop at one, is the page's last byte; nothing past it may be read.
#pragma once

#include <string>
#include <string_view>

namespace compare {

// A copy of text and a zero byte after it, the zero right before an inaccessible page, kept
// until the program ends. Throws std::runtime_error, naming the system's reason, when the system
// gives no such pages.
const char* PlacedAtPageEnd(std::string_view text);

}  // namespace compare
