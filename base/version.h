#ifndef BASE_VERSION_H_
#define BASE_VERSION_H_

// The program's version as every screen and file shows it, made from the one version number of
// the build (CMake's project version, passed as TAVRIN_VERSION), and the maker's notice line.

namespace base {

/// "1.20": the version number alone, as --version prints it.
inline constexpr const char* kVersionNumber = TAVRIN_VERSION;
/// "V1.20.ß4 for OS/2" in code page 437 ("\xE1" is the "ß").
inline constexpr const char* kVersion = "V" TAVRIN_VERSION
                                        ".\xE1"
                                        "4 for OS/2";
/// The maker's notice line on the title screens and in the files Tavrin writes.
inline constexpr const char* kNotice = "(c) the Tavrin authors - see README.md";

}  // namespace base

#endif  // BASE_VERSION_H_
