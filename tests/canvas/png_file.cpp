// PNG files read with libpng; see png_file.h.
#include "png_file.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

// Decodes PNG icons into RGBA bytes with libpng, reporting failure in the image's error text.
// ReadIcon builds a path for ReadPng, which passes the file's bytes to DecodePng; ArgbAt picks
// single pixels out of the result.
RgbaImage DecodePng(const std::string& bytes) {
    RgbaImage out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        out.error = image.message;
        return out;
    }
    // Must be set before the next line, as PNG_IMAGE_SIZE depends on the format.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
        out.error = image.message;
        out.rgba.clear();
        return out;
    }
    // Reached only on success, so a failed image stays 0 x 0.
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

RgbaImage ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    RgbaImage image = file ? DecodePng(bytes) : RgbaImage{};
    if (!file) image.error = "cannot read it";
    if (!image.error.empty()) image.error = path + ": " + image.error;
    return image;
}

RgbaImage ReadIcon(int size) {
    const std::string sized = std::to_string(size) + "x" + std::to_string(size);
    return ReadPng(std::string(CORVALA_ICON_DIR) + "/" + sized + "/apps/" CORVALA_APP_ID ".png");
}

std::uint32_t ArgbAt(const RgbaImage& image, int x, int y) {
    // Pixel (1, 2) of a 48 px wide image starts at byte (2 * 48 + 1) * 4 = 388; x and y must lie
    // inside the image.
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}
