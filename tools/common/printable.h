// Text from outside the program (names and paths a file holds, the command
// line) as a terminal shows it, never as a command to it: a byte that is
// escaped becomes \xNN. Every tool prints such text through printable(),
// a message of its own with the names in it through printableLines().
//
//   "material \"" + printable(name) + "\""           // a name escaped whole, line breaks too
//   report.warn(input, "texture " + path + " ...");  // the reporter keeps only the message's lines
//   std::printf("%s\n", printableLines(line).c_str());  // as do lines a tool prints itself
#pragma once

#include <string>
#include <string_view>

enum class Printable {
    // UTF-8 text stays as it is, but control characters (C0, DEL, and C1
    // however encoded) and bytes that are not UTF-8 are escaped. A
    // backslash stays: Windows paths hold it.
    text,
    // Bytes of unknown encoding (a model's fixed fields): all but printable
    // ASCII is escaped, and the backslash too, so that the bytes can be
    // read back from what is shown.
    ascii,
};

std::string printable(std::string_view bytes, Printable as = Printable::text);

// Whether the bytes are UTF-8 throughout (no overlong form, no surrogate,
// nothing past U+10FFFF), as JSON and XML documents must be.
bool isUtf8(std::string_view bytes);

// JSON text as a terminal shows it: JSON escapes C0 controls itself but
// may leave DEL and the C1 controls raw; those become \u007f ... \u009f,
// which stand for the same characters, so the JSON's values stay the same.
std::string printableJson(std::string_view jsonText);

// A message the program composed of lines, the names in it as they came:
// each line printable(), the line breaks between them kept.
std::string printableLines(std::string_view text);
