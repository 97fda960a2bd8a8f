#ifndef FUZZ_MODELS_H_
#define FUZZ_MODELS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How the checks work: every check writes its input into a file of the current directory, lets
// the program's code work on it, and compares the result with a model built from the reading
// rules alone. The models are deliberately naive (whole strings, find and substr) so that they
// share no trick with the buffered reader they judge.
//
// What several checks share: the model of a text file's lines and the small rules the models of
// the readers are built from.

namespace shell {
struct Outcome;
}  // namespace shell

namespace fuzz {

/// The longest line or setting the program keeps.
constexpr std::size_t kMax = 255;

/// `s` as names are shown: every byte below 0x20 and 0x7F as "\x" and two lower-case hex digits.
std::string model_escaped(std::string_view s);

/// Where two byte strings first differ, for a failure message.
std::string first_difference(std::string_view what, std::string_view got, std::string_view want);

/// `s` in upper case as the program makes it: ASCII letters and the umlauts of code page 437.
std::string model_upstr(std::string_view s);

/// `s` cut at kMax characters.
std::string cut(std::string_view s);

/// The text of a file as the reading rules see it: nothing after the first 0x1A; the line-end style
/// that of the file's last line end (model_lf); lines end at the style's line-end byte, and in CR
/// style an LF right behind the CR belongs to the line end. Lines are kept whole here.
struct ModelText {
  bool lf = true;
  std::vector<std::string> lines;
};

/// True for an LF file: its last CR or LF in front of the first 0x1A among its last 128 bytes is
/// an LF with no CR before it, or it has none (an empty file too: it is read and written as a new
/// file). A last line end that is a CR, or a CR LF, makes a CR LF file; a 0x1A further back does
/// not count.
bool model_lf(std::string_view data);

ModelText model_text(std::string_view data);

/// The line end of an LF file or of a CR LF file.
std::string eol(bool lf);

/// The text lines of `data`, each cut at 255 characters, that reach the reader's caller when runs
/// of `comment` lines are passed over: a comment line drops out, unless it is the 51st line read
/// in one go (the count starts again behind each line handed back) or the file's last line.
std::vector<std::string> model_handed_lines(std::string_view data, char comment);

/// Removes the file `name` of the current directory, if it is there.
void remove_file(const char* name);

/// How a run ended, for a failure message.
std::string outcome_text(const shell::Outcome& out);

}  // namespace fuzz

#endif  // FUZZ_MODELS_H_
