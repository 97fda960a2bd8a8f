#ifndef SHELL_CRLF_NOTICE_H_
#define SHELL_CRLF_NOTICE_H_

#include <string>

namespace shell {

/// What the editor's status line and /import's summary say of a control file with CR LF line ends
/// (`file` as its entry names it, code page 437). Its blocks keep that style, which a DOS or OS/2
/// BBS reads right; Maximus for Linux reads the CR into every value.
inline std::string crlf_notice(const std::string& file) {
  return file + " has CR LF line ends: Maximus for Linux misreads them (see tavrin /verify)";
}

}  // namespace shell

#endif  // SHELL_CRLF_NOTICE_H_
