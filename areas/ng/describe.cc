/*
 * Turns each NgProblem into the one line a user reads: a switch on its kind picks the wording and
 * fills in the column, key, text, detail, size and other_line that this kind uses. Values from the
 * file pass through cp before they are shown, and through q when they are also quoted. at_column
 * adds the column only where one is known. fails_database marks the three kinds that make the
 * whole database fail. kRefused and kFails keep the ending of the two gravest outcomes worded the
 * same across kinds.
 */
#include <string>

#include "areas/ng/tables.h"
#include "base/cp437.h"
#include "base/text.h"

// The texts follow the control file's: what stands there, what the BBS makes of it, and the fix
// where there is one. Values come from a UTF-8 file and are shown in code page 437; a character
// it lacks shows as "?", a control character as its glyph (a form feed as "♀").

namespace areas::ng {

namespace {

using Kind = NgProblemKind;

// Each file value shown goes through here, so a character with no code page 437 form appears as
// '?' and never as raw UTF-8 bytes.
std::string cp(std::string_view utf8) { return base::cp437_from_utf8_or(utf8, '?'); }
// The text is converted first and quoted after, so the quotes wrap the code page 437 text.
std::string q(std::string_view utf8) { return base::quoted(cp(utf8)); }

// A column of 0 or less means none is known, and the text starts with no prefix; column 7 gives
// "column 7: ".
std::string at_column(const NgProblem& p) {
  return p.column > 0 ? "column " + std::to_string(p.column) + ": " : std::string();
}

// For example, 64 gives "64 bytes".
std::string bytes(std::size_t n) { return std::to_string(n) + " bytes"; }

constexpr const char* kRefused = "the BBS refuses the whole file";
constexpr const char* kFails = "the whole file-area database fails";

}  // namespace

// Only these three kinds take down the whole database. kPathEmptied shares its wording with
// kJoinedTooLong but is not listed, so an emptied path leaves the database standing.
bool fails_database(NgProblemKind kind) {
  return kind == Kind::kRecordTooLong || kind == Kind::kDivisionRecordTooLong ||
         kind == Kind::kJoinedTooLong;
}

std::string describe(const NgProblem& p) {
  // Built once for every kind, though file-wide kinds such as kTooLarge, kNoAreas and the record
  // kinds leave it out.
  const std::string c = at_column(p);
  switch (p.kind) {
    case Kind::kTooLarge:
      return "file of " + bytes(p.size) + ": Tavrin reads no areas.toml over " +
             bytes(kNgMaxFileSize) + " (64 MiB)";
    case Kind::kLongLine:
      return "line of " + bytes(p.size) + ": over " + std::to_string(kNgMaxLine) + ", " + kRefused;
    case Kind::kBomRefused:
      return std::string("byte-order mark at the start: ") + kRefused +
             " - save it as UTF-8 without BOM";
    case Kind::kUnreadable:
      return c + q(p.text) + " is no table, key or comment: " + kRefused;
    case Kind::kLiteralString:
      return c + "literal string ('...'): " + kRefused +
             " - write it in double quotes, each \"\\\" as \"\\\\\"";
    case Kind::kMultiLineString:
      return c + "multi-line string: " + kRefused + " - write it on one line in double quotes";
    case Kind::kMultiLineArray:
      return c + "array over several lines: " + kRefused + " - write it on one line";
    case Kind::kBomKey:
      return "byte-order mark at the start: the BBS reads it as part of the key " + q(p.text) +
             " and ignores that key - save the file as UTF-8 without BOM";
    case Kind::kUnicodeEscape:
      return c + q(p.text) + ": the BBS knows no \"\\u\" or \"\\U\" and reads " +
             q(p.text.substr(1)) + " - write the character itself (UTF-8)";
    case Kind::kForkEscape:
      return c + q(p.text) +
             ": TOML 1.0 knows no such escape and refuses the file - write the character itself";
    case Kind::kUnknownEscape:
      return c + q(p.text) + ": TOML 1.0 refuses it, the BBS drops the \"\\\" and reads " +
             q(p.text.substr(1)) + " - write a backslash as \"\\\\\"";
    case Kind::kWindowsPath:
      return c + p.key + " " + cp(p.text) + " reads as " + q(p.detail) +
             ": a Windows path? Write each \"\\\" as \"\\\\\", or use \"/\"";
    case Kind::kQuotedKey:
      return c + "quoted key " + cp(p.text) +
             ": the BBS keeps the quotes and so ignores it - write it without";
    case Kind::kDottedKey:
      return c + "dotted key " + q(p.text) +
             ": TOML reads a table, the BBS one key of that name, which it ignores";
    case Kind::kJunk:
      return c + "text after the value (" + q(p.text) +
             "): TOML refuses the file, the BBS ignores the text";
    case Kind::kUnterminated:
      return c + "string without its closing quote: TOML refuses the file, the BBS reads " +
             q(p.detail) +
             (p.size != 0
                  ? " - \"\\\"\" is a quote inside the string: end a path with \"\\\\\" or \"/\""
                  : "");
    case Kind::kDuplicateKey:
      return c + "key " + q(p.key) + " again (first on line " + std::to_string(p.other_line) +
             "): TOML refuses the file, the BBS takes this one";
    case Kind::kNotUtf8:
      return c +
             "bytes that are no UTF-8: TOML refuses the file, the BBS passes them on - save it as "
             "UTF-8";
    case Kind::kControlChar:
      return c + "a control character in a string: TOML refuses the file - leave it out";
    case Kind::kNul:
      return c + "a NUL byte: the BBS reads the line only up to it, TOML refuses the file";
    case Kind::kAreaKey:
      return c + "key " + q(p.text) + " outside a table: the BBS reads only [[" + p.text +
             "]] tables";
    case Kind::kTomlSyntax:
      return c + "TOML 1.0 refuses the file: " + cp(p.detail);
    case Kind::kTomlDiffers:
      // With no key, detail already holds the whole message, and no column is added.
      if (p.key.empty()) return cp(p.detail);
      return c + p.key + ": the BBS reads " + q(p.text) + ", TOML " + q(p.detail);
    case Kind::kNoAreas:
      return "no [[area]] table: the BBS starts without these areas (on old area files if it has "
             "any, "
             "else it stops at start-up)";
    case Kind::kNoName:
      return "area without a name";
    case Kind::kNotString:
      return c + p.key + " " + q(p.text) + " is no string: the BBS reads it as empty";
    case Kind::kDropped:
      // An empty detail means the file has no division keys at all; otherwise detail lists them.
      return "area " + q(p.text) + ": division " + q(p.key) + " is no division key" +
             (p.detail.empty() ? std::string(" (the file has none)")
                               : " (keys: " + cp(p.detail) + ")") +
             " - the BBS drops the area";
    case Kind::kEmptyKey:
      return "division with an empty key: it collects every top-level area too, so they are there "
             "twice";
    case Kind::kSameKey:
      return "division key " + q(p.text) + " again (first on line " + std::to_string(p.other_line) +
             "): both divisions get its areas";
    case Kind::kDuplicateName:
      return "area " + q(p.text) + " again: the BBS finds only the one of line " +
             std::to_string(p.other_line);
    case Kind::kLevel:
      // detail holds the division key, so the areas are shown as "<key>.<name>".
      return c + "level " + cp(p.text) + ": the BBS nests no divisions (the areas are " +
             q(p.detail + ".<name>") + ")";
    case Kind::kRecordTooLong:
      return "area " + q(p.text) + ": its record has " + bytes(p.size) +
             ", the BBS takes at most " + std::to_string(kNgAreaRecord) + " - " + kFails;
    case Kind::kDivisionRecordTooLong:
      return "division " + q(p.text) + ": its record has " + bytes(p.size) +
             ", the BBS takes at most " + std::to_string(kNgDivisionRecord) + " - " + kFails;
    case Kind::kNameCut:
      return "full name " + q(p.text) + " has " + bytes(p.size) + ": the BBS cuts it to " +
             std::to_string(kNgMaxPath);
    case Kind::kPathCut:
      return c + p.key + " has " + bytes(p.size) + ": the BBS cuts it to " +
             std::to_string(kNgMaxPath);
    case Kind::kJoinedTooLong:
    case Kind::kPathEmptied:
      // Both kinds say the same thing up to the end, where only kJoinedTooLong names the failing
      // database.
      return c + p.key + " " + q(p.text) + " joined to the sys_path " + q(p.detail) + " has " +
             bytes(p.size) + ", more than " + std::to_string(kNgMaxPath) + " - " +
             (p.kind == Kind::kJoinedTooLong ? kFails : "the BBS leaves it empty");
    case Kind::kNoDownload:
      // size tells the cases apart: 2 is an empty download, 1 is a download that is not a string,
      // and any other value is a missing key.
      if (p.size == 2) return c + "download is empty";
      return std::string(p.size == 1 ? "download is no string" : "area without download") +
             ": the BBS offers the whole sys_path " + q(p.detail) + " for download";
    case Kind::kNoPath:
      // A size of 1 means the key is there but is not a string, which adds "a string " to the
      // text.
      return std::string("area without ") + (p.size == 1 ? "a string " : "") + p.key +
             ": the BBS takes the sys_path " + q(p.detail);
    case Kind::kDriveLetter:
      return c + p.key + " " + q(p.text) + " has a drive letter: the BBS on Linux joins it to " +
             "its sys_path and looks in " + q(p.detail) + " - write the Linux path";
    case Kind::kTypesNotArray:
      // With no text written, "CD" is suggested; otherwise the written value is shown inside
      // brackets.
      return c + "types is no array: the BBS ignores it - write [" +
             (p.text.empty() ? std::string("\"CD\"") : cp(p.text)) + "]";
    case Kind::kTypeUnknown:
      return c + "type " + q(p.text) + ": the BBS knows Slow, Staged, NoNew and CD, and ignores it";
  }
  // Reached only when p.kind holds a value that no case names, because every case returns.
  return {};
}

}  // namespace areas::ng
