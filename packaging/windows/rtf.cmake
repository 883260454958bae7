# Writes the plain-text licence IN as the RTF that the installer's licence
# page shows (cmake -DIN=LICENSE -DOUT=LICENSE.rtf -P rtf.cmake): a fixed-width
# font, so that the text keeps its layout, every line a paragraph. The RTF is
# one line without an apostrophe (written as \rquote), as it goes into the
# installer's tables through an SQL string.
file(READ ${IN} text)
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "{" "\\{" text "${text}")
string(REPLACE "}" "\\}" text "${text}")
string(REPLACE "'" "\\rquote " text "${text}")
string(REPLACE "\t" "\\tab " text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" "\\par " text "${text}")
file(WRITE ${OUT} "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\\f0\\fs16 ${text}}")
