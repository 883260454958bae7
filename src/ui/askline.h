// A one-line question: a small framed window with a label and a field, as
// the searches ("Suchen nach:") and the route question ask.
#pragma once

#include <string>
#include <string_view>

// Asks in a window titled `title` for one line after `label`, in a field of
// `width` columns holding up to `maxLength` characters; text is the field's
// start and, after Enter, what was typed. False after Esc (text unchanged).
// The screen beneath, the cursor and the colour come back as they were.
bool AskLine(std::string_view title, std::string_view label, std::string& text, int width,
             int maxLength);
// The searches' question "Suchen nach:", its field starting empty: false
// after Esc or an empty answer, else the answer in text.
bool AskSearchText(std::string& text);
