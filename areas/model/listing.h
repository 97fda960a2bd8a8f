#ifndef AREAS_MODEL_LISTING_H_
#define AREAS_MODEL_LISTING_H_

namespace areas::model {

/// How a listing ended.
enum class Listing {
  kListed,   ///< at least one area was found
  kNoArea,   ///< the file holds no area header line
  kMissing,  ///< there is no such file
};

}  // namespace areas::model

#endif  // AREAS_MODEL_LISTING_H_
