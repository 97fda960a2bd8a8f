#ifndef FUZZ_FUZZ_CHECKS_H_
#define FUZZ_FUZZ_CHECKS_H_

#include <string>
#include <string_view>
#include <vector>

// The rules that any input must keep, one check per fuzz target. Each check runs `data` through
// the program's own code in the current directory (it writes its files there) and compares what
// comes out with a small model of the rules written here, apart from the code under test.
// A check returns the first rule it found broken, or "" when every rule holds. Crashes and
// undefined behaviour are left to the sanitizers.
//
// The same checks run under libFuzzer (fuzz_target.cc) and, for every saved input in
// fuzz/regressions/, in the normal test suite (fuzz_regressions_test.cc).

namespace fuzz {

/// Any bytes as a text file: lines as the reading rules cut them (CR or LF style, 0x1A, 255
/// characters), the file's line-end style, reading in pieces, and appending after a 0x1A.
std::string check_line_reader(std::string_view data);

/// Any bytes as "tavr.cfg": read_keys sets every field of the settings exactly as the key rules
/// say (comment runs, the chain of key tests, ten output files); read_settings returns usable
/// settings or ends at the stop screen with one of the refusal codes; nothing else.
std::string check_config_reader(std::string_view data);

/// Any bytes as the first control file: list_areas shows exactly the area header lines that the
/// listing rules find, at the listing's pace (50 ms each, 2 s at the most in all, and every n-th
/// of more than 2000 areas), or its "no area" message, and returns.
std::string check_area_listing(std::string_view data);

/// The first byte chooses a missing control file (0x80), the file-list line (0x40), a first line
/// of about 64 KiB put in front (0x20, its length by 0x10) and the division name's length (0x0F);
/// the name follows, the rest is the control file: the rebuilt file is the old lines with exactly
/// one block where the division rules put it, and "tavr.$$$" is the old lines plus its two closing
/// lines.
std::string check_insertion(std::string_view data);

/// The first byte chooses the syntax (its value modulo 3: detected, 2.xx, 3.xx), how much of a
/// line the caller keeps (255, 256, 1000 or all, by the value divided by 3, modulo 4) and whether
/// duplicates are looked for (the value divided by 12 even); the rest is a control file:
/// read_control_file reports exactly the areas and problems of the compiler's rules, in their
/// order, with the lines they are at; the same lines handed to the reader one by one give the same.
std::string check_control_file(std::string_view data);

/// The first byte chooses the settings (bit 0: FD-SUPPORT YES, bit 1: VERSION 2, bit 2:
/// ADD_FB_PATH YES, bit 3: ASK_FL_PATH YES) and, with the second, the small limits and the pieces
/// the CSV reader is tried with; the rest is an /import table: the CSV reader, fed in pieces of
/// any size, reads exactly the records and stops exactly where a whole-string model of the rules
/// does, with and without the limits of /import; the table reader refuses no record the model
/// reads; and every row that /import would write passes the form's checks (check_fields, no
/// control character, no field longer than 254 characters).
std::string check_import_table(std::string_view data);

/// A readable excerpt of `s` for a failure message: printable ASCII as it is, the rest as \xNN.
std::string show(std::string_view s, std::size_t limit = 120);

/// Any bytes as an areas.toml of Maximus NG: the model reads it without a fault; every area and
/// table it reports stands under an [[area]] or [[division]] header of the file; a file that
/// toml++ reads and that has none of the BBS's own constructs gives the same tables both ways; a
/// new area written into it leaves every old byte in place around one inserted piece.
std::string check_ng_file(std::string_view data);

/// Any bytes as the body of a journal that this user's Tavrin sealed: it reads back to the same
/// bytes, and finishing it (lock_for_writing of the run's files) changes, makes and removes no file
/// but the run's own files and Tavrin's names beside them, whatever it says.
std::string check_journal(std::string_view data);

/// The check of the target `name` (one of target_names()), or nullptr.
using Check = std::string (*)(std::string_view data);
Check check_named(std::string_view name);

/// The names of all targets: line_reader, config_reader, area_listing, insertion, control_file,
/// import_table, ng_file, journal.
/// Each has its seeds in fuzz/corpus/<name>/ and, with TAVRIN_FUZZ, an executable <name>_fuzzer.
std::vector<std::string_view> target_names();

}  // namespace fuzz

#endif  // FUZZ_FUZZ_CHECKS_H_
