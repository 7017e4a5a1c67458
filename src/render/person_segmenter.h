#pragma once
// Finds the people in a camera picture, for the camera box's person cut-out.
//
// Coordinates: images are canvas images of the imaging layer (bottom-left origin); a mask is a
// grey-scale picture (white where a person is, black or transparent elsewhere) meant to lie over
// the image it was made from.
//
// Threads: one segmenter serves one compositor, whose frames are composed on several threads at
// once; `personMask` must therefore be safe to call concurrently (it is const and keeps any state
// of its own behind its own lock).

#include "imaging/image.h"

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class PersonSegmenter {
public:
    virtual ~PersonSegmenter() = default;

    // The mask of all persons in `image`, opaque grey (white where a person is), covering its
    // extent (a mask of another size is scaled onto the image by the caller), or none when no
    // person is found or the segmentation fails.
    virtual std::optional<Image> personMask(const Image& image) const = 0;
};

// Makes a segmenter when the first cut-out needs one (a real model is costly to load).
using PersonSegmenterFactory = std::function<std::unique_ptr<PersonSegmenter>()>;

// The segmenter used when no other is installed: it finds no person, so the camera box keeps its
// ordinary rounded shape with its shadow.
std::unique_ptr<PersonSegmenter> makeDefaultPersonSegmenter();

}  // namespace zv
