#pragma once
// Picture files (wallpapers, avatars, image stickers) decoded into images.

#include "imaging/image.h"

#include <string>

namespace zv {

// Decodes the picture file at `path` (PNG, JPEG, GIF (its first frame), BMP, WebP, and any other
// format an installed Qt image plugin reads), turned upright by its orientation tag, placed with its
// bottom-left corner at (0, 0). A missing, unreadable, undecodable or oversized file gives a null
// image. Any thread.
Image loadPicture(const std::string& path);

}  // namespace zv
