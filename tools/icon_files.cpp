// The icon files made from the committed icons: the Windows icon (.ico) that
// corvala.exe carries, and the source of the pixels the program sets as its
// window's own icon on every platform, so that it reads no file at run time.
//
//     corvala_icon_files ICON_DIR ICO_FILE SOURCE_FILE
//
// reads ICON_DIR/<n>x<n>/apps/<application id>.png for every size the
// desktop gets (48, 64, 128, 256) and writes
// - ICO_FILE: those sizes and 16, 24 and 32, scaled down from the 256 px icon
//   the way the pictures tool scales (exact area averaging); 32-bit
//   bitmaps with a mask, but the 256 px image, which is the committed PNG
//   itself, as Windows takes images of that size;
// - SOURCE_FILE: the 48 px icon as ARGB words, for canvas/WindowIcon.h.
// Both depend on the committed icons alone, so the same icons give the same
// bytes on every machine. Prints each file it writes; exits 1 on failure.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Color.h"
#include "WindowIcon.h"
#include "icons.h"

namespace {

constexpr int ICO_ONLY_SIZES[] = {16, 24, 32};  // beside ICON_SIZES
constexpr int LARGEST = 256;

struct Icon {
    std::vector<std::uint8_t> rgba;  // size x size, row after row
    std::string png;                 // the file's bytes
};

bool ReadIcon(const std::string& path, int size, Icon& icon) {
    std::ifstream file(path, std::ios::binary);
    icon.png.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!file || png_image_begin_read_from_memory(&image, icon.png.data(), icon.png.size()) == 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), file ? image.message : "cannot read");
        return false;
    }
    if (image.width != static_cast<png_uint_32>(size) ||
        image.height != static_cast<png_uint_32>(size)) {
        std::fprintf(stderr, "%s: %ux%u, not %dx%d\n", path.c_str(), image.width, image.height,
                     size, size);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// An icon image as Windows' own format has it: a BITMAPINFOHEADER of twice
// the height, the BGRA pixels bottom row first, then the 1-bit mask (set
// where fully transparent), each mask row padded to 32 bits.
std::string Bitmap(const std::vector<std::uint8_t>& rgba, int size) {
    const int maskRow = (size + 31) / 32 * 4;
    std::string out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(2 * size));
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, 0);   // uncompressed
    Put32(out, static_cast<std::uint32_t>(size * size * 4 + size * maskRow));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);  // resolution and palette: none
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgba[(x + static_cast<std::size_t>(y) * size) * 4];
            out += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]),
                    static_cast<char>(p[3])};
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(maskRow), '\0');
        for (int x = 0; x < size; ++x) {
            if (rgba[(x + static_cast<std::size_t>(y) * size) * 4 + 3] == 0) {
                row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> x % 8);
            }
        }
        out += row;
    }
    return out;
}

// ICONDIR, one ICONDIRENTRY per image (a width and height of 0 mean 256),
// then the images, smallest first.
std::string Ico(const std::map<int, std::string>& images) {
    std::string out;
    Put16(out, 0);
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const auto& [size, data] : images) {
        out += static_cast<char>(size & 0xFF);
        out += static_cast<char>(size & 0xFF);
        Put16(out, 0);  // no palette
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(data.size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& image : images)
        out += image.second;
    return out;
}

std::string Source(const std::vector<std::uint8_t>& rgba) {
    std::ostringstream out;
    out << "// The window's own icon: the program's 48 px icon as ARGB words. Made by\n"
           "// tools/icon_files.cpp from packaging/icons (make pictures); not edited by hand.\n"
           "#include \"WindowIcon.h\"\n\n"
           "// clang-format off\n"
           "const std::uint32_t WINDOW_ICON[WINDOW_ICON_SIDE * WINDOW_ICON_SIDE] = {\n";
    const std::size_t count = rgba.size() / 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        char word[16];
        std::snprintf(word, sizeof word, "0x%08X,",
                      static_cast<unsigned>(Color(p[0], p[1], p[2], p[3]).Word()));
        out << (i % 8 == 0 ? "    " : " ") << word << (i % 8 == 7 || i + 1 == count ? "\n" : "");
    }
    out << "};\n// clang-format on\n";
    return out.str();
}

bool Write(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    if (!file) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON_DIR ICO_FILE SOURCE_FILE\n", argv[0]);
        return 2;
    }
    std::map<int, Icon> icons;
    for (const int size : ICON_SIZES) {
        const std::string sized = std::to_string(size) + "x" + std::to_string(size);
        const std::string path = std::string(argv[1]) + "/" + sized + "/apps/" APP_ID ".png";
        if (!ReadIcon(path, size, icons[size])) return 1;
    }

    std::map<int, std::string> images;
    for (const auto& [size, icon] : icons) {
        images[size] = size == LARGEST ? icon.png : Bitmap(icon.rgba, size);
    }
    const std::vector<std::uint8_t>& largest = icons.at(LARGEST).rgba;
    std::vector<Color> source(largest.size() / 4);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const std::uint8_t* p = &largest[i * 4];
        source[i] = Color(p[0], p[1], p[2], p[3]);
    }
    for (const int size : ICO_ONLY_SIZES) {
        images[size] = Bitmap(ScaleIcon(source.data(), LARGEST, size), size);
    }

    const bool ok =
        Write(argv[2], Ico(images)) && Write(argv[3], Source(icons.at(WINDOW_ICON_SIDE).rgba));
    return ok ? 0 : 1;
}
