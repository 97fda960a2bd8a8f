#ifndef AREAS_NEW_AREA_H_
#define AREAS_NEW_AREA_H_

#include <string>

namespace areas {

/// The file area being made: the answers of the form, every field at most 126 characters as
/// typed (the editor fills it; the writers write it out).
struct NewArea {
  std::string division;
  std::string acs;
  std::string name;
  std::string desc;
  std::string download;
  std::string filelist;
  std::string upload;
};

}  // namespace areas

#endif  // AREAS_NEW_AREA_H_
