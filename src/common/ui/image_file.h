// Saving an image for the user: encoded in memory, then saved through the
// saving helper (common/atomic_file.h), so that a failed save never leaves a
// half-written image in place of the old one.
#pragma once

#include <filesystem>

class QImage;

namespace halvane {

// Encodes the image in `format` ("PNG", "JPG" ...; null: the format that the
// file name's suffix names) and saves it at `path`. Throws FileNotFound when
// the folder does not exist and Error when the image is empty, cannot be
// encoded or cannot be saved; a file that stood at `path` stays as it was.
void save_image(const QImage& image, const std::filesystem::path& path, const char* format = "PNG");

}  // namespace halvane
