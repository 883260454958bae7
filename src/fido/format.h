// Number and template formatting for screens and logs. The console number
// format NumberText (" 80 ", "-3 ") lives in the platform layer, where the file
// layer needs it too; it is available through this header.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/text.h"  // NumberText, FixedText

// The decimal value at the start of a text: leading blanks skipped, an
// optional sign, then digits up to the first other character; 0 when there
// are none. Values beyond ±10^18 stay at that bound.
long long DecimalValue(std::string_view text);

// One value for an output template: a text or a number.
using TemplateValue = std::variant<std::string_view, long long>;

// Fills an output template with values, field by field:
//   "\   \"  backslash, blanks, backslash: a text field as wide as the whole
//           group (here 5), the value left-aligned, padded with blanks or cut;
//   "!"     the first character of the text (a blank for an empty text);
//   "&"     the text as it is;
//   "###"   a number right-aligned in as many positions as there are "#" (a
//           minus sign takes one); a wider number is written whole.
// Every other character is written as it stands. A number given to a text
// field is written in decimal; a text given to a number field is right-aligned.
// Output stops before the first field that has no value left; more values than
// fields start the template again.
std::string FormatTemplate(std::string_view pattern, std::initializer_list<TemplateValue> values);
